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
#include "runtime/internal/services.h"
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
constexpr int kChainSubop = 9, kCallRunSubop = 47;
constexpr int kCallRunFrame = 5;
constexpr int kWideOperand = 0x80;  // of the sub-operation byte: 2-byte operands

const char *const kNoNewRunUnit = "Error or exit procedure may not start new run unit\n";
// The CHAIN instruction that called an exit procedure first: it runs again
// when the procedure returns, and then really chains.
unsigned char *g_chain_position = nullptr;

// A `v` operand: one byte, or two (big-endian) under the width flag.
int literal_operand(int s) {
  int v = APgmPC[0];
  if (s & kWideOperand) {
    v = kelmo::load_be16(APgmPC);
    ++APgmPC;
  }
  ++APgmPC;
  return v;
}

// CHAIN and CALL RUN: a new run unit starts through run_pgm's frames.
int run_unit_op(int s) {
  unsigned char *const instruction = APgmPC - 2;  // the Ext opcode
  if ((s & 0x7F) == kCallRunSubop) {
    if (in_error_or_exit_procedure) stop_runtime(1, A_STOP_FATAL, "%s", kNoNewRunUnit);
    Areset_call_state();
    const int operand = literal_operand(s);
    if (do_chain(operand, 2)) Alongjmp(kCallRunFrame, 1);
    Ainterp_bind();
    return 0;
  }
  if (in_error_or_exit_procedure && instruction != g_chain_position)
    stop_runtime(1, A_STOP_FATAL, "%s", kNoNewRunUnit);
  if (const char *procedure = first_exit_procedure()) {
    APgmPC = instruction;
    g_chain_position = instruction;
    Areset_call_state();
    Apop_call_arguments(ApPTInfo);
    Acall_verb(0, procedure, 0, 0);
    Ainterp_bind();
    return 0;
  }
  g_chain_position = nullptr;
  const int operand = literal_operand(s);
  int mode = 0;
  if (Apgm && Apgm->version >= 20) mode = *APgmPC++;
  if (do_chain(operand, mode)) {
    Aexit_mark_depth = -1;
    Alongjmp(kRestartFrame, 1);
  }
  Ainterp_bind();
  return 0;
}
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
  if (!do_stop()) return;
  // The caller of the CALL RUN goes on behind it.
  if (Asetjmp_find(kRestartFrame)) Alongjmp(kRestartFrame, 2);
  Ainterp_bind();
}

int extended(int x) {
  if ((x & 0x7F) == kChainSubop || (x & 0x7F) == kCallRunSubop) return run_unit_op(x);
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

extern "C" void nativeCallRun(int operand) {
  loop_exit_procedures();
  Areset_call_state();
  if (do_chain(operand, 2)) Alongjmp(cobexec::interp::kCallRunFrame, 1);
}
