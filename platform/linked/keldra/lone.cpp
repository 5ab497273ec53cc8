// The lone opener: a shared open that finds, under the gate, that no other
// process has the file open or is opening it keeps the gate after its call,
// so that its next calls take neither the gate nor the header (nobody can
// have changed the file) and its record locks stay out of the kernel
// (nobody can test them). Its writing calls leave their update open
// (end_op): the changed pages stay in the cache, the mark "in update" on
// the disk, until the hand-over, a close, a sync or a commit ends the
// update; a kill in between loses the calls since it began, and the next
// taker of the gate undoes them from the journal, as for any writer.
//
// Hand-over: an opener holds the arrival byte (a shared lock) from before
// it waits for the gate until it holds its slot. A watcher thread of the
// holder (started once, and waited for until it runs, then parked while the
// process holds no file, so that a fork never meets it half-way through
// starting or ending) looks at the
// arrival byte of every file held every 2 ms; seeing it taken, it hands
// the file over itself when no call of the holder runs on the file (state
// kLoneIdle, then kLoneHanding, which a call waits out), else it asks the
// call to do so at its end. Handing over ends the open update (on the
// watcher thread without allocating: the end of each held call readied
// the cache and the journal for it), puts the record and key locks into
// the kernel, then gives the gate back. A holder that dies loses its locks with its descriptors,
// as any process does. The holder keeps the gate only when one range test
// under the gate finds no other slot, no exclusive byte and no arrival: an
// opener arriving later is seen by the watcher.
#include <fcntl.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <new>

#include "platform/linked/keldra/internal/kfile.h"
#include "platform/linked/keldra/internal/rsfile.h"

namespace keldra {
namespace {

// A call that may not keep the gate waits this many calls before it tries
// again (another process kept it open, or one was arriving).
constexpr uint32_t kBackoff = 64;
constexpr long kWatchNanos = 2 * 1000 * 1000;

// Guards g_held and the watcher's existence; never held across a wait on
// another process.
std::mutex g_mu;
// Wakes the parked watcher. Built in place so that a child of fork can
// build it again without allocating: the parent's watcher is not there.
alignas(std::condition_variable) unsigned char g_cv_room[sizeof(std::condition_variable)];
std::condition_variable *g_cv = new (g_cv_room) std::condition_variable();
// Never destroyed: the watcher may still look at it while the process exits.
kvec<SharedFile *> &g_held = *new kvec<SharedFile *>();
// The relative and sequential files held the same way.
kvec<RsShared *> &g_rs_held = *new kvec<RsShared *>();
// Files whose handles were all parked once (k5_park), until their last
// close: those parked now give up their slot when an opener or a remover
// arrives.
kvec<SharedFile *> &g_parked = *new kvec<SharedFile *>();
bool g_watching = false;

int raw_lock(int fd, long long off, short type, int cmd) {
  struct flock l = {};
  l.l_type = type;
  l.l_whence = SEEK_SET;
  l.l_start = off;
  l.l_len = 1;
  int r;
  while ((r = fcntl(fd, cmd, &l)) != 0 && errno == EINTR) {
  }
  return r;
}

bool arrival_at(int fd) {
  struct flock l = {};
  l.l_type = F_WRLCK;
  l.l_whence = SEEK_SET;
  l.l_start = kArrivalByte;
  l.l_len = 1;
  // A failed test counts as an arrival: the file goes back to the shared path.
  return fcntl(fd, F_GETLK, &l) != 0 || l.l_type != F_UNLCK;
}

bool arrival_waiting(const SharedFile &f) { return arrival_at(f.lone_fd); }

// With g_mu held: a relative or sequential file's locks into the kernel,
// the gate back, the file off the list. Nothing is held back: their writes
// reach the file in their own calls.
void hand_over_rs(RsShared &s) {
  rs_give_back_growth(s);
  for (const auto &kv : s.locks) (void)raw_lock(s.lone_fd, kRecordBase + static_cast<long long>(kv.first), F_WRLCK, F_SETLK);
  s.lone_wanted.store(false, std::memory_order_relaxed);
  (void)raw_lock(s.lone_fd, kGateByte, F_UNLCK, F_SETLK);
  g_rs_held.erase(std::remove(g_rs_held.begin(), g_rs_held.end(), &s), g_rs_held.end());
}

// With g_mu held and the state kLoneNot or kLoneHanding (the watcher):
// what the holder held back written out, the locks into the kernel, the
// gate back, the file off the list. A write-back that fails leaves the file
// marked in update: the next taker of the gate undoes the held calls, and
// the holder's next call reports the failure.
void hand_over(SharedFile &f, bool unattended) {
  if (f.lone_update) {
    const int err = end_lone_update(f, unattended);
    if (err != kOk && unattended) f.lone_failed.store(err, std::memory_order_release);
  }
  const int fd = f.data_fds[0];
  for (const auto &kv : f.locks) (void)raw_lock(fd, kRecordBase + static_cast<long long>(kv.first), F_WRLCK, F_SETLK);
  for (uint32_t h : f.key_hashes) (void)raw_lock(fd, kKeyBase + static_cast<long long>(h), F_WRLCK, F_SETLK);
  f.lone_wanted.store(false, std::memory_order_relaxed);
  (void)raw_lock(fd, kGateByte, F_UNLCK, F_SETLK);
  g_held.erase(std::remove(g_held.begin(), g_held.end(), &f), g_held.end());
}

void *watch(void *started) {
  t_unattended = true;
  // The thread is wholly started: a fork from now on meets it parked or at
  // its work under g_mu, never inside its own start.
  sem_post(static_cast<sem_t *>(started));
  std::unique_lock<std::mutex> hold(g_mu);
  for (;;) {
    g_cv->wait(hold, [] { return !g_held.empty() || !g_rs_held.empty() || !g_parked.empty(); });
    hold.unlock();
    struct timespec pause = {0, kWatchNanos};
    nanosleep(&pause, nullptr);
    hold.lock();
    // First the parked files, whose release hands a held one over as well.
    for (SharedFile *p : g_parked) {
      if (p->park.load(std::memory_order_acquire) != kParked || !arrival_at(p->park_fd)) continue;
      int parked = kParked;
      if (!p->park.compare_exchange_strong(parked, kParkReleasing, std::memory_order_acq_rel)) continue;
      g_watch_busy.fetch_add(1, std::memory_order_relaxed);
      park_release(*p, true);
      g_watch_busy.fetch_sub(1, std::memory_order_relaxed);
    }
    for (size_t i = 0; i < g_held.size();) {
      SharedFile &f = *g_held[i];
      if (!arrival_waiting(f)) {
        ++i;
        continue;
      }
      int idle = kLoneIdle;
      if (f.lone.compare_exchange_strong(idle, kLoneHanding, std::memory_order_acq_rel)) {
        // A held batch is placed here: the library's containers draw on the
        // watcher's arena meanwhile.
        g_watch_busy.fetch_add(1, std::memory_order_relaxed);
        hand_over(f, true);  // takes f off the list
        g_watch_busy.fetch_sub(1, std::memory_order_relaxed);
        f.lone.store(kLoneNot, std::memory_order_release);
        continue;
      }
      f.lone_wanted.store(true, std::memory_order_release);
      ++i;
    }
    for (size_t i = 0; i < g_rs_held.size();) {
      RsShared &f = *g_rs_held[i];
      if (!arrival_at(f.lone_fd)) {
        ++i;
        continue;
      }
      int idle = kLoneIdle;
      if (f.lone.compare_exchange_strong(idle, kLoneHanding, std::memory_order_acq_rel)) {
        hand_over_rs(f);  // takes f off the list
        f.lone.store(kLoneNot, std::memory_order_release);
        continue;
      }
      f.lone_wanted.store(true, std::memory_order_release);
      ++i;
    }
  }
}

// With g_mu held. The watcher runs with every signal blocked, so that the
// program's handlers run on its own thread only.
bool start_watcher() {
  if (g_watching) {
    g_cv->notify_one();
    return true;
  }
  (void)watch_mem_reserve();  // without it, no lone batch (pending_allowed)
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  pthread_t t;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_attr_setstacksize(&attr, 64 * 1024);
  sem_t started;
  sem_init(&started, 0, 0);
  const bool ok = pthread_create(&t, &attr, watch, &started) == 0;
  // A thread still starting may be inside the allocator; a fork then would
  // leave the child's allocator locked for good. The caller goes on once
  // the watcher runs.
  if (ok)
    while (sem_wait(&started) != 0 && errno == EINTR) {
    }
  sem_destroy(&started);
  pthread_attr_destroy(&attr);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  g_watching = ok;
  return ok;
}

// A child of fork has no watcher and none of its parent's locks: it forgets
// the files its parent held (its own tables go at its first open).
void before_fork() {
  g_mu.lock();
  watch_mem_before_fork();
}
void after_fork_parent() {
  watch_mem_after_fork();
  g_mu.unlock();
}
void after_fork_child() {
  // What the parent held back is the parent's to write: a call of the
  // child takes the gate after the parent's hand-over and reads the file
  // afresh.
  for (SharedFile *f : g_held) {
    f->lone.store(kLoneNot, std::memory_order_relaxed);
    f->lone_update = false;
    f->cache.track = false;
  }
  g_held.clear();
  for (RsShared *f : g_rs_held) {
    f->lone.store(kLoneNot, std::memory_order_relaxed);
    f->grown = -1;  // the parent's to cut back
  }
  g_rs_held.clear();
  g_parked.clear();
  g_watching = false;
  g_cv = new (g_cv_room) std::condition_variable();
  watch_mem_after_fork();
  g_mu.unlock();
}
const int g_fork_handlers = pthread_atfork(before_fork, after_fork_parent, after_fork_child);

}  // namespace

void park_release(SharedFile &f, bool unattended) {
  // A parked file held alone keeps the gate: handed over first, so that
  // what it held back is on the disk before anyone else opens it.
  int idle = kLoneIdle;
  if (f.lone.compare_exchange_strong(idle, kLoneHanding, std::memory_order_acq_rel)) {
    if (unattended) {
      hand_over(f, true);
    } else {
      std::lock_guard<std::mutex> hold(g_mu);
      hand_over(f, false);
    }
    f.lone.store(kLoneNot, std::memory_order_release);
  }
  // The process counts itself out as a close does (the others' lock tests
  // need not count it), under the gate; only the count changes, read from
  // the disk, so no other field of the header is written back stale. A
  // failure here leaves the count high, which only costs the tests.
  if (f.writable && !f.data_fds.empty() && gate_lock(f.lock_desc) == kOk) {
    unsigned char h[K_HEADER_SIZE];
    const int fd = f.data_fds[0];
    if (pread(fd, h, sizeof h, 0) == static_cast<ssize_t>(sizeof h) && header_users(h) > 0) {
      set_header_users(h, static_cast<uint16_t>(header_users(h) - 1));
      (void)!pwrite(fd, h, sizeof h, 0);
    }
    gate_unlock(f.lock_desc);
  }
  leave_file(f);
  f.park.store(kParkReleased, std::memory_order_release);
}

bool park_watch(SharedFile &f) {
  if (f.park_listed) return true;
  if (f.data_fds.empty() || f.data_fds[0] < 0) return false;
  std::lock_guard<std::mutex> hold(g_mu);
  f.park_fd = f.data_fds[0];
  try {
    g_parked.push_back(&f);
  } catch (const std::bad_alloc &) {
    return false;
  }
  if (!start_watcher()) {
    g_parked.pop_back();
    return false;
  }
  f.park_listed = true;
  return true;
}

void park_unlist(SharedFile &f) {
  if (!f.park_listed) return;
  std::lock_guard<std::mutex> hold(g_mu);
  g_parked.erase(std::remove(g_parked.begin(), g_parked.end(), &f), g_parked.end());
  f.park_listed = false;
}

// The watcher holds g_mu while it releases a parked file.
void park_wait_releasing(SharedFile &f) {
  while (f.park.load(std::memory_order_acquire) == kParkReleasing) {
    std::lock_guard<std::mutex> hold(g_mu);
  }
}

void lone_leave_call(SharedFile &f, bool kept) {
  if (kept && !f.lone_wanted.load(std::memory_order_acquire)) {
    f.lone.store(kLoneIdle, std::memory_order_release);
    return;
  }
  std::lock_guard<std::mutex> hold(g_mu);
  f.lone.store(kLoneNot, std::memory_order_relaxed);
  hand_over(f, false);
}

// The watcher holds g_mu while it hands a file over: once it is free the
// file is the caller's again, or another process's.
void lone_wait_handing(SharedFile &f) {
  while (f.lone.load(std::memory_order_acquire) == kLoneHanding) {
    std::lock_guard<std::mutex> hold(g_mu);
  }
}

namespace {

// The start every hold shares: the back-off, one lock test (no other
// process's slot, exclusive byte or arrival), the file on its list and the
// watcher running. On true g_mu is held through `hold` for the caller to
// finish the hold under it.
template <class File>
bool begin_hold(File &f, int fd, kvec<File *> &held, std::unique_lock<std::mutex> &hold) {
  if (f.lone_backoff > 0) {
    --f.lone_backoff;
    return false;
  }
  struct flock l = {};
  l.l_type = F_WRLCK;
  l.l_whence = SEEK_SET;
  l.l_start = kLockBase;
  l.l_len = kArrivalByte + 1 - kLockBase;
  if (fcntl(fd, F_GETLK, &l) != 0 || l.l_type != F_UNLCK) {
    f.lone_backoff = kBackoff;
    return false;
  }
  hold = std::unique_lock<std::mutex>(g_mu);
  try {
    held.push_back(&f);
  } catch (const std::bad_alloc &) {
    return false;
  }
  if (!start_watcher()) {
    held.pop_back();
    f.lone_backoff = kBackoff;
    return false;
  }
  return true;
}

}  // namespace

bool lone_try_hold(SharedFile &f) {
  if (f.lock_desc < 0 || f.exclusive_held || f.write_back || f.data_fds.empty() || f.data_fds[0] < 0) return false;
  const int fd = f.data_fds[0];
  std::unique_lock<std::mutex> hold;
  if (!begin_hold(f, fd, g_held, hold)) return false;
  f.lone_fd = fd;
  // Nobody can test this process's locks while it keeps the gate: they
  // leave the kernel until the hand-over puts them back.
  for (const auto &kv : f.locks) (void)raw_lock(fd, kRecordBase + static_cast<long long>(kv.first), F_UNLCK, F_SETLK);
  for (uint32_t h : f.key_hashes) (void)raw_lock(fd, kKeyBase + static_cast<long long>(h), F_UNLCK, F_SETLK);
  f.lone_wanted.store(false, std::memory_order_relaxed);
  f.lone.store(kLoneIdle, std::memory_order_release);
  return true;
}

void lone_forget(SharedFile &f) {
  if (f.lone.load(std::memory_order_acquire) == kLoneNot) return;
  std::lock_guard<std::mutex> hold(g_mu);
  f.lone.store(kLoneNot, std::memory_order_relaxed);
  f.lone_wanted.store(false, std::memory_order_relaxed);
  g_held.erase(std::remove(g_held.begin(), g_held.end(), &f), g_held.end());
}

bool rs_lone_try_hold(RsShared &s, int fd) {
  if (s.lock_desc < 0 || s.exclusive_held || fd < 0 || s.lone.load(std::memory_order_relaxed) != kLoneNot) return false;
  std::unique_lock<std::mutex> hold;
  if (!begin_hold(s, fd, g_rs_held, hold)) return false;
  s.lone_fd = fd;
  struct stat st;
  s.lone_size = fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
  s.lone_epoch = rs_size_epoch();
  for (const auto &kv : s.locks) (void)raw_lock(fd, kRecordBase + static_cast<long long>(kv.first), F_UNLCK, F_SETLK);
  s.lone_wanted.store(false, std::memory_order_relaxed);
  // The caller's call goes on holding the file; its end makes it idle.
  s.lone.store(kLoneInCall, std::memory_order_release);
  return true;
}

bool rs_lone_try_take(RsShared &s, int fd) {
  if (s.lock_desc < 0 || s.exclusive_held || fd < 0 || s.lone.load(std::memory_order_relaxed) != kLoneNot) return false;
  if (s.lone_backoff > 0) {
    --s.lone_backoff;
    return false;
  }
  // A gate taken is another call of this process or another's update: not
  // alone now, so no waiting for it.
  if (raw_lock(fd, kGateByte, F_WRLCK, F_SETLK) != 0) {
    s.lone_backoff = kBackoff;
    return false;
  }
  if (rs_lone_try_hold(s, fd)) return true;
  (void)raw_lock(fd, kGateByte, F_UNLCK, F_SETLK);
  return false;
}

void rs_lone_forget(RsShared &s) {
  if (s.lone.load(std::memory_order_acquire) == kLoneNot) return;
  std::lock_guard<std::mutex> hold(g_mu);
  rs_give_back_growth(s);
  s.lone.store(kLoneNot, std::memory_order_relaxed);
  s.lone_wanted.store(false, std::memory_order_relaxed);
  (void)raw_lock(s.lone_fd, kGateByte, F_UNLCK, F_SETLK);
  g_rs_held.erase(std::remove(g_rs_held.begin(), g_rs_held.end(), &s), g_rs_held.end());
}

RsLoneCall::RsLoneCall(RsShared *file) : s(file), held(false) {
  if (!s) return;
  int idle = kLoneIdle;
  if (s->lone.compare_exchange_strong(idle, kLoneInCall, std::memory_order_acq_rel)) {
    held = true;
    return;
  }
  // The watcher holds g_mu while it hands the file over.
  while (s->lone.load(std::memory_order_acquire) == kLoneHanding) {
    std::lock_guard<std::mutex> hold(g_mu);
  }
}

RsLoneCall::~RsLoneCall() {
  // A call that took the file up (rs_lone_try_hold) leaves it as one that
  // found it held.
  if (!s || s->lone.load(std::memory_order_relaxed) != kLoneInCall) return;
  if (!s->lone_wanted.load(std::memory_order_acquire)) {
    s->lone.store(kLoneIdle, std::memory_order_release);
    return;
  }
  std::lock_guard<std::mutex> hold(g_mu);
  s->lone.store(kLoneNot, std::memory_order_relaxed);
  hand_over_rs(*s);
}

int rs_gate_arrive(int lock_desc, int fd) {
  if (lock_desc < 0) return kOk;
  if (fd >= 0 && raw_lock(fd, kGateByte, F_WRLCK, F_SETLK) == 0) return kOk;
  if (fd >= 0) (void)raw_lock(fd, kArrivalByte, F_RDLCK, F_SETLKW);
  const int err = gate_lock(lock_desc);
  if (fd >= 0) (void)raw_lock(fd, kArrivalByte, F_UNLCK, F_SETLK);
  return err;
}

void lone_arrive(SharedFile &f) {
  if (!f.data_fds.empty() && f.data_fds[0] >= 0) (void)raw_lock(f.data_fds[0], kArrivalByte, F_RDLCK, F_SETLKW);
}

void lone_depart(SharedFile &f) {
  if (!f.data_fds.empty() && f.data_fds[0] >= 0) (void)raw_lock(f.data_fds[0], kArrivalByte, F_UNLCK, F_SETLK);
}

}  // namespace keldra
