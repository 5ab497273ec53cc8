/* The runtime's embedding entry, start-up and stop: what a command program
 * or an embedding C program calls, and the stop routines that every part of
 * the runtime (and the screen manager) uses to end a run. */
#ifndef COBEXEC_RUNTIME_H
#define COBEXEC_RUNTIME_H

#include <setjmp.h>
#include <stdint.h>

#include "cobexec/export.h"
#include "cobexec/libcall.h"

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
/* "*** Internal error #n ***" (message 824, its %1 the number): an
 * impossible state, a fatal stop. */
COBEXEC_API void failure(int number);
COBEXEC_API void Amemory_error(void);
COBEXEC_API void Abus_error(void);
/* "*** Out of Memory ***" and exit 255. Never returns. */
COBEXEC_API void Amem_failure(void) __attribute__((noreturn));
/* "*** Program name killed by user ***" (message 825, its %1 the running
 * program's name), exit 254. */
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

/* ---- Calling COBOL programs from C (the embedding interface) ---- */

/* Bits of zak_cobol_info.flags. */
#define ZAK_COBOL_NO_STOP 0x01 /* STOP RUN and fatal errors return to the caller */
#define ZAK_COBOL_CACHE   0x02 /* the keep flag of logical cancels for the programs loaded */

/* COBOL exit codes of an embedded call (exit_code, cobol_exit_code). */
#define ZAK_EXIT_ENTERED      0 /* entered; nothing later changed it */
#define ZAK_EXIT_RETURNED     1 /* EXIT PROGRAM or GOBACK */
#define ZAK_EXIT_REMOTE       2 /* ran on a remote machine */
#define ZAK_EXIT_STOP_RUN     3
#define ZAK_EXIT_CALL_ERROR   4
#define ZAK_EXIT_SIGNAL       5
#define ZAK_EXIT_FATAL        6 /* also every refusal before the call */
#define ZAK_EXIT_DEBUG_HOST   7 /* the debug host could not be reached */
#define ZAK_EXIT_HALTED       8 /* halted during debugging */

/* The call-information record of zak_cobol (80 bytes; 56 in the i386
 * build). "in" fields are the caller's; "out" fields are written by the
 * call. exit_msg points at the
 * runtime's own text, valid until the next call. params is an array of
 * num_params argument descriptors (cobexec/libcall.h), type at offset 16. */
typedef struct zak_cobol_info {
  uint64_t a_cobol_info_size;            /* in: its size */
  const char *pgm_name;                  /* in: NUL-terminated */
  int32_t num_params;                    /* in */
  ArgumentDescriptor *params;     /* in */
  int32_t exit_code;                     /* out: a ZAK_EXIT_ code */
  const char *exit_msg;                  /* out */
  int32_t signal_number;                 /* out: exit codes 5 and 6 */
  int32_t call_error;                    /* out */
  int64_t return_code;                   /* out: RETURN-CODE */
  unsigned char flags;                   /* in: ZAK_COBOL_ bits */
  int32_t debug_method;                  /* in: 0 none, 1-2 device, 3 debug host */
  const char *debug_method_string;       /* in: device, or host[:port] */
} zak_cobol_info;

/* Runs the program the record names; 0 when the call ran, -1 when it was
 * refused, failed or the run stopped fatally. The out fields say why. */
COBEXEC_API int zak_cobol(zak_cobol_info *info);
/* zak_cobol's call without a record: 0 or -1 (the fourth argument is not
 * read). cobol_no_stop gives STOP RUN and fatal errors back to the caller. */
COBEXEC_API int cobol(const char *name, int count, ArgumentDescriptor *params, void *unused);
COBEXEC_API int cobol_no_stop(const char *name, int count, ArgumentDescriptor *params,
                              void *unused);
/* The COBOL exit code of the last call; with size > 0 the exit message is
 * copied into buffer (cut to size - 1 characters, always terminated). */
COBEXEC_API int cobol_exit_code(char *buffer, int size);
/* A routine CALL tries for names that no library routine answers, before
 * it searches for a program: argv[0] is the upper-case name, argv[1..] the
 * argument addresses. It returns 0 when it handled the call, a negative
 * value when it did not, a positive value to stop the run with that exit
 * code. Returns the routine installed before; null removes it. */
typedef int (*ZakSubRoutine)(int argc, void **argv);
COBEXEC_API ZakSubRoutine zak_register_sub(ZakSubRoutine routine);
/* CANCEL of one program, of all; zak_unload cancels and frees all,
 * whatever its arguments; zak_unload_all frees the logically cancelled. */
COBEXEC_API void zak_cancel(const char *name);
COBEXEC_API void zak_cancel_all(void);
COBEXEC_API void zak_unload(const char *name, int count);
COBEXEC_API void zak_unload_all(void);
/* One entry per nested embedded call: the call depth of the COBOL program
 * running when it came in; top index -1 when empty. */
COBEXEC_API extern int *CallDepthStack;
COBEXEC_API extern int CallDepthStackTop;
/* Pops every entry whose depth is at least depth. */
COBEXEC_API void AcleanupCallDepthStack(int depth);
/* Non-zero: a record of another size than the record's own (80 bytes) is
 * read through a copy of that size instead of being refused (0 by
 * default). */
COBEXEC_API extern int A_ignore_version;

/* ---- Jumping back across COBOL levels ----
 * zaksavenv saves the COBOL call state in the record and returns it; the
 * caller then does setjmp(record->buffer). zaklongjmp, from C code called
 * by COBOL programs below that point, leaves those programs and longjmps
 * to the buffer with 1. A record serves one zaklongjmp. */
typedef struct zak_jmp_buf {
  jmp_buf buffer;
  void *zak_state; /* the runtime's saved state; null when unused */
} zak_jmp_buf;
COBEXEC_API zak_jmp_buf *zaksavenv(zak_jmp_buf *record);
COBEXEC_API void zaklongjmp(zak_jmp_buf *record) __attribute__((noreturn));

/* ---- Error and exit procedures ----
 * Programs named by CBL_ERROR_PROC and CBL_EXIT_PROC, kept per run-unit
 * level. The name is given with its length; blanks are dropped. */
COBEXEC_API int cbl_error_proc(int remove, const char *name, int length);
/* 0-127 install with that priority, 254 remove (both 0); any other value
 * asks for the priority of that name (-1 among error procedures), 255 when
 * it is not installed. */
COBEXEC_API int cbl_exit_proc(int priority, const char *name, int length);
/* block: four 32-bit words, the first 16. 1009 bad block, 1006 outside an
 * exit procedure, else 0 with the return code in the second word. */
COBEXEC_API int cbl_get_exit_info(void *block);

COBEXEC_END_DECLS

#endif
