// The thread sub-operations of Ext and Ext2, each one call of the
// scheduler, the thread records or the messages.
#include "runtime/internal/threadops.h"

#include <string.h>

#include "zakterm/canvas.h"

#include "runtime/internal/interp.h"
#include "runtime/internal/interpslow.h"
#include "runtime/internal/operand.h"
#include "runtime/internal/services.h"
#include "runtime/internal/thread.h"

namespace cobexec::interp {

namespace {
// The last thread StartThread started (WaitCallOk waits for it).
AHandle g_last_started = 0;
// AcptSpecReg's item.
unsigned char g_special_register[4];
constexpr int kThreadHandleRegister = 2;
constexpr uint8_t kAlphanumericItem = 10;
}  // namespace

// Locks nest by count on the current thread's record; with no current thread, both lock and unlock
// do nothing.
void thread_lock() {
  if (ApCurThread) ++ApCurThread->lock_count;
}

void thread_unlock() {
  ThreadRecord *t = ApCurThread;
  if (!t) return;
  // Only the outermost unlock may switch: a count of 2 drops to 1 and returns here, while 1 goes
  // on to the pending check.
  if (t->lock_count > 1) {
    --t->lock_count;
    return;
  }
  // An unlock without a lock also ends up here, so the count never goes below zero.
  t->lock_count = 0;
  if (t->switch_flags & kSwitchPending) {
    // Cleared before yielding, so the same request is not still set when this thread resumes.
    t->switch_flags = static_cast<unsigned char>(t->switch_flags & ~kSwitchPending);
    AYield(kWaitNone, nullptr, nullptr);
  }
}

void thread_set_timer(uint32_t d) {
  const int64_t v = operand_integer(d);
  // Clamped rather than truncated: 3000000000 is stored as 2147483647, not as a negative number.
  if (ApCurThread) ApCurThread->timeout = v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

void thread_special_register(int which) {
  // 1: the current canvas (the window that output goes to); 2: the thread.
  if (which != kThreadHandleRegister && which != 1) return;
  const uint32_t h = which == 1 ? static_cast<uint32_t>(w_canvas(CANVAS_GET_CURRENT, nullptr, nullptr))
                                : static_cast<uint32_t>(AhCurThread);
  memcpy(g_special_register, &h, sizeof g_special_register);
  memset(&opB, 0, sizeof opB);
  // opB points at the one static buffer, so the next call overwrites the value.
  opB.address = g_special_register;
  opB.size = sizeof g_special_register;
  opB.type = kAlphanumericItem;
}

void thread_start(uint32_t x) {
  // A failed start returns 0, which makes thread_wait_call_ok do nothing.
  g_last_started = Astart_thread(static_cast<int>(x));
  if (A_debug) check_monitors();
}

void thread_stop(uint32_t x) {
  Astop_thread(static_cast<int>(x));
  // Reached only if Astop_thread returns; with a kThreadSwitchFrame mark set it normally jumps
  // there instead.
  AYield(kWaitNone, nullptr, nullptr);
}

void thread_wait_call_ok() {
  if (g_last_started) AthreadNeedsCallStatus(g_last_started);
}

void thread_send(uint32_t x) { Asend(static_cast<int>(x)); }

void thread_receive(uint32_t x) { Areceive(static_cast<int>(x)); }

void thread_priority(uint32_t x) {
  const int priority = Arca.regA;
  if (priority <= 0) return;
  ThreadRecord *t = ApCurThread;
  if (x) {
    A_load_op(x);
    uint32_t h = 0;
    // A missing or short item leaves h at 0, for which Athread_of gives null, so no priority
    // changes.
    if (opA.address && opA.size >= 4) memcpy(&h, opA.address, 4);
    t = Athread_of(static_cast<AHandle>(h));
  }
  if (t) t->priority = priority;
}

}  // namespace cobexec::interp
