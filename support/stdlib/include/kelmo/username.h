/* Names of the user, the terminal and the host, and the per-terminal pipe
 * name. */
#ifndef KELMO_USERNAME_H
#define KELMO_USERNAME_H

#include <stddef.h>

#include "kelmo/export.h"

KELMO_BEGIN_DECLS

/* Each copies the name into buffer (*size bytes): when length + 2 <= *size
 * the whole name and 1; otherwise *size - 1 characters, a terminator and 0.
 * In both cases *size becomes length + 2. Login name: getlogin() unless host
 * mode 7, else the password entry of the real user id, else the id in
 * decimal. Effective name: the password entry of the effective user id, else
 * the id in decimal. Terminal: ttyname of the first of standard error, input
 * and output that is a terminal, without "/dev/"; else "(none)". */
KELMO_API int os_username(char *buffer, int *size);
KELMO_API int os_eusername(char *buffer, int *size);
KELMO_API int os_termname(char *buffer, int *size);

/* The pipe name of a terminal: temporary directory (A_TMPDIR, TMPDIR or
 * "/tmp"), "/", "zak" and the terminal name without "/dev/" and without any
 * "/" (/dev/pts/3 gives /tmp/zakpts3). The buffer receives the name cut to
 * *size - 1; *size becomes its length + 1. 1, or 0 when memory runs out. */
KELMO_API int os_pipename_from_ttyname(const char *terminal, char *buffer, int *size);

/* The node name of the machine up to its first ".", cut to size - 1; 0, or
 * -1 when it cannot be read. */
KELMO_API int os_hostname(char *buffer, int size);

KELMO_END_DECLS

#endif
