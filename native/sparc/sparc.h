// The SPARC and SPARC v9 back ends: instruction words with their listing
// lines, constants through %l7, memory operands with the data-segment
// windows and the high-part cache, helper calls with the argument shuffle,
// Bicc and BPcc branches, the register-window frame.
#pragma once

namespace native::sparc {

// SPARC register of a generic register.
int machine(int generic);

}  // namespace native::sparc
