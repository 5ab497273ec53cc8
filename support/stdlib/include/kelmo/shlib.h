/* Shared libraries behind handles: loading by name (a bare name is also
 * tried in each directory of SHARED_LIBRARY_PREFIX), symbol lookup, a user
 * data word per library, and release. */
#ifndef KELMO_SHLIB_H
#define KELMO_SHLIB_H

#include "kelmo/export.h"
#include "kelmo/handle.h"

KELMO_BEGIN_DECLS

/* Handle of a loaded shared library. */
typedef AHandle SharedLibrary;

/* Loads name (null: the main program, one handle with a use count); 0 when
 * it cannot be loaded (with A_SHOW_DLOPEN_ERRORS set the loader's text goes
 * to the error output). Release with ASHLIB_RELEASE. */
KELMO_API SharedLibrary Ashlib_Load(const char *name);
/* Address of symbol, or null (also for an invalid handle). */
KELMO_API void *Ashlib_GetFunction(SharedLibrary handle, const char *symbol);
/* The name the library was loaded by (null for the main program or an
 * invalid handle); the text belongs to the handle. */
KELMO_API const char *Ashlib_GetName(SharedLibrary handle);
KELMO_API void *Ashlib_GetUserData(SharedLibrary handle);
/* Stores value and returns it (null for an invalid handle). */
KELMO_API void *Ashlib_SetUserData(SharedLibrary handle, void *value);
/* Releases one use; the last use unloads the library. 0 is ignored. */
KELMO_API void ASHLIB_RELEASE(SharedLibrary handle);
/* Prints the loader's last error text and a newline when there is one. */
KELMO_API void Ashlib_Error(void);

KELMO_END_DECLS

#endif
