// The entry forms of the Ext and Ext2 sub-operations: the instruction loop
// and native code reach the one dispatcher of each through them, with the
// position of the operand bytes and the statement address that the file
// statements record.
#include "runtime/internal/callops.h"
#include "runtime/internal/extops.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/program.h"

namespace {
// The statement address of the sub-operation running now.
unsigned long g_statement = 0;

// 0 and intermediate code: the address of the Ext or Ext2 opcode, which
// lies the opcode and the sub-operation byte before APgmPC at entry.
void set_statement(unsigned long given) {
  if (given || (Ainterp && Ainterp->native)) {
    g_statement = given;
    return;
  }
  const unsigned long here = AgetCurrentAddr();
  g_statement = here >= 2 ? here - 2 : 0;
}
}  // namespace

namespace cobexec::extops {
unsigned long statement_address() { return g_statement; }
}  // namespace cobexec::extops

extern "C" {

COBEXEC_API int extend_opX(int s, unsigned long statementAddress) {
  set_statement(statementAddress);
  return cobexec::interp::extended(s & 0xFF);
}
COBEXEC_API int extendPCodeX(int s, long codeOffset, unsigned long statementAddress) {
  APgmPC = Acseg_base + codeOffset;
  return extend_opX(s, statementAddress);
}
COBEXEC_API int extendPCode(int s, long codeOffset) { return extendPCodeX(s, codeOffset, 0); }
COBEXEC_API int extend_op(int s) { return extend_opX(s, 0); }

COBEXEC_API int extend2_op(int s, unsigned long statementAddress) {
  set_statement(statementAddress);
  return cobexec::interp::extended2(s & 0xFF);
}
COBEXEC_API int extend2PCodeX(int s, long codeOffset, unsigned long statementAddress) {
  APgmPC = Acseg_base + codeOffset;
  return extend2_op(s, statementAddress);
}
COBEXEC_API int extend2PCode(int s, long codeOffset) { return extend2PCodeX(s, codeOffset, 0); }

}  // extern "C"
