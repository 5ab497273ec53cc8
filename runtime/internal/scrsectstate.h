// The per-thread state of the screen-section statements: what DISPLAY,
// DESTROY and ACCEPT of a screen keep between items and between fields,
// and what a nested paragraph perform saves and restores as one block.
#pragma once

#include <stdint.h>

struct ScreenSectionState {
  // Set by the statement start, cleared by its end.
  const unsigned char *description;  // the description's first byte
  int64_t description_size;          // bytes the description item holds
  int32_t base_line, base_column;    // hundredths of a cell
  unsigned char statement_mark;
  int32_t kept_scroll;               // the window context's scroll flag
  // The ACCEPT in progress.
  uint16_t entries;
  int16_t current, last_entered;     // entry indexes, -1 none
  int32_t skip, count;
  int32_t cursor_offset;             // characters
  uint64_t entered;                  // entries 0 to 63 entered once (update mode)
  uint16_t cursor_digits;
  unsigned char *cursor_item;
  uint16_t procedure_operand;
  unsigned char *state_item;
  int32_t event_type;
  uint32_t event_control;
  // Bit 0 exceptions allowed, 1 long screen-state item, 4 the field ended
  // through an exception, 6 the statement names a message source.
  unsigned char flags;
};
constexpr unsigned char kScreenExceptions = 0x01, kScreenLongState = 0x02,
                        kScreenFieldException = 0x10, kScreenMessageSource = 0x40;

// Beside the block, kept across nested performs (not saved with it).
struct ScreenSectionThread {
  uint16_t data_operand;   // the item being decoded: its data operand
  int64_t data_offset;     // and the offset added to its address
  uint16_t termination;    // 95 message, 96 event, 97 nothing entered, else the key
  int16_t depth;           // screen-section statements in progress
  unsigned char accept_flags;  // bit 0 closed, bit 1 table stale
  int16_t accept_timeout;  // ACCEPT_TIMEOUT kept by the statement (seconds)
  unsigned char trace_indent;  // blanks before each screen-trace line
  unsigned char nested_flags;  // bit 0: a nested perform ended by an exit, bit 1: an event procedure ran for another thread
  uint32_t current_control;    // the control a statement names (0 none)
  uint32_t object_context;     // the display host's object statements address (0 none)
  unsigned char exception;     // the screen ACCEPT's exception condition
  unsigned char field_pending; // a field ACCEPT was started and has not continued
  unsigned char timeout_set;   // the statement gave the thread its ACCEPT deadline
  const void *field_program;   // the program whose screen field is pending
};
constexpr unsigned char kScreenClosed = 0x01, kScreenTableStale = 0x02;
