// The COBOL thread scheduler: which thread runs after a yield, the switch
// of the interpreter's state between threads, and the waits (sleep, call
// status, ACCEPT and RECEIVE deadlines) that decide when a thread may run.
//
// Everything runs on the one operating-system thread of the interpreter; a
// switch happens only here, reached from a yield point through the run
// loop's thread-switch frame, so no interpreter state is half-updated.
#include <setjmp.h>
#include <stdint.h>
#include <string.h>

#include "cobexec/runtime.h"
#include "kelmo/alloc.h"
#include "kelmo/clock.h"
#include "kelmo/errout.h"
#include "kelmo/jumpmark.h"
#include "kelmo/message.h"
#include "kelmo/statusw.h"
#include "runtime/convert/arith.h"
#include "runtime/internal/call.h"
#include "runtime/internal/filestmt.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/program.h"
#include "runtime/internal/rtchecks.h"
#include "runtime/internal/rtscreen.h"
#include "runtime/internal/services.h"
#include "runtime/internal/startup.h"
#include "runtime/internal/thread.h"
#include "runtime/internal/wcontext.h"

void *AcanvasActivated = nullptr;
long AacceptTimeoutOverride = -1;
// Set when a thread whose ACCEPT takes message interrupts is activated with
// a message waiting, and when a suspended ACCEPT's deadline has passed; the
// screen handling's ACCEPT reads and clears them.
int Amessage_interrupt = 0;
int Asimulated_accept_timeout = 0;

// The process sleeps (runtime/lib/sleep.cpp).
void Aprocess_sleep(long hundredths);

namespace {

constexpr int kSleepIgnored = 1281;
constexpr int kDeadlock = 1284;
constexpr const char *kDeadlockText = "Deadlock in messaging system\n";

struct Now {
  long seconds = 0;
  short hundredths = 0;
  bool read = false;
  // The time is read at most once per pass over the threads.
  void get() {
    if (!read) os_datetime(&seconds, &hundredths);
    read = true;
  }
};

// Hundredths from now until the wake-up time of t.
long until_wake(const ThreadRecord *t, Now &now) {
  now.get();
  return (t->wake_seconds - now.seconds) * 100 + (t->wake_hundredths - now.hundredths);
}
bool wake_passed(const ThreadRecord *t, Now &now) { return until_wake(t, now) <= 0; }

AHandle handle_of(const AListNode *n) { return *static_cast<const AHandle *>(n->data); }

// The process sleeps until the wake-up time of t, in steps of at most 100
// seconds so that a clock set back does not keep it asleep for long.
void sleep_until_wake(const ThreadRecord *t) {
  for (;;) {
    Now now;
    long left = until_wake(t, now);
    if (left <= 0) return;
    Aprocess_sleep(left > 10000 ? 10000 : left);
  }
}

bool message_waiting(AHandle h, ThreadRecord *t) {
  int queue = 0;
  return AmessageLocation(h, t, &queue) >= 0;
}

// No screen ACCEPT reads input yet, so no input is ever waiting.
bool input_waiting(const ThreadRecord *) { return false; }

bool accept_runnable(AHandle h, ThreadRecord *t, Now &now, bool test_input) {
  if (test_input && input_waiting(t)) return true;
  if ((t->switch_flags & kMessageInterrupts) && message_waiting(h, t)) return true;
  if ((t->switch_flags & kAcceptBeforeTime) && wake_passed(t, now)) {
    t->switch_flags |= kDeadlinePassed;
    return true;
  }
  return false;
}

bool runnable(AHandle h, ThreadRecord *t, Now &now) {
  switch (t->wait_state) {
    case kWaitNone: return true;
    case kWaitAccept: return accept_runnable(h, t, now, true);
    case kWaitSleeping: return wake_passed(t, now);
    case kWaitQueueRoom: return AmsgQueueUsed == 0;
    case kWaitMessage:
      if (t->ended_sender || message_waiting(h, t)) return true;
      return (t->switch_flags & kReceiveBeforeTime) && wake_passed(t, now);
    case kWaitSuspended:
      if (!AblockingThread && AcanvasActivated && AcanvasActivated == t->canvas) return true;
      return accept_runnable(h, t, now, false);
    default: return false;  // call status, never
  }
}

// The first pass: the runnable thread with the most credit. Runnable
// threads that are not chosen gain their priority, so that a thread of
// priority 200 runs about twice as often as one of 100.
AHandle first_pass(AHandle skip) {
  Now now;
  AHandle best = 0;
  int64_t best_credit = 0;
  for (AListNode *n = AThreadList ? AThreadList->first : nullptr; n; n = n->next) {
    const AHandle h = handle_of(n);
    ThreadRecord *t = Athread_of(h);
    if (!t || h == skip || !runnable(h, t, now)) continue;
    const bool current = t == ApCurThread;
    if (!best || t->credit > best_credit || (t->credit == best_credit && !current)) {
      best = h;
      best_credit = t->credit;
    }
    if (!current) t->credit += t->priority;
  }
  return best;
}

[[noreturn]] void deadlock() {
  for (AListNode *n = AThreadList ? AThreadList->first : nullptr; n; n = n->next) {
    ThreadRecord *t = Athread_of(handle_of(n));
    if (t && !(t->state_flags & kThreadInternal)) {
      ActivateThread(handle_of(n));
      break;
    }
  }
  run_abort("%s", message_get(kDeadlock, 0, kDeadlockText));
  // run_abort returns only while a stop is already under way.
  os_stop(255);
}

// The sleeper is chosen: the process sleeps until its wake-up time.
AHandle wake_sleeper(AHandle h) {
  ThreadRecord *t = Athread_of(h);
  Athread_context(kContextUse, t->window_context);
  sleep_until_wake(t);
  t->wait_state = kWaitNone;
  return h;
}

// The second pass, when nothing is runnable: an ACCEPT, the earliest
// sleeper and a suspended ACCEPT decide what happens; with none of them
// every thread waits for something no thread can give.
AHandle second_pass() {
  Now now;
  AHandle accept = 0, sleeper = 0, suspended = 0;
  long sleeper_left = 0, suspended_left = 0;
  bool suspended_timed = false;
  for (AListNode *n = AThreadList ? AThreadList->first : nullptr; n; n = n->next) {
    const AHandle h = handle_of(n);
    ThreadRecord *t = Athread_of(h);
    if (!t) continue;
    if (t->wait_state == kWaitAccept) accept = h;
    const bool sleeps = t->wait_state == kWaitSleeping ||
                        (t->wait_state == kWaitMessage && (t->switch_flags & kReceiveBeforeTime));
    if (sleeps) {
      const long left = until_wake(t, now);
      if (!sleeper || left < sleeper_left) {
        sleeper = h;
        sleeper_left = left;
      }
    }
    if (t->wait_state == kWaitSuspended) {
      const bool timed = (t->switch_flags & kAcceptBeforeTime) != 0;
      const long left = timed ? until_wake(t, now) : 0;
      if (!suspended || (timed && (!suspended_timed || left < suspended_left))) {
        suspended = h;
        suspended_timed = timed;
        suspended_left = left;
      }
    }
  }
  if (suspended && suspended_timed && suspended_left <= 0) return suspended;
  if (!accept) {
    if (suspended) {
      AblockingThread = 0;
      return suspended;
    }
    if (sleeper) return wake_sleeper(sleeper);
  } else {
    long limit = -1;
    if (sleeper) limit = sleeper_left;
    if (suspended && suspended_timed && (limit < 0 || suspended_left < limit)) limit = suspended_left;
    if (!sleeper && !(suspended && suspended_timed)) {
      AacceptTimeoutOverride = -1;
      return accept;
    }
    if (limit > 0) {
      AacceptTimeoutOverride = limit;
      return accept;
    }
    if (sleeper) return wake_sleeper(sleeper);
    if (suspended) return suspended;
  }
  deadlock();
}

// The scheduler's work when the current thread may not be switched away
// (it is the only one, or it holds the thread lock): its wait ends here.
void finish_wait_in_place(ThreadRecord *t) {
  if (t->wait_state == kWaitAccept) AblockingThread = 0;
  if (t->wait_state == kWaitSleeping) sleep_until_wake(t);
  t->wait_state = kWaitNone;
}

void save_state(ThreadRecord *t) {
  SyncPgm();
  t->saved_opA = opA;
  t->saved_opB = opB;
  memcpy(t->conio, &conio, sizeof conio);
  t->saved_comp_result = comp_result;
  t->saved_rca = Arca;
  t->perform_top = Arca.perfTop;
  memcpy(t->saved_last_err, last_err, sizeof t->saved_last_err);
  t->saved_f_errno = *Astdlib_f_errno();
  t->saved_f_int_errno = *Astdlib_f_int_errno();
}

void load_state(ThreadRecord *t) {
  opA = t->saved_opA;
  opB = t->saved_opB;
  memcpy(&conio, t->conio, sizeof conio);
  comp_result = t->saved_comp_result;
  Arca = t->saved_rca;
  Arca.perfTop = static_cast<unsigned char *>(t->perform_top);
  memcpy(last_err, t->saved_last_err, sizeof last_err);
  *Astdlib_f_errno() = t->saved_f_errno;
  *Astdlib_f_int_errno() = t->saved_f_int_errno;
}

// The "call state" block of a library routine that yields: what to run
// when the thread goes on.
struct CallState {
  void (*routine)(void *);
  void *argument;
};

// The thread goes on behind the CALL of the routine that yielded: the
// routine's own continuation, then what the CALL does when a routine
// returns.
void call_resume(void *block) {
  CallState state = {};
  if (block) {
    memcpy(&state, block, sizeof state);
    Afree(block, __FILE__, __LINE__, nullptr);
  }
  if (state.routine) state.routine(state.argument);
  if (Apgm && Apgm->cur_cseg < kCodeSlots) Acseg_base = Apgm->cseg[Apgm->cur_cseg];
  if (Apgm && Apgm->compat < 20) Astore_rtn_code(Apgm);
  Apop_call_arguments(ApPTInfo);
  if (ApCurThread) ApCurThread->exception_flag = 0;
}

void *new_call_state(void (*routine)(void *), void *argument) {
  auto *block = static_cast<CallState *>(
      Amalloc(sizeof(CallState), 0, __FILE__, __LINE__, "call state", nullptr));
  if (!block) Amem_failure();
  block->routine = routine;
  block->argument = argument;
  return block;
}

}  // namespace

void Awake_time_after(long hundredths, int64_t *seconds, int16_t *hundred) {
  long s = 0;
  short h = 0;
  os_datetime(&s, &h);
  long total = h + hundredths;
  s += total / 100;
  total %= 100;
  if (total < 0) {
    total += 100;
    --s;
  }
  *seconds = s;
  *hundred = static_cast<int16_t>(total);
}

long AcomputeTimeout(long seconds, int hundredths) {
  long s = 0;
  short h = 0;
  os_datetime(&s, &h);
  return (seconds - s) * 100 + (hundredths - h);
}

void Aswitch_threads(void) {
  ASwitchCount = ADispSwitchCount = AIOSwitchCount = 0;
  ThreadRecord *cur = ApCurThread;
  if (cur && AlockAllThreads) {
    // The debugger holds every thread: none other runs.
    if (cur->wait_state == kWaitSleeping && Adebugger_takes_messages())
      Adebugger_report(kSleepIgnored, "C$SLEEP ignored while debugging", 2, 'w', 5);
    if (cur->wait_state == kWaitCallStatus && cur->call_status_partner) {
      cur->wait_state = kWaitNone;
      ActivateThread(static_cast<AHandle>(cur->call_status_partner));
      return;
    }
    if (cur->wait_state == kWaitAccept) AblockingThread = 0;
    cur->wait_state = kWaitNone;
    return;
  }
  if (cur && AThreadCount < 2) {
    finish_wait_in_place(cur);
    return;
  }
  // A locked thread keeps running: a time slice that ends is noted and
  // UnlockThread yields then; its sleep is the process's.
  if (cur && cur->lock_count > 0 &&
      (cur->wait_state == kWaitNone || cur->wait_state == kWaitSleeping ||
       cur->wait_state == kWaitMessage || cur->wait_state == kWaitAccept)) {
    if (cur->wait_state == kWaitNone) cur->switch_flags |= kSwitchPending;
    if (cur->wait_state != kWaitMessage) {
      finish_wait_in_place(cur);
    } else {
      cur->wait_state = kWaitNone;
    }
    return;
  }
  if (cur && cur->event_procedures > 0) {
    cur->switch_flags |= kSwitchPending;
    return;
  }
  AHandle chosen = first_pass(0);
  if (!chosen) chosen = second_pass();
  ThreadRecord *t = Athread_of(chosen);
  t->credit = t->priority;
  ActivateThread(chosen);
}

int ActivateThread(AHandle h) {
  ThreadRecord *t = Athread_of(h);
  if (!t) return 0;
  Now now;
  if ((t->wait_state == kWaitAccept || t->wait_state == kWaitSuspended) &&
      (t->switch_flags & kMessageInterrupts) && message_waiting(h, t))
    Amessage_interrupt = 1;
  if (t->wait_state == kWaitAccept) {
    AblockingThread = 0;
    A_may_interrupt = 1;
  }
  if (t->wait_state == kWaitSuspended) {
    if ((t->switch_flags & kAcceptBeforeTime) && wake_passed(t, now)) {
      t->switch_flags |= kDeadlinePassed;
      Asimulated_accept_timeout = 1;
    }
    if (AcanvasActivated && AcanvasActivated == t->canvas) AcanvasActivated = nullptr;
    A_may_interrupt = 1;
  }
  if (t == ApCurThread) {
    t->wait_state = kWaitNone;
    return 0;
  }
  if (ApCurThread) save_state(ApCurThread);
  ApCurThread = t;
  AhCurThread = h;
  t->wait_state = kWaitNone;
  if (t->state_flags & kThreadInternal) {
    // It runs no COBOL program.
    Apgm = nullptr;
    ApPTInfo = nullptr;
  } else if (auto *r = static_cast<ProgramThreadInfo *>(t->call_list); r && r->program) {
    if (r->cur_seg <= 15) r->program->cur_cseg = r->cur_seg;
    Aset_pgm(r->program);
    this_pgm = r->program;
  }
  load_state(t);
  if (Atrace_level > 2) {
    const long depth = t->perform_stack ? (static_cast<unsigned char *>(t->perform_top) -
                                           static_cast<unsigned char *>(t->perform_stack)) / 32
                                        : 0;
    eprintf("ActivateThread() setting perf_top to %d\n", static_cast<int>(depth));
  }
  Athread_context(kContextUse, t->window_context);
  // A resume routine runs before the code selector binds the program, and
  // decodes operands of this thread's program.
  Ainterp_bind();
  return 1;
}

void AsleepThread(long hundredths) {
  ThreadRecord *t = ApCurThread;
  if (!t) return;
  Awake_time_after(hundredths, &t->wake_seconds, &t->wake_hundredths);
  InformCallStatus(0);
  void *block = new_call_state(nullptr, nullptr);
  AYield(kWaitSleeping, call_resume, block);
  // No run loop to yield to: the sleep is the process's.
  Afree(block, __FILE__, __LINE__, nullptr);
  t->wait_state = kWaitNone;
  sleep_until_wake(t);
}

void AYieldCall(void (*routine)(void *), void *argument) {
  InformCallStatus(0);
  void *block = new_call_state(routine, argument);
  AYield(kWaitNone, call_resume, block);
  Afree(block, __FILE__, __LINE__, nullptr);
  if (ApCurThread) ApCurThread->resume = nullptr;
  if (routine) routine(argument);
}

void AthreadNeedsCallStatus(AHandle other) {
  ThreadRecord *t = ApCurThread;
  ThreadRecord *o = Athread_of(other);
  if (!t || !o || o == t) return;
  t->call_status_partner = static_cast<int32_t>(other);
  o->call_status_partner = static_cast<int32_t>(AhCurThread);
  AYield(kWaitCallStatus, nullptr, nullptr);
}

void InformCallStatus(int status) {
  ThreadRecord *t = ApCurThread;
  if (!t || !t->call_status_partner) return;
  const AHandle h = static_cast<AHandle>(t->call_status_partner);
  ThreadRecord *partner = Athread_of(h);
  if (!partner) {
    t->call_status_partner = 0;
    return;
  }
  if (partner->wait_state != kWaitCallStatus) return;
  partner->wait_state = kWaitNone;
  partner->exception_flag = static_cast<int16_t>(status);
  partner->call_status_partner = 0;
  t->call_status_partner = 0;
  if (AlockAllThreads) ActivateThread(h);
}

void AsuspendBlockingThread(void) {
  ThreadRecord *t = Athread_of(AblockingThread);
  if (t && t->wait_state == kWaitAccept) t->wait_state = kWaitSuspended;
  AblockingThread = 0;
}

void AsetAcceptBeforeTime(long hundredths) {
  ThreadRecord *t = ApCurThread;
  if (!t) return;
  t->switch_flags = static_cast<unsigned char>(t->switch_flags & ~(kAcceptBeforeTime | kDeadlinePassed));
  t->switch_flags |= kAcceptBeforeTime;
  Awake_time_after(hundredths, &t->wake_seconds, &t->wake_hundredths);
}

int AcancelAcceptBeforeTime(void) {
  ThreadRecord *t = ApCurThread;
  if (t) t->switch_flags = static_cast<unsigned char>(t->switch_flags & ~(kAcceptBeforeTime | kDeadlinePassed));
  return 0;
}

void AsetReceiveBeforeTime(long hundredths) {
  ThreadRecord *t = ApCurThread;
  if (!t) return;
  t->switch_flags |= kReceiveBeforeTime;
  Awake_time_after(hundredths, &t->wake_seconds, &t->wake_hundredths);
}

// ---- Sleeping inside a statement while other threads run ----
// A statement that waits (a file statement for a record lock) cannot give
// up its C stack, so the other threads run on top of it: the sleeping
// thread is never runnable meanwhile, and when the time has passed it is
// activated again and its caller goes on.
namespace {
int g_nested_sleeps = 0;
}

int Asleep_running_others(long hundredths) {
  ThreadRecord *me = ApCurThread;
  const AHandle mine = AhCurThread;
  if (!me || Auser_thread_count() < 2 || me->lock_count > 0 || AlockAllThreads ||
      !Asetjmp_find(kThreadSwitchFrame))
    return 0;
  int64_t wake_seconds = 0;
  int16_t wake_hundredths = 0;
  Awake_time_after(hundredths, &wake_seconds, &wake_hundredths);
  const unsigned char saved_wait = me->wait_state;
  me->wait_state = kWaitNever;
  ++g_nested_sleeps;
  ++me->held_sleeps;
  const int in_interpreter = Ain_interpreter;
  for (;;) {
    int result = 0;
    jmp_buf *volatile frame = Asetjmp_new(kThreadSwitchFrame);
    // The jump removed the frame it came to: the loop makes a new one.
    if (frame && setjmp(*frame)) {
      Ain_interpreter = in_interpreter;
      continue;
    }
    if (!frame) {
      // Without a frame of its own a yield would leave this sleep behind.
      Aprocess_sleep(AcomputeTimeout(static_cast<long>(wake_seconds), wake_hundredths));
      break;
    }
    // A STOP THREAD that another thread gave meanwhile ends the sleep.
    if (AcomputeTimeout(static_cast<long>(wake_seconds), wake_hundredths) <= 0 || !Athread_of(mine) ||
        me->stop_pending) {
      Asetjmp_remove(kThreadSwitchFrame);
      break;
    }
    ASwitchCount = ADispSwitchCount = AIOSwitchCount = 0;
    // Only threads that can run now: a sleeper's wake-up may lie beyond
    // this sleep's end.
    const AHandle next = first_pass(mine);
    if (!next) {
      const long left = AcomputeTimeout(static_cast<long>(wake_seconds), wake_hundredths);
      Aprocess_sleep(left > 10 ? 10 : left);
      Asetjmp_remove(kThreadSwitchFrame);
      continue;
    }
    ThreadRecord *t = Athread_of(next);
    t->credit = t->priority;
    ActivateThread(next);
    void (*routine)(void *) = t->resume;
    void *argument = t->resume_argument;
    t->resume = nullptr;
    if (routine && routine != Aenter_code) routine(argument);
    if (ApCurThread == t) Aenter_code(&result);
    Asetjmp_remove(kThreadSwitchFrame);
  }
  --g_nested_sleeps;
  if (Athread_of(mine)) {
    --me->held_sleeps;
    ActivateThread(mine);
    me->wait_state = saved_wait;
    Ainterp_bind();
    Aend_marked_thread();
  }
  return 1;
}
