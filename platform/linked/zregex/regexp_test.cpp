// The regular-expression library: compile and match with 0-based first and
// last bytes, groups, flags, and refused handles.
#include <gtest/gtest.h>

#include <string>

#include "zregex/aregexp.h"

namespace {

TEST(ARegExp, MatchesReportFirstAndLastByte) {
  struct Case {
    const char *pattern;
    int flags;
    std::string text;
    int length;  // -1: the text's size
    bool found;
    int start, end;
  };
  // Expected positions counted by hand over the texts.
  const Case kCases[] = {
      {"b+c", 0, "abbbcd", -1, true, 1, 4},
      {"^a", 0, "xa", -1, false, -1, -1},
      {"ABC", AREGEXP_ICASE, "xxabc", -1, true, 2, 4},
      {"ABC", 0, "xxabc", -1, false, -1, -1},
      {"c", 0, "abcdef", 2, false, -1, -1},        // the length ends the text before "c"
      {"d", 0, std::string("ab\0d", 4), 4, false, -1, -1},  // so does a zero byte
      {"x*", 0, "abc", -1, true, 0, -1},          // an empty match at 0
      {"^b", AREGEXP_NEWLINE, "a\nb", -1, true, 2, 2},
      {"^b", 0, "a\nb", -1, false, -1, -1},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.pattern);
    const ARegExpHandle r = ARegExp_Compile(c.pattern, c.flags);
    ASSERT_NE(r, 0);
    int32_t start = 7, end = 7;
    const int32_t length = c.length < 0 ? static_cast<int32_t>(c.text.size()) : c.length;
    const ARegExpHandle m = ARegExp_Match(r, c.text.data(), length, &start, &end);
    EXPECT_EQ(m != 0, c.found);
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(end, c.end);
    EXPECT_EQ(ARegExp_LastError(), 0);
    ARegExp_ReleaseMatch(m);
    ARegExp_Release(r);
  }
}

TEST(ARegExp, GroupsOfAMatch) {
  const ARegExpHandle r = ARegExp_Compile("([a-z]+)=([0-9]+)|(z)", 0);
  ASSERT_NE(r, 0);
  EXPECT_EQ(ARegExp_NumGroups(r), 3);
  const char *text = "  key=42";
  const ARegExpHandle m = ARegExp_Match(r, text, 8, nullptr, nullptr);
  ASSERT_NE(m, 0);
  int32_t s, e;
  EXPECT_EQ(ARegExp_GetMatch(m, 0, &s, &e), 1);
  EXPECT_EQ(s, 2);
  EXPECT_EQ(e, 7);
  EXPECT_EQ(ARegExp_GetMatch(m, 1, &s, &e), 1);
  EXPECT_EQ(s, 2);
  EXPECT_EQ(e, 4);
  EXPECT_EQ(ARegExp_GetMatch(m, 2, &s, &e), 1);
  EXPECT_EQ(s, 6);
  EXPECT_EQ(e, 7);
  // A group that took no part, and one the expression does not have.
  EXPECT_EQ(ARegExp_GetMatch(m, 3, &s, &e), 0);
  EXPECT_EQ(s, -1);
  EXPECT_EQ(ARegExp_GetMatch(m, 4, &s, &e), 0);
  EXPECT_EQ(e, -1);
  // The match outlives its expression.
  ARegExp_Release(r);
  EXPECT_EQ(ARegExp_GetMatch(m, 1, &s, &e), 1);
  ARegExp_ReleaseMatch(m);
}

TEST(ARegExp, MoreGroupsThanKeptAreCutToTen) {
  const ARegExpHandle r = ARegExp_Compile("(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)", 0);
  ASSERT_NE(r, 0);
  EXPECT_EQ(ARegExp_NumGroups(r), AREGEXP_MAX_GROUPS);
  const ARegExpHandle m = ARegExp_Match(r, "abcdefghijkl", 12, nullptr, nullptr);
  int32_t s, e;
  EXPECT_EQ(ARegExp_GetMatch(m, 10, &s, &e), 1);
  EXPECT_EQ(s, 9);
  EXPECT_EQ(ARegExp_GetMatch(m, 11, &s, &e), 0);
  ARegExp_ReleaseMatch(m);
  ARegExp_Release(r);
}

TEST(ARegExp, BadPatternsAndHandlesAreRefused) {
  EXPECT_EQ(ARegExp_Compile("a(b", 0), 0);
  EXPECT_NE(ARegExp_LastError(), 0);
  EXPECT_STRNE(ARegExp_LastErrorText(), "No error");
  EXPECT_EQ(ARegExp_Compile(nullptr, 0), 0);
  const ARegExpHandle r = ARegExp_Compile("a", 0);
  ASSERT_NE(r, 0);
  const ARegExpHandle m = ARegExp_Match(r, "a", 1, nullptr, nullptr);
  ASSERT_NE(m, 0);
  // A match handle is no expression and the other way round.
  EXPECT_EQ(ARegExp_Match(m, "a", 1, nullptr, nullptr), 0);
  EXPECT_EQ(ARegExp_LastError(), AREGEXP_E_HANDLE);
  int32_t s, e;
  EXPECT_EQ(ARegExp_GetMatch(r, 0, &s, &e), 0);
  EXPECT_EQ(ARegExp_NumGroups(m), -1);
  EXPECT_EQ(ARegExp_Match(r, nullptr, 1, &s, &e), 0);
  EXPECT_EQ(ARegExp_Match(r, "a", -1, &s, &e), 0);
  ARegExp_ReleaseMatch(m);
  ARegExp_Release(r);
  // Released handles are gone; releasing again does nothing.
  EXPECT_EQ(ARegExp_Match(r, "a", 1, nullptr, nullptr), 0);
  EXPECT_EQ(ARegExp_GetMatch(m, 0, &s, &e), 0);
  ARegExp_Release(r);
  ARegExp_ReleaseMatch(12345);
  EXPECT_EQ(ARegExp_RegExpLevel(), AREGEXP_LEVEL);
}

}  // namespace
