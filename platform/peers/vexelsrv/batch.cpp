// vexel-standin's batches (see batch.h). Request layouts, in the client's
// order: the counts btotal, bavail, breturn (12 bytes); with mode 0x10000
// a start position (high word, low word) after them (a delete with it
// takes every record from there on); a key request has
// the target length (16-bit) at 12 and the target at 14; a key list (mode
// 0x400) has whole keys after the counts, as many as btotal; an insert
// has its entries after 20 bytes, as many as btotal: the record (a file
// with a variable part: a 4-byte length and the record), without 0x200000
// after a 4-byte position field (8 bytes for a huge-file set). The entry
// count of inserts and updates is the head's third word.
//
// The extended request (call mode 0x2000000) carries its own mode, and a
// key, a filter text, a range (lower and upper whole key, one 32-bit
// operator a segment) and a field mask, as the engine client packs it.
#include "batch.h"

#include "batchreq.h"
#include "filter.h"
#include "range.h"
#include "vexel/vxcvt.h"
#include "vexel/vxifil.h"
#include "vexel/vxschema.h"

#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

namespace vexelsrv {
namespace {

constexpr int kBatchEnded = 426;  // a close of a batch that had ended
constexpr int kBatchDone = 428;   // a further block with nothing left
constexpr int kBatchRoom = 429;   // not one entry fits: bavail the room needed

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
  if (!settle_pending(f)) return v;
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

// The index's entries whose key begins with prefix and lies in the range
// (none: every one), in index order.
std::vector<int64_t> choose_in_range(DataFile &f, int idx, const Bytes &prefix, const KeyRange *range) {
  std::vector<int64_t> v;
  const IndexDef &x = f.def.idx[(size_t)idx];
  std::lock_guard<std::mutex> lk(f.mu);
  if (!settle_pending(f)) return v;
  std::string sql = "SELECT key,pos FROM idx" + std::to_string(idx) + " ORDER BY key,pos";
  sqlite3_stmt *s = nullptr;
  if (sqlite3_prepare_v2(read_db(f, idx), sql.c_str(), -1, &s, nullptr) != SQLITE_OK) return v;
  while (sqlite3_step(s) == SQLITE_ROW) {
    const unsigned char *k = (const unsigned char *)sqlite3_column_blob(s, 0);
    Bytes key(k, k + sqlite3_column_bytes(s, 0));
    if (key.size() < prefix.size() || !std::equal(prefix.begin(), prefix.end(), key.begin())) continue;
    if (range && !in_range(x, *range, key)) continue;
    v.push_back(sqlite3_column_int64(s, 1));
  }
  sqlite3_finalize(s);
  return v;
}

// The range of an extended request as a KeyRange of index x: the first
// nsegs segments of the lower and upper whole keys.
int extended_range(const IndexDef &x, const Extended &e, bool big, KeyRange &out) {
  Bytes block;
  for (uint32_t op : e.ops) put32(block, op, big);
  size_t vlen = 0;
  for (int i = 0; i < e.nsegs && (size_t)i < x.segs.size(); i++) vlen += (size_t)std::max(x.segs[(size_t)i].len, 0);
  if (e.target.size() < vlen) return 749;
  block.insert(block.end(), e.target.begin(), e.target.begin() + (long)vlen);
  if (e.utarget.size() >= vlen) block.insert(block.end(), e.utarget.begin(), e.utarget.begin() + (long)vlen);
  else block.insert(block.end(), vlen, 0);
  return parse_range(x, e.nsegs, true, big, block, out);
}

}  // namespace

bool Batches::masked_entry(const State &s, const Bytes &rec, bool big, Bytes &out) {
  out.clear();
  const auto *mp = reinterpret_cast<const ConvMap *>(s.schema.data());
  Bytes copy(rec);
  auto field = [&](int32_t no, int32_t &ln, int32_t &kind) -> const unsigned char * {
    int32_t var = 0;
    ln = 0, kind = 0;
    unsigned char *fa = vxfldadr(copy.data(), mp, &ln, &var, (int32_t)copy.size(), s.f->def.reclen, no, &kind);
    if (!fa || fa < copy.data() || fa > copy.data() + copy.size()) return nullptr;
    return fa;
  };
  const unsigned char *nulls = nullptr;
  int32_t nullen = 0;
  if (s.nulfld >= 0) {
    int32_t kind = 0;
    nulls = field(s.nulfld, nullen, kind);
  }
  size_t masked = 0, rowid = 0;
  for (const State::Masked &m : s.mask) m.kind == 0 ? masked++ : m.kind == 2 ? rowid++ : 0;
  size_t bitmap_at = SIZE_MAX;
  size_t i = 0;  // the masked field's place in the bitmap
  for (const State::Masked &m : s.mask) {
    if (m.kind == 1) {
      bitmap_at = out.size();
      out.resize(out.size() + (masked + rowid + 8) / 8, 0);
      continue;
    }
    int32_t ln = 0, kind = 0;
    const unsigned char *fa = field(m.fieldno, ln, kind);
    if (!fa) return false;
    const size_t left = (size_t)(copy.data() + copy.size() - fa);
    size_t n = (size_t)std::max(ln, 0);
    if (m.kind == 0) {
      const bool null = nulls && m.bitnum >= 0 && m.bitnum / 8 < nullen && (nulls[m.bitnum / 8] >> (m.bitnum % 8)) & 1;
      if (null && bitmap_at != SIZE_MAX && bitmap_at + i / 8 < out.size()) out[bitmap_at + i / 8] |= (unsigned char)(1u << (i % 8));
      i++;
      if (kind == VX_STRING) {  // up to and with its zero
        const void *z = std::memchr(fa, 0, left);
        n = z ? (size_t)((const unsigned char *)z - fa) + 1 : left;
      } else if (kind == VX_PSTRING || kind == VX_2STRING || kind == VX_4STRING || kind == VX_JSON) {
        // after its length prefix, in the record's order
        const size_t p = kind == VX_PSTRING ? 1 : kind == VX_2STRING ? 2 : 4;
        if (left < p) return false;
        uint32_t v = 0;
        for (size_t k = 0; k < p; k++) v |= (uint32_t)fa[big ? p - 1 - k : k] << (8 * k);
        n = p + v;
      }
    }
    if (n > left) return false;
    out.insert(out.end(), fa, fa + n);
  }
  return true;
}

void Batches::emit(Store &store, State &s, int32_t room, bool big, BatchOut &o) {
  (void)store;
  const bool var = (s.f->def.filmod & 0x4) != 0;
  const size_t cap = (size_t)(room > 0 ? room : 0), reclen = (size_t)s.f->def.reclen;
  o.flags = s.records ? (0x200000 | 0x20 | (var || !s.mask.empty() ? 0x8 : 0)) : 0x40;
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
  size_t first_need = 0;  // the room the next entry needs, when not even it fits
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
    Bytes masked;
    if (s.records && !s.mask.empty()) {
      if (!masked_entry(s, Bytes(data, data + len), big, masked)) {
        o.err = 749;
        break;
      }
      data = masked.data(), len = masked.size();
    }
    const bool lenword = s.records && (var || !s.mask.empty());
    const size_t body = s.records ? (lenword ? len : reclen) : 0;
    const size_t need = (s.huge ? 8 : 4) + (lenword ? 4 : 0) + body;
    if (o.out.size() + need > cap) {
      if (!o.ret) first_need = need;
      break;
    }
    if (s.huge) put32(o.out, (uint32_t)((uint64_t)pos >> 32), big);
    put32(o.out, (uint32_t)pos, big);
    if (lenword) put32(o.out, (uint32_t)len, big);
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
  if (o.err) return;
  o.total = s.total;
  o.avail = (int32_t)(s.left.size() - s.next);
  if (!o.ret && o.avail && first_need) {  // not even one entry fits: the room it needs
    o.err = kBatchRoom;
    o.avail = first_need > INT32_MAX ? INT32_MAX : (int32_t)first_need;
  }
}

void Batches::run(Store &store, Txn &txn, int conn, const std::shared_ptr<DataFile> &f, int idx,
                  const BatchIn &in, BatchOut &o) {
  const Bytes &d = *in.data;
  uint32_t lg = in.lg;
  Extended x;
  const bool ext = lg == 0x2000000;
  if (ext) {
    if (int e = parse_extended(d, in.big, in.marker, x)) {
      o.err = e;
      return;
    }
    lg = x.mode;
  }
  const int kind = ext ? (int)(x.mode & 7) : in.md & 7;
  if (ext && kind != 1 && kind != 2 && kind != 3) {  // the extended form reads only
    o.err = 116;
    return;
  }
  switch (kind) {
  case 1: {  // close: 426 when the batch had ended (or was none)
    auto it = list_.find(current_);
    const bool live = it != list_.end() && it->second.next < it->second.left.size();
    list_.erase(current_);
    if (!live) o.err = kBatchEnded;
    return;
  }
  case 2: {  // next: 428 when nothing is left
    auto it = list_.find(current_);
    if (it == list_.end() || it->second.next >= it->second.left.size()) {
      o.err = kBatchDone;
      return;
    }
    emit(store, it->second, in.room, in.big, o);
    return;
  }
  case 3: {  // start: physical order from a position, or a key prefix of an index
    State s;
    s.f = f;
    s.huge = in.huge;
    // 0x20 asks for the records with their positions; so does 0x200000
    // with the key-request or physical bit (the older form); 0x200000
    // alone (the record API's lean form) returns positions only.
    s.records = (lg & 0x20) || ((lg & 0x200000) && (lg & 0x900));
    if (ext && !x.mask.empty()) {
      Bytes names;
      if (!file_schema(*f, s.schema, names)) {
        o.err = 596;
        return;
      }
      // The schema's names: each its entry's length (one byte counting
      // itself and the zero), the name and a zero, in field order.
      std::vector<std::string> fields;
      for (size_t at = 0; at < names.size() && names[at] >= 2 && at + names[at] <= names.size(); at += names[at])
        fields.emplace_back((const char *)&names[at + 1], names[at] - 2);
      std::vector<int32_t> bit(fields.size(), -1);
      int32_t user = 0;
      for (size_t i = 0; i < fields.size(); i++) {
        if (fields[i] == "$NULFLD$") s.nulfld = (int32_t)i;
        else if (fields[i] != "$DELFLD$" && fields[i] != "$ROWID$") bit[i] = user++;
      }
      for (uint32_t m : x.mask) {
        if (m >= fields.size()) {
          o.err = 749;
          return;
        }
        State::Masked e;
        e.fieldno = (int32_t)m;
        e.kind = fields[m] == "$NULFLD$" ? 1 : fields[m] == "$ROWID$" ? 2 : 0;
        e.bitnum = bit[m];
        s.mask.push_back(e);
      }
    }
    std::shared_ptr<Condition> own;  // the request's own filter
    if (ext && !x.filter.empty()) {
      Bytes schema, names;
      if (!file_schema(*f, schema, names)) {
        o.err = 596;
        return;
      }
      if (int e = Condition::compile(schema, names, x.filter, own)) {
        o.err = e;
        return;
      }
    }
    auto pass = [&](std::vector<int64_t> v) {
      return passing(*f, own.get(), passing(*f, in.filter, std::move(v)));
    };
    if (idx < 0 || (lg & 0x800)) {
      s.physical = true;
      int64_t start = x.start;
      if ((lg & 0x10000) && !ext) {
        if (d.size() < 20) {
          o.err = 749;
          return;
        }
        start = (int64_t)get32(d, 12, in.big) << 32 | get32(d, 16, in.big);
      }
      s.left = pass(choose(*f, -1, nullptr, start));
    } else if (ext) {
      const IndexDef &xd = f->def.idx[(size_t)idx];
      KeyRange range;
      Bytes t;
      if (x.nsegs > 0) {
        if (int e = extended_range(xd, x, in.big, range)) {
          o.err = e;
          return;
        }
      } else if (!(lg & 0x20000)) {
        if (x.siglen < 0 || (size_t)x.siglen > x.target.size()) {
          o.err = 749;
          return;
        }
        t.assign(x.target.begin(), x.target.begin() + x.siglen);
        if (in.big) Store::native_key(xd, t);
      }
      s.left = pass(choose_in_range(*f, idx, t, x.nsegs > 0 ? &range : nullptr));
    } else if (lg & 0x20000) {  // the whole index
      Bytes none;
      s.left = pass(choose(*f, idx, &none, 0));
    } else {
      Bytes t;
      if (!key_target(d, t, in.big)) {
        o.err = 749;
        return;
      }
      if (in.big) Store::native_key(f->def.idx[(size_t)idx], t);
      s.left = pass(choose(*f, idx, &t, 0));
    }
    s.total = (int32_t)s.left.size();
    if (s.left.empty()) {  // an empty selection: no entries, and the batch has ended
      list_[current_] = std::move(s);
      return;
    }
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
  case 5:
  case 6: {  // update, insert: the entries after the 20-byte head
    // An insert entry: without 0x200000 a (zero) position field of 4
    // bytes (8 for a huge-file set); an update entry has none. Then for a
    // file with a variable part a 4-byte length and the record; else the
    // record of the fixed length.
    const bool var = (f->def.filmod & 0x4) != 0;
    const size_t pre = kind == 5 || (lg & 0x200000) ? 0 : (in.huge ? 8 : 4);
    const size_t reclen = (size_t)(f->def.reclen > 0 ? f->def.reclen : 0);
    int32_t n = d.size() >= 20 ? (int32_t)get32(d, 8, in.big) : -1;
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
    if (kind == 5 && idx < 0) {  // updates find their records by a key
      o.err = 116;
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
    if (kind == 5) {
      // Every entry names its record by its key in the index: all must
      // be there before any is rewritten.
      std::vector<int64_t> at_pos;
      for (const Bytes &rec : recs) {
        // The key part (a duplicate index's suffix aside): the first
        // record holding it.
        Bytes key = store.make_key(*f, idx, rec);
        std::vector<int64_t> hit = choose(*f, idx, &key, 0);
        if (hit.empty()) {
          o.err = kNotFound;
          return;
        }
        if (store.locked_by_other(conn, *f, hit[0])) {
          o.err = kNoLock;
          return;
        }
        at_pos.push_back(hit[0]);
      }
      if (in.keep) {
        std::lock_guard<std::mutex> lk(f->mu);
        sqlite3_stmt *q = nullptr;
        if (sqlite3_prepare_v2(read_db(*f), "SELECT data FROM rec WHERE pos=?", -1, &q, nullptr) == SQLITE_OK) {
          for (size_t i = 0; i < recs.size(); i++) {
            sqlite3_reset(q);
            sqlite3_bind_int64(q, 1, at_pos[i]);
            if (sqlite3_step(q) != SQLITE_ROW) continue;
            const unsigned char *b = (const unsigned char *)sqlite3_column_blob(q, 0);
            in.keep(Bytes(b, b + sqlite3_column_bytes(q, 0)), recs[i]);
          }
          sqlite3_finalize(q);
        }
      }
      Group g(*f);
      for (size_t i = 0; i < recs.size(); i++) {
        int bad = -1;
        if (int e = store.rewrite(*f, at_pos[i], recs[i], bad)) {
          o.err = e;
          break;
        }
        o.ret++;
      }
      o.total = o.ret;
      return;
    }
    Group g(*f);
    for (Bytes &rec : recs) {
      int64_t pos = 0;
      int bad = -1;
      if (in.stamp) {
        if (int e = in.stamp(rec)) {
          o.err = e;
          break;
        }
      }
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
