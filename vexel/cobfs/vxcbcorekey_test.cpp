// The COBOL keys as the engine's index definitions, the compression text,
// and the file information filled from a create request and compared.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "vxcbcore.h"

namespace {

TEST(VxcbCoreKey, SegmentModesByType) {
  struct Case {
    int32_t type, mode, want;
  };
  const Case kCases[] = {
      {1, 0, VXSEG_SGNSEG},  {19, 0, VXSEG_SGNSEG}, {2, 0, VXSEG_FLTSEG},  {7, 1, VXSEG_REGSEG},
      {32, 0, VXSEG_REGSEG}, {15, 0, VXSEG_INTSEG}, {20, 0, VXSEG_INTSEG}, {3, 0, VXSEG_GNXSEG},
      {31, 0, VXSEG_GNXSEG}, {9, 1, VXSEG_UREGSEG}, {9, 0, VXSEG_REGSEG},
      // descending and alternate collating always go along
      {0, 0x31, VXSEG_UREGSEG | VXSEG_DESCENDING | VXSEG_ALTSEG}, {1, 0x10, VXSEG_SGNSEG | VXSEG_DESCENDING},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(testing::Message() << c.type << "/" << c.mode);
    EXPECT_EQ(vxs_segmode(c.type, c.mode), c.want);
  }
}

TEST(VxcbCoreKey, ExtendedDefinitions) {
  struct Case {
    int32_t type, result, styp, comp, rsv1;
  };
  const Case kCases[] = {{3, 0, 4, 0, 0},  {4, 0, 5, 0, 0},  {5, 0, 2, 0, 0},  {6, 0, 2, 0, 0},
                         {8, 0, 0, 0, 0},  {17, 0, 0, 1, 0}, {18, 0, 0, 0, 2}, {28, 0, 0, 3, 5},
                         {29, 0, 0, 2, 0}, {31, 0, 0, 0, 5}, {1, 1, 0, 0, 0},  {0, 1, 0, 0, 0}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.type);
    keysegdef k;
    memset(&k, 0, sizeof k);
    EXPECT_EQ(vxs_setKSegdef(c.type, &k), c.result);
    EXPECT_EQ(k.kseg_type, c.result ? 0 : 2);
    EXPECT_EQ(k.kseg_styp, c.styp);
    EXPECT_EQ(k.kseg_comp, c.comp);
    EXPECT_EQ(k.kseg_rsv1, c.rsv1);
  }
}

struct Keys {
  std::vector<VX_KEY2> keys;
  std::vector<IIDX> ix;
  std::vector<ISEG> seg;
  VX_INPUT in{};
  VX_OUTPUT out{};
  int32_t gnx = 0;
  explicit Keys(size_t n) : keys(n), ix(n), seg(n * 17) { memset(keys.data(), 0, n * sizeof(VX_KEY2)); }
  int32_t run(int32_t huge, int32_t vlen, int32_t dupscan, int32_t rechdr = 0, int32_t srloff = 0,
              int32_t srlsiz = 4) {
    return vxs_key2iidx(&in, &out, ix.data(), seg.data(), keys.data(), static_cast<int32_t>(keys.size()),
                        nullptr, huge, vlen, dupscan, rechdr, srloff, srlsiz, &gnx);
  }
};

TEST(VxcbCoreKey, KeysBecomeIndexesWithTheirSegmentsAfterTheHeader) {
  Keys k(2);
  k.keys[0].nsegs = 2;
  k.keys[0].seg[0] = {0, 4, 0, 0};
  k.keys[0].seg[1] = {10, 2, 3, 0};  // an extended type
  k.keys[0].type = 0x4 | 0x10 | 0x80;
  k.keys[0].nulval = ' ';
  k.keys[1].nsegs = 1;
  k.keys[1].seg[0] = {4, 6, 0, 1};
  k.keys[1].type = 0x1;
  ASSERT_EQ(k.run(0, 0, 0, 5), 1);
  EXPECT_EQ(k.gnx, 1);
  EXPECT_EQ(k.ix[0].ikeylen, 6);
  EXPECT_EQ(k.ix[0].ikeytyp, 0x80 | 0x04);
  EXPECT_EQ(k.ix[0].ikeydup, 0);
  EXPECT_EQ(k.ix[0].inulkey, 1);
  EXPECT_EQ(k.ix[0].iempchr, ' ');
  EXPECT_EQ(k.ix[0].inumseg, 2);
  EXPECT_EQ(k.ix[0].seg[1].soffset, 15);  // the header comes first
  EXPECT_EQ(k.ix[0].seg[1].segmode, VXSEG_GNXSEG);
  // A duplicate key starts with room for the position (4, 8 on a huge file).
  EXPECT_EQ(k.ix[1].ikeylen, 4 + 6);
  EXPECT_EQ(k.ix[1].ikeydup, 1);
  EXPECT_EQ(k.ix[1].seg, k.ix[0].seg + 2);
  EXPECT_EQ(k.ix[1].seg[0].segmode, VXSEG_UREGSEG);
  ASSERT_EQ(k.run(1, 0, 0), 1);
  EXPECT_EQ(k.ix[1].ikeylen, 8 + 6);
}

TEST(VxcbCoreKey, TheDuplicateScanWorkAroundAddsTheSerialNumber) {
  struct Case {
    const char *what;
    int32_t vlen, rechdr, nsegs, type;
    int32_t result, keylen, numseg, dup;
  };
  const Case kCases[] = {
      {"variable, duplicates", 1, 4, 1, 1, 1, 3 + 4, 2, 0},
      {"fixed length: plain duplicates", 0, 4, 1, 1, 1, 4 + 3, 1, 1},
      {"no duplicates", 1, 4, 1, 0, 1, 3, 1, 0},
      {"no record header", 1, 0, 1, 1, 0, 0, 0, 0},
      {"16 segments with the serial one", 1, 4, 16, 1, 0, 0, 0, 0},
      {"16 segments without duplicates", 1, 4, 16, 0, 1, 16 * 3, 16, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    Keys k(1);
    k.keys[0].type = c.type;
    k.keys[0].nsegs = static_cast<uint16_t>(c.nsegs);
    for (int s = 0; s < c.nsegs; ++s) k.keys[0].seg[s] = {static_cast<uint16_t>(s * 3), 3, 0, 0};
    ASSERT_EQ(k.run(0, c.vlen, 1, c.rechdr, 0, 4), c.result);
    if (!c.result) {
      EXPECT_EQ(k.out.err.logical, 2);
      continue;
    }
    EXPECT_EQ(k.ix[0].ikeylen, c.keylen);
    EXPECT_EQ(k.ix[0].inumseg, c.numseg);
    EXPECT_EQ(k.ix[0].ikeydup, c.dup);
    if (c.numseg == 2) {
      EXPECT_EQ(k.ix[0].seg[1].segmode, VXSEG_SRLSEG);
      EXPECT_EQ(k.ix[0].seg[1].slength, 4);
    }
  }
  Keys k(1);
  k.keys[0].nsegs = 17;
  EXPECT_EQ(k.run(0, 0, 0), 0);
  EXPECT_EQ(k.out.err.logical, 2);
}

TEST(VxcbCoreKey, CompressionAttributes) {
  struct Case {
    int32_t type, level, strategy;
    const char *want;
  };
  const Case kCases[] = {{1, 6, 0, "level=6;"},      {3, 9, 0, "level=7;"}, {3, 10, 0, "level=0;"},
                         {3, 1, 2, "level=4;strategy=2;"}, {1, 0, 0, ""}, {1, 0, 3, "strategy=3;"}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.want);
    char text[64] = {};
    EXPECT_STREQ(vxs_setcompress(text, sizeof text, c.type, c.level, c.strategy), c.want);
  }
  char tiny[6] = {};
  EXPECT_EQ(strlen(vxs_setcompress(tiny, sizeof tiny, 1, 6, 2)), 5u);  // cut, never past
}

std::unique_ptr<VX_OPEN2> description() {
  auto o = std::make_unique<VX_OPEN2>();
  memset(o.get(), 0, sizeof *o);
  o->minlen = 50, o->maxlen = 100, o->blockfact = 2, o->prealloc = 3, o->extension = 4, o->compress = 1;
  strcpy(o->comment, "a comment that is longer than thirty characters");
  o->nkeys = 2;
  o->key[0].type = 0x7;
  o->key[0].nsegs = 2;
  o->key[0].seg[1] = {4, 4, 3, 0x10};
  o->key[1].nsegs = 1;
  return o;
}

TEST(VxcbCoreInfo, ACreateRequestFillsTheInformation) {
  auto o = description();
  std::unique_ptr<RESINFO, void (*)(RESINFO *)> info(RESINFOalloc(128, 16), RESINFOfree);
  vxs_infopack(info.get(), o.get(), o->key);
  EXPECT_EQ(info->minlen, 50u);
  EXPECT_EQ(info->_maxlen, 1);
  EXPECT_STREQ(info->comment, "a comment that is longer than ");  // 30 characters
  EXPECT_EQ(info->nkeys, 2);
  EXPECT_EQ(info->key[0].dup, 3);
  EXPECT_EQ(info->key[0].nsegs, 2);
  EXPECT_EQ(info->key[0].seg[1].type, 3);
  EXPECT_EQ(info->key[0].seg[1].mode, 0x10);
  EXPECT_EQ(info->key[0].seg[1]._mode, 1);
  EXPECT_EQ(info->_convention, 0);  // the create adds the rest
}

TEST(VxcbCoreInfo, DescriptionsMatchOnWhatTheCreationFixes) {
  auto o = description();
  struct Case {
    const char *what;
    void (*change)(RESINFO *);
    bool match;
  };
  const Case kCases[] = {
      {"the same", [](RESINFO *) {}, true},
      {"another convention", [](RESINFO *i) { i->convention = 'X', i->_convention = 1; }, true},
      {"another serial index", [](RESINFO *i) { i->srlidx = 1, i->_srlidx = 1; }, true},
      {"a segment's mode", [](RESINFO *i) { i->key[0].seg[1].mode = 0; }, false},
      {"a segment's mode absent", [](RESINFO *i) { i->key[0].seg[1]._mode = 0; }, false},
      {"the maximum length", [](RESINFO *i) { i->maxlen = 101; }, false},
      {"a key's duplicates", [](RESINFO *i) { i->key[1].dup = 1; }, false},
      {"a key more", [](RESINFO *i) { i->nkeys = 3; }, false},
      {"a record header", [](RESINFO *i) { i->rechdr = 4, i->_rechdr = 1; }, false},
      {"the comment's 31st character", [](RESINFO *i) { i->comment[30] = 'x'; }, true},
  };
  std::unique_ptr<RESINFO, void (*)(RESINFO *)> a(RESINFOalloc(128, 16), RESINFOfree);
  vxs_infopack(a.get(), o.get(), o->key);
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<RESINFO, void (*)(RESINFO *)> b(RESINFOalloc(128, 16), RESINFOfree);
    vxs_infopack(b.get(), o.get(), o->key);
    c.change(b.get());
    EXPECT_EQ(vxs_infomatch(a.get(), b.get()), c.match ? 1 : 0);
    EXPECT_EQ(vxs_infomatch(b.get(), a.get()), c.match ? 1 : 0);
  }
  EXPECT_EQ(vxs_infomatch(a.get(), nullptr), 0);
}

}  // namespace
