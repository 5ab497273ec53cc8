// The helpers of the field ACCEPT.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zakterm/accept.h"
#include "zakterm/uivars.h"

namespace {

// One cell for each character and a closing 0, so an empty text still gives a valid one-cell
// array.
std::vector<int64_t> cells(const std::string &text) {
  std::vector<int64_t> v(text.begin(), text.end());
  v.push_back(0);
  return v;
}

// Stops at the first 0 cell because Whandle_point shortens the entry in place while the vector
// keeps its size.
std::string text(const std::vector<int64_t> &v) {
  std::string s;
  for (int64_t c : v) {
    if (!c) break;
    s += static_cast<char>(c);
  }
  return s;
}

TEST(AcceptHelpers, AdjustLocSkipsFillers) {
  char form[] = "-/";
  char **saved = Aui_w_form_chars();
  char *before = *saved;
  *saved = form;
  struct Case {
    const char *cells;
    int position, back, want;
  };
  // With "-" as filler, "A--B" goes from 1 forward to 3 and from 2 back to 0. In "AB--" nothing
  // follows position 2, so the search turns round and gives 1. "----" has no place at all and
  // gives 0.
  const Case kCases[] = {
      {"A--B", 1, 0, 3},  {"A--B", 2, 1, 0}, {"A--B", 0, 0, 0}, {"A--B", 3, 1, 3},
      {"AB--", 2, 0, 1},  {"AB--", 3, 1, 1}, {"----", 2, 0, 0}, {"A--B", 4, 0, 4},
      {"-A", 0, 0, 1},    {"", 0, 0, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.cells) + " " + std::to_string(c.position));
    std::vector<int64_t> v = cells(c.cells);
    EXPECT_EQ(Wadjust_loc(v.data(), c.position, c.back), c.want);
  }
  // The prompt character is a filler too.
  Wprmpt_ch = '_';
  std::vector<int64_t> v = cells("A__B");
  EXPECT_EQ(Wadjust_loc(v.data(), 1, 0), 3);
  Wprmpt_ch = 0;
  *saved = before;
}

TEST(AcceptHelpers, HandlePointKeepsTheRoomBeforeTheMark) {
  const char mark = *Aui_w_intdec();
  *Aui_w_intdec() = '.';
  struct Case {
    const char *entry;
    int room, digits;
    int want;
    const char *after;
  };
  // With room 3, "1234.5" loses its 4 and gives 0. "12.5" still has room before the mark and gives
  // 1. With decimal digits set, "12345" stays whole but still gives 0.
  const Case kCases[] = {
      {"1234.5", 3, 0, 0, "123.5"}, {"12.5", 3, 0, 1, "12.5"},  {"123.5", 3, 0, 0, "123.5"},
      {"12345", 3, 0, 0, "123"},    {"12345", 3, 2, 0, "12345"}, {"12", 3, 0, 1, "12"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.entry);
    *Aui_w_dec_digits() = static_cast<unsigned char>(c.digits);
    std::vector<int64_t> v = cells(c.entry);
    EXPECT_EQ(Whandle_point(v.data(), c.room), c.want);
    EXPECT_EQ(text(v), c.after);
  }
  *Aui_w_dec_digits() = 0;
  *Aui_w_intdec() = mark;
}

TEST(AcceptHelpers, SetsAndComparisons) {
  EXPECT_EQ(Win_set('b', "abc"), 1);
  EXPECT_EQ(Win_set('d', "abc"), 0);
  // strchr would find the closing NUL here; Win_set must not.
  EXPECT_EQ(Win_set(0, "abc"), 0);
  EXPECT_EQ(Wstrnicmp("abc", "ABC", 3), 0);
  EXPECT_EQ(Wstrnicmp("abd", "ABC", 3), 1);
  // The comparison goes on past a NUL up to the count, unlike strncmp.
  EXPECT_EQ(Wstrnicmp("ab\0x", "ab\0y", 4), -1);
  EXPECT_EQ(Wstrnicmp("ab", "ac", 1), 0);
  // Bytes compare as unsigned: 0xE9 ranks above "a".
  EXPECT_EQ(Wstrnicmp("\xe9", "a", 1), 1);
}

}  // namespace
