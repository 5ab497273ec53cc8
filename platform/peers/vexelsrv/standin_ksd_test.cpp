// Extended key-segment definitions against vexel-standin in both byte
// orders: read and cached per index, the JSON path of a kind-3 definition
// parsed with it, and key assembly taking a JSON field's value by it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "standin_testlib.h"
#include "vexel/vxappx.h"
#include "vexel/vxatrd.h"
#include "vexel/vxfile.h"
#include "vexel/vxjsnkey.h"
#include "vexel/vxksd.h"
#include "vexel/vxschema.h"
#include "vexel/vxsegm.h"
#include "vexel/vxsess.h"

namespace {

using standin_test::StandIn;

class VxStandInKsd : public ::testing::TestWithParam<const char *> {
 protected:
  void TearDown() override { vxThrdTerm(); }
};

// Stores a definition for a segment as PUTKSEGDEF would (sub-function 1).
int16_t put_ksd(FILNO keyno, int32_t segno, const keysegdef &d) {
  unsigned char req[68];
  std::memcpy(req, &segno, 4);
  std::memcpy(req + 4, &d, 64);
  int32_t longval = 0, size = 64;
  return vexel(9899, keyno, req, &longval, nullptr, &size, 1);
}

TEST_P(VxStandInKsd, DefinitionsAreCachedAndJsonFieldsMakeKeys) {
  // Attribute 0x100: 6-byte schema blocks, which hold the JSON kind (259).
  StandIn s({"--flavour", GetParam(), "--attributes", std::to_string(0x1000148)});
  std::string name = s.name();
  ASSERT_EQ(INTISAMX4(10, 32, 4, 10, 0, "alice", "secret", name.c_str()), 0);
  // A 4-byte code, then a JSON field; index 0 on the JSON field's "id".
  ISEG seg{1, 4, VXSEG_VSCHSEG};
  IIDX ix{4, 0, 0, 0, 0, 1, &seg, nullptr, nullptr, nullptr, nullptr};
  IFIL f{};
  f.pfilnam = const_cast<char *>("docs");
  f.dfilno = -1, f.dreclen = 4, f.dfilmod = 0x4, f.dnumidx = 1, f.ix = &ix, f.tfilno = -1;
  ASSERT_EQ(CREIFILX8(&f, nullptr, nullptr, 0, nullptr, nullptr, nullptr), 0);
  FILNO dat = f.tfilno, k0 = dat + 1;
  DATOBJ doda[2] = {};
  doda[0].fsymb = const_cast<char *>("code"), doda[0].ftype = VX_FSTRING, doda[0].flen = 4;
  doda[1].fsymb = const_cast<char *>("doc"), doda[1].ftype = VX_JSON, doda[1].flen = 4;
  ASSERT_EQ(PUTDODA(dat, doda, 2), 0);
  keysegdef d{};
  d.kseg_ssiz = 64, d.kseg_type = 3, d.kseg_comp = 51;
  std::strcpy(d.kseg_desc, "order.id");
  ASSERT_EQ(put_ksd(k0, 0, d), 0);

  // The cache: filled on the first use, the path parsed with it.
  vxgvars *g = vxThrdGet();
  keysegdef *got = nullptr;
  ASSERT_EQ(GETKSEGDEFwrap(k0, 0, &got), 0);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->kseg_comp, 51);
  EXPECT_STREQ(got->kseg_desc, "order.id");
  LOCLAUX *la = (LOCLAUX *)g->shauxl;
  EXPECT_EQ(la[k0].nxksd, 1);
  keysegdef *again = nullptr;
  size_t sent = s.trace().size();
  ASSERT_EQ(GETKSEGDEFwrap(k0, 0, &again), 0);
  EXPECT_EQ(again, got);
  EXPECT_EQ(s.trace().size(), sent);  // no second request
  struct Case {
    FILNO keyno;
    int32_t segno;
    int16_t err;
  };
  const Case kCases[] = {{k0, 32, 749}, {k0, -1, 749}, {-1, 0, 22}, {k0, 3, 408}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.segno);
    keysegdef *p = got;
    EXPECT_EQ(GETKSEGDEFwrap(c.keyno, c.segno, &p), c.err);
    EXPECT_EQ(p, nullptr);
  }
  EXPECT_EQ(GETKSEGDEFwrap(k0, 0, nullptr), 540);
  // A kind-3 block below 64 bytes is refused without a request.
  keysegdef small{};
  small.kseg_type = 3, small.kseg_ssiz = 32;
  EXPECT_EQ(GETKSEGDEF(k0, 0, &small), -153);

  // Key assembly: the value at order.id of the record's JSON field.
  std::string json = R"({"order":{"id":258,"x":1}})";
  std::string rec = "K001";
  int32_t n = (int32_t)json.size();
  rec.append((const char *)&n, 4);
  rec += json;
  unsigned char key[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  ASSERT_EQ(vxasskey(k0, &rec[0], key, (int32_t)rec.size(), 0), 4);
  int32_t v = 0;
  std::memcpy(&v, key, 4);
  EXPECT_EQ(v, 258);
  // A missing value is a missing field: -3 with pflag 1, 445 without.
  std::string other = "K002";
  std::string j2 = R"({"order":{}})";
  n = (int32_t)j2.size();
  other.append((const char *)&n, 4);
  other += j2;
  EXPECT_EQ(vxasskey(k0, &other[0], key, (int32_t)other.size(), 1), -3);
  EXPECT_EQ(vxasskey(k0, &other[0], key, (int32_t)other.size(), 0), 0);
  EXPECT_EQ(g->sisam_err, 445);

  // Closing the set releases the cache.
  ASSERT_EQ(CLIFIL(&f), 0);
  EXPECT_EQ(la[k0].pxksd, nullptr);
  EXPECT_EQ(la[k0].nxksd, 0);
  EXPECT_EQ(STPUSR(), 0);
}

TEST(VxKsdCache, ReleaseFreesEveryDefinitionAndItsPath) {
  keysegdef **a = static_cast<keysegdef **>(calloc(3, sizeof(keysegdef *)));
  a[0] = static_cast<keysegdef *>(calloc(1, sizeof(keysegdef)));
  a[2] = static_cast<keysegdef *>(calloc(1, sizeof(keysegdef)));
  a[2]->kseg_type = 3;
  jsnkdsw *w = nullptr;
  ASSERT_EQ(JSNparsekeydef("a.b", &w), 0);
  uint64_t v = (uint64_t)(uintptr_t)w;
  a[2]->kseg_rsv1 = (LONG)(uint32_t)v, a[2]->kseg_rsv2 = (LONG)(uint32_t)(v >> 32);
  int32_t n = 3;
  vxputxksdary(&a, &n);  // ASan: nothing leaks
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(n, 0);
  vxputxksd(nullptr);
  keysegdef *none = nullptr;
  vxputxksd(&none);
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, VxStandInKsd, ::testing::Values("2", "1"));

}  // namespace
