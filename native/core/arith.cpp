// Native binary arithmetic: the work variables as the register cache keeps
// them, and Ld32I, St32I, Math32, MathCnst32 with their 64-bit forms,
// inline for the common cases and through the runtime's helpers otherwise.
#include "native/core/arith.h"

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

namespace native {
namespace {


bool big_endian_target() { return g_ops.flags_a & 0x02; }
bool no_memory_operands() { return g_ops.flags_b & 0x04; }
// The second-operand register.
int r0() { return (g_ops.flags_a & 0x40) ? 1 : 5; }

bool holds_var(int r) { return r >= 0 && r < 12 && regState[r].kind == 3; }

MemOp var_at(int base, int n) {
  MemOp m;
  set_operand(&m, base, g_ops.item_offset(18) + 4 * n, 4);
  return m;
}
MemOp xr_at(int base, int n, int half) {
  MemOp m;
  set_operand(&m, base, g_ops.item_offset(17) + 8 * n + (half ? 4 : 0), 4);
  return m;
}
MemOp work_at(int base, int item) {
  MemOp m;
  set_operand(&m, base, g_ops.item_offset(item), 4);
  return m;
}

// reg = -reg, s a scratch where the target has no negate.
void negate(int reg, int s) {
  if (g_ops.neg) {
    g_ops.neg(reg);
  } else {
    reg_flush(s);
    g_ops.clear_reg(s);
    g_ops.sub_reg(s, reg, 0);
    g_ops.move_reg(reg, s);
    forget_reg(s);
  }
  forget_reg(reg);
}

// Writes back and forgets r when it holds a work variable.
void drop_var(int r) {
  if (!holds_var(r)) return;
  write_back_work_var(r);
  forget_reg(r);
}

// Register r is about to be changed: a work variable in it is written
// back, a live index in it stored to its work item.
void claim_reg(int r) {
  drop_var(r);
  if (r == 4 && g_state.index.live == 1) {
    gen_store_work_ptr(4, 4);
    g_state.index.live = 2;
  }
  bool edi = r == 5 || ((g_ops.flags_a & 0x40) && r == 3);
  if (edi && g_state.index2.live == 1) {
    gen_store_work_ptr(5, 5);
    g_state.index2.live = 2;
  }
  reg_flush(r);
}

const Program::Descriptor &desc_of(const Program &p, unsigned n) {
  if (n == 0 || n >= p.descriptors.size()) corrupted();
  return p.descriptors[n];
}

}  // namespace

void write_back_work_var(int reg) {
  if (!holds_var(reg) || !regState[reg].modified) return;
  int n = regState[reg].variable;
  int base = gen_rca_base_for(reg, 4);
  MemOp m = var_at(base, n);
  char sym[8];
  std::snprintf(sym, sizeof sym, "r%d", n);
  g_ops.store_32(&m, reg, sym);
  regState[reg].modified = false;
}

void drop_work_vars() {
  for (int r = 0; r < 12; ++r) drop_var(r);
}

void load_work_var(int reg, int n) {
  if (holds_var(reg) && regState[reg].variable == n) return;
  drop_var(reg);
  reg_flush(reg);
  for (int o = 0; o < 12; ++o) {
    if (o == reg || !holds_var(o) || regState[o].variable != n) continue;
    g_ops.move_reg(reg, o);
    RegEntry e = regState[o];
    if (e.modified) forget_reg(o);
    regState[reg] = e;
    return;
  }
  int base = -1;
  if (g_ops.flags_a & 0x10) {
    base = gen_rca_base_for(reg, 9);
  } else if (g_settings.optimize_regs) {
    for (int i = 0; i < 12; ++i)
      if (regState[i].kind == 1 && regState[i].item == 3) { base = i; break; }
  }
  if (base < 0) {
    gen_load_rca(reg);
    base = reg;
  }
  MemOp m = var_at(base, n);
  char sym[8];
  std::snprintf(sym, sizeof sym, "r%d", n);
  g_ops.load_s32(reg, &m, sym);
  forget_reg(reg);
  if (g_settings.optimize_regs) regState[reg] = RegEntry{3, 0, 0, 0, n, false};
}

int find_work_var(int n) {
  for (int r = 0; r < 12; ++r)
    if (holds_var(r) && regState[r].variable == n) return r;
  load_work_var(6, n);
  return 6;
}

void store_work_var(int n, int reg) {
  // The register's old variable was written back before its value changed
  // (write_back_work_var); one still marked modified is stored here.
  if (holds_var(reg) && regState[reg].variable != n) write_back_work_var(reg);
  // Other copies of r<n> are stale now.
  for (int o = 0; o < 12; ++o)
    if (o != reg && holds_var(o) && regState[o].variable == n) forget_reg(o);
  if (g_settings.optimize_regs) {
    regState[reg] = RegEntry{3, 0, 0, 0, n, true};
    return;
  }
  int base = gen_rca_base_for(reg, 4);
  MemOp m = var_at(base, n);
  char sym[8];
  std::snprintf(sym, sizeof sym, "r%d", n);
  g_ops.store_32(&m, reg, sym);
  forget_reg(reg);
}

void gen_load_xr_half(int reg, int n, int half) {
  write_back_work_var(reg);
  int base = gen_rca_base_for(reg, 3);
  reg_flush(reg);
  MemOp m = xr_at(base, n, half);
  char sym[8];
  std::snprintf(sym, sizeof sym, "xr%d%c", n, half ? 'l' : 'h');
  g_ops.load_s32(reg, &m, sym);
  forget_reg(reg);
}

void gen_store_xr_half(int n, int half) {
  int base = gen_rca_base_for(6, 3);
  MemOp m = xr_at(base, n, half);
  char sym[8];
  std::snprintf(sym, sizeof sym, "xr%d%c", n, half ? 'l' : 'h');
  g_ops.store_32(&m, 6, sym);
}

void gen_set_work32(int item, std::int64_t value) {
  int base = gen_rca_base_for(-1, (g_ops.flags_a & 0x10) ? 9 : 6);
  MemOp m = work_at(base, item);
  if (value == 0) {
    g_ops.store_zero32(&m, item_name(item));
  } else if (g_ops.store_imm32 && !no_memory_operands()) {
    g_ops.store_imm32(&m, value);
  } else {
    reg_flush(8);
    g_ops.load_imm32(8, value, 0);
    g_ops.store_32(&m, 8, item_name(item));
    forget_reg(8);
  }
}

void gen_store_work32(int item, int reg) {
  int base = gen_rca_base_for(reg, reg == 6 ? 2 : ((g_ops.flags_a & 0x10) ? 9 : 6));
  MemOp m = work_at(base, item);
  g_ops.store_32(&m, reg, item_name(item));
}

void gen_clear_refmod() {
  int base = gen_rca_base_for(-1, (g_ops.flags_a & 0x10) ? 9 : 6);
  MemOp m = work_at(base, 15);
  g_ops.store_zero16(&m, "refmod");
}

namespace {

bool unsigned_store_type(int t) { return t == 16 || t == 17 || t == 20 || t == 21 || t == 29; }

// The first local store routine of a display or packed type, or -1.
int store_routine_first(int t) {
  switch (t) {
    case 16: return kStore32NSU;
    case 18: return kStore32NSS;
    case 20: return kStore32NCU;
    case 22: return kStore32NCS;
    case 24: return kStore32NIS;
    case 26: return kStore32NPS;
    case 29: return kStore32NPP;
    default: return -1;
  }
}
// The runtime's store helpers by type: 32-bit, 64-bit.
int store_helper(int t, bool wide) {
  switch (t) {
    case 16: return wide ? 118 : 112;
    case 18: return wide ? 120 : 119;
    case 20: return wide ? 114 : 108;
    case 22: return wide ? 113 : 107;
    case 24: return wide ? 115 : 109;
    case 26: return wide ? 117 : 111;
    case 29: return wide ? 116 : 110;
    default: return -1;
  }
}

void helper(int n, int count, std::int64_t a, std::int64_t b) {
  if (count == 1) gen_helper_call1(n, 0, a);
  else gen_helper_call2(n, 0, a, b);
  reset_state();
}

void gen_ld32(const Program &p, unsigned d, int n, std::int64_t next) {
  if (g_settings.no_native_bin_math || !loads_as_int32(p, d)) return helper(98, 2, n, d);
  int reg = n == 0 ? r0() : 6;
  drop_var(reg);
  gen_load_numeric_reg(p, reg, d, 1, next);
  store_work_var(n, reg);
}

void gen_st32(const Program &p, unsigned d, unsigned x, std::int64_t next) {
  int n = x & 0x7F;
  bool abs_wanted = !(x & 0x80);
  if (g_settings.no_native_bin_math || g_settings.object_version < 73) return helper(99, 2, d, x);
  const Program::Descriptor &desc = desc_of(p, d);
  int t = desc.type;
  if (store_routine_first(t) >= 0) {
    bool digits_ok = desc.digits >= 1 && desc.digits <= 18 && desc.size >= 1;
    bool local = g_ops.mul_high_shift && digits_ok;
    int helper_n = store_helper(t, false);
    // Before the helper call everything is written back and the indexes
    // stored, so that nothing is loaded over the value once it is in a
    // register.
    if (!local) flush_all_regs();
    for (int r : {2, 3}) drop_var(r);
    MemOp m;
    gen_operand_address_indexed(p, &m, d, 5, 3, 0, false);
    int r = find_work_var(n);
    write_back_work_var(r);
    if (abs_wanted && unsigned_store_type(t)) gen_abs(r, no_memory_operands() ? 8 : 2);
    if (local) {
      g_state.index = IndexState{};
      drop_work_vars();
      if (r != 6) {
        reg_flush(6);
        g_ops.move_reg(6, r);
      }
      forget_reg(6);
      gen_call_local_routine(store_routine_first(t) + desc.digits - 1, next, 0);
    } else {
      ArgList l;
      arg_list_clear(&l);
      arg_list_add_reg(&l, 3, g_ops.ptr_size);
      arg_list_add_imm(&l, desc.digits);
      arg_list_add_reg(&l, r, 4);
      g_state.index = IndexState{};
      g_ops.call_helper_list(helper_n, kHelperNames[helper_n], 0, &l);
      reset_state();
    }
    drop_work_vars();
    return;
  }
  if ((t == 21 || t == 30 || t == 17 || t == 31) && desc.size >= 1 && desc.size <= 4) {
    int areg = 2;
    for (int c : {2, 3})
      if (regState[c].kind == 5 && regState[c].number == static_cast<int>(d) && regState[c].offset == 0) {
        areg = c;
        break;
      }
    drop_var(areg);
    MemOp m;
    gen_operand_address_indexed(p, &m, d, 2, areg, 0, false);
    int r = find_work_var(n);
    write_back_work_var(r);
    if (abs_wanted && (t == 17 || t == 21)) gen_abs(r, no_memory_operands() ? 8 : 3);
    gen_store_binary(m, r, static_cast<int>(desc.size), -1, t == 21 || t == 30);
    forget_reg(r);
    drop_work_vars();
    return;
  }
  helper(99, 2, d, x);
  drop_work_vars();
}

// Loads r<y> into register 6 and r<x> into R0, each written back first so
// that the operation may change either.
void load_operands(int y, int x) {
  load_work_var(6, y);
  load_work_var(r0(), x);
  write_back_work_var(6);
  write_back_work_var(r0());
}

void gen_math32(unsigned w) {
  g_state.compare_kind = 6;
  int op = w & 15, z = (w >> 4) & 15, y = (w >> 8) & 15, x = (w >> 12) & 15;
  if (g_settings.no_native_bin_math) return helper(100, 1, w, 0);
  int R0 = r0();
  switch (op) {
    case 0: case 1:
      load_operands(y, x);
      if (op == 0) g_ops.add_reg(6, R0, 0);
      else g_ops.sub_reg(6, R0, 0);
      forget_reg(6);
      drop_var(R0);
      store_work_var(z, 6);
      return;
    case 2: case 12:
      if (op == 2 ? !g_ops.imul_reg : !g_ops.mul_reg) break;
      load_operands(y, x);
      if (g_ops.mul_high_reg >= 0) drop_var(g_ops.mul_high_reg);
      drop_var(R0);
      if (op == 2) g_ops.imul_reg(R0);
      else g_ops.mul_reg(R0);
      forget_reg(6);
      forget_reg(R0);
      if (g_ops.mul_high_reg >= 0) forget_reg(g_ops.mul_high_reg);
      store_work_var(z, 6);
      return;
    case 4: case 6: case 9: {
      int cond = op == 4 ? 1 : op == 6 ? 3 : 2;
      load_operands(y, x);
      // Written back above; the compare itself changes nothing.
      drop_var(6);
      drop_var(R0);
      g_ops.cmp_reg(6, R0, cond);
      g_state.compare_kind = cond;
      return;
    }
    default: break;
  }
  helper(100, 1, w, 0);
}

void gen_mathcnst32(unsigned w) {
  int op = w & 15, z = (w >> 4) & 15;
  std::int64_t c = static_cast<std::int8_t>(w >> 8);
  if (g_settings.no_native_bin_math) return helper(101, 1, w, 0);
  // Takes r<z> into a register the operation may change.
  auto take = [&]() {
    int r = find_work_var(z);
    write_back_work_var(r);
    forget_reg(r);
    return r;
  };
  switch (op) {
    case 0: {
      int r = find_work_var(z);
      if (c != 0) {
        write_back_work_var(r);
        g_ops.add_imm(r, c, 0);
        forget_reg(r);
      }
      store_work_var(z, r);
      return;
    }
    case 1: {
      if (c < 0) {
        int r = take();
        gen_add_imm(r, -c);
        negate(r, 3);
        store_work_var(z, r);
        return;
      }
      int R0 = r0();
      drop_var(6);
      reg_flush(6);
      g_ops.load_imm32(6, c, 0);
      load_work_var(R0, z);
      g_ops.sub_reg(6, R0, 0);
      drop_var(R0);
      store_work_var(z, 6);
      return;
    }
    case 2: {
      claim_reg(3);
      int r = take();
      gen_mul_by(r, 3, c < 0 ? -c : c);
      forget_reg(3);
      if (c < 0) negate(r, 3);
      forget_reg(r);
      store_work_var(z, r);
      return;
    }
    case 3: {
      std::int64_t a = c < 0 ? -c : c;
      int k = -1;
      for (int i = 0; i <= 7; ++i)
        if (a == (std::int64_t{1} << i)) k = i;
      if (k < 0) break;
      claim_reg(3);
      int r = take();
      if (k >= 1) {
        int bits = 8 * g_ops.max_access_size;
        // Register 3 becomes 2^k - 1 for a negative value, else 0: added
        // before the arithmetic shift it truncates toward zero.
        g_ops.move_reg(3, r);
        g_ops.shr_imm(3, bits - 1, 1);
        g_ops.shr_imm(3, bits - k, 0);
        g_ops.add_reg(r, 3, 0);
        g_ops.shr_imm(r, k, 1);
        forget_reg(3);
      }
      if (c < 0) negate(r, 3);
      forget_reg(r);
      store_work_var(z, r);
      return;
    }
    case 5: {
      std::uint32_t mult = 1;
      for (std::int64_t i = 0; i < c; ++i) mult *= 10u;
      claim_reg(3);
      int r = take();
      gen_mul_by(r, 3, static_cast<std::int32_t>(mult));
      forget_reg(3);
      forget_reg(r);
      store_work_var(z, r);
      return;
    }
    default: break;
  }
  helper(101, 1, w, 0);
}

void gen_ld64(const Program &p, unsigned d, int n, std::int64_t next) {
  if (g_settings.no_native_bin_math) return helper(94, 2, n, d);
  const Program::Descriptor &desc = desc_of(p, d);
  if (loads_as_int32(p, d)) {
    drop_var(6);
    gen_load_numeric_reg(p, 6, d, 1, next);
    gen_store_xr_half(n, 1);
    bool is_signed = desc.type == 18 || desc.type == 22 || desc.type == 24 || desc.type == 26 || desc.type == 30 ||
                     desc.type == 31;
    if (is_signed) {
      g_ops.shr_imm(6, 31, 1);
      gen_store_xr_half(n, 0);
    } else {
      int base = gen_rca_base_for(6, (g_ops.flags_a & 0x10) ? 9 : 3);
      MemOp m = xr_at(base, n, 0);
      char sym[8];
      std::snprintf(sym, sizeof sym, "xr%dh", n);
      g_ops.store_zero32(&m, sym);
    }
    forget_reg(6);
    return;
  }
  if ((desc.type == 21 || desc.type == 30) && desc.size >= 1 && desc.size < 9) {
    for (int r : {2, 3, 6}) {
      drop_var(r);
      reg_flush(r);
    }
    MemOp m;
    gen_operand_address_indexed(p, &m, d, 2, 2, 0, false);
    int high = static_cast<int>(desc.size) - 4;
    if (desc.type == 30) gen_load_signed_binary(6, m, high, 3, true);
    else gen_load_binary(6, m, high, 3, true);
    forget_reg(3);
    gen_store_xr_half(n, 0);
    advance_operand(&m, high);
    gen_load_binary(6, m, 4, 3, true);
    forget_reg(3);
    gen_store_xr_half(n, 1);
    forget_reg(6);
    return;
  }
  helper(94, 2, n, d);
}

void gen_st64(const Program &p, unsigned d, unsigned x) {
  int n = x & 0x7F;
  bool abs_flag = !(x & 0x80);
  if (g_settings.no_native_bin_math) return helper(95, 2, d, x);
  const Program::Descriptor &desc = desc_of(p, d);
  int t = desc.type;
  int rbase = (g_ops.flags_a & 0x10) ? 9 : 3;
  if (store_routine_first(t) >= 0) {
    bool abs_wanted = abs_flag && unsigned_store_type(t);
    if (abs_wanted && !(g_ops.max_access_size == 8 && big_endian_target())) return helper(95, 2, d, x);
    flush_all_regs();
    MemOp m;
    gen_operand_address_indexed(p, &m, d, 5, 2, 0, false);
    int base = gen_rca_base_for(2, rbase);
    char sym[8];
    std::snprintf(sym, sizeof sym, "xr%d", n);
    MemOp xr;
    set_operand(&xr, base, g_ops.item_offset(17) + 8 * n, 8);
    if (abs_wanted) {
      reg_flush(6);
      g_ops.load_64(6, &xr, sym);
      g_ops.cmp_imm(6, 0, 3);
      std::int64_t l = new_local_label();
      g_ops.branch(3, 0, g_code.pcode_offset, l, 0);
      negate(6, 3);
      g_ops.store_64(&xr, 6, sym);
      jt_define_label(l);
      forget_reg(6);
    }
    if (g_ops.load_address) {
      if (base != 3) reg_flush(3);
      g_ops.load_address(3, &xr, sym);
    } else {
      reg_flush(3);
      g_ops.move_reg(3, base);
      gen_add_imm(3, xr.disp);
    }
    forget_reg(3);
    int h = store_helper(t, true);
    ArgList l;
    arg_list_clear(&l);
    arg_list_add_reg(&l, 2, g_ops.ptr_size);
    arg_list_add_imm(&l, desc.digits);
    arg_list_add_reg(&l, 3, g_ops.ptr_size);
    g_ops.call_helper_list(h, kHelperNames[h], 0, &l);
    reset_state();
    return;
  }
  if ((t == 21 || t == 30 || t == 17 || t == 31) && desc.size >= 1 && desc.size < 5) {
    for (int r : {2, 3, 6}) {
      drop_var(r);
      reg_flush(r);
    }
    MemOp m;
    gen_operand_address_indexed(p, &m, d, 2, 2, 0, false);
    gen_load_xr_half(6, n, 1);
    if (abs_flag && (t == 17 || t == 21)) {
      gen_load_xr_half(3, n, 0);
      g_ops.cmp_imm(3, 0, 3);
      std::int64_t l = new_local_label();
      g_ops.branch(3, 0, g_code.pcode_offset, l, 0);
      negate(6, 3);
      jt_define_label(l);
      forget_reg(3);
    }
    gen_store_binary(m, 6, static_cast<int>(desc.size), -1, t == 21 || t == 30);
    forget_reg(6);
    return;
  }
  helper(95, 2, d, x);
}

// Registers 6 and 4 take the operands of the 64-bit forms: whatever they
// hold is written back first, and a live first index is stored.
void claim_math64_regs() {
  claim_reg(4);
  claim_reg(6);
}

void gen_math64(const Program &p, unsigned w, std::int64_t next) {
  g_state.compare_kind = 6;
  int op = w & 15, z = (w >> 4) & 15, y = (w >> 8) & 15, x = (w >> 12) & 15;
  if (g_settings.no_native_bin_math) return helper(96, 1, w, 0);
  switch (op) {
    case 0: case 1: {
      if (op == 0 ? !g_ops.adc_reg : !g_ops.sbb_reg) break;
      claim_math64_regs();
      // The carry of the low words goes into the high words: nothing
      // between the two changes the flags.
      gen_load_xr_half(6, y, 1);
      gen_load_xr_half(4, x, 1);
      if (op == 0) g_ops.add_reg(6, 4, 1);
      else g_ops.sub_reg(6, 4, 1);
      gen_store_xr_half(z, 1);
      gen_load_xr_half(6, y, 0);
      gen_load_xr_half(4, x, 0);
      if (op == 0) g_ops.adc_reg(6, 4, 0);
      else g_ops.sbb_reg(6, 4, 0);
      gen_store_xr_half(z, 0);
      forget_reg(6);
      forget_reg(4);
      return;
    }
    case 4: {
      claim_math64_regs();
      gen_load_xr_half(6, y, 1);
      gen_load_xr_half(4, x, 1);
      g_ops.cmp_reg(6, 4, 1);
      jt_add_entry(next, 0);
      g_ops.branch(1, 0, next, next, 0);
      gen_load_xr_half(6, y, 0);
      gen_load_xr_half(4, x, 0);
      g_ops.cmp_reg(6, 4, 1);
      forget_reg(6);
      forget_reg(4);
      g_state.compare_kind = 1;
      return;
    }
    case 6: case 9: {
      if (next + 3 > static_cast<std::int64_t>(p.code_size)) break;
      const std::uint8_t *j = p.code + next;
      if (j[0] != 32 && j[0] != 28) break;
      bool jc = j[0] == 32;
      std::int64_t target = next + 3 + static_cast<std::int16_t>(load_be16(j + 1));
      std::int64_t after = next + 3;
      int k1 = (op == 6) == jc ? 3 : 2, k2 = k1 == 3 ? 2 : 3, k3 = op == 6 ? 5 : 4;
      claim_math64_regs();
      gen_load_xr_half(6, y, 0);
      gen_load_xr_half(4, x, 0);
      g_ops.cmp_reg(6, 4, k1);
      jt_add_entry(target, 0);
      g_ops.branch(k1, 1, next, target, 0);
      jt_add_entry(after, 0);
      g_ops.branch(k2, 1, next, after, 0);
      gen_load_xr_half(6, y, 1);
      gen_load_xr_half(4, x, 1);
      g_ops.cmp_reg(6, 4, k3);
      forget_reg(6);
      forget_reg(4);
      g_state.compare_kind = k3;
      return;
    }
    default: break;
  }
  helper(96, 1, w, 0);
}

void gen_mathcnst64(unsigned w) {
  int op = w & 15, z = (w >> 4) & 15;
  std::int64_t c = static_cast<std::int8_t>(w >> 8);
  if (g_settings.no_native_bin_math) return helper(97, 1, w, 0);
  if (op == 0 && g_ops.adc_imm) {
    claim_math64_regs();
    gen_load_xr_half(6, z, 1);
    g_ops.add_imm(6, c, 1);
    forget_reg(6);
    gen_store_xr_half(z, 1);
    gen_load_xr_half(6, z, 0);
    g_ops.adc_imm(6, c < 0 ? -1 : 0, 0);
    forget_reg(6);
    gen_store_xr_half(z, 0);
    return;
  }
  if (op == 1 && c >= 0 && g_ops.sbb_reg) {
    claim_math64_regs();
    g_ops.load_imm32(6, c, 0);
    gen_load_xr_half(4, z, 1);
    g_ops.sub_reg(6, 4, 1);
    gen_store_xr_half(z, 1);
    g_ops.load_imm32(6, 0, 0);
    gen_load_xr_half(4, z, 0);
    g_ops.sbb_reg(6, 4, 0);
    gen_store_xr_half(z, 0);
    forget_reg(6);
    forget_reg(4);
    return;
  }
  helper(97, 1, w, 0);
}

}  // namespace

bool arith_opcode(int op) { return op >= 216 && op <= 223; }

void gen_arith_insn(const Program &p, const std::uint8_t *b, long len, std::size_t o) {
  if (len < 3) corrupted();
  int op = b[0];
  unsigned a = load_be16(b + 1);
  unsigned long lo = static_cast<unsigned long>(o);
  const char *name = kOpcodeNames[op];
  std::int64_t next = static_cast<std::int64_t>(o) + len;
  bool descriptor_form = op == 216 || op == 217 || op == 220 || op == 221;
  if (descriptor_form) {
    if (len < 4) corrupted();
    list_comment("%06lX: %s <%04X> %02X", lo, name, a, b[3]);
    desc_of(p, a);
    // Sixteen work variables of each width.
    if ((b[3] & 0x7F) > 15) corrupted();
  } else {
    list_comment("%06lX: %s: %04X", lo, name, a);
  }
  switch (op) {
    case 220: gen_ld32(p, a, b[3] & 15, next); return;
    case 221: gen_st32(p, a, b[3], next); return;
    case 222: gen_math32(a); return;
    case 223: gen_mathcnst32(a); return;
    case 216: gen_ld64(p, a, b[3] & 15, next); return;
    case 217: gen_st64(p, a, b[3]); return;
    case 218: gen_math64(p, a, next); return;
    case 219: gen_mathcnst64(a); return;
    default: corrupted();
  }
}

}  // namespace native
