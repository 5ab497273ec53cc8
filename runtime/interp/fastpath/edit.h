// MOVE to a plain edited item (9, Z, the comma and the point): the picture
// laid out once as words, then written from the value's digit characters.
// (The parts' shared declarations: include internal.h.)

#pragma once

#include "runtime/interp/fastpath/reloads.h"

namespace cobexec::fast::detail {

// The digits of v from weight low up, as a number (the digits above 10^18
// being zeros); false when v's scale lies too far below low.
inline bool digits_from(const Value &v, int low, uint64_t *q) {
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
inline constexpr int kEditWords = edit::kPlainRoom / 8;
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
inline constexpr uint8_t kPointMark = 0x80;
inline constexpr uint32_t kNoChars = ~0u;
// The digit characters of the value: eighteen from index 0 (the highest
// first), the picture's from 18 - digits; loads of eight may run on into
// the zeros behind them.
inline constexpr int kDigitChars = 18;
inline constexpr int kDigitBuffer = kDigitChars + 8;
void lay_out(const edit::PlainEdit &e, PlainLayout *l);

// The templates for the insertion characters now in force.
[[gnu::cold]] inline void lay_in_marks(PlainLayout *l, uint32_t chars) {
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
inline constexpr DigitTriples kDigitTriples;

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
inline constexpr FillBytes kFillBytes;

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
inline void edit_plain(const PlainLayout &l, uint64_t q, unsigned char *out) {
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

}  // namespace cobexec::fast::detail
