/* The library's version check and a big-endian 16-bit store. */
#ifndef KELMO_LIBINFO_H
#define KELMO_LIBINFO_H

#include "kelmo/export.h"

KELMO_BEGIN_DECLS

#define A_KELMO_VERSION 81

/* Stores 81 in *library_version (when not null); 1 when version is 81. */
KELMO_API int ZakCheckVersion(int version, int *library_version);
/* Stores value in area[0..1], high byte first. */
KELMO_API void Astore_short_be(void *area, int value);

KELMO_END_DECLS

#endif
