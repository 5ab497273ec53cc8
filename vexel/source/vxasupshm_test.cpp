// Shared-memory sessions without a server: the semaphore routines, the
// timed socket read, process tests, the key file, the debug log, and the
// server's words in the segment header checked against the real segment.
#include "vexel/vxatrd.h"
#include "vexel/vxnlib.h"
#include "vexel/vxnpip.h"
#include "vexel/vxshm.h"

#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

std::string slurp(const std::string &p) {
  std::ifstream f(p);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

class TempDir {
 public:
  TempDir() {
    char t[] = "/tmp/vxshm-XXXXXX";
    dir_ = mkdtemp(t);
  }
  ~TempDir() { (void)!system(("rm -rf " + dir_).c_str()); }
  std::string path(const std::string &f) const { return dir_ + "/" + f; }
  const std::string &dir() const { return dir_; }

 private:
  std::string dir_;
};

TEST(VxShm, SemaphoreRoutines) {
  int set = semget(IPC_PRIVATE, 2, IPC_CREAT | 0600);
  ASSERT_GE(set, 0);
  semctl(set, 0, SETVAL, 1);
  semctl(set, 1, SETVAL, 0);
  // Waiting for 0 on a semaphore at 1 runs out after the seconds given.
  auto t0 = Clock::now();
  EXPECT_EQ(vxsemwt(set, 0, 1, 1), 1);
  EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(900));
  // At 0 the wait passes and the reset raises it to 1.
  EXPECT_EQ(vxsemrl(set, 0), 0);
  EXPECT_EQ(vxsemwt(set, 0, 1, 1), 0);
  EXPECT_EQ(semctl(set, 0, GETVAL), 1);
  EXPECT_EQ(vxsemwt(set, 1, 1, 0), 0);  // without reset it stays 0
  EXPECT_EQ(semctl(set, 1, GETVAL), 0);
  EXPECT_EQ(vxseminc(set, 1), 0);
  EXPECT_EQ(vxsemdec(set, 1, 1), 0);
  EXPECT_EQ(vxsemdec(set, 1, 1), 1);  // nothing left to take
  semctl(set, 0, IPC_RMID);
  EXPECT_EQ(vxseminc(set, 0), 1);  // a set that is gone
  EXPECT_EQ(vxsemrl(set, 0), 1);
}

TEST(VxShm, TimedReadAndProcessTests) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  char b[8];
  errno = 0;
  EXPECT_EQ(shmtimedread(sv[0], b, sizeof b, 1), -1);
  EXPECT_EQ(errno, EAGAIN);
  ASSERT_EQ(write(sv[1], "abc", 3), 3);
  EXPECT_EQ(shmtimedread(sv[0], b, sizeof b, 1), 3);
  close(sv[0]), close(sv[1]);

  EXPECT_EQ(IsPIDAlive(0), 0);
  EXPECT_EQ(IsPIDAlive(getpid()), 1);
  EXPECT_EQ(IsPIDAlive(1), 1);  // another user's process counts too
  EXPECT_EQ(IsPIDAlive(-1), 0);  // no process group stands for a process
  // A child that has ended but is not reaped yet (a zombie) is dead too.
  pid_t child = fork();
  if (child == 0) _exit(0);
  siginfo_t si{};
  ASSERT_EQ(waitid(P_PID, (id_t)child, &si, WEXITED | WNOWAIT), 0);  // ended, left unreaped
  EXPECT_EQ(kill(child, 0), 0);
  EXPECT_EQ(IsPIDAlive(child), 0);
  waitpid(child, nullptr, 0);
  EXPECT_EQ(IsPIDAlive(child), 0);
  EXPECT_EQ(GetRemoteInfo(nullptr, 0), -1);
  EXPECT_EQ(IsConnectionAlive(nullptr), 0);
}

// Opens through the pipe layer of protocol 400 against a directory
// without a server: always 132, the debug log telling which step failed.
class VxShmOpen : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("VEXEL_SHMEM_DIRECTORY", dir_.dir().c_str(), 1);  // no trailing slash
    setenv("VXCLIENT_DEBUG_LOG", dir_.path("log").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("VEXEL_SHMEM_DIRECTORY");
    unsetenv("VXCLIENT_DEBUG_LOG");
    vxThrdTerm();
  }
  int32_t open(const char *name) {
    vxgvars *g = vxThrdGet();
    SrvrGbls G{};
    if (!vxNpGlobals(&G)) return -1;
    vxsetcommfnptrs(&g->svxcommfns, 400);
    uint16_t h = 0;
    int32_t action = 0;
    void *buf = nullptr;
    int32_t rc = G.com_cmds->NpOPEN(&G, (char *)name, &h, &action, 0, 400, 0, 0, &buf);
    vxNpStop(&G);
    free(G.com_cmds);
    return rc;
  }
  TempDir dir_;
};

TEST_F(VxShmOpen, KeyFileOrFtok) {
  struct Case {
    const char *content;  // null: no file
    const char *line;
  };
  const Case kCases[] = {
      {"4711\n", "Could not get semaphore id; key=4711 "},
      {"0", "Could not get semaphore id; key="},  // 0 falls back to ftok
      {"", "Could not get semaphore id; key="},
      {nullptr, "Could not get shared memory key; ftok_name="},
  };
  int n = 0;
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.content ? c.content : "(none)");
    std::string name = "srv" + std::to_string(n++);
    if (c.content) std::ofstream(dir_.path(name)) << c.content;
    std::remove(dir_.path("log").c_str());
    EXPECT_EQ(open(name.c_str()), 132);
    std::string log = slurp(dir_.path("log"));
    EXPECT_NE(log.find(c.line), std::string::npos) << log;
    EXPECT_NE(log.find("[pid=" + std::to_string(getpid()) + "] at_SessionOpen"), std::string::npos);
    if (!c.content) {
      EXPECT_NE(log.find("ftok_name=" + dir_.dir() + "/" + name), std::string::npos);
    }
  }
  std::string a = slurp(dir_.path("log"));
  unsetenv("VXCLIENT_DEBUG_LOG");
  EXPECT_EQ(open("srv1"), 132);
  EXPECT_EQ(slurp(dir_.path("log")), a);  // without the variable nothing is written
}

TEST_F(VxShmOpen, TimeOutsOutOfRange) {
  setenv("VEXEL_SHMEM_CONNECT_SEM_TIMEOUT", "0", 1);
  EXPECT_EQ(open("srv"), 749);
  unsetenv("VEXEL_SHMEM_CONNECT_SEM_TIMEOUT");
  setenv("VEXEL_SHMEM_CONNECT_TIMEOUT", "3600", 1);
  EXPECT_EQ(open("srv"), 749);
  unsetenv("VEXEL_SHMEM_CONNECT_TIMEOUT");
}

// A session over a segment the test makes: the header's words are the
// server's and must stay inside the segment.
class VxShmSession : public ::testing::Test {
 protected:
  void SetUp() override {
    id_ = shmget(IPC_PRIVATE, sizeof(vxshmhdr) + 100, IPC_CREAT | 0600);
    ASSERT_GE(id_, 0);
    seg_ = (unsigned char *)shmat(id_, nullptr, 0);
    peer_ = (unsigned char *)shmat(id_, nullptr, 0);  // the server's view
    shmctl(id_, IPC_RMID, nullptr);
    ASSERT_NE(seg_, (void *)-1);
    sem_ = semget(IPC_PRIVATE, 2, IPC_CREAT | 0600);
    semctl(sem_, 0, SETVAL, 1);
    semctl(sem_, 1, SETVAL, 1);
    G_.maxPacketSize = 4096;
    ASSERT_EQ(SHMat_SessionNew(&G_, 0, (char *)"x", 400, 0, 0, 0), 1);
    s_ = (sessblk *)SHMat_SessionValidate(&G_, 1);
    d_ = (vxshmsess *)(intptr_t)s_->hSessionData;
    d_->pLqMsg = (unsigned char *)calloc(1, VXSHM_LQ_SIZE);
    int64_t pid = getpid();
    std::memcpy(d_->pLqMsg + VXSHM_LQ_CLNTPID, &pid, 8);
    d_->pCommArea = seg_, d_->segSize = sizeof(vxshmhdr) + 100, d_->shmId = id_, d_->semId = sem_;
    d_->remotePid = getpid(), d_->remoteUid = (int32_t)geteuid();
    s_->reserved = (uint64_t)(uintptr_t)&area_;
    h()->shmId = id_, h()->memSize = 100;
  }
  void TearDown() override {
    if (s_) SHMat_SessionDispose(&G_, s_);
    semctl(sem_, 0, IPC_RMID);
    shmdt(peer_);
  }
  vxshmhdr *h() const { return (vxshmhdr *)d_->pCommArea; }
  int id_ = -1, sem_ = -1;
  unsigned char *seg_ = nullptr, *peer_ = nullptr;
  void *area_ = nullptr;
  SrvrGbls G_{};
  sessblk *s_ = nullptr;
  vxshmsess *d_ = nullptr;
};

TEST_F(VxShmSession, WordsBeyondTheSegmentMarkItDead) {
  char msg[40] = "hello";
  int32_t n = 0;
  h()->memSize = 5000;  // more than the segment holds
  EXPECT_EQ(SHMat_SessionSend(&G_, s_, msg, sizeof msg, nullptr, 0, &n), 1144);
  EXPECT_EQ(d_->remotePid, 0);
  EXPECT_EQ(SHMat_SessionSend(&G_, s_, msg, sizeof msg, nullptr, 0, &n), 128);
  EXPECT_EQ(SHMat_SessionReceive(&G_, s_, msg, sizeof msg, nullptr, 0, &n), 127);

  d_->remotePid = getpid();
  h()->memSize = 100;
  h()->var[0] = 1;     // a reply "ready"
  h()->msgSize = 101;  // one byte past the segment
  EXPECT_EQ(SHMat_SessionReceive(&G_, s_, msg, sizeof msg, nullptr, 0, &n), 1144);
  EXPECT_EQ(d_->remotePid, 0);

  d_->remotePid = getpid();
  h()->var[0] = 7;  // a flag outside the protocol
  EXPECT_EQ(SHMat_SessionReceive(&G_, s_, msg, sizeof msg, nullptr, 0, &n), 1144);
}

TEST_F(VxShmSession, SendSignalsAndReceiveCopies) {
  char msg[40] = "request";
  int32_t n = 0;
  ASSERT_EQ(SHMat_SessionSend(&G_, s_, msg, 8, msg + 8, 4, &n), 0);
  EXPECT_EQ(n, 12);
  EXPECT_EQ(h()->var[1], 1);
  EXPECT_EQ(h()->msgSize, 12);
  EXPECT_EQ(std::memcmp(seg_ + sizeof(vxshmhdr), "request", 8), 0);
  // The server was asleep: the flag goes to 1 and its semaphore to 0.
  h()->var[1] = 2;
  ASSERT_EQ(SHMat_SessionSend(&G_, s_, msg, 8, nullptr, 0, &n), 0);
  EXPECT_EQ(h()->var[1], 1);
  EXPECT_EQ(semctl(sem_, 1, GETVAL), 0);
  // A reply of 30 bytes into 10 + 16: the rest is cut at part 2.
  std::memset(seg_ + sizeof(vxshmhdr), 'r', 30);
  h()->msgSize = 30, h()->var[0] = 1, h()->memChange = 4;
  s_->lsttick = 0x26;
  char p1[10], p2[16];
  ASSERT_EQ(SHMat_SessionReceive(&G_, s_, p1, sizeof p1, p2, sizeof p2, &n), 0);
  EXPECT_EQ(n, 26);
  EXPECT_EQ(h()->var[0], 0);
  EXPECT_EQ(h()->memChange, 0);
  EXPECT_EQ(s_->lsttick, 0x22u);  // spin-waiting allowed again
  // No reply and a server that is this process: the waits go on; a
  // forked child holding the connection gives up after the first wait.
  pid_t child = fork();
  if (child == 0) {
    int32_t m = 0;
    _exit(SHMat_SessionReceive(&G_, s_, p1, sizeof p1, nullptr, 0, &m) == 127 ? 0 : 1);
  }
  int st = 0;
  waitpid(child, &st, 0);
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
}

// A wait that fails after a close-all or stop-user request is 947 (the
// server may end the connection without the reply); after another
// request the connection is dead (127).
TEST_F(VxShmSession, FailedWaitAfterCloseAll) {
  struct Case {
    uint16_t fn;
    int32_t rc;
    bool dead;
  };
  const Case kCases[] = {{8457, 947, false}, {8202, 947, false}, {10455, 127, true}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.fn);
    unsigned char req[40] = {};
    req[16] = (unsigned char)c.fn, req[17] = (unsigned char)(c.fn >> 8);
    int32_t n = 0;
    d_->remotePid = getpid();
    h()->var[0] = 0, h()->var[1] = 0;
    ASSERT_EQ(SHMat_SessionSend(&G_, s_, req, sizeof req, nullptr, 0, &n), 0);
    EXPECT_EQ(d_->pbfn, (int16_t)c.fn);
    int keep = d_->semId;
    d_->semId = semget(IPC_PRIVATE, 2, IPC_CREAT | 0600);
    semctl(d_->semId, 0, SETVAL, 1);
    semctl(d_->semId, 0, IPC_RMID);  // the server went and took its set along
    char out[8];
    EXPECT_EQ(SHMat_SessionReceive(&G_, s_, out, sizeof out, nullptr, 0, &n), c.rc);
    EXPECT_EQ(d_->remotePid == 0, c.dead);
    d_->semId = keep;
  }
  unsigned char small[20] = {};
  int32_t n = 0;
  d_->remotePid = getpid();
  h()->var[1] = 0;
  ASSERT_EQ(SHMat_SessionSend(&G_, s_, small, sizeof small, nullptr, 0, &n), 0);
  EXPECT_EQ(d_->pbfn, 0);  // 20 bytes or fewer carry no function code
}

TEST_F(VxShmSession, MovedAreaIsOwnerOnlyAndTheServers) {
  const uid_t other = geteuid() == 0 ? 65534 : geteuid();
  d_->remoteUid = (int32_t)other;
  std::string big(500, 'b');
  int32_t n = 0;
  ASSERT_EQ(SHMat_SessionSend(&G_, s_, big.data(), 300, big.data() + 300, 200, &n), 0);
  EXPECT_EQ(n, 500);
  EXPECT_NE(d_->shmId, id_);
  EXPECT_EQ(h()->memSize, 500);
  EXPECT_EQ(area_, d_->pCommArea + sizeof(vxshmhdr));  // the caller's reference follows
  shmid_ds ds{};
  ASSERT_EQ(shmctl(d_->shmId, IPC_STAT, &ds), 0);
  EXPECT_EQ(ds.shm_perm.mode & 0777, 0600u);
  EXPECT_EQ(ds.shm_perm.uid, other);
  // The old header names the new segment and is where the request flag rose.
  EXPECT_EQ(((vxshmhdr *)peer_)->shmId, d_->shmId);
  EXPECT_EQ(((vxshmhdr *)peer_)->memChange, 1);
  EXPECT_EQ(((vxshmhdr *)peer_)->var[1], 1);
  EXPECT_EQ(std::string((char *)area_, 500), big);
}

}  // namespace
