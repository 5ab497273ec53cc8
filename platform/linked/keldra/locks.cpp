// File and record locks. Between processes they are byte-range locks on the
// file's layer descriptor, far beyond any data; within the process a table
// of the records each handle holds, since the system's locks never conflict
// with their own process (and the COBOL threads share one process).
//
// Lock bytes, from kLockBase: user slots [0, 1024), the exclusive byte at
// 2048, the gate at 4096. Record locks at kRecordBase + segment << 32 +
// position. os_lock only offers waiting locks and a test, so every taker of
// a slot, the exclusive byte or a record holds the gate meanwhile: the test
// and the waiting lock that follows it cannot be overtaken.
#include <fcntl.h>

#include <cerrno>

#include "kelmo/ldesc.h"
#include "platform/linked/keldra/internal/kfile.h"

namespace keldra {
namespace {

constexpr long long kExclusive = kExclusiveByte;
constexpr long long kGate = kGateByte;

long g_process_locks = 0;

bool free_range(int d, long long off, long long len) { return os_lock_large(d, off, len, OS_LOCK_TEST) == 0; }

}  // namespace

int gate_lock(int d) {
  if (d < 0) return kOk;
  if (os_lock_large(d, kGate, 1, OS_LOCK_WAIT) != 0) return errno_to_err(errno);
  return kOk;
}

void gate_unlock(int d) {
  if (d >= 0) os_lock_large(d, kGate, 1, OS_LOCK_UNLOCK);
}

// A free gate is taken at once; a process that has to wait for it marks
// itself as arriving meanwhile, so that a holder keeping the gate between
// its calls hands it over (whatever the holder believes of the slots).
int lock_gate(SharedFile &f) {
  if (f.lock_desc < 0) return kOk;
  const int fd = f.data_fds.empty() ? -1 : f.data_fds[0];
  if (fd >= 0) {
    struct flock l = {};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    l.l_start = kGate;
    l.l_len = 1;
    int r;
    while ((r = fcntl(fd, F_SETLK, &l)) != 0 && errno == EINTR) {
    }
    if (r == 0) return kOk;
  }
  lone_arrive(f);
  int err = gate_lock(f.lock_desc);
  lone_depart(f);
  return err;
}

void unlock_gate(SharedFile &f) { gate_unlock(f.lock_desc); }

// Called with the gate held, once per process and file.
int join_locks(int d, bool exclusive, int &slot, bool &exclusive_held, bool &first_process) {
  first_process = true;
  if (d < 0) return kOk;
  if (!free_range(d, kExclusive, 1)) return kFileLocked;
  first_process = free_range(d, kLockBase, kSlots);
  if (exclusive && !first_process) return kFileLocked;
  for (long s = 0; s < kSlots; ++s) {
    if (!free_range(d, kLockBase + s, 1)) continue;
    if (os_lock_large(d, kLockBase + s, 1, OS_LOCK_WAIT) != 0) return errno_to_err(errno);
    slot = static_cast<int>(s);
    break;
  }
  if (slot < 0) return kTooManyFiles;
  if (exclusive) {
    if (os_lock_large(d, kExclusive, 1, OS_LOCK_WAIT) != 0) return errno_to_err(errno);
    exclusive_held = true;
  }
  return kOk;
}

void leave_locks(int d, int &slot, bool &exclusive_held) {
  if (d < 0) return;
  if (slot >= 0) os_lock_large(d, kLockBase + slot, 1, OS_LOCK_UNLOCK);
  if (exclusive_held) os_lock_large(d, kExclusive, 1, OS_LOCK_UNLOCK);
  slot = -1;
  exclusive_held = false;
}

int join_file(SharedFile &f, bool exclusive, bool &first_process) {
  return join_locks(f.lock_desc, exclusive, f.slot, f.exclusive_held, first_process);
}

void leave_file(SharedFile &f) { leave_locks(f.lock_desc, f.slot, f.exclusive_held); }

bool users_present(int d) { return d >= 0 && !free_range(d, kLockBase, kGate + 1 - kLockBase); }

int record_lock_test(int d, uint64_t addr) {
  if (free_range(d, kRecordBase + static_cast<long long>(addr), 1)) return kOk;
  return (errno != EACCES && errno != EAGAIN) ? errno_to_err(errno) : kRecLocked;
}

int record_lock_take(int d, uint64_t addr) {
  if (os_lock_large(d, kRecordBase + static_cast<long long>(addr), 1, OS_LOCK_WAIT) != 0) return errno_to_err(errno);
  return kOk;
}

void record_lock_drop(int d, uint64_t addr) { os_lock_large(d, kRecordBase + static_cast<long long>(addr), 1, OS_LOCK_UNLOCK); }

long &process_locks() { return g_process_locks; }

bool locked_by_other(Handle &h, uint64_t addr, int &err) {
  err = kOk;
  SharedFile &f = *h.file;
  if (!f.locks.empty()) {
    auto it = f.locks.find(addr);
    if (it != f.locks.end()) return it->second != &h;
  }
  if (f.lock_desc < 0 || f.exclusive_held || f.alone_in_op) return false;
  if (!free_range(f.lock_desc, kRecordBase + static_cast<long long>(addr), 1)) {
    if (errno != EACCES && errno != EAGAIN) err = errno_to_err(errno);
    return true;
  }
  return false;
}

int lock_record(Handle &h, uint64_t addr, bool take) {
  SharedFile &f = *h.file;
  int err = kOk;
  if (locked_by_other(h, addr, err)) return err != kOk ? err : kRecLocked;
  if (!take || f.locks.count(addr)) return kOk;
  Settings s = settings();
  if (static_cast<long>(h.held.size()) >= s.locks_per_file || g_process_locks >= s.max_locks) return kNoLocks;
  if (f.lock_desc >= 0 && !f.exclusive_held && !lone_now(f) &&
      os_lock_large(f.lock_desc, kRecordBase + static_cast<long long>(addr), 1, OS_LOCK_WAIT) != 0)
    return errno_to_err(errno);
  f.locks[addr] = &h;
  h.held.push_back(addr);
  ++g_process_locks;
  return kOk;
}

void unlock_record(Handle &h, uint64_t addr) {
  SharedFile &f = *h.file;
  auto it = f.locks.find(addr);
  if (it == f.locks.end() || it->second != &h) return;
  f.locks.erase(it);
  if (f.lock_desc >= 0 && !f.exclusive_held && !lone_now(f))
    os_lock_large(f.lock_desc, kRecordBase + static_cast<long long>(addr), 1, OS_LOCK_UNLOCK);
  for (size_t i = 0; i < h.held.size(); ++i)
    if (h.held[i] == addr) {
      h.held[i] = h.held.back();
      h.held.pop_back();
      break;
    }
  --g_process_locks;
}

void unlock_all(Handle &h) {
  while (!h.held.empty()) {
    const uint64_t addr = h.held.back();
    unlock_record(h, addr);
    // A lock that passed to another owner since (a rollback's undo hands
    // the transaction's locks to its handle and back to the transaction)
    // is not the handle's to drop: it leaves the list all the same, or
    // the loop would never end.
    if (!h.held.empty() && h.held.back() == addr) h.held.pop_back();
  }
}

}  // namespace keldra
