// SEND and RECEIVE between the COBOL threads of one run: the message and
// broadcast queues, which message a thread may receive, and the waits of a
// SEND for room and of a RECEIVE for a message.
//
// Each queue is one byte array of whole entries in arrival order. An entry
// is a 24-byte header (message number 64 bits, data length 32, sender 32,
// target 32, kind 8, three bytes of padding; native byte order, the queues
// never leave the process) and the data, the whole rounded up to 8 bytes.
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "cobexec/runtime.h"
#include "kelmo/alloc.h"
#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "kelmo/message.h"
#include "runtime/convert/arith.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/cvtinfo.h"
#include "runtime/internal/numops.h"
#include "runtime/internal/program.h"
#include "runtime/internal/rtchecks.h"
#include "runtime/internal/rtscreen.h"
#include "runtime/internal/services.h"
#include "runtime/internal/thread.h"

// Carries a message from the sending thread's message block through a shared byte queue into the
// receiving thread's item. Asend and Areceive fill the current thread's block; Asend_queue and
// Areceive_resume then do the transfer, and since they can also run as resume routines after
// AYield, what they need has to be in the thread record, not in locals or opA. AmessageLocation
// decides what a thread may receive, both here and for the scheduler's choice of runnable threads.
// AnextMsgID numbers direct messages and broadcasts from one counter, so their ages can be
// compared across the two queues.
int64_t AnextMsgID = 1;

namespace {

constexpr int kHeaderSize = 24;
constexpr int kNoItemSize = 32767;
// Capacities are 16-bit configuration values.
constexpr long kMaxQueueSize = 32767;
constexpr int kNonexistentThread = 1283, kNonexistentThreadStop = 1282, kDeadlock = 1284,
              kLockedDeadlock = 1324;

struct Entry {
  int64_t id;
  int32_t length;
  int32_t sender;
  int32_t target;
  uint8_t kind;
};

// Reads the header field by field, as Entry's own layout need not match the queue's bytes. pos
// must be the start of an entry; nothing here checks it.
Entry entry_at(const unsigned char *q, long pos) {
  Entry e;
  memcpy(&e.id, q + pos, 8);
  memcpy(&e.length, q + pos + 8, 4);
  memcpy(&e.sender, q + pos + 12, 4);
  memcpy(&e.target, q + pos + 16, 4);
  e.kind = q[pos + 20];
  return e;
}

// Queue walks, cuts and appends must agree on this size. 5 bytes of data give (24 + 5 + 7) & ~7 =
// 32, an empty message 24.
long entry_size(long length) { return (kHeaderSize + length + 7) & ~7L; }

bool live_user_thread(AHandle h) {
  const ThreadRecord *t = Athread_of(h);
  return t && !(t->state_flags & kThreadInternal);
}

// Cuts the entry at pos out of a queue: the rest moves up.
void cut_entry(unsigned char *q, int *used, long pos) {
  // The size is read before the move overwrites the header. With 88 bytes used, cutting 24 at
  // position 32 moves the last 32 bytes up and leaves 64 used.
  const long size = entry_size(entry_at(q, pos).length);
  memmove(q + pos, q + pos + size, static_cast<size_t>(*used - pos - size));
  *used -= static_cast<int>(size);
}

bool from_partner(const ThreadRecord *t, int32_t sender) {
  return (t->receive_mode == 1 || t->receive_mode == 2) && sender == t->receive_source;
}

// Copies the handle's bytes in native order, at most 4, without a numeric conversion. It loads
// opA, so callers must have saved any address they still need from there.
void store_sender(ThreadRecord *t, int32_t handle) {
  if (!t->result_sender) return;
  A_load_op(t->result_sender);
  if (!opA.address || opA.size <= 0) return;
  const uint32_t v = static_cast<uint32_t>(handle);
  memcpy(opA.address, &v, opA.size < 4 ? static_cast<size_t>(opA.size) : 4);
}

// Goes through a numeric move, unlike the sender's handle, so the length is converted to the form
// of the receiving item.
void store_length(ThreadRecord *t, int32_t length) {
  if (!t->result_length) return;
  A_load_op(t->result_length);
  OperandRecord value = {};
  mk_long(&value, length);
  int16_t result = 0, condition = 0;
  cobexec::ops::move_num(&opA, &value, 0, &result, &condition, cobexec::running_cvt());
}

// The statement's phrases are used up.
void clear_block(ThreadRecord *t) {
  memset(&t->message, 0, sizeof t->message);
  Aconio_given = static_cast<unsigned char>(Aconio_given & ~kGivenMessageSource);
}

// SEND or RECEIVE of a thread that does not exist, by WARNINGS.
void nonexistent_thread() {
  const long warnings = ACGetValueTinyint("WARNINGS", 0);
  if (warnings == 0) return;
  if (warnings == 3)
    stop_runtime(255, A_STOP_NORMAL, "%s\n",
                 message_get(kNonexistentThreadStop, 0, "SEND/RECEIVE request for nonexistent thread"));
  // The debugger's report does not replace the written warning: control goes on to eputs below.
  if (warnings == 2 && Adebugger_takes_messages())
    Adebugger_report(kNonexistentThreadStop, "SEND/RECEIVE request for nonexistent thread", 2, 'w', 6);
  char position[16] = "000000";
  if (ApPTInfo && Apgm) snprintf(position, sizeof position, "%s", format_pc(ApPTInfo, Apgm));
  const char *program = Apgm ? (Apgm->filename ? Apgm->filename : Apgm->name) : "";
  char text[A_MESSAGE_BUFFER];
  msprintf(text, message_get(kNonexistentThread, 0, "SEND/RECEIVE request for nonexistent thread at %1 in %2\n"), 2,
           position, program);
  eputs(text);
}

// run_abort can return while a stop is already under way; os_stop then keeps the promise not to
// return.
[[noreturn]] void abort_with(int number, const char *text) {
  run_abort("%s", message_get(number, 0, text));
  os_stop(255);
}

// The receiving thread waits only for its partner, which waits only for
// it: nobody can ever send.
bool receive_deadlocks(AHandle me, ThreadRecord *t) {
  // The partner must itself wait for a message from this thread, without a deadline and with
  // nothing in the queues it could receive. Only such a pair is recognised, not a longer ring of
  // threads.
  ThreadRecord *p = Athread_of(static_cast<AHandle>(t->message.partner));
  if (!p || p->wait_state != kWaitMessage || p->message.kind != 1 ||
      p->message.partner != static_cast<int32_t>(me) || (p->switch_flags & kReceiveBeforeTime))
    return false;
  int queue = 0;
  return AmessageLocation(static_cast<AHandle>(t->message.partner), p, &queue) < 0;
}

}  // namespace

// Returns the position of the oldest acceptable broadcast or the first acceptable direct message,
// whichever has the lower number, and sets *queue to 1 or 0 to match. On -1 *queue is left as it
// was. With broadcast 7 and direct message 5 both acceptable, the direct message is chosen.
long AmessageLocation(AHandle h, ThreadRecord *t, int *queue) {
  if (!t) return -1;
  long broadcast = -1;
  int64_t broadcast_id = 0;
  for (long pos = 0; pos < AbrdcastQueueUsed; pos += entry_size(entry_at(AbrdcastQueue, pos).length)) {
    const Entry e = entry_at(AbrdcastQueue, pos);
    // Broadcasts stay queued for other threads, so each thread skips those up to the last number
    // it has taken.
    if (e.id <= t->message_position) continue;
    const bool accepted = (t->receive_mode == 1 || t->receive_mode == 2) ? e.sender == t->receive_source
                          : t->receive_mode == 3                         ? e.sender != static_cast<int32_t>(h)
                                                                         : true;
    if (accepted) {
      broadcast = pos;
      broadcast_id = e.id;
      break;
    }
  }
  for (long pos = 0; pos < AmsgQueueUsed; pos += entry_size(entry_at(AmsgQueue, pos).length)) {
    const Entry e = entry_at(AmsgQueue, pos);
    const bool for_it = ((e.kind == 1 || e.kind == 2) && e.target == static_cast<int32_t>(h)) || e.kind == 3;
    if (!for_it) continue;
    if ((t->receive_mode == 1 || t->receive_mode == 2) && !from_partner(t, e.sender)) continue;
    if (broadcast < 0 || e.id < broadcast_id) {
      *queue = 0;
      return pos;
    }
    break;
  }
  if (broadcast >= 0) {
    *queue = 1;
    return broadcast;
  }
  return -1;
}

// Matches against the current thread's handle, so t has to be the current thread's record. A
// RECEIVE with a deadline counts as satisfied without a look at the clock.
int AreceiveSatisfied(ThreadRecord *t) {
  if (!t) return 0;
  int queue = 0;
  if (t->ended_sender || AmessageLocation(AhCurThread, t, &queue) >= 0) return 1;
  return (t->switch_flags & kReceiveBeforeTime) ? 1 : 0;
}

void AclearMessages(AHandle h) {
  for (long pos = 0; pos < AmsgQueueUsed;) {
    const Entry e = entry_at(AmsgQueue, pos);
    // After a cut the next entry lies at the same pos, so only a kept entry advances it.
    if (e.kind == 1 && e.target == static_cast<int32_t>(h)) cut_entry(AmsgQueue, &AmsgQueueUsed, pos);
    else pos += entry_size(e.length);
  }
}

void Asend(int operand) {
  ThreadRecord *t = ApCurThread;
  if (!t) return;
  A_load_op(static_cast<uint32_t>(operand));
  MessageBlock &m = t->message;
  m.data = opA.address;
  m.length = opA.size > 0 && opA.size <= INT32_MAX ? static_cast<int32_t>(opA.size) : 0;
  // In a SEND partner holds the sender; in a RECEIVE the same field holds the thread to receive
  // from.
  m.partner = static_cast<int32_t>(AhCurThread);
  t->ended_sender = 0;
  // Numbered before any wait for room, so a message that had to wait still counts as older than a
  // broadcast sent meanwhile.
  m.id = AnextMsgID++;
  if (m.kind == 2) {
    m.kind = 1;
    m.target = t->last_thread;
  }
  if (m.kind != 1) {
    Asend_queue(nullptr);
    return;
  }
  if (live_user_thread(static_cast<AHandle>(m.target))) {
    t->last_thread = m.target;
    Asend_queue(nullptr);
    return;
  }
  nonexistent_thread();
  clear_block(t);
}

// Runs again from the top when a wait for room ends, so the room is tested afresh and the message
// block must be untouched until the entry is written.
void Asend_queue(void *) {
  ThreadRecord *t = ApCurThread;
  if (!t) return;
  MessageBlock &m = t->message;
  const bool broadcast = m.kind == 3;
  unsigned char **queue = broadcast ? &AbrdcastQueue : &AmsgQueue;
  int *used = broadcast ? &AbrdcastQueueUsed : &AmsgQueueUsed;
  int *capacity = broadcast ? &AbrdcastQueueSize : &AmsgQueueSize;
  const long room = entry_size(m.length);
  // The 16 spare bytes are those added when a queue grows. The longest data that passes is 32720
  // bytes: its entry takes 32744, and 32760 with the spare.
  if (room + 16 > kMaxQueueSize)
    stop_runtime(255, A_STOP_FATAL, "Message of %ld bytes does not fit a message queue of at most %ld bytes\n",
                 static_cast<long>(m.length), kMaxQueueSize);
  // An empty queue that is too small is not waited for but enlarged below. For broadcasts, 96 of
  // 128 bytes used and 48 needed leaves only 32 free, so the oldest 48-byte entry is dropped and
  // the new one fits.
  if (*used > 0 && *capacity - *used < room) {
    if (!broadcast) {
      // The message queue waits until the receivers have emptied it.
      AYield(kWaitQueueRoom, Asend_queue, nullptr);
      // No run loop to wait in: nobody can empty the queue.
      abort_with(kDeadlock, "Deadlock in messaging system\n");
    }
    while (*used > 0 && *capacity - *used < room) cut_entry(*queue, used, 0);
  }
  if (*capacity < room) {
    const long grown = room + 16;
    auto *bigger = static_cast<unsigned char *>(
        Amalloc(static_cast<unsigned>(grown), 0, __FILE__, __LINE__,
                broadcast ? "broadcast queue" : "message queue", nullptr));
    if (!bigger) Amem_failure();
    // A capacity below room also meets the test above for any queue in use, so the queue has been
    // emptied by now and *used is 0.
    memcpy(bigger, *queue, static_cast<size_t>(*used));
    Afree(*queue, __FILE__, __LINE__, nullptr);
    *queue = bigger;
    *capacity = static_cast<int>(grown);
    if (!broadcast) ACSetValueShort("MESSAGE_QUEUE_SIZE", 0, static_cast<short>(grown));
  }
  unsigned char *at = *queue + *used;
  // Clears the header's padding and the bytes added by rounding, which the copies below do not
  // reach.
  memset(at, 0, static_cast<size_t>(room));
  memcpy(at, &m.id, 8);
  memcpy(at + 8, &m.length, 4);
  memcpy(at + 12, &m.partner, 4);
  memcpy(at + 16, &m.target, 4);
  at[20] = m.kind;
  if (m.length > 0 && m.data) memcpy(at + kHeaderSize, m.data, static_cast<size_t>(m.length));
  *used += static_cast<int>(room);
  clear_block(t);
}

void Areceive(int operand) {
  ThreadRecord *t = ApCurThread;
  if (!t) return;
  MessageBlock &m = t->message;
  t->ended_sender = 0;
  m.target = static_cast<int32_t>(AhCurThread);
  if (operand) {
    A_load_op(static_cast<uint32_t>(operand));
    m.data = opA.address;
    m.item_size = opA.size > 0 && opA.size <= INT32_MAX ? static_cast<int32_t>(opA.size) : 0;
  } else {
    // Without an item the message is only looked at: Areceive_resume reports sender and length but
    // leaves it in its queue.
    m.data = nullptr;
    m.item_size = kNoItemSize;
  }
  if (m.kind == 2) {
    m.kind = 1;
    m.partner = t->last_thread;
  }
  // Kept outside the message block because AmessageLocation filters by these two while the thread
  // waits.
  t->receive_mode = m.kind;
  t->receive_source = m.partner;
  int queue = 0;
  const bool partner_gone = m.kind == 1 && !live_user_thread(static_cast<AHandle>(m.partner));
  const bool alone = Auser_thread_count() <= 1;
  // Messages already queued are still delivered when the partner has ended or no other user thread
  // is left; only with none to take does the RECEIVE end with status "10".
  if ((partner_gone || alone) && AmessageLocation(AhCurThread, t, &queue) < 0) {
    store_sender(t, m.kind == 1 ? m.partner : 0);
    AfinishReceive('1', '0');
    return;
  }
  if (m.kind == 1 && t->timeout < 0 && AmessageLocation(AhCurThread, t, &queue) < 0 &&
      receive_deadlocks(AhCurThread, t))
    abort_with(kDeadlock, "Deadlock in messaging system\n");
  if (t->timeout >= 0) {
    // The deadline is a wake-up time, so a timeout of 0 makes the thread runnable at once.
    // Resetting timeout to -1 keeps the next RECEIVE from inheriting it.
    AsetReceiveBeforeTime(t->timeout);
    t->message_flags |= kMessageDeadline;
    t->timeout = -1;
  }
  AYield(kWaitMessage, Areceive_resume, nullptr);
  // No run loop to wait in: the RECEIVE ends at once.
  Areceive_resume(nullptr);
}

void Areceive_resume(void *) {
  ThreadRecord *t = ApCurThread;
  if (!t) return;
  MessageBlock &m = t->message;
  int queue = 0;
  const long pos = AmessageLocation(AhCurThread, t, &queue);
  if (pos < 0) {
    if (t->ended_sender) {
      store_sender(t, t->ended_sender);
      AfinishReceive('1', '0');
      return;
    }
    // The scheduler does not switch away from a locked thread but ends its wait in place, so
    // execution can arrive here with no message.
    if (t->lock_count > 0) abort_with(kLockedDeadlock, "RECEIVE/WAIT in locked thread - deadlocked\n");
    AfinishReceive('9', '9');
    return;
  }
  unsigned char *q = queue ? AbrdcastQueue : AmsgQueue;
  const Entry e = entry_at(q, pos);
  // An item of 10 bytes takes the first 10 of a 15-byte message, with status "04" and stored
  // length 15; a 4-byte message is followed by 6 spaces.
  const bool cut = m.data && m.item_size < e.length;
  if (m.data) {
    const int32_t n = cut ? m.item_size : e.length;
    memcpy(m.data, q + pos + kHeaderSize, static_cast<size_t>(n));
    if (m.item_size > n) memset(m.data + n, ' ', static_cast<size_t>(m.item_size - n));
  }
  // Lets a later SEND or RECEIVE of kind 2 address this sender.
  t->last_thread = e.sender;
  store_sender(t, e.sender);
  store_length(t, e.length);
  if (queue) {
    // Without a receiving item it can be received again.
    if (m.data && e.id > t->message_position) t->message_position = e.id;
  } else if (m.data) {
    cut_entry(AmsgQueue, &AmsgQueueUsed, pos);
  }
  t->message_flags = static_cast<unsigned char>(t->message_flags & ~kMessageEndedAccept);
  AfinishReceive('0', cut ? '4' : '0');
}

void AfinishReceive(char first, char second) {
  ThreadRecord *t = ApCurThread;
  if (!t) return;
  if (t->result_status) {
    A_load_op(t->result_status);
    if (opA.address && opA.size > 0) opA.address[0] = static_cast<unsigned char>(first);
    if (opA.address && opA.size > 1) opA.address[1] = static_cast<unsigned char>(second);
  }
  t->switch_flags = static_cast<unsigned char>(t->switch_flags & ~kReceiveBeforeTime);
  t->message_flags = static_cast<unsigned char>(t->message_flags & ~kMessageDeadline);
  // Cleared only after the status is stored; callers must store sender and length before calling,
  // since their operands are lost here.
  t->result_sender = t->result_length = t->result_status = 0;
  t->ended_sender = 0;
  clear_block(t);
  // Only the first status character counts: "04" for a shortened message is no exception, "10" and
  // "99" are.
  t->exception_flag = first != '0' ? 1 : 0;
  if (A_debug) check_monitors();
}
