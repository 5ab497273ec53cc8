// Text statements (STRING, INSPECT) inside a region: their plans, the
// comparison that waits for them, opB made only when read, and a whole
// statement done in one step.

#include "runtime/interp/fastpath/internal.h"

namespace cobexec::fast::detail {

namespace {
static_assert(std::is_trivially_destructible_v<TextPlan>);

static_assert(kTextSlots == 64);

inline bool text_index(uint8_t op) { return op == SetIdx1Uns || op == SetIdx1UnsI || op == SetIdx1Bin2I; }

inline bool inspect_fits(const unsigned char *text, int64_t size, const unsigned char *pattern,
                         const unsigned char *rep);

// INSPECT ... ALL of one byte (TALLYING: *count; REPLACING BY rep) over
// a text of 8 to 16 bytes whose pattern and replacement lie outside it
// (so that neither changes as the text is walked): its first and last
// eight bytes as two words, the matches the zero bytes of each word xor
// the pattern (the second word's bytes within the first counted once,
// and replaced the same in both). inspect_fits: whether the text is such
// a case (a round's check asks it once per plan: the bytes lie where they
// lie for the round); inspect_words: the statement's work.
inline bool inspect_fits(const unsigned char *text, int64_t size, const unsigned char *pattern,
                         const unsigned char *rep) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  const auto outside = [&](const unsigned char *at) { return at < text || at >= text + size; };
  return size >= 8 && size <= 16 && outside(pattern) && (!rep || outside(rep));
#else
  (void)text, (void)size, (void)pattern, (void)rep;
  return false;
#endif
}

}  // namespace

bool g_run_stops = false;

uint32_t g_run_stopped = 0;

TextPlan g_text_plans[kTextSlots];

bool text_operand(const InterpProgram *pg, uint32_t operand, TextOperand *o) {
  const unsigned char *p = pg->desc + 2 * static_cast<size_t>(operand);
  const int type = p[0] & 0x3F;
  if ((p[0] & 0x40) != 0 || p[1] == 0 || (type != OP_ALPHANUM && type != OP_ALPHABETIC)) return false;
  if (p[0] & 0x80) {
    if (pg->version < 73) return false;
    o->offset = static_cast<uint32_t>(be16(p + 4)) << 16 | be16(p + 2);
  } else {
    o->offset = be16(p + 2);
  }
  o->operand = operand;
  o->size = p[1];
  o->type = static_cast<uint8_t>(type);
  memcpy(o->bytes, p, 6);
  return true;
}

[[gnu::noinline, gnu::cold]] void make_text_plan(const InterpProgram *pg, const ProgramRecord *rec,
                                                 const unsigned char *pc, uint64_t room, TextPlan *pl) {
  *pl = TextPlan{};
  make_for(pl, pc, pg, rec);
  pl->kind = kTextNone;
  if (pg->version <= 4 || pg->hp_compat) return;
  const unsigned char *p = pc;
  const unsigned char *const end = pc + room;
  int n = 0;
  const auto fits = [&](uint8_t op) { return p < end && p[0] == op && kOpcodeLengths[op] <= end - p; };
  const auto operand = [&](uint32_t x) {
    if (n == kTextOperands || !text_operand(pg, x, &pl->op[n])) return -1;
    return n++;
  };
  if (!fits(LdB) || operand(be16(p + 1)) != 0) return;
  pl->last_b = 0;
  p += 3;
  if (!fits(PrepString) || be16(p + 1) != 0) return;
  p += 3;
  uint8_t kind = kTextNone;
  const unsigned char *last = p;
  if (fits(PrepInspect) && p[3] == (str::kTallying | str::kAll)) {
    // TALLYING: pattern, counter, the tally's store.
    if (operand(be16(p + 1)) != 1 || pl->op[1].size != 1) return;
    p += 4;
    if (!fits(Inspect) || be16(p + 1) == 0) return;
    Item c;
    if (!desc_item(pg, be16(p + 1), &c) || c.scale != 0 || binary_type(c.type) || c.type == OP_NSS ||
        c.type == OP_PACKED_NOSIGN)
      return;
    pl->counter = c;
    pl->counter_operand = be16(p + 1);
    p += 3;
    if (!fits(StNumBA)) return;
    pl->tally_std = be16(p + 1);
    last = p;
    p += 3;
    kind = kTextTally;
  } else if (fits(LdB) && end - p > 3 && p[3] == PrepInspect) {
    // REPLACING: the replacement, the pattern.
    if (operand(be16(p + 1)) != 1 || pl->op[1].size != 1) return;
    pl->last_b = 1;
    p += 3;
    if (!fits(PrepInspect) || p[3] != (str::kReplacing | str::kAll) || operand(be16(p + 1)) != 2 ||
        pl->op[2].size != 1)
      return;
    p += 4;
    if (!fits(Inspect) || be16(p + 1) != 0) return;
    last = p;
    p += 3;
    kind = kTextReplace;
  } else {
    while (pl->pieces < kTextPieces) {
      const unsigned char *q = p;
      TextPiece piece{};
      piece.delim = -1;
      if (q < end && q[0] == LdB && kOpcodeLengths[LdB] <= end - q) {
        const int d = operand(be16(q + 1));
        if (d < 0 || pl->op[d].size != 1) break;
        piece.delim = static_cast<int8_t>(d);
        q += 3;
      }
      if (q < end && text_index(q[0]) && kOpcodeLengths[q[0]] <= end - q) {
        piece.sub = q;
        q += kOpcodeLengths[q[0]];
      }
      if (!(q < end && q[0] == (piece.delim >= 0 ? StringDelim : StringSize) && 3 <= end - q)) {
        if (piece.delim >= 0) --n;  // (the delimiter's operand goes back)
        break;
      }
      const int s = operand(be16(q + 1));
      if (s < 0) {
        if (piece.delim >= 0) --n;
        break;
      }
      piece.sender = static_cast<uint8_t>(s);
      if (piece.delim >= 0) pl->last_b = piece.delim;
      pl->piece[pl->pieces++] = piece;
      last = q;
      p = q + 3;
    }
    if (pl->pieces == 0) return;
    for (int i = 0; i < pl->pieces; ++i) {
      TextPiece &q = pl->piece[i];
      q.src = pl->dseg0 + pl->op[q.sender].offset;
      q.size = pl->op[q.sender].size;
      q.delim_at = q.delim >= 0 ? pl->dseg0 + pl->op[q.delim].offset : nullptr;
      if (q.sub) {
        q.sub_op = q.sub[0];
        q.sub_operand = be16(q.sub + 1);
        q.sub_mult = q.sub[3];
        q.sub_add = static_cast<int8_t>(q.sub[4]);
        q.sub_width = q.sub_op == SetIdx1Bin2I ? 0 : q.sub[5];
      }
    }
    kind = kTextString;
  }
  pl->count = static_cast<uint8_t>(n);
  pl->bytes = static_cast<uint16_t>(p - pc);
  pl->last = static_cast<uint16_t>(last - pc);
  int count = 0;
  for (const unsigned char *q = pc; q < p; q += kOpcodeLengths[q[0]]) ++count;
  pl->instructions = static_cast<uint8_t>(count);
  pl->kind = kind;
}

[[gnu::noinline]] bool check_text(const InterpProgram *pg, const ProgramRecord *rec, TextPlan &pl, Carry &c) {
  if (!g_short_decode || pg->hp_compat) return false;
  for (int i = 0; i < pl.count; ++i)
    if (memcmp(pg->desc + 2 * static_cast<size_t>(pl.op[i].operand), pl.op[i].bytes, 6) != 0) return false;
  const TextOperand &t = pl.op[0];
  if (static_cast<uint64_t>(t.offset) + t.size > rec->dseg_size[0] || touches_tables(rec, pl.dseg0 + t.offset, t.size))
    return false;
  if (pl.kind == kTextTally) {
    Item counter;
    if (!desc_item(pg, pl.counter_operand, &counter) || counter.address != pl.counter.address ||
        counter.shape != pl.counter.shape || !arith::g_machine_digits)
      return false;
    Item to;
    if (!std_item(rec, pl.tally_std, &to) || to.scale != 0 || binary_type(to.type) ||
        touches_tables(rec, to.address, extent_of(to)) || touches_tables(rec, to.address, rec->std[pl.tally_std].size))
      return false;
    to.id = kNoId;  // (the run's writes drop the values carried as it ends)
    const uint64_t size = rec->std[pl.tally_std].size, extent = extent_of(to);
    const uint64_t bytes = size > extent ? size : extent;
    if (to.address != pl.to.address || bytes != pl.tally_bytes) pl.clears_count = -1;  // (the receiver moved)
    pl.tally_bytes = bytes;
    pl.to = to;
    // The counter's value carried as the numeric statements carry it: the
    // kinds whose quick read (plain_integer_value) reads what load reads
    // (unsigned display, packed with a sign nibble).
    pl.counter_id = kNoId;
    pl.counter_back = false;
    if (counter.type == OP_NSU || counter.type == OP_NPS || counter.type == OP_NPP) {
      pl.counter_id = carry_id(counter.address, extent_of(counter), counter.shape);
      pl.counter_back = pl.counter_id != kNoId && to.address == counter.address && to.shape == counter.shape &&
                        size == extent_of(counter);
    }
    Item put_to = to;
    if (pl.counter_back) put_to.id = pl.counter_id;
    plan_put(put_to, running_cvt(), c, &pl.put);
    pl.put.down.magic = 0;
    pl.put.bound = kPow10[to.digits];
    pl.put.up = 1;
  }
  {
    unsigned char *const text = pl.dseg0 + t.offset, *const d0 = pl.dseg0;
    pl.words = pl.kind == kTextTally     ? inspect_fits(text, t.size, d0 + pl.op[1].offset, nullptr)
               : pl.kind == kTextReplace ? inspect_fits(text, t.size, d0 + pl.op[2].offset, d0 + pl.op[1].offset)
                                         : false;
  }
  pl.checked = c.round;
  return true;
}

[[gnu::noinline]] Ids text_clears_found(TextPlan &pl) {
  const TextOperand &t = pl.op[0];
  Ids m = ids_over(pl.dseg0 + t.offset, t.size);
  if (pl.kind == kTextTally) m |= ids_over(pl.to.address, pl.tally_bytes);
  pl.clears = m;
  pl.clears_generation = g_items.generation;
  pl.clears_count = g_items.count;
  return m;
}

DeferredCompare g_deferred;

DoneLater g_done_later;

[[gnu::noinline]] bool defer_compared(const ProgramRecord *rec, Carry &c) {
  const Plan *pl = c.compared_pl;
  DeferredCompare &d = g_deferred;
  if (!pl || pl->rec != rec) return false;
  if (pl->from_std) {
    const StdDescriptor &e = rec->std[pl->x.operand];
    if (e.flags & kStdThreadRelative) return false;
    d.x_at = reinterpret_cast<unsigned char *>(static_cast<uintptr_t>(e.address)) +
             (pl->subscripted ? c.compared_x_offset : 0);
    d.x_size = static_cast<uint32_t>(e.size);
  } else {
    if (pl->subscripted) return false;
    d.x_at = pl->x.item.address;
    d.x_size = static_cast<uint32_t>(pl->x.item.size);
  }
  d.y_at = pl->y.item.address;
  d.y_size = static_cast<uint32_t>(pl->y.item.size);
  if (d.x_size - 1 >= sizeof d.x_bytes || d.y_size - 1 >= sizeof d.y_bytes) return false;
  keep_compared(c);
  // (Byte by byte: they are short.)
  for (uint32_t i = 0; i < d.x_size; ++i) d.x_bytes[i] = d.x_at[i];
  for (uint32_t i = 0; i < d.y_size; ++i) d.y_bytes[i] = d.y_at[i];
  d.a0.take(opA);
  d.b0.take(opB);
  d.index0 = Arca.index;
  d.a_given = d.b_given = false;
  d.pending = true;
  return true;
}

[[gnu::noinline, gnu::cold]] void remake_deferred(Carry &c) {
  DeferredCompare &d = g_deferred;
  d.pending = false;
  TextFields a1, b1;
  a1.take(opA);
  b1.take(opB);
  d.a0.put(opA);
  d.b0.put(opB);
  RegisterArea regs;
  memcpy(&regs, &Arca, sizeof regs);
  Arca.index = d.index0;
  // The items' bytes as the comparison read them, for the remake only
  // (put back only where the run changed them: a literal may lie in
  // memory that is not written).
  unsigned char x_now[sizeof d.x_bytes], y_now[sizeof d.y_bytes];
  const bool moved = memcmp(d.x_at, d.x_bytes, d.x_size) != 0 || memcmp(d.y_at, d.y_bytes, d.y_size) != 0;
  if (moved) {
    memcpy(x_now, d.x_at, d.x_size);
    memcpy(y_now, d.y_at, d.y_size);
    memcpy(d.x_at, d.x_bytes, d.x_size);
    memcpy(d.y_at, d.y_bytes, d.y_size);
  }
  compared_into_a(c);
  if (moved) {
    memcpy(d.y_at, y_now, d.y_size);
    memcpy(d.x_at, x_now, d.x_size);
  }
  memcpy(&Arca, &regs, sizeof regs);
  if (d.a_given) a1.put(opA);
  if (d.b_given) b1.put(opB);
}

}  // namespace cobexec::fast::detail

