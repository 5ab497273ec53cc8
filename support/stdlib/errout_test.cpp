// Tests of the error output: eputs/eprintf, traces, hex dumps, settings,
// the message-box fallback and the allocation-failure report.
#include "kelmo/errout.h"
#include "support/stdlib/internal/run_alone.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "kelmo/alloc.h"
#include "kelmo/lstream.h"
#include "support/memory/internal/test_heap.h"
#include "support/stdlib/internal/errout.h"
#include "support/stdlib/internal/testing.h"

namespace {

std::string g_captured;
// The result 77 differs from the length of every text sent through here, so a test that sees 77
// knows it came from this function and not from a character count.
int capture(const char *text) {
  g_captured += text;
  return 77;
}

TEST(ErrorOutput, EputsWritesToStandardErrorRecordWithoutNewline) {
  kelmo::testing::CapturedStderr err;
  EXPECT_EQ(eputs("abc"), 3);
  // The result counts the characters written after formatting: "12-x" is 4, although the format
  // itself has 5.
  EXPECT_EQ(eprintf("%d-%s", 12, "x"), 4);
  EXPECT_EQ(err.text(), "abc12-x");
}

TEST(ErrorOutput, RegisteredFunctionReceivesEveryTextAndGivesTheResult) {
  kelmo::testing::CapturedStderr err;
  g_captured.clear();
  // RegisterEPrintf hands back the function it replaces. Null here shows that none was registered,
  // and the call with null below gets capture back and removes it, so later tests write to
  // standard error again.
  EXPECT_EQ(RegisterEPrintf(capture), nullptr);
  EXPECT_EQ(eputs("one "), 77);
  EXPECT_EQ(eprintf("%s", "two"), 77);
  EXPECT_EQ(g_captured, "one two");
  EXPECT_EQ(RegisterEPrintf(nullptr), capture);
  // A registered function takes the place of the stream, so nothing may arrive here as well.
  EXPECT_EQ(err.text(), "");
}

TEST(ErrorOutput, LongTextsAreWrittenWhole) {
  kelmo::testing::CapturedStderr err;
  std::string arg(1000, 'q');
  eprintf("twenty chars here:%s.", arg.c_str());
  EXPECT_EQ(err.text(), "twenty chars here:" + arg + ".");
  // Conversions the estimate does not count must still fit in the buffer:
  // the estimate of this format is 10, the text is 800 characters.
  kelmo::testing::CapturedStderr err2;
  // Each conversion pads its single digit to 400 columns, hence 399 blanks before the "1" and
  // before the "2".
  eprintf("%400d%400d", 1, 2);
  EXPECT_EQ(err2.text(), std::string(399, ' ') + "1" + std::string(399, ' ') + "2");
}

TEST(ErrorOutput, NoMemoryForALongTextWritesTheShortageLine) {
  kelmo::testing::CapturedStderr err;
  eputs("");  // the stream layer is up before memory runs out
  std::string arg(1000, 'm');
  {
    kelmo::testing::FailingHeap heap;
    // From here the next allocation already fails, so both calls below must cope without the
    // buffer that a 1000-character argument needs.
    heap.fail_after(0);
    eprintf("%s", arg.c_str());
    f_trace = 1;
    EXPECT_EQ(ATrace(0, 1, "%s", arg.c_str()), 0);  // the trace line is dropped
  }
  // The estimate for this call is 1002, 2 for "%s" and 1000 for the argument, and the line reports
  // 100 more than that. The blank after the newline matches the indent that a trace with change 0
  // gets at depth 0, as "g" shows in TraceIndentsByDepth.
  EXPECT_EQ(err.text(), "Inadequate memory for eprintf buffer.  Requested 1102 bytes\n ");
}

TEST(ErrorOutput, FormatLengthCoversTheWholeText) {
  // Estimate: format length plus the %s arguments; never below the real length.
  EXPECT_EQ(AformatLength("ab%s", "hello"), 9);
  // The format has 9 characters and the arguments 1 and 2, which gives 12, while the finished text
  // "x and yy" has only 8.
  EXPECT_EQ(AformatLength("%s and %s", "x", "yy"), 12);
  // The star takes an argument of its own. If the count did not step over both the 3 and the 7, it
  // would read an int as the string pointer.
  EXPECT_EQ(AformatLength("%*d%s", 3, 7, "abc"), 8);
  // The estimate (11) is short of the text "5 1.500000 zz": the real length wins.
  EXPECT_EQ(AformatLength("%ld %f %s", 5L, 1.5, "zz"), 13);
  // The format alone would give 2, so the ten digits of the real text decide.
  EXPECT_EQ(AformatLength("%d", 1234567890), 10);
  EXPECT_GE(AformatLength("%20d", 1), 20);
}

TEST(ErrorOutput, TraceIndentsByDepth) {
  kelmo::testing::CapturedStderr err;
  f_trace = 2;
  // Level 3 is above f_trace, so nothing is written and the depth stays 0, as the next call shows
  // by giving 1. The 2 returned here is equal to f_trace, not to the depth.
  EXPECT_EQ(ATrace(0, 3, "never"), 2);
  EXPECT_EQ(err.text(), "");
  // A change of 1 takes effect after the line is written: "a" has no indent, and the next line has
  // one blank.
  EXPECT_EQ(ATrace(1, 1, "a"), 1);
  EXPECT_EQ(err.text(), "a\n");
  EXPECT_EQ(ATrace(0, 1, "b"), 1);
  EXPECT_EQ(err.text(), "a\n b\n");
  EXPECT_EQ(ATrace(1, 1, "c"), 2);
  EXPECT_EQ(ATrace(0, 1, "d"), 2);
  // A change of -1 takes effect before the line is written, so "e" lines up with "c", the line
  // that opened its level.
  EXPECT_EQ(ATrace(-1, 1, "e"), 1);
  EXPECT_EQ(ATrace(-1, 1, "f"), 0);
  EXPECT_EQ(err.text(), "a\n b\n c\n  d\n e\nf\n");
  // Level 2 is still within f_trace. At depth 0 a line with change 0 gets one blank, unlike "a"
  // and "f", which have none.
  EXPECT_EQ(ATrace(0, 2, "g"), 0);
  EXPECT_EQ(err.text(), "a\n b\n c\n  d\n e\nf\n g\n");
}

TEST(ErrorOutput, TraceDepthStopsAtTwentyNine) {
  kelmo::testing::CapturedStderr err;
  f_trace = 1;
  int last = 0;
  // The first 29 calls bring the depth to 29. Calls 30 and 31 each step to 30, return that and
  // fall back to 29.
  for (int i = 0; i < 31; ++i) last = ATrace(1, 1, "x");
  EXPECT_EQ(last, 30);  // the depth before it was brought back
  EXPECT_EQ(kelmo::trace_depth(), 29);
  ATrace(0, 1, "deep");
  std::string text = err.text();
  // The 34 characters are 29 blanks plus the five of "deep" and its newline.
  EXPECT_EQ(text.substr(text.size() - 34), std::string(29, ' ') + "deep\n");
  // These are more steps than the depth has, so the end value also shows that it does not go below
  // 0. It leaves the depth at 0 for other tests.
  for (int i = 0; i < 40; ++i) ATrace(-1, 1, "up");
  EXPECT_EQ(kelmo::trace_depth(), 0);
}

TEST(ErrorOutput, HexDumpLayout) {
  struct Case {
    std::string bytes;
    std::string expected;
  };
  const std::string full = "0123456789abcdef";
  const Case kCases[] = {
      // Three bytes: hex pairs at 0, 2 and 5, characters from column 46 (width 49).
      {"ABC", "(5) >>>  4142 43" + std::string(39, ' ') + "ABC\n"},
      // Not printable: "0a" and ".".
      {"\n", "(5) >>>  0a" + std::string(44, ' ') + ".\n"},
      // A full line of 16 is 63 wide; a 17th byte starts a second line.
      {full + "Z",
       "(5) >>>  3031 3233 3435 3637    3839 6162 6364 6566    01234567 89abcdef\n"
       "(5) >>>  5a" + std::string(44, ' ') + "Z\n"},
      // No bytes: one line of width 0.
      {"", "(5) >>>  \n"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.expected);
    kelmo::testing::CapturedStderr err;
    // A null stream sends the dump to standard error. The second argument is the number shown in
    // brackets at the start of each line.
    Afhexdump(nullptr, 5, c.bytes.data(), static_cast<int>(c.bytes.size()));
    EXPECT_EQ(err.text(), c.expected);
  }
}

TEST(ErrorOutput, HexDumpToALayerStream) {
  kelmo::testing::TempDir dir;
  void *s = os_fopen(dir.file("dump").c_str(), "w", 0);
  ASSERT_NE(s, nullptr);
  // The byte 0xff must come out as two digits; a sign-extended char would print more and shift the
  // character column.
  Afhexdump(s, 9, "\x01\xff", 2);
  // The stream is closed before the file is read, so that text still held in a buffer has reached
  // the file.
  ASSERT_EQ(os_fclose(s), 0);
  EXPECT_EQ(kelmo::testing::read_file(dir.file("dump")), "(9) >>>  01ff" + std::string(42, ' ') + "..\n");
}

TEST(ErrorOutput, ErrorFileReceiverWritesTheTextAsItIs) {
  kelmo::testing::TempDir dir;
  void *s = os_fopen(dir.file("errors").c_str(), "w", 0);
  EXPECT_EQ(Awrite_to_errorfile(s, "first\n", 0), 6);
  EXPECT_EQ(Awrite_to_errorfile(s, "second", 1), 6);
  ASSERT_EQ(os_fclose(s), 0);
  EXPECT_EQ(kelmo::testing::read_file(dir.file("errors")), "first\nsecond");
}

TEST(ErrorOutput, ConfigSettingsReachTheErrorStream) {
  RUN_ALONE();
  kelmo::testing::CapturedStderr err;
  void *stream = stderr;
  EXPECT_EQ(Aeprintf_config("MAX_ERROR_LINES", 1, 500, 0), nullptr);
  int v = 0;
  // os_fcontrol exchanges values: it stores v in the option and leaves the former setting in v.
  // This read therefore sets the limit to 0, and the same call repeated with v unchanged puts 500
  // back.
  ASSERT_EQ(os_fcontrol(stream, LS_OPT_LINE_LIMIT, &v), 0);
  EXPECT_EQ(v, 500);
  os_fcontrol(stream, LS_OPT_LINE_LIMIT, &v);
  v = 0;
  os_fcontrol(stream, LS_OPT_LINE_NUMBERS, &v);
  EXPECT_EQ(v, 1);
  os_fcontrol(stream, LS_OPT_LINE_NUMBERS, &v);

  Aeprintf_config("FILE_TRACE_FLUSH", 1, 0, 0);
  v = 0;
  os_fcontrol(stream, LS_OPT_FLUSH_LINE, &v);
  EXPECT_EQ(v, 0);

  Aeprintf_config("TRACE_STYLE", 1, 0x10001, 0);  // taken as a 16-bit value
  v = 0;
  os_fcontrol(stream, LS_OPT_PREFIX_STYLE, &v);
  EXPECT_EQ(v, 1);
  os_fcontrol(stream, LS_OPT_PREFIX_STYLE, &v);
  eputs("hi\n");
  // The number comes from the line numbers that MAX_ERROR_LINES switched on, and "ZAK" from prefix
  // style 1. Both appear only because each read above was followed by a second exchange.
  EXPECT_EQ(err.text(), "000000 ZAK hi\n");

  Aeprintf_config("MAX_ERROR_LINES", 0, 0, 0);
  // Starting from 7 makes sure that the 0 checked below was really stored by the call.
  v = 7;
  os_fcontrol(stream, LS_OPT_LINE_NUMBERS, &v);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(Aeprintf_config("SOMETHING_ELSE", 1, 5, 0), nullptr);
}

TEST(ErrorOutput, SettingsAreAppliedToANewErrorStreamBeforeWriting) {
  RUN_ALONE();
  kelmo::testing::CapturedStderr err;
  // Both settings are made before anything is written. The line below carries the prefix but no
  // number, since MAX_ERROR_LINES is not set here.
  Aeprintf_config("TRACE_STYLE", 1, 1, 0);
  Aeprintf_config("FILE_TRACE_FLUSH", 1, 1, 0);
  eputs("x\n");
  EXPECT_EQ(err.text(), "ZAK x\n");
}

TEST(ErrorOutput, MessageBoxFallsBackToTheErrorOutput) {
  RUN_ALONE();
  kelmo::testing::CapturedStderr err;
  EXPECT_EQ(w_message_box("Careful", 2, nullptr), 1);
  EXPECT_EQ(err.text(), "Careful\n");
  // The function returns the kind only for a text that starts with "Y", so the 4 below shows that
  // both the text and the kind reached it.
  w_register_message_box([](const char *text, int kind, void *) { return text[0] == 'Y' ? kind : -1; });
  EXPECT_EQ(w_message_box("Yes", 4, nullptr), 4);
  EXPECT_EQ(err.text(), "Careful\n");
  w_register_message_box(nullptr);
}

TEST(ErrorOutput, SystemLogTakesCallerTextAsData) {
  kelmo::testing::CapturedStderr err;
  Asyslog(3, "%s", "before open: dropped");
  Aopenlog(nullptr, "kelmo_test", 0);
  Aopenlog(nullptr, "other", 1);
  // Conversion characters inside the caller's text are written, never read.
  Asyslog(3, "%s", "text with %n and %s inside");
  Asyslog(2, "level %d", 2);
  Acloselog();
  Acloselog();
  // Two opens are followed by three closes; the surplus one must do no harm.
  Acloselog();
  Asyslog(1, "after close: dropped");
  EXPECT_EQ(err.text(), "");
}

// A signal handler may portably write only to objects such as a volatile sig_atomic_t, so the flag
// has this type.
volatile std::sig_atomic_t g_segv = 0;

TEST(ErrorOutput, NoMemoryReportWritesAndRaisesSignal11) {
  RUN_ALONE();
  kelmo::testing::CapturedStderr err;
  struct sigaction sa = {}, old = {};
  sa.sa_handler = [](int) { g_segv = 1; };
  // Without a handler the raised signal would end the process. With one, the report returns and
  // its text can be checked.
  sigaction(SIGSEGV, &sa, &old);
  kelmo::no_memory_report(100);
  sigaction(SIGSEGV, &old, nullptr);
  EXPECT_EQ(g_segv, 1);
  EXPECT_EQ(err.text(), "Process " + std::to_string(getpid()) +
                            ": Unable to satisfy memory allocation request of 100 bytes\n");
}

TEST(ErrorOutput, NoMemoryExceptionReportsAFailedAllocation) {
  RUN_ALONE();
  kelmo::testing::CapturedStderr err;
  eputs("");
  setenv("NO_MEMORY_EXCEPTION", "1", 1);
  // The environment variable must be set before this call, which decides from its value whether to
  // install the report as the allocation-failure handler.
  AsetNoMemoryException();
  struct sigaction sa = {}, old = {};
  sa.sa_handler = [](int) { g_segv = 1; };
  sigaction(SIGSEGV, &sa, &old);
  {
    kelmo::testing::FailingHeap heap;
    heap.fail_after(0);
    // The handler reports and raises the signal, but the allocation still returns null to its
    // caller afterwards.
    EXPECT_EQ(Amalloc(100, A_MEM_CLASS_OTHER, __FILE__, __LINE__, "doomed", nullptr), nullptr);
  }
  sigaction(SIGSEGV, &old, nullptr);
  EXPECT_EQ(g_segv, 1);
  EXPECT_EQ(err.text(), "Process " + std::to_string(getpid()) +
                            ": Unable to satisfy memory allocation request of 100 bytes\n");
  // Setting a null handler returns the old one, which proves what was installed and also removes
  // it.
  EXPECT_EQ(Aset_mem_fail_handler(nullptr), kelmo::no_memory_report);
}

TEST(ErrorOutput, NoMemoryExceptionNeedsANonZeroNumber) {
  setenv("NO_MEMORY_EXCEPTION", "0", 1);
  AsetNoMemoryException();
  EXPECT_EQ(Aset_mem_fail_handler(nullptr), nullptr);
}

}  // namespace
