// The statistics file a run sends: its content, its gzip copy, its removal.
#include "uploader/internal/statistics/statistics.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>

#include "uploader/internal/utils/utils.h"

namespace orxsfw::statistics {

using utils::PathError;

namespace {

constexpr size_t kChunk = 64 * 1024;

// A descriptor closed on every way out unless closed explicitly first.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Closes now and returns close's errno, or 0.
  int Close() {
    int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

// Writes all of buf; returns errno, or 0.
int WriteAll(int fd, const unsigned char* buf, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, buf, n);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return errno;
    buf += w;
    n -= static_cast<size_t>(w);
  }
  return 0;
}

// A gzip writer onto a descriptor: one member, header without name and
// with time 0. Close writes the rest of the stream and the trailer.
class GzipWriter {
 public:
  GzipWriter(int fd, std::string path) : fd_(fd), path_(std::move(path)) {
    memset(&zs_, 0, sizeof zs_);
    memset(&header_, 0, sizeof header_);
    header_.os = 255;  // "unknown": the member does not depend on the host
    ok_ = deflateInit2(&zs_, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) == Z_OK &&
          deflateSetHeader(&zs_, &header_) == Z_OK;
  }
  ~GzipWriter() {
    if (ok_) deflateEnd(&zs_);
  }
  GzipWriter(const GzipWriter&) = delete;
  GzipWriter& operator=(const GzipWriter&) = delete;

  Failure Write(const unsigned char* data, size_t n) { return Deflate(data, n, Z_NO_FLUSH); }
  Failure Close() {
    if (closed_) return std::nullopt;
    closed_ = true;
    return Deflate(nullptr, 0, Z_FINISH);
  }

 private:
  Failure Deflate(const unsigned char* data, size_t n, int flush) {
    if (!ok_) return "gzip: cannot start the compressor";
    zs_.next_in = const_cast<unsigned char*>(data);
    zs_.avail_in = static_cast<uInt>(n);
    unsigned char out[kChunk];
    for (;;) {
      zs_.next_out = out;
      zs_.avail_out = sizeof out;
      int rc = deflate(&zs_, flush);
      if (rc == Z_STREAM_ERROR) return "gzip: compressor failure";
      size_t have = sizeof out - zs_.avail_out;
      if (have > 0) {
        if (int e = WriteAll(fd_, out, have)) return PathError("write", path_, e);
      }
      if (flush == Z_FINISH ? rc == Z_STREAM_END : zs_.avail_out != 0) break;
    }
    return std::nullopt;
  }

  int fd_;
  std::string path_;
  z_stream zs_;
  gz_header header_;
  bool ok_ = false;
  bool closed_ = false;
};

}  // namespace

Failure StatsFile::GetContent() {
  struct stat st;
  if (::stat(PathRaw.c_str(), &st) != 0 && errno == ENOENT) return PathError("stat", PathRaw, ENOENT);
  if (Compressed) {
    if (Failure f = Compress()) return f;
  }
  return Read();
}

Failure StatsFile::Compress() {
  PathCompressed = PathRaw + ".gz";
  Fd raw(::open(PathRaw.c_str(), O_RDONLY | O_CLOEXEC));
  if (raw.get() < 0) return PathError("open", PathRaw, errno);
  Fd gz(::open(PathCompressed.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (gz.get() < 0) return PathError("open", PathCompressed, errno);
  Failure result;
  {
    GzipWriter writer(gz.get(), PathCompressed);
    unsigned char buf[kChunk];
    for (;;) {
      ssize_t n = ::read(raw.get(), buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        result = PathError("read", PathRaw, errno);
        break;
      }
      if (n == 0) break;
      if ((result = writer.Write(buf, static_cast<size_t>(n)))) break;
    }
    // The trailer and the file's close are part of a whole copy: a copy
    // that could not be finished is not sent as if it were whole.
    Failure closed = writer.Close();
    if (!result) result = closed;
  }
  int e = gz.Close();
  if (!result && e != 0) result = PathError("close", PathCompressed, e);
  raw.Close();
  return result;
}

Failure StatsFile::Read() {
  const std::string& path = Compressed ? PathCompressed : PathRaw;
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return PathError("open", path, errno);
  Content.clear();
  unsigned char buf[kChunk];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return PathError("read", path, errno);
    if (n == 0) break;
    Content.insert(Content.end(), buf, buf + n);
  }
  return std::nullopt;
}

Failure StatsFile::Cleanup() {
  if (::unlink(PathRaw.c_str()) != 0) return PathError("remove", PathRaw, errno);
  if (!Compressed) return std::nullopt;
  PathCompressed = PathRaw + ".gz";
  if (::unlink(PathCompressed.c_str()) != 0) return PathError("remove", PathCompressed, errno);
  return std::nullopt;
}

}  // namespace orxsfw::statistics
