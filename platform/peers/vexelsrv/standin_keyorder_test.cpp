// Integer keys against vexel-standin in both byte orders: records kept in
// the server's layout are ordered by their integers, and the key of an
// ISAM-level search goes in the server's byte order (left so in the
// caller's buffer) and still finds its record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "standin_testlib.h"
#include "vexel/vxatrd.h"
#include "vexel/vxfile.h"
#include "vexel/vxgvars.h"
#include "vexel/vxschema.h"
#include "vexel/vxsegm.h"
#include "vexel/vxsess.h"

namespace {

using standin_test::StandIn;

class VxStandInKeyOrder : public ::testing::TestWithParam<const char *> {
 protected:
  void TearDown() override { vxThrdTerm(); }
};

std::string record(const char *code, int32_t n) {
  std::string r(8, '\0');
  std::memcpy(&r[0], code, 4);
  std::memcpy(&r[4], &n, 4);
  return r;
}

TEST_P(VxStandInKeyOrder, IntegerKeysFindAndOrderTheirRecords) {
  bool big = std::string(GetParam()) == "1";
  StandIn s({"--flavour", GetParam()});
  std::string name = s.name();
  // User profile 0: records through the schema (0x20 keeps them raw), keys
  // transformed (0x1 leaves them as given).
  ASSERT_EQ(INTISAMX4(10, 32, 4, 10, 0, "alice", "secret", name.c_str()), 0);
  // Index 0 on the 4-byte integer at offset 4.
  ISEG seg{4, 4, VXSEG_INTSEG};
  IIDX ix{4, 0, 0, 0, 0, 1, &seg, nullptr, nullptr, nullptr, nullptr};
  IFIL f{};
  f.pfilnam = const_cast<char *>("nums");
  f.dfilno = -1, f.dreclen = 8, f.dnumidx = 1, f.ix = &ix, f.tfilno = -1;
  ASSERT_EQ(CREIFILX8(&f, nullptr, nullptr, 0, nullptr, nullptr, nullptr), 0);
  FILNO dat = f.tfilno, k0 = dat + 1;
  DATOBJ doda[2] = {};
  doda[0].fsymb = const_cast<char *>("code"), doda[0].ftype = VX_FSTRING, doda[0].flen = 4;
  doda[1].fsymb = const_cast<char *>("n"), doda[1].ftype = VX_INT4, doda[1].flen = 4;
  ASSERT_EQ(PUTDODA(dat, doda, 2), 0);
  // Added out of order; 256 and 65536 differ in the byte the client's
  // order puts first.
  const int32_t vals[] = {65536, 1, 256};
  for (int32_t v : vals) {
    std::string r = record("Kxxx", v);
    ASSERT_EQ(ADDREC(dat, &r[0]), 0);
  }
  char got[8];
  int32_t seen[3] = {};
  ASSERT_EQ(FRSREC(k0, got), 0);
  std::memcpy(&seen[0], got + 4, 4);
  ASSERT_EQ(NXTREC(k0, got), 0);
  std::memcpy(&seen[1], got + 4, 4);
  ASSERT_EQ(NXTREC(k0, got), 0);
  std::memcpy(&seen[2], got + 4, 4);
  EXPECT_EQ(seen[0], 1);
  EXPECT_EQ(seen[1], 256);
  EXPECT_EQ(seen[2], 65536);
  // The search key in its compared form, as TFRMKEY makes it.
  int32_t v = 256;
  unsigned char key[4];
  std::memcpy(key, &v, 4);
  ASSERT_NE(TFRMKEY(k0, key), nullptr);
  const unsigned char compared[4] = {0, 0, 1, 0};
  ASSERT_EQ(std::memcmp(key, compared, 4), 0);
  ASSERT_EQ(EQLREC(k0, key, got), 0);
  int32_t n = 0;
  std::memcpy(&n, got + 4, 4);
  EXPECT_EQ(n, 256);
  // For the server of the other order the key went in its byte order and
  // stays so in the caller's buffer.
  const unsigned char turned[4] = {0, 1, 0, 0};
  EXPECT_EQ(std::memcmp(key, big ? turned : compared, 4), 0);
  EXPECT_EQ(CLIFIL(&f), 0);
  EXPECT_EQ(STPUSR(), 0);
  // User profile bit 0x1: the key goes as it is given, so the caller
  // gives it in the server's form (the same bytes then name 256 there and
  // 65536 for a server of our order).
  ASSERT_EQ(INTISAMX4(10, 32, 4, 10, 1, "alice", "secret", name.c_str()), 0);
  f.tfilno = -1;
  ASSERT_EQ(OPNIFIL(&f), 0);
  std::memcpy(key, turned, 4);
  ASSERT_EQ(EQLREC(f.tfilno + 1, key, got), 0);
  std::memcpy(&n, got + 4, 4);
  EXPECT_EQ(n, big ? 256 : 65536);
  EXPECT_EQ(std::memcmp(key, turned, 4), 0);
  EXPECT_EQ(CLIFIL(&f), 0);
  EXPECT_EQ(STPUSR(), 0);
}

// Unicode segments of an index of a server of the other order get a swap
// table with the segment list; a server that transforms keys then takes
// their 16-bit units swapped as the table says.
TEST_P(VxStandInKeyOrder, UnicodeSegmentsSwapTheirUnitsByTheTable) {
  bool big = std::string(GetParam()) == "1";
  StandIn s({"--flavour", GetParam()});
  std::string name = s.name();
  ASSERT_EQ(INTISAMX4(10, 32, 4, 10, 0, "alice", "secret", name.c_str()), 0);
  ISEG su{0, 6, VXSEG_UNCSEG}, sr{0, 4, VXSEG_REGSEG};
  IIDX ix[2] = {{6, 0, 0, 0, 0, 1, &su, nullptr, nullptr, nullptr, nullptr},
                {4, 0, 0, 0, 0, 1, &sr, nullptr, nullptr, nullptr, nullptr}};
  IFIL f{};
  f.pfilnam = const_cast<char *>("uni");
  f.dfilno = -1, f.dreclen = 8, f.dnumidx = 2, f.ix = ix, f.tfilno = -1;
  ASSERT_EQ(CREIFILX8(&f, nullptr, nullptr, 0, nullptr, nullptr, nullptr), 0);
  vxgvars *g = vxThrdGet();
  FILNO k0 = f.tfilno + 1, k1 = f.tfilno + 2;
  ASSERT_NE(vxlfsegget(k0, 0, nullptr, g), (COUNT *)1);
  ASSERT_NE(vxlfsegget(k1, 0, nullptr, g), (COUNT *)1);
  LOCLAUX *la = (LOCLAUX *)g->shauxl;
  EXPECT_EQ(la[k1].kseg, nullptr);  // no Unicode segment
  if (!big) {
    EXPECT_EQ(la[k0].kseg, nullptr);  // the same order: nothing to swap
  } else {
    ASSERT_NE(la[k0].kseg, nullptr);
    int32_t *t = (int32_t *)la[k0].kseg;
    EXPECT_EQ(t[0], 0);
    struct Case {
      int32_t entry;
      const char in[6], out[6];
    };
    const Case kCases[] = {
        {0, {'a', 0, 'b', 0, 'c', 0}, {'a', 0, 'b', 0, 'c', 0}},
        {4, {'a', 0, 'b', 0, 'c', 0}, {0, 'a', 0, 'b', 'c', 0}},
        {-8, {'a', 0, 0, 0, 'c', 0}, {0, 'a', 0, 0, 'c', 0}},
        {8, {'a', 0, 'b', 0, 'c', 0}, {'a', 0, 'b', 0, 'c', 0}},  // longer than the segment
    };
    for (const Case &c : kCases) {
      SCOPED_TRACE(c.entry);
      t[0] = c.entry;
      char key[6];
      std::memcpy(key, c.in, 6);
      g->svxautotfrm = 1;
      ASSERT_NE(TFRMKEY(k0, key), nullptr);
      g->svxautotfrm = 0;
      EXPECT_EQ(std::memcmp(key, c.out, 6), 0);
    }
  }
  EXPECT_EQ(CLIFIL(&f), 0);
  EXPECT_EQ(STPUSR(), 0);
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, VxStandInKeyOrder, ::testing::Values("2", "1"));

}  // namespace
