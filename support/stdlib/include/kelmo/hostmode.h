/* The host mode of the process: one number recorded at start-up (255 until
 * then); the runtime asks for 7 (application host, the user is the connected
 * client) and 8 (CGI mode). */
#ifndef KELMO_HOSTMODE_H
#define KELMO_HOSTMODE_H

#include "kelmo/export.h"

KELMO_BEGIN_DECLS

KELMO_API void SetPreferredEnv(int mode);
/* Non-zero when the recorded mode equals mode. */
KELMO_API int HostModeIs(int mode);

KELMO_END_DECLS

#endif
