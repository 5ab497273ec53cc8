// The dispatcher: local answers without an instance or connection, the
// function-number check with the API callback around it, SETOPS, the lost
// connection, abort levels and the reply's attribute word.
#include "vexel/vxappx.h"
#include "vexel/vxatrd.h"

#include <gtest/gtest.h>

#include <thread>
#include <utility>

#include "vxtestpipe.h"

namespace {

using namespace vxtest;

std::vector<std::pair<int, int>> calls;
void record_api(int32_t begin, int32_t code, vxgvars *) { calls.push_back({begin, code}); }

class VxDispatcher : public ::testing::Test {
 protected:
  void SetUp() override {
    pipe_now = &pipe;
    g = vxThrdGet();
    ASSERT_NE(g, nullptr);
    Connect();
  }
  void TearDown() override {
    if (g->svxlqmsg) vx_release();
    vxThrdTerm();
  }
  // A connected instance: header, buffer and file tables as a logon leaves
  // them, long blocks, the test pipe as the transport.
  void Connect() {
    auto *q = static_cast<lqmsg *>(calloc(1, sizeof(lqmsg)));
    q->lcommcmds = &kPipeOps;
    q->lhdl = 1;
    q->lsize = 4096;
    g->svxlqmsg = q;
    g->svxusrbuf = calloc(1, 4096);
    g->svxusrlen = 4096;
    g->svxsrvlen = 1 << 20;
    g->svxhugflg = 1, g->svxreqsiz = 48, g->svxrspsiz = 56, g->svxinpoff = 64, g->svxoutoff = 72;
    g->svxsrvopt = 0x40;
    g->svx_mxfil = 35;
    g->shlocl = calloc(35, 32);
    g->shauxl = calloc(35, 64);
  }
  void vx_release() {
    int32_t none = 0;
    pipe.replies.push_back(Reply(8202, 0));
    vexel(8202, 0, nullptr, &none, nullptr, nullptr, 0);  // STPUSR releases everything
  }
  Bytes Reply(int16_t fn, int16_t err, const Bytes &data = {}, uint32_t attr = 0, int32_t lg = 0) {
    Bytes m(72 + data.size(), 0);
    put16(m, 16, (uint16_t)fn, false);
    put32(m, 16 + 4, (uint32_t)lg, false);
    put32(m, 16 + 16, (uint32_t)data.size(), false);
    put16(m, 16 + 22, (uint16_t)err, false);
    put32(m, 16 + 28, attr, false);
    std::copy(data.begin(), data.end(), m.begin() + 72);
    return m;
  }
  Pipe pipe;
  vxgvars *g = nullptr;
};

TEST(VxDispatcherAlone, SyscfgWithoutAnInstanceIsAnsweredLocally) {
  ASSERT_EQ(vxThrdInit(2, 0, nullptr), 0);
  ASSERT_NE(vxThrdGet(), nullptr);
  std::thread([] {
    int32_t cfg[256];
    std::memset(cfg, 0x55, sizeof cfg);
    EXPECT_EQ(vexel(10455, 0, cfg, nullptr, nullptr, nullptr, 0), 0);
    EXPECT_EQ(cfg[172], 129);
    EXPECT_EQ(cfg[179], 47);
    EXPECT_EQ(cfg[140], 1);
    EXPECT_EQ(cfg[165], 0);
    EXPECT_EQ(cfg[0], 0);
    EXPECT_EQ(vexel(10455, 0, nullptr, nullptr, nullptr, nullptr, 0), 540);
    EXPECT_EQ(vexel(10264, 0, cfg, nullptr, nullptr, nullptr, 0), 129);
  }).join();
  // With an instance but no connection: the same answer and 0.
  int32_t cfg[256];
  EXPECT_EQ(vexel(10455, 0, cfg, nullptr, nullptr, nullptr, 0), 0);
  EXPECT_EQ(cfg[172], 129);
  EXPECT_EQ(vexel(10264, 0, cfg, nullptr, nullptr, nullptr, 0), 129);
  vxThrdTerm();
}

TEST_F(VxDispatcher, FunctionNumbersOutsideTheTableWithTheCallbackAround) {
  calls.clear();
  g->sapicallback = (void *)record_api;
  for (int16_t fn : {0x00E8, 0x0000, 0x00FF}) {
    EXPECT_EQ(vexel(fn, 0, nullptr, nullptr, nullptr, nullptr, 0), 170) << fn;
    EXPECT_EQ(g->suerr_cod, 170);
  }
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_EQ(calls[0], std::make_pair(1, 0xE8));
  EXPECT_EQ(calls[1], std::make_pair(0, 0xE8));
  g->sapicallback = nullptr;
  EXPECT_TRUE(pipe.sent.empty());
  EXPECT_EQ(g->svxrecur, 0);
}

TEST_F(VxDispatcher, SetopsChecksAndSetsLocally) {
  struct Case {
    int32_t bits, action;
    int16_t want;
    int32_t ops_after;
    size_t sent;
  } cases[] = {
      {0xE4, 1, 116, 0, 0},      // all four bits at once
      {0x104, 1, 116, 0, 0},     // a bit outside 0xE4
      {0x40, 1, 454, 0, 0},      // needs server attribute 0x100000
      {0x04, 9, 116, 0, 0},      // unknown action
      {0x04, 1, 0, 0x04, 0},     // set, not sent
      {0x04, 0, 0, 0, 1},        // cleared, and sent
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.bits * 100 + c.action);
    pipe.sent.clear();
    if (c.sent) pipe.replies.push_back(Reply(9864, 0));
    int32_t bits = c.bits, action = c.action;
    EXPECT_EQ(vexel(9864, 0, nullptr, &bits, nullptr, &action, 0), c.want);
    EXPECT_EQ(g->svxops & 0xE4, c.ops_after);
    EXPECT_EQ(pipe.sent.size(), c.sent);
  }
  g->svxxvlen = 77;
  int32_t bits = 0, action = 4;
  EXPECT_EQ(vexel(9864, 0, nullptr, &bits, nullptr, &action, 0), 0);
  EXPECT_EQ(bits, 77);
}

TEST_F(VxDispatcher, ALostConnectionFailsLaterCallsAndLogoffStillReleases) {
  pipe.read_rc = 128;
  int32_t cfg[256];
  EXPECT_EQ(vexel(10455, 0, cfg, nullptr, nullptr, nullptr, 0), 128);
  pipe.read_rc = 0;
  size_t sent = pipe.sent.size();
  EXPECT_EQ(vexel(10455, 0, cfg, nullptr, nullptr, nullptr, 0), 127);
  EXPECT_EQ(pipe.sent.size(), sent);  // not sent
  int32_t none = 0;
  EXPECT_EQ(vexel(8202, 0, nullptr, &none, nullptr, nullptr, 0), 127);
  EXPECT_EQ(g->shlocl, nullptr);
  EXPECT_EQ(g->svxlqmsg, nullptr);
  EXPECT_EQ(vexel(10455, 0, cfg, nullptr, nullptr, nullptr, 0), 0);  // local answer again
}

TEST_F(VxDispatcher, RepliesSetStateBitsAndAbortLevels) {
  // SYSCFG: the capability entries are written over the reply, 172 with 1.
  Bytes cfgdata(1024, 0);
  cfgdata[400] = 9;
  pipe.replies.push_back(Reply(10455, 0, cfgdata, 0x10));
  int32_t cfg[256];
  EXPECT_EQ(vexel(10455, 0, cfg, nullptr, nullptr, nullptr, 0), 0);
  EXPECT_EQ(cfg[100], 9);
  EXPECT_EQ(cfg[172], 1);
  EXPECT_EQ(g->svxops & 0x10, 0x10);  // a state bit of the reply
  EXPECT_EQ(vexel(10455, 0, cfg, nullptr, nullptr, nullptr, 0), 150);  // stopped instance
  EXPECT_EQ(g->shlocl, nullptr);
  Connect();
  g->svxops = 0;
  // The sign bit raises the abort level: an outermost call without error
  // returns -823.
  pipe.replies.push_back(Reply(10455, 0, cfgdata, 0x80000000u));
  EXPECT_EQ(vexel(10455, 0, cfg, nullptr, nullptr, nullptr, 0), -823);
  EXPECT_EQ(g->sandaborted, 0);
  // The server's error reaches the caller; VXUSER returns qblg.
  pipe.replies.push_back(Reply(9897, 0, {}, 0, 4321));
  int32_t pos = 0, len = 0;
  char out[16];
  EXPECT_EQ(vexel(9897, 0, (void *)"cmd", &pos, out, &len, 0), 0);
  EXPECT_EQ(pos, 4321);
  pipe.replies.push_back(Reply(10264, 101));
  unsigned char ui[144];
  EXPECT_EQ(vexel(10264, 3, ui, nullptr, nullptr, nullptr, 0), 101);
}

}  // namespace
