// The field ACCEPT on a pseudo-terminal, its keys played from the keyboard
// buffer: the start, the editing actions, the end with its text and value,
// the nesting levels and the limits of the field and the data area.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "kelmo/config.h"
#include "kelmo/dbcs.h"
#include "kelmo/errout.h"
#include "ui/internal/accept.h"
#include "ui/internal/context.h"
#include "ui/internal/keyboard.h"
#include "ui/internal/scrmgr.h"
#include "ui/internal/uicfg.h"
#include "ui/term/internal/common.h"
#include "ui/term/internal/keys.h"
#include "ui/internal/testterminal.h"
#include "zakterm/accept.h"
#include "zakterm/context.h"
#include "zakterm/events.h"
#include "zakterm/keyboard.h"
#include "zakterm/keymap.h"
#include "zakterm/mouse.h"
#include "zakterm/scrfield.h"
#include "zakterm/scrinit.h"
#include "zakterm/standin.h"
#include "zakterm/termbase.h"
#include "zakterm/termkeys.h"
#include "zakterm/uivars.h"

namespace {

const char kDescription[] =
    "t-accept|accept:cm=<%d,%d>:cl=<cl>:ce=<ce>:kl=\\E[D:kr=\\E[C:kh=\\E[1~:KX=\\E[3~:"
    "k1=\\EOP:km=\\E[M:li#24:co#80:\n";

std::string g_errors;
int catch_errors(const char *text) {
  g_errors += text;
  return static_cast<int>(strlen(text));
}

class Field : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(terminal_.open(kDescription, "t-accept"));
    Wkeys_reset();
    saved_num_chars_ = *Aui_w_num_chars();
    *Aui_w_num_chars() = const_cast<char *>(" 0123456789.,+-");
    ASSERT_EQ(w_init(""), 0) << Aui_w_errmsg();
    Wdefault_main();
    memset(data_, '#', sizeof data_);
    data_[sizeof data_ - 1] = 0;
  }
  void TearDown() override {
    Wkeybuf_reset();
    w_travel_ok(0);
    *Aui_w_exc_okay() = 0;
    ACSetValueTinyint("INSERT_MODE", 0, 0);
    *Aui_w_num_chars() = saved_num_chars_;
    if (*Aui_w_initialized()) w_exit(0);
    Wkeys_reset();
    terminal_.close();
  }
  // Plays the keys, then a stop code so that a fault cannot wait for the
  // terminal.
  static void keys(const std::string &text) {
    Wkeybuf_reset();
    const std::string all = text + "{-1}";
    ASSERT_EQ(w_keybuf(1, all.data(), static_cast<int>(all.size())), 1);
  }
  int accept(int size, int flags, const char *initial = "") {
    strcpy(data_, initial);
    return w_accept(data_, 2, 10, size, flags, 0);
  }
  WCONTEXT *context() const { return *Aui_WpContext(); }
  char data_[300];
  char *saved_num_chars_ = nullptr;
  TestTerminal terminal_;
};

TEST_F(Field, EditingKeysAndTheirResults) {
  struct Case {
    const char *keys;
    int size, flags;
    const char *initial;
    int code;
    const char *text;
  };
  // The expected texts follow the actions of the default key map: kl LEFT,
  // kr RIGHT, kh FIRST (the field start), KX DELETE, the erase character
  // BACKSPACE.
  const Case kCases[] = {
      {"ABC{kl}{kl}x{^M}", 10, 0, "", 13, "AxC"},
      {"ABCD{kh}{KX}{kr}{kr}{ZB}{^M}", 10, 0, "", 13, "BD"},
      {"ABC{ZB}{ZB}{^M}", 10, 0, "", 13, "A"},
      {"AB{^M}", 5, 0x400, "", 13, "AB   "},
      {"AB{^M}", 5, 0, "", 13, "AB"},
      {"{^M}", 8, 0x80, "OLD", 13, "OLD"},
      {"{kh}X{^M}", 8, 0x80, "OLD", 13, "XLD"},
      {"ABC{^M}", 2, 0, "", 13, "AB"},
      {"1a2{^M}", 6, 0x2000, "", 13, "12"},
      {"{k1}{^M}", 6, 0, "", 13, ""},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.keys);
    keys(c.keys);
    EXPECT_EQ(accept(c.size, c.flags, c.initial), c.code);
    EXPECT_STREQ(data_, c.text);
    EXPECT_EQ(WacceptCount, 0);
    EXPECT_EQ(Wentry_depth(), 0);
    EXPECT_EQ(WacceptRow, -1);
    Wkeybuf_reset();
  }
}

TEST_F(Field, AScreenThatKeepsFieldsRecordsTheAcceptedWidth) {
  ASSERT_GT(Wregister_Wfield_class(), 0);
  keys("AB{^M}");
  EXPECT_EQ(accept(7, 0), 13);
  auto *f = static_cast<WField *>(H_get(WgetScreenField(2, 10), Wfield_class));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->size, 7);
  EXPECT_EQ(f->line, 2);
  EXPECT_EQ(f->column, 10);
}

TEST_F(Field, AFixedLengthUpdateKeepsItsLength) {
  // A blank prompt and an update: the data length is the width, so DELETE
  // does not shorten the field, and the whole field comes back with 0x400.
  keys("{KX}{^M}");
  EXPECT_EQ(accept(6, 0x480, "ABC"), 13);
  EXPECT_STREQ(data_, "BC    ");
}

TEST_F(Field, AutoTerminateAndAFullField) {
  keys("ABCD");
  EXPECT_EQ(accept(3, 0x100), 0);
  EXPECT_STREQ(data_, "ABC");
  EXPECT_EQ(WautoTerminated, 1);
  int key = 0, value = 0, action = 0;
  ASSERT_EQ(Wget_key(&key, &value, &action, -1, -1, 0, 0, 0), 1);
  EXPECT_EQ(key, 'D');
  Wkeybuf_reset();
  // Without auto-terminate a full field refuses the next character.
  keys("ABCD{^M}");
  EXPECT_EQ(accept(3, 0), 13);
  EXPECT_STREQ(data_, "ABC");
  EXPECT_EQ(WautoTerminated, 0);
}

TEST_F(Field, ZeroWidthWithAutoTerminateEndsAtOnce) {
  EXPECT_EQ(w_begin_accept(data_, 2, 10, 0, 0x100, 0, 0, 0), 0);
  EXPECT_EQ(WautoTerminated, 1);
  EXPECT_EQ(*Aui_w_out_cursor(), 0);
  EXPECT_EQ(Wentry_depth(), 0);
  EXPECT_EQ(WacceptCount, 0);
}

TEST_F(Field, AHaltedScreenManagerAcceptsNothing) {
  Whalted = 1;
  const int r = w_begin_accept(data_, 2, 10, 5, 0, 0, 0, 0);
  Whalted = 0;
  EXPECT_EQ(r, 0);
  EXPECT_EQ(*Aui_w_exception(), 1);
  EXPECT_EQ(Wentry_depth(), 0);
}

TEST_F(Field, TravelAndExceptionKeys) {
  keys("A\t");
  EXPECT_EQ(accept(5, 0), 9);  // Tab ends the field without travel too
  EXPECT_EQ(*Aui_w_travel_key(), 0);
  w_travel_ok(1);
  keys("A\t");
  EXPECT_EQ(accept(5, 0), 9);
  EXPECT_EQ(*Aui_w_travel_key(), 17);
  // ERASE_NEXT blanks to the end, then travels (or goes on).
  ASSERT_EQ(w_map_key(14, 24, 0), 1);
  keys("ABC{kl}\x0e");
  EXPECT_EQ(accept(5, 0), 0);
  EXPECT_EQ(*Aui_w_travel_key(), 24);
  EXPECT_STREQ(data_, "AB");
  w_travel_ok(0);
  keys("ABC{kl}\x0eX{^M}");
  EXPECT_EQ(accept(5, 0), 13);
  EXPECT_EQ(*Aui_w_travel_key(), 0);
  EXPECT_STREQ(data_, "ABX");
  *Aui_w_exc_okay() = 1;
  keys("A{k1}");
  EXPECT_EQ(accept(5, 0), 1);
  EXPECT_EQ(*Aui_w_exception(), 1);
  EXPECT_STREQ(data_, "A");
}

TEST_F(Field, EraseAllAndEraseToTheEndOfTheScreen) {
  ASSERT_EQ(w_map_key(5, 21, 0), 1);
  keys("ABC\x05");
  EXPECT_EQ(accept(5, 0), -21);
  EXPECT_STREQ(data_, "");
  ASSERT_EQ(w_map_key(5, 26, 0), 1);
  keys("ABCD{kl}{kl}\x05");
  EXPECT_EQ(accept(5, 0), -26);
  EXPECT_STREQ(data_, "AB");
}

TEST_F(Field, InsertModes) {
  ACSetValueTinyint("INSERT_MODE", 0, 1);
  keys("ABC{kl}{kl}x{^M}");
  EXPECT_EQ(accept(10, 0), 13);
  EXPECT_STREQ(data_, "AxBC");
  // Toggled twice it is as it was.
  ASSERT_EQ(w_map_key(20, 14, 0), 1);  // ^T toggles
  keys("ABC{kl}{kl}\x14\x14x{^M}");
  EXPECT_EQ(accept(10, 0), 13);
  EXPECT_STREQ(data_, "AxBC");
  EXPECT_EQ(ACGetValueTinyint("INSERT_MODE", 0), 1);
}

TEST_F(Field, AnEventEndsTheAcceptWithItsTerminationCode) {
  ASSERT_EQ(w_begin_accept(data_, 2, 10, 5, 0, 0, 0, 0), 1);
  EXPECT_EQ(WacceptCount, 1);
  EXPECT_EQ(Wentry_depth(), 1);
  WEVENT e;
  memset(&e, 0, sizeof e);
  e.type = 1;  // Cmd-Close
  e.window = 7;
  ASSERT_EQ(Wevent(&e), 1);
  WINPUT_RESULT result = {5, 5};
  WEVENT got;
  memset(&got, 0, sizeof got);
  EXPECT_EQ(w_process_input(1, &result, &got, -1), 0);
  EXPECT_EQ(result.code, -102);
  EXPECT_EQ(result.mouse, 0);
  EXPECT_EQ(got.type, 1);
  EXPECT_EQ(*Aui_w_exception(), 1);
  EXPECT_EQ(WcountPendingEvents(), 0);
  EXPECT_EQ(WacceptCount, 0);
  EXPECT_EQ(Wentry_depth(), 0);
  WEVENT last;
  w_last_event(&last);
  EXPECT_EQ(last.type, 1);
}

TEST_F(Field, TheContextEndsItsAcceptFromOutside) {
  for (int operation : {CONTEXT_END_ACCEPT_KEEP, CONTEXT_END_ACCEPT}) {
    SCOPED_TRACE(operation);
    const int accepts = WacceptCount;
    if (operation == CONTEXT_END_ACCEPT_KEEP) {
      ASSERT_EQ(w_begin_accept(data_, 2, 10, 5, 0, 0, 0, 0), 1);
    }
    WEVENT e;
    memset(&e, 0, sizeof e);
    e.type = 1;
    e.window = Wmain_canvas;
    ASSERT_EQ(Wevent(&e), 1);
    EXPECT_EQ(w_context(operation, static_cast<int>(WhContext), nullptr), 0);
    EXPECT_EQ(WcountPendingEvents(), 0);
    if (operation == CONTEXT_END_ACCEPT_KEEP) {
      // The entry goes on.
      EXPECT_EQ(context()->accept_state, 1);
      EXPECT_EQ(WacceptCount, accepts + 1);
    } else {
      EXPECT_EQ(context()->accept_state, 0);
      EXPECT_EQ(WacceptCount, 0);
      EXPECT_EQ(Wentry_depth(), 0);
    }
  }
}

TEST_F(Field, WithoutWaitingAndWithoutInputTheStepWaits) {
  ASSERT_EQ(w_begin_accept(data_, 2, 10, 5, 0, 0, 0, 0), 1);
  WINPUT_RESULT result = {0, 0};
  EXPECT_EQ(w_process_input(0, &result, nullptr, -1), 1);
  keys("Z{^M}");
  EXPECT_EQ(w_input_avail(static_cast<int>(WhContext)), 1);
  EXPECT_EQ(w_input_avail(123456), 0);
  int steps = 0;
  while (w_process_input(0, &result, nullptr, -1) && steps < 10) ++steps;
  EXPECT_EQ(result.code, 13);
  EXPECT_STREQ(data_, "Z");
}

TEST_F(Field, TheWidestFieldIsOneLineOfCells) {
  // A window wider than the cells' room: the field is cut to the room, and
  // the data area gets at most 199 characters and a NUL.
  Aui_w_wind()->columns = 400;
  std::string many(300, 'x');
  keys(many + "{^M}");
  EXPECT_EQ(accept(-1, 0), 13);
  EXPECT_EQ(Wmax_acpt_size, kFieldRoom);
  EXPECT_EQ(strlen(data_), static_cast<size_t>(W_ACCEPT_TEXT_MAX));
  EXPECT_EQ(data_[W_ACCEPT_TEXT_MAX + 1], '#');  // nothing written past the NUL
  Wkeybuf_reset();
  Aui_w_wind()->columns = 80;
  // At column 70 of 80 a field of size -1 takes 10 characters.
  keys("ABCDEFGHIJKL{^M}");
  strcpy(data_, "");
  EXPECT_EQ(w_accept(data_, 2, 70, -1, 0, 0), 13);
  EXPECT_STREQ(data_, "ABCDEFGHIJ");
  EXPECT_EQ(Wmax_acpt_size, 10);
}

TEST_F(Field, TenNestingLevelsAreKept) {
  unsetenv("WARNING_ON_RECURSIVE_ACCEPTS");
  const AEPrintfFunc saved = RegisterEPrintf(catch_errors);
  g_errors.clear();
  // The warning shows a message box; Enter answers it.
  keys("{^M}");
  for (int level = 1; level <= 11; ++level) {
    context()->accept_state = static_cast<int16_t>(level);
    EXPECT_EQ(Wenter(1), 1);
  }
  RegisterEPrintf(saved);
  EXPECT_EQ(Wentry_depth(), 11);
  EXPECT_NE(g_errors.find("ACCEPT recursion limit reached!\nEntry_depth: 10"), std::string::npos)
      << g_errors;
  // Leaving the eleventh level restores nothing; the tenth gives back what
  // it saved.
  context()->accept_state = 99;
  Wleave();
  EXPECT_EQ(context()->accept_state, 99);
  Wleave();
  EXPECT_EQ(context()->accept_state, 10);
  for (int level = 9; level >= 1; --level) {
    Wleave();
    EXPECT_EQ(context()->accept_state, level);
  }
  EXPECT_EQ(Wentry_depth(), 0);
  Wleave();  // nothing at depth 0
  EXPECT_EQ(Wentry_depth(), 0);
  // The warning can be turned off.
  setenv("WARNING_ON_RECURSIVE_ACCEPTS", "1", 1);
  g_errors.clear();
  RegisterEPrintf(catch_errors);
  for (int i = 0; i < 11; ++i) Wenter(1);
  RegisterEPrintf(saved);
  for (int i = 0; i < 11; ++i) Wleave();
  unsetenv("WARNING_ON_RECURSIVE_ACCEPTS");
  EXPECT_EQ(g_errors, "");
}

TEST_F(Field, AResizeToThePresentSizeIsRefused) {
  WremoveEvents(W_EVENT_STACK_SIZE);
  const uint32_t window = Wmain_canvas;
  ASSERT_NE(window, 0u);
  struct Case {
    int lines, columns;  // hundredths
    int action;
  };
  // The main window is 24 by 80 cells; a size one hundredth below it counts
  // as the same.
  const Case kCases[] = {
      {2400, 8000, 3}, {2399, 7999, 3}, {2300, 8000, 0}, {2400, 7000, 0}, {2398, 8000, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(testing::Message() << c.lines << " " << c.columns);
    WEVENT e;
    memset(&e, 0, sizeof e);
    e.type = 4114;
    e.window = window;
    e.data1 = static_cast<int16_t>(c.lines);
    e.data2 = c.columns;
    int action = 0;
    Wevent_with_action(&e, &action);
    EXPECT_EQ(action, c.action);
    // Only the newest resize of a window is queued.
    EXPECT_LE(WcountPendingEvents(), 1);
  }
  WremoveEvents(W_EVENT_STACK_SIZE);
}

// An edit-image routine of a picture like Z(4)9: the digits right-justified
// in five cells, the fill character before them, at least one digit; the
// cursor on the last cell.
int g_edits = 0, g_last_sign = 0;
int right_justify(char *text, int sign, char *output, int, int fill) {
  ++g_edits;
  g_last_sign = sign;
  char digits[8];
  int n = 0;
  for (const char *p = text; *p && n < 5; ++p)
    if (*p >= '0' && *p <= '9') digits[n++] = *p;
  while (n > 1 && digits[0] == '0') {
    memmove(digits, digits + 1, static_cast<size_t>(--n));
  }
  if (n == 0) digits[n++] = '0';
  for (int i = 0; i < 5 - n; ++i) output[i] = static_cast<char>(fill);
  memcpy(output + 5 - n, digits, static_cast<size_t>(n));
  output[5] = 0;
  return 4;
}

TEST_F(Field, ANumericEditedFieldGoesThroughTheEditImage) {
  g_edits = 0;
  *Aui_w_dec_digits() = 0;
  *Aui_w_format() = reinterpret_cast<void *>(right_justify);
  keys("-12{^M}");
  EXPECT_EQ(accept(5, 0x2000), 13);
  EXPECT_GT(g_edits, 1);
  EXPECT_EQ(g_last_sign, '-');
  EXPECT_STREQ(data_, "   12");
  EXPECT_EQ(*Aui_w_format(), nullptr);  // it served one ACCEPT
  // The next ACCEPT has no routine: the field is plain again.
  keys("-12{^M}");
  EXPECT_EQ(accept(5, 0x2000), 13);
  EXPECT_STREQ(data_, "-12");
}

TEST_F(Field, ASingleShiftPairIsOneCell) {
  const short saved = Aget_dbc_set();
  Aset_dbc_set(1);
  keys("A\x8e\xb1" "B{^M}");
  const int code = accept(5, 0);
  Aset_dbc_set(saved < 0 ? 0 : saved);
  EXPECT_EQ(code, 13);
  EXPECT_STREQ(data_, "A\x8e\xb1" "B");
  // The pair counts as one cell of the field's width.
  Aset_dbc_set(1);
  keys("\x8e\xb1\x8e\xb2X{^M}");
  const int full = accept(2, 0);
  Aset_dbc_set(saved < 0 ? 0 : saved);
  EXPECT_EQ(full, 13);
  EXPECT_STREQ(data_, "\x8e\xb1\x8e\xb2");
  // Without double-byte set 1 the prefix is a byte of its own.
  Aset_dbc_set(0);
  keys("\x8e\xb1{^M}");
  EXPECT_EQ(accept(5, 0), 13);
  Aset_dbc_set(saved < 0 ? 0 : saved);
  EXPECT_STREQ(data_, "\x8e\xb1");
  EXPECT_EQ(WautoTerminated, 0);
}

// A mouse report from the terminal: button 0 pressed, 3 released; the
// position counts from the screen's corner.
std::string mouse_report(int button, int line, int column) {
  std::string r = "\033[M";
  r += static_cast<char>(32 + button);
  r += static_cast<char>(33 + column);
  r += static_cast<char>(33 + line);
  return r;
}

TEST_F(Field, AMouseSelectionIsDeletedOrTypedOver) {
  ASSERT_EQ(w_mouse(10, nullptr), 1);
  struct Case {
    const char *after;  // the keys once the selection is made
    const char *text;
  };
  // "ABCDEF" in the field at column 10; the press at column 11 and the
  // move to column 14 select "BCD".
  const Case kCases[] = {{"{KX}{^M}", "AEF"}, {"x{^M}", "AxEF"}, {"{kl}{^M}", "ABCDEF"}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.after);
    strcpy(data_, "");
    ASSERT_EQ(w_begin_accept(data_, 2, 10, 10, 0, 0, 0, 0), 1);
    WINPUT_RESULT r = {0, 0};
    keys("ABCDEF");
    for (int i = 0; i < 6; ++i) ASSERT_EQ(Wprocess_accept(&r), 1);
    Wkeybuf_reset();
    const std::string press = mouse_report(0, 2, 11);
    ASSERT_EQ(write(terminal_.master(), press.data(), press.size()), static_cast<ssize_t>(press.size()));
    ASSERT_EQ(Wprocess_accept(&r), 1);
    EXPECT_EQ(Wsel_state, 1);
    // The pointer moves to column 14 (a report sets the position), then a
    // move key extends the selection there.
    const std::string there = mouse_report(3, 2, 14);
    ASSERT_EQ(write(terminal_.master(), there.data(), there.size()), static_cast<ssize_t>(there.size()));
    usleep(20000);
    *Aui_w_timeout() = 100;
    int k = 0;
    while (!wb_input_as_getkey(&k)) {
    }
    int code = 0;
    EXPECT_EQ(Wterminating_mouse_event(('M' << 8) | 'v', &code, 2, 10, 1, 10, 6), -1);
    int64_t cells[6];
    unsigned char attrs[6];
    wb_get_map(cells, attrs, 2, 10, 6, 1);
    EXPECT_EQ(attrs[1], attrs[2]);
    EXPECT_NE(attrs[0], attrs[1]) << "the selected cells are shown swapped";
    EXPECT_EQ(attrs[0], attrs[4]);
    // The release ends the selection.
    keys(std::string("{ML}") + c.after);
    int steps = 0;
    while (Wprocess_accept(&r) && steps < 10) {
      ++steps;
      if (steps == 1) {
        EXPECT_EQ(Wsel_state, 2);
      }
    }
    w_cancel_accept();
    EXPECT_EQ(r.code, 13);
    EXPECT_STREQ(data_, c.text);
    EXPECT_EQ(Wsel_state, 0);
    wb_get_map(cells, attrs, 2, 10, 6, 1);
    EXPECT_EQ(attrs[1], attrs[0]) << "the highlight is gone";
  }
}

TEST_F(Field, TextMode) {
  struct Case {
    const char *keys;
    int size;
    int code;
    const char *text;
    int input_error;
  };
  // Video flag 8: characters go after the data; a line ending in "&"
  // goes on; a "#" followed by another character ends the entry, "##"
  // keeps one "#" less; a character for a full field is an input error.
  const Case kCases[] = {
      {"AB&{^M}CD{^M}", 10, 13, "ABCD", 0},
      {"AB#C", 10, 0, "AB", 0},
      {"AB##C{^M}", 10, 13, "ABC", 0},
      {"ABCD", 3, 0, "ABC", 1},
      {"AB{kl}{kl}C{^M}", 10, 13, "ABC", 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.keys);
    keys(c.keys);
    strcpy(data_, "");
    EXPECT_EQ(w_xaccept(data_, 2, 10, c.size, 0, 8, 0, 0), c.code);
    EXPECT_STREQ(data_, c.text);
    EXPECT_EQ(*Aui_w_input_error(), c.input_error);
  }
}

TEST_F(Field, DoubleByteCharactersTakeTwoCells) {
  struct Case {
    const char *keys;
    int size;
    const char *text;
  };
  // Set 4: lead and trail bytes 0xA1 to 0xFE.
  const Case kCases[] = {
      {"A\xb0\xa1" "B{^M}", 6, "A\xb0\xa1" "B"},
      {"\xb0\xa1" "B{kh}{KX}{^M}", 6, "B"},           // deleted whole
      {"A\xb0\xa1{^M}", 2, "A"},                      // the first byte does not fit
      {"\xb0\xa1" "C{^M}", 1, "C"},                   // nor in a field of one
  };
  const short saved = Aget_dbc_set();
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.keys);
    Aset_dbc_set(4);
    keys(c.keys);
    const int code = accept(c.size, 0);
    Aset_dbc_set(saved < 0 ? 0 : saved);
    EXPECT_EQ(code, 13);
    EXPECT_STREQ(data_, c.text);
  }
}

TEST_F(Field, ThaiCellsFollowTheCursorRules) {
  // TIS-620: 0xA1 a consonant, 0xD4 a vowel above, 0xE8 a tone mark, 0xD3
  // SARA AM, 0xD2 SARA AA. A mark the cursor does not advance over joins
  // the cell before it; the data area gets every byte of each cell.
  struct Case {
    const char *name, *keys;
    int size;
    const char *text;
  };
  const Case kCases[] = {
      {"a tone mark joins its consonant", "\xa1\xe8{^M}", 5, "\xa1\xe8"},
      {"consonant, vowel and tone make one cell", "\xa1\xd4\xe8" "B{^M}", 5, "\xa1\xd4\xe8" "B"},
      // Two vowels do not stack: the second takes the last cell, and the
      // field of two is full.
      {"a second vowel takes a cell", "\xa1\xd4\xd4X{^M}", 2, "\xa1\xd4\xd4"},
      {"a tone after three bytes takes a cell", "\xa1\xd4\xe8\xe8X{^M}", 2, "\xa1\xd4\xe8\xe8"},
      {"SARA AM after a cell of two is refused", "\xa1\xd4\xd3X{^M}", 5, "\xa1\xd4X"},
      {"SARA AM after a consonant is its own cell", "\xa1\xd3X{^M}", 3, "\xa1\xd3X"},
      {"a deleted cell leaves SARA AM as SARA AA", "A\xa1\xd3{kl}{kl}{KX}{^M}", 5, "A\xd2"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    Wthai = 1;
    keys(c.keys);
    const int code = accept(c.size, 0);
    Wthai = 0;
    EXPECT_EQ(code, 13);
    EXPECT_STREQ(data_, c.text);
  }
}

TEST_F(Field, AThaiCursorIsAtTheEndByItsDisplayColumn) {
  // One cell of three bytes in a field of four: the cursor, at offset 1, is
  // at column 3, the last one. Without THAI it is not at the end.
  struct Case {
    int thai, at_end;
  };
  const Case kCases[] = {{1, 1}, {0, 0}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.thai);
    Wthai = static_cast<unsigned char>(c.thai);
    keys("{kr}{^M}");
    const int code = accept(4, 0x80, "\xa1\xd4\xe8");
    Wthai = 0;
    EXPECT_EQ(code, 13);
    EXPECT_EQ(context()->field.at_end, c.at_end);
  }
}

TEST_F(Field, GetsReadsALineAtTheCursor) {
  keys("hello{^M}");
  EXPECT_EQ(w_gets(data_), data_);
  EXPECT_STREQ(data_, "hello");
}

TEST_F(Field, PeekForAGoto) {
  WremoveEvents(W_EVENT_STACK_SIZE);
  WEVENT e;
  memset(&e, 0, sizeof e);
  e.type = 1;
  e.window = Wmain_canvas;
  Wevent(&e);
  WEVENT got;
  EXPECT_EQ(w_peek_goto(&got), 0);  // the oldest is no goto: it stays
  EXPECT_EQ(WcountPendingEvents(), 1);
  WremoveEvents(W_EVENT_STACK_SIZE);
  e.type = 3;
  e.control = 5;
  Wevent(&e);
  *Aui_w_travel_key() = 0;
  EXPECT_EQ(w_peek_goto(&got), 1);
  EXPECT_EQ(got.type, 3);
  EXPECT_EQ(*Aui_w_travel_key(), 34);
  EXPECT_EQ(WcountPendingEvents(), 0);
  // An activation is taken too while ECN_2340 is set.
  e.type = 6;
  e.control = 0;
  int forced = 8;
  Wevent_with_action(&e, &forced);
  EXPECT_EQ(w_peek_goto(&got), 1);
  EXPECT_EQ(got.type, 6);
  ACSetValueBool("ECN_2340", 0, 0);
  Wevent_with_action(&e, &forced);
  EXPECT_EQ(w_peek_goto(&got), 0);
  ACSetValueBool("ECN_2340", 0, 1);
  WremoveEvents(W_EVENT_STACK_SIZE);
}

TEST_F(Field, StandardActionsOfExceptionValues) {
  ASSERT_EQ(w_map_exc(5, '$'), 1);
  ASSERT_EQ(w_map_exc(7, '%'), 1);
  EXPECT_EQ(Wprocess_std_actions(5), 1);
  EXPECT_EQ(Wprocess_std_actions(6), 0);  // no action
  EXPECT_EQ(Wprocess_std_actions(7), 0);  // help needs a control in entry
  w_map_exc(0, 0);
}

TEST_F(Field, MousePointerMoves) {
  struct Case {
    int operation;
    int line, column;  // cells, hundredths or units by the operation
    int want_line, want_column;
  };
  // The main window is the screen, 24 by 80.
  const Case kCases[] = {
      {3, 5, 10, 5, 10},      {3, 30, 100, 23, 79}, {4, -3, -4, 0, 0},
      {23, 550, 1020, 5, 10}, {25, 7, 8, 7, 8},     {26, 99, 99, 23, 79},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.operation);
    W_MOUSE m;
    memset(&m, 0, sizeof m);
    m.line = static_cast<int16_t>(c.line);
    m.column = static_cast<int16_t>(c.column);
    m.line_hundredths = c.line;
    m.column_hundredths = c.column;
    m.line_units = c.line;
    m.column_units = c.column;
    w_mouse(c.operation, &m);
    EXPECT_EQ(m.line_units, c.want_line);
    EXPECT_EQ(m.column_units, c.want_column);
  }
  EXPECT_EQ(w_mouse(3, nullptr), 0);
}

TEST(FieldCells, CopyIntoCells) {
  struct Case {
    const char *text;
    int count;
    const char *cells;  // the low bytes, '|' for a 10
    int result;
  };
  const Case kCases[] = {
      {"ABC", 0, "ABC", 3},
      {"AB\r\nC", 0, "AB", 2},
      {"AB CDEF", 5, "AB ", 3},       // cut back after the last blank
      {"ABCDEFG", 5, "ABCDE", 5},     // no blank: the whole count
      {"ABCDE", 5, "ABCDE", 5},       // exactly the count: no cut
      {"AB\nC", 5, "AB|", 3},
      {"AB\rC", 5, "AB|", 4},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    int64_t cells[16];
    for (int64_t &cell : cells) cell = -1;
    EXPECT_EQ(Wcopy_byte_to_wdata(cells, c.text, c.count), c.result);
    const size_t n = strlen(c.cells);
    for (size_t i = 0; i < n; ++i) EXPECT_EQ(cells[i], c.cells[i] == '|' ? 10 : c.cells[i]) << i;
    if (c.count) EXPECT_EQ(cells[n], 0);
    else EXPECT_EQ(cells[n], -1);  // nothing stored after the cells
  }
}

TEST(FieldCells, CopyOutOfCells) {
  const int64_t cells[] = {'1', '2', 'D', '5', 0};
  char text[8];
  const char saved_mark = *Aui_w_intdec();
  *Aui_w_intdec() = 'D';
  EXPECT_EQ(Wcopy_wdata_to_byte(text, cells, 3), 3);
  EXPECT_EQ(std::string(text, 3), "12D");  // no edit-image routine: as it is
  EXPECT_EQ(Wcopy_wdata_to_byte(text, cells, 0), 0);
  const int64_t empty[] = {0};
  EXPECT_EQ(Wcopy_wdata_to_byte(text, empty, 5), 0);
  *Aui_w_intdec() = saved_mark;
}

TEST(TerminationKeys, ByActionClass) {
  struct Case {
    int key, action;
    unsigned char exc_okay;
    int result, exception, termination;
  };
  // Action classes of the key map: 2048 terminate, 3072 exception, 3584
  // exception with the value -1; bits 9 to 11 equal to 4 mark termination.
  const Case kCases[] = {
      {13, 2048, 0, 1, 0, 1},   {9, 2065, 0, 1, 0, 1},    {1, 3072, 0, 0, 0, 0},
      {1, 3072, 1, 1, 1, 0},    {-100, 3072, 0, 1, 1, 0}, {-1, 3584, 0, 1, 1, 0},
      {0, 6, 0, 0, 0, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(testing::Message() << c.key << " " << c.action);
    *Aui_w_exc_okay() = c.exc_okay;
    EXPECT_EQ(Wtermination_key(c.key, c.action), c.result);
    EXPECT_EQ(*Aui_w_exception(), c.exception);
    EXPECT_EQ(*Aui_w_termination(), c.termination);
  }
  *Aui_w_exc_okay() = 0;
}

int g_accepted_key = 0;
int accept_only(int key) { return key == g_accepted_key; }

TEST(TerminationKeys, TheHookAcceptsAnExceptionKey) {
  *Aui_w_term_key() = accept_only;
  g_accepted_key = 2;
  EXPECT_EQ(Wtermination_key(1, 3072), 0);
  EXPECT_EQ(Wtermination_key(2, 3072), 1);
  *Aui_w_term_key() = nullptr;
}

}  // namespace
