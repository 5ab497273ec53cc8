// Tests of name normalisation.
#include "kelmo/stdzname.h"

#include <gtest/gtest.h>

#include <string>

#include "kelmo/dbcs.h"
#include "kelmo/libthread.h"

namespace {

struct Case {
  const char *name;
  int length;
  int flags;
  const char *expected;
};

void check(const Case &c) {
  SCOPED_TRACE(::testing::Message() << ::testing::PrintToString(c.name) << " length " << c.length
                                    << " flags " << c.flags);
  if (c.flags & STDZ_IN_PLACE) {
    std::string copy(c.name);
    copy.resize(copy.size() + 1);  // room for a terminator after a full length
    char *r = stdz_name(copy.data(), c.length, c.flags);
    EXPECT_EQ(r, copy.data());
    EXPECT_STREQ(r, c.expected);
  } else {
    std::string copy(c.name);
    const std::string before = copy;
    char *r = stdz_name(copy.data(), c.length, c.flags);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r, c.expected);
    EXPECT_EQ(copy, before);  // the input is left alone
  }
}

TEST(StdzName, CaseHyphensAndBlanks) {
  const Case kCases[] = {
      {"  My-Prog ", -1, 0, "my_prog"},
      {"  My-Prog ", -1, STDZ_UPPER, "MY_PROG"},
      {"  My-Prog ", -1, STDZ_KEEP_CASE, "My_Prog"},
      {"  My-Prog ", -1, STDZ_UPPER | STDZ_KEEP_CASE, "MY_PROG"},
      {"-x", -1, 0, "-x"},  // a leading hyphen stays
      {"a--b", -1, 0, "a__b"},
      {"", -1, 0, ""},
      {"   ", -1, 0, ""},
      {"\t\nname\rrest", -1, 0, "name"},
      {"abc def", -1, 0, "abc"},
      {"ABCDEF", 3, 0, "abc"},
      {"  ABCDEF", 4, 0, "ab"},  // the length counts the leading blanks
      {"ABC", 0, 0, ""},
      {"A\xC8" "B", -1, 0, "a\xC8" "b"},  // bytes 128-255 are not letters
      {"a\\b.c", -1, STDZ_SLASH, "a/b.c"},
      {"a\\b.c", -1, STDZ_SLASH | STDZ_ALNUM, "a_b_c"},
      {"-a\xC8.b", -1, STDZ_ALNUM, "_a__b"},
      {"\"x\"", -1, STDZ_ALNUM, "_x_"},  // quotes are plain bytes without flag 1
  };
  for (const Case &c : kCases) check(c);
}

TEST(StdzName, QuotedParts) {
  const Case kCases[] = {
      {"\"My-Prog\"", -1, STDZ_QUOTES, "My-Prog"},
      {"\"My-Prog\"", -1, STDZ_QUOTES | STDZ_UPPER, "My-Prog"},
      {"ab'C-d'EF", -1, STDZ_QUOTES | STDZ_UPPER, "ABC-dEF"},
      {"'a\"b", -1, STDZ_QUOTES, "ab"},  // either quote closes a part
      {"\"a\\b.c\"", -1, STDZ_QUOTES | STDZ_ALNUM | STDZ_SLASH, "a\\b.c"},
      // Ends at the blank inside the quoted part: normalised again without
      // flag 1, so the quote is an ordinary character.
      {"\"A b\"", -1, STDZ_QUOTES, "\"a"},
      {"\"Ab", -1, STDZ_QUOTES | STDZ_UPPER, "\"AB"},
      {"\"Ab\"", 3, STDZ_QUOTES | STDZ_KEEP_CASE, "\"Ab"},  // ends by length
      {"x-\"\"", -1, STDZ_QUOTES | STDZ_UPPER, "X_"},
  };
  for (const Case &c : kCases) check(c);
}

TEST(StdzName, InPlace) {
  const Case kCases[] = {
      {"  My-Prog ", -1, STDZ_IN_PLACE, "my_prog"},
      {"file-prefix", -1, STDZ_IN_PLACE | STDZ_UPPER | STDZ_QUOTES, "FILE_PREFIX"},
      {"\"File_Prefix\"", -1, STDZ_IN_PLACE | STDZ_UPPER | STDZ_QUOTES, "File_Prefix"},
      // The quote test must see the original text, not the bytes already
      // written over it.
      {"\"A b\"", -1, STDZ_IN_PLACE | STDZ_QUOTES, "\"a"},
      {"'x'y'z", -1, STDZ_IN_PLACE | STDZ_QUOTES | STDZ_UPPER, "'X'Y'Z"},
      {"ABCDEF", 6, STDZ_IN_PLACE, "abcdef"},  // terminator right after the length
  };
  for (const Case &c : kCases) check(c);
}

TEST(StdzName, BufferKeepsSixtyBytes) {
  const std::string longName(70, 'A');
  char *r = stdz_name(const_cast<char *>(longName.c_str()), -1, 0);
  EXPECT_EQ(std::string(r), std::string(60, 'a'));
  // In place there is no limit.
  std::string copy = longName;
  EXPECT_EQ(std::string(stdz_name(copy.data(), -1, STDZ_IN_PLACE)), std::string(70, 'a'));
  // A quoted part cut by the limit is not an unclosed quote.
  const std::string quoted = "\"" + longName + "\"";
  r = stdz_name(const_cast<char *>(quoted.c_str()), -1, STDZ_QUOTES);
  EXPECT_EQ(std::string(r), std::string(60, 'A'));
}

TEST(StdzName, ResultStaysUntilNextCall) {
  char a[] = "First";
  char b[] = "Second";
  char *r1 = stdz_name(a, -1, 0);
  EXPECT_STREQ(r1, "first");
  char *r2 = stdz_name(b, -1, 0);
  EXPECT_EQ(r1, r2);
  EXPECT_STREQ(r2, "second");
  // The buffer's own text may be normalised again.
  EXPECT_STREQ(stdz_name(r2, -1, STDZ_UPPER), "SECOND");
  EXPECT_EQ(stdz_name(nullptr, -1, 0), nullptr);
}

// The buffer is the start of the library's thread record.
TEST(StdzName, BufferIsTheThreadRecord) {
  char a[] = "Main";
  char *r = stdz_name(a, -1, 0);
  EXPECT_EQ(r, static_cast<char *>(Astdlib_thread_data()));
  EXPECT_STREQ(r, "main");
}

TEST(StdzName, DoubleBytePairsAreCopiedWhole) {
  Aset_dbc_set(2);
  const Case kCases[] = {
      // 0x82 0x60 is one Shift-JIS character; its trail byte is not a
      // letter to map, 0x83 0x5C not a backslash to turn.
      {"\x82\x60" "Ab-c", -1, 0, "\x82\x60" "ab_c"},
      {"\x83\\x", -1, STDZ_SLASH | STDZ_ALNUM, "\x83\\x"},
      {"\x83\\", 1, STDZ_ALNUM, "_"},  // one byte left: no pair
      {"\x82-x", -1, 0, "\x82_x"},  // a lead byte without a trail byte is one byte
  };
  for (const Case &c : kCases) check(c);
}

TEST(StdzName, PairNeverReachesBufferEnd) {
  Aset_dbc_set(2);
  // 58 letters then a pair: the pair would make 60 bytes and is left out.
  std::string name(58, 'a');
  name += "\x82\x60" "bb";
  EXPECT_EQ(std::string(stdz_name(name.data(), -1, 0)), std::string(58, 'a'));
  name = std::string(57, 'a') + "\x82\x60" "bb";
  EXPECT_EQ(std::string(stdz_name(name.data(), -1, 0)), std::string(57, 'a') + "\x82\x60" "b");
}

}  // namespace
