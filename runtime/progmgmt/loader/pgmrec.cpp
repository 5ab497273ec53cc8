// Program records, each thread's program list and call list, entering a
// program at its entry point with its LINKAGE items bound to the caller's
// arguments, the call-reuse records and the one open object file.
#include <string.h>

#include "kelmo/alloc.h"
#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "kelmo/ldesc.h"
#include "kelmo/message.h"
#include "kelmo/statusw.h"
#include "runtime/fsi/stmt/filedesc.h"
#include "runtime/progmgmt/linkguard.h"
#include "runtime/internal/perform.h"
#include "runtime/internal/neighbours.h"
#include "support/library/internal/objfile.h"
#include "runtime/internal/program.h"
#include "runtime/internal/rtvars.h"
#include "runtime/internal/services.h"
#include "runtime/internal/msgtext.h"

// Keeps the records of loaded programs and switches the runtime between them. AllocPgm makes a
// record, gives the current thread a ProgramThreadInfo for it and links it into the global list.
// CallEntryPoint puts that thread record at the front of the call list, finds the start address,
// binds the LINKAGE items and leaves Apgm, ApPTInfo and APgmPC describing the program to run.
// CopyToRunPgm reloads the running address from the front of the call list, so SyncPgm has to
// store it before another program takes over. Afree_program takes a program off these lists before
// its memory goes.
ProgramRecord *Apgm = nullptr;
ProgramRecord *this_pgm = nullptr;
ProgramRecord *head_pgm = nullptr;
ProgramThreadInfo *ApPTInfo = nullptr;
// The descriptor and Aobj_program change together: the pointer tells whose file is open, and
// Acheck_obj_file reuses the descriptor only for that program.
int Aobj_descriptor = -1;
ProgramRecord *Aobj_program = nullptr;
int Aextra_file_record = 0;

namespace {

int g_program_type = 0;
// Incremented before use, so the first program gets id 1.
uint32_t g_program_ids = 0;
// A longer list is not built; AbindParam then binds all items instead.
constexpr int kMaxPatchList = 10000;

void set_error(short code) { *Astdlib_A_call_err() = code; }

constexpr size_t kPerformEntry = kPerformEntrySize;

// Pushes the program's mark (kind 4, paragraph -1) on the thread's PERFORM
// stack; an overflow is fatal.
void push_perform_mark(ProgramRecord *p) {
  ThreadRecord *t = ApCurThread;
  if (!t || !t->perform_stack || !t->perform_top) return;
  auto *base = static_cast<unsigned char *>(t->perform_stack);
  auto *top = static_cast<unsigned char *>(t->perform_top);
  // The depth counts entries, not bytes, and is checked before the write, so a full stack stops
  // the run without being written past its end.
  long depth = (top - base) / static_cast<long>(kPerformEntry);
  if (depth >= Aperform_capacity(t)) {
    eputs(message_get(833, 0, "PERFORM stack overflow\n"));
    os_stop(255);
  }
  Aperform_entry_write(top, 0, kPerformNoEnd, kPerformMarkProgram, 0);
  p->perform_mark = top;
  t->perform_top = top + kPerformEntry;
  // Arca.perfTop is a second copy of the stack top and must move whenever perform_top does.
  Arca.perfTop = static_cast<unsigned char *>(t->perform_top);
  if (f_trace > 2) ATrace(0, 3, "CallEntryPoint() setting perf_top to %d\n", static_cast<int>(depth + 1));
}

// Given to IntKey_NEW as the routine that frees a value of the call hash, hence the untyped
// argument. The record owns its name.
void free_reuse(void *data) {
  auto *r = static_cast<CallReuseRecord *>(data);
  if (!r) return;
  Afree(r->name, __FILE__, __LINE__, nullptr);
  Afree(r, __FILE__, __LINE__, nullptr);
}

// Frees what the record owns but unlinks nothing: the caller must have taken it off the thread's
// program list and call list first. use_acpt points into the use_set block and so is not freed by
// itself.
void free_ptinfo(ProgramThreadInfo *r) {
  auto f = [](void *p) { Afree(p, __FILE__, __LINE__, nullptr); };
  f(r->stack);
  f(r->use_set);
  f(r->use_ex_set);
  // Owner 2: each argument is a block of its own.
  if (r->param_owner == 2 && r->params)
    for (int i = 0; i < r->params_alloc; ++i) f(r->params[i].address);
  // Owner 0 means that params is the array of the caller, as CallEntryPoint stores it, and must
  // not be freed here.
  if (r->param_owner) f(r->params);
  if (r->call_hash) IntKey_FREE(r->call_hash, __FILE__, __LINE__, nullptr);
  if (r->reuse_array) {
    for (int i = 0; i < r->reuse_entries; ++i) f(r->reuse_array[i].name);
    f(r->reuse_array);
  }
  for (char *name : r->io_handler) f(name);
  f(r->io_handler_args);
  f(r->io_handler_memory);
  if (ApPTInfo == r) ApPTInfo = nullptr;
  f(r);
}

// The USING number of a LINKAGE item: through the entry point's map for
// objects of version 52 and later, the item number itself before; -1 when
// the item has no position.
int using_number(const ProgramRecord *p, const ProgramThreadInfo *r, unsigned item) {
  if (p->version < 52) return static_cast<int>(item);
  if (!r->entry || item >= static_cast<unsigned>(kEntryMapSlots)) return -1;
  return r->entry->map[item];
}

// Works out the address of one LINKAGE item and stores it in the indirect table or in a
// descriptor. With an argument of length 10, an item at offset 8 gets the argument's address plus
// 8, while one at offset 10 counts as not passed. A length of zero or less switches this check
// off. Both tables are numbered from 1, and entries with an index outside them are skipped.
void bind_one(ProgramRecord *p, ProgramThreadInfo *r, const LinkagePatchEntry &e) {
  int u = using_number(p, r, e.item);
  // Not passed: the unpassed-LINKAGE range, whose first use reports 836.
  unsigned char *address = Aunpassed_linkage(e.value);
  // An item that would begin past the end of the argument passed (a
  // damaged offset) is not the caller's data: it counts as not passed.
  if (u >= 0 && u < r->arg_count && r->params && r->params[u].address &&
      (r->params[u].length <= 0 || static_cast<int64_t>(e.value) < r->params[u].length))
    address = r->params[u].address + e.value;
  if (e.source == kPatchIndirect) {
    if (p->indirects && e.index >= 1 && e.index <= p->indirect_count) p->indirects[e.index] = address;
  } else if (p->std && e.index >= 1 && e.index <= p->std_count) {
    p->std[e.index].address = reinterpret_cast<uintptr_t>(address);
  }
}

// A program that is not on the list changes nothing, so a record can be freed before it was ever
// linked.
void unlink_global(ProgramRecord *p) {
  if (head_pgm == p) {
    head_pgm = p->next;
    return;
  }
  for (ProgramRecord *q = head_pgm; q; q = q->next)
    if (q->next == p) {
      q->next = p->next;
      return;
    }
}

}  // namespace

ProgramThreadInfo *Acall_list(void) {
  return ApCurThread ? static_cast<ProgramThreadInfo *>(ApCurThread->call_list) : nullptr;
}

namespace {
void set_call_list(ThreadRecord *t, ProgramThreadInfo *r) {
  if (t) t->call_list = r;
}
}  // namespace

// A size of zero becomes one byte, so a null result can be taken as a failure; A_allocUseSet
// depends on this when the second set is empty.
void *Aldalloc(unsigned size, const char *file, int line, const char *description) {
  void *p = Amalloc(size ? size : 1, A_MEM_CLASS_PROGRAMS, file, line, description, nullptr);
  if (!p) set_error(4);
  return p;
}

void Afree_ptinfo(ProgramThreadInfo *r) {
  if (r) free_ptinfo(r);
}

ProgramThreadInfo *AllocPTInfo(ThreadRecord *thread, ProgramRecord *program) {
  if (!thread) thread = ApCurThread;
  if (!thread || !thread->program_list) {
    set_error(4);
    return nullptr;
  }
  auto *r = static_cast<ProgramThreadInfo *>(Aldalloc(sizeof(ProgramThreadInfo), __FILE__, __LINE__, "pgm thread info"));
  if (!r) return nullptr;
  // The hash exists only for a positive CALL_HASH_SIZE. Without it RecordCall needs the reuse
  // array and otherwise keeps nothing.
  long buckets = ACGetValueShort("CALL_HASH_SIZE", 0);
  if (buckets > 0) {
    r->call_hash = IntKey_NEW(static_cast<int>(buckets), free_reuse, "Call hash", __FILE__, __LINE__, nullptr);
    if (!r->call_hash) {
      Afree(r, __FILE__, __LINE__, nullptr);
      set_error(4);
      return nullptr;
    }
  }
  r->program = program;
  r->thread = thread;
  // New records go to the front, so FindPTInfo, searching forwards, finds a program's newest
  // record and AddPgmToCallList, searching backwards, its oldest. Linking is the last step that
  // can fail, so undoing it takes only the hash and the block.
  if (!L_LINK(r, thread->program_list, L_AT_START, __FILE__, __LINE__, nullptr)) {
    if (r->call_hash) IntKey_FREE(r->call_hash, __FILE__, __LINE__, nullptr);
    Afree(r, __FILE__, __LINE__, nullptr);
    set_error(4);
    return nullptr;
  }
  return r;
}

ProgramRecord *AllocPgm(void) {
  // The handle type is declared once, at the first allocation. After a failure the value stays at
  // zero or below and the next call tries again.
  if (g_program_type <= 0) {
    static const AHandleType kType = {sizeof(ProgramRecord), {0, 0}, 0, nullptr, nullptr};
    g_program_type = H_declare(&kType);
    if (g_program_type <= 0) {
      set_error(4);
      return nullptr;
    }
    Ainstall_program_reports();
  }
  AHandle h = HBUILDV(g_program_type, sizeof(ProgramRecord), nullptr, __FILE__, __LINE__, "program info", nullptr);
  auto *p = h ? static_cast<ProgramRecord *>(H_get(h, g_program_type)) : nullptr;
  if (!p) {
    set_error(4);
    return nullptr;
  }
  memset(p, 0, sizeof *p);
  p->handle = h;
  p->program_id = ++g_program_ids;
  // An argument count is never -1, so the first call cannot pass for a repetition of an earlier
  // one and binds its items. Likewise -1 in ovly_in_use means no overlay is resident; with 0,
  // load_ovly would take overlay 0 as already read.
  p->bind_count = -1;
  p->ovly_in_use = -1;
  if (dbginfo.link_flags & 0x80) {
    p->profile_counts = Amalloc(sizeof(ProgramProfile), A_MEM_CLASS_PROGRAMS, __FILE__, __LINE__, "profile counts", nullptr);
    if (!p->profile_counts) {
      H_FREE(h, __FILE__, __LINE__, nullptr);
      set_error(4);
      return nullptr;
    }
    memset(p->profile_counts, 0, sizeof(ProgramProfile));
  }
  // The program is not on the global list yet, so a failure here only has to free the blocks.
  // AllocPTInfo has already set the error.
  if (!AllocPTInfo(nullptr, p)) {
    Afree(p->profile_counts, __FILE__, __LINE__, nullptr);
    H_FREE(h, __FILE__, __LINE__, nullptr);
    return nullptr;
  }
  if (!head_pgm) {
    head_pgm = p;
  } else {
    // Goes in behind the head, so head_pgm keeps naming the program that was there first: A, then
    // B, then C gives the order A, C, B.
    p->next = head_pgm->next;
    head_pgm->next = p;
  }
  return p;
}

void Afree_program(ProgramRecord *p) {
  if (!p) return;
  unlink_global(p);
  ThreadRecord *t = ApCurThread;
  for (AListNode *n = t && t->program_list ? t->program_list->first : nullptr; n;) {
    // The successor is fetched first, because L_UNLINK takes away the node the loop stands on.
    AListNode *following = n->next;
    auto *r = static_cast<ProgramThreadInfo *>(n->data);
    if (r->program == p) {
      L_UNLINK(n, __FILE__, __LINE__, nullptr);
      // The record may still be on the call list, at its front or further down. It is cut out
      // there before being freed, or the list would lead into freed memory.
      ProgramThreadInfo *head = Acall_list();
      if (head == r) {
        set_call_list(t, r->next);
      } else {
        for (ProgramThreadInfo *c = head; c; c = c->next)
          if (c->next == r) {
            c->next = r->next;
            break;
          }
      }
      free_ptinfo(r);
    }
    n = following;
  }
  // The open file is matched by the program's address, so it is closed before that address can be
  // handed to a new record.
  if (Aobj_program == p) Aclose_obj_file();
  Afree_program_memory(p);
  Afree(p->dir, __FILE__, __LINE__, nullptr);
  Afree(p->filename, __FILE__, __LINE__, nullptr);
  Afree(p->callname, __FILE__, __LINE__, nullptr);
  Afree(p->cp, __FILE__, __LINE__, nullptr);
  Afree(p->initial_data, __FILE__, __LINE__, nullptr);
  Afree(p->initial_long_data, __FILE__, __LINE__, nullptr);
  Afree(p->profile_counts, __FILE__, __LINE__, nullptr);
  if (Apgm == p) Apgm = nullptr;
  if (this_pgm == p) this_pgm = nullptr;
  // The handle is read from the record itself, so this has to be the last step.
  H_FREE(p->handle, __FILE__, __LINE__, nullptr);
}

// One stack serves all calls of the program through this record: a stack that exists is kept, and
// a program that needs none also counts as success.
int AllocStack(ProgramThreadInfo *r) {
  if (!r || !r->program || r->stack || r->program->stack_word == 0) return 1;
  r->stack = static_cast<uintptr_t *>(
      Aldalloc(r->program->stack_word * sizeof *r->stack, __FILE__, __LINE__, "program stack"));
  return r->stack ? 1 : 0;
}

int A_allocUseSet(ProgramThreadInfo *r, ProgramRecord *p) {
  if (!r || !p || p->use_set_size == 0 || r->use_set) return 1;
  r->use_set = static_cast<unsigned char *>(Aldalloc(p->use_set_size, __FILE__, __LINE__, "program's usage set"));
  if (!r->use_set) return 0;
  r->use_ex_set = static_cast<unsigned char *>(
      Aldalloc(p->params_ex_size, __FILE__, __LINE__, "program's usage Ex set"));
  if (!r->use_ex_set) return 0;
  // Points into the use_set block, so it is valid only as long as that block.
  r->use_acpt = r->use_set + p->use_acpt_size;
  return 1;
}

ProgramThreadInfo *FindPTInfo(ProgramRecord *program) {
  if (!ApCurThread || !ApCurThread->program_list) return nullptr;
  for (AListNode *n = ApCurThread->program_list->first; n; n = n->next)
    if (static_cast<ProgramThreadInfo *>(n->data)->program == program) return static_cast<ProgramThreadInfo *>(n->data);
  return nullptr;
}

// A depth other than zero is the mark that a record is on the list. That decides whether it must
// be cut out first and whether active_calls goes up, so a record moved to the front is not counted
// twice.
void AddToCallList(ProgramThreadInfo *r) {
  if (!r) return;
  ThreadRecord *t = r->thread ? r->thread : ApCurThread;
  bool was_on = r->depth != 0;
  ProgramThreadInfo *head = t ? static_cast<ProgramThreadInfo *>(t->call_list) : nullptr;
  // A record already on the list moves to the front: linking it twice
  // would make the list a cycle that every walk of it follows forever.
  if (was_on && head != r) {
    for (ProgramThreadInfo *c = head; c; c = c->next)
      if (c->next == r) {
        c->next = r->next;
        break;
      }
  }
  // A record already at the front keeps its successor; taking the head would make it point to
  // itself.
  r->next = head == r ? r->next : head;
  if (r->program && r->program->cancelled) {
    r->program->cancelled = 0;
    r->caller_kind = kCallerNone;
  }
  if (!was_on && r->program) ++r->program->active_calls;
  // One more than the record behind it, so 3 gives 4, and 1 on an empty list. The top bit is
  // masked off because ActiveDepth uses it as a mark.
  r->depth = static_cast<uint16_t>(r->next ? (r->next->depth & 0x7FFF) + 1 : 1);
  set_call_list(t, r);
  ApPTInfo = r;
}

ProgramThreadInfo *AddPgmToCallList(ProgramRecord *program) {
  // Searched last to first: the oldest record of the program.
  if (!ApCurThread || !ApCurThread->program_list) return nullptr;
  for (AListNode *n = ApCurThread->program_list->last; n; n = n->prev) {
    auto *r = static_cast<ProgramThreadInfo *>(n->data);
    if (r->program == program) {
      AddToCallList(r);
      return r;
    }
  }
  return nullptr;
}

ProgramThreadInfo *RemovePgmFromCallList(void) {
  ProgramThreadInfo *r = Acall_list();
  if (!r) return nullptr;
  set_call_list(ApCurThread, r->next);
  // Zero tells AddToCallList that the record is off the list. Apgm is left alone, so the caller
  // has to choose the next running program.
  r->depth = 0;
  if (r->program && r->program->active_calls) --r->program->active_calls;
  ApPTInfo = r->next;
  return r;
}

void Acheck_pgm(void) {
  ProgramRecord *p = Apgm;
  if (!p) return;
  int v = p->version;
  Aextra_file_record = static_cast<int>(cobexec::files::desc::extra(v));
  // The segment base depends on the program's current segment and is null for a slot outside the
  // table, so this has to run after each change of Apgm.
  Acseg_base = p->cur_cseg < kCodeSlots ? p->cseg[p->cur_cseg] : nullptr;
  if (ApPTInfo && ApPTInfo->use_set) memset(ApPTInfo->use_set, 0, 2);
}

void CopyToRunPgm(ProgramRecord *program) {
  Apgm = program;
  Adseg0 = program ? program->dseg[0] : nullptr;
  // The thread record comes from the front of the call list, not from the program passed in, so
  // that program must have been put there before. With an empty list APgmPC keeps its value.
  ApPTInfo = Acall_list();
  if (ApPTInfo) {
    APgmPC = ApPTInfo->saved_pc;
    // Only segments 0 to 15 are taken over, and only with the option set; slot 16 belongs to the
    // overlay buffer.
    if (program && ApPTInfo->cur_seg <= 15 && ACGetValueBool("ECN_2667", 0)) program->cur_cseg = ApPTInfo->cur_seg;
  }
  Acheck_pgm();
}

void Aset_pgm(ProgramRecord *program) {
  // An entry that an earlier Aset_pgm made is dropped first, so switching to B and then to C
  // leaves C alone in front of the real calls instead of piling up entries.
  if (Acall_list() && Acall_list()->caller_kind == kCallerSetPgm) RemovePgmFromCallList();
  if (!Acall_list() || Acall_list()->program != program) {
    ProgramThreadInfo *r = FindPTInfo(program);
    if (r) {
      AddToCallList(r);
      r->caller_kind = kCallerSetPgm;
    }
  }
  CopyToRunPgm(program);
}

// The counterpart of CopyToRunPgm: without it a program would resume at the address stored the
// last time, not where it stopped.
void SyncPgm(void) {
  if (!ApPTInfo || !Apgm) return;
  ApPTInfo->saved_pc = APgmPC;
  ApPTInfo->cur_seg = Apgm->cur_cseg;
}

int ActiveDepth(ProgramRecord *program) {
  ProgramThreadInfo *found = nullptr;
  ProgramThreadInfo *r = Acall_list();
  for (; r && !(r->depth & 0x8000); r = r->next) {
    // The top bit marks records already visited, so the walk ends even if the list runs in a
    // circle. The second loop clears the marks again, which is why the depth is read only after
    // it.
    r->depth |= 0x8000;
    if (r->program == program) {
      found = r;
      break;
    }
  }
  for (ProgramThreadInfo *c = Acall_list(); c && (c->depth & 0x8000); c = c->next)
    c->depth &= 0x7FFF;
  return found ? found->depth : 0;
}

// Searches from the innermost call, so for a program that is on the list the nearest entry
// answers, and next receives the record that called it. For a program not on the list next becomes
// null.
int GetCaller(ProgramRecord *program, ProgramThreadInfo **next) {
  for (ProgramThreadInfo *r = Acall_list(); r; r = r->next)
    if (r->program == program) {
      if (next) *next = r->next;
      return r->caller_kind;
    }
  if (next) *next = nullptr;
  return kCallerNone;
}

int Aget_caller(char *buffer, int size, int want_file_name) {
  if (!buffer || size < 2) return -1;
  memset(buffer, 0, static_cast<size_t>(size));
  // A single blank stays in the buffer when there is no name to give: with result 0 for a program
  // started by the run unit, and with -1 for a C caller or none. This is why at least two bytes
  // are needed.
  buffer[0] = ' ';
  ProgramThreadInfo *r = ApPTInfo;
  if (!r) return -1;
  if (r->caller_kind == kCallerRunUnit) return 0;
  if (r->caller_kind == kCallerC) return -1;
  ProgramThreadInfo *caller = r->next;
  if (!caller || !caller->program) return -1;
  const char *name = want_file_name ? caller->program->filename : caller->program->callname;
  if (!name) name = caller->program->name;
  size_t n = strlen(name);
  // Cut to leave room for the final zero that the memset supplies: with a size of 5, "PAYROLL"
  // becomes "PAYR".
  if (n > static_cast<size_t>(size - 1)) n = static_cast<size_t>(size - 1);
  memset(buffer, 0, static_cast<size_t>(size));
  memcpy(buffer, name, n);
  return 1;
}

int Aget_programname(char *buffer, int size) {
  if (!buffer || size < 1 || !Apgm || !Apgm->filename) return -1;
  size_t n = strlen(Apgm->filename);
  if (n > static_cast<size_t>(size - 1)) n = static_cast<size_t>(size - 1);
  memcpy(buffer, Apgm->filename, n);
  buffer[n] = 0;
  return 0;
}

void AbindLinkage(void) {
  ProgramRecord *p = Apgm;
  ProgramThreadInfo *r = ApPTInfo;
  if (!p || !r || !p->linkage_patch) return;
  for (int i = 0; i < p->patch_count; ++i) bind_one(p, r, p->linkage_patch[i]);
}

void AbindParam(int n) {
  ProgramRecord *p = Apgm;
  ProgramThreadInfo *r = ApPTInfo;
  if (!p || !r || !p->linkage_patch) return;
  // An argument number outside the program's range, or a positive cacheIt, binds every item
  // instead of one.
  if (p->cacheIt > 0 || n < 0 || n >= p->param_count) {
    AbindLinkage();
    return;
  }
  if (!p->patch_lists) {
    p->patch_lists = static_cast<int32_t **>(Amalloc(p->param_count * sizeof(int32_t *), A_MEM_CLASS_PROGRAMS,
                                                     __FILE__, __LINE__, "linkage patch lists", nullptr));
    if (!p->patch_lists) {
      AbindLinkage();
      return;
    }
  }
  if (!p->patch_lists[n]) {
    // The first pass counts and the second fills, so both must use the same test or the list would
    // overrun its block.
    int count = 0;
    for (int i = 0; i < p->patch_count; ++i)
      if (using_number(p, r, p->linkage_patch[i].item) == n) ++count;
    if (count > kMaxPatchList) {
      AbindLinkage();
      return;
    }
    auto *list = static_cast<int32_t *>(
        Amalloc((count + 1) * sizeof(int32_t), A_MEM_CLASS_PROGRAMS, __FILE__, __LINE__, "patch table", nullptr));
    if (!list) {
      AbindLinkage();
      return;
    }
    int k = 0;
    for (int i = 0; i < p->patch_count; ++i)
      if (using_number(p, r, p->linkage_patch[i].item) == n) list[k++] = i;
    // The -1 ends the list, hence the extra element. If patches 1 and 4 belong to the argument,
    // the list is 1, 4, -1; an argument without patches gets just -1 and is not searched for
    // again.
    list[k] = -1;
    p->patch_lists[n] = list;
  }
  for (const int32_t *q = p->patch_lists[n]; *q >= 0; ++q) bind_one(p, r, p->linkage_patch[*q]);
}

void Aclose_obj_file(void) {
  if (Aobj_descriptor >= 0) os_close(Aobj_descriptor);
  Aobj_descriptor = -1;
  Aobj_program = nullptr;
}

// Returns 0 only when no program is being loaded. A file that cannot be opened stops the run, so
// callers need not handle that case.
int Acheck_obj_file(void) {
  ProgramRecord *p = Aloading_program();
  if (!p) return 0;
  if (Aobj_descriptor >= 0 && Aobj_program == p) return 1;
  Aclose_obj_file();
  int fd = p->filename ? os_open(p->filename, OS_OPEN_READ) : -1;
  if (fd < 0) {
    const char *name = p->filename ? p->filename : p->name;
    ATrace(0, 1, "Could not find program %s\n", name);
    cobexec::eprint_message(699, "Program file missing: %1\n", name);
    os_stop(255);
  }
  Aobj_descriptor = fd;
  Aobj_program = p;
  return 1;
}

void RecordCall(ProgramThreadInfo *r, int call_id, const char *name, const CallReuseRecord *values) {
  if (!r || call_id <= 0 || !values) return;
  CallReuseRecord *e = nullptr;
  if (r->reuse_array) {
    if (call_id > r->reuse_entries) return;  // no CALL statement of that number
    // CALL statements are numbered from 1, the array from 0.
    e = &r->reuse_array[call_id - 1];
  } else if (r->call_hash) {
    e = static_cast<CallReuseRecord *>(IntKey_get(r->call_hash, call_id));
    if (!e) {
      e = static_cast<CallReuseRecord *>(
          Amalloc(sizeof(CallReuseRecord), A_MEM_CLASS_PROGRAMS, __FILE__, __LINE__, "call record", nullptr));
      if (!e) return;
      if (!IntKey_ADD(r->call_hash, call_id, e, __FILE__, __LINE__, nullptr)) {
        Afree(e, __FILE__, __LINE__, nullptr);
        return;
      }
    }
  } else {
    return;
  }
  // The name is copied only when it differs, and the new copy is made before the old one goes, so
  // running out of memory leaves the record as it was.
  if (name && (!e->name || strcmp(e->name, name) != 0)) {
    char *copy = static_cast<char *>(
        Amalloc(static_cast<unsigned>(strlen(name) + 1), A_MEM_CLASS_PROGRAMS, __FILE__, __LINE__, "call name", nullptr));
    if (!copy) return;
    strcpy(copy, name);
    Afree(e->name, __FILE__, __LINE__, nullptr);
    e->name = copy;
  }
  // The assignment also overwrites the name pointer with that of the values passed in. The
  // record's own name is kept aside and put back, or it would be lost.
  char *kept = e->name;
  *e = *values;
  e->name = kept;
}

// Returns 1 with the program ready to run, or -1. Once the record is on the call list, a failure
// also frees the program, so the caller must not use it after that.
int CallEntryPoint(const char *name, int argc, CallParameter *args, ProgramRecord *program,
                   EntryPoint **entry, ProgramThreadInfo *record, CallLoadInfo *load) {
  if (!program) return -1;
  ++program->ncall;
  ProgramRecord *prev_pgm = Apgm;
  ProgramThreadInfo *prev_pt = ApPTInfo;
  ProgramThreadInfo *r = record ? record : FindPTInfo(program);
  if (!r) return -1;
  AddToCallList(r);
  if (argc < 0) argc = 0;
  r->arg_count = static_cast<uint16_t>(argc);
  if (f_trace) ATrace(0, 1, "Call %s\n", name ? name : program->name);
  bool failed = false;
  if (r->param_owner == 1) {
    // The record owns its array here, so the count is cut to what the program declares and then to
    // what was allocated: five arguments passed, three declared and four allocated give three.
    int n = argc < program->param_count ? argc : program->param_count;
    if (f_trace && argc > program->param_count)
      eprintf("Warning: too many parameters passed to %s\n  passing %d, maximum allowed %d\n",
              program->name, argc, program->param_count);
    if (n > r->params_alloc) n = r->params_alloc;
    if (args && r->params) memcpy(r->params, args, static_cast<size_t>(n) * sizeof(CallParameter));
    r->arg_count = static_cast<uint16_t>(n);
  } else {
    // The caller's array is used directly and has to stay valid as long as the program refers to
    // its arguments.
    r->params = args;
  }
  if (load && load->must_load) {
    Apgm = program;
    program->cacheIt = load->keep;
    if (Aload_pgm(program, load->descriptor, load->position, nullptr, load->copy) != 1) failed = true;
    else CopyToRunPgm(program);
  } else {
    r->cur_seg = 0;
    if (program->version < 24) program->param_count = static_cast<uint16_t>(argc);
    // Aset_pgm reloads APgmPC from the saved address, so the start address can only be set after
    // it.
    Aset_pgm(program);
    r->nativePc = nullptr;
    APgmPC = program->cseg[0];
  }
  if (!failed && program->version >= 52) {
    // An entry point handed in saves the lookup; otherwise the name is tried and then the
    // fallback. If none is found, the start address set before stays in force.
    EntryPoint *e = entry && *entry ? *entry : nullptr;
    if (!e && name) e = find_entry_point_by_name(program->entry_hash, name);
    if (!e) e = find_entry_point_by_name(program->entry_hash, "");
    if (e) {
      uint32_t a = e->address;
      if (Aruns_native(program->kind)) {
        if (a >= program->code_size) failed = true;
        else r->nativePc = Anative_start(program, a);
      } else if (program->version >= 73) {
        if (a >= program->cseg_size[0]) failed = true;
        else APgmPC = program->cseg[0] + a;
      } else {
        // The upper 16 bits name the segment and the lower ones the offset: 0x00020010 is offset
        // 0x10 in segment 2. Segments above 15 are overlays: 0x00120004 is segment 18, so overlay
        // 2 is loaded and entered at offset 4 of slot 16.
        unsigned seg = a >> 16, off = a & 0xFFFF;
        if (seg > 15) {
          load_ovly(static_cast<int>(seg - 16));
          seg = 16;
        }
        if (!program->cseg[seg] || off >= program->cseg_size[seg]) {
          failed = true;
        } else {
          program->cur_cseg = static_cast<uint16_t>(seg);
          Acseg_base = program->cseg[seg];
          APgmPC = program->cseg[seg] + off;
        }
      }
      if (failed) set_error(3);
      // Has to be stored before AbindLinkage runs, since using_number reads the map of this entry
      // point.
      r->entry = e;
      if (entry) *entry = e;
    }
  }
  if (!failed) {
    bool same = false;
    if (program->bind_check) {
      int n = argc < program->param_count ? argc : program->param_count;
      // The same count, entry point and argument addresses as last time mean that the items
      // already point to the right places, so binding is skipped.
      if (program->bind_count == argc && program->bind_entry == r->entry) {
        same = true;
        for (int i = 0; i < n && same; ++i)
          same = program->bind_check[i] == (r->params ? r->params[i].address : nullptr);
      }
      for (int i = 0; i < n; ++i) program->bind_check[i] = r->params ? r->params[i].address : nullptr;
      program->bind_count = static_cast<int16_t>(argc);
      program->bind_entry = r->entry;
    }
    if (!AllocStack(r)) failed = true;
    else if (!same) AbindLinkage();
  }
  if (failed) {
    if (RemovePgmFromCallList() != r) {
      // r is no longer innermost: nothing else was pushed, so this cannot
      // happen; leave the list as it is.
    }
    // The record was taken off the call list first, because this call frees it. It also clears
    // Apgm if that was the program, so the former program is put back only afterwards.
    Afree_program(program);
    Apgm = prev_pgm;
    ApPTInfo = prev_pt;
    if (prev_pgm) CopyToRunPgm(prev_pgm);
    return -1;
  }
  this_pgm = program;
  // The return code goes big-endian into the first two bytes of data segment 0: a code of 4 is
  // stored as 0, 4.
  if (program->compat < 20 && program->dseg[0] && program->dseg_size[0] >= 2)
    kelmo::store_be16(program->dseg[0], static_cast<uint16_t>(*Astdlib_return_code()));
  // Done after the last step that can fail, so a refused call leaves no mark on the stack.
  if (program->cvt.flags & kelmo::obj::kCvtPerformStack) push_perform_mark(program);
  // A limit of zero or less switches the check off.
  if (A_dynamic_memory_limit > 0 && Aprogram_memory_total > A_dynamic_memory_limit) {
    ATrace(0, 1, "CallEntryPoint() found %d bytes memory used exceeded %d byte limit\n",
           static_cast<int>(Aprogram_memory_total), static_cast<int>(A_dynamic_memory_limit));
    zak_unload_all();
    ATrace(0, 1, "%d bytes memory used after zak_unload_all()\n", static_cast<int>(Aprogram_memory_total));
  }
  return 1;
}
