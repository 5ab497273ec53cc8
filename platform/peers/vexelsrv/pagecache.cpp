// vexel-standin's page cache: SQLite's own cache behind a layer that keeps
// the page numbers at or past the size the last truncation left, so that
// the next truncation drops just those pages instead of letting SQLite's
// cache walk all of them.
//
// SQLite's cache walks every page it holds in a truncation once it has
// held a page numbered past the limit by more than its hash table's size;
// the split of a B-tree page gives pages passing numbers far past the end
// of the file, so that every commit after the first split walked the whole
// cache (a tenth of the server's time in a run of scattered-key writes).
//
// Invariant: every page in the cache numbered `from` or more is among
// `keys` (pages enter the cache only through a fetch or a change of
// number, both seen here), unless `lost` says the list ran out of room.
// A truncation to a limit below `from`, or with the list lost, is left to
// SQLite's cache as before.
#include "pagecache.h"

#include <sqlite3.h>

#include <climits>
#include <new>

namespace vexelsrv {
namespace {

sqlite3_pcache_methods2 g_own;  // SQLite's cache, which keeps the pages

struct Cache {
  static constexpr unsigned kMax = 1024;
  sqlite3_pcache *own = nullptr;
  unsigned from = UINT_MAX;  // nothing is known before the first truncation
  unsigned n = 0;
  bool lost = false;
  unsigned keys[kMax];

  void note(unsigned key) {
    if (key < from || lost) return;
    for (unsigned i = n; i-- > 0;)  // the latest pages are the likeliest again
      if (keys[i] == key) return;
    if (n == kMax) {
      lost = true;
      return;
    }
    keys[n++] = key;
  }
};

Cache *of(sqlite3_pcache *p) { return reinterpret_cast<Cache *>(p); }

int c_init(void *) { return g_own.xInit ? g_own.xInit(g_own.pArg) : SQLITE_OK; }
void c_shutdown(void *) {
  if (g_own.xShutdown) g_own.xShutdown(g_own.pArg);
}

sqlite3_pcache *c_create(int page, int extra, int purgeable) {
  auto *c = new (std::nothrow) Cache;
  if (!c) return nullptr;
  c->own = g_own.xCreate(page, extra, purgeable);
  if (!c->own) {
    delete c;
    return nullptr;
  }
  return reinterpret_cast<sqlite3_pcache *>(c);
}

void c_cachesize(sqlite3_pcache *p, int n) { g_own.xCachesize(of(p)->own, n); }
int c_pagecount(sqlite3_pcache *p) { return g_own.xPagecount(of(p)->own); }

sqlite3_pcache_page *c_fetch(sqlite3_pcache *p, unsigned key, int create) {
  Cache *c = of(p);
  sqlite3_pcache_page *pg = g_own.xFetch(c->own, key, create);
  if (pg) c->note(key);
  return pg;
}

void c_unpin(sqlite3_pcache *p, sqlite3_pcache_page *pg, int discard) { g_own.xUnpin(of(p)->own, pg, discard); }

void c_rekey(sqlite3_pcache *p, sqlite3_pcache_page *pg, unsigned old_key, unsigned new_key) {
  Cache *c = of(p);
  g_own.xRekey(c->own, pg, old_key, new_key);
  c->note(new_key);
}

void c_truncate(sqlite3_pcache *p, unsigned limit) {
  Cache *c = of(p);
  if (c->lost || limit < c->from) {
    g_own.xTruncate(c->own, limit);
  } else {
    // A key kept here may since have left the cache or been given to
    // another page; either way what the fetch finds at or past the limit
    // is to go.
    for (unsigned i = 0; i < c->n; i++)
      if (c->keys[i] >= limit)
        if (sqlite3_pcache_page *pg = g_own.xFetch(c->own, c->keys[i], 0)) g_own.xUnpin(c->own, pg, 1);
  }
  c->from = limit, c->n = 0, c->lost = false;
}

void c_destroy(sqlite3_pcache *p) {
  Cache *c = of(p);
  g_own.xDestroy(c->own);
  delete c;
}

void c_shrink(sqlite3_pcache *p) { g_own.xShrink(of(p)->own); }

// Every slot passes to SQLite's cache; fetch, renumbering and truncation
// keep the list above on the way. No slot fails on its own account.
const sqlite3_pcache_methods2 kLayer = {
    .iVersion = 1,
    .pArg = nullptr,
    .xInit = c_init,
    .xShutdown = c_shutdown,
    .xCreate = c_create,
    .xCachesize = c_cachesize,
    .xPagecount = c_pagecount,
    .xFetch = c_fetch,
    .xUnpin = c_unpin,
    .xRekey = c_rekey,
    .xTruncate = c_truncate,
    .xDestroy = c_destroy,
    .xShrink = c_shrink,
};

}  // namespace

bool install_page_cache() {
  if (sqlite3_config(SQLITE_CONFIG_GETPCACHE2, &g_own) != SQLITE_OK || !g_own.xCreate) return false;
  // SQLite copies the table; it asks for a pointer it never writes through.
  return sqlite3_config(SQLITE_CONFIG_PCACHE2, const_cast<sqlite3_pcache_methods2 *>(&kLayer)) == SQLITE_OK;
}

}  // namespace vexelsrv
