/* Operating-system files by name, as the file layer and the file systems
 * use them: existence, rename, removal and copy. The last three are handed
 * to the file systems by name. Each returns non-zero on success and 0 on
 * failure, with errno (and for the copy the file error word) as the system
 * left it. */
#ifndef KELMO_OSFILE_H
#define KELMO_OSFILE_H

#include "kelmo/export.h"

KELMO_BEGIN_DECLS

/* 1 when something of that name exists (a file, a directory, a device). */
KELMO_API int f_exists(const char *name);
/* Fails when new_name exists already: the name is linked, never replaced. */
KELMO_API int f_rename(const char *old_name, const char *new_name);
KELMO_API int f_remove(const char *name);
/* Copies the contents into a new or emptied target; a failed copy leaves no
 * partial target behind. */
KELMO_API int f_copy(const char *source, const char *target);

KELMO_END_DECLS

#endif
