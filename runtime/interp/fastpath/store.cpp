// The round's checks of a plan (its items and subscripts still as planned),
// how each receiver is written, and the arithmetic steps, ROUNDED and the
// stores on scaled values.

#include "runtime/interp/fastpath/internal.h"

namespace cobexec::fast::detail {

namespace {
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

}  // namespace

bool touches_tables(const ProgramRecord *rec, const unsigned char *at, uint32_t bytes) {
  const auto within = [&](const void *base, uint64_t size) {
    const unsigned char *b = static_cast<const unsigned char *>(base);
    return b && at < b + size && b < at + bytes;
  };
  return within(rec->xseg, rec->xseg_size) ||
         within(rec->std, (static_cast<uint64_t>(rec->std_count) + 1) * sizeof(StdDescriptor));
}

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

}  // namespace cobexec::fast::detail

