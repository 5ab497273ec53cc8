// Error and exit procedures: COBOL programs installed to run when the run
// ends with a fatal error (error procedures, newest first) or whenever it
// ends (exit procedures, by priority), kept per run-unit level; the
// interpreter's ErrorProc sub-operation that calls them one by one.
//
// The fatal stops here and the procedure calls can leave through the stop
// jumps: no object with a destructor.
#include <stddef.h>
#include <string.h>
#include <strings.h>

#include "cobexec/interp.h"
#include "kelmo/alloc.h"
#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "kelmo/statusw.h"
#include "runtime/internal/call.h"
#include "runtime/internal/errexit.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/operand.h"
#include "runtime/internal/program.h"
#include "runtime/internal/services.h"
#include "runtime/internal/startup.h"
#include "runtime/internal/stop.h"

int in_error_or_exit_procedure = 0;

namespace {

// One installed procedure: 24 bytes of fixed part, then the name.
struct ProcedureEntry {
  ProcedureEntry *next;
  int32_t priority;  // -1 error procedure, 0 to 127 exit procedure
  int32_t level;     // run-unit level that installed it
  char name[1];      // without blanks, NUL-terminated
};
static_assert(offsetof(ProcedureEntry, name) == (sizeof(void *) == 8 ? 16 : 12), "name follows next, priority and level");
constexpr unsigned kEntryFixedSize = 24;

constexpr int kErrorPriority = -1;
constexpr int kRemoveExit = 254;
constexpr int kNotInstalled = 255;
constexpr int kExitInfoBadBlock = 1009;
constexpr int kExitInfoNotInExit = 1006;
constexpr int kStateNone = 0, kStateError = 1, kStateExit = 2;

ProcedureEntry *g_list = nullptr;  // newest first
int g_installed = 0;
int g_level = 0;
ProcedureEntry *g_calling = nullptr;  // taken out of the list, freed at the next take
int g_called = 0;
// The return code of the run when its exit procedures began.
long g_exit_return_code = 0;

// The ErrorProc sequence of the fatal-error path: Ext2 ErrorProc with main
// operand 0, then STOP RUN. The loop fetches three bytes per instruction,
// so the tail is padding that is never executed.
unsigned char g_fatal_sequence[] = {126, 66, 0, 88, 0, 0, 0, 0, 0};
// The program-thread record that runs the sequence.
ProgramThreadInfo *g_sequence_owner = nullptr;

bool is_error(const ProcedureEntry *e) { return e->priority == kErrorPriority; }

void free_entry(ProcedureEntry *e) { Afree(e, __FILE__, __LINE__, nullptr); }

void free_everything() {
  while (g_list) {
    ProcedureEntry *next = g_list->next;
    free_entry(g_list);
    g_list = next;
  }
  g_installed = 0;
  if (g_calling) free_entry(g_calling);
  g_calling = nullptr;
}

// Every failure of this file: the procedures go, and the run stops.
void errexit_fatal(const char *message) {
  free_everything();
  in_error_or_exit_procedure = kStateNone;
  // While the run is already ending the stop cannot start again: the
  // message still reaches the error output, and the run ends as it was.
  if (Astop_in_progress()) {
    eputs(message);
    return;
  }
  stop_runtime(1, A_STOP_FATAL, "%s", message);
  // A stop that returns anyway: the caller gives up its work.
}

// The name without blanks (and without anything after a NUL).
size_t squeeze(const char *name, int length, char *out, size_t size) {
  size_t n = 0;
  for (int i = 0; name && i < length && name[i] && n + 1 < size; ++i)
    if (name[i] != ' ') out[n++] = name[i];
  out[n] = '\0';
  return n;
}

// A new entry for name at the current level, or null after the fatal stop.
ProcedureEntry *make_entry(const char *name, int length, int priority) {
  const size_t room = length > 0 ? static_cast<size_t>(length) + 1 : 1;
  auto *e = static_cast<ProcedureEntry *>(Amalloc(static_cast<unsigned>(kEntryFixedSize + room), 0, __FILE__,
                                                  __LINE__, "error or exit procedure", nullptr));
  if (!e) {
    errexit_fatal("Insufficient memory for error and exit procedures\n");
    return nullptr;
  }
  e->next = nullptr;
  e->priority = priority;
  e->level = g_level;
  squeeze(name, length, e->name, room);
  if (Apgm && Apgm->version < 51) {
    free_entry(e);
    errexit_fatal("Error and exit procedures not implemented before version 5.1\n");
    return nullptr;
  }
  return e;
}

bool same_procedure(const ProcedureEntry *a, const ProcedureEntry *b) {
  return a->level == b->level && is_error(a) == is_error(b) && strcasecmp(a->name, b->name) == 0;
}

// Unlinks and frees an installed entry that is the same procedure as e.
void remove_same(const ProcedureEntry *e) {
  for (ProcedureEntry **at = &g_list; *at; at = &(*at)->next)
    if (same_procedure(*at, e)) {
      ProcedureEntry *found = *at;
      *at = found->next;
      free_entry(found);
      --g_installed;
      return;
    }
}

// Puts e first; 0, or -1 after the fatal stop for too many.
int install(ProcedureEntry *e) {
  if (++g_installed > Amax_error_exit_procs()) {
    free_entry(e);
    errexit_fatal("Too many error and exit procedures installed\n");
    return -1;
  }
  e->next = g_list;
  g_list = e;
  return 0;
}

// Takes e out of the list (it becomes the entry being called).
void take(ProcedureEntry *e) {
  for (ProcedureEntry **at = &g_list; *at; at = &(*at)->next)
    if (*at == e) {
      *at = e->next;
      --g_installed;
      break;
    }
  e->next = nullptr;
  g_calling = e;
}

// Counts one more call; false after the fatal stop for too many.
bool count_call() {
  if (++g_called > Amax_error_exit_procs()) {
    errexit_fatal("Too many error and exit procedures called\n");
    return false;
  }
  return true;
}

void free_called_last() {
  if (g_calling) free_entry(g_calling);
  g_calling = nullptr;
}

}  // namespace

int Amax_error_exit_procs(void) {
  const int max = ACGetValueShort("MAX_ERROR_AND_EXIT_PROCS", 0);
  return max > 0 ? max : 0;
}

int run_unit_level(int delta) { return g_level += delta; }

extern "C" {

COBEXEC_API int cbl_error_proc(int remove, const char *name, int length) {
  ProcedureEntry *e = make_entry(name, length, kErrorPriority);
  if (!e) return 0;
  remove_same(e);
  if (remove) {
    free_entry(e);
    return 0;
  }
  install(e);
  return 0;
}

COBEXEC_API int cbl_exit_proc(int priority, const char *name, int length) {
  if ((priority >= 0 && priority <= 127) || priority == kRemoveExit) {
    ProcedureEntry *e = make_entry(name, length, priority == kRemoveExit ? 0 : priority);
    if (!e) return 0;
    remove_same(e);
    if (priority == kRemoveExit) {
      free_entry(e);
      return 0;
    }
    install(e);
    return 0;
  }
  // A query: among the error procedures for -1, else among the exit ones.
  char wanted[1024];
  squeeze(name, length, wanted, sizeof wanted);
  const bool error_kind = priority == kErrorPriority;
  for (const ProcedureEntry *e = g_list; e; e = e->next)
    if (e->level == g_level && is_error(e) == error_kind && strcasecmp(e->name, wanted) == 0)
      return e->priority;
  return kNotInstalled;
}

COBEXEC_API int cbl_get_exit_info(void *block) {
  if (!block) return kExitInfoBadBlock;
  // Four 32-bit words in the machine's order, as a C caller lays them out.
  int32_t words[4];
  memcpy(words, block, sizeof words);
  if (words[0] != 16) return kExitInfoBadBlock;
  if (in_error_or_exit_procedure != kStateExit) return kExitInfoNotInExit;
  words[1] = static_cast<int32_t>(g_exit_return_code);
  words[2] = 0;
  words[3] = 4;
  memcpy(block, words, sizeof words);
  return 0;
}

}  // extern "C"

void cbl_error_proc_remove_all(void) {
  for (ProcedureEntry **at = &g_list; *at;) {
    ProcedureEntry *e = *at;
    if (is_error(e) && e->level == g_level) {
      *at = e->next;
      free_entry(e);
      --g_installed;
    } else {
      at = &e->next;
    }
  }
}

int check_error_exit_procedures(void) {
  int found = 0;
  for (const ProcedureEntry *e = g_list; e; e = e->next) {
    if (e->level != g_level) continue;
    if (is_error(e)) return 2;
    found = 1;
  }
  return found;
}

const char *first_error_procedure(void) {
  free_called_last();
  for (ProcedureEntry *e = g_list; e; e = e->next) {
    if (!is_error(e) || e->level != g_level) continue;
    take(e);
    in_error_or_exit_procedure = kStateError;
    if (!count_call()) return nullptr;
    return e->name;
  }
  in_error_or_exit_procedure = kStateNone;
  return nullptr;
}

const char *first_exit_procedure(void) {
  free_called_last();
  ProcedureEntry *best = nullptr;
  // Newest first: a later entry replaces the best only with a lower number,
  // so of equal numbers the most recently installed wins.
  for (ProcedureEntry *e = g_list; e; e = e->next)
    if (!is_error(e) && e->level == g_level && (!best || e->priority < best->priority)) best = e;
  if (!best) {
    cbl_error_proc_remove_all();
    in_error_or_exit_procedure = kStateNone;
    return nullptr;
  }
  if (in_error_or_exit_procedure != kStateExit) g_exit_return_code = *Astdlib_return_code();
  take(best);
  in_error_or_exit_procedure = kStateExit;
  if (!count_call()) return nullptr;
  return best->name;
}

void loop_exit_procedures(void) {
  // The procedures' own calls must not change what the run reports about
  // its end.
  const int exit_code = AcobolExitCode, signal_number = AcobolSignalNumber;
  const int64_t return_code = *Astdlib_return_code();
  while (const char *name = first_exit_procedure()) {
    zak_cobol_info info;
    memset(&info, 0, sizeof info);
    info.a_cobol_info_size = sizeof info;
    info.pgm_name = name;
    zak_cobol(&info);
  }
  AcobolExitCode = exit_code;
  AcobolSignalNumber = signal_number;
  *Astdlib_return_code() = return_code;
}

// ---- The interpreter's ErrorProc and the fatal-error path ----

namespace {

// The running program's pending CALL arguments emptied, then one argument:
// the error-procedure argument (325 bytes, alphanumeric). A program without
// a parameter area calls the procedure without it.
void push_error_argument(ProgramThreadInfo *r) {
  if (!r || !r->use_set || !r->program) return;
  uint16_t top, base;
  memcpy(&base, r->use_set + 2, 2);
  top = base;
  const uint32_t area = r->program->use_acpt_size;
  const uint32_t capacity = area > 16 ? (area - 16) / static_cast<uint32_t>(sizeof(CallParameter)) : 0;
  if (top < capacity) {
    auto *entries = reinterpret_cast<CallParameter *>(r->use_set + 16);
    CallParameter &e = entries[top];
    e = CallParameter{};
    e.address = reinterpret_cast<unsigned char *>(error_procedure_argument);
    e.length = kErrorProcedureArgument - 1;
    e.type = Atype_map[OP_ALPHANUM];
    ++top;
  }
  memcpy(r->use_set, &top, 2);
}

}  // namespace

int Aerror_procedure_op(int) {
  if (*Astdlib_return_code() == 0) {
    cbl_error_proc_remove_all();
    in_error_or_exit_procedure = kStateNone;
    return 0;
  }
  const char *name = first_error_procedure();
  if (!name) return 0;
  if (Atrace_level > 2) eprintf("calling error procedure %s\n", name);
  g_sequence_owner = ApPTInfo;
  Areset_call_state();
  push_error_argument(ApPTInfo);
  // This instruction runs again when the procedure returns.
  APgmPC -= 3;
  Acall_verb(0, name, 0, 0);
  Ainterp_bind();
  AYield(0, nullptr, nullptr);
  return 0;
}

bool Astart_error_procedures(void) {
  if (!ApPTInfo || !Apgm || !Ainterp) return false;
  g_sequence_owner = ApPTInfo;
  APgmPC = g_fatal_sequence;
  SyncPgm();
  *Astdlib_return_code() = 1;
  return true;
}

void Aresume_error_procedures(void) {
  ProgramThreadInfo *owner = g_sequence_owner;
  if (in_error_or_exit_procedure != kStateError || !owner || !owner->program) return;
  // Leave every program the procedure entered, down to the one that runs
  // the sequence.
  while (ApPTInfo && ApPTInfo != owner) {
    const int depth = ApPTInfo->depth & 0x7FFF;
    exit_pgm();
    if (ApPTInfo && ApPTInfo != owner && (ApPTInfo->depth & 0x7FFF) >= depth) RemovePgmFromCallList();
  }
  if (ApPTInfo != owner) return;
  CopyToRunPgm(owner->program);
  APgmPC = g_fatal_sequence;
  SyncPgm();
  Ainterp_bind();
  // The remaining procedures still run.
  *Astdlib_return_code() = 1;
  Aclear_stop_guard();
  AYield(0, nullptr, nullptr);
}
