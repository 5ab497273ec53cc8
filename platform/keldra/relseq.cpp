// Relative and sequential files: not kept by this library yet. Starting and
// ending succeed (the runtime starts every file system's relative side);
// everything else fails with "not supported".
#include "platform/keldra/internal/kfile.h"

namespace {
// The shared failure path: sets the library's error first, then returns 0, which the int calls
// pass straight on as their own result. A caller thus sees 0 and finds the reason in the error.
int no_support() {
  keldra::set_error(keldra::kNoSupport);
  return 0;
}
}  // namespace

extern "C" {

// Must stay 1 and leave the error alone, since the runtime calls it at every start.
KELDRA_API int Ar_init(void) { return 1; }
KELDRA_API void Ar_exit(void) {}
// Parameters are unnamed because none is looked at: null names and handles get the same answer as
// valid ones. C linkage leaves parameter types out of the symbol, so a signature changed here must
// be changed in relseq.h too.
KELDRA_API int Ar_make(const char *, const void *, const void *) { return no_support(); }
KELDRA_API void *Ar_open(const char *, int, int, int, const void *) {
  // Called only to set the error; its int result is dropped because an open reports failure by a
  // null handle.
  no_support();
  return nullptr;
}
KELDRA_API int Ar_unlock(void *) { return no_support(); }
KELDRA_API int Ar_close(void *) { return no_support(); }
// The record buffer is left as the caller had it.
KELDRA_API int Ar_read(void *, char *, long) { return no_support(); }
KELDRA_API int Ar_next(void *, char *) { return no_support(); }
KELDRA_API int Ar_previous(void *, char *) { return no_support(); }
KELDRA_API int Ar_start(void *, long, int) { return no_support(); }
KELDRA_API int Ar_write(void *, char *, int, long) { return no_support(); }
KELDRA_API int Ar_delete(void *, long) { return no_support(); }
KELDRA_API int Ar_rewrite(void *, char *, int, long) { return no_support(); }
KELDRA_API int Ar_remove(const char *) { return no_support(); }
KELDRA_API int Ar_rename(const char *, const char *) { return no_support(); }
KELDRA_API int Ar_copy(const char *, const char *) { return no_support(); }
KELDRA_API int Ar_info(void *, int, void *, long) { return no_support(); }

KELDRA_API int As_make(const char *, const char *) { return no_support(); }
KELDRA_API void *As_open(const char *, int, int, int, int, int, int64_t, int) {
  no_support();
  return nullptr;
}
KELDRA_API int As_close(void *, int) { return no_support(); }
KELDRA_API int As_read(void *, char *) { return no_support(); }
KELDRA_API int As_write(void *, char *, int, int) { return no_support(); }
KELDRA_API int As_rewrite(void *, char *, int) { return no_support(); }
KELDRA_API int As_remove(const char *) { return no_support(); }
KELDRA_API int As_rename(const char *, const char *) { return no_support(); }
KELDRA_API int As_copy(const char *, const char *) { return no_support(); }
// The int 0 widens to long; only the error set tells it from an offset of 0.
KELDRA_API long As_seek(void *, long, int) { return no_support(); }
KELDRA_API int As_info(void *, int, void *, long) { return no_support(); }

}  // extern "C"
