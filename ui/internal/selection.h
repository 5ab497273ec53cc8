// The mouse text selection of a field ACCEPT. Columns count from the
// current window's left edge; Wsel_state (zakterm/accept.h) tells its state.
#pragma once

// Anchor and moving end at the column, Wsel_state 1, the mouse captured.
void Wstart_selection(int row, int column);
// A new moving end; the highlight follows.
void Wmove_selection(int column);
// Takes the highlight off the screen.
void Wunshow_selection(void);
// Draws the highlight again after the field was redrawn.
void Wshow_selection_again(void);
int Wselection_anchor(void);
int Wselection_end(void);
// Moves the two ends (off the second half of a double-byte character).
void Wselection_set(int anchor, int end);
