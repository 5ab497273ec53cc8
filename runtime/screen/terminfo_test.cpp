// The screen sub-operations of Ext and Ext2 as they fill the option record,
// and the station's line number.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <string>

#include "runtime/internal/conio.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/program.h"
#include "runtime/internal/rtscreen.h"
#include "runtime/internal/runtesting.h"
#include "runtime/internal/terminfo.h"

extern char Aterminal_name[13];

namespace {

// Descriptors: 1 "0512" (4 digits), 2 "005012" (6), 3 "00050012" (8),
// 4 "0500" (4 digits, column 0), 5 "03".
std::string source(const std::string &code) {
  return "        .program SCRX\n        .version 73\n        .data\n"
         "N1:     .value \"0512\"\nN2:     .value \"005012\"\nN3:     .value \"00050012\"\n"
         "N4:     .value \"0500\"\nN5:     .value \"03\"\n"
         "        .desc\n        .word 0\n"
         "D1:     .descriptor type=16, size=4, at=N1, digits=4\n"
         "D2:     .descriptor type=16, size=6, at=N2, digits=6\n"
         "D3:     .descriptor type=16, size=8, at=N3, digits=8\n"
         "D4:     .descriptor type=16, size=4, at=N4, digits=4\n"
         "D5:     .descriptor type=16, size=2, at=N5, digits=2\n"
         "        .code\n" +
         code + "        .byte 226\n        .end\n";
}

class ScreenSubops : public ::testing::Test {
 protected:
  void TearDown() override { memset(&conio, 0, sizeof conio); }
  bool run(const std::string &code, int compat = 0) {
    memset(&conio, 0, sizeof conio);
    p_ = cobexec::testing::load_running(files_, source(code));
    if (!p_) return false;
    p_->compat = static_cast<uint8_t>(compat);
    run_pgm(1);
    return true;
  }
  cobexec::testing::ObjectFiles files_;
  ProgramRecord *p_ = nullptr;
};

TEST_F(ScreenSubops, PositionFromOneNumberByItsDigits) {
  // Rows of 100, 1000 and 10000 by the digit count; 10000 marks a cell
  // position; SetRowCol scales the others by 100; compatibility mode 1
  // takes column 0 as -1.
  struct Case {
    const char *code;
    int compat;
    int32_t line;
    int64_t column;
    uint64_t units;
  };
  const Case kCases[] = {
      {"        Ext 13, D1\n", 0, 5, 12, 0},
      {"        Ext 13, D2\n", 0, 5, 12, 0},
      {"        Ext 13, D3\n", 0, 5, 12, 3},
      {"        Ext2 6, D1\n", 0, 500, 1200, 0},
      {"        Ext2 6, D3\n", 0, 5, 12, 3},
      {"        Ext 13, D4\n", 0, 5, 0, 0},
      {"        Ext 13, D4\n", 1, 5, -1, 0},
  };
  for (const Case &k : kCases) {
    SCOPED_TRACE(std::string(k.code) + " compat " + std::to_string(k.compat));
    ASSERT_TRUE(run(k.code, k.compat));
    EXPECT_EQ(conio.line, k.line);
    EXPECT_EQ(conio.column, k.column);
    EXPECT_EQ(conio.units, k.units);
    EXPECT_EQ(conio.given & (kGivenLine | kGivenColumn), kGivenLine | kGivenColumn);
  }
}

TEST_F(ScreenSubops, ScrollBellAndTheWordsOfTheRecord) {
  ASSERT_TRUE(run("        Ext 30, D5\n"));
  EXPECT_EQ(conio.scroll_count, 3);
  ASSERT_TRUE(run("        Ext 30, 0\n"));
  EXPECT_EQ(conio.scroll_count, 1);
  ASSERT_TRUE(run("        Ext 31, D5\n"));
  EXPECT_EQ(conio.scroll_count, -3);
  ASSERT_TRUE(run("        Ext 50\n"));
  EXPECT_EQ(conio.given, kGivenBell);
  ASSERT_TRUE(run("        Ext2 10, 0x42\n        Ext2 12, 9\n"));
  EXPECT_EQ(conio.attributes, 0x42u);
  EXPECT_EQ(conio.size, 9);
  ASSERT_TRUE(run("        Ext2 18, 7, 0, 8, 0, 9\n"));
  EXPECT_EQ(conio.attributes, 7u);
  EXPECT_EQ(conio.accept_options, 8u);
  EXPECT_EQ(conio.mode, 9u);
  ASSERT_TRUE(run("        Ext2 10, 0x42\n        Ext2 17, 0\n"));
  EXPECT_EQ(conio.attributes, 0u);
}

TEST(LineNumber, FromTheVariableTheStationNamesElseItsDigits) {
  struct Case {
    const char *station;
    const char *variable, *value;
    int want;
  };
  const Case kCases[] = {
      {"tty12", nullptr, nullptr, 12},
      {"console", nullptr, nullptr, 0},
      {"pts/3", nullptr, nullptr, 3},
      {"tty12", "TTY12", "41", 41},
  };
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.station);
    snprintf(Aterminal_name, sizeof Aterminal_name, "%s", k.station);
    if (k.variable) setenv(k.variable, k.value, 1);
    EXPECT_EQ(Aget_lineno(), k.want);
    if (k.variable) unsetenv(k.variable);
  }
  Aterminal_name[0] = '\0';
}

TEST(SystemInformation, UnixUserAndVersion) {
  OperandRecord r{};
  get_sysinfo(&r);
  ASSERT_EQ(r.size, 66);
  const std::string s(reinterpret_cast<const char *>(r.address), 66);
  EXPECT_EQ(s.substr(0, 10), "Unix      ");
  EXPECT_EQ(s.substr(36, 8), "YY080102");
  EXPECT_EQ(s.substr(45, 20), "Norvane v:33001     ");
  EXPECT_EQ(s[65], 'Y');
}

TEST(TerminalInformation, WithoutATerminal) {
  OperandRecord r{};
  get_terminfo(&r);
  ASSERT_EQ(r.size, 120);
  const std::string s(reinterpret_cast<const char *>(r.address), 120);
  EXPECT_EQ(s.substr(0, 10), std::string(10, ' '));
  EXPECT_EQ(s.substr(10, 7), "NNNNNNN");
  EXPECT_EQ(s.substr(17, 6), "000000");
  EXPECT_EQ(s.substr(26, 8), std::string(8, '\0'));
  EXPECT_EQ(s[99], 'Y');
}

}  // namespace
