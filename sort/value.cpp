// Decimal digits into the big-endian magnitude of a NumericValue.
#include "sort/value.h"

#include <cstring>

#include "sort/convert.h"

namespace zaksort {

// Builds binary magnitudes from decimal digits by the schoolbook method: add a digit, then
// multiply by ten to make room for the next. The three converters differ in where they find a
// digit; they clear the value, take the width from the digit count with value_size_for_digits and
// feed push_digit from the left. A bad digit or count goes through fail, which leaves a fully
// zeroed value. The width is chosen so that the digits always fit, which the arithmetic relies on,
// as it drops a carry out of the first byte.
int value_size_for_digits(int64_t digits) {
  if (digits < 1) return 0;
  if (digits <= 4) return 2;
  if (digits <= 9) return 4;
  if (digits <= 19) return 8;
  if (digits <= 38) return 16;
  if (digits <= 76) return 32;
  return 0;
}

void multiply_by_ten(uint8_t *value, int64_t size) {
  // 10x = 8x + 2x, summed from the least significant (last) byte.
  unsigned carry = 0;
  unsigned prev = 0;  // the byte to the right, before shifting
  for (int64_t i = size - 1; i >= 0; --i) {
    unsigned byte = value[i];
    unsigned x8 = ((byte << 3) | (prev >> 5)) & 0xFF;
    unsigned x2 = ((byte << 1) | (prev >> 7)) & 0xFF;
    // The sum is at most 255 + 255 + 1, so the carry is 0 or 1. For 00 FF the last byte gives F8 +
    // FE = 1F6, which stores F6 and carries 1; the first gives 07 + 01 + 1 = 09. The result 09F6
    // is 2550.
    unsigned sum = x8 + x2 + carry;
    value[i] = static_cast<uint8_t>(sum);
    carry = sum >> 8;
    prev = byte;
  }
}

// Inverts the bytes and adds one from the last byte on: 00 7B becomes FF 85. Zero stays zero, as
// the carry runs out of the first byte.
void negate_value(uint8_t *value, int64_t size) {
  unsigned carry = 1;
  for (int64_t i = size - 1; i >= 0; --i) {
    unsigned v = static_cast<uint8_t>(~value[i]) + carry;
    value[i] = static_cast<uint8_t>(v);
    carry = v >> 8;
  }
}

namespace {

bool fail(NumericValue *value) {
  std::memset(value, 0, sizeof *value);
  return false;
}

bool is_zero(const NumericValue *value) {
  for (int64_t i = 0; i < value->value_length; ++i)
    if (value->value[i]) return false;
  return true;
}

void add_digit(NumericValue *value, unsigned digit) {
  unsigned carry = digit;
  for (int64_t b = value->value_length - 1; b >= 0 && carry; --b) {
    unsigned v = value->value[b] + carry;
    value->value[b] = static_cast<uint8_t>(v);
    carry = v >> 8;
  }
}

// Adds one digit and makes room for the next one unless it was the last.
void push_digit(NumericValue *value, unsigned digit, bool last) {
  add_digit(value, digit);
  // No shift after the last digit, or the result would be ten times too large: 1, 10, 12, 120,
  // 123. While the value is still zero, as with leading zeros, the multiplication is skipped.
  if (!last && !is_zero(value)) multiply_by_ten(value->value, value->value_length);
}

// A byte below the zero wraps to a large number, 0x2F - 0x30 to 255, so the callers' single test
// for more than 9 catches both sides.
unsigned plain_digit(uint8_t byte, uint8_t zero) { return static_cast<uint8_t>(byte - zero); }

}  // namespace

// Leading zeros count for the width: "00123" takes 4 bytes, "123" takes 2. An overpunched position
// yields its digit alone; the sign is set to +1 even if it marks a negative number.
bool convert_display_digits(NumericValue *value, const uint8_t *digits, int64_t count, DigitKind kind) {
  std::memset(value, 0, sizeof *value);
  int size = value_size_for_digits(count);
  if (size == 0) return fail(value);
  value->value_length = size;
  uint8_t zero = kind == DIGITS_CONSTANT ? 0x30 : to_char_code('0');
  for (int64_t i = 0; i < count; ++i) {
    bool sign_position = (kind == DIGITS_LEADING_SIGN && i == 0) || (kind == DIGITS_TRAILING_SIGN && i == count - 1);
    unsigned digit = sign_position ? overpunch_digit(digits[i]) : plain_digit(digits[i], zero);
    if (digit > 9) return fail(value);
    push_digit(value, digit, i == count - 1);
  }
  value->sign = 1;
  return true;
}

bool convert_packed_digits(NumericValue *value, const uint8_t *bytes, int64_t length, bool is_signed) {
  std::memset(value, 0, sizeof *value);
  // Two signed bytes hold three digits: 12 3D gives 1, 2, 3. A length of 0 gives a count below 1
  // and fails before a byte is read.
  int64_t count = is_signed ? 2 * length - 1 : 2 * length;
  int size = value_size_for_digits(count);
  if (size == 0) return fail(value);
  value->value_length = size;
  for (int64_t i = 0; i < count; ++i) {
    uint8_t byte = bytes[i / 2];
    unsigned digit = (i % 2 == 0) ? byte >> 4 : byte & 0x0F;
    if (digit > 9) return fail(value);
    push_digit(value, digit, i == count - 1);
  }
  value->sign = 1;
  return true;
}

bool convert_national_digits(NumericValue *value, const uint8_t *field, int64_t length, int width, int offset,
                             DigitKind kind) {
  std::memset(value, 0, sizeof *value);
  // The count does not depend on width: 12 bytes are three characters, read at steps of 2 or of 4.
  // Fewer than 4 bytes give none and fail.
  int64_t count = length / 4;
  int size = value_size_for_digits(count);
  if (size == 0) return fail(value);
  value->value_length = size;
  uint8_t zero = to_char_code('0');
  for (int64_t k = 0; k < count; ++k) {
    uint8_t byte = field[offset + k * width];
    bool sign_position = (kind == DIGITS_LEADING_SIGN && k == 0) || (kind == DIGITS_TRAILING_SIGN && k == count - 1);
    unsigned digit = sign_position ? overpunch_digit(byte) : plain_digit(byte, zero);
    if (digit > 9) return fail(value);
    push_digit(value, digit, k == count - 1);
  }
  value->sign = 1;
  return true;
}

}  // namespace zaksort
