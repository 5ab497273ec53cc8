// vexel-standin's store: finds and walks in an index, and the key-level
// calls (key counts, entries added and dropped, prefix sets).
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

// The text of a find's statement in index idx: by kind, the key searches
// (the Op's number, Eq to Last) and the walks, stepped on (kWalkNext,
// kWalkPrev) or of one row (with LIMIT 1). The record row joins the entry
// (a left join: the entry leads and is found as alone), so that the read
// of the record that follows takes its image without a statement of its
// own. Built once per thread and index: a find runs for every READ, and
// the statement cache is looked up by this text.
enum FindKind { kWalkNext = (int)Op::Next, kWalkPrev, kWalkNext1, kWalkPrev1, kFindKinds };
static std::string make_find_sql(const std::string &table, int kind) {
  const std::string sel = "SELECT i.key,i.pos,r.data FROM " + table + " AS i LEFT JOIN rec AS r ON r.pos=i.pos";
  const char *next = " WHERE i.key>?1 OR (i.key=?1 AND i.pos>?2) ORDER BY i.key,i.pos";
  const char *prev = " WHERE i.key<?1 OR (i.key=?1 AND i.pos<?2) ORDER BY i.key DESC,i.pos DESC";
  switch (kind) {
  case (int)Op::Eq: return sel + " WHERE i.key=?1 ORDER BY i.pos LIMIT 1";
  case (int)Op::Ge: return sel + " WHERE i.key>?1 OR (i.key=?1 AND i.pos>=?2) ORDER BY i.key,i.pos LIMIT 1";
  case (int)Op::Gt: return sel + next + " LIMIT 1";
  case (int)Op::Le: return sel + " WHERE i.key<?1 OR (i.key=?1 AND i.pos<=?2) ORDER BY i.key DESC,i.pos DESC LIMIT 1";
  case (int)Op::Lt: return sel + prev + " LIMIT 1";
  case (int)Op::First: return sel + " ORDER BY i.key,i.pos LIMIT 1";
  case (int)Op::Last: return sel + " ORDER BY i.key DESC,i.pos DESC LIMIT 1";
  case kWalkNext: return sel + next;
  case kWalkPrev: return sel + prev;
  case kWalkNext1: return sel + next + " LIMIT 1";
  default: return sel + prev + " LIMIT 1";  // kWalkPrev1
  }
}
static const std::string &find_sql(size_t idx, int kind) { return index_sql<kFindKinds, make_find_sql>(idx, kind); }

// The entry after (next) or before cur in index idx, with its record's
// image kept for the read that follows. Inside a write group the
// statement stays on the entry it answered (f.walk), and a next find in
// the same direction from that entry steps it on; the caller holds f.mu.
static int walk_find(DataFile &f, int idx, bool next, const Cursor &cur, Cursor &out) {
  sqlite3 *db = read_db(f, idx);
  DataFile::Walk &w = f.walk;
  // The entry a step answered, its record's image kept for the read.
  // (A step inside the snapshot the walk holds leaves the file's version
  // as it was: it is looked up once per step.)
  auto take = [&](sqlite3_stmt *s, std::optional<uint32_t> version) {
    const unsigned char *k = (const unsigned char *)sqlite3_column_blob(s, 0);
    out.valid = true, out.key.assign(k, k + sqlite3_column_bytes(s, 0)), out.pos = sqlite3_column_int64(s, 1);
    keep_seen(f, db, out.pos, (const unsigned char *)sqlite3_column_blob(s, 2), sqlite3_column_bytes(s, 2), version);
  };
  const bool on = w.s && w.live && db == f.db && w.idx == idx && w.next == next && w.group == t_group &&
                  w.pos == cur.pos && w.key == cur.key && w.changes == sqlite3_total_changes64(db) &&
                  w.version == file_version(db);
  if (!on) {
    end_walk(f);
    const bool keep = t_group && db == f.db;  // a walk is kept only inside a group, on f.db
    const int kind = next ? keep ? kWalkNext : kWalkNext1 : keep ? kWalkPrev : kWalkPrev1;
    bool cached = false;
    sqlite3_stmt *s = stmt_take(db, find_sql((size_t)idx, kind), cached);
    if (!s) return kNotFound;
    sqlite3_bind_blob(s, 1, cur.key.empty() ? "" : (const void *)cur.key.data(), (int)cur.key.size(),
                      SQLITE_TRANSIENT);
    sqlite3_bind_int64(s, 2, cur.pos);
    if (!keep) {
      int e = kNotFound;
      if (sqlite3_step(s) == SQLITE_ROW) take(s, std::nullopt), e = kOk;
      stmt_give(s, cached);
      return e;
    }
    w.s = s, w.cached = cached, w.idx = idx, w.next = next, w.group = t_group;
  }
  if (sqlite3_step(w.s) != SQLITE_ROW) {
    end_walk(f);
    return kNotFound;
  }
  const uint32_t version = file_version(db);
  take(w.s, version);
  w.key = out.key, w.pos = out.pos;
  w.changes = sqlite3_total_changes64(db), w.version = version;
  w.live = w.version != 0;
  return kOk;
}

// The cursor of a kept entry, its record's image kept for the read that
// follows; only after keys_ready said yes, so that the file's version is
// the one it has just read. The caller holds f.mu.
static void take_kept(DataFile &f, const KeyTable::Hit &hit, Bytes key, Cursor &out) {
  out.valid = true, out.pos = hit.pos, out.key = std::move(key);
  const uint32_t version = sqlite3_get_autocommit(f.db) ? 0 : f.keys.version + 1;  // as file_version counts
  keep_seen(f, f.db, out.pos, hit.image, (int)hit.len, version);
}

// Whether the key cache answers the first index's walks now: kept, on
// f.db and in key order (made at once while the entries are aside, since
// the tables cannot answer then without a move).
static bool keys_walkable(DataFile &f) {
  return read_db(f, 0) == f.db && keys_ready(f, false) && f.keys.table.in_order(entries_recorded(f));
}

// A step of a walk in the first index answered by the key cache while it
// is kept and in key order, as walk_find would answer it: kOk or
// kNotFound, or -1 when the tables are to answer. The caller holds f.mu.
static int keys_step(DataFile &f, bool next, const Cursor &cur, Cursor &out) {
  if (!keys_walkable(f)) return -1;
  end_walk(f);
  KeyTable::Hit hit;
  const unsigned char *key = nullptr;
  size_t klen = 0;
  if (!f.keys.table.step(cur.key.data(), cur.key.size(), cur.pos, next, hit, &key, &klen)) return kNotFound;
  take_kept(f, hit, Bytes(key, key + klen), out);
  return kOk;
}

// The first or last entry of the first index, as keys_step answers a
// step.
static int keys_edge(DataFile &f, bool first, Cursor &out) {
  if (!keys_walkable(f)) return -1;
  end_walk(f);
  KeyTable::Hit hit;
  const unsigned char *key = nullptr;
  size_t klen = 0;
  if (!f.keys.table.edge(first, hit, &key, &klen)) return f.keys.table.size() ? -1 : kNotFound;
  take_kept(f, hit, Bytes(key, key + klen), out);
  return kOk;
}

int Store::find(DataFile &f, int idx, Op op, const Bytes &target, const Cursor &cur, Cursor &out) {
  std::lock_guard<std::mutex> lk(f.mu);
  out = Cursor{};
  // A file opened with its entries aside is answered by the key cache,
  // made from its records, as long as it can; the tables are used only
  // once the entries have moved.
  const bool aside = entries_recorded(f);
  if (!aside && !settle_pending(f)) return kOpenFail;
  auto settled = [&] { return !aside || settle_pending(f); };
  if (idx < 0) {
    // Physical order: by position.
    const char *sql = nullptr;
    switch (op) {
    case Op::First: sql = "SELECT pos,data FROM rec ORDER BY pos LIMIT 1"; break;
    case Op::Last: sql = "SELECT pos,data FROM rec ORDER BY pos DESC LIMIT 1"; break;
    case Op::Next: sql = "SELECT pos,data FROM rec WHERE pos>? ORDER BY pos LIMIT 1"; break;
    case Op::Prev: sql = "SELECT pos,data FROM rec WHERE pos<? ORDER BY pos DESC LIMIT 1"; break;
    default: return kNotFound;
    }
    if ((op == Op::Next || op == Op::Prev) && !cur.valid) return kNoRecord;
    sqlite3 *db = read_db(f);
    Stmt q(db, sql);
    if (op == Op::Next || op == Op::Prev) q.i64(1, cur.pos);
    if (q.step() != SQLITE_ROW) return kNotFound;
    out.valid = true, out.pos = q.col_i64(0);
    keep_seen(f, db, out.pos, (const unsigned char *)sqlite3_column_blob(q.s, 1), sqlite3_column_bytes(q.s, 1));
    return kOk;
  }
  if ((size_t)idx >= f.def.idx.size()) return kNotFound;
  const IndexDef &x = f.def.idx[(size_t)idx];
  Bytes tk(target.begin(), target.begin() + (long)std::min(target.size(), (size_t)key_part(x)));
  tk.resize((size_t)key_part(x), 0);
  bool bind_key = true;
  int64_t tp = 0;
  switch (op) {
  case Op::Eq: break;
  case Op::Ge: tp = suffix_pos(x, target, 0); break;
  case Op::Gt: tp = suffix_pos(x, target, INT64_MAX); break;
  case Op::Le: tp = suffix_pos(x, target, INT64_MAX); break;
  case Op::Lt: tp = suffix_pos(x, target, 0); break;
  case Op::First:
  case Op::Last: bind_key = false; break;
  case Op::Next:
  case Op::Prev:
    if (!cur.valid) return kNoRecord;
    if (idx == 0) {
      const int e = keys_step(f, op == Op::Next, cur, out);
      if (e >= 0) return e;
    }
    if (!settled()) return kOpenFail;
    return walk_find(f, idx, op == Op::Next, cur, out);
  }
  if (idx == 0 && (op == Op::First || op == Op::Last)) {
    const int e = keys_edge(f, op == Op::First, out);
    if (e >= 0) return e;
  }
  end_walk(f);
  sqlite3 *db = read_db(f, idx);
  if (op == Op::Eq && idx == 0 && db == f.db && keys_ready(f, true)) {
    KeyTable::Hit hit;
    if (!f.keys.table.find(tk.data(), tk.size(), hit)) return kNotFound;
    take_kept(f, hit, std::move(tk), out);
    return kOk;
  }
  if (!settled()) return kOpenFail;
  Stmt q(db, find_sql((size_t)idx, (int)op));
  // The key is bound where it lies (tk outlives q); an equal search has no
  // position to bind, and the entry it finds holds the very key it sought.
  if (bind_key) {
    q.blob_in_place(1, tk);
    if (op != Op::Eq) q.i64(2, tp);
  }
  if (q.step() != SQLITE_ROW) return kNotFound;
  out.valid = true, out.pos = q.col_i64(1);
  out.key = op == Op::Eq ? std::move(tk) : q.col_blob(0);
  keep_seen(f, db, out.pos, (const unsigned char *)sqlite3_column_blob(q.s, 2), sqlite3_column_bytes(q.s, 2));
  return kOk;
}

bool serial_field(const FileDef &def, int &off, int &len) {
  for (auto &x : def.idx)
    for (auto &s : x.segs)
      if ((s.mode & 0xF) == VXSEG_SRLSEG && s.mode < 0x100) {
        off = s.off, len = s.len;
        return off >= 0 && len > 0 && off + len <= def.reclen;
      }
  return false;
}

int64_t Store::range_count(DataFile &f, int idx, const Bytes &lo, const Bytes &hi) {
  std::lock_guard<std::mutex> lk(f.mu);
  if (!settle_pending(f)) return 0;
  if (idx < 0 || (size_t)idx >= f.def.idx.size()) return 0;
  size_t kp = (size_t)key_part(f.def.idx[(size_t)idx]);
  Bytes l(lo.begin(), lo.begin() + (long)std::min(lo.size(), kp)), h(hi.begin(), hi.begin() + (long)std::min(hi.size(), kp));
  Stmt q(read_db(f, idx), "SELECT count(*) FROM " + idx_table((size_t)idx) + " WHERE key>=?1 AND key<=?2");
  q.blob(1, l).blob(2, h);
  return q.step() == SQLITE_ROW ? q.col_i64(0) : 0;
}

static Bytes key_of(const IndexDef &x, const Bytes &key) {
  size_t kp = (size_t)key_part(x);
  Bytes k(key.begin(), key.begin() + (long)std::min(key.size(), kp));
  k.resize(kp, 0);
  return k;
}

int Store::add_key(DataFile &f, int idx, const Bytes &key, int64_t pos) {
  std::lock_guard<std::mutex> lk(f.mu);
  if (!settle_pending(f)) return kOpenFail;
  if (idx == 0) drop_keys(f);
  if (idx < 0 || (size_t)idx >= f.def.idx.size()) return kNotFound;
  const IndexDef &x = f.def.idx[(size_t)idx];
  Bytes k = key_of(x, key);
  std::string t = idx_table((size_t)idx);
  if (!x.keydup) {
    Stmt q(f.db, entry_sql((size_t)idx, kUniqueCheck));
    q.blob(1, k);
    if (q.step() == SQLITE_ROW) return kDupKey;
  }
  Stmt q(f.db, "INSERT OR IGNORE INTO " + t + "(key,pos) VALUES(?,?)");
  q.blob(1, k).i64(2, pos);
  if (q.step() != SQLITE_DONE) return kOpenFail;
  return sqlite3_changes(f.db) ? kOk : kDupKey;
}

int Store::del_key(DataFile &f, int idx, const Bytes &key, int64_t &pos) {
  std::lock_guard<std::mutex> lk(f.mu);
  if (!settle_pending(f)) return kOpenFail;
  if (idx == 0) drop_keys(f);
  if (idx < 0 || (size_t)idx >= f.def.idx.size()) return kNotFound;
  Bytes k = key_of(f.def.idx[(size_t)idx], key);
  std::string t = idx_table((size_t)idx);
  if (pos < 0) {
    Stmt q(f.db, "SELECT pos FROM " + t + " WHERE key=? ORDER BY pos LIMIT 1");
    q.blob(1, k);
    if (q.step() != SQLITE_ROW) return kNotFound;
    pos = q.col_i64(0);
  }
  Stmt d(f.db, entry_sql((size_t)idx, kEntryDrop));
  d.blob(1, k).i64(2, pos).step();
  return sqlite3_changes(f.db) ? kOk : kNotFound;
}

int64_t Store::key_count(DataFile &f, int idx, bool distinct) {
  std::lock_guard<std::mutex> lk(f.mu);
  const bool every_record = !f.def.idx.empty() && !f.def.idx[0].nulkey && (f.belongs.empty() || !f.belongs[0]);
  if (idx == 0 && entries_recorded(f) && every_record && !(distinct && f.def.idx[0].keydup)) {
    // Every record has its one entry, aside or not (as every open asks).
    Stmt q(read_db(f, 0), "SELECT count(*) FROM rec");
    return q.step() == SQLITE_ROW ? q.col_i64(0) : 0;
  }
  if (!settle_pending(f)) return 0;
  if (idx < 0 || (size_t)idx >= f.def.idx.size()) return 0;
  Stmt q(read_db(f, idx), std::string(distinct ? "SELECT count(DISTINCT key) FROM " : "SELECT count(*) FROM ") +
                   idx_table((size_t)idx));
  return q.step() == SQLITE_ROW ? q.col_i64(0) : 0;
}

int64_t Store::prefix_count(DataFile &f, int idx, int len) {
  std::lock_guard<std::mutex> lk(f.mu);
  if (!settle_pending(f)) return 0;
  if (idx < 0 || (size_t)idx >= f.def.idx.size() || len <= 0) return 0;
  Stmt q(read_db(f, idx), "SELECT count(DISTINCT substr(key,1,?1)) FROM " + idx_table((size_t)idx));
  q.i64(1, len);
  return q.step() == SQLITE_ROW ? q.col_i64(0) : 0;
}

int Store::nth_key(DataFile &f, int idx, const Bytes &key, int64_t n, Cursor &out) {
  std::lock_guard<std::mutex> lk(f.mu);
  out = Cursor{};
  if (!settle_pending(f)) return kOpenFail;
  if (idx < 0 || (size_t)idx >= f.def.idx.size()) return kNotFound;
  Bytes k = key_of(f.def.idx[(size_t)idx], key);
  std::string t = idx_table((size_t)idx);
  Stmt q(read_db(f, idx), n >= 0 ? "SELECT key,pos FROM " + t + " WHERE key>=?1 ORDER BY key,pos LIMIT 1 OFFSET ?2"
                      : "SELECT key,pos FROM " + t + " WHERE key<?1 ORDER BY key DESC,pos DESC LIMIT 1 OFFSET ?2");
  q.blob(1, k).i64(2, n >= 0 ? n : -n - 1);
  if (q.step() != SQLITE_ROW) return kNotFound;
  out.valid = true, out.key = q.col_blob(0), out.pos = q.col_i64(1);
  return kOk;
}

int Store::set_find(DataFile &f, int idx, const Bytes &prefix, Op op, const Cursor &cur, Cursor &out) {
  std::lock_guard<std::mutex> lk(f.mu);
  out = Cursor{};
  if (!settle_pending(f)) return kOpenFail;
  if (idx < 0 || (size_t)idx >= f.def.idx.size()) return kNotFound;
  std::string t = idx_table((size_t)idx), w = "substr(key,1,?2)=?1";
  std::string sql;
  switch (op) {
  case Op::First: sql = "SELECT key,pos FROM " + t + " WHERE " + w + " ORDER BY key,pos LIMIT 1"; break;
  case Op::Last: sql = "SELECT key,pos FROM " + t + " WHERE " + w + " ORDER BY key DESC,pos DESC LIMIT 1"; break;
  case Op::Next:
    sql = "SELECT key,pos FROM " + t + " WHERE " + w + " AND (key>?3 OR (key=?3 AND pos>?4)) ORDER BY key,pos LIMIT 1";
    break;
  case Op::Prev:
    sql = "SELECT key,pos FROM " + t + " WHERE " + w +
          " AND (key<?3 OR (key=?3 AND pos<?4)) ORDER BY key DESC,pos DESC LIMIT 1";
    break;
  default: return kNotFound;
  }
  if ((op == Op::Next || op == Op::Prev) && !cur.valid) return kNoRecord;
  Stmt q(read_db(f, idx), sql);
  q.blob(1, prefix).i64(2, (int64_t)prefix.size());
  if (op == Op::Next || op == Op::Prev) q.blob(3, cur.key).i64(4, cur.pos);
  if (q.step() != SQLITE_ROW) return kNotFound;
  out.valid = true, out.key = q.col_blob(0), out.pos = q.col_i64(1);
  return kOk;
}

int Store::set_mid(DataFile &f, int idx, const Bytes &prefix, Cursor &out) {
  std::lock_guard<std::mutex> lk(f.mu);
  out = Cursor{};
  if (!settle_pending(f)) return kOpenFail;
  if (idx < 0 || (size_t)idx >= f.def.idx.size()) return kNotFound;
  std::string t = idx_table((size_t)idx), w = " WHERE substr(key,1,?2)=?1";
  Stmt c(read_db(f, idx), "SELECT count(*) FROM " + t + w);
  c.blob(1, prefix).i64(2, (int64_t)prefix.size());
  int64_t n = c.step() == SQLITE_ROW ? c.col_i64(0) : 0;
  if (n <= 0) return kNotFound;
  Stmt q(read_db(f, idx), "SELECT key,pos FROM " + t + w + " ORDER BY key,pos LIMIT 1 OFFSET ?3");
  q.blob(1, prefix).i64(2, (int64_t)prefix.size()).i64(3, (n - 1) / 2);
  if (q.step() != SQLITE_ROW) return kNotFound;
  out.valid = true, out.key = q.col_blob(0), out.pos = q.col_i64(1);
  return kOk;
}

}  // namespace vexelsrv
