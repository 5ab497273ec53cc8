// The compound screen settings: the hot-key table, key maps from KEYSTROKE
// and MENU_ITEM, and the simple variables of KEYBOARD, SCREEN and MOUSE;
// and the key handling table of the ACCEPT's end.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kelmo/astring.h"
#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/neighbours.h"
#include "runtime/internal/rtaccept.h"
#include "runtime/internal/program.h"
#include "runtime/internal/rtscreen.h"
#include "runtime/internal/thread.h"
#include "zakterm/keymap.h"
#include "zakterm/uivars.h"

namespace {

// Sets a function variable the way the configuration store does.
void set(void *(*routine)(const char *, AHandle, long, int), const char *name, const char *text, int show = 0) {
  // A null text leaves the handle at 0, which the key setters take as a request to reset.
  AHandle h = 0;
  if (text) {
    h = ASTRINGNew("setting", 64, __FILE__, __LINE__, "setting");
    ASTRINGAppend(h, text, __FILE__, __LINE__, "setting");
  }
  routine(name, h, 0, show);
  // The string dies right after the call, so a setter that kept a pointer into it instead of a
  // copy would leave the table with a dangling name.
  if (h) ASTRINGDelete(h, __FILE__, __LINE__);
}

// Packs two characters as set_keys_and_menu does: k5 is 27445.
constexpr int key2(char a, char b) { return a * 256 + b; }

// The hot-key table and key map are global to the process, so each test starts and ends with an
// empty table.
class ScreenSettings : public ::testing::Test {
 protected:
  void SetUp() override { set(set_hot_key, "HOT_KEY", nullptr); }
  void TearDown() override {
    set(set_hot_key, "HOT_KEY", nullptr);
    // Tests remap k5; this puts back exception 5 for whichever test runs next.
    w_map_key(key2('k', '5'), W_ACTION_EXCEPTION, 5);
  }
};

TEST_F(ScreenSettings, HotKeyEntries) {
  set(set_hot_key, "HOT_KEY", "PROG=TIMEOUT");
  EXPECT_EQ(Ahotkey[0].first, -100);
  EXPECT_EQ(Ahotkey[0].last, -100);
  ASSERT_NE(Ahotkey[0].program, nullptr);
  EXPECT_STREQ(Ahotkey[0].program, "PROG");
  set(set_hot_key, "HOT_KEY", "OTHER=5,9");
  EXPECT_EQ(Ahotkey[1].first, 5);
  EXPECT_EQ(Ahotkey[1].last, 9);
  // The result is the slot number plus one, with 0 for no match: 7 lies in 5 to 9 in slot 1, so 2
  // is expected.
  EXPECT_EQ(find_hot_key(7), 2);
  EXPECT_EQ(find_hot_key(-100), 1);
  EXPECT_EQ(find_hot_key(10), 0);
  set(set_hot_key, "HOT_KEY", "PROG=2");
  // A first key of 0 removes every entry of the program, and only those.
  set(set_hot_key, "HOT_KEY", "PROG=0");
  // PROG held slot 0 (TIMEOUT) and slot 2 (key 2), with OTHER between them in slot 1.
  EXPECT_EQ(Ahotkey[0].first, 0);
  EXPECT_EQ(Ahotkey[2].first, 0);
  EXPECT_EQ(Ahotkey[1].first, 5);
  // Without "=" nothing happens.
  set(set_hot_key, "HOT_KEY", "NOTHING");
  EXPECT_EQ(Ahotkey[0].first, 0);
}

TEST_F(ScreenSettings, HotKeyTableHoldsSixteen) {
  // Entry 17 finds no free slot and is dropped, so key 17 is not found while slot 15 still holds
  // key 16.
  for (int i = 1; i <= 17; ++i) set(set_hot_key, "HOT_KEY", ("P=" + std::to_string(i)).c_str());
  EXPECT_EQ(Ahotkey[15].first, 16);
  EXPECT_EQ(find_hot_key(17), 0);
}

TEST_F(ScreenSettings, KeystrokeMapsKeys) {
  struct Case {
    const char *text;
    int code, action, value;
  };
  // These cover the forms of a key word: a caret with a letter, a two-character name and a decimal
  // code. The last case adds a flag, giving 3072 + 8192 = 11264.
  const Case kCases[] = {
      {"EDIT=BACKSPACE ^H", 8, 8, 0},
      {"TERMINATE=13 ^M", 13, 2048, 13},
      {"EXCEPTION=77 k5", key2('k', '5'), 3072, 77},
      {"DATA=65 200", 200, 0, 65},
      {"EXCEPTION=3 INVALID=YES k3", key2('k', '3'), 3072 | 8192, 3},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    set(set_keys_and_menu, "KEYSTROKE", c.text);
    // Starts at -1, which no case expects, so an action that is not written would show.
    int action = -1;
    EXPECT_EQ(Wmapkey(c.code, &action), c.value);
    EXPECT_EQ(action, c.action);
  }
  // The last case left INVALID set on k3; later tests should find the plain exception again.
  w_map_key(key2('k', '3'), W_ACTION_EXCEPTION, 3);
}

TEST_F(ScreenSettings, KeystrokeHotKeyTakesAFreeEntry) {
  set(set_keys_and_menu, "KEYSTROKE", "HOT_KEY=PROG k5");
  // Slot 0 gives the marker -1000, which the key must yield and find_hot_key must resolve.
  EXPECT_EQ(Ahotkey[0].first, -1000);
  EXPECT_EQ(Ahotkey[0].mapped, key2('k', '5'));
  int action = 0;
  EXPECT_EQ(Wmapkey(key2('k', '5'), &action), -1000);
  EXPECT_EQ(action, W_ACTION_TERMINATE);
  EXPECT_EQ(find_hot_key(-1000), 1);
  // Mapping the key again removes the entry.
  set(set_keys_and_menu, "KEYSTROKE", "EXCEPTION=5 k5");
  EXPECT_EQ(Ahotkey[0].first, 0);
}

TEST_F(ScreenSettings, KeystrokeErrorsMapNothing) {
  // The reasons in order: two words that give a value, an unknown word, no key, and a caret
  // without a letter.
  const char *const kBad[] = {"DATA=1 EXCEPTION=2 k6", "BOGUS=1 k6", "EXCEPTION=9", "EXCEPTION=9 ^"};
  for (const char *text : kBad) {
    SCOPED_TRACE(text);
    set(set_keys_and_menu, "KEYSTROKE", text);
    int action = 0;
    // 6 is the value k6 had before, so the refused entries have not replaced it.
    EXPECT_EQ(Wmapkey(key2('k', '6'), &action), 6);
  }
}

TEST_F(ScreenSettings, KeyboardAndScreenKeywords) {
  struct Case {
    const char *text;
    const char *variable;
    int value;
  };
  // The cases cover the lower limit of SIZE, the fixed mode of ALPHA_UPDATES, negative numbers,
  // single-letter choices and two entries in one text.
  const Case kCases[] = {
      {"SIZE=0,0", "SCRN_SIZE_ROWS", 1},
      {"SIZE=0,0", "SCRN_SIZE_COLS", 1},
      {"ALPHA_UPDATES=N", "SCRN_ALPHA_UPDATES", 3},
      {"ERROR_LINE=-2", "SCRN_ERROR_LINE", -2},
      {"CHECK_NUMBERS=V", "KBD_CHECK_NUMBERS", 2},
      {"CHECK_NUMBERS=N", "KBD_CHECK_NUMBERS", 0},
      {"AUTO_RETURN=13 JUSTIFY=L", "SCRN_JUSTIFY", 1},
      {"AUTO_RETURN=13", "KBD_AUTO_RETURN", 13},
      {"EDITED_UPDATES=F", "SCRN_EDITED_UPDATES", 1},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    set(set_keyboard_mouse_screen, "SCREEN", c.text);
    // Variables are read back through the getter of the type they were stored with: these four are
    // tiny integers, the rest in the table are shorts.
    const int got = !strcmp(c.variable, "SCRN_ALPHA_UPDATES") || !strcmp(c.variable, "KBD_CHECK_NUMBERS") ||
                            !strcmp(c.variable, "SCRN_JUSTIFY") || !strcmp(c.variable, "SCRN_EDITED_UPDATES")
                        ? ACGetValueTinyint(c.variable, 0)
                        : ACGetValueShort(c.variable, 0);
    EXPECT_EQ(got, c.value);
  }
  set(set_keyboard_mouse_screen, "KEYBOARD", "CASE=U ERROR_BELL=A");
  EXPECT_EQ(ACGetValueByte("KBD_CASE", 0), 'U');
  EXPECT_TRUE(ACGetValueBool("SCRN_WARN", 0));
  EXPECT_TRUE(ACGetValueBool("SCRN_ERROR_BELL", 0));
  // An unknown keyword stops the parsing: the entries before it hold.
  set(set_keyboard_mouse_screen, "KEYBOARD", "CASE=L NONSENSE=1 AUTO_RETURN=7");
  EXPECT_EQ(ACGetValueByte("KBD_CASE", 0), 'L');
  // Still 13 from the cases above, since AUTO_RETURN=7 stands after the unknown word.
  EXPECT_EQ(ACGetValueShort("KBD_AUTO_RETURN", 0), 13);
  set(set_keyboard_mouse_screen, "MOUSE", "NUMERIC=C,WAIT CURRENT=NONE");
  EXPECT_EQ(ACGetValueTinyint("MOUSE_NUMERIC_SELECT", 0), 2);
  EXPECT_EQ(ACGetValueTinyint("MOUSE_NUMERIC_SHAPE", 0), 4);
  // NONE is not a shape name, so the arrow (1) is stored.
  EXPECT_EQ(ACGetValueTinyint("MOUSE_CURRENT_SHAPE", 0), 1);
  set(set_keyboard_mouse_screen, "KEYBOARD", "CASE=B AUTO_RETURN=0 JUSTIFY=N");
  set(set_keyboard_mouse_screen, "SCREEN", "SIZE=25,80 CHECK_NUMBERS=Y ERROR_LINE=-1 EDITED_UPDATES=N");
}

TEST(TermKeyHandling, KeysBecomeStatusAndExceptionFlag) {
  // marked and input_error are the two interface flags set before the call; result and exception
  // are the return value and the condition expected after it.
  struct Case {
    int key;
    bool marked, input_error;
    uint32_t options;
    int result;
    int16_t exception;
  };
  // No CRT STATUS item here: the key and the flag only.
  const Case kCases[] = {
      {13, false, false, 0, 13, 0}, {98, false, false, 0, 98, 1},  {0, false, false, 0, 0, 0},
      {5, true, false, 0x8, 5, 1},  {5, true, false, 0, 5, 0},     {5, false, true, 0, 5, 1},
      {-1, false, false, 0, -1, 1}, {-100, false, false, 0, 99, 1}, {-102, false, false, 0, 96, 1},
      {-103, false, false, 0, 95, 1}, {-21, false, false, 0, -21, 0}, {-21, true, false, 0x8, -21, 1},
  };
  // No running program either, whatever an earlier test left running: its
  // CRT STATUS or event-status item would be written.
  ProgramRecord *const running = Apgm;
  // Restored at the end, together with the thread's message flags, so that later tests see the
  // state they had.
  Apgm = nullptr;
  const unsigned char flags = ApCurThread ? ApCurThread->message_flags : 0;
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.key);
    *Aui_w_exception() = c.marked;
    *Aui_w_input_error() = c.input_error;
    conio.accept_options = c.options;
    // 7 is a value no case expects, so a call that failed to set the condition would be noticed.
    Arca.condition = 7;
    // The special keys come back as other numbers: -100 as 99, -102 as 96 and -103 as 95. Key 5
    // with the exception mark raises the condition only under option 0x8.
    EXPECT_EQ(Aterm_key_handling(c.key), c.result);
    EXPECT_EQ(Arca.condition, c.exception);
  }
  *Aui_w_exception() = 0;
  *Aui_w_input_error() = 0;
  conio.accept_options = 0;
  Arca.condition = 0;
  // Key -103 marks the thread's message as having ended an ACCEPT.
  if (ApCurThread) ApCurThread->message_flags = flags;
  Apgm = running;
}

}  // namespace
