// The relative-file entry points, as the indexed ones: by name through the
// choice and the redirect, per file through the handle's table, the
// "/dev/null" handle answering for itself.
#include "runtime/fsi/fsys/byname.h"

using fsi::no_support;

extern "C" {

// Passes relative-file calls on to the r_ slots of a file system's table. Open and make give
// open_or_make a lambda that receives the table and the name to use, and they test the slot
// themselves, answering no_support when it is empty. The other calls by name pass the slot as a
// template argument to by_name. Calls on an open file go through on_handle, whose second template
// argument is the answer for the null handle: kNotFound where a record would have to exist, kDone
// elsewhere.
COBEXEC_API void *FSI_r_open(const char *name, int32_t mode, int32_t first, int32_t second,
                             const void *parameters) {
  return fsi::open_or_make<void *>(fsi::kRelative, name, [&](const FileSystemOps *t, const char *n) {
    return t->r_open ? t->r_open(n, mode, first, second, parameters) : no_support<void *>();
  });
}

// The slot gets n, the name handed to the lambda, not the caller's name, since the redirect may
// have changed it.
COBEXEC_API int FSI_r_make(const char *name, const void *first, const void *second) {
  return fsi::open_or_make<int>(fsi::kRelative, name, [&](const FileSystemOps *t, const char *n) {
    return t->r_make ? t->r_make(n, first, second) : no_support<int>();
  });
}

// The family and the slot are two separate arguments here, so both must be right: kRelative goes
// with the r_ slots.
COBEXEC_API int FSI_r_remove(const char *name) {
  return fsi::by_name<&FileSystemOps::r_remove>(fsi::kRelative, name);
}

COBEXEC_API int FSI_r_rename(const char *old_name, const char *new_name) {
  return fsi::by_name<&FileSystemOps::r_rename>(fsi::kRelative, old_name, new_name);
}

COBEXEC_API int FSI_r_copy(const char *source, const char *target) {
  return fsi::by_name<&FileSystemOps::r_copy>(fsi::kRelative, source, target);
}

COBEXEC_API int FSI_r_close(void *handle) {
  return fsi::on_handle<&FileSystemOps::r_close, fsi::NullAnswer::kDone>(handle);
}

COBEXEC_API int FSI_r_read(void *handle, char *record, long record_number) {
  return fsi::on_handle<&FileSystemOps::r_read, fsi::NullAnswer::kNotFound>(handle, record, record_number);
}

COBEXEC_API int FSI_r_next(void *handle, char *record) {
  return fsi::on_handle<&FileSystemOps::r_next, fsi::NullAnswer::kNotFound>(handle, record);
}

COBEXEC_API int FSI_r_previous(void *handle, char *record) {
  return fsi::on_handle<&FileSystemOps::r_previous, fsi::NullAnswer::kNotFound>(handle, record);
}

// Positioning on the null handle is done without complaint; it is the following read that reports
// "not found".
COBEXEC_API int FSI_r_start(void *handle, long key, int mode) {
  return fsi::on_handle<&FileSystemOps::r_start, fsi::NullAnswer::kDone>(handle, key, mode);
}

COBEXEC_API int FSI_r_write(void *handle, char *record, int length, long record_number) {
  return fsi::on_handle<&FileSystemOps::r_write, fsi::NullAnswer::kDone>(handle, record, length, record_number);
}

// As for an indexed null handle: "not found", never a stale error.
COBEXEC_API int FSI_r_delete(void *handle, long record_number) {
  return fsi::on_handle<&FileSystemOps::r_delete, fsi::NullAnswer::kNotFound>(handle, record_number);
}

// Differs from delete on the null handle: a rewrite counts as done, like a write, though no record
// is there to replace.
COBEXEC_API int FSI_r_rewrite(void *handle, char *record, int length, long record_number) {
  return fsi::on_handle<&FileSystemOps::r_rewrite, fsi::NullAnswer::kDone>(handle, record, length, record_number);
}

COBEXEC_API int FSI_r_unlock(void *handle) {
  return fsi::on_handle<&FileSystemOps::r_unlock, fsi::NullAnswer::kDone>(handle);
}

COBEXEC_API int FSI_r_info(void *handle, int32_t mode, void *result, long extra) {
  return fsi::on_handle<&FileSystemOps::r_info, fsi::NullAnswer::kDone>(handle, mode, result, extra);
}

}  // extern "C"
