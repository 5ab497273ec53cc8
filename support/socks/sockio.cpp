// Moving bytes between connections and their sockets: buffered writes and
// flushes, reads (counted, peeked, by line), discards, waits, the two event
// loops and the liveness checks.
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>

#include "kelmo/alloc.h"
#include "kelmo/astring.h"
#include "kelmo/rijndael.h"
#include "support/socks/internal/conn.h"
#include "support/socks/internal/remotemode.h"

namespace kelmo::socks {
namespace {

constexpr uint8_t kGone = AGS_FLAG_PEER_CLOSED | AGS_FLAG_SHARED;

void add64(uint32_t words[2], uint32_t n) {
  uint32_t low = words[1] + n;
  if (low < words[1]) ++words[0];
  words[1] = low;
}

int block_sleep_ms() {
  Layer &L = layer();
  if (L.block_sleep_ms < 0) L.block_sleep_ms = static_cast<int>(var_long("AGS_BLOCK_SLEEP_TIME", 10));
  return L.block_sleep_ms;
}

bool is_listening(const Connection *c) { return c->owner == c->self; }

// The time-out of a wait in hundredths of a second, as select wants it; null
// (no limit) for 0.
struct timeval *timeout_of(const Connection *c, struct timeval *tv) {
  if (c->timeout <= 0) return nullptr;
  tv->tv_sec = c->timeout / 100;
  tv->tv_usec = (c->timeout % 100) * 10000;
  return tv;
}

// select that resumes after a signal with the time left (Linux updates it).
int select_resuming(int n, fd_set *r, fd_set *w, fd_set *e, struct timeval *tv) {
  for (;;) {
    int k = sys().select(n, r, w, e, tv);
    if (k >= 0 || errno != EINTR) return k;
  }
}

// poll on one socket that resumes after a signal with the time left, for a
// wait of milliseconds (negative: no limit). One descriptor needs no
// descriptor sets to clear and copy, as select would for each wait.
int poll_resuming(struct pollfd *p, long limit_ms) {
  using clock = std::chrono::steady_clock;
  const clock::time_point end = clock::now() + std::chrono::milliseconds(limit_ms < 0 ? 0 : limit_ms);
  for (;;) {
    int ms = -1;
    if (limit_ms >= 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - clock::now()).count();
      ms = left <= 0 ? 0 : left > INT32_MAX ? INT32_MAX : static_cast<int>(left);
    }
    int k = sys().poll(p, 1, ms);
    if (k >= 0 || errno != EINTR) return k;
  }
}

// Whether this wait may spin; false while a failed spin's waits without
// spinning last.
bool spin_allowed(SpinState &state, long budget) {
  if (budget <= 0 || !spare_cpu()) return false;
  if (state.skip > 0) {
    --state.skip;
    return false;
  }
  return true;
}

void spin_result(SpinState &state, bool found) {
  if (found) {
    state.misses = 0;
    return;
  }
  if (state.misses < kSpinMissesMax) ++state.misses;
  state.skip = static_cast<uint16_t>((1u << state.misses) - 1);
}

// Receives without waiting for up to the spin time: a peer on this
// machine often answers within a few microseconds, and a wake-up from a
// blocking wait costs more than that. What read_socket_to_incoming answers
// for the receive that got something (or failed), kNothingYet when nothing
// came: the caller then blocks as before. When no spin is allowed, once
// makes it try one receive all the same.
int spin_receive(AHandle h, Connection *c, bool once = false) {
  const long budget = spin_time_us();
  if (!spin_allowed(c->spin, budget)) return once ? read_socket_to_incoming(h, MSG_DONTWAIT) : kNothingYet;
  const long long end = spin_clock_us() + budget;
  for (int i = 0; i < kSpinPollsMax; ++i) {
    const int r = read_socket_to_incoming(h, MSG_DONTWAIT);
    if (r != kNothingYet) {
      if (Connection *now = get(h)) spin_result(now->spin, true);
      return r;
    }
    if (spin_clock_us() >= end) break;
  }
  spin_result(c->spin, false);
  return kNothingYet;
}

// The event loop's form of spin_receive: select with a zero time-out on the
// loop's sets until something is ready or the spin time is over. The sets
// are as the caller filled them when it answers 0.
int spin_select(int n, fd_set *r, fd_set *w, fd_set *e) {
  const long budget = spin_time_us();
  SpinState &state = layer().loop_spin;
  if (!spin_allowed(state, budget)) return 0;
  const fd_set r0 = *r, w0 = *w, e0 = *e;
  const long long end = spin_clock_us() + budget;
  for (int i = 0; i < kSpinPollsMax; ++i) {
    struct timeval zero = {0, 0};
    const int k = sys().select(n, r, w, e, &zero);
    if (k != 0) {  // a signal ends the spin as it ends the loop's select
      spin_result(state, true);
      return k;
    }
    *r = r0;
    *w = w0;
    *e = e0;
    if (spin_clock_us() >= end) break;
  }
  spin_result(state, false);
  return 0;
}

// Marks a connection whose receive returned 0 and tells its callback.
void mark_peer_closed(AHandle h) {
  Connection *c = get(h);
  if (!c) return;
  c->flags |= AGS_FLAG_PEER_CLOSED;
  c->last_error = AGS_ECONNABORTED;
  layer().last_error = AGS_ECONNABORTED;
  notify(h, AGS_EVENT_CLOSED);
}

// What a wait makes of its receive: 1 when bytes came; 0 when the peer
// closed (marked and told) or the receive failed (its error recorded).
int after_receive(AHandle h, int r) {
  if (r < 0) {
    map_socket_error(h, errno);
    return 0;
  }
  if (r == 0) {
    mark_peer_closed(h);
    return 0;
  }
  return 1;
}

// Gives the socket the receive time-out of hundredths of a second (0: none)
// unless it has it already; false when the system refused it.
bool set_receive_timeout(Connection *c, int32_t hundredths) {
  if (c->receive_timeout == hundredths) return true;
  struct timeval tv = {static_cast<time_t>(hundredths / 100), static_cast<suseconds_t>((hundredths % 100) * 10000)};
  if (sys().setsockopt(c->socket, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) return false;
  c->receive_timeout = hundredths;
  return true;
}

// The wait for input on a socket that blocks: the receive itself waits,
// bounded by SO_RCVTIMEO set to the connection's time-out, so that an answer
// costs one system call instead of a poll and then a receive. Answers what
// wait_for_socket answers, or kNothingYet when the wait goes on as a poll
// with *left_ms (negative: no limit): after a signal (a receive with a
// time-out is not resumed), when the option cannot be set, or when the
// receive did not wait (the socket was made non-blocking behind the
// layer's back; later waits poll at once).
int blocking_wait(AHandle h, Connection *c, long *left_ms) {
  const long limit_ms = c->timeout > 0 ? c->timeout * 10L : -1;
  *left_ms = limit_ms;
  if (!set_receive_timeout(c, c->timeout > 0 ? c->timeout : 0)) return kNothingYet;
  const long long start = limit_ms > 0 ? spin_clock_us() : 0;
  const int r = read_socket_to_incoming(h, 0, true);
  if (r != kNothingYet) return after_receive(h, r);
  const int e = errno;
  const long spent_ms = limit_ms > 0 ? static_cast<long>((spin_clock_us() - start) / 1000) : 0;
  if (limit_ms > 0 && e != EINTR && spent_ms >= limit_ms) {
    c->flags |= AGS_FLAG_TIMED_OUT;
    set_error(h, AGS_ETIMEDOUT);
    return 0;
  }
  if (e != EINTR && (limit_ms < 0 || spent_ms < limit_ms / 2)) c->blocking = false;
  if (limit_ms > 0) *left_ms = spent_ms < limit_ms ? limit_ms - spent_ms : 0;
  return kNothingYet;
}

long now_ms_of_day() {
  long t = clock_time();
  long h = t / 1000000, m = t / 10000 % 100, s = t / 100 % 100, hh = t % 100;
  return (((h * 60 + m) * 60 + s) * 100 + hh) * 10;
}

constexpr long kDayMs = 24L * 60 * 60 * 1000;

struct Deadline {
  bool limited;
  std::chrono::steady_clock::time_point at;
  explicit Deadline(long ms)
      : limited(ms >= 0), at(std::chrono::steady_clock::now() + std::chrono::milliseconds(ms < 0 ? 0 : ms)) {}
  struct timeval *left(struct timeval *tv) const {
    if (!limited) return nullptr;
    auto us = std::chrono::duration_cast<std::chrono::microseconds>(at - std::chrono::steady_clock::now()).count();
    if (us < 0) us = 0;
    tv->tv_sec = static_cast<time_t>(us / 1000000);
    tv->tv_usec = static_cast<suseconds_t>(us % 1000000);
    return tv;
  }
};

}  // namespace

// Bytes the socket took leave the outgoing buffer and count in the
// connection's figures.
void note_sent(AHandle h, Connection *c, AHandle buf, int n) {
  c->last_send_time = static_cast<int32_t>(clock_time());
  add64(c->bytes_sent, static_cast<uint32_t>(n));
  ++c->packets_sent;
  conn_trace(h, "write_outgoing_to_socket amt: %d\n", n);
  conn_trace_dump(h, AStringGet(buf), n);
  AStringDropHead(buf, static_cast<unsigned int>(n));
}

// Sends what the socket takes at once, before a wait: a request and its
// reply then cost one wait instead of a wait for room and a wait for the
// answer. Anything the socket does not take, and every error, is left to
// the wait, which reports it as it always has. True when bytes went out.
bool send_before_wait(AHandle h, Connection *c) {
  AHandle buf = remote_outgoing_buffer(c);
  if (!buf || c->socket < 0) return false;
  const unsigned int len = AStringGetLength(buf);
  if (len == 0) return false;
  ssize_t n = sys().send(c->socket, AStringGet(buf), len, MSG_NOSIGNAL | MSG_DONTWAIT);
  if (n <= 0) return false;
  note_sent(h, c, buf, static_cast<int>(n));
  return true;
}

int write_outgoing_to_socket(AHandle h, bool force) {
  Connection *c = get(h);
  if (!c) return 0;
  AHandle buf = remote_outgoing_buffer(c);
  if (!buf || c->socket < 0) return 0;
  const unsigned int len = AStringGetLength(buf);
  if (!force && len < static_cast<unsigned long>(max_send_size())) return 0;
  if (len == 0) return 0;
  conn_trace(h, "write_outgoing_to_socket trying to send %d bytes on socket %u\n",
             static_cast<int>(len), static_cast<unsigned>(c->socket));
  for (int tries = 0;;) {
    const int flags = MSG_NOSIGNAL | (g_release_sending ? MSG_DONTWAIT : 0);
    ssize_t n = sys().send(c->socket, AStringGet(buf), len, flags);
    if (n >= 0) {
      if (n > 0) note_sent(h, c, buf, static_cast<int>(n));
      return static_cast<int>(n);
    }
    const int e = errno;
    if (e == EINTR) continue;
    if (e == EAGAIN || e == EWOULDBLOCK) {
      if (++tries >= kWouldBlockTries) {
        set_error(h, AGS_EWOULDBLOCK);
        return -1;
      }
      sleep_ms(block_sleep_ms());
      continue;
    }
    if (e == EPIPE || e == EBADF || e == ECONNABORTED || e == ECONNRESET) {
      conn_trace(h, "write_outgoing_to_socket failed, remote side closed socket\n");
      AStringClear(c->incoming);
      AStringClear(c->outgoing);
      if (c->pending_outgoing) AStringClear(c->pending_outgoing);
      if (c->flags & AGS_FLAG_REMOTE) clear_remote_mode(h);
      map_socket_error(h, e);
      AGS_close_socket(h);
      return -1;
    }
    conn_trace(h, "write_outgoing_to_socket failed, error %d\n", e);
    map_socket_error(h, e);
    return -1;
  }
}

// The length of the encrypted record whose cipher text starts at first (16
// bytes): its first block, decrypted, begins with the length of the data;
// 0 when the cipher is not agreed yet.
static size_t encrypted_record_length(const Connection *c, const unsigned char *first) {
  if (c->encryption != kEncryptRijndael || !c->cipher || !c->read_key) return 0;
  unsigned char block[16];
  if (ARijndaelBlockDecrypt(c->cipher, c->read_key, first, 128, block) != 128) return 0;
  const size_t data = (static_cast<size_t>(block[0]) << 8) | block[1];
  std::memset(block, 0, sizeof block);
  return 1 + 16 * ((data + 2 + 15) / 16);
}

// In remote mode with exact records: how many of the n bytes just seen
// (after what raw_incoming already holds) belong to whole application-data
// records and to the first record of another kind, which is taken whole and
// ends the read, so that the decoder has acted on it before more is read.
// An encrypted record, which may hold a request that hands the socket on,
// is such a record. A record whose length cannot be known (an unknown
// type, encrypted data before the cipher is agreed) or that the bytes do
// not complete takes all n.
static size_t exact_record_prefix(const Connection *c, const unsigned char *p, size_t n) {
  const unsigned char *held = c->raw_incoming ? reinterpret_cast<const unsigned char *>(AStringGet(c->raw_incoming)) : nullptr;
  const size_t pre = held ? AStringGetLength(c->raw_incoming) : 0;
  const size_t total = pre + n;
  auto at = [&](size_t i) -> unsigned { return i < pre ? held[i] : p[i - pre]; };
  auto be16_at = [&](size_t i) -> size_t { return (static_cast<size_t>(at(i)) << 8) | at(i + 1); };
  size_t pos = 0;
  while (pos < total) {
    const size_t left = total - pos;
    const unsigned type = at(pos);
    size_t length;
    switch (type) {
      case AGSCT_APPLICATION_DATA:
        if (left < 3) return n;
        length = 5 + be16_at(pos + 1);
        break;
      case AGSCT_ALERT:
        if (left < 2) return n;
        length = at(pos + 1) == AGSAT_PROVIDE_PING_TIME ? 4 : 2;
        break;
      case AGSCT_CHANGE_COMPRESSION_SPEC:
      case AGSCT_RESPOND_COMPRESSION_SPEC:
        length = 2;
        break;
      case AGSCT_CHANGE_CIPHER_SPEC:
      case AGSCT_RESPOND_CIPHER_SPEC:
        if (left < 3) return n;
        length = 3 + 16 * ((be16_at(pos + 1) + 15) / 16);
        break;
      case AGSCT_AGS_COMPRESSED_DATA:
        if (left < 6) return n;
        length = 6 + be16_at(pos + 4);
        break;
      case AGSCT_AGS_ENCRYPTED_DATA: {
        if (left < 17) return n;
        unsigned char first[16];
        for (size_t i = 0; i < 16; ++i) first[i] = static_cast<unsigned char>(at(pos + 1 + i));
        length = encrypted_record_length(c, first);
        if (length == 0) return n;
        break;
      }
      default:
        return n;
    }
    const size_t end = pos + length;
    if (end >= total) return n;
    if (type != AGSCT_APPLICATION_DATA && end > pre) return end - pre;
    pos = end;
  }
  return n;
}

// In plain mode with exact frames: how many of the n bytes just seen (after
// what incoming already holds, which starts at a frame) complete the first
// frame that incoming does not hold whole, a frame being a code byte and a
// big-endian length of `length_bytes` bytes, then that many bytes. The read
// stops there, so that a request that hands the socket to another process
// leaves what follows it in the socket. Bytes that complete no frame all
// belong to the one they start.
static size_t exact_frame_prefix(const Connection *c, const unsigned char *p, size_t n, int length_bytes) {
  const unsigned char *held = c->incoming ? reinterpret_cast<const unsigned char *>(AStringGet(c->incoming)) : nullptr;
  const size_t pre = held ? AStringGetLength(c->incoming) : 0;
  const size_t total = pre + n;
  auto at = [&](size_t i) -> size_t { return i < pre ? held[i] : p[i - pre]; };
  const size_t header = 1 + static_cast<size_t>(length_bytes);
  size_t pos = 0;
  while (pos < total) {
    if (total - pos < header) return n;
    size_t length = 0;
    for (size_t i = 1; i < header; ++i) length = length << 8 | at(pos + i);
    // A length with its top bit set is no frame (the reader refuses it).
    if (length_bytes == 4 && (length & 0x80000000u)) return n;
    const size_t end = pos + header + length;
    if (end >= total) return n;
    if (end > pre) return end - pre;
    pos = end;
  }
  return n;
}

void clear_receive_timeout(Connection *c) {
  if (c && c->socket >= 0 && c->receive_timeout != 0) set_receive_timeout(c, 0);
}

int read_socket_to_incoming(AHandle h, int flags, bool timed) {
  Connection *c = get(h);
  if (!c) return -1;
  if (is_listening(c)) {
    conn_trace_plain("Trying to read from listening socket\n");
    set_error(h, AGS_EBADF);
    errno = EBADF;
    return -1;
  }
  const bool trying = flags & MSG_DONTWAIT;  // a spin's try: traced only when it got something
  if (!trying)
    conn_trace(h, "read_socket_to_incoming trying to receive bytes on socket %u\n",
               static_cast<unsigned>(c->socket));
  char buf[kReceiveChunk];
  ssize_t n;
  size_t want = sizeof buf;
  const bool remote = c->flags & AGS_FLAG_REMOTE;
  if ((c->exact_records && remote) || (c->exact_frames && !remote)) {
    // Look first, then take only the records up to the next one that may
    // change the mode, or the frames up to the end of the next one.
    do {
      n = sys().recv(c->socket, buf, sizeof buf, flags | MSG_PEEK);
    } while (n < 0 && errno == EINTR && !timed);
    if (timed && n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return kNothingYet;
    const auto *seen = reinterpret_cast<const unsigned char *>(buf);
    if (n > 0)
      want = remote ? exact_record_prefix(c, seen, static_cast<size_t>(n))
                    : exact_frame_prefix(c, seen, static_cast<size_t>(n), c->exact_frames);
  }
  do {
    n = sys().recv(c->socket, buf, want, flags);
  } while (n < 0 && errno == EINTR && !timed);
  if ((trying || timed) && n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || (timed && errno == EINTR)))
    return kNothingYet;
  const int saved = errno;
  ++c->packets_received;
  conn_trace(h, "read_socket_to_incoming amt: %d\n", static_cast<int>(n));
  if (n > 0) conn_trace_dump(h, buf, static_cast<int>(n));
  if (n < 1) {
    errno = saved;
    return static_cast<int>(n);
  }
  c->last_receive_time = static_cast<int32_t>(clock_time());
  add64(c->bytes_received, static_cast<uint32_t>(n));
  if (!(c->flags & AGS_FLAG_REMOTE)) {
    ASTRINGAppendN(c->incoming, buf, static_cast<unsigned int>(n), __FILE__, __LINE__, nullptr);
    return static_cast<int>(n);
  }
  // Whole data records go to incoming at once; only what follows them
  // (another kind of record, or one cut short) waits for the decoder.
  const unsigned int taken = take_data_records(c, reinterpret_cast<const unsigned char *>(buf),
                                               static_cast<unsigned int>(n));
  if (taken == static_cast<unsigned int>(n)) return static_cast<int>(n);
  ASTRINGAppendN(c->raw_incoming, buf + taken, static_cast<unsigned int>(n) - taken, __FILE__, __LINE__, nullptr);
  int r = remote_decode(h);
  if (r == -2) return 0;
  c = get(h);
  if (!c || (c->flags & AGS_FLAG_REMOTE)) return static_cast<int>(n);
  // The peer ended remote mode: what follows its alert is plain data.
  if (c->raw_incoming && AStringGetLength(c->raw_incoming))
    ASTRINGAppendN(c->incoming, AStringGet(c->raw_incoming), AStringGetLength(c->raw_incoming),
                   __FILE__, __LINE__, nullptr);
  clear_remote_mode(h);
  return static_cast<int>(n);
}

int wait_for_socket(AHandle h) {
  Connection *c = get(h);
  if (!c || (c->flags & kGone) || c->socket < 0) return 0;
  conn_trace(h, "wait_for_socket( %d )\n", static_cast<int>(h));
  c->flags &= static_cast<uint8_t>(~AGS_FLAG_TIMED_OUT);
  const int fd = c->socket;
  // Output the socket takes at once is this wait's event, as the wait for
  // room would have made it.
  if (pending_output(c) > 0 && send_before_wait(h, c)) return 2;
  const bool want_write = pending_output(c) > 0;
  long limit_ms = c->timeout > 0 ? c->timeout * 10L : -1;
  // A wait for room blocks at once: only an answer is worth spinning for.
  if (!want_write) {
    const int r = spin_receive(h, c);
    if (r != kNothingYet) return after_receive(h, r);
    if (!(c = get(h))) return 0;
    if (c->blocking) {
      const int b = blocking_wait(h, c, &limit_ms);
      if (b != kNothingYet) return b;
    }
  }
  struct pollfd p = {fd, static_cast<short>(POLLIN | (want_write ? POLLOUT : 0)), 0};
  int n = poll_resuming(&p, limit_ms);
  if (n < 0) {
    map_socket_error(h, errno);
    return 0;
  }
  if (n == 0) {
    c->flags |= AGS_FLAG_TIMED_OUT;
    set_error(h, AGS_ETIMEDOUT);
    return 0;
  }
  if (p.revents & POLLNVAL) {  // what select reports as a bad descriptor
    map_socket_error(h, EBADF);
    return 0;
  }
  // An error or hang-up is readable for select: the receive reports it.
  const bool readable = p.revents & (POLLIN | POLLERR | POLLHUP);
  const bool writable = p.revents & (POLLOUT | POLLERR | POLLHUP);
  int result = 0;
  if (readable) {
    int r = read_socket_to_incoming(h);
    if (r < 0) {
      map_socket_error(h, errno);
      if (!get(h)) return 0;
    } else if (r == 0) {
      mark_peer_closed(h);
      return 0;
    } else {
      result |= 1;
    }
  }
  if (want_write && writable && get(h)) {
    int w = write_outgoing_to_socket(h, true);
    if (w > 0) result |= 2;
  }
  return result;
}

int fill_socket_sets(AHandle listening, fd_set *rs, fd_set *ws, fd_set *es) {
  FD_ZERO(rs);
  FD_ZERO(ws);
  FD_ZERO(es);
  int count = 0, maxfd = -1;
  int n;
  AHandle room[kSnapshotRoom];
  AHandle *list = snapshot_connections(&n, room, kSnapshotRoom);
  for (int i = 0; i < n; ++i) {
    const AHandle h = list[i];
    Connection *c = get(h);
    if (!c || c->owner != listening || c->socket < 0) continue;
    const int fd = c->socket;
    if (c->flags & AGS_FLAG_SHARED) {
      if (c->callback) {
        ++count;
        if (fd > maxfd) maxfd = fd;
        FD_SET(fd, es);
        conn_trace_plain("Setting %d in exceptfds\n", fd);
      }
      continue;
    }
    FD_SET(fd, rs);
    conn_trace_plain("Setting %d in readfds\n", fd);
    if (pending_output(c)) {
      write_outgoing_to_socket(h, true);
      c = get(h);
      if (!c) {
        FD_CLR(fd, rs);  // released by a failed send
        continue;
      }
      if (pending_output(c)) {
        FD_SET(fd, ws);
        conn_trace_plain("Setting %d in writefds\n", fd);
      }
    }
    ++count;
    if (fd > maxfd) maxfd = fd;
  }
  free_snapshot(list, room);
  return count ? maxfd : -1;
}

}  // namespace kelmo::socks

using namespace kelmo::socks;

extern "C" {

KELMO_API int AGS_write(AHandle connection, const void *data, int length) {
  Connection *c = get(connection);
  if (!c) return -1;
  conn_trace(connection, "AGS_write appending %d bytes on socket %u\n", length,
             static_cast<unsigned>(c->socket));
  if (is_listening(c)) {
    set_error(connection, AGS_EBADF);
    return -1;
  }
  if (length <= 0) return 0;
  if (!data) return -1;
  const unsigned long max = static_cast<unsigned long>(max_send_size());
  const unsigned char *p = static_cast<const unsigned char *>(data);
  int taken = 0;
  while (taken < length) {
    c = get(connection);
    if (!c) return -1;
    const unsigned long remaining = static_cast<unsigned long>(length - taken);
    if (!(c->flags & AGS_FLAG_REMOTE)) {
      unsigned long len = AStringGetLength(c->outgoing);
      if (len < max) {
        unsigned long n = max - len < remaining ? max - len : remaining;
        if (!ASTRINGAppendN(c->outgoing, p + taken, static_cast<unsigned int>(n), __FILE__,
                            __LINE__, nullptr))
          return -1;
        taken += static_cast<int>(n);
      } else if (write_outgoing_to_socket(connection, false) < 0) {
        return -1;
      }
      continue;
    }
    // Remote mode: application data travels in records of type 26.
    unsigned long len = AStringGetLength(c->pending_outgoing);
    if (len < max) {
      unsigned long n = max - len < remaining ? max - len : remaining;
      if (n > 65535) n = 65535;  // the record's length field
      const uint32_t seq = c->send_sequence++;
      unsigned char head[5] = {26, static_cast<unsigned char>(n >> 8),
                               static_cast<unsigned char>(n & 0xff),
                               static_cast<unsigned char>((seq >> 8) & 0xff),
                               static_cast<unsigned char>(seq & 0xff)};
      if (!ASTRINGAppendN(c->pending_outgoing, head, 5, __FILE__, __LINE__, nullptr) ||
          !ASTRINGAppendN(c->pending_outgoing, p + taken, static_cast<unsigned int>(n), __FILE__,
                          __LINE__, nullptr))
        return -1;
      taken += static_cast<int>(n);
      if (len + 5 + n >= max && write_outgoing_to_socket(connection, false) < 0 &&
          AGS_get_last_error(connection) != AGS_EWOULDBLOCK)
        return get(connection) ? -1 : taken;
    } else if (write_outgoing_to_socket(connection, false) < 0) {
      if (!get(connection)) return -1;
      if (AGS_get_last_error(connection) != AGS_EWOULDBLOCK) return -1;
      AGS_flush(connection, nullptr, nullptr);
      if (!get(connection)) return taken;
    }
  }
  return taken;
}

KELMO_API int AGS_read(AHandle connection, void *buffer, int size, int flags) {
  conn_trace(connection, "AGS_read( %d, %p, %d, %x )\n", static_cast<int>(connection), buffer,
             size, static_cast<unsigned>(flags));
  Connection *c = get(connection);
  if (!c) {
    conn_trace(0, "AGS_read returning -1\n");
    return -1;
  }
  c->last_error = 0;
  if (is_listening(c)) {
    set_error(connection, AGS_EBADF);
    return -1;
  }
  if (size == 0) {
    int n = static_cast<int>(AStringGetLength(c->incoming));
    conn_trace(connection, "AGS_read returning %d\n", n);
    return n;
  }
  if (!buffer) return -1;
  char *out = static_cast<char *>(buffer);
  const bool peek = size < 0;
  const bool line = flags & AGS_READ_LINE;
  const int want = peek ? -size : size;
  // A line keeps one byte for its terminating zero; longer lines are cut.
  const int room = line ? want - 1 : want;
  int delivered = 0;
  for (;;) {
    c = get(connection);
    const char *in = AStringGet(c->incoming);
    const int avail = static_cast<int>(AStringGetLength(c->incoming));
    const int start = peek ? delivered : 0;
    const int there = avail > start ? avail - start : 0;
    if (line) {
      const char *lf = static_cast<const char *>(std::memchr(in + start, '\n', static_cast<size_t>(there)));
      const int before = lf ? static_cast<int>(lf - (in + start)) : there;
      const int k = before < room - delivered ? before : room - delivered;
      std::memcpy(out + delivered, in + start, static_cast<size_t>(k));
      delivered += k;
      if (lf && k == before) {
        if (!peek) AStringDropHead(c->incoming, static_cast<unsigned int>(k + 1));
        if (delivered > 0 && out[delivered - 1] == '\r') --delivered;
        out[delivered] = '\0';
        break;
      }
      if (!peek) AStringDropHead(c->incoming, static_cast<unsigned int>(k));
      if (delivered >= room) {
        if (room >= 0) out[delivered] = '\0';
        break;
      }
    } else {
      const int k = there < want - delivered ? there : want - delivered;
      std::memcpy(out + delivered, in + start, static_cast<size_t>(k));
      delivered += k;
      if (!peek) AStringDropHead(c->incoming, static_cast<unsigned int>(k));
      if (delivered >= want) break;
    }
    const int r = wait_for_socket(connection);
    c = get(connection);
    if (!c || (c->flags & kGone)) {
      conn_trace(connection, "AGS_read returning SOCKET_ERROR\n");
      return delivered ? delivered : -1;
    }
    if (c->flags & AGS_FLAG_TIMED_OUT) {
      if (notify(connection, AGS_EVENT_TIMEOUT) != 0) return -1;
      break;
    }
    if (r == 0) {
      // The wait failed (its error is recorded): nothing more can arrive.
      conn_trace(connection, "AGS_read returning SOCKET_ERROR\n");
      return delivered ? delivered : -1;
    }
  }
  conn_trace(connection, "AGS_read returning %d\n", delivered);
  return delivered;
}

KELMO_API int AGS_trash(AHandle connection, int count) {
  Connection *c = get(connection);
  if (!c) return -1;
  c->last_error = 0;
  if (is_listening(c)) {
    set_error(connection, AGS_EBADF);
    return -1;
  }
  if (count <= 0) return 0;
  while (AStringGetLength(c->incoming) < static_cast<unsigned int>(count)) {
    const int r = wait_for_socket(connection);
    c = get(connection);
    if (!c || (c->flags & kGone)) return -1;
    if (c->flags & AGS_FLAG_TIMED_OUT) {
      const int res = notify(connection, AGS_EVENT_TIMEOUT);
      if (res != 0) return res;
      // Without a callback nobody can end the wait: the time-out ends it.
      if (!c->callback || !get(connection)) return -1;
      c = get(connection);
      continue;
    }
    if (r == 0) return -1;
  }
  AStringDropHead(c->incoming, static_cast<unsigned int>(count));
  return 0;
}

KELMO_API int AGS_flush(AHandle connection, int *received, int *sent) {
  if (received) *received = -1;
  if (sent) *sent = -1;
  Connection *c = get(connection);
  if (!c) return -1;
  if (is_listening(c)) {
    set_error(connection, AGS_EBADF);
    return -1;
  }
  const unsigned int in0 = AStringGetLength(c->incoming);
  const unsigned int out0 = pending_output(c);
  bool failed = false;
  while ((c = get(connection)) && pending_output(c) && !(c->flags & kGone)) {
    const int r = wait_for_socket(connection);
    c = get(connection);
    if (!c || (c->flags & (AGS_FLAG_TIMED_OUT | kGone))) break;
    if (r == 0) {
      failed = true;  // the wait failed; its error is recorded
      break;
    }
  }
  if (!c || (c->flags & kGone)) return -1;
  if (c->flags & AGS_FLAG_TIMED_OUT) {
    notify(connection, AGS_EVENT_TIMEOUT);
    c = get(connection);
    if (!c) return -1;
  }
  if (failed) return -1;
  if (received) *received = static_cast<int>(AStringGetLength(c->incoming) - in0);
  if (sent) *sent = static_cast<int>(out0 - pending_output(c));
  return 0;
}

KELMO_API int AGS_write_flush(AHandle connection, int *sent) {
  if (sent) *sent = -1;
  Connection *c = get(connection);
  if (!c) return -1;
  if (is_listening(c)) {
    set_error(connection, AGS_EBADF);
    return -1;
  }
  const unsigned int out0 = pending_output(c);
  c->flags &= static_cast<uint8_t>(~AGS_FLAG_TIMED_OUT);
  bool failed = false;
  while ((c = get(connection)) && pending_output(c) && !(c->flags & kGone)) {
    const int n = write_outgoing_to_socket(connection, true);
    c = get(connection);
    if (!c) break;
    if (n > 0) continue;
    if (n < 0 && c->last_error != AGS_EWOULDBLOCK) {
      failed = true;
      break;
    }
    conn_trace(connection, "wait_for_socket_write( %d )\n", static_cast<int>(connection));
    c->flags &= static_cast<uint8_t>(~AGS_FLAG_TIMED_OUT);
    fd_set ws;
    FD_ZERO(&ws);
    FD_SET(c->socket, &ws);
    struct timeval tv;
    int k = select_resuming(c->socket + 1, nullptr, &ws, nullptr, timeout_of(c, &tv));
    if (k < 0) {
      map_socket_error(connection, errno);
      failed = true;
      break;
    }
    if (k == 0) {
      c->flags |= AGS_FLAG_TIMED_OUT;
      set_error(connection, AGS_ETIMEDOUT);
      break;
    }
  }
  if (!c || (c->flags & kGone)) return -1;
  if (c->flags & AGS_FLAG_TIMED_OUT) {
    notify(connection, AGS_EVENT_TIMEOUT);
    c = get(connection);
    if (!c) return -1;
  }
  if (failed) return -1;
  if (sent) *sent = static_cast<int>(out0 - pending_output(c));
  return 0;
}

KELMO_API int AGS_input(int descriptor, long milliseconds) {
  Layer &L = layer();
  conn_trace(0, "AGS_input( %d, %ld )\n", descriptor, milliseconds);
  if (!L.handle_type) {
    conn_trace_plain("Returning, no sockets\n");
    return -1;
  }
  const Deadline deadline(milliseconds);
  for (;;) {
    int n;
    AHandle *list = snapshot_connections(&n);
    if (n == 0) {
      conn_trace_plain("Returning, all done\n");
      return 1;
    }
    fd_set rs;
    FD_ZERO(&rs);
    int maxfd = -1;
    if (descriptor >= 0 && descriptor < kFdSetSize) {
      FD_SET(descriptor, &rs);
      maxfd = descriptor;
    }
    for (int i = 0; i < n; ++i) {
      Connection *c = get(list[i]);
      if (!c || c->socket < 0 || (c->flags & AGS_FLAG_SHARED)) continue;
      FD_SET(c->socket, &rs);
      if (c->socket > maxfd) maxfd = c->socket;
    }
    conn_trace(0, "Calling select()\n");
    struct timeval tv;
    int k = sys().select(maxfd + 1, &rs, nullptr, nullptr, deadline.left(&tv));
    const int err = errno;
    conn_trace(0, "select() returned %d\n", k);
    if (k < 0) {
      free_snapshot(list);
      if (err == EINTR) {
        conn_trace_plain("Returning, interrupt\n");
        return 0;
      }
      // Nothing was served: the failure is no "done".
      map_socket_error(0, err);
      conn_trace_plain("Returning, select failed\n");
      return -1;
    }
    if (k == 0) {
      free_snapshot(list);
      conn_trace_plain("Returning, timeout\n");
      return 0;
    }
    for (int i = 0; i < n; ++i) {
      const AHandle h = list[i];
      Connection *c = get(h);
      if (!c || c->socket < 0 || (c->flags & AGS_FLAG_SHARED) || !FD_ISSET(c->socket, &rs))
        continue;
      if (c->trace) conn_trace(h, "Socket %u has data to read\n", static_cast<unsigned>(h));
      if (is_listening(c)) {
        AGS_accept_conn(h);
        continue;
      }
      int r = read_socket_to_incoming(h);
      if (r < 0) {
        map_socket_error(h, errno);
      } else if (r > 0) {
        c = get(h);
        if (c && AStringGetLength(c->incoming)) notify(h, AGS_EVENT_DATA);
      } else {
        mark_peer_closed(h);
        AGS_close_socket(h);
      }
    }
    free_snapshot(list);
    if (descriptor < 0 || FD_ISSET(descriptor, &rs)) {
      conn_trace_plain("Returning, all done\n");
      return 1;
    }
  }
}

// What the event loop does with a receive's result on connection h: data
// is announced, an end or an error closes the connection. True when data
// came. errno must still be the receive's.
static bool took_input(AHandle h, int got) {
  if (got > 0) {
    Connection *c = get(h);
    if (c && AStringGetLength(c->incoming)) notify(h, AGS_EVENT_DATA);
    return true;
  }
  if (got == 0) {
    mark_peer_closed(h);
  } else {
    map_socket_error(h, errno);
    notify(h, AGS_EVENT_CLOSED);
  }
  AGS_close_socket(h);
  return false;
}

KELMO_API int AGS_run(AHandle listening, long milliseconds, int *counters) {
  Layer &L = layer();
  conn_trace(listening, "AGS_run %d\n", static_cast<int>(listening));
  const long start_ms = now_ms_of_day();
  const long deadline = start_ms + (milliseconds > 0 ? milliseconds : 0);
  L.run_stop = false;
  long full_timeout_ms = milliseconds;
  int clock_counter = 0;
  bool served = false;    // the last turn read data
  AHandle only = 0;       // the one connection it read data from, if one only
  int direct = 0;         // turns in a row served by that connection's own receive
  auto count_turn = [&] {
    if (milliseconds <= 9)
      clock_counter = 1000;
    else if (milliseconds <= 99)
      clock_counter += 100;
    else if (milliseconds <= 999)
      clock_counter += 10;
    else
      clock_counter += 1;
  };
  for (;;) {
    if (counters) ++counters[0];
    fd_set rs, ws, es;
    int maxfd = fill_socket_sets(listening, &rs, &ws, &es);
    if (maxfd < 0) return -1;
    bool data_read = false;
    int readers = 0;
    AHandle reader = 0;
    // After a turn that served requests (their answers left just now), the
    // next request of a peer on this machine is often a few microseconds
    // away: look for it without sleeping first. A turn that served one
    // connection tries that connection's receive itself.
    int got = kNothingYet;
    Connection *last = only ? get(only) : nullptr;
    // Every kDirectTurnsMax such turns in a row the loop selects instead:
    // a peer that always has its next request there at once would else
    // keep the others' requests, and new connections, waiting.
    const bool try_one = last && last->owner == listening && last->socket >= 0 && !is_listening(last) &&
                         !(last->flags & AGS_FLAG_SHARED) && FD_ISSET(last->socket, &rs) &&
                         direct < kDirectTurnsMax;
    // Without a spin (one CPU, or none to spare) one receive that does not
    // wait stands for the select that would only look: the request is
    // usually there already (the peer, woken by the answer, sent it before
    // this process ran again), and then it costs one system call instead of
    // a select and the receive. When nothing is there, the select with the
    // full time-out follows at once.
    if (try_one) got = spin_receive(only, last, true);
    direct = got != kNothingYet ? direct + 1 : 0;
    if (got != kNothingYet) {
      if (counters) ++counters[1];
      count_turn();
      const AHandle h = only;
      if (took_input(h, got)) {
        data_read = true;
        readers = 1;
        reader = h;
      }
    } else {
      int k = served && !try_one ? spin_select(maxfd + 1, &rs, &ws, &es) : 0;
      // After a turn that served data the first select only looks. The
      // next request, when it is not there yet, is caught as soon by the
      // select with the full time-out; a timer of 500 microseconds armed
      // and cancelled on every pass of a busy loop is the shortest timer of
      // the CPU each time, so the clock hardware is programmed for it and
      // again when it is cancelled, which costs more than that second
      // select (most of all in a virtual machine, where each is an exit).
      // The receive just tried on the one connection served stood for it.
      const bool look = !try_one;
      struct timeval quick = {0, served ? 0 : 500};
      if (k == 0 && look) {
        k = sys().select(maxfd + 1, &rs, &ws, &es, &quick);
        conn_trace_plain("select with 500usec returned %d\n", k);
      }
      if (k > 0 && counters) counters[1] += k;
      count_turn();
      if (k == 0) {
        if (counters) ++counters[2];
        if (look) maxfd = fill_socket_sets(listening, &rs, &ws, &es);
        if (maxfd < 0) return -1;
        struct timeval tv;
        struct timeval *tvp = nullptr;
        if (milliseconds >= 0) {
          long t = full_timeout_ms < 0 ? 0 : full_timeout_ms;
          tv.tv_sec = t / 1000;
          tv.tv_usec = (t % 1000) * 1000;
          tvp = &tv;
        }
        k = sys().select(maxfd + 1, &rs, &ws, &es, tvp);
        conn_trace_plain("select with full timeout returned %d\n", k);
        if (k > 0 && counters) counters[3] += k;
        clock_counter = 1000;
      }
      if (k < 0) {
        if (L.run_stop) return 0;
        map_socket_error(listening, errno);
        return -1;
      }
      if (k == 0) return 0;
      int n;
      AHandle room[kSnapshotRoom];
      AHandle *list = snapshot_connections(&n, room, kSnapshotRoom);
      for (int i = 0; i < n; ++i) {
        const AHandle h = list[i];
        Connection *c = get(h);
        if (!c || c->owner != listening || c->socket < 0) continue;
        const int fd = c->socket;
        if (FD_ISSET(fd, &rs)) {
          if (is_listening(c)) {
            AGS_accept_conn(h);
          } else {
            if (!took_input(h, read_socket_to_incoming(h))) continue;
            data_read = true;
            ++readers;
            reader = h;
          }
        }
        c = get(h);
        if (!c) continue;
        if (FD_ISSET(fd, &es)) notify(h, AGS_EVENT_CLOSED);
        c = get(h);
        if (c && FD_ISSET(fd, &ws) && pending_output(c)) write_outgoing_to_socket(h, true);
      }
      free_snapshot(list, room);
    }
    served = data_read;
    only = readers == 1 ? reader : 0;
    if (milliseconds > 0 && clock_counter > 999) {
      long now = now_ms_of_day();
      if (now < start_ms) now += kDayMs;  // the deadline lies beyond midnight
      const long left = deadline - now;
      if (left < 0)
        L.run_stop = true;
      else if (left == 0)
        return 0;
      else
        full_timeout_ms = left;
      clock_counter = 0;
    }
    if (milliseconds >= 0) {
      if (L.run_stop) return 0;
    } else {
      if (data_read) return 1;
      if (L.run_stop) return 0;
    }
  }
}

KELMO_API int AGS_verify_socket_activity(AHandle connection) {
  Connection *c = get(connection);
  if (!c) return 0;
  conn_trace(connection, "AGS_verify_socket_activity( %d )\n", static_cast<int>(connection));
  conn_trace(connection, "check_incoming( %d )\n", static_cast<int>(connection));
  c->flags &= static_cast<uint8_t>(~AGS_FLAG_TIMED_OUT);
  if (c->socket >= 0) {
    fd_set rs;
    FD_ZERO(&rs);
    FD_SET(c->socket, &rs);
    struct timeval zero = {0, 0};
    int k = sys().select(c->socket + 1, &rs, nullptr, nullptr, &zero);
    if (k < 0) {
      map_socket_error(connection, errno);
      conn_trace(connection, "-- SELECT FAILED\n");
    } else if (k == 0) {
      c->flags |= AGS_FLAG_TIMED_OUT;
      set_error(connection, AGS_ETIMEDOUT);
      conn_trace(connection, "-- No incoming data\n");
    } else {
      int r = read_socket_to_incoming(connection);
      if (r < 0) {
        map_socket_error(connection, errno);
        if (!get(connection)) {
          conn_trace(0, "-- INVALID HANDLE - SOCKET CLOSED\n");
          return 0;
        }
      } else if (r == 0) {
        mark_peer_closed(connection);
        conn_trace(connection, "-- SOCKET CLOSED\n");
        return 0;
      } else {
        conn_trace(connection, "Bytes read: %d\n", r);
      }
    }
  }
  c = get(connection);
  if (!c) return 0;
  if (!(c->flags & AGS_FLAG_REMOTE)) return 1;
  // Kept wide: intervals above 327 seconds must not overflow into "off".
  long interval = var_long("TC_CHECK_ALIVE_INTERVAL", 0);
  if (interval > 86400) interval = 86400;  // a day; larger values change nothing
  const long threshold = interval * 100;
  if (threshold <= 0) return 1;
  const long elapsed = clock_diff(c->last_receive_time, clock_time());
  conn_trace(connection, " keep alive timeout threshold: %ld \n", threshold);
  conn_trace(connection, " elapsed time since socket received data: %ld \n", elapsed);
  return elapsed < threshold ? 1 : 0;
}

KELMO_API void AGS_verify_all(void) {
  int n;
  AHandle *list = snapshot_connections(&n);
  for (int i = 0; i < n; ++i) {
    const AHandle h = list[i];
    Connection *c = get(h);
    if (!c || !(c->flags & AGS_FLAG_REMOTE) || c->ping_time <= 0) continue;
    const long now = clock_time();
    if (c->flags & AGS_FLAG_INITIATOR) {
      if (clock_diff(c->last_send_time, now) > c->ping_time * 100L) {
        send_alert(h, 75);
        // A wait that times out or fails ends the attempt.
        while ((c = get(h)) && c->pending_outgoing && AStringGetLength(c->pending_outgoing) &&
               !(c->flags & kGone)) {
          if (wait_for_socket(h) == 0) break;
        }
      }
    } else if (clock_diff(c->last_receive_time, now) > c->ping_time * 200L) {
      notify(h, AGS_EVENT_CLOSED);
      AGS_close_socket(h);
    }
  }
  free_snapshot(list);
}

}  // extern "C"
