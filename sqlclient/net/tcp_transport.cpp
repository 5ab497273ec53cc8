// The TCP transport: connect strings, address resolution, the socket
// operations, the client's connect sequence (shared memory for a local
// server without TLS, else TCP, then the server lookup), message transfer
// through TLS or the operation table, and the reply side.
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#ifndef _WIN32
#include <poll.h>
#endif
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "sqlclient/internal/heap.h"
#include "sqlclient/internal/msg_log.h"
#include "sqlclient/internal/net.h"
#include "sqlclient/internal/shm_transport.h"
#include "vexel/vxappx.h"
#include "vexel/vxssl.h"
#ifdef _WIN32
#include "sqlclient/win/win_layer.h"
#endif

// ---------------------------------------------------------------------
// Connect strings

extern "C" {

int tpe_get_modified_connstr(const char *connstr, char *modified, char *host) {
  if (!connstr || !modified || !host) return 1;
  host[0] = 0;
  const char *lb = strchr(connstr, '[');
  if (!lb) {
    strcpy(modified, connstr);
    return 0;
  }
  const char *rb = strchr(lb, ']');
  if (!rb) return 1;
  memcpy(host, lb + 1, static_cast<size_t>(rb - lb - 1));
  host[rb - lb - 1] = 0;
  size_t n = static_cast<size_t>(lb - connstr);
  memcpy(modified, connstr, n);
  strcpy(modified + n, "dummyhost");
  strcat(modified, rb + 1);
  return 0;
}

int tpe_get_ncolons(const char *text, int *count) {
  int n = 0;
  for (const char *p = text; p && *p; p++) n += *p == ':';
  *count = n;
  return 0;
}

// The callers' buffers hold the connect string (at most 100 characters,
// 128 for the modified form).
int tpe_get_remhost(const char *connstr, char *host) {
  host[0] = 0;
  if (!connstr) return 0;
  char mod[160], br[128];
  if (strlen(connstr) > 100) return 0;
  if (tpe_get_modified_connstr(connstr, mod, br) == 0 && br[0]) {
    strcpy(host, br);
    return 0;
  }
  int n = 0;
  tpe_get_ncolons(connstr, &n);
  if (n != 1) return 0;
  const char *colon = strchr(connstr, ':');
  const char *at = strchr(connstr, '@');
  const char *from = at && at < colon ? at + 1 : connstr;
  memcpy(host, from, static_cast<size_t>(colon - from));
  host[colon - from] = 0;
  return 0;
}

int tpe_get_servicename(const char *connstr, char *service) {
  service[0] = 0;
  if (!connstr || strlen(connstr) > 100) return 1;
  char mod[160], br[128];
  if (tpe_get_modified_connstr(connstr, mod, br) != 0) return 1;
  int n = 0;
  tpe_get_ncolons(mod, &n);
  if (n != 1) return 1;
  const char *colon = strchr(mod, ':');
  const char *at = strchr(mod, '@');
  if (!at) {
    strcpy(service, "6597");
    return 0;
  }
  const char *end = at < colon ? at : colon;
  memcpy(service, mod, static_cast<size_t>(end - mod));
  service[end - mod] = 0;
  return 0;
}

int tpe_get_remdb(const char *connstr, char *db) {
  db[0] = 0;
  if (!connstr || strlen(connstr) > 100) return 1;
  char mod[160], br[128];
  if (tpe_get_modified_connstr(connstr, mod, br) != 0) strcpy(mod, connstr);
  const char *from = mod;
  const char *colon = strchr(mod, ':');
  if (colon) from = colon + 1;
  const char *end = strchr(from, ':');
  size_t n = end ? static_cast<size_t>(end - from) : strlen(from);
  if (n > 64) n = 64;
  memcpy(db, from, n);
  db[n] = 0;
  return 0;
}

int tpe_get_remdb_type(void) { return 1; }
int tpe_get_dbstr(void) { return 2; }

}  // extern "C"

uint16_t i_getservbyname(const char *service) {
  unsigned long v = service ? strtoul(service, nullptr, 10) : 0;
  uint16_t port = static_cast<uint16_t>(v & 0xFFFF);
  if (port == 0) port = DSN_DEFAULT_PORT;
  return htons(port);
}

int os_getaddr_forservice(const char *service, const char *host, struct sockaddr_storage *address,
                          int *family) {
  *family = AF_INET;
  char me[256];
  if (!host || !*host || strcmp(host, "localhost") == 0) {
#ifdef _WIN32
    if (vxsql::host_name(me, sizeof me) != 0) {
      perror("gethostname");
      return DSN_ERR_HOSTNAME;
    }
#else
    if (gethostname(me, sizeof me) != 0) return DSN_ERR_HOSTNAME;
#endif
    me[sizeof me - 1] = 0;
    host = me;
  }
  struct addrinfo hints;
  memset(&hints, 0, sizeof hints);
  hints.ai_flags = AI_PASSIVE;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  if (strchr(host, ':')) hints.ai_family = AF_INET6;
  else if (getenv("VXSQL_IPV4_ONLY")) hints.ai_family = AF_INET;
  else hints.ai_family = AF_UNSPEC;
  struct addrinfo *res = nullptr;
  const int found = getaddrinfo(host, nullptr, &hints, &res);
  if (found != 0 || !res) {
#ifdef _WIN32
    WSASetLastError(found);
#endif
    return DSN_ERR_HOSTNAME;
  }
  if (res->ai_addrlen > sizeof *address) {
    freeaddrinfo(res);
    return DSN_ERR_HOSTNAME;
  }
  memset(address, 0, sizeof *address);
  memcpy(address, res->ai_addr, res->ai_addrlen);
  *family = res->ai_family;
  freeaddrinfo(res);
  uint16_t port = i_getservbyname(service);
  if (*family == AF_INET6) reinterpret_cast<sockaddr_in6 *>(address)->sin6_port = port;
  else reinterpret_cast<sockaddr_in *>(address)->sin_port = port;
  return 0;
}

// ---------------------------------------------------------------------
// Socket operations (the Windows build's are in sqlclient/win/sockets.cpp)

#ifndef _WIN32

namespace {

std::atomic<int> g_io_timeout{0};

}  // namespace

void dxp_set_io_timeout(int seconds) { g_io_timeout.store(seconds < 0 ? 0 : seconds); }
int dxp_get_io_timeout() { return g_io_timeout.load(); }

namespace {

int os_setsockopt(int64_t s, int level, int name, const void *v, socklen_t n) {
  return setsockopt(static_cast<int>(s), level, name, v, n);
}
int os_set_dmnsockopt(int64_t s) {
  int on = 1, off = 0;
  struct linger l = {1, 0};
  int fd = static_cast<int>(s);
  if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) return -1;
  if (setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l) != 0) return -1;
  (void)setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
  return 0;
}
int64_t os_socket(int family) { return socket(family, SOCK_STREAM, 0); }
int os_socket_close(int64_t s) { return close(static_cast<int>(s)); }
int os_connect(int64_t s, const struct sockaddr *a, socklen_t n) {
  int rc;
  do rc = connect(static_cast<int>(s), a, n);
  while (rc != 0 && errno == EINTR);
  if (rc == 0 && g_io_timeout.load() > 0) {
    struct timeval tv = {g_io_timeout.load(), 0};
    (void)setsockopt(static_cast<int>(s), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    (void)setsockopt(static_cast<int>(s), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  }
  return rc;
}
ssize_t os_send(int64_t s, const void *b, size_t n, int flags) {
  return send(static_cast<int>(s), b, n, flags | MSG_NOSIGNAL);
}
ssize_t os_recv(int64_t s, void *b, size_t n, int flags) { return recv(static_cast<int>(s), b, n, flags); }
}  // namespace

// A connect that waits at most `seconds` for the peer's answer, then takes
// the socket options of any connect.
static int connect_timed(int64_t s, const struct sockaddr *a, socklen_t n, int seconds) {
  const int fd = static_cast<int>(s);
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return os_connect(s, a, n);
  int rc = connect(fd, a, n);
  if (rc != 0 && (errno == EINPROGRESS || errno == EINTR)) {
    struct pollfd p = {fd, POLLOUT, 0};
    int ready;
    do ready = poll(&p, 1, seconds * 1000);
    while (ready < 0 && errno == EINTR);
    int pending = 0;
    socklen_t len = sizeof pending;
    if (ready == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &len) == 0 && pending == 0) rc = 0;
    else errno = ready == 0 ? ETIMEDOUT : pending;
  }
  const int saved = errno;
  (void)fcntl(fd, F_SETFL, flags);
  errno = saved;
  if (rc == 0 && g_io_timeout.load() > 0) {
    struct timeval tv = {g_io_timeout.load(), 0};
    (void)setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    (void)setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  }
  return rc;
}

namespace {

int os_select(int64_t s, int for_write, int seconds) {
  struct pollfd p = {static_cast<int>(s), static_cast<short>(for_write ? POLLOUT : POLLIN), 0};
  int rc = -1;
  for (int i = 0; i < 20; i++) {
    rc = poll(&p, 1, seconds < 0 ? -1 : seconds * 1000);
    if (rc >= 0 || errno != EINTR) break;
  }
  if (rc > 0 && !(p.revents & (for_write ? POLLOUT : POLLIN))) return -1;
  return rc;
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
    .select = os_select,
};

#endif  // _WIN32

// ---------------------------------------------------------------------
// Transfer

dxp_tcphdl_t::dxp_tcphdl_t(int64_t socket, int kind) : sock_(socket) { set_os_fns(kind); }

dxp_tcphdl_t::~dxp_tcphdl_t() { safe_socket_close(); }

void dxp_tcphdl_t::safe_socket_close() {
  if (ssl_) vxSSL_client_dispose(&ssl_);
  if (sock_ != -1) {
    struct linger l = {1, 0};
    fns_->setsockopt(sock_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    fns_->socket_close(sock_);
    sock_ = -1;
  }
}

int dxp_tcphdl_t::get_xpinfo(char *buffer) {
  sprintf(buffer, "%lld", static_cast<long long>(sock_));
  return 0;
}

ssize_t dxp_tcphdl_t::read_some(char *dest, size_t length) {
  if (client_ && get_protocol() == 0 && sock_ != -1) {
    const int wait = io_wait();
    if (wait > 0 && !(ssl_ && vxSSL_pending(ssl_) > 0)) {
      const int ready = fns_->select(sock_, 0, wait);
      if (ready == 0) return timed_out();
    }
  }
  if (ssl_) return vxSSL_read(ssl_, dest, length);
  return fns_->recv(sock_, dest, length, 0);
}

ssize_t dxp_tcphdl_t::timed_out() {
#ifdef _WIN32
  shutdown(static_cast<SOCKET>(sock_), SD_BOTH);
#else
  shutdown(static_cast<int>(sock_), SHUT_RDWR);
#endif
  errno = ECONNRESET;
  return -1;
}

int dxp_tcphdl_t::send_all(const char *msg, int length, bool reset_is_send_error) {
  if (sock_ == -1) return DSN_ERR_SEND;
  int done = 0;
  while (done < length) {
    ssize_t n = ssl_ ? vxSSL_write(ssl_, msg + done, static_cast<size_t>(length - done))
                     : fns_->send(sock_, msg + done, static_cast<size_t>(length - done), 0);
    if (n > 0) {
      done += static_cast<int>(n);
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (!reset_is_send_error && errno == ECONNRESET) return DSN_ERR_RESET;
    return DSN_ERR_SEND;
  }
  return 0;
}

int dxp_tcphdl_t::dxp_snd(const char *msg, int length) { return send_all(msg, length, false); }
int dxp_tcphdl_t::dxp_cancel(const char *packet, int length) { return send_all(packet, length, false); }

int dxp_tcphdl_t::dxp_pek(char *raw, snr_hdr_t *h) {
  for (;;) {
    // One header's worth, as one message part: a short read is a
    // protocol failure only once the peer stops sending.
    int got = 0;
    while (got < DSN_HDRSZ) {
      ssize_t n = read_some(raw + got, static_cast<size_t>(DSN_HDRSZ - got));
      // A read of 0 bytes sets no error number: the peer has closed.
      if (n == 0) return got ? DSN_ERR_PROTOCOL : DSN_ERR_CLOSED;
      if (n < 0) {
        if (errno == EAGAIN && client_ && io_wait() > 0) n = timed_out();
        else if (errno == EINTR || errno == EAGAIN) continue;
        DNSvxdmpstack();
        return errno == ECONNRESET ? DSN_ERR_RESET : DSN_ERR_RECV;
      }
      got += static_cast<int>(n);
    }
    if (snr_umsh_hdr(raw, h) != 0) return DSN_ERR_PROTOCOL;
    if (h->unicode != 0) return DSN_ERR_UNICODE;
    if (h->reqid != reqid) {
      if (h->status == DSN_ERR_INTR) {
        tpe_errlog_mesg(0, "%s", "recv'd intr packet with wrong id \n ");
        fflush(stdout);
        continue;
      }
      return DSN_ERR_REQID;
    }
    return 0;
  }
}

int dxp_tcphdl_t::dxp_rcv(char *dest, int length) {
  int got = 0;
  while (got < length) {
    ssize_t n = read_some(dest + got, static_cast<size_t>(length - got));
    if (n > 0) {
      got += static_cast<int>(n);
      continue;
    }
    if (n == 0) return DSN_ERR_CLOSED;
    if (errno == EAGAIN && client_ && io_wait() > 0) n = timed_out();
    else if (errno == EAGAIN || errno == EINTR) continue;
    DNSvxdmpstack();
    return errno == ECONNRESET ? DSN_ERR_RESET : DSN_ERR_RECV;
  }
  return 0;
}

// ---------------------------------------------------------------------
// Client connect sequence

dxp_rqtcphdl_t::dxp_rqtcphdl_t(const char *connstr, const char *user, const char *, int *error,
                               const char *certfile, int login_timeout) {
  terminate_ = true;
  client_ = true;
  // Until the logon ends (cm_rq_nethdl_t), a silent server is given the
  // login time-out.
  if (login_timeout > 0) recv_wait = login_timeout;
  *error = 0;
  char db[80], host[128], service[128];
  tpe_get_remdb(connstr, db);
  tpe_get_remhost(connstr, host);
  if (tpe_get_servicename(connstr, service) != 0) {
    const char *e = getenv("TPESQLNW");
    snprintf(service, sizeof service, "%s", e && *e ? e : "sqlnw");
  }
  struct sockaddr_storage addr;
  int family = AF_INET;
  int rc = os_getaddr_forservice(service, host, &addr, &family);
  if (rc != 0) {
    *error = rc;
    return;
  }
  socklen_t alen = family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
  bool connected = false;
  if (!certfile && family == AF_INET && chkloclconn(host)) {
    int64_t s = shm_socketi();
    const int src = s != -1 ? shm_connect(s, reinterpret_cast<sockaddr *>(&addr), alen) : -1;
    if (src >= 0) {
      sock_ = s;
      set_os_fns(1);
      connected = true;
    } else if (s != -1) {
      shm_socket_close(s);
      // -1 goes on over TCP; a refusal (the Windows session's -17978)
      // ends the open.
      if (src < -1) {
        *error = src;
        return;
      }
    }
  }
  if (!connected) {
    int64_t s = fns_->socket(family);
    if (s < 0) {
      char m[64];
      snprintf(m, sizeof m, "error in  soc %d", errno);
      tpe_errlog_mesg(0, "%s", m);
      *error = DSN_ERR_DAEMON;
      return;
    }
    int on = 1, bufsz = 250000;
    fns_->setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    fns_->setsockopt(s, SOL_SOCKET, SO_RCVBUF, &bufsz, sizeof bufsz);
    fns_->setsockopt(s, SOL_SOCKET, SO_SNDBUF, &bufsz, sizeof bufsz);
#ifdef _WIN32
    // A connect time-out waits in non-blocking mode; the socket then takes
    // the blocking mode that the process-wide time-out asks for.
    const bool timed = login_timeout > 0;
    if (timed) vxsql::os_set_blockoff(s, nullptr);
    const int crc = timed ? vxsql::os_connect_timed(s, reinterpret_cast<sockaddr *>(&addr), alen, login_timeout)
                          : fns_->connect(s, reinterpret_cast<sockaddr *>(&addr), alen);
    if (crc == 0 && timed && dxp_get_io_timeout() == 0) vxsql::os_set_blockon(s, nullptr);
    if (crc == 0 && !timed && dxp_get_io_timeout() != 0) vxsql::os_set_blockoff(s, nullptr);
    if (crc != 0) {
#else
    const int crc = login_timeout > 0 ? connect_timed(s, reinterpret_cast<sockaddr *>(&addr), alen, login_timeout)
                                      : fns_->connect(s, reinterpret_cast<sockaddr *>(&addr), alen);
    if (crc != 0) {
#endif
      char m[64];
      snprintf(m, sizeof m, "error in tcp bind %d \n", errno);
      tpe_errlog_mesg(0, "%s", m);
      fns_->socket_close(s);
      *error = DSN_ERR_DAEMON;
      return;
    }
    sock_ = s;
  }
  // The server lookup runs on a temporary handle around the same
  // connection; TLS, when asked for, is negotiated there.
  auto *tmpxp = new dxp_rqtcphdl_t(sock_, get_protocol());
  if (tmpxp) tmpxp->recv_wait = recv_wait;
  auto *tmp = tmpxp ? new dnw_nethdl_t(tmpxp) : nullptr;
  if (!tmp) {
    delete tmpxp;
    safe_socket_close();
    *error = DSN_ERR_NOMEM;
    return;
  }
  const char *tls_host = host[0] ? host : "localhost";
  {
    hm_hdl_t local(1, vxsql::ALLOC_DEFAULT);
    hm_hdl_t *scratch = new (local) hm_hdl_t(local, vxsql::ALLOC_DEFAULT);
    tmp->set_hmhdl(scratch);
    find_svr1_cs(tmp, db, user, certfile, tls_host);
    tmp->set_hmhdl(nullptr);
    if (scratch) {
      scratch->hmh_hdl_free();
      delete scratch;
    }
  }
  int err = tmp->error();
  set_ssldata(tmpxp->get_ssldata());
  tmpxp->release();
  delete tmp;
  if (err != 0) {
    safe_socket_close();
    *error = err;
  }
}

// ---------------------------------------------------------------------
// Reply side

dxp_rptcphdl_t::dxp_rptcphdl_t(int argc, const char *argv, void (*cleanup)(int)) : cleanup_(cleanup) {
  for (int i = 0; argv && i < argc; i++) {
    const char *e = argv + 72 * i;
    int32_t key;
    memcpy(&key, e, 4);
    char value[69];
    memcpy(value, e + 4, 68);
    value[68] = 0;
    switch (key) {
      case 'S': daemon_socid_ = static_cast<int32_t>(strtol(value, nullptr, 10)); break;
      case 'a': memcpy(arg_, value, 8); break;
      case 'h': sock_ = strtoll(value, nullptr, 10); break;
      case 's':
        sock_ = strtoll(value, nullptr, 10);
        set_os_fns(1);
        break;
      default: break;
    }
  }
}

dxp_rptcphdl_t::~dxp_rptcphdl_t() {
  safe_socket_close();
  if (cleanup_) cleanup_(-1);
}

int dxp_rptcphdl_t::dxp_snd(const char *msg, int length) { return send_all(msg, length, true); }

int dxp_rptcphdl_t::dxp_pek(char *raw, snr_hdr_t *h) {
  for (;;) {
    int got = 0;
    while (got < DSN_HDRSZ) {
      ssize_t n = read_some(raw + got, static_cast<size_t>(DSN_HDRSZ - got));
      if (n == 0) return got ? DSN_ERR_PROTOCOL : DSN_ERR_CLOSED;
      if (n < 0) {
        if (errno == EINTR) return DSN_ERR_INTR;
        if (errno == EAGAIN) continue;
        return errno == ECONNRESET ? DSN_ERR_RESET : DSN_ERR_RECV;
      }
      got += static_cast<int>(n);
    }
    int rc = snr_umsh_hdr(raw, h);
    if (rc != 0) return rc;
    // A cancel packet that arrives between requests has nothing to stop.
    if (h->status == DSN_ERR_INTR && h->totlen == DSN_HDRSZ) {
      fprintf(stderr, "cancel pkt recv'd in peek \n");
      continue;
    }
    return 0;
  }
}
