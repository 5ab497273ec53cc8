// The thread records start-up makes (the pinging thread and the initial
// thread), the global thread list and the message and broadcast queues.
#include <stdlib.h>
#include <string.h>

#include "kelmo/alloc.h"
#include "kelmo/clock.h"
#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "cobexec/xconfig.h"
#include "runtime/internal/call.h"
#include "runtime/internal/services.h"
#include "runtime/internal/thread.h"

// Keeps the thread records behind handles and links them into one global list, with the current
// thread and two byte queues beside it. Astart_threads declares the handle classes, makes the
// list, adds a ping thread if an interval is set, then makes the initial thread current and
// allocates the queues. The list holds heap copies of the handles, and free_thread turns such a
// copy back into a record to release what the thread owns. Afree_threads undoes all this and sets
// the class ids to 0, so a later start declares them again.
int Athread_class = 0;
int Alocator_class = 0;
AList *AThreadList = nullptr;
int AThreadCount = 0;
int AiInternalThreadCount = 0;
ThreadRecord *ApCurThread = nullptr;
AHandle AhCurThread = 0;

unsigned char *AmsgQueue = nullptr;
unsigned char *AbrdcastQueue = nullptr;
// Both queues are allocated with this one size.
int AbrdcastQueueSize = 0;
int AmsgQueueUsed = 0;
int AbrdcastQueueUsed = 0;

namespace {

// The socket layer's ping interval (seconds); the socket layer defines the
// variable, so its value is read through the store's environment look-up.
int ping_time() {
  const char *text = Agetenv("AGS_PING_TIME");
  if (!text) return 0;
  const long n = strtol(text, nullptr, 10);
  // Only 1 to 32767 counts as an interval; 0 switches pinging off. "15" gives 15, while "abc",
  // "-5" and "40000" all give 0.
  return n > 0 && n <= 0x7FFF ? static_cast<int>(n) : 0;
}

void free_thread(void *data) {
  auto *h = static_cast<AHandle *>(data);
  ThreadRecord *t = static_cast<ThreadRecord *>(H_get(*h, Athread_class));
  if (t) {
    // Run units are ended first, while the record and its lists still exist.
    Aend_run_units(t);
    if (t->program_list) L_FREE(t->program_list, __FILE__, __LINE__, nullptr);
    if (t->frame_list) L_FREE(t->frame_list, __FILE__, __LINE__, nullptr);
    t->program_list = nullptr;
    t->frame_list = nullptr;
    // The thread owns its PERFORM stack (made by the loader).
    Afree(t->perform_stack, __FILE__, __LINE__, nullptr);
    t->perform_stack = t->perform_top = nullptr;
  }
  // The handle and its heap copy are released even when no record was found for it.
  H_FREE(*h, __FILE__, __LINE__, nullptr);
  Afree(h, __FILE__, __LINE__, nullptr);
}

const AHandleType kThreadType = {kThreadRecordSize, {0, 0}, 0, nullptr, nullptr};
const AHandleType kLocatorType = {16, {0, 0}, 0, nullptr, nullptr};
const AListDesc kThreadList = {"Global thread list", free_thread};
// No item destructor: freeing a program list leaves the entries' data alone, whereas the frame
// list below frees its frames.
const AListDesc kProgramList = {"Program thread list", nullptr};
const AListDesc kFrameList = {"Current thread frame list", L_M_free};

// A new record with the values every thread starts with.
ThreadRecord *new_thread(const char *description, AHandle *handle_out) {
  const AHandle h = HBUILDV(Athread_class, kThreadRecordSize, nullptr, __FILE__, __LINE__,
                            description, nullptr);
  ThreadRecord *t = h ? static_cast<ThreadRecord *>(H_get(h, Athread_class)) : nullptr;
  if (!t) return nullptr;
  // Fields not set below start as zero or null, which is why free_thread tests the lists: the ping
  // thread never gets any.
  memset(t, 0, sizeof *t);
  t->credit = 100;
  t->priority = 100;
  t->message_position = -1;
  t->separator = ',';
  t->currency = '$';
  // Three bytes, so that the closing zero is copied too.
  memcpy(t->digits, "00", 3);
  t->word18 = 18;
  *handle_out = h;
  return t;
}

bool link_thread(AHandle h) {
  // The list keeps the address it is given and free_thread frees it, so the handle is copied to
  // the heap; the caller's variable is on the stack.
  auto *copy = static_cast<AHandle *>(
      Amalloc(sizeof(AHandle), 0, __FILE__, __LINE__, "thread handle", nullptr));
  if (!copy) return false;
  *copy = h;
  if (!L_LINK(copy, AThreadList, L_AT_END, __FILE__, __LINE__, nullptr)) {
    Afree(copy, __FILE__, __LINE__, nullptr);
    return false;
  }
  // Counted only once linked, so a failed link leaves the count in step with the list.
  ++AThreadCount;
  return true;
}

}  // namespace

void Aping_thread(void *argument) {
  auto *t = static_cast<ThreadRecord *>(argument);
  if (Xconfig.listing) eputs("Sending ping to ZakServer\n");
  // The socket layer's connections are verified once the socket layer runs.
  if (t) t->wake_seconds += ping_time();
  // Names itself as the routine to resume, which makes the ping repeat.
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
    // The first ping is due one full interval after start-up, not at once.
    t->wake_seconds = seconds + ping;
    t->wake_hundredths = hundredths;
    if (!link_thread(h)) return 0;
    // With pinging on, start-up ends with a thread count of 2, one of them internal; otherwise the
    // counts are 1 and 0.
    ++AiInternalThreadCount;
  }

  AHandle h = 0;
  ThreadRecord *t = new_thread("Initial thread", &h);
  if (!t) return 0;
  t->window_context = w_context(1, 0, 0);
  t->program_list = L_NEW(&kProgramList, __FILE__, __LINE__, nullptr);
  t->frame_list = L_NEW(&kFrameList, __FILE__, __LINE__, nullptr);
  // The thread becomes current only after its lists exist and it is linked.
  if (!t->program_list || !t->frame_list || !link_thread(h)) return 0;
  ApCurThread = t;
  AhCurThread = h;

  int size = ACGetValueShort("MESSAGE_QUEUE_SIZE", 0);
  if (size < 1) {
    size = 1;
    // The corrected size is written back, so a later look-up of the setting agrees with the
    // queues.
    ACSetValueShort("MESSAGE_QUEUE_SIZE", 0, 1);
  }
  AmsgQueue = static_cast<unsigned char *>(
      Amalloc(static_cast<unsigned>(size), 0, __FILE__, __LINE__, "message queue", nullptr));
  AbrdcastQueue = static_cast<unsigned char *>(
      Amalloc(static_cast<unsigned>(size), 0, __FILE__, __LINE__, "broadcast queue", nullptr));
  if (!AmsgQueue || !AbrdcastQueue) return 0;
  AbrdcastQueueSize = size;
  AmsgQueueUsed = 0;
  AbrdcastQueueUsed = 0;
  return 1;
}

void Afree_threads(void) {
  // The list goes before the classes are undeclared, because free_thread needs Athread_class to
  // find each record.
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
  if (Alocator_class > 0) H_undeclare(Alocator_class);
  if (Athread_class > 0) H_undeclare(Athread_class);
  Alocator_class = 0;
  Athread_class = 0;
}
