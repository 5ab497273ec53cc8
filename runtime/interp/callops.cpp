// The instructions that enter program management: CALL, CANCEL, STOP RUN
// and the Ext sub-operations.
#include <setjmp.h>

#include "kelmo/errout.h"
#include "kelmo/jumpmark.h"
#include "runtime/interp/arithops.h"
#include "runtime/convert/arith.h"
#include "runtime/internal/call.h"
#include "runtime/internal/callops.h"
#include "runtime/internal/errexit.h"
#include "runtime/interp/extops.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/rtwindow.h"
#include "runtime/internal/interpslow.h"
#include "runtime/internal/linemode.h"
#include "runtime/internal/oop.h"
#include "runtime/internal/terminfo.h"
#include "runtime/internal/filestmt.h"
#include "runtime/internal/jumpframes.h"
#include "support/library/internal/objfile.h"
#include "support/library/internal/opcodes.h"
#include "runtime/interp/params.h"
#include "runtime/internal/perform.h"
#include "runtime/internal/rtaccept.h"
#include "runtime/internal/rtcontrol.h"
#include "runtime/internal/services.h"
#include "runtime/internal/startup.h"
#include "runtime/internal/stop.h"
#include "runtime/interp/textops.h"
#include "runtime/internal/sortstmt.h"
#include "runtime/internal/scrsect.h"
#include "runtime/screen/cgi/cgi.h"
#include "runtime/internal/threadops.h"
#include "support/stdlib/internal/endian.h"

namespace cobexec::interp {

namespace {
constexpr int kExitSubop = 4;
constexpr int kSetXCallSubop = 80;  // the next CALL may fail: ON EXCEPTION
constexpr int kIncDecDirect = 2, kLdBOne = 7, kLdBZero = 11, kSetC = 14, kSetNC = 15, kNegB = 26,
              kIncB = 27, kDecB = 28, kLdBRemain = 34, kExpAB = 62, kDoPower = 81,
              kIncDecDirect2 = 98, kJmpDepending = 29;
constexpr int kNoSizeError = 83;  // of Ext2
constexpr int kErrorProc = 66;    // of Ext2: the next error procedure

// S: the sub-operation code in bits 0 to 6; bit 7 widens the `d` and `v`
// operands of Ext, and the main operand of Ext2, to two bytes.
constexpr int kCodeMask = 0x7F, kWideOperand = 0x80;

// The character sub-operations of Ext.
constexpr int kInspCnvrt = 23, kLdBDelim = 35, kLdBCount = 36, kLdBTally = 37,
              kTstOverflow = 38, kTstClass = 60, kMovSpecial = 96, kCmpNatChars = 124;
// The character sub-operations of Ext2.
constexpr int kMoveWide = 1, kCvtBA = 56, kTstNumNSUI = 88, kReplAllI = 89, kReplLeadI = 90,
              kCmpCnstRM = 91, kCmpRM = 92, kOpMoveUnicode = 94, kOpMoveUniEd = 97,
              kOpMoveUniNumEd = 98, kOpMovLeadIU = 99, kOpFillUnicode = 100,
              kOpMoveUniNumEdBA = 101, kOpMoveUniNumEdSzBA = 102, kOpPrepStringU = 103,
              kOpStringDelimU = 104, kOpStringSizeU = 105, kOpUnstringDelimU = 106,
              kOpUnstringU = 107, kOpPrepInspectU = 108, kOpInspectU = 109,
              kOpDelimBeforeU = 110, kOpDelimAfterU = 111, kOpInspConvertU = 112,
              kOpCmpBEqAU = 113, kOpCmpBGtAU = 114, kOpCmpBLtAU = 115;

// Operand bytes at APgmPC, each read moving past it.
uint8_t next_byte() { return *APgmPC++; }
uint16_t next_word() {
  const uint16_t w = kelmo::load_be16(APgmPC);
  APgmPC += 2;
  return w;
}
// A `d` or `v` operand of Ext: one byte, or two by the width flag of s.
uint32_t ext_operand(int s) { return (s & kWideOperand) ? next_word() : next_byte(); }

// After a sub-operation that may change a watched item.
void monitors() {
  if (A_debug) check_monitors();
}
// After a compare: counted towards the time slice as the loop's condition
// epilogue counts its compares.
int counted(int condition) {
  if (AThreadCount > 1) ++ASwitchCount;
  return condition;
}

constexpr int kChainSubop = 9, kCallRunSubop = 47;

const char *const kNoNewRunUnit = "Error or exit procedure may not start new run unit\n";
// The CHAIN instruction that called an exit procedure first: it runs again
// when the procedure returns, and then really chains.
unsigned char *g_chain_position = nullptr;

// CHAIN and CALL RUN: a new run unit starts through run_pgm's frames.
int run_unit_op(int s) {
  unsigned char *const instruction = APgmPC - 2;  // the Ext opcode
  if ((s & 0x7F) == kCallRunSubop) {
    if (in_error_or_exit_procedure) stop_runtime(1, A_STOP_FATAL, "%s", kNoNewRunUnit);
    Areset_call_state();
    const int operand = static_cast<int>(ext_operand(s));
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
  const int operand = static_cast<int>(ext_operand(s));
  int mode = 0;
  if (Apgm && Apgm->version >= 20) mode = next_byte();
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
  return !p || Aruns_native(p->kind) || static_cast<signed char>(p->version) <= 49;
}

void push_param(uint16_t operand, int mode) { ApushParam(operand, mode); }

void cancel(uint16_t operand) {
  do_cancel(operand);
  Ainterp_bind();
}

void stop_run() {
  if (Atrace_level > 2) eprintf("in stop_run()\n");
  if (error_procedure_argument[0]) {
    // The run ends with the pending error, but its transaction still ends
    // as STOP RUN ends it.
    Astop_run_transaction();
    run_abort("%s", error_procedure_argument);
  }
  if (!do_stop()) return;
  // The caller of the CALL RUN goes on behind it.
  if (Asetjmp_find(kRestartFrame)) Alongjmp(kRestartFrame, 2);
  Ainterp_bind();
}

int extended(int s) {
  const int x = s & kCodeMask;
  if (x == kChainSubop || x == kCallRunSubop) return run_unit_op(s);
  if (x == kExitSubop) {
    const int result = exit_program_statement();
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
      monitors();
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
    case kExpAB: ops::ExpAB(static_cast<int>(ext_operand(s))); return 0;
    case kDoPower: ops::DoPower(); return 0;
    case kJmpDepending: {
      // GO TO ... DEPENDING ON: the operand's value picks an entry of the
      // table in the descriptor area; out of range falls through.
      const uint32_t d = ext_operand(s);
      const int count = next_word(), table = next_word();
      Ajmp_depending(static_cast<int16_t>(operand_integer(d)), count, table);
      return 0;
    }
    case kIncDecDirect2: {
      const int param = APgmPC[0], offset = kelmo::load_be16(APgmPC + 1), format = APgmPC[3];
      APgmPC += 4;
      if (unsigned char *item = using_address(param)) ops::inc_dec_direct(item + offset, format);
      monitors();
      return 0;
    }
    default: break;
  }
  // The sub-operations of STRING, UNSTRING, INSPECT, MOVE and the class
  // tests (runtime/interp/text/textops.cpp decodes their operands).
  switch (x) {
    case kInspCnvrt: textops::InspConvert(ext_operand(s)); return 0;
    case kLdBDelim: textops::LdBDelim(); return 0;
    case kLdBCount: textops::LdBCount(); return 0;
    case kLdBTally: textops::LdBTally(); return 0;
    case kTstOverflow: textops::TstOverflow(); return 0;
    case kTstClass: Arca.condition = static_cast<int16_t>(textops::TstClass(ext_operand(s))); return 0;
    case kMovSpecial: {
      const uint32_t d = ext_operand(s);
      next_byte();  // the kind byte, not consulted
      textops::MovSpecial(d, next_byte());
      return 0;
    }
    case kCmpNatChars: Arca.condition = static_cast<int16_t>(textops::CmpNatChars(ext_operand(s))); return 0;
    default: break;
  }
  // The interpreter's and program management's own sub-operations
  // (runtime/interp/ext/extmisc.cpp, usingops.cpp, envops.cpp, searchall.cpp).
  namespace x1 = cobexec::extops;
  switch (x) {
    case 0: x1::SetAddrPtrI(); return 0;
    case 3: x1::IncBinDirect(1); monitors(); return 0;
    case 5: x1::IncBinDirect(-1); monitors(); return 0;
    case 16: x1::StCTmp(s); return 0;
    case 17: x1::LdCTmp(s); return 0;
    case 18: x1::LdBDate6(); return 0;
    case 19: x1::TstCTmp(s); return 0;
    case 20: x1::LdBDay5(); return 0;
    case 22: x1::LdBTime(); return 0;
    case 24: x1::SetNC2(); return 0;
    case 25: x1::LdCC2(); return 0;
    case 33: x1::SetEnv(s); return 0;
    case 39: x1::SetSwitch(1); return 0;
    case 40: x1::SetSwitch(0); return 0;
    case 41: x1::TstSwitch(); return 0;
    case 42: failure(289); return 0;  // Skip: no work
    case 52: x1::LdBWeekday(); return 0;
    case 61: x1::StAStack(s); return 0;
    case 65: x1::SetFilePrefix(); return 0;
    // File sub-operations (runtime/fsi/stmt/filesubops.cpp).
    case 1: cobexec::files::RemoveFile(); return 0;
    case 6: case 8: case 10: case 12: case 117: cobexec::files::Advance(x); return 0;
    case 45: cobexec::files::ReadPrevious(s, 0); return 0;
    case 46: cobexec::files::ReadPrevious(s, 1); return 0;
    case 69: cobexec::files::UnlockAll(); return 0;
    case 103: cobexec::files::CommitTran(); return 0;
    case 119: cobexec::files::FullRec(); return 0;
    case 127: Atrx_file_error(); return 0;
    case 66: x1::PushB(); return 0;
    case 67: x1::PopB(false); return 0;
    case 68: x1::PopB(true); return 0;
    case 70: x1::GetEnv(s); monitors(); return 0;
    case 71: x1::AddBinDirect(s); monitors(); return 0;
    case 72: x1::SetSrch1(); return 0;
    case 73: x1::SetSrchCmp(); return 0;
    case 74: x1::SrchKeyCmp(); return 0;
    case 75: x1::SetCndSrchCmp(); return 0;
    case 76: x1::SetSrchCmp2(); return 0;
    case 77: x1::LdBAddr(s); return 0;
    case 78: x1::LdBSize(s); return 0;
    case 79: x1::PushStack(s); return 0;
    case 97: x1::SetIdx3(s); return 0;
    case 99: x1::IncBinary(1); monitors(); return 0;
    case 100: x1::SetIdx4(s); return 0;
    case 101: x1::IncBinary(-1); monitors(); return 0;
    case 104: case 105: case 106: case 107:  // the chart statements: no work
    case 108: case 109: case 110: case 111: failure(289); return 0;
    case 112: x1::LdBDate62(); return 0;
    case 113: x1::LdBDay52(); return 0;
    case 114: x1::ClrRefMod(); return 0;
    case 118: x1::NewFrame(); return 0;
    case 122: x1::AddressOf(); return 0;
    case 123: x1::SetElemSize(s); return 0;
    case 125: x1::SetSrchCmp3(); return 0;
    case 126: x1::LdBaHndlCntxt(); return 0;
    // The COBOL thread sub-operations (runtime/progmgmt/threads/threadops.cpp).
    case 51: thread_set_timer(ext_operand(s)); return 0;     // SetTimer
    // The window statements (runtime/screen/rtwindow.cpp).
    case 63: clse_window(static_cast<int>(ext_operand(s)), 1); return 0;  // FreeWindow
    case 94: Arca.condition = 0; return 0;  // SetGrfHstCnd: no graphical display host here
    // The field ACCEPT's sub-operations (runtime/screen/rtaccept.cpp).
    case 53: case 55: Aaccept_ext(x, 0); return 0;          // LdBKeyStatus, LdBEscKey
    case 64: Aaccept_ext(x, ext_operand(s)); monitors(); return 0;  // MovCnvrtBA
    case 92: case 93: Aaccept_ext(x, ext_operand(s)); return 0;     // SetCrsrOff, SetCrsrDesc
    case 115: thread_lock(); return 0;                       // LockThread
    case 116: thread_unlock(); return 0;                     // UnlockThread
    // Screen sections (runtime/screen/scrsectdisp.cpp).
    case 21: case 57: case 58: case 59: Ascreen_section_op(s); return 0;
    // Line-mode DISPLAY and ACCEPT (runtime/screen/linemode.cpp).
    case 120: case 121: AnsiLine(x); return 0;               // AnsiDisplay, AnsiAccept
    // Screen options, information and lines (runtime/screen/terminfo.cpp).
    case 13: case 30: case 31: case 32: case 43: case 44: case 48: case 49: case 50:
    case 54: case 56: case 95: case 102: Ascreen_ext(x, s); return 0;
    // SORT and MERGE (runtime/fsi/sort/sortstmt.cpp); loops repeat while the flag is 0.
    case 82: Asort_init_sort(static_cast<uint32_t>(AgetCurrentAddr())); return 0;
    case 83: Arca.condition = static_cast<int16_t>(Asort_sort_input()); return 0;
    case 84: Asort_do_sort(); return 0;
    case 85: Arca.condition = static_cast<int16_t>(Asort_sort_output()); return 0;
    case 86: Asort_end(); return 0;
    case 87: Asort_do_release(); return 0;
    case 88: Asort_do_return(); return 0;
    case 89: Asort_init_merge(static_cast<uint32_t>(AgetCurrentAddr())); return 0;
    case 90: Arca.condition = static_cast<int16_t>(Asort_merge_input()); return 0;
    case 91: Arca.condition = static_cast<int16_t>(Asort_prime_merge()); return 0;
    default: break;
  }
  run_abort("Ext sub-operation %d is not implemented yet\n", x);
  return 1;
}

int extended2(int s) {
  // The main operand comes first, whatever the code: one unsigned byte, or
  // two bytes as a signed value. As a descriptor index it is its 16 bits.
  const int x = (s & kWideOperand) ? static_cast<int16_t>(next_word()) : next_byte();
  const uint32_t n = static_cast<uint16_t>(x);
  const int code = s & kCodeMask;
  switch (code) {
    case kNoSizeError: ops::NoSizeError(); return 0;
    case kErrorProc: return Aerror_procedure_op(x);
    case kMoveWide: textops::MoveWide(n); monitors(); return 0;
    case kCvtBA: textops::CvtBA(n); return 0;
    case kTstNumNSUI: Arca.condition = static_cast<int16_t>(textops::TstNumNSUI(n, next_byte())); return 0;
    case kReplAllI: {
      const uint8_t length = next_byte();
      APgmPC += textops::ReplAllI(n, length, APgmPC);
      return 0;
    }
    case kReplLeadI: {
      const uint8_t length = next_byte();
      APgmPC += textops::ReplLeadI(n, length, APgmPC);
      return 0;
    }
    case kCmpCnstRM: {
      const uint8_t flags = next_byte(), c = next_byte();
      Arca.condition = static_cast<int16_t>(textops::CmpCnstRM(n, flags, c));
      return 0;
    }
    case kCmpRM: {
      const uint16_t d = next_word();
      Arca.condition = static_cast<int16_t>(textops::CmpRM(n, d, next_byte()));
      return 0;
    }
    case kOpMoveUnicode: textops::OpMoveUnicode(n); return 0;
    case kOpMoveUniEd: textops::OpMoveUniEd(n); return 0;
    case kOpMoveUniNumEd: textops::OpMoveUniNumEd(n, 0); return 0;
    case kOpMovLeadIU: {
      const uint16_t w = next_word();
      const uint8_t count = next_byte(), fill = next_byte(), c = next_byte();
      textops::OpMovLeadIU(n, w, count, fill, c);
      return 0;
    }
    case kOpFillUnicode: {
      const uint8_t c = next_byte();
      textops::OpFillUnicode(n, c, next_word());
      return 0;
    }
    case kOpMoveUniNumEdBA: textops::OpMoveUniNumEd(n, 0); monitors(); return 0;
    case kOpMoveUniNumEdSzBA: textops::OpMoveUniNumEd(n, 1); monitors(); return 0;
    case kOpPrepStringU: textops::PrepStringU(n); return 0;
    case kOpStringDelimU: textops::StringDelimU(n); monitors(); return 0;
    case kOpStringSizeU: textops::StringSizeU(n); monitors(); return 0;
    case kOpUnstringDelimU: textops::UnstringDelimU(n, next_byte()); return 0;
    case kOpUnstringU: textops::UnstringU(n); monitors(); return 0;
    case kOpPrepInspectU: textops::PrepInspectU(n, next_byte()); return 0;
    case kOpInspectU: textops::InspectU(n); monitors(); return 0;
    case kOpDelimBeforeU: textops::DelimBeforeU(n); return 0;
    case kOpDelimAfterU: textops::DelimAfterU(n); return 0;
    case kOpInspConvertU: textops::InspConvertU(n); return 0;
    case kOpCmpBEqAU: Arca.condition = static_cast<int16_t>(counted(textops::CmpBAU(n) == 0)); return 0;
    case kOpCmpBGtAU: Arca.condition = static_cast<int16_t>(counted(textops::CmpBAU(n) > 0)); return 0;
    case kOpCmpBLtAU: Arca.condition = static_cast<int16_t>(counted(textops::CmpBAU(n) < 0)); return 0;
    default: break;
  }
  // The interpreter's and program management's own sub-operations
  // (runtime/interp/ext/ext2misc.cpp, tableops.cpp, dosvs.cpp, localeops.cpp,
  // searchall.cpp, envops.cpp).
  namespace x2 = cobexec::extops;
  switch (code) {
    case 0: failure(290); return 0;
    case 2: x2::CallReturning(n); monitors(); return 0;
    case 3: cobexec::files::StartTran(); return 0;   // runtime/fsi/stmt/filesubops.cpp
    case 4: cobexec::files::RollbackTran(); return 0;
    case 5: x2::IncTestBin(x); monitors(); return 0;
    case 19: x2::TestIdxVarSize(x); return 0;
    case 35: x2::Table(n); return 0;
    case 44: x2::ParamB(x); return 0;
    case 54: x2::IbmDosVs(x); return 0;
    case 57: x2::LdFixedAddr(x); return 0;
    case 58: x2::LdEnvName(n); return 0;
    case 59: x2::LdEnvValue(); monitors(); return 0;
    case 60: cobexec::files::StFileId(x); return 0;  // runtime/fsi/stmt/filesubops.cpp
    case 62: x2::SetVSC2dmax(n); return 0;
    case 63: x2::AddNpsNpsI(x); return 0;
    case 67: x2::TestIdxVarSizeL(n); return 0;
    case 68: x2::InitSearch32(n); return 0;
    case 69: x2::SearchAll32(n); return 0;
    case 80: x2::SetMemorySize(n); return 0;
    case 84: x2::IncNatI(x, 1); return 0;
    case 85: x2::IncNatI(x, -1); return 0;
    case 86: x2::MathCopy(x); return 0;
    case 87:  // LinkLoad: the INHERITS classes (runtime/progmgmt/oop)
      if (n) oop_linked_load(static_cast<int>(n));
      Ainterp_bind();
      return 0;
    case 93: x2::JmpDependI(x); return 0;
    case 95: x2::OpSetLocale(n); return 0;
    case 96: x2::OpLdLocale(x); return 0;
    default: break;
  }
  if (code > 115) {
    failure(290);
    return 0;
  }
  // The COBOL thread sub-operations (runtime/progmgmt/threads/threadops.cpp).
  switch (code) {
    case 7: Aset_window_context(static_cast<int>(n)); return 0;  // PushPopWin
    case 23: Aset_win_context(n, next_byte()); return 0;        // SetWinCntxt
    case 8: thread_special_register(x); return 0;   // AcptSpecReg
    case 26: thread_start(n); return 0;             // StartThread
    case 27: thread_stop(n); return 0;              // StopThread
    case 28: thread_wait_call_ok(); return 0;       // WaitCallOk
    case 29: thread_send(n); return 0;              // SendThread
    case 30: thread_receive(n); return 0;           // ReceiveThread
    case 31: thread_priority(n); return 0;          // Priority
    case 22: if (ApCurThread) ApCurThread->screen_thread.current_control = Ascr_handle(n); return 0;
    default: break;
  }
  // Screen options (runtime/screen/terminfo.cpp).
  switch (code) {
    case 6: case 10: case 12: case 16: case 17: case 18: case 43: Ascreen_ext2(code, x); return 0;
    case 34: AsetExcMap(n, next_byte()); return 0;  // SetExcMap (runtime/screen/scrcfg.cpp)
    default: break;
  }
  // External forms of a CGI run (runtime/screen/cgi/extform.cpp).
  if (code >= 39 && code <= 41) {
    Aext_form_ext2(code, n);
    return 0;
  }
  // The control statements (runtime/screen/rtprops.cpp).
  if (Acontrol_ext2(code, x)) {
    if (code == 24 || code == 25 || code == 33) monitors();
    return 0;
  }
  // Every code from 1 to 115 is served above; the rest are invalid.
  failure(290);
  return 1;
}

}  // namespace cobexec::interp

extern "C" void nativeCallRun(int operand) {
  loop_exit_procedures();
  Areset_call_state();
  if (do_chain(operand, 2)) Alongjmp(kCallRunFrame, 1);
}
