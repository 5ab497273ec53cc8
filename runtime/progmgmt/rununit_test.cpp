// Run units in a started runtime: CALL RUN refused while another COBOL
// thread exists (fatal, or the exception path), CALL RUN from native code,
// and the CHAIN switch settings.
#include <gtest/gtest.h>

#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "cobexec/xconfig.h"
#include "kelmo/jumpmark.h"
#include "kelmo/statusw.h"
#include "runtime/internal/call.h"
#include "runtime/internal/callops.h"
#include "runtime/internal/runtesting.h"
#include "runtime/internal/stop.h"
#include "runtime/internal/thread.h"
#include "support/stdlib/internal/tempdir.h"

namespace {

using cobexec::testing::in_child;
using cobexec::testing::load_running;
using cobexec::testing::ObjectFiles;
using cobexec::testing::read_file;
using cobexec::testing::start_runtime_in;
using cobexec::testing::TempDir;

// Descriptor 1 holds the called name.
std::string program(const std::string &name) {
  return "        .program CALLER\n        .version 73\n        .data\nRC:     .value x\"0000\"\nNAME:   .value \"" +
         name + "\"\n        .desc\n        .word 0\n        .descriptor type=10, size=" +
         std::to_string(name.size()) + ", at=NAME\n        .code\n        .byte 226\n        .end\n";
}

TEST(RunUnit, CallRunWhileAnotherThreadRunsIsRefused) {
  struct Case {
    const char *what;
    bool on_exception;
    int code;         // the child's exit code
    const char *err;  // in the error output; null: nothing checked
  };
  const Case kCases[] = {
      {"without ON EXCEPTION the run stops", false, 255, "SUB: Multithreaded CALL RUN illegal"},
      {"with ON EXCEPTION the caller goes on", true, 0, nullptr},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const int code = in_child([&] {
      start_runtime_in(dir.path());
      ObjectFiles files;
      if (!load_running(files, program("SUB"))) return 90;
      Ainterp_bind();
      ProgramRecord *const caller = Apgm;
      ++AThreadCount;  // a second COBOL thread
      ApushParam(1, 0);  // USING the name item
      int count = 0;
      Acall_arguments(ApPTInfo, &count);
      if (count != 1) return 89;
      Xcall_err_ok = c.on_exception ? 1 : 0;
      if (ChainProcedure(1, 2) != 0) return 91;
      if (*Astdlib_A_call_err() != 22 || ApCurThread->exception_flag != 1) return 92;
      if (Arun_stack_depth() != 0 || Apgm != caller) return 93;
      // The next CALL does not see the refused statement's argument.
      Acall_arguments(ApPTInfo, &count);
      if (count != 0) return 94;
      return 0;
    });
    EXPECT_EQ(code, c.code);
    if (c.err) {
      EXPECT_NE(read_file(dir.path() + "/err.txt").find(c.err), std::string::npos);
    }
  }
}

// Writes SUB (a program that does nothing) into the current directory.
bool write_sub() {
  const std::vector<std::uint8_t> sub = cobexec::testing::assemble(program("NONE"));
  FILE *f = fopen("SUB", "wb");
  return f && fwrite(sub.data(), 1, sub.size(), f) == sub.size() && fclose(f) == 0;
}

TEST(RunUnit, NativeCallRunStartsTheRunUnitThroughTheCallRunFrame) {
  RUN_ALONE();
  TempDir dir;
  const int code = in_child([&] {
    start_runtime_in(dir.path());
    if (chdir(dir.path().c_str()) != 0 || !write_sub()) return 88;
    ObjectFiles files;
    if (!load_running(files, program("SUB"))) return 90;
    Ainterp_bind();
    ProgramRecord *const caller = this_pgm = Apgm;
    jmp_buf *frame = Asetjmp_new(5);
    if (!frame) return 91;
    if (setjmp(*frame)) {
      // The new run unit's main program is running; STOP RUN gives the
      // caller back.
      if (Arun_stack_depth() != 1 || !Apgm || strcmp(Apgm->callname, "SUB") != 0) return 93;
      if (do_stop() != 1 || Arun_stack_depth() != 0 || Apgm != caller) return 94;
      return 0;
    }
    nativeCallRun(1);
    return 92;
  });
  EXPECT_EQ(code, 0);
}

TEST(RunUnit, ChainWithSwitchesSetsThemAndRefusesAHashName) {
  RUN_ALONE();
  struct Case {
    const char *what;
    const char *name;
    int result;
    const char *set;  // the switches on afterwards
  };
  // CHAIN with switches checks the program first, so a missing one leaves
  // everything as it was; a chain that happens makes the named switches
  // the run's settings.
  const Case kCases[] = {
      {"prog/A/C sets switches A and C", "SUB/A/C", 1, "AC"},
      {"a lower-case letter counts, a digit does not", "SUB/b/1", 1, "B"},
      {"a name beginning with # does nothing", "#SUB/A", 0, "Z"},
      {"a missing program leaves the switches alone", "NOSUCH/A/C", 0, "Z"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const int code = in_child([&] {
      start_runtime_in(dir.path());
      if (chdir(dir.path().c_str()) != 0 || !write_sub()) return 88;
      ObjectFiles files;
      if (!load_running(files, program(c.name))) return 90;
      Ainterp_bind();
      memset(Xconfig.switches, 0, sizeof Xconfig.switches);
      Xconfig.switches['Z' - 'A'] = 1;
      if (ChainProcedure(1, 1) != c.result) return 91;
      for (int i = 0; i < XCONFIG_SWITCHES; ++i)
        if ((Xconfig.switches[i] != 0) != (strchr(c.set, 'A' + i) != nullptr)) return 92;
      return 0;
    });
    EXPECT_EQ(code, 0);
  }
}

// The counts of the file layer's commits and rollbacks, written when the
// child process ends.
std::string g_counts_file;
void write_counts() {
  if (FILE *f = fopen(g_counts_file.c_str(), "w")) {
    fprintf(f, "%d %d", Atransaction_commits, Atransaction_rollbacks);
    fclose(f);
  }
}

TEST(RunUnit, StopRunWithAPendingErrorStillEndsTheTransaction) {
  struct Case {
    const char *what;
    bool rollback;      // STOP_RUN_ROLLBACK
    const char *error;  // pending error-procedure text ("" none)
    int code;
    const char *counts;  // commits, then rollbacks (the shut-down rolls back once more)
  };
  const Case kCases[] = {
      {"STOP RUN commits", false, "", 0, "1 1"},
      {"STOP RUN_ROLLBACK rolls back", true, "", 0, "0 2"},
      {"a pending error still commits first", false, "pending error\n", 255, "1 1"},
      {"a pending error still rolls back first", true, "pending error\n", 255, "0 2"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    g_counts_file = dir.path() + "/counts";
    const int code = in_child([&] {
      if (c.rollback) setenv("STOP_RUN_ROLLBACK", "1", 1);
      start_runtime_in(dir.path());
      ObjectFiles files;
      if (!load_running(files, program("SUB"))) return 90;
      Ainterp_bind();
      Atransaction_commits = Atransaction_rollbacks = 0;
      atexit(write_counts);
      snprintf(error_procedure_argument, sizeof error_procedure_argument, "%s", c.error);
      cobexec::interp::stop_run();
      return 91;
    });
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(read_file(g_counts_file), c.counts);
    if (*c.error) {
      EXPECT_NE(read_file(dir.path() + "/err.txt").find("pending error"), std::string::npos);
    }
  }
}

}  // namespace
