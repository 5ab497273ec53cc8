/* The file-system status override: two status characters and a zero that a
 * file system may set during an operation. The file layer resets it to "00"
 * before every file statement and, when allowed, reports it in place of the
 * statement's own status while it is not "00". Process-wide. */
#ifndef KELMO_FSOVERRIDE_H
#define KELMO_FSOVERRIDE_H

#include "kelmo/export.h"

KELMO_BEGIN_DECLS

KELMO_API extern char fs_override[3];

KELMO_END_DECLS

#endif
