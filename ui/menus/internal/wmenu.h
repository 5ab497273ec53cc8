// The menu entry's helpers that its tests and the runtime's library reach.
#pragma once

// Copies an item text into out (size bytes with its zero byte), "\t"
// becoming a tab and "\\" one backslash; a longer text is cut. The length.
int Wmenu_translate(const char *text, char *out, int size);
// Forgets the suspension counter and the delayed menu (w_exit, tests).
void Wmenu_reset_state(void);
