// COBOL fixed-length fields: trailing spaces to and from zero-terminated
// text, digit-string addition, and copies into sized caller buffers.
#include "kelmo/fixfield.h"

#include <cstring>

namespace {

// Length of the field without its trailing spaces.
int trimmed_length(const char *field, int n) {
  while (n > 0 && field[n - 1] == ' ') --n;
  return n;
}

int copy_sized(char *destination, int *size, const char *source) {
  if (!size) return 0;
  const size_t length = std::strlen(source);
  const bool fits = length + 2 <= static_cast<size_t>(*size < 0 ? 0 : *size);
  if (destination && *size > 0) {
    const size_t n = fits ? length : static_cast<size_t>(*size - 1);
    std::memcpy(destination, source, n);
    destination[n] = 0;
  }
  *size = static_cast<int>(length + 2);
  return fits;
}

}  // namespace

extern "C" {

KELMO_API char *ACblToStr(char *field, int n) {
  field[trimmed_length(field, n < 0 ? 0 : n)] = 0;
  return field;
}

KELMO_API char *ACblToStrOrNULL(char *field, int n) {
  if (n <= 0) return nullptr;
  const int length = trimmed_length(field, n);
  if (length == 0) return nullptr;
  field[length] = 0;
  return field;
}

KELMO_API char *AStrToCbl(char *field, int n) {
  if (n <= 0) return field;
  const void *zero = std::memchr(field, 0, static_cast<size_t>(n));
  if (zero) {
    const int at = static_cast<int>(static_cast<const char *>(zero) - field);
    std::memset(field + at, ' ', static_cast<size_t>(n - at));
  }
  return field + n - 1;
}

KELMO_API void Aadd_strings(char *accumulator, const char *addend, int n) {
  int carry = 0;
  for (int i = n - 1; i >= 0; --i) {
    const int sum = (accumulator[i] - '0') + (addend[i] - '0') + carry;
    carry = sum >= 10;
    accumulator[i] = static_cast<char>('0' + (carry ? sum - 10 : sum));
  }
}

KELMO_API int Acopy_string_sized(char *destination, int *size, const char *source) {
  return copy_sized(destination, size, source ? source : "");
}

KELMO_API int AStringCopySetLength(char *buffer, int *size, const char *text) {
  return copy_sized(buffer, size, text ? text : "");
}

}  // extern "C"
