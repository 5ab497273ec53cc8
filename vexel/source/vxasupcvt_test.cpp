// Text conversions, 16-bit strings, file-name prefixes and the record
// field walk. Expected bytes come from the UTF-8 and UTF-16 encodings and
// from the schema layouts written out by hand.
#include "vexel/vxcvt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "vexel/vxatrd.h"
#include "vexel/vxgvars.h"
#include "vexel/vxnum.h"

namespace {

using Bytes = std::vector<unsigned char>;

TEST(VxCvt, Utf8ToUtf16AndBack) {
  struct Case {
    const char *what;
    Bytes u8;
    std::vector<UTF16> u16;
  } const kCases[] = {
      {"ascii", {'A', 'b'}, {0x41, 0x62}},
      {"two bytes", {0xC3, 0xA9}, {0xE9}},
      {"three bytes", {0xE2, 0x82, 0xAC}, {0x20AC}},
      {"four bytes: a pair", {0xF0, 0x9F, 0x98, 0x80}, {0xD83D, 0xDE00}},
      // Five bytes for 0x200000 and beyond: past 0x10FFFF, U+FFFD.
      {"five bytes", {0xF8, 0x88, 0x80, 0x80, 0x80}, {0xFFFD}},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.what);
    UTF16 out[8] = {};
    const UTF8 *s = c.u8.data();
    UTF16 *t = out;
    EXPECT_EQ(vxConvertUTF8toUTF16(&s, s + c.u8.size(), &t, out + 8), ok_ok);
    EXPECT_EQ(s, c.u8.data() + c.u8.size());
    EXPECT_EQ(std::vector<UTF16>(out, t), c.u16);
    if (c.u16[0] == 0xFFFD) continue;
    UTF8 back[16];
    const UTF16 *s16 = c.u16.data();
    UTF8 *t8 = back;
    EXPECT_EQ(vxConvertUTF16toUTF8(&s16, s16 + c.u16.size(), &t8, back + 16), ok_ok);
    EXPECT_EQ(Bytes(back, t8), c.u8);
  }
}

TEST(VxCvt, LenientAndStoppingCases) {
  // A lone high surrogate passes as a value of its own.
  const UTF16 lone[] = {0xD800, 0x41};
  UCS4 u4[4];
  const UTF16 *s16 = lone;
  UCS4 *t4 = u4;
  EXPECT_EQ(vxConvertUTF16toUCS4(&s16, lone + 2, &t4, u4 + 4), ok_ok);
  ASSERT_EQ(t4 - u4, 2);
  EXPECT_EQ(u4[0], 0xD800u);
  EXPECT_EQ(u4[1], 0x41u);

  // A buffer ending in the lead of a three-byte sequence: what came
  // before is converted, the pointers stay at the lead byte.
  const UTF8 cut[] = {'a', 'b', 0xE2, 0x82};
  UTF16 out[8];
  const UTF8 *s = cut;
  UTF16 *t = out;
  EXPECT_EQ(vxConvertUTF8toUTF16(&s, cut + 4, &t, out + 8), sourceExhausted);
  EXPECT_EQ(s, cut + 2);
  EXPECT_EQ(t, out + 2);

  // The next character does not fit: the pointers stay before it.
  const UTF8 smile[] = {'x', 0xF0, 0x9F, 0x98, 0x80};
  s = smile, t = out;
  EXPECT_EQ(vxConvertUTF8toUTF16(&s, smile + 5, &t, out + 2), targetExhausted);
  EXPECT_EQ(s, smile + 1);
  EXPECT_EQ(t, out + 1);

  // UTF-8 to UCS-4 splits the supplementary planes into surrogate units.
  s = smile, t4 = u4;
  EXPECT_EQ(vxConvertUTF8toUCS4(&s, smile + 5, &t4, u4 + 4), ok_ok);
  ASSERT_EQ(t4 - u4, 3);
  EXPECT_EQ(u4[1], 0xD83Du);
  EXPECT_EQ(u4[2], 0xDE00u);

  // UCS-4 to UTF-8: six bytes at the top, U+FFFD above 0x7FFFFFFF.
  const UCS4 big[] = {0x7FFFFFFF, 0x80000000};
  UTF8 b8[16];
  const UCS4 *s4 = big;
  UTF8 *t8 = b8;
  EXPECT_EQ(vxConvertUCS4toUTF8(&s4, big + 2, &t8, b8 + 16), ok_ok);
  EXPECT_EQ(Bytes(b8, t8), (Bytes{0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF, 0xEF, 0xBF, 0xBD}));

  // UCS-4 to UTF-16: a pair, and U+FFFD from 0x110000.
  const UCS4 planes[] = {0x10000, 0x110000};
  UTF16 p16[4];
  s4 = planes, t = p16;
  EXPECT_EQ(vxConvertUCS4toUTF16(&s4, planes + 2, &t, p16 + 4), ok_ok);
  EXPECT_EQ(std::vector<UTF16>(p16, t), (std::vector<UTF16>{0xD800, 0xDC00, 0xFFFD}));
}

TEST(VxCvt, StringForms) {
  UTF16 out[4];
  struct Case {
    const char *what;
    const char *u8;
    int32_t u8byt, u16byt, want;
  } const kCases[] = {
      {"whole string", "ab", -1, 8, 0},
      {"no terminator, room for it", "ab", 2, 8, 0},
      // Output "ab" and exactly one unit of room after it.
      {"no terminator, one unit left", "ab", 2, 6, 446},
      {"target too small", "abcd", -1, 4, 153},
      {"cut inside a sequence", "\xE2\x82", 2, 8, 446},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.what);
    std::memset(out, 0x55, sizeof out);
    EXPECT_EQ(vxu8TOu16S(c.u8, c.u8byt, out, c.u16byt), c.want);
    if (!c.want) {
      EXPECT_EQ(out[0], 'a');
      EXPECT_EQ(out[2], 0);
      EXPECT_EQ(vx_ucs2strlen(out), 2);
    }
  }
  const UTF16 wide[] = {0xE9, 'z', 0};
  char u8[8];
  EXPECT_EQ(vxu16TOu8(wide, u8, 8), 0);
  EXPECT_STREQ(u8, "\xC3\xA9z");
  EXPECT_EQ(vxu16TOu8(wide, u8, 3), 153);

  // A 16-bit string at an odd address: two zero bytes at an even distance.
  unsigned char raw[] = {0xFF, 'a', 0, 0, 'b', 0, 0};
  EXPECT_EQ(vxua_wcstrlen(raw + 1), 4);
}

TEST(VxCvt, FileNamePrefixes) {
  char b[9];
  std::memset(b, 'x', sizeof b);
  EXPECT_EQ(vxMBprefix(b, 3), 0);
  EXPECT_EQ(std::memcmp(b, "&&UTF16&", 8), 0);
  EXPECT_EQ(b[8], 'x');  // no terminator
  EXPECT_EQ(vxMBprefix(b, 0), 0);
  EXPECT_EQ(Bytes(b, b + 8), Bytes(8, 0));
  std::memset(b, 'x', sizeof b);
  EXPECT_EQ(vxMBprefix(b, 5), 446);
  EXPECT_EQ(vxMBprefix(b, -1), 446);
  EXPECT_EQ(b[0], 'x');
}

TEST(VxCvt, WalkFieldByKind) {
  ConvBlk2 blk = {};
  const unsigned char rec[] = {3, 0, 'a', 'b', 'c', '|', 'z', 0, 0, 0};
  const unsigned char *last = rec + sizeof rec - 1;
  struct Case {
    const char *what;
    uint16_t kind, len;
    const unsigned char *at;
    int32_t want;
  } const kCases[] = {
      {"1-byte prefix", VX_PSTRING, 0, rec, 4},
      {"2-byte prefix", VX_2STRING, 0, rec, 5},
      {"kind 201", 201, 0, rec, 5},
      {"4-byte prefix cut to the record", VX_4STRING, 0, rec, 10},
      {"fixed", VX_INT4, 4, rec, 4},
      {"delimited", VX_STRING, 0, rec + 2, 4},
      {"wide string", 185, 0, rec + 6, 4},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.what);
    blk.kind = c.kind, blk.len = c.len;
    EXPECT_EQ(vxwalkfld(&blk, c.at, last, '|', static_cast<int32_t>(last - c.at + 1)), c.want);
  }
  // Without a block: delimited; no delimiter gives 0.
  EXPECT_EQ(vxwalkfld(nullptr, rec + 2, last, '|', 8), 4);
  EXPECT_EQ(vxwalkfld(nullptr, rec + 2, last, '#', 8), 0);
  // A 4-byte prefix above 0x7FFFFFFB, and a prefix that does not fit.
  const unsigned char huge[] = {0xFC, 0xFF, 0xFF, 0x7F, 1};
  blk.kind = VX_4STRING;
  EXPECT_EQ(vxwalkfld(&blk, huge, huge + 4, 0, 5), 0);
  EXPECT_EQ(vxwalkfld(&blk, huge, huge + 2, 0, 3), 0);
}

// A schema: CHAR, INT4 (aligned), then a block of three 2-byte-prefix
// strings, then INT2.
struct Schema {
  ConvMap h;
  ConvBlk2 b[4];
};

Schema make_schema(uint8_t align) {
  Schema s{};
  s.h.flavor = 2, s.h.align = align, s.h.flddelm = 0, s.h.padding = ' ';
  s.h.maplen = sizeof s, s.h.nbrflds = 6, s.h.nbrblks = 4;
  s.b[0] = {1, VX_CHAR, 0, 0};
  s.b[1] = {4, VX_INT4, 0, 0};
  s.b[2] = {0, VX_2STRING, 2, 0};
  s.b[3] = {2, VX_INT2, 0, 0};
  return s;
}

class VxFldAdr : public ::testing::Test {
 protected:
  void TearDown() override { vxThrdTerm(); }
  int16_t uerr_now() { return vxThrdGet()->suerr_cod; }
};

TEST_F(VxFldAdr, FieldsByOffsetAndAcrossVariableFields) {
  Schema s = make_schema(4);
  // Fixed part: CHAR at 0, INT4 at 4 (aligned); variable part from 8.
  unsigned char rec[32] = {};
  rec[0] = 'c';
  unsigned char var[] = {1, 0, 'x', 2, 0, 'y', 'z', 0, 0};
  std::memcpy(rec + 8, var, sizeof var);
  rec[17] = 7;
  int32_t ln = -1, vf = -1, dt = -1;
  struct Case {
    int32_t fldno, off, len, kind, varflg;
  } const kCases[] = {
      {0, 0, 1, VX_CHAR, 0}, {1, 4, 4, VX_INT4, 0}, {2, 8, 0, VX_2STRING, 0},
      // The block with repeat count 2 serves fields 2, 3 and 4.
      {3, 11, 0, VX_2STRING, 1}, {4, 15, 0, VX_2STRING, 1},
      // Field 5 uses the next block, after the empty string at 15.
      {5, 17, 2, VX_INT2, 1},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.fldno);
    unsigned char *a = vxfldadr(rec, &s.h, &ln, &vf, 19, 8, c.fldno, &dt);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a - rec, c.off);
    EXPECT_EQ(ln, c.len);
    EXPECT_EQ(dt, c.kind);
    EXPECT_EQ(vf, c.varflg);
  }
  // Without a record: fixed fields by offset only.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(vxfldadr(nullptr, &s.h, &ln, &vf, 0, -1, 1, nullptr)), 4u);
  EXPECT_EQ(vxfldadr(nullptr, &s.h, &ln, &vf, 0, -1, 3, nullptr), nullptr);
  EXPECT_EQ(uerr_now(), 33);
}

TEST_F(VxFldAdr, Refusals) {
  Schema s = make_schema(4);
  unsigned char rec[32] = {};
  int32_t ln, vf;
  EXPECT_EQ(vxfldadr(rec, &s.h, &ln, &vf, 19, 8, 6, nullptr), nullptr);
  EXPECT_EQ(uerr_now(), 433);
  // A record that ends inside the fixed part.
  EXPECT_EQ(vxfldadr(rec, &s.h, &ln, &vf, 4, 8, 1, nullptr), nullptr);
  EXPECT_EQ(uerr_now(), 445);
  // A 2-byte prefix with one byte left.
  EXPECT_EQ(vxfldadr(rec, &s.h, &ln, &vf, 9, 8, 3, nullptr), nullptr);
  EXPECT_EQ(uerr_now(), 445);
  // A length prefix that runs past the record.
  rec[8] = 0xFF;
  EXPECT_EQ(vxfldadr(rec, &s.h, &ln, &vf, 19, 8, 3, nullptr), nullptr);
  EXPECT_EQ(uerr_now(), 445);
  // Blocks that describe fewer fields than the count claims.
  s.h.nbrblks = 2;
  EXPECT_EQ(vxfldadr(rec, &s.h, &ln, &vf, 19, 8, 3, nullptr), nullptr);
  EXPECT_EQ(uerr_now(), 433);
}

TEST(VxCvt, PadRecordUnicode) {
  const unsigned char field[] = {'a', 0, 'b', 0, 0, 0, 'q', 'q'};
  unsigned char txt[10];
  std::memset(txt, 0xEE, sizeof txt);
  // Without tstpos: the string and its zero unit, swapped, then (pbyte, 0).
  EXPECT_EQ(padrecu(txt, 10, field, 10, 0, ' ', nullptr), 10);
  EXPECT_EQ(Bytes(txt, txt + 10), (Bytes{0, 'a', 0, 'b', 0, 0, ' ', 0, ' ', 0}));
  // With tstpos: fl4 bytes cut at tstpos; an odd count gets a zero byte.
  std::memset(txt, 0xEE, sizeof txt);
  EXPECT_EQ(padrecu(txt, 8, field, 8, 6, '.', field + 3), 8);
  EXPECT_EQ(Bytes(txt, txt + 8), (Bytes{0, 'a', 'b', 0, '.', 0, '.', 0}));
  EXPECT_EQ(static_cast<uint32_t>(padrecu(txt, 4, field, 8, 6, '.', nullptr)), 0xFFFFFFFFu);
}

TEST(VxCvt, FillsAndCompare) {
  unsigned char b[9];
  const unsigned char pair[] = {'A', 'B'};
  std::memset(b, 0, sizeof b);
  ufill(b, pair, 5);
  EXPECT_EQ(Bytes(b, b + 6), (Bytes{'A', 'B', 'A', 'B', 'A', 0}));
  struct Case {
    int32_t fill, len, mode;
    Bytes want;
  } const kCases[] = {
      {0xFF, 4, VXSEG_FLTSEG, {0xFF, 0x7F, 0xFF, 0xEE}},
      {0, 4, VXSEG_FLTSEG, {0x00, 0x80, 0x00, 0x11}},
      {0, 8, VXSEG_FLTSEG | VXSEG_DESCENDING, {0x00, 0x10, 0, 0, 0, 0, 0, 0}},
      {0xFF, 8, VXSEG_FLTSEG | VXSEG_UNCSEG, {0xFF, 0xEF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {0xFF, 6, VXSEG_FLTSEG, Bytes(6, 0xFF)},
      // Bit 0x100 makes it another mode.
      {0xFF, 4, VXSEG_FLTSEG | 0x100, Bytes(4, 0xFF)},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.len);
    std::memset(b, 0x11, sizeof b);
    vxfillseg(b, c.fill, c.len, c.mode);
    EXPECT_EQ(Bytes(b, b + c.len), c.want);
  }
  const unsigned char x[] = {1, 0x80, 3}, y[] = {1, 0x7F, 9};
  EXPECT_EQ(acompar(x, y, 3), 1);
  EXPECT_EQ(acompar(y, x, 3), -1);
  EXPECT_EQ(acompar(x, y, 1), 0);
  EXPECT_EQ(acompar(x, y, 0), 0);
}

TEST(VxStFields, StreamRoundTripAndRefusals) {
  A_STFIELD f[2] = {{7, 1}, {0x01020304, 2}};
  A_STFIELDS d = {1, 2, f};
  void *out = nullptr;
  int32_t size = 0;
  ASSERT_EQ(A_STFIELDS2stream(1, &d, 0, &out, &size), 0);
  ASSERT_EQ(size, 14);
  unsigned char back[64];
  int32_t room = 10;
  EXPECT_EQ(stream2A_STFIELDS(out, back, &room), 153);
  EXPECT_EQ(room, A_STFIELDS_size(2));
  ASSERT_EQ(stream2A_STFIELDS(out, back, &room), 0);
  auto *h = reinterpret_cast<A_STFIELDS *>(back);
  ASSERT_EQ(h->entries, 2);
  EXPECT_EQ(h->fields[1].fieldno, 0x01020304);
  EXPECT_EQ(h->fields[1].mode, 2);
  free(out);

  unsigned char buf[16];
  void *p = buf;
  size = 16;
  ASSERT_EQ(A_STFIELDS2stream(1, &d, 1, &p, &size), 0);
  EXPECT_EQ(Bytes(buf, buf + 9), (Bytes{0, 1, 0, 2, 0, 0, 0, 7, 1}));
  size = 16;
  EXPECT_EQ(A_STFIELDS2stream(2, &d, 0, &p, &size), 0);
  EXPECT_EQ(size, 4);
  size = 5;
  EXPECT_EQ(A_STFIELDS2stream(1, &d, 0, &p, &size), 153);
  EXPECT_EQ(size, 14);
  EXPECT_EQ(A_STFIELDS2stream(3, &d, 0, &p, &size), 923);
  EXPECT_EQ(A_STFIELDS2stream(1, nullptr, 0, &p, &size), 540);
  d.verson = 2;
  EXPECT_EQ(A_STFIELDS2stream(1, &d, 0, &p, &size), 43);
  buf[0] = 2, buf[1] = 0;
  room = 64;
  EXPECT_EQ(stream2A_STFIELDS(buf, back, &room), 43);
  EXPECT_EQ(room, 0);
}

}  // namespace
