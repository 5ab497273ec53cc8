// Dates: mask parsing and formatting, day counts and the conversions to
// and from QNUMs, with the documented examples as the tables.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>
#include <unistd.h>

#include <gtest/gtest.h>

#include "middleware/lib/internal/hooks.h"
#include "middleware/lib/internal/testutil.h"
#include "qm/qdate.h"
#include "qm/qnum.h"

namespace {

using qmtest::Hex;

// Pins the library's current date for the century window.
class FakeNow {
 public:
  // tm_year counts from 1900, so 2026 is stored as 126. The hook keeps a pointer to this object's
  // own tm_, so the object has to stay alive for as long as the library is called under the pinned
  // date.
  explicit FakeNow(int year) {
    std::memset(&tm_, 0, sizeof tm_);
    tm_.tm_year = year - 1900;
    tm_.tm_mon = 5;
    tm_.tm_mday = 15;
    qm::g_fake_now = &tm_;
  }
  // Clearing the hook matters because tm_ dies with the object and the pointer would dangle for
  // the next test.
  ~FakeNow() { qm::g_fake_now = nullptr; }
  // A copy's destructor would clear the hook while the first object still relied on it.
  FakeNow(const FakeNow &) = delete;
  FakeNow &operator=(const FakeNow &) = delete;

 private:
  std::tm tm_;
};

// Gives the encoded date as hex pairs, with "fail" standing for a return of 0. Ten bytes hold the
// longest form, kind 10 with its fraction.
std::string Parse(int kind, const char *mask, const char *text) {
  unsigned char out[10];
  const int n = QCVS2D(out, kind, mask, static_cast<int>(strlen(mask)), text, static_cast<int>(strlen(text)));
  return n ? Hex(out, n) : "fail";
}

// The mask's result has to fit 256 bytes, since QCVD2S is told no room. The string is built from
// the returned length, so no terminator is needed.
std::string Format(const unsigned char *date, int len, const char *mask) {
  char out[256];
  const int n = QCVD2S(date, len, mask, static_cast<int>(strlen(mask)), out);
  return std::string(out, static_cast<size_t>(n));
}

TEST(QdateParse, Examples) {
  // The RR rows depend on this year: from the first half of a century, 00 becomes 2000 and 75
  // becomes 1975.
  const FakeNow now(2026);
  struct Case {
    int kind;
    const char *mask;
    const char *text;
    const char *result;
  };
  // Century and year are stored plus 100, and hour, minute and second plus 1, so 2004 at 13:05:07
  // ends in 0E 06 08. A fraction takes three bytes of two digits each: 123 becomes 12, 30, 00, or
  // 0C 1E 00. Parts the mask leaves out default to the first: year 1, month 1, day 1, midnight.
  const Case kCases[] = {
      {4, "YYYYDDD", "2004060", "78 68 02 1D"},  // 120 104 2 29
      {4, "DD-MON-RR", "29-FEB-00", "78 64 02 1D"},
      {4, "DD-MON-RR", "29-FEB-01", "fail"},
      {4, "DD-MON-YYYY", "31-APR-2004", "fail"},
      {4, "DD-MON-RR", "01-jan-75", "77 AF 01 01"},  // 1975: the previous century
      {4, "DD-MON-YY", "01-JAN-75", "78 AF 01 01"},  // YY takes the current century
      {7, "YYYY-MM-DD HH24:MI:SS", "2004-09-01 13:05:07", "78 68 09 01 0E 06 08"},
      {7, "HH12:MI AM", "01:30 PM", "64 65 01 01 0E 1F 01"},  // 0001-01-01 13:30
      {7, "HH:MI PM", "13:00 PM", "fail"},
      {10, "YYYYMMDDHHMISSUUU", "20040901010101123", "78 68 09 01 02 02 02 0C 1E 00"},
      {10, "YYYYMMDD", "20040901", "78 68 09 01 01 01 01"},  // no fraction: 7 bytes
      {4, "YYYY\"T\"MM", "2004T09", "78 68 09 01"},
      {4, "YYYY-MM", "2004-09x", "fail"},   // text left over
      {4, "YYYY-MM-DD", "2004-09", "fail"}, // text ended first
      {4, "DDTH-MM", "01ST-02", "fail"},    // suffixes cannot be parsed
      {4, "MONTH YYYY", "JANUARY 2004", "fail"},
      {4, "YYYYDDD", "2003366", "fail"},
      {4, "MM/DDD", "02/060", "fail"},       // DDD after a month
      {4, "MM", "13", "fail"},
      {5, "YYYY", "2004", "fail"},           // bad kind
      {4, "Y-M", "4-1", "fail"},             // no such parse elements
      {4, "YYYY/M/D", "2004/1/2", "fail"},
      {4, "YYYY/MM/DD", "2004/1/2", "78 68 01 02"},  // fewer digits before a non-digit
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.mask) + " " + c.text);
    EXPECT_EQ(Parse(c.kind, c.mask, c.text), c.result);
  }
}

TEST(QdateParse, CenturyWindowFromTheSecondHalf) {
  const FakeNow now(2075);
  // With the year in the second half of its century, a low RR year moves to the next one: 10 gives
  // 2110, stored as 121 and 110, while 80 stays in 2080 as 120 and 180.
  EXPECT_EQ(Parse(4, "DD-MM-RR", "01-01-10"), "79 6E 01 01");  // 2110
  EXPECT_EQ(Parse(4, "DD-MM-RR", "01-01-80"), "78 B4 01 01");  // 2080
}

TEST(QdateFormat, Examples) {
  const unsigned char sep1[] = {120, 104, 9, 1};
  const unsigned char jan1[] = {120, 100, 1, 1};
  // Half past midnight, as hour byte 1 is hour 0 and minute byte 31 is minute 30. HH12 prints it
  // as 00, not 12.
  const unsigned char t0030[] = {120, 104, 9, 1, 1, 31, 1};
  // 13:05:07, hence SSSSS is 13 * 3600 + 5 * 60 + 7 = 47107.
  const unsigned char t1305[] = {120, 104, 9, 1, 14, 6, 8};
  const unsigned char frac[] = {120, 104, 9, 1, 14, 6, 8, 12, 34, 56};
  struct Case {
    const unsigned char *date;
    int len;
    const char *mask;
    const char *text;
  };
  // Letter case in the mask sets the case of names and of the TH suffix. D counts from Sunday as
  // 1, so a Saturday is 7. A doubled quote inside quoted text yields one quote, and a lone S or U
  // is copied as it stands. FM prints nothing and leaves the leading zero in place.
  const Case kCases[] = {
      {sep1, 4, "Day, DDTH Month YYYY", "Wednesday, 01ST September 2004"},
      {jan1, 4, "J", "2451545"},
      {jan1, 4, "Dy D DDD", "Sat 7 001"},
      {sep1, 4, "HH:MI:SS", "00:00:00"},
      {t0030, 7, "HH12", "00"},
      {t1305, 7, "HH12:MI AM", "01:05 PM"},
      {t1305, 7, "hh24 a.m.", "13 p.m."},
      {sep1, 4, "MON mon Mon month", "SEP sep Sep september"},
      {sep1, 4, "Y,YYY YYY YY Y RR", "2,004 004 04 4 04"},
      {sep1, 4, "Q W WW", "3 1 36"},
      {t1305, 7, "SSSSS", "47107"},
      {frac, 10, "UUUUUU UUU", "123456 123"},
      {sep1, 4, "\"quote \"\"x\"\"\" S U", "quote \"x\" S U"},
      {sep1, 4, "FMddth", "01st"}, {sep1, 4, "FMDDth", "01ST"},
      {sep1, 4, "DAY|", "WEDNESDAY|"},
      {jan1, 4, "DAY|", "SATURDAY |"},  // padded to the longest name
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.mask);
    EXPECT_EQ(Format(c.date, c.len, c.mask), c.text);
  }
  // 11ST, 22ND: the suffix of the last digit.
  const unsigned char d11[] = {120, 104, 9, 11};
  const unsigned char d22[] = {120, 104, 9, 22};
  EXPECT_EQ(Format(d11, 4, "DDTH"), "11ST");
  EXPECT_EQ(Format(d22, 4, "DDTH"), "22ND");
}

TEST(QdateFormat, SampleDateGivesTheWidth) {
  // A null date stands for a fixed sample. Its month and weekday, September and Wednesday, have
  // nine letters each, the longest English names, so the length of the result can size a column.
  EXPECT_EQ(Format(nullptr, 0, "YYYY-MM-DD HH24:MI:SS"), "2004-09-01 01:01:01");
}

// A mask from a statement may ask for more than any buffer: the bounded
// form writes nothing past its room and says so, and agrees with the
// unbounded one where the result fits (names and quoted texts longer than
// a piece among them).
TEST(QdateFormat, BoundedByItsRoom) {
  const std::string js(600, 'J');                       // 7 characters each
  // The enclosing quotes are not output, so this mask yields 300 characters.
  const std::string quoted = "\"" + std::string(300, 'q') + "\"";
  // The room counts characters only, with no terminator: ten fit a room of 10, and a room of 9
  // gives -1.
  struct Case { std::string mask; int room; int want; } const kCases[] = {
      {"YYYY-MM-DD", 10, 10},       {"YYYY-MM-DD", 9, -1},  {"MONTHDAY", 18, 18},
      {"MONTHDAY", 17, -1},         {js, 4200, 4200},       {js, 4199, -1},
      {quoted, 300, 300},           {quoted, 299, -1},      {"DDTH", 4, 4},
      {"DDTH", 3, -1},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.mask.substr(0, 20) + " in " + std::to_string(c.room));
    // Sixteen guard bytes follow the room, and any that no longer holds '#' afterwards shows a
    // write beyond it.
    std::vector<char> out(static_cast<size_t>(c.room) + 16, '#');
    const int n = QCVD2SB(nullptr, 0, c.mask.data(), static_cast<int>(c.mask.size()), out.data(), c.room);
    EXPECT_EQ(n, c.want);
    for (size_t i = static_cast<size_t>(c.room); i < out.size(); ++i) ASSERT_EQ(out[i], '#') << "written past the room";
    if (n > 0) {
      std::vector<char> all(static_cast<size_t>(n) + 16);
      EXPECT_EQ(QCVD2S(nullptr, 0, c.mask.data(), static_cast<int>(c.mask.size()), all.data()), n);
      EXPECT_EQ(std::string(out.data(), static_cast<size_t>(n)), std::string(all.data(), static_cast<size_t>(n)));
    }
  }
}

TEST(QdateMask, DefaultFromTheEnvironmentReadOnce) {
  // Each test runs in a process of its own, so the mask is read here first.
  setenv("ZELTRA_DDT_MASK", "YYYY.MM.DD", 1);
  // The return value is the length of the mask, 10 for YYYY.MM.DD. A second read would give 2 for
  // DD.
  EXPECT_EQ(get_ddt_mask(), 10);
  setenv("ZELTRA_DDT_MASK", "DD", 1);
  EXPECT_EQ(get_ddt_mask(), 10);  // not read again
  const unsigned char sep1[] = {120, 104, 9, 1};
  char out[32];
  // A null mask of length 0 selects the default. QCVD2S runs while the arguments are evaluated, so
  // out is filled before the string copies from it.
  EXPECT_EQ(std::string(out, QCVD2S(sep1, 4, nullptr, 0, out)), "2004.09.01");
  unsetenv("ZELTRA_DDT_MASK");
}

TEST(QdateDays, CountsAndJulian) {
  const unsigned char y2000[] = {120, 100, 1, 1};
  const unsigned char y0[] = {100, 100, 1, 1};
  // Day 0 is January 1 of year 0. 730484 is 2000 * 365 + 484, and 484 is the number of leap days
  // in years 1 to 1999, so year 0 adds none.
  EXPECT_EQ(QCVD2I4(y2000, 4, nullptr), 730484);
  EXPECT_EQ(QCVD2I4(y0, 4, nullptr), 0);
  const unsigned char t[] = {120, 100, 1, 1, 2, 3, 4};
  int secs = -1;
  QCVD2I4(t, 7, &secs);
  // The stored 2, 3, 4 mean 01:02:03, or 3723 seconds. The pointer that receives them may be null,
  // as in the calls above.
  EXPECT_EQ(secs, 3600 + 2 * 60 + 3);
  unsigned char out[10];
  // Seconds of -1 ask for a date without time, 4 bytes; a real count, as below, gives 7.
  EXPECT_EQ(QCVI42D(730484, -1, out), 4);
  EXPECT_EQ(Hex(out, 4), "78 64 01 01");
  EXPECT_EQ(QCVI42D(730484, 3723, out), 7);
  EXPECT_EQ(Hex(out, 7), "78 64 01 01 02 03 04");
}

TEST(QdateDays, EveryDayRoundTrips) {
  // Every day from 1599-12-25 to 2401-01-05: a count and back, in order.
  const unsigned char start[] = {115, 199, 12, 25};
  // 115 and 199 are century 15 and year 99. The run from here crosses the leap years 1600, 2000
  // and 2400 and the century years between them that have no leap day.
  const int first = QCVD2I4(start, 4, nullptr);
  unsigned char prev[4] = {0};
  for (int day = first; day < first + 293100; ++day) {
    unsigned char d[7];
    ASSERT_EQ(QCVI42D(day, -1, d), 4);
    ASSERT_EQ(QCVD2I4(d, 4, nullptr), day) << day;
    if (day > first) {
      // Bytes run from century down to day, so memcmp orders dates by time. This catches a
      // repeated or swapped day that a round trip alone might miss.
      ASSERT_LT(std::memcmp(prev, d, 4), 0) << day;
    }
    std::memcpy(prev, d, 4);
  }
}

TEST(QdateNum, DaysWithFraction) {
  const unsigned char noon[] = {120, 100, 1, 1, 13, 1, 1};
  unsigned char num[QNUM_BUFLEN];
  const int n = QCVD2N(noon, 7, num);
  EXPECT_EQ(qmtest::Text(num, n), "730484.5");
  unsigned char back[10];
  EXPECT_EQ(QCVN2D(num, n, back), 7);
  EXPECT_EQ(Hex(back, 7), Hex(noon, 7));
  // 37207 seconds over 86400 has no finite decimal form, so the way back must recover the whole
  // second from a rounded fraction.
  const unsigned char odd[] = {120, 100, 1, 1, 11, 21, 8};  // 10:20:07
  const int m = QCVD2N(odd, 7, num);
  EXPECT_EQ(QCVN2D(num, m, back), 7);
  EXPECT_EQ(Hex(back, 7), Hex(odd, 7));
}

TEST(QdateNames, LoadedFromAFile) {
  char path[] = "/tmp/qdate_namesXXXXXX";
  // mkstemp writes the real name into path, which is why path is an array and not a literal.
  // fdopen then takes over the descriptor, and fclose closes both.
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  FILE *f = fdopen(fd, "w");
  // Order is the format: twelve months from January, then seven days from Sunday, one name to a
  // line.
  const char *const kNames[] = {"GENNAIO", "FEBBRAIO", "MARZO",  "APRILE",  "MAGGIO",   "GIUGNO", "LUGLIO",
                                "AGOSTO",  "SETTEMBRE", "OTTOBRE", "NOVEMBRE", "DICEMBRE", "DOMENICA", "LUNEDI",
                                "MARTEDI", "MERCOLEDI", "GIOVEDI", "VENERDI", "SABATO"};
  for (const char *n : kNames) std::fprintf(f, "%s\n", n);
  std::fclose(f);
  EXPECT_EQ(QCVDINI(path), 1);
  const unsigned char sep1[] = {120, 104, 9, 1};
  // Short names are the first three letters of the loaded ones, and the mask still decides the
  // case. Parsing, checked next, uses the same table.
  EXPECT_EQ(Format(sep1, 4, "Day DD Mon"), "Mercoledi 01 Set");
  EXPECT_EQ(Parse(4, "DD-MON-YYYY", "01-SET-2004"), "78 68 09 01");
  EXPECT_EQ(QCVDINI("/nonexistent/names"), 0);
  // The names are the process's: the built-in ones go back for the tests
  // that run after this one in the same process.
  f = std::fopen(path, "w");
  const char *const kEnglish[] = {"JANUARY", "FEBRUARY", "MARCH",  "APRIL",  "MAY",     "JUNE",     "JULY",
                                  "AUGUST",  "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER", "SUNDAY", "MONDAY",
                                  "TUESDAY", "WEDNESDAY", "THURSDAY", "FRIDAY", "SATURDAY"};
  for (const char *n : kEnglish) std::fprintf(f, "%s\n", n);
  std::fclose(f);
  EXPECT_EQ(QCVDINI(path), 1);
  EXPECT_EQ(Format(sep1, 4, "Day DD Mon"), "Wednesday 01 Sep");
  unlink(path);
}

}  // namespace
