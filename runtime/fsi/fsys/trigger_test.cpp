// The COBOL trigger of indexed record operations: a file system whose slot
// 55 hands out a dictionary naming the assembled program TRIG, which fails
// WRITE with status "23" and marks the record with the code it was given.
// Each run is a started runtime in a child process; the file system's slots
// write what they saw into a log.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <string>

#include "cobexec/fsi.h"
#include "cobexec/xfd.h"
#include "kelmo/config.h"
#include "kelmo/statusw.h"
#include "runtime/fsi/fsys/fstable.h"
#include "runtime/fsi/fsys/recordfs.h"
#include "runtime/fsi/fsys/trigger.h"
#include "runtime/internal/runtesting.h"
#include "runtime/internal/testing.h"

namespace {

using cobexec::testing::in_child;
using cobexec::testing::load_running;
using cobexec::testing::ObjectFiles;
using cobexec::testing::read_file;
using cobexec::testing::start_runtime_in;
using cobexec::testing::TempDir;

// Marks the record's first byte with the operation code; answers "23" to
// "w" and leaves the status alone otherwise.
const char kTrig[] = R"(
        .program TRIG
        .version 73
        .using 0, 1, 2
        .data
RC:     .value x"0000"
W:      .value "w"
BAD:    .value "23"
        .desc
        .word 0
D-W:    .descriptor type=10, size=1, at=W
D-BAD:  .descriptor type=10, size=2, at=BAD
D-OP:   .linkage 1
        .descriptor type=10, size=1, at=0
D-REC:  .linkage 2
        .descriptor type=10, size=1, at=0
D-ST:   .linkage 3
        .descriptor type=10, size=2, at=0
        .code
        LdB D-OP
        StBA D-REC
        LdB D-W
        CmpBEqA D-OP
        JmpNC DONE
        LdB D-BAD
        StBA D-ST
DONE:   Ext 4
        .end
)";

// OPEN I-O, WRITE, the status copied into the record's bytes 4 and 5, READ,
// CLOSE.
std::string flt(int semantics) {
  return "        .program TRGFILE\n        .version 73\n        .semantics " + std::to_string(semantics) +
         "\n        .file org=3, access=3, assign=D-FN, record=REC, max=12, keys=\"0:4\", status=D-ST\n"
         "        .data\nFNAME:  .value \"trg.dat\"\nREC:    .value \"KEY1RECORD12\"\nST:     .value \"  \"\n"
         "        .desc\n        .word 0\nD-FN:   .descriptor type=10, size=7, at=FNAME\n"
         "D-ST:   .descriptor type=10, size=2, at=ST\nD-R45:  .descriptor type=10, size=2, at=REC + 4\n"
         "        .code\n        File 0, 52, 6\n        File 0, 116\n        LdB D-ST\n        StBA D-R45\n"
         "        File 0, 60, 0\n        File 0, 10, 0\n        Ext 4\n        .end\n";
}

std::string g_log_path;
char *g_record = nullptr;
XfdRecord g_dictionary;
char g_trigger_name[] = "TRIG";
FileSystemOps g_table;
FileTableEntry g_entries[1];
void *g_handle[4];

void log_line(const std::string &line) {
  if (FILE *f = fopen(g_log_path.c_str(), "a")) {
    fprintf(f, "%s\n", line.c_str());
    fclose(f);
  }
}
std::string last() { return "[" + fsi::last_trigger_call() + "]"; }

void *x_open(const char *, int32_t, const char *) { return g_handle; }
int x_close(void *) {
  log_line(std::string("close rec0=") + (g_record ? std::string(1, g_record[0]) : "?") + " " + last());
  return 1;
}
int x_write(void *, char *, int) {
  log_line("write " + last());
  return 1;
}
// Reads 10 bytes of the 12.
int x_read(void *, char *record, int) {
  g_record = record;
  log_line("read rec45=" + std::string(record + 4, 2) + " " + last());
  return 10;
}
void *x_dictionary(void *) {
  log_line("dict " + last());
  return &g_dictionary;
}

std::string run(int semantics) {
  TempDir dir;
  g_log_path = dir / "log.txt";
  const int code = in_child([&] {
    start_runtime_in(dir.path());
    ObjectFiles files;
    auto put = [&](const char *name, const std::string &source) {
      const std::vector<std::uint8_t> bytes = cobexec::testing::assemble(source);
      FILE *f = fopen((dir / name).c_str(), "wb");
      if (!f) return false;
      fwrite(bytes.data(), 1, bytes.size(), f);
      return fclose(f) == 0;
    };
    if (!put("TRIG.zak", kTrig) || !put("TRGFILE.zak", flt(semantics))) return 90;
    // Other tests of the process may have left their program search behind.
    ACSetValueRaw("CODE_PREFIX", 0, dir.path().c_str());
    ACSetValueString("CODE_SUFFIX", 0, ".zak");
    ACSetValueTinyint("ERRORS_OK", 0, 1);
    memset(&g_dictionary, 0, sizeof g_dictionary);
    g_dictionary.x_cobol_trigger = g_trigger_name;
    g_dictionary.x_max_rec_size = 12;
    g_table = fsi::testing::recorder(0, fsi::testing::named("T"));
    g_table.open = x_open;
    g_table.close = x_close;
    g_table.write = x_write;
    g_table.read = x_read;
    g_table.trigger_dictionary = x_dictionary;
    g_entries[0] = {&g_table, "KELDR", 0, 0};
    fsi::set_table_for_tests(g_entries, 1);
    // TRGFILE runs as a program called from C; TRIG is called inside it.
    if (cobol("TRGFILE", 0, nullptr, nullptr) != 0) {
      char message[256];
      const int exit_code = cobol_exit_code(message, sizeof message);
      log_line("call failed: " + std::to_string(exit_code) + " " + message + " " +
               std::to_string(*Astdlib_A_call_err()));
    }
    return 92;
  });
  const std::string log = read_file(g_log_path);
  if (log.empty()) ADD_FAILURE() << "exit " << code << ": " << read_file(dir / "err.txt");
  return log;
}

TEST(Trigger, StatusFailsTheWriteAndReadsSeeTheReadLength) {
  struct Case {
    int semantics;
    const char *status;  // the WRITE's FILE STATUS
  };
  const Case kCases[] = {{40, "98"}, {80, "45"}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.semantics);
    // The write slot is never called; the read is bracketed by "r" with the
    // maximum size and "R" with the 10 bytes read, which marks the record.
    EXPECT_EQ(run(c.semantics), std::string("dict []\n") + "dict [w TRIG 12]\n" +
                                    "read rec45=" + c.status + " [r TRIG 12]\n"
                                    "dict [r TRIG 12]\n"
                                    "close rec0=R [R TRIG 10]\n");
  }
}

TEST(Trigger, NoDictionaryOrNoProgramLeavesTheOperationAlone) {
  // A table without slot 55, and a dictionary without a trigger name.
  char record[4] = "abc";
  FileSystemOps t = fsi::testing::recorder(0, fsi::testing::named("T"));
  t.trigger_dictionary = nullptr;
  void *handle[2] = {&t, nullptr};
  EXPECT_TRUE(fsi::trigger_before(handle, fsi::TriggerOp::kWrite, record, 3));
  memset(&g_dictionary, 0, sizeof g_dictionary);
  t.trigger_dictionary = [](void *) -> void * { return &g_dictionary; };
  EXPECT_TRUE(fsi::trigger_after(handle, fsi::TriggerOp::kWrite, record, 3));
  t.trigger_dictionary = [](void *) -> void * { return nullptr; };
  EXPECT_TRUE(fsi::trigger_before(handle, fsi::TriggerOp::kDelete, record, -1));
  void *null_handle[1] = {nullptr};
  EXPECT_TRUE(fsi::trigger_before(null_handle, fsi::TriggerOp::kRead, record, -1));
}

}  // namespace
