// Tests of the date and time text forms: the scanner, the readers with and
// without a format, the writers and the two-digit-year window.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "sqlclient/internal/settings.h"
#include "sqlclient/internal/values.h"
#include "vxsql/sqlvalues.h"
#include "support/stdlib/internal/run_alone.h"

using namespace vxsql;

namespace {

// Sets the two-digit-year cut-off for the reads that follow; null removes the variable, which is a
// different state from "0". The setting outlives the test that made it, so a test whose texts have
// two-digit years sets its own first.
void cutoff(const char *value) {
  if (value)
    setenv("ZM_Y2K_CUTOFF", value, 1);
  else
    unsetenv("ZM_Y2K_CUTOFF");
  // The value is kept once it has been read, as CutoffIsReadOnce shows, so without this reset a
  // changed variable would have no effect on later reads.
  settings_reset();
}

// Passes the text length without its terminator and hands back the reader's code unchanged, so
// callers can check failures as well as results. An empty format selects the reader that works out
// the form itself.
int read_d(const char *text, const char *format, tpe_date_t *d) {
  return tpe_conv_data(TPE_CHARACTER, static_cast<int>(strlen(text)), text, format, TPE_DATE, 4, d);
}

// size is what the writer is told, not the real size of buf, so it must stay at or below 80. A
// failed write is reported but does not stop the test; the zeroed buffer still gives a valid
// string to return.
std::string write_d(int y, int m, int d, const char *format, int size = 64) {
  const tpe_date_t v{static_cast<short>(y), static_cast<unsigned char>(m), static_cast<unsigned char>(d)};
  char buf[80] = {};
  EXPECT_EQ(tpe_convdatetounistr(&v, format, size, buf), 0) << format;
  return buf;
}

TEST(DateText, ReadWithoutFormat) {
  cutoff("50");
  struct Case {
    const char *text;
    int rc, y, m, d;
  };
  // Slashed dates are month first, so 29/02/2024 fails as month 29. Two codes are told apart:
  // -20230 for text that has no date form, such as a three-digit year, and -20229 for a
  // well-formed date that does not exist, such as 30 February or 10 September 1752, which falls in
  // the days dropped at the calendar change.
  const Case kCases[] = {
      {"2024-02-29", 0, 2024, 2, 29}, {"02/29/2024", 0, 2024, 2, 29}, {"29/02/2024", -20229, 0, 0, 0},
      {"15-JAN-2024", 0, 2024, 1, 15}, {"2024-jan-15", 0, 2024, 1, 15}, {"Jan-15-2024", 0, 2024, 1, 15},
      {"01/15/24", 0, 2024, 1, 15},   {"01/15/024", -20230, 0, 0, 0},  {"1/2/1999", 0, 1999, 1, 2},
      {"   ", -20230, 0, 0, 0},       {"2024-02-30", -20229, 0, 0, 0}, {"15-XYZ-2024", -20230, 0, 0, 0},
      {"2024/01/15x", -20230, 0, 0, 0}, {"1752-09-10", -20229, 0, 0, 0}, {"01/15/75", 0, 1975, 1, 15},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    // Starts from 1-1-1 rather than zeros, so that a failed read that cleared or partly filled the
    // date would show.
    tpe_date_t d{1, 1, 1};
    EXPECT_EQ(read_d(c.text, "", &d), c.rc);
    if (c.rc == 0) {
      EXPECT_EQ(d.year, c.y);
      EXPECT_EQ(d.month, c.m);
      EXPECT_EQ(d.day, c.d);
    } else {
      EXPECT_EQ(d.year, 1);  // left as it was
    }
  }
  // Pins the byte layout: the year comes first with its low byte leading, 2024 being 0x07E8, then
  // one byte each for month and day (0x1D is 29).
  tpe_date_t d{};
  ASSERT_EQ(read_d("2024-02-29", "", &d), 0);
  unsigned char raw[4];
  memcpy(raw, &d, 4);
  EXPECT_EQ(raw[0], 0xE8);
  EXPECT_EQ(raw[1], 0x07);
  EXPECT_EQ(raw[2], 0x02);
  EXPECT_EQ(raw[3], 0x1D);
}

TEST(DateText, TwoDigitYearsAgainstEveryCutoff) {
  // Every two-digit year against every cut-off 0 to 100, and unset.
  for (int c = 0; c <= 100; ++c) {
    cutoff(std::to_string(c).c_str());
    for (int y = 0; y <= 99; ++y) {
      char text[16];
      snprintf(text, sizeof text, "03/04/%02d", y);
      tpe_date_t d{};
      ASSERT_EQ(read_d(text, "", &d), 0) << text;
      // The cut-off itself belongs to the 1900s: with 50, year 49 gives 2049 and 50 gives 1950.
      // Cut-off 0 puts every year in the 1900s and 100 puts every year in the 2000s.
      ASSERT_EQ(d.year, y < c ? 2000 + y : 1900 + y) << text << " cut-off " << c;
    }
  }
  // With no cut-off set there is no default century: a two-digit year is refused as unreadable.
  cutoff(nullptr);
  tpe_date_t d{};
  EXPECT_EQ(read_d("01/15/24", "", &d), -20230);
  cutoff("20");
  EXPECT_EQ(read_d("01/15/24", "", &d), 0);
  EXPECT_EQ(d.year, 1924);
}

TEST(DateText, ReadWithFormat) {
  cutoff("50");
  struct Case {
    const char *text, *format;
    int rc, y, m, d;
  };
  // Separators must match the format exactly, or the read gives -20238, the same code as for a
  // time element in a date format. Digit counts are looser: M and DD both accept a single digit.
  // Mon also takes the longer "Sept", and the comma in 1,999 belongs to the Y,YYY element.
  const Case kCases[] = {
      {"31.12.1999", "DD.MM.YYYY", 0, 1999, 12, 31}, {"15 September 2024", "DD Month YYYY", 0, 2024, 9, 15},
      {"15 Sept 2024", "DD Mon YYYY", 0, 2024, 9, 15}, {"2024/1/5", "YYYY/M/DD", 0, 2024, 1, 5},
      {"05-01-24", "DD-MM-YY", 0, 2024, 1, 5},       {"31.12.1999", "DD-MM-YYYY", -20238, 0, 0, 0},
      {"31.13.1999", "DD.MM.YYYY", -20229, 0, 0, 0}, {"1,999-12-31", "Y,YYY-MM-DD", 0, 1999, 12, 31},
      {"10:30", "HH24:MI", -20238, 0, 0, 0},          {"999-01-01", "YYY-MM-DD", -20230, 0, 0, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(testing::Message() << c.text << " / " << c.format);
    tpe_date_t d{1, 1, 1};
    EXPECT_EQ(read_d(c.text, c.format, &d), c.rc);
    if (c.rc == 0) {
      EXPECT_EQ(d.year, c.y);
      EXPECT_EQ(d.month, c.m);
      EXPECT_EQ(d.day, c.d);
    }
  }
}

TEST(DateText, WriteDates) {
  struct Case {
    int y, m, d;
    const char *format, *want;
  };
  // Month pads to nine characters, so "December" is followed by its pad and then the format's own
  // space. An ordinal day has a blank in place of the leading zero, and 11 takes TH although 1
  // takes ST. D counts from Sunday as 1, making Friday 6. W and WW count blocks of seven days from
  // the 1st: day 15 is in week 3 and day 365 in week 53. The case of the element sets the case of
  // names and suffixes.
  const Case kCases[] = {
      {2024, 2, 29, "", "02/29/2024"},          {2024, 2, 29, "DD-MON-YYYY", "29-FEB-2024"},
      {1999, 12, 31, "Month DD, YYYY", "December  31, 1999"},
      {2024, 1, 5, "DDTH", " 5TH"},             {2024, 1, 1, "DDTH", " 1ST"},
      {2024, 1, 2, "DDTH", " 2ND"},             {2024, 1, 3, "DDTH", " 3RD"},
      {2024, 1, 11, "DDTH", "11TH"},            {2024, 1, 21, "DDTH", "21ST"},
      {2024, 1, 31, "DDth", "31st"},            {2024, 1, 5, "Dy", "Fri"},
      {2024, 1, 5, "DAY", "FRIDAY   "},         {2024, 1, 5, "day", "friday   "},
      {2024, 1, 5, "J", "00045295"},            {2024, 1, 5, "DDD", "005"},
      {2024, 1, 5, "CC", "21"},                 {2024, 1, 5, "Y,YYY", "2,024"},
      {2023, 12, 31, "WW", "53"},               {2023, 12, 31, "DDD", "365"},
      {2024, 1, 5, "D", "6"},                   {2024, 11, 5, "Q", "4"},
      {2024, 1, 15, "W", "3"},                  {2024, 1, 5, "YY", "24"},
      {2024, 1, 5, "Y", "4"},                   {2024, 1, 5, "SYYYY", " 2024"},
      {2024, 1, 5, "AD", "AD"},                 {2024, 1, 5, "mon", "jan"},
      {2024, 1, 5, "\"Day \"DD", "Day 05"},     {2024, 1, 5, "DD/MM/YYYY", "05/01/2024"},
      {2024, 1, 5, "yyyy/mm/dd", "2024/01/05"}, {2024, 1, 5, "YYYY-MM-DD", "2024-01-05"},
      {2024, 3, 5, "Am", "A03"},                // a literal A and the month element M
      {999, 3, 5, "Y,YYY", "00999"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(testing::Message() << c.y << "-" << c.m << "-" << c.d << " '" << c.format << "'");
    EXPECT_EQ(write_d(c.y, c.m, c.d, c.format), c.want);
  }
  const tpe_date_t v{2024, 1, 5};
  char buf[16];
  EXPECT_EQ(tpe_convdatetounistr(&v, "HH24", sizeof buf, buf), -20238);
  EXPECT_EQ(tpe_convdatetounistr(&v, "YYY", sizeof buf, buf), -20238);
  // Short buffers: the default form is cut; elements stop before one that
  // does not fit.
  EXPECT_EQ(write_d(2024, 2, 29, "", 6), "02/29");
  // Size 8 leaves room for seven characters and the terminator. "29-FEB-" uses all seven, so the
  // four-digit year is left out whole, yet the call still returns 0.
  EXPECT_EQ(write_d(2024, 2, 29, "DD-MON-YYYY", 8), "29-FEB-");
  // With room for the terminator alone the call succeeds but writes nothing, not even that
  // terminator, so a caller cannot treat such a buffer as a string.
  char one[1] = {'x'};
  EXPECT_EQ(tpe_convdatetounistr(&v, "", 1, one), 0);
  EXPECT_EQ(one[0], 'x');
}

TEST(DateText, EveryDayOf1752WritesAndReadsBack) {
  for (int n = -54000; n <= -53600; ++n) {
    tpe_date_t d{};
    // Day numbers that convert to no date are skipped, so the round trip is checked just for those
    // the converter accepts.
    if (tpe_convitodate(n, &d) != 0) continue;
    char text[32];
    ASSERT_EQ(tpe_convdatetounistr(&d, "YYYY-MM-DD", sizeof text, text), 0);
    tpe_date_t back{};
    ASSERT_EQ(read_d(text, "", &back), 0) << text;
    // Compares the packed form, so year, month and day are checked as one value.
    ASSERT_EQ(pack_date(back), pack_date(d)) << text;
    ASSERT_EQ(tpe_convdatetounistr(&d, "DD-MON-YYYY", sizeof text, text), 0);
    ASSERT_EQ(read_d(text, "DD-MON-YYYY", &back), 0) << text;
    ASSERT_EQ(pack_date(back), pack_date(d)) << text;
  }
}

TEST(DateText, Times) {
  struct Case {
    const char *text, *format;
    int rc, h, mi, s, ms;
  };
  // Here -20234 marks text that is not a time and -20233 a time out of range, including hour 13
  // with AM. A lone "7" is refused, but "7 pm" is enough. The digits after the seconds are a plain
  // count of milliseconds, so ".5" is 5, not 500. A text with just a date reads as midnight. SSSSS
  // is seconds since midnight: 45000 is 12 * 3600 + 30 * 60, or 12:30.
  const Case kCases[] = {
      {"10:30 PM", "", 0, 22, 30, 0, 0},      {"13:00 AM", "", -20233, 0, 0, 0, 0},
      {"10:30:15.5", "", 0, 10, 30, 15, 5},   {"13:05:09:007", "", 0, 13, 5, 9, 7},
      {"7 pm", "", 0, 19, 0, 0, 0},           {"7", "", -20234, 0, 0, 0, 0},
      {"25:00", "", -20233, 0, 0, 0, 0},      {"   ", "", -20234, 0, 0, 0, 0},
      {"2024-01-15 08:09:10", "", 0, 8, 9, 10, 0}, {"2024-01-15", "", 0, 0, 0, 0, 0},
      {"10:61", "", -20233, 0, 0, 0, 0},      {"1:2:3", "", 0, 1, 2, 3, 0},
      {"ab:cd", "", -20234, 0, 0, 0, 0},      {"10.30", "HH24.MI", 0, 10, 30, 0, 0},
      // The meridian element passes over its characters without reading
      // them: only a PM element moves the hour.
      {"01:05 PM", "HH12:MI AM", 0, 1, 5, 0, 0},   {"01:05 AM", "HH12:MI PM", 0, 13, 5, 0, 0}, {"45000", "SSSSS", 0, 12, 30, 0, 0},
      {"10-30", "HH24:MI", -20238, 0, 0, 0, 0}, {"10:30", "DD:MI", -20238, 0, 0, 0, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(testing::Message() << c.text << " / " << c.format);
    tpe_time_t t{1, 1, 1, 0, 1};
    EXPECT_EQ(tpe_conv_data(TPE_CHARACTER, static_cast<int>(strlen(c.text)), c.text, c.format, TPE_TIME, 6, &t),
              c.rc);
    if (c.rc == 0) {
      EXPECT_EQ(t.hour, c.h);
      EXPECT_EQ(t.minute, c.mi);
      EXPECT_EQ(t.second, c.s);
      EXPECT_EQ(t.millisecond, c.ms);
    } else {
      EXPECT_EQ(t.hour, 1);
    }
  }
  const tpe_time_t t{13, 5, 9, 0, 7};
  char buf[32];
  ASSERT_EQ(tpe_convtimetounistr(&t, "", sizeof buf, buf), 0);
  EXPECT_STREQ(buf, "13:05:09:007");
  // When writing, the meridian element prints the half of the day the hour falls in, so AM in the
  // format still gives PM for 13:05.
  ASSERT_EQ(tpe_convtimetounistr(&t, "HH12:MI AM", sizeof buf, buf), 0);
  EXPECT_STREQ(buf, "01:05 PM");
  // 47109 is 13 * 3600 + 5 * 60 + 9. The lower-case element sets the dotted form but not the case
  // of the output.
  ASSERT_EQ(tpe_convtimetounistr(&t, "SSSSS.MLS p.m.", sizeof buf, buf), 0);
  EXPECT_STREQ(buf, "47109.007 P.M.");
  EXPECT_EQ(tpe_convtimetounistr(&t, "YYYY", sizeof buf, buf), -20238);
  // validate_unitimestr reads a short text without writing to it.
  char exact[] = "10:30";
  EXPECT_EQ(validate_unitimestr(exact), 0);
  EXPECT_STREQ(exact, "10:30");
  EXPECT_EQ(validate_unitimestr("x"), -20234);
}

TEST(DateText, Timestamps) {
  cutoff("50");
  struct Case {
    const char *text, *format;
    int rc;
    const char *printed;
  };
  // The date part is required and the time part is not: a date alone gives midnight, while an
  // empty text fails with the date code -20230. Each half reports its own range error, -20229 or
  // -20233. One space in the format matches several in the text.
  const Case kCases[] = {
      {"2024-01-15 10:30:00:250", "", 0, "2024-01-15 10:30:00:250"},
      {"2024-01-15", "", 0, "2024-01-15 00:00:00:000"},
      {"01/15/24 7 PM", "", 0, "2024-01-15 19:00:00:000"},
      {"", "", -20230, ""},
      {"2024-02-30 10:00", "", -20229, ""},
      {"15-01-2024   10:30", "DD-MM-YYYY HH24:MI", 0, "2024-01-15 10:30:00:000"},
      {"Mon 15-01-2024", "DY DD-MM-YYYY", 0, "2024-01-15 00:00:00:000"},
      {"15-01-2024 25:00", "DD-MM-YYYY HH24:MI", -20233, ""},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(testing::Message() << c.text << " / " << c.format);
    tpe_timestamp_t ts{};
    EXPECT_EQ(tpe_conv_data(TPE_CHARACTER, static_cast<int>(strlen(c.text)), c.text, c.format, TPE_TIMESTAMP,
                            10, &ts),
              c.rc);
    if (c.rc != 0) continue;
    char buf[32];
    ASSERT_EQ(tpe_convtstounistr(&ts, "", sizeof buf, buf), 0);
    EXPECT_STREQ(buf, c.printed);
  }
  const tpe_timestamp_t ts{2024, 1, 5, 23, 59, 1, 0, 999};
  char buf[64];
  ASSERT_EQ(tpe_convtstounistr(&ts, "Dy, DD Mon YYYY HH24:MI:SS.MLS", sizeof buf, buf), 0);
  EXPECT_STREQ(buf, "Fri, 05 Jan 2024 23:59:01.999");
  // Between the types.
  tpe_date_t d{};
  // Converting to a date drops the time of day, so converting that date back to a timestamp below
  // gives hour 0 and not 23.
  ASSERT_EQ(tpe_conv_data(TPE_TIMESTAMP, 10, &ts, "", TPE_DATE, 4, &d), 0);
  EXPECT_EQ(pack_date(d), pack_date(tpe_date_t{2024, 1, 5}));
  tpe_time_t t{};
  ASSERT_EQ(tpe_conv_data(TPE_TIMESTAMP, 10, &ts, "", TPE_TIME, 6, &t), 0);
  EXPECT_EQ(t.millisecond, 999);
  tpe_timestamp_t back{};
  ASSERT_EQ(tpe_conv_data(TPE_DATE, 4, &d, "", TPE_TIMESTAMP, 10, &back), 0);
  EXPECT_EQ(back.hour, 0);
  EXPECT_EQ(back.day, 5);
}

TEST(DateText, ScannerAndLengths) {
  struct Case {
    const char *format;
    int element, length, width;
  };
  // length is how many format characters the element takes up, and width is how many characters it
  // may write. They differ for MONTH (5 and 9), HH24 (4 and 2) and quoted text, whose quotes count
  // in length alone. The longest element wins: HH24 over HH, SSSSS over SS.
  const Case kCases[] = {
      {"YYYY-", 26, 4, 4}, {"-MM", 15, 1, 1},    {"MONTH", 14, 5, 9}, {"Mon", 13, 3, 3}, {"MI", 58, 2, 2},
      {"MLS", 61, 3, 3},   {"M/", 27, 1, 1},     {"HH24", 57, 4, 2},  {"HH", 55, 2, 2},  {"A.D.", 2, 4, 4},
      {"A.M", 53, 3, 3},   {"Ax", 15, 1, 1},     {"xA", 15, 2, 2},    {"\"lit\"x", 15, 5, 3},
      {"SSSSS", 60, 5, 5}, {"SS", 59, 2, 2},     {"Y,YYY", 23, 5, 5}, {"ab", 15, 1, 1},  {"EFG", 15, 3, 3},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.format);
    int len = 0, width = 0;
    EXPECT_EQ(get_format_token(c.format, &len, &width), c.element);
    EXPECT_EQ(len, c.length);
    EXPECT_EQ(width, c.width);
  }
  int len = 0, width = 0;
  // A result of zero or less means there is nothing to scan, and a null format counts as empty.
  EXPECT_LE(get_format_token("", &len, &width), 0);
  EXPECT_LE(get_format_token(nullptr, &len, &width), 0);
  int l = 0;
  tpe_get_datelen(nullptr, &l);
  EXPECT_EQ(l, 10);
  // Cleared so that the 11 checked next, 2 + 1 + 3 + 1 + 4, must come from the second call.
  l = 0;
  tpe_get_datelen("DD-MON-YYYY", &l);
  EXPECT_EQ(l, 11);
  tpe_get_timelen("  ", &l);
  EXPECT_EQ(l, 8);
  tpe_get_timestamplen("", &l);
  EXPECT_EQ(l, 24);
  EXPECT_EQ(get_month("sep"), 9);
  // Month names are matched in lower case only, so the caller has to fold the text first.
  EXPECT_EQ(get_month("SEP"), -20230);
  int pm = 0;
  // Leading blanks are skipped but not counted: the result is the length of the marker alone, 4
  // for "p.m.". A letter straight after the marker makes it no match, giving 0.
  EXPECT_EQ(is_ampm("  p.m.", &pm), 4);
  EXPECT_EQ(pm, 1);
  EXPECT_EQ(is_ampm("am", &pm), 2);
  EXPECT_EQ(pm, 0);
  EXPECT_EQ(is_ampm("amx", &pm), 0);
  EXPECT_EQ(validate_datestr(" 1/2/2024 "), 0);
  EXPECT_EQ(validate_datestr("1/2/20245"), -20230);
}

TEST(DateText, CutoffIsReadOnce) {
  RUN_ALONE();
  // Uses setenv directly because cutoff() would also reset the held value, which is what this test
  // is about. The read below must be the first in the process, or a value held from another test
  // would decide the year. Had the second setting been taken up, 24 would read as 1924.
  setenv("ZM_Y2K_CUTOFF", "50", 1);
  tpe_date_t d{};
  ASSERT_EQ(read_d("01/15/24", "", &d), 0);
  EXPECT_EQ(d.year, 2024);
  setenv("ZM_Y2K_CUTOFF", "20", 1);  // the first reading stays
  ASSERT_EQ(read_d("01/15/24", "", &d), 0);
  EXPECT_EQ(d.year, 2024);
}

}  // namespace
