// The shared-memory transport of a local server: the logon over the
// server's local socket, then each message through one System V data
// segment (16-byte header, then the bytes) with a pair of semaphores.
//
// Data segment header: 0 id of the segment with the next message (with
// control 1), 4 capacity, 8 message length, 12 control (0 none, 1 moved,
// 2 closed, 3 suspend polling, 4 resume polling), 13 server-wrote flag,
// 14 client-wrote flag. Semaphore 0 wakes the client, 1 the server (each
// side sets the other's to 0). Header words are host order: both sides
// run on this machine.
#include "sqlclient/internal/shm_transport.h"

#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "sqlclient/internal/net.h"
#include "vexel/vxshm.h"

namespace {

// Offers socket-like calls over System V shared memory, gathered in the table dxp_shm_fns; the
// socket number is a ShmConn pointer in integer form. shm_connect finds the server by port, logs
// on through its local socket and attaches the session segment. shm_send and shm_recv then take
// turns on that segment, so a reply has to be read before the next send overwrites it. Either side
// can move the session to another segment on the way. A server field of 0 marks the connection as
// lost, after which sends and receives answer -1 with errno 0. shm_socket_close frees the object,
// and the number must not be used afterwards.
const int kHdr = 16;
// shm_connect writes this into the segment header, so a message of 4096 bytes fits and one of 4097
// makes shm_send create a new segment.
const int kCapacity = 4096;

// Created by shm_socketi and deleted by shm_socket_close. No lock guards the fields, so calls on
// one connection must not overlap.
struct ShmConn {
  pid_t pid = 0;             // the process that opened the connection
  unsigned char *seg = nullptr;
  int shmid = -1;
  size_t seg_size = 0;       // the attached segment's real size
  int semid = -1;
  pid_t server = 0;          // 0 once the connection is lost
  int32_t kept1 = 0, kept2 = 0;
  int32_t owner_uid = -1;    // given to segments the client creates
  int logon_fd = -1;
  // Bytes 16 and 17 of the last message sent, high byte first, or 0 if it had 20 bytes or fewer;
  // shm_recv uses it to choose its failure result.
  uint16_t last16 = 0;
  std::string dir;
  std::string key_name;
  // Bit 2 is set by control 3 and cleared by control 4, both handled in shm_recv.
  int32_t mode = 0;
  // How much of the current message has been handed out; a value between 0 and msg_len makes the
  // next shm_recv continue there without waiting.
  size_t read_off = 0;
  size_t msg_len = 0;
  int32_t logon_word = 0;
  // Taken from the logon segment's mode bits and reused for segments that shm_send creates.
  mode_t perms = 0600;
};

// A handle of 0 becomes null, which the callers test for; the -1 of a failed shm_socketi does not,
// so it must not be passed on.
ShmConn *conn(int64_t s) { return reinterpret_cast<ShmConn *>(static_cast<intptr_t>(s)); }

int32_t rd32(const unsigned char *p) {
  int32_t v;
  memcpy(&v, p, 4);
  return v;
}
void wr32(unsigned char *p, int32_t v) { memcpy(p, &v, 4); }

// A stream socket may take only part of the data, so the loop goes on from where the last write
// stopped.
bool full_write(int fd, const void *b, size_t n) {
  const char *p = static_cast<const char *>(b);
  while (n) {
    ssize_t k = write(fd, p, n);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    p += k, n -= static_cast<size_t>(k);
  }
  return true;
}

// One 32-byte reply within 5 seconds.
bool read_reply(int fd, int32_t out[8]) {
  unsigned char b[32];
  size_t got = 0;
  while (got < sizeof b) {
    // The reply may arrive in pieces, so reads are added up until 32 bytes are there; a result of
    // 0 or less gives up.
    ptrdiff_t k = shmtimedread(fd, b + got, sizeof b - got, 5);
    if (k <= 0) return false;
    got += static_cast<size_t>(k);
  }
  for (int i = 0; i < 8; i++) out[i] = rd32(b + 4 * i);
  return true;
}

// The size of an attached segment, so a peer's length is checked against
// what is really there.
size_t seg_size(int id) {
  struct shmid_ds ds;
  // A failed query answers 0, which then fails the size checks in shm_connect and shm_recv.
  return shmctl(id, IPC_STAT, &ds) == 0 ? ds.shm_segsz : 0;
}

// Signal 0 only tests whether the process exists, and EPERM means that it does but belongs to
// another user. After a fork the child has a different pid, so there the connection counts as
// dead.
bool alive(const ShmConn *c) {
  if (c->server == 0 || c->pid != getpid()) return false;
  return kill(c->server, 0) == 0 || errno == EPERM;
}

// Clearing errno keeps a leftover code of some earlier call from being taken for the cause. The
// segment stays attached until shm_socket_close.
void lost(ShmConn *c) {
  c->server = 0;
  errno = 0;
}

void set_sem(int semid, int n) {
  while (semctl(semid, n, SETVAL, 0) != 0 && errno == EINTR) {
  }
}

// The directory of the key file and the logon socket, ending in '/'.
std::string shm_dir() {
  const char *d = getenv("VEXEL_SHMEM_DIRECTORY");
  std::string s = d && *d ? d : "/tmp/vexeldbs/";
  if (s.back() != '/') s += '/';
  return s;
}

}  // namespace

int64_t shm_socketi() {
  auto *c = new (std::nothrow) ShmConn;
  return c ? static_cast<int64_t>(reinterpret_cast<intptr_t>(c)) : -1;
}

int64_t shm_socket(int) { return shm_socketi(); }

// Returns 1 on success and -1 on failure. Of the address only the port is used, to name the key
// file: port 5000 gives VXSQL_5000. The request is sent twice, first to get the ids and again once
// the segment is attached and its header filled in.
int shm_connect(int64_t s, const struct sockaddr *address, socklen_t) {
  ShmConn *c = conn(s);
  if (!c || !address) return -1;
  int port = address->sa_family == AF_INET ? ntohs(reinterpret_cast<const sockaddr_in *>(address)->sin_port)
                                           : ntohs(reinterpret_cast<const sockaddr_in6 *>(address)->sin6_port);
  char name[32];
  snprintf(name, sizeof name, "VXSQL_%d", port);
  c->key_name = name;
  if (c->dir.empty()) c->dir = shm_dir();
  std::string keyfile = c->dir + c->key_name;
  std::string sockpath = keyfile + ".logon";
  // A key file in a shared directory is trusted only when nobody but its
  // owner can have written it, and the socket is that owner's.
  struct stat ks, ss;
  // lstat does not follow a symbolic link, so a link in place of the key file fails the
  // regular-file test.
  if (lstat(keyfile.c_str(), &ks) != 0 || !S_ISREG(ks.st_mode) || (ks.st_mode & (S_IWGRP | S_IWOTH))) return -1;
  if (lstat(sockpath.c_str(), &ss) != 0 || !S_ISSOCK(ss.st_mode) || ss.st_uid != ks.st_uid) return -1;
  key_t key = 0;
  {
    FILE *f = fopen(keyfile.c_str(), "r");
    char buf[17] = {};
    if (f) {
      // At most 16 characters are read, which leaves the 17th byte for the terminator.
      size_t n = fread(buf, 1, 16, f);
      buf[n] = 0;
      fclose(f);
    }
    long v = strtol(buf, nullptr, 10);
    // Text that is empty or not a number parses as 0, and the key is then derived from the file
    // itself.
    key = v != 0 ? static_cast<key_t>(v) : ftok(keyfile.c_str(), 'q');
  }
  // Access is asked for as owner, then group, then others, and the first mode granted is kept.
  const int perms[3] = {0600, 060, 06};
  int lsem = -1, lseg = -1;
  for (int p : perms)
    if (lsem < 0) lsem = semget(key, 1, p);
  for (int p : perms)
    if (lseg < 0) lseg = shmget(key, 0, p);
  if (lsem < 0 || lseg < 0) return -1;
  struct shmid_ds ds;
  // The flag word at offset 64 is the last one used, so the segment needs at least 64 + 4 = 68
  // bytes.
  if (shmctl(lseg, IPC_STAT, &ds) != 0 || ds.shm_segsz < 68) return -1;
  auto *logon = static_cast<unsigned char *>(shmat(lseg, nullptr, 0));
  if (logon == reinterpret_cast<unsigned char *>(-1)) return -1;
  c->perms = ds.shm_perm.mode & 0777;
  int rc = -1;
  int fd = -1;
  int32_t r[8];
  // Runs once; each break leads to the shared clean-up below with rc still -1.
  do {
    if (vxsemdec(lsem, 0, 10) != 0) break;
    if (!(rd32(logon + 64) & 1)) break;
    bool extended = (rd32(logon + 64) & 2) != 0;
    c->logon_word = rd32(logon + 4);
    fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) break;
    int on = 1;
    (void)setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    struct sockaddr_un un {};
    un.sun_family = AF_UNIX;
    // The path and its terminator must both fit, so a path as long as sun_path is already too
    // long.
    if (sockpath.size() >= sizeof un.sun_path) break;
    memcpy(un.sun_path, sockpath.c_str(), sockpath.size() + 1);
    if (connect(fd, reinterpret_cast<sockaddr *>(&un), sizeof un) != 0) break;
    // The short form of 20 bytes leaves out the last word, the one read from the logon segment.
    int32_t req[6] = {extended ? 3 : 2, 1, static_cast<int32_t>(getpid()), static_cast<int32_t>(syscall(SYS_gettid)),
                      static_cast<int32_t>(geteuid()), c->logon_word};
    size_t reqlen = extended ? 24 : 20;
    if (!full_write(fd, req, reqlen) || !read_reply(fd, r) || r[0] != 2 || r[1] != 1) break;
    c->semid = r[2];
    c->shmid = r[3];
    c->server = r[4];
    c->kept1 = r[5];
    c->kept2 = r[6];
    c->owner_uid = r[7];
    auto *seg = static_cast<unsigned char *>(shmat(c->shmid, nullptr, 0));
    if (seg == reinterpret_cast<unsigned char *>(-1)) break;
    c->seg = seg;
    c->seg_size = seg_size(c->shmid);
    if (c->seg_size < static_cast<size_t>(kHdr + kCapacity)) break;
    // The header and the id in the logon segment are in place before the second request goes out.
    wr32(seg + 4, kCapacity);
    wr32(seg, c->shmid);
    wr32(logon + 56, c->shmid);
    if (!full_write(fd, req, reqlen) || !read_reply(fd, r) || r[1] != 1) break;
    c->pid = getpid();
    rc = 1;
  } while (false);
  shmdt(logon);
  if (fd >= 0) close(fd);
  // A failed logon detaches the session segment and clears the server, so later sends and receives
  // fail at their first check.
  if (rc != 1) {
    if (c->seg) shmdt(c->seg);
    c->seg = nullptr;
    c->server = 0;
  }
  return rc;
}

ssize_t shm_send(int64_t s, const void *data, size_t length, int) {
  ShmConn *c = conn(s);
  if (!c || c->server == 0 || !c->seg || c->seg[12] == 2) {
    errno = 0;
    return -1;
  }
  // The server still looks at the old segment when a message outgrows it. The move notice and the
  // wrote flag therefore go there, while the length and the bytes go to the new one.
  unsigned char *watched = c->seg;
  unsigned char *target = c->seg;
  size_t cap = static_cast<size_t>(rd32(c->seg + 4));
  // The capacity word lies in shared memory where the peer can change it, so it is held to the
  // size that is really attached.
  if (cap > c->seg_size - kHdr) cap = c->seg_size - kHdr;
  if (length > cap) {
    // A larger segment for this message and the ones after it.
    int id = shmget(IPC_PRIVATE, length + kHdr, IPC_CREAT | (c->perms ? c->perms : 0600));
    unsigned char *n = id < 0 ? nullptr : static_cast<unsigned char *>(shmat(id, nullptr, 0));
    if (id >= 0 && n == reinterpret_cast<unsigned char *>(-1)) {
      shmctl(id, IPC_RMID, nullptr);
      n = nullptr;
    }
    if (!n) {
      lost(c);
      return -1;
    }
    // Passes ownership to the uid given at logon; a failure here is ignored and the segment stays
    // with its creator.
    if (c->owner_uid > 0) {
      struct shmid_ds ds;
      if (shmctl(id, IPC_STAT, &ds) == 0) {
        ds.shm_perm.uid = static_cast<uid_t>(c->owner_uid);
        shmctl(id, IPC_SET, &ds);
      }
    }
    // A message of 5000 bytes gets a segment of 5016, and 5000 becomes the capacity for later
    // messages.
    wr32(n + 4, static_cast<int32_t>(length));
    n[12] = 0;
    wr32(n, id);
    wr32(c->seg, id);
    c->seg[12] = 1;
    target = n;
    c->shmid = id;
    c->seg_size = length + kHdr;
  }
  c->last16 = length > 20 ? static_cast<uint16_t>(static_cast<const unsigned char *>(data)[16] << 8 |
                                                  static_cast<const unsigned char *>(data)[17])
                          : 0;
  // The length and bytes must be in place before the flag is set and the server is woken, or it
  // could read a half-written message.
  wr32(target + 8, static_cast<int32_t>(length));
  memcpy(target + kHdr, data, length);
  watched[14] = 1;
  set_sem(c->semid, 1);
  // The old segment can be detached only now, because the flag above was written into it.
  if (target != watched) {
    shmdt(watched);
    c->seg = target;
  }
  // Drops any unread rest of the previous reply, since its bytes may have been overwritten.
  c->read_off = 0;
  c->msg_len = 0;
  return static_cast<ssize_t>(length);
}

// Hands out one message, over several calls if the buffer is small: 100 bytes read with a 60-byte
// buffer give 60, then 40. A new message is waited for only when the last one is used up.
ssize_t shm_recv(int64_t s, void *buffer, size_t length, int) {
  ShmConn *c = conn(s);
  if (!c || c->server == 0 || !c->seg) {
    errno = 0;
    return -1;
  }
  if (c->read_off > 0 && c->read_off < c->msg_len) {
    size_t n = c->msg_len - c->read_off < length ? c->msg_len - c->read_off : length;
    memcpy(buffer, c->seg + kHdr + c->read_off, n);
    c->read_off += n;
    return static_cast<ssize_t>(n);
  }
  // The first wait is short, so a server that has died is noticed soon; later waits last 5 seconds
  // each.
  long wait_ms = 50;
  for (;;) {
    if (c->seg[12] == 2) {
      lost(c);
      return -1;
    }
    // Waits until semaphore 0 is zero and raises it to 1 in the same atomic step, so it is armed
    // again for the next wake-up.
    struct sembuf ops[2] = {{0, 0, 0}, {0, 1, 0}};
    struct timespec ts = {wait_ms / 1000, (wait_ms % 1000) * 1000000L};
    int r = semtimedop(c->semid, ops, 2, &ts);
    if (r == 0) {
      // A wake-up without the server-wrote flag brings no message, so the wait starts again.
      if (c->seg[13]) break;
      continue;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN) {
      // Still there: wait again, longer.
      if (!alive(c)) {
        lost(c);
        return -1;
      }
      wait_ms = 5000;
      continue;
    }
    // Reached when the wait fails for another reason than a signal or the timeout. After these two
    // values of last16 the result is -2, and the connection is not marked as lost.
    if (c->last16 == 0x2109 || c->last16 == 0x200A) return -2;
    lost(c);
    return -1;
  }
  c->seg[13] = 0;
  switch (c->seg[12]) {
    case 3:
      c->mode |= 2;
      c->seg[12] = 0;
      break;
    case 4:
      c->mode &= ~2;
      c->seg[12] = 0;
      break;
    case 1: {
      // The new segment is attached before the old one is given up, so a failed attach leaves
      // c->seg pointing at mapped memory.
      int id = rd32(c->seg);
      auto *n = static_cast<unsigned char *>(shmat(id, nullptr, 0));
      if (n == reinterpret_cast<unsigned char *>(-1)) {
        lost(c);
        return -1;
      }
      shmctl(c->shmid, IPC_RMID, nullptr);
      shmdt(c->seg);
      // Marking for removal takes effect when the last process detaches, so the segment stays
      // usable now and does not outlive both sides.
      shmctl(id, IPC_RMID, nullptr);
      c->seg = n;
      c->shmid = id;
      c->seg_size = seg_size(id);
      break;
    }
    default: break;
  }
  // A length beyond the segment is a lost connection, never a read past it.
  int32_t len = rd32(c->seg + 8);
  if (len < 0 || c->seg_size < kHdr || static_cast<size_t>(len) > c->seg_size - kHdr) {
    lost(c);
    return -1;
  }
  c->msg_len = static_cast<size_t>(len);
  size_t n = c->msg_len < length ? c->msg_len : length;
  memcpy(buffer, c->seg + kHdr, n);
  c->read_off = n;
  return static_cast<ssize_t>(n);
}

// Marks the segment closed and wakes the server if its semaphore is not already 0. The object and
// the mapping stay, so shm_socket_close is still needed.
int shm_socket_force_close(int64_t s) {
  ShmConn *c = conn(s);
  if (!c || !c->seg) return 0;
  c->seg[12] = 2;
  if (c->semid >= 0 && semctl(c->semid, 1, GETVAL) != 0) set_sem(c->semid, 1);
  return 0;
}

int shm_socket_close(int64_t s) {
  ShmConn *c = conn(s);
  if (!c) return 0;
  if (c->seg) {
    shm_socket_force_close(s);
    // Detaches only after the closed mark has been written, since that mark lives in the segment.
    shmdt(c->seg);
  }
  delete c;
  return 0;
}

void shm_ids(int64_t s, int *semid, int *shmid, int *server) {
  ShmConn *c = conn(s);
  *semid = c ? c->semid : -1;
  *shmid = c ? c->shmid : -1;
  *server = c ? c->server : 0;
}

namespace {
int shm_setsockopt(int64_t, int, int, const void *, socklen_t) { return 0; }
int shm_set_dmnsockopt(int64_t) { return 0; }
// Turns the 1 that shm_connect gives for success into the 0 that a socket connect gives.
int shm_connect_fn(int64_t s, const struct sockaddr *a, socklen_t n) { return shm_connect(s, a, n) == 1 ? 0 : -1; }
int shm_select(int64_t, int, int) { return -1; }
}  // namespace

const dxp_osfns_t dxp_shm_fns = {
    .setsockopt = shm_setsockopt,
    .set_dmnsockopt = shm_set_dmnsockopt,
    .socket = shm_socket,
    .socket_close = shm_socket_close,
    .connect = shm_connect_fn,
    .send = shm_send,
    .recv = shm_recv,
    .select = shm_select,
};
