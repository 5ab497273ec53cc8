// Start-up state that the stop path and the other Parts read.
#pragma once

#include "kelmo/list.h"
#include "kelmo/ptimer.h"
#include "kelmo/shlib.h"
#include "runtime/internal/thread.h"

extern int Aruntime_initialized;
extern int Aterminal_open; // the screen manager owns the terminal
extern int Amain_loaded;
extern int Atrace_level;   // A_TRACE
extern int Astartup_result; // 0 while start-up has not completed
extern SharedLibrary AmainProgramLibraryHandle;
extern const char *argv0;
constexpr int kCmdLineSize = 1024;
extern char Acmd_line[kCmdLineSize];
// The no-console decision of start-up ("-b" and its exceptions).
extern int Ano_console;
// CGI mode (option "-f" or A_CGI above 0).
extern int Acgi_mode;
// The colours the screen manager leaves the terminal in at the end.
extern int Aexit_foreground;
extern int Aexit_background;
// The profiler's periodic timer ("-p"), 0 when not profiling.
extern PeriodicTimer Aprofile_timer;
// The external file handler interface is initialised (end of start-up).
extern int Aexfh_initialized;

// The copy of the command line: at most this many argument pointers.
constexpr int kMaxCmdLineArgs = 100;
// Copies argc words into one buffer; the support library's saved count and
// vector point at the copy. Words beyond kMaxCmdLineArgs are dropped (the
// count is cut). 1 on success, 0 when memory ran out.
int Acopy_cmd_line(int argc, char **argv);
// Frees both command-line buffers (shut-down).
void AFreeCmdLine(void);
// Joins argv[0..count) with one blank into Acmd_line (blank-filled, cut).
void Afill_cmd_line(int count, char **words);

// "/tmp/.zakdbg": the seconds to wait, or 0 (the file is missing, not ours
// or root's, or holds no number).
int Adebug_wait_seconds(const char *path);
void debug_wait(void);

// The program name of argv[*index] (then *index moves on), folded by
// CODE_CASE; else DEFAULT_PROGRAM. A static buffer.
const char *Aget_program_name(int argc, char **argv, int *index);
// Loads the main program; a failure stops the run (255, mode 1).
void Aload_program(const char *name, int argc, char **argv, int index);
// The window title of a program name: base name without its last extension,
// lower case with the first letter upper-cased; "" for "cbl.out".
void Aprogram_title(const char *name, char *title, int size);

// Frees the thread records, the thread list and the queues (shut-down).
void Afree_threads(void);
// Forgets that start-up ran, so that the runtime can start again.
void Areset_startup(void);
