// C$SLEEP's seconds: numeric kinds by their digits and scale, texts by
// their sign, point and digits; refused kinds and texts.
#include "runtime/lib/csleep.h"

#include <gtest/gtest.h>

#include <string.h>

namespace {

// One argument and its expected outcome; hundredths is not compared in rows where ok is 0.
struct Case {
  const char *what;
  uint16_t type;
  // The size is given apart because binary and packed rows contain zero bytes, where a string
  // length would stop.
  const char *bytes;  // the item's bytes
  int size;
  // A power of ten applied to the digits: 125 with -2 is 1.25 seconds, 3 with 1 is 30 seconds.
  int scale;
  int ok;
  long hundredths;
};

// Expected values: the value in seconds times 100, truncated.
const Case kCases[] = {
    {"PIC 9V99 1.25", NumUnsigned, "125", 3, -2, 1, 125},
    {"PIC 9(3) 7", NumUnsigned, "007", 3, 0, 1, 700},
    {"PIC 9V999 1.259 drops the thousandths", NumUnsigned, "1259", 4, -3, 1, 125},
    {"PIC 9 scaled by ten", NumUnsigned, "3", 1, 1, 1, 3000},
    {"one digit a byte", CompUnsigned, "\x01\x02", 2, 0, 1, 1200},
    {"packed with a sign half-byte", PackedPositive, "\x12\x5F", 2, -2, 1, 125},
    {"packed without a sign", PackedUnsigned, "\x01\x25", 2, -2, 1, 125},
    {"big-endian binary", BinaryUnsigned, "\x00\x7D", 2, -2, 1, 125},
    {"machine-order binary", NativeUnsigned, "\x7D\x00", 2, -2, 1, 125},
    {"the text 0.125", Alphanum, "0.125", 5, 0, 1, 12},
    {"the text 2", Alphanum, "2   ", 4, 0, 1, 200},
    {"the text 1.5", JustAN, " 1.5", 4, 0, 1, 150},
    {"a plus sign after the digits", Alphanum, "3+", 2, 0, 1, 300},
    {"spaces and letters are skipped", Alphanum, "1 x 2", 5, 0, 1, 1200},
    {"a minus sign before zero", Alphanum, "-0", 2, 0, 1, 0},
    {"the text -1", Alphanum, "-1", 2, 0, 0, 0},
    {"a digit after a trailing sign", Alphanum, "1-2", 3, 0, 0, 0},
    {"two signs", Alphanum, "+1+", 3, 0, 0, 0},
    {"two points", Alphanum, "1.2.3", 5, 0, 0, 0},
    {"no digit", Alphanum, "abc", 3, 0, 0, 0},
    {"an empty text", Alphanum, "", 0, 0, 0, 0},
    {"a signed item", NumSigned, "1", 1, 0, 0, 0},
    {"a signed binary", BinarySigned, "\x00\x01", 2, 0, 0, 0},
    {"floating point", Float, "\0\0\0\0", 4, 0, 0, 0},
    {"a group", Group, "1", 1, 0, 0, 0},
};

TEST(CSleep, SecondsBecomeHundredths) {
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    // A row's size must not exceed these 16 bytes.
    unsigned char bytes[16] = {};
    memcpy(bytes, c.bytes, static_cast<size_t>(c.size));
    ArgumentDescriptor a = {};
    a.a_address = bytes;
    a.a_size = c.size;
    a.a_type = c.type;
    a.a_scale = static_cast<int8_t>(c.scale);
    // No accepted row expects -1, so a success that leaves the result unset fails the comparison.
    long h = -1;
    EXPECT_EQ(Acsleep_hundredths(&a, &h), c.ok);
    if (c.ok) {
      EXPECT_EQ(h, c.hundredths);
    }
  }
}

// Twenty-four nines overflow 64 bits. The numeric path stops at the largest integer while
// gathering digits, then is cut to 100000000000 hundredths.
TEST(CSleep, HugeValuesAreCutNotWrapped) {
  unsigned char bytes[] = "999999999999999999999999";
  ArgumentDescriptor a = {};
  a.a_address = bytes;
  // Leaves out the terminating null of the array.
  a.a_size = 24;
  a.a_type = NumUnsigned;
  long h = 0;
  ASSERT_EQ(Acsleep_hundredths(&a, &h), 1);
  EXPECT_GT(h, 0);
  // The same bytes now take the text path, which cuts after each digit and again after scaling to
  // hundredths.
  a.a_type = Alphanum;
  ASSERT_EQ(Acsleep_hundredths(&a, &h), 1);
  EXPECT_GT(h, 0);
}

}  // namespace
