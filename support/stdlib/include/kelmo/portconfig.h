/* The port configuration texts: "name=value" lines describing how this
 * build of the system was made for Unix, printed by the version banners of
 * the runtime, the servers and the object utility. */
#ifndef KELMO_PORTCONFIG_H
#define KELMO_PORTCONFIG_H

#include "kelmo/export.h"

KELMO_BEGIN_DECLS

/* Ended by a null entry; owned by the library, never changed. */
KELMO_API extern const char *const Aportunix_db[];

KELMO_END_DECLS

#endif
