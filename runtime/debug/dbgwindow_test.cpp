// The command area's history without a screen: lines of 80 characters, 50
// lines kept, the printf buffer's cut, and the two text routines.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "kelmo/config.h"
#include "kelmo/dbcs.h"
#include "runtime/debug/dbgcmds.h"
#include "runtime/debug/dbgview.h"
#include "runtime/debug/layout.h"

namespace {

std::string history_line(int line) { return std::string(AdbgCmdChars[line], kDbgColumns); }
std::string trimmed(int line) {
  std::string s = history_line(line);
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

TEST(CommandArea, TwoHundredCharactersFillThreeLines) {
  AdbgWindSize = 5;
  AdbgClearHistory();
  const int first = AdbgHistoryLine;
  EXPECT_EQ(first, kHistoryLines - 5);
  AdbgPrint(std::string(200, 'x').c_str());
  EXPECT_EQ(AdbgHistoryLine, first + 2);
  EXPECT_EQ(AdbgHistoryColumn, 40);
  EXPECT_EQ(trimmed(first), std::string(80, 'x'));
  EXPECT_EQ(trimmed(first + 1), std::string(80, 'x'));
  EXPECT_EQ(trimmed(first + 2), std::string(40, 'x'));
}

TEST(CommandArea, SixtyLinesKeepTheLastFifty) {
  AdbgWindSize = 5;
  AdbgClearHistory();
  for (int i = 1; i <= 60; ++i) AdbgPrintf("line %d\n", i);
  // The printing line is the last one, empty; above it lines 12 to 60.
  EXPECT_EQ(AdbgHistoryLine, kHistoryLines - 1);
  EXPECT_EQ(trimmed(kHistoryLines - 2), "line 60");
  EXPECT_EQ(trimmed(0), "line 12");
  EXPECT_EQ(trimmed(kHistoryLines - 1), "");
}

TEST(CommandArea, PrintfCutsAtFourHundredBytes) {
  AdbgWindSize = 14;
  AdbgClearHistory();
  const std::string long_text(1000, 'y');
  AdbgPrintf("%s", long_text.c_str());
  // 399 characters and the NUL: four full lines and 79 characters.
  EXPECT_EQ(AdbgHistoryLine, kHistoryLines - 14 + 4);
  EXPECT_EQ(AdbgHistoryColumn, 79);
  AdbgWindSize = 5;
}

TEST(CommandArea, CommandErrorsAndSizes) {
  AdbgWindSize = 5;
  AdbgClearHistory();
  const int first = AdbgHistoryLine;
  EXPECT_EQ(AdbgCommandError("   "), 0);
  EXPECT_EQ(AdbgCommandError("  rest"), 1);
  EXPECT_EQ(trimmed(first), "Command error: rest");
  struct Case {
    const char *argument, *message;
    int size_after;
  };
  const Case kCases[] = {
      {"15", "Invalid size", 5}, {"1", "Invalid size", 5}, {"x", "Command error: x", 5}, {"6 z", "Command error: z", 5},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.argument);
    AdbgSetCommandSize(c.argument);
    // The message is the line above the printing one.
    EXPECT_EQ(trimmed(AdbgHistoryLine - 1), c.message);
    EXPECT_EQ(AdbgWindSize, c.size_after);
  }
}

TEST(CommandArea, FindTextAndLengthPrefix) {
  EXPECT_EQ(AdbgFindText("move", "           MOVE 1 TO TOTAL."), 11);
  EXPECT_EQ(AdbgFindText("TOTAL", "total"), 0);
  EXPECT_EQ(AdbgFindText("ADD", "MOVE"), -1);
  char buffer[16] = "abc";
  EXPECT_EQ(AdbgLengthPrefix(buffer), 6);
  const unsigned char want[6] = {0, 4, 'a', 'b', 'c', 0};
  EXPECT_EQ(memcmp(buffer, want, 6), 0);
}

TEST(CommandArea, PrintNKeepsCharactersWhole) {
  // EUC-JP (set 1) 0xA4 0xA2 is one character of two columns; TIS-620 0xA1 0xE8
  // (a consonant and a tone mark) one cell of one column.
  struct Case {
    int dbc_set;
    const char *thai;
    std::string text;
    int start_column;
    std::string want_line, want_next;  // the printing line and the next one
  };
  const Case kCases[] = {
      {0, "0", std::string("a\x01\nb", 4), 0, "a..b", ""},
      {1, "0", std::string("a\x01", 2), 0, std::string("a\x01", 2), ""},
      {1, "0", "x\xA4\xA2", 78, "x", "\xA4\xA2"},
      {0, "0", "x\xA4\xA2", 78, "x\xA4", "\xA2"},
      {0, "1", "\xA1\xE8z", 79, "\xA1", "z"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    Aset_dbc_set(c.dbc_set);
    ACSetValueRaw("THAI", 0, c.thai);
    AdbgWindSize = 5;
    AdbgClearHistory();
    AdbgHistoryColumn = c.start_column;
    const int line = AdbgHistoryLine;
    AdbgPrintN(c.text.data(), static_cast<int>(c.text.size()));
    EXPECT_EQ(trimmed(line).substr(c.start_column), c.want_line);
    EXPECT_EQ(trimmed(line + 1), c.want_next);
  }
  Aset_dbc_set(0);
  ACSetValueRaw("THAI", 0, "0");
}

TEST(AutoStep, TheKeyWaitOfEachSpeed) {
  // Speeds 1 to 9 in hundredths of a second; 9 is the fastest.
  const int kWant[] = {300, 200, 150, 100, 75, 50, 30, 15, 5};
  for (int speed = 1; speed <= 9; ++speed) EXPECT_EQ(AdbgAutoStepWait(speed), kWant[speed - 1]) << speed;
  EXPECT_EQ(AdbgAutoStepWait(0), -1);
  EXPECT_EQ(AdbgAutoStepWait(10), -1);
}

}  // namespace
