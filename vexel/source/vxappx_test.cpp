// The dispatcher: local answers without an instance or connection, the
// function-number check with the API callback around it, SETOPS, the lost
// connection, abort levels and the reply's attribute word.
#include "vexel/vxappx.h"
#include "vexel/vxatrd.h"
#include "vexel/vxfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <tuple>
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

// GETDODAX: the field list rebuilt into the client's entries with their
// names after them, and replies whose counts or offsets do not hold.
Bytes FieldList(std::vector<std::tuple<int32_t, int32_t, uint16_t, uint16_t>> entries,
                const std::string &names, bool end = true) {
  size_t n = entries.size() + (end ? 1 : 0);
  Bytes b(28 * n, 0);
  for (size_t i = 0; i < entries.size(); i++) {
    auto [sym, adr, type, len] = entries[i];
    put32(b, 28 * i, (uint32_t)sym, false);
    put32(b, 28 * i + 4, (uint32_t)adr, false);
    put16(b, 28 * i + 8, type, false);
    put16(b, 28 * i + 10, len, false);
    put16(b, 28 * i + 12, 1, false);
  }
  if (end) put16(b, 28 * (n - 1) + 12, 0xFFFF, false);
  b.insert(b.end(), names.begin(), names.end());
  return b;
}

TEST_F(VxDispatcher, SchemaFieldsAreRebuiltWithTheirNames) {
  const std::string names("CUSTNO\0NAME\0", 12);
  pipe.replies.push_back(Reply(3767, 0, FieldList({{84, 0, 0x90, 10}, {91, 10, 0x92, 20}}, names)));
  DATOBJ out[8];
  std::memset(out, 0x5A, sizeof out);
  ASSERT_EQ(GETDODAX(0, sizeof out, out, 4, 0), (VRLEN)(3 * sizeof(DATOBJ) + 12));
  ASSERT_NE(out[0].fsymb, nullptr);
  EXPECT_STREQ(out[0].fsymb, "CUSTNO");
  EXPECT_STREQ(out[1].fsymb, "NAME");
  EXPECT_EQ(out[0].fsymb, reinterpret_cast<char *>(&out[3]));  // names follow the entries
  EXPECT_EQ(out[1].fadr, reinterpret_cast<void *>(10));
  EXPECT_EQ(out[1].ftype, 0x92);
  EXPECT_EQ(out[1].flen, 20);
  EXPECT_EQ(out[1].fwhat, 0);
  EXPECT_EQ(out[2].fwhat, -1);
  // A name offset of 0 stays null.
  pipe.replies.push_back(Reply(3767, 0, FieldList({{0, 0, 0x90, 4}}, "")));
  ASSERT_EQ(GETDODAX(0, sizeof out, out, 4, 0), (VRLEN)(2 * sizeof(DATOBJ)));
  EXPECT_EQ(out[0].fsymb, nullptr);
}

TEST_F(VxDispatcher, SchemaFieldRepliesThatDoNotHoldAreRefused) {
  struct {
    const char *what;
    Bytes reply;
    int16_t err;
  } cases[] = {
      {"offset past the reply", FieldList({{200, 0, 0x90, 10}}, std::string("AB\0", 3)), 749},
      {"offset into the entries", FieldList({{28, 0, 0x90, 10}}, std::string("AB\0", 3)), 749},
      {"name without its end", FieldList({{56, 0, 0x90, 10}}, "ABC"), 749},
      {"no end entry", FieldList({{0, 0, 0x90, 10}, {0, 0, 0x90, 4}}, "", false), 749},
      {"no room for the entries", FieldList({{0, 0, 0x90, 10}, {0, 0, 0x90, 4}, {0, 0, 1, 1}}, ""),
       153},
  };
  for (auto &c : cases) {
    pipe.replies.push_back(Reply(3767, 0, c.reply));
    alignas(DATOBJ) unsigned char out[128];
    std::memset(out, 0x5A, sizeof out);
    EXPECT_EQ(GETDODAX(0, sizeof out, out, 4, 0), 0) << c.what;
    EXPECT_EQ(g->suerr_cod, c.err) << c.what;
    // Nothing of the raw reply is left to be taken for references.
    EXPECT_EQ(std::count(out, out + sizeof out, 0), (long)sizeof out) << c.what;
  }
  // A numbered schema needs the server's support: refused before sending.
  size_t sent = pipe.sent.size();
  unsigned char out[64];
  EXPECT_EQ(GETDODAX(0, sizeof out, out, 4, 2), 0);
  EXPECT_EQ(g->suerr_cod, 454);
  EXPECT_EQ(pipe.sent.size(), sent);
}

TEST_F(VxDispatcher, SchemaMapsOfFourByteBlocksAreWidened) {
  Bytes map(16 + 8, 0);
  map[2] = 0, map[3] = ' ';
  put32(map, 4, 24, false);
  put32(map, 8, 3, false);
  put32(map, 12, 2, false);
  Bytes blocks = {4, 0, 0x50, 1, 10, 0, 0x90, 0};  // {len, kind, repcnt} twice
  std::copy(blocks.begin(), blocks.end(), map.begin() + 16);
  pipe.replies.push_back(Reply(3767, 0, map));
  alignas(ConvMap) unsigned char out[64] = {};
  ASSERT_EQ(GETDODAX(0, sizeof out, out, 1, 0), 28);
  const ConvMap *m = reinterpret_cast<const ConvMap *>(out);
  EXPECT_EQ(m->maplen, 28);
  const ConvBlk2 *b = reinterpret_cast<const ConvBlk2 *>(m + 1);
  EXPECT_EQ(b[0].len, 4);
  EXPECT_EQ(b[0].kind, 0x50);
  EXPECT_EQ(b[0].repcnt, 1);
  EXPECT_EQ(b[1].len, 10);
  EXPECT_EQ(b[1].kind, 0x90);
  EXPECT_EQ(b[1].repcnt, 0);
  // Too small for the widened form: the server sends what fits and the
  // size it has; the size needed comes back.
  Bytes part = Reply(3767, 0, Bytes(map.begin(), map.begin() + 20));
  put32(part, 16 + 16, 24, false);
  pipe.replies.push_back(part);
  EXPECT_EQ(GETDODAX(0, 20, out, 1, 0), 28) << g->suerr_cod;
}

}  // namespace
