/* Thread-specific data for a library that runs on one system thread (one
 * value per key), and the library's two status words. */
#ifndef KELMO_THREADDATA_H
#define KELMO_THREADDATA_H

#include "kelmo/export.h"

KELMO_BEGIN_DECLS

typedef void *AThreadKey;

/* Status words: [0] thread-data status (0, or 10003 when a key could not be
 * created), [1] handle status. */
#define A_THREAD_KEY_FAILED 10003

KELMO_API AThreadKey Athread_key_create(void);
KELMO_API int Athread_key_delete(AThreadKey key);
KELMO_API int Athread_setspecific(AThreadKey key, void *value);
KELMO_API void *Athread_getspecific(AThreadKey key);
KELMO_API int *Amem_status(void);

KELMO_END_DECLS

#endif
