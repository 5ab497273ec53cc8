/* The runtime's embedding entry, start-up and stop: what a command program
 * or an embedding C program calls, and the stop routines that every part of
 * the runtime (and the screen manager) uses to end a run. */
#ifndef COBEXEC_RUNTIME_H
#define COBEXEC_RUNTIME_H

#include "cobexec/export.h"

COBEXEC_BEGIN_DECLS

/* Stop modes, the second argument of the stop family. */
#define A_STOP_ORDERLY  (-1) /* shut down, return to the caller */
#define A_STOP_NORMAL   0
#define A_STOP_FATAL    1    /* with the error location report */
#define A_STOP_SILENT   2    /* hang-up or lost display host: no message */
#define A_STOP_UI_GONE  3    /* no message; returns */
#define A_STOP_ABEND    4    /* signal abend: report, then return */

/* Checks the support library's interface version (returns 0 without
 * starting anything when it is refused), then starts the runtime and runs
 * the program the command line names. Returns 0 if the run returns. */
COBEXEC_API int Amain(int argc, char **argv);
/* Starts the runtime once; returns the index in argv of the first word after
 * the runtime's options. A second call returns the first result. A start-up
 * failure ends the process. */
COBEXEC_API int zak_initv(int argc, char **argv);
/* Serves remote calls, or loads the main program from argv[index] (else
 * DEFAULT_PROGRAM) and runs it. */
COBEXEC_API void zak_runmain(int argc, char **argv, int index);
/* The runtime's own initialisation inside start-up. */
COBEXEC_API void Ainit_runtime(void);

/* Stop without the error procedures; format is printf-style, or a message
 * text with %1 to %6 (each argument then a text). */
COBEXEC_API void stop_runtime(int exit_code, int mode, const char *format, ...);
/* Stop that first offers the message to the installed error procedures. */
COBEXEC_API void call_error_procedures(int exit_code, int mode, const char *format, ...);
/* Fatal error (COBOL exit code 6), exit 255 with the error location report. */
COBEXEC_API void run_abort(const char *format, ...);
/* As run_abort, leaving the COBOL exit code as it is. */
COBEXEC_API void call_error_procedures_2551(const char *format, ...);
/* "*** Internal error #%d ***": an impossible state, a fatal stop. */
COBEXEC_API void failure(int number);
COBEXEC_API void Amemory_error(void);
COBEXEC_API void Abus_error(void);
/* "*** Out of Memory ***" and exit 255. Never returns. */
COBEXEC_API void Amem_failure(void) __attribute__((noreturn));
/* "*** Program %s killed by user ***", exit 254. */
COBEXEC_API void kill_runtime(void);
/* Orderly shut-down for embedding programs; returns to the caller. The
 * runtime may be started again afterwards. */
COBEXEC_API void zak_shutdown(int cursor_flag);
/* Abend from a signal handler of the embedding program. */
COBEXEC_API void zak_abend(int signal_number);
/* Shows a stop message (a copy; a final newline is not needed). */
COBEXEC_API void AprintShutdownError(const char *text);
COBEXEC_API void SpecialAprintShutdownError(const char *text);
/* Short stop before the runtime is fully up, and for out-of-memory: ends the
 * process (or, for embedding callers, jumps back to the run's stop point). */
COBEXEC_API void os_stop(int exit_code) __attribute__((noreturn));

/* Releases the remote-access client library (safe when it is not loaded). */
COBEXEC_API void FreeClientFunctions(void);

/* Kept for embedding callers: the COBOL reason of the stop (5 signal, 6
 * aborted, 7 other), the signal, the operating-system exit code and a copy
 * of the stop message (null when none). */
COBEXEC_API extern int AcobolExitCode;
COBEXEC_API extern int AcobolSignalNumber;
COBEXEC_API extern int AOSExitCode;
COBEXEC_API extern char *AcobolExitMessage;
/* Set while programs run through the embedding interface: a stop gives
 * control back instead of exiting. */
COBEXEC_API extern int Astop_run_returns;

COBEXEC_END_DECLS

#endif
