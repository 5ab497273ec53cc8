// Segment files, the page cache over them, the header on disk and the
// records of the data segments (append, reuse of freed space, chains).
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "platform/linked/keldra/internal/kfile.h"

namespace keldra {

MapGuard *g_map_guard = nullptr;

namespace {

uint64_t page_id(uint32_t file, uint32_t page) { return (uint64_t{file} << 32) | page; }

bool is_index(uint32_t file) { return file >= kIndexFile; }

int full_pwrite(int fd, const void *buf, size_t n, off_t off) {
  const char *p = static_cast<const char *>(buf);
  while (n > 0) {
    ssize_t w = pwrite(fd, p, n, off);
    if (w < 0) {
      if (errno == EINTR) continue;
      return errno_to_err(errno);
    }
    if (w == 0) return kDiskFull;
    p += w;
    n -= static_cast<size_t>(w);
    off += w;
  }
  return kOk;
}

struct KillPoint {
  int step = -1;
  int countdown = 0;
  bool torn = false;
} g_kill;
uint32_t g_steps = 0;

// Bytes read (short at the end of the file), or -1 with errno.
ssize_t full_pread(int fd, void *buf, size_t n, off_t off) {
  char *p = static_cast<char *>(buf);
  size_t got = 0;
  while (got < n) {
    ssize_t r = pread(fd, p + got, n - got, off + static_cast<off_t>(got));
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  return static_cast<ssize_t>(got);
}

// Address space reserved for each mapped data segment: a segment stays
// below 2 GiB, and the mapping covers its growth without remapping (only
// bytes known to be in the file are touched).
constexpr size_t kMapReserve = size_t{1} << 31;
// The same for the index (index files may pass 2 GiB; blocks beyond are
// read through the cache). A 32-bit process maps nothing (mapped_bytes).
#if SIZE_MAX > 0xFFFFFFFFu
constexpr size_t kIndexReserve = size_t{1} << 36;
#else
constexpr size_t kIndexReserve = size_t{1} << 28;
#endif

uint8_t scramble_key(uint16_t seg, uint32_t pos) {
  uint32_t v = (pos ^ (uint32_t{seg} << 20)) * 2654435761u;
  return static_cast<uint8_t>((v >> 24) | 1);
}

int effective_factor(const FileMeta &m) {
  if (m.compress == 1) {
    int f = settings().compress_factor;
    return f < 1 ? 1 : f > 100 ? 100 : f;
  }
  return m.compress;
}

// The body as it is to be stored: header fields and bytes.
struct Body {
  explicit Body(SharedFile &f) : bytes(f.body) {}
  RecHeader h;
  kvec<unsigned char> &bytes;  // the file's buffer, kept between records
};

void build_body(const FileMeta &m, const unsigned char *rec, uint32_t len, Body &b) {
  b.h = RecHeader{};
  if (m.compress) {
    b.bytes.resize(static_cast<size_t>(ki_check_record_size(5, static_cast<int>(len))) + 16);
    size_t c = compress_body(rec, len, b.bytes.data());
    if (c < len) {
      int factor = effective_factor(m);
      b.h.data = static_cast<uint32_t>(c);
      b.h.stored = static_cast<uint32_t>(c + (len - c) * static_cast<size_t>(100 - factor) / 100);
      b.bytes.resize(c);
      return;
    }
    b.h.flags = K_RH_STORED;
  }
  b.bytes.assign(rec, rec + len);
  b.h.data = len;
  b.h.stored = len;
}

int write_body(SharedFile &f, uint16_t seg, uint32_t pos, Body &b) {
  if (f.meta.encrypt) {
    b.h.link_pos = scramble_key(seg, pos);
    b.h.link_seg = 0;
    scramble(b.bytes.data(), b.h.data, static_cast<uint8_t>(b.h.link_pos));
  }
  unsigned char hdr[K_REC_HEADER_V5];
  encode_rec_header(b.h, hdr);
  // The whole stored length is written, so that the room kept for growth
  // belongs to the record.
  b.bytes.resize(b.h.stored, 0);
  int err = write_bytes(f, seg, pos, hdr, sizeof hdr);
  if (err == kOk) err = write_bytes(f, seg, pos + K_REC_HEADER_V5, b.bytes.data(), b.h.stored);
  return err;
}

int read_rec_header(SharedFile &f, uint16_t seg, uint32_t pos, RecHeader &h) {
  unsigned char hdr[K_REC_HEADER_V5];
  if (seg > f.meta.data_segments || pos < K_HEADER_SIZE) return kBroken;
  int err = read_bytes(f, seg, pos, hdr, sizeof hdr);
  if (err != kOk) return err;
  h = decode_rec_header(hdr);
  uint32_t cap = static_cast<uint32_t>(ki_check_record_size(5, static_cast<int>(f.meta.max_rec)));
  if (h.stored == 0 || h.stored > cap || h.data > h.stored) return kBroken;
  return kOk;
}

// Takes the head of a chain when its space holds `need` bytes.
bool take_chain_head(SharedFile &f, bool abandoned, uint32_t need, uint16_t &seg, uint32_t &pos,
                     uint32_t &stored) {
  uint32_t &hp = abandoned ? f.meta.abandoned_pos : f.meta.deleted_pos;
  uint16_t &hs = abandoned ? f.meta.abandoned_seg : f.meta.deleted_seg;
  if (hp == 0 && hs == 0) return false;
  RecHeader h;
  const uint8_t flag = abandoned ? K_RH_ABANDONED : K_RH_DELETED;
  if (read_rec_header(f, hs, hp, h) != kOk || !(h.flags & flag)) {
    // A head that is no freed record (a writer killed before the header
    // followed its records) is never handed out: the chain is dropped and
    // its space left unused rather than written over a live record.
    note_step(kStepChain);
    hp = 0;
    hs = 0;
    (abandoned ? f.meta.abandoned : f.meta.deleted) = 0;
    f.meta_dirty = true;
    return false;
  }
  if (h.stored < need || h.stored > need * 2 + 64) return false;
  note_step(kStepChain);
  seg = hs;
  pos = hp;
  stored = h.stored;
  hp = h.link_pos;
  hs = h.link_seg;
  uint32_t &count = abandoned ? f.meta.abandoned : f.meta.deleted;
  if (count) --count;
  return true;
}

}  // namespace

int errno_to_err(int e) {
  switch (e) {
    case ENOENT: return kMissingFile;
    case EACCES:
    case EPERM:
    case EROFS: return kPermission;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kDiskFull;
    case ENOMEM: return kNoMemory;
    case EMFILE:
    case ENFILE: return kTooManyFiles;
    default: return kSysError;
  }
}

void note_step(Step s) { g_steps |= 1u << s; }
void clear_steps() { g_steps = 1u << kStepAny; }

void set_kill_point_for_tests(int step, int countdown, bool torn) {
  g_kill.step = step;
  g_kill.countdown = countdown;
  g_kill.torn = torn;
  g_steps |= 1u << kStepAny;
}

thread_local bool t_unattended = false;
namespace {
bool g_fail_unattended = false;
}  // namespace

void set_unattended_write_failure_for_tests(bool on) { g_fail_unattended = on; }

int g_fail_countdown = -1;
int g_fail_error = kOk;

void set_write_failure_for_tests(int countdown, int err) {
  g_fail_countdown = countdown;
  g_fail_error = err;
}

namespace {
int g_sync_fail_countdown = -1;
int g_sync_fail_error = kOk;
bool g_syncs_skipped = false;
}  // namespace

void set_syncs_skipped_for_tests(bool on) { g_syncs_skipped = on; }

void set_sync_failure_for_tests(int countdown, int err) {
  g_sync_fail_countdown = countdown;
  g_sync_fail_error = err;
}

int disk_sync(int fd) {
  power_event(kPowerSync, fd);
  if (g_sync_fail_countdown >= 0 && g_sync_fail_countdown-- == 0) return g_sync_fail_error;
  if (!g_syncs_skipped)
    while (fdatasync(fd) != 0)
      if (errno != EINTR) return errno_to_err(errno);
  power_synced(fd);
  return kOk;
}

int disk_truncate(int fd, off_t length) {
  power_event(kPowerWrite, fd);
  if (ftruncate(fd, length) != 0) return errno_to_err(errno);
  return kOk;
}

int dir_sync(const char *path) {
  kstring dir(path);
  const size_t slash = dir.rfind('/');
  dir = slash == kstring::npos ? kstring(".") : slash == 0 ? kstring("/") : dir.substr(0, slash);
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno_to_err(errno);
  power_event(kPowerSync, fd);
  int err = kOk;
  if (g_sync_fail_countdown >= 0 && g_sync_fail_countdown-- == 0) err = g_sync_fail_error;
  else if (!g_syncs_skipped && fsync(fd) != 0) err = errno_to_err(errno);
  else power_synced(fd);
  close(fd);
  return err;
}

int disk_write(int fd, const void *buf, size_t n, off_t off) {
  if (g_fail_unattended && t_unattended) return kDiskFull;
  if (g_fail_countdown >= 0 && g_fail_countdown-- == 0) return g_fail_error;
  power_event(kPowerWrite, fd);
  if (g_tx_log_pending.load(std::memory_order_relaxed))
    if (int err = tx_log_write_ahead(); err != kOk) return err;
  if (g_kill.step >= 0 && (g_steps & (1u << g_kill.step)) && g_kill.countdown-- == 0) {
    if (g_kill.torn && n > 1) (void)full_pwrite(fd, buf, n / 2, off);
    raise(SIGKILL);
  }
  return full_pwrite(fd, buf, n, off);
}

int SharedFile::fd_for(uint32_t file, bool create, int &err) {
  bool idx = is_index(file);
  uint32_t n = idx ? file - kIndexFile : file;
  kvec<int> &fds = idx ? index_fds : data_fds;
  if (n < fds.size() && fds[n] >= 0) return fds[n];
  if (n > 0xFFFF) {
    err = kBroken;
    return -1;
  }
  const char *name = ki_segment_name(path.c_str(), idx ? K_SEGMENT_INDEX : K_SEGMENT_DATA, static_cast<int>(n));
  if (!name) {
    err = kParamErr;
    return -1;
  }
  int flags = writable ? O_RDWR : O_RDONLY;
  if (create) flags |= O_CREAT;
  int fd = open(name, (flags & ~O_CREAT) | O_CLOEXEC, 0666);
  bool made = false;
  if (fd < 0 && errno == ENOENT && create) {
    // A segment the update adds: its name reaches the disk at the next
    // sync point, and the synced state's images must know where the file
    // stood before it (begun here, before its first byte).
    const kstring keep(name);  // the guard may name other segments
    err = synced_guard(*this, nullptr, 0);
    if (err != kOk) return -1;
    fd = open(keep.c_str(), flags | O_CLOEXEC, 0666);
    made = fd >= 0;
  }
  if (fd < 0) {
    err = errno_to_err(errno);
    return -1;
  }
  if (made) {
    power_created(fd);
    dir_dirty = true;
  }
  if (n >= fds.size()) {
    fds.resize(n + 1, -1);
    if (idx) {
      index_ends.resize(n + 1, 0);
      index_sizes.resize(n + 1, 0);
    } else
      data_ends.resize(n + 1, 0);
  }
  fds[n] = fd;
  struct stat st;
  int64_t size = fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
  if (create && size < static_cast<int64_t>(K_HEADER_SIZE)) {
    unsigned char h[K_HEADER_SIZE];
    encode_segment_header(idx ? K_SEGMENT_INDEX : K_SEGMENT_DATA, static_cast<int>(n), h);
    err = disk_write(fd, h, sizeof h, 0);
    if (err != kOk) return -1;
    size = K_HEADER_SIZE;
  }
  if (idx)
    index_ends[n] = size;
  else
    data_ends[n] = static_cast<int32_t>(size);
  return fd;
}

void SharedFile::start_writeback(int fd, int kind, size_t bytes) {
  // The system is asked to start writing what the segment holds once every
  // 16 MiB written, without waiting: the sync point that forces it later
  // (a close after a long run of writes) then finds little left to write.
  constexpr uint64_t kKick = uint64_t{16} << 20;
  unkicked[kind] += bytes;
  if (unkicked[kind] < kKick) return;
  unkicked[kind] = 0;
  (void)sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

SharedFile::~SharedFile() {
  for (DataMap &m : maps)
    if (m.base) munmap(m.base, kMapReserve);
  if (index_map.base) munmap(index_map.base, kIndexReserve);
  journal_close(*this);
  for (int fd : data_fds)
    if (fd >= 0) close(fd);
  for (int fd : index_fds)
    if (fd >= 0) close(fd);
}

Page *PageCache::get(uint32_t file, uint32_t page, int &err) {
  uint64_t id = page_id(file, page);
  const int kind = is_index(file) ? 1 : 0;
  klist<Page> &lru = lru_[kind];
  auto it = map_.find(id);
  if (it != map_.end()) {
    if (it->second != lru.begin()) lru.splice(lru.begin(), lru, it->second);
    return &*lru.begin();
  }
  while (lru.size() >= capacity_[kind]) {
    err = evict_one(kind);
    if (err != kOk) return nullptr;
  }
  int fd = file_.fd_for(file, false, err);
  if (fd < 0) return nullptr;
  size_t size = kind ? file_.block_size() : kDataPage;
  off_t off = kind ? K_HEADER_SIZE + off_t{page} * static_cast<off_t>(size) : off_t{page} * static_cast<off_t>(size);
  Page p;
  p.id = id;
  p.bytes.swap(spare_);
  p.bytes.resize(size);
  p.disk.swap(spare_disk_);
  int64_t end = kind ? file_.index_ends[file - kIndexFile] : file_.data_ends[file];
  ssize_t got = 0;
  if (off < end) {
    // Read, not copied from the mapping: a page is loaded for an update
    // too, whose frames may not be jumped over. What the file should hold
    // of the page and does not is damage (the file was cut short).
    got = full_pread(fd, p.bytes.data(), size, off);
    if (got < 0) {
      err = errno_to_err(errno);
      return nullptr;
    }
    const int64_t want = end - off < static_cast<int64_t>(size) ? end - off : static_cast<int64_t>(size);
    if (got < want) {
      spare_.swap(p.bytes);
      err = kBroken;
      return nullptr;
    }
  }
  std::fill(p.bytes.begin() + got, p.bytes.end(), 0);
  p.disk.assign(p.bytes.begin(), p.bytes.begin() + got);
  p.on_disk = static_cast<size_t>(got);
  lru.push_front(std::move(p));
  map_[id] = lru.begin();
  return &*lru.begin();
}

int PageCache::write_out(Page &p) {
  uint32_t file = static_cast<uint32_t>(p.id >> 32);
  uint32_t page = static_cast<uint32_t>(p.id);
  Page *one = &p;
  int err = journal_save(file_, &one, 1);
  if (err == kOk) err = synced_guard(file_, &one, 1);
  if (err != kOk) return err;
  int fd = file_.fd_for(file, false, err);
  if (fd < 0) return err;
  size_t written = 0;  // bytes from the page's start that the disk now holds as the page does
  if (is_index(file)) {
    off_t off = K_HEADER_SIZE + off_t{page} * static_cast<off_t>(p.bytes.size());
    err = disk_write(fd, p.bytes.data(), p.bytes.size(), off);
    int64_t &end = file_.index_ends[file - kIndexFile];
    if (err == kOk && off + static_cast<off_t>(p.bytes.size()) > end) end = off + static_cast<off_t>(p.bytes.size());
    written = p.bytes.size();
  } else {
    off_t start = off_t{page} * kDataPage, stop = start + kDataPage;
    off_t end = file_.data_ends[file];
    off_t from = page == 0 ? K_HEADER_SIZE : start;
    if (stop > end) stop = end;
    if (stop > from) err = disk_write(fd, p.bytes.data() + (from - start), static_cast<size_t>(stop - from), from);
    // Page 0 starts with the file's header, which the journal takes apart.
    written = stop > from ? static_cast<size_t>(stop - start) : 0;
  }
  if (err != kOk) {
    p.on_disk = 0;  // a failed write may have left any part of the range
    return err;
  }
  file_.start_writeback(fd, is_index(file) ? 1 : 0, written);
  p.dirty = false;
  if (written == 0) return kOk;  // nothing reached the disk: it holds what it held
  try {
    p.disk.assign(p.bytes.begin(), p.bytes.begin() + static_cast<long>(written));
    p.on_disk = written;
  } catch (const std::bad_alloc &) {
    p.on_disk = 0;  // the journal reads the bytes back then
  }
  return kOk;
}

int PageCache::evict_one(int kind) {
  auto victim = std::prev(lru_[kind].end());
  if (victim->dirty) {
    int err = write_out(*victim);
    if (err != kOk) return err;
  }
  map_.erase(victim->id);
  ++generation_;
  spare_.swap(victim->bytes);
  spare_disk_.swap(victim->disk);
  lru_[kind].erase(victim);
  return kOk;
}

// The level of an index block (a packed leaf's level byte has its mark).
static int node_level(const Page &p) { return p.bytes[0] & 0x7F; }

int PageCache::flush_all() {
  // The bytes every dirty page writes over go to the journal first, in
  // one write.
  // So do the synced state's bytes they write over first in this epoch,
  // forced in one sync.
  kvec<Page *> &dirty = dirty_;
  try {
    dirty.clear();
    for (Page &p : lru_[0])
      if (p.dirty) dirty.push_back(&p);
    for (Page &p : lru_[1])
      if (p.dirty) dirty.push_back(&p);
  } catch (const std::bad_alloc &) {
    return kNoMemory;
  }
  if (file_.journal.open && !dirty.empty()) {
    int err = journal_save(file_, dirty.data(), dirty.size());
    if (err != kOk) return err;
  }
  if (!dirty.empty())
    if (int err = synced_guard(file_, dirty.data(), dirty.size()); err != kOk) return err;
  // Data first, so that no index entry reaches the disk before its record.
  for (Page &p : lru_[0])
    if (p.dirty) {
      int err = write_out(p);
      if (err != kOk) return err;
    }
  // A kill may stop the writes anywhere: new blocks first (nothing on the
  // disk leads to them yet), then the header that may name a new root,
  // then the blocks the disk already leads to, upper levels first (a
  // parent names the new right node before the split node gives up its
  // upper half, which both hold meanwhile), each level least recently
  // touched first (a split leaf before its old neighbour's back link).
  // The dirty blocks are gathered in one walk of the list, least recent
  // first; the passes by level then go over them alone.
  if (dirty.capacity() < lru_[1].size()) {
    try {
      dirty.reserve(lru_[1].size());
    } catch (const std::bad_alloc &) {
      return kNoMemory;
    }
  }
  dirty.clear();
  bool fresh = false;
  int top = -1;  // highest level among the other dirty blocks
  for (auto it = lru_[1].rbegin(); it != lru_[1].rend(); ++it) {
    if (!it->dirty) continue;
    dirty.push_back(&*it);
    if (static_cast<uint32_t>(it->id >> 32) == kIndexFile && static_cast<uint32_t>(it->id) >= old_blocks_) {
      int err = write_out(*it);
      if (err != kOk) return err;
      fresh = true;
    } else if (node_level(*it) > top) {
      top = node_level(*it);
    }
  }
  if (fresh) {
    int err = write_index_header(file_);
    if (err != kOk) return err;
  }
  for (int level = top; level >= 0; --level)
    for (Page *p : dirty)
      if (p->dirty && node_level(*p) == level) {
        int err = write_out(*p);
        if (err != kOk) return err;
      }
  // Pages of other index segments (none are written today) keep any order.
  for (Page *p : dirty)
    if (p->dirty) {
      int err = write_out(*p);
      if (err != kOk) return err;
    }
  old_blocks_ = file_.imeta.block_count;
  return kOk;
}

int PageCache::prepare_unattended() {
  try {
    const size_t pages = lru_[0].size() + lru_[1].size();
    if (dirty_.capacity() < pages) dirty_.reserve(pages);
    if (untracked_) {
      fresh_.clear();
      for (const klist<Page> &l : lru_)
        for (const Page &p : l)
          if (p.dirty) fresh_.push_back(p.id);
      untracked_ = false;
    }
    size_t n = 0;
    for (uint64_t id : fresh_) {
      auto it = map_.find(id);
      if (it == map_.end() || !it->second->dirty) continue;  // written out since
      Page &p = *it->second;
      if (p.disk.capacity() < p.bytes.size()) p.disk.reserve(p.bytes.size());
      fresh_[n++] = id;
    }
    // At most every page the cache holds goes to the journal whole.
    const size_t room = lru_[0].size() * (kJournalEntryHead + kDataPage) +
                        lru_[1].size() * (kJournalEntryHead + file_.block_size());
    int err = journal_prepare(file_, fresh_.data(), n, room);
    if (err == kOk) err = synced_prepare(file_, lru_[0].size() + lru_[1].size(), room);
    if (err != kOk) return err;
    fresh_.clear();
  } catch (const std::bad_alloc &) {
    untracked_ = true;
    return kNoMemory;
  }
  return kOk;
}

void PageCache::drop_all() {
  ++generation_;
  lru_[0].clear();
  lru_[1].clear();
  map_.clear();
}

int read_bytes(SharedFile &f, uint32_t file, uint64_t off, void *buf, size_t n) {
  auto *out = static_cast<unsigned char *>(buf);
  if (file < f.data_ends.size() && off + n > static_cast<uint64_t>(f.data_ends[file])) return kBroken;
  while (n > 0) {
    int err = kOk;
    Page *p = f.cache.get(file, static_cast<uint32_t>(off / kDataPage), err);
    if (!p) return err;
    size_t in = off % kDataPage, take = kDataPage - in;
    if (take > n) take = n;
    std::memcpy(out, p->bytes.data() + in, take);
    out += take;
    off += take;
    n -= take;
  }
  return kOk;
}

int write_bytes(SharedFile &f, uint32_t file, uint64_t off, const void *buf, size_t n) {
  auto *in = static_cast<const unsigned char *>(buf);
  int err = kOk;
  if (f.fd_for(file, false, err) < 0) return err;
  // The end moves once the pages are in the cache: a page beyond the old
  // end is new, not a part of the file that failed to read.
  const uint64_t end = off + n;
  while (n > 0) {
    Page *p = f.cache.get(file, static_cast<uint32_t>(off / kDataPage), err);
    if (!p) return err;
    size_t at = off % kDataPage, take = kDataPage - at;
    if (take > n) take = n;
    std::memcpy(p->bytes.data() + at, in, take);
    f.cache.touch(p);
    in += take;
    off += take;
    n -= take;
  }
  if (end > static_cast<uint64_t>(f.data_ends[file])) f.data_ends[file] = static_cast<int32_t>(end);
  f.op_modified = true;
  return kOk;
}

int write_index_header(SharedFile &f) {
  if (f.no_index || f.index_fds.empty()) return kOk;
  int err = kOk;
  f.meta.nodes = f.imeta.block_count;
  unsigned char h[K_HEADER_SIZE];
  encode_index_header(f.meta, f.imeta, h);
  if (f.index_header_known && std::memcmp(h, f.index_header_seen, sizeof h) == 0) return kOk;
  f.index_header_known = false;
  err = synced_guard(f, nullptr, 0);
  if (err != kOk) return err;
  int fd = f.fd_for(kIndexFile, false, err);
  if (fd < 0) return err;
  err = disk_write(fd, h, sizeof h, 0);
  if (err == kOk) {
    std::memcpy(f.index_header_seen, h, sizeof h);
    f.index_header_known = true;
  }
  return err;
}

int write_header(SharedFile &f, bool commit) {
  f.meta.file_size = static_cast<uint32_t>(f.data_ends.empty() ? 0 : f.data_ends[0]);
  note_step(kStepHeader);
  int err = commit ? kOk : journal_ready(f);
  if (err != kOk) return err;
  err = write_index_header(f);
  if (err != kOk) return err;
  unsigned char h[K_HEADER_SIZE];
  encode_header(f.meta, h);
  // A header that only counts an opener in or out needs no image: the
  // synced state's images hold the header, and without an open epoch the
  // rest of its block is on the disk as it is.
  if (!f.users_write) err = synced_guard(f, nullptr, 0);
  if (err != kOk) return err;
  int fd = f.fd_for(0, false, err);
  if (fd < 0) return err;
  err = disk_write(fd, h, sizeof h, 0);
  if (err == kOk) f.meta_dirty = false;
  return err;
}

int write_end_header(SharedFile &f, bool done, bool raise) {
  const uint32_t before = f.meta.change;
  if (done && raise) ++f.meta.change;
  const int err = write_header(f, done);
  if (err != kOk) f.meta.change = before;
  return err;
}

int read_meta(SharedFile &f, bool description) {
  int err = kOk;
  int fd = f.fd_for(0, false, err);
  if (fd < 0) return err;
  unsigned char h[K_HEADER_SIZE];
  ssize_t r = full_pread(fd, h, sizeof h, 0);
  if (r < 0) return errno_to_err(errno);
  if (r < static_cast<ssize_t>(sizeof h)) return kMismatch;
  kvec<KeyDef> keys = f.meta.keys;
  unsigned char collate[256];
  std::memcpy(collate, f.meta.collate, 256);
  FileMeta m;
  err = decode_header(h, m);
  if (err != kOk) return err;
  if (description) {
    kvec<unsigned char> d(description_end(m.keys.size()) - K_HEADER_SIZE);
    r = full_pread(fd, d.data(), d.size(), K_HEADER_SIZE);
    if (r != static_cast<ssize_t>(d.size())) return kMismatch;
    err = decode_description(d.data(), d.size(), m);
    if (err != kOk) return err;
  } else {
    if (keys.size() != m.keys.size()) return kBroken;
    m.keys = keys;
    std::memcpy(m.collate, collate, 256);
  }
  f.meta = m;
  if (!f.no_index) {
    int ifd = f.fd_for(kIndexFile, false, err);
    if (ifd < 0) return err == kMissingFile ? kBroken : err;
    f.index_header_known = false;
    r = full_pread(ifd, h, sizeof h, 0);
    if (r != static_cast<ssize_t>(sizeof h)) return kBroken;
    IndexMeta x;
    err = decode_index_header(h, m.keys.size(), x);
    if (err != kOk) return err;
    f.imeta = x;
    std::memcpy(f.index_header_seen, h, sizeof h);
    f.index_header_known = true;
    struct stat st;
    if (fstat(ifd, &st) == 0) f.index_ends[0] = static_cast<int64_t>(st.st_size);
  }
  for (size_t s = 0; s < f.data_fds.size(); ++s) {
    struct stat st;
    if (f.data_fds[s] >= 0 && fstat(f.data_fds[s], &st) == 0) f.data_ends[s] = static_cast<int32_t>(st.st_size);
  }
  return kOk;
}

int open_segments(SharedFile &f) {
  int err = kOk;
  for (uint32_t s = 1; s <= f.meta.data_segments; ++s)
    if (f.fd_for(s, false, err) < 0) return err == kMissingFile ? kBroken : err;
  return kOk;
}

namespace {

struct sigaction g_old_bus;

bool in_map(const DataMap &m, size_t reserve, const void *addr) {
  const auto *a = static_cast<const unsigned char *>(addr);
  return m.base && a >= m.base && a < m.base + reserve;
}

// SIGBUS inside a guarded call, in a mapping of its file: back to the call.
// Any other goes where it went before the library came.
void on_bus(int sig, siginfo_t *si, void *context) {
  MapGuard *g = g_map_guard;
  if (g && g->map && in_map(*g->map, g->reserve, si->si_addr)) {
    g_map_guard = nullptr;
    __builtin_longjmp(g->env, 1);
  }
  if (g && g->file) {
    const SharedFile &f = *g->file;
    bool ours = in_map(f.index_map, kIndexReserve, si->si_addr);
    for (const DataMap &m : f.maps) ours = ours || in_map(m, kMapReserve, si->si_addr);
    if (ours) {
      g_map_guard = nullptr;
      __builtin_longjmp(g->env, 1);
    }
  }
  if ((g_old_bus.sa_flags & SA_SIGINFO) && g_old_bus.sa_sigaction) {
    g_old_bus.sa_sigaction(sig, si, context);
  } else if (g_old_bus.sa_handler != SIG_DFL && g_old_bus.sa_handler != SIG_IGN) {
    g_old_bus.sa_handler(sig);
  } else {
    // The fault comes again on return and takes the default action.
    signal(SIGBUS, SIG_DFL);
  }
}

void install_bus_handler() {
  static bool done = false;
  if (done) return;
  done = true;
  struct sigaction sa = {};
  sa.sa_sigaction = on_bus;
  sigemptyset(&sa.sa_mask);
  // Not deferred: the guarded call goes on with SIGBUS unblocked (the jump
  // back keeps the signal mask as it is).
  sa.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
  sigaction(SIGBUS, &sa, &g_old_bus);
}

// The mapping of the file open on fd made when there is none yet (prot:
// PROT_READ, or with PROT_WRITE for the stores of map_store): false when
// it cannot be, then or earlier.
bool map_make(DataMap &m, int fd, size_t reserve, int prot) {
  if (m.base) return true;
  if (m.failed) return false;
  install_bus_handler();
  void *p = mmap(nullptr, reserve, prot, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) {
    m.failed = true;
    return false;
  }
  m.base = static_cast<unsigned char *>(p);
  return true;
}

// n bytes copied from `from` to `to`, one of them inside m, with m's
// addresses guarded: false when the copy faulted (the file cut short under
// it by another program, or, storing, no room for a page on the disk).
bool guarded_copy(const DataMap &m, size_t reserve, void *to, const void *from, size_t n) {
  MapGuard g;
  g.map = &m;
  g.reserve = reserve;
  MapGuard *const outer = g_map_guard;
  if (__builtin_setjmp(g.env) != 0) {
    g_map_guard = outer;
    return false;
  }
  g_map_guard = &g;
  std::memcpy(to, from, n);
  g_map_guard = outer;
  return true;
}

// The file's size asked again (into size), and the mapping made when there
// is none yet: false when either fails.
bool map_refresh(DataMap &m, int fd, size_t reserve, uint64_t &size) {
  if (m.failed || fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  if (!map_make(m, fd, reserve, PROT_READ)) return false;
  size = static_cast<uint64_t>(st.st_size);
  m.valid = size < reserve ? static_cast<size_t>(size) : reserve;
  return true;
}

const unsigned char *map_range(DataMap &m, int fd, size_t reserve, uint64_t off, size_t n) {
  uint64_t end = off + n;
  if (end <= m.valid) return m.base + off;
  uint64_t size = 0;
  if (end > reserve || !map_refresh(m, fd, reserve, size)) return nullptr;
  return end <= m.valid ? m.base + off : nullptr;
}

}  // namespace

int map_fault(SharedFile &f) {
  for (DataMap &m : f.maps) m.valid = 0;
  f.index_map.valid = 0;
  f.hit.key = -1;
  for (Handle *h : f.handles) h->cursor.win.ents = nullptr;
  if (f.op_depth > 0) {
    f.op_depth = 0;
    f.alone_in_op = false;
    if (f.lone.load(std::memory_order_relaxed) == kLoneInCall) lone_leave_call(f, false);
    else if (!f.write_back && !f.exclusive_held) unlock_gate(f);
  }
  return kBroken;
}

const unsigned char *mapped_bytes(SharedFile &f, uint16_t seg, uint32_t pos, size_t n) {
  if (sizeof(void *) < 8 || !map_armed()) return nullptr;
  if (seg < f.maps.size() && uint64_t{pos} + n <= f.maps[seg].valid) return f.maps[seg].base + pos;
  if (seg >= f.maps.size()) {
    try {
      f.maps.resize(seg + 1u);
    } catch (const std::bad_alloc &) {
      return nullptr;
    }
  }
  int err = kOk;
  int fd = f.fd_for(seg, false, err);
  return map_range(f.maps[seg], fd, kMapReserve, pos, n);
}

ssize_t map_copy(DataMap &m, int fd, size_t reserve, uint64_t off, void *out, size_t n) {
  if (sizeof(void *) < 8) return -1;
  size_t have = n;
  if (off + n > m.valid) {
    uint64_t size = 0;
    if (!map_refresh(m, fd, reserve, size)) return -1;
    if (off >= size) return 0;
    if (off + n > size) have = static_cast<size_t>(size - off);
    if (off + have > m.valid) return -1;  // beyond the reserve
  }
  // Only the copy runs guarded: a file cut short by another program under
  // it faults, and the caller reads again with pread, which sees the end.
  if (!guarded_copy(m, reserve, out, m.base + off, have)) {
    m.valid = 0;
    return -1;
  }
  return static_cast<ssize_t>(have);
}

bool map_store(DataMap &m, int fd, size_t reserve, uint64_t off, const void *in, size_t n) {
  if (sizeof(void *) < 8 || fd < 0 || off + n > reserve || !map_make(m, fd, reserve, PROT_READ | PROT_WRITE))
    return false;
  // After a fault the caller writes with pwrite, which tells which it was.
  return guarded_copy(m, reserve, m.base + off, in, n);
}

void map_drop(DataMap &m, size_t reserve) {
  if (m.base) munmap(m.base, reserve);
  m = DataMap{};
}

const unsigned char *mapped_index(SharedFile &f, uint64_t off, size_t n) {
  if (sizeof(void *) < 8 || !map_armed()) return nullptr;
  DataMap &m = f.index_map;
  if (off + n <= m.valid) return m.base + off;
  int err = kOk;
  int fd = f.fd_for(kIndexFile, false, err);
  return map_range(m, fd, kIndexReserve, off, n);
}

namespace {

// The record's header and stored bytes as they are on disk: from the
// mapping when no cached page covers them, else through the cache or one
// positioned read of the header and the largest body.
int raw_record(SharedFile &f, uint16_t seg, uint32_t pos, RecHeader &h, const unsigned char *&body) {
  if (f.cap_of != f.meta.max_rec) {
    f.cap = static_cast<uint32_t>(ki_check_record_size(5, static_cast<int>(f.meta.max_rec)));
    f.cap_of = f.meta.max_rec;
  }
  const uint32_t cap = f.cap;
  if (seg > f.meta.data_segments || pos < K_HEADER_SIZE) return kBroken;
  bool cached = false;
  if (f.cache.data_pages() != 0) {
    uint32_t first = pos / kDataPage, last = (pos + K_REC_HEADER_V5 + cap - 1) / kDataPage;
    for (uint32_t pg = first; pg <= last && !cached; ++pg) cached = f.cache.has(seg, pg);
  }
  int err = kOk;
  if (!cached) {
    // The common case first: the whole largest record lies in the part of
    // the mapping known to be in the file.
    if (map_armed() && seg < f.maps.size() && uint64_t{pos} + K_REC_HEADER_V5 + cap <= f.maps[seg].valid) {
      const unsigned char *m = f.maps[seg].base + pos;
      h = decode_rec_header(m);
      if (h.stored == 0 || h.stored > cap || h.data > h.stored) return kBroken;
      body = m + K_REC_HEADER_V5;
      return kOk;
    }
    if (const unsigned char *m = mapped_bytes(f, seg, pos, K_REC_HEADER_V5)) {
      h = decode_rec_header(m);
      if (h.stored == 0 || h.stored > cap || h.data > h.stored) return kBroken;
      body = mapped_bytes(f, seg, pos + K_REC_HEADER_V5, h.data);
      if (!body) return kBroken;  // cut short
      return kOk;
    }
  }
  kvec<unsigned char> &raw = f.scratch;
  raw.resize(K_REC_HEADER_V5 + cap);
  if (cached) {
    err = read_rec_header(f, seg, pos, h);
    if (err != kOk) return err;
    err = read_bytes(f, seg, pos + K_REC_HEADER_V5, raw.data() + K_REC_HEADER_V5, h.data);
    if (err != kOk) return err;
  } else {
    int fd = f.fd_for(seg, false, err);
    if (fd < 0) return err;
    ssize_t got = full_pread(fd, raw.data(), raw.size(), pos);
    if (got < 0) return errno_to_err(errno);
    if (got < K_REC_HEADER_V5) return kBroken;
    h = decode_rec_header(raw.data());
    if (h.stored == 0 || h.stored > cap || h.data > h.stored ||
        static_cast<size_t>(got) < K_REC_HEADER_V5 + h.data)
      return kBroken;
  }
  body = raw.data() + K_REC_HEADER_V5;
  return kOk;
}

}  // namespace

namespace {

// Whether the record's bytes (scrambled under skey when the file is)
// carry the key bytes of entry e of key `key`.
bool carries_key(const SharedFile &f, int key, const unsigned char *want, const unsigned char *rec, uint32_t len,
                 bool scrambled, uint8_t skey) {
  const KeyDef &k = f.meta.keys[key];
  for (int s = 0; s < k.segments; ++s) {
    const uint32_t off = k.offsets[s], n = k.sizes[s];
    if (segment_end(k, s) > len) return false;
    if (!scrambled) {
      if (std::memcmp(rec + off, want, n) != 0) return false;
    } else {
      for (uint32_t i = off; i < off + n; ++i)
        if (static_cast<unsigned char>(rec[i] - skey - i * K_SCRAMBLE_STEP) != want[i - off]) return false;
    }
    want += n;
  }
  return true;
}

}  // namespace

int load_record_slow(SharedFile &f, uint16_t seg, uint32_t pos, unsigned char *out, uint32_t &length,
                     int key, const unsigned char *want) {
  RecHeader h;
  const unsigned char *body = nullptr;
  int err = raw_record(f, seg, pos, h, body);
  if (err != kOk) return err;
  // A freed record that an entry still names is one whose delete or move
  // a kill cut short before the index followed (the index is written after
  // the data, the chains' heads last): it still holds its bytes, the
  // scrambled ones under key 0, and is not on a chain. The caller checks
  // its key against the entry's.
  const uint8_t skey = (h.flags & (K_RH_DELETED | K_RH_ABANDONED)) ? 0 : static_cast<uint8_t>(h.link_pos);
  if (f.meta.compress && !(h.flags & K_RH_STORED)) {
    // Expanded apart, so that a body that does not expand leaves out alone.
    kvec<unsigned char> &src = f.body;
    src.assign(body, body + h.data);
    if (f.meta.encrypt) descramble(src.data(), h.data, skey);
    kvec<unsigned char> &dst = f.scratch;
    if (dst.size() < f.meta.max_rec) dst.resize(f.meta.max_rec);
    long n = expand_body(src.data(), h.data, dst.data(), f.meta.max_rec);
    if (n < 0) return kBroken;
    if (want && !carries_key(f, key, want, dst.data(), static_cast<uint32_t>(n), false, 0)) return kBroken;
    std::memcpy(out, dst.data(), static_cast<size_t>(n));
    length = static_cast<uint32_t>(n);
    return kOk;
  }
  if (h.data > f.meta.max_rec) return kBroken;
  if (want && !carries_key(f, key, want, body, h.data, f.meta.encrypt != 0, skey)) return kBroken;
  std::memcpy(out, body, h.data);
  if (f.meta.encrypt) descramble(out, h.data, skey);
  length = h.data;
  return kOk;
}

int load_record(SharedFile &f, uint16_t seg, uint32_t pos, kvec<unsigned char> &out,
                uint32_t &length, int key, const Entry *e) {
  if (out.size() < f.meta.max_rec) out.resize(f.meta.max_rec);
  return load_record_to(f, seg, pos, out.data(), length, key, e ? e->key : nullptr);
}

int store_record(SharedFile &f, const unsigned char *rec, uint32_t len, uint16_t &seg,
                 uint32_t &pos) {
  Body b(f);
  build_body(f.meta, rec, len, b);
  uint32_t stored = 0;
  if (take_chain_head(f, true, b.h.stored, seg, pos, stored) ||
      take_chain_head(f, false, b.h.stored, seg, pos, stored)) {
    b.h.stored = stored;
    f.meta_dirty = true;
    return write_body(f, seg, pos, b);
  }
  int err = kOk;
  seg = f.meta.data_segments;
  if (f.fd_for(seg, false, err) < 0) return err;
  uint64_t at = static_cast<uint64_t>(f.data_ends[seg]);
  if (at + 2 * K_REC_HEADER_V5 + b.h.stored > f.meta.segment_size) {
    if (seg == 0xFFFF) return kDiskFull;
    unsigned char end[K_REC_HEADER_V5] = {};
    err = write_bytes(f, seg, at, end, sizeof end);  // both lengths 0: end of segment
    if (err != kOk) return err;
    ++seg;
    if (f.fd_for(seg, true, err) < 0) return err;
    f.meta.data_segments = seg;
    at = static_cast<uint64_t>(f.data_ends[seg]);
  }
  pos = static_cast<uint32_t>(at);
  f.meta_dirty = true;
  return write_body(f, seg, pos, b);
}

int replace_record(SharedFile &f, uint16_t &seg, uint32_t &pos, const unsigned char *rec,
                   uint32_t len) {
  RecHeader old;
  int err = read_rec_header(f, seg, pos, old);
  if (err != kOk) return err;
  Body b(f);
  build_body(f.meta, rec, len, b);
  if (b.h.data <= old.stored) {
    b.h.stored = old.stored;
    return write_body(f, seg, pos, b);
  }
  err = free_record(f, seg, pos, false);
  if (err != kOk) return err;
  return store_record(f, rec, len, seg, pos);
}

int free_record(SharedFile &f, uint16_t seg, uint32_t pos, bool deleted) {
  note_step(kStepChain);
  RecHeader h;
  int err = read_rec_header(f, seg, pos, h);
  if (err != kOk) return err;
  if (f.meta.encrypt) {
    // Keep the body readable after its key gives way to the chain link.
    kvec<unsigned char> body(h.data);
    err = read_bytes(f, seg, pos + K_REC_HEADER_V5, body.data(), h.data);
    if (err != kOk) return err;
    if (!(h.flags & (K_RH_DELETED | K_RH_ABANDONED))) {  // a freed one is under key 0 already
      descramble(body.data(), h.data, static_cast<uint8_t>(h.link_pos));
      scramble(body.data(), h.data, 0);
    }
    err = write_bytes(f, seg, pos + K_REC_HEADER_V5, body.data(), h.data);
    if (err != kOk) return err;
  }
  h.flags = static_cast<uint8_t>((h.flags & K_RH_STORED) | (deleted ? K_RH_DELETED : K_RH_ABANDONED));
  h.link_pos = deleted ? f.meta.deleted_pos : f.meta.abandoned_pos;
  h.link_seg = deleted ? f.meta.deleted_seg : f.meta.abandoned_seg;
  unsigned char hdr[K_REC_HEADER_V5];
  encode_rec_header(h, hdr);
  err = write_bytes(f, seg, pos, hdr, sizeof hdr);
  if (err != kOk) return err;
  if (deleted) {
    f.meta.deleted_pos = pos;
    f.meta.deleted_seg = seg;
    ++f.meta.deleted;
  } else {
    f.meta.abandoned_pos = pos;
    f.meta.abandoned_seg = seg;
    ++f.meta.abandoned;
  }
  f.meta_dirty = true;
  return kOk;
}

}  // namespace keldra
