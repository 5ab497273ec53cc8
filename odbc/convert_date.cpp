// The date and time type classes: SQL_TYPE_DATE, SQL_TYPE_TIME and
// SQL_TYPE_TIMESTAMP (the ODBC 2 codes reach them too). Text parameters
// may use the timestamp escape form; fetched values are formatted with
// fixed pictures.
#include <stdio.h>
#include <string.h>

#include <new>
#include <string>

#include "odbc/internal/convert.h"
#include "vxsql/sqlvalues.h"

namespace vxodbc {

namespace {

// The value is the row index into kForms, so the two orders must stay the same.
enum DateKind { kDate, kTime, kStamp };

// The sscanf widths of 39 in escape_part leave one byte of this size for the terminator; change
// them together.
constexpr int kWork = 40;  // the work buffer of a text parameter

// One class's server form and text form. The widths leave out the terminator, so a buffer needs
// one byte more.
struct DateForm {
  int server_type;
  int size;
  const char *picture;
  int full_width;   // characters of the full text
  int short_width;  // of the shortened form (0: none)
};

// The time row has a short form of 8 (12 less the point and three millisecond digits), the
// timestamp row one of 19 (23 less 4). A date has nothing to drop, hence its 0.
constexpr DateForm kForms[] = {
    {kSvDate, 4, "yyyy-mm-dd", 10, 0},
    {kSvTime, 6, "HH24:MI:SS.MLS", 12, 8},
    {kSvTimestamp, 10, "YYYY-MM-DD HH24:MI:SS.MLS", 23, 19},
};

// Returns 0 or the error code to pass on. A C timestamp suits each of the three classes, while a C
// date is refused for the time class and a C time for the date class. The timestamp class takes
// both.
int type_check(DateKind k, int c) {
  if (c == SQL_C_CHAR || c == SQL_C_WCHAR || c == SQL_C_BINARY || c == SQL_C_DEFAULT) return 0;
  if (c_is_ts(c)) return 0;
  if (c_is_date(c)) return k == kTime ? kErrRestrictedType : 0;
  if (c_is_time(c)) return k == kDate ? kErrRestrictedType : 0;
  if (c_is_int64(c) || c == SQL_C_NUMERIC) return kErrInconsistentTypes;
  if (c_is_integer(c) || c == SQL_C_FLOAT || c == SQL_C_DOUBLE || c == SQL_C_BIT) return kErrRestrictedType;
  return kErrInconsistentTypes;
}

// The part of a text parameter the class reads: the date, the time or
// both words of the escape form {ts 'date time'}; else the text itself.
std::string escape_part(DateKind k, const std::string &t) {
  char w1[kWork] = {}, w2[kWork] = {};
  // %39s stops at the blank, so {ts '2024-01-02 10:20:30'} gives 2024-01-02.
  if (k == kDate) {
    if (sscanf(t.c_str(), "{ts '%39s ", w1) == 1) return w1;
    return t;
  }
  // The second %39s runs up to a blank or the end and so swallows the closing quote and brace. Two
  // words are already counted by then, though the literal tail of the format never matches.
  if (sscanf(t.c_str(), "{ts '%39s %39s'}", w1, w2) != 2) return t;
  std::string time = w2;
  const size_t quote = time.rfind('\'');
  // Takes off the swallowed tail: 10:20:30'} becomes 10:20:30.
  if (quote != std::string::npos) time.resize(quote);
  return k == kTime ? time : std::string(w1) + " " + time;
}

// The class has no data members. What was delivered is known only from the offset the caller hands
// back in O, so one object can serve many columns.
template <DateKind K>
class date_class_t final : public odbc_data_t {
 public:
  int sql_type() const override { return K == kDate ? SQL_TYPE_DATE : K == kTime ? SQL_TYPE_TIME : SQL_TYPE_TIMESTAMP; }

  int describe_c_param(int c, const void *value, const SQLLEN *li, int *st, int *conv, int *size,
                       SQLLEN *ind) override {
    SQLLEN len = 0;
    if (input_length(c, value, li, &len, ind) == 1) return 1;
    if (const int rc = type_check(K, c)) return rc;
    *st = kForms[K].server_type;
    *size = kForms[K].size;
    *conv = 1;
    return 0;
  }

  // The value is written at the start of target; offset goes only into the reported end offset.
  int cnv_c_to_sql(int c, const void *value, const SQLLEN *li, int target_size, int offset, void *target,
                   int *end_offset, SQLLEN *ind) override {
    SQLLEN len = 0;
    if (input_length(c, value, li, &len, ind) == 1) return 1;
    if (const int rc = type_check(K, c)) return rc;
    const DateForm &form = kForms[K];
    if (c == SQL_C_CHAR || c == SQL_C_WCHAR) {
      // A text longer than the work buffer is refused, never copied past.
      if (len < 0 || len + 1 > kWork) return kErrOutOfRange;
      std::string t(static_cast<const char *>(value), static_cast<size_t>(len));
      const size_t nul = t.find('\0');
      // Bytes after a terminator must not reach the conversion, even when the given length counts
      // them.
      if (nul != std::string::npos) t.resize(nul);
      const std::string part = escape_part(K, t);
      const int rc = tpe_conv_data(c == SQL_C_CHAR ? kSvChar : kSvNChar, static_cast<int>(part.size()),
                                   part.c_str(), "", form.server_type, target_size, target);
      if (rc != 0) return rc;
      *end_offset = offset + static_cast<int>(part.size());
      return 0;
    }
    if (c == SQL_C_BINARY) {
      // Together with the four-byte count in front, 32 bytes fill the 36-byte work area exactly.
      if (len < 0 || len > 32) return kErrOutOfRange;
      unsigned char work[36];
      const uint32_t n = static_cast<uint32_t>(len);
      memcpy(work, &n, 4);
      memcpy(work + 4, value, n);
      const int rc = tpe_conv_data(kSvBinary, static_cast<int>(n + 4), work, "", form.server_type, target_size, target);
      if (rc != 0) return rc;
      *end_offset = offset + static_cast<int>(len);
      return 0;
    }
    // Resolved only after the text and binary branches, so a default parameter is read as the
    // class's own C structure.
    if (c == SQL_C_DEFAULT) c = K == kDate ? SQL_C_TYPE_DATE : K == kTime ? SQL_C_TYPE_TIME : SQL_C_TYPE_TIMESTAMP;
    if (target_size < form.size) return kErrOutOfRange;
    if (K == kDate) {
      const tpe_date_t d = date_of_c(c, value);
      memcpy(target, &d, sizeof d);
    } else if (K == kTime) {
      const tpe_time_t t = time_of_c(c, value);
      memcpy(target, &t, sizeof t);
    } else {
      const tpe_timestamp_t t = timestamp_of_c(c, value);
      memcpy(target, &t, sizeof t);
    }
    *end_offset = offset;
    return 0;
  }

  int cnv_sql_to_c(odbc_stmt_t *, int, int st, int c, int sl, int sind, const void *sv, SQLLEN B, SQLLEN O,
                   void *buffer, SQLLEN *li, SQLLEN *next, int *) override {
    // A value is delivered in one go: the calls below set *next to kDelivered, and a further call
    // with that offset gets 100, no more data.
    if (O == kDelivered) return 100;
    if (sind < 0) {
      if (li) *li = -1;
      *next = kDelivered;
      return 0;
    }
    const DateForm &form = kForms[K];
    if (c == SQL_C_DEFAULT) c = K == kDate ? SQL_C_TYPE_DATE : K == kTime ? SQL_C_TYPE_TIME : SQL_C_TYPE_TIMESTAMP;
    if (c == SQL_C_CHAR || c == SQL_C_WCHAR) {
      // Set before the size check, so that a refused caller still learns the full length.
      if (li) *li = form.full_width;
      // The least buffer is 11 for a date, 9 for a time and 20 for a timestamp.
      const int least = form.short_width ? form.short_width + 1 : form.full_width + 1;
      if (!buffer || B < least) return kErrOutOfRange;
      char text[64] = {};
      const int rc = tpe_conv_data(st, sl, sv, form.picture, c == SQL_C_CHAR ? kSvChar : kSvNChar, sizeof text, text);
      if (rc != 0) return rc;
      char *out = static_cast<char *>(buffer);
      // Reached with a short form only, since a date needs 11 bytes already. A timestamp into 20
      // to 23 bytes loses its milliseconds and reports truncation; from 24 bytes on it is copied
      // whole.
      if (B <= form.full_width) {
        memcpy(out, text, form.short_width);
        out[form.short_width] = '\0';
        *next = kDelivered;
        return kErrTruncated;
      }
      memcpy(out, text, strlen(text) + 1);
      *next = kDelivered;
      return 0;
    }
    if (c == SQL_C_BINARY) {
      if (li) *li = form.size;
      if (!buffer || B < form.size) return kErrOutOfRange;
      memcpy(buffer, sv, form.size);
      *next = kDelivered;
      return 0;
    }
    if (!c_is_datetime(c)) return type_check(K, c) ? type_check(K, c) : kErrInconsistentTypes;
    // A date cannot give a time nor a time a date; only the timestamp class fills all three C
    // structures.
    if ((K == kDate && c_is_time(c)) || (K == kTime && c_is_date(c))) return kErrRestrictedType;
    if (!buffer) return kErrOutOfRange;
    const int size = put_c_datetime(form.server_type, sv, c, buffer);
    if (size < 0) return size;
    if (li) *li = size;
    *next = kDelivered;
    // A timestamp cut to its date or its time.
    return K == kStamp && !c_is_ts(c) ? kErrTruncated : 0;
  }
};

}  // namespace

// Null means either an unknown code or no memory. The object comes from new and is the caller's to
// delete.
odbc_data_t *make_date_class(int code) {
  switch (code) {
    case SQL_TYPE_DATE: return new (std::nothrow) date_class_t<kDate>();
    case SQL_TYPE_TIME: return new (std::nothrow) date_class_t<kTime>();
    case SQL_TYPE_TIMESTAMP: return new (std::nothrow) date_class_t<kStamp>();
    default: return nullptr;
  }
}

}  // namespace vxodbc
