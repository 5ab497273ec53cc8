/* Window contexts: the screen state of one line of execution (its window,
 * its focus and the state of its ACCEPT). Exactly one is current. */
#ifndef ZAKTERM_CONTEXT_H
#define ZAKTERM_CONTEXT_H

#include "zakterm/export.h"

ZAKTERM_BEGIN_DECLS

#define CONTEXT_GET_CURRENT 1
#define CONTEXT_CREATE 100
#define CONTEXT_DESTROY 101
#define CONTEXT_USE 102
#define CONTEXT_END_ACCEPT 103
#define CONTEXT_END_ACCEPT_KEEP 104
#define CONTEXT_SET_SCROLL 105
#define CONTEXT_GET_SCROLL 106
#define CONTEXT_SET_BYPASS 107
#define CONTEXT_GET_BYPASS 108
#define CONTEXT_SET_DECIMAL_POINT 109
#define CONTEXT_GET_DECIMAL_POINT 110

/* The operation's result (the word callers test). Above 100 the handle must
 * be a context (else 0). The parameter: for 100 a 32-bit flag word (or
 * null), for 105 and 106 a 32-bit word, for 107 and 109 a byte, for 108 a
 * 32-bit word, for 110 a byte. */
ZAKTERM_API int w_context(int operation, int handle, void *parameter);
/* A character above 0 becomes the current context's decimal point; the
 * result is the current context's decimal point ('.' without a context). */
ZAKTERM_API int w_decimal_point(int character);

ZAKTERM_END_DECLS

#endif
