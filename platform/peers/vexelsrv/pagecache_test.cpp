// The stand-in's page cache: a truncation leaves exactly the pages below
// its limit, whatever the cache held (pages far past the end, numbers
// changed, more pages than the layer keeps track of), and databases used
// through it stay whole across commits and rollbacks.
#include "platform/peers/vexelsrv/pagecache.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>

namespace vexelsrv {
namespace {

// The layer as installed, taken before SQLite starts (nothing else in
// this program uses SQLite first).
const sqlite3_pcache_methods2 &layer() {
  static sqlite3_pcache_methods2 m = [] {
    sqlite3_pcache_methods2 got{};
    EXPECT_TRUE(install_page_cache());
    EXPECT_EQ(sqlite3_config(SQLITE_CONFIG_GETPCACHE2, &got), SQLITE_OK);
    EXPECT_EQ(sqlite3_initialize(), SQLITE_OK);
    return got;
  }();
  return m;
}

TEST(PageCache, ATruncationLeavesExactlyThePagesBelowItsLimit) {
  const sqlite3_pcache_methods2 &m = layer();
  ASSERT_NE(m.xCreate, nullptr);
  std::mt19937 rng(7);
  sqlite3_pcache *c = m.xCreate(512, 16, 1);
  ASSERT_NE(c, nullptr);
  m.xCachesize(c, 1 << 20);  // nothing evicted: the cache holds what the model holds
  std::set<unsigned> held, ever;
  unsigned size = 100;  // the database's size the workload pretends
  auto fetch = [&](unsigned k) {
    sqlite3_pcache_page *pg = m.xFetch(c, k, 2);
    ASSERT_NE(pg, nullptr);
    held.insert(k), ever.insert(k);
    m.xUnpin(c, pg, 0);
  };
  auto check = [&](const char *after) {
    for (unsigned k : ever) {
      sqlite3_pcache_page *pg = m.xFetch(c, k, 0);
      EXPECT_EQ(pg != nullptr, held.count(k) == 1) << "page " << k << " after " << after;
      if (pg) m.xUnpin(c, pg, 0);
    }
    EXPECT_EQ(m.xPagecount(c), (int)held.size()) << after;
  };
  for (int round = 0; round < 300; ++round) {
    // A transaction: pages read and appended, passing numbers far past
    // the end (as a B-tree split gives), now and then more pages than the
    // layer keeps track of.
    const int appends = round % 37 == 5 ? 1500 : (int)(rng() % 40);
    for (int i = 0; i < appends; ++i) fetch(size + 1 + (unsigned)i);
    for (int i = 0; i < 30; ++i) fetch(1 + rng() % size);
    for (int i = 0; i < 3; ++i) {
      const unsigned far = 524289 + rng() % 4;
      if (held.count(far)) continue;
      const unsigned from = 1 + rng() % (size + (unsigned)appends);
      if (!held.count(from)) continue;
      sqlite3_pcache_page *pg = m.xFetch(c, from, 0);
      ASSERT_NE(pg, nullptr);
      m.xRekey(c, pg, from, far);
      m.xUnpin(c, pg, 0);
      held.erase(from), held.insert(far), ever.insert(far);
      if (rng() % 2) fetch(from);  // the number given to a page again
    }
    // Its end: the size grows (a commit) or goes back (a rollback), or
    // the cache is cut lower than any truncation before.
    const unsigned r = rng() % 10;
    unsigned limit;
    if (r < 7) size += (unsigned)appends / 2, limit = size + 1;
    else if (r < 9) limit = size + 1;
    else size = size / 2 + 1, limit = size + 1;
    m.xTruncate(c, limit);
    for (auto it = held.lower_bound(limit); it != held.end();) it = held.erase(it);
    check(("round " + std::to_string(round)).c_str());
    if (HasFailure()) break;
  }
  m.xDestroy(c);
}

// Scattered keys in commits of a hundred (B-tree splits at most of them),
// save points rolled back after the file grew, whole transactions rolled
// back, and a second handle reading after the first one's commits: the
// rows are the model's and the file checks whole.
TEST(PageCache, DatabasesStayWholeThroughCommitsAndRollbacks) {
  ASSERT_NE(layer().xCreate, nullptr);
  char dir[] = "/tmp/pagecacheXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/t.db";
  sqlite3 *db = nullptr, *other = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  auto exec = [](sqlite3 *h, const std::string &sql) {
    char *err = nullptr;
    const int rc = sqlite3_exec(h, sql.c_str(), nullptr, nullptr, &err);
    EXPECT_EQ(rc, SQLITE_OK) << sql << ": " << (err ? err : "");
    sqlite3_free(err);
  };
  exec(db, "PRAGMA page_size=2048; PRAGMA journal_mode=WAL; PRAGMA cache_size=-65536;"
           "CREATE TABLE t(k BLOB PRIMARY KEY, v BLOB) WITHOUT ROWID");
  ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
  std::map<std::string, std::string> model;
  std::mt19937 rng(11);
  sqlite3_stmt *ins = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO t VALUES(?,?)", -1, &ins, nullptr), SQLITE_OK);
  auto put = [&](std::map<std::string, std::string> *into) {
    char k[16], v[64];
    std::snprintf(k, sizeof k, "%08u", (unsigned)(rng() % 1000000));
    std::snprintf(v, sizeof v, "%08u-%040u", (unsigned)rng(), (unsigned)rng());
    sqlite3_bind_blob(ins, 1, k, 8, SQLITE_TRANSIENT);
    sqlite3_bind_blob(ins, 2, v, 49, SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(ins), SQLITE_DONE);
    sqlite3_reset(ins);
    if (into) (*into)[std::string(k, 8)] = std::string(v, 49);
  };
  for (int batch = 0; batch < 150; ++batch) {
    std::map<std::string, std::string> batch_rows;  // the model's once committed
    exec(db, "BEGIN");
    for (int i = 0; i < 100; ++i) put(&batch_rows);
    if (batch % 5 == 1) {  // grows, then goes back to the save point
      exec(db, "SAVEPOINT s");
      for (int i = 0; i < 300; ++i) put(nullptr);
      exec(db, "ROLLBACK TO s; RELEASE s");
    }
    if (batch % 7 == 3) {
      exec(db, "ROLLBACK; BEGIN");
      batch_rows.clear();
      for (int i = 0; i < 100; ++i) put(&batch_rows);
    }
    exec(db, "COMMIT");
    for (auto &r : batch_rows) model[r.first] = r.second;
    if (batch % 10 == 9) exec(other, "SELECT count(*) FROM t");  // a reader's own cache, reset by the commits
  }
  sqlite3_finalize(ins);
  for (sqlite3 *h : {db, other}) {
    std::map<std::string, std::string> got;
    sqlite3_stmt *q = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(h, "SELECT k,v FROM t", -1, &q, nullptr), SQLITE_OK);
    while (sqlite3_step(q) == SQLITE_ROW)
      got[std::string((const char *)sqlite3_column_blob(q, 0), (size_t)sqlite3_column_bytes(q, 0))] =
          std::string((const char *)sqlite3_column_blob(q, 1), (size_t)sqlite3_column_bytes(q, 1));
    sqlite3_finalize(q);
    EXPECT_TRUE(got == model) << got.size() << " rows against " << model.size();
    ASSERT_EQ(sqlite3_prepare_v2(h, "PRAGMA integrity_check", -1, &q, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(q), SQLITE_ROW);
    EXPECT_STREQ((const char *)sqlite3_column_text(q, 0), "ok");
    sqlite3_finalize(q);
  }
  sqlite3_close(other);
  sqlite3_close(db);
  for (const char *s : {"", "-wal", "-shm"}) unlink((path + s).c_str());
  rmdir(dir);
}

}  // namespace
}  // namespace vexelsrv
