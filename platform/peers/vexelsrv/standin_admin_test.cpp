// The users, control and administration calls against vexel-standin:
// what each sends (seen in the server's trace) and what comes back, in
// both byte orders.
#include <gtest/gtest.h>

#include "standin_testlib.h"
#include "vexel/vxadm.h"
#include "vexel/vxatrd.h"
#include "vexel/vxsess.h"

namespace {

using standin_test::StandIn;

// The trace line of the last request with function fn.
std::string last_line(const std::string &trace, int fn) {
  std::string key = "fn=" + std::to_string(fn) + " ", line;
  std::istringstream in(trace);
  for (std::string l; std::getline(in, l);)
    if (l.rfind(key, 0) == 0) line = l;
  return line;
}

std::string hex(const std::string &s) {
  static const char *d = "0123456789abcdef";
  std::string h;
  for (unsigned char c : s) h += d[c >> 4], h += d[c & 15];
  return h;
}

class VxStandInAdmin : public ::testing::TestWithParam<const char *> {
 protected:
  void TearDown() override { vxThrdTerm(); }
};

TEST_P(VxStandInAdmin, CallsSendTheirBlocksAndReadTheAnswers) {
  StandIn s({"--flavour", GetParam()});
  std::string name = s.name();
  ASSERT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", name.c_str()), 0);

  char out[64] = {};
  EXPECT_EQ(VXUSER("who", out, sizeof out), 8);
  EXPECT_STREQ(out, "user:who");
  EXPECT_EQ(VXSQLCTL(nullptr, 0, "select", 6, out, sizeof out), 10);
  EXPECT_STREQ(out, "sql:select");
  EXPECT_EQ(VXSRVCTL(nullptr, 0, "stop", 4, out, sizeof out), 8);
  EXPECT_STREQ(out, "srv:stop");
  int32_t osz = sizeof out;
  std::memset(out, 0, sizeof out);
  EXPECT_EQ(VXUSERX("ctl", "DATA", 4, out, &osz), 4);
  EXPECT_EQ(std::string(out, 8), "ctl|DATA");
  EXPECT_EQ(osz, 8);
  osz = sizeof out;
  EXPECT_EQ(VXUSERX(nullptr, nullptr, 0, out, &osz), 0);  // no control text, no input
  EXPECT_EQ(vxImpersonateTask(1, 17), 17);
  EXPECT_NE(last_line(s.trace(), 8881).find(" fl=17 "), std::string::npos);
  EXPECT_NE(last_line(s.trace(), 8881).find(" md=1 "), std::string::npos);

  // SYSMON: mode as the file number, the time-out in the position word;
  // the monitor's bytes come as the server wrote them.
  uint32_t mon[4] = {};
  const bool other = std::string(GetParam()) == "1";
  ASSERT_EQ(SYSMON(3, 9, mon, sizeof mon), 0);
  EXPECT_EQ(other ? __builtin_bswap32(mon[0]) : mon[0], 3u);
  EXPECT_EQ(other ? __builtin_bswap32(mon[1]) : mon[1], 9u);
  // SYSLOG: class as file number, event in the position word, the data.
  ASSERT_EQ(SYSLOG(2, 77, "evt", 3), 0);
  std::string l = last_line(s.trace(), 9807);
  EXPECT_NE(l.find(" fl=2 lg=77 sz=3 "), std::string::npos) << l;
  EXPECT_NE(l.find("data=" + hex("evt")), std::string::npos) << l;
  ASSERT_EQ(SYSLOG(2, 78, nullptr, 50), 0);
  EXPECT_NE(last_line(s.trace(), 9807).find(" sz=0 "), std::string::npos);
  // Counters come back in the client's order.
  int32_t io[8] = {}, iox[32] = {};
  ASSERT_EQ(IOPERFORMANCE(io), 0);
  EXPECT_EQ(io[0], 1);
  EXPECT_EQ(io[7], 8);
  ASSERT_EQ(IOPERFORMANCEX(iox), 0);
  EXPECT_EQ(iox[31], 32);
  char tmp[32] = "pre";
  ASSERT_EQ(TMPNAME(tmp, sizeof tmp), 0);
  EXPECT_EQ(std::string(tmp).rfind("prevxtmp", 0), 0u);
  char unterminated[4] = {'a', 'b', 'c', 'd'};
  EXPECT_EQ(TMPNAME(unterminated, sizeof unterminated), 153);
  EXPECT_EQ(VXFLUSH(5), 0);
  EXPECT_EQ(VXCHKPNT(), 0);
  EXPECT_EQ(vxLOKDMP(4, "locks.txt", 2), 0);
  l = last_line(s.trace(), 8310);
  EXPECT_NE(l.find(" fl=4 "), std::string::npos);
  EXPECT_NE(l.find("data=" + hex(std::string("locks.txt", 10))), std::string::npos) << l;
  EXPECT_EQ(setfndval("abc", 3), 0);
  EXPECT_EQ(vxtestfunc(6), 0);
  EXPECT_NE(last_line(s.trace(), 8218).find(" fl=6 "), std::string::npos);
  // vxklusr sends a 32-byte user id field even for a short text.
  EXPECT_EQ(vxklusr(3, "bob"), 0);
  l = last_line(s.trace(), 8217);
  EXPECT_NE(l.find("data=" + hex(std::string("bob") + std::string(29, '\0'))), std::string::npos) << l;
  // SETOPS: local refusals, the length limit and the flags kept.
  EXPECT_EQ(SETOPS(0xE4, 1), 0);  // refused here: the flags as they are
  EXPECT_EQ(vxThrdGet()->suerr_cod, 116);
  EXPECT_EQ(SETOPS(0x8, 4096), 0x8);
  EXPECT_EQ(vxThrdGet()->svxxvlen, 4096);  // dat, not the answer
  EXPECT_EQ(vxThrdGet()->svxops, 0x8);
  EXPECT_EQ(SETOPS(0x200, 4), 4096);        // the limit, answered here
  EXPECT_EQ(vxThrdGet()->svxxvlen, 4096);
  EXPECT_EQ(vxThrdGet()->svxops, 0x8);      // and the flags stay
  EXPECT_EQ(vxchgusr(nullptr), 454);
  EXPECT_EQ(vxdidx(1, nullptr), 0);
  EXPECT_EQ(vxThrdGet()->suerr_cod, 454);
  EXPECT_EQ(STPUSR(), 0);
}

TEST_P(VxStandInAdmin, ScriptsAloneWithAnOutputNameAndWithSchemaFields) {
  StandIn s({"--flavour", GetParam()});
  std::string name = s.name();
  ASSERT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", name.c_str()), 0);
  char msg[128] = {};
  ASSERT_EQ(RTSCRIPT("run it", nullptr, nullptr, 0x70, msg, sizeof msg, 3), 0);
  EXPECT_STREQ(msg, "script: run it");
  std::string l = last_line(s.trace(), 10211);
  EXPECT_NE(l.find(" lg=0 "), std::string::npos) << l;  // option bits 0x70 cleared
  EXPECT_NE(l.find(" md=3 "), std::string::npos) << l;
  ASSERT_EQ(RTSCRIPT("run it", nullptr, "out.txt", 0, msg, sizeof msg, 0), 0);
  EXPECT_STREQ(msg, "script: run it|out.txt");
  EXPECT_NE(last_line(s.trace(), 10211).find("data=" + hex(std::string("run it|out.txt", 15))),
            std::string::npos);
  // An end mark alone is no schema: the text goes.
  DATOBJ none[1] = {};
  none[0].fwhat = -1;
  ASSERT_EQ(RTSCRIPT("plain", none, nullptr, 0, msg, sizeof msg, 0), 0);
  EXPECT_STREQ(msg, "script: plain");
  if (std::string(GetParam()) == "1") {
    // The schema block is not turned for a server of the other order yet.
    int32_t v = 5;
    DATOBJ f[2] = {};
    f[0].fsymb = const_cast<char *>("n"), f[0].fadr = &v, f[0].ftype = 0x20, f[0].flen = 4;
    f[1].fwhat = -1;
    EXPECT_EQ(RTSCRIPT("x", f, nullptr, 0, msg, sizeof msg, 0), 454);
  } else {
    int32_t v = 5;
    char txt[8] = "abcdefg";
    DATOBJ f[3] = {};
    f[0].fsymb = const_cast<char *>("n"), f[0].fadr = &v, f[0].ftype = 0x20, f[0].flen = 4;
    f[1].fsymb = nullptr, f[1].fadr = txt, f[1].ftype = 0, f[1].flen = 7;
    f[2].fwhat = -1;
    ASSERT_EQ(RTSCRIPT("calc", f, "res", 0, msg, sizeof msg, 0), 0);
    EXPECT_STREQ(msg, "fields 2: calc|res");
    l = last_line(s.trace(), 10211);
    EXPECT_NE(l.find(" lg=16 "), std::string::npos) << l;
    // A type beyond 256 has no place in the short blocks this server takes.
    f[0].ftype = 300;
    EXPECT_EQ(RTSCRIPT("calc", f, nullptr, 0, msg, sizeof msg, 0), 1011);
  }
  EXPECT_EQ(STPUSR(), 0);
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, VxStandInAdmin, ::testing::Values("2", "1"));

}  // namespace
