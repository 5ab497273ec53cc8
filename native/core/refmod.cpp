// RefModI: the start offset and length of a reference modification into
// the work items "refstart"/"refsize" (or the second pair), inline for
// constants and 32-bit loadable items, through refModI otherwise.
#include "native/core/refmod.h"

#include <cstdio>

#include "native/core/arith.h"
#include "native/core/codebuf.h"
#include "native/core/compare.h"
#include "native/core/gen.h"
#include "native/core/index.h"
#include "native/core/jumptable.h"
#include "native/core/program.h"
#include "native/core/state.h"
#include "native/core/targetops.h"

namespace native {
namespace {

// reg *= s (the element size).
void times_element(int reg, int s) {
  if (s == 1) return;
  if (s == 0) {
    g_ops.clear_reg(reg);
  } else if (s == 10 && g_ops.mul_by_10) {
    g_ops.mul_by_10(reg);
  } else {
    reg_flush(2);
    gen_mul_by(reg, 2, s);
    forget_reg(2);
  }
  forget_reg(reg);
}

// reg below 0 (after cmp or a subtraction that set the flags) becomes 0.
void clamp_at_zero(int reg, std::int64_t next) {
  std::int64_t l = new_local_label();
  g_ops.branch(3, 0, next, l, 0);
  g_ops.clear_reg(reg);
  jt_define_label(l);
  forget_reg(reg);
}

}  // namespace

void gen_refmod(const Program &p, const char *prefix, unsigned w1, unsigned w2, unsigned flags, std::int64_t next) {
  char t1[12], t2[12];
  std::snprintf(t1, sizeof t1, (flags & 0x40) ? "%04X" : "<%04X>", w1);
  std::snprintf(t2, sizeof t2, (flags & 0x20) ? "%04X" : "<%04X>", w2);
  list_comment("%s %s %s %02X", prefix, t1, t2, flags);
  bool second = flags & 0x80, start_const = flags & 0x40, length_const = flags & 0x20, end_form = flags & 0x10;
  // An element size of 0 counts as 1, as the runtime's refModI has it.
  int s = (flags & 15) ? static_cast<int>(flags & 15) : 1;
  std::int64_t &remembered = second ? g_state.refsize2 : g_state.refsize;
  int start_item = second ? 13 : 11, size_item = second ? 14 : 12;
  if ((!start_const && !loads_as_int32(p, w1)) || (!length_const && !loads_as_int32(p, w2))) {
    remembered = -1;
    gen_helper_call3(90, 0, w1, w2, flags);
    reset_state();
    g_state.refsize2 = -1;
    return;
  }
  drop_work_vars();
  std::int64_t offset = 0;
  if (start_const) {
    offset = w1 == 0 ? 0 : (static_cast<std::int64_t>(w1) - 1) * s;
    gen_set_work32(start_item, offset);
  } else {
    gen_load_numeric_reg(p, 6, w1, 2, next);
    g_state.index2 = IndexState{};
    // A start below 1 counts as 1.
    if (g_ops.sub_imm) g_ops.sub_imm(6, 1, 1);
    else g_ops.add_imm(6, -1, 1);
    clamp_at_zero(6, next);
    times_element(6, s);
    gen_store_work32(start_item, 6);
  }
  if (length_const) {
    std::int64_t length = static_cast<std::int64_t>(w2) * s;
    if (end_form && !start_const) {
      // The end less the start, never below 0.
      reg_flush(2);
      g_ops.load_imm32(2, length, 0);
      g_ops.sub_reg(2, 6, 1);
      clamp_at_zero(2, next);
      gen_store_work32(size_item, 2);
      remembered = -1;
    } else {
      if (end_form) length = length > offset ? length - offset : 0;
      gen_set_work32(size_item, length);
      remembered = length;
    }
  } else {
    gen_load_numeric_reg(p, 6, w2, 1, next);
    // A negative length counts as 0, and so does an end before the start
    // (the runtime takes the end form from an item too).
    times_element(6, s);
    if (end_form && start_const) {
      if (offset == 0) g_ops.cmp_imm(6, 0, 3);
      else if (g_ops.sub_imm) g_ops.sub_imm(6, offset, 1);
      else g_ops.add_imm(6, -offset, 1);
    } else if (end_form) {
      // The start in bytes back from its work item, register 6 kept.
      reg_flush(2);
      int base = gen_rca_base_for(6, 2);
      MemOp m;
      set_operand(&m, base, g_ops.item_offset(start_item), 4);
      g_ops.load_s32(2, &m, second ? "refstart2" : "refstart");
      forget_reg(2);
      g_ops.sub_reg(6, 2, 1);
    } else {
      g_ops.cmp_imm(6, 0, 3);
    }
    clamp_at_zero(6, next);
    gen_store_work32(size_item, 6);
    remembered = -1;
  }
  int base = gen_rca_base_for(-1, (g_ops.flags_a & 0x10) ? 9 : 6);
  MemOp m;
  set_operand(&m, base, g_ops.item_offset(15), 2);
  if (g_ops.flags_b & 0x04) {
    reg_flush(8);
    g_ops.load_imm16(8, 1);
    g_ops.store_16(&m, 8, "refmod");
    forget_reg(8);
  } else {
    g_ops.store_imm16(&m, 1);
  }
}

}  // namespace native
