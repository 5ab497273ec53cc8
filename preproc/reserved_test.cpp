// The reserved-word tables: sizes, order, membership per keyword set.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "preproc/internal/esql.h"
#include "preproc/internal/reserved.h"

namespace {

// Modes 1 and 2 must both give the extended table.
TEST(Reserved, TablesAreSortedAndSized) {
  for (int mode : {0, 1, 2}) {
    SCOPED_TRACE(mode);
    int n = 0;
    const char *const *t = reserved_table(mode, &n);
    EXPECT_EQ(n, mode == 0 ? 209 : 435);
    EXPECT_STREQ(t[0], mode == 0 ? "ACQUIRE" : "ABSOLUTE");
    // Strictly less, so a duplicate fails as well as a misplaced word. Plain strcmp agrees with
    // the search's own order as long as the tables hold no lower-case letters.
    for (int i = 1; i < n; ++i) EXPECT_LT(std::strcmp(t[i - 1], t[i]), 0) << t[i];
    // Every word is found, in any case, by the binary search.
    for (int i = 0; i < n; ++i) {
      std::string lower(t[i]);
      for (char &c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      EXPECT_TRUE(is_reserved_word_in(mode, lower.c_str())) << t[i];
    }
  }
}

// SELECTED checks that a word starting with a reserved one does not match, ZZZ runs off the end of
// both tables, and the empty word falls before their first entry.
TEST(Reserved, MembershipByKeywordSet) {
  struct Case {
    const char *word;
    int db2, ext;
  } const kCases[] = {
      {"DESCRIBE", 0, 1}, {"SELECT", 1, 1},   {"select", 1, 1},      {"SQLCA", 1, 0},
      {"SQLDA", 1, 0},    {"STATEMENT", 0, 0}, {"VERSION", 0, 0},     {"CHAR_LENGTH", 0, 1},
      {"CHARACTER_LENGTH", 0, 1}, {"END-EXEC", 1, 1}, {"ZONE", 0, 1}, {"ZZZ", 0, 0},
      {"", 0, 0},         {"SELECTED", 0, 0},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.word);
    // Compared as numbers, so the search must return 1 for a hit, not just any non-zero value.
    EXPECT_EQ(is_reserved_word_in(0, c.word), c.db2);
    EXPECT_EQ(is_reserved_word_in(1, c.word), c.ext);
    EXPECT_EQ(is_reserved_word_in(2, c.word), c.ext);
  }
}

} // namespace
