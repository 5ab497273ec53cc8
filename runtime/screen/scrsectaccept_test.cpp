// ACCEPT of screen sections on assembled programs, with the field ACCEPT
// replaced by a script of what the user did in each field: field order and
// travel, the first field, procedures and the screen-state item, required
// fields, the results, and the refusal of a table larger than its room.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>
#include <time.h>

#include <string>
#include <utility>
#include <vector>

#include "kelmo/config.h"
#include "kelmo/jumpmark.h"
#include "runtime/internal/edit.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/program.h"
#include "runtime/internal/rtaccept.h"
#include "runtime/internal/rtscreen.h"
#include "runtime/internal/runtesting.h"
#include "runtime/internal/scrsect.h"
#include "runtime/internal/services.h"
#include "runtime/internal/thread.h"
#include "zakterm/uivars.h"

namespace {

using cobexec::testing::in_child;
using cobexec::testing::load_running;
using cobexec::testing::ObjectFiles;
using cobexec::testing::read_file;
using cobexec::testing::start_runtime_in;
using cobexec::testing::TempDir;

// What the user does in one field.
struct Step {
  int termination;   // 0 the field's end, else the key
  int key;           // travel key, 0 none
  bool ends;         // the key is also an exception key
  const char *text;  // typed into the field (null: nothing)
};

std::vector<Step> g_script;
size_t g_next;
// The places (line, column) and cursor offsets of the fields entered.
std::vector<std::pair<int, int>> g_entered;
std::vector<int> g_cursor;
// The running program's ACCEPT nesting count in each field.
std::vector<int> g_nesting;

void scripted_field(int, int) {
  g_entered.emplace_back(conio.line, static_cast<int>(conio.column));
  g_cursor.push_back(conio.cursor_offset);
  g_nesting.push_back(Apgm ? Apgm->accept_nesting : -1);
  // Out of script: Enter, which ends the statement.
  const Step s = g_next < g_script.size() ? g_script[g_next++] : Step{13, 0, false, nullptr};
  if (s.text && opA.address) {
    const size_t n = strlen(s.text);
    for (int64_t i = 0; i < opA.size; ++i) opA.address[i] = static_cast<unsigned char>(i < static_cast<int64_t>(n) ? s.text[i] : ' ');
  }
  ApCurThread->screen_thread.termination = static_cast<uint16_t>(s.termination);
  *Aui_w_travel_key() = static_cast<int16_t>(s.key);
  *Aui_w_exception() = s.ends ? 1 : 0;
  *Aui_w_termination() = 0;
}

// Four fields at (3,10), (3,30), (4,10), (5,10), five characters each;
// extra options per field; two before procedures that move 2015 and 3015
// into the screen-state item.
std::string program(const std::string (&options)[4], int accepts = 8, const std::string &code = "") {
  const char *at[4] = {"w2=300, w3=1000", "w2=300, w3=3000", "w2=400, w3=1000", "w2=500, w3=1000"};
  std::string items;
  for (int i = 0; i < 4; ++i)
    items += "        .sitem 0x17, DF" + std::to_string(i + 1) + ", 0, " + at[i] + options[i] + "\n";
  return "        .program ACC\n        .version 73\n        .stackwords 8\n        .accepts " +
         std::to_string(accepts) +
         "\n        .cursoritem DCUR\n        .screenstate DSTATE\n        .crtstatus DCRT\n"
         "        .data\nRC:     .value x\"0000\"\nSCR:\n" + items +
         "SCREND:\nF1:     .value \"11111\"\nF2:     .value \"22222\"\nF3:     .value \"33333\"\nF4:     .value \"44444\"\n"
         "CUR:    .value \"0000\"\nSTATE:  .value \"0000\"\nCRT:    .space 3\nV2015:  .value \"2015\"\nV3015:  .value \"3015\"\n"
         "V1003:  .value \"1003\"\nV1099:  .value \"1099\"\n"
         "        .desc\n        .word 0\nDSCR:   .descriptor type=10, size=SCREND - SCR, at=SCR\n"
         "P2015:  .para B2015, 1\nP3015:  .para B3015, 2\nP1003:  .para B1003, 3\nP1099:  .para B1099, 4\nPEXIT:  .para BEXIT, 5\n"
         "DF1:    .descriptor type=10, size=5, at=F1\nDF2:    .descriptor type=10, size=5, at=F2\n"
         "DF3:    .descriptor type=10, size=5, at=F3\nDF4:    .descriptor type=10, size=5, at=F4\n"
         "DCUR:   .descriptor type=16, size=4, at=CUR, digits=4\n"
         "DSTATE: .descriptor type=10, size=4, at=STATE\nDCRT:   .descriptor type=10, size=3, at=CRT\n"
         "        .code\n" + code + "        .byte 226\nB2015:  Mov V2015, STATE, 4\n        ParaEndNR 1\n"
         "B3015:  Mov V3015, STATE, 4\n        ParaEndNR 2\nB1003:  Mov V1003, STATE, 4\n        ParaEndNR 3\n"
         "B1099:  Mov V1099, STATE, 4\n        ParaEndNR 4\n"
         "BEXIT:  Ext 4\n        Mov V2015, STATE, 4\n        ParaEndNR 5\n        .end\n";
}

// The data of the program by its layout: RC (2), the description, then the
// fields.
struct Data {
  unsigned char *base;
  int64_t description;
  std::string field(int i) const { return std::string(reinterpret_cast<char *>(base + 2 + description + 5 * i), 5); }
  std::string cursor() const { return std::string(reinterpret_cast<char *>(base + 2 + description + 20), 4); }
  unsigned char *state() const { return base + 2 + description + 24; }
  unsigned char *crt() const { return base + 2 + description + 28; }
};

// Runs the ACCEPT of all four fields; the data afterwards.
Data accept(ProgramRecord *p, const std::vector<Step> &script, const char *cursor = nullptr,
            const char *state = nullptr, cobexec::screen::FieldAccept field = scripted_field) {
  Ainterp_bind();
  OperandRecord d{};
  OperandRecord *saved = opPtr;
  opPtr = &d;
  A_load_op(1);  // DSCR behind the blank word
  opPtr = saved;
  Data data{p->dseg[0], d.size};
  if (cursor) memcpy(data.base + 2 + d.size + 20, cursor, 4);
  if (state) memcpy(data.state(), state, 4);
  g_script = script;
  g_next = 0;
  g_entered.clear();
  g_cursor.clear();
  const cobexec::screen::FieldAccept before = cobexec::screen::g_field_accept;
  cobexec::screen::g_field_accept = field;
  memset(&conio, 0, sizeof conio);
  opA = d;
  cond2 = 0;
  Ascr_accept(0, 4, 1, 0);
  cobexec::screen::g_field_accept = before;
  return data;
}

using Places = std::vector<std::pair<int, int>>;
const std::string kPlain[4] = {"", "", "", ""};

TEST(ScreenAccept, TravelKeysMoveBetweenTheFields) {
  // Travel codes: 7 next field, 16 field below, 21 erase all; 13 (Enter)
  // ends the ACCEPT.
  struct Case {
    const char *what;
    std::vector<Step> script;
    Places entered;
    int termination;
  };
  const Case kCases[] = {
      {"Tab follows screen order",
       {{0, 7, false, nullptr}, {0, 7, false, nullptr}, {0, 7, false, nullptr}},
       {{3, 10}, {3, 30}, {4, 10}, {5, 10}}, 13},
      {"a field's end without a key goes to the next field", {{0, 0, false, nullptr}}, {{3, 10}, {3, 30}}, 13},
      {"EDIT=DOWN goes from (3,10) to (4,10)", {{0, 16, false, nullptr}}, {{3, 10}, {4, 10}}, 13},
      {"EDIT=NEXT wraps from the last field to the first",
       {{0, 7, false, nullptr}, {0, 7, false, nullptr}, {0, 7, false, nullptr}, {0, 7, false, nullptr}},
       {{3, 10}, {3, 30}, {4, 10}, {5, 10}, {3, 10}}, 13},
      {"the same key as an exception key ends the ACCEPT on the last field",
       {{0, 7, false, nullptr}, {0, 7, false, nullptr}, {0, 7, false, nullptr}, {52, 7, true, nullptr}},
       {{3, 10}, {3, 30}, {4, 10}, {5, 10}}, 52},
      {"the last field's end without a key ends the ACCEPT",
       {{0, 7, false, nullptr}, {0, 7, false, nullptr}, {0, 7, false, nullptr}, {0, 0, false, nullptr}},
       {{3, 10}, {3, 30}, {4, 10}, {5, 10}}, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    ObjectFiles files;
    ProgramRecord *p = load_running(files, program(kPlain));
    ASSERT_NE(p, nullptr);
    const Data data = accept(p, c.script);
    EXPECT_EQ(g_entered, c.entered);
    EXPECT_EQ(ApCurThread->screen_thread.termination, c.termination);
    EXPECT_EQ(ApCurThread->screen_thread.depth, 0);
    EXPECT_EQ(ApCurThread->screen.statement_mark, 0);
    // The CURSOR item holds the last field's place, the screen-state item
    // "0" and its sequence number.
    const std::pair<int, int> last = c.entered.back();
    char want[32];
    snprintf(want, sizeof want, "%02d%02d", last.first, last.second);
    EXPECT_EQ(data.cursor(), want);
    const int sequence = last.first == 3 ? (last.second == 10 ? 1 : 2) : last.first - 1;
    snprintf(want, sizeof want, "0%03d", sequence);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(data.state()), 4), want);
  }
}

// A field ACCEPT as the runtime's ends: its own end continues the
// statement (the next field is entered from inside it). An ACCEPT of
// another program ending meanwhile (a hot-key program's) is left alone.
void ending_field(int attributes, int accept_options) {
  scripted_field(attributes, accept_options);
  ScreenSectionThread &t = ApCurThread->screen_thread;
  const int key = t.termination;
  const void *own = t.field_program;
  t.field_program = &g_next;
  EXPECT_EQ(Ascr_field_ended(key, 0), 0);
  t.field_program = own;
  EXPECT_EQ(t.field_pending, 1);
  EXPECT_EQ(Ascr_field_ended(key, *Aui_w_exception()), 1);
  EXPECT_EQ(Ascr_field_ended(key, 0), 0);  // nothing is pending any more
}

TEST(ScreenAccept, TheFieldAcceptsEndContinuesTheStatement) {
  struct Case {
    const char *what;
    std::vector<Step> script;
    Places entered;
    int termination, exception;
    const char *first, *second;
  };
  const Case kCases[] = {
      {"Tab, then Enter in the second field", {{0, 7, false, "abc"}, {13, 0, false, "de"}},
       {{3, 10}, {3, 30}}, 13, 0, "abc  ", "de   "},
      {"an exception key in the last field ends with the exception",
       {{0, 7, false, "a"}, {0, 7, false, nullptr}, {0, 7, false, nullptr}, {52, 7, true, nullptr}},
       {{3, 10}, {3, 30}, {4, 10}, {5, 10}}, 52, 1, "a    ", "22222"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    ObjectFiles files;
    ProgramRecord *p = load_running(files, program(kPlain));
    ASSERT_NE(p, nullptr);
    const Data data = accept(p, c.script, nullptr, nullptr, ending_field);
    EXPECT_EQ(g_entered, c.entered);
    EXPECT_EQ(ApCurThread->screen_thread.termination, c.termination);
    EXPECT_EQ(cond2, c.exception);
    EXPECT_EQ(data.field(0), c.first);
    EXPECT_EQ(data.field(1), c.second);
    EXPECT_EQ(ApCurThread->screen_thread.depth, 0);
    EXPECT_EQ(ApCurThread->screen.statement_mark, 0);
  }
}

TEST(ScreenAccept, EraseAllClearsEveryFieldAndStartsAtTheFirst) {
  ObjectFiles files;
  ProgramRecord *p = load_running(files, program(kPlain));
  ASSERT_NE(p, nullptr);
  const Data data = accept(p, {{0, 7, false, "abc"}, {0, 21, false, "def"}});
  EXPECT_EQ(g_entered, (Places{{3, 10}, {3, 30}, {3, 10}}));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(data.field(i), "     ") << i;
}

TEST(ScreenAccept, TheFirstField) {
  struct Case {
    const char *what;
    const char *cursor, *state;
    std::pair<int, int> first;
    int cursor_offset;
  };
  const Case kCases[] = {
      {"CURSOR 0512 starts in the field covering (5,12) on column 12", "0512", nullptr, {5, 10}, 2},
      {"CURSOR 0 starts in the first field", "0000", nullptr, {3, 10}, 0},
      {"screen-state 1003 starts in field 3", "0000", "1003", {4, 10}, 0},
      {"screen-state 1009 starts in the closest field", "0000", "1009", {5, 10}, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    ObjectFiles files;
    ProgramRecord *p = load_running(files, program(kPlain));
    ASSERT_NE(p, nullptr);
    accept(p, {}, c.cursor, c.state);
    ASSERT_FALSE(g_entered.empty());
    EXPECT_EQ(g_entered[0], c.first);
    EXPECT_EQ(g_cursor[0], c.cursor_offset);
  }
}

TEST(ScreenAccept, ProceduresAndTheScreenStateItem) {
  struct Case {
    const char *what;
    std::string options[4];
    int termination, exception;
    unsigned char crt[3];
  };
  // CRT STATUS: a normal end has the keys "0","0", an exception "1" and 0,
  // each with the value.
  const Case kCases[] = {
      {"a before procedure moving 2015 ends with 15 and no exception", {", l9=P2015", "", "", ""}, 15, 0, {'0', '0', 15}},
      {"a before procedure moving 3015 ends with 15 as an exception", {", l9=P3015", "", "", ""}, 15, 1, {'1', 0, 15}},
      {"an after procedure moving 2015 ends the ACCEPT", {", l10=P2015", "", "", ""}, 15, 0, {'0', '0', 15}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    ObjectFiles files;
    ProgramRecord *p = load_running(files, program(c.options));
    ASSERT_NE(p, nullptr);
    const Data data = accept(p, {{0, 7, false, nullptr}});
    EXPECT_EQ(ApCurThread->screen_thread.termination, c.termination);
    EXPECT_EQ(cond2, c.exception);
    EXPECT_EQ(memcmp(data.crt(), c.crt, 3), 0);
    EXPECT_EQ(ApCurThread->screen_thread.depth, 0);
  }
}

// EXIT PROGRAM in a procedure ends the procedure's run there (the move of
// 2015 behind it never happens) and the ACCEPT goes on in the program.
TEST(ScreenAccept, ExitProgramInAProcedureEndsItsRun) {
  struct Case {
    const char *what;
    std::string options[4];
  };
  const Case kCases[] = {
      {"a before procedure", {", l9=PEXIT", "", "", ""}},
      {"an after procedure", {", l10=PEXIT", "", "", ""}},
      {"a before procedure of the second field", {"", ", l9=PEXIT", "", ""}},
  };
  // In a child, which reports 42 when it got to the end without a failure:
  // an exit that left the program would end the run (and the child) early.
  constexpr int kDone = 42;
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    const int status = in_child([&] {
      ObjectFiles files;
      ProgramRecord *p = load_running(files, program(c.options));
      if (!p) return 1;
      const ProgramThreadInfo *record = ApPTInfo;
      const uint16_t depth = record ? record->depth : 0;
      const int frames = Asetjmp_mark();
      // Tab out of the first field, Enter in the second.
      const Data data = accept(p, {{0, 7, false, nullptr}, {13, 0, false, nullptr}});
      EXPECT_EQ(g_entered, (Places{{3, 10}, {3, 30}}));
      EXPECT_EQ(std::string(reinterpret_cast<char *>(data.state()), 4), "0002");
      EXPECT_EQ(ApCurThread->screen_thread.termination, 13);
      EXPECT_EQ(ApCurThread->screen_thread.depth, 0);
      // The program is still the running one, in its place, and no jump
      // frame is left behind.
      EXPECT_EQ(Apgm, p);
      EXPECT_EQ(ApPTInfo, record);
      if (record) {
        EXPECT_EQ(record->depth, depth);
      }
      EXPECT_EQ(Asetjmp_mark(), frames);
      fflush(stdout);
      return ::testing::Test::HasFailure() ? 1 : kDone;
    });
    EXPECT_EQ(status, kDone);
  }
}

TEST(ScreenAccept, AProcedureChoosesTheNextField) {
  struct Case {
    const char *what;
    const char *procedure;
    Places entered;
    int termination;
    unsigned char crt[3];
  };
  const Case kCases[] = {
      {"1003 goes to field 3", ", l9=P1003", {{4, 10}}, 13, {' ', ' ', ' '}},  // CRT STATUS untouched
      {"1099 names no field: the ACCEPT ends with 0 and status 0, 2", ", l9=P1099", {}, 0, {'0', '2', 0}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string options[4] = {c.procedure, "", "", ""};
    ObjectFiles files;
    ProgramRecord *p = load_running(files, program(options));
    ASSERT_NE(p, nullptr);
    const Data data = accept(p, {});
    EXPECT_EQ(g_entered, c.entered);
    EXPECT_EQ(ApCurThread->screen_thread.termination, c.termination);
    EXPECT_EQ(cond2, 0);
    EXPECT_EQ(memcmp(data.crt(), c.crt, 3), 0);
    EXPECT_EQ(ApCurThread->screen_thread.depth, 0);
  }
}

TEST(ScreenAccept, NothingToEnterEndsAtOnceWith97) {
  const std::string all[4] = {", w5=0x8000", ", w5=0x8000", ", w5=0x8000", ", w5=0x8000"};
  ObjectFiles files;
  ProgramRecord *p = load_running(files, program(all));
  ASSERT_NE(p, nullptr);
  const Data data = accept(p, {});
  EXPECT_TRUE(g_entered.empty());
  EXPECT_EQ(ApCurThread->screen_thread.termination, 97);
  EXPECT_EQ(cond2, 1);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(data.state()), 4), "0000");
  EXPECT_EQ(data.crt()[0], '9');
  EXPECT_EQ(data.crt()[2], 97);
  EXPECT_EQ(ApCurThread->screen_thread.depth, 0);
}

TEST(ScreenAccept, ARequiredEmptyFieldIsEnteredAgain) {
  const std::string required[4] = {", w1=0x40", "", "", ""};
  ObjectFiles files;
  ProgramRecord *p = load_running(files, program(required));
  ASSERT_NE(p, nullptr);
  // Blank, Enter: the field again; filled, Enter: done.
  const Data data = accept(p, {{13, 0, false, ""}, {13, 0, false, "X"}});
  EXPECT_EQ(g_entered, (Places{{3, 10}, {3, 10}}));
  EXPECT_EQ(data.field(0), "X    ");
  EXPECT_EQ(ApCurThread->screen_thread.depth, 0);
}

TEST(ScreenAccept, TheExtSubOperationsReachTheStatement) {
  // Ext 59 with a procedure operand (bit 15 of w1) and Ext 58 without;
  // two Tabs, then Enter ends the statement.
  struct Case {
    const char *what, *code;
    Places entered;
  };
  const Case kCases[] = {
      {"Ext 59 with w3: skip 1, count 3", "        Ext 59, DSCR, 0x80, 1, 0, 3, 0, 0\n", {{3, 30}, {4, 10}, {5, 10}}},
      {"Ext 58: skip 0, count 2", "        Ext 58, DSCR, 0, 0, 0, 2\n", {{3, 10}, {3, 30}, {3, 10}}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    ObjectFiles files;
    ProgramRecord *p = load_running(files, program(kPlain, 8, c.code));
    ASSERT_NE(p, nullptr);
    g_script = {{0, 7, false, nullptr}, {0, 7, false, nullptr}};
    g_next = 0;
    g_entered.clear();
    g_cursor.clear();
    g_nesting.clear();
    const cobexec::screen::FieldAccept before = cobexec::screen::g_field_accept;
    cobexec::screen::g_field_accept = scripted_field;
    memset(&conio, 0, sizeof conio);
    run_pgm(1);
    cobexec::screen::g_field_accept = before;
    EXPECT_EQ(g_entered, c.entered);
    EXPECT_EQ(ApCurThread->screen_thread.depth, 0);
    // The program's ACCEPT nesting count is raised while the statement
    // runs, and back afterwards.
    EXPECT_EQ(g_nesting, std::vector<int>(c.entered.size(), 1));
    EXPECT_EQ(p->accept_nesting, 0);
  }
}

TEST(ScreenAccept, Ext25TakesTheExceptionConditionOfTheAccept) {
  // All fields protected: the ACCEPT ends with 97 and its exception
  // condition, which LdCC2 (Ext 25) makes the condition word.
  const std::string all[4] = {", w5=0x8000", ", w5=0x8000", ", w5=0x8000", ", w5=0x8000"};
  ObjectFiles files;
  ProgramRecord *p = load_running(files, program(all, 8, "        Ext 59, DSCR, 0, 0, 0, 4\n        Ext 25\n"));
  ASSERT_NE(p, nullptr);
  memset(&conio, 0, sizeof conio);
  Arca.condition = 0;
  run_pgm(1);
  EXPECT_EQ(ApCurThread->screen_thread.termination, 97);
  EXPECT_EQ(cond2, 1);
  EXPECT_EQ(Arca.condition, 1);
}

// The thread's ACCEPT deadline while a field is entered.
bool g_deadline;
int64_t g_deadline_seconds;
void deadline_field(int, int) {
  g_deadline = (ApCurThread->switch_flags & kAcceptBeforeTime) != 0;
  g_deadline_seconds = ApCurThread->wake_seconds;
  ApCurThread->screen_thread.termination = 13;
  *Aui_w_travel_key() = 0;
}

TEST(ScreenAccept, AcceptTimeoutGivesTheFieldsADeadline) {
  ObjectFiles files;
  ProgramRecord *p = load_running(files, program(kPlain));
  ASSERT_NE(p, nullptr);
  ACSetValueShort("ACCEPT_TIMEOUT", 0, 10);
  ASSERT_EQ(ACGetValueShort("ACCEPT_TIMEOUT", 0), 10);
  Ainterp_bind();
  OperandRecord *saved = opPtr;
  opPtr = &opA;
  A_load_op(1);
  opPtr = saved;
  memset(&conio, 0, sizeof conio);
  const cobexec::screen::FieldAccept before = cobexec::screen::g_field_accept;
  cobexec::screen::g_field_accept = deadline_field;
  g_deadline = false;
  const int64_t now = time(nullptr);
  Ascr_accept(0, 4, 0, 0);
  cobexec::screen::g_field_accept = before;
  ACSetValueShort("ACCEPT_TIMEOUT", 0, 0);
  EXPECT_TRUE(g_deadline);
  EXPECT_GE(g_deadline_seconds, now + 9);
  EXPECT_LE(g_deadline_seconds, now + 12);
  // The statement's deadline goes with it.
  EXPECT_FALSE(ApCurThread->switch_flags & kAcceptBeforeTime);
}

// Which deadline the statement's fields run under, and what its end leaves.
TEST(ScreenAccept, TheStatementsDeadline) {
  struct Case {
    const char *name;
    int32_t time_limit;   // the thread's pending explicit limit (-1 none)
    long outer_deadline;  // a deadline the thread had already (-1 none)
    int64_t seconds;      // expected deadline, seconds from now
    bool kept;            // the deadline is still there after the statement
  };
  const Case kCases[] = {
      {"an explicit limit wins over ACCEPT_TIMEOUT 10", 300, -1, 3, false},
      {"an outer statement's deadline is kept and left in place", -1, 5000, 50, true},
  };
  ObjectFiles files;
  ProgramRecord *p = load_running(files, program(kPlain));
  ASSERT_NE(p, nullptr);
  ACSetValueShort("ACCEPT_TIMEOUT", 0, 10);
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    Ainterp_bind();
    OperandRecord *saved = opPtr;
    opPtr = &opA;
    A_load_op(1);
    opPtr = saved;
    memset(&conio, 0, sizeof conio);
    AcancelAcceptBeforeTime();
    if (c.outer_deadline >= 0) AsetAcceptBeforeTime(c.outer_deadline);
    ApCurThread->timeout = c.time_limit;
    const cobexec::screen::FieldAccept before = cobexec::screen::g_field_accept;
    cobexec::screen::g_field_accept = deadline_field;
    g_deadline = false;
    const int64_t now = time(nullptr);
    Ascr_accept(0, 4, 0, 0);
    cobexec::screen::g_field_accept = before;
    EXPECT_TRUE(g_deadline);
    EXPECT_GE(g_deadline_seconds, now + c.seconds - 1);
    EXPECT_LE(g_deadline_seconds, now + c.seconds + 2);
    // The explicit limit is the statement's: none is left for the next one.
    EXPECT_EQ(ApCurThread->timeout, -1);
    EXPECT_EQ((ApCurThread->switch_flags & kAcceptBeforeTime) != 0, c.kept);
    EXPECT_EQ(ApCurThread->screen_thread.depth, 0);
  }
  AcancelAcceptBeforeTime();
  ACSetValueShort("ACCEPT_TIMEOUT", 0, 0);
}

TEST(ScreenAccept, MoreInputFieldsThanWorkAreasStopTheRun) {
  TempDir dir;
  const int status = in_child([&] {
    start_runtime_in(dir.path());
    ObjectFiles files;
    ProgramRecord *p = load_running(files, program(kPlain, 2));
    if (!p) return 1;
    accept(p, {});
    return 0;
  });
  EXPECT_EQ(status, 255);
  EXPECT_NE(read_file(dir.path() + "/err.txt").find("Screen of ACC has more input fields than its 2 ACCEPT work areas"),
            std::string::npos)
      << read_file(dir.path() + "/err.txt");
}

// A screen-state item of 5 to 9 bytes has no room for the control's
// handle and ID: it is written as a 4-byte item and the bytes after its
// fourth are left alone.
TEST(ScreenAccept, AShortScreenStateItemGetsNoHandleOrId) {
  std::string source = program(kPlain);
  const std::string item = "STATE:  .value \"0000\"", descriptor = "DSTATE: .descriptor type=10, size=4, at=STATE";
  source.replace(source.find(item), item.size(), "STATE:  .value \"0000##\"");
  source.replace(source.find(descriptor), descriptor.size(), "DSTATE: .descriptor type=10, size=6, at=STATE");
  ObjectFiles files;
  ProgramRecord *p = load_running(files, source);
  ASSERT_NE(p, nullptr);
  const Data data = accept(p, {{0, 7, false, nullptr}});
  EXPECT_EQ(std::string(reinterpret_cast<char *>(data.state()), 6), "0002##");
}

// The mouse shape of each field the display host is told about. A LINKAGE
// item that was not passed gives up through recovery slot 6 (while the
// debugger runs, the only time the decoder jumps instead of stopping): the
// field gets shape 0 and the slot is taken down, so the walk goes on.
TEST(ScreenAccept, FieldShapesRecoverFromAnUnpassedLinkageItem) {
  struct Case {
    const char *what;
    const char *descriptor;  // the field's item, operand 1
    int expected;
  };
  const Case kCases[] = {
      {"alphanumeric under MOUSE_ALPHA_SELECT 1", ".descriptor type=10, size=5, at=F", 3},
      {"numeric under MOUSE_NUMERIC_SELECT 0", ".descriptor type=16, size=5, at=F, digits=5", 0},
      {"LINKAGE item not passed", ".linkage 1\n        .descriptor type=10, size=5, at=F", 0},
  };
  ACSetValueTinyint("MOUSE_ALPHA_SELECT", 0, 1);
  ACSetValueTinyint("MOUSE_ALPHA_SHAPE", 0, 3);
  ACSetValueTinyint("MOUSE_NUMERIC_SELECT", 0, 0);
  ACSetValueTinyint("MOUSE_NUMERIC_SHAPE", 0, 4);
  const int saved_debugger = A_in_debugger;
  A_in_debugger = 1;
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    ObjectFiles files;
    ProgramRecord *p = load_running(
        files, std::string("        .program SHP\n        .version 73\n        .params 1\n        .data\nF:      .value \"abcde\"\n"
                           "        .desc\n        .word 0\nD1:     ") +
                   c.descriptor + "\n        .code\n        .byte 226\n"
                                  "        .end\n");
    ASSERT_NE(p, nullptr);
    Ainterp_bind();
    cobexec::screen::ScrnField f{};
    f.data_operand = 1;
    const int depth = Asetjmp_mark();
    OperandRecord *const output = opPtr;
    EXPECT_EQ(cobexec::screen::field_shape(f), c.expected);
    EXPECT_EQ(Asetjmp_mark(), depth);
    EXPECT_EQ(Asetjmp_find(6), nullptr);
    EXPECT_EQ(opPtr, output) << "the decoder writes where it did before";
  }
  A_in_debugger = saved_debugger;
  ACSetValueTinyint("MOUSE_ALPHA_SELECT", 0, 0);
  ACSetValueTinyint("MOUSE_ALPHA_SHAPE", 0, 0);
  ACSetValueTinyint("MOUSE_NUMERIC_SHAPE", 0, 0);
}

}  // namespace

// SCRN_PROMPT_ALL: every field is entered with prompting on, and the
// statement leaves it off again (its last redisplay shows no prompt).
std::vector<int> g_prompting;
void prompting_field(int attributes, int accept_options) {
  g_prompting.push_back(Aprompting);
  scripted_field(attributes, accept_options);
}

TEST(ScreenAccept, PromptAllSwitchesPromptingOnForEveryField) {
  struct Case {
    const char *what;
    int prompt_all;
    int want;
  };
  const Case kCases[] = {{"off", 0, 0}, {"YES", 1, 1}, {"PROTECTED", 2, 1}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    ObjectFiles files;
    ProgramRecord *p = load_running(files, program(kPlain));
    ASSERT_NE(p, nullptr);
    ACSetValueTinyint("SCRN_PROMPT_ALL", 0, static_cast<short>(c.prompt_all));
    g_prompting.clear();
    Aprompting = 0;
    accept(p, {{0, 7, false, nullptr}, {0, 7, false, nullptr}}, nullptr, nullptr, prompting_field);
    ACSetValueTinyint("SCRN_PROMPT_ALL", 0, 0);
    EXPECT_EQ(g_prompting, std::vector<int>(3, c.want));
    EXPECT_EQ(Aprompting, 0);
  }
}
