// vexel-standin's resources: rows of a data file's "res" table (type,
// number, name, the block as it came); a resource's position is its row
// number.
#include "resource.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

namespace vexelsrv {
namespace {

uint32_t get32(const unsigned char *p, bool big) {
  return big ? (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]
             : (uint32_t)p[3] << 24 | (uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0];
}

void put32(unsigned char *p, uint32_t v, bool big) {
  for (int i = 0; i < 4; i++) p[i] = (unsigned char)(v >> (big ? 24 - 8 * i : 8 * i));
}

// A prepared statement of the store's cache, given back at the end of its
// scope.
struct Query {
  bool cached = false;  // before s, which its initialiser sets with it
  sqlite3_stmt *s = nullptr;
  Query(sqlite3 *db, const char *sql) : s(stmt_take(db, sql, cached)) {}
  ~Query() { stmt_give(s, cached); }
  Query(const Query &) = delete;
  Query &operator=(const Query &) = delete;
  Query &i64(int i, int64_t v) {
    sqlite3_bind_int64(s, i, v);
    return *this;
  }
  Query &text(int i, const std::string &t) {
    sqlite3_bind_text(s, i, t.c_str(), -1, SQLITE_TRANSIENT);
    return *this;
  }
  Query &blob(int i, const Bytes &b) {
    sqlite3_bind_blob(s, i, b.empty() ? "" : (const void *)b.data(), (int)b.size(), SQLITE_TRANSIENT);
    return *this;
  }
  int step() { return s ? sqlite3_step(s) : SQLITE_ERROR; }
};

// The name field (bytes 8 to 15) up to its first zero.
std::string name_of(const Bytes &b) {
  if (b.size() < 16) return "";
  return std::string((const char *)&b[8], strnlen((const char *)&b[8], 8));
}

constexpr uint32_t kAssign = 0xFFFFFFFFu;  // ADDRES: the next free number of the type

int write_res(DataFile &f, const ResRequest &q, ResAnswer &a) {
  const Bytes &d = *q.data;
  if (!q.writable) return 48;
  if (q.sz < 8 || (size_t)q.sz > d.size()) return 749;
  Bytes body(d.begin(), d.begin() + q.sz);
  uint32_t type = get32(&body[0], q.big), num = get32(&body[4], q.big);
  std::lock_guard<std::mutex> lk(f.mu);
  if (q.fn == 1149) {
    Query u(f.db, "UPDATE res SET name=?, data=? WHERE type=? AND num=?");
    u.text(1, name_of(body)).blob(2, body).i64(3, type).i64(4, num);
    if (u.step() != SQLITE_DONE) return 12;
    return sqlite3_changes(f.db) ? 0 : 408;
  }
  if (num == kAssign) {
    Query m(f.db, "SELECT max(num) FROM res WHERE type=? AND num<>?");
    m.i64(1, type).i64(2, kAssign);
    int64_t top = m.step() == SQLITE_ROW ? sqlite3_column_int64(m.s, 0) : 0;
    if (top + 1 >= kAssign) return 2;
    num = (uint32_t)(top + 1);
    put32(&body[4], num, q.big);
  }
  Query ins(f.db, "INSERT INTO res(type,num,name,data) VALUES(?,?,?,?)");
  ins.i64(1, type).i64(2, num).text(3, name_of(body)).blob(4, body);
  int rc = ins.step();
  if (rc == SQLITE_CONSTRAINT) return 2;  // the type and number are taken
  if (rc != SQLITE_DONE) return 12;
  a.qbrv = (int32_t)num;
  return 0;
}

int read_res(DataFile &f, const ResRequest &q, ResAnswer &a) {
  const Bytes &d = *q.data;
  int how = q.md & ~0x41;
  std::lock_guard<std::mutex> lk(f.mu);
  const char *sql = nullptr;
  switch (how) {
  case 2: sql = "SELECT rowid, data FROM res WHERE type=?1 AND num=?2"; break;
  case 0x80:
    sql = "SELECT rowid, data FROM res WHERE (type=?1 AND num>?2) OR type>?1 ORDER BY type, num LIMIT 1";
    break;
  case 4: sql = "SELECT rowid, data FROM res WHERE type=?1 ORDER BY num LIMIT 1"; break;
  case 8: sql = "SELECT rowid, data FROM res ORDER BY type, num LIMIT 1"; break;  // the file's first
  case 0x10: sql = "SELECT rowid, data FROM res WHERE name=?3 ORDER BY type, num LIMIT 1"; break;
  case 0x20: sql = "SELECT rowid, data FROM res WHERE rowid=?4"; break;
  default: return 116;
  }
  Query s(read_db(f), sql);
  if (how == 2 || how == 0x80 || how == 4) {
    if (d.size() < (how == 4 ? 4u : 8u)) return 749;
    s.i64(1, get32(&d[0], q.big));
    if (how != 4) s.i64(2, get32(&d[4], q.big));
  } else if (how == 0x10) {
    // The resource's head: type, number and the name's 8-byte field (the
    // whole name may follow; the store keeps the field's 8 characters).
    if (d.size() < 16) return 749;
    s.text(3, std::string((const char *)&d[8], strnlen((const char *)&d[8], 8)));
  } else if (how != 8) {
    if (d.size() < 4) return 749;
    int64_t pos = d.size() >= 8 ? (int64_t)get32(&d[0], q.big) << 32 | get32(&d[4], q.big)
                                : (int64_t)get32(&d[0], q.big);
    s.i64(4, pos);
  }
  if (s.step() != SQLITE_ROW) return 408;
  a.pos = sqlite3_column_int64(s.s, 0);
  const unsigned char *p = (const unsigned char *)sqlite3_column_blob(s.s, 1);
  Bytes body(p, p + sqlite3_column_bytes(s.s, 1));
  if (body.size() < 8) return 408;
  if (q.md & 0x40) {
    a.out.resize(12);
    std::memcpy(&a.out[0], body.data(), 8);
    put32(&a.out[8], (uint32_t)body.size(), q.big);
    return 0;
  }
  a.qbsz = (int32_t)body.size();
  if (q.ol < (int32_t)body.size()) {
    // the part that fits, and 404; qbsz tells the whole length
    a.out.assign(body.begin(), body.begin() + std::max<int32_t>(q.ol, 0));
    return 404;
  }
  a.out = body;
  return 0;
}

}  // namespace

bool resource_call(DataFile &f, const ResRequest &q, ResAnswer &a) {
  static const Bytes none;
  ResRequest r = q;
  if (!r.data) r.data = &none;
  switch (r.fn) {
  case 124:  // ENARES: resources are always on
    return true;
  case 1150: case 1149:  // ADDRES, UPDRES
    a.err = write_res(f, r, a);
    return true;
  case 123: {  // DELRES: the type and number
    if (!r.writable) {
      a.err = 48;
      return true;
    }
    if (r.data->size() < 8) {
      a.err = 749;
      return true;
    }
    std::lock_guard<std::mutex> lk(f.mu);
    Query del(f.db, "DELETE FROM res WHERE type=? AND num=?");
    del.i64(1, get32(&(*r.data)[0], r.big)).i64(2, get32(&(*r.data)[4], r.big));
    a.err = del.step() != SQLITE_DONE ? 12 : sqlite3_changes(f.db) ? 0 : 408;
    return true;
  }
  case 1702:  // GETRES
    a.err = read_res(f, r, a);
    return true;
  case 8309: {  // vxSETSEG: the segment resource (its length at 32) kept as a resource
    const Bytes &d = *r.data;
    if (!r.writable) {
      a.err = 48;
      return true;
    }
    uint32_t len = d.size() >= 40 ? get32(&d[32], r.big) : 0;
    if (len < 40 || len > d.size() || (len > 40 && d[len - 1] != 0)) {
      a.err = 749;
      return true;
    }
    Bytes body(d.begin(), d.begin() + len);
    std::lock_guard<std::mutex> lk(f.mu);
    Query put(f.db, "INSERT OR REPLACE INTO res(type,num,name,data) VALUES(?,?,?,?)");
    put.i64(1, get32(&body[0], r.big)).i64(2, get32(&body[4], r.big)).text(3, name_of(body)).blob(4, body);
    a.err = put.step() == SQLITE_DONE ? 0 : 12;
    return true;
  }
  default:
    return false;
  }
}

}  // namespace vexelsrv
