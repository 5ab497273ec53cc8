// The comparison and merging of key descriptions.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

#include "vexel/vxcbapi.h"

namespace {

struct Seg {
  uint16_t off, len;
  uint8_t typ, mod;
};

VX_KEY2 key(int32_t type, std::initializer_list<Seg> segs) {
  VX_KEY2 k;
  memset(&k, 0, sizeof k);
  k.type = type;
  for (const Seg &s : segs) {
    VX_SEG2 &g = k.seg[k.nsegs++];
    g.off = s.off, g.len = s.len, g.typ = s.typ, g.mod = s.mod;
  }
  return k;
}

TEST(KeyCheck, TheFirstDifferenceIsReported) {
  const VX_KEY2 base = key(0, {{0, 4, 0, 0}, {10, 2, 1, 0}, {20, 3, 0, 0}});
  struct Case {
    const char *what;
    VX_KEY2 other;
    int32_t result;
  };
  const Case kCases[] = {
      {"equal", base, 0},
      {"one segment fewer", key(0, {{0, 4, 0, 0}, {10, 2, 1, 0}}), KEYMISMATCH_KEYSEG},
      {"duplicates allowed", key(1, {{0, 4, 0, 0}, {10, 2, 1, 0}, {20, 3, 0, 0}}), KEYMISMATCH_KEYTYP},
      {"type bit 0x40", key(0x40, {{0, 4, 0, 0}, {10, 2, 1, 0}, {20, 3, 0, 0}}), KEYMISMATCH_KEYTYP},
      // bits outside 0xC5 do not count
      {"type bit 0x02", key(0x02, {{0, 4, 0, 0}, {10, 2, 1, 0}, {20, 3, 0, 0}}), 0},
      {"offset of segment 2", key(0, {{0, 4, 0, 0}, {10, 2, 1, 0}, {21, 3, 0, 0}}),
       (KEYMISMATCH_SEGOFF << 16) | 2},
      {"length of segment 1", key(0, {{0, 4, 0, 0}, {10, 3, 1, 0}, {20, 3, 0, 0}}),
       (KEYMISMATCH_SEGLEN << 16) | 1},
      {"type of segment 1", key(0, {{0, 4, 0, 0}, {10, 2, 0, 0}, {20, 3, 0, 0}}),
       (KEYMISMATCH_SEGTYP << 16) | 1},
      {"mode of segment 0", key(0, {{0, 4, 0, 8}, {10, 2, 1, 0}, {20, 3, 0, 0}}),
       (KEYMISMATCH_SEGMOD << 16) | 0},
      // the lowest segment wins, with its own first difference
      {"segments 1 and 2", key(0, {{0, 4, 0, 0}, {10, 2, 1, 4}, {22, 3, 0, 0}}),
       (KEYMISMATCH_SEGMOD << 16) | 1},
      {"offset before length", key(0, {{1, 5, 0, 0}, {10, 2, 1, 0}, {20, 3, 0, 0}}),
       (KEYMISMATCH_SEGOFF << 16) | 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(vxl_chkkeyseg(&base, nullptr, &c.other, nullptr), c.result);
    EXPECT_EQ(vxl_chkkeyseg(&base, base.seg, &c.other, c.other.seg), c.result);
  }
}

TEST(KeyCheck, AdjacentSegmentsOfModeZeroAreJoined) {
  struct Case {
    const char *what;
    VX_KEY2 source, merged;
  };
  const Case kCases[] = {
      {"three adjacent", key(1, {{0, 4, 0, 0}, {4, 2, 0, 0}, {6, 3, 0, 0}}), key(1, {{0, 9, 0, 0}})},
      {"a gap", key(0, {{0, 4, 0, 0}, {5, 2, 0, 0}}), key(0, {{0, 4, 0, 0}, {5, 2, 0, 0}})},
      // a segment with a mode of its own starts a new one, which the next
      // adjacent one of mode 0 lengthens
      {"a mode", key(0, {{0, 4, 0, 0}, {4, 2, 0, 8}, {6, 1, 0, 0}}), key(0, {{0, 4, 0, 0}, {4, 3, 0, 8}})},
      {"first with a mode", key(0, {{0, 4, 0, 8}, {4, 2, 0, 0}}), key(0, {{0, 6, 0, 8}})},
      {"one segment", key(0, {{3, 4, 2, 0}}), key(0, {{3, 4, 2, 0}})},
      {"no segment", key(0, {}), key(0, {{0, 0, 0, 0}})},  // one cleared segment
      {"not in order", key(0, {{4, 2, 0, 0}, {0, 4, 0, 0}}), key(0, {{4, 2, 0, 0}, {0, 4, 0, 0}})},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    VX_KEY2 out;
    memset(&out, 0x5A, sizeof out);
    VX_KEY2 src = c.source;
    src.nulval = 7;
    vxl_mrgkeyseg(&src, nullptr, &out, nullptr);
    VX_KEY2 want = c.merged;
    want.nulval = 7;
    EXPECT_EQ(memcmp(&out, &want, sizeof out), 0);
    // Merged in place, the same.
    vxl_mrgkeyseg(&src, nullptr, &src, nullptr);
    EXPECT_EQ(memcmp(&src, &want, sizeof src), 0);
  }
}

TEST(KeyCheck, ASegmentCountOverTheKeysRoomIsBounded) {
  VX_KEY2 a = key(0, {{0, 1, 0, 0}}), b = a;
  a.nsegs = b.nsegs = 60000;  // as a peer might send it
  EXPECT_EQ(vxl_chkkeyseg(&a, nullptr, &b, nullptr), 0);
  VX_KEY2 out;
  vxl_mrgkeyseg(&a, nullptr, &out, nullptr);
  EXPECT_LE(out.nsegs, VX_MAXSEGS);
}

}  // namespace
