// Window contexts: the screen state of one line of execution.
#pragma once

#include <stdint.h>

#include "kelmo/handle.h"
#include "zakterm/uivars.h"

// Flag bits of the second and third flag bytes.
constexpr unsigned char kContextActivationLock = 0x02;
constexpr unsigned char kContextCreationFlag = 0x04;
constexpr unsigned char kContextPressPending = 0x08;
constexpr unsigned char kContextScroll = 0x10;
constexpr unsigned char kContextAcceptActive = 0x01;
constexpr unsigned char kContextResume = 0x20;
constexpr unsigned char kContextEventsEnd = 0x01;
constexpr unsigned char kContextBypass = 0x02;
constexpr unsigned char kContextTextMode = 0x08;
constexpr unsigned char kContextFullError = 0x10;

// Bits of the field ACCEPT's flag byte.
constexpr unsigned char kFieldAutoTerminate = 0x01;
constexpr unsigned char kFieldZeroWidth = 0x02;
constexpr unsigned char kFieldFull = 0x04;
constexpr unsigned char kFieldFixedLength = 0x08;
constexpr unsigned char kFieldDbcFirst = 0x20;
constexpr unsigned char kFieldOverflow = 0x40;
constexpr unsigned char kFieldFullNext = 0x80;

// The cells of an edited field: one screen line. A wider field is cut to
// this room.
constexpr int kFieldRoom = 256;

// The edit-image routine of a numeric-edited field: text entered, sign
// ('+' or '-'), output (room for kFieldRoom bytes and a NUL), cursor offset,
// fill character; the new cursor offset, plus 1000 on overflow.
typedef int (*W_EDIT_IMAGE)(char *text, int sign, char *output, int cursor, int fill);

// The state of a field ACCEPT, kept in its context so that a step
// interrupted by an event resumes where it was.
struct WACCEPT_FIELD {
  int32_t at_start;
  int32_t at_end;
  W_EDIT_IMAGE edit_image;
  int32_t compressed;
  int32_t numeric_edited;
  int32_t left_justified;
  int32_t integer_entry;
  int32_t decimal_side;  // -1 left of the mark, 1 right of it, 0 on it
  int32_t sign;
  int32_t size;
  int32_t attribute_flags;  // flag word & 0x81F
  int32_t length;           // cells in use
  char *data;
  int32_t row, column;
  int32_t width;
  int32_t flags;
  int32_t video;
  int32_t exit_attribute;
  int32_t exit_video;
  int32_t saved_offset;
  int32_t pending_byte;
  int16_t saved_wrap;
  int16_t edit_state;  // 0 reformat, 1 moved forward, -1 moved back
  int16_t insert_override;
  int32_t field_attribute;
  int64_t after_cell;
  unsigned char after_attribute;
  unsigned char saved_echo;
  unsigned char field_flags;
  unsigned char first_step;  // the erase-on-first-key bit still counts
  int16_t last_travel;
  int64_t cells[kFieldRoom + 1];  // 0 closes the data
};

struct WCONTEXT {
  AHandle canvas;
  AHandle active_canvas;
  AHandle focus_control;
  int32_t control_word;   // kept by the control layer
  int16_t accept_state;   // 0 none, 1 field ACCEPT, 2 entry in a control
  int64_t deadline;       // Wtimer hundredths; 0 or less: none
  int64_t wait_time;      // -1: none
  unsigned char decimal_point;
  unsigned char creating_canvas;
  unsigned char menu_running;
  unsigned char flags2;
  unsigned char flags3;
  // Where the last DISPLAY of this context started, in window positions
  // (w_comment with a negative position names it).
  int32_t last_display_line;
  int32_t last_display_column;
  WACCEPT_FIELD field;
  // The control entry in progress: the activation value CONTROL_ACTIVATE
  // sets, the control input mode, and the activation flags (bit 0 the
  // control was just activated, bit 1 the left button was down on it then).
  int32_t activation;
  int16_t control_input_mode;
  unsigned char activation_flags;
  // Around the entry in a control: the control whose entry ended last, the
  // travel key that ended it, the input flags (kCtlInput*), whether the
  // control key map is pushed, and the push button that was the default
  // before the focus came to another push button.
  AHandle last_control;
  int16_t last_travel_key;
  unsigned char input_flags;
  unsigned char keymap_saved;
  unsigned char default_moved;
  AHandle former_default;
  // Paged list boxes: the pending line movement (32753 first item, 32754
  // last item, else lines to move) and the data of the last Ntf-Pl event.
  int32_t paged_list_move;
  int32_t paged_list_data;
};

// The current context's handle; 0 when none.
extern AHandle WhContext;
// The record of a context handle, null when it is not one.
WCONTEXT *Wcontext_record(AHandle context);
// Frees every context and the list (w_exit).
void Wfree_contexts(void);
// Clears the current context and the list without freeing (w_init).
void Wforget_contexts(void);
