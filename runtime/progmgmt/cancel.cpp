// The end of a program's life: EXIT PROGRAM and GOBACK back to the caller,
// CANCEL (freeing the program, or keeping it in memory marked as cancelled
// with its data put back as loaded), unloading the kept programs, and
// freeing the programs of a thread or of the whole run.
#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include "kelmo/alloc.h"
#include "kelmo/errout.h"
#include "kelmo/fileops.h"
#include "kelmo/jumpmark.h"
#include "kelmo/statusw.h"
#include "runtime/internal/oop.h"
#include "runtime/internal/call.h"
#include "runtime/internal/callindex.h"
#include "runtime/fsi/filestart.h"
#include "runtime/internal/filestmt.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/nestperf.h"
#include "support/library/internal/objfile.h"
#include "runtime/internal/options.h"
#include "runtime/progmgmt/remotecall.h"
#include "runtime/internal/services.h"
#include "runtime/internal/sortstmt.h"
#include "runtime/internal/startup.h"
#include "runtime/debug/dbgcmds.h"
#include "runtime/debug/dbgstate.h"
#include "runtime/lib/displayhost.h"
#include "zakterm/thinclient.h"

unsigned char Afreeing_all = 0;

void Aset_intrinsic_cancelled(const char *upper);  // call.cpp

namespace {

void set_exception(int value) {
  if (ApCurThread) ApCurThread->exception_flag = static_cast<int16_t>(value);
}

bool is_intermediate(const ProgramRecord *p) { return !Aruns_native(p->kind); }

}  // namespace

static void do_cancel_unblocked(int operand);

void Akeep_initial_data(ProgramRecord *p) {
  if (!p || p->initial_data || !p->dseg_alloc || p->share_data) return;
  p->initial_data = static_cast<unsigned char *>(Amalloc(static_cast<unsigned>(p->dseg_total ? p->dseg_total : 1),
                                                         A_MEM_CLASS_PROGRAMS, __FILE__, __LINE__,
                                                         "data as loaded", nullptr));
  if (p->initial_data) memcpy(p->initial_data, p->dseg_alloc, p->dseg_total);
  if (p->long_data && p->long_data_len) {
    p->initial_long_data = static_cast<unsigned char *>(
        Amalloc(static_cast<unsigned>(p->long_data_len), A_MEM_CLASS_PROGRAMS, __FILE__, __LINE__,
                "long data as loaded", nullptr));
    if (p->initial_long_data) memcpy(p->initial_long_data, p->long_data, p->long_data_len);
  }
}

void free_mem(ProgramRecord *p) {
  if (!p || !p->handle) return;
  // The profile's record of the program goes out before its counts do.
  if (dbginfo.link_flags & 0x80) AprintProfile(p);
  if (Atrace_level > 1) eprintf("free_mem(\"%s\")\n", p->callname ? p->callname : p->name);
  const uint32_t used = p->mem_used;
  Afree_program(p);
  Aprogram_memory_total -= used;
  if (Atrace_level > 1) eprintf("free_mem() released %d bytes memory\n", static_cast<int>(used));
}

void refresh_mem(ProgramRecord *p, int close_mode, int keep) {
  // Monitors of the program's data lose their address before it goes.
  if (Adbg_ready) AdbgMonitorsCancelled(p);
  if (Asort_get_program() == p) Asort_end();
  Aclose_program_files(p, close_mode);
  Aforget_file_descriptions();  // a program loaded again may lie where this one did
  const bool stay = keep && A_dynamic_memory_limit != 0 && !Afreeing_all && p->rdepth == 0;
  if (stay) {
    p->cancelled = 1;
    p->subsystem = 0;
  }
  if (Aobj_program == p) Aclose_obj_file();
  if (stay && !p->share_data) {
    // The data goes back to what the load gave it.
    if (p->initial_data) memcpy(p->dseg_alloc, p->initial_data, p->dseg_total);
    if (p->initial_long_data) memcpy(p->long_data, p->initial_long_data, p->long_data_len);
    if (Atrace_level > 1) eprintf("refresh_mem(\"%s\")\n", p->callname ? p->callname : p->name);
  }
  ProgramThreadInfo *top = Acall_list();
  if (top && top->program == p) RemovePgmFromCallList();
  if (stay) {
    if (A_logical_cancels_stats) ++p->ncancel;
  } else {
    free_mem(p);
  }
}

void cancl_pgm(const char *given, int all, int subsystem) {
  char name[kCallNameMax + 1];
  name[0] = '\0';
  const bool single = all != 1 && subsystem == 0;
  if (single) {
    if (!given) return;
    snprintf(name, sizeof name, "%s", given);
    Atranslate_call_name(name, sizeof name);
    if (Aremote_cancel(name) == 0) return;
    if (Adisplay_host() && IsDisplayHostFilename(name)) Athinapp_cancel(SkipDisplayHostPrefix(name), 0);
  }
  if (Ashared_list_exists()) {
    const char *ext = ACGetValueString("SHARED_LIBRARY_EXTENSION", 0);
    if (!ext || !*ext) ext = ".so";
    if (all == 1 && ACGetValueBool("CANCEL_ALL_DLLS", 0)) Ashared_release(nullptr);
    else if (single && strstr(name, ext)) Ashared_release(name);
  }
  ProgramRecord *running = Apgm;
  SyncPgm();
  const bool cancel_dlls = ACGetValueBool("CANCEL_ALL_DLLS", 0);
  ThreadRecord *t = ApCurThread;
  for (AListNode *n = t && t->program_list ? t->program_list->first : nullptr; n;) {
    AListNode *following = n->next;
    ProgramRecord *p = static_cast<ProgramThreadInfo *>(n->data)->program;
    n = following;
    if (!p || p->cancelled) continue;
    const bool chosen = (single && p->callname && strcmp(p->callname, name) == 0) ||
                        (subsystem != 0 && p->subsystem == subsystem) ||
                        (all == 1 && (p->residence != 4 || cancel_dlls));
    if (!chosen || p->residence == 2) continue;
    if (p->active_calls != 0) {
      // Native code cannot be freed under its own feet: it goes once its
      // code entry has returned.
      if (!is_intermediate(p)) p->cancel_pending = 1;
      continue;
    }
    if (A_logical_cancels_trace > 1)
      eprintf("[LC] CANCEL, %s in cancl_pgm(), ccp=%s, pgm->cp=%s, file=%s, cancelled=%u\n",
              p->callname ? p->callname : "", ACGetValueRaw("CODE_PREFIX", 0) ? ACGetValueRaw("CODE_PREFIX", 0) : "",
              p->cp ? p->cp : "", p->filename ? p->filename : "", p->cancelled);
    if (p == running) running = nullptr;
    refresh_mem(p, 0, p->cacheIt);
  }
  if (running) Aset_pgm(running);
}

void cancel_all(void) {
  if (A_logical_cancels_stats) {
    ATrace(0, 0, "[LC] In cancel_all() - Report programs in memory before cancl_pgm()\n");
    AreportLogicalCancels();
  }
  cancl_pgm(nullptr, 1, 0);
}

void cancel_all_subsystem(int subsystem) { cancl_pgm(nullptr, 0, subsystem); }

void do_cancel(int operand) {
  Aprofile_block();
  do_cancel_unblocked(operand);
  Aprofile_unblock();
}

static void do_cancel_unblocked(int operand) {
  if (operand == 0) {
    Aremote_cancel(nullptr);
    cancel_all();
    return;
  }
  opPtr = &opA;
  A_load_op(static_cast<uint32_t>(operand));
  char name[65];
  size_t n = 0;
  for (int64_t i = 0; opA.address && i < opA.size && n < 64; ++i)
    if (opA.address[i] != ' ' && opA.address[i]) name[n++] = static_cast<char>(opA.address[i]);
  name[n] = '\0';
  if (A_logical_cancels_trace > 1)
    eprintf("[LC] CANCEL, in do_cancel(), filename=%s, A_num_intrin=%u\n", name, static_cast<unsigned>(A_num_intrin));
  char upper[65];
  for (size_t i = 0; i <= n; ++i) upper[i] = static_cast<char>(toupper(static_cast<unsigned char>(name[i])));
  CallIndexEntry *e = Acall_index_find(upper);
  if (e && (e->kind == CALL_INDEX_STDLIB || e->kind == CALL_INDEX_LIBTABLE)) {
    Aset_intrinsic_cancelled(upper);
    return;
  }
  cancl_pgm(name, 0, 0);
}

void zak_unload_all(void) {
  if (Atrace_level > 1) eprintf("zak_unload_all()\n");
  ThreadRecord *t = ApCurThread;
  for (AListNode *n = t && t->program_list ? t->program_list->first : nullptr; n;) {
    AListNode *following = n->next;
    ProgramRecord *p = static_cast<ProgramThreadInfo *>(n->data)->program;
    if (p && p->cancelled == 1) {
      if (A_logical_cancels_trace)
        eprintf("[LC] In zak_unload_all(): pgmptr->callname=%s, pgmptr->cancelled=%u\n",
                p->callname ? p->callname : "", p->cancelled);
      free_mem(p);
    }
    n = following;
  }
}

void zak_cancel_all(void) { cancel_all(); }

static int exit_pgm_unblocked(void);

int exit_pgm(void) {
  Aprofile_block();
  const int result = exit_pgm_unblocked();
  Aprofile_unblock();
  return result;
}

static int exit_pgm_unblocked(void) {
  ProgramThreadInfo *r = ApPTInfo;
  ProgramRecord *p = Apgm;
  if (!r || !p) return 0;
  const uint8_t kind = r->caller_kind;
  if (kind == kCallerRunUnit || kind == 4 || kind == kCallerThread || r->event_procs) return 0;
  if (r->declarative & 1) {
    eputs("Illegal statement in current declarative\n");
    return 0;
  }
  // CLOSE_ON_EXIT: 1 closes the program's files, other values unlock them.
  if (AcallConfig.close_on_exit) close_files(0, AcallConfig.close_on_exit != 1, 0);
  if (kind == kCallerC && AcobolExitCode == 0) AcobolExitCode = 1;
  if (p->compat < 20) Aset_rtn_code(p);
  if (p->perform_mark && ApCurThread) {
    ApCurThread->perform_top = p->perform_mark;
    Arca.perfTop = p->perform_mark;
    p->perform_mark = nullptr;
    if (Atrace_level > 2) eprintf("exit_pgm() setting perf_top to %d\n", 0);
  }
  SyncPgm();
  RemovePgmFromCallList();
  ProgramThreadInfo *c = Acall_list();
  ProgramRecord *caller = c ? c->program : nullptr;
  if (Xconfig.listing) eprintf("Return to %s\n", caller && caller->filename ? caller->filename : "C");
  if (caller) {
    this_pgm = caller;
    Aset_pgm(caller);
    // Every caller below compat 20 keeps RETURN-CODE in its data, compat 0
    // included, so it sees the return code of the program it called.
    if (caller->compat < 20) Astore_rtn_code(caller);
  }
  const int version = p->version;
  const bool intermediate = is_intermediate(p);
  if (p->residence == 1 && intermediate && p->callname) {
    char name[kCallNameMax + 1];
    snprintf(name, sizeof name, "%s", p->callname);
    cancl_pgm(name, 0, 0);
  }
  set_exception(0);
  if (kind == kCallerC) return 1;
  if (caller && intermediate && is_intermediate(caller) && (version < 50) == (caller->version < 50)) return 0;
  return -1;
}

int exit_program_statement(void) {
  ProgramThreadInfo *r = ApPTInfo;
  ThreadRecord *t = ApCurThread;
  // Paragraphs that runtime code performs (the procedures of a screen
  // ACCEPT, event procedures) mark the program's depth: its EXIT PROGRAM
  // there ends that nested run, and the interrupted statement goes on in
  // the program. The program itself is not left: its record stays on the
  // call list and its data in place, as the statement that goes on needs
  // them. Declaratives keep their own rules.
  if (r && t && Apgm && r->depth && !(r->declarative & 1) && Aat_exit_mark() && Asetjmp_find(kExitMarkFrame))
    Alongjmp(kExitMarkFrame, 1);
  return exit_pgm();
}

int Aat_exit_mark(void) {
  const ProgramThreadInfo *r = ApPTInfo;
  const ThreadRecord *t = ApCurThread;
  if (!r || !t) return 0;
  const int depth = r->depth & 0x7FFF;
  if (Aecn1961) return t->exit_mark_depth == depth;
  return Aexit_mark_depth == depth && Aexit_mark_thread == AhCurThread;
}

void FreeProgramsInThread(ThreadRecord *t, int close_mode) {
  if (!t) return;
  if (A_logical_cancels_trace) eprintf("[LC] in FreeProgramsInThread() hThread=%u\n", 0u);
  ThreadRecord *previous = ApCurThread;
  ApCurThread = t;
  if (!(t->state_flags & kThreadInternal))
    while (Acall_list()) RemovePgmFromCallList();
  for (AListNode *n = t->program_list ? t->program_list->first : nullptr; n;) {
    AListNode *following = n->next;
    ProgramRecord *p = static_cast<ProgramThreadInfo *>(n->data)->program;
    n = following;
    if (!p) continue;
    if (p->thread_count > 0) {
      --p->thread_count;
      continue;
    }
    if (p->residence == 2) p->residence = 0;
    if (!p->cancelled) refresh_mem(p, close_mode, p->cacheIt);
  }
  ApCurThread = previous;
}

void AfreeAllPrograms(int free_settings) {
  Afreeing_all = 1;
  if (Atrace_level > 2) eprintf("in AfreeAllPrograms\n");
  Asort_end();
  FreeProgramsInThread(ApCurThread, 1);
  oop_run_stack_free();
  // Programs kept as cancelled go too.
  zak_unload_all();
  Aextern_reset();
  head_pgm = nullptr;
  Apgm = this_pgm = nullptr;
  ApPTInfo = nullptr;
  if (free_settings) {
    Afree_dynamic_functions();
    Afree_shared_list();
  }
  Afreeing_all = 0;
}

void Afree_all_programs(void) { AfreeAllPrograms(1); }
