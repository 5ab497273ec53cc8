// The filter actions. Comparisons and truth values go straight to the
// expression array; boolean operators and opening parentheses wait on the
// operator stack until an operator of lower precedence, a closing
// parenthesis or the end of the clause moves them out.
#include "sort/filter.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "kelmo/alloc.h"
#include "kelmo/array.h"
#include "sort/messages.h"
#include "sort/model.h"
#include "sort/parsed.h"
#include "sort/trace.h"
#include "sort/value.h"

namespace zaksort {
namespace {

// Builds a SortFilterSpec from a sequence of parser actions and then checks it. filter_begin
// attaches the spec to the current command; the region, type, operator and constant actions fill
// g_pending piece by piece, and filter_add_comparison hands it to the expression array and clears
// it. filter_end fills in missing types, checks the comparisons and empties the operator stack, so
// it must come last. Most errors are reported without stopping the build, so one clause can show
// several; without a spec the actions still release their texts.
constexpr const char *kSource = "sort/parsed.c";

// The comparison being built. Its left side must be undefined when a new one starts, because
// filter_region picks the side by that, so it is zeroed after each hand-over.
FilterExpr g_pending = {};

// The combination tables, filled when the run's first filter ends:
// [left data type][constant kind] and [left data type][right data type].
bool g_tables_filled = false;
// The 7 columns are the constant kinds 0 to 6, the range filter_end tests before it indexes.
bool g_constant_ok[kDataTypeCount][7];
bool g_region_ok[kDataTypeCount][kDataTypeCount];

// These types compare with one another in any pairing and with decimal and hexadecimal constants.
// The national ones have table entries too, although filter_data_type reports them as unsupported.
const int kNumericGroup[] = {DATA_TYPE_BI,  DATA_TYPE_C5,  DATA_TYPE_C6,  DATA_TYPE_CX,  DATA_TYPE_LI,
                             DATA_TYPE_LS,  DATA_TYPE_NLI, DATA_TYPE_NLS, DATA_TYPE_NNU, DATA_TYPE_NTI,
                             DATA_TYPE_NTS, DATA_TYPE_NU,  DATA_TYPE_PD,  DATA_TYPE_S5,  DATA_TYPE_SB,
                             DATA_TYPE_TI,  DATA_TYPE_TS};

// Clears both tables and then sets the permitted pairs, so a pair not named here is an error. BI
// stands in both worlds: it compares as a number and also with CH regions and strings. FL compares
// with FL regions alone and with no constant. SS and NSS have no entries because filter_end checks
// them by rules of their own.
void fill_tables() {
  std::memset(g_constant_ok, 0, sizeof g_constant_ok);
  std::memset(g_region_ok, 0, sizeof g_region_ok);
  for (int left : kNumericGroup) {
    g_constant_ok[left][CONSTANT_TYPE_DECIMAL] = true;
    g_constant_ok[left][CONSTANT_TYPE_HEX] = true;
    for (int right : kNumericGroup) g_region_ok[left][right] = true;
  }
  g_constant_ok[DATA_TYPE_BI][CONSTANT_TYPE_STRING] = true;
  g_region_ok[DATA_TYPE_BI][DATA_TYPE_CH] = true;
  g_constant_ok[DATA_TYPE_CH][CONSTANT_TYPE_STRING] = true;
  g_constant_ok[DATA_TYPE_CH][CONSTANT_TYPE_HEX] = true;
  g_region_ok[DATA_TYPE_CH][DATA_TYPE_BI] = true;
  g_region_ok[DATA_TYPE_CH][DATA_TYPE_CH] = true;
  g_region_ok[DATA_TYPE_FL][DATA_TYPE_FL] = true;
  g_constant_ok[DATA_TYPE_NCH][CONSTANT_TYPE_UTF8] = true;
  g_constant_ok[DATA_TYPE_NCH][CONSTANT_TYPE_HEX] = true;
  g_region_ok[DATA_TYPE_NCH][DATA_TYPE_NCH] = true;
  g_tables_filled = true;
}

bool valid_type(int t) { return t >= 0 && t < kDataTypeCount; }

// Null when there is no current command or when its filter could not be allocated; callers must
// test for it.
SortFilterSpec *spec() {
  SortCommand *c = parse_state.current_command;
  return c ? c->filter_spec : nullptr;
}

void release(char *text) { Afree(text, kSource, __LINE__, nullptr); }

// Appends to one of the filter's arrays; a failed append loses the array, and
// later appends to it fail without a further message.
void append(FilterExpr **array, const FilterExpr &e) {
  if (!*array) {
    if (!parse_state.memory_failure_reported) report_memory_failure();
    return;
  }
  void *grown = ARRAY_insert(*array, &e, -1, kSource, __LINE__);
  if (!grown) {
    ARRAY_free(*array, kSource, __LINE__);
    if (!parse_state.memory_failure_reported) report_memory_failure();
  }
  *array = static_cast<FilterExpr *>(grown);
}

// Removes the stack's top into *top; false when it is empty.
bool pop(SortFilterSpec *s, FilterExpr *top) {
  unsigned n = Array_count(s->operator_stack);
  if (n == 0) return false;
  *top = s->operator_stack[n - 1];
  Array_delete_multi(s->operator_stack, static_cast<int>(n - 1), 1);
  return true;
}

// Accepts text that is a decimal number from end to end. *value is set in every case: "12x"
// returns false but stores 12, while empty or out-of-range text stores 0. errno is cleared first
// because strtoll sets it on overflow and does not reset it on success.
bool read_decimal(int64_t *value, const char *text) {
  char *end = nullptr;
  errno = 0;
  const long long v = std::strtoll(text ? text : "", &end, 10);
  // A region's position and length are added: beyond the bound they could
  // overflow, and no record is that long.
  const bool in_range = errno != ERANGE && v >= -kMaxDecimal && v <= kMaxDecimal;
  *value = in_range ? v : 0;
  return text && *text && end != text && *end == '\0' && in_range;
}

// A data type of a region or of FORMAT: reported when unknown or not one a
// filter accepts; stored in every case.
int filter_data_type(const char *word) {
  int type = lookup_data_type(word);
  if (type == DATA_TYPE_UNDEFINED) report_command_error(0, msg::kDataType, {word});
  switch (type) {
    case DATA_TYPE_BI: case DATA_TYPE_C5: case DATA_TYPE_C6: case DATA_TYPE_CH: case DATA_TYPE_CX:
    case DATA_TYPE_FL: case DATA_TYPE_LI: case DATA_TYPE_LS: case DATA_TYPE_NU: case DATA_TYPE_PD:
    case DATA_TYPE_S5: case DATA_TYPE_SB: case DATA_TYPE_SS: case DATA_TYPE_TI: case DATA_TYPE_TS:
      break;
    default:
      report_command_error(0, msg::kUnsupportedType, {word});
  }
  if ((type == DATA_TYPE_NCH || type == DATA_TYPE_NSS) && !parse_state.unicode_reported) {
    report_command_error(0, msg::kUnicode);
    parse_state.unicode_reported = true;
  }
  return type;
}

// Says whether the region's length suits its type. BI of 32 bytes fits and 33 does not; FL takes 4
// or 8. Other types have no limit here.
bool region_fits(const FilterExprOperand &r) {
  switch (r.data_type) {
    case DATA_TYPE_BI: case DATA_TYPE_CX: case DATA_TYPE_C5: case DATA_TYPE_SB: case DATA_TYPE_S5:
      // Binary regions become a NumericValue of at most 32 bytes.
      return r.length <= kNumericValueBytes;
    case DATA_TYPE_FL:
      return r.length == 4 || r.length == 8;
    default:
      return true;
  }
}

// The caller must have checked that a is a region. The data type counts as well: positions 1 to 2
// as PD and the same bytes as CH are different regions. A b already marked is left out, as there
// is nothing more to mark.
bool same_region(const FilterExprOperand &a, const FilterExprOperand &b) {
  return b.type == FILTER_EXPR_OPERAND_TYPE_REGION && !b.repeated && a.offset == b.offset &&
         a.length == b.length && a.data_type == b.data_type;
}

}  // namespace

// Only a string constant holds allocated text in the pending comparison. Clearing g_pending after
// the release keeps a second call from freeing the text again.
void filter_reset() {
  if (g_pending.right.type == FILTER_EXPR_OPERAND_TYPE_CONSTANT &&
      g_pending.right.constant_type == CONSTANT_TYPE_STRING)
    release(g_pending.right.text);
  g_pending = {};
  g_tables_filled = false;
}

void filter_begin(int token) {
  SortCommand *c = parse_state.current_command;
  if (!parse_state.command_checked) check_command(c);
  trace_parsed("parsed: %s\n", token == kIncludeToken ? "INCLUDE" : "OMIT");
  if (!c) return;
  // A second clause is reported and replaces the first, whose spec is freed here; the pointer is
  // cleared so that a failed allocation below cannot leave it dangling.
  if (c->filter_spec) {
    report_command_error(0, msg::kMultipleFilters);
    filter_spec_free(c->filter_spec);
    c->filter_spec = nullptr;
  }
  auto *s = static_cast<SortFilterSpec *>(
      Amalloc(sizeof(SortFilterSpec), 0, kSource, __LINE__, "sort filter spec structure", nullptr));
  AArrayDesc exprs{sizeof(FilterExpr), 8, 0, "filter spec expr array"};
  AArrayDesc ops{sizeof(FilterExpr), 8, 0, "filter spec operator stack"};
  if (s) {
    s->type = token == kIncludeToken ? FILTER_TYPE_INCLUDE : FILTER_TYPE_OMIT;
    // Undefined means that no FORMAT was given; filter_end tells the two cases apart by this.
    s->format = DATA_TYPE_UNDEFINED;
    s->expr_array = static_cast<FilterExpr *>(ARRAY_new(&exprs, kSource, __LINE__));
    s->operator_stack = static_cast<FilterExpr *>(ARRAY_new(&ops, kSource, __LINE__));
  }
  if (!s || !s->expr_array || !s->operator_stack) {
    // Without a spec the command cannot run; the clause's other actions
    // then only release their texts.
    filter_spec_free(s);
    if (!parse_state.memory_failure_reported) report_memory_failure();
    return;
  }
  c->filter_spec = s;
}

// An unknown word stores the undefined type, so filter_end then acts as if FORMAT were absent and
// reports the regions without a type.
void filter_format(char *word) {
  trace_parsed("parsed: FORMAT %s\n", word);
  int type = filter_data_type(word);
  if (SortFilterSpec *s = spec()) s->format = static_cast<DataType>(type);
  release(word);
}

// A truth value is a complete operand and goes to the expression array like a comparison. Code 1
// gives true; other words, unknown ones included, give false.
void filter_cond_word(char *word) {
  trace_parsed("parsed: %s\n", word);
  int code = lookup_cond_word(word);
  if (code == 0) report_command_error(0, msg::kCondLiteral, {word});
  release(word);
  FilterExpr e = {};
  e.type = FILTER_EXPR_TYPE_RESULT;
  e.result = code == 1;
  if (SortFilterSpec *s = spec()) append(&s->expr_array, e);
}

void filter_open_paren() {
  trace_parsed("parsed: (\n");
  FilterExpr e = {};
  e.type = FILTER_EXPR_TYPE_PAREN_OPEN;
  if (SortFilterSpec *s = spec()) append(&s->operator_stack, e);
}

// Moves operators to the expression array until the matching parenthesis, which is dropped. For
// (1|2)&3 it moves the | and leaves 12| before the & arrives. If the stack runs empty first, the
// parenthesis was never opened.
void filter_close_paren() {
  trace_parsed("parsed: )\n");
  SortFilterSpec *s = spec();
  if (!s) return;
  FilterExpr top;
  for (;;) {
    if (!pop(s, &top)) {
      report_command_error(0, msg::kOpenParen);
      return;
    }
    if (top.type == FILTER_EXPR_TYPE_PAREN_OPEN) return;
    append(&s->expr_array, top);
  }
}

void filter_region(char *position_text, char *length_text) {
  trace_parsed("parsed: %s %s\n", position_text, length_text);
  int64_t position = 0, length = 0;
  // The first argument of the report picks the token: 1 is the one before the latest, here the
  // position, and 0 the length.
  if (!read_decimal(&position, position_text)) report_command_error(1, msg::kBadDecimal, {position_text});
  if (!read_decimal(&length, length_text)) report_command_error(0, msg::kBadDecimal, {length_text});
  // Unreadable text that left 0 behind is reported here a second time, as an invalid offset.
  if (position <= 0) report_command_error(1, msg::kFieldOffset, {static_cast<long long>(position)});
  if (length <= 0) report_command_error(0, msg::kFieldLength, {static_cast<long long>(length)});
  release(position_text);
  release(length_text);
  // The first region of a comparison becomes its left side, a later one its right side. The type
  // stays undefined until filter_region_type sets it or FORMAT supplies it.
  FilterExprOperand *side = &g_pending.right;
  if (g_pending.left.type == FILTER_EXPR_OPERAND_TYPE_UNDEFINED) {
    side = &g_pending.left;
    g_pending.type = FILTER_EXPR_TYPE_OPERAND;
  }
  side->type = FILTER_EXPR_OPERAND_TYPE_REGION;
  // Positions count from 1 in the command and offsets from 0 in the spec, so position 1 becomes
  // offset 0.
  side->offset = position - 1;
  side->length = length;
  side->repeated = 0;
}

void filter_region_type(char *word) {
  trace_parsed("parsed: %s\n", word);
  int type = filter_data_type(word);
  // The type belongs to the region read last: the right side once it exists, otherwise the left.
  // This action must therefore follow its region before another operand arrives.
  FilterExprOperand *side = g_pending.right.type ? &g_pending.right : &g_pending.left;
  side->data_type = static_cast<DataType>(type);
  release(word);
}

void filter_comparison_operator(char *word) {
  trace_parsed("parsed: %s\n", word);
  int op = lookup_comparison_operator(word);
  if (op == 0) {
    report_command_error(0, msg::kComparisonOp, {word});
    // Going on with EQ spares the reader a second message, since the SS and NSS checks in
    // filter_end accept EQ.
    op = COMPARISON_OPERATOR_EQ;
  }
  g_pending.comparison = static_cast<ComparisonOperator>(op);
  release(word);
}

void filter_constant(char *text) {
  trace_parsed("parsed: %s\n", text);
  FilterExprOperand &r = g_pending.right;
  r.type = FILTER_EXPR_OPERAND_TYPE_CONSTANT;
  r.national_text = nullptr;
  const char first = text ? text[0] : '\0';
  if (first == 'C' || first == 'c') {
    r.constant_type = CONSTANT_TYPE_STRING;
    // C'...': the characters between the quotes, two quotes giving one.
    std::size_t len = std::strlen(text);
    r.text = static_cast<char *>(Amalloc(static_cast<unsigned>(len + 1), 0, kSource, __LINE__,
                                         "string constant", nullptr));
    if (!r.text) {
      if (!parse_state.memory_failure_reported) report_memory_failure();
      report_command_error(0, msg::kConstant, {text});
    } else {
      std::size_t out = 0;
      // Starts after C' and stops before the closing quote. For C'it''s' the first inner quote is
      // copied and its twin skipped, giving it's with length 4. The test i + 2 < len keeps the
      // closing quote from being taken for a twin.
      for (std::size_t i = 2; i + 1 < len; ++i) {
        r.text[out++] = text[i];
        if (text[i] == '\'' && text[i + 1] == '\'' && i + 2 < len) ++i;
      }
      r.text[out] = '\0';
      r.text_length = static_cast<int64_t>(out);
    }
  } else if (first == 'X' || first == 'x') {
    r.constant_type = CONSTANT_TYPE_HEX;
    std::size_t len = std::strlen(text);
    // Three characters are not digits: the X and the two quotes. X'00ff10' has 9 characters, so 6
    // digits and 3 bytes: 00, ff, 10.
    std::size_t digits = len >= 3 ? len - 3 : 0;
    std::size_t pairs = digits / 2;
    // The number holds 32 bytes, so a longer constant must be refused before the loop writes to
    // it.
    if (pairs > kNumericValueBytes) {
      report_command_error(0, msg::kHexConstant, {text});
      report_command_error(0, msg::kConstant, {text});
    } else {
      r.number = {};
      r.number.value_length = static_cast<int64_t>(pairs);
      r.number.sign = 1;
      for (std::size_t i = 0; i < pairs; ++i) {
        char pair[3] = {text[2 + 2 * i], text[3 + 2 * i], '\0'};
        r.number.value[i] = static_cast<uint8_t>(std::strtoul(pair, nullptr, 16));
      }
    }
  } else if (first == '+' || first == '-' || (first >= '0' && first <= '9')) {
    r.constant_type = CONSTANT_TYPE_DECIMAL;
    // The sign is skipped here and set after the conversion, which sees digits alone. So -0 keeps
    // the sign -1 with a magnitude of 0.
    const char *digits = text + ((first == '+' || first == '-') ? 1 : 0);
    int count = static_cast<int>(std::strlen(digits));
    if (!convert_display_digits(&r.number, reinterpret_cast<const uint8_t *>(digits), count, DIGITS_CONSTANT)) {
      report_command_error(0, msg::kBadDecimal, {text});
      report_command_error(0, msg::kConstant, {text});
    }
    r.number.sign = first == '-' ? -1 : 1;
  } else {
    // Null text arrives here as well, since its first character was taken as 0. The constant kind
    // remains undefined, which no table entry permits.
    report_command_error(0, msg::kConstant, {text ? text : ""});
  }
  release(text);
}

// With a spec, the entry takes over the constant's text, and that is why g_pending is cleared
// without a release. Without one the text is released here.
void filter_add_comparison() {
  SortFilterSpec *s = spec();
  if (s) {
    append(&s->expr_array, g_pending);
  } else if (g_pending.right.constant_type == CONSTANT_TYPE_STRING) {
    release(g_pending.right.text);  // no spec to own it
  }
  g_pending = {};
}

// Higher codes bind more tightly: OR is 1, AND is 2. In 1&2|3 the & (2) is not below the | (1), so
// it moves out first, giving 12&3|. In 1|2&3 the | stays beneath the &, giving 123&|. Equal codes
// move too, which groups from the left.
void filter_boolean(char *word) {
  trace_parsed("parsed: %s\n", word);
  int op = lookup_boolean_operator(word);
  if (op == 0) report_command_error(0, msg::kBooleanOp, {word});
  release(word);
  SortFilterSpec *s = spec();
  if (!s) return;
  FilterExpr e = {};
  e.type = FILTER_EXPR_TYPE_BOOLEAN;
  e.boolean_operator = static_cast<BooleanOperator>(op);
  for (;;) {
    unsigned n = Array_count(s->operator_stack);
    if (n == 0) break;
    const FilterExpr &top = s->operator_stack[n - 1];
    // An open parenthesis shields the operators below it. The type must be tested first, because
    // such an entry carries no operator.
    if (top.type == FILTER_EXPR_TYPE_PAREN_OPEN || top.boolean_operator < op) break;
    FilterExpr moved;
    pop(s, &moved);
    append(&s->expr_array, moved);
  }
  append(&s->operator_stack, e);
}

// The order of the steps matters: types from FORMAT must be in place before the combinations are
// checked and before regions are compared for repetition. The count n stays valid throughout,
// because the array grows only in the last step, and that adds operators rather than comparisons.
void filter_end() {
  SortFilterSpec *s = spec();
  if (!s) return;
  unsigned n = Array_count(s->expr_array);
  // 1. FORMAT fills the regions without a type; without FORMAT they are
  // reported.
  if (s->format != DATA_TYPE_UNDEFINED) {
    // FORMAT counts as used if it typed at least one region; otherwise a warning says it had no
    // effect.
    bool used = false;
    for (unsigned i = 0; i < n; ++i) {
      FilterExpr &e = s->expr_array[i];
      if (e.type != FILTER_EXPR_TYPE_OPERAND) continue;
      for (FilterExprOperand *side : {&e.left, &e.right}) {
        if (side->type == FILTER_EXPR_OPERAND_TYPE_REGION && side->data_type == DATA_TYPE_UNDEFINED) {
          side->data_type = s->format;
          used = true;
        }
      }
    }
    if (!used) report_command_warning(0, msg::kFormatUnused);
  } else {
    int number = 0;
    for (unsigned i = 0; i < n; ++i) {
      FilterExpr &e = s->expr_array[i];
      if (e.type != FILTER_EXPR_TYPE_OPERAND) continue;
      // Comparisons are numbered from 1 in their written order, skipping truth values and
      // operators, so the messages name the one the user sees.
      ++number;
      if (e.left.type == FILTER_EXPR_OPERAND_TYPE_REGION && e.left.data_type == DATA_TYPE_UNDEFINED)
        report_command_error(0, msg::kMissingType, {number, text_of(msg::kLeft)});
      if (e.right.type == FILTER_EXPR_OPERAND_TYPE_REGION && e.right.data_type == DATA_TYPE_UNDEFINED)
        report_command_error(0, msg::kMissingType, {number, text_of(msg::kRight)});
    }
  }
  // 2. The combination tables, once per run.
  if (!g_tables_filled) fill_tables();
  // 3. Each comparison by its left data type; binary regions must fit a
  // NumericValue and floating-point ones must be 4 or 8 bytes.
  int number = 0;
  for (unsigned i = 0; i < n; ++i) {
    FilterExpr &e = s->expr_array[i];
    if (e.type != FILTER_EXPR_TYPE_OPERAND) continue;
    ++number;
    for (const FilterExprOperand *side : {&e.left, &e.right})
      if (side->type == FILTER_EXPR_OPERAND_TYPE_REGION && !region_fits(*side))
        report_command_error(0, msg::kFieldLength, {static_cast<long long>(side->length)});
    const int left = e.left.data_type;
    const bool eq_ne = e.comparison == COMPARISON_OPERATOR_EQ || e.comparison == COMPARISON_OPERATOR_NE;
    const bool right_constant = e.right.type == FILTER_EXPR_OPERAND_TYPE_CONSTANT;
    // SS and NSS take EQ or NE with a constant on the right: a hexadecimal one, or a string for SS
    // and a UTF-8 one for NSS.
    if (left == DATA_TYPE_SS) {
      if (!eq_ne) report_command_error(0, msg::kSsOperator, {number});
      if (!right_constant || (e.right.constant_type != CONSTANT_TYPE_STRING &&
                              e.right.constant_type != CONSTANT_TYPE_HEX))
        report_command_error(0, msg::kSsRight, {number});
    } else if (left == DATA_TYPE_NSS) {
      if (!eq_ne) report_command_error(0, msg::kNssOperator, {number});
      if (!right_constant || (e.right.constant_type != CONSTANT_TYPE_UTF8 &&
                              e.right.constant_type != CONSTANT_TYPE_HEX))
        report_command_error(0, msg::kNssRight, {number});
    } else if (e.right.type == FILTER_EXPR_OPERAND_TYPE_REGION) {
      const int right = e.right.data_type;
      // A region still without a type fails here too, as its row and column hold no permitted
      // pair. The range checks come first to keep the index inside the table.
      if (!valid_type(left) || !valid_type(right) || !g_region_ok[left][right])
        report_command_error(0, msg::kTypeCombination, {number});
    } else {
      const int kind = e.right.constant_type;
      if (!valid_type(left) || kind < 0 || kind > 6 || !g_constant_ok[left][kind])
        report_command_error(0, msg::kConstCombination, {number});
    }
  }
  // 4. No national form of a hexadecimal constant exists here.
  number = 0;
  for (unsigned i = 0; i < n; ++i) {
    FilterExpr &e = s->expr_array[i];
    if (e.type != FILTER_EXPR_TYPE_OPERAND) continue;
    ++number;
    // The table permits NCH with a hexadecimal constant and the NSS check accepts one, so this
    // step is what rejects them.
    if ((e.left.data_type == DATA_TYPE_NCH || e.left.data_type == DATA_TYPE_NSS) &&
        e.right.type == FILTER_EXPR_OPERAND_TYPE_CONSTANT && e.right.constant_type == CONSTANT_TYPE_HEX) {
      if (!parse_state.unicode_reported) {
        report_command_error(0, msg::kUnicode);
        parse_state.unicode_reported = true;
      }
      report_command_error(0, msg::kUnicodeHex, {number});
    }
  }
  // 5. Regions standing in more than one comparison.
  for (unsigned i = 0; i < n; ++i) {
    FilterExpr &e = s->expr_array[i];
    if (e.type != FILTER_EXPR_TYPE_OPERAND) continue;
    for (FilterExprOperand *side : {&e.left, &e.right}) {
      // A region already marked can be skipped: the pass that marked it also marked its later
      // equals.
      if (side->type != FILTER_EXPR_OPERAND_TYPE_REGION || side->repeated) continue;
      // Starting at the next entry means that two equal sides of one comparison do not mark each
      // other. For 1,2 EQ 5 followed by 3,2 EQ 1,2 with one data type, the first left side and the
      // second right side are marked.
      for (unsigned j = i + 1; j < n; ++j) {
        FilterExpr &later = s->expr_array[j];
        if (later.type != FILTER_EXPR_TYPE_OPERAND) continue;
        for (FilterExprOperand *other : {&later.left, &later.right}) {
          if (same_region(*side, *other)) {
            other->repeated = 1;
            side->repeated = 1;
          }
        }
      }
    }
  }
  // 6. What is left on the stack, top first.
  FilterExpr top;
  while (pop(s, &top)) append(&s->expr_array, top);
}

}  // namespace zaksort
