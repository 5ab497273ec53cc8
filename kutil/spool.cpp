// Spool volumes of -rebuild -s.
#include "kutil/internal/spool.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "kutil/internal/driver.h"

namespace kutil {

namespace {

// An error after some bytes went out returns their count, and -1 is left for when none did. So
// flush() can take a block cut short as the end of the volume: 3000 of 8192 written returns 3000,
// and the rest goes to the next volume.
long write_some(int fd, const unsigned char *p, long n) {
  long done = 0;
  while (done < n) {
    ssize_t w = ::write(fd, p + done, static_cast<size_t>(n - done));
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return done ? done : -1;
    if (w == 0) break;
    done += w;
  }
  return done;
}

long read_some(int fd, unsigned char *p, long n) {
  long done = 0;
  while (done < n) {
    ssize_t r = ::read(fd, p + done, static_cast<size_t>(n - done));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return done ? done : -1;
    if (r == 0) break;
    done += r;
  }
  return done;
}

// The casts come before the shifts because a byte of 0x80 or more shifted by 24 would overflow an
// int.
uint32_t be32(const unsigned char *p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

}  // namespace

// One block serves as write buffer, read buffer and place to build headers. All volumes use the
// same name, the user changing what is mounted there.
Spool::Spool(std::string name, long volume_size)
    : name_(std::move(name)), volume_size_(volume_size), block_(kSpoolBlock) {}

Spool::~Spool() { close_volume(); }

void Spool::close_volume() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool Spool::begin_writing(uint32_t id) {
  id_ = id;
  volumes_ = 0;
  cursor_ = 0;
  return open_write();
}

bool Spool::open_write() {
  // From the second volume on, looks at what is there before O_TRUNC wipes it. The mark with this
  // run's identifier in bytes 6 to 9 means a volume already written, so it is refused; a file that
  // can't be opened has nothing to protect.
  if (volumes_ > 0) {
    int fd = ::open(name_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      unsigned char head[1024];
      long got = read_some(fd, head, sizeof head);
      ::close(fd);
      if (got >= 10 && memcmp(head, "KSPL", 4) == 0 && be32(head + 6) == id_) {
        fputs(msg(1027, "You used that volume already!\n"), stderr);
        return false;
      }
    }
  }
  fd_ = ::open(name_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    perror(name_.c_str());
    return false;
  }
  int number = volumes_ + 1;
  // When flush() calls, the block holds record bytes not yet written. The header is built over the
  // first ten, which are put back afterwards; the rest of the header block is whatever the buffer
  // held, and open_read() doesn't look at it.
  unsigned char saved[10];
  memcpy(saved, block_.data(), sizeof saved);
  memcpy(block_.data(), "KSPL", 4);
  block_[4] = static_cast<unsigned char>(number >> 8);
  block_[5] = static_cast<unsigned char>(number);
  for (int i = 0; i < 4; ++i) block_[6 + i] = static_cast<unsigned char>(id_ >> (24 - 8 * i));
  long n = volume_size_ < kSpoolBlock ? volume_size_ : kSpoolBlock;
  long w = write_some(fd_, block_.data(), n);
  memcpy(block_.data(), saved, sizeof saved);
  if (w < kSpoolBlock) {
    perror(name_.c_str());
    close_volume();
    return false;
  }
  // Set after the header is out, so a failed try leaves the number for the next one.
  volumes_ = number;
  // The header block counts against the volume's size.
  bytes_ = w;
  return true;
}

// Writes the block, mounting the next volume first if none is open. A true result doesn't mean an
// empty block: what didn't fit stays at its front, with cursor_ behind it.
bool Spool::flush() {
  if (cursor_ == 0) return true;
  if (fd_ < 0) {
    if (run().quiet) end_run(99);
    print_message(stderr, 1028, "\nEnd of media on spool file #%1, mount next volume\n", static_cast<int>(volumes_));
    while (fd_ < 0) {
      if (!ask_yes_no(msg(1025, "Type 'Y' to continue, 'N' to abort: "), -1)) {
        fputs(msg(1026, "*** Aborted ***\n"), stderr);
        return false;
      }
      // The result isn't needed: a refused volume leaves fd_ negative and the question is asked
      // again.
      open_write();
    }
  }
  // With a volume size of 20000, the header and one block leave 3616 bytes. The next block is
  // split there, and its other 4576 bytes move to the front for the following volume.
  long room = volume_size_ - bytes_;
  long n = room < kSpoolBlock ? room : kSpoolBlock;
  long w = n > 0 ? write_some(fd_, block_.data(), n) : 0;
  if (w < 0) {
    perror(name_.c_str());
    return false;
  }
  bytes_ += w;
  if (w < cursor_) {
    // The volume is full: what is left waits for the next one.
    close_volume();
    memmove(block_.data(), block_.data() + w, static_cast<size_t>(kSpoolBlock - w));
    cursor_ -= w;
    return true;
  }
  cursor_ = 0;
  return true;
}

bool Spool::put(const unsigned char *p, long n) {
  while (n > 0) {
    // If the volume had no room at all, the block is still full after flush() and take is 0. The
    // test below then calls flush() again, which asks for the next volume.
    long take = kSpoolBlock - cursor_ < n ? kSpoolBlock - cursor_ : n;
    memcpy(block_.data() + cursor_, p, static_cast<size_t>(take));
    cursor_ += take;
    p += take;
    n -= take;
    if (cursor_ == kSpoolBlock && !flush()) return false;
  }
  return true;
}

// The length goes first in two bytes, high byte first. A length of 0 is the end mark, so a record
// must have at least one byte.
bool Spool::put_record(const unsigned char *rec, uint16_t len) {
  unsigned char p[2] = {static_cast<unsigned char>(len >> 8), static_cast<unsigned char>(len)};
  return put(p, 2) && put(rec, len);
}

bool Spool::finish_writing() {
  static const unsigned char zero[2] = {0, 0};
  if (!put(zero, 2)) return false;
  // The last block is written whole, over as many volumes as it takes.
  if (cursor_ > 0) {
    memset(block_.data() + cursor_, 0, static_cast<size_t>(kSpoolBlock - cursor_));
    cursor_ = kSpoolBlock;
  }
  while (cursor_ > 0)
    if (!flush()) return false;
  close_volume();
  return true;
}

// With restart the identifier is cleared and the first volume accepted supplies it. Without it,
// volumes must carry the identifier already known, as when a spool just written is read back.
void Spool::begin_reading(bool restart) {
  close_volume();
  volumes_ = 0;
  cursor_ = end_ = 0;
  if (restart) id_ = 0;
}

bool Spool::open_read() {
  fd_ = ::open(name_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) {
    perror(name_.c_str());
    return false;
  }
  // Counted first so that the header can be compared with the number expected; a refusal below
  // takes it back.
  ++volumes_;
  long n = volume_size_ < kSpoolBlock ? volume_size_ : kSpoolBlock;
  long got = read_some(fd_, block_.data(), n);
  bool ok = false;
  if (got != kSpoolBlock || block_[0] != 'K' || block_[3] != 'L') {
    fputs(msg(1021, "\nThat's not a spool volume!\n"), stderr);
  } else if (id_ != 0 && be32(block_.data() + 6) != id_) {
    fputs(msg(1022, "\nThat volume is for a different file!\n"), stderr);
  } else if ((block_[4] << 8 | block_[5]) != volumes_) {
    char have[16], want[16];
    snprintf(have, sizeof have, "%d", block_[4] << 8 | block_[5]);
    snprintf(want, sizeof want, "%d", volumes_);
    emsg(1023, "\nThat's volume %1, please mount volume %2\n", 2, have, want);
  } else {
    ok = true;
  }
  if (!ok) {
    close_volume();
    --volumes_;
    return false;
  }
  if (id_ == 0) id_ = be32(block_.data() + 6);
  bytes_ = got;
  // The header isn't record data. Equal positions make the next get() call fill() for the block
  // after it.
  cursor_ = end_ = 0;
  return true;
}

bool Spool::mount_first() {
  while (fd_ < 0) {
    if (run().quiet) end_run(99);
    fputs(msg(1045, "Please insure that volume 1 of the spool file is mounted\n"), stderr);
    if (!ask_yes_no(msg(1046, "Type 'Y' when ready, 'N' to abort: "), -1)) {
      fputs(msg(1026, "*** Aborted ***\n"), stderr);
      return false;
    }
    open_read();
  }
  return true;
}

// Gets the next piece of data, which is shorter than a block where the writer split one at a
// volume's end. An exhausted volume is closed and the next asked for; the outer loop then reads
// from it, as open_read() has taken in just its header.
bool Spool::fill() {
  for (;;) {
    if (fd_ >= 0) {
      long room = volume_size_ - bytes_;
      long n = room < kSpoolBlock ? room : kSpoolBlock;
      long got = n > 0 ? read_some(fd_, block_.data(), n) : 0;
      if (got < 0) {
        perror(name_.c_str());
        return false;
      }
      if (got > 0) {
        bytes_ += got;
        cursor_ = 0;
        end_ = got;
        return true;
      }
      close_volume();
    }
    if (run().quiet) end_run(99);
    print_message(stderr, 1024, "\nEnd of media on spool file, mount volume %1\n", static_cast<int>(volumes_ + 1));
    while (fd_ < 0) {
      if (!ask_yes_no(msg(1025, "Type 'Y' to continue, 'N' to abort: "), -1)) {
        fputs(msg(1026, "*** Aborted ***\n"), stderr);
        return false;
      }
      open_read();
    }
  }
}

// Goes on across blocks and volumes until n bytes are passed, so a record may be split anywhere,
// even inside its length. A null p skips the bytes without copying.
bool Spool::get(unsigned char *p, long n) {
  while (n > 0) {
    if (cursor_ == end_ && !fill()) return false;
    long take = end_ - cursor_ < n ? end_ - cursor_ : n;
    if (p) memcpy(p, block_.data() + cursor_, static_cast<size_t>(take));
    if (p) p += take;
    cursor_ += take;
    n -= take;
  }
  return true;
}

// Returns the length, 0 at the end mark, -1 if the data can't be got, or -2 for a record longer
// than cap. In that last case its bytes are skipped first, so the next call starts at the
// following record's length.
long Spool::get_record(unsigned char *rec, long cap) {
  unsigned char p[2];
  if (!get(p, 2)) return -1;
  long len = p[0] << 8 | p[1];
  if (len == 0) return 0;
  if (len > cap) return get(nullptr, len) ? -2 : -1;
  return get(rec, len) ? len : -1;
}

}  // namespace kutil
