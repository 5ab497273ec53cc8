// vexel-standin's store: an index dropped from its data file (the
// definition kept with the file rewritten without it).
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "store.h"
#include "vexel/vxifil.h"

namespace vexelsrv {
namespace {

bool run(sqlite3 *db, const std::string &sql) {
  return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The packed definition without index idx; false when it does not unpack.
bool without_index(const Bytes &packed, int idx, Bytes &out) {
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
    memmove(&f->ix[idx], &f->ix[idx + 1], sizeof(IIDX) * (size_t)(f->dnumidx - idx - 1));
    f->dnumidx--;
    VRLEN plen = 0;
    void *p = cptifilx(f, nullptr, &plen, dext[0] ? dext : nullptr, iext[0] ? iext : nullptr, nullptr, 0,
                       nullptr, 4);
    ok = p != nullptr;
    if (ok) out.assign((unsigned char *)p, (unsigned char *)p + plen);
    free(p);
  }
  free(f);
  return ok;
}

}  // namespace

int Store::drop_index(int conn, DataFile &f, int idx) {
  {
    std::lock_guard<std::mutex> lk(mu_);
    for (auto &u : f.users)
      if (u.first != conn && u.second > 0) return kOpenFail;
  }
  std::lock_guard<std::mutex> lk(f.mu);
  if (idx < 0 || idx >= (int)f.def.idx.size()) return kOpenFail;
  Bytes packed;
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
    for (int i = 1; i <= idx; i++)
      if (!f.def.idx[(size_t)i].marker.empty()) file++;
    if (file < f.markers.size()) gone = f.markers[file];
  }
  bool ok = run(f.db, "SAVEPOINT dropidx; DROP TABLE idx" + std::to_string(idx) + ";");
  // The later indexes' tables and conditions move down one number.
  ok = ok && run(f.db, "DELETE FROM meta WHERE k='cidx." + std::to_string(idx) + "';");
  for (size_t i = (size_t)idx + 1; ok && i < n; i++)
    ok = run(f.db, "ALTER TABLE idx" + std::to_string(i) + " RENAME TO idx" + std::to_string(i - 1) + ";") &&
         run(f.db, "UPDATE meta SET k='cidx." + std::to_string(i - 1) + "' WHERE k='cidx." + std::to_string(i) + "';");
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
    s = nullptr;
    ok = ok && sqlite3_prepare_v2(f.db, "UPDATE meta SET v=? WHERE k='markers'", -1, &s, nullptr) == SQLITE_OK &&
         sqlite3_bind_blob(s, 1, all.data(), (int)all.size(), SQLITE_TRANSIENT) == SQLITE_OK &&
         sqlite3_step(s) == SQLITE_DONE;
    sqlite3_finalize(s);
  }
  run(f.db, ok ? "RELEASE dropidx;" : "ROLLBACK TO dropidx; RELEASE dropidx;");
  if (!ok) return kOpenFail;
  def.filmod = f.def.filmod;
  f.def = def;
  f.markers = markers;
  if ((size_t)idx < f.belongs.size()) f.belongs.erase(f.belongs.begin() + idx);
  if (!gone.empty()) unlink(gone.c_str());
  return kOk;
}

}  // namespace vexelsrv
