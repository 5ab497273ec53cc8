/* The terminal description file (termcap syntax, kept apart from the
 * system's terminal database) and its reader, with the string services that
 * belong to it. One thread: the current entry, the terminal name and the
 * cursor-address result are process-wide. */
#ifndef ZAKTERM_TERMCAP_H
#define ZAKTERM_TERMCAP_H

#include "zakterm/export.h"

ZAKTERM_BEGIN_DECLS

/* Room of an entry in the caller's buffer; the buffer holds one more byte
 * for the terminator. */
#define A_TERMCAP_ENTRY_SIZE 2048
/* The description file when A_TERMCAP is not set. */
#define A_TERMCAP_DEFAULT_FILE "/etc/a_termcap"

/* The terminal name from A_TERM, else TERM, cut to 18 characters (a static
 * buffer); null when neither is set, with message 863 in w_errmsg. */
ZAKTERM_API const char *A_getTERM(void);
/* Copies the entry of the terminal name into buffer (at least
 * A_TERMCAP_ENTRY_SIZE + 1 bytes), following "tc=" chains: 1 when found, 0
 * when the file has no such entry (or a chain's target is missing or leads
 * back to an entry already taken; message 865 in w_errmsg), -1 when the file
 * cannot be opened (message 864). The buffer becomes the current entry in
 * every case and must live while the lookups below are used. */
ZAKTERM_API int A_tgetent(char *buffer, const char *name);
/* The decoded string value of a capability, written at *area, which then
 * points past its terminator; null (a terminator written at *area, which
 * does not move) when the first field of that name has no string value. */
ZAKTERM_API char *A_tgetstr(const char *name, char **area);
/* 1 when the capability is present and not cancelled ("@"). */
ZAKTERM_API int A_tgetflag(const char *name);
/* The number of a "#" capability (0 when no digits follow), else -1. */
ZAKTERM_API int A_tgetnum(const char *name);
/* Sends a capability string byte by byte through output, without its
 * leading padding; count is not used. */
ZAKTERM_API void A_tputs(const char *string, int count, int (*output)(int));
/* The cursor-address string with the line and column filled in (a static
 * buffer of 32 bytes, overwritten by the next call), or "OOPS" for a string
 * it cannot fill. */
ZAKTERM_API char *A_tgoto(const char *string, int column, int line);
/* The "up" and "bc" strings that A_tgoto appends when it had to move a
 * parameter off a byte the terminal would act on; set by the backend. */
ZAKTERM_API extern char *A_UP;
ZAKTERM_API extern char *A_BC;

ZAKTERM_END_DECLS

#endif
