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
#include <random>

#include "platform/keldra/internal/kfile.h"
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

// The range of a cached page that the update began with on the disk:
// [from, stop) of its segment file; empty when the page is new.
void old_range(const SharedFile &f, uint32_t file, uint32_t page, size_t size, uint64_t &from, uint64_t &stop) {
  const Journal &j = f.journal;
  from = stop = 0;
  if (file >= kIndexFile) {
    if (file != kIndexFile) return;  // other index segments are not written
    from = K_HEADER_SIZE + uint64_t{page} * size;
    stop = from + size;
    if (stop > static_cast<uint64_t>(j.index_end)) stop = from;
    return;
  }
  if (file >= j.data_ends.size()) return;
  from = uint64_t{page} * kDataPage;
  stop = from + kDataPage;
  if (page == 0) from = K_HEADER_SIZE;
  const uint64_t end = static_cast<uint64_t>(j.data_ends[file]);
  if (stop > end) stop = end;
  if (stop < from) stop = from;
}

}  // namespace

kstring journal_name(const char *path) { return kstring(path) + ".jnl"; }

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
    buf.resize(base + kEntryHead + static_cast<size_t>(got));
    unsigned char *e = buf.data() + base;
    store_be32(e, file);
    store_be32(e + 4, static_cast<uint32_t>(got));
    store_be64(e + 8, from);
    store_be32(e + 16, entry_sum(j.nonce, j.change, e, e + kEntryHead, static_cast<size_t>(got)));
    store_be32(e + 20, 0);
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
}

}  // namespace keldra
