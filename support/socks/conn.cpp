// Connections of the socket layer: start-up and shut-down, making, accepting
// and releasing connections, the control call, user data and error numbers.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <chrono>
#include <climits>
#include <cstring>

#include "kelmo/alloc.h"
#include "kelmo/astring.h"
#include "kelmo/lstream.h"
#include "kelmo/rijndael.h"
#include "support/socks/internal/conn.h"

namespace kelmo::socks {

namespace {

// Holds the one layer state of the process and manages the life of its socket connections.
// AGS_startup fills the table of system calls that most socket work goes through, and no
// connection can be made before it. A connection is a record behind a handle: new_connection
// builds it, the making functions fill it, and freeing the handle runs release_connection, which
// sends what is left, closes the socket and frees the strings. Callbacks may close connections at
// any time, so code that calls out looks the handle up again with get or stops using the record.
Layer g_layer;

// The system socket functions, entered in the table at start-up.
const SysCalls kSystemCalls = {
    .close = ::close,
    .inet_addr = ::inet_addr,
    .accept = ::accept,
    .listen = ::listen,
    .bind = ::bind,
    .connect = ::connect,
    .gethostbyaddr = ::gethostbyaddr,
    .gethostbyname = ::gethostbyname,
    .gethostname = ::gethostname,
    .getsockname = ::getsockname,
    .getpeername = ::getpeername,
    .recv = ::recv,
    .select = ::select,
    .poll = ::poll,
    .send = ::send,
    .socket = ::socket,
    .shutdown = ::shutdown,
    .setsockopt = ::setsockopt,
    .inet_ntoa = ::inet_ntoa,
};

bool started() { return g_layer.start_count > 0; }

// A new zeroed connection record of the layer's handle type, declared on the
// first call after start-up.
AHandle new_connection(const char *description, const char *file, int line) {
  Layer &L = g_layer;
  if (!started()) {
    L.last_error = AGS_NOTINITIALISED;
    return 0;
  }
  // The type is declared once and its number kept in the layer; AGS_shutdown resets it to 0, so
  // the next start-up declares a new one. Registering release_connection here is what ties H_FREE
  // to the clean-up of a connection.
  if (!L.handle_type) {
    AHandleType type{};
    type.size = sizeof(Connection);
    type.mem_class = A_MEM_CLASS_FILES;
    type.release = release_connection;
    L.handle_type = H_declare(&type);
    if (!L.handle_type) {
      L.last_error = AGS_ENOHANDLETYPE;
      return 0;
    }
  }
  AHandle h = HBUILDV(L.handle_type, 0, nullptr, file, line, description, "socket connection");
  Connection *c = get(h);
  if (!c) return 0;
  // 0 is a valid descriptor, so the zeroed record must be marked as having no socket; otherwise
  // releasing a half-made connection would close descriptor 0.
  c->socket = -1;
  c->self = h;
  // 255 means none in both fields, as the name functions for the statistics show.
  c->compression = 255;
  c->encryption = 255;
  return h;
}

bool make_buffers(Connection *c, const char *outgoing_description) {
  c->incoming = ASTRINGNew("Socket incoming buffer", kInitialBuffer, __FILE__, __LINE__, nullptr);
  c->outgoing = ASTRINGNew(outgoing_description, kInitialBuffer, __FILE__, __LINE__, nullptr);
  // When only one buffer could be made it stays in the record, and the release frees it; callers
  // just free the handle.
  return c->incoming && c->outgoing;
}

void set_buffer_sizes(int fd) {
  // The results are not checked: if the system refuses a size, the connection goes on with the
  // size it has.
  int rcv = static_cast<int>(var_long("AGS_RECEIVE_BUFFER_SIZE", 16384));
  int snd = static_cast<int>(var_long("AGS_SEND_BUFFER_SIZE", 16384));
  sys().setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcv, sizeof rcv);
  sys().setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &snd, sizeof snd);
}

void set_nodelay(int fd) {
  // On by default, so small writes go out at once instead of waiting for earlier data to be
  // acknowledged.
  int on = var_bool("AGS_TCP_NODELAY", true) ? 1 : 0;
  sys().setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// Gives up a half-made connection: the system error becomes the layer's, the
// socket is closed here (so that the release has nothing to report) and the
// handle freed.
AHandle fail_make(AHandle h, int system_error) {
  // Handle 0 sets only the layer's error, so no callback is notified about a connection its maker
  // never returned.
  int number = map_socket_error(0, system_error);
  if (Connection *c = get(h)) {
    if (c->socket >= 0) sys().close(c->socket);
    c->socket = -1;
  }
  H_FREE(h, __FILE__, __LINE__, "failed socket connection");
  // Stored again because the release run by H_FREE may have set another error in between.
  g_layer.last_error = number;
  return 0;
}

void make_reserve() {
  Layer &L = g_layer;
  if (L.reserve) return;  // one reserve serves every server of the process
  long n = var_long("AGS_SERVER_SOCKET_RESERVE", 0);
  if (n < 1) return;
  // The cap also bounds the size computed for the allocation below.
  if (n > kFdSetSize) n = kFdSetSize;
  int *table = static_cast<int *>(Amalloc(static_cast<unsigned int>(n * sizeof(int)),
                                          A_MEM_CLASS_OVERHEAD, __FILE__, __LINE__,
                                          "reserved socket handles", nullptr));
  if (!table) return;
  // Entry 0 is the pattern from which the others are duplicated. It is never given up before
  // shut-down, so a reserve of 1 offers nothing to AGS_accept_conn.
  table[0] = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
  if (table[0] < 0) {
    Afree(table, __FILE__, __LINE__, nullptr);
    return;
  }
  // A failed duplication leaves -1, the same mark as a slot given up, so refill_reserve may fill
  // it later.
  for (long i = 1; i < n; ++i) table[i] = ::fcntl(table[0], F_DUPFD_CLOEXEC, 0);
  L.reserve = table;
  L.reserve_count = static_cast<int>(n);
}

void free_reserve() {
  Layer &L = g_layer;
  for (int i = 0; i < L.reserve_count; ++i)
    if (L.reserve[i] >= 0) ::close(L.reserve[i]);
  Afree(L.reserve, __FILE__, __LINE__, nullptr);
  L.reserve = nullptr;
  L.reserve_count = 0;
}

void refill_reserve() {
  Layer &L = g_layer;
  if (L.reserve_count <= 1) return;
  // Fills at most one slot per call, matching AGS_accept_conn, which gives up at most one per
  // connection.
  for (int i = 1; i < L.reserve_count; ++i) {
    if (L.reserve[i] == -1) {
      L.reserve[i] = ::fcntl(L.reserve[0], F_DUPFD_CLOEXEC, 0);
      return;
    }
  }
}

const char *compression_name(int kind, char *buf, size_t size) {
  switch (kind) {
    case 31: return "zlib";
    case 32: return "run length";
    case 255: return "no";
    default: std::snprintf(buf, size, "unknown (%d)", kind); return buf;
  }
}

const char *encryption_name(int kind, char *buf, size_t size) {
  switch (kind) {
    case 51: return "rijndael";
    case 255: return "no";
    default: std::snprintf(buf, size, "unknown (%d)", kind); return buf;
  }
}

void write_statistics(const Connection *c) {
  const char *name = var_text("AGS_SOCKET_STATISTICS");
  if (!name || !*name) return;
  // Opened for appending and closed again for each connection, so the records of successive
  // connections collect in one file.
  void *f = os_fopen(name, "a", 0);
  if (!f) return;
  char b1[32], b2[32];
  os_fprintf(f, "Socket %u: %s compression, %s encryption\n", c->self,
               compression_name(c->compression, b1, sizeof b1),
               encryption_name(c->encryption, b2, sizeof b2));
  // A byte count is two 32-bit words, high word first. The low word is padded to eight digits when
  // the high one is not zero: {1, 16} prints as 0x100000010, while {0, 16} prints as 0x10.
  auto line = [f](const uint32_t words[2], uint32_t packets, const char *what) {
    if (words[0])
      os_fprintf(f, "  0x%lx%08lx bytes %s in %lu packets\n", static_cast<unsigned long>(words[0]),
                   static_cast<unsigned long>(words[1]), what, static_cast<unsigned long>(packets));
    else
      os_fprintf(f, "  0x%lx bytes %s in %lu packets\n", static_cast<unsigned long>(words[1]),
                   what, static_cast<unsigned long>(packets));
  };
  line(c->bytes_sent, c->packets_sent, "sent");
  line(c->bytes_received, c->packets_received, "received");
  os_fclose(f);
}

void free_string(AHandle *s) {
  if (*s) ASTRINGDelete(*s, __FILE__, __LINE__);
  *s = 0;
}

// Reads what the peer still sends after our shutdown, so that the close does
// not reset the connection. A non-blocking socket takes only what is there; a
// blocking one waits for the peer's end within a bound, so that a peer that
// neither sends nor closes cannot hold the release.
void drain(int fd) {
  using Clock = std::chrono::steady_clock;
  const bool wait = !(::fcntl(fd, F_GETFL) & O_NONBLOCK);
  const auto deadline = Clock::now() + std::chrono::milliseconds(wait ? kDrainLimitMs : 0);
  char buf[4096];
  long drained = 0;
  for (;;) {
    // The time left is worked out anew each round, so a peer that sends a little at a time cannot
    // stretch the bound.
    auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      if (wait) return;
      // A non-blocking socket starts with no time left; it polls with a zero timeout until nothing
      // more is there.
      left = std::chrono::microseconds(0);
    }
    // Checked before each read of at most 4096 bytes, so the total passes 1 MiB by no more than
    // one read.
    if (drained > (1 << 20)) return;  // a peer that keeps sending
    fd_set rs;
    FD_ZERO(&rs);
    // FD_SET is only defined for descriptors below the set size, which is why the making functions
    // refuse larger ones.
    FD_SET(fd, &rs);
    struct timeval tv = {static_cast<time_t>(left.count() / 1000000),
                         static_cast<suseconds_t>(left.count() % 1000000)};
    int n = sys().select(fd + 1, &rs, nullptr, nullptr, &tv);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // failed, or nothing within the bound
    // MSG_DONTWAIT keeps a blocking socket from hanging here if the data select reported is gone
    // by now.
    ssize_t got = sys().recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (got <= 0) return;
    drained += got;
  }
}

}  // namespace

Layer &layer() { return g_layer; }

// Set by release_connection around its last sends and cleared right after them.
bool g_release_sending = false;

Connection *get(AHandle handle) {
  // Handle 0 and a layer without a handle type both give null, so callers test the record and not
  // the handle.
  if (!g_layer.handle_type || !handle) return nullptr;
  return static_cast<Connection *>(H_get(handle, g_layer.handle_type));
}

int socket_error_number(int system_error) {
  switch (system_error) {
    case EINTR: return AGS_EINTR;
    case EBADF: return AGS_EBADF;
    case EACCES: return AGS_EACCES;
    case EINVAL: return AGS_EINVAL;
    case EMFILE: return AGS_EMFILE;
    case EPIPE: return AGS_EPIPE;
    case EAGAIN: return AGS_EWOULDBLOCK;
    case EADDRINUSE: return AGS_EADDRINUSE;
    case ECONNREFUSED: return AGS_ECONNREFUSED;
    // Catches every number not listed, including the ENFILE and ENOMEM that the making functions
    // pass to fail_make; both reach the caller as AGS_EOTHER.
    default: return AGS_EOTHER;
  }
}

int set_error(AHandle handle, int number) {
  g_layer.last_error = number;
  if (Connection *c = get(handle)) {
    c->last_error = number;
    // The callback may free the connection, so the record is not touched after this call.
    if (c->flags & AGS_FLAG_PEER_CLOSED) notify(handle, AGS_EVENT_CLOSED);
  }
  return number;
}

int map_socket_error(AHandle handle, int system_error) {
  return set_error(handle, socket_error_number(system_error));
}

int notify(AHandle handle, int event) {
  Connection *c = get(handle);
  if (!c || !c->callback) return 0;
  // Gives back the callback's own result; 0 also stands for a dead handle or no callback. The
  // handle may be gone on return.
  return c->callback(handle, event);
}

unsigned int pending_output(const Connection *c) {
  // Either string may be missing: a listening connection has neither and counts as 0.
  unsigned int n = c->outgoing ? AStringGetLength(c->outgoing) : 0;
  if (c->pending_outgoing) n += AStringGetLength(c->pending_outgoing);
  return n;
}

void release_connection(AHandle h) {
  Connection *c = get(h);
  // The flag stops a second release of the same record, for instance when a callback reached from
  // the sends below closes the connection again.
  if (!c || (c->flags & AGS_FLAG_CLOSING)) return;
  c->flags |= AGS_FLAG_CLOSING;
  // Remembered now because the socket field is -1 by the time the statistics are written.
  const bool had_socket = c->socket >= 0;
  if (had_socket) {
    g_release_sending = true;
    // The record is looked up afresh each round, since sending may call out. Output is dropped
    // when the peer has closed, when the connection is shared, or when a send makes no progress;
    // the last keeps the loop from running for ever.
    while ((c = get(h)) && !(c->flags & (AGS_FLAG_PEER_CLOSED | AGS_FLAG_SHARED)) &&
           c->socket >= 0 && pending_output(c)) {
      if (write_outgoing_to_socket(h, true) <= 0) break;
    }
    g_release_sending = false;
    c = get(h);
  }
  if (c && c->socket >= 0) {
    const int fd = c->socket;
    const bool shared = c->flags & AGS_FLAG_SHARED;
    // A shutdown acts on the connection itself, not just on this descriptor, so on a shared one it
    // would cut off the other process too. The drain below also skips listening sockets, which are
    // their own owner and have no peer data.
    if (!shared) sys().shutdown(fd, SHUT_WR);
    // A shared connection's input belongs to the process taking it over.
    if (c->owner != h && !shared) drain(fd);
    if (sys().close(fd) != 0 && errno != EBADF) {
      sleep_ms(100);
      struct linger lg = {1, 0};
      sys().setsockopt(fd, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
      sys().close(fd);
    }
    c->socket = -1;
  }
  if (!c) return;
  // Comes after the close so that the descriptor just given back can be used. It does not depend
  // on had_socket, because a failed accept has given up a slot as well.
  refill_reserve();
  if (had_socket) write_statistics(c);
  free_string(&c->incoming);
  free_string(&c->outgoing);
  free_string(&c->raw_incoming);
  free_string(&c->pending_outgoing);
  free_string(&c->decompressed);
  free_string(&c->decrypted);
  free_string(&c->temporary);
  clear_encryption(c);
}

// A list of the live connections, taken before a loop calls out, so that
// callbacks may close or make connections while the loop goes on.
AHandle *snapshot_connections(int *count) {
  *count = 0;
  const int type = g_layer.handle_type;
  if (!type) return nullptr;
  int n = 0;
  // Counts first and fills afterwards; the bound on i in the second loop keeps the list within the
  // size allocated from this count.
  for (AHandle h = H_next(0, type); h; h = H_next(h, type)) ++n;
  if (n == 0) return nullptr;
  AHandle *list = static_cast<AHandle *>(Amalloc(static_cast<unsigned int>(n * sizeof(AHandle)),
                                                 A_MEM_CLASS_OVERHEAD, __FILE__, __LINE__,
                                                 "socket list", nullptr));
  // The count is still 0 here, so a caller's loop simply does nothing.
  if (!list) return nullptr;
  int i = 0;
  for (AHandle h = H_next(0, type); h && i < n; h = H_next(h, type)) list[i++] = h;
  *count = i;
  // The list holds handles, not the connections themselves: one may be released before its turn,
  // so each must be checked with get before use.
  return list;
}

void free_snapshot(AHandle *list) { Afree(list, __FILE__, __LINE__, nullptr); }

// Spares an allocation when the caller's room is large enough. With a room of 64, up to 64
// connections are listed in it, and a 65th makes the function start over with an allocated list.
// Release the result with the two-argument free_snapshot, which leaves the room alone.
AHandle *snapshot_connections(int *count, AHandle *room, int room_size) {
  *count = 0;
  const int type = g_layer.handle_type;
  if (!type) return nullptr;
  int n = 0;
  AHandle h = H_next(0, type);
  for (; h && n < room_size; h = H_next(h, type)) room[n++] = h;
  if (h) return snapshot_connections(count);  // more than the room holds
  *count = n;
  return n ? room : nullptr;
}

void free_snapshot(AHandle *list, const AHandle *room) {
  if (list != room) free_snapshot(list);
}

}  // namespace kelmo::socks

using namespace kelmo::socks;

extern "C" {

KELMO_API int AGS_startup(void) {
  Layer &L = layer();
  // Start-ups are counted: only the first sets the layer up, and each needs its own AGS_shutdown
  // before the layer is taken down.
  if (L.start_count++ > 0) return 1;
  open_data_trace();
  L.sys = kSystemCalls;
  define_variables();
  L.block_sleep_ms = -1;
  L.spin_us = -1;
  L.loop_spin = SpinState{};
  L.last_error = 0;
  ARijndaelInit();
  return 1;
}

KELMO_API int AGS_shutdown(void) {
  Layer &L = layer();
  if (L.start_count == 0) return 0;
  // Everything below runs only for the shut-down that matches the first start-up.
  if (--L.start_count > 0) return 1;
  if (L.data_trace) os_fputs("All done\n", L.data_trace);
  close_data_trace();
  if (L.conn_trace) os_fputs("Shutting down sockets\n", L.conn_trace);
  close_conn_trace();
  // Goes before the handle type: with the count at 0, a release that runs later does not refill
  // the reserve.
  free_reserve();
  if (L.handle_type) {
    int type = L.handle_type;
    H_undeclare(type);
    L.handle_type = 0;
  }
  ARijndaelShutdown();
  remove_variables();
  // Cleared only after the handle type is gone, because releasing a connection calls through this
  // table.
  L.sys = SysCalls{};
  L.global_trace = 0;
  return 1;
}

KELMO_API AHandle AGS_srv_make_conn(unsigned short port, ReadReadyFunc callback) {
  Layer &L = layer();
  L.last_error = 0;
  AHandle h = new_connection("Server socket handle", __FILE__, __LINE__);
  Connection *c = get(h);
  if (!c) return 0;
  c->ping_time = -1;
  c->socket = sys().socket(AF_INET, SOCK_STREAM, 0);
  if (c->socket < 0) return fail_make(h, errno);
  // Reported as AGS_EOTHER; fail_make closes the socket that is too high.
  if (c->socket >= kFdSetSize) return fail_make(h, ENFILE);
  set_buffer_sizes(c->socket);
  struct sockaddr_in sa {};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_ANY);
  sa.sin_port = htons(port);
  if (sys().bind(c->socket, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0)
    return fail_make(h, errno);
  if (sys().listen(c->socket, 5) != 0) return fail_make(h, errno);
  // Being its own owner marks a listening connection: AGS_accept_conn insists on it, and the
  // release does not drain such a socket. No buffers are made, as no data passes through it.
  c->owner = h;
  c->callback = callback;
  make_reserve();
  conn_trace(h, "AGS_srv_make_conn on port %u, socket %d\n", port, c->socket);
  return h;
}

KELMO_API AHandle AGS_accept_conn(AHandle listening) {
  Layer &L = layer();
  Connection *lc = get(listening);
  if (!lc) {
    set_error(0, AGS_ENOTSOCK);
    return 0;
  }
  // Only a handle made by AGS_srv_make_conn passes, since it alone is its own owner.
  if (lc->owner != listening || lc->socket < 0) {
    set_error(listening, AGS_EINVAL);
    return 0;
  }
  const int listen_fd = lc->socket;
  AHandle h = new_connection("Server socket handle", __FILE__, __LINE__);
  Connection *c = get(h);
  if (!c) return 0;
  c->owner = listening;
  c->ping_time = -1;
  // Gives up one reserved descriptor so that accept can get a number even when the process has
  // reached its limit. Entry 0 stays, and the release of a connection fills a slot again.
  if (L.reserve_count > 1) {
    for (int i = 1; i < L.reserve_count; ++i) {
      if (L.reserve[i] >= 0) {
        conn_trace(listening, "AGS_accept_conn closed reserved handle %d\n", L.reserve[i]);
        ::close(L.reserve[i]);
        L.reserve[i] = -1;
        break;
      }
    }
  }
  c->socket = sys().accept(listen_fd, nullptr, nullptr);
  if (c->socket < 0) return fail_make(h, errno);
  // Every socket must fit the select sets.
  if (c->socket >= kFdSetSize) return fail_make(h, ENFILE);
  // Accepted sockets are non-blocking, so their release drains only what has already arrived.
  int fl = ::fcntl(c->socket, F_GETFL);
  ::fcntl(c->socket, F_SETFL, fl | O_NONBLOCK);
  set_buffer_sizes(c->socket);
  set_nodelay(c->socket);
  if (!make_buffers(c, "Socket outgoing buffer")) return fail_make(h, ENOMEM);
  // Looked up again after the calls in between, before the new connection inherits its callback
  // and timeout.
  lc = get(listening);
  c->callback = lc->callback;
  c->timeout = lc->timeout;
  conn_trace(h, "AGS_accept_conn socket %d\n", c->socket);
  // Kept last: the callback may use the finished connection or even close it, and the record is
  // not read afterwards.
  notify(h, AGS_EVENT_ACCEPTED);
  return h;
}

KELMO_API AHandle AGS_clnt_make_conn(unsigned short port, const char *host,
                                     ReadReadyFunc callback) {
  Layer &L = layer();
  L.last_error = 0;
  // Tested before any name is resolved, because the system call table is empty until start-up.
  if (!started()) {
    L.last_error = AGS_NOTINITIALISED;
    return 0;
  }
  char own[80];
  if (!host) {
    std::memset(own, 0, sizeof own);
    // One byte less than the buffer, so the zero fill terminates the name even if it is cut.
    if (sys().gethostname(own, sizeof own - 1) != 0) {
      map_socket_error(0, errno);
      return 0;
    }
    host = own;
  }
  struct sockaddr_in sa {};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  in_addr_t a = sys().inet_addr(host);
  if (a == INADDR_NONE) {
    // gethostbyname reports through h_errno and need not set errno. Clearing it keeps an old error
    // from being reported; if it stays 0, the caller gets AGS_EOTHER.
    errno = 0;
    struct hostent *he = sys().gethostbyname(host);
    if (!he || he->h_addrtype != AF_INET || !he->h_addr_list || !he->h_addr_list[0]) {
      map_socket_error(0, errno);
      return 0;
    }
    // Copies the four bytes of an IPv4 address, which the AF_INET test above has ensured.
    std::memcpy(&a, he->h_addr_list[0], sizeof a);
  }
  sa.sin_addr.s_addr = a;
  AHandle h = new_connection("Client socket handle", __FILE__, __LINE__);
  Connection *c = get(h);
  if (!c) return 0;
  c->ping_time = static_cast<int16_t>(var_long("AGS_PING_TIME", -1));
  c->socket = sys().socket(AF_INET, SOCK_STREAM, 0);
  if (c->socket < 0) return fail_make(h, errno);
  if (c->socket >= kFdSetSize) return fail_make(h, ENFILE);
  int r;
  do {
    r = sys().connect(c->socket, reinterpret_cast<sockaddr *>(&sa), sizeof sa);
  } while (r != 0 && errno == EINTR);
  if (r != 0) return fail_make(h, errno);
  set_buffer_sizes(c->socket);
  set_nodelay(c->socket);
  // Records that this socket, unlike an accepted one, stays in blocking mode; its release may
  // therefore wait up to kDrainLimitMs for the peer's end.
  c->blocking = true;
  if (!make_buffers(c, "Socket Outgoing buffer")) return fail_make(h, ENOMEM);
  c->callback = callback;
  c->last_error = 0;
  conn_trace(h, "AGS_clnt_make_conn to %s port %u, socket %d\n", host, port, c->socket);
  return h;
}

KELMO_API AHandle AGS_create_from_socket(int descriptor, ReadReadyFunc callback) {
  Layer &L = layer();
  if (!started()) {
    L.last_error = AGS_NOTINITIALISED;
    return 0;
  }
  // A descriptor outside the select sets cannot be served.
  if (descriptor < 0 || descriptor >= kFdSetSize) {
    set_error(0, descriptor < 0 ? AGS_EBADF : AGS_EOTHER);
    return 0;
  }
  AHandle h = new_connection("Socket handle", __FILE__, __LINE__);
  Connection *c = get(h);
  if (!c) return 0;
  ::fcntl(descriptor, F_SETFD, FD_CLOEXEC);
  // From here the record owns the descriptor and its release closes it, except when the buffers
  // fail below.
  c->socket = descriptor;
  c->ping_time = static_cast<int16_t>(var_long("AGS_PING_TIME", -1));
  if (!make_buffers(c, "Socket outgoing buffer")) {
    c->socket = -1;  // the caller keeps its descriptor
    H_FREE(h, __FILE__, __LINE__, nullptr);
    // Set after the free, so that nothing the release does replaces it.
    set_error(0, AGS_EOTHER);
    return 0;
  }
  c->callback = callback;
  c->last_error = 0;
  return h;
}

KELMO_API int AGS_close_socket(AHandle connection) {
  Connection *c = get(connection);
  if (c && layer().global_trace)
    conn_trace(0, "AGS_close_socket on socket %u\n", static_cast<unsigned>(c->socket));
  // A dead handle is passed over and still returns 1, so a repeated close does nothing.
  if (c) H_FREE(connection, __FILE__, __LINE__, "AGS_close_socket");
  return 1;
}

KELMO_API int AGS_dup_socket(AHandle connection, int flags) {
  Connection *c = get(connection);
  if (!c) return -1;
  // A pure query, so it must return before the encryption is cleared, which happens for every
  // other value.
  if (flags == 4) return (c->flags & AGS_FLAG_SHARED) ? 1 : 0;
  clear_encryption(c);
  if (flags == 1) {
    // Marks the connection as taken over by another process: the release then sends nothing, shuts
    // nothing down and only closes its own descriptor. A value of 2 takes the mark away.
    c->flags |= AGS_FLAG_SHARED;
    clear_receive_timeout(c);
  }
  if (flags == 2) c->flags &= static_cast<uint8_t>(~AGS_FLAG_SHARED);
  return 0;
}

KELMO_API int AGS_control(AHandle connection, int option, void *argument) {
  Layer &L = layer();
  Connection *c = get(connection);
  int *value = static_cast<int *>(argument);
  switch (option) {
    case AGS_CTL_TRACE: {
      // A null argument counts as 0 and turns tracing off. Without a live connection the setting
      // applies to the whole layer.
      int v = value ? *value : 0;
      if (c)
        c->trace = v;
      else
        L.global_trace = v;
      // Opened on first need; turning the trace off leaves it open until AGS_shutdown.
      if (v && !L.conn_trace) open_conn_trace();
      return 0;
    }
    case AGS_CTL_READ_SEED:
    case AGS_CTL_WRITE_SEED: {
      // For the seed options the argument is the string handle itself, converted to a pointer, and
      // not the address of one.
      AHandle seed = static_cast<AHandle>(reinterpret_cast<unsigned long>(argument));
      if (!c || !seed || !AStringIsValid(seed)) return 1;
      conn_trace(connection, option == AGS_CTL_READ_SEED
                                 ? "AGS_control setting read encrypt seed\n"
                                 : "AGS_control setting write encrypt seed\n");
      return set_seed_key(c, seed, option == AGS_CTL_WRITE_SEED) ? 0 : 1;
    }
    case AGS_CTL_CLEAR_CRYPT:
      if (!c) return 1;
      conn_trace(connection, "AGS_control clearing encryption\n");
      clear_encryption(c);
      return 0;
    case AGS_CTL_GET_SOCKET:
      if (!c || !value) return 1;
      // The descriptor leaves the layer here, so it goes out without the layer's receive timeout.
      clear_receive_timeout(c);
      *value = c->socket;
      return 0;
    case AGS_CTL_SET_TIMEOUT: {
      if (!c || !value) return 1;
      // Hundredths of a second, kept within the field.
      long long t = static_cast<long long>(*value) * 100;
      // The product is formed in 64 bits, so it cannot overflow. 30000000 seconds make 3000000000,
      // which is cut to 2147483647 and read back as 21474836; negative values become 0.
      if (t < 0) t = 0;
      if (t > INT32_MAX) t = INT32_MAX;
      c->timeout = static_cast<int32_t>(t);
      return 0;
    }
    case AGS_CTL_GET_TIMEOUT:
      if (!c || !value) return 1;
      *value = c->timeout / 100;
      return 0;
    case AGS_CTL_REMOTE:
      if (!c || !value) return 1;
      return remote_control(connection, *value);
    case AGS_CTL_IS_REMOTE:
      if (!c || !value) return 1;
      *value = (c->flags & AGS_FLAG_REMOTE) ? 1 : 0;
      return 0;
    case AGS_CTL_EXACT_RECORDS:
      if (!c || !value) return 1;
      c->exact_records = *value != 0;
      // Value 2 gives frames of 4 and value 3 frames of 2; any other value but 0 switches on exact
      // records alone, and 0 switches both off.
      c->exact_frames = *value == 2 ? 4 : *value == 3 ? 2 : 0;
      return 0;
    default:
      // An unknown option returns 0, just like one that was carried out.
      return 0;
  }
}

KELMO_API int AGS_get_last_error(AHandle connection) {
  if (connection == 0) return layer().last_error;
  Connection *c = get(connection);
  // A dead handle also gives 0, so 0 does not prove that the connection still exists.
  return c ? c->last_error : 0;
}

KELMO_API long AGS_get_user_data(AHandle connection) {
  Connection *c = get(connection);
  return c ? c->user_data : 0;
}

KELMO_API long AGS_set_user_data(AHandle connection, long value) {
  if (Connection *c = get(connection)) c->user_data = value;
  // Returned even when the handle is dead and nothing was stored.
  return value;
}

KELMO_API ReadReadyFunc AGS_set_read_ready_func(AHandle connection, ReadReadyFunc callback) {
  Connection *c = get(connection);
  if (!c) {
    layer().last_error = AGS_ENOTSOCK;
    // Null can also be the result for a live connection that had no callback; only a dead handle
    // sets the layer's error.
    return nullptr;
  }
  ReadReadyFunc old = c->callback;
  c->callback = callback;
  return old;
}

KELMO_API void AGS_traverse_sockets(AGSTraverseFunc function, void *argument) {
  if (!function) return;
  int n;
  // Works on a snapshot so that the function may close connections, its own included; those gone
  // before their turn are skipped, and ones made meanwhile are not visited.
  AHandle *list = snapshot_connections(&n);
  for (int i = 0; i < n; ++i)
    if (get(list[i])) function(list[i], argument);
  free_snapshot(list);
}

KELMO_API int AGS_fd_setsize(void) { return kFdSetSize; }

}  // extern "C"
