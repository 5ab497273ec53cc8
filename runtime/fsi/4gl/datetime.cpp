// Conversion between a COBOL date field and a date-time record by a date
// format: each run of letters is a part of the date (year, month, day, day
// of the year, Julian day, time, decade character) written as digits.
#include <stdio.h>
#include <string.h>

#include "kelmo/calendar.h"
#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "runtime/convert/convert.h"
#include "runtime/fsi/4gl/a4support.h"
#include "runtime/internal/cvtinfo.h"

namespace {

constexpr int kMaxFormat = 18;

struct Run {
  char letter;
  int length;
};

struct Format {
  char text[kMaxFormat + 1];
  Run runs[kMaxFormat];
  int n_runs = 0;
  bool reverse = false, decade = false;
  bool year = false, month = false, day = false, time[4] = {};
};

void split(Format &f, const char *text) {
  snprintf(f.text, sizeof f.text, "%s", text);
  f.n_runs = 0;
  for (const char *p = f.text; *p;) {
    const char c = *p;
    int n = 0;
    while (p[n] == c) ++n;
    f.runs[f.n_runs++] = {c, n};
    p += n;
    switch (c) {
      case 'R': f.reverse = true; [[fallthrough]];
      case 'F': f.decade = true; break;
      case 'Y': f.year = true; break;
      case 'M': f.month = true; break;
      case 'D': f.day = true; break;
      case 'E': f.month = f.day = true; break;
      case 'J': f.year = f.month = f.day = true; break;
      case 'H': f.time[0] = true; break;
      case 'N': f.time[1] = true; break;
      case 'S': f.time[2] = true; break;
      case 'T': f.time[3] = true; break;
    }
  }
}

long power10(int n) {
  long p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int days_in_month(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : kDays[m - 1];
}

bool valid(const DateTimeRecord &r, const Format &f) {
  if (f.year && (r.year < 0 || r.year > 9999)) return false;
  if (f.month && (r.month < 1 || r.month > 12)) return false;
  if (f.day && (r.day < 1 || r.day > 31)) return false;
  if (f.time[0] && r.hour >= 24) return false;
  if (f.time[1] && r.minute >= 60) return false;
  if (f.time[2] && r.second >= 60) return false;
  if (f.time[3] && r.hundredths >= 100) return false;
  if (f.month && f.day && r.day > days_in_month(r.year, r.month)) return false;
  return true;
}

long yyyymmdd(const DateTimeRecord &r) { return r.year * 10000L + r.month * 100L + r.day; }

// The Julian day number of 4GL_JULIAN_BASE_DATE, or -1 when it is no date.
long julian_base() {
  static long last_setting = 0, last_julian = 0;
  const long base = ACGetValueLong("4GL_JULIAN_BASE_DATE", 0);
  if (base == 0) return 0;
  if (base != last_setting) {
    if (!AValidDate(base)) return -1;
    last_setting = base;
    last_julian = os_jul_date(base);
  }
  return last_julian;
}

// Moves between the field and a type-16 text of length bytes.
void move(ArgumentDescriptor *to, ArgumentDescriptor *from) { AconvertData(to, from, 1, &Adefault_cvt); }

ArgumentDescriptor text_item(char *text, int length) {
  ArgumentDescriptor a{};
  a.a_address = reinterpret_cast<unsigned char *>(text);
  a.a_size = length;
  a.a_type = 16;
  return a;
}

// Reads text by the runs of f into r. False at a character no run accepts
// or a Julian value out of range.
bool read_runs(const Format &f, const char *text, DateTimeRecord &r, long base, bool &two_digit_year) {
  const char *p = text;
  bool have_decade = false;
  for (int i = 0; i < f.n_runs; ++i) {
    const Run &run = f.runs[i];
    if (run.letter == 'F' || run.letter == 'R') {
      const int c = static_cast<unsigned char>(*p++);
      if (c < ' ' || c > 'I') {
        ATrace(0, 2, "A61 %s: %c", f.text, c);
        return false;
      }
      const int decade = run.letter == 'F' ? (c - 114 + 256) % 256 : ((-c - 9) % 256 + 256) % 256;
      r.year = static_cast<short>(decade * 10);
      have_decade = true;
      continue;
    }
    long v = 0;
    for (int k = 0; k < run.length; ++k, ++p) {
      if (*p >= '0' && *p <= '9') {
        v = v * 10 + (*p - '0');
      } else if (*p == ' ' && v == 0) {
      } else {
        ATrace(0, 2, "A61 %s: %c", f.text, *p ? *p : ' ');
        return false;
      }
    }
    if (f.reverse) v = power10(run.length) - 1 - v;
    switch (run.letter) {
      case 'Y':
        if (have_decade && run.length == 1) {
          r.year = static_cast<short>(r.year + v);
        } else {
          r.year = static_cast<short>(v % 100000);
          if (run.length == 2) two_digit_year = true;
        }
        break;
      case 'M': r.month = static_cast<unsigned char>(v % 256); break;
      case 'D': r.day = static_cast<unsigned char>(v % 256); break;
      case 'E': AGetMonthAndDay(&r, static_cast<int>(v)); break;
      case 'J':
        if (v > 5000000 || v == ACGetValueLong("4GL_JULIAN_NULL", 0)) return false;
        AJulianToDTR(&r, base + v);
        break;
      case 'H': r.hour = static_cast<unsigned char>(v % 256); break;
      case 'N': r.minute = static_cast<unsigned char>(v % 256); break;
      case 'S': r.second = static_cast<unsigned char>(v % 256); break;
      case 'T': r.hundredths = static_cast<unsigned char>(v % 256); break;
    }
    have_decade = false;
  }
  return true;
}

// The illegal date written into the record when illegal dates are allowed.
void illegal_date(const Format &f, DateTimeRecord &r, long illegal) {
  if (!ACGetValueTinyint("4GL_CONVERT_DATES", 0)) return;
  char digits[32];
  snprintf(digits, sizeof digits, "%ld", illegal);
  const int n = static_cast<int>(strlen(digits));
  Format use;
  if (n == static_cast<int>(strlen(f.text)) && !f.decade) {
    use = f;
  } else if (n == 6) {
    split(use, "YYMMDD");
  } else if (n == 8) {
    split(use, "YYYYMMDD");
  } else {
    ATrace(0, 2, "Invalid value for ILLEGAL-DATE-VALUE: %s", digits);
    return;
  }
  DateTimeRecord d{};
  bool two = false;
  if (read_runs(use, digits, d, julian_base() < 0 ? 0 : julian_base(), two)) r = d;
}

int to_field(ArgumentDescriptor *field, DateTimeRecord &r, const Format &f, long illegal, int allowed,
             long base) {
  const int length = static_cast<int>(strlen(f.text));
  char text[kMaxFormat + 1];
  memset(text, '0', static_cast<size_t>(length));
  ArgumentDescriptor t = text_item(text, length);
  move(field, &t);
  const bool zero_time = !r.hour && !r.minute && !r.second && !r.hundredths;
  if (yyyymmdd(r) == illegal && zero_time && ACGetValueTinyint("4GL_CONVERT_DATE_ZERO", 0)) {
    ATrace(-1, 2, "Leaving, date = invalid-date-value");
    return 1;
  }
  const bool ok = valid(r, f);
  if (!ok && !allowed) {
    ATrace(-1, 2, "A58 Leaving, invalid date");
    return 0;
  }
  char *p = text;
  for (int i = 0; i < f.n_runs; ++i) {
    const Run &run = f.runs[i];
    long v = 0;
    switch (run.letter) {
      case 'F': case 'R': {
        if (r.year < 1740 || r.year > 2159 || (run.letter == 'F' && f.reverse)) return 0;
        const int decade = r.year / 10;
        const int c = run.letter == 'F' ? (decade + 114) % 256 : ((-decade - 9) % 256 + 256) % 256;
        *p++ = static_cast<char>(c);
        continue;
      }
      case 'Y': v = r.year; break;
      case 'M': v = r.month; break;
      case 'D': v = r.day; break;
      case 'E': v = AGetDays(r.month, r.day) + (leap(r.year) && r.month > 2 ? 1 : 0); break;
      case 'J':
        v = ADTRToJulian(&r) - base;
        if (v == ACGetValueLong("4GL_JULIAN_NULL", 0)) return 0;
        break;
      case 'H': v = r.hour; break;
      case 'N': v = r.minute; break;
      case 'S': v = r.second; break;
      case 'T': v = r.hundredths; break;
    }
    const long m = power10(run.length);
    v = ((v % m) + m) % m;
    if (f.reverse) v = m - 1 - v;
    char digits[24];
    snprintf(digits, sizeof digits, "%0*ld", run.length, v);
    memcpy(p, digits, static_cast<size_t>(run.length));
    p += run.length;
  }
  move(field, &t);
  if (ok) return 1;
  illegal_date(f, r, illegal);
  return 0;
}

int from_field(ArgumentDescriptor *field, DateTimeRecord &r, const Format &f, long illegal, int allowed,
               long base, bool window) {
  const int length = static_cast<int>(strlen(f.text));
  char text[kMaxFormat + 1] = {};
  ArgumentDescriptor t = text_item(text, length);
  move(&t, field);
  // A shorter text (a number without its leading zeros) fills the format's
  // last parts.
  int significant = 0;
  for (int i = 0; i < length; ++i)
    if (text[i] != ' ' || f.text[i] == 'F' || f.text[i] == 'R') ++significant;
  Format laid;
  split(laid, f.text + (length - significant));
  laid.reverse = f.reverse;
  r = DateTimeRecord{};
  if (!f.year && !f.month && !f.day && illegal >= 0) {
    r.year = static_cast<short>(illegal / 10000);
    r.month = static_cast<unsigned char>(illegal / 100 % 100);
    r.day = static_cast<unsigned char>(illegal % 100);
  }
  bool two_digit = false;
  if (!read_runs(laid, text, r, base, two_digit)) return 0;
  bool has_e = false;
  for (int i = 0; i < laid.n_runs; ++i) has_e |= laid.runs[i].letter == 'E';
  if (has_e && leap(r.year) && r.month > 2) ASubtractOneDay(&r);
  if (illegal == -1) {
    if (!f.year) r.year = 0;
    if (!f.month) r.month = 1;
    if (!f.day) r.day = 1;
    if (!f.time[0]) r.hour = 12;
    if (!f.time[1]) r.minute = 0;
    if (!f.time[2]) r.second = 0;
    if (!f.time[3]) r.hundredths = 0;
  }
  int ys = 0;
  for (const char *p = f.text; *p; ++p) ys += *p == 'Y';
  if ((window || ys == 2 || two_digit) && r.month != 0 && r.year < 100) {
    int cutoff = ACGetValueShort("4GL_2000_CUTOFF", 0);
    if (cutoff >= 100) cutoff = 20;
    r.year = static_cast<short>(r.year < cutoff ? 2000 + r.year : 1900 + r.year);
  }
  if (valid(r, f)) return 1;
  ATrace(0, 2, "A58 invalid date");
  if (!allowed) {
    r = DateTimeRecord{};
    return 0;
  }
  illegal_date(f, r, illegal);
  return 0;
}

}  // namespace

extern "C" COBEXEC_API int A4ConvertDateTime(ArgumentDescriptor *field, DateTimeRecord *record,
                                             const char *format, int direction, long illegal_value,
                                             int illegal_allowed) {
  ATrace(1, 2, "A52 A4ConvertDateTime('%s', %d)", format ? format : "", direction);
  if (!field || !record) return 0;
  bool window = false;
  if (!format || !*format) {
    if (field->a_digits == 6) {
      format = "YYMMDD";
      window = true;
    } else if (field->a_digits == 8) {
      format = "YYYYMMDD";
      window = ACGetValueBool("4GL_8_DIGIT_CUTOFF", 0) != 0;
    } else {
      ATrace(-1, 2, "A53 Leaving, no usable format");
      return 0;
    }
  }
  if (strlen(format) > kMaxFormat || !A4ValidDateFormat(format)) {
    ATrace(-1, 2, "A53 Leaving, no usable format");
    return 0;
  }
  const long base = julian_base();
  if (base < 0) {
    ATrace(-1, 2, "A58 Leaving, invalid 4GL_JULIAN_BASE_DATE");
    return 0;
  }
  Format f;
  split(f, format);
  const int r = direction == 2 ? to_field(field, *record, f, illegal_value, illegal_allowed, base)
                               : from_field(field, *record, f, illegal_value, illegal_allowed, base, window);
  ATrace(-1, 2, "A2 Leaving, %d", r);
  return r;
}
