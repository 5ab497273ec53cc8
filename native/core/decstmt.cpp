// Whole decimal statements in one call of the runtime's decStatement. A
// statement is taken only when what it leaves behind is what the
// instructions one by one would leave for the code that follows: its item
// stored, and opB (the runtime's accumulator, which the service's scaled
// form does not fill) reloaded by the next instruction on every path.
#include "native/core/decstmt.h"

#include <cstdint>

#include "native/core/codebuf.h"
#include "native/core/gen.h"
#include "native/core/index.h"
#include "native/core/jumptable.h"
#include "native/core/program.h"
#include "native/core/scan.h"
#include "native/core/state.h"
#include "native/core/targetops.h"
#include "support/stdlib/internal/endian.h"

using kelmo::load_be16;
using kelmo::load_be32;

namespace native {
namespace {

// The opcodes a statement is made of.
constexpr int kAddAB = 4, kJmpNC = 28, kJmpC = 32, kLdBNum = 42, kMultAB = 50, kPerformR = 56, kLdB = 82,
              kStNumBA = 84, kSubAB = 92, kExt = 94, kCmpEq = 98, kCmpGt = 100, kCmpLt = 102, kJmp = 118,
              kLdBNumI = 119, kRound = 64;
// The runtime's service of whole decimal statements.
constexpr int kDecStatement = 123;
constexpr int kLdBOne = 7;  // Ext sub-operation

bool ia32() { return g_ops.flags_a & 0x40; }

bool decimal_type(int t) { return t == 16 || t == 18 || t == 26 || t == 29; }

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

// Whether the instruction at o (after up to four jumps and PERFORMs
// followed to their targets) loads opB afresh.
bool reloads_b(const Program &p, std::size_t o) {
  for (int hops = 0; hops < 4; ++hops) {
    if (!length_at(p, o)) return false;
    const std::uint8_t *b = p.code + o;
    switch (b[0]) {
      case kLdBNum: case kLdBNumI: case kLdB: return true;
      case kExt: return o + 1 < p.code_size && b[1] == kLdBOne;
      case kJmp: o = o + 3 + static_cast<std::int16_t>(load_be16(b + 1)); break;
      default:
        // The subscript and reference-modification instructions, fills
        // and plain moves read neither accumulator: the next one decides.
        if (!index_opcode(b[0]) && !plain_move(b[0]) && b[0] != 26 && b[0] != 212) return false;
        o += length_at(p, o);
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

}  // namespace

std::size_t gen_decimal_statement(Program &p, std::size_t o) {
  if (!ia32() || p.debug || g_settings.object_version < 73) return 0;
  std::size_t len = length_at(p, o);
  if (!len) return 0;
  const std::uint8_t *b = p.code + o;
  Plan plan;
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
      std::size_t target = at + 3 + static_cast<std::int16_t>(load_be16(jc + 1));
      if (!reloads_b(p, at + 3) || !reloads_b(p, target)) return 0;
      plan.add(op, operand, &d);
      compare = op == kCmpEq ? 1 : op == kCmpGt ? 2 : 3;
      break;
    }
    return 0;
  }
  plan.bytes[0] = static_cast<std::uint8_t>(plan.count);
  const std::int64_t offset = write_operand_bytes(plan.bytes, plan.size);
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
