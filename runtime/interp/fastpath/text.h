// Text statements (STRING, INSPECT) inside a region: their plans, the
// comparison that waits for them, opB made only when read, and a whole
// statement done in one step.
// (The parts' shared declarations: include internal.h.)

#pragma once

#include "runtime/interp/fastpath/joins.h"

namespace cobexec::fast::detail {

// The instructions of the text statements (STRING, INSPECT) and what
// surrounds them (a Fill, an index setting, the store of a tally), done
// inside a region by the routines the loop calls, so that a loop of
// numeric and text statements stays one region and its plans are not
// checked again for each pass. They read opA, opB and the registers as
// the instructions leave them: before the first, what the region defers
// is made (opA as the last store leaves it, a comparison's opA and opB).
// Their writes drop the values carried over the bytes they write; a write
// into the descriptor area or the std table starts a new round of checks.
// The statements the region does not take whole that are made of such
// instructions go the same way: a reference modification, a character
// MOVE (StBA) and a character comparison with the conditional jump the
// loop's epilogue makes behind it (with one thread only: with several the
// epilogue may give up the time slice there), so that a region does not
// end at them and check its plans again behind them.
inline bool text_op(uint8_t op) {
  switch (op) {
    case Fill: case LdB: case PrepString: case StringDelim: case StringSize:
    case PrepInspect: case Inspect: case StNumBA:
    case SetIdx1Uns: case SetIdx1UnsI: case SetIdx1Bin2I: case ReuseIdx1:
    case RefMod: case StBA:
      return true;
    case CmpBEqA: case CmpBGtA: case CmpBLtA:
      return AThreadCount <= 1;
    default:
      return false;
  }
}

// The file statements of records (READ, WRITE, REWRITE, DELETE, START)
// join a run too, each through the loop's routine: a loop that reads or
// writes a file is then one region, whose plans are checked once, not
// once a record. OPEN, CLOSE and UNLOCK still end the run; so does any
// file statement while the program-thread has an I/O handler (a program
// called from inside the statement). Behind it the values carried over
// what it can write go (file_wrote), the others stay.
inline bool file_in_run(const unsigned char *p, uint64_t room) {
  if (room < 4 || room < static_cast<uint64_t>(file_length(p))) return false;
  switch (p[3]) {
    case 18: case 56: case 58: case 60: case 62: case 66: case 86: case 116:
      break;
    default:
      return false;
  }
  // (As Ahas_io_handler asks it, for each stage.)
  const ProgramThreadInfo *r = ApPTInfo;
  return !r || !(r->io_handler[0] || r->io_handler[1] || r->io_handler[2]);
}

// The instruction at p joins a text run (room: the code's bytes from p).
inline bool run_op(const unsigned char *p, uint64_t room) {
  if (text_op(p[0])) [[likely]] return kOpcodeLengths[p[0]] <= room;
  return p[0] == File && AThreadCount <= 1 && file_in_run(p, room);
}


// Set by a file statement that leaves something the loop must see first
// (the debugger or the forced trace on, another program); a text run then
// answers 0 with its count here, and the region ends behind it.
extern bool g_run_stops;
extern uint32_t g_run_stopped;

// Bytes a text run wrote through the routines (a Fill, a statement's
// item, a tally's or a MOVE's receiver): the values carried over them go
// at once, so that a value carried is good at every point of the run (a
// tally's counter is read so).
inline void text_wrote(const ProgramRecord *rec, Carry &c, const unsigned char *at, int64_t bytes) {
  if (!at || bytes <= 0) [[unlikely]] return;
  const uint32_t n = bytes > 0xFFFFFFF ? 0xFFFFFFFu : static_cast<uint32_t>(bytes);
  if (touches_tables(rec, at, n)) [[unlikely]] new_round(c);
  if (c.valid) c.valid &= ~range_ids(at, n);
}

// ---- Whole text statements: the common STRING and INSPECT shapes over
// short alphanumeric items, found at a place's first run into a plan (the
// descriptors decoded once, the steps laid out) and run as tight loops:
//   LdB t, PrepString 0, PrepInspect p 0x84, Inspect c, StNumBA s
//     (INSPECT t TALLYING c FOR ALL p, p one character);
//   LdB t, PrepString 0, LdB r, PrepInspect p 0x44, Inspect 0
//     (INSPECT t REPLACING ALL p BY r, both one character);
//   LdB t, PrepString 0, then senders: [LdB d] [index] StringDelim x or
//     [index] StringSize x (STRING ... INTO t, each delimiter one
//     character or SIZE).
// Every operand is a descriptor of data segment 0 with a one-byte size
// (decoded to its address, size and type, digits and scale 0); the
// statement leaves the registers, opA, the statement record and the
// POINTER value as its instructions do. Every byte is read when the
// instructions read it (a delimiter or pattern may lie in the target), so
// the writes are the instructions' in their order. opB is left as the
// instructions leave it, made only when something may read it (see
// LazyB). Anything else, or a plan whose descriptors changed, runs
// instruction by instruction.

enum TextKind : uint8_t { kTextNone, kTextTally, kTextReplace, kTextString };
inline constexpr int kTextPieces = 6;
inline constexpr int kTextOperands = 2 + 2 * kTextPieces;
inline constexpr int kTextSlots = 64;

// A short alphanumeric descriptor as it decodes, and its bytes.
struct TextOperand {
  uint32_t operand;
  uint32_t offset;  // in data segment 0
  uint8_t size, type;
  unsigned char bytes[6];
};

// A STRING sender: its index instruction (null: none) and operands.
struct TextPiece {
  const unsigned char *sub;
  int8_t delim;  // the delimiter's operand (-1: DELIMITED BY SIZE)
  uint8_t sender;
  // Decoded with the plan: the sender's bytes (its element's with the
  // index added) and size, the delimiter's byte, and the index
  // instruction's operand, factor, addend and width.
  uint8_t sub_op, sub_width;
  uint16_t sub_operand;
  int8_t sub_add;
  uint8_t sub_mult;
  int64_t size;
  unsigned char *src;
  const unsigned char *delim_at;
};

struct TextPlan {
  const unsigned char *pc;  // null: empty
  uint32_t generation;
  const ProgramRecord *rec;
  unsigned char *dseg0;
  uint32_t checked;  // the round it was last found as planned in (0: not)
  uint8_t kind;
  uint8_t instructions;
  uint16_t bytes;     // its code bytes
  uint16_t last;      // the offset of its last instruction
  uint8_t count;      // operands
  uint8_t pieces;
  int8_t last_b;      // the operand of its last LdB
  TextOperand op[kTextOperands];
  TextPiece piece[kTextPieces];
  // TALLYING: the counter (its operand, as an Item) and the tally's std
  // entry, found as an Item and written as put says (each round).
  uint16_t tally_std;
  uint32_t counter_operand;
  Item counter;
  Item to;
  ArithTo put;
  // The counter's id for the values carried (kNoId: read from its bytes
  // each time), and whether the tally's receiver is the counter's bytes
  // in the counter's shape, so that the value stored is the counter's
  // next value (put's as[].keeps then name the counter's id).
  uint8_t counter_id;
  bool counter_back;
  // The ids whose bytes overlap what the statement writes (its item, the
  // tally's receiver), as they were when clears_count ids of generation
  // clears_generation were given (worked out again when more are, and
  // when a round's check finds the receiver elsewhere or wider).
  uint64_t tally_bytes;  // the receiver's bytes its store and its entry's size cover
  // From each round's check of an INSPECT: whether its text, pattern and
  // replacement take the words' form (inspect_fits) (they lie where they lie for
  // the round).
  bool words;
  Ids clears;
  uint32_t clears_generation;
  int clears_count;
};
extern TextPlan g_text_plans[kTextSlots];
struct RunPlan;
void forget_run_checks();
inline void forget_text_checks() {
  for (TextPlan &t : g_text_plans) t.checked = 0;
  forget_run_checks();
}

inline TextPlan &text_slot(const unsigned char *pc) {
  return g_text_plans[slot_index<6>(pc)];
}

// An alphanumeric descriptor of data segment 0 with a one-byte size, in
// its short form or (from version 73) with a 32-bit offset: both decode to
// the address, size and type, digits and scale 0.
bool text_operand(const InterpProgram *pg, uint32_t operand, TextOperand *o);

// The shape at pc (room: the code's bytes from there), into pl.
[[gnu::noinline, gnu::cold]] void make_text_plan(const InterpProgram *pg, const ProgramRecord *rec,
                                                 const unsigned char *pc, uint64_t room, TextPlan *pl);

// The plan still as planned in this round: its descriptors' bytes, the
// settings the short decode and the tally rely on, the items it writes
// apart from the tables.
[[gnu::noinline]] bool check_text(const InterpProgram *pg, const ProgramRecord *rec, TextPlan &pl, Carry &c);

// The ids a run of the statement of plan pl leaves without a value.
[[gnu::noinline]] Ids text_clears_found(TextPlan &pl);
inline Ids text_clears(TextPlan &pl) {
  if (pl.clears_count == g_items.count && pl.clears_generation == g_items.generation) [[likely]] return pl.clears;
  return text_clears_found(pl);
}

// opB as a run of whole text statements leaves it, made when something
// may read it: the value a tally leaves there (its record as the digit
// form makes it), then the fields of the descriptor decoded into it since.
// The six fields a whole text statement gives opA or opB (text_into_a,
// LazyB::put_fields).
struct TextFields {
  unsigned char *address;
  int64_t size;
  int16_t digits, scale;
  uint8_t type, valueInside;
  void take(const OperandRecord &r) {
    address = r.address;
    size = r.size;
    digits = r.digits;
    scale = r.scale;
    type = r.type;
    valueInside = r.valueInside;
  }
  void put(OperandRecord &r) const {
    r.address = address;
    r.size = size;
    r.digits = digits;
    r.scale = scale;
    r.type = type;
    r.valueInside = valueInside;
  }
};

// The region's last comparison as a text run starts behind it: opA and
// opB are to be as the comparison leaves them, but the run's whole text
// statements give both new values (the six fields above) and the code
// behind the run mostly loads both again before reading them. So the
// remake (compared_into_a: a load and a compare) waits: made when
// something may read the registers (an instruction done by its routine,
// opB made whole) or as the run ends where the code there reads them; not
// made where it gives both new values first. Made late, it works on the
// registers and item bytes as they were at the run's start (the six
// fields and the bytes of both items put back meanwhile), then the fields
// the statements gave since are laid over it, as they would have been.
struct DeferredCompare {
  bool pending;
  bool a_given, b_given;  // the six fields given since it waited
  TextFields a0, b0;      // as they were when it started to wait
  int64_t index0;
  unsigned char *x_at, *y_at;
  uint32_t x_size, y_size;
  unsigned char x_bytes[32], y_bytes[32];
};
extern DeferredCompare g_deferred;

void remake_deferred(Carry &c);

struct LazyB {
  bool value;
  bool fields;
  int64_t tally;
  const TextOperand *op;
  unsigned char *at;
  void decoded(const TextOperand *o, unsigned char *dseg0) {
    if (value) {
      fields = true;
      op = o;
      at = dseg0 + o->offset;
      return;
    }
    put_fields(o, dseg0 + o->offset);
  }
  static void put_fields(const TextOperand *o, unsigned char *address) {
    g_deferred.b_given = true;
    opB.valueInside = 0;
    opB.address = address;
    opB.size = o->size;
    opB.type = o->type;
    opB.digits = opB.scale = 0;
  }
  void make() {
    if (!value) return;
    memset(&opB, 0, sizeof opB);
    A_cvt_dec(&opB, tally, 1, running_cvt());
    if (fields) put_fields(op, at);
    value = fields = false;
  }
};

// The statement record as the last whole text statement leaves it, made
// when something may read it: before an instruction done by its routine,
// and as the run ends (each statement makes it afresh, so only the last
// one's counts).
struct DoneLater {
  bool pending;
  int type;
  unsigned char *item;
  int64_t size, used;
  void put(unsigned char *i, int64_t s, int t, int64_t u) {
    pending = true;
    item = i;
    size = s;
    type = t;
    used = u;
  }
  void make() {
    if (!pending) return;
    pending = false;
    str::statement_done(item, size, type, used);
  }
};
extern DoneLater g_done_later;

inline void text_into_a(const TextOperand &o, unsigned char *at) {
  g_deferred.a_given = true;
  opA.valueInside = 0;
  opA.address = at;
  opA.size = o.size;
  opA.type = o.type;
  opA.digits = opA.scale = 0;
}

// The comparison the region ended behind waits for a text run (see
// DeferredCompare): where the bytes it loads and compares with lie (its
// plan still the slot's), as they are now, and the six fields of opA and
// opB. False: made now.
[[gnu::noinline]] bool defer_compared(const ProgramRecord *rec, Carry &c);

// The waiting comparison's opA and opB made now, as the instructions
// made them before the run and the run's whole statements changed them.
[[gnu::noinline, gnu::cold]] void remake_deferred(Carry &c);

// The index instruction of a STRING sender (decoded into its piece), as
// text_run does it: the index, which the sender uses up (savedIndex0 set).
inline int64_t piece_index(const TextPiece &q) {
  int64_t v;
  if (q.sub_op == SetIdx1Bin2I) {
    v = be16(Aindirects[q.sub_operand]);
  } else {
    const unsigned char *d = q.sub_op == SetIdx1Uns ? Adseg0 + q.sub_operand : Aindirects[q.sub_operand];
    if (q.sub_width == 2) [[likely]] {  // (a subscript's usual width)
      v = (d[0] & 0x0F) * 10 + (d[1] & 0x0F);
    } else {
      v = 0;
      for (int i = 0; i < q.sub_width; ++i) v = v * 10 + (d[i] & 0x0F);
    }
  }
  return Arca.savedIndex0 = (v + q.sub_add) * q.sub_mult;
}
[[gnu::always_inline]] inline void inspect_words(unsigned char *text, int64_t size, const unsigned char *pattern,
                                                 const unsigned char *rep, int64_t *count);
inline void inspect_words(unsigned char *text, int64_t size, const unsigned char *pattern, const unsigned char *rep,
                          int64_t *count) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ && defined(__SSE2__)
  // The two words compared with the pattern in one vector compare, which
  // leaves each matching byte 0xFF: the masks of both words at once.
  typedef unsigned char Bytes16 __attribute__((vector_size(16)));
  typedef uint64_t Words2 __attribute__((vector_size(16)));
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  uint64_t w0, w1;
  memcpy(&w0, text, 8);
  memcpy(&w1, text + size - 8, 8);
  const Words2 w = {w0, w1};
  const Words2 hits = reinterpret_cast<Words2>(reinterpret_cast<Bytes16>(w) == (Bytes16{} + *pattern));
  const uint64_t m0 = hits[0], m1 = hits[1];
  if (!rep) {
    // (The second word's first 16 - size bytes are the first word's last.)
    const uint64_t tail = size == 8 ? 0 : kOnes & (~0ull << (8 * (16 - size)));
    *count = static_cast<int64_t>((((m0 & kOnes) + (m1 & tail)) * kOnes) >> 56);
    return;
  }
  // (Written back whether a byte matched or not: the same bytes where
  // none did, and no branch on the text.)
  *count = 0;
  const uint64_t r = kOnes * *rep;
  w0 = (w0 & ~m0) | (r & m0);
  w1 = (w1 & ~m1) | (r & m1);
  memcpy(text, &w0, 8);
  memcpy(text + size - 8, &w1, 8);
#elif __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  constexpr uint64_t kOnes = 0x0101010101010101ull, kLow7 = 0x7F7F7F7F7F7F7F7Full;
  const auto zero_bytes = [](uint64_t w) { return ~(((w & kLow7) + kLow7) | w | kLow7); };
  const auto marked = [](uint64_t hits) { return static_cast<int64_t>(((hits >> 7) * kOnes) >> 56); };
  const uint64_t p = kOnes * *pattern;
  uint64_t w0, w1;
  memcpy(&w0, text, 8);
  memcpy(&w1, text + size - 8, 8);
  const uint64_t h0 = zero_bytes(w0 ^ p), h1 = zero_bytes(w1 ^ p);
  // (The second word's first 16 - size bytes are the first word's last.)
  *count = marked(h0) + (size == 8 ? 0 : marked(h1 & (~0ull << (8 * (16 - size)))));
  if (rep) {
    const uint64_t r = kOnes * *rep;
    if (h0) {
      const uint64_t m = (h0 >> 7) * 0xFF;
      w0 = (w0 & ~m) | (r & m);
      memcpy(text, &w0, 8);
    }
    if (h1) {
      const uint64_t m = (h1 >> 7) * 0xFF;
      w1 = (w1 & ~m) | (r & m);
      memcpy(text + size - 8, &w1, 8);
    }
  }
#else
  (void)text, (void)size, (void)pattern, (void)rep, (void)count;
#endif
}

// The bytes of src before the first that is c (n when none is).
inline int64_t short_span(const unsigned char *src, unsigned char c, int64_t n) {
  if (n > 16) [[unlikely]] {
    const void *hit = memchr(src, c, static_cast<size_t>(n));
    return hit ? static_cast<const unsigned char *>(hit) - src : n;
  }
  for (int64_t i = 0; i < n; ++i)
    if (src[i] == c) return i;
  return n;
}

// memmove for the short texts of a STRING: every byte read before any is
// written, so the two may overlap.
inline void short_move(unsigned char *to, const unsigned char *from, int64_t n) {
  if (n >= 8 && n <= 16) {
    uint64_t head, tail;
    memcpy(&head, from, 8);
    memcpy(&tail, from + n - 8, 8);
    memcpy(to, &head, 8);
    memcpy(to + n - 8, &tail, 8);
  } else if (n >= 4 && n < 8) {
    uint32_t head, tail;
    memcpy(&head, from, 4);
    memcpy(&tail, from + n - 4, 4);
    memcpy(to, &head, 4);
    memcpy(to + n - 4, &tail, 4);
  } else if (n >= 2 && n < 4) {
    uint16_t head, tail;
    memcpy(&head, from, 2);
    memcpy(&tail, from + n - 2, 2);
    memcpy(to, &head, 2);
    memcpy(to + n - 2, &tail, 2);
  } else if (n == 1) {
    to[0] = from[0];
  } else if (n > 16) {
    memmove(to, from, static_cast<size_t>(n));
  }
}

// A tally's counter read from its bytes as the statement reads it (false:
// it does not read so).
inline bool counter_value(const TextPlan &pl, int64_t *base) {
  OperandRecord counter{};
  counter.address = pl.counter.address;
  counter.type = static_cast<uint8_t>(pl.counter.type);
  counter.digits = static_cast<int16_t>(pl.counter.digits);
  return plain_integer_value(&counter, base);
}

// What the last whole text statement of a run's plan leaves for the
// registers, which the plan makes once, as the run's statements end.
struct RunOut {
  int64_t tally;    // the last tally's sum
  int64_t pointer;  // the last STRING's: POINTER, what it filled, its last sender
  int64_t used;
  unsigned char *src;
  int16_t overflow;
};

// The work of the whole text statement of plan pl, checked in this round,
// with no index or reference modification pending: everything but the
// place it leaves (APgmPC) and the count of statements taken. False, with
// nothing changed, when its tally's counter does not read so. In a run's
// plan (kInRun) the registers, opA, opB and the statement record are left
// to the plan (out), and the values carried over what it writes go by
// clears.
template <bool kInRun>
[[gnu::always_inline]] inline bool text_work(const ProgramRecord *rec, TextPlan &pl, Carry &c, LazyB &b,
                                             RunOut *out = nullptr, Ids clears = 0) {
  unsigned char *const d0 = pl.dseg0;
  const TextOperand &t = pl.op[0];
  unsigned char *const text = d0 + t.offset;
  int64_t used = 0;
  uint8_t tally_id = kNoId;  // a tally's counter whose value is known behind it
  Value tally_value{};
  switch (pl.kind) {
    case kTextTally: {
      int64_t base;
      if (const uint8_t cid = pl.counter_id; cid != kNoId && ((c.valid >> cid) & 1) && !numeric_validation()) {
        const Value &v = c.value[cid];
        base = v.negative ? -static_cast<int64_t>(v.magnitude) : static_cast<int64_t>(v.magnitude);
      } else {
        if (!counter_value(pl, &base)) return false;
      }
      int64_t count;
      if (pl.words) [[likely]]
        inspect_words(text, t.size, d0 + pl.op[1].offset, nullptr, &count);
      else
        count = str::inspect_one_byte(text, t.size, d0 + pl.op[1].offset, nullptr, true);
      const int64_t v = base + count;
      const bool negative = v < 0;
      uint64_t q = negative ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
      if (q >= pl.put.bound) [[unlikely]] q %= pl.put.bound;  // (a division only where digits go)
      const auto &as = pl.put.as[negative && q != 0];
      write_plain(pl.put, q, as.sign);
      if constexpr (kInRun) {
        // (Its clears come before the counter's new value.)
        out->tally = v;
        c.valid &= ~clears;
        if (pl.counter_back && as.keeps) {
          c.valid |= id_bit(pl.counter_id);
          c.value[pl.counter_id] = Value(as.negative, q, 0);
        }
        return true;
      }
      if (pl.counter_back && as.keeps) {
        // (Its own clears, below, come before it.)
        tally_id = pl.counter_id;
        tally_value = Value(as.negative, q, 0);
      }
      b.value = true;
      b.fields = false;
      b.tally = v;
      receiver_into_a(rec->std[pl.tally_std]);
      g_deferred.a_given = true;
      Arca.elemsize = 1;
      break;
    }
    case kTextReplace:
    {
      int64_t unused;
      if (pl.words) [[likely]]
        inspect_words(text, t.size, d0 + pl.op[2].offset, d0 + pl.op[1].offset, &unused);
      else
        str::inspect_one_byte(text, t.size, d0 + pl.op[2].offset, d0 + pl.op[1].offset, false);
    }
      if constexpr (kInRun) break;
      b.decoded(&pl.op[1], d0);
      text_into_a(pl.op[2], d0 + pl.op[2].offset);
      Arca.elemsize = 1;
      break;
    default: {  // kTextString
      int16_t overflow = 0;
      int64_t pointer = 1;
      unsigned char *src = nullptr;
      // (Each index is used up by its sender: Arca.index, 0 in front,
      // is 0 behind; savedIndex0 keeps the last.)
      for (int i = 0; i < pl.pieces; ++i) {
        const TextPiece &piece = pl.piece[i];
        src = piece.src;
        if (piece.sub) src += piece_index(piece);
        if (piece.delim_at && Arca.refsize == 0) Arca.refsize = 1;
        if (overflow) continue;
        int64_t length = piece.size;
        if (piece.delim_at) length = short_span(src, *piece.delim_at, length);
        if (t.size - used < length) {
          overflow = 1;
          length = t.size - used;
        }
        short_move(text + used, src, length);
        used += length;
      }
      pointer += used;
      if constexpr (kInRun) {
        out->src = src;
        out->overflow = overflow;
        out->pointer = pointer;
        out->used = used;
        break;
      }
      text_into_a(pl.op[pl.piece[pl.pieces - 1].sender], src);
      b.decoded(&pl.op[pl.last_b], d0);
      Arca.condition = overflow;
      regX = pointer;
      g_done_later.put(text, t.size, t.type, used);
      break;
    }
  }
  // (What it wrote lies apart from the tables: the round's check found so.)
  c.valid &= ~(kInRun ? clears : text_clears(pl));
  if (tally_id != kNoId) {
    c.valid |= id_bit(tally_id);
    c.value[tally_id] = tally_value;
  }
  if (kInRun || pl.kind == kTextString) return true;
  Arca.condition = 0;
  regX = 1;
  g_done_later.put(text, t.size, t.type, 0);
  return true;
}

// The whole text statement at p (room: the code's bytes from there, left:
// the instructions the run may still do): its instructions' count, with
// everything done; 0, with nothing changed, when it is not one.
// *pp moves behind it.
inline uint32_t text_statement(const InterpProgram *pg, const ProgramRecord *rec, unsigned char **pp, uint64_t room,
                        uint32_t left, Carry &c, LazyB &b) {
  unsigned char *const p = *pp;
  TextPlan &pl = text_slot(p);
  // (A plan checked in this round was found for this place, program, data
  // and generation, none of which a round changes.)
  if (pl.pc != p || pl.checked != c.round) [[unlikely]] {
    if (!made_for(pl, p, pg, rec))
      make_text_plan(pg, rec, p, room, &pl);
    if (pl.kind == kTextNone || pl.instructions > left || pl.bytes > room) return 0;
    if (Arca.index != 0 || Arca.refmod) [[unlikely]] return 0;
    if (!check_text(pg, rec, pl, c)) return 0;
  } else {
    if (pl.instructions > left || pl.bytes > room) [[unlikely]] return 0;
    if (Arca.index != 0 || Arca.refmod) [[unlikely]] return 0;
  }
  if (!text_work<false>(rec, pl, c, b)) return 0;
  *pp = p + pl.bytes;
  APgmPC = p + pl.last + 3;
  ++g_text_statements;
  return pl.instructions;
}

}  // namespace cobexec::fast::detail
