// Numeric entry of the field ACCEPT: entry widths, default texts, the
// digit check and the conversion of typed text into items of each kind.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kelmo/config.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/rtaccept.h"
#include "zakterm/uivars.h"

namespace {

// An item over a buffer of the test.
struct Item {
  unsigned char data[40];
  OperandRecord op{};
  Item(uint8_t type, int size, int digits, int scale, const char *initial = nullptr) {
    memset(data, ' ', sizeof data);
    if (initial) memcpy(data, initial, strlen(initial));
    op.address = data;
    op.size = size;
    op.type = type;
    op.digits = static_cast<int16_t>(digits);
    op.scale = static_cast<int16_t>(scale);
  }
  std::string text() const { return std::string(reinterpret_cast<const char *>(data), static_cast<size_t>(op.size)); }
};

class NumericEntry : public ::testing::Test {
 protected:
  void TearDown() override {
    ACSetValueBool("KBD_IMPLIED_DECIMAL", 0, 0);
    ACSetValueBool("SCRN_COUNT_DECIMAL", 0, 1);
    opA = OperandRecord{};
  }
};

TEST_F(NumericEntry, ConvertStoresTheTypedNumber) {
  struct Case {
    const char *typed;
    uint8_t type;
    int size, digits, scale;
    int flags;
    bool implied;
    const char *stored;
    int result;
  };
  // 9(3)V99 is type 16 with 5 digits and scale -2; S9(3) with a trailing
  // separate sign is type 18.
  const Case kCases[] = {
      {"12.5", 16, 5, 5, -2, 0x10, false, "01250", 1},
      {"1,234.5", 16, 6, 6, -2, 0x10, false, "123450", 1},
      {"$ 1 2*/", 16, 3, 3, 0, 0x10, false, "012", 1},
      {"125", 16, 5, 5, -2, 0x10, true, "00125", 1},
      {"125", 16, 5, 5, -2, 0x00, true, "12500", 1},
      {"1.5", 16, 5, 5, -2, 0x10, true, "00150", 1},
      {"5-", 18, 4, 3, 0, 0x10, false, "005-", 1},
      {"5CR", 18, 4, 3, 0, 0x10, false, "005-", 1},
      {"5DB", 18, 4, 3, 0, 0x10, false, "005-", 1},
      {"+5-", 18, 4, 3, 0, 0x10, false, "005+", 1},  // read right to left: the leftmost sign wins
      {"5", 18, 4, 3, 0, 0x14, false, "005-", 1},
      {"-5", 18, 4, 3, 0, 0x18, false, "005+", 1},
      {"12A", 16, 3, 3, 0, 0x10, false, "012", 0},
      {"5C", 16, 3, 3, 0, 0x10, false, "005", 0},
      {"0", 16, 3, 3, 0, 0x10, false, "000", 2},
      {"", 16, 3, 3, 0, 0x10, false, "000", 2},
      {"0.00", 16, 5, 5, -2, 0x10, false, "00000", 2},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.typed);
    ACSetValueBool("KBD_IMPLIED_DECIMAL", 0, c.implied ? 1 : 0);
    Item item(c.type, c.size, c.digits, c.scale, "999999");
    opA = item.op;
    EXPECT_EQ(Acnvert(c.typed, static_cast<int>(strlen(c.typed)), c.flags, nullptr), c.result);
    EXPECT_EQ(item.text(), c.stored);
  }
}

// Floating items scan the whole text as a number: a binary double (type 27,
// 8 bytes) with the entry's decimal point and the other separator left
// out, and external floating point (type 39, 4 mantissa digits shown with
// their signs) in its display form.
TEST_F(NumericEntry, ConvertScansFloatingItems) {
  struct Case {
    const char *typed;
    unsigned char point;  // DECIMAL_POINT (0: the program's ".")
    double value;
    int result;
  };
  const Case kDoubles[] = {
      {"12.5", 0, 12.5, 1},
      {"1,234.5", 0, 1234.5, 1},
      {"-1.5E3", 0, -1500, 1},
      {"2.5e-2", 0, 0.025, 1},
      {"1.234,5", ',', 1234.5, 1},  // the comma is the point, the period the separator
      {"0", 0, 0, 2},
      {"abc", 0, 0, 0},
  };
  for (const Case &c : kDoubles) {
    SCOPED_TRACE(c.typed);
    Adecimal_point = c.point;
    unsigned char data[8];
    memset(data, 0xEE, sizeof data);
    opA = OperandRecord{};
    opA.address = data;
    opA.size = 8;
    opA.type = 27;
    EXPECT_EQ(Acnvert(c.typed, static_cast<int>(strlen(c.typed)), 0x10, nullptr), c.result);
    if (c.result) {
      double v = 0;
      memcpy(&v, data, sizeof v);
      EXPECT_DOUBLE_EQ(v, c.value);
    }
    EXPECT_EQ(opA.address, data);  // opA still describes the item
  }
  Adecimal_point = 0;
  // Before, the text was read as a plain decimal: the exponent was refused.
  Item efp(39, 10, 4 | 0x60, -3);
  opA = efp.op;
  EXPECT_EQ(Acnvert("-12.5E3", 7, 0x10, nullptr), 1);
  EXPECT_EQ(efp.text(), "-1.250E+04");
}

TEST_F(NumericEntry, ConvertMovesTextIntoOtherItems) {
  struct Case {
    const char *typed;
    uint8_t type;
    int flags;
    const char *stored;
  };
  const Case kCases[] = {
      {"ab", 10, 0, "ab  "},
      {"ab", 10, 0x2, "  ab"},
      {"abcdef", 10, 0, "abcd"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.typed);
    Item item(c.type, 4, 0, 0, "xxxx");
    opA = item.op;
    EXPECT_EQ(Acnvert(c.typed, static_cast<int>(strlen(c.typed)), c.flags, nullptr), 1);
    EXPECT_EQ(item.text(), c.stored);
    EXPECT_EQ(opA.type, c.type);
  }
}

TEST_F(NumericEntry, EntrySizeCountsDigitsDecimalsAndSign) {
  struct Case {
    uint8_t type;
    int size, digits, scale;
    bool count_decimal;
    int numeric_rule;
    int width;
  };
  const Case kCases[] = {
      {18, 6, 5, -2, false, 1, 6},   // S9(3)V99
      {18, 6, 5, -2, true, 1, 7},
      {16, 5, 5, -2, false, 1, 5},   // 9(3)V99
      {16, 2, 2, 3, false, 1, 5},    // 99PPP: implied zero positions
      {16, 2, 1, -3, false, 1, 3},   // VPP9: more decimals than digits
      {16, 5, 5, -2, false, 0, 5},   // no numeric rule: the size
      {10, 12, 0, 0, false, 1, 12},
      {36, 12, 0, 0, false, 1, 6},   // wide: half the size
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.digits) + "/" + std::to_string(c.scale));
    ACSetValueBool("SCRN_COUNT_DECIMAL", 0, c.count_decimal ? 1 : 0);
    Item item(c.type, c.size, c.digits, c.scale);
    EXPECT_EQ(AentrySize(&item.op, c.numeric_rule), c.width);
  }
}

TEST_F(NumericEntry, DefaultTextOfTheItem) {
  struct Case {
    uint8_t type;
    int size, digits, scale;
    const char *data;
    const char *text;
  };
  const Case kCases[] = {
      {18, 3, 2, -1, "05-", "-.5"},  // -0.5 in S9V9
      {16, 3, 3, 0, "000", ""},      // 0 in 9(3)
      {16, 5, 5, -2, "01250", "12.50"},
      {18, 4, 3, 0, "042+", "42"},
      {10, 5, 0, 0, "ab c ", "ab c "},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.data);
    Item item(c.type, c.size, c.digits, c.scale, c.data);
    char buffer[kEntryRoom + 1];
    Aload_default(buffer, &item.op, 10, 0);
    EXPECT_STREQ(buffer, c.text);
  }
}

TEST_F(NumericEntry, DefaultTextStopsAt190Characters) {
  static unsigned char big[300];
  memset(big, 'q', sizeof big);
  OperandRecord op{};
  op.address = big;
  op.size = sizeof big;
  op.type = 10;
  char buffer[kEntryRoom + 1];
  Aload_default(buffer, &op, 190, 0);
  EXPECT_EQ(strlen(buffer), 190u);
}

TEST_F(NumericEntry, FormatCheckOfTheTypedDigits) {
  struct Case {
    const char *typed;
    bool implied;
    int fits;
  };
  const Case kCases[] = {
      {"1234", false, 0}, {"123.45", false, 1}, {"12.500", false, 1}, {"12.501", false, 0},
      {"0001", false, 1}, {"12345", true, 1},   {"123456", true, 0},
  };
  char set[] = "$., 0123456789+-*/";
  *Aui_w_num_chars() = set;
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.typed);
    ACSetValueBool("KBD_IMPLIED_DECIMAL", 0, c.implied ? 1 : 0);
    Item item(16, 5, 5, -2);
    Aui_Wfield_format()[0] = '\0';
    EXPECT_EQ(check_numeric_format(&item.op, c.typed), c.fits);
    if (!c.fits) {
      EXPECT_STREQ(Aui_Wfield_format(), "999.99");
    }
  }
  Item integer(16, 3, 3, 0);
  EXPECT_EQ(check_numeric_format(&integer.op, "1.5"), 0);
  *Aui_w_num_chars() = nullptr;
}

}  // namespace

namespace {

TEST_F(NumericEntry, DigitTableHoldsThirtyTwoPositions) {
  // A numeric-edited picture of 40 nines: positions past the 32nd are not
  // placed, and without a decimal point the last placed one stands for it.
  static unsigned char picture[] = {0, 0, '9', 40, 'S', 0};
  static unsigned char image[40];
  OperandRecord item{};
  item.address = image;
  item.size = sizeof image;
  item.type = 0;
  item.digits = 40;
  item.picture = picture;
  ACSetValueTinyint("SCRN_EDITED_UPDATES", 0, 1);
  AcceptState state{};
  numeric_entry_setup(&state, &item);
  ACSetValueTinyint("SCRN_EDITED_UPDATES", 0, 0);
  EXPECT_EQ(Adigit_positions[0], 0);
  EXPECT_EQ(Adigit_positions[31], 31);
  EXPECT_EQ(Adigit_positions[32], 31);
  *Aui_w_format() = nullptr;
  *Aui_w_num_chars() = nullptr;
  *Aui_w_form_chars() = nullptr;
}

}  // namespace
