// Tests of MOVE into edited items (expected values worked out from the COBOL
// editing rules for each picture).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "cobexec/bigfloat.h"
#include "kelmo/dbcs.h"
#include "kelmo/encoding.h"
#include "kelmo/icuwrap.h"
#include "runtime/convert/convert.h"
#include "runtime/convert/testutil.h"
#include "runtime/internal/edit.h"

namespace {

using namespace cobexec::testing;
namespace edit = cobexec::edit;

// An edit picture from its symbol runs: floating byte, then "9", 4 ... "S".
std::string picture(char floating, const std::string &runs) {
  // Header of two bytes, the floating symbol and a zero, followed by symbol and count pairs. "ZZ9"
  // floating 'Z' becomes 'Z', 0, 'Z', 2, '9', 1, 'S', 1.
  std::string p{floating, '\0'};
  for (size_t i = 0; i < runs.size();) {
    const char sym = runs[i];
    size_t j = i;
    while (j < runs.size() && runs[j] == sym) ++j;
    p += sym;
    // The count has to fit in one char, which the short pictures here respect.
    p += static_cast<char>(j - i);
    i = j;
  }
  // The 'S' entry ends the walk in the edit loops.
  return p + "S\1";
}

// An inline decimal of the digits text ("-12.5").
OperandRecord decimal(const char *value, const CvtInfo &cvt) {
  // Static, so the digits outlive the call; the next call overwrites them.
  static std::string text;
  text = value;
  bool neg = text[0] == '-';
  if (neg) text = text.substr(1);
  const size_t dot = text.find('.');
  int scale = 0;
  if (dot != std::string::npos) {
    // "12.5" has one character after the point, so the scale is -1 and the digits become "125".
    scale = -static_cast<int>(text.size() - dot - 1);
    text.erase(dot, 1);
  }
  OperandRecord op = item(text, OP_NSU, static_cast<int>(text.size()), scale);
  EXPECT_EQ(A_op_to_num(&op, &cvt), 0);
  // The minus was cut from the text before the conversion, so the sign is put on afterwards. This
  // also allows a negative zero, which the "-0" case needs.
  if (neg) op.sign = SIGN_NEGATIVE;
  return op;
}

// One row of a numeric edit: digits, scale and type describe the receiver, while value is the
// sender. A floating of '\0' means that nothing floats or is suppressed.
struct NumCase {
  const char *what;
  const char *value;
  char floating;
  const char *runs;  // picture symbols, one per position
  int digits, scale;
  int type;
  const char *want;
};

// Builds the receiver from the row, edits without the size check and compares the whole item.
void run_numeric(const NumCase &c, const CvtInfo &cvt) {
  SCOPED_TRACE(c.what);
  std::string pic = picture(c.floating, c.runs);
  // 'P' takes no position, so "99P" gets an item of 2 bytes. The '?' filling makes a position the
  // edit left unwritten show up in the comparison.
  std::string r(std::strlen(c.runs) - std::count(c.runs, c.runs + std::strlen(c.runs), 'P'), '?');
  OperandRecord a = item(r, c.type, c.digits, c.scale);
  // The record only points at pic, which therefore has to live until the edit is done.
  a.picture = reinterpret_cast<unsigned char *>(pic.data());
  OperandRecord b = decimal(c.value, cvt);
  edit::move_n_edit(&a, &b, 0, nullptr);
  EXPECT_EQ(r, c.want);
}

// Gives each test fresh settings and installs them as the running ones, since the edits fetch them
// through running_cvt and take no settings argument.
class Edit : public ::testing::Test {
 protected:
  void SetUp() override {
    start_convert();
    cvt_ = settings();
    cobexec::set_running_cvt(&cvt_);
  }
  // The running pointer is dropped before cvt_ goes away, and the decimal point is reset because
  // it is a global that would carry over into the next test.
  void TearDown() override {
    cobexec::set_running_cvt(nullptr);
    Adecimal_point = 0;
  }
  // A test may change it after SetUp; the running pointer refers to this same object, so the edits
  // see the change.
  CvtInfo cvt_;
};

TEST_F(Edit, NumericTable) {
  // Digits must count the digit positions, without the first floating symbol: "$$$$9.99-" has 6
  // (three '$', one '9' and two decimals), and "+++9" has 3. With a wrong count the digits would
  // be taken from the wrong place.
  const NumCase kCases[] = {
      {"floating currency with trailing minus", "-12.5", '$', "$$$$9.99-", 6, -2, OP_NUM_EDITED,
       "  $12.50-"},
      {"trailing minus of a positive value", "12.5", '$', "$$$$9.99-", 6, -2, OP_NUM_EDITED,
       "  $12.50 "},
      {"zero suppression", "5", 'Z', "ZZ9", 3, 0, OP_NUM_EDITED, "  5"},
      {"zero into ZZ9", "0", 'Z', "ZZ9", 3, 0, OP_NUM_EDITED, "  0"},
      {"blank when zero", "0", 'Z', "ZZZ.ZZ", 5, -2, OP_NUM_EDITED_BWZ, "      "},
      {"blank when zero, check protection keeps the point", "0", '*', "***.**", 5, -2,
       OP_NUM_EDITED_BWZ, "***.**"},
      {"digits dropped by the receiver count as zero", "0.001", 'Z', "ZZZ.ZZ", 5, -2,
       OP_NUM_EDITED_BWZ, "      "},
      {"blank when zero with a value", "1.5", 'Z', "ZZZ.ZZ", 5, -2, OP_NUM_EDITED_BWZ, "  1.50"},
      {"check protection", "12.3", '*', "***.99", 5, -2, OP_NUM_EDITED, "*12.30"},
      {"grouping suppressed", "123", 'Z', "Z,ZZ9", 4, 0, OP_NUM_EDITED, "  123"},
      {"grouping kept", "1234", 'Z', "Z,ZZ9", 4, 0, OP_NUM_EDITED, "1,234"},
      {"two groupings", "655843.1", 'Z', "Z,ZZZ,ZZ9.99", 9, -2, OP_NUM_EDITED, "  655,843.10"},
      {"three groupings", "6617319363.1", 'Z', "Z,ZZZ,ZZZ,ZZ9.99", 12, -2, OP_NUM_EDITED,
       "6,617,319,363.10"},
      {"CR of a negative", "-7", '\0', "99CR", 2, 0, OP_NUM_EDITED, "07CR"},
      {"CR of a positive", "7", '\0', "99CR", 2, 0, OP_NUM_EDITED, "07  "},
      {"DB of a negative", "-7", '\0', "99DB", 2, 0, OP_NUM_EDITED, "07DB"},
      {"floating plus, negative", "-42", '+', "+++9", 3, 0, OP_NUM_EDITED, " -42"},
      {"floating plus, positive", "42", '+', "+++9", 3, 0, OP_NUM_EDITED, " +42"},
      {"floating minus, positive", "42", '-', "---9", 3, 0, OP_NUM_EDITED, "  42"},
      {"floating minus, negative zero shows no sign", "-0", '-', "---9", 3, 0, OP_NUM_EDITED,
       "   0"},
      {"fixed leading plus", "5", '\0', "+99", 2, 0, OP_NUM_EDITED, "+05"},
      {"insertion characters", "123456", '\0', "99/99/99", 6, 0, OP_NUM_EDITED, "12/34/56"},
      {"blank and zero insertion", "12", '\0', "9 90", 2, 0, OP_NUM_EDITED, "1 20"},
      {"high digits cut", "12345", '\0', "999", 3, 0, OP_NUM_EDITED, "345"},
      {"scaling position takes no place", "12", '\0', "99P", 2, 1, OP_NUM_EDITED, "01"},
  };
  for (const NumCase &c : kCases) run_numeric(c, cvt_);
}

// The picture is still written with ',' for grouping and '.' for the point; only the characters
// that come out are exchanged.
TEST_F(Edit, DecimalPointSwap) {
  Adecimal_point = ',';
  const NumCase kCases[] = {
      {"grouping becomes the point", "1234.5", 'Z', "Z,ZZ9.99", 6, -2, OP_NUM_EDITED, "1.234,50"},
  };
  for (const NumCase &c : kCases) run_numeric(c, cvt_);
}

TEST_F(Edit, CurrencyOverride) {
  // With 3 in "$$9" the second '$' meets a zero and stays blank, so the sign lands there, directly
  // before the 3.
  Acurrency = 'E';
  const NumCase c = {"currency sign in force", "3", '$', "$$9", 2, 0, OP_NUM_EDITED, " E3"};
  run_numeric(c, cvt_);
  // TearDown does not restore the currency, so it is reset here.
  Acurrency = 0;
}

TEST_F(Edit, SizeCheck) {
  std::string pic = picture('\0', "9999.99");
  std::string r = "???????";
  OperandRecord a = item(r, OP_NUM_EDITED, 6, -2);
  a.picture = reinterpret_cast<unsigned char *>(pic.data());
  // Six integer digits against the four of "9999.99", so the move must fail and leave the '?'
  // filling in place.
  OperandRecord b = decimal("123456", cvt_);
  int16_t condition = 0;
  // Cleared first because the edit only raises it; otherwise an earlier size error could satisfy
  // the check below.
  cond2 = 0;
  edit::move_n_edit(&a, &b, 1, &condition);
  EXPECT_EQ(condition, 1);
  EXPECT_EQ(cond2, 1);
  EXPECT_EQ(r, "???????");
  // Exactly four integer digits, the largest count that fits. The same condition variable must go
  // back from 1 to 0.
  b = decimal("1234.5", cvt_);
  edit::move_n_edit(&a, &b, 1, &condition);
  EXPECT_EQ(condition, 0);
  EXPECT_EQ(r, "1234.50");
  // Leading zero digits of the sender do not count.
  b = decimal("0000012", cvt_);
  edit::move_n_edit(&a, &b, 1, &condition);
  EXPECT_EQ(condition, 0);
  EXPECT_EQ(r, "0012.00");
}

TEST_F(Edit, BinaryAndLiteralSenders) {
  std::string pic = picture('Z', "ZZ9");
  std::string r = "???";
  OperandRecord a = item(r, OP_NUM_EDITED, 3, 0);
  a.picture = reinterpret_cast<unsigned char *>(pic.data());
  OperandRecord b{};
  b.type = OP_NBS;
  // The value travels in the record itself, so no address is set.
  b.valueInside = 1;
  b.value64 = -42;
  b.size = 8;
  edit::move_n_edit(&a, &b, 0, nullptr);
  // The picture has no sign position, so the minus of -42 is lost.
  EXPECT_EQ(r, " 42");
  std::string zero = "0";
  // A figurative zero is expanded to the receiver's digits and then suppressed like any other
  // zero, except in the '9' position.
  OperandRecord lit = item(zero, OP_FIGURATIVE, 0);
  edit::move_n_edit(&a, &lit, 0, nullptr);
  EXPECT_EQ(r, "  0");
}

// Float, EFP and 128-bit float senders expand at the receiver's places;
// one too large for the receiver is a size error under the check.
TEST_F(Edit, FloatingSenders) {
  // The trailing '-' shows the sign of each sender: it stays for -12.5 and turns into a space for
  // the positive values.
  std::string pic = picture('Z', "ZZ9.99-");
  std::string r = "???????";
  OperandRecord a = item(r, OP_NUM_EDITED, 5, -2);
  a.picture = reinterpret_cast<unsigned char *>(pic.data());
  double d = -12.5;
  std::string dbl(reinterpret_cast<const char *>(&d), 8);
  OperandRecord f = item(dbl, OP_FLOAT, 0);
  edit::move_n_edit(&a, &f, 0, nullptr);
  EXPECT_EQ(r, " 12.50-");
  std::string efp = "+1.235E+02";
  OperandRecord e = item(efp, OP_EFP, 4 | 0x60, -3);
  edit::move_n_edit(&a, &e, 0, nullptr);
  EXPECT_EQ(r, "123.50 ");
  // One quarter is exact in binary, so the expected text does not depend on rounding.
  const BIGFLOAT q = divq(ltoq(1), ltoq(4));
  std::string quad(reinterpret_cast<const char *>(&q), 16);
  OperandRecord n = item(quad, OP_NBFP, 0);
  edit::move_n_edit(&a, &n, 0, nullptr);
  EXPECT_EQ(r, "  0.25 ");
  d = 1e10;
  // Reuses the eight bytes of dbl for a value with 11 integer digits, while the picture has room
  // for 3.
  std::memcpy(dbl.data(), &d, 8);
  OperandRecord big = item(dbl, OP_FLOAT, 0);
  int16_t condition = 0;
  edit::move_n_edit(&a, &big, 1, &condition);
  EXPECT_EQ(condition, 1);
  // Still the result of the previous edit, since a size error writes nothing.
  EXPECT_EQ(r, "  0.25 ");
}

TEST_F(Edit, AlphanumericEdited) {
  struct Case {
    const char *what;
    std::string sender;
    int type;
    const char *runs;
    std::string want;
  };
  // In the last row the sender has three bytes and the item two. The odd byte left over means that
  // 'B' was half of a national character, so a space replaces it.
  const Case kCases[] = {
      {"insertion", "123456", OP_ALPHANUM, "XX/XX/XX", "12/34/56"},
      {"ALL literal repeats", "7", OP_FIGURATIVE, "XX/XX/XX", "77/77/77"},
      {"short sender padded", "AB", OP_ALPHANUM, "XX0XX", "AB0  "},
      {"blank insertion", "ABCD", OP_ALPHANUM, "AA AA", "AB CD"},
      {"national sender, odd rest", "ABC", OP_NATIONAL, "XX", "A "},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    std::string pic = picture('\0', c.runs), s = c.sender, r(std::strlen(c.runs), '?');
    OperandRecord a = item(r, OP_ALPHA_EDITED, 0), b = item(s, c.type, 0);
    a.picture = reinterpret_cast<unsigned char *>(pic.data());
    edit::move_a_edit(&a, &b);
    EXPECT_EQ(r, c.want);
  }
}

TEST_F(Edit, WideAndNationalEdited) {
  std::string pic = picture('\0', "X/X X");
  std::string s = "ABC", r(10, '?');
  OperandRecord a = item(r, OP_WIDE_EDITED, 0), b = item(s, OP_ALPHANUM, 0);
  a.picture = reinterpret_cast<unsigned char *>(pic.data());
  // Goes in through move_a_edit, so the dispatch on the receiver type is tested as well.
  edit::move_a_edit(&a, &b);
  // The length is given because the text contains zero bytes, at which a plain literal would end.
  EXPECT_EQ(r, std::string("\0A\0/\0B\0 \0C", 10));
  // With a single sender character the other two 'X' positions are padded with wide spaces, while
  // the '/' stays.
  s.assign(1, 'A');
  b = item(s, OP_ALPHANUM, 0);
  edit::move_a_edit(&a, &b);
  EXPECT_EQ(r, std::string("\0A\0/\0 \0 \0 ", 10));
  std::string npic = picture('\0', "N/N");
  std::string n(6, '?');
  OperandRecord na = item(n, OP_NATIONAL_EDITED, 0);
  na.picture = reinterpret_cast<unsigned char *>(npic.data());
  s = "AB";
  b = item(s, OP_ALPHANUM, 0);
  edit::move_a_edit(&na, &b);
  // The expected characters come from todbc, so the test holds for whichever double-byte set is in
  // force.
  const unsigned ca = todbc('A'), sl = todbc('/'), cb = todbc('B');
  EXPECT_EQ(n, (std::string{static_cast<char>(ca >> 8), static_cast<char>(ca & 0xFF),
                            static_cast<char>(sl >> 8), static_cast<char>(sl & 0xFF),
                            static_cast<char>(cb >> 8), static_cast<char>(cb & 0xFF)}));
}

TEST_F(Edit, EncodedEdited) {
  if (!AicuInit(0)) GTEST_SKIP() << "ICU not available";  // encoded items convert through it
  // Two bytes a position, low byte first, so the 12 bytes of r hold the 6 positions of "ZZ9.99".
  cvt_.encoding = A_ENC_UTF16LE;
  AicuInit(0);
  std::string pic = picture('Z', "ZZ9.99");
  std::string r(12, '?');
  OperandRecord a = item(r, OP_UNUM_EDITED, 5, -2);
  a.picture = reinterpret_cast<unsigned char *>(pic.data());
  OperandRecord b = decimal("7.5", cvt_);
  edit::move_n_unicode_edit(&a, &b, 0, nullptr);
  // The literal is split where a digit follows "\0"; joined, "\0" and "5" would be read as one
  // octal escape.
  EXPECT_EQ(r, std::string("\x20\0\x20\0" "7\0.\0" "5\0" "0\0", 12));
  std::string cpic = picture('\0', "N/N");
  std::string c(6, '?'), s = "XY";
  // The sender is plain text, so this takes the branch that converts through ICU before the
  // picture is applied.
  OperandRecord ca = item(c, OP_UALPHA_EDITED, 0), cb = item(s, OP_ALPHANUM, 0);
  ca.picture = reinterpret_cast<unsigned char *>(cpic.data());
  edit::move_unicode_edit(&ca, &cb);
  EXPECT_EQ(c, std::string("X\0/\0Y\0", 6));
}

}  // namespace
