// Stand-in for the float conversion of VALUE records; the floating-point
// conversions replace it with the same name.
#include "runtime/internal/interpregs.h"

const int Aword_sizes[4] = {2, 4, 8, static_cast<int>(sizeof(void *))};

// Without the interpreter's float conversion every float record is refused,
// which fails the load as a damaged one.
int float_convert(const unsigned char *, size_t, unsigned char **, long *, const FloatTarget *) {
  return 0;
}

