// Comparisons, the MOVE to a plain edited item and the floating-point ADD
// as a region runs them.
// (The parts' shared declarations: include internal.h.)

#pragma once

#include "runtime/interp/fastpath/arith.h"

namespace cobexec::fast::detail {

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
[[gnu::noinline]] Done run_compare(const InterpProgram *pg, const ProgramRecord *rec, Plan &pl, Carry &c);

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
[[gnu::noinline]] Done run_edit(const InterpProgram *pg, const ProgramRecord *rec, Plan &pl, Carry &c);

// ADD of an integer display or packed item (below 2^53: its digits make
// the double exactly, as the digit form's conversion does; binary items
// are the instructions') to an 8-byte floating item, into
// one: the one double addition of the instructions. Results the
// instructions bound or flush (beyond the range, not a number, below the
// smallest normal double) and items whose bytes are no such double are
// left to them.
[[gnu::noinline]] Done run_float_add(const InterpProgram *pg, const ProgramRecord *rec, Plan &pl, Carry &c);

}  // namespace cobexec::fast::detail
