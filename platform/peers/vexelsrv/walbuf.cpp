// vexel-standin's write-ahead logs written in one piece per commit.
//
// SQLite writes each page of a commit to the log in two system calls (the
// frame's 24-byte header, then the page); a group of scattered keys
// changes a hundred pages or so, and those calls were the largest part of
// its commit. This layer passes every file through to the system's layer
// except the logs, whose writes that follow one another are gathered in a
// buffer and written with one call:
//   - when the page after a commit frame's header (a header whose database
//     size word is not 0) is written, before that write returns, so a
//     commit is in the system's hands when SQLite goes on to publish it,
//     as without the layer (a crash loses no commit that was answered);
//   - before any other use of the log (a read, its size, a sync, a
//     truncation, a file control, a close), before a write inside what
//     was written (which goes through at once), and when the buffer would
//     pass kMax.
// A failed write reports its error on the call that made it, so SQLite
// sees a failed commit as such.
#include "walbuf.h"
#include "vfslayer.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace vexelsrv {
namespace {

constexpr size_t kMax = 4u << 20;  // the most bytes held back

struct WalFile {
  sqlite3_file base;  // first: SQLite sees this
  sqlite3_file *real;  // the system layer's file, in the memory after this struct
  unsigned char *data;
  size_t len, cap;
  sqlite3_int64 start;  // the log offset of data[0]
  sqlite3_int64 end;    // where the log's growth goes on (-1: not known yet)
  bool commit_next;     // the next write is a commit frame's page
};

static_assert(sizeof(WalFile) % 8 == 0, "the system layer's file follows, 8-byte aligned as SQLite allocates");

sqlite3_vfs *g_real = nullptr;

WalFile *wal(sqlite3_file *f) { return reinterpret_cast<WalFile *>(f); }
const sqlite3_io_methods *rm(WalFile *w) { return w->real->pMethods; }

// The system's layer writes at most 128 KiB - 1 bytes a call.
constexpr size_t kChunk = 0x1F000;

int flush(WalFile *w) {
  int rc = SQLITE_OK;
  for (size_t at = 0; at < w->len && rc == SQLITE_OK; at += kChunk)
    rc = rm(w)->xWrite(w->real, w->data + at, (int)std::min(kChunk, w->len - at), w->start + (sqlite3_int64)at);
  w->len = 0;
  return rc;
}

int w_close(sqlite3_file *f) {
  WalFile *w = wal(f);
  const int rc = flush(w);
  std::free(w->data);
  w->data = nullptr, w->cap = 0;
  const int rc2 = rm(w)->xClose(w->real);
  return rc != SQLITE_OK ? rc : rc2;
}

int w_read(sqlite3_file *f, void *p, int n, sqlite3_int64 off) {
  WalFile *w = wal(f);
  if (const int rc = flush(w)) return rc;
  return rm(w)->xRead(w->real, p, n, off);
}

int w_write(sqlite3_file *f, const void *p, int n, sqlite3_int64 off) {
  WalFile *w = wal(f);
  const auto *b = static_cast<const unsigned char *>(p);
  const size_t un = n > 0 ? (size_t)n : 0;
  // Only what grows the log is held back: its header (offset 0, a new
  // log) and the frames after it. A write inside what was written (a page
  // written again in place, the checksums of a transaction's frames
  // written again at its commit) goes through at once.
  if (off != 0 && w->end >= 0 && off != w->end) {
    if (const int rc = flush(w)) return rc;
    return rm(w)->xWrite(w->real, p, n, off);
  }
  const bool ends_commit = w->commit_next;
  // A frame header carries the database size in pages at bytes 4-7 only
  // on a commit's last frame.
  w->commit_next = n == 24 && (b[4] | b[5] | b[6] | b[7]) != 0;
  if (w->len && (off != w->start + (sqlite3_int64)w->len || w->len + un > kMax))
    if (const int rc = flush(w)) return rc;
  if (!w->len) w->start = off;
  w->end = off + (sqlite3_int64)un;
  if (w->len + un > w->cap) {
    const size_t cap = std::max(w->len + un, std::max<size_t>(w->cap * 2, 64 * 1024));
    auto *d = static_cast<unsigned char *>(std::realloc(w->data, cap));
    if (!d) {
      if (const int rc = flush(w)) return rc;
      return rm(w)->xWrite(w->real, p, n, off);
    }
    w->data = d, w->cap = cap;
  }
  std::memcpy(w->data + w->len, b, un);
  w->len += un;
  return ends_commit ? flush(w) : SQLITE_OK;
}

int w_truncate(sqlite3_file *f, sqlite3_int64 size) {
  WalFile *w = wal(f);
  if (const int rc = flush(w)) return rc;
  return rm(w)->xTruncate(w->real, size);
}
int w_sync(sqlite3_file *f, int flags) {
  WalFile *w = wal(f);
  if (const int rc = flush(w)) return rc;
  return rm(w)->xSync(w->real, flags);
}
int w_size(sqlite3_file *f, sqlite3_int64 *size) {
  WalFile *w = wal(f);
  if (const int rc = flush(w)) return rc;
  return rm(w)->xFileSize(w->real, size);
}
int w_lock(sqlite3_file *f, int l) { return rm(wal(f))->xLock(wal(f)->real, l); }
int w_unlock(sqlite3_file *f, int l) { return rm(wal(f))->xUnlock(wal(f)->real, l); }
int w_reserved(sqlite3_file *f, int *out) { return rm(wal(f))->xCheckReservedLock(wal(f)->real, out); }
int w_control(sqlite3_file *f, int op, void *arg) {
  WalFile *w = wal(f);
  if (const int rc = flush(w)) return rc;
  return rm(w)->xFileControl(w->real, op, arg);
}
int w_sector(sqlite3_file *f) { return rm(wal(f))->xSectorSize(wal(f)->real); }
int w_device(sqlite3_file *f) { return rm(wal(f))->xDeviceCharacteristics(wal(f)->real); }
int w_shm_map(sqlite3_file *f, int pg, int sz, int extend, void volatile **pp) {
  WalFile *w = wal(f);
  return rm(w)->iVersion >= 2 ? rm(w)->xShmMap(w->real, pg, sz, extend, pp) : SQLITE_IOERR_SHMMAP;
}
int w_shm_lock(sqlite3_file *f, int off, int n, int flags) {
  WalFile *w = wal(f);
  return rm(w)->iVersion >= 2 ? rm(w)->xShmLock(w->real, off, n, flags) : SQLITE_IOERR_SHMLOCK;
}
void w_shm_barrier(sqlite3_file *f) {
  WalFile *w = wal(f);
  if (rm(w)->iVersion >= 2) rm(w)->xShmBarrier(w->real);
}
int w_shm_unmap(sqlite3_file *f, int del) {
  WalFile *w = wal(f);
  return rm(w)->iVersion >= 2 ? rm(w)->xShmUnmap(w->real, del) : SQLITE_OK;
}
int w_fetch(sqlite3_file *f, sqlite3_int64 off, int n, void **pp) {
  WalFile *w = wal(f);
  *pp = nullptr;
  if (const int rc = flush(w)) return rc;
  return rm(w)->iVersion >= 3 ? rm(w)->xFetch(w->real, off, n, pp) : SQLITE_OK;
}
int w_unfetch(sqlite3_file *f, sqlite3_int64 off, void *p) {
  WalFile *w = wal(f);
  return rm(w)->iVersion >= 3 ? rm(w)->xUnfetch(w->real, off, p) : SQLITE_OK;
}

const sqlite3_io_methods kWalMethods = {3,        w_close,      w_read,        w_write,    w_truncate,
                                        w_sync,   w_size,       w_lock,        w_unlock,   w_reserved,
                                        w_control, w_sector,    w_device,      w_shm_map,  w_shm_lock,
                                        w_shm_barrier, w_shm_unmap, w_fetch,   w_unfetch};

int v_open(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *f, int flags, int *out) {
  if (!(flags & SQLITE_OPEN_WAL)) return g_real->xOpen(g_real, name, f, flags, out);  // the file as it is
  WalFile *w = wal(f);
  std::memset(w, 0, sizeof *w);
  w->real = reinterpret_cast<sqlite3_file *>(w + 1);
  w->end = -1;
  const int rc = g_real->xOpen(g_real, name, w->real, flags, out);
  // Closed through the layer whenever the system's layer wants a close.
  w->base.pMethods = w->real->pMethods ? &kWalMethods : nullptr;
  return rc;
}

sqlite3_vfs g_vfs;

}  // namespace

const char *wal_buffered_vfs() {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] {
    g_real = sqlite3_vfs_find(nullptr);
    ok = vfs_layer(g_vfs, g_real, "vexel-walbuf", (int)sizeof(WalFile), v_open);
  });
  return ok ? g_vfs.zName : nullptr;
}

}  // namespace vexelsrv
