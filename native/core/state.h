// Translator state shared by the core and the back ends: the register
// cache, the index state, the named items and the helper names.
#pragma once

#include <cstdint>

#include "native/core/targetops.h"

namespace native {

struct RegEntry {
  int kind = 0;  // 0 nothing, 1 frame item, 2 indirection address, 3 work variable, 4 descriptor base, 5 descriptor address
  int number = 0;
  std::int64_t offset = 0;
  int item = 0;
  int variable = 0;
  bool modified = false;
};
extern RegEntry regState[12];

struct IndexState {
  int live = 0;  // 0 unknown, 1 in its register, 2 also in its work item
  int align = 0;
};
struct TranslatorState {
  IndexState index, index2;
  int saved_align[3] = {0, 0, 0};
  std::int64_t refsize = -1, refsize2 = -1;
  int compare_kind = 6;
};
extern TranslatorState g_state;

// Translator settings of the run and of the object being translated.
struct Settings {
  int target_cpu = 255;
  bool verbose = false, listing = false, zc = false, zn = false;
  bool no_helpers = false, inline_call = false, no_inline_call = false, use_3190 = true;
  bool no_native_comp3_add = false, no_inline_mov_rm = false, no_inline_cmp_rm = false;
  bool no_native_bin_math = false, no_aligned_indexing = false, no_inline_test_num = false;
  bool optimize_regs = true, flat_data = false, optimize_literals = true;
  int object_version = 0;
  int expansion_bound = 14;
};
extern Settings g_settings;

void forget_reg(int reg);
void reg_moved(int reg, std::int64_t delta);
void reset_state();
int natural_alignment(std::int64_t n);
void set_operand(MemOp *m, int base, std::int64_t disp, int align);
void advance_operand(MemOp *m, std::int64_t delta);
int access_size(const MemOp &m, std::int64_t length);
bool fits_one_access(const MemOp &m, int size);
const char *frame_item_name(int item);
const char *rca_item_name(int number);
const char *ptinfo_item_name(int number);
// Listing name of a named item (1-19, 101-109), or null.
const char *item_name(int number);
void arg_list_clear(ArgList *l);
void arg_list_add_reg(ArgList *l, int reg, int size);
void arg_list_add_imm(ArgList *l, std::int64_t value);
void gen_store_sized(const MemOp *m, int reg, int size);
// Native binary test from a descriptor's type, size and digits.
bool is_native_binary(int type, std::uint32_t size, int digits, int *is_signed);

// The runtime's native service table, by helper number: the helpers at 0
// to 122, the null at 123 that ends them for native programs, then the
// services only translated code calls (decStatement, editMarks). The names
// follow the table, null at the null entry.
inline constexpr int kHelperCount = 123;
inline constexpr int kDecStatement = 124, kEditMarks = 125;
inline constexpr int kServiceTableSize = 126;
extern const char *const kHelperNames[kServiceTableSize];

}  // namespace native
