// The stop family: formatting the stop message, offering it to the error
// procedures, the internal-error and memory stops, the interrupt requests
// and the short stop. Every routine here can end in a non-local jump or an
// exit, so the file holds no object with a destructor (see the jump-mark
// rule in the support library's README): static buffers and plain C.
#include <ctype.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "cobexec/osrt.h"
#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "kelmo/jumpmark.h"
#include "kelmo/ldesc.h"
#include "kelmo/message.h"
#include "kelmo/statusw.h"
#include "runtime/progmgmt/clientlib.h"
#include "runtime/internal/errexit.h"
#include "runtime/internal/jumpframes.h"
#include "runtime/internal/options.h"
#include "runtime/internal/services.h"
#include "runtime/progmgmt/signals.h"
#include "runtime/internal/startup.h"
#include "runtime/internal/stop.h"

COBEXEC_API int AcobolExitCode = 0;
COBEXEC_API int AcobolSignalNumber = 0;
COBEXEC_API int AOSExitCode = 0;
COBEXEC_API char *AcobolExitMessage = nullptr;
COBEXEC_API int Astop_run_returns = 0;

int A_intrpt = INTRPT_NONE;
int Afile_update_in_progress = 0;
int Ain_error_procedure = 0;
char error_procedure_argument[kErrorProcedureArgument];

namespace {


int g_stop_guard = 0;
char g_message[kStopMessageSize];

bool plugin_mode() { return *Aui_w_plugin() || *Aui_w_activex(); }

// A message-file text: its first '%' is followed by a digit, and that digit
// by the end, a blank or a character that is neither letter nor digit.
bool is_positional(const char *format) {
  const char *p = strchr(format, '%');
  if (!p || !isdigit(static_cast<unsigned char>(p[1]))) return false;
  const unsigned char after = static_cast<unsigned char>(p[2]);
  return after == '\0' || after == ' ' || !isalnum(after);
}

// The stop family's argument list cannot tell its own length: a caller with
// a positional text passes as many texts as the text asks for (the
// runtime's own message-file texts are formatted before they come here,
// with the count of texts they really have).
int placeholders(const char *format) {
  int highest = 0;
  for (const char *p = strchr(format, '%'); p; p = strchr(p, '%')) {
    ++p;
    if (*p >= '1' && *p <= '6' && *p - '0' > highest) highest = *p - '0';
    if (*p == '%') ++p;
  }
  return highest;
}

void format_message(char *out, int size, const char *format, va_list args) {
  out[0] = '\0';
  if (!format) return;
  if (is_positional(format)) {
    char text[A_MESSAGE_BUFFER];
    mvsprintf(text, format, placeholders(format), args);
    snprintf(out, static_cast<size_t>(size), "%s", text);
  } else {
    vsnprintf(out, static_cast<size_t>(size), format, args);
  }
}

// Formats into a fixed buffer, cutting the text to its size.
__attribute__((format(printf, 3, 4))) void format_cut(char *out, size_t size, const char *format, ...) {
  va_list args;
  va_start(args, format);
  vsnprintf(out, size, format, args);
  va_end(args);
}

void trace(const char *format, int value) {
  if (Atrace_level > 2) eprintf(format, value);
}

// The error procedures get the message when any is installed at the current
// run-unit level; they run as COBOL programs after the yield, and the stop
// is completed by the STOP RUN that follows them. Returns only when there is no COBOL thread to run
// them, and the stop then goes on.
void offer_to_error_procedures(const char *message) {
  g_stop_guard = 0;
  if (Atrace_level > 2) eputs("in CallErrorProcedures()\n");
  if (!check_error_exit_procedures()) return;
  Ain_error_procedure = 1;
  const char *program = Arunning_program_name();
  // The procedures receive at most the argument's size: longer texts are cut.
  if (program && ACGetValueBool("INCLUDE_PGM_INFO", 0))
    format_cut(error_procedure_argument, sizeof error_procedure_argument, "%s:%06lx - %s", program,
               Arunning_program_address() & 0xFFFFFFUL, message);
  else
    format_cut(error_procedure_argument, sizeof error_procedure_argument, "%s", message);
  // The running program carries the procedures out: ErrorProc calls each
  // in turn, and its STOP RUN completes the stop.
  if (!Astart_error_procedures()) {
    Ain_error_procedure = 0;
    error_procedure_argument[0] = '\0';
    return;
  }
  AYield(0, nullptr, nullptr);
}

// Jumps back to the main loop's stop point when there is one; returns when
// there is none (the caller then ends the process instead).
void jump_to_stop_point() {
  if (Asetjmp_find(kStopFrame)) Alongjmp(kStopFrame, 1);
}

}  // namespace

void vstop_runtime(int with_error_procedures, int exit_code, int mode, const char *format,
                   va_list args) {
  if (!Aruntime_initialized) return;
  // A procedure of a run that is already ending does not start the stop
  // again: it ends, and the next procedure runs.
  if (in_error_or_exit_procedure == 1) Aresume_error_procedures();
  if (g_stop_guard) {
    if (in_error_or_exit_procedure == 2) Aend_exit_procedure_call();
    return;
  }
  g_stop_guard = 1;
  trace("in vstop_runtime()\n", 0);
  trace("   mode is %d\n", mode);
  if (mode == A_STOP_SILENT || mode == A_STOP_UI_GONE) {
    g_message[0] = '\0';
    CommonShutdown(exit_code, mode, g_message);
    g_stop_guard = 0;
    return;
  }
  format_message(g_message, sizeof g_message, format, args);
  if (with_error_procedures && !Ain_error_procedure && g_message[0])
    offer_to_error_procedures(g_message);
  g_stop_guard = 1;
  CommonShutdown(exit_code, mode, g_message);
  g_stop_guard = 0;
}

// The guard is the stop path's own; the shut-down clears it where it lets
// the user interface process messages before the exit.
void Aclear_stop_guard(void) { g_stop_guard = 0; }
bool Astop_in_progress(void) { return g_stop_guard != 0; }

extern "C" {

COBEXEC_API void stop_runtime(int exit_code, int mode, const char *format, ...) {
  va_list args;
  va_start(args, format);
  vstop_runtime(0, exit_code, mode, format, args);
  va_end(args);
}

COBEXEC_API void call_error_procedures(int exit_code, int mode, const char *format, ...) {
  va_list args;
  va_start(args, format);
  vstop_runtime(1, exit_code, mode, format, args);
  va_end(args);
}

COBEXEC_API void run_abort(const char *format, ...) {
  AcobolExitCode = 6;
  va_list args;
  va_start(args, format);
  vstop_runtime(1, 255, A_STOP_FATAL, format, args);
  va_end(args);
}

COBEXEC_API void call_error_procedures_2551(const char *format, ...) {
  va_list args;
  va_start(args, format);
  vstop_runtime(1, 255, A_STOP_FATAL, format, args);
  va_end(args);
}

// Messages 824 and 825 may come from the message file or a TEXT_nnn
// setting: they go through the counted formatter with their one text, never
// as a printf format.
COBEXEC_API void failure(int number) {
  char digits[16];
  snprintf(digits, sizeof digits, "%d", number);
  char text[A_MESSAGE_BUFFER];
  msprintf(text, message_get(824, 0, "*** Internal error #%1 ***\n"), 1, digits);
  run_abort("%s", text);
}

// A fault before the runtime is up must still end the process: a signal
// handler that returned would only run into the same fault again.
static void fault_stop(const char *text) {
  if (!Aruntime_initialized) {
    eputs(text);
    os_stop(255);
  }
  run_abort("%s", text);
}

COBEXEC_API void Amemory_error(void) {
  fault_stop(message_get(822, 0, "Memory access violation\n"));
}

COBEXEC_API void Abus_error(void) {
  fault_stop(message_get(823, 0, "Memory alignment error\n"));
}

COBEXEC_API void Amem_failure(void) {
  eputs(message_get(827, 0, "*** Out of Memory ***\n"));
  os_stop(255);
}

COBEXEC_API void kill_runtime(void) {
  const char *name = Arunning_program_name();
  char text[A_MESSAGE_BUFFER];
  msprintf(text, message_get(825, 0, "*** Program %1 killed by user ***\n"), 1, name ? name : "");
  stop_runtime(254, A_STOP_NORMAL, "%s", text);
}

COBEXEC_API void zak_shutdown(int cursor_flag) {
  if (!Aruntime_initialized) return;
  if (Atrace_level > 2) eputs("in zak_shutdown()\n");
  if (Ain_error_procedure && error_procedure_argument[0]) {
    if (Atrace_level > 2) eputs("   calling run_abort from zak_shutdown\n");
    run_abort("%s", error_procedure_argument);
    return;
  }
  Astop_run_returns = 0;
  ACSetValueBool("EXIT_CURSOR", 0, cursor_flag);
  stop_runtime(0, A_STOP_ORDERLY, nullptr);
}

COBEXEC_API void zak_abend(int signal_number) {
  if (Atrace_level > 2) eprintf("zak_abend(%d)\n", signal_number);
  if (AsignalsRegistered) {
    if (Atrace_level > 2) eputs("\tsignal handlers are active!\n");
    return;
  }
  if (signal_number >= 0) {
    AcobolSignalNumber = signal_number;
    AcobolExitCode = 5;
  }
  switch (signal_number) {
    case 4: case 8: case 11: case 31:
      stop_runtime(254, A_STOP_ABEND, "%s", message_get(822, 0, "Memory access violation\n"));
      break;
    case 7:
      stop_runtime(254, A_STOP_ABEND, "%s", message_get(823, 0, "Memory alignment error\n"));
      break;
    default:
      stop_runtime(254, A_STOP_ABEND, nullptr);
      break;
  }
}

COBEXEC_API void os_stop(int exit_code) {
  if (plugin_mode() || Astop_run_returns) {
    if (AcobolExitCode == 0) AcobolExitCode = 6;
    // Nowhere to give control back to: end the process below instead of
    // jumping to a stop point that does not exist.
    jump_to_stop_point();
  }
  Ashare_release();
  os_finish();
  w_exit(0);
  Aterminal_open = 0;
  message_exit();
  FreeCICSFPtrs();
  FreeMQSeriesFPtrs();
  ASHLIB_RELEASE(AmainProgramLibraryHandle);
  AmainProgramLibraryHandle = 0;
  FreeClientFunctions();
  Aruntime_initialized = 0;
  os_shutdown();
  os_exit(exit_code);
  _exit(exit_code); // os_exit does not come back; this keeps the promise
}

}  // extern "C"

// ---- Interrupt requests ----

namespace {

// Acting at once is safe unless interpreted code runs while it may not be
// interrupted, or a file update is in progress; the interpreter then acts
// at its next check (A_debug).
void act_unless_busy() {
  if ((Ain_interpreter && !A_may_interrupt) || Afile_update_in_progress) return;
  A_do_interrupt();
}

}  // namespace

void A_interrupt(void) {
  if (Adbg_ready) {
    Asig_break();
    return;
  }
  if (Xconfig.safe_mode > 0) return;
  A_debug = 1;
  A_intrpt = INTRPT_KILL;
  act_unless_busy();
}

void A_hangup(void) {
  ACSetValueBool("SHUTDOWN_MESSAGE_BOX", 0, 0);
  A_debug = 1;
  A_intrpt = INTRPT_HANGUP;
  act_unless_busy();
}

void zak_async_shutdown(void) {
  A_debug = 1;
  A_intrpt = INTRPT_QUIT;
  act_unless_busy();
}

void A_quit(void) {
  A_debug = 1;
  A_intrpt = INTRPT_QUIT;
  act_unless_busy();
  w_signal(0, reinterpret_cast<void *>(2));
}

void A_do_interrupt(void) {
  const int request = A_intrpt;
  A_intrpt = INTRPT_NONE;
  A_debug = Adbg_ready ? 1 : 0;
  switch (request) {
    case INTRPT_KILL:
      kill_runtime();
      break;
    case INTRPT_SYNC:
      i_sync(1);
      break;
    case INTRPT_HANGUP:
      stop_runtime(254, A_STOP_SILENT, nullptr);
      break;
    case INTRPT_QUIT:
      stop_runtime(254, A_STOP_NORMAL, nullptr);
      break;
    default:
      break;
  }
}
