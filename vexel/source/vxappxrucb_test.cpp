// The callback records of a listing rebuilt from the bytes a server
// sent, in both byte orders, with every length checked.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "vexel/vxext.h"
extern "C" {
#include "internal/vxbytes.h"
#include "internal/vxext.h"
}

namespace {

struct Listed {
  int16_t verson;
  int32_t datno, calltm;
  std::vector<std::string> texts;  // datnam, cbname, dllname, params, function names
};

void put32(std::vector<unsigned char> &b, size_t at, uint32_t v, bool big) {
  for (int i = 0; i < 4; i++) b[at + i] = static_cast<unsigned char>(big ? v >> (24 - 8 * i) : v >> (8 * i));
}

// The listing as a server sends it: the records, then per record its
// length and texts.
std::vector<unsigned char> listing(const std::vector<Listed> &recs, bool big, size_t room) {
  std::vector<unsigned char> b(recs.size() * 56, 0xEE);
  for (size_t i = 0; i < recs.size(); i++) {
    const Listed &r = recs[i];
    size_t at = i * 56;
    b[at] = static_cast<unsigned char>(big ? r.verson >> 8 : r.verson);
    b[at + 1] = static_cast<unsigned char>(big ? r.verson : r.verson >> 8);
    put32(b, at + 4, static_cast<uint32_t>(r.datno), big);
    put32(b, at + 8, static_cast<uint32_t>(r.calltm), big);
    put32(b, at + 12, static_cast<uint32_t>(r.texts.size() - 4), big);
  }
  for (const Listed &r : recs) {
    std::string all;
    for (const std::string &t : r.texts) all += t + std::string(1, '\0');
    size_t at = b.size();
    b.resize(at + 4);
    put32(b, at, static_cast<uint32_t>(all.size()), big);
    b.insert(b.end(), all.begin(), all.end());
  }
  if (b.size() < room) b.resize(room, 0);
  return b;
}

class VxRucb : public ::testing::TestWithParam<bool> {};

TEST_P(VxRucb, RecordsPointAtTheirTexts) {
  const bool big = GetParam();
  const std::vector<Listed> recs = {
      {1, 7, 2, {"cust.dat", "$FTS$", "vxfts", "dict=main", "ins", "upd", "del"}},
      {1, -1, 1, {"", "audit", "libaudit", "", "one"}},
  };
  std::vector<unsigned char> b = listing(recs, big, 512);
  int32_t need = -1;
  ASSERT_EQ(vx_rucb_rebuild(b.data(), static_cast<int32_t>(b.size()), 2, big, &need), 0);
  EXPECT_EQ(need, 0);
  vxRUCBACB r[2];
  std::memcpy(r, b.data(), sizeof r);
  EXPECT_EQ(r[0].verson, 1);
  EXPECT_EQ(r[0].datno, 7);
  EXPECT_EQ(r[0].calltm, 2);
  EXPECT_EQ(r[0].nfncnames, 3);
  EXPECT_STREQ(r[0].datnam, "cust.dat");
  EXPECT_STREQ(r[0].cbname, "$FTS$");
  EXPECT_STREQ(r[0].dllname, "vxfts");
  EXPECT_STREQ(r[0].params, "dict=main");
  ASSERT_NE(r[0].fncnames, nullptr);
  EXPECT_STREQ(r[0].fncnames[0], "ins");
  EXPECT_STREQ(r[0].fncnames[2], "del");
  EXPECT_EQ(r[1].datno, -1);
  EXPECT_EQ(r[1].datnam, nullptr);  // none named
  EXPECT_EQ(r[1].params, nullptr);
  ASSERT_NE(r[1].fncnames, nullptr);
  EXPECT_STREQ(r[1].fncnames[0], "one");
  // Every reference lies inside the buffer.
  const char *lo = reinterpret_cast<const char *>(b.data()), *hi = lo + b.size();
  for (const char *p : {r[0].datnam, r[0].cbname, r[0].dllname, r[0].params, r[0].fncnames[1], r[1].cbname})
    EXPECT_TRUE(p >= lo && p < hi);
  EXPECT_TRUE(reinterpret_cast<const char *>(r[0].fncnames) >= lo &&
              reinterpret_cast<const char *>(r[1].fncnames + 1) <= hi);
}

TEST_P(VxRucb, RoomForTheArraysAndMalformedListings) {
  const bool big = GetParam();
  const std::vector<Listed> one = {{1, 3, 1, {"d", "cb", "lib", "", "a", "b"}}};
  std::vector<unsigned char> exact = listing(one, big, 0);
  // The texts fit, the two references after them do not: the size needed.
  std::vector<unsigned char> b = exact;
  int32_t need = 0;
  EXPECT_EQ(vx_rucb_rebuild(b.data(), static_cast<int32_t>(b.size()), 1, big, &need), 153);
  size_t aligned = (exact.size() + 7) & ~static_cast<size_t>(7);
  EXPECT_EQ(need, static_cast<int32_t>(aligned + 2 * sizeof(char *)));
  EXPECT_EQ(b, exact);  // left as it came
  b.resize(static_cast<size_t>(need), 0);
  EXPECT_EQ(vx_rucb_rebuild(b.data(), need, 1, big, &need), 0);
  struct Case {
    const char *what;
    size_t cut;       // bytes kept of the listing (0: all)
    int32_t count;    // records claimed
    int len_delta;    // added to the first record's length word
  };
  const Case kCases[] = {
      {"more records than bytes", 0, 40, 0},
      {"a length past the buffer", 0, 1, 1000},
      {"a text without its zero", exact.size() - 1, 1, -1},
      {"texts shorter than the names claimed", 0, 1, -4},
      {"no room for the length word", 56 + 2, 1, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    std::vector<unsigned char> m = listing(one, big, 0);
    uint32_t len = big ? vx_be32(&m[56]) : vx_le32(&m[56]);
    put32(m, 56, len + static_cast<uint32_t>(c.len_delta), big);
    if (c.cut) m.resize(c.cut);
    m.resize(m.size() + 64, 0);  // room enough for the arrays
    if (c.cut) std::fill(m.begin() + static_cast<long>(c.cut), m.end(), 'x');
    EXPECT_EQ(vx_rucb_rebuild(m.data(), static_cast<int32_t>(c.cut ? c.cut : m.size()), c.count, big, &need), 198);
  }
  EXPECT_EQ(vx_rucb_rebuild(nullptr, 0, 0, big, &need), 0);
  EXPECT_EQ(vx_rucb_rebuild(nullptr, 0, 1, big, &need), 198);
}

INSTANTIATE_TEST_SUITE_P(Orders, VxRucb, ::testing::Values(false, true));

}  // namespace
