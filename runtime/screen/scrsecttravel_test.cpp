// Field travel over a field table: next and previous with wrap, the
// vertical distance metric, first and last, erase, fields by position and
// the first field of an ACCEPT.
#include <gtest/gtest.h>

#include <vector>

#include "runtime/internal/scrsect.h"

namespace {

using cobexec::screen::find_field_at;
using cobexec::screen::first_field;
using cobexec::screen::FirstField;
using cobexec::screen::kFieldProtected;
using cobexec::screen::next_entry;
using cobexec::screen::ScrnField;
using cobexec::screen::travel;
using cobexec::screen::TravelResult;

// Fields at (3,10), (3,30), (4,10), (5,10), five characters each, sequence
// numbers 1, 3, 7, 9; protected lists the entries that take no input.
std::vector<ScrnField> screen(std::vector<int> protected_entries = {}) {
  // Lines and columns in cells; the loop multiplies them by 100 because the table holds
  // hundredths. Entries 0 and 1 share a line, which lets the vertical cases show that a neighbour
  // on the same line is not a candidate.
  const int at[4][2] = {{3, 10}, {3, 30}, {4, 10}, {5, 10}};
  // The gaps are uneven, so a wanted number can be an exact match, nearest to one entry, or
  // equally far from two.
  const uint16_t sequence[4] = {1, 3, 7, 9};
  std::vector<ScrnField> t(4);
  for (int i = 0; i < 4; ++i) {
    t[i] = ScrnField{};
    t[i].line = static_cast<uint16_t>(at[i][0] * 100);
    t[i].column = at[i][1] * 100;
    t[i].size = 500;
    t[i].sequence = sequence[i];
    t[i].item_flags = 0x03;
  }
  for (int i : protected_entries) t[static_cast<size_t>(i)].color |= kFieldProtected;
  return t;
}

// Runs travel over a fresh table for each case and compares all three parts of the result, so a
// wrong cursor or an unexpected erase fails even when the entry is right.
TEST(FieldTravel, TravelKeysChooseTheNextEntry) {
  // Expected entries worked out from the movement rules; -1 finishes the
  // statement, cursor -1 keeps it.
  struct Case {
    const char *what;
    // Indexes of the entries that screen() marks as protected, counted from 0.
    std::vector<int> protect;
    int current, key;
    bool ends;  // the key is also a termination or exception key
    int out_cursor;
    // In the order entry, cursor offset, first entry to erase; -1 in the last place means nothing
    // is erased.
    TravelResult want;
  };
  // Down from (3,30) worked through: the target is 3000, so (4,10) costs 1600 + 30000 = 31600 and
  // (5,10) costs 1600 + 60000 = 61600. Entry 2 wins, and the cursor offset of 20 is cut to 4, its
  // last character.
  const Case kCases[] = {
      {"next follows screen order", {}, 0, 7, false, 0, {1, -1, -1}},
      {"next passes over a protected field", {1}, 0, 32, false, 0, {2, -1, -1}},
      {"next on the last field wraps to the first", {}, 3, 7, false, 0, {0, -1, -1}},
      {"next on the last field ends the ACCEPT when it is an exception key", {}, 3, 7, true, 0, {-1, -1, -1}},
      {"next wraps past protected fields to the first usable one", {0}, 3, 17, false, 0, {1, -1, -1}},
      {"previous steps back", {}, 2, 33, false, 0, {1, -1, -1}},
      {"previous with the cursor on the last character", {}, 1, 6, false, 0, {0, 4, -1}},
      {"previous on the first field wraps to the last", {}, 0, 18, false, 0, {3, -1, -1}},
      {"previous on the first field ends as an exception key", {}, 0, 33, true, 0, {-1, -1, -1}},
      {"previous with only the current field usable enters it again", {0, 1, 3}, 2, 33, false, 0, {2, -1, -1}},
      {"down from (3,10) goes to (4,10), not (5,10)", {}, 0, 16, false, 0, {2, 0, -1}},
      {"down keeps the cursor's column inside the field", {}, 0, 16, false, 3, {2, 3, -1}},
      {"down from (3,30) to the nearest field below", {}, 1, 16, false, 0, {2, 4, -1}},
      {"up from (5,10) goes to (4,10)", {}, 3, 15, false, 0, {2, 0, -1}},
      {"up from the top line enters the field again", {}, 1, 15, false, 0, {1, -1, -1}},
      {"up from the top line ends as a termination key", {}, 1, 15, true, 0, {-1, -1, -1}},
      {"first field of a following line", {}, 1, 22, false, 0, {2, 0, -1}},
      {"first field of a preceding line", {}, 3, 23, false, 0, {2, 0, -1}},
      {"down passes over a protected field", {2}, 0, 16, false, 0, {3, 0, -1}},
      {"first field", {}, 2, 19, false, 0, {0, -1, -1}},
      {"first field with nothing usable before ends as an exception key", {0, 1}, 2, 19, true, 0, {-1, -1, -1}},
      {"last field, cursor on its last character", {}, 0, 20, false, 0, {3, 4, -1}},
      {"last field from the last ends as an exception key", {}, 3, 20, true, 0, {-1, -1, -1}},
      {"last usable field scanning back", {3}, 0, 20, false, 0, {2, 4, -1}},
      {"erase all from the first field", {}, 2, 21, false, 0, {0, -1, 0}},
      {"erase the rest keeps the cursor", {}, 1, 26, false, 3, {1, 3, 2}},
      {"another key enters the field again", {}, 2, 99, false, 0, {2, -1, -1}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    const std::vector<ScrnField> t = screen(c.protect);
    const TravelResult r = travel(t.data(), 4, c.current, c.key, c.ends, c.out_cursor);
    EXPECT_EQ(r.entry, c.want.entry);
    EXPECT_EQ(r.cursor_offset, c.want.cursor_offset);
    EXPECT_EQ(r.erase_from, c.want.erase_from);
  }
}

// Entry 1 is protected so that levels 39 and 40 give different answers from entry 0: the first
// returns 1 untested, the second moves on to 2.
TEST(FieldTravel, TheEntryAfterAFieldWithoutATravelKey) {
  const std::vector<ScrnField> t = screen({1});
  EXPECT_EQ(next_entry(t.data(), 4, 0, 39), 1);  // Enter field passes over it
  EXPECT_EQ(next_entry(t.data(), 4, 0, 40), 2);
  EXPECT_EQ(next_entry(t.data(), 4, 3, 40), 4);  // past the table: the end
}

TEST(FieldTravel, FieldsByPosition) {
  struct Case {
    int line, column, want;
  };
  const Case kCases[] = {{5, 12, 3}, {5, 10, 3}, {5, 14, 3}, {5, 15, -1}, {3, 30, 1}, {3, 9, -1}, {6, 10, -1}};
  const std::vector<ScrnField> t = screen();
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::to_string(c.line) + "," + std::to_string(c.column));
    EXPECT_EQ(find_field_at(t.data(), 4, c.line, c.column), c.want);
  }
  // The position repeats the first case above, so the protection alone changes the answer from 3
  // to -1.
  const std::vector<ScrnField> p = screen({3});
  EXPECT_EQ(find_field_at(p.data(), 4, 5, 12), -1);  // protected fields take no input
}

TEST(FieldTravel, TheFirstFieldOfAnAccept) {
  struct Case {
    const char *what;
    std::vector<int> protect;
    // The values are the wanted sequence number, the cursor line, the cursor column and the CURSOR
    // 0 flag. Zeros and false make no choice.
    FirstField want;
    int entry, cursor;
  };
  // Number 5 is two away from both 3 and 7, and the later entry, 2, wins. Number 2 ties in the
  // same way between 1 and 3 and gives entry 1. Number 2000 is 1991 from the closest, beyond the
  // limit of 1000, so entry 0 is taken. For CURSOR 0512 on the protected entry 3 nothing usable
  // follows, which gives entry 0 with the offset back at 0.
  const Case kCases[] = {
      {"no choice: the first field", {}, {0, 0, 0, false}, 0, 0},
      {"CURSOR 0512 is inside (5,10)", {}, {0, 5, 12, false}, 3, 2},
      {"CURSOR 0320 takes the next field on that line", {}, {0, 3, 20, false}, 1, 0},
      {"CURSOR 0401 takes the field further right", {}, {0, 4, 1, false}, 2, 0},
      {"CURSOR past every field takes the first", {}, {0, 9, 1, false}, 0, 0},
      {"CURSOR 0 takes the first field, protected or not", {0}, {0, 0, 0, true}, 0, 0},
      {"a protected first field moves on", {0}, {0, 0, 0, false}, 1, 0},
      {"CURSOR on a protected field moves on", {3}, {0, 5, 12, false}, 0, 0},
      {"screen-state 1007: sequence number 7", {}, {7, 0, 0, false}, 2, 0},
      {"screen-state 1005: the closest, the later on a tie", {}, {5, 0, 0, false}, 2, 0},
      {"screen-state 1002: the closest", {}, {2, 0, 0, false}, 1, 0},
      {"screen-state far from every field: the first", {}, {2000, 0, 0, false}, 0, 0},
      {"screen-state passes over protected fields", {2}, {7, 0, 0, false}, 3, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    const std::vector<ScrnField> t = screen(c.protect);
    // A value that first_field does not return, so a path that forgot to set the offset would fail
    // the comparison below.
    int cursor = -5;
    EXPECT_EQ(first_field(t.data(), 4, c.want, &cursor), c.entry);
    EXPECT_EQ(cursor, c.cursor);
  }
}

}  // namespace
