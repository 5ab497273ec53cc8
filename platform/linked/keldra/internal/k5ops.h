// Shared pieces of the indexed-file calls: error reporting, handle lookup,
// the bracket around every operation.
#pragma once

#include <new>

#include "platform/linked/keldra/internal/kfile.h"

namespace keldra {

// Set the error words and give the call's failure result.
inline int fail(int err, int internal = 0) {
  set_error(err, internal);
  return 0;
}
inline void *fail_null(int err, int internal = 0) {
  set_error(err, internal);
  return nullptr;
}

// Runs f; memory that runs out inside becomes file error 14 and the given
// failure result.
template <class F, class R>
R guard(F f, R failed) {
  try {
    return f();
  } catch (const std::bad_alloc &) {
    set_error(kNoMemory);
    return failed;
  }
}

// The handle behind a pointer the caller gave, or null.
Handle *as_handle(void *handle);
void refresh_public(Handle &h);
// Every operation runs between these: between processes the file's gate is
// held and the header re-read when another process changed the file; a
// modifying operation marks the file as in update until its end, which
// writes the pages out. end_op returns result (or a write error).
int begin_op(SharedFile &f, bool modify);
int end_op(SharedFile &f, bool modify, int result);
int flush_file(SharedFile &f);
// Adds the alternate-key entries a bulk addition held back.
int build_pending(Handle &h);
// Whether this process or another has the file open.
bool in_use(const char *name);
// The file of this name open in this process, or null.
SharedFile *open_file_named(const char *name);
// kOk when the name is a Keldra file, else the error.
int file_kind(const char *name);

}  // namespace keldra
