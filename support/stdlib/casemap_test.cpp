// Tests of case-insensitive comparison and case mapping.
#include "kelmo/casemap.h"
#include "support/stdlib/internal/run_alone.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "kelmo/astring.h"
#include "kelmo/dbcs.h"
#include "support/stdlib/internal/casemap.h"

namespace {

int sign(int v) { return (v > 0) - (v < 0); }

TEST(CaseMap, Compare) {
  constexpr int kWhole = 1 << 30;
  struct Case {
    const char *a, *b;
    int n;  // kWhole: stricmp
    int sign;
  };
  const Case kCases[] = {
      {"abc", "ABD", kWhole, -1}, {"abc", "ABD", 2, 0},     {"abc", "ABC", kWhole, 0},
      {"ABC", "abc", 3, 0},       {"abc", "ABD", 0, 0},     {"abc", "xyz", -5, 0},
      {"ab", "abc", kWhole, -1},  {"abc", "ab", 3, 1},      {"abc", "ab", 2, 0},
      {"", "", kWhole, 0},        {"a_", "A^", kWhole, 1},  // '_' 0x5F > '^' 0x5E
      {"a[", "Aa", kWhole, 1},    // '[' 0x5B compares with 'A' 0x41, not with 'a'
      {"\xC8", "a", kWhole, -1},  // bytes 128-255 are negative
      {"\xC8", "\xE8", kWhole, -1},  // and not case-mapped
      {"\xE8", "\xE8", 5, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.a << " / " << c.b << " n " << c.n);
    const int r = c.n == kWhole ? stricmp(c.a, c.b) : strnicmp(c.a, c.b, c.n);
    EXPECT_EQ(sign(r), c.sign);
  }
  EXPECT_EQ(stricmp("a", "C"), 'A' - 'C');
}

TEST(CaseMap, Stristr) {
  const char text[] = "Hello World";
  EXPECT_EQ(Astristr(text, "WORLD"), text + 6);
  EXPECT_EQ(Astristr(text, "lo w"), text + 3);
  EXPECT_EQ(Astristr(text, "hello"), text);
  EXPECT_EQ(Astristr(text, "worlds"), nullptr);
  EXPECT_EQ(Astristr(text, ""), text);
  EXPECT_EQ(Astristr("", ""), nullptr);
  EXPECT_EQ(Astristr("", "a"), nullptr);
}

TEST(CaseMap, PairsFromSetting) {
  kelmo::set_upper_lower_map("200=232, 201:233", false);
  EXPECT_EQ(static_cast<unsigned char>(Alower_ch(200)), 232);
  EXPECT_EQ(static_cast<unsigned char>(Aupper_ch(233)), 201);
  EXPECT_EQ(static_cast<unsigned char>(Aupper_ch(232)), 200);
  // A character passed as a signed char is the same byte.
  EXPECT_EQ(Alower_ch(static_cast<signed char>(200)), static_cast<signed char>(232));
  // The result is a signed character.
  EXPECT_EQ(Alower_ch(200), static_cast<signed char>(232));
  // No pair: unchanged.
  EXPECT_EQ(static_cast<unsigned char>(Alower_ch(202)), 202);
  EXPECT_EQ(static_cast<unsigned char>(Aupper_ch(200)), 200);
  // ASCII through the C library.
  EXPECT_EQ(Alower_ch('Q'), 'q');
  EXPECT_EQ(Aupper_ch('q'), 'Q');
  EXPECT_EQ(Aupper_ch('1'), '1');
}

TEST(CaseMap, PairTableParsing) {
  struct Case {
    const char *text;
    int byte;       // looked up with Alower_ch
    int lower;
  };
  const Case kCases[] = {
      {"", 200, 200},
      {nullptr, 200, 200},
      {"200", 200, 200},                      // a lone last word is dropped
      {"200 232 201", 200, 232},
      {"200 232 201", 201, 201},
      {"\xC0 \xE0", 0xC0, 0xE0},              // words stand for their first byte
      {"\xC0xyz \xE0", 0xC0, 0xE0},
      {"'\xC0' '\xE0'", 0xC0, 0xE0},          // quotes are dropped like in other settings
      {"456 232", 200, 232},                  // 456 keeps its low byte, 200
      {"0x 232", 0, 0},                       // decimal digits only: 0
      {" , = : 200 :: 232", 200, 232},        // separators alone are skipped
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text ? c.text : "(null)");
    kelmo::set_upper_lower_map("128 129", false);  // replaced as a whole
    kelmo::set_upper_lower_map(c.text, false);
    EXPECT_EQ(static_cast<unsigned char>(Alower_ch(c.byte)), c.lower);
    EXPECT_EQ(static_cast<unsigned char>(Alower_ch(128)), 128);
  }
}

TEST(CaseMap, AtMostThirtyPairs) {
  std::string text;
  for (int i = 0; i < 31; ++i) text += std::to_string(128 + i) + "=" + std::to_string(192 + i) + " ";
  kelmo::set_upper_lower_map(text.c_str(), false);
  EXPECT_EQ(static_cast<unsigned char>(Alower_ch(128 + 29)), 192 + 29);
  EXPECT_EQ(static_cast<unsigned char>(Alower_ch(128 + 30)), 128 + 30);
}

TEST(CaseMap, VerboseSaysSo) {
  testing::internal::CaptureStderr();
  kelmo::set_upper_lower_map("200 232", true);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Define upper/lower mapping\n");
  testing::internal::CaptureStderr();
  kelmo::set_upper_lower_map("200 232", false);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// The change routine as the configuration store calls it: the setting's text
// in a counted string, an unused number and the verbose flag.
TEST(CaseMap, ChangeRoutineTakesCountedString) {
  AHandle value = ASTRINGNew("test value", 0, __FILE__, __LINE__, nullptr);
  ASSERT_NE(value, 0u);
  ASSERT_TRUE(ASTRINGAppend(value, "200=232, 201:233", __FILE__, __LINE__, nullptr));
  testing::internal::CaptureStderr();
  EXPECT_EQ(ASetUpLowMap("UPPER_LOWER_MAP", value, 0, 1), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Define upper/lower mapping\n");
  EXPECT_EQ(static_cast<unsigned char>(Alower_ch(201)), 233);
  ASTRINGDelete(value, __FILE__, __LINE__);
  // No value: no pairs.
  EXPECT_EQ(ASetUpLowMap("UPPER_LOWER_MAP", 0, 0, 0), nullptr);
  EXPECT_EQ(static_cast<unsigned char>(Alower_ch(201)), 201);
}

TEST(CaseMap, CopyMapsCase) {
  kelmo::set_upper_lower_map("200=232", false);
  char out[32];
  Acopy_lower(out, "AbC-\xC8\xC9z");
  EXPECT_STREQ(out, "abc-\xE8\xC9z");
  Acopy_upper(out, "AbC-\xE8\xE9z");
  EXPECT_STREQ(out, "ABC-\xC8\xE9Z");
  char in_place[] = "MiXeD\xC8";
  Acopy_lower(in_place, in_place);
  EXPECT_STREQ(in_place, "mixed\xE8");
  Acopy_upper(out, "");
  EXPECT_STREQ(out, "");
}

TEST(CaseMap, CopyKeepsDoubleByteCharacters) {
  Aset_dbc_set(2);
  char out[32];
  // 0x82 0x61 is one Shift-JIS character: its trail byte is not an 'a'.
  Acopy_upper(out, "a\x82" "ab");
  EXPECT_STREQ(out, "A\x82" "aB");
  Acopy_lower(out, "\x82" "AB");
  EXPECT_STREQ(out, "\x82" "Ab");
  Aset_dbc_set(0);
  Acopy_upper(out, "a\x82" "ab");
  EXPECT_STREQ(out, "A\x82" "AB");
}

TEST(CaseMap, CopyKeepsThaiCellsWhenThaiIsOn) {
  RUN_ALONE();
  char out[32];
  // 'a' followed by a tone mark forms a cell; so does 'b' with a vowel and
  // a tone mark.
  const char text[] = "a\xE8" "b\xD4\xE8" "c";
  setenv("THAI", "1", 1);
  Acopy_upper(out, text);
  EXPECT_STREQ(out, "a\xE8" "b\xD4\xE8" "C");
  setenv("THAI", "0", 1);  // read on every call
  Acopy_upper(out, text);
  EXPECT_STREQ(out, "A\xE8" "B\xD4\xE8" "C");
}

TEST(CaseMap, StrUpper) {
  char text[] = "abc-\xE8z";
  Astr_upper(text);
  EXPECT_STREQ(text, "ABC-\xE8Z");
}

}  // namespace
