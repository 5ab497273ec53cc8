// Shared pieces of the value services: their codes, the calendar helpers,
// the exact-numeric helpers, the 64-bit integer class and the number
// readers and printers that the conversions use.
#pragma once

#include <stdint.h>

#include "vxsql/sqltypes.h"

namespace vxsql {

// Three of these codes have the same number in vxsql_api.h under another name: -20001
// (kApiNoMemory), -20008 (kApiBadType) and -20052 (kApiNoFit). Change them in both places or the
// two sets drift apart.
constexpr int kErrNoMemory = -20001;
constexpr int kErrTypes = -20008;
constexpr int kErrPrecision = -20012;
constexpr int kErrScale = -20013;
constexpr int kErrOverflow = -20052;
constexpr int kErrRange = -20128;
constexpr int kErrTruncated = -20129;
constexpr int kErrDateValue = -20229;
constexpr int kErrDateString = -20230;
constexpr int kErrNumStrings = -20231;
constexpr int kErrNumString = -20232;
constexpr int kErrTimeValue = -20233;
constexpr int kErrTimeString = -20234;
constexpr int kErrDivZero = -20236;
constexpr int kErrFormat = -20238;

// Calendar.
bool is_leap_year(int year);
int days_in_month(int year, int month);
bool valid_date(int year, int month, int day);
tpe_date_t unpack_date(uint32_t word);
uint32_t pack_date(const tpe_date_t &date);
int day_number(const tpe_date_t &date, int *out);
int date_of_day(int day_number, tpe_date_t *out);
const char *day_name(int dow);
int day_of_year(const tpe_date_t &date);

// Exact numerics.
int normalize(tpe_num_t *num);
int neg_num(const tpe_num_t *num, tpe_num_t *out);
bool num_is_zero(const tpe_num_t &num);
void num_zero(tpe_num_t *num);

// A 64-bit signed integer with checked arithmetic.
class big_t {
 public:
  big_t() = default;
  // Both integer widths have a converting constructor, so either converts silently. A lone double
  // matches the two equally well and does not compile; it has to go through the form that takes a
  // status.
  big_t(int64_t v) : value_(v) {}  // NOLINT: converts like the integer it holds
  big_t(int32_t v) : value_(v) {}  // NOLINT
  // Cannot fail, but it still writes 0 through status, so the pointer must not be null.
  big_t(int64_t v, int *status) : value_(v) { *status = 0; }
  big_t(double v, int *status);
  // The member initialisers run first, so value_ and word_order_ are both 0 when indata starts.
  explicit big_t(const tpe_bigint_t &b) { indata(b); }
  big_t(const tpe_num_t &num, int *status);
  big_t(const char *text, int *status);
  // Replaces the number and leaves word_order_ as it was. An int32_t on the right converts equally
  // well to int64_t and to double, so cast it to int64_t first.
  big_t &operator=(int64_t v) {
    value_ = v;
    return *this;
  }
  big_t &operator=(double v);
  int add(const big_t &a, const big_t &b);
  int sub(const big_t &a, const big_t &b);
  int mul(const big_t &a, const big_t &b);
  int add_int(int32_t n);
  int div(const big_t &a, const big_t &b);
  int mod(const big_t &a, const big_t &b);
  // Compares instead of subtracting, because a difference such as INT64_MIN - 1 would overflow.
  // For example 5 against 7 gives -1, and equal values give 0.
  int compare(const big_t &b) const { return value_ < b.value_ ? -1 : value_ > b.value_ ? 1 : 0; }
  int64_t getvalue() const { return value_; }
  // Being implicit, this lets a + b compile as plain int64_t arithmetic, without the status that
  // add, sub and mul return.
  operator int64_t() const { return value_; }  // NOLINT
  // Explicit, so that mixed expressions have only the int64_t conversion to choose. Beyond 2^53
  // the result is rounded: 9007199254740993 becomes 9007199254740992.
  explicit operator double() const { return static_cast<double>(value_); }
  int casttolong(int32_t *out) const;
  int casttounistr(char *buffer, int size) const;
  void indata(const tpe_bigint_t &b);
  int outdata(tpe_bigint_t *b) const;
  void assignmb(int32_t high);
  void assignlb(uint32_t low);
  int32_t getmb() const;
  uint32_t getlb() const;
  // Keeps the low 8 bits with no range check: 300 gives 44.
  int8_t get_first_i8() const { return static_cast<int8_t>(value_); }
  // Keeps the low 16 bits in the same way: 70000 gives 4464.
  int16_t get_first_i16() const { return static_cast<int16_t>(value_); }
  int32_t get_first_i32() const { return static_cast<int32_t>(value_); }

 private:
  int64_t value_ = 0;
  uint8_t word_order_ = 0;
};

// Has no status argument, unlike the big_t constructor that reads text.
big_t atobig_t(const char *text);

// Number text forms.
int convtonum(int source_type, int source_length, const void *source, const char *format, int limit,
              tpe_num_t *out);
int tinyint_to_string(int8_t value, int size, char *buffer, int *digits);
int shortint_to_string(int16_t value, int size, char *buffer, int *digits);
int longint_to_string(int32_t value, int size, char *buffer, int *digits);
int get_ndigits(int32_t value);
int float_to_string(int size, char *buffer, int *sign, int *decpt, int *written, double x);
int double_to_string(int size, char *buffer, int *sign, int *decpt, int *written, double x);

// Conversion helpers.
int validate_numstr(const char *text);
int validate_numunistr(const char *text);
int validate_intstr(const char *text);
int validate_intunistr(const char *text);
char *eliminatebks(char *text);
char *eliminateunibks(char *text);
const char *eliminateleadunibks(const char *text);

// Date and time text forms.
int get_format_token(const char *format, int *element_length, int *width);
int get_month(const char *text);
int get_unimonth(const char *text);
int is_ampm(const char *text, int *pm);
int validate_datestr(const char *text);
int validate_unidatestr(const char *text);
int validate_unitimestr(const char *text);
int read_date(const char *text, const char *format, tpe_date_t *out);
int read_time(const char *text, const char *format, tpe_time_t *out);
int read_timestamp(const char *text, const char *format, tpe_timestamp_t *out);

}  // namespace vxsql
