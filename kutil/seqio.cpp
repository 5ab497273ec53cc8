// Sequential files, record forms, the rejected-record file and the
// progress line.
#include "kutil/internal/seqio.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <new>

#include "keldra/k5.h"
#include "kelmo/filename.h"
#include "kelmo/ftable.h"
#include "kutil/internal/driver.h"

namespace kutil {

// The size from the environment is rounded up to a power of two: 5000 gives 8192, and the doubling
// stops at 0x40000000. Zero, a negative number or text that strtol reads as 0 gives 0, which makes
// SeqFile work without a buffer.
long seq_buffer_size() {
  const char *v = getenv("A_SEQ_DEFAULT_BLOCK_SIZE");
  if (!v) return 4096;
  long n = strtol(v, nullptr, 10);
  if (n <= 0) return 0;
  long size = 1;
  while (size < n && size < 0x40000000L) size <<= 1;
  return size;
}

// Releases the descriptor without writing what is still in buf_. A writer must call close(), which
// writes that tail and reports whether it got out.
SeqFile::~SeqFile() {
  if (fd_ >= 0) ::close(fd_);
}

// An empty buf_ is the sign for unbuffered work that read(), write() and close() test, so a size
// of 0 succeeds with nothing allocated.
bool SeqFile::alloc(long size) {
  buf_.clear();
  if (size <= 0) return true;
  try {
    buf_.resize(static_cast<size_t>(size));
  } catch (const std::bad_alloc &) {
    fputs("kutil: out of memory allocating file buffer\n", stderr);
    return false;
  }
  return true;
}

bool SeqFile::open_read(const char *name, bool direct) {
  fd_ = ::open(name, O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return false;
  writing_ = false;
  at_ = end_ = 0;
  eof_ = false;
  if (!alloc(direct ? 0 : seq_buffer_size())) {
    ::close(fd_);
    fd_ = -1;
    // Set after ::close, which may change errno itself, so that the caller finds the memory
    // failure there.
    errno = ENOMEM;
    return false;
  }
  return true;
}

bool SeqFile::open_write(const char *name, bool direct) {
  fd_ = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) return false;
  writing_ = true;
  at_ = 0;
  if (!alloc(direct ? 0 : seq_buffer_size())) {
    ::close(fd_);
    fd_ = -1;
    errno = ENOMEM;
    return false;
  }
  return true;
}

namespace {

// Loops until n bytes are in or the input ends, so a count below n means end of file and not
// merely a short read from a pipe. SeqFile::read relies on this to set eof_.
long read_fully(int fd, unsigned char *p, long n) {
  long done = 0;
  while (done < n) {
    ssize_t got = ::read(fd, p + done, static_cast<size_t>(n - done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += got;
  }
  return done;
}

bool write_fully(int fd, const unsigned char *p, long n) {
  return n == 0 || local_os_write(fd, p, n) == n;
}

}  // namespace

long SeqFile::read(void *buffer, long n) {
  auto *out = static_cast<unsigned char *>(buffer);
  long got;
  if (buf_.empty()) {
    got = read_fully(fd_, out, n);
  } else {
    got = 0;
    while (got < n) {
      if (at_ == end_) {
        // After a short fill the descriptor isn't read again; on a terminal another read would
        // wait for more input.
        if (eof_) break;
        long r = read_fully(fd_, buf_.data(), static_cast<long>(buf_.size()));
        if (r < 0) return -1;
        at_ = 0;
        end_ = r;
        if (r < static_cast<long>(buf_.size())) eof_ = true;
        // Reached when the file's length is a multiple of the buffer size: the fill before was
        // full, so the end shows up as an empty one.
        if (r == 0) break;
      }
      long take = end_ - at_ < n - got ? end_ - at_ : n - got;
      memcpy(out + got, buf_.data() + at_, static_cast<size_t>(take));
      at_ += take;
      got += take;
    }
  }
  if (got > 0) consumed_ += got;
  return got;
}

bool SeqFile::write(const void *buffer, long n) {
  auto *in = static_cast<const unsigned char *>(buffer);
  if (buf_.empty()) return write_fully(fd_, in, n);
  const long size = static_cast<long>(buf_.size());
  while (n > 0) {
    long take = size - at_ < n ? size - at_ : n;
    memcpy(buf_.data() + at_, in, static_cast<size_t>(take));
    at_ += take;
    in += take;
    n -= take;
    // A full buffer goes out at once, so at_ is below size when the loop starts over and take is
    // at least 1.
    if (at_ == size) {
      if (!write_fully(fd_, buf_.data(), size)) return false;
      at_ = 0;
    }
  }
  return true;
}

bool SeqFile::close() {
  bool ok = true;
  if (fd_ < 0) return true;
  if (writing_ && !buf_.empty() && at_ > 0) ok = write_fully(fd_, buf_.data(), at_);
  at_ = 0;
  // Some file systems report a delayed write error only here, so the result counts as much as that
  // of the last write.
  if (::close(fd_) != 0) ok = false;
  fd_ = -1;
  buf_.clear();
  buf_.shrink_to_fit();
  return ok;
}

// Without big the four bytes are copied in the machine's own order. With big they go high byte
// first, in four bytes if wide and otherwise in two, which hold lengths up to 65535: 320 becomes
// 01 40.
void encode_length(const SeqForm &form, uint32_t n, unsigned char *out) {
  if (!form.big) {
    memcpy(out, &n, 4);
  } else if (form.wide) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(n >> (24 - 8 * i));
  } else {
    out[0] = static_cast<unsigned char>(n >> 8);
    out[1] = static_cast<unsigned char>(n);
  }
}

uint32_t decode_length(const SeqForm &form, const unsigned char *in) {
  uint32_t n = 0;
  if (!form.big) {
    memcpy(&n, in, 4);
  } else if (form.wide) {
    for (int i = 0; i < 4; ++i) n = n << 8 | in[i];
  } else {
    n = static_cast<uint32_t>(in[0]) << 8 | in[1];
  }
  return n;
}

// Text records get a newline, variable ones a length prefix. The last form ignores len and writes
// fixed bytes, so rec must have that many.
bool SeqForm::write(SeqFile &out, const unsigned char *rec, long len, long fixed) const {
  if (text) {
    static const unsigned char nl = '\n';
    return out.write(rec, len) && out.write(&nl, 1);
  }
  if (var) {
    unsigned char p[4];
    encode_length(*this, static_cast<uint32_t>(len), p);
    return out.write(p, prefix()) && out.write(rec, len);
  }
  return out.write(rec, fixed);
}

namespace {
Rejects g_rejects;
Progress g_progress;

void on_duplicate(K5DuplicateRecord *d) { g_rejects.reject(d->record, d->length); }

// The keys share the scale with the load, which takes the first of key_count + 1 equal parts. With
// two keys, key 0 half done gives (0 + 100 + 50) * 100 / 300 = 50 for a total of 100.
void on_progress(K5ProgressRecord *r) {
  if (!r->total) return;
  long double total = static_cast<long double>(r->total);
  long double pct = (r->key * total + total + static_cast<long double>(r->done)) * 100 /
                    ((r->key_count + 1) * total);
  g_progress.to(static_cast<long>(pct));
}
}  // namespace

Rejects &rejects() { return g_rejects; }

void Rejects::reset(const std::string &source, long max_record, bool store) {
  close();
  char name[1024];
  Areplace_filename_extension(name, source.c_str(), "rej", sizeof name);
  name_ = name;
  handle_ = -1;
  count_ = 0;
  // 65535 is the longest record a two-byte prefix can describe.
  wide_ = max_record >= 65536;
  store_ = store;
}

// Counts the record even when it isn't stored. The file is created at the first rejected record,
// so a run without duplicates makes none; handle_ is -1 until then and -2 once opening has failed,
// which stops further tries.
void Rejects::reject(const void *record, uint32_t length) {
  ++count_;
  if (!store_ || handle_ == -2) return;
  if (handle_ == -1) {
    handle_ = f_open(name_.c_str(), A_FOPEN_WRITE_NEW);
    if (handle_ < 0) {
      handle_ = -2;
      return;
    }
  }
  int fd = f_okay(handle_, 0);
  if (fd < 0) return;
  unsigned char p[4];
  SeqForm form;
  form.var = form.big = true;
  form.wide = wide_;
  encode_length(form, length, p);
  local_os_write(fd, p, form.prefix());
  local_os_write(fd, record, static_cast<long>(length));
  f_release(handle_);
}

void Rejects::report_and_close(FILE *out) {
  if (count_ > 0) {
    print_message(out, 1430, "%1 records with duplicate keys rejected\n", static_cast<long>(count_));
    if (handle_ >= 0) print_message(out, 1431, "rejected records stored in \"%1\"\n", name_.c_str());
  }
  close();
}

void Rejects::close() {
  if (handle_ >= 0) f_close(handle_);
  handle_ = -1;
}

void register_duplicate_callback(bool on) { k5_register_duplicate(on ? on_duplicate : nullptr); }

Progress &progress() { return g_progress; }

// Moves in steps of 2, printing a dot or, at multiples of 10, the number. From 0, a pct of 33
// prints up to 34; a later call with 33 or less adds nothing.
void Progress::to(long pct) {
  if (!on_) return;
  if (pct > 100) pct = 100;
  while (printed_ < pct) {
    printed_ += 2;
    if (printed_ % 10 == 0)
      fprintf(stderr, "%d%%", printed_);
    else
      fputc('.', stderr);
    dirty_ = true;
  }
}

void Progress::finish() {
  if (!on_) return;
  if (printed_ < 100) fputs("100%", stderr);
  fputc('\n', stderr);
  printed_ = 100;
  dirty_ = false;
}

// Ends a half-printed line so that a message can start on its own. printed_ stays, and the next
// dots go on from there.
void Progress::break_line() {
  if (on_ && dirty_) fputc('\n', stderr);
  dirty_ = false;
}

void Progress::newline() {
  fputc('\n', stderr);
  dirty_ = false;
}

void register_progress_callback(bool on) { k5_register_progress(on ? on_progress : nullptr); }

// The load's share of the scale that on_progress continues: with two keys a finished load stands
// at 33.
long bulk_percent(long long read, long long total, long keys) {
  if (total <= 0) return 100;
  return static_cast<long>(static_cast<long double>(read) * 100 / (static_cast<long double>(total) * (keys + 1)));
}

}  // namespace kutil
