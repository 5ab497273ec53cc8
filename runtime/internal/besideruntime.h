// Loading a library of ours by its plain name from beside the runtime.
#pragma once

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
