// Arithmetic statements run: the general way for any items, subscripted
// operands, DIVIDE ... GIVING and REMAINDER, the statements beyond 18
// digits, and the short forms a region's step takes in line.

#include "runtime/interp/fastpath/internal.h"

namespace cobexec::fast::detail {

namespace {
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

inline Done run_arith_subscripted(const InterpProgram *pg, const ProgramRecord *rec, Plan &pl, Carry &c) {
  return pl.from_item && pl.steps == 1 && pl.stores == 1 ? run_arith_subscripted_as<true>(pg, rec, pl, c)
                                                         : run_arith_subscripted_as<false>(pg, rec, pl, c);
}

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

}  // namespace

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

[[gnu::noinline]] uint8_t element_id_missed(const Item &it, int64_t offset, uint32_t extent) {
  Item e = it;
  e.address += offset;
  return element_id_found(element_entry(e.address), e, extent);
}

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

}  // namespace cobexec::fast::detail

