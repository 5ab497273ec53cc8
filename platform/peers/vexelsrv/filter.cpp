// vexel-standin's record conditions (see filter.h).
#include "filter.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>

#include "vexel/vxcrun.h"
#include "vexel/vxifil.h"
#include "vexel/vxgvars.h"

namespace vexelsrv {

Condition::~Condition() {
  if (tree_) ptDestroy(tree_);
  if (eval_) {
    free(eval_->svxcidxStk);
    free(eval_);
  }
}

int Condition::compile(const Bytes &schema, const Bytes &names, const std::string &text,
                       std::shared_ptr<Condition> &out) {
  if (schema.size() < sizeof(ConvMap) || names.empty()) return 596;
  // The map's own counts must lie inside the bytes kept.
  ConvMap h;
  std::memcpy(&h, schema.data(), sizeof h);
  if (h.maplen < (VRLEN)sizeof h || (size_t)h.maplen > schema.size() || h.nbrblks < 0 ||
      sizeof h + sizeof(ConvBlk2) * (size_t)h.nbrblks > (size_t)h.maplen)
    return 596;
  std::shared_ptr<Condition> c(new Condition());
  c->schema_ = schema;
  c->names_ = names;
  c->names_.push_back(0);  // the names end inside the copy whatever they hold
  c->text_ = text;
  c->eval_ = static_cast<vxgvars *>(calloc(1, sizeof(vxgvars)));
  if (!c->eval_) return 82;
  pTREE t = nullptr;
  int32_t r = vxcxparse(reinterpret_cast<const ConvMap *>(c->schema_.data()), c->names_.data(),
                        c->text_.c_str(), (int32_t)c->text_.size() + 1, &t);
  if (r || !t) {
    if (t) ptDestroy(t);
    return 597;
  }
  c->tree_ = t;
  out = std::move(c);
  return 0;
}

bool Condition::match(const Bytes &rec) {
  std::lock_guard<std::mutex> lk(mu_);
  const ConvMap *map = reinterpret_cast<const ConvMap *>(schema_.data());
  const unsigned char *img = rec.data();
  Bytes mine;
  if (map->flavor == 1 && !rec.empty()) {
    // Records kept most significant byte first are evaluated in our
    // layout: the engine reads fields in the order of this machine.
    ConvMap to = *map;
    to.flavor = 2;
    mine = rec;
    const ConvBlk2 *blk = reinterpret_cast<const ConvBlk2 *>(map + 1);
    if (vxconvert28(mine.data(), map, blk, (int32_t)mine.size(), mine.data(), &to, (int32_t)mine.size(), 1,
                    (int32_t)mine.size()) < 0)
      return false;
    img = mine.data();
  }
  int32_t r = cndxrun(tree_, img, map, (int32_t)rec.size(), (int32_t)rec.size(), eval_);
  int64_t v = 0;
  if (r == 0 && eval_->svxcidxStkPtr > 0) r = runPopInteger(&v, eval_);
  while (eval_->svxcidxStkPtr > 0) {
    int64_t drop;
    runPopInteger(&drop, eval_);
  }
  return r == 0 && v != 0;
}

namespace {

std::string cidx_key(int idx) { return "cidx." + std::to_string(idx); }

// The conditions' texts by index, from the meta rows.
std::map<int, std::string> stored_conditions(DataFile &f) {
  std::map<int, std::string> out;
  std::lock_guard<std::mutex> lk(f.mu);
  sqlite3_stmt *s = nullptr;
  if (sqlite3_prepare_v2(read_db(f), "SELECT k,v FROM meta WHERE k LIKE 'cidx.%'", -1, &s, nullptr) != SQLITE_OK)
    return out;
  while (sqlite3_step(s) == SQLITE_ROW) {
    const char *k = (const char *)sqlite3_column_text(s, 0);
    const char *v = (const char *)sqlite3_column_text(s, 1);
    int idx = std::atoi(k + 5);
    if (v && idx >= 0 && (size_t)idx < f.def.idx.size() && (size_t)idx < f.temporary_from) out[idx] = v;
  }
  sqlite3_finalize(s);
  return out;
}

void install(DataFile &f, int idx, std::shared_ptr<Condition> c) {
  if (f.belongs.size() < f.def.idx.size()) f.belongs.resize(f.def.idx.size());
  if (c) f.belongs[(size_t)idx] = [c](const Bytes &rec) { return c->match(rec); };
  else f.belongs[(size_t)idx] = nullptr;
}

}  // namespace

void load_conditions(DataFile &f) {
  if (f.conditions_loaded) return;
  f.conditions_loaded = true;
  Bytes schema, names;
  if (!file_schema(f, schema, names)) return;
  for (auto &e : stored_conditions(f)) {
    std::shared_ptr<Condition> c;
    if (Condition::compile(schema, names, e.second, c) == 0) install(f, e.first, c);
  }
}

void reload_conditions(DataFile &f) {
  // Temporary indexes keep theirs: nothing of them is in the file.
  f.belongs.resize(f.def.idx.size());
  for (size_t i = 0; i < f.belongs.size() && i < f.temporary_from; i++) f.belongs[i] = nullptr;
  f.conditions_loaded = false;
  load_conditions(f);
}

int set_condition(Store &store, DataFile &f, int idx, const std::string &text) {
  if (idx < 0 || (size_t)idx >= f.def.idx.size()) return 48;
  load_conditions(f);
  std::shared_ptr<Condition> c;
  if (!text.empty()) {
    Bytes schema, names;
    if (!file_schema(f, schema, names)) return 596;
    if (int e = Condition::compile(schema, names, text, c)) return e;
  }
  install(f, idx, c);
  // The index again: the records that now belong to it.
  const IndexDef &x = f.def.idx[(size_t)idx];
  std::vector<std::pair<int64_t, Bytes>> recs;
  {
    std::lock_guard<std::mutex> lk(f.mu);
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(f.db, "SELECT pos,data FROM rec ORDER BY pos", -1, &s, nullptr);
    while (s && sqlite3_step(s) == SQLITE_ROW) {
      const unsigned char *p = (const unsigned char *)sqlite3_column_blob(s, 1);
      recs.emplace_back(sqlite3_column_int64(s, 0), Bytes(p, p + sqlite3_column_bytes(s, 1)));
    }
    sqlite3_finalize(s);
  }
  std::vector<std::pair<Bytes, int64_t>> keys;
  for (auto &r : recs) {
    if (c && !c->match(r.second)) continue;
    Bytes k = store.make_key(f, idx, r.second);
    bool empty = x.nulkey != 0;
    for (unsigned char b : k) empty = empty && b == (unsigned char)x.empchr;
    if (!empty) keys.emplace_back(std::move(k), r.first);
  }
  std::lock_guard<std::mutex> lk(f.mu);
  if (!settle_pending(f)) return 12;  // else the entries set aside would come back beside the new ones
  if (idx == 0) drop_keys(f);  // its entries are made again under the new condition
  std::string t = "idx" + std::to_string(idx);
  sqlite3_exec(f.db, "SAVEPOINT vxc", nullptr, nullptr, nullptr);
  sqlite3_exec(f.db, ("DELETE FROM " + t).c_str(), nullptr, nullptr, nullptr);
  sqlite3_stmt *ins = nullptr;
  sqlite3_prepare_v2(f.db, ("INSERT INTO " + t + "(key,pos) VALUES(?,?)").c_str(), -1, &ins, nullptr);
  for (auto &k : keys) {
    sqlite3_reset(ins);
    sqlite3_bind_blob(ins, 1, k.first.data(), (int)k.first.size(), SQLITE_TRANSIENT);
    sqlite3_bind_int64(ins, 2, k.second);
    sqlite3_step(ins);
  }
  sqlite3_finalize(ins);
  sqlite3_stmt *m = nullptr;
  if ((size_t)idx >= f.temporary_from) {
    // A temporary index's condition lives only as long as the index.
  } else if (text.empty()) {
    sqlite3_prepare_v2(f.db, "DELETE FROM meta WHERE k=?", -1, &m, nullptr);
    sqlite3_bind_text(m, 1, cidx_key(idx).c_str(), -1, SQLITE_TRANSIENT);
  } else {
    sqlite3_prepare_v2(f.db, "INSERT OR REPLACE INTO meta(k,v) VALUES(?,?)", -1, &m, nullptr);
    sqlite3_bind_text(m, 1, cidx_key(idx).c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(m, 2, text.c_str(), -1, SQLITE_TRANSIENT);
  }
  if (m) sqlite3_step(m);
  sqlite3_finalize(m);
  sqlite3_exec(f.db, "RELEASE vxc", nullptr, nullptr, nullptr);
  return 0;
}

Bytes condition_resource(DataFile &f) {
  auto conds = stored_conditions(f);
  Bytes out(4, 0);
  out[0] = (unsigned char)conds.size(), out[1] = (unsigned char)(conds.size() >> 8);
  for (auto &e : conds) {
    size_t len = e.second.size() + 1;
    // The index's number relative to its data file, from 0 as the
    // client numbers them (its key assembly looks the condition up so).
    const int rel = e.first;
    unsigned char ent[8] = {(unsigned char)rel, (unsigned char)(rel >> 8),
                            (unsigned char)len, (unsigned char)(len >> 8), 0, 0, 0, 0};
    out.insert(out.end(), ent, ent + 8);
  }
  for (auto &e : conds) out.insert(out.end(), e.second.c_str(), e.second.c_str() + e.second.size() + 1);
  return out;
}

bool turn_condition_resource(Bytes &res, bool arriving) {
  if (res.size() < 4) return false;
  auto swap16 = [&](size_t at) { std::swap(res[at], res[at + 1]); };
  auto count = [&] { return (size_t)(res[0] | res[1] << 8) + (size_t)(res[2] | res[3] << 8); };
  size_t n = arriving ? 0 : count();
  swap16(0), swap16(2);
  if (arriving) n = count();
  if (4 + 8 * n > res.size()) return false;
  for (size_t i = 0; i < n; i++) {
    size_t e = 4 + 8 * i;
    swap16(e), swap16(e + 2);
    std::reverse(res.begin() + (long)e + 4, res.begin() + (long)e + 8);
  }
  return true;
}

int parse_condition_resource(const Bytes &res, std::vector<std::pair<int, std::string>> &out) {
  if (res.size() < 4) return 597;
  size_t n = (size_t)(res[0] | res[1] << 8) + (size_t)(res[2] | res[3] << 8);
  if (4 + 8 * n > res.size()) return 597;
  size_t at = 4 + 8 * n;
  for (size_t i = 0; i < n; i++) {
    const unsigned char *e = &res[4 + 8 * i];
    int rel = e[0] | e[1] << 8;
    size_t len = (size_t)(e[2] | e[3] << 8);
    if (len < 1 || at + len > res.size() || res[at + len - 1] != 0) return 597;
    out.emplace_back(rel, std::string((const char *)&res[at], len - 1));
    at += len;
  }
  return 0;
}

// A map of 4-byte blocks (what a client sends a server without byte
// attribute 0x100) widened to the 6-byte blocks the expression engine
// reads; a map whose counts do not fit its bytes is left as it came (the
// compile refuses it).
static void widen_schema(Bytes &m) {
  if (m.size() < sizeof(ConvMap)) return;
  ConvMap h;
  std::memcpy(&h, m.data(), sizeof h);
  if (h.nbrblks <= 0 || h.maplen != (VRLEN)(sizeof h + sizeof(ConvBlk) * (size_t)h.nbrblks) ||
      (size_t)h.maplen > m.size())
    return;
  Bytes w(sizeof h + sizeof(ConvBlk2) * (size_t)h.nbrblks);
  for (VRLEN i = 0; i < h.nbrblks; i++) {
    ConvBlk b;
    std::memcpy(&b, &m[sizeof h + sizeof b * (size_t)i], sizeof b);
    ConvBlk2 b2{b.len, b.kind, b.repcnt, 0};
    std::memcpy(&w[sizeof h + sizeof b2 * (size_t)i], &b2, sizeof b2);
  }
  h.maplen = (VRLEN)w.size();
  std::memcpy(w.data(), &h, sizeof h);
  m.swap(w);
}

// A map stored by a client of a most-significant-first connection (its
// flavour byte 1) has its counts and block words in that order: turned
// into ours, bounded by the bytes kept. The flavour byte stays: it still
// says how the records are laid out.
static void native_schema(Bytes &m) {
  if (m.size() < sizeof(ConvMap) || m[0] != 1) return;
  auto swap32 = [&](size_t at) { std::reverse(m.begin() + (long)at, m.begin() + (long)at + 4); };
  auto swap16 = [&](size_t at) { std::swap(m[at], m[at + 1]); };
  swap32(4), swap32(8), swap32(12);
  ConvMap h;
  std::memcpy(&h, m.data(), sizeof h);
  if (h.nbrblks <= 0) return;
  const size_t n = (size_t)h.nbrblks;
  size_t each = (size_t)h.maplen == sizeof h + sizeof(ConvBlk2) * n ? sizeof(ConvBlk2) : sizeof(ConvBlk);
  for (size_t i = 0; i < n && sizeof h + each * (i + 1) <= m.size(); i++) {
    size_t at = sizeof h + each * i;
    swap16(at);
    if (each == sizeof(ConvBlk2)) swap16(at + 2);
  }
}

bool file_schema(DataFile &f, Bytes &schema, Bytes &names) {
  std::lock_guard<std::mutex> lk(f.mu);
  auto get = [&](const char *k, Bytes &out) {
    sqlite3_stmt *s = nullptr;
    bool ok = false;
    if (sqlite3_prepare_v2(read_db(f), "SELECT v FROM meta WHERE k=?", -1, &s, nullptr) == SQLITE_OK) {
      sqlite3_bind_text(s, 1, k, -1, SQLITE_STATIC);
      if (sqlite3_step(s) == SQLITE_ROW) {
        const unsigned char *p = (const unsigned char *)sqlite3_column_blob(s, 0);
        out.assign(p, p + sqlite3_column_bytes(s, 0));
        ok = !out.empty();
      }
    }
    sqlite3_finalize(s);
    return ok;
  };
  // The schema and names the definition calls stored (PUTDODAX: kinds 1
  // and 2, number 0).
  if (!get("defblk1.0", schema) || !get("defblk2.0", names)) return false;
  native_schema(schema);
  widen_schema(schema);
  return true;
}

bool file_map(DataFile &f, Bytes &schema) {
  std::lock_guard<std::mutex> lk(f.mu);
  return file_map_held(f, schema);
}

bool file_map_held(DataFile &f, Bytes &schema) {
  sqlite3_stmt *s = nullptr;
  bool ok = false;
  if (sqlite3_prepare_v2(read_db(f), "SELECT v FROM meta WHERE k='defblk1.0'", -1, &s, nullptr) == SQLITE_OK &&
      sqlite3_step(s) == SQLITE_ROW) {
    const unsigned char *p = (const unsigned char *)sqlite3_column_blob(s, 0);
    schema.assign(p, p + sqlite3_column_bytes(s, 0));
    ok = schema.size() >= sizeof(ConvMap);
  }
  sqlite3_finalize(s);
  if (!ok) return false;
  native_schema(schema);
  widen_schema(schema);
  return true;
}

}  // namespace vexelsrv
