// The header edits of -augment, -note, -zero and -fixvers on a header's
// bytes: where each version keeps the field and which bytes an edit writes
// back.
#pragma once

#include <stdint.h>

namespace kutil {

enum class HeaderEdit { kMaxRecord, kComment, kUsers };

// The bytes of the header an edit writes back: length bytes from `from`.
struct EditSpan {
  int from = 0, length = 0;
};

// Applies the edit to the first 512 bytes of a file of the version (2 to
// 5): the new maximum record size (value; min is the file's minimum), the
// comment (text, its first 30 characters) or a zero user count. A version
// outside 2 to 5 changes nothing and gives an empty span.
EditSpan apply_header_edit(unsigned char *header, int version, HeaderEdit edit, uint32_t value,
                           const char *text, uint32_t min);

// The version stamp of a main header (versions 4 and 5), and a segment
// header's stamp (index: an index segment's header). set_segment_stamp
// returns whether the stamp changed; the whole 512 bytes are written back.
uint32_t main_stamp(const unsigned char *header, int version);
uint32_t segment_stamp(const unsigned char *segment_header, int version, bool index);
bool set_segment_stamp(unsigned char *segment_header, int version, bool index, uint32_t stamp);

}  // namespace kutil
