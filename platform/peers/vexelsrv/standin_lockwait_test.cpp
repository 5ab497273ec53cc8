// vexel-standin's waiting locks: two clients that wait for each other's
// blocking write locks never wait for ever (their time-out, or the
// server's default), locks of a client that was killed while it waited go
// with its connection, and SIGTERM ends a server with such waits quickly.
#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <cstring>
#include <string>

#include "standin_testlib.h"
#include "vexel/vxatrd.h"
#include "vexel/vxext.h"
#include "vexel/vxfile.h"
#include "vexel/vxkeycall.h"
#include "vexel/vxsegm.h"
#include "vexel/vxsess.h"
#include "vexel/vxtran.h"

namespace {

using standin_test::StandIn;

// The set every client opens, shared.
struct Orders : standin_test::Orders {
  Orders() : standin_test::Orders("lockwait", 0x1) {}
};

// How a waiter sets its lock time-out before it locks.
enum class TimeOut { None, Connection, File };

// A client in a process of its own, forked before the test's own process
// touches the engine client: on "s" it logs on, opens the set, takes the
// write-waiting session lock mode and reads (so locks) `first`, answering
// "L"; on "g" it reads `second`, which waits, and answers the read's
// result (two bytes).
class Waiter {
 public:
  Waiter(const std::string &server, const char *first, const char *second, TimeOut t) {
    if (pipe(down_) != 0 || pipe(up_) != 0) return;
    pid_ = fork();
    if (pid_ != 0) {
      close(down_[0]), close(up_[1]);
      return;
    }
    close(down_[1]), close(up_[0]);
    char c = 0;
    if (read(down_[0], &c, 1) != 1 || INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", server.c_str()) != 0)
      _exit(1);
    Orders o;
    if (OPNIFIL(&o.f) != 0) _exit(1);
    if (t == TimeOut::Connection && vxLOKTIMOUT(-1, 0, 2) != 0) _exit(1);
    if (t == TimeOut::File && vxLOKTIMOUT(o.f.tfilno, 0, 2) != 0) _exit(1);
    char buf[40];
    if (LKISAM(VXLKI_WRITE_WAIT) != 0 || EQLREC(o.f.tfilno + 1, const_cast<char *>(first), buf) != 0) _exit(1);
    (void)!write(up_[1], "L", 1);
    if (read(down_[0], &c, 1) != 1) _exit(1);
    int16_t e = EQLREC(o.f.tfilno + 1, const_cast<char *>(second), buf);
    (void)!write(up_[1], &e, 2);
    // The client keeps its connection, and with it its locks, until the test
    // is done with it: a client that left at once would hand its record to
    // the other waiter before that one's own time-out ran out.
    (void)!read(down_[0], &c, 1);
    _exit(0);
  }
  ~Waiter() {
    if (pid_ > 0) kill(pid_, SIGKILL), waitpid(pid_, nullptr, 0);
    if (pid_ >= 0) close(down_[1]), close(up_[0]);
  }
  bool say(char c) { return write(down_[1], &c, 1) == 1; }
  // Up to ms for n bytes from the client.
  bool hear(void *b, size_t n, int ms) {
    pollfd p{up_[0], POLLIN, 0};
    return poll(&p, 1, ms) == 1 && read(up_[0], b, n) == (ssize_t)n;
  }
  void kill_now() {
    if (pid_ > 0) kill(pid_, SIGKILL), waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }

 private:
  int down_[2] = {-1, -1}, up_[2] = {-1, -1};
  pid_t pid_ = -1;
};

// Makes the set with K1 and K2 (logged on as alice; the session stays).
void make_set(const std::string &server) {
  ASSERT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", server.c_str()), 0);
  Orders o;
  ASSERT_EQ(CREIFILX8(&o.f, nullptr, nullptr, 0, nullptr, nullptr, nullptr), 0);
  for (const char *k : {"K0000001", "K0000002"}) {
    std::string r(40, '.');
    std::memcpy(&r[0], k, 8);
    ASSERT_EQ(ADDREC(o.f.tfilno, &r[0]), 0);
  }
  ASSERT_EQ(CLIFIL(&o.f), 0);
}

// A and B each hold one record and wait for the other's.
void deadlock(Waiter &a, Waiter &b) {
  ASSERT_TRUE(a.say('s'));
  char l = 0;
  ASSERT_TRUE(a.hear(&l, 1, 20000));
  ASSERT_TRUE(b.say('s'));
  ASSERT_TRUE(b.hear(&l, 1, 20000));
  ASSERT_TRUE(a.say('g'));
  ASSERT_TRUE(b.say('g'));
}

TEST(VxStandInLockWait, TwoClientsWaitingForEachOtherEndWithTheTimeOutError) {
  struct Case {
    const char *what;
    std::vector<std::string> args;
    TimeOut t;
  };
  const Case kCases[] = {
      {"vxLOKTIMOUT for every file", {}, TimeOut::Connection},
      {"vxLOKTIMOUT on the data file", {}, TimeOut::File},
      {"none set: the server's default", {"--lock-timeout", "2"}, TimeOut::None},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    StandIn s(c.args);
    Waiter a(s.name(), "K0000001", "K0000002", c.t), b(s.name(), "K0000002", "K0000001", c.t);
    make_set(s.name());
    deadlock(a, b);
    const auto t0 = std::chrono::steady_clock::now();
    int16_t ea = -1, eb = -1;
    EXPECT_TRUE(a.hear(&ea, 2, 20000));
    EXPECT_TRUE(b.hear(&eb, 2, 20000));
    const auto secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(ea, 827);
    EXPECT_EQ(eb, 827);
    EXPECT_GE(secs, 1.5);  // the time-out is 2 s
    EXPECT_LT(secs, 10.0);
    STPUSR();
    vxThrdTerm();
  }
}

TEST(VxStandInLockWait, LocksOfClientsKilledWhileTheyWaitGoWithThem) {
  StandIn s;  // the default time-out (30 s) is far beyond the test's waits
  Waiter a(s.name(), "K0000001", "K0000002", TimeOut::None), b(s.name(), "K0000002", "K0000001", TimeOut::None);
  make_set(s.name());
  deadlock(a, b);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // both are waiting
  a.kill_now(), b.kill_now();
  Orders o;
  ASSERT_EQ(OPNIFIL(&o.f), 0);
  for (const char *k : {"K0000001", "K0000002"}) {
    SCOPED_TRACE(k);
    LONG pos = EQLKEY(o.f.tfilno + 1, const_cast<char *>(k));
    ASSERT_GT(pos, 0);
    int e = -1;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while ((e = LOKREC(o.f.tfilno, VXLOK_WRITE, pos)) == 42 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(e, 0);
  }
  CLIFIL(&o.f);
  STPUSR();
  vxThrdTerm();
}

TEST(VxStandInLockWait, SigtermEndsAServerWhoseClientsWaitForLocks) {
  StandIn s;
  Waiter a(s.name(), "K0000001", "K0000002", TimeOut::None), b(s.name(), "K0000002", "K0000001", TimeOut::None);
  make_set(s.name());
  STPUSR();
  vxThrdTerm();
  deadlock(a, b);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto t0 = std::chrono::steady_clock::now();
  const int status = s.stop(8000);  // the two clients still connected
  const auto secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  ASSERT_NE(status, -1) << "still running after 8 s";
  EXPECT_TRUE(WIFEXITED(status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
  EXPECT_LT(secs, 5.0);
}

}  // namespace
