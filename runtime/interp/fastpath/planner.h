// The plan of a statement: its kind, items, subscripts and the ways behind
// it; the table plans are kept in, and how a plan is made from the code
// bytes and descriptors at a statement's first execution.
// (The parts' shared declarations: include internal.h.)

#pragma once

#include "runtime/interp/fastpath/edit.h"

namespace cobexec::fast::detail {

// opA as the last store's load of its receiver leaves it (AloadStd for an
// entry that is not thread-relative, no subscript pending), and the scale
// the store sets.
inline void receiver_into_a(const StdDescriptor &d) {
  q_decimal = static_cast<int16_t>(d.scale);
  opA.address = reinterpret_cast<unsigned char *>(static_cast<uintptr_t>(d.address));
  opA.size = d.size;
  opA.type = d.type;
  opA.digits = d.digits;
  opA.scale = d.scale;
  opA.state = 0;
  opA.valueInside = 0;
}

// opB as the load of a statement leaves it: LdBNum of descriptor operand
// x, or LdBNumI of std entry x.
void load_b_as_left(uint32_t x, bool from_std, int64_t offset = 0);

// The region's last comparison, from its plan: the operands it loads and
// compares with.
void keep_compared(Carry &c);

// opA and opB as the comparison's instructions leave them: the load and
// the compare made again (the items' bytes are those the comparison read,
// as no statement came after it; its result is the one the region set).
[[gnu::noinline, gnu::cold]] void compared_into_a(Carry &c);

// opA as the region's last arithmetic statement leaves it, before
// anything that may read it.
inline void a_as_left(Carry &c) {
  if (c.into_a) receiver_into_a(*c.into_a);
}
// The same as the region ends, the loop going on at pc (null: not known):
// behind a comparison, opA and opB as it leaves them, unless the
// instructions from pc give opA a new value before reading it.
// As a region ends behind a comparison (the loop going on at pc; null:
// its jump still to be made), opA and opB as the comparison leaves them,
// unless the instructions from pc give opA a new value before reading it.
[[gnu::noinline]] void compared_at_end(const ProgramRecord *rec, Carry &c, const unsigned char *pc);

// ---- Plans: what a statement's code bytes and descriptors say, made once
// per place and kept while the code stays (g_generation); the descriptor
// bytes, std entries and pictures they rely on are checked at every use.

enum PlanKind : uint8_t { kNotAStatement, kArith, kCompare, kEdit, kFloatAdd };

// A std entry a plan uses: its index and the fields it relies on (the
// address is read at every use: call binding patches LINKAGE entries).
struct StdUse {
  uint16_t index;
  uint32_t fields;
  Item item;  // as the entry gave it, but for the address and size, read at each use
};
inline uint32_t fields_of(const StdDescriptor &d) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  // The four bytes lie side by side: one load.
  static_assert(offsetof(StdDescriptor, digits) == offsetof(StdDescriptor, type) + 1 &&
                offsetof(StdDescriptor, scale) == offsetof(StdDescriptor, type) + 2 &&
                offsetof(StdDescriptor, flags) == offsetof(StdDescriptor, type) + 3);
  uint32_t f;
  memcpy(&f, &d.type, 4);
  return f;
#else
  return static_cast<uint32_t>(d.type) | static_cast<uint32_t>(d.digits) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(d.scale)) << 16 |
         static_cast<uint32_t>(d.flags) << 24;
#endif
}

// A subscript on a std operand: the index instruction in front of the
// instruction that uses it (SetIdx1Uns, SetIdx1UnsI, SetIdx1Bin2I, or
// ReuseIdx1 taking the last index set again), as its code bytes say.
enum SubKind : uint8_t { kSubNone, kSubUns, kSubUnsI, kSubBin2I, kSubReuse };
struct Sub {
  uint8_t kind;    // SubKind
  uint8_t mult;    // b1: the element size
  int8_t add;      // b2: added to the subscript's value
  uint8_t digits;  // b3 (SetIdx1Uns*): the subscript's digit bytes
  uint16_t n;      // the data offset (SetIdx1Uns) or the address-table entry
};

// Whether [at, at + bytes) lies within data segment 0 of the running
// program: a subscripted item or element outside it is left to the
// instructions (whose guarded areas report the fault).
inline bool within_data(const InterpProgram *pg, const ProgramRecord *rec, const unsigned char *at, uint64_t bytes) {
  const uintptr_t b = reinterpret_cast<uintptr_t>(pg->dseg[0]), a = reinterpret_cast<uintptr_t>(at);
  return pg->dseg[0] && a >= b && a - b <= rec->dseg_size[0] && bytes <= rec->dseg_size[0] - (a - b);
}

// The offset the index instruction s gives, as it computes it (*saved: the
// last index set, which it sets too); false, with nothing changed, when
// the subscript item lies outside the data or is not a display integer.
inline bool sub_offset(const InterpProgram *pg, const ProgramRecord *rec, const Sub &s, int64_t *saved,
                       int64_t *offset) {
  if (s.kind == kSubReuse) {
    *offset = *saved;
    return true;
  }
  const unsigned char *p;
  if (s.kind == kSubUns) {
    p = pg->dseg[0] + s.n;
  } else {
    if (s.n > rec->indirect_count || !Aindirects) return false;
    p = Aindirects[s.n];
  }
  int64_t v;
  if (s.kind == kSubBin2I) {
    if (!within_data(pg, rec, p, 2)) return false;
    v = be16(p);
  } else {
    if (!within_data(pg, rec, p, s.digits)) return false;
    v = 0;
    for (int i = 0; i < s.digits; ++i) {
      const unsigned d = static_cast<unsigned>(p[i]) - '0';
      if (d > 9) return false;
      v = v * 10 + d;
    }
  }
  *offset = *saved = (v + s.add) * s.mult;
  return true;
}

// A subscripted operand: its item at the element the offset addresses,
// with no id (its values are not carried; a store through it drops those
// it overlaps); false when the element does not lie within the data.
inline bool at_element(const InterpProgram *pg, const ProgramRecord *rec, Item *it, int64_t offset) {
  it->address += offset;
  it->id = kNoId;
  return within_data(pg, rec, it->address, extent_of(*it));
}

// A subscript as a round's check finds it: the address of its bytes
// (ReuseIdx1: none), which lie within the data, and the offsets from
// low to high that keep its operand's element within the data. Neither
// changes within a round: no statement of a region writes the address
// table, and the data stays where it is.
struct SubNow {
  const unsigned char *at;
  int64_t low, high;
};

// The SubNow of subscript s on the operand whose item is it; false when
// the subscript's bytes lie outside the data or no element fits.
bool resolve_sub(const InterpProgram *pg, const ProgramRecord *rec, const Sub &s, const Item &it, SubNow *q);

// sub_offset and at_element's test for a subscript resolved in this
// round as q: the offset (*saved: the last index set), false when a
// display subscript has a byte that is no digit or the element would
// leave the data.
[[gnu::always_inline]] inline bool quick_offset(const Sub &s, const SubNow &q, int64_t *saved, int64_t *offset) {
  int64_t o;
  if (s.kind == kSubReuse) {
    o = *saved;
  } else {
    const unsigned char *p = q.at;
    // (At most kMaxSubDigits digits: on 32-bit words 32 bits hold the
    // value and the sum, the product takes one widening multiply.)
    std::conditional_t<sizeof(void *) < 8, int32_t, int64_t> v;
    if (s.kind == kSubBin2I) {
      v = be16(p);
    } else {
      v = 0;
      for (int i = 0; i < s.digits; ++i) {
        const unsigned d = static_cast<unsigned>(p[i]) - '0';
        if (d > 9) return false;
        v = v * 10 + static_cast<decltype(v)>(d);
      }
    }
    o = *saved = static_cast<int64_t>(v + s.add) * s.mult;
  }
  if (o < q.low || o > q.high) return false;
  *offset = o;
  return true;
}

// A descriptor operand: the item, and the descriptor bytes it came from.
struct DescUse {
  Item item;
  uint32_t operand;
  uint8_t used;  // bytes of the descriptor read
  unsigned char bytes[8];
};

struct Plan;

// Where the code goes on behind a statement, worked out when its plan is
// made (the code stays while the plan does): the Jmps from the way's first
// instruction followed, within the code, up to the first instruction that
// is not one (or the kMaxHopJumps-th), and the plan slot of the statement
// found there. The slot is only where that plan would be: whether it holds
// it is asked until it is found so (see made and plan_at).
inline constexpr uint32_t kMaxHopJumps = 8;
struct Hop {
  unsigned char *from;  // the way's first instruction
  unsigned char *to;    // where the Jmps lead
  Plan *plan;           // slot_of(to) when a statement starts there; else g_no_plan, which holds none
  // g_made when the slot was found holding the plan of the statement at
  // to (0: none): it holds it while no plan is made.
  uint32_t made;
  uint8_t jumps;  // the Jmps between, each one instruction
  // A way's: the instructions from the statement's first to the next
  // one's (the statement's, as its plan counts them, and the Jmps).
  uint8_t lead;
  bool join;  // a PerformR or ParaEndR at to
#if UINTPTR_MAX <= 0xFFFFFFFFu
  uint8_t pad[12];  // 32-bit pointers: padded to the same power of two
#endif
};
// With this many instructions left, any statement, its way and the
// statement behind fit.
inline constexpr uint32_t kRoomy = kLongestStatement + kMaxHopJumps + 1 + kMaxHopJumps + kLongestStatement;
// A comparison's two ways by the condition it sets (0 or 1); another
// statement's one way is hop[0]. When a way leads to a PerformR or
// ParaEndR, hop[way + kAfter]: where that led the last time (its from;
// null: none yet), and the hop on from there (the PERFORM's paragraph, the
// return of the paragraph end depend on the descriptor bytes and the
// stack, so the hop is kept by the place).
inline constexpr int kAfter = 2;
struct Ways {
  Hop hop[2 * kAfter];
};

// An arithmetic statement's own part of its plan. Every scale is the
// items', so each step's alignment, the rounding and each receiver's shift
// are worked out with the plan; how each receiver is written (its address
// and width, the sign nibbles of the running settings) and where the
// carried values lie, once per round of checks.
enum ArithPut : uint8_t { kPutPacked, kPutDisplay, kPutPackedLong, kPutBinary, kPutSeparate };
// How write_plain_at makes a receiver's bytes, chosen at each round's
// check: the commonest widths each in one straight line, the item's bytes
// made as one word (the first byte in its low eight bits) and written in
// one or two stores; the rest out of line (write_other).
enum StoreForm : uint8_t {
  kFormPacked4,   // packed of 4 to 8 bytes: bcd16, two stores of four bytes
  kFormBinary2,   // binary of 2 bytes: one store
  kFormPair,      // display of 2 digits: a pair of characters from the table
  kFormDisplay4,  // display of 4 to 8 digits: digit_chars8, two stores of four
  kFormPacked2,   // packed of 2 or 3 bytes: bcd8, two stores of two
  kFormBinary4,   // binary of 4 to 8 bytes: two stores of four
  kFormDigit,     // display of 1 digit
  kFormOther,
};
struct ArithTo {
  // The result aligned on the receiver: divided by 10^k (its scale below
  // the receiver's; magic 0: not), the digits below bound kept, then
  // times up (its scale above the receiver's).
  Reciprocal down;
  uint64_t bound;
  uint64_t up;
  // From each round's check:
  unsigned char *at;
  Value *slot;              // the carried value (id kNoId: none)
  const Ids *clears;        // the ids its store leaves without a value (g_items)
  uint8_t put;       // ArithPut
  uint8_t form;      // StoreForm
  uint8_t bytes;     // display: the digits; packed: the bytes; binary: the width
  uint8_t id;        // for the values carried (kNoId: none)
  // Items of up to eight bytes: the shift that puts the item's bytes into
  // the word (packed and binary: to its top before the byte swap, with
  // room for the sign nibble; display: its digits down to the low bytes),
  // and put_word's tail. kPutPackedLong: the shift (4 before a sign, 0
  // without).
  uint8_t shift, tail;
  // Whether a load reads the value back, as for as[].keeps but whatever
  // the id (for an element's, found at the store): bit p by polarity p,
  // bit 2 + p when it reads it negative.
  uint8_t back;
  // By polarity (1: a negative value that is not zero): the sign nibble
  // (packed, at its place in the word), character (kPutSeparate) or the
  // mask that negates (signed binary: all ones);
  // the id's bit when a load reads the value back (a binary item, or a
  // sign nibble it does not take: 0), and whether it reads it negative.
  struct {
    uint64_t sign;
    Ids keeps;
    bool negative;
  } as[2];
};
struct ArithPlan {
  bool multiply[kMaxSteps];
  bool subtract[kMaxSteps];
  bool scaled[kMaxSteps];      // an add whose two scales differ: multiplied by
  uint64_t scale_acc[kMaxSteps], scale_op[kMaxSteps];  // these powers of ten (1: not)
  // The last step a multiply whose product may pass 18 digits (or 18
  // places: scale below -18, then always): taken on 128 bits, as the
  // digit form keeps it (at most half its work length of digits), straight
  // into the receivers. wide_scale: the product's.
  bool wide;
  int8_t wide_scale;
  int8_t div_scale;  // the dividend's scale (the accumulator's before the DivideAB)
  uint8_t half;  // from each round's check: half the work length
  // ROUNDED: the digits it drops (0: none), 10^drop, half of it.
  uint8_t round_drop;
  Reciprocal round_div;
  uint64_t round_unit, round_half;
  ArithTo to[kMaxStores];
  // From each round's check: the carried-value bits of the loaded item
  // (0) and of the steps' operands (carried_bit) and their carried values;
  // every receiver a display or packed item with an id (run_arith's own
  // path may write it); the entry opA is to hold.
  Ids carried[1 + kMaxSteps];
  const Value *from[1 + kMaxSteps];
  Ids needs;  // all of those bits (kNeverCarried, never set, for an operand that is never carried)
  bool plain;
  // plain, opB dead behind, at most one step, one receiver, no ROUNDED:
  // arith_quick's form; and the subscripted short path's common shape
  // with opB dead behind (arith_subscripted_one).
  bool quick, sub_one;
  bool extra;  // a DIVIDE, ON SIZE ERROR or a product beyond 18 places: run_arith_extra
  // DIVIDE x BY y GIVING receivers with ids (and REMAINDER), unsubscripted,
  // no ON SIZE ERROR: run_divide_plain's.
  bool div_plain;
  // Subscripted and not extra: run_arith_subscripted's while the round
  // resolved every subscript and opB is dead behind it.
  bool sub_short;
  const StdDescriptor *into_a;
};

struct Plan {
  unsigned char *pc;    // the statement's first instruction; null: empty
  uint32_t generation;  // g_generation when it was made
  // The round of checks in which its descriptor bytes, std entries and
  // picture were last found as planned (0: none); now: the std entries'
  // items as they were found then, edit_to the edited receiver.
  uint32_t checked;
  const ProgramRecord *rec;  // the program, and its data (a reentrant copy shares the code)
  const unsigned char *dseg0;
  uint8_t kind;
  uint8_t steps, stores, instructions;
  bool from_item;  // LdBNum or LdBNumI (else LdBOne)
  bool from_std;   // LdBNumI: x.item from the std entry xs, its operand the entry's index
  bool rounding;
  int8_t round_e;
  uint8_t holds;     // the comparison's results (-1, 0, 1 as bits 0 to 2) that set the condition
  // A comparison neither of whose ways leads to a statement or a join: a
  // region of it alone would have to make the load and the compare again
  // as it ends (opA, opB), so it is left to the instructions.
  bool lone;
  uint8_t ops[kMaxSteps];
  // DIVIDE (one DivideAB step): its quotient places, and whether the
  // remainder follows (LdBRemain and its store as a second receiver).
  bool divides;
  uint8_t div_places;
  bool remainder;
  // ON SIZE ERROR: one StNumSizBA receiver, its conditional jump behind
  // it (counted: the loop runs it as an instruction); next is the jump,
  // and the statement has two ways, as a comparison.
  bool sized;
  // What the last check worked the arithmetic's receivers and carried
  // values out from (derived: once done): the settings, and each item's
  // address, width and id as the std entries gave them. A later check that
  // finds them the same keeps what it worked out.
  bool derived;
  const CvtInfo *derived_cvt;
  uint16_t derived_flags;
  int16_t derived_work;
  uint8_t derived_xid;
  uint8_t derived_id[kMaxSteps + kMaxStores];
  int derived_size[kMaxSteps + kMaxStores];
  const unsigned char *derived_at[kMaxSteps + kMaxStores];
  ArithPlan arith;
  StdUse std[kMaxSteps + kMaxStores];  // the steps' operands, then the receivers
  Item now[kMaxSteps + kMaxStores];
  unsigned char *edit_to;
  DescUse x, y;
  StdUse xs;
  // Subscripts: on the loaded item (LdBNumI) and on each std use (parallel
  // to std); subscripted: any of them.
  bool subscripted;
  Sub sub_x;
  // From each round's check (subs_quick: of every subscript): where the
  // subscript's bytes lie and the offsets that keep its element within
  // the data (see resolve_sub).
  bool subs_quick;
  SubNow sub_now_x;
  // A comparison's, from each round's check: which form run_compare
  // takes (CmpForm), and the extent of the loaded item's elements.
  uint8_t cmp_form;
  // And the carried-value bits compare_quick needs (the compared item's,
  // the loaded plain item's; bit 31, never set, where it cannot take the
  // comparison: another form, an item without an id).
  Ids cmp_needs;
  uint32_t x_extent;
  uint64_t x_form;  // element_form of the loaded item's elements
  SubNow sub_now[kMaxSteps + kMaxStores];
  Sub sub[kMaxSteps + kMaxStores];
  // From each round's check of a subscripted statement: the bytes each
  // use's elements take (extent_of its item), so that a use finds its
  // element's id without working the extent out again.
  uint32_t sub_extent_x;
  uint32_t sub_extent[kMaxSteps + kMaxStores];
  uint64_t sub_form_x, sub_form[kMaxSteps + kMaxStores];  // element_form of each
  uint32_t edit_size, edit_picture;  // the edited receiver's size and picture word
  uint8_t edit_id;                   // and its id for the carried values
  PlainLayout edit;                  // its picture compiled
  int16_t edit_low;                  // the weight of its last digit
  uint8_t edit_carry;                // edit_id while it stands for edit_to's bytes, else kNoId
  uint8_t picture_length;            // and the picture bytes it was compiled from
  unsigned char picture[edit::kPlainPictureBytes];
  unsigned char *next;               // behind the statement (a comparison: its jump)
  // Whether opB is read before it is loaded again once the statement is
  // done: known when the plan is made, or (through a paragraph end, which
  // depends on the PERFORM stack) asked at each use.
  uint8_t b_after;
  // A comparison whose opB is read behind it on one way only (kBRead): bit
  // c set when the way it takes on condition c gives opB a new value first.
  uint8_t b_way_dead;
  // kBAsk: the last answer, and the PERFORM stack's top entry it was found
  // with (its end number, or kNoTop; its return address), which is all the
  // walk reads of the stack.
  bool asked_dead;
  uint32_t asked_end;
  uint64_t asked_return;
  Ways ways;  // where the region goes on behind it
};
inline constexpr uint32_t kNoTop = 0x10000;
enum BAfter : uint8_t { kBDead, kBRead, kBAsk };
// How run_compare takes a comparison checked in this round: through
// run_compare_general; a plain load whose opB is dead or read on one way;
// a subscripted load resolved in the round whose opB is dead.
enum CmpForm : uint8_t { kCmpGeneral, kCmpPlain, kCmpElement };


// A statement's way on condition c (0 or 1) as a branch on it, not a
// select: the statements behind each way then run with the outcome in the
// branch history, as the compiled program's jump puts it there, and their
// own branches (the next plan's kind, its checks) are guessed with it.
[[gnu::always_inline]] inline Hop *way_on(Hop *hop, int c) {
  if (c) {
    asm volatile("");  // (kept a branch)
    return hop + 1;
  }
  return hop;
}
inline void keep_compared(Carry &c) {
  const Plan *pl = c.compared_pl;
  if (!pl) return;
  c.compared_x = pl->x.operand;
  c.compared_x_std = pl->from_std;
  c.compared_y = pl->y.operand;
  if (!pl->subscripted) c.compared_x_offset = 0;
  c.compared_kept = true;
  c.compared_pl = nullptr;
}

// Where the last region stopped at a statement it did not take (the loop
// then runs that statement's instructions without asking again).
extern unsigned char *g_declined;

// The plans start as zero bytes (an empty plan: a null pc, no kind) and
// are not constructed, so that a start writes none of the table's pages
// (a constructor would run over all of it when the library is loaded).
template <class T>
union ZeroStart {
  T value;
  constexpr ZeroStart() {}
};
inline constexpr int kPlanSlotBits = 10;
inline constexpr int kPlanSlots = 1 << kPlanSlotBits;
extern ZeroStart<Plan[kPlanSlots]> g_plan_table;
inline constexpr Plan (&g_plans)[kPlanSlots] = g_plan_table.value;
// Where a way that leads to no statement points: it holds no plan (its pc
// stays null), so the test for the plan at a place fails there.
extern ZeroStart<Plan> g_no_plan_store;
// Plans made so far (see plan_at; 0 stands for none found).
extern uint32_t g_made;

inline Plan &slot_of(const unsigned char *pc) {
  return g_plans[slot_index<kPlanSlotBits>(pc)];
}
inline bool desc_same(const InterpProgram *pg, const DescUse &u) {
  // Fixed-size reads of exactly the bytes used (6 or 8).
  const unsigned char *p = pg->desc + 2 * static_cast<size_t>(u.operand);
  uint32_t a, b;
  uint16_t c, d;
  memcpy(&a, p, 4);
  memcpy(&b, u.bytes, 4);
  memcpy(&c, p + 4, 2);
  memcpy(&d, u.bytes + 4, 2);
  if (a != b || c != d) return false;
  if (u.used == 6) return true;
  memcpy(&c, p + 6, 2);
  memcpy(&d, u.bytes + 6, 2);
  return c == d;
}
// The item of a planned std entry, when the entry still says what it said.
// Its id goes with it only while the entry's address and size are those
// the id was given for (call binding moves LINKAGE entries), so that the
// carried values never need to check the bytes of an id again.
inline bool std_now(const ProgramRecord *rec, const StdUse &u, Item *it) {
  const StdDescriptor &d = rec->std[u.index];
  if (fields_of(d) != u.fields) [[unlikely]] return false;
  *it = u.item;
  unsigned char *const at = reinterpret_cast<unsigned char *>(static_cast<uintptr_t>(d.address));
  if (at != u.item.address || static_cast<int>(d.size) != u.item.size) [[unlikely]] {
    if (!at) return false;
    it->address = at;
    it->size = static_cast<int>(d.size);
    it->id = kNoId;
  }
  return true;
}

// n bytes alike, compared a word at a time (for these short runs the
// library's compare costs more than the bytes).
inline bool same_bytes(const unsigned char *a, const unsigned char *b, int n) {
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t x, y;
    memcpy(&x, a + i, 8);
    memcpy(&y, b + i, 8);
    if (x != y) return false;
  }
  for (; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// The walks after the statement: a comparison's two ways, or the
// instruction behind it.
[[gnu::noinline]] bool b_dead_now(const ProgramRecord *rec, const Plan &pl, bool *stacked);
[[gnu::noinline]] bool starts_indexed(const unsigned char *pc, uint64_t room);

// A statement's first instruction: LdBNum, LdBNumI, or Ext LdBOne; or
// (the code's bytes from pc on known: room) the subscript in front of its
// LdBNumI.
inline bool index_front(uint8_t op) { return op == SetIdx1Uns || op == SetIdx1UnsI || op == SetIdx1Bin2I; }
inline bool starts_statement(const unsigned char *pc, uint64_t room = 0) {
  if (pc[0] == LdBNum || pc[0] == LdBNumI || (pc[0] == Ext && pc[1] == kExtLdBOne)) return true;
  return room != 0 && index_front(pc[0]) && starts_indexed(pc, room);
}

// The Jmps from `from` on, as the region's walk would follow them.
[[gnu::noinline]] Hop hop_from(const ProgramRecord *rec, unsigned char *from);

// Whether a plan (a statement's, a text statement's, a run's) was made
// for place pc of program record rec over the data and code as they are
// now (else it is made again), and its making for them.
template <class P>
inline bool made_for(const P &pl, const unsigned char *pc, const InterpProgram *pg, const ProgramRecord *rec) {
  return pl.pc == pc && pl.generation == g_generation && pl.rec == rec && pl.dseg0 == pg->dseg[0];
}
template <class P, class Pc>
inline void make_for(P *pl, Pc *pc, const InterpProgram *pg, const ProgramRecord *rec) {
  pl->pc = pc;
  pl->generation = g_generation;
  pl->rec = rec;
  pl->dseg0 = pg->dseg[0];
}
[[gnu::noinline, gnu::cold]] void make_plan(const InterpProgram *pg, const ProgramRecord *rec, unsigned char *pc,
                                             Plan *pl);

// opB is not read before it is given a new value, the statement once done.
[[gnu::always_inline]] inline bool b_dead(const ProgramRecord *rec, Plan &pl) {
  if (pl.b_after != kBAsk) [[likely]] return pl.b_after == kBDead;
  // Through a paragraph end: the answer holds while the stack's top entry
  // is the same.
  const ThreadRecord *t = ApCurThread;
  const unsigned char *stack = t ? static_cast<const unsigned char *>(t->perform_stack) : nullptr;
  uint32_t end = kNoTop;
  uint64_t ret = 0;
  if (stack && Arca.perfTop >= stack + kPerformEntrySize) {
    end = Aperform_entry_end(Arca.perfTop - kPerformEntrySize);
    ret = Aperform_entry_return(Arca.perfTop - kPerformEntrySize);
  }
  if (end != pl.asked_end || ret != pl.asked_return) {
    bool stacked;
    pl.asked_dead = b_dead_now(rec, pl, &stacked);
    pl.asked_end = end;
    pl.asked_return = ret;
  }
  return pl.asked_dead;
}

}  // namespace cobexec::fast::detail
