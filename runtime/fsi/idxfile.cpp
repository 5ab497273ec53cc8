// The indexed-file entry points: by name through the choice, the registry
// and the redirect; per file through the handle's table, the "/dev/null"
// handle answering for itself. Info answers are rewritten into fixed-width
// fields whatever the slot returned.
#include "runtime/fsi/byname.h"
#include "runtime/fsi/infotext.h"

using fsi::no_support;
using fsi::table_of;

namespace {

// The table of a real handle; null for a null handle. A missing handle is
// the caller's error.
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

COBEXEC_API void *i_open(const char *name, int32_t mode, const char *logical) {
  return fsi::open_or_make<void *>(
      fsi::kIndexed, name,
      [&](const FileSystemOps *t, const char *n) {
        return t->open ? t->open(n, mode, logical) : no_support<void *>();
      },
      (mode & 3) == 1);
}

COBEXEC_API int i_make(const char *name, const char *comment, const char *physical,
                       const char *logical, const char *keys, const char *transaction) {
  return fsi::open_or_make<int>(fsi::kIndexed, name, [&](const FileSystemOps *t, const char *n) {
    return t->make ? t->make(n, comment, physical, logical, keys, transaction) : no_support<int>();
  });
}

COBEXEC_API int i_remove(const char *name) {
  return fsi::act_by_name(fsi::kIndexed, name, [](const FileSystemOps *t, const char *n) {
    return t->remove ? t->remove(n) : no_support<int>();
  });
}

COBEXEC_API int i_rename(const char *old_name, const char *new_name) {
  return fsi::act_by_name(fsi::kIndexed, old_name, [&](const FileSystemOps *t, const char *n) {
    return t->rename ? t->rename(n, new_name) : no_support<int>();
  });
}

COBEXEC_API int i_copy(const char *source, const char *target) {
  return fsi::act_by_name(fsi::kIndexed, source, [&](const FileSystemOps *t, const char *n) {
    return t->copy ? t->copy(n, target) : no_support<int>();
  });
}

COBEXEC_API int i_close(void *handle) {
  if (bad_handle(handle)) return 0;
  const FileSystemOps *t = table_of(handle);
  if (!t) return 1;
  return t->close ? t->close(handle) : no_support<int>();
}

COBEXEC_API int i_start(void *handle, char *record, int key, int key_size, int mode) {
  if (bad_handle(handle)) return 0;
  const FileSystemOps *t = table_of(handle);
  if (!t) return 1;
  return t->start ? t->start(handle, record, key, key_size, mode) : no_support<int>();
}

COBEXEC_API int i_read(void *handle, char *record, int key) {
  if (bad_handle(handle)) return 0;
  const FileSystemOps *t = table_of(handle);
  if (!t) return not_found();
  return t->read ? t->read(handle, record, key) : no_support<int>();
}

COBEXEC_API int i_next(void *handle, char *record) {
  if (bad_handle(handle)) return 0;
  const FileSystemOps *t = table_of(handle);
  if (!t) return not_found();
  return t->next ? t->next(handle, record) : no_support<int>();
}

COBEXEC_API int i_previous(void *handle, char *record) {
  if (bad_handle(handle)) return 0;
  const FileSystemOps *t = table_of(handle);
  if (!t) return not_found();
  return t->previous ? t->previous(handle, record) : no_support<int>();
}

COBEXEC_API int i_write(void *handle, char *record, int length) {
  if (bad_handle(handle)) return 0;
  const FileSystemOps *t = table_of(handle);
  if (!t) return 1;
  return t->write ? t->write(handle, record, length) : no_support<int>();
}

COBEXEC_API int i_rewrite(void *handle, char *record, int length) {
  if (bad_handle(handle)) return 0;
  const FileSystemOps *t = table_of(handle);
  if (!t) return 1;
  return t->rewrite ? t->rewrite(handle, record, length) : no_support<int>();
}

// A null handle holds no record to delete: "not found", as a read reports,
// so that no error of an earlier statement is taken for this one's.
COBEXEC_API int i_delete(void *handle, char *record) {
  if (bad_handle(handle)) return 0;
  const FileSystemOps *t = table_of(handle);
  if (!t) return not_found();
  return t->remove_record ? t->remove_record(handle, record) : no_support<int>();
}

COBEXEC_API int i_unlock(void *handle) {
  if (bad_handle(handle)) return 0;
  const FileSystemOps *t = table_of(handle);
  if (!t) return 1;
  return t->unlock ? t->unlock(handle) : no_support<int>();
}

COBEXEC_API int i_info(void *handle, int32_t mode, char *text) {
  if (bad_handle(handle)) return 0;
  const FileSystemOps *t = table_of(handle);
  if (!t) {
    switch (mode) {
      case -5: case -3: case -2: fsi::set_error(fsi::kNoSupport); return 1;
      case -4: case -1: return 1;
      case 0: return 0;
      default: fsi::set_error(fsi::kParamErr); return 0;
    }
  }
  if (!t->info) return no_support<int>();
  const int r = t->info(handle, mode, text);
  fsi::normalise_info(mode, text);
  return r;
}

}  // extern "C"
