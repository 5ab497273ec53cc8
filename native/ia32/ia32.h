// The IA-32 back end: 32-bit x86 machine code for every TargetOps slot the
// core asks for on this target.
#pragma once

namespace native::ia32 {

// Machine register of a generic register.
int machine(int generic);
// The code offset of the helper-call stub of the program being translated.
long stub_offset();

}  // namespace native::ia32
