// vexel-standin's page cache: SQLite's own, with the end of every commit
// made cheap. SQLite truncates its cache to the database's size at the end
// of each transaction; once the cache has held a page past a limit far
// beyond that size (a B-tree split gives pages passing numbers there),
// its truncation walks every page it holds, at every commit after.
#ifndef PLATFORM_VEXELSRV_PAGECACHE_H
#define PLATFORM_VEXELSRV_PAGECACHE_H

namespace vexelsrv {

// Installs the cache for the whole process; must run before SQLite's first
// use (as sqlite3_config does). False when SQLite refused it, and its own
// cache serves unchanged.
bool install_page_cache();

}  // namespace vexelsrv

#endif
