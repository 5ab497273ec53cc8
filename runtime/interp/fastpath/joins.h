// Rounds of checks, the plan at a place, and the PERFORM returns and
// paragraph ends a region does between its statements.
// (The parts' shared declarations: include internal.h.)

#pragma once

#include "runtime/interp/fastpath/compare.h"

namespace cobexec::fast::detail {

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

}  // namespace cobexec::fast::detail
