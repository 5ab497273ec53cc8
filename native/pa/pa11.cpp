// The PA-RISC 1.1 back end. Every instruction is one big-endian 32-bit
// word; bit positions in the comments count from the least significant
// bit. The core's compares are recorded and emitted with the next
// conditional branch (PA-RISC compares and branches in one instruction).
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>

#include "native/core/fields.h"
#include "native/core/codebuf.h"
#include "native/core/fail.h"
#include "native/core/jumptable.h"
#include "native/core/state.h"
#include "native/core/targetops.h"
#include "native/pa/pa.h"

namespace native::pa {
namespace {

// Indexed by generic register, giving the machine register. Generic 0 is r3, the data-segment base
// that resolve() treats specially; generic 2 is r22 and generic 5 is r29, both overwritten by
// helper-call sequences; generic 11 is r0, which reads as zero.
constexpr int kMap[12] = {3, 4, 22, 20, 21, 29, 1, 28, 23, 6, 5, 0};
const char *const kNames[32] = {"%r0",  "%r1",  "%rp",  "%dseg0", "%indirect", "%ptinfo", "%rca", "%runtime",
                                "%dyncall", "%dseg0a", "%dseg0b", "%r11", "%r12", "%r13", "%r14", "%r15",
                                "%r16", "%r17", "%r18", "%r19", "%r20", "%r21", "%r22", "%r23",
                                "%r24", "%r25", "%r26", "%r27", "%r28", "%r29", "%sp", "%r31"};
constexpr int kR0 = 0, kRp = 2, kDseg0 = 3, kIndirect = 4, kPtinfo = 5, kRca = 6, kRuntime = 7, kDyncall = 8,
              kDseg0a = 9, kDseg0b = 10, kR19 = 19, kR22 = 22, kR28 = 28, kSp = 30, kR31 = 31;
// Indexed by frame item. The items already live in registers set up by the prolog; item 0 has none
// and maps to r0, so loading it gives zero.
constexpr int kItemReg[6] = {0, 7, 5, 6, 3, 4};
// OR %r0,%r0,%r0: the OR word of or_reg with its register fields zero.
constexpr std::uint32_t kNop = 0x08000240;

// The recorded compare: first register, second register or immediate.
struct Compare {
  // a and b are machine registers; with imm set, b is the immediate value itself.
  int a = 0;
  int b = 0;
  bool imm = false;
} g_cmp;

// Listing annotations: a pending symbol and a pending R' value.
std::string g_symbol;
// One-shot flag: the first operand text printed after set_symbol uses the symbol and clears it.
bool g_has_symbol = false;
// Full value whose low part the next matching operand shows as R'0x...; also used up once.
std::int64_t g_rvalue = 0;
bool g_has_rvalue = false;

// The high-part cache: entry e lives in r24 + e.
struct CacheEntry {
  // Register r24 + e holds the value of machine register base plus high. A base of -1 matches no
  // register and marks the entry empty; stamp orders the entries by last use.
  int base = -1;
  std::int64_t high = 0;
  std::uint32_t stamp = 0;
};
// r24 to r26 are also the registers of the first three helper arguments, so setting up a call
// destroys these entries.
CacheEntry g_cache[3];
std::uint32_t g_uses = 0;

// Code offsets set by the prolog. Zero would be taken by call_word as "target not known", so the
// prolog must come before the helper calls and epilogs that use them.
long g_call_runtime = 0;
long g_return = 0;

// PA-RISC 2.0: the same back end with 64-bit registers and pointers, its
// doubleword forms and its own frame and helper calls.
bool g_pa20 = false;

// A number outside 0..11 gives r0: reads yield zero and writes are dropped.
int m(int generic) { return generic >= 0 && generic < 12 ? kMap[generic] : 0; }
const char *nm(int machine_reg) { return kNames[machine_reg & 31]; }


void word(std::uint32_t w, const std::string &text) {
  std::uint8_t b[4];
  emit_code_held(text.c_str(), 4, be_word(w, b));
}
// A word written past the hold machinery: the held instruction then goes
// behind the next word (a branch's delay slot further on).
void word_unheld(std::uint32_t w, const std::string &text) {
  std::uint8_t b[4];
  emit_code(text.c_str(), 4, be_word(w, b));
}

// Keeps the low 32 bits and reads them as signed; higher bits are lost.
std::int32_t s32(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }
// PA-RISC's low-sign form: the magnitude bits move up by one and the sign goes to bit 0. For d =
// -16: 0x1FF0 << 1 | 1 = 0x3FE1. The caller must have checked the range, as higher bits are masked
// away.
std::uint32_t im14(std::int64_t d) { return (static_cast<std::uint32_t>(d & 0x1FFF) << 1) | (d < 0 ? 1 : 0); }
std::uint32_t im11(std::int64_t i) { return (static_cast<std::uint32_t>(i & 0x3FF) << 1) | (i < 0 ? 1 : 0); }
std::uint32_t im5(std::int64_t i) { return (static_cast<std::uint32_t>(i & 15) << 1) | (i < 0 ? 1 : 0); }
// Scatters the 21-bit LDIL immediate: bit 20 goes to bit 0, bits 9-19 to 1-11, bits 7-8 to 14-15,
// bits 2-6 to 16-20 and bits 0-1 to 12-13. The value 8 (the high part of 0x4000) gives 0x20000.
std::uint32_t im21(std::int32_t h) {
  std::uint32_t u = static_cast<std::uint32_t>(h);
  return ((u >> 20) & 1) | ((u & 0xFFE00) >> 8) | ((u & 0x180) << 7) | ((u & 0x7C) << 14) | ((u & 0x3) << 12);
}
bool fits14(std::int64_t v) { return v >= -8192 && v <= 8191; }
// The high part of a split constant and its sign-extended low 11 bits.
std::int32_t high_of(std::int32_t v) {
  // With bit 10 set the low part is negative, so the high part is rounded up to make up for it:
  // 0x3400 splits into 7 << 11 = 0x3800 and -0x400. The sum is formed in 64 bits so that values
  // near the 32-bit maximum don't overflow.
  std::int64_t r = (v & 0x400) ? static_cast<std::int64_t>(v) + 0x800 : v;
  return static_cast<std::int32_t>(r >> 11);
}
// The XOR and subtraction sign-extend 11 bits, giving -1024..1023.
std::int32_t low_of(std::int32_t v) { return ((v & 0x7FF) ^ 0x400) - 0x400; }

// A null name leaves the pending state as it was.
void set_symbol(const char *sym) {
  if (sym) g_symbol = sym, g_has_symbol = true;
}
// Prints a memory operand and uses up the pending annotation, so call it once for an operand. A
// symbol wins over R'; R' is used only when the displacement equals the low part of the pending
// value.
std::string operand_text(int b, std::int64_t d) {
  if (g_has_symbol) {
    g_has_symbol = false;
    return fmt("%s(%s)", g_symbol.c_str(), nm(b));
  }
  if (g_has_rvalue && d == low_of(s32(g_rvalue))) {
    g_has_rvalue = false;
    return fmt("R'0x%X(%s)", static_cast<unsigned>(g_rvalue), nm(b));
  }
  return fmt("%d(%s)", static_cast<int>(d), nm(b));
}

void ldo(int b, std::int64_t d, int t) {
  word(0x34000000 | b << 21 | t << 16 | im14(d), fmt("LDO\t%s,%s", operand_text(b, d).c_str(), nm(t)));
}
// A copy is LDO with displacement 0.
void copy(int s, int t) { word(0x34000000 | s << 21 | t << 16, fmt("COPY\t%s,%s", nm(s), nm(t))); }
// Operand a goes to bits 16-20 and b to bits 21-25, the reverse of the listing order. For SUB the
// result is a - b.
void rrr(std::uint32_t op, const char *name, int a, int b, int t) {
  word(op | b << 21 | a << 16 | t, fmt("%s\t%s,%s,%s", name, nm(a), nm(b), nm(t)));
}
void add(int a, int b, int t) { rrr(0x08000600, "ADD", a, b, t); }
void nop() { word(kNop, "NOP"); }

}  // namespace

// The constant load: LDI, or LDIL and LDO with the L'/R' split.
void pa_load_const(int t, std::int64_t value) {
  std::int32_t v = s32(value);
  // A 14-bit value takes one word, an LDO based on %r0. The epilog relies on this when it puts the
  // load in a delay slot.
  if (fits14(v)) {
    word(0x34000000 | t << 16 | im14(v), fmt("LDI\t%d,%s", v, nm(t)));
    return;
  }
  // 0x12345678 has bit 10 set: LDIL loads 0x2468B << 11 = 0x12345800 and LDO adds -392.
  word(0x20000000 | t << 21 | im21(high_of(v)), fmt("LDIL\tL'0x%X,%s", static_cast<unsigned>(v), nm(t)));
  word(0x34000000 | t << 21 | t << 16 | im14(low_of(v)),
       fmt("LDO\tR'0x%X(%s),%s", static_cast<unsigned>(v), nm(t), nm(t)));
}

namespace {

// Memory operand resolution: a machine base and a 14-bit displacement,
// through the data-segment windows or the high-part cache.
struct Resolved {
  // disp fits the 14-bit field, so users can encode it without another check.
  int base;
  std::int64_t disp;
};
// Tries the cheapest way first: direct displacement, data-segment window, cached high part, then a
// new high part, which costs two extra words. Those words are emitted here, so call it before
// building the access itself.
Resolved resolve(int generic, std::int64_t d) {
  int b = m(generic);
  if (fits14(d)) return {b, d};
  if (generic == 0) {
    // %dseg0a and %dseg0b hold the segment base plus 16384 and 32768, so the windows join without
    // a gap: 8192 becomes -8192, 24575 becomes 8191, and 24576 starts the next window at -8192.
    if (d >= 8192 && d < 24576) return {kDseg0a, d - 16384};
    if (d >= 24576 && d < 40960) return {kDseg0b, d - 32768};
  }
  for (int e = 0; e < 3; ++e) {
    CacheEntry &c = g_cache[e];
    // The entry serves displacements within 8191 bytes of its high part on either side. It relies
    // on the base register not having changed since; forget_cache drops it otherwise.
    if (c.base == b && c.high >= d - 8191 && c.high <= d + 8191) {
      c.stamp = ++g_uses;
      return {24 + e, d - c.high};
    }
  }
  // Replaces the least recently used entry. Empty entries have stamp 0 and so go first.
  int e = g_cache[1].stamp < g_cache[0].stamp ? 1 : 0;
  if (g_cache[2].stamp < g_cache[e].stamp) e = 2;
  std::int32_t v = s32(d);
  // For d = 50000 on the data segment, high is 24 << 11 = 49152 and the access uses displacement
  // 848; a later access at 51000 then hits this entry with 1848.
  g_cache[e] = {b, static_cast<std::int64_t>(high_of(v)) << 11, ++g_uses};
  int r = 24 + e;
  word(0x20000000 | r << 21 | im21(high_of(v)), fmt("LDIL\tL'0x%X,%s", static_cast<unsigned>(v), nm(r)));
  add(b, r, r);
  // Lets the following access print its displacement as R' of the full value.
  g_rvalue = d;
  g_has_rvalue = true;
  return {r, low_of(v)};
}

// The symbol is set before resolve() but printed with the access: the LDIL and ADD that resolve()
// may emit don't use up annotations.
void load(std::uint32_t op, const char *name, int reg, const MemOp *mo, const char *sym) {
  set_symbol(sym);
  Resolved a = resolve(mo->base, mo->disp);
  int t = m(reg);
  word(op | a.base << 21 | t << 16 | im14(a.disp), fmt("%s\t%s,%s", name, operand_text(a.base, a.disp).c_str(), nm(t)));
}
// Takes a machine register, unlike load(), so that %r0 (for storing zero) and %rp can be stored.
void store_machine(std::uint32_t op, const char *name, const MemOp *mo, int r, const char *sym) {
  set_symbol(sym);
  Resolved a = resolve(mo->base, mo->disp);
  word(op | a.base << 21 | r << 16 | im14(a.disp), fmt("%s\t%s,%s", name, nm(r), operand_text(a.base, a.disp).c_str()));
}
// p is the position of the field's last bit counted from the most significant end, so 31 is the
// least significant bit. The length is encoded as 32 - len.
void extrw(bool sign, int r, int p, int len, int t) {
  word(0xD0001800 | (sign ? 0x400 : 0) | r << 21 | t << 16 | p << 5 | (32 - len),
       fmt("EXTRW,%c%s\t%s,%d,%d,%s", sign ? 'S' : 'U', "", nm(r), p, len, nm(t)));
}
// A left shift is a deposit of the low 32 - n bits into zero. Both the position field and the
// length field then come out as n.
void shlw(int r, int n, int t) {
  word(0xD4000800 | t << 21 | r << 16 | n << 5 | n, fmt("SHLW\t%s,%d,%s", nm(r), n, nm(t)));
}
// An extract ending at bit 31 - n with length 32 - n: a shift by 8 takes 24 bits ending at
// position 23.
void shrw(bool sign, int r, int n, int t) {
  word(0xD0001800 | (sign ? 0x400 : 0) | r << 21 | t << 16 | (31 - n) << 5 | n,
       fmt("SHRW,%c\t%s,%d,%s", sign ? 'S' : 'U', nm(r), n, nm(t)));
}

// The 6-bit position is split: its top bit goes to bit 11, the rest to bits 5-9. Bit 12 marks
// lengths above 32. For p = 63, len = 32, unsigned, the word without its registers is 0xD8000BE0.
void extrd(bool sign, int r, int p, int len, int t) {
  std::uint32_t l = len > 32 ? 0x1000u | (64 - len) : static_cast<std::uint32_t>(32 - len);
  word(0xD8000000 | r << 21 | t << 16 | (p >> 5) << 11 | (sign ? 0x400 : 0) | (p & 31) << 5 | l,
       fmt("EXTRD,%c%s\t%s,%d,%d,%s", sign ? 'S' : 'U', "", nm(r), p, len, nm(t)));
}
// Deposits 64 - n bits. Bit 12 marks a length above 32 (n below 32); bit 11 marks a shift of 32 or
// more.
void shld(int r, int n, int t) {
  word(0xF0000000 | t << 21 | r << 16 | (n < 32 ? 0x1000 : 0x800) | (n % 32) << 5 | (n % 32),
       fmt("SHLD\t%s,%d,%s", nm(r), n, nm(t)));
}
// Same encoding as extrd with p = 63 - n and len = 64 - n, but listed as a shift.
void shrd(bool sign, int r, int n, int t) {
  int p = 63 - n, len = 64 - n;
  std::uint32_t l = len > 32 ? 0x1000u | (64 - len) : static_cast<std::uint32_t>(32 - len);
  word(0xD8000000 | r << 21 | t << 16 | (p >> 5) << 11 | (sign ? 0x400 : 0) | (p & 31) << 5 | l,
       fmt("SHRD,%c\t%s,%d,%s", sign ? 'S' : 'U', nm(r), n, nm(t)));
}
void shift_left(int r, int n, int t) { g_pa20 ? shld(r, n, t) : shlw(r, n, t); }
void shift_right(bool sign, int r, int n, int t) { g_pa20 ? shrd(sign, r, n, t) : shrw(sign, r, n, t); }

// Doubleword loads and stores: the field holds whole doublewords, so an
// address whose displacement is no multiple of 8 is formed in %r31 first.
std::uint32_t dfield(std::int64_t d) {
  return static_cast<std::uint32_t>(((d / 8) & 0x3FF) << 4) | (d < 0 ? 1 : 0);
}
void dword_access(bool store, int r, const MemOp *mo, const char *sym) {
  set_symbol(sym);
  Resolved a = resolve(mo->base, mo->disp);
  if (a.disp % 8 != 0) {
    // The LDO uses up the pending symbol, and the access then shows 0(%r31). A cached high part in
    // the base register stays intact, but whatever %r31 held is lost.
    ldo(a.base, a.disp, kR31);
    a = {kR31, 0};
  }
  std::string op = operand_text(a.base, a.disp);
  if (store)
    word(0x70000000 | a.base << 21 | r << 16 | dfield(a.disp), fmt("STD\t%s,%s", nm(r), op.c_str()));
  else
    word(0x50000000 | a.base << 21 | r << 16 | dfield(a.disp), fmt("LDD\t%s,%s", op.c_str(), nm(r)));
}

// Slots of instruction words, constants and memory.
void clear_reg(int r) {
  if (m(r) != kR0) copy(kR0, m(r));
}
void move_reg(int dst, int src) {
  if (m(dst) != m(src)) copy(m(src), m(dst));
}
void load_frame_item(int r, int item) {
  // Items outside the table read %r0 and so clear the register.
  int s = item >= 0 && item < 6 ? kItemReg[item] : 0;
  if (m(r) != s) copy(s, m(r));
}
void add_reg(int dst, int src, int) { add(m(src), m(dst), m(dst)); }
// dst = dst - src; the operand order matters here, unlike in ADD and OR.
void sub_reg(int dst, int src, int) { rrr(0x08000400, "SUB", m(dst), m(src), m(dst)); }
void neg(int r) { rrr(0x08000400, "SUB", kR0, m(r), m(r)); }
void or_reg(int dst, int src) { rrr(0x08000240, "OR", m(src), m(dst), m(dst)); }
void shl_imm(int r, int n) { shift_left(m(r), n, m(r)); }
void shl_imm_to(int dst, int src, int n) { shift_left(m(src), n, m(dst)); }
void shr_imm(int r, int n, int sign) { shift_right(sign != 0, m(r), n, m(r)); }
void shr_imm_to(int dst, int src, int n, int sign) { shift_right(sign != 0, m(src), n, m(dst)); }
// shift counts from the least significant bit, the instruction from the most significant: 8 bits
// at shift 8 end at position 23 on 32 bits, 55 on 64.
void extract_field(int dst, int src, int len, int shift) {
  if (g_pa20) extrd(false, m(src), 63 - shift, len, m(dst));
  else extrw(false, m(src), 31 - shift, len, m(dst));
}
void shift_add(int dst, int src, int n) {
  int s = m(src), d = m(dst);
  // The shift amount has two bits in the instruction, so 0 to 3 take one word and leave src
  // unchanged.
  if (n < 4) {
    word(0x08000600 | n << 6 | d << 21 | s << 16 | d, fmt("SHLADD\t%s,%d,%s,%s", nm(s), n, nm(d), nm(d)));
    return;
  }
  // For larger shifts src itself is shifted in place, so its old value is gone afterwards.
  shift_left(s, n, s);
  add(s, d, d);
}
void load_imm(int r, std::int64_t v) { pa_load_const(m(r), v); }
void load_imm8(int r, std::int64_t v) { load_imm(r, v); }
void load_imm16(int r, std::int64_t v) { load_imm(r, v); }
void load_imm32(int r, std::int64_t v, int flag) {
  load_imm(r, v);
  // PA-RISC 2.0: a value with bit 31 set is zero-extended unless the core
  // wants it sign-extended (flag 1).
  if (g_pa20 && (v & 0x80000000) && flag != 1)
    word(0xD8000BE0 | m(r) << 21 | m(r) << 16, fmt("EXTRD,%c%s\t%s,%d,%d,%s", 'U', "", nm(m(r)), 63, 32, nm(m(r))));
}
// First half of a split load; add_imm_low must follow with the same register and value. A value
// that fits 14 bits emits nothing here, because the second half then loads it whole.
void load_imm_high(int r, std::int64_t value) {
  std::int32_t v = s32(value);
  if (fits14(v)) return;
  word(0x20000000 | m(r) << 21 | im21(high_of(v)), fmt("LDIL\tL'0x%X,%s", static_cast<unsigned>(v), nm(m(r))));
}
void add_imm_low(int r, std::int64_t value) {
  std::int32_t v = s32(value);
  if (fits14(v)) {
    word(0x34000000 | m(r) << 16 | im14(v), fmt("LDI\t%d,%s", v, nm(m(r))));
    return;
  }
  // Makes the LDO print R' of the full value rather than the bare low part.
  g_rvalue = v;
  g_has_rvalue = true;
  ldo(m(r), low_of(v), m(r));
}
// Works on the low 32 bits of value. Masks that are a run of low ones become a single extract;
// others are built in %r31, which is lost.
void and_imm(int reg, std::int64_t value) {
  int r = m(reg);
  std::uint32_t mask = static_cast<std::uint32_t>(value);
  if (mask == 0) {
    if (r != kR0) copy(kR0, r);
    return;
  }
  // All 32 bits set changes nothing (and counting its low ones would not
  // end).
  if (mask == 0xFFFFFFFFu) return;
  int k = 0;
  // Strips the low ones and counts them in k; nothing left over means the mask is 2^k - 1. For
  // 0xFF, k is 8 and the extract keeps 8 bits, encoded as 32 - 8 = 24.
  std::uint32_t rest = mask;
  while (rest & 1) rest >>= 1, ++k;
  if (rest == 0) {
    if (g_pa20)
      word(0xD8000BE0 | r << 21 | r << 16 | (32 - k), fmt("EXTRD,%c%s\t%s,%d,%d,%s", 'U', "", nm(r), 63, k, nm(r)));
    else
      word(0xD0001BE0 | r << 21 | r << 16 | (32 - k), fmt("EXTRW,%c%s\t%s,%d,%d,%s", 'U', "", nm(r), 31, k, nm(r)));
    return;
  }
  pa_load_const(kR31, mask);
  rrr(0x08000200, "AND", r, kR31, r);
}
// Values that fit ADDI's 11-bit field take one word; others go through %r31.
void add_imm(int reg, std::int64_t value, int flag) {
  int r = m(reg);
  if (value >= -1024 && value <= 1023) {
    std::string v = g_has_symbol ? g_symbol : fmt("%d", static_cast<int>(value));
    g_has_symbol = false;
    word(0xB4000000 | r << 21 | r << 16 | im11(value), fmt("ADDI\t%s,%s,%s", v.c_str(), nm(r), nm(r)));
  } else {
    pa_load_const(kR31, value);
    add(kR31, r, r);
  }
  // The sum is recorded as a compare with zero, so the next conditional branch tests it without a
  // separate compare.
  if (flag) g_cmp = {r, kR0, false};
}
// Forms base plus displacement without the windows or the cache. Beyond ADDI's 11-bit range the
// displacement is built in %r31 first, so dst may be the same register as the base.
void load_address(int dst, const MemOp *mo, const char *sym) {
  int b = m(mo->base), t = m(dst);
  std::int64_t d = mo->disp;
  if (d >= -1024 && d <= 1023) {
    set_symbol(sym);
    std::string v = g_has_symbol ? g_symbol : fmt("%d", static_cast<int>(d));
    g_has_symbol = false;
    word(0xB4000000 | b << 21 | t << 16 | im11(d), fmt("ADDI\t%s,%s,%s", v.c_str(), nm(b), nm(t)));
    return;
  }
  pa_load_const(kR31, d);
  add(kR31, b, t);
}
// Uses the same windows as resolve(), but with LDO. Farther offsets are built in the target
// register itself, which therefore must not be the data-segment base.
void load_data_address(int reg, std::int64_t off) {
  int r = m(reg);
  if (off >= -8192 && off < 8192) return ldo(kDseg0, off, r);
  if (off >= 8192 && off < 24576) return ldo(kDseg0a, off - 16384, r);
  if (off >= 24576 && off < 40960) return ldo(kDseg0b, off - 32768, r);
  pa_load_const(r, off);
  add(kDseg0, r, r);
}
void load_u8(int r, const MemOp *mo) { load(0x40000000, "LDB", r, mo, nullptr); }
// Takes a machine register, so callers holding a generic one pass m(r).
void sign_extend(int r, int bits) {
  if (g_pa20) extrd(true, r, 63, bits, r);
  else extrw(true, r, 31, bits, r);
}
void load_s8(int r, const MemOp *mo) {
  load(0x40000000, "LDB", r, mo, nullptr);
  sign_extend(m(r), 8);
}
void load_u16(int r, const MemOp *mo, const char *sym) { load(0x44000000, "LDH", r, mo, sym); }
void load_s16(int r, const MemOp *mo, const char *sym) {
  load(0x44000000, "LDH", r, mo, sym);
  sign_extend(m(r), 16);
}
void load_32(int r, const MemOp *mo, const char *sym) { load(0x48000000, "LDW", r, mo, sym); }
// LDW zero-extends into a 64-bit register, so the sign of the low word has to be spread
// separately.
void load_s32_pa20(int r, const MemOp *mo, const char *sym) {
  load(0x48000000, "LDW", r, mo, sym);
  extrd(true, m(r), 63, 32, m(r));
}
void load_64(int r, const MemOp *mo, const char *sym) { dword_access(false, m(r), mo, sym); }
void store_64(const MemOp *mo, int r, const char *sym) { dword_access(true, m(r), mo, sym); }
void store_zero64(const MemOp *mo, const char *sym) { dword_access(true, kR0, mo, sym); }
void store_8(const MemOp *mo, int r) { store_machine(0x60000000, "STB", mo, m(r), nullptr); }
void store_16(const MemOp *mo, int r, const char *sym) { store_machine(0x64000000, "STH", mo, m(r), sym); }
void store_32(const MemOp *mo, int r, const char *sym) { store_machine(0x68000000, "STW", mo, m(r), sym); }
void store_zero8(const MemOp *mo, const char *sym) { store_machine(0x60000000, "STB", mo, kR0, sym); }
void store_zero16(const MemOp *mo, const char *sym) { store_machine(0x64000000, "STH", mo, kR0, sym); }
void store_zero32(const MemOp *mo, const char *sym) { store_machine(0x68000000, "STW", mo, kR0, sym); }
// A cached register holds base plus high part, so it goes stale as soon as its base register
// changes. A negative reg drops the whole cache, and the use counter can restart because the
// stamps are zero again.
void forget_cache(int reg) {
  if (reg < 0) {
    for (CacheEntry &c : g_cache) c = CacheEntry{};
    g_uses = 0;
    return;
  }
  for (CacheEntry &c : g_cache)
    if (c.base == m(reg)) c = CacheEntry{};
}

// Compares and branches.
struct CondCode {
  const char *text;
  int c;
  bool false_form;
};
constexpr CondCode kCondCodes[] = {{"TR", 0, true},   {"=", 1, false},  {"<>", 1, true},  {"<", 2, false},
                                   {">=", 2, true},   {"<=", 3, false}, {">", 3, true},   {"<<", 4, false},
                                   {">>=", 4, true},  {"<<=", 5, false}, {">>", 5, true},  {"SV", 6, false},
                                   {"NSV", 6, true},  {"OD", 7, false}, {"EV", 7, true}};
const CondCode &code_of(const std::string &t) {
  for (const CondCode &c : kCondCodes)
    if (t == c.text) return c;
  // Unknown text, including the empty string, falls back to "TR".
  return kCondCodes[0];
}
struct Pair {
  const char *a, *b;
};
constexpr Pair kSwapped[] = {{"<", ">"}, {"<=", ">="}, {"<<", ">>"}, {"<<=", ">>="}};
constexpr Pair kNegated[] = {{"=", "<>"}, {"<", ">="}, {"<=", ">"}, {"<<", ">>="}, {"<<=", ">>"},
                             {"SV", "NSV"}, {"OD", "EV"}};
// The condition for exchanged operands, since CMPIB takes the immediate first: r > 5 becomes 5 <
// r. Symmetric conditions such as "=" come back unchanged.
std::string swapped(const std::string &c) {
  for (const Pair &p : kSwapped) {
    if (c == p.a) return p.b;
    if (c == p.b) return p.a;
  }
  return c;
}
// The opposite condition, with the operands in the same order. "TR" has no opposite here and gives
// an empty string; branch() handles unconditional jumps before it gets this far.
std::string negated(const std::string &c) {
  if (c == "TR") return "";
  for (const Pair &p : kNegated) {
    if (c == p.a) return p.b;
    if (c == p.b) return p.a;
  }
  return c;
}

// Displacements are in words. The low ten bits go to bits 3-12, bit 10 to bit 2 and the sign, bit
// 11 here, to bit 0: -1 gives 0x1FFD.
std::uint32_t field12(std::int64_t w) {
  return static_cast<std::uint32_t>(((w >> 11) & 1) | ((w >> 10) & 1) << 2 | (w & 0x3FF) << 3);
}
// As field12, with bits 11-15 placed in bits 16-20, where a conditional branch has a register or
// immediate.
std::uint32_t field17(std::int64_t w) {
  return static_cast<std::uint32_t>((w < 0 ? 1 : 0) | ((w >> 11) & 0x1F) << 16 | ((w >> 10) & 1) << 2 | (w & 0x3FF) << 3);
}
// Adds bits 16-20 in bits 21-25.
std::uint32_t field22(std::int64_t w) { return field17(w) | static_cast<std::uint32_t>((w >> 16) & 0x1F) << 21; }
// Reach of the three forms in bytes: about 8 KB, 256 KB and 8 MB either way.
bool in12(std::int64_t w) { return w >= -2048 && w < 2048; }
bool in17(std::int64_t w) { return w >= -65536 && w < 65536; }
bool in22(std::int64_t w) { return w >= -2097152 && w < 2097152; }
[[noreturn]] void out_of_reach() { fail(3, "Branch displacement out of reach\n"); }

// Displacements count from the branch's address plus 8, the word after the delay slot. It uses the
// current position, so call it before emitting the branch.
std::int64_t words_to(std::int64_t target) { return (target - (g_code.position + 8)) / 4; }
std::string local_text(std::int64_t target) { return fmt(".%06X", static_cast<unsigned>(target)); }

// Emits the recorded compare together with its branch. Target 0 means not yet known: the
// displacement field stays zero so that patch_branch can OR it in later.
void cond_branch(const std::string &cond, bool nullify, std::int64_t target, const std::string &label, bool held) {
  std::int64_t w = target ? words_to(target) : 0;
  if (target && !in12(w)) out_of_reach();
  bool show_n = nullify && w >= 0;
  std::uint32_t n = nullify ? 2 : 0;
  const char *ntext = show_n ? ",N" : "";
  std::uint32_t wd;
  std::string text;
  if (g_pa20 && g_cmp.imm) {
    std::string c = swapped(cond);
    // The index is the condition code of the 64-bit immediate form, which has one opcode and no
    // true/false pair. r > 5 is swapped to "<", code 2.
    static const char *const kWide[8] = {"<<", "=", "<", "<=", ">>=", "<>", ">=", ">"};
    std::uint32_t code = 7;
    for (std::uint32_t k = 0; k < 8; ++k)
      if (c == kWide[k]) code = k;
    wd = 0xEC000000u | g_cmp.a << 21 | im5(g_cmp.b) << 16 | code << 13 | field12(w) | n;
    text = fmt("CMPIB,%s%s%s %d,%s,%s", "*", c.c_str(), ntext, g_cmp.b, nm(g_cmp.a), label.c_str());
  } else if (g_pa20) {
    // Register b goes to bits 21-25 and a to bits 16-20, while the listing shows a first.
    const CondCode &cc = code_of(cond);
    wd = (cc.false_form ? 0xBC000000u : 0x9C000000u) | g_cmp.b << 21 | g_cmp.a << 16 | cc.c << 13 | field12(w) | n;
    text = fmt("CMPB,%s%s%s %s,%s,%s", "*", cond.c_str(), ntext, nm(g_cmp.a), nm(g_cmp.b), label.c_str());
  } else if (g_cmp.imm) {
    std::string c = swapped(cond);
    const CondCode &cc = code_of(c);
    wd = (cc.false_form ? 0x8C000000u : 0x84000000u) | g_cmp.a << 21 | im5(g_cmp.b) << 16 | cc.c << 13 | field12(w) | n;
    text = fmt("CMPIB,%s%s%s %d,%s,%s", "", c.c_str(), ntext, g_cmp.b, nm(g_cmp.a), label.c_str());
  } else {
    const CondCode &cc = code_of(cond);
    wd = (cc.false_form ? 0x88000000u : 0x80000000u) | g_cmp.b << 21 | g_cmp.a << 16 | cc.c << 13 | field12(w) | n;
    text = fmt("CMPB,%s%s%s %s,%s,%s", "", cond.c_str(), ntext, nm(g_cmp.a), nm(g_cmp.b), label.c_str());
  }
  if (held) word(wd, text);
  else word_unheld(wd, text);
  // A nullifying conditional branch backward cancels its delay slot only when it is not taken. The
  // slot would run on the taken path, so it gets a NOP. Forward branches cancel it when taken and
  // need none.
  if (nullify && w < 0) nop();
}

// The 22-bit call form; it leaves the return address in %rp.
void call_word(bool nullify, std::int64_t target, const std::string &label, const char *comment) {
  std::int64_t w = target ? words_to(target) : 0;
  if (target && !in22(w)) out_of_reach();
  std::string c = comment ? fmt("\t\t\t;%s", comment) : "";
  word(0xE800A000 | field22(w) | (nullify ? 2 : 0),
       fmt("CALL%s\t%s%s", nullify ? ",N" : "", label.empty() ? local_text(target).c_str() : label.c_str(), c.c_str()));
}
void b_word(bool nullify, std::int64_t target, const std::string &label) {
  std::int64_t w = target ? words_to(target) : 0;
  if (target && !in17(w)) out_of_reach();
  word(0xE8000000 | field17(w) | (nullify ? 2 : 0), fmt("B%s\t%s", nullify ? ",N" : "", label.c_str()));
}

// Emits nothing. The registers are read by the later branch, so they must keep their values until
// then.
void cmp_reg(int a, int b, int) { g_cmp = {m(a), m(b), false}; }
void cmp_imm(int r, std::int64_t v, int cond) {
  // PA-RISC 2.0's CMPIB,* has no unsigned "above" or "below" against an
  // immediate that would keep the core's meaning: those go through %r31.
  if (v >= -16 && v <= 15 && !(g_pa20 && (cond == 4 || cond == 5))) {
    // The immediate field of CMPIB has five bits, sign included.
    g_cmp = {m(r), static_cast<int>(v), true};
    return;
  }
  // %r31 has to survive until the branch: operations that build constants or addresses in it must
  // not come in between.
  pa_load_const(kR31, v);
  g_cmp = {m(r), kR31, false};
}
void test_result(int source, int) {
  // Source 1 tests a helper's result in %r28, source 2 tests %r1, which is generic register 6.
  // Other sources leave the recorded compare alone.
  if (source == 1) g_cmp = {kR28, kR0, false};
  else if (source == 2) g_cmp = {1, kR0, false};
}

// Both tables are indexed by the core's condition number: 0 unconditional, then equal, signed
// greater and less, unsigned greater and less.
const char *const kBranchTrue[6] = {"TR", "=", ">", "<", ">>", "<<"};
const char *const kBranchFalse[6] = {"TR", "<>", "<=", ">=", "<<=", ">>="};

// Negative labels are the core's local ones: -5 prints as L5.
std::string label_text(std::int64_t label) {
  return label < 0 ? fmt("L%ld", static_cast<long>(-label)) : fmt("$%06lX", static_cast<unsigned long>(label));
}

// Chooses the shortest form that reaches: compare-and-branch, B, or the CALL form. Targets not yet
// known get a patch record whose kind (1, 2 or 3 for 12, 17 or 22 bits) must match the form
// emitted.
void branch(int cond, int when_true, std::int64_t origin, std::int64_t label, int delay_filled) {
  if (cond < 0 || cond > 5) cond = 0;
  std::string text = label_text(label);
  std::int64_t target = jt_native_offset(label);
  bool known = target >= 0;
  // For an unknown target the distance is estimated: local labels are taken as near, others as 20
  // code bytes per unit of label distance. A distance of 409 gives 2043 words and fits 12 bits;
  // 410 gives 2048 and takes the longer form. If the estimate proves too small, patch_branch
  // fails.
  std::int64_t w = known ? words_to(target) : label < 0 ? 1 : ((label - origin) * 20 - 8) / 4;
  bool nullify = delay_filled == 0;
  std::int64_t here = g_code.position;
  if (cond == 0) {
    if (in17(w)) {
      if (!known) write_patch_record(here, label, 0, 2, 4);
      b_word(nullify, known ? target : 0, text);
    } else {
      if (!known) write_patch_record(here, label, 0, 3, 4);
      // The CALL form reaches farthest but overwrites %rp.
      call_word(nullify, known ? target : 0, text, "long branch");
    }
    return;
  }
  std::string c = when_true ? kBranchTrue[cond] : kBranchFalse[cond];
  if (in12(w)) {
    if (!known) write_patch_record(here, label, 0, 1, 4);
    cond_branch(c, nullify, known ? target : 0, text, true);
    return;
  }
  // Too far for the 12-bit field: a negated branch over a B.
  cond_branch(negated(c), true, here + 8, local_text(here + 8), false);
  // The position is read again because the record must point at the B, not at the conditional
  // branch before it. The B sits in that branch's delay slot and is cancelled when the negated
  // condition holds. The conditional branch was emitted unheld so that a held instruction lands
  // after the B.
  if (!known) write_patch_record(g_code.position, label, 0, 2, 4);
  b_word(nullify, known ? target : 0, text);
}

// Counts the register down by one and branches while it is not zero, in a single word. There is no
// longer form: a target beyond 12 bits fails, here or when patched.
void add_imm_branch(int reg, std::int64_t label, int delay_filled) {
  int r = m(reg);
  std::string text = label_text(label);
  std::int64_t target = jt_native_offset(label);
  std::int64_t w = target >= 0 ? words_to(target) : 0;
  if (target >= 0 && !in12(w)) out_of_reach();
  if (target < 0) write_patch_record(g_code.position, label, 0, 1, 4);
  bool nullify = delay_filled == 0;
  word(0xAC000000 | 1 << 13 | r << 21 | 0x1F << 16 | field12(w) | (nullify ? 2 : 0),
       fmt("ADDIB,%s%s %d,%s,%s", "<>", nullify && w >= 0 ? ",N" : "", -1, nm(r), text.c_str()));
  if (nullify && w < 0) nop();
}

void call_code(std::int64_t, std::int64_t label, int delay_filled, const char *comment) {
  std::int64_t target = jt_prolog_offset(label);
  // The 1 marks a target looked up by its prolog offset, as in jt_prolog_offset above, where plain
  // branches pass 0.
  if (target < 0) write_patch_record(g_code.position, label, 1, 3, 4);
  call_word(delay_filled == 0, target >= 0 ? target : 0, fmt("$%06lX", static_cast<unsigned long>(label)), comment);
  // The return address is the CALL plus 8, so the slot must be filled even when nullified, or the
  // next instruction would be skipped on return.
  if (delay_filled == 0) nop();
}

// Jumps to the code address in the register; the N bit cancels the slot when nothing fills it.
void jump_reg(int reg, int delay_filled) {
  int r = m(reg);
  word(0xE800C000 | r << 21 | (delay_filled ? 0 : 2), fmt(delay_filled ? "BV\t%s(%s)" : "BV,N\t%s(%s)", nm(kR0), nm(r)));
}

// origin is the code offset of the branch word itself. The field is ORed in, so it must still be
// zero, as the emitters leave it for unknown targets. Unlisted kinds leave the word unchanged.
void patch_branch(std::uint8_t *code, std::int64_t target, std::int64_t origin, int kind, int) {
  std::int64_t w = (target - origin - 8) / 4;
  std::uint32_t f;
  if (kind == 1) {
    if (!in12(w)) out_of_reach();
    f = field12(w);
  } else if (kind == 2) {
    if (!in17(w)) out_of_reach();
    f = field17(w);
  } else if (kind == 3) {
    if (!in22(w)) out_of_reach();
    f = field22(w);
  } else {
    return;
  }
  or_into_word(code, f);
}

// Prolog, helper calls and returns.
void stw(int r, int d, int b) { word(0x68000000 | b << 21 | r << 16 | im14(d), fmt("STW\t%s,%d(%s)", nm(r), d, nm(b))); }
void ldw(int d, int b, int t) { word(0x48000000 | b << 21 | t << 16 | im14(d), fmt("LDW\t%d(%s),%s", d, nm(b), nm(t))); }
void ldo_plain(int d, int b, int t) {
  word(0x34000000 | b << 21 | t << 16 | im14(d), fmt("LDO\t%d(%s),%s", d, nm(b), nm(t)));
}
// Calls through the dyncall routine in %r8, with the helper's pointer in %r22. LDSID and MTSP
// first set the space register for the branch.
void dyncall_sequence(const char *comment) {
  word(0x010010BF, fmt("LDSID\t(%s),%s", nm(kDyncall), nm(kR31)));
  word(0x001F1820, fmt("MTSP\t%s,%s", nm(kR31), "%sr0"));
  word(0xE5000000, fmt("BE,L\t%d(%s,%s),%s%s", 0, "%sr0", nm(kDyncall), nm(kR31), comment));
  // In the delay slot: BE,L leaves the return address in %r31, and the callee expects it in %rp.
  copy(kR31, kRp);
  // The callee may have changed %r19, so it comes back from the slot where the prolog stored it.
  ldw(-32, kSp, kR19);
}

// The order fixes the stack slots. Save and restore walk the same table, so they stay in step;
// %runtime is missing from the 64-bit list because STD,MA and LDD,MB handle it.
constexpr int kSaved[8] = {kRuntime, kPtinfo, kRca, kDseg0, kIndirect, kDyncall, kDseg0a, kDseg0b};
constexpr int kSaved20[6] = {kPtinfo, kRca, kDseg0, kIndirect, kDseg0a, kDseg0b};

void std_plain(int r, int d, int b) {
  word(0x70000000 | b << 21 | r << 16 | dfield(d), fmt("STD\t%s,%d(%s)", nm(r), d, nm(b)));
}
void ldd_plain(int d, int b, int t) {
  word(0x50000000 | b << 21 | t << 16 | dfield(d), fmt("LDD\t%d(%s),%s", d, nm(b), nm(t)));
}
// Sets %r29 to %sp - 16, the argument pointer of the 64-bit calling convention. It is placed in
// the delay slot of helper branches and destroys generic register 5.
void ldo_r29() { word(0x37DD3FE1, fmt("LDO\t%d(%s),%s", -16, nm(kSp), nm(29))); }

// The data segment's further bases (dseg0 + 16 KB and + 32 KB), then the
// jump to the program's current address, the word at the start of its
// info block, or when that word is zero on to the program's start, which
// lies to_start bytes past the compare.
void bases_and_resume(int to_start) {
  word(0x23E20000, fmt("LDIL\tL'0x%X,%s", 0x4000u, nm(kR31)));
  add(kDseg0, kR31, kDseg0a);
  add(kDseg0a, kR31, kDseg0b);
  list_comment("Jump to current program address or beginning of program");
  if (g_pa20) ldd_plain(0, kPtinfo, kR31);
  else ldw(0, kPtinfo, kR31);
  g_cmp = {kR31, kR0, false};
  // Taken at the compare's own position. A zero address branches to the start; otherwise the BV,N
  // that follows resumes at the stored address.
  std::int64_t start = g_code.position + to_start;
  cond_branch("=", true, start, local_text(start), true);
  word(0xE800C000 | kR31 << 21 | 2, fmt("BV,N\t%s(%s)", nm(kR0), nm(kR31)));
}

void prolog20() {
  // Jumps over the seven zero words to offset 32: (32 - 8) / 4 = 6 words, encoded as 0x30 plus the
  // N bit. The fixed target requires the prolog to start at offset 0.
  word(0xE8000032, fmt("B%s\t%s", ",N", local_text(32).c_str()));
  for (int i = 0; i < 7; ++i) word(0, ".WORD\t0x0000");
  list_comment("Function prolog and save preserved registers");
  std_plain(kRp, -16, kSp);
  // Stores %runtime at the old %sp and raises %sp by 144 in one step. %rp, stored just before at
  // -16, is therefore at -160 from here on.
  word(0x73C70128, fmt("STD,MA\t%s,%d(%s)", nm(kRuntime), 144, nm(kSp)));
  for (int i = 0; i < 6; ++i) std_plain(kSaved20[i], -136 + 8 * i, kSp);
  list_comment("Move parameters into nonvolatile registers");
  copy(26, kRuntime);
  copy(25, kPtinfo);
  copy(24, kRca);
  copy(23, kDseg0);
  copy(22, kIndirect);
  // 56 bytes are the 14 words from the compare to the end of this prolog: 2 here, 3 in the
  // call-runtime and 9 in the return routine. Changing the length of either routine means changing
  // this number.
  bases_and_resume(56);
  g_call_runtime = static_cast<long>(g_code.position);
  list_comment("Call runtime helper routine (in r31)");
  // The return address goes to the start of the info block, the word bases_and_resume reads, so a
  // later entry can continue there. %rp is left as it is, and the helper returns straight to the
  // translated code.
  std_plain(kRp, 0, kPtinfo);
  word(0xEBE0D000, fmt("BVE%s\t(%s)", "", nm(kR31)));
  ldo_r29();
  g_return = static_cast<long>(g_code.position);
  list_comment("Return helper routine");
  for (int i = 0; i < 6; ++i) ldd_plain(-136 + 8 * i, kSp, kSaved20[i]);
  ldd_plain(-160, kSp, kRp);
  word(0xE840D000, fmt("RET%s", ""));
  // Delay slot of the return: restores %runtime and releases the frame together.
  word(0x53C73EED, fmt("LDD,MB\t%d(%s),%s", -144, nm(kSp), nm(kRuntime)));
}

void prolog() {
  if (g_pa20) return prolog20();
  stw(kRp, -20, kSp);
  // After this, slots of the caller's frame lie 128 bytes lower: %rp at -20 is reloaded from -148,
  // and the fifth argument, at -52, is read from -180.
  ldo_plain(128, kSp, kSp);
  stw(kR19, -32, kSp);
  list_comment("Save registers that must be preserved");
  for (int i = 0; i < 8; ++i) stw(kSaved[i], -60 - 4 * i, kSp);
  list_comment("Move parameters into nonvolatile registers");
  copy(22, kDyncall);
  copy(26, kRuntime);
  copy(25, kPtinfo);
  copy(24, kRca);
  copy(23, kDseg0);
  ldw(-180, kSp, kIndirect);
  // 88 bytes are 22 words: 2 for the compare and jump, 8 for the call-runtime and 12 for the
  // return routine. Keep it in step with both.
  bases_and_resume(88);
  g_call_runtime = static_cast<long>(g_code.position);
  list_comment("Call runtime helper routine (in r22)");
  stw(kRp, 0, kPtinfo);
  dyncall_sequence("");
  // dyncall_sequence replaced %rp, so the address back into the translated code is fetched from
  // the info block again.
  ldw(0, kPtinfo, kRp);
  word(0xE840C002, fmt("BV,N\t%s(%s)", nm(kR0), nm(kRp)));
  g_return = static_cast<long>(g_code.position);
  list_comment("Return helper routine");
  for (int i = 0; i < 8; ++i) ldw(-60 - 4 * i, kSp, kSaved[i]);
  ldw(-32, kSp, kR19);
  ldw(-148, kSp, kRp);
  word(0xE840D000, fmt("RET%s", ""));
  ldo_plain(-128, kSp, kSp);
}

// Helper calls take six arguments at most: four registers and the two
// stack words below the saved registers.
constexpr int kMaxHelperArgs = 6;

// PA-RISC 2.0: eight argument registers, r26 down to r19.
constexpr int kMaxHelperArgs20 = 8;

// Mode bit 0 goes through the call-runtime routine, which records the return address; otherwise
// the helper is called directly. Arguments are moved in order with no overlap check, so a later
// argument must not come from a register already filled.
void call_helper_list20(int n, const char *name, unsigned mode, const ArgList *list) {
  if (list->count > kMaxHelperArgs20) fail(3, "Internal error: too many helper arguments\n");
  int o = 8 * n;
  if (!(mode & 1)) ldd_plain(o, kRuntime, kR31);
  for (int i = 0; i < list->count; ++i) {
    const HelperArg &arg = list->entry[i];
    int a = 26 - i;
    if (arg.kind == 1) pa_load_const(a, arg.value);
    else if (m(static_cast<int>(arg.value)) != a) copy(m(static_cast<int>(arg.value)), a);
    // The argument has overwritten the high part held in this register.
    if (a >= 24) g_cache[a - 24] = CacheEntry{};
  }
  if (mode & 1) {
    call_word(false, g_call_runtime, "", name);
    // Fills the CALL's delay slot: the helper's address, entry n of the runtime table, is in %r31
    // by the time the routine jumps through it.
    ldd_plain(o, kRuntime, kR31);
  } else {
    word(0xEBE0F000, fmt("CALL%s\t(%s)%s", "", nm(kR31), fmt("\t\t\t;%s", name ? name : "").c_str()));
    ldo_r29();
  }
  for (CacheEntry &c : g_cache) c = CacheEntry{};
}

void call_helper_list(int n, const char *name, unsigned mode, const ArgList *list) {
  if (g_pa20) return call_helper_list20(n, name, mode, list);
  if (list->count > kMaxHelperArgs) fail(3, "Internal error: too many helper arguments\n");
  for (int i = 0; i < list->count; ++i) {
    const HelperArg &arg = list->entry[i];
    if (i < 4) {
      int a = 26 - i;
      if (arg.kind == 1) pa_load_const(a, arg.value);
      else if (m(static_cast<int>(arg.value)) != a) copy(m(static_cast<int>(arg.value)), a);
      if (a >= 24) g_cache[a - 24] = CacheEntry{};
    } else {
      // The fifth and sixth arguments go to -52 and -56 on the stack; constants pass through %r31.
      int r = kR31;
      if (arg.kind == 1) pa_load_const(kR31, arg.value);
      else r = m(static_cast<int>(arg.value));
      stw(r, -36 - 4 * i, kSp);
    }
  }
  int o = 4 * n;
  if (mode & 1) {
    call_word(false, g_call_runtime, "", name);
    // Delay slot of the CALL, as in the 64-bit version, but the pointer goes to %r22 for dyncall.
    ldw(o, kRuntime, kR22);
  } else {
    // Loaded only after the arguments, because %r22 is also generic register 2 and may be the
    // source of one.
    ldw(o, kRuntime, kR22);
    dyncall_sequence(fmt("\t;%s", name ? name : "").c_str());
  }
  // The helper is free to change r24..r26: their high parts are gone.
  for (CacheEntry &c : g_cache) c = CacheEntry{};
}

void call_helper(int n, const char *name, unsigned mode, int count, ...) {
  ArgList list;
  arg_list_clear(&list);
  if (count > (g_pa20 ? kMaxHelperArgs20 : kMaxHelperArgs)) fail(3, "Internal error: too many helper arguments\n");
  va_list ap;
  va_start(ap, count);
  // Arguments are read as 64-bit integers, so callers must pass them with that type; a plain int
  // here is undefined behaviour.
  for (int i = 0; i < count; ++i) arg_list_add_imm(&list, va_arg(ap, std::int64_t));
  va_end(ap);
  call_helper_list(n, name, mode, &list);
}

// A small value loads in one word and fills the CALL's delay slot. Overwriting %rp does no harm,
// since the return routine reloads it from the frame.
void epilog_imm(std::int64_t value) {
  if (value >= -8192 && value <= 8191) {
    call_word(false, g_return, "", "return");
    pa_load_const(kR28, value);
    return;
  }
  // This load takes two words and can't sit in the slot, so it goes first and the slot is
  // nullified.
  pa_load_const(kR28, value);
  call_word(true, g_return, "", "return");
}
void epilog_reg(int r) {
  if (m(r) == kR28) {
    call_word(true, g_return, "", "return");
    return;
  }
  call_word(false, g_return, "", "return");
  // The copy runs in the delay slot, before the return routine starts.
  copy(m(r), kR28);
}
void ret(int delay_filled) {
  word(0xE840D000, fmt("RET%s", ""));
  if (!delay_filled) nop();
}
// %rp has no generic number, so it needs a store of its own.
void store_return_address(const MemOp *mo) {
  if (g_pa20) dword_access(true, kRp, mo, nullptr);
  else store_machine(0x68000000, "STW", mo, kRp, nullptr);
}



}  // namespace

int machine(int generic) { return m(generic); }
long call_runtime_offset() { return g_call_runtime; }
long return_offset() { return g_return; }

}  // namespace native::pa

namespace native {

namespace {
void install_pa(bool pa20) {
  using namespace pa;
  g_pa20 = pa20;
  // PA places and patches its branches with their own reach checks; no
  // form of its is the core's short form.
  g_short_form = ShortForm{-1, 0, 0, true};
  // The back end's state is global, so a new installation has to drop what the last translation
  // left: a stale cache entry would make resolve() use a register that was not loaded.
  g_cmp = Compare{};
  g_has_symbol = g_has_rvalue = false;
  for (CacheEntry &c : g_cache) c = CacheEntry{};
  g_uses = 0;
  g_call_runtime = g_return = 0;
  TargetOps &t = g_ops;
  NATIVE_COMMON_OPS(t);
  t.add_frame_item = nullptr, t.call_code = call_code, t.item_offset = field_offset32;
  t.add_imm_branch = add_imm_branch, t.extract_field = extract_field, t.forget_reg = forget_cache;
  // With 32-bit registers, signed and unsigned word loads are the same LDW; the 64-bit set below
  // replaces load_s32.
  t.load_r8 = load_u8, t.load_r16 = load_u16, t.load_32 = load_32, t.load_s32 = load_32, t.load_u32 = load_32;
  t.load_data_address = load_data_address, t.load_imm8 = load_imm8, t.load_imm16 = load_imm16;
  t.load_imm_high = load_imm_high, t.add_imm_low = add_imm_low, t.load_frame_item = load_frame_item;
  t.mul_imm = nullptr, t.shl_imm_to = shl_imm_to, t.shift_add = shift_add, t.shr_imm_to = shr_imm_to;
  t.store_zero8 = store_zero8, t.store_zero16 = store_zero16, t.store_zero32 = store_zero32;
  set_usual_limits(t, 4);
  t.copy_helper_min = 256, t.fill_helper_min = 256, t.flags_a = 0x9B;
  t.flags_b = static_cast<std::uint8_t>((t.flags_b | 0x7D) & ~0x02);
  if (pa20) {
    t.item_offset = field_offset64, t.load_s32 = load_s32_pa20, t.load_64 = load_64, t.store_64 = store_64;
    t.store_zero64 = store_zero64, t.word_size = 8, t.ptr_size = 8, t.max_access_size = 8;
  }
}
}  // namespace

void install_target_pa11() { install_pa(false); }
void install_target_pa20() { install_pa(true); }

}  // namespace native
