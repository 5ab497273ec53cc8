// Key lengths, key values copied and built from records, and the
// comparison and merging of key descriptions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "vexel/vxcbapi.h"

namespace {

VX_SEG2 seg(uint16_t off, uint16_t len, uint8_t typ = 0, uint8_t mod = 0) { return VX_SEG2{off, len, typ, mod}; }

// A 20-byte record file: key 1 bytes 0..3, key 2 two segments (10..12 and
// 4..5, 5 bytes); its longest key 5.
class KeyFile : public testing::Test {
 protected:
  void SetUp() override {
    memset(&file_, 0, sizeof file_);
    memset(keys_, 0, sizeof keys_);
    keys_[0].nsegs = 1, keys_[0].seg[0] = seg(0, 4);
    keys_[1].nsegs = 2, keys_[1].type = 1, keys_[1].seg[0] = seg(10, 3), keys_[1].seg[1] = seg(4, 2);
    file_.keys = keys_, file_.nkeys = 2, file_.maxkeysize = 5;
    file_.minlen = file_.maxlen = 20;
  }
  VX_FILE file_;
  VX_KEY2 keys_[2];
};

TEST_F(KeyFile, KeyLengths) {
  struct Case {
    int32_t keyno;
    uint16_t want;
  };
  const Case kCases[] = {{1, 4}, {2, 5}, {0x2000 | 2, 5}, {0x4000 | 1, 4}, {0, 0}, {-1, 0}, {3, 0}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.keyno);
    EXPECT_EQ(vxl_keylen(&file_, c.keyno), c.want);
  }
}

TEST_F(KeyFile, BuildKeyTakesRawSegmentBytes) {
  const char rec[] = "ABCDEFGHIJKLMNOPQRST";
  char buf[8];
  memset(buf, '#', sizeof buf);
  EXPECT_EQ(vxl_buildkey(nullptr, &file_, rec, 2, buf, 0), 5);
  EXPECT_EQ(std::string(buf, 6), std::string("KLMEF#"));
  EXPECT_EQ(vxl_buildkey(nullptr, &file_, rec, 1, nullptr, 0), 4);
  EXPECT_EQ(vxl_buildkey(nullptr, &file_, rec, 0, buf, 0), 0);
}

TEST_F(KeyFile, BuildKeyFromTheLastRecordOrZeros) {
  char buf[8];
  memset(buf, '#', sizeof buf);
  // No record given and none received: zeros of the key's length.
  EXPECT_EQ(vxl_buildkey(nullptr, &file_, nullptr, 2, buf, 0), 5);
  EXPECT_EQ(std::string(buf, 6), std::string(5, '\0') + "#");
  // The last record received sits behind its header.
  unsigned char last[] = "hhABCDEFGHIJKLMNOPQRST";
  file_.recptr = last, file_.rechdr = 2;
  EXPECT_EQ(vxl_buildkey(nullptr, &file_, nullptr, 1, buf, 0), 4);
  EXPECT_EQ(std::string(buf, 4), "ABCD");
}

TEST_F(KeyFile, KeysStayInsideTheRoomGiven) {
  const char rec[] = "ABCDEFGHIJKLMNOPQRST";
  char buf[8];
  memset(buf, '#', sizeof buf);
  // A smaller size than the key: only that much is written, the length still told.
  EXPECT_EQ(vxl_buildkey(nullptr, &file_, rec, 2, buf, 3), 5);
  EXPECT_EQ(std::string(buf, 4), "KLM#");
  memset(buf, '#', sizeof buf);
  EXPECT_EQ(vxl_keycopy(&file_, "vwxyz", 2, buf, 2), 5);
  EXPECT_EQ(std::string(buf, 3), "vw#");
  // A segment past the record keeps the bytes that exist and zeros.
  keys_[0].seg[0] = seg(18, 4);
  memset(buf, '#', sizeof buf);
  EXPECT_EQ(vxl_buildkey(nullptr, &file_, rec, 1, buf, 0), 4);
  EXPECT_EQ(std::string(buf, 5), std::string("ST\0\0#", 5));
}

TEST_F(KeyFile, KeyCopy) {
  char buf[8];
  memset(buf, '#', sizeof buf);
  EXPECT_EQ(vxl_keycopy(&file_, "abcd", 1, buf, 0), 4);
  // Cleared for the longest key, then the key's own bytes.
  EXPECT_EQ(std::string(buf, 6), std::string("abcd\0#", 6));
  memset(buf, '#', sizeof buf);
  EXPECT_EQ(vxl_keycopy(&file_, nullptr, 1, buf, 0), 4);
  EXPECT_EQ(std::string(buf, 6), std::string("\0\0\0\0\0#", 6));
  memset(buf, '#', sizeof buf);
  EXPECT_EQ(vxl_keycopy(&file_, "abcd", 0, buf, 0), 0);
  EXPECT_EQ(buf[0], '#');  // a key of length 0 touches nothing
}

TEST(VxcbApiKey, CompareDescriptions) {
  VX_KEY2 base{};
  base.nsegs = 3, base.type = 1;
  base.seg[0] = seg(0, 4), base.seg[1] = seg(4, 2, 1, 0), base.seg[2] = seg(10, 6, 0, 1);
  struct Case {
    const char *what;
    void (*change)(VX_KEY2 &);
    int32_t want;
  };
  const Case kCases[] = {
      {"equal", [](VX_KEY2 &) {}, 0},
      {"segment count", [](VX_KEY2 &k) { k.nsegs = 2; }, KEYMISMATCH_KEYSEG},
      {"duplicates bit", [](VX_KEY2 &k) { k.type = 0; }, KEYMISMATCH_KEYTYP},
      {"type bit 0x80", [](VX_KEY2 &k) { k.type |= 0x80; }, KEYMISMATCH_KEYTYP},
      {"type bit outside the checked ones", [](VX_KEY2 &k) { k.type |= 0x02; }, 0},
      {"third length", [](VX_KEY2 &k) { k.seg[2].len = 5; }, KEYMISMATCH_SEGLEN << 16 | 2},
      {"second offset", [](VX_KEY2 &k) { k.seg[1].off = 5; }, KEYMISMATCH_SEGOFF << 16 | 1},
      {"first type", [](VX_KEY2 &k) { k.seg[0].typ = 2; }, KEYMISMATCH_SEGTYP << 16 | 0},
      {"third mode", [](VX_KEY2 &k) { k.seg[2].mod = 0; }, KEYMISMATCH_SEGMOD << 16 | 2},
      // the lowest segment wins, with the first kind in the order offset, length, type, mode
      {"two segments", [](VX_KEY2 &k) { k.seg[2].off = 9, k.seg[1].mod = 3, k.seg[1].len = 1; },
       KEYMISMATCH_SEGLEN << 16 | 1},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    VX_KEY2 other = base;
    c.change(other);
    EXPECT_EQ(vxl_chkkeyseg(&base, base.seg, &other, nullptr), c.want);
  }
}

TEST(VxcbApiKey, MergeAdjacentSegments) {
  struct Case {
    const char *what;
    std::initializer_list<VX_SEG2> in, want;
  };
  const Case kCases[] = {
      {"two adjacent and one apart", {seg(0, 4), seg(4, 6), seg(20, 2)}, {seg(0, 10), seg(20, 2)}},
      {"a mode stops the merge", {seg(0, 4), seg(4, 6, 0, 1)}, {seg(0, 4), seg(4, 6, 0, 1)}},
      {"a first segment with a mode still takes followers", {seg(0, 4, 0, 1), seg(4, 2)}, {seg(0, 6, 0, 1)}},
      {"not in order", {seg(4, 2), seg(0, 4)}, {seg(4, 2), seg(0, 4)}},
      {"one", {seg(3, 3)}, {seg(3, 3)}},
      {"none", {}, {seg(0, 0)}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    VX_KEY2 src{}, dst;
    memset(&dst, 0x5A, sizeof dst);
    src.type = 5, src.nulval = 0x20;
    for (const VX_SEG2 &s : c.in) src.seg[src.nsegs++] = s;
    vxl_mrgkeyseg(&src, nullptr, &dst, nullptr);
    EXPECT_EQ(dst.type, 5);
    EXPECT_EQ(dst.nulval, 0x20);
    ASSERT_EQ(dst.nsegs, c.want.size());
    size_t i = 0;
    for (const VX_SEG2 &w : c.want) {
      SCOPED_TRACE(i);
      EXPECT_EQ(dst.seg[i].off, w.off);
      EXPECT_EQ(dst.seg[i].len, w.len);
      EXPECT_EQ(dst.seg[i].typ, w.typ);
      EXPECT_EQ(dst.seg[i].mod, w.mod);
      i++;
    }
    for (; i < VX_MAXSEGS; i++) EXPECT_EQ(dst.seg[i].len, 0) << i;  // the rest cleared
  }
}

}  // namespace
