// The call routines in the process: the head they fill, checksums both
// ways, unsupported codes, and where a call runs by rule and instance.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "vxcblocl.h"

#include "vexel/vxcbstdr.h"

namespace {

struct Conn {
  std::unique_ptr<VX_INIT> conn{new VX_INIT()};
  Conn() {
    memset(conn.get(), 0, sizeof *conn);
    conn->a_instance = -1;
  }
};

CONFFILE rule(bool rpc, bool crc) {
  CONFFILE r;
  memset(&r, 0, sizeof r);
  r.opt.rpc = rpc ? 1 : 0;
  r.opt.rpccrc = crc ? 1 : 0;
  return r;
}

TEST(VxcbLocal, AVersionRequestInTheProcess) {
  struct Case {
    const char *what;
    bool rpc, crc;
  };
  // The rule's remote mode off runs the call here; with checksums the
  // reply's checksum is checked as well.
  const Case kCases[] = {{"plain", false, false}, {"checksums", true, true}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    Conn k;
    CONFFILE r = rule(c.rpc, c.crc);
    VX_VERSION_INPUT in;
    memset(&in, 0xEE, sizeof in);  // the call zeroes the head itself
    VX_VERSION_OUTPUT out;
    memset(&out, 0xEE, sizeof out);
    int32_t status = -1;
    VXL_CALL(VXFN_VERSION, &status, k.conn.get(), &in, sizeof in, &out, sizeof out, &r, nullptr);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(k.conn->err.logical, 0);
    EXPECT_EQ(in.structver, vxcbStructverID());  // the client's own
    EXPECT_EQ(in.do_checksum, c.crc ? 'y' : 'n');
    EXPECT_EQ(out.hdr.backlen, 68);
    EXPECT_EQ(out.compatid, 34);
    EXPECT_STREQ(out.version, "3.0.2.954-230625");
    if (c.crc) {
      EXPECT_EQ(out.hdr.checksum, vxs_checksum(&out, 68));
    }
  }
}

TEST(VxcbLocal, UnknownCodesAndShortBlocksFail) {
  struct Case {
    uint8_t function;
    int32_t l_request, l_reply;
    int16_t logical;
  };
  const Case kCases[] = {
      {0, 64, 64, 17}, {19, 64, 64, 17},  // unsupported, in a 32-byte reply
      {VXFN_VERSION, 63, 68, 2},          // no whole head
      {VXFN_VERSION, 64, 31, 2},          // no room for the reply's head
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.function));
    Conn k;
    CONFFILE r = rule(false, false);
    std::vector<unsigned char> in(200, 0), out(200, 0xEE);
    int32_t status = -1;
    VX_CALL(c.function, &status, k.conn.get(), in.data(), c.l_request, out.data(), c.l_reply, &r, nullptr);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(k.conn->err.logical, c.logical);
    if (c.logical == 17) {
      VX_OUTPUT h;
      memcpy(&h, out.data(), sizeof h);
      EXPECT_EQ(h.backlen, 32);
    }
  }
}

TEST(VxcbLocal, ACallWithoutAServerFailsAsAnInterfaceError) {
  // Remote mode (the default) with no instance behind it: the transport's
  // failure is logical 19.
  Conn k;
  CONFFILE r = rule(true, false);
  VX_VERSION_INPUT in;
  VX_VERSION_OUTPUT out;
  int32_t status = -1;
  VX_CALL(VXFN_VERSION, &status, k.conn.get(), &in, sizeof in, &out, sizeof out, &r, nullptr);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(k.conn->err.logical, 19);
}

TEST(VxcbLocal, GetBitSetting) {
  struct Case {
    int32_t word;
    int8_t setting;
    bool with_mode;
    int32_t mode, want;
  };
  const Case kCases[] = {
      {0, 1, false, 0, 0x10},             // on
      {0x11, 0, false, 0, 0x01},          // off
      {0, int8_t(0x80), true, 0x10, 0x10},  // default: the mode word's bit
      {0x10, int8_t(0x80), true, 0, 0},
      {0, int8_t(0x81), false, 0, 0x10},  // a default without a mode word: its low bits
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(testing::Message() << c.word << " " << int(c.setting));
    EXPECT_EQ(GetBitSetting(c.word, c.setting, c.with_mode ? &c.mode : nullptr, 0x10), c.want);
  }
}

}  // namespace
