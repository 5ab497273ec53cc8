/* The host-type table: four bytes of process-wide state; slot 0 holds the
 * host type of the process (1 display host, 2 application host). */
#ifndef KELMO_HOSTTYPE_H
#define KELMO_HOSTTYPE_H

#include "kelmo/export.h"

KELMO_BEGIN_DECLS

#define A_HOST_DISPLAY     1
#define A_HOST_APPLICATION 2

/* slot must be 0 to 3; other slots are ignored (read as 0). */
KELMO_API void Aset_host_type(int slot, int value);
KELMO_API int Aget_host_type(int slot);

KELMO_END_DECLS

#endif
