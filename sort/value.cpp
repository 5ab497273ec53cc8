// Decimal digits into the big-endian magnitude of a NumericValue.
#include "sort/value.h"

#include <cstring>

namespace zaksort {

int value_size_for_digits(int digits) {
  if (digits < 1) return 0;
  if (digits <= 4) return 2;
  if (digits <= 9) return 4;
  if (digits <= 19) return 8;
  if (digits <= 38) return 16;
  if (digits <= 76) return 32;
  return 0;
}

bool convert_display_digits(NumericValue *value, const char *digits, int count) {
  std::memset(value, 0, sizeof *value);
  value->sign = 1;
  int size = value_size_for_digits(count);
  if (size == 0) return false;
  // 76 digits fit in 32 bytes (10^76 < 2^256): multiply by ten and add, the
  // magnitude's last byte being the least significant.
  for (int i = 0; i < count; ++i) {
    unsigned char c = static_cast<unsigned char>(digits[i]);
    if (c < '0' || c > '9') {
      std::memset(value->magnitude, 0, sizeof value->magnitude);
      return false;
    }
    unsigned carry = c - '0';
    for (int b = size - 1; b >= 0; --b) {
      unsigned v = value->magnitude[b] * 10u + carry;
      value->magnitude[b] = static_cast<uint8_t>(v & 0xFF);
      carry = v >> 8;
    }
  }
  value->size = size;
  return true;
}

}  // namespace zaksort
