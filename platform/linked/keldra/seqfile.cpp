// Sequential files: fixed (-1) and variable (-2) binary records, line
// sequential (-3) and print (-4) files, on regular files, devices and
// commands.
//
// Variable records are stored as a 4-byte big-endian length followed by the
// record. Line-sequential and print lines end with "\n"; a read also takes
// "\r\n" as a line end. Reads and writes go through a buffer of the block
// size (the caller's, else A_SEQ_DEFAULT_BLOCK_SIZE; 0 writes every record
// at once).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kelmo/statusw.h"
#include "platform/linked/keldra/internal/rsfile.h"
#include "platform/linked/keldra/internal/seqpipe.h"
#include "support/stdlib/internal/endian.h"
#include "platform/linked/keldra/internal/remote.h"

namespace keldra {
namespace {

using kelmo::load_be32;
using kelmo::store_be32;

constexpr int kFixed = -1, kVariable = -2, kLine = -3, kPrint = -4;
constexpr int kPage = 10000;  // the advancing amount of a page
constexpr uint32_t kMaxSeqRecord = 1u << 24;
constexpr size_t kMinReadBuffer = 65536;  // sequential reads in large pieces

// Buffered reading at a logical offset: buf holds the bytes of the file
// from base on, pos of them consumed.
struct Reader {
  int fd = -1;
  bool seekable = true;  // pread at base; else read(2) as it comes
  kvec<char> buf;
  size_t pos = 0, len = 0;
  off_t base = 0;

  off_t offset() const { return base + static_cast<off_t>(pos); }
  void reset(off_t at) {
    base = at;
    pos = len = 0;
  }
  // Keeps the unread bytes and reads more after them: -1 error, 0 end,
  // else bytes added.
  ssize_t fill() {
    if (pos > 0) {
      std::memmove(buf.data(), buf.data() + pos, len - pos);
      base += static_cast<off_t>(pos);
      len -= pos;
      pos = 0;
    }
    if (len == buf.size()) return 1;
    ssize_t got;
    do {
      got = seekable ? pread(fd, buf.data() + len, buf.size() - len, base + static_cast<off_t>(len))
                     : read(fd, buf.data() + len, buf.size() - len);
    } while (got < 0 && errno == EINTR);
    if (got > 0) len += static_cast<size_t>(got);
    return got;
  }
  // The byte at pos + ahead (ahead < 2), -1 at the end, -2 on an error.
  int peek(size_t ahead = 0) {
    while (pos + ahead >= len) {
      ssize_t got = fill();
      if (got < 0) return -2;
      if (got == 0) return -1;
    }
    return static_cast<unsigned char>(buf[pos + ahead]);
  }
  // Up to n bytes into out; the count, -1 on an error.
  ssize_t take(char *out, size_t n) {
    size_t done = 0;
    while (done < n) {
      if (pos == len) {
        ssize_t got = fill();
        if (got < 0) return -1;
        if (got == 0) break;
      }
      size_t k = len - pos < n - done ? len - pos : n - done;
      std::memcpy(out + done, buf.data() + pos, k);
      pos += k;
      done += k;
    }
    return static_cast<ssize_t>(done);
  }
};

// One record from r: kOk with its length and where its data starts, or
// kNotFound at the end, kBroken for a damaged variable record (a stored
// length above max is never copied), or the system error.
int read_record(Reader &r, int kind, uint32_t max, char *out, uint32_t &length, off_t &data_at) {
  length = 0;
  if (kind == kVariable) {
    unsigned char head[4];
    ssize_t got = r.take(reinterpret_cast<char *>(head), 4);
    if (got < 0) return errno_to_err(errno);
    if (got == 0) return kNotFound;
    if (got < 4) return kBroken;
    uint32_t n = load_be32(head);
    if (n > max) return kBroken;
    data_at = r.offset();
    got = r.take(out, n);
    if (got < 0) return errno_to_err(errno);
    if (static_cast<uint32_t>(got) < n) return kBroken;
    length = n;
    return kOk;
  }
  data_at = r.offset();
  if (kind == kFixed) {
    ssize_t got = r.take(out, max);
    if (got < 0) return errno_to_err(errno);
    if (got == 0) return kNotFound;
    length = static_cast<uint32_t>(got);  // a short last record is kept
    return kOk;
  }
  // A line: up to its end, or max bytes (the rest comes as the next
  // records, so a long line loses nothing).
  int c = r.peek();
  if (c == -2) return errno_to_err(errno);
  if (c == -1) return kNotFound;
  // The common line lies whole in the buffer: one search for its end and
  // one copy, instead of a test per byte.
  {
    const size_t avail = r.len - r.pos;
    const size_t room = max - length;
    const char *from = r.buf.data() + r.pos;
    const char *nl = static_cast<const char *>(std::memchr(from, '\n', avail < room + 2 ? avail : room + 2));
    if (nl) {
      size_t n = static_cast<size_t>(nl - from);
      const char *cr = n > 0 ? static_cast<const char *>(std::memchr(from, '\r', n)) : nullptr;
      // A "\r" alone stays in the line; one before the "\n" ends it. Lines
      // with a lone "\r", or longer than max, take the byte loop below.
      if ((!cr || cr == nl - 1) && (cr ? n - 1 : n) <= room) {
        const size_t data = cr ? n - 1 : n;
        std::memcpy(out + length, from, data);
        length += static_cast<uint32_t>(data);
        r.pos += n + 1;
        return kOk;
      }
    }
  }
  for (;;) {
    c = r.peek();
    if (c == -2) return errno_to_err(errno);
    if (c == -1) return kOk;
    if (c == '\n') {
      ++r.pos;
      return kOk;
    }
    if (c == '\r') {
      int d = r.peek(1);
      if (d == -2) return errno_to_err(errno);
      if (d == '\n') {
        r.pos += 2;
        return kOk;
      }
    }
    if (length == max) return kOk;
    out[length++] = static_cast<char>(c);
    ++r.pos;
  }
}

struct SeqHandle : RsHandle {
  int fd = -1;
  int rkind = kFixed;
  uint32_t max = 0;
  int padding = -1;
  bool regular = true;  // a regular file: seeks, locks, rewrites
  bool pipe = false;
  pid_t child = -1;
  Reader in;
  kvec<char> out;  // records not yet written
  size_t block = 0;
  bool positioned = true;  // false after a seek before the start, or the end
  off_t last_at = -1;      // data of the record last read, for REWRITE
  uint32_t last_len = 0;
  int failed = kOk;  // a buffered write that failed, reported at close
  int failed_errno = 0;
};

SeqHandle *seq(void *p) { return static_cast<SeqHandle *>(rs_lookup(p, RsKind::kSequential)); }

int ok() {
  clear_error();
  return 1;
}

bool writing(const SeqHandle &h) { return h.access == 1 || h.access == 3; }

int flush_out(SeqHandle &h) {
  size_t done = 0;
  while (done < h.out.size()) {
    ssize_t w = h.pipe ? pipe_write(h.fd, h.out.data() + done, h.out.size() - done)
                       : write(h.fd, h.out.data() + done, h.out.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      int err = w == 0 || errno == ENOSPC ? kDiskFull : errno_to_err(errno);
      h.failed_errno = w == 0 ? ENOSPC : errno;
      h.out.erase(h.out.begin(), h.out.begin() + static_cast<long>(done));
      return err;
    }
    done += static_cast<size_t>(w);
  }
  h.out.clear();
  return kOk;
}

void emit(SeqHandle &h, const char *p, size_t n) { h.out.insert(h.out.end(), p, p + n); }
void emit_repeat(SeqHandle &h, char c, long n) { h.out.insert(h.out.end(), static_cast<size_t>(n), c); }

// What one WRITE puts into the file. Print files: a positive n writes the
// record, then n line ends; -n writes n line ends, then the record; 10000
// and -10000 a form feed after or before. Line-sequential records always
// end with their line end (so that they read back as written): -n puts n-1
// empty lines before. Binary records ignore advancing.
void encode(SeqHandle &h, const char *rec, uint32_t len, int advance) {
  switch (h.rkind) {
    case kVariable: {
      unsigned char head[4];
      store_be32(head, len);
      emit(h, reinterpret_cast<const char *>(head), 4);
      emit(h, rec, len);
      return;
    }
    case kFixed:
      if (len == 0) return;  // an advance alone
      emit(h, rec, len);
      emit_repeat(h, h.padding >= 0 ? static_cast<char>(h.padding) : ' ', static_cast<long>(h.max - len));
      return;
    case kLine: {
      long lines = advance < 0 ? -static_cast<long>(advance) : advance;
      if (advance == -kPage) emit(h, "\f", 1);
      else if (advance < 0) emit_repeat(h, '\n', lines - 1);
      emit(h, rec, len);
      emit(h, "\n", 1);
      if (advance == kPage) emit(h, "\f", 1);
      else if (advance > 1) emit_repeat(h, '\n', lines - 1);
      return;
    }
    default:  // print file
      if (advance == -kPage) emit(h, "\f", 1);
      else if (advance < 0) emit_repeat(h, '\n', -static_cast<long>(advance));
      emit(h, rec, len);
      if (advance == kPage) emit(h, "\f", 1);
      else if (advance > 0) emit_repeat(h, '\n', advance);
      return;
  }
}

int do_write(SeqHandle &h, const char *rec, int length, int advance) {
  if (!writing(h)) return kModeClash;
  if (h.failed != kOk) return h.failed;
  if (length < 0 || static_cast<uint32_t>(length) > h.max) return kRecChanged;
  encode(h, rec, static_cast<uint32_t>(length), advance);
  if (h.out.size() < h.block) return kOk;
  int err = flush_out(h);
  if (err != kOk) h.failed = err;
  return err;
}

int do_read(SeqHandle &h, char *rec, uint32_t &length) {
  if (writing(h)) return kModeClash;
  if (!h.positioned) return kUndefRecord;
  off_t at = -1;
  int err = read_record(h.in, h.rkind, h.max, rec, length, at);
  if (err != kOk) {
    // At the end or after damage there is no next record (then 9).
    h.positioned = false;
    h.last_at = -1;
    return err;
  }
  h.last_at = at;
  h.last_len = length;
  return kOk;
}

int do_rewrite(SeqHandle &h, const char *rec, int length) {
  if (h.access != 2) return kModeClash;
  if (!h.regular) return kNoSupport;
  if (h.last_at < 0) return kUndefRecord;
  if (length < 0 || (length != 0 && static_cast<uint32_t>(length) != h.last_len)) return kRecChanged;
  uint32_t n = h.last_len;
  size_t done = 0;
  while (done < n) {
    ssize_t w = pwrite(h.fd, rec + done, n - done, h.last_at + static_cast<off_t>(done));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return w == 0 ? kDiskFull : errno_to_err(errno);
    done += static_cast<size_t>(w);
  }
  // The buffer may hold the old bytes.
  Reader &r = h.in;
  for (uint32_t i = 0; i < n; ++i) {
    off_t at = h.last_at + static_cast<off_t>(i);
    if (at >= r.base && at < r.base + static_cast<off_t>(r.len)) r.buf[static_cast<size_t>(at - r.base)] = rec[i];
  }
  return kOk;
}

int do_seek(SeqHandle &h, long offset, int origin) {
  if (!h.regular) return kNoSupport;
  off_t from = 0;
  if (origin == 1) {
    from = writing(h) ? lseek(h.fd, 0, SEEK_CUR) + static_cast<off_t>(h.out.size()) : h.in.offset();
  } else if (origin == 2) {
    int err = writing(h) ? flush_out(h) : kOk;
    if (err != kOk) return err;
    struct stat st;
    if (fstat(h.fd, &st) != 0) return errno_to_err(errno);
    from = st.st_size;
  } else if (origin != 0) {
    return kParamErr;
  }
  off_t to = from + offset;
  h.last_at = -1;
  if (writing(h)) {
    int err = flush_out(h);
    if (err != kOk) return err;
    if (to >= 0 && lseek(h.fd, to, SEEK_SET) < 0) return errno_to_err(errno);
    return kOk;
  }
  // Before the start there is no position: the next read gives 9.
  h.positioned = to >= 0;
  h.in.reset(to >= 0 ? to : 0);
  return kOk;
}

// Parses the make text: "max,kind byte,block" or "a,b".
bool valid_make_text(const char *text) {
  char *end = nullptr;
  errno = 0;
  std::strtoul(text, &end, 10);
  if (end == text || errno || (*end != ',' && *end != 0)) return false;
  if (*end == 0) return true;
  const char *p = end + 1;
  unsigned char k = static_cast<unsigned char>(*p);
  if (k >= 0xFC) {
    ++p;
    if (*p == 0) return true;
    if (*p != ',') return false;
    ++p;
  }
  std::strtoul(p, &end, 10);
  return end != p && !errno && *end == 0;
}

int make_impl(const char *name, const char *params) {
  if (!name || !*name || !params || !valid_make_text(params)) return kParamErr;
  struct stat st;
  // A device or a named pipe is there already; opening one to truncate it
  // could wait for a peer.
  if (stat(name, &st) == 0 && !S_ISREG(st.st_mode)) return kOk;
  if (rs_in_use(name)) return kFileLocked;
  int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return errno_to_err(errno);
  if (close(fd) != 0) return errno_to_err(errno);
  return kOk;
}

int open_file(SeqHandle &h, const char *name) {
  bool device = (h.mode & kDevice) != 0;
  int flags = O_CLOEXEC;
  switch (h.access) {
    case 0: flags |= O_RDONLY; break;
    case 2: flags |= O_RDWR; break;
    case 3: flags |= (device ? O_WRONLY : O_RDWR) | O_APPEND; break;
    default: flags |= device ? O_WRONLY : O_RDWR; break;
  }
  int fd = open(name, flags);
  if (fd < 0 && errno == EACCES && (flags & O_ACCMODE) == O_RDWR && h.access != 2)
    fd = open(name, (flags & ~O_ACCMODE) | O_WRONLY);  // write-only files
  if (fd < 0) return errno_to_err(errno);
  h.fd = fd;
  struct stat st;
  if (fstat(fd, &st) != 0) return errno_to_err(errno);
  if (S_ISDIR(st.st_mode)) return kMismatch;
  h.regular = !device && S_ISREG(st.st_mode);
  if (!h.regular) {
    if (h.access == 2) return kModeClash;
    return kOk;
  }
  int err = with_busy_retry(name, [&] { return rs_attach(h, fd, name, h.access == 1); });
  // Emptied only once the file is ours: another's exclusive open stays whole.
  if (err == kOk && h.access == 1 && ftruncate(fd, 0) != 0) err = errno_to_err(errno);
  return err;
}

int open_impl(SeqHandle &h, const char *name, const char *command, int &os_error) {
  if (command) {
    if (h.access == 2) return kModeClash;
    h.pipe = true;
    h.regular = false;
    return pipe_start(command, h.access == 0, h.fd, h.child, os_error);
  }
  int err = open_file(h, name);
  if (err != kOk) os_error = errno;
  return err;
}

int close_impl(SeqHandle &h, int &internal) {
  internal = 0;
  int err = writing(h) ? flush_out(h) : kOk;
  if (err != kOk) internal = h.failed_errno;
  if (err == kOk && h.failed != kOk) {
    err = h.failed;
    internal = h.failed_errno;
  }
  if (h.pipe) {
    int status = 0;
    int e2 = pipe_finish(h.fd, h.child, h.access == 0, status);
    h.fd = -1;
    // A command that failed says more than the closed pipe it left.
    if (e2 != kOk) {
      err = e2;
      internal = status;
    }
    return err;
  }
  rs_detach(h, h.fd);
  h.fd = -1;
  return err;
}

// Records of the file, read through the handle's descriptor with a reader
// of its own (another descriptor's close would drop the file's locks).
int count_records(SeqHandle &h, long &count) {
  if (!h.regular) return kNoSupport;
  if (writing(h)) {
    int err = flush_out(h);
    if (err != kOk) return err;
  }
  Reader r;
  r.fd = h.fd;
  r.buf.resize(65536);
  kvec<char> rec(h.max + 1);
  count = 0;
  for (;;) {
    uint32_t len = 0;
    off_t at = 0;
    int err = read_record(r, h.rkind, h.max, rec.data(), len, at);
    if (err == kNotFound) return kOk;
    if (err != kOk) return err == kSysError && errno == EBADF ? kNoSupport : err;
    ++count;
  }
}

int info_impl(SeqHandle &h, int mode, char *out, size_t size) {
  switch (mode) {
    case -1:
      std::snprintf(out, size, "%u,%u,%d", h.max, h.rkind == kFixed ? h.max : 0u, h.rkind);
      return kOk;
    case -4: {
      long count = 0;
      int err = count_records(h, count);
      if (err == kOk) std::snprintf(out, size, "%ld", count);
      return err;
    }
    case -12: {
      struct stat st;
      if (!h.regular) return kNoSupport;
      if (fstat(h.fd, &st) != 0) return errno_to_err(errno);
      std::snprintf(out, size, "%lu", static_cast<unsigned long>(st.st_ino));
      return kOk;
    }
    default: return kParamErr;
  }
}

}  // namespace

void seq_sync(RsHandle &base, bool to_disk) {
  SeqHandle &h = static_cast<SeqHandle &>(base);
  if (writing(h) && h.failed == kOk) {
    int err = flush_out(h);
    if (err != kOk) h.failed = err;
  }
  if (to_disk && h.regular) (void)fdatasync(h.fd);
}

}  // namespace keldra

using namespace keldra;

extern "C" {

KELDRA_API int As_make(const char *name, const char *params) {
  if (keldra::remote::name(name)) return keldra::remote::As_make(name, params);
  clear_error();
  int err = guard([&] { return make_impl(name, params); }, static_cast<int>(kNoMemory));
  return err == kOk ? 1 : fail(err, errno);
}

// kind -1 fixed, -2 variable, -3 line sequential, -4 print; padding -1 for
// none (fixed records shorter than max are padded with it, else blanks);
// pipe: a command to run through the shell, or null; flags: accepted.
KELDRA_API void *As_open(const char *name, int mode, int max, int kind, int block, int padding, int64_t pipe,
                         int flags) {
  if (keldra::remote::name(name)) return keldra::remote::As_open(name, mode, max, kind, block, padding, pipe, flags);
  (void)flags;
  clear_error();
  const char *command = reinterpret_cast<const char *>(static_cast<intptr_t>(pipe));
  if ((!name || !*name) && !command) return fail_null(kParamErr);
  if (max < 1 || static_cast<uint32_t>(max) > kMaxSeqRecord || kind < kPrint || kind > kFixed)
    return fail_null(kParamErr);
  if (handle_limit_reached()) return fail_null(kTooManyFiles);
  std::unique_ptr<SeqHandle, KDeleter> h(knew<SeqHandle>("Keldra sequential handle"));
  if (!h) return fail_null(kNoMemory);
  h->kind = RsKind::kSequential;
  h->mode = mode;
  h->access = mode & kModeMask;
  h->exclusive = (mode & kExclusive) != 0;
  h->rkind = kind;
  h->max = static_cast<uint32_t>(max);
  h->padding = padding >= 0 && padding < 256 ? padding : -1;
  // Read at every open: the lock files of the runtime set it to 0 for one.
  long size = block > 0 ? block : seq_default_block();
  h->block = static_cast<size_t>(size);
  int os_error = 0;
  int err = guard(
      [&] {
        h->name = name ? name : command;
        h->in.buf.resize(h->block > kMinReadBuffer ? h->block : kMinReadBuffer);
        h->out.reserve(h->block);
        return open_impl(*h, name, command, os_error);
      },
      static_cast<int>(kNoMemory));
  h->in.fd = h->fd;
  h->in.seekable = h->regular;
  if (err == kOk) err = rs_register(h.get());
  if (err != kOk) {
    if (h->pipe && h->fd >= 0) {
      int status = 0;
      (void)pipe_finish(h->fd, h->child, h->access == 0, status);
    } else if (h->shared) {
      rs_detach(*h, h->fd);
    } else {
      rs_discard_fd(h->fd);
    }
    return fail_null(err, os_error);
  }
  return h.release();
}

// mode 0x400 (the spool file, without page eject): the library writes no
// page eject at close in any mode.
KELDRA_API int As_close(void *handle, int mode) {
  if (keldra::remote::handle(handle)) return keldra::remote::As_close(handle, mode);
  (void)mode;
  SeqHandle *h = seq(handle);
  if (!h) return fail(kParamErr);
  rs_forget(h);
  int internal = 0;
  int err = close_impl(*h, internal);
  kdelete(h);
  return err == kOk ? ok() : fail(err, internal);
}

KELDRA_API int As_read(void *handle, char *record) {
  if (keldra::remote::handle(handle)) return keldra::remote::As_read(handle, record);
  SeqHandle *h = seq(handle);
  if (!h) return fail(kNotFound);
  if (!record) return fail(kParamErr);
  uint32_t length = 0;
  int err = do_read(*h, record, length);
  if (err != kOk) return fail(err, err == kSysError ? errno : 0);
  clear_error();
  return static_cast<int>(length) + 1;
}

KELDRA_API int As_write(void *handle, char *record, int length, int advance) {
  if (keldra::remote::handle(handle)) return keldra::remote::As_write(handle, record, length, advance);
  SeqHandle *h = seq(handle);
  if (!h || (!record && length > 0)) return fail(kParamErr);
  int err = guard([&] { return do_write(*h, record, length, advance); }, static_cast<int>(kNoMemory));
  return err == kOk ? ok() : fail(err, h->failed_errno);
}

KELDRA_API int As_rewrite(void *handle, char *record, int length) {
  if (keldra::remote::handle(handle)) return keldra::remote::As_rewrite(handle, record, length);
  SeqHandle *h = seq(handle);
  if (!h || !record) return fail(kParamErr);
  int err = do_rewrite(*h, record, length);
  return err == kOk ? ok() : fail(err);
}

KELDRA_API int As_remove(const char *name) {
  if (keldra::remote::name(name)) return keldra::remote::As_remove(name);
  clear_error();
  if (!name) return fail(kParamErr);
  int err = guard([&] { return rs_remove(name); }, static_cast<int>(kNoMemory));
  return err == kOk ? 1 : fail(err, errno);
}

KELDRA_API int As_rename(const char *old_name, const char *new_name) {
  if (keldra::remote::name(old_name)) return keldra::remote::As_rename(old_name, new_name);
  clear_error();
  if (!old_name || !new_name) return fail(kParamErr);
  int err = guard([&] { return rs_rename(old_name, new_name); }, static_cast<int>(kNoMemory));
  return err == kOk ? 1 : fail(err, errno);
}

KELDRA_API int As_copy(const char *source, const char *target) {
  if (keldra::remote::name(source)) return keldra::remote::As_copy(source, target);
  clear_error();
  if (!source || !target) return fail(kParamErr);
  int err = rs_copy(source, target);
  return err == kOk ? 1 : fail(err, errno);
}

// offset in bytes from origin 0 the start, 1 the current position, 2 the
// end; 1 on success (also for a seek before the start, which leaves no
// position), 0 on failure (17 for a device or a command).
KELDRA_API long As_seek(void *handle, long offset, int origin) {
  if (keldra::remote::handle(handle)) return keldra::remote::unsupported();
  SeqHandle *h = seq(handle);
  if (!h) return fail(kParamErr);
  int err = do_seek(*h, offset, origin);
  return err == kOk ? ok() : fail(err);
}

// mode -1 "max,min,kind", -4 the record count, -12 the file id, as text
// into result (value bytes; 64 when value is 0 or less).
KELDRA_API int As_info(void *handle, int mode, void *result, long value) {
  if (keldra::remote::handle(handle)) return keldra::remote::unsupported();
  SeqHandle *h = seq(handle);
  if (!h || !result) return fail(kParamErr);
  size_t size = value > 0 ? static_cast<size_t>(value) : 64;
  int err = guard([&] { return info_impl(*h, mode, static_cast<char *>(result), size); }, static_cast<int>(kNoMemory));
  return err == kOk ? ok() : fail(err);
}

}  // extern "C"
