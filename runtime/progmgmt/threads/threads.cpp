// The thread records start-up makes (the pinging thread and the initial
// thread), the global thread list and the message and broadcast queues.
#include <stdlib.h>
#include <string.h>

#include "kelmo/alloc.h"
#include "kelmo/clock.h"
#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "kelmo/jumpmark.h"
#include "cobexec/xconfig.h"
#include "runtime/convert/arith.h"
#include "runtime/debug/dbgstate.h"
#include "runtime/internal/call.h"
#include "runtime/internal/filestmt.h"
#include "runtime/internal/perform.h"
#include "runtime/internal/program.h"
#include "runtime/internal/rtchecks.h"
#include "runtime/internal/rtscreen.h"
#include "runtime/internal/services.h"
#include "runtime/internal/thread.h"
#include "runtime/internal/wcontext.h"
#include "cobexec/runtime.h"
#include "kelmo/statusw.h"

int Athread_class = 0;
int Alocator_class = 0;
AList *AThreadList = nullptr;
int AThreadCount = 0;
int AiInternalThreadCount = 0;
ThreadRecord *ApCurThread = nullptr;
AHandle AhCurThread = 0;

unsigned char *AmsgQueue = nullptr;
unsigned char *AbrdcastQueue = nullptr;
int AbrdcastQueueSize = 0;
int AmsgQueueUsed = 0;
int AbrdcastQueueUsed = 0;
int AmsgQueueSize = 0;

namespace {

// The socket layer's ping interval (seconds); the socket layer defines the
// variable, so its value is read through the store's environment look-up.
int ping_time() {
  const char *text = Agetenv("AGS_PING_TIME");
  if (!text) return 0;
  const long n = strtol(text, nullptr, 10);
  return n > 0 && n <= 0x7FFF ? static_cast<int>(n) : 0;
}

void free_block(void *p) { Afree(p, __FILE__, __LINE__, nullptr); }

// Everything a thread record owns goes with it: its program-thread
// records, lists, PERFORM stack, data copy and object context stack.
void release_record(ThreadRecord *t) {
  Aend_run_units(t);
  if (t->program_list) {
    while (AListNode *n = t->program_list->first) {
      auto *r = static_cast<ProgramThreadInfo *>(n->data);
      L_UNLINK(n, __FILE__, __LINE__, nullptr);
      // Records still listed were not freed with their programs.
      Afree_ptinfo(r);
    }
    L_FREE(t->program_list, __FILE__, __LINE__, nullptr);
  }
  if (t->saved_data) L_FREE(t->saved_data, __FILE__, __LINE__, nullptr);
  if (t->frame_list) L_FREE(t->frame_list, __FILE__, __LINE__, nullptr);
  t->program_list = t->saved_data = t->frame_list = nullptr;
  t->call_list = nullptr;
  // The thread owns its PERFORM stack (made by the loader or at its start).
  free_block(t->perform_stack);
  t->perform_stack = t->perform_top = nullptr;
  free_block(t->own_thread_data);
  t->own_thread_data = nullptr;
  free_block(t->object_contexts);
  t->object_contexts = nullptr;
  t->object_context_count = t->object_context_capacity = 0;
}

void free_thread(void *data) {
  auto *h = static_cast<AHandle *>(data);
  ThreadRecord *t = static_cast<ThreadRecord *>(H_get(*h, Athread_class));
  if (t) {
    release_record(t);
    if (t == ApCurThread) {
      ApCurThread = nullptr;
      AhCurThread = 0;
    }
  }
  H_FREE(*h, __FILE__, __LINE__, nullptr);
  Afree(h, __FILE__, __LINE__, nullptr);
}

const AHandleType kThreadType = {kThreadRecordSize, {0, 0}, 0, nullptr, nullptr};
const AHandleType kLocatorType = {16, {0, 0}, 0, nullptr, nullptr};
const AListDesc kThreadList = {"Global thread list", free_thread};
const AListDesc kProgramList = {"Program thread list", nullptr};
const AListDesc kFrameList = {"Current thread frame list", L_M_free};
const AListDesc kSavedDataList = {"saved thread data", L_M_free};

// A new record with the values every thread starts with.
ThreadRecord *new_thread(const char *description, AHandle *handle_out) {
  const AHandle h = HBUILDV(Athread_class, kThreadRecordSize, nullptr, __FILE__, __LINE__,
                            description, nullptr);
  ThreadRecord *t = h ? static_cast<ThreadRecord *>(H_get(h, Athread_class)) : nullptr;
  if (!t) return nullptr;
  memset(t, 0, sizeof *t);
  t->credit = 100;
  t->priority = 100;
  t->message_position = -1;
  t->separator = ',';
  t->currency = '$';
  memcpy(t->digits, "00", 3);
  t->word18 = 18;
  t->timeout = -1;
  *handle_out = h;
  return t;
}

bool link_thread(AHandle h, AListNode *position = L_AT_END) {
  auto *copy = static_cast<AHandle *>(
      Amalloc(sizeof(AHandle), 0, __FILE__, __LINE__, "thread handle", nullptr));
  if (!copy) return false;
  *copy = h;
  if (!L_LINK(copy, AThreadList, position, __FILE__, __LINE__, nullptr)) {
    Afree(copy, __FILE__, __LINE__, nullptr);
    return false;
  }
  ++AThreadCount;
  return true;
}

}  // namespace

void Aping_thread(void *argument) {
  auto *t = static_cast<ThreadRecord *>(argument);
  if (Xconfig.listing) eputs("Sending ping to ZakServer\n");
  // The socket layer's connections are verified once the socket layer runs.
  if (t) t->wake_seconds += ping_time();
  AYield(kWaitSleeping, Aping_thread, argument);
}

int Astart_threads(void) {
  if (Alocator_class <= 0) Alocator_class = H_declare(&kLocatorType);
  if (Athread_class <= 0) Athread_class = H_declare(&kThreadType);
  if (Alocator_class <= 0 || Athread_class <= 0) return 0;
  AThreadList = L_NEW(&kThreadList, __FILE__, __LINE__, nullptr);
  if (!AThreadList) return 0;

  const int ping = ping_time();
  if (ping > 0) {
    AHandle h = 0;
    ThreadRecord *t = new_thread("Internal thread", &h);
    if (!t) return 0;
    t->state_flags |= kThreadInternal;
    t->wait_state = kWaitSleeping;
    t->resume = Aping_thread;
    t->resume_argument = t;
    long seconds = 0;
    short hundredths = 0;
    os_datetime(&seconds, &hundredths);
    t->wake_seconds = seconds + ping;
    t->wake_hundredths = hundredths;
    if (!link_thread(h)) return 0;
    ++AiInternalThreadCount;
  }

  AHandle h = 0;
  ThreadRecord *t = new_thread("Initial thread", &h);
  if (!t) return 0;
  t->window_context = w_context(1, 0, 0);
  t->program_list = L_NEW(&kProgramList, __FILE__, __LINE__, nullptr);
  t->frame_list = L_NEW(&kFrameList, __FILE__, __LINE__, nullptr);
  t->saved_data = L_NEW(&kSavedDataList, __FILE__, __LINE__, nullptr);
  if (!t->program_list || !t->frame_list || !t->saved_data || !link_thread(h)) return 0;
  ApCurThread = t;
  AhCurThread = h;

  int size = ACGetValueShort("MESSAGE_QUEUE_SIZE", 0);
  if (size < 1) {
    size = 1;
    ACSetValueShort("MESSAGE_QUEUE_SIZE", 0, 1);
  }
  AmsgQueue = static_cast<unsigned char *>(
      Amalloc(static_cast<unsigned>(size), 0, __FILE__, __LINE__, "message queue", nullptr));
  AbrdcastQueue = static_cast<unsigned char *>(
      Amalloc(static_cast<unsigned>(size), 0, __FILE__, __LINE__, "broadcast queue", nullptr));
  if (!AmsgQueue || !AbrdcastQueue) return 0;
  AmsgQueueSize = size;
  AbrdcastQueueSize = size;
  AmsgQueueUsed = 0;
  AbrdcastQueueUsed = 0;
  return 1;
}

void Afree_threads(void) {
  if (AThreadList) L_FREE(AThreadList, __FILE__, __LINE__, nullptr);
  AThreadList = nullptr;
  AThreadCount = 0;
  AiInternalThreadCount = 0;
  ApCurThread = nullptr;
  AhCurThread = 0;
  Afree(AmsgQueue, __FILE__, __LINE__, nullptr);
  Afree(AbrdcastQueue, __FILE__, __LINE__, nullptr);
  AmsgQueue = nullptr;
  AbrdcastQueue = nullptr;
  AbrdcastQueueSize = 0;
  AmsgQueueSize = 0;
  AmsgQueueUsed = AbrdcastQueueUsed = 0;
  if (Alocator_class > 0) H_undeclare(Alocator_class);
  if (Athread_class > 0) H_undeclare(Athread_class);
  Alocator_class = 0;
  Athread_class = 0;
}

// ---- Starting and ending threads ----

namespace {

constexpr uint8_t kPerformMarkThread = 6;
// Debugger message when the traced thread ends (the debugger shows it once
// it exists).

AListNode *thread_node(AHandle h) {
  for (AListNode *n = AThreadList ? AThreadList->first : nullptr; n; n = n->next)
    if (*static_cast<AHandle *>(n->data) == h) return n;
  return nullptr;
}

// The 32-bit handle in the first four bytes of a handle item.
AHandle handle_in(int operand) {
  A_load_op(static_cast<uint32_t>(operand));
  if (!opA.address || opA.size < 4) return 0;
  uint32_t v;
  memcpy(&v, opA.address, 4);
  return static_cast<AHandle>(v);
}

void store_handle(int operand, AHandle h) {
  if (!operand) return;
  A_load_op(static_cast<uint32_t>(operand));
  if (!opA.address || opA.size < 4) return;
  const uint32_t v = static_cast<uint32_t>(h);
  memcpy(opA.address, &v, 4);
}

// The copy of the creator's running program that the new thread starts in.
ProgramThreadInfo *copy_program(ThreadRecord *t, const ProgramThreadInfo *from, ProgramRecord *p) {
  ProgramThreadInfo *r = AllocPTInfo(t, p);
  if (!r) return nullptr;
  r->caller_kind = kCallerThread;
  r->depth = 1;
  r->saved_pc = APgmPC;
  r->cur_seg = p->cur_cseg;
  r->saved_return_code = from->saved_return_code;
  r->nativePc = from->nativePc;
#if UINTPTR_MAX > 0xFFFFFFFFu
  memcpy(r->interp_words, from->interp_words, sizeof r->interp_words);
#endif
  r->entry = from->entry;
  if (!AllocStack(r)) return nullptr;
  if (r->stack && from->stack) memcpy(r->stack, from->stack, p->stack_word * sizeof *r->stack);
  if (!A_allocUseSet(r, p)) return nullptr;
  if (from->params && from->arg_count > 0) {
    const size_t bytes = sizeof(CallParameter) * from->arg_count;
    r->params = static_cast<CallParameter *>(
        Amalloc(static_cast<unsigned>(bytes), 0, __FILE__, __LINE__, "parameters", nullptr));
    if (!r->params) return nullptr;
    memcpy(r->params, from->params, bytes);
    r->param_owner = 1;
    r->params_alloc = from->arg_count;
  }
  r->arg_count = from->arg_count;
  // The per-thread data is the thread's own when the program has a
  // temporary area; otherwise both threads use the program's.
  r->temp_data = from->temp_data;
  r->temp_args = from->temp_args;
  if (p->temp_size > 0 && from->temp_data) {
    t->own_thread_data = static_cast<unsigned char *>(
        Amalloc(p->temp_size, 0, __FILE__, __LINE__, "program's temp data", nullptr));
    if (!t->own_thread_data) return nullptr;
    memcpy(t->own_thread_data, from->temp_data, p->temp_size);
    r->temp_data = t->own_thread_data;
    if (from->temp_args && from->temp_args >= from->temp_data &&
        from->temp_args < from->temp_data + p->temp_size)
      r->temp_args = t->own_thread_data + (from->temp_args - from->temp_data);
  }
  if (p->reuse_count > 0) {
    const size_t bytes = sizeof(CallReuseRecord) * p->reuse_count;
    r->reuse_array = static_cast<CallReuseRecord *>(
        Amalloc(static_cast<unsigned>(bytes), 0, __FILE__, __LINE__, "call reuse info", nullptr));
    if (!r->reuse_array) return nullptr;
    memset(r->reuse_array, 0, bytes);
    r->reuse_entries = p->reuse_count;
  }
  return r;
}

bool copy_object_contexts(ThreadRecord *t, const ThreadRecord *from) {
  if (!from->object_contexts || from->object_context_count <= 0) return true;
  const size_t bytes = 4u * static_cast<size_t>(from->object_context_count);
  t->object_contexts = Amalloc(static_cast<unsigned>(bytes), 0, __FILE__, __LINE__,
                               "object context stack", nullptr);
  if (!t->object_contexts) return false;
  memcpy(t->object_contexts, from->object_contexts, bytes);
  t->object_context_count = t->object_context_capacity = from->object_context_count;
  return true;
}

bool make_perform_stack(ThreadRecord *t, const ThreadRecord *from) {
  if (from->perform_limit <= 0) return true;
  const size_t bytes = (static_cast<size_t>(from->perform_limit) + kPerformSpare) * kPerformEntrySize;
  auto *stack = static_cast<unsigned char *>(
      Amalloc(static_cast<unsigned>(bytes), 0, __FILE__, __LINE__, "Thread's perform stack", nullptr));
  if (!stack) return false;
  memset(stack, 0, bytes);
  Aperform_entry_write(stack, 0, kPerformNoEnd, kPerformMarkThread, 0);
  t->perform_stack = stack;
  t->perform_top = stack + kPerformEntrySize;
  t->perform_limit = from->perform_limit;
  return true;
}

// A start that failed: nothing of the new thread stays.
AHandle start_failed(ThreadRecord *t, AHandle h, int operand) {
  if (t) {
    if (t->window_context) Athread_context(kContextDestroy, t->window_context);
    release_record(t);
    H_FREE(h, __FILE__, __LINE__, nullptr);
  }
  store_handle(operand, 0);
  return 0;
}

// The state the new thread starts with is the creator's at this moment.
void save_start_state(ThreadRecord *t) {
  t->saved_opA = opA;
  t->saved_opB = opB;
  t->saved_rca = Arca;
  t->saved_rca.perfTop = static_cast<unsigned char *>(t->perform_top);
  t->saved_comp_result = comp_result;
  memcpy(t->saved_last_err, last_err, sizeof t->saved_last_err);
  t->saved_f_errno = *Astdlib_f_errno();
  t->saved_f_int_errno = *Astdlib_f_int_errno();
}

// Receivers waiting for a message from the thread that ends get it as
// their ended sender; references to it go.
void forget_thread(AHandle h) {
  // After this end, is the receiver the only user thread left?
  const bool only_user_left = Auser_thread_count() <= 2;
  for (AListNode *n = AThreadList ? AThreadList->first : nullptr; n; n = n->next) {
    const AHandle other = *static_cast<AHandle *>(n->data);
    ThreadRecord *o = Athread_of(other);
    if (!o || other == h) continue;
    if (o->wait_state == kWaitMessage) {
      const bool from_it = (o->message.kind == 1 || o->message.kind == 2) && o->message.partner == static_cast<int32_t>(h);
      const bool any_other = (o->message.kind == 3 || o->message.kind == 0) && only_user_left;
      if (from_it || any_other) o->ended_sender = static_cast<int32_t>(h);
    }
    if (o->call_status_partner == static_cast<int32_t>(h)) {
      o->call_status_partner = 0;
      // Nobody will pass the status it waits for: it goes on as if the
      // call had failed.
      if (o->wait_state == kWaitCallStatus) {
        o->wait_state = kWaitNone;
        o->exception_flag = 1;
      }
    }
    if (o->last_thread == static_cast<int32_t>(h)) o->last_thread = 0;
    if (o->message.partner == static_cast<int32_t>(h) && o->wait_state != kWaitMessage)
      o->message.partner = 0;
  }
  if (AblockingThread == h) AblockingThread = 0;
}

}  // namespace

ThreadRecord *Athread_of(AHandle h) {
  if (!h || Athread_class <= 0) return nullptr;
  return static_cast<ThreadRecord *>(H_get(h, Athread_class));
}

int Auser_thread_count(void) { return AThreadCount - AiInternalThreadCount; }

AHandle Astart_thread(int operand) {
  ASwitchCount = ADispSwitchCount = AIOSwitchCount = 0;
  ThreadRecord *creator = ApCurThread;
  ProgramRecord *p = Apgm;
  ProgramThreadInfo *from = ApPTInfo;
  if (!creator || !p || !from || !AThreadList) return start_failed(nullptr, 0, operand);
  AHandle h = 0;
  ThreadRecord *t = new_thread("Thread info", &h);
  if (!t) return start_failed(nullptr, 0, operand);
  if (!Xconfig.no_console) {
    t->window_context = Athread_context(kContextCreate, 0);
    if (!t->window_context) return start_failed(t, h, operand);
  }
  t->program_list = L_NEW(&kProgramList, __FILE__, __LINE__, nullptr);
  t->saved_data = L_NEW(&kSavedDataList, __FILE__, __LINE__, nullptr);
  t->frame_list = L_NEW(&kFrameList, __FILE__, __LINE__, nullptr);
  if (!t->program_list || !t->saved_data || !t->frame_list) return start_failed(t, h, operand);
  ProgramThreadInfo *r = copy_program(t, from, p);
  if (!r || !make_perform_stack(t, creator) || !copy_object_contexts(t, creator))
    return start_failed(t, h, operand);
  memcpy(t->conio, &conio, sizeof conio);
  t->separator = creator->separator;
  t->currency = creator->currency;
  memcpy(t->digits, creator->digits, sizeof t->digits);
  t->message_position = AnextMsgID - 1;
  t->last_thread = static_cast<int32_t>(AhCurThread);
  t->call_list = r;
  t->exception_flag = 1;
  save_start_state(t);
  if (!link_thread(h, L_AT_START)) return start_failed(t, h, operand);
  ++p->active_calls;
  ++p->thread_count;
  store_handle(operand, h);
  if (Xconfig.listing) eprintf("Begin thread %u\n", static_cast<unsigned>(h));
  if (A_debug) AdbgThreadStarted(static_cast<uint32_t>(h));
  creator->last_thread = static_cast<int32_t>(h);
  creator->exception_flag = 0;
  return h;
}

int AdestroyThread(AHandle h) {
  ThreadRecord *t = Athread_of(h);
  AListNode *node = t ? thread_node(h) : nullptr;
  if (!t || !node) return 1;
  if (!(t->state_flags & kThreadInternal) && Auser_thread_count() <= 1) return 0;
  AclearMessages(h);
  // Freeing another thread's programs goes through its call list, which
  // moves the running program's pointers: the current thread keeps its own.
  ProgramRecord *const running = Apgm;
  ProgramRecord *const this_program = this_pgm;
  ProgramThreadInfo *const running_info = ApPTInfo;
  FreeProgramsInThread(t, 0);
  if (t != ApCurThread) {
    Apgm = running;
    this_pgm = this_program;
    ApPTInfo = running_info;
  }
  forget_thread(h);
  if (t->window_context) {
    // Its floating windows go with its context; the activated canvas then
    // follows the one active now, so that a thread waiting for it runs.
    const int before = Athread_active_canvas();
    Athread_context(kContextDestroy, t->window_context);
    const int after = Athread_active_canvas();
    if (after != before) AcanvasActivated = reinterpret_cast<void *>(static_cast<uintptr_t>(after));
  }
  if (Xconfig.listing) eprintf("End thread %u\n", static_cast<unsigned>(h));
  const bool internal = (t->state_flags & kThreadInternal) != 0;
  const bool current = t == ApCurThread;
  // free_thread releases the record and its handle.
  L_UNLINK(node, __FILE__, __LINE__, nullptr);
  --AThreadCount;
  if (internal && AiInternalThreadCount > 0) --AiInternalThreadCount;
  if (current) {
    ApCurThread = nullptr;
    AhCurThread = 0;
    Apgm = nullptr;
    ApPTInfo = nullptr;
  }
  if (A_debug) AdbgThreadEnded(static_cast<uint32_t>(h));
  return 1;
}

void Astop_thread(int operand) {
  if (ApCurThread && (ApCurThread->state_flags & kThreadInDeclarative)) {
    AillegalDeclStatement();
    return;
  }
  const AHandle h = operand ? handle_in(operand) : AhCurThread;
  ThreadRecord *target = Athread_of(h);
  if (target && target != ApCurThread && (target->held_sleeps || target->held_runs)) {
    // Its statement or nested run lies lower on the C stack, under the
    // running thread: destroying it now would leave those frames to run
    // on a freed record, and jumping to them would cross this thread's.
    // It ends itself when it next gets control with nothing held.
    target->stop_pending = 1;
    if (operand) store_handle(operand, 0);
    if (Asetjmp_find(kThreadSwitchFrame)) Alongjmp(kThreadSwitchFrame, 1);
    return;
  }
  if (!AdestroyThread(h)) {
    // The last thread: STOP THREAD is STOP RUN.
    Aend_run_units(ApCurThread);
    do_stop();
    return;
  }
  if (operand) store_handle(operand, 0);
  if (Asetjmp_find(kThreadSwitchFrame)) Alongjmp(kThreadSwitchFrame, 1);
}

void Ahold_thread_run(void) {
  if (ApCurThread) ++ApCurThread->held_runs;
}

void Arelease_thread_run(AHandle owner) {
  ThreadRecord *t = Athread_of(owner);
  if (t && t->held_runs) --t->held_runs;
  if (t && t == ApCurThread) Aend_marked_thread();
}

void Aend_marked_thread(void) {
  ThreadRecord *t = ApCurThread;
  if (!t || !t->stop_pending || t->held_sleeps || t->held_runs || !Asetjmp_find(kThreadSwitchFrame)) return;
  // Everything above the thread's run loop is its own: the stop may jump.
  t->stop_pending = 0;
  Astop_thread(0);
}

void AdestroyAllThreads(void) {
  for (AListNode *n = AThreadList ? AThreadList->first : nullptr; n;) {
    AListNode *following = n->next;
    const AHandle h = *static_cast<AHandle *>(n->data);
    ThreadRecord *t = Athread_of(h);
    if (t && t != ApCurThread && !(t->state_flags & kThreadInternal)) AdestroyThread(h);
    n = following;
  }
}

int ApushThreadData(const void *block, int length) {
  ThreadRecord *t = ApCurThread;
  if (!t || !t->saved_data || length < 0) return 0;
  auto *copy = static_cast<unsigned char *>(
      Amalloc(static_cast<unsigned>(length) + sizeof(int), 0, __FILE__, __LINE__, "saved thread data", nullptr));
  if (!copy) return 0;
  memcpy(copy, &length, sizeof length);
  if (length) memcpy(copy + sizeof length, block, static_cast<size_t>(length));
  if (!L_LINK(copy, t->saved_data, L_AT_START, __FILE__, __LINE__, nullptr)) {
    Afree(copy, __FILE__, __LINE__, nullptr);
    return 0;
  }
  return 1;
}

int ApopThreadData(void *buffer, int length) {
  ThreadRecord *t = ApCurThread;
  AListNode *n = t && t->saved_data ? t->saved_data->first : nullptr;
  if (!n) return 0;
  const auto *copy = static_cast<const unsigned char *>(n->data);
  int saved;
  memcpy(&saved, copy, sizeof saved);
  const int k = saved < length ? saved : length;
  if (buffer && k > 0) memcpy(buffer, copy + sizeof saved, static_cast<size_t>(k));
  L_UNLINK(n, __FILE__, __LINE__, nullptr);
  return 1;
}
