// The code the PowerPC back ends share; see family.h.
#include "native/ppc/family.h"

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

namespace native::ppcfam {

// Indexed by machine register number, so the order is fixed. Registers 1, 2 and 14 to 20 are
// listed by role: 17 prints as runtime, 18 as dseg0.
const char *const kNames[32] = {"r0",     "SP",      "TOC",    "r3",      "r4",    "r5",     "r6",     "r7",
                                "r8",     "r9",      "r10",    "r11",     "r12",   "r13",    "indirect", "ptinfo",
                                "rca",    "runtime", "dseg0",  "dseg0a",  "stddesc", "r21",  "r22",    "r23",
                                "r24",    "r25",     "r26",    "r27",     "r28",   "r29",    "r30",    "r31"};
std::string g_symbol;
bool g_has_symbol = false;
long g_call_runtime = 0, g_return = 0;
bool g_doubleword = false;
// Entry k describes what r8 + k holds: the machine register base plus the constant high. The stamp
// decides which entry is replaced.
CacheEntry g_cache[3];
std::uint32_t g_uses = 0;

void reset(bool doubleword) {
  for (CacheEntry &e : g_cache) e = CacheEntry{};
  g_uses = 0;
  // The text in g_symbol can stay, because it is read only while this flag is set.
  g_has_symbol = false;
  g_call_runtime = g_return = 0;
  g_doubleword = doubleword;
}


void emit(std::uint32_t word, const std::string &text) {
  std::uint8_t b[4];
  emit_code_held(text.c_str(), 4, be_word(word, b));
}

void set_symbol(const char *sym) {
  // A null name does not cancel a symbol that is already pending. The pending one goes to the next
  // instruction whose text calls disp_text, so set it directly before that instruction.
  if (sym) {
    g_symbol = sym;
    g_has_symbol = true;
  }
}

// The displacement number, or the pending symbol (used up).
std::string disp_text(std::int64_t d) {
  // The symbol replaces only the listing text; callers still encode the number in the instruction
  // word.
  if (g_has_symbol) {
    g_has_symbol = false;
    return g_symbol;
  }
  return fmt("%d", static_cast<int>(d));
}

// The low half is later added as a signed 16-bit number, so when its top bit is set the high half
// must be one larger. For 0x12348000 this gives 0x1235, and 0x12350000 - 0x8000 is the value
// again.
std::int32_t high_half(std::int64_t v) {
  std::int32_t k = static_cast<std::int32_t>(v);
  return (k >> 16) + ((k & 0x8000) ? 1 : 0);
}

// Turns an operand into a register and a displacement that fits a load or store. It may emit an
// addis, so call it before emitting the instruction that uses the result.
Resolved resolve_address(const MemOp *mo) {
  int B = m(mo->base);
  std::int64_t d = mo->disp;
  if (fits16(d)) return {B, d};
  // dseg0a stands 65536 above dseg0 and so covers the next 64 KB without a cache register:
  // displacement 40000 becomes -25536 from dseg0a.
  if (mo->base == 0 && d >= 32768 && d <= 98303) return {kDseg0a, d - 65536};
  for (int k = 0; k < 3; ++k) {
    CacheEntry &e = g_cache[k];
    // An entry serves every displacement within 32767 of its high part. After displacement 100000
    // has cached 131072, displacement 140000 on the same base reuses the register with 8928.
    if (e.base == B && d - 32767 <= e.high && e.high <= d + 32767) {
      e.stamp = ++g_uses;
      return {kR8 + k, d - e.high};
    }
  }
  // The entry with the lowest stamp is replaced; on a tie the lower register goes.
  int k = g_cache[1].stamp < g_cache[0].stamp ? 1 : 0;
  if (g_cache[2].stamp < g_cache[k].stamp) k = 2;
  std::int32_t h = high_half(d);
  // addis sign-extends its immediate, so the cache must record the signed half to match what the
  // register really receives.
  std::int16_t hs = static_cast<std::int16_t>(h);
  g_cache[k] = CacheEntry{B, static_cast<std::int64_t>(hs) * 65536, ++g_uses};
  emit(0x3C000000 | rt(kR8 + k) | ra(B) | lo16(h), fmt("addis\t%s,%s,%d", nm(kR8 + k), nm(B), hs));
  // The signed low half completes the sum: 100000 is 2 * 65536 - 31072, so the caller gets -31072.
  return {kR8 + k, static_cast<std::int16_t>(lo16(d))};
}

// Only the low 32 bits of value are used. A value needing both halves must not go to r0, because
// addi reads register 0 in its base field as the number zero and would lose the high half.
void load_const(int r, std::int64_t value) {
  std::int32_t k = static_cast<std::int32_t>(value);
  if (k >= -32768 && k <= 32767) {
    emit(0x38000000 | rt(r) | lo16(k), fmt("li\t%s,%d", nm(r), k));
    return;
  }
  std::int32_t h = high_half(k);
  emit(0x3C000000 | rt(r) | lo16(h), fmt("lis\t%s,0x%04X\t;value = 0x%08X", nm(r),
                                         static_cast<unsigned>(static_cast<std::int16_t>(h)), static_cast<unsigned>(k)));
  std::uint32_t low = lo16(k);
  // A value such as 0x00050000 is complete after lis.
  if (low == 0) return;
  // Both forms encode the same addi; only the listing differs, showing a negative low half in
  // decimal and a positive one in hex.
  if (k & 0x8000) emit(0x38000000 | rt(r) | ra(r) | low, fmt("addi\t%s,%d(%s)", nm(r), static_cast<std::int16_t>(low), nm(r)));
  else emit(0x38000000 | rt(r) | ra(r) | low, fmt("addi\t%s,0x%04X(%s)", nm(r), low, nm(r)));
}

void move_machine(int D, int S) {
  if (D == S) return;
  emit(0x7C000378 | rt(S) | ra(D) | rb(S), fmt("mr\t%s,%s", nm(D), nm(S)));
}

// A cached sum was computed from the base's value at that time, so it is wrong once the base
// changes. A negative reg drops all entries.
void forget(int reg) {
  if (reg < 0) {
    for (CacheEntry &e : g_cache) e.base = -1;
    g_uses = 0;
    return;
  }
  int B = m(reg);
  for (CacheEntry &e : g_cache)
    if (e.base == B) e.base = -1;
}
// This is for the opposite case to forget: the cache register itself is overwritten, so its sum is
// gone whatever the base holds.
void forget_cache_of(int machine) {
  if (machine >= kR8 && machine <= kR8 + 2) g_cache[machine - kR8].base = -1;
}

// Register operations, the same on both word sizes.
void add_reg(int d, int s, int flags) {
  int D = m(d), S = m(s);
  // addc. records the carry that a following adc_reg needs and also sets condition field 0; plain
  // add leaves both alone.
  if (flags) emit(0x7C000015 | rt(D) | ra(D) | rb(S), fmt("addc.\t%s,%s,%s", nm(D), nm(D), nm(S)));
  else emit(0x7C000214 | rt(D) | ra(D) | rb(S), fmt("add\t%s,%s,%s", nm(D), nm(D), nm(S)));
}
void adc_reg(int d, int s, int flags) {
  int D = m(d), S = m(s);
  // adde reads and writes the carry in both forms, and flags adds only the setting of field 0.
  // Nothing between the low and high additions may change the carry.
  if (flags) emit(0x7C000115 | rt(D) | ra(D) | rb(S), fmt("adde.\t%s,%s,%s", nm(D), nm(D), nm(S)));
  else emit(0x7C000114 | rt(D) | ra(D) | rb(S), fmt("adde\t%s,%s,%s", nm(D), nm(D), nm(S)));
}
void sub_reg_to(int d, int a, int b, int flags) {
  int D = m(d), A = m(a), B = m(b);
  // The subtract-from instructions compute RB - RA, so the operands are swapped in the word while
  // the listing keeps a - b order.
  std::uint32_t w = (flags ? 0x7C000011 : 0x7C000050) | rt(D) | ra(B) | rb(A);
  emit(w, fmt(flags ? "subc.\t%s,%s,%s" : "sub\t%s,%s,%s", nm(D), nm(A), nm(B)));
}
void sub_reg(int d, int s, int flags) { sub_reg_to(d, d, s, flags); }
void sbb_reg(int d, int s, int flags) {
  int D = m(d), S = m(s);
  // This computes d + ~s + carry. A set carry means no borrow: the result is d - s with it and d -
  // s - 1 without it.
  std::uint32_t w = (flags ? 0x7C000111 : 0x7C000110) | rt(D) | ra(S) | rb(D);
  emit(w, fmt(flags ? "sube.\t%s,%s,%s" : "sube\t%s,%s,%s", nm(D), nm(D), nm(S)));
}
void or_reg(int d, int s) {
  int D = m(d), S = m(s);
  emit(0x7C000378 | rt(D) | ra(D) | rb(S), fmt("or\t%s,%s,%s", nm(D), nm(D), nm(S)));
}
void xor_reg_to(int d, int a, int b) {
  int D = m(d), A = m(a), B = m(b);
  // Logical instructions keep the destination in the RA field and the first source in the RT
  // field, the reverse of the arithmetic ones.
  emit(0x7C000278 | rt(A) | ra(D) | rb(B), fmt("xor\t%s,%s,%s", nm(D), nm(A), nm(B)));
}
void neg(int r) {
  int R = m(r);
  emit(0x7C0000D0 | rt(R) | ra(R), fmt("neg\t%s,%s", nm(R), nm(R)));
}
// andi. takes a 16-bit unsigned mask; a wider one goes through r12 and
// and., which sets field 0 the same way.
void and_imm_to(int d, int s, std::int64_t mask) {
  int D = m(d), S = m(s);
  std::uint32_t u = static_cast<std::uint32_t>(mask);
  // The test is unsigned because andi. zero-extends its mask. A mask of -16 becomes 0xFFFFFFF0 and
  // takes the r12 path, which overwrites r12, so s must not live there.
  if (u <= 0xFFFF) {
    emit(0x70000000 | rt(S) | ra(D) | u, fmt("andi\t%s,%s,0x%02X", nm(D), nm(S), u));
    return;
  }
  load_const(kR12, mask);
  emit(0x7C000039 | rt(S) | ra(D) | rb(kR12), fmt("and.\t%s,%s,%s", nm(D), nm(S), nm(kR12)));
}
void and_imm(int r, std::int64_t mask) { and_imm_to(r, r, mask); }
void move_reg(int d, int s) { move_machine(m(d), m(s)); }
int base_register(int number) {
  switch (number) {
    case 1: return kRuntime;
    case 2: return kPtinfo;
    case 3: return kRca;
    case 4: return kDseg0;
    case 5: return kIndirect;
    // An unlisted number yields r0 without an error.
    default: return kR0;
  }
}
void load_frame_item(int d, int item) { move_machine(m(d), base_register(item)); }
void clear_reg(int r) {
  int R = m(r);
  emit(0x38000000 | rt(R), fmt("li\t%s,%d", nm(R), 0));
}
void clear_left_and_shift(int d, int s, int left, int n) {
  int D = m(d), S = m(s);
  // One rlwinm rotates left by n and keeps bits left - n to 31 - n. With left 24 and n 2 it keeps
  // bits 22 to 29: the low byte times four. left must be at least n, or the negative mask start
  // would spill into other fields.
  emit(0x54000000 | rt(S) | ra(D) | rb(n) | static_cast<std::uint32_t>(left - n) << 6 | static_cast<std::uint32_t>(31 - n) << 1,
       fmt("clrlslwi %s,%s,%d,%d", nm(D), nm(S), left, n));
}
void adc_imm(int r, std::int64_t value, int flags) {
  int R = m(r);
  std::uint32_t v = static_cast<std::uint32_t>(value);
  // Adding zero or minus one with carry has its own instruction, which spares r12.
  if (v == 0) {
    emit((flags ? 0x7C000195 : 0x7C000194) | rt(R) | ra(R), fmt(flags ? "addze.\t%s,%s" : "addze\t%s,%s", nm(R), nm(R)));
  } else if (v == 0xFFFFFFFF) {
    emit((flags ? 0x7C0001D5 : 0x7C0001D4) | rt(R) | ra(R), fmt(flags ? "addme.\t%s,%s" : "addme\t%s,%s", nm(R), nm(R)));
  } else {
    // The li, lis and addi that load_const emits do not touch the carry, so the one left by the
    // earlier addition survives until adde.
    load_const(kR12, value);
    emit((flags ? 0x7C0C0115 : 0x7C0C0114) | rt(R) | rb(R),
         fmt(flags ? "adde.\t%s,%s,%s" : "adde\t%s,%s,%s", nm(R), nm(kR12), nm(R)));
  }
}
void load_imm(int r, std::int64_t value) { load_const(m(r), value); }

void load_address_within(int r, const MemOp *mo, const char *sym, std::int64_t reach) {
  int R = m(r), B = m(mo->base);
  std::int32_t d = static_cast<std::int32_t>(mo->disp);
  // The caller's reach, not the displacement, chooses the form. Whenever reach fits 16 bits the
  // displacement must too, since the word keeps only its low half.
  if (fits16(reach)) {
    set_symbol(sym);
    std::string v = disp_text(d);
    emit(0x38000000 | rt(R) | ra(B) | lo16(d), fmt("addi\t%s,%s,%s", nm(R), nm(B), v.c_str()));
    return;
  }
  // The long form overwrites r12 and lists no symbol.
  load_const(kR12, d);
  emit(0x7C0C0214 | rt(R) | rb(B), fmt("add\t%s,%s,%s", nm(R), nm(kR12), nm(B)));
}
void load_data_address(int r, std::int64_t offset) {
  int R = m(r);
  std::int32_t o = static_cast<std::int32_t>(offset);
  // The two base registers cover two adjacent 64 KB windows: offset 32767 is the last from dseg0,
  // and 98303 becomes 32767 from dseg0a.
  if (o >= -32768 && o <= 98303) {
    int B = o <= 32767 ? kDseg0 : kDseg0a;
    std::int32_t d = o <= 32767 ? o : o - 65536;
    std::string v = disp_text(d);
    emit(0x38000000 | rt(R) | ra(B) | lo16(d), fmt("addi\t%s,%s,%s", nm(R), nm(B), v.c_str()));
    return;
  }
  // The offset is built in the destination itself, so no scratch register is needed.
  load_const(R, o);
  emit(0x7C009214 | rt(R) | ra(R), fmt("add\t%s,%s,%s", nm(R), nm(R), nm(kDseg0)));
}

// Compares into condition field 0: of words (cmpw, cmplw) on PowerPC 32,
// of doublewords (cmpd, cmpld: the L bit) on PowerPC 64.
void cmp_reg(int a, int b, int kind) {
  int A = m(a), B = m(b);
  std::uint32_t l = g_doubleword ? 0x00200000 : 0;
  char w = g_doubleword ? 'd' : 'w';
  // Kinds 4 and 5 compare unsigned. The branch conditions are shared with the signed kinds, so
  // signedness is decided here and the branch must be given the same kind.
  if (kind == 4 || kind == 5) emit(0x7C000040 | l | ra(A) | rb(B), fmt("cmpl%c\tcr%d,%s,%s", w, 0, nm(A), nm(B)));
  else emit(0x7C000000 | l | ra(A) | rb(B), fmt("cmp%c\tcr%d,%s,%s", w, 0, nm(A), nm(B)));
}
void cmp_imm(int r, std::int64_t value, int kind) {
  int R = m(r);
  bool logical = kind == 4 || kind == 5;
  std::uint32_t l = g_doubleword ? 0x00200000 : 0;
  char w = g_doubleword ? 'd' : 'w';
  if (fits16(value)) {
    if (logical) emit(0x28000000 | l | ra(R) | lo16(value), fmt("cmpl%ci\tcr%d,%s,%d", w, 0, nm(R), static_cast<int>(value)));
    else emit(0x2C000000 | l | ra(R) | lo16(value), fmt("cmp%ci\tcr%d,%s,%d", w, 0, nm(R), static_cast<int>(value)));
    return;
  }
  // The wide value goes through r12, so the register being compared must not be r12.
  load_const(kR12, value);
  if (logical) emit(0x7C006040 | l | ra(R), fmt("cmpl%c\tcr%d,%s,%s", w, 0, nm(R), nm(kR12)));
  else emit(0x7C006000 | l | ra(R), fmt("cmp%c\tcr%d,%s,%s", w, 0, nm(R), nm(kR12)));
}
void test_result(int source, int kind) {
  // Other sources emit nothing, and field 0 keeps its earlier contents.
  if (source != 1 && source != 2) return;
  cmp_imm(6, 0, kind);  // r3, the helper's result
}

namespace {

// Branches: the condition of a compare kind, the target's listing text and
// the unconditional b.
struct Cond {
  const char *name;
  // bo says whether a set or a clear bit takes the branch; bi says which bit is tested.
  unsigned bo, bi;
};
// The false form tests the same bit with the opposite sense, so it is the exact inverse. branch
// relies on this when it jumps around a far target.
Cond condition(int kind, int when_true) {
  switch (kind) {
    case 1: return when_true ? Cond{"beq", kIfSet, kEqual} : Cond{"bne", kIfClear, kEqual};
    case 2:
    case 4: return when_true ? Cond{"bgt", kIfSet, kGreater} : Cond{"bng", kIfClear, kGreater};
    default: return when_true ? Cond{"blt", kIfSet, kLess} : Cond{"bnl", kIfClear, kLess};
  }
}
std::string target_text(std::int64_t target) {
  // Negative targets are labels: -3 prints as L3, while 26 prints as $00001A.
  if (target < 0) return fmt("L%ld", static_cast<long>(-target));
  return fmt("$%06lX", static_cast<unsigned long>(target));
}
// The displacement is a signed 16-bit byte count and a multiple of four, so the forward limit is
// 32764.
constexpr std::int64_t kBcLow = -32768, kBcHigh = 32764;

void emit_b(std::int64_t target, const std::string &text) {
  std::int64_t here = g_code.position;
  std::int64_t native = jt_native_offset(target);
  if (native >= 0) {
    emit(b_word(native - here), "b\t" + text);
  } else {
    // The target has no native offset yet, so the word goes out with a zero displacement for
    // patch_branch to fill in. The form 2 stored here selects its wide field.
    write_patch_record(here, target, 0, 2, 4);
    emit(0x48000000, "b\t" + text);
  }
}

}  // namespace

void branch(int kind, int when_true, std::int64_t origin, std::int64_t target, int) {
  std::string text = target_text(target);
  // A kind outside 1 to 5 means an unconditional branch, and when_true is ignored.
  if (kind <= 0 || kind > 5) {
    emit_b(target, text);
    return;
  }
  Cond c = condition(kind, when_true);
  std::int64_t here = g_code.position;
  std::int64_t native = jt_native_offset(target);
  // A bc reaches 32 KB either way; a placed target farther away, one the
  // estimate puts out of reach, or one a first translation found out of
  // reach is taken by the inverted bc around an unconditional b.
  bool invert;
  // For a target not yet placed, the estimate allows 20 native bytes per unit of distance: 1638
  // gives 32760 and stays short, 1639 gives 32780 and is inverted. Negative targets are labels,
  // not distances, so they skip the estimate.
  if (native >= 0) invert = native - here < kBcLow || native - here > kBcHigh;
  else invert = (target >= 0 && 20 * (target - origin) > 32767) || jt_force_near(g_code.pcode_offset, target);
  if (!invert) {
    std::uint32_t word = 0x40000000 | c.bo << 21 | c.bi << 16;
    if (native >= 0) {
      word |= lo16(native - here);
    } else {
      // Form 1 selects the 16-bit displacement field in patch_branch.
      write_patch_record(here, target, 0, 1, 4);
    }
    emit(word, fmt("%s\t%s", c.name, text.c_str()));
    return;
  }
  // A far beq becomes bne around, b target, around:. The label must be defined straight after the
  // b, so that the inner branch skips exactly that one word, a displacement of 8.
  std::int64_t around = new_local_label();
  branch(kind, !when_true, origin, around, 0);
  emit_b(target, text);
  jt_define_label(around);
}

void patch_branch(std::uint8_t *code, std::int64_t target, std::int64_t origin, int form, int) {
  // A backward distance wraps to its two's complement bits, so the byte shifts below serve both
  // directions.
  std::uint32_t d = static_cast<std::uint32_t>(target - origin);
  if (form == 1) {
    code[2] = static_cast<std::uint8_t>(d >> 8);
    // Masking with 0xFC and using OR keeps the low two bits, one of which is the link bit of bl.
    // The displacement bits must still be zero: a distance of -8 turns a final byte 0x01 into
    // 0xF9.
    code[3] |= static_cast<std::uint8_t>(d & 0xFC);
  } else if (form == 2) {
    code[0] |= static_cast<std::uint8_t>((d >> 24) & 3);
    code[1] = static_cast<std::uint8_t>(d >> 16);
    code[2] = static_cast<std::uint8_t>(d >> 8);
    code[3] |= static_cast<std::uint8_t>(d & 0xFC);
  }
}

void call_code(std::int64_t, std::int64_t target, int, const char *comment) {
  std::int64_t here = g_code.position;
  std::int64_t prolog = jt_prolog_offset(target);
  // This is the b opcode with the link bit set. The displacement is taken from the bl itself, so
  // here is read before emitting.
  std::uint32_t word = 0x48000001;
  if (prolog >= 0) word |= static_cast<std::uint32_t>(prolog - here) & 0x3FFFFFC;
  else write_patch_record(here, target, 1, 2, 4);
  unsigned long t = static_cast<unsigned long>(target);
  if (comment) emit(word, fmt("bl\t$%06lX\t\t;%s", t, comment));
  else emit(word, fmt("bl\t$%06lX", t));
}
void ret(int) { emit(0x4E800020, fmt("blr\t%s", "")); }
void jump_reg(int r, int) {
  int R = m(r);
  // PowerPC cannot branch to a general register directly, so the address goes through the count
  // register, whose old value is lost.
  emit(0x7C0903A6 | rt(R), fmt("mtctr\t%s", nm(R)));
  emit(0x4E800420, fmt("bctr\t%s", ""));
}

// Helper calls: arguments in r3 to r10.
void call_helper_list(int n, const char *name, unsigned mode, const ArgList *list) {
  int c = list->count;
  if (c < 0 || c > 8) fail(3, "Internal error: a runtime helper call with more than eight arguments\n");
  // src tracks where each register argument is now, since a move may shift a later one to a
  // scratch register. Constants get -1, which matches no register.
  int src[8];
  for (int i = 0; i < c; ++i) src[i] = list->entry[i].kind == 0 ? m(static_cast<int>(list->entry[i].value)) : -1;
  int saves = 0;
  for (int i = 0; i < c; ++i) {
    if (list->entry[i].kind != 0) continue;
    int t = kR3 + i;
    if (src[i] != t) {
      // Before argument i fills t, later arguments still living in t are saved, in r12 first and
      // then downwards. With arguments in r4 and r3 this emits mr r12,r3, then mr r3,r4, then mr
      // r4,r12.
      for (int j = i + 1; j < c; ++j) {
        if (list->entry[j].kind != 0 || src[j] != t) continue;
        int x = kR12 - saves++;
        // The scratch must hold nothing still to be passed and must not be
        // an argument register that is filled before argument j is moved.
        bool clash = x <= kR3 + j;
        for (int k = i + 1; k < c; ++k)
          if (list->entry[k].kind == 0 && src[k] == x) clash = true;
        if (clash) fail(3, "Internal error: no scratch register left for a runtime helper argument\n");
        move_machine(x, t);
        src[j] = x;
      }
      move_machine(t, src[i]);
    }
    // Arguments 5 to 7 land in r8 to r10, which the address cache also uses.
    forget_cache_of(t);
  }
  // Constants wait until every register argument is in place. Loading a constant first argument
  // earlier would destroy a second argument still in r3.
  for (int i = 0; i < c; ++i) {
    if (list->entry[i].kind == 0) continue;
    load_const(kR3 + i, list->entry[i].value);
    forget_cache_of(kR3 + i);
  }
  // The helper's address sits in slot n of a table at the runtime register: helper 10 is at 80
  // with a word size of 8.
  std::int64_t d = static_cast<std::int64_t>(n) * g_ops.word_size;
  if (!fits16(d)) fail(3, "Internal error: a runtime helper number out of range\n");
  std::string operand = disp_text(d) + "(" + nm(kRuntime) + ")";
  // r12 is loaded only now because it may have held a saved argument until the moves ended. The
  // low two bits of ld belong to the opcode, hence the mask.
  if (g_doubleword) emit(0xE9910000 | (lo16(d) & 0xFFFC), fmt("ld\t%s,%s", nm(kR12), operand.c_str()));
  else emit(0x81910000 | lo16(d), fmt("lwz\t%s,%s", nm(kR12), operand.c_str()));
  // With mode bit 0 clear the helper is called directly through the link register; otherwise a
  // shared routine is called with the helper's address in r12.
  if (!(mode & 1)) {
    emit(0x7D8803A6, fmt("mtlr\t%s", nm(kR12)));
    emit(0x4E800021, fmt("blrl\t%s", name ? fmt("\t\t;%s", name).c_str() : ""));
    return;
  }
  std::int64_t here = g_code.position;
  // No patch record is written here, so g_call_runtime must already hold the routine's offset.
  std::uint32_t word = 0x48000001 | (static_cast<std::uint32_t>(g_call_runtime - here) & 0x3FFFFFC);
  unsigned long at = static_cast<unsigned long>(g_call_runtime);
  if (!name) emit(word, fmt("bl\t.%06lX", at));
  else if (name[0] == '$') emit(word, fmt("bl\t%s", name));
  else emit(word, fmt("bl\t.%06lX\t\t;%s", at, name));
}
void call_helper(int n, const char *name, unsigned mode, int count, ...) {
  if (count < 0 || count > 8) fail(3, "Internal error: a runtime helper call with more than eight arguments\n");
  ArgList list;
  arg_list_clear(&list);
  va_list ap;
  va_start(ap, count);
  for (int i = 0; i < count; ++i) {
    // Each argument is passed on as a constant, never as a register. Callers must pass real 64-bit
    // integers, since va_arg reads that type and a plain int would be undefined behaviour.
    list.entry[i] = HelperArg{1, va_arg(ap, std::int64_t), g_ops.imm_arg_size};
    list.count = i + 1;
  }
  va_end(ap);
  call_helper_list(n, name, mode, &list);
}

}  // namespace native::ppcfam
