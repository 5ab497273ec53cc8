/* The keyboard buffer, keystroke recording and playback (w_keybuf, declared
 * with the screen calls). */
#ifndef ZAKTERM_KEYBUF_H
#define ZAKTERM_KEYBUF_H

#include "zakterm/export.h"

ZAKTERM_BEGIN_DECLS

/* The open playback and recording files (layer streams), null when none. */
ZAKTERM_API extern void *Wplay_file;
ZAKTERM_API extern void *Wrecord_file;
/* 1 keys are waiting or a playback is open, else 2 while recording, else 0. */
ZAKTERM_API int Win_keybuf_mode(void);

ZAKTERM_END_DECLS

#endif
