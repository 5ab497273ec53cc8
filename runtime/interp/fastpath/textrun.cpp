// Whole numeric statements on scaled integers (see internal/fastpath.h).
// A value is a sign, a magnitude and the power of ten of its last digit.
// The statement is taken only while every value stays below 10^18 with at
// most 18 fraction digits: there the digit-form arithmetic is exact (its
// work field keeps 20 significant digits), so both ways give the same
// digits. Binary items (big-endian, 1 to 8 bytes) are taken while their
// value lies within their picture. Anything else (other item kinds, a
// digit or sign that is not one, a subscript other than an index
// instruction in front of a std operand, a value too long) leaves the
// statement to the instructions before anything is changed.
#include "runtime/convert/int128.h"
#include "runtime/internal/fastpath.h"

#include <assert.h>
#include <float.h>
#include <math.h>
#include <stddef.h>
#include <string.h>

#include <type_traits>

#include "runtime/interp/arithops.h"
#include "runtime/convert/arith.h"
#include "runtime/convert/convert.h"
#include "runtime/convert/digits.h"
#include "runtime/internal/cvtinfo.h"
#include "runtime/internal/edit.h"
#include "runtime/interp/edit_marks.h"
#include "runtime/internal/numops.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/interpslow.h"
#include "support/library/internal/opcodes.h"
#include "runtime/internal/perform.h"
#include "runtime/internal/program.h"
#include "runtime/internal/rtvars.h"
#include "runtime/internal/startup.h"
#include "runtime/internal/stdload.h"
#include "runtime/interp/strstmt.h"
#include "runtime/interp/textops.h"
#include "runtime/interp/opdecode.h"
#include "runtime/internal/dbghooks.h"
#include "runtime/internal/filestmt.h"
#include "runtime/fsi/stmt/filedesc.h"

namespace cobexec::fast {

bool g_enabled = true;
uint64_t g_statements = 0;
uint64_t g_regions = 0;
uint64_t g_text_statements = 0;
uint64_t g_text_runs = 0;
uint64_t g_subscripted_quick = 0;
uint64_t g_divides_plain = 0;
uint64_t g_arith_taken = 0;

namespace {

using namespace kelmo::op;

// The scaled forms keep every digit of 18-digit items and of their sums
// and products; below a work length of 40 the digit form keeps half of it
// (a product's low-order places go first), so such programs run the
// instructions.
bool short_work() { return work_length(running_cvt()) < CVT_WORK_18; }

// The Ext sub-operations that give opB a new value: LdBOne and LdBZero.
constexpr uint8_t kExtLdBOne = 7;
constexpr uint8_t kExtLdBZero = 11;
constexpr uint8_t kExtLdBRemain = 34;
constexpr int kMaxDigits = 18;
constexpr int kMaxSteps = 4;   // arithmetic instructions in one statement
constexpr int kMaxStores = 4;  // receivers of one result
static_assert(1 + kMaxSteps + 1 + kMaxStores <= kLongestStatement, "the loop's check window");

using cobexec::u128;

using cobexec::arith::kPow10;
constexpr uint64_t kLimit = kPow10[kMaxDigits];

// *r = a * b, true when the product does not fit 64 bits. Where the machine
// word has 32 bits, two short operands (the common case) take one multiply
// and cannot overflow; the checked 64-bit product takes several.
[[gnu::always_inline]] inline bool mul_overflow64(uint64_t a, uint64_t b, uint64_t *r) {
  if constexpr (sizeof(void *) < 8) {
    if (((a | b) >> 32) == 0) {
      *r = static_cast<uint64_t>(static_cast<uint32_t>(a)) * static_cast<uint32_t>(b);
      return false;
    }
  }
  return __builtin_mul_overflow(a, b, r);
}

// A packed byte as its two digits' value, 0xFF when a half is not a digit;
// and a value below 100 as its packed byte.
struct Tables {
  unsigned char packed_value[256];
  unsigned char packed_byte[100];
  constexpr Tables() : packed_value(), packed_byte() {
    for (int b = 0; b < 256; ++b)
      packed_value[b] = (b >> 4) > 9 || (b & 15) > 9 ? 0xFF : static_cast<unsigned char>((b >> 4) * 10 + (b & 15));
    for (int v = 0; v < 100; ++v) packed_byte[v] = static_cast<unsigned char>((v / 10) << 4 | v % 10);
  }
};
constexpr Tables kTables;

inline uint16_t be16(const unsigned char *p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// (Sixteen bytes: the values carried are copied whole.)
struct Value {
  bool negative;
  int scale;           // -18 to 0
  uint64_t magnitude;  // below kLimit
  Value() = default;
  constexpr Value(bool n, uint64_t m, int s) : negative(n), scale(s), magnitude(m) {}
};
static_assert(sizeof(Value) == 16);

// A numeric item as the fast path takes it.
// Plans are made from the code bytes once and kept while this number
// stays: whatever loads, frees or writes the code of a program calls
// invalidate(), and each plan is made again at its next use.
uint32_t g_generation = 1;

constexpr uint8_t kNoId = 0xFF;
// A set of ids, bit id for each (the ids 0 to 62 carry values; bit 63,
// never set in a set of carried values, stands for an operand that is
// never carried).
using Ids = uint64_t;
constexpr Ids id_bit(int id) { return Ids{1} << id; }
constexpr Ids kNeverCarried = Ids{1} << 63;

struct Item {
  unsigned char *address;
  int type;
  int digits;
  int scale;
  int size;        // bytes (a binary item's width)
  uint32_t shape;  // type, digits and scale in one word (see shape_of)
  uint8_t id = kNoId;  // for the values carried in a region
};

// Items of the same address and shape read the same bytes the same way.
constexpr uint32_t shape_of(int type, int digits, int scale) {
  return static_cast<uint32_t>(type) | static_cast<uint32_t>(digits) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(scale)) << 16;
}

// (One test of a bit: the check sits on every load and store.)
inline bool binary_type(int type) {
  return ((1ull << (type & 63)) & (1ull << OP_NBS | 1ull << OP_NBU)) != 0;
}
// A binary item of up to 18 digits in 1 to 8 big-endian bytes.
inline bool fast_size(int type, uint32_t size) {
  return !binary_type(type) || size - 1 < 8u;
}

constexpr uint64_t kFastTypes = 1ull << OP_NSU | 1ull << OP_NSS | 1ull << OP_PACKED_NOSIGN | 1ull << OP_NPS |
                               1ull << OP_NPP | 1ull << OP_NBS | 1ull << OP_NBU;
inline bool fast_kind(int type, int digits, int scale) {
  return type < 64 && ((kFastTypes >> type) & 1) &&
         static_cast<unsigned>(digits - 1) < static_cast<unsigned>(kMaxDigits) &&
         static_cast<unsigned>(-scale) <= static_cast<unsigned>(kMaxDigits);
}

// The first s bytes at p (1 to 8) as a big-endian number, read without
// touching a byte beyond them: two loads that overlap where s is not a
// power of two, the shared bytes landing on the same bits.
inline uint64_t be_bytes(const unsigned char *p, int s) {
  if (s >= 4) {
    uint32_t h, l;
    memcpy(&h, p, 4);
    memcpy(&l, p + s - 4, 4);
    return static_cast<uint64_t>(__builtin_bswap32(h)) << (8 * (s - 4)) | __builtin_bswap32(l);
  }
  if (s >= 2) {
    uint16_t h, l;
    memcpy(&h, p, 2);
    memcpy(&l, p + s - 2, 2);
    return static_cast<uint64_t>(__builtin_bswap16(h)) << (8 * (s - 2)) | __builtin_bswap16(l);
  }
  return p[0];
}

constexpr uint64_t kNibbles = 0x0F0F0F0F0F0F0F0Full;
// Up to sixteen digits, one a byte (the most significant in the high byte),
// as their value: pairs, then fours, then eights, each step one multiply.
// No step's product reaches the next lane, so where the machine word has
// 32 bits each half is worked on its own: one multiply a step where the
// 64-bit products take two or three.
inline uint32_t four_byte_digits_value(uint32_t d) {
  d = ((d >> 8) & 0x00FF00FFu) * 10 + (d & 0x00FF00FFu);
  return (d >> 16) * 100 + (d & 0xFFFFu);
}
inline uint32_t eight_bcd_value(uint32_t d) {
  d = ((d >> 4) & 0x0F0F0F0Fu) * 10 + (d & 0x0F0F0F0Fu);
  d = ((d >> 8) & 0x00FF00FFu) * 100 + (d & 0x00FF00FFu);
  return (d >> 16) * 10000 + (d & 0xFFFFu);
}
inline uint64_t byte_digits_value(uint64_t d) {
  if constexpr (sizeof(void *) < 8) {
    // (Below 10^8: the sum fits 32 bits.)
    return four_byte_digits_value(static_cast<uint32_t>(d >> 32)) * 10000 +
           four_byte_digits_value(static_cast<uint32_t>(d));
  }
  d = ((d >> 8) & 0x00FF00FF00FF00FFull) * 10 + (d & 0x00FF00FF00FF00FFull);
  d = ((d >> 16) & 0x0000FFFF0000FFFFull) * 100 + (d & 0x0000FFFF0000FFFFull);
  return (d >> 32) * 10000 + (d & 0xFFFFFFFFull);
}
// Up to sixteen digits, one a nibble, as their value.
inline uint64_t bcd_value(uint64_t d) {
  if constexpr (sizeof(void *) < 8) {
    return static_cast<uint64_t>(eight_bcd_value(static_cast<uint32_t>(d >> 32))) * 100000000 +
           eight_bcd_value(static_cast<uint32_t>(d));
  }
  d = ((d >> 4) & kNibbles) * 10 + (d & kNibbles);
  d = ((d >> 8) & 0x00FF00FF00FF00FFull) * 100 + (d & 0x00FF00FF00FF00FFull);
  d = ((d >> 16) & 0x0000FFFF0000FFFFull) * 10000 + (d & 0x0000FFFF0000FFFFull);
  return (d >> 32) * 100000000 + (d & 0xFFFFFFFFull);
}
// Whether every one of the n low bytes of w (1 to 8) is a digit character.
inline bool digit_chars(uint64_t w, int n) {
  const uint64_t all = ~0ull >> (64 - 8 * n);
  const uint64_t highs = 0xF0F0F0F0F0F0F0F0ull & all, threes = 0x3030303030303030ull & all;
  // A low nibble above 9 carries into its high nibble when 6 is added.
  return (w & highs) == threes && ((w + (0x0606060606060606ull & all)) & highs) == threes;
}
// Whether every one of the n low nibbles of d (1 to 15) is a digit.
inline bool bcd_digits(uint64_t d, int n) {
  const uint64_t sixes = 0x6666666666666666ull >> (64 - 4 * n);
  // A nibble above 9 carries when 6 is added; a digit never does.
  const uint64_t carries = (d + sixes) ^ d ^ sixes;
  return (carries & (0x1111111111111111ull >> (60 - 4 * n)) & ~1ull) == 0;
}

// The value of an item, when its bytes are digits (and a valid sign):
// what the numeric load makes of them, the validity check passing.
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

// The same, display items of up to sixteen digits a word at a time (packed
// items byte by byte: there the table is as quick as the word steps).
// Per digit count (1 to 15): the digit nibbles, a 6 in each, and the
// places a nibble above 9 carries into when 6 is added.
struct NibbleMasks {
  uint64_t digits[16], sixes[16], carries[16];
  constexpr NibbleMasks() : digits(), sixes(), carries() {
    for (int n = 1; n < 16; ++n) {
      for (int i = 0; i < n; ++i) {
        digits[n] |= 0xFull << (4 * i);
        sixes[n] |= 0x6ull << (4 * i);
        carries[n] |= 0x10ull << (4 * i);
      }
    }
  }
};
constexpr NibbleMasks kNibbleMasks;

// A packed item of up to 15 digits in 8 bytes, a word at a time.
inline bool load_packed_word(const Item &it, Value *v) {
  const int n = it.digits;
  const bool has_sign = it.type != OP_PACKED_NOSIGN;
  uint64_t w = be_bytes(it.address, (n + 1 + has_sign) >> 1);
  bool negative = false;
  if (has_sign) {
    const unsigned s = w & 0x0Fu;
    if (!((0xB000u >> s) & 1)) [[unlikely]] return false;  // C, D and F
    negative = s == 0xD;
    w >>= 4;
  }
  w &= kNibbleMasks.digits[n];  // a filler nibble in front is not looked at
  const uint64_t six = kNibbleMasks.sixes[n];
  if (((w + six) ^ w ^ six) & kNibbleMasks.carries[n]) return false;
  *v = Value{negative, bcd_value(w), it.scale};
  return true;
}

// A binary item, when its value lies within its picture's digits (a larger
// one, which the item's bytes can hold, is left to the instructions).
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

// A binary item whose width holds every value of its digits: a value
// below 10^digits stored into it is read back the same, so its values
// can be carried like those of display and packed items. (A narrower
// width keeps fewer digits.)
inline bool binary_holds(const Item &it) {
  if (it.size < 1 || it.size > 8 || it.digits < 1 || it.digits > kMaxDigits) return false;
  const int bits = 8 * it.size - (it.type == OP_NBS ? 1 : 0);
  return bits >= 64 || kPow10[it.digits] - 1 < (1ull << bits);
}
inline bool carries(const Item &it) { return !binary_type(it.type) || binary_holds(it); }

// n digit characters at a (1 to 16) as their value; false when one is
// not a digit.
inline bool display_digits(const unsigned char *a, int n, uint64_t *m) {
  if (n <= 8) {
    const uint64_t w = be_bytes(a, n);
    if (!digit_chars(w, n)) return false;
    *m = byte_digits_value(w & kNibbles);
    return true;
  }
  const uint64_t hi = be_bytes(a, n - 8), lo = be_bytes(a + n - 8, 8);
  if (!digit_chars(hi, n - 8) || !digit_chars(lo, 8)) return false;
  *m = byte_digits_value(hi & kNibbles) * 100000000 + byte_digits_value(lo & kNibbles);
  return true;
}

// A display item with a separate trailing sign: its digits, then "+" or
// "-" (any other sign byte, which the numeric load reads by its low half,
// is left to the instructions).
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

inline bool load(const Item &it, Value *v) {
  const int n = it.digits;
  if (it.type != OP_NSU) {
    if (binary_type(it.type)) [[unlikely]] return load_binary(it, v);
    if (it.type == OP_NSS) [[unlikely]] return load_separate(it, v);
    return n <= 15 ? load_packed_word(it, v) : load_bytewise(it, v);
  }
  if (n > 16) return load_bytewise(it, v);
  uint64_t m;
  if (!display_digits(it.address, n, &m)) return false;
  *v = Value{false, m, it.scale};
  return true;
}

// n / 100 for any 64-bit n, by the reciprocal (the compiler's own choice
// here is a division instruction).
inline uint64_t div100(uint64_t n) {
  return cobexec::mul_high64(n >> 2, 0x28F5C28F5C28F5C3ull) >> 2;
}
inline uint64_t div10(uint64_t n) {
  return cobexec::mul_high64(n, 0xCCCCCCCCCCCCCCCDull) >> 3;
}
// x / 10^k for k from 0 to 18; the usual small k without a division.
inline uint64_t div_pow10(uint64_t x, int k) {
  switch (k) {
    case 0: return x;
    case 1: return div10(x);
    case 2: return div100(x);
    case 3: return div10(div100(x));
    case 4: return div100(div100(x));
    default: return x / kPow10[k];
  }
}

// x / 10^k (k 1 to 18) by a multiply, for any x below 2^63: the magic is
// 2^(64+s) / 10^k + 1 rounded down, 2^s the power of two at or below 10^k.
// x * magic / 2^(64+s) then exceeds x / 10^k by x * e / (10^k * 2^(64+s)),
// where e = magic * 10^k - 2^(64+s) is at most 10^k < 2^(s+1): below
// 1 / 10^k for such x, so never as far as the next whole quotient.
struct Reciprocal {
  uint64_t magic;  // 0: no division
  uint8_t shift;
};
struct Reciprocals {
  Reciprocal of[kMaxDigits + 1];
  constexpr Reciprocals() : of() {
    for (int k = 1; k <= kMaxDigits; ++k) {
      const uint64_t d = kPow10[k];
      const int s = 63 - __builtin_clzll(d);
      of[k] = Reciprocal{static_cast<uint64_t>((static_cast<u128>(1) << (64 + s)) / d) + 1,
                         static_cast<uint8_t>(s)};
    }
  }
};
constexpr Reciprocals kReciprocals;
constexpr uint64_t divide(uint64_t x, const Reciprocal &r) {
  return cobexec::mul_high64(x, r.magic) >> r.shift;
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

// x / 10^4 for any 32-bit x: 2^45 / 10^4 rounded up exceeds it by
// 1,167 / 10^4, and x times that stays below 2^45 / 10^4, short of the
// next whole quotient. (Written out: in code the compiler deems cold its
// own choice is a division instruction.)
inline uint32_t div10000(uint32_t x) { return static_cast<uint32_t>((static_cast<uint64_t>(x) * 3518437209u) >> 45); }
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
// q / 10^8 for q below 2^63.
inline uint64_t div_e8(uint64_t q) { return divide(q, kReciprocals.of[8]); }

// A binary receiver: two's complement when signed; an unsigned item keeps
// the magnitude. Any width the store of the instructions writes (1 to 16
// bytes; none else), so that the width needs no check on every use.
[[gnu::noinline]] void store_binary(const Item &it, uint64_t q, bool negative) {
  if (it.size < 1 || it.size > 16) return;
  u128 w = it.type == OP_NBS && negative ? 0 - static_cast<u128>(q) : q;
  for (int i = it.size - 1; i >= 0; --i) {
    it.address[i] = static_cast<unsigned char>(w);
    w >>= 8;
  }
}

// A value below 10^4 as its four packed digits (0x1234 for 1234; 20 KB).
struct PackedFours {
  uint16_t bcd[10000];
  constexpr PackedFours() : bcd() {
    for (int v = 0; v < 10000; ++v)
      bcd[v] = static_cast<uint16_t>((v / 1000) << 12 | (v / 100) % 10 << 8 | (v / 10) % 10 << 4 | v % 10);
  }
};
constexpr PackedFours kPackedFours;

// x below 10^8 as eight packed digits (the first digit in the top nibble).
inline uint32_t bcd8(uint32_t x) {
  const uint32_t hi = div10000(x);
  return static_cast<uint32_t>(kPackedFours.bcd[hi]) << 16 | kPackedFours.bcd[x - hi * 10000];
}

// q below 10^18 as eighteen packed digits.
inline u128 bcd18(uint64_t q) {
  const uint64_t h = div_e8(q);
  const uint64_t top = div_e8(h);
  const uint64_t low64 = static_cast<uint64_t>(bcd8(static_cast<uint32_t>(h - top * kPow10[8]))) << 32 |
                         bcd8(static_cast<uint32_t>(q - h * kPow10[8]));
  return static_cast<u128>(kTables.packed_byte[top]) << 64 | low64;
}

// The low n bytes of w (1 to 16) written big-endian into a, with stores
// that may overlap instead of a copy of variable length.
inline void put_low_bytes(unsigned char *a, u128 w, int n) {
  unsigned char buf[16];
  const uint64_t hi = __builtin_bswap64(static_cast<uint64_t>(w >> 64));
  const uint64_t lo = __builtin_bswap64(static_cast<uint64_t>(w));
  memcpy(buf, &hi, 8);
  memcpy(buf + 8, &lo, 8);
  const unsigned char *s = buf + 16 - n;
  if (n >= 8) {
    memcpy(a, s, 8);
    memcpy(a + n - 8, s + n - 8, 8);
  } else if (n >= 4) {
    memcpy(a, s, 4);
    memcpy(a + n - 4, s + n - 4, 4);
  } else if (n >= 2) {
    memcpy(a, s, 2);
    memcpy(a + n - 2, s + n - 2, 2);
  } else if (n == 1) {
    a[0] = s[0];
  }
}

// The bytes of a packed item.
inline uint32_t extent_of_packed(const Item &it) {
  return it.type == OP_PACKED_NOSIGN ? static_cast<uint32_t>(it.digits + 1) / 2
                                     : static_cast<uint32_t>(it.digits) / 2 + 1;
}

// The stores of receivers of up to eight bytes make the item's bytes as
// one word, the first byte in the low eight bits (whatever the machine's
// order: le16 and the like put them in memory), and write it in two
// stores that may overlap.
inline uint16_t le16(uint16_t v) {
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  v = __builtin_bswap16(v);
#endif
  return v;
}
inline uint32_t le32(uint32_t v) {
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  v = __builtin_bswap32(v);
#endif
  return v;
}
inline uint64_t le64(uint64_t v) {
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  v = __builtin_bswap64(v);
#endif
  return v;
}

// The low four bytes of w at a and those of w >> tail at a + n - 4 (two
// stores that may overlap); the same of two bytes.
[[gnu::always_inline]] inline void put_fours(unsigned char *a, uint64_t w, int n, int tail) {
  const uint32_t head = le32(static_cast<uint32_t>(w)), last = le32(static_cast<uint32_t>(w >> tail));
  memcpy(a, &head, 4);
  memcpy(a + n - 4, &last, 4);
}
[[gnu::always_inline]] inline void put_twos(unsigned char *a, uint64_t w, int n, int tail) {
  const uint16_t head = le16(static_cast<uint16_t>(w)), last = le16(static_cast<uint16_t>(w >> tail));
  memcpy(a, &head, 2);
  memcpy(a + n - 2, &last, 2);
}

// The low n bytes (1 to 8) of w at a, the first at a; tail is the shift
// that brings the last four (n of 4 to 8) or two (n of 2 or 3) of them
// down (see tail_of).
[[gnu::always_inline]] inline void put_word(unsigned char *a, uint64_t w, int n, int tail) {
  if (n >= 4) [[likely]]
    put_fours(a, w, n, tail);
  else if (n >= 2)
    put_twos(a, w, n, tail);
  else
    a[0] = static_cast<unsigned char>(w);
}
constexpr uint8_t tail_of(int n) { return static_cast<uint8_t>(n >= 4 ? 8 * (n - 4) : n >= 2 ? 8 * (n - 2) : 0); }

// q below 10^8 as its eight digit characters, the first digit in the low
// byte: halves of four digits, then pairs, then digits, each step one
// multiply for every lane at once.
[[gnu::always_inline]] inline uint64_t digit_chars8(uint64_t q) {
  if constexpr (sizeof(void *) < 8) return eight_digit_bytes(static_cast<uint32_t>(q)) | 0x3030303030303030ull;
  const uint64_t hi = div10000(static_cast<uint32_t>(q));
  uint64_t x = hi | (q - hi * 10000) << 32;
  // Lanes below 10^4: x * 10486 >> 20 is x / 100; lanes below 100: x * 103 >> 10 is x / 10.
  uint64_t y = ((x * 10486) >> 20) & 0x0000007F0000007Full;
  x = y | (x - y * 100) << 16;
  y = ((x * 103) >> 10) & 0x000F000F000F000Full;
  x = y | (x - y * 10) << 8;
  return x | 0x3030303030303030ull;
}

// A value below 100 as its two digit characters, the first in the low byte.
struct DigitPairWords {
  uint16_t of[100];
  constexpr DigitPairWords() : of() {
    for (int v = 0; v < 100; ++v) of[v] = static_cast<uint16_t>(('0' + v / 10) | ('0' + v % 10) << 8);
  }
};
constexpr DigitPairWords kDigitPairWords;

// q (below 10^n) as the n digit characters (1 to 18) of a display item
// at a: eight at a time from the right, the rest as one word (a digit or
// two, the usual rest of a 9(9) or 9(10), from the pairs).
void put_digit_chars(unsigned char *a, uint64_t q, int n) {
  while (n > 8) {
    const uint64_t h = div_e8(q);
    const uint64_t low = le64(digit_chars8(q - h * kPow10[8]));
    memcpy(a + n - 8, &low, 8);
    q = h;
    n -= 8;
  }
  if (n == 1) {
    a[0] = static_cast<unsigned char>('0' + q);
  } else if (n == 2) {
    const uint16_t w = le16(kDigitPairWords.of[q]);
    memcpy(a, &w, 2);
  } else {
    // (The last n of the eight are q's digits.)
    put_word(a, digit_chars8(q) >> (64 - 8 * n), n, tail_of(n));
  }
}

// q as the digits of a packed item of 9 or 10 bytes, followed (shift 4)
// by the sign nibble or not (shift 0): the nibbles laid out big-endian
// and their low bytes copied; q has no digit beyond the item's, so a
// filler nibble comes out 0.
void put_packed_long(unsigned char *a, uint64_t q, int bytes, int shift, unsigned sign) {
  put_low_bytes(a, (q < kPow10[8] ? bcd8(static_cast<uint32_t>(q)) : bcd18(q)) << shift | sign, bytes);
}

// ---- Values carried within one region: a later load of an item that a
// statement of the region stored or loaded takes the value the store left
// there (or the load found) instead of reading the bytes again. Only the
// region's own statements run between the two (nothing else can write the
// item), and every store drops the values of the items whose bytes it
// overlaps.
//
// The items of the plans get ids when the plans are made (the first
// kCarried of them, per generation), each with the ids whose bytes overlap
// its own; a value is kept by id, and one bit set (cleared as each region
// starts) says which ids hold one. A
// store into an item without an id (beyond the first kCarried), or whose
// bytes are no longer those of its id (a std entry now at another address,
// a binary item of another width), compares its bytes with every item
// that has an id.

constexpr int kCarried = 63;

struct CarryItems {
  uint32_t generation;  // g_generation the ids were given under
  int count;
  const unsigned char *at[kCarried], *end[kCarried];
  uint32_t shape[kCarried];
  // The ids a store through the id leaves without a value: its own and
  // those whose bytes overlap its own (kept up to date as ids are given,
  // so read at each store).
  Ids clears[kCarried];
};
CarryItems g_items;

struct Carry {
  // (First: an id's value is found at the id times its size.)
  Value value[kCarried];
  // The std entry whose item opA is to hold, set by the region's last
  // arithmetic statement and put into opA when the region ends (no
  // statement of the region reads opA; each stands for a load of it).
  const StdDescriptor *into_a;
  uint32_t region;           // this region's number
  // The round of checks: a plan found as planned in this round is not
  // looked at again until the round ends (see check_round).
  uint32_t round;
  Ids valid;                 // the ids (bit id) whose value below this region left
  // The region's last comparison, and g_statements as it left it: while
  // no statement came after it, opA (and opB) are to be as the comparison
  // instruction leaves them. Only the region's end looks, so that the
  // arithmetic moves nothing for it. The plan is read then; its operands
  // (the loaded one, x, a std entry's index when x_std, with its
  // subscript, and the descriptor operand compared with, y) are kept here
  // instead when its slot is given to another plan before that.
  const struct Plan *compared_pl;
  uint64_t compared_at;
  int64_t compared_x_offset;  // the load's subscript (a subscripted plan's)
  bool compared_kept;
  // opB made by the comparison itself (the way it took reads it): then
  // as its load leaves it still, as nothing came after it.
  bool compared_b_made;
  bool compared_x_std;
  uint32_t compared_x, compared_y;
};
Carry g_carry;

// A new region: no value of an earlier one is valid.
inline void carry_clear(Carry &c) {
  ++c.region;
  c.valid = 0;
}

// The bytes a store into it writes (a binary item: its width, as
// store_binary writes it).
inline uint32_t extent_of(const Item &it) {
  if (it.type == OP_NSU) return static_cast<uint32_t>(it.digits);
  if (it.type == OP_NSS) return static_cast<uint32_t>(it.digits) + 1;
  if (binary_type(it.type)) return it.size < 1 || it.size > 16 ? 0 : static_cast<uint32_t>(it.size);
  if (it.type == OP_PACKED_NOSIGN) return static_cast<uint32_t>(it.digits + 1) / 2;
  return static_cast<uint32_t>(it.digits) / 2 + 1;
}

// The id of an item of a plan being made (kNoId: none).
uint8_t carry_id(const unsigned char *at, uint32_t bytes, uint32_t shape) {
  CarryItems &r = g_items;
  if (r.generation != g_generation) {
    // The code has changed: the items are given ids afresh.
    r.generation = g_generation;
    r.count = 0;
    g_carry.valid = 0;
  }
  const unsigned char *const end = at + bytes;
  for (int i = 0; i < r.count; ++i)
    if (r.at[i] == at && r.end[i] == end && r.shape[i] == shape) return static_cast<uint8_t>(i);
  if (r.count == kCarried) return kNoId;
  const int id = r.count++;
  r.at[id] = at;
  r.end[id] = end;
  r.shape[id] = shape;
  r.clears[id] = id_bit(id);
  for (int j = 0; j < id; ++j) {
    if (r.at[j] < end && at < r.end[j]) {
      r.clears[id] |= id_bit(j);
      r.clears[j] |= id_bit(id);
    }
  }
  return static_cast<uint8_t>(id);
}
// (A binary item gets one too, for the overlaps of its stores; its values
// are not kept, and a width changed since is seen by std_now.)
inline void give_id(Item *it) { it->id = carry_id(it->address, extent_of(*it), it->shape); }

// The place in a table of 2^kBits entries of an address (the top bits of
// its product with 2^64 over the golden ratio: addresses a few bytes apart
// spread over the table).
// (32-bit addresses: the same with 2^32 over the golden ratio, one multiply
// where the 64-bit product takes three.)
template <int kBits>
inline uint64_t slot_index(const void *p) {
  if constexpr (sizeof(uintptr_t) == 4)
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p) * 0x9E3779B9u) >> (32 - kBits);
  else
    return (static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)) * 0x9E3779B97F4A7C15ull) >> (64 - kBits);
}

// Table elements get ids too, as the subscripted short paths meet them
// (while ids are left), so that an element's value is carried like a
// plain item's and a store into it drops only the values of the ids its
// bytes overlap. carry_id finds an element's id once; a small cache by
// the element's address gives it after that. An id stands for the same
// bytes for the whole generation, so an entry holds while the generation
// does (invalidate empties the cache); a kNoId entry (every id given)
// stays right too, since no later item gets an id in that generation.
struct ElementIds {
  struct Entry {
    const unsigned char *at;  // null: empty
    uint64_t form;            // element_form
    uint8_t id;
  };
  static constexpr int kBits = 6;
  Entry entry[1 << kBits];
};
ElementIds g_element_ids;

inline uint64_t element_form(uint32_t shape, uint32_t extent) { return static_cast<uint64_t>(shape) << 32 | extent; }

[[gnu::noinline]] uint8_t element_id_found(ElementIds::Entry &e, const Item &it, uint32_t extent) {
  const uint8_t id = carry_id(it.address, extent, it.shape);
  e = ElementIds::Entry{it.address, element_form(it.shape, extent), id};
  return id;
}

// The element-id cache's entry for the bytes at at.
inline ElementIds::Entry &element_entry(const unsigned char *at) {
  return g_element_ids.entry[slot_index<ElementIds::kBits>(at)];
}

// The id of the element it (an item moved to its element: at its bytes).
inline uint8_t element_id(const Item &it) {
  const uint32_t extent = extent_of(it);
  ElementIds::Entry &e = element_entry(it.address);
  if (e.at == it.address && e.form == element_form(it.shape, extent)) [[likely]] return e.id;
  return element_id_found(e, it, extent);
}

// The id of the element at at as the cache holds it (kNoId: not there,
// or no id), for a path that calls nothing; element_id finds it.
[[gnu::always_inline]] inline uint8_t element_id_in(const unsigned char *at, uint64_t form) {
  const ElementIds::Entry &e = element_entry(at);
  if (e.at == at && e.form == form) [[likely]] return e.id;
  return kNoId;
}
inline uint8_t element_id_cached(const unsigned char *at, uint32_t extent, uint32_t shape) {
  return element_id_in(at, element_form(shape, extent));
}

// The ids whose bytes overlap [at, at + bytes).
inline Ids ids_over(const unsigned char *at, uint64_t bytes) {
  Ids m = 0;
  for (int i = 0; i < g_items.count; ++i)
    if (g_items.at[i] < at + bytes && at < g_items.end[i]) m |= id_bit(i);
  return m;
}

// ids_over for the ranges written without an id of their own (a Fill, a
// text statement's item, a receiver beyond the ids, a floating item),
// kept by the range: the same place writes the same bytes on every pass. An entry holds while the ids do: they
// are only ever added to (count) until the generation gives them afresh.
struct RangeIds {
  struct Entry {
    const unsigned char *at;
    uint32_t bytes;
    uint32_t generation;
    int count;
    Ids ids;
  };
  static constexpr int kBits = 5;
  Entry entry[1 << kBits];
};
RangeIds g_range_ids;

[[gnu::noinline]] Ids range_ids_found(RangeIds::Entry &e, const unsigned char *at, uint32_t bytes) {
  e = RangeIds::Entry{at, bytes, g_items.generation, g_items.count, ids_over(at, bytes)};
  return e.ids;
}
inline Ids range_ids(const unsigned char *at, uint32_t bytes) {
  RangeIds::Entry &e = g_range_ids.entry[slot_index<RangeIds::kBits>(at)];
  if (e.at == at && e.bytes == bytes && e.generation == g_items.generation && e.count == g_items.count) [[likely]]
    return e.ids;
  return range_ids_found(e, at, bytes);
}

// Drops the values of the items whose bytes overlap [at, at + bytes).
inline void carry_forget(Carry &c, const unsigned char *at, uint32_t bytes) { c.valid &= ~range_ids(at, bytes); }

// The bytes of item id (at at, bytes long) are written: its value and
// those of the items overlapping it go.
// (An Item's id, when it has one, is known to stand for its bytes: see
// std_now.)
inline void carry_written_id(Carry &c, uint8_t id, const unsigned char *at, uint32_t bytes) {
  if (id == kNoId) [[unlikely]] {
    carry_forget(c, at, bytes);
    return;
  }
  c.valid &= ~g_items.clears[id];
}
// The same for an id that may no longer stand for the bytes at at.
inline void carry_written(Carry &c, uint8_t id, const unsigned char *at, uint32_t bytes) {
  if (id != kNoId && (g_items.at[id] != at || g_items.end[id] != at + bytes)) [[unlikely]]
    id = kNoId;
  carry_written_id(c, id, at, bytes);
}

// load(), taking a value carried from a store or a load of the region; a
// value loaded is kept too (a binary item's bytes depend on its width,
// which its id does not hold, so its values are not).
[[gnu::always_inline]] inline bool load_c(const Item &it, Value *v, Carry &c) {
  const bool own = it.id != kNoId;
  if (own && ((c.valid >> it.id) & 1)) {
    *v = c.value[it.id];
    return true;
  }
  if (!load(it, v)) return false;
  if (own && carries(it)) {
    c.valid |= id_bit(it.id);
    c.value[it.id] = *v;
  }
  return true;
}

// The carried-value bit of an operand (0: its values are never carried:
// no id, or a binary item).
inline Ids carried_bit(const Item &it) {
  return it.id == kNoId || !carries(it) ? 0 : id_bit(it.id);
}

// load_c for an operand whose carried bit is known (carried_bit).
inline bool take(const Item &it, Ids bit, Carry &c, uint64_t *m, bool *negative) {
  Value v;
  if (c.valid & bit) {
    v = c.value[it.id];
  } else {
    if (!load(it, &v)) return false;
    if (bit) {
      c.valid |= bit;
      c.value[it.id] = v;
    }
  }
  *m = v.magnitude;
  *negative = v.negative;
  return true;
}

// A StdDescriptor operand of the running program as an Item.
bool std_item(const ProgramRecord *rec, int index, Item *it) {
  if (static_cast<unsigned>(index - 1) >= rec->std_count) [[unlikely]] return false;
  const StdDescriptor &d = rec->std[index];
  if ((d.flags & kStdThreadRelative) || d.address == 0) [[unlikely]] return false;
  if (!fast_kind(d.type, d.digits, d.scale) || !fast_size(d.type, d.size)) [[unlikely]] return false;
  it->address = reinterpret_cast<unsigned char *>(static_cast<uintptr_t>(d.address));
  it->type = d.type;
  it->digits = d.digits;
  it->scale = d.scale;
  it->size = static_cast<int>(d.size);
  it->shape = shape_of(d.type, d.digits, d.scale);
  return true;
}

// A descriptor operand as an Item: only the plain data-segment forms (no
// LINKAGE, per-thread, EXTERNAL or long-data item, no long size).
bool desc_item(const InterpProgram *pg, uint32_t operand, Item *it) {
  const unsigned char *p = pg->desc + 2 * static_cast<size_t>(operand);
  const uint8_t head = p[0];
  const int type = head & 0x3F;
  if ((head & 0x40) || p[1] == 0) [[unlikely]] return false;
  const uint32_t size = p[1];
  unsigned char *address;
  if (head & 0x80) {
    if (pg->version >= 73) {
      address = pg->dseg[0] + (static_cast<uint32_t>(be16(p + 4)) << 16 | be16(p + 2));
    } else {
      if ((p[4] & 0x40) || p[5] >= pg->dseg_count) [[unlikely]] return false;
      address = pg->dseg[p[5]] + be16(p + 2);
    }
    p += 2;
  } else {
    address = pg->dseg[0] + be16(p + 2);
  }
  const int digits = p[4], scale = static_cast<int8_t>(p[5]);
  if (!fast_kind(type, digits, scale) || !fast_size(type, size)) [[unlikely]] return false;
  *it = Item{address, type, digits, scale, static_cast<int>(size), shape_of(type, digits, scale)};
  return true;
}

// Instructions that set only the index registers from code bytes, the
// data or regA, reading neither opA nor opB and never failing: a walk
// for what reads opA or opB steps over them (by their fixed length).
inline bool index_only(uint8_t op) {
  switch (op) {
    case ConstIdx: case ConstIdx2: case ReuseIdx1: case ReuseIdx2:
    case SetIdx1: case SetIdx2: case SetTmpIdx:
    case SetIdx1Uns: case SetIdx1UnsI: case SetIdx2Uns: case SetIdx2UnsI:
    case SetIdx1Bin2I: case SetIdx2Bin2I: case SetIdx1Bin2LargeI: case SetIdx2Bin2LargeI:
    case SetIdx1Bin2Off0I: case SetIdx2Bin2Off0I: case SetIdx1BinLargeI: case SetIdx2BinLargeI:
    case SetIdx1Nat4I: case SetIdx2Nat4I: case SetIdx1Nat4LargeI: case SetIdx2Nat4LargeI:
    case SetIdx1Nat4Off0I: case SetIdx2Nat4Off0I:
      return true;
    default:
      return false;
  }
}

// The length of the File instruction at p (its verb at p[3]): verbs 56
// and 60 add a byte, 10, 52 and 86 a word.
inline int file_length(const unsigned char *p) {
  const uint8_t verb = p[3];
  return verb == 56 || verb == 60 ? 5 : verb == 10 || verb == 52 || verb == 86 ? 6 : 4;
}

// Whether the file statement at pc (4 bytes of it within the code) leaves
// opB unread: READ, DELETE and START never read it; WRITE and REWRITE
// read it as the record's length for a file of variable-length records
// only (so also an I/O handler's call). The file's flags are the object's
// and stay while its code does.
bool file_keeps_b(const ProgramRecord *rec, const unsigned char *pc) {
  switch (pc[3]) {
    case 18: case 56: case 58: case 60: case 62: case 86:
      return true;
    case 66: case 116:
      break;
    default:
      return false;
  }
  const int n = be16(pc + 1);
  if (!rec->files || n >= rec->file_count) return false;
  const size_t extra = cobexec::files::desc::extra(rec->version);
  uint64_t at = 0;
  for (int i = 0;; ++i) {
    if (at >= rec->files_size) return false;
    const size_t len = cobexec::files::desc::length(rec->files + at, static_cast<size_t>(rec->files_size - at),
                                                    rec->version, extra);
    if (len <= 12) return false;
    if (i == n) break;
    at += len;
  }
  return (rec->files[at + 12] & 2) == 0;  // (the variable-length flag, as the statements read it)
}

// Where the paragraph end at pc sends control as the PERFORM stack now
// stands: on behind it when it does not end the paragraph performed last,
// else the place of return; null when that place cannot be followed.
const unsigned char *after_para_end(const unsigned char *pc, const unsigned char *base, uint32_t size) {
  const ThreadRecord *t = ApCurThread;
  const unsigned char *stack = t ? static_cast<const unsigned char *>(t->perform_stack) : nullptr;
  if (!stack || Arca.perfTop < stack + kPerformEntrySize ||
      Aperform_entry_end(Arca.perfTop - kPerformEntrySize) != be16(pc + 1))
    return pc + 3;  // not the end of the paragraph performed last: it goes on
  const uint64_t to = Aperform_entry_return(Arca.perfTop - kPerformEntrySize);
  if (to == kPerformEndMarker || (Ainterp->version < 73 && (to >> 16) != 0) || to >= size) return nullptr;
  return base + to;
}

// Whether a reference modification's start or length operand is a literal
// or a plain data item: read into a record of its own, never failing.
inline bool refmod_operand_plain(const InterpProgram *pg, uint16_t operand) {
  Item it;
  return (operand & 0x8000) != 0 || desc_item(pg, operand, &it);
}

// Whether the descriptor is a short alphanumeric one of data segment 0
// (as text_operand takes it), decoded without a look at what the record
// held before (with hp_compat set the decode first justifies a
// record that held a justified item).
inline bool short_text_desc(const InterpProgram *pg, uint32_t operand) {
  const unsigned char *p = pg->desc + 2 * static_cast<size_t>(operand);
  const int type = p[0] & 0x3F;
  return !pg->hp_compat && (p[0] & 0x40) == 0 && p[1] != 0 && (type == OP_ALPHANUM || type == OP_ALPHABETIC) &&
         (!(p[0] & 0x80) || pg->version >= 73);
}

// Whether the instruction at pc gives opB a new value before anything reads
// it, following unconditional jumps, PERFORM into a paragraph and one
// paragraph end (where the PERFORM stack as it is now sends it); only places
// inside the code segment are followed. *stacked: set when the answer came
// through a paragraph end, and so holds only for the stack as it is.
//
// A character MOVE or comparison behind a LdB of a short alphanumeric
// item does not read what the statement left in opB either: LdB sets
// its address, size, type, digits, scale and value flag, and for such a
// type the move and the comparison read no other field. So the walk goes
// on over reference modifications with plain operands, such a LdB, then
// StBA and the comparisons (both ways of the conditional jump behind one)
// until opB is loaded whole. (text: such a LdB was passed. kAll: the
// walk that knows these; the common one hands over to it at the first.)
template <bool kAll>
[[gnu::noinline]] bool reloads_b_from(const ProgramRecord *rec, const unsigned char *pc, bool *stacked, int hops, bool ended,
                    bool text) {
  const unsigned char *const base = rec->cseg[0];
  const uint32_t size = rec->cseg_size[0];
  for (; hops > 0; --hops) {
    if (pc < base || pc + 3 > base + size) [[unlikely]] return false;
    const uint8_t op = pc[0];
    if (op == LdBNum) return true;
    if (op == Ext) return pc[1] == kExtLdBOne || pc[1] == kExtLdBZero;
    if (index_only(op) || op == Fill) {
      // (Fill, a MOVE of a figurative constant, writes its bytes only.)
      pc += kOpcodeLengths[op];
    } else if (op == Jmp) {
      pc += 3 + static_cast<int16_t>(be16(pc + 1));
    } else if (op == PerformR) {
      // The paragraph's address, as the PERFORM takes it (segment 0 only).
      const InterpProgram *pg = Ainterp;
      const unsigned char *w = pg->desc + 2 * static_cast<size_t>(be16(pc + 1));
      const uint32_t high = be16(w) & 0xFFu;
      if (high != 0 && pg->version < 73) [[unlikely]] return false;
      pc = base + (high << 16 | be16(w + 2));
    } else if (op == ParaEndR && !ended) {
      ended = true;
      *stacked = true;
      pc = after_para_end(pc, base, size);
      if (!pc) return false;
    } else if (!kAll) {
      // (LdBNumI sets every field of opB from its std entry, as LdBNum does
      // from its descriptor, before the value is loaded.)
      if (op == RefMod || op == LdB || op == File) [[unlikely]]
        return reloads_b_from<true>(rec, pc, stacked, hops, ended, false);
      return op == LdBNumI;
    } else if (op == RefMod) {
      if (pc + 5 > base + size || !refmod_operand_plain(Ainterp, be16(pc + 1)) ||
          !refmod_operand_plain(Ainterp, be16(pc + 3)))
        return false;
      pc += 5;
    } else if (op == LdB) {
      if (!short_text_desc(Ainterp, be16(pc + 1))) return false;
      text = true;
      pc += 3;
    } else if (op == StBA && text) {
      pc += 3;
    } else if (op == File) {
      // A file statement that does not read opB, then its AT END or
      // INVALID KEY jump: both ways.
      if (pc + 4 > base + size || !file_keeps_b(rec, pc)) return false;
      pc += file_length(pc);
      if (pc + 3 > base + size) [[unlikely]] return false;
      if (pc[0] == JmpC || pc[0] == JmpNC) {
        const unsigned char *to = pc + 3 + static_cast<int16_t>(be16(pc + 1));
        if (!reloads_b_from<true>(rec, to, stacked, hops - 1, ended, text)) return false;
        pc += 3;
      }
    } else if ((op == CmpBEqA || op == CmpBGtA || op == CmpBLtA) && text) {
      pc += 3;
      if (pc + 3 > base + size) [[unlikely]] return false;
      if (pc[0] == JmpC || pc[0] == JmpNC) {
        // Both ways.
        const unsigned char *to = pc + 3 + static_cast<int16_t>(be16(pc + 1));
        if (!reloads_b_from<true>(rec, to, stacked, hops - 1, ended, text)) return false;
        pc += 3;
      }
    } else {
      return op == LdBNumI;
    }
  }
  return false;
}
bool reloads_b(const ProgramRecord *rec, const unsigned char *pc, bool *stacked) {
  return reloads_b_from<false>(rec, pc, stacked, 12, false, false);
}

// Whether the instructions from pc on give opA a new value (every field
// from a descriptor or std entry, as they load their operand) before
// anything reads it: over the index settings, Jmps and the loads of opB,
// to an arithmetic instruction, a store or a numeric comparison.
bool reloads_a(const ProgramRecord *rec, const unsigned char *pc) {
  const unsigned char *const base = rec->cseg[0];
  const uint32_t size = rec->cseg_size[0];
  for (int hops = 0; hops < 8; ++hops) {
    if (pc < base || pc + 3 > base + size) [[unlikely]] return false;
    const uint8_t op = pc[0];
    switch (op) {
      case AddAB: case SubAB: case MultAB: case StNumBA: case StNumSizBA:
      case CmpNumBEqA: case CmpNumBGtA: case CmpNumBLtA:
        return true;
      case LdBNum: case LdBNumI:
        pc += 3;
        break;
      case Ext:
        if (pc[1] != kExtLdBOne && pc[1] != kExtLdBZero) return false;
        pc += 2;
        break;
      case Jmp:
        pc += 3 + static_cast<int16_t>(be16(pc + 1));
        break;
      default:
        if (!index_only(op)) return false;
        pc += kOpcodeLengths[op];
        break;
    }
  }
  return false;
}

// Whether the instructions from pc on give both opA and opB new values
// before anything reads either: as reloads_a, over one paragraph end too
// (as the PERFORM stack now stands), and with a load of opB (LdBNum,
// LdBNumI, LdBOne, LdBZero: every field, as reloads_b takes them) before
// the instruction that loads opA, which reads opB.
[[gnu::noinline]] bool reloads_ab(const ProgramRecord *rec, const unsigned char *pc) {
  const unsigned char *const base = rec->cseg[0];
  const uint32_t size = rec->cseg_size[0];
  bool ended = false, b_loaded = false;
  for (int hops = 0; hops < 8; ++hops) {
    if (pc < base || pc + 3 > base + size) [[unlikely]] return false;
    const uint8_t op = pc[0];
    switch (op) {
      case AddAB: case SubAB: case MultAB: case StNumBA: case StNumSizBA:
      case CmpNumBEqA: case CmpNumBGtA: case CmpNumBLtA:
        return b_loaded;
      case LdBNum: case LdBNumI:
        b_loaded = true;
        pc += 3;
        break;
      case Ext:
        if (pc[1] != kExtLdBOne && pc[1] != kExtLdBZero) return false;
        b_loaded = true;
        pc += 2;
        break;
      case Jmp:
        pc += 3 + static_cast<int16_t>(be16(pc + 1));
        break;
      case ParaEndR:
        if (ended) return false;
        ended = true;
        pc = after_para_end(pc, base, size);
        if (!pc) return false;
        break;
      default:
        if (!index_only(op)) return false;
        pc += kOpcodeLengths[op];
        break;
    }
  }
  return false;
}

// reloads_ab's last answer, with what it depends on besides the code
// (which stays while the generation does): the place, the program and its
// code, and the PERFORM stack's top entry that a paragraph end reads. A
// loop's text run ends at the same place on every pass.
struct ReloadsSeen {
  const unsigned char *pc, *code, *stack, *top;
  const ProgramRecord *rec;
  uint64_t to;
  uint32_t generation;
  uint16_t end;
  bool result;
};
ReloadsSeen g_reloads_seen;

inline bool reloads_ab_seen(const ProgramRecord *rec, const unsigned char *pc) {
  ReloadsSeen &s = g_reloads_seen;
  const ThreadRecord *t = ApCurThread;
  const unsigned char *stack = t ? static_cast<const unsigned char *>(t->perform_stack) : nullptr;
  const unsigned char *top = Arca.perfTop;
  const bool entry = stack && top >= stack + kPerformEntrySize;
  const uint64_t to = entry ? Aperform_entry_return(top - kPerformEntrySize) : 0;
  const uint16_t end = entry ? Aperform_entry_end(top - kPerformEntrySize) : 0;
  if (s.pc == pc && s.rec == rec && s.code == rec->cseg[0] && s.generation == g_generation && s.stack == stack &&
      s.top == top && s.to == to && s.end == end) [[likely]]
    return s.result;
  s = ReloadsSeen{pc, rec->cseg[0], stack, top, rec, to, g_generation, end, reloads_ab(rec, pc)};
  return s.result;
}

// reloads_b's last answer at a text run's end, kept the same way and also
// by the round of checks: the walk reads descriptor words (a PERFORM's
// paragraph, which ALTER changes; the LdB and RefMod operands), and
// within a round nothing writes them (a write into the descriptor area
// starts a new round, and so does every region and every PERFORM or
// paragraph end done through the routines).
struct ReloadsBSeen {
  const unsigned char *pc, *code, *stack, *top;
  const ProgramRecord *rec;
  uint64_t to;
  uint32_t generation, round;
  uint16_t end;
  bool result;
};
ReloadsBSeen g_reloads_b_seen;

inline bool reloads_b_seen(const ProgramRecord *rec, const unsigned char *pc, uint32_t round) {
  ReloadsBSeen &s = g_reloads_b_seen;
  const ThreadRecord *t = ApCurThread;
  const unsigned char *stack = t ? static_cast<const unsigned char *>(t->perform_stack) : nullptr;
  const unsigned char *top = Arca.perfTop;
  const bool entry = stack && top >= stack + kPerformEntrySize;
  const uint64_t to = entry ? Aperform_entry_return(top - kPerformEntrySize) : 0;
  const uint16_t end = entry ? Aperform_entry_end(top - kPerformEntrySize) : 0;
  if (s.pc == pc && s.round == round && s.rec == rec && s.code == rec->cseg[0] && s.generation == g_generation &&
      s.stack == stack && s.top == top && s.to == to && s.end == end) [[likely]]
    return s.result;
  bool stacked = false;
  s = ReloadsBSeen{pc, rec->cseg[0], stack, top, rec, to, g_generation, round, end, reloads_b(rec, pc, &stacked)};
  return s.result;
}

// The digits of v from weight low up, as a number (the digits above 10^18
// being zeros); false when v's scale lies too far below low.
bool digits_from(const Value &v, int low, uint64_t *q) {
  const int shift = low - v.scale;
  if (shift == 0) {  // the usual case: the sender's scale is the receiver's
    *q = v.magnitude;
    return true;
  }
  if (shift > 0) {
    *q = shift > kMaxDigits ? 0 : div_pow10(v.magnitude, shift);
  } else {
    if (-shift > kMaxDigits) [[unlikely]] return false;
    const u128 m = static_cast<u128>(v.magnitude) * kPow10[-shift];
    *q = m < kLimit ? static_cast<uint64_t>(m) : static_cast<uint64_t>(m % kLimit);
  }
  return true;
}

// A plain picture (9, Z, the comma and the point) laid out as words of
// eight positions, each made from the digit characters in a few register
// steps and written with one store: eight digits are loaded, moved up to
// their places (leaving gaps where the insertion characters go), the
// characters are laid into the gaps from a template and the suppressed
// part is filled. A digit moves up by the number of gaps before it (0 to
// 7), in three steps of four, two and one bytes, each moving the digits
// whose count has that bit: the digits keep their order, so no step moves
// one onto another that stays. Words cover the positions from the first
// on; the last ends at the last position, overlapping the one before it
// when the positions are not a multiple of eight (both write the same
// bytes there). Fewer than eight positions make one word written byte by
// byte.
constexpr int kEditWords = edit::kPlainRoom / 8;
struct EditWord {
  uint64_t move[3];  // the bytes moved up by four, two and one
  uint64_t marks;    // the insertion characters in their places, zeros at the digits
  uint64_t keep;     // the bytes the suppression leaves (a comma in position 0)
  uint8_t at;        // its first position
  uint8_t from;      // the digit buffer's index of its first digit
};
struct PlainLayout {
  uint8_t positions, digits;
  uint8_t words;
  uint8_t inserts;                      // commas and points
  uint8_t insert_at[edit::kPlainRoom];  // position, | kPointMark for a point
  // Per count of significant digits (0 to digits): where the suppressed
  // part ends (the first significant digit, 9 or point; 0 without
  // suppression).
  uint8_t suppress_end[kMaxDigits + 1];
  // The point, the comma and the suppression character the templates hold
  // (they come from the settings, which stay within a round of checks);
  // kNoChars before the first round.
  uint32_t chars;
  uint64_t fill;  // the suppression character in every byte
  bool far;       // a digit moves by four or more (four gaps in eight positions)
  EditWord word[kEditWords];
};
constexpr uint8_t kPointMark = 0x80;
constexpr uint32_t kNoChars = ~0u;
static_assert(edit::kPlainRoom <= kPointMark && edit::kPlainRoom % 8 == 0);
// The digit characters of the value: eighteen from index 0 (the highest
// first), the picture's from 18 - digits; loads of eight may run on into
// the zeros behind them.
constexpr int kDigitChars = 18;
constexpr int kDigitBuffer = kDigitChars + 8;

void lay_out(const edit::PlainEdit &e, PlainLayout *l) {
  const int n = e.positions;
  l->positions = static_cast<uint8_t>(n);
  l->digits = static_cast<uint8_t>(e.digits);
  l->inserts = 0;
  l->chars = kNoChars;
  // Suppression stops at the first 9 or point at the latest.
  int stop = e.suppress ? n : 0;
  uint8_t digit_at[kMaxDigits];  // from the units digit up
  uint8_t digits_before[edit::kPlainRoom + 1];
  int d = e.digits;
  for (int o = 0; o < n; ++o) {
    const unsigned char s = e.steps[o];
    digits_before[o] = static_cast<uint8_t>(e.digits - d);
    if (s == '9' || s == 'Z') {
      digit_at[--d] = static_cast<uint8_t>(o);
    } else {
      l->insert_at[l->inserts++] = static_cast<uint8_t>(o | (s == '.' ? kPointMark : 0));
    }
    if ((s == '9' || s == '.') && o < stop) stop = o;
  }
  l->suppress_end[0] = static_cast<uint8_t>(stop);
  for (int k = 1; k <= e.digits; ++k)
    l->suppress_end[k] = static_cast<uint8_t>(digit_at[k - 1] < stop ? digit_at[k - 1] : stop);
  const bool comma_first = n > 0 && e.steps[0] == ',';
  l->words = static_cast<uint8_t>(n == 0 ? 0 : n < 8 ? 1 : (n + 7) / 8);
  l->far = false;
  for (int w = 0; w < l->words; ++w) {
    EditWord &x = l->word[w];
    const int at = n < 8 ? 0 : w == l->words - 1 ? n - 8 : 8 * w;
    x.at = static_cast<uint8_t>(at);
    x.from = static_cast<uint8_t>(kDigitChars - e.digits + digits_before[at]);
    x.marks = 0;
    x.keep = at == 0 && comma_first ? ~0xFFull : ~0ull;
    // Where each of the eight bytes loaded goes: a digit to its place, the
    // bytes behind the word's digits beyond the word (a place past the
    // positions counts as a gap).
    int place[8];
    int j = 0;
    for (int p = 0; p < 8; ++p) {
      const unsigned char s = at + p < n ? e.steps[at + p] : 0;
      if (s == '9' || s == 'Z') place[j++] = p;
    }
    // (A word of no digits loads the zeros behind them.)
    if (j == 0) x.from = kDigitChars;
    for (const int gaps = 8 - j; j < 8; ++j) place[j] = j + gaps;
    int now[8];
    for (int b = 0; b < 8; ++b) now[b] = b;
    for (int step = 0; step < 3; ++step) {
      const int by = 4 >> step;
      x.move[step] = 0;
      for (int b = 0; b < 8; ++b) {
        if (((place[b] - b) & by) == 0) continue;
        if (now[b] < 8) x.move[step] |= 0xFFull << (8 * now[b]);
        now[b] += by;
      }
    }
    l->far = l->far || x.move[0] != 0;
  }
}

// The templates for the insertion characters now in force.
[[gnu::cold]] void lay_in_marks(PlainLayout *l, uint32_t chars) {
  const unsigned char point = static_cast<unsigned char>(chars), comma = static_cast<unsigned char>(chars >> 8);
  l->chars = chars;
  l->fill = (chars >> 16 & 0xFF) * 0x0101010101010101ull;
  for (int w = 0; w < l->words; ++w) l->word[w].marks = 0;
  for (int i = 0; i < l->inserts; ++i) {
    const int o = l->insert_at[i] & (kPointMark - 1);
    const uint64_t c = l->insert_at[i] & kPointMark ? point : comma;
    for (int w = 0; w < l->words; ++w) {
      EditWord &x = l->word[w];
      if (o >= x.at && o < x.at + 8) x.marks |= c << (8 * (o - x.at));
    }
  }
}

// The point, the comma and the suppression character in one word.
inline uint32_t plain_chars() {
  unsigned char point, comma;
  edit::plain_marks(&point, &comma);
  return static_cast<uint32_t>(point) | static_cast<uint32_t>(comma) << 8 |
         static_cast<uint32_t>(Asuppress_char) << 16;
}

// The decimal digits of q (0 for 0): on 32-bit words the conversions' count
// (which counts a 32-bit value in 32 bits), else the same on kPow10.
inline int digit_count(uint64_t q) {
  if constexpr (sizeof(void *) < 8) return decimal_digit_count(q);
  if (q == 0) return 0;
  const int t = ((64 - __builtin_clzll(q)) * 1233) >> 12;
  return t + (q >= kPow10[t]);
}

// A value below 1000 as its three digit characters behind a byte that is
// not one (so that four bytes are copied at once).
struct DigitTriples {
  unsigned char chars[1000][4];
  constexpr DigitTriples() : chars() {
    for (int v = 0; v < 1000; ++v) {
      chars[v][1] = static_cast<unsigned char>('0' + v / 100);
      chars[v][2] = static_cast<unsigned char>('0' + v / 10 % 10);
      chars[v][3] = static_cast<unsigned char>('0' + v % 10);
    }
  }
};
constexpr DigitTriples kDigitTriples;

// x below 10^6 as its six digit characters at p; p[-1] is overwritten too.
// (The right half first: each copy's first byte lands on the digit before.)
inline void put_chars6(unsigned char *p, uint32_t x) {
  const uint32_t high = x / 1000;
  memcpy(p + 2, kDigitTriples.chars[x - high * 1000], 4);
  memcpy(p - 1, kDigitTriples.chars[high], 4);
}

// 0xFF before index kPlainRoom, 0 from there on: the eight bytes at
// kPlainRoom + at - end are those of a word at position at that lie before
// position end.
struct FillBytes {
  unsigned char b[2 * edit::kPlainRoom + 8];
  constexpr FillBytes() : b() {
    for (int i = 0; i < edit::kPlainRoom; ++i) b[i] = 0xFF;
  }
};
constexpr FillBytes kFillBytes;

// Word x of an edit, from the digit characters in buf; before points
// kPlainRoom - (the end of the suppressed part) into kFillBytes. (The
// bytes as they lie in memory.)
template <bool kFar>
inline uint64_t edit_word(const PlainLayout &l, const EditWord &x, const unsigned char *buf,
                          const unsigned char *before) {
  uint64_t w, filled;
  memcpy(&w, buf + x.from, 8);
  memcpy(&filled, before + x.at, 8);  // bytes all alike: the same in either byte order
#if __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
  w = __builtin_bswap64(w);
#endif
  uint64_t m;
  if (kFar) {
    m = w & x.move[0];
    w = (w ^ m) | m << 32;
  }
  m = w & x.move[1];
  w = (w ^ m) | m << 16;
  m = w & x.move[2];
  w = (w ^ m) | m << 8;
  w |= x.marks;
  w ^= (w ^ l.fill) & filled & x.keep;
#if __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
  w = __builtin_bswap64(w);
#endif
  return w;
}

// The words of l into out.
template <bool kFar>
inline void edit_words(const PlainLayout &l, const unsigned char *buf, const unsigned char *before,
                       unsigned char *out) {
  const EditWord *x = l.word;
  if (l.words == 2) {  // the usual nine to sixteen positions
    const uint64_t w0 = edit_word<kFar>(l, x[0], buf, before), w1 = edit_word<kFar>(l, x[1], buf, before);
    memcpy(out, &w0, 8);
    memcpy(out + x[1].at, &w1, 8);
  } else if (l.positions >= 8) {
    for (int i = 0; i < l.words; ++i) {
      const uint64_t w = edit_word<kFar>(l, x[i], buf, before);
      memcpy(out + x[i].at, &w, 8);
    }
  } else if (l.positions > 0) {
    const uint64_t w = edit_word<kFar>(l, x[0], buf, before);
    unsigned char b[8];
    memcpy(b, &w, 8);
    for (int o = 0; o < l.positions; ++o) out[o] = b[o];
  }
}

// The positions of l from q, as the general edit writes them (the
// templates laid in for the characters in force).
void edit_plain(const PlainLayout &l, uint64_t q, unsigned char *out) {
  if (q >= kPow10[l.digits]) [[unlikely]] q %= kPow10[l.digits];  // the high-order digits are dropped
  // The picture's digits only, six at a time from the right: the buffer's
  // digits before them are not read.
  unsigned char space[1 + kDigitBuffer];
  unsigned char *const buf = space + 1, *const end = buf + kDigitChars;
  if (l.digits <= 6) {
    put_chars6(end - 6, static_cast<uint32_t>(q));
  } else {
    const uint64_t high = q / 1000000;
    put_chars6(end - 6, static_cast<uint32_t>(q - high * 1000000));
    if (l.digits <= 12) {
      put_chars6(end - 12, static_cast<uint32_t>(high));
    } else {
      const uint64_t top = high / 1000000;
      put_chars6(end - 12, static_cast<uint32_t>(high - top * 1000000));
      put_chars6(end - 18, static_cast<uint32_t>(top));
    }
  }
  const uint64_t zeros = 0;
  memcpy(end, &zeros, 8);
  const unsigned char *before = kFillBytes.b + edit::kPlainRoom - l.suppress_end[digit_count(q)];
  if (l.far) [[unlikely]]
    edit_words<true>(l, buf, before, out);
  else
    edit_words<false>(l, buf, before, out);
}

// -1, 0 or 1 as b is below, equal to or above a (zero has no sign).
// Aligned on the smaller scale: the value with fewer places times a power
// of ten, beyond 64 bits the larger (the other is below 10^18).
[[gnu::always_inline]] inline int compare(const Value &b, const Value &a) {
  uint64_t mb = b.magnitude, ma = a.magnitude;
  if (b.scale == a.scale) [[likely]] {
    // (Both below 10^18: signed values, a negative zero made zero.)
    const int64_t sb = b.negative ? -static_cast<int64_t>(mb) : static_cast<int64_t>(mb);
    const int64_t sa = a.negative ? -static_cast<int64_t>(ma) : static_cast<int64_t>(ma);
    return (sb > sa) - (sb < sa);
  }
  if (b.scale > a.scale) {
    if (mul_overflow64(mb, kPow10[b.scale - a.scale], &mb)) mb = ~0ull;
  } else if (a.scale > b.scale) {
    if (mul_overflow64(ma, kPow10[a.scale - b.scale], &ma)) ma = ~0ull;
  }
  const bool nb = b.negative && mb != 0, na = a.negative && ma != 0;
  if (nb != na) return nb ? -1 : 1;
  const int m = (mb > ma) - (mb < ma);
  return nb ? -m : m;
}

// opA as the last store's load of its receiver leaves it (AloadStd for an
// entry that is not thread-relative, no subscript pending), and the scale
// the store sets.
inline void receiver_into_a(const StdDescriptor &d) {
  q_decimal = static_cast<int16_t>(d.scale);
  opA.address = reinterpret_cast<unsigned char *>(static_cast<uintptr_t>(d.address));
  opA.size = d.size;
  opA.type = d.type;
  opA.digits = d.digits;
  opA.scale = d.scale;
  opA.state = 0;
  opA.valueInside = 0;
}

// opB as the load of a statement leaves it: LdBNum of descriptor operand
// x, or LdBNumI of std entry x.
void load_b_as_left(uint32_t x, bool from_std, int64_t offset = 0) {
  if (from_std) {
    Arca.index = offset;  // its subscript, which the load uses up
    load_std_indexed(&opB, static_cast<int>(x));
    ops::LdBNumI(&opB, running_cvt());
    return;
  }
  OperandRecord *saved = opPtr;
  opPtr = &opB;
  A_load_op(x);
  opPtr = saved;
  ops::LdBNum(&opB, running_cvt());
}

// The region's last comparison, from its plan: the operands it loads and
// compares with.
void keep_compared(Carry &c);

// opA and opB as the comparison's instructions leave them: the load and
// the compare made again (the items' bytes are those the comparison read,
// as no statement came after it; its result is the one the region set).
[[gnu::noinline, gnu::cold]] void compared_into_a(Carry &c) {
  keep_compared(c);
  const int16_t result = comp_result;
  if (!c.compared_b_made) load_b_as_left(c.compared_x, c.compared_x_std, c.compared_x_offset);
  ops::CmpNumBA(static_cast<int>(c.compared_y));
  comp_result = result;
}

// opA as the region's last arithmetic statement leaves it, before
// anything that may read it.
inline void a_as_left(Carry &c) {
  if (c.into_a) receiver_into_a(*c.into_a);
}
// The same as the region ends, the loop going on at pc (null: not known):
// behind a comparison, opA and opB as it leaves them, unless the
// instructions from pc give opA a new value before reading it.
// As a region ends behind a comparison (the loop going on at pc; null:
// its jump still to be made), opA and opB as the comparison leaves them,
// unless the instructions from pc give opA a new value before reading it.
[[gnu::noinline]] void compared_at_end(const ProgramRecord *rec, Carry &c, const unsigned char *pc) {
  if (!pc || !reloads_a(rec, pc)) compared_into_a(c);
}

// ---- Plans: what a statement's code bytes and descriptors say, made once
// per place and kept while the code stays (g_generation); the descriptor
// bytes, std entries and pictures they rely on are checked at every use.

enum PlanKind : uint8_t { kNotAStatement, kArith, kCompare, kEdit, kFloatAdd };

// A std entry a plan uses: its index and the fields it relies on (the
// address is read at every use: call binding patches LINKAGE entries).
struct StdUse {
  uint16_t index;
  uint32_t fields;
  Item item;  // as the entry gave it, but for the address and size, read at each use
};
inline uint32_t fields_of(const StdDescriptor &d) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  // The four bytes lie side by side: one load.
  static_assert(offsetof(StdDescriptor, digits) == offsetof(StdDescriptor, type) + 1 &&
                offsetof(StdDescriptor, scale) == offsetof(StdDescriptor, type) + 2 &&
                offsetof(StdDescriptor, flags) == offsetof(StdDescriptor, type) + 3);
  uint32_t f;
  memcpy(&f, &d.type, 4);
  return f;
#else
  return static_cast<uint32_t>(d.type) | static_cast<uint32_t>(d.digits) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(d.scale)) << 16 |
         static_cast<uint32_t>(d.flags) << 24;
#endif
}

// A subscript on a std operand: the index instruction in front of the
// instruction that uses it (SetIdx1Uns, SetIdx1UnsI, SetIdx1Bin2I, or
// ReuseIdx1 taking the last index set again), as its code bytes say.
enum SubKind : uint8_t { kSubNone, kSubUns, kSubUnsI, kSubBin2I, kSubReuse };
struct Sub {
  uint8_t kind;    // SubKind
  uint8_t mult;    // b1: the element size
  int8_t add;      // b2: added to the subscript's value
  uint8_t digits;  // b3 (SetIdx1Uns*): the subscript's digit bytes
  uint16_t n;      // the data offset (SetIdx1Uns) or the address-table entry
};
// The display digits one subscript may have.
constexpr int kMaxSubDigits = 8;

// The index instruction at p, when it is one of those (its length; 0:
// none).
int parse_sub(const unsigned char *p, Sub *s) {
  *s = Sub{kSubNone, 0, 0, 0, 0};
  switch (p[0]) {
    case SetIdx1Uns:
    case SetIdx1UnsI:
      if (p[5] < 1 || p[5] > kMaxSubDigits) return 0;
      *s = Sub{p[0] == SetIdx1Uns ? kSubUns : kSubUnsI, p[3], static_cast<int8_t>(p[4]), p[5], be16(p + 1)};
      return 6;
    case SetIdx1Bin2I:
      *s = Sub{kSubBin2I, p[3], static_cast<int8_t>(p[4]), 0, be16(p + 1)};
      return 5;
    case ReuseIdx1:
      s->kind = kSubReuse;
      return 1;
    default:
      return 0;
  }
}

// Whether [at, at + bytes) lies within data segment 0 of the running
// program: a subscripted item or element outside it is left to the
// instructions (whose guarded areas report the fault).
inline bool within_data(const InterpProgram *pg, const ProgramRecord *rec, const unsigned char *at, uint64_t bytes) {
  const uintptr_t b = reinterpret_cast<uintptr_t>(pg->dseg[0]), a = reinterpret_cast<uintptr_t>(at);
  return pg->dseg[0] && a >= b && a - b <= rec->dseg_size[0] && bytes <= rec->dseg_size[0] - (a - b);
}

// The offset the index instruction s gives, as it computes it (*saved: the
// last index set, which it sets too); false, with nothing changed, when
// the subscript item lies outside the data or is not a display integer.
bool sub_offset(const InterpProgram *pg, const ProgramRecord *rec, const Sub &s, int64_t *saved, int64_t *offset) {
  if (s.kind == kSubReuse) {
    *offset = *saved;
    return true;
  }
  const unsigned char *p;
  if (s.kind == kSubUns) {
    p = pg->dseg[0] + s.n;
  } else {
    if (s.n > rec->indirect_count || !Aindirects) return false;
    p = Aindirects[s.n];
  }
  int64_t v;
  if (s.kind == kSubBin2I) {
    if (!within_data(pg, rec, p, 2)) return false;
    v = be16(p);
  } else {
    if (!within_data(pg, rec, p, s.digits)) return false;
    v = 0;
    for (int i = 0; i < s.digits; ++i) {
      const unsigned d = static_cast<unsigned>(p[i]) - '0';
      if (d > 9) return false;
      v = v * 10 + d;
    }
  }
  *offset = *saved = (v + s.add) * s.mult;
  return true;
}

// A subscripted operand: its item at the element the offset addresses,
// with no id (its values are not carried; a store through it drops those
// it overlaps); false when the element does not lie within the data.
inline bool at_element(const InterpProgram *pg, const ProgramRecord *rec, Item *it, int64_t offset) {
  it->address += offset;
  it->id = kNoId;
  return within_data(pg, rec, it->address, extent_of(*it));
}

// A subscript as a round's check finds it: the address of its bytes
// (ReuseIdx1: none), which lie within the data, and the offsets from
// low to high that keep its operand's element within the data. Neither
// changes within a round: no statement of a region writes the address
// table, and the data stays where it is.
struct SubNow {
  const unsigned char *at;
  int64_t low, high;
};

// The SubNow of subscript s on the operand whose item is it; false when
// the subscript's bytes lie outside the data or no element fits.
bool resolve_sub(const InterpProgram *pg, const ProgramRecord *rec, const Sub &s, const Item &it, SubNow *q) {
  const unsigned char *at = nullptr;
  if (s.kind == kSubUns) {
    at = pg->dseg[0] + s.n;
  } else if (s.kind != kSubReuse) {
    if (s.n > rec->indirect_count || !Aindirects) return false;
    at = Aindirects[s.n];
  }
  if (!pg->dseg[0] || (at && !within_data(pg, rec, at, s.kind == kSubBin2I ? 2 : s.digits))) return false;
  const uint64_t size = rec->dseg_size[0], extent = extent_of(it);
  if (extent > size) return false;
  const int64_t base = reinterpret_cast<intptr_t>(pg->dseg[0]) - reinterpret_cast<intptr_t>(it.address);
  *q = SubNow{at, base, base + static_cast<int64_t>(size - extent)};
  return true;
}

// sub_offset and at_element's test for a subscript resolved in this
// round as q: the offset (*saved: the last index set), false when a
// display subscript has a byte that is no digit or the element would
// leave the data.
[[gnu::always_inline]] inline bool quick_offset(const Sub &s, const SubNow &q, int64_t *saved, int64_t *offset) {
  int64_t o;
  if (s.kind == kSubReuse) {
    o = *saved;
  } else {
    const unsigned char *p = q.at;
    // (At most kMaxSubDigits digits: on 32-bit words 32 bits hold the
    // value and the sum, the product takes one widening multiply.)
    std::conditional_t<sizeof(void *) < 8, int32_t, int64_t> v;
    if (s.kind == kSubBin2I) {
      v = be16(p);
    } else {
      v = 0;
      for (int i = 0; i < s.digits; ++i) {
        const unsigned d = static_cast<unsigned>(p[i]) - '0';
        if (d > 9) return false;
        v = v * 10 + static_cast<decltype(v)>(d);
      }
    }
    o = *saved = static_cast<int64_t>(v + s.add) * s.mult;
  }
  if (o < q.low || o > q.high) return false;
  *offset = o;
  return true;
}

// A descriptor operand: the item, and the descriptor bytes it came from.
struct DescUse {
  Item item;
  uint32_t operand;
  uint8_t used;  // bytes of the descriptor read
  unsigned char bytes[8];
};

struct Plan;

// Where the code goes on behind a statement, worked out when its plan is
// made (the code stays while the plan does): the Jmps from the way's first
// instruction followed, within the code, up to the first instruction that
// is not one (or the kMaxHopJumps-th), and the plan slot of the statement
// found there. The slot is only where that plan would be: whether it holds
// it is asked until it is found so (see made and plan_at).
constexpr uint32_t kMaxHopJumps = 8;
struct Hop {
  unsigned char *from;  // the way's first instruction
  unsigned char *to;    // where the Jmps lead
  Plan *plan;           // slot_of(to) when a statement starts there; else g_no_plan, which holds none
  // g_made when the slot was found holding the plan of the statement at
  // to (0: none): it holds it while no plan is made.
  uint32_t made;
  uint8_t jumps;  // the Jmps between, each one instruction
  // A way's: the instructions from the statement's first to the next
  // one's (the statement's, as its plan counts them, and the Jmps).
  uint8_t lead;
  bool join;  // a PerformR or ParaEndR at to
#if UINTPTR_MAX <= 0xFFFFFFFFu
  uint8_t pad[12];  // 32-bit pointers: padded to the same power of two
#endif
};
static_assert(sizeof(Hop) == 32, "a way is found by a shift");
// With this many instructions left, any statement, its way and the
// statement behind fit.
constexpr uint32_t kRoomy = kLongestStatement + kMaxHopJumps + 1 + kMaxHopJumps + kLongestStatement;
// A comparison's two ways by the condition it sets (0 or 1); another
// statement's one way is hop[0]. When a way leads to a PerformR or
// ParaEndR, hop[way + kAfter]: where that led the last time (its from;
// null: none yet), and the hop on from there (the PERFORM's paragraph, the
// return of the paragraph end depend on the descriptor bytes and the
// stack, so the hop is kept by the place).
constexpr int kAfter = 2;
struct Ways {
  Hop hop[2 * kAfter];
};

// An arithmetic statement's own part of its plan. Every scale is the
// items', so each step's alignment, the rounding and each receiver's shift
// are worked out with the plan; how each receiver is written (its address
// and width, the sign nibbles of the running settings) and where the
// carried values lie, once per round of checks.
enum ArithPut : uint8_t { kPutPacked, kPutDisplay, kPutPackedLong, kPutBinary, kPutSeparate };
// How write_plain_at makes a receiver's bytes, chosen at each round's
// check: the commonest widths each in one straight line, the item's bytes
// made as one word (the first byte in its low eight bits) and written in
// one or two stores; the rest out of line (write_other).
enum StoreForm : uint8_t {
  kFormPacked4,   // packed of 4 to 8 bytes: bcd16, two stores of four bytes
  kFormBinary2,   // binary of 2 bytes: one store
  kFormPair,      // display of 2 digits: a pair of characters from the table
  kFormDisplay4,  // display of 4 to 8 digits: digit_chars8, two stores of four
  kFormPacked2,   // packed of 2 or 3 bytes: bcd8, two stores of two
  kFormBinary4,   // binary of 4 to 8 bytes: two stores of four
  kFormDigit,     // display of 1 digit
  kFormOther,
};
struct ArithTo {
  // The result aligned on the receiver: divided by 10^k (its scale below
  // the receiver's; magic 0: not), the digits below bound kept, then
  // times up (its scale above the receiver's).
  Reciprocal down;
  uint64_t bound;
  uint64_t up;
  // From each round's check:
  unsigned char *at;
  Value *slot;              // the carried value (id kNoId: none)
  const Ids *clears;        // the ids its store leaves without a value (g_items)
  uint8_t put;       // ArithPut
  uint8_t form;      // StoreForm
  uint8_t bytes;     // display: the digits; packed: the bytes; binary: the width
  uint8_t id;        // for the values carried (kNoId: none)
  // Items of up to eight bytes: the shift that puts the item's bytes into
  // the word (packed and binary: to its top before the byte swap, with
  // room for the sign nibble; display: its digits down to the low bytes),
  // and put_word's tail. kPutPackedLong: the shift (4 before a sign, 0
  // without).
  uint8_t shift, tail;
  // Whether a load reads the value back, as for as[].keeps but whatever
  // the id (for an element's, found at the store): bit p by polarity p,
  // bit 2 + p when it reads it negative.
  uint8_t back;
  // By polarity (1: a negative value that is not zero): the sign nibble
  // (packed, at its place in the word), character (kPutSeparate) or the
  // mask that negates (signed binary: all ones);
  // the id's bit when a load reads the value back (a binary item, or a
  // sign nibble it does not take: 0), and whether it reads it negative.
  struct {
    uint64_t sign;
    Ids keeps;
    bool negative;
  } as[2];
};
struct ArithPlan {
  bool multiply[kMaxSteps];
  bool subtract[kMaxSteps];
  bool scaled[kMaxSteps];      // an add whose two scales differ: multiplied by
  uint64_t scale_acc[kMaxSteps], scale_op[kMaxSteps];  // these powers of ten (1: not)
  // The last step a multiply whose product may pass 18 digits (or 18
  // places: scale below -18, then always): taken on 128 bits, as the
  // digit form keeps it (at most half its work length of digits), straight
  // into the receivers. wide_scale: the product's.
  bool wide;
  int8_t wide_scale;
  int8_t div_scale;  // the dividend's scale (the accumulator's before the DivideAB)
  uint8_t half;  // from each round's check: half the work length
  // ROUNDED: the digits it drops (0: none), 10^drop, half of it.
  uint8_t round_drop;
  Reciprocal round_div;
  uint64_t round_unit, round_half;
  ArithTo to[kMaxStores];
  // From each round's check: the carried-value bits of the loaded item
  // (0) and of the steps' operands (carried_bit) and their carried values;
  // every receiver a display or packed item with an id (run_arith's own
  // path may write it); the entry opA is to hold.
  Ids carried[1 + kMaxSteps];
  const Value *from[1 + kMaxSteps];
  Ids needs;  // all of those bits (kNeverCarried, never set, for an operand that is never carried)
  bool plain;
  // plain, opB dead behind, at most one step, one receiver, no ROUNDED:
  // arith_quick's form; and the subscripted short path's common shape
  // with opB dead behind (arith_subscripted_one).
  bool quick, sub_one;
  bool extra;  // a DIVIDE, ON SIZE ERROR or a product beyond 18 places: run_arith_extra
  // DIVIDE x BY y GIVING receivers with ids (and REMAINDER), unsubscripted,
  // no ON SIZE ERROR: run_divide_plain's.
  bool div_plain;
  // Subscripted and not extra: run_arith_subscripted's while the round
  // resolved every subscript and opB is dead behind it.
  bool sub_short;
  const StdDescriptor *into_a;
};

struct Plan {
  unsigned char *pc;    // the statement's first instruction; null: empty
  uint32_t generation;  // g_generation when it was made
  // The round of checks in which its descriptor bytes, std entries and
  // picture were last found as planned (0: none); now: the std entries'
  // items as they were found then, edit_to the edited receiver.
  uint32_t checked;
  const ProgramRecord *rec;  // the program, and its data (a reentrant copy shares the code)
  const unsigned char *dseg0;
  uint8_t kind;
  uint8_t steps, stores, instructions;
  bool from_item;  // LdBNum or LdBNumI (else LdBOne)
  bool from_std;   // LdBNumI: x.item from the std entry xs, its operand the entry's index
  bool rounding;
  int8_t round_e;
  uint8_t holds;     // the comparison's results (-1, 0, 1 as bits 0 to 2) that set the condition
  // A comparison neither of whose ways leads to a statement or a join: a
  // region of it alone would have to make the load and the compare again
  // as it ends (opA, opB), so it is left to the instructions.
  bool lone;
  uint8_t ops[kMaxSteps];
  // DIVIDE (one DivideAB step): its quotient places, and whether the
  // remainder follows (LdBRemain and its store as a second receiver).
  bool divides;
  uint8_t div_places;
  bool remainder;
  // ON SIZE ERROR: one StNumSizBA receiver, its conditional jump behind
  // it (counted: the loop runs it as an instruction); next is the jump,
  // and the statement has two ways, as a comparison.
  bool sized;
  // What the last check worked the arithmetic's receivers and carried
  // values out from (derived: once done): the settings, and each item's
  // address, width and id as the std entries gave them. A later check that
  // finds them the same keeps what it worked out.
  bool derived;
  const CvtInfo *derived_cvt;
  uint16_t derived_flags;
  int16_t derived_work;
  uint8_t derived_xid;
  uint8_t derived_id[kMaxSteps + kMaxStores];
  int derived_size[kMaxSteps + kMaxStores];
  const unsigned char *derived_at[kMaxSteps + kMaxStores];
  ArithPlan arith;
  StdUse std[kMaxSteps + kMaxStores];  // the steps' operands, then the receivers
  Item now[kMaxSteps + kMaxStores];
  unsigned char *edit_to;
  DescUse x, y;
  StdUse xs;
  // Subscripts: on the loaded item (LdBNumI) and on each std use (parallel
  // to std); subscripted: any of them.
  bool subscripted;
  Sub sub_x;
  // From each round's check (subs_quick: of every subscript): where the
  // subscript's bytes lie and the offsets that keep its element within
  // the data (see resolve_sub).
  bool subs_quick;
  SubNow sub_now_x;
  // A comparison's, from each round's check: which form run_compare
  // takes (CmpForm), and the extent of the loaded item's elements.
  uint8_t cmp_form;
  // And the carried-value bits compare_quick needs (the compared item's,
  // the loaded plain item's; bit 31, never set, where it cannot take the
  // comparison: another form, an item without an id).
  Ids cmp_needs;
  uint32_t x_extent;
  uint64_t x_form;  // element_form of the loaded item's elements
  SubNow sub_now[kMaxSteps + kMaxStores];
  Sub sub[kMaxSteps + kMaxStores];
  // From each round's check of a subscripted statement: the bytes each
  // use's elements take (extent_of its item), so that a use finds its
  // element's id without working the extent out again.
  uint32_t sub_extent_x;
  uint32_t sub_extent[kMaxSteps + kMaxStores];
  uint64_t sub_form_x, sub_form[kMaxSteps + kMaxStores];  // element_form of each
  uint32_t edit_size, edit_picture;  // the edited receiver's size and picture word
  uint8_t edit_id;                   // and its id for the carried values
  PlainLayout edit;                  // its picture compiled
  int16_t edit_low;                  // the weight of its last digit
  uint8_t edit_carry;                // edit_id while it stands for edit_to's bytes, else kNoId
  uint8_t picture_length;            // and the picture bytes it was compiled from
  unsigned char picture[edit::kPlainPictureBytes];
  unsigned char *next;               // behind the statement (a comparison: its jump)
  // Whether opB is read before it is loaded again once the statement is
  // done: known when the plan is made, or (through a paragraph end, which
  // depends on the PERFORM stack) asked at each use.
  uint8_t b_after;
  // A comparison whose opB is read behind it on one way only (kBRead): bit
  // c set when the way it takes on condition c gives opB a new value first.
  uint8_t b_way_dead;
  // kBAsk: the last answer, and the PERFORM stack's top entry it was found
  // with (its end number, or kNoTop; its return address), which is all the
  // walk reads of the stack.
  bool asked_dead;
  uint32_t asked_end;
  uint64_t asked_return;
  Ways ways;  // where the region goes on behind it
};
constexpr uint32_t kNoTop = 0x10000;
enum BAfter : uint8_t { kBDead, kBRead, kBAsk };
// How run_compare takes a comparison checked in this round: through
// run_compare_general; a plain load whose opB is dead or read on one way;
// a subscripted load resolved in the round whose opB is dead.
enum CmpForm : uint8_t { kCmpGeneral, kCmpPlain, kCmpElement };


// A statement's way on condition c (0 or 1) as a branch on it, not a
// select: the statements behind each way then run with the outcome in the
// branch history, as the compiled program's jump puts it there, and their
// own branches (the next plan's kind, its checks) are guessed with it.
[[gnu::always_inline]] inline Hop *way_on(Hop *hop, int c) {
  if (c) {
    asm volatile("");  // (kept a branch)
    return hop + 1;
  }
  return hop;
}

void keep_compared(Carry &c) {
  const Plan *pl = c.compared_pl;
  if (!pl) return;
  c.compared_x = pl->x.operand;
  c.compared_x_std = pl->from_std;
  c.compared_y = pl->y.operand;
  if (!pl->subscripted) c.compared_x_offset = 0;
  c.compared_kept = true;
  c.compared_pl = nullptr;
}

// Where the last region stopped at a statement it did not take (the loop
// then runs that statement's instructions without asking again).
unsigned char *g_declined = nullptr;

// The plans start as zero bytes (an empty plan: a null pc, no kind) and
// are not constructed, so that a start writes none of the table's pages
// (a constructor would run over all of it when the library is loaded).
template <class T>
union ZeroStart {
  T value;
  constexpr ZeroStart() {}
};
static_assert(std::is_trivially_destructible_v<Plan>);

constexpr int kPlanSlotBits = 10;
constexpr int kPlanSlots = 1 << kPlanSlotBits;
ZeroStart<Plan[kPlanSlots]> g_plan_table;
Plan (&g_plans)[kPlanSlots] = g_plan_table.value;
// Where a way that leads to no statement points: it holds no plan (its pc
// stays null), so the test for the plan at a place fails there.
ZeroStart<Plan> g_no_plan_store;
Plan &g_no_plan = g_no_plan_store.value;
// Plans made so far (see plan_at; 0 stands for none found).
uint32_t g_made = 1;

inline Plan &slot_of(const unsigned char *pc) {
  return g_plans[slot_index<kPlanSlotBits>(pc)];
}

// A descriptor operand that is a plain item of data segment 0.
bool desc_use(const InterpProgram *pg, uint32_t operand, DescUse *u) {
  const unsigned char *p = pg->desc + 2 * static_cast<size_t>(operand);
  if ((p[0] & 0x80) && pg->version < 73) return false;  // other segments: not planned
  if (!desc_item(pg, operand, &u->item)) return false;
  give_id(&u->item);
  u->operand = operand;
  u->used = (p[0] & 0x80) ? 8 : 6;
  memcpy(u->bytes, p, u->used);
  return true;
}
inline bool desc_same(const InterpProgram *pg, const DescUse &u) {
  // Fixed-size reads of exactly the bytes used (6 or 8).
  const unsigned char *p = pg->desc + 2 * static_cast<size_t>(u.operand);
  uint32_t a, b;
  uint16_t c, d;
  memcpy(&a, p, 4);
  memcpy(&b, u.bytes, 4);
  memcpy(&c, p + 4, 2);
  memcpy(&d, u.bytes + 4, 2);
  if (a != b || c != d) return false;
  if (u.used == 6) return true;
  memcpy(&c, p + 6, 2);
  memcpy(&d, u.bytes + 6, 2);
  return c == d;
}

bool std_use(const ProgramRecord *rec, int index, StdUse *u) {
  Item it;
  if (!std_item(rec, index, &it)) return false;
  give_id(&it);
  *u = StdUse{static_cast<uint16_t>(index), fields_of(rec->std[index]), it};
  return true;
}
// The item of a planned std entry, when the entry still says what it said.
// Its id goes with it only while the entry's address and size are those
// the id was given for (call binding moves LINKAGE entries), so that the
// carried values never need to check the bytes of an id again.
inline bool std_now(const ProgramRecord *rec, const StdUse &u, Item *it) {
  const StdDescriptor &d = rec->std[u.index];
  if (fields_of(d) != u.fields) [[unlikely]] return false;
  *it = u.item;
  unsigned char *const at = reinterpret_cast<unsigned char *>(static_cast<uintptr_t>(d.address));
  if (at != u.item.address || static_cast<int>(d.size) != u.item.size) [[unlikely]] {
    if (!at) return false;
    it->address = at;
    it->size = static_cast<int>(d.size);
    it->id = kNoId;
  }
  return true;
}

// n bytes alike, compared a word at a time (for these short runs the
// library's compare costs more than the bytes).
inline bool same_bytes(const unsigned char *a, const unsigned char *b, int n) {
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t x, y;
    memcpy(&x, a + i, 8);
    memcpy(&y, b + i, 8);
    if (x != y) return false;
  }
  for (; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// The walks after the statement: a comparison's two ways, or the
// instruction behind it.
[[gnu::noinline]] bool b_dead_now(const ProgramRecord *rec, const Plan &pl, bool *stacked) {
  if (pl.kind != kCompare && !pl.sized) return reloads_b(rec, pl.next, stacked);
  const unsigned char *after = pl.next + 3;
  return reloads_b(rec, after, stacked) &&
         reloads_b(rec, after + static_cast<int16_t>(be16(pl.next + 1)), stacked);
}

[[gnu::noinline]] bool starts_indexed(const unsigned char *pc, uint64_t room) {
  const uint64_t len = pc[0] == SetIdx1Uns || pc[0] == SetIdx1UnsI ? 6 : pc[0] == SetIdx1Bin2I ? 5 : 0;
  return len && room > len && pc[len] == LdBNumI;
}

// A statement's first instruction: LdBNum, LdBNumI, or Ext LdBOne; or
// (the code's bytes from pc on known: room) the subscript in front of its
// LdBNumI.
inline bool index_front(uint8_t op) { return op == SetIdx1Uns || op == SetIdx1UnsI || op == SetIdx1Bin2I; }
inline bool starts_statement(const unsigned char *pc, uint64_t room = 0) {
  if (pc[0] == LdBNum || pc[0] == LdBNumI || (pc[0] == Ext && pc[1] == kExtLdBOne)) return true;
  return room != 0 && index_front(pc[0]) && starts_indexed(pc, room);
}

// The Jmps from `from` on, as the region's walk would follow them.
[[gnu::noinline]] Hop hop_from(const ProgramRecord *rec, unsigned char *from) {
  const unsigned char *const code = rec->cseg[0];
  // Where a whole instruction of three bytes fits: offsets below this.
  const uint64_t starts = rec->cseg_size[0] >= 3 ? rec->cseg_size[0] - 2 : 0;
  Hop h{};  // (made 0: not found yet)
  h.from = h.to = from;
  h.plan = &g_no_plan;
  unsigned char *pc = from;
  while (static_cast<uint64_t>(pc - code) < starts) {
    if (starts_statement(pc, rec->cseg_size[0] - static_cast<uint64_t>(pc - code))) {
      h.plan = &slot_of(pc);
      break;
    }
    if (pc[0] == PerformR || pc[0] == ParaEndR) {
      h.join = true;
      break;
    }
    if (pc[0] != Jmp || h.jumps == kMaxHopJumps) break;
    pc += 3 + static_cast<int16_t>(be16(pc + 1));
    ++h.jumps;
  }
  h.to = pc;
  return h;
}

// The ways behind the statement of pl (its kind, instructions and next made).
void make_ways(const ProgramRecord *rec, Plan *pl) {
  Ways &w = pl->ways;
  w.hop[kAfter].from = w.hop[kAfter + 1].from = nullptr;
  if (pl->kind != kCompare && !pl->sized) {
    w.hop[0] = w.hop[1] = hop_from(rec, pl->next);
  } else {
    // The conditional jump: JmpC jumps on condition 1, JmpNC on 0.
    unsigned char *const jump = pl->next;
    const Hop over = hop_from(rec, jump + 3);
    const Hop taken = hop_from(rec, jump + 3 + static_cast<int16_t>(be16(jump + 1)));
    const bool on_one = jump[0] == JmpC;
    w.hop[0] = on_one ? over : taken;
    w.hop[1] = on_one ? taken : over;
  }
  for (int i = 0; i < kAfter; ++i) w.hop[i].lead = static_cast<uint8_t>(pl->instructions + w.hop[i].jumps);
  const auto nowhere = [](const Hop &h) { return h.plan == &g_no_plan && !h.join; };
  pl->lone = pl->kind == kCompare && nowhere(w.hop[0]) && nowhere(w.hop[1]);
}

// An arithmetic statement's alignments, rounding and receiver shifts, from
// the scales of its items; false when it can never be taken (a product
// with more than 18 fraction digits).
bool plan_arith(Plan *pl) {
  ArithPlan &ap = pl->arith;
  int s = pl->from_item ? pl->x.item.scale : 0;  // LdBOne: 1, scale 0
  ap.wide = pl->steps > 0 && pl->ops[pl->steps - 1] == MultAB;
  for (int i = 0; i < pl->steps; ++i) {
    const int as = pl->std[i].item.scale;
    ap.multiply[i] = pl->ops[i] == MultAB;
    ap.subtract[i] = pl->ops[i] == SubAB;
    ap.scaled[i] = false;
    ap.scale_acc[i] = ap.scale_op[i] = 1;
    if (pl->ops[i] == DivideAB) {
      ap.div_scale = static_cast<int8_t>(s);
      // The quotient at its places (the remainder's stores are aligned
      // at run time).
      s = pl->remainder ? 0 : -pl->div_places;
    } else if (ap.multiply[i]) {
      s += as;
      // Beyond 18 places only the last step's product, taken wide.
      if (s < -kMaxDigits && (i != pl->steps - 1 || pl->rounding)) return false;
    } else if (as != s) {
      // Aligned on the smaller scale.
      ap.scaled[i] = true;
      if (as < s) {
        ap.scale_acc[i] = kPow10[s - as];
        s = as;
      } else {
        ap.scale_op[i] = kPow10[as - s];
      }
    }
  }
  ap.wide_scale = static_cast<int8_t>(s);
  ap.round_drop = 0;
  if (pl->rounding && s < pl->round_e) {
    const int drop = pl->round_e - s;  // 1 to 18
    ap.round_drop = static_cast<uint8_t>(drop);
    ap.round_div = kReciprocals.of[drop];
    ap.round_unit = kPow10[drop];
    ap.round_half = kPow10[drop - 1] * 5;
  }
  for (int i = 0; i < pl->stores; ++i) {
    const Item &it = pl->std[pl->steps + i].item;
    ArithTo &t = ap.to[i];
    t.down = Reciprocal{0, 0};
    t.bound = kPow10[it.digits];
    t.up = 1;
    if (s < it.scale) {
      // (Beyond 18 places the product is always taken wide: no reciprocal.)
      if (it.scale - s <= kMaxDigits) t.down = kReciprocals.of[it.scale - s];
    } else if (s > it.scale) {
      const int k = s - it.scale;
      t.bound = k >= it.digits ? 1 : kPow10[it.digits - k];
      t.up = kPow10[k];
    }
  }
  return true;
}

// The std entries of AddAB and StNumBA at body, when both are 8-byte
// native floating items of the data (not thread-relative).
bool float_add_plan(const ProgramRecord *rec, const unsigned char *body, Plan *pl) {
  for (int i = 0; i < 2; ++i) {
    const int index = be16(body + 1 + 3 * i);
    if (static_cast<unsigned>(index - 1) >= rec->std_count) return false;
    const StdDescriptor &d = rec->std[index];
    if (d.type != OP_FLOAT || d.size != 8 || (d.flags & kStdThreadRelative) || d.address == 0) return false;
    Item it{reinterpret_cast<unsigned char *>(static_cast<uintptr_t>(d.address)), d.type, d.digits, d.scale, 8,
            shape_of(d.type, d.digits, d.scale)};
    pl->std[i] = StdUse{static_cast<uint16_t>(index), fields_of(d), it};
  }
  return true;
}

// The plan of the statement at pc, from its code bytes and descriptors
// (once per place: kept out of the statement's own path).
// Whether the code from pc, over Jmps, goes on with a Fill or a LdB: a
// way of a comparison that leads there ends the region or starts a text
// run, and both make opA and opB as the comparison leaves them wherever
// something may read them (compared_at_end, defer_compared), so the
// comparison need not make opB itself for that way (a LdB sets only some
// of its fields, and what follows may read the rest).
bool leads_to_text(const ProgramRecord *rec, const unsigned char *pc) {
  const unsigned char *const base = rec->cseg[0];
  const uint32_t size = rec->cseg_size[0];
  for (int hops = 0; hops < 8; ++hops) {
    if (pc < base || pc + 3 > base + size) [[unlikely]] return false;
    if (pc[0] != Jmp) return pc[0] == Fill || pc[0] == LdB;
    pc += 3 + static_cast<int16_t>(be16(pc + 1));
  }
  return false;
}

// Whether a plan (a statement's, a text statement's, a run's) was made
// for place pc of program record rec over the data and code as they are
// now (else it is made again), and its making for them.
template <class P>
inline bool made_for(const P &pl, const unsigned char *pc, const InterpProgram *pg, const ProgramRecord *rec) {
  return pl.pc == pc && pl.generation == g_generation && pl.rec == rec && pl.dseg0 == pg->dseg[0];
}
template <class P, class Pc>
inline void make_for(P *pl, Pc *pc, const InterpProgram *pg, const ProgramRecord *rec) {
  pl->pc = pc;
  pl->generation = g_generation;
  pl->rec = rec;
  pl->dseg0 = pg->dseg[0];
}

[[gnu::noinline, gnu::cold]] void make_plan(const InterpProgram *pg, const ProgramRecord *rec, unsigned char *pc, Plan *pl) {
  make_for(pl, pc, pg, rec);
  pl->checked = 0;
  pl->kind = kNotAStatement;
  pl->divides = pl->remainder = pl->sized = pl->derived = false;
  const int lead = parse_sub(pc, &pl->sub_x);
  pl->subscripted = lead != 0;
  const unsigned char *const load = pc + lead;
  const bool from_std = load[0] == LdBNumI;
  if (lead && !from_std) return;
  const bool from_item = load[0] == LdBNum || from_std;
  pl->from_item = from_item;
  pl->from_std = from_std;
  unsigned char *const body = pc + lead + (from_item ? 3 : 2);
  const uint8_t first = body[0];
  if (from_std) {
    if (!std_use(rec, be16(load + 1), &pl->xs)) return;
    pl->x.item = pl->xs.item;
    pl->x.operand = pl->xs.index;
  } else if (from_item && !desc_use(pg, be16(pc + 1), &pl->x)) {
    return;
  }
  uint8_t kind = kNotAStatement;
  if (first == CmpNumBEqA || first == CmpNumBGtA || first == CmpNumBLtA) {
    unsigned char *jump = body + 3;
    if (!from_item || (jump[0] != JmpC && jump[0] != JmpNC) || !desc_use(pg, be16(body + 1), &pl->y))
      return;
    pl->holds = first == CmpNumBEqA ? 2 : first == CmpNumBGtA ? 4 : 1;
    pl->next = jump;
    pl->instructions = static_cast<uint8_t>(2 + (lead ? 1 : 0));
    kind = kCompare;
  } else if (first == AddAB && from_item && !lead && body[3] == StNumBA && pl->x.item.scale == 0 &&
             !binary_type(pl->x.item.type) && float_add_plan(rec, body, pl)) {
    // ADD an integer item TO a COMP-2 item (GIVING one): std[0] the
    // accumulator, std[1] the receiver.
    pl->next = body + 6;
    pl->instructions = 3;
    kind = kFloatAdd;
  } else if (first == StNumEditBA && from_item && !lead) {
    const int n = be16(body + 1);
    if (static_cast<unsigned>(n - 1) >= rec->std_count) return;
    const StdDescriptor &d = rec->std[n];
    if (d.type != OP_NUM_EDITED || (d.flags & kStdThreadRelative)) return;
    const unsigned char *pic = pg->desc + 2 * static_cast<uint64_t>(d.word2);
    edit::PlainEdit plain;
    const int used = edit::compile_plain(pic, d.size, &plain);
    if (used == 0 || plain.digits > kMaxDigits) return;
    lay_out(plain, &pl->edit);
    pl->edit_low = static_cast<int16_t>(d.digits + d.scale - plain.digits);
    pl->picture_length = static_cast<uint8_t>(used);
    memcpy(pl->picture, pic, static_cast<size_t>(used));
    pl->std[0] = StdUse{static_cast<uint16_t>(n), fields_of(d), Item{}};
    pl->edit_size = d.size;
    pl->edit_picture = d.word2;
    pl->edit_id = carry_id(reinterpret_cast<unsigned char *>(static_cast<uintptr_t>(d.address)), d.size,
                           shape_of(d.type, d.digits, d.scale));
    pl->next = body + 3;
    pl->instructions = 2;
    kind = kEdit;
  } else {
    unsigned char *p = body;
    int steps = 0, subs = lead ? 1 : 0;
    // An operand's subscript, when the instruction behind it is op.
    const auto sub_before = [&](int use, const uint8_t *ops, int count) {
      const int len = parse_sub(p, &pl->sub[use]);
      if (len == 0) return 0;
      for (int k = 0; k < count; ++k) {
        if (p[len] == ops[k]) {
          ++subs;
          pl->subscripted = true;
          return len;
        }
      }
      pl->sub[use].kind = kSubNone;
      return 0;
    };
    static const uint8_t kStepOps[] = {AddAB, SubAB, MultAB, DivideAB}, kStoreOps[] = {StNumBA};
    for (;;) {
      if (steps == kMaxSteps) {
        pl->sub[steps].kind = kSubNone;
        break;
      }
      const int len = sub_before(steps, kStepOps, 4);
      const unsigned char *q = p + len;
      if (q[0] != AddAB && q[0] != SubAB && q[0] != MultAB && q[0] != DivideAB) break;
      p += len;
      if (!std_use(rec, be16(p + 1), &pl->std[steps])) return;
      if (p[0] == DivideAB) {
        // One DIVIDE a statement, of at most 18 places (or with the
        // remainder, whose places are the digit form's).
        if (pl->divides || (!(p[3] & 1) && (p[3] >> 1) > kMaxDigits)) return;
        pl->divides = true;
        pl->div_places = static_cast<uint8_t>(p[3] >> 1);
        pl->remainder = (p[3] & 1) != 0;
        pl->ops[steps++] = DivideAB;
        p += 4;
        if (pl->remainder) break;  // the quotient's store follows
        continue;
      }
      pl->ops[steps++] = p[0];
      p += 3;
    }
    if (steps < kMaxSteps) pl->sub[steps].kind = kSubNone;
    pl->rounding = p[0] == Round;
    if (pl->rounding) {
      const int e = -static_cast<int16_t>(be16(p + 1));
      if (e > 0 || e < -kMaxDigits) return;  // integer places: the instructions
      pl->round_e = static_cast<int8_t>(e);
      p += 3;
    }
    int stores = 0;
    for (;;) {
      if (stores == kMaxStores) break;
      const int use = steps + stores;
      const int len = sub_before(use, kStoreOps, 1);
      if (p[len] != StNumBA) break;
      p += len;
      if (!std_use(rec, be16(p + 1), &pl->std[use])) return;
      ++stores;
      p += 3;
    }
    if (stores == 0 && p[0] == StNumSizBA && !pl->rounding && !pl->divides && (p[3] == JmpC || p[3] == JmpNC)) {
      // ON SIZE ERROR into a display or packed item with integer places
      // (the size test of the instructions counts the value's integer
      // digits against them).
      if (!std_use(rec, be16(p + 1), &pl->std[steps])) return;
      const Item &r = pl->std[steps].item;
      if (binary_type(r.type) || r.digits + r.scale < 0) return;
      pl->sub[steps].kind = kSubNone;
      pl->sized = true;
      stores = 1;
      p += 3;
    }
    if (stores == 0) return;
    bool remainder_store = false;
    if (pl->remainder) {
      // DIVIDE ... GIVING q REMAINDER r: one quotient receiver, then
      // LdBRemain (Ext 34) and the remainder's store, unsubscripted.
      if (pl->rounding || stores != 1 || p[0] != Ext || p[1] != kExtLdBRemain || p[2] != StNumBA) return;
      if (!std_use(rec, be16(p + 3), &pl->std[steps + 1])) return;
      pl->sub[steps + 1].kind = kSubNone;
      stores = 2;
      remainder_store = true;
      p += 5;
    }
    // A subscript behind a store would read what that store may have
    // written: only the first receiver takes one.
    for (int i = 1; i < stores; ++i)
      if (pl->sub[steps + i].kind != kSubNone) return;
    // A DIVIDE whose operands may be binary is the instructions' (their
    // binary path keeps other records).
    if (pl->divides) {
      if (!from_item || binary_type(pl->x.item.type)) return;
      for (int i = 0; i < steps; ++i)
        if (binary_type(pl->std[i].item.type)) return;
    }
    pl->steps = static_cast<uint8_t>(steps);
    pl->stores = static_cast<uint8_t>(stores);
    const int count = 1 + steps + (pl->rounding ? 1 : 0) + stores + subs + (remainder_store || pl->sized ? 1 : 0);
    if (count > kLongestStatement) return;
    pl->instructions = static_cast<uint8_t>(count);
    pl->next = p;
    if (!plan_arith(pl)) return;
    kind = kArith;
  }
  // The code after the statement is read once too: the plan holds while
  // the code does, as g_generation tells.
  pl->kind = kind;
  bool stacked = false;
  const bool dead = b_dead_now(rec, *pl, &stacked);
  pl->b_after = stacked ? kBAsk : dead ? kBDead : kBRead;
  pl->b_way_dead = 0;
  if (kind == kCompare && pl->b_after == kBRead) {
    // Each way on its own (one through a paragraph end counts as read).
    const unsigned char *jump = pl->next;
    const unsigned char *over = jump + 3, *taken = over + static_cast<int16_t>(be16(jump + 1));
    const bool on_one = jump[0] == JmpC;
    for (int cond = 0; cond < 2; ++cond) {
      bool way_stacked = false;
      const unsigned char *to = (cond == 1) == on_one ? taken : over;
      const bool way_dead = reloads_b(rec, to, &way_stacked) || leads_to_text(rec, to);
      if (way_dead && !way_stacked) pl->b_way_dead |= static_cast<uint8_t>(1u << cond);
    }
  }
  pl->asked_end = kNoTop + 1;  // no answer kept yet
  make_ways(rec, pl);
  // An arithmetic statement whose opB is read behind it is never taken
  // (opB would have to hold its result): left to the instructions at once.
  if ((kind == kArith || kind == kFloatAdd) && pl->b_after == kBRead) pl->kind = kNotAStatement;
}

// opB is not read before it is given a new value, the statement once done.
[[gnu::always_inline]] inline bool b_dead(const ProgramRecord *rec, Plan &pl) {
  if (pl.b_after != kBAsk) [[likely]] return pl.b_after == kBDead;
  // Through a paragraph end: the answer holds while the stack's top entry
  // is the same.
  const ThreadRecord *t = ApCurThread;
  const unsigned char *stack = t ? static_cast<const unsigned char *>(t->perform_stack) : nullptr;
  uint32_t end = kNoTop;
  uint64_t ret = 0;
  if (stack && Arca.perfTop >= stack + kPerformEntrySize) {
    end = Aperform_entry_end(Arca.perfTop - kPerformEntrySize);
    ret = Aperform_entry_return(Arca.perfTop - kPerformEntrySize);
  }
  if (end != pl.asked_end || ret != pl.asked_return) {
    bool stacked;
    pl.asked_dead = b_dead_now(rec, pl, &stacked);
    pl.asked_end = end;
    pl.asked_return = ret;
  }
  return pl.asked_dead;
}

// ---- Rounds of checks. Within a region only the region's own statements
// run: nothing but their stores writes memory, and the PERFORM stack and
// the condition are all else that changes. So the descriptor bytes, std
// entries and pictures a plan relies on, once found as planned, stay so
// until the region ends, as long as no store of the region writes them: a
// statement whose receivers lie in the descriptor area or the std table is
// left to the instructions. Each region (and each PERFORM or paragraph end
// it leaves to the routines) starts a round.

// Whether [at, at + bytes) touches the descriptor area or the std table.
bool touches_tables(const ProgramRecord *rec, const unsigned char *at, uint32_t bytes) {
  const auto within = [&](const void *base, uint64_t size) {
    const unsigned char *b = static_cast<const unsigned char *>(base);
    return b && at < b + size && b < at + bytes;
  };
  return within(rec->xseg, rec->xseg_size) ||
         within(rec->std, (static_cast<uint64_t>(rec->std_count) + 1) * sizeof(StdDescriptor));
}

// How a receiver is written, under the running settings.
void plan_put(const Item &it, const CvtInfo *cvt, Carry &c, ArithTo *t) {
  t->at = it.address;
  t->id = it.id;
  t->shift = t->tail = 0;
  uint64_t sign[2] = {0, 0};
  unsigned kept[2] = {1, 1};  // bit 0: read back, bit 1: negative
  t->form = kFormOther;
  if (it.type == OP_NSU) {
    t->put = kPutDisplay;
    t->bytes = static_cast<uint8_t>(it.digits);
    if (it.digits <= 8) {
      // The last digits of the eight (of the pair's two).
      t->shift = static_cast<uint8_t>(it.digits <= 2 ? 8 * (2 - it.digits) : 64 - 8 * it.digits);
      if (it.digits == 1) t->form = kFormDigit;
      if (it.digits == 2) t->form = kFormPair;
      if (it.digits >= 4) t->form = kFormDisplay4;
    }
  } else if (it.type == OP_NSS) {
    // The sign character behind the digits ("-" only for a negative value
    // that is not zero), read back as written.
    t->put = kPutSeparate;
    t->bytes = static_cast<uint8_t>(it.digits);
    sign[0] = '+';
    sign[1] = '-';
    kept[1] = 3;
  } else if (binary_type(it.type)) {
    // Two's complement when signed (the sign a mask that negates); an
    // unsigned item keeps the magnitude, read back positive.
    t->put = kPutBinary;
    t->bytes = static_cast<uint8_t>(it.size);
    t->shift = static_cast<uint8_t>(64 - 8 * it.size);
    t->form = it.size == 2 ? kFormBinary2 : it.size >= 4 ? kFormBinary4 : kFormOther;
    sign[1] = it.type == OP_NBS ? ~0ull : 0;
    kept[0] = binary_holds(it) ? 1 : 0;
    kept[1] = binary_holds(it) ? (it.type == OP_NBS ? 3 : 1) : 0;
  } else {
    t->bytes = static_cast<uint8_t>(extent_of_packed(it));
    t->put = t->bytes <= 8 ? kPutPacked : kPutPackedLong;
    if (it.type != OP_PACKED_NOSIGN) {
      t->shift = 4;
      for (int negative = 0; negative < 2; ++negative) {
        sign[negative] = static_cast<unsigned>(it.type == OP_NPS
                                                   ? NPS_sign(negative ? SIGN_NEGATIVE : SIGN_POSITIVE, cvt)
                                                   : npp_sign(cvt)) & 15;
        // As the load reads the nibble back: C, D and F only, D negative.
        kept[negative] = ((0xB000u >> sign[negative]) & 1) | (sign[negative] == 0xD ? 2 : 0);
      }
    }
    if (t->put == kPutPacked) {
      // The nibbles of the bytes at the top of the word.
      const int top = 64 - 8 * t->bytes;
      t->shift = static_cast<uint8_t>(t->shift + top);
      sign[0] <<= top;
      sign[1] <<= top;
      t->form = t->bytes >= 4 ? kFormPacked4 : t->bytes >= 2 ? kFormPacked2 : kFormOther;
    }
  }
  t->tail = tail_of(t->bytes);
  const bool own = it.id != kNoId;
  t->slot = own ? &c.value[it.id] : nullptr;
  t->clears = own ? &g_items.clears[it.id] : nullptr;
  // A carried value always has its item's scale: only the sign and the
  // magnitude are written.
  if (own) t->slot->scale = it.scale;
  t->back = static_cast<uint8_t>((kept[0] & 1) | (kept[1] & 1) << 1 | (kept[0] & 2) << 1 | (kept[1] & 2) << 2);
  for (int i = 0; i < 2; ++i) {
    t->as[i].sign = sign[i];
    t->as[i].keeps = own && (kept[i] & 1) ? id_bit(it.id) : 0;
    t->as[i].negative = (kept[i] & 2) != 0;
  }
}

// The loaded item still as planned: its descriptor bytes, or its std
// entry (then taken again into x.item, as std_now finds it).
// (A subscripted item's id goes: its address is the element's.)
inline bool x_same(const InterpProgram *pg, const ProgramRecord *rec, Plan &pl) {
  if (!pl.from_std) return desc_same(pg, pl.x);
  if (!std_now(rec, pl.xs, &pl.x.item)) return false;
  if (pl.sub_x.kind != kSubNone) pl.x.item.id = kNoId;
  return true;
}

// Every subscript of an arithmetic statement resolved for the round
// (subs_quick), the items found as they are now; a receiver's only while
// the data lies apart from the tables (an element within it then never
// touches them).
void resolve_subs(const InterpProgram *pg, const ProgramRecord *rec, Plan &pl) {
  bool quick = pl.sub_x.kind == kSubNone || resolve_sub(pg, rec, pl.sub_x, pl.x.item, &pl.sub_now_x);
  const int uses = pl.steps + pl.stores;
  bool apart = true, asked = false;
  for (int i = 0; i < uses && quick; ++i) {
    if (pl.sub[i].kind == kSubNone) continue;
    if (i >= pl.steps && !asked) {
      asked = true;
      apart = !touches_tables(rec, pg->dseg[0], rec->dseg_size[0]);
    }
    quick = (i < pl.steps || apart) && resolve_sub(pg, rec, pl.sub[i], pl.now[i], &pl.sub_now[i]);
  }
  pl.subs_quick = quick;
  pl.sub_extent_x = extent_of(pl.x.item);
  pl.sub_form_x = element_form(pl.x.item.shape, pl.sub_extent_x);
  for (int i = 0; i < uses; ++i) {
    pl.sub_extent[i] = extent_of(pl.now[i]);
    pl.sub_form[i] = element_form(pl.now[i].shape, pl.sub_extent[i]);
  }
}

[[gnu::noinline]] bool check_arith(const InterpProgram *pg, const ProgramRecord *rec, Plan &pl, Carry &c) {
  if (pl.from_item && !x_same(pg, rec, pl)) return false;
  const int uses = pl.steps + pl.stores;
  const CvtInfo *cvt = running_cvt();
  bool same = pl.derived && pl.derived_cvt == cvt && pl.derived_flags == cvt->flags &&
              pl.derived_work == cvt->workLength && pl.derived_xid == pl.x.item.id;
  for (int i = 0; i < uses; ++i) {
    if (!std_now(rec, pl.std[i], &pl.now[i])) return false;
    if (pl.sub[i].kind != kSubNone) pl.now[i].id = kNoId;  // the element's bytes are checked at each use
    same = same && pl.now[i].address == pl.derived_at[i] && pl.now[i].size == pl.derived_size[i] &&
           pl.now[i].id == pl.derived_id[i];
  }
  if (same) [[likely]] {
    // (The receivers were found apart from the tables then; quotient
    // places, like the settings, go with the running program.)
    if (pl.divides && arith::quotient_places()) return false;
    if (pl.subscripted) resolve_subs(pg, rec, pl);
    pl.checked = c.round;
    return true;
  }
  for (int i = pl.steps; i < uses; ++i)
    if (pl.sub[i].kind == kSubNone && touches_tables(rec, pl.now[i].address, extent_of(pl.now[i]))) return false;
  // Nothing but the region's own stores runs within the round: the items'
  // widths and the settings stay as they are now.
  ArithPlan &ap = pl.arith;
  for (int i = 0; i <= pl.steps; ++i) {
    const Item &it = i == 0 ? pl.x.item : pl.now[i - 1];
    ap.carried[i] = i == 0 && !pl.from_item ? 0 : carried_bit(it);
    ap.from[i] = ap.carried[i] ? &c.value[it.id] : nullptr;
  }
  ap.needs = 0;
  for (int i = pl.from_item ? 0 : 1; i <= pl.steps; ++i) ap.needs |= ap.carried[i] ? ap.carried[i] : kNeverCarried;
  static_assert(kCarried <= 63);
  ap.plain = true;
  for (int i = 0; i < pl.stores; ++i) {
    const Item &it = pl.now[pl.steps + i];
    plan_put(it, cvt, c, &ap.to[i]);
    ap.plain = ap.plain && it.id != kNoId;
  }
  ap.extra = ap.wide_scale < -kMaxDigits || pl.divides || pl.sized;
  ap.div_plain = ap.plain && pl.divides && !pl.sized && !pl.subscripted && pl.from_item && pl.steps == 1 &&
                 ap.wide_scale >= -kMaxDigits;
  ap.plain = ap.plain && !pl.subscripted && !ap.extra;
  ap.sub_short = pl.subscripted && !ap.extra;
  ap.quick = ap.plain && pl.b_after == kBDead && pl.steps <= 1 && pl.stores == 1 && !ap.round_drop;
  ap.sub_one = ap.sub_short && pl.b_after == kBDead && pl.from_item && pl.steps == 1 && pl.stores == 1;
  // Programs whose quotients take the places their items give are left
  // to the instructions.
  if (pl.divides && arith::quotient_places()) return false;
  ap.half = static_cast<uint8_t>(work_length(cvt) / 2);
  ap.into_a = &rec->std[pl.std[uses - 1].index];
  pl.derived = true;
  pl.derived_cvt = cvt;
  pl.derived_flags = cvt->flags;
  pl.derived_work = cvt->workLength;
  pl.derived_xid = pl.x.item.id;
  for (int i = 0; i < uses; ++i) {
    pl.derived_at[i] = pl.now[i].address;
    pl.derived_size[i] = pl.now[i].size;
    pl.derived_id[i] = pl.now[i].id;
  }
  if (pl.subscripted) resolve_subs(pg, rec, pl);
  pl.checked = c.round;
  return true;
}

[[gnu::noinline]] bool check_compare(const InterpProgram *pg, const ProgramRecord *rec, Plan &pl, uint32_t round) {
  if (!x_same(pg, rec, pl) || !desc_same(pg, pl.y)) return false;
  pl.subs_quick = pl.sub_x.kind != kSubNone && resolve_sub(pg, rec, pl.sub_x, pl.x.item, &pl.sub_now_x);
  if (pl.subscripted)
    pl.cmp_form = pl.subs_quick && pl.b_after == kBDead ? kCmpElement : kCmpGeneral;
  else
    pl.cmp_form = pl.b_after == kBAsk ? kCmpGeneral : kCmpPlain;
  {
    const auto bit = [](uint8_t id) { return id == kNoId ? kNeverCarried : id_bit(id); };
    pl.cmp_needs = bit(pl.y.item.id) | (pl.cmp_form == kCmpPlain     ? bit(pl.x.item.id)
                                        : pl.cmp_form == kCmpElement ? 0u
                                                                     : kNeverCarried);
  }
  if (pl.subs_quick) {
    pl.x_extent = extent_of(pl.x.item);
    pl.x_form = element_form(pl.x.item.shape, pl.x_extent);
  }
  pl.checked = round;
  return true;
}

[[gnu::noinline]] bool check_edit(const InterpProgram *pg, const ProgramRecord *rec, Plan &pl, uint32_t round) {
  const StdDescriptor &d = rec->std[pl.std[0].index];
  if (fields_of(d) != pl.std[0].fields || d.size != pl.edit_size || d.word2 != pl.edit_picture ||
      d.address == 0 || !x_same(pg, rec, pl))
    return false;
  const unsigned char *pic = pg->desc + 2 * static_cast<uint64_t>(d.word2);
  if (!same_bytes(pic, pl.picture, pl.picture_length)) return false;
  pl.edit_to = reinterpret_cast<unsigned char *>(static_cast<uintptr_t>(d.address));
  if (touches_tables(rec, pl.edit_to, d.size)) return false;
  // The characters the edit writes stay so for the round.
  const uint32_t chars = plain_chars();
  if (chars != pl.edit.chars) [[unlikely]] lay_in_marks(&pl.edit, chars);
  // (carry_written's test, once for the round: the receiver stays.)
  const uint8_t id = pl.edit_id;
  pl.edit_carry = id != kNoId && g_items.at[id] == pl.edit_to && g_items.end[id] == pl.edit_to + d.size ? id : kNoId;
  pl.checked = round;
  return true;
}

// One step on the accumulator (m, *negative) with the operand (a, an),
// aligned as planned; false when the result would leave the exact range.
[[gnu::always_inline]] inline bool arith_step(const ArithPlan &ap, int i, uint64_t *m, bool *negative, uint64_t a,
                                             bool an) {
  uint64_t b = *m, r;
  if (ap.multiply[i]) {
    // (A product beyond 64 bits lies far beyond the range.)
    if (mul_overflow64(b, a, &r) || r >= kLimit) [[unlikely]] return false;
    *m = r;
    *negative = *negative != an;
    return true;
  }
  an = an != ap.subtract[i];
  if (ap.scaled[i]) [[unlikely]] {
    // One side times a power of ten: beyond 64 bits (or a sum beyond
    // them), the result lies beyond the range however the signs fall.
    if (mul_overflow64(b, ap.scale_acc[i], &b) || mul_overflow64(a, ap.scale_op[i], &a))
      return false;
    if (an == *negative) {
      if (__builtin_add_overflow(b, a, &r)) return false;
    } else if (b >= a) {
      r = b - a;
    } else {
      r = a - b;
      *negative = an;
    }
    if (r >= kLimit) return false;
    *m = r;
    return true;
  }
  // Both below 10^18: a sum stays within 64 bits, a difference in range.
  if (an == *negative) {
    r = b + a;
    if (r >= kLimit) [[unlikely]] return false;
  } else if (b >= a) {
    r = b - a;
  } else {
    r = a - b;
    *negative = an;
  }
  *m = r;
  return true;
}

// ROUNDED: half away from zero on the first digit dropped; the store
// drops the rest. False when the result would leave the exact range.
[[gnu::always_inline]] inline bool round_up(const ArithPlan &ap, uint64_t *m) {
  if (*m - divide(*m, ap.round_div) * ap.round_unit < ap.round_half) return true;
  *m += ap.round_unit;
  return *m < kLimit;
}

// The result aligned on a receiver: the excess fraction digits and the
// high-order digits dropped.
[[gnu::always_inline]] inline uint64_t aligned(const ArithTo &t, uint64_t m) {
  uint64_t q = m;
  if (t.down.magic) q = divide(q, t.down);
  if (q >= t.bound) [[unlikely]] q %= t.bound;
  // (In 32 bits the 64-bit product takes three multiplies; a receiver of
  // the result's own places takes none.)
  if constexpr (sizeof(void *) < 8)
    if (t.up == 1) return q;
  return q * t.up;
}

// q (below 10^16) as packed digits, one a nibble.
[[gnu::always_inline]] inline uint64_t bcd16(uint64_t q) {
  if (q < kPow10[8]) return bcd8(static_cast<uint32_t>(q));
  const uint64_t h = div_e8(q);
  return static_cast<uint64_t>(bcd8(static_cast<uint32_t>(h))) << 32 | bcd8(static_cast<uint32_t>(q - h * kPow10[8]));
}

// The word of a packed item of up to 8 bytes, of a binary item (its
// first n bytes the item's).
[[gnu::always_inline]] inline uint64_t packed_word(const ArithTo &t, uint64_t q, uint64_t sign) {
  return __builtin_bswap64(bcd16(q) << t.shift | sign);
}
[[gnu::always_inline]] inline uint64_t binary_word(const ArithTo &t, uint64_t q, uint64_t sign) {
  // (As store_binary writes it: the low bytes of the two's complement.)
  return __builtin_bswap64(((q ^ sign) - sign) << t.shift);
}

// write_plain_at's forms out of line (kFormOther): the other widths of up
// to eight bytes, longer display and packed items, and a trailing sign
// character.
[[gnu::noinline]] void write_other(const ArithTo &t, unsigned char *a, uint64_t q, uint64_t sign) {
  const int n = t.bytes;
  if (t.put == kPutDisplay || t.put == kPutSeparate) {
    put_digit_chars(a, q, n);
    if (t.put == kPutSeparate) a[n] = static_cast<unsigned char>(sign);
  } else if (t.put == kPutPackedLong) {
    put_packed_long(a, q, n, t.shift, static_cast<unsigned>(sign));
  } else {
    put_word(a, t.put == kPutBinary ? binary_word(t, q, sign) : packed_word(t, q, sign), n, t.tail);
  }
}

// q written into a receiver at a (its planned address, or a subscripted
// receiver's element) in the form the round's check chose.
// (Tests in a row, commonest first: a jump through a table of the forms
// would be mispredicted wherever one place stores into receivers of
// several forms.)
[[gnu::always_inline]] inline void write_plain_at(const ArithTo &t, unsigned char *const a, uint64_t q,
                                                  uint64_t sign) {
  if (t.form == kFormPacked4) [[likely]] {
    put_fours(a, packed_word(t, q, sign), t.bytes, t.tail);
  } else if (t.form == kFormBinary2) {
    const uint16_t w = le16(__builtin_bswap16(static_cast<uint16_t>((q ^ sign) - sign)));
    memcpy(a, &w, 2);
  } else if (t.form == kFormPair) {
    assert(q < 100);
    const uint16_t w = le16(kDigitPairWords.of[q]);
    memcpy(a, &w, 2);
  } else if (t.form == kFormDisplay4) {
    put_fours(a, digit_chars8(q) >> t.shift, t.bytes, t.tail);
  } else if (t.form == kFormPacked2) {
    assert(q < kPow10[8]);
    put_twos(a, __builtin_bswap64(static_cast<uint64_t>(bcd8(static_cast<uint32_t>(q))) << t.shift | sign),
             t.bytes, t.tail);
  } else if (t.form == kFormBinary4) {
    put_fours(a, binary_word(t, q, sign), t.bytes, t.tail);
  } else if (t.form == kFormDigit) {
    assert(q < 10);
    a[0] = static_cast<unsigned char>('0' + q);
  } else {
    write_other(t, a, q, sign);
  }
}

[[gnu::always_inline]] inline void write_plain(const ArithTo &t, uint64_t q, uint64_t sign) {
  write_plain_at(t, t.at, q, sign);
}

// The same into a receiver with an id, whose value is then the one a load
// of it gives (or none, as keeps says).
[[gnu::always_inline]] inline void put_plain(const ArithTo &t, uint64_t q, int polarity, Carry &c) {
  const auto &as = polarity ? t.as[1] : t.as[0];
  write_plain(t, q, as.sign);
  c.valid = (c.valid & ~*t.clears) | as.keeps;
  Value *const v = t.slot;
  v->negative = as.negative;
  v->magnitude = q;
}

// The same for any receiver (a binary item, one without an id), q its
// digits.
inline void put_q(const ArithTo &t, const Item &it, uint64_t q, bool negative, Carry &c) {
  const int polarity = negative && q != 0;
  if (t.put == kPutBinary && it.id == kNoId) {
    store_binary(it, q, negative);
  } else if (it.id != kNoId) {
    put_plain(t, q, polarity, c);
    return;
  } else {
    write_plain(t, q, t.as[polarity].sign);
  }
  carry_written_id(c, it.id, it.address, extent_of(it));
}
inline void put_any(const ArithTo &t, const Item &it, uint64_t m, bool negative, Carry &c) {
  put_q(t, it, aligned(t, m), negative, c);
}

constexpr u128 pow10_128(int k) {
  u128 p = 1;
  for (int i = 0; i < k; ++i) p *= 10;
  return p;
}
struct Pow10Wide {
  u128 of[39];
  constexpr Pow10Wide() : of() {
    for (int k = 0; k < 39; ++k) of[k] = pow10_128(k);
  }
};
constexpr Pow10Wide kPow10Wide;

// p / 10^k (k 0 to 38), on 64 bits where p fits them.
inline u128 wide_div_pow10(u128 p, int k) {
  if (k >= 39) return 0;
  if (!(p >> 64)) {
    const uint64_t v = static_cast<uint64_t>(p);
    if (k <= kMaxDigits) return v / kPow10[k];
    return k == kMaxDigits + 1 ? v / kPow10[kMaxDigits] / 10 : 0;  // (2^64 is below 10^20)
  }
  return p / kPow10Wide.of[k];
}

// A wide product p (below 10^38) at scale s as the digit form keeps it:
// more than half the work length of digits (the places counted) loses
// fraction digits, truncated; false when its integer part alone has more
// (the size error of the instructions).
inline int wide_digits(u128 v);
inline bool wide_as_kept(u128 *p, int *s, int half) {
  const int m = wide_digits(*p);
  int sig = m > -*s ? m : -*s;
  if (sig <= half) return true;
  if (m + *s > half) return false;
  const int drop = sig - half;
  *p = wide_div_pow10(*p, drop);
  *s += drop;
  return true;
}

// A wide value (p at scale s) as the digits of a receiver of the given
// digits and scale: fraction digits beyond its own and high-order digits
// beyond its digits dropped.
inline uint64_t wide_aligned(u128 p, int s, const Item &it) {
  if (s < it.scale) {
    p = wide_div_pow10(p, it.scale - s);
    return p >> 64 ? static_cast<uint64_t>(p % kPow10[it.digits]) : static_cast<uint64_t>(p) % kPow10[it.digits];
  }
  const int k = s - it.scale;
  if (k >= it.digits) return 0;
  const uint64_t kept = p >> 64 ? static_cast<uint64_t>(p % kPow10[it.digits - k])
                                : static_cast<uint64_t>(p) % kPow10[it.digits - k];
  return kept * kPow10[k];
}

// The digits of 2^(b - 1) for each bit length b of 65 to 128: a value of
// that bit length has them or one more (2^b is below ten times 2^(b - 1)).
struct WideDigitsAt {
  uint8_t of[129];
  constexpr WideDigitsAt() : of() {
    u128 p = pow10_128(0);
    for (int b = 1; b <= 64; ++b) p = p * 2;  // 2^64
    for (int b = 65; b <= 128; ++b) {
      int m = 0;
      while (m <= 38 && p >= kPow10Wide.of[m]) ++m;
      of[b] = static_cast<uint8_t>(m);
      p = p * 2;
    }
  }
};
constexpr WideDigitsAt kWideDigitsAt;

// The digits of v (0 for 0).
inline int wide_digits(u128 v) {
  const uint64_t high = static_cast<uint64_t>(v >> 64);
  if (!high) return digit_count(static_cast<uint64_t>(v));
  const int m = kWideDigitsAt.of[128 - __builtin_clzll(high)];  // 20 to 39
  return m + (m <= 38 && v >= kPow10Wide.of[m]);
}

// floor(b * 10^z / a) (a not 0), z places at most 19 at a time: the
// remainder stays below a, so each step fits 128 bits. False when the
// quotient would reach 10^38.
bool scaled_quotient(uint64_t b, int z, uint64_t a, u128 *q) {
  if (z <= kMaxDigits && b <= ~0ull / kPow10[z]) {
    *q = b * kPow10[z] / a;  // on 64 bits
    return true;
  }
  const uint64_t q0 = b / a;  // (the remainder from it: in 32 bits one division)
  u128 qq = q0, r = b - q0 * a;
  while (z > 0) {
    const int k = z > 19 ? 19 : z;
    if (qq >= kPow10Wide.of[38 - k]) return false;
    const u128 x = r * kPow10Wide.of[k];
    qq = qq * kPow10Wide.of[k] + div_rem128(x, a, &r);
    z -= k;
  }
  *q = qq;
  return true;
}

// DIVIDE of the magnitudes b (at 10^sb) by a (at 10^sa, not 0) with the
// given places, as the digit form's long division develops it under a
// work length of 2 * half: the dividend's digits counted as the digit
// form counts them, the divisor's places appended to it within half
// digits, the quotient's digits limited to half (cut: the places that
// lost), its value, and its scale once the trailing zero places are
// dropped. False: a quotient beyond 128 bits (not taken).
struct DigitQuotient {
  u128 full;   // at 10^(cut - places)
  u128 value;  // at 10^scale, the trailing zero places dropped
  int scale;
  int cut;
};
// The shape of that long division: the divisor's and the dividend's digit
// counts, the quotient's digits (q, after the cut), the places cut, the
// quotient's scale, the zeros appended to the dividend (negative:
// dropped) and the digits of the dividend so extended.
struct DivideShape {
  int dv, nb, q, cut, qscale, zeros, un;
};
inline DivideShape divide_shape(uint64_t b, int sb, uint64_t a, int sa, int places, int half) {
  DivideShape d;
  d.dv = digit_count(a);
  int nb = digit_count(b);
  if (nb < -sb) nb = -sb;
  if (nb < 1) nb = 1;
  d.nb = nb;
  int shift = sa < 0 ? -sa : 0;
  if (shift > half - nb) shift = half - nb > 0 ? half - nb : 0;
  const int dd = nb + shift, sbp = sb - shift;
  int q = (dd > d.dv ? dd - d.dv : 0) + 1 + (sbp - sa) + places + (d.dv == 1 ? 1 : 0);
  d.cut = 0;
  if (q > half) {
    d.cut = q - half;
    q = half;
  }
  d.q = q;
  d.qscale = -places + d.cut;
  d.zeros = shift + sbp - sa + places - d.cut;
  d.un = d.zeros >= 0 ? nb + d.zeros : (nb + d.zeros > 0 ? nb + d.zeros : 0);
  return d;
}

bool digit_form_divide(uint64_t b, int sb, uint64_t a, int sa, int places, int half, DigitQuotient *out) {
  const DivideShape shape = divide_shape(b, sb, a, sa, places, half);
  const int dv = shape.dv, q = shape.q, cut = shape.cut, qscale = shape.qscale, zeros = shape.zeros,
            un = shape.un;
  u128 quot = 0;
  int qn = 0;
  if (q > 0 && un >= dv) {
    qn = un - dv + 1;
    if (zeros >= 0) {
      if (!scaled_quotient(b, zeros, a, &quot)) return false;
    } else {
      quot = (b / kPow10[-zeros]) / a;  // -zeros < nb <= 18
    }
  }
  out->full = quot;
  int scale = qscale;
  if (quot == 0) {
    if (scale < 0) scale += qn < -scale ? qn : -scale;  // every digit a zero
  } else {
    while (qn > 0 && scale < 0) {
      u128 q10;
      if (quot >> 64) {
        u128 r10;
        q10 = div_rem128(quot, 10, &r10);
        if (r10 != 0) break;
      } else {
        const uint64_t v = static_cast<uint64_t>(quot);
        if (v % 10 != 0) break;
        q10 = v / 10;
      }
      quot = q10;
      --qn;
      ++scale;
    }
  }
  out->value = quot;
  out->scale = scale;
  out->cut = cut;
  return true;
}

// DIVIDE ... GIVING's common case: digit_form_divide's full quotient where
// nothing is cut and it is worked out on 64 bits (the places appended to
// the dividend fit them), without the trailing zero places it drops
// (only the remainder reads those). False: left to digit_form_divide.
[[gnu::always_inline]] inline bool quick_quotient(uint64_t b, int sb, uint64_t a, int sa, int places, int half,
                                                  uint64_t *out) {
  const int dv = digit_count(a);
  int nb = digit_count(b);
  if (nb < -sb) nb = -sb;
  if (nb < 1) nb = 1;
  int shift = sa < 0 ? -sa : 0;
  if (shift > half - nb) shift = half - nb > 0 ? half - nb : 0;
  const int dd = nb + shift, sbp = sb - shift;
  const int q = (dd > dv ? dd - dv : 0) + 1 + (sbp - sa) + places + (dv == 1 ? 1 : 0);
  if (q > half) return false;  // a cut
  const int zeros = shift + sbp - sa + places;
  if (q <= 0) {
    *out = 0;
    return true;
  }
  if (zeros >= 0) {
    uint64_t scaled;  // (the test of the product without a second division)
    if (zeros > kMaxDigits || mul_overflow64(b, kPow10[zeros], &scaled)) return false;
    *out = scaled / a;  // below a's digits: 0, as the long division leaves it
    return true;
  }
  if (nb + zeros <= 0) {  // no digit of the dividend left
    *out = 0;
    return true;
  }
  if (-zeros > kMaxDigits) return false;
  *out = (b / kPow10[-zeros]) / a;
  return true;
}

// What a DIVIDE ... REMAINDER taken here leaves for the digit form's
// records (the dividend, the divisor and the quotient it keeps for the
// remainder): made only when something reads them, from these values.
// (The records' values are all that the remainder made from them shows.)
struct KeptDivide {
  uint64_t dividend, divisor;
  u128 quotient;
  int dividend_scale, divisor_scale, quotient_scale;
  int dividend_sign, divisor_sign, quotient_sign;
  // The quotient still to be developed (digit_form_divide to half places):
  // the 64-bit way of DIVIDE ... REMAINDER does not need it itself.
  bool develop;
  int half;
};
KeptDivide g_kept;

void kept_record(OperandRecord *r, u128 v, int scale, int sign) {
  unsigned char digits[40];
  int n = 0;
  unsigned char reversed[40];
  do {
    reversed[n++] = static_cast<unsigned char>(v % 10);
    v /= 10;
  } while (v != 0 && n < 40);
  for (int i = 0; i < n; ++i) digits[i] = reversed[n - 1 - i];
  *r = Azero;
  arith::put_decimal(r, digits, n, scale, sign);
}
void keep_divide_records() {
  KeptDivide &k = g_kept;
  if (k.develop) {
    DigitQuotient d;
    // (Taken only where the digit form develops it: below 10^38.)
    if (digit_form_divide(k.dividend, k.dividend_scale, k.divisor, k.divisor_scale, k.half, k.half, &d)) {
      k.quotient = d.value;
      k.quotient_scale = d.scale;
    }
    k.develop = false;
  }
  kept_record(arith::saved_dividend(), k.dividend, k.dividend_scale, k.dividend_sign);
  kept_record(arith::saved_divisor(), k.divisor, k.divisor_scale, k.divisor_sign);
  kept_record(arith::saved_quotient(), k.quotient, k.quotient_scale, k.quotient_sign);
}

// The remainder of DIVIDE ... REMAINDER as the digit form makes it from
// the quotient q (at 10^qs) kept by the divide: the quotient as stored in
// its receiver (of scale rs: its places beyond are zero), times the
// divisor a (at 10^sa), taken from the dividend b (at 10^sb), each result
// kept to half digits as the digit form keeps it. *r at 10^*s; false when
// not taken (a size error, values beyond 128 bits).
// Its part from t on, the quotient as stored (at 10^(qs + k), k > 0).
bool remainder_of_stored(uint64_t b, int sb, uint64_t a, int sa, u128 t, int k, int qs, int half, u128 *r,
                         int *s) {
  if (t >= kPow10Wide.of[20]) return false;
  // The product of the divisor and the quotient with its last k places
  // zero: its digits and places as the digit form keeps them.
  const int tdigits = t ? wide_digits(t) + k : 1;
  if (digit_count(a) + tdigits > 2 * half) return false;
  const u128 base = static_cast<u128>(a) * t;
  const int pm = base ? wide_digits(base) + k : 0;
  int ps = qs + sa;
  int sig = pm > -ps ? pm : -ps;
  u128 p;
  if (sig > half) {
    if (pm + ps > half) return false;
    const int drop = sig - half;
    p = drop <= k ? base * kPow10Wide.of[k - drop] : (drop - k >= 39 ? 0 : base / kPow10Wide.of[drop - k]);
    ps += drop;
  } else {
    p = base * kPow10Wide.of[k];
  }
  // dividend - product, aligned on the smaller scale.
  const int low = sb < ps ? sb : ps;
  if (sb - low > 20 || ps - low > 38) return false;
  const u128 x = static_cast<u128>(b) * kPow10Wide.of[sb - low];
  const u128 y = p * kPow10Wide.of[ps - low];  // at most x
  if (y > x) return false;
  u128 diff = x - y;
  int ds = low;
  if (!wide_as_kept(&diff, &ds, half)) return false;
  *r = diff;
  *s = ds;
  return true;
}
bool digit_form_remainder(uint64_t b, int sb, uint64_t a, int sa, u128 q, int qs, int rs, int half, u128 *r,
                          int *s) {
  int k = rs - qs;
  if (k <= 0) {  // no place dropped by the store: no remainder
    *r = 0;
    *s = 0;
    return true;
  }
  if (k > 2 * half) k = 2 * half;
  return remainder_of_stored(b, sb, a, sa, wide_div_pow10(q, k), k, qs, half, r, s);
}

// The subscripted operands' items at their elements, the subscripts
// taken in the order of the instructions (the load's, then those of the
// first uses; *saved: the last index set, as they leave it); false, with
// nothing changed, when one is not taken. x_offset: the load's offset.
bool locate(const InterpProgram *pg, const ProgramRecord *rec, const Plan &pl, int uses, Item *x, Item *now,
            int64_t *saved, int64_t *x_offset) {
  int64_t offset;
  if (pl.subs_quick) {
    // Resolved in this round: the subscripts' bytes and the elements'
    // bounds known.
    if (pl.sub_x.kind != kSubNone) {
      if (!quick_offset(pl.sub_x, pl.sub_now_x, saved, &offset)) return false;
      x->address += offset;
      x->id = kNoId;
      *x_offset = offset;
    }
    for (int i = 0; i < uses; ++i) {
      if (pl.sub[i].kind == kSubNone) continue;
      if (!quick_offset(pl.sub[i], pl.sub_now[i], saved, &offset)) return false;
      now[i].address += offset;
      now[i].id = kNoId;
    }
    return true;
  }
  if (pl.sub_x.kind != kSubNone) {
    if (!sub_offset(pg, rec, pl.sub_x, saved, &offset) || !at_element(pg, rec, x, offset)) return false;
    *x_offset = offset;
  }
  for (int i = 0; i < uses; ++i) {
    if (pl.sub[i].kind == kSubNone) continue;
    if (!sub_offset(pg, rec, pl.sub[i], saved, &offset) || !at_element(pg, rec, &now[i], offset)) return false;
    if (i >= pl.steps && touches_tables(rec, now[i].address, extent_of(now[i]))) return false;
  }
  return true;
}

// The statement's items, moved to the elements their subscripts name when
// it has subscripts; saved: the last index set, as locate leaves it.
struct PlacedItems {
  const Item *x;
  const Item *now;
  int64_t saved;
  int64_t x_offset = 0;
  Item xs;
  Item elements[kMaxSteps + kMaxStores];
};

// False, as locate, when a subscript is not taken.
[[gnu::always_inline]] inline bool place_items(const InterpProgram *pg, const ProgramRecord *rec, const Plan &pl,
                                               PlacedItems &p) {
  p.x = &pl.x.item;
  p.now = pl.now;
  p.saved = Arca.savedIndex0;
  if (!pl.subscripted) [[likely]] return true;
  const int uses = pl.steps + pl.stores;
  p.xs = *p.x;
  for (int i = 0; i < uses; ++i) p.elements[i] = p.now[i];
  if (!locate(pg, rec, pl, uses, &p.xs, p.elements, &p.saved, &p.x_offset)) return false;
  p.x = &p.xs;
  p.now = p.elements;
  return true;
}

// After the stores into subscripted receivers: the last index set as the
// instructions leave it, and opA as the last store's load of its element
// leaves it.
inline void after_subscripted_stores(const Plan &pl, const ArithPlan &ap, const Item *to, int64_t saved, Carry &c) {
  Arca.savedIndex0 = saved;
  if (pl.sub[pl.steps + pl.stores - 1].kind != kSubNone) {
    receiver_into_a(*ap.into_a);
    opA.address = to[pl.stores - 1].address;
    c.into_a = nullptr;
  } else {
    c.into_a = ap.into_a;
  }
}

// The whole statement, whatever its items: a plan to check in a new
// round, operands read from their bytes, binary and unidentified
// receivers, an answer about opB to work out.
// The statements beyond the scaled form's 18 digits: a DIVIDE (with its
// remainder), ON SIZE ERROR, a last product taken wide. The plan checked.
[[gnu::noinline]] Done run_arith_extra(const InterpProgram *pg, const ProgramRecord *rec, Plan &pl, Carry &c) {
  const Done none{pl.pc, 0, false};
  const ArithPlan &ap = pl.arith;
  PlacedItems items;
  if (!place_items(pg, rec, pl, items)) return none;
  const Item *x = items.x, *now = items.now;
  uint64_t m = 1;  // LdBOne
  bool negative = false;
  if (pl.from_item && !take(*x, ap.carried[0], c, &m, &negative)) return none;
  // A wide product: its value and scale as the digit form keeps it.
  bool wide = false;
  u128 p = 0;
  int ps = 0;
  // DIVIDE ... REMAINDER: the quotient and the remainder, each with its
  // scale and sign.
  u128 rem = 0;
  int rem_scale = 0;
  bool rem_negative = false;
  for (int i = 0; i < pl.steps; ++i) {
    uint64_t a;
    bool an;
    if (!take(now[i], ap.carried[1 + i], c, &a, &an)) return none;
    if (pl.ops[i] == DivideAB) [[unlikely]] {
      // (A divisor of zero: the instructions' size error.)
      if (a == 0) return none;
      if (!pl.remainder) [[likely]] {
        uint64_t quick;
        if (quick_quotient(m, ap.div_scale, a, now[i].scale, pl.div_places, ap.half, &quick)) [[likely]] {
          if (quick >= kLimit) return none;
          m = quick;
          negative = negative != an;
          continue;
        }
      }
      DigitQuotient d;
      if (!digit_form_divide(m, ap.div_scale, a, now[i].scale, pl.remainder ? ap.half : pl.div_places,
                                        ap.half, &d))
        return none;
      if (!pl.remainder) {
        if (d.cut != 0 || d.full >= kLimit) return none;
        m = static_cast<uint64_t>(d.full);
        negative = negative != an;
        continue;
      }
      const Item &qi = now[pl.steps];
      if (!digit_form_remainder(m, ap.div_scale, a, now[i].scale, d.value, d.scale, qi.scale, ap.half, &rem,
                                &rem_scale))
        return none;
      // The signs as the digit form has them: a zero is positive.
      const int sx = negative && m ? SIGN_NEGATIVE : SIGN_POSITIVE, sy = an ? SIGN_NEGATIVE : SIGN_POSITIVE;
      g_kept = KeptDivide{m, a, d.value, ap.div_scale, now[i].scale, d.scale,
                          sx, sy, sx == sy ? SIGN_POSITIVE : SIGN_NEGATIVE, false, 0};
      rem_negative = negative;
      negative = negative != an;
      p = d.value;
      ps = d.scale;
      break;
    }
    if (ap.wide && i == pl.steps - 1) {
      p = static_cast<u128>(m) * a;
      if (p >= kLimit || ap.wide_scale < -kMaxDigits) {
        negative = negative != an;
        ps = ap.wide_scale;
        if (pl.rounding || !wide_as_kept(&p, &ps, ap.half)) return none;
        wide = true;
        break;
      }
    }
    if (!arith_step(ap, i, &m, &negative, a, an)) return none;
  }
  if (ap.round_drop && !wide && !round_up(ap, &m)) return none;
  if (!b_dead(rec, pl)) return none;
  const Item *to = now + pl.steps;
  if (pl.divides) {
    AdividedByZero = 0;
    if (pl.remainder) arith::keep_records_later(keep_divide_records);
  }
  const auto store = [&](const ArithTo &t, const Item &it, int receiver) {
    if (pl.remainder) [[unlikely]] {
      if (receiver == 0)
        put_q(t, it, wide_aligned(p, ps, it), negative, c);
      else
        put_q(t, it, wide_aligned(rem, rem_scale, it), rem_negative, c);
    } else if (wide) [[unlikely]] {
      put_q(t, it, wide_aligned(p, ps, it), negative, c);
    } else {
      put_any(t, it, m, negative, c);
    }
  };
  if (pl.sized) [[unlikely]] {
    if (wide) return none;
    // The size test of the instructions: the value's integer digits (its
    // scale and its significant digits, at least one) against the
    // receiver's. A size error leaves the receiver; the condition tells.
    const Item &r = to[0];
    const int s = ap.wide_scale;  // the result's scale
    const int integer = s + (m ? digit_count(m) : 1);
    const bool error = integer > r.digits + r.scale;
    Arca.condition = error ? 1 : 0;
    if (error) cond2 = 1;  // as the instruction's store sets it
    if (!error) store(ap.to[0], to[0], 0);
    Arca.savedIndex0 = items.saved;
    c.into_a = ap.into_a;
    ++g_statements;
    // On at the way the jump behind takes.
    return Done{pl.ways.hop[error ? 1 : 0].from, pl.instructions, false};
  }
  if (pl.subscripted) [[unlikely]] {
    for (int i = 0; i < pl.stores; ++i) {
      ArithTo t = ap.to[i];
      t.at = to[i].address;  // the element (no id: its slot and clears are none)
      store(t, to[i], i);
    }
    after_subscripted_stores(pl, ap, to, items.saved, c);
  } else {
    for (int i = 0; i < pl.stores; ++i) store(ap.to[i], to[i], i);
    c.into_a = ap.into_a;
  }
  ++g_statements;
  return Done{pl.next, pl.instructions, false};
}

// DIVIDE x BY y GIVING q REMAINDER r beyond whole numbers (a scaled
// dividend, divisor or quotient receiver), receivers with ids: the values
// run_arith_extra finds, without developing the quotient's places. t, the
// quotient at the receiver's scale qs, is floor(B / A) of the dividend and
// the divisor brought to that scale (B = b 10^e, A = a 10^-e); the digit
// form develops L places more (the long division's own count), of which
// the remainder depends only on where the last one that is not zero lies
// (the places the store drops): they are the digits of r0 10^L / A,
// r0 = B - t A, whose last nine or fewer follow from r0 10^(9j) mod A.
// The remainder is then remainder_of_stored's, from t and those places.
// Taken where A is below 10^10 (each step on 64 bits), t is 1 to below
// 10^18, the long division keeps every place down to qs and the last of
// those places are not all zero; anything else goes to run_arith_extra
// before anything is written.
[[gnu::noinline]] Done run_remainder_scaled(const InterpProgram *pg, const ProgramRecord *rec, Plan &pl, Carry &c,
                                            uint64_t b, bool negative, uint64_t a, bool an) {
  const ArithPlan &ap = pl.arith;
  const Item &qi = pl.now[1], &ri = pl.now[2];
  const int sb = ap.div_scale, sa = pl.now[0].scale, qs = qi.scale, half = ap.half;
  const auto general = [&] { return run_arith_extra(pg, rec, pl, c); };
  if (ap.round_drop || pl.stores != 2 || half < 20 || half > 34 || qs > 0 || ri.scale > kMaxDigits) return general();
  const int e = sb - sa - qs;
  if (e > kMaxDigits || -e > kMaxDigits) return general();
  uint64_t bb = b, aa = a;
  if (e >= 0 ? mul_overflow64(b, kPow10[e], &bb) : mul_overflow64(a, kPow10[-e], &aa)) return general();
  if (aa >= kPow10[10]) return general();
  const uint64_t t = bb / aa, r0 = bb - t * aa;
  if (t == 0 || t >= kLimit) return general();
  const DivideShape shape = divide_shape(b, sb, a, sa, half, half);
  const int places = qs - shape.qscale;
  if (shape.q <= 0 || shape.un < shape.dv || places <= 0 || digit_count(t) + places > 37) return general();
  uint64_t r = r0;
  int left = places;
  while (left > 9) {
    r = r * kPow10[9] % aa;
    left -= 9;
  }
  uint64_t last = r * kPow10[left] / aa;
  if (last == 0) return general();
  int zeros = 0;
  while (last % 10 == 0) {
    last /= 10;
    ++zeros;
  }
  u128 rem;
  int rem_scale;
  if (!remainder_of_stored(b, sb, a, sa, t, places - zeros, shape.qscale + zeros, half, &rem, &rem_scale))
    return general();
  const int sx = negative && b ? SIGN_NEGATIVE : SIGN_POSITIVE, sy = an ? SIGN_NEGATIVE : SIGN_POSITIVE;
  g_kept = KeptDivide{b, a, 0, sb, sa, 0, sx, sy, sx == sy ? SIGN_POSITIVE : SIGN_NEGATIVE, true, half};
  AdividedByZero = 0;
  arith::keep_records_later(keep_divide_records);
  put_q(ap.to[0], qi, wide_aligned(t, qs, qi), negative != an, c);
  put_q(ap.to[1], ri, wide_aligned(rem, rem_scale, ri), negative, c);
  c.into_a = ap.into_a;
  ++g_divides_plain;
  ++g_statements;
  return Done{pl.next, pl.instructions, false};
}

// DIVIDE x BY y GIVING q REMAINDER r of whole numbers (the dividend, the
// divisor and the quotient's receiver of scale 0), receivers with ids:
// where the digit form develops the quotient to half places (at least 20,
// so that every integer digit of a quotient below 10^18 is kept), the
// quotient stored is b / a and the remainder b - (b / a) x a, the
// remainder signed as the dividend. The quotient the records keep is
// developed only when something reads them. Otherwise
// run_remainder_scaled, before anything is written.
[[gnu::noinline]] Done run_remainder_plain(const InterpProgram *pg, const ProgramRecord *rec, Plan &pl, Carry &c,
                                           uint64_t b, bool negative, uint64_t a, bool an) {
  const ArithPlan &ap = pl.arith;
  if (ap.div_scale != 0 || pl.now[0].scale != 0 || pl.now[1].scale != 0 || pl.now[2].scale > kMaxDigits ||
      ap.half < 20 || ap.half > 34)
    return run_remainder_scaled(pg, rec, pl, c, b, negative, a, an);
  const uint64_t q = b / a, r = b - q * a;
  const bool q_negative = negative != an;
  const int sx = negative && b ? SIGN_NEGATIVE : SIGN_POSITIVE, sy = an ? SIGN_NEGATIVE : SIGN_POSITIVE;
  g_kept = KeptDivide{b, a, 0, 0, 0, 0, sx, sy, sx == sy ? SIGN_POSITIVE : SIGN_NEGATIVE, true, ap.half};
  AdividedByZero = 0;
  arith::keep_records_later(keep_divide_records);
  const uint64_t qs = aligned(ap.to[0], q), rs = aligned(ap.to[1], r);
  put_plain(ap.to[0], qs, q_negative && qs != 0, c);
  put_plain(ap.to[1], rs, negative && rs != 0, c);
  c.into_a = ap.into_a;
  ++g_divides_plain;
  ++g_statements;
  return Done{pl.next, pl.instructions, false};
}

// DIVIDE x BY y GIVING (or INTO) receivers with ids, checked in this
// round (div_plain): the quotient on 64 bits as quick_quotient takes it,
// the receivers written as run_arith writes them. Anything it does not
// take (opB read behind, a zero divisor, a quotient that is cut or
// leaves the range) goes to run_arith_extra before anything is written,
// which takes the same values again.
[[gnu::noinline]] Done run_divide_plain(const InterpProgram *pg, const ProgramRecord *rec, Plan &pl, Carry &c) {
  const ArithPlan &ap = pl.arith;
  uint64_t m, a, q;
  bool negative, an;
  if (!b_dead(rec, pl) || !take(pl.x.item, ap.carried[0], c, &m, &negative) ||
      !take(pl.now[0], ap.carried[1], c, &a, &an) || a == 0) [[unlikely]]
    return run_arith_extra(pg, rec, pl, c);
  if (pl.remainder) [[unlikely]]
    return run_remainder_plain(pg, rec, pl, c, m, negative, a, an);
  if (!quick_quotient(m, ap.div_scale, a, pl.now[0].scale, pl.div_places, ap.half, &q) || q >= kLimit)
      [[unlikely]]
    return run_arith_extra(pg, rec, pl, c);
  negative = negative != an;
  if (ap.round_drop && !round_up(ap, &q)) [[unlikely]] return Done{pl.pc, 0, false};
  AdividedByZero = 0;
  // One receiver mostly: the first on its own.
  const uint64_t q0 = aligned(ap.to[0], q);
  put_plain(ap.to[0], q0, negative && q0 != 0, c);
  for (int i = 1; i < pl.stores; ++i) {
    const uint64_t qi = aligned(ap.to[i], q);
    put_plain(ap.to[i], qi, negative && qi != 0, c);
  }
  c.into_a = ap.into_a;
  ++g_divides_plain;
  ++g_statements;
  return Done{pl.next, pl.instructions, false};
}

// run_arith's own path for a statement it does not take only because
// its opB is asked about through a paragraph end or an operand is not
// carried (the first read of an item behind a file statement): the
// values taken as carried or read, the receivers written as run_arith
// writes them. The caller found opB dead behind it. kOne: one step and
// one receiver (the loops unrolled).
template <bool kOne>
[[gnu::noinline]] Done run_arith_taken_as(const InterpProgram *pg, const ProgramRecord *rec, Plan &pl, Carry &c) {
  const ArithPlan &ap = pl.arith;
  const Done none{pl.pc, 0, false};
  const int steps = kOne ? 1 : pl.steps, stores = kOne ? 1 : pl.stores;
  uint64_t m = 1;  // LdBOne
  bool negative = false;
  if (pl.from_item && !take(pl.x.item, ap.carried[0], c, &m, &negative)) return none;
  for (int i = 0; i < steps; ++i) {
    uint64_t a;
    bool an;
    if (!take(pl.now[i], ap.carried[1 + i], c, &a, &an)) return none;
    if (!arith_step(ap, i, &m, &negative, a, an)) [[unlikely]]
      return ap.wide ? run_arith_extra(pg, rec, pl, c) : none;  // (a product beyond 18 digits)
  }
  if (ap.round_drop && !round_up(ap, &m)) [[unlikely]] return none;
  for (int i = 0; i < stores; ++i) {
    const uint64_t q = aligned(ap.to[i], m);
    put_plain(ap.to[i], q, negative && q != 0, c);
  }
  c.into_a = ap.into_a;
  ++g_arith_taken;
  ++g_statements;
  return Done{pl.next, pl.instructions, false};
}

inline Done run_arith_taken(const InterpProgram *pg, const ProgramRecord *rec, Plan &pl, Carry &c) {
  return pl.steps == 1 && pl.stores == 1 ? run_arith_taken_as<true>(pg, rec, pl, c)
                                         : run_arith_taken_as<false>(pg, rec, pl, c);
}

// An operand's value at its element (the item moved by offset), carried
// by the element's id.
[[gnu::always_inline]] inline bool load_element(const Item &it, int64_t offset, Carry &c, uint64_t *m,
                                                bool *negative) {
  Item e = it;
  e.address += offset;
  e.id = element_id(e);
  Value v;
  if (!load_c(e, &v, c)) return false;
  *m = v.magnitude;
  *negative = v.negative;
  return true;
}

// The id of item it's element at offset (extent: the bytes it takes),
// as element_id finds it: from the cache, else found or given there.
[[gnu::noinline]] uint8_t element_id_missed(const Item &it, int64_t offset, uint32_t extent) {
  Item e = it;
  e.address += offset;
  return element_id_found(element_entry(e.address), e, extent);
}
[[gnu::always_inline]] inline uint8_t element_id_at(const Item &it, int64_t offset, uint32_t extent) {
  const uint8_t id = element_id_in(it.address + offset, element_form(it.shape, extent));
  if (id != kNoId) [[likely]] return id;
  return element_id_missed(it, offset, extent);
}

// load_element's read when the element's value is not carried (id: its
// id as element_id_at found it).
[[gnu::noinline]] bool element_read(const Item &it, int64_t offset, uint8_t id, Carry &c, uint64_t *m,
                                    bool *negative) {
  Item e = it;
  e.address += offset;
  e.id = id;
  Value v;
  if (!load_c(e, &v, c)) return false;
  *m = v.magnitude;
  *negative = v.negative;
  return true;
}

// load_element with the element's extent known (the plan's sub_extent).
[[gnu::always_inline]] inline bool element_value(const Item &it, int64_t offset, uint32_t extent, Carry &c,
                                                 uint64_t *m, bool *negative) {
  const uint8_t id = element_id_at(it, offset, extent);
  if (id != kNoId && ((c.valid >> id) & 1)) [[likely]] {
    const Value &v = c.value[id];
    *m = v.magnitude;
    *negative = v.negative;
    return true;
  }
  return element_read(it, offset, id, c, m, negative);
}

// A subscripted statement (not a DIVIDE, ON SIZE ERROR or product beyond
// 18 places) checked in this round, whose subscripts the round resolved
// and whose opB nothing reads: each subscript read and its range tested
// once, in the order of the instructions, the elements read and written
// where they lie; the other operands as carried or read, the other
// receivers as planned. Not taken when a subscript or an element is not
// (as the general way finds it), before anything is written.
Done run_arith_extra(const InterpProgram *pg, const ProgramRecord *rec, Plan &pl, Carry &c);
// kOne: the common shape, an item, one step and one receiver (the loops
// then unrolled).
template <bool kOne>
[[gnu::noinline]] Done run_arith_subscripted_as(const InterpProgram *pg, const ProgramRecord *rec, Plan &pl,
                                                Carry &c) {
  const Done none{pl.pc, 0, false};
  const ArithPlan &ap = pl.arith;
  if constexpr (kOne) {
    // The loaded item, its one step's operand and its receiver, each
    // subscript read and tested in the order of the instructions.
    int64_t saved = Arca.savedIndex0, ox = 0, o0 = 0, o1 = 0;
    const bool sx = pl.sub_x.kind != kSubNone, s0 = pl.sub[0].kind != kSubNone, s1 = pl.sub[1].kind != kSubNone;
    if (sx && !quick_offset(pl.sub_x, pl.sub_now_x, &saved, &ox)) return none;
    if (s0 && !quick_offset(pl.sub[0], pl.sub_now[0], &saved, &o0)) return none;
    if (s1 && !quick_offset(pl.sub[1], pl.sub_now[1], &saved, &o1)) return none;
    uint64_t m, a;
    bool negative, an;
    if (sx ? !element_value(pl.x.item, ox, pl.sub_extent_x, c, &m, &negative)
           : !take(pl.x.item, ap.carried[0], c, &m, &negative))
      return none;
    if (s0 ? !element_value(pl.now[0], o0, pl.sub_extent[0], c, &a, &an)
           : !take(pl.now[0], ap.carried[1], c, &a, &an))
      return none;
    if (!arith_step(ap, 0, &m, &negative, a, an)) [[unlikely]]
      return ap.wide ? run_arith_extra(pg, rec, pl, c) : none;  // (a product beyond 18 digits)
    if (ap.round_drop && !round_up(ap, &m)) [[unlikely]] return none;
    const ArithTo &t = ap.to[0];
    const Item &to = pl.now[1];
    const uint64_t q = aligned(t, m);
    if (!s1) {
      if (to.id != kNoId) [[likely]]
        put_plain(t, q, negative && q != 0, c);
      else
        put_q(t, to, q, negative, c);
      Arca.savedIndex0 = saved;
      c.into_a = ap.into_a;
    } else {
      // The element: the store drops the values of the items it overlaps
      // and leaves its own, as a load reads it back.
      unsigned char *const at = to.address + o1;
      const int polarity = negative && q != 0;
      if (t.put == kPutBinary) [[unlikely]] {
        Item e = to;
        e.address = at;
        store_binary(e, q, negative);
      } else {
        write_plain_at(t, at, q, t.as[polarity].sign);
      }
      const uint8_t id = element_id_at(to, o1, pl.sub_extent[1]);
      if (id == kNoId) [[unlikely]] {
        carry_forget(c, at, pl.sub_extent[1]);
      } else {
        const Ids bit = id_bit(id);
        c.valid = (c.valid & ~g_items.clears[id]) | ((t.back >> polarity) & 1 ? bit : 0);
        c.value[id] = Value{((t.back >> (2 + polarity)) & 1) != 0, q, to.scale};
      }
      Arca.savedIndex0 = saved;
      receiver_into_a(*ap.into_a);
      opA.address = at;
      c.into_a = nullptr;
    }
    ++g_subscripted_quick;
    ++g_statements;
    return Done{pl.next, pl.instructions, false};
  }
  const int steps = kOne ? 1 : pl.steps, stores = kOne ? 1 : pl.stores;
  const bool from_item = kOne || pl.from_item;
  const int uses = steps + stores;
  int64_t saved = Arca.savedIndex0, x_offset = 0, offset[kMaxSteps + kMaxStores];
  if (pl.sub_x.kind != kSubNone && !quick_offset(pl.sub_x, pl.sub_now_x, &saved, &x_offset)) return none;
  for (int i = 0; i < uses; ++i) {
    offset[i] = 0;
    if (pl.sub[i].kind != kSubNone && !quick_offset(pl.sub[i], pl.sub_now[i], &saved, &offset[i])) return none;
  }
  uint64_t m = 1;  // LdBOne
  bool negative = false;
  if (from_item) {
    if (pl.sub_x.kind != kSubNone ? !load_element(pl.x.item, x_offset, c, &m, &negative)
                                  : !take(pl.x.item, ap.carried[0], c, &m, &negative))
      return none;
  }
  for (int i = 0; i < steps; ++i) {
    uint64_t a;
    bool an;
    if (pl.sub[i].kind != kSubNone ? !load_element(pl.now[i], offset[i], c, &a, &an)
                                   : !take(pl.now[i], ap.carried[1 + i], c, &a, &an))
      return none;
    if (!arith_step(ap, i, &m, &negative, a, an)) [[unlikely]]
      return ap.wide ? run_arith_extra(pg, rec, pl, c) : none;  // (a product beyond 18 digits)
  }
  if (ap.round_drop && !round_up(ap, &m)) [[unlikely]] return none;
  const Item *to = pl.now + steps;
  const int64_t *to_offset = offset + steps;
  for (int i = 0; i < stores; ++i) {
    const ArithTo &t = ap.to[i];
    const uint64_t q = aligned(t, m);
    if (pl.sub[steps + i].kind == kSubNone) {
      if (to[i].id != kNoId) [[likely]]
        put_plain(t, q, negative && q != 0, c);
      else
        put_q(t, to[i], q, negative, c);
      continue;
    }
    // The element: the store drops the values of the items it overlaps
    // and leaves its own, as a load reads it back.
    Item e = to[i];
    e.address += to_offset[i];
    const int polarity = negative && q != 0;
    if (t.put == kPutBinary) [[unlikely]]
      store_binary(e, q, negative);
    else
      write_plain_at(t, e.address, q, t.as[polarity].sign);
    e.id = element_id(e);
    if (e.id == kNoId) [[unlikely]] {
      carry_forget(c, e.address, extent_of(e));
      continue;
    }
    const Ids bit = id_bit(e.id);
    c.valid = (c.valid & ~g_items.clears[e.id]) | ((t.back >> polarity) & 1 ? bit : 0);
    c.value[e.id] = Value{((t.back >> (2 + polarity)) & 1) != 0, q, e.scale};
  }
  Arca.savedIndex0 = saved;
  if (pl.sub[uses - 1].kind != kSubNone) {
    receiver_into_a(*ap.into_a);
    opA.address = to[stores - 1].address + to_offset[stores - 1];
    c.into_a = nullptr;
  } else {
    c.into_a = ap.into_a;
  }
  ++g_subscripted_quick;
  ++g_statements;
  return Done{pl.next, pl.instructions, false};
}

inline Done run_arith_subscripted(const InterpProgram *pg, const ProgramRecord *rec, Plan &pl, Carry &c) {
  return pl.from_item && pl.steps == 1 && pl.stores == 1 ? run_arith_subscripted_as<true>(pg, rec, pl, c)
                                                         : run_arith_subscripted_as<false>(pg, rec, pl, c);
}

// The whole statement, whatever its items: a plan to check in a new
// round, operands read from their bytes, binary and unidentified
// receivers, an answer about opB to work out.
Done run_arith(const InterpProgram *pg, const ProgramRecord *rec, Plan &pl, Carry &c);
[[gnu::noinline]] Done run_arith_general(const InterpProgram *pg, const ProgramRecord *rec, Plan &pl, Carry &c) {
  const Done none{pl.pc, 0, false};
  if (pl.checked != c.round && !check_arith(pg, rec, pl, c)) [[unlikely]] return none;
  const ArithPlan &ap = pl.arith;
  // Checked now, and everything else as run_arith's own path takes it: there.
  if (ap.plain && pl.b_after == kBDead && (c.valid & ap.needs) == ap.needs) return run_arith(pg, rec, pl, c);
  // Its opB dead behind it (asked through a paragraph end), or an operand
  // not carried: the values taken as carried or read.
  if (ap.plain && b_dead(rec, pl)) return run_arith_taken(pg, rec, pl, c);
  if (ap.div_plain) return run_divide_plain(pg, rec, pl, c);
  // Subscripts resolved in this round, opB dead: the subscripted short path.
  if (ap.sub_short && pl.subs_quick && pl.b_after == kBDead) return run_arith_subscripted(pg, rec, pl, c);
  // DIVIDE, ON SIZE ERROR and products beyond 18 places: their own.
  if (ap.extra) [[unlikely]] return run_arith_extra(pg, rec, pl, c);
  PlacedItems items;
  if (!place_items(pg, rec, pl, items)) return none;
  const Item *x = items.x, *now = items.now;
  uint64_t m = 1;  // LdBOne
  bool negative = false;
  if (pl.from_item && !take(*x, ap.carried[0], c, &m, &negative)) return none;
  for (int i = 0; i < pl.steps; ++i) {
    uint64_t a;
    bool an;
    if (!take(now[i], ap.carried[1 + i], c, &a, &an)) return none;
    if (!arith_step(ap, i, &m, &negative, a, an)) [[unlikely]]
      return ap.wide ? run_arith_extra(pg, rec, pl, c) : none;  // (a product beyond 18 digits)
  }
  if (ap.round_drop && !round_up(ap, &m)) return none;
  if (!b_dead(rec, pl)) return none;
  const Item *to = now + pl.steps;
  if (pl.subscripted) [[unlikely]] {
    for (int i = 0; i < pl.stores; ++i) {
      ArithTo t = ap.to[i];
      t.at = to[i].address;  // the element (no id: its slot and clears are none)
      put_any(t, to[i], m, negative, c);
    }
    after_subscripted_stores(pl, ap, to, items.saved, c);
  } else {
    for (int i = 0; i < pl.stores; ++i) put_any(ap.to[i], to[i], m, negative, c);
    c.into_a = ap.into_a;
  }
  ++g_statements;
  return Done{pl.next, pl.instructions, false};
}

// The three kinds of statement stay functions of their own: the common
// step (the plan lookup) then needs no large frame. The arithmetic's
// common case calls nothing, so that it needs none either: the plan
// checked in this round, every operand's value carried, every receiver
// plain, opB given a new value behind it (one test of each at the start).
// Anything else goes to run_arith_general before anything is read.
[[gnu::noinline]] Done run_arith(const InterpProgram *pg, const ProgramRecord *rec, Plan &pl, Carry &c) {
  const ArithPlan &ap = pl.arith;
  if (pl.checked != c.round || !ap.plain || pl.b_after != kBDead || (c.valid & ap.needs) != ap.needs) [[unlikely]] {
    // (Checked in this round: the subscripted short path straight away,
    // as run_arith_general would choose it.)
    if (pl.checked == c.round) {
      if (ap.sub_short && pl.subs_quick && pl.b_after == kBDead) return run_arith_subscripted(pg, rec, pl, c);
      // (Then as run_arith_general would choose them.)
      if (ap.plain && b_dead(rec, pl)) return run_arith_taken(pg, rec, pl, c);
      if (ap.div_plain) return run_divide_plain(pg, rec, pl, c);
      if (ap.extra && !ap.sub_short) return run_arith_extra(pg, rec, pl, c);
    }
    return run_arith_general(pg, rec, pl, c);
  }
  uint64_t m = 1;  // LdBOne
  bool negative = false;
  if (pl.from_item) {
    m = ap.from[0]->magnitude;
    negative = ap.from[0]->negative;
  }
  for (int i = 0; i < pl.steps; ++i) {
    if (!arith_step(ap, i, &m, &negative, ap.from[1 + i]->magnitude, ap.from[1 + i]->negative)) [[unlikely]]
      return ap.wide ? run_arith_extra(pg, rec, pl, c) : Done{pl.pc, 0, false};
  }
  if (ap.round_drop && !round_up(ap, &m)) [[unlikely]] return Done{pl.pc, 0, false};
  // One receiver mostly: the first on its own.
  const uint64_t q = aligned(ap.to[0], m);
  put_plain(ap.to[0], q, negative && q != 0, c);
  for (int i = 1; i < pl.stores; ++i) {
    const uint64_t qi = aligned(ap.to[i], m);
    put_plain(ap.to[i], qi, negative && qi != 0, c);
  }
  c.into_a = ap.into_a;
  ++g_statements;
  return Done{pl.next, pl.instructions, false};
}

// run_arith's common form with at most one step and one receiver (ADD 1
// TO X, ADD X TO Y, MOVE 1 TO X) as the region's step does it without a
// call; false, with nothing written: run_arith.
[[gnu::always_inline]] inline bool arith_quick(Plan &pl, Carry &c) {
  const ArithPlan &ap = pl.arith;
  if (pl.checked != c.round || !ap.quick || (c.valid & ap.needs) != ap.needs) [[unlikely]] return false;
  uint64_t m = 1;  // LdBOne
  bool negative = false;
  if (pl.from_item) {
    m = ap.from[0]->magnitude;
    negative = ap.from[0]->negative;
  }
  if (pl.steps && !arith_step(ap, 0, &m, &negative, ap.from[1]->magnitude, ap.from[1]->negative)) [[unlikely]]
    return false;
  const uint64_t q = aligned(ap.to[0], m);
  put_plain(ap.to[0], q, negative && q != 0, c);
  c.into_a = ap.into_a;
  ++g_statements;
  return true;
}

// The subscripted short path's common shape (below) as the region's step
// makes it without a call: every subscript taken, every value carried
// (an element's id in the cache), the receiver display or packed (an
// element's id in the cache too), no ROUNDED; false, with nothing
// written, for anything else (run_arith_subscripted_as then).
[[gnu::always_inline]] inline bool arith_sub_quick(Plan &pl, Carry &c) {
  const ArithPlan &ap = pl.arith;
  const Ids valid = c.valid;
  int64_t saved = Arca.savedIndex0, ox = 0, o0 = 0, o1 = 0;
  const bool sx = pl.sub_x.kind != kSubNone, s0 = pl.sub[0].kind != kSubNone, s1 = pl.sub[1].kind != kSubNone;
  if (ap.round_drop) [[unlikely]] return false;
  if (sx && !quick_offset(pl.sub_x, pl.sub_now_x, &saved, &ox)) [[unlikely]] return false;
  if (s0 && !quick_offset(pl.sub[0], pl.sub_now[0], &saved, &o0)) [[unlikely]] return false;
  if (s1 && !quick_offset(pl.sub[1], pl.sub_now[1], &saved, &o1)) [[unlikely]] return false;
  const Value *vx, *va;
  if (sx) {
    const uint8_t id = element_id_in(pl.x.item.address + ox, pl.sub_form_x);
    if (id == kNoId || !((valid >> id) & 1)) [[unlikely]] return false;
    vx = &c.value[id];
  } else {
    if (!ap.carried[0] || !(valid & ap.carried[0])) [[unlikely]] return false;
    vx = &c.value[pl.x.item.id];
  }
  if (s0) {
    const uint8_t id = element_id_in(pl.now[0].address + o0, pl.sub_form[0]);
    if (id == kNoId || !((valid >> id) & 1)) [[unlikely]] return false;
    va = &c.value[id];
  } else {
    if (!ap.carried[1] || !(valid & ap.carried[1])) [[unlikely]] return false;
    va = &c.value[pl.now[0].id];
  }
  const ArithTo &t = ap.to[0];
  const Item &to = pl.now[1];
  uint8_t to_id = kNoId;
  if (s1) {
    to_id = element_id_in(to.address + o1, pl.sub_form[1]);
    if (to_id == kNoId || t.put == kPutBinary) [[unlikely]] return false;
  } else if (to.id == kNoId) [[unlikely]] {
    return false;
  }
  uint64_t m = vx->magnitude;
  bool negative = vx->negative;
  if (!arith_step(ap, 0, &m, &negative, va->magnitude, va->negative)) [[unlikely]] return false;
  const uint64_t q = aligned(t, m);
  const int polarity = negative && q != 0;
  if (!s1) {
    put_plain(t, q, polarity, c);
    c.into_a = ap.into_a;
  } else {
    // The element: the store drops the values of the items it overlaps
    // and leaves its own, as a load reads it back.
    unsigned char *const at = to.address + o1;
    write_plain_at(t, at, q, t.as[polarity].sign);
    const Ids bit = id_bit(to_id);
    c.valid = (c.valid & ~g_items.clears[to_id]) | ((t.back >> polarity) & 1 ? bit : 0);
    c.value[to_id] = Value{((t.back >> (2 + polarity)) & 1) != 0, q, to.scale};
    receiver_into_a(*ap.into_a);
    opA.address = at;
    c.into_a = nullptr;
  }
  Arca.savedIndex0 = saved;
  ++g_subscripted_quick;
  ++g_statements;
  return true;
}

// Whether run_arith takes the statement to the subscripted short path's
// common shape (an item, one step, one receiver).
inline bool arith_subscripted_one(const Plan &pl, const Carry &c) {
  const ArithPlan &ap = pl.arith;
  // (A subscripted statement is never plain.)
  return pl.checked == c.round && ap.sub_one && pl.subs_quick;
}

// A comparison's loaded value when its item is subscripted, or opB is read
// behind it (then made as the load makes it); false: not taken.
// *r: the comparison's result with vy. opB is made only when the way the
// result chooses reads it.
[[gnu::noinline]] bool compare_x_general(const InterpProgram *pg, const ProgramRecord *rec, Plan &pl, Carry &c,
                                         const Value &vy, int *r) {
  Item x = pl.x.item;
  Value vx;
  int64_t saved = Arca.savedIndex0, x_offset = 0;
  if (pl.subscripted && !locate(pg, rec, pl, 0, &x, nullptr, &saved, &x_offset)) return false;
  if (!load_c(x, &vx, c)) return false;
  *r = compare(vx, vy);
  const int cond = (pl.holds >> (*r + 1)) & 1;
  const bool dead = pl.b_after == kBRead ? ((pl.b_way_dead >> cond) & 1) != 0 : b_dead(rec, pl);
  if (!dead) {
    // opB is read further on: it gets its value as the load gives it.
    a_as_left(c);
    load_b_as_left(pl.x.operand, pl.from_std, x_offset);
    c.compared_b_made = true;
  }
  if (pl.subscripted) {
    Arca.savedIndex0 = saved;
    c.compared_x_offset = x_offset;
  }
  return true;
}

// A comparison whatever its plan: one to check in a new round, a value
// compared with that is not carried, opB to make or to ask about.
[[gnu::noinline]] Done run_compare_general(const InterpProgram *pg, const ProgramRecord *rec, Plan &pl, Carry &c) {
  const Done none{pl.pc, 0, false};
  Value vx, vy;
  if (pl.checked != c.round && !check_compare(pg, rec, pl, c.round)) [[unlikely]] return none;
  if (!load_c(pl.y.item, &vy, c)) [[unlikely]] return none;
  int r;
  int64_t offset;
  int64_t saved = Arca.savedIndex0;
  c.compared_b_made = false;
  if (pl.subs_quick && pl.b_after == kBDead && quick_offset(pl.sub_x, pl.sub_now_x, &saved, &offset)) {
    // A subscripted load whose opB nothing reads: the element's value,
    // carried as an item's.
    Item x = pl.x.item;
    x.address += offset;
    x.id = element_id(x);
    if (!load_c(x, &vx, c)) [[unlikely]] return none;
    r = compare(vx, vy);
    Arca.savedIndex0 = offset;
    c.compared_x_offset = offset;
  } else if (pl.subscripted || pl.b_after == kBAsk) [[unlikely]] {
    if (!compare_x_general(pg, rec, pl, c, vy, &r)) return none;
  } else if (!load_c(pl.x.item, &vx, c)) [[unlikely]] {
    return none;
  } else {
    r = compare(vx, vy);
    // opB read behind one way (or both): made when the way taken reads it.
    if (pl.b_after == kBRead && !((pl.b_way_dead >> ((pl.holds >> (r + 1)) & 1)) & 1)) [[unlikely]] {
      a_as_left(c);
      load_b_as_left(pl.x.operand, pl.from_std);
      c.compared_b_made = true;
    }
  }
  comp_result = static_cast<int16_t>(r);
  Arca.condition = static_cast<int16_t>((pl.holds >> (r + 1)) & 1);
  c.compared_pl = &pl;
  c.compared_at = ++g_statements;
  return Done{pl.next, pl.instructions, true};
}

// The end of a comparison with result r.
[[gnu::always_inline]] inline Done compared(Plan &pl, Carry &c, int r) {
  comp_result = static_cast<int16_t>(r);
  Arca.condition = static_cast<int16_t>((pl.holds >> (r + 1)) & 1);
  c.compared_pl = &pl;
  c.compared_at = ++g_statements;
  return Done{pl.next, pl.instructions, true};
}
// The same when the way it takes reads opB: opB made first, as its load
// leaves it.
[[gnu::noinline]] Done compared_with_b(Plan &pl, Carry &c, int r) {
  a_as_left(c);
  load_b_as_left(pl.x.operand, pl.from_std);
  c.compared_b_made = true;
  return compared(pl, c, r);
}

// run_compare's plain form when the loaded item's value is not carried
// (its first load in a region, an item without an id): read, and carried
// when it may be.
[[gnu::noinline]] Done run_compare_read(const InterpProgram *pg, const ProgramRecord *rec, Plan &pl, Carry &c) {
  const Value vy = c.value[pl.y.item.id];
  Value vx;
  if (!load_c(pl.x.item, &vx, c)) [[unlikely]] return run_compare_general(pg, rec, pl, c);
  const int r = compare(vx, vy);
  // opB read behind one way (or both): made when the way taken reads it.
  if (pl.b_after == kBRead && !((pl.b_way_dead >> ((pl.holds >> (r + 1)) & 1)) & 1)) [[unlikely]]
    return compared_with_b(pl, c, r);
  c.compared_b_made = false;
  return compared(pl, c, r);
}

// The common comparisons, on a function that calls nothing (so that it
// saves no registers and needs no frame): the plan checked in this round,
// both values carried (an element's id found in the cache; a plain item
// not carried: run_compare_read), the loaded item plain or subscripted as
// the round resolved it, opB not read behind (or, for a plain load, read
// on one way only). Anything else goes to run_compare_general before
// anything is written (what this one may have worked out meanwhile is the
// last index set, which that one sets the same): it loads what is not
// carried, finds an element's id, and carries what it loaded, so that
// the next use comes here.
[[gnu::noinline]] Done run_compare(const InterpProgram *pg, const ProgramRecord *rec, Plan &pl, Carry &c) {
  const Ids valid = c.valid;
  const uint8_t yid = pl.y.item.id;
  if (pl.checked != c.round || yid == kNoId || !((valid >> yid) & 1)) [[unlikely]]
    return run_compare_general(pg, rec, pl, c);
  int r;
  if (pl.cmp_form == kCmpElement) {
    int64_t saved = Arca.savedIndex0, offset;
    if (!quick_offset(pl.sub_x, pl.sub_now_x, &saved, &offset)) [[unlikely]]
      return run_compare_general(pg, rec, pl, c);
    const uint8_t id = element_id_cached(pl.x.item.address + offset, pl.x_extent, pl.x.item.shape);
    if (id == kNoId || !((valid >> id) & 1)) [[unlikely]] return run_compare_general(pg, rec, pl, c);
    r = compare(c.value[id], c.value[yid]);
    Arca.savedIndex0 = offset;
    c.compared_x_offset = offset;
    c.compared_b_made = false;
    return compared(pl, c, r);
  }
  const uint8_t xid = pl.x.item.id;
  if (pl.cmp_form != kCmpPlain) [[unlikely]] return run_compare_general(pg, rec, pl, c);
  if (xid == kNoId || !((valid >> xid) & 1)) [[unlikely]] return run_compare_read(pg, rec, pl, c);
  r = compare(c.value[xid], c.value[yid]);
  // opB read behind one way (or both): made when the way taken reads it.
  if (pl.b_after == kBRead && !((pl.b_way_dead >> ((pl.holds >> (r + 1)) & 1)) & 1)) [[unlikely]]
    return compared_with_b(pl, c, r);
  c.compared_b_made = false;
  return compared(pl, c, r);
}

// run_compare's two commonest forms (both values carried, opB dead behind
// or, for a plain load, not read on the way taken) as the region's step
// does them without a call, *way the way its condition takes (from the
// condition as made, not read back from the register); false, with
// nothing written: run_compare.
[[gnu::always_inline]] inline bool compare_quick(Plan &pl, Carry &c, Hop **way) {
  const Ids valid = c.valid;
  // (Both values carried for a plain load, the compared one for an
  // element; never for the general form.)
  if (pl.checked != c.round || (valid & pl.cmp_needs) != pl.cmp_needs) [[unlikely]]
    return false;
  const uint8_t yid = pl.y.item.id;
  int r;
  if (pl.cmp_form == kCmpElement) {
    int64_t saved = Arca.savedIndex0, offset;
    if (!quick_offset(pl.sub_x, pl.sub_now_x, &saved, &offset)) [[unlikely]]
      return false;
    const uint8_t id = element_id_in(pl.x.item.address + offset, pl.x_form);
    if (id == kNoId || !((valid >> id) & 1)) [[unlikely]] return false;
    r = compare(c.value[id], c.value[yid]);
    Arca.savedIndex0 = offset;
    c.compared_x_offset = offset;
  } else {
    r = compare(c.value[pl.x.item.id], c.value[yid]);
    if (pl.b_after == kBRead && !((pl.b_way_dead >> ((pl.holds >> (r + 1)) & 1)) & 1)) [[unlikely]]
      return false;
  }
  c.compared_b_made = false;
  comp_result = static_cast<int16_t>(r);
  const int cond = (pl.holds >> (r + 1)) & 1;
  Arca.condition = static_cast<int16_t>(cond);
  c.compared_pl = &pl;
  c.compared_at = ++g_statements;
  *way = way_on(pl.ways.hop, cond);
  return true;
}

// MOVE of an item to a plain edited item: LdBNum, StNumEditBA.
[[gnu::noinline]] Done run_edit(const InterpProgram *pg, const ProgramRecord *rec, Plan &pl, Carry &c) {
  const Done none{pl.pc, 0, false};
  if (pl.checked != c.round && !check_edit(pg, rec, pl, c.round)) [[unlikely]] return none;
  const StdDescriptor &d = rec->std[pl.std[0].index];
  Value v;
  uint64_t q;
  if (!load_c(pl.x.item, &v, c) || !digits_from(v, pl.edit_low, &q)) [[unlikely]]
    return none;
  if (!b_dead(rec, pl)) {
    // opB is read further on: it gets its value as LdBNum (LdBNumI) gives it.
    a_as_left(c);
    load_b_as_left(pl.x.operand, pl.from_std);
  }
  unsigned char *to = pl.edit_to;
  edit_plain(pl.edit, q, to);
  carry_written_id(c, pl.edit_carry, to, d.size);
  c.into_a = nullptr;
  receiver_into_a(d);
  opA.picture = const_cast<unsigned char *>(pg->desc + 2 * static_cast<uint64_t>(d.word2));
  ++g_statements;
  return Done{pl.next, 2, false};
}

// ADD of an integer display or packed item (below 2^53: its digits make
// the double exactly, as the digit form's conversion does; binary items
// are the instructions') to an 8-byte floating item, into
// one: the one double addition of the instructions. Results the
// instructions bound or flush (beyond the range, not a number, below the
// smallest normal double) and items whose bytes are no such double are
// left to them.
[[gnu::noinline]] Done run_float_add(const InterpProgram *pg, const ProgramRecord *rec, Plan &pl, Carry &c) {
  const Done none{pl.pc, 0, false};
  if (pl.checked != c.round) {
    if (!x_same(pg, rec, pl)) return none;
    for (int i = 0; i < 2; ++i) {
      const StdDescriptor &d = rec->std[pl.std[i].index];
      if (fields_of(d) != pl.std[i].fields || d.size != 8 || d.address == 0) return none;
      pl.now[i] = pl.std[i].item;
      pl.now[i].address = reinterpret_cast<unsigned char *>(static_cast<uintptr_t>(d.address));
    }
    if (touches_tables(rec, pl.now[1].address, 8)) return none;
    pl.checked = c.round;
  }
  Value v;
  if (!load_c(pl.x.item, &v, c) || v.magnitude >= (1ull << 53)) return none;
  if (!b_dead(rec, pl)) return none;
  double f;
  memcpy(&f, pl.now[0].address, 8);
  const double x = static_cast<double>(v.magnitude);
  const double r = (v.negative && v.magnitude ? -x : x) + f;
  const double ar = fabs(r);
  if (!(ar <= DBL_MAX) || (r != 0 && ar < DBL_MIN)) return none;
  memcpy(pl.now[1].address, &r, 8);
  carry_forget(c, pl.now[1].address, 8);
  c.into_a = &rec->std[pl.std[1].index];
  ++g_statements;
  return Done{pl.next, 3, false};
}

// A new round of checks: every plan is checked again at its next use.
void forget_text_checks();
inline void new_round(Carry &c) {
  if (++c.round == 0) [[unlikely]] {
    for (Plan &p : g_plans) p.checked = 0;
    forget_text_checks();
    g_reloads_b_seen.pc = nullptr;
    c.round = 1;
  }
}

// The plan of the statement at pc, made when the slot holds another one.
// (One checked in this round was found with this program, data and
// generation.) A plan made counts in g_made: a hop found before may name
// the plan the slot held.
//
// Why a hop found holding its plan may be followed in a later region
// without asking the slot again, while no plan is made: the plan it
// leads to was found by plan_at for the program record and data of a
// region that ran the hop's own plan; that plan is found for the running
// program (the first plan of every region is asked, and a plan for
// another record, data or code generation is made again); and no plan
// changes its record, data or generation without being made.
inline Plan &plan_at(const InterpProgram *pg, ProgramRecord *rec, unsigned char *pc, uint32_t round) {
  Plan &pl = slot_of(pc);
  if (pl.pc == pc && pl.checked == round) [[likely]] return pl;
  if (!made_for(pl, pc, pg, rec)) [[unlikely]] {
    if (&pl == g_carry.compared_pl) keep_compared(g_carry);  // the region may end behind it
    make_plan(pg, rec, pc, &pl);
    if (++g_made == 0) [[unlikely]] {
      for (Plan &p : g_plans)
        for (Hop &h : p.ways.hop) h.made = 0;
      g_made = 1;
    }
  }
  return pl;
}

// What the joins between a region's statements read that only the PERFORM
// routines change: taken once per region and again after each routine.
struct Joins {
  unsigned char *stack;  // the thread's PERFORM stack (null: none)
  // The stack's top with one entry, and when full (its capacity reached).
  uintptr_t one, full;
  // The common case done here as the routines do it: no trace lines, flat
  // code of the current format (whose transfers are plain offsets).
  bool plain;
  bool quick;  // a stack, and plain
};
inline Joins joins_now(const InterpProgram *pg) {
  const ThreadRecord *t = ApCurThread;
  unsigned char *const stack = t ? static_cast<unsigned char *>(t->perform_stack) : nullptr;
  // (The top never lies below the stack's first entry.)
  const uintptr_t base = reinterpret_cast<uintptr_t>(stack);
  const long capacity = stack ? Aperform_capacity(t) : 0;
  const bool plain = Atrace_level <= 2 && pg->version >= 73 && pg->cur_seg == 0;
  return Joins{stack, base + kPerformEntrySize,
               base + static_cast<uintptr_t>(capacity > 0 ? capacity : 0) * kPerformEntrySize, plain,
               plain && stack};
}

enum Joined { kJoined, kJoinStops, kJoinByRoutine };
// The PerformR or ParaEndR at p done here, as the routines do it in the
// common case (kJoined, *to where it leads); kJoinStops: left to the loop
// (no PERFORM stack or no room on it, the end of the run); kJoinByRoutine:
// only the routines do it the same way. Nothing is changed unless joined.
// kQuick: j.quick is known to hold.
template <bool kQuick = false>
inline Joined join_plain(const InterpProgram *pg, unsigned char *p, const Joins &j, unsigned char **to) {
  if (!kQuick && !j.stack) return kJoinStops;
  const uintptr_t top_at = reinterpret_cast<uintptr_t>(Arca.perfTop);
  const uint16_t n = be16(p + 1);
  unsigned char *const code = pg->cseg[0];
  if (p[0] == PerformR) {
    if (top_at >= j.full) return kJoinStops;  // the overflow report: the instruction's own
    if (!kQuick && !j.plain) return kJoinByRoutine;
    // The entry as perform_push writes it: the return behind the PERFORM,
    // the paragraph's end number, no debugger mark; then its first word's
    // low byte and second word give the paragraph's address.
    const unsigned char *w = pg->desc + 2 * static_cast<size_t>(n);
    Aperform_entry_write(Arca.perfTop, static_cast<uint64_t>(p + 3 - Acseg_base), be16(w + 4), 0, 0);
    Arca.perfTop += kPerformEntrySize;
    Acseg_base = code;
    *to = code + ((be16(w) & 0xFFu) << 16 | be16(w + 2));
    return kJoined;
  }
  unsigned char *top = top_at >= j.one ? Arca.perfTop - kPerformEntrySize : nullptr;
  const bool ends = top && Aperform_entry_end(top) == n;
  if (ends && Aperform_entry_return(top) == kPerformEndMarker) return kJoinStops;  // the end of the run
  if (!kQuick && !j.plain) return kJoinByRoutine;
  if (!ends) {
    *to = p + 3;  // not the end of the paragraph performed last: on
    return kJoined;
  }
  Arca.perfTop = top;
  Acseg_base = code;
  Arca.condition = -1;
  *to = code + static_cast<uint32_t>(Aperform_entry_return(top));
  return kJoined;
}

// The instructions between two statements of a region that the region
// does itself: Jmp, PerformR and ParaEndR (the last two through the
// PERFORM routines when trace lines are due, so the stack, the trace lines
// and the condition come out as the instructions leave them). Each counts
// one instruction; false when the one at *pc is none of them or would not
// be done the same way here. After a routine, j is taken again.
inline bool connect(const InterpProgram *pg, unsigned char **pc, Joins &j) {
  unsigned char *p = *pc;
  const uint8_t op = p[0];
  if (op == Jmp) {
    *pc = p + 3 + static_cast<int16_t>(be16(p + 1));
    return true;
  }
  if (op != PerformR && op != ParaEndR) return false;
  const Joined how = join_plain(pg, p, j, pc);
  if (how != kJoinByRoutine) return how == kJoined;
  a_as_left(g_carry);
  new_round(g_carry);
  APgmPC = p + 3;
  if (op == PerformR) {
    interp::perform_push(be16(p + 1), false);
  } else if (interp::para_end_stack(be16(p + 1), false) != 0) [[unlikely]] {
    return false;
  }
  j = joins_now(pg);
  *pc = APgmPC;
  return true;
}

// The instructions of the text statements (STRING, INSPECT) and what
// surrounds them (a Fill, an index setting, the store of a tally), done
// inside a region by the routines the loop calls, so that a loop of
// numeric and text statements stays one region and its plans are not
// checked again for each pass. They read opA, opB and the registers as
// the instructions leave them: before the first, what the region defers
// is made (opA as the last store leaves it, a comparison's opA and opB).
// Their writes drop the values carried over the bytes they write; a write
// into the descriptor area or the std table starts a new round of checks.
// The statements the region does not take whole that are made of such
// instructions go the same way: a reference modification, a character
// MOVE (StBA) and a character comparison with the conditional jump the
// loop's epilogue makes behind it (with one thread only: with several the
// epilogue may give up the time slice there), so that a region does not
// end at them and check its plans again behind them.
inline bool text_op(uint8_t op) {
  switch (op) {
    case Fill: case LdB: case PrepString: case StringDelim: case StringSize:
    case PrepInspect: case Inspect: case StNumBA:
    case SetIdx1Uns: case SetIdx1UnsI: case SetIdx1Bin2I: case ReuseIdx1:
    case RefMod: case StBA:
      return true;
    case CmpBEqA: case CmpBGtA: case CmpBLtA:
      return AThreadCount <= 1;
    default:
      return false;
  }
}

// The file statements of records (READ, WRITE, REWRITE, DELETE, START)
// join a run too, each through the loop's routine: a loop that reads or
// writes a file is then one region, whose plans are checked once, not
// once a record. OPEN, CLOSE and UNLOCK still end the run; so does any
// file statement while the program-thread has an I/O handler (a program
// called from inside the statement). Behind it the values carried over
// what it can write go (file_wrote), the others stay.
inline bool file_in_run(const unsigned char *p, uint64_t room) {
  if (room < 4 || room < static_cast<uint64_t>(file_length(p))) return false;
  switch (p[3]) {
    case 18: case 56: case 58: case 60: case 62: case 66: case 86: case 116:
      break;
    default:
      return false;
  }
  // (As Ahas_io_handler asks it, for each stage.)
  const ProgramThreadInfo *r = ApPTInfo;
  return !r || !(r->io_handler[0] || r->io_handler[1] || r->io_handler[2]);
}

// The instruction at p joins a text run (room: the code's bytes from p).
inline bool run_op(const unsigned char *p, uint64_t room) {
  if (text_op(p[0])) [[likely]] return kOpcodeLengths[p[0]] <= room;
  return p[0] == File && AThreadCount <= 1 && file_in_run(p, room);
}


// Set by a file statement that leaves something the loop must see first
// (the debugger or the forced trace on, another program); a text run then
// answers 0 with its count here, and the region ends behind it.
bool g_run_stops = false;
uint32_t g_run_stopped = 0;

// Bytes a text run wrote through the routines (a Fill, a statement's
// item, a tally's or a MOVE's receiver): the values carried over them go
// at once, so that a value carried is good at every point of the run (a
// tally's counter is read so).
inline void text_wrote(const ProgramRecord *rec, Carry &c, const unsigned char *at, int64_t bytes) {
  if (!at || bytes <= 0) [[unlikely]] return;
  const uint32_t n = bytes > 0xFFFFFFF ? 0xFFFFFFFu : static_cast<uint32_t>(bytes);
  if (touches_tables(rec, at, n)) [[unlikely]] new_round(c);
  if (c.valid) c.valid &= ~range_ids(at, n);
}

// ---- Whole text statements: the common STRING and INSPECT shapes over
// short alphanumeric items, found at a place's first run into a plan (the
// descriptors decoded once, the steps laid out) and run as tight loops:
//   LdB t, PrepString 0, PrepInspect p 0x84, Inspect c, StNumBA s
//     (INSPECT t TALLYING c FOR ALL p, p one character);
//   LdB t, PrepString 0, LdB r, PrepInspect p 0x44, Inspect 0
//     (INSPECT t REPLACING ALL p BY r, both one character);
//   LdB t, PrepString 0, then senders: [LdB d] [index] StringDelim x or
//     [index] StringSize x (STRING ... INTO t, each delimiter one
//     character or SIZE).
// Every operand is a descriptor of data segment 0 with a one-byte size
// (decoded to its address, size and type, digits and scale 0); the
// statement leaves the registers, opA, the statement record and the
// POINTER value as its instructions do. Every byte is read when the
// instructions read it (a delimiter or pattern may lie in the target), so
// the writes are the instructions' in their order. opB is left as the
// instructions leave it, made only when something may read it (see
// LazyB). Anything else, or a plan whose descriptors changed, runs
// instruction by instruction.

enum TextKind : uint8_t { kTextNone, kTextTally, kTextReplace, kTextString };
constexpr int kTextPieces = 6;
constexpr int kTextOperands = 2 + 2 * kTextPieces;
constexpr int kTextSlots = 64;

// A short alphanumeric descriptor as it decodes, and its bytes.
struct TextOperand {
  uint32_t operand;
  uint32_t offset;  // in data segment 0
  uint8_t size, type;
  unsigned char bytes[6];
};

// A STRING sender: its index instruction (null: none) and operands.
struct TextPiece {
  const unsigned char *sub;
  int8_t delim;  // the delimiter's operand (-1: DELIMITED BY SIZE)
  uint8_t sender;
  // Decoded with the plan: the sender's bytes (its element's with the
  // index added) and size, the delimiter's byte, and the index
  // instruction's operand, factor, addend and width.
  uint8_t sub_op, sub_width;
  uint16_t sub_operand;
  int8_t sub_add;
  uint8_t sub_mult;
  int64_t size;
  unsigned char *src;
  const unsigned char *delim_at;
};

struct TextPlan {
  const unsigned char *pc;  // null: empty
  uint32_t generation;
  const ProgramRecord *rec;
  unsigned char *dseg0;
  uint32_t checked;  // the round it was last found as planned in (0: not)
  uint8_t kind;
  uint8_t instructions;
  uint16_t bytes;     // its code bytes
  uint16_t last;      // the offset of its last instruction
  uint8_t count;      // operands
  uint8_t pieces;
  int8_t last_b;      // the operand of its last LdB
  TextOperand op[kTextOperands];
  TextPiece piece[kTextPieces];
  // TALLYING: the counter (its operand, as an Item) and the tally's std
  // entry, found as an Item and written as put says (each round).
  uint16_t tally_std;
  uint32_t counter_operand;
  Item counter;
  Item to;
  ArithTo put;
  // The counter's id for the values carried (kNoId: read from its bytes
  // each time), and whether the tally's receiver is the counter's bytes
  // in the counter's shape, so that the value stored is the counter's
  // next value (put's as[].keeps then name the counter's id).
  uint8_t counter_id;
  bool counter_back;
  // The ids whose bytes overlap what the statement writes (its item, the
  // tally's receiver), as they were when clears_count ids of generation
  // clears_generation were given (worked out again when more are, and
  // when a round's check finds the receiver elsewhere or wider).
  uint64_t tally_bytes;  // the receiver's bytes its store and its entry's size cover
  // From each round's check of an INSPECT: whether its text, pattern and
  // replacement take the words' form (inspect_fits) (they lie where they lie for
  // the round).
  bool words;
  Ids clears;
  uint32_t clears_generation;
  int clears_count;
};
static_assert(std::is_trivially_destructible_v<TextPlan>);
TextPlan g_text_plans[kTextSlots];
struct RunPlan;
void forget_run_checks();
void forget_text_checks() {
  for (TextPlan &t : g_text_plans) t.checked = 0;
  forget_run_checks();
}

inline TextPlan &text_slot(const unsigned char *pc) {
  return g_text_plans[slot_index<6>(pc)];
}
static_assert(kTextSlots == 64);

// An alphanumeric descriptor of data segment 0 with a one-byte size, in
// its short form or (from version 73) with a 32-bit offset: both decode to
// the address, size and type, digits and scale 0.
bool text_operand(const InterpProgram *pg, uint32_t operand, TextOperand *o) {
  const unsigned char *p = pg->desc + 2 * static_cast<size_t>(operand);
  const int type = p[0] & 0x3F;
  if ((p[0] & 0x40) != 0 || p[1] == 0 || (type != OP_ALPHANUM && type != OP_ALPHABETIC)) return false;
  if (p[0] & 0x80) {
    if (pg->version < 73) return false;
    o->offset = static_cast<uint32_t>(be16(p + 4)) << 16 | be16(p + 2);
  } else {
    o->offset = be16(p + 2);
  }
  o->operand = operand;
  o->size = p[1];
  o->type = static_cast<uint8_t>(type);
  memcpy(o->bytes, p, 6);
  return true;
}

inline bool text_index(uint8_t op) { return op == SetIdx1Uns || op == SetIdx1UnsI || op == SetIdx1Bin2I; }

// The shape at pc (room: the code's bytes from there), into pl.
[[gnu::noinline, gnu::cold]] void make_text_plan(const InterpProgram *pg, const ProgramRecord *rec,
                                                 const unsigned char *pc, uint64_t room, TextPlan *pl) {
  *pl = TextPlan{};
  make_for(pl, pc, pg, rec);
  pl->kind = kTextNone;
  if (pg->version <= 4 || pg->hp_compat) return;
  const unsigned char *p = pc;
  const unsigned char *const end = pc + room;
  int n = 0;
  const auto fits = [&](uint8_t op) { return p < end && p[0] == op && kOpcodeLengths[op] <= end - p; };
  const auto operand = [&](uint32_t x) {
    if (n == kTextOperands || !text_operand(pg, x, &pl->op[n])) return -1;
    return n++;
  };
  if (!fits(LdB) || operand(be16(p + 1)) != 0) return;
  pl->last_b = 0;
  p += 3;
  if (!fits(PrepString) || be16(p + 1) != 0) return;
  p += 3;
  uint8_t kind = kTextNone;
  const unsigned char *last = p;
  if (fits(PrepInspect) && p[3] == (str::kTallying | str::kAll)) {
    // TALLYING: pattern, counter, the tally's store.
    if (operand(be16(p + 1)) != 1 || pl->op[1].size != 1) return;
    p += 4;
    if (!fits(Inspect) || be16(p + 1) == 0) return;
    Item c;
    if (!desc_item(pg, be16(p + 1), &c) || c.scale != 0 || binary_type(c.type) || c.type == OP_NSS ||
        c.type == OP_PACKED_NOSIGN)
      return;
    pl->counter = c;
    pl->counter_operand = be16(p + 1);
    p += 3;
    if (!fits(StNumBA)) return;
    pl->tally_std = be16(p + 1);
    last = p;
    p += 3;
    kind = kTextTally;
  } else if (fits(LdB) && end - p > 3 && p[3] == PrepInspect) {
    // REPLACING: the replacement, the pattern.
    if (operand(be16(p + 1)) != 1 || pl->op[1].size != 1) return;
    pl->last_b = 1;
    p += 3;
    if (!fits(PrepInspect) || p[3] != (str::kReplacing | str::kAll) || operand(be16(p + 1)) != 2 ||
        pl->op[2].size != 1)
      return;
    p += 4;
    if (!fits(Inspect) || be16(p + 1) != 0) return;
    last = p;
    p += 3;
    kind = kTextReplace;
  } else {
    while (pl->pieces < kTextPieces) {
      const unsigned char *q = p;
      TextPiece piece{};
      piece.delim = -1;
      if (q < end && q[0] == LdB && kOpcodeLengths[LdB] <= end - q) {
        const int d = operand(be16(q + 1));
        if (d < 0 || pl->op[d].size != 1) break;
        piece.delim = static_cast<int8_t>(d);
        q += 3;
      }
      if (q < end && text_index(q[0]) && kOpcodeLengths[q[0]] <= end - q) {
        piece.sub = q;
        q += kOpcodeLengths[q[0]];
      }
      if (!(q < end && q[0] == (piece.delim >= 0 ? StringDelim : StringSize) && 3 <= end - q)) {
        if (piece.delim >= 0) --n;  // (the delimiter's operand goes back)
        break;
      }
      const int s = operand(be16(q + 1));
      if (s < 0) {
        if (piece.delim >= 0) --n;
        break;
      }
      piece.sender = static_cast<uint8_t>(s);
      if (piece.delim >= 0) pl->last_b = piece.delim;
      pl->piece[pl->pieces++] = piece;
      last = q;
      p = q + 3;
    }
    if (pl->pieces == 0) return;
    for (int i = 0; i < pl->pieces; ++i) {
      TextPiece &q = pl->piece[i];
      q.src = pl->dseg0 + pl->op[q.sender].offset;
      q.size = pl->op[q.sender].size;
      q.delim_at = q.delim >= 0 ? pl->dseg0 + pl->op[q.delim].offset : nullptr;
      if (q.sub) {
        q.sub_op = q.sub[0];
        q.sub_operand = be16(q.sub + 1);
        q.sub_mult = q.sub[3];
        q.sub_add = static_cast<int8_t>(q.sub[4]);
        q.sub_width = q.sub_op == SetIdx1Bin2I ? 0 : q.sub[5];
      }
    }
    kind = kTextString;
  }
  pl->count = static_cast<uint8_t>(n);
  pl->bytes = static_cast<uint16_t>(p - pc);
  pl->last = static_cast<uint16_t>(last - pc);
  int count = 0;
  for (const unsigned char *q = pc; q < p; q += kOpcodeLengths[q[0]]) ++count;
  pl->instructions = static_cast<uint8_t>(count);
  pl->kind = kind;
}

inline bool inspect_fits(const unsigned char *text, int64_t size, const unsigned char *pattern,
                         const unsigned char *rep);

// The plan still as planned in this round: its descriptors' bytes, the
// settings the short decode and the tally rely on, the items it writes
// apart from the tables.
[[gnu::noinline]] bool check_text(const InterpProgram *pg, const ProgramRecord *rec, TextPlan &pl, Carry &c) {
  if (!g_short_decode || pg->hp_compat) return false;
  for (int i = 0; i < pl.count; ++i)
    if (memcmp(pg->desc + 2 * static_cast<size_t>(pl.op[i].operand), pl.op[i].bytes, 6) != 0) return false;
  const TextOperand &t = pl.op[0];
  if (static_cast<uint64_t>(t.offset) + t.size > rec->dseg_size[0] || touches_tables(rec, pl.dseg0 + t.offset, t.size))
    return false;
  if (pl.kind == kTextTally) {
    Item counter;
    if (!desc_item(pg, pl.counter_operand, &counter) || counter.address != pl.counter.address ||
        counter.shape != pl.counter.shape || !arith::g_machine_digits)
      return false;
    Item to;
    if (!std_item(rec, pl.tally_std, &to) || to.scale != 0 || binary_type(to.type) ||
        touches_tables(rec, to.address, extent_of(to)) || touches_tables(rec, to.address, rec->std[pl.tally_std].size))
      return false;
    to.id = kNoId;  // (the run's writes drop the values carried as it ends)
    const uint64_t size = rec->std[pl.tally_std].size, extent = extent_of(to);
    const uint64_t bytes = size > extent ? size : extent;
    if (to.address != pl.to.address || bytes != pl.tally_bytes) pl.clears_count = -1;  // (the receiver moved)
    pl.tally_bytes = bytes;
    pl.to = to;
    // The counter's value carried as the numeric statements carry it: the
    // kinds whose quick read (plain_integer_value) reads what load reads
    // (unsigned display, packed with a sign nibble).
    pl.counter_id = kNoId;
    pl.counter_back = false;
    if (counter.type == OP_NSU || counter.type == OP_NPS || counter.type == OP_NPP) {
      pl.counter_id = carry_id(counter.address, extent_of(counter), counter.shape);
      pl.counter_back = pl.counter_id != kNoId && to.address == counter.address && to.shape == counter.shape &&
                        size == extent_of(counter);
    }
    Item put_to = to;
    if (pl.counter_back) put_to.id = pl.counter_id;
    plan_put(put_to, running_cvt(), c, &pl.put);
    pl.put.down.magic = 0;
    pl.put.bound = kPow10[to.digits];
    pl.put.up = 1;
  }
  {
    unsigned char *const text = pl.dseg0 + t.offset, *const d0 = pl.dseg0;
    pl.words = pl.kind == kTextTally     ? inspect_fits(text, t.size, d0 + pl.op[1].offset, nullptr)
               : pl.kind == kTextReplace ? inspect_fits(text, t.size, d0 + pl.op[2].offset, d0 + pl.op[1].offset)
                                         : false;
  }
  pl.checked = c.round;
  return true;
}

// The ids a run of the statement of plan pl leaves without a value.
[[gnu::noinline]] Ids text_clears_found(TextPlan &pl) {
  const TextOperand &t = pl.op[0];
  Ids m = ids_over(pl.dseg0 + t.offset, t.size);
  if (pl.kind == kTextTally) m |= ids_over(pl.to.address, pl.tally_bytes);
  pl.clears = m;
  pl.clears_generation = g_items.generation;
  pl.clears_count = g_items.count;
  return m;
}
inline Ids text_clears(TextPlan &pl) {
  if (pl.clears_count == g_items.count && pl.clears_generation == g_items.generation) [[likely]] return pl.clears;
  return text_clears_found(pl);
}

// opB as a run of whole text statements leaves it, made when something
// may read it: the value a tally leaves there (its record as the digit
// form makes it), then the fields of the descriptor decoded into it since.
// The six fields a whole text statement gives opA or opB (text_into_a,
// LazyB::put_fields).
struct TextFields {
  unsigned char *address;
  int64_t size;
  int16_t digits, scale;
  uint8_t type, valueInside;
  void take(const OperandRecord &r) {
    address = r.address;
    size = r.size;
    digits = r.digits;
    scale = r.scale;
    type = r.type;
    valueInside = r.valueInside;
  }
  void put(OperandRecord &r) const {
    r.address = address;
    r.size = size;
    r.digits = digits;
    r.scale = scale;
    r.type = type;
    r.valueInside = valueInside;
  }
};

// The region's last comparison as a text run starts behind it: opA and
// opB are to be as the comparison leaves them, but the run's whole text
// statements give both new values (the six fields above) and the code
// behind the run mostly loads both again before reading them. So the
// remake (compared_into_a: a load and a compare) waits: made when
// something may read the registers (an instruction done by its routine,
// opB made whole) or as the run ends where the code there reads them; not
// made where it gives both new values first. Made late, it works on the
// registers and item bytes as they were at the run's start (the six
// fields and the bytes of both items put back meanwhile), then the fields
// the statements gave since are laid over it, as they would have been.
struct DeferredCompare {
  bool pending;
  bool a_given, b_given;  // the six fields given since it waited
  TextFields a0, b0;      // as they were when it started to wait
  int64_t index0;
  unsigned char *x_at, *y_at;
  uint32_t x_size, y_size;
  unsigned char x_bytes[32], y_bytes[32];
};
DeferredCompare g_deferred;

void remake_deferred(Carry &c);

struct LazyB {
  bool value;
  bool fields;
  int64_t tally;
  const TextOperand *op;
  unsigned char *at;
  void decoded(const TextOperand *o, unsigned char *dseg0) {
    if (value) {
      fields = true;
      op = o;
      at = dseg0 + o->offset;
      return;
    }
    put_fields(o, dseg0 + o->offset);
  }
  static void put_fields(const TextOperand *o, unsigned char *address) {
    g_deferred.b_given = true;
    opB.valueInside = 0;
    opB.address = address;
    opB.size = o->size;
    opB.type = o->type;
    opB.digits = opB.scale = 0;
  }
  void make() {
    if (!value) return;
    memset(&opB, 0, sizeof opB);
    A_cvt_dec(&opB, tally, 1, running_cvt());
    if (fields) put_fields(op, at);
    value = fields = false;
  }
};

// The statement record as the last whole text statement leaves it, made
// when something may read it: before an instruction done by its routine,
// and as the run ends (each statement makes it afresh, so only the last
// one's counts).
struct DoneLater {
  bool pending;
  int type;
  unsigned char *item;
  int64_t size, used;
  void put(unsigned char *i, int64_t s, int t, int64_t u) {
    pending = true;
    item = i;
    size = s;
    type = t;
    used = u;
  }
  void make() {
    if (!pending) return;
    pending = false;
    str::statement_done(item, size, type, used);
  }
};
DoneLater g_done_later;

inline void text_into_a(const TextOperand &o, unsigned char *at) {
  g_deferred.a_given = true;
  opA.valueInside = 0;
  opA.address = at;
  opA.size = o.size;
  opA.type = o.type;
  opA.digits = opA.scale = 0;
}

// The comparison the region ended behind waits for a text run (see
// DeferredCompare): where the bytes it loads and compares with lie (its
// plan still the slot's), as they are now, and the six fields of opA and
// opB. False: made now.
[[gnu::noinline]] bool defer_compared(const ProgramRecord *rec, Carry &c) {
  const Plan *pl = c.compared_pl;
  DeferredCompare &d = g_deferred;
  if (!pl || pl->rec != rec) return false;
  if (pl->from_std) {
    const StdDescriptor &e = rec->std[pl->x.operand];
    if (e.flags & kStdThreadRelative) return false;
    d.x_at = reinterpret_cast<unsigned char *>(static_cast<uintptr_t>(e.address)) +
             (pl->subscripted ? c.compared_x_offset : 0);
    d.x_size = static_cast<uint32_t>(e.size);
  } else {
    if (pl->subscripted) return false;
    d.x_at = pl->x.item.address;
    d.x_size = static_cast<uint32_t>(pl->x.item.size);
  }
  d.y_at = pl->y.item.address;
  d.y_size = static_cast<uint32_t>(pl->y.item.size);
  if (d.x_size - 1 >= sizeof d.x_bytes || d.y_size - 1 >= sizeof d.y_bytes) return false;
  keep_compared(c);
  // (Byte by byte: they are short.)
  for (uint32_t i = 0; i < d.x_size; ++i) d.x_bytes[i] = d.x_at[i];
  for (uint32_t i = 0; i < d.y_size; ++i) d.y_bytes[i] = d.y_at[i];
  d.a0.take(opA);
  d.b0.take(opB);
  d.index0 = Arca.index;
  d.a_given = d.b_given = false;
  d.pending = true;
  return true;
}

// The waiting comparison's opA and opB made now, as the instructions
// made them before the run and the run's whole statements changed them.
[[gnu::noinline, gnu::cold]] void remake_deferred(Carry &c) {
  DeferredCompare &d = g_deferred;
  d.pending = false;
  TextFields a1, b1;
  a1.take(opA);
  b1.take(opB);
  d.a0.put(opA);
  d.b0.put(opB);
  RegisterArea regs;
  memcpy(&regs, &Arca, sizeof regs);
  Arca.index = d.index0;
  // The items' bytes as the comparison read them, for the remake only
  // (put back only where the run changed them: a literal may lie in
  // memory that is not written).
  unsigned char x_now[sizeof d.x_bytes], y_now[sizeof d.y_bytes];
  const bool moved = memcmp(d.x_at, d.x_bytes, d.x_size) != 0 || memcmp(d.y_at, d.y_bytes, d.y_size) != 0;
  if (moved) {
    memcpy(x_now, d.x_at, d.x_size);
    memcpy(y_now, d.y_at, d.y_size);
    memcpy(d.x_at, d.x_bytes, d.x_size);
    memcpy(d.y_at, d.y_bytes, d.y_size);
  }
  compared_into_a(c);
  if (moved) {
    memcpy(d.y_at, y_now, d.y_size);
    memcpy(d.x_at, x_now, d.x_size);
  }
  memcpy(&Arca, &regs, sizeof regs);
  if (d.a_given) a1.put(opA);
  if (d.b_given) b1.put(opB);
}

// The index instruction of a STRING sender (decoded into its piece), as
// text_run does it: the index, which the sender uses up (savedIndex0 set).
inline int64_t piece_index(const TextPiece &q) {
  int64_t v;
  if (q.sub_op == SetIdx1Bin2I) {
    v = be16(Aindirects[q.sub_operand]);
  } else {
    const unsigned char *d = q.sub_op == SetIdx1Uns ? Adseg0 + q.sub_operand : Aindirects[q.sub_operand];
    if (q.sub_width == 2) [[likely]] {  // (a subscript's usual width)
      v = (d[0] & 0x0F) * 10 + (d[1] & 0x0F);
    } else {
      v = 0;
      for (int i = 0; i < q.sub_width; ++i) v = v * 10 + (d[i] & 0x0F);
    }
  }
  return Arca.savedIndex0 = (v + q.sub_add) * q.sub_mult;
}

// INSPECT ... ALL of one byte (TALLYING: *count; REPLACING BY rep) over
// a text of 8 to 16 bytes whose pattern and replacement lie outside it
// (so that neither changes as the text is walked): its first and last
// eight bytes as two words, the matches the zero bytes of each word xor
// the pattern (the second word's bytes within the first counted once,
// and replaced the same in both). inspect_fits: whether the text is such
// a case (a round's check asks it once per plan: the bytes lie where they
// lie for the round); inspect_words: the statement's work.
inline bool inspect_fits(const unsigned char *text, int64_t size, const unsigned char *pattern,
                         const unsigned char *rep) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  const auto outside = [&](const unsigned char *at) { return at < text || at >= text + size; };
  return size >= 8 && size <= 16 && outside(pattern) && (!rep || outside(rep));
#else
  (void)text, (void)size, (void)pattern, (void)rep;
  return false;
#endif
}
[[gnu::always_inline]] inline void inspect_words(unsigned char *text, int64_t size, const unsigned char *pattern,
                                                 const unsigned char *rep, int64_t *count);
inline void inspect_words(unsigned char *text, int64_t size, const unsigned char *pattern, const unsigned char *rep,
                          int64_t *count) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ && defined(__SSE2__)
  // The two words compared with the pattern in one vector compare, which
  // leaves each matching byte 0xFF: the masks of both words at once.
  typedef unsigned char Bytes16 __attribute__((vector_size(16)));
  typedef uint64_t Words2 __attribute__((vector_size(16)));
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  uint64_t w0, w1;
  memcpy(&w0, text, 8);
  memcpy(&w1, text + size - 8, 8);
  const Words2 w = {w0, w1};
  const Words2 hits = reinterpret_cast<Words2>(reinterpret_cast<Bytes16>(w) == (Bytes16{} + *pattern));
  const uint64_t m0 = hits[0], m1 = hits[1];
  if (!rep) {
    // (The second word's first 16 - size bytes are the first word's last.)
    const uint64_t tail = size == 8 ? 0 : kOnes & (~0ull << (8 * (16 - size)));
    *count = static_cast<int64_t>((((m0 & kOnes) + (m1 & tail)) * kOnes) >> 56);
    return;
  }
  // (Written back whether a byte matched or not: the same bytes where
  // none did, and no branch on the text.)
  *count = 0;
  const uint64_t r = kOnes * *rep;
  w0 = (w0 & ~m0) | (r & m0);
  w1 = (w1 & ~m1) | (r & m1);
  memcpy(text, &w0, 8);
  memcpy(text + size - 8, &w1, 8);
#elif __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  constexpr uint64_t kOnes = 0x0101010101010101ull, kLow7 = 0x7F7F7F7F7F7F7F7Full;
  const auto zero_bytes = [](uint64_t w) { return ~(((w & kLow7) + kLow7) | w | kLow7); };
  const auto marked = [](uint64_t hits) { return static_cast<int64_t>(((hits >> 7) * kOnes) >> 56); };
  const uint64_t p = kOnes * *pattern;
  uint64_t w0, w1;
  memcpy(&w0, text, 8);
  memcpy(&w1, text + size - 8, 8);
  const uint64_t h0 = zero_bytes(w0 ^ p), h1 = zero_bytes(w1 ^ p);
  // (The second word's first 16 - size bytes are the first word's last.)
  *count = marked(h0) + (size == 8 ? 0 : marked(h1 & (~0ull << (8 * (16 - size)))));
  if (rep) {
    const uint64_t r = kOnes * *rep;
    if (h0) {
      const uint64_t m = (h0 >> 7) * 0xFF;
      w0 = (w0 & ~m) | (r & m);
      memcpy(text, &w0, 8);
    }
    if (h1) {
      const uint64_t m = (h1 >> 7) * 0xFF;
      w1 = (w1 & ~m) | (r & m);
      memcpy(text + size - 8, &w1, 8);
    }
  }
#else
  (void)text, (void)size, (void)pattern, (void)rep, (void)count;
#endif
}

// The bytes of src before the first that is c (n when none is).
inline int64_t short_span(const unsigned char *src, unsigned char c, int64_t n) {
  if (n > 16) [[unlikely]] {
    const void *hit = memchr(src, c, static_cast<size_t>(n));
    return hit ? static_cast<const unsigned char *>(hit) - src : n;
  }
  for (int64_t i = 0; i < n; ++i)
    if (src[i] == c) return i;
  return n;
}

// memmove for the short texts of a STRING: every byte read before any is
// written, so the two may overlap.
inline void short_move(unsigned char *to, const unsigned char *from, int64_t n) {
  if (n >= 8 && n <= 16) {
    uint64_t head, tail;
    memcpy(&head, from, 8);
    memcpy(&tail, from + n - 8, 8);
    memcpy(to, &head, 8);
    memcpy(to + n - 8, &tail, 8);
  } else if (n >= 4 && n < 8) {
    uint32_t head, tail;
    memcpy(&head, from, 4);
    memcpy(&tail, from + n - 4, 4);
    memcpy(to, &head, 4);
    memcpy(to + n - 4, &tail, 4);
  } else if (n >= 2 && n < 4) {
    uint16_t head, tail;
    memcpy(&head, from, 2);
    memcpy(&tail, from + n - 2, 2);
    memcpy(to, &head, 2);
    memcpy(to + n - 2, &tail, 2);
  } else if (n == 1) {
    to[0] = from[0];
  } else if (n > 16) {
    memmove(to, from, static_cast<size_t>(n));
  }
}

// A tally's counter read from its bytes as the statement reads it (false:
// it does not read so).
inline bool counter_value(const TextPlan &pl, int64_t *base) {
  OperandRecord counter{};
  counter.address = pl.counter.address;
  counter.type = static_cast<uint8_t>(pl.counter.type);
  counter.digits = static_cast<int16_t>(pl.counter.digits);
  return plain_integer_value(&counter, base);
}

// What the last whole text statement of a run's plan leaves for the
// registers, which the plan makes once, as the run's statements end.
struct RunOut {
  int64_t tally;    // the last tally's sum
  int64_t pointer;  // the last STRING's: POINTER, what it filled, its last sender
  int64_t used;
  unsigned char *src;
  int16_t overflow;
};

// The work of the whole text statement of plan pl, checked in this round,
// with no index or reference modification pending: everything but the
// place it leaves (APgmPC) and the count of statements taken. False, with
// nothing changed, when its tally's counter does not read so. In a run's
// plan (kInRun) the registers, opA, opB and the statement record are left
// to the plan (out), and the values carried over what it writes go by
// clears.
template <bool kInRun>
[[gnu::always_inline]] inline bool text_work(const ProgramRecord *rec, TextPlan &pl, Carry &c, LazyB &b,
                                             RunOut *out = nullptr, Ids clears = 0) {
  unsigned char *const d0 = pl.dseg0;
  const TextOperand &t = pl.op[0];
  unsigned char *const text = d0 + t.offset;
  int64_t used = 0;
  uint8_t tally_id = kNoId;  // a tally's counter whose value is known behind it
  Value tally_value{};
  switch (pl.kind) {
    case kTextTally: {
      int64_t base;
      if (const uint8_t cid = pl.counter_id; cid != kNoId && ((c.valid >> cid) & 1) && !numeric_validation()) {
        const Value &v = c.value[cid];
        base = v.negative ? -static_cast<int64_t>(v.magnitude) : static_cast<int64_t>(v.magnitude);
      } else {
        if (!counter_value(pl, &base)) return false;
      }
      int64_t count;
      if (pl.words) [[likely]]
        inspect_words(text, t.size, d0 + pl.op[1].offset, nullptr, &count);
      else
        count = str::inspect_one_byte(text, t.size, d0 + pl.op[1].offset, nullptr, true);
      const int64_t v = base + count;
      const bool negative = v < 0;
      uint64_t q = negative ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
      if (q >= pl.put.bound) [[unlikely]] q %= pl.put.bound;  // (a division only where digits go)
      const auto &as = pl.put.as[negative && q != 0];
      write_plain(pl.put, q, as.sign);
      if constexpr (kInRun) {
        // (Its clears come before the counter's new value.)
        out->tally = v;
        c.valid &= ~clears;
        if (pl.counter_back && as.keeps) {
          c.valid |= id_bit(pl.counter_id);
          c.value[pl.counter_id] = Value(as.negative, q, 0);
        }
        return true;
      }
      if (pl.counter_back && as.keeps) {
        // (Its own clears, below, come before it.)
        tally_id = pl.counter_id;
        tally_value = Value(as.negative, q, 0);
      }
      b.value = true;
      b.fields = false;
      b.tally = v;
      receiver_into_a(rec->std[pl.tally_std]);
      g_deferred.a_given = true;
      Arca.elemsize = 1;
      break;
    }
    case kTextReplace:
    {
      int64_t unused;
      if (pl.words) [[likely]]
        inspect_words(text, t.size, d0 + pl.op[2].offset, d0 + pl.op[1].offset, &unused);
      else
        str::inspect_one_byte(text, t.size, d0 + pl.op[2].offset, d0 + pl.op[1].offset, false);
    }
      if constexpr (kInRun) break;
      b.decoded(&pl.op[1], d0);
      text_into_a(pl.op[2], d0 + pl.op[2].offset);
      Arca.elemsize = 1;
      break;
    default: {  // kTextString
      int16_t overflow = 0;
      int64_t pointer = 1;
      unsigned char *src = nullptr;
      // (Each index is used up by its sender: Arca.index, 0 in front,
      // is 0 behind; savedIndex0 keeps the last.)
      for (int i = 0; i < pl.pieces; ++i) {
        const TextPiece &piece = pl.piece[i];
        src = piece.src;
        if (piece.sub) src += piece_index(piece);
        if (piece.delim_at && Arca.refsize == 0) Arca.refsize = 1;
        if (overflow) continue;
        int64_t length = piece.size;
        if (piece.delim_at) length = short_span(src, *piece.delim_at, length);
        if (t.size - used < length) {
          overflow = 1;
          length = t.size - used;
        }
        short_move(text + used, src, length);
        used += length;
      }
      pointer += used;
      if constexpr (kInRun) {
        out->src = src;
        out->overflow = overflow;
        out->pointer = pointer;
        out->used = used;
        break;
      }
      text_into_a(pl.op[pl.piece[pl.pieces - 1].sender], src);
      b.decoded(&pl.op[pl.last_b], d0);
      Arca.condition = overflow;
      regX = pointer;
      g_done_later.put(text, t.size, t.type, used);
      break;
    }
  }
  // (What it wrote lies apart from the tables: the round's check found so.)
  c.valid &= ~(kInRun ? clears : text_clears(pl));
  if (tally_id != kNoId) {
    c.valid |= id_bit(tally_id);
    c.value[tally_id] = tally_value;
  }
  if (kInRun || pl.kind == kTextString) return true;
  Arca.condition = 0;
  regX = 1;
  g_done_later.put(text, t.size, t.type, 0);
  return true;
}

// The whole text statement at p (room: the code's bytes from there, left:
// the instructions the run may still do): its instructions' count, with
// everything done; 0, with nothing changed, when it is not one.
// *pp moves behind it.
uint32_t text_statement(const InterpProgram *pg, const ProgramRecord *rec, unsigned char **pp, uint64_t room,
                        uint32_t left, Carry &c, LazyB &b) {
  unsigned char *const p = *pp;
  TextPlan &pl = text_slot(p);
  // (A plan checked in this round was found for this place, program, data
  // and generation, none of which a round changes.)
  if (pl.pc != p || pl.checked != c.round) [[unlikely]] {
    if (!made_for(pl, p, pg, rec))
      make_text_plan(pg, rec, p, room, &pl);
    if (pl.kind == kTextNone || pl.instructions > left || pl.bytes > room) return 0;
    if (Arca.index != 0 || Arca.refmod) [[unlikely]] return 0;
    if (!check_text(pg, rec, pl, c)) return 0;
  } else {
    if (pl.instructions > left || pl.bytes > room) [[unlikely]] return 0;
    if (Arca.index != 0 || Arca.refmod) [[unlikely]] return 0;
  }
  if (!text_work<false>(rec, pl, c, b)) return 0;
  *pp = p + pl.bytes;
  APgmPC = p + pl.last + 3;
  ++g_text_statements;
  return pl.instructions;
}

// ---- A run's plan: the Fills and whole text statements from a run's first
// instruction on (the second benchmark loop's MOVE SPACES, STRING and three
// INSPECTs), found once at the place into one plan with the statements'
// own plans in it, checked once per round of checks, then done straight
// through without the run's step between them. It is taken only where
// none of its statements can decline: its count within the budget, no
// index or reference modification pending, and every tally's counter
// carried and not written by a step in front of it (so read as carried).
// Where the run must end behind it (the instruction there joins no run),
// the comparison in front need not wait for it when the code there gives
// opA and opB new values before reading them (reloads_ab) and, if a tally
// left opB its value, opB too (reloads_b): nothing inside reads them.
constexpr int kRunSteps = 8;
constexpr int kRunTexts = 6;
constexpr int kRunSlots = 16;

struct RunStep {
  uint16_t fill_offset;  // a Fill: in data segment 0
  uint8_t fill_size;     // (0: a whole text statement, text)
  uint8_t text;
  uint64_t fill_word;    // eight of its character
  Ids clears;            // a Fill's ids (as needs_* say)
};

struct RunPlan {
  const unsigned char *pc;  // null: empty
  uint32_t generation;
  const ProgramRecord *rec;
  unsigned char *dseg0;
  uint32_t checked;     // the round it was checked in (0: not)
  uint8_t steps, texts;
  bool ends;            // the instruction behind it joins no run
  bool b_value;         // a tally among the statements: opB is its value
  bool elemsize;        // an INSPECT among them (which sets the element size)
  int8_t last_tally;    // the last tally's statement (-1: none)
  int8_t b_after;       // the last statement behind it whose LdB opB shows (-1: none)
  bool b_given;         // a LdB's fields given to opB in front of the first tally
  uint16_t bytes;       // the code bytes it stands for
  uint16_t instructions;
  uint16_t last;        // where APgmPC is left, from pc
  // The carried values the tallies read (each counter's id), and whether
  // that holds: worked out in round needs_round for the ids as they were
  // (needs_count of generation needs_generation).
  Ids needs;
  bool needs_ok;
  uint32_t needs_round, needs_generation;
  int needs_count;
  // What the code where it ends does with opA and opB (reloads_ab,
  // reloads_b), as the PERFORM stack's top entry, the code and the round
  // were when it was asked (the walks read the entry, the code bytes and
  // descriptor words, which nothing changes within a round).
  const unsigned char *end_stack, *end_top, *end_code;
  uint64_t end_to;
  uint32_t end_round;
  uint16_t end_end;
  bool end_ab, end_b;
  RunStep step[kRunSteps];
  TextPlan text[kRunTexts];
};
static_assert(std::is_trivially_destructible_v<RunPlan>);
RunPlan g_run_plans[kRunSlots];
void forget_run_checks() {
  for (RunPlan &r : g_run_plans) {
    r.checked = 0;
    for (TextPlan &t : r.text) t.checked = 0;
  }
}

// The plan of the run at pc, or the slot to make it in: two places a run
// (a loop with two runs that share one keeps both), the one not checked
// in this round given up first.
inline RunPlan &run_slot(const unsigned char *pc, uint32_t round) {
  const uint64_t i = slot_index<4>(pc);
  RunPlan &a = g_run_plans[i];
  if (a.pc == pc) [[likely]] return a;
  RunPlan &b = g_run_plans[i ^ 1];
  if (b.pc == pc || a.checked == round) return b;
  return a;
}
static_assert(kRunSlots == 16);

// The run's plan from pc (room: the code's bytes from there), into rp: no
// steps when fewer than one whole text statement lead it.
[[gnu::noinline, gnu::cold]] void make_run_plan(const InterpProgram *pg, const ProgramRecord *rec,
                                                const unsigned char *pc, uint64_t room, RunPlan *rp) {
  make_for(rp, pc, pg, rec);
  rp->checked = 0;
  rp->steps = rp->texts = 0;
  rp->b_value = rp->elemsize = rp->b_given = false;
  rp->last_tally = rp->b_after = -1;
  rp->needs_round = 0;
  rp->end_round = 0;
  const unsigned char *p = pc;
  uint32_t instructions = 0;
  while (rp->steps < kRunSteps && room >= 3) {
    const uint64_t at = static_cast<uint64_t>(p - pc);
    RunStep &st = rp->step[rp->steps];
    if (p[0] == Fill && room >= static_cast<uint64_t>(kOpcodeLengths[Fill]) && p[4] != 0) {
      st = RunStep{be16(p + 1), p[4], 0, 0x0101010101010101ull * p[3], 0};
      rp->last = static_cast<uint16_t>(at + 3);
      ++instructions;
      p += kOpcodeLengths[Fill];
      room -= kOpcodeLengths[Fill];
    } else if (p[0] == LdB && rp->texts < kRunTexts) {
      TextPlan &t = rp->text[rp->texts];
      make_text_plan(pg, rec, p, room, &t);
      if (t.kind == kTextNone) break;
      st = RunStep{0, 0, rp->texts++, 0, 0};
      if (t.kind == kTextTally) {
        rp->b_value = true;
        rp->last_tally = static_cast<int8_t>(rp->texts - 1);
        rp->b_after = -1;
      } else {
        rp->b_after = static_cast<int8_t>(rp->texts - 1);
        if (rp->last_tally < 0) rp->b_given = true;
      }
      if (t.kind != kTextString) rp->elemsize = true;
      rp->last = static_cast<uint16_t>(at + t.last + 3);
      instructions += t.instructions;
      p += t.bytes;
      room -= t.bytes;
    } else {
      break;
    }
    ++rp->steps;
    if (p - pc > 0xFFF0) break;
  }
  if (rp->texts == 0) rp->steps = 0;
  rp->bytes = static_cast<uint16_t>(p - pc);
  rp->instructions = static_cast<uint16_t>(instructions);
  // (What joins a run whatever the threads and the handlers say.)
  const uint8_t op = room >= 3 ? p[0] : 0;
  rp->ends = room < 3 || !(text_op(op) || op == CmpBEqA || op == CmpBGtA || op == CmpBLtA || op == File);
}

// Its statements' plans still as planned in this round, its Fills within
// the data and apart from the tables.
[[gnu::noinline]] bool check_run(const InterpProgram *pg, const ProgramRecord *rec, RunPlan &rp, Carry &c) {
  for (int i = 0; i < rp.steps; ++i) {
    const RunStep &st = rp.step[i];
    if (st.fill_size) {
      if (static_cast<uint64_t>(st.fill_offset) + st.fill_size > rec->dseg_size[0] ||
          touches_tables(rec, rp.dseg0 + st.fill_offset, st.fill_size))
        return false;
    } else if (!check_text(pg, rec, rp.text[st.text], c)) {
      return false;
    }
  }
  rp.checked = c.round;
  rp.needs_round = 0;
  return true;
}

// The counters' ids the run reads as carried, and each Fill's ids; false
// when a counter has no id or a step in front of its tally writes it.
[[gnu::noinline]] void run_needs(RunPlan &rp, uint32_t round) {
  Ids written = 0, needs = 0;
  bool ok = true;
  for (int i = 0; i < rp.steps; ++i) {
    RunStep &st = rp.step[i];
    if (st.fill_size) {
      st.clears = ids_over(rp.dseg0 + st.fill_offset, st.fill_size);
      written |= st.clears;
      continue;
    }
    TextPlan &t = rp.text[st.text];
    if (t.kind == kTextTally) {
      if (t.counter_id == kNoId || ((written >> t.counter_id) & 1)) ok = false;
      else needs |= id_bit(t.counter_id);
    }
    st.clears = text_clears(t);
    written |= st.clears;
  }
  rp.needs = needs;
  rp.needs_ok = ok;
  rp.needs_round = round;
  rp.needs_generation = g_items.generation;
  rp.needs_count = g_items.count;
}

// Whether each tally's counter whose value is not carried reads from its
// bytes (which no step in front of it writes), as text_work reads it.
[[gnu::noinline]] bool counters_read(const RunPlan &rp, const Carry &c) {
  if (numeric_validation()) return false;
  for (int i = 0; i < rp.texts; ++i) {
    const TextPlan &t = rp.text[i];
    if (t.kind != kTextTally || ((c.valid >> t.counter_id) & 1)) continue;
    int64_t base;
    if (!counter_value(t, &base)) return false;
  }
  return true;
}

// The run's plan at p (a Fill or a LdB, its only first steps), ready to
// be done (left: the instructions the run may still do); null: the run's
// step takes it.
[[gnu::noinline]] RunPlan *run_ready(const InterpProgram *pg, const ProgramRecord *rec, const unsigned char *p,
                                     uint64_t room, uint32_t left, Carry &c) {
  RunPlan &rp = run_slot(p, c.round);
  if (rp.pc != p || rp.checked != c.round) [[unlikely]] {
    if (!made_for(rp, p, pg, rec))
      make_run_plan(pg, rec, p, room, &rp);
    if (rp.steps == 0) {
      rp.checked = c.round;  // (an empty plan: nothing to check, nothing taken)
      return nullptr;
    }
    if (rp.instructions > left || rp.bytes > room) return nullptr;
    if (Arca.index != 0 || Arca.refmod || !g_short_decode || pg->hp_compat) [[unlikely]] return nullptr;
    if (!check_run(pg, rec, rp, c)) return nullptr;
  } else if (rp.instructions > left || rp.bytes > room || Arca.index != 0 || Arca.refmod || rp.steps == 0)
      [[unlikely]] {
    return nullptr;
  }
  if (rp.needs_round != c.round || rp.needs_count != g_items.count || rp.needs_generation != g_items.generation)
      [[unlikely]]
    run_needs(rp, c.round);
  if (!rp.needs_ok || !rp.ends) [[unlikely]] return nullptr;
  if (((c.valid & rp.needs) != rp.needs || (rp.needs && numeric_validation())) && !counters_read(rp, c))
    return nullptr;
  return &rp;
}

// Whether the code where run's plan rp ends gives opA and opB new values
// before reading either (*b: opB alone), asked once per PERFORM stack top
// and round.
inline bool run_end_reloads(const ProgramRecord *rec, RunPlan &rp, uint32_t round, bool *b) {
  const ThreadRecord *t = ApCurThread;
  const unsigned char *stack = t ? static_cast<const unsigned char *>(t->perform_stack) : nullptr;
  const unsigned char *top = Arca.perfTop;
  const bool entry = stack && top >= stack + kPerformEntrySize;
  const uint64_t to = entry ? Aperform_entry_return(top - kPerformEntrySize) : 0;
  const uint16_t end = entry ? Aperform_entry_end(top - kPerformEntrySize) : 0;
  if (rp.end_round != round || rp.end_top != top || rp.end_to != to || rp.end_end != end || rp.end_stack != stack ||
      rp.end_code != rec->cseg[0]) [[unlikely]] {
    const unsigned char *const at = rp.pc + rp.bytes;
    bool stacked = false;
    rp.end_ab = reloads_ab(rec, at);
    rp.end_b = reloads_b(rec, at, &stacked);
    rp.end_stack = stack;
    rp.end_top = top;
    rp.end_code = rec->cseg[0];
    rp.end_to = to;
    rp.end_end = end;
    rp.end_round = round;
  }
  *b = rp.end_b;
  return rp.end_ab;
}

// n (1 to 255) bytes of a Fill from w (eight of its character).
inline void fill_bytes(unsigned char *to, uint64_t w, int n) {
  if (n >= 8 && n <= 16) {
    memcpy(to, &w, 8);
    memcpy(to + n - 8, &w, 8);
  } else if (n >= 4 && n < 8) {
    const uint32_t v = static_cast<uint32_t>(w);
    memcpy(to, &v, 4);
    memcpy(to + n - 4, &v, 4);
  } else if (n < 4) {
    for (int i = 0; i < n; ++i) to[i] = static_cast<unsigned char>(w);
  } else {
    memset(to, static_cast<unsigned char>(w), static_cast<size_t>(n));
  }
}

// The run's plan done (run_ready found it ready).
[[gnu::noinline]] void run_planned(const ProgramRecord *rec, RunPlan &rp, Carry &c, LazyB &b) {
  RunOut out{};
  for (int i = 0; i < rp.steps; ++i) {
    const RunStep &st = rp.step[i];
    if (st.fill_size) {
      fill_bytes(rp.dseg0 + st.fill_offset, st.fill_word, st.fill_size);
      c.valid &= ~st.clears;
      continue;
    }
    // (No statement declines: run_ready found every counter read so.)
    [[maybe_unused]] const bool done = text_work<true>(rec, rp.text[st.text], c, b, &out, st.clears);
    assert(done);
  }
  APgmPC = const_cast<unsigned char *>(rp.pc) + rp.last;
  g_text_statements += rp.texts;
  ++g_text_runs;
  // The registers, opA, opB and the statement record as the last
  // statement leaves them (q_decimal and opB's value as the last tally).
  unsigned char *const d0 = rp.dseg0;
  const TextPlan &l = rp.text[rp.texts - 1];
  const TextOperand &t = l.op[0];
  if (l.kind == kTextString) {
    text_into_a(l.op[l.piece[l.pieces - 1].sender], out.src);
    Arca.condition = out.overflow;
    regX = out.pointer;
    g_done_later.put(d0 + t.offset, t.size, t.type, out.used);
  } else {
    if (l.kind == kTextTally) {
      receiver_into_a(rec->std[l.tally_std]);
      g_deferred.a_given = true;
    } else {
      text_into_a(l.op[2], d0 + l.op[2].offset);
    }
    Arca.condition = 0;
    regX = 1;
    g_done_later.put(d0 + t.offset, t.size, t.type, 0);
  }
  if (rp.elemsize) Arca.elemsize = 1;
  if (rp.last_tally >= 0) {
    if (l.kind != kTextTally) q_decimal = static_cast<int16_t>(rec->std[rp.text[rp.last_tally].tally_std].scale);
    b.value = true;
    b.fields = false;
    b.tally = out.tally;
  }
  if (rp.b_given) g_deferred.b_given = true;
  if (rp.b_after >= 0) {
    const TextPlan &a = rp.text[rp.b_after];
    b.decoded(&a.op[a.kind == kTextReplace ? 1 : a.last_b], d0);
  }
}

// What a file statement of file may have written, as its description
// names it: the record area (its largest record), the FILE STATUS item,
// the DEPENDING ON item, a relative file's RELATIVE KEY or a sequential
// file's LINAGE-COUNTER (the same word of the organisation part), and the
// file's USE GIVING items (stored on a failure). The values carried over
// those bytes go; the others stay. Should the current file not be the
// statement's (nothing is known then), every value goes.
// The ids those bytes overlap are kept by file (a few places) while the
// program record, the file's state, the ids given and the generation stay
// as they were, when every item is of a form whose address holds (a
// plain data-segment descriptor) and none lies in the tables; otherwise
// the items are decoded behind each statement.
struct FileClears {
  const ProgramRecord *rec;  // null: empty
  const unsigned char *desc, *state;
  uint32_t generation;
  int count, file;
  Ids ids;
};
FileClears g_file_clears[8];

// Whether descriptor operand (0: none) decodes to at whatever the run's
// state: a plain data-segment form.
bool fixed_operand(const InterpProgram *pg, uint16_t operand, const unsigned char *at) {
  if (!operand) return true;
  if (!pg || !pg->desc) return false;
  Item it;
  if (desc_item(pg, operand, &it)) return it.address == at;
  TextOperand o;
  return text_operand(pg, operand, &o) && pg->dseg[0] + o.offset == at;
}

[[gnu::noinline]] void file_wrote_found(const ProgramRecord *rec, Carry &c, int file, FileClears &e);
// (The common case, the file's ids kept, in line in run_file.)
inline void file_wrote(const ProgramRecord *rec, Carry &c, int file) {
  if (!file_ptr || !Aext_file || cobexec::files::file_number() != file) [[unlikely]] {
    c.valid = 0;
    return;
  }
  FileClears &e = g_file_clears[file & 7];
  if (e.rec == rec && e.desc == file_ptr && e.state == Aext_file && e.file == file &&
      e.generation == g_items.generation && e.count == g_items.count) [[likely]] {
    c.valid &= ~e.ids;
    return;
  }
  file_wrote_found(rec, c, file, e);
}
[[gnu::noinline]] void file_wrote_found(const ProgramRecord *rec, Carry &c, int file, FileClears &e) {
  namespace files = cobexec::files;
  // (The items are decoded as the statement decoded them; what a decode
  // takes from the registers, an index or a reference modification set
  // for a later operand, stays for it.)
  const auto index = Arca.index;
  const auto refmod = Arca.refmod;
  const auto refstart = Arca.refstart;
  const auto refsize = Arca.refsize;
  const InterpProgram *const pg = Ainterp;
  bool keep = !rec->use_giving_table;
  Ids ids = 0;
  const auto wrote = [&](uint16_t operand, unsigned char *at, int64_t bytes) {
    if (operand && !fixed_operand(pg, operand, at)) keep = false;
    if (!at || bytes <= 0) return;
    const uint32_t n = bytes > 0xFFFFFFF ? 0xFFFFFFFu : static_cast<uint32_t>(bytes);
    if (touches_tables(rec, at, n)) [[unlikely]] {
      keep = false;
      new_round(c);
    }
    ids |= ids_over(at, n);
  };
  wrote(0, files::record_area(), files::max_size());
  const auto wrote_item = [&](uint16_t operand) {
    int64_t bytes;
    unsigned char *const at = files::item(operand, &bytes);
    wrote(operand, at, bytes);
  };
  wrote_item(files::status_operand());
  wrote_item(files::depend_operand());
  const int org = files::org();
  if (org == files::kRelative || (org == files::kSequential && be16(files::org_part() + 26) != 0))
    wrote_item(be16(files::org_part() + 24));
  if (rec->use_giving_table) [[unlikely]] {
    for (uint16_t i = 0; i < rec->file_count; ++i) {
      const unsigned char *g = rec->use_giving_table + 16u * i;
      unsigned char *at;
      memcpy(&at, g, sizeof at);
      if (at != file_ptr) continue;
      wrote_item(files::be16(g, 8));
      wrote_item(files::be16(g, 10));
      break;
    }
  }
  Arca.index = index;
  Arca.refmod = refmod;
  Arca.refstart = refstart;
  Arca.refsize = refsize;
  c.valid &= ~ids;
  if (keep) e = FileClears{rec, file_ptr, Aext_file, g_items.generation, g_items.count, file, ids};
}

// The file statement at p done by its routine as the loop's case does it
// (the statement's address, then its parameters); where it ends. Sets
// g_run_stops when something the loop must see first came on.
[[gnu::noinline]] unsigned char *run_file(const ProgramRecord *rec, Carry &c, unsigned char *p) {
  Arepeat_watch(File);
  const uint32_t statement = static_cast<uint32_t>(AgetCurrentAddr()) - 3u;
  const int verb = p[3], length = file_length(p);
  const int params = verb == 56 || verb == 60 ? p[4] : verb == 86 ? be16(p + 4) : 0;
  unsigned char *const behind = p + length;
  APgmPC = behind;
  const int file = be16(p + 1);
  file_op2(verb, file, params, statement);
  if (APgmPC != behind || Apgm != rec || A_debug || interp::forced_trace_on()) [[unlikely]] {
    c.valid = 0;
    g_run_stops = true;
    return behind;
  }
  if (c.valid) file_wrote(rec, c, file);
  return behind;
}

// What a run leaves as it ends at p, as the instructions leave it: a
// waiting comparison made where the code there may read what it leaves
// (first: opB made whole, make_b, comes after it), opB, the statement
// record.
inline void run_end(const ProgramRecord *rec, Carry &c, LazyB &b, const unsigned char *p, bool make_b) {
  if (g_deferred.pending) [[unlikely]] {
    if (make_b || !reloads_ab_seen(rec, p)) remake_deferred(c);
    g_deferred.pending = false;
  }
  if (make_b) b.make();
  g_done_later.make();
}

// A run that plan rp takes whole (run_ready found it ready) and that ends
// behind it, as text_run does it: the count done, *pcp behind it.
[[gnu::noinline]] uint32_t text_run_planned(const ProgramRecord *rec, unsigned char **pcp, Carry &c, RunPlan &rp) {
  unsigned char *const p = *pcp;
  a_as_left(c);
  c.into_a = nullptr;
  // Whether the code where it ends gives opB a new value before reading
  // it (-1: not asked yet).
  int b_reloaded = -1;
  if (c.compared_at == g_statements && (c.compared_pl || c.compared_kept)) [[unlikely]] {
    // (Where the run's end gives both new values, nothing reads what the
    // comparison leaves.)
    bool waits = true, b_now;
    if (run_end_reloads(rec, rp, c.round, &b_now)) {
      b_reloaded = b_now;
      waits = rp.b_value && !b_now;
    }
    if (waits && !defer_compared(rec, c)) compared_at_end(rec, c, p);
  }
  c.compared_pl = nullptr;
  c.compared_kept = false;
  LazyB b{};
  run_planned(rec, rp, c, b);
  unsigned char *const end = p + rp.bytes;
  // As text_run ends.
  if (b.value && b_reloaded < 0) {
    bool b_now;
    run_end_reloads(rec, rp, c.round, &b_now);
    b_reloaded = b_now;
  }
  run_end(rec, c, b, end, b.value && !b_reloaded);
  *pcp = end;
  return rp.instructions;
}

// The instructions from *pcp on (room: the code's bytes from there) while
// each is one of text_op's, lies whole within the code and is not the
// subscript of a statement's load, at most left of them, each as the
// loop's case does it. *pcp moves behind them; the count done (0, the
// count in g_run_stopped, when the region must end behind them).
[[gnu::noinline]] uint32_t text_run(const ProgramRecord *rec, unsigned char **pcp, Carry &c, uint64_t room,
                                    uint32_t left) {
  unsigned char *p = *pcp;
  if (!run_op(p, room) || (index_front(p[0]) && starts_indexed(p, room))) return 0;
  // What the region defers, made as the instructions would have left it
  // here (behind a comparison: made when something may read it).
  // (A run that a plan takes whole and ends is done by its own function,
  // so that the run's step stays as small as it was.)
  if (p[0] == Fill || p[0] == LdB)
    if (RunPlan *const rp = run_ready(Ainterp, rec, p, room, left, c)) return text_run_planned(rec, pcp, c, *rp);
  a_as_left(c);
  c.into_a = nullptr;
  if (c.compared_at == g_statements && (c.compared_pl || c.compared_kept)) [[unlikely]]
    if (!defer_compared(rec, c)) compared_at_end(rec, c, p);
  c.compared_pl = nullptr;
  c.compared_kept = false;
  LazyB b{};
  uint32_t done = 0;
  const auto statement_wrote = [&] {
    unsigned char *at;
    int64_t size;
    str::statement_item(&at, &size);
    text_wrote(rec, c, at, size);
  };
  do {
    const uint8_t op = p[0];
    if (op == LdB) {
    whole:
      unsigned char *const at = p;
      if (const uint32_t k = text_statement(Ainterp, rec, &p, room, left - done, c, b)) {
        room -= static_cast<uint64_t>(p - at);
        done += k;
        // (Another LdB: one of the run's instructions, no index in front.)
        if (done < left && room >= 3 && p[0] == LdB) goto whole;
        continue;
      }
    }
    const uint16_t n = be16(p + 1);
    // (The routines may read opA and opB; a Fill only writes its bytes,
    // the index settings only the registers. opB made whole comes after
    // the waiting comparison.)
    if (g_deferred.pending &&
        (b.value || (!index_only(op) &&
                     !(op == Fill && p[4] && !touches_tables(rec, Adseg0 + n + Arca.index, p[4]))))) [[unlikely]]
      remake_deferred(c);
    b.make();  // (the routines may read opB and the statement record)
    g_done_later.make();
    APgmPC = p + 3;  // as the loop has it while the instruction runs
    switch (op) {
      case Fill: {
        unsigned char *to = Adseg0 + n + Arca.index;
        Arca.index = 0;
        memset(to, p[3], p[4]);
        text_wrote(rec, c, to, p[4]);
        break;
      }
      case LdB: {
        OperandRecord *saved = opPtr;
        opPtr = &opB;
        A_load_op(n);
        opPtr = saved;
        break;
      }
      case PrepString:
        textops::PrepString(n);
        break;
      case StringDelim:
        textops::StringDelim(n);
        statement_wrote();
        break;
      case StringSize:
        textops::StringSize(n);
        statement_wrote();
        break;
      case PrepInspect:
        textops::PrepInspect(n, p[3]);
        break;
      case Inspect:
        textops::Inspect(n);
        statement_wrote();
        break;
      case StNumBA: {
        load_std_indexed(&opA, n);
        int16_t result = 0, condition = 0;
        ops::StNumBA(&opA, &opB, &result, &condition, running_cvt());
        text_wrote(rec, c, opA.address, opA.size);
        break;
      }
      case ReuseIdx1:
        Arca.index = Arca.savedIndex0;
        break;
      case RefMod:
        APgmPC = p + 5;
        refMod(n, be16(p + 3));
        break;
      case StBA:
        textops::StBA(n);
        text_wrote(rec, c, opA.address, opA.size);
        break;
      case CmpBEqA: case CmpBGtA: case CmpBLtA: {
        const int r = textops::CmpBA(n);
        Arca.condition = static_cast<int16_t>(op == CmpBEqA ? r == 0 : op == CmpBGtA ? r > 0 : r < 0);
        // The conditional jump behind it, as the loop's epilogue makes it
        // (not counted); the run goes on where it leads.
        p += 3;
        room -= 3;
        ++done;
        if (room >= 3 && (p[0] == JmpNC || p[0] == JmpC)) {
          const bool taken = p[0] == JmpNC ? Arca.condition <= 0 : Arca.condition != 0;
          p += 3 + (taken ? static_cast<int16_t>(be16(p + 1)) : 0);
        }
        goto ended;
      }
      case File: {
        unsigned char *const behind = run_file(rec, c, p);
        room -= static_cast<uint64_t>(behind - p);
        p = behind;
        ++done;
        if (g_run_stops) [[unlikely]] goto ended;
        // Its AT END or INVALID KEY jump, counted as an instruction.
        if (done < left && room >= 3 && (p[0] == JmpNC || p[0] == JmpC)) {
          const bool taken = p[0] == JmpNC ? Arca.condition <= 0 : Arca.condition != 0;
          p += 3 + (taken ? static_cast<int16_t>(be16(p + 1)) : 0);
          ++done;
        }
        goto ended;
      }
      case SetIdx1Bin2I:
        Arca.index = Arca.savedIndex0 =
            (static_cast<int64_t>(be16(Aindirects[n])) + static_cast<int8_t>(p[4])) * p[3];
        break;
      default: {  // SetIdx1Uns, SetIdx1UnsI: the digits' low halves, as the loop reads them
        const unsigned char *d = op == SetIdx1Uns ? Adseg0 + n : Aindirects[n];
        int64_t v = 0;
        for (int i = 0; i < p[5]; ++i) v = v * 10 + (d[i] & 0x0F);
        Arca.index = Arca.savedIndex0 = (v + static_cast<int8_t>(p[4])) * p[3];
        break;
      }
    }
    room -= kOpcodeLengths[op];
    p += kOpcodeLengths[op];
    ++done;
  } while (done < left && room >= 3 && run_op(p, room) && !(index_front(p[0]) && starts_indexed(p, room)));
ended:
  run_end(rec, c, b, p, b.value && !reloads_b_seen(rec, p, c.round));
  *pcp = p;
  if (g_run_stops) [[unlikely]] {
    g_run_stops = false;
    g_run_stopped = done;
    return 0;
  }
  return done;
}

// A region: statement after statement, with the jumps between them, while
// each is taken and the instructions stay within the budget (so that the
// thousandth-instruction check never falls inside), the debugger and the
// forced trace staying off. Values stored are carried to later loads.
//
// The debugger, the forced trace and a second thread come on only through
// the routines (the debugger hook, the thousandth-instruction check, a
// PERFORM or paragraph end with trace lines), never through a statement or
// a join the region does itself: they are asked as the region starts and
// after each walk (which does the routines). (A signal that sets the
// debugger's flag within a region is seen as the region ends, within the
// budget, where the loop asks it.) The common step from one statement to
// the next is then: the way its condition chose, the Jmps on it counted at
// once, and the next plan taken from the slot the way names when it was
// found holding that plan since the last plan was made; or the same
// through a PerformR or ParaEndR, done here, and the hop on from where it
// led last time. Everything else (a budget that ends among the joins,
// segmented code, threads, the hooks on, trace lines, a slot not found
// yet) goes through the walk one instruction at a time.
// kQuiet: flat code, one thread, the hooks off as the region starts.
template <bool kQuiet>
[[gnu::noinline]] Done region_of(const InterpProgram *pg, ProgramRecord *rec, Plan *first, uint32_t budget) {
  const Done none{first->pc, 0, false};
  // Flat code only beyond one statement: the jumps are then plain offsets.
  const bool flat = pg->cseg_count == 1;
  Carry &carry = g_carry;
  carry_clear(carry);
  carry.into_a = nullptr;
  carry.compared_pl = nullptr;
  carry.compared_kept = false;
  uint32_t left = budget;  // instructions the region may still stand for
  const unsigned char *const code = rec->cseg[0];
  // Where a whole instruction of three bytes fits: offsets below this.
  const uint64_t starts = rec->cseg_size[0] >= 3 ? rec->cseg_size[0] - 2 : 0;
  Joins joins = joins_now(pg);
  Plan *pl = first;
  unsigned char *pc = first->pc;
  bool declined = false;  // the statement at pc was tried
  Hop *via = nullptr;     // the hop whose statement the walk is at
  // g_made, which only plan_at changes (kept here: the statements' calls
  // would make it read again each time).
  uint32_t made = g_made;
  if (pl->instructions > left) goto out;
  for (;;) {
    // pl: the plan of the statement where the region is (not kept in pc
    // on the common step), within the budget.
    Done d;
    Hop *way;  // a comparison's chosen by the condition it set (0 or 1)
    switch (pl->kind) {
      case kArith:
        // (The quick forms are never ON SIZE ERROR: one way.)
        if (arith_quick(*pl, carry)) [[likely]] {
          d = Done{pl->next, pl->instructions, false};
          way = pl->ways.hop;
          goto taken;
        }
        if (arith_subscripted_one(*pl, carry)) {
          if (arith_sub_quick(*pl, carry)) {
            d = Done{pl->next, pl->instructions, false};
            way = pl->ways.hop;
            goto taken;
          }
          d = run_arith_subscripted_as<true>(pg, rec, *pl, carry);  // (as run_arith would choose it)
        } else {
          d = run_arith(pg, rec, *pl, carry);
        }
        way = pl->sized ? way_on(pl->ways.hop, Arca.condition & 1) : pl->ways.hop;
        break;
      case kCompare:
        if (compare_quick(*pl, carry, &way)) [[likely]] {
          d = Done{pl->next, pl->instructions, true};
          goto taken;
        }
        d = run_compare(pg, rec, *pl, carry);
        way = way_on(pl->ways.hop, Arca.condition & 1);
        break;
      default:
        d = pl->kind == kFloatAdd ? run_float_add(pg, rec, *pl, carry) : run_edit(pg, rec, *pl, carry);
        way = pl->ways.hop;
        break;
    }
    if (!d.instructions) {
      pc = pl->pc;
      declined = true;
      break;
    }
  taken:
    assert(d.instructions == pl->instructions);  // as the ways' leads count them
    Hop &h = *way;
    if constexpr (kQuiet) {
      // The common step: the Jmps on the way, and the statement they lead
      // to, its slot found holding its plan in this round, within budget.
      if (h.made == made) {
        if (left >= kRoomy) [[likely]] {
          left -= h.lead;
          pl = h.plan;
          continue;
        }
      } else if (h.join && left >= kRoomy && joins.quick) {
        // A PerformR or a ParaEndR behind, done here, and the hop on from
        // where it led.
        unsigned char *to;
        if (join_plain<true>(pg, h.to, joins, &to) == kJoined) [[likely]] {
          left -= h.lead + 1u;
          Hop &a = way[kAfter];
          if (a.from == to && a.made == made) [[likely]] {
            left -= a.jumps;
            pl = a.plan;
            continue;
          }
          if (a.from != to) a = hop_from(rec, to);
          left -= a.jumps;
          pc = a.to;
          via = &a;
          goto walk;
        }
      }
      left -= static_cast<uint32_t>(d.instructions);
      Plan *next = h.plan;
      if (h.made == made && h.jumps + next->instructions <= left) {
        left -= h.jumps;  // near the end of the budget
        pl = next;
        continue;
      }
      if (h.jumps > left) {
        pc = h.from;  // the budget ends among the Jmps: one at a time
      } else {
        left -= h.jumps;
        pc = h.to;
        via = &h;
        if (h.join && left != 0 && join_plain(pg, pc, joins, &pc) == kJoined) {
          // The same from where the PERFORM or the paragraph end led.
          --left;
          via = nullptr;
          Hop &a = way[kAfter];
          if (a.from != pc) [[unlikely]]
            a = hop_from(rec, pc);
          if (a.jumps <= left) {
            next = a.plan;
            if (a.made == made && (left >= kRoomy || a.jumps + next->instructions <= left)) [[likely]] {
              left -= a.jumps;
              pl = next;
              continue;
            }
            left -= a.jumps;
            pc = a.to;
            via = &a;
          }
        }
      }
    } else {
      left -= static_cast<uint32_t>(d.instructions);
      if (!flat || (d.compare && AThreadCount > 1)) {
        // One statement at a time; with threads the loop's epilogue takes
        // the time slice behind each comparison.
        a_as_left(carry);
        return Done{d.next, static_cast<int>(budget - left), d.compare};
      }
      pc = h.from;
      goto walk;
    }
  walk:
    // On to the next statement, through the instructions that join them.
    for (;;) {
      if (static_cast<uint64_t>(pc - code) >= starts) goto out;
      if (starts_statement(pc, starts + 2 - static_cast<uint64_t>(pc - code))) break;
      via = nullptr;
      if (left == 0) goto out;
      if (!connect(pg, &pc, joins)) {
        const uint32_t done = text_run(rec, &pc, carry, starts + 2 - static_cast<uint64_t>(pc - code), left);
        if (!done) goto out;  // (none, or the region ends behind them: out counts them)
        left -= done;
        continue;
      }
      --left;
    }
    if (A_debug || interp::forced_trace_on()) break;
    // (A statement starts with no index or reference modification pending.)
    if (Arca.index != 0 || Arca.index2 != 0 || Arca.refmod) [[unlikely]] goto out;
    pl = &plan_at(pg, rec, pc, carry.round);
    if (pl->kind == kNotAStatement) {
      declined = true;
      break;
    }
    // The hop that led here names the plan from now on, unless a plan was
    // made (which may have taken the slot of the hop's own).
    if (via && g_made == made) via->made = made;
    made = g_made;
    if (pl->instructions > left) break;
  }
out:
  // The instructions of a text run that ended the region.
  left -= g_run_stopped;
  g_run_stopped = 0;
  a_as_left(carry);
  const uint32_t total = budget - left;
  if (!total) return none;
  // The loop goes on at pc: a statement tried here and not taken is not
  // tried again there.
  if (declined) g_declined = pc;
  return Done{pc, static_cast<int>(total), false};
}

inline Done region(const InterpProgram *pg, ProgramRecord *rec, Plan *first, uint32_t budget) {
  if (pg->cseg_count == 1 && AThreadCount <= 1 && !A_debug && !interp::forced_trace_on()) [[likely]]
    return region_of<true>(pg, rec, first, budget);
  return region_of<false>(pg, rec, first, budget);
}

}  // namespace

Done statement(unsigned char *pc, uint32_t budget) {
  const Done none{pc, 0, false};
  const InterpProgram *pg = Ainterp;
  ProgramRecord *rec = Apgm;
  if (!g_enabled || !pg || !pg->fast_statements || !rec || Arca.index != 0 || Arca.index2 != 0 ||
      Arca.refmod || short_work()) [[unlikely]]
    return none;
  if (!starts_statement(pc)) return none;
  if (pc == g_declined) {
    g_declined = nullptr;
    return none;
  }
  new_round(g_carry);
  Plan &pl = plan_at(pg, rec, pc, g_carry.round);
  if (pl.kind == kNotAStatement || pl.lone) return none;
  const Done d = region(pg, rec, &pl, budget);
  g_regions += d.instructions != 0;
  Carry &c = g_carry;
  if (c.compared_at == g_statements && (c.compared_pl || c.compared_kept)) [[unlikely]]
    compared_at_end(rec, c, d.compare ? nullptr : d.next);
  return d;
}

// One statement of a translated program, from the copy of its code bytes
// in the operand stream (the copy ends in an instruction that loads opB,
// any conditional jump of it leading there too, so the plan never reads
// past it). The plan is kept per copy as for interpreted code; no region:
// the native code around it makes the jumps.
Done copied_statement(unsigned char *pc) {
  const Done none{pc, 0, false};
  const InterpProgram *pg = Ainterp;
  ProgramRecord *rec = Apgm;
  if (!g_enabled || !pg || !rec || !rec->std || pg->cseg_count != 1 || pg->version < 32 || pg->hp_compat ||
      Arca.index != 0 || Arca.index2 != 0 || Arca.refmod || short_work()) [[unlikely]]
    return none;
  Carry &c = g_carry;
  new_round(c);
  Plan &pl = plan_at(pg, rec, pc, c.round);
  if (pl.kind == kNotAStatement) return none;
  carry_clear(c);
  c.into_a = nullptr;
  c.compared_pl = nullptr;
  c.compared_kept = false;
  Done d;
  switch (pl.kind) {
    case kArith:
      if (arith_quick(pl, c)) {
        d = Done{pl.next, pl.instructions, false};
      } else if (arith_subscripted_one(pl, c)) {
        d = arith_sub_quick(pl, c) ? Done{pl.next, pl.instructions, false}
                                   : run_arith_subscripted_as<true>(pg, rec, pl, c);
      } else {
        d = run_arith(pg, rec, pl, c);
      }
      break;
    case kCompare: d = run_compare(pg, rec, pl, c); break;
    case kFloatAdd: d = run_float_add(pg, rec, pl, c); break;
    default: d = run_edit(pg, rec, pl, c); break;
  }
  if (d.instructions) a_as_left(c);
  c.into_a = nullptr;
  c.compared_pl = nullptr;
  c.compared_kept = false;
  return d;
}

// A block of a translated program's statements and jumps, from the copy
// of their code bytes (jumps out of it led to instructions that stop the
// region): one region from pc, quiet only (one thread, the hooks off).
// Behind a comparison opA and opB are left as the region leaves them: the
// translator hands over only blocks whose ways out reload opB.
Done copied_region(unsigned char *pc, uint32_t budget) {
  const Done none{pc, 0, false};
  const InterpProgram *pg = Ainterp;
  ProgramRecord *rec = Apgm;
  if (!g_enabled || !pg || !rec || !rec->std || pg->cseg_count != 1 || pg->version < 32 || pg->hp_compat ||
      AThreadCount > 1 || A_debug || interp::forced_trace_on() || Arca.index != 0 || Arca.index2 != 0 ||
      Arca.refmod || short_work()) [[unlikely]]
    return none;
  Carry &c = g_carry;
  new_round(c);
  Plan &pl = plan_at(pg, rec, pc, c.round);
  if (pl.kind == kNotAStatement || pl.lone) return none;
  Done d = region_of<true>(pg, rec, &pl, budget);
  g_regions += d.instructions != 0;
  // A region whose budget ended inside a run of text instructions goes on
  // to the run's end: the native code goes on only where a statement, a
  // Jmp or a text run begins (inside one the index or the statement's
  // record may stand where only the run's next instruction reads it).
  // (The copy's stops and the bytes behind them end any run.)
  const unsigned char *const code = rec->cseg[0];
  while (d.instructions && d.next >= code && static_cast<uint64_t>(d.next - code) + 3 <= rec->cseg_size[0]) {
    const uint64_t room = rec->cseg_size[0] - static_cast<uint64_t>(d.next - code);
    if (starts_statement(d.next, room) || !run_op(d.next, room)) break;
    const uint32_t more = text_run(rec, &d.next, c, room, 1u << 30);
    // (0: none taken, or the run's count in g_run_stopped, ended behind them.)
    d.instructions += static_cast<int>(more + g_run_stopped);
    g_run_stopped = 0;
    if (!more) break;
  }
  c.compared_pl = nullptr;
  c.compared_kept = false;
  return d;
}

int plan_slot(const unsigned char *pc) { return static_cast<int>(&slot_of(pc) - g_plans); }

void forget_plans() {
  for (Plan &p : g_plans) p.pc = nullptr;
  g_declined = nullptr;
}

void invalidate() {
  ++g_generation;
  g_declined = nullptr;
  g_element_ids = ElementIds{};
  for (FileClears &e : g_file_clears) e.rec = nullptr;
}

}  // namespace cobexec::fast
