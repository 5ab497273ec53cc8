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

// The full name of the library NAME beside the runtime's own, when NAME is a
// plain name and such a file exists; otherwise empty (the caller then leaves
// NAME to the loader's search).
std::string Apath_beside_runtime(const char *name);
