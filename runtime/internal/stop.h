// The stop family inside the runtime: the exported routines of
// cobexec/runtime.h, the interrupt requests and the shut-down state.
#pragma once

#include <stdarg.h>

#include "cobexec/runtime.h"

// Interrupt requests: 0 none, 1 kill, 2 synchronise files, 3 hang-up, 4 quit.
enum : int { INTRPT_NONE = 0, INTRPT_KILL = 1, INTRPT_SYNC = 2, INTRPT_HANGUP = 3, INTRPT_QUIT = 4 };
extern int A_intrpt;
// A file update is in progress: an interrupt waits for the interpreter.
extern int Afile_update_in_progress;
// The error procedures have been started for the pending stop.
extern int Ain_error_procedure;
constexpr int kErrorProcedureArgument = 326;
extern char error_procedure_argument[kErrorProcedureArgument];

// The message buffer of a stop; the shut-down may extend a message to it.
constexpr int kStopMessageSize = 3072;

void A_interrupt(void);
void A_hangup(void);
void zak_async_shutdown(void);
void A_quit(void);
void A_do_interrupt(void);

// The common body of the stop family.
void vstop_runtime(int with_error_procedures, int exit_code, int mode, const char *format,
                   va_list args);
// Lets the next stop through again: the shut-down clears it where it lets
// the user interface process messages before the exit, and a stop that gave
// control back (an embedded call, an error procedure) once it is over.
void Aclear_stop_guard(void);
// Whether a stop is under way (its guard is set).
bool Astop_in_progress(void);
// The ordered shut-down; message holds kStopMessageSize bytes.
void CommonShutdown(int exit_code, int mode, char *message);

// Where the error location report reads the running program. The program
// records install a provider; without one there is no COBOL program.
struct StopFrame {
  const char *program_name;
  const char *address;     // six hex digits
  const char *source_file; // null without debugging information
  int source_line;
};
// Fills up to max frames, innermost first; returns the number filled.
typedef int (*StopFrameProvider)(StopFrame *frames, int max);
StopFrameProvider Aset_stop_frame_provider(StopFrameProvider provider);
// Appends the error location report of frames to message (cut to size).
void Aappend_error_location(char *message, int size, const StopFrame *frames, int count);
// At most this many frames of a call chain are reported.
constexpr int kMaxReportedFrames = 8;
