// What the record API's sessions ask of the server: configuration
// entries (and --syscfg), each connection's operation word, the server's
// time and primary state, the SQL probe (--sql), the lock mode answered
// as last set, and the begin refused while record locks are held.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>

#include "standin_testlib.h"
#include "vexel/vxadm.h"
#include "vexel/vxatrd.h"
#include "vexel/vxfile.h"
#include "vexel/vxsec.h"
#include "vexel/vxsegm.h"
#include "vexel/vxsess.h"
#include "vexel/vxtran.h"

namespace {

using standin_test::StandIn;

class VxStandInRecApi : public ::testing::Test {
 protected:
  void TearDown() override { vxThrdTerm(); }
  static void logon(const StandIn &s) {
    std::string name = s.name();
    ASSERT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", name.c_str()), 0);
  }
};

TEST_F(VxStandInRecApi, ConfigurationEntries) {
  struct Case {
    std::vector<std::string> args;
    int entry;
    uint32_t value;
  };
  const Case kCases[] = {
      {{}, 1, 12},
      {{}, 100, 64},
      {{}, 150, '/'},
      {{}, 184, 0xA100C000},
      {{}, 186, 64},
      {{}, 187, 0},
      {{}, 188, 0},
      {{"--fault", "many-users"}, 186, 0x7fffffff},
      {{"--syscfg", "184=0x0A010005"}, 184, 0x0A010005},
      {{"--syscfg", "0=7", "--syscfg", "255=4294967295"}, 255, 0xFFFFFFFF},
      {{"--syscfg", "0=7", "--syscfg", "255=4294967295"}, 0, 7},
      {{"--syscfg", "150=92"}, 150, '\\'},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::to_string(c.entry) + (c.args.empty() ? "" : " " + c.args.back()));
    StandIn s(c.args);
    logon(s);
    uint32_t cfg[256] = {0};
    ASSERT_EQ(SYSCFG(cfg), 0);
    EXPECT_EQ(cfg[c.entry], c.value);
    STPUSR();
    vxThrdTerm();
  }
}

TEST_F(VxStandInRecApi, BadSyscfgArgumentsAreRefused) {
  for (const char *bad : {"256=1", "-1=1", "x=1", "5", "5=", "5=0x100000000", "5=1z"}) {
    SCOPED_TRACE(bad);
    std::string cmd = std::string(STANDIN_PROGRAM) + " --data /nonexistent --syscfg " + bad +
                      " 2>/dev/null";
    int rc = system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(rc));
    EXPECT_EQ(WEXITSTATUS(rc), 2);
  }
}

// SETOPS: state 2 sets the bits, 0 clears them, 3 only reads; the answer
// is the connection's word after the change, and each connection has its
// own.
TEST_F(VxStandInRecApi, OperationWordPerConnection) {
  StandIn s;
  logon(s);
  EXPECT_EQ(SETOPS(0x2000000, 2), 0x2000000);
  EXPECT_EQ(SETOPS(0x40000, 2), 0x2040000);
  std::thread other([&] {
    logon(s);
    EXPECT_EQ(SETOPS(0x40000, 2), 0x40000);  // its own word
    STPUSR();
  });
  other.join();
  EXPECT_EQ(SETOPS(0, 2), 0x2040000);
  EXPECT_EQ(SETOPS(0x40000, 0), 0x2000000);
  EXPECT_EQ(SETOPS(0, 2), 0x2000000);
  STPUSR();
}

TEST_F(VxStandInRecApi, ServerTimeAndPrimaryForAnyFileNumber) {
  StandIn s;
  logon(s);
  char text[8] = "xxxxxxx";
  ASSERT_EQ(GETNAM(0, text, sizeof text, 141), 0);
  EXPECT_STREQ(text, "1");
  ASSERT_EQ(GETNAM(77, text, sizeof text, 141), 0);  // no such file: still the server's
  EXPECT_STREQ(text, "1");
  int32_t w[9] = {0};
  ASSERT_EQ(GETNAM(0, reinterpret_cast<char *>(w), sizeof w, 137), 0);
  time_t now = time(nullptr);
  struct tm t {};
  localtime_r(&now, &t);
  EXPECT_EQ(w[5], t.tm_year);
  EXPECT_GE(w[4], 0);
  EXPECT_LE(w[4], 11);
  EXPECT_EQ(GETNAM(0, reinterpret_cast<char *>(w), 35, 137), 153);  // room for all nine
  STPUSR();
}

TEST_F(VxStandInRecApi, SqlProbeOnlyWithTheSqlEngine) {
  struct Case {
    bool sql;
    const char *text;
    int32_t answer;
    const char *reply;  // null: not looked at
  };
  // The SQL engine answers its options and refuses any other text; a
  // server without one echoes every text.
  const Case kCases[] = {
      {true, "wrongoptionname", 4004, nullptr},
      {true, "other", 4004, nullptr},
      {true, "getsqlopt:dba", 5, "admin"},
      {true, "getsqlopt:maxidslen", 3, "128"},
      {true, "getsqlopt:maxfldlen", 4, "8192"},
      {true, "getsqlopt:maxfields", 4, "2000"},
      {true, "getsqlopt:maxidxentries", 4, "1000"},
      {true, "clear_cache:vexelSQL", 0, ""},
      {false, "wrongoptionname", 19, "sql:wrongoptionname"},
      {false, "getsqlopt:dba", 17, "sql:getsqlopt:dba"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.text) + (c.sql ? " --sql" : ""));
    StandIn s(c.sql ? std::vector<std::string>{"--sql"} : std::vector<std::string>{});
    logon(s);
    char out[64] = {0};
    EXPECT_EQ(VXSQLCTL(nullptr, 0, c.text, (int32_t)std::strlen(c.text) + 1, out, sizeof out), c.answer);
    if (c.reply) {
      EXPECT_STREQ(out, c.reply);
    }
    STPUSR();
    vxThrdTerm();
  }
}

TEST_F(VxStandInRecApi, LockModeAnsweredAsLastSet) {
  StandIn s;
  logon(s);
  struct Case {
    int set, answer;
  };
  const Case kCases[] = {{2, 2}, {5, 5}, {6, 6}, {1, 1}, {14, 14}, {0, 0}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.set);
    ASSERT_EQ(LKISAM(c.set), 0);
    EXPECT_EQ(LKISAM(VXLKI_ASK), -c.answer);
  }
  EXPECT_EQ(LKISAM(99), 116);
  EXPECT_EQ(LKISAM(VXLKI_ASK), 0);  // a refused mode sets nothing
  STPUSR();
}

TEST_F(VxStandInRecApi, BeginRefusedWhileLocksAreHeldUnderALockMode) {
  StandIn s;
  logon(s);
  ISEG seg{0, 4, VXSEG_REGSEG};
  IIDX ix{4, 0, 0, 0, 0, 1, &seg, nullptr, nullptr, nullptr, nullptr};
  IFIL f{};
  f.pfilnam = const_cast<char *>("held");
  f.dfilno = -1, f.dreclen = 8, f.dnumidx = 1, f.ix = &ix, f.tfilno = -1;
  ASSERT_EQ(CREIFILX8(&f, nullptr, nullptr, 0, nullptr, nullptr, nullptr), 0);
  char rec[9] = "AAAA1234";
  ASSERT_EQ(ADDREC(f.tfilno, rec), 0);
  // A lock without a lock mode does not stop a begin.
  ASSERT_EQ(FRSREC(f.tfilno, rec), 0);
  ASSERT_EQ(LOKREC(f.tfilno, 2, GETCURP(f.tfilno)), 0);
  EXPECT_NE(TRANBEG(51), 0);
  ASSERT_EQ(TRANABT(), 0);
  // Under an enabled lock mode it does, until the locks are suspended.
  ASSERT_EQ(LKISAM(VXLKI_WRITE), 0);
  ASSERT_EQ(FRSREC(f.tfilno, rec), 0);
  EXPECT_EQ(TRANBEG(51), 0);
  EXPECT_EQ(GETVEXEL(WCHVEXEL())->suerr_cod, 112);
  ASSERT_EQ(LKISAM(VXLKI_SUSPEND), 0);
  EXPECT_NE(TRANBEG(51), 0);
  ASSERT_EQ(TRANABT(), 0);
  ASSERT_EQ(CLIFIL(&f), 0);
  STPUSR();
}

// Record locks as the record API sends them: each mode's code, the
// query answering the asker's own lock in the system word, a free
// without a lock 41, and the frees of a file's locks.
struct LockSet {
  ISEG s0{0, 10, VXSEG_REGSEG};
  IIDX ix[1]{};
  IFIL f{};
  explicit LockSet(const char *name, COUNT mode = 0) {
    ix[0] = IIDX{10, 0, 0, 0, 0, 1, &s0, nullptr, nullptr, nullptr, nullptr};
    f.pfilnam = const_cast<char *>(name);
    f.dfilno = -1;
    f.dreclen = 100;
    f.dfilmod = mode;
    f.dnumidx = 1;
    f.ix = ix;
    f.tfilno = -1;
  }
};

std::string keyed(const char *k) {
  std::string r(100, ' ');
  std::memcpy(&r[0], k, std::strlen(k));
  return r;
}

TEST_F(VxStandInRecApi, RecordLockModesAndTheQuery) {
  StandIn s;
  logon(s);
  LockSet c("locks");
  ASSERT_EQ(CREIFILX8(&c.f, nullptr, nullptr, 0, nullptr, nullptr, nullptr), 0);
  const FILNO dat = c.f.tfilno;
  std::string r1 = keyed("A1"), r2 = keyed("A2");
  ASSERT_EQ(ADDREC(dat, &r1[0]), 0);
  LONG p1 = GETCURP(dat);
  ASSERT_EQ(ADDREC(dat, &r2[0]), 0);
  LONG p2 = GETCURP(dat);
  auto held = [&](LONG pos) {
    return LOKREC(dat, VXLOK_QUERY, pos) == 0 ? vxThrdGet()->ssysiocod : -1;
  };
  struct Case {
    COUNT mode;
    int query;
  };
  const Case kCases[] = {{VXLOK_WRITE, 2}, {VXLOK_WRITE_WAIT, 3}, {VXLOK_READ, 4}, {VXLOK_READ_WAIT, 11}};
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.mode);
    ASSERT_EQ(LOKREC(dat, k.mode, p1), 0);
    EXPECT_EQ(held(p1), k.query);
    EXPECT_EQ(LOKREC(dat, VXLOK_FREE, p1), 0);
    EXPECT_EQ(held(p1), 0);
    EXPECT_EQ(LOKREC(dat, VXLOK_FREE, p1), 41);
  }
  EXPECT_EQ(LOKREC(dat, 5, p1), 116);  // the old read-lock number
  EXPECT_EQ(LOKREC(dat, 9, p1), 116);  // and the old test
  // 22 frees the write locks only, 18 every lock on the file.
  ASSERT_EQ(LOKREC(dat, VXLOK_READ, p1), 0);
  ASSERT_EQ(LOKREC(dat, VXLOK_WRITE, p2), 0);
  ASSERT_EQ(LOKREC(dat, VXLOK_FREE_WRITES, 0), 0);
  EXPECT_EQ(held(p1), 4);
  EXPECT_EQ(held(p2), 0);
  ASSERT_EQ(LOKREC(dat, VXLOK_FREE_FILE, 0), 0);
  EXPECT_EQ(held(p1), 0);
  // The trace shows the codes as they were sent.
  std::string t = s.trace();
  for (const char *code : {"fn=716 ", "md=21", "md=11", "md=18", "md=22"})
    EXPECT_NE(t.find(code), std::string::npos) << code;
  EXPECT_EQ(STPUSR(), 0);
}

// --fault vlen:N: variable-length reads and GETVLEN report N.
TEST_F(VxStandInRecApi, FaultedVariableLength) {
  StandIn s({"--fault", "vlen:70000"});
  logon(s);
  LockSet c("vlen", 0x4);
  ASSERT_EQ(CREIFILX8(&c.f, nullptr, nullptr, 0, nullptr, nullptr, nullptr), 0);
  const FILNO dat = c.f.tfilno;
  std::string r = keyed("V1") + std::string(20, 'x');
  ASSERT_EQ(ADDVREC(dat, &r[0], 120), 0);
  LONG pos = GETCURP(dat);
  EXPECT_EQ(GETVLEN(dat), 70000);
  std::vector<char> buf(200);
  VRLEN len = 200;
  EXPECT_EQ(FRSVREC(dat, buf.data(), &len), 938);
  EXPECT_EQ(len, 70000);
  len = 200;
  EXPECT_EQ(REDIVREC(dat, pos, buf.data(), &len), 153);
  EXPECT_EQ(len, 70000);
  EXPECT_EQ(STPUSR(), 0);
}

// Contexts over a whole file set (key number -1): each keeps its own
// position in every index and its own current record.
TEST_F(VxStandInRecApi, FileSetContextsKeepTheirPositions) {
  StandIn s;
  logon(s);
  LockSet c("ctx");
  ASSERT_EQ(CREIFILX8(&c.f, nullptr, nullptr, 0, nullptr, nullptr, nullptr), 0);
  const FILNO dat = c.f.tfilno, k0 = dat + 1;
  for (const char *k : {"C1", "C2", "C3"}) {
    std::string r = keyed(k);
    ASSERT_EQ(ADDREC(dat, &r[0]), 0);
  }
  int32_t a = OPNICON(dat, -1, -1), b = OPNICON(dat, -1, -1);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  ASSERT_NE(a, b);
  char buf[100];
  ASSERT_EQ(CHGICON(a), 0);
  ASSERT_EQ(FRSREC(k0, buf), 0);
  EXPECT_EQ(std::string(buf, 2), "C1");
  ASSERT_EQ(CHGICON(b), 0);
  ASSERT_EQ(LSTREC(k0, buf), 0);
  EXPECT_EQ(std::string(buf, 2), "C3");
  ASSERT_EQ(CHGICON(a), 0);
  ASSERT_EQ(NXTREC(k0, buf), 0);
  EXPECT_EQ(std::string(buf, 2), "C2");
  ASSERT_EQ(RRDREC(dat, buf), 0);  // the context's current record
  EXPECT_EQ(std::string(buf, 2), "C2");
  ASSERT_EQ(CHGICON(b), 0);
  ASSERT_EQ(PRVREC(k0, buf), 0);
  EXPECT_EQ(std::string(buf, 2), "C2");
  ASSERT_EQ(PRVREC(k0, buf), 0);
  EXPECT_EQ(std::string(buf, 2), "C1");
  EXPECT_EQ(CLSICON(a), 0);
  EXPECT_EQ(CLSICON(b), 0);
  EXPECT_EQ(CLSICON(b), 26);  // closed already
  EXPECT_EQ(STPUSR(), 0);
}

}  // namespace
