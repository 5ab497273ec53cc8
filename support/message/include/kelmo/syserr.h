/* Texts of operating-system error numbers and os_perror. */
#ifndef KELMO_SYSERR_H
#define KELMO_SYSERR_H

#include "kelmo/export.h"

KELMO_BEGIN_DECLS

/* The text for error number `number`, or for the current errno when flag is
 * -1. The text is static (or the message catalog's); the caller never frees it. */
KELMO_API const char *Asystem_error_text(int number, int flag);
/* Writes "text: system error text of errno" and a newline to the error output. */
KELMO_API void os_perror(const char *text);

KELMO_END_DECLS

#endif
