// The offsets of the runtime's record fields that translated code reads by
// item number: the control area's items 1 to 19, the program thread
// information's 101 to 109, the PERFORM and descriptor items 200 to 206.
// The 32-bit and the 64-bit layout are the same for every target of that
// word size; an item outside the tables gives 0.
#pragma once

namespace native {

int field_offset32(int item);
int field_offset64(int item);

}  // namespace native
