// Filling and emptying the OS-file record's slots.
#pragma once

#include "kelmo/fileops.h"

namespace remclnt {

// Every slot but the reserved one, in the record's order.
void install_file_slots(FileOps *ops);
// Empties every slot but the reserved one and clears the flags.
void empty_file_slots(FileOps *ops);

}  // namespace remclnt
