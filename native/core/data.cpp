// Operand addressing, fills and copies: the data side of the moves and fill
// instructions.
#include <cstdint>

#include "native/core/data.h"
#include "native/core/fail.h"
#include "native/core/codebuf.h"
#include "native/core/gen.h"
#include "native/core/jumptable.h"
#include "native/core/program.h"
#include "native/core/state.h"
#include "native/core/targetops.h"

namespace native {
namespace {


constexpr int kDseg0 = 4, kIndirects = 5, kStdDescFrame = -1;
constexpr int kPtinfoTemp = 103, kPtinfoStdDesc = 104;
constexpr std::int64_t kPlainOffsetLimit = 65534;

int rca_base() { return (g_ops.flags_a & 0x10) ? 9 : 6; }
bool holds_frame_item(int reg, int item) { return regState[reg].kind == 1 && regState[reg].item == item; }

void hold_frame_item(int reg, int item) {
  if (holds_frame_item(reg, item)) return;
  reg_flush(reg);
  g_ops.load_frame_item(reg, item);
  regState[reg] = RegEntry{1, 0, 0, item, 0, false};
}

void load_pointer(int reg, const MemOp &m, const char *sym) {
  if (g_ops.word_size == 8 && g_ops.load_64) g_ops.load_64(reg, &m, sym);
  else g_ops.load_32(reg, &m, sym);
}

void add_offset(int reg, std::int64_t k) {
  if (k != 0) g_ops.add_imm(reg, k, 0);
}

// The alignment an address kind and value allow: byte-aligned kinds say
// nothing beyond 1.
int entry_alignment(std::uint16_t kind, std::int64_t value) {
  return (kind & 7) == 1 ? 1 : natural_alignment(value);
}

const Program::Descriptor &descriptor(const Program &p, unsigned n) {
  if (n == 0 || n >= p.descriptors.size()) corrupted();
  return p.descriptors[n];
}
void check_indirect(const Program &p, unsigned n) {
  if (n == 0 || n >= p.indirect_values.size() || n >= p.indirect_kinds.size()) corrupted();
}

// A stored index is taken back into its register, and its work item
// cleared so that a runtime helper does not apply it a second time.
void reload_stored_index(int which) {
  IndexState &s = which == 1 ? g_state.index : g_state.index2;
  if (s.live != 2) return;
  int reg = which == 1 ? 4 : 5, item = which == 1 ? 4 : 5;
  gen_load_work_ptr(reg, item);
  int base = rca_base();
  gen_load_rca(base);
  MemOp m;
  set_operand(&m, base, g_ops.item_offset(item), 4);
  const char *sym = which == 1 ? "index" : "index2";
  if (g_ops.word_size == 8 && g_ops.store_zero64) g_ops.store_zero64(&m, sym);
  else g_ops.store_zero32(&m, sym);
  s.live = 1;
}

// The pattern register of a fill holds b repeated over w bytes.
void load_pattern(int w, int b) {
  std::int64_t v = b & 0xFF;
  reg_flush(6);
  if (w == 1) g_ops.load_imm8(6, v);
  else if (w == 2) g_ops.load_imm16(6, v * 0x0101);
  else g_ops.load_imm32(6, v * 0x01010101, 0);
  forget_reg(6);
}

void store_width(const MemOp &m, int reg, int w) {
  if (w == 1) g_ops.store_8(&m, reg);
  else if (w == 2) g_ops.store_16(&m, reg, nullptr);
  else if (w == 8 && g_ops.store_64) g_ops.store_64(&m, reg, nullptr);
  else g_ops.store_32(&m, reg, nullptr);
}
void load_width(int reg, const MemOp &m, int w) {
  if (w == 1) g_ops.load_u8(reg, &m);
  else if (w == 2) g_ops.load_r16(reg, &m, nullptr);
  else if (w == 8 && g_ops.load_64) g_ops.load_64(reg, &m, nullptr);
  else g_ops.load_32(reg, &m, nullptr);
}

// One store of an immediate of w bytes.
void store_immediate(const MemOp &m, int w, std::int64_t v) {
  if (g_ops.flags_b & 0x04) {
    reg_flush(8);
    if (w == 1) g_ops.load_imm8(8, v);
    else if (w == 2) g_ops.load_imm16(8, v);
    else g_ops.load_imm32(8, v, 0);
    forget_reg(8);
    store_width(m, 8, w);
    return;
  }
  if (w == 1) {
    if (v == 0) g_ops.store_zero8(&m, nullptr);
    else g_ops.store_imm8(&m, v);
  } else if (w == 2) {
    if (v == 0) g_ops.store_zero16(&m, nullptr);
    else g_ops.store_imm16(&m, v);
  } else {
    if (v == 0) g_ops.store_zero32(&m, nullptr);
    else g_ops.store_imm32(&m, v);
  }
}

// Pieces of at most w bytes from the pattern register over n bytes.
void fill_from_register(MemOp m, std::int64_t n, int w) {
  while (n > 0) {
    int piece = w;
    while (piece > n) piece /= 2;
    store_width(m, 6, piece);
    advance_operand(&m, piece);
    n -= piece;
  }
}

// Straight-line copy through register 6 in the widest pieces both operands
// allow.
void move_chunks(MemOp s, MemOp d, std::int64_t n) {
  if (n <= 0) return;
  reg_flush(6);
  while (n > 0) {
    int w = access_size(s, n);
    int wd = access_size(d, n);
    if (wd < w) w = wd;
    if (w > g_ops.max_access_size && g_ops.max_access_size > 0) w = g_ops.max_access_size;
    load_width(6, s, w);
    store_width(d, 6, w);
    advance_operand(&s, w);
    advance_operand(&d, w);
    n -= w;
  }
  forget_reg(6);
}

bool ia32() { return g_ops.flags_a & 0x40; }

// reg = the address of m.
void address_into(int reg, const MemOp &m) {
  if (g_ops.load_address) {
    g_ops.load_address(reg, &m, nullptr);
  } else {
    if (m.base != reg) g_ops.move_reg(reg, m.base);
    add_offset(reg, m.disp);
  }
  forget_reg(reg);
}

// The count-down at a loop's end: the counter less one, back to the top
// while it is not zero; on targets with delay slots the bases advance in
// the slot. The slot holds one instruction: a second base advances before
// the branch.
void count_down(int counter, std::int64_t label, int base, int base2, std::int64_t chunk) {
  bool delay = g_ops.flags_b & 0x08;
  auto advance_one = [&](int b) {
    g_ops.add_imm(b, chunk, 0);
    forget_reg(b);
  };
  bool two = base2 >= 0 && base2 != base;
  auto advance = [&] {
    advance_one(base);
    if (two) advance_one(base2);
  };
  if (!delay) advance();
  else if (two) advance_one(base2);
  if (g_ops.add_imm_branch) {
    g_ops.add_imm_branch(counter, label, delay ? 1 : 0);
  } else {
    if (g_ops.sub_imm) g_ops.sub_imm(counter, 1, 1);
    else g_ops.add_imm(counter, -1, 1);
    g_ops.branch(1, 0, g_code.pcode_offset, label, delay ? 1 : 0);
  }
  if (delay) advance_one(base);
  forget_reg(counter);
}

// A pointer into an item of the program thread information.
void store_ptinfo_item(int item, int reg) {
  int b = (g_ops.flags_a & 0x08) ? 10 : reg == 6 ? 8 : 6;
  hold_frame_item(b, 2);
  MemOp m;
  set_operand(&m, b, g_ops.item_offset(item), g_ops.ptr_size);
  if (g_ops.word_size == 8 && g_ops.store_64) g_ops.store_64(&m, reg, ptinfo_item_name(item));
  else g_ops.store_32(&m, reg, ptinfo_item_name(item));
}

// The helper forms write back the live index registers and modified work
// variables first, as every other helper call does: the runtime may read
// them, and the registers do not survive the call.
void prepare_helper_call() { flush_all_regs(); }

}  // namespace

void gen_load_indirect_addr(int reg, unsigned n, std::int64_t extra) {
  RegEntry &e = regState[reg];
  if (e.kind == 2 && e.number == static_cast<int>(n) && e.offset == extra) return;
  int base = reg;
  hold_frame_item(base, kIndirects);
  MemOp m;
  set_operand(&m, base, static_cast<std::int64_t>(n) * g_ops.ptr_size, g_ops.ptr_size);
  load_pointer(reg, m, nullptr);
  add_offset(reg, extra);
  regState[reg] = RegEntry{2, static_cast<int>(n), extra, 0, 0, false};
}

void gen_load_desc_address(const Program &p, int reg, unsigned n, std::int64_t k) {
  const Program::Descriptor &d = descriptor(p, n);
  RegEntry &e = regState[reg];
  if (e.kind == 5 && e.number == static_cast<int>(n) && e.offset == k) return;
  if (d.flags & 1) {
    gen_load_ptinfo_item(reg, 6, kPtinfoTemp);
    add_offset(reg, d.value);
  } else {
    int base = (g_ops.flags_a & 0x20) ? 11 : reg;
    if (base == reg && regState[reg].kind != 4) {
      if (g_ops.flags_b & 0x80) hold_frame_item(reg, kStdDescFrame);
      else gen_load_ptinfo_item(reg, 6, kPtinfoStdDesc);
    }
    MemOp m;
    set_operand(&m, base, static_cast<std::int64_t>(n) * g_ops.item_offset(203), g_ops.ptr_size);
    load_pointer(reg, m, nullptr);
  }
  add_offset(reg, k);
  regState[reg] = RegEntry{5, static_cast<int>(n), k, 0, 0, false};
}

void gen_operand_location(const Program &p, MemOp *r, unsigned n, int mode, int reg, std::int64_t extra,
                          int index, bool keep_index, int *stored_flag) {
  bool wants_reg = mode >= 3;
  int form = mode % 3;  // 0 direct, 1 indirect, 2 descriptor
  std::int64_t offset = 0;
  std::uint16_t kind = 0;
  std::int64_t value = 0;
  bool direct = form == 0;
  if (form == 0) {
    offset = static_cast<std::int64_t>(n) + extra;
  } else {
    if (form == 1) {
      check_indirect(p, n);
      kind = p.indirect_kinds[n];
      value = p.indirect_values[n];
    } else {
      const Program::Descriptor &d = descriptor(p, n);
      kind = d.flags & 1 ? 0xFFFF : d.kind;  // an item of the temporary area is never a plain offset
      value = d.value;
    }
    // A plain offset is addressed directly; under --flatData whatever its
    // size. An entry that is no plain offset keeps its path even there.
    if (kind == 0 && (value + extra <= kPlainOffsetLimit || g_settings.flat_data)) {
      direct = true;
      offset = value + extra;
    }
  }
  if (index) reload_stored_index(index);
  // On IA-32 registers 3 and 5 are one machine register: an address wanted
  // in register 3 while the second index lives there is formed on top of
  // the index rather than loaded over it.
  bool in_place = ia32() && reg == 3 && index == 2 && g_state.index2.live == 1;
  bool stored = false;
  if (in_place && keep_index && wants_reg) {
    gen_store_work_ptr(5, 5);
    if (stored_flag) *stored_flag = 1;
    stored = true;
  }
  if (in_place && (!direct || (wants_reg && !g_ops.load_data_address))) {
    int ea = g_state.index2.align > 0 && !g_settings.no_aligned_indexing ? g_state.index2.align : 1;
    if (!direct) {
      if (form == 1) gen_load_indirect_addr(2, n, extra);
      else gen_load_desc_address(p, 2, n, extra);
      g_ops.add_reg(5, 2, 0);
      set_operand(r, reg, 0, entry_alignment(kind, value + extra));
    } else {
      g_ops.add_frame_item(3, kDseg0);
      if (offset != 0) g_ops.add_imm(3, offset, 0);
      set_operand(r, reg, 0, natural_alignment(offset));
    }
    forget_reg(3);
    forget_reg(5);
    if (ea < r->align) r->align = ea;
    g_state.index2.live = stored ? 2 : 0;
    return;
  }
  if (!direct) {
    if (form == 1) gen_load_indirect_addr(reg, n, extra);
    else gen_load_desc_address(p, reg, n, extra);
    set_operand(r, reg, 0, entry_alignment(kind, value + extra));
  } else if (wants_reg) {
    if (g_ops.load_data_address) {
      reg_flush(reg);
      g_ops.load_data_address(reg, offset);
      forget_reg(reg);
    } else {
      hold_frame_item(reg, kDseg0);
      if (offset != 0) {
        g_ops.add_imm(reg, offset, 0);
        forget_reg(reg);
      }
    }
    set_operand(r, reg, 0, natural_alignment(offset));
  } else {
    hold_frame_item(0, kDseg0);
    set_operand(r, 0, offset, natural_alignment(offset));
  }
  if (index) {
    IndexState &s = index == 1 ? g_state.index : g_state.index2;
    int ireg = index == 1 ? 4 : 5;
    if (s.live == 1) {
      if (r->base == reg) {
        g_ops.add_reg(reg, ireg, 0);
      } else if (keep_index) {
        g_ops.move_reg(reg, 0);
        g_ops.add_reg(reg, ireg, 0);
        r->base = reg;
      } else {
        g_ops.add_reg(ireg, 0, 0);
        r->base = ireg;
        s.live = 0;  // the register now holds the address, not the index
      }
      int ea = s.align > 0 && !g_settings.no_aligned_indexing ? s.align : 1;
      if (ea < r->align) r->align = ea;
      forget_reg(r->base);
    }
  }
}

void gen_operand_address_indexed(const Program &p, MemOp *r, unsigned n, int mode, int reg, std::int64_t extra,
                                 bool keep_index) {
  gen_operand_location(p, r, n, mode, reg, extra, 1, keep_index);
}
void gen_operand_address_simple(const Program &p, MemOp *r, unsigned n, int mode, int reg) {
  gen_operand_location(p, r, n, mode, reg, 0, 0, false);
}

void gen_fill(MemOp *dst, std::int64_t n, int b) {
  if (n <= 0) return;
  b &= 0xFF;
  if (g_ops.fill_helper_min != 0 && n >= g_ops.fill_helper_min && g_settings.object_version > 72) {
    prepare_helper_call();
    reg_flush(6);
    address_into(6, *dst);
    ArgList l;
    arg_list_clear(&l);
    arg_list_add_reg(&l, 6, g_ops.ptr_size);
    arg_list_add_imm(&l, b);
    arg_list_add_imm(&l, n);
    g_ops.call_helper_list(122, kHelperNames[122], 0, &l);
    forget_reg(-1);
    return;
  }
  if (n > g_ops.fill_inline_limit) {
    if (g_ops.fill_block) {
      g_ops.fill_block(dst, b, n);
      return;
    }
    int w = access_size(*dst, n);
    if (w > 4) w = 4;
    std::int64_t chunk = std::int64_t{w} * g_ops.fill_unroll;
    std::int64_t count = chunk > 0 ? n / chunk : 0;
    if (count >= 2) {
      if (dst->base == 0) {
        reg_flush(3);
        g_ops.move_reg(3, 0);
        forget_reg(3);
        dst->base = 3;
      }
      int counter = dst->base == 4 ? 5 : 4;
      reg_flush(counter);
      g_ops.load_imm32(counter, count, 0);
      forget_reg(counter);
      load_pattern(w, b);
      std::int64_t label = new_local_label();
      jt_define_label(label);
      if (g_ops.forget_reg) g_ops.forget_reg(dst->base);
      MemOp m = *dst;
      for (int i = 0; i < g_ops.fill_unroll; ++i) {
        store_width(m, 6, w);
        advance_operand(&m, w);
      }
      count_down(counter, label, dst->base, -1, chunk);
      fill_from_register(*dst, n % chunk, w);
      dst->disp -= count * chunk;  // the base register moved past the loop
      return;
    }
  }
  if (b == 0 && (g_ops.flags_b & 0x10)) {
    MemOp m = *dst;
    int w = access_size(m, n);
    while (n > 0) {
      while (w > n) w = n >= 4 ? 4 : n >= 2 ? 2 : 1;
      if (w == 1) g_ops.store_zero8(&m, nullptr);
      else if (w == 2) g_ops.store_zero16(&m, nullptr);
      else if (w == 8 && g_ops.store_zero64) g_ops.store_zero64(&m, nullptr);
      else g_ops.store_zero32(&m, nullptr);
      advance_operand(&m, w);
      n -= w;
    }
    return;
  }
  int w = access_size(*dst, n);
  if (w == 8) w = 4;
  if (n == w) {
    std::int64_t v = b;
    if (w == 2) v = b * 0x0101;
    if (w == 4) v = b * 0x01010101LL;
    store_immediate(*dst, w, v);
    return;
  }
  load_pattern(w, b);
  fill_from_register(*dst, n, w);
}

void gen_fill_operand(const Program &p, unsigned operand, int mode, std::int64_t n, int b) {
  MemOp m;
  gen_operand_address_indexed(p, &m, operand, mode, 3, 0, false);
  gen_fill(&m, n, b);
}

namespace {

// The counted copy loop for targets without a block copy.
void copy_loop(MemOp s, MemOp d, std::int64_t n) {
  int w = access_size(s, n);
  int wd = access_size(d, n);
  if (wd < w) w = wd;
  std::int64_t chunk = std::int64_t{w} * g_ops.copy_unroll;
  std::int64_t count = chunk > 0 ? n / chunk : 0;
  if (count < 2) {
    move_chunks(s, d, n);
    return;
  }
  bool shared = s.base == d.base;
  if (s.base == 0) {
    reg_flush(2);
    g_ops.move_reg(2, 0);
    forget_reg(2);
    s.base = 2;
  }
  if (d.base == 0) {
    if (shared) {
      d.base = s.base;
    } else {
      reg_flush(3);
      g_ops.move_reg(3, 0);
      forget_reg(3);
      d.base = 3;
    }
  }
  int counter = 4;
  if (s.base == 4 || d.base == 4) counter = (s.base == 2 || d.base == 2) ? 5 : 2;
  reg_flush(counter);
  g_ops.load_imm32(counter, count, 0);
  forget_reg(counter);
  reg_flush(6);
  std::int64_t label = new_local_label();
  jt_define_label(label);
  if (g_ops.forget_reg) {
    g_ops.forget_reg(s.base);
    g_ops.forget_reg(d.base);
  }
  MemOp ls = s, ld = d;
  for (int i = 0; i < g_ops.copy_unroll; ++i) {
    load_width(6, ls, w);
    store_width(ld, 6, w);
    advance_operand(&ls, w);
    advance_operand(&ld, w);
  }
  forget_reg(6);
  count_down(counter, label, s.base, shared ? -1 : d.base, chunk);
  move_chunks(s, d, n % chunk);
}

}  // namespace

void gen_add_refstart(MemOp *m, int item) {
  int reg = m->base;
  if (m->disp != 0) add_offset(reg, m->disp);
  int base = gen_rca_base_for(reg, rca_base());
  MemOp w;
  set_operand(&w, base, g_ops.item_offset(item), 4);
  if (g_ops.add_r32_mem && !(g_ops.flags_b & 0x04)) {
    g_ops.add_r32_mem(reg, &w);
  } else {
    reg_flush(8);
    g_ops.load_s32(8, &w, item_name(item));
    g_ops.add_reg(reg, 8, 0);
    forget_reg(8);
  }
  forget_reg(reg);
  set_operand(m, reg, 0, 1);
}

void gen_copy(const Program &p, unsigned src, unsigned dst, std::int64_t n, int mode, std::int64_t pad, int pb,
              bool indexed, int refmod) {
  bool helper = g_ops.copy_helper_min != 0 && n >= g_ops.copy_helper_min && pad >= 0 &&
                g_settings.object_version > 72;
  int reg_mode = helper && mode < 3 ? mode + 3 : mode;
  MemOp d, s;
  gen_operand_location(p, &d, dst, (refmod & 2) && reg_mode < 3 ? reg_mode + 3 : reg_mode, 3, 0, indexed ? 2 : 0,
                       false);
  if (refmod & 2) gen_add_refstart(&d, 13);
  gen_operand_location(p, &s, src, (refmod & 1) && reg_mode < 3 ? reg_mode + 3 : reg_mode, 2, 0, indexed ? 1 : 0,
                       false);
  if (refmod & 1) gen_add_refstart(&s, 11);
  if (helper) {
    prepare_helper_call();
    if (pad > 0) store_ptinfo_item(108, d.base);
    ArgList l;
    arg_list_clear(&l);
    arg_list_add_reg(&l, d.base, g_ops.ptr_size);
    arg_list_add_reg(&l, s.base, g_ops.ptr_size);
    arg_list_add_imm(&l, n);
    g_ops.call_helper_list(121, kHelperNames[121], 0, &l);
    forget_reg(-1);
    if (pad > 0) {
      gen_load_ptinfo_item(d.base, 6, 108);
      set_operand(&d, d.base, 0, d.align);
      advance_operand(&d, n);
      gen_fill(&d, pad, pb);
    }
    return;
  }
  if (pad < 0) {
    gen_fill(&d, -pad, pb);
    advance_operand(&d, -pad);
    // The string instructions leave the address after the filled bytes.
    if (ia32() && -pad > g_ops.fill_inline_limit) set_operand(&d, 3, 0, d.align);
    pad = 0;
  }
  if (n <= g_ops.copy_inline_limit) {
    move_chunks(s, d, n);
    advance_operand(&d, n);
  } else if (!g_ops.copy_block) {
    copy_loop(s, d, n);
    advance_operand(&d, n);
  } else {
    g_ops.copy_block(&s, &d, n);
    advance_operand(&d, n);
    if (ia32()) set_operand(&d, 3, 0, d.align);
  }
  if (pad > 0) gen_fill(&d, pad, pb);
}

}  // namespace native
