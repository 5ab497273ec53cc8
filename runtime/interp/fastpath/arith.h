// Arithmetic statements run: the general way for any items, subscripted
// operands, DIVIDE ... GIVING and REMAINDER, the statements beyond 18
// digits, and the short forms a region's step takes in line.
// (The parts' shared declarations: include internal.h.)

#pragma once

#include "runtime/interp/fastpath/divide.h"

namespace cobexec::fast::detail {

// The subscripted operands' items at their elements, the subscripts
// taken in the order of the instructions (the load's, then those of the
// first uses; *saved: the last index set, as they leave it); false, with
// nothing changed, when one is not taken. x_offset: the load's offset.
bool locate(const InterpProgram *pg, const ProgramRecord *rec, const Plan &pl, int uses, Item *x, Item *now,
            int64_t *saved, int64_t *x_offset);

// The whole statement, whatever its items: a plan to check in a new
// round, operands read from their bytes, binary and unidentified
// receivers, an answer about opB to work out.
// The statements beyond the scaled form's 18 digits: a DIVIDE (with its
// remainder), ON SIZE ERROR, a last product taken wide. The plan checked.
[[gnu::noinline]] Done run_arith_extra(const InterpProgram *pg, const ProgramRecord *rec, Plan &pl, Carry &c);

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
[[gnu::noinline]] uint8_t element_id_missed(const Item &it, int64_t offset, uint32_t extent);
[[gnu::always_inline]] inline uint8_t element_id_at(const Item &it, int64_t offset, uint32_t extent) {
  const uint8_t id = element_id_in(it.address + offset, element_form(it.shape, extent));
  if (id != kNoId) [[likely]] return id;
  return element_id_missed(it, offset, extent);
}

// load_element's read when the element's value is not carried (id: its
// id as element_id_at found it).
[[gnu::noinline]] bool element_read(const Item &it, int64_t offset, uint8_t id, Carry &c, uint64_t *m,
                                    bool *negative);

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

// The whole statement, whatever its items: a plan to check in a new
// round, operands read from their bytes, binary and unidentified
// receivers, an answer about opB to work out.
Done run_arith(const InterpProgram *pg, const ProgramRecord *rec, Plan &pl, Carry &c);

// The three kinds of statement stay functions of their own: the common
// step (the plan lookup) then needs no large frame. The arithmetic's
// common case calls nothing, so that it needs none either: the plan
// checked in this round, every operand's value carried, every receiver
// plain, opB given a new value behind it (one test of each at the start).
// Anything else goes to run_arith_general before anything is read.
[[gnu::noinline]] Done run_arith(const InterpProgram *pg, const ProgramRecord *rec, Plan &pl, Carry &c);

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

}  // namespace cobexec::fast::detail
