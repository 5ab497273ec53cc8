// The key input on a pseudo-terminal: the key-sequence table, the byte
// reader's time-outs and the mouse reports.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "kelmo/config.h"
#include "ui/internal/keymap.h"
#include "ui/internal/keyboard.h"
#include "ui/term/internal/keys.h"
#include "ui/internal/testterminal.h"
#include "zakterm/keyboard.h"
#include "zakterm/standin.h"
#include "zakterm/keymap.h"
#include "zakterm/scrinit.h"
#include "zakterm/termbase.h"
#include "zakterm/termkeys.h"
#include "zakterm/uivars.h"

namespace {

// "k9" is longer than a row holds.
const char kDescriptions[] =
    "t-keys|keys:cm=<%d,%d>:cl=<cl>:ce=<ce>:ku=\\E[A:kd=\\E[B:k1=\\EOP:K1=\\E[23~:kP=\\E[5~:"
    "KX=\\E[3~:k9=\\E[20;5;9~:km=\\E[M:A1=\\EX1:li#24:co#80:\n"
    "t-nomouse|no mouse:cm=<%d,%d>:cl=<cl>:ce=<ce>:ku=\\E[A:li#24:co#80:\n";

// Packs a two-letter key name into one int, the first letter in the high byte: code("ku") is 107 *
// 256 + 117 = 27509, a number the tests below also write out.
constexpr int code(const char *n) { return (n[0] << 8) | n[1]; }

// Each test gets its own pseudo-terminal with both descriptions. start() picks one by name, type()
// plays the keyboard from the master side, and key() reads the result through the backend.
class Keys : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure inside open() would only leave open(). The macro passes it on to SetUp, and
    // gtest then does not run the test body.
    ASSERT_NO_FATAL_FAILURE(terminal_.open(kDescriptions, nullptr));
    Wkeys_reset();
  }
  void TearDown() override {
    // A test can fail before w_init has succeeded, so the exit depends on the flag. The settings
    // below are global to the process and would otherwise carry over into the next test.
    if (*Aui_w_initialized()) w_exit(0);
    w_alt_key = 0;
    Wkeys_reset();
    ACSetValueBool("7_BIT", 0, 0);
    terminal_.close();
  }
  void start(const char *term) {
    setenv("TERM", term, 1);
    ASSERT_EQ(w_init(""), 0) << Aui_w_errmsg();
    Wdefault_main();
  }
  void type(const std::string &bytes) {
    ASSERT_EQ(write(terminal_.master(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    // The terminal passes the bytes on when the slave side is read; give
    // it a moment so that they are all there together.
    usleep(20000);
  }
  // The next key, with a short time-out so that a fault does not hang.
  static int key() {
    *Aui_w_timeout() = 100;
    int k = 0;
    while (!wb_input_as_getkey(&k)) {
    }
    return k;
  }
  TestTerminal terminal_;
};

TEST_F(Keys, TheTableHoldsTheDescriptionsKeysAndSkipsOneTooLong) {
  start("t-keys");
  struct Row {
    int row;
    const char *name;
    const char *sequence;
  };
  // "KE" and "A0" are missing from the description and "k9" does not fit, yet all three rows still
  // exist: they give their name code and an empty sequence.
  const Row kRows[] = {
      {2, "KE", ""},          {10, "ku", "\033[A"}, {12, "km", "\033[M"},
      {13, "k1", "\033OP"},   {21, "k9", ""},       {23, "K1", "\033[23~"},
      {66, "A1", "\033X1"},   {75, "A0", ""},
  };
  for (const Row &r : kRows) {
    SCOPED_TRACE(r.name);
    int c = 0;
    const char *s = wb_key_row(r.row, &c);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(c, code(r.name));
    EXPECT_STREQ(s, r.sequence);
  }
  // Only a row number past the end gives a null pointer; a row without a sequence gives "".
  EXPECT_EQ(wb_key_row(WB_KEY_ROWS, nullptr), nullptr);
}

TEST_F(Keys, BytesBecomeKeys) {
  struct Case {
    const char *what;
    std::string bytes;
    std::vector<int> keys;
  };
  // The large numbers are name codes: 27509 ku, 27441 k1, 19249 K1, 27472 kP, 19288 KX. Input that
  // stops matching comes out byte by byte: ESC [ 2 begins K1's sequence, but without the rest it
  // gives 27, '[' and '2'.
  const Case kCases[] = {
      {"sequences arriving together", "\033[A\033OP\033[23~\033[5~\033[3~",
       {27509, 27441, 19249, 27472, 19288}},
      {"printable bytes", "aZ~", {'a', 'Z', '~'}},
      {"escape and a byte that no row continues", "\033x", {27, 'x'}},
      {"a sequence broken off", "\033[2", {27, '[', '2'}},
      {"NUL", std::string("\0", 1), {128}},
      {"a menu key without a menu", "\033X1", {code("A1")}},
      {"a control byte", "\t", {9}},
  };
  start("t-keys");
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    type(c.bytes);
    for (int want : c.keys) EXPECT_EQ(key(), want);
    // Nothing may be left over, or it would be taken for the start of the next case.
    EXPECT_EQ(wb_keyavail(), 0);
  }
}

TEST_F(Keys, EraseAndKillComeFromTheTerminal) {
  struct termios t;
  ASSERT_EQ(tcgetattr(terminal_.slave(), &t), 0);
  // The modes are changed before start(), because Wset_term copies VERASE and VKILL from the
  // terminal when it enters screen mode.
  t.c_cc[VERASE] = 127;
  t.c_cc[VKILL] = 21;
  ASSERT_EQ(tcsetattr(terminal_.slave(), TCSANOW, &t), 0);
  start("t-keys");
  type("\177\025");
  // Bytes 127 and 21 come back as the names ZB (90 * 256 + 66) and ZK (90 * 256 + 75), not as
  // control bytes.
  EXPECT_EQ(key(), 23106);
  EXPECT_EQ(key(), 23115);
}

TEST_F(Keys, AltPrefixSevenBitAndTheNextKey) {
  start("t-keys");
  ASSERT_EQ(w_map_key(1, W_MAP_ALT_KEY, 0), 1);
  type("\001a");
  // The prefix byte 1 gives no key of its own; it puts 'A' (65 * 256 = 16640) in the high byte of
  // the key that follows.
  EXPECT_EQ(key(), 16640 + 'a');
  ACSetValueBool("7_BIT", 0, 1);
  type("\301");
  // Octal 301 is 193; without its top bit it is 65.
  EXPECT_EQ(key(), 65);
  ACSetValueBool("7_BIT", 0, 0);
  wb_next_key = 27509;
  type("b");
  // wb_next_key is served before the waiting 'b' and is cleared by that one read, so the typed
  // byte is still there for the next call.
  EXPECT_EQ(key(), 27509);
  EXPECT_EQ(wb_next_key, 0);
  EXPECT_EQ(key(), 'b');
}

TEST_F(Keys, MouseReports) {
  start("t-keys");
  WB_MOUSE m;
  EXPECT_EQ(wb_mouse(0, &m), 0);
  EXPECT_EQ(wb_mouse(10, &m), 1);
  struct Case {
    const char *what;
    std::string bytes;
    int key;
    int line, column;
    unsigned char left, middle, right;
  };
  const Case kCases[] = {
      {"left press at the corner", "\033[M !!", code("Ml"), 0, 0, 1, 0, 0},
      {"middle press", "\033[M!+%", code("Mm"), 4, 10, 0, 1, 0},
      {"right press", "\033[M\"+%", code("Mr"), 4, 10, 0, 0, 1},
      // Button-event tracking reports moves with the held button (3: none).
      {"move with the left button held", "\033[M@,&", code("Mv"), 5, 11, 1, 0, 0},
      {"move with no button", "\033[MC-'", code("Mv"), 6, 12, 0, 0, 0},
      {"release", "\033[M#!!", code("ML"), 0, 0, 0, 0, 0},
      {"past the screen", "\033[M \377\377", code("Ml"), 23, 79, 1, 0, 0},
      {"before the screen", "\033[M   ", code("Ml"), 0, 0, 1, 0, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    type(c.bytes);
    EXPECT_EQ(key(), c.key);
    ASSERT_EQ(wb_mouse(18, &m), 1);
    EXPECT_EQ(m.line, c.line);
    EXPECT_EQ(m.column, c.column);
    EXPECT_EQ(m.left, c.left);
    EXPECT_EQ(m.middle, c.middle);
    EXPECT_EQ(m.right, c.right);
  }
  // The state goes out and comes back whole.
  unsigned char saved[6];
  // The last case left a left press at 0, 0. That is the state saved here, and the state expected
  // again after the middle press has been undone.
  wb_mouse(14, saved);
  type("\033[M!+%");
  EXPECT_EQ(key(), code("Mm"));
  wb_mouse(15, saved);
  wb_mouse(18, &m);
  EXPECT_EQ(m.line, 0);
  EXPECT_EQ(m.column, 0);
  EXPECT_EQ(m.left, 1);
  EXPECT_EQ(m.middle, 0);
}

TEST_F(Keys, WithoutAMouseSequenceTheMouseStaysOff) {
  start("t-nomouse");
  WB_MOUSE m;
  EXPECT_EQ(wb_mouse(10, &m), 0);
  // The query still succeeds without a mouse; the position -1, -1 tells that there is none.
  EXPECT_EQ(wb_mouse(1, &m), 1);
  EXPECT_EQ(m.line, -1);
  EXPECT_EQ(m.column, -1);
}

TEST_F(Keys, TimeOuts) {
  start("t-keys");
  // Nothing waiting and no time: at once.
  *Aui_w_timeout() = 0;
  EXPECT_EQ(Wgetchar(0), -2);
  EXPECT_EQ(*Aui_w_timeout(), -1);
  // The rest of an escape sequence that does not come reads 0.
  ACSetValueShort("FAST_ESCAPE", 0, 5);
  EXPECT_EQ(Wgetchar(1), 0);
  ACSetValueShort("FAST_ESCAPE", 0, 25);
  // A byte found waiting by the test is the next byte read.
  type("z");
  EXPECT_EQ(Wtestch(), 1);
  *Aui_w_timeout() = 0;
  EXPECT_EQ(Wgetchar(0), 'z');
  // A time-out serves one read.
  *Aui_w_timeout() = 10;
  EXPECT_EQ(Wgetchar(0), -2);
  EXPECT_EQ(*Aui_w_timeout(), -1);
}

TEST_F(Keys, TypedKeysAreRecordedAndPushedKeysComeFirst) {
  start("t-keys");
  char area[32];
  memset(area, 0, sizeof area);
  // The size passed is one less than the zeroed area, so a final NUL remains for the string
  // comparisons.
  ASSERT_EQ(w_keybuf(4, area, sizeof area - 1), 1);
  *Aui_w_trans_in() = 0;
  type("A\r\033[A{");
  std::vector<int> keys;
  for (int i = 0; i < 4; ++i) keys.push_back(w_getc());
  EXPECT_EQ(keys, (std::vector<int>{'A', 13, 27509, '{'}));
  // Named keys are recorded in braces, and a typed brace is doubled so that it cannot be read as
  // the start of a name.
  EXPECT_STREQ(area, "A{^M}{ku}{{");
  // Pushed keys are played, not typed: they are not recorded.
  ASSERT_EQ(w_keybuf(1, "xy", 2), 1);
  type("z");
  EXPECT_EQ(w_getc(), 'x');
  EXPECT_EQ(w_getc(), 'y');
  EXPECT_EQ(w_getc(), 'z');
  EXPECT_STREQ(area, "A{^M}{ku}{{z");
  // The recorded length: 1 for A, 4 for {^M}, 4 for {ku}, 2 for the doubled brace and 1 for z.
  EXPECT_EQ(w_keybuf(5, nullptr, 0), 12);
  // A played {-1} ends the read with -103; a time-out gives -100.
  w_keybuf(1, "{-1}", 4);
  EXPECT_EQ(w_getc(), -103);
  *Aui_w_timeout() = 5;
  EXPECT_EQ(w_getc(), -100);
  EXPECT_EQ(*Aui_w_timeout(), -1);
  Wkeybuf_reset();
  *Aui_w_trans_in() = 1;
}

TEST_F(Keys, AKeyAvailableIsReadAhead) {
  start("t-keys");
  EXPECT_EQ(w_key_avail(), 0);
  type("\033[A");
  EXPECT_EQ(w_key_avail(), 1);
  EXPECT_EQ(Wprescanned_key, 27509);
  // Asking again neither reads a further key nor loses the one held in Wprescanned_key; w_getc
  // hands that one out and sets the variable back to -1.
  EXPECT_EQ(w_key_avail(), 1);
  EXPECT_EQ(w_getc(), 27509);
  EXPECT_EQ(Wprescanned_key, -1);
  EXPECT_EQ(w_key_avail(), 0);
}

TEST_F(Keys, GetcTranslatesUnderTransIn) {
  start("t-keys");
  *Aui_w_trans_in() = 1;
  *Aui_wb_eof_ch() = 4;
  type("\r\004");
  EXPECT_EQ(w_getc(), 10);
  EXPECT_EQ(w_getc(), -1);
  *Aui_w_trans_in() = 0;
  type("\r");
  EXPECT_EQ(w_getc(), 13);
  *Aui_w_trans_in() = 1;
}

}  // namespace
