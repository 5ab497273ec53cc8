// The menu entry on a pseudo-terminal: item texts, the suspension counter,
// the delayed destruction, hot keys, enabling and the errors of the
// character menus.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "ui/internal/canvas.h"
#include "ui/internal/testterminal.h"
#include "ui/menus/internal/wmenu.h"
#include "zakterm/canvas.h"
#include "zakterm/menu.h"
#include "zakterm/scrinit.h"
#include "zakterm/uivars.h"

namespace {

// Drives the w_menu entry point through its operation codes on a pseudo-terminal and checks both
// the results and the texts left in Aui_w_errmsg. The menu module keeps state between calls,
// namely the suspension counter, the shown menu and a handle waiting for destruction, so the
// fixture resets it before and after its tests. Most of them build menus with made() and add(),
// show one with WMENU_SHOW and then probe it, since input operations name no menu and act on the
// shown one. The text test needs no terminal and calls Wmenu_translate directly.
const char kDescription[] = "t-menu|menu test terminal:cm=<%d,%d>:cl=<cl>:ce=<ce>:cd=<cd>:NS:li#24:co#80:\n";

class Menus : public ::testing::Test {
 protected:
  // The terminal must be open before w_init runs. If opening fails, the macro returns from here,
  // so neither w_init nor the test body runs, but googletest still calls TearDown.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(terminal_.open(kDescription, "t-menu", 24, 80, true));
    ASSERT_EQ(w_init(""), 0) << Aui_w_errmsg();
    Wdefault_main();
    Wmenu_reset_state();
  }
  void TearDown() override {
    Wmenu_reset_state();
    // The check is needed because TearDown also follows a SetUp that failed before w_init
    // succeeded.
    if (*Aui_w_initialized()) w_exit(0);
    terminal_.close();
  }
  // w_menu returns the handle as an int; the cast gives it the unsigned type that the handle
  // arguments take.
  static uint32_t made() { return static_cast<uint32_t>(w_menu(WMENU_NEW, 0, 0, 0, nullptr, 0, 0)); }
  // Returns what w_menu returns: 1 for an added item, 0 for a refused one. An item that opens a
  // sub-menu may have id 0.
  static int add(uint32_t m, const char *text, int id, uint32_t sub = 0, int flags = 0) {
    return w_menu(WMENU_ADD, m, 0, flags, text, id, sub);
  }
  TestTerminal terminal_;
};

TEST(MenuTexts, BackslashesAndTabsAndTheBufferLimit) {
  struct Case {
    const char *in;
    // The buffer size told to Wmenu_translate, terminating zero included: 8 leaves room for the
    // seven characters "abcdefg".
    int size;
    const char *want;
  };
  // The literals double each backslash, so the first input holds a backslash and a 't', which
  // become one tab. An unknown pair such as backslash and 'x' stays as it is, and so does a lone
  // backslash at the end. The limit counts translated characters: with size 5, "ab", the tab and
  // 'c' fit before the zero.
  const Case kCases[] = {
      {"Open\\tCtrl+O", 100, "Open\tCtrl+O"},
      {"a\\\\b", 100, "a\\b"},
      {"a\\xb", 100, "a\\xb"},
      {"trailing\\", 100, "trailing\\"},
      // Cut at the buffer, never past it.
      {"abcdefghij", 8, "abcdefg"},
      {"ab\\tcdefghij", 5, "ab\tc"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.in);
    char out[100];
    // The filler makes a write behind the stated size visible.
    memset(out, 'Z', sizeof out);
    const int n = Wmenu_translate(c.in, out, c.size);
    EXPECT_STREQ(out, c.want);
    EXPECT_EQ(n, static_cast<int>(strlen(c.want)));
    // For size 8, out[8] must still be 'Z'. Size 100 fills the whole array, so no byte lies behind
    // it and out[99] is merely compared with itself.
    EXPECT_EQ(out[c.size < 100 ? c.size : 99], c.size < 100 ? 'Z' : out[99]);
  }
}

TEST_F(Menus, TheSuspensionCounter) {
  EXPECT_EQ(w_menu(WMENU_UNBLOCK, 0, 0, 0, nullptr, 0, 0), 1);
  EXPECT_EQ(w_menu(WMENU_GET_BLOCK, 0, 0, 0, nullptr, 0, 0), 0);  // not below 0
  // The new count travels in the argument that holds the menu handle in other operations.
  w_menu(WMENU_SET_BLOCK, 5, 0, 0, nullptr, 0, 0);
  EXPECT_EQ(w_menu(WMENU_GET_BLOCK, 0, 0, 0, nullptr, 0, 0), 5);
  w_menu(WMENU_BLOCK, 0, 0, 0, nullptr, 0, 0);
  EXPECT_EQ(w_menu(WMENU_GET_BLOCK, 0, 0, 0, nullptr, 0, 0), 6);
  // A blocked bar gives no choice.
  const uint32_t bar = made();
  ASSERT_EQ(add(bar, "&File", 1), 1);
  // The counter is still 6 here: blocking stops input, not the showing of a bar.
  ASSERT_EQ(w_menu(WMENU_SHOW, bar, 0, 0, nullptr, 0, 0), 1);
  EXPECT_EQ(w_menu(WMENU_INPUT, 0, 0, 1, nullptr, 0, 0), 0);
  w_menu(WMENU_SET_BLOCK, 0, 0, 0, nullptr, 0, 0);
  w_menu(WMENU_SHOW, 0, 0, 0, nullptr, 0, 0);
  w_menu(WMENU_DESTROY, bar, 0, 0, nullptr, 0, 0);
}

TEST_F(Menus, ADelayedDestructionWaitsForTheNextShow) {
  const uint32_t bar = made(), other = made();
  ASSERT_NE(bar, 0u);
  ASSERT_EQ(add(bar, "&File", 1), 1);
  ASSERT_EQ(add(other, "&Help", 9), 1);
  ASSERT_EQ(w_menu(WMENU_SHOW, bar, 0, 0, nullptr, 0, 0), 1);
  EXPECT_EQ(static_cast<uint32_t>(w_menu(WMENU_GET_HANDLE, 0, 0, 0, nullptr, 0, 0)), bar);
  EXPECT_EQ(Wcurrent_canvas()->reserved_top, 1);
  // The bar is on show, so its handle is only noted; WMENU_GET_DELAYED_FLAG returns it until the
  // destruction is carried out.
  EXPECT_EQ(w_menu(WMENU_DESTROY_DELAYED, bar, 0, 0, nullptr, 0, 0), 1);
  EXPECT_EQ(static_cast<uint32_t>(w_menu(WMENU_GET_DELAYED_FLAG, 0, 0, 0, nullptr, 0, 0)), bar);
  // Still alive and shown.
  EXPECT_EQ(add(bar, "&Edit", 2), 1);
  EXPECT_EQ(static_cast<uint32_t>(w_menu(WMENU_GET_HANDLE, 0, 0, 0, nullptr, 0, 0)), bar);
  // Showing another menu carries out the noted destruction: the flag returns to 0 and the old
  // handle is refused from then on.
  ASSERT_EQ(w_menu(WMENU_SHOW, other, 0, 0, nullptr, 0, 0), 1);
  EXPECT_EQ(w_menu(WMENU_GET_DELAYED_FLAG, 0, 0, 0, nullptr, 0, 0), 0);
  EXPECT_EQ(add(bar, "&View", 3), 0);
  EXPECT_NE(strstr(Aui_w_errmsg(), "Invalid Handle"), nullptr);
  EXPECT_EQ(static_cast<uint32_t>(w_menu(WMENU_GET_HANDLE, 0, 0, 0, nullptr, 0, 0)), other);
  // A menu that is not shown goes at once.
  const uint32_t loose = made();
  EXPECT_EQ(w_menu(WMENU_DESTROY_DELAYED, loose, 0, 0, nullptr, 0, 0), 1);
  EXPECT_EQ(w_menu(WMENU_GET_DELAYED_FLAG, 0, 0, 0, nullptr, 0, 0), 0);
  EXPECT_EQ(add(loose, "&X", 1), 0);
  // Removing the bar gives the line back.
  EXPECT_EQ(w_menu(WMENU_SHOW, 0, 0, 0, nullptr, 0, 0), 1);
  EXPECT_EQ(Wcurrent_canvas()->reserved_top, 0);
  w_menu(WMENU_DESTROY, other, 0, 0, nullptr, 0, 0);
}

TEST_F(Menus, HotKeysAndEnabling) {
  const uint32_t bar = made(), sub = made();
  ASSERT_EQ(add(sub, "&Inner", 30), 1);
  ASSERT_EQ(add(bar, "&Chips", 10), 1);
  ASSERT_EQ(add(bar, "&&Amp", 11), 1);
  ASSERT_EQ(add(bar, "&Sub", 0, sub), 1);
  ASSERT_EQ(w_menu(WMENU_SHOW, bar, 0, 0, nullptr, 0, 0), 1);
  // The key goes in the handle argument. The result is 1 when an enabled item of the shown menu
  // has that hot key.
  auto takes = [](int key) { return w_menu(WMENU_TEST_INPUT, static_cast<uint32_t>(key), 0, 0, nullptr, 0, 0); };
  // The first '&' marks the hot key: "&&" makes it '&' itself.
  EXPECT_EQ(takes('&'), 1);
  EXPECT_EQ(takes('s'), 1);  // letters in either case
  EXPECT_EQ(takes('C'), 1);
  EXPECT_EQ(takes('x'), 0);
  // Disabling with id 0 disables the menu's items, not its sub-menus'.
  EXPECT_EQ(w_menu(WMENU_DISABLE, bar, 0, 0, nullptr, 0, 0), 1);
  EXPECT_EQ(takes('S'), 0);
  EXPECT_EQ(takes('&'), 0);
  // The sub-menu is shown as a bar itself, because only the shown menu's keys are tested; 'i'
  // proves that its item stayed enabled.
  EXPECT_EQ(w_menu(WMENU_SHOW, sub, 0, 0, nullptr, 0, 0), 1);
  EXPECT_EQ(takes('i'), 1);
  EXPECT_EQ(w_menu(WMENU_SHOW, bar, 0, 0, nullptr, 0, 0), 1);
  EXPECT_EQ(w_menu(WMENU_ENABLE, bar, 11, 0, nullptr, 0, 0), 1);
  EXPECT_EQ(takes('&'), 1);
  // Items of sub-menus are found by id too.
  EXPECT_EQ(w_menu(WMENU_CHECK, bar, 30, 0, nullptr, 0, 0), 1);
  // Id 30 belongs to the sub-menu, yet it is deleted through the bar's handle; the same id then
  // finds nothing.
  EXPECT_EQ(w_menu(WMENU_DELETE, bar, 30, 0, nullptr, 0, 0), 1);
  EXPECT_EQ(w_menu(WMENU_CHECK, bar, 30, 0, nullptr, 0, 0), 0);
  EXPECT_NE(strstr(Aui_w_errmsg(), "Invalid Position"), nullptr);
  w_menu(WMENU_SHOW, 0, 0, 0, nullptr, 0, 0);
  w_menu(WMENU_DESTROY, bar, 0, 0, nullptr, 0, 0);
}

TEST_F(Menus, RefusedOperations) {
  struct Case {
    const char *what;
    int code;
    // Chooses between the real handle and 12345, which stands for no menu.
    bool menu;
    const char *text;
    int id;
    int flags;
    const char *error;
  };
  const Case kCases[] = {
      {"no id and no sub-menu", WMENU_ADD, true, "x", 0, 0, "Invalid Value"},
      {"no text", WMENU_ADD, true, nullptr, 1, 0, "NULL text pointer"},
      {"not a menu", WMENU_ADD, false, "x", 1, 0, "Invalid Handle"},
      {"no such item", WMENU_DELETE, true, nullptr, 0, 0, "Invalid Position"},
      {"no bar", WMENU_INPUT, false, nullptr, 0, 0, "No current menu"},
      {"unknown code", 25, true, nullptr, 0, 0, "Invalid Opcode"},
  };
  const uint32_t m = made();
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    // Cleared so that a message from the previous case cannot satisfy the search below.
    Aui_w_errmsg()[0] = '\0';
    // The menu stays empty because each WMENU_ADD in the table is refused, so position 77 names no
    // item.
    const int position = c.code == WMENU_DELETE ? 77 : 0;
    EXPECT_EQ(w_menu(c.code, c.menu ? m : 12345u, position, c.flags, c.text, c.id, 0), 0);
    EXPECT_NE(strstr(Aui_w_errmsg(), c.error), nullptr) << Aui_w_errmsg();
  }
  // A separator needs neither text nor id.
  EXPECT_EQ(w_menu(WMENU_ADD, m, 0, WMENU_SEPARATOR, nullptr, 0, 0), 1);
  w_menu(WMENU_DESTROY, m, 0, 0, nullptr, 0, 0);
}

}  // namespace
