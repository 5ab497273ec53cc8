// The Windows socket layer of the SQL client: WinSock's start and end, the
// TCP operations of the transport's table, the server address lookup, the
// host tests, the process-wide send and receive time-out and the
// installation directory from the registry. The operations leave the
// socket error in errno as well (mapped to the POSIX numbers that the
// shared transfer code tests), so that code stays the same on both systems.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>

#include "sqlclient/internal/msg_log.h"
#include "sqlclient/internal/net.h"
#include "sqlclient/win/win_layer.h"
#include "vexel/vxatrd.h"

namespace {

std::atomic<int> g_io_timeout{0};
// 1 once WinSock 2.2 is started; 0 when the start failed or granted
// another version, so that every connect fails with -20212.
std::atomic<int> g_sockets_started{0};

// The socket error as the POSIX number the shared code tests.
void keep_socket_error() {
  const int w = WSAGetLastError();
  switch (w) {
    case WSAEWOULDBLOCK: errno = EAGAIN; break;
    case WSAEINTR: errno = EINTR; break;
    case WSAECONNRESET:
    case WSAECONNABORTED:
    case WSAESHUTDOWN: errno = ECONNRESET; break;
    case WSAETIMEDOUT: errno = ETIMEDOUT; break;
    case WSAEINPROGRESS: errno = EINPROGRESS; break;
    case WSAEALREADY: errno = EALREADY; break;
    case WSAECONNREFUSED: errno = ECONNREFUSED; break;
    default: errno = w ? EIO : 0; break;
  }
}

SOCKET sock_of(int64_t s) { return static_cast<SOCKET>(s); }

// Waits up to `seconds` for the socket to become readable or writable;
// true when it did.
bool wait_ready(int64_t s, bool for_write, int seconds) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(sock_of(s), &set);
  struct timeval tv = {seconds, 0};
  const int rc = select(0, for_write ? nullptr : &set, for_write ? &set : nullptr, nullptr, &tv);
  return rc == 1;
}

// A send or receive that waited out the process-wide time-out: the
// connection is reset. The socket is shut down as well, so that a late
// reply can never be read as the answer to a later request: every later
// transfer on it fails the same way.
ssize_t timed_out(int64_t s) {
  shutdown(sock_of(s), SD_BOTH);
  WSASetLastError(WSAECONNRESET);
  keep_socket_error();
  return -1;
}

int os_setsockopt(int64_t s, int level, int name, const void *value, socklen_t length) {
  const int rc = setsockopt(sock_of(s), level, name, static_cast<const char *>(value), length);
  if (rc != 0) keep_socket_error();
  return rc;
}

int os_set_dmnsockopt(int64_t s) {
  BOOL on = TRUE;
  if (setsockopt(sock_of(s), SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char *>(&on), sizeof on) != 0)
    return -1;
  const int rc = setsockopt(sock_of(s), SOL_SOCKET, SO_DONTLINGER, reinterpret_cast<const char *>(&on), sizeof on);
  return rc != 0 ? -1 : rc;
}

int64_t os_socket(int family) {
  if (!g_sockets_started.load()) {
    errno = ENETDOWN;
    return -1;
  }
  const SOCKET s = socket(family, SOCK_STREAM, 0);
  if (s == INVALID_SOCKET) {
    keep_socket_error();
    return -1;
  }
  return static_cast<int64_t>(s);
}

int os_socket_close(int64_t s) { return closesocket(sock_of(s)); }

int os_connect(int64_t s, const struct sockaddr *address, socklen_t length) {
  const int rc = connect(sock_of(s), address, length);
  if (rc != 0) keep_socket_error();
  return rc;
}

ssize_t os_send(int64_t s, const void *data, size_t length, int flags) {
  const int t = g_io_timeout.load();
  if (t != 0 && !wait_ready(s, true, t)) return timed_out(s);
  const int n = send(sock_of(s), static_cast<const char *>(data), static_cast<int>(length), flags);
  if (n < 0) keep_socket_error();
  return n;
}

ssize_t os_recv(int64_t s, void *buffer, size_t length, int flags) {
  const int t = g_io_timeout.load();
  if (t != 0 && !wait_ready(s, false, t)) return timed_out(s);
  const int n = recv(sock_of(s), static_cast<char *>(buffer), static_cast<int>(length), flags);
  if (n < 0) keep_socket_error();
  return n;
}

int os_select1(int64_t s, int for_write, int seconds) {
  int64_t one[1] = {s};
  return for_write ? vxsql::os_select(nullptr, 0, one, 1, nullptr, 0, seconds)
                   : vxsql::os_select(one, 1, nullptr, 0, nullptr, 0, seconds);
}

}  // namespace

const dxp_osfns_t dxp_socket_fns = {
    .setsockopt = os_setsockopt,
    .set_dmnsockopt = os_set_dmnsockopt,
    .socket = os_socket,
    .socket_close = os_socket_close,
    .connect = os_connect,
    .send = os_send,
    .recv = os_recv,
    .select = os_select1,
};

void dxp_set_io_timeout(int seconds) { g_io_timeout.store(seconds < 0 ? 0 : seconds); }
int dxp_get_io_timeout() { return g_io_timeout.load(); }

namespace vxsql {

int os_set_blockoff(int64_t s, unsigned long *mode) {
  u_long on = 1;
  if (mode) *mode = on;
  return ioctlsocket(sock_of(s), FIONBIO, &on) == 0 ? 0 : -1;
}

int os_set_blockon(int64_t s, unsigned long *mode) {
  u_long off = 0;
  if (mode) *mode = off;
  return ioctlsocket(sock_of(s), FIONBIO, &off) == 0 ? 0 : -1;
}

int os_connect_timed(int64_t s, const struct sockaddr *address, socklen_t length, int seconds) {
  const int rc = connect(sock_of(s), address, length);
  if (rc == 0) return 0;
  const int w = WSAGetLastError();
  if ((w != WSAEWOULDBLOCK && w != WSAEINPROGRESS && w != WSAEALREADY) || seconds == 0) {
    keep_socket_error();
    return rc;
  }
  fd_set wr, ex;
  FD_ZERO(&wr);
  FD_ZERO(&ex);
  FD_SET(sock_of(s), &wr);
  FD_SET(sock_of(s), &ex);
  struct timeval tv = {seconds, 0};
  const int n = select(0, nullptr, &wr, &ex, &tv);
  if (n == 1 && !FD_ISSET(sock_of(s), &ex)) return 0;
  int pending = 0;
  int len = sizeof pending;
  getsockopt(sock_of(s), SOL_SOCKET, SO_ERROR, reinterpret_cast<char *>(&pending), &len);
  WSASetLastError(pending ? pending : WSAETIMEDOUT);
  keep_socket_error();
  return -1;
}

// Each array goes into its set without duplicates, at most 64 sockets a
// set. With error sockets given, a count other than 0 reads as 0 when the
// first error socket is in the error set.
int os_select(const int64_t *rd, int nrd, const int64_t *wr, int nwr, const int64_t *er, int ner, int seconds) {
  fd_set sets[3];
  const int64_t *arrays[3] = {rd, wr, er};
  const int counts[3] = {nrd, nwr, ner};
  for (int k = 0; k < 3; k++) {
    FD_ZERO(&sets[k]);
    for (int i = 0; arrays[k] && i < counts[k] && sets[k].fd_count < FD_SETSIZE; i++)
      FD_SET(sock_of(arrays[k][i]), &sets[k]);  // FD_SET skips a socket already in the set
  }
  struct timeval tv = {seconds, 0};
  const int n = select(0, nrd ? &sets[0] : nullptr, nwr ? &sets[1] : nullptr, ner ? &sets[2] : nullptr,
                       seconds < 0 ? nullptr : &tv);
  if (n < 0) keep_socket_error();
  if (ner > 0 && er && n != 0 && FD_ISSET(sock_of(er[0]), &sets[2])) return 0;
  return n;
}

namespace {
// Seams for the tests: the sockets start and the host-name read.
int(WSAAPI *g_startup)(WORD, LPWSADATA) = WSAStartup;
int(WSAAPI *g_gethostname)(char *, int) = gethostname;
}  // namespace

void os_set_socket_hooks(int(WSAAPI *startup)(WORD, LPWSADATA), int(WSAAPI *get_host_name)(char *, int)) {
  g_startup = startup ? startup : WSAStartup;
  g_gethostname = get_host_name ? get_host_name : gethostname;
}

int start_sockets() {
  WSADATA data;
  if (g_startup(MAKEWORD(2, 2), &data) != 0) return 0;
  if (LOBYTE(data.wVersion) != 2 || HIBYTE(data.wVersion) != 2) {
    // The application keeps running and gets ODBC errors instead.
    fputs("vexelSQL Client: WinSock 2.2 not supported\n", stderr);
    WSACleanup();
    return -1;
  }
  g_sockets_started.store(1);
  return 1;
}

void stop_sockets() {
  (void)vxSSLthrdterm();
  if (g_sockets_started.exchange(0)) WSACleanup();
}

bool sockets_started() { return g_sockets_started.load() != 0; }

int host_name(char *out, int size) { return g_gethostname(out, size); }

int os_get_default_dir(char *out) {
  out[0] = 0;
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Plexidor\\Vexelon SQL", 0, KEY_READ, &key) != ERROR_SUCCESS)
    return -1;
  DWORD type = 0, size = 511;
  const LONG rc = RegQueryValueExA(key, "DEFAULT_DIR", nullptr, &type, reinterpret_cast<BYTE *>(out), &size);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) {
    out[0] = 0;
    os_report_error("GetRegValue()", "Unable to RegQueryValueEx()");
    return -1;
  }
  out[size < 512 ? size : 511] = 0;
  return 0;
}

void os_report_error(const char *where, const char *format, ...) {
  fprintf(stderr, "%s: ", where ? where : "");
  va_list ap;
  va_start(ap, format);
  vfprintf(stderr, format, ap);
  va_end(ap);
  fputc('\n', stderr);
}

}  // namespace vxsql

extern "C" {

// Whether a host is this machine: an empty host, 127.0.0.1, or the IPv4
// address of this machine's name.
int32_t chkloclconn(const char *host) {
  if (!host || !*host) return 1;
  struct addrinfo hint, *res = nullptr;
  memset(&hint, 0, sizeof hint);
  hint.ai_family = AF_INET;
  hint.ai_protocol = IPPROTO_TCP;
  if (getaddrinfo(host, nullptr, &hint, &res) != 0 || !res) return 0;
  const struct in_addr a = reinterpret_cast<sockaddr_in *>(res->ai_addr)->sin_addr;
  freeaddrinfo(res);
  if (a.s_addr == htonl(INADDR_LOOPBACK)) return 1;
  char me[256];
  if (gethostname(me, sizeof me) != 0) return 0;
  me[sizeof me - 1] = 0;
  if (getaddrinfo(me, nullptr, &hint, &res) != 0 || !res) return 0;
  const int same = a.s_addr != 0 && reinterpret_cast<sockaddr_in *>(res->ai_addr)->sin_addr.s_addr == a.s_addr;
  freeaddrinfo(res);
  return same;
}

}  // extern "C"
