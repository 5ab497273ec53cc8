// The whole-file lock of LOKREC mode 23 between two connections: against
// the other's record locks and its own kind, its waiting form, its frees.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "standin_testlib.h"
#include "vexel/vxatrd.h"
#include "vexel/vxfile.h"
#include "vexel/vxsegm.h"
#include "vexel/vxsess.h"

namespace {

using standin_test::StandIn;

constexpr COUNT kLockFile = 23, kFreeReads = 25, kOtherHolds = 27;

struct Set {
  ISEG s0{0, 10, VXSEG_REGSEG};
  IIDX ix[1]{};
  IFIL f{};
  explicit Set(const char *name, COUNT mode) {
    ix[0] = IIDX{10, 0, 0, 0, 0, 1, &s0, nullptr, nullptr, nullptr, nullptr};
    f.pfilnam = const_cast<char *>(name);
    f.dfilno = -1, f.dreclen = 100, f.dfilmod = mode, f.dnumidx = 1, f.ix = ix, f.tfilno = -1;
  }
};

// A second connection that runs one step at a time on its own thread.
class Other {
 public:
  explicit Other(const std::string &server) : server_(server), t_([this] { run(); }) {}
  ~Other() {
    do_([] { STPUSR(); });
    stop_ = true;
    t_.join();
  }
  // Runs f on the other connection and waits for it.
  void do_(std::function<void()> f) {
    job_ = std::move(f);
    go_ = true;
    while (go_) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Starts f there without waiting; done() tells when it has run.
  void start(std::function<void()> f) {
    job_ = std::move(f);
    go_ = true;
  }
  bool done() const { return !go_; }

 private:
  void run() {
    INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", server_.c_str());
    while (!stop_) {
      if (go_) {
        job_();
        go_ = false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    vxThrdTerm();
  }
  std::string server_;
  std::function<void()> job_;
  std::atomic<bool> go_{false}, stop_{false};
  std::thread t_;
};

TEST(VxStandInFileLock, AgainstRecordLocksAndOtherFileLocks) {
  StandIn s;
  std::string name = s.name();
  ASSERT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", name.c_str()), 0);
  Set c("flock", 0x1);
  ASSERT_EQ(CREIFILX8(&c.f, nullptr, nullptr, 0, nullptr, nullptr, nullptr), 0);
  FILNO dat = c.f.tfilno;
  std::string rec(100, 'r');
  ASSERT_EQ(ADDREC(dat, &rec[0]), 0);
  const LONG pos = GETCURP(dat);
  ASSERT_GT(pos, 0);
  ASSERT_EQ(CLIFIL(&c.f), 0);  // made exclusive: opened again shared
  ASSERT_EQ(OPNIFIL(&c.f), 0);
  dat = c.f.tfilno;
  int other = -1;
  Other o(name);
  FILNO odat = -1;
  o.do_([&] {
    Set oc("flock", 0x1);
    if (OPNIFIL(&oc.f) == 0) odat = oc.f.tfilno;
  });
  ASSERT_GE(odat, 0);

  // A write file lock stands against the other's record and file locks.
  ASSERT_EQ(LOKREC(dat, kLockFile, 2), 0);
  struct Case {
    COUNT mode;
    LONG arg;
    int want;
  };
  const Case kHeld[] = {{VXLOK_WRITE, pos, 42}, {VXLOK_READ, pos, 42}, {kLockFile, 2, 42}, {kLockFile, 4, 42}};
  for (const Case &k : kHeld) {
    SCOPED_TRACE(std::to_string(k.mode) + "/" + std::to_string(k.arg));
    o.do_([&] { other = LOKREC(odat, k.mode, k.arg); });
    EXPECT_EQ(other, k.want);
  }
  o.do_([&] { other = LOKREC(odat, kOtherHolds, pos) == 0 ? vxThrdGet()->ssysiocod : -1; });
  EXPECT_EQ(other, 2);  // the lock test sees the file's write lock
  EXPECT_EQ(LOKREC(dat, kLockFile, 9), 116);  // no such kind
  // The holder's own record locks are free to take.
  EXPECT_EQ(LOKREC(dat, VXLOK_WRITE, pos), 0);
  ASSERT_EQ(LOKREC(dat, VXLOK_FREE_FILE, 0), 0);
  o.do_([&] { other = LOKREC(odat, VXLOK_WRITE, pos); });
  EXPECT_EQ(other, 0);

  // The other's record lock stands against a file lock; the waiting form
  // gets it once the record is freed.
  EXPECT_EQ(LOKREC(dat, kLockFile, 2), 42);
  EXPECT_EQ(LOKREC(dat, kLockFile, 4), 42);
  o.start([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    other = LOKREC(odat, VXLOK_FREE, pos);
  });
  EXPECT_EQ(LOKREC(dat, kLockFile, 3), 0);
  while (!o.done()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(other, 0);
  ASSERT_EQ(LOKREC(dat, VXLOK_FREE_FILE, 0), 0);

  // Read file locks share with the other's read locks, and 25 frees them.
  ASSERT_EQ(LOKREC(dat, kLockFile, 4), 0);
  o.do_([&] { other = LOKREC(odat, VXLOK_READ, pos); });
  EXPECT_EQ(other, 0);
  o.do_([&] { other = LOKREC(odat, VXLOK_FREE, pos); });
  o.do_([&] { other = LOKREC(odat, VXLOK_WRITE, pos); });
  EXPECT_EQ(other, 42);
  ASSERT_EQ(LOKREC(dat, kFreeReads, 0), 0);
  o.do_([&] { other = LOKREC(odat, VXLOK_WRITE, pos); });
  EXPECT_EQ(other, 0);
  o.do_([&] { LOKREC(odat, VXLOK_FREE, pos); });

  // A file lock goes with the close of the set.
  ASSERT_EQ(LOKREC(dat, kLockFile, 2), 0);
  ASSERT_EQ(CLIFIL(&c.f), 0);
  o.do_([&] { other = LOKREC(odat, VXLOK_WRITE, pos); });
  EXPECT_EQ(other, 0);
  std::string t = s.trace();
  EXPECT_NE(t.find("md=23"), std::string::npos);
  EXPECT_EQ(STPUSR(), 0);
}

}  // namespace
