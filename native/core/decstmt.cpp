// Whole decimal statements as 32-bit binary arithmetic. A statement is
// taken only when what it leaves behind is what the instructions one by
// one would leave for the code that follows: its items stored, and opB
// (the runtime's accumulator, which the inline form never fills) reloaded
// by the next instruction on every path.
#include "native/core/decstmt.h"

#include <cstdint>

#include "native/core/arith.h"
#include "native/core/codebuf.h"
#include "native/core/compare.h"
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
              kLdBNumI = 119, kRefMod = 26, kRefModI = 212, kRound = 64;
// The runtime's service of whole decimal statements.
constexpr int kDecStatement = 123;
constexpr int kLdBOne = 7;  // Ext sub-operation

// Values stay below this in magnitude: 32-bit signed arithmetic is exact.
constexpr std::int64_t kLimit = 0x7FFFFFFF;

bool ia32() { return g_ops.flags_a & 0x40; }

// The accumulator: a register that loading an item and forming an item's
// address leave alone (IA-32's edx), and the one that receives each
// operand (eax, where the load routines answer).
constexpr int kAcc = 1, kOperand = 6;

bool signed_type(int t) { return t == 26; }
// Display and packed items only: the kinds whose loads and stores the
// local routines do as the runtime's decimal routines do.
bool decimal_type(int t) { return t == 16 || t == 26 || t == 29; }

std::int64_t largest(const Program::Descriptor &d) {
  std::int64_t v = 1;
  for (int i = 0; i < d.digits; ++i) v *= 10;
  return v - 1;
}

bool usable(const Program::Descriptor &d) {
  if (!decimal_type(d.type) || d.digits < 1 || d.digits > 9 || d.scale > 0 || d.scale < -9) return false;
  return d.size == (d.type == 16 ? d.digits : d.digits / 2u + 1u);
}

// A descriptor-area operand of the plain data-segment form (no LINKAGE,
// per-thread, EXTERNAL, long-data or long-size item) as a std entry.
bool desc_area_item(const Program &p, unsigned operand, Program::Descriptor *d) {
  if (p.version < 5 || 2 * static_cast<std::size_t>(operand) + 8 > p.desc_bytes) return false;
  const std::uint8_t *e = p.desc + 2 * static_cast<std::size_t>(operand);
  const int head = e[0];
  const std::uint32_t size = e[1];
  if ((head & 0x40) || size == 0) return false;
  std::int64_t offset;
  if (head & 0x80) {
    if (p.version < 73) return false;
    offset = static_cast<std::int64_t>(load_be16(e + 4)) << 16 | load_be16(e + 2);
    e += 2;
  } else {
    offset = load_be16(e + 2);
  }
  // Addressed directly from the data segment's base (the plain-offset form).
  if (offset > 65534 && !g_settings.flat_data) return false;
  *d = Program::Descriptor{};
  d->kind = 0;
  d->value = offset;
  d->size = size;
  d->type = static_cast<std::uint8_t>(head & 0x3F);
  d->digits = e[4];
  d->scale = static_cast<std::int8_t>(e[5]);
  return true;
}

// One operand: a std entry, or a descriptor-area operand taken in as a
// std entry past the table's end while the statement is translated.
struct Operand {
  unsigned std = 0;
  Program::Descriptor d;
};

bool std_operand(const Program &p, unsigned n, Operand *o) {
  if (n == 0 || n >= p.descriptors.size()) return false;
  o->std = n;
  o->d = p.descriptors[n];
  return usable(o->d) && loads_as_int32(p, n);
}

std::size_t length_at(const Program &p, std::size_t o) {
  if (o >= p.code_size || !p.starts[o]) return 0;
  long n = project_length(p.code + o, p.code_size - o, p.version, p.large_tables);
  return n > 0 ? static_cast<std::size_t>(n) : 0;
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
        // The subscript instructions read neither accumulator: the next
        // one decides.
        if (!index_opcode(b[0])) return false;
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

struct Step {
  int op;
  Operand x;
};

// The value of the statement so far: its scale and the bounds of what it
// can hold.
struct Range {
  int scale = 0;
  std::int64_t low = 0, high = 0;
  bool fits() const { return low >= -kLimit && high <= kLimit; }
};

std::int64_t low_of(const Operand &x) { return signed_type(x.d.type) ? -largest(x.d) : 0; }

void load_operand(Program &p, const Operand &x, int reg, int index, std::int64_t o) {
  if (x.std) {
    gen_load_numeric_reg(p, reg, x.std, index, o);
    return;
  }
  p.descriptors.push_back(x.d);
  gen_load_numeric_reg(p, reg, static_cast<unsigned>(p.descriptors.size() - 1), index, o);
  p.descriptors.pop_back();
}

// The 32-bit inline form.
std::size_t gen_inline_statement(Program &p, std::size_t o, int previous) {
  if (g_settings.no_native_bin_math || !g_ops.imul_reg) return 0;
  // A pending reference modification is the runtime's; a pending
  // subscript is taken by the load only from its register.
  if (previous == kRefMod || previous == kRefModI) return 0;
  bool may_index = previous >= 0 && (index_opcode(previous) || previous == kExt || previous == 126);
  if ((may_index && g_state.index.live != 1) || g_state.index.live == 2 || g_state.index2.live != 0) return 0;
  std::size_t len = length_at(p, o);
  if (!len) return 0;
  const std::uint8_t *b = p.code + o;
  Operand first;
  bool one = false;
  switch (b[0]) {
    case kLdBNum:
      if (!desc_area_item(p, load_be16(b + 1), &first.d) || !usable(first.d)) return 0;
      break;
    case kLdBNumI:
      if (!std_operand(p, load_be16(b + 1), &first)) return 0;
      break;
    case kExt:
      if (len != 2 || b[1] != kLdBOne) return 0;
      one = true;
      break;
    default: return 0;
  }
  Range v;
  if (!one) v = Range{first.d.scale, low_of(first), largest(first.d)};
  else v = Range{0, 1, 1};
  // The steps, each inside the statement (no jump lands there).
  Step steps[4];
  int count = 0;
  Operand receiver;
  int compare = 0;
  std::size_t at = o + len;
  for (;;) {
    std::size_t n = length_at(p, at);
    if (!n || jt_contains(static_cast<std::int64_t>(at))) return 0;
    const std::uint8_t *c = p.code + at;
    int op = c[0];
    at += n;
    if (op == kAddAB || op == kSubAB || op == kMultAB) {
      if (count == 4) return 0;
      Step &s = steps[count++];
      s.op = op;
      if (!std_operand(p, load_be16(c + 1), &s.x)) return 0;
      std::int64_t lo = low_of(s.x), hi = largest(s.x.d);
      if (op == kMultAB) {
        std::int64_t m = (v.high > -v.low ? v.high : -v.low) * (hi > -lo ? hi : -lo);
        bool negative = v.low < 0 || lo < 0;
        v = Range{v.scale + s.x.d.scale, negative ? -m : 0, m};
        if (v.scale < -9) return 0;
      } else {
        if (s.x.d.scale != v.scale) return 0;
        if (op == kAddAB) v = Range{v.scale, v.low + lo, v.high + hi};
        else v = Range{v.scale, v.low - hi, v.high - lo};
      }
      if (!v.fits()) return 0;
      continue;
    }
    if (op == kStNumBA) {
      if (!std_operand(p, load_be16(c + 1), &receiver) || !stores_as_int32(p, receiver.std)) return 0;
      if (receiver.d.scale != v.scale) return 0;
      if (!reloads_b(p, at)) return 0;
      break;
    }
    if ((op == kCmpEq || op == kCmpGt || op == kCmpLt) && count == 0 && !one) {
      Operand a;
      if (!desc_area_item(p, load_be16(c + 1), &a.d) || !usable(a.d)) return 0;
      if (a.d.scale != v.scale) return 0;
      // The conditional jump that follows, and opB reloaded on both paths.
      std::size_t j = length_at(p, at);
      if (j != 3 || jt_contains(static_cast<std::int64_t>(at))) return 0;
      const std::uint8_t *jc = p.code + at;
      if (jc[0] != kJmpC && jc[0] != kJmpNC) return 0;
      std::size_t target = at + 3 + static_cast<std::int16_t>(load_be16(jc + 1));
      if (!reloads_b(p, at + 3) || !reloads_b(p, target)) return 0;
      steps[0].x = a;
      compare = op == kCmpEq ? 1 : op == kCmpGt ? 2 : 3;
      break;
    }
    return 0;
  }
  std::size_t end = at;
  list_comment("%06lX: decimal statement to %06lX in 32-bit binary", static_cast<unsigned long>(o),
               static_cast<unsigned long>(end));
  const std::int64_t so = static_cast<std::int64_t>(o);
  drop_work_vars();
  if (one) {
    reg_flush(kAcc);
    g_ops.load_imm32(kAcc, 1, 0);
    forget_reg(kAcc);
  } else {
    load_operand(p, first, kAcc, 1, so);
  }
  g_state.index = IndexState{};
  if (compare) {
    load_operand(p, steps[0].x, kOperand, 0, so);
    g_ops.cmp_reg(kAcc, kOperand, compare);
    forget_reg(kAcc);
    forget_reg(kOperand);
    g_state.compare_kind = compare;
  } else {
    for (int i = 0; i < count; ++i) {
      load_operand(p, steps[i].x, kOperand, 0, so);
      if (steps[i].op == kAddAB) {
        g_ops.add_reg(kAcc, kOperand, 0);
      } else if (steps[i].op == kSubAB) {
        g_ops.sub_reg(kAcc, kOperand, 0);
      } else {
        // kOperand * kAcc into kOperand (the high word into kAcc), then
        // back into the accumulator.
        g_ops.imul_reg(kAcc);
        g_ops.move_reg(kAcc, kOperand);
      }
      forget_reg(kAcc);
      forget_reg(kOperand);
    }
    gen_store_num32(p, receiver.std, kAcc, so);
    g_state.compare_kind = 6;
  }
  for (std::size_t i = o; i < end;) {
    std::size_t n = length_at(p, i);
    index_state_after(p.code + i);
    i += n;
  }
  return end - o;
}

// The service form: display and packed items of up to 18 digits, and
// big-endian unsigned binaries whose bytes hold their digits.
bool wide_usable(const Program::Descriptor &d) {
  if (d.digits < 1 || d.digits > 18 || d.scale > 0 || d.scale < -18) return false;
  if (d.type == 21) {
    std::uint64_t largest = 1;
    for (int i = 0; i < d.digits; ++i) largest *= 10;
    return d.size >= 1 && d.size <= 8 && (d.size == 8 || largest - 1 < (std::uint64_t{1} << (8 * d.size)));
  }
  if (!decimal_type(d.type)) return false;
  return d.size == (d.type == 16 ? d.digits : d.digits / 2u + 1u);
}

bool wide_std(const Program &p, unsigned n) {
  return n != 0 && n < p.descriptors.size() && wide_usable(p.descriptors[n]);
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

std::size_t gen_service_statement(Program &p, std::size_t o) {
  std::size_t len = length_at(p, o);
  if (!len) return 0;
  const std::uint8_t *b = p.code + o;
  Plan plan;
  Program::Descriptor d;
  switch (b[0]) {
    case kLdBNum:
      if (!desc_area_item(p, load_be16(b + 1), &d) || !wide_usable(d)) return 0;
      plan.add(kLdBNum, load_be16(b + 1), &d);
      break;
    case kLdBNumI:
      if (!wide_std(p, load_be16(b + 1))) return 0;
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
      if (++steps > 4 || !wide_std(p, operand)) return 0;
      plan.add(op, operand, nullptr);
      continue;
    }
    if (op == kRound && !rounded) {
      rounded = true;
      plan.add(op, operand, nullptr);
      continue;
    }
    if (op == kStNumBA) {
      if (!wide_std(p, operand) || !reloads_b(p, at)) return 0;
      plan.add(op, operand, nullptr);
      break;
    }
    if ((op == kCmpEq || op == kCmpGt || op == kCmpLt) && plan.count == 1 && b[0] != kExt) {
      if (!desc_area_item(p, operand, &d) || !wide_usable(d)) return 0;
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

}  // namespace

std::size_t gen_decimal_statement(Program &p, std::size_t o, int previous) {
  if (!ia32() || p.debug || g_settings.object_version < 73) return 0;
  if (std::size_t n = gen_inline_statement(p, o, previous)) return n;
  return gen_service_statement(p, o);
}

}  // namespace native
