// Request and reply blocks: the message layout in both forms, byte order,
// checksums, overflow past the buffer, the kinds refused before sending,
// reply conversion, the high word, the growth of the file tables and the
// local server that takes blocks in place of messages.
#include "vexel/vxatrd.h"
#include "vexel/vxblock.h"
#include "vexel/vxifil.h"

#include <gtest/gtest.h>

#include "vxtestpipe.h"

extern "C" {
#include "internal/vxappx.h"  // vx_exchange
}

#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

using namespace vxtest;

class VxBlocks : public ::testing::Test {
 protected:
  void SetUp() override {
    pipe_now = &pipe;
    g = vxThrdGet();
    ASSERT_NE(g, nullptr);
    std::memset(&q, 0, sizeof q);
    q.lcommcmds = &kPipeOps;
    q.lhdl = 1;
    q.lsize = 4096;
    buf.assign(4096, 0);
    g->svxlqmsg = &q;
    g->svxusrbuf = buf.data();
    g->svxusrlen = 4096;
    g->svxsrvlen = 1 << 20;
    Form(true);
  }
  void TearDown() override {
    free(g->shlocl);
    free(g->shauxl);
    g->shlocl = g->shauxl = nullptr;
    vxThrdTerm();
  }
  void Form(bool huge, int opts = 0) {
    g->svxhugflg = huge;
    g->svxreqsiz = huge ? 48 : 24, g->svxrspsiz = huge ? 56 : 32;
    g->svxinpoff = huge ? 64 : 40, g->svxoutoff = huge ? 72 : 48;
    g->svxsrvopt = opts | (huge ? 0x40 : 0);
  }
  reqpb Req(int16_t fn, int32_t pbsz = 0, int32_t pbol = 0) {
    reqpb pb;
    std::memset(&pb, 0, sizeof pb);
    pb.pbfn = fn, pb.pbfl = -1, pb.pbsz = pbsz, pb.pbol = pbol, pb.pbfl32 = 7;
    pb.pbna = vxfunc[fn & 0xff].numarg;
    return pb;
  }
  // A VXUSERX block: the input buffer's address, the lengths of the
  // control text (which follows) and of the input.
  static Bytes UserBlock(const std::string &ctl, const std::string &in) {
    Bytes blk(16 + ctl.size() + 1, 0);
    const char *inp = in.c_str();
    std::memcpy(blk.data(), &inp, sizeof inp);
    put32(blk, 8, (uint32_t)ctl.size(), false);
    put32(blk, 12, (uint32_t)in.size(), false);
    std::memcpy(&blk[16], ctl.c_str(), ctl.size() + 1);
    return blk;
  }
  // A reply message: header, block, data; the block fields in the
  // server's order.
  Bytes Reply(int16_t fn, int16_t err, const Bytes &data, bool big = false, uint32_t attr = 0,
              int32_t r3 = 0, int32_t lg2 = 0) {
    size_t off = g->svxoutoff;
    Bytes m(off + data.size(), 0);
    put16(m, 16, (uint16_t)fn, big);
    put32(m, 16 + 16, (uint32_t)data.size(), big);
    put32(m, 16 + 12, (uint32_t)r3, big);
    put16(m, 16 + 22, (uint16_t)err, big);
    put32(m, 16 + 28, attr, big);
    if (g->svxhugflg) put32(m, 16 + 32, (uint32_t)lg2, big);
    if (g->svxhugflg && (g->svxsrvopt & 0x80)) {
      uint32_t s = 0;
      for (int i = 0; i < 22; i++) s += le16(m, 16 + 2 * i);  // client order: only when !big
      put32(m, 16 + 44, s ? s : 0x12345678u, big);
    }
    std::copy(data.begin(), data.end(), m.begin() + off);
    return m;
  }
  Pipe pipe;
  vxgvars *g = nullptr;
  lqmsg q;
  Bytes buf;
};

TEST(VxByteOrder, PrimitivesAndFieldRules) {
  unsigned char b[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  revbyt(b, 2);
  EXPECT_EQ(std::memcmp(b, "\2\1\4\3\5\6\7\10", 8), 0);
  revbyt(b, 2);
  revwrd(b, 2);
  EXPECT_EQ(std::memcmp(b, "\3\4\1\2\7\10\5\6", 8), 0);
  revwrd(b, 2);
  revlng(b, 2);
  EXPECT_EQ(std::memcmp(b, "\4\3\2\1\10\7\6\5", 8), 0);

  struct Len {
    int ft, fl, want;
  } lens[] = {{0, 12, 12}, {8, 0, 1}, {48, 0, 4}, {96, 0, 8}, {104, 0, 19}, {143, 0, 8},
              {257, 0, 8}, {258, 0, 4}, {259, 0, 0}, {260, 0, -749}, {106, 0, -432},
              {177, 0, -432}, {193, 0, -432}, {150, 0, 0}, {224, 0, 0}, {232, 0, 8}, {240, 0, 0}};
  for (const Len &c : lens) EXPECT_EQ(dodaflen(c.ft, c.fl), c.want) << c.ft;

  struct Gap {
    int align, kind;
    uintptr_t adr;
    uint32_t want;
  } gaps[] = {{8, 257, 3, 5}, {8, 258, 3, 1}, {8, 259, 3, 0}, {8, 260, 3, 0},
              {8, 4, 3, 5},   {2, 4, 3, 1},   {8, 2, 3, 0},   {8, 1, 3, 1}, {8, 6, 3, 6}, {1, 4, 3, 0}};
  for (const Gap &c : gaps) EXPECT_EQ(vxadjadr(c.align, c.kind, c.adr), c.want) << c.kind;

  unsigned char f[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(vxadjfld(257, f, 0), 1);  // 8 bytes reversed
  EXPECT_EQ(std::memcmp(f, "\10\7\6\5\4\3\2\1", 8), 0);
  EXPECT_EQ(vxadjfld(0, f, 4), 0);
  unsigned char s[4] = {1, 2, 3, 4};
  EXPECT_EQ(vxadjfld(180, s, 4), 1);  // two-byte characters: each unit swapped
  EXPECT_EQ(std::memcmp(s, "\2\1\4\3", 4), 0);
  unsigned char pfx[4] = {1, 2, 3, 4};
  EXPECT_EQ(vxadjfld(104, pfx, 40), 1);  // a 2-byte length prefix only
  EXPECT_EQ(std::memcmp(pfx, "\2\1\3\4", 4), 0);
}

TEST(VxByteOrder, ChecksumOfAZeroSumIsTheMarker) {
  unsigned char blk[56] = {};
  EXPECT_EQ(vxcomsum(blk, 1), 0);
  EXPECT_EQ(blk[36] | blk[37] << 8 | blk[38] << 16 | (uint32_t)blk[39] << 24, 0x12345678u);
  EXPECT_EQ(vxcomchk(blk, 1), 0);
  blk[0] = 1;
  EXPECT_EQ(vxcomchk(blk, 1), 2);
  vxcomsum(blk, 0);
  EXPECT_EQ(vxcomchk(blk, 0), 0);
}

TEST_F(VxBlocks, ShortAndLongFormsLayTheMessageOut) {
  const char *node = "nodeA";
  for (bool huge : {false, true}) {
    SCOPED_TRACE(huge);
    Form(huge, 0x80);
    pipe.sent.clear();
    reqpb pb = Req(115 | 0x2000);
    ASSERT_EQ(sndblk(nullptr, &pb, (void *)node, 0, g), 0);
    ASSERT_EQ(pipe.sent.size(), 1u);
    const Bytes &m = pipe.sent[0];
    size_t blk = huge ? 48 : 24, data = huge ? 64 : 40;
    ASSERT_EQ(m.size(), data + 6);
    EXPECT_EQ(le32(m, 0), blk);
    EXPECT_EQ(le32(m, 4), 6u);
    EXPECT_EQ(le32(m, 8), 0u);
    EXPECT_EQ(le16(m, 16), 115 | 0x2000);
    EXPECT_EQ((int16_t)le16(m, 18), -1);
    EXPECT_EQ(std::string((const char *)&m[data]), "nodeA");
    if (huge) {
      EXPECT_EQ(le32(m, 16 + 40), 7u);  // pbfl32
      Bytes b(m.begin() + 16, m.begin() + 64);
      EXPECT_EQ(vxcomchk(b.data(), 1), 0);
    }
  }
}

TEST_F(VxBlocks, TheOtherByteOrderTurnsNumbersAndGivesTheCallerItsBlockBack) {
  g->svxsflvr[0] = 1;
  unsigned char lb[372] = {};
  lb[0] = 0x10;                                 // files (16-bit)
  lb[12] = 0x23, lb[13] = 0x01;                 // files32 = 0x123
  std::memcpy(lb + 16, "alice", 5);
  Bytes before(lb, lb + 372);
  reqpb pb = Req(111 | 0x3000);
  pb.pblg = 0x01020304;
  ASSERT_EQ(sndblk(nullptr, &pb, lb, 0, g), 0);
  const Bytes &m = pipe.sent.at(0);
  EXPECT_EQ(be32(m, 0), 48u);
  EXPECT_EQ(be32(m, 4), 372u);
  EXPECT_EQ(m[16], 0x30);  // pbfn high byte first
  EXPECT_EQ(m[17], 0x6f);
  EXPECT_EQ(be32(m, 16 + 4), 0x01020304u);
  EXPECT_EQ(be32(m, 16 + 40), 7u);
  EXPECT_EQ(m[64 + 0], 0x00);
  EXPECT_EQ(m[64 + 1], 0x10);
  EXPECT_EQ(be32(m, 64 + 12), 0x123u);
  EXPECT_EQ(std::string((const char *)&m[64 + 16]), "alice");
  EXPECT_EQ(Bytes(lb, lb + 372), before);
  // Before the server's flavour is known nothing is turned.
  g->svxsflvr[0] = 0;
  ASSERT_EQ(sndblk(nullptr, &pb, lb, 0, g), 0);
  EXPECT_EQ(le32(pipe.sent.at(1), 4), 372u);
}

TEST_F(VxBlocks, OnlyWhatPassesTheBufferComesFromTheCallersMemory) {
  q.lsize = 256;
  g->svxusrlen = 256;
  Form(true);
  for (int extra : {0, 1}) {
    SCOPED_TRACE(extra);
    pipe.sent.clear();
    int32_t n = 256 - 64 + extra;  // exactly the capacity, then one byte more
    Bytes data(n, 'x');
    data.back() = 'z';
    reqpb pb = Req(79 | 0x2600, n);  // SYSLOG: pbsz bytes
    ASSERT_EQ(sndblk(nullptr, &pb, data.data(), 0, g), 0);
    const Bytes &m = pipe.sent.at(0);
    ASSERT_EQ(m.size(), 256u + extra);
    EXPECT_EQ(m.back(), 'z');
  }
  // VXUSERX: the control text and the input buffer form one segment; both
  // pass the buffer and travel whole.
  std::string ctl(300, 'c'), in(50, 'i');
  Bytes blk = UserBlock(ctl, in);
  reqpb pb = Req(176 | 0x2600, 0, 100);
  pipe.sent.clear();
  ASSERT_EQ(sndblk(nullptr, &pb, blk.data(), 0, g), 0);
  const Bytes &m = pipe.sent.at(0);
  ASSERT_EQ(m.size(), 64 + 8 + ctl.size() + 1 + in.size());
  EXPECT_EQ(le32(m, 4), 8 + ctl.size() + 1 + in.size());
  EXPECT_EQ(le32(m, 8), 0u);
  EXPECT_EQ(std::string((const char *)&m[72]), ctl);
  EXPECT_EQ(std::string(m.end() - 50, m.end()), in);
}

TEST_F(VxBlocks, KindsNotBuiltAreRefusedBeforeSending) {
  unsigned char rec[64] = {};
  const int16_t codes[] = {167 /* kind 30 */, 9951 /* VXHIST */,
                           4022 /* GETIFILX */, 219 | 0x2000 /* kind 42 */, 229 /* kind 56 */};
  for (int16_t fn : codes) {
    reqpb pb = Req(fn, 16, 16);
    EXPECT_EQ(sndblk(nullptr, &pb, rec, 0, g), 454) << fn;
    EXPECT_EQ(g->suerr_cod, 454);
  }
  EXPECT_TRUE(pipe.sent.empty());
}

// The remote procedure: its 32-byte header and the block behind it (the
// header's word at 24 its length); for a server of the other order only
// the header's numbers are turned in what is sent, the caller's request
// left as it was.
TEST_F(VxBlocks, RemoteProcedureRequestsTravelWithTheirHeader) {
  unsigned char req[40] = {};
  const int32_t words[8] = {1, 1, 0x00020003, 4, 5, 6, 8, 68};
  std::memcpy(req, words, sizeof words);
  for (int i = 0; i < 8; i++) req[32 + i] = (unsigned char)(0xA0 + i);
  for (bool big : {false, true}) {
    SCOPED_TRACE(big);
    g->svxsflvr[0] = big ? 1 : 0;
    pipe.sent.clear();
    reqpb pb = Req(8390);
    ASSERT_EQ(sndblk(nullptr, &pb, req, 0, g), 0);
    ASSERT_EQ(pipe.sent.size(), 1u);
    const Bytes &m = pipe.sent[0];
    size_t data = g->svxinpoff;
    ASSERT_EQ(m.size(), data + 40);
    auto word = [&](size_t o) {
      return big ? (uint32_t)m[data + o] << 24 | m[data + o + 1] << 16 | m[data + o + 2] << 8 | m[data + o + 3]
                 : le32(m, data + o);
    };
    EXPECT_EQ(word(0), 1u);
    EXPECT_EQ(word(4), 1u);
    EXPECT_EQ(m[data + 8], big ? 0 : 3);  // the two 16-bit words, each turned
    EXPECT_EQ(m[data + 9], big ? 3 : 0);
    EXPECT_EQ(word(24), 8u);
    EXPECT_EQ(word(28), 68u);
    for (int i = 0; i < 8; i++) EXPECT_EQ(m[data + 32 + i], 0xA0 + i);  // the block as it is
  }
  EXPECT_EQ(std::memcmp(req, words, sizeof words), 0);
  g->svxsflvr[0] = 0;
  // A length that leads nowhere is refused before sending.
  const int32_t bad = -1;
  std::memcpy(req + 24, &bad, 4);
  pipe.sent.clear();
  reqpb pb = Req(8390);
  EXPECT_EQ(sndblk(nullptr, &pb, req, 0, g), 540);
  EXPECT_TRUE(pipe.sent.empty());
}

// A schema definition block: the 24-byte head and its body; for a server
// of the other order the map (4-byte blocks) and the head's numbers turned
// in what is sent, the caller's block and body left alone. Without option
// 0x400 the code goes out as 51.
TEST_F(VxBlocks, DefinitionBlocksTravelWithTheirBody) {
  unsigned char body[20] = {2, 8, 0, ' '};
  int32_t maplen = 20, one = 1;
  std::memcpy(body + 4, &maplen, 4);
  std::memcpy(body + 8, &one, 4);
  std::memcpy(body + 12, &one, 4);
  body[16] = 4, body[18] = 51;  // len 4, kind VX_INT4
  defdef d{};
  d.ddefptr = body, d.ddeflen = d.ddeftot = 20, d.ddefnum = 1, d.ddeftyp = 1;
  for (bool big : {false, true}) {
    SCOPED_TRACE(big);
    g->svxsflvr[0] = big ? 1 : 0;
    pipe.sent.clear();
    pipe.replies.push_back(Reply(51, 0, {}, big));
    reqpb pb = Req(563);
    ASSERT_EQ(sndblk(nullptr, &pb, &d, 0, g), 0);
    ASSERT_EQ(pipe.sent.size(), 1u);
    const Bytes &m = pipe.sent[0];
    size_t data = g->svxinpoff;
    ASSERT_EQ(m.size(), data + 24 + 20);
    EXPECT_EQ(big ? m[16] << 8 | m[17] : le16(m, 16), 51);  // the block in the server's order
    auto at = [&](size_t o) { return m[data + o]; };
    EXPECT_EQ(at(big ? 11 : 8), 20);  // ddeflen
    EXPECT_EQ(at(big ? 17 : 16), 1);  // ddefnum
    EXPECT_EQ(at(24), 2);             // the map's flavour byte
    EXPECT_EQ(at(big ? 24 + 7 : 24 + 4), 20);  // maplen
    EXPECT_EQ(at(big ? 24 + 17 : 24 + 16), 4);  // the block's length
    EXPECT_EQ(at(24 + 18), 51);
  }
  EXPECT_EQ(body[4], 20);  // the caller's body as it was
  EXPECT_EQ(d.ddeflen, 20);
  // An alternate number needs the server's option 0x400.
  reqpb alt = Req(563);
  alt.pblg = 201;
  EXPECT_EQ(sndblk(nullptr, &alt, &d, 0, g), 454);
}

TEST_F(VxBlocks, RepliesAreCheckedAndConverted) {
  // SYSCFG from a server of the other order: every word turned.
  g->svxsflvr[0] = 1;
  Bytes cfg(1024, 0);
  put32(cfg, 400, 1234, true);
  pipe.replies.push_back(Reply(10455, 0, cfg, true));
  reqpb pb = Req(10455, 0, 1024);
  rsppb rb;
  std::memset(&rb, 0, sizeof rb);
  int32_t out[256];
  ASSERT_EQ(rcvblk(nullptr, 10455, &rb, &pb, out, nullptr, g), 0);
  EXPECT_EQ(rb.qbfn, 10455);
  EXPECT_EQ(rb.qbsz, 1024);
  EXPECT_EQ(out[100], 1234);
  // USERINFO: the two 16-bit values at 0 and seven words at 84.
  Bytes ui(144, 0);
  put16(ui, 0, 5, true);
  put32(ui, 84 + 24, 77, true);
  pipe.replies.push_back(Reply(10264, 0, ui, true));
  unsigned char uo[144];
  pb = Req(10264, 0, 144);
  ASSERT_EQ(rcvblk(nullptr, 10264, &rb, &pb, uo, nullptr, g), 0);
  EXPECT_EQ(uo[0], 5);
  EXPECT_EQ(uo[84 + 24], 77);
  // An error reply leaves the data as it came.
  pipe.replies.push_back(Reply(10455, 101, cfg, true));
  pb = Req(10455, 0, 1024);
  ASSERT_EQ(rcvblk(nullptr, 10455, &rb, &pb, out, nullptr, g), 0);
  EXPECT_EQ(rb.qber, 101);
  EXPECT_EQ(out[100], (int32_t)0xd2040000);
  g->svxsflvr[0] = 0;

  // A reply shorter than header and block: 128; a transport error as it is.
  pipe.replies.push_back(Bytes(40, 0));
  EXPECT_EQ(rcvblk(nullptr, 10455, &rb, &pb, out, nullptr, g), 128);
  pipe.read_rc = 809;
  EXPECT_EQ(rcvblk(nullptr, 10455, &rb, &pb, out, nullptr, g), 809);
  pipe.read_rc = 0;

  // Checksums: a damaged block gives 691.
  Form(true, 0x80);
  Bytes good = Reply(10455, 0, Bytes(8, 1));
  pipe.replies.push_back(good);
  pb = Req(10455, 0, 1024);
  EXPECT_EQ(rcvblk(nullptr, 10455, &rb, &pb, out, nullptr, g), 0);
  good[16 + 4] ^= 1;
  pipe.replies.push_back(good);
  EXPECT_EQ(rcvblk(nullptr, 10455, &rb, &pb, out, nullptr, g), 691);
}

TEST_F(VxBlocks, ReplyDataPastTheBufferLandsInTheOutputArea) {
  Bytes data(6000);
  for (size_t i = 0; i < data.size(); i++) data[i] = (unsigned char)(i * 13);
  pipe.replies.push_back(Reply(59 | 0x2600, 0, data));  // SYSMON, kind 5
  reqpb pb = Req(59 | 0x2600, 6000, 6000);
  rsppb rb;
  Bytes out(6000, 0);
  ASSERT_EQ(rcvblk(nullptr, pb.pbfn, &rb, &pb, out.data(), nullptr, g), 0);
  EXPECT_EQ(out, data);
  // More than the caller can take is refused by the pipe; nothing is
  // written past the area.
  pipe.replies.push_back(Reply(59 | 0x2600, 0, Bytes(7000, 1)));
  EXPECT_EQ(rcvblk(nullptr, pb.pbfn, &rb, &pb, out.data(), nullptr, g), 128);
}

TEST_F(VxBlocks, HighWordAndFileTableGrowth) {
  // GETFIL (0x2010: returns a position) takes the reply's high word.
  pipe.replies.push_back(Reply(682, 0, {}, false, 0, 0, 0x55));
  reqpb pb = Req(682);
  rsppb rb;
  ASSERT_EQ(rcvblk(nullptr, 682, &rb, &pb, nullptr, nullptr, g), 0);
  EXPECT_EQ(vxGETHGH(), 0x55);
  EXPECT_EQ(vxGETHGH(), 0);
  EXPECT_EQ(vxSETHGH(9), 0);
  EXPECT_EQ(vxGETHGH(), 9);

  g->svx_mxfil = 4;
  g->shlocl = calloc(4, 32);
  g->shauxl = calloc(4, 64);
  static_cast<unsigned char *>(g->shlocl)[2 * 32] = 0x42;
  void *entry = static_cast<unsigned char *>(g->shlocl) + 2 * 32;
  pipe.replies.push_back(Reply(10455, 0, {}, false, 0x400000, 40));
  pb = Req(10455, 0, 0);
  ASSERT_EQ(rcvblk(nullptr, 10455, &rb, &pb, nullptr, &entry, g), 0);
  EXPECT_EQ(g->svx_mxfil, 40);
  EXPECT_EQ(rb.qbat & 0x400000, 0u);
  EXPECT_EQ(entry, static_cast<unsigned char *>(g->shlocl) + 2 * 32);
  EXPECT_EQ(*static_cast<unsigned char *>(entry), 0x42);
  // More than 1,048,576 counts as no memory: the bit stays for the caller.
  pipe.replies.push_back(Reply(10455, 0, {}, false, 0x400000, 1048577));
  ASSERT_EQ(rcvblk(nullptr, 10455, &rb, &pb, nullptr, &entry, g), 0);
  EXPECT_EQ(g->svx_mxfil, 40);
  EXPECT_NE(rb.qbat & 0x400000, 0u);
}

// A local server that keeps what it was given and answers with the block
// and data set for it.
struct Local {
  bool serves = true;
  int calls = 0;
  reqpb pb{};
  Bytes given;
  rsppb block{};
  Bytes data;
};
Local *local_now;

int local_serve(void *, const reqpb *pb, const unsigned char *d1, int32_t l1, const unsigned char *d2, int32_t l2) {
  Local &l = *local_now;
  l.calls++;
  if (!l.serves) return 0;
  l.pb = *pb;
  l.given.assign(d1, d1 + l1);
  if (l2) l.given.insert(l.given.end(), d2, d2 + l2);
  return 1;
}

int32_t local_take(void *, rsppb *rb, unsigned char *b1, int32_t l1, unsigned char *b2, int32_t l2, int32_t *got) {
  const Local &l = *local_now;
  *rb = l.block;
  const int32_t n = (int32_t)l.data.size();
  if (n > l1 + (b2 ? l2 : 0)) return 128;
  const int32_t first = n < l1 ? n : l1;
  if (first) std::memcpy(b1, l.data.data(), (size_t)first);
  if (n > first) std::memcpy(b2, l.data.data() + first, (size_t)(n - first));
  *got = n;
  return 0;
}

class VxLocalServer : public VxBlocks {
 protected:
  void SetUp() override {
    VxBlocks::SetUp();
    local_now = &local;
    const vxlocalsrv srv{.serve = local_serve, .take = local_take, .ctx = nullptr};
    vx_local_server(g, &srv);
  }
  void TearDown() override {
    vx_local_server(g, nullptr);
    VxBlocks::TearDown();
  }
  Local local;
};

// The block and pieces handed over are those the message would carry, and
// the reply's data lands where the message's would, past the buffer too.
TEST_F(VxLocalServer, TakesTheBlockAndPiecesTheMessageWouldCarry) {
  std::string ctl(300, 'c'), in(50, 'i');  // VXUSERX: two pieces, one segment
  Bytes blk = UserBlock(ctl, in);
  reqpb pb = Req(176 | 0x2600, 0, 100);
  ASSERT_EQ(sndblk(nullptr, &pb, blk.data(), 0, g), 0);  // the message form, for comparison
  const Bytes wire(pipe.sent.at(0).begin() + 64, pipe.sent.at(0).end());
  pipe.sent.clear();

  rsppb rb{};
  ASSERT_EQ(vx_exchange(nullptr, pb.pbfn, &pb, &rb, blk.data(), 0, nullptr, g), 0);
  EXPECT_EQ(local.given, wire);
  EXPECT_EQ(local.pb.pbfn, 176 | 0x2600);
  EXPECT_EQ(local.pb.pbfl32, 7);
  EXPECT_EQ(local.pb.pbol, 100);

  Bytes data(6000);
  for (size_t i = 0; i < data.size(); i++) data[i] = (unsigned char)(i * 13);
  local.block.qbfn = 59 | 0x2600, local.block.qbsz = 6000, local.block.qblg2 = 5, local.block.qbef32 = 9;
  local.data = data;
  reqpb mon = Req(59 | 0x2600, 6000, 6000);  // SYSMON, kind 5
  Bytes out(6000, 0);
  ASSERT_EQ(vx_exchange(nullptr, mon.pbfn, &mon, &rb, nullptr, 0, out.data(), g), 0);
  EXPECT_EQ(out, data);
  EXPECT_EQ(rb.qbsz, 6000);
  EXPECT_EQ(rb.qblg2, 5);
  EXPECT_EQ(rb.qbef32, 9);
  EXPECT_EQ(local.calls, 2);
  EXPECT_TRUE(pipe.sent.empty());

  // More data than the caller's area and the buffer hold: 128, as the
  // transport refuses it.
  local.data.assign(7000, 1);
  EXPECT_EQ(vx_exchange(nullptr, mon.pbfn, &mon, &rb, nullptr, 0, out.data(), g), 128);
  // A short reply head leaves the long one's fields as they were.
  Form(false);
  local.data.clear();
  rb.qblg2 = -1, rb.qbef32 = 0;
  ASSERT_EQ(vx_exchange(nullptr, mon.pbfn, &mon, &rb, nullptr, 0, out.data(), g), 0);
  EXPECT_EQ(rb.qblg2, -1);
  EXPECT_EQ(rb.qbef32, 0);
}

// What the local server is not to take goes as a message, and so does
// what it declines.
TEST_F(VxLocalServer, OtherRequestsGoAsMessages) {
  struct Case {
    const char *what;
    void (*set)(Local &, vxgvars *);
    int calls;  // the local server's, one request each
  } cases[] = {
      {"declined", [](Local &l, vxgvars *) { l.serves = false; }, 1},
      {"the other byte order", [](Local &, vxgvars *g) { g->svxsflvr[0] = 1; }, 0},
      {"ended", [](Local &, vxgvars *g) { vx_local_server(g, nullptr); }, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    local = Local{};
    const vxlocalsrv srv{.serve = local_serve, .take = local_take, .ctx = nullptr};
    vx_local_server(g, &srv);
    c.set(local, g);
    pipe.sent.clear();
    pipe.replies.push_back(Reply(59 | 0x2600, 0, Bytes(10, 3), g->svxsflvr[0] == 1));
    reqpb pb = Req(59 | 0x2600, 10, 10);
    rsppb rb{};
    Bytes out(10, 0);
    ASSERT_EQ(vx_exchange(nullptr, pb.pbfn, &pb, &rb, nullptr, 0, out.data(), g), 0);
    EXPECT_EQ(pipe.sent.size(), 1u);
    EXPECT_EQ(out, Bytes(10, 3));
    EXPECT_EQ(local.calls, c.calls);
    g->svxsflvr[0] = 0;
  }
  // The calls of a streamed reply (sndblk, rcvblk) always use the
  // connection.
  local = Local{};
  pipe.sent.clear();
  pipe.replies.push_back(Reply(59 | 0x2600, 0, Bytes(10, 4)));
  reqpb pb = Req(59 | 0x2600, 10, 10);
  rsppb rb{};
  Bytes out(10, 0);
  ASSERT_EQ(sndblk(nullptr, &pb, nullptr, 0, g), 0);
  ASSERT_EQ(rcvblk(nullptr, pb.pbfn, &rb, &pb, out.data(), nullptr, g), 0);
  EXPECT_EQ(out, Bytes(10, 4));
  EXPECT_EQ(local.calls, 0);
}

}  // namespace
