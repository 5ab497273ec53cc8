// The PA-RISC 1.1 back end: instruction words with their listing lines,
// constants, memory operands with the data-segment windows and the
// high-part cache, compares paired with branches, the prolog and helper
// calls.
#pragma once

namespace native::pa {

// Machine register of a generic register.
int machine(int generic);
// Code offsets of the call-runtime and the return routine of the program
// being translated.
long call_runtime_offset();
long return_offset();

}  // namespace native::pa
