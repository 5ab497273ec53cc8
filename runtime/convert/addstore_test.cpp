// Tests of the additions straight into display, packed and binary items.
#include "runtime/convert/addstore.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/convert/arith.h"
#include "runtime/convert/arithtesting.h"
#include "runtime/convert/convert.h"

using namespace cobexec;
using namespace cobexec::arith;
using namespace cobexec::arith::testing;

namespace {

// Holds the conversion settings for one test. The running settings are a process-wide pointer, so
// the fixture clears it on both sides of each test, and a test that needs flags points it at its
// own cvt.
class AddStore : public ::testing::Test {
 protected:
  void SetUp() override {
    init_convert();
    set_running_cvt(nullptr);
  }
  // Needed because some tests leave the pointer on this object's cvt, and the object is destroyed
  // right after TearDown; without the reset the pointer would dangle.
  void TearDown() override { set_running_cvt(nullptr); }
  // A copy, so that flags set on it never reach Adefault_cvt.
  CvtInfo cvt = Adefault_cvt;
};

// Describes bytes as an item without copying them: the additions write the result through
// op.address, so the vector must outlive the record and must not be resized meanwhile. The scale
// is the power of ten of the last digit ("25" at -1 is 2.5). digits leaves out a separate sign
// character, while size counts it.
OperandRecord item(std::vector<unsigned char> &bytes, int type, int digits, int scale) {
  OperandRecord op{};
  op.address = bytes.data();
  op.size = static_cast<int64_t>(bytes.size());
  op.type = static_cast<uint8_t>(type);
  op.digits = static_cast<int16_t>(digits);
  op.scale = static_cast<int16_t>(scale);
  return op;
}

// Stops at the first zero byte, so it serves display text only; items holding digit values or
// packed data are written out as byte lists.
std::vector<unsigned char> bytes_of(const char *s) { return {s, s + std::strlen(s)}; }
std::string str(const std::vector<unsigned char> &b) { return {b.begin(), b.end()}; }

TEST_F(AddStore, UnsignedDecimalIntoUnsignedDecimal) {
  struct Case {
    const char *source;
    int source_scale;
    const char *target;
    int target_scale;
    bool lenient;
    const char *result;
  };
  // In the last two cases 'q' is 0x71 in ASCII, with a low half-byte of 1. No carry reaches it
  // from 05 + 1, so it stays unless lenient digits rewrite it as '1'.
  const Case kCases[] = {
      {"1", 0, "999", 0, false, "000"},  // the carry out of the first digit is lost
      {"1", 0, "0999", 0, false, "1000"},
      {"25", -1, "0100", -2, false, "0350"},  // 2.5 + 1.00
      {"125", -2, "010", -1, false, "022"},   // 1.25 + 1.0: the extra 5 is ignored
      {"1", 0, "q05", 0, false, "q06"},       // higher digits left as they are
      {"1", 0, "q05", 0, true, "106"},        // lenient digits rewrite them
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.source) + " into " + c.target);
    // Starts again from the defaults, since the lenient flag is only ever or-ed in and would
    // otherwise stay on for later cases.
    cvt = Adefault_cvt;
    if (c.lenient) cvt.flags |= CVT_LENIENT_DIGITS;
    set_running_cvt(&cvt);
    auto s = bytes_of(c.source), t = bytes_of(c.target);
    OperandRecord src = item(s, OP_NSU, static_cast<int>(s.size()), c.source_scale);
    OperandRecord tgt = item(t, OP_NSU, static_cast<int>(t.size()), c.target_scale);
    add_unsigned(&src, &tgt);
    EXPECT_EQ(str(t), c.result);
  }
  // Digit values (type 20) are written as values.
  std::vector<unsigned char> s = {9}, t = {0, 9, 9};
  // 99 + 9 = 108 must come back as the bytes 1, 0, 8, not as the characters '1', '0', '8'.
  OperandRecord src = item(s, OP_NCU, 1, 0), tgt = item(t, OP_NCU, 3, 0);
  add_unsigned(&src, &tgt);
  EXPECT_EQ(t, (std::vector<unsigned char>{1, 0, 8}));
}

TEST_F(AddStore, PackedIntoPacked) {
  struct Case {
    std::vector<unsigned char> source;
    int source_digits;
    std::vector<unsigned char> target;
    int target_digits;
    std::vector<unsigned char> result;
  };
  // The last half-byte is the sign, so 01 00 0C is +1000, and adding 123 gives 01 12 3C. C and F
  // both count as positive here, and whichever the target had must survive.
  const Case kCases[] = {
      // +5 into +995: 000, the target's sign kept.
      {{0x5C}, 1, {0x99, 0x5C}, 3, {0x00, 0x0C}},
      {{0x5F}, 1, {0x99, 0x5F}, 3, {0x00, 0x0F}},
      {{0x12, 0x3C}, 3, {0x01, 0x00, 0x0C}, 4, {0x01, 0x12, 0x3C}},
      // Even digit count: the pad half-byte takes no carry.
      {{0x5C}, 1, {0x09, 0x99, 0x5C}, 4, {0x00, 0x00, 0x0C}},
  };
  for (const Case &c : kCases) {
    std::vector<unsigned char> s = c.source, t = c.target;
    OperandRecord src = item(s, OP_NPS, c.source_digits, 0);
    OperandRecord tgt = item(t, OP_NPS, c.target_digits, 0);
    add_packed(&src, &tgt);
    EXPECT_EQ(t, c.result);
  }
  // A negative side takes the general path: -5 + 995 = 990, stored with
  // the positive sign half-byte of the default settings.
  std::vector<unsigned char> s = {0x5D}, t = {0x99, 0x5C};
  OperandRecord src = item(s, OP_NPS, 1, 0), tgt = item(t, OP_NPS, 3, 0);
  add_packed(&src, &tgt);
  EXPECT_EQ(t, (std::vector<unsigned char>{0x99, 0x0F}));
}

TEST_F(AddStore, BinaryTargets) {
  struct Case {
    const char *source;
    int source_type, source_scale;
    int target_scale;
    bool wide;
    std::vector<unsigned char> target, result;
  };
  // Third case: 15 at the target's scale of -2 is 1500, and 1500 + 1 = 1501 = 0x05DD. Last case:
  // 999 is 0x03E7, the one-byte target holds -1, and only the low byte of 998 = 0x03E6 is kept.
  const Case kCases[] = {
      // 1.5 into a binary item of scale 0 adds 1: the fraction is truncated.
      {"15", OP_NSU, -1, 0, false, {0x00, 0x05}, {0x00, 0x06}},
      {"15", OP_NSU, -1, 0, true, {0x00, 0x05}, {0x00, 0x06}},
      {"15", OP_NSU, 0, -2, false, {0x00, 0x00, 0x00, 0x01}, {0x00, 0x00, 0x05, 0xDD}},
      {"3-", OP_NSS, 0, 0, false, {0x00, 0x01}, {0xFF, 0xFE}},
      {"999", OP_NSU, 0, 0, true, {0xFF}, {0xE6}},  // what does not fit is lost
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.source);
    auto s = bytes_of(c.source);
    std::vector<unsigned char> t = c.target;
    // The trailing sign of "3-" is a byte of the item but not a digit: size 2, digits 1.
    const int digits = static_cast<int>(s.size()) - (c.source_type == OP_NSS ? 1 : 0);
    OperandRecord src = item(s, c.source_type, digits, c.source_scale);
    // Zero digits on purpose does not limit the result: 1501 is still stored whole, so the width
    // in bytes decides what is lost.
    OperandRecord tgt = item(t, OP_NBS, 0, c.target_scale);
    add_binary(&src, &tgt, c.wide);
    EXPECT_EQ(t, c.result);
  }
}

TEST_F(AddStore, AddDecimalDirect) {
  struct Case {
    const char *target;
    int type, digits, scale;
    OperandRecord value;
    bool encoded;
    const char *result;
  };
  // In the second case the third decimal place is cut, not rounded: 0.99 + 1.015 = 2.005 gives
  // 0200, where rounding would give 0201. In the OP_NIS cases the last character carries digit and
  // sign together: with the encoded flag '{' is +0, 'A' is +1 and 'B' is +2, so 09 + 1 becomes
  // "1{"; without it 09 + 3 stays plain "12".
  const Case kCases[] = {
      {"0099", OP_NSU, 4, 0, dec("1"), false, "0100"},
      {"0099", OP_NSU, 4, -2, dec("1.015"), false, "0200"},
      {"999", OP_NSU, 3, 0, dec("1"), false, "000"},
      {"5+", OP_NSS, 1, 0, dec("3"), false, "8+"},
      // A minus sign takes the general path: -5 + 1 = -4.
      {"5-", OP_NSS, 1, 0, dec("1"), false, "4-"},
      // A negative value to add takes it too: 5 - 7 = -2.
      {"5+", OP_NSS, 1, 0, dec("-7"), false, "2-"},
      {"09", OP_NIS, 2, 0, dec("1"), true, "1{"},
      {"0A", OP_NIS, 2, 0, dec("1"), true, "0B"},
      {"09", OP_NIS, 2, 0, dec("3"), false, "12"},
      {"12", OP_NSU, 2, 0, bin(30), false, "42"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.target);
    cvt = Adefault_cvt;
    if (c.encoded) cvt.flags |= CVT_POS_SIGN_ENCODED;
    set_running_cvt(&cvt);
    auto t = bytes_of(c.target);
    // Both records are loaded afresh for each case, because the operations work on these globals
    // and may rewrite them.
    opA = item(t, c.type, c.digits, c.scale);
    opB = c.value;
    add_decimal_direct();
    EXPECT_EQ(str(t), c.result);
  }
}

TEST_F(AddStore, AddDecimalDirectIntoPackedItems) {
  struct Case {
    std::vector<unsigned char> target;
    int type, digits;
    const char *value;
    std::vector<unsigned char> result;
  };
  // A signed item with an even digit count and an unsigned one with an odd count both start with a
  // pad half-byte. It must end as 0: 999 + 1 in 09 99 gives 00 00, not 10 00. With four digits
  // there is no pad, and the carry simply leaves the item.
  const Case kCases[] = {
      {{0x01, 0x2C}, OP_NPS, 3, "9", {0x02, 0x1C}},
      {{0x09, 0x9C}, OP_NPS, 2, "1", {0x00, 0x0C}},  // pad cleared, carry lost
      {{0x00, 0x99}, OP_PACKED_NOSIGN, 3, "1", {0x01, 0x00}},
      {{0x09, 0x99}, OP_PACKED_NOSIGN, 3, "1", {0x00, 0x00}},
      {{0x99, 0x99}, OP_PACKED_NOSIGN, 4, "1", {0x00, 0x00}},
  };
  for (const Case &c : kCases) {
    std::vector<unsigned char> t = c.target;
    opA = item(t, c.type, c.digits, 0);
    opB = dec(c.value);
    add_decimal_direct();
    EXPECT_EQ(t, c.result);
  }
  // A negative packed target: the general path, -12 + 9 = -3.
  std::vector<unsigned char> t = {0x01, 0x2D};
  opA = item(t, OP_NPS, 3, 0);
  opB = dec("9");
  add_decimal_direct();
  EXPECT_EQ(t, (std::vector<unsigned char>{0x00, 0x3D}));
}

TEST_F(AddStore, AddBinaryDirect) {
  std::vector<unsigned char> t = {0x00, 0x05};
  opA = item(t, OP_NBS, 4, 0);
  // The fraction is cut towards zero: 5 - 3 = 2, where rounding down to -4 would leave 1.
  opB = dec("-3.9");  // aligned to scale 0: -3
  add_binary_direct();
  EXPECT_EQ(t, (std::vector<unsigned char>{0x00, 0x02}));

  // opA is not loaded again, so this also relies on the first addition having left it describing
  // t: 2 - 1 = 1.
  opB = bin(-1);
  add_binary_direct();
  EXPECT_EQ(t, (std::vector<unsigned char>{0x00, 0x01}));

  // An item as it stands, shorter than the target: its sign continues it.
  std::vector<unsigned char> t4 = {0x00, 0x00, 0x00, 0x00}, s = {0xFF};
  opA = item(t4, OP_NBS, 9, 0);
  // The single byte FF is -1; continued with zeros instead of its sign it would add 255 and leave
  // 00 00 00 FF.
  opB = item(s, OP_NBS, 2, 0);
  add_binary_direct();
  EXPECT_EQ(t4, (std::vector<unsigned char>{0xFF, 0xFF, 0xFF, 0xFF}));
}

// 99 + 1 = 100 keeps its low two digits instead of leaving the target unchanged, and opA must
// still point at the target afterwards.
TEST_F(AddStore, AddAndStoreStoresWithoutSizeCheck) {
  auto t = bytes_of("99");
  opA = item(t, OP_NSU, 2, 0);
  opB = dec("1");
  add_and_store();
  EXPECT_EQ(str(t), "00");
  EXPECT_EQ(opA.address, t.data());
  auto u = bytes_of("0012");
  opA = item(u, OP_NSU, 4, -1);
  opB = dec("-3.45");
  add_and_store();
  EXPECT_EQ(str(u), "0022");  // 1.2 - 3.45 = -2.25 stored unsigned, one place
}

}  // namespace
