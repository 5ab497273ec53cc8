// Subscripts: the index instructions that form a table element's byte
// offset in an index register, the register-A instructions, and the
// primitives they are built of (multiplication by a constant, loads of
// binaries of either byte order).
#include <cstdint>
#include <cstdio>
#include <string>

#include "native/core/binary.h"
#include "native/core/codebuf.h"
#include "native/core/data.h"
#include "native/core/fail.h"
#include "native/core/gen.h"
#include "native/core/index.h"
#include "native/core/opnames.h"
#include "native/core/program.h"
#include "native/core/scan.h"
#include "native/core/state.h"
#include "native/core/targetops.h"
#include "support/stdlib/internal/endian.h"

using kelmo::load_be16;
using kelmo::load_be32;

namespace native {
namespace {


bool ia32() { return g_ops.flags_a & 0x40; }
bool big_endian_target() { return g_ops.flags_a & 0x02; }
int rca_base() { return (g_ops.flags_a & 0x10) ? 9 : 6; }

// Registers 2, 3 and 5 of the IA-32 register set (esi and edi) have no byte
// part: bytes are gathered elsewhere.
bool has_byte_part(int reg) { return !ia32() || !(reg == 2 || reg == 3 || reg == 5); }

MemOp work_item(int item) {
  int base = rca_base();
  gen_load_rca(base);
  MemOp m;
  set_operand(&m, base, g_ops.item_offset(item), g_ops.ptr_size);
  return m;
}

void sub_one(int reg) {
  if (g_ops.sub_imm) g_ops.sub_imm(reg, 1, 0);
  else g_ops.add_imm(reg, -1, 0);
  forget_reg(reg);
}

// reg += "tmpIndex"; "tmpIndex" cleared (through register 2).
void add_tmp_index(int reg, bool clear) {
  gen_load_work_ptr(2, 9);
  if (clear) {
    MemOp m = work_item(9);
    if (g_ops.word_size == 8 && g_ops.store_zero64) g_ops.store_zero64(&m, "tmpIndex");
    else g_ops.store_zero32(&m, "tmpIndex");
  }
  g_ops.add_reg(reg, 2, 0);
  forget_reg(reg);
}

IndexState &slot_state(int slot) { return slot == 1 ? g_state.index : g_state.index2; }

// The end of an instruction that set a slot: live in its register, and a
// copy in the saved-index item when a later instruction takes it again.
void finish_slot(const Program &p, int slot, std::size_t next) {
  IndexState &s = slot_state(slot);
  s.live = 1;
  int reg = slot == 1 ? 4 : 5;
  if (value_needed(slot, next, p)) {
    gen_store_work_ptr(slot, reg);  // savedIndex0 is item 1, savedIndex1 item 2
    g_state.saved_align[slot - 1] = s.align;
  } else {
    g_state.saved_align[slot - 1] = 0;
  }
}

std::string operand_text(bool indirect, unsigned a) {
  char buf[16];
  std::snprintf(buf, sizeof buf, indirect ? "[%04X]" : "%04X", a);
  return buf;
}

}  // namespace

void gen_add_imm(int reg, std::int64_t v) {
  if (v != 0) g_ops.add_imm(reg, v, 0);
  forget_reg(reg);
}

int gen_mul_const(int r, int s, std::int64_t c) {
  auto bits = [](std::uint64_t v) {
    int n = 0;
    for (; v; v &= v - 1) ++n;
    return n;
  };
  if ((c < 0 || g_settings.zn) && g_ops.mul_imm) {
    g_ops.mul_imm(r, c);
    forget_reg(r);
    return 0;
  }
  if (bits(static_cast<std::uint64_t>(c)) > 1 && (g_settings.zc || (g_ops.flags_b & 0x02)) && g_ops.mul_imm) {
    g_ops.mul_imm(r, c);
    forget_reg(r);
    return 0;
  }
  if (c == 10 && g_ops.shift_add) {
    g_ops.shl_imm(r, 1);
    g_ops.shift_add(r, r, 2);
    forget_reg(r);
    return 0;
  }
  if (c == 10 && g_ops.shl_imm_to) {
    g_ops.shl_imm_to(s, r, 3);
    g_ops.shl_imm_to(r, r, 1);
    g_ops.add_reg(r, s, 0);
    forget_reg(r);
    forget_reg(s);
    return 1;
  }
  // Bit by bit from the lowest: s holds the value shifted to the position
  // last used, p the shift still pending; runs of three or more ones are
  // one subtraction.
  std::uint64_t u = static_cast<std::uint64_t>(c);
  int p = 0, bit = 0;
  bool first = true;
  while (bit < 64 && (u >> bit) != 0) {
    if (!((u >> bit) & 1)) {
      ++p;
      ++bit;
      continue;
    }
    int run = 0;
    while (bit + run < 64 && ((u >> (bit + run)) & 1)) ++run;
    if (run < 3) {
      bool last = bit + 1 >= 64 || (u >> (bit + 1)) == 0;
      if (first) {
        if (p) g_ops.shl_imm(r, p);
        if (last) break;
        g_ops.move_reg(s, r);
        p = 1;
        first = false;
      } else {
        if (last && g_ops.shift_add) {
          g_ops.shift_add(r, s, p);
          break;
        }
        if (p) g_ops.shl_imm(s, p);
        g_ops.add_reg(r, s, 0);
        p = 1;
      }
      ++bit;
      continue;
    }
    if (first) {
      if (p == 0) {
        if (r != s) g_ops.move_reg(s, r);
      } else if (g_ops.shl_imm_to) {
        g_ops.shl_imm_to(s, r, p);
      } else {
        g_ops.move_reg(s, r);
        g_ops.shl_imm(s, p);
      }
      g_ops.shl_imm(r, run + p);
      g_ops.sub_reg(r, s, 0);
      p = run + 1;
    } else {
      if (p) g_ops.shl_imm(s, p);
      g_ops.sub_reg(r, s, 0);
      bool above = bit + run < 64 && (u >> (bit + run)) != 0;
      if (above || !g_ops.shift_add) {
        g_ops.shl_imm(s, run);
        g_ops.add_reg(r, s, 0);
      } else {
        g_ops.shift_add(r, s, run);
      }
      p = 1;
    }
    first = false;
    bit += run + 1;
  }
  forget_reg(r);
  forget_reg(s);
  return 1;
}

void gen_mul_by(int r, int s, std::int64_t c) {
  if (c == 1) return;
  if (c == 10 && g_ops.mul_by_10) {
    g_ops.mul_by_10(r);
    forget_reg(r);
    return;
  }
  if (c == 0) {
    g_ops.clear_reg(r);
    forget_reg(r);
    return;
  }
  gen_mul_const(r, s, c);
}

void gen_load_unsigned(int r, const MemOp &m, int n) {
  reg_flush(r);
  if (n == 1) g_ops.load_u8(r, &m);
  else if (n == 2) g_ops.load_u16(r, &m, nullptr);
  else if (n == 4) g_ops.load_u32(r, &m, nullptr);
  else if (n == 8 && g_ops.load_64) g_ops.load_64(r, &m, nullptr);
  forget_reg(r);
}

void gen_load_binary(int r, const MemOp &mem, int n, int s, bool big_endian) {
  MemOp m = mem;
  bool be = big_endian || big_endian_target();
  int w = g_ops.max_access_size;
  if (n > w) {
    if (be) advance_operand(&m, n - w);
    n = w;
  }
  bool same_order = n == 1 || be == big_endian_target();
  if (same_order && fits_one_access(m, n)) {
    gen_load_unsigned(r, m, n);
    return;
  }
  if (!same_order && g_ops.byte_swap && fits_one_access(m, n) && g_ops.byte_swap(r, n, 0, 0)) {
    gen_load_unsigned(r, m, n);
    g_ops.byte_swap(r, n, 0, 1);
    forget_reg(r);
    return;
  }
  if (be && n == 2 && g_ops.load_u16_swapped) {
    reg_flush(r);
    g_ops.load_u16_swapped(r, &m, s);
    forget_reg(r);
    forget_reg(s);
    return;
  }
  int wr = has_byte_part(r) ? r : s;
  reg_flush(wr);
  if (n == 4 && !be && m.align >= 2 && same_order) {
    MemOp hi = m;
    advance_operand(&hi, 2);
    g_ops.load_u16(wr, &hi, nullptr);
    g_ops.shl_imm(wr, 16);
    if (g_ops.flags_a & 0x80) {
      int t = s == wr ? 4 : s;
      reg_flush(t);
      g_ops.load_u16(t, &m, nullptr);
      g_ops.or_reg(wr, t);
      forget_reg(t);
    } else {
      g_ops.load_r16(wr, &m, nullptr);
    }
  } else {
    // Most significant byte first.
    auto byte_at = [&](int i) {
      MemOp b = m;
      advance_operand(&b, be ? i : n - 1 - i);
      return b;
    };
    if (g_ops.flags_a & 0x80) {
      MemOp b0 = byte_at(0);
      g_ops.load_u8(wr, &b0);
      int t = s == wr ? 4 : s;
      for (int i = 1; i < n; ++i) {
        MemOp bi = byte_at(i);
        g_ops.shl_imm(wr, 8);
        reg_flush(t);
        g_ops.load_u8(t, &bi);
        g_ops.or_reg(wr, t);
        forget_reg(t);
      }
    } else {
      if (n < g_ops.word_size) g_ops.clear_reg(wr);
      MemOp b0 = byte_at(0);
      g_ops.load_r8(wr, &b0);
      for (int i = 1; i < n; ++i) {
        MemOp bi = byte_at(i);
        g_ops.shl_imm(wr, 8);
        g_ops.load_r8(wr, &bi);
      }
    }
  }
  if (wr != r) {
    reg_flush(r);
    g_ops.move_reg(r, wr);
  }
  forget_reg(wr);
  forget_reg(r);
}

bool index_opcode(int op) {
  switch (op) {
    case 1: case 3: case 6: case 13: case 31: case 39: case 67: case 69: case 81: case 83: case 86: case 97:
    case 99: case 103: case 111: case 114: case 115: case 116: case 120: case 127: case 128: case 129: case 169:
    case 170: case 179: case 180: case 186: case 187: case 188: case 189: case 190: case 191: case 192: case 193:
    case 207: case 208:
      return true;
    default: return false;
  }
}

void gen_set_index(const Program &p, const std::uint8_t *b, long len, std::size_t o) {
  auto w = [&](int at) -> unsigned {
    if (at + 2 > len) corrupted();
    return load_be16(b + at);
  };
  auto byte = [&](int at) -> unsigned {
    if (at + 1 > len) corrupted();
    return b[at];
  };
  int op = b[0];
  std::size_t next = o + static_cast<std::size_t>(len);
  unsigned long lo = static_cast<unsigned long>(o);
  const char *name = kOpcodeNames[op];

  if (op == 120 || op == 39) {  // MultiIdx, MultiIdx2
    int slot = op == 120 ? 1 : 2, reg = slot == 1 ? 4 : 5;
    std::string bytes;
    char t[8];
    for (long i = 3; i < len; ++i) {
      std::snprintf(t, sizeof t, " %02X", b[i]);
      bytes += t;
    }
    list_comment("%06lX: MultiIdx %04X%s", lo, w(1), bytes.c_str());
    std::int64_t at = write_operand_bytes(b + 3, static_cast<int>(len - 3));
    gen_helper_call2(44, 2, w(1), at);
    reg_flush(reg);
    g_ops.move_reg(reg, 7);
    forget_reg(reg);
    slot_state(slot).align = 0;
    finish_slot(p, slot, next);
    return;
  }
  if (op == 111 || op == 67) {  // SetIdx1, SetIdx2: from regA
    int slot = op == 111 ? 1 : 2, reg = slot == 1 ? 4 : 5;
    std::int16_t k = static_cast<std::int16_t>(w(1));
    unsigned size = w(3);
    list_comment("%06lX: %s %04X %04X", lo, name, w(1), size);
    reg_flush(reg);
    reg_flush(2);
    gen_load_regA(reg);
    if (k != 1) gen_add_imm(reg, k - 1);
    gen_mul_by(reg, 2, size);
    add_tmp_index(reg, true);
    slot_state(slot).align = 0;
    finish_slot(p, slot, next);
    return;
  }
  if (op == 208) {  // SetIdxL: regL, into a slot or tmpIndex
    unsigned target = w(1);
    std::int64_t size = static_cast<std::int64_t>(load_be32(b + 3));
    if (len < 7) corrupted();
    list_comment("%06lX: SetIdxL %04X %08X", lo, target, static_cast<unsigned>(size));
    if (target > 2) corrupted();
    int reg = target == 1 ? 5 : 4;
    reg_flush(reg);
    reg_flush(2);
    gen_load_work32(reg, 10);
    sub_one(reg);
    gen_mul_by(reg, 2, size);
    if (target == 2) {
      add_tmp_index(reg, false);
      gen_store_work_ptr(9, reg);
      // Register 4 now holds the sum, not the first index.
      if (g_state.index.live == 1) g_state.index.live = 0;
      return;
    }
    add_tmp_index(reg, true);
    int slot = target + 1;
    slot_state(slot).align = 0;
    finish_slot(p, slot, next);
    return;
  }
  if (op == 127 || op == 129) {  // SetIdx1DecLargeI, SetIdx2DecLargeI
    int slot = op == 127 ? 1 : 2, reg = slot == 1 ? 4 : 5;
    unsigned a = w(1), size = w(3), adj = byte(5), desc = byte(6);
    list_comment("%06lX: %s [%04X] %04X %02X %02X", lo, name, a, size, adj, desc);
    gen_helper_call4(54, 2, a, size, static_cast<std::int8_t>(adj), desc);
    reg_flush(reg);
    g_ops.move_reg(reg, 7);
    forget_reg(reg);
    slot_state(slot).align = natural_alignment(size);
    finish_slot(p, slot, next);
    return;
  }

  // Direct subscripts.
  enum Source { kDisplay, kBin2, kBinN, kNat4 };
  struct Form {
    int opcode, slot, mode;
    Source source;
    bool large;  // a 16-bit size word at 3 and the adjustment at 5
    bool off0;   // adjustment -1, no field
  };
  static constexpr Form kForms[] = {
      {81, 1, 0, kDisplay, false, false}, {83, 1, 1, kDisplay, false, false}, {116, 2, 0, kDisplay, false, false},
      {128, 2, 1, kDisplay, false, false}, {86, 1, 1, kBin2, false, false},   {114, 2, 1, kBin2, false, false},
      {97, 1, 1, kBin2, true, false},      {99, 2, 1, kBin2, true, false},     {169, 1, 1, kBinN, true, false},
      {170, 2, 1, kBinN, true, false},     {186, 1, 1, kBin2, false, true},    {189, 2, 1, kBin2, false, true},
      {187, 1, 1, kNat4, false, false},    {190, 2, 1, kNat4, false, false},   {188, 1, 1, kNat4, true, false},
      {191, 2, 1, kNat4, true, false},     {192, 1, 1, kNat4, false, true},    {193, 2, 1, kNat4, false, true},
  };
  const Form *f = nullptr;
  for (const Form &e : kForms)
    if (e.opcode == op) f = &e;
  if (!f) corrupted();
  unsigned a = w(1);
  std::int64_t size;
  int adjust;
  int count = 0;  // digits, or binary bytes
  std::string opnd = operand_text(f->mode == 1, a);
  if (f->large) {
    size = w(3);
    adjust = static_cast<std::int8_t>(byte(5));
    if (f->source == kBinN) {
      count = static_cast<int>(byte(6));
      list_comment("%06lX: %s %s %04X %02X %02X", lo, name, opnd.c_str(), static_cast<unsigned>(size), adjust & 0xFF,
                   static_cast<unsigned>(count));
    } else {
      list_comment("%06lX: %s %s %04X %02X", lo, name, opnd.c_str(), static_cast<unsigned>(size), adjust & 0xFF);
    }
  } else if (f->off0) {
    size = byte(3);
    adjust = -1;
    list_comment("%06lX: %s %s %02X", lo, name, opnd.c_str(), static_cast<unsigned>(size));
  } else {
    size = byte(3);
    adjust = static_cast<std::int8_t>(byte(4));
    if (f->source == kDisplay) {
      count = static_cast<int>(byte(5));
      list_comment("%06lX: %s %s %02X %02X %02X", lo, name, opnd.c_str(), static_cast<unsigned>(size),
                   adjust & 0xFF, static_cast<unsigned>(count));
    } else {
      list_comment("%06lX: %s %s %02X %02X", lo, name, opnd.c_str(), static_cast<unsigned>(size), adjust & 0xFF);
    }
  }
  int slot = f->slot, reg = slot == 1 ? 4 : 5;
  reg_flush(reg);
  if (size != 1) reg_flush(6);
  MemOp m;
  gen_operand_address_simple(p, &m, a, f->mode, 2);
  switch (f->source) {
    case kDisplay: {
      if (count < 1) corrupted();
      reg_flush(6);
      g_ops.load_r8(6, &m);
      g_ops.and_imm(6, 15);
      g_ops.move_reg(reg, 6);
      for (int i = 1; i < count; ++i) {
        advance_operand(&m, 1);
        if (g_ops.mul_by_10) g_ops.mul_by_10(reg);
        else gen_mul_const(reg, 6, 10);
        g_ops.load_r8(6, &m);
        g_ops.and_imm(6, 15);
        g_ops.add_reg(reg, 6, 0);
      }
      forget_reg(6);
      forget_reg(reg);
      break;
    }
    case kBin2: gen_load_binary(reg, m, 2, 6, true); break;
    case kBinN:
      if (count < 1 || count > 8) corrupted();
      gen_load_binary(reg, m, count, 6, true);
      break;
    case kNat4:
      if (fits_one_access(m, 4)) g_ops.load_s32(reg, &m, nullptr);
      else gen_load_signed_binary(reg, m, 4, 6, false);
      forget_reg(reg);
      break;
  }
  if (adjust != 0) gen_add_imm(reg, adjust);
  gen_mul_by(reg, 6, size);
  slot_state(slot).align = natural_alignment(size);
  finish_slot(p, slot, next);
}

void gen_index_register_op(const Program &p, const std::uint8_t *b, long len, std::size_t o) {
  auto w = [&](int at) -> unsigned {
    if (at + 2 > len) corrupted();
    return load_be16(b + at);
  };
  int op = b[0];
  unsigned long lo = static_cast<unsigned long>(o);
  const char *name = kOpcodeNames[op];
  switch (op) {
    case 1: case 3: {  // RestoreIdx1, RestoreIdx2
      std::int16_t d = static_cast<std::int16_t>(w(1));
      if (len < 4) corrupted();
      unsigned which = b[3];
      list_comment("%06lX: %s %04X %02X", lo, name, w(1), which);
      if (which > 2) corrupted();
      int reg = op == 1 ? 4 : 5;
      // The saved index the instruction names: savedIndex0 to 2 are items 1 to 3.
      gen_load_work_ptr(reg, static_cast<int>(which) + 1);
      if (d != 0) gen_add_imm(reg, d);
      IndexState &s = op == 1 ? g_state.index : g_state.index2;
      s.live = 1;
      s.align = g_state.saved_align[which];
      if (d != 0 && natural_alignment(d) < s.align) s.align = natural_alignment(d);
      return;
    }
    case 179: case 180: {  // ReuseIdx1, ReuseIdx2
      list_comment("%06lX: %s", lo, name);
      int slot = op == 179 ? 1 : 2;
      gen_load_work_ptr(slot == 1 ? 4 : 5, slot);
      IndexState &s = slot_state(slot);
      s.live = 1;
      s.align = g_state.saved_align[slot - 1];
      return;
    }
    case 13: case 6: {  // ConstIdx, ConstIdx2
      unsigned a = w(1);
      list_comment("%06lX: %s %04X", lo, name, a);
      int reg = op == 13 ? 4 : 5;
      reg_flush(reg);
      g_ops.load_imm32(reg, a, 0);
      forget_reg(reg);
      IndexState &s = op == 13 ? g_state.index : g_state.index2;
      s.live = 1;
      s.align = natural_alignment(a);
      return;
    }
    case 31: {  // AddRegA
      std::int16_t a = static_cast<std::int16_t>(w(1));
      list_comment("%06lX: %s %04X", lo, name, w(1));
      gen_load_regA(2);
      if (a != 0) gen_add_imm(2, a);
      MemOp m = work_item(7);
      g_ops.store_16(&m, 2, "regA");
      return;
    }
    case 69: {  // LdRegADirect
      unsigned a = w(1);
      list_comment("%06lX: %s %04X", lo, name, a);
      MemOp m = work_item(7);
      if (a == 0) {
        g_ops.store_zero16(&m, "regA");
      } else if (g_ops.flags_b & 0x04) {
        reg_flush(8);
        g_ops.load_imm16(8, a);
        forget_reg(8);
        g_ops.store_16(&m, 8, "regA");
      } else {
        g_ops.store_imm16(&m, a);
      }
      return;
    }
    case 103: {  // MultRegA
      std::int16_t a = static_cast<std::int16_t>(w(1));
      list_comment("%06lX: %s %04X", lo, name, w(1));
      reg_flush(6);
      int base = rca_base();
      MemOp m = work_item(7);
      g_ops.load_s16(6, &m, "regA");
      if (base == 6) forget_reg(6);
      reg_flush(2);
      gen_mul_by(6, 2, a);
      int sbase = base == 9 ? 9 : 2;
      gen_load_rca(sbase);
      MemOp st;
      set_operand(&st, sbase, g_ops.item_offset(7), g_ops.ptr_size);
      g_ops.store_16(&st, 6, "regA");
      forget_reg(6);
      return;
    }
    case 115: {  // SetTmpIdx
      std::int16_t a = static_cast<std::int16_t>(w(1));
      unsigned size = w(3);
      list_comment("%06lX: %s %04X %04X", lo, name, w(1), size);
      reg_flush(4);
      reg_flush(2);
      gen_load_regA(4);
      if (a != 1) gen_add_imm(4, a - 1);
      gen_mul_by(4, 2, size);
      add_tmp_index(4, false);
      gen_store_work_ptr(9, 4);
      if (g_state.index.live == 1) g_state.index.live = 0;
      return;
    }
    case 207: {  // LdRegLOff
      unsigned d = w(1);
      if (len < 7) corrupted();
      std::int64_t k = static_cast<std::int32_t>(load_be32(b + 3));
      list_comment("%06lX: %s <%04X> %08X", lo, name, d, static_cast<unsigned>(k));
      if (d != 0) {
        gen_helper_call1(86, 0, d);
        reg_flush(4);
        gen_load_work32(4, 10);
        if (k != 0) gen_add_imm(4, k);
        MemOp m = work_item(10);
        g_ops.store_32(&m, 4, "regL");
      } else {
        MemOp m = work_item(10);
        if (k == 0) g_ops.store_zero32(&m, "regL");
        else if (g_ops.flags_b & 0x04) {
          reg_flush(8);
          g_ops.load_imm32(8, k, 0);
          forget_reg(8);
          g_ops.store_32(&m, 8, "regL");
        } else {
          g_ops.store_imm32(&m, k);
        }
      }
      if (g_state.index.live == 1) g_state.index.live = 0;
      return;
    }
    default: gen_set_index(p, b, len, o); return;
  }
}

}  // namespace native
