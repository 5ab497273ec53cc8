// The SPARC back end and its SPARC v9 variant. Every instruction is one
// big-endian 32-bit word in the format-1/2/3 layouts; constants that do not
// fit the 13-bit signed immediate go through %l7.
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
#include "native/sparc/sparc.h"

namespace native::sparc {
namespace {

constexpr int kMap[12] = {27, 28, 9, 10, 11, 12, 8, 8, 22, 26, 25, 18};
const char *const kNames[32] = {"%g0", "%g1", "%g2", "%g3", "%g4", "%g5", "%g6", "%g7",
                                "%o0", "%o1", "%o2", "%o3", "%o4", "%o5", "%sp", "%o7",
                                "%dseg0a", "%dseg0b", "%stddesc", "%l3", "%l4", "%l5", "%l6", "%l7",
                                "%runtime", "%ptinfo", "%rca", "%dseg0", "%indirect", "%i5", "%fp", "%i7"};
constexpr int kG0 = 0, kO0 = 8, kSp = 14, kO7 = 15, kDseg0a = 16, kDseg0b = 17, kStddesc = 18, kL3 = 19, kL6 = 22,
              kL7 = 23, kRuntime = 24, kPtinfo = 25, kDseg0 = 27, kI7 = 31;
constexpr std::uint32_t kNop = 0x01000000;

bool g_v9 = false;

// The high-part cache: entry e lives in %l3 + e and holds base + high.
struct CacheEntry {
  int base = -1;
  std::int64_t high = 0;
  std::uint32_t stamp = 0;
};
CacheEntry g_cache[3];
std::uint32_t g_uses = 0;

int m(int generic) { return generic >= 0 && generic < 12 ? kMap[generic] : 0; }
const char *nm(int r) { return kNames[r & 31]; }


void word(std::uint32_t w, const std::string &text) {
  std::uint8_t b[4];
  emit_code_held(text.c_str(), 4, be_word(w, b));
}

bool in13(std::int64_t v) { return v >= -4096 && v <= 4095; }
std::uint32_t u32(std::int64_t v) { return static_cast<std::uint32_t>(v); }
int i32(std::int64_t v) { return static_cast<std::int32_t>(u32(v)); }

// Format 3: op 2 arithmetic, op 3 memory.
std::uint32_t f3r(int op, int op3, int rd, int rs1, int rs2) {
  return static_cast<std::uint32_t>(op) << 30 | rd << 25 | op3 << 19 | rs1 << 14 | rs2;
}
std::uint32_t f3i(int op, int op3, int rd, int rs1, std::int64_t imm) {
  return static_cast<std::uint32_t>(op) << 30 | rd << 25 | op3 << 19 | rs1 << 14 | 1 << 13 | (u32(imm) & 0x1FFF);
}
void rrr(int op3, const char *name, int a, int b, int d) {
  word(f3r(2, op3, d, a, b), fmt("%s\t%s,%s,%s", name, nm(a), nm(b), nm(d)));
}
void rir(int op3, const char *name, int a, std::int64_t v, int d) {
  word(f3i(2, op3, d, a, v), fmt("%s\t%s,%d,%s", name, nm(a), i32(v), nm(d)));
}
void mov(int s, int d) { word(f3r(2, 0x02, d, kG0, s), fmt("mov\t%s,%s", nm(s), nm(d))); }
void nop() { word(kNop, "nop"); }
void sethi(std::uint32_t v, int d, const std::string &text) { word(static_cast<std::uint32_t>(d) << 25 | 4 << 22 | (v >> 10), text); }
void or_lo(std::uint32_t v, int d) {
  word(f3i(2, 0x02, d, d, v & 0x3FF), fmt("or\t%s,%%lo(0x%04X),%s", nm(d), v, nm(d)));
}
// SPARC v9: sethi zero-extends, so a negative 32-bit value is widened by
// a 32-bit arithmetic shift by 0.
void widen(std::int64_t v, int d) {
  if (g_v9 && i32(v) < 0) word(f3i(2, 0x27, d, d, 0), fmt("sra\t%s,%d,%s", nm(d), 0, nm(d)));
}

// The signed constant load.
void load_signed(int d, std::int64_t value) {
  std::int32_t v = i32(value);
  std::uint32_t u = u32(value);
  if (v >= 0 && v <= 4095) {
    word(f3i(2, 0x02, d, kG0, v), fmt("set\t%d,%s", v, nm(d)));
    return;
  }
  if ((u & 0x3FF) == 0) {
    sethi(u, d, fmt("set\t%d,%s", v, nm(d)));
  } else {
    sethi(u, d, fmt("sethi\t%%hi(0x%04X),%s", u, nm(d)));
    or_lo(u, d);
  }
  widen(v, d);
}
// The unsigned constant load of slots 53 to 55.
void load_unsigned(int d, std::int64_t value) {
  std::uint32_t u = u32(value);
  if (u < 4096) {
    word(f3i(2, 0x02, d, kG0, u), fmt("set\t%d,%s", static_cast<int>(u), nm(d)));
  } else if ((u & 0x3FF) == 0) {
    sethi(u, d, fmt("set\t%d,%s", static_cast<int>(u), nm(d)));
  } else {
    sethi(u, d, fmt("sethi\t%%hi(0x%04X),%s", u, nm(d)));
    or_lo(u, d);
  }
}

// An operation with an immediate, or through %l7 outside -4096..4095.
void op_imm(int op3, const char *name, int r, std::int64_t v, int d) {
  if (in13(v)) return rir(op3, name, r, v, d);
  load_signed(kL7, v);
  rrr(op3, name, r, kL7, d);
}

void add_imm(int reg, std::int64_t v, int cc) { op_imm(cc ? 0x10 : 0x00, cc ? "addcc" : "add", m(reg), v, m(reg)); }
void adc_imm(int reg, std::int64_t v, int cc) { op_imm(cc ? 0x18 : 0x08, cc ? "addccc" : "addc", m(reg), v, m(reg)); }
void sub_imm(int reg, std::int64_t v, int cc) { op_imm(cc ? 0x14 : 0x04, cc ? "subcc" : "sub", m(reg), v, m(reg)); }
void add_reg(int d, int s, int cc) { rrr(cc ? 0x10 : 0x00, cc ? "addcc" : "add", m(d), m(s), m(d)); }
void adc_reg(int d, int s, int cc) { rrr(cc ? 0x18 : 0x08, cc ? "addccc" : "addc", m(d), m(s), m(d)); }
void sub_reg(int d, int s, int cc) { rrr(cc ? 0x14 : 0x04, cc ? "subcc" : "sub", m(d), m(s), m(d)); }
void sub_reg_to(int d, int a, int b, int cc) { rrr(cc ? 0x14 : 0x04, cc ? "subcc" : "sub", m(a), m(b), m(d)); }
void sbb_reg(int d, int s, int cc) { rrr(cc ? 0x1C : 0x0C, cc ? "subccc" : "subc", m(d), m(s), m(d)); }
void and_imm(int reg, std::int64_t v) { op_imm(0x01, "and", m(reg), v, m(reg)); }
void and_imm_to(int d, int s, std::int64_t v) { op_imm(0x01, "and", m(s), v, m(d)); }
void or_reg(int d, int s) { rrr(0x02, "or", m(d), m(s), m(d)); }
void xor_reg_to(int d, int a, int b) { rrr(0x03, "xor", m(a), m(b), m(d)); }
void neg(int r) { rrr(0x04, "sub", kG0, m(r), m(r)); }
void clear_reg(int r) { word(f3r(2, 0x02, m(r), kG0, kG0), fmt("mov\t%s,%s", nm(kG0), nm(m(r)))); }
void move_reg(int d, int s) {
  if (m(d) != m(s)) mov(m(s), m(d));
}
void load_base(int reg, int base) {
  int s = base >= 1 && base <= 5 ? 23 + base : base == -1 ? kStddesc : -1;
  if (s >= 0 && m(reg) != s) mov(s, m(reg));
}
void cmp_reg(int a, int b, int) { word(f3r(2, 0x14, kG0, m(a), m(b)), fmt("cmp\t%s,%s", nm(m(a)), nm(m(b)))); }
void cmp_imm(int reg, std::int64_t v, int) {
  int r = m(reg);
  if (in13(v)) {
    word(f3i(2, 0x14, kG0, r, v), fmt("cmp\t%s,%d", nm(r), i32(v)));
    return;
  }
  load_signed(kL7, v);
  word(f3r(2, 0x14, kG0, r, kL7), fmt("cmp\t%s,%s", nm(r), nm(kL7)));
}
void test_result(int kind, int) {
  if (kind == 1 || kind == 2) word(f3r(2, 0x14, kG0, kO0, kG0), fmt("cmp\t%s,%s", nm(kO0), nm(kG0)));
}
void shift(int op3, const char *name, int s, int n, int d) {
  std::uint32_t x = g_v9 ? 1u << 12 : 0;
  word(f3i(2, op3, d, s, n & (g_v9 ? 63 : 31)) | x, fmt("%s%s\t%s,%d,%s", name, g_v9 ? "x" : "", nm(s), n, nm(d)));
}
void shl_imm(int r, int n) { shift(0x25, "sll", m(r), n, m(r)); }
void shl_imm_to(int d, int s, int n) { shift(0x25, "sll", m(s), n, m(d)); }
void shr_imm(int r, int n, int arith) { shift(arith ? 0x27 : 0x26, arith ? "sra" : "srl", m(r), n, m(r)); }
void shr_imm_to(int d, int s, int n, int arith) { shift(arith ? 0x27 : 0x26, arith ? "sra" : "srl", m(s), n, m(d)); }
void mul10(int reg) {
  int r = m(reg);
  shift(0x25, "sll", r, 3, kL7);
  shift(0x25, "sll", r, 1, r);
  rrr(0x00, "add", r, kL7, r);
}
void mul_imm(int reg, std::int64_t v) { op_imm(0x0B, "smul", m(reg), v, m(reg)); }
void mul_signed(int reg) {
  if (g_v9) rrr(0x09, "mulx", m(reg), kO0, kO0);
  else rrr(0x0B, "smul", m(reg), kO0, kO0);
}
void mul_unsigned(int reg) {
  if (g_v9) rrr(0x09, "mulx", m(reg), kO0, kO0);
  else rrr(0x0A, "umul", m(reg), kO0, kO0);
}
void mul_high_shift(int dst, int src, int n) {
  int d = m(dst), s = m(src);
  if (g_v9) {
    // mulx multiplies whole registers: a negative 32-bit dividend, held
    // sign-extended, is taken as its unsigned 32-bit pattern first (the
    // 32-bit srl by 0 clears the high word), as umul takes it on SPARC.
    word(f3i(2, 0x26, kL7, kO0, 0), "srl\t%o0,0,%l7");
    rrr(0x09, "mulx", kL7, s, d);
    shift(0x26, "srl", d, n + 32, d);
    return;
  }
  rrr(0x0A, "umul", kO0, s, d);
  word(f3r(2, 0x28, d, 0, 0), fmt("rd\t%%y,%s", nm(d)));
  if (n >= 1) shift(0x26, "srl", d, n, d);
}
void load_imm8(int r, std::int64_t v) { load_unsigned(m(r), v); }
void load_imm16(int r, std::int64_t v) { load_unsigned(m(r), v); }
void load_imm32(int r, std::int64_t v, int) { load_unsigned(m(r), v); }
void load_imm_high(int r, std::int64_t v) {
  std::uint32_t u = u32(v);
  if (u >= 4096 && (u & 0x3FF) != 0) sethi(u, m(r), fmt("sethi\t%%hi(0x%04X),%s", u, nm(m(r))));
}
void add_imm_low(int r, std::int64_t v) {
  std::uint32_t u = u32(v);
  int d = m(r);
  if (u < 4096) word(f3i(2, 0x02, d, kG0, u), fmt("set\t%d,%s", static_cast<int>(u), nm(d)));
  else if (u & 0x3FF) or_lo(u, d);
  else sethi(u, d, fmt("set\t%d,%s", static_cast<int>(u), nm(d)));
}

void patch_branch(std::uint8_t *code, std::int64_t target, std::int64_t origin, int kind, int) {
  std::int64_t w = (target - origin) / 4;
  std::uint32_t f;
  if (kind == 0) {
    if (w < -2097152 || w > 2097151) fail(3, "Branch displacement out of reach\n");
    f = u32(w) & 0x3FFFFF;
  } else if (kind == 1) {
    f = u32(w) & 0x3FFFFFFF;
  } else if (kind == 2) {
    if (w < -262144 || w > 262143) fail(3, "Branch displacement out of reach\n");
    f = u32(w) & 0x7FFFF;
  } else {
    return;
  }
  or_into_word(code, f);
}

// Memory operands.
std::string g_name;
bool g_has_name = false;

struct Resolved {
  int base;
  std::int64_t disp;
  bool missed;
  std::int64_t d;
};
Resolved resolve(int generic, std::int64_t d) {
  int b = m(generic);
  if (in13(d)) return {b, d, false, d};
  if (generic == 0) {
    if (d >= 4096 && d <= 12287) return {kDseg0a, d - 8192, false, d};
    if (d >= 12288 && d <= 20479) return {kDseg0b, d - 16384, false, d};
  }
  for (int e = 0; e < 3; ++e) {
    CacheEntry &c = g_cache[e];
    if (c.base == b && c.high >= d - 4095 && c.high <= d + 4095) {
      c.stamp = ++g_uses;
      return {kL3 + e, d - c.high, false, d};
    }
  }
  int e = g_cache[1].stamp < g_cache[0].stamp ? 1 : 0;
  if (g_cache[2].stamp < g_cache[e].stamp) e = 2;
  int r = kL3 + e;
  std::uint32_t u = u32(d);
  // The high part as the register holds it: exact on SPARC v9 also for
  // offsets below -4096, whose sethi is sign-extended.
  std::int64_t high = g_v9 ? static_cast<std::int64_t>(i32(d) & ~0x3FF) : static_cast<std::int64_t>(u & ~0x3FFu);
  g_cache[e] = {b, high, ++g_uses};
  sethi(u, r, fmt("sethi\t%%hi(%d),%s", i32(d), nm(r)));
  widen(d, r);
  rrr(0x00, "add", b, r, r);
  return {r, static_cast<std::int64_t>(u & 0x3FF), true, d};
}
std::string address_text(const Resolved &a) {
  if (g_has_name) {
    g_has_name = false;
    return fmt("%s+%s", nm(a.base), g_name.c_str());
  }
  if (a.missed) return fmt("%s+%%lo(%d)", nm(a.base), i32(a.d));
  if (a.disp < 0) return fmt("%s%d", nm(a.base), static_cast<int>(a.disp));
  if (a.disp > 0) return fmt("%s+%d", nm(a.base), static_cast<int>(a.disp));
  return nm(a.base);
}
void set_name(const char *name) {
  g_has_name = name != nullptr;
  if (name) g_name = name;
}
void load(int op3, const char *name, int reg, const MemOp *mo, const char *sym) {
  Resolved a = resolve(mo->base, mo->disp);
  set_name(sym);
  int t = m(reg);
  word(f3i(3, op3, t, a.base, a.disp), fmt("%s\t[%s],%s", name, address_text(a).c_str(), nm(t)));
}
void store(int op3, const char *name, const MemOp *mo, int r, const char *sym) {
  Resolved a = resolve(mo->base, mo->disp);
  set_name(sym);
  word(f3i(3, op3, r, a.base, a.disp), fmt("%s\t%s,[%s]", name, nm(r), address_text(a).c_str()));
}
void load_u8(int r, const MemOp *mo) { load(0x01, "ldub", r, mo, nullptr); }
void load_s8(int r, const MemOp *mo) { load(0x09, "ldsb", r, mo, nullptr); }
void load_u16(int r, const MemOp *mo, const char *sym) { load(0x02, "lduh", r, mo, sym); }
void load_s16(int r, const MemOp *mo, const char *sym) { load(0x0A, "ldsh", r, mo, sym); }
void load_word(int r, const MemOp *mo, const char *sym) { load(0x00, g_v9 ? "lduw" : "ld", r, mo, sym); }
void load_sword(int r, const MemOp *mo, const char *sym) { load(0x08, "ldsw", r, mo, sym); }
void load_dword(int r, const MemOp *mo, const char *sym) { load(0x0B, "ldx", r, mo, sym); }
void store_8(const MemOp *mo, int r) { store(0x05, "stb", mo, m(r), nullptr); }
void store_16(const MemOp *mo, int r, const char *sym) { store(0x06, "sth", mo, m(r), sym); }
void store_32(const MemOp *mo, int r, const char *sym) { store(0x04, g_v9 ? "stw" : "st", mo, m(r), sym); }
void store_64(const MemOp *mo, int r, const char *sym) { store(0x0E, "stx", mo, m(r), sym); }
void clear_8(const MemOp *mo, const char *sym) { store(0x05, "stb", mo, kG0, sym); }
void clear_16(const MemOp *mo, const char *sym) { store(0x06, "sth", mo, kG0, sym); }
void clear_32(const MemOp *mo, const char *sym) { store(0x04, "st", mo, kG0, sym); }
void clear_64(const MemOp *mo, const char *sym) { store(0x0E, "stx", mo, kG0, sym); }
void store_return_address(const MemOp *mo) {
  rir(0x00, "add", kO7, 8, kO7);
  if (g_v9) store(0x0E, "stx", mo, kO7, nullptr);
  else store(0x04, "st", mo, kO7, nullptr);
}
void load_address(int dst, const MemOp *mo, const char *sym) {
  int b = m(mo->base), d = m(dst);
  std::int64_t off = i32(mo->disp);
  if (in13(off)) {
    if (sym) word(f3i(2, 0x00, d, b, off), fmt("add\t%s,%s,%s", nm(b), sym, nm(d)));
    else rir(0x00, "add", b, off, d);
    return;
  }
  load_signed(kL7, off);
  rrr(0x00, "add", b, kL7, d);
}
void load_data_address(int dst, std::int64_t off) {
  int d = m(dst);
  if (in13(off)) return rir(0x00, "add", kDseg0, off, d);
  if (off >= 4096 && off <= 12286) return rir(0x00, "add", kDseg0a, off - 8192, d);
  if (off >= 12288 && off <= 20478) return rir(0x00, "add", kDseg0b, off - 16384, d);
  load_signed(d, off);
  rrr(0x00, "add", kDseg0, d, d);
}
void reg_changed(int reg) {
  if (reg < 0) {
    for (CacheEntry &c : g_cache) c = CacheEntry{};
    g_uses = 0;
    return;
  }
  for (CacheEntry &c : g_cache)
    if (c.base == m(reg)) c = CacheEntry{};
}

// Branches, calls and the frame.
std::string target_text(std::int64_t key) {
  return key < 0 ? fmt("L%ld", static_cast<long>(-key)) : fmt("$%06lX", static_cast<unsigned long>(key));
}
struct Cond {
  const char *name;
  int code;
};
constexpr Cond kTrue[6] = {{"ba", 8}, {"be", 1}, {"bg", 10}, {"bl", 3}, {"bgu", 12}, {"blu", 5}};
constexpr Cond kFalse[6] = {{"ba", 8}, {"bne", 9}, {"ble", 2}, {"bge", 11}, {"bleu", 4}, {"bgeu", 13}};

void bicc(const Cond &c, std::int64_t key, int delay) {
  std::int64_t here = g_code.position;
  std::int64_t target = jt_native_offset(key);
  std::int64_t w = 0;
  if (target >= 0) {
    w = (target - here) / 4;
    if (w < -2097152 || w > 2097151) fail(3, "Branch displacement out of reach\n");
  } else {
    write_patch_record(here, key, 0, 0, 4);
  }
  word(static_cast<std::uint32_t>(c.code) << 25 | 2 << 22 | (u32(w) & 0x3FFFFF),
       fmt("%s\t%s", c.name, target_text(key).c_str()));
  if (!delay) nop();
}

void branch(int kind, int sense, std::int64_t origin, std::int64_t key, int delay) {
  if (kind < 0 || kind > 5) kind = 0;
  const Cond &c = sense || kind == 0 ? kTrue[kind] : kFalse[kind];
  if (!g_v9 || kind == 0) return bicc(c, key, delay);
  std::int64_t here = g_code.position;
  std::int64_t target = jt_native_offset(key);
  std::int64_t w = target >= 0 ? (target - here) / 4 : key < 0 ? 1 : (key - origin) * 20 / 4;
  bool far = w < -262144 || w > 262143 || (target < 0 && jt_force_near(g_code.pcode_offset, key));
  if (far) {
    // The opposite test over an unconditional branch of 22 bits.
    std::int64_t over = new_local_label();
    branch(kind, !sense, origin, over, 0);
    bicc(kTrue[0], key, delay);
    jt_define_label(over);
    return;
  }
  if (target < 0) write_patch_record(here, key, 0, 2, 4);
  std::string name = std::string("bp") + (c.name + 1) + ",pt";
  word(static_cast<std::uint32_t>(c.code) << 25 | 1 << 22 | 1 << 21 | 1 << 19 |
           (target >= 0 ? u32(w) & 0x7FFFF : 0),
       fmt("%s\t%%xcc,%s", name.c_str(), target_text(key).c_str()));
  if (!delay) nop();
}

void call_perform(std::int64_t, std::int64_t key, int delay, const char *comment) {
  std::int64_t here = g_code.position;
  std::int64_t target = jt_prolog_offset(key);
  if (target < 0) write_patch_record(here, key, 1, 1, 4);
  std::uint32_t w = target >= 0 ? u32((target - here) / 4) & 0x3FFFFFFF : 0;
  std::string t = target_text(key);
  if (comment && *comment) t += fmt("\t\t;%s", comment);
  word(0x40000000 | w, fmt("call\t%s", t.c_str()));
  if (!delay) nop();
}
void jmpl(int rs1, int imm, int rd, const std::string &text) { word(f3i(2, 0x38, rd, rs1, imm), text); }
void ret(int delay) {
  jmpl(kO7, 8, kG0, "retl");
  if (!delay) nop();
}
void jump_reg(int reg, int delay) {
  jmpl(m(reg), 0, kG0, fmt("jmp\t%s", nm(m(reg))));
  if (!delay) nop();
}
void restore(int s, std::int64_t v) { word(f3i(2, 0x3D, kO0, s, v), fmt("restore\t%s,%d,%s", nm(s), i32(v), nm(kO0))); }
void epilog_imm(std::int64_t value) {
  // A value beyond the immediate goes through %l7, which restore still
  // reads in the program's own window.
  if (!in13(value)) load_signed(kL7, value);
  jmpl(kI7, 8, kG0, "ret");
  if (in13(value)) restore(kG0, value);
  else restore(kL7, 0);
}
void epilog_reg(int reg) {
  jmpl(kI7, 8, kG0, "ret");
  restore(m(reg), 0);
}

int field_offset(int id);

void prolog() {
  word(f3i(2, 0x3C, kSp, kSp, g_v9 ? -224 : -104), fmt("save\t%s,%d,%s", nm(kSp), g_v9 ? -224 : -104, nm(kSp)));
  sethi(8192, kL6, fmt("set\t%d,%s", 8192, nm(kL6)));
  rrr(0x00, "add", kDseg0, kL6, kDseg0a);
  MemOp std_desc;
  set_operand(&std_desc, 10, field_offset(104), 4);
  if (g_v9) load_dword(11, &std_desc, "stdDesc");
  else load_word(11, &std_desc, "stdDesc");
  list_comment("Jump to ApPTInfo->nativePc (if not zero)");
  word(f3i(3, g_v9 ? 0x0B : 0x00, kL7, kPtinfo, 0), fmt("%s\t[%s],%s", g_v9 ? "ldx" : "ld", nm(kPtinfo), nm(kL7)));
  word(f3r(2, 0x12, kG0, kG0, kL7), fmt("tst\t%s", nm(kL7)));
  branch(1, 1, 0, 0, 1);
  rrr(0x00, "add", kDseg0a, kL6, kDseg0b);
  jmpl(kL7, 0, kG0, fmt("jmp\t%s", nm(kL7)));
  nop();
}

// Helper calls: arguments 0 to 5 in %o0 to %o5.
constexpr int kMaxHelperArgs = 6;

void call_helper_list(int n, const char *name, unsigned mode, const ArgList *list) {
  if (list->count > kMaxHelperArgs) fail(3, "Internal error: too many helper arguments\n");
  struct Arg {
    int pos, kind;
    std::int64_t value;  // SPARC source register or constant
  };
  Arg order[kMaxHelperArgs];
  int count = 0;
  for (int k = 0; k < 2; ++k)
    for (int p = 0; p < list->count; ++p)
      if ((list->entry[p].kind == 0) == (k == 0))
        order[count++] = {p, list->entry[p].kind, list->entry[p].kind == 0 ? m(static_cast<int>(list->entry[p].value))
                                                                            : list->entry[p].value};
  // Moves aside, so that no register is overwritten before it is read.
  int temp = kL7;
  for (int i = 0; i < count; ++i) {
    if (order[i].kind != 0 || order[i].value == kO0 + order[i].pos) continue;
    for (int j = i + 1; j < count; ++j) {
      if (order[j].kind != 0 || order[j].value != kO0 + order[i].pos) continue;
      // A temporary that a later argument still reads is passed over.
      for (bool busy = true; busy;) {
        busy = false;
        for (int k = i; k < count; ++k)
          if (order[k].kind == 0 && order[k].value == temp) busy = true;
        if (busy) --temp;
      }
      mov(static_cast<int>(order[j].value), temp);
      if (temp >= kL3 && temp < kL3 + 3) g_cache[temp - kL3] = CacheEntry{};
      order[j].value = temp--;
    }
  }
  // The last argument goes into the delay slot when one instruction loads
  // it and it does not read %l7, which the helper's address replaces.
  int held = -1;
  if (!(mode & 1) && count > 0) {
    const Arg &last = order[count - 1];
    std::uint32_t u = u32(last.value);
    if (last.kind == 0 ? last.value != kL7 : (i32(last.value) >= 0 && i32(last.value) <= 4095) || (u & 0x3FF) == 0)
      held = count - 1;
  }
  auto load_arg = [](const Arg &a) {
    int d = kO0 + a.pos;
    if (a.kind != 0) load_signed(d, a.value);
    else if (a.value != d) mov(static_cast<int>(a.value), d);
  };
  for (int i = 0; i < count; ++i)
    if (i != held) load_arg(order[i]);
  int o = n * g_ops.word_size;
  std::string addr = o ? fmt("%s+%d", nm(kRuntime), o) : std::string(nm(kRuntime));
  word(f3i(3, g_v9 ? 0x0B : 0x00, kL7, kRuntime, o), fmt("%s\t[%s],%s", g_v9 ? "ldx" : "ld", addr.c_str(), nm(kL7)));
  std::string text = fmt("call\t%s", nm(kL7));
  if (name && *name) text += fmt("\t\t;%s", name);
  if (mode & 1) {
    word(0x40000002, fmt("call\t%+d", 2));
    rir(0x00, "add", kO7, 16, kL6);
    jmpl(kL7, 0, kO7, text);
    word(f3i(3, g_v9 ? 0x0E : 0x04, kL6, kPtinfo, 0), fmt("%s\t%s,[%s]", g_v9 ? "stx" : "st", nm(kL6), nm(kPtinfo)));
  } else {
    jmpl(kL7, 0, kO7, text);
    if (held >= 0 && !(order[held].kind == 0 && order[held].value == kO0 + order[held].pos)) load_arg(order[held]);
    else nop();
  }
}

void call_helper(int n, const char *name, unsigned mode, int count, ...) {
  if (count > kMaxHelperArgs) fail(3, "Internal error: too many helper arguments\n");
  ArgList list;
  arg_list_clear(&list);
  va_list ap;
  va_start(ap, count);
  for (int i = 0; i < count; ++i) arg_list_add_imm(&list, va_arg(ap, std::int64_t));
  va_end(ap);
  call_helper_list(n, name, mode, &list);
}

int field_offset(int id) { return g_v9 ? field_offset64(id) : field_offset32(id); }

}  // namespace

int machine(int generic) { return m(generic); }

}  // namespace native::sparc

namespace native {

namespace {
void install_sparc(bool v9) {
  using namespace sparc;
  g_v9 = v9;
  // Bicc and BPcc check their own reach when placed; the patch resolution
  // checks BPcc (form 2, 19 bits from the branch itself) so that a branch
  // estimated near is translated again in the long form.
  g_short_form = v9 ? ShortForm{2, -1048576, 1048572, false} : ShortForm{-1, 0, 0, false};
  for (CacheEntry &c : g_cache) c = CacheEntry{};
  g_uses = 0;
  g_has_name = false;
  TargetOps &t = g_ops;
  NATIVE_COMMON_OPS(t);
  t.adc_imm = adc_imm, t.add_frame_item = nullptr, t.adc_reg = adc_reg, t.and_imm_to = and_imm_to;
  t.call_code = call_perform, t.item_offset = field_offset, t.forget_reg = reg_changed, t.load_r8 = load_u8;
  t.load_r16 = load_u16, t.load_32 = load_word;
  t.load_s32 = v9 ? load_sword : load_word;
  t.load_u32 = load_word, t.load_data_address = load_data_address, t.load_imm8 = load_imm8;
  t.load_imm16 = load_imm16, t.load_imm_high = load_imm_high, t.add_imm_low = add_imm_low;
  t.load_frame_item = load_base, t.mul_by_10 = mul10, t.mul_high_shift = mul_high_shift, t.mul_imm = mul_imm;
  t.imul_reg = mul_signed, t.shl_imm_to = shl_imm_to, t.shr_imm_to = shr_imm_to, t.sub_imm = sub_imm;
  t.sub_reg_to = sub_reg_to, t.sbb_reg = sbb_reg, t.mul_reg = mul_unsigned, t.xor_reg_to = xor_reg_to;
  t.store_zero8 = clear_8, t.store_zero16 = clear_16, t.store_zero32 = clear_32;
  if (v9) {
    t.load_64 = load_dword, t.store_64 = store_64, t.store_zero64 = clear_64;
  }
  set_usual_limits(t, v9 ? 8 : 4);
  t.copy_helper_min = 0, t.fill_helper_min = 0, t.flags_a = 0xBB;
  t.flags_b = static_cast<std::uint8_t>((t.flags_b | 0x5D) & ~0x22);
  t.flags_c = static_cast<std::uint8_t>(t.flags_c | 0x01);
}
}  // namespace

void install_target_sparc() { install_sparc(false); }
void install_target_sparcv9() { install_sparc(true); }

}  // namespace native
