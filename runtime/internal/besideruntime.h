// Loading a library of ours by its plain name from beside the runtime.
#pragma once

#include <string>

// Opens NAME (RTLD_NOW). A plain name is looked for beside the runtime's
// own library first (the loader's search would take the run path of
// whoever called dlopen, which need not be the runtime), then where the
// loader looks; a name with a slash is opened as it is. The loader names
// the main program by the word it was started with, which is relative to
// the directory of the start (./prog): a runtime linked into the program
// takes the program's own full name instead, as the working directory may
// have changed since. Returns the dlopen handle (the caller dlcloses it),
// or null.
void *Aopen_beside_runtime(const char *name);

// The full name of the plain-named library NAME beside the runtime's shared
// library, when the runtime is one and such a file exists; otherwise empty.
// A library built against the shared support library must not be bound by
// a runtime linked into its program (the unit-test programs): it would run
// on a second copy of the support library, with its own sockets and
// settings, so such a runtime leaves the name to the loader's search.
std::string Apath_beside_runtime_library(const char *name);
