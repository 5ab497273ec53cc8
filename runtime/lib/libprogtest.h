// Tests of library routines on assembled programs: a program of data items
// and CALLs, run through the real runtime in a child process in its own
// scratch directory, whose data segment, RETURN-CODE and process id are
// saved when it calls T$DUMP.
#pragma once

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "kelmo/statusw.h"
#include "runtime/internal/runtesting.h"

extern int (*Aregistered_sub)(int count, void **vector);

namespace libprog {

// One data item: its bytes and its internal operand type (10 alphanumeric,
// 16 unsigned display, 21 big-endian unsigned binary, 31 native signed).
struct Item {
  std::string label;
  std::string bytes;
  int type;
  int digits = 0;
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
  std::string code;
  std::string header;  // directives after .program (.file, .stackwords, ...)
  std::map<std::string, size_t> offsets;

  void add(const std::string &label, const std::string &bytes, int type, int digits = 0) {
    items.push_back({label, bytes, type, digits});
  }
  void text(const std::string &label, const std::string &value) { add(label, value, 10); }
  void number(const std::string &label, int32_t value) { add(label, native32(value), 31, 9); }
  // One instruction line of its own.
  void raw(const std::string &line) { code += "        " + line + "\n"; }
  // CALL name USING the items (BY REFERENCE).
  void call(const std::string &name, const std::vector<std::string> &using_items) {
    const std::string label = "CALLN" + std::to_string(items.size());
    add(label, name, 10);
    for (const std::string &u : using_items) code += "        Param D-" + u + ", 0\n";
    code += "        Call D-" + label + "\n";
  }
  // The same, then RETURN-CODE kept in the 4-byte native item keep (made
  // when the program has none of that name).
  void call_rc(const std::string &name, const std::vector<std::string> &using_items, const std::string &keep) {
    call(name, using_items);
    bool known = false;
    for (const Item &i : items) known = known || i.label == keep;
    if (!known) number(keep, 0);
    call("T$KEEP", {keep});
  }
  std::string source() {
    std::string data = "RCW: .value x\"0000\"\n", desc;
    size_t at = 2;
    for (const Item &i : items) {
      offsets[i.label] = at;
      data += i.label + ": .value x\"" + hex(i.bytes) + "\"\n";
      desc += "D-" + i.label + ": .descriptor type=" + std::to_string(i.type) + ", size=" +
              std::to_string(i.bytes.size()) + ", at=" + i.label;
      if (i.digits) desc += ", digits=" + std::to_string(i.digits);
      desc += "\n";
      at += i.bytes.size();
    }
    return "        .program LIBT\n" + header + "        .data\n" + data + "DUMPN: .value \"T$DUMP\"\n        .desc\n" +
           "D-NONE: .descriptor type=10, size=2, at=RCW\n" + desc +
           "D-DUMPN: .descriptor type=10, size=6, at=DUMPN\n        .code\n" + code +
           "        Call D-DUMPN\n        Stop 0\n";
  }
};

struct Outcome {
  int code = -1;
  std::string err;
  std::string data;  // the data segment at T$DUMP, empty when not reached
  long rc = -1;      // RETURN-CODE at T$DUMP
  long pid = 0;      // the process that ran the program
  std::string dir;   // its scratch directory (removed after the run)
  std::map<std::string, size_t> offsets;
  std::string at(const std::string &label, size_t n) const {
    const size_t o = offsets.at(label);
    return o + n <= data.size() ? data.substr(o, n) : std::string();
  }
};

namespace detail {
inline std::string g_dump_path;
inline unsigned char *g_dump_data;
inline size_t g_dump_size;
inline int dump(int count, void **vector) {
  if (strcmp(static_cast<const char *>(vector[0]), "T$KEEP") == 0 && count == 2) {
    const int32_t rc = static_cast<int32_t>(*Astdlib_return_code());
    memcpy(vector[1], &rc, sizeof rc);
    return 0;
  }
  if (strcmp(static_cast<const char *>(vector[0]), "T$DUMP") != 0) return -1;
  FILE *f = fopen(g_dump_path.c_str(), "wb");
  if (f) {
    const long values[2] = {*Astdlib_return_code(), static_cast<long>(getpid())};
    fwrite(values, 1, sizeof values, f);
    fwrite(g_dump_data, 1, g_dump_size, f);
    fclose(f);
  }
  _exit(0);
}
}  // namespace detail

// Runs the program in a child whose working directory is a scratch
// directory; prepare (may be empty) runs in the child first with the
// directory's path, and check afterwards in the parent while the
// directory still exists.
inline Outcome run(Program &p, const std::function<void(const std::string &)> &prepare = {},
                   const std::function<void(const Outcome &)> &check = {}) {
  using namespace cobexec::testing;
  TempDir dir;
  const std::string source = p.source();
  Outcome o;
  o.offsets = p.offsets;
  o.dir = dir.path();
  detail::g_dump_path = dir.path() + "/data.bin";
  o.code = in_child([&] {
    if (prepare) prepare(dir.path());
    start_runtime_in(dir.path());
    if (chdir(dir.path().c_str()) != 0) return 92;
    ObjectFiles files;
    ProgramRecord *rec = load_running(files, source);
    if (!rec) return 90;
    this_pgm = rec;
    detail::g_dump_data = rec->dseg[0];
    detail::g_dump_size = rec->dseg_size[0];
    Aregistered_sub = detail::dump;
    run_pgm(1);
    return 91;
  });
  o.err = read_file(dir.path() + "/err.txt");
  const std::string dumped = read_file(detail::g_dump_path);
  if (dumped.size() >= 2 * sizeof(long)) {
    memcpy(&o.rc, dumped.data(), sizeof(long));
    memcpy(&o.pid, dumped.data() + sizeof(long), sizeof(long));
    o.data = dumped.substr(2 * sizeof(long));
  }
  if (check) check(o);
  return o;
}

}  // namespace libprog
