/* The SQL bridge binding behind the $SQL library routines: the bridge
 * library loaded by name, and the routines' status word. */
#ifndef COBEXEC_SQLBRIDGE_H
#define COBEXEC_SQLBRIDGE_H

#include <stdint.h>

#include "cobexec/export.h"

COBEXEC_BEGIN_DECLS

/* The bridge library's name: SQL_ORXLIB when set and not empty, else
 * "liborxpsql.so". The text belongs to the environment or is static. */
COBEXEC_API const char *sql_getlibname(void);
/* Loads the bridge library (immediate binding) and looks up its thirteen
 * entry points, once: 0 when loaded, -1 when it cannot be opened or lacks
 * one of them. */
COBEXEC_API int sql_initlib(void);
/* Closes the bridge library; the next routine call loads it again. */
COBEXEC_API void sql_freelib(void);
/* The status word of the $SQL routines ("SQL-CODE"). */
COBEXEC_API int32_t *Asql_get_code(void);

COBEXEC_END_DECLS

#endif
