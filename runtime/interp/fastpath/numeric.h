// Numeric forms: a value as its sign, magnitude and scale; the items the
// statements take (display, packed and binary decimal items) and how their
// bytes are read and written, a word at a time where the form allows it.
// (The parts' shared declarations: include internal.h.)
//
// Whole numeric statements on scaled integers (see runtime/internal/fastpath.h).
// A value is a sign, a magnitude and the power of ten of its last digit.
// The statement is taken only while every value stays below 10^18 with at
// most 18 fraction digits: there the digit-form arithmetic is exact (its
// work field keeps 20 significant digits), so both ways give the same
// digits. Binary items (big-endian, 1 to 8 bytes) are taken while their
// value lies within their picture. Anything else (other item kinds, a
// digit or sign that is not one, a subscript other than an index
// instruction in front of a std operand, a value too long) leaves the
// statement to the instructions before anything is changed.

#pragma once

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

namespace cobexec::fast::detail {

using namespace kelmo::op;

// The scaled forms keep every digit of 18-digit items and of their sums
// and products; below a work length of 40 the digit form keeps half of it
// (a product's low-order places go first), so such programs run the
// instructions.
inline bool short_work() { return work_length(running_cvt()) < CVT_WORK_18; }

// The Ext sub-operations that give opB a new value: LdBOne and LdBZero.
inline constexpr uint8_t kExtLdBOne = 7;
inline constexpr uint8_t kExtLdBZero = 11;
inline constexpr uint8_t kExtLdBRemain = 34;
inline constexpr int kMaxDigits = 18;
inline constexpr int kMaxSteps = 4;   // arithmetic instructions in one statement
inline constexpr int kMaxStores = 4;  // receivers of one result

using cobexec::u128;

using cobexec::arith::kPow10;
inline constexpr uint64_t kLimit = kPow10[kMaxDigits];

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
inline constexpr Tables kTables;

inline uint16_t be16(const unsigned char *p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// (Sixteen bytes: the values carried are copied whole.)
struct Value {
  bool negative;
  int scale;           // -18 to 0
  uint64_t magnitude;  // below kLimit
  Value() = default;
  constexpr Value(bool n, uint64_t m, int s) : negative(n), scale(s), magnitude(m) {}
};

// A numeric item as the fast path takes it.
// Plans are made from the code bytes once and kept while this number
// stays: whatever loads, frees or writes the code of a program calls
// invalidate(), and each plan is made again at its next use.
extern uint32_t g_generation;
inline constexpr uint8_t kNoId = 0xFF;
// A set of ids, bit id for each (the ids 0 to 62 carry values; bit 63,
// never set in a set of carried values, stands for an operand that is
// never carried).
using Ids = uint64_t;
constexpr Ids id_bit(int id) { return Ids{1} << id; }
inline constexpr Ids kNeverCarried = Ids{1} << 63;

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
inline constexpr uint64_t kFastTypes = 1ull << OP_NSU | 1ull << OP_NSS | 1ull << OP_PACKED_NOSIGN | 1ull << OP_NPS |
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
inline constexpr uint64_t kNibbles = 0x0F0F0F0F0F0F0F0Full;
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

// The value of an item, when its bytes are digits (and a valid sign):
// what the numeric load makes of them, the validity check passing.
bool load_bytewise(const Item &it, Value *v);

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
inline constexpr NibbleMasks kNibbleMasks;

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
[[gnu::noinline]] bool load_binary(const Item &it, Value *v);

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
[[gnu::noinline]] bool load_separate(const Item &it, Value *v);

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
inline constexpr Reciprocals kReciprocals;
constexpr uint64_t divide(uint64_t x, const Reciprocal &r) {
  return cobexec::mul_high64(x, r.magic) >> r.shift;
}

// x / 10^4 for any 32-bit x: 2^45 / 10^4 rounded up exceeds it by
// 1,167 / 10^4, and x times that stays below 2^45 / 10^4, short of the
// next whole quotient. (Written out: in code the compiler deems cold its
// own choice is a division instruction.)
inline uint32_t div10000(uint32_t x) { return static_cast<uint32_t>((static_cast<uint64_t>(x) * 3518437209u) >> 45); }
// q / 10^8 for q below 2^63.
inline uint64_t div_e8(uint64_t q) { return divide(q, kReciprocals.of[8]); }

// A binary receiver: two's complement when signed; an unsigned item keeps
// the magnitude. Any width the store of the instructions writes (1 to 16
// bytes; none else), so that the width needs no check on every use.
[[gnu::noinline]] void store_binary(const Item &it, uint64_t q, bool negative);

// A value below 10^4 as its four packed digits (0x1234 for 1234; 20 KB).
struct PackedFours {
  uint16_t bcd[10000];
  constexpr PackedFours() : bcd() {
    for (int v = 0; v < 10000; ++v)
      bcd[v] = static_cast<uint16_t>((v / 1000) << 12 | (v / 100) % 10 << 8 | (v / 10) % 10 << 4 | v % 10);
  }
};
inline constexpr PackedFours kPackedFours;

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
inline constexpr DigitPairWords kDigitPairWords;

// q (below 10^n) as the n digit characters (1 to 18) of a display item
// at a: eight at a time from the right, the rest as one word (a digit or
// two, the usual rest of a 9(9) or 9(10), from the pairs).
inline void put_digit_chars(unsigned char *a, uint64_t q, int n) {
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
inline void put_packed_long(unsigned char *a, uint64_t q, int bytes, int shift, unsigned sign) {
  put_low_bytes(a, (q < kPow10[8] ? bcd8(static_cast<uint32_t>(q)) : bcd18(q)) << shift | sign, bytes);
}

}  // namespace cobexec::fast::detail
