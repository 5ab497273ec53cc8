// Tests of library routines on assembled programs: a program of data items
// and CALLs, run through the real runtime in a child process, whose data
// segment, RETURN-CODE, JSON-CODE, cond2 and process id are saved when it
// calls T$DUMP. CALL "T$SNAP" records RETURN-CODE, the SQL status word and
// cond2 at that point; CALL "T$KEEP" USING item stores RETURN-CODE there.
#pragma once

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "cobexec/json.h"
#include "cobexec/sqlbridge.h"
#include "kelmo/lstream.h"
#include "kelmo/statusw.h"
#include "runtime/internal/edit.h"
#include "runtime/internal/runtesting.h"
#include "runtime/progmgmt/errfile.h"

extern int (*Aregistered_sub)(int count, void **vector);

namespace libprog {

// One data item: its bytes and its descriptor fields (internal operand
// types: 10 alphanumeric, 12 group, 16 unsigned display, 17 native unsigned
// (a pointer when 8 bytes), 21 big-endian unsigned binary, 24 signed
// display, 26 packed signed, 27 float, 31 native signed, 40 128-bit).
struct Item {
  std::string label;
  std::string bytes;
  int type;
  int digits = 0, scale = 0;
};
// A second descriptor over the first size bytes of the item base.
struct Alias {
  std::string label, base;
  int size, type, digits;
};

inline std::string hex(const std::string &bytes) {
  std::string out;
  char b[3];
  for (unsigned char c : bytes) {
    snprintf(b, sizeof b, "%02X", c);
    out += b;
  }
  return out;
}

inline std::string native32(int32_t v) { return std::string(reinterpret_cast<const char *>(&v), 4); }
inline int32_t native32_value(const std::string &b) {
  int32_t v = 0;
  if (b.size() == 4) memcpy(&v, b.data(), 4);
  return v;
}
inline uint64_t be_value(const std::string &b) {
  uint64_t v = 0;
  for (unsigned char c : b) v = v << 8 | c;
  return v;
}

struct Program {
  std::vector<Item> items;
  std::vector<Alias> aliases;
  std::string code;
  std::string header;  // directives after .program (.file, .compiled, ...)
  std::map<std::string, size_t> offsets;
  // Run in the child on the loaded program's data segment: before the
  // program starts, and when it reaches T$DUMP.
  std::function<void(unsigned char *)> at_start, before_dump;

  std::string add(const std::string &label, const std::string &bytes, int type = 10, int digits = 0, int scale = 0) {
    items.push_back({label, bytes, type, digits, scale});
    return label;
  }
  void alias(const std::string &label, const std::string &base, int size, int type, int digits = 0) {
    aliases.push_back({label, base, size, type, digits});
  }
  std::string text(const std::string &label, const std::string &value) { return add(label, value, 10); }
  std::string number(const std::string &label, int32_t value) { return add(label, native32(value), 31, 9); }
  // An alphanumeric or native number item named by its position.
  std::string text(const std::string &value) { return text("T" + std::to_string(items.size()), value); }
  std::string number(int32_t value) { return number("I" + std::to_string(items.size()), value); }
  // One instruction line of its own.
  void raw(const std::string &line) { code += "        " + line + "\n"; }
  // CALL name USING the arguments: "=text" is an alphanumeric literal, "#n"
  // a native number BY VALUE, anything else an item passed BY REFERENCE.
  void call(const std::string &name, const std::vector<std::string> &args) {
    const std::string label = add("CALLN" + std::to_string(items.size()), name);
    for (const std::string &a : args) {
      if (!a.empty() && a[0] == '=') {
        code += "        Param D-" + add("LIT" + std::to_string(items.size()), a.substr(1)) + ", 0\n";
      } else if (!a.empty() && a[0] == '#') {
        code += "        Param D-" + number("LIT" + std::to_string(items.size()), std::stoi(a.substr(1))) + ", 2\n";
      } else {
        code += "        Param D-" + a + ", 0\n";
      }
    }
    code += "        Call D-" + label + "\n";
  }
  // The same, then RETURN-CODE kept in the 4-byte native item keep (made
  // when the program has none of that name).
  void call_rc(const std::string &name, const std::vector<std::string> &args, const std::string &keep) {
    call(name, args);
    bool known = false;
    for (const Item &i : items) known = known || i.label == keep;
    if (!known) number(keep, 0);
    call("T$KEEP", {keep});
  }
  void snap() { call("T$SNAP", {}); }
  std::string source() {
    // Programs of this version keep RETURN-CODE in their first two bytes.
    std::string data = "RCW: .value x\"0000\"\n", desc;
    size_t at = 2;
    for (const Item &i : items) {
      offsets[i.label] = at;
      data += i.label + ": .value x\"" + hex(i.bytes) + "\"\n";
      desc += "D-" + i.label + ": .descriptor type=" + std::to_string(i.type) + ", size=" +
              std::to_string(i.bytes.size()) + ", at=" + i.label;
      if (i.digits) desc += ", digits=" + std::to_string(i.digits);
      if (i.scale) desc += ", scale=" + std::to_string(i.scale);
      desc += "\n";
      at += i.bytes.size();
    }
    for (const Alias &a : aliases)
      desc += "D-" + a.label + ": .descriptor type=" + std::to_string(a.type) + ", size=" + std::to_string(a.size) +
              ", at=" + a.base + (a.digits ? ", digits=" + std::to_string(a.digits) : "") + "\n";
    return "        .program LIBT\n" + header + "        .data\n" + data + "DUMPN: .value \"T$DUMP\"\n        .desc\n" +
           // Descriptor 0 stands for an omitted argument: a real one comes first.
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

struct Outcome {
  int code = -1;
  std::string err;   // the error output, traces included
  std::string data;  // the data segment at T$DUMP, empty when not reached
  long rc = -1;      // RETURN-CODE at T$DUMP
  long pid = 0;      // the process that ran the program
  int32_t json_code = -1;
  int16_t cond2 = -1;
  std::vector<Snap> snaps;
  std::string dir;  // where the runtime's files went
  std::map<std::string, size_t> offsets;
  std::string at(const std::string &label, size_t n) const {
    // The dump starts at the data segment's first byte.
    const size_t o = offsets.at(label);
    return o + n <= data.size() ? data.substr(o, n) : std::string();
  }
  int32_t number(const std::string &label) const { return native32_value(at(label, 4)); }
};

namespace detail {
// What T$DUMP writes before the data segment.
struct DumpHead {
  int64_t rc;
  long pid;
  int32_t json_code;
  int16_t cond2;
};
inline std::string g_dir;
inline unsigned char *g_data;
inline size_t g_size;
inline std::function<void(unsigned char *)> g_before_dump;
inline int sub(int count, void **vector) {
  const char *name = static_cast<const char *>(vector[0]);
  if (strcmp(name, "T$KEEP") == 0 && count == 2) {
    const int32_t rc = static_cast<int32_t>(*Astdlib_return_code());
    memcpy(vector[1], &rc, sizeof rc);
    return 0;
  }
  if (strcmp(name, "T$SNAP") == 0) {
    FILE *f = fopen((g_dir + "/snaps.txt").c_str(), "a");
    if (f) {
      fprintf(f, "%lld %d %d\n", static_cast<long long>(*Astdlib_return_code()), *Asql_get_code(), cond2);
      fclose(f);
    }
    return 0;
  }
  if (strcmp(name, "T$DUMP") != 0) return -1;
  if (g_before_dump) g_before_dump(g_data);
  FILE *f = fopen((g_dir + "/data.bin").c_str(), "wb");
  if (f) {
    const DumpHead head = {*Astdlib_return_code(), static_cast<long>(getpid()), *Ajson_get_code(),
                           static_cast<int16_t>(cond2)};
    fwrite(&head, 1, sizeof head, f);
    fwrite(g_data, 1, g_size, f);
    fclose(f);
  }
  os_fflush(Aerror_stream());  // the traces
  _exit(0);
}
}  // namespace detail

namespace detail {
// How a run starts: before_start runs in the child before the runtime
// starts, with the directory's path; enter makes the directory the working
// one once the runtime runs; loaded runs once the program is loaded.
struct Start {
  std::function<void(const std::string &)> before_start;
  bool enter = false;
  std::function<void(ProgramRecord *)> loaded;
};

inline Outcome run_child(Program &p, const std::string &dir, const Start &how) {
  using namespace cobexec::testing;
  const std::string source = p.source();
  Outcome o;
  o.offsets = p.offsets;
  o.dir = dir;
  g_dir = dir;
  unlink((dir + "/snaps.txt").c_str());
  unlink((dir + "/data.bin").c_str());
  fflush(stdout);  // the child would print what is buffered once more
  o.code = in_child([&] {
    if (how.before_start) how.before_start(dir);
    start_runtime_in(dir);
    if (how.enter && chdir(dir.c_str()) != 0) return 92;
    ObjectFiles files;
    ProgramRecord *rec = load_running(files, source);
    if (!rec) return 90;
    this_pgm = rec;  // as the main program's load leaves it
    g_data = rec->dseg[0];
    g_size = rec->dseg_size[0];
    g_before_dump = p.before_dump;
    Aregistered_sub = sub;
    if (p.at_start) p.at_start(rec->dseg[0]);
    if (how.loaded) how.loaded(rec);
    run_pgm(1);
    return 91;
  });
  o.err = read_file(dir + "/err.txt");
  const std::string dumped = read_file(dir + "/data.bin");
  if (dumped.size() >= sizeof(DumpHead)) {
    DumpHead head;
    memcpy(&head, dumped.data(), sizeof head);
    o.rc = head.rc;
    o.pid = head.pid;
    o.json_code = head.json_code;
    o.cond2 = head.cond2;
    o.data = dumped.substr(sizeof head);
  }
  FILE *f = fopen((dir + "/snaps.txt").c_str(), "r");
  if (f) {
    Snap s;
    while (fscanf(f, "%ld %d %d", &s.rc, &s.status, &s.cond2) == 3) o.snaps.push_back(s);
    fclose(f);
  }
  return o;
}
}  // namespace detail

// Runs the program in a child with dir for the runtime's files (its error
// output, err.txt, among them); prepare (may be empty) runs in the child
// once the program is loaded (it may set the environment, the program's
// file name or the trace level).
inline Outcome run_in(Program &p, const std::string &dir, const std::function<void(ProgramRecord *)> &prepare = {}) {
  return detail::run_child(p, dir, {{}, false, prepare});
}

// Runs the program in a child whose working directory is a scratch
// directory of its own; prepare (may be empty) runs in the child first
// with the directory's path, and check afterwards in the parent while the
// directory still exists.
inline Outcome run(Program &p, const std::function<void(const std::string &)> &prepare = {},
                   const std::function<void(const Outcome &)> &check = {}) {
  cobexec::testing::TempDir dir;
  const Outcome o = detail::run_child(p, dir.path(), {prepare, true, {}});
  if (check) check(o);
  return o;
}

}  // namespace libprog
