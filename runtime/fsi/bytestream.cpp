// Byte-stream files: plain descriptors read and written by offset through a
// cache of one 4096-byte block per file, the table of open files indexed by
// descriptor, and the process-wide trace of calls and system calls.
#include "runtime/fsi/bytestream.h"

#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "kelmo/alloc.h"
#include "kelmo/array.h"
#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "kelmo/lstream.h"
#include "runtime/fsi/stmt/filedesc.h"

namespace cobexec::bytestream {
namespace {

constexpr int kBlockSize = 4096;
constexpr int kNameMax = 1025;
constexpr int kTraceNameMax = 128;
constexpr unsigned char kOpen = 1, kReadable = 2, kWritable = 4;
constexpr int kTraceCalls = 1, kTraceSystem = 2;
constexpr long kCacheFailure = 99;  // a block read that fails inside cbl_read_file

// Status conditions of the byte-stream failures.
enum Condition : int {
  kSysError = 1, kParamError = 2, kTooMany = 3, kModeClash = 4, kPermission = 11, kNoTable = 14,
  kMissing = 15, kNotPermitted = 16, kNoSupport = 17, kAtEnd = 23,
};

// The cached block of one file. dirty_lo..dirty_hi is the part written
// since the block was last stored: only those bytes go back to the file, so
// a block that was never read (a write-only file) stores nothing it did not
// receive.
struct BlockCache {
  int64_t block;  // -1: none
  unsigned char *data;
  int32_t valid;  // bytes from the block's start that hold the file's data
  int32_t dirty_lo, dirty_hi;
  int32_t dirty;
};
static_assert(sizeof(BlockCache) == (sizeof(void *) == 8 ? 32 : 28), "the block record is 32 bytes");

// One entry of the table of open files, at the index of its descriptor.
struct FileEntry {
  BlockCache *cache;
  unsigned char flags;  // kOpen, kReadable, kWritable
  unsigned char unused[15];
};
static_assert(sizeof(FileEntry) == (sizeof(void *) == 8 ? 24 : 20), "table entries are 24 bytes");

FileEntry *g_table = nullptr;  // ARRAY_ array, from the first open to the exit
void *g_trace = nullptr;       // layer stream of the trace
int g_trace_flags = 0;
int g_large = -1;  // USE_LARGE_FILE_API, read at the first open

ssize_t sys_pread_plain(int fd, void *b, size_t n, int64_t off) {
  return g_large ? pread64(fd, b, n, off) : pread(fd, b, n, static_cast<off_t>(off));
}
ssize_t sys_pwrite_plain(int fd, const void *b, size_t n, int64_t off) {
  return g_large ? pwrite64(fd, b, n, off) : pwrite(fd, b, n, static_cast<off_t>(off));
}
int64_t sys_lseek_plain(int fd, int64_t off, int whence) {
  return g_large ? lseek64(fd, off, whence) : lseek(fd, static_cast<off_t>(off), whence);
}
SystemCalls g_calls = {sys_pread_plain, sys_pwrite_plain, sys_lseek_plain};

void trace(const char *format, ...) __attribute__((format(printf, 1, 2)));
void trace(const char *format, ...) {
  char text[512];
  va_list ap;
  va_start(ap, format);
  vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  if (g_trace) os_fputs(text, g_trace);
  else eputs(text);
}
bool tracing_calls() { return g_trace_flags & kTraceCalls; }
bool tracing_system() { return g_trace_flags & kTraceSystem; }
void dump(int id, const void *data, long length) {
  if (length < 0) length = 0;
  Afhexdump(g_trace, id, data, static_cast<int>(length));
}

// The result code of condition n: 0x3900 and the value of its status in
// the "74" set, whichever set the program uses.
long result_of(int condition) {
  const char *s = cobexec::files::builtin_status(condition, 1);
  long v = (s && s[0] && s[1]) ? 10 * (s[0] - '0') + (s[1] - '0') : 0;
  if (condition > 45) v = 0;
  return 0x3900 + v;
}

long error(int condition) {
  const long r = result_of(condition);
  if (tracing_calls()) trace("byte_stream_error(%d) returning %ld\n", condition, r);
  return r;
}

// The condition of the last system error.
int translate_errno() {
  const int e = errno;
  if (tracing_calls()) trace("translate_errno, errno = %d\n", e);
  switch (e) {
    case EPERM: return kNotPermitted;
    case ENOENT: return kMissing;
    case EACCES: return kPermission;
    case EINVAL: return kMissing;
    case EMFILE: return kTooMany;
    default: return kSysError;
  }
}
long system_error() { return error(translate_errno()); }

ssize_t traced_pread(int fd, void *buffer, int count, int64_t offset) {
  if (tracing_system()) trace("sys_pread(%d, %p, %d, %lld)\n", fd, buffer, count, static_cast<long long>(offset));
  const ssize_t r = g_calls.pread(fd, buffer, static_cast<size_t>(count), offset);
  if (tracing_system()) {
    const int saved = errno;
    trace("returning %d\n", static_cast<int>(r));
    if (r > 0) dump(fd, buffer, r);
    errno = saved;
  }
  return r;
}

ssize_t traced_pwrite(int fd, const void *buffer, int count, int64_t offset) {
  if (tracing_system()) {
    trace("sys_pwrite(%d, %p, %d, %lld)\n", fd, buffer, count, static_cast<long long>(offset));
    dump(fd, buffer, count);
  }
  const ssize_t r = g_calls.pwrite(fd, buffer, static_cast<size_t>(count), offset);
  if (tracing_system()) {
    const int saved = errno;
    trace("returning %d\n", static_cast<int>(r));
    errno = saved;
  }
  return r;
}

int64_t traced_lseek(int fd, int64_t offset, int whence) {
  if (tracing_system()) trace("sys_lseek(%d, %lld, %d)\n", fd, static_cast<long long>(offset), whence);
  const int64_t r = g_calls.lseek(fd, offset, whence);
  if (tracing_system()) {
    const int saved = errno;
    trace("returning %lld\n", static_cast<long long>(r));
    errno = saved;
  }
  return r;
}

// The open entry of a handle, or null: a handle that is not in the table
// (negative, past its end, or closed) names no file.
FileEntry *entry_of(const int32_t *handle) {
  if (!handle || !g_table) return nullptr;
  // A COBOL item need not be aligned.
  int32_t fd;
  memcpy(&fd, handle, sizeof fd);
  if (fd < 0 || static_cast<unsigned>(fd) >= Array_count(g_table)) return nullptr;
  FileEntry *e = &g_table[fd];
  return (e->flags & kOpen) ? e : nullptr;
}
int fd_of(const FileEntry *e) { return static_cast<int>(e - g_table); }

int64_t be_read(const unsigned char *p, int n) {
  uint64_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
  if (n == 4) return static_cast<int32_t>(static_cast<uint32_t>(v));
  return static_cast<int64_t>(v);
}
void be_write8(unsigned char *p, int64_t value) {
  uint64_t v = static_cast<uint64_t>(value);
  for (int i = 7; i >= 0; --i, v >>= 8) p[i] = static_cast<unsigned char>(v & 0xFF);
}

// Stores the dirty part of the cached block; false (errno set) when the
// write fails, the block then stays dirty.
bool write_back(FileEntry *e) {
  BlockCache *c = e->cache;
  if (!c || !c->dirty) return true;
  const int length = c->dirty_hi - c->dirty_lo;
  if (length > 0) {
    const int64_t at = c->block * kBlockSize + c->dirty_lo;
    const ssize_t r = traced_pwrite(fd_of(e), c->data + c->dirty_lo, length, at);
    if (r != length) {
      if (r >= 0) errno = EIO;
      return false;
    }
  }
  c->dirty = 0;
  c->dirty_lo = c->dirty_hi = 0;
  return true;
}

enum class Ready { kOk, kNoMemory, kWriteBack, kRead };

// Makes block n the cached block of the file.
Ready ready_block(FileEntry *e, int64_t n) {
  if (!e->cache) {
    auto *c = static_cast<BlockCache *>(
        Amalloc(sizeof(BlockCache), 0, __FILE__, __LINE__, "byte stream file buffer", nullptr));
    if (!c) return Ready::kNoMemory;
    c->data = static_cast<unsigned char *>(
        Amalloc(kBlockSize, 0, __FILE__, __LINE__, "Byte stream buffer block data", nullptr));
    if (!c->data) {
      Afree(c, __FILE__, __LINE__, nullptr);
      return Ready::kNoMemory;
    }
    c->block = -1;
    c->valid = c->dirty = c->dirty_lo = c->dirty_hi = 0;
    e->cache = c;
  }
  BlockCache *c = e->cache;
  if (c->block == n) return Ready::kOk;
  if (c->dirty && !write_back(e)) return Ready::kWriteBack;
  c->block = -1;
  c->valid = 0;
  if (e->flags & kReadable) {
    const ssize_t r = traced_pread(fd_of(e), c->data, kBlockSize, n * kBlockSize);
    if (r < 0) return Ready::kRead;
    c->valid = static_cast<int32_t>(r);
  }
  c->block = n;
  return Ready::kOk;
}

void free_cache(FileEntry *e) {
  if (!e->cache) return;
  Afree(e->cache->data, __FILE__, __LINE__, nullptr);
  Afree(e->cache, __FILE__, __LINE__, nullptr);
  e->cache = nullptr;
}

// The file name: the text up to the first zero byte or space; false when
// there is none within kNameMax characters.
bool name_of(const char *given, char *out) {
  for (int i = 0; i <= kNameMax; ++i) {
    if (given[i] == '\0' || given[i] == ' ') {
      memcpy(out, given, static_cast<size_t>(i));
      out[i] = '\0';
      return true;
    }
  }
  return false;
}

long open_or_create(bool create, const char *given, const unsigned char *access, const unsigned char *deny,
                    const unsigned char *device, int32_t *handle) {
  char name[kNameMax + 1] = "";
  const bool named = given && name_of(given, name);
  const int a = access ? *access : 0, d = deny ? *deny : 0, dev = device ? *device : 0;
  if (tracing_calls()) {
    // A name too long to use is shown as far as the trace shows names.
    const char *shown = given ? (named ? name : given) : "";
    const int length = static_cast<int>(given ? strnlen(shown, kTraceNameMax) : 0);
    trace("%s('%.*s', %d, %d, %d)\n", create ? "cbl_create_file" : "cbl_open_file", length, shown, a, d, dev);
  }
  if (!named || dev != 0 || !handle || !name[0]) return error(kParamError);
  int flags;
  switch (a) {
    case 1: flags = O_RDONLY; break;
    case 2: flags = O_WRONLY; break;
    case 3: flags = O_RDWR; break;
    default: return error(kParamError);
  }
  if (g_large < 0) g_large = ACGetValueBool("USE_LARGE_FILE_API", 0) ? 1 : 0;
  if (g_large) flags |= O_LARGEFILE;
  if (create) flags |= O_CREAT | O_TRUNC;
  const int fd = open(name, flags, 0666);
  if (fd < 0) return system_error();
  if (!g_table) {
    static const AArrayDesc kTable = {sizeof(FileEntry), 8, 0, "byte stream file info array"};
    g_table = static_cast<FileEntry *>(ARRAY_new(&kTable, __FILE__, __LINE__));
  }
  FileEntry fresh{};
  fresh.flags = static_cast<unsigned char>((a & 3) * 2 + 1);
  void *grown = g_table ? ARRAY_set(g_table, &fresh, fd, __FILE__, __LINE__) : nullptr;
  if (!grown) {
    close(fd);
    return error(kNoTable);
  }
  g_table = static_cast<FileEntry *>(grown);
  const int32_t stored = fd;
  memcpy(handle, &stored, sizeof stored);
  if (tracing_calls()) trace("pfd = %p, returning %d\n", static_cast<void *>(&g_table[fd]), 0);
  return 0;
}

long flush(FileEntry *e) {
  if (!e->cache || !e->cache->dirty) {
    if (tracing_calls()) trace("Nothing to flush\n");
    return 0;
  }
  if ((e->flags & kWritable) && !write_back(e)) return system_error();
  if (tracing_calls()) trace("Dirty block(s) successfully flushed\n");
  return 0;
}

long close_entry(FileEntry *e) {
  const int fd = fd_of(e);
  // The file is closed and forgotten even when its last block cannot be
  // stored; that failure is still the result.
  long result = 0;
  if (e->flags & kWritable) result = flush(e);
  e->flags = static_cast<unsigned char>(e->flags & ~kOpen);
  free_cache(e);
  if (close(fd) != 0 && result == 0) result = system_error();
  if (result == 0 && tracing_calls()) trace("File closed\n");
  return result;
}

}  // namespace

SystemCalls &system_calls() { return g_calls; }

}  // namespace cobexec::bytestream

using namespace cobexec::bytestream;

extern "C" {

long cbl_open_file(const char *name, const unsigned char *access, const unsigned char *deny,
                   const unsigned char *device, int32_t *handle) {
  return open_or_create(false, name, access, deny, device, handle);
}

long cbl_create_file(const char *name, const unsigned char *access, const unsigned char *deny,
                     const unsigned char *device, int32_t *handle) {
  return open_or_create(true, name, access, deny, device, handle);
}

long cbl_read_file(const int32_t *handle, unsigned char *offset_arg, const unsigned char *count_arg,
                   const unsigned char *flags_arg, unsigned char *buffer) {
  FileEntry *e = entry_of(handle);
  const int64_t offset = offset_arg ? be_read(offset_arg, 8) : 0;
  const int32_t count = count_arg ? static_cast<int32_t>(be_read(count_arg, 4)) : 0;
  const int flags = flags_arg ? *flags_arg : 0;
  if (tracing_calls())
    trace("cbl_read_file(%p, %lld, %d, %d)\n", static_cast<void *>(e), static_cast<long long>(offset), count, flags);
  if (!e) return error(kParamError);
  if (!(e->flags & kReadable)) return error(kModeClash);
  if (flags == 128) {
    if (!offset_arg) return error(kParamError);
    if (const long r = flush(e)) return r;
    const int fd = fd_of(e);
    const int64_t size = traced_lseek(fd, 0, SEEK_END);
    if (size < 0) return system_error();
    if (traced_lseek(fd, 0, SEEK_SET) < 0) return system_error();
    be_write8(offset_arg, size);
    if (tracing_calls()) trace("returning size: %lld\n", static_cast<long long>(size));
    return 0;
  }
  if (flags != 0 || offset < 0 || count < 0 || (count > 0 && (!buffer || !count_arg))) return error(kParamError);
  if (count == 0) return 0;
  const int64_t first = offset / kBlockSize, last = (offset + count - 1) / kBlockSize;
  int64_t copied = 0;
  for (int64_t b = first; b <= last; ++b) {
    if (ready_block(e, b) != Ready::kOk) {
      if (tracing_calls()) trace("Error in ready_bufer_block\n");
      return kCacheFailure;
    }
    const BlockCache *c = e->cache;
    const int start = b == first ? static_cast<int>(offset % kBlockSize) : 0;
    const int64_t wanted_end = offset + count - b * kBlockSize;
    const int end = wanted_end < kBlockSize ? static_cast<int>(wanted_end) : kBlockSize;
    if (start >= c->valid) {
      // Nothing of the request lies in the file from here on. A read that
      // starts at or past the end of the file reports the end, so that a
      // loop reading until an error stops.
      if (copied == 0) return error(kAtEnd);
      break;
    }
    const int stop = end < c->valid ? end : c->valid;
    memcpy(buffer + copied, c->data + start, static_cast<size_t>(stop - start));
    copied += stop - start;
    if (stop < end) break;  // the file ends inside this block
  }
  if (tracing_calls()) {
    trace("Buffer read:\n");
    dump(fd_of(e), buffer, copied);
  }
  return 0;
}

long cbl_write_file(const int32_t *handle, const unsigned char *offset_arg, const unsigned char *count_arg,
                    const unsigned char *flags_arg, const unsigned char *buffer) {
  FileEntry *e = entry_of(handle);
  const int64_t offset = offset_arg ? be_read(offset_arg, 8) : 0;
  const int32_t count = count_arg ? static_cast<int32_t>(be_read(count_arg, 4)) : 0;
  const int flags = flags_arg ? *flags_arg : 0;
  if (tracing_calls()) {
    trace("cbl_write_file(%p, %lld, %d, %d)\n", static_cast<void *>(e), static_cast<long long>(offset), count, flags);
    if (buffer && count > 0) dump(e ? fd_of(e) : -1, buffer, count);
  }
  if (!e) return error(kParamError);
  if (!(e->flags & kWritable)) return error(kModeClash);
  if (!offset_arg || offset < 0 || count < 0 || (count > 0 && !buffer)) return error(kParamError);
  if (count > 0) {
    const int64_t first = offset / kBlockSize, last = (offset + count - 1) / kBlockSize;
    int64_t taken = 0;
    for (int64_t b = first; b <= last; ++b) {
      if (ready_block(e, b) != Ready::kOk) return system_error();
      BlockCache *c = e->cache;
      const int start = b == first ? static_cast<int>(offset % kBlockSize) : 0;
      const int64_t wanted_end = offset + count - b * kBlockSize;
      const int end = wanted_end < kBlockSize ? static_cast<int>(wanted_end) : kBlockSize;
      if (c->dirty && !(e->flags & kReadable) && (start > c->dirty_hi || end < c->dirty_lo)) {
        // A block that was never read holds only what was written into it:
        // a second piece apart from the first goes to the file separately,
        // so that the bytes between them keep what the file holds.
        if (!write_back(e)) return system_error();
      }
      if ((e->flags & kReadable) && start > c->valid) memset(c->data + c->valid, 0, static_cast<size_t>(start - c->valid));
      memcpy(c->data + start, buffer + taken, static_cast<size_t>(end - start));
      taken += end - start;
      if (!c->dirty) {
        c->dirty_lo = start;
        c->dirty_hi = end;
      } else {
        if (start < c->dirty_lo) c->dirty_lo = start;
        if (end > c->dirty_hi) c->dirty_hi = end;
      }
      c->dirty = 1;
      if (end > c->valid) c->valid = end;
    }
  }
  if (tracing_calls()) trace("Buffer written\n");
  return 0;
}

long cbl_flush_file(const int32_t *handle) {
  FileEntry *e = entry_of(handle);
  if (tracing_calls()) trace("cbl_flush_file(%p)\n", static_cast<void *>(e));
  if (!e) return error(kParamError);
  return flush(e);
}

long cbl_close_file(const int32_t *handle) {
  FileEntry *e = entry_of(handle);
  if (tracing_calls()) trace("cl_close_file(%p)\n", static_cast<void *>(e));
  if (!e) return error(kParamError);
  return close_entry(e);
}

long cbl_get_rec_lock(void) { return error(kNoSupport); }
long cbl_free_rec_lock(void) { return error(kNoSupport); }
long cbl_test_rec_lock(void) { return error(kNoSupport); }

int cbl_bytestream_set_trace(const char *name, int flags) {
  const int old = g_trace_flags;
  if (!g_trace) {
    g_trace_flags = flags;
    if (name) g_trace = os_fopen(name, "a", 0);
  } else {
    if (old & kTraceCalls) trace("Setting trace level from %x to %x\n", old, flags);
    g_trace_flags = flags;
    if (name) {
      os_fclose(g_trace);
      g_trace = os_fopen(name, "a", 0);
    }
  }
  if (g_trace && (flags & kTraceCalls)) trace("Setting trace level to %x\n", flags);
  return old;
}

int cbl_bytestream_exit(void) {
  if (tracing_calls()) trace("cbl_file_exit()\n");
  if (g_trace) {
    os_fclose(g_trace);
    g_trace = nullptr;
  }
  // The trace has ended: closing the files that are left writes none.
  g_trace_flags = 0;
  if (g_table) {
    const unsigned n = Array_count(g_table);
    for (unsigned i = 0; i < n; ++i)
      if (g_table[i].flags & kOpen) close_entry(&g_table[i]);
    ARRAY_free(g_table, __FILE__, __LINE__);
    g_table = nullptr;
  }
  g_large = -1;
  return 0;
}

}  // extern "C"
