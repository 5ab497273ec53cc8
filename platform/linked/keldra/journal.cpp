// The journal of the update under way: the bytes an update is about to
// write over, saved before it writes them, so that the next process to
// find the file marked "in update" puts the file back as it was when the
// update began. A killed update is then undone whole: never half its
// entries, never its record under one key and not another.
//
// "<name>.jnl", big-endian. Header:
//   0 magic "KJN1", 4 nonce (new for each update), 8 the file's change
//   counter when the update began, 12 highest data segment then (16),
//   16 the index segment's end (64), 24 the header's length (32),
//   28 checksum of the rest of the header, 32 the end of each data
//   segment 0..n (32 each), then the file header and the index header as
//   they were (512 bytes each).
// Entries after the header, each written before the bytes it saves are
// written over: segment file (32; index segments from 0x10000), length
// (32), offset (64), checksum of the nonce, these fields and the bytes
// (32), 0 (32), then the bytes. An entry cut short or of another update
// (its checksum, which takes the nonce) ends the journal: the bytes it
// would have saved were not yet written over.
//
// An update (a shared open's call, or what an exclusive open writes
// between two syncs) begins with journal_begin, before its mark "in
// update" reaches the header; it ends with journal_end, once the header
// without the mark is written. Bytes beyond the ends the update began
// with need no saving: undoing cuts the segments back to those ends.
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <algorithm>
#include <random>
#include <utility>

#include "platform/linked/keldra/internal/kfile.h"
#include "support/stdlib/internal/endian.h"

using kelmo::load_be16;
using kelmo::load_be32;
using kelmo::load_be64;
using kelmo::store_be16;
using kelmo::store_be32;
using kelmo::store_be64;

namespace keldra {
namespace {

constexpr uint32_t kMagic = 0x4B4A4E31u;  // "KJN1"
int g_undone = 0;  // updates this process undid (tests)
constexpr size_t kFixed = 32, kEntryHead = kJournalEntryHead;

// A checksum of 8 bytes a step (the journal is written at every update).
uint32_t checksum(uint64_t seed, const unsigned char *p, size_t n) {
  uint64_t h = seed * 0x9E3779B97F4A7C15ull + n;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    h = (h ^ w) * 0x100000001B3ull;
    h ^= h >> 29;
  }
  for (; i < n; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
  h ^= h >> 32;
  return static_cast<uint32_t>(h);
}

uint32_t header_sum(const unsigned char *h, size_t len) {
  uint32_t a = checksum(1, h, 28);
  return checksum(a, h + kFixed, len - kFixed);
}

// Takes the update's nonce and starting change counter: an entry left by
// an earlier update (a kill after its end, before the journal emptied)
// never passes for one of this update.
uint32_t entry_sum(uint32_t nonce, uint32_t change, const unsigned char *head, const unsigned char *bytes, size_t n) {
  uint32_t a = checksum((uint64_t{change} << 32) | nonce, head, 16);
  return checksum(a, bytes, n);
}

// Processes forked from one parent share its generator: the process
// number tells their nonces apart. It is asked once per process (a fork
// handler forgets it in the child), not at every update.
uint32_t g_pid_mix = 0;
void forget_pid_mix() { g_pid_mix = 0; }
const int g_nonce_fork_handler = pthread_atfork(nullptr, nullptr, forget_pid_mix);

uint32_t fresh_nonce() {
  static std::mt19937 rng(std::random_device{}());
  if (!g_pid_mix) g_pid_mix = static_cast<uint32_t>(getpid()) * 2654435761u;
  uint32_t v = static_cast<uint32_t>(rng()) ^ g_pid_mix;
  return v ? v : 1;
}

ssize_t read_full(int fd, void *buf, size_t n, off_t off) {
  char *p = static_cast<char *>(buf);
  size_t got = 0;
  while (got < n) {
    ssize_t r = pread(fd, p + got, n - got, off + static_cast<off_t>(got));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  return static_cast<ssize_t>(got);
}

int journal_fd(SharedFile &f, bool create, int &err) {
  Journal &j = f.journal;
  if (j.fd >= 0) return j.fd;
  kstring name = journal_name(f.path.c_str());
  int fd = open(name.c_str(), (f.writable ? O_RDWR : O_RDONLY) | (create ? O_CREAT : 0) | O_CLOEXEC, 0666);
  if (fd < 0) {
    err = errno == ENOENT && !create ? kOk : errno_to_err(errno);
    return -1;
  }
  j.fd = fd;
  return fd;
}

// The range of a cached page that the disk held when the segments ended
// at these ends: [from, stop) of its segment file; empty when the page is
// new.
void range_within(const kvec<int32_t> &data_ends, int64_t index_end, uint32_t file, uint32_t page, size_t size,
                  uint64_t &from, uint64_t &stop) {
  from = stop = 0;
  if (file >= kIndexFile) {
    if (file != kIndexFile) return;  // other index segments are not written
    from = K_HEADER_SIZE + uint64_t{page} * size;
    stop = from + size;
    if (stop > static_cast<uint64_t>(index_end)) stop = from;
    return;
  }
  if (file >= data_ends.size()) return;
  from = uint64_t{page} * kDataPage;
  stop = from + kDataPage;
  if (page == 0) from = K_HEADER_SIZE;
  const uint64_t end = static_cast<uint64_t>(data_ends[file]);
  if (stop > end) stop = end;
  if (stop < from) stop = from;
}

// The same for the ends the update began with.
void old_range(const SharedFile &f, uint32_t file, uint32_t page, size_t size, uint64_t &from, uint64_t &stop) {
  range_within(f.journal.data_ends, f.journal.index_end, file, page, size, from, stop);
}

// The entry at base of buf: its head before the n bytes read after it (the
// buffer cut to them), its checksum over the epoch's or update's numbers.
void seal_entry(kvec<unsigned char> &buf, size_t base, uint32_t file, uint64_t from, size_t n, uint32_t nonce,
                uint32_t change) {
  buf.resize(base + kEntryHead + n);
  unsigned char *e = buf.data() + base;
  store_be32(e, file);
  store_be32(e + 4, static_cast<uint32_t>(n));
  store_be64(e + 8, from);
  store_be32(e + 16, entry_sum(nonce, change, e, e + kEntryHead, n));
  store_be32(e + 20, 0);
}

}  // namespace

kstring journal_name(const char *path) { return kstring(path) + ".jnl"; }
kstring synced_name(const char *path) { return kstring(path) + ".sjn"; }

namespace {

void begin_journal_impl(SharedFile &f) {
  Journal &j = f.journal;
  j.open = true;
  j.written = false;
  j.nonce = fresh_nonce();
  j.change = f.meta.change;
  j.saved.clear();
  j.data_ends.assign(f.data_ends.begin(), f.data_ends.end());
  if (j.data_ends.size() > f.meta.data_segments + 1u) j.data_ends.resize(f.meta.data_segments + 1u);
  j.data_ends.resize(f.meta.data_segments + 1u, 0);
  j.index_end = f.index_ends.empty() ? 0 : f.index_ends[0];
  const size_t len = kFixed + 4 * j.data_ends.size() + 2 * K_HEADER_SIZE;
  j.head.assign(len, 0);
  unsigned char *h = j.head.data();
  store_be32(h, kMagic);
  store_be32(h + 4, j.nonce);
  store_be32(h + 8, f.meta.change);
  store_be16(h + 12, f.meta.data_segments);
  store_be64(h + 16, static_cast<uint64_t>(j.index_end));
  store_be32(h + 24, static_cast<uint32_t>(len));
  for (size_t s = 0; s < j.data_ends.size(); ++s) store_be32(h + kFixed + 4 * s, static_cast<uint32_t>(j.data_ends[s]));
  unsigned char *fh = h + kFixed + 4 * j.data_ends.size();
  FileMeta m = f.meta;
  m.file_size = static_cast<uint32_t>(f.data_ends.empty() ? 0 : f.data_ends[0]);
  encode_header(m, fh);
  encode_index_header(f.meta, f.imeta, fh + K_HEADER_SIZE);
  store_be32(h + 28, header_sum(h, len));
  j.end = len;
  clear_steps();
}

int save_pages(SharedFile &f, Page *const *pages, size_t n) {
  Journal &j = f.journal;
  int err = kOk;
  kvec<unsigned char> &buf = j.buf;
  buf.clear();
  if (!j.written) buf.assign(j.head.begin(), j.head.end());
  const uint64_t at = j.written ? j.end : 0;
  for (size_t i = 0; i < n; ++i) {
    const Page &p = *pages[i];
    const uint32_t file = static_cast<uint32_t>(p.id >> 32), page = static_cast<uint32_t>(p.id);
    uint64_t from = 0, stop = 0;
    old_range(f, file, page, p.bytes.size(), from, stop);
    if (stop <= from) continue;
    if (auto it = j.saved.find(p.id); it != j.saved.end() && it->second) continue;
    const size_t len = static_cast<size_t>(stop - from), base = buf.size();
    // The bytes the disk holds, as the page kept them at its load or last
    // write; read back only when the page does not know them all.
    const uint64_t start = file >= kIndexFile ? K_HEADER_SIZE + uint64_t{page} * p.bytes.size() : uint64_t{page} * kDataPage;
    ssize_t got;
    if (stop - start <= p.on_disk && p.disk.size() >= p.on_disk) {
      const unsigned char *old = p.disk.data() + (from - start);
      // A page whose old bytes the update left as they were (a data page
      // it only appended to) writes them over with themselves, which even a
      // write stopped half-way cannot change: nothing to save. It is not
      // marked saved, so a later change of those bytes in this update
      // still saves them, from a disk that still holds them as they were.
      if (from - start + len <= p.bytes.size() && std::memcmp(p.bytes.data() + (from - start), old, len) == 0) continue;
      buf.resize(base + kEntryHead);
      buf.insert(buf.end(), old, old + len);
      got = static_cast<ssize_t>(len);
    } else {
      buf.resize(base + kEntryHead + len);
      int fd = f.fd_for(file, false, err);
      if (fd < 0) return err;
      got = read_full(fd, buf.data() + base + kEntryHead, len, static_cast<off_t>(from));
      if (got < 0) return errno_to_err(errno);
    }
    seal_entry(buf, base, file, from, static_cast<size_t>(got), j.nonce, j.change);
    j.saved[p.id] = true;
  }
  if (buf.empty()) return kOk;
  int fd = journal_fd(f, true, err);
  if (fd < 0) return err;
  err = disk_write(fd, buf.data(), buf.size(), static_cast<off_t>(at));
  if (err != kOk) return err;
  j.written = true;
  j.end = at + buf.size();
  return kOk;
}

}  // namespace

int journal_begin(SharedFile &f) {
  try {
    begin_journal_impl(f);
  } catch (const std::bad_alloc &) {
    f.journal.open = false;
    return kNoMemory;
  }
  return kOk;
}

int journal_save(SharedFile &f, Page *const *pages, size_t n) {
  if (!f.journal.open || f.no_index) return kOk;
  try {
    return save_pages(f, pages, n);
  } catch (const std::bad_alloc &) {
    return kNoMemory;
  }
}

int journal_ready(SharedFile &f) {
  if (!f.journal.open || f.journal.written) return kOk;
  return journal_save(f, nullptr, 0);
}

int journal_prepare(SharedFile &f, const uint64_t *pages, size_t n, size_t room) {
  Journal &j = f.journal;
  if (!j.open || f.no_index) return kOk;
  try {
    int err = kOk;
    if (journal_fd(f, true, err) < 0) return err;
    for (size_t i = 0; i < n; ++i) j.saved.try_emplace(pages[i], false);
    const size_t want = j.head.size() + room;
    if (j.buf.capacity() < want) j.buf.reserve(want + want / 2);
  } catch (const std::bad_alloc &) {
    return kNoMemory;
  }
  return kOk;
}

void journal_end(SharedFile &f, bool keep_marks) {
  Journal &j = f.journal;
  if (!j.open) return;
  j.open = false;
  if (!keep_marks) j.saved.clear();
  clear_steps();
  // The undo takes a journal only while its change counter is the file's,
  // and the next update writes its own from the start: a journal whose
  // update raised the counter is left as it is (one system call less per
  // update). One that ended without raising it is emptied.
  if (j.written && j.fd >= 0 && f.meta.change == j.change) (void)ftruncate(j.fd, 0);
  j.written = false;
}

int journal_recover(SharedFile &f, bool &undone) {
  undone = false;
  int err = kOk;
  int fd = journal_fd(f, false, err);
  if (fd < 0) return err;
  int dfd = f.fd_for(0, false, err);
  if (dfd < 0) return err;
  unsigned char disk[K_HEADER_SIZE];
  if (read_full(dfd, disk, sizeof disk, 0) != static_cast<ssize_t>(sizeof disk)) return kBroken;
  uint32_t change = 0;
  if (!header_change(disk, change)) return kBroken;
  unsigned char fixed[kFixed];
  if (read_full(fd, fixed, kFixed, 0) != static_cast<ssize_t>(kFixed) || load_be32(fixed) != kMagic) return kOk;
  const uint32_t len = load_be32(fixed + 24);
  const size_t segs = load_be16(fixed + 12) + 1u;
  if (len != kFixed + 4 * segs + 2 * K_HEADER_SIZE || load_be32(fixed + 8) != change) return kOk;
  kvec<unsigned char> head(len);
  if (read_full(fd, head.data(), len, 0) != static_cast<ssize_t>(len) || header_sum(head.data(), len) != load_be32(head.data() + 28))
    return kOk;  // no update began writing: nothing was written over
  const uint32_t nonce = load_be32(head.data() + 4);
  // The saved bytes go back first, then the segments are cut back to their
  // ends and the headers put back.
  kvec<unsigned char> bytes;
  for (uint64_t at = len;;) {
    unsigned char e[kEntryHead];
    if (read_full(fd, e, kEntryHead, static_cast<off_t>(at)) != static_cast<ssize_t>(kEntryHead)) break;
    const uint32_t file = load_be32(e), n = load_be32(e + 4);
    const uint64_t off = load_be64(e + 8);
    if (n > (1u << 20) || (file >= segs && file != kIndexFile)) break;
    bytes.resize(n);
    if (read_full(fd, bytes.data(), n, static_cast<off_t>(at + kEntryHead)) != static_cast<ssize_t>(n)) break;
    if (entry_sum(nonce, change, e, bytes.data(), n) != load_be32(e + 16)) break;
    int sfd = f.fd_for(file, false, err);
    if (sfd < 0) return err;
    err = disk_write(sfd, bytes.data(), n, static_cast<off_t>(off));
    if (err != kOk) return err;
    at += kEntryHead + n;
  }
  for (size_t s = 0; s < segs; ++s) {
    int sfd = f.fd_for(static_cast<uint32_t>(s), false, err);
    if (sfd < 0) return err == kMissingFile ? kBroken : err;
    if (ftruncate(sfd, static_cast<off_t>(load_be32(head.data() + kFixed + 4 * s))) != 0) return errno_to_err(errno);
  }
  // Segments the update added keep only their segment header.
  for (size_t s = segs; s <= 0xFFFF; ++s) {
    const char *name = ki_segment_name(f.path.c_str(), K_SEGMENT_DATA, static_cast<int>(s));
    struct stat st;
    if (!name || stat(name, &st) != 0) break;
    if (st.st_size > static_cast<off_t>(K_HEADER_SIZE) && truncate(name, K_HEADER_SIZE) != 0) return errno_to_err(errno);
  }
  int ifd = f.fd_for(kIndexFile, false, err);
  if (ifd < 0) return err == kMissingFile ? kBroken : err;
  f.index_header_known = false;  // put back below
  if (ftruncate(ifd, static_cast<off_t>(load_be64(head.data() + 16))) != 0) return errno_to_err(errno);
  const unsigned char *fh = head.data() + kFixed + 4 * segs;
  err = disk_write(ifd, fh + K_HEADER_SIZE, K_HEADER_SIZE, 0);
  if (err == kOk) err = disk_write(dfd, fh, K_HEADER_SIZE, 0);
  if (err != kOk) return err;
  if (ftruncate(fd, 0) != 0) return errno_to_err(errno);
  // What this process knew of the lengths is void: the mappings are asked
  // for the file's size again.
  for (DataMap &m : f.maps) m.valid = 0;
  f.index_map.valid = 0;
  undone = true;
  ++g_undone;
  return kOk;
}

int undone_for_tests() { return g_undone; }

void journal_close(SharedFile &f) {
  if (f.journal.fd >= 0) close(f.journal.fd);
  f.journal.fd = -1;
  if (f.synced.fd >= 0) close(f.synced.fd);
  f.synced.fd = -1;
}

// The images of the synced state, "<name>.sjn", big-endian. Header:
//   0 magic "KSJ1", 4 nonce (new for each epoch), 8 state (1 open, 2
//   closed: every byte of the file was forced, nothing to undo), 12
//   highest data segment (16), 16 the machine's run (a checksum of the boot
//   id, 64), 24 the index segment's end (64), 32 the header's length (32),
//   36 checksum of the rest of the header; for an open epoch then the end
//   of each data segment 0..n (32 each), the file header and the index
//   header (512 bytes each), as the last sync point left them.
// Entries follow as in the journal, their checksums taking the epoch's
// nonce; one per page and process at most (a page another process saved
// first may come again: the undo goes from the last entry to the first,
// so the oldest image wins).
namespace {

constexpr uint32_t kSyncMagic = 0x4B534A31u;  // "KSJ1"
constexpr size_t kSyncFixed = 40;
constexpr uint32_t kSyncOpen = 1, kSyncClosed = 2;
constexpr uint32_t kSyncEntryChange = 0xFFFFFFFFu;

uint32_t sync_header_sum(const unsigned char *h, size_t len) {
  uint32_t a = checksum(2, h, 36);
  return checksum(a, h + kSyncFixed, len - kSyncFixed);
}

uint64_t boot_mark() {
  const char *id = boot_id();
  uint64_t a = checksum(3, reinterpret_cast<const unsigned char *>(id), std::strlen(id));
  return (a << 32) | checksum(4, reinterpret_cast<const unsigned char *>(id), std::strlen(id));
}

// The epoch's header as the file holds it (state 0: none whole).
struct SyncHead {
  uint32_t state = 0, nonce = 0, len = 0;
  uint64_t boot = 0;
  size_t segs = 0;
};

SyncHead read_sync_head(int fd, kvec<unsigned char> *whole) {
  SyncHead r;
  unsigned char fixed[kSyncFixed];
  if (read_full(fd, fixed, kSyncFixed, 0) != static_cast<ssize_t>(kSyncFixed) || load_be32(fixed) != kSyncMagic) return r;
  const uint32_t state = load_be32(fixed + 8), len = load_be32(fixed + 32);
  const size_t segs = load_be16(fixed + 12) + 1u;
  if (state == kSyncClosed ? len != kSyncFixed : state != kSyncOpen || len != kSyncFixed + 4 * segs + 2 * K_HEADER_SIZE)
    return r;
  kvec<unsigned char> local;
  kvec<unsigned char> &h = whole ? *whole : local;
  h.resize(len);
  if (read_full(fd, h.data(), len, 0) != static_cast<ssize_t>(len) || sync_header_sum(h.data(), len) != load_be32(h.data() + 36))
    return r;
  r.state = state;
  r.nonce = load_be32(fixed + 4);
  r.len = len;
  r.boot = load_be64(fixed + 16);
  r.segs = segs;
  return r;
}

int synced_fd(SharedFile &f, bool create, int &err) {
  SyncImages &s = f.synced;
  if (s.fd >= 0) return s.fd;
  const kstring name = synced_name(f.path.c_str());
  int fd = open(name.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT && create) {
    fd = open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd >= 0) {
      power_created(fd);
      // The images are worth nothing to a machine that loses the name.
      err = dir_sync(f.path.c_str());
      if (err != kOk) {
        close(fd);
        (void)unlink(name.c_str());
        return -1;
      }
    }
  }
  if (fd < 0) {
    err = errno == ENOENT && !create ? kOk : errno_to_err(errno);
    return -1;
  }
  s.fd = fd;
  return fd;
}

int force_segments(SharedFile &f) {
  for (const kvec<int> *fds : {&f.data_fds, &f.index_fds})
    for (int fd : *fds)
      if (fd >= 0)
        if (int err = disk_sync(fd); err != kOk) return err;
  return kOk;
}

// An epoch begins before the first write in place after a sync point: one
// another process left open goes on; else what the disk holds now is the
// synced state (forced first when no sync point is known to have left it).
int start_epoch(SharedFile &f) {
  SyncImages &s = f.synced;
  int err = kOk;
  const int fd = synced_fd(f, true, err);
  if (fd < 0) return err;
  kvec<unsigned char> h;
  const SyncHead was = read_sync_head(fd, &h);
  s.saved.clear();
  if (was.state == kSyncOpen) {
    s.nonce = was.nonce;
    s.data_ends.resize(was.segs);
    for (size_t i = 0; i < was.segs; ++i) s.data_ends[i] = static_cast<int32_t>(load_be32(h.data() + kSyncFixed + 4 * i));
    s.index_end = static_cast<int64_t>(load_be64(h.data() + 24));
    s.open = true;
    return kOk;
  }
  if (was.state != kSyncClosed && (err = force_segments(f)) != kOk) return err;
  const int dfd = f.fd_for(0, false, err);
  if (dfd < 0) return err;
  unsigned char fh[2 * K_HEADER_SIZE];
  if (read_full(dfd, fh, K_HEADER_SIZE, 0) != static_cast<ssize_t>(K_HEADER_SIZE)) return kBroken;
  FileMeta m;
  if (decode_header(fh, m) != kOk) return kBroken;
  std::memset(fh + K_HEADER_SIZE, 0, K_HEADER_SIZE);
  int64_t index_end = 0;
  {
    const int ifd = f.fd_for(kIndexFile, false, err);
    if (ifd < 0) return err;
    struct stat st;
    if (fstat(ifd, &st) != 0) return errno_to_err(errno);
    index_end = static_cast<int64_t>(st.st_size);
    if (read_full(ifd, fh + K_HEADER_SIZE, K_HEADER_SIZE, 0) < 0) return errno_to_err(errno);
  }
  const size_t segs = m.data_segments + 1u;
  s.data_ends.assign(segs, 0);
  for (size_t i = 0; i < segs; ++i) {
    const int sfd = f.fd_for(static_cast<uint32_t>(i), false, err);
    if (sfd < 0) return err;
    struct stat st;
    if (fstat(sfd, &st) != 0) return errno_to_err(errno);
    s.data_ends[i] = static_cast<int32_t>(st.st_size);
  }
  s.index_end = index_end;
  const size_t len = kSyncFixed + 4 * segs + 2 * K_HEADER_SIZE;
  h.assign(len, 0);
  s.nonce = fresh_nonce();
  store_be32(h.data(), kSyncMagic);
  store_be32(h.data() + 4, s.nonce);
  store_be32(h.data() + 8, kSyncOpen);
  store_be16(h.data() + 12, static_cast<uint16_t>(segs - 1));
  store_be64(h.data() + 16, boot_mark());
  store_be64(h.data() + 24, static_cast<uint64_t>(index_end));
  store_be32(h.data() + 32, static_cast<uint32_t>(len));
  for (size_t i = 0; i < segs; ++i) store_be32(h.data() + kSyncFixed + 4 * i, static_cast<uint32_t>(s.data_ends[i]));
  std::memcpy(h.data() + kSyncFixed + 4 * segs, fh, sizeof fh);
  store_be32(h.data() + 36, sync_header_sum(h.data(), len));
  err = disk_write(fd, h.data(), len, 0);
  if (err == kOk) err = disk_truncate(fd, static_cast<off_t>(len));
  if (err == kOk) err = disk_sync(fd);
  if (err != kOk) return err;
  s.open = true;
  return kOk;
}

int guard_pages(SharedFile &f, Page *const *pages, size_t n) {
  SyncImages &s = f.synced;
  int err = kOk;
  if (s.verify) {
    // Another process may have ended the epoch (a sync point) since this
    // one saved its pages: its marks are then of no use.
    s.verify = false;
    if (s.open && s.fd >= 0) {
      unsigned char fixed[12];
      if (read_full(s.fd, fixed, sizeof fixed, 0) != static_cast<ssize_t>(sizeof fixed) || load_be32(fixed) != kSyncMagic ||
          load_be32(fixed + 4) != s.nonce || load_be32(fixed + 8) != kSyncOpen)
        s.open = false;
    }
  }
  if (!s.open && (err = start_epoch(f)) != kOk) return err;
  kvec<unsigned char> &buf = s.buf;
  buf.clear();
  size_t fresh = 0;
  for (size_t i = 0; i < n; ++i) {
    const Page &p = *pages[i];
    const uint32_t file = static_cast<uint32_t>(p.id >> 32), page = static_cast<uint32_t>(p.id);
    uint64_t from = 0, stop = 0;
    range_within(s.data_ends, s.index_end, file, page, p.bytes.size(), from, stop);
    if (stop <= from || std::binary_search(s.saved.begin(), s.saved.end(), p.id)) continue;
    const size_t len = static_cast<size_t>(stop - from), base = buf.size();
    buf.resize(base + kEntryHead + len);
    const int sfd = f.fd_for(file, false, err);
    if (sfd < 0) return err;
    const ssize_t got = read_full(sfd, buf.data() + base + kEntryHead, len, static_cast<off_t>(from));
    if (got < 0) return errno_to_err(errno);
    seal_entry(buf, base, file, from, static_cast<size_t>(got), s.nonce, kSyncEntryChange);
    ++fresh;
  }
  if (buf.empty()) return kOk;
  struct stat st;
  if (fstat(s.fd, &st) != 0) return errno_to_err(errno);
  err = disk_write(s.fd, buf.data(), buf.size(), st.st_size);
  if (err == kOk) err = disk_sync(s.fd);
  if (err != kOk) return err;
  // Marked once forced; within the room synced_prepare readied.
  for (size_t at = 0; at < buf.size() && fresh > 0; --fresh) {
    const unsigned char *e = buf.data() + at;
    const uint32_t file = load_be32(e), len = load_be32(e + 4);
    const uint64_t off = load_be64(e + 8);
    const uint64_t page = file >= kIndexFile ? (off - K_HEADER_SIZE) / f.block_size() : off / kDataPage;
    const uint64_t id = (uint64_t{file} << 32) | page;
    s.saved.insert(std::lower_bound(s.saved.begin(), s.saved.end(), id), id);
    at += kEntryHead + len;
  }
  return kOk;
}

}  // namespace

int synced_guard(SharedFile &f, Page *const *pages, size_t n) {
  if (!f.writable || f.no_index) return kOk;
  try {
    return guard_pages(f, pages, n);
  } catch (const std::bad_alloc &) {
    return kNoMemory;
  }
}

int synced_prepare(SharedFile &f, size_t pages, size_t room) {
  SyncImages &s = f.synced;
  try {
    if (s.saved.capacity() < s.saved.size() + pages) s.saved.reserve(s.saved.size() + pages + pages / 2);
    if (s.buf.capacity() < room) s.buf.reserve(room + room / 2);
  } catch (const std::bad_alloc &) {
    return kNoMemory;
  }
  return kOk;
}

bool synced_pending(const SharedFile &f) { return f.synced.open || f.dir_dirty; }

int synced_force(SharedFile &f) {
  int err = force_segments(f);
  if (err == kOk && f.dir_dirty) {
    err = dir_sync(f.path.c_str());
    if (err == kOk) f.dir_dirty = false;
  }
  return err;
}

int synced_close(SharedFile &f) {
  SyncImages &s = f.synced;
  s.open = false;
  s.saved.clear();
  if (s.fd < 0) return kOk;
  unsigned char h[kSyncFixed] = {};
  store_be32(h, kSyncMagic);
  store_be32(h + 4, s.nonce);
  store_be32(h + 8, kSyncClosed);
  store_be64(h + 16, boot_mark());
  store_be32(h + 32, static_cast<uint32_t>(kSyncFixed));
  store_be32(h + 36, sync_header_sum(h, kSyncFixed));
  // Forced before the images are cut away: a machine stopped in between
  // still finds them whole behind the open header, or the closed header.
  int err = disk_write(s.fd, h, sizeof h, 0);
  if (err == kOk) err = disk_sync(s.fd);
  if (err == kOk) err = disk_truncate(s.fd, static_cast<off_t>(sizeof h));
  return err;
}

int synced_recover(SharedFile &f, bool &undone) {
  undone = false;
  int err = kOk;
  const int fd = synced_fd(f, false, err);
  if (fd < 0) return err;
  kvec<unsigned char> head;
  const SyncHead was = read_sync_head(fd, &head);
  // Closed, none, or this machine's own run: a killed process is the
  // journal's to undo, and the epoch goes on.
  if (was.state != kSyncOpen || was.boot == boot_mark()) return kOk;
  // Every image back, the last first (a page saved twice gets its oldest).
  kvec<std::pair<uint64_t, uint32_t>> entries;
  for (uint64_t at = was.len;;) {
    unsigned char e[kEntryHead];
    if (read_full(fd, e, kEntryHead, static_cast<off_t>(at)) != static_cast<ssize_t>(kEntryHead)) break;
    const uint32_t file = load_be32(e), n = load_be32(e + 4);
    if (n > (1u << 20) || (file >= was.segs && file != kIndexFile)) break;
    kvec<unsigned char> bytes(n);
    if (read_full(fd, bytes.data(), n, static_cast<off_t>(at + kEntryHead)) != static_cast<ssize_t>(n)) break;
    if (entry_sum(was.nonce, kSyncEntryChange, e, bytes.data(), n) != load_be32(e + 16)) break;
    entries.emplace_back(at, n);
    at += kEntryHead + n;
  }
  kvec<unsigned char> bytes;
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    unsigned char e[kEntryHead];
    bytes.resize(it->second);
    if (read_full(fd, e, kEntryHead, static_cast<off_t>(it->first)) != static_cast<ssize_t>(kEntryHead) ||
        read_full(fd, bytes.data(), it->second, static_cast<off_t>(it->first + kEntryHead)) != static_cast<ssize_t>(it->second))
      return kSysError;
    const int sfd = f.fd_for(load_be32(e), false, err);
    if (sfd < 0) return err == kMissingFile ? kBroken : err;
    err = disk_write(sfd, bytes.data(), it->second, static_cast<off_t>(load_be64(e + 8)));
    if (err != kOk) return err;
  }
  for (size_t s = 0; s < was.segs; ++s) {
    const int sfd = f.fd_for(static_cast<uint32_t>(s), false, err);
    if (sfd < 0) return err == kMissingFile ? kBroken : err;
    err = disk_truncate(sfd, static_cast<off_t>(load_be32(head.data() + kSyncFixed + 4 * s)));
    if (err != kOk) return err;
  }
  // Segments made after the sync point keep only their segment header.
  for (size_t s = was.segs; s <= 0xFFFF; ++s) {
    const char *name = ki_segment_name(f.path.c_str(), K_SEGMENT_DATA, static_cast<int>(s));
    struct stat st;
    if (!name || stat(name, &st) != 0) break;
    const int sfd = f.fd_for(static_cast<uint32_t>(s), false, err);
    if (sfd < 0) return err;
    if (st.st_size > static_cast<off_t>(K_HEADER_SIZE) && (err = disk_truncate(sfd, K_HEADER_SIZE)) != kOk) return err;
  }
  const int ifd = f.fd_for(kIndexFile, false, err);
  if (ifd < 0) return err == kMissingFile ? kBroken : err;
  err = disk_truncate(ifd, static_cast<off_t>(load_be64(head.data() + 24)));
  const unsigned char *fh = head.data() + kSyncFixed + 4 * was.segs;
  if (err == kOk) err = disk_write(ifd, fh + K_HEADER_SIZE, K_HEADER_SIZE, 0);
  const int dfd = f.fd_for(0, false, err);
  if (dfd < 0) return err;
  if (err == kOk) err = disk_write(dfd, fh, K_HEADER_SIZE, 0);
  // The synced state forced before the epoch ends; the update journal's
  // entries are of bytes that are no more.
  if (err == kOk) err = force_segments(f);
  if (err != kOk) return err;
  int jerr = kOk;
  if (const int jfd = journal_fd(f, false, jerr); jfd >= 0) (void)disk_truncate(jfd, 0);
  f.synced.nonce = was.nonce;
  err = synced_close(f);
  if (err != kOk) return err;
  f.index_header_known = false;
  for (DataMap &m : f.maps) m.valid = 0;
  f.index_map.valid = 0;
  undone = true;
  return kOk;
}

}  // namespace keldra
