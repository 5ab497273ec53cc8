// The error file: where all error output of the run goes.
#pragma once

// The formatted name of the error file (owned copy), or null.
extern char *AerrorFileName;
// Texts written through runtime_eprintf.
extern long Aeprintf_count;

// Opens name (null: keeps the error stream) for writing, or appending; "z"
// with "-g", onto standard error with "-ee". 1 on success, 0 on failure.
int eopen(const char *name, int append);
// Renames the open error file in the directory it was opened in.
void erename(const char *new_name);
// Removes an empty error file (A_REMOVE_EMPTY_ERROR_FILE) in its directory.
void ecleanup(void);
// The receiver of all error output.
int runtime_eprintf(const char *text);
// Sends text to the debugger's IDE as an error text event when its link
// asks for them ("t bench"); runtime_eprintf does it for every text.
void Aide_error_text(const char *text);
// The current error stream (a layer stream or a standard stream).
void *Aerror_stream(void);

namespace cobexec::testing {
// Back to the state before any open: the standard error stream, no file,
// no texts counted (the unit tests run many runs in one process).
void reset_error_file();
}  // namespace cobexec::testing
