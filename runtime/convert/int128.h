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
    const uint64_t a0 = a.lo_ & 0xFFFFFFFFu, a1 = a.lo_ >> 32;
    const uint64_t b0 = b.lo_ & 0xFFFFFFFFu, b1 = b.lo_ >> 32;
    const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const uint64_t mid = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
    const uint64_t lo = (mid << 32) | (p00 & 0xFFFFFFFFu);
    const uint64_t hi = p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32) + a.hi_ * b.lo_ + a.lo_ * b.hi_;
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
  // Quotient of a / b, the remainder into *rem when asked. A divisor that
  // fits 32 bits (the conversions' 10 and 10^9) takes 32-bit steps; others
  // go bit by bit.
  static constexpr UInt128 divmod(UInt128 a, UInt128 b, UInt128 *rem) {
    if (b.hi_ == 0 && b.lo_ <= 0xFFFFFFFFu && b.lo_ != 0) {
      const uint64_t d = b.lo_;
      uint64_t parts[4] = {a.hi_ >> 32, a.hi_ & 0xFFFFFFFFu, a.lo_ >> 32, a.lo_ & 0xFFFFFFFFu};
      uint64_t r = 0;
      for (uint64_t &p : parts) {
        const uint64_t cur = (r << 32) | p;
        p = cur / d;
        r = cur % d;
      }
      if (rem) *rem = UInt128(r);
      return from_halves((parts[0] << 32) | parts[1], (parts[2] << 32) | parts[3]);
    }
    UInt128 q, r;
    for (int i = 127; i >= 0; --i) {
      r = (r << 1) | ((a >> i).lo_ & 1);
      if (r >= b) {
        r -= b;
        q = q | (UInt128(1) << i);
      }
    }
    if (rem) *rem = r;
    return q;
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

// The two's-complement sign of a 128-bit value (the built-in signed cast's
// "< 0"), for either form.
constexpr bool negative128(u128 v) { return static_cast<uint64_t>(v >> 127) != 0; }

}  // namespace cobexec
