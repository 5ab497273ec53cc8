// What the XML routines of this folder share: XML-CODE, kept by the parse
// routine's file and set by the generator too.
#pragma once

#include <stdint.h>

namespace cobexec::xml {
int32_t &code();
// The national item kinds of the XML routines (external types 35 to 44).
inline bool national_type(int t) { return t >= 35 && t <= 44; }
}  // namespace cobexec::xml
