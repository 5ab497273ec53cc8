// Translator state: the register cache and its pairing rules, operands and
// access sizes, item names, helper argument lists and names.
#include "native/core/state.h"

#include <cstdio>
#include <cstdlib>

#include "native/core/fail.h"

namespace native {

RegEntry regState[12];
TranslatorState g_state;
Settings g_settings;
TargetOps g_ops;
bool g_alter_flag = false;

namespace {
FailHook g_fail_hook = nullptr;
void clear_entry(int r) {
  if (r < 0 || r > 11) return;
  regState[r].kind = 0;
  regState[r].modified = false;
}
}  // namespace

void set_fail_hook(FailHook hook) { g_fail_hook = hook; }

void fail(int exit_code, const char *message) {
  if (g_fail_hook) g_fail_hook(exit_code, message);
  if (message) std::fputs(message, stderr);
  std::exit(exit_code);
}

void out_of_memory() { fail(3, "*** Out of Memory ***\n"); }
void corrupted() { fail(3, "Corrupted program\n"); }

void forget_reg(int reg) {
  if (g_ops.forget_reg) g_ops.forget_reg(reg);
  if (reg == -1 || reg == -2) {
    for (int r = reg == -1 ? 0 : 1; r < 12; ++r) clear_entry(r);
    return;
  }
  clear_entry(reg);
  if (g_ops.flags_c & 1) {
    if (reg == 6) clear_entry(7);
    if (reg == 7) clear_entry(6);
  }
  if (g_ops.flags_a & 0x40) {
    if (reg == 5) clear_entry(3);
    if (reg == 3) clear_entry(5);
  }
}

void reg_moved(int reg, std::int64_t delta) {
  if (reg < 0 || reg > 11) return;
  RegEntry &e = regState[reg];
  if (e.kind == 2 || e.kind == 5) e.offset += delta;
  else e.kind = 0;
}

void reset_state() {
  forget_reg(-1);
  g_state.refsize = -1;
  g_state.index.align = g_state.index2.align = 0;
  for (int &a : g_state.saved_align) a = 0;
}

int natural_alignment(std::int64_t n) {
  if (n % 8 == 0) return 8;
  if (n % 4 == 0) return 4;
  if (n % 2 == 0) return 2;
  return 1;
}

void set_operand(MemOp *m, int base, std::int64_t disp, int align) {
  m->base = base;
  m->disp = disp;
  m->align = align;
}

void advance_operand(MemOp *m, std::int64_t delta) {
  int a = natural_alignment(delta);
  if (a < m->align) m->align = a;
  m->disp += delta;
}

int access_size(const MemOp &m, std::int64_t length) {
  bool aligned = g_ops.flags_a & 1;
  int a = m.align;
  if (length <= 1) return 1;
  if (length <= 3) return !aligned || a >= 2 ? 2 : 1;
  if (length >= 8 && g_ops.word_size == 8) {
    if (!aligned) return 8;
    return a >= 8 ? 8 : a >= 4 ? 4 : a >= 2 ? 2 : 1;
  }
  if (!aligned) return 4;
  return a >= 4 ? 4 : a >= 2 ? 2 : 1;
}

bool fits_one_access(const MemOp &m, int size) {
  if (size != 1 && size != 2 && size != 4 && size != 8) return false;
  if (size > g_ops.max_access_size) return false;
  if ((g_ops.flags_a & 1) && size > m.align) return false;
  return true;
}

const char *frame_item_name(int item) {
  switch (item) {
    case -1: return "$stdDesc";
    case 1: return "runtime";
    case 2: return "ptinfo";
    case 3: return "rca";
    case 4: return "dseg0";
    case 5: return "indirects";
    default: return nullptr;
  }
}

const char *rca_item_name(int number) {
  static const char *const kNames[] = {nullptr,    "savedIndex0", "savedIndex1", "savedIndex2", "index",
                                       "index2",   "condition",   "regA",        "perfTop",     "tmpIndex",
                                       "regL",     "refstart",    "refsize",     "refstart2",   "refsize2",
                                       "refmod",   "elemsize",    "xr",          "r",           "decToBin"};
  return number >= 1 && number <= 19 ? kNames[number] : nullptr;
}

const char *ptinfo_item_name(int number) {
  static const char *const kNames[] = {"nativePc", "stack", "temp",   "stdDesc", "cseg",
                                       "desc",     "NISmap", "local", "useSet"};
  return number >= 101 && number <= 109 ? kNames[number - 101] : nullptr;
}

const char *item_name(int number) {
  const char *n = rca_item_name(number);
  return n ? n : ptinfo_item_name(number);
}

void arg_list_clear(ArgList *l) { l->count = 0; }
void arg_list_add_reg(ArgList *l, int reg, int size) {
  if (l->count < 8) l->entry[l->count++] = {0, reg, size};
}
void arg_list_add_imm(ArgList *l, std::int64_t value) {
  if (l->count < 8) l->entry[l->count++] = {1, value, g_ops.imm_arg_size};
}

void gen_store_sized(const MemOp *m, int reg, int size) {
  switch (size) {
    case 1: g_ops.store_8(m, reg); break;
    case 2: g_ops.store_16(m, reg, nullptr); break;
    case 4: g_ops.store_32(m, reg, nullptr); break;
    case 8: if (g_ops.store_64) g_ops.store_64(m, reg, nullptr); break;
    default: break;
  }
}

bool is_native_binary(int type, std::uint32_t size, int digits, int *is_signed) {
  *is_signed = 0;
  switch (type) {
    case 2: return true;
    case 16: case 20: case 29: return digits <= 9;
    case 17: case 21: return size <= 4;
    case 18: case 22: case 26: *is_signed = 1; return digits <= 9;
    case 24: *is_signed = 1; return digits <= 9 && g_settings.object_version > 72;
    case 30: case 31: *is_signed = 1; return size <= 4;
    default: return false;
  }
}

const char *const kHelperNames[kServiceTableSize] = {
    "extend_op", "dbgStatement", "ldB", "display", "accept", "Aset_term_attr", "AmoveNumeric", "addAB",
    "ldBNum", "ldBNumI", "loadAStd", "move_num", "AddBinary32", "AddBinary64", "stBA", "subAB", "multAB",
    "divideAB", "Around", "cmpNumBA", "AcompareDecimal", "addDecI", "addUnsDecI", "AddUnsignedDecimal",
    "cmpNum32Eq", "cmpNum32Gt", "cmpNum32Lt", "AcompareNumeric64", "AcomparePacked", "pushParam",
    "nativeCall", "extendPCode", "extend2PCode", "do_cancel", "cmpBA", "decUnsDec", "file_op", "incDecI",
    "incUnsDec", "stNumEditBA", "stAlpEditBA", "ldRegA", "extStAStack", "movNum", "nativeExtIdx",
    "init_string", "prep_insp", "new_inspect", "prepStrI", "prepStrPtrI", "strSizeI", "strDelimI", "stPtrI",
    "refMod", "SetDecIndex", "delim_after", "delim_before", "set_delim", "unstring", "stPtrA",
    "insp_converting", "string", "cmp_alpha", "comp_numeric", "do_window", "clse_window", "exit_pgm",
    "incTstBin", "getAlterAddr", "nativeGotoDepend", "nativeCallRun", "Astd_file_error", "fileError",
    "boundsError", "CheckParam", "alter", "stop_literal", "dbgPerform", "dbgEndPerform", "dbgEnterPara",
    "stop_run", "dbgGenedStmt", "file_op2", "extendPCodeX", "extend_opX", "extend2PCodeX", "ldRegLI",
    "move_national", "setAddrPtr", "AddPackedDecimal", "refModI", "movRM", "fastParam", "nativeCallEx",
    "ld64I", "st64I", "math64", "mathCnst64", "ld32I", "st32I", "math32", "mathCnst32", "testNumNSUI",
    "cmpCnstRM", "cmpRM", "ldStd32_1", "ldStd32_2", "Astore32NCS", "Astore32NCU", "Astore32NIS",
    "Astore32NPP", "Astore32NPS", "Astore32NSU", "Astore64NCS", "Astore64NCU", "Astore64NIS", "Astore64NPP",
    "Astore64NPS", "Astore64NSU", "Astore32NSS", "Astore64NSS", "memCopy", "memSet",
    nullptr, "decStatement", "editMarks"};

}  // namespace native
