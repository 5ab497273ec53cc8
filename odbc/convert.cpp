// The rules all SQL type classes share: value lengths and NULLs, the
// server forms of C values, the date and time structures, and piece
// delivery; and the factory of the 22 classes.
#include "odbc/internal/convert.h"

#include <string.h>
#include <time.h>

#include "vxsql/sqlvalues.h"

namespace vxodbc {

bool c_is_int8(int c) { return c == SQL_C_TINYINT || c == SQL_C_STINYINT || c == SQL_C_UTINYINT; }
bool c_is_int16(int c) { return c == SQL_C_SHORT || c == SQL_C_SSHORT || c == SQL_C_USHORT; }
bool c_is_int32(int c) { return c == SQL_C_LONG || c == SQL_C_SLONG || c == SQL_C_ULONG; }
bool c_is_int64(int c) { return c == SQL_C_SBIGINT || c == SQL_C_UBIGINT; }
bool c_is_integer(int c) { return c_is_int8(c) || c_is_int16(c) || c_is_int32(c) || c_is_int64(c); }
bool c_is_date(int c) { return c == SQL_C_DATE || c == SQL_C_TYPE_DATE; }
bool c_is_time(int c) { return c == SQL_C_TIME || c == SQL_C_TYPE_TIME; }
bool c_is_ts(int c) { return c == SQL_C_TIMESTAMP || c == SQL_C_TYPE_TIMESTAMP; }
bool c_is_datetime(int c) { return c_is_date(c) || c_is_time(c) || c_is_ts(c); }

int c_server_type(int c) {
  if (c == SQL_C_CHAR) return kSvChar;
  if (c == SQL_C_WCHAR) return kSvNChar;
  if (c_is_int16(c)) return kSvShort;
  if (c_is_int32(c)) return kSvInt;
  if (c_is_int8(c)) return kSvTiny;
  if (c_is_int64(c)) return kSvBig;
  if (c == SQL_C_FLOAT) return kSvReal;
  if (c == SQL_C_DOUBLE) return kSvDouble;
  if (c == SQL_C_BIT) return kSvBit;
  if (c == SQL_C_BINARY) return kSvBinary;
  if (c_is_date(c)) return kSvDate;
  if (c_is_time(c)) return kSvTime;
  if (c_is_ts(c)) return kSvTimestamp;
  if (c == SQL_C_NUMERIC) return kSvNum;
  return -1;
}

int c_size(int c) {
  if (c_is_int16(c)) return 2;
  if (c_is_int32(c) || c == SQL_C_FLOAT) return 4;
  if (c_is_int8(c) || c == SQL_C_BIT) return 1;
  if (c_is_int64(c) || c == SQL_C_DOUBLE) return 8;
  if (c_is_date(c) || c_is_time(c)) return 6;
  if (c_is_ts(c)) return 16;
  if (c == SQL_C_NUMERIC) return 19;
  return 0;
}

int input_length(int c, const void *value, const SQLLEN *li, SQLLEN *len, SQLLEN *indicator) {
  if (!value || (li && *li == SQL_NULL_DATA)) {
    if (indicator) *indicator = -1;
    return 1;
  }
  const bool texty = c == SQL_C_CHAR || c == SQL_C_WCHAR || c == SQL_C_BINARY;
  // A wide text ends at its two-byte terminator; its length is in bytes.
  if ((!li || *li == SQL_NTS) && c == SQL_C_WCHAR)
    *len = wide_nts_bytes(value);
  else if (!li)
    *len = texty ? static_cast<SQLLEN>(strlen(static_cast<const char *>(value))) : 0;
  else if (*li == SQL_NTS)
    *len = static_cast<SQLLEN>(strlen(static_cast<const char *>(value)));
  else
    *len = *li;
  return 0;
}

tpe_date_t date_of_c(int c, const void *v) {
  tpe_date_t d{};
  if (c_is_date(c)) {
    DATE_STRUCT s;
    memcpy(&s, v, sizeof s);
    d.year = s.year;
    d.month = static_cast<unsigned char>(s.month);
    d.day = static_cast<unsigned char>(s.day);
  } else if (c_is_ts(c)) {
    TIMESTAMP_STRUCT s;
    memcpy(&s, v, sizeof s);
    d.year = s.year;
    d.month = static_cast<unsigned char>(s.month);
    d.day = static_cast<unsigned char>(s.day);
  }
  return d;
}

tpe_time_t time_of_c(int c, const void *v) {
  tpe_time_t t{};
  if (c_is_time(c)) {
    TIME_STRUCT s;
    memcpy(&s, v, sizeof s);
    t.hour = static_cast<unsigned char>(s.hour);
    t.minute = static_cast<unsigned char>(s.minute);
    t.second = static_cast<unsigned char>(s.second);
  } else if (c_is_ts(c)) {
    TIMESTAMP_STRUCT s;
    memcpy(&s, v, sizeof s);
    t.hour = static_cast<unsigned char>(s.hour);
    t.minute = static_cast<unsigned char>(s.minute);
    t.second = static_cast<unsigned char>(s.second);
    t.millisecond = static_cast<unsigned short>(s.fraction / 1000000u);
  }
  return t;
}

tpe_timestamp_t timestamp_of_c(int c, const void *v) {
  tpe_timestamp_t ts{};
  if (c_is_date(c) || c_is_ts(c)) {
    const tpe_date_t d = date_of_c(c, v);
    ts.year = d.year;
    ts.month = d.month;
    ts.day = d.day;
  }
  if (c_is_time(c) || c_is_ts(c)) {
    const tpe_time_t t = time_of_c(c, v);
    ts.hour = t.hour;
    ts.minute = t.minute;
    ts.second = t.second;
    ts.millisecond = t.millisecond;
  }
  return ts;
}

const void *server_form_of_c(int c, const void *value, void *work, int *size) {
  if (c_is_date(c)) {
    const tpe_date_t d = date_of_c(c, value);
    memcpy(work, &d, sizeof d);
    *size = sizeof d;
    return work;
  }
  if (c_is_time(c)) {
    const tpe_time_t t = time_of_c(c, value);
    memcpy(work, &t, sizeof t);
    *size = sizeof t;
    return work;
  }
  if (c_is_ts(c)) {
    const tpe_timestamp_t t = timestamp_of_c(c, value);
    memcpy(work, &t, sizeof t);
    *size = sizeof t;
    return work;
  }
  *size = c_size(c);
  return value;
}

int put_c_datetime(int st, const void *sv, int c, void *buffer) {
  tpe_timestamp_t ts{};
  if (st == kSvDate) {
    tpe_date_t d;
    memcpy(&d, sv, sizeof d);
    ts.year = d.year, ts.month = d.month, ts.day = d.day;
  } else if (st == kSvTime) {
    tpe_time_t t;
    memcpy(&t, sv, sizeof t);
    ts.hour = t.hour, ts.minute = t.minute, ts.second = t.second, ts.millisecond = t.millisecond;
  } else if (st == kSvTimestamp) {
    memcpy(&ts, sv, sizeof ts);
  } else {
    return kErrRestrictedType;
  }
  if (c_is_date(c)) {
    DATE_STRUCT s{ts.year, ts.month, ts.day};
    memcpy(buffer, &s, sizeof s);
    return 6;
  }
  if (c_is_time(c)) {
    TIME_STRUCT s{ts.hour, ts.minute, ts.second};
    memcpy(buffer, &s, sizeof s);
    return 6;
  }
  TIMESTAMP_STRUCT s{ts.year, ts.month, ts.day, ts.hour, ts.minute, ts.second,
                     static_cast<SQLUINTEGER>(ts.millisecond) * 1000000u};
  if (st == kSvTime) {
    // A time as a timestamp carries today's local date.
    const time_t now = time(nullptr);
    struct tm local;
    if (localtime_r(&now, &local)) {
      s.year = static_cast<SQLSMALLINT>(local.tm_year + 1900);
      s.month = static_cast<SQLUSMALLINT>(local.tm_mon + 1);
      s.day = static_cast<SQLUSMALLINT>(local.tm_mday);
    }
    s.fraction = 0;
  }
  if (st == kSvDate) s.fraction = 0;
  memcpy(buffer, &s, sizeof s);
  return 16;
}

int deliver_fixed(int st, int sl, const void *value, int c, void *buffer, SQLLEN *len_ind, SQLLEN *next_offset) {
  if (c_is_datetime(c)) {
    const int n = put_c_datetime(st, value, c, buffer);
    if (n < 0) return n;
    if (len_ind) *len_ind = n;
    *next_offset = kDelivered;
    return 0;
  }
  const int target = c_server_type(c);
  const int rc = tpe_conv_data(st, sl, value, "", target, c_size(c), buffer);
  if (rc != 0) return rc;
  if (len_ind) *len_ind = c_size(c);
  *next_offset = kDelivered;
  return 0;
}

int deliver_text(const char *text, SQLLEN total, SQLLEN offset, SQLLEN size, void *buffer, SQLLEN *len_ind,
                 SQLLEN *next_offset) {
  const SQLLEN r = total - offset < 0 ? 0 : total - offset;
  if (len_ind) *len_ind = r;
  if (size <= 0 || !buffer) return kErrTruncated;
  char *out = static_cast<char *>(buffer);
  if (r >= size) {
    memcpy(out, text + offset, size - 1);
    out[size - 1] = '\0';
    *next_offset = offset + size - 1;
    return kErrTruncated;
  }
  memcpy(out, text + offset, r);
  out[r] = '\0';
  *next_offset = kDelivered;
  return 0;
}

int deliver_bytes(const void *bytes, SQLLEN total, SQLLEN offset, SQLLEN size, void *buffer, SQLLEN *len_ind,
                  SQLLEN *next_offset) {
  const SQLLEN r = total - offset < 0 ? 0 : total - offset;
  if (len_ind) *len_ind = r;
  if (size <= 0 || !buffer) return kErrTruncated;
  const char *from = static_cast<const char *>(bytes) + offset;
  if (size < r) {
    memcpy(buffer, from, size);
    *next_offset = offset + size;
    return kErrTruncated;
  }
  memcpy(buffer, from, r);
  *next_offset = kDelivered;
  return 0;
}

int32_t conversion_error(int32_t code) {
  switch (code) {
    case -20052: return kErrOutOfRange;
    case -20232: return kErrBadNumberText;
    case -20229: case -20230: case -20231: return kErrBadDatetime;
    default: return code;
  }
}

odbc_data_t *make_type_object(int code) {
  if (odbc_data_t *o = make_char_class(code)) return o;
  if (odbc_data_t *o = make_num_class(code)) return o;
  if (odbc_data_t *o = make_date_class(code)) return o;
  return make_bin_class(code);
}

}  // namespace vxodbc
