// Key-segment transforms forward and back, and key assembly over a
// segment list: missing segments by pflag, null keys, room and bounds.
#include "vexel/vxatrd.h"
#include "vexel/vxsegm.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "internal/vxfile.h"
#include "internal/vxkey.h"
#include "vexel/vxappx.h"
#include "vexel/vxblock.h"
#include "vexel/vxcidx.h"
#include "vexel/vxcrun.h"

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

namespace {

// Key assembly and transforms over the instance's own cached segment
// lists. The calling thread's instance is lent a small table; it has no
// connection (any request fails as on a lost connection), so only the
// local answers and caches are used.
class VxKeyCaches : public ::testing::Test {
 protected:
  enum { kSlots = 6, kDat = 0, kUniq = 1, kDup = 2, kTwo = 3, kVar = 4, kSch = 5 };
  void SetUp() override {
    g = vxThrdGet();
    ASSERT_NE(g, nullptr);
    old_l = g->shlocl, old_a = g->shauxl, old_m = g->svx_mxfil, old_s = g->svxstat4;
    lb = static_cast<LOCLFILE *>(calloc(kSlots, sizeof(LOCLFILE)));
    la = static_cast<LOCLAUX *>(calloc(kSlots, sizeof(LOCLAUX)));
    vx_init_slots(lb, la, 0, kSlots);
    g->shlocl = lb, g->shauxl = la, g->svx_mxfil = kSlots;
    g->svxstat4 |= 0x4000000;  // the lost-connection state: nothing is sent
    lb[kDat].lftyp = 0, lb[kDat].lflen = 20;
    index(kUniq, 8, 0, {0, ' ', 2, 0, 4, VXSEG_INTSEG, 4, 4, VXSEG_REGSEG | VXSEG_DESCENDING, -1});
    index(kDup, 12, 100, {0, ' ', 1, 8, 8, VXSEG_REGSEG, -1});
    index(kTwo, 8, 0, {1, ' ', 2, 0, 4, VXSEG_REGSEG, 6, 4, VXSEG_REGSEG, -1});
    index(kVar, 4, 0, {0, ' ', 1, 1, 4, VXSEG_VARSEG, -1});
    index(kSch, 4, 0, {0, ' ', 1, 2, 4, VXSEG_SCHSEG, -1});
  }
  void TearDown() override {
    for (int i = 0; i < kSlots; i++) clear(&lb[i], &la[i], 0);
    free(lb);
    free(la);
    g->shlocl = old_l, g->shauxl = old_a, g->svx_mxfil = old_m, g->svxstat4 = old_s;
    vxThrdTerm();
  }
  void index(int slot, uint16_t keylen, int16_t lfkey, std::vector<COUNT> segs) {
    COUNT *l = static_cast<COUNT *>(malloc(segs.size() * sizeof(COUNT)));
    std::memcpy(l, segs.data(), segs.size() * sizeof(COUNT));
    lb[slot].lftyp = 1, lb[slot].lflen = keylen, lb[slot].lfkey = lfkey, lb[slot].lfrev = kDat;
    lb[slot].lfseg = l, lb[slot].lfvar = static_cast<int32_t>(segs.size());
  }
  vxgvars *g = nullptr;
  LOCLFILE *lb = nullptr;
  LOCLAUX *la = nullptr;
  void *old_l, *old_a;
  int32_t old_m, old_s;
};

Bytes record(std::initializer_list<unsigned char> head, size_t n = 20) {
  Bytes r(head);
  r.resize(n, ' ');
  return r;
}

TEST_F(VxKeyCaches, FrmkeyAssemblesTransformsAndAppendsThePositionOfDuplicates) {
  Bytes r = record({1, 2, 3, 4, 'A', 'B', ' ', ' ', 'x', 'y', 'z', 'z', 'y', 'y', 'x', 'x'});
  unsigned char k[16];
  std::memset(k, '.', sizeof k);
  ASSERT_EQ(frmkey(kUniq, r.data(), k, 77, 20), 8);
  EXPECT_EQ(Bytes(k, k + 8), (Bytes{4, 3, 2, 1, (unsigned char)~'A', (unsigned char)~'B',
                                    (unsigned char)~' ', (unsigned char)~' '}));
  EXPECT_EQ(k[8], '.');  // a unique index gets no position
  // Back into record form.
  ASSERT_EQ(uTFRMKEY(kUniq, k), k);
  EXPECT_EQ(Bytes(k, k + 8), Bytes(r.begin(), r.begin() + 8));
  // An index with duplicates: the position follows, most significant first;
  // the high word is taken (and cleared) although no 8-byte form is known.
  vxSETHGH(9);
  std::memset(k, '.', sizeof k);
  ASSERT_EQ(frmkey(kDup, r.data(), k, 0x01020304, 20), 8);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(k), 8), "xyzzyyxx");
  EXPECT_EQ(Bytes(k + 8, k + 13), (Bytes{1, 2, 3, 4, '.'}));
  EXPECT_EQ(vxGETHGH(), 0);
  EXPECT_EQ(g->sisam_err, 0);
  // Without room in the key length the position is not written.
  lb[kDup].lflen = 8;
  std::memset(k, '.', sizeof k);
  ASSERT_EQ(frmkey(kDup, r.data(), k, 0x01020304, 20), 8);
  EXPECT_EQ(k[8], '.');
}

TEST_F(VxKeyCaches, TargetsThroughTfrmkeyAndTheDispatcher) {
  unsigned char t[12] = {1, 2, 3, 4, 'A', 'B', ' ', ' ', '.', '.', '.', '.'};
  ASSERT_EQ(TFRMKEY(kUniq, t), t);
  EXPECT_EQ(Bytes(t, t + 4), (Bytes{4, 3, 2, 1}));
  unsigned char d[12] = {1, 2, 3, 4, 'A', 'B', ' ', ' ', '.', '.', '.', '.'};
  EXPECT_EQ(vexel(2236, kUniq, d, nullptr, nullptr, nullptr, 0), 0);
  EXPECT_EQ(Bytes(d, d + 12), Bytes(t, t + 12));
  EXPECT_EQ(vexel(2236, 9, d, nullptr, nullptr, nullptr, 0), 22);
  EXPECT_EQ(vexel(2236, kDat, d, nullptr, nullptr, nullptr, 0), 80);  // not an index
  // A search target of an index with duplicates carries position 0.
  unsigned char p[12];
  std::memset(p, 'q', sizeof p);
  ASSERT_EQ(TFRMKEY(kDup, p), p);
  EXPECT_EQ(Bytes(p + 8, p + 12), (Bytes{0, 0, 0, 0}));
  // numseg: one segment only (no position), or nothing at all.
  unsigned char s[12] = {1, 2, 3, 4, 'A', 'B', ' ', ' ', '.', '.', '.', '.'};
  ASSERT_EQ(iTFRMKEY(kUniq, s, 5, 0, 1), s);
  EXPECT_EQ(Bytes(s, s + 6), (Bytes{4, 3, 2, 1, 'A', 'B'}));
  ASSERT_EQ(iTFRMKEY(kUniq, s, 5, 0, -1), s);
  EXPECT_EQ(Bytes(s, s + 4), (Bytes{4, 3, 2, 1}));
}

TEST_F(VxKeyCaches, PartialAndNullKeys) {
  Bytes r = record({'A', 'B', 'C', 'D', 'x', 'x', 'E', 'F', 'G', 'H'});
  unsigned char k[8];
  struct {
    int32_t datlen, pflag, result, err;
  } cases[] = {
      {10, 0, 8, 0}, {8, 1, -2, 0}, {3, 1, -3, 0}, {8, 0, 0, 445}, {0, 0, 0, 445}, {-4, 0, 0, 634},
  };
  for (auto &c : cases) {
    g->sisam_err = 0;
    EXPECT_EQ(vxasskey(kTwo, r.data(), k, c.datlen, c.pflag), c.result) << c.datlen << "/" << c.pflag;
    EXPECT_EQ(g->sisam_err, c.err) << c.datlen << "/" << c.pflag;
  }
  // Null-key rule 1 with a blank fill: an all-blank key is no key.
  Bytes blank = record({});
  g->sisam_err = 0;
  EXPECT_EQ(vxasskey(kTwo, blank.data(), k, 20, 0), 0);
  EXPECT_EQ(g->sisam_err, 0);
  EXPECT_EQ(frmkey(kTwo, blank.data(), k, 1, 20), 0);
  // Room: txtlen below the key's length.
  EXPECT_EQ(ivxasskey(kTwo, -1, nullptr, nullptr, r.data(), k, 7, 10, 0), 0);
  EXPECT_EQ(g->sisam_err, 153);
}

// Schema fields: the data file's cached schema walks the record to the
// field, which is copied by its kind (fixed, counted, delimited).
TEST_F(VxKeyCaches, SchemaFieldsByKind) {
  struct Map {
    ConvMap h;
    ConvBlk2 b[5];
  };
  auto *m = static_cast<Map *>(calloc(1, sizeof(Map)));
  m->h = ConvMap{2, 8, 0, ' ', static_cast<VRLEN>(sizeof(Map)), 5, 5};
  m->b[0] = {4, VX_FSTRING, 0, 0};
  m->b[1] = {2, VX_INT2, 0, 0};
  m->b[2] = {14, VX_ARRAY, 0, 0};
  m->b[3] = {0, VX_2STRING, 0, 0};
  m->b[4] = {0, VX_STRING, 0, 0};
  lb[kDat].lfalt = m;  // freed with the slot
  // Fixed part (20): "K001", INT2 0x0102, 14 x 'z'; then {3, "abc"}, "xy\0".
  Bytes r = {'K', '0', '0', '1', 0x02, 0x01};
  r.resize(20, 'z');
  const unsigned char var[] = {3, 0, 'a', 'b', 'c', 'x', 'y', 0};
  r.insert(r.end(), var, var + sizeof var);
  struct Case {
    const char *what;
    COUNT field, len, mode;
    int32_t datlen, result, err;
    std::string key;
  } const kCases[] = {
      {"fixed string", 0, 4, VXSEG_SCHSEG, 28, 4, 0, "K001"},
      {"integer", 1, 2, VXSEG_SCHSEG, 28, 2, 0, "\x02\x01"},
      {"2-byte prefix", 3, 4, VXSEG_SCHSEG, 28, 4, 0, "abc "},
      {"delimited", 4, 4, VXSEG_SCHSEG, 28, 4, 0, "xy  "},
      {"no such field", 5, 4, VXSEG_SCHSEG, 28, 0, 433, ""},
      {"record ends before it", 3, 4, VXSEG_SCHSEG, 20, 0, 445, ""},
      {"second variable field", 1, 4, VXSEG_VARSEG, 28, 4, 0, "xy  "},
      {"variable field past the schema", 3, 4, VXSEG_VARSEG, 28, 0, 433, ""},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.what);
    free(lb[kSch].lfseg);
    index(kSch, 4, 0, {0, ' ', 1, c.field, c.len, c.mode, -1});
    unsigned char k[8];
    std::memset(k, '.', sizeof k);
    g->sisam_err = 0;
    EXPECT_EQ(vxasskey(kSch, r.data(), k, c.datlen, 0), c.result);
    EXPECT_EQ(g->sisam_err, c.err);
    if (c.result > 0) {
      EXPECT_EQ(std::string(reinterpret_cast<char *>(k), c.result), c.key);
    }
  }
}

TEST_F(VxKeyCaches, VariableFieldsSchemaModesAndRefusals) {
  // Fixed part of 20 bytes, then fields ended by 0: "abc", "de", "fghijk".
  Bytes r = record({});
  for (const char *f : {"abc", "de", "fghijk"}) r.insert(r.end(), f, f + std::strlen(f) + 1);
  unsigned char k[8];
  ASSERT_EQ(vxasskey(kVar, r.data(), k, (int32_t)r.size(), 0), 4);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(k), 4), "de  ");
  // The field is missing when the record ends before it.
  EXPECT_EQ(vxasskey(kVar, r.data(), k, 24, 0), 0);
  EXPECT_EQ(g->sisam_err, 445);
  // A schema mode without a schema.
  EXPECT_EQ(vxasskey(kSch, r.data(), k, 20, 0), 0);
  EXPECT_EQ(g->sisam_err, 199);
  EXPECT_EQ(TFRMKEY(kSch, k), nullptr);
  EXPECT_EQ(g->sisam_err, 199);
  struct {
    FILNO keyno;
    void *txt;
  } bad[] = {{9, k}, {-1, k}, {kDat, k}, {kUniq, nullptr}};
  for (auto &b : bad) {
    g->sisam_err = 0;
    EXPECT_EQ(vxasskey(b.keyno, r.data(), b.txt, 20, 0), 0) << b.keyno;
    EXPECT_EQ(g->sisam_err, 80) << b.keyno;
    EXPECT_EQ(TFRMKEY(b.keyno, b.txt), nullptr) << b.keyno;
    EXPECT_EQ(uTFRMKEY(b.keyno, b.txt), nullptr) << b.keyno;
  }
  // Segments that claim more than the key length are not transformed.
  lb[kUniq].lflen = 6;
  unsigned char t[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(TFRMKEY(kUniq, t), nullptr);
  EXPECT_EQ(g->sisam_err, 153);
  EXPECT_EQ(t[0], 1);
}

// The condition step: an index whose list has 0x10 takes only records its
// data file's condition table passes for its relative key number, one with
// 0x20 those its own filter passes; pflag 4 skips the step.
TEST_F(VxKeyCaches, ConditionalIndexesFormKeysOnlyForQualifyingRecords) {
  const int32_t keep_max = g->svxmaxdatkey;
  g->svxmaxdatkey = 5;
  int32_t *map = static_cast<int32_t *>(calloc(8, 4));
  const int32_t entries[8] = {0, kUniq, kDup, kTwo, kVar, kSch, -1, -1};
  std::memcpy(map, entries, sizeof entries);
  lb[kDat].lfseg = map;
  // Qty (bytes 0-3) and Amount (4-7), 4-byte integers.
  Bytes m(sizeof(ConvMap)), names;
  for (const char *f : {"Qty", "Amount"}) {
    ConvBlk2 b{4, 51, 0, 0};
    m.insert(m.end(), reinterpret_cast<unsigned char *>(&b), reinterpret_cast<unsigned char *>(&b) + sizeof b);
    names.push_back(static_cast<unsigned char>(std::strlen(f) + 2));
    names.insert(names.end(), f, f + std::strlen(f) + 1);
  }
  ConvMap h{};
  h.align = 1, h.nbrflds = 2, h.nbrblks = 2, h.maplen = static_cast<VRLEN>(m.size());
  std::memcpy(m.data(), &h, sizeof h);
  void *schema = malloc(m.size());
  std::memcpy(schema, m.data(), m.size());
  lb[kDat].lfalt = schema;
  const ConvMap *mp = static_cast<const ConvMap *>(schema);
  // The data file's table: relative key 1 (kDup, the second index).
  const std::string text = "Amount >= 1000";
  Bytes res(4 + 8, 0);
  res[0] = 1, res[4] = 1, res[6] = static_cast<unsigned char>(text.size() + 1);
  res.insert(res.end(), text.c_str(), text.c_str() + text.size() + 1);
  la[kDat].cndx = vxinitcidx(kDat, res.data(), static_cast<int32_t>(res.size()), mp, names.data());
  ASSERT_NE(la[kDat].cndx, nullptr);
  la[kDat].tflt = VXCNDX_TABLE;
  static_cast<COUNT *>(lb[kDup].lfseg)[0] |= 0x10;
  // kTwo's own filter.
  int32_t kind = -1;
  la[kTwo].cndx = cndxparse(mp, names.data(), "Qty > 5", 8, &kind);
  ASSERT_NE(la[kTwo].cndx, nullptr);
  la[kTwo].tflt = kind;
  static_cast<COUNT *>(lb[kTwo].lfseg)[0] |= 0x20;

  auto r = [](int32_t qty, int32_t amount) {
    Bytes b = record({}, 20);
    std::memcpy(b.data(), &qty, 4);
    std::memcpy(b.data() + 4, &amount, 4);
    return b;
  };
  struct Case {
    const char *what;
    int keyno;
    int32_t qty, amount, pflag, len;
  };
  const Case kCases[] = {
      {"table: qualifies", kDup, 0, 1000, 0, 8},       {"table: does not", kDup, 0, 999, 0, 0},
      {"table: step skipped", kDup, 0, 999, 4, 8},     {"own filter: qualifies", kTwo, 6, 0, 0, 8},
      {"own filter: does not", kTwo, 5, 0, 0, 0},      {"own filter: step skipped", kTwo, 5, 0, 4, 8},
      {"no condition asked", kUniq, 0, 0, 0, 8},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    Bytes rec = r(c.qty, c.amount);
    unsigned char k[16];
    g->sisam_err = 0, g->suerr_cod = 0;
    EXPECT_EQ(vxasskey(c.keyno, rec.data(), k, 20, c.pflag), c.len);
    EXPECT_EQ(g->sisam_err, 0);  // outside the index is no error
  }
  EXPECT_EQ(la[kDat].relk, -2);  // the relative numbers were resolved
  EXPECT_EQ(la[kDup].relk, 1);
  // A relative key the table has no condition for, and no schema.
  static_cast<COUNT *>(lb[kSch].lfseg)[0] |= 0x10;
  Bytes rec = r(9, 9);
  unsigned char k[16];
  EXPECT_EQ(vxasskey(kSch, rec.data(), k, 20, 0), 0);
  EXPECT_EQ(g->sisam_err, 598);
  free(lb[kDat].lfalt);
  lb[kDat].lfalt = reinterpret_cast<void *>(-1);
  g->sisam_err = 0;
  EXPECT_EQ(vxasskey(kDup, rec.data(), k, 20, 0), 0);
  EXPECT_EQ(g->sisam_err, 199);
  g->svxmaxdatkey = keep_max;
}

}  // namespace
