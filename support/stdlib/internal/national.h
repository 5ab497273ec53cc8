// Inside view of the national-data routines.
#pragma once

namespace kelmo {

// The double-byte space used to pad double-byte set data (kind 1), first
// byte in the high half.
unsigned short double_byte_space();

}  // namespace kelmo
