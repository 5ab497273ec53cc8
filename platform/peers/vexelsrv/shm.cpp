// vexel-standin: shared-memory logons. A name file, a logon semaphore and
// a logon segment (keyed by ftok of the name file) and a logon socket
// (name + ".logon") in the directory; each connection gets its own
// segment and two-semaphore set, and is served like a TCP connection
// through a message port.
#include <poll.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "standin.h"
#include "vexel/vxshm.h"

namespace vexelsrv {
namespace {

using Bytes = std::vector<unsigned char>;
constexpr size_t kHdr = sizeof(vxshmhdr);
constexpr int32_t kArea = 4096;
constexpr uint32_t kMaxMsg = 1u << 20;

struct Listener {
  std::string name_file, sock_file, fault;
  int sem = -1, shm = -1, sock = -1;
  unsigned char *logon = nullptr;
  std::thread thread;
  std::atomic<bool> done{false};
  int32_t next_task = 0;
};
Listener *g_shm = nullptr;

// Live connections: their segment headers and semaphore sets, and how many
// connection threads still run, for the end. The state is never destroyed:
// exit must not pull it from under a connection thread still ending.
struct Live {
  std::mutex mu;
  std::condition_variable ended;
  std::set<int> sems;
  std::set<unsigned char *> segs;
  int threads = 0;
};
Live &live() {
  static Live *l = new Live;
  return *l;
}

bool cas(int32_t *w, int32_t from, int32_t to) {
  return __atomic_compare_exchange_n(w, &from, to, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
}

// Makes, attaches and at once marks for removal a segment of n area bytes
// (it vanishes when both sides have detached, also when this process is
// killed).
unsigned char *new_segment(int32_t n, int &id) {
  id = shmget(IPC_PRIVATE, kHdr + (size_t)n, IPC_CREAT | 0600);
  if (id < 0) return nullptr;
  void *p = shmat(id, nullptr, 0);
  shmctl(id, IPC_RMID, nullptr);
  if (p == (void *)-1) return nullptr;
  auto *h = (vxshmhdr *)p;
  std::memset(h, 0, kHdr);
  h->shmId = id;
  h->memSize = n;
  return (unsigned char *)p;
}

size_t segsz(int id) {
  shmid_ds ds{};
  return shmctl(id, IPC_STAT, &ds) == 0 ? ds.shm_segsz : 0;
}

struct ShmConn : MsgPort {
  int sem = -1;
  unsigned char *seg = nullptr;
  size_t size = 0;
  pid_t client = 0;
  std::string fault;
  int writes = 0;  // replies posted (the logon exchange takes four)

  vxshmhdr *h() const { return (vxshmhdr *)seg; }
  void adopt(unsigned char *p, size_t n) {
    std::lock_guard<std::mutex> l(live().mu);
    if (seg) live().segs.erase(seg), shmdt(seg);
    seg = p, size = n;
    live().segs.insert(seg);
  }

  bool read(Bytes &m) override {
    for (;;) {
      int32_t *flag = &h()->var[1];
      bool ready = false;
      for (int i = 0; i < 100000 && !ready; i++) {
        ready = __atomic_load_n(flag, __ATOMIC_ACQUIRE) == 1;
#if defined(__x86_64__) || defined(__i386__)
        if (!ready) __builtin_ia32_pause();
#endif
      }
      if (ready) break;
      if (!cas(flag, 0, 2) && __atomic_load_n(flag, __ATOMIC_SEQ_CST) == 1) break;
      sembuf ops[2] = {{1, 0, 0}, {1, 1, 0}};
      timespec ts{0, 200 * 1000000L};
      if (semtimedop(sem, ops, 2, &ts) != 0 && errno != EAGAIN && errno != EINTR) return false;
      if (stopping() || kill(client, 0) != 0) return false;
      if (__atomic_load_n(flag, __ATOMIC_SEQ_CST) == 1) break;
    }
    if (!cas(&h()->var[1], 1, 0)) return false;
    if (h()->memChange == 1) {  // the client moved the area
      int id = h()->shmId;
      size_t n = segsz(id);
      void *p = n >= kHdr ? shmat(id, nullptr, 0) : (void *)-1;
      if (p == (void *)-1) return false;
      adopt((unsigned char *)p, n);
    }
    int32_t n = h()->msgSize;
    if (n < 0 || (size_t)n + kHdr > size || (uint32_t)n > kMaxMsg) return false;
    m.assign(seg + kHdr, seg + kHdr + n);
    return true;
  }

  bool write(const Bytes &m) override {
    vxshmhdr *sig = h();
    // After the logon reply (attribute 0x1) the client may spin-wait.
    if (++writes == 4) sig->memChange = 4;
    if (fault == "shm-silent" && writes > 4) return true;  // the reply never comes
    if (m.size() > (size_t)h()->memSize || m.size() + kHdr > size) {
      // The reply outgrows the area: a bigger segment, named in the old header.
      int id;
      unsigned char *p = new_segment((int32_t)m.size(), id);
      if (!p) return false;
      std::memcpy(p + kHdr, m.data(), m.size());
      ((vxshmhdr *)p)->msgSize = (int32_t)m.size();
      sig->shmId = id;
      sig->memChange = 1;
      unsigned char *old = seg;
      {
        std::lock_guard<std::mutex> l(live().mu);
        live().segs.erase(old);
        seg = p, size = kHdr + m.size();
        live().segs.insert(seg);
      }
      bool ok = post(sig);
      shmdt(old);
      return ok;
    }
    std::memcpy(seg + kHdr, m.data(), m.size());
    h()->msgSize = (int32_t)m.size();
    if (fault == "shm-msgsize" && writes > 4) h()->msgSize = (int32_t)(size - kHdr + 1);
    return post(sig);
  }

  bool gone() const override { return kill(client, 0) != 0; }

  bool post(vxshmhdr *sig) {
    if (cas(&sig->var[0], 0, 1)) return true;
    if (!cas(&sig->var[0], 2, 1)) return false;
    return semctl(sem, 0, SETVAL, 0) == 0;
  }

  ~ShmConn() override {
    std::lock_guard<std::mutex> l(live().mu);
    if (seg) live().segs.erase(seg), shmdt(seg);
    if (sem >= 0) live().sems.erase(sem), semctl(sem, 0, IPC_RMID);
  }
};

bool read_full(int fd, void *b, size_t n) {
  auto *p = (unsigned char *)b;
  while (n) {
    pollfd pf{fd, POLLIN, 0};
    if (poll(&pf, 1, 5000) <= 0) return false;
    ssize_t r = recv(fd, p, n, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r, n -= (size_t)r;
  }
  return true;
}

bool write_full(int fd, const void *b, size_t n) {
  return send(fd, b, n, MSG_NOSIGNAL) == (ssize_t)n;
}

// One logon handshake; the connection then runs on its own thread.
void handshake(Listener &L, int fd, const Options &o) {
  ucred cr{};
  socklen_t cl = sizeof cr;
  vxclgnmsg cm{};
  vxslgnmsg sm{};
  sm.versn = L.fault == "shm-version" ? 2 : 3;
  sm.pid = getpid(), sm.tid = (int32_t)syscall(SYS_gettid), sm.uid = (int32_t)geteuid();
  if (L.fault == "shm-uid") sm.uid += 1;
  int32_t seq;
  std::memcpy(&seq, L.logon + VXSHM_LQ_SEQNUM, 4);
  // The connection's objects are owner-only: clients of this user (or root).
  bool allowed = getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cr, &cl) == 0 &&
                 (cr.uid == geteuid() || cr.uid == 0);
  if (!read_full(fd, &cm, sizeof cm)) return;
  auto c = std::make_unique<ShmConn>();
  c->fault = L.fault;
  c->client = cr.pid;
  int id = -1;
  unsigned char *seg = nullptr;
  if (allowed && cm.seqnum == seq) {
    c->sem = semget(IPC_PRIVATE, 2, IPC_CREAT | 0600);
    if (c->sem >= 0) {
      std::lock_guard<std::mutex> l(live().mu);
      live().sems.insert(c->sem);
    }
    seg = new_segment(kArea, id);
  }
  if (c->sem < 0 || !seg) {
    sm.status = 0;
    write_full(fd, &sm, sizeof sm);
    if (seg) shmdt(seg);
    return;
  }
  c->adopt(seg, segsz(id));
  semctl(c->sem, 0, SETVAL, 1);
  semctl(c->sem, 1, SETVAL, 1);
  if (L.fault == "shm-owner") {  // a segment someone else owns
    shmid_ds ds{};
    shmctl(id, IPC_STAT, &ds);
    ds.shm_perm.uid = 65534;
    shmctl(id, IPC_SET, &ds);
  }
  sm.status = 1, sm.semId = c->sem, sm.shmId = id, sm.ntOWNR = ++L.next_task;
  if (!write_full(fd, &sm, sizeof sm)) return;
  if (!read_full(fd, &cm, sizeof cm)) return;
  int32_t cpid;
  std::memcpy(&cpid, L.logon + VXSHM_LQ_CPID, 4);
  sm.status = cpid == id && c->h()->shmId == id ? 1 : 0;
  if (!write_full(fd, &sm, sizeof sm) || sm.status != 1) return;
  {
    std::lock_guard<std::mutex> l(live().mu);
    live().threads++;
  }
  // The connection is gone before the thread says it has ended, so that
  // shm_stop's wait covers everything the thread touches.
  std::thread([c = std::move(c), &o]() mutable {
    serve_port(*c, o);
    c.reset();
    std::lock_guard<std::mutex> l(live().mu);
    live().threads--;
    live().ended.notify_all();
  }).detach();
}

void listen_loop(Listener *L, const Options *o) {
  while (!L->done && !stopping()) {
    pollfd pf{L->sock, POLLIN, 0};
    int r = poll(&pf, 1, 200);
    if (r <= 0) continue;
    int fd = accept4(L->sock, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    handshake(*L, fd, *o);
    close(fd);
    int32_t seq;
    std::memcpy(&seq, L->logon + VXSHM_LQ_SEQNUM, 4);
    seq++;
    std::memcpy(L->logon + VXSHM_LQ_SEQNUM, &seq, 4);
    semctl(L->sem, 0, SETVAL, 1);  // the next client may log on
  }
}

void remove_logon(Listener &L) {
  if (L.sock >= 0) close(L.sock);
  if (L.logon) shmdt(L.logon);
  if (L.shm >= 0) shmctl(L.shm, IPC_RMID, nullptr);
  if (L.sem >= 0) semctl(L.sem, 0, IPC_RMID);
  unlink(L.sock_file.c_str());
  unlink(L.name_file.c_str());
}

}  // namespace

bool shm_start(const Options &o, std::string &err) {
  auto *L = new Listener;
  L->fault = o.fault;
  std::string dir = o.shm_dir;
  if (dir.back() != '/') dir += '/';
  L->name_file = dir + o.shm_name;
  L->sock_file = L->name_file + ".logon";
  sockaddr_un sa{};
  sa.sun_family = AF_UNIX;
  if (o.shm_name.find('/') != std::string::npos || L->sock_file.size() >= sizeof sa.sun_path) {
    err = "name too long or not a plain name";
    delete L;
    return false;
  }
  {
    std::ofstream f(L->name_file, std::ios::trunc);  // empty: the key is ftok's
    if (!f) {
      err = "cannot create " + L->name_file;
      delete L;
      return false;
    }
  }
  key_t key = ftok(L->name_file.c_str(), 'q');
  L->sem = key == -1 ? -1 : semget(key, 1, IPC_CREAT | IPC_EXCL | 0600);
  L->shm = L->sem < 0 ? -1 : shmget(key, VXSHM_LQ_SIZE, IPC_CREAT | IPC_EXCL | 0600);
  void *p = L->shm < 0 ? (void *)-1 : shmat(L->shm, nullptr, 0);
  if (p == (void *)-1) {
    err = std::string("cannot make the logon semaphore and segment: ") + std::strerror(errno);
    remove_logon(*L);
    delete L;
    return false;
  }
  L->logon = (unsigned char *)p;
  std::memset(L->logon, 0, VXSHM_LQ_SIZE);
  int32_t memu = 0x3, seq = 1;
  std::memcpy(L->logon + VXSHM_LQ_MEMU, &memu, 4);
  std::memcpy(L->logon + VXSHM_LQ_SEQNUM, &seq, 4);
  semctl(L->sem, 0, SETVAL, 1);
  unlink(L->sock_file.c_str());
  std::memcpy(sa.sun_path, L->sock_file.c_str(), L->sock_file.size() + 1);
  L->sock = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (L->sock < 0 || bind(L->sock, (sockaddr *)&sa, sizeof sa) != 0 || listen(L->sock, 16) != 0) {
    err = "cannot listen on " + L->sock_file + ": " + std::strerror(errno);
    remove_logon(*L);
    delete L;
    return false;
  }
  L->thread = std::thread(listen_loop, L, &o);
  g_shm = L;
  return true;
}

void shm_stop() {
  Listener *L = g_shm;
  if (!L) return;
  L->done = true;
  if (L->thread.joinable()) L->thread.join();
  remove_logon(*L);
  std::unique_lock<std::mutex> l(live().mu);
  for (unsigned char *s : live().segs) ((vxshmhdr *)s)->memChange = 2;  // going away
  // Removing a set wakes its connection's wait; the threads then end.
  for (int s : live().sems) semctl(s, 0, IPC_RMID);
  live().sems.clear();
  live().ended.wait_for(l, std::chrono::seconds(10), [] { return live().threads == 0; });
  g_shm = nullptr;
  delete L;
}

}  // namespace vexelsrv
