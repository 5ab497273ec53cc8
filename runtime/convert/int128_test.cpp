// UInt128 against known products and quotients, and (where the compiler has
// one) against the built-in 128-bit type over edge and random operands.
#include "runtime/convert/int128.h"

#include <gtest/gtest.h>

#include <random>

namespace cobexec {
namespace {

constexpr uint64_t kMax = ~uint64_t{0};

TEST(UInt128, KnownResults) {
  // Values worked out by hand: 10^19 squared, 2^64 - 1 squared, and the
  // 38-digit maximum the conversions divide by ten.
  const UInt128 e19 = UInt128(10000000000000000000ull);
  const UInt128 sq = e19 * e19;  // 10^38 = 0x4B3B4CA85A86C47A098A224000000000
  EXPECT_EQ(sq.high(), 0x4B3B4CA85A86C47Aull);
  EXPECT_EQ(sq.low(), 0x098A224000000000ull);
  EXPECT_EQ(sq / e19, e19);
  EXPECT_EQ(sq % UInt128(7), UInt128(sq - (sq / UInt128(7)) * UInt128(7)));
  const UInt128 m = UInt128(kMax) * UInt128(kMax);  // 2^128 - 2^65 + 1
  EXPECT_EQ(m.high(), kMax - 1);
  EXPECT_EQ(m.low(), 1u);
  const UInt128 top = sq - 1;  // 38 nines
  EXPECT_EQ(top % 10, UInt128(9));
  EXPECT_EQ(top / 10 * 10 + 9, top);
  // Divisors past 32 bits take the long division: 10^38 - 1 is
  // (10^19 - 1) * 10^19 + (10^19 - 1); 2^64 + 5 leaves 5 over 2^64.
  EXPECT_EQ(top / e19, e19 - 1);
  EXPECT_EQ(top % e19, e19 - 1);
  const UInt128 two64 = UInt128::from_halves(1, 0);
  EXPECT_EQ((two64 + 5) % two64, UInt128(5));
  EXPECT_EQ((two64 + 5) / two64, UInt128(1));
  EXPECT_EQ((UInt128(1) << 127) >> 64, UInt128(uint64_t{1} << 63));
  EXPECT_EQ((UInt128(0xABCDu) << 60).high(), 0xABCu);  // 0xABCD << 60 = 0xABC_D000...0
  EXPECT_EQ(UInt128(-1).high(), kMax) << "a negative value sign-extends";
  EXPECT_TRUE(negative128(u128(-5)));
  EXPECT_FALSE(negative128(u128(5)));
  EXPECT_EQ(static_cast<uint32_t>(UInt128::from_halves(1, 0x123456789ull)), 0x23456789u);
  EXPECT_FALSE(static_cast<bool>(UInt128()));
  EXPECT_TRUE(static_cast<bool>(UInt128::from_halves(1, 0)));
}

// Pairs where the long division's corrections show: an estimated word two
// too large, the multiple subtracted going negative (the divisor added
// back), a top word equal to the divisor's, every divisor length from one
// to four words. (Dividend words, then divisor words, lowest first.)
struct DivCase {
  uint32_t u[4], v[4];
};
constexpr DivCase kDivCases[] = {
    {{3, 0, 0x80000000u, 0}, {1, 0, 0x20000000u, 0}},
    {{0, 0, 0x8000u, 0x7FFFu}, {1, 0, 0x8000u, 0}},
    {{0, 0xFFFEu, 0, 0x8000u}, {0xFFFFu, 0, 0x8000u, 0}},
    {{0, 0xFFFFFFFEu, 0, 0x80000000u}, {0xFFFFu, 0, 0x80000000u, 0}},
    {{0, 0xFFFFFFFEu, 0, 0x80000000u}, {0xFFFFFFFFu, 0, 0x80000000u, 0}},
    {{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}, {0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0}},
    {{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}, {1, 0, 0, 1}},
    {{0, 0, 0, 0x80000000u}, {0xFFFFFFFFu, 0x7FFFFFFFu, 0, 0}},
    {{5, 0, 0x7FFFFFFFu, 0}, {0xFFFFFFFFu, 0x7FFFFFFFu, 0, 0}},
    {{0x12345678u, 0x9ABCDEF0u, 0x0FEDCBA9u, 0x87654321u}, {0x11111111u, 0x22222222u, 0x33333333u, 0}},
    {{0x12345678u, 0x9ABCDEF0u, 0, 0}, {0x3B9ACA00u, 0, 0, 0}},
};
UInt128 words(const uint32_t w[4]) {
  return UInt128::from_halves(uint64_t{w[3]} << 32 | w[2], uint64_t{w[1]} << 32 | w[0]);
}

// The quotient q and remainder r of a / b are the only pair with
// q * b + r = a (no overflow) and r < b: checked in either build, the i386
// one included, where there is no built-in type to compare with. Over the
// table above, every power of ten as divisor of a 38-digit value, and
// random operands of every width.
TEST(UInt128, DivisionIsExact) {
  std::vector<std::pair<UInt128, UInt128>> pairs;
  for (const DivCase &c : kDivCases) pairs.emplace_back(words(c.u), words(c.v));
  const UInt128 top = UInt128(10000000000000000000ull) * UInt128(10000000000000000000ull) - 1;
  UInt128 p = 1;
  for (int k = 0; k <= 38; ++k, p *= 10) {
    pairs.emplace_back(top, p);
    pairs.emplace_back(top - p, p);
    pairs.emplace_back(p * 7 + 3, p);
  }
  std::mt19937_64 rng(1571);
  for (int i = 0; i < 20000; ++i) {
    const UInt128 a = UInt128::from_halves(rng(), rng()) >> static_cast<int>(rng() % 128);
    UInt128 b = UInt128::from_halves(rng(), rng()) >> static_cast<int>(rng() % 128);
    if (b == 0) b = 1;
    pairs.emplace_back(a, b);
  }
  for (const auto &[a, b] : pairs) {
    const UInt128 q = a / b, r = a % b;
    UInt128 back;
    const bool over = UInt128::mul_overflow(q, b, &back);
    if (over || back + r != a || !(r < b) || back + r < back) {
      ADD_FAILURE() << std::hex << a.high() << ":" << a.low() << " / " << b.high() << ":" << b.low() << " gave "
                    << q.high() << ":" << q.low() << " rem " << r.high() << ":" << r.low();
      return;
    }
  }
}

// mul_high64 against the high half of the full product, over short and
// long operands (the 32-bit form has a path of its own for a short first
// one) and the reciprocals of powers of ten.
TEST(UInt128, HighHalfOfProduct) {
  std::vector<uint64_t> vals = {0, 1, 9, 0xFFFFFFFFu, 0x100000000ull, kMax, kMax - 1, 0x28F5C28F5C28F5C3ull,
                                0xCCCCCCCCCCCCCCCDull};
  std::mt19937_64 rng(64);
  for (int i = 0; i < 300; ++i) vals.push_back(rng() >> (rng() % 64));
  for (const uint64_t a : vals) {
    for (const uint64_t b : vals) {
      const uint64_t want = (UInt128(a) * UInt128(b)).high();
      if (mul_high64(a, b) != want) {
        ADD_FAILURE() << std::hex << a << " * " << b << ": " << mul_high64(a, b) << ", not " << want;
        return;
      }
    }
  }
}

#ifdef __SIZEOF_INT128__
using Native = unsigned __int128;

UInt128 ours(Native v) { return UInt128::from_halves(static_cast<uint64_t>(v >> 64), static_cast<uint64_t>(v)); }

void expect_same(Native want, UInt128 got, const char *what) {
  SCOPED_TRACE(what);
  EXPECT_EQ(got.high(), static_cast<uint64_t>(want >> 64));
  EXPECT_EQ(got.low(), static_cast<uint64_t>(want));
}

// Every operator on the same operand pairs: edge values (0, 1, the halves'
// limits, 10^k, the long division's table) and random ones of every width.
TEST(UInt128, MatchesTheBuiltInType) {
  std::vector<Native> vals = {0, 1, 2, 9, 10, 0xFFFFFFFFu, 0x100000000ull, kMax, Native(kMax) + 1,
                              ~Native(0), ~Native(0) >> 1, Native(1) << 127};
  Native p = 1;
  for (int k = 0; k <= 38; ++k, p *= 10) vals.push_back(p);
  std::mt19937_64 rng(157);
  for (int i = 0; i < 200; ++i) {
    const Native v = (Native(rng()) << 64) | rng();
    vals.push_back(v >> (rng() % 128));
  }
  for (const DivCase &c : kDivCases) {
    for (const UInt128 w : {words(c.u), words(c.v)}) vals.push_back(Native(w.high()) << 64 | w.low());
  }
  for (Native a : vals) {
    for (Native b : vals) {
      const UInt128 x = ours(a), y = ours(b);
      expect_same(a + b, x + y, "+");
      expect_same(a - b, x - y, "-");
      expect_same(a * b, x * y, "*");
      expect_same(a | b, x | y, "|");
      expect_same(a & b, x & y, "&");
      if (b != 0) {
        expect_same(a / b, x / y, "/");
        expect_same(a % b, x % y, "%");
      }
      Native np;
      UInt128 op;
      EXPECT_EQ(__builtin_mul_overflow(a, b, &np), UInt128::mul_overflow(x, y, &op));
      expect_same(np, op, "mul_overflow");
      EXPECT_EQ(a < b, x < y);
      EXPECT_EQ(a == b, x == y);
      if (::testing::Test::HasFailure()) return;
    }
    const int n = static_cast<int>(static_cast<uint64_t>(a) % 128);
    expect_same(a << n, ours(a) << n, "<<");
    expect_same(a >> n, ours(a) >> n, ">>");
    expect_same(-a, -ours(a), "unary -");
  }
}

// div_rem (one long division for both results) and the short paths of
// the product and the division (high halves zero, a divisor of one word)
// against the built-in type: the divisors at the word limits and the
// powers of ten the decimal routines divide by, dividends about 2^32,
// 2^64 and 2^127, and random ones up to 64 bits over 32-bit divisors.
TEST(UInt128, QuotientAndRemainderAtOnce) {
  const Native two64 = Native(1) << 64, two127 = Native(1) << 127;
  std::vector<Native> divisors = {1, 2, 10, 0xFFFFFFFFu, 0x100000000ull, 0x100000001ull, 1000000000u,
                                  1000000000000000000ull, kMax, two64, two127};
  std::vector<Native> dividends = {0, 1, 0xFFFFFFFFu, 0x100000000ull, kMax - 1, kMax, two64, two64 + 1,
                                   two127 - 1, two127, two127 + 1, ~Native(0)};
  std::mt19937_64 rng(32);
  for (int i = 0; i < 2000; ++i) {
    divisors.push_back((rng() >> (rng() % 64)) | 1);
    dividends.push_back(rng() >> (rng() % 64));
  }
  for (const Native b : divisors) {
    for (const Native a : dividends) {
      UInt128 r;
      const UInt128 q = UInt128::div_rem(ours(a), ours(b), &r);
      u128 r2;
      const u128 q2 = div_rem128(a, b, &r2);
      expect_same(a / b, q, "div_rem quotient");
      expect_same(a % b, r, "div_rem remainder");
      EXPECT_TRUE(q2 == a / b && r2 == a % b) << "div_rem128";
      expect_same(a * b, ours(a) * ours(b), "*");
      if (::testing::Test::HasFailure()) return;
    }
  }
}
#endif

}  // namespace
}  // namespace cobexec
