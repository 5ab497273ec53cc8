// The calls an SQLite file layer passes to the layer under it (vfslayer.h).
#include "vfslayer.h"

namespace vexelsrv {
namespace {

// Each forwarded call passes the lower layer its own sqlite3_vfs, not v, because a layer finds its
// own state through that argument.
sqlite3_vfs *u(sqlite3_vfs *v) { return vfs_under(v); }

int v_delete(sqlite3_vfs *v, const char *name, int sync) { return u(v)->xDelete(u(v), name, sync); }
int v_access(sqlite3_vfs *v, const char *name, int flags, int *out) { return u(v)->xAccess(u(v), name, flags, out); }
int v_full(sqlite3_vfs *v, const char *name, int n, char *out) { return u(v)->xFullPathname(u(v), name, n, out); }
void *v_dlopen(sqlite3_vfs *v, const char *name) { return u(v)->xDlOpen(u(v), name); }
void v_dlerror(sqlite3_vfs *v, int n, char *msg) { u(v)->xDlError(u(v), n, msg); }
void (*v_dlsym(sqlite3_vfs *v, void *h, const char *sym))(void) { return u(v)->xDlSym(u(v), h, sym); }
void v_dlclose(sqlite3_vfs *v, void *h) { u(v)->xDlClose(u(v), h); }
int v_random(sqlite3_vfs *v, int n, char *out) { return u(v)->xRandomness(u(v), n, out); }
int v_sleep(sqlite3_vfs *v, int us) { return u(v)->xSleep(u(v), us); }
int v_time(sqlite3_vfs *v, double *t) { return u(v)->xCurrentTime(u(v), t); }
// xGetLastError may be null in the lower layer; the answer is then 0.
int v_error(sqlite3_vfs *v, int n, char *msg) { return u(v)->xGetLastError ? u(v)->xGetLastError(u(v), n, msg) : 0; }
int v_time64(sqlite3_vfs *v, sqlite3_int64 *t) {
  // A version 1 structure ends before xCurrentTimeInt64, so the version is tested before the
  // pointer is read.
  if (u(v)->iVersion >= 2 && u(v)->xCurrentTimeInt64) return u(v)->xCurrentTimeInt64(u(v), t);
  // Otherwise the time comes as a day number, turned into milliseconds at 86400000 a day:
  // 2440587.5 becomes 210866760000000.
  double d = 0;
  const int rc = u(v)->xCurrentTime(u(v), &d);
  *t = (sqlite3_int64)(d * 86400000.0);
  return rc;
}

}  // namespace

// SQLite keeps the pointers to v and name, so both must outlive the registration.
bool vfs_layer(sqlite3_vfs &v, sqlite3_vfs *under, const char *name, int file_size,
               int (*open)(sqlite3_vfs *, sqlite3_filename, sqlite3_file *, int, int *)) {
  if (!under) return false;
  v = sqlite3_vfs{};
  v.iVersion = 2;
  // SQLite allocates this many bytes per open file: room for the layer's own structure and the
  // lower layer's file together.
  v.szOsFile = file_size + under->szOsFile;
  v.mxPathname = under->mxPathname;
  v.zName = name;
  // The forwarding functions above reach the lower layer through this pointer, so it is set before
  // registering.
  v.pAppData = under;
  v.xOpen = open, v.xDelete = v_delete, v.xAccess = v_access, v.xFullPathname = v_full;
  v.xDlOpen = v_dlopen, v.xDlError = v_dlerror, v.xDlSym = v_dlsym, v.xDlClose = v_dlclose;
  v.xRandomness = v_random, v.xSleep = v_sleep, v.xCurrentTime = v_time;
  v.xGetLastError = v_error, v.xCurrentTimeInt64 = v_time64;
  return sqlite3_vfs_register(&v, 0) == SQLITE_OK;
}

}  // namespace vexelsrv
