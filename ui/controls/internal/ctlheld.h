// The left mouse button held on a control (ctlheld.cpp) and the scroll
// tracking of lists, trees and multi-line fields (ctltrack.cpp).
#pragma once

#include "kelmo/handle.h"
#include "zakterm/uivars.h"

struct WCONTROL;

// The mouse in the cells of the control's canvas; true while the left
// button is down.
bool Wmouse_in_canvas(const WCONTROL *c, int *row, int *col);
// Whether a canvas cell lies in the control's outer rectangle.
bool Wctl_outer_contains(const WCONTROL *c, int row, int col);
// The next key with a time-out in hundredths (-1 none); -2 when the time
// ran out, another negative value at the end of input.
int Wheld_read_key(int timeout);

// Follows the mouse over a pressed button until the left button is
// released (shown pressed while the mouse is on it): 1 when released over
// the control, else 0.
int Whandle_button(WCONTROL *c);
// A press on a scroll bar: the message of the pressed part becomes the
// held message and is queued unless it is a thumb message; the answer of
// the queue (0 when nothing was queued).
int Wscroll_bar_mouse_event(int key, WCONTROL *c);
// While the button is held: 1 when the held message is to be sent now (a
// moved thumb with Msg-Sb-Thumbtrack, the last Msg-Sb-Thumb at the release,
// a held arrow or page press still on its part), else 0.
int Wreplicate_events(WCONTROL *c);
// The held message (type 0: none) and its end.
const WEVENT *Wheld_repeat_event(void);
void Wclear_repeat_event(void);
// The whole press on a scroll bar until the release: -3 when an event
// ended the input, else -2.
int Wscroll_bar_press(WCONTROL *c, int key);

// Scroll tracking on the scroll column of a list, combo box, tree view or
// multi-line entry field (row: the pressed row in canvas cells): the answer
// of the paged-list event it queued, else 0. The horizontal one follows the
// bottom bar of a tree view.
int Wvertical_scroll_tracking(WCONTROL *c, int row);
int Whorizontal_scroll_tracking(WCONTROL *c, int col);
// Whether a press at (row, col) lies on the vertical scroll column or on
// the horizontal bar of a tree view.
bool Won_scroll_column(const WCONTROL *c, int row, int col);
bool Won_horizontal_bar(const WCONTROL *c, int row, int col);
