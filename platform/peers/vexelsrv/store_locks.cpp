// vexel-standin's store: the whole-file and record locks between
// connections, and their waits.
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

// Reads whole_ without locking, so the caller must hold mu_. Another connection's write lock stops
// every request; its read lock stops only a write. A connection's own locks never stop it.
bool Store::whole_clash(int conn, const std::string &path, bool write) const {
  auto it = whole_.find(path);
  if (it == whole_.end()) return false;
  if (it->second.writer >= 0 && it->second.writer != conn) return true;
  if (write)
    for (int r : it->second.readers)
      if (r != conn) return true;
  return false;
}

// The same rule over the record locks of the file: one record held by another connection is enough
// to refuse the whole file. With connection 2 reading one record, connection 1 may still read-lock
// the file but not write-lock it.
bool Store::records_clash(int conn, const std::string &path, bool write) const {
  const LockTable::Positions *m = locks_.file(path);
  if (!m) return false;
  for (const auto &e : *m) {
    if (e.second.writer >= 0 && e.second.writer != conn) return true;
    if (write)
      for (const auto &r : e.second.readers)
        if (r.first != conn) return true;
  }
  return false;
}

// Waits one slice of at most 50 ms, so that abandon is asked again even when nothing notifies.
// With 120 ms left and no notice the slices are about 50, 50 and 20 ms. The slice that reaches the
// limit still returns false, which gives the caller one last try. Both abandon and the caller's
// next try run with lk held.
bool LockWait::over(std::condition_variable &cv, std::unique_lock<std::mutex> &lk) const {
  const auto now = std::chrono::steady_clock::now();
  if (now >= until || (abandon && abandon())) return true;
  cv.wait_for(lk, std::min<std::chrono::steady_clock::duration>(std::chrono::milliseconds(50), until - now));
  return false;
}

// A wait without a limit: the store's own callers that must get the lock.
static bool wait_more(const LockWait *w, std::condition_variable &cv, std::unique_lock<std::mutex> &lk) {
  if (w) return !w->over(cv, lk);
  cv.wait_for(lk, std::chrono::milliseconds(50));
  return true;
}

// The caller passes lk holding mu_. Each wait lets go of it, so both clash tests are made afresh
// on every turn, and the grant follows them without a gap.
int Store::lock_file(int conn, DataFile &f, int kind, std::unique_lock<std::mutex> &lk, const LockWait *w) {
  if (kind != 2 && kind != 3 && kind != 4 && kind != 11) return 116;
  const bool write = kind == 2 || kind == 3, wait = kind == 3 || kind == 11;
  for (;;) {
    if (!whole_clash(conn, f.path, write) && !records_clash(conn, f.path, write)) {
      // The entry is made only on a grant, because file_locked takes its mere presence for a lock.
      FileLock &l = whole_[f.path];
      // A writer is not kept as a reader too: a write grant takes over the connection's read lock,
      // and a read asked for by the writer adds nothing.
      if (write) l.writer = conn, l.readers.erase(conn);
      else if (l.writer != conn) l.readers.insert(conn);
      return kOk;
    }
    if (!wait) return kNoLock;
    if (!wait_more(w, lock_cv_, lk)) return kLockTimeOut;
  }
}

// The caller holds mu_ and notifies the waiters afterwards. An entry left without a holder is
// erased here.
void Store::free_file_lock(int conn, const std::string &path, bool writes, bool reads) {
  auto it = whole_.find(path);
  if (it == whole_.end()) return;
  if (writes && it->second.writer == conn) it->second.writer = -1;
  if (reads) it->second.readers.erase(conn);
  if (it->second.writer < 0 && it->second.readers.empty()) whole_.erase(it);
}

bool Store::file_locked(const std::string &path) const {
  std::lock_guard<std::mutex> lk(mu_);
  return whole_.count(path) != 0;
}

int Store::lock(int conn, DataFile &f, int64_t pos, int mode, int *held, const LockWait *w) {
  std::unique_lock<std::mutex> lk(mu_);
  // For a whole-file lock pos carries the kind of lock, not a position.
  if (mode == 23) return lock_file(conn, f, (int)pos, lk, w);
  // Gives up both the read and the write hold of this connection on one record; a whole-file lock
  // is left as it is.
  if (mode == 0) {
    LockTable::Positions *m = locks_.file(f.path);
    auto it = m ? m->find(pos) : LockTable::Positions::iterator{};
    if (!m || it == m->end() || !it->second.holds(conn)) return kNotLocked;
    if (it->second.writer == conn) it->second.writer = -1, it->second.wmode = 0;
    it->second.readers.erase(conn);
    locks_.next(*m, it);
    lock_cv_.notify_all();
    return kOk;
  }
  if (mode == 21) {
    const RecLock *l = locks_.find(f.path, pos);
    if (held) *held = l ? l->mode(conn) : 0;
    return kOk;
  }
  if (mode == 27) {  // another connection's hold: 2 a write lock, 3 read locks only, else 0
    const RecLock *l = locks_.find(f.path, pos);
    int h = 0;
    if (l) {
      if (l->writer >= 0 && l->writer != conn) h = 2;
      else
        for (const auto &r : l->readers)
          if (r.first != conn) h = 3;
    }
    // The first test finds any other holder of the file, the second only a writer. If connection 2
    // merely reads the file, they give true and false, so connection 1 is told 3.
    if (!h && whole_clash(conn, f.path, true)) h = whole_clash(conn, f.path, false) ? 2 : 3;  // a file lock
    if (held) *held = h;
    return kOk;
  }
  if (mode == 25) {  // the connection's read locks on the file
    free_file_lock(conn, f.path, false, true);
    if (LockTable::Positions *m = locks_.file(f.path))
      for (auto it = m->begin(); it != m->end();) {
        it->second.readers.erase(conn);
        it = locks_.next(*m, it);
      }
    lock_cv_.notify_all();
    return kOk;
  }
  if (mode == 28) mode = 2;  // the lock taken as a test: a write lock that does not wait
  // Mode 18 frees the connection's read and write locks on the file and its records; mode 22 frees
  // the write locks and keeps the read locks.
  if (mode == 18 || mode == 22) {
    free_file_lock(conn, f.path, true, mode == 18);
    if (LockTable::Positions *m = locks_.file(f.path))
      for (auto it = m->begin(); it != m->end();) {
        RecLock &l = it->second;
        if (l.writer == conn) l.writer = -1, l.wmode = 0;
        if (mode == 18) l.readers.erase(conn);
        it = locks_.next(*m, it);
      }
    lock_cv_.notify_all();
    return kOk;
  }
  if (mode != 2 && mode != 3 && mode != 4 && mode != 11) return 116;
  bool write = mode == 2 || mode == 3, wait = mode == 3 || mode == 11;
  // The record is looked up again on each turn: while a wait has mu_ released, another connection
  // may change or drop the entry, and an old pointer could dangle.
  for (;;) {
    // A record no one holds has no entry: it is made only when granted.
    RecLock *l = locks_.find(f.path, pos);
    // A whole-file lock counts against a record too: another's file write lock stops any request,
    // its file read lock only a write.
    bool clash = (l && l->writer >= 0 && l->writer != conn) || whole_clash(conn, f.path, write);
    if (write && l)
      for (const auto &r : l->readers)
        if (r.first != conn) clash = true;
    if (!clash) {
      RecLock &g = l ? *l : locks_.get(f.path, pos);
      if (write) g.writer = conn, g.wmode = mode, g.readers.erase(conn);
      else if (g.writer != conn) g.readers.set(conn, mode);
      return kOk;
    }
    if (!wait) return kNoLock;
    if (!wait_more(w, lock_cv_, lk)) return kLockTimeOut;
  }
}

// A null f frees the connection's locks in every file. Waiters are woken once, after all of them
// are gone.
void Store::unlock_all(int conn, DataFile *f) {
  std::lock_guard<std::mutex> lk(mu_);
  for (auto it = whole_.begin(); it != whole_.end();) {
    if (f && it->first != f->path) {
      ++it;
      continue;
    }
    if (it->second.writer == conn) it->second.writer = -1;
    it->second.readers.erase(conn);
    if (it->second.writer < 0 && it->second.readers.empty()) it = whole_.erase(it);
    else ++it;
  }
  for (auto &file : locks_.files()) {
    if (f && file.first != f->path) continue;
    LockTable::Positions &m = file.second;
    for (auto it = m.begin(); it != m.end();) {
      if (it->second.writer == conn) it->second.writer = -1, it->second.wmode = 0;
      it->second.readers.erase(conn);
      it = locks_.next(m, it);
    }
  }
  lock_cv_.notify_all();
}

// Only write locks count here, on the file or on the record; another connection's read lock gives
// false.
bool Store::locked_by_other(int conn, DataFile &f, int64_t pos) const {
  std::lock_guard<std::mutex> lk(mu_);
  auto w = whole_.find(f.path);
  if (w != whole_.end() && w->second.writer >= 0 && w->second.writer != conn) return true;
  const RecLock *l = locks_.find(f.path, pos);
  return l && l->writer >= 0 && l->writer != conn;
}

// The writer, if there is one, comes first. Whole-file locks are not included.
std::vector<int> Store::lock_holders(DataFile &f, int64_t pos) const {
  std::lock_guard<std::mutex> lk(mu_);
  const RecLock *l = locks_.find(f.path, pos);
  std::vector<int> out;
  if (!l) return out;
  if (l->writer >= 0) out.push_back(l->writer);
  for (const auto &r : l->readers) out.push_back(r.first);
  return out;
}

std::vector<Store::LockEntry> Store::file_locks(const std::string &path) const {
  std::lock_guard<std::mutex> lk(mu_);
  std::vector<LockEntry> out;
  const LockTable::Positions *m = locks_.file(path);
  if (!m) return out;
  for (const auto &e : *m) {
    if (e.second.writer >= 0) out.push_back({e.first, e.second.writer, true});
    for (const auto &r : e.second.readers) out.push_back({e.first, r.first, false});
  }
  return out;
}

// Counts over the record locks of all files; whole-file locks add nothing.
int Store::locks_held(int conn) const {
  std::lock_guard<std::mutex> lk(mu_);
  int n = 0;
  for (const auto &file : locks_.files())
    for (const auto &e : file.second) n += e.second.holds(conn);
  return n;
}

}  // namespace vexelsrv
