// vexel-standin's transactions against the engine client: commit, abort,
// save points, locks kept until the end between two connections, the
// session lock mode and free file numbers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "standin_testlib.h"
#include "vexel/vxatrd.h"
#include "vexel/vxfile.h"
#include "vexel/vxsegm.h"
#include "vexel/vxsmall.h"
#include "vexel/vxsess.h"
#include "vexel/vxtran.h"

namespace {

using standin_test::StandIn;

using standin_test::Orders;  // exclusive unless asked

std::string order(const char *key) {
  std::string r(40, '.');
  std::memcpy(&r[0], key, std::strlen(key));
  return r;
}

class VxStandInTxn : public standin_test::LoggedOn {
 protected:
  void add(FILNO dat, const char *key) {
    std::string r = order(key);
    ASSERT_EQ(ADDREC(dat, &r[0]), 0) << key;
  }
};

TEST_F(VxStandInTxn, AbortLeavesNothingAndCommitKeepsEverything) {
  Orders o("ord1");
  ASSERT_EQ(CREIFILX8(&o.f, nullptr, nullptr, 0, nullptr, nullptr, nullptr), 0);
  const FILNO dat = o.f.tfilno;
  LONG t = TRANBEG(VXTRN_TRNLOG);
  ASSERT_GT(t, 0);
  add(dat, "A0000001");
  EXPECT_EQ(DATENT(dat), 1);  // the transaction sees its own work
  ASSERT_EQ(TRANABT(), 0);
  EXPECT_EQ(DATENT(dat), 0);
  LONG t2 = TRANBEG(VXTRN_TRNLOG);
  EXPECT_GT(t2, t);
  add(dat, "A0000002");
  add(dat, "A0000003");
  ASSERT_EQ(TRANEND(0), 0);
  EXPECT_EQ(DATENT(dat), 2);
  // Reopened, the committed records are still there.
  ASSERT_EQ(CLIFIL(&o.f), 0);
  ASSERT_EQ(OPNIFIL(&o.f), 0);
  EXPECT_EQ(DATENT(o.f.tfilno), 2);
}

TEST_F(VxStandInTxn, RollbackToTheLastSavePointKeepsTheFirstRecordOnly) {
  Orders o("ord2");
  ASSERT_EQ(CREIFILX8(&o.f, nullptr, nullptr, 0, nullptr, nullptr, nullptr), 0);
  const FILNO dat = o.f.tfilno;
  ASSERT_GT(TRANBEG(VXTRN_TRNLOG), 0);
  add(dat, "B0000001");
  COUNT sp = TRANSAV();
  EXPECT_EQ(sp, 1);
  add(dat, "B0000002");
  ASSERT_EQ(TRANRST(-1), 0);
  ASSERT_EQ(TRANEND(0), 0);
  EXPECT_EQ(DATENT(dat), 1);
  char buf[40];
  EXPECT_EQ(EQLREC(dat + 1, const_cast<char *>("B0000001"), buf), 0);
  EXPECT_EQ(EQLREC(dat + 1, const_cast<char *>("B0000002"), buf), 101);
}

TEST_F(VxStandInTxn, SavePointsNestAndFilesJoiningLaterRollBackWhole) {
  Orders a("ord3a"), b("ord3b");
  ASSERT_EQ(CREIFILX8(&a.f, nullptr, nullptr, 0, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(CREIFILX8(&b.f, nullptr, nullptr, 0, nullptr, nullptr, nullptr), 0);
  ASSERT_GT(TRANBEG(VXTRN_TRNLOG), 0);
  add(a.f.tfilno, "C0000001");
  EXPECT_EQ(TRANSAV(), 1);
  add(a.f.tfilno, "C0000002");
  EXPECT_EQ(TRANSAV(), 2);
  add(b.f.tfilno, "C0000003");  // b joins after save point 2
  add(a.f.tfilno, "C0000004");
  ASSERT_EQ(TRANRST(2), 0);
  EXPECT_EQ(DATENT(a.f.tfilno), 2);
  EXPECT_EQ(DATENT(b.f.tfilno), 0);
  EXPECT_EQ(TRANRST(3), 116);  // no such save point
  ASSERT_EQ(TRANRST(1), 0);
  EXPECT_EQ(DATENT(a.f.tfilno), 1);
  ASSERT_EQ(TRANEND(0), 0);
  EXPECT_EQ(DATENT(a.f.tfilno), 1);
  EXPECT_EQ(DATENT(b.f.tfilno), 0);
}

TEST_F(VxStandInTxn, EndsWithoutATransactionGive71) {
  struct Case {
    const char *what;
    int16_t (*call)();
  };
  const Case kCases[] = {
      {"TRANABTX", [] { return TRANABTX(0); }},
      {"TRANABT", [] { return TRANABT(); }},
      {"TRANEND", [] { return TRANEND(0); }},
      {"TRANRDY", [] { return TRANRDY(); }},
      {"TRANRST", [] { return TRANRST(-1); }},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.call(), 71);
  }
  EXPECT_EQ(TRANSAV(), 0);
  EXPECT_EQ(vxThrdGet()->suerr_cod, 71);
  ASSERT_GT(TRANBEG(VXTRN_TRNLOG), 0);
  EXPECT_EQ(TRANBEG(VXTRN_TRNLOG), 0);
  EXPECT_EQ(vxThrdGet()->suerr_cod, 72);  // one at a time
  EXPECT_EQ(TRANRDY(), 0);
  EXPECT_EQ(TRANABTX(0), 0);
}

// A record read under the write lock mode inside one connection's
// transaction stays locked for a second connection until TRANEND, even
// when the first frees it in between.
TEST_F(VxStandInTxn, LocksOfATransactionAreKeptUntilItsEnd) {
  Orders o("ord4", 0x1);
  ASSERT_EQ(CREIFILX8(&o.f, nullptr, nullptr, 0, nullptr, nullptr, nullptr), 0);
  add(o.f.tfilno, "D0000001");
  ASSERT_EQ(CLIFIL(&o.f), 0);
  ASSERT_EQ(OPNIFIL(&o.f), 0);  // shared now
  const FILNO dat = o.f.tfilno;
  ASSERT_GT(TRANBEG(VXTRN_TRNLOG), 0);
  ASSERT_EQ(LKISAM(VXLKI_WRITE), 0);
  EXPECT_EQ(LKISAM(VXLKI_ASK), -VXLKI_WRITE);
  char buf[40];
  ASSERT_EQ(EQLREC(dat + 1, const_cast<char *>("D0000001"), buf), 0);
  const LONG pos = GETCURP(dat);
  ASSERT_EQ(LOKREC(dat, VXLOK_FREE, pos), 0);  // kept: the transaction runs
  std::atomic<int> step{0};
  int during = -1, add_during = -1, after = -1;
  std::thread t([&] {
    if (INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", name_.c_str()) != 0) return;
    Orders other("ord4", 0x1);
    if (OPNIFIL(&other.f) != 0) return;
    during = LOKREC(other.f.tfilno, VXLOK_WRITE, pos);
    // The file is in the first connection's transaction: no writes.
    std::string r = order("D0000009");
    add_during = ADDREC(other.f.tfilno, &r[0]);
    step = 1;
    while (step != 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    after = LOKREC(other.f.tfilno, VXLOK_WRITE, pos);
    LOKREC(other.f.tfilno, VXLOK_FREE, pos);
    CLIFIL(&other.f);
    STPUSR();
    step = 3;
  });
  while (step != 1) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(TRANEND(0), 0);
  step = 2;
  while (step != 3) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  t.join();
  EXPECT_EQ(during, 42);
  EXPECT_EQ(add_during, 0);  // nothing of this file was written in the transaction
  EXPECT_EQ(after, 0);
}

TEST_F(VxStandInTxn, AnotherTransactionsFileRefusesWrites) {
  Orders o("ord5", 0x1);
  ASSERT_EQ(CREIFILX8(&o.f, nullptr, nullptr, 0, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(CLIFIL(&o.f), 0);
  ASSERT_EQ(OPNIFIL(&o.f), 0);
  ASSERT_GT(TRANBEG(VXTRN_TRNLOG), 0);
  add(o.f.tfilno, "E0000001");
  int during = -1;
  std::thread t([&] {
    if (INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", name_.c_str()) != 0) return;
    Orders other("ord5", 0x1);
    if (OPNIFIL(&other.f) != 0) return;
    std::string r = order("E0000002");
    during = ADDREC(other.f.tfilno, &r[0]);
    CLIFIL(&other.f);
    STPUSR();
  });
  t.join();
  EXPECT_EQ(during, 42);
  ASSERT_EQ(TRANABT(), 0);
  EXPECT_EQ(DATENT(o.f.tfilno), 0);
}

// What one connection's transaction writes stays its own until the end:
// another connection counts and finds the committed records only, and
// its writes to the file give 42 meanwhile; after TRANEND it sees them,
// after TRANABT never.
TEST_F(VxStandInTxn, OtherConnectionsSeeATransactionsWorkOnlyAfterItsEnd) {
  Orders o("ord8", 0x1);
  ASSERT_EQ(CREIFILX8(&o.f, nullptr, nullptr, 0, nullptr, nullptr, nullptr), 0);
  add(o.f.tfilno, "G0000001");
  ASSERT_EQ(CLIFIL(&o.f), 0);
  ASSERT_EQ(OPNIFIL(&o.f), 0);
  const FILNO dat = o.f.tfilno;
  struct Seen {
    LONG count = -1;
    int16_t found = -1, old = -1, write = -1;
    std::string image;
  };
  // another connection's view of the file, from a thread of its own
  auto look = [&](const char *key) {
    Seen v;
    std::thread t([&] {
      if (INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", name_.c_str()) != 0) return;
      Orders other("ord8", 0x1);
      if (OPNIFIL(&other.f) == 0) {
        char buf[40];
        v.count = DATENT(other.f.tfilno);
        v.found = EQLREC(other.f.tfilno + 1, const_cast<char *>(key), buf);
        v.old = EQLREC(other.f.tfilno + 1, const_cast<char *>("G0000001"), buf);
        if (v.old == 0) v.image.assign(buf, 40);
        std::string r = order("G0000099");
        v.write = ADDREC(other.f.tfilno, &r[0]);
        if (v.write == 0) DELREC(other.f.tfilno);
        CLIFIL(&other.f);
      }
      STPUSR();
    });
    t.join();
    return v;
  };
  ASSERT_GT(TRANBEG(VXTRN_TRNLOG), 0);
  add(dat, "G0000002");
  char buf[40];
  ASSERT_EQ(EQLREC(dat + 1, const_cast<char *>("G0000001"), buf), 0);
  std::string changed = order("G0000001");
  changed[20] = '*';
  ASSERT_EQ(RWTREC(dat, &changed[0]), 0);
  EXPECT_EQ(DATENT(dat), 2);  // the transaction sees its own work
  Seen during = look("G0000002");
  EXPECT_EQ(during.count, 1);
  EXPECT_EQ(during.found, 101);
  EXPECT_EQ(during.old, 0);
  EXPECT_EQ(during.image, order("G0000001"));  // the committed image
  EXPECT_EQ(during.write, 42);
  ASSERT_EQ(TRANEND(0), 0);
  Seen after = look("G0000002");
  EXPECT_EQ(after.count, 2);
  EXPECT_EQ(after.found, 0);
  EXPECT_EQ(after.image, changed);
  EXPECT_EQ(after.write, 0);

  ASSERT_GT(TRANBEG(VXTRN_TRNLOG), 0);
  add(dat, "G0000003");
  Seen inside = look("G0000003");
  EXPECT_EQ(inside.count, 2);
  EXPECT_EQ(inside.found, 101);
  ASSERT_EQ(TRANABT(), 0);
  Seen aborted = look("G0000003");
  EXPECT_EQ(aborted.count, 2);
  EXPECT_EQ(aborted.found, 101);
  EXPECT_EQ(DATENT(dat), 2);
}

TEST_F(VxStandInTxn, LockModeFreeFileNumbersAndTheTransactionIdHandedOver) {
  EXPECT_EQ(LKISAM(VXLKI_ASK), 0);
  EXPECT_EQ(LKISAM(VXLKI_READ), 0);
  EXPECT_EQ(LKISAM(VXLKI_ASK), -VXLKI_READ);
  EXPECT_EQ(LKISAM(99), 116);
  EXPECT_EQ(LKISAM(VXLKI_FREE), 0);
  Orders o("ord6");
  ASSERT_EQ(CREIFILX8(&o.f, nullptr, nullptr, 0, nullptr, nullptr, nullptr), 0);
  // The set holds numbers dat and dat + 1; three free ones follow.
  FILNO first = AVLFILNUM(3);
  EXPECT_TRUE(first > o.f.tfilno + 1 || first + 3 <= o.f.tfilno) << first;
  EXPECT_EQ(AVLFILNUM(0), -1);
  ASSERT_EQ(vxSetTransactionId(0x0000000500000007ull), 0);
  EXPECT_EQ(ivxSetTransactionId(1, nullptr), 516);
  vxThrdGet()->svxops |= 0x100000;
  ASSERT_GT(TRANBEG(VXTRN_TRNLOG), 0);
  EXPECT_FALSE(vxThrdGet()->svxops & 0x100000);  // a transaction number clears it
  ASSERT_EQ(TRANEND(0), 0);
  EXPECT_EQ(vxThrdGet()->transactionId, 0u);
  std::string tr = s_.trace();
  EXPECT_NE(tr.find("fn=8205 fl=0 lg=7 sz=5"), std::string::npos) << tr;
}

// --fault shared-open:ERR:N refuses the first N shared opens made inside a
// transaction, both open calls counting; exclusive opens and shared ones
// outside a transaction pass.
TEST(VxStandInSharedOpenFault, OnlySharedOpensInsideATransactionAreRefused) {
  StandIn s({"--fault", "shared-open:62:2"});
  const std::string name = s.name();
  ASSERT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", name.c_str()), 0);
  Orders o("ord9");
  ASSERT_EQ(CREIFILX8(&o.f, nullptr, nullptr, 0, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(CLIFIL(&o.f), 0);
  auto open_close = [](COUNT mode) -> int {
    const FILNO f = OPNRFIL(0, "ord9.dat", mode);
    if (f < 0) return vxThrdGet()->suerr_cod;
    return CLRFIL(f) == 0 ? 0 : -1;
  };
  EXPECT_EQ(open_close(0x1), 0);  // outside a transaction
  ASSERT_GT(TRANBEG(VXTRN_TRNLOG), 0);
  EXPECT_EQ(open_close(0), 0);  // exclusive
  EXPECT_EQ(open_close(0x1), 62);
  EXPECT_EQ(OPNFIL(20, "ord9.dat", 0x1), 62);
  EXPECT_EQ(TSTFILNUM(20), 0);  // nothing was opened
  EXPECT_EQ(open_close(0x1), 0);  // the two are spent
  ASSERT_EQ(TRANEND(0), 0);
  EXPECT_EQ(STPUSR(), 0);
  vxThrdTerm();
}

TEST(VxTranOld, AutosaveIsRefusedByOldServersWithoutARequest) {
  StandIn s({"--options", "0xC4"});  // version 4
  std::string name = s.name();
  ASSERT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", name.c_str()), 0);
  EXPECT_EQ(TRANBEG(VXTRN_TRNLOG | VXTRN_AUTOSAVE), 0);
  EXPECT_EQ(vxThrdGet()->suerr_cod, 454);
  EXPECT_EQ(s.trace().find("fn=8867"), std::string::npos);
  EXPECT_GT(TRANBEG(VXTRN_TRNLOG), 0);
  EXPECT_EQ(TRANABT(), 0);
  STPUSR();
  vxThrdTerm();
}

// The same between two processes: the second is forked before this one
// touches the client, logs on by itself and reports its answers through a
// pipe.
TEST(VxTranTwoProcesses, ALockedReadInATransactionGives42ToAnotherProcessUntilTheEnd) {
  StandIn s;
  std::string name = s.name();
  int down[2], up[2];
  ASSERT_EQ(pipe(down), 0);
  ASSERT_EQ(pipe(up), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(down[1]), close(up[0]);
    LONG pos = 0;
    int16_t answers[2] = {-1, -1};
    if (read(down[0], &pos, sizeof pos) == sizeof pos &&
        INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", name.c_str()) == 0) {
      Orders o("ord7", 0x1);
      if (OPNIFIL(&o.f) == 0) {
        answers[0] = LOKREC(o.f.tfilno, VXLOK_WRITE, pos);
        (void)!write(up[1], &answers[0], 2);
        char go;
        if (read(down[0], &go, 1) == 1) answers[1] = LOKREC(o.f.tfilno, VXLOK_WRITE, pos);
        (void)!write(up[1], &answers[1], 2);
        CLIFIL(&o.f);
      }
      STPUSR();
    }
    _exit(0);
  }
  close(down[0]), close(up[1]);
  ASSERT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", name.c_str()), 0);
  Orders o("ord7", 0x1);
  ASSERT_EQ(CREIFILX8(&o.f, nullptr, nullptr, 0, nullptr, nullptr, nullptr), 0);
  std::string r = order("F0000001");
  ASSERT_EQ(ADDREC(o.f.tfilno, &r[0]), 0);
  ASSERT_EQ(CLIFIL(&o.f), 0);
  ASSERT_EQ(OPNIFIL(&o.f), 0);
  ASSERT_GT(TRANBEG(VXTRN_TRNLOG), 0);
  ASSERT_EQ(LKISAM(VXLKI_WRITE), 0);
  char buf[40];
  ASSERT_EQ(EQLREC(o.f.tfilno + 1, const_cast<char *>("F0000001"), buf), 0);
  LONG pos = GETCURP(o.f.tfilno);
  ASSERT_EQ(write(down[1], &pos, sizeof pos), (ssize_t)sizeof pos);
  int16_t during = -1, after = -1;
  ASSERT_EQ(read(up[0], &during, 2), 2);
  ASSERT_EQ(TRANEND(0), 0);
  ASSERT_EQ(write(down[1], "g", 1), 1);
  ASSERT_EQ(read(up[0], &after, 2), 2);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(during, 42);
  EXPECT_EQ(after, 0);
  CLIFIL(&o.f);
  STPUSR();
  vxThrdTerm();
}

// TRANISO takes the levels 1 to 3 and refuses the others.
TEST(VxTranIso, LevelsOneToThreeAreTaken) {
  StandIn s;
  std::string name = s.name();
  ASSERT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", name.c_str()), 0);
  struct Case {
    COUNT level;
    int16_t want;
  };
  const Case kCases[] = {{1, 0}, {2, 0}, {3, 0}, {0, 116}, {4, 116}, {-1, 116}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.level);
    EXPECT_EQ(TRANISO(c.level), c.want);
  }
  STPUSR();
  vxThrdTerm();
}

}  // namespace
