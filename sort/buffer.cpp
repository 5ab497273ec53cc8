// The file buffer pool. Buffers are found through a chained hash of
// (descriptor, block) with a prime modulus just below the buffer count and
// kept in one list, most recently used first; the list's last buffer is the
// next one reused. Changed buffers are written back when they are evicted
// or their file is closed, at close in increasing block order.
#include "sort/buffer.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

#include "kelmo/config.h"
#include "kelmo/lstream.h"
#include "sort/driver.h"
#include "sort/messages.h"
#include "sort/trace.h"

namespace zaksort {

namespace {

constexpr int kWriteBackRun = 64;  // blocks written back by one call at most

struct FileBuffer {
  int descriptor;  // -1 when free
  int64_t block;   // -1 when free
  uint8_t *data;   // the 4096 bytes after the header
  int64_t valid;   // bytes of file data at the start of the block
  bool dirty;
  bool in_table;
  FileBuffer *hash_next;
  FileBuffer *prev, *next;  // the list: prev towards the most recent
};

struct FileInfo {
  bool is_open;
  int64_t position;
  int64_t reserved;
  uint32_t regions;
  bool read_ahead;
  // A file that this pool created (mode 1) has no bytes on disk beyond what
  // its own write-backs put there, so a block from file_end on needs no
  // read; -1 for the other files, which are always read.
  int64_t file_end;
};

struct Pool {
  bool set_up = false;
  bool large_files = false;
  int max_buffers = 0;  // M
  int modulus = 0;      // P
  FileBuffer **table = nullptr;
  int in_table = 0;
  FileBuffer *head = nullptr, *tail = nullptr;
  int allocated = 0;
  FileInfo *files = nullptr;
  int file_slots = 0;
  int open_files = 0;
  int64_t regions_ahead = 0;  // R
  int64_t regions_other = 0;  // S
  int depth = 0;              // D
};
Pool g_pool;

ssize_t sys_pread(int fd, void *buf, size_t n, int64_t offset) {
  return g_pool.large_files ? pread64(fd, buf, n, offset) : pread(fd, buf, n, static_cast<off_t>(offset));
}
ssize_t sys_pwrite(int fd, const void *buf, size_t n, int64_t offset) {
  return g_pool.large_files ? pwrite64(fd, buf, n, offset) : pwrite(fd, buf, n, static_cast<off_t>(offset));
}

// Up to n bytes at the offset; fewer only at the end of the file.
int64_t read_fully(int fd, uint8_t *buf, int64_t n, int64_t offset) {
  int64_t done = 0;
  while (done < n) {
    ssize_t r = sys_pread(fd, buf + done, static_cast<size_t>(n - done), offset + done);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) break;
    done += r;
  }
  return done;
}

ssize_t sys_pwritev(int fd, const iovec *v, int n, int64_t offset) {
  return g_pool.large_files ? pwritev64(fd, v, n, offset) : pwritev(fd, v, n, static_cast<off_t>(offset));
}

bool write_fully(int fd, const uint8_t *buf, int64_t n, int64_t offset) {
  int64_t done = 0;
  while (done < n) {
    ssize_t r = sys_pwrite(fd, buf + done, static_cast<size_t>(n - done), offset + done);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    done += r;
  }
  return true;
}

int largest_prime_below(int m) {
  for (int c = m - 1; c >= 3; c -= 2) {
    if (c <= 8) return c;
    bool prime = true;
    for (int d = 3; static_cast<int64_t>(d) * d <= c; d += 2)
      if (c % d == 0) {
        prime = false;
        break;
      }
    if (prime) return c;
  }
  return -1;
}

uint64_t buffer_hash(int fd, int64_t block) {
  uint64_t key = static_cast<uint64_t>(static_cast<int64_t>(fd) + block);
  return (key * 2654435761ULL) % static_cast<uint64_t>(g_pool.modulus);
}

FileBuffer *table_get(int fd, int64_t block) {
  for (FileBuffer *b = g_pool.table[buffer_hash(fd, block)]; b; b = b->hash_next)
    if (b->descriptor == fd && b->block == block) return b;
  return nullptr;
}

void table_add(FileBuffer *b) {
  FileBuffer **slot = &g_pool.table[buffer_hash(b->descriptor, b->block)];
  b->hash_next = *slot;
  *slot = b;
  b->in_table = true;
  ++g_pool.in_table;
}

void table_remove(FileBuffer *b) {
  if (!b->in_table) return;
  for (FileBuffer **p = &g_pool.table[buffer_hash(b->descriptor, b->block)]; *p; p = &(*p)->hash_next)
    if (*p == b) {
      *p = b->hash_next;
      break;
    }
  b->hash_next = nullptr;
  b->in_table = false;
  --g_pool.in_table;
}

void list_unlink(FileBuffer *b) {
  if (b->prev) b->prev->next = b->next; else g_pool.head = b->next;
  if (b->next) b->next->prev = b->prev; else g_pool.tail = b->prev;
  b->prev = b->next = nullptr;
}

void list_push_front(FileBuffer *b) {
  b->prev = nullptr;
  b->next = g_pool.head;
  if (g_pool.head) g_pool.head->prev = b; else g_pool.tail = b;
  g_pool.head = b;
}

void list_push_back(FileBuffer *b) {
  b->next = nullptr;
  b->prev = g_pool.tail;
  if (g_pool.tail) g_pool.tail->next = b; else g_pool.head = b;
  g_pool.tail = b;
}

void move_to_front(FileBuffer *b) {
  if (g_pool.head == b) return;
  list_unlink(b);
  list_push_front(b);
}

// Reverses the order of the first n buffers of the list.
void reverse_front(int n) {
  if (n < 2) return;
  std::vector<FileBuffer *> first;
  for (FileBuffer *b = g_pool.head; b && static_cast<int>(first.size()) < n; b = b->next) first.push_back(b);
  for (FileBuffer *b : first) list_unlink(b);
  for (FileBuffer *b : first) list_push_front(b);
}

void release(FileBuffer *b) {
  table_remove(b);
  b->valid = 0;
  b->dirty = false;
  b->descriptor = -1;
  b->block = -1;
}

FileInfo *info_of(int fd);

// The file's bytes on disk now reach at least to end.
void note_written(int fd, int64_t end) {
  FileInfo *info = info_of(fd);
  if (info && info->file_end >= 0 && end > info->file_end) info->file_end = end;
}

// Writes back the given dirty buffers of one file, which hold consecutive
// blocks with every one but the last full, in one system call where it can.
bool write_back_run(FileBuffer *const *run, int n) {
  int fd = run[0]->descriptor;
  int64_t at = run[0]->block * kPoolBlockSize, total = 0;
  iovec v[kWriteBackRun];
  for (int i = 0; i < n; ++i) {
    v[i] = {run[i]->data, static_cast<size_t>(run[i]->valid)};
    total += run[i]->valid;
  }
  ssize_t w;
  do {
    w = n > 1 ? sys_pwritev(fd, v, n, at) : 0;
  } while (w < 0 && errno == EINTR);
  if (w != total) {
    // Short or failed: block by block, so that a failure names the block.
    for (int i = 0; i < n; ++i)
      if (!write_fully(fd, run[i]->data, run[i]->valid, run[i]->block * kPoolBlockSize)) return false;
  }
  for (int i = 0; i < n; ++i) run[i]->dirty = false;
  note_written(fd, at + total);
  return true;
}

bool write_back(FileBuffer *b) {
  if (!b->dirty) return true;
  return write_back_run(&b, 1);
}

// Writes back a dirty buffer that is being evicted together with the dirty
// blocks that follow it in the file: the engine appends, so the blocks
// after the oldest one are written soon after it anyway, and one large
// write costs far less than many of one block.
bool write_back_from(FileBuffer *b) {
  if (!b->dirty) return true;
  FileBuffer *run[kWriteBackRun];
  int n = 0;
  run[n++] = b;
  while (n < kWriteBackRun && run[n - 1]->valid == kPoolBlockSize) {
    FileBuffer *next = table_get(b->descriptor, b->block + n);
    if (!next || !next->dirty) break;
    run[n++] = next;
  }
  return write_back_run(run, n);
}

// A buffer for a block that is not in the table, read from the file.
FileBuffer *load_block(int fd, int64_t block) {
  FileBuffer *b = g_pool.tail;
  if (b && b->descriptor == -1) {
    // a free buffer: reuse it
  } else if (b && g_pool.in_table >= g_pool.max_buffers) {
    if (!write_back_from(b)) return nullptr;
    release(b);
  } else {
    b = static_cast<FileBuffer *>(std::malloc(sizeof(FileBuffer) + kPoolBlockSize));  // "BUFFER_BLOCK + data"
    if (!b) return nullptr;
    std::memset(b, 0, sizeof *b);
    b->data = reinterpret_cast<uint8_t *>(b + 1);
    b->descriptor = -1;
    b->block = -1;
    list_push_back(b);
    ++g_pool.allocated;
  }
  FileInfo *info = info_of(fd);
  bool beyond = info && info->file_end >= 0 && block * kPoolBlockSize >= info->file_end;
  int64_t got = beyond ? 0 : read_fully(fd, b->data, kPoolBlockSize, block * kPoolBlockSize);
  if (got < 0) return nullptr;  // stays free at the end of the list
  b->descriptor = fd;
  b->block = block;
  b->valid = got;
  b->dirty = false;
  table_add(b);
  move_to_front(b);
  return b;
}

FileInfo *info_of(int fd) {
  if (fd < 0 || fd >= g_pool.file_slots || !g_pool.files[fd].is_open) return nullptr;
  return &g_pool.files[fd];
}

void recompute_depth() {
  int64_t r = g_pool.regions_ahead;
  if (r <= 0) {
    g_pool.depth = 0;
    return;
  }
  int64_t free_buffers = g_pool.max_buffers - g_pool.regions_other - r;
  if (free_buffers <= 0) {
    g_pool.depth = 0;
    return;
  }
  g_pool.depth = static_cast<int>(std::min<int64_t>(8, ((free_buffers / 4) * 3) / r));
}

bool set_up() {
  if (g_pool.set_up) return true;
  g_pool.large_files = ACGetValueBool("USE_LARGE_FILE_API", 0) != 0;
  int64_t m = 0;
  if (const char *text = std::getenv("ZAKSORT_FILE_MEMORY")) {
    long long v = std::strtoll(text, nullptr, 10);
    // Beyond 4 GB of buffers the count no longer fits the figures.
    m = v > 0 ? std::min<long long>(v, 8192) * 256 : 0;
  }
  if (m < 256) m = 256;
  g_pool.max_buffers = static_cast<int>(m);
  g_pool.modulus = largest_prime_below(g_pool.max_buffers);
  if (trace_level & TRACE_BUFFER) {
    trace_time_stamp();
    os_fprintf(output_stream(), "using %d 4KB file buffers maximum\n", g_pool.max_buffers);
    trace_time_stamp();
    os_fprintf(output_stream(), "file buffer hash modulus = %d\n", g_pool.modulus);
  }
  if (g_pool.modulus < 0) return false;
  g_pool.table = static_cast<FileBuffer **>(std::calloc(static_cast<size_t>(g_pool.modulus), sizeof(FileBuffer *)));
  if (!g_pool.table) return false;
  g_pool.set_up = true;
  return true;
}

// Writes back the dirty ones of a file's buffers sorted by block number,
// consecutive blocks together; false when any write failed.
bool write_back_sorted(const std::vector<FileBuffer *> &mine) {
  bool ok = true;
  size_t i = 0;
  while (i < mine.size()) {
    if (!mine[i]->dirty) {
      ++i;
      continue;
    }
    FileBuffer *run[kWriteBackRun];
    int n = 0;
    run[n++] = mine[i++];
    while (n < kWriteBackRun && i < mine.size() && run[n - 1]->valid == kPoolBlockSize && mine[i]->dirty &&
           mine[i]->block == run[n - 1]->block + 1)
      run[n++] = mine[i++];
    if (!write_back_run(run, n)) {
      // The blocks of a failed run are each tried on their own, as before.
      for (int j = 0; j < n; ++j)
        if (!write_back(run[j])) ok = false;
    }
  }
  return ok;
}

template <typename Visit>
int64_t walk_blocks(int64_t count, int64_t offset, Visit visit) {
  int64_t done = 0;
  while (done < count) {
    int64_t at = offset + done;
    int64_t block = at / kPoolBlockSize, start = at % kPoolBlockSize;
    int64_t n = std::min(count - done, kPoolBlockSize - start);
    int64_t r = visit(block, start, n, done);
    if (r < 0) return -1;
    done += r;
    if (r < n) break;
  }
  return done;
}

}  // namespace

int pool_open(const char *path, int mode) {
  int flags;
  switch (mode) {
    case 0: flags = O_RDONLY; break;
    case 1: flags = O_RDWR | O_CREAT | O_TRUNC; break;
    case 2: flags = O_RDWR | O_CREAT; break;
    default: return -1;
  }
  if (!set_up()) return -1;
  int fd = open(path, flags | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  if (fd >= g_pool.file_slots) {
    int slots = (fd / 8 + 1) * 8;  // "file info array"
    auto *grown = static_cast<FileInfo *>(std::realloc(g_pool.files, sizeof(FileInfo) * static_cast<size_t>(slots)));
    if (!grown) {
      print_message(msg::kNoMemory);
      close(fd);
      return -1;
    }
    std::memset(grown + g_pool.file_slots, 0, sizeof(FileInfo) * static_cast<size_t>(slots - g_pool.file_slots));
    g_pool.files = grown;
    g_pool.file_slots = slots;
  }
  g_pool.files[fd] = {true, 0, 0, 0, true, mode == 1 ? 0 : -1};
  ++g_pool.open_files;
  set_file_regions(fd, 1);
  return fd;
}

bool pool_close(int fd) {
  if (!info_of(fd)) return false;
  std::vector<FileBuffer *> mine;
  for (FileBuffer *b = g_pool.head; b; b = b->next)
    if (b->descriptor == fd) mine.push_back(b);
  std::sort(mine.begin(), mine.end(), [](const FileBuffer *a, const FileBuffer *b) { return a->block < b->block; });
  bool ok = write_back_sorted(mine);
  for (FileBuffer *b : mine) {
    release(b);
    list_unlink(b);
    list_push_back(b);
  }
  --g_pool.open_files;
  set_file_regions(fd, 0);
  g_pool.files[fd].is_open = false;
  if (close(fd) != 0) ok = false;
  return ok;
}

int64_t pool_read(int fd, void *buffer, int64_t count, int64_t offset) {
  FileInfo *info = info_of(fd);
  if (!info || count < 0 || offset < 0) return -1;
  auto *out = static_cast<uint8_t *>(buffer);
  bool last_loaded = false, short_end = false;
  int64_t last_block = -1;
  int64_t done = walk_blocks(count, offset, [&](int64_t block, int64_t start, int64_t n, int64_t at) -> int64_t {
    FileBuffer *b = table_get(fd, block);
    last_loaded = !b;
    if (b) move_to_front(b); else b = load_block(fd, block);
    if (!b) return -1;
    last_block = block;
    int64_t take = b->valid > start ? std::min(n, b->valid - start) : 0;
    if (take > 0) std::memcpy(out + at, b->data + start, static_cast<size_t>(take));
    if (take < n) short_end = true;
    return take;
  });
  if (done < 0) return -1;
  if (!short_end && last_loaded && info->read_ahead && g_pool.depth >= 1) {
    int k = 0;
    for (int i = 1; i <= g_pool.depth; ++i) {
      FileBuffer *b = table_get(fd, last_block + i);
      if (b) move_to_front(b); else b = load_block(fd, last_block + i);
      if (!b) break;
      ++k;
      if (b->valid < kPoolBlockSize) break;
    }
    reverse_front(k + 1);
  }
  return done;
}

int64_t pool_write(int fd, const void *buffer, int64_t count, int64_t offset) {
  if (!info_of(fd) || count < 0 || offset < 0) return -1;
  const auto *in = static_cast<const uint8_t *>(buffer);
  // The engine appends record after record: most writes fall into the block
  // written last, which is at the front of the list already.
  if (FileBuffer *b = g_pool.head; count > 0 && b && b->descriptor == fd && b->block == offset / kPoolBlockSize) {
    int64_t start = offset % kPoolBlockSize;
    if (start <= b->valid && start + count <= kPoolBlockSize) {
      std::memcpy(b->data + start, in, static_cast<size_t>(count));
      b->valid = std::max(b->valid, start + count);
      b->dirty = true;
      return count;
    }
  }
  return walk_blocks(count, offset, [&](int64_t block, int64_t start, int64_t n, int64_t at) -> int64_t {
    FileBuffer *b = table_get(fd, block);
    if (!b) b = load_block(fd, block);
    if (!b) return -1;
    if (start > b->valid) std::memset(b->data + b->valid, 0, static_cast<size_t>(start - b->valid));
    std::memcpy(b->data + start, in + at, static_cast<size_t>(n));
    b->valid = std::max(b->valid, start + n);
    b->dirty = true;
    move_to_front(b);
    return n;
  });
}

int64_t pool_read_next(int fd, void *buffer, int64_t count) {
  FileInfo *info = info_of(fd);
  if (!info) return -1;
  int64_t n = pool_read(fd, buffer, count, info->position);
  if (n > 0) info->position += n;
  return n;
}

int64_t pool_write_next(int fd, const void *buffer, int64_t count) {
  FileInfo *info = info_of(fd);
  if (!info) return -1;
  int64_t n = pool_write(fd, buffer, count, info->position);
  if (n > 0) info->position += n;
  return n;
}

int64_t pool_seek(int fd, int64_t offset, int whence) {
  FileInfo *info = info_of(fd);
  if (!info) return -1;
  int64_t to;
  if (whence == 0) to = offset;
  else if (whence == 1) to = info->position + offset;
  else return -1;
  if (to < 0) return -1;
  info->position = to;
  return to;
}

void set_file_regions(int fd, uint32_t count) {
  if (fd < 0 || fd >= g_pool.file_slots) return;
  FileInfo &info = g_pool.files[fd];
  if (info.regions != count) {
    int64_t diff = static_cast<int64_t>(count) - static_cast<int64_t>(info.regions);
    info.regions = count;
    (info.read_ahead ? g_pool.regions_ahead : g_pool.regions_other) += diff;
  }
  recompute_depth();
}

void set_read_ahead(int fd, bool on) {
  FileInfo *info = info_of(fd);
  if (!info) return;
  if (info->read_ahead != on) {
    int64_t r = info->regions;
    if (on) {
      g_pool.regions_other -= r;
      g_pool.regions_ahead += r;
    } else {
      g_pool.regions_ahead -= r;
      g_pool.regions_other += r;
    }
    info->read_ahead = on;
  }
  recompute_depth();
}

bool pool_flush(int fd) {
  if (!info_of(fd)) return false;
  std::vector<FileBuffer *> mine;
  for (FileBuffer *b = g_pool.head; b; b = b->next)
    if (b->descriptor == fd && b->dirty) mine.push_back(b);
  std::sort(mine.begin(), mine.end(), [](const FileBuffer *a, const FileBuffer *b) { return a->block < b->block; });
  return write_back_sorted(mine);
}

void report_read_ahead() {
  if (!(trace_level & TRACE_BUFFER)) return;
  auto s = [](int64_t n) { return n == 1 ? "" : "s"; };
  trace_time_stamp();
  os_fprintf(output_stream(), "%u read-ahead region%s in %d file%s; %u buffer%s per region\n",
             static_cast<unsigned>(g_pool.regions_ahead), s(g_pool.regions_ahead), g_pool.open_files,
             s(g_pool.open_files), static_cast<unsigned>(g_pool.depth), s(g_pool.depth));
}

void pool_shutdown() {
  if (!g_pool.set_up) return;
  if (trace_level & TRACE_BUFFER) {
    trace_time_stamp();
    os_fprintf(output_stream(), "actually allocated %d 4KB file buffer%s\n", g_pool.allocated,
               g_pool.allocated == 1 ? "" : "s");
  }
  for (FileBuffer *b = g_pool.head; b;) {
    FileBuffer *next = b->next;
    std::free(b);
    b = next;
  }
  std::free(g_pool.files);
  std::free(g_pool.table);
  g_pool = Pool();
}

PoolFigures pool_figures() {
  return {g_pool.max_buffers, g_pool.modulus, g_pool.depth, g_pool.allocated, g_pool.open_files};
}

}  // namespace zaksort
