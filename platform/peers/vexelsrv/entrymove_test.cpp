// The move of the entries set aside into an index's table: every row of
// the index and no other, from the table read a chunk at a time or from
// the keys held, and a key a unique index holds already refused.
#include "entrymove.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "keytable.h"

namespace vexelsrv {
namespace {

using Entry = std::pair<std::string, int64_t>;  // key bytes, position

struct Db {
  sqlite3 *db = nullptr;
  explicit Db(bool unique) {
    EXPECT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    EXPECT_TRUE(entry_move_ready(db));
    const std::string idx = unique ? "CREATE TABLE idx0(key BLOB NOT NULL PRIMARY KEY, pos INTEGER NOT NULL) WITHOUT ROWID"
                                   : "CREATE TABLE idx0(key BLOB NOT NULL, pos INTEGER NOT NULL, PRIMARY KEY(key,pos)) "
                                     "WITHOUT ROWID";
    EXPECT_EQ(sqlite3_exec(db, idx.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "CREATE TABLE pending(ix INTEGER NOT NULL, key BLOB NOT NULL, pos INTEGER NOT NULL)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
  }
  ~Db() { sqlite3_close(db); }
  void add(int64_t ix, const Entry &e) {
    sqlite3_stmt *q = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO pending VALUES(?,?,?)", -1, &q, nullptr);
    sqlite3_bind_int64(q, 1, ix);
    sqlite3_bind_blob(q, 2, e.first.data(), (int)e.first.size(), SQLITE_TRANSIENT);
    sqlite3_bind_int64(q, 3, e.second);
    EXPECT_EQ(sqlite3_step(q), SQLITE_DONE);
    sqlite3_finalize(q);
  }
  std::vector<Entry> rows(const char *sql) {
    std::vector<Entry> out;
    sqlite3_stmt *q = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &q, nullptr);
    while (sqlite3_step(q) == SQLITE_ROW) {
      const char *k = static_cast<const char *>(sqlite3_column_blob(q, 0));
      EXPECT_EQ(sqlite3_column_type(q, 0), SQLITE_BLOB);
      out.emplace_back(std::string(k ? k : "", (size_t)sqlite3_column_bytes(q, 0)), sqlite3_column_int64(q, 1));
    }
    sqlite3_finalize(q);
    return out;
  }
};

std::string key(const char *s, size_t n) { return std::string(s, n); }

TEST(VexelEntryMove, EveryRowOfTheIndexGoesToItsTable) {
  // Keys that share their first eight bytes or differ in their length
  // alone (a trailing zero byte), an empty key, high bytes; for the index
  // that allows duplicates one key at several positions.
  const std::vector<Entry> unique = {
      {key("CUSTOMER-0002", 13), 7}, {key("CUSTOMER-0001", 13), 9}, {key("CUSTOMER", 8), 3},
      {key("AB\0", 3), 5},           {key("AB", 2), 2},             {key("AB\0\0", 4), 11},
      {key("", 0), 4},               {key("\xFF\xFF", 2), 1},       {key("A", 1), 12},
  };
  std::vector<Entry> dup = unique;
  for (int64_t p : {40, 20, 30}) dup.emplace_back(key("SAME", 4), p);
  struct Case {
    const char *what;
    bool unique;
    const std::vector<Entry> *entries;
    size_t chunk;
    bool from_kept;
  } cases[] = {
      {"unique, the table in one chunk", true, &unique, 1000, false},
      {"unique, a row a chunk", true, &unique, 1, false},
      {"unique, chunks that end inside equal heads", true, &unique, 2, false},
      {"unique, from the keys held", true, &unique, 0, true},
      {"duplicates, one chunk", false, &dup, 1000, false},
      {"duplicates, three rows a chunk", false, &dup, 3, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Db d(c.unique);
    KeyTable kept;
    for (const Entry &e : *c.entries) {
      d.add(0, e);
      d.add(1, Entry{e.first + "-other", e.second + 100});  // another index's row
      ASSERT_TRUE(kept.put(reinterpret_cast<const unsigned char *>(e.first.data()), e.first.size(), e.second,
                           nullptr, 0));
    }
    ASSERT_TRUE(move_entries(d.db, 0, c.from_kept ? &kept : nullptr, c.chunk));
    std::vector<Entry> want = *c.entries;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(d.rows("SELECT key,pos FROM idx0"), want);  // (the table's order is its key's)
    EXPECT_EQ(d.rows("SELECT key,pos FROM pending").size(), 2 * c.entries->size());  // left as it was
  }
}

TEST(VexelEntryMove, AKeyTheUniqueIndexHoldsIsRefused) {
  for (bool from_kept : {false, true}) {
    SCOPED_TRACE(from_kept ? "from the keys held" : "from the table");
    Db d(true);
    ASSERT_EQ(sqlite3_exec(d.db, "INSERT INTO idx0 VALUES(X'4B32',1)", nullptr, nullptr, nullptr), SQLITE_OK);
    KeyTable kept;
    for (const Entry &e : {Entry{"K1", 2}, Entry{"K2", 3}}) {
      d.add(0, e);
      kept.put(reinterpret_cast<const unsigned char *>(e.first.data()), e.first.size(), e.second, nullptr, 0);
    }
    EXPECT_FALSE(move_entries(d.db, 0, from_kept ? &kept : nullptr, 10));
  }
  // A handle not made ready has no table to read the rows from.
  sqlite3 *db = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE idx0(key BLOB NOT NULL PRIMARY KEY, pos INTEGER NOT NULL) WITHOUT ROWID",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  KeyTable kept;
  kept.put(reinterpret_cast<const unsigned char *>("K"), 1, 1, nullptr, 0);
  EXPECT_FALSE(move_entries(db, 0, &kept, 10));
  sqlite3_close(db);
}

}  // namespace
}  // namespace vexelsrv
