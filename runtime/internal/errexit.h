// Error and exit procedures, the exception information of a run and the
// embedded calls: what the stop path, the interpreter and the library
// routines reach inside the runtime. The C entries are in cobexec/runtime.h;
// check_error_exit_procedures, loop_exit_procedures, first_exit_procedure,
// in_error_or_exit_procedure and run_unit_level are in services.h.
#pragma once

#include <stdint.h>

#include "cobexec/runtime.h"

// ---- Error and exit procedures (errexitproc.cpp) ----
// Removes every error procedure of the current run-unit level.
void cbl_error_proc_remove_all(void);
// The next error procedure of the current level (newest first), taken out
// of the list; null when none is left.
const char *first_error_procedure(void);
// The body of the interpreter's ErrorProc sub-operation (Ext2 66): calls the
// next error procedure while the return code is not 0; 0 to go on.
int Aerror_procedure_op(int operand);
// Points the running program at the fatal-error sequence (ErrorProc, then
// STOP RUN) and sets the return code to 1; false when no COBOL program runs
// to carry it out.
bool Astart_error_procedures(void);
// A stop asked for while an error procedure runs: the procedure is left and
// the next one runs. Returns only when that cannot be done.
void Aresume_error_procedures(void);
// The configured limit of installed and of called procedures.
int Amax_error_exit_procs(void);

// ---- Exception information (exception.cpp) ----
// Codes 0x80042000 to 0x8004200C are the runtime's own exceptions.
// Records an exception (the texts are copied) and performs the program's
// exception declarative; without one the run stops with the description.
void ASetObjException(uint32_t code, const char *source, const char *description, const char *help_file,
                      void *data, int64_t value, int16_t short_value);
// ASetObjException with the source "ZAKCOBOL-NX Exception" or "System
// Exception" and nothing else.
void ARaiseException(uint32_t code);
// Takes the latest exception off the stack (any result pointer may be
// null). The texts stay valid until the next call; with nothing recorded
// the code is 0x80042004 with "No exception information available".
void AGetExcepInfo(uint32_t *code, char **source, char **description, char **help_file, void **data,
                   int64_t *value, int16_t *short_value);
// Frees the stack and its texts.
void AExceptionExit(void);

// ---- Embedded calls (zakcobol.cpp) ----
// On during zak_cobol's call (the program search reads it).
extern int Aembedded_call;
// A stop asked for while an exit procedure runs during the shut-down: that
// procedure's embedded call ends and the shut-down goes on with the next.
// Returns when no embedded call is there to end.
void Aend_exit_procedure_call(void);

// ---- Library routines (lib/errexitlib.cpp): CBL_ERROR_PROC,
// CBL_EXIT_PROC, CBL_GET_EXIT_INFO, C$EXITINFO ----
int Alib_cbl_error_proc(const char *name, int argc, ArgumentDescriptor *args, int cancel_state);
int Alib_cbl_exit_proc(const char *name, int argc, ArgumentDescriptor *args, int cancel_state);
int Alib_cbl_get_exit_info(const char *name, int argc, ArgumentDescriptor *args, int cancel_state);
int Alib_c_exitinfo(const char *name, int argc, ArgumentDescriptor *args, int cancel_state);
