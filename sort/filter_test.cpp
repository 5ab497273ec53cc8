// The filter builder: postfix order through the operator stack, constants,
// the checks at the end of the clause; and the keyword tables it uses.
#include "sort/filter.h"

#include <cstring>
#include <string>

#include "kelmo/alloc.h"
#include "kelmo/array.h"
#include "sort/testing.h"

namespace zaksort {
namespace {

char *dup(const char *text) { return ASTRDUP(text, __FILE__, __LINE__); }

class FilterTest : public SortTest {
 protected:
  void SetUp() override {
    SortTest::SetUp();
    begin_command(COMMAND_SORT);
    parse_state.command_checked = true;
  }
  SortFilterSpec *spec() { return parse_state.current_command->filter_spec; }

  // One comparison: region at position p (length 1, CH) EQ C'x'.
  static void comparison(int position) {
    filter_region(dup(std::to_string(position).c_str()), dup("1"));
    filter_region_type(dup("CH"));
    filter_comparison_operator(dup("EQ"));
    filter_constant(dup("C'x'"));
    filter_add_comparison();
  }

  // Runs a condition written as tokens: digits are comparisons at that
  // position, "&" and "|" operators, "(" and ")" parentheses. Returns the
  // postfix array as text.
  std::string postfix(const char *tokens) {
    filter_begin(kIncludeToken);
    for (const char *p = tokens; *p; ++p) {
      if (*p >= '1' && *p <= '9') comparison(*p - '0');
      if (*p == '&') filter_boolean(dup("AND"));
      if (*p == '|') filter_boolean(dup("or"));
      if (*p == '(') filter_open_paren();
      if (*p == ')') filter_close_paren();
    }
    filter_end();
    std::string out;
    SortFilterSpec *s = spec();
    for (unsigned i = 0; i < Array_count(s->expr_array); ++i) {
      const FilterExpr &e = s->expr_array[i];
      if (e.type == FILTER_EXPR_TYPE_OPERAND) out += std::to_string(e.left.offset + 1);
      if (e.type == FILTER_EXPR_TYPE_BOOLEAN) out += e.boolean_operator == BOOLEAN_OPERATOR_AND ? "&" : "|";
    }
    EXPECT_EQ(Array_count(s->operator_stack), 0u);
    return out;
  }
};

TEST_F(FilterTest, PostfixOrder) {
  struct Case {
    const char *condition, *postfix;
  };
  // AND binds more tightly than OR; equal operators group from the left.
  const Case kCases[] = {
      {"1|2&3", "123&|"},     {"(1|2)&3", "12|3&"},       {"1&2|3", "12&3|"},
      {"1|2|3", "12|3|"},     {"1&2&3", "12&3&"},         {"((1))", "1"},
      {"1|(2|3)&4", "123|4&|"}, {"(1&(2|3))|4&5", "123|&45&|"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.condition);
    sort_command_free(parse_state.current_command);
    parse_state.current_command = sort_command_new(COMMAND_SORT);
    EXPECT_EQ(postfix(c.condition), c.postfix);
  }
}

TEST_F(FilterTest, Constants) {
  struct Case {
    const char *text;
    ConstantType kind;
    int size, sign;
    const char *bytes;  // the magnitude, or the string's characters
    bool error;
  };
  const Case kCases[] = {
      {"0042", CONSTANT_TYPE_DECIMAL, 2, 1, "\x00\x2a", false},
      {"-0", CONSTANT_TYPE_DECIMAL, 2, -1, "\x00\x00", false},
      {"+123456", CONSTANT_TYPE_DECIMAL, 4, 1, "\x00\x01\xe2\x40", false},
      {"12345678901234567890", CONSTANT_TYPE_DECIMAL, 16, 1,
       "\x00\x00\x00\x00\x00\x00\x00\x00\xab\x54\xa9\x8c\xeb\x1f\x0a\xd2", false},
      {"X'00ff10'", CONSTANT_TYPE_HEX, 3, 1, "\x00\xff\x10", false},
      {"C'it''s'", CONSTANT_TYPE_STRING, 4, 0, "it's", false},
      {"c'A'", CONSTANT_TYPE_STRING, 1, 0, "A", false},
      {"1A", CONSTANT_TYPE_DECIMAL, 0, 1, "", true},
      {"B'0101'", CONSTANT_TYPE_UNDEFINED, 0, 0, "", true},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    parse_state.error_seen = false;
    testing::internal::CaptureStderr();
    filter_constant(dup(c.text));
    testing::internal::GetCapturedStderr();
    // The pending comparison's right side, read before it is handed on.
    filter_region(dup("1"), dup("1"));
    filter_add_comparison();  // no spec: the pending comparison is dropped
    EXPECT_EQ(parse_state.error_seen, c.error);
  }
  // Checked on a spec, where the entries stay.
  filter_begin(kIncludeToken);
  for (const Case &c : kCases) {
    if (c.error) continue;
    filter_region(dup("1"), dup("1"));
    filter_constant(dup(c.text));
    filter_add_comparison();
  }
  SortFilterSpec *s = spec();
  unsigned i = 0;
  for (const Case &c : kCases) {
    if (c.error) continue;
    SCOPED_TRACE(c.text);
    const FilterExprOperand &r = s->expr_array[i++].right;
    ASSERT_EQ(r.type, FILTER_EXPR_OPERAND_TYPE_CONSTANT);
    EXPECT_EQ(r.constant_type, c.kind);
    if (c.kind == CONSTANT_TYPE_STRING) {
      EXPECT_EQ(std::string(r.text, static_cast<std::size_t>(r.text_length)), c.bytes);
    } else {
      EXPECT_EQ(r.number.value_length, c.size);
      EXPECT_EQ(r.number.sign, c.sign);
      EXPECT_EQ(std::memcmp(r.number.value, c.bytes, static_cast<std::size_t>(c.size)), 0);
    }
  }
}

TEST_F(FilterTest, RepeatedRegionsAndFormat) {
  filter_begin(kOmitToken);
  filter_format(dup("PD"));
  // 1,2 EQ 5 | 3,2 EQ 1,2 | 1,2,CH EQ C'x' : the first region untyped takes
  // PD from FORMAT and so matches the second comparison's right side.
  filter_region(dup("1"), dup("2"));
  filter_comparison_operator(dup("EQ"));
  filter_constant(dup("5"));
  filter_add_comparison();
  filter_boolean(dup("|"));
  filter_region(dup("3"), dup("2"));
  filter_comparison_operator(dup("EQ"));
  filter_region(dup("1"), dup("2"));
  filter_add_comparison();
  filter_boolean(dup("|"));
  filter_region(dup("1"), dup("2"));
  filter_region_type(dup("CH"));
  filter_comparison_operator(dup("EQ"));
  filter_constant(dup("C'x'"));
  filter_add_comparison();
  filter_end();
  SortFilterSpec *s = spec();
  ASSERT_EQ(Array_count(s->expr_array), 5u);
  EXPECT_EQ(s->type, FILTER_TYPE_OMIT);
  EXPECT_EQ(s->expr_array[0].left.data_type, DATA_TYPE_PD);
  EXPECT_TRUE(s->expr_array[0].left.repeated);
  EXPECT_FALSE(s->expr_array[1].left.repeated);
  EXPECT_TRUE(s->expr_array[1].right.repeated);
  EXPECT_FALSE(s->expr_array[3].left.repeated);  // same place, other type
  EXPECT_FALSE(parse_state.error_seen);
}

TEST_F(FilterTest, CondWordsAndPositions) {
  filter_begin(kIncludeToken);
  filter_open_paren();
  filter_cond_word(dup("none"));
  filter_close_paren();
  filter_end();
  SortFilterSpec *s = spec();
  ASSERT_EQ(Array_count(s->expr_array), 1u);
  EXPECT_EQ(s->expr_array[0].type, FILTER_EXPR_TYPE_RESULT);
  EXPECT_FALSE(s->expr_array[0].result);
  // The region's position is reported at the token before the length.
  location_push(3, 7);
  location_push(3, 9);
  testing::internal::CaptureStderr();
  filter_region(dup("0"), dup("x"));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("line 3, column 9: error: invalid decimal constant: x"), std::string::npos) << err;
  EXPECT_NE(err.find("line 3, column 7: error: invalid field offset: 0"), std::string::npos) << err;
  filter_add_comparison();
}

TEST_F(FilterTest, KeywordTables) {
  struct Case {
    int (*lookup)(const char *);
    const char *word;
    int code;
  };
  // Codes from the tables of the command language.
  const Case kCases[] = {
      {lookup_data_type, "ch", 5},   {lookup_data_type, "Ch", 5},     {lookup_data_type, "ZD", 24},
      {lookup_data_type, "pd0", 20}, {lookup_data_type, "pd", 19},    {lookup_data_type, "y2z", 27},
      {lookup_data_type, "csf", 8},  {lookup_data_type, "a", 0},      {lookup_data_type, "zz", 0},
      {lookup_data_type, "", 0},     {lookup_boolean_operator, "&", 2}, {lookup_boolean_operator, "|", 1},
      {lookup_boolean_operator, "And", 2}, {lookup_comparison_operator, "le", 6},
      {lookup_key_type, "AD", 4},    {lookup_file_org, "rl", 3},      {lookup_national_alphabet, "UTF-8", 1},
      {lookup_cond_word, "All", 1},  {lookup_direction, "D", 2},      {lookup_record_format, "x", 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(c.lookup(c.word), c.code);
  }
}

}  // namespace
}  // namespace zaksort
