// Tests of the bodies of the numeric load, store and move instructions.
#include <gtest/gtest.h>

#include <string>

#include "runtime/convert/testutil.h"
#include "runtime/internal/numops.h"

namespace {

using namespace cobexec::testing;
namespace ops = cobexec::ops;

// Runs the instruction bodies on items backed by local strings and compares the bytes they leave
// there. Targets start out as question marks, so a store that should not happen shows up as a
// change. Each test calls start_convert first, because MovNumI and the routines below it depend on
// the running settings.
TEST(NumericInstructions, LoadThenStoreWithAndWithoutSizeCheck) {
  start_convert();
  CvtInfo cvt = settings();
  std::string src = "12345678+", dst = "?????";
  OperandRecord b = item(src, OP_NSS, 8, -3), a = item(dst, OP_NSU, 5, -2);
  EXPECT_EQ(ops::LdBNum(&b, &cvt), 0);
  int16_t result = 0, condition = 0;
  // The source is 12345.678; at two decimals it needs seven digits, 1234567, and the target has
  // five, so the checked store refuses and leaves dst alone.
  EXPECT_EQ(ops::StNumSizBA(&a, &b, &result, &condition, &cvt), 1);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(condition, 1);
  EXPECT_EQ(dst, "?????");
  condition = 0;
  // The same loaded b is stored again without the check: the third decimal is cut and the five low
  // digits 34567 remain.
  EXPECT_EQ(ops::StNumBA(&a, &b, &result, &condition, &cvt), 0);
  EXPECT_EQ(dst, "34567");
  EXPECT_EQ(condition, 0);
}

TEST(NumericInstructions, MovNumAndPointerStore) {
  start_convert();
  CvtInfo cvt = settings();
  std::string src = "\x12\x3D", dst = "????";
  OperandRecord b = item(src, OP_NPS, 3), a = item(dst, OP_NSS, 3);
  int16_t result = 0, condition = 0;
  EXPECT_EQ(ops::MovNum(&a, &b, &result, &condition, &cvt), 0);
  EXPECT_EQ(dst, "123-");
  std::string ptr = "??";
  OperandRecord p = item(ptr, OP_NBU, 4), work{};
  EXPECT_EQ(ops::StPtrA(&p, &work, 300, &result, &condition, &cvt), 0);
  // 300 is 012C in hexadecimal and fills the two big-endian bytes.
  EXPECT_EQ(hex(ptr), "01 2C");
  // 1 into an EFP item of 3 digits, 1 before the implied point.
  std::string efp = "????????";
  OperandRecord e = item(efp, OP_EFP, 3 | 0x60, -2);
  std::string one = "1";
  OperandRecord b1 = item(one, OP_NSU, 1);
  EXPECT_EQ(ops::MovNum(&e, &b1, &result, &condition, &cvt), 0);
  EXPECT_EQ(efp, "+100E+00");
}

TEST(NumericInstructions, LdBNumITakesTheItemAsItIs) {
  start_convert();
  CvtInfo cvt = settings();
  std::string src = "0042";
  OperandRecord b = item(src, OP_NSU, 4, -1);
  b.valueInside = 1;  // left from an earlier use of the record
  b.type = OP_NSU;
  EXPECT_EQ(ops::LdBNumI(&b, &cvt), 0);
  // The digits 0042 with scale -1 read as 4.2, which shows that the item was read in spite of the
  // flag set above.
  EXPECT_EQ(value_of(b, cvt), "4.2");
}

TEST(NumericInstructions, MovNumIBetweenStdDescriptorItems) {
  start_convert();
  struct Case {
    const char *name;
    std::string source;
    int stype, sdigits, sscale;
    int ttype, tdigits, tscale, tsize;
    std::string expected;
  };
  // In the NBS case FF FE is -2; one more decimal place makes it 20, and the unsigned target drops
  // the sign, giving 0020. In the NIS case J stands for a negative 1, so 12J is -121, or 87 FF in
  // little-endian order.
  const Case kCases[] = {
      {"NSS to NPS", "12345-", OP_NSS, 5, -2, OP_NPS, 5, -1, 3, "\x01\x23\x4D"},
      {"NBS to NSU", "\xFF\xFE", OP_NBS, 4, 0, OP_NSU, 4, -1, 4, "0020"},
      {"NSU to NBU", "0042", OP_NSU, 4, 0, OP_NBU, 5, 0, 2, std::string("\x00\x2A", 2)},
      {"NPS to NCS", "\x12\x3D", OP_NPS, 3, 0, OP_NCS, 4, 0, 5,
       std::string("\x00\x01\x02\x03\x0D", 5)},
      {"NIS to NNS", "12J", OP_NIS, 3, 0, OP_NNS, 5, 0, 2, "\x87\xFF"},
      {"NSU to NIS short", "98765", OP_NSU, 5, 0, OP_NIS, 3, 0, 3, "765"},
      {"unknown source loads nothing", "12", OP_ALPHANUM, 2, 0, OP_NSU, 3, 0, 3, "000"},
      {"unknown target stores nothing", "12", OP_NSU, 2, 0, OP_ALPHANUM, 2, 0, 2, "??"},
  };
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.name);
    // The length of t comes from tsize, as the signed and packed kinds take a different number of
    // bytes than digits.
    std::string s = k.source, t(static_cast<size_t>(k.tsize), '?');
    OperandRecord so = item(s, k.stype, k.sdigits, k.sscale);
    OperandRecord to = item(t, k.ttype, k.tdigits, k.tscale);
    ops::MovNumI(&so, &to);
    // Compared in hexadecimal, so that zero bytes and unprintable ones are readable in a failure
    // message.
    EXPECT_EQ(hex(t), hex(k.expected));
  }
}

}  // namespace
