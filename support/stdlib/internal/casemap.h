// The upper/lower pair table of bytes 128-255 as the library sees it.
#pragma once

namespace kelmo {

// Replaces the pair table with the pairs of a UPPER_LOWER_MAP text (null:
// no pairs); with verbose set, says so on the error output.
void set_upper_lower_map(const char *text, bool verbose);

}  // namespace kelmo
