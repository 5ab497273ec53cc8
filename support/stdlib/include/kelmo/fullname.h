/* The candidate paths of a file name along a directory list, one per call,
 * for the file layer's directory search. */
#ifndef KELMO_FULLNAME_H
#define KELMO_FULLNAME_H

#include "kelmo/export.h"

KELMO_BEGIN_DECLS

/* Size of the buffer form_full_name writes into. */
#define FORM_FULL_NAME_SIZE 1024

/* Writes into out (FORM_FULL_NAME_SIZE bytes) the next candidate: the next
 * element of the directory list (kelmo/pathlist.h) joined with the name; a
 * non-zero first restarts the list and sets *state, which the caller keeps
 * between calls. Returns 1 with a candidate, 0 when the list is exhausted.
 * A list that is empty or does not apply to the name gives the name itself
 * once. A candidate that does not fit is skipped. */
KELMO_API int form_full_name(char *out, const char *name, const char *list, int first,
                             const char **state);

KELMO_END_DECLS

#endif
