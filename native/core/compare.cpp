// Compares: alphanumeric areas, big-endian binaries deciding on the sign
// byte, numeric items as 32-bit binaries, native binaries against
// immediates, and the memory-compare primitives they are built of. Each
// sets the compare kind that the following JmpC or JmpNC tests.
#include <cstdint>
#include <cstdio>

#include "native/core/binary.h"
#include "native/core/codebuf.h"
#include "native/core/compare.h"
#include "native/core/data.h"
#include "native/core/fail.h"
#include "native/core/gen.h"
#include "native/core/index.h"
#include "native/core/jumptable.h"
#include "native/core/opnames.h"
#include "native/core/program.h"
#include "native/core/routines.h"
#include "native/core/state.h"
#include "native/core/targetops.h"
#include "support/stdlib/internal/endian.h"

using kelmo::load_be16;
using kelmo::load_be32;

namespace native {
namespace {


bool big_endian_target() { return g_ops.flags_a & 0x02; }
bool no_memory_operands() { return g_ops.flags_b & 0x04; }
// The extra flag of a branch between compare pieces.
int piece_flag() { return (g_ops.flags_b & 0x20) ? 0 : 1; }
int mirror(int k) {
  switch (k) {
    case 2: return 3;
    case 3: return 2;
    case 4: return 5;
    case 5: return 4;
    default: return k;
  }
}
void make_label(std::int64_t o) { jt_add_entry(o, 0); }

int min_width(const MemOp &a, const MemOp &b, std::int64_t n) {
  int w = access_size(a, n), wb = access_size(b, n);
  return wb < w ? wb : w;
}

const Program::Descriptor &descriptor(const Program &p, unsigned n) {
  if (n == 0 || n >= p.descriptors.size()) corrupted();
  return p.descriptors[n];
}

}  // namespace

void gen_cmp_mem_width(const MemOp &a, const MemOp &b, int w, int k) {
  reg_flush(6);
  if (no_memory_operands()) {
    if (w == 1) g_ops.load_u8(6, &b);
    else if (w == 2) g_ops.load_u16(6, &b, nullptr);
    else g_ops.load_u32(6, &b, nullptr);
    reg_flush(8);
    if (w == 1) g_ops.load_u8(8, &a);
    else if (w == 2) g_ops.load_u16(8, &a, nullptr);
    else g_ops.load_u32(8, &a, nullptr);
    g_ops.cmp_reg(8, 6, k);
    forget_reg(8);
  } else {
    if (w == 1) g_ops.load_r8(6, &b);
    else if (w == 2) g_ops.load_r16(6, &b, nullptr);
    else g_ops.load_32(6, &b, nullptr);
    if (w == 1) g_ops.cmp_mem8_reg(&a, 6, k);
    else if (w == 2) g_ops.cmp_mem16_reg(&a, 6, k);
    else g_ops.cmp_mem32_reg(&a, 6, k);
  }
  forget_reg(6);
}

void gen_cmp_mem_mem(std::int64_t label, MemOp a, MemOp b, std::int64_t n, int k) {
  int w = (k == 1 || big_endian_target()) ? min_width(a, b, n) : 1;
  if (w > 4) w = 4;
  make_label(label);
  while (n > 0) {
    if (w > n) {
      w = access_size(a, n);
      if (w > n) w = n >= 4 ? 4 : n >= 2 ? 2 : 1;
    }
    gen_cmp_mem_width(a, b, w, k);
    n -= w;
    if (n > 0) g_ops.branch(1, 0, label, label, piece_flag());
    advance_operand(&a, w);
    advance_operand(&b, w);
  }
}

void gen_cmp_mem_fill_short(std::int64_t label, MemOp m, int byte, std::int64_t n, int k) {
  byte &= 0xFF;
  int w = (k == 1 || big_endian_target()) ? access_size(m, n) : 1;
  if (w > 4) w = 4;
  make_label(label);
  int loaded = 0;  // the pattern width register 6 holds
  auto pattern = [&](int width) {
    if (loaded == width) return;
    reg_flush(6);
    if (width >= 4) g_ops.load_imm32(6, static_cast<std::int64_t>(byte) * 0x01010101, 0);
    else if (width == 2) g_ops.load_imm16(6, byte * 0x0101);
    else g_ops.load_imm8(6, byte);
    forget_reg(6);
    loaded = width;
  };
  while (n > 0) {
    if (w > n) w = n >= 4 ? 4 : n >= 2 ? 2 : 1;
    if (w == 1 && !(g_ops.flags_b & 0x20)) {
      if (g_ops.cmp_mem8_imm && !no_memory_operands()) {
        g_ops.cmp_mem8_imm(&m, byte, k);
      } else {
        reg_flush(8);
        g_ops.load_u8(8, &m);
        g_ops.cmp_imm(8, byte, k);
        forget_reg(8);
      }
    } else {
      pattern(w);
      if (no_memory_operands() || w == 1) {
        reg_flush(8);
        if (w == 1) g_ops.load_u8(8, &m);
        else if (w == 2) g_ops.load_u16(8, &m, nullptr);
        else g_ops.load_u32(8, &m, nullptr);
        g_ops.cmp_reg(8, 6, k);
        forget_reg(8);
      } else if (w == 2) {
        g_ops.cmp_mem16_reg(&m, 6, k);
      } else {
        g_ops.cmp_mem32_reg(&m, 6, k);
      }
    }
    n -= w;
    if (n > 0) g_ops.branch(1, 0, label, label, piece_flag());
    advance_operand(&m, w);
  }
}

void gen_cmp_mem_fill(std::int64_t label, MemOp m, int byte, std::int64_t n, int k) {
  g_state.compare_kind = k;
  if (n <= 0) return;
  int w = (k == 1 || big_endian_target()) ? access_size(m, n) : 1;
  if (w > 4) w = 4;
  std::int64_t units = (n + w - 1) / w;
  if (units <= g_ops.fill_compare_inline_limit || !g_ops.compare_fill) {
    gen_cmp_mem_fill_short(label, m, byte, n, k);
    return;
  }
  make_label(label);
  g_ops.compare_fill(&m, byte & 0xFF, n, k);
}

void gen_compare_blocks_long(std::int64_t next, MemOp a, MemOp b, std::int64_t n, std::int64_t pad, int k) {
  g_state.compare_kind = k;
  int w = (k == 1 || big_endian_target()) ? min_width(a, b, n) : 1;
  if (w > 4) w = 4;
  std::int64_t units = (n + w - 1) / w;
  if (units <= g_ops.compare_inline_limit || !g_ops.compare_blocks) {
    gen_cmp_mem_mem(next, a, b, n, k);
    advance_operand(&a, n);
  } else {
    make_label(next);
    g_ops.compare_blocks(&a, &b, n, k);
    // The block compare leaves register 2 past the compared bytes.
    if (g_ops.flags_a & 0x40) set_operand(&a, 2, 0, a.align);
    else advance_operand(&a, n);
  }
  if (pad > 0) {
    make_label(next);
    g_ops.branch(1, 0, next, next, piece_flag());
    gen_cmp_mem_fill(next, a, ' ', pad, k);
  }
  g_state.compare_kind = k;
}

void gen_compare_alpha(const Program &p, std::int64_t next, unsigned a, unsigned b, int mode, bool indexed,
                       std::int64_t length, std::int64_t pad, int kind) {
  MemOp mb, ma;
  gen_operand_location(p, &mb, b, mode, 3, 0, indexed ? 2 : 0, false);
  gen_operand_location(p, &ma, a, mode, 2, 0, indexed ? 1 : 0, false);
  gen_compare_blocks_long(next, ma, mb, length, pad, kind);
}

void gen_compare_binary_jump(const Program &p, const std::uint8_t *j, std::size_t javail, std::int64_t o, unsigned a,
                             unsigned b, std::int64_t n, int k) {
  if (n < 1) corrupted();
  MemOp mb, ma;
  gen_operand_location(p, &mb, b, 1, 3, 0, 2, false);
  gen_operand_location(p, &ma, a, 1, 2, 0, 1, false);
  reg_flush(6);
  if (no_memory_operands()) {
    g_ops.load_s8(6, &mb);
    reg_flush(8);
    g_ops.load_s8(8, &ma);
    g_ops.cmp_reg(8, 6, k);
    forget_reg(8);
  } else {
    g_ops.load_r8(6, &mb);
    g_ops.cmp_mem8_reg(&ma, 6, k);
  }
  forget_reg(6);
  if (n == 1) {
    g_state.compare_kind = k;
    return;
  }
  // Unequal sign bytes decide: to the jump's target or past the jump.
  if (javail >= 3 && (j[0] == 28 || j[0] == 32)) {
    std::int64_t target = o + 3 + static_cast<std::int16_t>(load_be16(j + 1));
    std::int64_t past = o + 3;
    make_label(past);
    make_label(target);
    if (j[0] == 28) {
      g_ops.branch(mirror(k), 1, o, target, 0);
      g_ops.branch(k, 1, o, past, 0);
    } else {
      g_ops.branch(k, 1, o, target, 0);
      g_ops.branch(mirror(k), 1, o, past, 0);
    }
  }
  int rest = k == 2 ? 4 : k == 3 ? 5 : k;
  advance_operand(&ma, 1);
  advance_operand(&mb, 1);
  gen_compare_blocks_long(o, ma, mb, n - 1, 0, rest);
}

void gen_compare_nat_imm(const Program &p, unsigned n, std::int64_t immediate, int size, int kind) {
  g_state.compare_kind = kind;
  if (n == 0 || n >= p.indirect_values.size() || n >= p.indirect_kinds.size()) corrupted();
  MemOp m;
  std::int64_t value = p.indirect_values[n];
  if (p.indirect_kinds[n] == 0 && (value < 65535 || g_settings.flat_data)) {
    if (!(regState[0].kind == 1 && regState[0].item == 4)) {
      reg_flush(0);
      g_ops.load_frame_item(0, 4);
      regState[0] = RegEntry{1, 0, 0, 4, 0, false};
    }
    set_operand(&m, 0, value, natural_alignment(value));
  } else {
    gen_load_indirect_addr(2, n, 0);
    set_operand(&m, 2, 0, 1);
  }
  if (!fits_one_access(m, size)) {
    // Byte by byte where the target may not reach the item in one access.
    gen_load_signed_binary(8, m, size, 6, false);
    g_ops.cmp_imm(8, immediate, kind);
    forget_reg(8);
  } else if (!no_memory_operands() && (size == 4 ? g_ops.cmp_mem32_imm : g_ops.cmp_mem16_imm)) {
    if (size == 4) g_ops.cmp_mem32_imm(&m, immediate, kind);
    else g_ops.cmp_mem16_imm(&m, immediate, kind);
  } else {
    reg_flush(8);
    if (size == 4) g_ops.load_s32(8, &m, nullptr);
    else g_ops.load_s16(8, &m, nullptr);
    g_ops.cmp_imm(8, immediate, kind);
    forget_reg(8);
  }
}

namespace {

// Whether a numeric operand can be loaded as a 32-bit binary inline: the
// value zero, display and packed items of up to 9 digits (type 24 from
// object version 73), binaries of up to 4 bytes.
bool qualifies(const Program::Descriptor &d) {
  switch (d.type) {
    case 2: return true;
    case 16: case 18: case 20: case 22: case 26: case 29: return d.digits >= 1 && d.digits <= 9;
    case 24: return d.digits >= 1 && d.digits <= 9 && g_settings.object_version >= 73;
    case 17: case 21: case 30: case 31: return d.size >= 1 && d.size <= 4;
    default: return false;
  }
}
bool signed_type(int t) { return t == 18 || t == 22 || t == 24 || t == 26 || t == 30 || t == 31; }

// The local routine that loads a display or packed item of the type, or
// -1 when none is needed.
int load_routine(const Program::Descriptor &d) {
  switch (d.type) {
    case 16: case 20: return d.digits == 1 ? -1 : kLoad32NSU + d.digits - 1;
    case 18: case 22: return kLoad32NSS + d.digits - 1;
    case 24: return kLoad32NIS + d.digits - 1;
    case 26: case 29: return kLoad32NPS + d.digits - 1;
    default: return -1;
  }
}

// reg = numeric operand n as a 32-bit binary (addressed in addr_reg with
// the index given); o is the p-code offset the routine call returns to.
// Answers whether a local routine loaded it.
bool load_num32(const Program &p, int reg, unsigned n, int addr_reg, int index, std::int64_t o) {
  const Program::Descriptor &d = descriptor(p, n);
  if (d.type == 2) {
    reg_flush(reg);
    g_ops.clear_reg(reg);
    forget_reg(reg);
    return false;
  }
  int routine = load_routine(d);
  if (routine >= 0) {
    bool packed = d.type == 26 || d.type == 29;
    if (!packed) set_hold_mode(true);
    MemOp m;
    gen_operand_location(p, &m, n, 5, 3, 0, index, false);
    IndexState &s = index == 1 ? g_state.index : g_state.index2;
    if (index) s = IndexState{};
    gen_call_local_routine(routine, o, packed ? 0 : 2);
    set_hold_mode(false);
    reg_flush(reg);
    g_ops.move_reg(reg, 7);
    forget_reg(reg);
    return true;
  }
  MemOp m;
  gen_operand_location(p, &m, n, 2, addr_reg, 0, index, false);
  int size = static_cast<int>(d.size);
  switch (d.type) {
    case 16: case 20:
      reg_flush(reg);
      g_ops.load_u8(reg, &m);
      if (d.type == 16) g_ops.and_imm(reg, 15);
      forget_reg(reg);
      break;
    case 17: gen_load_binary(reg, m, size, reg == 6 ? 4 : 6, false); break;
    case 21: gen_load_binary(reg, m, size, reg == 6 ? 4 : 6, true); break;
    case 30: case 31: gen_load_signed_binary(reg, m, size, reg == 6 ? 4 : 6, d.type == 30); break;
    default: corrupted();
  }
  return false;
}

}  // namespace

void gen_compare_num(const Program &p, bool wide, unsigned a, unsigned b, int op, int scale, std::int64_t o,
                     const std::uint8_t *j, std::size_t javail) {
  int cond = op == 0 ? 1 : op == 128 ? 3 : 2;
  const Program::Descriptor &da = descriptor(p, a), &db = descriptor(p, b);
  bool inline_form = g_settings.object_version > 60 && !g_settings.no_helpers && qualifies(da) && qualifies(db) &&
                     scale >= 0 && scale <= 8 && (!wide || g_settings.use_3190);
  if (!inline_form) {
    if (wide) gen_helper_call4(27, 2, a, b, op, scale);
    else gen_helper_call3(op == 0 ? 24 : op == 128 ? 26 : 25, 2, a, b, scale);
    g_ops.test_result(1, 2);
    g_state.compare_kind = 2;
    return;
  }
  bool unsigned_compare = wide && !(signed_type(da.type) && signed_type(db.type));
  int r = no_memory_operands() ? 8 : 1;
  reg_flush(r);
  reg_flush(6);
  load_num32(p, r, b, 3, 2, o);
  g_state.index2 = IndexState{};
  forget_reg(r);
  load_num32(p, 6, a, 2, 1, o);
  static constexpr std::int64_t kPowers[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
  if (scale != 0) {
    reg_flush(2);
    gen_mul_by(6, 2, kPowers[scale]);
  }
  if (unsigned_compare) {
    cond = op == 0 ? 1 : op == 128 ? 5 : 4;
    // A negative operand against an unsigned one decides without the
    // compare: where the jump goes on a true or a false condition.
    bool jnc = javail >= 3 && j[0] == 28, jc = javail >= 3 && j[0] == 32;
    std::int64_t jump_target = javail >= 3 ? o + 3 + static_cast<std::int16_t>(load_be16(j + 1)) : o;
    std::int64_t past = o + 3;
    auto place = [&](bool truth) { return (truth ? jc : jnc) ? jump_target : past; };
    if (signed_type(da.type)) {  // A < 0 <= B: only "less" holds
      std::int64_t t = place(cond == 5);
      make_label(t);
      g_ops.cmp_imm(6, 0, 3);
      g_ops.branch(3, 1, o, t, 0);
    }
    if (signed_type(db.type)) {  // B < 0 <= A: only "greater" holds
      std::int64_t t = place(cond == 4);
      make_label(t);
      g_ops.cmp_imm(r, 0, 3);
      g_ops.branch(3, 1, o, t, 0);
    }
  }
  g_ops.cmp_reg(6, r, cond);
  forget_reg(6);
  forget_reg(r);
  g_state.compare_kind = cond;
}

}  // namespace native

namespace native {

bool loads_as_int32(const Program &p, unsigned n) { return qualifies(descriptor(p, n)); }

void gen_load_numeric_reg(const Program &p, int reg, unsigned n, int index, std::int64_t o) {
  // The address and scratch registers hold nothing that is still needed.
  for (int r : {2, 3, 4, 6})
    if (r != reg) reg_flush(r);
  load_num32(p, reg, n, 2, index, o);
  forget_reg(reg);
}

}  // namespace native
