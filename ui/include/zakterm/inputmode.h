/* The keyboard's input mode (the input method of national entry). Only a
 * display host keeps one; a character terminal has none. */
#ifndef ZAKTERM_INPUTMODE_H
#define ZAKTERM_INPUTMODE_H

#include "zakterm/export.h"

ZAKTERM_BEGIN_DECLS

/* Sets the input mode. On an application host the display host takes it
 * and its answer is returned (0 without one); on a terminal nothing
 * changes and the result is 0. */
ZAKTERM_API int w_input_mode(int mode);

ZAKTERM_END_DECLS

#endif
