// Breakpoints and conditions on a running program with debug symbols and
// a line table: the location syntax, the command's options and statuses,
// entry reuse, the conditions, the stop check over the table, monitors and
// the value text.
#include "runtime/debug/dbgcmds.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "cobexec/interp.h"
#include "kelmo/alloc.h"
#include "kelmo/astring.h"
#include "runtime/convert/arith.h"
#include "runtime/debug/dataref.h"
#include "runtime/debug/dbgstate.h"
#include "runtime/debug/dbgview.h"
#include "runtime/debug/valuetext.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/runtesting.h"

namespace {

// MAIN at offset 0, P2 at 2, P3 at 4; statements of bpt.cbl lines 10, 12
// and 14 at those offsets.
const char kProgram[] =
    "        .program BPT\n"
    "        .version 73\n"
    "        .data\n"
    "XV:     .value \"AB  \"\n"
    "CNT:    .value \"0012\"\n"
    "NM:     .value \"ABC       \"\n"
    "PK:     .value x\"000C\"\n"
    "AMT:    .value \"0001\"\n"
    "BIG:    .space 20000\n"
    "        .desc\n"
    "        .word 0\n"
    "        .word 0, 0, 0, 0, 0, 0, 0, 0\n"
    "D-X:    .descriptor type=10, size=4, at=XV\n"
    "D-CNT:  .descriptor type=16, size=4, at=CNT, digits=4\n"
    "D-NM:   .descriptor type=10, size=10, at=NM\n"
    "D-PK:   .descriptor type=26, size=2, at=PK, digits=3\n"
    "D-AMT:  .descriptor type=16, size=4, at=AMT, digits=4\n"
    "D-BIG:  .descriptor type=10, size=20000, at=BIG\n"
    "D-MAX:  .descriptor type=10, size=16383, at=BIG\n"
    "        .code\n"
    "M:      NOP\n"
    "        NOP\n"
    "Q2:     NOP\n"
    "        NOP\n"
    "Q3:     NOP\n"
    "        Stop 0\n"
    "        .dbgdata \"WORKING-STORAGE SECTION\", level=0\n"
    "        .dbgdata \"X\", D-X, level=1, quals=1\n"
    "        .dbgdata \"COUNTER\", D-CNT, level=1, quals=1\n"
    "        .dbgdata \"NAME\", D-NM, level=1, quals=1\n"
    "        .dbgdata \"PK\", D-PK, level=1, quals=1\n"
    "        .dbgdata \"AMOUNT\", D-AMT, level=1, quals=1\n"
    "        .dbgdata \"BIG\", D-BIG, level=1, quals=1\n"
    "        .dbgdata \"MAXI\", D-MAX, level=1, quals=1\n"
    "        .dbgpara \"MAIN\", M\n"
    "        .dbgpara \"P2\", Q2\n"
    "        .dbgpara \"P3\", Q3\n"
    "        .dbgfile \"bpt.cbl\"\n"
    "        .dbgline M, 10\n"
    "        .dbgline Q2, 12\n"
    "        .dbgline Q3, 14\n"
    "        .end\n";

// Each test gets a freshly loaded running program with its symbols, an empty breakpoint table and
// a cleared five-line command area. The debugger's state is global, so whatever a test leaves
// behind would reach the next one unless TearDown resets it.
class Breakpoints : public ::testing::Test {
 protected:
  void SetUp() override {
    p_ = cobexec::testing::load_running(files_, kProgram);
    ASSERT_NE(p_, nullptr);
    ASSERT_EQ(Aload_symbol_info(), 1);
    // The flag is saved before it is forced on, so that TearDown can put back the value it had
    // before the test.
    saved_ready_ = Adbg_ready;
    Adbg_ready = 1;
    // Free comes before init, so entries left in the global table cannot shift the numbering.
    // After init the first breakpoint set lands in entry 1 and makes the count 2.
    AdbgFreeBreakpoints();
    AdbgInitBreakpoints();
    AdbgWindSize = 5;
    AdbgClearHistory();
  }
  void TearDown() override {
    AdbgFreeBreakpoints();
    AdbgFreeMonitors();
    Adbg_ready = saved_ready_;
    dbginfo.stop_count = 0;
    dnMessage = 0;
    Adbg_ldmsg[0] = '\0';
  }
  int set(const char *text) {
    // No command reports -99, so a path that forgets to store a status shows up as a mismatch and
    // not as a success.
    int status = -99;
    (void)DBGBreakpointCommand(text, 1, &status);
    return status;
  }
  // The table pointer is read again on each call, so the entry is the right one even after the
  // table has grown.
  const BreakpointRecord &entry(int i) const { return dbginfo.breakpoints[i]; }
  // The command area's text from the first line on, lines joined by "|".
  std::string printed() const {
    std::string all;
    // The visible area is the last AdbgWindSize lines of the history, so the first line read
    // depends on the height set at the time of the call.
    for (int l = kHistoryLines - AdbgWindSize; l <= AdbgHistoryLine && l < kHistoryLines; ++l) {
      std::string s(AdbgCmdChars[l], kDbgColumns);
      // On a blank line find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole line is
      // erased.
      s.erase(s.find_last_not_of(' ') + 1);
      // The separator goes in only once there is text. Blank lines at the top therefore vanish,
      // while output that ends with a newline leaves a trailing "|" from the empty line after it.
      if (!all.empty()) all += "|";
      all += s;
    }
    return all;
  }
  void at(unsigned offset) {
    // Sets the interpreter's position by hand without running a statement. For P2 at offset 2 the
    // program counter becomes base + 3.
    Acseg_base = p_->cseg[0];
    p_->cur_cseg = 0;
    // The loop stands one byte past the statement marker.
    APgmPC = p_->cseg[0] + offset + 1;
  }

  cobexec::testing::ObjectFiles files_;
  ProgramRecord *p_ = nullptr;
  unsigned char saved_ready_ = 0;
};

TEST_F(Breakpoints, LocationsAndOptions) {
  struct Case {
    const char *text;
    int status;
    unsigned segment, offset;
    const char *program;
    int skip;
    const char *condition;
  };
  // Addresses follow the program above (MAIN 0, P2 2, P3 4; line 12 is P2).
  const Case kCases[] = {
      {"MAIN", 0, 0, 0, "BPT", 1, ""},
      {"p2", 0, 0, 2, "BPT", 1, ""},
      {".1A0023,PROG2", 0, 0x1A, 0x23, "PROG2", 1, ""},
      {".23,7", 0, 0, 0x23, "BPT", 8, ""},
      {".23,,SKIP 1", 0, 0, 0x23, "BPT", 2, ""},
      {".23,,PROG3", 1, 0, 0, "", 0, ""},
      {"MAIN,SKIP 2", 0, 0, 0, "BPT", 3, ""},
      {"MAIN,WHEN AMOUNT = 1,5", 0, 0, 0, "BPT", 1, "AMOUNT = 1,5"},
      {"MAIN,WHEN AMOUNT = 1,5,SKIP 2", 0, 0, 0, "BPT", 3, "AMOUNT = 1,5"},
      {"MAIN, WHEN NAME = \"A,B\"  , skip 4", 0, 0, 0, "BPT", 5, "NAME = \"A,B\""},
      {"bpt.cbl:12", 0, 0, 2, "BPT", 1, ""},
      {"bpt.cbl:11,3", 0, 0, 2, "BPT", 4, ""},
      {"bpt.cbl:99", 10, 0, 0, "", 0, ""},
      {"lib.cbl:5", 9, 0, 0, "", 0, ""},
      {"NOSUCH", 1, 0, 0, "", 0, ""},
      {"MAIN,WHEN", 1, 0, 0, "", 0, ""},
      {"MAIN,WHEN NAME = \"AB", 1, 0, 0, "", 0, ""},
      {"MAIN,SKIP", 1, 0, 0, "", 0, ""},
      {"MAIN,BOGUS 1", 1, 0, 0, "", 0, ""},
      {"MAIN 3 junk", 1, 0, 0, "", 0, ""},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    // The table is rebuilt for each case, so a stored breakpoint must be entry 1 and a failed one
    // cannot be hidden by an earlier success.
    AdbgFreeBreakpoints();
    AdbgInitBreakpoints();
    EXPECT_EQ(set(c.text), c.status);
    // A skip of 0 marks a free entry, as a stored one holds at least 1. The count is tested first,
    // so entry 1 is not read when the table does not reach it.
    if (c.status != 0) {
      // Nothing is stored: entry 1 is free or absent.
      EXPECT_TRUE(dbginfo.breakpoint_count < 2 || entry(1).skip == 0);
      continue;
    }
    ASSERT_EQ(dbginfo.breakpoint_count, 2);
    EXPECT_EQ(static_cast<unsigned>(entry(1).segment), c.segment);
    EXPECT_EQ(entry(1).offset, c.offset);
    EXPECT_STREQ(entry(1).program, c.program);
    EXPECT_EQ(entry(1).skip, c.skip);
    EXPECT_STREQ(entry(1).condition, c.condition);
  }
}

TEST_F(Breakpoints, DecimalCommaKeepsTheWholeCondition) {
  const unsigned char saved = p_->cvt.decimalPoint;
  // With a comma as decimal point, a comma in the condition may belong to a number, so ",SKIP 2"
  // is not split off. It stays in the text and the skip count keeps its default of 1.
  p_->cvt.decimalPoint = ',';
  EXPECT_EQ(set("MAIN,WHEN AMOUNT = 1,5,SKIP 2"), 0);
  EXPECT_STREQ(entry(1).condition, "AMOUNT = 1,5,SKIP 2");
  EXPECT_EQ(entry(1).skip, 1);
  p_->cvt.decimalPoint = saved;
}

TEST_F(Breakpoints, ReplacingReusingAndFailedOptions) {
  EXPECT_EQ(set("MAIN"), 0);
  EXPECT_EQ(set("MAIN,WHEN X = 1"), 0);
  // The same address replaces the entry.
  EXPECT_EQ(dbginfo.breakpoint_count, 2);
  EXPECT_STREQ(entry(1).condition, "X = 1");
  // A new address takes the next entry. The count of 3 covers entry 0, MAIN in entry 1 and P2 in
  // entry 2.
  EXPECT_EQ(set("P2"), 0);
  EXPECT_EQ(dbginfo.breakpoint_count, 3);
  // Clearing frees entry 1 without moving P2, and the next set fills that gap, so the count stays
  // at 3.
  AdbgClearBreakpoint(1);
  EXPECT_EQ(set("P3"), 0);
  EXPECT_EQ(dbginfo.breakpoint_count, 3);
  EXPECT_EQ(entry(1).offset, 4);
  // A failed option removes the breakpoint that stood at the address.
  EXPECT_EQ(set("P3,WHEN"), 1);
  EXPECT_EQ(entry(1).skip, 0);
  // The lookup has to miss as well: a freed entry must not be found by the address it used to
  // hold.
  EXPECT_EQ(AdbgFindBreakpoint(4, "BPT"), -1);
  // A WHEN text longer than the 200 characters the record holds.
  EXPECT_EQ(set(("P2,WHEN X = " + std::string(200, '1')).c_str()), 1);
  EXPECT_EQ(AdbgFindBreakpoint(2, "BPT"), -1);
  // The table grows past its first block of entries.
  for (unsigned i = 0; i < 12; ++i) {
    std::string name = ".";
    // The decimal digits are read back as hexadecimal. The last round, i = 11, makes ".21" and so
    // sets offset 0x21, not 21.
    name += std::to_string(10 + i);
    EXPECT_EQ(set(name.c_str()), 0);
  }
  // By the last round the freed entries are in use again, so this breakpoint stands at the end of
  // the table.
  EXPECT_EQ(AdbgFindBreakpoint(0x21, "BPT"), dbginfo.breakpoint_count - 1);
}

TEST_F(Breakpoints, MessagesOfTheCommand) {
  // The commands below print five lines and leave the cursor on a sixth. In the fixture's
  // five-line area the first message would have scrolled out of what printed() reads.
  AdbgWindSize = 14;
  AdbgClearHistory();
  (void)DBGBreakpointCommand("P2", 0, nullptr);
  (void)DBGBreakpointCommand("lib.cbl:5", 0, nullptr);
  (void)DBGBreakpointCommand("bpt.cbl:99", 0, nullptr);
  (void)DBGBreakpointCommand("P2,FOO", 0, nullptr);
  EXPECT_EQ(printed(),
            "Breakpoint set at .000002 of BPT|"
            "Unknown filename, breakpoint saved for future COBOL module|Breakpoint set at 5 of lib.cbl|"
            "Unknown address for bpt.cbl:99|"
            "Command error: FOO|");
}

TEST_F(Breakpoints, ClearAndRememberedCommands) {
  EXPECT_EQ(AdbgBreakCommand("bpt.cbl:12"), 1);
  EXPECT_EQ(AdbgBreakCommand("bpt.cbl:12,WHEN X = 1"), 1);
  EXPECT_EQ(AdbgBreakCommand("lib.cbl:5"), 1);
  EXPECT_NE(dbginfo.breakpoint_commands, nullptr);
  AdbgClearHistory();
  // The first clear removes the breakpoint set through bpt.cbl:12, because a breakpoint is found
  // by address and not by the text that set it. It prints nothing, so the single message comes
  // from the second call.
  EXPECT_EQ(AdbgClearCommand("P2"), 1);
  EXPECT_EQ(AdbgClearCommand("P2"), 1);
  EXPECT_EQ(printed(), "Breakpoint not set|");
  EXPECT_EQ(AdbgClearAllCommand(), 1);
  // Clearing everything also drops the remembered commands, including the one still waiting for
  // lib.cbl.
  EXPECT_EQ(dbginfo.breakpoint_commands, nullptr);
  // The key is only the file and the line: leading blanks and the options are left out and the
  // file name is in lower case. The caller owns the key and frees it. A location without a file
  // and line, such as MAIN, has none.
  PendingKey *key = AdbgPendingKey("  Lib.CBL:5,SKIP 1");
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->line, 5);
  EXPECT_STREQ(AStringGet(key->file), "lib.cbl");
  AdbgFreePendingKey(key);
  EXPECT_EQ(AdbgPendingKey("MAIN"), nullptr);
}

TEST_F(Breakpoints, Conditions) {
  struct Case {
    const char *condition;
    int result;
    const char *error;
  };
  // X "AB  ", COUNTER 12, NAME "ABC", PK packed 0, AMOUNT 1.
  const Case kCases[] = {
      {"X NOT = SPACES", 1, ""},
      {"X = SPACES", 0, ""},
      {"COUNTER >= 10", 1, ""},
      {"COUNTER < 12", 0, ""},
      {"COUNTER <= 12", 1, ""},
      {"COUNTER NOT < 12", 1, ""},
      {"COUNTER NOT > 11", 0, ""},
      {"COUNTER NOT >= 13", 1, ""},
      {"COUNTER NOT <= 11", 1, ""},
      {"COUNTER > AMOUNT", 1, ""},
      {"NAME = 'ABC'", 1, ""},
      {"'ABC' = NAME", 1, ""},
      {"PK = ZERO", 1, ""},
      {"ZEROS = PK", 1, ""},
      {"PK = 0", 1, ""},
      {"COUNTER NOT = SPACES", 1, ""},
      {"X = 1 AND Y = 2", -1, "Complex conditions illegal"},
      {"X EQUAL 1", -1, "Badly formed operator\n"},
      {"X == 1", -1, ""},
      {"NOSUCH = 1", -1, "Unknown variable: NOSUCH\n"},
      {"COUNTER =", -1, "Symbol/address required\n"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.condition);
    // Marker values in the interpreter's operand registers and comparison result. A condition is
    // evaluated in the middle of a running program, so it must leave all three as they were, on
    // the error paths too.
    opA.size = 77;
    opB.size = 55;
    comp_result = 9;
    // The buffer starts out filled, so a condition that evaluates properly has to empty it.
    char error[200] = "x";
    EXPECT_EQ(AconditionTrue(c.condition, error), c.result);
    // An empty expectation on a failing case means that its text is not compared. "X == 1" is one:
    // the second "=" is handed to the operand parser, which words its own message.
    if (c.error[0]) {
      EXPECT_STREQ(error, c.error);
    }
    if (c.result >= 0) {
      EXPECT_STREQ(error, "");
    }
    EXPECT_EQ(opA.size, 77);
    EXPECT_EQ(opB.size, 55);
    EXPECT_EQ(comp_result, 9);
  }
}

TEST_F(Breakpoints, StopCheckCountsSkipsAndConditions) {
  dbginfo.traced_thread = static_cast<uint32_t>(AhCurThread);
  // SKIP 2 is stored as 3. The first two arrivals count it down to 1 and the third stops.
  ASSERT_EQ(set("P2,SKIP 2"), 0);
  at(2);
  EXPECT_EQ(check_stop(), 0);
  EXPECT_EQ(check_stop(), 0);
  EXPECT_EQ(check_stop(), 1);
  EXPECT_EQ(dnMessage, 4);
  EXPECT_STREQ(Adbg_ldmsg, "Stopped at breakpoint");
  // The count stays at 1 once used up, so later arrivals stop as well.
  EXPECT_EQ(check_stop(), 1);
  ASSERT_EQ(set("P3,WHEN COUNTER = 3"), 0);
  at(4);
  EXPECT_EQ(check_stop(), 0);
  // COUNTER starts at byte 4, after the four bytes of XV. The same breakpoint now stops, because
  // the condition is evaluated against current data at each check.
  memcpy(p_->dseg[0] + 4, "0003", 4);
  EXPECT_EQ(check_stop(), 1);
  // A malformed condition is taken and reported when reached.
  ASSERT_EQ(set("MAIN,WHEN COUNTER EQUAL 3"), 0);
  at(0);
  dnMessage = 0;
  EXPECT_EQ(check_stop(), 1);
  EXPECT_EQ(dnMessage, 2);
  EXPECT_STREQ(Adbg_ldmsg, "Illegal breakpoint condition\nBadly formed operator\n");
  memcpy(p_->dseg[0] + 4, "0012", 4);
}

TEST_F(Breakpoints, MonitorsNoticeChangesOnce) {
  dbginfo.traced_thread = static_cast<uint32_t>(AhCurThread);
  // The second argument picks the kind of monitor: 0 stops the program on a change, 1 only records
  // it. Names match without regard to case, so the second call adds no entry, while NAME and
  // NAME(2:3) count as different items.
  EXPECT_EQ(DBGSetMonitor("COUNTER", 0), 1);
  EXPECT_EQ(DBGSetMonitor("counter", 0), 1);
  EXPECT_EQ(Adbg_monitor_count, 1);
  EXPECT_EQ(DBGSetMonitor("NAME(2:3)", 1), 1);
  EXPECT_EQ(DBGSetMonitor("NAME", 1), 1);
  EXPECT_EQ(Adbg_monitor_count, 3);
  AdbgClearHistory();
  EXPECT_EQ(DBGSetMonitor("BIG", 0), 1);
  EXPECT_EQ(DBGSetMonitor("MAXI", 0), 1);
  // The command returns 1 for the rejected item too, so the count is what tells them apart: BIG
  // with 20000 bytes is refused and MAXI with 16383 is taken.
  EXPECT_EQ(Adbg_monitor_count, 4);
  EXPECT_EQ(printed(), "Item too large to monitor|");
  AdbgClearHistory();
  DBGSetMonitor("", 0);
  const std::string listed = printed();
  // The three short lines take 17, 22 and 24 characters with their separators, 63 in all.
  // NAME(2:3) starts at the second character and includes one padding blank.
  EXPECT_EQ(listed.substr(0, 63), "[1] counter = 12|[2] name(2:3) = \"BC \"|[3] name = \"ABC       \"|");
  // The value fills the 80-column line: 63 bytes in quotes and "...".
  EXPECT_EQ(listed.substr(63, 12), "[4] maxi = \"");
  EXPECT_EQ(listed.substr(listed.size() - 5), "\"...|");
  // The fourth line is 11 characters of label, the opening quote, 63 bytes, the closing quote with
  // three dots, and the separator.
  EXPECT_EQ(listed.size(), 63u + 11 + 1 + 63 + 4 + 1);
  const MonitorRecord *m = static_cast<const MonitorRecord *>(dbginfo.monitors);
  dbginfo.stop_count = 0;
  check_monitors();
  EXPECT_EQ(dbginfo.stop_count, 0);
  memcpy(p_->dseg[0] + 4, "0013", 4);
  check_monitors();
  EXPECT_EQ(dbginfo.stop_count, 1);
  // The number is the one shown in the list and counts from 1, so m[0] is monitor 1, and 0 means
  // that none has fired.
  EXPECT_EQ(dbginfo.fired_monitor, 1);
  EXPECT_EQ(dnMessage, 5);
  EXPECT_EQ(m[0].changed & 1, 1);
  // A recording monitor only notes the change.
  memcpy(p_->dseg[0] + 8, "X", 1);
  dbginfo.stop_count = 0;
  check_monitors();
  EXPECT_EQ(dbginfo.stop_count, 0);
  // Byte 8 is the first of NAME, so the whole-item monitor m[2] sees the change, while NAME(2:3)
  // starts one byte later.
  EXPECT_EQ(m[2].changed & 1, 1);
  AdbgMonitorsResume();
  EXPECT_EQ(dbginfo.fired_monitor, 0);
  EXPECT_EQ(m[0].changed, 0);
  // With the flags cleared, a check still finds nothing: the new values have become the ones
  // compared against, so a change is reported once.
  check_monitors();
  EXPECT_EQ(dbginfo.stop_count, 0);
  // A cancelled program's monitors wait with no address.
  AdbgMonitorsCancelled(p_);
  EXPECT_EQ(m[0].address, nullptr);
  AdbgClearHistory();
  AdbgMonitorLine(0);
  // The entry outlives its address. It is listed with the program it waits for in place of a
  // value.
  EXPECT_EQ(printed(), "[1] counter in BPT|");
  // A number outside the list removes nothing, "1" removes one monitor and "a" removes all of
  // them.
  EXPECT_EQ(AdbgClearMonitorCommand("9"), 1);
  EXPECT_EQ(AdbgClearMonitorCommand("1"), 1);
  EXPECT_EQ(Adbg_monitor_count, 3);
  EXPECT_EQ(AdbgClearMonitorCommand("a"), 1);
  EXPECT_EQ(Adbg_monitor_count, 0);
  memcpy(p_->dseg[0] + 4, "0012", 4);
  memcpy(p_->dseg[0] + 8, "A", 1);
}

TEST_F(Breakpoints, MonitorCopiesAndAddressesAfterCancel) {
  ASSERT_EQ(DBGSetMonitor("NAME(1:3)", 1), 1);
  ASSERT_EQ(DBGSetMonitor("COUNTER", 1), 1);
  MonitorRecord *m = static_cast<MonitorRecord *>(dbginfo.monitors);
  // A monitor set while another program ran, on an item of this one: its
  // address goes with this program's data.
  Afree(m[1].call_name, __FILE__, __LINE__, nullptr);
  // The record owns its name and it is later freed with the monitor, so the replacement comes from
  // the debugger's allocator. Six bytes hold "OTHER" and its terminator.
  m[1].call_name = static_cast<char *>(Adbgalloc(6));
  memcpy(m[1].call_name, "OTHER", 6);
  AdbgMonitorsCancelled(p_);
  EXPECT_EQ(m[0].address, nullptr);
  EXPECT_EQ(m[1].address, nullptr);
  // The waiting monitor comes back larger than its first copy: the copy
  // is made anew at the new size (the sanitizer sees any overrun).
  m[0].size = 1;
  // Setting the same reference again revives the waiting entry and does not add one, so the count
  // stays at 2.
  ASSERT_EQ(DBGSetMonitor("NAME(1:3)", 1), 1);
  EXPECT_EQ(Adbg_monitor_count, 2);
  EXPECT_EQ(m[0].size, 3);
  EXPECT_EQ(memcmp(m[0].saved, "ABC", 3), 0);
  AdbgMonitorsResume();
  check_monitors();
  // The new copy was taken from the current data, so the first check after the revival must not
  // report a change.
  EXPECT_EQ(m[0].changed, 0);
}

TEST_F(Breakpoints, WholeAreaWidthIsNeverNegative) {
  unsigned char text[] = "HELLO";
  OperandRecord op = {};
  op.address = text;
  op.size = 5;
  op.type = OP_ALPHANUM;
  AdbgWindSize = 2;
  AdbgClearHistory();
  // At column 79 of a two-line area the width is 2 * 80 - 79 - 83 = -2. It is raised to 0, nothing
  // is printed and the column does not move. With five lines and column 0 it is 317, enough for
  // the whole value.
  AdbgHistoryColumn = 79;
  AdbgShowValue(&op, 1);
  EXPECT_EQ(AdbgHistoryColumn, 79);
  AdbgWindSize = 5;
  AdbgClearHistory();
  AdbgShowValue(&op, 1);
  EXPECT_EQ(printed(), "\"HELLO\"");
}

TEST_F(Breakpoints, NumbersShowTheProgramsDecimalPoint) {
  // 123.45 as five display digits with two decimal places.
  unsigned char digits[] = "12345";
  OperandRecord op = {};
  op.address = digits;
  op.size = 5;
  op.type = OP_NSU;
  op.digits = 5;
  op.scale = -2;
  char out[80];
  const unsigned char saved = p_->cvt.decimalPoint;
  p_->cvt.decimalPoint = ',';
  // The same operand is composed twice with only the program's setting changed, so the decimal
  // point has to be looked up at each call.
  AdbgComposeOpValueString(out, &op, 40);
  EXPECT_STREQ(out, "123,45");
  p_->cvt.decimalPoint = '.';
  AdbgComposeOpValueString(out, &op, 40);
  EXPECT_STREQ(out, "123.45");
  p_->cvt.decimalPoint = saved;
}

TEST(ValueText, CutToTheWidth) {
  std::string bytes(100, 'q');
  OperandRecord op = {};
  op.address = reinterpret_cast<unsigned char *>(bytes.data());
  op.size = 100;
  op.type = OP_ALPHANUM;
  char out[200];
  const int n = AdbgComposeOpValueString(out, &op, 60);
  // The width of 60 covers the decoration too: 55 characters, two quotes and three dots. The
  // length returned is used to build the string, so a wrong count fails as well.
  EXPECT_EQ(std::string(out, static_cast<size_t>(n)), "\"" + std::string(55, 'q') + "\"...");
}

}  // namespace
