/* Dynamic arrays: the caller holds the address of element 0; a header of four
 * words lies in front of it. Operations that grow the array may move it and
 * return the new address, which the caller must store. */
#ifndef KELMO_ARRAY_H
#define KELMO_ARRAY_H

#include "kelmo/export.h"

KELMO_BEGIN_DECLS

typedef struct AArrayDesc {
  unsigned int elem_size;
  int initial_count;       /* below 1 means 30; also the growth step */
  unsigned short mem_kind; /* kind word of Amalloc */
  const char *description; /* null: "New dynamic table" */
} AArrayDesc;

/* A new empty array (free with ARRAY_free), or null. */
KELMO_API void *ARRAY_new(const AArrayDesc *desc, const char *file, int line);
KELMO_API void *ARRAY_copy(const void *array, const char *file, int line);
KELMO_API void ARRAY_free(void *array, const char *file, int line);
KELMO_API unsigned int Array_count(const void *array);
KELMO_API void *Array_clear(void *array);
KELMO_API void *Array_delete_multi(void *array, int first, int n);
KELMO_API void *ARRAY_set(void *array, const void *element, int index, const char *file, int line);
KELMO_API void *ARRAY_insert(void *array, const void *element, int index, const char *file,
                             int line);
KELMO_API void *Array_getNext(void *array, int *index, const char *file, int line);
KELMO_API void *Array_ensure_exists(void *array, int index, const char *file, int line);

KELMO_END_DECLS

#endif
