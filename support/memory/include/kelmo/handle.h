/* Handles: small numbers standing for objects of declared types; every access
 * checks that the number is live and of the expected type. */
#ifndef KELMO_HANDLE_H
#define KELMO_HANDLE_H

#include <stdarg.h>

#include "kelmo/export.h"

KELMO_BEGIN_DECLS

/* 0 is never a handle. */
typedef unsigned int AHandle;

typedef int (*AHandleInitFunc)(AHandle handle, void *argument); /* non-zero accepts */
typedef void (*AHandleReleaseFunc)(AHandle handle);

/* What a caller passes to H_declare. */
typedef struct AHandleType {
  unsigned int size;        /* object size; 0 when each creation gives its own */
  unsigned int reserved[2]; /* ignored; callers zero them */
  unsigned short mem_class; /* kind word of Amalloc for the objects */
  AHandleInitFunc init;
  AHandleReleaseFunc release; /* called before the object is freed */
} AHandleType;

/* Handle status codes (H_last_error, second word of Amem_status). */
#define H_ERR_NOMEM       1
#define H_ERR_UNDECLARED  2
#define H_ERR_NOSIZE      3
#define H_ERR_BADSIZE     4
#define H_ERR_NOTLIVE     5
#define H_ERR_REFUSED     6

/* Type number (1 or more), or 0 with status 1 (0 for a null record). The
 * first call after the tables are gone creates them. */
KELMO_API int H_declare(const AHandleType *type);
/* Releases the type's handles (the visible ones in H_next order, then the
 * hidden ones, each with its release callback) and frees the type number;
 * the last type releases the tables. Unknown types are ignored. */
KELMO_API void H_undeclare(int type);

/* A new handle of type whose object is allocated with the type's memory class
 * (zeroed unless the class has bit 15); 0 on failure. The caller releases it
 * with H_FREE, which frees the object. */
KELMO_API AHandle HBUILDV(int type, unsigned int size, void *argument, const char *file, int line,
                          const char *description, const char *fmt, ...);
KELMO_API AHandle H_new(int type, unsigned int size, void *argument, const char *file, int line,
                        const char *description, const char *fmt, va_list args);
/* An alias handle of the number the caller chose (1 to 0x40000000, display
 * host only, not live); 0 otherwise. Released with H_FREE. */
KELMO_API AHandle HNEWALIASV(int type, unsigned int size, AHandle alias, const char *file,
                             int line, const char *description, const char *fmt, ...);
KELMO_API AHandle H_new_alias(int type, unsigned int size, AHandle alias, const char *file,
                              int line, const char *description, const char *fmt, va_list args);
KELMO_API void H_FREE(AHandle handle, const char *file, int line, const char *fmt, ...);
KELMO_API void H_free(AHandle handle, const char *file, int line, const char *fmt, va_list args);

KELMO_API void *H_get(AHandle handle, int type);
KELMO_API void *H_lock(AHandle handle);
KELMO_API int H_type(AHandle handle);
KELMO_API AHandle H_next(AHandle previous, int type);
KELMO_API int H_is_alias(AHandle handle);
KELMO_API int H_is_hidden(AHandle handle);
KELMO_API void H_hide(AHandle handle, int on);
/* The pointer-type handle holding pointer (created when none does); the
 * handle does not own the pointer. */
KELMO_API AHandle H_pointer_to_handle(void *pointer);
KELMO_API void *H_get_pointer(AHandle handle);
KELMO_API int H_last_error(void);

KELMO_END_DECLS

#endif
