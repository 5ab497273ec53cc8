// Runtime helper calls, register write-back and the work items of the
// runtime's records.
#include <cstdarg>
#include <cstdio>

#include "native/core/gen.h"
#include "native/core/state.h"
#include "native/core/targetops.h"

namespace native {
namespace {

int rca_base() { return (g_ops.flags_a & 0x10) ? 9 : 6; }

MemOp item_at(int base, int item) {
  MemOp m;
  set_operand(&m, base, g_ops.item_offset(item), 4);
  return m;
}

void load_ptr(int reg, const MemOp &m, const char *sym) {
  if (g_ops.word_size == 8 && g_ops.load_64) g_ops.load_64(reg, &m, sym);
  else g_ops.load_32(reg, &m, sym);
}
void store_ptr(const MemOp &m, int reg, const char *sym) {
  if (g_ops.word_size == 8 && g_ops.store_64) g_ops.store_64(&m, reg, sym);
  else g_ops.store_32(&m, reg, sym);
}

// Index registers live only in their register are stored to their items.
void store_live_indexes() {
  if (g_state.index.live == 1) {
    gen_load_rca(rca_base());
    store_ptr(item_at(rca_base(), 4), 4, "index");
    g_state.index.live = 2;
  }
  if (g_state.index2.live == 1) {
    gen_load_rca(rca_base());
    store_ptr(item_at(rca_base(), 5), 5, "index2");
    g_state.index2.live = 2;
  }
}

void after_call() {
  forget_reg(-1);
  g_state.index.align = g_state.index2.align = 0;
  for (int &a : g_state.saved_align) a = 0;
}

}  // namespace

namespace {
// A register may take "rca" unless it is the one to keep, holds the only
// copy of a work variable, or holds a live index (on IA-32 registers 3
// and 5 are one machine register).
bool free_for_rca(int r, int keep) {
  if (r < 0 || r > 11 || r == keep) return false;
  if (regState[r].kind == 3 && regState[r].modified) return false;
  if (r == 4 && g_state.index.live == 1) return false;
  bool edi = r == 5 || ((g_ops.flags_a & 0x40) && r == 3);
  if (edi && g_state.index2.live == 1) return false;
  return true;
}
}  // namespace

int gen_rca_base_for(int keep, int prefer) {
  if (g_ops.flags_a & 0x10) {
    gen_load_rca(9);
    return 9;
  }
  for (int i = 0; i < 12; ++i)
    if (i != keep && regState[i].kind == 1 && regState[i].item == 3) return i;
  int base = 0;
  for (int c : {prefer, 4, 0, 2})
    if (free_for_rca(c, keep)) { base = c; break; }
  gen_load_rca(base);
  return base;
}

void reg_flush(int r) {
  if (r < 0 || r > 11) return;
  RegEntry &e = regState[r];
  if (e.kind == 3 && e.modified) {
    int base = gen_rca_base_for(r, 4);
    MemOp m;
    set_operand(&m, base, g_ops.item_offset(18) + 4 * e.variable, 4);
    char sym[8];
    std::snprintf(sym, sizeof sym, "r%d", e.variable);
    g_ops.store_32(&m, r, sym);
  }
  forget_reg(r);
}

void flush_all_regs() {
  store_live_indexes();
  for (int r = 0; r < 12; ++r)
    if (regState[r].kind != 0 && regState[r].modified) reg_flush(r);
}

void gen_helper_call(int n, unsigned mode, int count, const std::int64_t *a) {
  flush_all_regs();
  const char *name = n >= 0 && n < kServiceTableSize && kHelperNames[n] ? kHelperNames[n] : "";
  switch (count) {
    case 0: g_ops.call_helper(n, name, mode, 0); break;
    case 1: g_ops.call_helper(n, name, mode, 1, a[0]); break;
    case 2: g_ops.call_helper(n, name, mode, 2, a[0], a[1]); break;
    case 3: g_ops.call_helper(n, name, mode, 3, a[0], a[1], a[2]); break;
    default: g_ops.call_helper(n, name, mode, 4, a[0], a[1], a[2], a[3]); break;
  }
  after_call();
}
void gen_helper_call0(int n, unsigned mode) { gen_helper_call(n, mode, 0, nullptr); }
void gen_helper_call1(int n, unsigned mode, std::int64_t a) { gen_helper_call(n, mode, 1, &a); }
void gen_helper_call2(int n, unsigned mode, std::int64_t a, std::int64_t b) {
  std::int64_t v[] = {a, b};
  gen_helper_call(n, mode, 2, v);
}
void gen_helper_call3(int n, unsigned mode, std::int64_t a, std::int64_t b, std::int64_t c) {
  std::int64_t v[] = {a, b, c};
  gen_helper_call(n, mode, 3, v);
}
void gen_helper_call4(int n, unsigned mode, std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d) {
  std::int64_t v[] = {a, b, c, d};
  gen_helper_call(n, mode, 4, v);
}

void gen_load_rca(int r) {
  if (regState[r].kind == 1 && regState[r].item == 3) return;
  reg_flush(r);
  g_ops.load_frame_item(r, 3);
  regState[r] = RegEntry{1, 0, 0, 3, 0, false};
}

void gen_load_work_ptr(int reg, int item) {
  int base = rca_base();
  gen_load_rca(base);
  if (reg != base) reg_flush(reg);
  load_ptr(reg, item_at(base, item), item_name(item));
  forget_reg(reg);
}

void gen_store_work_ptr(int item, int reg) {
  int base = reg == 6 ? 2 : rca_base();
  gen_load_rca(base);
  store_ptr(item_at(base, item), reg, item_name(item));
}

void gen_load_work32(int reg, int item) {
  int base = rca_base();
  gen_load_rca(base);
  if (reg != base) reg_flush(reg);
  MemOp m = item_at(base, item);
  g_ops.load_s32(reg, &m, item_name(item));
  forget_reg(reg);
}

void gen_load_regA(int reg) {
  int base = rca_base();
  gen_load_rca(base);
  if (reg != base) reg_flush(reg);
  MemOp m = item_at(base, 7);
  g_ops.load_u16(reg, &m, "regA");
  forget_reg(reg);
}

void gen_load_ptinfo_item(int reg, int hint, int item) {
  int b = (g_ops.flags_a & 0x08) ? 10 : hint;
  if (b != 10 && regState[hint].kind == 3 && regState[hint].modified) b = reg;
  if (!(regState[b].kind == 1 && regState[b].item == 2)) {
    reg_flush(b);
    g_ops.load_frame_item(b, 2);
    regState[b] = RegEntry{1, 0, 0, 2, 0, false};
  }
  if (reg != b) reg_flush(reg);
  load_ptr(reg, item_at(b, item), item_name(item));
  forget_reg(reg);
}

}  // namespace native
