// Tests of loading operands into the inline decimal form.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "kelmo/config.h"
#include "runtime/convert/convert.h"
#include "runtime/convert/shortload.h"
#include "runtime/convert/testutil.h"
#include "support/stdlib/internal/run_alone.h"

namespace {

using namespace cobexec::testing;

// Loads operands of many descriptor types and checks the number that results: its text through
// value_of, and in places its type, digits, scale and state. Every test calls start_convert before
// any load and then takes a CvtInfo from settings, which goes to the load and to value_of alike.
// The item helper builds a record over a byte string that the test owns, and the load rewrites
// that record in place, so a fresh record is built wherever the same bytes are loaded under other
// settings. A table drives the first test, while the later ones cover limits, lenient and
// validating modes, floating kinds and Unicode.
struct Case {
  const char *name;
  std::string bytes;
  // The scale is a power of ten applied to the digits: "00042" with -2 is 0.42, and "123" with 2
  // is 12300.
  int type, digits, scale;
  std::string value;  // as value_of shows it
  int sig;            // sigDigits, -1 not checked
};
// From the rules of each kind.
const Case kCases[] = {
    {"NSU scale -2", "00042", OP_NSU, 5, -2, "0.42", 5},
    {"NSU scale +2", "123", OP_NSU, 3, 2, "12300", 5},
    {"NSU spaces lenient?", "0042", OP_NSU, 4, 0, "42", 4},
    {"NSS", "0012-", OP_NSS, 4, 0, "-12", 4},
    {"NSS leading", "-0012", OP_NSS_LEADING, 4, -1, "-1.2", 4},
    {"NCU", "\x01\x02\x03", OP_NCU, 3, 0, "123", 3},
    {"NCS", std::string("\x00\x07\x0D", 3), OP_NCS, 2, 0, "-7", 2},
    {"NIS", "12J", OP_NIS, 3, 0, "-121", 3},
    {"NIS leading", "J21", OP_NIS_LEADING, 3, 0, "-121", 3},
    {"NPS odd", "\x12\x3D", OP_NPS, 3, 0, "-123", 3},
    {"NPS even", "\x01\x23\x4C", OP_NPS, 4, 0, "1234", 4},
    {"NPP", "\x12\x3F", OP_NPP, 3, -3, "0.123", 3},
    {"packed no sign", "\x01\x23", OP_PACKED_NOSIGN, 3, 0, "123", 3},
    {"NBS inline", "\xFF\xFE", OP_NBS, 4, 0, "-2", -1},
    {"NBU 10 digits", "\xFF\xFF\xFF\xFF", OP_NBU, 10, 0, "4294967295", 10},
    {"NBS scale", "\xFF\xFE", OP_NBS, 4, -1, "-0.2", 4},
    {"NBS scale +2", std::string("\x00\x05", 2), OP_NBS, 4, 2, "500", 6},
    {"NNS 16 bytes", std::string(16, '\xFF'), OP_NNS, 38, 0, "-1", 38},
    {"NBU 16 bytes", std::string(16, '\xFF'), OP_NBU, 38, 0,
     "340282366920938463463374607431768211455", 39},
    {"NNU 8 bytes", std::string(8, '\xFF'), OP_NNU, 20, 0, "18446744073709551615", 20},
    {"NBS 8 bytes big", "\x7F\xFF\xFF\xFF\xFF\xFF\xFF\xFF", OP_NBS, 18, 0, "9223372036854775807",
     19},
    {"text 12-", "12-", OP_NUM_EDITED, 3, 0, "-12", 2},
    {"text CR", "1,234.50 CR", OP_NUM_EDITED, 6, 0, "-123450", 6},
    {"text scale", "  1.234", OP_NUM_EDITED, 4, -3, "1.234", 4},
    {"alphanumeric", "0042", OP_ALPHANUM, 0, 0, "42", 4},
};

TEST(OperandLoad, EveryKind) {
  start_convert();
  CvtInfo cvt = settings();
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.name);
    // A working copy, so that the table entry stays as the reference for the unchanged-item check
    // at the end of the loop.
    std::string bytes = k.bytes;
    OperandRecord op = item(bytes, k.type, k.digits, k.scale);
    EXPECT_EQ(A_op_to_num(&op, &cvt), 0);
    EXPECT_EQ(value_of(op, cvt), k.value);
    EXPECT_EQ(op.valueInside, 1);
    EXPECT_EQ(op.state, 0);
    // A row with -1 stays an inline binary, so it has neither the OP_NCS type nor a decimal digit
    // count to compare.
    if (k.sig >= 0) {
      EXPECT_EQ(op.type, OP_NCS);
      EXPECT_EQ(op.sigDigits, k.sig);
      // A positive scale is turned into trailing zeros: "123" with scale 2 comes out with 5
      // significant digits, and the two-byte binary 5 declared with 4 digits and scale 2 with 6.
      EXPECT_LE(op.scale, 0);
    }
    EXPECT_EQ(bytes, k.bytes);  // the item is not changed
  }
}

// A damaged descriptor may claim more digits than its item has bytes: the
// short loads must not read past the item (the sanitizer sees a read past
// the exact-size block).
TEST(OperandLoad, MoreDigitsThanBytesReadNoFurtherThanTheItem) {
  start_convert();
  CvtInfo cvt = settings();
  struct Case {
    int type, digits;
  };
  // Each claim exceeds two bytes: the zoned rows need one byte per digit, and packed rows of 9 and
  // 17 digits need 5 and 9 bytes with the sign nibble.
  const Case kCases[] = {{OP_NSU, 12}, {OP_NSU, 16}, {OP_NSU, 5}, {OP_NPS, 17}, {OP_NPS, 9}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.digits);
    // The size is not known to the compiler, which would otherwise warn
    // about the very read the test shows is not made.
    static volatile size_t item_bytes = 2;
    // The heap block has exactly the item's size. A std::string would not do, since its terminator
    // and spare capacity could hide a read just past the end.
    std::unique_ptr<unsigned char[]> block(new unsigned char[item_bytes]);
    block[0] = '0';
    block[1] = '7';
    // Packed bytes 01 2C hold the digits 012 and a plus sign, so the data itself is valid and only
    // the digit count is wrong.
    if (c.type == OP_NPS) {
      block[0] = 0x01;
      block[1] = 0x2C;
    }
    // The string only serves to build the record; address and size are then pointed at the block.
    std::string unused;
    OperandRecord op = item(unused, c.type, c.digits, 0);
    op.address = block.get();
    op.size = 2;
    // The result is not compared, because a wrong digit count has no meaningful value. The check
    // is that the load finishes without a sanitizer report.
    cobexec::to_num(&op, &cvt);
  }
}

TEST(OperandLoad, SmallBinariesStayInline) {
  start_convert();
  CvtInfo cvt = settings();
  std::string b = "\xFF\xFE";
  OperandRecord op = item(b, OP_NBS, 4);
  A_op_to_num(&op, &cvt);
  EXPECT_EQ(op.type, OP_NBS);
  EXPECT_EQ(op.value64, -2);
  std::string nine = "\xFF\xFF\xFF\xFF";
  // Nine digits keep this unsigned item inline, and it comes out as the signed kind OP_NBS. The
  // same four bytes declared with 10 digits in kCases become OP_NCS instead.
  OperandRecord n9 = item(nine, OP_NBU, 9);
  A_op_to_num(&n9, &cvt);
  EXPECT_EQ(n9.type, OP_NBS);
  EXPECT_EQ(n9.value64, 4294967295);
  // Loaded once, an inline value is not read again from the item.
  nine = "\x00\x00\x00\x01";
  A_op_to_num(&n9, &cvt);
  EXPECT_EQ(n9.value64, 4294967295);
}

TEST(OperandLoad, LenientDigitsDecodeSpacesAsZero) {
  start_convert();
  CvtInfo strict = settings(0), lenient = settings(0x01);
  std::string b = " 12";
  OperandRecord a = item(b, OP_NSU, 3), c = item(b, OP_NSU, 3);
  A_op_to_num(&a, &lenient);
  EXPECT_EQ(value_of(a, lenient), "12");
  A_op_to_num(&c, &strict);
  // Digits are right-aligned in 40 positions here, so the three characters land in 37 to 39 and
  // the leading space is at 37.
  EXPECT_GT(c.decDigits[37], 9);  // a non-digit let through for the arithmetic to report
}

TEST(OperandLoad, Figuratives) {
  start_convert();
  CvtInfo cvt = settings();
  std::string zero = "0", spaces = " ";
  OperandRecord z = item(zero, OP_FIGURATIVE, 0);
  A_op_to_num(&z, &cvt);
  EXPECT_EQ(z.type, OP_NCS);
  EXPECT_EQ(z.address, nullptr);  // a copy of Azero
  OperandRecord s = item(spaces, OP_FIGURATIVE, 0);
  A_op_to_num(&s, &cvt);
  // A figurative of spaces has no numeric value to load, so unlike "0" it keeps its type.
  EXPECT_EQ(s.type, OP_FIGURATIVE);
}

TEST(OperandLoad, LongTextKeepsItsMagnitude) {
  start_convert();
  CvtInfo cvt = settings();  // 18-digit mode
  // 40 digits, 30 of them fraction digits: the low-order ones are dropped.
  std::string text = "1234567890.123456789012345678901234567890";
  OperandRecord op = item(text, OP_NUM_EDITED, 40, -30);
  A_op_to_num(&op, &cvt);
  EXPECT_EQ(op.state, 0);
  // Ten integer digits leave room for 8 of the 30 fraction digits within 18.
  EXPECT_EQ(value_of(op, cvt), "1234567890.12345678");
  // An integer part of 25 digits does not fit 18: size error, low-order kept.
  std::string big = "1234567890123456789012345";
  OperandRecord b = item(big, OP_NUM_EDITED, 25, 0);
  A_op_to_num(&b, &cvt);
  EXPECT_EQ(b.state, OP_STATE_SIZE_ERROR);
  // The leading 1234567 is lost and the last 18 of the 25 digits remain.
  EXPECT_EQ(value_of(b, cvt), "890123456789012345");
  // Leading zeros do not count.
  std::string padded = "0000000000000000000000012.5";
  OperandRecord p = item(padded, OP_NUM_EDITED, 26, -1);
  A_op_to_num(&p, &cvt);
  EXPECT_EQ(p.state, 0);
  EXPECT_EQ(value_of(p, cvt), "12.5");
  // A trailing sign after the eighteenth digit still counts.
  std::string credit = "12345678901234567.89CR";
  OperandRecord c = item(credit, OP_NUM_EDITED, 19, -2);
  A_op_to_num(&c, &cvt);
  EXPECT_EQ(c.state, 0);
  // The nineteenth digit, 9, is dropped without rounding .8 up, yet the CR behind it still makes
  // the value negative.
  EXPECT_EQ(value_of(c, cvt), "-12345678901234567.8");
}

TEST(OperandLoad, LongAlphanumericDropsOnlyZeros) {
  start_convert();
  CvtInfo cvt = settings();
  std::string zeros = "0000000000000000000000000042";
  OperandRecord op = item(zeros, OP_ALPHANUM, 0);
  A_op_to_num(&op, &cvt);
  EXPECT_EQ(op.state, 0);
  EXPECT_EQ(value_of(op, cvt), "42");
  // Cutting the leading zeros also shortens the recorded size to the 18 characters that are used.
  EXPECT_EQ(op.size, 18);
  std::string big = "1000000000000000000000000042";
  OperandRecord b = item(big, OP_ALPHANUM, 0);
  A_op_to_num(&b, &cvt);
  // The leading 1 lies outside the last 18 digits. Dropping it would change the value, so the load
  // reports a size error.
  EXPECT_EQ(b.state, OP_STATE_SIZE_ERROR);
}

TEST(OperandLoad, ThirtyOneDigitMode) {
  start_convert();
  CvtInfo cvt = settings(0, 31);
  // An ASSERT, since the digit checks below mean nothing if the wider work area is not in effect.
  ASSERT_EQ(cvt.workLength, 68);
  std::string text = "1234567890123456789012345678901";
  OperandRecord op = item(text, OP_NSU, 31, -10);
  A_op_to_num(&op, &cvt);
  // Scale -10 splits the 31 digits into 21 before the point and 10 after it.
  EXPECT_EQ(value_of(op, cvt), "123456789012345678901.2345678901");
  EXPECT_EQ(op.sigDigits, 31);
}

TEST(OperandLoad, DecimalFloatingIntermediate) {
  start_convert();
  CvtInfo cvt = settings();
  // Three leading bytes, twenty digits of one byte each, and a sign byte at the end.
  std::string rec(3 + 20 + 1, '\0');
  rec[0] = 0;
  // The exponent -2 applies to the digit string as a whole, so the final digits 1, 2, 5 with the
  // minus sign 0x0D give -1.25.
  rec[1] = static_cast<char>(-2);
  rec[3 + 17] = 1;
  rec[3 + 18] = 2;
  rec[3 + 19] = 5;
  rec[3 + 20] = 0x0D;
  OperandRecord op = item(rec, OP_DEC_FLOAT, 0);
  A_op_to_num(&op, &cvt);
  EXPECT_EQ(value_of(op, cvt), "-1.25");
  EXPECT_EQ(op.digits, 20);
}

TEST(OperandLoad, FloatingKindsKeepTheirForms) {
  start_convert();
  CvtInfo cvt = settings();
  double d = 2.5;
  std::string dbl(reinterpret_cast<const char *>(&d), 8);
  OperandRecord f = item(dbl, OP_FLOAT, 0);
  EXPECT_EQ(A_op_to_num(&f, &cvt), 0);
  EXPECT_EQ(f.type, OP_FLOAT);
  EXPECT_EQ(f.floatValue, 2.5);
  // Sixteen equal bytes make the expected word the same whichever byte order the load uses.
  std::string quad(16, '\x11');
  OperandRecord q = item(quad, OP_NBFP, 0);
  A_op_to_num(&q, &cvt);
  EXPECT_EQ(q.type, OP_NBFP);
  EXPECT_EQ(q.quadValue[0], 0x1111111111111111ull);
  // EFP: the mantissa digits left-aligned, the exponent in the scale.
  std::string efp = "-1.5E+01";
  // The digit count field carries extra bits here; the load must strip them, as the check for 2
  // digits shows.
  OperandRecord e = item(efp, OP_EFP, 2 | 0x60, -1);
  EXPECT_EQ(A_op_to_num(&e, &cvt), 0);
  EXPECT_EQ(e.type, OP_EFP);
  EXPECT_EQ(e.digits, 2);
  EXPECT_EQ(e.decDigits[0], 1);
  EXPECT_EQ(e.decDigits[1], 5);
  // The declared scale -1 and the exponent +1 cancel: digits 15 with scale 0 and a minus sign are
  // -15.
  EXPECT_EQ(e.scale, 0);
  EXPECT_EQ(e.sign, SIGN_NEGATIVE);
}

TEST(OperandLoad, ValidationReportsAndMakesZero) {
  RUN_ALONE();
  start_convert();
  CapturedErrors errors;
  ACSetValueBool("NUMERIC_VALIDATION", 0, 1);
  CvtInfo cvt = settings();
  struct Bad {
    const char *name;
    std::string bytes;
    int type, digits;
  };
  // Each row breaks one rule: a letter among digits, a sign character of no known form, a packed
  // nibble or unpacked byte above 9, or a sign nibble A where these tests otherwise use C, D or F.
  const Bad kBad[] = {{"NSU letter", "1A3", OP_NSU, 3},    {"NSS sign", "123*", OP_NSS, 3},
                      {"NIS sign", "12*", OP_NIS, 3},      {"NPS nibble", "\x1A\x3C", OP_NPS, 3},
                      {"NPS sign", "\x12\x3A", OP_NPS, 3}, {"NCS sign", "\x01\x02\x0A", OP_NCS, 2},
                      {"NCU byte", "\x01\x0A", OP_NCU, 2}};
  for (const Bad &k : kBad) {
    SCOPED_TRACE(k.name);
    std::string bytes = k.bytes;
    OperandRecord op = item(bytes, k.type, k.digits);
    A_op_to_num(&op, &cvt);
    EXPECT_EQ(value_of(op, cvt), "0");
    EXPECT_EQ(op.address, nullptr);  // replaced by the zero constant
  }
  // Checked once after the loop over the text captured from all rows, so it shows that the message
  // appeared but not which row wrote it.
  EXPECT_NE(errors.str().find("Non-numeric data in numeric field at 000000"), std::string::npos);
  // A zoned sign character is not a plain digit, yet validation must accept it: "{" stands for a
  // positive 0, giving 120.
  std::string good = "12{";
  OperandRecord ok = item(good, OP_NIS, 3);
  A_op_to_num(&ok, &cvt);
  EXPECT_EQ(value_of(ok, cvt), "120");
}

TEST(OperandLoad, ValidationWithoutMakeZeroGoesOn) {
  start_convert();
  CapturedErrors errors;
  ACSetValueBool("NUMERIC_VALIDATION", 0, 1);
  ACSetValueBool("MAKE_ZERO", 0, 0);
  ACSetValueTinyint("WARNINGS", 0, 0);
  CvtInfo cvt = settings();
  std::string b = "1A3";
  OperandRecord op = item(b, OP_NSU, 3);
  A_op_to_num(&op, &cvt);
  // With warnings off the bad item is not reported, and with MAKE_ZERO off it is not replaced
  // either, so its raw digits can be checked below.
  EXPECT_EQ(errors.str(), "");
  EXPECT_EQ(op.decDigits[39], 3);
  // The letter is stored as its distance from '0', which is 17 and not a decimal digit.
  EXPECT_EQ(op.decDigits[38], 'A' - '0');
}

TEST(OperandLoad, UnicodeKinds) {
  start_convert();
  CvtInfo cvt = settings();
  cvt.encoding = 3;  // UTF-16LE
  // The explicit length keeps the embedded zero bytes. The zeros before 2 and 3 are written \000
  // because a short \0 would absorb the following digit into the octal escape.
  std::string unsu("1\0002\0003\0", 6);
  OperandRecord a = item(unsu, OP_UNSU, 3, -1);
  A_op_to_num(&a, &cvt);
  EXPECT_EQ(value_of(a, cvt), "12.3");
  std::string unis("1\0R\0", 4);
  OperandRecord b = item(unis, OP_UNIS, 2);
  A_op_to_num(&b, &cvt);
  // "R" is a 9 with a minus sign in the last position, so "1R" is -19.
  EXPECT_EQ(value_of(b, cvt), "-19");
  // Split into pieces so that no \0 stands directly before a digit in one literal.
  std::string lead(
      "-\0"
      "4\0"
      "2\0",
      6);
  OperandRecord c = item(lead, OP_UNSS_LEADING, 2);
  A_op_to_num(&c, &cvt);
  EXPECT_EQ(value_of(c, cvt), "-42");
  std::string trail(
      "4\0"
      "2\0"
      "-\0",
      6);
  OperandRecord t = item(trail, OP_UNSS, 2);
  A_op_to_num(&t, &cvt);
  EXPECT_EQ(value_of(t, cvt), "-42");
  // Unicode text: characters of up to four bytes; size / 4 of them.
  std::string text(
      "1\0"
      "2\0"
      "-\0"
      " \0",
      8);
  // Four characters take 8 bytes here, but the character count is size / 4. Without the padding to
  // 16 only "12" would be read and the minus sign missed.
  text.resize(16, '\0');
  OperandRecord e = item(text, OP_UNUM_EDITED, 2);
  A_op_to_num(&e, &cvt);
  EXPECT_EQ(value_of(e, cvt), "-12");
  // Unicode alphanumeric as digits: size / 4 characters.
  std::string alnum(
      "4\0"
      "2\0",
      4);
  alnum.resize(8, '\0');
  OperandRecord g = item(alnum, OP_UALPHANUM, 0);
  A_op_to_num(&g, &cvt);
  EXPECT_EQ(value_of(g, cvt), "42");
  // Eight bytes divided by 4 give two characters, which becomes the digit count of an item
  // declared with 0 digits.
  EXPECT_EQ(g.digits, 2);
}

}  // namespace
