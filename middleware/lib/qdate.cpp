// Date masks: scanning elements, parsing text into QDATEs and formatting
// QDATEs, with the process-wide name tables and the default mask.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <climits>
#include <cstring>
#include <ctime>

#include "middleware/lib/internal/hooks.h"
#include "qm/qdate.h"
#include "qm/qnum.h"
#include "qm/qsys.h"

namespace {

// Names are upper case; QCVDINI replaces them.
char g_months[12][129] = {"JANUARY", "FEBRUARY", "MARCH",     "APRIL",   "MAY",      "JUNE",
                          "JULY",    "AUGUST",   "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"};
char g_days[7][129] = {"SUNDAY", "MONDAY", "TUESDAY", "WEDNESDAY", "THURSDAY", "FRIDAY", "SATURDAY"};
// The pad widths for MONTH and DAY, here the lengths of SEPTEMBER and WEDNESDAY. QCVDINI updates
// them with the names.
int g_month_longest = 9;
int g_day_longest = 9;

// February is given 29 days; QCVS2D tests for a leap year separately.
const int kMonthDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
// Days before the start of each month, with the second row for leap years.
const int kCum[2][12] = {{0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334},
                         {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335}};
const char *const kOrdinal[10] = {"th", "st", "nd", "rd", "th", "th", "th", "th", "th", "th"};

// Stands for 1 September 2004, 01:01:01: the century and year bytes are offset by 100, the time
// bytes by 1.
const unsigned char kSample[7] = {120, 104, 9, 1, 2, 2, 2};

char g_mask[65];
// A negative length means that the default mask has not been read yet.
int g_mask_len = -1;

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Start of year y (y >= 0) as a day count.
long year_start(long y) {
  // Year 0 takes 365 days, so year 1 starts at 365. The leap days counted are those of the years
  // before y: year 5 starts at 1825 + 1 = 1826.
  if (y <= 0) return 0;
  return y * 365 + (y - 1) / 4 - (y - 1) / 100 + (y - 1) / 400;
}

enum Kind {
  kLiteral, kQuoted, kYear, kYearComma, kRR, kMM, kMON, kMONTH, kD, kDD, kDDD, kDY, kDAY, kHH, kHH12,
  kMI, kSS, kSSSSS, kUU, kQ, kW, kWW, kJ, kAMPM
};

struct Element {
  Kind kind;
  int len;        // characters of the mask it takes (modifiers included)
  int width;      // digits, or the year's digit count
  bool upper1;    // case of the element's first letter
  bool upper2;    // case of its second letter
  bool points;    // "A.M." / "P.M."
  bool th;        // "TH" suffix
  bool sp;        // "SP" suffix
};

struct Name {
  const char *text;
  Kind kind;
  int width;
};

// Longest first where one element is a prefix of another.
const Name kElements[] = {
    {"Y,YYY", kYearComma, 4}, {"YYYY", kYear, 4}, {"YYY", kYear, 3}, {"YY", kYear, 2}, {"Y", kYear, 1},
    {"RR", kRR, 2},          {"R", kRR, 1},       {"MONTH", kMONTH, 0}, {"MON", kMON, 3}, {"MM", kMM, 2},
    {"MI", kMI, 2},          {"DDD", kDDD, 3},    {"DAY", kDAY, 0}, {"DY", kDY, 3},   {"DD", kDD, 2},
    {"D", kD, 1},            {"HH24", kHH, 2},    {"HH12", kHH12, 2}, {"HH", kHH, 2}, {"SSSSS", kSSSSS, 5},
    {"SS", kSS, 2},          {"UUUUUU", kUU, 6},  {"UUUUU", kUU, 5}, {"UUUU", kUU, 4}, {"UUU", kUU, 3},
    {"UU", kUU, 2},          {"Q", kQ, 1},        {"WW", kWW, 2},   {"W", kW, 1},     {"J", kJ, 7},
    {"A.M.", kAMPM, 0},      {"P.M.", kAMPM, 0},  {"AM", kAMPM, 0}, {"PM", kAMPM, 0},
};

// Only the mask is folded to upper case, so name must already be upper case. The length check
// keeps the comparison inside the mask, which need not be terminated.
bool match_ci(const char *m, int left, const char *name) {
  const int n = static_cast<int>(std::strlen(name));
  if (n > left) return false;
  for (int i = 0; i < n; ++i)
    if (std::toupper(static_cast<unsigned char>(m[i])) != name[i]) return false;
  return true;
}

// Anything that is not a lower case letter counts as upper case, including points and digits.
bool is_upper(char c) { return !std::islower(static_cast<unsigned char>(c)); }

// Recognises the element at m (left characters remain).
Element scan_mask(const char *m, int left) {
  Element e{};
  int skip = 0;
  // The prefix is skipped only when a known element follows; otherwise the F is taken as a
  // literal.
  if (left > 2 && match_ci(m, left, "FM")) {
    // "FM" is accepted before an element and has no effect.
    for (const Name &n : kElements) {
      if (match_ci(m + 2, left - 2, n.text)) {
        skip = 2;
        break;
      }
    }
  }
  const char *p = m + skip;
  const int rest = left - skip;
  // A doubled quote stays inside the quoted text. Without a closing quote the text runs to the end
  // of the mask.
  if (p[0] == '"') {
    int i = 1;
    while (i < rest) {
      if (p[i] == '"') {
        if (i + 1 < rest && p[i + 1] == '"') {
          i += 2;
          continue;
        }
        ++i;
        break;
      }
      ++i;
    }
    e.kind = kQuoted;
    e.len = skip + i;
    return e;
  }
  // The first match wins, so the order of kElements decides: with "D" ahead of "DDD", a
  // day-of-year element would be read as three days.
  for (const Name &n : kElements) {
    if (!match_ci(p, rest, n.text)) continue;
    e.kind = n.kind;
    e.width = n.width;
    int len = static_cast<int>(std::strlen(n.text));
    e.upper1 = is_upper(p[0]);
    // These two flags carry the mask's case to the output: "Mon" gives Sep, "MON" gives SEP and
    // "mon" gives sep. A one-letter element uses its only letter for both.
    e.upper2 = len > 1 ? is_upper(p[1]) : e.upper1;
    e.points = n.text[1] == '.';
    // SP is looked for before TH, so the suffixes combine in that order only, as in DDSPTH.
    if (rest - len >= 2 && match_ci(p + len, rest - len, "SP")) {
      e.sp = true;
      len += 2;
    }
    if (rest - len >= 2 && match_ci(p + len, rest - len, "TH")) {
      e.th = true;
      len += 2;
    }
    e.len = skip + len;
    return e;
  }
  // Anything unknown is a literal of one character, so a scan takes at least one and the loops
  // over the mask move forward.
  e.kind = kLiteral;
  e.len = 1;
  return e;
}

struct Fields {
  int year;   // full year
  int month;  // 1-12
  int day;
  int hour, minute, second;
  int frac[6];
  int nfrac;
};

void unpack_date(const unsigned char *d, int len, Fields *f) {
  std::memset(f, 0, sizeof *f);
  // Both bytes carry an offset of 100: 120 and 104 give 20 * 100 + 4 = 2004.
  f->year = (d[0] - 100) * 100 + (d[1] - 100);
  f->month = d[2];
  f->day = d[3];
  // A shorter date keeps the zeros of the memset, which means midnight and no fraction.
  if (len >= 7) {
    f->hour = d[4] - 1;
    f->minute = d[5] - 1;
    f->second = d[6] - 1;
  }
  if (len >= 10) {
    for (int i = 0; i < 3; ++i) {
      // A fraction byte holds two decimal digits, so 45 becomes 4 and 5.
      f->frac[2 * i] = d[7 + i] / 10;
      f->frac[2 * i + 1] = d[7 + i] % 10;
    }
  }
}

long day_count(const Fields &f) {
  const int y = f.year;
  // A month out of range is treated as January, which keeps the index into kCum valid.
  const int m = f.month >= 1 && f.month <= 12 ? f.month : 1;
  // The start of the year plus the days gone by in it. 1 September 2004 is 731460 + 1 + 244 + 500
  // - 20 + 5 - 1 = 732189, and 732189 % 7 is 3, a Wednesday in g_days.
  return static_cast<long>(y) * 365 + f.day + kCum[leap(y) ? 1 : 0][m - 1] + (y - 1) / 4 - (y - 1) / 100 +
         (y - 1) / 400 - 1;
}

int put_digits(char *out, long v, int width) {
  char t[24];
  // The value is padded to at least width digits, and the copy below takes the last ones: 2004 at
  // width 2 gives "04". The sign is dropped.
  std::snprintf(t, sizeof t, "%0*ld", width, v < 0 ? -v : v);
  const int n = static_cast<int>(std::strlen(t));
  // The last width digits.
  std::memcpy(out, t + n - width, static_cast<size_t>(width));
  return width;
}

// A positive take cuts the name to that many characters, and pad fills with blanks up to a fixed
// width, so columns line up whatever the month or day.
int put_name(char *out, const char *name, int take, int pad, const Element &e) {
  int k = 0;
  const int n = static_cast<int>(std::strlen(name));
  const int m = take > 0 && take < n ? take : n;
  for (int i = 0; i < m; ++i) {
    const bool up = i == 0 ? e.upper1 : e.upper2;
    const unsigned char c = static_cast<unsigned char>(name[i]);
    out[k++] = static_cast<char>(up ? std::toupper(c) : std::tolower(c));
  }
  while (k < pad) out[k++] = ' ';
  return k;
}

const std::tm *current_tm(std::tm *buf) {
  // A set g_fake_now replaces the clock, which fixes the century chosen for two-digit years.
  if (qm::g_fake_now) return qm::g_fake_now;
  const std::time_t t = std::time(nullptr);
  return localtime_r(&t, buf);
}

}  // namespace

namespace qm {
const std::tm *g_fake_now = nullptr;
}

extern "C" int get_ddt_mask(void) {
  // The environment is read on the first call only; later changes to the variable have no effect
  // in this process.
  if (g_mask_len < 0) {
    const char *v = std::getenv("ZELTRA_DDT_MASK");
    if (v) {
      std::snprintf(g_mask, sizeof g_mask, "%.64s", v);
    } else {
      std::snprintf(g_mask, sizeof g_mask, "DD-MON-RR");
    }
    g_mask_len = static_cast<int>(std::strlen(g_mask));
  }
  return g_mask_len;
}

extern "C" const char *QCVDMASK(void) {
  get_ddt_mask();
  return g_mask;
}

extern "C" int QCVD2I4(const unsigned char *date, int len, int *seconds) {
  Fields f;
  unpack_date(date, len, &f);
  // A four-byte date has no time and gives 0 seconds.
  if (seconds) *seconds = len >= 7 ? f.hour * 3600 + f.minute * 60 + f.second : 0;
  return static_cast<int>(day_count(f));
}

extern "C" int QCVI42D(int days, int seconds, unsigned char *out) {
  long count = days < 0 ? 0 : days;
  // Dividing by 365 ignores leap days and so can land too late; the loops below correct it. For
  // 732189 it gives 2005, which starts at 732311, so y steps back to 2004, starting at 731945.
  // That leaves r = 244, the first of September.
  long y = count / 365;
  while (y > 0 && year_start(y) > count) --y;
  while (year_start(y + 1) <= count) ++y;
  int r = static_cast<int>(count - year_start(y));
  // Year 0 runs on the common row (its day count has 365 days).
  const int row = (y != 0 && leap(static_cast<int>(y))) ? 1 : 0;
  int m = 11;
  while (m > 0 && kCum[row][m] > r) --m;
  const int d = r - kCum[row][m] + 1;
  out[0] = static_cast<unsigned char>(y / 100 + 100);
  out[1] = static_cast<unsigned char>(y % 100 + 100);
  out[2] = static_cast<unsigned char>(m + 1);
  out[3] = static_cast<unsigned char>(d);
  // Negative seconds ask for the short form, a date without a time.
  if (seconds < 0) return 4;
  out[4] = static_cast<unsigned char>(seconds / 3600 + 1);
  out[5] = static_cast<unsigned char>(seconds % 3600 / 60 + 1);
  out[6] = static_cast<unsigned char>(seconds % 60 + 1);
  return 7;
}

// The result is the day count plus the seconds as a fraction of 86400, so noon adds 0.5. At
// midnight the division is skipped and the number is a whole one.
extern "C" int QCVD2N(const unsigned char *date, int len, unsigned char *out) {
  int secs;
  const int days = QCVD2I4(date, len, &secs);
  unsigned char a[QNUM_BUFLEN];
  unsigned char b[QNUM_BUFLEN];
  unsigned char c[QNUM_BUFLEN];
  const int la = QCVI42N(days, a);
  if (secs == 0) {
    std::memcpy(out, a, static_cast<size_t>(la));
    return la;
  }
  const int lb = QCVI42N(secs, b);
  const int lc = QCVI42N(86400, c);
  unsigned char f[QNUM_BUFLEN];
  const int lf = QINDIV(b, lb, c, lc, f);
  return QINADD(a, la, f, lf, out);
}

extern "C" int QCVN2D(const unsigned char *num, int len, unsigned char *out) {
  int flag;
  // The conversion cuts off the fraction, so subtracting the whole days below leaves just the time
  // of day.
  const int days = QCVN2I4(num, len, &flag);
  unsigned char whole[QNUM_BUFLEN];
  unsigned char frac[QNUM_BUFLEN];
  const int lw = QCVI42N(days, whole);
  const int lf = QINSUB(num, len, whole, lw, frac);
  unsigned char c[QNUM_BUFLEN];
  const int lc = QCVI42N(86400, c);
  unsigned char s[QNUM_BUFLEN];
  const int ls = QINMUL(frac, lf, c, lc, s);
  // Rounded to whole seconds.
  QNUMDIG d;
  int n = QINUNPK(s, ls, &d, 1);
  // Division by 86400 is rarely exact, so the product can fall just short of a whole second;
  // cutting it off would lose that second.
  n = QINROUND(&d, n, 0);
  unsigned char r[QNUM_BUFLEN];
  const int lr = QINPACK(&d, n, 1, r);
  int secs = QCVN2I4(r, lr, &flag);
  if (secs < 0) secs = 0;
  // A fraction that rounds up to a full day is held at 23:59:59, and the date does not move on.
  if (secs >= 86400) secs = 86399;
  return QCVI42D(days, secs, out);
}

namespace {

// Formats into at most room bytes: the length, or -1 when the result
// would pass room (nothing is written past it). A mask may come from a
// statement and a name from the names file, so the result is bounded by
// neither: every piece is formatted into a local buffer and copied only
// when it fits.
int format_date(const unsigned char *date, int len, const char *mask, int masklen, char *dest, int room) {
  // Without a date the sample is formatted.
  if (!date) {
    date = kSample;
    len = 7;
  }
  if (masklen <= 0) {
    // This call fills g_mask, so it has to come before the mask is used.
    masklen = get_ddt_mask();
    mask = g_mask;
  }
  Fields f;
  unpack_date(date, len, &f);
  const long count = day_count(f);
  Fields jan = f;
  jan.month = 1;
  jan.day = 1;
  // The difference to 1 January of the same year, plus one so that 1 January is day 1.
  const long yday = count - day_count(jan) + 1;
  int total = 0;
  // The longest piece: a name (128 bytes) or its padding, or a number,
  // and the two letters of "TH"; a quoted text is copied piecewise.
  char piece[160];
  for (int i = 0; i < masklen;) {
    const Element e = scan_mask(mask + i, masklen - i);
    long last = -1;  // the last number written, for "TH"
    char *out = piece;
    int k = 0;
    switch (e.kind) {
      case kLiteral:
        out[k++] = mask[i];
        break;
      case kQuoted: {
        const int skip = mask[i] == '"' ? 0 : 2;
        for (int j = i + skip + 1; j < i + e.len; ++j) {
          // Quoted text can be longer than the local buffer, so it is flushed every 128
          // characters, after the same room test as at the end of the loop.
          if (k == 128) {
            if (total + k > room) return -1;
            std::memcpy(dest + total, piece, static_cast<size_t>(k));
            total += k;
            k = 0;
          }
          if (mask[j] == '"') {
            if (j + 1 < i + e.len && mask[j + 1] == '"') {
              out[k++] = '"';
              ++j;
            }
            continue;
          }
          out[k++] = mask[j];
        }
        break;
      }
      case kYear:
      case kRR:
        k += put_digits(out + k, f.year, e.width);
        last = f.year;
        break;
      case kYearComma: {
        char t[8];
        // Four digits are made first and split after the first one, so 2004 becomes 2,004.
        put_digits(t, f.year, 4);
        out[k++] = t[0];
        out[k++] = ',';
        std::memcpy(out + k, t + 1, 3);
        k += 3;
        last = f.year;
        break;
      }
      case kMM:
        k += put_digits(out + k, f.month, 2);
        last = f.month;
        break;
      case kMON:
      case kMONTH: {
        // A month byte out of range prints as January instead of indexing past the names.
        const int m = f.month >= 1 && f.month <= 12 ? f.month - 1 : 0;
        k += e.kind == kMON ? put_name(out + k, g_months[m], 3, 0, e)
                            : put_name(out + k, g_months[m], 0, g_month_longest, e);
        break;
      }
      case kD:
        // Day count 0 modulo 7 is a Sunday, so the number runs from 1 for Sunday to 7 for
        // Saturday.
        last = count % 7 + 1;
        k += put_digits(out + k, last, 1);
        break;
      case kDD:
        k += put_digits(out + k, f.day, 2);
        last = f.day;
        break;
      case kDDD:
        k += put_digits(out + k, yday, 3);
        last = yday;
        break;
      case kDY:
      case kDAY: {
        const int wd = static_cast<int>(count % 7);
        k += e.kind == kDY ? put_name(out + k, g_days[wd], 3, 0, e)
                           : put_name(out + k, g_days[wd], 0, g_day_longest, e);
        break;
      }
      case kHH:
        k += put_digits(out + k, f.hour, 2);
        last = f.hour;
        break;
      case kHH12:
        last = f.hour > 12 ? f.hour - 12 : f.hour;
        k += put_digits(out + k, last, 2);
        break;
      case kMI:
        k += put_digits(out + k, f.minute, 2);
        last = f.minute;
        break;
      case kSS:
        k += put_digits(out + k, f.second, 2);
        last = f.second;
        break;
      case kSSSSS:
        last = f.hour * 3600 + f.minute * 60 + f.second;
        k += put_digits(out + k, last, 5);
        break;
      case kUU:
        for (int j = 0; j < e.width; ++j) out[k++] = static_cast<char>('0' + f.frac[j]);
        last = f.frac[e.width - 1];
        break;
      case kQ:
        // Months 1 to 3 give quarter 1; September gives 8 / 3 + 1 = 3.
        last = (f.month - 1) / 3 + 1;
        k += put_digits(out + k, last, 1);
        break;
      case kW:
        last = f.day / 7 + 1;
        k += put_digits(out + k, last, 1);
        break;
      case kWW:
        last = yday / 7 + 1;
        k += put_digits(out + k, last, 2);
        break;
      case kJ:
        last = count + QDATE_JULIAN;
        k += std::sprintf(out + k, "%7ld", last);
        break;
      case kAMPM: {
        const bool pm = f.hour >= 12;
        const char a = pm ? 'P' : 'A';
        const char mch = 'M';
        // The case of the element's first letter sets both letters, so "am" prints pm and "AM"
        // prints PM.
        auto c = [&](char ch) { return e.upper1 ? ch : static_cast<char>(std::tolower(ch)); };
        out[k++] = c(a);
        if (e.points) out[k++] = '.';
        out[k++] = c(mch);
        if (e.points) out[k++] = '.';
        break;
      }
    }
    // Elements that print text leave last at -1, so a TH after them adds nothing.
    if (e.th && last >= 0) {
      const char *s = kOrdinal[last % 10];
      out[k++] = e.upper1 ? static_cast<char>(std::toupper(s[0])) : s[0];
      out[k++] = e.upper1 ? static_cast<char>(std::toupper(s[1])) : s[1];
    }
    i += e.len;
    // The test comes before the copy, so a failure leaves whole earlier pieces in dest and nothing
    // beyond room.
    if (total + k > room) return -1;
    std::memcpy(dest + total, piece, static_cast<size_t>(k));
    total += k;
  }
  return total;
}

}  // namespace

// No limit is applied here, so out must be large enough for the mask and the loaded names. The
// result has no terminator; the length is returned.
extern "C" int QCVD2S(const unsigned char *date, int len, const char *mask, int masklen, char *out) {
  return format_date(date, len, mask, masklen, out, INT_MAX);
}

extern "C" int QCVD2SB(const unsigned char *date, int len, const char *mask, int masklen, char *out, int room) {
  return format_date(date, len, mask, masklen, out, room < 0 ? 0 : room);
}

// kind is the size of the date wanted: 4, 7 or 10 bytes. Returns the size written, or 0 when the
// mask or the text does not fit, in which case out is untouched because it is filled only after
// the last check.
extern "C" int QCVS2D(unsigned char *out, int kind, const char *mask, int masklen, const char *text, int textlen) {
  if (kind != 4 && kind != 7 && kind != 10) return 0;
  if (masklen <= 0) {
    masklen = get_ddt_mask();
    mask = g_mask;
  }
  int century = 0;
  // Parts that the mask does not mention keep these defaults: the first of January, at midnight.
  int year = 1;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int frac[6] = {0};
  bool have_frac = false;
  bool month_read = false;
  int ddd = 0;
  int hour_read = -1;
  int t = 0;
  auto read_num = [&](int width, int *v) {
    const int left = textlen - t;
    // Fewer digits than width are accepted, so "1-SEP-2004" fits DD-MON-YYYY. QCVS2IB also takes a
    // minus sign, which is why the callers test the lower bound too.
    const int n = QCVS2IB(text + t, width < left ? width : left, v);
    if (n <= 0) return false;
    t += n;
    return true;
  };
  for (int i = 0; i < masklen;) {
    const Element e = scan_mask(mask + i, masklen - i);
    // Suffixed elements can be formatted but not parsed.
    if (e.th || e.sp) return 0;
    if (t >= textlen) return 0;  // the text ended before the mask
    int v = 0;
    switch (e.kind) {
      case kLiteral:
        if (text[t] != mask[i]) return 0;
        ++t;
        break;
      case kQuoted: {
        const int skip = mask[i] == '"' ? 0 : 2;
        for (int j = i + skip + 1; j < i + e.len; ++j) {
          char c = mask[j];
          if (c == '"') {
            if (j + 1 < i + e.len && mask[j + 1] == '"') {
              ++j;
            } else {
              continue;
            }
          }
          if (t >= textlen || text[t] != c) return 0;
          ++t;
        }
        break;
      }
      case kYear:
      case kRR: {
        // Of the plain year elements only YYYY and YY can be parsed.
        if (e.kind == kYear && e.width != 4 && e.width != 2) return 0;
        if (!read_num(e.kind == kYear ? e.width : 2, &v) || v < 0) return 0;
        if (e.kind == kYear && e.width == 4) {
          century = v / 100;
          year = v % 100;
          break;
        }
        if (v >= 100) {
          century = v / 100;
          year = v % 100;
          break;
        }
        std::tm buf;
        // A two-digit year takes its century from the current date, so the result depends on when
        // the text is parsed.
        const std::tm *now = current_tm(&buf);
        const int cy = now->tm_year + 1900;
        century = cy / 100;
        year = v;
        if (e.kind == kRR) {
          const int yy = cy % 100;
          // RR picks the century by halves: in 2004, 98 becomes 1998 and 30 becomes 2030, while in
          // 2060 a 10 becomes 2110. YY stays in the current century.
          if (yy < 50 && v >= 50) --century;
          if (yy >= 50 && v < 50) ++century;
        }
        break;
      }
      case kMM:
        if (!read_num(2, &v) || v < 1 || v > 12) return 0;
        month = v;
        month_read = true;
        break;
      case kMON: {
        if (textlen - t < 3) return 0;
        int m = 0;
        for (; m < 12; ++m) {
          bool ok = true;
          // The first three letters are compared with the loaded names in either case; when two
          // names share them, the earlier month is taken.
          for (int j = 0; j < 3 && ok; ++j)
            ok = std::toupper(static_cast<unsigned char>(text[t + j])) ==
                 std::toupper(static_cast<unsigned char>(g_months[m][j]));
          if (ok) break;
        }
        if (m == 12) return 0;
        month = m + 1;
        month_read = true;
        t += 3;
        break;
      }
      case kDD:
        if (!read_num(2, &v) || v < 1 || v > 31) return 0;
        day = v;
        break;
      case kDDD:
        // A day of the year after a month would contradict it, so the text is refused.
        if (month_read) return 0;
        if (!read_num(3, &v) || v < 1 || v > 366) return 0;
        ddd = v;
        break;
      case kHH:
        if (!read_num(2, &v) || v < 0 || v > 23) return 0;
        hour = hour_read = v;
        break;
      case kHH12:
        if (!read_num(2, &v) || v < 0 || v > 12) return 0;
        hour = hour_read = v;
        break;
      case kMI:
        if (!read_num(2, &v) || v < 0 || v > 59) return 0;
        minute = v;
        break;
      case kSS:
        if (!read_num(2, &v) || v < 0 || v > 59) return 0;
        second = v;
        break;
      case kUU:
        // Unlike the other numbers, a fraction needs exactly as many digits as the element has
        // letters. The rest are set to zero.
        if (textlen - t < e.width) return 0;
        for (int j = 0; j < e.width; ++j) {
          const char c = text[t + j];
          if (c < '0' || c > '9') return 0;
          frac[j] = c - '0';
        }
        for (int j = e.width; j < 6; ++j) frac[j] = 0;
        t += e.width;
        have_frac = true;
        break;
      case kAMPM: {
        if (textlen - t < 2) return 0;
        const int a = std::toupper(static_cast<unsigned char>(text[t]));
        const int m = std::toupper(static_cast<unsigned char>(text[t + 1]));
        if ((a != 'A' && a != 'P') || m != 'M') return 0;
        // The marker works on the hour read so far, so it belongs after the hour in the mask: 3
        // followed by PM gives 15.
        const int h = hour_read < 0 ? 0 : hour_read;
        if (h > 11) return 0;
        if (a == 'P') hour = h + 12;
        t += 2;
        break;
      }
      default:
        return 0;  // formatting-only elements
    }
    i += e.len;
  }
  // Text left over after the mask is an error.
  if (t != textlen) return 0;
  const int y = century * 100 + year;
  // This waits until the whole mask is read because the year, which decides on 29 February, may
  // come after the day number. Up to 31 no table is needed, as the day lies in January.
  if (ddd > 31) {
    const int row = leap(y) ? 1 : 0;
    if (ddd > (row ? 366 : 365)) return 0;
    // Finds the last month with fewer than ddd days before it. In 2004 day 60 skips March, which
    // has exactly 60 before it, and takes February: 60 - 31 = 29.
    int m = 11;
    while (m > 0 && kCum[row][m] >= ddd) --m;
    month = m + 1;
    day = ddd - kCum[row][m];
  } else if (ddd > 0) {
    day = ddd;
  }
  // The day is checked last, since month and year may stand after it in the mask.
  if (day > kMonthDays[month - 1] || (month == 2 && day == 29 && !leap(y))) return 0;
  out[0] = static_cast<unsigned char>(century + 100);
  out[1] = static_cast<unsigned char>(year + 100);
  out[2] = static_cast<unsigned char>(month);
  out[3] = static_cast<unsigned char>(day);
  if (kind == 4) return 4;
  out[4] = static_cast<unsigned char>(hour + 1);
  out[5] = static_cast<unsigned char>(minute + 1);
  out[6] = static_cast<unsigned char>(second + 1);
  // A ten-byte result is given only when the mask had a fraction; otherwise the caller gets 7
  // bytes.
  if (kind == 7 || !have_frac) return 7;
  for (int j = 0; j < 3; ++j) out[7 + j] = static_cast<unsigned char>(frac[2 * j] * 10 + frac[2 * j + 1]);
  return 10;
}

// The file holds one name a line: twelve months from January, then seven days from Sunday. Returns
// 1 only when the full nineteen were read.
extern "C" int QCVDINI(const char *path) {
  FILE *f = path ? std::fopen(path, "r") : nullptr;
  if (!f) return 0;
  // Room for 128 characters, the newline and the terminator.
  char line[130];
  int loaded = 0;
  int mlong = 0;
  int dlong = 0;
  while (loaded < 19 && std::fgets(line, sizeof line, f)) {
    size_t n = std::strlen(line);
    if (n > 128) n = 128;
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) --n;
    line[n] = '\0';
    // A name needs at least three characters, because MON parsing compares that many; a shorter
    // line ends the loading.
    if (n <= 2) break;
    if (loaded < 12) {
      std::memcpy(g_months[loaded], line, n + 1);
      if (static_cast<int>(n) > mlong) mlong = static_cast<int>(n);
    } else {
      std::memcpy(g_days[loaded - 12], line, n + 1);
      if (static_cast<int>(n) > dlong) dlong = static_cast<int>(n);
    }
    ++loaded;
  }
  std::fclose(f);
  // The pad widths change only when a group was replaced in full. Names read before an early end
  // stay in place.
  if (loaded >= 12) g_month_longest = mlong;
  if (loaded == 19) g_day_longest = dlong;
  return loaded == 19 ? 1 : 0;
}
