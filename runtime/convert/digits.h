/* Digit routines shared by the numeric code: digit strings to and from 64-bit
 * and 128-bit magnitudes, binary stores in both byte orders, the integer and
 * zero tests of an operand, and 64-bit steps on values kept as two words. */
#ifndef COBEXEC_CONVERT_DIGITS_H
#define COBEXEC_CONVERT_DIGITS_H

#include <stdint.h>

#include "runtime/convert/int128.h"
#include "cobexec/export.h"
#include "runtime/internal/cvtinfo.h"
#include "runtime/internal/operand.h"

COBEXEC_BEGIN_DECLS

/* Value forms. A 64-bit magnitude is two 64-bit slots, each holding 32 bits,
 * the more significant first; a 128-bit one is four such slots. Digit
 * strings hold the values 0..9, most significant first. */

/* value = the k digits followed by n - k zeros (leading zero digits are
 * skipped first, shortening both n and k). Wraps modulo 2^64 / 2^128. */
COBEXEC_API void cvt_8_binary(uint64_t *value, int n, const unsigned char *digits, int k);
COBEXEC_API void cvt_16_binary(uint64_t *value, int n, const unsigned char *digits, int k);
/* Writes the digits of the magnitude backwards, the last just before end;
 * returns how many (0 for zero). The value is consumed (0 afterwards). */
COBEXEC_API int cvt_8_decimal(unsigned char *end, uint64_t *value);
COBEXEC_API int cvt_16_decimal(unsigned char *end, uint64_t *value);

/* Makes the operand the inline decimal form of n (signed when is_signed,
 * else n's bits as an unsigned number); returns the digit count. */
COBEXEC_API int A_cvt_dec(OperandRecord *op, int64_t n, int is_signed, const CvtInfo *cvt);
/* The integer part of a loaded operand, fraction digits dropped. */
COBEXEC_API int64_t A_cvt_long(OperandRecord *op, const CvtInfo *cvt);
/* 1 when the operand is zero ignoring its last k work digits. */
COBEXEC_API int A_is_zero(const OperandRecord *op, int k, const CvtInfo *cvt);
/* Cuts a decimal work value to at most half the work length of significant
 * digits, dropping fraction digits; state 100 when the integer part does not
 * fit. */
COBEXEC_API void A_down_scale(OperandRecord *op, const CvtInfo *cvt);

/* The low s bytes of a magnitude, most (bin_) or least (rev_) significant
 * byte first; s 1..8 for the 64-bit forms, 1..16 for the 128-bit forms. */
COBEXEC_API void bin_store(unsigned char *dest, int s, uint64_t *value);
COBEXEC_API void rev_store(unsigned char *dest, int s, uint64_t *value);
COBEXEC_API void bin_store16(unsigned char *dest, int s, uint64_t *value);
COBEXEC_API void rev_store16(unsigned char *dest, int s, uint64_t *value);

/* 64-bit steps on two consecutive 32-bit words, the more significant
 * first. Products wrap modulo 2^64; quotients truncate toward zero and the
 * returned remainder is that of the magnitude. */
COBEXEC_API void Amult64x10(uint32_t *v);
COBEXEC_API void Amult64x100(uint32_t *v);
COBEXEC_API void Amul64(uint32_t *r, const uint32_t *a, const uint32_t *b, int is_signed);
COBEXEC_API int Adiv64x10(uint32_t *v);
COBEXEC_API int Adiv64x100(uint32_t *v);
COBEXEC_API int Audiv64x10(uint32_t *v);
COBEXEC_API int Audiv64x100(uint32_t *v);
COBEXEC_API void Adiv64(uint32_t *r, const uint32_t *a, const uint32_t *b, int is_signed);

COBEXEC_END_DECLS

#ifdef __cplusplus
namespace cobexec {

// Two-word forms to and from one 64-bit number.
inline uint64_t join64(const uint64_t *v) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(v[0])) << 32) | static_cast<uint32_t>(v[1]);
}
inline void split64(uint64_t *v, uint64_t x) {
  v[0] = x >> 32;
  v[1] = x & 0xFFFFFFFFu;
}
inline u128 join128(const uint64_t *v) {
  u128 x = 0;
  for (int i = 0; i < 4; ++i) x = (x << 32) | static_cast<uint32_t>(v[i]);
  return x;
}
inline void split128(uint64_t *v, u128 x) {
  for (int i = 3; i >= 0; --i) {
    v[i] = static_cast<uint64_t>(x & 0xFFFFFFFFu);
    x >>= 32;
  }
}

// Decimal digits of v (0 for 0). 1233 / 4096 is just above log10(2): the
// digits of the bit length's power of two, one less where v lies below the
// next power of ten.
inline constexpr uint64_t kDecimalPowers[20] = {
    1ull, 10ull, 100ull, 1000ull, 10000ull, 100000ull, 1000000ull, 10000000ull, 100000000ull,
    1000000000ull, 10000000000ull, 100000000000ull, 1000000000000ull, 10000000000000ull,
    100000000000000ull, 1000000000000000ull, 10000000000000000ull, 100000000000000000ull,
    1000000000000000000ull, 10000000000000000000ull};
inline int decimal_digit_count(uint64_t v) {
  if constexpr (sizeof(void *) < 8) {
    // A value within 32 bits (at most ten digits) on 32-bit words.
    if ((v >> 32) == 0) {
      const uint32_t x = static_cast<uint32_t>(v);
      if (x == 0) return 0;
      const int t = ((32 - __builtin_clz(x)) * 1233) >> 12;
      return t + (x >= static_cast<uint32_t>(kDecimalPowers[t]));
    }
  }
  if (v == 0) return 0;
  const int t = ((64 - __builtin_clzll(v)) * 1233) >> 12;
  return t + (v >= kDecimalPowers[t]);
}

// The low two digits of v (v % 100), v left as v / 100; and the low eight
// (v % 10^8), v left as v / 10^8. A 64-bit division is a library call on a
// 32-bit machine, so there a value that fits 32 bits is divided in them.
inline unsigned take_two_digits(uint64_t &v) {
  if (sizeof(void *) < 8 && v <= 0xFFFFFFFFu) {
    const uint32_t x = static_cast<uint32_t>(v);
    v = x / 100;
    return x % 100;
  }
  const unsigned two = static_cast<unsigned>(v % 100);
  v /= 100;
  return two;
}
inline uint32_t take_eight_digits(uint64_t &v) {
  if (sizeof(void *) < 8 && v <= 0xFFFFFFFFu) {
    const uint32_t x = static_cast<uint32_t>(v);
    v = x / 100000000u;
    return x % 100000000u;
  }
  const uint32_t eight = static_cast<uint32_t>(v % 100000000u);
  v /= 100000000u;
  return eight;
}

// x below 10^8 as eight digit values in memory order (the first the most
// significant): halves, quarters and digits split in the lanes of one
// word, each quotient by a multiplication that is exact in its range. No
// lane's product reaches the next lane, so where the machine word has 32
// bits each half is worked on its own (one multiply a step, where the
// 64-bit products take two or three).
[[gnu::always_inline]] inline uint32_t four_digit_bytes(uint32_t x) {
  // (x below 10^4: as the 64-bit form's lanes.)
  uint32_t q = ((x * 10486) >> 20) & 0x7Fu;
  x = q | (x - q * 100) << 16;
  q = ((x * 103) >> 10) & 0x000F000Fu;
  return q | (x - q * 10) << 8;
}
[[gnu::always_inline]] inline uint64_t eight_digit_bytes(uint32_t x) {
  if constexpr (sizeof(void *) < 8) {
    // The four high digits: 2^45 / 10^4 rounded up is exact for every
    // 32-bit x (x / 10000 as the compiler would make it in hot code).
    const uint32_t high = static_cast<uint32_t>((static_cast<uint64_t>(x) * 3518437209u) >> 45);
    return static_cast<uint64_t>(four_digit_bytes(x - high * 10000)) << 32 | four_digit_bytes(high);
  } else {
    // Two four-digit halves in 32-bit lanes, the high half first.
    uint64_t y = (x / 10000) | static_cast<uint64_t>(x % 10000) << 32;
    // Each lane (below 10^4) by 100: 10486 / 2^20 is exact there.
    uint64_t q = ((y * 10486) >> 20) & 0x0000007F0000007Full;
    y = q | (y - q * 100) << 16;
    // Each 16-bit lane (below 100) by 10: 103 / 2^10 is exact there.
    q = ((y * 103) >> 10) & 0x000F000F000F000Full;
    return q | (y - q * 10) << 8;
  }
}

// Decimal digits of a magnitude written backwards before end; the count.
int write_digits(unsigned char *end, uint64_t value);
int write_digits128(unsigned char *end, u128 value);
// The number of decimal digits of a magnitude (0 for zero).
int count_digits(u128 value);

}  // namespace cobexec
#endif

#endif
