// What the single-line and the multi-line editing of entry fields share:
// the edit action codes, the style bits they test, and three small steps.
#pragma once

#include <cstdint>

#include "ui/controls/internal/control.h"

namespace ctledit {

// Edit action codes (the low byte of an action word).
enum : int {
  kDelete = 1, kEraseField, kEraseToEnd, kHome, kEnd, kLeft, kRight, kBackspace, kDefaultEntry,
  kInsertOff, kInsertSpace, kAutoInsert, kInsertOn, kToggleInsert, kUp, kDown, kNext, kPrevious,
  kFirst, kLast, kEraseAll, kNextLine, kPreviousLine, kEraseNext, kDefaultNext, kEraseEos,
  kNumericDefault, kNumericNext, kMousePress, kMouseRelease, kMenu, kNextAll = 32, kPreviousAll = 33,
  kPageUp = 40, kPageDown = 41,
};
constexpr uint64_t kStyleMultiLine = 0x20, kStyleVerticalScroll = 0x40, kStyleEnterNewLine = 0x100,
                   kStyleTabBlanks = 0x200, kStyleReadOnly = 0x2000, kStyleAutoTerminate = 0x4000,
                   kStyleNotify = 0x8000, kStyleNumeric = 0x20000;
constexpr int kNtfChanged = 4100;

// A refused key beeps when SCRN_WARN is set.
void refuse();
// The next key is swallowed (the second byte of a refused double-byte
// character).
void skip_next_key();
// Whether a read-only field refuses the action (one that changes the text).
bool read_only_refused(int action);
// Ntf-Changed with the cursor's text offset plus one: 1 when the event
// ends the input (*key is then -102), else 0 with the cursor placed again.
int notify_changed(AHandle h, WCONTROL *c, int offset, int *key);

// Thai typing (ctlthai.cpp; nothing happens while THAI is off). What a
// typed byte does given the cell before the cursor (0: none) and whether
// the cursor is in the text area's first column.
enum class ThaiTyped { kPlace, kJoin, kRefuse };
ThaiTyped thai_typed(int64_t previous, int ch, bool first_column);
// The cell with a joined byte.
int64_t thai_join(int64_t previous, int ch);
// A SARA AM after cell that can no longer follow it becomes SARA AA;
// true when it changed.
bool thai_mend_following(int64_t cell, int64_t *following);
// A SARA AM left at the cursor by a deletion becomes SARA AA.
bool thai_mend_after_delete(int64_t *at);

}  // namespace ctledit
