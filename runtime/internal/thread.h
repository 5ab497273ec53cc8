// The COBOL thread record as start-up makes it, the thread list and the
// message queues. The scheduler owns the rest of the record's meaning.
#pragma once

#include <stdint.h>

#include "cobexec/interp.h"
#include "kelmo/handle.h"
#include "kelmo/list.h"
#include "runtime/internal/jumpframes.h"
#include "runtime/internal/operand.h"
#include "runtime/internal/scrsectstate.h"

// The SEND or RECEIVE in progress of a thread: for SEND the partner is the
// sender (the thread itself) and the target the receiver; for RECEIVE the
// partner is the thread to receive from and the target the thread itself.
struct MessageBlock {
  int64_t id;
  int32_t length;
  int32_t partner;
  int32_t target;
  uint8_t kind;             // 0 any, 1 the partner, 2 the last thread, 3 broadcast
  unsigned char *data;      // message bytes (SEND) or the receiving item (RECEIVE)
  int32_t item_size;        // size of the receiving item (32767 without one)
};

struct ThreadRecord {
  void (*resume)(void *);     // resume routine of a wait
  void *resume_argument;
  void *call_list;            // innermost program of the call list
  unsigned char control_accept;
  AList *program_list;        // "Program thread list"
  AList *saved_data;          // "saved thread data"
  void *perform_stack;
  void *perform_top;
  void *run_stack_top;
  unsigned char conio[384];   // saved per-statement screen options
  int32_t receive_source;
  unsigned char receive_mode;
  int32_t ended_sender;
  int64_t message_position;
  int16_t perform_limit;
  int64_t credit;
  int32_t priority;
  int64_t wake_seconds;
  int16_t wake_hundredths;
  unsigned char wait_state;
  int32_t window_context;
  void *canvas;
  int32_t call_status_partner;
  // The interpreter state of a thread that is not running (ActivateThread).
  OperandRecord saved_opA;
  OperandRecord saved_opB;
  RegisterArea saved_rca;     // condition word, PERFORM top, index registers
  int16_t saved_comp_result;
  char saved_last_err[3];
  short saved_f_errno;
  long saved_f_int_errno;
  int16_t exception_flag;
  int16_t exit_mark_depth;
  int32_t event_procedures;
  unsigned char switch_flags;
  unsigned char state_flags;  // bit 5: internal thread
  AList *frame_list;          // "Current thread frame list"
  void *object_contexts;
  int32_t object_context_count;
  int32_t object_context_capacity;  // entries the stack has room for
  char separator;
  char currency;
  char digits[3];
  int32_t word18;             // 18 for every new thread
  // The file statement in progress (AbeginFileOp): file-state bits (0x04 in
  // a declarative that forbids file statements, 0x08 file error pending,
  // 0x10 full record for the next WRITE), its file operand, operation kind
  // and code address.
  // Scheduling: LockThread's count, SetTimer's time-out word (hundredths,
  // negative none) and the debugger's flag byte (bits 4 and 5 set by a
  // message wait under the debugger's lock of all threads).
  uint16_t lock_count;
  int32_t timeout;
  unsigned char debug_flags;
  // Messages: the statement's block, the operand references of the three
  // RECEIVE result items (0 none), the partner of the last SEND or the
  // sender of the last RECEIVE, and the message flags (0x08 a RECEIVE
  // deadline is set, 0x80 an ACCEPT ended on a message not yet received).
  MessageBlock message;
  uint32_t result_sender;
  uint32_t result_length;
  uint32_t result_status;
  int32_t last_thread;
  unsigned char message_flags;
  // The thread's own copy of the per-thread data of the program it started
  // in (null when it shares the creator's).
  unsigned char *own_thread_data;
  unsigned char file_state;
  unsigned char file_op_kind;
  int32_t file_operand;
  uint32_t file_statement;
  // SEARCH ALL in progress: the bounds, the deciding key comparison and
  // its key order (127: none yet).
  int32_t search_low, search_high;
  int16_t search_result, search_order;
  // The handle-context word (LdBaHndlCntxt reads it).
  uint32_t handle_context;
  // The screen-section statements (runtime/scrsect*.cpp, nestperf.cpp).
  ScreenSectionState screen;
  ScreenSectionThread screen_thread;
  // C-stack levels of the thread that other threads run on top of: sleeps
  // inside a statement (Asleep) and nested runs (paragraphs performed from
  // runtime code, COBOL called from C) it is inside of. Such a thread is
  // not destroyed by another one's STOP THREAD: it is marked (stop_pending)
  // and ends itself once it is current with no level left below it.
  uint16_t held_sleeps;
  uint16_t held_runs;
  unsigned char stop_pending;
  // The display host's last error for this thread: the second output of
  // each routine the thread ran there, read back by CALL
  // "@[DISPLAY]:GetLastError". A new thread starts at 0.
  uint32_t last_error;
};
static_assert(sizeof(ThreadRecord) <= 1608, "thread records are 1608 bytes");
constexpr unsigned kThreadRecordSize = 1608;
constexpr unsigned char kThreadInternal = 0x20;
constexpr unsigned char kThreadInDeclarative = 0x04;

// Wait states.
enum : unsigned char {
  kWaitNone = 0,        // runnable
  kWaitAccept = 1,      // input of an ACCEPT; blocks the other threads
  kWaitSleeping = 2,    // until the wake-up time
  kWaitCallStatus = 3,  // the call status of the partner thread
  kWaitQueueRoom = 4,   // until the message queue is empty
  kWaitMessage = 5,     // a RECEIVE
  kWaitSuspended = 6,   // an ACCEPT suspended by another thread's
  kWaitNever = 7,       // never runnable
};
// Switch flags.
constexpr unsigned char kSwitchPending = 0x01;      // a switch was due while it could not happen
constexpr unsigned char kAcceptBeforeTime = 0x02;
constexpr unsigned char kMessageInterrupts = 0x04;  // a waiting message ends the ACCEPT
constexpr unsigned char kReceiveBeforeTime = 0x08;
constexpr unsigned char kDeadlinePassed = 0x40;
// Message flags.
constexpr unsigned char kMessageDeadline = 0x08;
constexpr unsigned char kMessageEndedAccept = 0x80;

extern int Athread_class;   // handle type of thread records
extern int Alocator_class;  // handle type of 16-byte locators
extern AList *AThreadList;  // "Global thread list"
extern int AThreadCount;
extern int AiInternalThreadCount;
extern ThreadRecord *ApCurThread;
extern AHandle AhCurThread;

extern unsigned char *AmsgQueue;
extern unsigned char *AbrdcastQueue;
extern int AbrdcastQueueSize;
extern int AmsgQueueUsed;
extern int AbrdcastQueueUsed;

// The pinging thread's routine: verify connections, sleep again.
void Aping_thread(void *argument);

// Start-up: declares the handle types, makes the thread list, the pinging
// thread (when AGS_PING_TIME is above 0), the initial thread and both
// queues. 0 when memory ran out.
int Astart_threads(void);

// ---- Thread start and end (threads.cpp) ----
// A new thread as a copy of the running program's state; the handle goes
// into the 4-byte item of descriptor operand (when not 0). The handle, or
// 0 when it could not be made (nothing is left behind then).
AHandle Astart_thread(int operand);
// STOP THREAD of the thread in operand's handle item, or of the current
// thread for operand 0. Does not return when there is a run to go on with.
void Astop_thread(int operand);
// A nested level of the current thread begins or ends (see held_runs); at
// its end a thread marked by STOP THREAD ends there (the call does not
// return then).
void Ahold_thread_run(void);
void Arelease_thread_run(AHandle owner);
// Ends the current thread when STOP THREAD marked it and it holds no
// level any more (does not return then).
void Aend_marked_thread(void);
// 1 when destroyed or not a thread, 0 for the last thread that is not
// internal.
int AdestroyThread(AHandle handle);
// Every thread but the current and the internal ones.
void AdestroyAllThreads(void);
// The thread record of a handle, or null.
ThreadRecord *Athread_of(AHandle handle);
// Threads that run COBOL programs (all but the internal ones).
int Auser_thread_count(void);
// A stack of saved blocks per thread: a copy is pushed; pop copies the
// newest into buffer (at most length bytes) and drops it. 0 when the push
// found no memory or there was nothing to pop.
int ApushThreadData(const void *block, int length);
int ApopThreadData(void *buffer, int length);

// ---- The scheduler (scheduler.cpp) ----
// The thread whose blocking wait keeps the others from running (0 none),
// the canvas the user activated, the debugger's lock of all threads, and
// the time-out the next ACCEPT must give control back after (hundredths
// from now, negative none).
extern AHandle AblockingThread;
extern void *AcanvasActivated;
extern int AlockAllThreads;
extern long AacceptTimeoutOverride;
// Set for the screen handling's ACCEPT, which reads and clears them: a
// message waits for a thread whose ACCEPT takes message interrupts, and a
// suspended ACCEPT's deadline has passed.
extern int Amessage_interrupt;
extern int Asimulated_accept_timeout;
// 1 when it switched, 0 when the handle is no thread or already current.
int ActivateThread(AHandle handle);
// C$SLEEP for the current thread: yields until hundredths have passed.
void AsleepThread(long hundredths);
// A library routine yields; routine(argument) continues it when the
// thread runs again (routine may be null).
void AYieldCall(void (*routine)(void *), void *argument);
// The current thread waits for the call status of the call running in
// thread other.
void AthreadNeedsCallStatus(AHandle other);
// Passes a call status to the thread waiting for the current one's.
void InformCallStatus(int status);
// Ends the blocking ACCEPT of AblockingThread so that others can run.
void AsuspendBlockingThread(void);
void AsetAcceptBeforeTime(long hundredths);
void AsetReceiveBeforeTime(long hundredths);
// Hundredths from now until that time (negative when it has passed).
long AcomputeTimeout(long seconds, int hundredths);
// The wake-up time hundredths from now.
void Awake_time_after(long hundredths, int64_t *seconds, int16_t *hundred);

// ---- Messages (messages.cpp) ----
extern int64_t AnextMsgID;
extern int AmsgQueueSize;  // capacity of the message queue
// SEND of the message operand (a descriptor); RECEIVE into the item of
// operand (0: no receiving item).
void Asend(int operand);
void Areceive(int operand);
// Queues the current thread's SEND; also the resume routine of a SEND that
// waited for room.
void Asend_queue(void *unused);
// The resume routine of a waiting RECEIVE.
void Areceive_resume(void *unused);
// 1 when the RECEIVE of thread t may resume now (a message, the partner
// ended) or has a deadline the scheduler tests; else 0.
int AreceiveSatisfied(ThreadRecord *t);
// Ends the RECEIVE with the status characters.
void AfinishReceive(char first, char second);
// Removes the kind-1 messages addressed to thread.
void AclearMessages(AHandle thread);
// Byte position of the next message thread t may receive, -1 when none;
// *queue is 0 for the message queue, 1 for the broadcast queue.
long AmessageLocation(AHandle handle, ThreadRecord *t, int *queue);
