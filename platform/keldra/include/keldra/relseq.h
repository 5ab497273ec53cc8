/* Relative and sequential files of the Keldra library. Not supported yet:
 * every call but Ar_init and Ar_exit fails with file error 17. */
#ifndef KELDRA_RELSEQ_H
#define KELDRA_RELSEQ_H

#include <stdint.h>

#ifndef KELDRA_API
/* Serves a source that includes this header directly; keldra.h defines the macro before it
   includes this one. Keep the two definitions token for token alike: keldra.h defines it without a
   guard, and only an identical redefinition is accepted when this header comes first. */
#define KELDRA_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Returns 1 for success, where the failing calls below return 0. It keeps no state, so repeated
   calls are harmless. */
KELDRA_API int Ar_init(void);
KELDRA_API void Ar_exit(void);
KELDRA_API int Ar_make(const char *name, const void *params, const void *more);
/* Fails with a null pointer rather than 0, so no caller ever gets a handle to pass to the calls
   below. */
KELDRA_API void *Ar_open(const char *name, int mode, int max, int min, const void *params);
KELDRA_API int Ar_unlock(void *handle);
KELDRA_API int Ar_close(void *handle);
KELDRA_API int Ar_read(void *handle, char *record, long number);
KELDRA_API int Ar_next(void *handle, char *record);
KELDRA_API int Ar_previous(void *handle, char *record);
KELDRA_API int Ar_start(void *handle, long number, int mode);
KELDRA_API int Ar_write(void *handle, char *record, int length, long number);
KELDRA_API int Ar_delete(void *handle, long number);
KELDRA_API int Ar_rewrite(void *handle, char *record, int length, long number);
KELDRA_API int Ar_remove(const char *name);
KELDRA_API int Ar_rename(const char *old_name, const char *new_name);
KELDRA_API int Ar_copy(const char *source, const char *target);
/* Nothing is stored through result, so its contents mean nothing after the 0 returned. */
KELDRA_API int Ar_info(void *handle, int mode, void *result, long value);

KELDRA_API int As_make(const char *name, const char *params);
KELDRA_API void *As_open(const char *name, int mode, int max, int kind, int block, int a, int64_t b,
                         int c);
KELDRA_API int As_close(void *handle, int mode);
KELDRA_API int As_read(void *handle, char *record);
KELDRA_API int As_write(void *handle, char *record, int length, int advance);
KELDRA_API int As_rewrite(void *handle, char *record, int length);
KELDRA_API int As_remove(const char *name);
KELDRA_API int As_rename(const char *old_name, const char *new_name);
KELDRA_API int As_copy(const char *source, const char *target);
/* The 0 returned is a failure, not a position at the start of the file. */
KELDRA_API long As_seek(void *handle, long offset, int origin);
KELDRA_API int As_info(void *handle, int mode, void *result, long value);

#ifdef __cplusplus
}
#endif

#endif
