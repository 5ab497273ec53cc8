// The target operations record: the only way the translator core asks a
// back end for machine code. 102 operation slots in a fixed order, then the
// parameter words that describe the target. One installer per target fills
// it; the record is cleared before and never changes after.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace native {

// A memory operand: generic base register, displacement, known alignment.
struct MemOp {
  int base = 0;
  std::int64_t disp = 0;
  int align = 1;
};

// One argument of a runtime helper call: kind 0 a generic register, 1 an
// immediate.
struct HelperArg {
  int kind = 1;
  std::int64_t value = 0;
  int size = 4;
};
struct ArgList {
  int count = 0;
  HelperArg entry[8];
};

struct TargetOps {
  // Slots 0 to 101, in the record's order.
  void (*add_r8_mem)(int reg, const MemOp *m);
  void (*adc_r8_mem)(int reg, const MemOp *m);
  void (*add_r32_mem)(int reg, const MemOp *m);
  void (*add_imm)(int reg, std::int64_t value, int set_flags);
  void (*adc_imm)(int reg, std::int64_t value, int set_flags);
  void (*add_frame_item)(int reg, int item);
  void (*add_mem_imm)(const MemOp *m, std::int64_t value);
  void (*adc_mem_imm)(const MemOp *m, std::int64_t value);
  void (*add_mem_reg)(const MemOp *m, int reg);
  void (*adc_mem_reg)(const MemOp *m, int reg);
  void (*add_reg)(int dst, int src, int set_flags);  // 10
  void (*adc_reg)(int dst, int src, int set_flags);
  void (*and_imm)(int reg, std::int64_t mask);
  void (*and_imm_to)(int dst, int src, std::int64_t mask);
  void (*call_code)(std::int64_t next, std::int64_t label, int delay_filled, const char *comment);
  void (*ret)(int delay_filled);
  void (*clear_carry)();
  void (*compare_blocks)(const MemOp *a, const MemOp *b, std::int64_t length, int cond);
  void (*cmp_imm)(int reg, std::int64_t value, int field);
  void (*cmp_r8_imm)(int reg, std::int64_t value);
  void (*compare_fill)(const MemOp *m, int byte, std::int64_t length, int cond);  // 20
  void (*cmp_mem8_imm)(const MemOp *m, std::int64_t value, int field);
  void (*cmp_mem16_imm)(const MemOp *m, std::int64_t value, int field);
  void (*cmp_mem32_imm)(const MemOp *m, std::int64_t value, int field);
  void (*cmp_mem8_reg)(const MemOp *m, int reg, int field);
  void (*cmp_mem16_reg)(const MemOp *m, int reg, int field);
  void (*cmp_mem32_reg)(const MemOp *m, int reg, int field);
  void (*cmp_mem64_reg)(const MemOp *m, int reg, int field);
  void (*cmp_reg)(int a, int b, int field);
  void (*branch)(int cond, int when_true, std::int64_t origin, std::int64_t label, int delay_filled);
  int (*item_offset)(int item);  // 30
  void (*add_imm_branch)(int reg, std::int64_t label, int delay_filled);
  void (*dec_mem)(const MemOp *m);
  void (*extract_field)(int dst, int src, int length, int shift);
  void (*clear_left_and_shift)(int dst, int src, int left, int shift);
  void (*fill_block)(const MemOp *m, int byte, std::int64_t length);
  void (*inc_mem)(const MemOp *m);
  void (*forget_reg)(int reg);
  void (*jump_reg)(int reg, int delay_filled);
  void (*patch_branch)(std::uint8_t *code, std::int64_t target, std::int64_t origin, int form, int length);
  void (*load_r8)(int reg, const MemOp *m);  // 40
  void (*load_s8)(int reg, const MemOp *m);
  void (*load_u8)(int reg, const MemOp *m);
  void (*load_r16)(int reg, const MemOp *m, const char *sym);
  void (*load_s16)(int reg, const MemOp *m, const char *sym);
  void (*load_u16)(int reg, const MemOp *m, const char *sym);
  void (*load_32)(int reg, const MemOp *m, const char *sym);
  void (*load_s32)(int reg, const MemOp *m, const char *sym);
  void (*load_u32)(int reg, const MemOp *m, const char *sym);
  void (*load_64)(int reg, const MemOp *m, const char *sym);
  void (*load_address)(int reg, const MemOp *m, const char *sym);  // 50
  void (*load_u16_swapped)(int reg, const MemOp *m, int scratch);
  void (*load_data_address)(int reg, std::int64_t offset);
  void (*load_imm8)(int reg, std::int64_t value);
  void (*load_imm16)(int reg, std::int64_t value);
  void (*load_imm32)(int reg, std::int64_t value, int flag);
  void (*load_imm_high)(int reg, std::int64_t value);
  void (*add_imm_low)(int reg, std::int64_t value);
  void (*load_frame_item)(int reg, int item);
  void (*call_helper)(int n, const char *name, unsigned mode, int count, ...);
  void (*call_helper_list)(int n, const char *name, unsigned mode, const ArgList *list);  // 60
  void (*copy_block)(const MemOp *src, const MemOp *dst, std::int64_t length);
  void (*move_reg)(int dst, int src);
  void (*mul_by_10)(int reg);
  void (*mul_high_shift)(int dst, int src, int shift);
  void (*mul_imm)(int reg, std::int64_t value);
  void (*imul_reg)(int reg);
  void (*neg)(int reg);
  void (*or_reg)(int dst, int src);
  void (*prolog)();
  void (*sign_fill_keep_flags)();  // 70
  void (*epilog_imm)(std::int64_t value);
  void (*epilog_reg)(int reg);
  void (*set_carry)();
  void (*shl_imm)(int reg, int n);
  void (*shl_imm_to)(int dst, int src, int n);
  void (*shift_add)(int dst, int src, int n);
  void (*shr_imm)(int reg, int n, int arithmetic);
  void (*shr_imm_to)(int dst, int src, int n, int arithmetic);
  void (*sub_imm)(int reg, std::int64_t value, int set_flags);
  void (*sub_mem_imm)(const MemOp *m, std::int64_t value);  // 80
  void (*sbb_mem_imm)(const MemOp *m, std::int64_t value);
  void (*store_8)(const MemOp *m, int reg);
  void (*store_16)(const MemOp *m, int reg, const char *sym);
  void (*store_32)(const MemOp *m, int reg, const char *sym);
  void (*store_64)(const MemOp *m, int reg, const char *sym);
  void (*store_imm8)(const MemOp *m, std::int64_t value);
  void (*store_imm16)(const MemOp *m, std::int64_t value);
  void (*store_imm32)(const MemOp *m, std::int64_t value);
  void (*store_return_address)(const MemOp *m);
  void (*sub_reg)(int dst, int src, int set_flags);  // 90
  void (*sub_reg_to)(int dst, int a, int b, int set_flags);
  void (*sbb_reg)(int dst, int src, int set_flags);
  int (*byte_swap)(int reg, int size, int unused, int emit);
  void (*test_result)(int source, int size);
  void (*mul_reg)(int reg);
  void (*xor_reg_to)(int dst, int a, int b);
  void (*store_zero8)(const MemOp *m, const char *sym);
  void (*store_zero16)(const MemOp *m, const char *sym);
  void (*store_zero32)(const MemOp *m, const char *sym);
  void (*store_zero64)(const MemOp *m, const char *sym);  // 100
  void (*clear_reg)(int reg);

  // Parameter words, in the record's order.
  std::int32_t fill_compare_inline_limit;
  std::int32_t compare_unroll;
  std::int32_t compare_inline_limit;
  std::int32_t fill_unroll;
  std::int32_t fill_inline_limit;
  std::int32_t imm_arg_size;
  std::int32_t word_size;
  std::int32_t copy_helper_min;
  std::int32_t fill_helper_min;
  std::int32_t copy_unroll;
  std::int32_t copy_inline_limit;
  std::int32_t mul_high_reg;
  std::int32_t ptr_size;
  std::int32_t max_access_size;
  std::uint8_t flags_a;
  std::uint8_t flags_b;
  std::uint8_t flags_c;
};

inline constexpr int kSlotCount = 102;
static_assert(offsetof(TargetOps, fill_compare_inline_limit) == kSlotCount * sizeof(void *),
              "102 operation slots before the parameters");
static_assert(offsetof(TargetOps, clear_reg) == 101 * sizeof(void *));
static_assert(offsetof(TargetOps, item_offset) == 30 * sizeof(void *));
static_assert(offsetof(TargetOps, call_helper_list) == 60 * sizeof(void *));
static_assert(offsetof(TargetOps, store_zero64) == 100 * sizeof(void *));

// The one process-wide record.
extern TargetOps g_ops;

// The slot at position i (0 to 101) as an untyped pointer, for tests and
// for the checks that a slot is filled.
inline void *slot_at(int i) {
  void *p;
  std::memcpy(&p, reinterpret_cast<const char *>(&g_ops) + i * sizeof(void *), sizeof p);
  return p;
}

// The operations every back end has under the same name in its own
// namespace, filled in one place: an installer writes NATIVE_COMMON_OPS(t)
// where its namespace is in use, and assigns itself only the slots whose
// function differs (another name, none, or a variant).
#define NATIVE_COMMON_OPS(t) \
  (t).add_imm = add_imm; (t).add_reg = add_reg; (t).and_imm = and_imm; (t).ret = ret; (t).cmp_imm = cmp_imm; \
  (t).cmp_reg = cmp_reg; (t).branch = branch; (t).jump_reg = jump_reg; (t).patch_branch = patch_branch; \
  (t).load_s8 = load_s8; (t).load_u8 = load_u8; (t).load_s16 = load_s16; (t).load_u16 = load_u16; \
  (t).load_address = load_address; (t).load_imm32 = load_imm32; (t).call_helper = call_helper; \
  (t).call_helper_list = call_helper_list; (t).move_reg = move_reg; (t).neg = neg; (t).or_reg = or_reg; \
  (t).prolog = prolog; (t).epilog_imm = epilog_imm; (t).epilog_reg = epilog_reg; (t).shl_imm = shl_imm; \
  (t).shr_imm = shr_imm; (t).store_8 = store_8; (t).store_16 = store_16; (t).store_32 = store_32; \
  (t).store_return_address = store_return_address; (t).sub_reg = sub_reg; (t).test_result = test_result; \
  (t).clear_reg = clear_reg

// The parameter words most back ends share (compares and fills unrolled and
// inlined as far as a machine of that word width does it well), for a word
// and address width of word bytes; an installer then sets what differs.
inline void set_usual_limits(TargetOps &t, int word) {
  t.fill_compare_inline_limit = 4;
  t.compare_unroll = 2;
  t.compare_inline_limit = 4;
  t.fill_unroll = 4;
  t.fill_inline_limit = 8;
  t.imm_arg_size = 4;
  t.word_size = word;
  t.copy_unroll = 4;
  t.copy_inline_limit = 8;
  t.mul_high_reg = -1;
  t.ptr_size = word;
  t.max_access_size = word;
}

// Installers.
void install_target_ia32();
void install_target_pa11();
void install_target_pa20();
void install_target_ia64();  // installs nothing
void install_target_ppc32();
void install_target_power();  // PowerPC 32 without mulhwu and extsb
// PowerPC 64.
void install_target_ppc64();

// SPARC and SPARC v9.
void install_target_sparc();
void install_target_sparcv9();

}  // namespace native
