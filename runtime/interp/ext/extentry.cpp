// The entry forms of the Ext and Ext2 sub-operations: the instruction loop
// and native code reach the one dispatcher of each through them, with the
// position of the operand bytes and the statement address that the file
// statements record.
#include "runtime/internal/callops.h"
#include "runtime/interp/extops.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/program.h"

namespace {
// The statement address given to the entry form, and APgmPC at entry: the
// Ext or Ext2 opcode and the sub-operation byte lie just before it. Only
// the file statements ask, so the address is formed then.
unsigned long g_given = 0;
const unsigned char *g_operands = nullptr;

inline void enter(unsigned long given) {
  g_given = given;
  g_operands = APgmPC;
}
}  // namespace

namespace cobexec::extops {
// 0 and intermediate code: the address of the opcode in the current code
// segment, as AgetCurrentAddr forms addresses.
unsigned long statement_address() {
  if (g_given || (Ainterp && Ainterp->native)) return g_given;
  if (!Apgm || !Acseg_base || !g_operands || g_operands < Acseg_base + 2) return 0;
  return static_cast<unsigned long>(Apgm->cur_cseg) << 16 |
         (static_cast<unsigned long>(g_operands - Acseg_base - 2) & 0xFFFFu);
}
}  // namespace cobexec::extops

extern "C" {

COBEXEC_API int extend_opX(int s, unsigned long statementAddress) {
  enter(statementAddress);
  return cobexec::interp::extended(s & 0xFF);
}
COBEXEC_API int extendPCodeX(int s, long codeOffset, unsigned long statementAddress) {
  APgmPC = Acseg_base + codeOffset;
  return extend_opX(s, statementAddress);
}
COBEXEC_API int extendPCode(int s, long codeOffset) { return extendPCodeX(s, codeOffset, 0); }
COBEXEC_API int extend_op(int s) { return extend_opX(s, 0); }

COBEXEC_API int extend2_op(int s, unsigned long statementAddress) {
  enter(statementAddress);
  return cobexec::interp::extended2(s & 0xFF);
}
COBEXEC_API int extend2PCodeX(int s, long codeOffset, unsigned long statementAddress) {
  APgmPC = Acseg_base + codeOffset;
  return extend2_op(s, statementAddress);
}
COBEXEC_API int extend2PCode(int s, long codeOffset) { return extend2PCodeX(s, codeOffset, 0); }

}  // extern "C"
