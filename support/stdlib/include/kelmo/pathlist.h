/* Search-path lists: elements separated by white space or ":", quoted with
 * '"' or "'", remote host prefixes beginning with "@" or "*", "." for the
 * empty element; and whether a list applies to a name. */
#ifndef KELMO_PATHLIST_H
#define KELMO_PATHLIST_H

#include <stddef.h>

#include "kelmo/export.h"

KELMO_BEGIN_DECLS

/* Size of an element buffer: elements hold at most 255 characters (the rest
 * of a longer element is skipped). */
#define A_PATH_ELEMENT_SIZE 256

/* Places the next element of list in element (A_PATH_ELEMENT_SIZE bytes) and
 * returns 1, or returns 0 at the end. first is 1 on the first call of a
 * search (which sets *cursor) and 0 afterwards. When the list does not apply
 * to name (use_path) or is empty, the first call gives the empty element and
 * the next one 0. name null: the list always applies. */
KELMO_API int Aget_path_element(char *element, const char *name, const char *list, int first,
                                const char **cursor);
/* 1 when search lists apply to name: null, or a relative name that is not
 * remote and does not begin with "*"; an absolute name under APPLY_CODE_PATH
 * (APPLY_FILE_PATH during a file search). */
KELMO_API int use_path(const char *name);
/* As Aget_path_element for a file search (APPLY_FILE_PATH), leaving in path
 * (path_size bytes) the element joined with the name, after "$" expansion
 * of the name when EXPAND_ENV_VARS is on. A join that does not fit leaves
 * path empty. */
KELMO_API int Aget_file_path_element(char *path, size_t path_size, const char *name,
                                     const char *list, int first, const char **cursor);

KELMO_END_DECLS

#endif
