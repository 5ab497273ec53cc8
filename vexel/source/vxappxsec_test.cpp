// SECURITY messages and CREDATX8's create block as they are packed for
// the server: byte order by mode, the wrapped (encrypted) modes, the
// version the security-file modes need, and the caller's buffer left as
// it was.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "vexel/vxatrd.h"
#include "vexel/vxsec.h"

extern "C" {
#include "internal/vxappx.h"
}

namespace {

using Bytes = std::vector<unsigned char>;

class VxSecPack : public ::testing::Test {
 protected:
  void SetUp() override {
    g = vxThrdGet();
    ASSERT_NE(g, nullptr);
    g->svxsrvver = -12;
    g->svxsrbytatr |= 0x8;  // the server reads wrapped data
    g->svxhugflg = 1;
  }
  void TearDown() override { vxThrdTerm(); }
  // The bytes sent for mode m with msg, and the packer's result.
  int16_t Pack(int16_t m, Bytes &msg, Bytes &sent, bool other_order) {
    g->svxsflvr[0] = other_order ? 1 : 0;
    reqpb pb;
    std::memset(&pb, 0, sizeof pb);
    pb.pbfn = 9294, pb.pbmd = m, pb.pbsz = (int32_t)msg.size();
    vxpieces pc;
    std::memset(&pc, 0, sizeof pc);
    int16_t e = vx_pack_security(g, &pb, msg.data(), &pc);
    if (!e) {
      sent.assign(pc.ref[0], pc.ref[0] + pc.len[0]);
      if (pb.pbsz != pc.len[0]) sent.clear();  // the length word must follow the wrapping
    }
    free(pc.scratch);
    return e;
  }
  vxgvars *g = nullptr;
};

Bytes text(const char *t, std::initializer_list<unsigned char> after = {}) {
  Bytes b(t, t + std::strlen(t) + 1);
  b.insert(b.end(), after);
  return b;
}

TEST_F(VxSecPack, EachModeIsTurnedAsItsLayoutSays) {
  struct Case {
    int16_t mode;
    Bytes msg, other;  // what travels to a server of the other order
  };
  Bytes m14 = {1, 0, 0, 0, 2, 0, 0, 0, 'B', 0};
  Bytes m21 = {5, 0, 0, 0, 'G', 0};
  const Case kCases[] = {
      {3, {0, 0x3E, 0x84, 0, 0}, {0, 0, 0, 0x84, 0x3E}},
      {4, text("", {'O', 0}), text("", {'O', 0})},
      {7, {1, 2, 3, 4, 5}, {5, 4, 3, 2, 1}},
      {14, m14, {0, 0, 0, 1, 0, 0, 0, 2, 'B', 0}},
      {18, text("BOB", {1, 0, 0, 0, 4, 0, 0, 0}), text("BOB", {0, 0, 0, 1, 0, 0, 0, 4})},
      {21, m21, {0, 0, 0, 5, 'G', 0}},
      {25, text("BOB", {9, 0, 0, 0}), text("BOB", {0, 0, 0, 9})},
      {26, text("G", {0, 1, 0, 0}), text("G", {0, 0, 1, 0})},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.mode);
    for (bool other : {false, true}) {
      Bytes msg = c.msg, sent;
      ASSERT_EQ(Pack(c.mode, msg, sent, other), 0);
      EXPECT_EQ(sent, other ? c.other : c.msg);
      EXPECT_EQ(msg, c.msg);  // the caller's buffer stays as it was
    }
  }
}

TEST_F(VxSecPack, PasswordModesTravelWrappedAndShortMessagesAreRefused) {
  for (int16_t m : {1, 13, 17, 24, 27}) {
    SCOPED_TRACE(m);
    Bytes msg(m == 13 ? 410 : 20, 'p'), sent;
    ASSERT_EQ(Pack(m, msg, sent, false), 0);
    ASSERT_EQ(sent.size(), 49 + 16 * ((msg.size() + 15) / 16));
    EXPECT_EQ(sent[0], 2);  // encrypted
    EXPECT_EQ(std::string(sent.begin(), sent.end()).find("pppp"), std::string::npos);
  }
  // The other order: a message with no room for the numbers its mode
  // turns is refused before anything is read past it.
  struct Case {
    int16_t mode;
    Bytes msg;
  };
  const Case kShort[] = {{13, Bytes(300, 0)}, {14, {1, 2, 3}}, {18, text("BOB", {1, 2})},
                         {19, Bytes(60, 0)}, {25, {'B', 'O', 'B'}}, {20, Bytes(10, 0)}};
  for (const Case &c : kShort) {
    SCOPED_TRACE(c.mode);
    Bytes msg = c.msg, sent;
    EXPECT_EQ(Pack(c.mode, msg, sent, true), 749);
    EXPECT_EQ(Pack(c.mode, msg, sent, false), 0);  // our order: sent as given
  }
}

TEST_F(VxSecPack, SecurityFileModesNeedVersionNine) {
  g->svxsrvver = -8;
  for (int16_t m = 1; m <= 27; m++) {
    SCOPED_TRACE(m);
    Bytes msg(420, 0), sent;
    g->sisam_err = 0;
    int16_t e = Pack(m, msg, sent, false);
    EXPECT_EQ(e, m >= 13 && m <= 23 ? 925 : 0);
    if (e) {
      EXPECT_EQ(g->sisam_err, 925);
    }
  }
}

TEST_F(VxSecPack, CreateBlockTurnedAndWrapped) {
  creblk b;
  std::memset(&b, 0, sizeof b);
  b.length = 0x0102, b.filemode = 514, b.permmask = 0x843E;
  b.xcreblk.x8mode = 0x10000;
  std::strcpy(b.filename, "host.sup");
  creblk keep = b;
  vxpieces pc;
  std::memset(&pc, 0, sizeof pc);
  g->svxsflvr[0] = 1;
  ASSERT_EQ(vx_pack_creblk(g, &b, &pc), 0);
  ASSERT_EQ(pc.len[0], 381);
  const unsigned char *p = pc.ref[0] + 1;
  EXPECT_EQ(pc.ref[0][0], 1);  // no password: plain
  EXPECT_EQ(p[0], 1);
  EXPECT_EQ(p[1], 2);
  EXPECT_EQ(p[4], 514 >> 8);
  EXPECT_EQ(p[12], 0);
  EXPECT_EQ(p[15], 0x3E);
  EXPECT_EQ(p[316 + 1], 1);  // x8mode 0x10000 most significant byte first
  EXPECT_EQ(std::string((const char *)p + 58), "host.sup");
  EXPECT_EQ(std::memcmp(&b, &keep, sizeof b), 0);
  free(pc.scratch);

  std::strcpy(b.fileword, "fpw");
  std::memset(&pc, 0, sizeof pc);
  ASSERT_EQ(vx_pack_creblk(g, &b, &pc), 0);
  EXPECT_EQ(pc.ref[0][0], 2);  // a password: encrypted
  free(pc.scratch);

  // Without the long block form only the default extended block goes.
  g->svxhugflg = 0;
  b.xcreblk.x8mode = 2;
  std::memset(&pc, 0, sizeof pc);
  EXPECT_EQ(vx_pack_creblk(g, &b, &pc), 454);
  EXPECT_EQ(vx_pack_creblk(g, nullptr, &pc), 540);
}

}  // namespace
