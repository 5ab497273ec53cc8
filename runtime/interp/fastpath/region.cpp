// Regions: statement after statement with the jumps between them, and the
// entry points the loop and translated programs call (see README.md).

#include "runtime/interp/fastpath/internal.h"

namespace cobexec::fast {

bool g_enabled = true;
uint64_t g_statements = 0;
uint64_t g_regions = 0;
uint64_t g_text_statements = 0;
uint64_t g_text_runs = 0;
uint64_t g_subscripted_quick = 0;
uint64_t g_divides_plain = 0;
uint64_t g_arith_taken = 0;
uint64_t g_refmod_loads = 0;

}  // namespace cobexec::fast

namespace cobexec::fast::detail {

namespace {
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

}  // namespace cobexec::fast::detail

namespace cobexec::fast {

using namespace detail;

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
