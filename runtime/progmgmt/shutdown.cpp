// The ordered shut-down of a run: exit procedures, the error location
// report, the message, the early return for embedding callers, then every
// piece taken down in order and the exit. Like the stop family this file
// can be left by a non-local jump or an exit: plain C, static buffers.
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "cobexec/osrt.h"
#include "kelmo/alloc.h"
#include "kelmo/clock.h"
#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "kelmo/jumpmark.h"
#include "kelmo/ldesc.h"
#include "kelmo/lstream.h"
#include "kelmo/message.h"
#include "kelmo/ptimer.h"
#include "kelmo/statusw.h"
#include "keldra/keldra.h"
#include "runtime/internal/callindex.h"
#include "runtime/progmgmt/clientlib.h"
#include "runtime/internal/errexit.h"
#include "runtime/internal/filestmt.h"
#include "runtime/internal/jumpframes.h"
#include "runtime/progmgmt/errfile.h"
#include "runtime/internal/options.h"
#include "runtime/internal/services.h"
#include "runtime/internal/startup.h"
#include "runtime/internal/stop.h"
#include "runtime/progmgmt/zakconnect.h"
#include "zakterm/menu.h"
#include "runtime/internal/msgtext.h"

namespace {

StopFrameProvider g_frames = nullptr;

bool plugin_mode() { return *Aui_w_plugin() || *Aui_w_activex(); }
bool error_file_in_use() { return AerrorFileName != nullptr; }

// Appends formatted text to message without passing size.
void append(char *message, int size, const char *format, ...) KELMO_PRINTF(3, 4);
void append(char *message, int size, const char *format, ...) {
  const size_t used = strnlen(message, static_cast<size_t>(size));
  if (used + 1 >= static_cast<size_t>(size)) return;
  va_list args;
  va_start(args, format);
  vsnprintf(message + used, static_cast<size_t>(size) - used, format, args);
  va_end(args);
}

// Appends a message-file text with up to four text arguments; the first
// null one ends them, so a placeholder beyond stands as written.
void append_positional(char *message, int size, const char *format, const char *a,
                       const char *b, const char *c, const char *d) {
  char text[A_MESSAGE_BUFFER];
  const int count = !a ? 0 : !b ? 1 : !c ? 2 : !d ? 3 : 4;
  msprintf(text, format, count, a, b, c, d);
  append(message, size, "%s", text);
}

void report_rollback_failure() {
  const int log_class = *Astdlib_f_log_errno();
  char detail[64] = "";
  if (log_class == 1) {
    const int file_class = *Astdlib_f_errno();
    const long secondary = file_class == 1 ? static_cast<long>(errno) : *Astdlib_f_int_errno();
    *Astdlib_f_int_errno() = secondary;
    if (secondary != 0)
      snprintf(detail, sizeof detail, ",%02d,%ld\n", file_class, secondary);
    else
      snprintf(detail, sizeof detail, ",%02d\n", file_class);
  }
  char status[16];
  snprintf(status, sizeof status, "%02d", log_class);
  cobexec::eprint_message(820, "Automatic rollback failed with status = %1%2\n", status, detail);
}

// The first line of the message (at most 255 characters) and the site
// details sent to the local log service.
void send_site_log(char *message) {
  char first[256];
  size_t n = strcspn(message, "\n");
  if (n > 255) n = 255;
  memcpy(first, message, n);
  first[n] = '\0';
  static const char *const kSettings[] = {"CODE_PREFIX", "FILE_PREFIX", "PG_SHORTLOGIN",
                                          "PG_AMBIENTE", "START_NAME"};
  append(message, kStopMessageSize, "\n");
  for (const char *name : kSettings) {
    const char *value = Agetenv(name); // set 0, else the environment
    append(message, kStopMessageSize, "%s: %s\n", name, value ? value : "");
  }
  char command[256] = "not available";
  const char *temp = Agetenv("TEMP");
  if (temp && *temp) {
    char path[1024];
    snprintf(path, sizeof path, "%s/cmdexe.txt", temp);
    void *f = os_fopen(path, "r", 0);
    if (f) {
      if (os_fgets(command, sizeof command, f)) command[strcspn(command, "\r\n")] = '\0';
      else snprintf(command, sizeof command, "not available");
      os_fclose(f);
    }
  }
  append(message, kStopMessageSize, "CMD: %s\nTHREAD(s): %d active\n", command, AThreadCount);
  const char *rest = message + n;
  if (*rest == '\n') ++rest;
  scd_dblog_sendcmd("ZakLF8", first, rest, 4);
}

void destroy_user_interface() {
  w_exit(w_canvas(3, nullptr, nullptr) ? 1 : 0);
  Aterminal_open = 0;
  if (!error_file_in_use()) RegisterEPrintf(nullptr);
}

void keep_exit_message(const char *message) {
  if (!message[0]) return;
  Afree(AcobolExitMessage, __FILE__, __LINE__, nullptr);
  const size_t n = strlen(message) + 1;
  AcobolExitMessage = static_cast<char *>(
      Amalloc(static_cast<unsigned>(n), 0, __FILE__, __LINE__, "shutdown message", nullptr));
  if (AcobolExitMessage) memcpy(AcobolExitMessage, message, n);
}

}  // namespace

StopFrameProvider Aset_stop_frame_provider(StopFrameProvider provider) {
  StopFrameProvider previous = g_frames;
  g_frames = provider;
  return previous;
}

void Aappend_error_location(char *message, int size, const StopFrame *frames, int count) {
  if (count > kMaxReportedFrames) count = kMaxReportedFrames;
  for (int i = 0; i < count; ++i) {
    const StopFrame &f = frames[i];
    const char *name = f.program_name ? f.program_name : "";
    const char *address = f.address ? f.address : "";
    if (i > 0) {
      append_positional(message, size, message_get(819, 0, "Called from %1 in %2\n"), address,
                        name, nullptr, nullptr);
    } else if (f.source_file && f.source_line > 0) {
      char line[16];
      snprintf(line, sizeof line, "%d", f.source_line);
      append_positional(message, size,
                        message_get(1797, 0, "COBOL error at %1 in %2\n(\"%3\", line %4)\n"),
                        address, name, f.source_file, line);
    } else {
      append_positional(message, size, message_get(818, 0, "COBOL error at %1 in %2\n"),
                        address, name, nullptr, nullptr);
    }
  }
}

void CommonShutdown(int exit_code, int mode, char *message) {
  if (ACGetValueShort("LOGICAL_CANCELS_TRACE", 0)) eputs("[LC] CommonShutdown()\n");
  if (Atrace_level > 2) {
    eputs("in CommonShutdown()\n");
    eprintf("   mode is %d\n", mode);
    eprintf("   full_msg is %s\n", message);
  }
  if (AcobolExitCode == 0) AcobolExitCode = exit_code == 254 ? 5 : 7;
  loop_exit_procedures();
  if (AcobolExitCode == 5 && !Acurrent_thread_has_program() && mode != A_STOP_ABEND)
    Acall_old_signal_handler(AcobolSignalNumber);
  if (Aoptions.keep_time) {
    const long hundredths = os_elapsed_since_start();
    eprintf("Total elapsed time = %ld.%02ld seconds\n", hundredths / 100, hundredths % 100);
  }
  // Stopped, not freed: the profile's trailer reads its interval and
  // usage times, and AfinishProfile frees it.
  if (Aprofile_timer) os_stop_periodic_timer(Aprofile_timer);
  ACSetValueBool("FILE_IO_PROCESSES_MESSAGES", 0, 0);
  const int quit_to_exit = ACGetValueShort("QUIT_TO_EXIT", 0);

  // Error location report.
  static StopFrame frames[kMaxReportedFrames];
  const bool report = (mode == A_STOP_FATAL || mode == A_STOP_ABEND) && Amain_loaded &&
                      g_frames && quit_to_exit != 9;
  const int frame_count = report ? g_frames(frames, kMaxReportedFrames) : 0;
  if (frame_count > 0) {
    Aappend_error_location(message, kStopMessageSize, frames, frame_count);
    if (ACGetValueBool("ZAK_DUMP", 0)) {
      char dump_name[1024];
      if (AdumpRuntimeState(message, dump_name))
        append_positional(message, kStopMessageSize,
                          message_get(1808, 0, "\nShutdown report placed in \"%1\""), dump_name,
                          nullptr, nullptr, nullptr);
    }
    if (ACGetValueShort("ORX_SCD_DBLOG", 0) == 1) send_site_log(message);
  }

  keep_exit_message(message);
  AOSExitCode = exit_code;

  const bool early = (plugin_mode() || Astop_run_returns) ? mode != A_STOP_UI_GONE
                                                          : mode == A_STOP_ABEND;
  // Shown once: a run with no stop point to go back to ends below.
  bool shown = false;
  if (early) {
    AprintShutdownError(message);
    shown = true;
    if (AcobolExitCode == 5 || AcobolExitCode == 6 || plugin_mode()) {
      zak_unload_all();
      Afree_all_programs();
      if (*Aui_w_activex()) shutdown_debug();
      if (plugin_mode()) ACDefaultVariables(0, 1);
      A_debug = Adbg_ready ? 1 : 0;
      A_intrpt = INTRPT_NONE;
    }
    if (mode == A_STOP_ABEND) return;
    // Back to the run's stop point; without one the run ends here.
    if (Asetjmp_find(kStopFrame)) Alongjmp(kStopFrame, 1);
  }

  ACSEExit();
  if (ACGetValueBool("ECN_3666", 0)) zak_cancel_all();
  zak_unload_all();
  if (ACGetValueBool("SHUTDOWN_FREES_PROGRAMS", 0) &&
      (!ACGetValueBool("SHUTDOWN_TESTS", 0) || (Amain_loaded && Acurrent_thread_has_program())))
    Afree_all_programs();
  Afree_call_index();
  Afree_threads();
  AExceptionExit();
  AfinishProfile();
  if (ACGetValueShort("LOGICAL_CANCELS_TRACE", 0))
    eputs("[LC] CommonShutdown() all programs freed\n");
  // The debugger goes now, but its IDE link stays until the end: it carries
  // the shut-down report and whatever the file closes have to say.
  AdbgHoldIdeLink(1);
  if (!*Aui_w_activex()) shutdown_debug();

  // User interface.
  const bool destroys_gui = ACGetValueBool("SHUTDOWN_DESTROYS_GUI", 0);
  if (destroys_gui && mode == A_STOP_UI_GONE) {
    destroy_user_interface();
  } else if (quit_to_exit != 9 &&
             (mode == A_STOP_NORMAL || mode == A_STOP_FATAL || mode == A_STOP_ORDERLY)) {
    if (Aterminal_open) w_set_print(0);
    ACSetValueBool("SCROLL", 0, 1);
    w_set_fgbg(Aexit_foreground, Aexit_background);
    if (message[0]) {
      const bool box = ACGetValueBool("SHUTDOWN_MESSAGE_BOX", 0);
      if (box && !shown) SpecialAprintShutdownError(message);
      if (destroys_gui) destroy_user_interface();
      if (!box && !shown) AprintShutdownError(message);
      Aterminal_open = 0;
      if (quit_to_exit != 0 && mode != A_STOP_ORDERLY) {
        ACSetValueShort("QUIT_MODE", 0, 0);
        ACSetValueShort("QUIT_TO_EXIT", 0, 9);
        w_menu(WMENU_SHOW, 0, 0, 0, nullptr, 0, 0);
        w_signal(0, reinterpret_cast<void *>(A_quit));
        Aclear_stop_guard();
        A_may_interrupt = 1;
        while (w_check_message(1) > 0) {
        }
      }
    } else if (destroys_gui) {
      const bool leave_cursor = ACGetValueBool("EXIT_CURSOR", 0) ||
                                (mode == A_STOP_FATAL && w_canvas(3, nullptr, nullptr));
      w_exit(leave_cursor ? 1 : 0);
      if (!error_file_in_use()) RegisterEPrintf(nullptr);
      Aterminal_open = 0;
    }
  } else if (Aui_w_application_host()[0]) {
    w_exit(0);
    Aterminal_open = 0;
  }

  Ashare_release();
  void **tee = Aui_w_teefile();
  if (*tee) {
    os_fclose(*tee);
    *tee = nullptr;
  }
  AUnloadJavaRuntime();

  // Files: errors here are reported but do not stop the shut-down.
  suppress_file_errors = 1;
  const int rolled_back = i_rollback(0);
  if (!rolled_back) report_rollback_failure();
  close_all_files();
  // What no program closed any more (their descriptors went with them
  // above) is closed by handle; a write-back that fails ends the run as a
  // file error would.
  if (!Aclose_files_left_open()) exit_code = 255;
  Ashare_unload_all();
  if (!Alog_shutdown() && rolled_back) report_rollback_failure();
  suppress_file_errors = 0;

  if (ACGetValueShort("MAX_ERROR_LINES", 0) && error_file_in_use())
    eputs(message_get(821, 0, "*** End of log ***\n"));

  AdbgHoldIdeLink(0);

  AShutdown(mode == A_STOP_FATAL);
  os_finish();
  const bool exits = mode == A_STOP_NORMAL || mode == A_STOP_FATAL || mode == A_STOP_SILENT;
  // The file tables go with the process; a shut-down that returns keeps
  // them for the run an embedding program may start again.
  if (exits) Ashutdown_files();
  eopen(nullptr, 0);
  ecleanup();
  // A shut-down that ends the process leaves the configuration store to the
  // exit: taking every variable apart is a walk of the whole store for
  // nothing. It is still taken apart when the process goes on (an embedding
  // program may start the runtime again), when the statistics file is asked
  // for (freeing writes it) and when the memory debugger lists what is left.
  const int collecting = ACCollectStats(1, 0);
  ACCollectStats(collecting, 0);
  const bool frees_store = !exits || collecting || Aget_memory_debug_flag();
  if (frees_store) ACFreeVariables(0);
  message_exit();
  AendArchive();
  FreeCICSFPtrs();
  FreeMQSeriesFPtrs();
  AFreeCmdLine();
  Aforget_options();
  // The store cannot start again in this process: a shut-down that returns
  // keeps it, so that an embedding program can start the runtime again.
  if (exits && frees_store) ACShutdown();
  message_exit();
  ASHLIB_RELEASE(AmainProgramLibraryHandle);
  AmainProgramLibraryHandle = 0;
  FreeClientFunctions();
  os_clear_std_streams();
  Ai_random_stop();
  Asetjmp_done();
  Aruntime_initialized = 0;
  Areset_startup();
  os_shutdown();
  if (Aget_memory_debug_flag()) Amem_dump(1);

  if (exits) os_exit(exit_code);
}

// ---- Showing a stop message ----

namespace {

// The text without its final newline, cut to the stop buffer.
void copy_without_newline(const char *text, char (&out)[kStopMessageSize]) {
  snprintf(out, sizeof out, "%s", text);
  const size_t n = strlen(out);
  if (n > 0 && out[n - 1] == '\n') out[n - 1] = '\0';
}

void to_error_output(const char *text) {
  eputs(text);
  eputs("\n");
  // With the user interface gone the runtime's printer is too: the IDE
  // still hears why the run stopped.
  const AEPrintfFunc printer = RegisterEPrintf(nullptr);
  RegisterEPrintf(printer);
  if (!printer) {
    static char line[kStopMessageSize + 2];
    snprintf(line, sizeof line, "%s\n", text);
    Aide_error_text(line);
  }
}

}  // namespace

extern "C" {

COBEXEC_API void AprintShutdownError(const char *text) {
  if (!text || !*text) return;
  static char copy[kStopMessageSize];
  copy_without_newline(text, copy);
  if (Acgi_mode) {
    if (error_file_in_use()) to_error_output(copy);
    else Ahtml_msg(copy);
  } else {
    // Only a user at the terminal can answer the box: with the input
    // redirected it would end at once and the message would be lost.
    const bool box = ACGetValueBool("SHUTDOWN_MESSAGE_BOX", 0) && Aterminal_open && isatty(0);
    const int shown = box ? w_message_box(copy, 512, nullptr) : 0;
    if (!shown || error_file_in_use()) to_error_output(copy);
  }
  // A remote caller learns why the runtime stopped.
  if (hZakRExecServerSocket) ZakConnectSendClientShutdownMessage(copy);
  if (ACGetValueBool("A_SYSLOG_ON_RUNTIME_ERROR", 0)) {
    const char *host = ACGetValueRaw("A_SYSLOG_HOSTNAME", 0);
    Aopenlog(host && *host ? host : nullptr, "ZAKCOBOL-NX", 0);
    if (error_file_in_use()) Asyslog(3, "%s\nError file: %s", copy, AerrorFileName);
    else Asyslog(3, "%s", copy);
  }
  // A stop that returns keeps running: the message must not wait in the
  // error stream's buffer.
  os_fflush(Aerror_stream());
}

COBEXEC_API void SpecialAprintShutdownError(const char *text) {
  if (!text || !*text) return;
  static char copy[kStopMessageSize];
  copy_without_newline(text, copy);
  if (Acgi_mode) {
    if (error_file_in_use()) to_error_output(copy);
    else Ahtml_msg(copy);
    return;
  }
  const bool host_without_socket = Aoptions.app_host && !Athin_is_socket_ready();
  const bool box = !host_without_socket && (Aoptions.app_host || isatty(0));
  const int shown = box ? w_message_box(copy, 512, nullptr) : 0;
  if (!shown || error_file_in_use()) to_error_output(copy);
  if (hZakRExecServerSocket) ZakConnectSendClientShutdownMessage(copy);
}

}  // extern "C"
