// What the PowerPC 32, POWER and PowerPC 64 back ends share: the register
// model, words and their listing texts, the pending listing symbol,
// constants, the high-part cache's bookkeeping, and the branch, call and
// helper-call code, which is the same on both word sizes but for the
// helper table's entry size.
#pragma once

#include <cstdint>
#include <string>

#include "native/core/targetops.h"

namespace native::ppcfam {

// Generic register to machine register, and the machine registers' names.
constexpr int kMap[12] = {18, 14, 4, 5, 6, 7, 3, 3, 11, 16, 15, 20};
extern const char *const kNames[32];
constexpr int kR0 = 0, kSP = 1, kR3 = 3, kR8 = 8, kR11 = 11, kR12 = 12;
constexpr int kIndirect = 14, kPtinfo = 15, kRca = 16, kRuntime = 17, kDseg0 = 18, kDseg0a = 19, kStddesc = 20;

// Condition register field 0 bits.
constexpr int kLess = 0, kGreater = 1, kEqual = 2;
constexpr unsigned kIfSet = 12, kIfClear = 4;

// The back end's state, reset by each installer.
extern std::string g_symbol;  // pending listing symbol
extern bool g_has_symbol;
extern long g_call_runtime, g_return;  // offsets of the prolog's two routines
extern bool g_doubleword;              // helper table entries of 8 bytes (ld)

// The high-part cache: entry k is r8 + k holding base + high.
struct CacheEntry {
  int base = -1;
  std::int64_t high = 0;
  std::uint32_t stamp = 0;
};
extern CacheEntry g_cache[3];
extern std::uint32_t g_uses;

// A fresh state for an installer; doubleword for PowerPC 64.
void reset(bool doubleword);

inline int m(int generic) { return generic >= 0 && generic < 12 ? kMap[generic] : 0; }
inline const char *nm(int machine) { return kNames[machine & 31]; }
// One big-endian instruction word with its listing text.
void emit(std::uint32_t word, const std::string &text);
inline std::uint32_t lo16(std::int64_t v) { return static_cast<std::uint32_t>(v) & 0xFFFF; }
inline std::uint32_t rt(int r) { return static_cast<std::uint32_t>(r) << 21; }
inline std::uint32_t ra(int r) { return static_cast<std::uint32_t>(r) << 16; }
inline std::uint32_t rb(int r) { return static_cast<std::uint32_t>(r) << 11; }
inline bool fits16(std::int64_t v) { return v >= -32768 && v <= 32767; }
// The unconditional b to a place `distance` bytes from the branch itself
// (its 24-bit word field).
inline std::uint32_t b_word(std::int64_t distance) {
  return 0x48000000 | (static_cast<std::uint32_t>(distance) & 0x3FFFFFF);
}

// The symbol the next displacement lists as, and that displacement's text
// (the pending symbol, used up, or the number).
void set_symbol(const char *sym);
std::string disp_text(std::int64_t d);
// The high half of a 32-bit constant with the sign carry of the addi that
// follows it.
std::int32_t high_half(std::int64_t v);
// Any 32-bit constant into machine register r in one or two words (on
// PowerPC 64 sign-extended to 64 bits): li, or lis and addi.
void load_const(int r, std::int64_t value);
// mr, nothing for the same register.
void move_machine(int D, int S);
// A memory operand as a machine base register and a 16-bit displacement:
// the base itself, the "dseg0a" window (data offsets 32768 to 98303), or
// an addis into r8..r10 through the three-entry high-part cache (the least
// recently used entry goes).
struct Resolved {
  int base;
  std::int64_t disp;
};
Resolved resolve_address(const MemOp *mo);
// The cache forgets what is based on a generic register (-1 everything),
// or what a machine register held.
void forget(int reg);
void forget_cache_of(int machine);

// Register operations on generic registers, the same words on both word
// sizes (TargetOps slots).
void add_reg(int d, int s, int flags);
void adc_reg(int d, int s, int flags);
void sub_reg_to(int d, int a, int b, int flags);
void sub_reg(int d, int s, int flags);
void sbb_reg(int d, int s, int flags);
void or_reg(int d, int s);
void xor_reg_to(int d, int a, int b);
void neg(int r);
// andi. takes a 16-bit unsigned mask; a wider one goes through r12 and
// and., which sets field 0 the same way.
void and_imm_to(int d, int s, std::int64_t mask);
void and_imm(int r, std::int64_t mask);
void move_reg(int d, int s);
// The machine register of a runtime base index (1 runtime .. 5 indirect).
int base_register(int number);
void load_frame_item(int d, int item);
void clear_reg(int r);
// rlwinm clearing `left` bits and shifting left by n.
void clear_left_and_shift(int d, int s, int left, int n);
void adc_imm(int r, std::int64_t value, int flags);
void load_imm(int r, std::int64_t value);
// The address a memory operand names: an addi when `reach` (the
// displacement as the word size sees it: PowerPC 32 looks at its low 32
// bits) fits 16 bits, else the displacement into r12 and an add.
void load_address_within(int r, const MemOp *mo, const char *sym, std::int64_t reach);
// An address in the data segment: an addi from dseg0 or the dseg0a window,
// else the offset into the register and an add of dseg0.
void load_data_address(int r, std::int64_t offset);

// Compares into condition field 0 by compare kind (4 and 5 unsigned), of
// words on PowerPC 32 and doublewords on PowerPC 64; test_result compares
// a helper's result in r3 with 0 (sources 1 and 2 only).
void cmp_reg(int a, int b, int kind);
void cmp_imm(int r, std::int64_t value, int kind);
void test_result(int source, int kind);

// Branches with the inversion around b, their patch forms 1 and 2,
// PERFORM calls, returns, jumps through a register and helper calls.
void branch(int kind, int when_true, std::int64_t origin, std::int64_t target, int delay_filled);
void patch_branch(std::uint8_t *code, std::int64_t target, std::int64_t origin, int form, int length);
void call_code(std::int64_t next, std::int64_t target, int delay_filled, const char *comment);
void ret(int delay_filled);
void jump_reg(int r, int delay_filled);
void call_helper_list(int n, const char *name, unsigned mode, const ArgList *list);
void call_helper(int n, const char *name, unsigned mode, int count, ...);

}  // namespace native::ppcfam
