// send_command: one request, the reply's header interpreted, and the
// bounded reader of the reply's data.
#include "client/internal/wire.h"

#include <time.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "client/include/remclnt/remclnt.h"
#include "kelmo/ags.h"
#include "kelmo/clock.h"
#include "kelmo/statusw.h"
#include "support/stdlib/internal/endian.h"

namespace remclnt {

long long monotonic_ms() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

namespace {

bool read_exact(AHandle conn, void *buffer, int n) {
  return n == 0 || AGS_read(conn, buffer, n, 0) == n;
}

// The socket failed or the reply made no sense: error words from the
// socket's last error.
int unexpected(AHandle conn) {
  int error = AGS_get_last_error(conn);
  errno = error;
  *Astdlib_f_errno() = REMCLNT_FERRNO;
  *Astdlib_f_int_errno() = error;
  *Astdlib_f_errmsg() = const_cast<char *>("Unexpected socket error");
  return -1;
}

// Requests up to this size are joined into one buffer before they go to
// the socket layer (every file request but large writes).
constexpr std::int64_t kJoinedRequest = 65535 - SRV_COMMAND_HEADER_SIZE;

struct JoinedRequest {
  std::vector<unsigned char> bytes;
  bool in_use = false;  // a request sent from inside the socket layer's callbacks takes the other path
};
JoinedRequest &joined_request() {
  thread_local JoinedRequest buffer;
  return buffer;
}

}  // namespace

namespace {

// The buffer of the reply being read on this thread. A reply read while
// another one is open (from a callback) reads straight from the socket.
struct ReplyBuffer {
  std::vector<unsigned char> bytes;
  bool in_use = false;
};
ReplyBuffer &reply_buffer() {
  thread_local ReplyBuffer buffer;
  return buffer;
}

}  // namespace

Reply::Reply(AHandle connection, std::int32_t count) : conn_(connection), left_(count > 0 ? count : 0) {
  ReplyBuffer &b = reply_buffer();
  if (left_ > 0 && !b.in_use) {
    if (b.bytes.size() < static_cast<std::size_t>(kBuffer)) b.bytes.resize(kBuffer);
    b.in_use = true;
    buffer_ = b.bytes.data();
  }
}

Reply::~Reply() {
  finish();
  if (buffer_) reply_buffer().in_use = false;
}

bool Reply::take(unsigned char *out, std::int32_t n) {
  std::int32_t have = buffered();
  if (have >= n) {
    std::memcpy(out, buffer_ + pos_, static_cast<std::size_t>(n));
    pos_ += n;
    return true;
  }
  if (have > 0) std::memcpy(out, buffer_ + pos_, static_cast<std::size_t>(have));
  pos_ = end_ = 0;
  out += have;
  n -= have;
  const std::int32_t unread = left_ - have;  // still with the socket layer
  if (!buffer_ || n > kBuffer) return read_exact(conn_, out, n);
  // Whatever of the reply is there already, and at least this field.
  std::int32_t want = AGS_read(conn_, nullptr, 0, 0);
  if (want < n) want = n;
  if (want > unread) want = unread;
  if (want > kBuffer) want = kBuffer;
  const int got = AGS_read(conn_, buffer_, want, 0);
  if (got < n) return false;
  end_ = got;
  std::memcpy(out, buffer_, static_cast<std::size_t>(n));
  pos_ = n;
  return true;
}

bool Reply::u8(std::uint8_t *value) { return bytes(value, 1, 1); }

bool Reply::u16(std::uint16_t *value) {
  unsigned char b[2];
  if (!bytes(b, sizeof b, 2)) return false;
  *value = kelmo::load_be16(b);
  return true;
}

bool Reply::u32(std::uint32_t *value) {
  unsigned char b[4];
  if (!bytes(b, sizeof b, 4)) return false;
  *value = kelmo::load_be32(b);
  return true;
}

bool Reply::bytes(void *buffer, std::size_t capacity, std::int32_t n) {
  if (failed_ || n < 0 || n > left_ || static_cast<std::size_t>(n) > capacity) return false;
  if (n > 0 && !take(static_cast<unsigned char *>(buffer), n)) {
    failed_ = true;
    left_ = 0;
    pos_ = end_ = 0;
    return false;
  }
  left_ -= n;
  return true;
}

std::int32_t Reply::some(void *buffer, std::size_t capacity) {
  std::int32_t n = left_;
  if (static_cast<std::size_t>(n) > capacity) n = static_cast<std::int32_t>(capacity);
  return bytes(buffer, capacity, n) ? n : 0;
}

bool Reply::finish() {
  if (failed_) return false;
  const std::int32_t unread = left_ - buffered();
  if (unread > 0 && AGS_trash(conn_, unread) != 0) failed_ = true;
  left_ = 0;
  pos_ = end_ = 0;
  return !failed_;
}

}  // namespace remclnt

extern "C" {

REMCLNT_API int send_command(AHandle conn, int code, const SrvCommandPiece *pieces, int count) {
  using namespace remclnt;
  if (auto *info = reinterpret_cast<ServerInfo *>(AGS_get_user_data(conn))) info->last_activity = os_time_stamp();  // every request stamps it

  std::int64_t total = 0;
  for (int i = 0; i < count; ++i) total += pieces[i].length;
  if (total < 0 || total > INT32_MAX) {
    set_interface_errno(REMCLNT_ESOCKET, 0);
    return -1;
  }
  unsigned char header[SRV_COMMAND_HEADER_SIZE];
  header[0] = static_cast<unsigned char>(code);
  kelmo::store_be32(header + 1, static_cast<std::uint32_t>(total));
  bool written;
  JoinedRequest &buffer = joined_request();
  if (total <= kJoinedRequest && !buffer.in_use) {
    // A request of one piece for the socket layer: one record in record
    // mode instead of one per piece, and one pass through the layer.
    std::vector<unsigned char> &joined = buffer.bytes;
    buffer.in_use = true;
    joined.assign(header, header + sizeof header);
    for (int i = 0; i < count; ++i) {
      const auto *p = static_cast<const unsigned char *>(pieces[i].data);
      if (pieces[i].length > 0) joined.insert(joined.end(), p, p + pieces[i].length);
    }
    const int n = static_cast<int>(joined.size());
    written = AGS_write(conn, joined.data(), n) == n;
    buffer.in_use = false;
    count = 0;
  } else {
    written = AGS_write(conn, header, sizeof header) == static_cast<int>(sizeof header);
  }
  for (int i = 0; written && i < count; ++i) {
    // The socket layer takes int lengths: larger pieces go in parts.
    const unsigned char *p = static_cast<const unsigned char *>(pieces[i].data);
    std::int64_t rest = pieces[i].length;
    while (written && rest > 0) {
      int part = rest > (1 << 30) ? (1 << 30) : static_cast<int>(rest);
      written = AGS_write(conn, p, part) == part;
      p += part;
      rest -= part;
    }
  }

  unsigned char word[4];
  if (!written || !read_exact(conn, word, 4)) {
    set_interface_errno(REMCLNT_ESOCKET, 0);
    return -1;
  }
  std::int32_t n = static_cast<std::int32_t>(kelmo::load_be32(word));
  if (auto *info = reinterpret_cast<ServerInfo *>(AGS_get_user_data(conn))) info->last_answer_ms = monotonic_ms();
  if (n >= 0) {
    unsigned char status[6];
    if (n < 6 || n > kMaxReply || !read_exact(conn, status, 6)) {
      // A success form without its status words, or one too large to
      // consume: the stream cannot be resynchronised.
      AGS_close_socket(conn);
      set_interface_errno(REMCLNT_ESOCKET, 0);
      return -1;
    }
    *Astdlib_f_errno() = static_cast<std::int16_t>(kelmo::load_be16(status));
    *Astdlib_f_int_errno() = static_cast<std::int32_t>(kelmo::load_be32(status + 2));
    return n - 6;
  }
  if (n != -1 && n >= -kMaxReply) {
    std::int32_t after = -n;  // bytes that follow the length
    unsigned char cls[2];
    if (after < 2 || !read_exact(conn, cls, 2)) return unexpected(conn);
    after -= 2;
    std::uint16_t word_class = kelmo::load_be16(cls);
    if (word_class == 1 && after >= 2) {
      unsigned char e[2];
      if (!read_exact(conn, e, 2)) return unexpected(conn);
      int value = kelmo::load_be16(e);
      *Astdlib_f_errno() = REMCLNT_FERRNO;
      *Astdlib_f_int_errno() = value;
      errno = value;
      AGS_trash(conn, after - 2);
      return -1;
    }
    if (word_class == 2 && after >= 6) {
      unsigned char e[6];
      if (!read_exact(conn, e, 6)) return unexpected(conn);
      short f = static_cast<std::int16_t>(kelmo::load_be16(e));
      long i = static_cast<std::int32_t>(kelmo::load_be32(e + 2));
      if (f == REMCLNT_FERRNO) set_interface_errno(static_cast<int>(i), 0);
      *Astdlib_f_errno() = f;
      *Astdlib_f_int_errno() = i;
      AGS_trash(conn, after - 6);
      return -1;
    }
    AGS_trash(conn, after);
    return unexpected(conn);
  }
  // -1, or an error form too long to be real.
  if (n != -1) AGS_close_socket(conn);
  return unexpected(conn);
}

}  // extern "C"
