// The PowerPC 32 and POWER back ends: big-endian 32-bit PowerPC words for
// every TargetOps slot the core asks for on these targets.
#pragma once

#include <cstdint>

#include "native/ppc/family.h"

namespace native::ppc {

// Machine register of a generic register.
int machine(int generic);
// Any 32-bit constant into a machine register: li, or lis and addi.
using ppcfam::load_const;
// The code offsets of the prolog's call-runtime and return routines of the
// program being translated.
long call_runtime_offset();
long return_offset();
// The byte sign-extension switch: 1 extsb, 0 the POWER shift pair.
int sign_extension_switch();

}  // namespace native::ppc
