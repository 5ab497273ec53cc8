/* Shared-memory sessions: the logon over the server's socket, one segment
 * per connection with a reply and a request flag, the wake-ups through a
 * two-semaphore set, moves of the area to a bigger segment, and the
 * detection of a server that went away. */
#define _GNU_SOURCE
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include "internal/vxlocal.h"
#include "internal/vxshm.h"
#include "vexel/vxatrd.h"
#include "vexel/vxnlib.h"
#include "vexel/vxshm.h"

/* Carries requests and replies between this process and a server through a shared segment, with
   two flag words in its header to hand each message over. The open call finds the logon objects by
   key, shakes hands over a socket and attaches the connection's segment; send and receive then use
   only that segment and the semaphore set. Send fills the area and raises var[1]; receive waits
   for var[0], clears it and copies the reply out. Either side may replace the segment, so
   addresses inside it must be taken again after a move. A remotePid of 0 marks the connection
   dead, and later sends and receives then fail at once. */
#define SHM_PACKET 4096
#define HDR ((int32_t)sizeof(vxshmhdr))
#define SHM_VERSION 3
#define CLIENT_VERSION 4
/* Upper bound on the flag reads in receive before it stops spinning and sleeps on the semaphore. */
#define SPIN_POLLS 100001
#define SPIN_ALLOWED 0x2
#define SPIN_SUSPENDED 0x4

/* Both processes map this header and the logon messages cross the socket as raw bytes, so a change
   of size would break the exchange with the server. */
_Static_assert(sizeof(vxshmhdr) == 24, "shared-memory header");
_Static_assert(sizeof(vxclgnmsg) == 24 && sizeof(vxslgnmsg) == 32, "logon messages");

/* Ends in a slash because the server name is appended directly, without a separator. */
static const char kDefaultDir[] = "/tmp/vexeldbs/";

/* ---- debug log ---------------------------------------------------------- */

VX_API void SHMclientDebugLog(const char *format, ...) {
  /* The variable is read at each call, so logging can be switched on or off while the process
     runs; unset or empty means nothing is written. */
  const char *path = getenv("VXCLIENT_DEBUG_LOG");
  if (!path || !*path) return;
  char line[1024];
  time_t now = time(NULL);
  struct tm tm;
  char when[64] = "";
  if (localtime_r(&now, &tm) && asctime_r(&tm, when)) {
    /* asctime_r ends its text with a newline, which would split the entry before the process id. */
    size_t n = strlen(when);
    if (n && when[n - 1] == '\n') when[n - 1] = ' ';
  }
  int n = snprintf(line, sizeof line, "%s[pid=%d] ", when, (int)getpid());
  if (n < 0) return;
  /* snprintf gives the length it wanted, so this test keeps the remaining size from wrapping round
     when the prefix alone fills the buffer. Longer messages are cut at 1023 characters. */
  if ((size_t)n < sizeof line) {
    va_list ap;
    va_start(ap, format);
    vsnprintf(line + n, sizeof line - (size_t)n, format, ap);
    va_end(ap);
  }
  FILE *f = fopen(path, "a");
  if (!f) return;
  fputs(line, f);
  fclose(f);
}

/* ---- semaphores ---------------------------------------------------------- */

static int32_t semop_timed(int32_t set, struct sembuf *ops, size_t n, int32_t seconds) {
  /* A period of zero or less waits without limit. After a signal the wait starts again with the
     full period, so the total can exceed the seconds given. */
  struct timespec ts = {seconds, 0};
  for (;;) {
    int r = seconds > 0 ? semtimedop(set, ops, n, &ts) : semop(set, ops, n);
    if (r == 0) return 0;
    if (errno == EINTR) continue;
    return 1;
  }
}

/* With reset, both operations go to the kernel in one call and apply together: the semaphore must
   be 0 and is raised to 1 in the same step, so the next wait blocks until someone lowers it again. */
VX_API int32_t vxsemwt(int32_t set, int32_t n, int32_t seconds, int32_t reset) {
  struct sembuf ops[2] = {{(unsigned short)n, 0, 0}, {(unsigned short)n, 1, 0}};
  return semop_timed(set, ops, reset ? 2 : 1, seconds);
}

/* Takes one unit, blocking while the value is 0; a result of 1 covers a timeout as well as any
   other failure, with errno telling them apart. */
VX_API int32_t vxsemdec(int32_t set, int32_t n, int32_t seconds) {
  struct sembuf op = {(unsigned short)n, -1, 0};
  return semop_timed(set, &op, 1, seconds);
}

VX_API int32_t vxseminc(int32_t set, int32_t n) {
  struct sembuf op = {(unsigned short)n, 1, 0};
  return semop_timed(set, &op, 1, 0);
}

/* Sets the value to 0 outright instead of subtracting, which wakes those waiting for 0. Repeating
   it before the sleeper runs changes nothing, so wake-ups do not pile up. */
VX_API int32_t vxsemrl(int32_t set, int32_t n) {
  for (;;) {
    if (semctl(set, n, SETVAL, 0) == 0) return 0;
    if (errno != EINTR) return 1;
  }
}

/* A wait for semaphore n to be 0 (then raised to 1) of at most ms
 * milliseconds: 0 woken, 1 timed out, 2 failed otherwise. */
static int wait_ms(int32_t set, int n, long ms) {
  struct sembuf ops[2] = {{(unsigned short)n, 0, 0}, {(unsigned short)n, 1, 0}};
  /* Splits milliseconds into seconds and nanoseconds: 5000 gives 5 s and 0 ns, 50 gives 0 s and
     50000000 ns. */
  struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
  for (;;) {
    if (semtimedop(set, ops, 2, &ts) == 0) return 0;
    if (errno == EINTR) continue;
    return errno == EAGAIN ? 1 : 2;
  }
}

/* ---- small services ------------------------------------------------------ */

VX_API ptrdiff_t shmtimedread(int fd, void *buffer, size_t length, int32_t seconds) {
  struct pollfd p = {.fd = fd, .events = POLLIN};
  int r = -1;
  /* Each interrupted poll starts a full period again, and after 20 of them the call gives up with
     errno still EINTR. */
  for (int tries = 0; tries < 20; tries++) {
    r = poll(&p, 1, seconds > 0 ? seconds * 1000 : -1);
    if (r >= 0 || errno != EINTR) break;
  }
  if (r == 0) {
    /* A timeout is reported as -1 with EAGAIN, which keeps it apart from 0, the end of the stream. */
    errno = EAGAIN;
    return -1;
  }
  if (r < 0) return -1;
  return read(fd, buffer, length);
}

/* A process that has ended but is not yet reaped (a zombie) still answers
 * kill(pid, 0); its state in /proc tells it is dead. Without /proc the
 * signal test alone decides. */
static int is_zombie(int32_t pid) {
  char path[32], b[512];
  snprintf(path, sizeof path, "/proc/%d/stat", (int)pid);
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  ssize_t n = read(fd, b, sizeof b - 1);
  close(fd);
  if (n <= 0) return 0;
  b[n] = 0;
  /* The state letter follows the last closing parenthesis: in "42 (a) b) Z 1" the search from the
     right lands before " Z", where a search from the left would stop inside the name. */
  const char *p = strrchr(b, ')'); /* the name may hold blanks and parentheses */
  return p && p[1] == ' ' && (p[2] == 'Z' || p[2] == 'X');
}

VX_API int32_t IsPIDAlive(int32_t pid) {
  /* kill treats 0 and negative numbers as process groups, so they are refused before the call. */
  if (pid <= 0) return 0;
  /* EPERM means the process exists but belongs to a user we may not signal, so it counts as alive. */
  if (kill(pid, 0) != 0 && errno != EPERM) return 0;
  return !is_zombie(pid);
}

/* Compares the process id stored at open with the current one. A forked child inherits the session
   but has another id, so it gets 0 and does not count as the connection's owner. */
VX_API int32_t IsConnectionAlive(void *sessiondata) {
  vxshmsess *d = sessiondata;
  if (!d || !d->pLqMsg) return 0;
  int64_t pid;
  memcpy(&pid, d->pLqMsg + VXSHM_LQ_CLNTPID, sizeof pid);
  return pid == (int64_t)getpid();
}

VX_API int32_t GetRemoteInfo(void *session, int32_t what) {
  sessblk *s = session;
  vxshmsess *d = s ? (vxshmsess *)(intptr_t)s->hSessionData : NULL;
  if (!d) return -1;
  switch (what) {
  case 0: return d->remotePid;
  case 1: return d->remoteTid;
  case 2: return d->remoteUid;
  default: return -1;
  }
}

static vxshmsess *sdata(sessblk *s) { return s ? (vxshmsess *)(intptr_t)s->hSessionData : NULL; }
static vxshmhdr *hdr(const vxshmsess *d) { return (vxshmhdr *)d->pCommArea; }
static unsigned char *area_of(unsigned char *seg) { return seg ? seg + HDR : NULL; }

/* Publishes the address of the message area in two places, the logon buffer and the caller's own
   pointer when s->reserved holds its address. It must run after each change of segment, and pLqMsg
   must be allocated by then. */
static void set_area(sessblk *s, vxshmsess *d, unsigned char *seg) {
  unsigned char *a = area_of(seg);
  memcpy(d->pLqMsg + VXSHM_LQ_CTUSRBUF, &a, sizeof a);
  void **ref = (void **)(uintptr_t)s->reserved;
  if (ref) *ref = a;
}

/* The value found on failure stays in the local copy of from, so a caller that needs it must load
   the word again. The exchange is the strong form: failure means the word really differed. */
static int cas(int32_t *w, int32_t from, int32_t to) {
  return __atomic_compare_exchange_n(w, &from, to, 0, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
}

/* memSize and msgSize are the server's words: they must describe bytes
 * inside the attached segment. */
static int area_fits(const vxshmsess *d, int32_t n) {
  /* The header counts too: in a segment of 124 bytes with a 24-byte header, 100 fits and 101 does
     not. The sum is made in size_t so a large n cannot overflow. */
  return n >= 0 && (size_t)n + HDR <= d->segSize;
}

/* Only the process id is cleared; the segments stay attached until the session is closed. */
static void mark_dead(vxshmsess *d) { d->remotePid = 0; }

/* ---- the table's trivial operations --------------------------------------- */

VX_API void SHMat_CommunicationInit(void *globals) { (void)globals; }

VX_API int32_t SHMat_CommunicationStart(void *globals, char *commname) {
  (void)commname;
  SrvrGbls *G = globals;
  if (G) G->ntpProtocol = 400;
  return SHM_PACKET;
}

VX_API int32_t SHMat_CommunicationStop(void *globals) {
  SrvrGbls *G = globals;
  sessblk *s = G ? G->cSess[1] : NULL;
  if (s) SHMat_SessionClose(G, s);
  return 0;
}

VX_API int32_t SHMat_SessionMake(void *globals, void *session) {
  (void)globals, (void)session;
  return 0;
}
VX_API int32_t SHMat_SessionConnect(void *globals, void *session) {
  (void)globals, (void)session;
  return 0;
}
VX_API int32_t SHMat_SessionDisconnect(void *globals, void *session) {
  (void)globals, (void)session;
  return 0;
}
VX_API int32_t SHMat_CommunicationPolice(void *globals) {
  (void)globals;
  return 0;
}

VX_API void *SHMat_SessionValidate(void *globals, int32_t session) {
  SrvrGbls *G = globals;
  /* Only the low 16 bits of the session number are compared, and 1 is the single valid number
     because there is one slot. */
  return G && (int16_t)session == 1 ? G->cSess[1] : NULL;
}

VX_API int32_t SHMat_SessionNew(void *globals, int32_t cmdsize, char *server, int32_t attributes,
                                int32_t servernum, int32_t rcvtimeout, int32_t sndtimeout) {
  SrvrGbls *G = globals;
  /* A second session is refused while the slot is taken; 0 means failure here, unlike in send and
     receive. */
  if (!G || G->cSess[1]) return 0;
  sessblk *s = calloc(1, sizeof *s);
  vxshmsess *d = calloc(1, sizeof *d);
  if (!s || !d) {
    free(s);
    free(d);
    return 0;
  }
  /* 0 is a valid id and a valid descriptor, so -1 has to stand for none after calloc. */
  d->shmId = d->semId = -1;
  d->sockfd = -1;
  s->hSessionData = (int64_t)(intptr_t)d;
  s->srvSid = (uint16_t)servernum;
  s->localSid = 1;
  /* Rounds an odd size up to the next even one: 511 becomes 512, while 512 stays. */
  s->msgSize = (uint16_t)(cmdsize + (cmdsize & 1));
  s->recTimeOut = (uint16_t)rcvtimeout, s->sndTimeOut = (uint16_t)sndtimeout;
  s->maxCmdSz = (uint16_t)(G->maxPacketSize > 0xffff ? 0xffff : G->maxPacketSize);
  s->attributes = (uint32_t)attributes;
  /* The structure came zeroed and the last byte is never copied into, so a name that is too long
     is cut but still terminated. */
  if (server) strncpy(s->remoteName, server, sizeof s->remoteName - 1);
  s->lsttick = 0;
  G->cSess[1] = s;
  G->nbrSessions++;
  return 1;
}

/* Releases what the connection holds but keeps both structures, which the dispose call frees. The
   pointers are reset as they are released, so a second close finds nothing left to detach or free. */
VX_API int32_t SHMat_SessionClose(void *globals, void *session) {
  (void)globals;
  sessblk *s = session;
  vxshmsess *d = sdata(s);
  if (!d) return 0;
  if (d->pOldCommArea) shmdt(d->pOldCommArea);
  if (d->pCommArea) shmdt(d->pCommArea);
  d->pOldCommArea = d->pCommArea = NULL;
  d->pPrevArea = d->pCallerArea = NULL;
  d->segSize = d->oldSegSize = 0;
  mark_dead(d);
  if (d->sockfd >= 0) close(d->sockfd), d->sockfd = -1;
  free(d->pLqMsg);
  d->pLqMsg = NULL;
  s->hSessionId = 0;
  return 0;
}

VX_API void SHMat_SessionDispose(void *globals, void *session) {
  (void)globals;
  sessblk *s = session;
  if (!s) return;
  vxshmsess *d = sdata(s);
  if (d) {
    if (d->pCommArea || d->pOldCommArea) SHMat_SessionClose(globals, s);
    free(d->pLqMsg);
    free(d);
  }
  free(s);
}

/* ---- open ------------------------------------------------------------------ */

static key_t shm_key(const char *name) {
  /* The key file may hold the key as decimal text: "4711\n" gives 4711. Empty content, text
     without a leading number, or 0 falls through to ftok, which needs the file to exist and
     otherwise gives -1. */
  int fd = open(name, O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    char b[17];
    ssize_t n = read(fd, b, 16);
    close(fd);
    if (n > 0) {
      b[n] = 0;
      long v = strtol(b, NULL, 10);
      if (v != 0) return (key_t)v;
    }
  }
  return ftok(name, 'q');
}

static const int kPerms[3] = {0600, 0060, 0006};

static int full_write(int fd, const void *b, size_t n) {
  const unsigned char *p = b;
  while (n) {
    /* MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error; without it SIGPIPE could
       end the whole process. */
    ssize_t w = send(fd, p, n, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return 0;
    p += w, n -= (size_t)w;
  }
  return 1;
}

/* Collects exactly n bytes, since a stream socket may deliver a message in pieces. The seconds
   apply to each piece, not to the whole; a timeout, an error or an early end of the stream gives
   0. */
static int full_read(int fd, void *b, size_t n, int32_t seconds) {
  unsigned char *p = b;
  while (n) {
    ptrdiff_t r = shmtimedread(fd, p, n, seconds);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return 0;
    p += r, n -= (size_t)r;
  }
  return 1;
}

/* The logon socket's peer must be the user the server claims to be. */
static int peer_is(int fd, int32_t uid) {
  struct ucred cr;
  socklen_t l = sizeof cr;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cr, &l) != 0) return 0;
  return (int64_t)cr.uid == (int64_t)uid;
}

/* Undoes a partly completed open and gives the 0 that the open call passes on. Callers pass NULL
   or -1 for what they do not hold, so nothing is detached or closed twice. */
static int32_t open_fail(vxshmsess *d, unsigned char *logon, int fd) {
  if (logon) shmdt(logon);
  if (fd >= 0) close(fd);
  d->sockfd = -1;
  if (d->pCommArea) shmdt(d->pCommArea), d->pCommArea = NULL;
  free(d->pLqMsg);
  d->pLqMsg = NULL;
  d->remotePid = 0;
  return 0;
}

VX_API int32_t SHMat_SessionOpen(void *globals, void *session) {
  (void)globals;
  sessblk *s = session;
  vxshmsess *d = sdata(s);
  vxgvars *g = vxThrdGet();
  if (g) g->ssysiocod = 0;
  if (!d) return 0;
  const char *dir = s->shmemdir ? s->shmemdir : kDefaultDir;
  char name[512];
  /* A cut name could point at a different file, so a path that does not fit ends the open. */
  if (snprintf(name, sizeof name, "%s%s", dir, s->remoteName) >= (int)sizeof name) return 0;
  key_t key = shm_key(name);
  if (key == (key_t)-1) {
    SHMclientDebugLog("at_SessionOpen: Could not get shared memory key; ftok_name=%s readKey=%d errno=%d.\n",
                      name, -1, errno);
    return 0;
  }
  int semlg = -1, shmlg = -1;
  /* There is no IPC_CREAT, so only a set that already exists is found; the access masks are tried
     in turn until one is accepted. */
  for (int i = 0; i < 3 && semlg < 0; i++) semlg = semget(key, 1, kPerms[i]);
  if (semlg < 0) {
    SHMclientDebugLog("at_SessionOpen: Could not get semaphore id; key=%d errno=%d.\n", (int)key, errno);
    return 0;
  }
  for (int i = 0; i < 3 && shmlg < 0; i++) shmlg = shmget(key, 0, kPerms[i]);
  if (shmlg < 0) {
    SHMclientDebugLog("at_SessionOpen: Could not get shared memory id; key=%d errno=%d.\n", (int)key, errno);
    return 0;
  }
  struct shmid_ds ds;
  unsigned char *logon = NULL;
  if (shmctl(shmlg, IPC_STAT, &ds) != 0 || ds.shm_segsz == 0 ||
      (logon = shmat(shmlg, NULL, 0)) == (void *)-1) {
    SHMclientDebugLog("at_SessionOpen: Error shmat errno %d shm_segsz %d.\n", errno,
                      (int)(logon ? 0 : ds.shm_segsz));
    return 0;
  }
  /* Fields are read and written at fixed offsets in this segment, so it must cover the whole logon
     layout before any of them is touched. */
  if (ds.shm_segsz < VXSHM_LQ_SIZE) {
    SHMclientDebugLog("at_SessionOpen: Error shmat errno %d shm_segsz %d.\n", 0, (int)ds.shm_segsz);
    shmdt(logon);
    return 0;
  }
  s->shmemprm = (int32_t)(ds.shm_perm.mode & 0x1FF);
  free(d->pLqMsg);
  d->pLqMsg = calloc(1, VXSHM_LQ_SIZE);
  if (!d->pLqMsg) {
    SHMclientDebugLog("at_SessionOpen: Error allocating lqmsg buffer\n");
    shmdt(logon);
    return 0;
  }
  /* Taking the unit keeps other clients out of the single logon segment during the handshake, so
     the fields below are read only after it. */
  if (vxsemdec(semlg, 0, s->connSemTimeOut)) {
    SHMclientDebugLog("[tid#%d] at_SessionOpen: SEM_LGON get failed: %d\n", (int)syscall(SYS_gettid), errno);
    return open_fail(d, logon, -1);
  }
  /* From here on the logon unit is ours; the server gives it back when the
   * handshake ends either way. */
  int32_t memu, seq;
  memcpy(&memu, logon + VXSHM_LQ_MEMU, 4);
  memcpy(&seq, logon + VXSHM_LQ_SEQNUM, 4);
  if (!(memu & 0x1)) {
    SHMclientDebugLog("at_SessionOpen: Server does not support Unix domain socket\n");
    return open_fail(d, logon, -1);
  }
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    SHMclientDebugLog("at_SessionOpen: Failed to create socket: %d\n", errno);
    return open_fail(d, logon, -1);
  }
  d->sockfd = fd;
  struct sockaddr_un sa = {.sun_family = AF_UNIX};
  if (snprintf(sa.sun_path, sizeof sa.sun_path, "%s.logon", name) >= (int)sizeof sa.sun_path ||
      connect(fd, (struct sockaddr *)&sa, sizeof sa) != 0) {
    SHMclientDebugLog("at_SessionOpen: socket connect failed: %d\n", errno);
    return open_fail(d, logon, fd);
  }
  if (!(memu & 0x2)) {
    SHMclientDebugLog("at_SessionOpen: client requires server with sequence number support\n");
    return open_fail(d, logon, fd);
  }
  int64_t pid = getpid();
  /* IsConnectionAlive compares against this copy later to recognise a forked child. */
  memcpy(d->pLqMsg + VXSHM_LQ_CLNTPID, &pid, sizeof pid);
  /* The sequence number read from the logon segment goes back over the socket, which ties this
     message to the logon unit just taken. */
  vxclgnmsg cm = {CLIENT_VERSION, 1, (int32_t)pid, (int32_t)syscall(SYS_gettid), (int32_t)geteuid(), seq};
  vxslgnmsg sm;
  if (!full_write(fd, &cm, sizeof cm)) {
    SHMclientDebugLog("at_SessionOpen: Failed to write to socket: %d\n", errno);
    return open_fail(d, logon, fd);
  }
  if (!full_read(fd, &sm, sizeof sm, s->connTimeOut)) {
    SHMclientDebugLog("at_SessionOpen: Failed to read socket: %d\n", errno);
    return open_fail(d, logon, fd);
  }
  /* The version is tested before the other fields of the reply are used; a mismatch alone also
     sets ssysiocod to 841 for the caller. */
  if (sm.versn != SHM_VERSION) {
    SHMclientDebugLog("[%3d] at_SessionOpen: Incompatible shared memory protocol used by client (cli=%d, srv=%d)\n",
                      s->ntOWNR, CLIENT_VERSION, sm.versn);
    if (g) g->ssysiocod = 841;
    return open_fail(d, logon, fd);
  }
  if (sm.status != 1) {
    SHMclientDebugLog("at_SessionOpen: Server returned error for first socket read, status=%d\n", sm.status);
    return open_fail(d, logon, fd);
  }
  /* Whoever made the socket and the segment must be the user the server
   * says it runs as: the directory may be open to anyone. */
  if (!peer_is(fd, sm.uid)) {
    SHMclientDebugLog("at_SessionOpen: socket peer is not the server's user %d\n", sm.uid);
    return open_fail(d, logon, fd);
  }
  d->semId = sm.semId, d->remotePid = sm.pid, d->remoteTid = sm.tid, d->remoteUid = sm.uid;
  s->ntOWNR = sm.ntOWNR;
  struct shmid_ds cs;
  unsigned char *seg = (void *)-1;
  /* The segment must belong to the user just confirmed on the socket and be large enough for the
     header, which is written to right after attaching. */
  if (shmctl(sm.shmId, IPC_STAT, &cs) == 0 && (int64_t)cs.shm_perm.uid == (int64_t)sm.uid &&
      cs.shm_segsz >= (size_t)HDR)
    seg = shmat(sm.shmId, NULL, 0);
  if (seg == (void *)-1) {
    SHMclientDebugLog("at_SessionOpen: Failed to attach to shared memory: %d\n", errno);
    return open_fail(d, logon, fd);
  }
  d->pCommArea = seg;
  d->segSize = cs.shm_segsz;
  d->shmId = sm.shmId;
  int32_t mem = s->maxCmdSz;
  /* The wished size is cut to what the segment holds: 8192 wanted in a segment of 4096 bytes
     leaves 4096 - 24 = 4072. */
  if (!area_fits(d, mem)) mem = (int32_t)(d->segSize - HDR);
  hdr(d)->memSize = mem;
  set_area(s, d, seg);
  d->pCallerArea = area_of(seg);
  /* The segment's id goes into the logon segment before that is detached and before the second
     message, so it is in place when the server reads that message. */
  memcpy(logon + VXSHM_LQ_CPID, &sm.shmId, 4);
  hdr(d)->shmId = sm.shmId;
  shmdt(logon);
  logon = NULL;
  /* The same message is sent again to tell the server that the segment is attached; the session
     counts as open only after its second status. */
  if (!full_write(fd, &cm, sizeof cm)) {
    SHMclientDebugLog("at_SessionOpen: Failed to write to socket: %d\n", errno);
    return open_fail(d, NULL, fd);
  }
  if (!full_read(fd, &sm, sizeof sm, s->connTimeOut)) {
    SHMclientDebugLog("at_SessionOpen: Failed to read socket when reading server status: %d\n", errno);
    return open_fail(d, NULL, fd);
  }
  if (sm.status != 1) {
    SHMclientDebugLog("at_SessionOpen: Server returned error for second socket read, status=%d\n", sm.status);
    return open_fail(d, NULL, fd);
  }
  /* The socket serves the handshake only; from here on the flags and semaphores carry the signals. */
  close(fd);
  d->sockfd = -1;
  s->hSessionId = (int64_t)(intptr_t)d->pLqMsg;
  return 1;
}

/* ---- moving the area ---------------------------------------------------- */

VX_API int32_t at_SessionReallocCommBuffer(void *globals, void *session, int32_t size) {
  (void)globals;
  sessblk *s = session;
  vxshmsess *d = sdata(s);
  if (!d || !d->pCommArea) return 6;
  /* Keeps size plus header within a signed 32-bit number. */
  if (size < 0 || size > 0x7fffffff - HDR) {
    mark_dead(d);
    return 128;
  }
  /* The new segment is the server's alone: owner-only, and handed to the
   * server's user when it is known. */
  int id = shmget(IPC_PRIVATE, (size_t)size + HDR, IPC_CREAT | 0600);
  unsigned char *seg = (void *)-1;
  if (id >= 0) {
    int ok = 1;
    /* The owner needs changing only when the server runs as another user. System V rights also go
       to the creator, so this process can still attach after giving the segment away. */
    if (d->remoteUid >= 0 && (uid_t)d->remoteUid != geteuid()) {
      struct shmid_ds ds;
      ok = shmctl(id, IPC_STAT, &ds) == 0;
      if (ok) {
        ds.shm_perm.uid = (uid_t)d->remoteUid;
        ds.shm_perm.mode = 0600;
        ok = shmctl(id, IPC_SET, &ds) == 0;
      }
    }
    /* The attach has to come before the removal mark below: without any attachment, the mark would
       destroy the segment at once. */
    if (ok) seg = shmat(id, NULL, 0);
    /* It vanishes when both sides have detached. */
    shmctl(id, IPC_RMID, NULL);
  }
  if (seg == (void *)-1) {
    mark_dead(d);
    return 128;
  }
  vxshmhdr *old = hdr(d);
  /* The old header tells the server where to go. It sees this only when the request flag in that
     same header rises, so send keeps the old segment attached until then. */
  old->shmId = id;
  old->memChange = 1;
  if (d->pOldCommArea) shmdt(d->pOldCommArea);
  d->pOldCommArea = d->pCommArea;
  d->oldSegSize = d->segSize;
  /* Kept as an address to compare with, since callers may still pass it after the segment is
     detached. */
  d->pPrevArea = area_of(d->pCommArea);
  d->pCommArea = seg;
  d->segSize = (size_t)size + HDR;
  d->shmId = id;
  vxshmhdr *h = hdr(d);
  /* A new segment starts with both flags at 0 and no move pending; the old message is not copied,
     as send writes the new one afterwards. */
  memset(h, 0, sizeof *h);
  h->shmId = id;
  h->memSize = size;
  set_area(s, d, seg);
  return 0;
}

/* ---- send and receive ------------------------------------------------------- */

VX_API int32_t SHMat_SessionSend(void *globals, void *session, void *buf1, int32_t len1, void *buf2,
                                 int32_t len2, int32_t *sent) {
  sessblk *s = session;
  vxshmsess *d = sdata(s);
  if (sent) *sent = 0;
  if (!d || !d->pCommArea || d->remotePid == 0 || hdr(d)->memChange == 2) return 128;
  if (len1 < 0 || len2 < 0 || (len2 && !buf2)) return 128;
  int64_t total = (int64_t)len1 + len2;
  /* The server can change the word in the segment at any time, so one copy is checked and then
     used for the comparison below. */
  int32_t mem = hdr(d)->memSize;
  if (!area_fits(d, mem)) {
    mark_dead(d);
    return 1144;
  }
  if (total > 0x7fffffff - HDR) {
    mark_dead(d);
    return 128;
  }
  /* A request larger than the area moves it first: parts of 300 and 200 bytes against an area of
     100 lead to a new segment of 524 bytes, header included. */
  if (total > mem) {
    int32_t e = at_SessionReallocCommBuffer(globals, s, (int32_t)total);
    if (e) {
      mark_dead(d);
      return e;
    }
  }
  vxshmhdr *h = hdr(d);
  unsigned char *area = area_of(d->pCommArea);
  /* Keeps the request's function code, low byte first: bytes 9 and 33 give 8457. Requests of 20
     bytes or fewer count as 0. The wait for the reply uses it to judge a failed semaphore. */
  d->pbfn = total > 20 && len1 >= 18 ? (int16_t)(((unsigned char *)buf1)[16] | ((unsigned char *)buf1)[17] << 8)
                                     : 0;
  h->msgSize = (int32_t)total;
  /* A caller that built its request in the area needs no copy. After a move buf1 may point into
     the old segment, which is still attached for this reason too. */
  if (len1 && buf1 != area) memmove(area, buf1, (size_t)len1);
  if (len2) memcpy(area + len1, buf2, (size_t)len2);
  /* After a move the server still watches the old header, so the flag must rise there and not in
     the new segment. */
  vxshmhdr *sig = d->pOldCommArea ? (vxshmhdr *)d->pOldCommArea : h;
  int32_t rc = 0;
  /* The flag goes up last, so a server that sees 1 also sees the length and data. From 0 the
     server is awake; from 2 it sleeps and needs the semaphore as well. Trying 0 first covers a
     server that falls asleep between the two steps. Any other value, such as a request not yet
     taken, ends the connection. */
  if (!cas(&sig->var[1], 0, 1)) {
    if (cas(&sig->var[1], 2, 1)) {
      vxsemrl(d->semId, 1);
    } else {
      mark_dead(d);
      rc = 1144;
    }
  }
  if (!rc && sent) *sent = (int32_t)total;
  if (d->pOldCommArea) {
    shmdt(d->pOldCommArea);
    d->pOldCommArea = NULL;
    d->oldSegSize = 0;
  }
  return rc;
}

/* The server moved the area: the new segment replaces the old. */
static int32_t follow_move(sessblk *s, vxshmsess *d) {
  int id = hdr(d)->shmId;
  struct shmid_ds ds;
  unsigned char *seg = (void *)-1;
  /* The id comes from shared memory, so the segment's real size is taken from the kernel. The new
     segment is attached before the old one is let go, so a failure leaves the old mapping in place
     for close. */
  if (shmctl(id, IPC_STAT, &ds) == 0 && ds.shm_segsz >= (size_t)HDR) seg = shmat(id, NULL, 0);
  if (seg == (void *)-1) {
    mark_dead(d);
    return 127;
  }
  /* d->shmId still names the old segment here. Both are marked for removal while attached, so they
     disappear once the last process detaches. */
  shmctl(d->shmId, IPC_RMID, NULL);
  shmctl(id, IPC_RMID, NULL);
  d->pPrevArea = area_of(d->pCommArea);
  shmdt(d->pCommArea);
  d->pCommArea = seg;
  d->segSize = ds.shm_segsz;
  d->shmId = id;
  set_area(s, d, seg);
  return 0;
}

/* Sleeps until the reply flag is 1: 0, or the error (the connection then
 * dead unless the error is 947). */
static int32_t sleep_for_reply(vxshmsess *d) {
  vxshmhdr *h = hdr(d);
  /* Announcing the sleep with 2 tells the server to use the semaphore. If the reply came just
     before, the exchange fails with the flag at 1 and there is no need to sleep. */
  if (!cas(&h->var[0], 0, 2)) {
    if (__atomic_load_n(&h->var[0], __ATOMIC_SEQ_CST) == 1) return 0;
    mark_dead(d);
    return 1144;
  }
  /* The first wait is short so that a dead server or a forked child is noticed after 50 ms; once
     the checks pass, later waits last 5 seconds. */
  long ms = 50;
  for (;;) {
    int w = wait_ms(d->semId, 0, ms);
    if (w == 0) {
      if (__atomic_load_n(&h->var[0], __ATOMIC_SEQ_CST) == 1) return 0;
      continue; /* woken before the reply: sleep again */
    }
    if (w == 1) {
      /* The flag is looked at before the liveness tests, so a reply from a server that has ended
         since is still delivered. */
      if (__atomic_load_n(&h->var[0], __ATOMIC_SEQ_CST) == 1) return 0;
      if (d->pCommArea && h->memChange != 2 && IsConnectionAlive(d) && IsPIDAlive(d->remotePid)) {
        ms = 5000;
        continue;
      }
      mark_dead(d);
      return 127;
    }
    /* After these two requests the server may end and take its semaphores along without replying,
       so the failure gets its own code and the connection is not marked dead. */
    if (d->pbfn == 8457 || d->pbfn == 8202) return 947;
    mark_dead(d);
    return 127;
  }
}

VX_API int32_t SHMat_SessionReceive(void *globals, void *session, void *buf1, int32_t len1,
                                    void *buf2, int32_t len2, int32_t *got) {
  (void)globals;
  sessblk *s = session;
  vxshmsess *d = sdata(s);
  if (got) *got = 0;
  if (!d || !d->pCommArea || d->remotePid == 0) return 127;
  if (len1 < 0) len1 = 0;
  if (len2 < 0 || !buf2) len2 = 0;
  vxshmhdr *h = hdr(d);
  int ready = 0;
  /* Spinning saves a sleep and a wake-up when replies come fast; the server can suspend and resume
     it through memChange 3 and 4 below. */
  if ((s->lsttick & SPIN_ALLOWED) && !(s->lsttick & SPIN_SUSPENDED)) {
    for (int i = 0; i < SPIN_POLLS && !ready; i++) {
      ready = __atomic_load_n(&h->var[0], __ATOMIC_ACQUIRE) == 1;
#if defined(__x86_64__) || defined(__i386__)
      if (!ready) __builtin_ia32_pause();
#endif
    }
  }
  if (!ready) {
    int32_t e = sleep_for_reply(d);
    if (e) return e;
  }
  /* Takes the reply and frees the flag for the next one. It has to happen before a move is
     followed, because that detaches the segment this flag lives in. */
  if (!cas(&h->var[0], 1, 0)) {
    mark_dead(d);
    return 1144;
  }
  /* Remembered before a possible move, for comparison only: after the move nothing may be read
     through it. */
  unsigned char *before = area_of(d->pCommArea);
  switch (h->memChange) {
  case 3:
    s->lsttick |= SPIN_SUSPENDED;
    h->memChange = 0;
    break;
  case 4:
    /* Clears only the suspend bit: 0x26 becomes 0x22, so the allowed bit survives. */
    s->lsttick &= ~(uint32_t)SPIN_SUSPENDED;
    h->memChange = 0;
    break;
  case 1: {
    int32_t e = follow_move(s, d);
    if (e) return e;
    /* The old header is no longer mapped after the move, so the length must be read through the
       new one. */
    h = hdr(d);
    break;
  }
  default:
    break;
  }
  int32_t len = h->msgSize;
  if (!area_fits(d, len)) {
    mark_dead(d);
    return 1144;
  }
  unsigned char *area = area_of(d->pCommArea);
  /* A caller may still hold the area it had before a move: it reads the
   * message where it now is, through its buffer reference. */
  int in_area = buf1 == area || buf1 == before || (d->pPrevArea && buf1 == d->pPrevArea) ||
                (d->pCallerArea && buf1 == d->pCallerArea);
  /* Updated only after the comparison above, so that the next call recognises the area this one
     leaves the caller with. */
  d->pCallerArea = area;
  /* The first part is filled before the second and the rest is dropped: 30 bytes into buffers of
     10 and 16 give 10 and 16, so got is 26. Bytes left in place for a caller reading the area
     itself count as well. */
  int32_t n1 = len < len1 ? len : len1;
  if (n1 > 0 && !in_area) memmove(buf1, area, (size_t)n1);
  int32_t n2 = len - n1 < len2 ? len - n1 : len2;
  if (n2 < 0) n2 = 0;
  if (n2) memcpy(buf2, area + n1, (size_t)n2);
  if (got) *got = n1 + n2;
  return 0;
}

/* ---- the table ------------------------------------------------------------------ */

void vx_shm_ops(CmFuncPtrs *t) {
  /* The caller gets its own copy of the whole table. CmSETATTR has no function here, so it must be
     tested for NULL before a call. */
  static const CmFuncPtrs shm = {
      .CmINIT = SHMat_CommunicationInit,
      .CmSTART = SHMat_CommunicationStart,
      .CmSTOP = SHMat_CommunicationStop,
      .CmMAKE = SHMat_SessionMake,
      .CmCONNECT = SHMat_SessionConnect,
      .CmDISCONNECT = SHMat_SessionDisconnect,
      .CmREAD = SHMat_SessionReceive,
      .CmWRITE = SHMat_SessionSend,
      .CmSETATTR = NULL,
      .CmOPEN = SHMat_SessionOpen,
      .CmCLOSE = SHMat_SessionClose,
      .CmPOLICE = SHMat_CommunicationPolice,
      .CmDISPOSE = SHMat_SessionDispose,
      .CmNEW = SHMat_SessionNew,
      .CmVALID = SHMat_SessionValidate,
  };
  *t = shm;
}
