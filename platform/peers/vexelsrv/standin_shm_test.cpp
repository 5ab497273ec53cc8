// Shared-memory logons against vexel-standin (--shm-dir, --name): the
// conversation over the connection segment, areas that move both ways, a
// server that dies, the connect time-out's range, the server's faults the
// client must catch, and no IPC object left behind. Each test runs in a
// private IPC namespace, so that ipcs sees only its own objects.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "standin_testlib.h"
#include "vexel/vxadm.h"
#include "vexel/vxatrd.h"
#include "vexel/vxnlib.h"
#include "vexel/vxsess.h"
#include "vexel/vxshm.h"

namespace {

using standin_test::StandIn;

std::string run(const std::string &cmd) {
  FILE *p = popen(cmd.c_str(), "r");
  std::string out;
  char buf[512];
  while (p && fgets(buf, sizeof buf, p)) out += buf;
  if (p) pclose(p);
  return out;
}

// The IPC objects of the namespace, one line each (ipcs lists keys as 0x…).
int ipc_objects() {
  std::string out = run("ipcs -m -s 2>/dev/null");
  int n = 0;
  std::istringstream in(out);
  for (std::string l; std::getline(in, l);) n += l.rfind("0x", 0) == 0;
  return n;
}

class ShmStandIn : public ::testing::Test {
 protected:
  void SetUp() override {
    static const bool own = unshare(CLONE_NEWIPC) == 0;
    if (!own) GTEST_SKIP() << "no private IPC namespace (needs root)";
    ASSERT_EQ(ipc_objects(), 0);
    char tmpl[] = "/tmp/standin-shm-XXXXXX";
    dir_ = mkdtemp(tmpl);
    setenv("VEXEL_SHMEM_DIRECTORY", dir_.c_str(), 1);
    unsetenv("VEXEL_SHMEM_CONNECT_TIMEOUT");
    setenv("VXCLIENT_DEBUG_LOG", (dir_ + "/client.log").c_str(), 1);
  }
  void TearDown() override {
    vxThrdTerm();
    unsetenv("VEXEL_SHMEM_DIRECTORY");
    unsetenv("VEXEL_SHMEM_CONNECT_TIMEOUT");
    unsetenv("VXCLIENT_DEBUG_LOG");
    if (!dir_.empty()) (void)!system(("rm -rf " + dir_).c_str());
  }
  std::vector<std::string> args(const std::string &fault = "") const {
    std::vector<std::string> a = {"--shm-dir", dir_, "--name", "VXSHM"};
    if (!fault.empty()) a.insert(a.end(), {"--fault", fault});
    return a;
  }
  std::string log() const {
    std::ifstream f(dir_ + "/client.log");
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  static sessblk *session() {
    vxgvars *g = vxThrdGet();
    SrvrGbls *G = g ? (SrvrGbls *)g->scommGbls[0] : nullptr;
    return G && g->svxcommfns.CmVALID ? (sessblk *)g->svxcommfns.CmVALID(G, 1) : nullptr;
  }
  std::string dir_;
};

TEST_F(ShmStandIn, LocalNameLogsOnAndAreasMoveBothWays) {
  {
    StandIn s(args());
    ASSERT_NE(s.port(), 0);
    ASSERT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", "VXSHM"), 0) << log() << s.trace();
    vxgvars *g = vxThrdGet();
    ASSERT_EQ(((SrvrGbls *)g->scommGbls[0])->ntpProtocol, 400);
    sessblk *ss = session();
    ASSERT_NE(ss, nullptr);
    EXPECT_EQ(GetRemoteInfo(ss, 2), (int32_t)geteuid());
    EXPECT_TRUE(IsPIDAlive(GetRemoteInfo(ss, 0)));
    EXPECT_EQ(GetRemoteInfo(ss, 3), -1);
    int32_t cfg[256];
    ASSERT_EQ(SYSCFG(cfg), 0);
    EXPECT_EQ(cfg[100], 64);
    EXPECT_NE(s.trace().find("fn=10455 "), std::string::npos);

    // A request larger than the area: the client moves it to a segment of
    // its own, owner-only and the server's; the small reply comes there.
    std::string big(9000, 'x');
    char out[16384];
    int32_t first = ((vxshmsess *)(intptr_t)ss->hSessionData)->shmId;
    EXPECT_EQ(VXUSER(big.c_str(), out, 64), 9005);  // the length; 64 bytes came
    EXPECT_EQ(std::string(out, 5), "user:");
    vxshmsess *d = (vxshmsess *)(intptr_t)ss->hSessionData;
    EXPECT_NE(d->shmId, first);
    shmid_ds ds{};
    ASSERT_EQ(shmctl(d->shmId, IPC_STAT, &ds), 0);
    EXPECT_EQ(ds.shm_perm.mode & 0777, 0600u);
    EXPECT_EQ((int32_t)ds.shm_perm.uid, GetRemoteInfo(ss, 2));
    EXPECT_GE(ds.shm_segsz, 9000u);
    // A reply larger than the area: the server moves it, the client follows.
    std::string bigger(20000, 'y');
    static char wide[32768];
    EXPECT_EQ(VXUSER(bigger.c_str(), wide, sizeof wide), 20005);
    EXPECT_EQ(std::string(wide), "user:" + bigger);
    EXPECT_EQ(SYSCFG(cfg), 0);  // and the conversation goes on in the new area
    EXPECT_EQ(cfg[100], 64);
    EXPECT_EQ(STPUSR(), 0);
  }
  EXPECT_EQ(ipc_objects(), 0);  // the server removed its objects at exit
}

TEST_F(ShmStandIn, KilledServerGives128Then127) {
  StandIn s(args());
  ASSERT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", "VXSHM^FSHAREMM"), 0);
  int32_t cfg[256];
  ASSERT_EQ(SYSCFG(cfg), 0);
  pid_t server = GetRemoteInfo(session(), 0);
  ASSERT_GT(server, 0);
  kill(server, SIGKILL);
  while (IsPIDAlive(server) && waitpid(server, nullptr, WNOHANG) == 0) usleep(1000);
  EXPECT_EQ(SYSCFG(cfg), 128);
  EXPECT_EQ(SYSCFG(cfg), 127);
  EXPECT_EQ(SYSCFG(cfg), 127);
  STPUSR();  // releases the dead connection
  (void)!system("ipcrm -a 2>/dev/null");  // what the killed server could not remove
}

// The server dies while the client sleeps for a reply and nobody reaps it:
// a zombie still answers kill(pid, 0), yet the wait must end (128). A
// watchdog reaps the server after 30 s, so that a client that does not see
// the death fails the test instead of hanging it.
TEST_F(ShmStandIn, UnreapedDeadServerEndsTheWait) {
  StandIn s(args("shm-silent"));  // no reply after the logon exchange
  ASSERT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", "VXSHM^FSHAREMM"), 0);
  pid_t server = GetRemoteInfo(session(), 0);
  ASSERT_GT(server, 0);
  std::mutex mu;
  std::condition_variable cv;
  bool done = false, reaped = false;
  std::thread killer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(server, SIGKILL);
    std::unique_lock<std::mutex> l(mu);
    if (!cv.wait_for(l, std::chrono::seconds(30), [&] { return done; })) {
      waitpid(server, nullptr, 0);
      reaped = true;
    }
  });
  int32_t cfg[256];
  auto t0 = std::chrono::steady_clock::now();
  int16_t rc = SYSCFG(cfg);
  auto secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  {
    std::lock_guard<std::mutex> l(mu);
    done = true;
  }
  cv.notify_all();
  killer.join();
  EXPECT_FALSE(reaped) << "the client waited on a dead server until it was reaped";
  EXPECT_EQ(rc, 128);  // the call that finds the server gone
  EXPECT_LT(secs, 20.0);
  EXPECT_EQ(SYSCFG(cfg), 127);  // a later call: the connection stays dead
  STPUSR();
  (void)!system("ipcrm -a 2>/dev/null");  // what the killed server could not remove
}

TEST_F(ShmStandIn, ConnectTimeOutOutOfRangeGives749) {
  StandIn s(args());
  setenv("VEXEL_SHMEM_CONNECT_TIMEOUT", "3600", 1);
  EXPECT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", "VXSHM"), 749);
  setenv("VEXEL_SHMEM_CONNECT_TIMEOUT", "3599", 1);
  EXPECT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", "VXSHM"), 0);
  EXPECT_EQ(STPUSR(), 0);
}

// Servers the client must not trust or cannot speak with.
TEST_F(ShmStandIn, ServerFaults) {
  struct Case {
    const char *fault;
    int logon;      // the logon's result
    int call;       // then SYSCFG's (logon 0 only)
    const char *line;  // in the client's debug log
  };
  const Case kCases[] = {
      {"shm-version", 841, 0, "Incompatible shared memory protocol used by client (cli=4, srv=2)"},
      {"shm-uid", 132, 0, "socket peer is not the server's user"},
      {"shm-owner", 132, 0, "Failed to attach to shared memory"},
      {"shm-msgsize", 0, 1144, ""},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.fault);
    {
      StandIn s(args(c.fault));
      EXPECT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", "VXSHM^FSHAREMM"), c.logon);
      if (c.logon == 0) {
        int32_t cfg[256];
        EXPECT_EQ(SYSCFG(cfg), c.call);  // the server's length passes its segment
        EXPECT_EQ(SYSCFG(cfg), 127);     // and the connection stays dead
        STPUSR();
      }
      EXPECT_NE(log().find(c.line), std::string::npos) << log();
      vxThrdTerm();
    }
    EXPECT_EQ(ipc_objects(), 0);
  }
}

TEST_F(ShmStandIn, NoServerFallsBackOrGives132) {
  StandIn s;  // TCP only: nothing in the directory
  EXPECT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", "VXSHM^FSHAREMM"), 132);
  EXPECT_NE(log().find("Could not get"), std::string::npos);
}

}  // namespace
