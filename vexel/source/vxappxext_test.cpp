// The replies of a server of the other byte order (output kind 60): each
// subcode's words turned, and only inside the bytes that arrived.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "vexel/vxblock.h"
#include "vexel/vxext.h"
#include "vexel/vxgvars.h"
extern "C" {
#include "internal/vxappx.h"
#include "internal/vxext.h"
}

namespace {

uint32_t sw(uint32_t v) { return __builtin_bswap32(v); }
uint32_t word(const std::vector<unsigned char> &b, size_t i) {
  uint32_t v;
  std::memcpy(&v, &b[4 * i], 4);
  return v;
}
void set(std::vector<unsigned char> &b, size_t i, uint32_t v) { std::memcpy(&b[4 * i], &v, 4); }

struct Reply {
  reqpb pb{};
  rsppb rb{};
  Reply(int16_t sub, int32_t got, int32_t room) {
    pb.pbmd = sub, pb.pbol = room;
    rb.qbsz = got;
  }
};

TEST(VxExtUnpack, LockListTurnsOnlyTheEntriesThatArrived) {
  // the counts claim 5 holders; 2 entries arrived
  std::vector<unsigned char> b(8 + 68 * 5, 0);
  set(b, 0, sw(4)), set(b, 1, sw(1));
  for (int i = 0; i < 5; i++) set(b, 2 + 17 * i, sw(100 + i));
  Reply r(30, 8 + 68 * 2, (int32_t)b.size());
  EXPECT_EQ(vx_ext_unpack(&r.pb, &r.rb, b.data(), r.pb.pbol), 0);
  EXPECT_EQ(word(b, 0), 4u);
  EXPECT_EQ(word(b, 1), 1u);
  EXPECT_EQ(word(b, 2), 100u);
  EXPECT_EQ(word(b, 2 + 17), 101u);
  EXPECT_EQ(word(b, 2 + 34), sw(102));  // past what arrived: as it came
}

TEST(VxExtUnpack, WordsBySubcode) {
  struct Case {
    int16_t sub;
    int32_t fl32, pblg, pbsz, got, room;
    size_t turned;  // words turned from the start
  } kCases[] = {
      {2, 0, 0, 0, 64, 64, 8},     // the key-segment definition's first eight words
      {5, 0, 0, 0, 64, 64, 16},    // the extended create block
      {9, 24, 0, 0, 4, 8, 1},      // snapshot 24: one word
      {9, 41, 0, 0, 12, 12, 3},    // snapshot 41: three words
      {43, 0, 0, 0, 4, 4, 1},
      {46, 0, 0, 2, 32, 64, 8},    // 4 x pbsz words
      {46, 0, 0, 100, 32, 64, 8},  // bounded by what arrived
      {48, 0, 0, 0, 24, 32, 6},
      {2, 0, 0, 0, 16, 64, 0},     // a definition cut short: nothing
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.sub);
    std::vector<unsigned char> b(128, 0);
    for (size_t i = 0; i < 32; i++) set(b, i, sw((uint32_t)i + 1));
    Reply r(c.sub, c.got, c.room);
    r.pb.pbfl32 = c.fl32, r.pb.pblg = c.pblg, r.pb.pbsz = c.pbsz;
    vx_ext_unpack(&r.pb, &r.rb, b.data(), c.room);
    for (size_t i = 0; i < 32; i++) EXPECT_EQ(word(b, i), i < c.turned ? i + 1 : sw((uint32_t)i + 1)) << i;
  }
}

TEST(VxExtUnpack, EightByteValuesAndLists) {
  // getIDfield: one 8-byte value; vxMEMSTAT mode 2: two
  std::vector<unsigned char> b(16);
  uint64_t v = __builtin_bswap64(0x0102030405060708ull), w = __builtin_bswap64(9);
  std::memcpy(&b[0], &v, 8), std::memcpy(&b[8], &w, 8);
  Reply r(54, 16, 16);
  r.pb.pblg = 2;
  vx_ext_unpack(&r.pb, &r.rb, b.data(), 16);
  uint64_t x, y;
  std::memcpy(&x, &b[0], 8), std::memcpy(&y, &b[8], 8);
  EXPECT_EQ(x, 0x0102030405060708ull);
  EXPECT_EQ(y, 9u);
  // GETFILX: the 8-byte result when the position word is 0, else as it came
  for (int32_t pos : {0, 1}) {
    std::vector<unsigned char> g(8);
    std::memcpy(&g[0], &v, 8);
    Reply q(59, 8, 8);
    q.rb.qblg = pos;
    vx_ext_unpack(&q.pb, &q.rb, g.data(), 8);
    std::memcpy(&x, &g[0], 8);
    EXPECT_EQ(x, pos ? v : 0x0102030405060708ull) << pos;
  }
  // a snapshot list (42) whose own length word passes what arrived stays
  std::vector<unsigned char> l(32, 0);
  set(l, 2, sw(4096)), set(l, 3, sw(1));
  Reply s(9, 32, 32);
  s.pb.pbfl32 = 42;
  vx_ext_unpack(&s.pb, &s.rb, l.data(), 32);
  EXPECT_EQ(word(l, 2), sw(4096));
  // connection entries: no more than the room holds, whatever the count
  std::vector<unsigned char> c(180 * 2, 0);
  set(c, 1, sw(7)), set(c, 45 + 1, sw(8));
  Reply k(69, 1000, (int32_t)c.size());
  k.pb.pblg = 1;
  vx_ext_unpack(&k.pb, &k.rb, c.data(), (int32_t)c.size());
  EXPECT_EQ(word(c, 1), 7u);
  EXPECT_EQ(word(c, 45 + 1), 8u);
  // a reply with nothing delivered is left as it is
  std::vector<unsigned char> z(8, 0);
  set(z, 0, sw(1));
  Reply e(43, 0, 8);
  vx_ext_unpack(&e.pb, &e.rb, z.data(), 8);
  EXPECT_EQ(word(z, 0), sw(1));
}

uint64_t sw64(uint64_t v) { return __builtin_bswap64(v); }
uint64_t at64(const unsigned char *p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
void put64(unsigned char *p, uint64_t v) { std::memcpy(p, &v, 8); }

TEST(VxExtUnpack, AgentOperationsByTheReplysOperation) {
  // 23: eight words
  std::vector<unsigned char> b(64, 0);
  for (size_t i = 0; i < 16; i++) set(b, i, sw((uint32_t)i + 1));
  Reply r(41, 64, 64);
  r.rb.qblg2 = 23;
  vx_ext_unpack(&r.pb, &r.rb, b.data(), 64);
  for (size_t i = 0; i < 16; i++) EXPECT_EQ(word(b, i), i < 8 ? i + 1 : sw((uint32_t)i + 1)) << i;
  // 25: typed entries (type 1 of 104 bytes, type 3 of 96), then a type 1
  // cut short: left as it came
  std::vector<unsigned char> l(104 + 96 + 50, 0);
  set(l, 0, sw(1)), set(l, 1, sw(11)), set(l, 26, sw(3)), set(l, 27, sw(33));
  set(l, 50, sw(1)), set(l, 51, sw(55));
  Reply e(41, (int32_t)l.size(), (int32_t)l.size());
  e.rb.qblg2 = 25;
  vx_ext_unpack(&e.pb, &e.rb, l.data(), (int32_t)l.size());
  EXPECT_EQ(word(l, 1), 11u);
  EXPECT_EQ(word(l, 27), 33u);
  EXPECT_EQ(word(l, 51), sw(55));
  // 2: the state record's two words, 24 8-byte values, five words
  std::vector<unsigned char> st(8 + 192 + 20 + 8, 0);
  set(st, 0, sw(1)), put64(&st[8], sw64(2)), put64(&st[8 + 23 * 8], sw64(3)), set(st, 50, sw(4)), set(st, 54, sw(5));
  Reply a(41, (int32_t)st.size(), (int32_t)st.size());
  a.rb.qblg2 = 2;
  vx_ext_unpack(&a.pb, &a.rb, st.data(), (int32_t)st.size());
  EXPECT_EQ(word(st, 0), 1u);
  EXPECT_EQ(at64(&st[8]), 2u);
  EXPECT_EQ(at64(&st[8 + 23 * 8]), 3u);
  EXPECT_EQ(word(st, 50), 4u);
  EXPECT_EQ(word(st, 54), 5u);
  // an operation it does not know, or nothing delivered: as it came
  std::vector<unsigned char> z(32, 0);
  set(z, 0, sw(9));
  Reply o(41, 32, 32);
  o.rb.qblg2 = 7;
  vx_ext_unpack(&o.pb, &o.rb, z.data(), 32);
  Reply n(41, 0, 32);
  n.rb.qblg2 = 23;
  vx_ext_unpack(&n.pb, &n.rb, z.data(), 32);
  EXPECT_EQ(word(z, 0), sw(9));
}

TEST(VxExtUnpack, UserEntriesRegionsAndDeferredStatistics) {
  // USERINFOX: two 240-byte entries arrived of three that would fit
  std::vector<unsigned char> u(248 * 3, 0);
  for (int i = 0; i < 3; i++) {
    unsigned char *e = &u[240 * (size_t)i];
    e[0] = 0, e[1] = (unsigned char)(i + 1);  // a 16-bit task in the other order
    uint32_t w = sw(100 + (uint32_t)i);
    std::memcpy(e + 84 + 24, &w, 4);  // the seventh word
    put64(e + 176 + 56, sw64(1000 + (uint64_t)i));  // the eighth value
  }
  Reply r(71, 480, (int32_t)u.size());
  r.pb.pblg = 240;
  vx_ext_unpack(&r.pb, &r.rb, u.data(), (int32_t)u.size());
  for (int i = 0; i < 3; i++) {
    const unsigned char *e = &u[240 * (size_t)i];
    uint16_t t;
    uint32_t w;
    std::memcpy(&t, e, 2), std::memcpy(&w, e + 84 + 24, 4);
    EXPECT_EQ(t, i < 2 ? i + 1 : (i + 1) << 8) << i;
    EXPECT_EQ(w, i < 2 ? 100u + (uint32_t)i : sw(100 + (uint32_t)i)) << i;
    EXPECT_EQ(at64(e + 232), i < 2 ? 1000u + (uint64_t)i : sw64(1000 + (uint64_t)i)) << i;
  }
  // a 248-byte entry also turns the value at 240
  std::vector<unsigned char> v(248, 0);
  put64(&v[240], sw64(77));
  Reply r2(71, 248, 248);
  r2.pb.pblg = 248;
  vx_ext_unpack(&r2.pb, &r2.rb, v.data(), 248);
  EXPECT_EQ(at64(&v[240]), 77u);
  // regions: the count asked for, bounded by what arrived
  std::vector<unsigned char> g(16 * 3, 0);
  for (int i = 0; i < 6; i++) put64(&g[8 * (size_t)i], sw64((uint64_t)i + 1));
  Reply q(77, 32, 48);
  q.pb.pblg = 3;
  vx_ext_unpack(&q.pb, &q.rb, g.data(), 48);
  for (int i = 0; i < 6; i++) EXPECT_EQ(at64(&g[8 * (size_t)i]), i < 4 ? (uint64_t)i + 1 : sw64((uint64_t)i + 1)) << i;
  // deferred-index statistics: operation 4 (two words, six values, five words)
  std::vector<unsigned char> d(8 + 48 + 20 + 4, 0);
  set(d, 1, sw(2)), put64(&d[8 + 40], sw64(6)), set(d, 14 + 4, sw(5)), set(d, 19, sw(9));
  Reply k(60, (int32_t)d.size(), (int32_t)d.size());
  k.pb.pblg = 4;
  vx_ext_unpack(&k.pb, &k.rb, d.data(), (int32_t)d.size());
  EXPECT_EQ(word(d, 1), 2u);
  EXPECT_EQ(at64(&d[48]), 6u);
  EXPECT_EQ(word(d, 18), 5u);
  EXPECT_EQ(word(d, 19), sw(9));  // past the record
  // operation 2 cut inside its values: the words before them only
  std::vector<unsigned char> c(8 + 40, 0);
  set(c, 0, sw(1)), put64(&c[8], sw64(3));
  Reply m(60, 48, 128);
  m.pb.pblg = 2;
  vx_ext_unpack(&m.pb, &m.rb, c.data(), 128);
  EXPECT_EQ(word(c, 0), 1u);
  EXPECT_EQ(at64(&c[8]), sw64(3));
}

// The request packing in both orders.
class VxExtPack : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    g_ = static_cast<vxgvars *>(calloc(1, sizeof(vxgvars)));
    g_->svxsflvr[0] = GetParam() ? 1 : 2;  // the client's own flavour is 2
  }
  void TearDown() override {
    free(pc_.scratch);
    free(g_);
  }
  std::vector<unsigned char> pack(int16_t sub, void *blk, int16_t *err) {
    free(pc_.scratch);
    pc_ = vxpieces{};
    reqpb pb{};
    pb.pbmd = sub;
    *err = vx_ext_pack(g_, &pb, blk, &pc_);
    if (*err) return {};
    return std::vector<unsigned char>(pc_.ref[0], pc_.ref[0] + pc_.len[0]);
  }
  uint32_t w32(uint32_t v) const { return GetParam() ? sw(v) : v; }
  uint16_t w16(uint16_t v) const { return GetParam() ? __builtin_bswap16(v) : v; }
  uint64_t w64(uint64_t v) const { return GetParam() ? sw64(v) : v; }
  static uint32_t at32(const std::vector<unsigned char> &b, size_t o) {
    uint32_t v;
    std::memcpy(&v, &b[o], 4);
    return v;
  }
  static uint16_t at16(const std::vector<unsigned char> &b, size_t o) {
    uint16_t v;
    std::memcpy(&v, &b[o], 2);
    return v;
  }
  vxgvars *g_ = nullptr;
  vxpieces pc_{};
};

TEST_P(VxExtPack, UserInformationAndFileRegions) {
  char out[8];
  vxUSRINFX u{2, 7, 248, 496, 0, out};
  int16_t e;
  auto b = pack(71, &u, &e);
  ASSERT_EQ(e, 0);
  ASSERT_EQ(b.size(), 12u);
  EXPECT_EQ(at16(b, 0), w16(2));
  EXPECT_EQ(at16(b, 2), w16(7));
  EXPECT_EQ(at32(b, 4), w32(248));
  EXPECT_EQ(at32(b, 8), w32(496));
  u.StructVersion = 3;
  pack(71, &u, &e);
  EXPECT_EQ(e, 43);
  u.StructVersion = 1, u.pOutBuffer = nullptr;
  pack(71, &u, &e);
  EXPECT_EQ(e, 540);

  vxFILREGION r[2] = {{1, 2}, {0x0102030405060708ull, 4}};
  vxFILREGREQ q{1, 0, 5, 0, 2, r};
  b = pack(77, &q, &e);
  ASSERT_EQ(e, 0);
  ASSERT_EQ(b.size(), 48u);
  EXPECT_EQ(at16(b, 0), w16(1));
  EXPECT_EQ(at32(b, 4), w32(5));
  EXPECT_EQ(at32(b, 12), w32(2));
  EXPECT_EQ(at64(&b[16]), w64(1));
  EXPECT_EQ(at64(&b[32]), w64(0x0102030405060708ull));
  EXPECT_EQ(at64(&b[40]), w64(4));
  q.numberOfRegions = 0x10000000;  // past what a request can carry
  pack(77, &q, &e);
  EXPECT_EQ(e, 749);
  q.numberOfRegions = 2, q.structVersion = 2;
  pack(77, &q, &e);
  EXPECT_EQ(e, 43);
  q.structVersion = 1, q.fileRegions = nullptr;
  pack(77, &q, &e);
  EXPECT_EQ(e, 540);
}

TEST_P(VxExtPack, VersionedControls) {
  // a record-update callback added: head, five numbers, the texts
  const char *fn[3] = {"f1", "f2", "f3"};
  vxRUCBACB a{1, 0, 4, 2, 3, nullptr, "cb", "lib", nullptr, fn};
  vxCTLBLK c{1, 1, (int32_t)sizeof a, &a};
  int16_t e;
  auto b = pack(61, &c, &e);
  ASSERT_EQ(e, 0);
  std::string texts(reinterpret_cast<const char *>(&b[24]), b.size() - 24);
  EXPECT_EQ(texts, std::string("\0cb\0lib\0\0f1\0f2\0f3\0", 18));
  EXPECT_EQ(at16(b, 0), w16(1));
  EXPECT_EQ(at16(b, 2), 1u);  // the operation as it stands
  EXPECT_EQ(at32(b, 4), w32(56));
  EXPECT_EQ(at32(b, 12), w32(4));   // datno
  EXPECT_EQ(at32(b, 16), w32(2));   // calltm
  EXPECT_EQ(at32(b, 20), w32(3));   // nfncnames
  a.nfncnames = 2;
  pack(61, &c, &e);
  EXPECT_EQ(e, 43);
  a.nfncnames = 3, fn[1] = nullptr;
  pack(61, &c, &e);
  EXPECT_EQ(e, 540);
  fn[1] = "f2";
  // a get: twelve bytes of numbers and the name
  char room[64];
  vxRUCBGCB gc{1, 0, 9, 64, 0, "d", room};
  vxCTLBLK g{1, 4, (int32_t)sizeof gc, &gc};
  b = pack(61, &g, &e);
  ASSERT_EQ(e, 0);
  ASSERT_EQ(b.size(), 8u + 12 + 2);
  EXPECT_EQ(at32(b, 12), w32(9));
  EXPECT_EQ(at32(b, 16), w32(64));
  EXPECT_EQ(b[20], 'd');
  // deferred index 9: the count's array after the numbers; a count of 0 is 634
  int32_t arr[2] = {5, 6};
  unsigned char rec[32] = {};
  rec[0] = 1, rec[12] = 2;
  const int32_t *ap = arr;
  std::memcpy(rec + 16, &ap, sizeof ap);
  vxCTLBLK d{1, 9, 32, rec};
  b = pack(60, &d, &e);
  ASSERT_EQ(e, 0);
  ASSERT_EQ(b.size(), 8u + 16 + 8);
  EXPECT_EQ(at32(b, 20), w32(2));
  EXPECT_EQ(at32(b, 24), w32(5));
  EXPECT_EQ(at32(b, 28), w32(6));
  rec[12] = 0;
  pack(60, &d, &e);
  EXPECT_EQ(e, 634);
  // an operation without parameters: the head alone
  vxCTLBLK h{1, 2, 128, rec};
  b = pack(60, &h, &e);
  ASSERT_EQ(e, 0);
  EXPECT_EQ(b.size(), 8u);
  vxCTLBLK v{2, 2, 128, rec};
  pack(60, &v, &e);
  EXPECT_EQ(e, 43);
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, VxExtPack, ::testing::Values(false, true));

}  // namespace
