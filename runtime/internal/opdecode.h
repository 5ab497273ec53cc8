// Operand decoding (runtime/opdecode.cpp): the short way for the common
// descriptors is on by default; the tests decode with it and without it and
// compare.
#pragma once

namespace cobexec {
extern bool g_short_decode;
}  // namespace cobexec
