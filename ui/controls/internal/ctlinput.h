// Input into controls on a terminal: activation and the end of an entry,
// the input steps per kind, entry-field editing and the cursor of a text.
#pragma once

#include <stdint.h>

#include "kelmo/handle.h"
#include "zakterm/accept.h"
#include "zakterm/uivars.h"

struct WCONTROL;

#include "zakterm/control.h"

using WCTL_ACCEPT_RESULT = CONTROL_ACCEPT_RESULT;

// The message box's measures (msgbox.cpp): newlines, the longest line and
// the length of a text; the box's width from the longest line, the buttons'
// widths and the screen's columns (the label's width into *label_width);
// the answer of button k (from 0) for a style.
void Wmsgbox_measure(const char *text, int *newlines, int *longest, int *total);
int Wmsgbox_width(int longest, int buttons_width, int columns, int *label_width);
int Wmsgbox_result(int style, int button);

// Bits of the window context's input flags.
constexpr unsigned char kCtlInputRunning = 0x01;
constexpr unsigned char kCtlInputNumeric = 0x02;  // typing takes numeric characters only
constexpr unsigned char kCtlInputAutoTerminated = 0x80;
// The numeric-entry bit of an activation word.
constexpr int32_t kActivateNumeric = 0x2000;

// The control class's activation and ACCEPT of a control (1 took the
// input, 0 refused), and the backend's start of the input per kind.
int Wctl_activate(AHandle h, WCONTROL *c, void *record);
int Wctl_accept(AHandle h, WCONTROL *c, void *record);
int Wctl_backend_activate(AHandle h, WCONTROL *c);
// Ends the entry in the focus control of the current context.
void WFinishControlEntry(void);
// One input step of the focus control: 1 call again, 0 ended (result set).
int wb_process_input(WINPUT_RESULT *result, int wait, int limit);
// The first push button of the current canvas in a role (style 1 the
// default button, 2 the cancel button); 0 when there is none.
AHandle Wctl_role_button(uint64_t role);
// Presses a push button, check box or radio button: 1 when the event it
// queued ends the ACCEPT.
int Wsimulate_button_press(AHandle h);
// Queues a simulated Cmd-Clicked of a push button, check box or radio
// button: 1 when it ends the ACCEPT; 0 for other kinds.
int Wctl_simulate_click(AHandle h);
// Whether a Cmd-Clicked of the control ends the ACCEPT: a push button's
// does; a check box or radio button only changes its value.
int Wctl_click_ends(AHandle h);
// The termination code of a Cmd-Clicked event of a live control.
int Wctl_clicked_termcode(WEVENT *event);
void Wclear_radio_button_group(AHandle h);
void Wpush_control_keymap(WCONTROL *c);

// The focus (ctlfocus.cpp). wb_hAutoPush: the control a key letter chose,
// whose activation settles a pending press (WcheckAutoPush). SET_FOCUS
// gives the control being accepted its look and cursor back (0 for any
// other). The standard actions that act on the focus control ("%" help,
// "*" to "3" the edit requests of an entry field): 1 when performed; a
// waiting Cmd-Clicked of a push button with the key as its exception
// value is dropped after a performed action.
extern AHandle wb_hAutoPush;
void WcheckAutoPush(int flag);
int Wctl_set_focus(AHandle h, WCONTROL *c);
void WgenerateHelp(AHandle h);
int Wctl_std_action(int action);
void Wctl_drop_clicked_of(int key);

// Event filters (ctlevents.cpp): the numbers of a list text (digits, '+'
// and '-' gathered, anything else separating) into an ascending list, the
// count added; numbers longer than 39 characters are dropped. The global
// lists are read again after a reset.
int Wparse_event_list(const char *text, int64_t **list, uint16_t *capacity);
void Wreset_event_filters(void);

// The view and the scroll bars (ctlview.cpp). The first line shown once
// line is in view of rows rows; Wget_line_in_view scrolls a shown list or
// a multi-line field there (-1: the current line) and redraws, 1 when it
// scrolled.
int Wline_view_top(int top_item, int line, int rows, int last_item);
int Wget_line_in_view(WCONTROL *c, int line);
// Scroll messages and the bar's arithmetic: the thumb's size and first
// cell, the message of a press at a position along the bar (0 for a bar
// without range), the value of a mouse position.
constexpr int kMsgSbNext = 16385, kMsgSbPrev = 16386, kMsgSbNextpage = 16387, kMsgSbPrevpage = 16388,
              kMsgSbThumb = 16389, kMsgSbThumbtrack = 16390;
int Wsb_thumb_size(const WCONTROL *c);
int Wsb_thumb_start(const WCONTROL *c);
int Wsb_message_at(const WCONTROL *c, int position);
int64_t Wsb_position_value(const WCONTROL *c, int position);

// Editing (ctledit.cpp): 1 ends the input in the control with *key as the
// termination value, 0 goes on.
int Wctl_edit_key(AHandle h, WCONTROL *c, int *key, int action);
// The same for a multi-line entry field (ctlmulti.cpp); Wentry_lines_full
// its auto-termination test; Wrefresh_edit_lines redraws the screen rows
// of the edited line (SCRN_REFRESH_LINES of them).
int Wctl_edit_lines_key(AHandle h, WCONTROL *c, int *key, int action);
// Deletes the selected cells of a multi-line field (both ends inclusive,
// newline cells counted), the cursor at the selection's start: 1, or 0
// without a selection.
int Wcut_lines_selection(WCONTROL *c);
int Wentry_lines_full(WCONTROL *c);
void Wrefresh_edit_lines(WCONTROL *c);
int Wdelete_char(WCONTROL *c);
int Wentry_is_full(WCONTROL *c);
// The text offset of the cursor, kept in cursor_offset.
int Wcalc_cursor_offset(WCONTROL *c);
// The view follows the cursor column.
void Wdo_cursor_moved(WCONTROL *c);
// Drops the selection, the cursor at its start (or after its end).
void Wcancel_text_selection(WCONTROL *c, int to_end);
void Wctl_autosel(WCONTROL *c);
// The terminal cursor onto the control's cursor cell.
void Wctl_place_cursor(WCONTROL *c);
