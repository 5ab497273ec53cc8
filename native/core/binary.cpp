// Binary loads, stores, in-memory increments and additions of big-endian
// and native binaries, immediate stores, and the instructions built of
// them.
#include <cstdint>
#include <cstdio>

#include "native/core/binary.h"
#include "native/core/codebuf.h"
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


bool ia32() { return g_ops.flags_a & 0x40; }
bool big_endian_target() { return g_ops.flags_a & 0x02; }
bool no_memory_operands() { return g_ops.flags_b & 0x04; }
bool has_byte_part(int reg) { return !ia32() || !(reg == 2 || reg == 3 || reg == 5); }
int rca_base() { return (g_ops.flags_a & 0x10) ? 9 : 6; }

void load_r6_sized(const MemOp &m, int n) {
  reg_flush(6);
  if (n == 1) g_ops.load_r8(6, &m);
  else if (n == 2) g_ops.load_r16(6, &m, nullptr);
  else if (n == 8 && g_ops.load_64) g_ops.load_64(6, &m, nullptr);
  else g_ops.load_32(6, &m, nullptr);
}

}  // namespace

void gen_load_signed_binary(int r, const MemOp &mem, int n, int s, bool big_endian) {
  MemOp m = mem;
  bool be = big_endian || big_endian_target();
  if (n > g_ops.max_access_size) {
    if (be) advance_operand(&m, n - g_ops.max_access_size);
    n = g_ops.max_access_size;
  }
  bool same_order = n == 1 || be == big_endian_target();
  if (same_order && fits_one_access(m, n)) {
    reg_flush(r);
    if (n == 1) g_ops.load_s8(r, &m);
    else if (n == 2) g_ops.load_s16(r, &m, nullptr);
    else if (n == 8 && g_ops.load_64) g_ops.load_64(r, &m, nullptr);
    else g_ops.load_s32(r, &m, nullptr);
    forget_reg(r);
    return;
  }
  if (!same_order && g_ops.byte_swap && fits_one_access(m, n) && g_ops.byte_swap(r, n, 0, 0)) {
    gen_load_unsigned(r, m, n);
    g_ops.byte_swap(r, n, 1, 1);
    forget_reg(r);
    return;
  }
  int w = has_byte_part(r) ? r : s;
  reg_flush(w);
  auto byte_at = [&](int i) {  // i-th byte from the most significant
    MemOp b = m;
    advance_operand(&b, be ? i : n - 1 - i);
    return b;
  };
  if (same_order && n == 4 && fits_one_access(m, 2)) {
    MemOp hi = m, lo = m;
    advance_operand(be ? &lo : &hi, 2);
    g_ops.load_s16(w, &hi, nullptr);
    g_ops.shl_imm(w, 16);
    if (g_ops.flags_a & 0x80) {
      int t = s == w ? 4 : s;
      reg_flush(t);
      g_ops.load_u16(t, &lo, nullptr);
      g_ops.or_reg(w, t);
      forget_reg(t);
    } else {
      g_ops.load_r16(w, &lo, nullptr);
    }
  } else {
    MemOp b0 = byte_at(0);
    g_ops.load_s8(w, &b0);
    for (int i = 1; i < n; ++i) {
      MemOp bi = byte_at(i);
      g_ops.shl_imm(w, 8);
      if (g_ops.flags_a & 0x80) {
        int t = s == w ? 4 : s;
        reg_flush(t);
        g_ops.load_u8(t, &bi);
        g_ops.or_reg(w, t);
        forget_reg(t);
      } else {
        g_ops.load_r8(w, &bi);
      }
    }
  }
  if (w != r) {
    reg_flush(r);
    g_ops.move_reg(r, w);
  }
  forget_reg(w);
  forget_reg(r);
}

void gen_store_binary(const MemOp &mem, int r, int n, int t, bool big_endian) {
  MemOp m = mem;
  bool be = big_endian || big_endian_target();
  bool same_order = n == 1 || be == big_endian_target();
  if (same_order && fits_one_access(m, n)) {
    gen_store_sized(&m, r, n);
    return;
  }
  int w = r;
  if (t >= 0) {
    reg_flush(t);
    g_ops.move_reg(t, r);
    w = t;
  }
  if (!same_order && g_ops.byte_swap && fits_one_access(m, n) && g_ops.byte_swap(w, n, 0, 0)) {
    g_ops.byte_swap(w, n, 0, 1);
    gen_store_sized(&m, w, n);
    forget_reg(w);
    return;
  }
  // Byte by byte from the least significant; a register without a byte
  // part is copied to one that has.
  if (!has_byte_part(w)) {
    reg_flush(6);
    g_ops.move_reg(6, w);
    w = 6;
  }
  for (int i = 0; i < n; ++i) {
    MemOp b = m;
    advance_operand(&b, be ? n - 1 - i : i);
    if (i > 0) g_ops.shr_imm(w, 8, 0);
    g_ops.store_8(&b, w);
  }
  forget_reg(w);
}

void gen_inc_binary_mem(const MemOp &mem, int n, bool big_endian, int delta) {
  MemOp m = mem;
  bool be = big_endian || big_endian_target();
  bool same_order = n == 1 || be == big_endian_target();
  if (same_order && fits_one_access(m, n)) {
    if (n == 4 && (delta > 0 ? g_ops.inc_mem : g_ops.dec_mem)) {
      if (delta > 0) g_ops.inc_mem(&m);
      else g_ops.dec_mem(&m);
      return;
    }
    load_r6_sized(m, n);
    g_ops.add_imm(6, delta, 0);
    forget_reg(6);
    gen_store_sized(&m, 6, n);
    return;
  }
  auto byte_at = [&](int i) {  // i-th byte from the least significant
    MemOp b = m;
    advance_operand(&b, be ? n - 1 - i : i);
    return b;
  };
  if (!no_memory_operands()) {
    MemOp b0 = byte_at(0);
    if (delta > 0) g_ops.add_mem_imm(&b0, 1);
    else g_ops.sub_mem_imm(&b0, 1);
    for (int i = 1; i < n; ++i) {
      MemOp bi = byte_at(i);
      if (delta > 0) g_ops.adc_mem_imm(&bi, 0);
      else g_ops.sbb_mem_imm(&bi, 0);
    }
    return;
  }
  reg_flush(6);
  reg_flush(8);
  MemOp b0 = byte_at(0);
  g_ops.load_u8(6, &b0);
  g_ops.add_imm(6, delta, 0);
  g_ops.store_8(&b0, 6);
  for (int i = 1; i < n; ++i) {
    MemOp bi = byte_at(i);
    g_ops.shr_imm(6, 8, 1);
    g_ops.load_u8(8, &bi);
    g_ops.add_reg(6, 8, 0);
    g_ops.store_8(&bi, 6);
  }
  forget_reg(6);
  forget_reg(8);
}

void gen_store_imm(const MemOp &m, std::int64_t v, int size) {
  if (!fits_one_access(m, size)) {
    // An item the target may not reach in one access: the constant goes
    // out byte by byte in the machine's order.
    reg_flush(8);
    if (size == 4) g_ops.load_imm32(8, v, 1);
    else g_ops.load_imm16(8, v);
    forget_reg(8);
    gen_store_binary(m, 8, size, -1, false);
    return;
  }
  if (v == 0) {
    if (size == 4) g_ops.store_zero32(&m, nullptr);
    else g_ops.store_zero16(&m, nullptr);
    return;
  }
  if (!no_memory_operands()) {
    if (size == 4) g_ops.store_imm32(&m, v);
    else g_ops.store_imm16(&m, v);
    return;
  }
  reg_flush(8);
  if (size == 4) g_ops.load_imm32(8, v, 1);
  else g_ops.load_imm16(8, v);
  forget_reg(8);
  if (size == 4) g_ops.store_32(&m, 8, nullptr);
  else g_ops.store_16(&m, 8, nullptr);
}

void gen_add_binary(const Program &p, unsigned a, unsigned b, int mode, int n, int e, bool is_signed) {
  if (n < 1 || e < 0 || n + e > 8) corrupted();
  MemOp mb, ma;
  gen_operand_location(p, &mb, b, mode, 3, 0, 2, false);
  gen_operand_address_indexed(p, &ma, a, mode, 2, 0, false);
  if (n + e <= g_ops.max_access_size) {
    if (ma.base == 4) {
      reg_flush(2);
      g_ops.move_reg(2, 4);
      forget_reg(2);
      ma.base = 2;
    }
    if (is_signed) gen_load_signed_binary(4, ma, n, 6, true);
    else gen_load_binary(4, ma, n, 6, true);
    gen_load_binary(6, mb, n + e, 2, true);
    g_ops.add_reg(6, 4, 0);
    gen_store_binary(mb, 6, n + e, -1, true);
    forget_reg(6);
    forget_reg(4);
    if (g_state.index.live == 1) g_state.index.live = 0;
    return;
  }
  advance_operand(&ma, n - 1);
  advance_operand(&mb, n + e - 1);
  reg_flush(6);
  if (no_memory_operands()) {
    reg_flush(8);
    reg_flush(5);
    g_ops.load_u8(6, &ma);
    g_ops.load_u8(8, &mb);
    g_ops.add_reg(6, 8, 0);
    g_ops.store_8(&mb, 6);
    for (int i = 1; i < n; ++i) {
      advance_operand(&ma, -1);
      advance_operand(&mb, -1);
      g_ops.shr_imm(6, 8, 0);
      g_ops.load_u8(8, &ma);
      g_ops.add_reg(6, 8, 0);
      g_ops.load_u8(8, &mb);
      g_ops.add_reg(6, 8, 0);
      g_ops.store_8(&mb, 6);
    }
    if (is_signed && e > 0) {
      g_ops.load_s8(5, &ma);
      if (g_ops.extract_field) {
        g_ops.extract_field(5, 5, 8, 8);
      } else {
        g_ops.shr_imm(5, 8, 0);
        g_ops.and_imm(5, 255);
      }
    }
    for (int i = 0; i < e; ++i) {
      advance_operand(&mb, -1);
      g_ops.shr_imm(6, 8, 0);
      if (is_signed) g_ops.add_reg(6, 5, 0);
      g_ops.load_u8(8, &mb);
      g_ops.add_reg(6, 8, 0);
      g_ops.store_8(&mb, 6);
    }
    forget_reg(5);
    forget_reg(8);
  } else {
    g_ops.load_r8(6, &ma);
    g_ops.add_mem_reg(&mb, 6);
    for (int i = 1; i < n; ++i) {
      advance_operand(&ma, -1);
      advance_operand(&mb, -1);
      g_ops.load_r8(6, &ma);
      g_ops.adc_mem_reg(&mb, 6);
    }
    if (e > 0) {
      if (is_signed) g_ops.sign_fill_keep_flags();
      else g_ops.load_imm8(6, 0);
      for (int i = 0; i < e; ++i) {
        advance_operand(&mb, -1);
        g_ops.adc_mem_reg(&mb, 6);
      }
    }
  }
  forget_reg(6);
}

void gen_abs(int reg, int s) {
  if (g_ops.shr_imm_to && g_ops.xor_reg_to) {
    reg_flush(s);
    g_ops.shr_imm_to(s, reg, 8 * g_ops.max_access_size - 1, 1);
    g_ops.xor_reg_to(reg, reg, s);
    g_ops.sub_reg(reg, s, 0);
    forget_reg(reg);
    forget_reg(s);
    return;
  }
  g_ops.cmp_imm(reg, 0, 3);
  std::int64_t l = new_local_label();
  g_ops.branch(3, 0, g_code.pcode_offset, l, 0);
  if (g_ops.neg) {
    g_ops.neg(reg);
  } else {
    reg_flush(s);
    g_ops.clear_reg(s);
    g_ops.sub_reg(s, reg, 0);
    g_ops.move_reg(reg, s);
    forget_reg(s);
  }
  jt_define_label(l);
  forget_reg(reg);
}

bool binary_opcode(int op) {
  switch (op) {
    case 66: case 87: case 109: case 112: case 117: case 146: case 147: case 148: case 149: case 158: case 159:
    case 155: case 160: case 161: case 162: case 163: case 194: case 195: case 196: case 211:
      return true;
    default: return false;
  }
}

void gen_binary_insn(const Program &p, const std::uint8_t *b, long len, std::size_t o) {
  auto w = [&](int at) -> unsigned {
    if (at + 2 > len) corrupted();
    return load_be16(b + at);
  };
  auto byte = [&](int at) -> unsigned {
    if (at + 1 > len) corrupted();
    return b[at];
  };
  int op = b[0];
  unsigned long lo = static_cast<unsigned long>(o);
  const char *name = kOpcodeNames[op];
  unsigned a = w(1);
  std::int64_t next = static_cast<std::int64_t>(o) + len;
  switch (op) {
    case 66: case 109: {  // IncNat4NXI, DecNat4NXI
      list_comment("%06lX: %s [%04X]", lo, name, a);
      MemOp m;
      gen_operand_address_simple(p, &m, a, 1, 3);
      if (!fits_one_access(m, 4)) {
        gen_inc_binary_mem(m, 4, false, op == 66 ? 1 : -1);
      } else if (no_memory_operands()) {
        reg_flush(8);
        g_ops.load_s32(8, &m, nullptr);
        if (op == 66) gen_add_imm(8, 1);
        else if (g_ops.sub_imm) g_ops.sub_imm(8, 1, 0);
        else g_ops.add_imm(8, -1, 0);
        forget_reg(8);
        g_ops.store_32(&m, 8, nullptr);
      } else if (op == 66) {
        g_ops.inc_mem(&m);
      } else {
        g_ops.dec_mem(&m);
      }
      return;
    }
    case 146: case 147: case 148: case 149: {  // IncBin2NX, IncBin2NXI, DecBin2NX, DecBin2NXI
      int mode = (op == 146 || op == 148) ? 0 : 1;
      list_comment(mode ? "%06lX: %s [%04X]" : "%06lX: %s %04X", lo, name, a);
      MemOp m;
      gen_operand_address_simple(p, &m, a, mode, 2);
      gen_inc_binary_mem(m, 2, true, op <= 147 ? 1 : -1);
      return;
    }
    case 162: case 163: {  // IncBinI, DecBinI
      unsigned n = byte(3);
      list_comment("%06lX: %s [%04X] %02X", lo, name, a, n);
      if (n < 1 || n > 8) corrupted();
      MemOp m;
      gen_operand_address_indexed(p, &m, a, 1, 2, 0, false);
      gen_inc_binary_mem(m, static_cast<int>(n), true, op == 162 ? 1 : -1);
      return;
    }
    case 87: case 158: case 159: case 160: {  // AddBin2, AddBin2I, AddBin4, AddBin4I
      unsigned bb = w(3);
      int mode = (op == 87 || op == 159) ? 0 : 1;
      list_comment(mode ? "%06lX: %s [%04X] [%04X]" : "%06lX: %s %04X %04X", lo, name, a, bb);
      gen_add_binary(p, a, bb, mode, (op == 87 || op == 158) ? 2 : 4, 0, false);
      return;
    }
    case 117: case 161: {  // AddBinI, AddUnsBinI
      unsigned bb = w(3), n = byte(5), e = byte(6);
      list_comment("%06lX: %s [%04X] [%04X] %02X %02X", lo, name, a, bb, n, e);
      gen_add_binary(p, a, bb, 1, static_cast<int>(n), static_cast<int>(e), op == 117);
      return;
    }
    case 194: case 195: case 196: {  // MovImm2Nat4I, MovImm4Nat4I, MovImm2Nat2I
      std::int64_t v;
      if (op == 195) {
        if (len < 7) corrupted();
        v = static_cast<std::int32_t>(load_be32(b + 3));
        list_comment("%06lX: %s [%04X] %08lX", lo, name, a, static_cast<unsigned long>(v & 0xFFFFFFFF));
      } else {
        v = op == 194 ? static_cast<std::int16_t>(w(3)) : static_cast<std::int64_t>(w(3));
        list_comment("%06lX: %s [%04X] %04X", lo, name, a, w(3));
      }
      MemOp m;
      gen_operand_address_simple(p, &m, a, 1, 3);
      gen_store_imm(m, v, op == 196 ? 2 : 4);
      return;
    }
    case 112: {  // IncTstBinI
      unsigned t = w(3);
      if (t == 0) {
        list_comment("%06lX: IncTstBinI [%04X] %04X", lo, a, t);
        gen_helper_call1(67, 2, a);
        g_ops.test_result(1, 2);
        g_state.compare_kind = 2;
        return;
      }
      if (2 * static_cast<std::size_t>(t) + 2 > p.desc_bytes) corrupted();
      unsigned top = load_be16(p.desc + 2 * t);
      list_comment("%06lX: IncTstBinI [%04X] %04X (top = %u)", lo, a, t, top);
      g_state.compare_kind = 4;
      jt_add_entry(next, 0);
      MemOp m;
      gen_operand_address_simple(p, &m, a, 1, 2);
      gen_inc_binary_mem(m, 2, true, 1);
      // The counter is register A afterwards, as the interpreter leaves it.
      reg_flush(1);
      gen_load_binary(1, m, 2, 6, true);
      gen_load_rca(rca_base());
      MemOp ra;
      set_operand(&ra, rca_base(), g_ops.item_offset(7), g_ops.ptr_size);
      g_ops.store_16(&ra, 1, "regA");
      g_ops.cmp_imm(1, top, 4);
      forget_reg(1);
      return;
    }
    case 155: {  // IncUnsDecI: the local routine, or incUnsDec under --nohelpers
      unsigned n = byte(3);
      list_comment("%06lX: %s [%04X] %02X", lo, name, a, n);
      if (g_settings.no_helpers) {
        gen_helper_call2(38, 0, a, n);
        return;
      }
      MemOp m;
      gen_operand_location(p, &m, a, 4, 2, 0, 1, false);
      g_state.index = IndexState{};  // the routine changes register 4
      // Register 5 takes the digit count; a live second index there is
      // kept in its work item.
      if (g_state.index2.live == 1) {
        gen_store_work_ptr(5, 5);
        g_state.index2.live = 2;
      }
      reg_flush(5);
      bool delay = g_ops.flags_b & 0x08;
      if (delay) g_ops.load_imm_high(5, n);
      else g_ops.load_imm32(5, n, 0);
      forget_reg(5);
      gen_call_local_routine(kIncUnsDec, next, 1);
      if (delay) g_ops.add_imm_low(5, n);
      return;
    }
    case 211: {  // FastParamI through the runtime's fastParam
      unsigned mode = byte(3);
      list_comment("%06lX: %s <%04X> %02X", lo, name, a, mode);
      gen_helper_call2(92, 0, a, mode);
      return;
    }
    default: corrupted();
  }
}

}  // namespace native
