// The files of the process behind relative and sequential handles: file
// locks between processes (the byte-range scheme of locks.cpp) and between
// handles of one process, record locks, the live handles, and the calls
// that work on a file's name.
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>

#include "kelmo/ldesc.h"
#include "platform/linked/keldra/internal/rsfile.h"

namespace keldra {
namespace {

kordmap<std::pair<dev_t, ino_t>, RsShared *> g_shared;
kmap<const void *, RsHandle *> g_live;
// The handle last found, so that a run of calls on one handle skips the
// table (forgotten with its handle and at a fork).
RsHandle *g_last_found = nullptr;
// Descriptors of closed handles whose file others in the process still
// have open: closing one would drop every lock the process holds on the
// file, so they are closed with the last handle.
kmap<RsShared *, kvec<int>> g_deferred;
// Forks this process came through, counted by a fork handler so that each
// call asks the system for nothing (a process number would cost a system
// call per record).
unsigned g_forks = 0, g_forks_seen = 0;
void count_fork() { g_forks++; }
const int g_fork_handler = pthread_atfork(nullptr, nullptr, count_fork);

// A child of fork inherits the tables but none of the locks: it starts its
// own (the parent's handles stay the parent's).
void forget_inherited() {
  if (g_forks_seen == g_forks) return;
  g_forks_seen = g_forks;
  g_shared.clear();
  g_live.clear();
  g_last_found = nullptr;
  g_deferred.clear();
}

void close_fd(int fd) {
  if (fd >= 0) close(fd);
}

}  // namespace

void rs_discard_fd(int fd) {
  if (fd < 0) return;
  forget_inherited();
  struct stat st;
  if (fstat(fd, &st) == 0) {
    auto it = g_shared.find({st.st_dev, st.st_ino});
    if (it != g_shared.end()) {
      try {
        g_deferred[it->second].push_back(fd);
        return;
      } catch (const std::bad_alloc &) {
      }
    }
  }
  close(fd);
}

RsShared::~RsShared() {
  map_drop(map, kRelMapReserve);
  map_drop(wmap, kRelMapReserve);
}

void rs_give_back_growth(RsShared &s) {
  if (s.grown < 0) return;
  // Failing, the slots beyond stay as empty ones: nothing written is lost.
  // A file another program cut shorter meanwhile is left as it is.
  struct stat st;
  if (s.grow_fd >= 0 && fstat(s.grow_fd, &st) == 0 && st.st_size > s.grown_end)
    (void)ftruncate(s.grow_fd, static_cast<off_t>(s.grown_end));
  s.grown = -1;
}

void busy_pause() { usleep(100000); }

unsigned &rs_size_epoch() {
  static unsigned epoch = 0;
  return epoch;
}

int relseq_handles() {
  forget_inherited();
  return static_cast<int>(g_live.size());
}

int rs_attach(RsHandle &h, int fd, const char *name, bool sole) {
  forget_inherited();
  struct stat st;
  if (fstat(fd, &st) != 0) return errno_to_err(errno);
  auto it = g_shared.find({st.st_dev, st.st_ino});
  if (it != g_shared.end()) {
    RsShared &s = *it->second;
    for (RsHandle *o : s.handles)
      if (o->exclusive) return kFileLocked;
    if ((h.exclusive || sole) && !s.handles.empty()) return kFileLocked;
    if (h.kind != RsKind::kRelative && s.grown >= 0) {
      // A sequential handle goes by the file's size.
      RsLoneCall call(&s);
      rs_give_back_growth(s);
    }
    s.handles.push_back(&h);
    h.shared = &s;
    return kOk;
  }
  std::unique_ptr<RsShared, KDeleter> s(knew<RsShared>("Keldra relative or sequential file"));
  if (!s) return kNoMemory;
  s->dev = st.st_dev;
  s->ino = st.st_ino;
  // A file this process cannot write takes no locks (nor can it be changed).
  s->lock_desc = os_open(name, OS_OPEN_RDWR);
  // Another process may keep the gate as the file's lone opener: waiting,
  // this one marks itself arriving so that the holder hands it over.
  int err = rs_gate_arrive(s->lock_desc, fd);
  bool first = true;
  if (err == kOk) {
    err = join_locks(s->lock_desc, h.exclusive, s->slot, s->exclusive_held, first);
    if (err == kOk && sole && !first) err = kFileLocked;
    gate_unlock(s->lock_desc);
  }
  if (err == kOk) {
    try {
      s->handles.push_back(&h);
      g_shared[{s->dev, s->ino}] = s.get();
    } catch (const std::bad_alloc &) {
      err = kNoMemory;
    }
  }
  if (err != kOk) {
    leave_locks(s->lock_desc, s->slot, s->exclusive_held);
    if (s->lock_desc >= 0) os_close(s->lock_desc);
    return err;
  }
  h.shared = s.release();
  return kOk;
}

void rs_detach(RsHandle &h, int fd) {
  RsShared *s = h.shared;
  if (!s) {
    close_fd(fd);
    return;
  }
  {
    RsLoneCall call(s);
    rs_unlock_all(h);
    for (size_t i = 0; i < s->handles.size(); ++i)
      if (s->handles[i] == &h) {
        s->handles.erase(s->handles.begin() + static_cast<long>(i));
        break;
      }
    h.shared = nullptr;
    if (!s->handles.empty()) {
      try {
        if (fd >= 0) g_deferred[s].push_back(fd);
      } catch (const std::bad_alloc &) {
        // The locks may go, the descriptor must not leak; a gate kept
        // between calls goes first, or the process would think it held it.
        rs_lone_forget(*s);
        close_fd(fd);
      }
      return;
    }
    rs_lone_forget(*s);
  }
  close_fd(fd);
  auto d = g_deferred.find(s);
  if (d != g_deferred.end()) {
    for (int old : d->second) close_fd(old);
    g_deferred.erase(d);
  }
  leave_locks(s->lock_desc, s->slot, s->exclusive_held);
  if (s->lock_desc >= 0) os_close(s->lock_desc);
  g_shared.erase({s->dev, s->ino});
  kdelete(s);
}

int rs_lock_test(RsHandle &h, uint64_t rec) {
  RsShared *s = h.shared;
  if (!s) return kOk;
  auto it = s->locks.find(rec);
  if (it != s->locks.end()) return it->second == &h ? kOk : kRecLocked;
  if (s->lock_desc < 0 || s->exclusive_held || rs_lone_now(*s)) return kOk;
  return record_lock_test(s->lock_desc, rec);
}

int rs_lock(RsHandle &h, uint64_t rec) {
  RsShared *s = h.shared;
  if (!s) return kOk;
  int err = rs_lock_test(h, rec);
  if (err != kOk || s->locks.count(rec)) return err;
  Settings limits = settings();
  if (static_cast<long>(h.held.size()) >= limits.locks_per_file || process_locks() >= limits.max_locks)
    return kNoLocks;
  h.held.reserve(h.held.size() + 1);
  s->locks.reserve(s->locks.size() + 1);
  if (s->lock_desc >= 0 && !s->exclusive_held && !rs_lone_now(*s)) {
    err = record_lock_take(s->lock_desc, rec);
    if (err != kOk) return err;
  }
  s->locks[rec] = &h;
  h.held.push_back(rec);
  ++process_locks();
  return kOk;
}

void rs_unlock(RsHandle &h, uint64_t rec) {
  RsShared *s = h.shared;
  if (!s) return;
  auto it = s->locks.find(rec);
  if (it == s->locks.end() || it->second != &h) return;
  s->locks.erase(it);
  if (s->lock_desc >= 0 && !s->exclusive_held && !rs_lone_now(*s)) record_lock_drop(s->lock_desc, rec);
  for (size_t i = 0; i < h.held.size(); ++i)
    if (h.held[i] == rec) {
      h.held[i] = h.held.back();
      h.held.pop_back();
      break;
    }
  --process_locks();
}

void rs_unlock_all(RsHandle &h) {
  while (!h.held.empty()) rs_unlock(h, h.held.back());
}

int rs_register(RsHandle *h) {
  forget_inherited();
  try {
    g_live[h] = h;
  } catch (const std::bad_alloc &) {
    return kNoMemory;
  }
  return kOk;
}

RsHandle *rs_lookup(void *p, RsKind kind) {
  if (p && p == g_last_found && g_forks_seen == g_forks) return g_last_found->kind == kind ? g_last_found : nullptr;
  forget_inherited();
  if (!p) return nullptr;
  auto it = g_live.find(p);
  if (it == g_live.end()) return nullptr;
  g_last_found = it->second;
  return it->second->kind == kind ? it->second : nullptr;
}

void rs_forget(RsHandle *h) {
  if (h == g_last_found) g_last_found = nullptr;
  g_live.erase(h);
}

bool rs_in_use(const char *name) {
  forget_inherited();
  struct stat st;
  if (stat(name, &st) != 0) return false;
  if (g_shared.count({st.st_dev, st.st_ino})) return true;
  int d = os_open(name, OS_OPEN_RDWR);
  if (d < 0) return false;
  bool busy = users_present(d);
  os_close(d);
  return busy;
}

void relseq_sync(int value) {
  forget_inherited();
  for (auto &kv : g_live) {
    RsHandle &h = *kv.second;
    // 1: only files open for mass update.
    if (value == 1 && (h.mode & 0x600) != 0x600) continue;
    if (h.kind == RsKind::kRelative)
      rel_sync(h, value == -1);
    else
      seq_sync(h, value == -1);
  }
}

int rs_remove(const char *name) {
  if (rs_in_use(name)) return kFileLocked;
  if (unlink(name) != 0) return errno_to_err(errno);
  return kOk;
}

int rs_rename(const char *old_name, const char *new_name) {
  struct stat st;
  if (stat(old_name, &st) != 0) return errno_to_err(errno);
  if (rs_in_use(old_name)) return kFileLocked;
  if (rename(old_name, new_name) != 0) return errno_to_err(errno);
  return kOk;
}

// Copies byte for byte; a failed copy leaves no target behind. A target in
// use is refused (11).
int rs_copy(const char *source, const char *target) {
  if (rs_in_use(target)) return kFileLocked;
  int in = open(source, O_RDONLY | O_CLOEXEC);
  if (in < 0) return errno_to_err(errno);
  int out = open(target, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out < 0) {
    int err = errno_to_err(errno);
    rs_discard_fd(in);
    return err;
  }
  int err = kOk;
  char buf[65536];
  for (;;) {
    ssize_t n = read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      err = errno_to_err(errno);
      break;
    }
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = write(out, buf + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        err = w == 0 ? kDiskFull : errno_to_err(errno);
        break;
      }
      done += w;
    }
    if (err != kOk) break;
  }
  rs_discard_fd(in);
  if (close(out) != 0 && err == kOk) err = errno_to_err(errno);
  if (err != kOk) unlink(target);
  return err;
}

}  // namespace keldra
