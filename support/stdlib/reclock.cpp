// Byte-range record locks on layer descriptors, and the table of ranges the
// process locked with mode 3 (the operating system does not tell a process
// which ranges it holds itself).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "kelmo/alloc.h"
#include "kelmo/ldesc.h"
#include "support/stdlib/internal/fileops.h"
#include "support/stdlib/internal/ldesc.h"

namespace kelmo {
namespace {

// Takes, tests and releases byte-range write locks on files named by layer descriptors, and keeps
// a table of the ranges taken with OS_LOCK_UNLESS_HELD. os_lock_large looks the descriptor up,
// hands remote ones to the client's lock slot in g_file_ops, and for the others combines the table
// with fcntl_lock; os_lock just forwards to it. os_try_lock and os_owned_lock refuse remote
// descriptors, and like the raw calls they neither read nor change the table. Entries are keyed by
// the file's unique value and the start offset, so an unlock must name the same offset as the lock
// to drop its entry.
struct LockTableEntry {
  long long offset;
  int unique;
  int descriptor;
};

constexpr unsigned short kLockStep = 32;
// The capacity word is 16 bits: the largest multiple of the step it holds.
constexpr unsigned int kLockLimit = 0xFFFFu / kLockStep * kLockStep;

LockTableEntry *g_locks = nullptr;
// While g_locks is still null this is the size the first record_lock will allocate, not memory
// already held.
unsigned short g_capacity = kLockStep;
unsigned int g_used = 0;

// Returns an index or -1. The length is not compared: ranges at offset 100 of 10 and of 50 bytes
// count as the same entry.
int find_lock(int unique, long long offset) {
  for (unsigned int i = 0; i < g_used; ++i)
    if (g_locks[i].unique == unique && g_locks[i].offset == offset) return static_cast<int>(i);
  return -1;
}

// Fills the hole with the last entry, so the order changes and an index found earlier may now name
// another entry. Needs i < g_used.
void remove_at(unsigned int i) {
  g_locks[i] = g_locks[g_used - 1];
  --g_used;
}

// Returns false with the entries unchanged when memory or the 16-bit capacity runs out; the caller
// must then give the system lock back.
bool record_lock(long long offset, int unique, int descriptor) {
  if (!g_locks) {
    g_locks = static_cast<LockTableEntry *>(Amalloc(g_capacity * sizeof(LockTableEntry), A_MEM_CLASS_FILES,
                                                    __FILE__, __LINE__, "lock table (os file i/o)", nullptr));
    if (!g_locks) return false;
  }
  if (g_used == g_capacity) {
    // The sum is made in int, so it cannot wrap: at 65504 entries it gives 65536, which is over
    // the limit and refused, where 16 bits would have held 0.
    if (static_cast<unsigned int>(g_capacity + kLockStep) > kLockLimit) return false;
    auto wider = static_cast<unsigned short>(g_capacity + kLockStep);
    void *grown = Arealloc(g_locks, wider * sizeof(LockTableEntry), __FILE__, __LINE__, nullptr);
    if (!grown) return false;
    g_locks = static_cast<LockTableEntry *>(grown);
    g_capacity = wider;
  }
  g_locks[g_used++] = {offset, unique, descriptor};
  return true;
}

// Sets or tests a process-owned write lock, for which the descriptor must be open for writing. A
// length of 0 reaches to the end of the file, however far it grows.
int fcntl_lock(int fd, off_t offset, off_t length, int mode) {
  struct flock fl = {};
  fl.l_whence = SEEK_SET;
  fl.l_start = offset;
  fl.l_len = length;
  switch (mode) {
    case OS_LOCK_UNLOCK:
      fl.l_type = F_UNLCK;
      return fcntl(fd, F_SETLK, &fl) == 0 ? 0 : -1;
    case OS_LOCK_WAIT:
      fl.l_type = F_WRLCK;
      // A signal may interrupt the wait, which then starts again; other errors, such as a detected
      // deadlock, end it.
      while (fcntl(fd, F_SETLKW, &fl) != 0)
        if (errno != EINTR) return -1;
      return 0;
    case OS_LOCK_TEST:
      fl.l_type = F_WRLCK;
      // F_GETLK overwrites fl with a blocking lock, or sets its type to F_UNLCK if there is none.
      // Locks of the calling process never block it, so testing a range it holds itself succeeds.
      if (fcntl(fd, F_GETLK, &fl) != 0) return -1;
      if (fl.l_type != F_UNLCK) {
        errno = EACCES;
        return -1;
      }
      return 0;
    default:
      return 0;
  }
}

// The monotonic clock keeps the deadline of remote_wait_lock right when the wall clock is set.
double monotonic_seconds() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Mode 1 on a remote descriptor: the client only offers "lock unless held",
// so ask again every 20 ms (sleeping) for up to 21 seconds.
int remote_wait_lock(int (*lock)(int, long, long, int), int rd, long offset, long length) {
  const double start = monotonic_seconds();
  for (;;) {
    int rc = lock(rd, offset, length, OS_LOCK_UNLESS_HELD);
    if (rc != OS_LOCK_HELD) return rc;
    // Checked after an attempt, so the lock is requested at least once however long the client
    // takes to answer.
    if (monotonic_seconds() - start >= 21.0) {
      errno = EACCES;
      return -1;
    }
    struct timespec pause = {0, 20 * 1000 * 1000};
    // nanosleep stores the time left in pause, so after a signal only the rest is slept.
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
  }
}

}  // namespace

// Drops the table entries of one file; system locks are not touched. After a removal i stays put,
// because the former last entry now sits there and has not been looked at yet.
void forget_file_locks(int unique) {
  for (unsigned int i = 0; i < g_used;) {
    if (g_locks[i].unique == unique)
      remove_at(i);
    else
      ++i;
  }
}

unsigned int lock_table_size() { return g_used; }

}  // namespace kelmo

using kelmo::g_file_ops;

extern "C" {

KELMO_API int os_lock(int descriptor, long offset, long length, int mode) {
  return os_lock_large(descriptor, offset, length, mode);
}

KELMO_API int os_lock_large(int descriptor, long long offset, long long length, int mode) {
  kelmo::LayerFileEntry *e = kelmo::descriptor_entry(descriptor);
  if (!e) {
    errno = EBADF;
    return -1;
  }
  if (e->marks & kelmo::kEntryRemote) {
    if (!g_file_ops.lock) {
      errno = EBADF;
      return -1;
    }
    // The remote client's lock slot takes a long: a range past it (only
    // where long is 32-bit) is refused rather than cut to another range.
    if (offset != static_cast<long>(offset) || length != static_cast<long>(length)) {
      errno = EOVERFLOW;
      return -1;
    }
    if (mode == OS_LOCK_WAIT) return kelmo::remote_wait_lock(g_file_ops.lock, e->descriptor, offset, length);
    return g_file_ops.lock(e->descriptor, offset, length, mode);
  }
  switch (mode) {
    case OS_LOCK_UNLESS_HELD: {
      // Must come before the system call, which would grant the process a range it already holds.
      // OS_LOCK_HELD therefore speaks of this process only; a lock of another process is waited
      // for below.
      if (kelmo::find_lock(e->unique, offset) >= 0) return OS_LOCK_HELD;
      if (kelmo::fcntl_lock(e->descriptor, offset, length, OS_LOCK_WAIT) != 0) return -1;
      if (!kelmo::record_lock(offset, e->unique, descriptor)) {
        // Without its entry a later call could not tell that the range is held, so the lock is
        // undone. errno is set afterwards because the unlock may change it.
        kelmo::fcntl_lock(e->descriptor, offset, length, OS_LOCK_UNLOCK);
        errno = ENOLCK;
        return -1;
      }
      return 0;
    }
    case OS_LOCK_UNLOCK: {
      // The system's locks belong to the process, not to a descriptor: an
      // unlock through any descriptor of the file releases the range.
      int held = kelmo::find_lock(e->unique, offset);
      // Ranges locked with OS_LOCK_WAIT have no entry, so a missing one is no error and the system
      // unlock still runs.
      if (held >= 0) kelmo::remove_at(static_cast<unsigned int>(held));
      return kelmo::fcntl_lock(e->descriptor, offset, length, OS_LOCK_UNLOCK);
    }
    case OS_LOCK_WAIT:
    case OS_LOCK_TEST:
      return kelmo::fcntl_lock(e->descriptor, offset, length, mode);
    default:
      return 0;
  }
}

// Never waits: a range locked by another process gives OS_LOCK_HELD at once.
KELMO_API int os_try_lock(int descriptor, long offset, long length) {
  kelmo::LayerFileEntry *e = kelmo::descriptor_entry(descriptor);
  if (!e || (e->marks & kelmo::kEntryRemote)) {
    errno = EBADF;
    return -1;
  }
  struct flock fl = {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = static_cast<off_t>(length);
  int rc;
  while ((rc = fcntl(e->descriptor, F_SETLK, &fl)) != 0 && errno == EINTR) {
  }
  if (rc == 0) return 0;
  // POSIX allows either error for a conflicting lock.
  return errno == EAGAIN || errno == EACCES ? OS_LOCK_HELD : -1;
}

// These locks belong to the open file description: two separate opens of a file conflict even
// within one process, while duplicated descriptors share the lock.
KELMO_API int os_owned_lock(int descriptor, long offset, long length, int mode) {
  kelmo::LayerFileEntry *e = kelmo::descriptor_entry(descriptor);
  if (!e || (e->marks & kelmo::kEntryRemote)) {
    errno = EBADF;
    return -1;
  }
  // The open-file-description commands take the 64-bit record on every
  // build.
  struct flock64 fl = {};
  // The record starts zeroed, which these commands need: the system demands an l_pid of 0.
  fl.l_whence = SEEK_SET;
  fl.l_start = offset;
  fl.l_len = length;
  int rc;
  switch (mode) {
    case OS_LOCK_UNLESS_HELD:
      fl.l_type = F_WRLCK;
      while ((rc = fcntl(e->descriptor, F_OFD_SETLK, &fl)) != 0 && errno == EINTR) {
      }
      if (rc == 0) return 0;
      return errno == EAGAIN || errno == EACCES ? OS_LOCK_HELD : -1;
    case OS_LOCK_UNLOCK:
      fl.l_type = F_UNLCK;
      return fcntl(e->descriptor, F_OFD_SETLK, &fl) == 0 ? 0 : -1;
    case OS_LOCK_TEST:
      fl.l_type = F_WRLCK;
      if (fcntl(e->descriptor, F_OFD_GETLK, &fl) != 0) return -1;
      if (fl.l_type != F_UNLCK) {
        errno = EACCES;
        return -1;
      }
      return 0;
    default:
      // OS_LOCK_WAIT ends here too; this call offers no waiting mode.
      errno = EINVAL;
      return -1;
  }
}

// Here fd is the system's own descriptor, used without a lookup in the layer's entries.
KELMO_API int os_raw_lock(int fd, long offset, long length, int mode) {
  return kelmo::fcntl_lock(fd, static_cast<off_t>(offset), static_cast<off_t>(length), mode);
}

KELMO_API int os_raw_lock_large(int fd, long long offset, long length, int mode) {
  return kelmo::fcntl_lock(fd, static_cast<off_t>(offset), static_cast<off_t>(length), mode);
}

}  // extern "C"
