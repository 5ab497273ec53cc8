/* The control class of the screen manager: labels, entry fields, buttons,
 * boxes, lists, frames, bars and the kinds only a display host draws, each
 * a handle reached through w_control. Positions and sizes that cross this
 * interface are in hundredths of a cell. */
#ifndef ZAKTERM_CONTROL_H
#define ZAKTERM_CONTROL_H

#include <stdint.h>

#include "kelmo/handle.h"
#include "zakterm/export.h"
#include "zakterm/uivars.h"

ZAKTERM_BEGIN_DECLS

/* Class operations (no handle). */
#define CONTROL_DEFAULT_HEIGHT 1
#define CONTROL_DEFAULT_WIDTH 2
#define CONTROL_OUTER_SIZE 3
#define CONTROL_CLASS_VAL_TYPE 4
#define CONTROL_CLASS_ACTIVATABLE 5
#define CONTROL_SET_DEFAULT_FONT 6
#define CONTROL_GET_DEFAULT_FONT 7
#define CONTROL_GET_BORDER_SIZE 8
#define CONTROL_FIND_BY_POSITION 9
#define CONTROL_GET_FOCUS 10
#define CONTROL_DEACTIVATE 11
#define CONTROL_PREFETCH_VALUES 12
#define CONTROL_FIND_BY_ID 13
/* Operations on one control. */
#define CONTROL_CREATE 100
#define CONTROL_DESTROY 101
#define CONTROL_ACTIVATABLE 102
#define CONTROL_ACCEPT 103
#define CONTROL_GET_VALUE_TYPE 104
#define CONTROL_SET_VALUE 105
#define CONTROL_GET_VALUE 106
#define CONTROL_GET_LINE_VALUE 107
#define CONTROL_SET_TITLE 108
#define CONTROL_GET_TITLE 109
#define CONTROL_SET_COLOR 110
#define CONTROL_GET_COLOR 111
#define CONTROL_SET_FONT 112
#define CONTROL_GET_FONT 113
#define CONTROL_GET_PROP_TYPE 114
#define CONTROL_SET_PROP 115
#define CONTROL_GET_PROP 116
#define CONTROL_SET_STYLE 117
#define CONTROL_GET_STYLE 118
#define CONTROL_GET_TAG 119
#define CONTROL_MOVE 120
#define CONTROL_GET_COORDINATES 121
#define CONTROL_GET_SCREEN_SIZE 123
#define CONTROL_ENABLE 124
#define CONTROL_HIDE 125
#define CONTROL_READY 126
#define CONTROL_GET_TYPE 127
#define CONTROL_GET_ID 128
#define CONTROL_PROP_AFTER_VAL 129
#define CONTROL_GET_ENABLED 130
#define CONTROL_GET_EVENT_PROC 131
#define CONTROL_SET_EVENT_PROC 132
#define CONTROL_GET_EXTRA_DATA 133
#define CONTROL_SET_EXTRA_DATA 134
#define CONTROL_SET_FOCUS 135
#define CONTROL_ACTIVATE 136
#define CONTROL_CANCEL 137
#define CONTROL_GET_CANVAS 138
#define CONTROL_GET_HELP_ID 139
#define CONTROL_SET_HELP_ID 140
#define CONTROL_ADD_STYLE 141
#define CONTROL_CLEAR_PROP 142
#define CONTROL_GET_ACTIVE_CANVAS 143
#define CONTROL_GET_MENU 144
#define CONTROL_SET_MENU 145
#define CONTROL_GET_SYSTEM_HANDLE 146
#define CONTROL_SET_COMMENT 147
#define CONTROL_GET_COMMENT 148
#define CONTROL_SUBTRACT_STYLE 149
#define CONTROL_IS_A_CONTROL 150
#define CONTROL_SET_INDEX 151
#define CONTROL_VALIDATE 152
#define CONTROL_CREATE_FINISHED 153
#define CONTROL_GET_HIDDEN 154
#define CONTROL_TERMINATING 155
#define CONTROL_GET_CLSID 156
#define CONTROL_GET_LICENSE 157
#define CONTROL_CLEAR_COLORS 158
#define CONTROL_GET_HEIGHT 160
#define CONTROL_GET_WIDTH 161
#define CONTROL_GET_TERMINATE_VALUE 162
#define CONTROL_SET_PROP_LOCAL 163
#define CONTROL_GET_ACTIVATABLE_CANVAS 164
#define CONTROL_DESTROY_LOCAL 165
#define CONTROL_GET_LAYOUT_DATA 166
#define CONTROL_SET_LAYOUT_DATA 167
#define CONTROL_LAYOUT_MOVE 168
#define CONTROL_GET_ASYNC_VALUE 169

/* Control kinds. */
#define CTL_LABEL 1
#define CTL_ENTRY_FIELD 2
#define CTL_PUSH_BUTTON 3
#define CTL_CHECK_BOX 4
#define CTL_RADIO_BUTTON 5
#define CTL_SCROLL_BAR 6
#define CTL_LIST_BOX 7
#define CTL_COMBO_BOX 8
#define CTL_FRAME 9
#define CTL_BAR 11
#define CTL_GRID 12
#define CTL_TREE_VIEW 14
#define CTL_OBJECT 16

/* Progress dialogs. */
#define PROGRESS_DIALOG_CREATE 1
#define PROGRESS_DIALOG_DESTROY 2
#define PROGRESS_DIALOG_SET_PROGRESS 3
#define PROGRESS_DIALOG_QUERY_CANCEL 4
#define PROGRESS_DIALOG_SET_LINE 5
#define PROGRESS_DIALOG_RESET_TIMER 6
#define PROGRESS_DIALOG_C_COPY 7

/* A value: number, or text with its length (for a read: capacity in,
 * length out). */
typedef struct CONTROL_VALUE {
  int64_t number;
  char *text;
  int32_t length;
} CONTROL_VALUE;

/* The creation record of CONTROL_CREATE, filled by the caller. Line and
 * column relative to the current window; 0 for a size asks for the kind's
 * default. The texts stay the caller's. */
typedef struct CONTROL_INFO {
  int16_t version;
  int16_t kind;
  int16_t line, column;
  int64_t height, width;
  int16_t id;
  int64_t help_id;
  int64_t key_letter;
  int64_t layout_data;
  uint64_t style;
  CONTROL_VALUE value;
  int32_t value_extra;
  int16_t color;
  int16_t color_flags;
  unsigned char foreground, background;
  AHandle font;
  AHandle popup_menu;
  const char *title;
  int32_t title_length; /* -1: zero-terminated */
  int64_t event_procedure;
  int16_t extra_size;
  unsigned char state; /* bit 0 disabled, bit 1 hidden */
  uint64_t style2;
  /* Read by a display host only. */
  const char *clsid;
  int32_t clsid_length;
  const char *license;
  int32_t license_length;
  const char *event_id;
  int32_t event_id_length;
  const char *resource_name;
  int32_t resource_name_length;
  int64_t resource_handle;
  void *create_params;
  /* Kind 20, a component of the HTML5 rendering client: its number and
   * its JSON description. */
  int32_t component;
  const char *component_json;
  int32_t component_json_length;
} CONTROL_INFO;

/* A property request: index (1, or the entry of the index table), code
 * (1 to n regular, 4096 + n special, 16385 to 16391 common), mode, by-name
 * byte, number, text with its length (capacity in, length out on a read)
 * and the second style word that CONTROL_GET_COORDINATES fills. */
typedef struct CONTROL_PROP {
  int16_t index;
  int32_t code;
  unsigned char mode;
  unsigned char by_name;
  int64_t number;
  char *text;
  int32_t text_length;
  int64_t style2;
} CONTROL_PROP;

/* The size query of the class operations 1 to 3 and 8. */
typedef struct CONTROL_SIZE_QUERY {
  int16_t unused;
  int16_t kind;
  uint64_t style;
  const char *title;  /* operations 1 and 2 */
  int32_t title_length;
  AHandle font;
  int64_t height, width; /* operations 3 and 8 */
} CONTROL_SIZE_QUERY;

/* CONTROL_MOVE and CONTROL_LAYOUT_MOVE: -1 leaves a field as it is. */
typedef struct CONTROL_MOVE_REC {
  int16_t line, column;
  int64_t height, width;
} CONTROL_MOVE_REC;

/* CONTROL_GET_COORDINATES: line and column relative to the window. */
typedef struct CONTROL_COORDS {
  int16_t line, column;
  int64_t style2;
} CONTROL_COORDS;

/* CONTROL_GET_HEIGHT, CONTROL_GET_WIDTH, CONTROL_GET_SCREEN_SIZE. */
typedef struct CONTROL_SIZE {
  int64_t height, width;
  int64_t style2;
} CONTROL_SIZE;

/* CONTROL_SET_COLOR: zero fields keep the current ones. */
typedef struct CONTROL_COLOR {
  int16_t color;
  int16_t color_flags;
  unsigned char foreground, background;
} CONTROL_COLOR;

/* CONTROL_GET_EXTRA_DATA, CONTROL_SET_EXTRA_DATA. */
typedef struct CONTROL_EXTRA {
  void *data;
  int16_t offset;
  int16_t length;
} CONTROL_EXTRA;

/* CONTROL_SET_COMMENT, CONTROL_GET_COMMENT: number 1 to 36. */
typedef struct CONTROL_COMMENT {
  int32_t number;
  const char *text;
  int32_t length;
} CONTROL_COMMENT;

/* CONTROL_VALIDATE: the event record, whether to report, the verdict (0
 * valid, 1 reported in a message box, 2 invalid). */
typedef struct CONTROL_VALIDATION {
  void *event;
  int32_t report;
  int32_t result;
} CONTROL_VALIDATION;

/* CONTROL_ACCEPT: the termination value of the input, and for -102 the
 * event that ended it. */
typedef struct CONTROL_ACCEPT_RESULT {
  int32_t code;
  WEVENT event;
} CONTROL_ACCEPT_RESULT;

/* CONTROL_SET_INDEX. */
typedef struct CONTROL_INDEX {
  int16_t index;
  int64_t value;
} CONTROL_INDEX;

/* CONTROL_GET_LINE_VALUE: the value and the 0-based line. */
typedef struct CONTROL_LINE_VALUE {
  CONTROL_VALUE value;
  int16_t line;
} CONTROL_LINE_VALUE;

/* 0 for failure or "no", else the result of the operation (1 where none
 * is named). Handles of other classes get 0 (CONTROL_TERMINATING 1). */
ZAKTERM_API int w_control(int operation, AHandle control, void *record);
ZAKTERM_API int w_progress_dialog(int operation, AHandle dialog, void *record);
/* A hidden control without a window, for event chains: its handle (under
 * the given number when *handle is non-zero), 0 on failure. */
ZAKTERM_API AHandle w_NoWindowControlChain(int kind, const CONTROL_INFO *info, int extra_size,
                                           int unused1, int unused2, int unused3,
                                           AHandle *handle);
ZAKTERM_API int Winit_control(void);

/* The colour word of disabled controls, 0 for none. */
ZAKTERM_API extern int64_t w_disabled_control_color;
/* Shown for every character of a secure field (default '*'). */
ZAKTERM_API extern char w_blank_char;
/* The control last activated that still looks active. */
ZAKTERM_API extern AHandle WlooksActiveControl;
/* The controls whose layout must be redone (data: control handles). */
ZAKTERM_API extern struct AList *WneedsResizingList;

ZAKTERM_END_DECLS

#endif
