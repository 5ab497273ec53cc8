// The older intermediate-code format (object versions 49 and below): its
// opcode names and further-operand fields (oldopcodes.def), and its loop.
#pragma once

#include <stdint.h>

namespace cobexec::oldformat {
constexpr int kOldOpcodeCount = 128;
// The mnemonic and the further-operand fields of an opcode; null for the
// codes without a name.
const char *old_opcode_name(int code);
const char *old_opcode_fields(int code);
// The address of the MovFillLong and CmpLong operands: an address code
// below 128 names a data segment, from 128 on (low seven bits) a USING
// parameter, checked for size bytes from offset; null when the parameter
// was not passed (after the report, while a stop is under way).
unsigned char *gen_long_addr(int code, int64_t offset, int64_t size);
}  // namespace cobexec::oldformat

// Runs the current program's older-format code; the loop result.
int Aexec_old_pcode(void);
