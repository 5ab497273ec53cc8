// The sequential-file entry points: by name through the choice (the
// spooler names first) and the redirect, per file through the handle's
// table, the "/dev/null" handle answering for itself.
#include "runtime/fsi/byname.h"

using fsi::no_support;
using fsi::table_of;

namespace {

// Returns true for a null handle after setting kParamErr, so the per-file calls return 0 before
// table_of is asked about it. Every per-file entry point must make this test first.
bool bad_handle(void *handle) {
  if (handle) return false;
  fsi::set_error(fsi::kParamErr);
  return true;
}

}  // namespace

extern "C" {

COBEXEC_API void *FSI_s_open(const char *name, int32_t mode, int32_t a, int32_t b, int32_t c,
                             int32_t d, int64_t e, int32_t f) {
  // The lambda gets the table and the name that open_or_make settled on, so it passes n on and not
  // the caller's name. A table may leave the s_open slot empty; no_support then gives the result
  // in the type the caller expects.
  return fsi::open_or_make<void *>(fsi::kSequential, name, [&](const FileSystemOps *t, const char *n) {
    return t->s_open ? t->s_open(n, mode, a, b, c, d, e, f) : no_support<void *>();
  });
}

COBEXEC_API int FSI_s_make(const char *name, const char *parameters) {
  return fsi::open_or_make<int>(fsi::kSequential, name, [&](const FileSystemOps *t, const char *n) {
    return t->s_make ? t->s_make(n, parameters) : no_support<int>();
  });
}

COBEXEC_API int FSI_s_remove(const char *name) {
  return fsi::act_by_name(fsi::kSequential, name, [](const FileSystemOps *t, const char *n) {
    return t->s_remove ? t->s_remove(n) : no_support<int>();
  });
}

COBEXEC_API int FSI_s_rename(const char *old_name, const char *new_name) {
  // Only old_name takes part in choosing the table; new_name reaches that table's rename exactly
  // as the caller gave it.
  return fsi::act_by_name(fsi::kSequential, old_name, [&](const FileSystemOps *t, const char *n) {
    return t->s_rename ? t->s_rename(n, new_name) : no_support<int>();
  });
}

COBEXEC_API int FSI_s_copy(const char *source, const char *target) {
  // The source name alone picks the table, so the copy runs in the source's file system and target
  // is passed through unchanged.
  return fsi::act_by_name(fsi::kSequential, source, [&](const FileSystemOps *t, const char *n) {
    return t->s_copy ? t->s_copy(n, target) : no_support<int>();
  });
}

COBEXEC_API int FSI_s_close(void *handle, int close_mode) {
  if (bad_handle(handle)) return 0;
  const FileSystemOps *t = table_of(handle);
  // A null table marks the handle that has no file system behind it: there is nothing to close,
  // and 1 reports success.
  if (!t) return 1;
  return t->s_close ? t->s_close(handle, close_mode) : no_support<int>();
}

COBEXEC_API int FSI_s_read(void *handle, char *record) {
  if (bad_handle(handle)) return 0;
  const FileSystemOps *t = table_of(handle);
  // A read cannot simply succeed without a table, since no record would be delivered; it sets
  // kNotFound and returns 0, where close and write return 1.
  if (!t) {
    fsi::set_error(fsi::kNotFound);
    return 0;
  }
  return t->s_read ? t->s_read(handle, record) : no_support<int>();
}

COBEXEC_API int FSI_s_write(void *handle, char *record, int length, int advancing) {
  if (bad_handle(handle)) return 0;
  const FileSystemOps *t = table_of(handle);
  // Without a table the record is dropped and the write still counts as done.
  if (!t) return 1;
  return t->s_write ? t->s_write(handle, record, length, advancing) : no_support<int>();
}

COBEXEC_API int FSI_s_rewrite(void *handle, char *record, int length) {
  if (bad_handle(handle)) return 0;
  const FileSystemOps *t = table_of(handle);
  if (!t) return 1;
  return t->s_rewrite ? t->s_rewrite(handle, record, length) : no_support<int>();
}

COBEXEC_API long FSI_s_seek(void *handle, long offset, int origin) {
  if (bad_handle(handle)) return 0;
  const FileSystemOps *t = table_of(handle);
  if (!t) return 1;
  return t->s_seek ? t->s_seek(handle, offset, origin) : no_support<long>();
}

COBEXEC_API int FSI_s_info(void *handle, int32_t mode, void *result, long extra) {
  if (bad_handle(handle)) return 0;
  const FileSystemOps *t = table_of(handle);
  // Returns 1 without touching result, so the caller keeps whatever it had stored there.
  if (!t) return 1;
  return t->s_info ? t->s_info(handle, mode, result, extra) : no_support<int>();
}

}  // extern "C"
