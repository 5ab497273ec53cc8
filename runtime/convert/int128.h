// 128-bit unsigned arithmetic for the decimal conversions. Where the
// compiler has unsigned __int128 (x86-64), u128 is that type; where it has
// none (the i386 build), u128 is UInt128 below, two 64-bit halves with the
// same wrap-around results for every operator the conversions use.
#pragma once

#include <cstdint>
#include <type_traits>

namespace cobexec {

class UInt128 {
 public:
  constexpr UInt128() = default;
  // From any integer as the built-in conversion does: a negative value
  // sign-extends into the high half.
  template <typename T, typename = std::enable_if_t<std::is_integral_v<T>>>
  constexpr UInt128(T v)  // NOLINT: implicit, as for the built-in type
      : lo_(static_cast<uint64_t>(v)), hi_(std::is_signed_v<T> && v < 0 ? ~uint64_t{0} : 0) {}
  static constexpr UInt128 from_halves(uint64_t hi, uint64_t lo) {
    UInt128 r;
    r.hi_ = hi;
    r.lo_ = lo;
    return r;
  }

  constexpr uint64_t low() const { return lo_; }
  constexpr uint64_t high() const { return hi_; }
  // Truncation to a narrower integer, as the built-in cast does.
  template <typename T, typename = std::enable_if_t<std::is_integral_v<T>>>
  constexpr explicit operator T() const {
    if constexpr (std::is_same_v<T, bool>)
      return (lo_ | hi_) != 0;
    else
      return static_cast<T>(lo_);
  }

  friend constexpr UInt128 operator+(UInt128 a, UInt128 b) {
    const uint64_t lo = a.lo_ + b.lo_;
    return from_halves(a.hi_ + b.hi_ + (lo < a.lo_ ? 1 : 0), lo);
  }
  friend constexpr UInt128 operator-(UInt128 a, UInt128 b) {
    return from_halves(a.hi_ - b.hi_ - (a.lo_ < b.lo_ ? 1 : 0), a.lo_ - b.lo_);
  }
  friend constexpr UInt128 operator-(UInt128 a) { return UInt128{} - a; }
  friend constexpr UInt128 operator~(UInt128 a) { return from_halves(~a.hi_, ~a.lo_); }
  friend constexpr UInt128 operator*(UInt128 a, UInt128 b) {
    // The low product in full from 32-bit pieces, the cross terms only
    // where they reach the high half.
    // Operands of one word each (the common short values): one product.
    const uint64_t a0 = a.lo_ & 0xFFFFFFFFu, a1 = a.lo_ >> 32;
    const uint64_t b0 = b.lo_ & 0xFFFFFFFFu, b1 = b.lo_ >> 32;
    if ((a.hi_ | b.hi_ | a1 | b1) == 0) return from_halves(0, a0 * b0);
    const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const uint64_t mid = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
    const uint64_t lo = (mid << 32) | (p00 & 0xFFFFFFFFu);
    uint64_t hi = p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32);
    // (The cross terms with the high halves are 64-bit products, three
    // multiplies each in 32 bits: none where both high halves are zero.)
    if ((a.hi_ | b.hi_) != 0) hi += a.hi_ * b.lo_ + a.lo_ * b.hi_;
    return from_halves(hi, lo);
  }
  friend constexpr UInt128 operator<<(UInt128 a, int n) {
    if (n == 0) return a;
    if (n >= 64) return from_halves(a.lo_ << (n - 64), 0);
    return from_halves((a.hi_ << n) | (a.lo_ >> (64 - n)), a.lo_ << n);
  }
  friend constexpr UInt128 operator>>(UInt128 a, int n) {
    if (n == 0) return a;
    if (n >= 64) return from_halves(0, a.hi_ >> (n - 64));
    return from_halves(a.hi_ >> n, (a.lo_ >> n) | (a.hi_ << (64 - n)));
  }
  friend constexpr UInt128 operator|(UInt128 a, UInt128 b) { return from_halves(a.hi_ | b.hi_, a.lo_ | b.lo_); }
  friend constexpr UInt128 operator&(UInt128 a, UInt128 b) { return from_halves(a.hi_ & b.hi_, a.lo_ & b.lo_); }
  friend constexpr UInt128 operator^(UInt128 a, UInt128 b) { return from_halves(a.hi_ ^ b.hi_, a.lo_ ^ b.lo_); }
  // Division by zero is the caller's fault, as for the built-in type.
  // Quotient and remainder at once: one long division.
  static constexpr UInt128 div_rem(UInt128 a, UInt128 b, UInt128 *rem) { return divmod(a, b, rem); }
  friend constexpr UInt128 operator/(UInt128 a, UInt128 b) { return divmod(a, b, nullptr); }
  friend constexpr UInt128 operator%(UInt128 a, UInt128 b) {
    UInt128 r;
    divmod(a, b, &r);
    return r;
  }

  // *out = a * b; true when the product does not fit 128 bits.
  static constexpr bool mul_overflow(UInt128 a, UInt128 b, UInt128 *out) {
    *out = a * b;
    if (a.hi_ != 0 && b.hi_ != 0) return true;
    return a != 0 && *out / a != b;
  }

  friend constexpr bool operator==(UInt128 a, UInt128 b) { return a.hi_ == b.hi_ && a.lo_ == b.lo_; }
  friend constexpr bool operator<(UInt128 a, UInt128 b) { return a.hi_ != b.hi_ ? a.hi_ < b.hi_ : a.lo_ < b.lo_; }
  friend constexpr bool operator>(UInt128 a, UInt128 b) { return b < a; }
  friend constexpr bool operator<=(UInt128 a, UInt128 b) { return !(b < a); }
  friend constexpr bool operator>=(UInt128 a, UInt128 b) { return !(a < b); }

  constexpr UInt128 &operator+=(UInt128 b) { return *this = *this + b; }
  constexpr UInt128 &operator-=(UInt128 b) { return *this = *this - b; }
  constexpr UInt128 &operator*=(UInt128 b) { return *this = *this * b; }
  constexpr UInt128 &operator/=(UInt128 b) { return *this = *this / b; }
  constexpr UInt128 &operator%=(UInt128 b) { return *this = *this % b; }
  constexpr UInt128 &operator<<=(int n) { return *this = *this << n; }
  constexpr UInt128 &operator>>=(int n) { return *this = *this >> n; }
  constexpr UInt128 &operator|=(UInt128 b) { return *this = *this | b; }
  constexpr UInt128 &operator&=(UInt128 b) { return *this = *this & b; }
  constexpr UInt128 &operator++() { return *this += 1; }
  constexpr UInt128 &operator--() { return *this -= 1; }

 private:
  // (hi:lo) / d and its remainder, where hi < d so that the quotient fits
  // 32 bits: one divide instruction on i386, where the compiler would call
  // its 64-bit division routine twice.
  static constexpr uint32_t div_step(uint32_t hi, uint32_t lo, uint32_t d, uint32_t *r) {
#if defined(__i386__)
    if (!std::is_constant_evaluated()) {
      uint32_t q, rr;
      __asm__("divl %4" : "=a"(q), "=d"(rr) : "a"(lo), "d"(hi), "rm"(d) : "cc");
      *r = rr;
      return q;
    }
#endif
    const uint64_t n = static_cast<uint64_t>(hi) << 32 | lo;
    *r = static_cast<uint32_t>(n % d);
    return static_cast<uint32_t>(n / d);
  }

  // Quotient of a / b, the remainder into *rem when asked. A divisor that
  // fits 32 bits (the conversions' 10 and 10^9): one 32-bit step per word
  // of the dividend. Both past 32 bits but within 64: the 64-bit division.
  // Others: long division in 32-bit words with the divisor normalised so
  // that each estimated quotient word is at most two too large (Knuth's
  // algorithm D).
  static constexpr UInt128 divmod(UInt128 a, UInt128 b, UInt128 *rem) {
    if (a < b) {
      if (rem) *rem = a;
      return UInt128();
    }
    if ((a.hi_ | b.hi_) == 0) {
      if ((b.lo_ >> 32) == 0) {  // two 32-bit steps at most, no array of words
        const uint32_t d = static_cast<uint32_t>(b.lo_), ah = static_cast<uint32_t>(a.lo_ >> 32);
        const uint32_t qh = ah / d;
        uint32_t r = ah - qh * d;
        const uint32_t ql = div_step(r, static_cast<uint32_t>(a.lo_), d, &r);
        if (rem) *rem = UInt128(r);
        return UInt128(static_cast<uint64_t>(qh) << 32 | ql);
      }
      // (One division: the remainder from the quotient.)
      const uint64_t q = a.lo_ / b.lo_;
      if (rem) *rem = UInt128(a.lo_ - q * b.lo_);
      return UInt128(q);
    }
    uint32_t u[5] = {static_cast<uint32_t>(a.lo_), static_cast<uint32_t>(a.lo_ >> 32), static_cast<uint32_t>(a.hi_),
                     static_cast<uint32_t>(a.hi_ >> 32), 0};
    uint32_t v[4] = {static_cast<uint32_t>(b.lo_), static_cast<uint32_t>(b.lo_ >> 32), static_cast<uint32_t>(b.hi_),
                     static_cast<uint32_t>(b.hi_ >> 32)};
    int m = 4;  // the dividend's words
    while (u[m - 1] == 0) --m;
    int n = 4;  // the divisor's (a is not below b, so n <= m)
    while (v[n - 1] == 0) --n;
    uint32_t q[4] = {0, 0, 0, 0};
    if (n == 1) {
      uint32_t r = 0;
      for (int j = m - 1; j >= 0; --j) q[j] = div_step(r, u[j], v[0], &r);
      if (rem) *rem = UInt128(r);
      return from_halves(static_cast<uint64_t>(q[3]) << 32 | q[2], static_cast<uint64_t>(q[1]) << 32 | q[0]);
    }
    // Normalise: the divisor's top bit set, the dividend shifted alike into
    // one more word.
    const int s = __builtin_clz(v[n - 1]);
    if (s != 0) {
      for (int i = n - 1; i > 0; --i) v[i] = v[i] << s | v[i - 1] >> (32 - s);
      v[0] <<= s;
      u[m] = u[m - 1] >> (32 - s);
      for (int i = m - 1; i > 0; --i) u[i] = u[i] << s | u[i - 1] >> (32 - s);
      u[0] <<= s;
    }
    const uint32_t vt = v[n - 1], vs = v[n - 2];
    for (int j = m - n; j >= 0; --j) {
      // The estimate from the top two words, at most the true word plus
      // two, corrected by the next word of each to at most one too large.
      uint64_t qhat, rhat;
      if (u[j + n] >= vt) {  // (equal: the remainder so far is below b)
        qhat = 0xFFFFFFFFu;
        rhat = static_cast<uint64_t>(u[j + n - 1]) + vt;
      } else {
        uint32_t r32;
        qhat = div_step(u[j + n], u[j + n - 1], vt, &r32);
        rhat = r32;
      }
      while (rhat <= 0xFFFFFFFFu && qhat * vs > (rhat << 32 | u[j + n - 2])) {
        --qhat;
        rhat += vt;
      }
      // u[j .. j+n] -= qhat * v; negative: one v too many, added back.
      uint64_t carry = 0;
      uint32_t borrow = 0;
      for (int i = 0; i < n; ++i) {
        const uint64_t p = qhat * v[i] + carry;
        carry = p >> 32;
        const uint32_t lo = static_cast<uint32_t>(p);
        const uint32_t t = u[i + j] - lo;
        const uint32_t b1 = u[i + j] < lo ? 1 : 0;
        u[i + j] = t - borrow;
        borrow = b1 | (t < borrow ? 1 : 0);
      }
      const uint64_t top = static_cast<uint64_t>(carry) + borrow;
      const bool over = u[j + n] < top;
      u[j + n] = static_cast<uint32_t>(u[j + n] - top);
      if (over) {
        --qhat;
        uint32_t c = 0;
        for (int i = 0; i < n; ++i) {
          const uint64_t t = static_cast<uint64_t>(u[i + j]) + v[i] + c;
          u[i + j] = static_cast<uint32_t>(t);
          c = static_cast<uint32_t>(t >> 32);
        }
        u[j + n] += c;
      }
      q[j] = static_cast<uint32_t>(qhat);
    }
    if (rem) {
      // The remainder is the low n words, shifted back.
      uint32_t r[4] = {0, 0, 0, 0};
      for (int i = 0; i < n; ++i) r[i] = s ? (u[i] >> s | u[i + 1] << (32 - s)) : u[i];
      *rem = from_halves(static_cast<uint64_t>(r[3]) << 32 | r[2], static_cast<uint64_t>(r[1]) << 32 | r[0]);
    }
    return from_halves(static_cast<uint64_t>(q[3]) << 32 | q[2], static_cast<uint64_t>(q[1]) << 32 | q[0]);
  }

  uint64_t lo_ = 0;
  uint64_t hi_ = 0;
};

#ifdef __SIZEOF_INT128__
using u128 = unsigned __int128;
#else
using u128 = UInt128;
#endif

// *out = a * b; true when the product does not fit 128 bits (the built-in
// __builtin_mul_overflow's contract).
inline bool mul_overflow128(u128 a, u128 b, u128 *out) {
#ifdef __SIZEOF_INT128__
  return __builtin_mul_overflow(a, b, out);
#else
  return UInt128::mul_overflow(a, b, out);
#endif
}

// a / b with a % b into *rem (b not 0): in 32 bits one long division for
// both.
inline u128 div_rem128(u128 a, u128 b, u128 *rem) {
#ifdef __SIZEOF_INT128__
  *rem = a % b;
  return a / b;
#else
  return UInt128::div_rem(a, b, rem);
#endif
}

// The high 64 bits of the product a * b, as the reciprocal divisions by
// powers of ten take it. In 32 bits: four 32 x 32 products, two where a
// fits 32 bits (the common short value).
[[gnu::always_inline]] constexpr uint64_t mul_high64(uint64_t a, uint64_t b) {
#ifdef __SIZEOF_INT128__
  return static_cast<uint64_t>((static_cast<unsigned __int128>(a) * b) >> 64);
#else
  const uint32_t a0 = static_cast<uint32_t>(a), a1 = static_cast<uint32_t>(a >> 32);
  const uint32_t b0 = static_cast<uint32_t>(b), b1 = static_cast<uint32_t>(b >> 32);
  const uint64_t p00 = static_cast<uint64_t>(a0) * b0, p01 = static_cast<uint64_t>(a0) * b1;
  if (a1 == 0) return (p01 + (p00 >> 32)) >> 32;
  const uint64_t p10 = static_cast<uint64_t>(a1) * b0, p11 = static_cast<uint64_t>(a1) * b1;
  const uint64_t mid = (p00 >> 32) + static_cast<uint32_t>(p01) + static_cast<uint32_t>(p10);
  return p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32);
#endif
}

// The two's-complement sign of a 128-bit value (the built-in signed cast's
// "< 0"), for either form.
constexpr bool negative128(u128 v) { return static_cast<uint64_t>(v >> 127) != 0; }

}  // namespace cobexec
