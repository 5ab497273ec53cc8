// vexel-standin's store: one SQLite database per data file (tables meta,
// rec and one per index), index marker files beside it, open modes and
// record locks between connections.
#include "store.h"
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

// Prepared statements kept per handle, since every request runs the same
// few: parsing them again each time cost more than running them. An entry
// serves one user at a time (a second one prepares its own); a handle
// keeps at most kCachedPerDb, and close_db drops them before the close.
struct Cached {
  sqlite3_stmt *s = nullptr;
  bool busy = false;
};
constexpr size_t kCachedPerDb = 64;
std::mutex g_cache_mu;
std::unordered_map<sqlite3 *, std::unordered_map<std::string, Cached>> g_cache;
// The entry of each cached statement, so that its return finds it at once.
std::unordered_map<sqlite3_stmt *, Cached *> g_entry;

void close_db(sqlite3 *db) {
  if (!db) return;
  {
    std::lock_guard<std::mutex> l(g_cache_mu);
    auto it = g_cache.find(db);
    if (it != g_cache.end()) {
      for (auto &e : it->second) g_entry.erase(e.second.s), sqlite3_finalize(e.second.s);
      g_cache.erase(it);
    }
  }
  sqlite3_close(db);
}

}  // namespace

sqlite3_stmt *stmt_take(sqlite3 *db, const std::string &sql, bool &cached) {
  cached = false;
  if (!db) return nullptr;
  std::lock_guard<std::mutex> l(g_cache_mu);
  auto &stmts = g_cache[db];
  auto it = stmts.find(sql);
  if (it != stmts.end() && !it->second.busy) {
    it->second.busy = cached = true;
    return it->second.s;
  }
  sqlite3_stmt *s = nullptr;
  sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr);
  if (s && it == stmts.end() && stmts.size() < kCachedPerDb) {
    Cached &e = stmts[sql];
    e.s = s, e.busy = cached = true;
    g_entry[s] = &e;
  }
  return s;
}

void stmt_give(sqlite3_stmt *s, bool cached) {
  if (!cached) {
    sqlite3_finalize(s);
    return;
  }
  sqlite3_reset(s);
  sqlite3_clear_bindings(s);
  std::lock_guard<std::mutex> l(g_cache_mu);
  auto it = g_entry.find(s);
  if (it != g_entry.end()) it->second->busy = false;
}

namespace store_parts {

bool exec(sqlite3 *db, const std::string &sql) {
  return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}
// One statement of the few a write runs each time (its save point).
bool run(sqlite3 *db, const char *sql) {
  Stmt q(db, sql);
  const int rc = q.step();
  return rc == SQLITE_DONE || rc == SQLITE_ROW;
}

// A read-write handle's settings: in WAL mode a commit is durable at the
// next checkpoint, not at every write, as an indexed file written without
// a flush of its own (a crash keeps the file consistent); pages are read
// through a mapping and 64 MiB of them kept, so that a large file's
// lookups do not go to the system for every page. The log is copied back
// into the file (with its flushes) every 65536 pages (128 MiB) rather than
// every 1000: a batch of scattered keys writes a hundred index pages into
// the log, so that at a smaller mark each checkpoint copies the whole
// index again and the writer waits for its two flushes every few dozen
// batches; at this mark a page that many commits change is copied once
// per 600 or so batches.
void tune(sqlite3 *db) {
  (void)exec(db, "PRAGMA synchronous=NORMAL; PRAGMA cache_size=-65536; PRAGMA mmap_size=268435456; "
                 "PRAGMA wal_autocheckpoint=65536");
}

// After a rollback the entries set aside (and whether there are any) are
// what the file holds, whatever the keys held say.
void pending_unsure(DataFile &f) {
  if (f.pending.durable) f.pending.state = DataFile::Pending::kStale;
}

// The bytes the keys set aside of all open files hold together.
std::atomic<size_t> g_pending_bytes{0};

// The keys kept aside given up, and their bytes from the total.
void drop_pending_keys(DataFile::Pending &p) {
  g_pending_bytes -= p.bytes;
  p.keys.clear();
  p.entries = p.bytes = 0;
}

// The meta values a file keeps go with any change to its meta table and
// with any rollback on its handle.
void watch_meta(DataFile &f) {
  sqlite3_update_hook(
      f.db,
      [](void *p, int, const char *, const char *table, sqlite3_int64) {
        auto *file = static_cast<DataFile *>(p);
        if (std::strcmp(table, "meta") == 0) file->meta_seen.clear();
        else if (!file->keys.tracking && std::strcmp(table, "rec") == 0) drop_keys(*file);
      },
      &f);
  sqlite3_rollback_hook(
      f.db,
      [](void *p) {
        auto *file = static_cast<DataFile *>(p);
        file->meta_seen.clear();
        file->seen.db = nullptr;
        file->walk.live = false;
        file->next_pos = 0;
        file->unique_entries.clear();
        drop_keys(*file);
        pending_unsure(*file);
      },
      &f);
  sqlite3_commit_hook(
      f.db,
      [](void *p) {
        auto *file = static_cast<DataFile *>(p);
        file->seen.db = nullptr;
        file->walk.live = false;
        file->keys.commits++;
        return 0;
      },
      &f);
}

// What tells whether db may still answer with an image it read: inside a
// transaction that holds its snapshot (a read lock), the count of rows
// changed through db and the file's version as db last looked, which a
// new snapshot after another handle's commit moves. 0: none.
uint32_t file_version(sqlite3 *db) {
  if (sqlite3_get_autocommit(db) || sqlite3_txn_state(db, nullptr) == SQLITE_TXN_NONE) return 0;
  unsigned v = 0;
  // No name: the main database, without a look-up of its name.
  return sqlite3_file_control(db, nullptr, SQLITE_FCNTL_DATA_VERSION, &v) == SQLITE_OK ? v + 1 : 0;
}

// The record image a find on db came with, kept for the read that
// follows; only on f.db (the committed view moves with others' commits).
// version: db's file_version after the find, when the caller has it.
void keep_seen(DataFile &f, sqlite3 *db, int64_t pos, const unsigned char *data, int n,
               std::optional<uint32_t> known) {
  f.seen.db = nullptr;
  const uint32_t version = db == f.db && data ? known ? *known : file_version(db) : 0;
  if (!version) return;
  f.seen.data.assign(data, data + n);
  f.seen.db = db, f.seen.pos = pos, f.seen.changes = sqlite3_total_changes64(db), f.seen.version = version;
}

std::string idx_table(size_t i) { return "idx" + std::to_string(i); }
// An index file's name: the index extension added unless the name
// carries it already (the record API's names do).
std::string index_file(const std::string &m, const std::string &iext) {
  bool has = !iext.empty() && m.size() > iext.size() && m.compare(m.size() - iext.size(), iext.size(), iext) == 0;
  return has ? m : m + iext;
}

// The key part of an index (its segments) and the position suffix room.
int key_part(const IndexDef &x) {
  int n = 0;
  for (auto &s : x.segs) n += s.len;
  if (x.keylen > 0 && n > x.keylen) n = x.keylen;
  return n;
}

int64_t suffix_pos(const IndexDef &x, const Bytes &target, int64_t none) {
  int kp = key_part(x), room = x.keylen - kp;
  if (!x.keydup || room <= 0 || (int)target.size() < x.keylen) return none;
  // Positions are unsigned: a suffix above the highest row number (the
  // 0xFF bytes of a search for the last entry of a key) is the highest.
  uint64_t v = 0;
  for (int i = kp; i < x.keylen; i++) v = v << 8 | target[(size_t)i];
  return v > (uint64_t)INT64_MAX ? INT64_MAX : (int64_t)v;
}

int64_t meta_int(sqlite3 *db, const char *k, int64_t dflt) {
  Stmt q(db, "SELECT v FROM meta WHERE k=?");
  q.text(1, k);
  return q.step() == SQLITE_ROW ? q.col_i64(0) : dflt;
}

void meta_put(sqlite3 *db, const char *k, int64_t v) {
  Stmt q(db, "INSERT OR REPLACE INTO meta(k,v) VALUES(?,?)");
  q.text(1, k).i64(2, v).step();
}

// Whether each index's table holds a key once (see index_columns): files
// made before that form keep both columns as the primary key.
const std::vector<bool> &unique_entries(DataFile &f) {
  if (f.unique_entries.size() == f.def.idx.size()) return f.unique_entries;
  f.unique_entries.assign(f.def.idx.size(), false);
  for (size_t i = 0; i < f.def.idx.size(); i++) {
    Stmt q(f.db, "SELECT sql FROM sqlite_schema WHERE name=?1 UNION ALL SELECT sql FROM sqlite_temp_schema WHERE name=?1");
    q.text(1, idx_table(i));
    if (q.step() != SQLITE_ROW) continue;
    const unsigned char *t = sqlite3_column_text(q.s, 0);
    f.unique_entries[i] = t && !f.def.idx[i].keydup && !std::strstr((const char *)t, "PRIMARY KEY(key,pos)");
  }
  return f.unique_entries;
}

// The next record's position: past the highest record and the highest
// one deleted. A file made while the rows were numbered by SQLite keeps
// the highest it gave in SQLite's sequence table, which the first write
// after an upgrade reads too.
int64_t next_position(DataFile &f) {
  if (f.next_pos > 0) return f.next_pos;
  int64_t high = meta_int(f.db, "hipos", 0);
  {
    Stmt q(f.db, "SELECT max(pos) FROM rec");
    if (q.step() == SQLITE_ROW) high = std::max(high, q.col_i64(0));
  }
  {
    Stmt q(f.db, "SELECT seq FROM sqlite_sequence WHERE name='rec'");  // no such table: no row
    if (q.step() == SQLITE_ROW) high = std::max(high, q.col_i64(0));
  }
  return f.next_pos = high + 1;
}

}  // namespace store_parts

std::string index_columns(bool unique) {
  return unique ? "(key BLOB NOT NULL PRIMARY KEY, pos INTEGER NOT NULL) WITHOUT ROWID"
                : "(key BLOB NOT NULL, pos INTEGER NOT NULL, PRIMARY KEY(key,pos)) WITHOUT ROWID";
}

void keep_high_position(DataFile &f, int64_t pos) {
  // A position given after this one keeps the count past it: a record
  // still there, or the "hipos" its own delete kept. Without the count
  // known, the table tells.
  if (f.next_pos > pos + 1) return;
  if (f.next_pos == 0) {
    Stmt q(f.db, "SELECT max(pos) FROM rec");
    if (q.step() == SQLITE_ROW && q.col_i64(0) > pos) return;
  }
  if (meta_int(f.db, "hipos", 0) < pos) meta_put(f.db, "hipos", pos);
}

DataFile::~DataFile() {
  drop_keys(*this);
  seen.db = nullptr;
  end_walk(*this);
  // Entries still aside stay so: the row "aside" the group commits says
  // so in the file, and the next open's first use of the tables moves them.
  if (db) flush_group(*this);
  drop_pending_keys(pending);
  close_db(view);
  close_db(db);
}

namespace store_parts {
thread_local int t_conn = -1;
thread_local int t_group = 0;
// The group number of a read transaction left open after a group that
// only read (see Store::end_group), and how many files hold one.
constexpr int kIdleGroup = -1;
std::atomic<int> g_idle{0};

// A write of the calling thread's group: the group's save point opened on
// f first (another group's committed), unless a transaction holds f.
void join_group(DataFile &f) {
  if (!t_group || f.group == t_group || f.tx_owner >= 0) return;
  f.meta_seen.clear();  // a group's meta values are its own
  if (f.group == kIdleGroup) {  // a read-only snapshot of the file as it is: taken over
    f.group = t_group;
    --g_idle;
    return;
  }
  flush_group(f);
  if (run(f.db, "SAVEPOINT vxg")) f.group = t_group;
}
}  // namespace store_parts

void set_thread_conn(int conn) { t_conn = conn; }
void set_write_group(int group) { t_group = group; }

void end_walk(DataFile &f) {
  if (!f.walk.s) return;
  stmt_give(f.walk.s, f.walk.cached);
  f.walk.s = nullptr, f.walk.live = false;
}

void flush_group(DataFile &f) {
  end_walk(f);
  if (!f.group) return;
  if (f.group == kIdleGroup) --g_idle;
  f.group = 0;
  (void)run(f.db, "RELEASE vxg");
}

std::vector<std::shared_ptr<DataFile>> Store::live_files() const {
  std::vector<std::shared_ptr<DataFile>> files;
  std::lock_guard<std::mutex> lk(mu_);
  for (auto &e : open_)
    if (auto f = e.second.lock()) files.push_back(f);
  return files;
}

void Store::end_group(int group) {
  for (auto &f : live_files()) {
    std::lock_guard<std::mutex> lk(f->mu);
    if (f->walk.s && f->walk.group == group) end_walk(*f);
    if (f->group != group) continue;
    f->meta_seen.clear();
    // A group that only read keeps its read transaction for the next one:
    // every write to the file goes through this handle, so the snapshot
    // stays current, and a read by key then begins and ends no
    // transaction of its own. A request outside the remote procedures
    // ends it first (end_idle).
    if (sqlite3_txn_state(f->db, nullptr) == SQLITE_TXN_READ) {
      f->group = kIdleGroup;
      ++g_idle;
    } else {
      flush_group(*f);
    }
  }
}

void Store::end_idle() {
  if (g_idle.load() <= 0) return;
  for (auto &f : live_files()) {
    std::lock_guard<std::mutex> lk(f->mu);
    if (f->group == kIdleGroup) flush_group(*f);
  }
}

sqlite3 *read_db(DataFile &f, int idx) {
  // a temporary index lives in TEMP tables of db alone (its owner's)
  if (idx >= 0 && (size_t)idx >= f.temporary_from) return f.db;
  if (f.tx_owner < 0 || f.tx_owner == t_conn || !f.db) {
    if (f.db) join_group(f);  // a group's reads share its transaction too
    return f.db;
  }
  if (!f.view && sqlite3_open_v2(f.path.c_str(), &f.view, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW,
                                 crypt_vfs()) != SQLITE_OK) {
    close_db(f.view);
    f.view = nullptr;
  }
  // Without a view the shared handle still answers (seeing the work).
  return f.view ? f.view : f.db;
}

// The view goes with the database it looks at (a rename or a removal).
static void drop_view(DataFile &f) {
  close_db(f.view);
  f.view = nullptr;
}

Store::Store(std::string dir) : dir_(std::move(dir)) {
  // SQLite counts every allocation under one process-wide mutex unless
  // told not to, before its first use; the store reads no such figures.
  // Its page cache is ours from then on too. (Both refused, harmlessly,
  // when something in the process used SQLite first.)
  static std::once_flag configured;
  std::call_once(configured, [] {
    (void)sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    (void)install_page_cache();
  });
  char *r = realpath(dir_.c_str(), nullptr);
  real_ = r ? r : dir_;
  free(r);
}

std::vector<std::string> markers_of(sqlite3 *db, const std::string &path);

void Store::make_markers(const std::string &path) {
  sqlite3 *db = nullptr;
  std::vector<std::string> markers;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW, crypt_vfs()) == SQLITE_OK)
    markers = markers_of(db, path);
  close_db(db);
  for (const std::string &m : markers) {
    std::string inside;
    if (!resolve(m, inside)) continue;  // never outside the data directory
    int fd = ::open(m.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);
  }
}

bool Store::resolve(const std::string &name, std::string &path) const {
  if (name.empty() || name.find('\0') != std::string::npos) return false;
  std::string rel;
  if (name[0] == '/') {
    // An absolute name must lie inside the directory itself.
    for (const std::string &base : {dir_, real_}) {
      std::string b = base.back() == '/' ? base : base + "/";
      if (name.compare(0, b.size(), b) == 0) {
        rel = name.substr(b.size());
        break;
      }
    }
    if (rel.empty()) return false;
  } else {
    rel = name;
  }
  // No ".." component, no empty or "." component leading nowhere.
  size_t at = 0;
  while (at <= rel.size()) {
    size_t e = rel.find('/', at);
    if (e == std::string::npos) e = rel.size();
    std::string c = rel.substr(at, e - at);
    if (c == "..") return false;
    at = e + 1;
  }
  if (rel.back() == '/') return false;
  path = real_ + "/" + rel;
  // The parent must exist and be inside the directory (no way out through
  // a link).
  std::string parent = path.substr(0, path.rfind('/'));
  char *rp = realpath(parent.c_str(), nullptr);
  if (!rp) return false;
  std::string p = rp;
  free(rp);
  if (p != real_ && p.compare(0, real_.size() + 1, real_ + "/") != 0) return false;
  path = p + path.substr(path.rfind('/'));
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return false;
  return true;
}

bool def_from_packed(const Bytes &packed, FileDef &def, std::string &name) {
  if (packed.size() < 36) return false;
  void *buf = malloc(packed.size());
  if (!buf) return false;
  memcpy(buf, packed.data(), packed.size());
  VRLEN out = 0;
  IFIL *f = (IFIL *)makifilx(buf, nullptr, nullptr, 1, (VRLEN)packed.size(), &out, 2, nullptr, 0, 4, 4);
  if (!f) {
    free(buf);  // on success makifilx frees the form itself
    return false;
  }
  def.reclen = f->dreclen;
  def.filmod = f->dfilmod;
  def.idx.clear();
  name = f->pfilnam ? f->pfilnam : "";
  for (int i = 0; i < f->dnumidx; i++) {
    const IIDX &x = f->ix[i];
    IndexDef d;
    d.keylen = x.ikeylen, d.keytyp = x.ikeytyp, d.keydup = x.ikeydup;
    d.nulkey = x.inulkey, d.empchr = x.iempchr;
    for (int s = 0; s < x.inumseg; s++) d.segs.push_back({x.seg[s].soffset, x.seg[s].slength, x.seg[s].segmode});
    d.marker = x.aidxnam && x.aidxnam[0] != '?' ? x.aidxnam : "";  // "?…": the data file's own name
    def.idx.push_back(d);
  }
  def.packed = packed;
  free(f);
  return true;
}

// The index files a data file names, as they belong to the file where it
// is now: a set copied or received elsewhere names the index files beside
// it, its original stem (the path it was made under, without the data
// extension) replaced by its own.
std::vector<std::string> markers_of(sqlite3 *db, const std::string &path) {
  std::vector<std::string> out;
  std::string all, home, dext;
  {
    Stmt m(db, "SELECT v FROM meta WHERE k='markers'");
    if (m.step() != SQLITE_ROW) return out;
    Bytes b = m.col_blob(0);
    all.assign(b.begin(), b.end());
  }
  {
    Stmt h(db, "SELECT v FROM meta WHERE k='home'");
    if (h.step() == SQLITE_ROW) {
      Bytes b = h.col_blob(0);
      home.assign(b.begin(), b.end());
    }
    Stmt d(db, "SELECT v FROM meta WHERE k='dext'");
    if (d.step() == SQLITE_ROW) {
      Bytes b = d.col_blob(0);
      dext.assign(b.begin(), b.end());
    }
  }
  auto ends = [](const std::string &s, const std::string &e) {
    return s.size() >= e.size() && s.compare(s.size() - e.size(), e.size(), e) == 0;
  };
  const bool moved = !home.empty() && home != path && ends(home, dext) && ends(path, dext);
  const std::string from = moved ? home.substr(0, home.size() - dext.size()) : "";
  const std::string to = moved ? path.substr(0, path.size() - dext.size()) : "";
  std::string one;
  for (char c : all) {
    if (c != '\n') {
      one += c;
      continue;
    }
    if (moved && one.compare(0, from.size(), from) == 0) one = to + one.substr(from.size());
    out.push_back(one);
    one.clear();
  }
  return out;
}

// What the file says is aside: the row "aside" (marked), rows of the
// earlier form's table "pending".
static void aside_in_file(sqlite3 *db, bool &marked, bool &rows) {
  Stmt m(db, "SELECT 1 FROM meta WHERE k='aside'");
  marked = m.step() == SQLITE_ROW;
  rows = false;
  Stmt t(db, "SELECT 1 FROM sqlite_schema WHERE name='pending'");
  if (t.step() == SQLITE_ROW) {
    Stmt r(db, "SELECT 1 FROM pending LIMIT 1");
    rows = r.step() == SQLITE_ROW;
  }
}

// A file opened with its entries aside that no use has moved yet.
bool entries_recorded(const DataFile &f) {
  return f.pending.state == DataFile::Pending::kStale && f.pending.recorded;
}

int Store::load(DataFile &f) {
  Stmt q(f.db, "SELECT v FROM meta WHERE k='def'");
  if (q.step() != SQLITE_ROW) return kOpenFail;
  std::string name;
  if (!def_from_packed(q.col_blob(0), f.def, name)) return kOpenFail;
  f.markers = markers_of(f.db, f.path);
  // Entries set aside and not moved (by a stop, or left by the file's
  // last end): unsure until the move looks at the file. Those the row
  // "aside" tells of stay aside until a use needs the tables; the earlier
  // form's table is moved at once.
  f.pending.durable = true, f.pending.state = DataFile::Pending::kStale;
  bool marked = false, rows = false;
  aside_in_file(f.db, marked, rows);
  if (marked && !rows) {
    f.pending.recorded = true;
    return kOk;
  }
  if (!settle_pending(f)) return kOpenFail;
  return kOk;
}

int Store::create(int conn, const std::string &name, const std::string &dext,
                  const std::string &iext, const FileDef &def, std::shared_ptr<DataFile> &out,
                  int &sys) {
  sys = 0;
  std::string path;
  if (!resolve(name + dext, path)) return kOpenFail;
  // Index files: index 0 beside the data file, each later one with a file
  // name of its own starts a new one.
  std::vector<std::string> markers;
  for (size_t i = 0; i < def.idx.size(); i++) {
    const std::string &m = def.idx[i].marker;
    if (i == 0 || !m.empty()) {
      std::string mp;
      if (!resolve(index_file(m.empty() ? name : m, iext), mp)) return kOpenFail;
      markers.push_back(mp);
    }
  }
  std::lock_guard<std::mutex> lk(mu_);
  struct stat st;
  if (lstat(path.c_str(), &st) == 0) {
    sys = EEXIST;
    return kOpenFail;
  }
  auto f = std::make_shared<DataFile>();
  f->path = path;
  f->big = big;
  f->def = def;
  if (sqlite3_open_v2(path.c_str(), &f->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW,
                      crypt_vfs()) != SQLITE_OK ||
      !entry_move_ready(f->db)) {
    sys = errno;
    unlink(path.c_str());
    return kOpenFail;
  }
  tune(f->db);
  watch_meta(*f);
  // 2 KiB pages rather than 4: a commit writes each page it changed whole
  // into the log, and a batch of scattered keys changes one index page per
  // key, so that smaller pages halve what a batch writes and the
  // checkpoints flush.
  bool ok = exec(f->db, "PRAGMA page_size=2048; PRAGMA journal_mode=WAL; BEGIN;"
                        "CREATE TABLE meta(k TEXT PRIMARY KEY, v);"
                        "CREATE TABLE rec(pos INTEGER PRIMARY KEY, data BLOB NOT NULL);"
                        "CREATE TABLE res(type INTEGER, num INTEGER, name TEXT, data BLOB, PRIMARY KEY(type,num));");
  for (size_t i = 0; ok && i < def.idx.size(); i++)
    ok = exec(f->db, "CREATE TABLE " + idx_table(i) + index_columns(!def.idx[i].keydup) + ";");
  if (ok) {
    Stmt q(f->db, "INSERT INTO meta(k,v) VALUES('def',?)");
    q.blob(1, def.packed);
    ok = q.step() == SQLITE_DONE;
    meta_put(f->db, "serial", 0);
    std::string all;
    for (auto &m : markers) all += m + "\n";
    Stmt mq(f->db, "INSERT INTO meta(k,v) VALUES('markers',?)");
    mq.blob(2 - 1, Bytes(all.begin(), all.end()));
    ok = ok && mq.step() == SQLITE_DONE;
    // Where the set was made: a copy elsewhere names its own index files.
    Stmt hq(f->db, "INSERT INTO meta(k,v) VALUES('home',?)");
    hq.blob(1, Bytes(path.begin(), path.end()));
    ok = ok && hq.step() == SQLITE_DONE;
    Stmt dq(f->db, "INSERT INTO meta(k,v) VALUES('dext',?)");
    dq.blob(1, Bytes(dext.begin(), dext.end()));
    ok = ok && dq.step() == SQLITE_DONE;
  }
  f->markers = markers;
  ok = ok && exec(f->db, "COMMIT;");
  for (auto &m : markers) {
    if (!ok) break;
    int fd = ::open(m.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
      sys = errno;
      ok = false;
    } else {
      ::close(fd);
    }
  }
  if (!ok) {
    close_db(f->db);
    f->db = nullptr;
    unlink(path.c_str());
    unlink((path + "-wal").c_str());
    unlink((path + "-shm").c_str());
    for (auto &m : markers) unlink(m.c_str());
    return kOpenFail;
  }
  f->excl = conn;
  f->users[conn] = 1;
  open_[path] = f;
  out = f;
  return kOk;
}

int Store::open(int conn, const std::string &name, const std::string &dext, int mode,
                std::shared_ptr<DataFile> &out, int &sys) {
  sys = 0;
  std::string path;
  if (!resolve(name + dext, path)) return kOpenFail;
  bool shared = (mode & 0x1) || (mode & 0x8);
  std::lock_guard<std::mutex> lk(mu_);
  std::shared_ptr<DataFile> f = open_[path].lock();
  if (f) {
    bool others = false;
    for (auto &u : f->users)
      if (u.first != conn && u.second > 0) others = true;
    if ((f->excl >= 0 && f->excl != conn) || (!shared && others)) {
      sys = -8;  // held by another connection in a mode that excludes this one
      return kOpenFail;
    }
  } else {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      sys = errno ? errno : ENOENT;
      return kOpenFail;
    }
    f = std::make_shared<DataFile>();
    f->path = path;
    f->big = big;
    // (ready for a move before the load, which makes any left from a stop)
    (void)crypt_refused();
    if (sqlite3_open_v2(path.c_str(), &f->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, crypt_vfs()) !=
            SQLITE_OK ||
        !entry_move_ready(f->db) || load(*f) != kOk) {
      close_db(f->db);
      f->db = nullptr;
      if (crypt_refused()) return kKeyRefused;  // enciphered under a key this server does not hold
      sys = EINVAL;
      return kOpenFail;
    }
    tune(f->db);
  watch_meta(*f);
    open_[path] = f;
  }
  if (!shared) f->excl = conn;
  // Read-only while every open of the connection is: a read-write open
  // beside a read-only one may write (through its own file numbers).
  int &opens = f->users[conn];
  if (!(mode & 0x8)) f->readonly.erase(conn);
  else if (opens == 0) f->readonly.insert(conn);
  opens++;
  out = f;
  return kOk;
}

void Store::close(int conn, const std::shared_ptr<DataFile> &f) {
  if (!f) return;
  unlock_all(conn, f.get());
  std::lock_guard<std::mutex> lk(mu_);
  auto it = f->users.find(conn);
  if (it != f->users.end() && --it->second <= 0) {
    f->users.erase(it);
    f->readonly.erase(conn);
    if (f->excl == conn) f->excl = -1;
  }
}

int Store::change_mode(int conn, DataFile &f, int mode, int &sys) {
  sys = 0;
  bool shared = (mode & 0x1) || (mode & 0x8);
  std::lock_guard<std::mutex> lk(mu_);
  if (!shared)
    for (auto &u : f.users)
      if (u.first != conn && u.second > 0) {
        sys = -8;
        return kOpenFail;
      }
  f.excl = shared ? (f.excl == conn ? -1 : f.excl) : conn;
  if (mode & 0x8) f.readonly.insert(conn);
  else f.readonly.erase(conn);
  return kOk;
}

int Store::remove(int conn, const std::shared_ptr<DataFile> &f) {
  std::lock_guard<std::mutex> lk(mu_);
  for (auto &u : f->users)
    if (u.first != conn && u.second > 0) return kOpenFail;
  std::string dir = f->path.substr(0, f->path.rfind('/'));
  std::vector<std::string> gone = {f->path, f->path + "-wal", f->path + "-shm"};
  for (auto &m : f->markers)
    if (m.compare(0, dir.size() + 1, dir + "/") == 0 || m.compare(0, real_.size() + 1, real_ + "/") == 0)
      gone.push_back(m);
  f->users.clear();
  f->excl = -1;
  drop_view(*f);
  flush_group(*f);
  f->seen.db = nullptr;
  close_db(f->db);
  f->db = nullptr;
  open_.erase(f->path);
  for (auto &g : gone) unlink(g.c_str());
  return kOk;
}

bool Store::marker_paths(const std::string &name, const std::string &iext, const FileDef &def,
                         std::vector<std::string> &out) const {
  out.clear();
  for (size_t i = 0; i < def.idx.size(); i++) {
    const std::string &m = def.idx[i].marker;
    if (i == 0 || !m.empty()) {
      std::string mp;
      if (!resolve(index_file(m.empty() ? name : m, iext), mp)) return false;
      out.push_back(mp);
    }
  }
  return true;
}

void Store::rename_definition(DataFile &f, const Bytes &packed) {
  std::lock_guard<std::mutex> fl(f.mu);
  Stmt q(f.db, "INSERT OR REPLACE INTO meta(k,v) VALUES('def',?)");
  q.blob(1, packed);
  if (q.step() == SQLITE_DONE) f.def.packed = packed;
}

int Store::rename(int conn, DataFile &f, const std::string &data, const std::vector<std::string> *markers,
                  int &sys) {
  sys = 0;
  std::string path;
  if (!resolve(data, path)) return kOpenFail;
  std::vector<std::string> to;
  if (markers) {
    for (auto &m : *markers) {
      std::string mp;
      if (!resolve(m, mp)) return kOpenFail;
      to.push_back(mp);
    }
    if (to.size() != f.markers.size()) return kOpenFail;
  }
  std::lock_guard<std::mutex> lk(mu_);
  for (auto &u : f.users)
    if (u.first != conn && u.second > 0) {
      sys = -8;
      return kOpenFail;
    }
  struct stat st;
  if (lstat(path.c_str(), &st) == 0) {
    sys = EEXIST;
    return kOpenFail;
  }
  for (size_t i = 0; i < to.size(); i++)
    if (to[i] != f.markers[i] && lstat(to[i].c_str(), &st) == 0) {
      sys = EEXIST;
      return kOpenFail;
    }
  std::lock_guard<std::mutex> fl(f.mu);
  // The database is closed for the move (its write-ahead log goes with
  // the close) and opened again under the new name.
  drop_view(f);
  flush_group(f);
  f.seen.db = nullptr;
  close_db(f.db);
  f.db = nullptr;
  int e = kOk;
  if (::rename(f.path.c_str(), path.c_str()) != 0) sys = errno, e = kOpenFail;
  if (!e)
    for (size_t i = 0; i < to.size(); i++)
      if (to[i] != f.markers[i] && ::rename(f.markers[i].c_str(), to[i].c_str()) != 0) sys = errno;
  std::string now = e ? f.path : path;
  if (sqlite3_open_v2(now.c_str(), &f.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, crypt_vfs()) !=
          SQLITE_OK ||
      !entry_move_ready(f.db))
    return kOpenFail;
  tune(f.db);
  watch_meta(f);
  if (e) return e;
  auto it = open_.find(f.path);
  if (it != open_.end()) {
    std::weak_ptr<DataFile> w = it->second;
    open_.erase(it);
    open_[path] = w;
  }
  f.path = path;
  if (markers) {
    f.markers = to;
    std::string all;
    for (auto &m : to) all += m + "\n";
    Stmt mq(f.db, "INSERT OR REPLACE INTO meta(k,v) VALUES('markers',?)");
    mq.blob(1, Bytes(all.begin(), all.end())).step();
  }
  Stmt hq(f.db, "UPDATE meta SET v=? WHERE k='home'");
  hq.blob(1, Bytes(path.begin(), path.end())).step();
  return kOk;
}

bool Store::writable(int conn, const DataFile &f) const {
  std::lock_guard<std::mutex> lk(mu_);
  return !f.readonly.count(conn);
}

bool Store::integer_segment(int mode) {
  int base = mode & 0x10F;
  return base == 1 || base == 3 || base == 0x101 || base == 8 || base == 9;
}

void Store::native_key(const IndexDef &x, Bytes &t) {
  size_t at = 0;
  for (auto &sg : x.segs) {
    if (sg.len <= 0) continue;
    size_t len = (size_t)sg.len;
    if (at + len > t.size()) break;
    if (integer_segment(sg.mode)) std::reverse(t.begin() + (long)at, t.begin() + (long)(at + len));
    at += len;
  }
}

bool (*Store::schema_of)(DataFile &f, Bytes &schema) = nullptr;

// A record's key in index idx, for a store whose records hold integers
// most significant byte first when big.
Bytes file_key(const DataFile &f, int idx, const Bytes &rec, bool big);

// Whether a segment names a field of the file's schema rather than an
// offset.
static bool schema_segment(int mode) {
  const int base = mode & 0xF;
  return !(mode & 0x100) && base >= VXSEG_SCHSEG && base <= VXSEG_UVSCHSEG;
}

Bytes Store::make_key(const DataFile &f, int idx, const Bytes &rec) const { return file_key(f, idx, rec, big); }

Bytes file_key(const DataFile &f, int idx, const Bytes &rec, bool big) {
  const IndexDef &x = f.def.idx[(size_t)idx];
  Bytes k;
  int segno = 0;
  // Schema segments name a field of the file's schema, not an offset:
  // the key holds the field's bytes in the form its kind compares in.
  Bytes map;
  bool have_map = false, map_asked = false;
  for (auto &s : x.segs) {
    size_t at = k.size();
    int sbase = s.mode & 0xF;
    if (Store::schema_of && schema_segment(s.mode)) {
      if (!map_asked) have_map = Store::schema_of(const_cast<DataFile &>(f), map), map_asked = true;
      const ConvMap *mp = have_map ? reinterpret_cast<const ConvMap *>(map.data()) : nullptr;
      k.resize(at + (size_t)std::max(s.len, 0), 0);
      int32_t m = mp ? vxschsegbase(mp, sbase, s.off) : -1;
      if (m >= 0 && s.len > 0) {
        int32_t ln = 0, var = 0, kind = 0;
        Bytes copy(rec);
        unsigned char *fa = vxfldadr(copy.data(), mp, &ln, &var, (int32_t)copy.size(), (int32_t)f.def.reclen,
                                     s.off, &kind);
        if (fa && fa >= copy.data() && fa < copy.data() + copy.size()) {
          size_t n = std::min({(size_t)s.len, (size_t)std::max(ln, 0), (size_t)(copy.data() + copy.size() - fa)});
          std::memcpy(k.data() + at, fa, n);
        }
        int mode = (s.mode & ~0xF) | m;
        ivxtseg(0, mode, s.len, k.data() + at, nullptr, nullptr, 0, idx, segno);
      }
      segno++;
      continue;
    }
    for (int i = 0; i < s.len; i++) {
      size_t o = (size_t)s.off + (size_t)i;
      k.push_back(s.off >= 0 && o < rec.size() ? rec[o] : 0);
    }
    // The library's own transform puts the segment in compared form.
    // A serial number is kept in the record as an integer of the client's
    // order and compared as one.
    int base = s.mode & ~(VXSEG_DESCENDING | VXSEG_ALTSEG | VXSEG_ENDSEG | VXSEG_UNCSEG);
    int mode = base == VXSEG_SRLSEG ? (s.mode & ~0xF) | VXSEG_INTSEG : s.mode;
    // Integers of a most-significant-first record: turned to the client's
    // order, which the transform expects.
    if (big && Store::integer_segment(s.mode)) std::reverse(k.begin() + (long)at, k.end());
    if (mode != 0 && s.len > 0) ivxtseg(0, mode, s.len, k.data() + at, nullptr, nullptr, 0, idx, segno);
    segno++;
  }
  k.resize((size_t)key_part(x));
  return k;
}

bool null_key(const IndexDef &x, const Bytes &k) {
  if (!x.nulkey) return false;
  for (unsigned char c : k)
    if (c != (unsigned char)x.empchr) return false;
  return true;
}

// Whether a record belongs to index i (its condition, when it has one).
bool member(const DataFile &f, size_t i, const Bytes &rec) {
  return i >= f.belongs.size() || !f.belongs[i] || f.belongs[i](rec);
}

namespace store_parts {

// Marks the changes of a record that add, rewrite and erase make, which
// keep the key cache in step themselves.
struct Tracking {
  DataFile &f;
  explicit Tracking(DataFile &file) : f(file) { f.keys.tracking = true; }
  ~Tracking() { f.keys.tracking = false; }
  Tracking(const Tracking &) = delete;
  Tracking &operator=(const Tracking &) = delete;
};

}  // namespace store_parts

namespace {

using Pending = DataFile::Pending;

// The record's row at the next position, inside a save point of its own
// (own) when no transaction is open, so that the record and its entries
// make one commit: the position, or -1 when the insert failed and nothing
// stays. The caller holds f.mu.
int64_t add_record_row(DataFile &f, const Bytes &rec, bool &own) {
  own = sqlite3_get_autocommit(f.db);
  if (own) run(f.db, "SAVEPOINT vxw");
  // The position is ours to give rather than SQLite's counter's, whose
  // row it reads and writes back for every insert.
  const int64_t at = next_position(f);
  static const std::string insert_record = "INSERT INTO rec(pos,data) VALUES(?,?)";
  Stmt q(f.db, insert_record);
  if (q.i64(1, at).blob_in_place(2, rec).step() != SQLITE_DONE) {
    if (own) exec(f.db, "ROLLBACK TO vxw; RELEASE vxw");
    forget_meta(f);
    return -1;
  }
  f.next_pos = at + 1;
  return at;
}

// What the keys set aside may hold, a file's and all open files'
// together: past it the file's entries are moved, and the file, no longer
// empty, takes its later entries in the tables.
constexpr size_t kPendingEntries = 4u << 20;
constexpr size_t kPendingBytes = 64u << 20;
constexpr size_t kPendingTotal = 256u << 20;
constexpr size_t kPendingEntryCost = 40;  // a key's entry head, rounding and slots in its KeyTable
// The rows of the table a move reads, sorts and inserts at a time.
constexpr size_t kMoveChunk = 1u << 20;

// Whether a write of f may set its entries aside: in a write group (whose
// one transaction many writes share) and outside a connection's
// transaction, whose rollbacks and save points the keys held would have to
// follow, with no temporary index (kept in TEMP tables for one connection).
bool may_set_aside(const DataFile &f) {
  return t_group && f.tx_owner < 0 && f.temporary_from == SIZE_MAX && !f.def.idx.empty() && f.db;
}

// Sets the entries of f's writes aside from now on when f holds no record
// and no entry; else f takes them in its tables for as long as it is open.
// The caller holds f.mu.
void start_pending(DataFile &f) {
  Pending &p = f.pending;
  join_group(f);
  bool aside;
  {
    Stmt r(f.db, "SELECT 1 FROM rec LIMIT 1");
    aside = r.step() == SQLITE_DONE;
  }
  for (size_t i = 0; aside && i < f.def.idx.size(); i++) {
    Stmt e(f.db, "SELECT 1 FROM " + idx_table(i) + " LIMIT 1");
    aside = e.step() == SQLITE_DONE;
  }
  // The move makes the entries from the records: not for keys of schema
  // segments, which follow the schema the file holds then, nor for
  // indexes with a condition, which the move cannot load (it holds mu).
  for (const IndexDef &x : f.def.idx)
    for (const auto &g : x.segs)
      if (schema_segment(g.mode)) aside = false;
  if (aside) {
    Stmt c(f.db, "SELECT 1 FROM meta WHERE k LIKE 'cidx.%' LIMIT 1");
    aside = c.step() == SQLITE_DONE;
  }
  if (!aside) {
    p.state = Pending::kOff;
    return;
  }
  drop_pending_keys(p);
  for (auto &x : f.def.idx) p.keys.push_back(x.keydup ? nullptr : std::make_unique<KeyTable>());
  p.state = Pending::kOn;
}

}  // namespace

// The entries of the indexes in which, made from the records as a write
// makes them, inserted sorted, kMoveChunk records at a time: the records
// of a file whose entries are set aside are those its writes set aside,
// since the file began empty. The caller holds f.mu.
static bool move_from_records(DataFile &f, const std::vector<size_t> &which) {
  if (which.empty()) return true;
  try {
    std::vector<EntryChunk> chunks(which.size());
    int64_t from = INT64_MIN;
    bool ok = true, more = true;
    while (ok && more) {
      more = false;
      int rc;
      {
        Stmt q(f.db, "SELECT pos,data FROM rec WHERE pos>=? ORDER BY pos");
        q.i64(1, from);
        size_t n = 0;
        while ((rc = q.step()) == SQLITE_ROW) {
          const int64_t pos = q.col_i64(0);
          const Bytes rec = q.col_blob(1);
          for (size_t w = 0; w < which.size(); w++) {
            const size_t i = which[w];
            const Bytes k = file_key(f, (int)i, rec, f.big);
            if (!null_key(f.def.idx[i], k) && member(f, i, rec)) chunks[w].add(k.data(), k.size(), pos);
          }
          if (++n >= kMoveChunk) {
            more = pos < INT64_MAX;
            from = pos + (more ? 1 : 0);
            break;
          }
        }
      }  // (the statement given back before the inserts)
      ok = rc == SQLITE_ROW || rc == SQLITE_DONE;
      for (size_t w = 0; ok && w < which.size(); w++) ok = chunks[w].insert(f.db, which[w]);
    }
    return ok;
  } catch (const std::bad_alloc &) {
    return false;
  }
}

bool settle_pending(DataFile &f) {
  Pending &p = f.pending;
  if (p.state != Pending::kOn && p.state != Pending::kStale) return true;
  if (!f.db) return false;
  end_walk(f);
  const bool stale = p.state == Pending::kStale;
  bool marked = p.marked, rows = false;
  // A rollback may have taken the row back, the earlier form's table
  // too; and with nothing aside nothing is written (a file opened
  // read-only still opens).
  if (stale) aside_in_file(f.db, marked, rows);
  if (marked || rows) {
    // Sorted, each index's entries go at its table's end page by page: a
    // unique index's from its keys held, while no rollback may have taken
    // records back; the others' made from the records, or the earlier
    // form's from its table.
    bool ok = run(f.db, "SAVEPOINT vxp");
    std::vector<size_t> made;
    for (size_t i = 0; ok && i < f.def.idx.size(); i++) {
      const KeyTable *kept = !stale && i < p.keys.size() ? p.keys[i].get() : nullptr;
      if (rows) ok = move_entries(f.db, i, nullptr, kMoveChunk);
      else if (kept) ok = move_entries(f.db, i, kept, 0);
      else made.push_back(i);
    }
    ok = ok && move_from_records(f, made);
    if (rows) ok = ok && run(f.db, "DELETE FROM pending");
    if (marked) ok = ok && run(f.db, "DELETE FROM meta WHERE k='aside'");
    (void)exec(f.db, ok ? "RELEASE vxp" : "ROLLBACK TO vxp; RELEASE vxp");
    if (!ok) return false;
  }
  const bool durable = p.durable || marked || rows;  // a rollback may bring them back
  drop_pending_keys(p);
  p = Pending{};
  p.durable = durable;
  return true;
}

// Store::add of a file whose entries are set aside: the unique keys
// checked against those held, the record added to its table and its
// entries to "pending". The caller holds f.mu.
static int add_aside(const Store &st, DataFile &f, const Bytes &rec, int64_t &pos, int &bad) {
  Pending &p = f.pending;
  const size_t n = f.def.idx.size();
  std::vector<Bytes> keys(n);
  std::vector<bool> in(n);
  for (size_t i = 0; i < n; i++) {
    keys[i] = st.make_key(f, (int)i, rec);
    in[i] = !null_key(f.def.idx[i], keys[i]) && member(f, i, rec);
    KeyTable::Hit hit;
    if (in[i] && p.keys[i] && p.keys[i]->find(keys[i].data(), keys[i].size(), hit)) {
      bad = (int)i;
      return kDupKey;
    }
  }
  join_group(f);
  Tracking tracking(f);
  bool own = false;
  const int64_t at = add_record_row(f, rec, own);
  if (at < 0) return kOpenFail;
  // The first write aside says so in the file, in its own transaction.
  if (!p.marked) {
    if (!run(f.db, "INSERT OR REPLACE INTO meta(k,v) VALUES('aside',1)")) {
      // The record goes again.
      if (own) {
        exec(f.db, "ROLLBACK TO vxw; RELEASE vxw");
      } else {
        Stmt d(f.db, "DELETE FROM rec WHERE pos=?");
        d.i64(1, at).step();
      }
      f.next_pos = at;
      return kOpenFail;
    }
    p.marked = p.durable = true;
  }
  if (own) run(f.db, "RELEASE vxw");
  bool held = true;
  for (size_t i = 0; i < n; i++) {
    if (!in[i]) continue;
    ++p.entries;
    if (!p.keys[i]) continue;
    held = held && p.keys[i]->put(keys[i].data(), keys[i].size(), at, nullptr, 0);
    p.bytes += keys[i].size() + kPendingEntryCost;
    g_pending_bytes += keys[i].size() + kPendingEntryCost;
  }
  if (keys_ready(f, false) && in[0]) keys_put(f, keys[0], at, rec);
  pos = at;
  // A key that could not be held could not be checked: the entries go to
  // their tables now, which check from then on, made from the records
  // (the keys held lack it).
  if (!held) p.state = Pending::kStale, (void)settle_pending(f);
  return kOk;
}

int Store::add(DataFile &f, const Bytes &rec, int64_t &pos, int &bad) {
  std::lock_guard<std::mutex> lk(f.mu);
  bad = -1;
  {
    Pending &p = f.pending;
    const bool may = may_set_aside(f);
    if (p.state == Pending::kOn && may && p.entries < kPendingEntries && p.bytes < kPendingBytes &&
        g_pending_bytes.load(std::memory_order_relaxed) < kPendingTotal)
      return add_aside(*this, f, rec, pos, bad);
    if (!settle_pending(f)) return kOpenFail;
    if (p.state == Pending::kUnknown && may) start_pending(f);
    if (p.state == Pending::kOn) return add_aside(*this, f, rec, pos, bad);
  }
  const bool cached = keys_ready(f, false);  // writes alone do not build it: keeping it costs more than it saves them
  const std::vector<bool> &once = unique_entries(f);
  std::vector<Bytes> keys;
  for (size_t i = 0; i < f.def.idx.size(); i++) {
    keys.push_back(make_key(f, (int)i, rec));
    if (!f.def.idx[i].keydup && !null_key(f.def.idx[i], keys.back()) && member(f, i, rec)) {
      if (i == 0 && cached) {
        KeyTable::Hit hit;
        if (f.keys.table.find(keys[0].data(), keys[0].size(), hit)) {
          bad = 0;
          return kDupKey;
        }
        continue;
      }
      if (once[i]) continue;  // the entry's insert below refuses a key held
      Stmt q(f.db, entry_sql(i, kUniqueCheck));
      q.blob_in_place(1, keys.back());
      if (q.step() == SQLITE_ROW) {
        bad = (int)i;
        return kDupKey;
      }
    }
  }
  // A savepoint, not BEGIN: the write nests inside a connection's
  // transaction. Outside any transaction it makes the record and its
  // entries one commit; inside one (a write group's, a connection's) it
  // adds nothing, since a failed insert of the record undoes itself and
  // comes before the entries, and a batch's writes skip its two
  // statements per record.
  join_group(f);
  Tracking tracking(f);
  bool own = false;
  const int64_t at = add_record_row(f, rec, own);  // pos stays as it was when the record is refused
  if (at < 0) return kOpenFail;
  bool cache_it = false;
  for (size_t i = 0; i < keys.size(); i++) {
    if (null_key(f.def.idx[i], keys[i]) || !member(f, i, rec)) continue;
    Stmt k(f.db, entry_sql(i, kEntryAdd));
    const int rc = k.blob_in_place(1, keys[i]).i64(2, at).step();
    if (rc == SQLITE_CONSTRAINT && once[i]) {
      // Another record holds the key: the record and the entries made so
      // far go again, and its position is given to the next record.
      for (size_t j = 0; j < i; j++) {
        if (null_key(f.def.idx[j], keys[j]) || !member(f, j, rec)) continue;
        Stmt d(f.db, entry_sql(j, kEntryDrop));
        d.blob_in_place(1, keys[j]).i64(2, at).step();
      }
      Stmt d(f.db, "DELETE FROM rec WHERE pos=?");
      d.i64(1, at).step();
      f.next_pos = at;
      if (own) run(f.db, "RELEASE vxw");
      bad = (int)i;
      return kDupKey;
    }
    if (i == 0 && f.keys.on) {
      if (rc == SQLITE_DONE) cache_it = true;
      else drop_keys(f);
    }
  }
  if (cache_it && f.keys.on) keys_put(f, keys[0], at, rec);
  pos = at;
  if (own) run(f.db, "RELEASE vxw");
  return kOk;
}

int Store::rewrite(DataFile &f, int64_t pos, const Bytes &rec, int &bad) {
  Bytes old;
  int e = read(f, pos, old);
  if (e) return e;
  std::lock_guard<std::mutex> lk(f.mu);
  if (!settle_pending(f)) return kOpenFail;
  bad = -1;
  std::vector<Bytes> keys, olds;
  for (size_t i = 0; i < f.def.idx.size(); i++) {
    keys.push_back(make_key(f, (int)i, rec));
    olds.push_back(make_key(f, (int)i, old));
    // A record that joins a conditional index with its key unchanged
    // needs the check too: the key is new to the index.
    if (!f.def.idx[i].keydup && (keys[i] != olds[i] || !member(f, i, old)) && !null_key(f.def.idx[i], keys[i]) &&
        member(f, i, rec)) {
      Stmt q(f.db, entry_sql(i, kUniqueCheck));
      q.blob(1, keys[i]);
      if (q.step() == SQLITE_ROW) {
        bad = (int)i;
        return kDupKey;
      }
    }
  }
  join_group(f);
  Tracking tracking(f);
  run(f.db, "SAVEPOINT vxw");
  Stmt q(f.db, "UPDATE rec SET data=? WHERE pos=?");
  bool done = q.blob(1, rec).i64(2, pos).step() == SQLITE_DONE;
  for (size_t i = 0; i < keys.size(); i++) {
    bool was = member(f, i, old), is = member(f, i, rec);
    if (keys[i] == olds[i] && was == is) continue;
    Stmt d(f.db, entry_sql(i, kEntryDrop));
    done = d.blob(1, olds[i]).i64(2, pos).step() == SQLITE_DONE && done;
    if (null_key(f.def.idx[i], keys[i]) || !is) continue;
    Stmt k(f.db, entry_sql(i, kEntryAdd));
    done = k.blob(1, keys[i]).i64(2, pos).step() == SQLITE_DONE && done;
  }
  if (f.keys.on && !done) {
    drop_keys(f);
  } else if (f.keys.on) {
    const IndexDef &x = f.def.idx[0];
    keys_erase(f, olds[0], pos);
    if (!null_key(x, keys[0]) && member(f, 0, rec)) keys_put(f, keys[0], pos, rec);
  }
  run(f.db, "RELEASE vxw");
  return kOk;
}

int Store::erase(DataFile &f, int64_t pos) {
  Bytes old;
  int e = read(f, pos, old);
  if (e) return e;
  std::lock_guard<std::mutex> lk(f.mu);
  if (!settle_pending(f)) return kOpenFail;
  join_group(f);
  Tracking tracking(f);
  run(f.db, "SAVEPOINT vxw");
  bool done = true;
  for (size_t i = 0; i < f.def.idx.size(); i++) {
    Stmt d(f.db, "DELETE FROM " + idx_table(i) + " WHERE pos=?");
    done = d.i64(1, pos).step() == SQLITE_DONE && done;
  }
  Stmt q(f.db, "DELETE FROM rec WHERE pos=?");
  done = q.i64(1, pos).step() == SQLITE_DONE && done;
  if (done) keep_high_position(f, pos);
  if (f.keys.on && !done) drop_keys(f);
  else if (f.keys.on) keys_erase(f, make_key(f, 0, old), pos);
  run(f.db, "RELEASE vxw");
  return kOk;
}

int Store::read(DataFile &f, int64_t pos, Bytes &rec) {
  std::lock_guard<std::mutex> lk(f.mu);
  sqlite3 *db = read_db(f);
  // A READ by key reads the record the find just found: its image came
  // with the find unless a row changed since (or the transaction ended).
  if (f.seen.db && f.seen.db == db && f.seen.pos == pos && f.seen.changes == sqlite3_total_changes64(db) &&
      f.seen.version == file_version(db)) {
    rec = std::move(f.seen.data);
    f.seen.db = nullptr;
    return kOk;
  }
  Stmt q(db, "SELECT data FROM rec WHERE pos=?");
  q.i64(1, pos);
  if (q.step() != SQLITE_ROW) return kNoRecord;
  rec = q.col_blob(0);
  return kOk;
}

int64_t Store::count(DataFile &f) {
  std::lock_guard<std::mutex> lk(f.mu);
  Stmt q(read_db(f), "SELECT count(*) FROM rec");
  return q.step() == SQLITE_ROW ? q.col_i64(0) : 0;
}

}  // namespace vexelsrv
