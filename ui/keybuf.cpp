// The keyboard buffer's side of the key readers.
#include "ui/internal/keyboard.h"

int Wnext_playback_key(void) { return -1; }

bool Wrecording(void) { return false; }

void record_keystroke(int) {}
