// Numbers normalised for comparison: a sign and a big-endian magnitude of 2
// to 32 bytes, and the digit arithmetic that builds them from display,
// packed and national digits. The filter's decimal and hexadecimal
// constants are kept in the same form.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zaksort {

constexpr int kNumericValueBytes = 32;

struct NumericValue {
  uint8_t value[kNumericValueBytes];  // big-endian in its first value_length bytes;
                                      // FL: the 8 bytes of a double
  int64_t value_length;               // 0 after a failed conversion
  int32_t sign;                       // +1 or -1; 0 for FL and after a failure
};

// What a digit string is and where its zero and sign are.
enum DigitKind : int {
  DIGITS_RECORD = 1,          // record digits: zero is the record code of "0"
  DIGITS_CONSTANT = 2,        // ASCII digits of a command constant
  DIGITS_LEADING_SIGN = 3,    // record digits, the first one overpunched
  DIGITS_TRAILING_SIGN = 4,   // record digits, the last one overpunched
};

// Bytes of the magnitude that hold a number of `digits` decimal digits: 2 for
// 1 to 4, 4 for 5 to 9, 8 for 10 to 19, 16 for 20 to 38, 32 for 39 to 76;
// 0 for none or more than 76.
int value_size_for_digits(int64_t digits);

// In place on the first `size` bytes (big-endian, size even); a carry out of
// the first byte is lost.
void multiply_by_ten(uint8_t *value, int64_t size);
// Two's-complement negation.
void negate_value(uint8_t *value, int64_t size);

// Each fills `value` (sign +1) and returns true; on failure value_length and
// sign are 0. Display digits: `count` bytes of the kind. Packed digits: two
// per byte, high half first; with `is_signed` the last low half is the sign
// and is skipped. National digits: length / 4 characters, the digit of
// character k at field + offset + k * width.
bool convert_display_digits(NumericValue *value, const uint8_t *digits, int64_t count, DigitKind kind);
bool convert_packed_digits(NumericValue *value, const uint8_t *bytes, int64_t length, bool is_signed);
bool convert_national_digits(NumericValue *value, const uint8_t *field, int64_t length, int width, int offset,
                             DigitKind kind);

}  // namespace zaksort
