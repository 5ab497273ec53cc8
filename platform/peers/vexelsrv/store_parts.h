// vexel-standin's store: what its files share (store.cpp, store_keys.cpp,
// store_find.cpp, store_meta.cpp, store_locks.cpp): the statement cache's handle and the few statements
// every write runs.
#pragma once

#include <sqlite3.h>

#include <array>
#include <deque>
#include <optional>
#include <string>

#include "store.h"

namespace vexelsrv {
namespace store_parts {

// A prepared statement from the handle's cache, given back at the end of
// its scope.
struct Stmt {
  bool cached = false;  // before s, which its initialiser sets with it
  sqlite3_stmt *s = nullptr;
  Stmt(sqlite3 *db, const char *sql) : Stmt(db, std::string(sql)) {}
  Stmt(sqlite3 *db, const std::string &sql) : s(stmt_take(db, sql, cached)) {}
  ~Stmt() { stmt_give(s, cached); }
  Stmt(const Stmt &) = delete;
  Stmt &operator=(const Stmt &) = delete;
  Stmt &blob(int i, const Bytes &b) {
    sqlite3_bind_blob(s, i, b.empty() ? "" : (const void *)b.data(), (int)b.size(), SQLITE_TRANSIENT);
    return *this;
  }
  // b stays as it is until the statement is given back.
  Stmt &blob_in_place(int i, const Bytes &b) {
    sqlite3_bind_blob(s, i, b.empty() ? "" : (const void *)b.data(), (int)b.size(), SQLITE_STATIC);
    return *this;
  }
  Stmt &i64(int i, int64_t v) {
    sqlite3_bind_int64(s, i, v);
    return *this;
  }
  Stmt &text(int i, const std::string &t) {
    sqlite3_bind_text(s, i, t.c_str(), -1, SQLITE_TRANSIENT);
    return *this;
  }
  int step() { return s ? sqlite3_step(s) : SQLITE_ERROR; }
  Bytes col_blob(int i) const {
    const unsigned char *p = (const unsigned char *)sqlite3_column_blob(s, i);
    return Bytes(p, p + sqlite3_column_bytes(s, i));
  }
  int64_t col_i64(int i) const { return sqlite3_column_int64(s, i); }
};

bool run(sqlite3 *db, const char *sql);
void pending_unsure(DataFile &f);
int64_t meta_int(sqlite3 *db, const char *k, int64_t dflt);
void meta_put(sqlite3 *db, const char *k, int64_t v);
void keep_seen(DataFile &f, sqlite3 *db, int64_t pos, const unsigned char *data, int n,
               std::optional<uint32_t> known = std::nullopt);
// What tells whether db may still answer with an image it read.
uint32_t file_version(sqlite3 *db);
std::string idx_table(size_t i);
int key_part(const IndexDef &x);
int64_t suffix_pos(const IndexDef &x, const Bytes &target, int64_t none);
// The key cache (store_keys.cpp): whether it stands for the first index,
// an entry put and erased, and whether it is in step to be used now (the
// caller holds f.mu).
bool keys_eligible(const DataFile &f);
void keys_put(DataFile &f, const Bytes &key, int64_t pos, const Bytes &rec);
void keys_erase(DataFile &f, const Bytes &key, int64_t pos);
bool keys_ready(DataFile &f, bool build);
// The text of statement kind (one of N) on index idx, made by Make from
// the index's table once per thread and index: the statements of finds
// and writes run for every record, and the statement cache is looked up
// by their text.
template <size_t N, std::string (*Make)(const std::string &table, int kind)>
inline const std::string &index_sql(size_t idx, int kind) {
  thread_local std::deque<std::array<std::string, N>> texts;  // a deque: a text handed out stays where it is
  if (texts.size() <= idx) texts.resize(idx + 1);
  std::string &t = texts[idx][(size_t)kind];
  if (t.empty()) t = Make(idx_table(idx), kind);
  return t;
}

// The statements a write runs on an index's entries.
enum EntrySql { kUniqueCheck, kEntryAdd, kEntryDrop, kEntrySqls };
inline std::string make_entry_sql(const std::string &table, int kind) {
  switch (kind) {
  case kUniqueCheck: return "SELECT 1 FROM " + table + " WHERE key=?";
  case kEntryAdd: return "INSERT INTO " + table + "(key,pos) VALUES(?,?)";
  default: return "DELETE FROM " + table + " WHERE key=? AND pos=?";
  }
}
inline const std::string &entry_sql(size_t idx, EntrySql kind) {
  return index_sql<kEntrySqls, make_entry_sql>(idx, kind);
}

// The write group of the calling thread (set_write_group).
extern thread_local int t_group;

}  // namespace store_parts

// A file opened with its entries aside that no use has moved yet.
bool entries_recorded(const DataFile &f);
// A record's key in index idx, for a store whose records hold integers
// most significant byte first when big.
Bytes file_key(const DataFile &f, int idx, const Bytes &rec, bool big);
bool null_key(const IndexDef &x, const Bytes &k);
// Whether a record belongs to index i (its condition, when it has one).
bool member(const DataFile &f, size_t i, const Bytes &rec);
}  // namespace vexelsrv
