// The PERFORM stack frames' kinds (the window's text and the IDE's
// number) and the status text of a frame on a stack of the test's own.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "cobexec/interp.h"
#include "runtime/debug/perfstack.h"
#include "runtime/internal/perform.h"
#include "runtime/internal/thread.h"
#include "zakterm/events.h"

namespace {

// The marks are written as plain numbers, so a changed constant shows up here. Marks 0, 1 and 11
// have no case of their own and check the default branch of both functions.
TEST(PerformFrames, KindsByMark) {
  struct Case {
    int mark;
    const char *text;
    int query;
  };
  const Case kCases[] = {
      {0, "(perform)", 1},         {1, "(perform)", 1},          {2, "(before proc)", 3},
      {3, "(file operation)", 2},  {10, "(file operation)", 2},  {4, "(program start)", 7},
      {5, "(program start)", 7},   {6, "(thread parent)", 8},    {7, "(after proc)", 4},
      {8, "(exception proc)", 5},  {9, "(event proc)", 6},       {11, "(perform)", 1},
  };
  for (const Case &c : kCases) {
    EXPECT_STREQ(AdbgFrameKindText(c.mark), c.text) << c.mark;
    EXPECT_EQ(AdbgFrameQueryKind(c.mark), c.query) << c.mark;
  }
}

// Covers each branch of the status text, including a negative value with and without an event name
// and marks that have no status.
TEST(PerformFrames, StatusTexts) {
  // A named event type; 31999 has no name.
  const int named = 1;
  // These checks use ASSERT because a null name would make the std::string below undefined and the
  // expected texts meaningless.
  ASSERT_NE(w_event_name(named), nullptr);
  ASSERT_EQ(w_event_name(31999), nullptr);
  const std::string name = w_event_name(named);
  struct Case {
    int mark, value;
    std::string text;
  };
  const Case kCases[] = {
      {3, 5, "File status = 05"},
      {3, 0, "File status = 00"},
      {7, 13, "Termination code = 13"},
      {8, 42, "Exception code = 42"},
      {7, -named, "Termination code = 96 (" + name + ")"},
      {8, -31999, "Exception code = 96"},
      {9, named, "Event = " + name + " (" + std::to_string(named) + ")"},
      {9, 31999, "Event = 31999"},
      {1, 7, ""},
      {4, 7, ""},
  };
  for (const Case &c : kCases) {
    char out[80];
    AdbgFrameStatusText(c.mark, c.value, out, sizeof out);
    EXPECT_EQ(std::string(out), c.text) << c.mark << " " << c.value;
  }
}

// Builds four entries in a local array, lowest address first: bottom, program, event procedure,
// file operation. Depth 0 is therefore the file operation written last.
TEST(PerformFrames, StatusOfTheEntryAtADepth) {
  ThreadRecord thread;
  memset(&thread, 0, sizeof thread);
  unsigned char stack[4 * kPerformEntrySize];
  Aperform_entry_write(stack, 0, kPerformNoEnd, kPerformMarkBottom, 0);
  Aperform_entry_write(stack + kPerformEntrySize, 0, kPerformNoEnd, kPerformMarkProgram, 0);
  Aperform_entry_write(stack + 2 * kPerformEntrySize, 0, 1, 9, 0);
  const int16_t type = 17;
  // The value goes straight to the offset that AdbgStatusText reads, in the same 16-bit width.
  memcpy(stack + 2 * kPerformEntrySize + kPerformDebugParagraphAt, &type, 2);
  Aperform_entry_write(stack + 3 * kPerformEntrySize, 0, 1, 3, 0);
  const int16_t status = 23;
  memcpy(stack + 3 * kPerformEntrySize + kPerformDebugParagraphAt, &status, 2);
  thread.perform_stack = stack;
  // Both globals are put back at the end, since they would otherwise point at locals that are
  // gone. The checks use EXPECT, which lets a failing test run on to that point.
  ThreadRecord *saved_thread = ApCurThread;
  unsigned char *saved_top = Arca.perfTop;
  ApCurThread = &thread;
  // The top is one past the last entry, as collect() and AdbgStatusText expect.
  Arca.perfTop = stack + sizeof stack;
  char out[80];
  AdbgStatusText(0, out, sizeof out);
  EXPECT_STREQ(out, "File status = 23");
  AdbgStatusText(1, out, sizeof out);
  // Only the start and the number are compared, so the test holds whether or not type 17 has a
  // name.
  EXPECT_EQ(strncmp(out, "Event = ", 8), 0);
  EXPECT_NE(strstr(out, "17"), nullptr);
  AdbgStatusText(2, out, sizeof out);
  EXPECT_STREQ(out, "");
  // Below the stack's bottom, or without a stack: nothing.
  strcpy(out, "x");
  // Depth 4 is the first one outside four entries. The "x" put in before shows that the function
  // empties the buffer itself when it refuses.
  AdbgStatusText(4, out, sizeof out);
  EXPECT_STREQ(out, "");
  AdbgStatusText(-1, out, sizeof out);
  EXPECT_STREQ(out, "");
  thread.perform_stack = nullptr;
  AdbgStatusText(0, out, sizeof out);
  EXPECT_STREQ(out, "");
  ApCurThread = saved_thread;
  Arca.perfTop = saved_top;
}

}  // namespace
