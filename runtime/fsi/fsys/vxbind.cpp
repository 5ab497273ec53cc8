// The "VEXEL" file system: forwarders in the runtime to the engine client
// library, which is loaded by name when the file systems start, handed the
// runtime's transaction-state queries and file-error accessors, and bound
// entry by entry into vx_func. Error policy: a forwarder whose entry is not
// bound fails with E_NO_SUPPORT (0 or null), so no earlier error is taken
// for its own; a bound one passes the library's result back unchanged.
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "keldra/txn.h"
#include "kelmo/statusw.h"
#include "runtime/fsi/fsys/fstable.h"
#include "runtime/internal/besideruntime.h"

extern "C" {

COBEXEC_API void *ghLib = nullptr;

COBEXEC_API VexelFunction vx_errfunc[2] = {
    {nullptr, "vx_SetKeldraInfoFunctions"},
    {nullptr, "vx_SetCobolErrorFunctions"},
};

// Entry i is the library's routine for slot i of vx_dispatch; 25 has none.
COBEXEC_API VexelFunction vx_func[VX_FUNC_ENTRIES] = {
    {nullptr, "vx_init"},     {nullptr, "vx_exit"},      {nullptr, "vx_make"},
    {nullptr, "vx_open"},     {nullptr, "vx_close"},     {nullptr, "vx_read"},
    {nullptr, "vx_next"},     {nullptr, "vx_previous"},  {nullptr, "vx_start"},
    {nullptr, "vx_write"},    {nullptr, "vx_rewrite"},   {nullptr, "vx_delete"},
    {nullptr, "vx_unlock"},   {nullptr, "vx_info"},      {nullptr, "vx_sync"},
    {nullptr, "vx_remove"},   {nullptr, "vx_rename"},    {nullptr, "vx_version"},
    {nullptr, "vx_abilities"}, {nullptr, "vx_execute"},  {nullptr, "vx_copy"},
    {nullptr, "vx_begin"},    {nullptr, "vx_commit"},    {nullptr, "vx_rollback"},
    {nullptr, "vx_recover"},  {nullptr, nullptr},        {nullptr, "vx_init_cfg"},
    {nullptr, "vx_XDDOpen"},  {nullptr, "vx_XDDCheck"},  {nullptr, "vx_XDDClose"},
    {nullptr, "vx_lockerid"},
};

}  // extern "C"

namespace {

enum Entry {
  kInit, kExit, kMake, kOpen, kClose, kRead, kNext, kPrevious, kStart, kWrite, kRewrite, kDelete,
  kUnlock, kInfo, kSync, kRemove, kRename, kVersion, kAbilities, kExecute, kCopy, kBegin, kCommit,
  kRollback, kRecover, kNone, kInitCfg, kXddOpen, kXddCheck, kXddClose, kLockerId,
};

// The library's own types where they differ from this side's forwarders: a
// call must go through a pointer of the callee's type, not of a look-alike
// (the reads answer an unsigned length, the writes take one, the version
// fills its buffers and answers 1, the configuration start answers its
// environment record).
struct tagKOBENV;
using LibRead = uint32_t (*)(void *, char *, int32_t);
using LibNext = uint32_t (*)(void *, char *);
using LibWrite = int32_t (*)(void *, char *, uint32_t);
using LibVersion = int32_t (*)(char *, char *, char *, int32_t, int64_t *);
using LibInitCfg = tagKOBENV *(*)(void);

template <typename F>
F bound(Entry e) {
  return reinterpret_cast<F>(vx_func[e].function);
}

template <typename R>
R unbound() {
  fsi::set_error(fsi::kNoSupport);
  return R{};
}

// Two lines on the standard error stream, as the engine's own tools write.
void report(const char *message, const char *name) {
  const char *detail = dlerror();
  fprintf(stderr, "%s: %s\n\r", message, name);
  fprintf(stderr, "%s\n\r", detail ? detail : "");
}

void unload() {
  for (VexelFunction &f : vx_func) f.function = nullptr;
  for (VexelFunction &f : vx_errfunc) f.function = nullptr;
  if (ghLib) dlclose(ghLib);
  ghLib = nullptr;
}

void (*resolve(const char *name))(void) {
  return reinterpret_cast<void (*)(void)>(dlsym(ghLib, name));
}

using KeldraQuery = short *(*)(void);
using SetKeldraInfo = void (*)(KeldraQuery, KeldraQuery, KeldraQuery);
using SetCobolErrors = void (*)(short *(*)(void), long *(*)(void), long *(*)(void),
                                short *(*)(void), char **(*)(void));

bool load() {
  const char *name = getenv("VEXEL_LIB");
  if (!name || !*name) name = "libvxlink.so";
  dlerror();
  ghLib = Aopen_library_by_name(name);
  if (!ghLib) {
    report("Could not load library", name);
    return false;
  }
  for (VexelFunction &f : vx_errfunc) {
    if (!(f.function = resolve(f.name))) {
      report("Could not load function", f.name);
      unload();
      return false;
    }
    if (&f == &vx_errfunc[0]) {
      reinterpret_cast<SetKeldraInfo>(f.function)(Akeldra_i_implied_transaction, Akeldra_i_in_commit,
                                                  Akeldra_i_in_transaction);
    } else {
      reinterpret_cast<SetCobolErrors>(f.function)(Astdlib_f_errno, Astdlib_f_int_errno,
                                                   Astdlib_f_int2_errno, Astdlib_f_no_lock,
                                                   Astdlib_f_errmsg);
    }
  }
  // Every missing name is reported before the start fails.
  bool complete = true;
  for (VexelFunction &f : vx_func) {
    if (!f.name) continue;
    if (!(f.function = resolve(f.name))) {
      report("Could not load function", f.name);
      complete = false;
    }
  }
  if (!complete) unload();
  return complete;
}

}  // namespace

extern "C" {

COBEXEC_API int vx_init(int outer_version, int32_t *inner_version) {
  if (!ghLib && !load()) return 0;
  auto f = bound<int (*)(int, int32_t *)>(kInit);
  return f ? f(outer_version, inner_version) : unbound<int>();
}

COBEXEC_API void vx_exit(void) {
  auto f = bound<void (*)(void)>(kExit);
  if (!f) return;
  f();
  unload();
}

COBEXEC_API int vx_make(const char *name, const char *comment, const char *physical,
                        const char *logical, const char *keys, const char *transaction) {
  auto f = bound<decltype(&vx_make)>(kMake);
  return f ? f(name, comment, physical, logical, keys, transaction) : unbound<int>();
}

COBEXEC_API void *vx_open(const char *name, int32_t mode, const char *logical) {
  auto f = bound<decltype(&vx_open)>(kOpen);
  return f ? f(name, mode, logical) : unbound<void *>();
}

COBEXEC_API int vx_close(void *handle) {
  auto f = bound<decltype(&vx_close)>(kClose);
  return f ? f(handle) : unbound<int>();
}

COBEXEC_API int vx_read(void *handle, char *record, int key) {
  auto f = bound<LibRead>(kRead);
  return f ? static_cast<int>(f(handle, record, key)) : unbound<int>();
}

COBEXEC_API int vx_next(void *handle, char *record) {
  auto f = bound<LibNext>(kNext);
  return f ? static_cast<int>(f(handle, record)) : unbound<int>();
}

COBEXEC_API int vx_previous(void *handle, char *record) {
  auto f = bound<LibNext>(kPrevious);
  return f ? static_cast<int>(f(handle, record)) : unbound<int>();
}

COBEXEC_API int vx_start(void *handle, char *record, int key, int key_size, int mode) {
  auto f = bound<decltype(&vx_start)>(kStart);
  return f ? f(handle, record, key, key_size, mode) : unbound<int>();
}

COBEXEC_API int vx_write(void *handle, char *record, int length) {
  auto f = bound<LibWrite>(kWrite);
  return f ? f(handle, record, static_cast<uint32_t>(length)) : unbound<int>();
}

COBEXEC_API int vx_rewrite(void *handle, char *record, int length) {
  auto f = bound<LibWrite>(kRewrite);
  return f ? f(handle, record, static_cast<uint32_t>(length)) : unbound<int>();
}

COBEXEC_API int vx_delete(void *handle, char *record) {
  auto f = bound<decltype(&vx_delete)>(kDelete);
  return f ? f(handle, record) : unbound<int>();
}

COBEXEC_API int vx_unlock(void *handle) {
  auto f = bound<decltype(&vx_unlock)>(kUnlock);
  return f ? f(handle) : unbound<int>();
}

COBEXEC_API int vx_info(void *handle, int32_t mode, char *text) {
  auto f = bound<decltype(&vx_info)>(kInfo);
  return f ? f(handle, mode, text) : unbound<int>();
}

COBEXEC_API void vx_sync(int32_t value) {
  if (auto f = bound<decltype(&vx_sync)>(kSync)) f(value);
}

COBEXEC_API int vx_remove(const char *name) {
  auto f = bound<decltype(&vx_remove)>(kRemove);
  return f ? f(name) : unbound<int>();
}

COBEXEC_API int vx_rename(const char *old_name, const char *new_name) {
  auto f = bound<decltype(&vx_rename)>(kRename);
  return f ? f(old_name, new_name) : unbound<int>();
}

// The interface version is the runtime's to give; the library fills the
// product name and file version only.
COBEXEC_API void vx_version(char *product, char *file_version, char *interface_version,
                            int32_t zero, int64_t *extra) {
  auto f = bound<LibVersion>(kVersion);
  if (!f) return;
  if (interface_version) memcpy(interface_version, "12.0.0.360(210606)", 19);
  (void)f(product, file_version, nullptr, zero, extra);
}

COBEXEC_API void vx_abilities(unsigned char *ability) {
  if (auto f = bound<decltype(&vx_abilities)>(kAbilities)) f(ability);
}

COBEXEC_API int vx_execute(const char *file_system, const char *command) {
  auto f = bound<decltype(&vx_execute)>(kExecute);
  return f ? f(file_system, command) : unbound<int>();
}

COBEXEC_API int vx_copy(const char *source, const char *target) {
  auto f = bound<decltype(&vx_copy)>(kCopy);
  return f ? f(source, target) : unbound<int>();
}

COBEXEC_API int vx_begin(void) {
  auto f = bound<decltype(&vx_begin)>(kBegin);
  return f ? f() : unbound<int>();
}

COBEXEC_API int vx_commit(int32_t context) {
  auto f = bound<decltype(&vx_commit)>(kCommit);
  return f ? f(context) : unbound<int>();
}

COBEXEC_API int vx_rollback(int32_t context) {
  auto f = bound<decltype(&vx_rollback)>(kRollback);
  return f ? f(context) : unbound<int>();
}

COBEXEC_API int vx_recover(void) {
  auto f = bound<decltype(&vx_recover)>(kRecover);
  return f ? f() : unbound<int>();
}

COBEXEC_API void vx_init_cfg(void) {
  if (auto f = bound<LibInitCfg>(kInitCfg)) (void)f();
}

COBEXEC_API void *vx_XDDOpen(short sign_convention, const char *xdd) {
  auto f = bound<void *(*)(int, const char *)>(kXddOpen);
  return f ? f(sign_convention, xdd) : unbound<void *>();
}

COBEXEC_API int vx_XDDCheck(void *check, char *buffer, int length, char *message, int *offset,
                            int *size, int *type) {
  auto f = bound<decltype(&vx_XDDCheck)>(kXddCheck);
  return f ? f(check, buffer, length, message, offset, size, type) : unbound<int>();
}

COBEXEC_API int vx_XDDClose(void *check) {
  auto f = bound<decltype(&vx_XDDClose)>(kXddClose);
  return f ? f(check) : unbound<int>();
}

COBEXEC_API int64_t vx_lockerid(void) {
  auto f = bound<int (*)(int64_t *)>(kLockerId);
  if (!f) return unbound<int64_t>();
  int64_t id = 0;
  return f(&id) ? id : 0;
}

const VexelDispatch vx_dispatch = {
    .ops =
        {
            .init = vx_init,
            .exit = vx_exit,
            .make = vx_make,
            .open = vx_open,
            .close = vx_close,
            .read = vx_read,
            .next = vx_next,
            .previous = vx_previous,
            .start = vx_start,
            .write = vx_write,
            .rewrite = vx_rewrite,
            .remove_record = vx_delete,
            .unlock = vx_unlock,
            .info = vx_info,
            .sync = vx_sync,
            .remove = vx_remove,
            .rename = vx_rename,
            .version = vx_version,
            .abilities = vx_abilities,
            .execute = vx_execute,
            .copy = vx_copy,
            .begin = vx_begin,
            .commit = vx_commit,
            .rollback = vx_rollback,
            .recover = vx_recover,
            .register_procedure = nullptr,
            .init_cfg = vx_init_cfg,
            // The relative, sequential and dictionary slots stay empty: the
            // engine takes indexed files only.
            FSI_NO_RELATIVE_SLOTS,
            .s_make = nullptr,
            .s_open = nullptr,
            .s_close = nullptr,
            .s_read = nullptr,
            .s_write = nullptr,
            .s_rewrite = nullptr,
            .s_remove = nullptr,
            .s_rename = nullptr,
            .s_copy = nullptr,
            .s_seek = nullptr,
            .s_info = nullptr,
            .trigger_dictionary = nullptr,
        },
    .spare = {},
};

}  // extern "C"
