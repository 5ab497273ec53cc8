// The key side of the character-terminal backend: the key-sequence table,
// the byte reader with its time-outs and the mouse state.
#pragma once

// Fills the key-sequence table from the current description (wb_init).
void Wkeys_init(void);
// Writes the erase and kill characters into their rows (wb_set_term).
void Wkeys_set_term(void);
// Forgets the pending bytes, the read-ahead byte and the mouse state (tests).
void Wkeys_reset(void);
