// Tests of the encoding kinds and the per-character routines.
#include "kelmo/encoding.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kelmo/icuwrap.h"
#include "kelmo/statusw.h"
#include "support/stdlib/internal/encoding.h"
#include "support/stdlib/internal/icuwrap.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Kinds 0 to 6 map in both directions, but the fallback does not. Any other number yields
// "Undefined", while looking up "Undefined" yields -1 and not a number. The name lookup is exact:
// "utf-8", "UTF8" and "ASCII " with its trailing blank all miss.
TEST(EncodingNames, BothWays) {
  struct Case {
    int kind;
    const char *name;
  };
  const Case kCases[] = {{0, "ASCII"},    {1, "Wide"},     {2, "UTF-8"},   {3, "UTF-16LE"},
                         {4, "UTF-32LE"}, {5, "UTF-16BE"}, {6, "UTF-32BE"}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(Aencoding_type_to_name(c.kind), c.name);
    EXPECT_EQ(Aencoding_name_to_type(c.name), c.kind);
  }
  // 7 belongs here although the unit size table has an entry for it: it is a kind with a size but
  // no name.
  for (int kind : {7, 8, -1, 1000}) EXPECT_STREQ(Aencoding_type_to_name(kind), "Undefined");
  for (const char *name : {"Undefined", "utf-8", "UTF8", "", "ASCII "})
    EXPECT_EQ(Aencoding_name_to_type(name), -1) << name;
  EXPECT_EQ(Aencoding_name_to_type(nullptr), -1);
}

// Callers may use either the table or the function, so both are held to the same eight sizes. Kind
// 1 has a size of 2 here, yet the digit and character-length tests below step through it one byte
// at a time, so the unit size alone does not tell how far a routine moves.
TEST(EncodingNames, UnitSizesAgreeWithTheExportedTable) {
  const int kSizes[8] = {1, 2, 1, 2, 4, 2, 4, 1};
  for (int kind = 0; kind < 8; ++kind) {
    EXPECT_EQ(Astdlib_cp_size[kind], kSizes[kind]) << kind;
    EXPECT_EQ(kelmo::encoding_unit_size(kind), kSizes[kind]) << kind;
  }
}

// The last argument decides whether the caller's position moves; the returned pointer lies just
// past the unit either way. Put is called with 0 and leaves pos at the unit, so the get that
// follows reads the same bytes back and, called with 1, moves on.
TEST(EncodingDigits, PutAndGetPlaceTheLowByteByKind) {
  struct Case {
    int kind;
    Bytes stored;  // 0x35 put into a unit of 0xAA bytes
  };
  const Case kCases[] = {
      {0, {0x35}},
      {1, {0x35}},
      {2, {0x35}},
      {3, {0x35, 0}},
      {4, {0x35, 0, 0, 0}},
      {5, {0, 0x35}},
      {6, {0, 0, 0, 0x35}},
      {7, {0x35}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.kind);
    // Six bytes hold the longest unit, four bytes, and leave at least one 0xAA behind it to show a
    // write that goes too far.
    Bytes area(6, 0xAA);
    unsigned char *pos = area.data();
    unsigned char *after = AuPutDigitEC(&pos, 0x35, c.kind, 0);
    EXPECT_EQ(after, area.data() + c.stored.size());
    EXPECT_EQ(pos, area.data()) << "no advance";
    EXPECT_EQ(Bytes(area.begin(), area.begin() + static_cast<long>(c.stored.size())), c.stored);
    EXPECT_EQ(area[c.stored.size()], 0xAA) << "nothing beyond the unit";

    unsigned char got = 0;
    EXPECT_EQ(AuGetDigitEC(&pos, &got, c.kind, 1), after);
    EXPECT_EQ(got, 0x35);
    EXPECT_EQ(pos, after) << "advanced";
  }
}

// The digit routines work on the byte that carries the character and clear the others. For kind 3
// the unit 37 99 plus 2 becomes 39 00, so the 0x99 is dropped and not carried along; for kind 5
// the same happens with the bytes the other way round.
TEST(EncodingDigits, ArithmeticKeepsTheLowByteAndZeroesTheRest) {
  struct Case {
    int kind;
    Bytes before;
    Bytes add2, sub2, and0f;
  };
  const Case kCases[] = {
      {0, {0x37}, {0x39}, {0x35}, {0x07}},
      {3, {0x37, 0x99}, {0x39, 0}, {0x35, 0}, {0x07, 0}},
      {5, {0x99, 0x37}, {0, 0x39}, {0, 0x35}, {0, 0x07}},
      {4, {0x37, 1, 2, 3}, {0x39, 0, 0, 0}, {0x35, 0, 0, 0}, {0x07, 0, 0, 0}},
      {6, {1, 2, 3, 0x37}, {0, 0, 0, 0x39}, {0, 0, 0, 0x35}, {0, 0, 0, 0x07}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.kind);
    struct Op {
      unsigned char *(*fn)(unsigned char **, int, int, int);
      int value;
      // Refers into the current case, which outlives the ops array built from it in each round.
      const Bytes &want;
    };
    const Op ops[] = {{AuAddDigitEC, 2, c.add2}, {AuSubDigitEC, 2, c.sub2}, {AuAndDigitEC, 0x0F, c.and0f}};
    for (const Op &op : ops) {
      // Each operation changes its unit in place, so it gets a fresh copy; otherwise the
      // subtraction would start from the result of the addition.
      Bytes unit = c.before;
      unsigned char *pos = unit.data();
      EXPECT_EQ(op.fn(&pos, op.value, c.kind, 1), unit.data() + unit.size());
      EXPECT_EQ(pos, unit.data() + unit.size());
      EXPECT_EQ(unit, op.want);
    }
  }
}

// The 9s show that all four bytes are written, the three leading zeros included, and not just the
// last one.
TEST(EncodingDigits, PutForUtf32BeReturnsFourBytesOn) {
  unsigned char area[4] = {9, 9, 9, 9};
  unsigned char *pos = area;
  EXPECT_EQ(AuPutDigitEC(&pos, 0x35, 6, 1), area + 4);
  EXPECT_EQ(pos, area + 4);
  EXPECT_EQ(Bytes(area, area + 4), (Bytes{0, 0, 0, 0x35}));
}

// The search compares whole units and steps by the unit size. The third argument points at the
// start of the last unit to look at, not past the end: two UTF-16 units take 4 bytes, so last is
// 2. With last 0 only the first unit is examined.
TEST(EncodingSearch, FindsTheCharacterInTheKindsForm) {
  struct Case {
    int kind;
    Bytes data;
    int last;   // offset of the last unit searched
    int found;  // offset, -1 for none
  };
  const Case kCases[] = {
      {0, {'a', 'b', 'c'}, 2, 1},
      {3, {'a', 0, 'b', 0}, 2, 2},
      {3, {0, 'b', 0, 'b'}, 2, -1},  // units 0x6200 hold no 'b'
      {5, {0, 'a', 0, 'b'}, 2, 2},
      {5, {'b', 0, 'a', 0}, 2, -1},
      {4, {'a', 0, 0, 0, 'b', 0, 0, 0}, 4, 4},
      {6, {0, 0, 0, 'a', 0, 0, 0, 'b'}, 4, 4},
      {6, {0, 0, 0, 'b', 0, 0, 0, 'a'}, 4, 0},
      {3, {'a', 0, 'b', 0}, 0, -1},  // 'b' lies beyond the last unit
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " last " << c.last);
    const unsigned char *got = AustrchrEC(c.data.data(), 'b', c.data.data() + c.last, c.kind);
    if (c.found < 0)
      EXPECT_EQ(got, nullptr);
    else
      EXPECT_EQ(got, c.data.data() + c.found);
  }
  // The start lies one past the last unit, which makes the range empty. The 'b' in front of it
  // must not be found.
  unsigned char one = 'b';
  EXPECT_EQ(AustrchrEC(&one + 1, 'b', &one, 0), nullptr) << "last before start";
}

// Counts are in units, not bytes. With a count of 2, kinds 3 and 5 swap the first four bytes and
// leave 5 6 7 8 alone, while the 32-bit kinds reverse all eight. The little- and big-endian kinds
// give the same result, since a swap works in both directions.
TEST(EncodingUnits, FillAndSwap) {
  unsigned short u16[3] = {};
  Aufillch_16(u16, 3, 0x1234);
  for (unsigned short u : u16) EXPECT_EQ(u, 0x1234);
  unsigned int u32[2] = {};
  Aufillch_32(u32, 2, 0x12345678u);
  for (unsigned int u : u32) EXPECT_EQ(u, 0x12345678u);

  struct Case {
    int kind;
    Bytes after;  // of 1 2 3 4 5 6 7 8 with count 2
  };
  const Case kCases[] = {
      {2, {1, 2, 3, 4, 5, 6, 7, 8}},
      {3, {2, 1, 4, 3, 5, 6, 7, 8}},
      {5, {2, 1, 4, 3, 5, 6, 7, 8}},
      {4, {4, 3, 2, 1, 8, 7, 6, 5}},
      {6, {4, 3, 2, 1, 8, 7, 6, 5}},
      {0, {4, 3, 2, 1, 8, 7, 6, 5}},  // every other kind: 32-bit units
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.kind);
    Bytes area{1, 2, 3, 4, 5, 6, 7, 8};
    AuSwapUnits(c.kind, area.data(), 2);
    EXPECT_EQ(area, c.after);
  }
}

// The length must come from the unit handed in and nothing after it: a case holds only the lead
// byte or a single unit. For the UTF-16 kinds either half of a surrogate pair counts 4, and the
// byte order matters: 3D D8 is 0xD83D in kind 3, but D8 3D is the ordinary 0x3DD8 there.
TEST(EncodingCharLength, ByKindAndLeadByte) {
  struct Case {
    int kind;
    Bytes unit;
    int length;
  };
  const Case kCases[] = {
      {2, {0x41}, 1},
      {2, {0x9F}, 1},  // continuation byte
      {2, {0xC2}, 2},
      {2, {0xC3}, 2},
      {2, {0xDF}, 2},
      {2, {0xE0}, 3},
      {2, {0xEF}, 3},
      {2, {0xF0}, 4},
      {2, {0xF4}, 4},
      // Bytes that lead no sequence still count one byte, so walks move on.
      {2, {0xC0}, 1},
      {2, {0xC1}, 1},
      {2, {0xF5}, 1},
      {2, {0xFF}, 1},
      {3, {0x3D, 0xD8}, 4},  // 0xD83D, a high surrogate
      {3, {0x00, 0xDC}, 4},  // a low surrogate
      {3, {0xE9, 0x00}, 2},
      {3, {0xD8, 0x3D}, 2},  // 0x3DD8
      {5, {0xD8, 0x3D}, 4},
      {5, {0x00, 0xE9}, 2},
      {4, {0x41, 0, 0, 0}, 4},
      {6, {0, 0, 0, 0x41}, 4},
      {0, {0xC3}, 1},
      {1, {0x81}, 1},
      {7, {0xF4}, 1},
      {-1, {0xF4}, 1},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " byte " << int(c.unit[0]));
    EXPECT_EQ(ACPByteInc(c.kind, c.unit.data()), c.length);
  }
}

// A length of 0 would keep a caller's loop on the same character forever, so every possible lead
// byte and 16-bit unit is tried. As u runs through all 65536 values, both byte orders are covered
// although the unit is filled low byte first.
TEST(EncodingCharLength, EveryLeadByteAndUnitMovesAWalkOn) {
  for (int b = 0; b < 256; ++b) {
    unsigned char byte = static_cast<unsigned char>(b);
    int n = ACPByteInc(2, &byte);
    EXPECT_GE(n, 1) << b;
    EXPECT_LE(n, 4) << b;
  }
  for (int kind : {3, 5})
    for (int u = 0; u < 0x10000; ++u) {
      unsigned char unit[2] = {static_cast<unsigned char>(u & 0xFF), static_cast<unsigned char>(u >> 8)};
      int n = ACPByteInc(kind, unit);
      // ASSERT ends the test at the first bad unit, where EXPECT could report many thousands.
      ASSERT_TRUE(n == 2 || n == 4) << kind << " " << u;
    }
}

// The expected values fit an item of n bytes that holds n / 4 characters. Eight UTF-8 bytes are
// two characters, here 2 + 1 = 3 bytes; three bytes are 3 / 4 = 0 characters and give 0. Eight
// UTF-16 bytes are also two characters, a pair and a unit: 4 + 2 = 6. The other kinds return the
// length unchanged.
TEST(EncodingActualLength, SignificantBytesOfAnItem) {
  struct Case {
    const char *what;
    int kind;
    Bytes data;
    int expect;
  };
  const Case kCases[] = {
      {"two characters of a UTF-8 item of 8", 2, {0xC3, 0xA9, ' ', ' ', ' ', ' ', ' ', ' '}, 3},
      {"UTF-8 item shorter than 4", 2, {0x41, 0x42, 0x43}, 0},
      {"one four-byte character", 2, {0xF4, 0x8F, 0xBF, 0xBF}, 4},
      {"invalid lead bytes count one each", 2, {0xC0, 0xF5, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 2},
      {"UTF-16LE surrogate pair then a unit", 3, {0x3D, 0xD8, 0x00, 0xDE, 0x41, 0x00, 0x20, 0x00}, 6},
      {"UTF-16BE", 5, {0x00, 0x41, 0x00, 0x20}, 2},
      {"kind 0 is its length", 0, {1, 2, 3}, 3},
      {"kind 1 is its length", 1, {1, 2}, 2},
      {"kind 4 is its length", 4, {1, 2, 3, 4, 5, 6, 7, 8}, 8},
      {"kind 6 is its length", 6, {1, 2, 3, 4}, 4},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(AuActualByteLength(c.data.data(), static_cast<int>(c.data.size()), c.kind), c.expect);
  }
  // For a kind outside the list the length comes back as it is, and null data is accepted.
  EXPECT_EQ(AuActualByteLength(nullptr, 9, -1), 9);
}

// Writes each mark, puts an 'A' of the same kind behind it and lets the detection read the result.
// The UTF-32LE mark begins with the two bytes of the UTF-16LE mark, so the longer one has to win
// when 00 00 follows.
TEST(EncodingBom, FillThenDetectEveryMark) {
  struct Case {
    int kind;
    Bytes mark;
  };
  const Case kCases[] = {{2, {0xEF, 0xBB, 0xBF}},
                         {3, {0xFF, 0xFE}},
                         {4, {0xFF, 0xFE, 0x00, 0x00}},
                         {5, {0xFE, 0xFF}},
                         {6, {0x00, 0x00, 0xFE, 0xFF}}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.kind);
    unsigned char buf[8] = {};
    int n = Afill_bom(c.kind, buf);
    ASSERT_EQ(n, static_cast<int>(c.mark.size()));
    EXPECT_EQ(Bytes(buf, buf + n), c.mark);
    // Followed by 'A' in the same kind.
    Bytes text(buf, buf + n);
    unsigned char a[4] = {};
    unsigned char *pos = a;
    // With 0 as the last argument pos stays at a, and the returned end tells how many bytes the
    // 'A' took in this kind.
    unsigned char *end = AuPutDigitEC(&pos, 'A', c.kind, 0);
    text.insert(text.end(), a, end);
    // Starts with kind 0, which no case expects, so a detection that fails to store the kind shows
    // up.
    EncodedText t{text.data(), static_cast<int>(text.size()), 0};
    EXPECT_EQ(AuDetectBOM(&t), c.kind);
    EXPECT_EQ(t.kind, c.kind);
    EXPECT_EQ(t.data, text.data() + n);
    EXPECT_EQ(t.length, static_cast<int>(text.size()) - n);
  }
  // Kinds without a mark return 0 and leave the buffer as it was.
  unsigned char buf[4] = {7, 7, 7, 7};
  for (int kind : {0, 1, 7, -1}) EXPECT_EQ(Afill_bom(kind, buf), 0);
  EXPECT_EQ(buf[0], 7);
}

// There are three outcomes. A complete mark gives its kind and is skipped. Data that begins with
// the first byte of some mark (EF, FE, FF or 00) without completing one gives -1. Anything else,
// empty data included, gives 0. In the last two outcomes data and length stay as they were.
TEST(EncodingBom, DetectionOfPartialAndMissingMarks) {
  struct Case {
    const char *what;
    Bytes data;
    int kind;
    int skipped;
  };
  const Case kCases[] = {
      {"UTF-32LE mark before text", {0xFF, 0xFE, 0, 0, 0x41, 0, 0, 0}, 4, 4},
      {"UTF-16LE mark", {0xFF, 0xFE, 0x41, 0x00}, 3, 2},
      {"UTF-16LE mark alone", {0xFF, 0xFE}, 3, 2},
      {"UTF-16LE mark then 00 (too short for UTF-32)", {0xFF, 0xFE, 0x00}, 3, 2},
      {"UTF-8 mark cut short", {0xEF, 0xBB}, -1, 0},
      {"EF alone", {0xEF}, -1, 0},
      {"FE without FF", {0xFE, 0x41}, -1, 0},
      {"FF alone", {0xFF}, -1, 0},
      {"UTF-32BE mark cut short", {0x00, 0x00, 0xFE}, -1, 0},
      {"UTF-16BE text without a mark", {0x00, 0x41}, -1, 0},
      {"plain text", {'A'}, 0, 0},
      {"UTF-8 text without a mark", {0xC3, 0xA9}, 0, 0},
      {"empty", {}, 0, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    Bytes data = c.data;
    // Kind 2 is not expected by any case, so the check of t.kind proves that the result is stored
    // even when it is -1 or 0.
    EncodedText t{data.data(), static_cast<int>(data.size()), 2};
    EXPECT_EQ(AuDetectBOM(&t), c.kind);
    EXPECT_EQ(t.kind, c.kind);
    EXPECT_EQ(t.data, data.data() + c.skipped);
    EXPECT_EQ(t.length, static_cast<int>(data.size()) - c.skipped);
  }
  EXPECT_EQ(AuDetectBOM(nullptr), -1);
}

// Two-byte sequences are put together from the low bits: C3 A9 gives 0x03 << 6 = 0xC0, plus 0x29 =
// 0xE9. C3 29 gives the same, since only the low six bits of the second byte are used. Characters
// that do not fit one byte become a single '?', with the position past the whole sequence.
TEST(EncodingLatin1, NextCharacterOfUtf8) {
  struct Case {
    const char *what;
    Bytes text;  // zero-terminated by the test
    int latin1;
    int moved;
  };
  const Case kCases[] = {
      {"e acute", {0xC3, 0xA9}, 0xE9, 2},
      {"euro sign is above 255", {0xE2, 0x82, 0xAC}, '?', 3},
      {"four-byte character", {0xF0, 0x9F, 0x98, 0x80}, '?', 4},
      {"ASCII", {'A', 'B'}, 'A', 1},
      {"end of text", {}, 0, 0},
      {"lead byte above F7 moves one byte", {0xF8, 'A'}, '?', 1},
      {"sequence cut short by the end stops at it", {0xC3}, '?', 1},
      {"three-byte sequence cut short", {0xE2, 0x82}, '?', 2},
      {"continuation bytes are not checked", {0xC3, 0x29}, 0xE9, 2},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    Bytes text = c.text;
    // The routine takes no length; this zero is what ends the text and stops a sequence that is
    // cut short. The position then rests on the zero, so the next call returns 0.
    text.push_back(0);
    const unsigned char *pos = text.data();
    EXPECT_EQ(AUTF8ToISO88591(&pos), c.latin1);
    EXPECT_EQ(pos, text.data() + c.moved);
  }
}

// Trace: FF and FE give one '?' each, C3 A9 gives E9, F9 gives '?', and E2 82 stops at the zero
// with one more '?'. That makes five characters, and the position stays on the zero at offset 7.
TEST(EncodingLatin1, ReadingLoopEndsOnBadData) {
  const unsigned char text[] = {0xFF, 0xFE, 0xC3, 0xA9, 0xF9, 0xE2, 0x82, 0};
  const unsigned char *pos = text;
  std::string out;
  // The limit turns a position that never moves into a failed comparison and not a test that
  // hangs.
  for (int guard = 0; guard < 20; ++guard) {
    int c = AUTF8ToISO88591(&pos);
    if (c == 0) break;
    out.push_back(static_cast<char>(c));
  }
  EXPECT_EQ(out, "??\xE9??");
  EXPECT_EQ(pos, text + 7);
}

// Two bounds apply and the nearer one wins: the length and the first zero byte. Searching for 0
// finds the terminator itself, as strchr does.
TEST(EncodingSearch, StrchrStaysInsideTheText) {
  char data[] = {'a', 'b', 'c', 'x'};
  EncodedText t{data, 3, 0};
  EXPECT_EQ(Austrchr(&t, 'b'), data + 1);
  EXPECT_EQ(Austrchr(&t, 'x'), nullptr) << "beyond the length";
  char terminated[] = "ab\0c";
  EncodedText z{terminated, 4, 0};
  EXPECT_EQ(Austrchr(&z, 'c'), nullptr) << "stops at the zero byte";
  EXPECT_EQ(Austrchr(&z, 0), terminated + 2);
  EXPECT_EQ(Austrchr(nullptr, 'a'), nullptr);
}

TEST(EncodingSpace, SevenBitWhiteSpaceOnly) {
  const unsigned char kSpaces[] = {' ', '\t', '\n', '\v', '\f', '\r'};
  for (unsigned char c : kSpaces) EXPECT_TRUE(AuIsSpaceEC(&c)) << int(c);
  // 0x85 and 0xA0 are the next-line and no-break space characters of Latin-1; a locale-dependent
  // test could accept them.
  const unsigned char kNotSpaces[] = {'a', 0, 0x85, 0xA0, 0x1C};
  for (unsigned char c : kNotSpaces) EXPECT_FALSE(AuIsSpaceEC(&c)) << int(c);
}

// One row for both clip tests. start and end are byte offsets, with end one past the last byte
// kept, so end - start is the clipped length in bytes.
struct ClipCase {
  const char *what;
  int kind;
  Bytes data;
  int start, end;
};

void expect_clip(const ClipCase &c) {
  SCOPED_TRACE(c.what);
  Bytes data = c.data;
  EncodedText t{data.data(), static_cast<int>(data.size()), c.kind};
  // No case expects -7, so an offset that was not written is noticed.
  int start = -7, end = -7;
  EXPECT_TRUE(AuClipEC(&t, &start, &end));
  EXPECT_EQ(start, c.start);
  EXPECT_EQ(end, c.end);
}

// Text of nothing but spaces clips to 0, 0 and not to its end. A sequence cut short still belongs
// to the text: for 20 E2 82 the end is 3, the length of the data, and does not run past it.
TEST(EncodingClip, SingleByteKindsWithoutIcu) {
  const ClipCase kCases[] = {
      {"spaces around two letters", 0, {' ', ' ', 'a', 'b', ' ', ' '}, 2, 4},
      {"all spaces", 0, {' ', '\t', ' '}, 0, 0},
      {"empty", 0, {}, 0, 0},
      {"no spaces", 7, {'x', 'y'}, 0, 2},
      {"UTF-8 letter counts whole", 2, {' ', ' ', 0xC3, 0xA9, ' '}, 2, 4},
      {"UTF-8 cut short at the end", 2, {' ', 0xE2, 0x82}, 1, 3},
      {"invalid lead byte is not a space", 2, {0xC0, ' '}, 0, 1},
  };
  for (const ClipCase &c : kCases) expect_clip(c);
  // Either offset may be left out by passing null, and so may both.
  Bytes data{' ', 'a', ' '};
  EncodedText t{data.data(), 3, 0};
  int end = 0;
  EXPECT_TRUE(AuClipEC(&t, nullptr, &end));
  EXPECT_EQ(end, 2);
  EXPECT_TRUE(AuClipEC(&t, nullptr, nullptr));
}

// Depends on ICU not being loaded, so a test that loads it must unload it again. Without ICU the
// call prints one line and returns true, and both offsets keep their old values.
TEST(EncodingClip, WideKindsNeedIcu) {
  ASSERT_FALSE(AicuIsLoaded());
  Bytes data{' ', 0, 'a', 0};
  EncodedText t{data.data(), 4, 3};
  int start = -7, end = -7;
  testing::internal::CaptureStderr();
  EXPECT_TRUE(AuClipEC(&t, &start, &end));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Using NATIONAL data requires ICU libraries.\n");
  EXPECT_EQ(start, -7);
  EXPECT_EQ(end, -7);
}

// Offsets are still bytes, but the test for a space looks at a whole unit: 20 09 in kind 3 is
// U+0920 and stays, although its first byte equals a blank. A surrogate pair is kept whole, and a
// single byte left over at the end counts as text, hence the end of 5.
TEST(EncodingClip, WideKindsReadWholeUnits) {
  if (!kelmo::icu_compiled_in()) GTEST_SKIP() << "built without ICU";
  ASSERT_TRUE(AicuInit(0));
  const ClipCase kCases[] = {
      {"UTF-16LE", 3, {' ', 0, 'a', 0, ' ', 0}, 2, 4},
      {"UTF-16BE spaces are 00 20", 5, {0, ' ', 0, 'a', 0, ' ', 0, ' '}, 2, 4},
      {"U+0920 is no space", 3, {0x20, 0x09, ' ', 0}, 0, 2},
      {"surrogate pair", 3, {' ', 0, 0x3D, 0xD8, 0x00, 0xDE}, 2, 6},
      {"odd byte at the end", 3, {' ', 0, 'a', 0, ' '}, 2, 5},
      {"UTF-32LE", 4, {' ', 0, 0, 0, 'a', 0, 0, 0}, 4, 8},
      {"UTF-32BE", 6, {0, 0, 0, 'a', 0, 0, 0, ' '}, 0, 4},
      {"double-byte data by bytes", 1, {' ', 0x82, 0x60, ' '}, 1, 3},
  };
  for (const ClipCase &c : kCases) expect_clip(c);
  // Pairs with AicuInit, so that WideKindsNeedIcu finds ICU unloaded in any test order.
  // expect_clip only uses EXPECT, so a failed case still gets here.
  AicuExit();
}

// The result counts the bytes written without the terminator. The last argument asks for a
// terminator, which then needs a byte of the given size: "ab" fits a size of 2 only because none
// is asked for.
TEST(EncodingTranslate, Latin1ToUtf8) {
  char out[16];
  EXPECT_EQ(translate_latin1_to_utf8("caf\xE9", 4, out, sizeof out, 1), 5);
  EXPECT_STREQ(out, "caf\xC3\xA9");
  std::memset(out, 'z', sizeof out);
  EXPECT_EQ(translate_latin1_to_utf8("ab", 2, out, 2, 0), 2);
  EXPECT_EQ(out[2], 'z') << "no terminator asked";
  // Too small: the whole characters that fit, then -1.
  std::memset(out, 'z', sizeof out);
  // Needs 1 + 2 + 1 = 4 bytes and has 3. After the 'a' and the byte kept for the terminator one
  // byte is left, so the two-byte character is left out entirely and not split.
  EXPECT_EQ(translate_latin1_to_utf8("a\xE9", 2, out, 3, 1), -1);
  EXPECT_STREQ(out, "a");
  // With size 0 there is no room even for the terminator, so this fails, while empty text with a
  // size of 1 succeeds with 0.
  EXPECT_EQ(translate_latin1_to_utf8("a", 1, out, 0, 1), -1);
  EXPECT_EQ(translate_latin1_to_utf8("", 0, out, 1, 1), 0);
  EXPECT_STREQ(out, "");
}

TEST(EncodingTranslate, Utf8ToLatin1) {
  struct Case {
    const char *what;
    std::string in;
    std::string out;
  };
  const Case kCases[] = {
      {"letters", "caf\xC3\xA9", "caf\xE9"},
      {"above 255", "1\xE2\x82\xAC", "1?"},
      {"four bytes", "\xF0\x9F\x98\x80!", "?!"},
      {"cut short at the end", "a\xC3", "a?"},
      {"three-byte cut short", "a\xE2\x82", "a??"},
      {"overlong lead bytes", "\xC0\x80", "??"},
      {"stray continuation", "\x80x", "?x"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    char out[16];
    int n = translate_utf8_to_latin1(c.in.data(), static_cast<int>(c.in.size()), out, sizeof out, 1);
    EXPECT_EQ(n, static_cast<int>(c.out.size()));
    EXPECT_EQ(std::string(out), c.out);
  }
  char small[2];
  // Too little room gives -1, yet the characters that fit are stored, without a terminator.
  EXPECT_EQ(translate_utf8_to_latin1("abc", 3, small, 2, 0), -1);
  EXPECT_EQ(std::string(small, 2), "ab");
}

}  // namespace
