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
  };
  const Case kCases[] = {
      {true, "wrongoptionname", 4004},
      {true, "other", 9},  // echoed: "sql:other"
      {false, "wrongoptionname", 19},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.text) + (c.sql ? " --sql" : ""));
    StandIn s(c.sql ? std::vector<std::string>{"--sql"} : std::vector<std::string>{});
    logon(s);
    char out[64] = {0};
    EXPECT_EQ(VXSQLCTL(nullptr, 0, c.text, (int32_t)std::strlen(c.text) + 1, out, sizeof out), c.answer);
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

}  // namespace
