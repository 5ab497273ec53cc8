// vexel-standin: extended-call services. Sequences live in the server
// process (named, shared by every connection; handles per connection).
#include "ext.h"
#include "filter.h"
#include "cluster.h"

#include <sqlite3.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "conninfo.h"
#include "store.h"
#include "vexel/vxcvt.h"

namespace vexelsrv {
namespace {

using Bytes = std::vector<unsigned char>;

// The client sends its 8-byte numbers in its own (little-endian) order.
int64_t get64(const unsigned char *p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; i--) v = v << 8 | p[i];
  return (int64_t)v;
}
void put64(unsigned char *p, int64_t v) {
  for (int i = 0; i < 8; i++) p[i] = (unsigned char)((uint64_t)v >> (8 * i));
}

struct Sequence {
  int64_t ini = 0, cur = 0, inc = 1, lim = 0;
  uint8_t typ = 0;
  bool known = false;  // a value was handed out or set
};

// The process's extended-call state; never destroyed, so that a
// connection still ending at exit finds it.
struct ExtState {
  std::mutex mu;
  std::map<std::string, Sequence> seqs;
  std::map<int, std::map<int32_t, std::string>> handles;  // connection → handle → name
  int32_t next_handle = 1;
};
ExtState &st() {
  static ExtState *s = new ExtState;
  return *s;
}

constexpr size_t kAttr = 72, kName = 32;

// A name ended inside the data and at most 32 characters, else empty.
std::string name_at(const Bytes &d, size_t at) {
  if (at >= d.size()) return "";
  const void *z = std::memchr(&d[at], 0, d.size() - at);
  if (!z) return "";
  size_t n = (const unsigned char *)z - &d[at];
  return n <= kName ? std::string((const char *)&d[at], n) : "";
}

void put_attrs(Bytes &out, const std::string &name, const Sequence &s) {
  out.assign(kAttr, 0);
  put64(&out[0], s.ini), put64(&out[8], s.cur), put64(&out[16], s.inc), put64(&out[24], s.lim);
  out[32] = s.typ, out[33] = s.known ? 0 : 1;
  std::memcpy(&out[34], name.data(), name.size());
}

Sequence *by_handle(int conn, int32_t h, std::string *name = nullptr) {
  auto c = st().handles.find(conn);
  if (c == st().handles.end()) return nullptr;
  auto it = c->second.find(h);
  if (it == c->second.end()) return nullptr;
  auto s = st().seqs.find(it->second);
  if (s == st().seqs.end()) return nullptr;
  if (name) *name = it->second;
  return &s->second;
}

// Subcode 44, the operation in the file number.
void sequence(const ExtRequest &q, ExtReply &r) {
  std::lock_guard<std::mutex> l(st().mu);
  const Bytes &d = q.data;
  switch (q.fl32) {
  case 1: case 6: {  // create, set attributes: four numbers, type, flag, name
    std::string name = d.size() > 34 ? name_at(d, 34) : "";
    if (name.empty()) {
      r.err = 749;
      return;
    }
    Sequence s;
    s.ini = get64(&d[0]), s.cur = get64(&d[8]), s.inc = get64(&d[16]), s.lim = get64(&d[24]);
    s.typ = d[32];
    if (s.inc == 0) {
      r.err = 749;
      return;
    }
    if (q.fl32 == 1) {
      if (st().seqs.count(name)) {
        r.err = 2;
        return;
      }
      s.cur = s.ini;
      st().seqs[name] = s;
      return;
    }
    std::string held;
    Sequence *t = by_handle(q.conn, q.lg, &held);
    if (!t) {
      r.err = 26;
      return;
    }
    t->inc = s.inc, t->lim = s.lim, t->typ = s.typ;
    return;
  }
  case 2: case 3: {  // delete, open: the name
    std::string name = name_at(d, 0);
    auto it = st().seqs.find(name);
    if (name.empty() || it == st().seqs.end()) {
      r.err = 12;
      return;
    }
    if (q.fl32 == 2) {
      st().seqs.erase(it);
      return;
    }
    int32_t h = st().next_handle++;
    st().handles[q.conn][h] = name;
    r.qbsz = h;
    return;
  }
  case 4: {  // close: the handle
    if (d.size() < 4) {
      r.err = 749;
      return;
    }
    int32_t h = (int32_t)(d[0] | d[1] << 8 | d[2] << 16 | (uint32_t)d[3] << 24);
    if (!st().handles[q.conn].erase(h)) r.err = 26;
    return;
  }
  case 5: case 7: case 8: case 9: {
    std::string name;
    Sequence *s = by_handle(q.conn, q.lg, &name);
    if (!s) {
      r.err = 26;
      return;
    }
    if (q.fl32 == 5) {
      put_attrs(r.out, name, *s);
      return;
    }
    if (q.fl32 == 8) {
      if (d.size() < 8) {
        r.err = 749;
        return;
      }
      s->cur = get64(&d[0]), s->known = true;
      return;
    }
    if (q.fl32 == 9) {
      int64_t next = s->known ? s->cur + s->inc : s->ini;
      // A limit of 0 is no limit; otherwise the values stay on its side.
      if (s->lim && (s->inc > 0 ? next > s->lim : next < s->lim)) {
        r.err = 101;
        return;
      }
      s->cur = next, s->known = true;
    }
    r.out.assign(8, 0);
    put64(&r.out[0], s->cur);
    r.qbsz = s->known ? 0 : 1;  // the size value: 1 while no value was handed out
    return;
  }
  default:
    r.err = 116;
  }
}

// A connection's dump in progress: the replies left and its final error.
struct Dump {
  int left = 3;
  int16_t err = 0;
  bool overlong = false;  // script "overlong": the first chunk claims more than its reply holds
};
std::map<int, Dump> &dumps() {
  static auto *d = new std::map<int, Dump>;
  return *d;
}

void put_chunk(Bytes &out, bool big, int kind, const std::string &text) {
  uint32_t h = (uint32_t)kind << 24 | (uint32_t)text.size();
  size_t at = out.size();
  out.resize(at + 4);
  for (int i = 0; i < 4; i++) out[at + i] = (unsigned char)(h >> (big ? 24 - 8 * i : 8 * i));
  out.insert(out.end(), text.begin(), text.end());
}

}  // namespace

// Three replies of two text chunks (kind 1) each, then the final reply;
// a script "error" ends with error 12, a stop asked for (pblg 1) with 1015;
// "overlong" makes the first chunk announce more than its reply holds.
void ext_dump(const ExtRequest &q, ExtReply &r) {
  std::lock_guard<std::mutex> l(st().mu);
  auto it = dumps().find(q.conn);
  if (it == dumps().end()) {
    std::string script((const char *)q.data.data(), q.data.size());
    Dump d;
    script = script.substr(0, script.find('\0'));
    d.err = script == "error" ? 12 : 0;
    d.overlong = script == "overlong";
    it = dumps().emplace(q.conn, d).first;
  } else if (q.lg == 1) {
    dumps().erase(it);
    r.err = 1015;
    return;
  }
  Dump &d = it->second;
  if (d.left == 0) {
    r.err = d.err;
    dumps().erase(it);
    return;
  }
  for (int j = 1; j <= 2; j++)
    put_chunk(r.out, q.big, 1, "chunk " + std::to_string(4 - d.left) + "." + std::to_string(j));
  if (d.overlong && d.left == 3) r.out[q.big ? 3 : 0] = 0xF0;  // 240 bytes announced, 9 there
  r.qbrv = 1;
  d.left--;
}

namespace {

// A file's identity field: its schema field number, the next value, the
// step and the last value handed out, kept in the meta row "identity".
struct Identity {
  int32_t field = -1, delta = 1;
  int64_t next = 0, last = 0;
  bool given = false;
  int64_t seed = 0;  // the start value the field was added with
};

bool meta_get(DataFile &f, const char *k, Bytes &out) { return meta_value(f, k, out); }

void meta_set(DataFile &f, const char *k, const Bytes *v) {
  sqlite3_stmt *s = nullptr;
  const char *sql = v ? "INSERT OR REPLACE INTO meta(k,v) VALUES(?,?)" : "DELETE FROM meta WHERE k=?";
  if (sqlite3_prepare_v2(f.db, sql, -1, &s, nullptr) == SQLITE_OK) {
    sqlite3_bind_text(s, 1, k, -1, SQLITE_STATIC);
    if (v) sqlite3_bind_blob(s, 2, v->data(), (int)v->size(), SQLITE_TRANSIENT);
    sqlite3_step(s);
  }
  sqlite3_finalize(s);
}

uint32_t get32le(const unsigned char *p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }
void put32le(unsigned char *p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = (unsigned char)(v >> (8 * i));
}

// The row: field (4), step (4), next (8), last (8), whether one was given
// (1), the seed (8; rows kept before it had none: the next value then).
bool load_identity(DataFile &f, Identity &id) {
  Bytes b;
  if (!meta_get(f, "identity", b) || (b.size() != 25 && b.size() != 33)) return false;
  id.field = (int32_t)get32le(&b[0]), id.delta = (int32_t)get32le(&b[4]);
  id.next = get64(&b[8]), id.last = get64(&b[16]), id.given = b[24] != 0;
  id.seed = b.size() == 33 ? get64(&b[25]) : id.next;
  return true;
}

void store_identity(DataFile &f, const Identity &id) {
  Bytes b(33, 0);
  put32le(&b[0], (uint32_t)id.field), put32le(&b[4], (uint32_t)id.delta);
  put64(&b[8], id.next), put64(&b[16], id.last);
  b[24] = id.given;
  put64(&b[25], id.seed);
  meta_set(f, "identity", &b);
}

// The offset and width of a fixed field of the file's schema; false when
// there is no schema or no such fixed field.
bool field_place(DataFile &f, int32_t field, int32_t &off, int32_t &len) {
  Bytes map;
  // The schema row a test keeps, else the schema the definition calls
  // stored (PUTDODAX).
  if (!meta_get(f, "schema", map) && !file_map_held(f, map)) return false;
  if (map.size() < sizeof(ConvMap)) return false;
  ConvMap h;
  std::memcpy(&h, map.data(), sizeof h);
  if (h.maplen < 0 || (size_t)h.maplen > map.size()) return false;  // counts past its bytes: no schema
  int32_t ln = 0, var = 0, kind = 0;
  unsigned char *at = vxfldadr(nullptr, (const ConvMap *)map.data(), &ln, &var,
                               (int32_t)f.def.reclen, (int32_t)f.def.reclen, field, &kind);
  if (!at || var) return false;
  off = (int32_t)(intptr_t)at, len = ln;
  return off >= 0 && len > 0 && off + len <= (int32_t)f.def.reclen;
}

}  // namespace

// 49 add (the field number in the data, the start value in the position
// and high words, the step in the length word), 50 delete, 51 a value
// (item 0 or 2 the next, 1 the last handed out, 3 the step, 4 the seed),
// 52 the next value set, 53 the field's number (914 without one).
void ext_identity(DataFile &f, const ExtRequest &q, ExtReply &r) {
  std::lock_guard<std::mutex> lk(f.mu);
  Identity id;
  bool have = load_identity(f, id);
  switch (q.sub) {
  case 49: {
    if (have) {
      r.err = 2;
      return;
    }
    if (q.data.size() < 4 || q.sz == 0) {
      r.err = 749;
      return;
    }
    id.field = (int32_t)get32le(&q.data[0]);
    int32_t off, len;
    if (!field_place(f, id.field, off, len) || (len != 2 && len != 4 && len != 8)) {
      r.err = 433;
      return;
    }
    id.delta = q.sz;
    id.next = (int64_t)((uint64_t)(uint32_t)q.hw << 32 | (uint32_t)q.lg);
    id.seed = id.next;
    store_identity(f, id);
    return;
  }
  case 50:
    if (!have) r.err = 101;
    else meta_set(f, "identity", nullptr);
    return;
  case 51:
    if (!have || (q.sz == 1 && !id.given)) {
      r.err = 101;
      return;
    }
    if (q.sz < 0 || q.sz > 4) {
      r.err = 116;
      return;
    }
    // 0 and 2 the next value, 1 the last handed out, 3 the increment, 4 the seed
    r.out.assign(8, 0);
    put64(&r.out[0], q.sz == 1 ? id.last : q.sz == 3 ? (int64_t)id.delta : q.sz == 4 ? id.seed : id.next);
    return;
  case 52:
    if (!have) {
      r.err = 101;
      return;
    }
    id.next = (int64_t)((uint64_t)(uint32_t)q.hw << 32 | (uint32_t)q.lg);
    store_identity(f, id);
    return;
  case 53:  // a file without one answers 914, as an open expects
    if (!have) r.err = 914;
    else r.qblg = id.field;
    return;
  default:
    r.err = 116;
  }
}

int ext_identity_assign(DataFile &f, Bytes &rec, bool big) {
  std::lock_guard<std::mutex> lk(f.mu);
  Identity id;
  if (!load_identity(f, id)) return 0;
  int32_t off, len;
  if (!field_place(f, id.field, off, len) || (size_t)(off + len) > rec.size()) return 433;
  for (int i = 0; i < len; i++)
    rec[(size_t)off + i] = (unsigned char)((uint64_t)id.next >> (8 * (big ? len - 1 - i : i)));
  id.last = id.next, id.given = true;
  id.next += id.delta;
  store_identity(f, id);
  return 0;
}

bool ext_handle(const ExtRequest &q, ExtReply &r) {
  switch (q.sub) {
  case 44:
    sequence(q, r);
    return true;
  case 84:
    cluster_config(q, r);
    return true;
  case 28:  // SETCBRBL: the client's rebuild step; progress goes by the version word
    return true;
  default:
    return false;
  }
}

// The key form of a Unicode segment: the field's characters as 16-bit
// units most significant byte first (characters past 0xFFFF as surrogate
// pairs), zero-filled or cut to the segment's length. Wide kinds (177 to
// 207) hold 16-bit units in the client's order (193 and 201 after a 2-byte
// byte count); any other field is UTF-8 text (a byte that starts no valid
// sequence is taken as the character of its value). A zero character ends
// the field.
void ext_unicode(const ExtRequest &q, bool wide, ExtReply &r) {
  const Bytes &d = q.data;
  size_t head = wide ? 8 : 4;
  auto rd16 = [&](size_t at) { return (uint32_t)(q.big ? d[at] << 8 | d[at + 1] : d[at] | d[at + 1] << 8); };
  auto rd32 = [&](size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; i++) v |= (uint32_t)d[at + i] << (q.big ? 24 - 8 * i : 8 * i);
    return v;
  };
  if (d.size() < head + 8 || q.sz < 0 || q.sz > 65536) {
    r.err = 749;
    return;
  }
  uint32_t kind = wide ? rd16(2) : d[2], n = rd32(head + 4);
  if (n > d.size() - head - 8) {
    r.err = 749;
    return;
  }
  const unsigned char *p = &d[head + 8], *end = p + n;
  std::vector<uint32_t> chars;
  if (kind >= 177 && kind <= 207) {
    if (kind == 193 || kind == 201) {
      if (end - p < 2) {
        r.err = 749;
        return;
      }
      uint32_t cnt = (uint32_t)(p[0] | p[1] << 8);
      p += 2;
      if (cnt < (uint32_t)(end - p)) end = p + cnt;
    }
    for (; end - p >= 2; p += 2) {
      uint32_t u = (uint32_t)(p[0] | p[1] << 8);
      if (!u) break;
      chars.push_back(u);  // surrogates stay the units they are
    }
  } else {
    while (p < end && *p) {
      uint32_t c = *p, need = c >= 0xF0 && c < 0xF8 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 && c < 0xE0 ? 1 : 0;
      if (c < 0x80 || !need || end - p <= (long)need) {
        chars.push_back(c), p++;
        continue;
      }
      uint32_t v = c & (0x3F >> need);
      bool ok = true;
      for (uint32_t i = 1; i <= need; i++) {
        if ((p[i] & 0xC0) != 0x80) ok = false;
        v = v << 6 | (p[i] & 0x3F);
      }
      if (!ok || v > 0x10FFFF) {
        chars.push_back(c), p++;
        continue;
      }
      if (v >= 0x10000) {
        v -= 0x10000;
        chars.push_back(0xD800 | v >> 10), chars.push_back(0xDC00 | (v & 0x3FF));
      } else {
        chars.push_back(v);
      }
      p += need + 1;
    }
  }
  r.out.assign((size_t)q.sz, 0);
  for (size_t i = 0; i < chars.size() && 2 * i + 1 < r.out.size(); i++)
    r.out[2 * i] = (unsigned char)(chars[i] >> 8), r.out[2 * i + 1] = (unsigned char)chars[i];
}

namespace {
// A connection's verification in progress: the replies still to come
// before the result (1 a message, 2 progress).
std::map<int, std::vector<int>> &verifies() {
  static auto *v = new std::map<int, std::vector<int>>;
  return *v;
}
}  // namespace

void ext_verify(const ExtRequest &q, int64_t keys, ExtReply &r) {
  std::lock_guard<std::mutex> l(st().mu);
  const Bytes &d = q.data;
  auto rd32 = [&](size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; i++) v |= (uint32_t)d[at + i] << (q.big ? 24 - 8 * i : 8 * i);
    return v;
  };
  if (d.size() < 13) {
    verifies().erase(q.conn);
    r.err = 749;
    return;
  }
  uint32_t v = rd32(0);
  auto it = verifies().find(q.conn);
  if (it == verifies().end()) {
    if (v != 1 && v != 2) {
      r.err = 909;
      return;
    }
    std::vector<int> steps;
    if (d[12] & 0x02) steps.push_back(2);
    if (d[12] & 0x01) steps.push_back(1);
    it = verifies().emplace(q.conn, steps).first;
  } else if (q.lg == 910) {
    verifies().erase(it);
    r.err = 910;
    return;
  }
  if (!it->second.empty()) {
    int step = it->second.back();
    it->second.pop_back();
    r.qbrv = step;
    if (step == 1) {
      std::string m = "verifying index " + std::to_string(q.fl32);
      r.out.assign(m.begin(), m.end());
    } else {
      r.qblg = 50 << 8 | 0xFF;  // progress: 50 and -1 as signed bytes
    }
    return;
  }
  verifies().erase(it);
  // The result: version, options, the key count; the per-node counts are
  // not kept here, so the block ends after its fixed words.
  size_t words = v == 2 ? 7 : 6;
  r.out.assign(4 * words, 0);
  auto put = [&](size_t w, uint32_t x) {
    for (int i = 0; i < 4; i++) r.out[4 * w + i] = (unsigned char)(x >> (q.big ? 24 - 8 * i : 8 * i));
  };
  put(0, v), put(1, rd32(4)), put(2, (uint32_t)keys);
}

namespace {
struct FileVerify {
  std::vector<int> steps;  // 1 message, 2 progress, 4 error record, 5 a record of version 2
  std::string name;
};
std::map<int, FileVerify> &file_verifies() {
  static auto *v = new std::map<int, FileVerify>;
  return *v;
}
}  // namespace

void ext_verify_file(const ExtRequest &q, bool exists, ExtReply &r) {
  std::lock_guard<std::mutex> l(st().mu);
  const Bytes &d = q.data;
  auto put = [&](Bytes &o, uint32_t x) {
    for (int i = 0; i < 4; i++) o.push_back((unsigned char)(x >> (q.big ? 24 - 8 * i : 8 * i)));
  };
  auto it = file_verifies().find(q.conn);
  if (it == file_verifies().end()) {
    if (d.size() < 18) {
      r.err = 749;
      return;
    }
    auto rd32 = [&](size_t at) {
      uint32_t v = 0;
      for (int i = 0; i < 4; i++) v |= (uint32_t)d[at + i] << (q.big ? 24 - 8 * i : 8 * i);
      return v;
    };
    const void *z = std::memchr(&d[17], 0, d.size() - 17);
    if (rd32(0) != 1 || !z) {
      r.err = rd32(0) != 1 ? 909 : 749;
      return;
    }
    FileVerify v;
    v.name = std::string((const char *)&d[17]);
    if (!exists) {
      r.err = 12;
      return;
    }
    uint8_t flags = d[16];
    if (flags & 0x4) v.steps.push_back(4);
    if ((flags & 0x4) && (rd32(4) & 0x100)) v.steps.push_back(5);
    if (flags & 0x1) v.steps.push_back(1);
    if (flags & 0x2) v.steps.push_back(2);
    it = file_verifies().emplace(q.conn, v).first;
  } else if (q.lg == 910 || q.lg == 909) {
    file_verifies().erase(it);
    r.err = (int16_t)q.lg;
    return;
  }
  FileVerify &v = it->second;
  if (v.steps.empty()) {
    std::string t = "verified " + v.name;
    r.out.assign(t.begin(), t.end());
    r.out.push_back(0);
    file_verifies().erase(it);
    return;
  }
  int step = v.steps.back();
  v.steps.pop_back();
  r.qbrv = step == 5 ? 4 : step;
  if (step == 1) {
    std::string m = "verifying " + v.name;
    r.out.assign(m.begin(), m.end());
  } else if (step == 2) {
    r.qblg = 25 << 8 | 100;
  } else {
    put(r.out, step == 5 ? 2 : 1), put(r.out, 7), put(r.out, 42);
    std::string t = "record 42 out of order";
    r.out.insert(r.out.end(), t.begin(), t.end());  // no terminator: the client ends it
  }
}

void ext_conn_end(int conn) {
  std::lock_guard<std::mutex> l(st().mu);
  st().handles.erase(conn);
  dumps().erase(conn);
  verifies().erase(conn);
  file_verifies().erase(conn);
  conn_unregister(conn);
}

}  // namespace vexelsrv
