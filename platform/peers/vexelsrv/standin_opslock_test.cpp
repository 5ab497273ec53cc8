// vexel-standin's lock-on-read and unlock-after-rewrite operation flags:
// reads under SETOPS 0x4 or 0x80 write-lock what they read (42 when another
// connection holds it), and a rewrite under 0x2 frees its record's lock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "standin_testlib.h"
#include "vexel/vxadm.h"
#include "vexel/vxatrd.h"
#include "vexel/vxfile.h"
#include "vexel/vxgvars.h"
#include "vexel/vxkeycall.h"
#include "vexel/vxsegm.h"
#include "vexel/vxsess.h"

namespace {

using standin_test::Orders;

std::string order(const char *key, char fill = '.') {
  std::string r(40, fill);
  std::memcpy(&r[0], key, std::strlen(key));
  return r;
}

// The lock this connection holds on the record (0 none, 2 write).
int held(FILNO dat, LONG pos) {
  if (LOKREC(dat, 21, pos) != 0) return -1;
  return vxThrdGet()->ssysiocod;
}

class VxStandInOpsLock : public standin_test::LoggedOn {
 protected:
  void SetUp() override {
    standin_test::LoggedOn::SetUp();
    ASSERT_EQ(CREIFILX8(&o_.f, nullptr, nullptr, 0, nullptr, nullptr, nullptr), 0);
    std::string r = order("K0000001");
    ASSERT_EQ(ADDREC(o_.f.tfilno, &r[0]), 0);
    ASSERT_EQ(CLIFIL(&o_.f), 0);
    ASSERT_EQ(OPNIFIL(&o_.f), 0);
    dat_ = o_.f.tfilno;
    pos_ = EQLKEY(static_cast<FILNO>(dat_ + 1), const_cast<char *>("K0000001"));
    ASSERT_GT(pos_, 0);
  }
  void TearDown() override {
    CLIFIL(&o_.f);
    standin_test::LoggedOn::TearDown();
  }
  Orders o_{"opslock", 0x1};
  FILNO dat_ = -1;
  LONG pos_ = 0;
};

TEST_F(VxStandInOpsLock, ReadsUnderTheFlagsLockWhatTheyRead) {
  struct Case {
    const char *what;
    int32_t flags;
    int lock;  // the lock held after the read
  };
  const Case kCases[] = {
      {"no flag: nothing locked", 0, 0},
      {"lock on get", 0x4, 2},
      {"lock on get of block requests", 0x80, 2},
  };
  char buf[40];
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    if (c.flags) {
      ASSERT_NE(SETOPS(c.flags, 2) & c.flags, 0);
    }
    ASSERT_EQ(REDIREC(dat_, pos_, buf), 0);
    EXPECT_EQ(held(dat_, pos_), c.lock);
    ASSERT_EQ(EQLREC(static_cast<FILNO>(dat_ + 1), const_cast<char *>("K0000001"), buf), 0);
    EXPECT_EQ(held(dat_, pos_), c.lock);
    if (c.flags) {
      EXPECT_EQ(SETOPS(c.flags, 0) & c.flags, 0);
    }
    (void)LOKREC(dat_, 18, 0);
  }
  // The word answered keeps the client's own flags beside the server's.
  ASSERT_NE(SETOPS(0x4, 2) & 0x4, 0);
  EXPECT_EQ(SETOPS(0x2, 2) & 0x6, 0x6);
  EXPECT_EQ(SETOPS(0, 3) & 0x6, 0x6);
  EXPECT_EQ(SETOPS(0x4, 0) & 0x6, 0x2);
  EXPECT_EQ(SETOPS(0x2, 0) & 0x6, 0);
}

TEST_F(VxStandInOpsLock, ALockedReadOfARecordHeldElsewhereGives42) {
  std::atomic<int> step{0};
  int took = -1;
  std::thread other([&] {
    if (INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", name_.c_str()) == 0) {
      Orders o("opslock", 0x1);
      if (OPNIFIL(&o.f) == 0) {
        took = LOKREC(o.f.tfilno, 2, pos_);
        step = 1;
        while (step != 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        CLIFIL(&o.f);
      }
      STPUSR();
    }
    step = 3;
  });
  while (step == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(took, 0);
  char buf[40];
  EXPECT_EQ(REDIREC(dat_, pos_, buf), 0);  // without a flag: read all the same
  for (int32_t flags : {0x4, 0x24, 0x80}) {
    SCOPED_TRACE(flags);
    ASSERT_NE(SETOPS(flags, 2) & flags, 0);
    EXPECT_EQ(REDIREC(dat_, pos_, buf), 42);
    EXPECT_EQ(held(dat_, pos_), 0);
    (void)SETOPS(flags, 0);
  }
  step = 2;
  while (step != 3) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  other.join();
}

TEST_F(VxStandInOpsLock, ARewriteUnderUnlockAfterRewriteFreesItsRecord) {
  struct Case {
    const char *what;
    bool unlock_rwt;
    int lock;  // the lock held after the rewrite
  };
  const Case kCases[] = {{"the lock stays", false, 2}, {"the lock goes with the rewrite", true, 0}};
  char buf[40];
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(SETOPS(0x4, 2) & 0x4, 0);
    if (c.unlock_rwt) {
      ASSERT_NE(SETOPS(0x2, 2) & 0x2, 0);
    }
    ASSERT_EQ(REDIREC(dat_, pos_, buf), 0);
    ASSERT_EQ(held(dat_, pos_), 2);
    std::string r = order("K0000001", c.unlock_rwt ? 'u' : 'k');
    ASSERT_EQ(RWTREC(dat_, &r[0]), 0);
    EXPECT_EQ(held(dat_, pos_), c.lock);
    (void)SETOPS(0x4, 0);
    (void)SETOPS(0x2, 0);
    (void)LOKREC(dat_, 18, 0);
    ASSERT_EQ(REDIREC(dat_, pos_, buf), 0);
    EXPECT_EQ(std::string(buf, 40), r);
  }
}

}  // namespace
