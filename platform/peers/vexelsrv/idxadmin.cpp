// vexel-standin's store: indexes added to an open data file, lasting or
// temporary, built again, or dropped (the definition kept with the file
// rewritten with or without them).
#include <sqlite3.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "store.h"
#include "vexel/vxifil.h"

namespace vexelsrv {
namespace {

// The text may hold several statements, run in order up to the first that fails.
bool run(sqlite3 *db, const std::string &sql) {
  return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The packed definition without index idx; false when it does not unpack.
bool without_index(const Bytes &packed, int idx, Bytes &out) {
  // The definition is unpacked from a copy, edited and packed again. The copy is freed here just
  // when makifilx fails; after success f is what gets freed.
  void *buf = malloc(packed.size());
  if (!buf) return false;
  memcpy(buf, packed.data(), packed.size());
  VRLEN len = 0;
  char dext[8] = {}, iext[8] = {};
  IFIL *f = (IFIL *)makifilx(buf, dext, iext, 1, (VRLEN)packed.size(), &len, 2, nullptr, 0, 4, 4);
  if (!f) {
    free(buf);
    return false;
  }
  bool ok = idx >= 0 && idx < f->dnumidx;
  if (ok) {
    // The entries behind idx move down one place, and memmove is needed because the ranges
    // overlap. With 4 indexes and idx 1 it moves 4 - 1 - 1 = 2 entries; for the last index it
    // moves none.
    memmove(&f->ix[idx], &f->ix[idx + 1], sizeof(IIDX) * (size_t)(f->dnumidx - idx - 1));
    f->dnumidx--;
    VRLEN plen = 0;
    // The extensions read while unpacking are handed back so that they stay in the definition; an
    // empty one is passed as null.
    void *p = cptifilx(f, nullptr, &plen, dext[0] ? dext : nullptr, iext[0] ? iext : nullptr, nullptr, 0,
                       nullptr, 4);
    ok = p != nullptr;
    if (ok) out.assign((unsigned char *)p, (unsigned char *)p + plen);
    free(p);
  }
  free(f);
  return ok;
}

// The packed definition old with the indexes of add after its own.
bool with_indexes(const Bytes &old, const Bytes &add, Bytes &out) {
  void *b1 = malloc(old.size()), *b2 = malloc(add.size());
  if (!b1 || !b2) {
    free(b1), free(b2);
    return false;
  }
  memcpy(b1, old.data(), old.size());
  memcpy(b2, add.data(), add.size());
  VRLEN l1 = 0, l2 = 0;
  char dext[8] = {}, iext[8] = {};
  IFIL *f = (IFIL *)makifilx(b1, dext, iext, 1, (VRLEN)old.size(), &l1, 2, nullptr, 0, 4, 4);
  // As in without_index, a buffer is freed by hand just when its unpacking failed. free takes
  // null, so the cleanup below works when one of the two is missing.
  if (!f) free(b1);
  IFIL *g = (IFIL *)makifilx(b2, nullptr, nullptr, 1, (VRLEN)add.size(), &l2, 2, nullptr, 0, 4, 4);
  if (!g) free(b2);
  bool ok = f && g;
  if (ok) {
    // Plain copies of the entries: whatever they point to still belongs to f and g, which
    // therefore are freed after the packing. The old indexes come first, so their numbers do not
    // change.
    std::vector<IIDX> all(f->ix, f->ix + f->dnumidx);
    all.insert(all.end(), g->ix, g->ix + g->dnumidx);
    // The joined list goes into a copy of the head, so that f itself stays as makifilx returned it
    // until it is freed.
    IFIL m = *f;
    m.ix = all.data();
    m.dnumidx = (COUNT)all.size();
    VRLEN plen = 0;
    void *p = cptifilx(&m, nullptr, &plen, dext[0] ? dext : nullptr, iext[0] ? iext : nullptr, nullptr, 0,
                       nullptr, 4);
    ok = p != nullptr;
    if (ok) out.assign((unsigned char *)p, (unsigned char *)p + plen);
    free(p);
  }
  free(f), free(g);
  return ok;
}

// A key made up wholly of the index's empty character gets no entry when the index asks for that.
// One other byte makes it a normal key, and without nulkey no key is left out.
bool null_key(const IndexDef &x, const Bytes &k) {
  if (!x.nulkey) return false;
  for (unsigned char c : k)
    if (c != (unsigned char)x.empchr) return false;
  return true;
}

bool put_meta_row(sqlite3 *db, const char *k, const Bytes &v) {
  sqlite3_stmt *s = nullptr;
  bool ok = sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO meta(k,v) VALUES(?,?)", -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_bind_text(s, 1, k, -1, SQLITE_STATIC) == SQLITE_OK &&
            sqlite3_bind_blob(s, 2, v.empty() ? "" : (const void *)v.data(), (int)v.size(), SQLITE_TRANSIENT) ==
                SQLITE_OK &&
            sqlite3_step(s) == SQLITE_DONE;
  sqlite3_finalize(s);
  return ok;
}

}  // namespace

// Fills the tables of indexes from..n-1 from the records (the caller holds
// f.mu inside a savepoint); 2 with bad at a unique index's second key.
static int fill_indexes(const Store &st, DataFile &f, size_t from, int &bad) {
  sqlite3_stmt *s = nullptr;
  if (sqlite3_prepare_v2(f.db, "SELECT pos, data FROM rec ORDER BY pos", -1, &s, nullptr) != SQLITE_OK) return kOpenFail;
  int e = kOk;
  while (!e && sqlite3_step(s) == SQLITE_ROW) {
    int64_t pos = sqlite3_column_int64(s, 0);
    const unsigned char *p = (const unsigned char *)sqlite3_column_blob(s, 1);
    Bytes rec(p, p + sqlite3_column_bytes(s, 1));
    for (size_t i = from; !e && i < f.def.idx.size(); i++) {
      // make_key and the tests below read f.def, so the new indexes must already be in it when
      // this function is called.
      Bytes key = st.make_key(f, (int)i, rec);
      // belongs may be shorter than the index list or hold an empty function; both mean that the
      // index has no condition and takes the record.
      if (null_key(f.def.idx[i], key) || (i < f.belongs.size() && f.belongs[i] && !f.belongs[i](rec))) continue;
      std::string t = "idx" + std::to_string(i);
      sqlite3_stmt *q = nullptr;
      // A unique index is asked before the insert so that a clash can be told from other failures
      // and its number returned in bad. Records come in order of position, so it is the later one
      // that clashes.
      if (!f.def.idx[i].keydup) {
        sqlite3_prepare_v2(f.db, ("SELECT 1 FROM " + t + " WHERE key=?").c_str(), -1, &q, nullptr);
        sqlite3_bind_blob(q, 1, key.data(), (int)key.size(), SQLITE_TRANSIENT);
        bool clash = sqlite3_step(q) == SQLITE_ROW;
        sqlite3_finalize(q);
        if (clash) {
          bad = (int)i, e = kDupKey;
          break;
        }
      }
      sqlite3_prepare_v2(f.db, ("INSERT INTO " + t + "(key,pos) VALUES(?,?)").c_str(), -1, &q, nullptr);
      sqlite3_bind_blob(q, 1, key.data(), (int)key.size(), SQLITE_TRANSIENT);
      sqlite3_bind_int64(q, 2, pos);
      if (sqlite3_step(q) != SQLITE_DONE) e = kOpenFail;
      sqlite3_finalize(q);
    }
  }
  sqlite3_finalize(s);
  return e;
}

int Store::add_indexes(int conn, DataFile &f, const Bytes &packed, bool temp, int &bad) {
  bad = -1;
  {
    // Refuses while another connection uses the file, since the index list changes under it. mu_
    // is released before f.mu is taken, so the two are not held together here.
    std::lock_guard<std::mutex> lk(mu_);
    for (auto &u : f.users)
      if (u.first != conn && u.second > 0) return kOpenFail;
  }
  std::lock_guard<std::mutex> lk(f.mu);
  end_walk(f);  // no statement stands in the tables it changes
  if (!settle_pending(f)) return kOpenFail;
  // Temporary indexes form the tail of the list, from temporary_from on. A lasting index behind
  // them would get a number that shifts when they go, so just their owner may add, and just
  // further temporary ones.
  if (f.temporary_from != SIZE_MAX && (!temp || f.temp_owner != conn)) return kOpenFail;
  FileDef more;
  std::string nm;
  Bytes merged;
  if (!def_from_packed(packed, more, nm) || more.idx.empty() ||
      (!temp && !with_indexes(f.def.packed, packed, merged)))
    return 198;
  // The live definition is extended before the tables are filled, as fill_indexes works from it;
  // this copy puts it back if a step fails.
  FileDef keep = f.def;
  size_t first = f.def.idx.size();
  for (auto &x : more.idx) f.def.idx.push_back(x);
  bool ok = run(f.db, "SAVEPOINT addidx;");
  for (size_t i = first; ok && i < f.def.idx.size(); i++)
    ok = run(f.db, std::string(temp ? "CREATE TEMP TABLE idx" : "CREATE TABLE idx") + std::to_string(i) +
                       index_columns(!f.def.idx[i].keydup) + ";");
  int e = ok ? fill_indexes(*this, f, first, bad) : kOpenFail;
  // Written inside the savepoint, so the stored definition and the index tables change together or
  // not at all. Temporary indexes stay out of it.
  if (!e && !temp && !put_meta_row(f.db, "def", merged)) e = kOpenFail;
  run(f.db, e ? "ROLLBACK TO addidx; RELEASE addidx;" : "RELEASE addidx;");
  forget_meta(f);  // after a rollback the meta rows may be the earlier ones
  if (e) {
    f.def = keep;
    return e;
  }
  // The places added hold empty functions: the new indexes start without a condition.
  if (f.belongs.size() < f.def.idx.size()) f.belongs.resize(f.def.idx.size());
  if (temp) {
    // Set by the first addition alone. With 3 lasting indexes, adding 1 and later 2 temporary ones
    // leaves it at 3, so drop_temp removes all three.
    if (f.temporary_from == SIZE_MAX) f.temporary_from = first, f.temp_owner = conn;
  } else {
    f.def.packed = merged;
  }
  return kOk;
}

void Store::drop_temp(int conn, DataFile &f) {
  std::lock_guard<std::mutex> lk(f.mu);
  end_walk(f);
  // A call by a connection that does not own the temporary indexes, or when there are none, leaves
  // the index list alone.
  if (f.temporary_from == SIZE_MAX || f.temp_owner != conn) return;
  // The "temp." prefix keeps the drop to the temporary tables; without it a lasting table of that
  // name could be hit when the temporary one is missing.
  for (size_t i = f.temporary_from; i < f.def.idx.size(); i++) run(f.db, "DROP TABLE IF EXISTS temp.idx" + std::to_string(i) + ";");
  f.def.idx.resize(f.temporary_from);
  f.unique_entries.clear();
  if (f.belongs.size() > f.def.idx.size()) f.belongs.resize(f.def.idx.size());
  // SIZE_MAX means no temporary indexes; add_indexes, drop_index and rebuild_set test for it.
  f.temporary_from = SIZE_MAX, f.temp_owner = -1;
}

int Store::rebuild_indexes(DataFile &f, int &bad) {
  bad = -1;
  std::lock_guard<std::mutex> lk(f.mu);
  end_walk(f);
  if (!settle_pending(f)) return kOpenFail;
  // The entries are deleted and made again inside one savepoint, so a duplicate key brings the old
  // entries back, with bad naming the index. f.def.idx includes temporary indexes, so they are
  // refilled too.
  bool ok = run(f.db, "SAVEPOINT rblidx;");
  for (size_t i = 0; ok && i < f.def.idx.size(); i++) ok = run(f.db, "DELETE FROM idx" + std::to_string(i) + ";");
  int e = ok ? fill_indexes(*this, f, 0, bad) : kOpenFail;
  run(f.db, e ? "ROLLBACK TO rblidx; RELEASE rblidx;" : "RELEASE rblidx;");
  forget_meta(f);  // after a rollback the meta rows may be the earlier ones
  return e;
}

int Store::drop_index(int conn, DataFile &f, int idx) {
  {
    std::lock_guard<std::mutex> lk(mu_);
    for (auto &u : f.users)
      if (u.first != conn && u.second > 0) return kOpenFail;
  }
  std::lock_guard<std::mutex> lk(f.mu);
  end_walk(f);
  if (!settle_pending(f)) return kOpenFail;
  if (idx < 0 || idx >= (int)f.def.idx.size() || f.temporary_from != SIZE_MAX) return kOpenFail;
  Bytes packed;
  // The new definition is built and read back before anything in the file changes, so one that
  // cannot be made stops the drop here with nothing to undo.
  if (!without_index(f.def.packed, idx, packed)) return kOpenFail;
  FileDef def;
  std::string name;
  if (!def_from_packed(packed, def, name)) return kOpenFail;
  // The index's file goes when it started one and the next index does
  // not live in it.
  std::string gone;
  const IndexDef &x = f.def.idx[(size_t)idx];
  size_t n = f.def.idx.size();
  if (idx > 0 && !x.marker.empty() && (idx + 1 == (int)n || !f.def.idx[(size_t)idx + 1].marker.empty())) {
    size_t file = 0;  // the marker of index idx: index 0's, then one per named index
    // With markers empty, "a", empty, "b" for indexes 0 to 3, index 3 gives file 2: one for index
    // 0's file and one each for "a" and "b". Dropping index 1 would keep its file, as index 2
    // lives in it.
    for (int i = 1; i <= idx; i++)
      if (!f.def.idx[(size_t)i].marker.empty()) file++;
    if (file < f.markers.size()) gone = f.markers[file];
  }
  bool ok = run(f.db, "SAVEPOINT dropidx; DROP TABLE idx" + std::to_string(idx) + ";");
  // The later indexes' tables and conditions move down one number.
  ok = ok && run(f.db, "DELETE FROM meta WHERE k='cidx." + std::to_string(idx) + "';");
  // Goes upwards so that the target name is free each time: with index 1 of 4 dropped, idx2
  // becomes idx1 and then idx3 becomes idx2. The condition rows follow, which is why the dropped
  // index's row was deleted first.
  for (size_t i = (size_t)idx + 1; ok && i < n; i++)
    ok = run(f.db, "ALTER TABLE idx" + std::to_string(i) + " RENAME TO idx" + std::to_string(i - 1) + ";") &&
         run(f.db, "UPDATE meta SET k='cidx." + std::to_string(i - 1) + "' WHERE k='cidx." + std::to_string(i) + "';");
  // Edited as a copy; f.markers takes it over after the savepoint is released.
  std::vector<std::string> markers = f.markers;
  if (!gone.empty()) markers.erase(std::find(markers.begin(), markers.end(), gone));
  std::string all;
  for (auto &m : markers) all += m + "\n";
  if (ok) {
    sqlite3_stmt *s = nullptr;
    ok = sqlite3_prepare_v2(f.db, "UPDATE meta SET v=? WHERE k='def'", -1, &s, nullptr) == SQLITE_OK &&
         sqlite3_bind_blob(s, 1, packed.data(), (int)packed.size(), SQLITE_TRANSIENT) == SQLITE_OK &&
         sqlite3_step(s) == SQLITE_DONE;
    sqlite3_finalize(s);
    // Cleared because the next prepare is skipped when ok is false, and finalize would otherwise
    // get the statement already finalized above.
    s = nullptr;
    ok = ok && sqlite3_prepare_v2(f.db, "UPDATE meta SET v=? WHERE k='markers'", -1, &s, nullptr) == SQLITE_OK &&
         sqlite3_bind_blob(s, 1, all.data(), (int)all.size(), SQLITE_TRANSIENT) == SQLITE_OK &&
         sqlite3_step(s) == SQLITE_DONE;
    sqlite3_finalize(s);
  }
  run(f.db, ok ? "RELEASE dropidx;" : "ROLLBACK TO dropidx; RELEASE dropidx;");
  forget_meta(f);  // after a rollback the meta rows may be the earlier ones
  if (!ok) return kOpenFail;
  // filmod is taken over from the open file's definition, as the new one was read from the packed
  // bytes.
  def.filmod = f.def.filmod;
  f.def = def;
  f.markers = markers;
  // Moves the later conditions down one place, in step with the renamed tables and meta rows.
  if ((size_t)idx < f.belongs.size()) f.belongs.erase(f.belongs.begin() + idx);
  // Comes last because a rollback could not bring a deleted file back.
  if (!gone.empty()) unlink(gone.c_str());
  return kOk;
}

// With given, the tables are made anew for the definition sent; without it they are emptied and
// refilled. Database changes lie in one savepoint, and index files are touched after its release.
int Store::rebuild_set(DataFile &f, bool purge, const FileDef *given, const std::vector<std::string> *markers,
                       int &bad, int64_t &purged) {
  bad = -1, purged = 0;
  std::lock_guard<std::mutex> lk(f.mu);
  end_walk(f);
  if (!settle_pending(f)) return kOpenFail;
  if (f.temporary_from != SIZE_MAX) return kOpenFail;
  FileDef was = f.def;
  bool ok = run(f.db, "SAVEPOINT rblset;");
  if (given) {
    // The definition sent takes the stored one's place: the index tables
    // are made again for its indexes, the conditions kept by number.
    for (size_t i = 0; ok && i < was.idx.size(); i++) ok = run(f.db, "DROP TABLE idx" + std::to_string(i) + ";");
    for (size_t i = 0; ok && i < given->idx.size(); i++)
      ok = run(f.db, "CREATE TABLE idx" + std::to_string(i) + index_columns(!given->idx[i].keydup) + ";");
    if (ok) {
      f.def.idx = given->idx;
      // A record length of 0 in the definition sent keeps the present one.
      f.def.reclen = given->reclen ? given->reclen : was.reclen;
      ok = put_meta_row(f.db, "def", given->packed);
    }
    if (ok && markers) {
      std::string all;
      for (auto &m : *markers) all += m + "\n";
      ok = put_meta_row(f.db, "markers", Bytes(all.begin(), all.end()));
    }
    // When the number of indexes changes, the compiled conditions no longer fit their places. They
    // are emptied and marked as not loaded so that they can be compiled again from the meta rows.
    if (f.belongs.size() != f.def.idx.size()) f.belongs.assign(f.def.idx.size(), nullptr), f.conditions_loaded = false;
  } else {
    for (size_t i = 0; ok && i < f.def.idx.size(); i++) ok = run(f.db, "DELETE FROM idx" + std::to_string(i) + ";");
  }
  int e = ok ? kOk : kOpenFail;
  // Every record's keys: a record whose key a unique index already holds
  // is dropped when purging, else the rebuild fails with 2.
  sqlite3_stmt *s = nullptr;
  // The records are read into memory first, since purging deletes from the same table the query
  // walks. Memory use grows with the file.
  std::vector<std::pair<int64_t, Bytes>> recs;
  if (!e && sqlite3_prepare_v2(f.db, "SELECT pos, data FROM rec ORDER BY pos", -1, &s, nullptr) == SQLITE_OK) {
    while (sqlite3_step(s) == SQLITE_ROW) {
      const unsigned char *p = (const unsigned char *)sqlite3_column_blob(s, 1);
      recs.emplace_back(sqlite3_column_int64(s, 0), Bytes(p, p + sqlite3_column_bytes(s, 1)));
    }
  } else if (!e) {
    e = kOpenFail;
  }
  sqlite3_finalize(s);
  for (size_t r = 0; !e && r < recs.size(); r++) {
    const Bytes &rec = recs[r].second;
    // A record's keys are made and tested against the unique indexes before the first is inserted,
    // so a purged record leaves no entry behind in an index that came before the clash.
    std::vector<Bytes> keys(f.def.idx.size());
    std::vector<bool> skip(f.def.idx.size(), false);
    int clash = -1;
    for (size_t i = 0; i < f.def.idx.size() && clash < 0; i++) {
      keys[i] = make_key(f, (int)i, rec);
      skip[i] = null_key(f.def.idx[i], keys[i]) || (i < f.belongs.size() && f.belongs[i] && !f.belongs[i](rec));
      if (skip[i] || f.def.idx[i].keydup) continue;
      sqlite3_stmt *q = nullptr;
      sqlite3_prepare_v2(f.db, ("SELECT 1 FROM idx" + std::to_string(i) + " WHERE key=?").c_str(), -1, &q, nullptr);
      sqlite3_bind_blob(q, 1, keys[i].data(), (int)keys[i].size(), SQLITE_TRANSIENT);
      if (sqlite3_step(q) == SQLITE_ROW) clash = (int)i;
      sqlite3_finalize(q);
    }
    if (clash >= 0 && !purge) {
      bad = clash, e = kDupKey;
      break;
    }
    // The record at the lowest position keeps the key: of positions 10, 20 and 30 with the same
    // unique key, 10 stays and purged ends at 2.
    if (clash >= 0) {
      ok = run(f.db, "DELETE FROM rec WHERE pos=" + std::to_string(recs[r].first) + ";");
      if (ok) keep_high_position(f, recs[r].first);
      if (!ok) e = kOpenFail;
      purged++;
      continue;
    }
    for (size_t i = 0; !e && i < f.def.idx.size(); i++) {
      if (skip[i]) continue;
      sqlite3_stmt *q = nullptr;
      sqlite3_prepare_v2(f.db, ("INSERT INTO idx" + std::to_string(i) + "(key,pos) VALUES(?,?)").c_str(), -1, &q,
                         nullptr);
      sqlite3_bind_blob(q, 1, keys[i].data(), (int)keys[i].size(), SQLITE_TRANSIENT);
      sqlite3_bind_int64(q, 2, recs[r].first);
      if (sqlite3_step(q) != SQLITE_DONE) e = kOpenFail;
      sqlite3_finalize(q);
    }
  }
  run(f.db, e ? "ROLLBACK TO rblset; RELEASE rblset;" : "RELEASE rblset;");
  forget_meta(f);  // after a rollback the meta rows may be the earlier ones
  if (e) {
    // The tables are back through the rollback; this puts the definition in memory back beside
    // them.
    f.def = was;
    return e;
  }
  if (given) {
    f.def.packed = given->packed;
    if (markers) {
      // Index files the new definition names are made; those it no longer
      // names go.
      for (auto &m : *markers) {
        // Without O_TRUNC an existing file keeps its contents, and O_NOFOLLOW refuses a path whose
        // last part is a symbolic link. A file that cannot be opened does not fail the rebuild.
        int fd = ::open(m.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0) ::close(fd);
      }
      // Needs the old list, so f.markers is replaced after this loop.
      for (auto &m : f.markers)
        if (std::find(markers->begin(), markers->end(), m) == markers->end()) unlink(m.c_str());
      f.markers = *markers;
    }
  } else {
    // The index files are made again with their indexes: one that was
    // deleted is there after the rebuild.
    for (auto &m : f.markers) {
      int fd = ::open(m.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
      if (fd >= 0) ::close(fd);
    }
  }
  return kOk;
}

// Empties the indexes that live in one index file and deletes that file. Tables, definition and
// marker names stay, so rebuild_set can fill the indexes and make the file again.
int Store::drop_index_file(DataFile &f, int idx) {
  std::lock_guard<std::mutex> lk(f.mu);
  end_walk(f);
  if (!settle_pending(f)) return kOpenFail;
  const auto &ix = f.def.idx;
  if (idx < 0 || (size_t)idx >= ix.size()) return kOpenFail;
  // An index without a marker lives in the file of the nearest one before it that has a marker, or
  // in index 0's. With markers empty, "a", empty, "b", idx 2 gives first 1, file 1 and last 3, so
  // indexes 1 and 2 are emptied.
  size_t first = (size_t)idx, file = 0;
  while (first > 0 && ix[first].marker.empty()) first--;
  for (size_t i = 1; i <= first; i++)
    if (!ix[i].marker.empty()) file++;
  size_t last = first + 1;
  while (last < ix.size() && ix[last].marker.empty()) last++;
  bool ok = run(f.db, "SAVEPOINT dropidx;");
  for (size_t i = first; ok && i < last; i++) ok = run(f.db, "DELETE FROM idx" + std::to_string(i) + ";");
  run(f.db, ok ? "RELEASE dropidx;" : "ROLLBACK TO dropidx; RELEASE dropidx;");
  forget_meta(f);  // after a rollback the meta rows may be the earlier ones
  if (!ok) return kOpenFail;
  // Deleted after the savepoint is released, so a failed change to the tables leaves the file in
  // place.
  if (file < f.markers.size()) unlink(f.markers[file].c_str());
  return kOk;
}

}  // namespace vexelsrv
