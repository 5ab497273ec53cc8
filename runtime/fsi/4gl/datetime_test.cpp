// Date conversion in both directions on display fields: default formats and
// the two-digit year window, decade characters in both orders, shorter
// texts laid over a format's last letters, day of the year, Julian days and
// the illegal-date value.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "cobexec/xfd.h"
#include "kelmo/calendar.h"
#include "kelmo/config.h"

namespace {

// Every descriptor that item() returns points into the same 32-byte buffer, so a test works on one
// field's contents at a time: a later item() call blanks what an earlier descriptor showed. The
// tests put input into that buffer directly and read output back through text().
class DateTime : public ::testing::Test {
 protected:
  void SetUp() override { A4Init(); }
  void TearDown() override { A4Exit(); }
  // A display field: type 1 (unsigned numeric) of digits, or 16 (text).
  ArgumentDescriptor item(int type, int size) {
    // The whole buffer is blanked, so a byte that a conversion leaves unwritten shows as a space
    // in text() rather than as a leftover of the previous case.
    memset(data, ' ', sizeof data);
    ArgumentDescriptor a{};
    a.a_address = reinterpret_cast<unsigned char *>(data);
    a.a_size = size;
    a.a_type = static_cast<uint16_t>(type);
    // A numeric field has one digit per byte here, so its digit count equals its size; a text
    // field has none.
    a.a_digits = static_cast<uint8_t>(type == 16 ? 0 : size);
    return a;
  }
  // The parts are not checked, so impossible dates such as 2023-02-29 reach the conversion as they
  // are. The parts not set here stay zero.
  static DateTimeRecord date(int y, int m, int d) {
    DateTimeRecord r{};
    r.year = static_cast<short>(y);
    r.month = static_cast<unsigned char>(m);
    r.day = static_cast<unsigned char>(d);
    return r;
  }
  // The buffer holds no terminator, so the caller gives the length, at most 32.
  std::string text(int n) const { return std::string(data, static_cast<size_t>(n)); }
  char data[32];
};

TEST_F(DateTime, WriteByFormat) {
  struct Case {
    int type, size;
    const char *format;
    int y, m, d, result;
    const char *expected;
  };
  // In 2024 March 1 is day 31 + 29 + 1 = 61, in 2023 day 60. R stores the nines' complement of
  // what F stores: 999999 - 991231 = 008768. Without a format, eight digits give YYYYMMDD and six
  // give YYMMDD. A date that is refused fills the field with zeros.
  const Case kCases[] = {
      {1, 8, "YYYYMMDD", 2024, 2, 29, 1, "20240229"}, {1, 8, "YYYYMMDD", 2023, 2, 29, 0, "00000000"},
      {1, 8, nullptr, 2024, 2, 29, 1, "20240229"},    {1, 6, nullptr, 1999, 12, 31, 1, "991231"},
      {16, 6, "RYMMDD", 1999, 12, 31, 1, "008768"},  {16, 6, "FYMMDD", 1999, 12, 31, 1, "991231"},
      {16, 6, "FYMMDD", 1739, 12, 31, 0, "000000"},  {1, 7, "YYYYEEE", 2024, 3, 1, 1, "2024061"},
      {1, 7, "YYYYEEE", 2023, 3, 1, 1, "2023060"},   {1, 4, "MMDD", 2023, 4, 31, 0, "0000"},
  };
  for (const Case &c : kCases) {
    // A std::string must not be built from a null pointer, so a null format gets a label of its
    // own.
    SCOPED_TRACE(std::string(c.format ? c.format : "(default)") + " " + std::to_string(c.y));
    ArgumentDescriptor f = item(c.type, c.size);
    DateTimeRecord r = date(c.y, c.m, c.d);
    // The fourth argument is the direction: 2 writes the record into the field, 1 reads the field
    // into the record. The -1 stands for no illegal date.
    EXPECT_EQ(A4ConvertDateTime(&f, &r, c.format, 2, -1, 0), c.result);
    EXPECT_EQ(text(c.size), c.expected);
  }
}

TEST_F(DateTime, ReadByFormatAndWindow) {
  struct Case {
    int type, size;
    const char *format, *field;
    bool cutoff8;
    int result, y, m, d;
  };
  // Two-digit years pass through the window: 99 becomes 1999 and 05 becomes 2005. With the cutoff
  // setting on, "00051231" is 2005 in a numeric field without a format, but stays year 5 under an
  // explicit YYYYMMDD. The R case undoes the complement, 999999 - 008768 = 991231, and a letter
  // among the digits fails the read.
  const Case kCases[] = {
      {1, 6, nullptr, "991231", false, 1, 1999, 12, 31},
      {1, 6, nullptr, "051231", false, 1, 2005, 12, 31},
      {1, 8, nullptr, "00991231", false, 1, 1999, 12, 31},  // six significant: YYMMDD
      {1, 8, nullptr, "20240229", false, 1, 2024, 2, 29},
      {1, 8, nullptr, "20230229", false, 0, 0, 0, 0},
      {16, 8, "YYYYMMDD", "00051231", false, 1, 5, 12, 31},  // four Y: no window
      {16, 8, "YYYYMMDD", "00051231", true, 1, 5, 12, 31},
      {1, 8, nullptr, "00051231", true, 1, 2005, 12, 31},
      {16, 6, "RYMMDD", "008768", false, 1, 1999, 12, 31},
      {16, 6, "FYMMDD", "991231", false, 1, 1999, 12, 31},
      {16, 7, "YYYYEEE", "2024061", false, 1, 2024, 3, 1},
      {16, 7, "YYYYEEE", "2023060", false, 1, 2023, 3, 1},
      {16, 6, "YYMMDD", "99X231", false, 0, 0, 0, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.format ? c.format : "(default)") + " " + c.field);
    // The setting is written for each case, also when it is off, because the value from the case
    // before would otherwise still apply.
    ACSetValueBool("4GL_8_DIGIT_CUTOFF", 0, c.cutoff8 ? 1 : 0);
    ArgumentDescriptor f = item(c.type, c.size);
    // Only the characters are copied, without the terminator; each text is exactly as long as its
    // field.
    memcpy(data, c.field, strlen(c.field));
    DateTimeRecord r{};
    ASSERT_EQ(A4ConvertDateTime(&f, &r, c.format, 1, -1, 0), c.result);
    // The zeros in a failing row are placeholders and are not compared with the record.
    if (!c.result) continue;
    EXPECT_EQ(r.year, c.y);
    EXPECT_EQ(r.month, c.m);
    EXPECT_EQ(r.day, c.d);
  }
}

TEST_F(DateTime, WindowSettingAndMissingParts) {
  // With the cutoff at 60, the two-digit year 50 lies below it and is read as 2050.
  ACSetValueShort("4GL_2000_CUTOFF", 0, 60);
  ArgumentDescriptor f = item(1, 6);
  memcpy(data, "501231", 6);
  DateTimeRecord r{};
  ASSERT_EQ(A4ConvertDateTime(&f, &r, nullptr, 1, -1, 0), 1);
  EXPECT_EQ(r.year, 2050);
  // A format without a time: hour 12 when no illegal date is given.
  EXPECT_EQ(r.hour, 12);
  f = item(16, 4);
  memcpy(data, "1530", 4);
  // HHNN carries no date, so year, month and day come from the illegal-date argument 20240105,
  // while the field supplies 15 and 30.
  ASSERT_EQ(A4ConvertDateTime(&f, &r, "HHNN", 1, 20240105, 0), 1);
  EXPECT_EQ(r.year, 2024);
  EXPECT_EQ(r.month, 1);
  EXPECT_EQ(r.day, 5);
  EXPECT_EQ(r.hour, 15);
  EXPECT_EQ(r.minute, 30);
}

TEST_F(DateTime, JulianDaysFromBase) {
  ACSetValueLong("4GL_JULIAN_BASE_DATE", 0, 20000101);
  ArgumentDescriptor f = item(1, 5);
  DateTimeRecord r = date(2000, 2, 1);
  // The base date itself counts as day 0, so February 1 is day 31 and not 32.
  ASSERT_EQ(A4ConvertDateTime(&f, &r, "JJJJJ", 2, -1, 0), 1);
  EXPECT_EQ(text(5), "00031");
  DateTimeRecord back{};
  // This reads back the "00031" that the write above left in the buffer.
  ASSERT_EQ(A4ConvertDateTime(&f, &back, "JJJJJ", 1, -1, 0), 1);
  EXPECT_EQ(back.year, 2000);
  EXPECT_EQ(back.month, 2);
  EXPECT_EQ(back.day, 1);
  // The field still holds 00031, the number now set as the null value, so the read that succeeded
  // a moment ago gives 0.
  ACSetValueLong("4GL_JULIAN_NULL", 0, 31);
  EXPECT_EQ(A4ConvertDateTime(&f, &back, "JJJJJ", 1, -1, 0), 0);
  ACSetValueLong("4GL_JULIAN_BASE_DATE", 0, 20000230);  // no such date
  EXPECT_EQ(A4ConvertDateTime(&f, &r, "JJJJJ", 2, -1, 0), 0);
}

TEST_F(DateTime, IllegalDateValue) {
  ArgumentDescriptor f = item(1, 8);
  DateTimeRecord r = date(1900, 1, 1);
  // A record equal to the illegal date is written as zeros but still returns 1, unlike an
  // impossible date, which gives the same zeros with result 0.
  EXPECT_EQ(A4ConvertDateTime(&f, &r, "YYYYMMDD", 2, 19000101, 0), 1);
  EXPECT_EQ(text(8), "00000000");
  // Allowed illegal dates read as the illegal-date value, result 0.
  memcpy(data, "20230229", 8);
  EXPECT_EQ(A4ConvertDateTime(&f, &r, "YYYYMMDD", 1, 19000101, 1), 0);
  EXPECT_EQ(r.year, 1900);
  EXPECT_EQ(r.month, 1);
  EXPECT_EQ(r.day, 1);
  // Not allowed: the record is cleared.
  EXPECT_EQ(A4ConvertDateTime(&f, &r, "YYYYMMDD", 1, 19000101, 0), 0);
  // The read before left 1900 in the record, so a 0 here shows that the failing call cleared it
  // rather than left it alone.
  EXPECT_EQ(r.year, 0);
  // Bad formats and field sizes without a default.
  ArgumentDescriptor g = item(1, 7);
  // Seven digits have no default format, so a null format fails.
  EXPECT_EQ(A4ConvertDateTime(&g, &r, nullptr, 1, -1, 0), 0);
  EXPECT_EQ(A4ConvertDateTime(&f, &r, "YYYY-MM-DD", 1, -1, 0), 0);
}

}  // namespace
