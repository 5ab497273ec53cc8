// CALL, CANCEL, EXIT PROGRAM and STOP RUN: main-program loading, the object
// libraries of a run, resolving a called name, the shared libraries CALL may
// reach, the runtime's archive and the call-stack reports.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "cobexec/runtime.h"
#include "kelmo/hash.h"
#include "kelmo/shlib.h"
#include "runtime/internal/program.h"

// ---- Call settings (ASetCallVariables keeps them) ----
struct CallConfig {
  uint8_t close_on_exit;
  uint8_t code_case;
  uint8_t recursion;
  uint8_t code_mapping;
  uint8_t recursion_data_global;
};
extern CallConfig AcallConfig;
extern short Acall_hash_size;

// Set just before a CALL that has ON EXCEPTION or ON OVERFLOW; taken and
// cleared by the CALL.
extern int Xcall_err_ok;
extern long AnCall;
extern int AdllCalled;
// The call in progress: 0 none, 1 COBOL program, 2 library routine, 3
// direct C routine.
struct CurrentCallRecord {
  long saved[2];
  void *intrinsic;
  uint8_t kind;
};
extern CurrentCallRecord CurrentCall;

// Longest called name kept (without its terminator).
constexpr int kCallNameMax = 266;

// ---- Program libraries ----
// One program or member of a library file, in file order.
struct ProgramLinkEntry {
  char name[32];
  int64_t offset;  // of the program's header, or of the member's data
  int64_t kind;    // 1 a COBOL program, else the member's kind
  int64_t size;
  int64_t date;
  AHashTable *entry_hash;  // the program's ENTRY points (version 52 and up)
};
static_assert(sizeof(ProgramLinkEntry) == (sizeof(void *) == 8 ? 72 : 68), "link entries are 72 bytes");
constexpr int64_t kLinkProgram = 1;

// The library list: holders linked through `next`, the runtime's own
// library first. A holder keeps filename, dir, link_table, link_count.
extern ProgramRecord *Alibrary_list;
// Adds a holder for a library named on the command line (kept after the
// runtime's own one).
int Aadd_library(const char *name);

// 1 loaded (or, check_only, found); 0 with the call error set.
int load_main(const char *name, int count, char **values, const int *lengths, int mode,
              int check_only);
// Opens an object file along CODE_PREFIX; the path found goes to buffer.
// Returns the descriptor, or -1 with call error 1.
int Acode_path_search(const char *name, char *buffer, size_t size);
// Builds the link table of count entries; 1, or 0 (call error 3 for a
// damaged library, 4 when memory runs out).
int read_library(int descriptor, ProgramLinkEntry **table, int *count, int expected);
void Afree_link_table(ProgramLinkEntry *table, int count);
void load_libraries(void);
// The library holder of a program member of that name (entry kind 0 any),
// its index and the entry point that matched; null when none does.
ProgramRecord *Afind_link_entry(const char *name, int *index, EntryPoint **entry, int kind);
void Afree_libraries(void);

// ---- CALL ----
int Acall_verb(int operand, const char *name, int flags, int call_id);
// The called name (at most kCallNameMax characters, no spaces) after
// CODE_MAPPING and CODE_CASE; buffer holds kCallNameMax + 1 bytes.
void Aload_call_name(int operand, const char *name, char *buffer);
void Atranslate_call_name(char *buffer, size_t size);
int try_calling(const char *name, int argc, CallParameter *args, int call_id, int keep);
void InformCallStatus(int status);
// The return-code word from the first two bytes of data segment 0
// (programs whose compat is below 20) and back.
void Aset_rtn_code(ProgramRecord *program);
void Astore_rtn_code(ProgramRecord *program);
// Pushes one CALL argument (Param): mode 0 by reference, 1 by content, 2 by
// value, 3 by value converted to a 4-byte binary.
void ApushParam(int operand, int mode);
// Clears the BY CONTENT copy offset and the BY VALUE slots of a new CALL.
void Areset_call_state(void);
// The current CALL's arguments of a program-thread record.
CallParameter *Acall_arguments(ProgramThreadInfo *record, int *count);
void Apop_call_arguments(ProgramThreadInfo *record);

// ---- CANCEL, EXIT PROGRAM, unload ----
void do_cancel(int operand);
void cancel_all(void);
void cancel_all_subsystem(int subsystem);
void cancl_pgm(const char *name, int all, int subsystem);
void refresh_mem(ProgramRecord *program, int close_mode, int keep);
void free_mem(ProgramRecord *program);
int exit_pgm(void);
// The EXIT PROGRAM statement: exit_pgm, unless it ends a nested run of
// paragraphs at its exit mark (it then does not return).
int exit_program_statement(void);
void FreeProgramsInThread(ThreadRecord *thread, int close_mode);
void AfreeAllPrograms(int free_settings);
// Logical-cancel mode of a call: LOGICAL_CANCELS, or the keep flag.
extern unsigned char Afreeing_all;
// Keeps a copy of the data as loaded, for a program that stays in memory
// when cancelled.
void Akeep_initial_data(ProgramRecord *program);
// CANCEL of a library routine: its cancel_state becomes 0.
void Aset_intrinsic_cancelled(const char *upper);
void Afree_all_programs(void);
// zak_unload_all and zak_cancel_all: cobexec/runtime.h.
void close_all_files(void);
void AendArchive(void);

// ---- Run units: CALL RUN, CHAIN, STOP RUN ----
// Saves the current run unit (1), or 0 with call error 4.
int Apush_run_stack(void);
// Restores the run unit below and makes its program the running one.
void Apop_run_stack(void);
// Ends every CALL RUN of the thread (its shut-down): the programs of each
// run unit are freed and the outermost run unit is left.
void Aend_run_units(ThreadRecord *thread);
// Active CALL RUNs of the current thread.
int Arun_stack_depth(void);
// Mode 0 CHAIN, 1 CHAIN whose name may end in switch settings ("/A"), 2
// CALL RUN. 1 when a new run unit was set up (the caller jumps to the
// run-unit or call-run frame), 0 when the statement did nothing.
int ChainProcedure(int operand, int mode);
int do_chain(int operand, int mode);
// STOP RUN: 1 when the innermost CALL RUN ended and its caller goes on, 0
// when the statement was illegal here; does not return when the run stops.
int do_stop(void);
// The end of the open transaction at STOP RUN: committed, or rolled back
// under STOP_RUN_ROLLBACK.
void Astop_run_transaction(void);
// Set to -1 by CHAIN (the exit marks of the replaced run unit are gone).
// Without ECN_1961 the exit mark of a nested run is this one global depth
// and the thread it belongs to; with it each thread keeps its own.
extern int Aexit_mark_depth;
extern AHandle Aexit_mark_thread;
// 1 when EXIT PROGRAM of the running program at its depth ends a nested
// run (its exit mark is set there).
int Aat_exit_mark(void);

// ---- Shared libraries ----
int AtestShared(const char *path, int need_extension, int user_flag, int cancel_flag);
// The first library of the list (in list order) that has the function.
void *Ashared_function(const char *name, int *cancelable);
// Releases the libraries CANCEL may release: all, or those named so.
void Ashared_release(const char *name);
int Ashared_list_exists(void);
void Afree_shared_list(void);
// DYNAMIC_FUNCTION_CALLS: whether the upper-case name matches a pattern;
// whether the list was ever set.
int Adynamic_function_match(const char *upper);
int Adynamic_functions_set(void);
// Replaces the patterns by those of value (null or blank: none).
void Aset_dynamic_functions(const char *value);
void Afree_dynamic_functions(void);

// ---- Archive and reports ----
void AinitArchive(void);
void AshutdownArchive(void);
typedef void (*ReportPrinter)(const char *line);
void ReportCallStack(ReportPrinter print, ThreadRecord *thread);
void ReportInactive(ReportPrinter print, ThreadRecord *thread);
void ReportThread(ReportPrinter print, ThreadRecord *thread);
void ReportThreads(ReportPrinter print);
void AreportLogicalCancels(void);

// The call-error text of code n: the runtime text TEXT_ n+5.
const char *Acall_error_text(int code);
