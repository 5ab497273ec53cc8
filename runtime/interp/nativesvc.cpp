// The native service table and the services that native code reaches only
// through it: the table is built from nativesvc.def, each entry the routine
// that does the work of its opcode or sub-operation for an interpreted
// program, so that a native program leaves the same state.
#include <string.h>

#include "cobexec/native.h"
#include "cobexec/runtime.h"
#include "runtime/interp/arithops.h"
#include "runtime/interp/intreg.h"
#include "runtime/internal/call.h"
#include "runtime/internal/callops.h"
#include "runtime/interp/compare.h"
#include "runtime/internal/dbghooks.h"
#include "runtime/internal/edit.h"
#include "runtime/interp/extops.h"
#include "runtime/internal/filestmt.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/rtwindow.h"
#include "runtime/internal/interpslow.h"
#include "runtime/internal/loadop.h"
#include "runtime/internal/move.h"
#include "runtime/interp/nativesvc.h"
#include "runtime/internal/numops.h"
#include "runtime/interp/params.h"
#include "runtime/internal/perform.h"
#include "runtime/internal/program.h"
#include "runtime/internal/rtchecks.h"
#include "runtime/internal/rtscreen.h"
#include "runtime/internal/services.h"
#include "runtime/interp/strstmt.h"
#include "runtime/interp/textops.h"
#include "runtime/internal/rtvars.h"
#include "support/library/internal/objfile.h"

namespace {

inline void load_into(OperandRecord *r, int operand) {
  OperandRecord *saved = opPtr;
  opPtr = r;
  A_load_op(static_cast<uint32_t>(operand));
  opPtr = saved;
}

// A service whose work is not built for native callers: the run ends with
// a report naming it rather than doing something else quietly.
[[gnu::cold, maybe_unused]] void pending_service(const char *name) {
  run_abort("The native service %s is not implemented yet\n", name);
}

}  // namespace

const unsigned char *Anative_return_point = nullptr;
uint32_t Anative_statement_step = 0;

extern "C" {

// ---- Services of this file ----

void display(int item, int line_word);

void ldB(int operand) { load_into(&opB, operand); }
void ldBNum(int operand) {
  load_into(&opB, operand);
  cobexec::ops::LdBNum(&opB, cobexec::running_cvt());
}
void stBA(int operand) { cobexec::textops::StBA(static_cast<uint32_t>(operand)); }
int cmpBA(int operand) { return cobexec::textops::CmpBA(static_cast<uint32_t>(operand)); }
void loadAStd(int std) { cobexec::interp::load_std(&opA, static_cast<uint32_t>(std), false); }
void ldRegA(int operand) {
  Arca.regA = static_cast<uint16_t>(cobexec::interp::operand_integer(static_cast<uint32_t>(operand)));
}
void ldRegLI(int std) {
  Arca.regL = static_cast<int32_t>(cobexec::interp::std_integer(static_cast<uint32_t>(std)));
}
// The 16-bit big-endian counter at the address-table entry grows by 1.
int incTstBin(int indirect) {
  unsigned char *p = Aindirects[indirect] + Arca.index;
  Arca.index = 0;
  const uint16_t v = static_cast<uint16_t>((p[0] << 8 | p[1]) + 1);
  p[0] = static_cast<unsigned char>(v >> 8);
  p[1] = static_cast<unsigned char>(v);
  return Arca.regA < v ? 1 : 0;
}
void memCopy(void *destination, const void *source, int length) {
  if (length > 0) memmove(destination, source, static_cast<size_t>(length));
}
void memSet(void *address, int fill, int length) {
  if (length > 0) memset(address, fill, static_cast<size_t>(length));
}
void addAB(int std) { cobexec::ops::AddAB(std); }
void subAB(int std) { cobexec::ops::SubAB(std); }
void multAB(int std) { cobexec::ops::MultAB(std); }
void divideAB(int std, int flags) { cobexec::ops::DivideAB(std, flags); }
int cmpNumBA(int operand) { return cobexec::ops::CmpNumBA(operand); }
void ldBNumI(int std) {
  AloadBStd(std);
  opB.valueInside = 0;
  cobexec::ops::LdBNumI(&opB, cobexec::running_cvt());
}
void movNum(int from, int to) {
  load_into(&opB, from);
  load_into(&opA, to);
  int16_t result = 0, condition = 0;
  cobexec::ops::MovNum(&opA, &opB, &result, &condition, cobexec::running_cvt());
}
void stNumEditBA(int std, int check) { cobexec::textops::StNumEdit(static_cast<uint32_t>(std), check); }
void stAlpEditBA(int std) { cobexec::textops::StAlpEditBA(static_cast<uint32_t>(std)); }
void stPtrA(int operand) { cobexec::textops::StPtrA(static_cast<uint32_t>(operand)); }
void stPtrI(int std) { cobexec::textops::StPtrI(static_cast<uint32_t>(std)); }
void prepStrI(int std) { cobexec::textops::PrepStrI(static_cast<uint32_t>(std)); }
// The unsigned display item at the address-table entry plus index.
void incUnsDec(int indirect, int length) {
  unsigned char *p = Aindirects[indirect] + Arca.index;
  Arca.index = 0;
  cobexec::interp::increment_unsigned_decimal(p, length);
}
void decUnsDec(int indirect, int length) {
  unsigned char *p = Aindirects[indirect] + Arca.index;
  Arca.index = 0;
  cobexec::interp::decrement_unsigned_decimal(p, length);
}

// A subscript out of range: regL is the subscript in programs of large
// tables, regA otherwise.
void boundsError(int limit) {
  const bool large = Ainterp && (Ainterp->cvt_flags & kCvtLargeTables);
  Aindex_out_of_bounds(large ? Arca.regL : Arca.regA, limit);
}
void native_stop_run(void) { cobexec::interp::stop_run(); }

// ---- Wrappers: the native argument words around routines of other forms ----
// Routines whose operands are records, references or 64-bit words cannot be
// table entries themselves: native code passes 32-bit words.

int native_AcompareDecimal(int first, int second, int relation, int layout) {
  return cobexec::textops::CmpDecI(static_cast<uint32_t>(first), static_cast<uint32_t>(second),
                                   static_cast<uint8_t>(relation), static_cast<uint8_t>(layout));
}
int native_AcomparePacked(int first, int second, int relation, int digits) {
  return cobexec::textops::CmpPackI(static_cast<uint32_t>(first), static_cast<uint32_t>(second),
                                    static_cast<uint8_t>(relation), static_cast<uint8_t>(digits));
}
int native_AcompareNumeric64(int first, int second, int relation, int steps) {
  return cobexec::textops::CmpNum64I(static_cast<uint32_t>(first), static_cast<uint32_t>(second),
                                     static_cast<uint8_t>(relation), static_cast<uint8_t>(steps));
}
int native_extendPCode(int sub, int codeOffset) { return extendPCode(sub, codeOffset); }
int native_extend2PCode(int sub, int codeOffset) { return extend2PCode(sub, codeOffset); }
int native_extendPCodeX(int sub, int codeOffset, unsigned statement) {
  return extendPCodeX(sub, codeOffset, statement);
}
int native_extend_opX(int sub, unsigned statement) { return extend_opX(sub, statement); }
int native_extend2PCodeX(int sub, int codeOffset, unsigned statement) {
  return extend2PCodeX(sub, codeOffset, statement);
}

// STRING, UNSTRING and INSPECT steps: the operand as the opcode has it.
void native_init_string(int operand) { cobexec::textops::PrepString(static_cast<uint32_t>(operand)); }
void native_string(int operand, int delimited) {
  if (delimited) cobexec::textops::StringDelim(static_cast<uint32_t>(operand));
  else cobexec::textops::StringSize(static_cast<uint32_t>(operand));
}
void native_prep_insp(int operand, int mode) {
  cobexec::textops::PrepInspect(static_cast<uint32_t>(operand), static_cast<uint8_t>(mode));
}
void native_new_inspect(int operand) { cobexec::textops::Inspect(static_cast<uint32_t>(operand)); }
void native_delim_after(int operand) { cobexec::textops::DelimAfter(static_cast<uint32_t>(operand)); }
void native_delim_before(int operand) { cobexec::textops::DelimBefore(static_cast<uint32_t>(operand)); }
void native_set_delim(int operand, int mode) {
  cobexec::textops::UnstringDelim(static_cast<uint32_t>(operand), static_cast<uint8_t>(mode));
}
void native_unstring(int operand) { cobexec::textops::Unstring(static_cast<uint32_t>(operand)); }
void native_insp_converting(int operand) { cobexec::textops::InspConvert(static_cast<uint32_t>(operand)); }
void prepStrPtrI(int std, int pointer) {
  cobexec::textops::PrepStrPtrI(static_cast<uint32_t>(std), static_cast<uint32_t>(pointer));
}
void strSizeI(int std) { cobexec::textops::StrSizeI(static_cast<uint32_t>(std)); }
void strDelimI(int std, int delimiter) {
  cobexec::textops::StrDelimI(static_cast<uint32_t>(std), static_cast<uint32_t>(delimiter));
}
int native_cmp_alpha(int operand) { return cobexec::textops::TstAlpha(static_cast<uint32_t>(operand)); }
int native_comp_numeric(int operand) { return cobexec::textops::TstNumeric(static_cast<uint32_t>(operand)); }
void native_move_national(int operand) { cobexec::textops::MovNat(static_cast<uint32_t>(operand)); }

// ACCEPT: with no operand the statement's own source, else into opA.
void native_accept(int operand, int mode1, int mode2) {
  if (operand) load_into(&opA, operand);
  Aaccept(operand == 0, mode1, mode2);
}
// The numeric MOVE of opB into opA; with the check a size error sets the
// condition and cond2 (the statement's size errors of all its receivers)
// and leaves opA's item, a MOVE that fits clears the condition.
void native_move_num(int check) {
  int16_t other = 0;
  if (check) {
    cobexec::ops::move_num(&opA, &opB, 1, &Arca.condition, &cond2, cobexec::running_cvt());
  } else {
    int16_t result = 0;
    cobexec::ops::move_num(&opA, &opB, 0, &result, &other, cobexec::running_cvt());
  }
}
void native_Around(int places) { cobexec::ops::Round(places); }
void addDecI(int from, int to) { cobexec::ops::AddDecI(from, to); }
void addUnsDecI(int from, int to) { cobexec::ops::AddUnsDecI(from, to); }

// 32-bit compares of two std items: a with index, b with index2, both
// cleared; a is scaled by 10 to the power first.
namespace {
void compare32_operands(int a_std, int b_std, int power, int64_t *a, int64_t *b) {
  *a = cobexec::interp::std_value32(static_cast<uint32_t>(a_std), false);
  *b = cobexec::interp::std_value32(static_cast<uint32_t>(b_std), true);
  Arca.index = Arca.index2 = 0;
  if (power > 0 && power <= 18)
    *a = static_cast<int64_t>(static_cast<uint64_t>(*a) *
                              static_cast<uint64_t>(cobexec::interp::power_of_ten(power)));
}
}  // namespace
int cmpNum32Eq(int a_std, int b_std, int power) {
  int64_t a, b;
  compare32_operands(a_std, b_std, power, &a, &b);
  return b == a ? 1 : 0;
}
int cmpNum32Gt(int a_std, int b_std, int power) {
  int64_t a, b;
  compare32_operands(a_std, b_std, power, &a, &b);
  return b < a ? 1 : 0;
}
int cmpNum32Lt(int a_std, int b_std, int power) {
  int64_t a, b;
  compare32_operands(a_std, b_std, power, &a, &b);
  return a < b ? 1 : 0;
}

// The multi-dimension subscript whose list starts at the code offset.
long nativeExtIdx(int countAndFlags, int codeOffset) {
  APgmPC = Acseg_base + codeOffset;
  return static_cast<long>(AmultiIndex(countAndFlags));
}

// MOVE between two std items, each reference-modified by its flag bit.
void movRM(int from, int to, int flags) {
  cobexec::interp::move_ref_modified(static_cast<uint32_t>(from), static_cast<uint32_t>(to), flags);
}
int testNumNSUI(int std, int refmod) {
  return cobexec::textops::TstNumNSUI(static_cast<uint32_t>(std), static_cast<uint8_t>(refmod & 1));
}
int cmpCnstRM(int std, int mode, int c) {
  return cobexec::textops::CmpCnstRM(static_cast<uint32_t>(std), static_cast<uint8_t>(mode),
                                     static_cast<uint8_t>(c));
}
int cmpRM(int first, int second, int flags) {
  return cobexec::textops::CmpRM(static_cast<uint32_t>(first), static_cast<uint32_t>(second),
                                 static_cast<uint8_t>(flags));
}
int ldStd32_1(int std) {
  const int64_t v = AloadStd32(std, Arca.index);
  Arca.index = 0;
  return static_cast<int32_t>(v);
}
int ldStd32_2(int std) {
  const int64_t v = AloadStd32(std, Arca.index2);
  Arca.index2 = 0;
  return static_cast<int32_t>(v);
}

// ---- Pending services ----
#define NATIVE_SERVICE_BUILT(name)
#define NATIVE_SERVICE_OWN(name)
#define NATIVE_SERVICE_PENDING(name) \
  static void pending_##name(void) { pending_service(#name); }
#define NATIVE_SERVICE(position, name, how, routine) NATIVE_SERVICE_##how(name)
#define NATIVE_TRANSLATOR_SERVICE NATIVE_SERVICE
#include "runtime/interp/nativesvc.def"
#undef NATIVE_TRANSLATOR_SERVICE
#undef NATIVE_SERVICE
#undef NATIVE_SERVICE_PENDING
#undef NATIVE_SERVICE_OWN
#undef NATIVE_SERVICE_BUILT

}  // extern "C"

namespace {

#if defined(__i386__)
// Translated IA-32 code calls the services with its stack aligned to 4
// bytes (cdecl), while our i386 code may assume 16: each entry of the table
// is a trampoline that realigns the stack before it calls the routine.
template <auto F>
struct Realigned;
// The trampoline also keeps its return point, the translated code's place,
// for the reports the service makes.
template <typename R, typename... A, R (*F)(A...)>
struct Realigned<F> {
  [[gnu::force_align_arg_pointer]] static R call(A... a) {
    Anative_return_point = static_cast<const unsigned char *>(__builtin_return_address(0));
    return F(a...);
  }
};
#define NATIVE_ENTRY(routine) reinterpret_cast<ANativeService>(&Realigned<&routine>::call)
#else
#define NATIVE_ENTRY(routine) reinterpret_cast<ANativeService>(&routine)
#endif

}  // namespace

extern "C" {

// The services, the null, then the translator's services: each list is
// walked once, so that every line lands at the position it states (the
// static_asserts below).
#define NATIVE_SERVICE(position, name, how, routine) NATIVE_ENTRY(routine),
#define NATIVE_TRANSLATOR_SERVICE(position, name, how, routine)
const ANativeService AnativeServices[ANATIVE_SERVICE_COUNT + 1 + ANATIVE_TRANSLATOR_SERVICE_COUNT] = {
#include "runtime/interp/nativesvc.def"
    nullptr,
#undef NATIVE_SERVICE
#undef NATIVE_TRANSLATOR_SERVICE
#define NATIVE_SERVICE(position, name, how, routine)
#define NATIVE_TRANSLATOR_SERVICE(position, name, how, routine) NATIVE_ENTRY(routine),
#include "runtime/interp/nativesvc.def"
};
#undef NATIVE_SERVICE
#undef NATIVE_TRANSLATOR_SERVICE
#undef NATIVE_ENTRY

// Each line's position is its place in its list.
namespace {
enum class ServicePlace {
#define NATIVE_SERVICE(position, name, how, routine) name,
#define NATIVE_TRANSLATOR_SERVICE(position, name, how, routine)
#include "runtime/interp/nativesvc.def"
#undef NATIVE_SERVICE
#undef NATIVE_TRANSLATOR_SERVICE
  null_entry,
#define NATIVE_SERVICE(position, name, how, routine)
#define NATIVE_TRANSLATOR_SERVICE(position, name, how, routine) name,
#include "runtime/interp/nativesvc.def"
#undef NATIVE_SERVICE
#undef NATIVE_TRANSLATOR_SERVICE
  end
};
static_assert(static_cast<int>(ServicePlace::null_entry) == ANATIVE_SERVICE_COUNT);
static_assert(static_cast<int>(ServicePlace::end) == ANATIVE_SERVICE_COUNT + 1 + ANATIVE_TRANSLATOR_SERVICE_COUNT);
#define NATIVE_SERVICE(position, name, how, routine) \
  static_assert(static_cast<int>(ServicePlace::name) == (position), #name " is not at its position");
#define NATIVE_TRANSLATOR_SERVICE NATIVE_SERVICE
#include "runtime/interp/nativesvc.def"
#undef NATIVE_SERVICE
#undef NATIVE_TRANSLATOR_SERVICE
}  // namespace

}  // extern "C"

#if defined(__i386__)
namespace {

// decToBin of translated code: per digit position p (from the last digit),
// sixteen 8-byte entries; entry d holds d times 10 to the power p as a
// 32-bit word at byte 4 (bytes 0 to 3 are 0), digits above 9 none.
struct NativeDecToBin {
  uint32_t words[18][16][2];
};
constexpr NativeDecToBin make_dec_to_bin() {
  NativeDecToBin t{};
  uint64_t power = 1;
  for (int p = 0; p < 18; ++p, power *= 10)
    for (int d = 0; d < 10; ++d) t.words[p][d][1] = static_cast<uint32_t>(power * static_cast<uint64_t>(d));
  return t;
}
constexpr NativeDecToBin kNativeDecToBin = make_dec_to_bin();

}  // namespace

void Anative_prepare(ProgramRecord *p, ProgramThreadInfo *r) {
  Arca.decToBin = &kNativeDecToBin;
  if (!p || !r) return;
  r->stdDesc = p->std;
  r->cseg = p->cseg[0];
  r->desc = p->xseg;
  r->NISmap = AnativeNISMap(&p->cvt);
  r->local = r->temp_data ? r->temp_data : p->thread_data;
}
#else
void Anative_prepare(ProgramRecord *, ProgramThreadInfo *) {}
#endif

namespace cobexec::native {
const char *const kServiceNames[ANATIVE_SERVICE_COUNT + 1 + ANATIVE_TRANSLATOR_SERVICE_COUNT] = {
#define NATIVE_SERVICE(position, name, how, routine) #name,
#define NATIVE_TRANSLATOR_SERVICE(position, name, how, routine)
#include "runtime/interp/nativesvc.def"
    nullptr,
#undef NATIVE_SERVICE
#undef NATIVE_TRANSLATOR_SERVICE
#define NATIVE_SERVICE(position, name, how, routine)
#define NATIVE_TRANSLATOR_SERVICE(position, name, how, routine) #name,
#include "runtime/interp/nativesvc.def"
#undef NATIVE_SERVICE
#undef NATIVE_TRANSLATOR_SERVICE
};
}  // namespace cobexec::native

extern "C" {

// CALL from native code. A routine that ran to completion returns to the
// native caller; a native callee runs at once, nested on the caller's
// stack; any other callee is started by the dispatcher after a yield.
COBEXEC_API void nativeCallEx(int nameOperand, int callFlags, int callId) {
  Areset_call_state();
  const int r = Acall_verb(nameOperand, nullptr, callFlags, callId);
  if (r == 1 && A_ecn_3323) return;
  if (r == 0 || r == 1) {
    Ainterp_bind();
    if (A_ecn_3334 && Apgm && Aruns_native(Apgm->kind)) {
      int result = 0;
      Aenter_code(&result);
      // The callee's EXIT PROGRAM made its caller the running program
      // again; the views the helpers read (descriptor area, operand
      // stream, data) are still the callee's until they are bound anew.
      Ainterp_bind();
      return;
    }
  }
  AYield(0, nullptr, nullptr);
}

COBEXEC_API void nativeCall(int nameOperand) { nativeCallEx(nameOperand, 0, nameOperand); }

}  // extern "C"
