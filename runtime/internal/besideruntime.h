// Loading the libraries of ours that the runtime opens by name (the
// remote-access client, the SQL bridge, the engine client).
#pragma once

#include <string>

#include "kelmo/shlib.h"

// The order of the search for a plain name (no directory part): the
// loader's own search (LD_LIBRARY_PATH first, so a user's library of that
// name wins), then each directory of SHARED_LIBRARY_PREFIX, and last the
// copy built beside the runtime's own library, for a runtime whose run path
// does not lead there (the loader would search the run path of whoever
// called dlopen, which need not be the runtime). A name with a directory
// part is opened as it stands.

// Through the support library's loader (lazy binding). Returns the handle,
// or 0 (the caller releases it with ASHLIB_RELEASE).
SharedLibrary Aload_library_by_name(const char *name);

// With immediate binding (dlopen RTLD_NOW). A runtime linked into the main
// program takes the program's directory as its own for the last step.
// Returns the dlopen handle (the caller dlcloses it), or null.
void *Aopen_library_by_name(const char *name);

// The full name of the plain-named library NAME beside the runtime's shared
// library, when the runtime is one and such a file exists; otherwise empty.
// A library built against the shared support library must not be bound by
// a runtime linked into its program (the unit-test programs): it would run
// on a second copy of the support library, with its own sockets and
// settings, so such a runtime leaves the name to the loader's search.
// The directory is the one the loader recorded when it loaded the runtime,
// which a later change of the working directory does not move.
std::string Apath_beside_runtime_library(const char *name);
