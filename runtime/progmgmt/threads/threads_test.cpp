// Thread start and end on a loaded program: what a new thread copies, a
// start that runs out of memory, the references a destroyed thread leaves
// in others, and Asleep running the other threads meanwhile.
#include <gtest/gtest.h>

#include <setjmp.h>
#include <string.h>

#include "kelmo/clock.h"
#include "kelmo/jumpmark.h"
#include "runtime/internal/perform.h"
#include "runtime/internal/runtesting.h"
#include "runtime/internal/testing.h"
#include "runtime/internal/thread.h"
#include "support/memory/internal/test_heap.h"

extern "C" void Asleep(int hundredths);

namespace {

using cobexec::testing::load_running;
using cobexec::testing::ObjectFiles;

constexpr int kHandleItem = 1;  // D-H: the descriptor after word 0

const char *const kSource =
    "        .program THR\n        .convflags 0x0002\n        .stackwords 2\n        .reuse 2\n"
    "        .data\nH:      .value x\"00000000\"\n"
    "        .desc\n        .word 0\nD-H:    .descriptor type=10, size=4, at=H\n"
    "        .code\n        .byte 226\n        .end\n";

class Threads : public ::testing::Test {
 protected:
  void SetUp() override {
    // No terminal is open here, so a new thread gets no window context.
    Xconfig.no_console = 1;
    program_ = load_running(files_, kSource);
    ASSERT_NE(program_, nullptr);
    Ainterp_bind();
    creator_ = AhCurThread;
    threads_before_ = AThreadCount;
  }
  void TearDown() override {
    if (AhCurThread != creator_) ActivateThread(creator_);
    AdestroyAllThreads();
    EXPECT_EQ(AThreadCount, threads_before_);
  }
  AHandle item() const {
    uint32_t v;
    memcpy(&v, program_->dseg[0], 4);
    return v;
  }
  ObjectFiles files_;
  ProgramRecord *program_ = nullptr;
  AHandle creator_ = 0;
  int threads_before_ = 0;
};

TEST_F(Threads, ANewThreadIsACopyOfTheRunningProgram) {
  const int64_t next_message = AnextMsgID;
  const AHandle h = Astart_thread(kHandleItem);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(item(), h);
  EXPECT_EQ(AThreadCount, threads_before_ + 1);
  EXPECT_EQ(*static_cast<AHandle *>(AThreadList->first->data), h) << "new threads go first";
  ThreadRecord *t = Athread_of(h);
  ASSERT_NE(t, nullptr);
  auto *r = static_cast<ProgramThreadInfo *>(t->call_list);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->program, program_);
  EXPECT_EQ(r->caller_kind, kCallerThread);
  EXPECT_EQ(r->depth, 1);
  EXPECT_EQ(r->saved_pc, APgmPC);
  EXPECT_EQ(r->reuse_entries, 2);
  EXPECT_EQ(t->priority, 100);
  EXPECT_EQ(t->credit, 100);
  EXPECT_EQ(t->message_position, next_message - 1);
  EXPECT_EQ(t->exception_flag, 1);
  EXPECT_EQ(ApCurThread->exception_flag, 0);
  EXPECT_EQ(t->last_thread, static_cast<int32_t>(creator_));
  EXPECT_EQ(ApCurThread->last_thread, static_cast<int32_t>(h));
  // A PERFORM stack of its own with a bottom entry of kind 6.
  ASSERT_NE(t->perform_stack, nullptr);
  EXPECT_EQ(t->perform_limit, ApCurThread->perform_limit);
  const auto *bottom = static_cast<const unsigned char *>(t->perform_stack);
  EXPECT_EQ(bottom[kPerformMarkAt], 6);
  EXPECT_EQ(Aperform_entry_end(bottom), kPerformNoEnd);
  EXPECT_EQ(t->perform_top, bottom + kPerformEntrySize);
  // The call-reuse array has one record per CALL statement; a call id
  // outside it is never written.
  CallReuseRecord values = {};
  values.objtype = 1;
  RecordCall(r, 3, "X", &values);
  RecordCall(r, 0, "X", &values);
  EXPECT_EQ(r->reuse_array[0].objtype, 0);
  EXPECT_EQ(r->reuse_array[1].objtype, 0);
  EXPECT_EQ(program_->thread_count, 1);
}

TEST_F(Threads, AStartWithoutMemoryLeavesNothingBehind) {
  AHandle h = 0;
  for (int n = 0; n < 64 && !h; ++n) {
    SCOPED_TRACE(n);
    memset(program_->dseg[0], 0xFF, 4);
    {
      kelmo::testing::FailingHeap heap;
      heap.fail_after(n);
      h = Astart_thread(kHandleItem);
    }
    if (!h) {
      EXPECT_EQ(AThreadCount, threads_before_);
      EXPECT_EQ(item(), 0u);
      EXPECT_EQ(program_->thread_count, 0);
    }
  }
  EXPECT_NE(h, 0u) << "with enough memory the start succeeds";
}

TEST_F(Threads, ADestroyedThreadLeavesNoReferenceBehind) {
  const AHandle gone = Astart_thread(kHandleItem);
  const AHandle receiver = Astart_thread(kHandleItem);
  const AHandle waiter = Astart_thread(kHandleItem);
  ASSERT_TRUE(gone && receiver && waiter);
  ThreadRecord *r = Athread_of(receiver);
  r->wait_state = kWaitMessage;
  r->message.kind = 1;
  r->message.partner = static_cast<int32_t>(gone);
  r->last_thread = static_cast<int32_t>(gone);
  ThreadRecord *w = Athread_of(waiter);
  w->wait_state = kWaitCallStatus;
  w->call_status_partner = static_cast<int32_t>(gone);
  Athread_of(gone)->call_status_partner = static_cast<int32_t>(waiter);
  AblockingThread = gone;
  EXPECT_EQ(AdestroyThread(gone), 1);
  EXPECT_EQ(Athread_of(gone), nullptr);
  EXPECT_EQ(r->ended_sender, static_cast<int32_t>(gone)) << "its RECEIVE ends with status 10";
  EXPECT_EQ(r->last_thread, 0);
  EXPECT_EQ(w->call_status_partner, 0);
  EXPECT_EQ(w->wait_state, kWaitNone);
  EXPECT_EQ(w->exception_flag, 1);
  EXPECT_EQ(AblockingThread, 0u);
  EXPECT_EQ(AdestroyThread(gone), 1) << "no longer a thread";
}

TEST_F(Threads, TheLastUserThreadCannotBeDestroyed) {
  EXPECT_EQ(AdestroyThread(creator_), 0);
  EXPECT_EQ(ApCurThread, Athread_of(creator_));
}

TEST_F(Threads, SavedBlocksComeBackNewestFirst) {
  ASSERT_EQ(ApushThreadData("first", 6), 1);
  ASSERT_EQ(ApushThreadData("second", 7), 1);
  char buffer[8] = {};
  ASSERT_EQ(ApopThreadData(buffer, sizeof buffer), 1);
  EXPECT_STREQ(buffer, "second");
  memset(buffer, 0, sizeof buffer);
  ASSERT_EQ(ApopThreadData(buffer, 3), 1);
  EXPECT_EQ(memcmp(buffer, "fir\0", 4), 0) << "cut to the buffer";
  EXPECT_EQ(ApopThreadData(buffer, sizeof buffer), 0);
}

// The other thread's resume routine: it ran, and sleeps for a long time.
int g_other_ran = 0;
void other_thread(void *) {
  ++g_other_ran;
  ThreadRecord *t = ApCurThread;
  Awake_time_after(100000, &t->wake_seconds, &t->wake_hundredths);
  AYield(kWaitSleeping, other_thread, nullptr);
}

TEST_F(Threads, AsleepRunsTheOtherThreadsUntilItsTimeHasPassed) {
  const AHandle other = Astart_thread(kHandleItem);
  ASSERT_NE(other, 0u);
  ThreadRecord *o = Athread_of(other);
  o->resume = other_thread;
  unsigned char *const pc = APgmPC;
  g_other_ran = 0;
  // The run loop's frame, as during a run.
  jmp_buf *frame = Asetjmp_new(kThreadSwitchFrame);
  ASSERT_NE(frame, nullptr);
  if (setjmp(*frame)) FAIL() << "a yield left the sleep";
  long s0 = 0, s1 = 0;
  short h0 = 0, h1 = 0;
  os_datetime(&s0, &h0);
  Asleep(20);
  os_datetime(&s1, &h1);
  Asetjmp_remove(kThreadSwitchFrame);
  EXPECT_EQ(g_other_ran, 1);
  EXPECT_EQ(AhCurThread, creator_);
  EXPECT_EQ(Apgm, program_);
  EXPECT_EQ(APgmPC, pc);
  EXPECT_EQ(ApCurThread->wait_state, kWaitNone);
  EXPECT_GE((s1 - s0) * 100 + (h1 - h0), 19);
}

// The other thread's resume routine: STOP THREAD of the thread in the
// handle item, the one that sleeps below it on the C stack.
void stopper(void *) { Astop_thread(kHandleItem); }

// A thread that sleeps inside a statement holds the C stack under the
// threads that run meanwhile: another thread's STOP THREAD marks it, its
// sleep ends, and it ends itself from its own frames; nothing runs on its
// freed record.
TEST_F(Threads, StopThreadOfAThreadSleepingBelowEndsItFromItsOwnFrames) {
  const int status = cobexec::testing::in_child([&] {
    const AHandle other = Astart_thread(kHandleItem);
    if (!other) return 1;
    Athread_of(other)->resume = stopper;
    const uint32_t me = static_cast<uint32_t>(creator_);
    memcpy(program_->dseg[0], &me, 4);
    volatile bool ended = false;
    jmp_buf *frame = Asetjmp_new(kThreadSwitchFrame);
    if (!frame) return 2;
    if (setjmp(*frame)) {
      // The run loop: the sleeper ended itself and left no current thread.
      ended = true;
    } else {
      Asleep(500);
      return 3;  // the sleep came back to its statement
    }
    if (!ended || Athread_of(creator_) != nullptr) return 4;
    if (!Athread_of(other) || ApCurThread != nullptr) return 5;
    if (item() != 0) return 6;  // the STOP THREAD's item is cleared
    return 42;
  });
  EXPECT_EQ(status, 42);
}

// The same for a thread inside a nested run (paragraphs performed from
// runtime code, COBOL called from C) that others run on top of: it stays
// until its run is over and ends there.
TEST_F(Threads, StopThreadOfAThreadInsideANestedRunEndsItWhenTheRunIsOver) {
  const int status = cobexec::testing::in_child([&] {
    const AHandle other = Astart_thread(kHandleItem);
    if (!other) return 1;
    Ahold_thread_run();  // the creator's nested run begins
    volatile int stage = 0;
    jmp_buf *frame = Asetjmp_new(kThreadSwitchFrame);
    if (!frame) return 2;
    if (setjmp(*frame)) stage = stage + 1;
    if (stage == 0) {
      ActivateThread(other);
      const uint32_t me = static_cast<uint32_t>(creator_);
      memcpy(program_->dseg[0], &me, 4);
      Astop_thread(kHandleItem);
      return 3;  // the STOP THREAD goes back to the run loop
    }
    if (stage == 1) {
      ThreadRecord *c = Athread_of(creator_);
      if (!c || !c->stop_pending || item() != 0) return 4;  // marked, not destroyed
      frame = Asetjmp_new(kThreadSwitchFrame);
      if (!frame) return 5;
      if (setjmp(*frame)) stage = stage + 1;
      if (stage == 1) {
        ActivateThread(creator_);
        Arelease_thread_run(creator_);  // its run is over: it ends
        return 6;
      }
    }
    if (Athread_of(creator_) != nullptr || !Athread_of(other)) return 7;
    return 42;
  });
  EXPECT_EQ(status, 42);
}

// Hundredths from now until t's wake-up time.
long left(const ThreadRecord *t) { return AcomputeTimeout(static_cast<long>(t->wake_seconds), t->wake_hundredths); }

TEST_F(Threads, AnAcceptBesideASleeperGetsTheSleepersTimeAsItsTimeOut) {
  const AHandle sleeper = Astart_thread(kHandleItem);
  ASSERT_NE(sleeper, 0u);
  ThreadRecord *s = Athread_of(sleeper);
  s->wait_state = kWaitSleeping;
  Awake_time_after(300, &s->wake_seconds, &s->wake_hundredths);
  ApCurThread->wait_state = kWaitAccept;
  AblockingThread = creator_;
  AacceptTimeoutOverride = -1;
  Aswitch_threads();
  EXPECT_EQ(AhCurThread, creator_);
  EXPECT_EQ(ApCurThread->wait_state, kWaitNone);
  EXPECT_EQ(AblockingThread, 0u);
  EXPECT_GT(AacceptTimeoutOverride, 250);
  EXPECT_LE(AacceptTimeoutOverride, 300);
  AacceptTimeoutOverride = -1;
}

TEST_F(Threads, WhenEveryThreadSleepsTheProcessSleepsForTheEarliest) {
  const AHandle late = Astart_thread(kHandleItem);
  ASSERT_NE(late, 0u);
  ThreadRecord *l = Athread_of(late);
  l->wait_state = kWaitSleeping;
  Awake_time_after(100000, &l->wake_seconds, &l->wake_hundredths);
  ThreadRecord *me = ApCurThread;
  me->wait_state = kWaitSleeping;
  Awake_time_after(10, &me->wake_seconds, &me->wake_hundredths);
  Aswitch_threads();
  EXPECT_EQ(ApCurThread, me);
  EXPECT_EQ(me->wait_state, kWaitNone);
  EXPECT_LE(left(me), 0) << "it woke at its time, not before";
  EXPECT_EQ(l->wait_state, kWaitSleeping);
}

TEST_F(Threads, ThreadsOfEqualPriorityTakeTurns) {
  const AHandle other = Astart_thread(kHandleItem);
  ASSERT_NE(other, 0u);
  AHandle seen[4] = {};
  for (AHandle &h : seen) {
    Aswitch_threads();
    h = AhCurThread;
  }
  EXPECT_EQ(seen[0], other);
  EXPECT_EQ(seen[1], creator_);
  EXPECT_EQ(seen[2], other);
  EXPECT_EQ(seen[3], creator_);
}

TEST_F(Threads, AThreadWaitingForItsWindowRunsWhenTheWindowIsActivated) {
  // State 6: runnable once no thread blocks and the activated canvas is the
  // thread's; its ACCEPT BEFORE TIME that passes meanwhile ends it as a
  // time-out. The current thread waits for good meanwhile.
  struct Case {
    const char *what;
    bool activated, deadline_passed;
    bool runs, timed_out;
  };
  const Case kCases[] = {
      {"its window is activated", true, false, true, false},
      {"another window is activated, its deadline passed", false, true, true, true},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    const AHandle waiter = Astart_thread(kHandleItem);
    ASSERT_NE(waiter, 0u);
    ThreadRecord *w = Athread_of(waiter);
    static int window_word = 0;
    w->wait_state = kWaitSuspended;
    w->canvas = &window_word;
    if (c.deadline_passed) {
      w->switch_flags |= kAcceptBeforeTime;
      Awake_time_after(-100, &w->wake_seconds, &w->wake_hundredths);
    }
    AcanvasActivated = c.activated ? w->canvas : nullptr;
    AblockingThread = 0;
    Asimulated_accept_timeout = 0;
    ApCurThread->wait_state = kWaitNever;
    Aswitch_threads();
    EXPECT_EQ(AhCurThread == waiter, c.runs);
    EXPECT_EQ(Asimulated_accept_timeout != 0, c.timed_out);
    EXPECT_EQ((w->switch_flags & kDeadlinePassed) != 0, c.timed_out);
    EXPECT_EQ(AcanvasActivated, nullptr) << "taken by the thread it named";
    Asimulated_accept_timeout = 0;
    ActivateThread(creator_);
    AdestroyThread(waiter);
  }
}

}  // namespace
