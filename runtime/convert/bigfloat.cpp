// The 128-bit software floating point: 113-bit significands worked in 16-bit
// pieces with 32-bit sums, so that every machine computes the same bits and
// no wider integer type is needed. Overflow and invalid arguments give NaN,
// underflow gives zero; nothing else is reported.
#include "cobexec/bigfloat.h"

#include <cmath>
#include <cstring>

namespace {

// Computes on BIGFLOAT values whose first word holds the sign bit and a biased 15-bit exponent and
// whose other seven words hold 112 fraction bits below an implied leading 1. The basic operations
// unpack the significands into word arrays, work on them with the shift, compare and subtract
// helpers, and let pack settle range and sign. Roots, exponentials, logarithms and the
// trigonometric functions are built on those operations by reducing the argument and summing a
// series. The exported functions at the end are thin wrappers, and no state is kept between calls.
constexpr int kBias = 16383;
// This exponent marks NaN whatever the fraction holds. There is no infinity: overflow ends here as
// well.
constexpr int kNanExp = 0x7FFF;
constexpr int kMaxExp = 0x7FFE;
// A significand: m[0] the integer part (1 once normalised), m[1] to m[7] the
// fraction, most significant first.
constexpr int kWords = 8;
// Series stop when a term no longer changes the sum; this bound only guards
// against a sum that would keep changing in its last bit.
constexpr int kMaxTerms = 4000;

inline int exponent(const BIGFLOAT &a) { return a.w[0] & 0x7FFF; }
inline bool negative(const BIGFLOAT &a) { return (a.w[0] & 0x8000) != 0; }
inline bool nan(const BIGFLOAT &a) { return exponent(a) == kNanExp; }
// Sign and fraction are ignored, so a value can be both negative and zero. That is why the
// functions below test negative(a) together with !zero(a).
inline bool zero(const BIGFLOAT &a) { return exponent(a) == 0; }

constexpr BIGFLOAT kZero = {{0, 0, 0, 0, 0, 0, 0, 0}};
constexpr BIGFLOAT kNan = {{0x7FFF, 0, 0, 0, 0, 0, 0, 0}};
constexpr BIGFLOAT kOne = {{0x3FFF, 0, 0, 0, 0, 0, 0, 0}};
constexpr BIGFLOAT kTwo = {{0x4000, 0, 0, 0, 0, 0, 0, 0}};
constexpr BIGFLOAT kHalf = {{0x3FFE, 0, 0, 0, 0, 0, 0, 0}};
constexpr BIGFLOAT kThreeQuarters = {{0x3FFE, 0x8000, 0, 0, 0, 0, 0, 0}};
constexpr BIGFLOAT kOneAndHalf = {{0x3FFF, 0x8000, 0, 0, 0, 0, 0, 0}};
// The value is (1 + fraction) * 2^(exponent - 16383): 0x4002 gives 2^3 and 0x4000 in the top
// fraction word gives 0.25, so 1.25 * 8 = 10.
constexpr BIGFLOAT kTen = {{0x4002, 0x4000, 0, 0, 0, 0, 0, 0}};
constexpr BIGFLOAT kTen10 = {{0x4020, 0x2A05, 0xF200, 0, 0, 0, 0, 0}};
constexpr BIGFLOAT kPi = {{0x4000, 0x921F, 0xB544, 0x42D1, 0x8469, 0x898C, 0xC517, 0x01B8}};
constexpr BIGFLOAT kTwoPi = {{0x4001, 0x921F, 0xB544, 0x42D1, 0x8469, 0x898C, 0xC517, 0x01B8}};
constexpr BIGFLOAT kHalfPi = {{0x3FFF, 0x921F, 0xB544, 0x42D1, 0x8469, 0x898C, 0xC517, 0x01B8}};
constexpr BIGFLOAT kE = {{0x4000, 0x5BF0, 0xA8B1, 0x4576, 0x9535, 0x5FB8, 0xAC40, 0x4E7A}};
constexpr BIGFLOAT kLn2 = {{0x3FFE, 0x62E4, 0x2FEF, 0xA39E, 0xF357, 0x93C7, 0x6730, 0x07E6}};
constexpr BIGFLOAT kLn1_5 = {{0x3FFD, 0x9F32, 0x3ECB, 0xF984, 0xBF2B, 0x68D7, 0x66F4, 0x0522}};
constexpr BIGFLOAT kLog10E = {{0x3FFD, 0xBCB7, 0xB152, 0x6E50, 0xE32A, 0x6AB7, 0x555F, 0x5A68}};

// Bitwise equality, used by the series to see that a further term left the sum unchanged.
inline bool same(const BIGFLOAT &a, const BIGFLOAT &b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Puts back the implied leading 1. The caller must have dealt with zero and NaN, for which that 1
// would be wrong.
void unpack(const BIGFLOAT &a, uint16_t *m) {
  m[0] = 1;
  for (int i = 1; i < kWords; ++i) m[i] = a.w[i];
}

// A normalised significand (m[0] == 1) with its exponent and sign; the
// exponent's range decides NaN and zero.
BIGFLOAT pack(bool neg, int exp, const uint16_t *m) {
  if (exp > kMaxExp) return kNan;
  // There are no subnormal numbers: a result too small for exponent 1 becomes a zero without sign.
  if (exp <= 0) return kZero;
  BIGFLOAT r;
  r.w[0] = static_cast<uint16_t>((neg ? 0x8000 : 0) | exp);
  for (int i = 1; i < kWords; ++i) r.w[i] = m[i];
  return r;
}

// The bit p places above the least significant one of an n-word number
// (most significant word first).
inline int bit_at(const uint16_t *m, int n, int p) {
  // Positions outside the number read as 0, so a shift by more than the full width reports no
  // rounding bit.
  if (p < 0 || p >= 16 * n) return 0;
  return (m[n - 1 - p / 16] >> (p % 16)) & 1;
}

// Shifts an n-word number right by d bits; returns the first bit shifted
// out (0 for d == 0).
int shift_right(uint16_t *m, int n, int d) {
  if (d <= 0) return 0;
  // The rounding bit has to be read before the loop overwrites the words.
  const int out = bit_at(m, n, d - 1);
  const int words = d / 16, bits = d % 16;
  // Runs from the least significant word up, so the words at src and src - 1 are still unshifted
  // when read. For d = 20, words is 1 and bits is 4, and m[7] is made from m[6] and m[5].
  for (int i = n - 1; i >= 0; --i) {
    const int src = i - words;
    uint32_t v = 0;
    if (src >= 0) {
      v = static_cast<uint32_t>(m[src]) >> bits;
      if (bits && src > 0) v |= (static_cast<uint32_t>(m[src - 1]) << (16 - bits)) & 0xFFFF;
    }
    m[i] = static_cast<uint16_t>(v);
  }
  return out;
}

// The bit leaving the top word is lost, so callers need a free bit there.
void shift_left1(uint16_t *m, int n) {
  uint32_t carry = 0;
  for (int i = n - 1; i >= 0; --i) {
    const uint32_t v = (static_cast<uint32_t>(m[i]) << 1) | carry;
    m[i] = static_cast<uint16_t>(v);
    carry = v >> 16;
  }
}

// Compares two n-word numbers.
int compare_words(const uint16_t *a, const uint16_t *b, int n) {
  for (int i = 0; i < n; ++i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

// a -= b over n words (a >= b); returns the borrow out.
uint32_t subtract_words(uint16_t *a, const uint16_t *b, int n, uint32_t borrow = 0) {
  for (int i = n - 1; i >= 0; --i) {
    const uint32_t sub = static_cast<uint32_t>(b[i]) + borrow;
    const uint32_t v = static_cast<uint32_t>(a[i]);
    borrow = v < sub;
    // A borrow adds 2^16 before subtracting: 0 - 1 gives 65535 with borrow 1 for the next word up.
    a[i] = static_cast<uint16_t>(v + (borrow << 16) - sub);
  }
  return borrow;
}

// Adds one unit at the last word of an n-word number; returns the carry out.
uint32_t increment_words(uint16_t *a, int n) {
  uint32_t carry = 1;
  for (int i = n - 1; i >= 0 && carry; --i) {
    const uint32_t v = static_cast<uint32_t>(a[i]) + carry;
    a[i] = static_cast<uint16_t>(v);
    carry = v >> 16;
  }
  return carry;
}

BIGFLOAT negate(BIGFLOAT a) {
  if (zero(a)) return kZero;
  a.w[0] ^= 0x8000;
  return a;
}

BIGFLOAT add(BIGFLOAT a, BIGFLOAT b) {
  if (nan(a) || nan(b)) return kNan;
  if (zero(a)) return b;
  if (zero(b)) return a;
  const int ea = exponent(a), eb = exponent(b);
  // The operand of larger magnitude goes into a, so the subtraction below cannot go under zero and
  // the result takes a's sign.
  if (eb > ea || (eb == ea && compare_words(b.w + 1, a.w + 1, 7) > 0)) {
    const BIGFLOAT t = a;
    a = b;
    b = t;
  }
  uint16_t l[kWords], s[kWords];
  unpack(a, l);
  unpack(b, s);
  const int d = exponent(a) - exponent(b);
  int round;
  // Beyond 112 places nothing of the smaller significand is left. At exactly 113 its leading 1 is
  // the first bit lost, so it still rounds.
  if (d > 112) {
    round = d == 113;
    std::memset(s, 0, sizeof s);
  } else {
    round = shift_right(s, kWords, d);
  }
  int exp = exponent(a);
  const bool neg = negative(a);
  uint16_t r[kWords];
  if (negative(a) == negative(b)) {
    // The first bit shifted out of s enters as a carry, which rounds halves away from zero.
    uint32_t carry = static_cast<uint32_t>(round);
    for (int i = kWords - 1; i >= 0; --i) {
      const uint32_t v = static_cast<uint32_t>(l[i]) + s[i] + carry;
      r[i] = static_cast<uint16_t>(v);
      carry = v >> 16;
    }
    // Two significands below 2 sum to less than 4, so one shift brings the integer part back to 1.
    if (r[0] >= 2) {
      shift_right(r, kWords, 1);
      ++exp;
    }
    return pack(neg, exp, r);
  }
  // Equal magnitudes cancel to zero; without this test the loop below would shift an all-zero
  // number until the exponent ran out.
  if (d == 0 && compare_words(l, s, kWords) == 0) return kZero;
  std::memcpy(r, l, sizeof r);
  // The rounding bit belongs to the number being subtracted, so it goes in as a borrow.
  subtract_words(r, s, kWords, static_cast<uint32_t>(round));
  // Cancellation can clear leading bits. 1.5 - 1.25 leaves 0.25, which takes two shifts to become
  // 1.0 with the exponent lowered by 2.
  while (r[0] == 0) {
    shift_left1(r, kWords);
    if (--exp <= 0) return kZero;
  }
  return pack(neg, exp, r);
}

BIGFLOAT multiply(BIGFLOAT a, BIGFLOAT b) {
  if (nan(a) || nan(b)) return kNan;
  if (zero(a) || zero(b)) return kZero;
  uint16_t ma[kWords], mb[kWords];
  unpack(a, ma);
  unpack(b, mb);
  // Little-endian product words: p[14] is the integer part (1 to 3),
  // p[13] to p[7] the kept fraction, p[6] the word below it.
  uint16_t p[2 * kWords] = {};
  // Schoolbook multiplication, least significant words first; the carry of each row lands in a
  // word that no earlier row has written.
  for (int i = 0; i < kWords; ++i) {
    const uint32_t x = ma[kWords - 1 - i];
    uint32_t carry = 0;
    for (int j = 0; j < kWords; ++j) {
      // At most (2^16 - 1)^2 + 2 (2^16 - 1) = 2^32 - 1.
      const uint32_t t = x * mb[kWords - 1 - j] + p[i + j] + carry;
      p[i + j] = static_cast<uint16_t>(t);
      carry = t >> 16;
    }
    p[i + kWords] = static_cast<uint16_t>(carry);
  }
  // Both exponents include the bias, so one of the two has to come off.
  int exp = exponent(a) + exponent(b) - kBias;
  uint16_t be[2 * kWords];  // most significant first
  for (int i = 0; i < 2 * kWords; ++i) be[i] = p[2 * kWords - 1 - i];
  // be[1] is the integer part, be[2] to be[8] the fraction, be[9] below.
  if (be[1] >= 2) {
    // The product of two significands is at least 1 and below 4, so a single shift is enough.
    shift_right(be, 2 * kWords, 1);
    ++exp;
  }
  // The top bit of the first word below the fraction decides the rounding; an exact half goes away
  // from zero.
  if (be[9] & 0x8000) {
    increment_words(be, 9);
    // Rounding can carry a fraction of all ones up to 2.0, which needs one more shift.
    if (be[1] >= 2) {
      shift_right(be, 9, 1);
      ++exp;
    }
  }
  return pack(negative(a) != negative(b), exp, be + 1);
}

BIGFLOAT divide(BIGFLOAT a, BIGFLOAT b) {
  // A zero dividend is tested before a zero divisor, so 0/0 gives zero, while any other number
  // divided by zero gives NaN.
  if (zero(a) && !nan(b)) return kZero;
  if (zero(b) || nan(b) || nan(a)) return kNan;
  // Nine words: the remainder reaches twice the divisor before a subtract.
  constexpr int n = kWords + 1;
  uint16_t r[n] = {}, d[n] = {};
  unpack(a, r + 1);
  unpack(b, d + 1);
  int exp = exponent(a) - exponent(b) + kBias;
  uint16_t q[kWords] = {};
  // One step of long division: when the divisor fits into the remainder it is subtracted and the
  // quotient bit is 1.
  auto next_bit = [&]() {
    if (compare_words(r, d, n) >= 0) {
      subtract_words(r, d, n);
      return 1;
    }
    return 0;
  };
  // Doubling a too small remainder makes the first quotient bit 1. For 1/3 the significands are 1
  // and 1.5, so the division becomes 2/1.5 = 1.333 with an exponent of -2.
  if (compare_words(r, d, n) < 0) {
    --exp;
    shift_left1(r, n);
  }
  // The first of the 113 bits is the integer part, the other 112 fill the fraction. The remainder
  // is not doubled before the first one.
  for (int i = 0; i < 113; ++i) {
    if (i) shift_left1(r, n);
    const int bit = next_bit();
    shift_left1(q, kWords);
    q[kWords - 1] = static_cast<uint16_t>(q[kWords - 1] | bit);
  }
  // A 114th quotient bit serves for rounding, which may carry up to 2.0 as in multiply.
  shift_left1(r, n);
  if (next_bit()) {
    increment_words(q, kWords);
    if (q[0] >= 2) {
      shift_right(q, kWords, 1);
      ++exp;
    }
  }
  return pack(negative(a) != negative(b), exp, q);
}

BIGFLOAT subtract(BIGFLOAT a, BIGFLOAT b) {
  if (nan(a) || nan(b)) return kNan;
  if (zero(b)) return a;
  return add(a, negate(b));
}

int compare(const BIGFLOAT &a, const BIGFLOAT &b) {
  const bool za = zero(a), zb = zero(b);
  // Zeros compare equal whatever their sign bits, so they are handled before the signs are looked
  // at.
  if (za && zb) return 0;
  if (za) return negative(b) ? 1 : -1;
  if (zb) return negative(a) ? -1 : 1;
  if (negative(a) != negative(b)) return negative(a) ? -1 : 1;
  // NaN has no case of its own here: its exponent ranks it beyond the finite magnitudes.
  int r = 0;
  if (exponent(a) != exponent(b))
    r = exponent(a) < exponent(b) ? -1 : 1;
  else
    r = compare_words(a.w + 1, b.w + 1, 7);
  // Between two negative values the one of larger magnitude is the smaller.
  return negative(a) ? -r : r;
}

BIGFLOAT from_long(int64_t n) {
  if (n == 0) return kZero;
  if (n == 1) return kOne;
  if (n == 2) return kTwo;
  const bool neg = n < 0;
  // The magnitude as unsigned: the most negative value is 2^63 exactly.
  uint64_t m = neg ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  int top = 63;
  while (!(m >> top)) --top;
  m <<= (63 - top);  // the top bit at bit 63: the hidden bit
  // Drops the leading 1, which is implied in the format, and leaves the fraction at the top. For n
  // = 10, top is 3 and the first fraction word becomes 0x4000, the same as kTen. The 64 bits fit
  // the fraction, so the conversion is exact.
  m <<= 1;
  uint16_t s[kWords] = {1};
  for (int i = 0; i < 4; ++i) s[1 + i] = static_cast<uint16_t>(m >> (48 - 16 * i));
  return pack(neg, kBias + top, s);
}

BIGFLOAT floor_of(BIGFLOAT a) {
  if (nan(a)) return kNan;
  if (zero(a)) return kZero;
  if (negative(a)) {
    // f1 is an integer above |a|, so a + f1 is positive and takes the plain path below. For -2.5,
    // f1 is 3, the floor of 0.5 is 0, and 0 - 3 gives -3.
    const BIGFLOAT f1 = add(floor_of(negate(a)), kOne);
    return subtract(floor_of(add(a, f1)), f1);
  }
  const int k = exponent(a) - kBias;
  if (k < 0) return kZero;
  // From 2^112 on, the lowest fraction bit is worth at least 1, so the value is already an
  // integer.
  if (k >= 112) return a;
  // Fraction bits are numbered 0 (the top of w1) to 111; keep the first k.
  for (int bit = k; bit < 112; ++bit) a.w[1 + bit / 16] &= static_cast<uint16_t>(~(0x8000u >> (bit % 16)));
  return a;
}

// Cuts toward zero, so -2.5 gives -2. NaN and values outside the 64-bit range give 0, which a
// caller cannot tell from a true zero.
int64_t to_long(const BIGFLOAT &a) {
  if (nan(a) || zero(a)) return 0;
  const int k = exponent(a) - kBias;
  if (k < 0) return 0;
  if (k > 63) return 0;
  // 1 followed by the first k fraction bits.
  uint64_t m = 1;
  for (int bit = 0; bit < k; ++bit) m = (m << 1) | static_cast<uint64_t>(bit < 112 && ((a.w[1 + bit / 16] >> (15 - bit % 16)) & 1));
  if (k == 63) {
    // Only -2^63 has a 64-bit form at this size.
    return negative(a) && m == (uint64_t{1} << 63) ? INT64_MIN : 0;
  }
  return negative(a) ? -static_cast<int64_t>(m) : static_cast<int64_t>(m);
}

BIGFLOAT root(BIGFLOAT a) {
  if (nan(a) || (negative(a) && !zero(a))) return kNan;
  if (zero(a)) return kZero;
  const int k = exponent(a) - kBias;
  // Clearing the low bit rounds down for negative k too (-3 becomes -4), so y lies in [1, 4) and
  // half of d is a whole exponent.
  const int d = k & ~1;  // rounded down to an even number
  BIGFLOAT y = a;
  y.w[0] = static_cast<uint16_t>(exponent(a) - d);
  BIGFLOAT g = kTwo;
  // Newton's step, the mean of g and y/g, roughly doubles the correct digits: for y = 1 the
  // estimates run 1.25, 1.025, 1.0003. Seven steps cover the 113 bits from the start value 2.
  for (int i = 0; i < 7; ++i) g = multiply(add(g, divide(y, g)), kHalf);
  // The root of 2^d goes back in as an exponent. For 8, d is 2 and y is 2, so 1.414 becomes 2.828.
  const int e = exponent(g) + d / 2;
  if (e > kMaxExp) return kNan;
  if (e <= 0) return kZero;
  g.w[0] = static_cast<uint16_t>(e);
  return g;
}

BIGFLOAT exp_of(BIGFLOAT a);

// e^a for 0 <= a < 1 by its Taylor series.
BIGFLOAT exp_series(const BIGFLOAT &a) {
  BIGFLOAT sum = kOne, term = kOne;
  for (int n = 1; n < kMaxTerms; ++n) {
    // Turns the previous term into a^n/n! by one division and one multiplication, so no factorial
    // is formed that could overflow.
    term = multiply(divide(term, from_long(n)), a);
    const BIGFLOAT next = add(sum, term);
    if (same(next, sum)) break;
    sum = next;
  }
  return sum;
}

BIGFLOAT exp_of(BIGFLOAT a) {
  if (nan(a)) return kNan;
  if (negative(a) && !zero(a)) {
    const BIGFLOAT r = exp_of(negate(a));
    // When e^|a| overflows, its reciprocal is too small to represent, so the NaN is turned into
    // zero.
    return nan(r) ? kZero : divide(kOne, r);
  }
  // Arguments from 2^17 up lie far beyond the largest representable power. Refusing them also
  // keeps k within the 32 bits the loop below reads.
  if (exponent(a) >= 16400) return kNan;
  if (compare(a, kOne) < 0) return exp_series(a);
  const int64_t k = to_long(a);
  const BIGFLOAT f = subtract(a, from_long(k));
  BIGFLOAT ek = kOne;
  // Splits e^a into e^k * e^f and builds e^k from the top bit of k down. For 2.5, k = 2: ek
  // becomes e at bit 1 and e^2 at bit 0, then e^0.5 from the series is multiplied in. Overflow on
  // the way stays NaN.
  for (int bit = 31; bit >= 0; --bit) {
    ek = multiply(ek, ek);
    if ((k >> bit) & 1) ek = multiply(ek, kE);
  }
  return multiply(exp_series(f), ek);
}

BIGFLOAT log_of(BIGFLOAT a) {
  if (nan(a) || zero(a) || negative(a)) return kNan;
  // Uses log(a) = -log(1/a), so the steps below see values from 1 up.
  if (compare(a, kOne) < 0) return negate(log_of(divide(kOne, a)));
  const int k = exponent(a) - kBias;
  if (k > 0) {
    BIGFLOAT m = a;
    // Replacing the exponent divides by 2^k, which is then added back as k * ln 2. For 14 this
    // leaves 1.75 and k = 3.
    m.w[0] = kBias;
    return add(log_of(m), multiply(from_long(k), kLn2));
  }
  // Dividing by 1.5 keeps y at about 0.5 or less, so the series converges quickly: 1.75 becomes
  // 1.1667 and y is 0.1667.
  if (a.w[1] > 0x8000) return add(log_of(divide(a, kOneAndHalf)), kLn1_5);
  const BIGFLOAT y = subtract(a, kOne);
  BIGFLOAT sum = kZero, power = y;
  // Sums y - y^2/2 + y^3/3 and so on, two terms a round. For a = 1, y is zero and the first round
  // already ends the loop.
  for (int n = 1; n < kMaxTerms; n += 2) {
    BIGFLOAT next = add(sum, divide(power, from_long(n)));
    power = multiply(power, y);
    next = subtract(next, divide(power, from_long(n + 1)));
    power = multiply(power, y);
    if (same(next, sum)) break;
    sum = next;
  }
  return sum;
}

BIGFLOAT sin_of(BIGFLOAT a) {
  if (nan(a)) return kNan;
  if (negative(a) && !zero(a)) return negate(sin_of(negate(a)));
  if (compare(a, kTwoPi) >= 0) {
    // Keeps the fractional part of the number of full turns. The larger a is, the fewer correct
    // bits that part has.
    const BIGFLOAT q = divide(a, kTwoPi);
    a = multiply(kTwoPi, subtract(q, floor_of(q)));
  }
  if (compare(a, kPi) >= 0) return negate(sin_of(subtract(a, kPi)));
  // With sin(a) = -sin(a - pi) and sin(a) = sin(pi - a) the argument comes down to at most pi/2
  // before the series.
  if (compare(a, kHalfPi) > 0) return sin_of(subtract(kPi, a));
  const BIGFLOAT a2 = multiply(a, a);
  BIGFLOAT sum = a, term = a;
  // Each round handles a subtracted and an added term: the first divides by 2 * 3 and then by 4 *
  // 5, giving a^3/3! and a^5/5!.
  for (int n = 2; n < kMaxTerms; n += 4) {
    term = divide(multiply(term, a2), from_long(int64_t{n} * (n + 1)));
    BIGFLOAT next = subtract(sum, term);
    term = divide(multiply(term, a2), from_long(int64_t{n + 2} * (n + 3)));
    next = add(next, term);
    if (same(next, sum)) break;
    sum = next;
  }
  return sum;
}

BIGFLOAT asin_of(BIGFLOAT a) {
  if (nan(a)) return kNan;
  if (negative(a) && !zero(a)) return negate(asin_of(negate(a)));
  if (compare(a, kOne) > 0) return kNan;
  // Near 1 the series converges slowly, so asin(a) = pi/2 - asin(sqrt(1 - a^2)) is used. Above
  // 0.75 the new argument is below 0.662, so this recursion goes one level deep.
  if (compare(a, kThreeQuarters) > 0)
    return subtract(kHalfPi, asin_of(root(subtract(kOne, multiply(a, a)))));
  const BIGFLOAT a2 = multiply(a, a);
  BIGFLOAT sum = a, term = a;
  for (int k = 1; k < kMaxTerms; ++k) {
    // term holds the coefficient without the divisor 2k + 1, which is applied just when adding:
    // for k = 1 term is a^3/2 and a^3/6 is added.
    term = multiply(divide(multiply(term, from_long(2 * k - 1)), from_long(2 * k)), a2);
    const BIGFLOAT next = add(sum, divide(term, from_long(2 * k + 1)));
    if (same(next, sum)) break;
    sum = next;
  }
  return sum;
}

BIGFLOAT atan_of(BIGFLOAT a) {
  if (nan(a)) return kNan;
  if (negative(a) && !zero(a)) return negate(atan_of(negate(a)));
  // The reciprocal is below 0.5 and so goes straight to the series.
  if (compare(a, kTwo) > 0) return subtract(kHalfPi, atan_of(divide(kOne, a)));
  // Between 0.5 and 2 the series would be slow or diverge, so atan(a) = asin(a / sqrt(1 + a^2))
  // takes over.
  if (compare(a, kHalf) > 0) return asin_of(divide(a, root(add(kOne, multiply(a, a)))));
  const BIGFLOAT a2 = multiply(a, a);
  BIGFLOAT sum = a, power = a;
  for (int n = 3; n < kMaxTerms; n += 4) {
    power = multiply(power, a2);
    BIGFLOAT next = subtract(sum, divide(power, from_long(n)));
    power = multiply(power, a2);
    next = add(next, divide(power, from_long(n + 2)));
    if (same(next, sum)) break;
    sum = next;
  }
  return sum;
}

// Needs a positive base: log_of gives NaN for zero and negative ones, and the NaN passes through
// the product and exp_of, even when b is zero.
BIGFLOAT power_of(BIGFLOAT a, BIGFLOAT b) { return exp_of(multiply(b, log_of(a))); }

BIGFLOAT from_double(double x) {
  if (x == 0) return kZero;
  if (std::isnan(x) || std::isinf(x)) return kNan;
  const bool neg = x < 0;
  double v = neg ? -x : x;
  int exp = kBias;
  // Halving and doubling bring v into [1, 2) while exp counts the steps: 10 becomes 1.25 after
  // three halvings.
  while (v >= 2) {
    v /= 2;
    if (++exp >= kNanExp) return kNan;
  }
  while (v < 1) {
    v *= 2;
    if (--exp <= 0) return kZero;
  }
  v -= 1;
  uint16_t m[kWords] = {1};
  // Doubling moves the next fraction bit into the integer part, where it is read and removed. From
  // 0.25 the second doubling reaches 1, which sets 0x4000 in the first word.
  for (int bit = 0; bit < 112; ++bit) {
    v *= 2;
    if (v >= 1) {
      m[1 + bit / 16] = static_cast<uint16_t>(m[1 + bit / 16] | (0x8000u >> (bit % 16)));
      v -= 1;
    }
  }
  return pack(neg, exp, m);
}

double to_double(const BIGFLOAT &a) {
  // NaN comes back as 0.0, so a caller that must tell them apart has to test the BIGFLOAT first.
  if (zero(a) || nan(a)) return 0.0;
  double v = 1.0, unit = 1.0;
  for (int i = 1; i < kWords; ++i) {
    unit /= 65536.0;
    v += a.w[i] * unit;
  }
  // The exponent range is far wider than a double's, so a large value ends as an infinity and a
  // small one as zero; the loops stop as soon as that happens.
  for (int e = exponent(a) - kBias; e > 0 && !std::isinf(v); --e) v *= 2;
  for (int e = exponent(a) - kBias; e < 0 && v != 0; ++e) v /= 2;
  return negative(a) ? -v : v;
}

// The unbiased binary exponent.
inline int binary_exponent(const BIGFLOAT &a) { return exponent(a) - kBias; }

// The longest result is a sign, 32 digits with a point, and an exponent of a letter, sign and four
// digits, so text needs room for 41 bytes with the terminator.
char *to_text(BIGFLOAT a, char *text) {
  if (nan(a)) {
    std::strcpy(text, " ERROR OR OVERFLOW");
    return text;
  }
  if (zero(a)) {
    std::strcpy(text, " 0.0");
    return text;
  }
  char *p = text;
  *p++ = negative(a) ? '-' : '+';
  BIGFLOAT x = a;
  x.w[0] &= 0x7FFF;
  const BIGFLOAT ten30 = multiply(multiply(kTen10, kTen10), kTen10);
  const BIGFLOAT ten31 = multiply(ten30, kTen);
  const BIGFLOAT ten32 = multiply(ten30, multiply(kTen, kTen));
  // Throughout the scaling |a| is x / 10^31 * 10^n, up to rounding. The loops bring x into [10^31,
  // 10^32), first by steps of 10^10 and then of 10. For 15, x ends at 1.5e31 with n = 1.
  int n = 31;
  while (binary_exponent(x) > 141) {
    x = divide(x, kTen10);
    n += 10;
  }
  while (compare(x, ten32) >= 0) {
    x = divide(x, kTen);
    n += 1;
  }
  while (binary_exponent(x) <= 66) {
    x = multiply(x, kTen10);
    n -= 10;
  }
  while (compare(x, ten31) < 0) {
    x = multiply(x, kTen);
    n -= 1;
  }
  char digits[32];
  for (int i = 0; i < 32; ++i) {
    int d = 0;
    // Counts how often 10^31 fits to get the leading digit; the limit of 9 keeps it one character
    // even if rounding left x slightly high.
    while (d < 9 && compare(x, ten31) >= 0) {
      x = subtract(x, ten31);
      ++d;
    }
    digits[i] = static_cast<char>('0' + d);
    x = multiply(x, kTen);
  }
  // Trailing zeros go, but one digit after the point stays, so 2 prints as +2.0. Digits past the
  // 32nd are cut off, not rounded.
  int last = 31;
  while (last > 1 && digits[last] == '0') --last;
  *p++ = digits[0];
  *p++ = '.';
  for (int i = 1; i <= last; ++i) *p++ = digits[i];
  if (n != 0) {
    *p++ = 'e';
    *p++ = n < 0 ? '-' : '+';
    int m = n < 0 ? -n : n;
    char buf[8];
    int k = 0;
    // The exponent's digits come out lowest first, so they are gathered in buf and copied
    // backwards.
    do {
      buf[k++] = static_cast<char>('0' + m % 10);
      m /= 10;
    } while (m && k < 4);
    while (k) *p++ = buf[--k];
  }
  *p = '\0';
  return text;
}

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Reads as far as the text fits the number form and ignores the rest; without any digits the
// result is zero.
BIGFLOAT from_text(const char *s) {
  while (is_space(*s)) ++s;
  bool neg = false;
  if (*s == '+' || *s == '-') neg = *s++ == '-';
  BIGFLOAT v = kZero;
  int exp10 = 0;
  for (; is_digit(*s); ++s) v = add(multiply(v, kTen), from_long(*s - '0'));
  if (*s == '.') {
    for (++s; is_digit(*s); ++s) {
      v = add(multiply(v, kTen), from_long(*s - '0'));
      // Fraction digits are gathered as if they were integer digits and made good in exp10: 1.25
      // becomes 125 with exp10 = -2.
      --exp10;
    }
  }
  if (*s == 'e' || *s == 'E') {
    ++s;
    bool eneg = false;
    if (*s == '+' || *s == '-') eneg = *s++ == '-';
    int e = 0;
    for (; is_digit(*s); ++s) {
      e = e * 10 + (*s - '0');
      // The cap keeps e from overflowing an int on a long run of exponent digits.
      if (e > 10000) e = 10000;
    }
    exp10 += eneg ? -e : e;
  }
  // Steps of 10^10 come first to keep the number of rounded operations low. An overflow on the way
  // gives NaN, which the further steps keep.
  for (; exp10 >= 10; exp10 -= 10) v = multiply(v, kTen10);
  for (; exp10 > 0; --exp10) v = multiply(v, kTen);
  for (; exp10 <= -10; exp10 += 10) v = divide(v, kTen10);
  for (; exp10 < 0; ++exp10) v = divide(v, kTen);
  return neg ? negate(v) : v;
}

}  // namespace

extern "C" {

const BIGFLOAT BIGFLOAT_PIx = kPi;
const BIGFLOAT BIGFLOAT_Ex = kE;
const BIGFLOAT BIGFLOAT_NANx = kNan;

COBEXEC_API BIGFLOAT addq(BIGFLOAT a, BIGFLOAT b) { return add(a, b); }
COBEXEC_API BIGFLOAT subq(BIGFLOAT a, BIGFLOAT b) { return subtract(a, b); }
COBEXEC_API BIGFLOAT mulq(BIGFLOAT a, BIGFLOAT b) { return multiply(a, b); }
COBEXEC_API BIGFLOAT divq(BIGFLOAT a, BIGFLOAT b) { return divide(a, b); }
COBEXEC_API int compq(BIGFLOAT a, BIGFLOAT b) { return compare(a, b); }
COBEXEC_API BIGFLOAT minusq(BIGFLOAT a) { return negate(a); }

COBEXEC_API BIGFLOAT fabsq(BIGFLOAT a) {
  if (zero(a)) return kZero;
  a.w[0] &= 0x7FFF;
  return a;
}

COBEXEC_API BIGFLOAT floorq(BIGFLOAT a) { return floor_of(a); }

COBEXEC_API BIGFLOAT incq(BIGFLOAT a) {
  // Zero and NaN have no neighbour in this scheme and come back unchanged. For other values the
  // magnitude grows by one last bit, so a negative number moves down; the largest finite one turns
  // into NaN.
  if (zero(a) || nan(a)) return a;
  // A carry out of the fraction is the next power of two.
  if (increment_words(a.w + 1, 7)) a.w[0] = static_cast<uint16_t>(a.w[0] + 1);
  return a;
}

// Zero counts as not valid here, like NaN.
COBEXEC_API int validq(BIGFLOAT a) { return !zero(a) && !nan(a); }
COBEXEC_API BIGFLOAT sqrtq(BIGFLOAT a) { return root(a); }

COBEXEC_API BIGFLOAT fmodq(BIGFLOAT a, BIGFLOAT b) {
  if (nan(a) || nan(b)) return kNan;
  if (zero(b)) return kZero;
  // The result takes the sign of a, and that of b is dropped: 7 and 4 give 3, -7 and 4 give -3. A
  // zero b gives zero.
  if (negative(a) && !zero(a)) return negate(fmodq(negate(a), b));
  const BIGFLOAT m = fabsq(b);
  const BIGFLOAT q = divide(a, m);
  // The fractional part of the quotient times the divisor: 7/4 is 1.75, and 0.75 * 4 = 3.
  return multiply(m, subtract(q, floor_of(q)));
}

COBEXEC_API BIGFLOAT expq(BIGFLOAT a) { return exp_of(a); }
COBEXEC_API BIGFLOAT logq(BIGFLOAT a) { return log_of(a); }
COBEXEC_API BIGFLOAT log10q(BIGFLOAT a) { return multiply(log_of(a), kLog10E); }
COBEXEC_API BIGFLOAT powq(BIGFLOAT a, BIGFLOAT b) { return power_of(a, b); }
COBEXEC_API BIGFLOAT pow10q(BIGFLOAT a) { return power_of(kTen, a); }
COBEXEC_API BIGFLOAT sinq(BIGFLOAT a) { return sin_of(a); }
// Uses cos(a) = sin(pi/2 - a), so sin_of does the range reduction for the cosine and tangent too.
COBEXEC_API BIGFLOAT cosq(BIGFLOAT a) { return sin_of(subtract(kHalfPi, a)); }
COBEXEC_API BIGFLOAT tanq(BIGFLOAT a) { return divide(sin_of(a), sin_of(subtract(kHalfPi, a))); }
COBEXEC_API BIGFLOAT asinq(BIGFLOAT a) { return asin_of(a); }
COBEXEC_API BIGFLOAT acosq(BIGFLOAT a) { return subtract(kHalfPi, asin_of(a)); }
COBEXEC_API BIGFLOAT atanq(BIGFLOAT a) { return atan_of(a); }
COBEXEC_API BIGFLOAT ltoq(int64_t n) { return from_long(n); }
COBEXEC_API int64_t qtol(BIGFLOAT a) { return to_long(a); }
COBEXEC_API BIGFLOAT dtoq(double x) { return from_double(x); }
COBEXEC_API double qtod(BIGFLOAT a) { return to_double(a); }
COBEXEC_API char *qtoa(BIGFLOAT a, char *text) { return to_text(a, text); }
// The null test is needed because from_text reads its first character at once.
COBEXEC_API BIGFLOAT atoq(const char *text) { return from_text(text ? text : ""); }

}  // extern "C"
