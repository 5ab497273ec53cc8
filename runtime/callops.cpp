// The instructions that enter program management: CALL, CANCEL, STOP RUN
// and the Ext sub-operations.
#include <setjmp.h>

#include "kelmo/errout.h"
#include "kelmo/jumpmark.h"
#include "runtime/arithops.h"
#include "runtime/convert/arith.h"
#include "runtime/internal/call.h"
#include "runtime/internal/callops.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/interpslow.h"
#include "runtime/internal/objfile.h"
#include "runtime/internal/opcodes.h"
#include "runtime/internal/params.h"
#include "runtime/internal/perform.h"
#include "runtime/internal/startup.h"
#include "runtime/internal/stop.h"
#include "support/stdlib/internal/endian.h"

namespace cobexec::interp {

namespace {
// The run unit's restart frame: value 2 when STOP RUN ended a nested run.
constexpr int kRestartFrame = 3;
constexpr int kExitSubop = 4;
constexpr int kSetXCallSubop = 80;  // the next CALL may fail: ON EXCEPTION
constexpr int kIncDecDirect = 2, kLdBOne = 7, kLdBZero = 11, kSetC = 14, kSetNC = 15, kNegB = 26,
              kIncB = 27, kDecB = 28, kLdBRemain = 34, kExpAB = 62, kDoPower = 81,
              kIncDecDirect2 = 98, kJmpDepending = 29;
constexpr int kNoSizeError = 83;  // of Ext2
}  // namespace

bool call(uint16_t operand, int flags, int call_id) {
  Areset_call_state();
  Acall_verb(operand, nullptr, flags, call_id);
  Ainterp_bind();
  const ProgramRecord *p = Apgm;
  return !p || p->kind == kelmo::obj::kKindNativeHere || static_cast<signed char>(p->version) <= 49;
}

void push_param(uint16_t operand, int mode) { ApushParam(operand, mode); }

void cancel(uint16_t operand) {
  do_cancel(operand);
  Ainterp_bind();
}

void stop_run() {
  if (Atrace_level > 2) eprintf("in stop_run()\n");
  if (error_procedure_argument[0]) run_abort("%s", error_procedure_argument);
  if (do_stop() && Asetjmp_find(kRestartFrame)) Alongjmp(kRestartFrame, 2);
}

int extended(int x) {
  if (x == kExitSubop) {
    const int result = exit_pgm();
    if (result == 0) Ainterp_bind();
    return result;
  }
  if (x == kSetXCallSubop) {
    Xcall_err_ok = 1;
    return 0;
  }
  // The arithmetic sub-operations: work on opB, the condition, or a display
  // counter in the data.
  switch (x) {
    case kIncDecDirect: {
      const int offset = kelmo::load_be16(APgmPC), format = APgmPC[2];
      APgmPC += 3;
      ops::IncDecDirect(offset, format);
      return 0;
    }
    case kLdBOne: ops::LdBOne(); return 0;
    case kLdBZero: ops::LdBZero(); return 0;
    case kSetC: Arca.condition = 1; return 0;
    case kSetNC: Arca.condition = 0; return 0;
    case kNegB: ops::NegB(); return 0;
    case kIncB: inc_opB(); return 0;
    case kDecB: dec_opB(); return 0;
    case kLdBRemain: ops::LdBRemain(); return 0;
    case kExpAB: {
      const int d = kelmo::load_be16(APgmPC);
      APgmPC += 2;
      ops::ExpAB(d);
      return 0;
    }
    case kDoPower: ops::DoPower(); return 0;
    case kJmpDepending: {
      // GO TO ... DEPENDING ON: the operand's value picks an entry of the
      // table in the descriptor area; out of range falls through.
      const uint32_t d = kelmo::load_be16(APgmPC);
      const int count = kelmo::load_be16(APgmPC + 2), table = kelmo::load_be16(APgmPC + 4);
      APgmPC += 6;
      Ajmp_depending(operand_integer(d), count, table);
      return 0;
    }
    case kIncDecDirect2: {
      const int param = APgmPC[0], offset = kelmo::load_be16(APgmPC + 1), format = APgmPC[3];
      APgmPC += 4;
      if (unsigned char *item = using_address(param)) ops::inc_dec_direct(item + offset, format);
      return 0;
    }
    default: break;
  }
  run_abort("Ext sub-operation %d is not implemented yet\n", x);
  return 1;
}

int extended2(int x) {
  if (x == kNoSizeError) {
    ops::NoSizeError();
    return 0;
  }
  run_abort("Ext2 sub-operation %d is not implemented yet\n", x);
  return 1;
}

}  // namespace cobexec::interp
