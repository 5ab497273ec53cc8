// The round's checks of a plan (its items and subscripts still as planned),
// how each receiver is written, and the arithmetic steps, ROUNDED and the
// stores on scaled values.
// (The parts' shared declarations: include internal.h.)

#pragma once

#include "runtime/interp/fastpath/planner.h"

namespace cobexec::fast::detail {

// ---- Rounds of checks. Within a region only the region's own statements
// run: nothing but their stores writes memory, and the PERFORM stack and
// the condition are all else that changes. So the descriptor bytes, std
// entries and pictures a plan relies on, once found as planned, stay so
// until the region ends, as long as no store of the region writes them: a
// statement whose receivers lie in the descriptor area or the std table is
// left to the instructions. Each region (and each PERFORM or paragraph end
// it leaves to the routines) starts a round.

// Whether [at, at + bytes) touches the descriptor area or the std table.
bool touches_tables(const ProgramRecord *rec, const unsigned char *at, uint32_t bytes);

// How a receiver is written, under the running settings.
void plan_put(const Item &it, const CvtInfo *cvt, Carry &c, ArithTo *t);

// The loaded item still as planned: its descriptor bytes, or its std
// entry (then taken again into x.item, as std_now finds it).
// (A subscripted item's id goes: its address is the element's.)
inline bool x_same(const InterpProgram *pg, const ProgramRecord *rec, Plan &pl) {
  if (!pl.from_std) return desc_same(pg, pl.x);
  if (!std_now(rec, pl.xs, &pl.x.item)) return false;
  if (pl.sub_x.kind != kSubNone) pl.x.item.id = kNoId;
  return true;
}
[[gnu::noinline]] bool check_arith(const InterpProgram *pg, const ProgramRecord *rec, Plan &pl, Carry &c);
[[gnu::noinline]] bool check_compare(const InterpProgram *pg, const ProgramRecord *rec, Plan &pl, uint32_t round);
[[gnu::noinline]] bool check_edit(const InterpProgram *pg, const ProgramRecord *rec, Plan &pl, uint32_t round);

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
[[gnu::noinline]] void write_other(const ArithTo &t, unsigned char *a, uint64_t q, uint64_t sign);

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
inline constexpr Pow10Wide kPow10Wide;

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

}  // namespace cobexec::fast::detail
