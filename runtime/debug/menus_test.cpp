// The debugger's code table and the entry dialog's composed text.
#include "runtime/debug/menus.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>

namespace {

// Checks how the debugger turns dialog input and menu codes into command text. Fields built here
// go through AdbgComposeFields, which joins them into one argument, and codes go through
// AdbgMenuCommand, which writes a command line. Both tests walk a table of cases in which a null
// expected text marks the input that must be refused. The field helper zeroes the whole record
// first and keeps the keyword only as a pointer, so callers pass literals.
DialogField field(const char *value, const char *keyword, int kind = 2) {
  DialogField f = {};
  f.kind = kind;
  f.width = 40;
  f.keyword = keyword;
  snprintf(f.value, sizeof f.value, "%s", value);
  return f;
}

TEST(DebuggerDialog, ComposedText) {
  struct Case {
    const char *location, *condition, *skip;
    const char *expected;  // null: nothing composed
  };
  // The Set Breakpoint dialog's three fields: location, WHEN, SKIP.
  const Case kCases[] = {
      {"MAIN-LOOP", "", "3", "MAIN-LOOP,,SKIP 3"},
      {"MAIN-LOOP", "", "", "MAIN-LOOP"},
      {"MAIN-LOOP", "X = 1", "", "MAIN-LOOP,WHEN X = 1"},
      {" P1 ", "COUNT = 3 ", "2", "P1,WHEN COUNT = 3,SKIP 2"},
      {".12,DBGT", "", "", ".12,DBGT"},
      {"", "X = 1", "2", nullptr},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.location);
    // An empty middle field still leaves its comma, so SKIP stays in third place: "MAIN-LOOP", "",
    // "3" gives "MAIN-LOOP,,SKIP 3". Blanks around a value are dropped, as " P1 " shows.
    const DialogField f[3] = {field(c.location, nullptr), field(c.condition, "WHEN"), field(c.skip, "SKIP")};
    char out[200];
    const int r = AdbgComposeFields(f, 3, out, sizeof out);
    if (!c.expected) {
      EXPECT_EQ(r, 0);
      continue;
    }
    ASSERT_EQ(r, 1);
    EXPECT_STREQ(out, c.expected);
  }
  // A check box is not part of the text.
  const DialogField m[2] = {field("COUNT", nullptr), field("", nullptr, 4)};
  char out[200];
  ASSERT_EQ(AdbgComposeFields(m, 2, out, sizeof out), 1);
  EXPECT_STREQ(out, "COUNT");
}

TEST(DebuggerCodes, MenuItemsBecomeCommands) {
  struct Case {
    int code;
    const char *command;  // null: not a code of the table
  };
  const Case kCases[] = {
      {101, "g"},   {103, "gp"},  {104, "ge"},   {105, "@!"},  {106, "ra"},  {107, "sa"},
      {120, "st 1"}, {128, "st 9"}, {201, "vp"}, {298, "p"},   {299, "s"},   {301, "wt"},
      {302, "wb"},  {303, "w@"},  {307, "f"},    {403, "b"},   {1110, "m"},  {1121, "cma"},
      {1001, "tf"}, {1002, "tp"}, {1501, "ff"},  {1502, "fb"}, {701, "v"},   {702, "u"},
      {706, "!"},   {90, "h"},    {41, nullptr}, {9999, nullptr},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.code);
    char line[256];
    // Starts at 1 so that the check for 0 below proves the call stored a value.
    int with_name = 1;
    const int r = AdbgMenuCommand(c.code, line, sizeof line, &with_name);
    if (!c.command) {
      EXPECT_EQ(r, -1);
      continue;
    }
    ASSERT_EQ(r, 1);
    EXPECT_STREQ(line, c.command);
    EXPECT_EQ(with_name, 0);
  }
}

}  // namespace
