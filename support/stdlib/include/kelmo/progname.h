/* The list of program file names recorded at start-up; entry 0 is the file
 * of the running program. */
#ifndef KELMO_PROGNAME_H
#define KELMO_PROGNAME_H

#include "kelmo/export.h"

KELMO_BEGIN_DECLS

/* The index-th recorded name, or null at or past the end of the list. The
 * text belongs to the library. */
KELMO_API const char *Aget_argv0_name(int index);

KELMO_END_DECLS

#endif
