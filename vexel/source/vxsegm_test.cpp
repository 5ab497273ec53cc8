// Key-segment transforms forward and back, and key assembly over a
// segment list: missing segments by pflag, null keys, room and bounds.
#include "vexel/vxatrd.h"
#include "vexel/vxsegm.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "internal/vxkey.h"

namespace {

// The instance the calls set up is ended after each test, so that the
// thread layer's own tests find it unset in any order.
class VxSegm : public ::testing::Test {
 protected:
  void TearDown() override { vxThrdTerm(); }
};

class VxAssKey : public ::testing::Test {
 protected:
  void TearDown() override { vxThrdTerm(); }
};

using Bytes = std::vector<unsigned char>;

Bytes tseg(int mode, Bytes b, const ConvMap *mp = nullptr, const COUNT *aq = nullptr,
           int atf = 0) {
  EXPECT_EQ(ivxtseg(0, mode, static_cast<int32_t>(b.size()), b.data(), aq, mp, atf, 0, 0), 0)
      << mode;
  return b;
}

TEST_F(VxSegm, ForwardCases) {
  struct {
    const char *what;
    int mode;
    Bytes in, out;
  } cases[] = {
      {"int", VXSEG_INTSEG, {1, 2, 3, 4}, {4, 3, 2, 1}},
      {"signed -1", VXSEG_SGNSEG, {0xFF, 0xFF, 0xFF, 0xFF}, {0x7F, 0xFF, 0xFF, 0xFF}},
      {"signed 1", VXSEG_SGNSEG, {1, 0, 0, 0}, {0x80, 0, 0, 1}},
      {"descending", VXSEG_REGSEG | VXSEG_DESCENDING, {'A', 'B'},
       {static_cast<unsigned char>(~'A'), static_cast<unsigned char>(~'B')}},
      {"end", VXSEG_REGSEG | VXSEG_ENDSEG, {'A', 'B', ' ', ' '}, {'B', 'A', ' ', ' '}},
      {"upper", VXSEG_UREGSEG, {'a', 'z', '1', 'Q'}, {'A', 'Z', '1', 'Q'}},
      {"bcd short length", VXSEG_BCDSEG, {2, 0, 'x', 'y', 'z'}, {'x', 'y', 0, 0, 0}},
      {"bcd long length", VXSEG_BCDSEG, {9, 0, 'x', 'y', 'z'}, {'x', 'y', 'z', 0, 0}},
      {"record position", VXSEG_RECBYT, {5, 6, 7}, {68, 0, 0}},
      {"mode 6 small", 6, {3, 9}, {0xF3, 9}},
      {"mode 6", 6, {0x20, 0x10}, {(153 - 0x20) & 0x0F, 153 - 0x10}},
  };
  for (auto &c : cases) EXPECT_EQ(tseg(c.mode, c.in), c.out) << c.what;
}

TEST_F(VxSegm, FloatsOrderAsNumbers) {
  double vals[] = {-1e10, -2.5, -0.0, 0.0, 1e-300, 3.0, 1e300};
  for (int mode : {static_cast<int>(VXSEG_FLTSEG), VXSEG_FLTSEG | VXSEG_DESCENDING}) {
    std::vector<Bytes> keys;
    for (double v : vals) {
      Bytes b(8);
      memcpy(b.data(), &v, 8);
      Bytes k = tseg(mode, b);
      keys.push_back(k);
      ASSERT_EQ(ivxuseg(0, mode, 8, k.data(), nullptr, nullptr, 0, 0), 0);
      EXPECT_EQ(k, b) << v << " mode " << mode;
    }
    for (size_t i = 1; i < keys.size(); i++)
      if (mode & VXSEG_DESCENDING) EXPECT_GE(keys[i - 1], keys[i]) << vals[i];
      else EXPECT_LE(keys[i - 1], keys[i]) << vals[i];
  }
}

TEST_F(VxSegm, ReverseUndoesForward) {
  struct {
    int mode;
    Bytes in;
  } cases[] = {
      {VXSEG_INTSEG, {1, 2, 3, 4}},
      {VXSEG_SGNSEG, {0xFE, 0xFF, 0xFF, 0xFF}},
      {VXSEG_SGNSEG | VXSEG_DESCENDING, {7, 0, 0, 0}},
      {VXSEG_SRLSEG | VXSEG_DESCENDING, {7, 0, 0, 1}},
      {VXSEG_REGSEG | VXSEG_ENDSEG, {'A', 'B', 'C', 'D'}},
      {VXSEG_REGSEG | VXSEG_DESCENDING, {'x', 'y'}},
  };
  for (auto &c : cases) {
    Bytes k = tseg(c.mode, c.in);
    ASSERT_EQ(ivxuseg(0, c.mode, static_cast<int32_t>(k.size()), k.data(), nullptr, nullptr, 0, 0),
              0);
    EXPECT_EQ(k, c.in) << c.mode;
  }
  Bytes b{1, 2, 3};
  EXPECT_EQ(ivxuseg(0, VXSEG_BCDSEG, 3, b.data(), nullptr, nullptr, 0, 0), 446);
}

TEST_F(VxSegm, DecimalNormalised) {
  _newdec d{};
  d.sign = 0, d.scale = 2;
  nd_digenc(d.digs, 0, 5), nd_digenc(d.digs, 1, 4);  // 45, scale 2
  EXPECT_EQ(nd_dig(d.digs, 1), 4);
  EXPECT_EQ(avail_shifts(&d), 14);
  Bytes b(10);
  memcpy(b.data(), &d, 10);
  Bytes k = tseg(VXSEG_DECSEG, b);
  EXPECT_EQ(k[0], 1);
  EXPECT_EQ(k[1], static_cast<unsigned char>((2 - 14) ^ 0x80));
  EXPECT_EQ(k[2], 0x45);
  EXPECT_EQ(k[3], 0);
}

TEST_F(VxSegm, ModifiersAndErrors) {
  COUNT aq[256];
  for (int i = 0; i < 256; i++) aq[i] = static_cast<COUNT>(0x100 | (255 - i));
  EXPECT_EQ(tseg(VXSEG_REGSEG | VXSEG_ALTSEG, {0, 1}, nullptr, aq), (Bytes{255, 254}));
  // The server transforms keys: only the byte order changes.
  EXPECT_EQ(tseg(VXSEG_SGNSEG | VXSEG_DESCENDING, {1, 0}, nullptr, nullptr, 1), (Bytes{0, 1}));
  EXPECT_EQ(tseg(VXSEG_UREGSEG, {'a'}, nullptr, nullptr, 1), (Bytes{'a'}));
  Bytes b{1, 2};
  struct {
    int mode;
    int err;
  } errs[] = {
      {VXSEG_UNCSEG, 694},  {VXSEG_UNCSEG | VXSEG_ALTSEG, 446}, {VXSEG_BCDSEG, 528},
      {VXSEG_SCHSEG, 199},  {0x102, 446},
  };
  for (auto &e : errs)
    EXPECT_EQ(ivxtseg(0, e.mode, 2, b.data(), nullptr, nullptr, 0, 0, 0), e.err) << e.mode;
  EXPECT_EQ(ivxtseg(0, VXSEG_GNXSEG, 2, b.data(), nullptr, nullptr, 0, 0, 0), 0);
  vxgvars *g = vxThrdGet();
  ASSERT_NE(g, nullptr);
  g->suerr_cod = 0;
  EXPECT_EQ(vxtseg(0, VXSEG_BCDSEG, 2, b.data(), nullptr, nullptr), 528);
  EXPECT_EQ(g->suerr_cod, 528);
  g->suerr_cod = 0;
  EXPECT_EQ(ucase('q'), 'Q');
  EXPECT_EQ(ucase('{'), '{');
}

TEST_F(VxSegm, PadRecords) {
  unsigned char txt[8];
  const unsigned char rec[] = "ab|cdefgh";
  memset(txt, 0, sizeof txt);
  EXPECT_EQ(padrec(txt, 8, rec, 6, rec + 8, ' ', '|'), 6);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(txt), 6), "ab    ");
  EXPECT_EQ(padrec(txt, 8, rec + 3, 8, rec + 8, ' ', '|'), -2);
  EXPECT_EQ(padrec(txt, 8, rec + 3, 4, rec + 8, ' ', '|'), 4);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(txt), 4), "cdef");
  EXPECT_EQ(padrec2(txt, 8, rec, 5, 2, '.', rec + 9), 5);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(txt), 5), "ab...");
  EXPECT_EQ(padrec2(txt, 8, rec, 5, 9, '.', rec + 3), 5);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(txt), 5), "ab|..");
}

// Two segments: bytes 0-3 and 6-9.
std::vector<COUNT> two_segments(COUNT attr = 0, COUNT fill = ' ') {
  return {attr, fill, 0, 0, 4, VXSEG_REGSEG, 6, 4, VXSEG_REGSEG, -1};
}

TEST_F(VxAssKey, PartialKeys) {
  auto sl = two_segments();
  const unsigned char rec[] = "ABCDxxEFGH";
  unsigned char txt[16];
  int32_t err = 0;
  EXPECT_EQ(vxasskeyseg(sl.data(), nullptr, rec, txt, 16, 10, 0, &err), 8);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(txt), 8), "ABCDEFGH");
  struct {
    int32_t datlen, pflag, result, err;
  } cases[] = {
      {8, 1, -2, 0},  {3, 1, -3, 0},  {8, 0, 0, 445}, {8, 2, 8, 0},
      {0, 1, 0, 445}, {-1, 1, 0, 634},
  };
  for (auto &c : cases) {
    memset(txt, '.', sizeof txt);
    EXPECT_EQ(vxasskeyseg(sl.data(), nullptr, rec, txt, 16, c.datlen, c.pflag, &err), c.result)
        << c.datlen << "/" << c.pflag;
    EXPECT_EQ(err, c.err) << c.datlen << "/" << c.pflag;
  }
  // pflag 2: the missing segment's bytes stay as they were.
  memset(txt, '.', sizeof txt);
  vxasskeyseg(sl.data(), nullptr, rec, txt, 16, 8, 2, &err);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(txt), 8), "ABCD....");
  EXPECT_EQ(vxasskeyseg(sl.data(), nullptr, rec, txt, 7, 10, 0, &err), 0);
  EXPECT_EQ(err, 153);
}

TEST_F(VxAssKey, NullKeyRule) {
  auto sl = two_segments(1, ' ');
  const unsigned char blank[] = "          ";
  const unsigned char some[] = " x        ";
  unsigned char txt[16];
  int32_t err = -1;
  EXPECT_EQ(vxasskeyseg(sl.data(), nullptr, blank, txt, 16, 10, 0, &err), 0);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(vxasskeyseg(sl.data(), nullptr, some, txt, 16, 10, 0, &err), 8);
  auto rule0 = two_segments(0, ' ');
  EXPECT_EQ(vxasskeyseg(rule0.data(), nullptr, blank, txt, 16, 10, 0, &err), 8);
}

}  // namespace
