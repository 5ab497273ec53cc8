/* TCP sessions: the server's address and port, connect with retries, the
 * framing of messages (a 4-byte length word in the server's byte order,
 * 0xFFFFFFFF a keep-alive), heartbeats, socket time-outs and close. */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include "internal/vxlocal.h"
#include "vexel/vxatrd.h"
#include "vexel/vxnlib.h"
#include "vexel/vxsnta.h"
#include "vexel/vxssl.h"
#include "vexel/vxopt.h"
#include "internal/vxshm.h"
#include "internal/vxtries.h"

#define TCP_PACKET 4096
#define KEEPALIVE 0xFFFFFFFFu

static const unsigned char kHeartbeat[4] = {0xFF, 0xFE, 0xFD, 0xFC};

/* Receive tries (see vxtries.h): a wait for a reply first receives
 * without blocking for as long as replies of its kind take, since on
 * loopback a blocked receive makes the server's send pay the wake-up and
 * this side the scheduler's round. The session keeps the kinds of the
 * last KINDS request lengths sent. */
#define SPIN_NONE (-2)
/* A gap this long between two tries means this thread lost its CPU: the
 * machine is busy, and the CPU goes back to whoever wanted it. */
#define SPIN_GAP_NS 20000
#define KINDS 8

/* What a receive read past its message, kept for the next one: one packet,
 * hung on the session's data word (a session block made elsewhere has
 * none and reads the length word and the body with a call each). Beside
 * it, the figures of the receive tries: the kind of the request last sent
 * and when its send ended (0 once its reply began). */
typedef struct {
  uint32_t at, have;
  vx_reply_kind kind[KINDS];
  uint32_t last, next_slot;
  int64_t sent_at;
  unsigned char b[TCP_PACKET];
} ahead_t;

/* The tries pay only with a CPU for the server beside this one. */
static int many_cpus(void) {
  static _Atomic int many = -1; /* threads may race here: they store the same value */
  if (many < 0) {
    cpu_set_t set;
    many = sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 1;
  }
  return many;
}

static int64_t now_ns(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

static ahead_t *ahead_of(const sessblk *s) { return (ahead_t *)(intptr_t)s->hSessionData; }

static void ahead_clear(sessblk *s) {
  ahead_t *a = ahead_of(s);
  if (a) a->at = a->have = 0, a->sent_at = 0;
}

/* The slot of the kind of a request of len bytes, a new one (in turn
 * over the oldest) for a length not seen lately. */
static uint32_t kind_slot(ahead_t *a, uint32_t len) {
  for (uint32_t i = 0; i < KINDS; i++)
    if (a->kind[i].len == len) return i;
  uint32_t i = a->next_slot++ % KINDS;
  vx_tries_start(&a->kind[i], len);
  return i;
}

/* A reply's first bytes came: its wait is noted for its kind. */
static void kind_note(ahead_t *a) {
  if (!a || !a->sent_at) return;
  vx_tries_note(&a->kind[a->last], now_ns() - a->sent_at);
  a->sent_at = 0;
}

static int order_differs(void) {
  vxgvars *g = vxThrdGet();
  if (!g) return 0;
  uint8_t mine = g->svx_uflvr ? g->svx_uflvr : 2;
  return g->svxsflvr[0] && g->svxsflvr[0] != mine;
}

static void put_word(unsigned char *b, uint32_t v, int big) {
  for (int i = 0; i < 4; i++) b[i] = (unsigned char)(v >> (big ? 24 - 8 * i : 8 * i));
}

static uint32_t get_word(const unsigned char *b, int big) {
  uint32_t v = 0;
  for (int i = 0; i < 4; i++) v |= (uint32_t)b[i] << (big ? 24 - 8 * i : 8 * i);
  return v;
}

VX_API int32_t DerivePortNumber(const char *name) {
  if (!name) return 5001;
  size_t n = strcspn(name, "@");
  if (n == 0) return 5001;
  if (name[0] == '#') {
    long v = strtol(name + 1, NULL, 10);
    if (v != 0) return (int32_t)v;
  }
  int32_t sum = 0;
  int tilde = 0;
  for (size_t i = 0; i < n && i < 255; i++) {
    if (name[i] == '~') {
      tilde = 1;
      continue;
    }
    sum += (signed char)name[i];
  }
  if (sum > 5001) return sum;
  return sum + (tilde ? 1024 : 5001);
}

VX_API int32_t vxSocket_select(int64_t sock, int32_t kind, int32_t seconds) {
  if (sock == -1) return 4;
  struct pollfd p = {.fd = (int)sock, .events = kind ? POLLOUT : POLLIN};
  int again = 0;
  for (;;) {
    int r = poll(&p, 1, seconds < 0 ? -1 : seconds * 1000);
    if (r > 0) return (p.revents & (kind ? POLLOUT : POLLIN)) ? 0 : 2;
    if (r == 0) return 3;
    if (errno == EINTR) continue;
    if (errno == EAGAIN && again++ < 4) continue;
    return 1;
  }
}

static sessblk *session1(SrvrGbls *G) { return G ? (sessblk *)G->cSess[1] : NULL; }

VX_API void at_CommunicationInit(void *globals) { (void)globals; }

VX_API int32_t at_CommunicationStart(void *globals, char *commname) {
  (void)commname;
  SrvrGbls *G = globals;
  if (G) G->ntpProtocol = 100;
  return TCP_PACKET;
}

VX_API int32_t at_CommunicationStop(void *globals) {
  SrvrGbls *G = globals;
  sessblk *s = session1(G);
  if (s && G->com_cmds && G->com_cmds->NpCLOSE) G->com_cmds->NpCLOSE(G, 1);
  else if (s) at_SessionClose(G, s);
  vxThrdSleep(10);
  return 0;
}

/* The listening side belongs to servers built on this layer. */
VX_API int32_t at_SessionMake(void *globals, void *session) {
  (void)globals, (void)session;
  return 6;
}
VX_API int32_t at_SessionConnect(void *globals, void *session) {
  (void)globals, (void)session;
  return 6;
}

VX_API int32_t at_SessionDisconnect(void *globals, void *session) {
  at_SessionClose(globals, session);
  return 0;
}

VX_API int32_t at_CommunicationPolice(void *globals) {
  (void)globals;
  return 0;
}

VX_API int32_t at_SessionNew(void *globals, int32_t cmdsize, char *server, int32_t attributes,
                             int32_t servernum, int32_t rcvtimeout, int32_t sndtimeout) {
  SrvrGbls *G = globals;
  if (!G || G->cSess[1]) return 0;
  sessblk *s = calloc(1, sizeof *s);
  if (!s) return 0;
  s->srvSid = (uint16_t)servernum;
  s->localSid = 1;
  s->msgSize = (uint16_t)(cmdsize + (cmdsize & 1));
  s->recTimeOut = (uint16_t)rcvtimeout, s->sndTimeOut = (uint16_t)sndtimeout;
  s->maxCmdSz = (uint16_t)(G->maxPacketSize > 0xffff ? 0xffff : G->maxPacketSize);
  s->attributes = (uint32_t)attributes;
  if (server) strncpy(s->remoteName, server, sizeof s->remoteName - 1);
  s->pGlobals = G;
  s->ntOWNR = vxOWNER();
  s->hSessionId = -1;
  s->hSessionData = (int64_t)(intptr_t)calloc(1, sizeof(ahead_t));
  G->cSess[1] = s;
  G->nbrSessions++;
  return 1;
}

VX_API void *at_SessionValidate(void *globals, int32_t session) {
  return (int16_t)session == 1 ? session1(globals) : NULL;
}

VX_API void at_SessionDispose(void *globals, void *session) {
  SrvrGbls *G = globals;
  if (G && G->ntpShutDown) return;
  if (session) free(ahead_of(session));
  free(session);
}

static void set_options(int fd) {
  int on = 1;
  struct linger lg = {1, 30};
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
}

static void set_blocking(int fd, int blocking) {
  int fl = fcntl(fd, F_GETFL);
  fcntl(fd, F_SETFL, blocking ? fl & ~O_NONBLOCK : fl | O_NONBLOCK);
}

/* The IPv4 addresses of this machine's name. */
static int is_this_machine(struct in_addr a) {
  char host[256];
  if (gethostname(host, sizeof host) != 0) return 0;
  host[sizeof host - 1] = 0;
  struct addrinfo hint = {.ai_family = AF_INET}, *res = NULL;
  if (getaddrinfo(host, NULL, &hint, &res) != 0) return 0;
  int same = 0;
  for (struct addrinfo *r = res; r && !same; r = r->ai_next)
    same = ((struct sockaddr_in *)r->ai_addr)->sin_addr.s_addr == a.s_addr;
  freeaddrinfo(res);
  return same;
}

/* The server's address from the session's name ("name@host", else the
 * host of VXSRVR, else this machine); a host that is this machine is
 * reached over loopback. check receives the host the server must prove
 * to be under TLS: the address used when it was replaced, else the text.
 * 0 when the name gives no address. */
static int session_target(const sessblk *s, struct sockaddr_in *sa, char check[256]) {
  char name[256], host[256];
  strncpy(name, s->remoteName, sizeof name - 1);
  name[sizeof name - 1] = 0;
  char *at = strchr(name, '@');
  if (at) {
    *at = 0;
    strncpy(host, at + 1, 255);
  } else if (getenv("VXSRVR")) {
    strncpy(host, getenv("VXSRVR"), 255);
  } else if (gethostname(host, sizeof host) != 0) {
    host[0] = 0;
  }
  host[255] = 0;
  int32_t port = DerivePortNumber(name);
  if (port <= 0 || port > 65535) return 0;
  memset(sa, 0, sizeof *sa);
  sa->sin_family = AF_INET;
  sa->sin_port = htons((uint16_t)port);
  if (!host[0]) {
    sa->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  } else {
    struct addrinfo hint = {.ai_family = AF_INET, .ai_socktype = SOCK_STREAM}, *res = NULL;
    if (getaddrinfo(host, NULL, &hint, &res) != 0 || !res) return 0;
    sa->sin_addr = ((struct sockaddr_in *)res->ai_addr)->sin_addr;
    freeaddrinfo(res);
    if (is_this_machine(sa->sin_addr)) sa->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  }
  if (check) {
    if (!host[0] || sa->sin_addr.s_addr == htonl(INADDR_LOOPBACK)) strcpy(check, "127.0.0.1");
    else memcpy(check, host, 256);
  }
  return 1;
}

VX_API int32_t at_SessionOpen(void *globals, void *session) {
  (void)globals;
  sessblk *s = session;
  if (!s) return 0;
  struct sockaddr_in sa;
  if (!session_target(s, &sa, NULL)) return 0;
  ahead_clear(s);
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  set_options(fd);
  int nonblock = s->socktimeout || s->socketWaitInterval;
  if (nonblock) set_blocking(fd, 0);
  int ok = 0;
  for (int attempt = 0; attempt < 4 && !ok; attempt++) {
    if (connect(fd, (struct sockaddr *)&sa, sizeof sa) == 0) {
      ok = 1;
      break;
    }
    int e = errno;
    if (nonblock && (e == EINPROGRESS || e == EALREADY || e == EAGAIN)) {
      /* Without a socket time-out the connect waits as a blocking one would. */
      if (vxSocket_select(fd, 1, s->socktimeout ? s->socktimeout : -1) != 0) break;
      int soerr = 0;
      socklen_t sl = sizeof soerr;
      getsockopt(fd, SOL_SOCKET, SO_ERROR, &soerr, &sl);
      if (soerr == 0) ok = 1;
      break;
    }
    if (e == EBADF || e == EFAULT || e == ENOTSOCK || e == EAFNOSUPPORT || e == EADDRINUSE ||
        e == EADDRNOTAVAIL || e == ENETUNREACH || e == EISCONN || e == ETIMEDOUT || e == ECONNREFUSED)
      break;
    vxThrdSleep(500);
  }
  if (!ok) {
    close(fd);
    return 0;
  }
  if (nonblock) set_blocking(fd, 1);
  set_options(fd);
  s->hSessionId = fd;
  return 1;
}

VX_API int32_t at_SessionClose(void *globals, void *session) {
  (void)globals;
  sessblk *s = session;
  if (!s) return 0;
  ahead_clear(s);
  if (s->ssldata) vxSSL_client_dispose((ssldata_t **)&s->ssldata);
  if (s->hSessionId == 0 || s->hSessionId == -1) return 0;
  int fd = (int)s->hSessionId;
  if (!(s->clistate & 0x1)) shutdown(fd, SHUT_RDWR);
  if (s->clistate & 0x2) {
    struct linger lg = {0, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
  }
  close(fd);
  s->hSessionId = -1;
  return 0;
}

static void close_abortively(sessblk *s) {
  s->clistate |= 0x2;
  at_SessionClose(s->pGlobals, s);
}

static ssize_t sock_read(sessblk *s, void *b, size_t n) {
  if (s->ssldata) return (ssize_t)vxSSL_read(s->ssldata, b, n);
  return recv((int)s->hSessionId, b, n, 0);
}

static ssize_t sock_write(sessblk *s, const void *b, size_t n) {
  if (s->ssldata) return (ssize_t)vxSSL_write(s->ssldata, b, n);
  return send((int)s->hSessionId, b, n, MSG_NOSIGNAL);
}

VX_API int32_t at_SessionSSLOpen(void *globals, void *session) {
  SrvrGbls *G = globals;
  sessblk *s = session;
  if (!s || s->hSessionId == -1 || s->hSessionId == 0) return 1104;
  struct sockaddr_in sa;
  char check[256];
  if (!session_target(s, &sa, check)) check[0] = 0;
  ssldata_t *d = NULL;
  int32_t r = vxSSL_client_open_host(s->hSessionId, &d, NULL, check);
  if (G) G->sslError = r;
  if (r) return 1104;
  s->ssldata = d;
  return 0;
}

/* Reads on until the bytes dropped so far (got) make whole words. */
static int whole_words(sessblk *s, unsigned char *junk, size_t got) {
  while (got % 4) {
    ssize_t more = sock_read(s, junk, 4 - got % 4);
    if (more <= 0) return 127;
    got += (size_t)more;
  }
  return 0;
}

/* Drops what the server sent ahead (heartbeat words), in whole words: what
 * the last receive read past its message first. */
static int drain(sessblk *s) {
  unsigned char junk[TCP_PACKET];
  ahead_t *a = ahead_of(s);
  if (a && a->have > a->at) {
    size_t kept = a->have - a->at;
    a->at = a->have = 0;
    if (whole_words(s, junk, kept)) return 127;
  }
  for (;;) {
    struct pollfd p = {.fd = (int)s->hSessionId, .events = POLLIN};
    int r = vxSSL_pending(s->ssldata) > 0 ? 1 : poll(&p, 1, 0);
    if (r == 0) return 0;
    if (r < 0 || (!vxSSL_pending(s->ssldata) && !(p.revents & POLLIN))) return 127;
    ssize_t got = sock_read(s, junk, sizeof junk);
    if (got <= 0 || whole_words(s, junk, (size_t)got)) return 127;
  }
}

VX_API int32_t at_SessionSend(void *globals, void *session, void *buf1, int32_t len1, void *buf2,
                              int32_t len2, int32_t *sent) {
  (void)globals;
  sessblk *s = session;
  if (sent) *sent = 0;
  if (!s || s->hSessionId == -1 || s->hSessionId == 0) return 127;
  if (len1 < 0 || len2 < 0) return 127;
  if (s->deadClient == 2 && drain(s)) return 127;
  unsigned char word[4];
  int64_t total = (int64_t)len1 + len2;
  put_word(word, (uint32_t)total, order_differs());
  const unsigned char *part[3] = {word, buf1, buf2};
  int64_t left[3] = {4, len1, buf2 ? len2 : 0};
  int64_t unsent = 4 + left[1] + left[2];
  int i = 0;
  while (unsent > 0) {
    if (s->socktimeout && vxSocket_select(s->hSessionId, 1, s->socktimeout) != 0) {
      at_SessionClose(s->pGlobals, s);
      return 808;
    }
    /* One call per chunk of at most a packet, copied from the vectors. */
    unsigned char stage[TCP_PACKET];
    size_t n = 0;
    int j = i;
    while (j < 3 && n < sizeof stage) {
      size_t take = (size_t)left[j] < sizeof stage - n ? (size_t)left[j] : sizeof stage - n;
      if (take) memcpy(stage + n, part[j], take);
      n += take;
      if (take < (size_t)left[j]) break;
      j++;
    }
    ssize_t w = sock_write(s, stage, n);
    if (w < 0) {
      if (errno == EAGAIN || errno == ENOBUFS || errno == EALREADY || errno == EINPROGRESS) continue;
      return 127;
    }
    unsent -= w;
    while (w > 0 && i < 3) {
      int64_t t = w < left[i] ? w : left[i];
      part[i] += t, left[i] -= t, w -= t;
      if (!left[i]) i++;
    }
    while (i < 3 && !left[i]) i++;
  }
  if (s->sndTimeOut) s->lsttick = (uint32_t)time(NULL);
  ahead_t *a = ahead_of(s);
  if (a) a->last = kind_slot(a, (uint32_t)total), a->sent_at = now_ns();
  if (sent) *sent = (int32_t)total;
  return 0;
}

/* Waits until the socket is readable under the session's time-outs: 0, or
 * the error with the session closed. Each full wait interval looks for a
 * failover the instance has not acknowledged (1159). */
static int32_t wait_readable(sessblk *s, int32_t *elapsed, int32_t *waited) {
  if (vxSSL_pending(s->ssldata) > 0) return 0;
  for (;;) {
    int32_t st = s->socktimeout, wi = (int32_t)s->socketWaitInterval;
    if (!st && !wi) return 0;
    int32_t pt = wi ? wi - *waited : st;
    if (st && st - *elapsed < pt) pt = st - *elapsed;
    if (pt < 1) pt = 1;
    int r = vxSocket_select(s->hSessionId, 0, pt);
    if (r == 0) return 0;
    if (r == 3) {
      *elapsed += pt;
      if (wi) {
        *waited += pt;
        if (*waited >= wi) {
          if (vxGetFailOverState()) {
            close_abortively(s);
            return 1159;
          }
          *waited = 0;
        }
      }
      if (st && *elapsed >= st) {
        close_abortively(s);
        return 809;
      }
      continue;
    }
    close_abortively(s);
    return r;
  }
}

/* The receive tries before a blocking receive of up to n bytes into b:
 * what a try got (0 the peer's close, -1 an error in errno), SPIN_NONE
 * when nothing came and the caller is to block. Only for a reply awaited
 * (not for the rest of a message whose first bytes came), none under TLS
 * (its records are not the socket's bytes) and none with a socket
 * time-out or wait interval, whose waits rule the receive. */
static ssize_t spin_read(sessblk *s, ahead_t *a, void *b, size_t n) {
  if (!a || !a->sent_at || s->ssldata || s->socktimeout || s->socketWaitInterval || !many_cpus())
    return SPIN_NONE;
  vx_reply_kind *k = &a->kind[a->last];
  const int64_t tries = vx_tries_begin(k);
  if (!tries) return SPIN_NONE;
  int64_t at = now_ns();
  const int64_t end = at + tries;
  for (int i = 0; i < 4096; i++) {
    ssize_t r = recv((int)s->hSessionId, b, n, MSG_DONTWAIT);
    if (r >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
      vx_tries_end(k, 1);
      return r;
    }
    const int64_t was = at;
    at = now_ns();
    if (at >= end || at - was > SPIN_GAP_NS) break;
  }
  vx_tries_end(k, 0);
  return SPIN_NONE;
}

/* Reads n bytes of the stream, taking first what the session read ahead.
 * A read for less than a packet fills the read-ahead instead, so that a
 * short reply's length word and body take one call; a longer part goes
 * straight to its buffer. */
static int32_t read_exact(sessblk *s, unsigned char *b, int64_t n, int32_t *elapsed, int32_t *waited,
                          int word) {
  ahead_t *a = ahead_of(s);
  int64_t have = 0;
  while (have < n) {
    if (a && a->at < a->have) {
      size_t take = a->have - a->at;
      if ((int64_t)take > n - have) take = (size_t)(n - have);
      memcpy(b + have, a->b + a->at, take);
      a->at += (uint32_t)take;
      have += (int64_t)take;
    } else {
      size_t want = (size_t)(n - have) < TCP_PACKET ? (size_t)(n - have) : TCP_PACKET;
      int fill = a && want < TCP_PACKET;
      unsigned char *to = fill ? a->b : b + have;
      size_t room = fill ? sizeof a->b : want;
      ssize_t r = spin_read(s, a, to, room);
      if (r == SPIN_NONE) {
        int32_t e = wait_readable(s, elapsed, waited);
        if (e) return e;
        r = sock_read(s, to, room);
      }
      if (r > 0) kind_note(a);
      if (r < 0 && (errno == EINTR || errno == EAGAIN || errno == ENOBUFS || errno == EALREADY ||
                    errno == EINPROGRESS)) {
        vxThrdSleep(4);
        continue;
      }
      if (r <= 0) return 128;
      if (fill) {
        a->at = 0, a->have = (uint32_t)r;
        continue;
      }
      have += r;
    }
    /* Heartbeat words arrive only between messages, before a length word. */
    if (word && s->deadClient == 2 && have == 4 && memcmp(b, kHeartbeat, 4) == 0) have = 0;
  }
  return 0;
}

VX_API int32_t at_SessionReceive(void *globals, void *session, void *buf1, int32_t len1,
                                 void *buf2, int32_t len2, int32_t *got) {
  (void)globals;
  sessblk *s = session;
  if (got) *got = 0;
  if (!s || s->hSessionId == -1 || s->hSessionId == 0) return 128;
  if (len1 < 0) len1 = 0;
  if (len2 < 0 || !buf2) len2 = 0;
  int32_t elapsed = 0, waited = 0;
  unsigned char word[4];
  uint32_t len;
  for (;;) {
    int32_t e = read_exact(s, word, 4, &elapsed, &waited, 1);
    if (e) return e;
    len = get_word(word, order_differs());
    if (len != KEEPALIVE) break;
  }
  ahead_t *a = ahead_of(s);
  if (a) a->sent_at = 0; /* the rest of the message is no reply awaited */
  /* The length word is the peer's word: a message the caller's buffers
   * cannot hold is refused whole, and the session closed so that the
   * stream cannot be read out of step. */
  if ((int64_t)len > (int64_t)len1 + len2) {
    close_abortively(s);
    return 128;
  }
  int64_t first = (int64_t)len < len1 ? (int64_t)len : len1;
  int32_t e = read_exact(s, buf1, first, &elapsed, &waited, 0);
  if (!e && (int64_t)len > first) e = read_exact(s, buf2, (int64_t)len - first, &elapsed, &waited, 0);
  if (e) {
    if (e == 128) close_abortively(s);
    return e;
  }
  if (got) *got = (int32_t)len;
  return 0;
}

VX_API void vxsetcommfnptrs(CmFuncPtrs *t, int32_t protocol) {
  if (t && protocol == 400) vx_shm_ops(t);
  if (!t || protocol != 100) return;
  static const CmFuncPtrs tcp = {
      .CmINIT = at_CommunicationInit,
      .CmSTART = at_CommunicationStart,
      .CmSTOP = at_CommunicationStop,
      .CmMAKE = at_SessionMake,
      .CmCONNECT = at_SessionConnect,
      .CmDISCONNECT = at_SessionDisconnect,
      .CmREAD = at_SessionReceive,
      .CmWRITE = at_SessionSend,
      .CmSETATTR = NULL,
      .CmOPEN = at_SessionOpen,
      .CmCLOSE = at_SessionClose,
      .CmPOLICE = at_CommunicationPolice,
      .CmDISPOSE = at_SessionDispose,
      .CmNEW = at_SessionNew,
      .CmVALID = at_SessionValidate,
  };
  *t = tcp;
}
