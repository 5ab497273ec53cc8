// The debugger's key step for the double click (code 83): the highlighted
// name of the source view decides the command; without one only a verb
// under the pointer does anything.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "runtime/debug/dbgstate.h"
#include "runtime/debug/dbgview.h"
#include "runtime/internal/nestperf.h"
#include "runtime/internal/rtaccept.h"
#include "runtime/internal/runtesting.h"
#include "runtime/internal/testing.h"
#include "runtime/screen/screentesting.h"
#include "zakterm/accept.h"
#include "zakterm/events.h"

// dbgentry.cpp's step for code 83 (its loop is the only other caller).
int AdbgDoubleClick(char *command, size_t size, int *name_in_front, unsigned long *address);

namespace {

TEST(DebuggerDoubleClick, HighlightedNameGivesItsCommand) {
  struct Case {
    const char *what;
    SourceHighlight highlight;
    int result;
    const char *command;
    int in_front;
  };
  const Case kCases[] = {
      {"a data item is displayed with its name in front", {"NAME OF CUSTOMER-REC", 1, 3, 5, 20}, 1,
       "D NAME OF CUSTOMER-REC", 1},
      {"a subscripted item keeps its subscripts", {"AMOUNT (IDX)", 1, 4, 12, 12}, 1, "D AMOUNT (IDX)", 1},
      {"a paragraph is viewed", {"MAIN-LOOP", 2, 8, 8, 9}, 1, "W MAIN-LOOP", 0},
      // Nothing highlighted and no running program with source lines: no
      // verb can be under the pointer either.
      {"no highlight", {"", 0, -1, -1, 0}, 0, "", 0},
      {"a forgotten highlight", {"MAIN-LOOP", 2, 8, -1, 9}, 0, "", 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    AdbgHighlighted = c.highlight;
    char command[256] = "";
    int in_front = 7;
    unsigned long address = 99;
    EXPECT_EQ(AdbgDoubleClick(command, sizeof command, &in_front, &address), c.result);
    EXPECT_EQ(std::string(command), c.command);
    EXPECT_EQ(in_front, c.in_front);
  }
  AdbgHighlighted = SourceHighlight{"", 0, -1, -1, 0};
}

}  // namespace

namespace {

using cobexec::testing::in_child;
using cobexec::testing::load_running_fresh;
using cobexec::testing::ObjectFiles;

// CUR, CRT and EVT: the program's cursor, CRT STATUS and event-status items.
const char kSpecialSource[] =
    "        .program SPECIAL\n        .version 73\n        .stackwords 8\n"
    "        .cursoritem DCUR\n        .crtstatus DCRT\n        .eventstatus DEVT\n"
    "        .data\nCUR:    .value \"0000\"\nCRT:    .value \"...\"\nEVT:    .space 25\n"
    "        .desc\n        .word 0\nDCUR:   .descriptor type=16, size=4, at=CUR, digits=4\n"
    "DCRT:   .descriptor type=10, size=3, at=CRT\nDEVT:   .descriptor type=10, size=25, at=EVT\n"
    "        .code\n        .byte 226\n        .end\n";

TEST(DebuggerEntry, TheProgramsSpecialScreenItemsAreSetAsideWhileItRuns) {
  ObjectFiles files;
  ProgramRecord *p = load_running_fresh(files, kSpecialSource);
  ASSERT_NE(p, nullptr);
  Ainterp_bind();
  const SpecialItem kItems[] = {kSpecialCursor, kSpecialCrtStatus, kSpecialEventStatus};
  unsigned char *address[3];
  for (int i = 0; i < 3; ++i) {
    OperandRecord r;
    ASSERT_TRUE(Aload_special_item(kItems[i], &r)) << i;
    address[i] = r.address;
  }
  unsigned char *const crt = p->dseg[0] + 4;
  ASSERT_EQ(address[1], crt);
  const AdbgSpecialItems kept = AdbgPutSpecialItemsAside();
  // While the debugger has the screen, the screen statements' look-ups find
  // none of the three, and a key of the debugger's own input is not stored.
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    OperandRecord r;
    EXPECT_FALSE(Aload_special_item(kItems[i], &r));
    EXPECT_EQ(Aspecial_item(p, kItems[i]), 0);
  }
  Acrtstatus('1', '2', '3');
  EXPECT_EQ(std::string(reinterpret_cast<char *>(crt), 3), "...");
  // Leaving, the program has them again where they were.
  AdbgGiveSpecialItemsBack(&kept);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    OperandRecord r;
    ASSERT_TRUE(Aload_special_item(kItems[i], &r));
    EXPECT_EQ(r.address, address[i]);
  }
  Acrtstatus('1', '2', '3');
  EXPECT_EQ(std::string(reinterpret_cast<char *>(crt), 3), "123");
}

const char kResizeTerminal[] = "t-dbgresize|debugger resize test terminal:cm=<%d,%d>:cl=<cl>:ce=<ce>:NS:li#24:co#80:\n";

TEST(DebuggerEntry, AResizeEventOfTheDebuggersWindowLaysItOutAnew) {
  // The text terminal never reports a new size: the event is posted to the
  // debugger's window as a graphical display would post it, and the
  // command loop's input ends with -102 on it.
  const int status = in_child([&] {
    ObjectFiles files;
    if (!cobexec::testing::start_screen_terminal(kResizeTerminal, "t-dbgresize")) return 90;
    ProgramRecord *p = load_running_fresh(files, kSpecialSource);
    if (!p) return 91;
    AdbgShowScreen(nullptr);
    if (!Adbg_canvas) return 92;
    if (Ascrn_hght != 24) return 93;
    WEVENT e;
    memset(&e, 0, sizeof e);
    e.type = 4114;  // Ntf-Resized: the new size in hundredths of lines and columns
    e.window = Adbg_canvas;
    e.data1 = 2000;
    e.data2 = 8000;
    Wevent_with_action(&e, nullptr);
    char data[2] = {0, 0};
    WINPUT_RESULT result = {0, 0};
    if (!w_begin_accept(data, 0, 0, 1, W_ACCEPT_AUTO, 0, 0, 0)) return 94;
    w_process_input(1, &result, nullptr, 0);
    if (result.code != -102) return 95;
    if (AdbgWindowEvent() != 1) return 96;
    if (Ascrn_hght != 20) return 100 + Ascrn_hght;
    if (dbginfo.window_lines != 20) return 97;
    return 0;
  });
  EXPECT_EQ(status, 0);
}

}  // namespace
