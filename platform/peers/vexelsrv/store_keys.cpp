// vexel-standin's store: the key cache of a file's first index, kept in
// step with its writes and built from its tables or records.
#include "store_parts.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <array>
#include <deque>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include "entrymove.h"
#include "pagecache.h"
#include "cryptfile.h"
#include "walbuf.h"
#include "vexel/vxifil.h"
#include "vexel/vxsegm.h"
#include "vexel/vxcvt.h"

namespace vexelsrv {
using namespace store_parts;

namespace {
// The bytes every open file's key cache holds together, against
// kKeyCacheTotal.
std::atomic<size_t> g_key_bytes{0};
}  // namespace

void drop_keys(DataFile &f) {
  DataFile::KeyCache &c = f.keys;
  if (!c.on) return;
  g_key_bytes -= c.bytes;
  c.on = false, c.idle = 0, c.bytes = 0;
  c.table.clear();
}

namespace store_parts {

// The key cache (DataFile::keys). Its entries cost about their key, their
// image and this much of the table's own; a cache that would pass its bound
// (a large file) or take the caches of all open files past theirs is not
// kept.
constexpr size_t kKeyCacheBytes = 64u << 20;
constexpr size_t kKeyCacheTotal = 256u << 20;
constexpr size_t kKeyEntryCost = 64;

// Whether the first index is one the key cache can stand for: unique, and
// lasting (a temporary one is its owner's alone).
bool keys_eligible(const DataFile &f) {
  return !f.def.idx.empty() && !f.def.idx[0].keydup && f.temporary_from > 0 && f.db;
}

void keys_put(DataFile &f, const unsigned char *key, size_t klen, int64_t pos, const unsigned char *rec,
              size_t rlen) {
  DataFile::KeyCache &c = f.keys;
  std::optional<size_t> replaced;
  if (!c.table.put(key, klen, pos, rec, rlen, &replaced)) {
    drop_keys(f), c.refused = true;
    return;
  }
  const size_t was = replaced.value_or(0);
  const size_t now = rlen + (replaced ? 0 : klen + kKeyEntryCost);
  c.bytes += now - was;
  const size_t all = g_key_bytes += now - was;
  if (c.bytes > kKeyCacheBytes || all > kKeyCacheTotal) drop_keys(f), c.refused = true;
}
void keys_put(DataFile &f, const Bytes &key, int64_t pos, const Bytes &rec) {
  keys_put(f, key.data(), key.size(), pos, rec.data(), rec.size());
}

// The entry of key, when it is the record's at pos.
void keys_erase(DataFile &f, const Bytes &key, int64_t pos) {
  DataFile::KeyCache &c = f.keys;
  size_t len = 0;
  if (!c.table.erase(key.data(), key.size(), pos, &len)) return;
  const size_t was = key.size() + kKeyEntryCost + len;
  c.bytes -= was;
  g_key_bytes -= was;
}

// The key cache in step with f.db, built (when build) from its tables, or
// from its records while its entries are aside, if it is off and its turn
// has come: false when it is not to be used now. The caller holds f.mu.
bool keys_ready(DataFile &f, bool build);

// The key cache of a file whose entries are aside, made from its records
// in one pass, each record's first key made as the move would make it.
bool keys_from_records(DataFile &f, int64_t most, unsigned version) {
  DataFile::KeyCache &c = f.keys;
  const IndexDef &x = f.def.idx[0];
  size_t put = 0;
  int rc;
  {
    Stmt r(f.db, "SELECT pos,data FROM rec");
    while (c.on && (rc = r.step()) == SQLITE_ROW) {
      const int64_t pos = r.col_i64(0);
      const Bytes rec = r.col_blob(1);
      const Bytes k = file_key(f, 0, rec, f.big);
      if (null_key(x, k) || !member(f, 0, rec)) continue;
      if (pos < 0 || pos > most) {  // a record the table could not be sized for: left to the tables
        drop_keys(f), c.refused = true;
        return false;
      }
      keys_put(f, k.data(), k.size(), pos, rec.data(), rec.size());
      ++put;
    }
  }
  if (!c.on) return false;
  if (rc != SQLITE_DONE) {
    drop_keys(f);
    return false;
  }
  if (c.table.size() != put) {  // two records of one key: the move is to say so
    drop_keys(f), c.refused = true;
    return false;
  }
  c.built = c.table.size();
  c.version = version, c.commits = 0;
  return true;
}

bool keys_ready(DataFile &f, bool build) {
  DataFile::KeyCache &c = f.keys;
  if (!c.on && !build) return false;  // a write's question, with nothing kept: no version to ask
  if (!f.db || (!c.on && (c.refused || !keys_eligible(f)))) return false;  // none to build either
  // A group's save point begins its transaction at its first read: one
  // read begins it, so that a cache to build is built inside it.
  if (sqlite3_txn_state(f.db, nullptr) == SQLITE_TXN_NONE &&
      (!build || sqlite3_get_autocommit(f.db) || !run(f.db, "SELECT 1 FROM meta LIMIT 1") ||
       sqlite3_txn_state(f.db, nullptr) == SQLITE_TXN_NONE))
    return false;
  unsigned version = 0;
  if (sqlite3_file_control(f.db, nullptr, SQLITE_FCNTL_DATA_VERSION, &version) != SQLITE_OK) return false;
  if (c.on && version == c.version + c.commits) {
    c.version = version, c.commits = 0;
    return true;
  }
  drop_keys(f);
  if (!build || c.refused || !keys_eligible(f)) return false;
  if (c.idle++ < c.built / 4) return false;
  c.idle = 0;
  int64_t most = 0;
  {
    // The highest position bounds the number of records: a file whose
    // records could not all be kept is not read through to find it out.
    Stmt n(f.db, "SELECT max(pos) FROM rec");
    if (n.step() != SQLITE_ROW) return false;
    most = n.col_i64(0);
    if (most > 0 && (uint64_t)most > kKeyCacheBytes / ((size_t)f.def.reclen + kKeyEntryCost + 1)) {
      c.refused = true;
      return false;
    }
  }
  c.on = true;
  if (!c.table.reserve(most > 0 ? (size_t)most : 0, (size_t)f.def.reclen)) {
    drop_keys(f), c.refused = true;
    return false;
  }
  if (entries_recorded(f)) return keys_from_records(f, most, version);
  // Two passes, each over a table in the order it keeps its rows, so that
  // no row costs a search of the other table's tree: the entries first,
  // chained by their positions (which most bounds), then the records, each
  // put with the entries that name it.
  struct Pending {
    size_t key_at, key_len;
    int64_t next;  // the next entry of the same position, -1 none
  };
  std::vector<int64_t> first((size_t)std::max<int64_t>(most, 0) + 1, -1);
  std::vector<Pending> pending;
  Bytes keys;
  int rc;
  {
    Stmt e(f.db, "SELECT key,pos FROM idx0");
    while ((rc = e.step()) == SQLITE_ROW) {
      const int64_t pos = e.col_i64(1);
      const auto *k = static_cast<const unsigned char *>(sqlite3_column_blob(e.s, 0));
      const size_t klen = (size_t)sqlite3_column_bytes(e.s, 0);
      // An entry without its record, or entries that could not all be
      // kept: left to the tables.
      if (pos < 0 || pos > most || keys.size() + klen + (pending.size() + 1) * kKeyEntryCost > kKeyCacheBytes) {
        drop_keys(f), c.refused = true;
        return false;
      }
      pending.push_back(Pending{keys.size(), klen, first[(size_t)pos]});
      first[(size_t)pos] = (int64_t)pending.size() - 1;
      keys.insert(keys.end(), k, k + klen);
    }
  }
  if (rc != SQLITE_DONE) {
    drop_keys(f);
    return false;
  }
  size_t put = 0;
  {
    Stmt r(f.db, "SELECT pos,data FROM rec");
    while (c.on && (rc = r.step()) == SQLITE_ROW) {
      const int64_t pos = r.col_i64(0);
      if (pos < 0 || pos > most) continue;
      const auto *d = static_cast<const unsigned char *>(sqlite3_column_blob(r.s, 1));
      const size_t dlen = (size_t)sqlite3_column_bytes(r.s, 1);
      for (int64_t i = first[(size_t)pos]; i >= 0 && c.on; i = pending[(size_t)i].next, ++put)
        keys_put(f, keys.data() + pending[(size_t)i].key_at, pending[(size_t)i].key_len, pos, d, dlen);
    }
  }
  if (!c.on) return false;
  if (rc != SQLITE_DONE) {
    drop_keys(f);
    return false;
  }
  if (put != pending.size()) {  // entries without their records: left to the tables
    drop_keys(f), c.refused = true;
    return false;
  }
  c.built = c.table.size();
  c.version = version, c.commits = 0;
  return true;
}

}  // namespace store_parts

}  // namespace vexelsrv
