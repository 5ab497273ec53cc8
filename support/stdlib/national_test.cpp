// Tests of text conversion between kinds with padding, and of filling items.
#include "kelmo/national.h"
#include "support/stdlib/internal/run_alone.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kelmo/dbcs.h"
#include "kelmo/icuwrap.h"
#include "support/memory/internal/test_heap.h"
#include "support/stdlib/internal/icuwrap.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Compared with the whole of stderr, so the final newline counts and a second message would fail
// the test.
constexpr const char *kIcuMessage = "Using NATIONAL data requires ICU libraries.\n";

// Loads ICU for one test and unloads it afterwards, since the NationalNoIcu tests assert that it
// is not loaded. GoogleTest runs TearDown after a skip as well, so AicuExit is then called without
// an AicuInit before it.
class WithIcu : public testing::Test {
 protected:
  void SetUp() override {
    if (!kelmo::icu_compiled_in()) GTEST_SKIP() << "built without ICU";
    ASSERT_TRUE(AicuInit(0));
  }
  void TearDown() override { AicuExit(); }
};

// The size of dest is the room offered. An empty source is passed as a null pointer with length 0,
// which takes the path that only pads. The result counts converted units without the padding, and
// the checks after the call prove that the source descriptor was not altered.
int reencode(Bytes &dest, int dkind, const Bytes &src, int skind, int flags) {
  EncodedText d{dest.data(), static_cast<int>(dest.size()), dkind};
  Bytes s = src;
  EncodedText sd{s.empty() ? nullptr : s.data(), static_cast<int>(s.size()), skind};
  EncodedText before = sd;
  int n = Areencode_string(&d, &sd, flags);
  EXPECT_EQ(sd.data, before.data);
  EXPECT_EQ(sd.length, before.length);
  EXPECT_EQ(sd.kind, before.kind);
  return n;
}

Bytes ascii(const std::string &s) { return Bytes(s.begin(), s.end()); }

// The ICU test comes before everything else in Areencode_string, so the 1 returned here is not a
// count of stored units, and neither text nor padding reaches the destination.
TEST(NationalNoIcu, ReencodeReportsAndReturnsOne) {
  RUN_ALONE();
  ASSERT_FALSE(AicuIsLoaded());
  Bytes dest(4, 0xAA);
  testing::internal::CaptureStderr();
  EXPECT_EQ(reencode(dest, 5, ascii("ab"), 0, A_REENCODE_PAD_SPACE), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), kIcuMessage);
  EXPECT_EQ(dest, Bytes(4, 0xAA));
}

TEST(NationalNoIcu, FillWithAnOtherCharacterLeavesTheArea) {
  RUN_ALONE();
  ASSERT_FALSE(AicuIsLoaded());
  Bytes area(6, 0xAA);
  testing::internal::CaptureStderr();
  // '7' is not one of the characters with a ready-made form, so the fill goes to fill_converted,
  // which reports and returns before it writes.
  AuFillA2U(area.data(), 6, '7', 3);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), kIcuMessage);
  EXPECT_EQ(area, Bytes(6, 0xAA));
}

// Spaces, zeros, "0" and HIGH-VALUES need no conversion.
TEST(NationalNoIcu, FillsThatNeedNoConversion) {
  ASSERT_FALSE(AicuIsLoaded());
  // Where this value ends an expected row, the length was not a multiple of the pattern: kind 3
  // with length 5 fills 4 bytes and leaves the fifth alone.
  constexpr unsigned char A = 0xAA;  // left unchanged
  struct Case {
    int kind;
    int c;
    int length;
    Bytes expect;
  };
  // For kind 2, HIGH-VALUES are written as whole groups of four, so length 6 fills 4 bytes and
  // leaves 2. Kinds 0, 1 and 7 take the default branch, which repeats the plain byte without
  // looking at units.
  const Case kCases[] = {
      {2, ' ', 3, {0x20, 0x20, 0x20}},
      {2, '0', 2, {0x30, 0x30}},
      {2, 0, 2, {0, 0}},
      {2, 255, 6, {0xFF, 0xFF, 0x10, 0xF0, A, A}},
      {3, ' ', 5, {0x20, 0, 0x20, 0, A}},
      {5, ' ', 4, {0, 0x20, 0, 0x20}},
      {3, '0', 2, {0x30, 0}},
      {5, '0', 2, {0, 0x30}},
      {3, 255, 8, {0x00, 0x10, 0xFF, 0xFF, 0x00, 0x10, 0xFF, 0xFF}},
      {5, 255, 4, {0xFF, 0xFF, 0x10, 0x00}},
      // An odd number of 16-bit units: the last one becomes 0.
      {5, 255, 6, {0xFF, 0xFF, 0x10, 0x00, 0, 0}},
      {3, 0, 6, {0, 0, 0, 0, 0, 0}},
      {4, ' ', 9, {0x20, 0, 0, 0, 0x20, 0, 0, 0, A}},
      {6, ' ', 4, {0, 0, 0, 0x20}},
      {4, '0', 4, {0x30, 0, 0, 0}},
      {6, '0', 4, {0, 0, 0, 0x30}},
      {4, 255, 4, {0x00, 0x10, 0xFF, 0xFF}},
      {6, 255, 4, {0xFF, 0xFF, 0x10, 0x00}},
      {6, 0, 5, {0, 0, 0, 0, A}},
      {0, 'x', 3, {'x', 'x', 'x'}},
      {1, 255, 2, {0xFF, 0xFF}},
      {7, '7', 1, {'7'}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " char " << c.c << " length " << c.length);
    // The area is sized from the expected bytes, so a row's length must equal the size of its
    // expect, or the fill would run past the area or be checked only in part.
    Bytes area(c.expect.size(), A);
    testing::internal::CaptureStderr();
    AuFillA2U(area.data(), c.length, c.c, c.kind);
    // Silence shows that no row strayed into the conversion path, which would report the absent
    // ICU.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(area, c.expect);
  }
}

// Room for 8 bytes is 4 units; "ab" takes 2 of them, which is the result, and the other 2 become
// big-endian spaces.
TEST_F(WithIcu, AsciiToUtf16BeWithSpacePadding) {
  Bytes dest(8, 0xAA);
  EXPECT_EQ(reencode(dest, 5, ascii("ab"), 0, A_REENCODE_PAD_SPACE), 2);
  EXPECT_EQ(dest, (Bytes{0, 'a', 0, 'b', 0, 0x20, 0, 0x20}));
}

TEST_F(WithIcu, ConversionsAndPadding) {
  constexpr unsigned char A = 0xAA;
  struct Case {
    const char *what;
    int dkind;
    int dsize;
    Bytes src;
    int skind;
    int flags;
    // Counted in units of the destination kind, not in characters: e acute in UTF-8 gives 2, and
    // so does a surrogate pair in UTF-16.
    int result;
    Bytes expect;
  };
  // Flags are 1 for spaces, 2 for high values and 4 for low values; 3 sets two of them and the
  // space wins. Cuts fall between characters: E9 and 20AC need 2 + 3 bytes in UTF-8, so room for 3
  // keeps the first and pads one space. With room for one UTF-16 unit, a surrogate pair is dropped
  // whole and the result is 0. High values over 10 bytes of UTF-16 are two four-byte patterns and
  // a zero unit.
  const Case kCases[] = {
      {"same kind copies and pads", 0, 5, ascii("abc"), 0, 1, 3, ascii("abc  ")},
      {"same kind cut to the room", 0, 2, ascii("abc"), 0, 1, 2, ascii("ab")},
      {"same kind UTF-16LE counts units", 3, 6, {'a', 0}, 3, 1, 1, {'a', 0, 0x20, 0, 0x20, 0}},
      {"same kind UTF-8 keeps whole characters", 2, 3, {'a', 0xE2, 0x82, 0xAC}, 2, 1, 1, {'a', 0x20, 0x20}},
      {"Latin-1 to UTF-8", 2, 4, {0xE9}, 0, 1, 2, {0xC3, 0xA9, 0x20, 0x20}},
      {"UTF-8 to UTF-16LE", 3, 4, {0xC3, 0xA9}, 2, 1, 1, {0xE9, 0x00, 0x20, 0x00}},
      {"UTF-16LE to UTF-8 keeps whole characters", 2, 3, {0xE9, 0x00, 0xAC, 0x20}, 3, 1, 2,
       {0xC3, 0xA9, 0x20}},
      {"UTF-8 to UTF-32BE", 6, 8, {'a'}, 2, 1, 1, {0, 0, 0, 'a', 0, 0, 0, 0x20}},
      {"UTF-8 to UTF-32LE, low values", 4, 8, {'a'}, 2, 4, 1, {'a', 0, 0, 0, 0, 0, 0, 0}},
      {"a surrogate pair is not split", 3, 2, {0xF0, 0x9F, 0x98, 0x80}, 2, 1, 0, {0x20, 0x00}},
      {"a surrogate pair that fits", 3, 4, {0xF0, 0x9F, 0x98, 0x80}, 2, 1, 2, {0x3D, 0xD8, 0x00, 0xDE}},
      {"no padding asked", 5, 4, ascii("a"), 0, 0, 1, {0, 'a', A, A}},
      {"high values UTF-16BE", 5, 10, {}, 0, 2, 0, {0xFF, 0xFF, 0x00, 0x10, 0xFF, 0xFF, 0x00, 0x10, 0, 0}},
      {"high values UTF-16LE", 3, 6, {}, 0, 2, 0, {0x00, 0x10, 0xFF, 0xFF, 0, 0}},
      {"high values UTF-32LE", 4, 8, {}, 0, 2, 0, {0x00, 0x10, 0xFF, 0xFF, 0x00, 0x10, 0xFF, 0xFF}},
      {"high values UTF-32BE", 6, 4, {}, 0, 2, 0, {0xFF, 0xFF, 0x10, 0x00}},
      {"high values UTF-8", 2, 2, {}, 0, 2, 0, {0xFF, 0xFF}},
      {"high values after text", 5, 6, ascii("a"), 0, 2, 1, {0, 'a', 0xFF, 0xFF, 0x00, 0x10}},
      {"low values", 5, 4, {}, 0, 4, 0, {0, 0, 0, 0}},
      {"spaces win over high values", 0, 2, {}, 0, 3, 0, {0x20, 0x20}},
      {"destination kind 7 is not padded", 7, 2, {}, 0, 1, 0, {A, A}},
      {"double-byte data has no converter", 1, 4, ascii("a"), 0, 1, 0, {A, A, A, A}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    // Prefilled so that bytes the call leaves alone show up, as in the rows without padding and
    // the one whose conversion fails before any padding is done.
    Bytes dest(static_cast<std::size_t>(c.dsize), A);
    EXPECT_EQ(reencode(dest, c.dkind, c.src, c.skind, c.flags), c.result);
    EXPECT_EQ(dest, c.expect);
  }
}

TEST_F(WithIcu, DoubleByteDataPadsWithTheSetsSpace) {
  // Must come before the conversion, because the padding asks for the current set's space at the
  // time of the call.
  Aset_dbc_set(2);  // Shift-JIS: space 81 40
  Bytes dest(6, 0xAA);
  // Equal kinds are copied without a converter. The pair 82 60 is one unit, so the result is 1 and
  // the remaining 4 bytes take two spaces.
  EXPECT_EQ(reencode(dest, 1, {0x82, 0x60}, 1, A_REENCODE_PAD_SPACE), 1);
  EXPECT_EQ(dest, (Bytes{0x82, 0x60, 0x81, 0x40, 0x81, 0x40}));
  Bytes high(4, 0xAA);
  // Kind 1 has no high-value pattern of its own, so every byte becomes FF.
  EXPECT_EQ(reencode(high, 1, {}, 1, A_REENCODE_PAD_HIGH), 0);
  EXPECT_EQ(high, Bytes(4, 0xFF));
}

TEST_F(WithIcu, LongSourceUsesAnAllocatedBuffer) {
  // The unit buffer asks for 4 bytes per source byte: 700 x 4 = 2800 is more than the 1024 held
  // locally. The different last character shows that the tail of the text survives.
  std::string text(700, 'x');
  text[699] = 'y';
  Bytes dest(1400, 0xAA);
  EXPECT_EQ(reencode(dest, 5, ascii(text), 0, A_REENCODE_PAD_SPACE), 700);
  EXPECT_EQ(dest[1], 'x');
  EXPECT_EQ(dest[1398], 0);
  EXPECT_EQ(dest[1399], 'y');
}

TEST_F(WithIcu, AlphanumericEncodingIsTheProgramsConverter) {
  // Kind 0 follows the converter chosen here: byte 80 is U+20AC in windows-1252, stored low byte
  // first as AC 20.
  ASSERT_TRUE(AicuSetCnv("windows-1252"));
  Bytes dest(2, 0);
  EXPECT_EQ(reencode(dest, 3, {0x80}, 0, 0), 1);
  EXPECT_EQ(dest, (Bytes{0xAC, 0x20}));  // the euro sign
}

TEST_F(WithIcu, FillConvertsOtherCharacters) {
  constexpr unsigned char A = 0xAA;
  struct Case {
    int kind;
    int c;
    int length;
    Bytes expect;
  };
  // The character is converted once and its bytes are then repeated. E9 becomes two bytes in
  // UTF-8, so length 5 holds two copies and the odd byte stays as it was.
  const Case kCases[] = {
      {3, '7', 6, {0x37, 0, 0x37, 0, 0x37, 0}},
      {5, '7', 5, {0, 0x37, 0, 0x37, A}},
      {6, 'A', 8, {0, 0, 0, 'A', 0, 0, 0, 'A'}},
      {4, 'A', 4, {'A', 0, 0, 0}},
      {2, 'A', 2, {'A', 'A'}},
      {2, 0xE9, 5, {0xC3, 0xA9, 0xC3, 0xA9, A}},  // Latin-1 e acute, two bytes in UTF-8
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " char " << c.c);
    Bytes area(c.expect.size(), A);
    AuFillA2U(area.data(), c.length, c.c, c.kind);
    EXPECT_EQ(area, c.expect);
  }
}

TEST_F(WithIcu, FailedBufferAllocationFailsTheConversion) {
  kelmo::testing::FailingHeap heap;
  // More than 256 bytes are needed to get past the local buffer (256 x 4 = 1024); a shorter text
  // would never reach the allocator at this point.
  std::string text(700, 'x');
  Bytes dest(8, 0xAA);
  heap.fail_after(0);
  // A failed conversion returns 0 before the padding step, so the destination keeps its old bytes
  // instead of turning into spaces.
  EXPECT_EQ(reencode(dest, 5, ascii(text), 0, A_REENCODE_PAD_SPACE), 0);
  heap.fail_after(-1);
  EXPECT_EQ(dest, Bytes(8, 0xAA));
}

}  // namespace
