// Digit strings to and from binary magnitudes, binary stores and the 64-bit
// steps on two-word values. The two-word and four-word forms are the
// interface; inside, the arithmetic is done on one native integer.
#include "runtime/convert/int128.h"
#include "runtime/convert/digits.h"

#include <cstring>

#include "runtime/convert/arith.h"
#include "runtime/convert/numerr.h"

namespace cobexec {

// Read by the loads and stores too, which the XFD library carries without
// the arithmetic: defined here, beside the digit routines they all use.
namespace arith {
bool g_machine_digits = true;
}  // namespace arith

constexpr uint64_t kTen19 = 10000000000000000000ull;

int write_digits(unsigned char *end, uint64_t value) {
  int count = 0;
  // Two digits per divide step.
  while (value >= 100) {
    const unsigned pair = take_two_digits(value);
    *--end = static_cast<unsigned char>(pair % 10);
    *--end = static_cast<unsigned char>(pair / 10);
    count += 2;
  }
  if (value >= 10) {
    *--end = static_cast<unsigned char>(value % 10);
    *--end = static_cast<unsigned char>(value / 10);
    count += 2;
  } else if (value != 0) {
    *--end = static_cast<unsigned char>(value);
    ++count;
  }
  return count;
}

int write_digits128(unsigned char *end, u128 value) {
  int count = 0;
  // The high part is reduced 19 digits at a time to a 64-bit remainder.
  while (value > UINT64_MAX) {
    const u128 high = value / kTen19;
    uint64_t low = static_cast<uint64_t>(value - high * kTen19);
    value = high;
    // The 19 digits as two eights and three, each taken on 32 bits.
    for (int part = 0; part < 3; ++part) {
      uint32_t x = part < 2 ? take_eight_digits(low) : static_cast<uint32_t>(low);
      for (int i = part < 2 ? 8 : 3; i > 0; --i) {
        *--end = static_cast<unsigned char>(x % 10);
        x /= 10;
      }
    }
    count += 19;
  }
  return count + write_digits(end, static_cast<uint64_t>(value));
}

int count_digits(u128 value) {
  if (value <= UINT64_MAX) return decimal_digit_count(static_cast<uint64_t>(value));
  // Beyond 2^64: twenty digits at least, thirty-nine at most (10^38 is
  // the last power of ten within 128 bits).
  int n = 20;
  u128 p = u128(kTen19) * 10;
  while (value >= p) {
    ++n;
    if (n == 39) break;
    p *= 10;
  }
  return n;
}

namespace {

template <typename T>
T digits_to_binary(int n, const unsigned char *digits, int k) {
  while (k > 0 && *digits == 0) {
    ++digits;
    --k;
    --n;
  }
  T value = 0;
  for (int i = 0; i < k; ++i) value = value * 10 + digits[i];
  for (int i = k; i < n; ++i) value *= 10;
  return value;
}

uint64_t join32(const uint32_t *v) { return (static_cast<uint64_t>(v[0]) << 32) | v[1]; }
void split32(uint32_t *v, uint64_t x) {
  v[0] = static_cast<uint32_t>(x >> 32);
  v[1] = static_cast<uint32_t>(x);
}

// Signed quotient step: the magnitude is divided, the quotient given back its
// sign; the remainder is the magnitude's.
int signed_divide(uint32_t *v, unsigned divisor) {
  const int64_t x = static_cast<int64_t>(join32(v));
  const uint64_t magnitude = x < 0 ? 0 - static_cast<uint64_t>(x) : static_cast<uint64_t>(x);
  const uint64_t q = magnitude / divisor;
  split32(v, x < 0 ? 0 - q : q);
  return static_cast<int>(magnitude % divisor);
}

int unsigned_divide(uint32_t *v, unsigned divisor) {
  const uint64_t x = join32(v);
  split32(v, x / divisor);
  return static_cast<int>(x % divisor);
}

}  // namespace
}  // namespace cobexec

using namespace cobexec;

extern "C" {

COBEXEC_API void cvt_8_binary(uint64_t *value, int n, const unsigned char *digits, int k) {
  split64(value, digits_to_binary<uint64_t>(n, digits, k));
}

COBEXEC_API void cvt_16_binary(uint64_t *value, int n, const unsigned char *digits, int k) {
  split128(value, digits_to_binary<u128>(n, digits, k));
}

COBEXEC_API int cvt_8_decimal(unsigned char *end, uint64_t *value) {
  // A low slot holding more than 32 bits is taken as it is, added in.
  const uint64_t x = (value[0] << 32) + value[1];
  value[0] = value[1] = 0;
  return write_digits(end, x);
}

COBEXEC_API int cvt_16_decimal(unsigned char *end, uint64_t *value) {
  const u128 x = join128(value);
  split128(value, 0);
  return write_digits128(end, x);
}

COBEXEC_API int A_cvt_dec(OperandRecord *op, int64_t n, int is_signed, const CvtInfo *cvt) {
  const int w = work_length(cvt);
  uint64_t magnitude = static_cast<uint64_t>(n);
  op->sign = SIGN_POSITIVE;
  if (is_signed && n < 0) {
    magnitude = 0 - magnitude;
    op->sign = SIGN_NEGATIVE;
  }
  std::memset(op->decDigits, 0, sizeof op->decDigits);
  const int count = write_digits(op->decDigits + w, magnitude);
  op->type = OP_NCS;
  op->valueInside = 1;
  op->scale = 0;
  op->sigDigits = static_cast<int16_t>(count);
  return count;
}

COBEXEC_API int64_t A_cvt_long(OperandRecord *op, const CvtInfo *cvt) {
  if (op->type == OP_NBS) return op->value64;
  if (op->type == OP_FLOAT) {
    const double d = op->floatValue;
    if (!(d == d) || d >= 9.2e18 || d <= -9.2e18) return 0;
    return static_cast<int64_t>(d);
  }
  const int w = work_length(cvt);
  // The digits from the first significant position to the units position
  // (w - 1 + scale for a negative scale); a positive scale adds zeros.
  auto first = [&] {
    return w - (op->sigDigits > w ? w : (op->sigDigits < 0 ? 0 : op->sigDigits));
  };
  auto count = [&] { return w + (op->scale < 0 ? op->scale : 0) - first(); };
  if (count() > 0 && op->decDigits[first()] > 9) Anum_err(op);
  const int zeros = op->scale > 0 ? op->scale : 0;
  const int k = count() > 0 ? count() : 0;
  if (k == 0) return 0;
  uint64_t value[2];
  cvt_8_binary(value, k + zeros, op->decDigits + first(), k);
  const uint64_t x = join64(value);
  return op->sign == SIGN_NEGATIVE ? static_cast<int64_t>(0 - x) : static_cast<int64_t>(x);
}

COBEXEC_API int A_is_zero(const OperandRecord *op, int k, const CvtInfo *cvt) {
  if (op->type == OP_NBS) return op->value64 == 0;
  const int w = work_length(cvt);
  int sig = op->sigDigits > w ? w : op->sigDigits;
  for (int i = w - sig; i < w - k; ++i)
    if (op->decDigits[i] != 0) return 0;
  return 1;
}

COBEXEC_API void A_down_scale(OperandRecord *op, const CvtInfo *cvt) {
  const int w = work_length(cvt);
  const int half = w / 2;
  const int a = op->scale;
  int n = op->sigDigits > w ? w : op->sigDigits;
  while (n > 0 && n > -a && op->decDigits[w - n] == 0) --n;
  if (n <= 0) n = 1;
  op->sigDigits = static_cast<int16_t>(n);
  if (n <= half) return;
  if (a + n > half) {
    op->state = OP_STATE_SIZE_ERROR;
    return;
  }
  std::memmove(op->decDigits + w - half, op->decDigits + w - n, static_cast<size_t>(half));
  std::memset(op->decDigits, 0, static_cast<size_t>(w - half));
  op->scale = static_cast<int16_t>(a + n - half);
  op->sigDigits = static_cast<int16_t>(half);
}

COBEXEC_API void bin_store(unsigned char *dest, int s, uint64_t *value) {
  uint64_t x = (value[0] << 32) + value[1];
  for (int i = s - 1; i >= 0; --i) {
    dest[i] = static_cast<unsigned char>(x);
    x >>= 8;
  }
}

COBEXEC_API void rev_store(unsigned char *dest, int s, uint64_t *value) {
  uint64_t x = (value[0] << 32) + value[1];
  for (int i = 0; i < s; ++i) {
    dest[i] = static_cast<unsigned char>(x);
    x >>= 8;
  }
}

COBEXEC_API void bin_store16(unsigned char *dest, int s, uint64_t *value) {
  u128 x = join128(value);
  for (int i = s - 1; i >= 0; --i) {
    dest[i] = static_cast<unsigned char>(x);
    x >>= 8;
  }
}

COBEXEC_API void rev_store16(unsigned char *dest, int s, uint64_t *value) {
  u128 x = join128(value);
  for (int i = 0; i < s; ++i) {
    dest[i] = static_cast<unsigned char>(x);
    x >>= 8;
  }
}

COBEXEC_API void Amult64x10(uint32_t *v) { split32(v, join32(v) * 10); }
COBEXEC_API void Amult64x100(uint32_t *v) { split32(v, join32(v) * 100); }
COBEXEC_API void Amul64(uint32_t *r, const uint32_t *a, const uint32_t *b, int) {
  split32(r, join32(a) * join32(b));
}
COBEXEC_API int Adiv64x10(uint32_t *v) { return signed_divide(v, 10); }
COBEXEC_API int Adiv64x100(uint32_t *v) { return signed_divide(v, 100); }
COBEXEC_API int Audiv64x10(uint32_t *v) { return unsigned_divide(v, 10); }
COBEXEC_API int Audiv64x100(uint32_t *v) { return unsigned_divide(v, 100); }

COBEXEC_API void Adiv64(uint32_t *r, const uint32_t *a, const uint32_t *b, int is_signed) {
  const uint64_t x = join32(a), y = join32(b);
  if (y == 0) {
    split32(r, 0);  // the callers test the divisor; never trap here
    return;
  }
  if (!is_signed) {
    split32(r, x / y);
    return;
  }
  const int64_t sx = static_cast<int64_t>(x), sy = static_cast<int64_t>(y);
  const uint64_t mx = sx < 0 ? 0 - x : x, my = sy < 0 ? 0 - y : y;
  const uint64_t q = mx / my;
  split32(r, (sx < 0) != (sy < 0) ? 0 - q : q);
}

}  // extern "C"
