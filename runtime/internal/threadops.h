// The thread sub-operations of Ext and Ext2: thread lock, time-out word,
// the current thread's handle, start, stop, wait, SEND, RECEIVE, priority.
#pragma once

#include <stdint.h>

namespace cobexec::interp {
void thread_lock();
// Count 1 or 0 ends the lock; a switch that came due meanwhile happens now.
void thread_unlock();
// SetTimer: the time-out word := the value of descriptor d.
void thread_set_timer(uint32_t d);
// AcptSpecReg 2: opB := the current thread's handle (4 bytes).
void thread_special_register(int which);
void thread_start(uint32_t x);
void thread_stop(uint32_t x);
void thread_wait_call_ok();
void thread_send(uint32_t x);
void thread_receive(uint32_t x);
void thread_priority(uint32_t x);
}  // namespace cobexec::interp
