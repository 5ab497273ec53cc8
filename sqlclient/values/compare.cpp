// Ordering two SQL values of the same type.
#include <string.h>
#include <strings.h>

#include <cmath>

#include "sqlclient/internal/values.h"
#include "vxsql/sqlvalues.h"

using namespace vxsql;

namespace {

int sign_of(long long d) { return d < 0 ? -1 : d > 0 ? 1 : 0; }

template <typename T>
T get(const void *p) {
  T v;
  memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace

extern "C" {

int zm_cmp_char_pvt(int length1, const char *text1, int length2, const char *text2, sql_dbcase_t case_mode,
                    int *result) {
  const int common = length1 < length2 ? length1 : length2;
  if (common > 0) {
    const int c = case_mode == 1 ? strncasecmp(text1, text2, static_cast<size_t>(common))
                                 : strncmp(text1, text2, static_cast<size_t>(common));
    if (c != 0) {
      *result = c < 0 ? -1 : 1;
      return 0;
    }
  }
  if (length1 == length2) {
    *result = 0;
    return 0;
  }
  const bool first_longer = length1 > length2;
  const char *tail = first_longer ? text1 : text2;
  const int longer = first_longer ? length1 : length2;
  for (int i = common < 0 ? 0 : common; i < longer; ++i) {
    if (tail[i] != ' ') {
      const int n = longer - i;
      *result = first_longer ? n : -n;
      return 0;
    }
  }
  *result = 0;
  return 0;
}

int zm_cmp_char(int length1, const char *text1, int length2, const char *text2, int *result) {
  return zm_cmp_char_pvt(length1, text1, length2, text2, 0, result);
}

int zm_cmp_num(int, const tpe_num_t *a, int, const tpe_num_t *b, int *result) {
  const bool za = num_is_zero(*a), zb = num_is_zero(*b);
  if (za && zb) {
    *result = 0;
    return 0;
  }
  if (za || zb) {
    const tpe_num_t &other = za ? *b : *a;
    const int s = (other.data[0] & 0x80) ? 1 : -1;
    *result = za ? -s : s;
    return 0;
  }
  if (a->data[0] != b->data[0]) {
    *result = a->data[0] < b->data[0] ? -1 : 1;
    return 0;
  }
  int la = a->length > 17 ? 17 : a->length, lb = b->length > 17 ? 17 : b->length;
  const int n = (la > lb ? la : lb) - 1;
  for (int i = 1; i <= n && i < 18; ++i) {
    const unsigned x = i < la ? a->data[i] : 0, y = i < lb ? b->data[i] : 0;
    if (x != y) {
      *result = x < y ? -1 : 1;
      return 0;
    }
  }
  *result = 0;
  return 0;
}

int zm_cmp_big(const tpe_bigint_t *a, const tpe_bigint_t *b, int *result) {
  *result = big_t(*a).compare(big_t(*b));
  return 0;
}

int zm_cmp_date(const tpe_date_t *a, const tpe_date_t *b, int *result) {
  long long d = a->year - b->year;
  if (!d) d = a->month - b->month;
  if (!d) d = a->day - b->day;
  *result = sign_of(d);
  return 0;
}

int zm_cmp_time(const tpe_time_t *a, const tpe_time_t *b, int *result) {
  long long d = a->hour - b->hour;
  if (!d) d = a->minute - b->minute;
  if (!d) d = a->second - b->second;
  if (!d) d = a->millisecond - b->millisecond;
  *result = sign_of(d);
  return 0;
}

int zm_cmp_timestamp(const tpe_timestamp_t *a, const tpe_timestamp_t *b, int *result) {
  long long d = a->year - b->year;
  if (!d) d = a->month - b->month;
  if (!d) d = a->day - b->day;
  if (!d) d = a->hour - b->hour;
  if (!d) d = a->minute - b->minute;
  if (!d) d = a->second - b->second;
  if (!d) d = a->millisecond - b->millisecond;
  *result = sign_of(d);
  return 0;
}

int zm_cmp_binary(const tpe_binary_t *a, const tpe_binary_t *b, int *result) {
  const unsigned la = a->length, lb = b->length;
  const unsigned common = la < lb ? la : lb;
  for (unsigned i = 0; i < common; ++i) {
    if (a->data[i] != b->data[i]) {
      *result = a->data[i] < b->data[i] ? -1 : 1;
      return 0;
    }
  }
  const tpe_binary_t *longer = la > lb ? a : b;
  const unsigned n = la > lb ? la : lb;
  for (unsigned i = common; i < n; ++i) {
    if (longer->data[i] != 0x20) {
      *result = la > lb ? 1 : -1;
      return 0;
    }
  }
  *result = 0;
  return 0;
}

int zm_compare_data(int type, int length1, const void *v1, int length2, const void *v2, sql_dbcase_t case_mode,
                    int *result) {
  if (!v1 || !v2 || !result) return -1;
  switch (static_cast<int16_t>(type & 0xFFFF)) {
    case TPE_CHARACTER:
    case TPE_VARCHAR:
      return zm_cmp_char_pvt(length1, static_cast<const char *>(v1), length2, static_cast<const char *>(v2),
                             case_mode, result);
    case TPE_NUMERIC:
    case TPE_MONEY: {
      const tpe_num_t a = get<tpe_num_t>(v1), b = get<tpe_num_t>(v2);
      return zm_cmp_num(length1, &a, length2, &b, result);
    }
    case TPE_SMALLINT: *result = sign_of(get<int16_t>(v1) - get<int16_t>(v2)); return 0;
    case TPE_INTEGER:
      *result = sign_of(static_cast<long long>(get<int32_t>(v1)) - get<int32_t>(v2));
      return 0;
    case TPE_TINYINT: *result = sign_of(get<int8_t>(v1) - get<int8_t>(v2)); return 0;
    case TPE_BIT: *result = sign_of(get<uint8_t>(v1) - get<uint8_t>(v2)); return 0;
    case TPE_REAL:
    case TPE_FLOAT: {
      const bool real = static_cast<int16_t>(type & 0xFFFF) == TPE_REAL;
      const double a = real ? get<float>(v1) : get<double>(v1);
      const double b = real ? get<float>(v2) : get<double>(v2);
      *result = a < b ? -1 : a > b ? 1 : 0;  // a NaN compares equal
      return 0;
    }
    case TPE_DATE: {
      const tpe_date_t a = get<tpe_date_t>(v1), b = get<tpe_date_t>(v2);
      return zm_cmp_date(&a, &b, result);
    }
    case TPE_TIME: {
      const tpe_time_t a = get<tpe_time_t>(v1), b = get<tpe_time_t>(v2);
      return zm_cmp_time(&a, &b, result);
    }
    case TPE_TIMESTAMP: {
      const tpe_timestamp_t a = get<tpe_timestamp_t>(v1), b = get<tpe_timestamp_t>(v2);
      return zm_cmp_timestamp(&a, &b, result);
    }
    case TPE_BINARY:
    case TPE_VARBINARY:
      return zm_cmp_binary(static_cast<const tpe_binary_t *>(v1), static_cast<const tpe_binary_t *>(v2), result);
    case TPE_BIGINT: {
      const tpe_bigint_t a = get<tpe_bigint_t>(v1), b = get<tpe_bigint_t>(v2);
      return zm_cmp_big(&a, &b, result);
    }
    default: return -1;
  }
}

int tpe_compare_data_pvt(int type, int length1, const void *v1, int length2, const void *v2,
                         sql_dbcase_t case_mode, int *result) {
  return zm_compare_data(type, length1, v1, length2, v2, case_mode, result);
}

int tpe_compare_data(int type, int length1, const void *v1, int length2, const void *v2, int *result) {
  return zm_compare_data(type, length1, v1, length2, v2, 0, result);
}

}  // extern "C"
