// Run units: CALL RUN starts a new run unit on top of the current one, CHAIN
// replaces the run unit by a new main program, STOP RUN ends the innermost
// run unit (the process when it is the outermost); and the closing of files
// at the shut-down.
//
// CALL RUN and STOP RUN leave through the jump frames of run_pgm: nothing
// here holds an object with a destructor.
#include <ctype.h>
#include <string.h>

#include "cobexec/interp.h"
#include "cobexec/xconfig.h"
#include "kelmo/alloc.h"
#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "kelmo/list.h"
#include "kelmo/message.h"
#include "kelmo/statusw.h"
#include "runtime/internal/call.h"
#include "runtime/internal/filestmt.h"
#include "runtime/internal/perform.h"
#include "runtime/internal/rtchecks.h"
#include "runtime/internal/services.h"
#include "runtime/internal/startup.h"
#include "runtime/internal/stop.h"
#include "runtime/internal/sortstmt.h"
#include "runtime/internal/thread.h"
#include "zakterm/menu.h"

namespace {

// One active CALL RUN: what the calling run unit gets back when it ends.
struct RunUnitNode {
  RunUnitNode *previous;
  ProgramRecord *head_pgm;
  ProgramRecord *this_pgm;
  AexternTable *externs;
  unsigned char *perform_top;
  void *call_list;
  AList *program_list;
};

constexpr int kErrMemory = 4;
constexpr int kErrMultithreaded = 22;  // "Multithreaded CALL RUN illegal"
// As many as a main program has parameter descriptors.
constexpr int kMaxChainArgs = kMainParamMax;

RunUnitNode *run_stack_top(void) {
  return ApCurThread ? static_cast<RunUnitNode *>(ApCurThread->run_stack_top) : nullptr;
}

void set_exception(int value) {
  if (ApCurThread) ApCurThread->exception_flag = static_cast<int16_t>(value);
}

int thread_depth(const ThreadRecord *t) {
  return static_cast<int>((Arca.perfTop - static_cast<unsigned char *>(t->perform_stack)) /
                          static_cast<long>(kPerformEntrySize));
}

// The run unit's mark on the thread's PERFORM stack. At the stack's limit
// the overflow is fatal unless the debugger takes the message; beyond the
// spare entries nothing is ever written.
void push_run_unit_mark(ThreadRecord *t) {
  const int depth = thread_depth(t);
  if (depth >= t->perform_limit) {
    const char *text = message_get(833, 0, "PERFORM stack overflow\n");
    const bool debugger = Adebugger_takes_messages() && !(Apgm && Apgm->no_debug_stop);
    if (!debugger || depth >= Aperform_capacity(t)) {
      run_abort("%s", text);
      os_stop(255);
    }
    Adebugger_report(833, text, 1, 'e', 4);
  }
  Aperform_entry_write(Arca.perfTop, 0, kPerformNoEnd, kPerformMarkProgram, 0);
  Arca.perfTop += kPerformEntrySize;
  t->perform_top = Arca.perfTop;
  if (Atrace_level > 2) eprintf("Apush_run_stack() setting perf_top to %d\n", depth + 1);
}

// Frees every program of the ending run unit and its program list.
void free_run_unit_programs(ThreadRecord *t) {
  const unsigned char was = Afreeing_all;
  Afreeing_all = 1;
  FreeProgramsInThread(t, 1);
  // A program that another thread still counted stays with nobody to run
  // it: the run unit's programs go with it.
  while (t->program_list && t->program_list->first) {
    auto *r = static_cast<ProgramThreadInfo *>(t->program_list->first->data);
    ProgramRecord *p = r ? r->program : nullptr;
    if (!p) {
      L_UNLINK(t->program_list->first, __FILE__, __LINE__, nullptr);
      continue;
    }
    Afree_program(p);
  }
  Afreeing_all = was;
  if (t->program_list) L_FREE(t->program_list, __FILE__, __LINE__, nullptr);
  t->program_list = nullptr;
  t->call_list = nullptr;
}

// The argument values, one after another in one block, and each argument
// pointed at its copy: CHAIN frees the programs that hold the originals.
struct ChainArguments {
  int count;
  char *values[kMaxChainArgs];
  int lengths[kMaxChainArgs];
  char *block;  // "param_buf"
};

bool copy_arguments(ChainArguments *a) {
  a->count = 0;
  int count = 0;
  const CallParameter *args = Acall_arguments(ApPTInfo, &count);
  if (count > kMaxChainArgs) count = kMaxChainArgs;
  size_t total = 0;
  for (int i = 0; i < count; ++i)
    if (args[i].address && args[i].length > 0) total += static_cast<size_t>(args[i].length);
  a->block = static_cast<char *>(Amalloc(static_cast<unsigned>(total ? total : 1), A_MEM_CLASS_PROGRAMS,
                                         __FILE__, __LINE__, "param_buf", nullptr));
  if (!a->block) {
    *Astdlib_A_call_err() = kErrMemory;
    return false;
  }
  size_t at = 0;
  for (int i = 0; i < count; ++i) {
    const size_t n = args[i].address && args[i].length > 0 ? static_cast<size_t>(args[i].length) : 0;
    if (n) memcpy(a->block + at, args[i].address, n);
    a->values[i] = a->block + at;
    a->lengths[i] = static_cast<int>(n);
    at += n;
  }
  a->count = count;
  Apop_call_arguments(ApPTInfo);
  return true;
}

// CHAIN with switches: "prog/A/C" sets switches A and C and names prog.
void take_switches(char *name, unsigned char *switches) {
  size_t n = strlen(name);
  while (n >= 2 && name[n - 2] == '/') {
    const int c = toupper(static_cast<unsigned char>(name[n - 1]));
    if (c >= 'A' && c <= 'Z') switches[c - 'A'] = 1;
    n -= 2;
    name[n] = '\0';
  }
}

}  // namespace

int Aexit_mark_depth = 0;
AHandle Aexit_mark_thread = 0;

int Apush_run_stack(void) {
  ThreadRecord *t = ApCurThread;
  if (!t) return 0;
  SyncPgm();
  auto *node = static_cast<RunUnitNode *>(
      Amalloc(sizeof(RunUnitNode), A_MEM_CLASS_PROGRAMS, __FILE__, __LINE__, "run unit list node", nullptr));
  if (!node) {
    *Astdlib_A_call_err() = kErrMemory;
    return 0;
  }
  node->head_pgm = head_pgm;
  node->this_pgm = this_pgm;
  node->externs = Aextern_save();
  if (!node->externs) {
    Afree(node, __FILE__, __LINE__, nullptr);
    *Astdlib_A_call_err() = kErrMemory;
    return 0;
  }
  node->perform_top = Arca.perfTop;
  if (t->perform_stack) push_run_unit_mark(t);
  node->call_list = t->call_list;
  node->program_list = t->program_list;
  node->previous = run_stack_top();
  t->run_stack_top = node;
  run_unit_level(1);
  return 1;
}

void Apop_run_stack(void) {
  ThreadRecord *t = ApCurThread;
  RunUnitNode *node = run_stack_top();
  if (!node) return;
  run_unit_level(-1);
  head_pgm = node->head_pgm;
  this_pgm = node->this_pgm;
  Aextern_restore(node->externs);
  Arca.perfTop = node->perform_top;
  t->perform_top = node->perform_top;
  if (Atrace_level > 2 && t->perform_stack) eprintf("Apop_run_stack() setting perf_top to %d\n", thread_depth(t));
  t->program_list = node->program_list;
  t->call_list = node->call_list;
  t->run_stack_top = node->previous;
  Afree(node, __FILE__, __LINE__, nullptr);
  // The caller goes on behind its CALL RUN.
  CopyToRunPgm(this_pgm);
}

int Arun_stack_depth(void) {
  int n = 0;
  for (const RunUnitNode *node = run_stack_top(); node; node = node->previous) ++n;
  return n;
}

int ChainProcedure(int operand, int mode) {
  const int on_exception = Xcall_err_ok;
  Xcall_err_ok = 0;
  set_exception(0);
  if (ApPTInfo && (ApPTInfo->declarative & 1)) {
    AillegalDeclStatement();
    return 0;
  }
  char name[kCallNameMax + 1];
  Aload_call_name(operand, nullptr, name);
  unsigned char switches[XCONFIG_SWITCHES] = {};
  bool check = on_exception != 0;
  bool pushed = false, taken = false, freed = false;
  if (mode == 1) {
    if (name[0] == '#') {
      Apop_call_arguments(ApPTInfo);
      return 0;
    }
    take_switches(name, switches);
    check = true;
  }
  ChainArguments *args = nullptr;
  if (mode == 2 && AThreadCount - AiInternalThreadCount > 1) {
    *Astdlib_A_call_err() = kErrMultithreaded;
    goto failed;
  }
  if (check && !load_main(name, 0, nullptr, nullptr, mode, 1)) {
    Apop_call_arguments(ApPTInfo);
    set_exception(on_exception);
    if (mode == 2) InformCallStatus(on_exception);
    return 0;
  }
  args = static_cast<ChainArguments *>(
      Amalloc(sizeof(ChainArguments), A_MEM_CLASS_PROGRAMS, __FILE__, __LINE__, "USING parameters", nullptr));
  if (args) args->block = nullptr;
  if (!args) {
    *Astdlib_A_call_err() = kErrMemory;
    goto failed;
  }
  if (!copy_arguments(args)) goto failed;
  taken = true;
  if (mode == 2) {
    // The new run unit shares nothing with its caller.
    if (!Apush_run_stack()) goto failed;
    pushed = true;
    head_pgm = nullptr;
    ApCurThread->call_list = nullptr;
    ApCurThread->program_list = nullptr;
  } else {
    AfreeAllPrograms(0);
    freed = true;
    if (mode == 1) memcpy(Xconfig.switches, switches, sizeof switches);
  }
  if (!load_main(name, args->count, args->values, args->lengths, mode, 0)) goto failed;
  Afree(args->block, __FILE__, __LINE__, nullptr);
  Afree(args, __FILE__, __LINE__, nullptr);
  args = nullptr;
  if (mode == 1) AbindLinkage();
  if (mode == 2) {
    InformCallStatus(0);
    return 1;
  }
  if (ThreadRecord *t = ApCurThread; t && t->perform_stack) {
    // The chained program starts just above the enclosing run unit's mark.
    const RunUnitNode *node = run_stack_top();
    Arca.perfTop = (node ? node->perform_top : static_cast<unsigned char *>(t->perform_stack)) + kPerformEntrySize;
    t->perform_top = Arca.perfTop;
    if (Atrace_level > 2) eprintf("ChainProcedure() setting perf_top to %d\n", thread_depth(t));
  }
  // The chained program finds the menu bar still shown; its first own bar
  // replaces it.
  if (ACGetValueBool("CHAIN_MENUS", 0)) {
    if (const int bar = w_menu(WMENU_GET_HANDLE, 0, 0, 0, nullptr, 0, 0))
      w_menu(WMENU_DESTROY_DELAYED, static_cast<uint32_t>(bar), 0, 0, nullptr, 0, 0);
  }
  return 1;

failed:
  if (args) {
    Afree(args->block, __FILE__, __LINE__, nullptr);
    Afree(args, __FILE__, __LINE__, nullptr);
  }
  // The failed CALL RUN belongs to the caller: its run unit comes back
  // before the error is handled or reported.
  if (pushed) {
    free_run_unit_programs(ApCurThread);
    Apop_run_stack();
  }
  // The arguments of a statement that did not happen must not reach the
  // next CALL.
  if (!taken && !freed) Apop_call_arguments(ApPTInfo);
  if (on_exception && !freed) {
    set_exception(1);
    InformCallStatus(1);
    return 0;
  }
  run_abort("%s: %s\n", name, Acall_error_text(*Astdlib_A_call_err()));
  os_stop(255);
}

int do_chain(int operand, int mode) {
  Aprofile_block();
  const int result = ChainProcedure(operand, mode);
  Aprofile_unblock();
  return result;
}

void Astop_run_transaction(void) {
  Asort_end();
  if (ACGetValueBool("STOP_RUN_ROLLBACK", 0))
    i_rollback(0);
  else
    i_commit(0);
}

int do_stop(void) {
  if (ApPTInfo && (ApPTInfo->declarative & 1)) return 0;
  // Held back through the shut-down, which stops the timer; a STOP RUN
  // that ends only a CALL RUN gives the ticks back to the caller.
  Aprofile_block();
  // The transaction ends with the run unit: committed, or rolled back on
  // request.
  Astop_run_transaction();
  if (Apgm && Apgm->compat < 20) Aset_rtn_code(Apgm);
  if (!run_stack_top()) {
    AcobolExitCode = 3;
    stop_runtime(static_cast<int>(*Astdlib_return_code()), A_STOP_NORMAL, nullptr);
    // A stop already under way returns here; the loop ends the run.
    Aprofile_unblock();
    return 0;
  }
  // The innermost CALL RUN ends: its caller goes on with the return code.
  free_run_unit_programs(ApCurThread);
  Apop_run_stack();
  if (this_pgm && this_pgm->compat < 20) Astore_rtn_code(this_pgm);
  set_exception(0);
  Aprofile_unblock();
  return 1;
}

void Aend_run_units(ThreadRecord *t) {
  if (!t || !t->run_stack_top) return;
  ThreadRecord *const current = ApCurThread;
  ApCurThread = t;
  // Innermost first: each run unit's programs go before its caller's come
  // back.
  while (run_stack_top()) {
    free_run_unit_programs(t);
    Apop_run_stack();
  }
  ApCurThread = current;
}

void close_all_files(void) {
  close_i_io_files();
  cbl_bytestream_exit();
  // Each run unit's files close while its programs are still there, the
  // innermost CALL RUN first, then the run unit it came from.
  ThreadRecord *const t = ApCurThread;
  if (!t) return;
  for (;;) {
    Aclose_all_runit_files();
    if (!run_stack_top()) break;
    free_run_unit_programs(t);
    Apop_run_stack();
  }
}
