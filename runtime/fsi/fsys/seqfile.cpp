// The sequential-file entry points: by name through the choice (the
// spooler names first) and the redirect, per file through the handle's
// table, the "/dev/null" handle answering for itself.
#include "runtime/fsi/fsys/byname.h"

using fsi::no_support;

extern "C" {

// Passes sequential-file calls on to the s_ slots of a file system's table. Open and make choose
// the table through open_or_make and check the slot in their lambda, so a file system without it
// answers no_support. Remove, rename and copy use by_name, and the calls on an open file use
// on_handle with a fixed answer for the null handle.
COBEXEC_API void *FSI_s_open(const char *name, int32_t mode, int32_t a, int32_t b, int32_t c,
                             int32_t d, int64_t e, int32_t f) {
  return fsi::open_or_make<void *>(fsi::kSequential, name, [&](const FileSystemOps *t, const char *n) {
    return t->s_open ? t->s_open(n, mode, a, b, c, d, e, f) : no_support<void *>();
  });
}

// Must choose with the same family as FSI_s_open; otherwise a file could be made in one file
// system and looked for in another.
COBEXEC_API int FSI_s_make(const char *name, const char *parameters) {
  return fsi::open_or_make<int>(fsi::kSequential, name, [&](const FileSystemOps *t, const char *n) {
    return t->s_make ? t->s_make(n, parameters) : no_support<int>();
  });
}

COBEXEC_API int FSI_s_remove(const char *name) {
  return fsi::by_name<&FileSystemOps::s_remove>(fsi::kSequential, name);
}

COBEXEC_API int FSI_s_rename(const char *old_name, const char *new_name) {
  return fsi::by_name<&FileSystemOps::s_rename>(fsi::kSequential, old_name, new_name);
}

COBEXEC_API int FSI_s_copy(const char *source, const char *target) {
  return fsi::by_name<&FileSystemOps::s_copy>(fsi::kSequential, source, target);
}

COBEXEC_API int FSI_s_close(void *handle, int close_mode) {
  return fsi::on_handle<&FileSystemOps::s_close, fsi::NullAnswer::kDone>(handle, close_mode);
}

// The one call here that answers kNotFound on the null handle: there is nothing to read, so a read
// loop ends at once, while writes are accepted.
COBEXEC_API int FSI_s_read(void *handle, char *record) {
  return fsi::on_handle<&FileSystemOps::s_read, fsi::NullAnswer::kNotFound>(handle, record);
}

COBEXEC_API int FSI_s_write(void *handle, char *record, int length, int advancing) {
  return fsi::on_handle<&FileSystemOps::s_write, fsi::NullAnswer::kDone>(handle, record, length, advancing);
}

COBEXEC_API int FSI_s_rewrite(void *handle, char *record, int length) {
  return fsi::on_handle<&FileSystemOps::s_rewrite, fsi::NullAnswer::kDone>(handle, record, length);
}

// The result is long, as in the slot, because it can be a file offset that an int might cut short.
COBEXEC_API long FSI_s_seek(void *handle, long offset, int origin) {
  return fsi::on_handle<&FileSystemOps::s_seek, fsi::NullAnswer::kDone>(handle, offset, origin);
}

COBEXEC_API int FSI_s_info(void *handle, int32_t mode, void *result, long extra) {
  return fsi::on_handle<&FileSystemOps::s_info, fsi::NullAnswer::kDone>(handle, mode, result, extra);
}

}  // extern "C"
