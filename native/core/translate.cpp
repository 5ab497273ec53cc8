// The main translation loop and the families it translates: control flow,
// PERFORM and calls, and the instructions done by a runtime helper.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "native/core/arith.h"
#include "native/core/binary.h"
#include "native/core/ext2.h"
#include "native/core/refmod.h"
#include "native/core/carried.h"
#include "native/core/codebuf.h"
#include "native/core/compare.h"
#include "native/core/data.h"
#include "native/core/decstmt.h"
#include "native/core/dectext.h"
#include "native/core/fail.h"
#include "native/core/gen.h"
#include "native/core/index.h"
#include "native/core/jumptable.h"
#include "native/core/opnames.h"
#include "native/core/program.h"
#include "native/core/routines.h"
#include "native/core/scan.h"
#include "native/core/state.h"
#include "native/core/targetops.h"
#include "support/stdlib/internal/endian.h"

using kelmo::load_be16;
using kelmo::load_be32;

namespace native {

namespace {
// Local labels count down from -1 while p-code targets are offsets of zero or more, so both kinds
// share one jump table without meeting. translate_program sets this back to -1 before it
// translates a program.
std::int64_t g_next_local = -1;
}  // namespace

std::int64_t new_local_label() {
  // The label is entered in the jump table before it has a place, so a forward branch can name it.
  // The caller must later give it one with jt_define_label, as return_jump does.
  std::int64_t l = g_next_local--;
  jt_add_entry(l, 0);
  return l;
}

namespace {


bool compare_opcode(int op);

// Families this translator generates code for; the others come with the
// inline data and numeric instructions.
bool translated_opcode(int op) {
  // An opcode accepted here must also have a generator in translate_instruction. What no family
  // there claims ends in gen_runtime_helper, whose default case calls corrupted(). The control
  // flow and move lists are repeated in control_opcode and move_opcode, so a change to one needs
  // the same change in the other.
  switch (op) {
    case 0:
    // control flow
    case 8: case 9: case 24: case 28: case 29: case 32: case 34: case 37: case 41: case 44: case 47: case 56:
    case 58: case 60: case 62: case 65: case 88: case 105: case 118: case 178: case 214: case 215:
    // runtime helpers, File, Ext
    case 4: case 12: case 14: case 15: case 16: case 17: case 19: case 20: case 21: case 22: case 25: case 26:
    case 27: case 30: case 33: case 35: case 40: case 42: case 43: case 45: case 48: case 49: case 50: case 51:
    case 52: case 53: case 54: case 55: case 57: case 59: case 61: case 64: case 71: case 72: case 73: case 74:
    case 75: case 76: case 77: case 80: case 82: case 84: case 89: case 91: case 92: case 93: case 94: case 95:
    case 96: case 98: case 100: case 102: case 104: case 106: case 108: case 110: case 119: case 124: case 144:
    case 145: case 156: case 157: case 164: case 165: case 166: case 167: case 168: case 181: case 182: case 183:
    case 184: case 185: case 206:
    // moves and fills
    case 2: case 5: case 7: case 10: case 11: case 18: case 23: case 36: case 46: case 63: case 68: case 78:
    case 79: case 90: case 107: case 121: case 122: case 123: case 125: case 171: case 172: case 173: case 174:
    case 175: case 176: case 177: case 209: case 213:
    // reference modification, Ext2
    case 212: case 126:
      return true;
    // The remaining families answer for themselves. compare_opcode is defined further down, which
    // is why it is declared ahead of this function.
    default: return index_opcode(op) || compare_opcode(op) || binary_opcode(op) || arith_opcode(op);
  }
}


// The listing prefix of the instruction at o.
std::string g_prefix;
void set_prefix(std::size_t o, int op) {
  char buf[64];
  // The bound of 226 keeps the lookup inside the name table. An opcode without a name is listed in
  // hex with the top bit dropped, so 200 (C8) shows as 48.
  const char *name = op < 226 ? kOpcodeNames[op] : nullptr;
  if (name && *name) std::snprintf(buf, sizeof buf, "%06lX: %s", static_cast<unsigned long>(o), name);
  else std::snprintf(buf, sizeof buf, "%06lX: %02X", static_cast<unsigned long>(o), op & 0x7F);
  g_prefix = buf;
}
// A listing line: the prefix in place of the first %s of format.
void lst(const char *format, ...) __attribute__((format(printf, 1, 2)));
void lst(const char *format, ...) {
  char text[480];
  va_list ap;
  va_start(ap, format);
  // The text is formatted here first and then handed on as an argument of "%s", so a percent sign
  // in it is not read as a format a second time. Text beyond 479 characters is cut.
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  list_comment("%s", text);
}

// A view of one instruction inside the program's code, which it does not own. Positions given to w
// and byte count from the opcode at 0, so the first operand is at 1.
struct Insn {
  const std::uint8_t *b;
  long len;
  std::size_t o;
  // The offset just past the instruction, where control goes when no jump is taken.
  std::size_t next() const { return o + static_cast<std::size_t>(len); }
  // Reads a big-endian word after checking that it lies inside the instruction. With len 3, w(1)
  // needs 1 + 2 <= 3 and passes, while w(2) needs 4 bytes and ends in corrupted().
  unsigned w(int at) const {
    if (at + 2 > len) corrupted();
    return load_be16(b + at);
  }
  unsigned byte(int at) const {
    if (at + 1 > len) corrupted();
    return b[at];
  }
};

// Builds a base-plus-displacement operand. The alignment is worked out from the displacement
// alone, so the base register is taken to be aligned.
MemOp at(int base, std::int64_t disp) {
  MemOp m;
  set_operand(&m, base, disp, natural_alignment(disp));
  return m;
}

// n counts 16-bit words, not entries. An entry is a 32-bit p-code address followed by a 16-bit
// number: for n = 5 the address is at bytes 10 to 13 and the number at 14 and 15.
std::int64_t para_address(const Program &p, std::size_t n) {
  if (2 * n + 4 > p.desc_bytes) corrupted();
  return load_be32(p.desc + 2 * n);
}
// Reads the number after the address, so the check asks for two bytes more than para_address does.
// The value is signed and sign-extended to int.
int para_number_signed(const Program &p, std::size_t n) {
  if (2 * n + 6 > p.desc_bytes) corrupted();
  return static_cast<std::int16_t>(load_be16(p.desc + 2 * n + 4));
}
// The flag byte steers the code at a paragraph's end: zero leaves the code out altogether
// (gen_para_end), and bit 2 adds the test for a return address of -1 (return_jump).
std::uint8_t para_flag(const Program &p, std::size_t number) {
  if (number >= p.para_flags.size()) corrupted();
  return p.para_flags[number];
}

// A p-code target: jumps go through the jump table, which the pre-pass
// filled with every target; anything else is damage.
void make_label(std::size_t o) { jt_add_entry(static_cast<std::int64_t>(o), 0); }

// Translates a three-byte jump. kind says where the condition is: 6 means in the runtime's
// condition item, 7 generates nothing, and other kinds go straight to the target's branch.
// when_true is 1 for JmpC and 0 for JmpNC.
void gen_jump(const Insn &in, int kind, int when_true) {
  std::int16_t d = static_cast<std::int16_t>(in.w(1));
  // The displacement is signed and counts from the end of the instruction. At offset 100 hex, FFE0
  // is -20 hex, so the target is 103 - 20 = E3 hex.
  std::int64_t target = static_cast<std::int64_t>(in.o) + 3 + d;
  // A displacement of zero leads to the next instruction whether or not the condition holds, so
  // the jump is only listed.
  if (d == 0) {
    lst("%s %04X\t\t;address $%06lX (code suppressed)", g_prefix.c_str(), static_cast<unsigned>(in.w(1)),
        static_cast<unsigned long>(target));
    return;
  }
  lst("%s %04X\t\t;address $%06lX", g_prefix.c_str(), static_cast<unsigned>(in.w(1)),
      static_cast<unsigned long>(target));
  if (kind == 7) return;
  // No processor condition can be relied on here, so the 16-bit condition item is loaded into
  // register 6 and tested. JmpC branches when it is not zero, JmpNC when it is not above zero. The
  // two tests are not opposites for a negative value, so one cannot be replaced by negating the
  // other.
  if (kind == 6) {
    int base = (g_ops.flags_a & 0x10) ? 9 : 6;
    gen_load_rca(base);
    // Register 6 receives the condition. With base 6 the load of the base has already claimed it,
    // so the flush is needed only when the base is in register 9.
    if (base != 6) reg_flush(6);
    MemOp m = at(base, g_ops.item_offset(6));
    g_ops.load_s16(6, &m, "condition");
    forget_reg(6);
    if (when_true) {
      g_ops.test_result(2, 1);
      g_ops.branch(1, 0, in.o + 3, target, 0);
    } else {
      g_ops.test_result(2, 2);
      g_ops.branch(2, 0, in.o + 3, target, 0);
    }
    return;
  }
  // The branch relies on the condition left by the code generated just before it. Nothing that
  // changes that condition may be generated between the compare and this point.
  g_ops.branch(kind, when_true, in.o + 3, target, 0);
}

// The jump to the native address in register 3 that ends a performed
// range; an entry paragraph's -1 leaves the program.
void return_jump(const Program &p, unsigned para, std::size_t next, int delay) {
  // Only a paragraph with flag bit 2 pays for the compare with -1. Any other address in register 3
  // skips the epilog by way of the local label and is jumped to.
  if (para_flag(p, para) & 2) {
    g_ops.cmp_imm(3, -1, 1);
    std::int64_t l = new_local_label();
    g_ops.branch(1, 0, static_cast<std::int64_t>(next), l, delay);
    g_ops.epilog_imm(3);
    jt_define_label(l);
    g_ops.jump_reg(3, 0);
  } else {
    g_ops.jump_reg(3, delay);
  }
}

// Ends a paragraph: if a PERFORM of it is active, control returns to the address that
// gen_perform_push saved, otherwise it runs on into the next instruction. perform_mode 1 keeps one
// return slot for each paragraph number, and mode 2 keeps a stack of number and address pairs.
// Both layouts must match gen_perform_push.
void gen_para_end(Program &p, const Insn &in) {
  unsigned para = in.w(1);
  // With a zero flag byte nothing is generated, not even the reset of the condition item, and
  // control simply runs on.
  if (para_flag(p, para) == 0) {
    lst("%s %04X\t\t;code suppressed", g_prefix.c_str(), para);
    return;
  }
  lst("%s %04X", g_prefix.c_str(), para);
  // The debugging forms report the paragraph through helper 78. The call comes before any register
  // is loaded for the return, so it has nothing of that to disturb.
  if (in.b[0] == 24 || in.b[0] == 105) gen_helper_call1(78, 0, para);
  int base = (g_ops.flags_a & 0x10) ? 9 : 6;
  gen_load_rca(base);
  MemOp cond = at(base, g_ops.item_offset(6));
  // Sets the condition item to -1. Targets with bit 0x04 in flags_b get the value through register
  // 8 instead of a store of an immediate.
  if (g_ops.flags_b & 0x04) {
    reg_flush(8);
    g_ops.load_imm16(8, -1);
    g_ops.store_16(&cond, 8, "condition");
  } else {
    g_ops.store_imm16(&cond, -1);
  }
  std::int64_t next = static_cast<std::int64_t>(in.next());
  int ws = g_ops.word_size;
  if (p.perform_mode == 1) {
    // The slot lies at the paragraph number times the word size: number 3 with 8-byte words is at
    // byte 24. gen_perform puts the same product into register 4 for gen_perform_push.
    gen_load_ptinfo_item(2, 2, 102);
    reg_flush(3);
    MemOp slot = at(2, static_cast<std::int64_t>(para) * ws);
    if (ws == 8 && g_ops.load_64) g_ops.load_64(3, &slot, nullptr);
    else g_ops.load_32(3, &slot, nullptr);
    forget_reg(3);
    // A zero slot means that no PERFORM of this paragraph is waiting, so control falls through to
    // the next instruction.
    g_ops.cmp_imm(3, 0, 1);
    make_label(in.next());
    g_ops.branch(1, 1, next, next, 1);
    // The slot is cleared before the return. Left filled, it would send control back to the old
    // caller the next time the paragraph is reached by falling into it. On the fall-through path
    // the slot is zero already, so clearing it there changes nothing.
    if (ws == 8 && g_ops.store_zero64) g_ops.store_zero64(&slot, nullptr);
    else g_ops.store_zero32(&slot, nullptr);
    return_jump(p, para, in.next(), 0);
  } else if (p.perform_mode == 2) {
    // The work pointer stands just past the newest entry, because gen_perform_push stores first
    // and advances afterwards. Stepping back by the entry size, item 200, reaches that entry.
    // Items 201 and 202 are its paragraph number and return address.
    gen_load_work_ptr(2, 8);
    int size = g_ops.item_offset(200);
    if (g_ops.sub_imm) g_ops.sub_imm(2, size, 0);
    else if (size != 0) g_ops.add_imm(2, -size, 0);
    forget_reg(2);
    MemOp num = at(2, g_ops.item_offset(201));
    // Only the newest entry is compared. If it belongs to another paragraph, control falls through
    // and the lowered pointer is not written back, so the entry stays on the stack.
    if (g_ops.cmp_mem16_imm) {
      g_ops.cmp_mem16_imm(&num, para, 1);
    } else {
      reg_flush(8);
      g_ops.load_u16(8, &num, "paraNum");
      g_ops.cmp_imm(8, para, 1);
    }
    make_label(in.next());
    g_ops.branch(1, 0, next, next, 1);
    reg_flush(3);
    MemOp addr = at(2, g_ops.item_offset(202));
    if (ws == 8 && g_ops.load_64) g_ops.load_64(3, &addr, "addr");
    else g_ops.load_32(3, &addr, "addr");
    forget_reg(3);
    bool delay = g_ops.flags_b & 0x08;
    // Writing back the lowered pointer is what removes the entry, so it belongs after the match.
    // With the delay flag the store is generated behind the return jump instead of in front of it.
    if (!delay) gen_store_work_ptr(8, 2);
    return_jump(p, para, in.next(), delay ? 1 : 0);
    if (delay) gen_store_work_ptr(8, 2);
  }
}

// Register 4 carries the paragraph's identity to the performed code. gen_perform_push adds it to
// the slot table's address in mode 1 and stores it as the paragraph number in mode 2, so it must
// be set before the call.
void gen_perform(Program &p, const Insn &in) {
  bool recursive = in.b[0] == 56 || in.b[0] == 41;  // PerformR, PerformDbgR
  unsigned n = in.w(1);
  std::int64_t address = para_address(p, n);
  int id = para_number_signed(p, n);
  lst(recursive ? "%s %04X\t\t;address $%06lX, Id %04X" : "%s %04X\t;address $%06lX, Id %04X", g_prefix.c_str(), n,
      static_cast<unsigned long>(address), static_cast<unsigned>(id) & 0xFFFF);
  if (in.b[0] == 41 || in.b[0] == 44) gen_helper_call1(77, 0, static_cast<std::int64_t>(in.o));
  bool delay = g_ops.flags_b & 0x08;
  // The recursive forms pass the bare number and the others a byte offset into the slot table.
  // Number 3 with 8-byte words is 3 for the first and 24 for the second.
  std::int64_t value = recursive ? id : static_cast<std::int64_t>(id) * g_ops.word_size;
  // With the delay flag the value is built in two halves: the high one before the call, and the
  // low one added by the instruction generated right after it. The two belong together, and
  // register 4 is incomplete between them.
  if (delay) {
    reg_flush(4);
    g_ops.load_imm_high(4, value);
  } else if (recursive) {
    reg_flush(4);
    g_ops.load_imm16(4, value);
  } else {
    reg_flush(4);
    g_ops.load_imm32(4, value, 0);
  }
  forget_reg(4);
  g_ops.call_code(static_cast<std::int64_t>(in.next()), address, 1, nullptr);
  if (delay) g_ops.add_imm_low(4, value);
  // The performed paragraphs may change registers, so nothing known about them before the call
  // holds after it.
  reset_state();
}

// Used for the listing only. An unlisted verb gets a general name, and gen_file prints its code in
// hex beside it.
const char *file_verb_name(int verb) {
  switch (verb) {
    case 10: return "FileClose";
    case 18: return "DeleteRec";
    case 52: return "FileOpen";
    case 56: return "ReadLock";
    case 58: return "ReadNxtLock";
    case 60: return "ReadNoLock";
    case 62: return "ReadNxtNoLock";
    case 66: return "RewriteFile";
    case 86: return "StartFile";
    case 114: return "UnlockFile";
    case 116: return "WriteFile";
    default: return "FileVerb";
  }
}

// The operand bytes after the sub-opcode byte, listed " %02X" each.
std::string operand_bytes_text(const Insn &in) {
  std::string s;
  char buf[8];
  for (long i = 2; i < in.len; ++i) {
    std::snprintf(buf, sizeof buf, " %02X", in.b[i]);
    s += buf;
  }
  return s;
}

// Sub-opcodes that need a special helper or a branch have their own case. The others either have
// no operands and go to helper 0, or have their operand bytes copied to the operand stream for a
// helper to read.
void gen_ext(Program &p, const Insn &in) {
  int s = in.b[1];
  // The low seven bits choose the operation and bit 128 widens the first operand. For example 9D
  // hex is operation 29 with a 16-bit first operand. Generators that pass s on give the helper the
  // width bit too.
  int k = s & 127;
  bool wide = s & 128;
  if (k == 42) return;  // Skip: no trace
  char pre[64];
  const char *name = kExtNames[k];
  if (name && *name) std::snprintf(pre, sizeof pre, "%06lX: Ext %s", static_cast<unsigned long>(in.o), name);
  else std::snprintf(pre, sizeof pre, "%06lX: Ext %02X", static_cast<unsigned long>(in.o), k);
  // First operand: 16 bits with the width flag, else 8.
  auto first = [&](unsigned *v, char *text) {
    *v = wide ? in.w(2) : in.byte(2);
    std::snprintf(text, 8, wide ? "%04X" : "%02X", *v);
    return wide ? 4 : 3;  // where the next operand starts
  };
  std::int64_t o = static_cast<std::int64_t>(in.o);
  switch (k) {
    case 0: case 61: {
      unsigned v;
      char t[8];
      int nx = first(&v, t);
      unsigned q = in.w(nx);
      lst(k == 0 ? "%s %s <%04X>" : "%s %s %04X", pre, t, q);
      gen_helper_call2(k == 0 ? 88 : 42, 0, v, q);
      return;
    }
    case 4: {
      lst("%s", pre);
      // A zero result continues at o + 2, the end of this two-byte instruction. Any other result
      // leaves the program through the epilog, with the value in register 7.
      gen_helper_call0(66, 2);
      g_ops.test_result(1, 1);
      make_label(in.o + 2);
      g_ops.branch(1, 1, o + 2, o + 2, 0);
      g_ops.epilog_reg(7);
      return;
    }
    case 29: {
      unsigned v;
      char t[8];
      int nx = first(&v, t);
      unsigned c = in.w(nx), tab = in.w(nx + 2);
      lst("%s %s %04X %04X", pre, t, c, tab);
      // The helper chooses one of c paragraphs in the table at tab. Zero means no choice, and
      // control goes on with the next instruction. Otherwise register 7 holds the address to jump
      // to.
      gen_helper_call3(69, 2, v, c, tab);
      g_ops.test_result(1, 1);
      make_label(in.next());
      g_ops.branch(1, 1, static_cast<std::int64_t>(in.next()), static_cast<std::int64_t>(in.next()), 0);
      g_ops.jump_reg(7, 0);
      // Each table entry is patched so that it can lead to native code. Entries are 4 bytes apart
      // while para_address counts 16-bit words, hence the step of 2: tab 10 hex with c = 3 gives
      // 10, 12 and 14.
      for (unsigned j = 0; j < c; ++j) write_paragraph_patch(tab + 2 * j, para_address(p, tab + 2 * j), 0);
      return;
    }
    case 47: {
      unsigned v;
      char t[8];
      first(&v, t);
      lst("%s %s", pre, t);
      gen_helper_call1(70, 1, v);
      g_state.compare_kind = 6;
      return;
    }
    case 69: case 103:
      lst("%s", pre);
      gen_helper_call2(84, 0, s, o);
      return;
    case 116: case 127:
      lst("%s", pre);
      gen_helper_call1(0, 1, s);
      return;
    case 14: case 15: case 25: case 38: case 75: case 83: case 85: case 90: case 91: case 94:
      // Kind 6 makes a following JmpC or JmpNC read the condition item from memory, since the
      // processor's condition does not survive as an answer from these helpers.
      g_state.compare_kind = 6;
      lst("%s", pre);
      gen_helper_call1(0, 0, s);
      return;
    default: break;
  }
  if (in.len == 2) {
    lst("%s", pre);
    gen_helper_call1(0, 0, s);
    return;
  }
  g_state.compare_kind = 6;
  lst("%s%s", pre, operand_bytes_text(in).c_str());
  // t tells the helper where the copied bytes are in the operand stream. The opcode and sub-opcode
  // are left out, which is why the count is len - 2.
  std::int64_t t = write_operand_bytes(in.b + 2, static_cast<int>(in.len - 2));
  if (k == 1 || k == 45 || k == 46) {
    unsigned mode = k == 1 ? 0 : 1;
    // Programs of version 52 and later use helper 83, which also takes the instruction's offset.
    // Earlier ones share helper 31 with the remaining sub-opcodes.
    if (p.version > 51) gen_helper_call3(83, mode, s, t, o);
    else gen_helper_call2(31, mode, s, t);
    return;
  }
  unsigned mode = (k == 58 || k == 59 || k == 87 || k == 88 || k == 121) ? 1 : 0;
  gen_helper_call2(31, mode, s, t);
}

void gen_file(Program &p, const Insn &in) {
  unsigned a = in.w(1), verb = in.byte(3);
  std::int64_t e = 0;
  char extra[16] = "";
  // The verb decides what follows it: a byte for 56 and 60, a word for 10, 52 and 86, and nothing
  // for the others, whose e stays 0. The helper receives e in each case.
  if (verb == 56 || verb == 60) {
    e = in.byte(4);
    std::snprintf(extra, sizeof extra, " %02X", static_cast<unsigned>(e));
  } else if (verb == 10 || verb == 52 || verb == 86) {
    e = in.w(4);
    std::snprintf(extra, sizeof extra, " %04X", static_cast<unsigned>(e));
  }
  list_comment("%06lX: File %04X %s(%02X)%s", static_cast<unsigned long>(in.o), a, file_verb_name(verb), verb, extra);
  // From version 52 on the helper also receives the instruction's offset, so the number of
  // arguments and the helper change together.
  if (p.version < 52) gen_helper_call3(36, 1, verb, a, e);
  else gen_helper_call4(82, 1, verb, a, e, static_cast<std::int64_t>(in.o));
}

// One-operand helper instructions: {opcode, helper, listing kind}.
struct OneOperand {
  int opcode, helper;
  bool descriptor;  // "<%04X>" rather than "%04X"
};
// gen_runtime_helper searches this table before its switch, so a case for an opcode listed here
// would not be reached.
constexpr OneOperand kOneOperand[] = {
    {4, 7, true},    {50, 16, true},  {92, 15, true},  {73, 40, true},  {119, 9, true},  {181, 48, true},
    {183, 50, true}, {184, 52, true}, {206, 86, true}, {12, 14, false}, {16, 60, false}, {21, 47, false},
    {40, 41, false}, {42, 8, false},  {43, 56, false}, {45, 55, false}, {49, 45, false}, {55, 59, false},
    {59, 58, false}, {64, 18, false}, {82, 2, false},  {124, 87, false}, {14, 33, false}, {96, 62, false},
    {104, 63, false},
};

void gen_runtime_helper(Program &p, const Insn &in) {
  int op = in.b[0];
  std::int64_t o = static_cast<std::int64_t>(in.o);
  for (const OneOperand &e : kOneOperand) {
    if (e.opcode != op) continue;
    unsigned a = in.w(1);
    lst(e.descriptor ? "%s <%04X>" : "%s %04X", g_prefix.c_str(), a);
    gen_helper_call1(e.helper, 0, a);
    // These four leave their answer in the condition item. A new row whose helper does the same
    // must be added to this test, or a following conditional jump would use an older compare kind.
    if (op == 49 || op == 183 || op == 96 || op == 104) g_state.compare_kind = 6;
    return;
  }
  const char *pre = g_prefix.c_str();
  switch (op) {
    case 19: case 27: case 48:
      lst("%s", pre);
      // These instructions contribute no operand. The helper gets their p-code offset instead.
      gen_helper_call1(op == 19 ? 79 : op == 27 ? 1 : 81, 0, o);
      return;
    case 72: case 91:
      lst("%s <%04X>", pre, in.w(1));
      gen_helper_call2(39, 0, in.w(1), op == 91 ? 1 : 0);
      if (op == 91) g_state.compare_kind = 6;
      return;
    case 84: case 89:
      lst("%s <%04X>", pre, in.w(1));
      gen_helper_call1(10, 0, in.w(1));
      gen_helper_call1(11, 0, op == 89 ? 1 : 0);
      if (op == 89) g_state.compare_kind = 6;
      return;
    case 17:
      lst("%s %04X", pre, in.w(1));
      gen_helper_call2(65, 0, in.w(1), 0);
      return;
    case 51: case 53:
      lst("%s %04X", pre, in.w(1));
      gen_helper_call2(61, 0, in.w(1), op == 51 ? 1 : 0);
      return;
    case 22:
      lst("%s %04X %04X", pre, in.w(1), in.w(3));
      gen_helper_call2(3, 1, in.w(1), in.w(3));
      return;
    case 30:
      lst("%s %04X %04X %04X", pre, in.w(1), in.w(3), in.w(5));
      gen_helper_call3(4, 1, in.w(1), in.w(3), in.w(5));
      g_state.compare_kind = 6;
      return;
    case 20:
      lst("%s <%04X> %02X", pre, in.w(1), in.byte(3));
      gen_helper_call2(17, 0, in.w(1), in.byte(3));
      return;
    case 25: case 33: case 57:
      lst("%s %04X %02X", pre, in.w(1), in.byte(3));
      gen_helper_call2(op == 25 ? 46 : op == 33 ? 29 : 57, 0, in.w(1), in.byte(3));
      return;
    case 26:
      lst("%s %04X %04X", pre, in.w(1), in.w(3));
      gen_helper_call2(53, 0, in.w(1), in.w(3));
      // The size of the reference-modified item is now known only at run time. A later MovRM that
      // depends on it sees -1 and calls its helper instead of copying inline.
      g_state.refsize = -1;
      return;
    case 35: case 157: case 166:
      lst("%s <%04X> <%04X>", pre, in.w(1), in.w(3));
      gen_helper_call2(op == 35 ? 21 : op == 157 ? 22 : 23, 0, in.w(1), in.w(3));
      return;
    case 156: case 167: case 168: case 182: case 185:
      lst("%s <%04X> <%04X>", pre, in.w(1), in.w(3));
      gen_helper_call2(op == 156 ? 6 : op == 167 ? 13 : op == 168 ? 12 : op == 182 ? 49 : 51, 0, in.w(1), in.w(3));
      if (op == 185) g_state.compare_kind = 6;
      return;
    case 54:
      lst("%s %04X %02X", pre, in.w(1), in.byte(3));
      gen_helper_call2(71, 1, in.w(1), in.byte(3));
      g_state.compare_kind = 6;
      return;
    case 61:
      lst("%s %04X %04X", pre, in.w(1), in.w(3));
      gen_helper_call2(43, 0, in.w(1), in.w(3));
      return;
    case 71: case 74: case 95:
      lst("%s %04X %02X", pre, in.w(1), in.byte(3));
      // Helper 5 serves this group and the next one and tells the operations apart by the opcode
      // passed first. The next group has no byte operand and passes 0 in its place.
      gen_helper_call3(5, 0, op, in.w(1), in.byte(3));
      return;
    case 75: case 76: case 77: case 80:
      lst("%s %04X", pre, in.w(1));
      gen_helper_call3(5, 0, op, in.w(1), 0);
      return;
    case 164: case 165:
      lst("%s [%04X] %02X", pre, in.w(1), in.byte(3));
      gen_helper_call2(op == 164 ? 35 : 37, 0, in.w(1), in.byte(3));
      return;
    case 144: case 145:
      lst("%s <%04X> <%04X> %02X %02X", pre, in.w(1), in.w(3), in.byte(5), in.byte(6));
      gen_helper_call4(op == 144 ? 20 : 28, 2, in.w(1), in.w(3), in.byte(5), in.byte(6));
      // The helper returns its answer in a register. The kind and the test generated with it must
      // agree, because the next conditional jump branches on that test without reading memory.
      g_state.compare_kind = 2;
      g_ops.test_result(1, 2);
      return;
    case 15: {
      unsigned a = in.w(1), kind = in.byte(3), w4 = in.w(4);
      std::int64_t value = 0;
      // The 32-bit value is present only when kind is not zero, so its words may not be read
      // otherwise. Words 0001 and 0002 give 10002 hex.
      if (kind != 0) {
        value = static_cast<std::int64_t>(in.w(6)) << 16 | in.w(8);
        lst("%s %02X %04X %04X %08lX", pre, kind, a, w4, static_cast<unsigned long>(value));
      } else {
        lst("%s %04X %02X %04X", pre, a, 0u, w4);
      }
      gen_helper_call4(64, 0, a, kind, w4, value);
      return;
    }
    case 93: {
      unsigned a = in.w(1), b3 = in.byte(3), w4 = in.w(4), b6 = in.byte(6);
      // Bit 128 of b6 says that one more word follows, the high half of a. With a = 2345, w7 =
      // 0001 and b6 = 83 hex, the helper gets 12345 and 3.
      if (b6 < 128) {
        lst("%s %02X:%04X %04X %02X", pre, b3, a, w4, b6);
        gen_helper_call4(74, 1, b3, a, w4, b6);
      } else {
        unsigned w7 = in.w(7);
        lst("%s %02X:%04X %04X %02X %04X", pre, b3, a, w4, b6, w7);
        gen_helper_call4(74, 1, b3, a + (static_cast<std::int64_t>(w7) << 16), w4, b6 & 127);
      }
      return;
    }
    case 98: case 100: case 102: case 106: case 108: case 110: {
      // Kinds 1, 2 and 3 stand for equal, greater and less. The first three opcodes use helper 19
      // and the last three helper 34, with the same order of kinds in both.
      int kind = (op == 98 || op == 106) ? 1 : (op == 100 || op == 108) ? 2 : 3;
      g_state.compare_kind = kind;
      list_comment("%06lX: %s %04X", static_cast<unsigned long>(in.o), kOpcodeNames[op], in.w(1));
      gen_helper_call1(op <= 102 ? 19 : 34, 2, in.w(1));
      g_ops.test_result(1, kind);
      return;
    }
    case 52: gen_file(p, in); return;
    case 94: gen_ext(p, in); return;
    // Reached by an opcode that translated_opcode accepts but no generator handles, which stops
    // the translation instead of dropping the instruction.
    default: corrupted();
  }
}

void gen_control(Program &p, const Insn &in) {
  int op = in.b[0];
  const char *pre = g_prefix.c_str();
  std::int64_t next = static_cast<std::int64_t>(in.next());
  switch (op) {
    // Two forms of unconditional jump that differ in where the target is found: opcode 9 indexes
    // the indirect values, where 0 is not a valid index, and 178 reads a paragraph's address from
    // the descriptor area.
    case 9: case 178: {
      unsigned n = in.w(1);
      std::int64_t t;
      if (op == 9) {
        if (n < 1 || n >= p.indirect_values.size()) corrupted();
        t = p.indirect_values[n];
      } else {
        t = para_address(p, n);
      }
      const char *suffix = t == next ? " (code suppressed)" : "";
      lst(op == 9 ? "%s [%04X]\t\t;address $%06lX%s" : "%s %04X\t\t;address $%06lX%s", pre, n,
          static_cast<unsigned long>(t), suffix);
      // A jump to the instruction that follows anyway is listed but not generated.
      if (t != next) g_ops.branch(0, 1, next, t, 0);
      return;
    }
    case 118:
      gen_jump(in, 0, 1);
      // The code after an unconditional jump is entered from elsewhere, so no earlier compare may
      // be assumed there. Kind 6 makes its next conditional jump read memory.
      g_state.compare_kind = 6;
      return;
    case 32: gen_jump(in, g_state.compare_kind, 1); return;
    case 28: gen_jump(in, g_state.compare_kind, 0); return;
    case 29: {
      std::int16_t d = static_cast<std::int16_t>(in.w(1));
      lst("%s %04X", pre, in.w(1));
      // The helper's result decides the jump: anything but zero goes to the displacement's target,
      // counted from the end of the instruction as in gen_jump.
      gen_helper_call0(72, 2);
      g_ops.test_result(1, 1);
      g_ops.branch(1, 0, static_cast<std::int64_t>(in.o) + 3, static_cast<std::int64_t>(in.o) + 3 + d, 0);
      return;
    }
    case 37: {
      unsigned a = in.w(1), b = in.w(3);
      // a is the word index of a single 16-bit number, not of a paragraph entry, so two bytes are
      // enough here. b is a full entry and is checked by para_address.
      if (2 * static_cast<std::size_t>(a) + 2 > p.desc_bytes) corrupted();
      int id = static_cast<std::int16_t>(load_be16(p.desc + 2 * a));
      std::int64_t address = para_address(p, b);
      lst("%s %04X %04X\t;address $%06lX, Id = %d", pre, a, b, static_cast<unsigned long>(address), id);
      write_paragraph_patch(b, address, 0);
      gen_helper_call2(75, 0, id, b);
      return;
    }
    case 34: {
      unsigned n = in.w(1);
      // When the program alters no paragraph there is no changed target to ask for, and the
      // instruction costs nothing at run time.
      if (!g_alter_flag) {
        lst("%s %04X%s", pre, n, "\t\t;code suppressed");
        return;
      }
      lst("%s %04X%s", pre, n, "");
      // Helper 68 returns the altered target's address in register 7, or zero when control should
      // simply go on.
      gen_helper_call1(68, 2, n);
      g_ops.test_result(1, 1);
      make_label(in.next());
      g_ops.branch(1, 1, next, next, 0);
      g_ops.jump_reg(7, 0);
      return;
    }
    case 56: case 58: case 41: case 44: gen_perform(p, in); return;
    case 24: case 60: case 62: case 105: gen_para_end(p, in); return;
    case 47: {
      unsigned n = in.w(1);
      lst("%s %04X", pre, n);
      // The counter is kept in the same word-sized slot table that perform_mode 1 uses for return
      // addresses, indexed by n.
      gen_load_ptinfo_item(2, 2, 102);
      MemOp slot = at(2, static_cast<std::int64_t>(n) * g_ops.word_size);
      if (g_ops.dec_mem && !(g_ops.flags_b & 0x04)) {
        g_ops.dec_mem(&slot);
      } else {
        reg_flush(6);
        if (g_ops.word_size == 8 && g_ops.load_64) g_ops.load_64(6, &slot, nullptr);
        else g_ops.load_32(6, &slot, nullptr);
        // The last argument of 1 asks for the condition of the result, unlike the 0 used where
        // only the value matters. The store that follows must leave that condition alone.
        if (g_ops.sub_imm) g_ops.sub_imm(6, 1, 1);
        else g_ops.add_imm(6, -1, 1);
        forget_reg(6);
        if (g_ops.word_size == 8 && g_ops.store_64) g_ops.store_64(&slot, 6, nullptr);
        else g_ops.store_32(&slot, 6, nullptr);
      }
      // Kind 3 is "less", so the next JmpC is taken when the count has gone below zero: 1 to 0
      // does not jump, 0 to -1 does.
      g_state.compare_kind = 3;
      return;
    }
    case 65: {
      std::int64_t limit;
      // With large tables both the limit and the value are 32 bits wide, the limit being joined
      // from two words. Otherwise a single word holds the limit.
      if (p.large_tables) {
        limit = static_cast<std::int64_t>(in.w(1)) << 16 | in.w(3);
        lst("%s %08X", pre, static_cast<unsigned>(limit));
        gen_load_work32(6, 10);
      } else {
        limit = in.w(1);
        lst("%s %04X", pre, static_cast<unsigned>(limit));
        gen_load_regA(6);
      }
      // Checks that register 6 lies between 1 and limit. With limit 10, a value of 0 branches to
      // the local label and reaches the helper, 10 continues at the next instruction, and 11 falls
      // into the helper. The label must therefore stand directly before the helper call.
      std::int64_t l = new_local_label();
      g_ops.test_result(2, 2);
      g_ops.branch(2, 0, next, l, 0);
      g_ops.cmp_imm(6, limit, 2);
      make_label(in.next());
      g_ops.branch(2, 0, next, next, 0);
      jt_define_label(l);
      gen_helper_call1(73, 1, limit);
      return;
    }
    case 88: {
      unsigned n = in.w(1);
      lst("%s %04X", pre, n);
      // Zero means that no operand applies, and a different helper without arguments is called.
      if (n != 0) gen_helper_call1(76, 1, n);
      else gen_helper_call0(80, 0);
      return;
    }
    case 8: case 214:
      lst("%s %04X", pre, in.w(1));
      gen_helper_call1(30, 1, in.w(1));
      g_state.compare_kind = 6;
      return;
    case 215:
      lst("%s %04X %02X %04X", pre, in.w(1), in.byte(3), in.w(4));
      gen_helper_call3(93, 1, in.w(1), in.byte(3), in.w(4));
      g_state.compare_kind = 6;
      return;
    default: corrupted();
  }
}

bool move_opcode(int op) {
  switch (op) {
    case 2: case 5: case 7: case 10: case 11: case 18: case 23: case 36: case 46: case 63: case 68: case 78:
    case 79: case 90: case 107: case 121: case 122: case 123: case 125: case 171: case 172: case 173: case 174:
    case 175: case 176: case 177: case 209: case 213:
      return true;
    default: return false;
  }
}

std::uint32_t descriptor_size(const Program &p, unsigned n) {
  // Descriptor 0 is not a valid reference, so it is refused together with numbers past the end.
  if (n == 0 || n >= p.descriptors.size()) corrupted();
  return p.descriptors[n].size;
}

// Moves and fills: the operands, the listing line, then the generator.
void gen_move(Program &p, const Insn &in) {
  const char *pre = g_prefix.c_str();
  // The moves differ mainly in what they give gen_copy. Its fifth argument is 0 for plain
  // operands, 1 for indexed ones (listed in brackets) and 2 for descriptors. After it come the
  // padding count and the padding byte, 32 being a space.
  int op = in.b[0];
  unsigned a = in.w(1);
  switch (op) {
    case 90: case 2: case 23: case 10: case 173: case 175: {  // Mov1I .. Mov4NXI
      unsigned b = in.w(3);
      lst("%s [%04X] [%04X]", pre, a, b);
      int n = op == 90 || op == 10 ? 1 : op == 2 || op == 173 ? 2 : 4;
      gen_copy(p, a, b, n, 1, 0, 32, op == 90 || op == 2 || op == 23);
      return;
    }
    case 63: case 107: case 78: case 36: case 172: case 174: {  // Mov1 .. Mov4NX
      unsigned b = in.w(3);
      lst("%s %04X %04X", pre, a, b);
      int n = op == 63 || op == 36 ? 1 : op == 107 || op == 172 ? 2 : 4;
      gen_copy(p, a, b, n, 0, 0, 32, op == 63 || op == 107 || op == 78);
      return;
    }
    case 5: case 176: {  // Mov, MovNX
      unsigned b = in.w(3), n = in.byte(5);
      lst("%s %04X %04X %02X", pre, a, b, n);
      gen_copy(p, a, b, n, 0, 0, 32, op == 5);
      return;
    }
    case 125: case 177: {  // MovI, MovNXI
      unsigned b = in.w(3), n = in.byte(5);
      lst("%s [%04X] [%04X] %02X", pre, a, b, n);
      gen_copy(p, a, b, n, 1, 0, 32, op == 125);
      return;
    }
    case 7: case 11: {  // MovFill, MovFillI
      unsigned b = in.w(3), n = in.byte(5), pad = in.byte(6);
      lst(op == 7 ? "%s %04X %04X %02X %02X" : "%s [%04X] [%04X] %02X %02X", pre, a, b, n, pad);
      gen_copy(p, a, b, n, op == 7 ? 0 : 1, pad, 32, true);
      return;
    }
    case 18: {  // MovFillLargeI
      unsigned b = in.w(3), n = in.w(5), pad = in.w(7);
      lst("%s [%04X] [%04X] %04X %04X", pre, a, b, n, pad);
      gen_copy(p, a, b, n, 1, pad, 32, true);
      return;
    }
    case 171: {  // MovLeadI: b6 bytes of b7 before the copied ones
      unsigned b = in.w(3), n = in.byte(5), lead = in.byte(6), pb = in.byte(7);
      lst("%s [%04X] [%04X] %02X %02X %02X", pre, a, b, n, lead, pb);
      // A negative count means padding in front of the copied bytes instead of behind them: lead 3
      // is passed as -3.
      gen_copy(p, a, b, n, 1, -static_cast<std::int64_t>(lead), static_cast<int>(pb), true);
      return;
    }
    case 209: {  // MovD: the shorter size is copied, a shorter source padded with spaces
      unsigned b = in.w(3);
      std::uint32_t s = descriptor_size(p, a), t = descriptor_size(p, b);
      // For sizes 10 and 8, 8 bytes are copied and none padded. For 5 and 8, 5 are copied and 3
      // spaces follow.
      std::uint32_t length = s >= t ? t : s, padding = s >= t ? 0 : t - s;
      lst("%s: <%04X> <%04X>\t\t\t;size = %d, fill = %d", pre, a, b, static_cast<int>(length),
          static_cast<int>(padding));
      gen_copy(p, a, b, length, 2, padding, 32, true);
      return;
    }
    case 213: {  // MovRM
      unsigned b = in.w(3), flags = in.byte(5);
      lst("%s: <%04X> <%04X> %02X", pre, a, b, flags);
      // Flag bit 1 takes the source's size from the preceding reference modification instead of
      // its descriptor, and bit 2 does so for the target. Such a size may be -1 when it is not
      // known during translation.
      std::int64_t s = flags & 1 ? g_state.refsize : descriptor_size(p, a);
      std::int64_t t = flags & 2 ? g_state.refsize2 : descriptor_size(p, b);
      // The inline copy needs both sizes as known positive numbers. If either is not, or the
      // setting forbids it, helper 91 does the move and the register knowledge is dropped
      // afterwards.
      if (s >= 1 && t >= 1 && !g_settings.no_inline_mov_rm) {
        std::int64_t length = s < t ? s : t, padding = s < t ? t - s : 0;
        int base = (g_ops.flags_a & 0x10) ? 9 : 6;
        gen_load_rca(base);
        MemOp refmod = at(base, g_ops.item_offset(15));
        g_ops.store_zero16(&refmod, "refmod");
        gen_copy(p, a, b, length, 2, padding, 32, true, static_cast<int>(flags & 3));
      } else {
        gen_helper_call3(91, 0, a, b, flags);
        reset_state();
      }
      return;
    }
    case 79: case 68: {  // Fill, FillI
      unsigned c = in.byte(3), n = in.byte(4);
      lst(op == 79 ? "%s %04X %02X %02X" : "%s [%04X] %02X %02X", pre, a, c, n);
      // The instruction holds the fill byte before the count, while the generator takes the count
      // first.
      gen_fill_operand(p, a, op == 79 ? 0 : 1, n, static_cast<int>(c));
      return;
    }
    case 46: {  // FillLargeI
      unsigned c = in.byte(3), n = in.w(4);
      lst("%s [%04X] %02X %04X", pre, a, c, n);
      gen_fill_operand(p, a, 1, n, static_cast<int>(c));
      return;
    }
    case 121: case 122: case 123: {  // Fill1, Fill2, Fill4
      unsigned c = in.byte(3);
      lst("%s %04X %02X", pre, a, c);
      gen_fill_operand(p, a, 0, op == 121 ? 1 : op == 122 ? 2 : 4, static_cast<int>(c));
      return;
    }
    default: corrupted();
  }
}

bool compare_opcode(int op) {
  switch (op) {
    case 70: case 85: case 101: case 130: case 131: case 132: case 133: case 134: case 135: case 136: case 137:
    case 138: case 139: case 140: case 141: case 142: case 143: case 150: case 151: case 153: case 154: case 197:
    case 198: case 199: case 200: case 201: case 202: case 203: case 204: case 205: case 210:
      return true;
    default: return false;
  }
}

// Compares: the operands, the listing line, then the generator; the
// condition stays for the following JmpC or JmpNC.
void gen_compare(Program &p, const Insn &in) {
  const char *pre = g_prefix.c_str();
  int op = in.b[0];
  unsigned a = in.w(1);
  std::int64_t next = static_cast<std::int64_t>(in.next());
  // The bytes after the compare are passed to the binary and numeric generators so that they can
  // look at the jump that follows. javail is 0 when the compare ends the code.
  const std::uint8_t *j = p.code + in.next();
  std::size_t javail = p.code_size - in.next();
  switch (op) {
    case 70: case 85: case 101: {  // CmpCnstEqI, CmpCnstGtI, CmpCnstLtI
      unsigned c = in.byte(3), n = in.byte(4);
      lst("%s [%04X] %02X %02X", pre, a, c, n);
      MemOp m;
      gen_operand_address_indexed(p, &m, a, 1, 2, 0, false);
      // Character compares use kinds 4 and 5 for greater and less, while the binary compares below
      // use 2 and 3. Mixing them up would make the following jump test the wrong condition.
      gen_cmp_mem_fill(next, m, static_cast<int>(c), n, op == 70 ? 1 : op == 85 ? 4 : 5);
      return;
    }
    case 130: case 131: case 132: case 133: case 141: case 142: case 143: {  // Cmp1*I, Cmp2*I
      unsigned b = in.w(3);
      lst("%s [%04X] [%04X]", pre, a, b);
      // Opcodes 130 and 131 both give kind 1 and differ only in the flag passed for op != 131.
      // From 141 on the operands are two bytes long instead of one.
      int kind = (op == 132 || op == 142) ? 4 : (op == 133 || op == 143) ? 5 : 1;
      gen_compare_alpha(p, next, a, b, 1, op != 131, op >= 141 ? 2 : 1, 0, kind);
      return;
    }
    case 134: {  // Cmp1EqNX
      unsigned b = in.w(3);
      lst("%s %04X %04X", pre, a, b);
      gen_compare_alpha(p, next, a, b, 0, false, 1, 0, 1);
      return;
    }
    case 135: case 136: case 137: {  // CmpEqI, CmpGtI, CmpLtI
      unsigned b = in.w(3), n = in.byte(5);
      lst("%s [%04X] [%04X] %02X", pre, a, b, n);
      gen_compare_alpha(p, next, a, b, 1, true, n, 0, op == 135 ? 1 : op == 136 ? 4 : 5);
      return;
    }
    case 138: case 139: case 140: {  // CmpEqPadI, CmpGtPadI, CmpLtPadI
      unsigned b = in.w(3), n = in.byte(5), pad = in.byte(6);
      lst("%s [%04X] [%04X] %02X %02X", pre, a, b, n, pad);
      gen_compare_alpha(p, next, a, b, 1, true, n, pad, op == 138 ? 1 : op == 139 ? 4 : 5);
      return;
    }
    case 210: {  // CmpD: over the first item's size
      unsigned b = in.w(3), how = in.byte(5);
      std::uint32_t size = descriptor_size(p, a);
      // Called for its check alone: the second descriptor must exist even though its size is not
      // used.
      descriptor_size(p, b);
      lst("%s: <%04X> <%04X> %02X\t\t;size = %d", pre, a, b, how, static_cast<int>(size));
      // The last operand byte selects the relation: 0 is equal, 128 is less, and other values are
      // greater.
      gen_compare_alpha(p, next, a, b, 2, true, size, 0, how == 0 ? 1 : how == 128 ? 5 : 4);
      return;
    }
    case 150: case 151: {  // CmpBinGtI, CmpBinLtI
      unsigned b = in.w(3), n = in.byte(5);
      lst("%s [%04X] [%04X] %02X", pre, a, b, n);
      gen_compare_binary_jump(p, j, javail, next, a, b, n, op == 150 ? 2 : 3);
      return;
    }
    case 153: case 154: {  // CmpNum64I, CmpNum32I
      unsigned b = in.w(3), how = in.byte(5), scale = in.byte(6);
      lst("%s <%04X> <%04X> %02X %02X", pre, a, b, how, scale);
      gen_compare_num(p, op == 153, a, b, static_cast<int>(how), static_cast<int>(scale), next, j, javail);
      return;
    }
    case 197: case 198: case 199: {  // CmpNat4Imm4*
      // The two words are joined unsigned and then read as a signed 32-bit number, so FFFF and
      // FFFE become -2 and not 4294967294.
      std::int64_t v = static_cast<std::int32_t>(static_cast<std::uint32_t>(in.w(3)) << 16 | in.w(5));
      lst("%s [%04X] %08lX", pre, a, static_cast<unsigned long>(v & 0xFFFFFFFF));
      gen_compare_nat_imm(p, a, v, 4, op - 196);
      return;
    }
    case 200: case 201: case 202: case 203: case 204: case 205: {  // CmpNat4Imm2*, CmpNat2Imm2*
      unsigned w = in.w(3);
      lst("%s [%04X] %04X", pre, a, w);
      // Both ranges map onto kinds 1 to 3: opcode 201 compares four bytes with kind 2, and 204
      // compares two bytes with the same kind. The immediate is sign-extended from 16 bits.
      gen_compare_nat_imm(p, a, static_cast<std::int16_t>(w), op <= 202 ? 4 : 2, op <= 202 ? op - 199 : op - 202);
      return;
    }
    default: corrupted();
  }
}

bool control_opcode(int op) {
  switch (op) {
    case 8: case 9: case 24: case 28: case 29: case 32: case 34: case 37: case 41: case 44: case 47: case 56:
    case 58: case 60: case 62: case 65: case 88: case 105: case 118: case 178: case 214: case 215:
      return true;
    default: return false;
  }
}

}  // namespace

bool translatable_opcode(int op) { return translated_opcode(op); }

// Walks the code once, marks where instructions start and returns the first one that cannot be
// translated. The walk goes on after such a find, so that segmentation further on is still refused
// and the start marks are filled in.
Untranslatable prescan(Program &p) {
  Untranslatable u;
  p.starts.assign(p.code_size, false);
  std::size_t o = 0;
  // Segmentation is refused whatever else the program holds.
  Untranslatable first;
  while (o < p.code_size) {
    const std::uint8_t *b = p.code + o;
    std::size_t avail = p.code_size - o;
    int op = b[0];
    if (op == 38 || op == 113) fail(2, "Segmentation not supported in native mode - recompile without '-Zg'\n");
    long len = project_length(b, avail, p.version, p.large_tables);
    // Only the first find is kept; later ones leave it unchanged.
    auto mark = [&](const char *why) {
      if (!first.found) first = Untranslatable{true, op, o, why};
    };
    if (len < 0) {
      // For these opcodes the project's length may be unknown while the translator's own table can
      // still step over the instruction. For other opcodes an unknown length means a damaged
      // program.
      if (op == 94 || op == 126 || op >= 226) {
        mark("its operands cannot be told");
        bool unhandled;
        len = table_length(b, avail, p.version, p.large_tables, p.entry3, &unhandled);
        if (len <= 0) break;  // nothing further can be walked; the program is copied
      } else {
        fail(3, "Corrupted program\n");
      }
    }
    p.starts[o] = true;
    bool unhandled = false;
    // The length is worked out a second way. A difference from the project's length means that
    // operands would be read wrongly, so it is marked below, with two opcodes exempt.
    long tl = table_length(b, avail, p.version, p.large_tables, p.entry3, &unhandled);
    // An INVOKE's method, class key and RETURNING words follow its operand,
    // and the runtime's CALL helper that native code has for it takes the
    // operand alone: translated, it would run as a CALL of the object.
    if (op >= 224 || op == 152 || op == 214) mark("not translatable");
    else if (op == 126 && (b[1] & 127) >= 116) mark("Ext2 sub-opcode above 115");
    else if (!translated_opcode(op)) mark("not translated yet");
    // MultiIdx hands its subscript list to the runtime whole: the
    // project's length decides what goes into the operand stream.
    else if (unhandled || (tl != len && op != 120 && op != 39)) mark("its length differs from the translator's");
    else if (op == 94 && !(kExtNames[b[1] & 127] && *kExtNames[b[1] & 127])) mark("unnamed Ext sub-opcode");
    o += static_cast<std::size_t>(len);
  }
  return first;
}

namespace {
// The instruction at o of len bytes is the one being translated. The
// interpreter's reports name an instruction by the offset its counter
// stands at once the instruction's operands are read, its end: those made
// inside the translation's runtime calls name it so too.
void set_instruction(std::size_t o, long len) {
  g_code.pcode_offset = static_cast<std::int64_t>(o);
  g_code.report_offset = static_cast<std::int64_t>(o) + len;
}
}  // namespace

void translate_instruction(Program &p, std::size_t o, long len) {
  const std::uint8_t *b = p.code + o;
  // The position and the prefix are set before any generator runs, because listing lines and
  // runtime calls made by the generators use them.
  set_instruction(o, len);
  int op = b[0];
  set_prefix(o, op);
  Insn in{b, len, o};
  if (op == 0) lst("%s", g_prefix.c_str());
  else if (control_opcode(op)) gen_control(p, in);
  else if (move_opcode(op)) gen_move(p, in);
  else if (index_opcode(op)) gen_index_register_op(p, b, len, o);
  else if (compare_opcode(op)) gen_compare(p, in);
  else if (binary_opcode(op)) gen_binary_insn(p, b, len, o);
  else if (arith_opcode(op)) gen_arith_insn(p, b, len, o);
  else if (op == 126) gen_ext2(p, b, len, o);
  else if (op == 212) gen_refmod(p, g_prefix.c_str(), in.w(1), in.w(3), in.byte(5), static_cast<std::int64_t>(in.next()));
  else gen_runtime_helper(p, in);
  // Runs after the code for the instruction is generated, so the generators above still see the
  // index state as the previous instruction left it.
  index_state_after(b);
}

// Generates the native code in one pass over the p-code. What is carried between instructions,
// such as the compare kind, index state and register knowledge, is reset first so that nothing
// remains from an earlier program.
void translate_program(Program &p) {
  g_next_local = -1;
  local_routines_begin(p);
  // No compare has been generated yet, so a conditional jump at the start must read the condition
  // item.
  g_state.compare_kind = 6;
  g_state.index = g_state.index2 = IndexState{};
  reset_state();
  plan_frame(p);
  g_ops.prolog();
  list_comment("Beginning of COBOL program");
  std::size_t o = 0;
  while (o < p.code_size) {
    const std::uint8_t *b = p.code + o;
    long len = project_length(b, p.code_size - o, p.version, p.large_tables);
    // Each step must advance. There is no second way to find a length here as in prescan, so an
    // unknown one ends the translation.
    if (len <= 0) corrupted();
    set_instruction(o, len);
    // The instruction's offset is bound to the current native position before anything is
    // generated for it, so a jump to it also runs the preparatory code below.
    jt_place_entry(p, static_cast<std::int64_t>(o), 0);
    if (p.debug && o == 0) gen_helper_call1(1, 0, 0);
    // (First: whatever else is translated here may change data.)
    gen_carried_forget(p, o);
    gen_statement_block(p, o);
    // These four generators are tried in turn. Each returns the number of p-code bytes it has
    // translated, or 0 to decline, and the first to accept wins, so their order matters.
    // Instructions inside an accepted range are skipped by this loop and get no jump table place
    // from it.
    if (std::size_t whole = gen_native_decimal(p, o)) {
      o += whole;
      continue;
    }
    if (std::size_t whole = gen_native_text(p, o)) {
      o += whole;
      continue;
    }
    if (std::size_t whole = gen_decimal_statement(p, o)) {
      o += whole;
      continue;
    }
    if (std::size_t whole = gen_fused_statement(p, o)) {
      o += whole;
      continue;
    }
    // A nonzero result is a label still open: the ordinary translation is generated after the
    // native one, and end_native_refmod then closes the label behind it.
    const std::int64_t refmod = gen_native_refmod(p, o);
    translate_instruction(p, o, len);
    if (refmod) end_native_refmod(refmod);
    o += static_cast<std::size_t>(len);
  }
  // What is generated from here on belongs to no p-code instruction, so -1 replaces the offsets of
  // the last one.
  g_code.pcode_offset = g_code.report_offset = -1;
  // A paragraph end or a call that ends the code continues at the code's
  // end: its label lies where the code stops.
  jt_place_entry(p, static_cast<std::int64_t>(p.code_size), 1);
  gen_local_routines(p);
  for (std::int64_t a : jt_entry_paragraph_offsets(p)) note_entry_point(a);
  // The operand stream is appended last because instructions add to it while they are translated.
  append_operand_stream();
}

// The counterpart of gen_para_end: it saves the return address of a PERFORM. Register 4 must still
// hold what gen_perform put there, a byte offset for mode 1 or a paragraph number for mode 2.
void gen_perform_push(Program &p) {
  if (p.perform_mode == 1) {
    gen_load_ptinfo_item(2, 6, 102);
    // Register 4 is already scaled by the word size, so adding it to the table's address gives the
    // paragraph's slot.
    g_ops.add_reg(2, 4, 0);
    forget_reg(2);
    MemOp m = at(2, 0);
    g_ops.store_return_address(&m);
  } else if (p.perform_mode == 2) {
    gen_load_work_ptr(2, 8);
    MemOp num = at(2, g_ops.item_offset(201));
    g_ops.store_16(&num, 4, "paraNum");
    MemOp addr = at(2, g_ops.item_offset(202));
    g_ops.store_return_address(&addr);
    // The pointer is advanced after both fields are written and then stored back. With a size of
    // 16 and the pointer at P, the entry is at P and the pointer becomes P + 16, from which
    // gen_para_end subtracts 16 to find it again.
    g_ops.add_imm(2, g_ops.item_offset(200), 0);
    forget_reg(2);
    gen_store_work_ptr(8, 2);
  }
}

}  // namespace native
