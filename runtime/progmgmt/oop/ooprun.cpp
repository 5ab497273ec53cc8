// The object run stack that carries the caller's context across a method
// call, and the records of superclasses (INHERITS) and further loaded
// copies of classes.
//
// The interpreter leaves methods through these routines with its stop jumps
// armed: plain C data only, nothing with a destructor.
#include <string.h>

#include "cobexec/runtime.h"
#include "kelmo/alloc.h"
#include "kelmo/errout.h"
#include "kelmo/list.h"
#include "kelmo/message.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/neighbours.h"
#include "runtime/internal/oop.h"
#include "runtime/internal/perform.h"
#include "runtime/internal/program.h"
#include "runtime/internal/rtchecks.h"
#include "runtime/internal/thread.h"
#include "support/library/internal/objfile.h"

namespace {

// One link of the caller's call list as it was at the push.
struct CallLink {
  ProgramThreadInfo *record;
  ProgramThreadInfo *next;
  uint16_t depth;
};

struct RunEntry {
  ProgramRecord *program;        // the caller
  ThreadRecord *thread;
  unsigned char *perform_top;
  AList *program_list;
  AexternTable *externs;         // the EXTERNAL pool table at the push
  uint16_t pc_depth;             // the caller's method stack depth at the push
  CallLink *links;               // its call list, innermost first
  int link_count;
  ProgramRecord *callee;         // the record whose method was entered, null none
  uint16_t entry_depth;          // the callee's entry stack depth before its binding
  unsigned char *resume;         // where the caller goes on, null: its saved address
};

RunEntry *g_run = nullptr;
int g_run_cap = 0;
int g_run_used = 0;
uint32_t g_block_ids = 0x40000000u;

constexpr uint8_t kPerformMarkObject = 11;
constexpr int kProfileCountBytes = 44;

void release(void *p) { Afree(p, __FILE__, __LINE__, nullptr); }

// The caller's call list as it stands: popping puts every link back, so
// that a method of a program that is on the list already (its own method,
// or an object further out) cannot leave the list re-ordered.
bool save_links(RunEntry &e) {
  int n = 0;
  for (ProgramThreadInfo *r = Acall_list(); r && n < 0xFFFF; r = r->next) ++n;
  e.link_count = 0;
  e.links = nullptr;
  if (n == 0) return true;
  e.links = static_cast<CallLink *>(
      Amalloc(static_cast<unsigned>(sizeof(CallLink) * n), A_MEM_CLASS_PROGRAMS, __FILE__, __LINE__, "OOP Run stack", nullptr));
  if (!e.links) return false;
  for (ProgramThreadInfo *r = Acall_list(); r && e.link_count < n; r = r->next)
    e.links[e.link_count++] = CallLink{r, r->next, r->depth};
  return true;
}

bool in_links(const RunEntry &e, const ProgramThreadInfo *r) {
  for (int i = 0; i < e.link_count; ++i)
    if (e.links[i].record == r) return true;
  return false;
}

// Pushes a PERFORM stack entry of the given kind with no paragraph end; an
// overflow stops the run (under the debugger it gets the message first).
void push_perform_kind(uint8_t kind) {
  ThreadRecord *t = ApCurThread;
  if (!t || !t->perform_stack || !Arca.perfTop) return;
  auto *base = static_cast<unsigned char *>(t->perform_stack);
  const long depth = (Arca.perfTop - base) / static_cast<long>(kPerformEntrySize);
  if (depth >= t->perform_limit && Adebugger_takes_messages()) {
    Adebugger_report(833, "PERFORM stack overflow\n", 1, 'e', 4);
  } else if (depth >= t->perform_limit) {
    eputs(message_get(833, 0, "PERFORM stack overflow\n"));
    os_stop(255);
  }
  if (depth >= Aperform_capacity(t)) {
    eputs(message_get(833, 0, "PERFORM stack overflow\n"));
    os_stop(255);
  }
  Aperform_entry_write(Arca.perfTop, 0, kPerformNoEnd, kind, 0);
  Arca.perfTop += kPerformEntrySize;
  t->perform_top = Arca.perfTop;
}

}  // namespace

void Aoop_push_perform_mark(uint8_t kind) { push_perform_kind(kind); }

int push_oop_run_stack(ProgramRecord *record) {
  if (g_run_used == g_run_cap) {
    if (g_run_cap > 0x7FFF) return 1;
    const int cap = g_run_cap + 10;
    auto *grown = static_cast<RunEntry *>(
        Amalloc(static_cast<unsigned>(sizeof(RunEntry) * cap), A_MEM_CLASS_PROGRAMS, __FILE__, __LINE__, "OOP Run stack", nullptr));
    if (!grown) return 1;
    if (g_run) memcpy(grown, g_run, sizeof(RunEntry) * g_run_used);
    release(g_run);
    g_run = grown;
    g_run_cap = cap;
  }
  RunEntry e = {};
  e.program = record;
  e.thread = ApCurThread;
  e.program_list = ApCurThread ? ApCurThread->program_list : nullptr;
  e.pc_depth = record ? record->pc_used : 0;
  if (!save_links(e)) return 1;
  e.externs = Aextern_copy();
  if (!e.externs) {
    release(e.links);
    return 1;
  }
  SyncPgm();
  e.perform_top = Arca.perfTop;
  g_run[g_run_used++] = e;
  // The caller's PERFORM entries stay below a mark of their own.
  if (record && (record->cvt.flags & kelmo::obj::kCvtPerformStack)) push_perform_kind(kPerformMarkObject);
  return 0;
}

ProgramRecord *pop_oop_run_stack(uint16_t *pc_depth) {
  if (g_run_used == 0) return nullptr;
  RunEntry e = g_run[--g_run_used];
  ThreadRecord *t = e.thread ? e.thread : ApCurThread;
  // The running program leaves the call list; one that was on it before the
  // push keeps its place (its link is put back below).
  ProgramThreadInfo *top = Acall_list();
  if (top && !in_links(e, top)) {
    RemovePgmFromCallList();
  }
  for (int i = 0; i < e.link_count; ++i) {
    e.links[i].record->next = e.links[i].next;
    e.links[i].record->depth = e.links[i].depth;
  }
  if (t) {
    t->call_list = e.link_count ? e.links[0].record : nullptr;
    t->program_list = e.program_list;
    if (e.perform_top) t->perform_top = e.perform_top;
  }
  if (e.perform_top) Arca.perfTop = e.perform_top;
  release(e.links);
  Aextern_put_back(e.externs);
  if (pc_depth) *pc_depth = e.pc_depth;
  if (e.program) {
    CopyToRunPgm(e.program);
    this_pgm = e.program;
    // A method of the caller's own record overwrote its saved address.
    if (e.resume && ApPTInfo && ApPTInfo->program == e.program) {
      APgmPC = e.resume;
      ApPTInfo->saved_pc = e.resume;
    }
  }
  return e.program;
}

int oop_run_stack_depth(void) { return g_run_used; }

void oop_run_stack_note_callee(ProgramRecord *callee, uint16_t entry_depth) {
  if (g_run_used == 0) return;
  g_run[g_run_used - 1].callee = callee;
  g_run[g_run_used - 1].entry_depth = entry_depth;
}

void oop_run_stack_note_resume(unsigned char *pc) {
  if (g_run_used) g_run[g_run_used - 1].resume = pc;
}

int oop_run_stack_entry_depth(const ProgramRecord *callee) {
  if (g_run_used == 0 || g_run[g_run_used - 1].callee != callee) return -1;
  return g_run[g_run_used - 1].entry_depth;
}

void oop_run_stack_free(void) {
  for (int i = 0; i < g_run_used; ++i) {
    release(g_run[i].links);
    release(g_run[i].externs);
  }
  release(g_run);
  g_run = nullptr;
  g_run_cap = g_run_used = 0;
}

ProgramRecord *BlockAllocPgm(int count) {
  if (count <= 0 || count > 0xFFFF) return nullptr;
  auto *records = static_cast<ProgramRecord *>(Amalloc(static_cast<unsigned>(sizeof(ProgramRecord) * count),
                                                      A_MEM_CLASS_PROGRAMS, __FILE__, __LINE__, "PGM INHERITS", nullptr));
  if (!records) return nullptr;
  memset(records, 0, sizeof(ProgramRecord) * count);
  for (int i = 0; i < count; ++i) {
    ProgramRecord &p = records[i];
    p.program_id = ++g_block_ids;
    p.bind_count = -1;
    p.ovly_in_use = -1;
    bool ok = AllocPTInfo(nullptr, &p) != nullptr;
    if (ok && (dbginfo.link_flags & kDbgProfiling)) {
      p.profile_counts = Amalloc(kProfileCountBytes, A_MEM_CLASS_PROGRAMS, __FILE__, __LINE__, "profile counts", nullptr);
      if (p.profile_counts) memset(p.profile_counts, 0, kProfileCountBytes);
      ok = p.profile_counts != nullptr;
    }
    if (!ok) {
      oop_free_block(records, i + 1);
      return nullptr;
    }
  }
  return records;
}

void oop_free_block(ProgramRecord *records, int count) {
  if (!records) return;
  ThreadRecord *t = ApCurThread;
  for (int i = 0; i < count; ++i) {
    ProgramRecord *p = &records[i];
    for (AListNode *n = t && t->program_list ? t->program_list->first : nullptr; n;) {
      AListNode *following = n->next;
      auto *r = static_cast<ProgramThreadInfo *>(n->data);
      if (r && r->program == p) {
        // Off the call list first: nothing may lead to a freed record.
        if (Acall_list() == r) {
          t->call_list = r->next;
        } else {
          for (ProgramThreadInfo *c = Acall_list(); c; c = c->next)
            if (c->next == r) {
              c->next = r->next;
              break;
            }
        }
        L_UNLINK(n, __FILE__, __LINE__, nullptr);
        if (ApPTInfo == r) ApPTInfo = nullptr;
        Afree_ptinfo(r);
      }
      n = following;
    }
    if (head_pgm == p) {
      head_pgm = p->next;
    } else {
      for (ProgramRecord *q = head_pgm; q; q = q->next)
        if (q->next == p) {
          q->next = p->next;
          break;
        }
    }
    if (Aobj_program == p) Aclose_obj_file();
    Afree_program_memory(p);
    release(p->dir);
    release(p->filename);
    release(p->callname);
    release(p->cp);
    release(p->initial_data);
    release(p->initial_long_data);
    release(p->profile_counts);
    if (Apgm == p) Apgm = nullptr;
    if (this_pgm == p) this_pgm = nullptr;
  }
  release(records);
}

void Link_oop_pgm_info(ProgramRecord *record) {
  if (!record) return;
  bool linked = false;
  for (ProgramRecord *q = head_pgm; q && !linked; q = q->next) linked = q == record;
  if (!linked) {
    if (!head_pgm) {
      head_pgm = record;
      record->next = nullptr;
    } else {
      record->next = head_pgm->next;
      head_pgm->next = record;
    }
  }
  Apgm = record;
  ApPTInfo = FindPTInfo(record);
}
