// vexel-standin's batches (see batch.h). Request layouts, in the client's
// order: the counts btotal, bavail, breturn (12 bytes); with mode 0x10000
// a start position (high word, low word) after them (a delete with it
// takes every record from there on); a key request has
// the target length (16-bit) at 12 and the target at 14; a key list (mode
// 0x400) has whole keys after the counts, as many as btotal; an insert
// has its entries after 20 bytes, as many as btotal: the record (a file
// with a variable part: a 4-byte length and the record), without 0x200000
// after a 4-byte position field.
#include "batch.h"

#include "filter.h"

#include <sqlite3.h>

#include <climits>
#include <cstring>
#include <string>

namespace vexelsrv {
namespace {

// Words in the connection's order.
uint32_t get32(const Bytes &b, size_t at, bool big) {
  if (big)
    return (uint32_t)b[at] << 24 | (uint32_t)b[at + 1] << 16 | (uint32_t)b[at + 2] << 8 | (uint32_t)b[at + 3];
  return (uint32_t)b[at] | (uint32_t)b[at + 1] << 8 | (uint32_t)b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}

void put32(Bytes &b, uint32_t v, bool big) {
  for (int i = 0; i < 4; i++) b.push_back((unsigned char)(v >> (8 * (big ? 3 - i : i))));
}

// Positions in physical order from start on, or of an index's entries
// whose key begins with prefix, in index order.
std::vector<int64_t> choose(DataFile &f, int idx, const Bytes *prefix, int64_t start) {
  std::vector<int64_t> v;
  std::lock_guard<std::mutex> lk(f.mu);
  std::string sql = idx < 0 ? "SELECT pos FROM rec WHERE pos>=?1 ORDER BY pos"
                            : "SELECT pos FROM idx" + std::to_string(idx) +
                                  " WHERE substr(key,1,?2)=?1 ORDER BY key,pos";
  sqlite3_stmt *s = nullptr;
  if (sqlite3_prepare_v2(read_db(f, idx), sql.c_str(), -1, &s, nullptr) != SQLITE_OK) return v;
  if (idx < 0) {
    sqlite3_bind_int64(s, 1, start);
  } else {
    Bytes p = prefix ? *prefix : Bytes{};
    sqlite3_bind_blob(s, 1, p.empty() ? "" : (const void *)p.data(), (int)p.size(), SQLITE_TRANSIENT);
    sqlite3_bind_int(s, 2, (int)p.size());
  }
  while (sqlite3_step(s) == SQLITE_ROW) v.push_back(sqlite3_column_int64(s, 0));
  sqlite3_finalize(s);
  return v;
}

// The positions whose records the filter passes (all without one), so
// that the counts of a batch are those of the records it returns.
std::vector<int64_t> passing(DataFile &f, Condition *filter, std::vector<int64_t> v) {
  if (!filter || v.empty()) return v;
  std::vector<std::pair<int64_t, Bytes>> recs;
  {
    std::lock_guard<std::mutex> lk(f.mu);
    sqlite3_stmt *s = nullptr;
    if (sqlite3_prepare_v2(read_db(f), "SELECT data FROM rec WHERE pos=?", -1, &s, nullptr) != SQLITE_OK) return {};
    for (int64_t p : v) {
      sqlite3_reset(s);
      sqlite3_bind_int64(s, 1, p);
      if (sqlite3_step(s) != SQLITE_ROW) continue;
      const unsigned char *d = (const unsigned char *)sqlite3_column_blob(s, 0);
      recs.emplace_back(p, Bytes(d, d + sqlite3_column_bytes(s, 0)));
    }
    sqlite3_finalize(s);
  }
  std::vector<int64_t> out;
  for (auto &r : recs)
    if (filter->match(r.second)) out.push_back(r.first);
  return out;
}

// One SQLite transaction around a batch's writes (nested inside a
// connection's transaction when it has one), so that they are not
// committed one by one.
struct Group {
  DataFile &f;
  explicit Group(DataFile &file) : f(file) { run("SAVEPOINT vxbat"); }
  ~Group() { run("RELEASE vxbat"); }
  void run(const char *sql) {
    std::lock_guard<std::mutex> lk(f.mu);
    sqlite3_exec(f.db, sql, nullptr, nullptr, nullptr);
  }
};

// The key request's target: 14 + k bytes must have arrived.
bool key_target(const Bytes &d, Bytes &t, bool big) {
  if (d.size() < 14) return false;
  int16_t k = (int16_t)(big ? d[12] << 8 | d[13] : d[12] | d[13] << 8);
  if (k < 0 || d.size() < 14 + (size_t)k) return false;
  t.assign(d.begin() + 14, d.begin() + 14 + k);
  return true;
}

}  // namespace

void Batches::emit(Store &store, State &s, int32_t room, bool big, BatchOut &o) {
  (void)store;
  const bool var = (s.f->def.filmod & 0x4) != 0;
  const size_t cap = (size_t)(room > 0 ? room : 0), reclen = (size_t)s.f->def.reclen;
  o.flags = s.records ? (0x200000 | 0x20 | (var ? 0x8 : 0)) : 0x40;
  std::lock_guard<std::mutex> lk(s.f->mu);
  // Physical order reads the records in one range scan beside the chosen
  // positions (both ascend); index order looks each one up.
  sqlite3_stmt *q = nullptr;
  if (s.records)
    sqlite3_prepare_v2(read_db(*s.f),
                       s.physical ? "SELECT pos,data FROM rec WHERE pos>=? ORDER BY pos"
                                  : "SELECT pos,data FROM rec WHERE pos=?",
                       -1, &q, nullptr);
  if (q && s.physical && s.next < s.left.size()) sqlite3_bind_int64(q, 1, s.left[s.next]);
  bool have = false;  // the scan's current row, not yet matched
  int64_t row = 0;
  while (s.next < s.left.size()) {
    const int64_t pos = s.left[s.next];
    const unsigned char *data = nullptr;
    size_t len = 0;
    if (q) {
      if (s.physical) {
        while (!have || row < pos) {
          have = true;
          row = sqlite3_step(q) == SQLITE_ROW ? sqlite3_column_int64(q, 0) : INT64_MAX;
          if (row == INT64_MAX) break;
        }
      } else {
        sqlite3_reset(q);
        sqlite3_bind_int64(q, 1, pos);
        row = sqlite3_step(q) == SQLITE_ROW ? pos : -1;
      }
      if (row != pos) {  // deleted since the batch began
        s.next++;
        continue;
      }
      data = (const unsigned char *)sqlite3_column_blob(q, 1);
      len = (size_t)sqlite3_column_bytes(q, 1);
    }
    const size_t body = s.records ? (var ? len : reclen) : 0;
    const size_t need = 4 + (s.records && var ? 4 : 0) + body;
    if (o.out.size() + need > cap) break;
    put32(o.out, (uint32_t)pos, big);
    if (s.records && var) put32(o.out, (uint32_t)len, big);
    if (s.records) {
      size_t at = o.out.size();
      o.out.resize(at + body, 0);
      if (len) std::memcpy(&o.out[at], data, len < body ? len : body);
    }
    have = false;
    s.next++;
    o.ret++;
  }
  if (q) sqlite3_finalize(q);
  o.total = s.total;
  o.avail = (int32_t)(s.left.size() - s.next);
  if (!o.ret && o.avail) o.err = kTooSmall;  // not even one entry fits
  else if (!o.ret) o.err = kNotFound;
}

void Batches::run(Store &store, Txn &txn, int conn, const std::shared_ptr<DataFile> &f, int idx,
                  const BatchIn &in, BatchOut &o) {
  const Bytes &d = *in.data;
  const int kind = in.md & 7;
  switch (kind) {
  case 1:  // cancel
    list_.erase(current_);
    return;
  case 2: {  // next
    auto it = list_.find(current_);
    if (it == list_.end()) {
      o.err = kNotFound;
      return;
    }
    emit(store, it->second, in.room, in.big, o);
    return;
  }
  case 3: {  // start: physical order from a position, or a key prefix of an index
    State s;
    s.f = f;
    s.records = (in.lg & 0x200000) != 0;
    if (idx < 0 || (in.lg & 0x800)) {
      s.physical = true;
      int64_t start = 0;
      if (in.lg & 0x10000) {
        if (d.size() < 20) {
          o.err = 749;
          return;
        }
        start = (int64_t)get32(d, 12, in.big) << 32 | get32(d, 16, in.big);
      }
      s.left = passing(*f, in.filter, choose(*f, -1, nullptr, start));
    } else {
      Bytes t;
      if (!key_target(d, t, in.big)) {
        o.err = 749;
        return;
      }
      if (in.big) Store::native_key(f->def.idx[(size_t)idx], t);
      s.left = passing(*f, in.filter, choose(*f, idx, &t, 0));
    }
    s.total = (int32_t)s.left.size();
    State &kept = list_[current_] = std::move(s);
    emit(store, kept, in.room, in.big, o);
    return;
  }
  case 4: {  // delete: all, a list of whole keys, or a key prefix
    if (!store.writable(conn, *f)) {
      o.err = kBadWrite;
      return;
    }
    WriteGate gate;
    if (int e = txn.before_write(f, gate)) {
      o.err = e;
      return;
    }
    std::vector<int64_t> gone;
    if (in.lg & 0x10000) {  // every record from the start position on
      if (d.size() < 20) {
        o.err = 749;
        return;
      }
      gone = passing(*f, in.filter, choose(*f, -1, nullptr, (int64_t)get32(d, 12, in.big) << 32 | get32(d, 16, in.big)));
    } else if (idx >= 0 && (in.md & 0x400)) {
      const IndexDef &x = f->def.idx[(size_t)idx];
      size_t klen = (size_t)x.keylen;
      int32_t n = d.size() >= 12 ? (int32_t)get32(d, 0, in.big) : -1;
      if (n < 0 || !klen || d.size() < 12 + (size_t)n * klen) {
        o.err = 749;
        return;
      }
      for (int32_t i = 0; i < n; i++) {
        Bytes key(d.begin() + 12 + (long)(i * klen), d.begin() + 12 + (long)((i + 1) * klen));
        if (in.big) Store::native_key(x, key);
        Cursor c;
        if (store.find(*f, idx, Op::Eq, key, Cursor{}, c) == kOk) gone.push_back(c.pos);
      }
      gone = passing(*f, in.filter, std::move(gone));
    } else if (idx >= 0) {
      Bytes t;
      if (!key_target(d, t, in.big)) {
        o.err = 749;
        return;
      }
      if (in.big) Store::native_key(f->def.idx[(size_t)idx], t);
      gone = passing(*f, in.filter, choose(*f, idx, &t, 0));
    } else {
      o.err = 116;
      return;
    }
    for (int64_t p : gone)
      if (store.locked_by_other(conn, *f, p)) {
        o.err = kNoLock;
        return;
      }
    Group g(*f);
    for (int64_t p : gone)
      if (store.erase(*f, p) == kOk) o.ret++;
    o.total = o.ret;
    return;
  }
  case 6: {  // insert: the entries after the 20-byte head
    // An entry: without 0x200000 a (zero) 4-byte position field; for a
    // file with a variable part a 4-byte length, then the record; else
    // the record of the fixed length.
    const bool var = (f->def.filmod & 0x4) != 0;
    const size_t pre = (in.lg & 0x200000) ? 0 : 4, reclen = (size_t)(f->def.reclen > 0 ? f->def.reclen : 0);
    int32_t n = d.size() >= 20 ? (int32_t)get32(d, 0, in.big) : -1;
    std::vector<Bytes> recs;
    size_t at = 20;
    for (int32_t i = 0; n > 0 && i < n; i++) {
      if (d.size() < at + pre + (var ? 4 : 0)) break;
      at += pre;
      size_t len = reclen;
      if (var) {
        int32_t l = (int32_t)get32(d, at, in.big);
        if (l < 0) break;
        len = (size_t)l, at += 4;
      }
      if (!len || d.size() - at < len) break;
      recs.emplace_back(d.begin() + (long)at, d.begin() + (long)(at + len));
      at += len;
    }
    if (n < 0 || (!var && !reclen) || recs.size() != (size_t)n) {  // more announced than sent
      o.err = 749;
      return;
    }
    if (!store.writable(conn, *f)) {
      o.err = kBadWrite;
      return;
    }
    WriteGate gate;
    if (int e = txn.before_write(f, gate)) {
      o.err = e;
      return;
    }
    Group g(*f);
    for (Bytes &rec : recs) {
      int64_t pos = 0;
      int bad = -1;
      if (in.stamp) in.stamp(rec);
      if (int e = store.add(*f, rec, pos, bad)) {
        o.err = e;
        break;
      }
      o.ret++;
    }
    o.total = o.ret;
    return;
  }
  default:
    o.err = 116;
  }
}

}  // namespace vexelsrv
