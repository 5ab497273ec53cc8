// The PowerPC 64 back end: big-endian 64-bit PowerPC words for every
// TargetOps slot the core asks for on this target.
#pragma once

#include <cstdint>

#include "native/ppc/family.h"

namespace native::ppc64 {

// Machine register of a generic register.
int machine(int generic);
// Any 32-bit constant into a machine register: li, or lis and addi.
using ppcfam::load_const;
// The code offsets of the prolog's helper-call and return stubs of the
// program being translated.
long call_runtime_offset();
long return_offset();

}  // namespace native::ppc64
