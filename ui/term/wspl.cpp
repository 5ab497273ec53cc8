// The spooler file system's dispatch table, its start and the sequential
// operations it accepts without work or refuses.
#include "zakterm/wspl.h"

#include "kelmo/libinfo.h"
#include "kelmo/statusw.h"
#include "ui/internal/standin.h"

namespace {

// The file error word that says a spooler file cannot do this.
constexpr short kRefused = 100;
// The interface version the spooler reports to the runtime.
constexpr int32_t kInnerVersion = 3;

int refuse() {
  *Astdlib_f_errno() = kRefused;
  return 0;
}

int start(int, int32_t *inner_version) {
  *Astdlib_f_errno() = 0;
  if (inner_version) *inner_version = kInnerVersion;
  return 1;
}

int make(const char *, const char *) {
  *Astdlib_f_errno() = 0;
  return 1;
}

int read(void *, char *) { return refuse(); }
int rewrite(void *, char *, int) { return refuse(); }
int remove(const char *) { return refuse(); }
int rename(const char *, const char *) { return refuse(); }
int copy(const char *, const char *) { return refuse(); }
long seek(void *, long, int) {
  refuse();
  return -1;
}

}  // namespace

const FileSystemOps Ws_dispatch = {
    .init = start,
    .exit = nullptr,
    .make = nullptr,
    .open = nullptr,
    .close = nullptr,
    .read = nullptr,
    .next = nullptr,
    .previous = nullptr,
    .start = nullptr,
    .write = nullptr,
    .rewrite = nullptr,
    .remove_record = nullptr,
    .unlock = nullptr,
    .info = nullptr,
    .sync = nullptr,
    .remove = nullptr,
    .rename = nullptr,
    .version = nullptr,
    .abilities = nullptr,
    .execute = nullptr,
    .copy = nullptr,
    .begin = nullptr,
    .commit = nullptr,
    .rollback = nullptr,
    .recover = nullptr,
    .register_procedure = nullptr,
    .init_cfg = nullptr,
    FSI_NO_RELATIVE_SLOTS,
    .s_make = make,
    .s_open = Wspl_open,
    .s_close = Wspl_close,
    .s_read = read,
    .s_write = Wspl_write,
    .s_rewrite = rewrite,
    .s_remove = remove,
    .s_rename = rename,
    .s_copy = copy,
    .s_seek = seek,
    .s_info = nullptr,
    .trigger_dictionary = nullptr,
};

int GetWSPLDispatchTable(FileTableEntry *entry) {
  if (!entry || !ZakCheckVersion(WSPL_RUNTIME_VERSION, nullptr)) return 1;
  entry->dispatch = &Ws_dispatch;
  return 0;
}

int GetDispatchTable(const FileSystemOps **table) {
  if (!table || !ZakCheckVersion(WSPL_RUNTIME_VERSION, nullptr)) return 1;
  *table = &Ws_dispatch;
  return 0;
}
