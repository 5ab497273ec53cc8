// The names of the native service table's entries, in table order (null at
// the null entry), and the services of other files.
#pragma once

#include "cobexec/native.h"

namespace cobexec::native {
extern const char *const kServiceNames[ANATIVE_SERVICE_COUNT + 1 + ANATIVE_TRANSLATOR_SERVICE_COUNT];
}  // namespace cobexec::native

// A whole decimal statement of a translated program (nativedec.cpp): the
// statement's instructions at the operand-stream offset; answers the
// compare's result for a compare statement.
extern "C" int decStatement(int offset);
// The characters a plain numeric edit of the running program writes now,
// for translated edited moves: the decimal point in bits 0-7, the comma in
// 8-15, the fill of zero suppression in 16-23.
extern "C" int editMarks(void);
