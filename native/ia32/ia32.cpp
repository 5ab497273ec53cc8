// The IA-32 back end: register model, operand encoding, single
// instructions, the native frame and prolog, helper calls, block
// sequences, branches and patches, and the installer.
#include "native/ia32/ia32.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "native/core/carried.h"
#include "native/core/fields.h"
#include "native/core/codebuf.h"
#include "native/core/decstmt.h"
#include "native/core/jumptable.h"
#include "native/core/state.h"
#include "native/core/targetops.h"

namespace native::ia32 {
namespace {

constexpr int kMap[12] = {3, 2, 6, 7, 1, 7, 0, 0, 0, 0, 0, 0};
const char *const kR32[] = {"eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi"};
const char *const kR16[] = {"ax", "cx", "dx", "bx", "sp", "bp", "si", "di"};
const char *const kR8[] = {"al", "cl", "dl", "bl", "XX", "XX", "XX", "XX"};
const char *const kR8h[] = {"ah", "ch", "dh", "bh", "XX", "XX", "XX", "XX"};
constexpr int kEsp = 4, kEbp = 5, kEsi = 6, kEdi = 7;

std::string g_symbol;  // pending listing symbol
bool g_has_symbol = false;
long g_stub = 0;

int m(int generic) { return generic >= 0 && generic < 12 ? kMap[generic] : 0; }

void set_symbol(const char *sym) {
  if (sym) {
    g_symbol = sym;
    g_has_symbol = true;
  }
}

std::string disp_text(std::int64_t d) {
  char buf[40];
  if (g_has_symbol) {
    g_has_symbol = false;
    return "$" + g_symbol;
  }
  if (d == 0) return "";
  if (d >= -127 && d <= 127) std::snprintf(buf, sizeof buf, "%02Xh", static_cast<unsigned>(d & 0xFF));
  else if ((d & 0xFFFF0000LL) == 0 && d >= 0) std::snprintf(buf, sizeof buf, "%04lXh", static_cast<unsigned long>(d));
  else std::snprintf(buf, sizeof buf, "%08lXh", static_cast<unsigned long>(d));
  return buf;
}

struct Bytes {
  std::uint8_t b[32];
  int n = 0;
  void u8(unsigned v) { b[n++] = static_cast<std::uint8_t>(v); }
  void u16(unsigned v) { u8(v); u8(v >> 8); }
  void u32(std::uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); }
  void emit(const std::string &text) { emit_code_held(text.c_str(), n, b); }
};

// Opcode word (two bytes when above FF), ModRM for [base + disp] with the
// register field, and the displacement.
void mem_operand(Bytes &out, unsigned opcode, int field, int base_machine, std::int64_t disp) {
  if (opcode > 0xFF) out.u8(opcode >> 8);
  out.u8(opcode & 0xFF);
  int modrm = (field << 3) | base_machine;
  if (disp == 0 && base_machine != kEbp) {
    out.u8(modrm);
  } else if (disp >= -127 && disp <= 127) {
    out.u8(modrm | 0x40);
    out.u8(static_cast<unsigned>(disp));
  } else {
    out.u8(modrm | 0x80);
    out.u32(static_cast<std::uint32_t>(disp));
  }
}
std::string mem_text(int base_machine, std::int64_t disp) { return disp_text(disp) + "[" + kR32[base_machine] + "]"; }

// One instruction with a memory operand; text is built after the operand.
void mem_insn(unsigned opcode, int field, const MemOp *mo, const std::string &before, const std::string &after,
              int imm_bytes = 0, std::int64_t imm = 0) {
  Bytes b;
  mem_operand(b, opcode, field, m(mo->base), mo->disp);
  if (imm_bytes == 1) b.u8(static_cast<unsigned>(imm));
  if (imm_bytes == 2) b.u16(static_cast<unsigned>(imm));
  if (imm_bytes == 4) b.u32(static_cast<std::uint32_t>(imm));
  std::string text = before + mem_text(m(mo->base), mo->disp) + after;
  b.emit(text);
}

bool short_imm(std::int64_t v) { return v >= -127 && v <= 127; }

// 83 /f ib or 81 /f id on a machine register.
void imm_op(int f, int r, std::int64_t v, const std::string &text) {
  Bytes b;
  if (short_imm(v)) {
    b.u8(0x83); b.u8(0xC0 | f << 3 | r); b.u8(static_cast<unsigned>(v));
  } else {
    b.u8(0x81); b.u8(0xC0 | f << 3 | r); b.u32(static_cast<std::uint32_t>(v));
  }
  b.emit(text);
}

void add_imm_machine(int r, std::int64_t v, int set_flags) {
  if (!set_flags) {
    if (v == 0) return;
    if (v == 1) { Bytes b; b.u8(0x40 + r); b.emit(fmt("inc\t%s", kR32[r])); return; }
    if (v == -1) { Bytes b; b.u8(0x48 + r); b.emit(fmt("dec\t%s", kR32[r])); return; }
  }
  imm_op(0, r, v, fmt("add\t%s, %ld", kR32[r], static_cast<long>(v)));
}

// Table A.
void load_imm8(int reg, std::int64_t v) { Bytes b; b.u8(0xB0 + m(reg)); b.u8(static_cast<unsigned>(v)); b.emit(fmt("mov\t%s, %02Xh", kR8[m(reg)], static_cast<unsigned>(v & 0xFF))); }
void load_imm16(int reg, std::int64_t v) { Bytes b; b.u8(0x66); b.u8(0xB8 + m(reg)); b.u16(static_cast<unsigned>(v)); b.emit(fmt("mov\t%s, %04Xh", kR16[m(reg)], static_cast<unsigned>(v & 0xFFFF))); }
void load_imm32(int reg, std::int64_t v, int) { Bytes b; b.u8(0xB8 + m(reg)); b.u32(static_cast<std::uint32_t>(v)); b.emit(fmt("mov\t%s, %08lXh", kR32[m(reg)], static_cast<unsigned long>(v & 0xFFFFFFFF))); }
void and_imm(int reg, std::int64_t v) { imm_op(4, m(reg), v, fmt("and\t%s, %02lXh", kR32[m(reg)], static_cast<unsigned long>(v & 0xFFFFFFFF))); }
void cmp_imm(int reg, std::int64_t v, int) { imm_op(7, m(reg), v, fmt("cmp\t%s, %02lXh", kR32[m(reg)], static_cast<unsigned long>(v & 0xFFFFFFFF))); }
void adc_imm(int reg, std::int64_t v, int) { imm_op(2, m(reg), v, fmt("adc\t%s, %ld", kR32[m(reg)], static_cast<long>(v))); }
void cmp_r8_imm(int reg, std::int64_t v) { Bytes b; b.u8(0x80); b.u8(0xF8 | m(reg)); b.u8(static_cast<unsigned>(v)); b.emit(fmt("cmp\t%s, %02lXh", kR8[m(reg)], static_cast<unsigned long>(v & 0xFF))); }
void mul_imm(int reg, std::int64_t v) {
  Bytes b;
  int r = m(reg);
  if (v >= -128 && v <= 127) { b.u8(0x6B); b.u8(0xC0 | r << 3 | r); b.u8(static_cast<unsigned>(v)); }
  else { b.u8(0x69); b.u8(0xC0 | r << 3 | r); b.u32(static_cast<std::uint32_t>(v)); }
  b.emit(fmt("imul\t%s, %d", kR32[r], static_cast<int>(v)));
}
void shift(int f, int r, int n, const char *name) {
  Bytes b;
  if (n == 1) { b.u8(0xD1); b.u8(0xC0 | f << 3 | r); }
  else { b.u8(0xC1); b.u8(0xC0 | f << 3 | r); b.u8(static_cast<unsigned>(n)); }
  b.emit(fmt("%s\t%s, %d", name, kR32[r], n));
}
void shl_imm(int reg, int n) { shift(4, m(reg), n, "shl"); }
void shr_imm(int reg, int n, int arithmetic) { shift(arithmetic ? 7 : 5, m(reg), n, arithmetic ? "sar" : "shr"); }
void add_imm(int reg, std::int64_t v, int set_flags) { add_imm_machine(m(reg), v, set_flags); }
void sub_imm(int reg, std::int64_t v, int set_flags) { add_imm_machine(m(reg), -v, set_flags); }

// Table B.
void one_reg(unsigned op, int f, int reg, const char *name) { Bytes b; b.u8(op); b.u8(0xC0 | f << 3 | m(reg)); b.emit(fmt("%s\t%s", name, kR32[m(reg)])); }
void neg(int reg) { one_reg(0xF7, 3, reg, "neg"); }
void mul_reg(int reg) { one_reg(0xF7, 4, reg, "mul"); }
void imul_reg(int reg) { one_reg(0xF7, 5, reg, "imul"); }
void clear_reg(int reg) { int r = m(reg); Bytes b; b.u8(0x33); b.u8(0xC0 | r << 3 | r); b.emit(fmt("xor\t%s, %s", kR32[r], kR32[r])); }
int byte_swap(int reg, int size, int, int emit) {
  if (size != 4) return 0;
  if (emit) { Bytes b; b.u8(0x0F); b.u8(0xC8 + m(reg)); b.emit(fmt("bswap\t%s", kR32[m(reg)])); }
  return 1;
}
void set_carry() { Bytes b; b.u8(0xF9); b.emit("stc"); }
void clear_carry() { Bytes b; b.u8(0xF8); b.emit("clc"); }

// Table C.
void two_regs(unsigned op, const char *name, int dst, int src) { Bytes b; b.u8(op); b.u8(0xC0 | m(dst) << 3 | m(src)); b.emit(fmt("%s\t%s, %s", name, kR32[m(dst)], kR32[m(src)])); }
void add_reg(int d, int s, int) { two_regs(0x03, "add", d, s); }
void adc_reg(int d, int s, int) { two_regs(0x13, "adc", d, s); }
void sub_reg(int d, int s, int) { two_regs(0x2B, "sub", d, s); }
void sbb_reg(int d, int s, int) { two_regs(0x1B, "sbb", d, s); }
void cmp_reg(int a, int b, int) { two_regs(0x3B, "cmp", a, b); }
void or_reg(int d, int s) { two_regs(0x0B, "or", d, s); }
void move_reg(int d, int s) { if (m(d) != m(s)) two_regs(0x8B, "mov", d, s); }

// Table D.
void load_r8(int reg, const MemOp *mo) { mem_insn(0x8A, m(reg), mo, fmt("mov\t%s, ", kR8[m(reg)]), ""); }
void load_u8(int reg, const MemOp *mo) { mem_insn(0x0FB6, m(reg), mo, fmt("movzx\t%s, byte ptr ", kR32[m(reg)]), ""); }
void load_s8(int reg, const MemOp *mo) { mem_insn(0x0FBE, m(reg), mo, fmt("movsx\t%s, byte ptr ", kR32[m(reg)]), ""); }
void load_r16(int reg, const MemOp *mo, const char *sym) { set_symbol(sym); mem_insn(0x668B, m(reg), mo, fmt("mov\t%s, ", kR16[m(reg)]), ""); }
void load_u16(int reg, const MemOp *mo, const char *sym) { set_symbol(sym); mem_insn(0x0FB7, m(reg), mo, fmt("movzx\t%s, word ptr ", kR32[m(reg)]), ""); }
void load_s16(int reg, const MemOp *mo, const char *sym) { set_symbol(sym); mem_insn(0x0FBF, m(reg), mo, fmt("movsx\t%s, word ptr ", kR32[m(reg)]), ""); }
void load_32(int reg, const MemOp *mo, const char *sym) { set_symbol(sym); mem_insn(0x8B, m(reg), mo, fmt("mov\t%s, ", kR32[m(reg)]), ""); }
void load_address(int reg, const MemOp *mo, const char *sym) { set_symbol(sym); mem_insn(0x8D, m(reg), mo, fmt("lea\t%s, ", kR32[m(reg)]), ""); }
void add_r8_mem(int reg, const MemOp *mo) { mem_insn(0x02, m(reg), mo, fmt("add\t%s, ", kR8[m(reg)]), ""); }
void adc_r8_mem(int reg, const MemOp *mo) { mem_insn(0x12, m(reg), mo, fmt("adc\t%s, ", kR8[m(reg)]), ""); }
void add_r32_mem(int reg, const MemOp *mo) { mem_insn(0x03, m(reg), mo, fmt("add\t%s, ", kR32[m(reg)]), ""); }

// Table E.
void store_8(const MemOp *mo, int reg) { mem_insn(0x88, m(reg), mo, "mov\t", fmt(", %s", kR8[m(reg)])); }
void store_16(const MemOp *mo, int reg, const char *sym) { set_symbol(sym); mem_insn(0x6689, m(reg), mo, "mov\t", fmt(", %s", kR16[m(reg)])); }
void store_32(const MemOp *mo, int reg, const char *sym) { set_symbol(sym); mem_insn(0x89, m(reg), mo, "mov\t", fmt(", %s", kR32[m(reg)])); }
void add_mem_reg(const MemOp *mo, int reg) { mem_insn(0x00, m(reg), mo, "add\t", fmt(", %s", kR8[m(reg)])); }
void adc_mem_reg(const MemOp *mo, int reg) { mem_insn(0x10, m(reg), mo, "adc\t", fmt(", %s", kR8[m(reg)])); }
void cmp_mem8_reg(const MemOp *mo, int reg, int) { mem_insn(0x38, m(reg), mo, "cmp\t", fmt(", %s", kR8[m(reg)])); }
void cmp_mem16_reg(const MemOp *mo, int reg, int) { mem_insn(0x6639, m(reg), mo, "cmp\t", fmt(", %s", kR16[m(reg)])); }
void cmp_mem32_reg(const MemOp *mo, int reg, int) { mem_insn(0x39, m(reg), mo, "cmp\t", fmt(", %s", kR32[m(reg)])); }

// Table F.
std::string h2(std::int64_t v) { return fmt(", %02Xh", static_cast<unsigned>(v & 0xFF)); }
std::string h4(std::int64_t v) { return fmt(", %04Xh", static_cast<unsigned>(v & 0xFFFF)); }
std::string h8(std::int64_t v) { return fmt(", %08lXh", static_cast<unsigned long>(v & 0xFFFFFFFF)); }
void add_mem_imm(const MemOp *mo, std::int64_t v) { mem_insn(0x80, 0, mo, "add\t", h2(v), 1, v); }
void adc_mem_imm(const MemOp *mo, std::int64_t v) { mem_insn(0x80, 2, mo, "adc\t", h2(v), 1, v); }
void sub_mem_imm(const MemOp *mo, std::int64_t v) { mem_insn(0x80, 5, mo, "sub\t", h2(v), 1, v); }
void sbb_mem_imm(const MemOp *mo, std::int64_t v) { mem_insn(0x80, 3, mo, "sbb\t", h2(v), 1, v); }
void cmp_mem8_imm(const MemOp *mo, std::int64_t v, int) { mem_insn(0x80, 7, mo, "cmp\t", h2(v), 1, v); }
void store_imm8(const MemOp *mo, std::int64_t v) { mem_insn(0xC6, 0, mo, "mov\t", h2(v), 1, v); }
void store_zero8(const MemOp *mo, const char *sym) { set_symbol(sym); mem_insn(0xC6, 0, mo, "mov\t", h2(0), 1, 0); }
void store_imm16(const MemOp *mo, std::int64_t v) { mem_insn(0x66C7, 0, mo, "mov\t", h4(v), 2, v); }
void store_zero16(const MemOp *mo, const char *sym) { set_symbol(sym); mem_insn(0x66C7, 0, mo, "mov\t", h4(0), 2, 0); }
void cmp_mem16_imm(const MemOp *mo, std::int64_t v, int) { mem_insn(0x6681, 7, mo, "cmp\t", h4(v), 2, v); }
void store_imm32(const MemOp *mo, std::int64_t v) { mem_insn(0xC7, 0, mo, "mov\t", h8(v), 4, v); }
void store_zero32(const MemOp *mo, const char *sym) { set_symbol(sym); mem_insn(0xC7, 0, mo, "mov\t", h8(0), 4, 0); }
void cmp_mem32_imm(const MemOp *mo, std::int64_t v, int) { mem_insn(0x81, 7, mo, "cmp\t", h8(v), 4, v); }
void inc_mem(const MemOp *mo) { mem_insn(0xFF, 0, mo, "inc\tdword ptr ", ""); }
void dec_mem(const MemOp *mo) { mem_insn(0xFF, 1, mo, "dec\tdword ptr ", ""); }

// Frame items.
int frame_disp(int item) { return item == -1 ? -4 : 4 * item + 4; }
void load_frame_item(int reg, int item) {
  set_symbol(frame_item_name(item));
  Bytes b;
  mem_operand(b, 0x8B, m(reg), kEbp, frame_disp(item));
  b.emit(fmt("mov\t%s, ", kR32[m(reg)]) + mem_text(kEbp, frame_disp(item)));
}
void add_frame_item(int reg, int item) {
  set_symbol(frame_item_name(item));
  Bytes b;
  mem_operand(b, 0x03, m(reg), kEbp, frame_disp(item));
  b.emit(fmt("add\t%s, ", kR32[m(reg)]) + mem_text(kEbp, frame_disp(item)));
}

// Branches.
struct Cond {
  const char *t, *f;
  unsigned ts, fs;
};
constexpr Cond kConds[] = {{"jmp", "jmp", 0xEB, 0xEB}, {"je", "jne", 0x74, 0x75}, {"jg", "jle", 0x7F, 0x7E},
                           {"jl", "jge", 0x7C, 0x7D},  {"ja", "jbe", 0x77, 0x76}, {"jb", "jae", 0x72, 0x73}};

void branch(int cond, int when_true, std::int64_t origin, std::int64_t label, int) {
  if (cond < 0 || cond > 5) cond = 0;
  const Cond &c = kConds[cond];
  unsigned op8 = when_true || cond == 0 ? c.ts : c.fs;
  const char *name = when_true || cond == 0 ? c.t : c.f;
  std::int64_t here = g_code.position;
  bool known = false;
  std::int64_t native = -1;
  bool is_short;
  if (label < 0) {
    is_short = origin != 1;
  } else {
    native = jt_native_offset(label);
    known = native >= 0;
    if (known) is_short = native - here >= -125 && native - here <= 129;
    else is_short = (label - origin) < 127 / g_settings.expansion_bound;
    if (!known && is_short && jt_force_near(g_code.pcode_offset, label)) is_short = false;
  }
  if (label < 0 && jt_force_near(g_code.pcode_offset, label)) is_short = false;
  int length = is_short ? 2 : cond == 0 ? 5 : 6;
  std::int64_t disp = known ? native - (here + length) : 0;
  Bytes b;
  if (is_short) {
    b.u8(op8);
    b.u8(static_cast<unsigned>(disp));
  } else {
    if (cond == 0) b.u8(0xE9);
    else { b.u8(0x0F); b.u8(op8 + 0x10); }
    b.u32(static_cast<std::uint32_t>(disp));
  }
  if (!known) write_patch_record(here, label, 0, is_short ? 2 : 1, length);
  if (label < 0) b.emit(fmt("%s\tL%ld", name, static_cast<long>(-label)));
  else b.emit(fmt("%s\t$%06lX", name, static_cast<unsigned long>(label)));
}

void call_code(std::int64_t, std::int64_t label, int, const char *comment) {
  std::int64_t here = g_code.position;
  std::int64_t prolog = jt_prolog_offset(label);
  Bytes b;
  b.u8(0xE8);
  if (prolog >= 0) {
    b.u32(static_cast<std::uint32_t>(prolog - (here + 5)));
  } else {
    b.u32(0);
    write_patch_record(here, label, 1, 1, 5);
  }
  if (comment) b.emit(fmt("call\t$%06lX\t\t;%s", static_cast<unsigned long>(label), comment));
  else b.emit(fmt("call\t$%06lX", static_cast<unsigned long>(label)));
}

void ret(int) { Bytes b; b.u8(0xC3); b.emit("ret"); }
void store_return_address(const MemOp *mo) { mem_insn(0x8F, 0, mo, "pop\t", ""); }
void jump_reg(int reg, int) { g_has_symbol = false; Bytes b; b.u8(0xFF); b.u8(0xE0 + m(reg)); b.emit(fmt("jmp\t%s", kR32[m(reg)])); }

void patch_branch(std::uint8_t *code, std::int64_t target, std::int64_t origin, int form, int length) {
  std::int64_t v = target - (origin + length);
  if (form == 1) {
    std::uint32_t u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) code[length - 4 + i] = static_cast<std::uint8_t>(u >> (8 * i));
  } else if (form == 2) {
    code[length - 1] = static_cast<std::uint8_t>(v);
  }
}

// Prolog, exits, helper calls.
void emit1(unsigned op, const std::string &text) { Bytes b; b.u8(op); b.emit(text); }

void prolog() {
  // $$stdDesc at ebp-4, then the slots of the values decimal statements
  // keep for the statements after them.
  { Bytes b; b.u8(0xC8); b.u16(static_cast<unsigned>(g_frame_locals)); b.u8(0); b.emit(fmt("enter\t%d,%d", g_frame_locals, 0)); }
  emit1(0x56, "push\tesi");
  emit1(0x57, "push\tedi");
  emit1(0x53, "push\tebx");
  list_comment("Copy data to local storage");
  emit_bytes("mov\tebx, $ptinfo[ebp]", 3, 0x8B, 0x5D, 0x0C);
  emit_bytes("mov\teax, $stdDesc[ebx]", 3, 0x8B, 0x43, 0x0C);
  emit_bytes("mov\t$$stdDesc[ebp], eax", 3, 0x89, 0x45, 0xFC);
  gen_carried_prolog();  // (a resumption's frame is new: nothing carried yet)
  list_comment("Jump to ApPTInfo->nativePc (unless 0)");
  emit_bytes(fmt("cmp\t%s[ebx], %d\t;$ptinfo->nativePc", "", 0).c_str(), 3, 0x83, 0x3B, 0x00);
  branch(1, 1, 0, 0, 0);
  emit_bytes(fmt("jmp\t%s[ebx]", "").c_str(), 2, 0xFF, 0x23);
  g_stub = static_cast<long>(g_code.position);
  list_comment("Call runtime helper (allows for thread switching)");
  emit_bytes("mov\tedx, $ptinfo[ebp]", 3, 0x8B, 0x55, 0x0C);
  emit_bytes("pop\t[edx]\t\t;$ptinfo->nativePc", 2, 0x8F, 0x02);
  emit_bytes("push\t[edx]", 2, 0xFF, 0x32);
  emit_bytes("movzx\tecx,cl\t\t;sign-extend overhead", 3, 0x0F, 0xB6, 0xC9);
  emit_bytes("add\t[edx], ecx\t;add to return point", 2, 0x01, 0x0A);
  emit_bytes("add\teax, $runtime[ebp]", 3, 0x03, 0x45, 0x08);
  emit_bytes("jmp\t[eax]", 2, 0xFF, 0x20);
}

void pops() {
  emit1(0x5B, "pop\tebx");
  emit1(0x5F, "pop\tedi");
  emit1(0x5E, "pop\tesi");
}
void epilog_imm(std::int64_t v) {
  pops();
  Bytes b;
  b.u8(0xB8);
  b.u32(static_cast<std::uint32_t>(v));
  b.emit(fmt("mov\t%s, %08lXh", "eax", static_cast<unsigned long>(v & 0xFFFFFFFF)));
  emit1(0xC9, "leave");
  emit1(0xC3, "ret");
}
void epilog_reg(int reg) {
  pops();
  if (m(reg) != 0) { Bytes b; b.u8(0x8B); b.u8(0xC0 + m(reg)); b.emit(fmt("mov\teax, %s", kR32[m(reg)])); }
  emit1(0xC9, "leave");
  emit1(0xC3, "ret");
}

void call_helper_list(int n, const char *name, unsigned mode, const ArgList *list) {
  for (int i = list->count - 1; i >= 0; --i) {
    const HelperArg &a = list->entry[i];
    Bytes b;
    if (a.kind == 1) {
      if (short_imm(a.value)) { b.u8(0x6A); b.u8(static_cast<unsigned>(a.value)); }
      else { b.u8(0x68); b.u32(static_cast<std::uint32_t>(a.value)); }
      b.emit(fmt("push\t%d", static_cast<int>(a.value)));
    } else {
      b.u8(0x50 + m(static_cast<int>(a.value)));
      b.emit(fmt("push\t%s", kR32[m(static_cast<int>(a.value))]));
    }
  }
  int overhead_at = -1;
  std::int64_t after_call = 0;
  if (mode & 1) {
    Bytes b;
    b.u8(0xB8);
    b.u32(static_cast<std::uint32_t>(4 * n));
    b.emit(fmt("%s\t;%s", fmt("mov\teax, %04lXh", static_cast<unsigned long>(4 * n)).c_str(), name));
    overhead_at = begin_code_buffer() + 1;
    emit_bytes("mov\tcl,$callOverhead", 2, 0xB1, 0x00);
    Bytes c;
    c.u8(0xE8);
    c.u32(static_cast<std::uint32_t>(g_stub - (g_code.position + 5)));
    c.emit("call\t$runtimeHelper");
    after_call = g_code.position;
    note_return_point();
  } else {
    emit_bytes("mov\teax, $runtime[ebp]", 3, 0x8B, 0x45, 0x08);
    Bytes b;
    mem_operand(b, 0xFF, 2, 0, 4 * n);
    std::string text = fmt("%s\t%s;%s", ("call\t" + mem_text(0, 4 * n)).c_str(), n == 0 ? "\t" : "", name);
    b.emit(text);
    note_return_point();
  }
  if (list->count == 1) emit1(0x59, "pop\tecx");
  else if (list->count >= 2) add_imm_machine(kEsp, 4 * list->count, 0);
  if (mode & 1) {
    set_code_buffer_byte(overhead_at, static_cast<std::uint8_t>(g_code.position - after_call));
    end_code_buffer();
  }
}

void call_helper(int n, const char *name, unsigned mode, int count, ...) {
  ArgList l;
  arg_list_clear(&l);
  va_list ap;
  va_start(ap, count);
  for (int i = 0; i < count; ++i) arg_list_add_imm(&l, va_arg(ap, std::int64_t));
  va_end(ap);
  call_helper_list(n, name, mode, &l);
}

void test_result(int kind, int) {
  if (kind == 1 || kind == 2) emit_bytes("test\teax, eax", 2, 0x85, 0xC0);
}

// Block sequences.
void position(int generic, int machine_reg, const MemOp *mo) {
  if (!mo) return;
  if (mo->base == generic) {
    add_imm_machine(machine_reg, mo->disp, 0);
    reg_moved(generic, mo->disp);
  } else {
    mem_insn(0x8D, machine_reg, mo, fmt("lea\t%s, ", kR32[machine_reg]), "");
    forget_reg(generic);
  }
}
void mov_ecx(std::int64_t v, bool hex) {
  Bytes b;
  b.u8(0xB9);
  b.u32(static_cast<std::uint32_t>(v));
  if (hex) b.emit(fmt("mov\t%s, %08lXh", "ecx", static_cast<unsigned long>(v)));
  else b.emit(fmt("mov\tecx, %ld", static_cast<long>(v)));
}
std::uint32_t repeat4(int v) { std::uint32_t b = v & 0xFF; return b | b << 8 | b << 16 | b << 24; }

void copy_block(const MemOp *a, const MemOp *b, std::int64_t n) {
  position(2, kEsi, a);
  position(3, kEdi, b);
  reg_moved(2, n);
  reg_moved(3, n);
  if (n > 3) {
    if (n / 4 > 7) {
      mov_ecx(n / 4, false);
      forget_reg(4);
      emit_bytes("rep movsd", 2, 0xF3, 0xA5);
    } else {
      for (std::int64_t i = 0; i < n / 4; ++i) emit1(0xA5, "movsd");
    }
  }
  std::int64_t r = n % 4;
  if (r > 1) { emit_bytes("movsw", 2, 0x66, 0xA5); r -= 2; }
  if (r == 1) emit1(0xA4, "movsb");
}

void fill_block(const MemOp *a, int v, std::int64_t n) {
  position(3, kEdi, a);
  reg_moved(3, n);
  std::int64_t r;
  if (n > 3) {
    Bytes b;
    b.u8(0xB8);
    b.u32(repeat4(v));
    b.emit(fmt("mov\teax, %08lX", static_cast<unsigned long>(repeat4(v))));
    forget_reg(6);
    mov_ecx(n / 4, false);
    forget_reg(4);
    emit_bytes("rep stosd", 2, 0xF3, 0xAB);
    r = n % 4;
  } else {
    Bytes b;
    b.u8(0xB0);
    b.u8(v & 0xFF);
    b.emit(fmt("mov\tal, %d", v));
    forget_reg(6);
    r = n;
  }
  for (std::int64_t i = 0; i < r; ++i) emit1(0xAA, "stosb");
}

void compare_fill(const MemOp *a, int v, std::int64_t n, int c) {
  if (c == 1) {
    position(3, kEdi, a);
    forget_reg(3);
    if (n % 4 == 0) {
      Bytes b; b.u8(0xB8); b.u32(repeat4(v)); b.emit(fmt("mov\t%s, %08lXh", "eax", static_cast<unsigned long>(repeat4(v))));
      mov_ecx(n / 4, true);
      emit_bytes("repe scansd", 2, 0xF3, 0xAF);
    } else if (n % 2 == 1) {
      Bytes b; b.u8(0xB0); b.u8(v & 0xFF); b.emit(fmt("mov\t%s, %02Xh", "al", v & 0xFF));
      mov_ecx(n, true);
      emit_bytes("repe scans", 2, 0xF3, 0xAE);
    } else {
      Bytes b; b.u8(0x66); b.u8(0xB8); b.u16(repeat4(v) & 0xFFFF); b.emit(fmt("mov\t%s, %04Xh", "ax", repeat4(v) & 0xFFFF));
      mov_ecx(n / 2, true);
      emit_bytes("repe scansw", 3, 0xF3, 0x66, 0xAF);
    }
    forget_reg(6);
    forget_reg(4);
    return;
  }
  position(2, kEsi, a);
  forget_reg(2);
  mov_ecx(n, true);
  forget_reg(4);
  emit1(0x46, "inc\tesi");
  emit_bytes(fmt("cmp\t%s[%s], %02Xh", "FFh", "esi", v & 0xFF).c_str(), 4, 0x80, 0x7E, 0xFF, v & 0xFF);
  emit_bytes(fmt("loopz\t%d", -7).c_str(), 2, 0xE1, 0xF9);
}

void compare_blocks(const MemOp *a, const MemOp *b, std::int64_t n, int c) {
  position(2, kEsi, a);
  position(3, kEdi, b);
  if (c == 1 && n % 4 == 0) { mov_ecx(n / 4, true); emit_bytes("repe cmpsd", 2, 0xF3, 0xA7); }
  else if (c == 1 && n % 2 == 0) { mov_ecx(n / 2, true); emit_bytes("repe cmpsw", 3, 0xF3, 0x66, 0xA7); }
  else { mov_ecx(n, true); emit_bytes("repe cmps", 2, 0xF3, 0xA6); }
  forget_reg(4);
  forget_reg(2);
  forget_reg(3);
}

void mul_by_10(int reg) {
  int r = m(reg);
  emit_bytes(fmt("lea\t%s, [%s+%s*4]", kR32[r], kR32[r], kR32[r]).c_str(), 3, 0x8D, r << 3 | 4, 0x80 | r << 3 | r);
  emit_bytes(fmt("shl\t%s, %d", kR32[r], 1).c_str(), 2, 0xD1, 0xE0 + r);
}

void mul_high_shift(int dst, int src, int n) {
  emit_bytes(fmt("mul\t%s", kR32[m(src)]).c_str(), 2, 0xF7, 0xE0 + m(src));
  if (n >= 1) shr_imm(dst, n, 0);
}

void load_u16_swapped(int dst, const MemOp *mo, int t) {
  int target = m(dst);
  bool via = target == kEsi || target == kEdi;
  int w = via ? m(t) : target;
  if (via) {
    static constexpr int kReverse[8] = {6, 4, 1, 0, -1, -1, 2, 3};
    if (kReverse[w] >= 0) forget_reg(kReverse[w]);
  }
  emit_bytes(fmt("xor\t%s, %s", kR32[w], kR32[w]).c_str(), 2, 0x33, 0xC0 | w << 3 | w);
  mem_insn(0x8A, 4 + w, mo, fmt("mov\t%s, ", kR8h[w]), "");
  MemOp next = *mo;
  next.disp += 1;
  mem_insn(0x8A, w, &next, fmt("mov\t%s, ", kR8[w]), "");
  if (via) emit_bytes(fmt("mov\t%s, %s", kR32[target], kR32[w]).c_str(), 2, 0x8B, 0xC0 | target << 3 | w);
}

void sign_fill_keep_flags() {
  emit1(0x9C, "pushf");
  emit_bytes(fmt("sar\t%s, %d", "al", 8).c_str(), 3, 0xC0, 0xF8, 0x08);
  emit1(0x9D, "popf");
}


}  // namespace

int machine(int generic) { return m(generic); }
long stub_offset() { return g_stub; }

}  // namespace native::ia32

namespace native {

void install_target_ia32() {
  using namespace ia32;
  TargetOps &t = g_ops;
  t.add_r8_mem = add_r8_mem, t.adc_r8_mem = adc_r8_mem, t.add_r32_mem = add_r32_mem;
  NATIVE_COMMON_OPS(t);
  t.adc_imm = adc_imm, t.add_frame_item = add_frame_item, t.add_mem_imm = add_mem_imm;
  t.adc_mem_imm = adc_mem_imm, t.add_mem_reg = add_mem_reg, t.adc_mem_reg = adc_mem_reg, t.adc_reg = adc_reg;
  t.call_code = call_code, t.clear_carry = clear_carry, t.compare_blocks = compare_blocks;
  t.cmp_r8_imm = cmp_r8_imm, t.compare_fill = compare_fill, t.cmp_mem8_imm = cmp_mem8_imm;
  t.cmp_mem16_imm = cmp_mem16_imm, t.cmp_mem32_imm = cmp_mem32_imm, t.cmp_mem8_reg = cmp_mem8_reg;
  t.cmp_mem16_reg = cmp_mem16_reg, t.cmp_mem32_reg = cmp_mem32_reg, t.cmp_mem64_reg = nullptr;
  t.item_offset = field_offset32, t.dec_mem = dec_mem, t.fill_block = fill_block, t.inc_mem = inc_mem;
  t.load_r8 = load_r8, t.load_r16 = load_r16, t.load_32 = load_32, t.load_s32 = load_32, t.load_u32 = load_32;
  t.load_64 = nullptr, t.load_u16_swapped = load_u16_swapped, t.load_imm8 = load_imm8;
  t.load_imm16 = load_imm16, t.load_imm_high = nullptr, t.add_imm_low = nullptr;
  t.load_frame_item = load_frame_item, t.copy_block = copy_block, t.mul_by_10 = mul_by_10;
  t.mul_high_shift = mul_high_shift, t.mul_imm = mul_imm, t.imul_reg = imul_reg;
  t.sign_fill_keep_flags = sign_fill_keep_flags, t.set_carry = set_carry, t.sub_imm = sub_imm;
  t.sub_mem_imm = sub_mem_imm, t.sbb_mem_imm = sbb_mem_imm, t.store_64 = nullptr, t.store_imm8 = store_imm8;
  t.store_imm16 = store_imm16, t.store_imm32 = store_imm32, t.sbb_reg = sbb_reg, t.byte_swap = byte_swap;
  t.mul_reg = mul_reg, t.store_zero8 = store_zero8, t.store_zero16 = store_zero16;
  t.store_zero32 = store_zero32, t.store_zero64 = nullptr;
  set_usual_limits(t, 4);
  t.fill_compare_inline_limit = 5, t.compare_unroll = 1, t.fill_inline_limit = 16, t.mul_high_reg = 1;
  t.flags_a = 0x40, t.flags_b = 0x81;
  t.flags_c |= 0x01;
  g_short_form = ShortForm{2, -128, 127, true};
}

void install_target_ia64() {}

}  // namespace native
