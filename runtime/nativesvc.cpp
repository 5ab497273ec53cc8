// The native service table and the services that native code reaches only
// through it: the table is built from nativesvc.def, each entry the routine
// that does the work of its opcode or sub-operation for an interpreted
// program, so that a native program leaves the same state.
#include <string.h>

#include "cobexec/native.h"
#include "cobexec/runtime.h"
#include "runtime/arithops.h"
#include "runtime/intreg.h"
#include "runtime/internal/call.h"
#include "runtime/internal/callops.h"
#include "runtime/internal/compare.h"
#include "runtime/internal/dbghooks.h"
#include "runtime/internal/extops.h"
#include "runtime/internal/filestmt.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/interpslow.h"
#include "runtime/internal/loadop.h"
#include "runtime/internal/move.h"
#include "runtime/internal/nativesvc.h"
#include "runtime/internal/numops.h"
#include "runtime/internal/params.h"
#include "runtime/internal/perform.h"
#include "runtime/internal/program.h"
#include "runtime/internal/rtchecks.h"
#include "runtime/internal/rtscreen.h"
#include "runtime/internal/services.h"
#include "runtime/internal/strstmt.h"
#include "runtime/internal/textops.h"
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
[[gnu::cold]] void pending_service(const char *name) {
  run_abort("The native service %s is not implemented yet\n", name);
}

}  // namespace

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

// ---- Pending services ----
#define NATIVE_SERVICE_BUILT(name)
#define NATIVE_SERVICE_OWN(name)
#define NATIVE_SERVICE_PENDING(name) \
  static void pending_##name(void) { pending_service(#name); }
#define NATIVE_SERVICE(position, name, how, routine) NATIVE_SERVICE_##how(name)
#include "runtime/nativesvc.def"
#undef NATIVE_SERVICE
#undef NATIVE_SERVICE_PENDING
#undef NATIVE_SERVICE_OWN
#undef NATIVE_SERVICE_BUILT

#define NATIVE_SERVICE(position, name, how, routine) reinterpret_cast<ANativeService>(&routine),
const ANativeService AnativeServices[ANATIVE_SERVICE_COUNT + 1] = {
#include "runtime/nativesvc.def"
    nullptr,
};
#undef NATIVE_SERVICE

}  // extern "C"

namespace cobexec::native {
const char *const kServiceNames[ANATIVE_SERVICE_COUNT] = {
#define NATIVE_SERVICE(position, name, how, routine) #name,
#include "runtime/nativesvc.def"
#undef NATIVE_SERVICE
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
    if (A_ecn_3334 && Apgm && Apgm->kind == kelmo::obj::kKindNativeHere) {
      int result = 0;
      Aenter_code(&result);
      return;
    }
  }
  AYield(0, nullptr, nullptr);
}

COBEXEC_API void nativeCall(int nameOperand) { nativeCallEx(nameOperand, 0, nameOperand); }

}  // extern "C"
