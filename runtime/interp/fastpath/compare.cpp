// Comparisons, the MOVE to a plain edited item and the floating-point ADD
// as a region runs them.

#include "runtime/interp/fastpath/internal.h"

namespace cobexec::fast::detail {

namespace {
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

}  // namespace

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

}  // namespace cobexec::fast::detail

