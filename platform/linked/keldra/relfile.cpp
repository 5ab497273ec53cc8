// Relative files: records in numbered slots of one size after a 512-byte
// header.
//
// Header (big-endian): magic 0x1012141C at 0, format version 1 at 4 (16
// bits), maximum record size at 6, minimum at 10 (32 bits each), zeros to
// 512. Slot n lies at 512 + n * (5 + maximum): a state byte (0 empty, 1 a
// record), the record's length (32 bits), then the record, zero-padded to
// the maximum. Slot 0 is a real slot. Every write and delete is one pwrite
// of a slot, so readers in other processes see whole slots; the file's lone
// holder stores its slots through a writable shared mapping instead
// (store_mapped), since nobody else looks at the file. Reads copy the
// slot from a read-only shared mapping of the file (one per file and
// process, in RsShared), which sees every process's writes as pread does,
// without a system call; pread where the mapping cannot serve.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kelmo/statusw.h"
#include "platform/linked/keldra/internal/rsfile.h"
#include "platform/linked/keldra/internal/txlog.h"
#include "support/stdlib/internal/endian.h"
#include "platform/linked/keldra/internal/remote.h"

namespace keldra {
namespace {

using kelmo::load_be16;
using kelmo::load_be32;
using kelmo::store_be16;
using kelmo::store_be32;

constexpr uint32_t kRelMagic = 0x1012141C;
constexpr uint16_t kRelVersion = 1;
constexpr off_t kRelHeader = 512;
constexpr uint32_t kSlotHead = 5;
constexpr uint32_t kMaxRelRecord = 1u << 24;
// Record numbers above this, or whose slot would lie beyond 2^62, are out
// of range (error 2); where long is 32-bit, every positive long is a number.
#if LONG_MAX > 0x7FFFFFFFL
constexpr long kMaxRecordNumber = 1L << 40;
#else
constexpr long kMaxRecordNumber = LONG_MAX;
#endif

struct RelHandle : RsHandle {
  int fd = -1;
  bool fd_writable = false;  // fd may take write locks (the gate): not INPUT
  uint32_t max = 0, min = 0;
  uint64_t slot = 0;  // bytes per slot
  // Where the next NEXT or PREVIOUS goes: before the first slot, before
  // slot `at` (START 0-2), on it (a read), after it (START 3-4), or
  // nowhere (then 9).
  enum State { kNone, kStart, kBefore, kOn, kAfter } state = kNone;
  long at = 0;
  long current = -1;  // the record last read, for REWRITE and DELETE 0
  kvec<unsigned char> buf;
};

struct Slot {
  bool present = false;
  bool beyond = false;  // the slot lies at or beyond the file's end
  uint32_t length = 0;
};

RelPwrite g_pwrite = pwrite;

int write_all(int fd, const void *buf, size_t n, off_t off) {
  if (g_tx_log_pending)
    if (int err = tx_log_write_ahead(); err != kOk) return err;
  const char *p = static_cast<const char *>(buf);
  while (n > 0) {
    ssize_t w = g_pwrite(fd, p, n, off);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno == EFBIG) return kParamErr;  // beyond what the file can hold
    if (w <= 0) return w == 0 ? kDiskFull : errno_to_err(errno);
    p += w;
    n -= static_cast<size_t>(w);
    off += w;
  }
  return kOk;
}

off_t slot_offset(const RelHandle &h, long n) { return kRelHeader + static_cast<off_t>(n) * static_cast<off_t>(h.slot); }

long max_number(const RelHandle &h) {
  long long by_size = ((1LL << 62) - kRelHeader) / static_cast<long long>(h.slot) - 1;
  return by_size < kMaxRecordNumber ? static_cast<long>(by_size) : kMaxRecordNumber;
}

// The file's size as this process knows it without asking, -1 when it
// does not: a holder's, while it writes the file only through relative
// handles (see past_known_end).
int64_t lone_known_size(const RelHandle &h) {
  const RsShared *s = h.shared;
  if (!s || !rs_lone_now(*s) || s->lone_size < 0 || s->lone_epoch != rs_size_epoch()) return -1;
  for (const RsHandle *o : s->handles)
    if (o->kind != RsKind::kRelative) return -1;
  return s->lone_size;
}

// Slots the file holds (a slot cut short at the end counts, and reads as
// broken when it says it has a record).
int slot_count(const RelHandle &h, long &count) {
  int64_t size = lone_known_size(h);
  if (size < 0) {
    struct stat st;
    if (fstat(h.fd, &st) != 0) return errno_to_err(errno);
    size = static_cast<int64_t>(st.st_size);
  }
  int64_t body = size > kRelHeader ? size - kRelHeader : 0;
  count = static_cast<long>((static_cast<uint64_t>(body) + h.slot - 1) / h.slot);
  return kOk;
}

// Slots known to lie whole in the file without asking its size.
long known_slots(const RelHandle &h) {
  int64_t size = lone_known_size(h);
  if (h.shared && static_cast<int64_t>(h.shared->map.valid) > size) size = static_cast<int64_t>(h.shared->map.valid);
  return size > kRelHeader ? static_cast<long>(static_cast<uint64_t>(size - kRelHeader) / h.slot) : 0;
}

// The slot's bytes from the mapping, or by pread where it cannot serve.
ssize_t slot_bytes(RelHandle &h, long n) {
  const off_t off = slot_offset(h, n);
  if (RsShared *s = h.shared) {
    DataMap &m = s->map;
    const int64_t size = lone_known_size(h);
    // A holder knows where the file ends: what lies beyond (the part it
    // made longer ahead of its writes) is not yet the file's.
    if (size >= 0 && off >= size) return 0;
    // A holder knows bytes that it wrote itself are in the file.
    if (m.base && static_cast<uint64_t>(off) + h.slot > m.valid && size > static_cast<int64_t>(m.valid) &&
        static_cast<uint64_t>(size) <= kRelMapReserve)
      m.valid = static_cast<size_t>(size);
    ssize_t got = map_copy(m, h.fd, kRelMapReserve, static_cast<uint64_t>(off), h.buf.data(), h.slot);
    if (got >= 0) return got;
    // A fault (the known size forgotten): another program cut the file
    // short, and the end a holder knew is gone with it.
    if (m.base && m.valid == 0) s->lone_size = -1;
  }
  ssize_t got;
  do {
    got = pread(h.fd, h.buf.data(), h.slot, off);
  } while (got < 0 && errno == EINTR);
  return got;
}

// Reads slot n into h.buf. A stored length above the maximum, a state other
// than 0 or 1, or a record cut short is damage (6): nothing is copied.
int read_slot(RelHandle &h, long n, Slot &s) {
  s = Slot{};
  if (n < 0) return kOk;
  if (n > max_number(h)) {
    s.beyond = true;
    return kOk;
  }
  ssize_t got = slot_bytes(h, n);
  if (got < 0) return errno_to_err(errno);
  if (got == 0) {
    s.beyond = true;
    return kOk;
  }
  if (got < static_cast<ssize_t>(kSlotHead)) return kBroken;
  uint8_t state = h.buf[0];
  if (state == 0) return kOk;
  if (state != 1) return kBroken;
  uint32_t len = load_be32(&h.buf[1]);
  if (len > h.max || kSlotHead + len > static_cast<uint64_t>(got)) return kBroken;
  s.present = true;
  s.length = len;
  return kOk;
}

// Bytes this process has just written are in the file: the mapping may
// serve them without asking the file's size.
void note_written(RelHandle &h, uint64_t end) {
  if (!h.shared) return;
  DataMap &m = h.shared->map;
  if (m.base && end > m.valid && end <= kRelMapReserve) m.valid = static_cast<size_t>(end);
}

// The holder makes the file longer ahead of its writes by this much at a
// time: a holder killed leaves at most this many bytes of empty slots
// (holes on the disk) after its last record, read as no record.
constexpr int64_t kGrowStep = int64_t{1} << 20;

// The holder of the file (alone with it, every handle of it in this
// process relative, none of them rolled back) stores the n bytes at off
// through the writable shared mapping: once the copy ends, the page cache
// has them, as after a pwrite, so a kill loses nothing. False where the
// mapping cannot take them; the caller writes them with pwrite.
bool store_mapped(RelHandle &h, const void *p, size_t n, off_t off) {
  RsShared *s = h.shared;
  if (sizeof(void *) < 8 || !s || !h.fd_writable || (h.mode & K5_ROLLBACK) || g_pwrite != pwrite ||
      s->wmap.failed)
    return false;
  const int64_t size = lone_known_size(h);
  const int64_t end = static_cast<int64_t>(off) + static_cast<int64_t>(n);
  if (size < 0 || static_cast<uint64_t>(end) > kRelMapReserve) return false;
  if (end > (s->grown >= 0 ? s->grown : size)) {
    int64_t want = (end + kGrowStep - 1) / kGrowStep * kGrowStep;
    if (static_cast<uint64_t>(want) > kRelMapReserve) want = static_cast<int64_t>(kRelMapReserve);
    if (ftruncate(h.fd, static_cast<off_t>(want)) != 0) return false;
    if (s->grown < 0) {
      s->grown_end = size;
      s->grow_fd = h.fd;
    } else if (s->wmap.base) {
      // A second step: the holder writes on, so its pages are made in one
      // call rather than one fault each.
      (void)madvise(s->wmap.base + s->grown, static_cast<size_t>(want - s->grown), MADV_POPULATE_WRITE);
    }
    s->grown = want;
  }
  if (map_store(s->wmap, h.fd, kRelMapReserve, static_cast<uint64_t>(off), p, n)) return true;
  // A fault: another program cut the file short under the mapping. What
  // the holder knew of the file's size is gone; pwrite from now on.
  if (s->wmap.base) s->lone_size = -1;
  return false;
}

// Writes the n bytes at off: the slot, or a slot's head.
int put_bytes(RelHandle &h, const void *p, size_t n, off_t off) {
  // The transaction log reaches the disk before the data it may undo.
  if (g_tx_log_pending)
    if (int err = tx_log_write_ahead(); err != kOk) return err;
  if (!store_mapped(h, p, n, off))
    if (int err = write_all(h.fd, p, n, off); err != kOk) return err;
  RsShared *s = h.shared;
  const int64_t end = static_cast<int64_t>(off) + static_cast<int64_t>(n);
  if (s && s->grown >= 0 && end > s->grown_end) s->grown_end = end;
  return kOk;
}

int write_slot(RelHandle &h, long n, const char *rec, uint32_t len) {
  std::memset(h.buf.data(), 0, h.slot);
  h.buf[0] = 1;
  store_be32(&h.buf[1], len);
  std::memcpy(&h.buf[kSlotHead], rec, len);
  const off_t off = slot_offset(h, n);
  int err = put_bytes(h, h.buf.data(), h.slot, off);
  if (err == kOk) note_written(h, static_cast<uint64_t>(off) + h.slot);
  return err;
}

// The lock rules of a read (those of indexed files): the no-lock word 1
// reads without a test, 2 tests only; 0 on a file open I-O and not
// exclusively takes the lock, releasing in single-lock mode the others.
int lock_for_read(RelHandle &h, long n, bool &taken) {
  taken = false;
  short no_lock = *Astdlib_f_no_lock();
  if (no_lock == 1) return kOk;
  bool take = no_lock == 0 && h.access == 2 && !h.exclusive;
  int err = rs_lock_test(h, static_cast<uint64_t>(n));
  if (err != kOk || !take) return err;
  if (!h.multiple)
    for (size_t i = h.held.size(); i-- > 0;)
      if (h.held[i] != static_cast<uint64_t>(n)) rs_unlock(h, h.held[i]);
  taken = true;
  return rs_lock(h, static_cast<uint64_t>(n));
}

void release_single(RelHandle &h) {
  if (!h.multiple) rs_unlock_all(h);
}

// Delivers slot n (read already into h.buf) under the read's lock rules;
// the slot is read again once locked, since it may have changed meanwhile.
int deliver(RelHandle &h, long n, char *record, uint32_t &length) {
  bool taken = false;
  int err = lock_for_read(h, n, taken);
  if (err != kOk) return err;
  Slot s;
  if (taken && (err = read_slot(h, n, s)) == kOk && !s.present) err = kNotFound;
  if (err != kOk) return err;
  if (!taken) {
    s.present = true;
    s.length = load_be32(&h.buf[1]);
  }
  std::memcpy(record, &h.buf[kSlotHead], s.length);
  length = s.length;
  h.state = RelHandle::kOn;
  h.at = n;
  h.current = n;
  *Astdlib_r_recno() = n;
  return kOk;
}

// A forward walk asks where the next data lies (SEEK_DATA) once it has
// passed this many bytes of empty slots: a hole is at least a block long,
// and a run shorter than a page costs less read than asked.
constexpr uint64_t kHoleProbe = 4096;

// The first slot from n on in the direction with a record; found = -1 when
// there is none.
int scan(RelHandle &h, long n, bool forward, long &found) {
  found = -1;
  int err = kOk;
  if (forward && n < 0) n = 0;
  // Backwards only the slots up to n matter: the file's size is asked only
  // when n may lie beyond its end. Forwards the walk ends at the first
  // slot beyond the end, which the read itself finds.
  if (!forward && n >= known_slots(h)) {
    long count = 0;
    err = slot_count(h, count);
    if (err != kOk) return err;
    if (n >= count) n = count - 1;
  }
  uint64_t empty_run = 0;
  for (; n >= 0; n += forward ? 1 : -1) {
    Slot s;
    err = read_slot(h, n, s);
    if (err != kOk) return err;
    if (s.present) {
      found = n;
      return kOk;
    }
    if (!forward) {
      // Beyond an end that was known to be further (another program cut
      // the file short): on from the last slot the file holds now.
      if (s.beyond && n <= max_number(h)) {
        long count = 0;
        err = slot_count(h, count);
        if (err != kOk) return err;
        if (n > count) n = count;
      }
      continue;
    }
    if (s.beyond) return kOk;
    empty_run += h.slot;
    if (empty_run < kHoleProbe) continue;
    empty_run = 0;
    // A sparse file (records written far apart) holds holes that read as
    // empty slots: jump to the slot of the next data.
    off_t data = lseek(h.fd, slot_offset(h, n + 1), SEEK_DATA);
    if (data < 0 && errno == ENXIO) return kOk;
    if (data > slot_offset(h, n + 1)) {
      long next = static_cast<long>((data - kRelHeader) / static_cast<off_t>(h.slot));
      if (next > n + 1) n = next - 1;
    }
  }
  return kOk;
}

// A call that takes no gate (read, next, previous, rewrite, delete) on a
// file no other process has open keeps the gate from here, as a write
// does: its record locks and lock tests, and those of the calls after it,
// stay out of the kernel until another opener arrives. An INPUT handle's
// descriptor cannot take the gate (nor does it take record locks).
void hold_if_alone(RelHandle &h) {
  if (h.shared && h.fd_writable && !rs_lone_now(*h.shared)) (void)rs_lone_try_take(*h.shared, h.fd);
}

int do_read(RelHandle &h, char *record, long n, uint32_t &length) {
  hold_if_alone(h);
  Slot s;
  int err = read_slot(h, n, s);
  if (err == kOk && !s.present) err = kNotFound;
  if (err == kOk) err = deliver(h, n, record, length);
  if (err != kOk && err != kRecLocked) {
    h.state = RelHandle::kNone;
    h.current = -1;
  }
  return err;
}

int do_step(RelHandle &h, char *record, bool forward, uint32_t &length) {
  hold_if_alone(h);
  long from = 0;
  switch (h.state) {
    case RelHandle::kNone: return kUndefRecord;
    case RelHandle::kStart:
      if (!forward) {
        h.state = RelHandle::kNone;
        return kNotFound;
      }
      from = 0;
      break;
    case RelHandle::kBefore: from = forward ? h.at : h.at - 1; break;
    case RelHandle::kOn: from = forward ? h.at + 1 : h.at - 1; break;
    case RelHandle::kAfter: from = forward ? h.at + 1 : h.at; break;
  }
  long found = -1;
  int err = scan(h, from, forward, found);
  if (err == kOk && found < 0) {
    h.state = RelHandle::kNone;
    h.current = -1;
    return kNotFound;
  }
  if (err == kOk) err = deliver(h, found, record, length);
  return err;
}

int do_start(RelHandle &h, long n, int mode) {
  if (mode < 0 || mode > 4) return kParamErr;
  h.state = RelHandle::kNone;
  h.current = -1;
  long found = -1;
  int err = kOk;
  switch (mode) {
    case 0: {
      Slot s;
      err = read_slot(h, n, s);
      if (s.present) found = n;
      break;
    }
    case 1: err = scan(h, n, true, found); break;
    case 2: err = n < 0 ? scan(h, 0, true, found) : scan(h, n + 1, true, found); break;
    case 3: err = n <= 0 ? kOk : scan(h, n - 1, false, found); break;
    case 4: err = n < 0 ? kOk : scan(h, n, false, found); break;
  }
  if (err != kOk) return err;
  if (found < 0) return kNotFound;
  h.state = mode >= 3 ? RelHandle::kAfter : RelHandle::kBefore;
  h.at = found;
  *Astdlib_r_recno() = found;
  return kOk;
}

int check_length(const RelHandle &h, int length, uint32_t &len) {
  if (length < 0) return kRecChanged;
  len = length == 0 ? h.max : static_cast<uint32_t>(length);
  if (len > h.max || len < h.min) return kRecChanged;
  return kOk;
}

// Whether slot n lies past the end of a file this process holds alone and
// writes only through relative handles: then it is empty without a read.
bool past_known_end(const RelHandle &h, long n) {
  const int64_t size = lone_known_size(h);
  return size >= 0 && slot_offset(h, n) >= size;
}

// A write by the holder that may have made the file longer.
void note_end(RelHandle &h, long n) {
  RsShared *s = h.shared;
  if (!s || !rs_lone_now(*s) || s->lone_size < 0) return;
  const int64_t end = static_cast<int64_t>(slot_offset(h, n)) + static_cast<int64_t>(h.slot);
  if (end > s->lone_size) s->lone_size = end;
}

// One past the highest slot with a record, at least 1: what WRITE -1 takes.
int next_number(RelHandle &h, long &n) {
  // From the last slot the file holds (the walk asks for the size once).
  long last = -1;
  int err = scan(h, LONG_MAX, false, last);
  if (err != kOk) return err;
  n = last < 1 ? 1 : last + 1;
  return kOk;
}

int do_write(RelHandle &h, const char *record, int length, long number) {
  if (h.access == 0) return kModeClash;
  uint32_t len = 0;
  int err = check_length(h, length, len);
  if (err != kOk) return err;
  if (number < -1 || number > max_number(h)) return kParamErr;
  // Another process may append at the same time: the number is chosen and
  // the slot written under the file's gate.
  // A lone opener holds the gate between its calls already.
  const bool lone = h.shared && rs_lone_now(*h.shared);
  int gate = h.shared && !h.shared->exclusive_held && !lone ? h.shared->lock_desc : -1;
  err = gate_lock(gate);
  if (err != kOk) return err;
  long n = number;
  if (n == -1) err = next_number(h, n);
  if (err == kOk && n > max_number(h)) err = kParamErr;
  Slot s;
  if (err == kOk && !past_known_end(h, n)) err = read_slot(h, n, s);
  if (err == kOk && s.present) err = kDuplicate;
  if (err == kOk) err = rs_lock_test(h, static_cast<uint64_t>(n));
  if (err == kOk) err = tx_rel_image(h, h.fd, static_cast<uint64_t>(n), h.slot, static_cast<uint64_t>(slot_offset(h, n)));
  if (err == kOk) err = write_slot(h, n, record, len);
  if (err == kOk) note_end(h, n);
  else if (h.shared) h.shared->lone_size = -1;  // a failed write may have left part of a slot
  // Alone with the file, the process keeps the gate for its next calls.
  if (gate >= 0 && !rs_lone_try_hold(*h.shared, h.fd)) gate_unlock(gate);
  if (err != kOk) return err;
  *Astdlib_r_recno() = n;
  release_single(h);
  return kOk;
}

// The record a REWRITE or DELETE means: 0 the record last read.
int target(const RelHandle &h, long number, long &n) {
  if (number == 0) {
    if (h.current < 0) return kUndefRecord;
    n = h.current;
    return kOk;
  }
  if (number < 0) return kNotFound;
  n = number;
  return kOk;
}

int do_rewrite(RelHandle &h, const char *record, int length, long number) {
  if (h.access != 2) return kModeClash;
  hold_if_alone(h);
  uint32_t len = 0;
  int err = check_length(h, length, len);
  long n = 0;
  if (err == kOk) err = target(h, number, n);
  Slot s;
  if (err == kOk) err = read_slot(h, n, s);
  if (err == kOk && !s.present) err = kNotFound;
  if (err == kOk) err = rs_lock_test(h, static_cast<uint64_t>(n));
  if (err == kOk) err = tx_rel_image(h, h.fd, static_cast<uint64_t>(n), h.slot, static_cast<uint64_t>(slot_offset(h, n)));
  if (err == kOk) err = write_slot(h, n, record, len);
  if (err != kOk) return err;
  *Astdlib_r_recno() = n;
  release_single(h);
  return kOk;
}

int do_delete(RelHandle &h, long number) {
  if (h.access != 2) return kModeClash;
  hold_if_alone(h);
  long n = 0;
  int err = target(h, number, n);
  Slot s;
  if (err == kOk) err = read_slot(h, n, s);
  if (err == kOk && !s.present) err = kNotFound;
  if (err == kOk) err = rs_lock_test(h, static_cast<uint64_t>(n));
  if (err == kOk) err = tx_rel_image(h, h.fd, static_cast<uint64_t>(n), h.slot, static_cast<uint64_t>(slot_offset(h, n)));
  if (err != kOk) return err;
  unsigned char empty[kSlotHead] = {};
  err = put_bytes(h, empty, sizeof empty, slot_offset(h, n));
  if (err != kOk) return err;
  if (h.current == n) h.current = -1;
  *Astdlib_r_recno() = n;
  release_single(h);
  return kOk;
}

// Waits for a locked record as long as the time-out word asks (hundredths).
template <typename Op>
int with_wait(Op op) {
  int err = op();
  int32_t timeout = *Akeldra_s_timeout();
  if (err != kRecLocked || timeout <= 0) return err;
  struct timespec start, now;
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    struct timespec pause = {0, 10 * 1000 * 1000};
    nanosleep(&pause, nullptr);
    err = op();
    clock_gettime(CLOCK_MONOTONIC, &now);
    long spent = (now.tv_sec - start.tv_sec) * 100 + (now.tv_nsec - start.tv_nsec) / 10000000;
    if (err != kRecLocked || spent >= timeout) return err;
  }
}

int read_header(int fd, uint32_t &max, uint32_t &min) {
  unsigned char hd[kRelHeader];
  ssize_t got = pread(fd, hd, sizeof hd, 0);
  if (got < 0) return errno_to_err(errno);
  if (got != static_cast<ssize_t>(sizeof hd) || load_be32(hd) != kRelMagic || load_be16(hd + 4) != kRelVersion)
    return kMismatch;
  max = load_be32(hd + 6);
  min = load_be32(hd + 10);
  if (max < 1 || max > kMaxRelRecord || min > max) return kBroken;
  return kOk;
}

// kOk when name is a relative file of ours.
int relative_kind(const char *name) {
  int fd = open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno_to_err(errno);
  uint32_t max = 0, min = 0;
  int err = read_header(fd, max, min);
  rs_discard_fd(fd);
  return err;
}

RelHandle *rel(void *p) { return static_cast<RelHandle *>(rs_lookup(p, RsKind::kRelative)); }

int ok() {
  clear_error();
  return 1;
}

// Reads give the length plus 1, so that an empty record is not a failure.
int length_result(int err, uint32_t length) {
  if (err != kOk) return fail(err);
  clear_error();
  return static_cast<int>(length) + 1;
}

int make_impl(const char *name, const void *params) {
  clear_error();
  if (!name || !*name || !params) return fail(kParamErr);
  // "max,min" from the runtime, "min,max" from the utilities: the larger is
  // the maximum. One number makes fixed-length records.
  const char *text = static_cast<const char *>(params);
  char *end = nullptr;
  errno = 0;
  unsigned long a = std::strtoul(text, &end, 10);
  if (end == text || errno) return fail(kParamErr);
  unsigned long b = a;
  if (*end == ',') {
    const char *second = end + 1;
    b = std::strtoul(second, &end, 10);
    if (end == second || errno) return fail(kParamErr);
  }
  unsigned long max = a > b ? a : b, min = a > b ? b : a;
  if (max < 1 || max > kMaxRelRecord) return fail(kParamErr);
  if (rs_in_use(name)) return fail(kFileLocked);
  int fd = open(name, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return fail(errno_to_err(errno), errno);
  unsigned char hd[kRelHeader] = {};
  store_be32(hd, kRelMagic);
  store_be16(hd + 4, kRelVersion);
  store_be32(hd + 6, static_cast<uint32_t>(max));
  store_be32(hd + 10, static_cast<uint32_t>(min));
  int err = write_all(fd, hd, sizeof hd, 0);
  if (close(fd) != 0 && err == kOk) err = errno_to_err(errno);
  if (err != kOk) {
    unlink(name);
    return fail(err);
  }
  return 1;
}

void *open_impl(const char *name, int mode, int max, int min) {
  (void)min;  // the file's own minimum holds
  clear_error();
  if (!name || !*name) return fail_null(kParamErr);
  if (handle_limit_reached()) return fail_null(kTooManyFiles);
  tx_before_open(name);
  int access = mode & kModeMask;
  int fd = open(name, (access == 0 ? O_RDONLY : O_RDWR) | O_CLOEXEC);
  if (fd < 0) return fail_null(errno_to_err(errno), errno);
  std::unique_ptr<RelHandle, KDeleter> h(knew<RelHandle>("Keldra relative handle"));
  int err = h ? read_header(fd, h->max, h->min) : kNoMemory;
  if (err == kOk && max > 0 && static_cast<uint32_t>(max) != h->max) err = kMismatch;
  if (err != kOk) {
    rs_discard_fd(fd);
    return fail_null(err);
  }
  h->kind = RsKind::kRelative;
  h->fd = fd;
  h->fd_writable = access != 0;
  h->mode = mode;
  h->access = access;
  h->exclusive = (mode & kExclusive) != 0;
  h->multiple = (mode & kMultipleLocks) != 0;
  h->slot = kSlotHead + h->max;
  h->state = RelHandle::kStart;
  err = guard(
      [&] {
        h->name = name;
        h->buf.resize(h->slot);
        return with_busy_retry(name, [&] { return rs_attach(*h, fd, name, access == 1); });
      },
      static_cast<int>(kNoMemory));
  if (err == kOk && access == 1 && ftruncate(fd, kRelHeader) != 0) err = errno_to_err(errno);
  if (err == kOk) err = rs_register(h.get());
  if (err != kOk) {
    if (h->shared)
      rs_detach(*h, fd);
    else
      rs_discard_fd(fd);
    return fail_null(err);
  }
  return h.release();
}

int info_impl(RelHandle &h, int mode, char *out, size_t size) {
  switch (mode) {
    case -1: std::snprintf(out, size, "%u,%u", h.max, h.min); return kOk;
    case -4: {
      long count = 0, records = 0;
      int err = slot_count(h, count);
      for (long n = 0; err == kOk && n < count; ++n) {
        Slot s;
        err = read_slot(h, n, s);
        if (s.present) ++records;
      }
      if (err == kOk) std::snprintf(out, size, "%ld", records);
      return err;
    }
    case -12: {
      struct stat st;
      if (fstat(h.fd, &st) != 0) return errno_to_err(errno);
      std::snprintf(out, size, "%lu", static_cast<unsigned long>(st.st_ino));
      return kOk;
    }
    default: return kParamErr;
  }
}

}  // namespace

void set_rel_pwrite_for_tests(RelPwrite f) { g_pwrite = f ? f : pwrite; }

void rel_sync(RsHandle &h, bool to_disk) {
  if (to_disk) (void)fdatasync(static_cast<RelHandle &>(h).fd);
}

}  // namespace keldra

using namespace keldra;

extern "C" {

KELDRA_API int Ar_init(void) { return ok(); }
KELDRA_API void Ar_exit(void) {}

KELDRA_API int Ar_make(const char *name, const void *params, const void *more) {
  if (keldra::remote::name(name)) return keldra::remote::Ar_make(name, params);
  (void)more;
  return guard([&] { return make_impl(name, params); }, 0);
}

KELDRA_API void *Ar_open(const char *name, int mode, int max, int min, const void *params) {
  if (keldra::remote::name(name)) return keldra::remote::Ar_open(name, mode, max, min);
  (void)params;
  return open_impl(name, mode, max, min);
}

KELDRA_API int Ar_unlock(void *handle) {
  if (keldra::remote::handle(handle)) return keldra::remote::Ar_unlock(handle);
  RelHandle *h = rel(handle);
  if (!h) return fail(kParamErr);
  RsLoneCall call(h->shared);
  rs_unlock_all(*h);
  return ok();
}

KELDRA_API int Ar_close(void *handle) {
  if (keldra::remote::handle(handle)) return keldra::remote::Ar_close(handle);
  RelHandle *h = rel(handle);
  if (!h) return fail(kParamErr);
  rs_forget(h);
  {
    RsLoneCall still(h->shared);
    tx_rel_closing(*h);
  }
  rs_detach(*h, h->fd);
  kdelete(h);
  return ok();
}

KELDRA_API int Ar_read(void *handle, char *record, long number) {
  if (keldra::remote::handle(handle)) return keldra::remote::Ar_read(handle, record, number);
  RelHandle *h = rel(handle);
  if (!h) return fail(kNotFound);
  if (!record) return fail(kParamErr);
  uint32_t length = 0;
  int err = with_wait([&] {
    RsLoneCall call(h->shared);
    return guard([&] { return do_read(*h, record, number, length); }, static_cast<int>(kNoMemory));
  });
  return length_result(err, length);
}

KELDRA_API int Ar_next(void *handle, char *record) {
  if (keldra::remote::handle(handle)) return keldra::remote::Ar_next(handle, record);
  RelHandle *h = rel(handle);
  if (!h) return fail(kNotFound);
  if (!record) return fail(kParamErr);
  uint32_t length = 0;
  int err = with_wait([&] {
    RsLoneCall call(h->shared);
    return guard([&] { return do_step(*h, record, true, length); }, static_cast<int>(kNoMemory));
  });
  return length_result(err, length);
}

KELDRA_API int Ar_previous(void *handle, char *record) {
  if (keldra::remote::handle(handle)) return keldra::remote::Ar_previous(handle, record);
  RelHandle *h = rel(handle);
  if (!h) return fail(kNotFound);
  if (!record) return fail(kParamErr);
  uint32_t length = 0;
  int err = with_wait([&] {
    RsLoneCall call(h->shared);
    return guard([&] { return do_step(*h, record, false, length); }, static_cast<int>(kNoMemory));
  });
  return length_result(err, length);
}

KELDRA_API int Ar_start(void *handle, long number, int mode) {
  if (keldra::remote::handle(handle)) return keldra::remote::Ar_start(handle, number, mode);
  RelHandle *h = rel(handle);
  if (!h) return fail(kParamErr);
  int err = do_start(*h, number, mode);
  return err == kOk ? ok() : fail(err);
}

KELDRA_API int Ar_write(void *handle, char *record, int length, long number) {
  if (keldra::remote::handle(handle)) return keldra::remote::Ar_write(handle, record, length, number);
  RelHandle *h = rel(handle);
  if (!h || !record) return fail(kParamErr);
  RsLoneCall call(h->shared);
  int err = guard([&] { return do_write(*h, record, length, number); }, static_cast<int>(kNoMemory));
  return err == kOk ? ok() : fail(err);
}

KELDRA_API int Ar_delete(void *handle, long number) {
  if (keldra::remote::handle(handle)) return keldra::remote::Ar_delete(handle, number);
  RelHandle *h = rel(handle);
  if (!h) return fail(kParamErr);
  RsLoneCall call(h->shared);
  int err = guard([&] { return do_delete(*h, number); }, static_cast<int>(kNoMemory));
  return err == kOk ? ok() : fail(err);
}

KELDRA_API int Ar_rewrite(void *handle, char *record, int length, long number) {
  if (keldra::remote::handle(handle)) return keldra::remote::Ar_rewrite(handle, record, length, number);
  RelHandle *h = rel(handle);
  if (!h || !record) return fail(kParamErr);
  RsLoneCall call(h->shared);
  int err = guard([&] { return do_rewrite(*h, record, length, number); }, static_cast<int>(kNoMemory));
  return err == kOk ? ok() : fail(err);
}

KELDRA_API int Ar_remove(const char *name) {
  if (keldra::remote::name(name)) return keldra::remote::Ar_remove(name);
  clear_error();
  if (!name) return fail(kParamErr);
  int err = relative_kind(name);
  if (err == kOk) err = guard([&] { return rs_remove(name); }, static_cast<int>(kNoMemory));
  return err == kOk ? 1 : fail(err, errno);
}

KELDRA_API int Ar_rename(const char *old_name, const char *new_name) {
  if (keldra::remote::name(old_name)) return keldra::remote::Ar_rename(old_name, new_name);
  clear_error();
  if (!old_name || !new_name) return fail(kParamErr);
  int err = relative_kind(old_name);
  if (err == kOk) err = guard([&] { return rs_rename(old_name, new_name); }, static_cast<int>(kNoMemory));
  return err == kOk ? 1 : fail(err, errno);
}

KELDRA_API int Ar_copy(const char *source, const char *target) {
  if (keldra::remote::name(source)) return keldra::remote::Ar_copy(source, target);
  clear_error();
  if (!source || !target) return fail(kParamErr);
  int err = relative_kind(source);
  if (err == kOk) err = rs_copy(source, target);
  return err == kOk ? 1 : fail(err, errno);
}

// mode -1 "max,min", -4 the record count, -12 the file id, as text into
// result (value bytes; 64 when value is 0 or less).
KELDRA_API int Ar_info(void *handle, int mode, void *result, long value) {
  if (keldra::remote::handle(handle)) return keldra::remote::Ar_info(handle, mode, result, value);
  RelHandle *h = rel(handle);
  if (!h || !result) return fail(kParamErr);
  size_t size = value > 0 ? static_cast<size_t>(value) : 64;
  int err = info_impl(*h, mode, static_cast<char *>(result), size);
  return err == kOk ? ok() : fail(err);
}

}  // extern "C"
