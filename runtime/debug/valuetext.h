// The text of a data value as the debugger shows it.
#pragma once

#include "runtime/internal/operand.h"

// Writes the value text of op into out (room for width + 4 bytes) and
// returns its length: numeric items as display text with the running
// program's decimal point, others in double quotes; a text cut to the width
// ends with "...". op and opA are left as they were.
int AdbgComposeOpValueString(char *out, const OperandRecord *op, int width);
