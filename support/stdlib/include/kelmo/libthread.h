/* Start and end of the support library, its per-thread record, runtime
 * variables by number and the entry points kept for compatibility. */
#ifndef KELMO_LIBTHREAD_H
#define KELMO_LIBTHREAD_H

#include <stdint.h>

#include "kelmo/export.h"

KELMO_BEGIN_DECLS

/* 1 when the library's thread-data key exists (made now if needed), else 0. */
KELMO_API int Astdlib_start(void);
/* The calling thread's record, made and zeroed on first request; null when
 * the key or the record cannot be made. The library owns it
 * (free_stdlib_thread_data releases it). */
KELMO_API void *Astdlib_thread_data(void);
/* Frees the calling thread's record and the block it owns. */
KELMO_API void free_stdlib_thread_data(void);
/* Deletes the thread-data key: the deletion's result, 0 without a key. */
KELMO_API int Astdlib_shutdown(void);

/* A word stored under a small number for the whole process (numbers 0 to 15;
 * others are ignored and read as 0). */
KELMO_API void set_runtime_var(int number, intptr_t value);
KELMO_API intptr_t get_runtime_var(int number);

KELMO_END_DECLS

#endif
