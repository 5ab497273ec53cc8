// The indexed-file entry points: by name through the choice, the registry
// and the redirect; per file through the handle's table, the "/dev/null"
// handle answering for itself. Info answers are rewritten into fixed-width
// fields whatever the slot returned.
#include "runtime/fsi/fsys/byname.h"
#include "runtime/fsi/fsys/infotext.h"
#include "runtime/fsi/fsys/trigger.h"

using fsi::no_support;
using fsi::table_of;

namespace {

// An operation between the trigger's two calls: op() gives the slot's
// result; after a success the trigger sees the length after(result).
template <typename Op, typename After>
int triggered(void *handle, fsi::TriggerOp kind, char *record, int before_length, Op op, After after) {
  if (!fsi::trigger_before(handle, kind, record, before_length)) return 0;
  const int r = op();
  if (!r) return r;
  if (!fsi::trigger_after(handle, kind, record, after(r))) return 0;
  return r;
}

// A missing handle is the caller's error.
bool bad_handle(void *handle) {
  if (handle) return false;
  fsi::set_error(fsi::kParamErr);
  return true;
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
  return fsi::by_name<&FileSystemOps::remove>(fsi::kIndexed, name);
}

COBEXEC_API int i_rename(const char *old_name, const char *new_name) {
  return fsi::by_name<&FileSystemOps::rename>(fsi::kIndexed, old_name, new_name);
}

COBEXEC_API int i_copy(const char *source, const char *target) {
  return fsi::by_name<&FileSystemOps::copy>(fsi::kIndexed, source, target);
}

COBEXEC_API int i_close(void *handle) {
  return fsi::on_handle<&FileSystemOps::close, fsi::NullAnswer::kDone>(handle);
}

COBEXEC_API int i_start(void *handle, char *record, int key, int key_size, int mode) {
  return fsi::on_handle<&FileSystemOps::start, fsi::NullAnswer::kDone>(handle, record, key, key_size, mode);
}

// Reads hand the trigger the length they read; WRITE and REWRITE the length
// written; DELETE the maximum record size.
COBEXEC_API int i_read(void *handle, char *record, int key) {
  return triggered(
      handle, fsi::TriggerOp::kRead, record, -1,
      [&] { return fsi::on_handle<&FileSystemOps::read, fsi::NullAnswer::kNotFound>(handle, record, key); },
      [](int r) { return r; });
}

COBEXEC_API int i_next(void *handle, char *record) {
  return triggered(
      handle, fsi::TriggerOp::kRead, record, -1,
      [&] { return fsi::on_handle<&FileSystemOps::next, fsi::NullAnswer::kNotFound>(handle, record); },
      [](int r) { return r; });
}

COBEXEC_API int i_previous(void *handle, char *record) {
  return triggered(
      handle, fsi::TriggerOp::kRead, record, -1,
      [&] { return fsi::on_handle<&FileSystemOps::previous, fsi::NullAnswer::kNotFound>(handle, record); },
      [](int r) { return r; });
}

COBEXEC_API int i_write(void *handle, char *record, int length) {
  return triggered(
      handle, fsi::TriggerOp::kWrite, record, length,
      [&] { return fsi::on_handle<&FileSystemOps::write, fsi::NullAnswer::kDone>(handle, record, length); },
      [&](int) { return length; });
}

COBEXEC_API int i_rewrite(void *handle, char *record, int length) {
  return triggered(
      handle, fsi::TriggerOp::kRewrite, record, length,
      [&] { return fsi::on_handle<&FileSystemOps::rewrite, fsi::NullAnswer::kDone>(handle, record, length); },
      [&](int) { return length; });
}

// A null handle holds no record to delete: "not found", as a read reports,
// so that no error of an earlier statement is taken for this one's.
COBEXEC_API int i_delete(void *handle, char *record) {
  return triggered(
      handle, fsi::TriggerOp::kDelete, record, -1,
      [&] { return fsi::on_handle<&FileSystemOps::remove_record, fsi::NullAnswer::kNotFound>(handle, record); },
      [](int) { return -1; });
}

COBEXEC_API int i_unlock(void *handle) {
  return fsi::on_handle<&FileSystemOps::unlock, fsi::NullAnswer::kDone>(handle);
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
