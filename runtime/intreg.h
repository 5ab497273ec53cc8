// The sixteen 64-bit and sixteen 32-bit integer work registers of Arca:
// loads from items, stores into items, register operations and operations
// with a constant. The native entries take the instructions' operands.
#pragma once

#include "cobexec/export.h"
#include "runtime/internal/operand.h"

extern "C" {
COBEXEC_API void ld32I(int reg, int descriptor);
COBEXEC_API void st32I(int descriptor, int reg_byte);
COBEXEC_API void math32(int word);
COBEXEC_API void mathCnst32(int word);
COBEXEC_API void ld64I(int reg, int descriptor);
COBEXEC_API void st64I(int descriptor, int reg_byte);
COBEXEC_API void math64(int word);
COBEXEC_API void mathCnst64(int word);
}

namespace cobexec::intreg {

// Register reg (its low four bits) := the value of the item; a type
// without a loader leaves it unchanged.
void load(int reg, const OperandRecord *item, bool wide);
// The item := the register of reg_byte (bits 0 to 6; bit 7: unsigned).
void store(const OperandRecord *item, int reg_byte, bool wide);

}  // namespace cobexec::intreg
