// The relative-file entry points, as the indexed ones: by name through the
// choice and the redirect, per file through the handle's table, the
// "/dev/null" handle answering for itself.
#include "runtime/fsi/byname.h"

using fsi::no_support;
using fsi::table_of;

namespace {

bool bad_handle(void *handle) {
  if (handle) return false;
  fsi::set_error(fsi::kParamErr);
  return true;
}

int not_found() {
  fsi::set_error(fsi::kNotFound);
  return 0;
}

}  // namespace

extern "C" {

COBEXEC_API void *FSI_r_open(const char *name, int32_t mode, int32_t first, int32_t second,
                             const void *parameters) {
  return fsi::open_or_make<void *>(fsi::kRelative, name, [&](const FileSystemOps *t, const char *n) {
    return t->r_open ? t->r_open(n, mode, first, second, parameters) : no_support<void *>();
  });
}

COBEXEC_API int FSI_r_make(const char *name, const void *first, const void *second) {
  return fsi::open_or_make<int>(fsi::kRelative, name, [&](const FileSystemOps *t, const char *n) {
    return t->r_make ? t->r_make(n, first, second) : no_support<int>();
  });
}

COBEXEC_API int FSI_r_remove(const char *name) {
  return fsi::act_by_name(fsi::kRelative, name, [](const FileSystemOps *t, const char *n) {
    return t->r_remove ? t->r_remove(n) : no_support<int>();
  });
}

COBEXEC_API int FSI_r_rename(const char *old_name, const char *new_name) {
  return fsi::act_by_name(fsi::kRelative, old_name, [&](const FileSystemOps *t, const char *n) {
    return t->r_rename ? t->r_rename(n, new_name) : no_support<int>();
  });
}

COBEXEC_API int FSI_r_copy(const char *source, const char *target) {
  return fsi::act_by_name(fsi::kRelative, source, [&](const FileSystemOps *t, const char *n) {
    return t->r_copy ? t->r_copy(n, target) : no_support<int>();
  });
}

COBEXEC_API int FSI_r_close(void *handle) {
  if (bad_handle(handle)) return 0;
  const FileSystemOps *t = table_of(handle);
  if (!t) return 1;
  return t->r_close ? t->r_close(handle) : no_support<int>();
}

COBEXEC_API int FSI_r_read(void *handle, char *record, long record_number) {
  if (bad_handle(handle)) return 0;
  const FileSystemOps *t = table_of(handle);
  if (!t) return not_found();
  return t->r_read ? t->r_read(handle, record, record_number) : no_support<int>();
}

COBEXEC_API int FSI_r_next(void *handle, char *record) {
  if (bad_handle(handle)) return 0;
  const FileSystemOps *t = table_of(handle);
  if (!t) return not_found();
  return t->r_next ? t->r_next(handle, record) : no_support<int>();
}

COBEXEC_API int FSI_r_previous(void *handle, char *record) {
  if (bad_handle(handle)) return 0;
  const FileSystemOps *t = table_of(handle);
  if (!t) return not_found();
  return t->r_previous ? t->r_previous(handle, record) : no_support<int>();
}

COBEXEC_API int FSI_r_start(void *handle, long key, int mode) {
  if (bad_handle(handle)) return 0;
  const FileSystemOps *t = table_of(handle);
  if (!t) return 1;
  return t->r_start ? t->r_start(handle, key, mode) : no_support<int>();
}

COBEXEC_API int FSI_r_write(void *handle, char *record, int length, long record_number) {
  if (bad_handle(handle)) return 0;
  const FileSystemOps *t = table_of(handle);
  if (!t) return 1;
  return t->r_write ? t->r_write(handle, record, length, record_number) : no_support<int>();
}

// As for an indexed null handle: "not found", never a stale error.
COBEXEC_API int FSI_r_delete(void *handle, long record_number) {
  if (bad_handle(handle)) return 0;
  const FileSystemOps *t = table_of(handle);
  if (!t) return not_found();
  return t->r_delete ? t->r_delete(handle, record_number) : no_support<int>();
}

COBEXEC_API int FSI_r_rewrite(void *handle, char *record, int length, long record_number) {
  if (bad_handle(handle)) return 0;
  const FileSystemOps *t = table_of(handle);
  if (!t) return 1;
  return t->r_rewrite ? t->r_rewrite(handle, record, length, record_number) : no_support<int>();
}

COBEXEC_API int FSI_r_unlock(void *handle) {
  if (bad_handle(handle)) return 0;
  const FileSystemOps *t = table_of(handle);
  if (!t) return 1;
  return t->r_unlock ? t->r_unlock(handle) : no_support<int>();
}

COBEXEC_API int FSI_r_info(void *handle, int32_t mode, void *result, long extra) {
  if (bad_handle(handle)) return 0;
  const FileSystemOps *t = table_of(handle);
  if (!t) return 1;
  return t->r_info ? t->r_info(handle, mode, result, extra) : no_support<int>();
}

}  // extern "C"
