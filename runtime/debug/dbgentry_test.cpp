// The debugger's key step for the double click (code 83): the highlighted
// name of the source view decides the command; without one only a verb
// under the pointer does anything.
#include <gtest/gtest.h>

#include <string>

#include "runtime/debug/dbgview.h"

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
