// File image texts: written from an open file and from creation
// parameters, read back, and refused when they cannot be read.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "vexel/vxcbapi.h"

namespace {

VX_SEG2 seg(uint16_t off, uint16_t len, uint8_t typ = 0, uint8_t mod = 0) { return VX_SEG2{off, len, typ, mod}; }

std::string image_of(const VX_OPEN2 &open) {
  std::vector<char> text(VXL_IMAGE_MAX);
  EXPECT_EQ(vxl_mkimage(VXMAKE_MAKE2IMG, nullptr, const_cast<VX_OPEN2 *>(&open), nullptr, text.data()), 1);
  return text.data();
}

TEST(VxcbApiImg, WrittenFromAnOpenFile) {
  VX_FILE file;
  memset(&file, 0, sizeof file);
  VX_KEY2 keys[2]{};
  keys[0].nsegs = 1, keys[0].seg[0] = seg(0, 10);
  keys[1].nsegs = 2, keys[1].type = 1, keys[1].seg[0] = seg(12, 4, 1, 0), keys[1].seg[1] = seg(30, 2);
  file.keys = keys, file.minlen = file.maxlen = 80;
  struct Case {
    uint16_t nkeys;
    int32_t drvfilemode;
    const char *want;
  };
  const Case kCases[] = {
      {1, 0, "00080,00080,001,01,0,010,00000"},  // 80-byte records, one unique 10-byte key
      {2, 0x40000000, "00080,00080,+002,01,0,010,00000,02,1,004,00012.0.1,002,00030"},
      {0, 0, "00080,00080,000"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.want);
    file.nkeys = c.nkeys, file.drvfilemode = c.drvfilemode;
    char text[VXL_IMAGE_MAX];
    EXPECT_EQ(vxl_mkimage(VXMAKE_FILE2IMG, nullptr, &file, nullptr, text), 1);
    EXPECT_STREQ(text, c.want);
  }
}

TEST(VxcbApiImg, ReadBack) {
  VX_OPEN2 open{};
  open.maxlen = 100, open.minlen = 10, open.mode = 0x40000000, open.nkeys = 3;
  open.key[0].nsegs = 1, open.key[0].seg[0] = seg(0, 8);
  open.key[1].nsegs = 3, open.key[1].type = 0x41;
  open.key[1].seg[0] = seg(8, 2, 4, 0), open.key[1].seg[1] = seg(20, 3, 0, 16), open.key[1].seg[2] = seg(40, 1);
  open.key[2].nsegs = 1, open.key[2].type = -1, open.key[2].seg[0] = seg(65535, 65535, 255, 255);
  const std::string text = image_of(open);
  auto back = std::make_unique<VX_OPEN2>();
  memset(back.get(), 0x5A, sizeof *back);
  ASSERT_EQ(vxl_mkimage(VXMAKE_IMG2MAKE, nullptr, back.get(), nullptr, const_cast<char *>(text.c_str())), 1);
  EXPECT_EQ(back->maxlen, 100u);
  EXPECT_EQ(back->minlen, 10u);
  EXPECT_EQ(back->mode, 0x40000000);
  EXPECT_EQ(back->operation, 0);  // the rest cleared
  ASSERT_EQ(back->nkeys, 3);
  for (int k = 0; k < 3; k++) {
    SCOPED_TRACE(k);
    EXPECT_EQ(back->key[k].type, open.key[k].type);
    EXPECT_EQ(back->key[k].nulval, 0);
    ASSERT_EQ(back->key[k].nsegs, open.key[k].nsegs);
    EXPECT_EQ(memcmp(back->key[k].seg, open.key[k].seg, open.key[k].nsegs * sizeof(VX_SEG2)), 0);
  }
  // The same text again from what was read.
  EXPECT_EQ(image_of(*back), text);

  // The keys go to a separate array when one is given; a key-only image.
  VX_KEY2 keys[VX_MAXKEYS];
  char idx[] = "002,01,1,004,00002,02,0,002,00000,003,00007.1.2";
  ASSERT_EQ(vxl_mkimage(VXMAKE_IMGIDX2MAKE, nullptr, back.get(), keys, idx), 1);
  EXPECT_EQ(back->nkeys, 2);
  EXPECT_EQ(back->maxlen, 0u);
  EXPECT_EQ(keys[1].nsegs, 2);
  EXPECT_EQ(keys[1].seg[1].off, 7);
  EXPECT_EQ(keys[1].seg[1].mod, 1);
  EXPECT_EQ(keys[1].seg[1].typ, 2);
}

TEST(VxcbApiImg, TextsThatCannotBeRead) {
  struct Case {
    const char *text;
    int32_t want;
  };
  const Case kCases[] = {
      {"00080,00080,000", 1},
      {"00080,00080,001,01,0,010,00000", 1},
      {"00080,00080", 0},                            // no key count
      {"00080,,001", 0},                             // an empty number
      {"00080,00080,002,01,0,010,00000", 0},         // a key announced and missing
      {"00080,00080,001,02,0,010,00000", 0},         // a segment announced and missing
      {"00080,00080,001,01", 0},                     // no key type
      {"00080,00080,001,01,0,010", 0},               // a length without offset
      {"00080,00080,001,01,0,010,00000.1", 0},       // a mode without type
      {"00080,00080,001,17,0,010,00000", 0},         // more segments than a key holds
      {"00080,00080,001,01,0,70000,00000", 0},       // a length past 16 bits
      {"99999999999,00080,000", 0},                  // a number past 32 bits
      {"", 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    VX_OPEN2 open;
    EXPECT_EQ(vxl_mkimage(VXMAKE_IMG2MAKE, nullptr, &open, nullptr, const_cast<char *>(c.text)), c.want);
  }
}

TEST(VxcbApiImg, MoreThan128KeysStopAt128) {
  std::string text = "00010,00010,200";
  for (int i = 0; i < 128; i++) text += ",01,0,001,00000";
  VX_OPEN2 open;
  EXPECT_EQ(vxl_mkimage(VXMAKE_IMG2MAKE, nullptr, &open, nullptr, text.data()), 1);
  EXPECT_EQ(open.nkeys, 128);
}

TEST(VxcbApiImg, OtherOperationsDoNothing) {
  char text[] = "untouched";
  for (IMAGEOP op : {VXMAKE_INVALID, VXMAKE_IMG2RBL, VXMAKE_IMGCHECK, VXMAKE_IMGADDIDX}) {
    SCOPED_TRACE(op);
    EXPECT_EQ(vxl_mkimage(op, nullptr, nullptr, nullptr, text), 1);
    EXPECT_STREQ(text, "untouched");
  }
}

}  // namespace
