// Routines and data of neighbouring subsystems that start-up and shut-down
// call, beyond those of neighbours.h. Until each subsystem is built, a
// minimal stand-in with the same name and form lives in the file named
// after it; the subsystem replaces it.
#pragma once

#include <stdint.h>

#include "cobexec/libcall.h"
#include "cobexec/runtime.h"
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

// ---- Program management: the memory size map (progmgmt.cpp) ----
// Blocks whose address a program takes, with their sizes, kept only while a
// display host is attached.
extern "C" void AMapMemorySize(void *address, long size);
extern "C" void AUnmapMemorySize(void *address);

// ---- Program management: exception conditions (exception.cpp) ----
// The state of the running program's exception condition with that key, 0
// when the program has none; performs the declarative of entry n.
int AGetExceptionCondition(int key);
void ASetExceptionCondition(int n);
// Raises condition n when the running program enables it: 1 when raised.
extern "C" int Araise_exception_condition(int n);

// ---- Runtime library routines (lib/stdlib.cpp; tables in cobexec/libcall.h) ----
void FreeCICSFPtrs(void);
void FreeMQSeriesFPtrs(void);
void Ai_random_stop(void);
#include "cobexec/mqcics.h"  // scd_dblog_sendcmd
int AGetPwdViaTermMgr(const char *title, const char *prompt, const char *text, char *answer);
void close_i_io_files(void);
struct CallParameter;
// The CICS and MQ dispatchers (lib/misc.cpp): 0 when the call was handled,
// -1 when CALL goes on as an ordinary CALL.
int CallCICS(const char *name, int count, CallParameter *arguments, int flags);
int CallMQSeries(const char *name, int count, CallParameter *arguments, int flags);

// ---- File I/O layer (fsi/) ----
#include "cobexec/fsi.h"  // i_init_cfg, i_sync, i_commit, vx_exam_args and the rest
// How often the file layer was asked to commit and to roll back (tests).
extern int Atransaction_commits;
extern int Atransaction_rollbacks;
extern int suppress_file_errors;
// Closes the byte-stream files at the end of the run (fsi/bytestream.h).
extern "C" int cbl_bytestream_exit(void);
#include "cobexec/xfd.h"  // A4ParseXFD, A4XFDFree, A4TestCOBOLCond

// ---- Screen manager (libzakterm): runtime/internal/neighbours.h ----

// ---- Runtime screen handling (screen/cgi/) ----
void ACSEExit(void);
void Ahtml_msg(const char *text);
void Aclear_conio_data(void);
struct WEVENT;
extern "C" {
// 1 when a mouse activation of the floating window may go on (eventually
// through its own thread's ACCEPT), 0 when it waits for its thread.
COBEXEC_API int AtestWindowActivation(int window);
// A control's event callback (runtime/screen/eventproc.cpp).
COBEXEC_API int Actl_event_proc(WEVENT *event);
}
int AcancelAcceptBeforeTime(void);

// ---- Debugger and diagnostics (debugger.cpp) ----
int init_debug(void); // 0 when the debugger cannot start
void shutdown_debug(void);
// While held (1), a close of the debugger's IDE link waits; releasing it
// (0) closes a link whose close waited.
void AdbgHoldIdeLink(int hold);
int AdumpRuntimeState(const char *reason, char *name_out);
// The source file and line of a code address of the running program
// (runtime/debug/dbgsyms.h): 1 found, 0 no file, -1 no line table.
int Atranslate_address(unsigned long address, const char **file, int *line, int load_header);
// The same for the program of a call-stack record, read from its object.
int Atranslate_program_address(struct ProgramRecord *program, unsigned long address, const char **file,
                               int *line);
#include "runtime/debug/profiler.h"  // the profiler
// The data monitors: after an instruction that may change a watched item,
// while the debugger is active.
void check_monitors(void);

// ---- Language bridges (bridges/hookmod.cpp, cblpython/) ----
// The portal's configuration directory into buffer (size bytes): its
// length, 0 when there is none.
extern "C" int _c2p_get_velnoria_path_conf(char *buffer, int size);
int exam_args(int argc, char **argv);
int AStartup(const char *program_name); // 0 to go on
int AShutdown(int fatal);
// The hook module's dispatcher, tried by CALL after the registered one:
// vector[0] the upper-case name, vector[1..] the argument addresses; 0
// handled, below 0 not handled here, above 0 stop with that exit code.
extern "C" int sub(int count, void **vector);
// The length of argument k (from 1) of the current dispatcher call, 0 past
// its arguments: sub reads its texts within their items.
long Asub_argument_length(int k);
// Calls a direct C routine with the first 5, 10, ... 30 of its words (the
// caller fills the rest with zeros); more than 30 end the run.
extern "C" long Acall_direct(void *routine, int count, long *words);
// "SYSTEM" of the hook module's routine table.
int call_system(const char *name, int argc, struct ArgumentDescriptor *args, int cancel_state);
// CALL "PYSCRIPT"'s run (cblpython/pyscript.cpp): the words, each ended by
// a NUL, the list by an empty word; 0, or -1 or -2 on failure.
extern "C" int PYSCRIPT(char *command_line);
extern "C" int UnloadPYSCRIPT(void);
void AInitJavaRuntime(void);
// C$JAVA's and C$PYTHON's entries: the routine name and its arguments; the
// method's result, -1 while no bridge is loaded.
struct ArgumentDescriptor;
int ACallJavaMethod(const char *name, int argc, struct ArgumentDescriptor *args);
int c_python(const char *name, int argc, struct ArgumentDescriptor *args);
void AUnloadJavaRuntime(void);

// ---- Other Parts of program management not built yet (progmgmt.cpp) ----
// Main-program loading, the libraries, unloading, the archive and the
// closing of files are CALL's (runtime/internal/call.h).
int load_main(const char *name, int count, char **values, const int *lengths, int mode,
              int check_only);
void load_libraries(void);
// zak_unload_all and zak_cancel_all: cobexec/runtime.h.
void Afree_all_programs(void);
void close_all_files(void);
void AinitArchive(void);
void AendArchive(void);
// The shared-code client (share/): the shut-down releases its memory and has
// the server unload every shared program.
void Ashare_release(void);
void Ashare_unload_all(void);
// The remote-call service (zakconnect.cpp): serves the client until it ends,
// then shuts the runtime down; the release of the remote-access client ends
// the service (response 26) and forgets its socket.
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
// The running program's name (null when none runs) and its address as the
// address routines give it.
const char *Arunning_program_name(void);
unsigned long Arunning_program_address(void);
// Whether the current thread runs a COBOL program, and whether that thread
// is one of the runtime's internal threads.
int Acurrent_thread_has_program(void);
