// SQL scalar functions and number formats: the format language's output,
// TO_NUMBER's reading, INSTR, LIKE, SUBSTR, TRANSLATE, ROUND and TRUNC.
#include "qm/qfmt.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "middleware/lib/internal/testutil.h"
#include "qm/qdate.h"
#include "qm/qerr.h"
#include "qm/qnum.h"

namespace {

using qmtest::Ctx;
using qmtest::Num;

// The text is built from the returned length, so nothing here relies on a terminating zero in out,
// and a return of 0 gives an empty string.
std::string Fmt(const char *num, const char *fmt) {
  const auto n = Num(num);
  char out[256];
  const int k = QCVN2FS(n.data(), static_cast<int>(n.size()), fmt, static_cast<int>(std::strlen(fmt)), 82, out);
  return std::string(out, static_cast<size_t>(k));
}

// The table fixes width and rounding together. A value that does not fit gives one star per format
// character: "999.9" is five wide, so 1234.5 gives five stars. A minus sign needs a position of
// its own, which is why -5 fits "999" and -123 does not. Unused group commas turn into blanks, as
// in 1234 by "9,999,999", and the dollar sign moves up to the first digit.
TEST(QfmtNumber, FormatsByTheFormatLanguage) {
  struct Case {
    const char *num, *fmt, *want;
  };
  // Expected texts worked out by hand from the format rules.
  const Case kCases[] = {
      {"1234.5", "999.9", "*****"},     // too many integer digits
      {"0", "B999", " "},               // a zero with the blank flag
      {"5", "999", "  5"},
      {"-5", "999", " -5"},
      {"-123", "999", "***"},           // no room for the sign
      {"1234.5", "9999.99", "1234.50"},
      {"12.345", "99.99", "12.35"},     // rounded half up
      {"9.996", "99.99", "10.00"},      // a carry into the integer part
      {"0.5", "9.99", "0.50"},          // the units position of a value below 1
      {"0.05", "0.999", "0.050"},
      {"42", "0999", "0042"},           // leading zeros
      {"1234567", "9,999,999", "1,234,567"},
      {"1234", "9,999,999", "    1,234"},
      {"7", "$999", "  $7"},
      {"12345", "9.99EEEE", "1.23E+04"},
      {"0", "9.9EEEE", "0.0E+00"},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, and the trace names the number and format that
  // failed.
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.num) + " by " + c.fmt);
    EXPECT_EQ(Fmt(c.num, c.fmt), c.want);
  }
  char out[16];
  // Both calls below expect 0 as the sign of an unusable format: one has no digit position, the
  // other has two decimal points.
  const auto n = Num("1");
  EXPECT_EQ(QCVN2FS(n.data(), static_cast<int>(n.size()), "abc", 3, 82, out), 0);  // no digit position
  EXPECT_EQ(QINCHFM("9.9.9", 5, nullptr), 0);
}

// The reverse direction: formatted text becomes plain number text. The group comma is dropped and
// nothing is padded, so "1,234.5" by "9,999.99" gives "1234.5" and not "1234.50".
TEST(QfmtNumber, PlainTextByFormat) {
  struct Case {
    const char *text, *fmt, *want;  // want null: does not fit
  };
  const Case kCases[] = {
      {"1,234.5", "9,999.99", "1234.5"}, {"-12", "999", "-12"}, {"1-2", "999", nullptr},
      {"12345", "999", nullptr},         {"1.2.3", "9.9", nullptr}, {"12x", "99", nullptr},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    char out[64];
    const int n = QCVFS2S(c.text, static_cast<int>(std::strlen(c.text)), c.fmt, static_cast<int>(std::strlen(c.fmt)), out);
    // A length of 0 is the failure result. A null want must be kept out of the string comparison,
    // so it takes its own branch.
    if (!c.want)
      EXPECT_EQ(n, 0);
    else
      EXPECT_EQ(std::string(out, static_cast<size_t>(n)), c.want);
  }
}

TEST(QfmtText, InstrAndLike) {
  // The last two arguments are the start position and the occurrence. The first match covers
  // positions 1 and 2, so the second is found at 3 and not at 2.
  EXPECT_EQ(QFNINST("aaaa", 4, "aa", 2, 1, 2), 3);  // occurrences do not overlap
  EXPECT_EQ(QFNINST("abcabc", 6, "bc", 2, 1, 1), 2);
  // A negative start turns the search round, but the result is still counted from the front: the
  // last "bc" begins at position 5.
  EXPECT_EQ(QFNINST("abcabc", 6, "bc", 2, -1, 1), 5);  // backwards from the end
  EXPECT_EQ(QFNINST("ab", 2, "abc", 3, 1, 1), 0);
  // A null text gives -1, which keeps it apart from the 0 of a search that finds nothing.
  EXPECT_EQ(QFNINST(nullptr, 0, "a", 1, 1, 1), -1);
  struct Case {
    const char *text, *pat;
    // With 0 the pattern has no escape character. With a backslash, the pattern a\% matches a
    // literal percent sign, so "a%" matches and "ab" does not; a pattern that ends in the escape
    // character matches nothing here.
    int esc;
    bool match;
  };
  const Case kCases[] = {
      {"abc", "a%c", 0, true},  {"abc", "a_", 0, false}, {"a%", "a\\%", '\\', true},
      {"ab", "a\\%", '\\', false}, {"SMITH", "SMI%", 0, true}, {"SMYTH", "SMI%", 0, false},
      {"", "%", 0, true},       {"abc", "%%c", 0, true},   {"abc", "a\\", '\\', false},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.text) + " LIKE " + c.pat);
    // Lengths are passed explicitly, so the empty text is a real case of length 0, which a lone
    // percent sign matches.
    EXPECT_EQ(QFNLIKE(c.text, static_cast<int>(std::strlen(c.text)), c.pat, static_cast<int>(std::strlen(c.pat)), '%',
                      '_', c.esc) != 0,
              c.match);
  }
}

// Copies by length, so the result stays usable after the chain that holds the value has been
// freed.
std::string Str(const QVAL *v) { return std::string(reinterpret_cast<const char *>(v->data), v->len); }

TEST(QfmtValues, SubstrTranslateStrip) {
  Ctx ctx;
  QMEHEAP *chain = nullptr;
  // Declared outside the lambda so that the results can be checked after Trap has returned its
  // error code.
  std::string got[6];
  const int err = ctx.Trap([&](QMBENV env) {
    QVAL *t = QDAALOC(ctx.get(), &chain, QDT_CHAR, 6, "abcdef", env);
    // A negative start counts from the end: -2 in "abcdef" begins at "e". The final 0 says that no
    // length was given, so the length 0 before it is not applied and the rest of the text is
    // returned.
    got[0] = Str(QFNSUBS(ctx.get(), t, -2, 0, 0, &chain, env));
    // Position 7 is one past the six characters. The result is an empty value that Str can still
    // read, not an error.
    got[1] = Str(QFNSUBS(ctx.get(), t, 7, 0, 0, &chain, env));
    // With the flag at 1 the length counts: three characters from position 2 are "bcd".
    got[2] = Str(QFNSUBS(ctx.get(), t, 2, 3, 1, &chain, env));
    QVAL *abc = QDAALOC(ctx.get(), &chain, QDT_CHAR, 3, "abc", env);
    QVAL *ab = QDAALOC(ctx.get(), &chain, QDT_CHAR, 2, "ab", env);
    QVAL *wxyz = QDAALOC(ctx.get(), &chain, QDT_CHAR, 4, "wxyz", env);
    // The to-list is shared out evenly over the from-list: 4 / 2 gives two characters each, so a
    // becomes "wx", b becomes "yz", and c, which is not listed, stays. The result is "wxyzc".
    got[3] = Str(QFNTRAN(ctx.get(), abc, ab, wxyz, &chain, env));
    QVAL *padded = QDAALOC(ctx.get(), &chain, QDT_CHAR, 6, "  ab  ", env);
    // Without a strip set, blanks are removed. Mode 0 strips the front and mode 1 the end, as the
    // two results show.
    got[4] = Str(QFNSTRP(ctx.get(), padded, nullptr, 0, &chain, env));
    got[5] = Str(QFNSTRP(ctx.get(), padded, nullptr, 1, &chain, env));
  });
  EXPECT_EQ(err, 0) << ctx.Message();
  EXPECT_EQ(got[0], "ef");
  EXPECT_EQ(got[1], "");
  EXPECT_EQ(got[2], "bcd");
  EXPECT_EQ(got[3], "wxyzc");
  EXPECT_EQ(got[4], "ab  ");
  EXPECT_EQ(got[5], "  ab");
  // A to-list that is no multiple of the from-list.
  const int bad = ctx.Trap([&](QMBENV env) {
    QVAL *abc = QDAALOC(ctx.get(), &chain, QDT_CHAR, 3, "abc", env);
    QVAL *ab = QDAALOC(ctx.get(), &chain, QDT_CHAR, 2, "ab", env);
    QVAL *xyz = QDAALOC(ctx.get(), &chain, QDT_CHAR, 3, "xyz", env);
    QFNTRAN(ctx.get(), abc, ab, xyz, &chain, env);
  });
  EXPECT_EQ(bad, QER_FUNCPARM);
  jmp_buf env;
  // QMBFREE takes a jump target like the other calls, so one is set up here outside Trap. The one
  // call gives back what both trapped blocks put on the chain.
  if (setjmp(env) == 0) QMBFREE(ctx.get(), &chain, &env);
}

TEST(QfmtValues, NumbersRoundTruncAndConvert) {
  Ctx ctx;
  QMEHEAP *chain = nullptr;
  // Halves round away from zero, so -2.5 becomes -3. Negative digits round to the left of the
  // point: 1250 at -2 is 12.5 hundreds, hence 1300. The digits apply to rounding alone; truncation
  // drops the whole fraction, so 1234.5678 gives 1234 even with digits at 2.
  struct Case {
    const char *num;
    int digits;
    const char *round, *trunc;
  };
  const Case kCases[] = {
      {"2.5", 0, "3", "2"},       {"-2.5", 0, "-3", "-2"},  {"1234.5678", 2, "1234.57", "1234"},
      {"1250", -2, "1300", "1250"}, {"0.4", 0, "0", "0"},   {"9.99", 1, "10", "9"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.num);
    std::string r, t;
    const int err = ctx.Trap([&](QMBENV env) {
      const auto n = Num(c.num);
      QVAL *v = QDAALOC(ctx.get(), &chain, QDT_NUM, static_cast<int>(n.size()), n.data(), env);
      QVAL *rv = QFNROUN(ctx.get(), v, c.digits, &chain, env);
      QVAL *tv = QFNTRNC(ctx.get(), v, &chain, env);
      // Results are compared as text, which keeps the expectations free of the internal number
      // bytes; 9.99 rounded to one digit reads "10", without a trailing zero.
      r = qmtest::Text(rv->data, rv->len);
      t = qmtest::Text(tv->data, tv->len);
    });
    EXPECT_EQ(err, 0) << ctx.Message();
    EXPECT_EQ(r, c.round);
    EXPECT_EQ(t, c.trunc);
  }
  // CONVERT to integer: text with a fraction, overflow, and garbage.
  int x = 0;
  // Surrounding blanks are ignored and the fraction is cut, not rounded: 42.9 gives 42.
  EXPECT_EQ(ctx.Trap([&](QMBENV env) {
    x = QFM2INT(ctx.get(), QDAALOC(ctx.get(), &chain, QDT_CHAR, 7, " 42.9  ", env), env);
  }), 0);
  EXPECT_EQ(x, 42);
  // 2147483648 is one more than the largest 32-bit integer. It is a valid number that does not
  // fit, so its error differs from that of "4x", which is no number.
  EXPECT_EQ(ctx.Trap([&](QMBENV env) {
    QFM2INT(ctx.get(), QDAALOC(ctx.get(), &chain, QDT_CHAR, 10, "2147483648", env), env);
  }), QER_ERROR);
  EXPECT_EQ(ctx.Trap([&](QMBENV env) {
    QFM2INT(ctx.get(), QDAALOC(ctx.get(), &chain, QDT_CHAR, 2, "4x", env), env);
  }), QER_BADDATA);
  // TO_CHAR of an integer and TO_NUMBER of a formatted text.
  std::string s;
  // Both results go into one string with a bar between them: the integer 5 padded to the three
  // positions of "999", then the number read back from "1,234.5".
  EXPECT_EQ(ctx.Trap([&](QMBENV env) {
    const int five = 5;
    QVAL *fmt = QDAALOC(ctx.get(), &chain, QDT_CHAR, 3, "999", env);
    s = Str(QFMTOCH(ctx.get(), QDT_CHAR, QDAALOC(ctx.get(), &chain, QDT_INT, 4, &five, env), fmt, &chain, env));
    QVAL *f2 = QDAALOC(ctx.get(), &chain, QDT_CHAR, 8, "9,999.99", env);
    QVAL *n = QFMTONU(ctx.get(), QDAALOC(ctx.get(), &chain, QDT_CHAR, 7, "1,234.5", env), f2, &chain, env);
    s += '|';
    s += qmtest::Text(n->data, n->len);
  }), 0) << ctx.Message();
  EXPECT_EQ(s, "  5|1234.5");
  jmp_buf env;
  if (setjmp(env) == 0) QMBFREE(ctx.get(), &chain, &env);
}

TEST(QfmtDates, RoundByUnit) {
  Ctx ctx;
  QMEHEAP *chain = nullptr;
  // The cases sit on either side of each unit's midpoint. For months the 15th goes back and the
  // 16th goes on; for centuries 2049 goes back and 2050 goes on. For "D" the week runs from
  // Sunday, so Wednesday noon is exactly three and a half days in and goes on. An empty format
  // rounds to the day.
  struct Case {
    const char *date, *fmt, *want;  // YYYY-MM-DD HH:MI:SS
  };
  // Worked out from the units' rules; 2004-09-01 was a Wednesday.
  const Case kCases[] = {
      {"2004-11-20 00:00:00", "Q", "2005-01-01 00:00:00"},
      {"2004-09-16 10:00:00", "MM", "2004-10-01 00:00:00"},
      {"2004-09-15 10:00:00", "MON", "2004-09-01 00:00:00"},
      {"2004-09-01 12:00:00", "DD", "2004-09-02 00:00:00"},
      {"2004-09-01 11:59:59", "", "2004-09-01 00:00:00"},
      {"2004-07-01 00:00:00", "YYYY", "2005-01-01 00:00:00"},
      {"2049-12-31 00:00:00", "CC", "2000-01-01 00:00:00"},
      {"2050-01-01 00:00:00", "SCC", "2100-01-01 00:00:00"},
      {"2004-09-01 12:00:00", "D", "2004-09-05 00:00:00"},  // Wednesday noon: the next Sunday
      {"2004-09-01 11:00:00", "DAY", "2004-08-29 00:00:00"},
      {"2004-12-31 23:30:00", "HH", "2005-01-01 00:00:00"},
      {"2004-09-01 10:29:30", "MI", "2004-09-01 10:30:00"},
      {"2004-01-04 00:00:00", "WW", "2004-01-01 00:00:00"},  // weeks from Thursday, January 1
      {"2004-01-05 00:00:00", "WW", "2004-01-08 00:00:00"},  // four days in: the next week
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.date) + " by " + c.fmt);
    std::string got;
    const int err = ctx.Trap([&](QMBENV env) {
      unsigned char d[10];
      const int n = QCVS2D(d, 7, "YYYY-MM-DD HH:MI:SS", 19, c.date, 19);
      // ASSERT_EQ leaves the lambda and not the test, so after a failed conversion got stays empty
      // and the comparison below fails too.
      ASSERT_EQ(n, 7);
      QVAL *v = QDAALOC(ctx.get(), &chain, QDT_DATE, n, d, env);
      QVAL *f = QDAALOC(ctx.get(), &chain, QDT_CHAR, static_cast<int>(std::strlen(c.fmt)), c.fmt, env);
      QVAL *r = QFNROUD(ctx.get(), v, f, &chain, env);
      char out[64];
      const int k = QCVD2S(r->data, r->len, "YYYY-MM-DD HH:MI:SS", 19, out);
      got.assign(out, static_cast<size_t>(k));
    });
    EXPECT_EQ(err, 0) << ctx.Message();
    EXPECT_EQ(got, c.want);
  }
  EXPECT_EQ(ctx.Trap([&](QMBENV env) {
    unsigned char d[10];
    QCVS2D(d, 7, "YYYY-MM-DD HH:MI:SS", 19, "2004-09-01 00:00:00", 19);
    // "XY" names no unit. The error is raised through env, so it shows up as Trap's return value.
    QFNROUD(ctx.get(), QDAALOC(ctx.get(), &chain, QDT_DATE, 7, d, env),
            QDAALOC(ctx.get(), &chain, QDT_CHAR, 2, "XY", env), &chain, env);
  }), QER_BADFORMAT);
  jmp_buf env;
  if (setjmp(env) == 0) QMBFREE(ctx.get(), &chain, &env);
}

}  // namespace
