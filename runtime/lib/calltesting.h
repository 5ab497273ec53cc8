// Assembled programs that CALL library routines, run through run_pgm in a
// child process: CALL "T$SNAP" records RETURN-CODE, the SQL status word
// and cond2 at that point; the program ends with CALL "T$DUMP", which saves
// its data segment.
#pragma once

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cobexec/sqlbridge.h"
#include "kelmo/lstream.h"
#include "kelmo/statusw.h"
#include "runtime/progmgmt/errfile.h"
#include "runtime/internal/edit.h"
#include "runtime/internal/runtesting.h"

extern int (*Aregistered_sub)(int count, void **vector);

namespace cobexec::testing {

// One data item: its bytes and descriptor fields (internal operand types:
// 10 alphanumeric, 16 unsigned display, 24 signed display, 31 native
// signed).
struct CallItem {
  std::string label, bytes;
  int type, digits = 0, scale = 0;
};

struct CallProgram {
  std::vector<CallItem> items;
  std::string code;
  std::map<std::string, size_t> offsets;

  std::string add(const std::string &label, const std::string &bytes, int type, int digits = 0, int scale = 0) {
    items.push_back({label, bytes, type, digits, scale});
    return label;
  }
  // An alphanumeric literal item, named by its position.
  std::string text(const std::string &bytes) { return add("T" + std::to_string(items.size()), bytes, 10); }
  std::string number(int32_t v) {
    return add("I" + std::to_string(items.size()), std::string(reinterpret_cast<const char *>(&v), 4), 31, 9);
  }
  // CALL name USING the items (BY REFERENCE).
  void call(const std::string &name, const std::vector<std::string> &using_items) {
    const std::string label = text(name);
    for (const std::string &u : using_items) code += "        Param D-" + u + ", 0\n";
    code += "        Call D-" + label + "\n";
  }
  void snap() { call("T$SNAP", {}); }
  std::string source() {
    static const char kHex[] = "0123456789ABCDEF";
    std::string data = "RCW: .value x\"0000\"\n", desc;
    size_t at = 2;
    for (const CallItem &i : items) {
      offsets[i.label] = at;
      std::string hex;
      for (unsigned char c : i.bytes) {
        hex += kHex[c >> 4];
        hex += kHex[c & 15];
      }
      data += i.label + ": .value x\"" + hex + "\"\n";
      desc += "D-" + i.label + ": .descriptor type=" + std::to_string(i.type) +
              ", size=" + std::to_string(i.bytes.size()) + ", at=" + i.label;
      if (i.digits) desc += ", digits=" + std::to_string(i.digits);
      if (i.scale) desc += ", scale=" + std::to_string(i.scale);
      desc += "\n";
      at += i.bytes.size();
    }
    return "        .program LIBT\n        .data\n" + data + "DUMPN: .value \"T$DUMP\"\n        .desc\n" +
           "D-NONE: .descriptor type=10, size=2, at=RCW\n" + desc +
           "D-DUMPN: .descriptor type=10, size=6, at=DUMPN\n        .code\n" + code +
           "        Call D-DUMPN\n        Stop 0\n";
  }
};

// RETURN-CODE, the SQL status word and cond2 at one T$SNAP.
struct Snap {
  long rc;
  int32_t status;
  int cond2;
  bool operator==(const Snap &) const = default;
};
inline std::ostream &operator<<(std::ostream &o, const Snap &s) {
  return o << "{rc " << s.rc << ", status " << s.status << ", cond2 " << s.cond2 << "}";
}

struct CallOutcome {
  int code = -1;
  std::string err;   // the error output, traces included
  std::string data;  // the data segment at T$DUMP, empty when not reached
  std::vector<Snap> snaps;
  std::map<std::string, size_t> offsets;
  std::string at(const std::string &label, size_t n) const {
    const size_t o = offsets.at(label);
    return o + n <= data.size() ? data.substr(o, n) : std::string();
  }
  int32_t number(const std::string &label) const {
    int32_t v = 0;
    const std::string b = at(label, 4);
    if (b.size() == 4) memcpy(&v, b.data(), 4);
    return v;
  }
};

namespace detail {
inline std::string g_out_dir;
inline unsigned char *g_data;
inline size_t g_size;
inline int sub(int, void **vector) {
  const char *name = static_cast<const char *>(vector[0]);
  if (strcmp(name, "T$SNAP") == 0) {
    FILE *f = fopen((g_out_dir + "/snaps.txt").c_str(), "a");
    if (f) {
      fprintf(f, "%ld %d %d\n", *Astdlib_return_code(), *Asql_get_code(), cond2);
      fclose(f);
    }
    return 0;
  }
  if (strcmp(name, "T$DUMP") != 0) return -1;
  FILE *f = fopen((g_out_dir + "/data.bin").c_str(), "wb");
  if (f) {
    fwrite(g_data, 1, g_size, f);
    fclose(f);
  }
  os_fflush(Aerror_stream());  // the traces
  _exit(0);
}
}  // namespace detail

// Runs the program with out_dir for the runtime's files; prepare runs in
// the child once the program is loaded (it may set the environment, the
// program's file name or the trace level).
inline CallOutcome run_calls(CallProgram &p, const std::string &out_dir,
                             const std::function<void(ProgramRecord *)> &prepare = {}) {
  const std::string source = p.source();
  CallOutcome o;
  o.offsets = p.offsets;
  detail::g_out_dir = out_dir;
  unlink((out_dir + "/snaps.txt").c_str());
  unlink((out_dir + "/data.bin").c_str());
  fflush(stdout);  // the child would print what is buffered once more
  o.code = in_child([&] {
    start_runtime_in(out_dir);
    ObjectFiles files;
    ProgramRecord *rec = load_running(files, source);
    if (!rec) return 90;
    this_pgm = rec;
    detail::g_data = rec->dseg[0];
    detail::g_size = rec->dseg_size[0];
    Aregistered_sub = detail::sub;
    // Earlier tests of the same process may leave a text result's
    // reference modification pending; a run starts without one.
    Arca.refmod = 0;
    if (prepare) prepare(rec);
    run_pgm(1);
    return 91;
  });
  o.err = read_file(out_dir + "/err.txt");
  o.data = read_file(out_dir + "/data.bin");
  FILE *f = fopen((out_dir + "/snaps.txt").c_str(), "r");
  if (f) {
    Snap s;
    while (fscanf(f, "%ld %d %d", &s.rc, &s.status, &s.cond2) == 3) o.snaps.push_back(s);
    fclose(f);
  }
  return o;
}

}  // namespace cobexec::testing
