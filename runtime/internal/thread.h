// The COBOL thread record as start-up makes it, the thread list and the
// message queues. The scheduler owns the rest of the record's meaning.
#pragma once

#include <stdint.h>

#include "kelmo/handle.h"
#include "kelmo/list.h"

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
  unsigned char conio[256];   // saved per-statement screen options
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
  unsigned char saved_interp[1024]; // operand records, comparison, file error words
  int16_t exception_flag;
  int16_t exit_mark_depth;
  int32_t event_procedures;
  unsigned char switch_flags;
  unsigned char state_flags;  // bit 5: internal thread
  AList *frame_list;          // "Current thread frame list"
  void *object_contexts;
  int32_t object_context_count;
  char separator;
  char currency;
  char digits[3];
  int32_t word18;             // 18 for every new thread
  // The file statement in progress (AbeginFileOp): file-state bits (0x04 in
  // a declarative that forbids file statements, 0x08 file error pending,
  // 0x10 full record for the next WRITE), its file operand, operation kind
  // and code address.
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
};
static_assert(sizeof(ThreadRecord) <= 1608, "thread records are 1608 bytes");
constexpr unsigned kThreadRecordSize = 1608;
constexpr unsigned char kThreadInternal = 0x20;
constexpr unsigned char kWaitSleeping = 2;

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
