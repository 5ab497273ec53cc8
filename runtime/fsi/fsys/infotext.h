// The rewrite of an indexed file's info answer into fixed-width fields.
#pragma once

namespace fsi {

// Rewrites the short forms of modes -1, -2 and 0 and up in place (text
// holds at least 256 bytes); other texts are left alone.
void normalise_info(int mode, char *text);

}  // namespace fsi
