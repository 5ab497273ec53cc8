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

}  // namespace ctledit
