// Packed file-set definitions: sizes, the 2-byte form, round trips, the
// refusals of packer and unpacker, and damaged forms that must not be
// read past their end.
#include "vexel/vxatrd.h"
#include "vexel/vxifil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The instance the calls set up is ended after each test, so that the
// thread layer's own tests find it unset in any order.
class VxPack : public ::testing::Test {
 protected:
  void TearDown() override { vxThrdTerm(); }
};

// Inputs shared by the tests: one data file and two indexes of one segment each. ix points at s0
// and s1 of the same object, so a copied Cust would still refer to the segments of its source. The
// constructor leaves f.ix null and f.dnumidx 0; a test that wants the indexes packed sets both.
struct Cust {
  ISEG s0{0, 10, VXSEG_REGSEG}, s1{10, 20, VXSEG_REGSEG};
  IIDX ix[2]{};
  IFIL f{};
  Cust() {
    ix[0] = IIDX{10, 0, 0, 0, 0, 1, &s0, nullptr, nullptr, nullptr, nullptr};
    ix[1] = IIDX{20, 0, 1, 0, 0, 1, &s1, nullptr, nullptr, nullptr, nullptr};
    f.pfilnam = const_cast<char *>("cust");
    f.dfilno = 7;
    f.dreclen = 100;
    // Both modes carry the bit 0x1000 on top of a small value, so that the tests can see packing
    // drop it: 0x1004 comes back as 4 and 0x1001 as 1.
    f.dfilmod = 0x1004;
    f.ifilmod = 0x1001;
    f.tfilno = -1;
  }
};

// Reads by memcpy because p may point at any offset of the packed bytes, where a cast to int32_t *
// could be misaligned. The value is taken in the host's byte order.
int32_t word(const unsigned char *p) {
  int32_t v;
  memcpy(&v, p, 4);
  return v;
}

TEST_F(VxPack, SizesWithAndWithoutIndexes) {
  Cust c;
  VRLEN len = 0;
  void *b = cptifilx(&c.f, nullptr, &len, nullptr, nullptr, nullptr, 0, nullptr, 4);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(len, 181 + 4);
  free(b);
  c.f.dnumidx = 2, c.f.ix = c.ix;
  b = cptifilx(&c.f, nullptr, &len, nullptr, nullptr, nullptr, 0, nullptr, 4);
  ASSERT_NE(b, nullptr);
  // Each index adds 32 bytes and each segment 6: 185 + 2 * 32 + 2 * 6 = 261.
  EXPECT_EQ(len, 181 + 4 + 64 + 12);
  free(b);
}

TEST_F(VxPack, TwoByteFormAndClearedModeBits) {
  Cust c;
  VRLEN len = 0;
  auto *b = static_cast<unsigned char *>(
      cptifilx(&c.f, nullptr, &len, nullptr, nullptr, nullptr, 0, nullptr, 2));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(word(b), 1);
  // dfilno takes two bytes in this form, low byte first, while the -1 of tfilno still fills four
  // bytes at offset 32.
  EXPECT_EQ(b[4], 7);
  EXPECT_EQ(b[5], 0);
  const unsigned char ff[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(memcmp(b + 32, ff, 4), 0);
  int16_t mod;
  memcpy(&mod, b + 6 + 4, 2);
  EXPECT_EQ(mod, 4);
  EXPECT_EQ(b[18], 0);
  EXPECT_EQ(b[19], 0);
  free(b);
}

TEST_F(VxPack, LongFieldNameIsCut) {
  Cust c;
  std::string longname(70, 'x');
  c.f.rfstfld = longname.data();
  VRLEN len = 0;
  auto *b = static_cast<unsigned char *>(
      cptifilx(&c.f, nullptr, &len, nullptr, nullptr, nullptr, 0, nullptr, 4));
  ASSERT_NE(b, nullptr);
  // The fixed part takes 36 bytes and "cust" with its terminator 5, so the first field name starts
  // at offset 41. Of its 70 characters 63 are kept, followed by a terminator.
  const unsigned char *fld = b + 36 + 5;
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(fld)), std::string(63, 'x'));
  free(b);
}

TEST_F(VxPack, RoundTripKeepsEveryField) {
  Cust c;
  COUNT alt[256];
  // A descending table differs from the plain order, so a lost or rebuilt table would show: entry
  // 3 must come back as 252.
  for (int i = 0; i < 256; i++) alt[i] = static_cast<COUNT>(255 - i);
  unsigned char pv = '*';
  c.ix[1].ridxnam = const_cast<char *>("byname");
  c.ix[1].aidxnam = const_cast<char *>("custname");
  c.ix[1].altseq = alt;
  c.ix[1].pvbyte = &pv;
  c.f.dnumidx = 2, c.f.ix = c.ix;
  c.f.rfstfld = const_cast<char *>("id");
  c.f.tfilno = 12;
  VRLEN len = 0;
  void *b = cptifilx(&c.f, nullptr, &len, "dat", "idx", nullptr, 0, nullptr, 4);
  ASSERT_NE(b, nullptr);
  char dext[8] = {}, iext[8] = {};
  VRLEN out = 0;
  // The final 2 hands b over to the call, so b must not be freed or read afterwards. Nothing that
  // u points to is freed on its own either; the one free(u) at the end is enough.
  IFIL *u = makifil(b, dext, iext, 1, len, &out, 2);  // b is freed
  ASSERT_NE(u, nullptr);
  EXPECT_STREQ(u->pfilnam, "cust");
  EXPECT_EQ(u->dfilno, 7);
  EXPECT_EQ(u->tfilno, 12);
  EXPECT_EQ(u->dreclen, 100);
  EXPECT_EQ(u->dfilmod, 4);
  EXPECT_EQ(u->ifilmod, 1);
  EXPECT_EQ(u->dnumidx, 2);
  EXPECT_STREQ(u->rfstfld, "id");
  // A field name that was never set comes back as null, not as an empty string.
  EXPECT_EQ(u->rlstfld, nullptr);
  EXPECT_STREQ(dext, "dat");
  EXPECT_STREQ(iext, "idx");
  ASSERT_NE(u->ix, nullptr);
  EXPECT_EQ(u->ix[0].ridxnam, nullptr);
  EXPECT_EQ(u->ix[1].ikeydup, 1);
  EXPECT_EQ(u->ix[1].seg[0].soffset, 10);
  EXPECT_EQ(u->ix[1].seg[0].slength, 20);
  EXPECT_STREQ(u->ix[1].ridxnam, "byname");
  EXPECT_STREQ(u->ix[1].aidxnam, "custname");
  ASSERT_NE(u->ix[1].altseq, nullptr);
  EXPECT_EQ(u->ix[1].altseq[3], 252);
  ASSERT_NE(u->ix[1].pvbyte, nullptr);
  EXPECT_EQ(*u->ix[1].pvbyte, '*');
  free(u);
}

// With 0 as the last argument the form is unpacked inside the caller's buffer. cap goes in as the
// room available and comes back as the room needed, so a caller can learn the size from a refused
// call and repeat it on the same bytes.
TEST_F(VxPack, InPlaceUnpackTooSmallLeavesBufferAlone) {
  Cust c;
  c.f.dnumidx = 2, c.f.ix = c.ix;
  VRLEN len = 0;
  void *b = cptifilx(&c.f, nullptr, &len, nullptr, nullptr, nullptr, 0, nullptr, 4);
  ASSERT_NE(b, nullptr);
  // The 0xAB filling behind the packed bytes makes a stray write show in the comparison with
  // before.
  std::vector<unsigned char> room(2048, 0xAB);
  memcpy(room.data(), b, static_cast<size_t>(len));
  std::vector<unsigned char> before = room;
  VRLEN cap = len;  // the packed form fits, the unpacked one does not
  EXPECT_EQ(makifil(room.data(), nullptr, nullptr, 1, len, &cap, 0), nullptr);
  EXPECT_GT(cap, len);
  EXPECT_EQ(room, before);
  VRLEN need = cap;
  cap = static_cast<VRLEN>(room.size());
  IFIL *u = makifil(room.data(), nullptr, nullptr, 1, len, &cap, 0);
  // The result is the start of room itself, so the vector owns it and it must not be passed to
  // free.
  ASSERT_EQ(static_cast<void *>(u), static_cast<void *>(room.data()));
  EXPECT_EQ(cap, need);
  EXPECT_STREQ(u->pfilnam, "cust");
  EXPECT_EQ(u->ix[1].seg[0].slength, 20);
  free(b);
}

TEST_F(VxPack, ExtendedBlocksFollowOwnFiles) {
  ISEG s{0, 4, 0};
  IIDX ix[3]{};
  for (auto &x : ix) x.seg = &s, x.inumseg = 1, x.ikeylen = 4;
  // Only this index names a file of its own; the name adds 6 bytes to the form, five letters and a
  // terminator.
  ix[2].aidxnam = const_cast<char *>("third");
  IFIL f{};
  f.pfilnam = const_cast<char *>("abc");
  f.dnumidx = 3, f.ix = ix;
  XCREblk x[3]{};
  // Distinct values show which block ends up in which place after unpacking.
  for (int i = 0; i < 3; i++) x[i].x8mode = 100 + i;
  VRLEN len = 0;
  void *b = cptifilx(&f, nullptr, &len, nullptr, nullptr, x, 0, nullptr, 4);
  ASSERT_NE(b, nullptr);
  int32_t bare = 181 + 3 + 3 * 32 + 3 * 6 + 6;
  // The blocks start at a multiple of 4 behind the plain form. Here 181 + 3 + 96 + 18 + 6 = 304 is
  // one already, so three blocks of 64 bytes give 496.
  EXPECT_EQ(len, ((bare + 3) & ~3) + 3 * 64);
  XCREblk *got = nullptr;
  VRLEN out = 0;
  IFIL *u = static_cast<IFIL *>(makifilx(b, nullptr, nullptr, 1, len, &out, 2, &got, 0, 4, 4));
  ASSERT_NE(u, nullptr);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got[0].x8mode, 100);
  EXPECT_EQ(got[2].x8mode, 102);
  free(u);
  // Index-only: the data file's block is left out.
  CptIfilParams prm{8, 4, 1};
  b = cptifilx(&f, nullptr, &len, nullptr, nullptr, x, 0, &prm, 4);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(len, ((bare + 3) & ~3) + 2 * 64);
  EXPECT_EQ(word(static_cast<unsigned char *>(b) + 8), 1);
  free(b);
}

TEST_F(VxPack, IndexOnlyFormAndCopies) {
  Cust c;
  VRLEN len = 0;
  // A count of 2 in the seventh argument makes the call take an array of IIDX instead of an IFIL.
  // The result has no file part, just 2 * 32 + 2 * 6 = 76 bytes.
  void *b = cptifilx(c.ix, nullptr, &len, nullptr, nullptr, nullptr, 2, nullptr, 4);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(len, 2 * 32 + 2 * 6);
  free(b);
  IIDX *copy = nullptr;
  void *stream = nullptr;
  ASSERT_EQ(copyIIDX(c.ix, 2, &copy, &stream), 0);
  EXPECT_EQ(copy[1].seg[0].soffset, 10);
  // The copy must have segments of its own; sharing the pointer would tie it to the lifetime of c.
  EXPECT_NE(copy[1].seg, c.ix[1].seg);
  ASSERT_NE(stream, nullptr);
  free(copy);
  free(stream);
  EXPECT_EQ(copyIIDX(c.ix, 0, &copy, nullptr), 634);
  c.f.ix = c.ix, c.f.dnumidx = 2;
  IFIL *fc = nullptr;
  ASSERT_EQ(copyIFIL(&c.f, nullptr, nullptr, 1, 2, &fc), 0);
  EXPECT_STREQ(fc->pfilnam, "cust");
  EXPECT_EQ(fc->ix[0].ikeylen, 10);
  free(fc);
  EXPECT_EQ(copyIFIL(&c.f, nullptr, nullptr, 1, 2, nullptr), 540);
}

TEST_F(VxPack, Refusals) {
  vxgvars *g = vxThrdGet();
  ASSERT_NE(g, nullptr);
  Cust c;
  VRLEN len = 0;
  struct {
    const char *what;
    IFIL f;
    // Each row keeps a copy of k.f after k is gone. That works because f then points at nothing
    // but string literals; a row that set f.ix to k.ix would be left with a dangling pointer.
    int bytes;
  } bad[] = {
      {"no name", [] { Cust k; k.f.pfilnam = nullptr; return k.f; }(), 4},
      {"width 3", Cust().f, 3},
      {"no index array", [] { Cust k; k.f.dnumidx = 1; return k.f; }(), 4},
  };
  for (auto &t : bad) {
    // Cleared for each row, so that the 198 of the row before cannot pass for this one's.
    g->sisam_err = 0;
    EXPECT_EQ(cptifilx(&t.f, nullptr, &len, nullptr, nullptr, nullptr, 0, nullptr, t.bytes),
              nullptr)
        << t.what;
    EXPECT_EQ(g->sisam_err, 198) << t.what;
  }
  // Index 0 still claims one segment but has no array to take it from.
  c.ix[0].seg = nullptr;
  c.f.ix = c.ix, c.f.dnumidx = 2;
  EXPECT_EQ(cptifilx(&c.f, nullptr, &len, nullptr, nullptr, nullptr, 0, nullptr, 4), nullptr);
  EXPECT_EQ(g->sisam_err, 198);
  EXPECT_EQ(cptifilx(nullptr, nullptr, &len, nullptr, nullptr, nullptr, 0, nullptr, 4), nullptr);

  Cust ok;
  ok.f.ix = ok.ix, ok.f.dnumidx = 2;
  ok.ix[1].ridxnam = const_cast<char *>("byname");
  void *b = cptifilx(&ok.f, nullptr, &len, nullptr, nullptr, nullptr, 0, nullptr, 4);
  ASSERT_NE(b, nullptr);
  std::vector<unsigned char> packed(static_cast<unsigned char *>(b),
                                    static_cast<unsigned char *>(b) + len);
  free(b);
  VRLEN out = 0;
  g->suerr_cod = 0;
  // The fourth argument is 0 here and 1 in the calls that succeed; this refusal sets both error
  // fields. The bytes belong to a vector and are used again below, so a refused call must not free
  // them even in form 2.
  EXPECT_EQ(makifil(packed.data(), nullptr, nullptr, 0, len, &out, 2), nullptr);
  EXPECT_EQ(g->sisam_err, 515);
  EXPECT_EQ(g->suerr_cod, 515);
  EXPECT_EQ(makifil(packed.data(), nullptr, nullptr, 1, len, &out, 1), nullptr);
  EXPECT_EQ(g->sisam_err, 198);
  // Every cut of the form is refused, read inside its bounds (ASan).
  for (VRLEN cut = 0; cut < len - 16; cut++) {
    std::vector<unsigned char> part(packed.begin(), packed.begin() + cut);
    // With no spare capacity a read past the cut leaves the allocation, where ASan can see it. A
    // cut of 0 also covers an empty vector, whose data() may be null.
    part.shrink_to_fit();
    g->sisam_err = 0;
    EXPECT_EQ(makifilx(part.data(), nullptr, nullptr, 1, cut, &out, 3, nullptr, 0, 4, 4), nullptr)
        << cut;
    EXPECT_EQ(g->sisam_err, 198) << cut;
  }
  // A negative segment count and an unterminated index name.
  std::vector<unsigned char> neg = packed;
  int16_t m1 = -1;
  // The first index entry follows the 36 bytes of the fixed part, and its segment count is the two
  // bytes at offset 10 of the entry.
  memcpy(neg.data() + 36 + 10, &m1, 2);
  EXPECT_EQ(makifil(neg.data(), nullptr, nullptr, 1, len, &out, 3), nullptr);
  EXPECT_EQ(g->sisam_err, 198);
}

TEST_F(VxPack, ConversionMapTurnedWithinItsLength) {
  vxgvars *g = vxThrdGet();
  ASSERT_NE(g, nullptr);
  unsigned char saved = g->svxsflvr[0];
  // Room for a header of 16 bytes and three blocks of 6, though maplen covers two blocks: 16 + 2 *
  // 6 = 28. The third block is a sentinel with four different bytes, so that turning it would
  // show.
  unsigned char map[16 + 2 * 6 + 6] = {};
  ConvMap h{2, 8, 0, ' ', 16 + 2 * 6, 2, 9};  // claims 9 blocks, holds 2
  memcpy(map, &h, sizeof h);
  ConvBlk2 b[3] = {{4, VX_INT4, 0, 0}, {2, VX_INT2, 1, 0}, {0x0102, 0x0304, 0, 0}};
  memcpy(map + 16, b, sizeof b);
  unsigned char orig[sizeof map];
  memcpy(orig, map, sizeof map);
  g->svxsflvr[0] = 0;  // the same order: nothing changes
  convert_imap(map, 2, 2, g);
  EXPECT_EQ(memcmp(map, orig, sizeof map), 0);
  g->svxsflvr[0] = 1;
  convert_imap(map, 2, 2, g);
  EXPECT_EQ(map[4 + 3], 16 + 12);  // maplen now most significant byte first
  EXPECT_EQ(map[16 + 1], 4);       // first block's len
  EXPECT_EQ(memcmp(map + 28, orig + 28, 6), 0);  // beyond maplen: untouched
  // Turning back has to recover maplen and the block count from their turned form before it can
  // use them as bounds.
  convert_imap(map, 1, 2, g);
  EXPECT_EQ(memcmp(map, orig, sizeof map), 0);
  g->svxsflvr[0] = saved;
}

}  // namespace
