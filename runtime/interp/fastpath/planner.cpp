// The plan of a statement: its kind, items, subscripts and the ways behind
// it; the table plans are kept in, and how a plan is made from the code
// bytes and descriptors at a statement's first execution.

#include "runtime/interp/fastpath/internal.h"

namespace cobexec::fast::detail {

namespace {
// The display digits one subscript may have.
constexpr int kMaxSubDigits = 8;

// The index instruction at p, when it is one of those (its length; 0:
// none).
int parse_sub(const unsigned char *p, Sub *s) {
  *s = Sub{kSubNone, 0, 0, 0, 0};
  switch (p[0]) {
    case SetIdx1Uns:
    case SetIdx1UnsI:
      if (p[5] < 1 || p[5] > kMaxSubDigits) return 0;
      *s = Sub{p[0] == SetIdx1Uns ? kSubUns : kSubUnsI, p[3], static_cast<int8_t>(p[4]), p[5], be16(p + 1)};
      return 6;
    case SetIdx1Bin2I:
      *s = Sub{kSubBin2I, p[3], static_cast<int8_t>(p[4]), 0, be16(p + 1)};
      return 5;
    case ReuseIdx1:
      s->kind = kSubReuse;
      return 1;
    default:
      return 0;
  }
}

static_assert(sizeof(Hop) == 32, "a way is found by a shift");

static_assert(std::is_trivially_destructible_v<Plan>);

Plan &g_no_plan = g_no_plan_store.value;

// A descriptor operand that is a plain item of data segment 0.
bool desc_use(const InterpProgram *pg, uint32_t operand, DescUse *u) {
  const unsigned char *p = pg->desc + 2 * static_cast<size_t>(operand);
  if ((p[0] & 0x80) && pg->version < 73) return false;  // other segments: not planned
  if (!desc_item(pg, operand, &u->item)) return false;
  give_id(&u->item);
  u->operand = operand;
  u->used = (p[0] & 0x80) ? 8 : 6;
  memcpy(u->bytes, p, u->used);
  return true;
}

bool std_use(const ProgramRecord *rec, int index, StdUse *u) {
  Item it;
  if (!std_item(rec, index, &it)) return false;
  give_id(&it);
  *u = StdUse{static_cast<uint16_t>(index), fields_of(rec->std[index]), it};
  return true;
}

// The ways behind the statement of pl (its kind, instructions and next made).
void make_ways(const ProgramRecord *rec, Plan *pl) {
  Ways &w = pl->ways;
  w.hop[kAfter].from = w.hop[kAfter + 1].from = nullptr;
  if (pl->kind != kCompare && !pl->sized) {
    w.hop[0] = w.hop[1] = hop_from(rec, pl->next);
  } else {
    // The conditional jump: JmpC jumps on condition 1, JmpNC on 0.
    unsigned char *const jump = pl->next;
    const Hop over = hop_from(rec, jump + 3);
    const Hop taken = hop_from(rec, jump + 3 + static_cast<int16_t>(be16(jump + 1)));
    const bool on_one = jump[0] == JmpC;
    w.hop[0] = on_one ? over : taken;
    w.hop[1] = on_one ? taken : over;
  }
  for (int i = 0; i < kAfter; ++i) w.hop[i].lead = static_cast<uint8_t>(pl->instructions + w.hop[i].jumps);
  const auto nowhere = [](const Hop &h) { return h.plan == &g_no_plan && !h.join; };
  pl->lone = pl->kind == kCompare && nowhere(w.hop[0]) && nowhere(w.hop[1]);
}

// An arithmetic statement's alignments, rounding and receiver shifts, from
// the scales of its items; false when it can never be taken (a product
// with more than 18 fraction digits).
bool plan_arith(Plan *pl) {
  ArithPlan &ap = pl->arith;
  int s = pl->from_item ? pl->x.item.scale : 0;  // LdBOne: 1, scale 0
  ap.wide = pl->steps > 0 && pl->ops[pl->steps - 1] == MultAB;
  for (int i = 0; i < pl->steps; ++i) {
    const int as = pl->std[i].item.scale;
    ap.multiply[i] = pl->ops[i] == MultAB;
    ap.subtract[i] = pl->ops[i] == SubAB;
    ap.scaled[i] = false;
    ap.scale_acc[i] = ap.scale_op[i] = 1;
    if (pl->ops[i] == DivideAB) {
      ap.div_scale = static_cast<int8_t>(s);
      // The quotient at its places (the remainder's stores are aligned
      // at run time).
      s = pl->remainder ? 0 : -pl->div_places;
    } else if (ap.multiply[i]) {
      s += as;
      // Beyond 18 places only the last step's product, taken wide.
      if (s < -kMaxDigits && (i != pl->steps - 1 || pl->rounding)) return false;
    } else if (as != s) {
      // Aligned on the smaller scale.
      ap.scaled[i] = true;
      if (as < s) {
        ap.scale_acc[i] = kPow10[s - as];
        s = as;
      } else {
        ap.scale_op[i] = kPow10[as - s];
      }
    }
  }
  ap.wide_scale = static_cast<int8_t>(s);
  ap.round_drop = 0;
  if (pl->rounding && s < pl->round_e) {
    const int drop = pl->round_e - s;  // 1 to 18
    ap.round_drop = static_cast<uint8_t>(drop);
    ap.round_div = kReciprocals.of[drop];
    ap.round_unit = kPow10[drop];
    ap.round_half = kPow10[drop - 1] * 5;
  }
  for (int i = 0; i < pl->stores; ++i) {
    const Item &it = pl->std[pl->steps + i].item;
    ArithTo &t = ap.to[i];
    t.down = Reciprocal{0, 0};
    t.bound = kPow10[it.digits];
    t.up = 1;
    if (s < it.scale) {
      // (Beyond 18 places the product is always taken wide: no reciprocal.)
      if (it.scale - s <= kMaxDigits) t.down = kReciprocals.of[it.scale - s];
    } else if (s > it.scale) {
      const int k = s - it.scale;
      t.bound = k >= it.digits ? 1 : kPow10[it.digits - k];
      t.up = kPow10[k];
    }
  }
  return true;
}

// The std entries of AddAB and StNumBA at body, when both are 8-byte
// native floating items of the data (not thread-relative).
bool float_add_plan(const ProgramRecord *rec, const unsigned char *body, Plan *pl) {
  for (int i = 0; i < 2; ++i) {
    const int index = be16(body + 1 + 3 * i);
    if (static_cast<unsigned>(index - 1) >= rec->std_count) return false;
    const StdDescriptor &d = rec->std[index];
    if (d.type != OP_FLOAT || d.size != 8 || (d.flags & kStdThreadRelative) || d.address == 0) return false;
    Item it{reinterpret_cast<unsigned char *>(static_cast<uintptr_t>(d.address)), d.type, d.digits, d.scale, 8,
            shape_of(d.type, d.digits, d.scale)};
    pl->std[i] = StdUse{static_cast<uint16_t>(index), fields_of(d), it};
  }
  return true;
}

// The plan of the statement at pc, from its code bytes and descriptors
// (once per place: kept out of the statement's own path).
// Whether the code from pc, over Jmps, goes on with a Fill or a LdB: a
// way of a comparison that leads there ends the region or starts a text
// run, and both make opA and opB as the comparison leaves them wherever
// something may read them (compared_at_end, defer_compared), so the
// comparison need not make opB itself for that way (a LdB sets only some
// of its fields, and what follows may read the rest).
bool leads_to_text(const ProgramRecord *rec, const unsigned char *pc) {
  const unsigned char *const base = rec->cseg[0];
  const uint32_t size = rec->cseg_size[0];
  for (int hops = 0; hops < 8; ++hops) {
    if (pc < base || pc + 3 > base + size) [[unlikely]] return false;
    if (pc[0] != Jmp) return pc[0] == Fill || pc[0] == LdB;
    pc += 3 + static_cast<int16_t>(be16(pc + 1));
  }
  return false;
}

}  // namespace

void load_b_as_left(uint32_t x, bool from_std, int64_t offset) {
  if (from_std) {
    Arca.index = offset;  // its subscript, which the load uses up
    load_std_indexed(&opB, static_cast<int>(x));
    ops::LdBNumI(&opB, running_cvt());
    return;
  }
  OperandRecord *saved = opPtr;
  opPtr = &opB;
  A_load_op(x);
  opPtr = saved;
  ops::LdBNum(&opB, running_cvt());
}

[[gnu::noinline, gnu::cold]] void compared_into_a(Carry &c) {
  keep_compared(c);
  const int16_t result = comp_result;
  if (!c.compared_b_made) load_b_as_left(c.compared_x, c.compared_x_std, c.compared_x_offset);
  ops::CmpNumBA(static_cast<int>(c.compared_y));
  comp_result = result;
}

[[gnu::noinline]] void compared_at_end(const ProgramRecord *rec, Carry &c, const unsigned char *pc) {
  if (!pc || !reloads_a(rec, pc)) compared_into_a(c);
}

bool resolve_sub(const InterpProgram *pg, const ProgramRecord *rec, const Sub &s, const Item &it, SubNow *q) {
  const unsigned char *at = nullptr;
  if (s.kind == kSubUns) {
    at = pg->dseg[0] + s.n;
  } else if (s.kind != kSubReuse) {
    if (s.n > rec->indirect_count || !Aindirects) return false;
    at = Aindirects[s.n];
  }
  if (!pg->dseg[0] || (at && !within_data(pg, rec, at, s.kind == kSubBin2I ? 2 : s.digits))) return false;
  const uint64_t size = rec->dseg_size[0], extent = extent_of(it);
  if (extent > size) return false;
  const int64_t base = reinterpret_cast<intptr_t>(pg->dseg[0]) - reinterpret_cast<intptr_t>(it.address);
  *q = SubNow{at, base, base + static_cast<int64_t>(size - extent)};
  return true;
}

unsigned char *g_declined = nullptr;

ZeroStart<Plan[kPlanSlots]> g_plan_table;

ZeroStart<Plan> g_no_plan_store;

uint32_t g_made = 1;

[[gnu::noinline]] bool b_dead_now(const ProgramRecord *rec, const Plan &pl, bool *stacked) {
  if (pl.kind != kCompare && !pl.sized) return reloads_b(rec, pl.next, stacked);
  const unsigned char *after = pl.next + 3;
  return reloads_b(rec, after, stacked) &&
         reloads_b(rec, after + static_cast<int16_t>(be16(pl.next + 1)), stacked);
}

[[gnu::noinline]] bool starts_indexed(const unsigned char *pc, uint64_t room) {
  const uint64_t len = pc[0] == SetIdx1Uns || pc[0] == SetIdx1UnsI ? 6 : pc[0] == SetIdx1Bin2I ? 5 : 0;
  return len && room > len && pc[len] == LdBNumI;
}

[[gnu::noinline]] Hop hop_from(const ProgramRecord *rec, unsigned char *from) {
  const unsigned char *const code = rec->cseg[0];
  // Where a whole instruction of three bytes fits: offsets below this.
  const uint64_t starts = rec->cseg_size[0] >= 3 ? rec->cseg_size[0] - 2 : 0;
  Hop h{};  // (made 0: not found yet)
  h.from = h.to = from;
  h.plan = &g_no_plan;
  unsigned char *pc = from;
  while (static_cast<uint64_t>(pc - code) < starts) {
    if (starts_statement(pc, rec->cseg_size[0] - static_cast<uint64_t>(pc - code))) {
      h.plan = &slot_of(pc);
      break;
    }
    if (pc[0] == PerformR || pc[0] == ParaEndR) {
      h.join = true;
      break;
    }
    if (pc[0] != Jmp || h.jumps == kMaxHopJumps) break;
    pc += 3 + static_cast<int16_t>(be16(pc + 1));
    ++h.jumps;
  }
  h.to = pc;
  return h;
}

[[gnu::noinline, gnu::cold]] void make_plan(const InterpProgram *pg, const ProgramRecord *rec, unsigned char *pc,
                                             Plan *pl) {
  make_for(pl, pc, pg, rec);
  pl->checked = 0;
  pl->kind = kNotAStatement;
  pl->divides = pl->remainder = pl->sized = pl->derived = false;
  const int lead = parse_sub(pc, &pl->sub_x);
  pl->subscripted = lead != 0;
  const unsigned char *const load = pc + lead;
  const bool from_std = load[0] == LdBNumI;
  if (lead && !from_std) return;
  const bool from_item = load[0] == LdBNum || from_std;
  pl->from_item = from_item;
  pl->from_std = from_std;
  unsigned char *const body = pc + lead + (from_item ? 3 : 2);
  const uint8_t first = body[0];
  if (from_std) {
    if (!std_use(rec, be16(load + 1), &pl->xs)) return;
    pl->x.item = pl->xs.item;
    pl->x.operand = pl->xs.index;
  } else if (from_item && !desc_use(pg, be16(pc + 1), &pl->x)) {
    return;
  }
  uint8_t kind = kNotAStatement;
  if (first == CmpNumBEqA || first == CmpNumBGtA || first == CmpNumBLtA) {
    unsigned char *jump = body + 3;
    if (!from_item || (jump[0] != JmpC && jump[0] != JmpNC) || !desc_use(pg, be16(body + 1), &pl->y))
      return;
    pl->holds = first == CmpNumBEqA ? 2 : first == CmpNumBGtA ? 4 : 1;
    pl->next = jump;
    pl->instructions = static_cast<uint8_t>(2 + (lead ? 1 : 0));
    kind = kCompare;
  } else if (first == AddAB && from_item && !lead && body[3] == StNumBA && pl->x.item.scale == 0 &&
             !binary_type(pl->x.item.type) && float_add_plan(rec, body, pl)) {
    // ADD an integer item TO a COMP-2 item (GIVING one): std[0] the
    // accumulator, std[1] the receiver.
    pl->next = body + 6;
    pl->instructions = 3;
    kind = kFloatAdd;
  } else if (first == StNumEditBA && from_item && !lead) {
    const int n = be16(body + 1);
    if (static_cast<unsigned>(n - 1) >= rec->std_count) return;
    const StdDescriptor &d = rec->std[n];
    if (d.type != OP_NUM_EDITED || (d.flags & kStdThreadRelative)) return;
    const unsigned char *pic = pg->desc + 2 * static_cast<uint64_t>(d.word2);
    edit::PlainEdit plain;
    const int used = edit::compile_plain(pic, d.size, &plain);
    if (used == 0 || plain.digits > kMaxDigits) return;
    lay_out(plain, &pl->edit);
    pl->edit_low = static_cast<int16_t>(d.digits + d.scale - plain.digits);
    pl->picture_length = static_cast<uint8_t>(used);
    memcpy(pl->picture, pic, static_cast<size_t>(used));
    pl->std[0] = StdUse{static_cast<uint16_t>(n), fields_of(d), Item{}};
    pl->edit_size = d.size;
    pl->edit_picture = d.word2;
    pl->edit_id = carry_id(reinterpret_cast<unsigned char *>(static_cast<uintptr_t>(d.address)), d.size,
                           shape_of(d.type, d.digits, d.scale));
    pl->next = body + 3;
    pl->instructions = 2;
    kind = kEdit;
  } else {
    unsigned char *p = body;
    int steps = 0, subs = lead ? 1 : 0;
    // An operand's subscript, when the instruction behind it is op.
    const auto sub_before = [&](int use, const uint8_t *ops, int count) {
      const int len = parse_sub(p, &pl->sub[use]);
      if (len == 0) return 0;
      for (int k = 0; k < count; ++k) {
        if (p[len] == ops[k]) {
          ++subs;
          pl->subscripted = true;
          return len;
        }
      }
      pl->sub[use].kind = kSubNone;
      return 0;
    };
    static const uint8_t kStepOps[] = {AddAB, SubAB, MultAB, DivideAB}, kStoreOps[] = {StNumBA};
    for (;;) {
      if (steps == kMaxSteps) {
        pl->sub[steps].kind = kSubNone;
        break;
      }
      const int len = sub_before(steps, kStepOps, 4);
      const unsigned char *q = p + len;
      if (q[0] != AddAB && q[0] != SubAB && q[0] != MultAB && q[0] != DivideAB) break;
      p += len;
      if (!std_use(rec, be16(p + 1), &pl->std[steps])) return;
      if (p[0] == DivideAB) {
        // One DIVIDE a statement, of at most 18 places (or with the
        // remainder, whose places are the digit form's).
        if (pl->divides || (!(p[3] & 1) && (p[3] >> 1) > kMaxDigits)) return;
        pl->divides = true;
        pl->div_places = static_cast<uint8_t>(p[3] >> 1);
        pl->remainder = (p[3] & 1) != 0;
        pl->ops[steps++] = DivideAB;
        p += 4;
        if (pl->remainder) break;  // the quotient's store follows
        continue;
      }
      pl->ops[steps++] = p[0];
      p += 3;
    }
    if (steps < kMaxSteps) pl->sub[steps].kind = kSubNone;
    pl->rounding = p[0] == Round;
    if (pl->rounding) {
      const int e = -static_cast<int16_t>(be16(p + 1));
      if (e > 0 || e < -kMaxDigits) return;  // integer places: the instructions
      pl->round_e = static_cast<int8_t>(e);
      p += 3;
    }
    int stores = 0;
    for (;;) {
      if (stores == kMaxStores) break;
      const int use = steps + stores;
      const int len = sub_before(use, kStoreOps, 1);
      if (p[len] != StNumBA) break;
      p += len;
      if (!std_use(rec, be16(p + 1), &pl->std[use])) return;
      ++stores;
      p += 3;
    }
    if (stores == 0 && p[0] == StNumSizBA && !pl->rounding && !pl->divides && (p[3] == JmpC || p[3] == JmpNC)) {
      // ON SIZE ERROR into a display or packed item with integer places
      // (the size test of the instructions counts the value's integer
      // digits against them).
      if (!std_use(rec, be16(p + 1), &pl->std[steps])) return;
      const Item &r = pl->std[steps].item;
      if (binary_type(r.type) || r.digits + r.scale < 0) return;
      pl->sub[steps].kind = kSubNone;
      pl->sized = true;
      stores = 1;
      p += 3;
    }
    if (stores == 0) return;
    bool remainder_store = false;
    if (pl->remainder) {
      // DIVIDE ... GIVING q REMAINDER r: one quotient receiver, then
      // LdBRemain (Ext 34) and the remainder's store, unsubscripted.
      if (pl->rounding || stores != 1 || p[0] != Ext || p[1] != kExtLdBRemain || p[2] != StNumBA) return;
      if (!std_use(rec, be16(p + 3), &pl->std[steps + 1])) return;
      pl->sub[steps + 1].kind = kSubNone;
      stores = 2;
      remainder_store = true;
      p += 5;
    }
    // A subscript behind a store would read what that store may have
    // written: only the first receiver takes one.
    for (int i = 1; i < stores; ++i)
      if (pl->sub[steps + i].kind != kSubNone) return;
    // A DIVIDE whose operands may be binary is the instructions' (their
    // binary path keeps other records).
    if (pl->divides) {
      if (!from_item || binary_type(pl->x.item.type)) return;
      for (int i = 0; i < steps; ++i)
        if (binary_type(pl->std[i].item.type)) return;
    }
    pl->steps = static_cast<uint8_t>(steps);
    pl->stores = static_cast<uint8_t>(stores);
    const int count = 1 + steps + (pl->rounding ? 1 : 0) + stores + subs + (remainder_store || pl->sized ? 1 : 0);
    if (count > kLongestStatement) return;
    pl->instructions = static_cast<uint8_t>(count);
    pl->next = p;
    if (!plan_arith(pl)) return;
    kind = kArith;
  }
  // The code after the statement is read once too: the plan holds while
  // the code does, as g_generation tells.
  pl->kind = kind;
  bool stacked = false;
  const bool dead = b_dead_now(rec, *pl, &stacked);
  pl->b_after = stacked ? kBAsk : dead ? kBDead : kBRead;
  pl->b_way_dead = 0;
  if (kind == kCompare && pl->b_after == kBRead) {
    // Each way on its own (one through a paragraph end counts as read).
    const unsigned char *jump = pl->next;
    const unsigned char *over = jump + 3, *taken = over + static_cast<int16_t>(be16(jump + 1));
    const bool on_one = jump[0] == JmpC;
    for (int cond = 0; cond < 2; ++cond) {
      bool way_stacked = false;
      const unsigned char *to = (cond == 1) == on_one ? taken : over;
      const bool way_dead = reloads_b(rec, to, &way_stacked) || leads_to_text(rec, to);
      if (way_dead && !way_stacked) pl->b_way_dead |= static_cast<uint8_t>(1u << cond);
    }
  }
  pl->asked_end = kNoTop + 1;  // no answer kept yet
  make_ways(rec, pl);
  // An arithmetic statement whose opB is read behind it is never taken
  // (opB would have to hold its result): left to the instructions at once.
  if ((kind == kArith || kind == kFloatAdd) && pl->b_after == kBRead) pl->kind = kNotAStatement;
}

}  // namespace cobexec::fast::detail

