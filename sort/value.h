// Numbers normalised for comparison: a sign and a big-endian magnitude of 2
// to 32 bytes. The filter's decimal and hexadecimal constants are kept so.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zaksort {

constexpr int kNumericValueBytes = 32;

struct NumericValue {
  uint8_t magnitude[kNumericValueBytes];  // big-endian in its first `size` bytes
  int32_t size;
  int32_t sign;  // +1 or -1
};

// Bytes of the magnitude that hold a number of `digits` decimal digits: 2 for
// 1 to 4, 4 for 5 to 9, 8 for 10 to 19, 16 for 20 to 38, 32 for 39 to 76;
// 0 for none or more than 76.
int value_size_for_digits(int digits);

// Converts `count` ASCII decimal digits into value's magnitude (size from
// value_size_for_digits, sign +1). False when a byte is not a digit or the
// count is out of range; the value is then left cleared.
bool convert_display_digits(NumericValue *value, const char *digits, int count);

}  // namespace zaksort
