// Helpers shared by the encoding routines: unit sizes, host byte order and a
// bounded step over one character.
#pragma once

namespace kelmo {

// Unit size in bytes of a kind (the same values as the exported table); 1
// for negative kinds and kinds above 7.
int encoding_unit_size(int kind);
// The kind of 16-bit units in host order: UTF-16LE or UTF-16BE.
int native_unit_kind();
bool host_is_big_endian();
// Byte length of the character at p when remaining bytes are left in the
// item: at least 1, at most remaining (remaining > 0). A UTF-16 unit is read
// only when two bytes remain.
int char_length_within(int kind, const unsigned char *p, int remaining);

}  // namespace kelmo
