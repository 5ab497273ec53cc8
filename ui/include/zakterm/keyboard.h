/* Keys for the program and for an ACCEPT: the next key with its exception
 * value and action, mouse keys on a field, time-outs and the single-key
 * read of the screen API. Times are in hundredths of a second. */
#ifndef ZAKTERM_KEYBOARD_H
#define ZAKTERM_KEYBOARD_H

#include <stdint.h>

#include "zakterm/export.h"

ZAKTERM_BEGIN_DECLS

/* A key read ahead by the event layer, -1 when none (-4: an event). */
ZAKTERM_API extern int16_t Wprescanned_key;
/* When not negative, every key sets the ACCEPT's deadline to now plus this. */
ZAKTERM_API extern int64_t Wrenewed_timeout;
/* Set while w_getc waits for a key. */
ZAKTERM_API extern unsigned char Ain_w_getc;

/* The clock: (seconds mod 16777215) * 100 + hundredths. */
ZAKTERM_API int64_t Wtimer(void);
/* 1 with the key, its exception value and action; 0 when there is no key
 * this time. The field (row, column, height, width, used length) serves the
 * mouse rules. */
ZAKTERM_API int Wget_key(int *key, int *value, int *action, int row, int column, int height,
                         int width, int data_end);
/* 1 with the mapped key, 0 when the key gives nothing. */
ZAKTERM_API int Wcommon_key_handling(int *key, int *value, int *action);
/* 1 with a key code, 0 when the mouse key was used up, -1 when it extended a
 * selection. */
ZAKTERM_API int Wterminating_mouse_event(int key, int *code, int row, int column, int height,
                                         int width, int data_end);
/* The mouse key when MOUSE_FLAGS lets it through, else -1. */
ZAKTERM_API int Wfiltered_mouse_event(int key);
/* Mouse-help mode on (low byte non-zero) or off. */
ZAKTERM_API void WmouseHelp(int mode);
/* Clears the current context's deadline. */
ZAKTERM_API void Wcancel_timer(void);
/* 1 when a key is waiting (it is read ahead into Wprescanned_key). */
ZAKTERM_API int w_key_avail(void);
/* One key for the program: -1 end of input, -100 time-out, -101 and -103
 * the ends of an ACCEPT by the keyboard buffer. */
ZAKTERM_API int w_getc(void);

ZAKTERM_END_DECLS

#endif
