// The second extended instructions (Ext2): inline forms for the packed
// addition, the native increments, MathCopy, the unsigned display class
// test, the one-character INSPECT REPLACING forms, the compares of
// reference-modified items and GO TO DEPENDING; extend2PCode otherwise.
#include "native/core/ext2.h"

#include <cstdio>
#include <string>

#include "native/core/arith.h"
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


// Turns one second-set extended instruction at a time into machine code, emitted through g_ops.
// gen_ext2 decodes the sub-opcode, the wide flag and the main operand into an Ext2, which goes by
// reference to one routine per instruction kind. Each routine reads its remaining operands at
// e.at, writes a listing line and then emits either inline code or a runtime helper call. The
// routines share g_state: cached index registers, pending reference-modification sizes, and
// compare_kind, which tells what form the last condition was left in. Since inline code overwrites
// registers, they drop work variables before it and forget the registers after it.
struct Ext2 {
  const Program &p;
  const std::uint8_t *b;
  long len;
  std::size_t o;
  int s, k;
  bool wide;
  unsigned x;  // the main operand
  int at;      // where the operands after it start
  std::string pre;

  std::int64_t next() const { return static_cast<std::int64_t>(o) + len; }
  // Operand reads are checked against the instruction's length, so a truncated instruction ends in
  // corrupted() and not in a read of the bytes that follow it.
  unsigned byte(int i) const {
    if (i + 1 > len) corrupted();
    return b[i];
  }
  unsigned word(int i) const {
    if (i + 2 > len) corrupted();
    return load_be16(b + i);
  }
};

// Entry 0 is rejected as well as numbers past the end, so descriptor numbers start at 1.
const Program::Descriptor &desc_of(const Program &p, unsigned n) {
  if (n == 0 || n >= p.descriptors.size()) corrupted();
  return p.descriptors[n];
}

// Mode 1 (thread switching) for the statements that may wait.
bool switching(int k) {
  switch (k) {
    case 9: case 11: case 15: case 19: case 20: case 23: case 26: case 27: case 28: case 29: case 30: case 38:
    case 41: case 67:
      return true;
    default: return false;
  }
}

// The fallback for sub-opcodes without an inline form: the bytes after the sub-opcode are written
// out as data and their location t goes to helper 32, along with e.s, which still carries the wide
// bit. Sub-opcodes 3 and 4 also pass the p-code offset, through helper 85, from program version 52
// on.
void generic(const Ext2 &e) {
  g_state.compare_kind = 6;
  std::string text = e.pre;
  char buf[8];
  for (long i = 2; i < e.len; ++i) {
    std::snprintf(buf, sizeof buf, " %02X", e.b[i]);
    text += buf;
  }
  list_comment("%s", text.c_str());
  std::int64_t t = write_operand_bytes(e.b + 2, static_cast<int>(e.len - 2));
  if ((e.k == 3 || e.k == 4) && e.p.version >= 52) {
    gen_helper_call3(85, 0, e.s, t, static_cast<std::int64_t>(e.o));
    return;
  }
  gen_helper_call2(32, switching(e.k) ? 1 : 0, e.s, t);
}

// The operand's location: mode 2, or with a reference-modification start
// (refstart item 11 or 13) its address in reg moved on by it.
MemOp locate(const Program &p, unsigned n, int reg, int index, int refstart_item) {
  MemOp m;
  gen_operand_location(p, &m, n, refstart_item ? 5 : 2, reg, 0, index, false);
  if (refstart_item) gen_add_refstart(&m, refstart_item);
  return m;
}

// Adds item a into item bn. Both registers address the last byte of their item, since packed
// addition runs from the low-order end, and the local routine is picked by the shorter length m.
void add_pack(const Ext2 &e) {
  unsigned a = e.x, bn = e.word(e.at);
  char first[8];
  std::snprintf(first, sizeof first, e.wide ? "%04X" : "%02X", a);
  list_comment("%s %s <%04X>", e.pre.c_str(), first, bn);
  const Program::Descriptor &da = desc_of(e.p, a), &db = desc_of(e.p, bn);
  std::int64_t na = da.size, nb = db.size;
  // The routines address only within 1 to 16 bytes of each item.
  bool sizes_ok = na >= 1 && na <= 16 && nb >= 1 && nb <= 16;
  if (g_settings.no_helpers || g_settings.no_native_comp3_add || !sizes_ok) {
    gen_helper_call2(89, 0, a, bn);
    return;
  }
  // With na = 3 and nb = 5, m is 3: the three low bytes are added, and the two high bytes of the
  // receiver are left to the carry routine.
  std::int64_t m = na < nb ? na : nb;
  std::int64_t next = e.next();
  drop_work_vars();
  int stored = 0;
  MemOp mb, ma;
  gen_operand_location(e.p, &mb, bn, 5, 3, nb - 1, 2, true, &stored);
  g_state.index2 = IndexState{};
  set_hold_mode(true);
  gen_operand_address_indexed(e.p, &ma, a, 5, 2, na - 1, false);
  g_state.index = IndexState{};
  gen_call_local_routine(kAddPack + static_cast<int>(m) - 1, next, 2);
  set_hold_mode(false);
  // Register 6 is 2 when the signs differ: the runtime adds those.
  std::int64_t l1 = new_local_label();
  // Any value but 2 goes on at l1 with the inline result. Otherwise helper 89 does the whole
  // addition, and the jump to l2 below keeps the carry and pad steps from running on its result.
  g_ops.cmp_imm(6, 2, 1);
  g_ops.branch(1, 0, next, l1, 0);
  gen_helper_call2(89, 0, a, bn);
  bool even = db.digits % 2 == 0;
  if (even || nb > m) {
    std::int64_t l2 = new_local_label();
    g_ops.branch(0, 1, next, l2, 0);
    jt_define_label(l1);
    std::int64_t k = nb;
    // Register 3 steps back over the m bytes already added. For nb = 5 and m = 3 it moves from
    // byte 4 to byte 1, the last of the two bytes the carry can still reach.
    if (nb > m) {
      set_hold_mode(true);
      if (g_ops.sub_imm) g_ops.sub_imm(3, m, 0);
      else g_ops.add_imm(3, -m, 0);
      gen_call_local_routine(kCarryPack + static_cast<int>(nb - m) - 1, next, 2);
      set_hold_mode(false);
      k = nb - m;
    }
    if (even) {
      // The pad nibble above an even digit count stays zero.
      MemOp f;
      // Register 3 addresses the last of the k bytes handled last, so 1 - k reaches the item's
      // first byte: with k = 2 and register 3 at byte 1, that is byte 0.
      set_operand(&f, 3, 1 - k, 1);
      reg_flush(6);
      g_ops.load_u8(6, &f);
      g_ops.and_imm(6, 15);
      g_ops.store_8(&f, 6);
    }
    jt_define_label(l2);
  } else {
    jt_define_label(l1);
  }
  forget_reg(-1);
  // When locating bn stored its index in the runtime area, that slot is zeroed here, after the
  // helper path and the inline path have met, so both leave it cleared.
  if (stored) {
    int base = gen_rca_base_for(-1, (g_ops.flags_a & 0x10) ? 9 : 6);
    MemOp w;
    set_operand(&w, base, g_ops.item_offset(5), 4);
    if (g_ops.word_size == 8 && g_ops.store_zero64) g_ops.store_zero64(&w, "index2");
    else g_ops.store_zero32(&w, "index2");
    g_state.index2 = IndexState{};
  }
}

// Sub-opcode 84 counts up and 85 down, by the sign passed last. gen_ext2 lets only n from 1 to 8
// come here; other values take the generic call.
void inc_nat(const Ext2 &e) {
  unsigned n = e.byte(e.at);
  list_comment("%s [%04X] %02X", e.pre.c_str(), e.x, n);
  MemOp m;
  gen_operand_address_indexed(e.p, &m, e.x, 1, 2, 0, false);
  gen_inc_binary_mem(m, static_cast<int>(n), false, e.k == 84 ? 1 : -1);
}

// The operand word packs three nibbles: kind lowest, then destination, then source. For example
// 0321 is kind 1 and copies work variable 3 to work variable 2. A kind other than 1 or 7 copies
// nothing.
void math_copy(const Ext2 &e) {
  unsigned w = e.x;
  list_comment("%s %04X", e.pre.c_str(), w);
  int kind = w & 15, d = (w >> 4) & 15, r = (w >> 8) & 15;
  // Register 6 carries the copy, so a work variable still held there must be written back first.
  write_back_work_var(6);
  if (kind == 1) {
    load_work_var(6, r);
    store_work_var(d, 6);
  } else if (kind == 7) {
    drop_work_vars();
    // Both halves pass through register 6, so the first must be stored before the second is
    // loaded.
    gen_load_xr_half(6, r, 1);
    gen_store_xr_half(d, 1);
    gen_load_xr_half(6, r, 0);
    gen_store_xr_half(d, 0);
    forget_reg(6);
  }
}

// The jump after the instruction (JmpC 32, JmpNC 28, JmpLong 178), or 0.
int following_jump(const Ext2 &e, std::int64_t *target) {
  // The target counts from the end of the three-byte jump, with a signed displacement: a jump at
  // 100 with FFF6 (-10) leads to 93. Too few bytes left for a jump counts as none.
  std::size_t j = static_cast<std::size_t>(e.next());
  if (j + 3 > e.p.code_size) return 0;
  int op = e.p.code[j];
  if (op != 32 && op != 28 && op != 178) return 0;
  *target = static_cast<std::int64_t>(j) + 3 + static_cast<std::int16_t>(load_be16(e.p.code + j + 1));
  return op;
}

void test_num(const Ext2 &e) {
  unsigned f = e.byte(e.at);
  list_comment("%s <%04X> %02X", e.pre.c_str(), e.x, f);
  std::int64_t t = 0;
  int j = following_jump(e, &t);
  bool rm = f & 1;
  std::int64_t length = rm ? g_state.refsize : desc_of(e.p, e.x).size;
  // Any other follower, or a length only the runtime knows, takes the
  // helper, which leaves the condition for whatever comes.
  if (g_settings.no_inline_test_num || (j != 32 && j != 28) || length < 1) {
    // The helper's result is turned into flags, and compare_kind 2 tells the next instruction to
    // find its condition there.
    gen_helper_call2(102, 2, e.x, f);
    g_ops.test_result(1, 2);
    g_state.compare_kind = 2;
    return;
  }
  std::int64_t next = e.next();
  bool jc = j == 32;
  jt_add_entry(t, 0);
  if (rm) gen_clear_refmod();
  drop_work_vars();
  // The inline code branches for the jump that follows. For JmpNC a bad byte goes straight to the
  // target t; for JmpC it goes to a local label at the end, so that falling through means the jump
  // is not taken.
  std::int64_t bad = jc ? new_local_label() : t;
  // Up to three bytes are tested one after another without a loop or a counter register.
  if (length <= 3) {
    MemOp m = locate(e.p, e.x, 2, 1, rm ? 11 : 0);
    for (std::int64_t i = 0; i < length; ++i) {
      reg_flush(6);
      g_ops.load_u8(6, &m);
      g_ops.cmp_imm(6, '0', 3);
      g_ops.branch(3, 1, next, bad, 0);
      g_ops.cmp_imm(6, '9', 2);
      // For JmpC the last byte decides: "12" jumps to t at the '2', while in "1A" the 'A' is above
      // '9' and falls through to bad.
      if (jc && i == length - 1) g_ops.branch(2, 0, next, t, 0);
      else g_ops.branch(2, 1, next, bad, 0);
      advance_operand(&m, 1);
    }
  } else {
    MemOp m;
    gen_operand_location(e.p, &m, e.x, 5, 2, 0, 1, false);
    if (rm) gen_add_refstart(&m, 11);
    int base = m.base;
    g_state.index = IndexState{};
    reg_flush(4);
    // Register 4 counts the bytes left. The length is at least 4 here, so the loop may test its
    // count at the bottom.
    g_ops.load_imm32(4, length, 0);
    std::int64_t loop = new_local_label();
    jt_define_label(loop);
    MemOp c;
    set_operand(&c, base, m.disp, 1);
    reg_flush(6);
    g_ops.load_u8(6, &c);
    g_ops.cmp_imm(6, '0', 3);
    g_ops.branch(3, 1, next, bad, 0);
    g_ops.cmp_imm(6, '9', 2);
    g_ops.branch(2, 1, next, bad, 0);
    g_ops.add_imm(base, 1, 0);
    if (g_ops.sub_imm) g_ops.sub_imm(4, 1, 1);
    else g_ops.add_imm(4, -1, 1);
    g_ops.branch(1, 0, next, loop, 0);
    // Reached only when the count has run out, which means that every byte was a digit.
    if (jc) g_ops.branch(0, 1, next, t, 0);
  }
  if (jc) jt_define_label(bad);
  forget_reg(-1);
  g_state.compare_kind = 7;
}

// Walks the item byte by byte, with the address in base, the bytes left in register 4 and the
// current byte in register 6. Replacing '0' by '*' in "00102" gives "**1*2" for sub-opcode 89 and
// "**102" for 90, which stops at the first other byte.
void replace(const Ext2 &e) {
  unsigned f = e.byte(e.at);
  // One pair (character, replacement) follows a flags byte of 2 or 3.
  if (f != 2 && f != 3) return generic(e);
  unsigned c = e.byte(e.at + 1), r = e.byte(e.at + 2);
  list_comment("%s <%04X> %02X %02X %02X", e.pre.c_str(), e.x, f, c, r);
  bool rm = f & 1;
  std::int64_t length = rm ? g_state.refsize : desc_of(e.p, e.x).size;
  drop_work_vars();
  if (rm) gen_clear_refmod();
  MemOp m;
  gen_operand_location(e.p, &m, e.x, 5, 2, 0, 1, false);
  if (rm) gen_add_refstart(&m, 11);
  int base = m.base;
  // The displacement is folded into the register because the loop addresses its byte at
  // displacement 0.
  if (m.disp) g_ops.add_imm(base, m.disp, 0);
  g_state.index = IndexState{};
  // Starts one byte early, since the loop moves the address on before each access.
  g_ops.add_imm(base, -1, 0);
  forget_reg(base);
  // A negative length stands for one known only at run time, which is loaded from the work area.
  if (length < 0) {
    gen_load_work32(4, 12);
  } else {
    reg_flush(4);
    g_ops.load_imm32(4, length, 0);
  }
  std::int64_t next = e.next();
  std::int64_t top = new_local_label(), end = new_local_label();
  jt_define_label(top);
  g_ops.add_imm(base, 1, 0);
  // The count is tested before the byte is touched, so a length of zero or less changes nothing.
  g_ops.cmp_imm(4, 0, 2);
  g_ops.branch(2, 0, next, end, (g_ops.flags_b & 0x08) ? 1 : 0);
  g_ops.add_imm(4, -1, 0);
  MemOp at;
  set_operand(&at, base, 0, 1);
  reg_flush(6);
  g_ops.load_u8(6, &at);
  g_ops.cmp_imm(6, c, 1);
  g_ops.branch(1, 0, next, e.k == 90 ? end : top, 0);
  g_ops.load_imm32(6, r, 0);
  g_ops.store_8(&at, 6);
  g_ops.branch(0, 1, next, top, 0);
  jt_define_label(end);
  forget_reg(-1);
}

// The relation in bits 6 and 7, as the runtime reads it: 0 equal, 64
// greater, any other less; as a compare kind of the first operand against
// the second (first_longer) or of the second against the first.
int relation_kind(unsigned flags, bool first_longer) {
  // Swapping the operands mirrors the relation: a greater than b becomes b less than a, so 64
  // gives 5 when the second operand is put first.
  switch (flags & 0xC0) {
    case 0: return 1;
    case 64: return first_longer ? 4 : 5;
    default: return first_longer ? 5 : 4;
  }
}

// Compares an item, or its reference-modified part, with the single character c over its whole
// length. A length below 1 is not known here and leaves the compare to helper 103.
void cmp_cnst_rm(const Ext2 &e) {
  unsigned f = e.byte(e.at), c = e.byte(e.at + 1);
  list_comment("%s <%04X> %02X %02X", e.pre.c_str(), e.x, f, c);
  bool rm = f & 1;
  std::int64_t length = rm ? g_state.refsize : desc_of(e.p, e.x).size;
  if (length < 1 || g_settings.no_inline_cmp_rm) {
    gen_helper_call3(103, 2, e.x, f, c);
    g_ops.test_result(1, 2);
    g_state.compare_kind = 2;
    return;
  }
  int kind = relation_kind(f, true);
  if (rm) gen_clear_refmod();
  MemOp m = locate(e.p, e.x, 2, 1, rm ? 11 : 0);
  gen_cmp_mem_fill(e.next(), m, static_cast<int>(c), length, kind);
}

void cmp_rm(const Ext2 &e) {
  unsigned d1 = e.x, d2 = e.word(e.at), f = e.byte(e.at + 2);
  list_comment("%s <%04X> <%04X> %02X", e.pre.c_str(), d1, d2, f);
  // Bit 0 of the flags takes the first length from its reference modification and bit 1 the
  // second; the two are independent.
  std::int64_t l1 = (f & 1) ? g_state.refsize : desc_of(e.p, d1).size;
  std::int64_t l2 = (f & 2) ? g_state.refsize2 : desc_of(e.p, d2).size;
  if (l1 < 1 || l2 < 1 || g_settings.no_inline_cmp_rm) {
    gen_helper_call3(104, 2, d1, d2, f);
    g_ops.test_result(1, 2);
    g_state.compare_kind = 2;
    return;
  }
  // The longer operand is always passed first, and equal lengths count as first longer. With
  // lengths 3 and 5 the second operand leads, 3 bytes are compared in common and the tail is 2.
  bool first_longer = !(l1 < l2);
  int kind = relation_kind(f, first_longer);
  if (f & 3) gen_clear_refmod();
  // The second operand first: on IA-32 its index shares a register with
  // an address formed in register 3.
  int r1 = first_longer ? 2 : 3, r2 = first_longer ? 3 : 2;
  MemOp m2 = locate(e.p, d2, r2, 2, (f & 2) ? 13 : 0);
  MemOp m1 = locate(e.p, d1, r1, 1, (f & 1) ? 11 : 0);
  std::int64_t longer = first_longer ? l1 : l2, shorter = first_longer ? l2 : l1;
  gen_compare_blocks_long(e.next(), first_longer ? m1 : m2, first_longer ? m2 : m1, shorter, longer - shorter,
                          kind);
}

// n counts two-byte units, while an entry is four bytes wide: n = 5 reads bytes 10 to 13. The
// check covers the entry's last byte.
std::int64_t para_word(const Program &p, std::size_t n) {
  if (2 * n + 4 > p.desc_bytes) corrupted();
  return load_be32(p.desc + 2 * n);
}

void jmp_depend(const Ext2 &e) {
  unsigned c = e.word(e.at), t = e.word(e.at + 2);
  list_comment("%s <%04X> %04X %04X", e.pre.c_str(), e.x, c, t);
  std::int64_t next = e.next();
  // Reads every table entry once for its bounds check alone, so a table running past the area ends
  // in corrupted() before any code is emitted.
  for (unsigned i = 0; i < c; ++i) para_word(e.p, t + 2 * i);
  drop_work_vars();
  if (loads_as_int32(e.p, e.x)) {
    gen_load_numeric_reg(e.p, 6, e.x, 1, next);
  } else {
    // The helper leaves the item's value in register 7, and the code below expects it in register
    // 6.
    gen_helper_call1(105, 2, e.x);
    reg_flush(6);
    g_ops.move_reg(6, 7);
    forget_reg(6);
  }
  jt_add_entry(next, 0);
  // Makes the value a zero-based index and sets the flags for the branch below. With c = 3, value
  // 0 becomes -1 and falls to the next instruction, 1 to 3 become 0 to 2, and 4 becomes 3 and
  // fails the second test.
  if (g_ops.sub_imm) g_ops.sub_imm(6, 1, 1);
  else g_ops.add_imm(6, -1, 1);
  g_ops.branch(3, 1, next, next, 0);
  g_ops.cmp_imm(6, c, 3);
  g_ops.branch(3, 0, next, next, 0);
  gen_load_ptinfo_item(2, 2, 106);
  // The entry's address is the table base plus 2 * t plus 4 * index. With t = 10 and value 3 that
  // is 20 + 8 = 28, the same bytes para_word reads for n = 14.
  g_ops.add_imm(2, 2 * static_cast<std::int64_t>(t), 0);
  g_ops.shl_imm(6, 2);
  g_ops.add_reg(6, 2, 0);
  forget_reg(2);
  forget_reg(6);
  MemOp w;
  set_operand(&w, 6, 0, 1);
  reg_flush(3);
  gen_load_binary(3, w, 4, 4, true);
  // The table word is relative, so the base from item 105 is added before the jump.
  gen_load_ptinfo_item(2, 2, 105);
  g_ops.add_reg(3, 2, 0);
  g_ops.jump_reg(3, 0);
  forget_reg(-1);
  // Each entry gets its own patch, also when several name the same paragraph. Entries lie two
  // units apart, as in the check at the top.
  for (unsigned i = 0; i < c; ++i) write_paragraph_patch(t + 2 * i, para_word(e.p, t + 2 * i), 0);
}

}  // namespace

// The macro drops the code and keeps only the name, so a name's index comes from its place in the
// list: the entries must stand in code order from 1 without gaps. The slots left over are null.
const char *const kExt2Names[128] = {
    "",
#define EXT_OP(code, name, operands)
#define EXT2_OP(code, name, operands) #name,
#include "support/library/internal/extops.def"
#undef EXT_OP
#undef EXT2_OP
};

void gen_ext2(const Program &p, const std::uint8_t *b, long len, std::size_t o) {
  // Three bytes are the least that hold the opcode, the sub-opcode and a one-byte main operand.
  if (len < 3) corrupted();
  Ext2 e{p, b, len, o, b[1], b[1] & 127, (b[1] & 128) != 0, 0, 0, {}};
  if (e.k > 115) return;
  // The top bit of the sub-opcode widens only the main operand. With 7E 3F 05 00 07, x is 05 and
  // the next word, 0007, starts at 3; with BF in place of 3F, x is the word 0500 and the rest
  // starts at 4.
  e.x = e.wide ? e.word(2) : e.byte(2);
  e.at = e.wide ? 4 : 3;
  char pre[64];
  const char *name = kExt2Names[e.k];
  if (name && *name) std::snprintf(pre, sizeof pre, "%06lX: Ext2 %s", static_cast<unsigned long>(o), name);
  else std::snprintf(pre, sizeof pre, "%06lX: Ext2 %02X", static_cast<unsigned long>(o), e.k);
  e.pre = pre;
  switch (e.k) {
    case 63: add_pack(e); return;
    case 84: case 85: {
      unsigned n = e.byte(e.at);
      if (n >= 1 && n <= 8) inc_nat(e);
      else generic(e);
      return;
    }
    case 86: math_copy(e); return;
    case 88: test_num(e); return;
    case 89: case 90: replace(e); return;
    case 91: cmp_cnst_rm(e); return;
    case 92: cmp_rm(e); return;
    case 93: jmp_depend(e); return;
    default: generic(e); return;
  }
}

}  // namespace native
