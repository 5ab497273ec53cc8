// Filter evaluation on the records of the import.
#include "sort/evaluate.h"

#include <algorithm>
#include <cstring>

#include "kelmo/array.h"
#include "sort/convert.h"
#include "sort/messages.h"

namespace zaksort {

namespace {

// r.offset counts from zero, while the message shows the position counted from one. With offset 4
// and length 3 a record needs 7 bytes; a 6-byte record fails and is reported at position 5. A
// region of length zero that starts just past the last byte still fits.
bool region_fits(const FilterExprOperand &r, int64_t record_length, int64_t record_number) {
  if (r.offset >= 0 && r.length >= 0 && record_length >= r.offset + r.length) return true;
  print_message(msg::kRegionBeyond, {static_cast<long long>(r.offset + 1), static_cast<long long>(r.length),
                                     static_cast<long long>(record_number), static_cast<long long>(record_length)});
  return false;
}

// The bytes of the right side: a region of the record, a string constant's
// text or another constant's magnitude.
struct Bytes {
  const uint8_t *data;
  int64_t length;
};

// The result borrows the operand's storage, so it must not outlive c. The length of a number is
// held between 0 and kNumericValueBytes, which keeps readers inside the value array.
Bytes constant_bytes(const FilterExprOperand &c) {
  if (c.constant_type == CONSTANT_TYPE_STRING)
    return {reinterpret_cast<const uint8_t *>(c.text), c.text ? c.text_length : 0};
  return {c.number.value, std::min<int64_t>(std::max<int64_t>(c.number.value_length, 0), kNumericValueBytes)};
}

// r is the sign of left compared with right. An unknown operator returns false and leaves *truth
// unset, so the caller has to test the return value first.
bool operator_truth(ComparisonOperator op, int r, bool *truth) {
  switch (op) {
    case COMPARISON_OPERATOR_EQ: *truth = r == 0; return true;
    case COMPARISON_OPERATOR_NE: *truth = r != 0; return true;
    case COMPARISON_OPERATOR_GT: *truth = r > 0; return true;
    case COMPARISON_OPERATOR_GE: *truth = r >= 0; return true;
    case COMPARISON_OPERATOR_LT: *truth = r < 0; return true;
    case COMPARISON_OPERATOR_LE: *truth = r <= 0; return true;
    default: return false;
  }
}

// The search works in both directions: field ABCDEF with constant CD is a match under EQ, and so
// is field CD with constant ABCDEF.
bool compare_substring(const FilterExpr &e, const uint8_t *record, bool *truth) {
  if (e.right.type != FILTER_EXPR_OPERAND_TYPE_CONSTANT) return false;
  Bytes field = {record + e.left.offset, e.left.length};
  Bytes constant = constant_bytes(e.right);
  // The shorter one is looked for in the longer; the constant in the field
  // when both are as long.
  Bytes needle = constant, haystack = field;
  if (field.length < constant.length) needle = field, haystack = constant;
  // The empty needle needs its own test: with both sides empty, std::search returns the end of the
  // haystack, which would read as not found.
  bool found = needle.length == 0 ||
               std::search(haystack.data, haystack.data + haystack.length, needle.data, needle.data + needle.length) !=
                   haystack.data + haystack.length;
  if (e.comparison == COMPARISON_OPERATOR_EQ) return *truth = found, true;
  if (e.comparison == COMPARISON_OPERATOR_NE) return *truth = !found, true;
  return false;
}

// The shorter side is extended with the pad, so AB equals AB followed by blanks. Against a numeric
// constant the pad is 0x00: a field of 05 against the bytes 05 01 compares 0x00 with 0x01 in the
// second place and gives -1.
bool compare_characters(const FilterExpr &e, const uint8_t *record, bool *truth) {
  Bytes left = {record + e.left.offset, e.left.length};
  Bytes right;
  uint8_t pad;
  if (e.right.type == FILTER_EXPR_OPERAND_TYPE_REGION) {
    right = {record + e.right.offset, e.right.length};
    pad = to_char_code(' ');
  } else if (e.right.type == FILTER_EXPR_OPERAND_TYPE_CONSTANT) {
    right = constant_bytes(e.right);
    pad = e.right.constant_type == CONSTANT_TYPE_STRING ? to_char_code(' ') : 0x00;
  } else {
    return false;
  }
  int r = 0;
  int64_t n = std::max(left.length, right.length);
  for (int64_t i = 0; i < n && r == 0; ++i) {
    uint8_t a = i < left.length ? left.data[i] : pad;
    uint8_t b = i < right.length ? right.data[i] : pad;
    if (a != b) r = a < b ? -1 : 1;
  }
  return operator_truth(e.comparison, r, truth);
}

bool is_numeric(DataType t) {
  switch (t) {
    case DATA_TYPE_BI: case DATA_TYPE_C5: case DATA_TYPE_C6: case DATA_TYPE_CX: case DATA_TYPE_FL:
    case DATA_TYPE_LI: case DATA_TYPE_LS: case DATA_TYPE_NLI: case DATA_TYPE_NLS: case DATA_TYPE_NNU:
    case DATA_TYPE_NTI: case DATA_TYPE_NTS: case DATA_TYPE_NU: case DATA_TYPE_PD: case DATA_TYPE_S5:
    case DATA_TYPE_SB: case DATA_TYPE_TI: case DATA_TYPE_TS:
      return true;
    default:
      return false;
  }
}

// A BI left side against characters (a CH region or a string constant) has
// no numeric form on the right: its bytes are compared as characters.
bool binary_against_characters(const FilterExpr &e) {
  if (e.left.data_type != DATA_TYPE_BI) return false;
  if (e.right.type == FILTER_EXPR_OPERAND_TYPE_REGION) return e.right.data_type == DATA_TYPE_CH;
  return e.right.type == FILTER_EXPR_OPERAND_TYPE_CONSTANT && e.right.constant_type == CONSTANT_TYPE_STRING;
}

// The truth of entry i of the copy: a reduced result or a comparison.
bool entry_value(FilterExpr *e, const uint8_t *record, int64_t length, int64_t number, bool *value) {
  if (e->type == FILTER_EXPR_TYPE_RESULT) {
    *value = e->result != 0;
    return true;
  }
  // The reduction picks the first operator, so the two entries before it are not operators
  // themselves. An array whose only entry is an operator fails here.
  if (e->type != FILTER_EXPR_TYPE_OPERAND) return false;
  return filter_compare(e, record, length, number, value);
}

}  // namespace

// A false return means the comparison could not be made, not that it is untrue. Both regions are
// checked before any pointer into the record is formed, because the helpers do no bounds check of
// their own.
bool filter_compare(const FilterExpr *comparison, const uint8_t *record, int64_t record_length,
                    int64_t record_number, bool *truth) {
  const FilterExpr &e = *comparison;
  if (!region_fits(e.left, record_length, record_number)) return false;
  if (e.right.type == FILTER_EXPR_OPERAND_TYPE_REGION && !region_fits(e.right, record_length, record_number))
    return false;
  if (e.left.data_type == DATA_TYPE_SS) return compare_substring(e, record, truth);
  // This has to come before the numeric branch, since is_numeric accepts BI as well.
  if (e.left.data_type == DATA_TYPE_CH || binary_against_characters(e)) return compare_characters(e, record, truth);
  if (!is_numeric(e.left.data_type)) return false;
  int r = 0;
  if (!compare_numeric_operands(&e.left, &e.right, record, &r)) return false;
  return operator_truth(e.comparison, r, truth);
}

// The expression is in postfix order and is reduced in a copy, so spec stays intact for the next
// record. A B OR C AND becomes R C AND and then R, where R is a stored result.
bool filter_record(const SortFilterSpec *spec, const uint8_t *record, int64_t record_length,
                   int64_t record_number, bool *keep) {
  *keep = false;
  FilterExpr *copy = spec && spec->expr_array
                         ? static_cast<FilterExpr *>(ARRAY_copy(spec->expr_array, __FILE__, __LINE__))
                         : nullptr;
  if (!copy) {
    print_message(msg::kNoMemory);
    return false;
  }
  clear_conversion_cache();
  bool ok = true;
  while (ok && Array_count(copy) > 1) {
    unsigned count = Array_count(copy);
    unsigned i = 0;
    while (i < count && copy[i].type != FILTER_EXPR_TYPE_BOOLEAN) ++i;
    // A reduction needs two entries and an operator after them. Each turn removes two entries, so
    // an even count ends at 2 and is caught here.
    if (count == 2 || i < 2 || i == count) {
      print_message(msg::kStackUnderflow);
      ok = false;
      break;
    }
    bool left = false, answer = false;
    if (!entry_value(&copy[i - 2], record, record_length, record_number, &left)) {
      ok = false;
      break;
    }
    bool is_or = copy[i].boolean_operator == BOOLEAN_OPERATOR_OR;
    // The right side is not evaluated when the left one decides. A region beyond the record there
    // then causes neither a message nor a failure, so the order of the operands matters for short
    // records.
    if (is_or == left) {
      answer = left;  // true OR anything, false AND anything
    } else if (!entry_value(&copy[i - 1], record, record_length, record_number, &answer)) {
      ok = false;
      break;
    }
    copy[i - 2].type = FILTER_EXPR_TYPE_RESULT;
    copy[i - 2].result = answer;
    copy = static_cast<FilterExpr *>(Array_delete_multi(copy, static_cast<int>(i - 1), 2));
  }
  bool condition = false;
  // A filter of a single comparison skips the loop and is evaluated here. An empty array fails.
  if (ok) ok = Array_count(copy) == 1 && entry_value(&copy[0], record, record_length, record_number, &condition);
  ARRAY_free(copy, __FILE__, __LINE__);
  // Without this return, a failed evaluation under OMIT would turn the false condition into a kept
  // record.
  if (!ok) return false;
  *keep = spec->type == FILTER_TYPE_OMIT ? !condition : condition;
  return true;
}

}  // namespace zaksort
