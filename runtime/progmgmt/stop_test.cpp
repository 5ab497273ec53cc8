// The stop family and the shut-down: messages, the error location report,
// stop modes and exit codes, the short stop and the interrupt requests.
#include <gtest/gtest.h>

#include <setjmp.h>
#include <signal.h>
#include <unistd.h>
#include <string.h>

#include <string>

#include "kelmo/config.h"
#include "kelmo/jumpmark.h"
#include "kelmo/lstream.h"
#include "kelmo/mpe.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/program.h"
#include "cobexec/libcall.h"
#include "runtime/convert/arith.h"
#include "runtime/interp/arithops.h"
#include "runtime/interp/params.h"
#include "runtime/internal/msgtext.h"
#include "runtime/internal/rtvars.h"
#include "runtime/progmgmt/errfile.h"
#include "runtime/internal/services.h"
#include "runtime/internal/startup.h"
#include "runtime/internal/stop.h"
#include "runtime/internal/stoptesting.h"
#include "runtime/internal/thread.h"
#include "support/stdlib/internal/run_alone.h"

namespace {

using cobexec::testing::in_child;
using cobexec::testing::quiet_environment;
using cobexec::testing::read_file;
using cobexec::testing::start_fresh;
using cobexec::testing::TempDir;

// Starts the runtime with its error output in dir/err.txt.
void start(const TempDir &dir, std::initializer_list<std::string> extra = {}) {
  quiet_environment();
  // The runtime keeps pointers into its command line for the run.
  static std::vector<std::string> keep;
  static std::vector<char *> argv;
  // Overwrites the words of an earlier call, so a second start in one process must wait until the
  // first run is down.
  keep = {"prog", "-e", dir.path() + "/err.txt"};
  keep.insert(keep.end(), extra.begin(), extra.end());
  argv.clear();
  // Taken only after keep is complete, since growing it would move the strings. The null added at
  // the end is not counted in the argument count.
  for (std::string &w : keep) argv.push_back(w.data());
  argv.push_back(nullptr);
  start_fresh(static_cast<int>(keep.size()), argv.data());
}

std::string errors(const TempDir &dir) { return read_file(dir.path() + "/err.txt"); }

// Runs in the test process itself: the stops return at once while Aruntime_initialized is 0. One
// that went on would end the whole test program, not just a child.
TEST(Stop, BeforeStartUpTheStopFamilyDoesNothing) {
  stop_runtime(0, A_STOP_NORMAL, "not shown\n");
  call_error_procedures(255, A_STOP_FATAL, "not shown\n");
  zak_shutdown(0);
  EXPECT_EQ(Aruntime_initialized, 0);
  EXPECT_EQ(AOSExitCode, 0);
}

TEST(Stop, ExitCodesAndMessagesOfTheStops) {
  RUN_ALONE();
  struct Case {
    const char *what;
    void (*stop)();
    int exit_code;
    const char *message;
  };
  // run_abort stops with 255, the kill and the requests with 254, and stop_runtime with the code
  // it is given. The kill text has two blanks in a row because no program runs and %1 becomes
  // empty. The silent stop drops its text but keeps its code 3.
  const Case kCases[] = {
      {"failure", [] { failure(288); }, 255, "*** Internal error #288 ***\n"},
      {"memory error", [] { Amemory_error(); }, 255, "Memory access violation\n"},
      {"bus error", [] { Abus_error(); }, 255, "Memory alignment error\n"},
      {"out of memory", [] { Amem_failure(); }, 255, "*** Out of Memory ***\n"},
      {"kill", [] { kill_runtime(); }, 254, "*** Program  killed by user ***\n"},
      {"normal", [] { stop_runtime(0, A_STOP_NORMAL, "done %d\n", 7); }, 0, "done 7\n"},
      {"quit request", [] { zak_async_shutdown(); }, 254, ""},
      {"hang-up request", [] { A_hangup(); }, 254, ""},
      {"silent", [] { stop_runtime(3, A_STOP_SILENT, "not shown\n"); }, 3, ""},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const int status = in_child([&] {
      start(dir);
      c.stop();
      return 99; // the stop must not return
    });
    EXPECT_EQ(status, c.exit_code);
    EXPECT_EQ(errors(dir), c.message);
  }
}

// Texts of the message file are never printf formats: the internal error,
// the kill stop, the LINKAGE size check and the load trace put their one
// text where %1 stands and copy every other % sequence as it stands.
TEST(Stop, MessageFileTextsOfTheStopsAreNotFormats) {
  RUN_ALONE();
  struct Case {
    int number;
    void (*stop)();
    int exit_code;
    const char *text;
    const char *shown;
  };
  // In the first case msprintf gets one text, 288, for %1. %2 has no text and stays, as do %s, %n,
  // %x and %d. The finished text then reaches run_abort as the argument of a plain %s, so it is
  // not read as a format again.
  const Case kCases[] = {
      {824, [] { failure(288); }, 255, "%s%n%x #%1 %2 %d", "%s%n%x #288 %2 %d"},
      {825, [] { kill_runtime(); }, 254, "%s%s%s%n [%1] %d", "%s%s%s%n [] %d"},
      // A LINKAGE item larger than the caller's, and a program loaded (which
      // does not stop: a silent stop with code 3 follows).
      {837, [] { cobexec::interp::using_item_too_small(3); }, 255, "%s%n%x #%1 %2 %d", "%s%n%x #3 %2 %d"},
      {1106,
       [] {
         Aprint_loaded("PROG");
         stop_runtime(3, A_STOP_SILENT, "not shown\n");
       },
       3, "%s%n%x [%1] %d", "%s%n%x [PROG] %d"},
      // A library routine's bad parameter, a divide by zero that stops the
      // run, a missing program file and the version trace: more
      // conversions than texts, each printed as it stands.
      {813, [] { Abad_param("ROUTINE"); }, 255, "%s%n%x [%1] %d %d %d", "%s%n%x [ROUTINE] %d %d %d"},
      {1850,
       [] {
         A_checkdiv = 1;
         AdividedByZero = 1;
         cobexec::ops::NoSizeError();
       },
       255, "%s%n%s%n %d %x", "%s%n%s%n %d %x"},
      {699,
       [] {
         cobexec::eprint_message(699, "Program file missing: %1\n", "GONE");
         stop_runtime(3, A_STOP_SILENT, "not shown\n");
       },
       3, "%s%n%x [%1] %2 %d", "%s%n%x [GONE] %2 %d"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.number);
    TempDir dir;
    const std::string file = dir.file("zakcobol.msg");
    cobexec::testing::write_file(file, cobexec::testing::message_file(c.number, {c.text}));
    const int status = in_child([&] {
      setenv("A_MESSAGE", file.c_str(), 1);
      start(dir);
      c.stop();
      return 99;
    });
    EXPECT_EQ(status, c.exit_code);
    EXPECT_NE(errors(dir).find(c.shown), std::string::npos) << errors(dir);
  }
}

TEST(Stop, OrderlyStopFormatsPrintfAndMessageTexts) {
  RUN_ALONE();
  struct Case {
    const char *what;
    void (*stop)();
    const char *kept;
  };
  // The first % decides how the format is read. In "%1 in %2" a digit and a blank follow, so it is
  // positional and placeholders counts 2 texts. In "%1d" a letter follows the digit, so it is a
  // printf number with width 1.
  const Case kCases[] = {
      {"printf", [] { stop_runtime(0, A_STOP_ORDERLY, "%d files, %s\n", 3, "open"); },
       "3 files, open\n"},
      {"positional", [] { stop_runtime(0, A_STOP_ORDERLY, "%1 in %2\n", "A", "B"); }, "A in B\n"},
      {"digit after %-letter", [] { stop_runtime(0, A_STOP_ORDERLY, "%1d\n", 5); }, "5\n"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const int status = in_child([&] {
      start(dir);
      c.stop();
      // Mode -1 returns, with the runtime down and the message kept.
      if (Aruntime_initialized) return 10;
      // AcobolExitMessage must still be readable after the shut-down, newline included. This mode
      // leaves 7 in AcobolExitCode, while AOSExitCode has the 0 passed in.
      if (!AcobolExitMessage || strcmp(AcobolExitMessage, c.kept) != 0) return 11;
      if (AcobolExitCode != 7 || AOSExitCode != 0) return 12;
      return 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(errors(dir), c.kept);
  }
}

TEST(Stop, ZakShutdownReturnsAndTheRuntimeStaysDown) {
  RUN_ALONE();
  TempDir dir;
  const int status = in_child([&] {
    start(dir);
    if (!Aruntime_initialized) return 10;
    zak_shutdown(0);
    if (Aruntime_initialized) return 11;
    stop_runtime(5, A_STOP_NORMAL, "ignored\n"); // does nothing now
    return AOSExitCode == 0 && AcobolExitCode == 7 ? 0 : 12;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(errors(dir), "");
}

// A stop frame a test jumps back to; no C++ object lives in these frames.
int stop_with_frame(void (*stop)()) {
  // The first pass gets 0 and runs the stop; the jump back gives 1. This function must still be
  // active when the jump comes, so the stop is called from inside it. os_stop turns an
  // AcobolExitCode of 0 into 6 before jumping; status 20 means the stop returned.
  if (setjmp(*Asetjmp_new(4)) != 0) return AcobolExitCode == 6 ? 0 : 21;
  stop();
  return 20;
}

// With Astop_run_returns set, os_stop looks for a stop frame before it takes anything down. If
// there is one it jumps and the 42 goes unused; if not, it goes on through the shut-down and exits
// with 42.
TEST(Stop, ShortStopJumpsToTheStopFrameOrExitsWithoutOne) {
  {
    TempDir dir;
    const int status = in_child([&] {
      start(dir);
      Astop_run_returns = 1;
      return stop_with_frame([] { os_stop(42); });
    });
    EXPECT_EQ(status, 0) << "back at the stop frame";
  }
  {
    TempDir dir;
    const int status = in_child([&] {
      start(dir);
      Astop_run_returns = 1;
      os_stop(42); // nowhere to return to: the process ends
      return 99;
    });
    EXPECT_EQ(status, 42);
  }
}

TEST(Stop, EmbeddedStopReturnsToTheStopFrame) {
  TempDir dir;
  const int status = in_child([&] {
    start(dir);
    Astop_run_returns = 1;
    AcobolExitCode = 6;
    // The jump must arrive with the runtime still up: 31 means it was down at the frame, 30 that
    // stop_runtime returned. The message is already written by then.
    if (setjmp(*Asetjmp_new(4)) != 0) return Aruntime_initialized ? 0 : 31;
    stop_runtime(0, A_STOP_NORMAL, "back\n");
    return 30;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(errors(dir), "back\n");
}

TEST(Stop, EmbeddedStopWithoutAStopFrameEndsTheRun) {
  TempDir dir;
  const int status = in_child([&] {
    start(dir);
    Astop_run_returns = 1;
    stop_runtime(9, A_STOP_NORMAL, "no frame\n");
    return 99;
  });
  EXPECT_EQ(status, 9);
  EXPECT_EQ(errors(dir), "no frame\n");
}

// start leaves the signal handlers on, so zak_abend returns before it stores a signal number or
// stops.
TEST(Stop, AbendWithActiveHandlersDoesNothing) {
  TempDir dir;
  const int status = in_child([&] {
    start(dir);
    zak_abend(11);
    return Aruntime_initialized ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
}

TEST(Stop, AbendWithoutHandlersReportsAndReturns) {
  RUN_ALONE();
  TempDir dir;
  const int status = in_child([&] {
    // With the handlers off zak_abend goes through: 11 is one of the signals that give the memory
    // access text, AcobolExitCode becomes 5, and the stop with 254 returns, so the values can be
    // read after it.
    start(dir, {"--no-signal-handlers"});
    zak_abend(11);
    return AcobolExitCode == 5 && AcobolSignalNumber == 11 && AOSExitCode == 254 ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(errors(dir), "Memory access violation\n");
}

// Ten frames: P0 fails, called by P1 ... P9.
int ten_frames(StopFrame *frames, int max) {
  // Static because the frames keep pointers to the names after the return. Four bytes are enough
  // for P0 to P9 and the ending null.
  static char names[10][4];
  int n = 0;
  // max is the room in the caller's array: no frame is written beyond it, and the number written
  // is the result.
  for (; n < 10 && n < max; ++n) {
    snprintf(names[n], sizeof names[n], "P%d", n);
    frames[n] = {names[n], "00001a", nullptr, 0};
  }
  return n;
}

// P0 gives the error line and P1 to P7 the calls, which makes eight; P8 and P9 are left out. Only
// P0 has a source file, so only it gets a line with file name and number.
TEST(Stop, ErrorLocationListsAtMostEightFrames) {
  StopFrame frames[10];
  for (int i = 0; i < 10; ++i) {
    static char names[10][4];
    snprintf(names[i], sizeof names[i], "P%d", i);
    frames[i] = {names[i], "0000ff", i == 0 ? "main.cbl" : nullptr, i == 0 ? 12 : 0};
  }
  char message[kStopMessageSize] = "Fatal\n";
  Aappend_error_location(message, sizeof message, frames, 10);
  EXPECT_STREQ(message,
               "Fatal\nCOBOL error at 0000ff in P0\n(\"main.cbl\", line 12)\n"
               "Called from 0000ff in P1\nCalled from 0000ff in P2\nCalled from 0000ff in P3\n"
               "Called from 0000ff in P4\nCalled from 0000ff in P5\nCalled from 0000ff in P6\n"
               "Called from 0000ff in P7\n");
}

TEST(Stop, ErrorLocationIsCutToTheBuffer) {
  StopFrame frames[3] = {{"PROGRAM", "000001", nullptr, 0},
                         {"CALLER", "000002", nullptr, 0},
                         {"TOP", "000003", nullptr, 0}};
  char message[48];
  // The call below is told of 32 of the 48 bytes; the x characters after them show any write past
  // that size.
  memset(message, 'x', sizeof message);
  message[0] = '\0';
  Aappend_error_location(message, 32, frames, 3);
  EXPECT_EQ(strlen(message), 31u);
  // 31 characters and the null fill the 32 bytes, so the first line breaks off after PROGRA and
  // the other two frames find no room.
  EXPECT_EQ(std::string(message), std::string("COBOL error at 000001 in PROGRAM\n").substr(0, 31));
  for (size_t i = 32; i < sizeof message; ++i) EXPECT_EQ(message[i], 'x');
}

TEST(Stop, FatalStopWithProgramsReportsTheirLocation) {
  TempDir dir;
  const int status = in_child([&] {
    start(dir);
    // The flag and the frame provider take the place of a loaded program, so the location report
    // is made without one.
    Amain_loaded = 1;
    Aset_stop_frame_provider(ten_frames);
    run_abort("Bad subscript\n");
    return 99;
  });
  EXPECT_EQ(status, 255);
  const std::string out = errors(dir);
  EXPECT_EQ(out.find("Bad subscript\nCOBOL error at 00001a in P0\nCalled from 00001a in P1\n"), 0u)
      << out;
  EXPECT_NE(out.find("Called from 00001a in P7\n"), std::string::npos);
  EXPECT_EQ(out.find("P8"), std::string::npos);
}

TEST(Stop, LongMessageIsCutToTheStopBuffer) {
  TempDir dir;
  const int status = in_child([&] {
    start(dir);
    static char big[8000];
    memset(big, 'm', sizeof big - 1);
    big[sizeof big - 1] = '\0';
    Amain_loaded = 1;
    Aset_stop_frame_provider(ten_frames);
    run_abort("%s", big);
    return 99;
  });
  EXPECT_EQ(status, 255);
  const std::string out = errors(dir);
  // The cut message fills the buffer up to its null, so no location line fits although ten frames
  // are offered.
  EXPECT_EQ(out.size(), static_cast<size_t>(kStopMessageSize - 1) + 1) << "cut, newline added";
}

TEST(Stop, InterruptIsIgnoredInSafeModeAndKillsOtherwise) {
  RUN_ALONE();
  {
    TempDir dir;
    const int status = in_child([&] {
      start(dir, {"-s"});
      // In safe mode A_interrupt returns before it records a request, so A_intrpt stays
      // INTRPT_NONE.
      A_interrupt();
      return A_intrpt == INTRPT_NONE && Aruntime_initialized ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
  }
  {
    TempDir dir;
    const int status = in_child([&] {
      start(dir);
      // No interpreted code or file update is running, so the request is carried out inside this
      // call and ends in kill_runtime.
      A_interrupt();
      return 99;
    });
    EXPECT_EQ(status, 254);
    EXPECT_EQ(errors(dir), "*** Program  killed by user ***\n");
  }
}

TEST(Stop, InterruptWaitsWhileAFileUpdateRuns) {
  TempDir dir;
  const int status = in_child([&] {
    start(dir);
    Afile_update_in_progress = 1;
    zak_async_shutdown();
    if (A_intrpt != INTRPT_QUIT || A_debug != 1) return 1;
    // The busy test sits in act_unless_busy, not in A_do_interrupt, so the direct call below must
    // come after the update has ended.
    Afile_update_in_progress = 0;
    A_do_interrupt(); // the interpreter's next check
    return 99;
  });
  EXPECT_EQ(status, 254);
}

}  // namespace

namespace {

TEST(Stop, RuntimeStartsAgainAfterAShutdownThatReturned) {
  cobexec::testing::TempDir dir;
  const int status = cobexec::testing::in_child([&] {
    start(dir);
    // As after the load of a program compiled for HP compatibility with
    // implied starts: the next run starts without the modes.
    hp3000cobol = 1;
    Aimplied_starts = 1;
    // And as after a function's text result (the pending modification that
    // cuts the next operand to it) that no instruction spent.
    Arca.refmod = 1;
    Arca.refstart = 0;
    Arca.refsize = 1;
    zak_shutdown(0);
    if (Aruntime_initialized) return 1;
    // Start-up must clear what the first run left behind: status 3 stands for the settings, 5 for
    // the modes, 6 for the pending modification.
    start(dir);
    if (!Aruntime_initialized || !ApCurThread) return 2;
    if (ACGetValueShort("MESSAGE_QUEUE_SIZE", 0) != 1024) return 3;
    if (hp3000cobol || Aimplied_starts) return 5;
    if (Arca.refmod || Arca.refsize) return 6;
    // Had the first shut-down left the stop guard set, vstop_runtime would return here and the
    // status would be 4.
    failure(7);
    return 4;
  });
  EXPECT_EQ(status, 255);
  EXPECT_EQ(errors(dir), "*** Internal error #7 ***\n");
}

}  // namespace

namespace {

// Ends with _exit, which may be called in a signal handler, unlike exit. The status tells SIGTERM
// from any other signal.
void earlier_term_handler(int sig) { _exit(sig == SIGTERM ? 77 : 78); }

TEST(Stop, TerminationBeforeAnyProgramCallsTheEarlierHandler) {
  cobexec::testing::TempDir dir;
  const int status = cobexec::testing::in_child([&] {
    signal(SIGTERM, earlier_term_handler);
    start(dir);
    raise(SIGTERM);
    return 99;
  });
  EXPECT_EQ(status, 77) << "the handler found before the runtime ran during the shut-down";
}

}  // namespace

namespace {

TEST(Stop, SiteLogDetailsFollowTheFatalReport) {
  RUN_ALONE();
  cobexec::testing::TempDir dir;
  // The report finds this file through TEMP and shows only its first line after CMD.
  cobexec::testing::write_file(dir.path() + "/cmdexe.txt", "run payroll\nsecond line\n");
  const int status = cobexec::testing::in_child([&] {
    setenv("TEMP", dir.path().c_str(), 1);
    setenv("PG_AMBIENTE", "prod", 1);
    start(dir);
    Amain_loaded = 1;
    Aset_stop_frame_provider(ten_frames);
    run_abort("Bad subscript\n");
    return 99;
  });
  EXPECT_EQ(status, 255);
  const std::string out = errors(dir);
  // The details come after the eighth and last location line, with a blank line between. Names
  // without a value stay in the report with nothing after them; of the environment names only
  // PG_AMBIENTE is set here.
  EXPECT_NE(out.find("Called from 00001a in P7\n\nCODE_PREFIX: \nFILE_PREFIX: \n"
                     "PG_SHORTLOGIN: \nPG_AMBIENTE: prod\nSTART_NAME: \n"
                     "CMD: run payroll\nTHREAD(s): 1 active\n"),
            std::string::npos)
      << out;
}

TEST(Stop, NoSiteLogWhenItIsOff) {
  cobexec::testing::TempDir dir;
  const int status = cobexec::testing::in_child([&] {
    setenv("ORX_SCD_DBLOG", "0", 1);
    start(dir);
    Amain_loaded = 1;
    Aset_stop_frame_provider(ten_frames);
    run_abort("Bad subscript\n");
    return 99;
  });
  EXPECT_EQ(status, 255);
  EXPECT_EQ(errors(dir).find("CMD:"), std::string::npos);
}

}  // namespace

namespace {

// Same failure and frames as in the fatal stops above, but the error file stays empty. The exit
// code is still 255, so the caller can tell that the run failed.
TEST(Stop, QuitToExitNineSkipsTheReportAndTheMessage) {
  cobexec::testing::TempDir dir;
  const int status = cobexec::testing::in_child([&] {
    setenv("QUIT_TO_EXIT", "9", 1);
    start(dir);
    Amain_loaded = 1;
    Aset_stop_frame_provider(ten_frames);
    run_abort("Bad subscript\n");
    return 99;
  });
  EXPECT_EQ(status, 255);
  EXPECT_EQ(errors(dir), "");
}

}  // namespace
