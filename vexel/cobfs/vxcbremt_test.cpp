// The dispatcher of request blocks in the process: refusals, the version
// exchange, checksums both ways and shared request and reply buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "vexel/vxcbblk.h"

namespace {

struct Outcome {
  std::vector<unsigned char> reply;
  int32_t result;
  int32_t len;
  VX_OUTPUT head() const {
    VX_OUTPUT h;
    memcpy(&h, reply.data(), sizeof h);
    return h;
  }
};

// A request of l bytes (at least a head) for function with structure
// version sv, its checksum set when check is on.
std::vector<unsigned char> request(uint8_t function, int32_t sv, size_t l = sizeof(VX_INPUT), bool check = false) {
  std::vector<unsigned char> b(l, 0);
  VX_INPUT h{};
  h.structver = sv;
  h.do_checksum = check ? 'y' : 'n';
  h.function = function;
  memcpy(b.data(), &h, sizeof h);
  if (check) {
    const int32_t sum = vxs_checksum(b.data() + 32, static_cast<int32_t>(l) - 32);
    memcpy(b.data() + offsetof(VX_INPUT, checksum), &sum, 4);
  }
  return b;
}

Outcome run(std::vector<unsigned char> req, int32_t room, int32_t remote = 0) {
  Outcome r;
  r.reply.assign(static_cast<size_t>(room), 0xEE);
  r.len = -1;
  r.result = vxs_remote(req.data(), static_cast<int32_t>(req.size()), r.reply.data(), room, &r.len, remote);
  return r;
}

TEST(VxcbRemote, UnknownFunctionCodesAnswerUnsupported) {
  for (int remote : {0, 1})
    for (int function : {0, 19, 255}) {
      SCOPED_TRACE(testing::Message() << "function " << function << " remote " << remote);
      const Outcome r = run(request(static_cast<uint8_t>(function), 9), 200, remote);
      EXPECT_EQ(r.result, 0);
      EXPECT_EQ(r.len, 32);
      EXPECT_EQ(r.head().backlen, 32);
      EXPECT_EQ(r.head().err.logical, 17);
      EXPECT_EQ(r.head().structver, 9);  // the request's, as the operation left it 0
    }
}

TEST(VxcbRemote, VersionAgreesOnTheStructureVersion) {
  struct Case {
    int32_t client, agreed;
  };
  // A plain level comes back as it is; feature bits are cut to ours.
  const Case kCases[] = {{9, 9}, {1, 1}, {0x07FFFFFF, 0x027FFFFF}, {0x00002000, 0x00002000}, {0x4000FFFF, 0xFFFF}};
  for (int remote : {0, 1})
    for (const Case &c : kCases) {
      SCOPED_TRACE(testing::Message() << std::hex << c.client << " remote " << remote);
      const Outcome r = run(request(VXFN_VERSION, c.client), 68, remote);
      ASSERT_EQ(r.result, 1);
      ASSERT_EQ(r.len, 68);
      VX_VERSION_OUTPUT v;
      memcpy(&v, r.reply.data(), sizeof v);
      EXPECT_EQ(v.hdr.err.logical, 0);
      EXPECT_EQ(v.hdr.backlen, 68);
      EXPECT_EQ(v.hdr.structver, c.agreed);
      EXPECT_EQ(v.compatid, 34);
      EXPECT_STREQ(v.version, "3.0.2.954-230625");
      for (size_t i = strlen(v.version); i < sizeof v.version; ++i) EXPECT_EQ(v.version[i], 0);
    }
}

TEST(VxcbRemote, VersionWantsSixtyEightBytesOfRoom) {
  const Outcome r = run(request(VXFN_VERSION, 9), 67);
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.len, 32);
  EXPECT_EQ(r.head().backlen, 32);
  EXPECT_EQ(r.head().err.logical, 2);  // the failure is visible in the reply too
}

TEST(VxcbRemote, ChecksumsGuardRequestAndReply) {
  // A request longer than its head so that byte 100 is inside it.
  const std::vector<unsigned char> good = request(VXFN_VERSION, 9, 128, true);
  const Outcome ok = run(good, 68);
  ASSERT_EQ(ok.result, 1);
  EXPECT_EQ(ok.head().checksum, vxs_checksum(ok.reply.data(), ok.len));

  struct Case {
    size_t byte;
    bool refused;
  };
  // The last byte is outside the sum; the first 32 bytes (the transport's
  // header) and the checksum word itself are outside the request's sum.
  const Case kCases[] = {{100, true}, {36, true}, {42, true} /* the function code */, {127, false}, {5, false}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(testing::Message() << "byte " << c.byte);
    std::vector<unsigned char> bad = good;
    bad[c.byte] ^= 0x01;
    const Outcome r = run(bad, 68);
    if (c.refused) {
      EXPECT_EQ(r.result, 0);
      EXPECT_EQ(r.len, 32);
      EXPECT_EQ(r.head().err.logical, 2);
      EXPECT_EQ(r.head().err.vexel, 0);
      EXPECT_EQ(r.head().checksum, vxs_checksum(r.reply.data(), 32));
    } else {
      EXPECT_EQ(r.result, 1);
    }
  }
}

TEST(VxcbRemote, ShortRequestsAndRoomsAreRefused) {
  struct Case {
    size_t l_input;
    int32_t room;
    int16_t logical;  // -1: nothing written
  };
  const Case kCases[] = {
      {40, 68, 2},   // shorter than the request head
      {0, 68, 2},    // empty
      {64, 31, -1},  // no room even for the reply head
  };
  for (int remote : {0, 1})
    for (const Case &c : kCases) {
      SCOPED_TRACE(testing::Message() << c.l_input << " bytes, room " << c.room << " remote " << remote);
      std::vector<unsigned char> req = request(VXFN_VERSION, 9);
      req.resize(c.l_input);
      const Outcome r = run(req, c.room, remote);
      EXPECT_EQ(r.result, 0);
      if (c.logical < 0) {
        EXPECT_EQ(r.len, 0);
        for (unsigned char b : r.reply) EXPECT_EQ(b, 0xEE);
      } else {
        EXPECT_EQ(r.len, 32);
        EXPECT_EQ(r.head().err.logical, c.logical);
      }
    }
}

// From another process request and reply may share one buffer; the reply
// room past the reply is cleared.
TEST(VxcbRemote, RemoteRequestsMayShareTheReplyBuffer) {
  std::vector<unsigned char> buf = request(VXFN_VERSION, 0x07FFFFFF, 96);
  buf.resize(200, 0xEE);
  int32_t len = -1;
  ASSERT_EQ(vxs_remote(buf.data(), 96, buf.data(), 200, &len, 1), 1);
  ASSERT_EQ(len, 68);
  VX_VERSION_OUTPUT v;
  memcpy(&v, buf.data(), sizeof v);
  EXPECT_EQ(v.hdr.structver, 0x027FFFFF);
  EXPECT_STREQ(v.version, "3.0.2.954-230625");
  for (size_t i = 68; i < buf.size(); ++i) EXPECT_EQ(buf[i], 0) << i;
}

}  // namespace
