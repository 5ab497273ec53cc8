// Record images converted between byte orders and alignments by their
// schema, and packed file-set definitions turned for a server of the
// other order and back. Expected bytes are the fields written out by
// hand in both orders.
#include "vexel/vxatrd.h"
#include "vexel/vxgvars.h"
#include "vexel/vxifil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int32_t vx_convert_ifil(unsigned char *p, int64_t len, int32_t xcmode, int32_t mode);

namespace {

using Bytes = std::vector<unsigned char>;

class VxConvert : public ::testing::Test {
 protected:
  void TearDown() override { vxThrdTerm(); }
};

// INT2, INT4, CHAR, a 2-byte-prefix string.
struct Map {
  ConvMap h;
  ConvBlk2 b[4];
};

Map make_map(uint8_t flavor, uint8_t align) {
  Map m{};
  m.h.flavor = flavor, m.h.align = align, m.h.padding = ' ';
  m.h.maplen = sizeof m, m.h.nbrflds = 4, m.h.nbrblks = 4;
  m.b[0] = {2, VX_INT2, 0, 0};
  m.b[1] = {4, VX_INT4, 0, 0};
  m.b[2] = {1, VX_CHAR, 0, 0};
  m.b[3] = {0, VX_2STRING, 0, 0};
  return m;
}

// Client's form, alignment 4: INT2 at 0, INT4 at 4, CHAR at 8, then the
// string (fixed part 9 bytes).
const Bytes kClient = {0x02, 0x01, 0, 0, 0x04, 0x03, 0x02, 0x01, 'c', 2, 0, 'h', 'i'};
// Server's form, most significant byte first, same alignment.
const Bytes kServer = {0x01, 0x02, 0, 0, 0x01, 0x02, 0x03, 0x04, 'c', 0, 2, 'h', 'i'};

TEST_F(VxConvert, ByteOrderBothWaysInPlace) {
  Map client = make_map(2, 4), server = make_map(1, 4);
  Bytes b = kClient;
  EXPECT_EQ(vxconvert28(b.data(), &client.h, nullptr, 13, b.data(), &server.h, 13, 2, 9), 0);
  EXPECT_EQ(b, kServer);
  EXPECT_EQ(vxconvert28(b.data(), &server.h, nullptr, 13, b.data(), &client.h, 13, 1, 9), 0);
  EXPECT_EQ(b, kClient);
}

// In place and back: bytes no field covers (the alignment gap, a tail
// the schema does not describe) are the caller's again.
TEST_F(VxConvert, InPlaceKeepsBytesNoFieldCovers) {
  Map client = make_map(2, 4), server = make_map(1, 4);
  client.h.nbrflds = server.h.nbrflds = 3, client.h.nbrblks = server.h.nbrblks = 3;
  Bytes b = {0x02, 0x01, 0xAA, 0xBB, 0x04, 0x03, 0x02, 0x01, 'c', 'x', 'y', 'z'};
  const Bytes orig = b;
  EXPECT_EQ(vxconvert28(b.data(), &client.h, nullptr, 12, b.data(), &server.h, 12, 2, 9), 0);
  EXPECT_EQ(b, (Bytes{0x01, 0x02, 0xAA, 0xBB, 0x01, 0x02, 0x03, 0x04, 'c', 'x', 'y', 'z'}));
  EXPECT_EQ(vxconvert28(b.data(), &server.h, nullptr, 12, b.data(), &client.h, 12, 1, 9), 0);
  EXPECT_EQ(b, orig);
}

TEST_F(VxConvert, AlignmentMovesFields) {
  Map a4 = make_map(2, 4), a1 = make_map(2, 1);
  Bytes packed(11, 0xEE);
  Bytes src = kClient;
  EXPECT_EQ(vxconvert28(src.data(), &a4.h, nullptr, 13, packed.data(), &a1.h, 11, 2, 9), 0);
  EXPECT_EQ(packed, (Bytes{0x02, 0x01, 0x04, 0x03, 0x02, 0x01, 'c', 2, 0, 'h', 'i'}));
  EXPECT_EQ(src, kClient);  // the source is the caller's
  // A destination that ends first takes what fits.
  Bytes cut(5, 0xEE);
  EXPECT_EQ(vxconvert28(src.data(), &a4.h, nullptr, 13, cut.data(), &a1.h, 5, 2, 9), 0);
  EXPECT_EQ(cut, (Bytes{0x02, 0x01, 0x04, 0x03, 0x02}));
}

TEST_F(VxConvert, EqualMapsCopyAndDamagedPrefixStops) {
  Map m = make_map(2, 4);
  Bytes src = kClient, dst(13, 0);
  EXPECT_EQ(vxconvert28(src.data(), &m.h, nullptr, 13, dst.data(), &m.h, 13, 2, 9), 0);
  EXPECT_EQ(dst, kClient);
  // Without a field count nothing happens.
  Map none = make_map(1, 4);
  none.h.nbrflds = 0;
  Bytes z(13, 0);
  EXPECT_EQ(vxconvert28(src.data(), &none.h, nullptr, 13, z.data(), &m.h, 13, 2, 9), 0);
  EXPECT_EQ(z, Bytes(13, 0));
  // A 4-byte prefix that is negative stops the conversion there, and
  // nothing is read past the record.
  Map s4 = make_map(2, 4), d4 = make_map(1, 4);
  s4.b[3].kind = d4.b[3].kind = VX_4STRING;
  Bytes neg = {1, 0, 0, 0, 1, 0, 0, 0, 'c', 0xFF, 0xFF, 0xFF, 0xFF};
  Bytes out(13, 0x77);
  EXPECT_EQ(vxconvert28(neg.data(), &s4.h, nullptr, 13, out.data(), &d4.h, 13, 2, 9), 0);
  EXPECT_EQ(Bytes(out.begin() + 9, out.end()), Bytes(4, 0x77));
  // Blocks claimed beyond the map's own length are not read.
  Map shortmap = make_map(2, 4), dm = make_map(1, 4);
  shortmap.h.maplen = 16 + 6;
  Bytes one = kClient, res(13, 0);
  EXPECT_EQ(vxconvert28(one.data(), &shortmap.h, nullptr, 13, res.data(), &dm.h, 13, 2, 9), 0);
  EXPECT_EQ(Bytes(res.begin(), res.begin() + 2), (Bytes{0x01, 0x02}));
  EXPECT_EQ(Bytes(res.begin() + 4, res.end()), Bytes(9, 0));
}

struct Cust {
  ISEG s0{0, 10, VXSEG_REGSEG}, s1{10, 20, VXSEG_INTSEG};
  COUNT alt[256];
  IIDX ix[2]{};
  IFIL f{};
  Cust() {
    for (int i = 0; i < 256; i++) alt[i] = static_cast<COUNT>(i * 3);
    ix[0] = IIDX{10, 0, 0, 0, 0, 1, &s0, nullptr, nullptr, nullptr, nullptr};
    ix[1] = IIDX{20, 0, 1, 0, 0, 1, &s1, const_cast<char *>("byname"),
                 const_cast<char *>("custx"), alt, nullptr};
    f.pfilnam = const_cast<char *>("cust");
    f.dfilno = 7;
    f.dreclen = 100;
    f.dnumidx = 2;
    f.ix = ix;
    f.tfilno = -1;
  }
};

uint32_t be32(const unsigned char *p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

TEST_F(VxConvert, PackedDefinitionTurnsAndReturns) {
  Cust c;
  XCREblk x[3]{};
  for (int i = 0; i < 3; i++) x[i].x8mode = 0x10000 + i;
  VRLEN len = 0;
  auto *packed = static_cast<unsigned char *>(
      cptifilx(&c.f, nullptr, &len, nullptr, nullptr, x, 0, nullptr, 4));
  ASSERT_NE(packed, nullptr);
  Bytes orig(packed, packed + len);
  vxgvars *g = vxThrdGet();
  ASSERT_NE(g, nullptr);
  // The same order: nothing to do.
  EXPECT_EQ(convert_ifil28(packed, 1, 2, g), 0);
  EXPECT_EQ(Bytes(packed, packed + len), orig);
  g->svxsflvr[0] = 1;
  ASSERT_EQ(convert_ifil28(packed, 1, 2, g), 0);
  EXPECT_EQ(be32(packed + 4), 7u);                // dfilno
  EXPECT_EQ(packed[8], 0);                        // dreclen 100, most significant first
  EXPECT_EQ(packed[9], 100);
  EXPECT_EQ(be32(packed + 32), 0xFFFFFFFFu);      // tfilno
  EXPECT_EQ(packed[36 + 32 + 1], 20);             // index 1's key length
  EXPECT_EQ(packed[36 + 64 + 6 + 5], VXSEG_INTSEG);  // index 1's segment mode
  // The extended blocks' words, at the end of the form.
  EXPECT_EQ(be32(packed + len - 64), 0x10002u);
  ASSERT_EQ(convert_ifil28(packed, 1, 1, g), 0);
  EXPECT_EQ(Bytes(packed, packed + len), orig);
  free(packed);
}

TEST_F(VxConvert, DamagedDefinitionIsNotTurnedPastItsEnd) {
  Cust c;
  VRLEN len = 0;
  auto *packed = static_cast<unsigned char *>(
      cptifilx(&c.f, nullptr, &len, nullptr, nullptr, nullptr, 0, nullptr, 4));
  ASSERT_NE(packed, nullptr);
  struct Case {
    const char *what;
    int32_t cut;
  } const kCases[] = {
      {"header only", 36},
      {"inside the index records", 36 + 40},
      {"inside the segments", 36 + 64 + 8},
      {"inside the collating sequence", 0},
  };
  for (const auto &cs : kCases) {
    SCOPED_TRACE(cs.what);
    int32_t n = cs.cut ? cs.cut : len - 100;
    // Copy into an exactly sized buffer, so a read past it shows (ASan).
    auto *b = static_cast<unsigned char *>(malloc(static_cast<size_t>(n)));
    std::memcpy(b, packed, static_cast<size_t>(n));
    EXPECT_EQ(vx_convert_ifil(b, n, 0, 2), 198);
    free(b);
  }
  free(packed);
}

}  // namespace
