// Routines and data of neighbouring subsystems that start-up and shut-down
// call, beyond those of neighbours.h. Until each subsystem is built, a
// minimal stand-in with the same name and form lives in the file named
// after it; the subsystem replaces it.
#pragma once

#include <stdint.h>

#include "cobexec/libcall.h"
#include "runtime/internal/neighbours.h"

// ---- Interpreter core (interp.cpp) ----
// Runs the current program (1: the main program, until the run ends).
void run_pgm(int outermost);
void init_convert(void);
// Yields to the scheduler with the wait state, resume routine and argument.
void AYield(int wait_state, void (*resume)(void *), void *argument);
// The general item conversion handed to the remote-access client (move.cpp).
#include "runtime/internal/move.h"
// Set to make the interpreter look at a pending interrupt at its next
// instruction; whether it may be interrupted now; whether interpreted code
// is running at all.
extern int A_debug;
extern int A_may_interrupt;
extern int Ain_interpreter;

// ---- Program management: exception conditions (progmgmt.cpp) ----
// The state of the running program's exception condition with that key, 0
// when the program has none; performs the declarative of entry n.
int AGetExceptionCondition(int key);
void ASetExceptionCondition(int n);

// ---- Runtime library routines (lib/stdlib.cpp; tables in cobexec/libcall.h) ----
void FreeCICSFPtrs(void);
void FreeMQSeriesFPtrs(void);
void Ai_random_stop(void);
int scd_dblog_sendcmd(const char *function, const char *first_line, const char *text, int kind);
int AGetPwdViaTermMgr(char *buffer, int size, const char *prompt);
void close_i_io_files(void);
struct CallParameter;
// The CICS and MQ dispatchers: 0 when the call was handled, 255 when not.
int CallCICS(const char *name, int count, CallParameter *arguments, int flags);
int CallMQSeries(const char *name, int count, CallParameter *arguments, int flags);

// ---- File I/O layer (fsi/) ----
#include "cobexec/fsi.h"  // i_init_cfg, i_sync, i_commit, vx_exam_args and the rest
// How often the file layer was asked to commit and to roll back (tests).
extern int Atransaction_commits;
extern int Atransaction_rollbacks;
extern int suppress_file_errors;
void cbl_bytestream_exit(void);
int A4XFDFree(void);
int A4ParseXFD(void);
int A4TestCOBOLCond(void);

// ---- Screen manager (scrmgr.cpp) ----
// 0, or a failure kind (1 no TERM, 5 no memory, ...).
int w_init(const char *mode);
void w_init_cfg(void);
struct TerminalInfo {
  unsigned char graphical_host;
  unsigned char reserved[63];
};
void w_terminal(TerminalInfo *info);
void w_mouse(int operation, int argument);
int w_keybuf(int operation, const char *name, int argument);
void w_set_wind_fg(int colour);
void w_set_wind_bg(int colour);
void w_set_print(int on);
int w_menu(int operation, void *argument);
int w_context(int operation, int context, int argument);
void w_exit(int mode);
void *w_signal(int index, void *handler);
int w_check_message(int process);
int wb_input_to_pipe(void);
// The previous routine of the hook; with a null name, the name of the first
// hook still empty (null when all are filled).
void *AUIRegisterProcedure(const char *name, void *routine);
// The screen manager's error-text buffer (kinds 2 to 4 of w_init).
const char *Aui_w_errmsg(void);
unsigned char *Aui_w_plugin(void);
unsigned char *Aui_w_activex(void);
char *Aui_w_application_host(void);
char *Aui_w_main_title(void); // 256 bytes
// Hook slots the runtime fills.
void **Aui_w_timer_cancelled(void);
void **Aui_w_set_obj_exception(void);
void **Aui_w_activate_ok(void);
void **Aui_w_error_text(void);
void **Aui_w_immediate_shutdown(void);
// Input and output are files, not a terminal (no-console runs).
void Aui_w_set_file_io(int on);

// ---- Text-terminal controls (scrmgr.cpp) ----
// w_canvas is declared in neighbours.h; operation 3 answers whether a main
// canvas exists.

// ---- Runtime screen handling (rtscreen.cpp) ----
void ACSEExit(void);
void Ahtml_msg(const char *text);
void Aclear_conio_data(void);
int AtestWindowActivation(void);
int Actl_event_proc(void);
int AcancelAcceptBeforeTime(void);

// ---- Thin-client display (thinclient.cpp) ----
void Athin_set_socket(void *socket);
void Athin_send_saved_config_settings(void);
int Athin_is_socket_ready(void);
void Athin_send_host_info(void);

// ---- Debugger and diagnostics (debugger.cpp) ----
int init_debug(void); // 0 when the debugger cannot start
void shutdown_debug(void);
int AdumpRuntimeState(const char *reason, char *name_out);
int Atranslate_address(void *address, char *file_out, int *line_out, int mode);
void AprofileTickOccurred(int type);
const char *AGetProfileFilename(const char *name, int size, int make);
void AprintProfileHeader(void);
void AfinishProfile(void);
// The data monitors: after an instruction that may change a watched item,
// while the debugger is active.
void check_monitors(void);

// ---- Language bridges (bridges.cpp) ----
int exam_args(int argc, char **argv);
int AStartup(const char *program_name); // 0 to go on
void AShutdown(int fatal);
void AInitJavaRuntime(void);
void AUnloadJavaRuntime(void);

// ---- Other Parts of program management not built yet (progmgmt.cpp) ----
// Main-program loading, the libraries, unloading, the archive and the
// closing of files are CALL's (runtime/internal/call.h).
int load_main(const char *name, int count, char **values, const int *lengths, int mode,
              int check_only);
void load_libraries(void);
void zak_unload_all(void);
void zak_cancel_all(void);
void Afree_all_programs(void);
void close_all_files(void);
void AinitArchive(void);
void AendArchive(void);
void Ashare_release(void);
void Ashare_unload_all(void);
int ZakConnectProcessClientRequests(void);
void AshutdownRemoteService(void);
// Error and exit procedures (run-unit level).
int check_error_exit_procedures(void);
void loop_exit_procedures(void);
// The next exit procedure to call, or null.
const char *first_exit_procedure(void);
// 0 none, 1 an error procedure runs, 2 an exit procedure runs.
extern int in_error_or_exit_procedure;
// Adds delta to the run-unit level (one per active CALL RUN); the new level.
int run_unit_level(int delta);
// The routine stored in the hook of that name (screen-manager stand-in; tests).
void *Aui_hook(const char *name);
// The screen manager's own window state that program management sets.
// The screen manager's font routine (one of the client's callbacks).
int w_font(void);
// The running program's name (null when none runs) and its address as the
// address routines give it.
const char *Arunning_program_name(void);
unsigned long Arunning_program_address(void);
// Whether the current thread runs a COBOL program, and whether that thread
// is one of the runtime's internal threads.
int Acurrent_thread_has_program(void);
