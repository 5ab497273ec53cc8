// The remote indexed, relative and sequential file slots of the library's
// record, which registration installs and empties.
#pragma once

#include "keldra/keldra.h"

namespace remclnt {

void install_keldra_slots(KeldraFileOps *ops);
void empty_keldra_slots(KeldraFileOps *ops);

// Bounds on what a server may grant: records per batch, and the bytes of
// the read-ahead buffer (granted x (maximum record size + 4)).
constexpr int kMaxReadAhead = 4096;
constexpr long kMaxReadAheadBytes = 16L * 1024 * 1024;

}  // namespace remclnt
