// vexel-standin's store: a file's definition blocks, its meta values and
// serial number.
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

// Keeps a file's small named values as rows of its meta table. Each Store method locks f.mu and
// then runs its statements; meta_value and forget_meta take no lock themselves. Writes go through
// f.db, while plain reads use whichever handle read_db picks. Inside a write group, meta_value
// also remembers its answers in f.meta_seen until forget_meta clears them.
static std::string def_key(int kind, int alt) {
  // The dot keeps number pairs apart: (1, 12) gives "defblk1.12" and (11, 2) gives "defblk11.2".
  return "defblk" + std::to_string(kind) + "." + std::to_string(alt);
}

void Store::put_def(DataFile &f, int kind, int alt, const Bytes &body) {
  std::lock_guard<std::mutex> lk(f.mu);
  Stmt q(f.db, "INSERT OR REPLACE INTO meta(k,v) VALUES(?,?)");
  q.text(1, def_key(kind, alt)).blob(2, body).step();
}

bool Store::get_def(DataFile &f, int kind, int alt, Bytes &body) {
  std::lock_guard<std::mutex> lk(f.mu);
  return meta_value(f, def_key(kind, alt), body);
}

bool meta_value(DataFile &f, const std::string &k, Bytes &out) {
  sqlite3 *db = read_db(f);
  // Each record a group writes asks for the same few rows (whether the
  // file is replicated, its time stamps, its identity field): the group
  // reads them once. Only within the group's transaction, outside any
  // connection's, so that no other writer of the file can come between.
  const bool keep = t_group != 0 && f.group == t_group && db == f.db;
  if (keep) {
    auto it = f.meta_seen.find(k);
    if (it != f.meta_seen.end()) {
      // An empty optional records that the row is absent, so asking again for a missing key costs
      // no query either; out is left untouched.
      if (!it->second) return false;
      out = *it->second;
      return true;
    }
  }
  Stmt q(db, "SELECT v FROM meta WHERE k=?");
  q.text(1, k);
  const bool found = q.step() == SQLITE_ROW;
  if (found) out = q.col_blob(0);
  // Once 64 keys are kept, further ones are still answered, but by a query each time.
  if (keep && f.meta_seen.size() < 64) f.meta_seen[k] = found ? std::optional<Bytes>(out) : std::nullopt;
  return found;
}

// Needed after a rollback to a save point, since what is remembered here may describe work that
// was taken back.
void forget_meta(DataFile &f) {
  f.meta_seen.clear();
  f.seen.db = nullptr;
  f.next_pos = 0;
  f.unique_entries.clear();  // a table made or dropped may have been taken back
  end_walk(f);
  drop_keys(f);
  pending_unsure(f);
}

// Replaces the packed definition only if record length, indexes and key segments match the current
// ones; otherwise it returns 454 and writes nothing.
int Store::put_definition(DataFile &f, const FileDef &def) {
  std::lock_guard<std::mutex> lk(f.mu);
  const FileDef &o = f.def;
  bool same = def.reclen == o.reclen && def.idx.size() == o.idx.size();
  // The sizes are compared first, and a mismatch stops the loops, so o.idx[i] and b.segs[k] stay
  // in range.
  for (size_t i = 0; same && i < def.idx.size(); i++) {
    const IndexDef &a = def.idx[i], &b = o.idx[i];
    same = a.keylen == b.keylen && a.keytyp == b.keytyp && a.keydup == b.keydup && a.segs.size() == b.segs.size();
    for (size_t k = 0; same && k < a.segs.size(); k++)
      same = a.segs[k].off == b.segs[k].off && a.segs[k].len == b.segs[k].len && a.segs[k].mode == b.segs[k].mode;
  }
  if (!same) return 454;
  Stmt q(f.db, "UPDATE meta SET v=? WHERE k='def'");
  q.blob(1, def.packed);
  if (q.step() != SQLITE_DONE) return 12;
  // Changed only after the update succeeded, so a failed one leaves the old definition in memory.
  f.def.packed = def.packed;
  return 0;
}

void Store::put_meta(DataFile &f, const std::string &key, const Bytes &v) {
  std::lock_guard<std::mutex> lk(f.mu);
  Stmt q(f.db, "INSERT OR REPLACE INTO meta(k,v) VALUES(?,?)");
  // The prefix keeps callers' keys off the store's own rows: "serial" becomes "x.serial".
  q.text(1, "x." + key).blob(2, v).step();
}

bool Store::get_meta(DataFile &f, const std::string &key, Bytes &v) {
  std::lock_guard<std::mutex> lk(f.mu);
  return meta_value(f, "x." + key, v);
}

void Store::drop_meta(DataFile &f, const std::string &key) {
  std::lock_guard<std::mutex> lk(f.mu);
  Stmt q(f.db, "DELETE FROM meta WHERE k=?");
  q.text(1, "x." + key).step();
}

int64_t Store::serial(DataFile &f) {
  std::lock_guard<std::mutex> lk(f.mu);
  return meta_int(read_db(f), "serial", 0);
}

void Store::set_serial(DataFile &f, int64_t v) {
  std::lock_guard<std::mutex> lk(f.mu);
  meta_put(f.db, "serial", v);
}

// Reading and writing under one lock keeps two threads sharing f from drawing the same number. A
// missing row counts as 0, so the first result is 1; after set_serial(f, 41) it is 42.
int64_t Store::next_serial(DataFile &f) {
  std::lock_guard<std::mutex> lk(f.mu);
  int64_t v = meta_int(f.db, "serial", 0) + 1;
  meta_put(f.db, "serial", v);
  return v;
}

}  // namespace vexelsrv
