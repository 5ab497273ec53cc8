// vxsql-standin's shared-memory sessions: the key file, the logon
// semaphore and segment, the logon socket, and the server's half of the
// data segment protocol (see the README).
#include "platform/peers/sqlsrv/shm.h"

#include "sqlclient/internal/net.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace sqlsrv {

namespace {

const int kHdr = 16;
const int kCapacity = 4096;

int32_t rd32(const unsigned char *p) {
  int32_t v;
  memcpy(&v, p, 4);
  return v;
}
void wr32(unsigned char *p, int32_t v) { memcpy(p, &v, 4); }

void set_zero(int semid, int n) {
  while (semctl(semid, n, SETVAL, 0) != 0 && errno == EINTR) {
  }
}

size_t seg_size(int id) {
  struct shmid_ds ds;
  return shmctl(id, IPC_STAT, &ds) == 0 ? ds.shm_segsz : 0;
}

volatile sig_atomic_t g_session_term = 0;
void on_session_term(int) { g_session_term = 1; }

// A session's side of the data segment.
struct Session {
  unsigned char *seg = nullptr;
  int shmid = -1;
  size_t size = 0;
  int semid = -1;
  pid_t client = 0;
  size_t read_off = 0, msg_len = 0;
  bool closed = false;
};

Session *sess(int64_t s) { return reinterpret_cast<Session *>(static_cast<intptr_t>(s)); }

ssize_t srv_recv(int64_t h, void *buffer, size_t length, int) {
  Session *s = sess(h);
  if (s->closed) return 0;
  if (s->read_off > 0 && s->read_off < s->msg_len) {
    size_t n = std::min(length, s->msg_len - s->read_off);
    memcpy(buffer, s->seg + kHdr + s->read_off, n);
    s->read_off += n;
    return static_cast<ssize_t>(n);
  }
  for (;;) {
    if (g_session_term) {
      errno = ECONNRESET;
      return -1;
    }
    struct sembuf ops[2] = {{1, 0, 0}, {1, 1, 0}};
    struct timespec ts = {1, 0};
    if (semtimedop(s->semid, ops, 2, &ts) == 0) {
      if (s->seg[12] == 2) {
        s->closed = true;
        return 0;
      }
      if (s->seg[14]) break;
      continue;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN) {
      if (s->seg[12] == 2 || (kill(s->client, 0) != 0 && errno != EPERM)) {
        s->closed = true;
        return 0;
      }
      continue;
    }
    errno = ECONNRESET;
    return -1;
  }
  s->seg[14] = 0;
  if (s->seg[12] == 1) {
    // The client moved to a larger segment of its own.
    int id = rd32(s->seg);
    auto *n = static_cast<unsigned char *>(shmat(id, nullptr, 0));
    if (n == reinterpret_cast<unsigned char *>(-1)) {
      errno = ECONNRESET;
      return -1;
    }
    shmctl(s->shmid, IPC_RMID, nullptr);
    shmdt(s->seg);
    shmctl(id, IPC_RMID, nullptr);
    s->seg = n;
    s->shmid = id;
    s->size = seg_size(id);
  }
  int32_t len = rd32(s->seg + 8);
  // A length past the segment ends the session.
  if (len < 0 || s->size < kHdr || static_cast<size_t>(len) > s->size - kHdr) {
    errno = ECONNRESET;
    return -1;
  }
  s->msg_len = static_cast<size_t>(len);
  size_t n = std::min(length, s->msg_len);
  memcpy(buffer, s->seg + kHdr, n);
  s->read_off = n;
  return static_cast<ssize_t>(n);
}

ssize_t srv_send(int64_t h, const void *data, size_t length, int) {
  Session *s = sess(h);
  if (s->closed || s->seg[12] == 2) {
    errno = ECONNRESET;
    return -1;
  }
  unsigned char *watched = s->seg, *target = s->seg;
  size_t cap = std::min(static_cast<size_t>(rd32(s->seg + 4)), s->size - kHdr);
  if (length > cap) {
    int id = shmget(IPC_PRIVATE, length + kHdr, IPC_CREAT | 0600);
    auto *n = id < 0 ? nullptr : static_cast<unsigned char *>(shmat(id, nullptr, 0));
    if (!n || n == reinterpret_cast<unsigned char *>(-1)) {
      if (id >= 0) shmctl(id, IPC_RMID, nullptr);
      errno = ECONNRESET;
      return -1;
    }
    wr32(n + 4, static_cast<int32_t>(length));
    n[12] = 0;
    wr32(n, id);
    wr32(s->seg, id);
    s->seg[12] = 1;
    target = n;
  }
  wr32(target + 8, static_cast<int32_t>(length));
  memcpy(target + kHdr, data, length);
  watched[13] = 1;
  set_zero(s->semid, 0);
  if (target != watched) {
    // The client removes the old segment once it has moved.
    shmdt(watched);
    s->seg = target;
    s->shmid = rd32(target);
    s->size = length + kHdr;
  }
  s->read_off = s->msg_len = 0;
  return static_cast<ssize_t>(length);
}

int srv_close(int64_t h) {
  Session *s = sess(h);
  if (s->seg) {
    s->seg[12] = 2;
    set_zero(s->semid, 0);
    shmctl(s->shmid, IPC_RMID, nullptr);
    shmdt(s->seg);
    s->seg = nullptr;
  }
  if (s->semid >= 0) semctl(s->semid, 0, IPC_RMID);
  s->semid = -1;
  return 0;
}

int no_opt(int64_t, int, int, const void *, socklen_t) { return 0; }
int no_dmn(int64_t) { return 0; }
int64_t no_socket(int) { return -1; }
int no_connect(int64_t, const struct sockaddr *, socklen_t) { return -1; }
int no_select(int64_t, int, int) { return -1; }

const dxp_osfns_t kServerShm = {
    .setsockopt = no_opt,
    .set_dmnsockopt = no_dmn,
    .socket = no_socket,
    .socket_close = srv_close,
    .connect = no_connect,
    .send = srv_send,
    .recv = srv_recv,
    .select = no_select,
};

bool read_exact(int fd, void *b, size_t n, int seconds) {
  auto *p = static_cast<char *>(b);
  while (n) {
    struct pollfd q = {fd, POLLIN, 0};
    if (poll(&q, 1, seconds * 1000) <= 0) return false;
    ssize_t k = read(fd, p, n);
    if (k <= 0) return false;
    p += k, n -= static_cast<size_t>(k);
  }
  return true;
}

bool write_all(int fd, const void *b, size_t n) { return write(fd, b, n) == static_cast<ssize_t>(n); }

}  // namespace

bool ShmServer::start(const Options &o, int port, std::string &err) {
  dir_ = o.shm_dir;
  if (!dir_.empty() && dir_.back() != '/') dir_ += '/';
  char name[32];
  snprintf(name, sizeof name, "VXSQL_%d", port);
  keyfile_ = dir_ + name;
  sockpath_ = keyfile_ + ".logon";
  key_ = static_cast<key_t>(0x53510000 | port);
  for (int attempt = 0; attempt < 2; attempt++) {
    sem_ = semget(key_, 1, IPC_CREAT | IPC_EXCL | 0600);
    if (sem_ < 0 && errno == EEXIST && attempt == 0) {
      // Left by a server of this port that did not end cleanly.
      int old = semget(key_, 1, 0600);
      if (old >= 0) semctl(old, 0, IPC_RMID);
      continue;
    }
    break;
  }
  for (int attempt = 0; attempt < 2; attempt++) {
    seg_ = shmget(key_, 128, IPC_CREAT | IPC_EXCL | 0600);
    if (seg_ < 0 && errno == EEXIST && attempt == 0) {
      int old = shmget(key_, 0, 0600);
      if (old >= 0) shmctl(old, IPC_RMID, nullptr);
      continue;
    }
    break;
  }
  if (sem_ < 0 || seg_ < 0) {
    err = std::string("semaphore or segment: ") + strerror(errno);
    stop();
    return false;
  }
  semctl(sem_, 0, SETVAL, 1);
  auto *p = static_cast<unsigned char *>(shmat(seg_, nullptr, 0));
  if (p == reinterpret_cast<unsigned char *>(-1)) {
    err = "cannot attach the logon segment";
    stop();
    return false;
  }
  memset(p, 0, 128);
  wr32(p + 4, static_cast<int32_t>(getpid()));
  wr32(p + 64, 1);  // shared memory accepted; no extended logon
  shmdt(p);
  unlink(sockpath_.c_str());
  fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  struct sockaddr_un un {};
  un.sun_family = AF_UNIX;
  if (fd_ < 0 || sockpath_.size() >= sizeof un.sun_path) {
    err = "logon socket";
    stop();
    return false;
  }
  memcpy(un.sun_path, sockpath_.c_str(), sockpath_.size() + 1);
  if (bind(fd_, reinterpret_cast<sockaddr *>(&un), sizeof un) != 0 || listen(fd_, 16) != 0) {
    err = std::string("logon socket: ") + strerror(errno);
    stop();
    return false;
  }
  std::string tmp = keyfile_ + ".tmp";
  {
    std::ofstream f(tmp);
    f << static_cast<long>(key_) << "\n";
  }
  chmod(tmp.c_str(), 0644);
  if (rename(tmp.c_str(), keyfile_.c_str()) != 0) {
    err = "key file";
    stop();
    return false;
  }
  return true;
}

void ShmServer::stop() {
  if (!keyfile_.empty()) unlink(keyfile_.c_str());
  if (!sockpath_.empty() && fd_ >= 0) unlink(sockpath_.c_str());
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (sem_ >= 0) semctl(sem_, 0, IPC_RMID);
  if (seg_ >= 0) shmctl(seg_, IPC_RMID, nullptr);
  sem_ = seg_ = -1;
}

void ShmServer::give_back_unit() {
  struct sembuf op = {0, 1, 0};
  semop(sem_, &op, 1);
}

int serve_shm_logon(const Options &o, const std::map<std::string, User> &users, int fd) {
  signal(SIGTERM, on_session_term);
  int32_t req[6] = {};
  if (!read_exact(fd, req, 20, 5) || (req[0] != 2 && req[0] != 3) || req[1] != 1) {
    close(fd);
    return 1;
  }
  if (req[0] == 3 && !read_exact(fd, req + 5, 4, 5)) {
    close(fd);
    return 1;
  }
  Session s;
  s.client = req[2];
  s.semid = semget(IPC_PRIVATE, 2, IPC_CREAT | 0600);
  s.shmid = shmget(IPC_PRIVATE, kHdr + kCapacity, IPC_CREAT | 0600);
  if (s.semid < 0 || s.shmid < 0) {
    if (s.semid >= 0) semctl(s.semid, 0, IPC_RMID);
    if (s.shmid >= 0) shmctl(s.shmid, IPC_RMID, nullptr);
    close(fd);
    return 1;
  }
  semctl(s.semid, 0, SETVAL, 1);
  semctl(s.semid, 1, SETVAL, 1);
  s.seg = static_cast<unsigned char *>(shmat(s.shmid, nullptr, 0));
  if (s.seg == reinterpret_cast<unsigned char *>(-1)) {
    s.seg = nullptr;
    srv_close(reinterpret_cast<intptr_t>(&s));
    close(fd);
    return 1;
  }
  memset(s.seg, 0, kHdr);
  wr32(s.seg, s.shmid);
  wr32(s.seg + 4, kCapacity);
  s.size = seg_size(s.shmid);
  int32_t rep[8] = {2, 1, s.semid, s.shmid, static_cast<int32_t>(getpid()), 0, 0, -1};
  size_t reqlen = req[0] == 3 ? 24 : 20;
  int32_t again[6];
  bool ok = write_all(fd, rep, sizeof rep) && read_exact(fd, again, reqlen, 5) && write_all(fd, rep, sizeof rep);
  close(fd);
  if (!ok) {
    srv_close(reinterpret_cast<intptr_t>(&s));
    return 1;
  }
  return serve_connection(o, users, reinterpret_cast<intptr_t>(&s), &kServerShm);
}

}  // namespace sqlsrv
