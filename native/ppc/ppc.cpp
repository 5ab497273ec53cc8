// The PowerPC 32 back end and its POWER variant: register model, constants,
// register operations, memory operands with the data-segment window and
// the high-part cache, compares, branches and patches, helper calls, the
// prolog with its two shared routines, the exits and the installers.
#include "native/ppc/ppc.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>

#include "native/core/fields.h"
#include "native/core/codebuf.h"
#include "native/core/fail.h"
#include "native/core/gen.h"
#include "native/core/jumptable.h"
#include "native/core/state.h"
#include "native/core/targetops.h"
#include "native/ppc/family.h"

namespace native::ppc {
using namespace ppcfam;

namespace {

int g_sign_switch = 1;
std::string operand_text(std::int64_t d, int base) { return disp_text(d) + "(" + nm(base) + ")"; }

}  // namespace

namespace {

void shl_to(int D, int S, int n) {
  emit(0x54000000 | rt(S) | ra(D) | rb(n) | static_cast<std::uint32_t>(31 - n) << 1,
       fmt("slwi\t%s,%s,%d", nm(D), nm(S), n));
}
void shr_to(int D, int S, int n, int arithmetic) {
  if (arithmetic) emit(0x7C000670 | rt(S) | ra(D) | rb(n), fmt("srawi\t%s,%s,%d", nm(D), nm(S), n));
  else emit(0x5400003E | rt(S) | ra(D) | rb(32 - n) | static_cast<std::uint32_t>(n) << 6, fmt("srwi\t%s,%s,%d", nm(D), nm(S), n));
}
void shl_imm(int r, int n) { shl_to(m(r), m(r), n); }
void shl_imm_to(int d, int s, int n) { shl_to(m(d), m(s), n); }
void shr_imm(int r, int n, int arithmetic) { shr_to(m(r), m(r), n, arithmetic); }
void shr_imm_to(int d, int s, int n, int arithmetic) { shr_to(m(d), m(s), n, arithmetic); }
// Clears the left bits of S and shifts what is left by n: the core passes
// the number of bits cleared (28 keeps a digit's low nibble).
void mul_reg(int s) {
  int S = m(s);
  emit(0x7C6301D6 | rb(S), fmt("mullw\t%s,%s,%s", nm(kR3), nm(kR3), nm(S)));
}
void mul_high_shift(int d, int s, int n) {
  int D = m(d), S = m(s);
  emit(0x7C030016 | rt(D) | rb(S), fmt("mulhwu\t%s,%s,%s", nm(D), nm(kR3), nm(S)));
  if (n >= 1) shr_to(D, D, n, 0);
}

// Operations with a constant.
void add_imm(int r, std::int64_t value, int flags) {
  int R = m(r);
  if (value >= -32768 && value <= 32767) {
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
  if (value >= -32768 && value <= 32767) {
    emit(0x1C000000 | rt(R) | ra(R) | lo16(value), fmt("mulli\t%s,%s,%d", nm(R), nm(R), static_cast<int>(value)));
    return;
  }
  load_const(kR12, value);
  emit(0x7C0061D6 | rt(R) | ra(R), fmt("mullw\t%s,%s,%s", nm(R), nm(R), nm(kR12)));
}
void load_imm32(int r, std::int64_t value, int) { load_const(m(r), value); }

// Memory operands (resolved by the family unit).
// One D-form access of machine register R.
void access(std::uint32_t op, const char *mnemonic, int R, const MemOp *mo, const char *sym) {
  Resolved a = resolve_address(mo);
  set_symbol(sym);
  std::string operand = operand_text(a.disp, a.base);
  emit(op | rt(R) | ra(a.base) | lo16(a.disp), fmt("%s\t%s,%s", mnemonic, nm(R), operand.c_str()));
}

void load_u8(int r, const MemOp *mo) { access(0x88000000, "lbz", m(r), mo, nullptr); }
void load_s8(int r, const MemOp *mo) {
  int R = m(r);
  access(0x88000000, "lbz", R, mo, nullptr);
  if (g_sign_switch) {
    emit(0x7C000774 | rt(R) | ra(R), fmt("extsb\t%s,%s", nm(R), nm(R)));
  } else {
    emit(0x5400C00E | rt(R) | ra(R), fmt("slwi\t%s,%s,%d", nm(R), nm(R), 24));
    emit(0x7C00C670 | rt(R) | ra(R), fmt("srawi\t%s,%s,%d", nm(R), nm(R), 24));
  }
}
void load_u16(int r, const MemOp *mo, const char *sym) { access(0xA0000000, "lhz", m(r), mo, sym); }
void load_s16(int r, const MemOp *mo, const char *sym) { access(0xA8000000, "lha", m(r), mo, sym); }
void load_32(int r, const MemOp *mo, const char *sym) { access(0x80000000, "lwz", m(r), mo, sym); }
void store_8(const MemOp *mo, int r) { access(0x98000000, "stb", m(r), mo, nullptr); }
void store_16(const MemOp *mo, int r, const char *sym) { access(0xB0000000, "sth", m(r), mo, sym); }
void store_32(const MemOp *mo, int r, const char *sym) { access(0x90000000, "stw", m(r), mo, sym); }
void zero_r0() { emit(0x38000000 | rt(kR0), fmt("li\t%s,%d", nm(kR0), 0)); }
void store_zero8(const MemOp *mo, const char *sym) { zero_r0(); access(0x98000000, "stb", kR0, mo, sym); }
void store_zero16(const MemOp *mo, const char *sym) { zero_r0(); access(0xB0000000, "sth", kR0, mo, sym); }
void store_zero32(const MemOp *mo, const char *sym) { zero_r0(); access(0x90000000, "stw", kR0, mo, sym); }
void store_return_address(const MemOp *mo) {
  emit(0x7D8802A6, fmt("mflr\t%s", nm(kR12)));
  access(0x90000000, "stw", kR12, mo, nullptr);
}

void load_address(int r, const MemOp *mo, const char *sym) {
  load_address_within(r, mo, sym, static_cast<std::int32_t>(mo->disp));
}

// Prolog and exits.
void store_word(int r, int disp) {
  emit(0x90000000 | rt(r) | ra(kSP) | lo16(disp), fmt("stw\t%s,%d(%s)", nm(r), disp, nm(kSP)));
}
void load_word(int r, int disp, int base) {
  emit(0x80000000 | rt(r) | ra(base) | lo16(disp), fmt("lwz\t%s,%d(%s)", nm(r), disp, nm(base)));
}
constexpr int kFrame = 80;
constexpr int kSaved[7] = {kIndirect, kPtinfo, kRca, kRuntime, kDseg0, kDseg0a, kStddesc};

void prolog() {
  long start = static_cast<long>(g_code.position);
  emit(0x7C0802A6, fmt("mflr\t%s", nm(kR0)));
  emit(0x9421FFB0, fmt("stwu\t%s,%d(%s)", nm(kSP), -kFrame, nm(kSP)));
  store_word(kR0, kFrame + 8);
  list_comment("Save registers that must be preserved");
  for (int i = 0; i < 7; ++i) store_word(kSaved[i], 52 + 4 * i);
  list_comment("Move parameters out of volatile registers");
  move_machine(kRuntime, 3);
  move_machine(kPtinfo, 4);
  move_machine(kRca, 5);
  move_machine(kDseg0, 6);
  move_machine(kIndirect, 7);
  emit(0x3E720001, fmt("addis\t%s,%s,%d", nm(kDseg0a), nm(kDseg0), 1));
  gen_load_ptinfo_item(11, 10, 104);
  list_comment("Jump to ApPTInfo->nativePc (if not zero)");
  load_word(kR12, 0, kPtinfo);
  emit(0x7D8803A6, fmt("mtlr\t%s", nm(kR12)));
  emit(0x2C0C0000, fmt("cmpwi\tcr%d,%s,%d", 0, nm(kR12), 0));
  emit(0x4C820020, fmt("bflr\t%s%s", "eq", ""));
  emit(0x48000040, fmt("b\t%s\t\t;%s", fmt(".%06lX", start + 148).c_str(), "program start"));
  list_comment("Call runtime helper routine (in r12)");
  g_call_runtime = static_cast<long>(g_code.position);
  emit(0x7D6802A6, fmt("mflr\t%s", nm(kR11)));
  emit(0x916F0000, fmt("stw\t%s,%d(%s)", nm(kR11), 0, nm(kPtinfo)));
  emit(0x7D8903A6, fmt("mtctr\t%s", nm(kR12)));
  emit(0x4E800420, fmt("bctr\t%s", fmt("\t\t;%s", "call runtime").c_str()));
  list_comment("Return helper routine");
  g_return = static_cast<long>(g_code.position);
  for (int i = 0; i < 7; ++i) load_word(kSaved[i], 52 + 4 * i, kSP);
  load_word(kR0, kFrame + 8, kSP);
  emit(0x38210050, fmt("addi\t%s,%s,%d", nm(kSP), nm(kSP), kFrame));
  emit(0x7C0803A6, fmt("mtlr\t%s", nm(kR0)));
  emit(0x4E800020, fmt("blr\t%s", ""));
}

void branch_to_return() {
  std::int64_t d = g_return - g_code.position;
  std::uint32_t word = b_word(d);
  if (d == 0) emit(word, fmt("b\t%s", "return"));
  else emit(word, fmt("b\t%s\t\t;%s", fmt(".%06lX", g_return).c_str(), "return"));
}
void epilog_reg(int r) {
  move_machine(kR3, m(r));
  branch_to_return();
}
void epilog_imm(std::int64_t value) {
  load_const(kR3, value);
  branch_to_return();
}


}  // namespace

int machine(int generic) { return m(generic); }
long call_runtime_offset() { return g_call_runtime; }
long return_offset() { return g_return; }
int sign_extension_switch() { return g_sign_switch; }

}  // namespace native::ppc

namespace native {

void install_target_ppc32() {
  using namespace ppc;
  TargetOps &t = g_ops;
  NATIVE_COMMON_OPS(t);
  t.adc_imm = adc_imm, t.add_frame_item = nullptr, t.adc_reg = adc_reg, t.and_imm_to = and_imm_to;
  t.call_code = call_code, t.item_offset = field_offset32, t.add_imm_branch = nullptr;
  t.extract_field = nullptr, t.clear_left_and_shift = clear_left_and_shift, t.forget_reg = forget;
  t.load_r8 = load_u8, t.load_r16 = load_u16, t.load_32 = load_32, t.load_s32 = load_32, t.load_u32 = load_32;
  t.load_data_address = load_data_address, t.load_imm8 = load_imm, t.load_imm16 = load_imm;
  t.load_frame_item = load_frame_item, t.mul_high_shift = mul_high_shift, t.mul_imm = mul_imm;
  t.imul_reg = mul_reg, t.shl_imm_to = shl_imm_to, t.shr_imm_to = shr_imm_to, t.sub_reg_to = sub_reg_to;
  t.sbb_reg = sbb_reg, t.mul_reg = mul_reg, t.xor_reg_to = xor_reg_to, t.store_zero8 = store_zero8;
  t.store_zero16 = store_zero16, t.store_zero32 = store_zero32;
  set_usual_limits(t, 4);
  t.flags_a = 0xBB;
  t.flags_b = static_cast<std::uint8_t>((t.flags_b & 0x80) | 0x47);
  t.flags_c |= 0x01;
  // The back end's state starts afresh with each run of the installer.
  ppc::g_sign_switch = 1;
  ppcfam::reset(false);
  // The bc's 16-bit field is the one the patch resolution checks; its
  // displacement counts from the branch itself.
  g_short_form = ShortForm{1, -32768, 32764, false};
}

void install_target_power() {
  install_target_ppc32();
  ppc::g_sign_switch = 0;
  g_ops.mul_high_shift = nullptr;
}

}  // namespace native
