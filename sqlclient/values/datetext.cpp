// Date and time text forms: the format-element scanner, the readers of
// DATE, TIME and TIMESTAMP text (with a format or in the default forms)
// and the writers.
#include <ctype.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <string>

#include "sqlclient/internal/settings.h"
#include "sqlclient/internal/values.h"
#include "vxsql/sqlvalues.h"

namespace vxsql {
namespace {

// The numbers carry meaning: the time elements form one run from kAM to kMLS, which
// is_time_element tests as a range, and all are above 0, because the callers of get_format_token
// take 0 or less as the end of the format. A new time element has to fall inside that run.
enum Element {
  kAD = 1, kADp = 2, kBC = 3, kBCp = 4, kCC = 5, kD = 6, kDAY = 7, kDD = 8, kDDD = 9, kDY = 10, kJ = 11,
  kMM = 12, kMON = 13, kMONTH = 14, kLiteral = 15, kQ = 16, kSCC = 17, kSYYYY = 18, kTH = 19, kW = 20,
  kWW = 21, kY = 22, kYcomma = 23, kYY = 24, kYYY = 25, kYYYY = 26, kM = 27,
  kAM = 51, kPM = 52, kAMp = 53, kPMp = 54, kHH = 55, kHH12 = 56, kHH24 = 57, kMI = 58, kSS = 59,
  kSSSSS = 60, kMLS = 61,
};

struct Spelling {
  const char *text;
  int element;
  // The characters the element takes in a value, which can differ from its spelling: HH24 has four
  // letters but stands for two digits, and J is one letter for eight.
  int width;
};

// Spellings by first letter, longest first where one is a prefix of
// another.
const Spelling kSpellings[] = {
    {"A.D.", kADp, 4}, {"a.d.", kADp, 4}, {"A.M.", kAMp, 4}, {"a.m.", kAMp, 4}, {"A.D", kADp, 3},
    {"a.d", kADp, 3},  {"A.M", kAMp, 3},  {"a.m", kAMp, 3},  {"AD", kAD, 2},    {"ad", kAD, 2},
    {"AM", kAM, 2},    {"am", kAM, 2},    {"B.C.", kBCp, 4}, {"b.c.", kBCp, 4}, {"BC", kBC, 2},
    {"bc", kBC, 2},    {"CC", kCC, 2},    {"cc", kCC, 2},    {"DAY", kDAY, 9},  {"Day", kDAY, 9},
    {"day", kDAY, 9},  {"DDD", kDDD, 3},  {"ddd", kDDD, 3},  {"DD", kDD, 2},    {"dd", kDD, 2},
    {"DY", kDY, 3},    {"Dy", kDY, 3},    {"dy", kDY, 3},    {"D", kD, 1},      {"d", kD, 1},
    {"HH24", kHH24, 2}, {"hh24", kHH24, 2}, {"HH12", kHH12, 2}, {"hh12", kHH12, 2}, {"HH", kHH, 2},
    {"hh", kHH, 2},    {"J", kJ, 8},      {"j", kJ, 8},      {"MONTH", kMONTH, 9}, {"Month", kMONTH, 9},
    {"month", kMONTH, 9}, {"MON", kMON, 3}, {"Mon", kMON, 3}, {"mon", kMON, 3}, {"MLS", kMLS, 3},
    {"mls", kMLS, 3},  {"MM", kMM, 2},    {"mm", kMM, 2},    {"MI", kMI, 2},    {"mi", kMI, 2},
    {"M", kM, 1},      {"m", kM, 1},      {"P.M.", kPMp, 4}, {"p.m.", kPMp, 4}, {"PM", kPM, 2},
    {"pm", kPM, 2},    {"Q", kQ, 1},      {"q", kQ, 1},      {"SYYYY", kSYYYY, 5}, {"syyyy", kSYYYY, 5},
    {"SSSSS", kSSSSS, 5}, {"sssss", kSSSSS, 5}, {"SCC", kSCC, 3}, {"scc", kSCC, 3}, {"SS", kSS, 2},
    {"ss", kSS, 2},    {"TH", kTH, 2},    {"Th", kTH, 2},    {"th", kTH, 2},    {"WW", kWW, 2},
    {"ww", kWW, 2},    {"W", kW, 1},      {"w", kW, 1},      {"Y,YYY", kYcomma, 5}, {"y,yyy", kYcomma, 5},
    {"YYYY", kYYYY, 4}, {"yyyy", kYYYY, 4}, {"YYY", kYYY, 3}, {"yyy", kYYY, 3},  {"YY", kYY, 2},
    {"yy", kYY, 2},    {"Y", kY, 1},      {"y", kY, 1},
};

// Capitals, so that cased() can derive the other forms; MON uses the first three letters of the
// same names.
const char *const kMonths[] = {"JANUARY", "FEBRUARY", "MARCH",     "APRIL",   "MAY",      "JUNE",
                               "JULY",    "AUGUST",   "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"};

// These letters begin an element only where a whole spelling matches, as H does in HH but not in
// "Hello". The test of c is needed because strchr also finds the terminator of its string.
bool conditional_letter(char c) { return strchr("ABCHPSTabchpst", c) && c; }
// Each of these letters is an element by itself in both cases, so a spelling is found whatever
// follows.
bool always_letter(char c) { return strchr("DJMQWYdjmqwy", c) && c; }

// The element that begins here, or 0.
const Spelling *match(const char *p) {
  // The first hit wins, so the order of the table decides: were DD listed before DDD, the format
  // DDD would read as DD and D. The comparison respects case, and mixed spellings match only where
  // the table has them, such as "Month".
  for (const Spelling &s : kSpellings)
    if (strncmp(p, s.text, strlen(s.text)) == 0) return &s;
  return nullptr;
}

bool begins_element(const char *p) {
  if (*p == '"') return true;
  if (always_letter(*p)) return true;
  if (conditional_letter(*p)) return match(p) != nullptr;
  return false;
}

// 0 lower case, 1 capitalised, 2 capitals, from an element's spelling.
int name_case(const char *spelling) {
  // "day" gives 0, "Day" 1 and "DAY" 2. A single letter has no second one to look at and counts as
  // capitals if it is one.
  if (islower(static_cast<unsigned char>(spelling[0]))) return 0;
  if (spelling[1] && islower(static_cast<unsigned char>(spelling[1]))) return 1;
  return 2;
}

std::string cased(const char *upper, int mode) {
  std::string s = upper;
  for (size_t i = 0; i < s.size(); ++i)
    if (mode == 0 || (mode == 1 && i > 0)) s[i] = static_cast<char>(tolower(static_cast<unsigned char>(s[i])));
  return s;
}

bool blank_format(const char *format) {
  if (!format) return true;
  while (*format == ' ' || *format == '\t' || *format == '\n') ++format;
  return *format == '\0';
}

bool is_time_element(int e) { return e >= kAM && e <= kMLS; }

// Places a short year in a century by the configured cutoff: with a cutoff of 50, 49 becomes 2049
// and 50 becomes 1950. A negative setting gives -1, which the callers turn into a date text error.
int y2k_year(int y) {
  const int cutoff = env_get_zm_y2k_status(-1);
  if (cutoff < 0) return -1;
  return y < cutoff ? 2000 + y : 1900 + y;
}

// A numeric field of at most `width` characters: the first character and
// the digits after it.
int read_field(const char *in, int width, int *used) {
  // The first character is taken even if it is no digit, and the value is then 0, so `used` is at
  // least 1 and the reader moves on. With width 2, "7/" gives 7 and one character used.
  int n = 0, v = 0;
  if (isdigit(static_cast<unsigned char>(in[0]))) v = in[0] - '0';
  n = 1;
  while (n < width && isdigit(static_cast<unsigned char>(in[n]))) {
    // Further digits are still consumed past this limit but no longer change the value, which
    // keeps v from overflowing.
    if (v < 100000000) v = v * 10 + (in[n] - '0');
    ++n;
  }
  if (!isdigit(static_cast<unsigned char>(in[0]))) v = 0;
  *used = n;
  return v;
}

// The month of three letters at `text`, 1 to 12, or -20230.
int month_of(const char *text) {
  char m[4] = {};
  for (int i = 0; i < 3; ++i) {
    // The end of the text is no letter either, so a short text stops here before anything past its
    // end is read.
    if (!isalpha(static_cast<unsigned char>(text[i]))) return kErrDateString;
    m[i] = static_cast<char>(tolower(static_cast<unsigned char>(text[i])));
  }
  static const char *const kShort[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                       "jul", "aug", "sep", "oct", "nov", "dec"};
  for (int i = 0; i < 12; ++i)
    if (strcmp(m, kShort[i]) == 0) return i + 1;
  return kErrDateString;
}

// Plain ints, so that values such as month 99 survive until check_fields sees them, before they
// are narrowed to the small members of the public types. Whatever the text doesn't supply stays 0.
struct Fields {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
};

int check_fields(const Fields &f, int target) {
  // A DATE skips the time checks and a TIME the date check; a TIMESTAMP gets both, with the time
  // first, so when both parts are wrong the time error is reported.
  if (target != TPE_DATE) {
    if (f.hour < 0 || f.hour > 23 || f.minute < 0 || f.minute > 59 || f.second < 0 || f.second > 59 || f.ms < 0 ||
        f.ms > 999)
      return kErrTimeValue;
  }
  if (target != TPE_TIME && !valid_date(f.year, f.month, f.day)) return kErrDateValue;
  return 0;
}

// One element read from `in` into `f`; `used` the input characters taken.
int read_element(const char *format, int element, int width, const char *in, int target, Fields *f,
                 int *used) {
  *used = 0;
  if (element == kLiteral) {
    // For a literal, width is its length in the format, quotes included. The quotes are removed
    // and the rest must match the input exactly, case and blanks too.
    std::string lit(format, static_cast<size_t>(width));
    if (!lit.empty() && lit[0] == '"') {
      lit.erase(0, 1);
      if (!lit.empty() && lit.back() == '"') lit.pop_back();
    }
    if (strncmp(in, lit.c_str(), lit.size()) != 0) return kErrFormat;
    *used = static_cast<int>(lit.size());
    return 0;
  }
  // The suffix is passed over without a look at it, so "1st" and "1th" read alike; at the end of
  // the input there may be fewer than two characters to take.
  if (element == kTH) {
    *used = in[0] ? (in[1] ? 2 : 1) : 0;
    return 0;
  }
  // From here on each element needs a letter or digit to start with, which also ensures that
  // read_field has a character to take.
  if (!isalnum(static_cast<unsigned char>(in[0]))) return kErrFormat;
  if (is_time_element(element)) {
    if (target == TPE_DATE) return kErrFormat;
    switch (element) {
      case kHH:
      case kHH24: f->hour = read_field(in, 2, used); return 0;
      // Twelve becomes 0 here, so that a following PM element can add 12 and arrive at noon; 15
      // becomes 3.
      case kHH12:
        f->hour = read_field(in, 2, used);
        if (f->hour >= 12) f->hour -= 12;
        return 0;
      case kMI: f->minute = read_field(in, 2, used); return 0;
      case kSS: f->second = read_field(in, 2, used); return 0;
      // Seconds since midnight: 45296 gives 12:34:56. Five digits can exceed a day, for instance
      // 99999 gives hour 27, which check_fields then refuses.
      case kSSSSS: {
        const int s = read_field(in, 5, used);
        f->hour = s / 3600;
        f->minute = s / 60 % 60;
        f->second = s % 60;
        return 0;
      }
      case kMLS: f->ms = read_field(in, 3, used); return 0;
      case kAM:
      case kAMp:
        *used = static_cast<int>(strnlen(in, element == kAM ? 2 : 4));
        return 0;
      default:
        *used = static_cast<int>(strnlen(in, element == kPM ? 2 : 4));
        // Works on the hour already read, so the hour element must come before this one in the
        // format: 3 becomes 15, and 12 stays.
        if (f->hour <= 11) f->hour += 12;
        return 0;
    }
  }
  if (target == TPE_TIME) return kErrFormat;
  switch (element) {
    case kDD: f->day = read_field(in, 2, used); return 0;
    case kMM:
    case kM: f->month = read_field(in, 2, used); return 0;
    case kMON:
    case kMONTH: {
      const int m = month_of(in);
      // A negative result is the error code itself. Three letters identify the month, and all
      // letters that follow are consumed, so "Mar" and "March" read the same.
      if (m < 0) return m;
      f->month = m;
      int n = 3;
      while (isalpha(static_cast<unsigned char>(in[n]))) ++n;
      *used = n;
      return 0;
    }
    case kYYYY:
    case kSYYYY: f->year = read_field(in, width, used); return 0;
    case kY:
    case kYY: {
      // A one- or two-digit year goes through the century cutoff; YYYY above is taken as written.
      const int y = read_field(in, width, used);
      const int full = y2k_year(y);
      if (full < 0) return kErrDateString;
      f->year = full;
      return 0;
    }
    case kYYY: return kErrDateString;
    case kYcomma: {
      // "2,024" gives 2 * 1000 + 24; the comma is required, and the two characters before the low
      // digits are counted into `used`.
      if (!isdigit(static_cast<unsigned char>(in[0])) || in[1] != ',') return kErrFormat;
      int n = 0;
      const int low = read_field(in + 2, 3, &n);
      f->year = (in[0] - '0') * 1000 + low;
      *used = 2 + n;
      return 0;
    }
    default:
      // What remains, such as day names, week numbers and AD or BC, doesn't set a field. A DATE
      // format may not contain it.
      if (target == TPE_DATE) return kErrFormat;
      // Passed over in a timestamp: up to its width of letters and digits.
      while (*used < width && isalnum(static_cast<unsigned char>(in[*used]))) ++*used;
      return 0;
  }
}

int read_formatted(const char *text, const char *format, int target, Fields *f) {
  const char *in = text;
  while (*in == ' ' || *in == '\t' || *in == '\n') ++in;
  if (!*in) return target == TPE_TIME ? kErrTimeString : kErrDateString;
  const char *fp = format;
  // Stops as soon as either side runs out. Text left over is not an error here, and fields that
  // the text didn't reach stay 0 for check_fields to judge.
  while (*fp && *in) {
    // In a timestamp a run of blanks in the format matches a run of any length in the input, so
    // "YYYY-MM-DD HH24" accepts several blanks between date and time.
    if (target == TPE_TIMESTAMP && *fp == ' ' && *in == ' ') {
      while (*fp == ' ') ++fp;
      while (*in == ' ') ++in;
      continue;
    }
    int len = 0, width = 0;
    const int element = get_format_token(fp, &len, &width);
    if (element <= 0) break;
    int used = 0;
    // A literal is passed its full length because its width leaves out the quotes, and
    // read_element strips those itself.
    const int rc = read_element(fp, element, element == kLiteral ? len : width, in, target, f, &used);
    if (rc != 0) return rc;
    in += used;
    fp += len;
    // Blanks that the format doesn't ask for are skipped in a timestamp; if the format has a blank
    // next, they are left for the blank rule at the top of the loop.
    if (target == TPE_TIMESTAMP)
      while (*in == ' ' && *fp != ' ') ++in;
  }
  return check_fields(*f, target);
}

// Reads up to `max` digits.
int digits_at(const char *p, int max, int *value) {
  // Returns the number of digits, so that a caller can tell a missing number from a zero.
  int n = 0, v = 0;
  while (n < max && isdigit(static_cast<unsigned char>(p[n]))) v = v * 10 + (p[n++] - '0');
  *value = v;
  return n;
}

// Accepts Feb-29-2024, 29-Feb-2024, 2024-Feb-29, 02/29/2024 and 2024-02-29. Either separator may
// stand in either place. `out` is written at the very end, so a failure leaves it as it was.
int default_date(const char *text, tpe_date_t *out) {
  const char *p = text;
  while (*p == ' ' || *p == '\t' || *p == '\n') ++p;
  int a = 0, b = 0, c = 0, na = 0, nc = 0;
  int y = 0, m = 0, d = 0, year_digits = 0;
  auto sep = [](char ch) { return ch == '-' || ch == '/'; };
  if (isalpha(static_cast<unsigned char>(p[0]))) {
    m = month_of(p);
    // The fourth character must be a separator, so full month names are refused in the default
    // form, although a format with MON or MONTH accepts them.
    if (m < 0 || isalpha(static_cast<unsigned char>(p[3])) || !sep(p[3])) return kErrDateString;
    p += 4;
    const int nb = digits_at(p, 2, &b);
    if (nb == 0 || !sep(p[nb])) return kErrDateString;
    p += nb + 1;
    nc = digits_at(p, 4, &c);
    if (nc == 0) return kErrDateString;
    p += nc;
    d = b;
    y = c;
    year_digits = nc;
  } else {
    // Up to four digits are read because the first number may be a year; exactly four digits make
    // it one, fewer make it a day or month.
    na = digits_at(p, 4, &a);
    if (na == 0 || !sep(p[na])) return kErrDateString;
    p += na + 1;
    if (isalpha(static_cast<unsigned char>(p[0]))) {
      m = month_of(p);
      if (m < 0 || !sep(p[3])) return kErrDateString;
      p += 4;
      nc = digits_at(p, 4, &c);
      if (nc == 0) return kErrDateString;
      p += nc;
      // With a month name in the middle, the first number is the year if it has four digits and
      // otherwise the day.
      if (na == 4) {
        y = a, d = c, year_digits = na;
      } else {
        d = a, y = c, year_digits = nc;
      }
    } else {
      const int nb = digits_at(p, 2, &b);
      if (nb == 0 || !sep(p[nb])) return kErrDateString;
      p += nb + 1;
      nc = digits_at(p, 4, &c);
      if (nc == 0) return kErrDateString;
      p += nc;
      // 2024-02-29 has four digits first and is year, month, day; 02/29/2024 is month, day, year.
      if (na == 4) {
        y = a, m = b, d = c, year_digits = na;
      } else {
        m = a, d = b, y = c, year_digits = nc;
      }
    }
  }
  // The date has to end here or be followed by a dash or blank; whatever comes after that isn't
  // looked at.
  if (*p && *p != '-' && *p != ' ') return kErrDateString;
  if (year_digits == 3) return kErrDateString;
  // It is the number of digits that counts: 24 goes through the century cutoff, while 0024 stays
  // the year 24.
  if (year_digits <= 2 && y <= 99) {
    y = y2k_year(y);
    if (y < 0) return kErrDateString;
  }
  // A well-formed text naming an impossible day, such as 02/30/2024, gets the value error and not
  // the text error.
  if (!valid_date(y, m, d)) return kErrDateValue;
  out->year = static_cast<short>(y);
  out->month = static_cast<unsigned char>(m);
  out->day = static_cast<unsigned char>(d);
  return 0;
}

// An AM or PM word at p (after blanks): its length with the blanks, and
// whether it is the afternoon.
int ampm_at(const char *p, bool *pm) {
  // Case doesn't matter, and what follows the word isn't checked; the callers do that. A return of
  // 0 means no word, so a caller must not use *pm then.
  const char *q = p;
  while (*q == ' ') ++q;
  static const char *const kWords[] = {"A.M.", "P.M.", "AM", "PM"};
  for (const char *w : kWords) {
    const size_t n = strlen(w);
    if (strncasecmp(q, w, n) == 0) {
      *pm = toupper(static_cast<unsigned char>(q[0])) == 'P';
      return static_cast<int>(q - p + n);
    }
  }
  return 0;
}

// The time grammar; fills f.
int time_grammar(const char *text, Fields *f) {
  // Reads hour, then optional minutes, seconds and milliseconds, then an optional AM or PM.
  // Malformed text gives kErrTimeString and a number out of range kErrTimeValue;
  // validate_unitimestr depends on that difference.
  const char *p = text;
  while (*p == ' ') ++p;
  bool pm = false, have_ampm = false;
  int h = 0, mi = 0, s = 0, ms = 0;
  int n = digits_at(p, 2, &h);
  if (n == 0) return kErrTimeString;
  p += n;
  int colons = 0;
  // Moves p past an AM or PM word if one is there and notes it, for use both after the minutes and
  // after a bare hour.
  auto word = [&]() {
    const int w = ampm_at(p, &pm);
    if (w) {
      have_ampm = true;
      p += w;
    }
    return w != 0;
  };
  if (*p == ':') {
    ++p;
    ++colons;
    n = digits_at(p, 2, &mi);
    if (n == 0) return kErrTimeString;
    p += n;
    if (*p == ':') {
      ++p;
      ++colons;
      n = digits_at(p, 2, &s);
      if (n == 0) return kErrTimeString;
      p += n;
      // The milliseconds follow either a point or a third colon, the latter being what the default
      // writer puts out.
      if (*p == '.' || *p == ':') {
        const bool point = *p == '.';
        ++p;
        int extra = 0;
        n = digits_at(p, 3, &ms);
        if (n == 0) return kErrTimeString;
        p += n;
        long long all = ms;
        // Takes up to six more digits, nine in all; a tenth stays in the text and fails the end
        // test below.
        while (isdigit(static_cast<unsigned char>(*p)) && extra < 6) {
          all = all * 10 + (*p - '0');
          ++p;
          ++extra;
        }
        // After a point all the digits count, as a number of milliseconds and not as a decimal
        // fraction: ".5" is 5, and ".1234" is 1234, which the range check refuses. The cap keeps
        // the value within an int. After a colon the first three digits stand.
        if (point) ms = all > 999999 ? 1000000 : static_cast<int>(all);
        if (point || colons == 2) ++colons;
      }
    }
    word();
  } else if (!word()) {
    return kErrTimeString;  // a bare hour needs its AM or PM
  }
  while (*p == ' ') ++p;
  if (*p) return kErrTimeString;
  if (have_ampm) {
    // 3 PM becomes 15 and 12 PM stays 12. An hour written as 15 with PM is left alone, but 13 with
    // AM is an error.
    if (pm && h <= 11) h += 12;
    if (!pm && h > 12) return kErrTimeValue;
  }
  f->hour = h;
  f->minute = mi;
  f->second = s;
  f->ms = ms;
  return check_fields(*f, TPE_TIME);
}

int default_time(const char *text, Fields *f) {
  const char *p = text;
  while (*p == ' ' || *p == '\t' || *p == '\n') ++p;
  // A blank can separate a date from a time or a time from its AM or PM, so what follows it
  // decides how the text is split.
  const char *blank = strchr(p, ' ');
  if (blank) {
    bool pm;
    const char *after = blank;
    while (*after == ' ') ++after;
    // In "10:11 AM" the rest is just the word, so the whole text is a time. In "2024-02-29 10:11
    // AM" more follows, so the part before the blank must be a date. If only blanks follow, the
    // text is again read as a time.
    if (!(ampm_at(blank, &pm) && after[ampm_at(after, &pm)] == '\0') && *after) {
      const std::string date(p, static_cast<size_t>(blank - p));
      tpe_date_t d;
      // The date is checked and then dropped: a wrong one makes the read fail, though the result
      // holds the time alone.
      const int rc = default_date(date.c_str(), &d);
      if (rc != 0) return rc;
      return time_grammar(after, f);
    }
  } else {
    tpe_date_t d;
    // A date by itself counts as midnight. A time can't be mistaken for one, since a colon is no
    // date separator.
    if (default_date(p, &d) == 0) {
      *f = Fields();
      return 0;
    }
  }
  return time_grammar(p, f);
}

// Writing.
struct Writer {
  std::string out;
  // The size of the caller's buffer, terminator included; it has no default and must be set before
  // the first add.
  int size;
  bool full = false;
  bool add(const std::string &s) {
    // A piece goes in whole or not at all, and after the first refusal nothing more is added, so a
    // later, shorter piece can't slip in behind a gap. With size 6, "2024" and "-" fit and "02"
    // ends the output.
    if (full || static_cast<int>(out.size() + s.size()) > size - 1) {
      full = true;
      return false;
    }
    out += s;
    return true;
  }
};

// `f` must be a format for exactly one int, as the value is passed on unchecked by type.
std::string fmt(const char *f, int v) {
  char b[32];
  snprintf(b, sizeof b, f, v);
  return b;
}

int write_element(const char *spelling, int element, int len, const Fields &f, int kind, Writer *w) {
  if (element == kLiteral) {
    std::string lit;
    for (int i = 0; i < len; ++i) {
      if (spelling[i] == '"') continue;
      // Two apostrophes in a row stand for one; double quotes are dropped wherever they occur in
      // the literal.
      if (spelling[i] == '\'' && i + 1 < len && spelling[i + 1] == '\'') ++i;
      lit += spelling[i];
    }
    w->add(lit);
    return 0;
  }
  if (element == kTH) {
    // The suffix of the last digit written.
    int pos = static_cast<int>(w->out.size()) - 1;
    std::string suffix = "TH";
    if (pos >= 0 && isdigit(static_cast<unsigned char>(w->out[static_cast<size_t>(pos)]))) {
      const char last = w->out[static_cast<size_t>(pos)];
      const char before = pos > 0 ? w->out[static_cast<size_t>(pos - 1)] : ' ';
      // 11, 12 and 13 keep TH, unlike 1, 21 or 31, so the digit before the last has to be looked
      // at too.
      if (before != '1') {
        if (last == '1') suffix = "ST";
        else if (last == '2') suffix = "ND";
        else if (last == '3') suffix = "RD";
      }
      // The leading zero gives way to a blank, which keeps the width: DDTH on the third writes "
      // 3RD".
      if (before == '0') w->out[static_cast<size_t>(pos - 1)] = ' ';
    }
    w->add(cased(suffix.c_str(), name_case(spelling)));
    return 0;
  }
  const bool time_el = is_time_element(element);
  // An element must fit the kind of value, because the fields of the other kind were never filled.
  // Literals and TH were handled before and fit all kinds.
  if (time_el && kind == TPE_DATE) return kErrFormat;
  if (!time_el && kind == TPE_TIME) return kErrFormat;
  const int mode = name_case(spelling);
  tpe_date_t d{static_cast<short>(f.year), static_cast<unsigned char>(f.month), static_cast<unsigned char>(f.day)};
  // Passes a negative result on as the error code, so the cases below can return it unchanged.
  auto dow = [&](int *out) {
    const int r = zm_dayofweek(pack_date(d));
    if (r < 0) return r;
    *out = r;
    return 0;
  };
  switch (element) {
    case kAD:
    case kBC: w->add(f.year < 0 ? "BC" : "AD"); return 0;
    case kADp:
    case kBCp: w->add(f.year < 0 ? "B.C." : "A.D."); return 0;
    case kCC: w->add(fmt("%02d", f.year / 100 + 1)); return 0;
    case kD: {
      int x = 0;
      const int rc = dow(&x);
      if (rc) return rc;
      // zm_dayofweek counts from 0 and the printed number from 1.
      w->add(fmt("%1d", x + 1));
      return 0;
    }
    case kDAY:
    case kDY: {
      int x = 0;
      const int rc = dow(&x);
      if (rc) return rc;
      std::string name = cased(day_name(x), mode);
      // The short form is cut to three letters; the long one is filled with blanks to nine, the
      // width that the table gives for DAY, so columns line up.
      if (element == kDY) name.resize(3);
      else name.resize(9, ' ');
      w->add(name);
      return 0;
    }
    case kDD: w->add(fmt("%02d", f.day)); return 0;
    case kDDD: {
      // Checked first, since day_of_year has no error return that is looked at here.
      if (!valid_date(f.year, f.month, f.day)) return kErrDateValue;
      w->add(fmt("%03d", day_of_year(d)));
      return 0;
    }
    case kJ: {
      int n = 0;
      const int rc = day_number(d, &n);
      if (rc) return rc;
      w->add(fmt("%08d", n));
      return 0;
    }
    case kMM:
    case kM: w->add(fmt("%02d", f.month)); return 0;
    case kMON:
    case kMONTH: {
      // Guards the index into kMonths: a month of 0 would read before the table.
      if (f.month < 1 || f.month > 12) return kErrDateValue;
      std::string name = cased(kMonths[f.month - 1], mode);
      if (element == kMON) name.resize(3);
      else name.resize(9, ' ');
      w->add(name);
      return 0;
    }
    // May gives (5 - 1) / 3 + 1 = 2.
    case kQ: w->add(fmt("%1d", (f.month - 1) / 3 + 1)); return 0;
    case kSCC: w->add(fmt(f.year < 0 ? "-%02d" : " %02d", (f.year < 0 ? -f.year : f.year) / 100 + 1)); return 0;
    // The first place is a minus or a blank, so the year takes the same five characters either
    // way.
    case kSYYYY: w->add(fmt(f.year < 0 ? "-%04d" : " %04d", f.year < 0 ? -f.year : f.year)); return 0;
    // Weeks of the month are counted from its first day, whatever weekday that is: the 15th gives
    // 14 / 7 + 1 = 3.
    case kW: w->add(fmt("%1d", (f.day - 1) / 7 + 1)); return 0;
    case kWW: {
      if (!valid_date(f.year, f.month, f.day)) return kErrDateValue;
      // The same count from the first of January: day 8 of the year begins week 2.
      w->add(fmt("%02d", (day_of_year(d) - 1) / 7 + 1));
      return 0;
    }
    case kY: w->add(fmt("%1d", f.year % 10)); return 0;
    case kYcomma: {
      char b[32];
      // 2024 gives "2,024"; a year below 1000 is written as five digits without a comma, for
      // instance 00987, which keeps the width.
      if (f.year >= 1000)
        snprintf(b, sizeof b, "%1d,%03d", f.year / 1000, f.year % 1000);
      else
        snprintf(b, sizeof b, "%05d", f.year);
      w->add(b);
      return 0;
    }
    case kYY: w->add(fmt("%02d", f.year % 100)); return 0;
    case kYYY: return kErrFormat;
    case kYYYY: w->add(fmt("%04d", f.year)); return 0;
    case kAM:
    case kPM: w->add(f.hour > 11 ? "PM" : "AM"); return 0;
    case kAMp:
    case kPMp: w->add(f.hour > 11 ? "P.M." : "A.M."); return 0;
    case kHH:
    case kHH24: w->add(fmt("%02d", f.hour)); return 0;
    case kHH12: w->add(fmt("%02d", f.hour > 11 ? f.hour - 12 : f.hour)); return 0;
    case kMI: w->add(fmt("%02d", f.minute)); return 0;
    case kSS: w->add(fmt("%02d", f.second)); return 0;
    // 12:34:56 gives 45296, the number that the reader splits up again.
    case kSSSSS: w->add(fmt("%05d", f.hour * 3600 + f.minute * 60 + f.second)); return 0;
    case kMLS: w->add(fmt("%03d", f.ms)); return 0;
    default: return kErrFormat;
  }
}

// size must be at least 1, which write_value ensures; the text is cut to size - 1 characters and
// the terminator is always written.
void put_cut(const std::string &text, int size, char *buffer) {
  const size_t n = text.size() < static_cast<size_t>(size - 1) ? text.size() : static_cast<size_t>(size - 1);
  memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

int write_value(const Fields &f, int kind, const char *format, int size, char *buffer) {
  // With no room for a single character, nothing is written, not even a terminator, and the call
  // still succeeds.
  if (size <= 1 || !buffer) return 0;
  const char *fp = format;
  if (fp)
    while (*fp == ' ') ++fp;
  char b[64];
  // A null or blank format picks a fixed form for each kind. The milliseconds follow a colon,
  // which time_grammar reads back.
  if (!fp || !*fp) {
    if (kind == TPE_DATE)
      snprintf(b, sizeof b, "%02d/%02d/%04d", f.month, f.day, f.year);
    else if (kind == TPE_TIME)
      snprintf(b, sizeof b, "%02d:%02d:%02d:%03d", f.hour, f.minute, f.second, f.ms);
    else
      snprintf(b, sizeof b, "%04d-%02d-%02d %02d:%02d:%02d:%03d", f.year, f.month, f.day, f.hour, f.minute,
               f.second, f.ms);
    put_cut(b, size, buffer);
    return 0;
  }
  // These four formats are compared as a whole and without regard to case, so "Yyyy-Mm-Dd" works
  // here although the element table lacks such spellings. They also cut differently: in 5 bytes
  // MM/DD/YYYY gives "02/2", where the element loop would stop at "02/".
  if (kind == TPE_DATE) {
    const char *named = nullptr;
    if (strcasecmp(fp, "MM/DD/YYYY") == 0) {
      snprintf(b, sizeof b, "%02d/%02d/%04d", f.month, f.day, f.year);
      named = b;
    } else if (strcasecmp(fp, "DD/MM/YYYY") == 0) {
      snprintf(b, sizeof b, "%02d/%02d/%04d", f.day, f.month, f.year);
      named = b;
    } else if (strcasecmp(fp, "YYYY/MM/DD") == 0) {
      snprintf(b, sizeof b, "%04d/%02d/%02d", f.year, f.month, f.day);
      named = b;
    } else if (strcasecmp(fp, "YYYY-MM-DD") == 0) {
      snprintf(b, sizeof b, "%04d-%02d-%02d", f.year, f.month, f.day);
      named = b;
    }
    if (named) {
      put_cut(named, size, buffer);
      return 0;
    }
  }
  Writer w;
  w.size = size;
  while (*fp && !w.full) {
    int len = 0, width = 0;
    const int element = get_format_token(fp, &len, &width);
    if (element <= 0) break;
    const int rc = write_element(fp, element, len, f, kind, &w);
    // An error leaves the caller's buffer untouched, since the text is collected in the Writer and
    // copied after the loop.
    if (rc != 0) return rc;
    fp += len;
  }
  put_cut(w.out, size, buffer);
  return 0;
}

int format_length(const char *format, int blank_length, int *length) {
  if (!length) return 0;
  // A blank format sets *length, while any other adds to what it holds, so the caller has to give
  // it a starting value. A quoted literal is counted with its quotes, the other elements with
  // their width.
  if (blank_format(format)) {
    *length = blank_length;
    return 0;
  }
  const char *fp = format;
  while (*fp) {
    int len = 0, width = 0;
    const int element = get_format_token(fp, &len, &width);
    if (element <= 0) break;
    *length += element == kLiteral ? len : width;
    fp += len;
  }
  return 0;
}

}  // namespace

int get_format_token(const char *format, int *element_length, int *width) {
  // 0 marks the end of the format; the two outputs are not set then.
  if (!format || !*format) return 0;
  const char *p = format;
  if (*p == '"') {
    // The element length covers the quotes and the width doesn't: "at" in quotes has length 4 and
    // width 2. Without a closing quote the literal runs to the end of the format.
    const char *end = strchr(p + 1, '"');
    const int n = end ? static_cast<int>(end - p + 1) : static_cast<int>(strlen(p));
    *element_length = n;
    *width = n - (end ? 2 : 1);
    return kLiteral;
  }
  if (always_letter(*p) || (conditional_letter(*p) && match(p))) {
    const Spelling *s = match(p);
    if (s) {
      *element_length = static_cast<int>(strlen(s->text));
      *width = s->width;
      return s->element;
    }
  }
  // A literal run: up to the next character that begins an element; a
  // conditional letter closes it.
  int n = 0;
  while (p[n]) {
    // The test starts at the second character, so a literal has at least one and callers that
    // advance by its length make progress. In "/DD" the run is just the slash.
    if (n > 0 && begins_element(p + n)) break;
    const bool conditional = conditional_letter(p[n]);
    ++n;
    // A run may thus end in the middle of a word, which does no harm: the next call returns the
    // rest as another literal.
    if (conditional) break;
  }
  *element_length = n;
  *width = n;
  return kLiteral;
}

int get_month(const char *text) {
  static const char *const kShort[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                       "jul", "aug", "sep", "oct", "nov", "dec"};
  // The text must already be in small letters, unlike for month_of, which lowers its own copy.
  // Null gives the error code like any unknown name.
  for (int i = 0; i < 12; ++i)
    if (text && strncmp(text, kShort[i], 3) == 0) return i + 1;
  return kErrDateString;
}

int get_unimonth(const char *text) { return get_month(text); }

int is_ampm(const char *text, int *pm) {
  const char *p = text;
  while (*p == ' ') ++p;
  // The word must be all that is left of the text, trailing blanks included, whereas ampm_at
  // accepts it as a prefix. The returned 2 or 4 doesn't count the blanks skipped before it, and pm
  // may be null.
  if (strcasecmp(p, "AM") == 0 || strcasecmp(p, "PM") == 0) {
    if (pm) *pm = toupper(static_cast<unsigned char>(p[0])) == 'P';
    return 2;
  }
  if (strcasecmp(p, "A.M.") == 0 || strcasecmp(p, "P.M.") == 0) {
    if (pm) *pm = toupper(static_cast<unsigned char>(p[0])) == 'P';
    return 4;
  }
  return 0;
}

int validate_datestr(const char *text) {
  const char *p = text;
  while (*p == ' ') ++p;
  int v;
  // Checks the shape alone: two numbers of one or two digits, then one of up to four. 99/99/9999
  // passes, while 2024-02-29 does not, because its first number is too long.
  int n = digits_at(p, 2, &v);
  if (n == 0 || (p[n] != '-' && p[n] != '/')) return kErrDateString;
  p += n + 1;
  n = digits_at(p, 2, &v);
  if (n == 0 || (p[n] != '-' && p[n] != '/')) return kErrDateString;
  p += n + 1;
  n = digits_at(p, 4, &v);
  if (n == 0) return kErrDateString;
  p += n;
  while (*p == ' ') ++p;
  return *p ? kErrDateString : 0;
}

int validate_unidatestr(const char *text) { return validate_datestr(text); }

// The time grammar only; the caller's text is never written (the seconds
// and milliseconds that a short text lacks are supplied on a copy).
int validate_unitimestr(const char *text) {
  if (!text) return kErrTimeString;
  Fields f;
  const int rc = time_grammar(text, &f);
  // A time that is well formed but out of range, such as 25:00, passes here; its kErrTimeValue is
  // turned into 0.
  return rc == kErrTimeString ? kErrTimeString : 0;
}

int read_date(const char *text, const char *format, tpe_date_t *out) {
  const char *p = text;
  while (*p == ' ' || *p == '\t' || *p == '\n') ++p;
  // A blank text is an error, not an empty date.
  if (!*p) return kErrDateString;
  // A format with content rules the reading entirely; without one the text has to be in a default
  // form. In both cases `out` stays untouched on failure.
  if (!blank_format(format)) {
    Fields f;
    const int rc = read_formatted(text, format, TPE_DATE, &f);
    if (rc != 0) return rc;
    *out = tpe_date_t{static_cast<short>(f.year), static_cast<unsigned char>(f.month),
                      static_cast<unsigned char>(f.day)};
    return 0;
  }
  return default_date(p, out);
}

int read_time(const char *text, const char *format, tpe_time_t *out) {
  const char *p = text;
  while (*p == ' ' || *p == '\t' || *p == '\n') ++p;
  if (!*p) return kErrTimeString;
  Fields f;
  // default_time gets the text after its leading blanks; read_formatted skips them itself.
  const int rc = blank_format(format) ? default_time(p, &f) : read_formatted(text, format, TPE_TIME, &f);
  if (rc != 0) return rc;
  *out = tpe_time_t{static_cast<unsigned char>(f.hour), static_cast<unsigned char>(f.minute),
                    static_cast<unsigned char>(f.second), 0, static_cast<unsigned short>(f.ms)};
  return 0;
}

int read_timestamp(const char *text, const char *format, tpe_timestamp_t *out) {
  const char *p = text;
  while (*p == ' ' || *p == '\t' || *p == '\n') ++p;
  if (!*p) return kErrDateString;
  Fields f;
  if (!blank_format(format)) {
    const int rc = read_formatted(text, format, TPE_TIMESTAMP, &f);
    if (rc != 0) return rc;
  } else {
    // The first blank divides date and time, so the date can't contain one. Without a blank the
    // fields keep their zeros, and the result is midnight.
    const char *blank = strchr(p, ' ');
    const std::string date = blank ? std::string(p, static_cast<size_t>(blank - p)) : std::string(p);
    tpe_date_t d;
    int rc = default_date(date.c_str(), &d);
    if (rc != 0) return rc;
    f.year = d.year;
    f.month = d.month;
    f.day = d.day;
    if (blank) {
      const char *t = blank;
      while (*t == ' ') ++t;
      // Trailing blanks alone count as no time given.
      if (*t) {
        Fields tf;
        // The time may have any form that time_grammar knows, with AM or PM too. Its error is
        // returned before `out` is written.
        rc = time_grammar(t, &tf);
        if (rc != 0) return rc;
        f.hour = tf.hour;
        f.minute = tf.minute;
        f.second = tf.second;
        f.ms = tf.ms;
      }
    }
  }
  *out = tpe_timestamp_t{static_cast<short>(f.year), static_cast<unsigned char>(f.month),
                         static_cast<unsigned char>(f.day), static_cast<unsigned char>(f.hour),
                         static_cast<unsigned char>(f.minute), static_cast<unsigned char>(f.second), 0,
                         static_cast<unsigned short>(f.ms)};
  return 0;
}

}  // namespace vxsql

using namespace vxsql;

extern "C" {

int tpe_convdatetounistr(const tpe_date_t *date, const char *format, int size, char *buffer) {
  // The time fields stay 0; passing TPE_DATE makes write_element refuse the elements that would
  // print them.
  Fields f;
  f.year = date->year;
  f.month = date->month;
  f.day = date->day;
  return write_value(f, TPE_DATE, format, size, buffer);
}

int tpe_convtimetounistr(const tpe_time_t *time, const char *format, int size, char *buffer) {
  Fields f;
  f.hour = time->hour;
  f.minute = time->minute;
  f.second = time->second;
  f.ms = time->millisecond;
  // TPE_TIME likewise shuts out the date elements, whose month and day would be 0 here.
  return write_value(f, TPE_TIME, format, size, buffer);
}

int tpe_convtstounistr(const tpe_timestamp_t *ts, const char *format, int size, char *buffer) {
  Fields f;
  f.year = ts->year;
  f.month = ts->month;
  f.day = ts->day;
  f.hour = ts->hour;
  f.minute = ts->minute;
  f.second = ts->second;
  f.ms = ts->millisecond;
  // A timestamp fills all fields, so both families of elements are allowed.
  return write_value(f, TPE_TIMESTAMP, format, size, buffer);
}

// For a blank format the length is 10, that of 02/29/2024, without a terminator.
int tpe_get_datelen(const char *format, int *length) { return format_length(format, 10, length); }
int tpe_get_timelen(const char *format, int *length) { return format_length(format, 8, length); }
int tpe_get_timestamplen(const char *format, int *length) { return format_length(format, 24, length); }

}  // extern "C"
