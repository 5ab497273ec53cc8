// The file-statement frame and line-mode DISPLAY and ACCEPT on assembled
// programs run by run_pgm: the verb table and internal error 291, the
// status test after a failed statement, statements refused in a
// declarative, the I/O and DISPLAY switch rules, and the standard streams.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "cobexec/interp.h"
#include "runtime/internal/filestmt.h"
#include "runtime/internal/rtchecks.h"
#include "runtime/internal/runtesting.h"

namespace {

using cobexec::testing::in_child;
using cobexec::testing::load_running;
using cobexec::testing::ObjectFiles;
using cobexec::testing::read_file;
using cobexec::testing::start_runtime_in;
using cobexec::testing::TempDir;

std::string program(const std::string &data, const std::string &desc, const std::string &code) {
  return "        .program FILES\n        .version 73\n        .data\nOUT:    .space 4\n" + data +
         "        .desc\n        .word 0\n" + desc + "        .code\n" + code + "        .byte 226\n        .end\n";
}

// Runs source in a started runtime in a child; stdin from input; returns
// the exit code, with the standard output and the error output.
struct ChildRun {
  int code;
  std::string out, err;
};
ChildRun run_child(const std::string &source, const std::string &input = "",
              void (*before)(ProgramRecord *) = nullptr) {
  TempDir dir;
  const std::string in_path = dir.path() + "/in.txt", out_path = dir.path() + "/out.txt";
  FILE *f = fopen(in_path.c_str(), "w");
  if (f) {
    fputs(input.c_str(), f);
    fclose(f);
  }
  ChildRun r;
  r.code = in_child([&] {
    start_runtime_in(dir.path());
    const int in = open(in_path.c_str(), O_RDONLY);
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0) return 92;
    ObjectFiles files;
    ProgramRecord *p = load_running(files, source);
    if (!p) return 90;
    if (before) before(p);
    run_pgm(1);
    return 91;  // the end byte's report ends the run
  });
  r.out = read_file(out_path);
  r.err = read_file(dir.path() + "/err.txt");
  return r;
}

TEST(FileStatement, UnknownVerbIsInternalError291) {
  const ChildRun r = run_child(program("", "", "        File 1, 99\n"));
  EXPECT_EQ(r.code, 255);
  EXPECT_NE(r.err.find("*** Internal error #291 ***"), std::string::npos) << r.err;
}

TEST(FileStatement, FailedStatementsLeaveTheirStatusForTheTest) {
  // Without a file system each verb fails; the status test after it jumps.
  struct Case {
    const char *what;
    const char *statement;
    int params;  // the I/O parameters the verb stores, -1 none
  };
  const Case kCases[] = {
      {"OPEN stores its word", "File 1, 52, 0x1234", 0x1234},
      {"CLOSE stores its word", "File 1, 10, 0x0102", 0x0102},
      {"READ stores its byte", "File 1, 60, 7", 7},
      {"READ WITH LOCK stores its byte", "File 1, 56, 9", 9},
      {"START stores its word", "File 1, 86, 0x0A0B", 0x0A0B},
      {"WRITE keeps the parameters", "File 1, 116", -1},
      {"DELETE", "File 1, 18", -1},
      {"UNLOCK", "File 1, 114", -1},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    ObjectFiles files;
    ProgramRecord *p = load_running(
        files, program("", "", std::string("        ") + c.statement +
                                   "\n        JmpFileErr BAD\n        Fill1 OUT, 'k'\n        .byte 226\n"
                                   "BAD:    Fill1 OUT, 'e'\n"));
    ASSERT_NE(p, nullptr);
    io_params = 0x5555;
    run_pgm(1);
    EXPECT_EQ(p->dseg[0][0], 'e');
    EXPECT_STREQ(last_err, "30");
    EXPECT_EQ(io_params, c.params < 0 ? 0x5555 : c.params);
    EXPECT_EQ(ApCurThread->file_operand, 1);
    EXPECT_EQ(ApCurThread->file_statement, 0u);  // the File instruction's address
  }
}

TEST(FileStatement, ReadsAndWritesCountTowardsTheIoSwitchPeriod) {
  // With two COBOL threads and a period of 1, a READ yields (the wait kind
  // becomes 0); an OPEN does not count. With one thread nothing counts.
  struct Case {
    const char *what;
    const char *statement;
    int threads;
    bool yields;
  };
  const Case kCases[] = {
      {"READ with two threads", "File 1, 62", 2, true},
      {"WRITE with two threads", "File 1, 116", 2, true},
      {"OPEN with two threads", "File 1, 52, 1", 2, false},
      {"START with two threads", "File 1, 86, 1", 2, false},
      {"READ with one thread", "File 1, 62", 1, false},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    ObjectFiles files;
    ProgramRecord *p = load_running(
        files, program("", "", std::string("        ") + c.statement + "\n        Fill1 OUT, 'k'\n"));
    ASSERT_NE(p, nullptr);
    const int saved_count = AThreadCount;
    AThreadCount = c.threads;
    Aio_switch_period = 1;
    AIOSwitchCount = 0;
    ApCurThread->wait_state = 7;
    run_pgm(1);
    AThreadCount = saved_count;
    Aio_switch_period = 10;
    EXPECT_EQ(p->dseg[0][0], 'k');  // the thread went on after its yield
    EXPECT_EQ(ApCurThread->wait_state, c.yields ? 0 : 7);
    ApCurThread->wait_state = 0;  // the thread runs, as before the test
    if (c.threads == 1) {
      EXPECT_EQ(AIOSwitchCount, 0);
    }
  }
}

TEST(FileStatement, ADeclarativeThatForbidsFileStatementsSkipsThem) {
  const ChildRun r = run_child(
      program("", "DOUT:   .descriptor type=10, size=4, at=OUT\n", "        File 1, 52, 1\n        JmpNC SKIPPED\n        Fill1 OUT, 'x'\n        .byte 226\n"
                      "SKIPPED: Ext 120, 0xC0, DOUT >> 8, DOUT & 255\n"),
      "", [](ProgramRecord *p) {
        memcpy(p->dseg[0], "ok  ", 4);
        ApCurThread->file_state |= kFileStateInDeclarative;
        memcpy(last_err, "00", 3);
      });
  EXPECT_NE(r.err.find("Illegal statement in current declarative\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "ok\n");
}

TEST(LineMode, DisplayWritesItemsAndLiteralsToStandardOutput) {
  // A literal, an alphanumeric item and a binary item of 5 digits.
  const std::string data =
      "LIT:    .value \"HELLO, WORLD\"\nNAME:   .value \"Ada   \"\nBIN:    .value x\"00000064\"\n";
  const std::string desc =
      "DLIT:   .descriptor type=10, size=12, at=LIT\nDNAME:  .descriptor type=10, size=6, at=NAME\n"
      "DBIN:   .descriptor type=30, size=4, at=BIN, digits=5\n";
  const ChildRun r = run_child(program(data, desc,
                                  "        Ext 120, 0xC0, DLIT >> 8, DLIT & 255\n        Ext 120, 0xC0, DNAME >> 8, DNAME & 255\n        Ext 120, 0xC0, DBIN >> 8, DBIN & 255\n"));
  EXPECT_EQ(r.code, 255);
  EXPECT_EQ(r.out, "HELLO, WORLD\nAda\n100\n") << r.err;
}

TEST(LineMode, AcceptReadsOneLineIntoTheItem) {
  RUN_ALONE();
  const std::string desc = "DNAME:  .descriptor type=10, size=6, at=NAME\n";
  const ChildRun r = run_child(program("NAME:   .value \"xxxxxx\"\n", desc,
                                  "        Accept DNAME, 0, 0\n        Ext 120, 0xC0, DNAME >> 8, DNAME & 255\n"
                                  "        Accept DNAME, 0, 0\n        Ext 120, 0xC0, DNAME >> 8, DNAME & 255\n"),
                          "abc\nlonger than six\n");
  EXPECT_EQ(r.out, "abc\nlonger\n") << r.err;
}

TEST(LineMode, DisplaySwitchPeriodWithTwoThreads) {
  // DISPLAY_SWITCH_PERIOD 1 with two threads: every DISPLAY yields after it
  // completed; the thread goes on where it was.
  ObjectFiles files;
  ProgramRecord *p = load_running(
      files, program("", "", "        Display 0, 0\n        Fill1 OUT, 'k'\n"));
  ASSERT_NE(p, nullptr);
  const int saved = AThreadCount;
  AThreadCount = 2;
  Adisplay_switch_period = 1;
  ApCurThread->wait_state = 7;
  run_pgm(1);
  AThreadCount = saved;
  Adisplay_switch_period = 10;
  EXPECT_EQ(ApCurThread->wait_state, 0);
  ApCurThread->wait_state = 0;
  EXPECT_EQ(p->dseg[0][0], 'k');
}

}  // namespace
