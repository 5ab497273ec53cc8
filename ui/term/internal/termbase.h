// The character-terminal backend as the rest of the library calls it.
#pragma once

// Registers the backend's five settings in set 0.
void wb_init_cfg(void);
// Hands a signal handler to the terminal; nothing to do on a character
// terminal.
void wb_signal(int index, void *handler);
// Reads a command line into buffer (size counts the terminator); the
// buffer, or null at the end of input.
char *wb_stdin(char *buffer, int size);
// Writes a command-line text: bit 0 adds a new line, bits 0 and 1 flush.
void wb_stdout(const char *text, int flags);
