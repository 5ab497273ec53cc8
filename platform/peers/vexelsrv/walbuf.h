// vexel-standin's write-ahead logs written in one piece per commit: the
// name of an SQLite file layer over the system's own in which a handle's
// log writes that follow one another are gathered and handed to the
// system together, at the latest when the commit's last page is written.
#ifndef PLATFORM_VEXELSRV_WALBUF_H
#define PLATFORM_VEXELSRV_WALBUF_H

namespace vexelsrv {

// The layer's name for sqlite3_open_v2 (registered at the first call); null
// when it could not be registered, and the system's layer serves.
const char *wal_buffered_vfs();

}  // namespace vexelsrv

#endif
