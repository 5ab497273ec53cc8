// Filter evaluation: short-circuiting in postfix order, region bounds,
// character, substring and numeric comparisons, INCLUDE and OMIT.
#include "sort/evaluate.h"

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "kelmo/alloc.h"
#include "sort/convert.h"
#include "sort/parsed.h"
#include "sort/testing.h"

namespace zaksort {
namespace {

char *dup(const std::string &text) { return ASTRDUP(text.c_str(), __FILE__, __LINE__); }

const uint8_t *bytes(const std::string &s) { return reinterpret_cast<const uint8_t *>(s.data()); }

class EvaluateTest : public SortTest {
 protected:
  void SetUp() override {
    SortTest::SetUp();
    set_code_modes(CHAR_MODE_ASCII, SIGN_MODE_ASCII);
  }
  void TearDown() override {
    reset_conversion();
    reset_code_modes();
    SortTest::TearDown();
  }

  // Builds a filter through the grammar actions from the text of its COND
  // list ("1,1,CH,EQ,C'A',OR,(,...,)", a right region written R3:2:CH) or
  // a word (ALL, NONE).
  const SortFilterSpec *build(int token, const std::string &cond) {
    sort_command_free(parse_state.current_command);
    parse_state.current_command = nullptr;
    begin_command(COMMAND_SORT);
    parse_state.command_checked = true;
    parse_state.error_seen = false;
    filter_begin(token);
    std::vector<std::string> t;
    std::stringstream in(cond);
    for (std::string w; std::getline(in, w, ',');) t.push_back(w);
    if (t.size() == 1 && (t[0] == "ALL" || t[0] == "NONE")) {
      filter_cond_word(dup(t[0]));
    } else {
      for (std::size_t i = 0; i < t.size();) {
        if (t[i] == "(") {
          filter_open_paren();
          ++i;
        } else if (t[i] == ")") {
          filter_close_paren();
          ++i;
        } else if (t[i] == "AND" || t[i] == "OR") {
          filter_boolean(dup(t[i++]));
        } else {
          filter_region(dup(t[i]), dup(t[i + 1]));
          filter_region_type(dup(t[i + 2]));
          filter_comparison_operator(dup(t[i + 3]));
          const std::string &right = t[i + 4];
          if (right[0] == 'R') {  // a region: R<position>:<length>:<type>
            std::size_t a = right.find(':'), b = right.rfind(':');
            filter_region(dup(right.substr(1, a - 1)), dup(right.substr(a + 1, b - a - 1)));
            filter_region_type(dup(right.substr(b + 1)));
          } else {
            filter_constant(dup(right));
          }
          filter_add_comparison();
          i += 5;
        }
      }
    }
    filter_end();
    EXPECT_FALSE(parse_state.error_seen) << cond;
    return parse_state.current_command->filter_spec;
  }
};

TEST_F(EvaluateTest, SkippedComparisonNeedsNoRegion) {
  const SortFilterSpec *spec = build(kIncludeToken, "1,1,CH,EQ,C'A',OR,90,10,CH,EQ,C'B'");
  const std::string a = "A" + std::string(19, 'x'), z = "Z" + std::string(19, 'x');
  bool keep = false;
  testing::internal::CaptureStderr();
  ASSERT_TRUE(filter_record(spec, bytes(a), 20, 1, &keep));
  EXPECT_TRUE(keep);
  keep = true;
  EXPECT_FALSE(filter_record(spec, bytes(z), 20, 2, &keep));
  EXPECT_FALSE(keep);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "zaksort: expression region (offset: 90, length: 10) longer than record #2 (20 bytes)!\n");
}

TEST_F(EvaluateTest, PostfixOrderEvaluatesTheFirstOperatorFirst) {
  // A OR (B AND C) is A B C AND OR: B and C come first, and A is still
  // evaluated after them, so a record too short for A fails.
  const SortFilterSpec *spec = build(kIncludeToken, "30,1,CH,EQ,C'A',OR,(,1,1,CH,EQ,C'B',AND,2,1,CH,EQ,C'C',)");
  bool keep = true;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(filter_record(spec, bytes("BC"), 2, 7, &keep));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "zaksort: expression region (offset: 30, length: 1) longer than record #7 (2 bytes)!\n");
  // B false: C is skipped, A decides.
  const std::string record = "XC" + std::string(27, ' ') + "A";
  ASSERT_TRUE(filter_record(spec, bytes(record), 30, 1, &keep));
  EXPECT_TRUE(keep);
}

TEST_F(EvaluateTest, IncludeOmitAndWords) {
  const struct {
    int token;
    const char *cond;
    const char *record;
    bool keep;
  } kCases[] = {
      {kIncludeToken, "ALL", "A", true},  {kIncludeToken, "NONE", "A", false},
      {kOmitToken, "ALL", "A", false},    {kOmitToken, "NONE", "A", true},
      {kOmitToken, "1,1,CH,EQ,C'A'", "A", false}, {kOmitToken, "1,1,CH,EQ,C'A'", "B", true},
      {kIncludeToken, "1,1,CH,EQ,C'A',AND,2,1,CH,EQ,C'B'", "AB", true},
      {kIncludeToken, "1,1,CH,EQ,C'A',AND,2,1,CH,EQ,C'B'", "AC", false},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(testing::Message() << c.token << " " << c.cond << " " << c.record);
    const SortFilterSpec *spec = build(c.token, c.cond);
    bool keep = !c.keep;
    ASSERT_TRUE(filter_record(spec, bytes(c.record), static_cast<int64_t>(std::strlen(c.record)), 1, &keep));
    EXPECT_EQ(keep, c.keep);
  }
}

TEST_F(EvaluateTest, Comparisons) {
  const struct {
    const char *cond;
    std::string record;
    bool truth;
  } kCases[] = {
      // Characters: the shorter side padded with a blank, or with 00 for a
      // hexadecimal or decimal constant.
      {"1,3,CH,EQ,C'AB'", "AB ", true},
      {"1,2,CH,EQ,X'41'", std::string("A\0", 2), true},
      {"1,1,CH,EQ,X'4100'", "A", true},
      {"1,2,CH,EQ,X'41'", "A ", false},
      {"1,2,CH,LT,C'ABC'", "AB", true},
      {"1,1,CH,GT,R2:1:CH", "BA", true},  // region against region
      {"1,1,CH,NE,C'A'", "\xC1", true},
      {"3,1,CH,EQ,C'C'", "ABC", true},  // a region ending at the last byte
      // Substrings: the shorter one in the longer.
      {"1,5,SS,EQ,C'ABC'", "XABCX", true},
      {"1,5,SS,NE,C'ABC'", "XABCX", false},
      {"1,2,SS,EQ,C'XABY'", "AB", true},
      {"1,4,SS,EQ,C'ABC'", "XABX", false},
      // Numbers by value, whatever their form.
      {"1,1,PD,EQ,-5", "\x5D", true},
      {"1,1,PD,LT,-4", "\x5D", true},
      {"1,2,BI,EQ,X'0001'", std::string("\0\x01", 2), true},
      {"1,2,BI,EQ,1", std::string("\0\x01", 2), true},
      {"1,3,NU,EQ,R4:2:PD", "123\x12\x3C", true},
      {"1,3,NU,GE,124", "123", false},
      {"1,4,LS,LE,-123", "-123", true},
      // A BI left side against characters compares bytes.
      {"1,1,BI,EQ,C'A'", "A", true},
      {"1,2,BI,GT,R3:2:CH", "BAAB", true},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.cond);
    const SortFilterSpec *spec = build(kIncludeToken, c.cond);
    bool keep = !c.truth;
    ASSERT_TRUE(filter_record(spec, bytes(c.record), static_cast<int64_t>(c.record.size()), 1, &keep));
    EXPECT_EQ(keep, c.truth);
  }
}

TEST_F(EvaluateTest, PadIsTheBlankOfTheRecordCode) {
  set_code_modes(CHAR_MODE_EBCDIC, SIGN_MODE_EBCDIC);
  const SortFilterSpec *spec = build(kIncludeToken, "1,2,CH,EQ,X'C1'");
  bool keep = false;
  // A hexadecimal constant pads with 00 in every mode.
  ASSERT_TRUE(filter_record(spec, bytes(std::string("\xC1\0", 2)), 2, 1, &keep));
  EXPECT_TRUE(keep);
  spec = build(kIncludeToken, "1,2,CH,EQ,R3:1:CH");
  ASSERT_TRUE(filter_record(spec, bytes("\xC1\x40\xC1"), 3, 1, &keep));
  EXPECT_TRUE(keep);
}

TEST_F(EvaluateTest, RepeatedRegionUsesTheCache) {
  const SortFilterSpec *spec = build(kIncludeToken, "1,2,NU,EQ,12,OR,1,2,NU,EQ,13,OR,1,2,NU,EQ,14");
  bool keep = false;
  ASSERT_TRUE(filter_record(spec, bytes("14"), 2, 1, &keep));
  EXPECT_TRUE(keep);
  ConversionStatistics s = conversion_statistics();
  EXPECT_EQ(s.conversions, 1u);
  EXPECT_EQ(s.stores, 1u);
  EXPECT_EQ(s.lookups, 3u);
  EXPECT_EQ(s.hits, 2u);
  // A failed conversion fails the evaluation.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(filter_record(spec, bytes("1x"), 2, 2, &keep));
  EXPECT_FALSE(keep);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "zaksort: failed to convert NU value!\n");
}

TEST_F(EvaluateTest, MalformedPostfixArrayIsRefused) {
  const SortFilterSpec *spec = build(kIncludeToken, "1,1,CH,EQ,C'A',OR,1,1,CH,EQ,C'B'");
  // The operator moved before the second operand: A OR B as A, OR, B.
  FilterExpr *e = spec->expr_array;
  std::swap(e[1], e[2]);
  bool keep = true;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(filter_record(spec, bytes("A"), 1, 1, &keep));
  EXPECT_FALSE(keep);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "zaksort: stack underflow evaluating filter boolean!\n");
}

}  // namespace
}  // namespace zaksort
