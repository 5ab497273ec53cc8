// The replies of a server of the other byte order (output kind 60): each
// subcode's words turned, and only inside the bytes that arrived.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "vexel/vxblock.h"
extern "C" {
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

}  // namespace
