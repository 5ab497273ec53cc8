// What the record API's date, time and timestamp units share: the calendar
// arithmetic, the regular-expression search of a text, and the copy of a
// result text into the caller's buffer.
#ifndef VEXEL_INTERNAL_VXDBDT_H
#define VEXEL_INTERNAL_VXDBDT_H

#include "vexel/vxdbdate.h"
#include "vexel/vxdbstdr.h"

#include <cstdint>
#include <string>

namespace vxdbdt {

// Largest day number that unpacks (15 August 117589).
constexpr int64_t kMaxDay = 42327756;
constexpr int32_t kMaxYear = 117588;
// Day number of 30 December 1899, the timestamps' zero.
constexpr int64_t kDateTimeBase = 72988;

// Day number of a date of the proleptic Gregorian calendar (any values).
int64_t day_number(int64_t year, int64_t month, int64_t day);
// The date of a day number.
void civil(int64_t daynum, int32_t *year, int32_t *month, int32_t *day);

// Copies text and its terminator when they fit in size, else ARGSMALL.
VXDBRET put_text(const std::string &text, char *out, int32_t size);

// A compiled search of one text: the group texts stay in the handle.
class Search {
 public:
  Search() : h_(vxdb_regnew()) {}
  ~Search() { vxdb_regfree(h_); }
  Search(const Search &) = delete;
  Search &operator=(const Search &) = delete;
  bool ok() const { return h_ != nullptr; }
  // RXERR number of the compile.
  int32_t compile(const char *pattern) { return vxdb_regcomp(h_, pattern); }
  bool match(const char *text) { return vxdb_regexec(h_, text) == 0; }
  // A group's text, "" when it matched nothing.
  std::string text(int group) const;
  // A group's base-10 value, 0 when it matched nothing; saturates.
  int32_t number(int group) const;

 private:
  regexp *h_;
};

// Base-10 value of count characters from index (stops at a non-digit).
int32_t digits_at(const std::string &text, size_t index, size_t count);

// Widens a two-digit year: below 40 to 20xx, else 19xx.
inline int32_t widen_year(int32_t year) {
  if (year >= 100) return year;
  return year < 40 ? 2000 + year : 1900 + year;
}

// The date groups of a text searched with a date layout's pattern (groups
// 1 to 3, or 1 for the unseparated layouts), two-digit years widened.
VXDBRET date_groups(const Search &s, int type, int32_t *y, int32_t *m, int32_t *d);

// The time groups from group first on, by time layout. pm_rule: 0 as the
// time parser (PM adds 12 unless the hour is 12, AM makes 12 into 0), 1 as
// the timestamp parser (PM adds 12 to hours up to 11, 12 without PM is 0).
VXDBRET time_groups(const Search &s, int type, int first, int pm_rule, int32_t *h,
                    int32_t *mi, int32_t *sec, int32_t *ms);

// The current local time in whole seconds (null parts skipped);
// VXDBRET_INVTIME when the conversion fails.
VXDBRET sys_time(int32_t *y, int32_t *mo, int32_t *d, int32_t *h, int32_t *mi, int32_t *s);

}  // namespace vxdbdt

#endif
