// Tests of the general data conversion and of the display text of numbers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "kelmo/icuwrap.h"
#include "runtime/convert/convert.h"
#include "runtime/convert/testutil.h"
#include "support/memory/internal/alloc.h"

namespace {

using namespace cobexec::testing;

// The descriptor points into the string's own buffer and records its length now, so the string
// must outlive the descriptor and get its final size before this call. Tests that pad a buffer
// with resize do so first.
ArgumentDescriptor arg(std::string &bytes, int external, int digits = 0, int scale = 0) {
  ArgumentDescriptor a{};
  a.a_address = reinterpret_cast<unsigned char *>(bytes.data());
  a.a_size = static_cast<int64_t>(bytes.size());
  a.a_type = static_cast<uint16_t>(external);
  a.a_digits = static_cast<uint8_t>(digits);
  a.a_scale = static_cast<int8_t>(scale);
  return a;
}

// One conversion from text: accept_period goes to AconvertData, point into the settings, and
// external, digits, scale and size describe the receiver. A negative scale counts fraction digits,
// so "012345+" at scale -1 is 1234.5 and at scale -4 is 1.2345.
struct Case {
  const char *name;
  std::string text;
  int accept_period;
  int point;
  int external, digits, scale, size;
  std::string expected;
};
// NumSignSep receivers show the sign; the texts are the examples of the
// conversion rules.
const Case kCases[] = {
    {"comma point, period skipped", "1.234,5", 0, ',', NumSignSep, 6, -1, 7, "012345+"},
    {"period accepted", "1.234,5", 1, ',', NumSignSep, 6, -4, 7, "012345+"},
    {"period accepted, value", "1.234,5", 1, ',', NumSignSep, 6, -1, 7, "000012+"},
    {"CR", "12.50CR", 0, '.', NumSignSep, 4, -2, 5, "1250-"},
    {"DB", "12.50 DB", 0, '.', NumSignSep, 4, -2, 5, "1250-"},
    {"D B apart", "12.50 D B", 0, '.', NumSignSep, 4, -2, 5, "1250+"},
    {"minus anywhere", "-  3", 0, '.', NumSignSep, 2, 0, 3, "03-"},
    {"into packed", "-123", 0, '.', PackedSigned, 3, 0, 2, "\x12\x3D"},
    {"into binary", "300", 0, '.', BinarySigned, 5, 0, 2, std::string("\x01\x2C", 2)},
    {"truncated", "12345.678", 0, '.', NumUnsigned, 5, -2, 5, "34567"},
};

// Conversions that drop digits still return 0. In the last case 12345.678 goes into five digits at
// scale -2: the leading 12 and the final 8 are lost without rounding, which leaves 34567.
TEST(ConvertData, TextToNumeric) {
  start_convert();
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.name);
    CvtInfo cvt = settings(0, 18, k.point);
    // The receiver starts as question marks, so a byte the conversion fails to write shows up in
    // the comparison.
    std::string src = k.text, dst(static_cast<size_t>(k.size), '?');
    ArgumentDescriptor s = arg(src, Alphanum, 0, 0), d = arg(dst, k.external, k.digits, k.scale);
    EXPECT_EQ(AconvertData(&d, &s, k.accept_period, &cvt), 0);
    // Compared in hex because the packed and binary results hold unprintable bytes, which would
    // make a failure message unreadable.
    EXPECT_EQ(hex(dst), hex(k.expected));
  }
}

TEST(ConvertData, LongTextKeepsItsMagnitude) {
  start_convert();
  CvtInfo cvt = settings();  // 40 work positions
  // 10 integer digits and 45 fraction digits: the fraction is cut, not the
  // integer part.
  std::string src = "1234567890." + std::string(45, '7'), dst(12, '?');
  // Eleven digits at scale -1 leave room for the ten integer digits and one 7 of the fraction.
  // Losing integer digits to the 40-position limit would change the front of the result.
  ArgumentDescriptor s = arg(src, Alphanum), d = arg(dst, NumSignSep, 11, -1);
  AconvertData(&d, &s, 1, &cvt);
  EXPECT_EQ(dst, "12345678907+");
}

TEST(ConvertData, NumericToNumericAndText) {
  start_convert();
  CvtInfo cvt = settings();
  std::string src = "12345678+", dst(5, '?');
  // The source is 12345.678 and the receiver holds 345.67, so digits are cut at both ends and the
  // status is still 0.
  ArgumentDescriptor s = arg(src, NumSignSep, 8, -3), d = arg(dst, NumUnsigned, 5, -2);
  EXPECT_EQ(AconvertData(&d, &s, 0, &cvt), 0);
  EXPECT_EQ(dst, "34567");
  std::string text(8, '?');
  ArgumentDescriptor t = arg(text, Alphanum);
  std::string neg = "050-";
  // 050 at scale -2 with a minus is -0.50. As text it has no zero before the point, starts at the
  // left and is padded with blanks to eight characters.
  ArgumentDescriptor n = arg(neg, NumSignSep, 3, -2);
  EXPECT_EQ(AconvertData(&t, &n, 0, &cvt), 0);
  EXPECT_EQ(text, "-.50    ");
  // Text to text copies from the left: four bytes take ABCD, and twelve bytes get two blanks at
  // the end, for the JustAN receiver as well.
  std::string alpha = "ABCDEFGHIJ", short_dst(4, '?'), long_dst(12, '?');
  ArgumentDescriptor a = arg(alpha, Alphanum), sd = arg(short_dst, Alphanum),
                     ld = arg(long_dst, JustAN);
  AconvertData(&sd, &a, 0, &cvt);
  AconvertData(&ld, &a, 0, &cvt);
  EXPECT_EQ(short_dst, "ABCD");
  EXPECT_EQ(long_dst, "ABCDEFGHIJ  ");
}

TEST(ConvertData, UnsupportedKindsReachTheCaller) {
  start_convert();
  CvtInfo cvt = settings();
  CapturedErrors errors;
  std::string src = "12", dst(8, '?');
  ArgumentDescriptor s = arg(src, NumUnsigned, 2);
  // Type 99 stands for a kind with no conversion. The status must be -1 and the receiver must keep
  // its question marks.
  ArgumentDescriptor bad = arg(dst, 99);
  EXPECT_EQ(AconvertData(&bad, &s, 0, &cvt), -1);
  EXPECT_EQ(dst, std::string(8, '?'));
}

// The floating kinds as sources and receivers of the general conversion.
TEST(ConvertData, FloatingKinds) {
  start_convert();
  CvtInfo cvt = settings();
  double v = -1.5;
  // The length 8 is given because the bytes of a double can include zeros, which would end a plain
  // C string early.
  std::string f(reinterpret_cast<const char *>(&v), 8), text(22, '?');
  ArgumentDescriptor fs = arg(f, Float), td = arg(text, Alphanum);
  EXPECT_EQ(AconvertData(&td, &fs, 0, &cvt), 0);
  EXPECT_EQ(text, "-1.500000000000000E0  ");
  // 12 into an EFP item of 4 digits, point after the first (scale -3),
  // "+" shown for both signs.
  std::string src = "12", efp(10, '?');
  ArgumentDescriptor s = arg(src, NumUnsigned, 2);
  // The digits byte carries the digit count in its low bits and the sign display flags above it: 4
  // | 0x60 is 0x64.
  ArgumentDescriptor e = arg(efp, ExtFloatingPoint, 4 | 0x60, -3);
  EXPECT_EQ(AconvertData(&e, &s, 0, &cvt), 0);
  EXPECT_EQ(efp, "+1.200E+01");
  std::string back(6, '?');
  // The item just written now serves as the source: 1.200E+01 is 12, which at scale -2 in six
  // digits reads 001200.
  ArgumentDescriptor b = arg(back, NumUnsigned, 6, -2);
  EXPECT_EQ(AconvertData(&b, &e, 0, &cvt), 0);
  EXPECT_EQ(back, "001200");
}

// Switch for the three functions below: while it is 0 they pass straight to the C library, so the
// replaced allocator works normally until a test sets it to 1.
int g_fail = 0;
void *fail_malloc(size_t n) { return g_fail ? nullptr : std::malloc(n); }
void *fail_calloc(size_t c, size_t n) { return g_fail ? nullptr : std::calloc(c, n); }
void *fail_realloc(void *p, size_t n) { return g_fail ? nullptr : std::realloc(p, n); }

TEST(ConvertData, BufferAllocationFailureIsReported) {
  start_convert();
  CvtInfo cvt = settings();
  cvt.encoding = 3;
  CapturedErrors errors;
  std::string src(20000, '1'), dst(5, '?');  // a narrow copy of 5004 bytes
  ArgumentDescriptor s = arg(src, NatNumUnsigned, 5), d = arg(dst, NumUnsigned, 5);
  const kelmo::SystemAllocator failing{fail_malloc, fail_calloc, fail_realloc, std::free};
  // The earlier allocator comes back by value, so this local copy can be used to restore it after
  // each of the two failing calls.
  const kelmo::SystemAllocator previous = kelmo::set_system_allocator(&failing);
  g_fail = 1;
  // The status is kept in a variable and checked after the allocator is restored, so the forced
  // failure covers just this conversion.
  const int st = AconvertData(&d, &s, 0, &cvt);
  g_fail = 0;
  kelmo::set_system_allocator(&previous);
  EXPECT_EQ(st, -2);
  EXPECT_EQ(dst, "?????");
  EXPECT_NE(errors.str().find("could not be allocated"), std::string::npos);
  // The same for the temporary of a Unicode receiver.
  std::string num = "42", wide(20000, '?');
  ArgumentDescriptor n = arg(num, NumUnsigned, 2), w = arg(wide, NatNumUnsigned, 5);
  kelmo::set_system_allocator(&failing);
  g_fail = 1;
  EXPECT_EQ(AconvertData(&w, &n, 0, &cvt), -2);
  g_fail = 0;
  kelmo::set_system_allocator(&previous);
  // Failure must be noticed before anything is stored: every one of the 20000 bytes still holds
  // its mark.
  EXPECT_EQ(wide, std::string(20000, '?'));
}

TEST(ConvertData, UnicodeItems) {
  start_convert();
  // Unicode conversion needs ICU, so a machine where it cannot start skips the test instead of
  // failing it.
  if (!AicuInit(0)) GTEST_SKIP() << "ICU not available";
  CvtInfo cvt = settings();
  cvt.encoding = 3;  // UTF-16LE
  // A national display item of 3 digits: 12 characters' room.
  std::string src(
      "1\0"
      "2\0"
      "3\0",
      6);
  // Three UTF-16 characters take 6 bytes, and the item is filled up to 12 with zeros. The literal
  // above is split after each \0 because a digit right behind it would be read as part of an octal
  // escape.
  src.resize(12, '\0');
  std::string dst(4, '?');
  ArgumentDescriptor s = arg(src, NatNumUnsigned, 3, -1), d = arg(dst, NumSignSep, 3, -1);
  EXPECT_EQ(AconvertData(&d, &s, 0, &cvt), 0);
  EXPECT_EQ(dst, "123+");
  std::string num = "42-", wide(12, '?');
  ArgumentDescriptor n = arg(num, NumSignSep, 2), w = arg(wide, NatNumSignSep, 2);
  EXPECT_EQ(AconvertData(&w, &n, 0, &cvt), 0);
  // Only the first three characters, 4, 2 and the minus sign, are compared; what follows them in
  // the 12 bytes is left open.
  EXPECT_EQ(hex(wide.substr(0, 6)), "34 00 32 00 2D 00");
  // With explicit encodings: a UTF-16BE source.
  std::string be(
      "\0"
      "7\0"
      "5",
      4);
  be.resize(8, '\0');
  std::string out(2, '?');
  ArgumentDescriptor bs = arg(be, NatNumUnsigned, 2), od = arg(out, NumUnsigned, 2);
  // The settings still say little-endian, so reading 00 37 00 35 as 75 shows that the encodings
  // given in the call take precedence.
  EXPECT_EQ(AconvertDataEC(&od, &bs, &cvt, 0, 5), 0);
  EXPECT_EQ(out, "75");
}

TEST(ConvOutput, DisplayTextOfNumbers) {
  start_convert();
  CvtInfo cvt = settings();
  struct Out {
    const char *name;
    std::string bytes;
    int type, digits, scale;
    const char *expected;
  };
  // Expected values follow from bytes and scale: FF FE is -2 in two bytes, 01 23 4D is -1234 and
  // at scale -1 becomes -123.4. A zero loses its minus sign but keeps its fraction digits.
  const Out kCases[] = {
      {"NSU 42", "00042", OP_NSU, 5, 0, "42"},
      {"NSS -0.5", "050-", OP_NSS, 3, -2, "-.50"},
      {"zero", "000", OP_NSU, 3, 0, "0"},
      {"signed zero", "000-", OP_NSS, 3, 0, "0"},
      {"binary", "\xFF\xFE", OP_NBS, 4, 0, "-2"},
      {"packed", "\x01\x23\x4D", OP_NPS, 4, -1, "-123.4"},
      {"fraction zeros", "000", OP_NSU, 3, -2, ".00"},
  };
  for (const Out &k : kCases) {
    SCOPED_TRACE(k.name);
    std::string b = k.bytes;
    OperandRecord op = item(b, k.type, k.digits, k.scale);
    char text[128];
    // The returned pointer is compared, not text itself, since the first significant character may
    // lie further inside the buffer.
    EXPECT_STREQ(Aconv_output(&op, text, &cvt), k.expected);
  }
  CvtInfo comma = settings(0, 18, ',');
  std::string b = "1234";
  OperandRecord op = item(b, OP_NSU, 4, -2);
  char text[64];
  // The decimal point comes from the settings: 1234 at scale -2 is written with a comma.
  EXPECT_STREQ(Aconv_output(&op, text, &comma), "12,34");
}

}  // namespace
