// Record schemas against vexel-standin in both byte orders: a schema
// stored with PUTDODA, records with 2- and 4-byte integers written and
// read back in the client's layout while they travel (and are kept) in
// the server's, the caller's buffer given back after each send, and a
// file without schema asked for it once.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "standin_testlib.h"
#include "vexel/vxatrd.h"
#include "vexel/vxfile.h"
#include "vexel/vxschema.h"
#include "vexel/vxsess.h"

namespace {

using standin_test::StandIn;

// 16-byte records: code (4 characters, index 0), qty (INT2 at 4), amount
// (INT4 at 8, after the alignment gap), note (4 characters).
struct Shop {
  ISEG s0{0, 4, VXSEG_REGSEG};
  IIDX ix[1]{};
  IFIL f{};
  explicit Shop(const char *name) {
    ix[0] = IIDX{4, 0, 0, 0, 0, 1, &s0, nullptr, nullptr, nullptr, nullptr};
    f.pfilnam = const_cast<char *>(name);
    f.dfilno = -1;
    f.dreclen = 16;
    f.dnumidx = 1;
    f.ix = ix;
    f.tfilno = -1;
  }
};

DATOBJ field(const char *name, UCOUNT type, UCOUNT len) {
  DATOBJ d{};
  d.fsymb = const_cast<char *>(name);
  d.ftype = type, d.flen = len;
  return d;
}

std::string record(const char *code, int16_t qty, int32_t amount, const char *note) {
  std::string r(16, '\0');
  std::memcpy(&r[0], code, 4);
  std::memcpy(&r[4], &qty, 2);
  std::memcpy(&r[8], &amount, 4);
  std::memcpy(&r[12], note, 4);
  return r;
}

size_t count(const std::string &text, const std::string &what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

class VxStandInSchema : public ::testing::TestWithParam<bool> {
 protected:
  void TearDown() override { vxThrdTerm(); }
};

TEST_P(VxStandInSchema, RecordsTravelInTheServersLayoutAndComeBackInOurs) {
  const bool big = GetParam();
  StandIn s(big ? std::vector<std::string>{"--flavour", "1"} : std::vector<std::string>{});
  std::string name = s.name();
  // User profile 1: records through the schema (0x20 would keep them raw).
  ASSERT_EQ(INTISAMX4(10, 32, 4, 10, 1, "alice", "secret", name.c_str()), 0);
  Shop shop("shop");
  ASSERT_EQ(CREIFILX8(&shop.f, nullptr, nullptr, 0, nullptr, nullptr, nullptr), 0);
  const FILNO dat = shop.f.tfilno, k0 = dat + 1;
  DATOBJ doda[] = {field("code", VX_FSTRING, 4), field("qty", VX_INT2, 2),
                   field("amount", VX_INT4, 4), field("note", VX_FSTRING, 4)};
  ASSERT_EQ(PUTDODA(dat, doda, 4), 0);

  // The schema comes back as stored: 16 bytes of head, 6-byte blocks.
  ConvMap *m = vxlfschget(dat, vxThrdGet());
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->nbrflds, 4);
  EXPECT_EQ(m->flavor, big ? 1 : 2);
  const ConvBlk2 *b = reinterpret_cast<const ConvBlk2 *>(m + 1);
  EXPECT_EQ(b[2].kind, VX_INT4);
  EXPECT_EQ(b[2].len, 4);
  unsigned char *names = vxgetnames(dat);
  ASSERT_NE(names, nullptr);
  EXPECT_EQ(names[0], 6);  // "code" + 2
  EXPECT_STREQ(reinterpret_cast<char *>(names + 1), "code");
  free(names);

  // The stored definition, unpacked in place when it fits; the length it
  // needs otherwise.
  std::vector<unsigned char> area(4096, 0xEE);
  ASSERT_EQ(GETIFIL(dat, 4096, area.data()), 4096);
  const IFIL *got_def = reinterpret_cast<const IFIL *>(area.data());
  EXPECT_STREQ(got_def->pfilnam, "shop");
  EXPECT_EQ(got_def->dreclen, 16);
  EXPECT_EQ(got_def->dnumidx, 1);
  EXPECT_EQ(got_def->dfilno, -1);
  EXPECT_EQ(got_def->tfilno, -1);
  ASSERT_NE(got_def->ix, nullptr);
  EXPECT_EQ(got_def->ix[0].ikeylen, 4);
  EXPECT_EQ(got_def->ix[0].seg[0].slength, 4);
  unsigned char small[16];
  VRLEN need = GETIFIL(dat, sizeof small, small);
  EXPECT_GT(need, 16);
  EXPECT_EQ(GETIFILX(dat, 4096, area.data(), 3), 0);  // no such alternate definition

  const std::string r = record("K001", 0x0102, 0x01020304, "abcd");
  std::string buf = r;
  ASSERT_EQ(ADDREC(dat, &buf[0]), 0);
  EXPECT_EQ(buf, r);  // given back in our layout after the send
  std::string other = record("K002", -2, -300000, "wxyz");
  buf = other;
  ASSERT_EQ(ADDREC(dat, &buf[0]), 0);
  EXPECT_EQ(buf, other);

  char got[16];
  ASSERT_EQ(EQLREC(k0, const_cast<char *>("K001"), got), 0);
  EXPECT_EQ(std::string(got, 16), r);
  ASSERT_EQ(NXTREC(k0, got), 0);
  EXPECT_EQ(std::string(got, 16), other);
  buf = record("K002", 7, 70000, "wxyz");
  ASSERT_EQ(RWTREC(dat, &buf[0]), 0);
  ASSERT_EQ(EQLREC(k0, const_cast<char *>("K002"), got), 0);
  EXPECT_EQ(std::string(got, 16), buf);

  // What the server was sent (and keeps): the integers most significant
  // byte first with flavour 1, as they are otherwise.
  std::string t = s.trace();
  const char *wire = big ? "4b30303101020000010203046162636" : "4b30303102010000040302016162636";
  EXPECT_NE(t.find(wire), std::string::npos) << t;
  // The schema was asked for once (its length, then the map) by the
  // vxlfschget above; the records used the cached one.
  EXPECT_EQ(count(t, "fn=3767 "), 4u);  // and the names (length, names)

  // A file without a schema is asked once and its records go unchanged.
  Shop bare("bare");
  ASSERT_EQ(CREIFILX8(&bare.f, nullptr, nullptr, 0, nullptr, nullptr, nullptr), 0);
  size_t before = count(s.trace(), "fn=3767 ");
  for (int i = 0; i < 2; i++) {
    std::string b2 = record(i ? "B002" : "B001", 0x0102, 0x01020304, "none");
    ASSERT_EQ(ADDREC(bare.f.tfilno, &b2[0]), 0);
  }
  EXPECT_EQ(vxlfschget(bare.f.tfilno, vxThrdGet()), nullptr);
  t = s.trace();
  EXPECT_NE(t.find("42303031020100000403020" "16e6f6e65"), std::string::npos) << t;
  EXPECT_EQ(count(t, "fn=3767 ") - before, 1u);
  // An alternate schema number outside 200-299 is refused before sending.
  EXPECT_EQ(PUTDODAX(dat, doda, 4, 12), 446);
  ASSERT_EQ(CLIFIL(&shop.f), 0);
  ASSERT_EQ(CLIFIL(&bare.f), 0);
  EXPECT_EQ(STPUSR(), 0);
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, VxStandInSchema, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &i) {
                           return i.param ? std::string("MostSignificantFirst")
                                          : std::string("ClientOrder");
                         });

}  // namespace
