// vexel-standin's SQLite file layers (walbuf.cpp, cryptfile.cpp): each is a
// file system of SQLite's that opens its files its own way and passes
// every other call to the layer under it.
#ifndef PLATFORM_VEXELSRV_VFSLAYER_H
#define PLATFORM_VEXELSRV_VFSLAYER_H

#include <sqlite3.h>

namespace vexelsrv {

// Fills v as a layer named name over under (kept in v.pAppData), whose
// files take file_size bytes and are opened by open; registers it (not as
// the default). False when under is null or the registration failed.
bool vfs_layer(sqlite3_vfs &v, sqlite3_vfs *under, const char *name, int file_size,
               int (*open)(sqlite3_vfs *, sqlite3_filename, sqlite3_file *, int, int *));

// The layer under v.
inline sqlite3_vfs *vfs_under(sqlite3_vfs *v) { return static_cast<sqlite3_vfs *>(v->pAppData); }

}  // namespace vexelsrv

#endif
