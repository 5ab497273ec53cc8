// Whole decimal statements in one call of the runtime's decStatement. A
// statement is taken only when what it leaves behind is what the
// instructions one by one would leave for the code that follows: its item
// stored, and opB (the runtime's accumulator, which the service's scaled
// form does not fill) reloaded by the next instruction on every path.
#include "native/core/decstmt.h"

#include <cstdint>
#include <initializer_list>

#include "native/core/carried.h"
#include "native/core/codebuf.h"
#include "native/core/dectext.h"
#include "native/core/gen.h"
#include "native/core/index.h"
#include "native/core/jumptable.h"
#include "native/core/program.h"
#include "native/core/scan.h"
#include "native/core/state.h"
#include "native/core/targetops.h"
#include "support/library/internal/opcodes.h"
#include "support/stdlib/internal/endian.h"

using kelmo::load_be16;
using kelmo::load_be32;

namespace native {
namespace {

// The opcodes a statement is made of.
namespace op = kelmo::op;
constexpr int kAddAB = op::AddAB, kJmpNC = op::JmpNC, kJmpC = op::JmpC, kLdBNum = op::LdBNum, kMultAB = op::MultAB,
              kPerformR = op::PerformR, kLdB = op::LdB, kStNumBA = op::StNumBA, kSubAB = op::SubAB, kExt = op::Ext,
              kCmpEq = op::CmpNumBEqA, kCmpGt = op::CmpNumBGtA, kCmpLt = op::CmpNumBLtA, kJmp = op::Jmp,
              kLdBNumI = op::LdBNumI, kRound = op::Round, kParaEndR = op::ParaEndR, kParaEndNR = op::ParaEndNR;
constexpr int kLdBOne = 7;  // Ext sub-operation
// Bytes behind a statement's copy that no instruction's operands reach.
constexpr int kCopyPad = 8;

bool ia32() { return g_ops.flags_a & 0x40; }

// Where the relative jump at j (a 16-bit distance from its end) goes.
std::size_t jump_target(const Program &p, std::size_t j) {
  return j + 3 + static_cast<std::size_t>(static_cast<std::int64_t>(static_cast<std::int16_t>(load_be16(p.code + j + 1))));
}

bool decimal_type(int t) { return t == 16 || t == 18 || t == 26 || t == 29; }

}  // namespace

// A descriptor-area operand of the plain data-segment form (no LINKAGE,
// per-thread, EXTERNAL, long-data or long-size item) as a std entry.
bool desc_area_item(const Program &p, unsigned operand, Program::Descriptor *d) {
  if (p.version < 5 || 2 * static_cast<std::size_t>(operand) + 8 > p.desc_bytes) return false;
  const std::uint8_t *e = p.desc + 2 * static_cast<std::size_t>(operand);
  const int head = e[0];
  const std::uint32_t size = e[1];
  if ((head & 0x40) || size == 0) return false;
  if ((head & 0x80) && 2 * static_cast<std::size_t>(operand) + 10 > p.desc_bytes) return false;
  std::int64_t offset;
  if (head & 0x80) {
    if (p.version < 73) return false;
    offset = static_cast<std::int64_t>(load_be16(e + 4)) << 16 | load_be16(e + 2);
    e += 2;
  } else {
    offset = load_be16(e + 2);
  }
  *d = Program::Descriptor{};
  d->kind = 0;
  d->value = offset;
  d->size = size;
  d->type = static_cast<std::uint8_t>(head & 0x3F);
  d->digits = e[4];
  d->scale = static_cast<std::int8_t>(e[5]);
  return true;
}

namespace {

std::size_t length_at(const Program &p, std::size_t o) {
  if (o >= p.code_size || o >= p.starts.size() || !p.starts[o]) return 0;
  long n = project_length(p.code + o, p.code_size - o, p.version, p.large_tables);
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

// Fills and moves of bytes between items (the opcodes the translator
// copies inline).
bool plain_move(int op) {
  switch (op) {
    case 2: case 5: case 7: case 10: case 11: case 18: case 23: case 36: case 63: case 68: case 78: case 79:
    case 90: case 107: case 125: case 171: case 172: case 173: case 174: case 175: case 176: case 177:
      return true;
    default: return false;
  }
}

bool reloads_b(const Program &p, std::size_t o, bool ended = false);

// Whether the code behind every PERFORM of the program reloads opB: where
// a paragraph end may return to. (Asked only for statements in front of a
// paragraph end.)
bool returns_reload_b(const Program &p) {
  for (std::size_t o = 0; o < p.code_size;) {
    const std::size_t n = length_at(p, o);
    if (!n) return false;
    const int op = p.code[o];
    if ((op == 41 || op == 44 || op == kPerformR || op == 58) && !reloads_b(p, o + n, true)) return false;
    o += n;
  }
  return true;
}

// Whether the instruction at o (after up to four jumps and PERFORMs
// followed to their targets, and one paragraph end to where it goes on or
// returns) loads opB afresh.
bool reloads_b(const Program &p, std::size_t o, bool ended) {
  for (int hops = 0; hops < 4; ++hops) {
    if (!length_at(p, o)) return false;
    const std::uint8_t *b = p.code + o;
    switch (b[0]) {
      case kLdBNum: case kLdBNumI: case kLdB: return true;
      case kExt: return o + 1 < p.code_size && b[1] == kLdBOne;
      case kJmp: o = jump_target(p, o); break;
      default:
        // The subscript and reference-modification instructions, fills
        // and plain moves read neither accumulator: the next one decides.
        if (!index_opcode(b[0]) && !plain_move(b[0]) && b[0] != 26 && b[0] != 212) return false;
        o += length_at(p, o);
        continue;
      case kParaEndR: case kParaEndNR:
        // Goes on behind it, or returns behind a PERFORM.
        if (ended) return false;
        ended = true;
        if (!returns_reload_b(p)) return false;
        o += 3;
        if (o == p.code_size) return true;  // the program's end: nothing reads opB
        continue;
      case kPerformR: {
        std::size_t n = load_be16(b + 1);
        if (2 * n + 4 > p.desc_bytes) return false;
        o = load_be32(p.desc + 2 * n);
        break;
      }
    }
  }
  return false;
}

// The items the service's scaled form takes: display (unsigned, or with a
// trailing separate sign) and packed items of up to 18 digits, and big-endian unsigned binaries whose bytes hold their
// digits (any other statement would only take the service's longer way).
bool scaled_item(const Program::Descriptor &d) {
  if (d.digits < 1 || d.digits > 18 || d.scale > 0 || d.scale < -18) return false;
  if (d.type == 21) {
    std::uint64_t largest = 1;
    for (int i = 0; i < d.digits; ++i) largest *= 10;
    return d.size >= 1 && d.size <= 8 && (d.size == 8 || largest - 1 < (std::uint64_t{1} << (8 * d.size)));
  }
  if (!decimal_type(d.type)) return false;
  return d.size == (d.type == 16 ? d.digits : d.type == 18 ? d.digits + 1u : d.digits / 2u + 1u);
}

bool scaled_std(const Program &p, unsigned n) {
  return n != 0 && n < p.descriptors.size() && scaled_item(p.descriptors[n]);
}

// The statement's instructions for decStatement: a count byte, then each
// instruction's opcode and 16-bit operand (LdBOne as Ext 7), a
// descriptor-area operand followed by its item (type, digits, scale, size,
// 32-bit data-segment offset).
struct Plan {
  std::uint8_t bytes[1 + 8 * 11];
  int size = 1, count = 0;
  void add(int op, unsigned operand, const Program::Descriptor *d) {
    std::uint8_t *b = bytes + size;
    b[0] = static_cast<std::uint8_t>(op);
    b[1] = static_cast<std::uint8_t>(operand >> 8);
    b[2] = static_cast<std::uint8_t>(operand);
    size += 3;
    if (d) {
      b[3] = d->type;
      b[4] = d->digits;
      b[5] = static_cast<std::uint8_t>(d->scale);
      b[6] = static_cast<std::uint8_t>(d->size);
      const std::uint32_t v = static_cast<std::uint32_t>(d->value);
      b[7] = static_cast<std::uint8_t>(v >> 24);
      b[8] = static_cast<std::uint8_t>(v >> 16);
      b[9] = static_cast<std::uint8_t>(v >> 8);
      b[10] = static_cast<std::uint8_t>(v);
      size += 8;
    }
    ++count;
  }
};

// In front of what decStatement is to decode (after bytes), the
// statement's own code bytes [o, end) for the runtime's plan of it, its
// length first (below 0xFF): the conditional jump a plan takes behind it
// (jump, 0: none) led to what follows, then LdBOne, which reloads opB as
// the code behind the statement does on every path, and bytes that no
// plan reads as an operand. Its offset in the operand stream; -1 when
// too long (nothing written).
std::int64_t write_statement_copy(const Program &p, std::size_t o, std::size_t end, int jump,
                                  const std::uint8_t *after, int after_size) {
  std::uint8_t bytes[256];
  std::size_t n = 0;
  const std::size_t body = end - o;
  if (1 + body + 3 + 2 + kCopyPad + static_cast<std::size_t>(after_size) > 255) return -1;
  bytes[n++] = 0;
  for (std::size_t i = 0; i < body; ++i) bytes[n++] = p.code[o + i];
  if (jump) {
    bytes[n++] = static_cast<std::uint8_t>(jump);
    bytes[n++] = 0;
    bytes[n++] = 0;
  }
  bytes[n++] = kExt;
  bytes[n++] = kLdBOne;
  for (int i = 0; i < kCopyPad; ++i) bytes[n++] = 0;
  bytes[0] = static_cast<std::uint8_t>(n - 1);
  for (int i = 0; i < after_size; ++i) bytes[n++] = after[i];
  return write_operand_bytes(bytes, static_cast<int>(n));
}

constexpr int kDivideAB = op::DivideAB, kStNumEditBA = op::StNumEditBA, kSetIdx1Uns = op::SetIdx1Uns,
              kSetIdx1UnsI = op::SetIdx1UnsI, kSetIdx1Bin2I = op::SetIdx1Bin2I, kStNumSizBA = op::StNumSizBA,
              kReuseIdx1 = op::ReuseIdx1;
constexpr int kLdBRemain = 34;  // Ext sub-operation
// The most instructions, arithmetic steps and receivers of one statement
// the runtime's plans take.
constexpr int kLongestStatement = 10, kMaxSteps = 4, kMaxStores = 4;

// The subscript instruction at c as the runtime's plans take one in front
// of an operand (its length; 0: none).
int sub_length(const std::uint8_t *c, bool reuse) {
  switch (c[0]) {
    case kSetIdx1Uns: case kSetIdx1UnsI: return c[5] >= 1 && c[5] <= 8 ? 6 : 0;
    case kSetIdx1Bin2I: return 5;
    case kReuseIdx1: return reuse ? 1 : 0;
    default: return 0;
  }
}

// Whether the unit at o runs in IA-32 code of its own: a decimal or text
// statement, or a subscript in front of such a decimal statement.
bool own_code(const Program &p, std::size_t o) {
  if (native_decimal_length(p, o) || native_text_length(p, o)) return true;
  const int lead = o + 8 <= p.code_size ? sub_length(p.code + o, false) : 0;
  return lead && native_decimal_length(p, o + static_cast<std::size_t>(lead));
}

// The shape of a statement the runtime's fused statements take, from o:
// its end (0: none), whether it ends in an ON SIZE ERROR store whose
// conditional jump is at the end, and its instructions.
struct Shape {
  std::size_t end = 0;
  bool sized = false;
  int instructions = 0;
};
Shape fused_shape(const Program &p, std::size_t o) {
  Shape none, s;
  // The bytes from o, zeros past the code's end (a statement is at most
  // kLongestStatement instructions of at most six bytes).
  std::uint8_t code[80] = {};
  for (std::size_t i = 0; i < sizeof code - 8 && o + i < p.code_size; ++i) code[i] = p.code[o + i];
  std::size_t at = 0;
  const auto room = [&](std::size_t n) { return at + n + 8 <= sizeof code; };
  const auto step = [&](std::size_t n) {
    at += n;
    ++s.instructions;
  };
  if (!room(6)) return none;
  const std::uint8_t *c = code + at;
  const int lead = c[0] == kReuseIdx1 ? 0 : sub_length(c, false);
  if (lead) {
    if (c[lead] != kLdBNumI) return none;
    step(static_cast<std::size_t>(lead));
    c = code + at;
  }
  if (c[0] == kLdBNum || c[0] == kLdBNumI) step(3);
  else if (c[0] == kExt && c[1] == kLdBOne && !lead) step(2);
  else return none;
  const bool from_item = c[0] != kExt;
  c = code + at;
  if (c[0] == kStNumEditBA) {
    if (lead || !from_item) return none;
    step(3);
    if (o + at > p.code_size) return none;
    s.end = o + at;
    return s;
  }
  // An operand's subscript, when the instruction behind it is one of ops.
  const auto sub_before = [&](std::initializer_list<int> ops) -> int {
    if (!room(8)) return -1;
    const std::uint8_t *q = code + at;
    const int n = sub_length(q, true);
    if (!n) return 0;
    for (int op : ops)
      if (q[n] == op) return n;
    return 0;
  };
  int steps = 0, stores = 0;
  bool divides = false, remainder = false, rounded = false;
  while (steps < kMaxSteps) {
    const int n = sub_before({kAddAB, kSubAB, kMultAB, kDivideAB});
    if (n < 0) return none;
    const std::uint8_t *q = code + at + n;
    if (q[0] != kAddAB && q[0] != kSubAB && q[0] != kMultAB && q[0] != kDivideAB) break;
    if (n) step(static_cast<std::size_t>(n));
    if (q[0] == kDivideAB) {
      if (divides || (!(q[3] & 1) && (q[3] >> 1) > 18)) return none;
      divides = true;
      remainder = q[3] & 1;
      step(4);
      ++steps;
      if (remainder) break;
      continue;
    }
    step(3);
    ++steps;
  }
  if (!room(8)) return none;
  c = code + at;
  if (c[0] == kRound) {
    const int e = -static_cast<std::int16_t>(load_be16(c + 1));
    if (e > 0 || e < -18) return none;
    rounded = true;
    step(3);
  }
  while (stores < kMaxStores) {
    const int n = sub_before({kStNumBA});
    if (n < 0) return none;
    if (code[at + n] != kStNumBA) break;
    // Only the first receiver takes a subscript.
    if (n && stores) return none;
    if (n) step(static_cast<std::size_t>(n));
    step(3);
    ++stores;
  }
  c = code + at;
  if (stores == 0 && c[0] == kStNumSizBA && !rounded && !divides && (c[3] == kJmpC || c[3] == kJmpNC)) {
    step(3);
    s.sized = true;
    stores = 1;
  }
  if (stores == 0) return none;
  // (A load, one AddAB and several receivers: the plans may take the
  // first store alone, as the addition to a floating-point item.)
  if (steps == 1 && stores > 1 && p.code[o + (lead ? lead : 0) + (from_item ? 3 : 2)] == kAddAB) return none;
  if (remainder) {
    c = code + at;
    if (rounded || stores != 1 || c[0] != kExt || c[1] != kLdBRemain || c[2] != kStNumBA) return none;
    step(2);
    step(3);
  }
  if (s.instructions > kLongestStatement || o + at > p.code_size) return none;
  s.end = o + at;
  return s;
}

}  // namespace

bool reloads_accumulator(const Program &p, std::size_t o) { return reloads_b(p, o); }

namespace {

// The blocks handed over whole: where the last one ends (its statements
// are translated one by one behind the call).
const Program *g_block_program = nullptr;
std::size_t g_block_end = 0;

constexpr int kStop = op::Stop;
constexpr int kLdBZero = 11;  // Ext sub-operation
// A block's limits: instructions, and bytes of its copy.
constexpr int kBlockInstructions = 200;
constexpr std::size_t kBlockBytes = 2000;
// The instructions a block's units stand for, paragraphs held inline
// included, and the PerformRs held so.
constexpr int kBlockSteps = 1000;
constexpr int kBlockPerforms = 4;

// The unit of a block at o: a statement the runtime's plans take (with
// the conditional jump of a comparison or an ON SIZE ERROR store), or a
// Jmp. Its end, and the jump in it (0: none); end 0: none.
struct Unit {
  std::size_t end = 0, jump = 0;
  int instructions = 0;
  bool statement = false;
  bool perform = false;  // a PerformR whose paragraph the copy holds inline
};

// The instructions of the text statements (STRING, INSPECT) and what the
// region runs with them (a Fill, the store of a tally, a subscript in
// front of a sender, a reference modification, a character MOVE): the
// region does them through the runtime's text plans, or one by one
// through the routines of the services the native code calls, and may stop
// in front of any of them, each a place the native code goes on from.
bool text_unit(const Program &p, std::size_t o) {
  switch (p.code[o]) {
    case op::Fill: case kLdB: case op::PrepString: case op::StringDelim: case op::StringSize: case op::PrepInspect:
    case op::Inspect: case kStNumBA: case op::RefMod: case op::StBA:
      return true;
    // (Not ReuseIdx1: behind a stop there the native code's own copy of
    // the index may be another's.)
    case kSetIdx1Uns: case kSetIdx1UnsI: case kSetIdx1Bin2I: {
      // (In front of a statement's load the index is the statement's.)
      const std::size_t n = length_at(p, o);
      if (!n || !length_at(p, o + n)) return false;
      const int next = p.code[o + n];
      return next == op::StringDelim || next == op::StringSize;
    }
    default: return false;
  }
}
Unit block_unit(const Program &p, std::size_t o, bool stop_at_native, bool inner = false);

// A paragraph a PerformR at o performs, when the block's copy can hold it
// inline: the paragraph's units from its first instruction to the
// ParaEndR of its number (the first paragraph end met), every jump among
// them leading to one of them or to that ParaEndR, no PERFORM inside, and
// lying behind the block (its code, with the places a stopped region goes
// on from, is translated later). Inline, the PERFORM and its paragraph end
// leave the PERFORM stack as they found it, and nothing in between reads
// it; the statement behind the PerformR sets the condition the paragraph
// end would have left before anything reads it. Where the region stops
// inside, the native code pushes the PERFORM's entry and goes on there.
struct Body {
  std::size_t to = 0, end = 0;  // [to, end): its units; end: the ParaEndR
  int id = 0;
  int instructions = 0;
  std::size_t units[kBlockInstructions];
  int count = 0;
};
bool perform_body(const Program &p, std::size_t o, bool stop_at_native, Body *b) {
  const unsigned n = load_be16(p.code + o + 1);
  if (2 * static_cast<std::size_t>(n) + 6 > p.desc_bytes) return false;
  const std::size_t to = load_be32(p.desc + 2 * static_cast<std::size_t>(n));
  const int id = static_cast<std::int16_t>(load_be16(p.desc + 2 * static_cast<std::size_t>(n) + 4));
  if (to <= o || to >= p.code_size || id <= 0 || static_cast<std::size_t>(id) >= p.para_flags.size() ||
      !p.para_flags[static_cast<std::size_t>(id)])
    return false;
  // The statement it returns to.
  if (!block_unit(p, o + 3, stop_at_native, true).statement) return false;
  b->to = to;
  b->id = id;
  b->count = 0;
  b->instructions = 0;
  std::size_t x = to;
  std::size_t jumps[kBlockInstructions];
  int jump_count = 0;
  for (;;) {
    if (x + 3 > p.code_size || !length_at(p, x)) return false;
    if (p.code[x] == kParaEndR) {
      if (load_be16(p.code + x + 1) != static_cast<unsigned>(id)) return false;
      break;
    }
    const Unit u = block_unit(p, x, stop_at_native, true);
    if (!u.end || b->count == kBlockInstructions || u.end - to > kBlockBytes) return false;
    b->units[b->count++] = x;
    b->instructions += u.instructions;
    if (u.jump) jumps[jump_count++] = u.jump;
    x = u.end;
  }
  b->end = x;
  for (int i = 0; i < jump_count; ++i) {
    const std::size_t t = jump_target(p, jumps[i]);
    bool found = t == b->end;
    for (int k = 0; k < b->count && !found; ++k) found = b->units[k] == t;
    if (!found) return false;
  }
  return b->count > 0;
}

Unit block_unit(const Program &p, std::size_t o, bool stop_at_native, bool inner) {
  Unit u;
  if (o + 3 > p.code_size || !length_at(p, o)) return u;
  if (stop_at_native && own_code(p, o)) return u;
  const std::uint8_t *c = p.code + o;
  if (c[0] == kPerformR) {
    if (inner) return u;
    static Body b;
    if (!perform_body(p, o, stop_at_native, &b)) return u;
    u.end = o + 3;
    u.instructions = 1 + b.instructions + 1;
    u.perform = true;
    return u;
  }
  if (c[0] == kJmp) {
    u.end = o + 3;
    u.jump = o;
    u.instructions = 1;
    return u;
  }
  const Shape s = fused_shape(p, o);
  if (!s.end && text_unit(p, o)) {
    u.end = o + length_at(p, o);
    u.instructions = 1;
    return u;
  }
  if (s.end) {
    u.end = s.end;
    u.instructions = s.instructions;
    if (s.sized) {
      if (length_at(p, s.end) != 3) return Unit{};
      u.jump = s.end;
      u.end += 3;
      ++u.instructions;
    }
    u.statement = true;
    return u;
  }
  // A character comparison and its conditional jump, which the region
  // makes behind it.
  if ((c[0] == op::CmpBEqA || c[0] == op::CmpBGtA || c[0] == op::CmpBLtA) && o + 6 <= p.code_size &&
      (c[3] == kJmpC || c[3] == kJmpNC) && length_at(p, o + 3) == 3) {
    u.end = o + 6;
    u.jump = o + 3;
    u.instructions = 2;
    return u;
  }
  // A comparison: an optional subscript, LdBNum or LdBNumI, the compare
  // and its JmpC or JmpNC.
  std::size_t at = o;
  const int lead = sub_length(c, false);
  if (lead) {
    if (c[lead] != kLdBNumI) return u;
    at += static_cast<std::size_t>(lead);
  }
  if (at + 9 > p.code_size) return u;
  c = p.code + at;
  if (c[0] != kLdBNum && c[0] != kLdBNumI) return u;
  if (c[3] != kCmpEq && c[3] != kCmpGt && c[3] != kCmpLt) return u;
  if (c[6] != kJmpC && c[6] != kJmpNC) return u;
  for (std::size_t i = o; i < at + 9; i += length_at(p, i))
    if (!length_at(p, i)) return u;
  u.end = at + 9;
  u.jump = at + 6;
  u.instructions = (lead ? 1 : 0) + 3;
  u.statement = true;
  return u;
}


}  // namespace

void gen_statement_block(Program &p, std::size_t o) {
  if (!ia32() || p.debug || g_settings.object_version < 73 || p.descriptors.size() < 2) return;
  if (o == 0) g_block_program = nullptr;  // a program's translation begins
  if (g_block_program == &p && o < g_block_end) return;
  // The units from o, while they last.
  std::size_t units[kBlockInstructions];
  int count = 0, statements = 0, performs = 0;
  std::size_t e = o;
  // A block holding a loop runs it in the region, statements with code of
  // their own in registers included, when none of those comes before the
  // loop's head and the others number more than a quarter of them; any
  // other block stops at them.
  bool stop_at_native = false;
  for (int pass = 0; pass < 2; ++pass) {
    count = statements = performs = 0;
    e = o;
    int instructions = 0;
    std::size_t first_native = p.code_size;
    bool loops = false;
    // The units with code of their own in registers, and the statements
    // left to calls of their own, the performed paragraphs' included.
    // (The text units and character compares are the translator's
    // calls of the runtime's routines, which cost the region as much.)
    int native = 0, others = 0;
    // (The instructions of a text statement with code of its own are
    // units of the block one by one: the statement counts once.)
    std::size_t covered = 0;
    const auto tally = [&](std::size_t at) {
      if (at < covered) return;
      if (const std::size_t n = native_text_length(p, at)) covered = at + n;
      if (own_code(p, at)) ++native;
      else if (p.code[at] != kJmp && !text_unit(p, at) && p.code[at] != op::CmpBEqA && p.code[at] != op::CmpBGtA &&
               p.code[at] != op::CmpBLtA)
        ++others;
    };
    while (count < kBlockInstructions) {
      const Unit u = block_unit(p, e, stop_at_native);
      if (!u.end || instructions + u.instructions > kBlockSteps || u.end - o > kBlockBytes) break;
      if (u.perform && performs == kBlockPerforms) break;
      performs += u.perform;
      if (!stop_at_native && first_native == p.code_size && own_code(p, e))
        first_native = e;
      if (!stop_at_native) {
        static Body body;
        if (!u.perform) tally(e);
        else if (perform_body(p, e, false, &body))
          for (int i = 0; i < body.count; ++i) tally(body.units[i]);
      }
      units[count++] = e;
      statements += u.statement;
      instructions += u.instructions;
      if (u.jump && jump_target(p, u.jump) >= o && jump_target(p, u.jump) <= u.jump &&
          jump_target(p, u.jump) <= first_native)
        loops = true;
      e = u.end;
    }
    // A loop whose statements are nearly all of those runs faster in their
    // code than in the region: a statement left to a call of its own costs
    // about as much as four in registers.
    if (loops && 4 * others > native) break;
    stop_at_native = true;
  }
  // (A block of one statement is the statement's own call.)
  if (statements < 2 || e >= p.code_size || !block_unit(p, o, stop_at_native).statement) return;
  const auto unit_start = [&](std::size_t t) {
    for (int i = 0; i < count; ++i)
      if (units[i] == t) return true;
    return false;
  };
  // The copy, its jumps out led to stops behind it, one for each place
  // they go to (and one for going on behind the block, at its end): where
  // opB is reloaded, an instruction that loads it and ends the region (Ext
  // LdBZero), else Stop, which the region does not run either.
  static std::uint8_t bytes[3 + kBlockBytes + 3 * (kBlockInstructions + 1) + kBlockPerforms * (kBlockBytes + 3) +
                            kCopyPad];
  const std::size_t body = e - o;
  bytes[0] = 0xFF;
  bytes[1] = static_cast<std::uint8_t>(body >> 8);
  bytes[2] = static_cast<std::uint8_t>(body);
  std::uint8_t *copy = bytes + 3;
  for (std::size_t i = 0; i < body; ++i) copy[i] = p.code[o + i];
  std::size_t exits[kBlockInstructions + 1];
  int exit_count = 0;
  const auto stop_for = [&](std::size_t t) -> std::size_t {
    for (int k = 0; k < exit_count; ++k)
      if (exits[k] == t) return body + 3 * static_cast<std::size_t>(k);
    exits[exit_count] = t;
    std::uint8_t *q = copy + body + 3 * static_cast<std::size_t>(exit_count);
    const bool reloaded = reloads_b(p, t);
    q[0] = static_cast<std::uint8_t>(reloaded ? kExt : kStop);
    q[1] = static_cast<std::uint8_t>(reloaded ? kLdBZero : 0);
    q[2] = 0;
    return body + 3 * static_cast<std::size_t>(exit_count++);
  };
  stop_for(e);
  for (int i = 0; i < count; ++i) {
    const std::size_t j = block_unit(p, units[i], stop_at_native).jump;
    if (!j) continue;
    const std::size_t t = jump_target(p, j);
    if (t >= o && t < e) {
      // Inside: only to a unit's start, which the native code has a label for.
      if (!unit_start(t)) return;
      continue;
    }
    const std::int64_t to = static_cast<std::int64_t>(stop_for(t)) - static_cast<std::int64_t>(j - o + 3);
    copy[j - o + 1] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(to) >> 8);
    copy[j - o + 2] = static_cast<std::uint8_t>(to);
  }
  // The paragraphs held inline, behind the stops: each PerformR of the
  // copy a Jmp to its paragraph's copy, whose ParaEndR is a Jmp back to
  // the statement behind the PerformR.
  std::size_t total = body + 3 * static_cast<std::size_t>(exit_count);
  static Body bodies[kBlockPerforms];
  std::size_t performed[kBlockPerforms], copied_at[kBlockPerforms];
  int inlined = 0;
  const auto put_jump = [&](std::size_t at, std::size_t to) {
    const std::int64_t d = static_cast<std::int64_t>(to) - static_cast<std::int64_t>(at + 3);
    copy[at] = static_cast<std::uint8_t>(kJmp);
    copy[at + 1] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(d) >> 8);
    copy[at + 2] = static_cast<std::uint8_t>(d);
  };
  for (int i = 0; i < count; ++i) {
    if (p.code[units[i]] != kPerformR) continue;
    Body &b = bodies[inlined];
    if (!perform_body(p, units[i], stop_at_native, &b) || b.to < e) return;
    const std::size_t n = b.end - b.to;
    for (std::size_t k = 0; k < n; ++k) copy[total + k] = p.code[b.to + k];
    put_jump(total + n, units[i] + 3 - o);
    put_jump(units[i] - o, total);
    performed[inlined] = units[i];
    copied_at[inlined++] = total;
    total += n + 3;
  }
  for (int i = 0; i < kCopyPad; ++i) copy[total + i] = 0;
  const std::int64_t offset = write_operand_bytes(bytes, static_cast<int>(3 + total + kCopyPad));
  g_block_program = &p;
  g_block_end = e;
  list_comment("%06lX: block of statements to %06lX by decStatement, then on where it stopped",
               static_cast<unsigned long>(o), static_cast<unsigned long>(e));
  gen_carried_forget_all();  // (the region may store over any carried value)
  gen_helper_call1(kDecStatement, 2, offset);
  const std::int64_t origin = static_cast<std::int64_t>(o);
  for (int k = 0; k < exit_count; ++k) {
    jt_add_entry(static_cast<std::int64_t>(exits[k]), 0);
    g_ops.cmp_imm(6, static_cast<std::int64_t>(body + 3 * static_cast<std::size_t>(k)), 0);
    g_ops.branch(1, 1, origin, static_cast<std::int64_t>(exits[k]), 0);
  }
  // Stopped at a statement of the block (not at its first: the code
  // behind does that one).
  for (int i = 1; i < count; ++i) {
    jt_add_entry(static_cast<std::int64_t>(units[i]), 0);
    g_ops.cmp_imm(6, static_cast<std::int64_t>(units[i] - o), 0);
    g_ops.branch(1, 1, origin, static_cast<std::int64_t>(units[i]), 0);
  }
  // Stopped inside a paragraph held inline: its PERFORM's entry pushed as
  // the PerformR pushes it, returning to the statement behind that.
  for (int k = 0; k < inlined; ++k) {
    const Body &b = bodies[k];
    const std::int64_t back = static_cast<std::int64_t>(performed[k] + 3);
    jt_add_entry(back, 0);
    for (int j = 0; j <= b.count; ++j) {
      const std::size_t y = j < b.count ? b.units[j] : b.end;
      jt_add_entry(static_cast<std::int64_t>(y), 1);
      list_comment("stopped at %06lX of the paragraph held inline", static_cast<unsigned long>(y));
      g_ops.cmp_imm(6, static_cast<std::int64_t>(copied_at[k] + (y - b.to)), 0);
      const std::int64_t skip = new_local_label();
      g_ops.branch(1, 0, 1, skip, 0);
      reg_flush(4);
      g_ops.load_imm16(4, b.id);
      forget_reg(4);
      g_ops.call_code(back, static_cast<std::int64_t>(y), 1, nullptr);
      g_ops.branch(0, 1, origin, back, 0);
      jt_define_label(skip);
    }
  }
}

namespace {

// The shape gen_fused_statement takes at o (end 0: none).
Shape fused_taken(const Program &p, std::size_t o) {
  const Shape none;
  if (!ia32() || p.debug || g_settings.object_version < 73 || p.descriptors.size() < 2) return none;
  const Shape s = fused_shape(p, o);
  if (!s.end) return none;
  // (A subscript in front of a statement with code of its own: the
  // subscript alone, then that code.)
  const int lead = sub_length(p.code + o, false);
  if (lead && native_decimal_length(p, o + static_cast<std::size_t>(lead)) == s.end - o - static_cast<std::size_t>(lead))
    return none;
  // Whole instructions, no jump landing inside, opB reloaded behind on
  // every path.
  for (std::size_t i = o; i < s.end;) {
    const std::size_t n = length_at(p, i);
    if (!n || (i != o && jt_contains(static_cast<std::int64_t>(i)))) return none;
    i += n;
  }
  if (s.sized) {
    if (length_at(p, s.end) != 3) return none;
    if (!reloads_b(p, s.end + 3) || !reloads_b(p, jump_target(p, s.end))) return none;
  } else if (!reloads_b(p, s.end)) {
    return none;
  }
  return s;
}

}  // namespace

std::size_t fused_statement_length(const Program &p, std::size_t o) {
  const Shape s = fused_taken(p, o);
  return s.end ? s.end - o : 0;
}

std::size_t gen_fused_statement(Program &p, std::size_t o) {
  const Shape s = fused_taken(p, o);
  if (!s.end) return 0;
  // The copy (a SIZE ERROR jump led to what follows), then no decoded
  // instructions (count 0).
  const std::uint8_t none = 0;
  const std::int64_t offset = write_statement_copy(p, o, s.end, s.sized ? p.code[s.end] : 0, &none, 1);
  if (offset < 0) return 0;
  list_comment("%06lX: statement to %06lX by decStatement, else its instructions", static_cast<unsigned long>(o),
               static_cast<unsigned long>(s.end));
  gen_helper_call1(kDecStatement, 2, offset);
  // The index state the statement leaves when the runtime took it
  // (index_state_after works on g_state: the state kept meanwhile).
  const TranslatorState called = g_state;
  for (std::size_t i = o; i < s.end; i += length_at(p, i)) index_state_after(p.code + i);
  const TranslatorState taken = g_state;
  g_state = called;
  g_ops.test_result(1, 1);
  const std::int64_t done = new_local_label();
  g_ops.branch(1, 0, 1, done, 0);
  for (std::size_t i = o; i < s.end;) {
    const std::size_t len = length_at(p, i);
    translate_instruction(p, i, static_cast<long>(len));
    i += len;
  }
  flush_all_regs();
  const TranslatorState after = g_state;
  jt_define_label(done);
  reset_state();
  if (after.index.live != taken.index.live) g_state.index.live = 0;
  if (after.index2.live != taken.index2.live) g_state.index2.live = 0;
  g_state.index.align = g_state.index2.align = 0;
  // A SIZE ERROR store's condition is in the control area either way.
  g_state.compare_kind = 6;
  return s.end - o;
}

namespace {

// The shape gen_decimal_statement takes at o: its length (0: none), the
// instructions for decStatement in plan, and its compare (0: a store).
std::size_t decimal_shape(const Program &p, std::size_t o, Plan &plan, int *compare_out) {
  if (!ia32() || p.debug || g_settings.object_version < 73) return 0;
  std::size_t len = length_at(p, o);
  if (!len) return 0;
  const std::uint8_t *b = p.code + o;
  Program::Descriptor d;
  switch (b[0]) {
    case kLdBNum:
      if (!desc_area_item(p, load_be16(b + 1), &d) || !scaled_item(d)) return 0;
      plan.add(kLdBNum, load_be16(b + 1), &d);
      break;
    case kLdBNumI:
      if (!scaled_std(p, load_be16(b + 1))) return 0;
      plan.add(kLdBNumI, load_be16(b + 1), nullptr);
      break;
    case kExt:
      if (len != 2 || b[1] != kLdBOne) return 0;
      plan.add(kExt, kLdBOne, nullptr);
      break;
    default: return 0;
  }
  int compare = 0, steps = 0;
  bool rounded = false;
  std::size_t at = o + len;
  for (;;) {
    std::size_t n = length_at(p, at);
    if (!n || jt_contains(static_cast<std::int64_t>(at))) return 0;
    const std::uint8_t *c = p.code + at;
    const int op = c[0];
    const unsigned operand = load_be16(c + 1);
    at += n;
    if ((op == kAddAB || op == kSubAB || op == kMultAB) && !rounded) {
      if (++steps > 4 || !scaled_std(p, operand)) return 0;
      plan.add(op, operand, nullptr);
      continue;
    }
    if (op == kRound && !rounded) {
      rounded = true;
      plan.add(op, operand, nullptr);
      continue;
    }
    if (op == kStNumBA) {
      if (!scaled_std(p, operand) || !reloads_b(p, at)) return 0;
      plan.add(op, operand, nullptr);
      break;
    }
    if ((op == kCmpEq || op == kCmpGt || op == kCmpLt) && plan.count == 1 && b[0] != kExt) {
      if (!desc_area_item(p, operand, &d) || !scaled_item(d)) return 0;
      std::size_t j = length_at(p, at);
      if (j != 3 || jt_contains(static_cast<std::int64_t>(at))) return 0;
      const std::uint8_t *jc = p.code + at;
      if (jc[0] != kJmpC && jc[0] != kJmpNC) return 0;
      std::size_t target = jump_target(p, at);
      if (!reloads_b(p, at + 3) || !reloads_b(p, target)) return 0;
      plan.add(op, operand, &d);
      compare = op == kCmpEq ? 1 : op == kCmpGt ? 2 : 3;
      break;
    }
    return 0;
  }
  plan.bytes[0] = static_cast<std::uint8_t>(plan.count);
  // (The copy write_statement_copy makes must fit.)
  if (1 + (at - o) + 3 + 2 + kCopyPad + static_cast<std::size_t>(plan.size) > 255) return 0;
  *compare_out = compare;
  return at - o;
}

}  // namespace

std::size_t decimal_statement_length(const Program &p, std::size_t o, int *compare) {
  Plan plan;
  return decimal_shape(p, o, plan, compare);
}

bool statement_item(const Program &p, int op, unsigned operand, Program::Descriptor *d) {
  if (op == kLdBNum || op == kCmpEq || op == kCmpGt || op == kCmpLt) return desc_area_item(p, operand, d) && scaled_item(*d);
  if (!scaled_std(p, operand)) return false;
  *d = p.descriptors[operand];
  return true;
}

std::size_t gen_decimal_statement(Program &p, std::size_t o) {
  Plan plan;
  int compare = 0;
  const std::size_t length = decimal_shape(p, o, plan, &compare);
  if (!length) return 0;
  const std::size_t at = o + length;
  const std::int64_t offset = write_statement_copy(p, o, at, compare ? kJmpC : 0, plan.bytes, plan.size);
  if (offset < 0) return 0;
  list_comment("%06lX: decimal statement to %06lX by decStatement", static_cast<unsigned long>(o),
               static_cast<unsigned long>(at));
  if (compare) {
    gen_helper_call1(kDecStatement, 2, offset);
    g_ops.test_result(1, compare);
    g_state.compare_kind = compare;
  } else {
    gen_helper_call1(kDecStatement, 0, offset);
    g_state.compare_kind = 6;
  }
  for (std::size_t i = o; i < at;) {
    std::size_t n = length_at(p, i);
    index_state_after(p.code + i);
    i += n;
  }
  return at - o;
}

}  // namespace native
