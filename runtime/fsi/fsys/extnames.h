// The external file-name registry: which file system, under which name,
// serves each name a program gave.
#pragma once

#include "cobexec/fsi.h"

namespace fsi {

// Registers the name (with replace, a matching element takes the new
// external name) and copies the element's members into *result, whose
// texts stay the registry's. False when memory runs out (E_NO_MEMORY).
bool register_name(const char *assign_name, int file_system, const char *external_name,
                   int file_type, bool replace, ExtFilename *result);
// Frees every element and the array.
void free_names();

}  // namespace fsi
