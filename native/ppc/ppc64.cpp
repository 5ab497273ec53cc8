// The PowerPC 64 back end: big-endian 64-bit PowerPC words with doubleword
// loads and stores, MD-form shifts and 64-bit compares, the 160-byte frame
// and its two shared stubs, and the installer with the 64-bit field offsets.
#include "native/ppc/ppc64.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>

#include "native/core/codebuf.h"
#include "native/core/fail.h"
#include "native/core/gen.h"
#include "native/core/jumptable.h"
#include "native/core/state.h"
#include "native/core/targetops.h"
#include "native/ppc/family.h"

namespace native::ppc64 {
using namespace ppcfam;

namespace {

std::string operand_text(std::int64_t d, int base) {
  std::string t = disp_text(d);
  return base == kR0 ? t : t + "(" + nm(base) + ")";
}

// MD-form rotates: rldicl (xo 0) and rldicr (xo 1) with their split sh and
// mb/me fields.
std::uint32_t md(int xo, int S, int A, int sh, int mbe) {
  return 0x78000000 | rt(S) | ra(A) | static_cast<std::uint32_t>(sh & 31) << 11 |
         static_cast<std::uint32_t>(mbe & 31) << 6 | static_cast<std::uint32_t>((mbe >> 5) & 1) << 5 |
         static_cast<std::uint32_t>(xo) << 2 | static_cast<std::uint32_t>((sh >> 5) & 1) << 1;
}

}  // namespace

namespace {

void shl_to(int D, int S, int n) { emit(md(1, S, D, n, 63 - n), fmt("sldi\t%s,%s,%d", nm(D), nm(S), n)); }
void shr_to(int D, int S, int n, int arithmetic) {
  if (arithmetic) {
    emit(0x7C000674 | rt(S) | ra(D) | static_cast<std::uint32_t>(n & 31) << 11 | static_cast<std::uint32_t>((n >> 5) & 1) << 1,
         fmt("sradi\t%s,%s,%d", nm(D), nm(S), n));
  } else {
    emit(md(0, S, D, (64 - n) % 64, n), fmt("srdi\t%s,%s,%d", nm(D), nm(S), n));
  }
}
void shl_imm(int r, int n) { shl_to(m(r), m(r), n); }
void shl_imm_to(int d, int s, int n) { shl_to(m(d), m(s), n); }
void shr_imm(int r, int n, int arithmetic) { shr_to(m(r), m(r), n, arithmetic); }
void shr_imm_to(int d, int s, int n, int arithmetic) { shr_to(m(d), m(s), n, arithmetic); }
// Clears the left bits of S and shifts what is left by n: the core passes
// the number of bits cleared (28 keeps a digit's low nibble).
void mul_reg(int s) {
  int S = m(s);
  emit(0x7C6301D2 | rb(S), fmt("mulld\t%s,%s,%s", nm(kR3), nm(kR3), nm(S)));
}
// The high word of the unsigned 32 x 32 product, shifted right by n and
// zero-extended.
void mul_high_shift(int d, int s, int n) {
  int D = m(d), S = m(s);
  emit(0x7C030016 | rt(D) | rb(S), fmt("mulhwu\t%s,%s,%s", nm(D), nm(kR3), nm(S)));
  if (n < 1) emit(md(0, D, D, 0, 32), fmt("clrldi\t%s,%s,%d", nm(D), nm(D), 32));
  else emit(md(0, D, D, 64 - n, 32 + n), fmt("extrdi\t%s,%s,%d,%d", nm(D), nm(D), 32 - n, 32));
}

// Operations with a constant.
void add_imm(int r, std::int64_t value, int flags) {
  int R = m(r);
  if (fits16(value)) {
    if (flags) {
      emit(0x34000000 | rt(R) | ra(R) | lo16(value), fmt("addic.\t%s,%s,%d", nm(R), nm(R), static_cast<int>(value)));
    } else {
      std::string v = disp_text(value);
      emit(0x38000000 | rt(R) | ra(R) | lo16(value), fmt("addi\t%s,%s,%s", nm(R), nm(R), v.c_str()));
    }
    return;
  }
  load_const(kR12, value);
  if (flags) emit(0x7C0C0015 | rt(R) | rb(R), fmt("addc.\t%s,%s,%s", nm(R), nm(kR12), nm(R)));
  else emit(0x7C0C0214 | rt(R) | rb(R), fmt("add\t%s,%s,%s", nm(R), nm(kR12), nm(R)));
}
void mul_imm(int r, std::int64_t value) {
  int R = m(r);
  if (fits16(value)) {
    emit(0x1C000000 | rt(R) | ra(R) | lo16(value), fmt("mulli\t%s,%s,%d", nm(R), nm(R), static_cast<int>(value)));
    return;
  }
  load_const(kR12, value);
  emit(0x7C0061D2 | rt(R) | ra(R), fmt("mulld\t%s,%s,%s", nm(R), nm(R), nm(kR12)));
}
// A value negative as a 32-bit number is zero-extended unless it is to be
// read as signed.
void load_imm32(int r, std::int64_t value, int is_signed) {
  int R = m(r);
  load_const(R, value);
  if (static_cast<std::int32_t>(value) < 0 && is_signed != 1)
    emit(0x5400003E | rt(R) | ra(R), fmt("clrlwi\t%s,%s,%d", nm(R), nm(R), 0));
}

// Memory operands (resolved by the family unit).
// One D-form access of machine register R.
void access(std::uint32_t op, const char *mnemonic, int R, const MemOp *mo, const char *sym) {
  Resolved a = resolve_address(mo);
  set_symbol(sym);
  std::string operand = operand_text(a.disp, a.base);
  emit(op | rt(R) | ra(a.base) | lo16(a.disp), fmt("%s\t%s,%s", mnemonic, nm(R), operand.c_str()));
}
// One DS-form access (ld, std, lwa): the field drops the two low bits, so a
// displacement that is not a multiple of 4 first forms its address in r12.
void access_ds(std::uint32_t op, const char *mnemonic, int R, const MemOp *mo, const char *sym) {
  Resolved a = resolve_address(mo);
  set_symbol(sym);
  if (a.disp & 3) {
    std::string v = disp_text(a.disp);
    emit(0x38000000 | rt(kR12) | ra(a.base) | lo16(a.disp), fmt("addi\t%s,%s,%s", nm(kR12), nm(a.base), v.c_str()));
    a = {kR12, 0};
  }
  std::string operand = operand_text(a.disp, a.base);
  emit(op | rt(R) | ra(a.base) | (lo16(a.disp) & 0xFFFC), fmt("%s\t%s,%s", mnemonic, nm(R), operand.c_str()));
}

void load_u8(int r, const MemOp *mo) { access(0x88000000, "lbz", m(r), mo, nullptr); }
void load_s8(int r, const MemOp *mo) {
  int R = m(r);
  access(0x88000000, "lbz", R, mo, nullptr);
  emit(0x7C000774 | rt(R) | ra(R), fmt("extsb\t%s,%s", nm(R), nm(R)));
}
void load_u16(int r, const MemOp *mo, const char *sym) { access(0xA0000000, "lhz", m(r), mo, sym); }
void load_s16(int r, const MemOp *mo, const char *sym) { access(0xA8000000, "lha", m(r), mo, sym); }
void load_32(int r, const MemOp *mo, const char *sym) { access(0x80000000, "lwz", m(r), mo, sym); }
void load_s32(int r, const MemOp *mo, const char *sym) { access_ds(0xE8000002, "lwa", m(r), mo, sym); }
void load_64(int r, const MemOp *mo, const char *sym) { access_ds(0xE8000000, "ld", m(r), mo, sym); }
void store_8(const MemOp *mo, int r) { access(0x98000000, "stb", m(r), mo, nullptr); }
void store_16(const MemOp *mo, int r, const char *sym) { access(0xB0000000, "sth", m(r), mo, sym); }
void store_32(const MemOp *mo, int r, const char *sym) { access(0x90000000, "stw", m(r), mo, sym); }
void store_64(const MemOp *mo, int r, const char *sym) { access_ds(0xF8000000, "std", m(r), mo, sym); }
void zero_r0() { emit(0x38000000 | rt(kR0), fmt("li\t%s,%d", nm(kR0), 0)); }
void store_zero8(const MemOp *mo, const char *sym) { zero_r0(); access(0x98000000, "stb", kR0, mo, sym); }
void store_zero16(const MemOp *mo, const char *sym) { zero_r0(); access(0xB0000000, "sth", kR0, mo, sym); }
void store_zero32(const MemOp *mo, const char *sym) { zero_r0(); access(0x90000000, "stw", kR0, mo, sym); }
void store_zero64(const MemOp *mo, const char *sym) { zero_r0(); access_ds(0xF8000000, "std", kR0, mo, sym); }
void store_return_address(const MemOp *mo) {
  emit(0x7D8802A6, fmt("mflr\t%s", nm(kR12)));
  access_ds(0xF8000000, "std", kR12, mo, nullptr);
}

void load_address(int r, const MemOp *mo, const char *sym) { load_address_within(r, mo, sym, mo->disp); }

// Prolog and exits: a 160-byte frame, the link register 16 bytes into the
// caller's frame.
void std_sp(int r, int disp) {
  emit(0xF8000000 | rt(r) | ra(kSP) | lo16(disp), fmt("std\t%s,%d(%s)", nm(r), disp, nm(kSP)));
}
void ld_from(int r, int disp, int base) {
  emit(0xE8000000 | rt(r) | ra(base) | lo16(disp), fmt("ld\t%s,%d(%s)", nm(r), disp, nm(base)));
}
constexpr int kFrame = 160;
constexpr int kLinkSave = kFrame + 16;
constexpr int kSaved[7] = {kIndirect, kPtinfo, kRca, kRuntime, kDseg0, kDseg0a, kStddesc};

void prolog() {
  emit(0x7C0802A6, fmt("mflr\t%s", nm(kR0)));
  emit(0xF8000001 | rt(kSP) | ra(kSP) | lo16(-kFrame), fmt("stdu\t%s,%d(%s)", nm(kSP), -kFrame, nm(kSP)));
  std_sp(kR0, kLinkSave);
  list_comment("Save registers that must be preserved");
  for (int i = 0; i < 7; ++i) std_sp(kSaved[i], 104 + 8 * i);
  list_comment("Move parameters out of volatile registers");
  move_machine(kRuntime, 3);
  move_machine(kPtinfo, 4);
  move_machine(kRca, 5);
  move_machine(kDseg0, 6);
  move_machine(kIndirect, 7);
  emit(0x3C000000 | rt(kDseg0a) | ra(kDseg0) | 1, fmt("addis\t%s,%s,%d", nm(kDseg0a), nm(kDseg0), 1));
  gen_load_ptinfo_item(11, 10, 104);
  list_comment("Jump to ApPTInfo->nativePc (if not zero)");
  ld_from(kR12, 0, kPtinfo);
  emit(0x7D8803A6, fmt("mtlr\t%s", nm(kR12)));
  emit(0x2C2C0000, fmt("cmpdi\tcr%d,%s,%d", 0, nm(kR12), 0));
  emit(0x4C820020, fmt("bflr\t%s%s", "eq", ""));
  long at = static_cast<long>(g_code.position);
  emit(0x48000040, fmt("b\t%s\t\t;%s", fmt(".%06lX", at + 64).c_str(), "program start"));
  list_comment("Call runtime helper routine (in r12)");
  g_call_runtime = static_cast<long>(g_code.position);
  emit(0x7D6802A6, fmt("mflr\t%s", nm(kR11)));
  emit(0xF8000000 | rt(kR11) | ra(kPtinfo), fmt("std\t%s,%d(%s)", nm(kR11), 0, nm(kPtinfo)));
  emit(0x7D8903A6, fmt("mtctr\t%s", nm(kR12)));
  emit(0x4E800420, fmt("bctr\t%s", fmt("\t\t;%s", "call runtime").c_str()));
  list_comment("Return helper routine");
  g_return = static_cast<long>(g_code.position);
  for (int i = 0; i < 7; ++i) ld_from(kSaved[i], 104 + 8 * i, kSP);
  ld_from(kR0, kLinkSave, kSP);
  emit(0x38000000 | rt(kSP) | ra(kSP) | kFrame, fmt("addi\t%s,%s,%d", nm(kSP), nm(kSP), kFrame));
  emit(0x7C0803A6, fmt("mtlr\t%s", nm(kR0)));
  emit(0x4E800020, fmt("blr\t%s", ""));
}

void branch_to_return() {
  std::int64_t d = g_return - g_code.position;
  std::uint32_t word = b_word(d);
  emit(word, fmt("b\t%s\t\t;%s", fmt(".%06lX", g_return).c_str(), "return"));
}
void epilog_reg(int r) {
  move_machine(kR3, m(r));
  branch_to_return();
}
void epilog_imm(std::int64_t value) {
  load_const(kR3, value);
  branch_to_return();
}

// Field offsets for the 64-bit target, indexed by field id - 1.
constexpr int kFieldCount = 206;
struct FieldTable {
  std::int16_t offset[kFieldCount] = {};
  constexpr FieldTable() {
    constexpr std::int16_t rca[19] = {8, 16, 24, 32, 40, 56, 58, 0, 48, 60, 64, 68, 72, 76, 80, 82, 88, 216, 280};
    for (int i = 0; i < 19; ++i) offset[i] = rca[i];
    constexpr std::int16_t thread[9] = {0, 8, 16, 24, 32, 40, 48, 56, 88};
    for (int i = 0; i < 9; ++i) offset[100 + i] = thread[i];
    constexpr std::int16_t tail[7] = {32, 16, 0, 24, 0, 16, 32};
    for (int i = 0; i < 7; ++i) offset[199 + i] = tail[i];
  }
};
constexpr FieldTable kFields;

int item_offset(int item) { return item >= 1 && item <= kFieldCount ? kFields.offset[item - 1] : 0; }

}  // namespace

int machine(int generic) { return m(generic); }
long call_runtime_offset() { return g_call_runtime; }
long return_offset() { return g_return; }

}  // namespace native::ppc64

namespace native {

void install_target_ppc64() {
  using namespace ppc64;
  TargetOps &t = g_ops;
  NATIVE_COMMON_OPS(t);
  t.adc_imm = adc_imm, t.adc_reg = adc_reg, t.and_imm_to = and_imm_to, t.call_code = call_code;
  t.item_offset = item_offset, t.clear_left_and_shift = clear_left_and_shift, t.forget_reg = forget;
  t.load_r8 = load_u8, t.load_r16 = load_u16, t.load_32 = load_32, t.load_s32 = load_s32;
  t.load_u32 = load_32, t.load_64 = load_64, t.load_data_address = load_data_address, t.load_imm8 = load_imm;
  t.load_imm16 = load_imm, t.load_frame_item = load_frame_item, t.mul_high_shift = mul_high_shift;
  t.mul_imm = mul_imm, t.imul_reg = mul_reg, t.shl_imm_to = shl_imm_to, t.shr_imm_to = shr_imm_to;
  t.store_64 = store_64, t.sub_reg_to = sub_reg_to, t.sbb_reg = sbb_reg, t.mul_reg = mul_reg;
  t.xor_reg_to = xor_reg_to, t.store_zero8 = store_zero8, t.store_zero16 = store_zero16;
  t.store_zero32 = store_zero32, t.store_zero64 = store_zero64;
  set_usual_limits(t, 8);
  t.flags_a = 0xBB;
  t.flags_b = static_cast<std::uint8_t>((t.flags_b & 0x80) | 0x47);
  t.flags_c |= 0x01;
  // The back end's state starts afresh with each run of the installer.
  ppcfam::reset(true);
  // The bc's 16-bit field is the one the patch resolution checks; its
  // displacement counts from the branch itself.
  g_short_form = ShortForm{1, -32768, 32764, false};
}

}  // namespace native
