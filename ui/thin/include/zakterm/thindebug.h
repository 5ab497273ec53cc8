/* Debugging through the thin client: the display host is told when the
 * debugger takes the screen and gives it back, and the debugger's settings
 * file travels between the two machines. */
#ifndef ZAKTERM_THINDEBUG_H
#define ZAKTERM_THINDEBUG_H

#include <stdint.h>

#include "zakterm/export.h"

#include "zakterm/thinclient.h"

ZAKTERM_BEGIN_DECLS

/* TC_ENTER_DEBUG and TC_EXIT_DEBUG, around each stay in the debugger (the
 * hooks of Wenter_debug and Wexit_debug). 1 when queued. */
ZAKTERM_API int Athinapp_enter_debug(void);
ZAKTERM_API int Athinapp_exit_debug(void);

/* Copies one file between this machine and the display host's through
 * the client copy (Athinapp_c_copy): to_client 1 sends the local file to
 * the client's name, 0 fetches the client's file into the local name. 1 on
 * success, 0 on failure. */
ZAKTERM_API int Athinapp_debug_copy(const char *local, const char *client, int to_client);

ZAKTERM_END_DECLS

#endif
