/* The thin client's connection: the role of this process, the handshake
 * with the display host, the host information, the idle rule and the
 * orderly and abrupt ends. One connection per process; one thread. */
#ifndef ZAKTERM_THINCONN_H
#define ZAKTERM_THINCONN_H

#include <stdint.h>

#include "zakterm/export.h"
#include "zakterm/termbase.h"

ZAKTERM_BEGIN_DECLS

/* What the handshake learnt: the display host's version times ten (81 is
 * 8.1), 1 for the Java client; its machine's version numbers (request 68). */
ZAKTERM_API extern int32_t g_nClientVersion;
ZAKTERM_API extern unsigned char g_JavaClient;
ZAKTERM_API extern unsigned char g_winVers[4];

/* Sets the role flags from the host type; in an application host defines
 * SIMULATE_LAG, installs the request handler and the lost-connection quit.
 * Returns 1. */
ZAKTERM_API int Athin_init(void);
/* socket: the socket layer's connection handle, cast (null forgets the
 * stored one). Runs the handshake: 1 when it succeeded; 0 when it was
 * refused, and then nothing stays stored (Athin_refusal says why). */
ZAKTERM_API int Athin_set_socket(void *socket);
/* One line naming the last refusal ("" when none). */
ZAKTERM_API const char *Athin_refusal(void);
ZAKTERM_API int Athin_is_socket_ready(void);
ZAKTERM_API void Athin_close_socket(void);
/* Above 3 also switches the socket layer's trace on, unless the local
 * setting A_SOCKET_TRACE is 0. */
ZAKTERM_API void Athin_set_trace_level(int level);
/* The bracket of one request; Athin_set_busy always answers 1. */
ZAKTERM_API int Athin_set_busy(int request, int method);
ZAKTERM_API void Athin_clear_busy(int request, int method);
/* Pushes buffered output; a failure quits the run. */
ZAKTERM_API void Athin_flush(void);
ZAKTERM_API void Athin_get_available_input(void);
/* Bytes of the connection waiting, -1 when it is gone. */
ZAKTERM_API int Athin_input_pending(void);
/* 1 when a socket is set and nothing arrives within the hundredths. */
ZAKTERM_API int Athin_timeout(int hundredths);
/* TC_HOST_INFO and its answer; a failure quits the run. */
ZAKTERM_API void Athin_send_host_info(void);
/* The display host was heard from now. */
ZAKTERM_API void Athin_note_activity(void);
/* 1 once the idle rule has fired (the socket is closed then). */
ZAKTERM_API int Athin_idle_fired(void);
/* The idle rule: 1 go on, 0 stop (the run is ending or a quit event was
 * queued; then *termination, when given, holds the saved termination). */
ZAKTERM_API int athinapp_check_idle(void);
/* The termination the idle rule saved for the ACCEPT in progress: 1 with
 * it in *termination (and forgotten), 0 when none. */
ZAKTERM_API int Athin_take_saved_termination(int *termination);
/* The orderly end (TC_QUIT, then the display host's close), at most once. */
ZAKTERM_API void Athin_w_exit(void);
/* Releases the connection and everything kept for it. */
ZAKTERM_API void Athin_exit(void);
/* The abrupt end: once, and never during the orderly end. */
ZAKTERM_API void Athinapp_quit(void);

/* The dispatcher of what the display host sends (always 1). */
ZAKTERM_API int Athinapp_dispatch_request(int code, int method, int flag, int id, unsigned char *payload,
                                          int32_t length);

/* The forms the screen's start needs. */
ZAKTERM_API int Athinapp_w_init(const char *text);
ZAKTERM_API int Athinapp_w_terminal(WTERMINAL *info);
/* The terminal description is kept for the rest of the run; this forgets
 * it, so the next Athinapp_w_terminal asks again (Athin_exit calls it). */
ZAKTERM_API void Athin_forget_terminal(void);
ZAKTERM_API void Athinapp_w_flush(int mode);

/* The character map of TC_MAP_FILE: a new 512-byte table (freed with
 * Afree), or null without a setting, an unreadable file or a corrupt line. */
ZAKTERM_API unsigned char *ParseMapFile(void);

/* A form of the remote screen that is not built: one trace line at level
 * bit 1 naming it. */
ZAKTERM_API void Athin_trace_not_built(const char *name);

ZAKTERM_END_DECLS

#endif
