// Numeric forms: a value as its sign, magnitude and scale; the items the
// statements take (display, packed and binary decimal items) and how their
// bytes are read and written, a word at a time where the form allows it.

#include "runtime/interp/fastpath/internal.h"

namespace cobexec::fast::detail {

namespace {
static_assert(1 + kMaxSteps + 1 + kMaxStores <= kLongestStatement, "the loop's check window");

static_assert(sizeof(Value) == 16);

// Whether every one of the n low nibbles of d (1 to 15) is a digit.
inline bool bcd_digits(uint64_t d, int n) {
  const uint64_t sixes = 0x6666666666666666ull >> (64 - 4 * n);
  // A nibble above 9 carries when 6 is added; a digit never does.
  const uint64_t carries = (d + sixes) ^ d ^ sixes;
  return (carries & (0x1111111111111111ull >> (60 - 4 * n)) & ~1ull) == 0;
}

// The quotients where the error would show first: the largest remainders
// (10^k - 1 above a multiple) and the top of the range, for every k.
constexpr bool reciprocals_hold() {
  constexpr uint64_t kTop = (1ull << 63) - 1;
  for (int k = 1; k <= kMaxDigits; ++k) {
    const uint64_t d = kPow10[k];
    const uint64_t xs[] = {0, 1, d - 1, d, d + 1, kLimit - 1, 2 * kLimit - 1, kTop, kTop / d * d, kTop / d * d - 1};
    for (const uint64_t x : xs)
      if (divide(x, kReciprocals.of[k]) != x / d) return false;
  }
  return true;
}

static_assert(reciprocals_hold());

// (Checked where the error would show first, at the largest remainders
// below 10^8, where it is used, and at the top.)
constexpr bool div10000_holds() {
  for (uint64_t k = 0; k < 10000; ++k) {
    const uint64_t x = k * 10000;
    if ((x * 3518437209u) >> 45 != k || ((x + 9999) * 3518437209u) >> 45 != k) return false;
  }
  return (0xFFFFFFFFull * 3518437209u) >> 45 == 0xFFFFFFFFull / 10000;
}

static_assert(div10000_holds());

}  // namespace

uint32_t g_generation = 1;

bool load_bytewise(const Item &it, Value *v) {
  const unsigned char *a = it.address;
  const int n = it.digits;
  uint64_t m = 0;
  unsigned bad = 0;
  v->negative = false;
  v->scale = it.scale;
  if (it.type == OP_NSU) {
    for (int i = 0; i < n; ++i) {
      const unsigned d = static_cast<unsigned>(a[i]) - '0';
      bad |= d > 9;
      m = m * 10 + d;
    }
    v->magnitude = m;
    return !bad;
  }
  // Packed: whole digit pairs, behind a filler nibble when the digits and
  // the sign leave one; the sign (when there is one) shares the last byte.
  const bool has_sign = it.type != OP_PACKED_NOSIGN;
  const int pairs_end = has_sign ? n / 2 : (n + 1) / 2;  // bytes before the sign byte
  int i = 0;
  if ((n + (has_sign ? 1 : 0)) & 1) {
    const unsigned d = a[0] & 0x0Fu;
    bad |= d > 9;
    m = d;
    i = 1;
  }
  unsigned pairs = 0;  // bit 7 set only by 0xFF, a half that is not a digit
  for (; i < pairs_end; ++i) {
    const unsigned pair = kTables.packed_value[a[i]];
    pairs |= pair;
    m = m * 100 + pair;
  }
  if (has_sign) {
    const unsigned last = a[pairs_end];
    const unsigned hi = last >> 4, s = last & 0x0Fu;
    bad |= hi > 9;
    m = m * 10 + hi;
    if (s == 0xD) v->negative = true;
    else if (s != 0xC && s != 0xF) [[unlikely]] return false;
  }
  v->magnitude = m;
  return !bad && !(pairs & 0x80u);
}

[[gnu::noinline]] bool load_binary(const Item &it, Value *v) {
  const int s = it.size;
  if (s < 1 || s > 8) return false;
  const uint64_t w = be_bytes(it.address, s);
  const uint64_t all = ~0ull >> (64 - 8 * s);
  const bool negative = it.type == OP_NBS && ((w >> (8 * s - 1)) & 1);
  const uint64_t m = negative ? (0 - w) & all : w;
  if (m >= kPow10[it.digits]) return false;
  *v = Value{negative, m, it.scale};
  return true;
}

[[gnu::noinline]] bool load_separate(const Item &it, Value *v) {
  const int n = it.digits;
  const unsigned char sign = it.address[n];
  if (sign != '+' && sign != '-') return false;
  uint64_t m;
  if (n <= 16) {
    if (!display_digits(it.address, n, &m)) return false;
  } else {
    if (!display_digits(it.address, n - 16, &m)) return false;
    uint64_t lo;
    if (!display_digits(it.address + n - 16, 16, &lo)) return false;
    m = m * kPow10[16] + lo;
  }
  *v = Value{sign == '-', m, it.scale};
  return true;
}

[[gnu::noinline]] void store_binary(const Item &it, uint64_t q, bool negative) {
  if (it.size < 1 || it.size > 16) return;
  u128 w = it.type == OP_NBS && negative ? 0 - static_cast<u128>(q) : q;
  for (int i = it.size - 1; i >= 0; --i) {
    it.address[i] = static_cast<unsigned char>(w);
    w >>= 8;
  }
}

}  // namespace cobexec::fast::detail

