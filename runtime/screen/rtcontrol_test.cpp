// Control values from COBOL items: the width and numeric flag that an item
// gives the statement, and the text taken from it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/internal/conio.h"
#include "runtime/internal/operand.h"
#include "runtime/internal/rtcontrol.h"
#include "runtime/internal/rtscreen.h"

namespace {

TEST(ControlValues, WidthAndNumericFlagOfTheItem) {
  struct Case {
    int type, digits, scale;
    int64_t size;
    int32_t width;
    bool numeric;
    int decimals;
  };
  // S9(5)V99 trailing sign: 7 digits, the sign and half a cell for the point.
  const Case kCases[] = {
      {24, 7, -2, 7, 850, true, 2},   {16, 4, 0, 4, 400, true, 0},  {10, 0, 0, 400, 32767, false, 0},
      {10, 0, 0, 12, 1200, false, 0}, {40, 5, -1, 8, 650, true, 1},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.type * 1000 + c.size);
    memset(&conio, 0, sizeof conio);
    OperandRecord r{};
    r.type = static_cast<uint8_t>(c.type);
    r.digits = static_cast<decltype(r.digits)>(c.digits);
    r.scale = static_cast<decltype(r.scale)>(c.scale);
    r.size = c.size;
    Aset_value_size(1, &r);
    EXPECT_EQ(conio.value_width, c.width);
    EXPECT_EQ((conio.given & kGivenNumeric) != 0, c.numeric);
    EXPECT_EQ(conio.auto_decimal_digits, c.decimals);
  }
  memset(&conio, 0, sizeof conio);
}

TEST(ControlValues, TextOfAPlainItemLosesItsTrailingSpaces) {
  memset(&conio, 0, sizeof conio);
  unsigned char data[] = "abc   ";
  OperandRecord r{};
  r.type = 10;
  r.size = 6;
  r.address = data;
  Aset_ctl_value(1, &r, false, -1);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(conio.value_text), static_cast<size_t>(conio.value_text_length)), "abc");
  Aset_ctl_value(1, &r, false, 2);
  EXPECT_EQ(conio.value_text_length, 2);
  // Occurrences: blank trailing ones vanish with their line ends.
  unsigned char table[] = "one  two       ";
  r.size = 5;
  r.address = table;
  conio.value_table_count = 3;
  conio.value_table_step = 5;
  Aset_ctl_value(1, &r, true, -1);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(conio.value_text), static_cast<size_t>(conio.value_text_length)),
            "one\r\ntwo");
  Afree_multi_value();
  memset(&conio, 0, sizeof conio);
}

}  // namespace
