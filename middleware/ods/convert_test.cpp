// The column conversions of ODS4 on their own: integer overflow modes,
// byte orders, display numbers, NULL rules, text cuts and rounding.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "middleware/ods/odsint.h"
#include "qm/qnum.h"

namespace ods {

// The error answer as odsdll.cpp makes it, for these tests alone.
int WDS149(WDS *w, const char *prefix, const char *format, ...) {
  // The caller's arguments are formatted first, cut at 511 characters, so that the prefix can go
  // in front of the finished text in a second step.
  char text[512];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  int n = std::snprintf(w->MBP, static_cast<std::size_t>(w->MBL), "%s: %s", prefix, text);
  w->MSL = n;
  w->RET = 2;
  return n;
}

}  // namespace ods

namespace {

using ods::ColDesc;

// Googletest builds a new Fixture for each TEST_F, so settings a test changes in conn never reach
// the next one. SetUp ties conn to wds and wds to msg, which is how a conversion given only conn
// can leave its error text where a test reads it.
struct Fixture : ::testing::Test {
  ods::Conn conn{};
  WDS wds{};
  char msg[256] = {};
  CvtInfo cvt{};
  void SetUp() override {
    wds.MBP = msg;
    wds.MBL = sizeof msg;
    conn.cur_wds = &wds;
    cvt.workLength = 40;
    cvt.signOffset = 25;
    cvt.letterSign = 11;
    cvt.decimalPoint = '.';
    cvt.grouping = ',';
  }
  // The one rlength argument fills both length fields; whatever is not set here stays zero from
  // the memset.
  static ColDesc column(int type, int origtype, int rlength, int digits = 0, int scale = 0, int attributes = 0) {
    ColDesc d;
    std::memset(&d, 0, sizeof d);
    std::snprintf(d.name, sizeof d.name, "COL");
    d.type = type;
    d.origtype = origtype;
    d.rlength = rlength;
    d.length = rlength;
    d.digits = digits;
    d.scale = scale;
    d.attributes = attributes;
    return d;
  }
  // The bytes of a value run on from v into room, so a text longer than the QVAL itself still has
  // storage, and copying a Value takes them along.
  struct Value {
    QVAL v;
    unsigned char room[1024];
  };
  static Value number(const char *text) {
    Value x{};
    x.v.dty = QDT_NUM;
    x.v.len = static_cast<unsigned short>(QCVS2N(static_cast<int>(std::strlen(text)), text, x.v.data));
    return x;
  }
  static Value chars(const std::string &t) {
    Value x{};
    x.v.dty = QDT_CHAR;
    x.v.len = static_cast<unsigned short>(t.size());
    std::memcpy(x.v.data, t.data(), t.size());
    return x;
  }
  // Runs a field through cnvt_output and turns the resulting number into text. A result of length
  // 0 comes back as the word NULL, which keeps it apart from the number 0.
  std::string out_number(const ColDesc &d, const unsigned char *field, int *empty = nullptr) {
    Value out{};
    int e = 0;
    EXPECT_EQ(ods::cnvt_output(&conn, &out.v, &cvt, d, field, &e), 0) << msg;
    if (empty) *empty = e;
    if (out.v.len == 0) return "NULL";
    char text[64];
    int n = QCVN2S(out.v.data, out.v.len, text, 40, 0);
    // A count of zero or less gives an empty string; cast directly, a negative one would become a
    // huge size.
    return std::string(text, static_cast<std::size_t>(n > 0 ? n : 0));
  }
};

TEST_F(Fixture, BinaryIntegerOverflowModes) {
  struct Case {
    const char *what;
    int attributes;
    const char *value;
    int mode, result;
    long stored;  // when result is 0
  };
  // Two-byte fields: signed, and unsigned (attribute 2).
  const Case kCases[] = {
      {"in range", 0, "-1234", 255, 0, -1234},
      {"reported", 0, "40000", 255, -1, 0},
      {"largest", 0, "40000", 0, 0, 32767},
      {"too low for mode 0", 0, "-40000", 0, -2, 0},
      {"smallest", 0, "-40000", 5, 0, -32768},
      {"too high for mode 4", 0, "40000", 4, -2, 0},
      {"quiet", 0, "40000", 2, -2, 0},
      {"left alone", 0, "40000", 7, 0, 0x5A5A},
      {"unsigned, negative to largest", 2, "-5", 1, 0, 65535},
      {"unsigned, negative to zero", 2, "-5", 4, 0, 0},
      {"unsigned, too high for mode 4", 2, "70000", 4, -2, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    ColDesc d = column(0, 0, 2, 5, 0, c.attributes);
    // The fill shows whether the field was written: mode 7 returns 0 yet must leave 0x5A5A, which
    // reads the same in either byte order.
    unsigned char f[2] = {0x5A, 0x5A};
    Value v = number(c.value);
    EXPECT_EQ(ods::cnvt_input(&conn, &v.v, &cvt, d, f, c.mode), c.result);
    if (c.result == -1) {
      EXPECT_STREQ(msg, "KELDRA: Column: 'COL', integer overflow");
    }
    // After a refusal only the return code counts; the field's bytes are not compared.
    if (c.result != 0) continue;
    uint16_t u;
    std::memcpy(&u, f, 2);
    // The same two bytes mean different numbers by signedness: 0xFFFF is 65535 with attribute 2
    // and -1 without it.
    const long got = c.attributes & 2 ? static_cast<long>(u) : static_cast<long>(static_cast<int16_t>(u));
    EXPECT_EQ(got, c.stored);
  }
}

TEST_F(Fixture, BigEndianFieldRoundTrip) {
  // Attributes 10 is 8 + 2: the 2 makes the field unsigned, and with the 8 the high byte comes
  // first, so 1 is stored as 00 01.
  ColDesc d = column(0, 0, 2, 5, 0, 10);
  unsigned char f[2] = {};
  Value one = number("1");
  ASSERT_EQ(ods::cnvt_input(&conn, &one.v, &cvt, d, f, 255), 0);
  EXPECT_EQ(f[0], 0);
  EXPECT_EQ(f[1], 1);
  EXPECT_EQ(out_number(d, f), "1");
}

TEST_F(Fixture, DisplayNumbersAndNulls) {
  // NumUnsigned 5 digits, NumSignSep 5 bytes (four digits and the sign).
  ColDesc plain = column(2, 101, 5, 5);
  int empty = 0;
  EXPECT_EQ(out_number(plain, reinterpret_cast<const unsigned char *>("     "), &empty), "NULL");
  EXPECT_EQ(empty, 1);
  conn.null_numeric_read = 1;
  EXPECT_EQ(out_number(plain, reinterpret_cast<const unsigned char *>("     "), &empty), "0");
  // Put back so that the cases below run under the default NULL rule.
  conn.null_numeric_read = 0;
  ColDesc sep = column(2, 102, 5, 4);
  EXPECT_EQ(out_number(sep, reinterpret_cast<const unsigned char *>("1234-")), "-1234");
  // Precision: a field of more digits than the column holds.
  conn.invalid_numeric = 2;
  // The field is five bytes wide but the column allows three digits, so 12345 does not fit and is
  // read as 0 under the setting above.
  ColDesc narrow = column(2, 101, 5, 3);
  EXPECT_EQ(out_number(narrow, reinterpret_cast<const unsigned char *>("12345")), "0");
}

TEST_F(Fixture, NullRulesOfWrites) {
  struct Case {
    const char *what;
    int type, origtype, rlength;
    int alpha_write, numeric_write;
    const char *bytes;
  };
  const Case kCases[] = {
      {"text: blanks", 1, 116, 3, 0, 0, "   "},
      {"text: low-values", 1, 116, 3, 1, 0, std::string(3, '\0').c_str()},
      {"COBOL number: blanks", 2, 101, 3, 0, 0, "   "},
      {"COBOL number: zeros", 2, 101, 3, 0, 2, "000"},
      {"date: the digit 0", 12, 101, 8, 0, 0, "00000000"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    conn.null_alpha_write = c.alpha_write;
    conn.null_numeric_write = c.numeric_write;
    ColDesc d = column(c.type, c.origtype, c.rlength, c.rlength);
    unsigned char f[8];
    // Filled with a byte no case expects, so a position put_input fails to write shows up in the
    // comparison.
    std::memset(f, 'x', sizeof f);
    QVAL null{};
    null.dty = static_cast<unsigned char>(c.type);
    EXPECT_EQ(ods::put_input(&conn, &null, d, &cvt, f), 0);
    // Zero bytes need a comparison with an explicit length, as a C string would end at the first
    // of them.
    if (c.alpha_write == 1) {
      EXPECT_EQ(std::string(reinterpret_cast<char *>(f), 3), std::string(3, '\0'));
    } else {
      EXPECT_EQ(std::string(reinterpret_cast<char *>(f), static_cast<std::size_t>(c.rlength)), c.bytes);
    }
  }
}

// Mode 255 cuts ABCDEF to the four bytes of the column and succeeds, while mode 2 refuses the same
// value with -2. A shorter text is accepted in mode 2 and padded with blanks.
TEST_F(Fixture, TextIsCutOrRefused) {
  ColDesc d = column(1, 116, 4);
  unsigned char f[4];
  Value v = chars("ABCDEF");
  EXPECT_EQ(ods::cnvt_input(&conn, &v.v, &cvt, d, f, 255), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(f), 4), "ABCD");
  EXPECT_EQ(ods::cnvt_input(&conn, &v.v, &cvt, d, f, 2), -2);
  Value shortv = chars("AB");
  EXPECT_EQ(ods::cnvt_input(&conn, &shortv.v, &cvt, d, f, 2), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(f), 4), "AB  ");
}

TEST_F(Fixture, NumbersAreRoundedToTheColumnScale) {
  // A float field (XFD type 23) of 2.125 in a column of scale 2.
  ColDesc d = column(2, 123, 8, 10, 2);
  // 2.125 is exact in binary, so this is a true tie: rounding half away from zero gives 2.13,
  // where half to even would give 2.12.
  const double x = 2.125;
  unsigned char f[8];
  std::memcpy(f, &x, sizeof f);
  EXPECT_EQ(out_number(d, f), "2.13");
}

}  // namespace
