// The in-place additions between two items that AddPackedDecimal,
// AddUnsignedDecimal, AddBinary32 and AddBinary64 make once their
// StdDescriptor items are loaded (the source into opB, the target into opA).
#pragma once

#include "runtime/internal/operand.h"

namespace cobexec::arith {

// Packed source into packed target, two digits a byte from the right, the
// target's sign kept; a negative sign on either side takes the general path.
void add_packed(OperandRecord *source, OperandRecord *target);
// Unsigned display (or digit-value) source into an unsigned target, aligned
// on the decimal point.
void add_unsigned(OperandRecord *source, OperandRecord *target);
// The source's value, brought to the target's scale, into the big-endian
// binary target; wide: the 64-bit loaders, else the 32-bit ones.
void add_binary(OperandRecord *source, OperandRecord *target, bool wide);

}  // namespace cobexec::arith
