// The interface's remote procedure (function 8390) through the engine
// client alone: the request block runs on the server through the
// interface's dispatcher, its log lines come back as messages, and the
// header's numbers travel in the server's byte order.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "standin_testlib.h"
#include "vexel/vxappx.h"
#include "vexel/vxcbblk.h"
#include "vexel/vxgvars.h"

namespace {

using standin_test::StandIn;

constexpr int16_t kRpcCall = 8390;

// A version request of structure version sv, the checksum set when check
// is on (and spoilt when bad); logged lines are asked for with log.
std::vector<unsigned char> version_request(int32_t sv, bool check = false, bool bad = false, bool log = false,
                                           uint8_t byteswap = 0) {
  std::vector<unsigned char> b(sizeof(VX_VERSION_INPUT), 0);
  VX_INPUT h{};
  h.structver = sv;
  h.do_checksum = check ? 'y' : 'n';
  h.byteswap = byteswap;
  h.function = VXFN_VERSION;
  if (log) {
    h.logevents = 0x7F;
    h.logerrorevents = 0x7FFFFFFF;
    h.logfile = 1;  // only tells the server that the call is logged
  }
  memcpy(b.data(), &h, sizeof h);
  if (check) {
    int32_t sum = vxs_checksum(b.data() + 32, static_cast<int32_t>(b.size()) - 32) + (bad ? 1 : 0);
    memcpy(b.data() + offsetof(VX_INPUT, checksum), &sum, 4);
  }
  return b;
}

// The header of the remote procedure as the interface fills it.
void header(std::vector<unsigned char> &req, int32_t room, bool messages) {
  int32_t w[8] = {1, messages ? 1 : 0, 0, 0, 0, 0, static_cast<int32_t>(req.size()) - 32, room};
  memcpy(req.data(), w, sizeof w);
}

struct Call {
  int16_t err;
  int32_t result;
  std::vector<unsigned char> reply;
};

Call call(std::vector<unsigned char> req, int32_t room, bool messages = false) {
  header(req, room, messages);
  Call c;
  c.reply.assign(static_cast<size_t>(room), 0xEE);
  c.result = 0;
  c.err = vexel(kRpcCall, 0, req.data(), &c.result, c.reply.data(), nullptr, 0);
  return c;
}

class Rpc : public ::testing::Test {
 protected:
  void logon(std::vector<std::string> extra = {}) {
    s_ = std::make_unique<StandIn>(std::move(extra));
    name_ = s_->name();
    ASSERT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", name_.c_str()), 0);
  }
  void TearDown() override {
    STPUSR();
    vxThrdTerm();
  }
  std::unique_ptr<StandIn> s_;
  std::string name_;
};

TEST_F(Rpc, AVersionRequestRunsOnTheServer) {
  logon();
  struct Case {
    int32_t client, agreed;
  };
  const Case kCases[] = {{9, 9}, {0x07FFFFFF, 0x027FFFFF}};
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.client);
    Call c = call(version_request(k.client), 68);
    ASSERT_EQ(c.err, 0);
    EXPECT_EQ(c.result, 1);
    VX_VERSION_OUTPUT v;
    memcpy(&v, c.reply.data(), sizeof v);
    EXPECT_EQ(v.hdr.backlen, 68);
    EXPECT_EQ(v.hdr.err.logical, 0);
    EXPECT_EQ(v.hdr.structver, k.agreed);
    EXPECT_EQ(v.compatid, 34);
    EXPECT_STREQ(v.version, "3.0.2.954-230625");
  }
  // Too little room for the answer: the head alone says so, and the
  // server serves on.
  Call s = call(version_request(9), 67);
  ASSERT_EQ(s.err, 0);
  EXPECT_EQ(s.result, 0);
  VX_OUTPUT h;
  memcpy(&h, s.reply.data(), sizeof h);
  EXPECT_EQ(h.err.logical, 2);
  EXPECT_EQ(h.backlen, 32);
  EXPECT_EQ(call(version_request(9), 68).result, 1);
}

std::vector<std::string> *g_lines = nullptr;
int32_t g_answer = 0;
int32_t collect(const char *line) {
  if (g_lines) g_lines->push_back(line);
  return g_answer;
}

TEST_F(Rpc, LinesTheServerLogsComeBackAsMessages) {
  logon();
  vxgvars *gv = vxThrdGet();
  ASSERT_NE(gv, nullptr);
  for (int32_t answer : {0, 1}) {
    SCOPED_TRACE(answer);
    std::vector<std::string> lines;
    g_lines = &lines, g_answer = answer;
    gv->skobmsgcbfnc = reinterpret_cast<void *>(&collect);
    // A request whose checksum is off: the dispatcher refuses it and logs
    // the refusal.
    Call c = call(version_request(9, true, true, true), 68, true);
    gv->skobmsgcbfnc = nullptr;
    g_lines = nullptr;
    ASSERT_EQ(c.err, 0);
    EXPECT_EQ(c.result, 0);
    VX_OUTPUT h;
    memcpy(&h, c.reply.data(), sizeof h);
    EXPECT_EQ(h.err.logical, 2);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("RPC CRC failed"), std::string::npos) << lines[0];
  }
  // Without the header's flag no line travels, and a good request runs.
  EXPECT_EQ(call(version_request(9, true), 68).result, 1);
}

int32_t die(const char *) {
  kill(getpid(), SIGKILL);  // the client dies while the server waits for its answer
  return 0;
}

TEST_F(Rpc, AClientKilledDuringItsRequestLeavesTheServerServingOthers) {
  s_ = std::make_unique<StandIn>();
  name_ = s_->name();
  pid_t child = fork();
  if (child == 0) {
    if (INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", name_.c_str()) != 0) _exit(2);
    vxgvars *gv = vxThrdGet();
    if (!gv) _exit(3);
    gv->skobmsgcbfnc = reinterpret_cast<void *>(&die);
    call(version_request(9, true, true, true), 68, true);
    _exit(4);  // not reached: the first line kills it
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_TRUE(s_->alive());
  ASSERT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", name_.c_str()), 0);
  EXPECT_EQ(call(version_request(9), 68).result, 1);
}

TEST_F(Rpc, AServerOfTheOtherByteOrderAnswersInItsOwn) {
  logon({"--flavour", "1"});
  Call c = call(version_request(9, true, false, false, 1), 68);
  ASSERT_EQ(c.err, 0);
  EXPECT_EQ(c.result, 1);
  const int32_t sum = vxs_checksum(c.reply.data(), 68);
  vxs_swap(VXFN_VERSION, c.reply.data(), 0);
  VX_VERSION_OUTPUT v;
  memcpy(&v, c.reply.data(), sizeof v);
  EXPECT_EQ(v.hdr.backlen, 68);
  EXPECT_EQ(v.hdr.structver, 9);
  EXPECT_EQ(v.compatid, 34);
  EXPECT_STREQ(v.version, "3.0.2.954-230625");
  // The sum is the server's over the bytes as they travel, in its order.
  EXPECT_EQ(static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(v.hdr.checksum))), sum);
}

// A client of the other byte order (most significant byte first) on a
// server of ours: its block comes in its order, summed as it sent it, and
// is turned before it runs; the reply comes in the server's order. A block
// spoilt on the way is refused with logical 2.
TEST_F(Rpc, AClientOfTheOtherByteOrderIsServedInTheServersOrder) {
  logon();
  for (bool bad : {false, true}) {
    SCOPED_TRACE(bad ? "spoilt" : "whole");
    std::vector<unsigned char> req = version_request(9, false, false, false, 1);
    req[offsetof(VX_INPUT, do_checksum)] = 'y';
    for (size_t at : {offsetof(VX_INPUT, structver), offsetof(VX_INPUT, logerrorevents),
                      offsetof(VX_INPUT, logdebugevents)})
      std::reverse(req.begin() + static_cast<std::ptrdiff_t>(at), req.begin() + static_cast<std::ptrdiff_t>(at) + 4);
    const uint32_t sum = static_cast<uint32_t>(vxs_checksum(req.data() + 32, static_cast<int32_t>(req.size()) - 32)) +
                         (bad ? 1 : 0);
    for (int i = 0; i < 4; ++i) req[offsetof(VX_INPUT, checksum) + i] = static_cast<unsigned char>(sum >> (24 - 8 * i));
    Call c = call(req, 68);
    ASSERT_EQ(c.err, 0);
    EXPECT_EQ(c.result, bad ? 0 : 1);
    VX_VERSION_OUTPUT v;
    memcpy(&v, c.reply.data(), sizeof v);
    EXPECT_EQ(v.hdr.err.logical, bad ? 2 : 0);
    EXPECT_EQ(v.hdr.backlen, bad ? 32 : 68);
    if (bad) continue;  // the head alone, before any operation ran
    EXPECT_EQ(v.hdr.structver, 9);
    EXPECT_EQ(v.hdr.checksum, vxs_checksum(c.reply.data(), v.hdr.backlen));
    EXPECT_EQ(v.compatid, 34);
  }
}

}  // namespace
