// Least forms of screen-manager routines that only the library calls.
#pragma once

// Forgets what the terminal shows; no terminal is open yet.
void w_forget(void);
