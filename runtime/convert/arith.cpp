// Add, subtract, multiply, compare and the one-unit steps on opA and opB:
// the common entry of the operations with its binary fast path, and the
// decimal work form with its precision rules.
#include <cstring>
#include <initializer_list>

#include "runtime/convert/int128.h"
#include "cobexec/runtime.h"
#include "kelmo/errout.h"
#include "runtime/convert/arith.h"
#include "runtime/convert/digits.h"
#include "runtime/convert/numerr.h"
#include "runtime/internal/cvtinfo.h"
#include "runtime/internal/interp.h"

int16_t comp_result = 0;

namespace cobexec::arith {

bool g_carry_out = false;

namespace {

// Room for an aligned sum: two work lengths and a carry.
constexpr int kWide = 2 * CVT_WORK_MAX + 4;

inline int wlen() { return work_length(running_cvt()); }
inline int sig_of(const OperandRecord *op, int w) {
  return op->sigDigits < 0 ? 0 : (op->sigDigits > w ? w : op->sigDigits);
}
// Digit j counted from the last (weight 10^(scale + j)); 0 outside.
inline int digit_at(const OperandRecord *op, int w, int j) {
  return (j >= 0 && j < sig_of(op, w)) ? op->decDigits[w - 1 - j] : 0;
}
// Significant digits, leading zeros not counted.
int significant(const OperandRecord *op, int w) {
  int n = sig_of(op, w);
  // Eight zero digits at a time first: the constants and short values
  // carry long runs of leading zeros.
  while (n >= 8) {
    uint64_t eight;
    std::memcpy(&eight, op->decDigits + (w - n), 8);
    if (eight != 0) break;
    n -= 8;
  }
  while (n > 0 && op->decDigits[w - n] == 0) --n;
  return n;
}
inline bool is_binary(const OperandRecord *op) { return op->type == OP_NBS; }
inline bool is_float_kind(int t) { return t == OP_FLOAT || t == OP_EFP || t == OP_NBFP; }
// The digit-holding forms an EFP partner may have.
inline bool is_decimal_form(int t) { return t == OP_NCS || t == OP_NSU; }
inline uint8_t inverted(uint8_t sign) {
  return sign == SIGN_NEGATIVE ? SIGN_POSITIVE : SIGN_NEGATIVE;
}

// Eight digit bytes in memory order (the first the most significant) as a
// number below 10^8, three multiplications; *bad gets the high bits of the
// bytes that are not digit values.
// Where the machine word has 32 bits the two halves are worked apart: with
// digit values no step carries from one half into the other (with others
// the value is not used), and *bad is set for the same bytes, a carry out
// of a byte already flagged aside.
[[gnu::always_inline]] inline uint32_t four_digits_value(uint32_t x, uint64_t *bad) {
  *bad |= (x | (x + 0x76767676u)) & 0x80808080u;
  x = (x * 10 + (x >> 8)) & 0x00FF00FFu;
  return (x * 100 + (x >> 16)) & 0xFFFFu;
}
inline uint64_t eight_digits_value(uint64_t x, uint64_t *bad) {
  if constexpr (sizeof(void *) < 8) {
    const uint32_t first = four_digits_value(static_cast<uint32_t>(x), bad);
    return first * 10000 + four_digits_value(static_cast<uint32_t>(x >> 32), bad);
  }
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  // A byte above 9 gets its high bit from the addition (or had it); a carry
  // out of such a byte can only flag its neighbour as well.
  *bad |= (x | (x + 0x7676767676767676ull)) & kHigh;
  x = (x * 10 + (x >> 8)) & 0x00FF00FF00FF00FFull;
  x = (x * 100 + (x >> 16)) & 0x0000FFFF0000FFFFull;
  return (x * 10000 + (x >> 32)) & 0xFFFFFFFFull;
}
// The last `count` work digits of op as a number (count <= 19) into *v;
// false when one of them is not a digit value (the digit loops then keep
// their own treatment of it).
inline bool low_digits_value(const OperandRecord *op, int w, int count, uint64_t *v) {
  const unsigned char *d = op->decDigits + (w - count);
  uint64_t x = 0, bad = 0;
  int head = count % 8;
  if (count <= 2 || w - count + head < 8) {
    // One or two digits one by one (fewer steps than an eight), and a work
    // field too short for the eight in front of the head.
    for (; head > 0; --head, ++d) {
      bad |= *d > 9;
      x = x * 10 + *d;
    }
    count -= count % 8;
  } else if (head) {
    // The head digits as the end of the eight that end with them; the
    // bytes in front (inside the field: w - count + head >= 8) masked off.
    uint64_t eight;
    std::memcpy(&eight, d + head - 8, 8);
    x = eight_digits_value(eight & ~0ull << (8 * (8 - head)), &bad);
  }
  for (const unsigned char *p = d + head; p < d + count; p += 8) {
    uint64_t eight;
    std::memcpy(&eight, p, 8);
    x = x * 100000000u + eight_digits_value(eight, &bad);
  }
  *v = x;
  return !bad;
}
inline int digit_count(uint64_t v) { return decimal_digit_count(v); }
// The value of a decimal work operand whose digit count is at most 19 and
// whose digits are all digit values; false leaves it to the digit loops.
// Leading zero digits count as nothing, so the count needs no trimming.
inline bool short_value(const OperandRecord *op, int w, uint64_t *v) {
  const int count = sig_of(op, w);
  return count <= 19 && low_digits_value(op, w, count, v);
}

// Digit values of 00 to 99, two bytes each, for the result stores.
constexpr auto kDigitPairs = [] {
  struct Pairs {
    unsigned char d[100][2];
  } t{};
  for (int i = 0; i < 100; ++i) {
    t.d[i][0] = static_cast<unsigned char>(i / 10);
    t.d[i][1] = static_cast<unsigned char>(i % 10);
  }
  return t;
}();

// A decimal operand of scale 0 as an inline binary; its digit count kept.
void decimal_to_binary(OperandRecord *op) {
  const int w = wlen();
  const int n = significant(op, w);
  uint64_t v;
  // Up to 19 digit values of scale 0 are the integer A_cvt_long reads
  // (it has nothing to report about them).
  if (g_machine_digits && op->scale == 0 && n <= 19 && op->type != OP_FLOAT &&
      low_digits_value(op, w, n, &v))
    op->value64 = op->sign == SIGN_NEGATIVE ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
  else
    op->value64 = A_cvt_long(op, running_cvt());
  op->type = OP_NBS;
  op->digits = static_cast<int16_t>(n);
  op->size = n < 5 ? 2 : 4;
  op->scale = 0;
  op->valueInside = 1;
}

// |x| against |y| aligned on the decimal point: 1, 0 or -1.
// nx and ny are their significant digit counts (the caller has them).
int compare_magnitudes(const OperandRecord *x, const OperandRecord *y, int w, int nx, int ny) {
  if (nx == 0 || ny == 0) return (nx != 0) - (ny != 0);
  const int hx = x->scale + nx, hy = y->scale + ny;  // one above the top weight
  if (hx != hy) return hx > hy ? 1 : -1;
  const int low = x->scale < y->scale ? x->scale : y->scale;
  for (int k = hx - 1; k >= low; --k) {
    const int dx = digit_at(x, w, k - x->scale), dy = digit_at(y, w, k - y->scale);
    if (dx != dy) return dx > dy ? 1 : -1;
  }
  return 0;
}

// v as exactly len digits (len <= 20), most significant first.
// Two digits per division (v < 10^len).
inline void write_value_digits(unsigned char *r, int len, uint64_t v) {
  int k = len - 1;
  for (; k >= 1; k -= 2) {
    const unsigned two = take_two_digits(v);
    r[k] = static_cast<unsigned char>(two % 10);
    r[k - 1] = static_cast<unsigned char>(two / 10);
  }
  if (k == 0) r[0] = static_cast<unsigned char>(v % 10);
}

// The record's fields for a value just written into its digit field: sig
// significant digits at 10^scale, the sign, the work form's type.
inline void set_work_form(OperandRecord *op, int sig, int scale, int sign) {
  op->sigDigits = static_cast<int16_t>(sig);
  op->digits = static_cast<int16_t>(sig);
  op->scale = static_cast<int16_t>(scale);
  op->sign = static_cast<uint8_t>(sign);
  op->type = OP_NCS;
  op->valueInside = 1;
}

// put_decimal of v's digits at 10^scale, written straight into op where
// the value needs none of the work form's precision rules (at most half
// the work length of digits, the scale's places included).
void put_value(OperandRecord *op, uint64_t v, int scale, int sign) {
  const int w = wlen();
  const int m = digit_count(v);
  int sig = m > -scale ? m : -scale;
  if (sig < 1) sig = 1;
  if (sig > w / 2) {
    unsigned char r[20];
    write_value_digits(r, m ? m : 1, v);
    put_decimal(op, r, m ? m : 1, scale, sign);
    return;
  }
  std::memset(op->decDigits, 0, sizeof op->decDigits);
  unsigned char *p = op->decDigits + w;
  if (w >= 24) {
    // Eight digits at a time, their leading zeros the cleared field's.
    do {
      const uint64_t eight = eight_digit_bytes(take_eight_digits(v));
      p -= 8;
      std::memcpy(p, &eight, 8);
    } while (v);
  } else {
    while (v >= 100) {
      p -= 2;
      std::memcpy(p, kDigitPairs.d[take_two_digits(v)], 2);
    }
    if (v >= 10) std::memcpy(p - 2, kDigitPairs.d[v], 2);
    else if (v) p[-1] = static_cast<unsigned char>(v);
  }
  set_work_form(op, sig, scale, sign);
}

// b := |b| + |a| or |b| - |a| (|b| >= |a|), aligned on the smaller scale;
// b keeps its sign.
void combine_magnitudes(OperandRecord *b, const OperandRecord *a, bool subtract) {
  const int w = wlen();
  int s = a->scale < b->scale ? a->scale : b->scale;
  int sha = a->scale - s, shb = b->scale - s;
  const int la = sig_of(a, w) + sha, lb = sig_of(b, w) + shb;
  int len = (la > lb ? la : lb) + 1;
  if (g_machine_digits && len <= kWide) {
    // Both aligned values and the result fit 64 bits: the same digits as
    // the digit loop below, from one machine addition. Leading zeros are
    // not counted: put_decimal drops them anyway. Short operands are read
    // whole, their leading zeros included; longer ones trimmed first.
    int na, nb;
    uint64_t va = 0, vb = 0;
    bool read;
    if (sig_of(a, w) <= 19 && sig_of(b, w) <= 19) {
      read = short_value(a, w, &va) & short_value(b, w, &vb);
      na = digit_count(va);
      nb = digit_count(vb);
    } else {
      na = significant(a, w);
      nb = significant(b, w);
      read = na <= 19 && nb <= 19 && (low_digits_value(a, w, na, &va) & low_digits_value(b, w, nb, &vb));
    }
    const int ea = na ? na + sha : 0, eb = nb ? nb + shb : 0;
    const int fast_len = (ea > eb ? ea : eb) + 1;
    if (read && fast_len <= 19) {
      va *= kPow10[na ? sha : 0];
      vb *= kPow10[nb ? shb : 0];
      if (!subtract || vb >= va) {
        put_value(b, subtract ? vb - va : vb + va, s, b->sign);
        return;
      }
    }
  }
  if (len > kWide) {
    // Digits this far below the other operand's are cut (truncation).
    const int excess = len - kWide;
    s += excess;
    sha -= excess;
    shb -= excess;
    len = kWide;
  }
  unsigned char r[kWide];
  int carry = 0;
  for (int j = 0; j < len; ++j) {
    int v = digit_at(b, w, j - shb);
    const int d = digit_at(a, w, j - sha) + carry;
    if (subtract) {
      v -= d;
      carry = v < 0;
      if (carry) v += 10;
    } else {
      v += d;
      carry = v >= 10;
      if (carry) v -= 10;
    }
    r[len - 1 - j] = static_cast<unsigned char>(v);
  }
  put_decimal(b, r, len, s, b->sign);
}

void add_decimal();

void sub_decimal() {
  const int w = wlen();
  if (opA.sign != opB.sign) {
    opA.sign = inverted(opA.sign);
    add_decimal();
    return;
  }
  if (compare_magnitudes(&opA, &opB, w, significant(&opA, w), significant(&opB, w)) > 0) {
    const uint8_t state = opB.state;
    const OperandRecord t = opB;
    opB = opA;
    opA = t;
    opB.sign = inverted(opB.sign);
    opB.state = state;
  }
  combine_magnitudes(&opB, &opA, true);
}

void add_decimal() {
  if (opA.sign != opB.sign) {
    if (opA.sign == SIGN_NEGATIVE) {
      opA.sign = SIGN_POSITIVE;
      sub_decimal();
    } else {
      opB.sign = SIGN_POSITIVE;
      sub_decimal();
      opB.sign = inverted(opB.sign);
    }
    return;
  }
  combine_magnitudes(&opB, &opA, false);
}

void mult_decimal() {
  const int w = wlen();
  opA.sigDigits = static_cast<int16_t>(significant(&opA, w));
  const int nb = significant(&opB, w);
  opB.sigDigits = static_cast<int16_t>(nb > 0 ? nb : 1);
  if (opA.sigDigits + opB.sigDigits > w) {
    A_down_scale(&opA, running_cvt());
    A_down_scale(&opB, running_cvt());
    if (opA.sigDigits + opB.sigDigits > w) {
      opB.state = OP_STATE_SIZE_ERROR;
      return;
    }
  }
  const int na = sig_of(&opA, w), mb = sig_of(&opB, w);
  const int sign = opA.sign == opB.sign ? SIGN_POSITIVE : SIGN_NEGATIVE;
  uint64_t va, vb;
  if (g_machine_digits && na <= 19 && mb <= 19 && low_digits_value(&opA, w, na, &va) & low_digits_value(&opB, w, mb, &vb)) {
    // The product has at most 19 digits: one machine multiplication; at
    // most 38: one of 128 bits, its digits as two runs of at most 19.
    unsigned char r[38];
    const int len = na + mb;
    if (len <= 19) {
      write_value_digits(r, len, va * vb);
    } else {
      constexpr uint64_t k19 = 10000000000000000000ull;
      const u128 product = static_cast<u128>(va) * vb;
      write_value_digits(r, len - 19, static_cast<uint64_t>(product / k19));
      write_value_digits(r + len - 19, 19, static_cast<uint64_t>(product % k19));
    }
    put_decimal(&opB, r, len, opB.scale + opA.scale, sign);
    return;
  }
  int acc[2 * CVT_WORK_MAX] = {};
  for (int i = 0; i < na; ++i) {
    const int da = digit_at(&opA, w, i);
    if (da == 0) continue;
    for (int j = 0; j < mb; ++j) acc[i + j] += da * digit_at(&opB, w, j);
  }
  const int len = na + mb;
  unsigned char r[2 * CVT_WORK_MAX];
  int carry = 0;
  for (int k = 0; k < len; ++k) {
    const int v = acc[k] + carry;
    r[len - 1 - k] = static_cast<unsigned char>(v % 10);
    carry = v / 10;
  }
  put_decimal(&opB, r, len, opB.scale + opA.scale, sign);
}

// The EFP branch of the common entry, with the texts of the combinations
// that have no conversion.
void efp_branch(ArithOp op) {
  OperandRecord *other = opA.type == OP_EFP ? &opB : &opA;
  int st;
  if (other->type == OP_EFP || is_decimal_form(other->type) || is_binary(other)) {
    st = efp_arith(op);
  } else if (other->type == OP_FLOAT) {
    st = float_arith(op);
  } else {
    const bool efp_is_a = opA.type == OP_EFP;
    switch (op) {
      case kArithAdd:
        if (efp_is_a)
          eprintf("(1) Unimplemented conversion from EFP to 0x%x", other->type);
        else
          eprintf("(2) Unimplemented conversion from 0x%x to EFP", other->type);
        break;
      case kArithSub: eprintf("(3) Unimplemented conversion from EFP to 0x%x", other->type); break;
      case kArithMul: stop_runtime(255, A_STOP_NORMAL, "Unimplemented EFP conversion 0x%x\n", other->type); break;
      case kArithDiv: stop_runtime(255, A_STOP_NORMAL, "Unimplemented EFP conversion\n"); break;
    }
    // The result was not computed: the store must not take opB as it is.
    st = kCvtUnsupported;
  }
  if (st != kCvtOk) opB.state = OP_STATE_SIZE_ERROR;
}

// ±1 by the binary-result rule, or the decimal step.
void step_decimal(bool up) {
  const int w = wlen();
  if (opB.scale > 0) {
    // A positive scale: the implied zeros become digits first.
    unsigned char r[kWide] = {};
    int n = sig_of(&opB, w);
    for (int i = 0; i < n; ++i) r[i] = opB.decDigits[w - n + i];
    int z = opB.scale;
    if (n + z > kWide) z = kWide - n;
    put_decimal(&opB, r, n + z, 0, opB.sign);
  }
  const int sig = sig_of(&opB, w);
  int frac = -opB.scale;
  if (frac > w) frac = w;
  int ints = sig - frac;
  if (ints < 0) ints = 0;
  unsigned char *end = opB.decDigits + (w - frac);
  g_carry_out = false;
  const int sign = up ? Aincrement(end, ints, frac, opB.sign, 0)
                      : Adecrement(end, ints, frac, opB.sign, 0);
  opB.sign = static_cast<uint8_t>(sign);
  int total = ints + frac;
  if (g_carry_out) {
    if (total < w) {
      opB.decDigits[w - total - 1] = 1;
      ++total;
    } else {
      opB.state = OP_STATE_SIZE_ERROR;
    }
    g_carry_out = false;
  }
  if (total > opB.sigDigits) opB.sigDigits = static_cast<int16_t>(total);
  if (opB.sigDigits > w / 2) A_down_scale(&opB, running_cvt());
}

void step(bool up) {
  if (is_binary(&opB)) {
    int64_t r;
    if (!__builtin_add_overflow(opB.value64, up ? 1 : -1, &r)) {
      set_binary(&opB, r);
      return;
    }
    binary_to_decimal(&opB);
  }
  if (is_float_kind(opB.type)) {
    if (float_step(up ? 1 : -1) != kCvtOk) opB.state = OP_STATE_SIZE_ERROR;
    return;
  }
  step_decimal(up);
}

// Digit value of a digit code: a digit value, or a display character read
// by its low four bits.
inline int value_of(unsigned char c, int zero) { return zero ? (c & 0x0F) : c; }

// Subtracts one from the integer digits of a non-negative string; below 1
// the whole string becomes the ten's complement (the magnitude of the now
// negative value). Returns 13 when the value crossed zero, else 11.
int decrement_magnitude(unsigned char *end, int ints, int frac, int zero) {
  for (int i = 1; i <= ints; ++i) {
    const int v = value_of(end[-i], zero);
    if (v > 0) {
      end[-i] = static_cast<unsigned char>(zero + v - 1);
      return SIGN_POSITIVE;
    }
    end[-i] = static_cast<unsigned char>(zero + 9);
  }
  // Ten's complement over the integer and fraction digits.
  unsigned char *first = end - ints;
  const int n = ints + frac;
  bool nonzero_seen = false;
  for (int k = n - 1; k >= 0; --k) {
    const int v = value_of(first[k], zero);
    int r;
    if (nonzero_seen) {
      r = 9 - v;
    } else if (v != 0) {
      r = 10 - v;
      nonzero_seen = true;
    } else {
      r = 0;
    }
    first[k] = static_cast<unsigned char>(zero + r);
  }
  // The complement of zero is the power of ten just above the string.
  if (!nonzero_seen) g_carry_out = true;
  return SIGN_NEGATIVE;
}

void increment_magnitude(unsigned char *end, int ints, int zero) {
  for (int i = 1; i <= ints; ++i) {
    const int v = value_of(end[-i], zero);
    if (v < 9) {
      end[-i] = static_cast<unsigned char>(zero + v + 1);
      return;
    }
    end[-i] = static_cast<unsigned char>(zero);
  }
  g_carry_out = true;
}

bool all_zero(const unsigned char *first, int n, int zero) {
  for (int k = 0; k < n; ++k)
    if (value_of(first[k], zero) != 0) return false;
  return true;
}

}  // namespace

void put_decimal(OperandRecord *op, const unsigned char *digits, int n, int scale, int sign) {
  const int w = wlen(), half = w / 2;
  int first = 0;
  while (first < n && digits[first] == 0) ++first;
  const unsigned char *d = digits + first;
  int m = n - first;  // significant digits
  int sig = m;
  if (-scale > sig) sig = -scale;
  if (sig < 1) sig = 1;
  bool size_error = false;
  if (sig > half) {
    if (m + scale > half) {
      size_error = true;  // the integer part alone is too long: kept as it is
    } else {
      const int drop = sig - half;  // fraction digits only
      m -= drop;
      scale += drop;
      sig = half;
    }
  }
  if (sig > w) {
    // Only with the size error: keep what fits, low fraction digits first,
    // then the low-order integer digits.
    const int frac = -scale > 0 ? -scale : 0;
    const int drop = sig - w < frac ? sig - w : frac;
    m -= drop;
    scale += drop;
    sig = w;
  }
  if (m < 0) m = 0;
  if (m > w) {
    d += m - w;
    m = w;
  }
  std::memset(op->decDigits, 0, sizeof op->decDigits);
  std::memcpy(op->decDigits + w - m, d, static_cast<size_t>(m));
  set_work_form(op, sig, scale, sign);
  if (size_error) op->state = OP_STATE_SIZE_ERROR;
}

void set_one(OperandRecord *op) {
  const int w = wlen();
  *op = w == CVT_WORK_18 ? one_18 : one_31;
  if (w != CVT_WORK_18 && w != CVT_WORK_31) {
    // one_31's digit lies beyond a shorter work length.
    std::memset(op->decDigits, 0, sizeof op->decDigits);
    op->decDigits[w - 1] = 1;
  }
}

void binary_to_decimal(OperandRecord *op) {
  const int n = A_cvt_dec(op, op->value64, 1, running_cvt());
  op->sigDigits = static_cast<int16_t>(n > 0 ? n : 1);
  op->digits = op->sigDigits;
}

void set_binary(OperandRecord *op, int64_t value) {
  if (value >= -kBinaryLimit && value <= kBinaryLimit) {
    op->type = OP_NBS;
    op->value64 = value;
    op->scale = 0;
    op->valueInside = 1;
    return;
  }
  op->value64 = value;
  binary_to_decimal(op);
}

Path common_entry(ArithOp op, bool binary_allowed) {
  if (opA.state == OP_STATE_SIZE_ERROR) {
    opB.state = OP_STATE_SIZE_ERROR;
    return Path::kDone;
  }
  const int w = wlen();
  if ((is_binary(&opA) || is_binary(&opB)) && opA.type != OP_FLOAT && opB.type != OP_FLOAT) {
    if (!binary_allowed) {
      if (is_binary(&opA)) binary_to_decimal(&opA);
      if (is_binary(&opB)) binary_to_decimal(&opB);
    } else {
      if (op == kArithMul) {
        for (OperandRecord *r : {&opA, &opB})
          if (is_binary(r) && (r->value64 < -32768 || r->value64 > 32767)) binary_to_decimal(r);
      }
      if (is_binary(&opA) && is_binary(&opB)) return Path::kBinary;
      if (is_binary(&opA) || is_binary(&opB)) {
        OperandRecord *bin = is_binary(&opA) ? &opA : &opB;
        OperandRecord *other = bin == &opA ? &opB : &opA;
        if (!is_float_kind(other->type) && other->scale == 0 &&
            significant(other, w) <= (op == kArithMul ? 4 : 9)) {
          decimal_to_binary(other);
          return Path::kBinary;
        }
        binary_to_decimal(bin);
      }
    }
  }
  if (opA.type == OP_NBFP || opB.type == OP_NBFP) {
    if (bigfloat_arith(op) != kCvtOk) opB.state = OP_STATE_SIZE_ERROR;
    return Path::kDone;
  }
  if (opA.type == OP_EFP || opB.type == OP_EFP) {
    efp_branch(op);
    return Path::kDone;
  }
  if (opA.type == OP_FLOAT || opB.type == OP_FLOAT) {
    if (float_arith(op) != kCvtOk) opB.state = OP_STATE_SIZE_ERROR;
    return Path::kDone;
  }
  // Non-digits that the load let through reach the units position.
  if (opA.decDigits[w - 1] > 9) Anum_err(&opA);
  if (opB.decDigits[w - 1] > 9) Anum_err(&opB);
  return Path::kDecimal;
}

// The binary fast path of an operation: true when opB op opA overflows 64
// bits (the decimal path then takes over).
using BinaryOp = bool (*)(int64_t b, int64_t a, int64_t *result);
inline bool add_overflows(int64_t b, int64_t a, int64_t *r) { return __builtin_add_overflow(b, a, r); }
inline bool sub_overflows(int64_t b, int64_t a, int64_t *r) { return __builtin_sub_overflow(b, a, r); }
inline bool mul_overflows(int64_t b, int64_t a, int64_t *r) { return __builtin_mul_overflow(b, a, r); }

// opB := opB op opA: the binary fast path when both values allow it and the
// result fits, else the decimal work form.
inline void operate(ArithOp op, BinaryOp binary, void (*decimal)()) {
  switch (common_entry(op, true)) {
    case Path::kDone: return;
    case Path::kBinary: {
      int64_t r;
      if (!binary(opB.value64, opA.value64, &r)) {
        set_binary(&opB, r);
        return;
      }
      binary_to_decimal(&opA);
      binary_to_decimal(&opB);
      break;
    }
    case Path::kDecimal: break;
  }
  decimal();
}

namespace {

// The last count (0 to 16) digit bytes of a work field as one big-endian
// number of two words; the bytes in front of them count as zeros, as
// digit_at reads them.
struct Window {
  uint64_t hi, lo;
};
inline Window digit_window(const OperandRecord *op, int w, int count) {
  uint64_t hi, lo;
  std::memcpy(&hi, op->decDigits + (w - 16), 8);
  std::memcpy(&lo, op->decDigits + (w - 8), 8);
  hi = __builtin_bswap64(hi);
  lo = __builtin_bswap64(lo);
  if (count <= 8) return {0, count == 8 ? lo : lo & ((1ull << (8 * count)) - 1)};
  return {count == 16 ? hi : hi & ((1ull << (8 * (count - 8))) - 1), lo};
}

// cmp_num of short operands, the records left as the general way leaves
// them. Two decimal operands of one scale with at most 16 digit positions
// compare as their digit bytes: compare_magnitudes' walk from the top
// weight down is the order of the bytes read as one big-endian number,
// whatever the bytes hold. A binary operand against a decimal integer of
// at most eight digit values: the decimal one becomes binary, as
// decimal_to_binary makes it. False, with nothing changed, leaves the
// compare to the general way.
bool short_compare(int *result) {
  const int w = wlen();
  if (w < 16) return false;
  const bool a_binary = is_binary(&opA), b_binary = is_binary(&opB);
  if (a_binary && b_binary) return false;
  if (a_binary || b_binary) {
    OperandRecord *other = a_binary ? &opB : &opA;
    const int count = sig_of(other, w);
    if (other->type != OP_NCS || other->scale != 0 || count > 8) return false;
    uint64_t v = 0, bad = 0;
    if (count > 0) {
      uint64_t eight;
      std::memcpy(&eight, other->decDigits + (w - 8), 8);
      v = eight_digits_value(eight & ~0ull << (8 * (8 - count)), &bad);
      if (bad) return false;
    }
    const int n = digit_count(v);
    other->value64 = other->sign == SIGN_NEGATIVE ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
    other->type = OP_NBS;
    other->digits = static_cast<int16_t>(n);
    other->size = n < 5 ? 2 : 4;
    other->valueInside = 1;
    *result = (opB.value64 > opA.value64) - (opB.value64 < opA.value64);
    return true;
  }
  if (opA.type != OP_NCS || opB.type != OP_NCS || opA.scale != opB.scale) return false;
  const int ca = sig_of(&opA, w), cb = sig_of(&opB, w);
  if (ca > 16 || cb > 16) return false;
  const Window x = digit_window(&opA, w, ca), y = digit_window(&opB, w, cb);
  const int m = x.hi != y.hi ? (x.hi > y.hi ? 1 : -1) : (x.lo > y.lo) - (x.lo < y.lo);
  const bool both_zero = (x.hi | x.lo | y.hi | y.lo) == 0;
  const bool a_negative = opA.sign == SIGN_NEGATIVE;
  if (opB.sign == SIGN_POSITIVE) *result = a_negative ? (both_zero ? 0 : 1) : -m;
  else *result = a_negative ? m : (both_zero ? 0 : -1);
  return true;
}

// cmp_num the general way: a binary operand against a decimal one made
// alike, floating partners, the digit walk.
[[gnu::noinline]] int compare_general() {
  const int w = work_length(running_cvt());
  int r = 0;
  const bool floating = is_float_kind(opA.type) || is_float_kind(opB.type);
  if (!floating && (is_binary(&opA) || is_binary(&opB))) {
    if (!is_binary(&opA) || !is_binary(&opB)) {
      OperandRecord *bin = is_binary(&opA) ? &opA : &opB;
      OperandRecord *other = bin == &opA ? &opB : &opA;
      if (other->scale == 0 && significant(other, w) <= 9) decimal_to_binary(other);
      else binary_to_decimal(bin);
    }
  }
  if (floating) {
    if (float_compare(&r) != kCvtOk) r = 0;
  } else if (is_binary(&opA) && is_binary(&opB)) {
    r = (opB.value64 > opA.value64) - (opB.value64 < opA.value64);
  } else {
    const int na = significant(&opA, w), nb = significant(&opB, w);
    const int m = compare_magnitudes(&opA, &opB, w, na, nb);
    const bool both_zero = na == 0 && nb == 0;
    const bool a_negative = opA.sign == SIGN_NEGATIVE;
    if (opB.sign == SIGN_POSITIVE) r = a_negative ? (both_zero ? 0 : 1) : -m;
    else r = a_negative ? m : (both_zero ? 0 : -1);
  }
  comp_result = static_cast<int16_t>(r);
  return r;
}

// add_num and sub_num of two decimal operands whose magnitudes add (the
// same signs for an addition, opposite ones for a subtraction, whose
// decimal path first turns opA's sign): the fast branch of
// combine_magnitudes taken directly, without the common entry, which has
// nothing to do for them. False, with nothing changed, leaves the
// operation to the general way.
bool short_add(bool subtract) {
  if (opA.type != OP_NCS || opB.type != OP_NCS || opA.state == OP_STATE_SIZE_ERROR ||
      (opA.sign != opB.sign) != subtract)
    return false;
  const int w = wlen();
  // A units byte that is no digit value is the common entry's to report.
  if (opA.decDigits[w - 1] > 9 || opB.decDigits[w - 1] > 9) return false;
  const int ca = sig_of(&opA, w), cb = sig_of(&opB, w);
  if (ca > 19 || cb > 19) return false;
  const int s = opA.scale < opB.scale ? opA.scale : opB.scale;
  const int sha = opA.scale - s, shb = opB.scale - s;
  if ((ca + sha > cb + shb ? ca + sha : cb + shb) + 1 > kWide) return false;
  uint64_t va = 0, vb = 0;
  if (!(short_value(&opA, w, &va) & short_value(&opB, w, &vb))) return false;
  const int na = digit_count(va), nb = digit_count(vb);
  const int ea = na ? na + sha : 0, eb = nb ? nb + shb : 0;
  if ((ea > eb ? ea : eb) + 1 > 19) return false;
  if (subtract) opA.sign = inverted(opA.sign);
  put_value(&opB, va * kPow10[na ? sha : 0] + vb * kPow10[nb ? shb : 0], s, opB.sign);
  return true;
}

}  // namespace

}  // namespace cobexec::arith

using namespace cobexec;
using namespace cobexec::arith;

extern "C" {

COBEXEC_API void add_num(void) {
  if (g_machine_digits && short_add(false)) return;
  operate(kArithAdd, add_overflows, add_decimal);
}

COBEXEC_API void sub_num(void) {
  if (g_machine_digits && short_add(true)) return;
  operate(kArithSub, sub_overflows, sub_decimal);
}

COBEXEC_API void mult_num(void) { operate(kArithMul, mul_overflows, mult_decimal); }

COBEXEC_API int cmp_num(void) {
  int r;
  if (g_machine_digits && short_compare(&r)) {
    comp_result = static_cast<int16_t>(r);
    return r;
  }
  return compare_general();
}

COBEXEC_API void inc_opB(void) { step(true); }
COBEXEC_API void dec_opB(void) { step(false); }

COBEXEC_API int Aincrement(unsigned char *end, int int_digits, int frac_digits, int sign,
                           int zero) {
  if (sign != SIGN_NEGATIVE) {
    increment_magnitude(end, int_digits, zero);
    return SIGN_POSITIVE;
  }
  // -m + 1 = -(m - 1): the magnitude goes down; across zero it is 1 - m.
  if (decrement_magnitude(end, int_digits, frac_digits, zero) == SIGN_NEGATIVE)
    return SIGN_POSITIVE;
  return all_zero(end - int_digits, int_digits + frac_digits, zero) ? SIGN_POSITIVE
                                                                    : SIGN_NEGATIVE;
}

COBEXEC_API int Adecrement(unsigned char *end, int int_digits, int frac_digits, int sign,
                           int zero) {
  if (sign == SIGN_NEGATIVE) {
    increment_magnitude(end, int_digits, zero);
    return SIGN_NEGATIVE;
  }
  return decrement_magnitude(end, int_digits, frac_digits, zero);
}

}  // extern "C"
