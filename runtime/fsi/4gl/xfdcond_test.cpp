// The condition test on a dictionary built by hand: comparisons of numeric
// and alphanumeric fields, AND, OR and OTHER with their stored outcomes, an
// unbound condition; the digit-string comparison, composite names and the
// date-format check.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "cobexec/xfd.h"
#include "kelmo/statusw.h"
#include "runtime/fsi/4gl/a4support.h"
#include "runtime/internal/cvtinfo.h"

namespace {

// Field 0: CODE, 3 bytes alphanumeric at 0; field 1: QTY, 2 digits at 3.
struct Dictionary {
  XfdField fields[2] = {};
  // The record takes the address of this vector's storage, and another push_back may move it. Add
  // all conditions before calling record().
  std::vector<XfdCondition> conditions;
  CvtInfo cvt = Adefault_cvt;
  XfdRecord rec = {};

  // Operands are condition numbers counted from 1. The default -1 names none and never holds,
  // whereas 0 would count as an operand that holds.
  void add(int type, int field, const char *value, int op1 = -1, int op2 = -1) {
    XfdCondition c = {};
    c.c_type = static_cast<int16_t>(type);
    c.c_field = static_cast<int16_t>(field);
    snprintf(c.c_value, sizeof c.c_value, "%s", value);
    c.c_operand1 = static_cast<int16_t>(op1);
    c.c_operand2 = static_cast<int16_t>(op2);
    conditions.push_back(c);
  }
  // QTY has 2 digits, so its data is turned into a sign and two digits before the comparison; that
  // is why the numeric values are written like "+05". The conversion reads x_cvt_info, hence the
  // dictionary's own copy of the default settings.
  XfdRecord *record() {
    fields[0].f_offset = 0;
    fields[0].f_item.a_size = 3;
    fields[0].f_item.a_type = 16;
    fields[1].f_offset = 3;
    fields[1].f_item.a_size = 2;
    fields[1].f_item.a_type = 1;
    fields[1].f_item.a_digits = 2;
    rec.x_fdesc = fields;
    rec.x_n_fields = 2;
    rec.x_condition = conditions.data();
    rec.x_n_conditions = static_cast<int16_t>(conditions.size());
    rec.x_cvt_info = &cvt;
    return &rec;
  }
};

TEST(XfdCondition, ComparisonsOnNumericAndAlphanumericFields) {
  struct Case {
    int type, field;
    const char *value, *data;
    int holds;
  };
  // In "AB 05" the first three bytes are CODE and the last two QTY. Against "AB", the third byte
  // decides: a blank makes CODE equal, the C of "ABC05" makes it greater.
  const Case kCases[] = {
      {XFD_COND_EQ, 1, "+05", "AB 05", 1}, {XFD_COND_GT, 1, "+05", "AB 07", 1},
      {XFD_COND_GE, 1, "+05", "AB 05", 1}, {XFD_COND_LT, 1, "+05", "AB 07", 0},
      {XFD_COND_LE, 1, "+05", "AB 04", 1}, {XFD_COND_NE, 1, "+05", "AB 05", 0},
      // The record's rest after the value's end: blank is equal, else greater.
      {XFD_COND_EQ, 0, "AB", "AB 05", 1},  {XFD_COND_GT, 0, "AB", "ABC05", 1},
      {XFD_COND_LT, 0, "AC", "AB 05", 1},  {XFD_COND_EQ, 0, "ABC", "ABC05", 1},
      // A variable that names no field never holds.
      {XFD_COND_EQ, -1, "AB", "AB 05", 0}, {XFD_COND_NE, -1, "AB", "AB 05", 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.value) + " " + c.data + " " + std::to_string(c.type));
    // A new dictionary for each case keeps the tested condition at number 1 and its result bit
    // clear at the start.
    Dictionary d;
    d.add(c.type, c.field, c.value);
    EXPECT_EQ(A4TestCOBOLCond(d.record(), 1, c.data), c.holds);
    // The outcome must also be stored, as AND, OR and OTHER read it from there.
    EXPECT_EQ(d.conditions[0].c_result & 1, c.holds);
  }
}

TEST(XfdCondition, AndOrAndOther) {
  Dictionary d;
  d.add(XFD_COND_EQ, 0, "AB");            // 1
  d.add(XFD_COND_EQ, 0, "CD");            // 2
  d.add(XFD_COND_OTHER, 0, "");           // 3: neither 1 nor 2
  // Condition 5 comes after this one and is tested on the spot; condition 1 comes before it and is
  // read from its stored bit.
  d.add(XFD_COND_AND, -1, "", 1, 5);      // 4: 1 and 5
  d.add(XFD_COND_GT, 1, "+03");           // 5
  d.add(XFD_COND_OR, -1, "", 2, 5);       // 6: 2 or 5
  d.add(XFD_COND_OTHER, -1, "");          // 7: unbound
  XfdRecord *r = d.record();
  struct Case {
    const char *data;
    int holds[7];
  };
  // One column per condition. For "CD 01", condition 2 holds, so 3 fails; 1 is not greater than 3,
  // so 5 and with it 4 fail; 6 holds through the stored outcome of 2.
  const Case kCases[] = {
      {"AB 05", {1, 0, 0, 1, 1, 1, 0}},
      {"AB 02", {1, 0, 0, 0, 0, 0, 0}},
      {"XY 02", {0, 0, 1, 0, 0, 0, 0}},
      {"CD 01", {0, 1, 0, 0, 0, 1, 0}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.data);
    // In number order, as a user tests them, so that stored outcomes are fresh.
    for (int n = 1; n <= 7; ++n) EXPECT_EQ(A4TestCOBOLCond(r, n, c.data), c.holds[n - 1]) << n;
  }
  // Condition 0 means "no condition" and holds. Numbers outside 1 to 7 and a null dictionary do
  // not hold.
  EXPECT_EQ(A4TestCOBOLCond(r, 0, "AB 05"), 1);
  EXPECT_EQ(A4TestCOBOLCond(r, 8, "AB 05"), 0);
  EXPECT_EQ(A4TestCOBOLCond(r, -1, "AB 05"), 0);
  EXPECT_EQ(A4TestCOBOLCond(nullptr, 1, "AB 05"), 0);
}

TEST(XfdCondition, SignedDigitStrings) {
  struct Case {
    const char *a, *b;
    int result;
  };
  // Length 4 is the sign and three digits. For two negative numbers the order of the digits is
  // turned round: 005 is above 003, so "-005" is the smaller.
  const Case kCases[] = {{"-005", "+003", -1}, {"+005", "-003", 1}, {"-005", "-003", -1},
                         {"+005", "+005", 0},  {"+004", "+005", -1}, {"-000", "-000", 0}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.a) + " " + c.b);
    EXPECT_EQ(a4::compare_digits(c.a, c.b, 4), c.result);
  }
}

TEST(XfdNames, CompositeNames) {
  struct Case {
    const char *name, *suffix;
    int maximum;
    const char *result;  // null: fails
  };
  // The name gives way to the suffix: with a maximum of 10, "_10" leaves 7 characters of the name.
  // At least one must remain, so a maximum of 3 fails. Without a suffix the maximum is not
  // applied.
  const Case kCases[] = {
      {"AMOUNT", "_1", 30, "AMOUNT_1"},          {"AMOUNT", "", 3, "AMOUNT"},
      {"ABCDEFGHIJ", "_10", 10, "ABCDEFG_10"},   {"AB", "_10", 4, "A_10"},
      {"AB", "_10", 3, nullptr},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.name) + c.suffix);
    char out[64] = "";
    *Astdlib_f_errno() = 0;
    const int ok = A4make_sql_name(out, c.name, c.suffix, c.maximum);
    EXPECT_EQ(ok, c.result ? 1 : 0);
    if (c.result) {
      EXPECT_STREQ(out, c.result);
    } else {
      EXPECT_EQ(*Astdlib_f_errno(), 19);
      EXPECT_EQ(*Astdlib_f_int_errno(), 6);
      EXPECT_STREQ(*Astdlib_f_errmsg(), "Composite field name too long");
    }
  }
}

TEST(XfdNames, DateFormats) {
  struct Case {
    const char *format;
    int valid;
  };
  // Only capital letters from the known set pass, without separators. "YYMMDDYY" fails where
  // "YYMMDD" groups alone would not repeat, and the two long runs set the limit at 18 characters.
  const Case kCases[] = {{"", 1},         {"YYYYMMDD", 1},   {"RYMMDD", 1},      {"HHNNSSTT", 1},
                         {"EEEJJJ", 1},   {"YYYY-MM-DD", 0}, {"YYMMDDYY", 0},    {"yyyymmdd", 0},
                         {"YYYYYYYYYYYYYYYYYY", 1}, {"YYYYYYYYYYYYYYYYYYY", 0}, {"X", 0}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(A4ValidDateFormat(c.format), c.valid);
  }
}

}  // namespace
