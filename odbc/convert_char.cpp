// The character type classes: SQL_CHAR, SQL_VARCHAR and SQL_LONGVARCHAR
// for the server's character data, SQL_WCHAR, SQL_WVARCHAR and
// SQL_WLONGVARCHAR for its national character data. The long classes
// fetch their column data from the server piece by piece.
#include <stdlib.h>
#include <string.h>

#include <new>
#include <string>

#include "odbc/internal/convert.h"
#include "vxsql/sqlvalues.h"

namespace vxodbc {

namespace {

enum CharKind { kChar, kVarchar, kLongChar, kNChar, kNVarchar, kNLong };

bool national(CharKind k) { return k >= kNChar; }
bool is_long(CharKind k) { return k == kLongChar || k == kNLong; }

// Width of the text form of a fixed C value with its terminator; 0 for a
// C type without one.
int text_width(int c) {
  if (c_is_int8(c)) return 5;
  if (c_is_int64(c)) return 21;
  if (c_is_int32(c)) return 12;
  if (c_is_int16(c)) return 7;
  if (c == SQL_C_FLOAT) return 15;
  if (c == SQL_C_DOUBLE) return 25;
  if (c_is_date(c)) return 11;
  if (c_is_time(c)) return 13;
  if (c_is_ts(c)) return 24;
  if (c == SQL_C_BIT) return 2;
  return 0;
}

// Length of a fetched text value: its bytes before a terminator, never
// past the value's own length.
SQLLEN text_length(const void *s, int server_length) {
  if (server_length <= 0) return static_cast<SQLLEN>(strlen(static_cast<const char *>(s)));
  return static_cast<SQLLEN>(strnlen(static_cast<const char *>(s), server_length));
}

template <CharKind K>
class char_class_t final : public odbc_data_t {
 public:
  int sql_type() const override {
    // The narrow and national codes are crossed, as the type names are.
    switch (K) {
      case kChar: return SQL_WCHAR;
      case kVarchar: return SQL_WVARCHAR;
      case kLongChar: return SQL_LONGVARCHAR;
      case kNChar: return SQL_CHAR;
      case kNVarchar: return SQL_VARCHAR;
      default: return SQL_WLONGVARCHAR;
    }
  }

  int describe_c_param(int c, const void *value, const SQLLEN *li, int *st, int *conv, int *size,
                       SQLLEN *ind) override {
    if (c == SQL_C_DEFAULT) c = national(K) ? SQL_C_WCHAR : SQL_C_CHAR;
    SQLLEN len = 0;
    if (input_length(c, value, li, &len, ind) == 1) return 1;
    const int text = national(K) ? kSvNChar : kSvChar;
    if (const int w = text_width(c)) {
      *conv = 1;
      *size = K == kLongChar ? w - 1 : w;
      *st = text;
      if (K != kLongChar && c_is_int8(c)) *st = kSvTiny;
      if (K != kLongChar && c == SQL_C_BIT) *st = kSvBit;
      if (K == kLongChar && c == SQL_C_BIT) *size = 1;
      return 0;
    }
    const int L = static_cast<int>(len);
    bool limited = !is_long(K);
    switch (c) {
      case SQL_C_WCHAR:
        // UTF-8 takes at most three bytes for each two-byte unit.
        if (K == kChar || K == kVarchar) *st = kSvChar, *conv = 1, *size = 4 * L;
        else if (K == kLongChar) *st = kSvChar, *conv = 1, *size = L / 2 * 3 + 1, limited = false;
        else *st = kSvNChar, *conv = 1, *size = L / 2 * 3 + 1;
        break;
      case SQL_C_BINARY:
        if (K == kChar || K == kVarchar) *st = kSvChar, *conv = 1, *size = L + 1;
        else if (K == kLongChar) *st = kSvChar, *conv = 0, *size = L;
        else if (K == kNChar) *st = kSvNChar, *conv = 1, *size = L + 2;
        else if (K == kNVarchar) *st = kSvNChar, *conv = 1, *size = 2 * L + 1;
        else *st = kSvNChar, *conv = 1, *size = L + 1;
        break;
      case SQL_C_CHAR:
        if (K == kChar || K == kVarchar) *st = kSvChar, *conv = 0, *size = L + 1;
        else if (K == kLongChar) *st = kSvChar, *conv = 0, *size = L;
        else *st = kSvNChar, *conv = 1, *size = L + 1;
        break;
      default:
        return kErrInconsistentTypes;
    }
    if (limited && len > kLongLimit) {
      *size = L;
      return kErrTruncated;
    }
    return 0;
  }

  int cnv_c_to_sql(int c, const void *value, const SQLLEN *li, int target_size, int offset, void *target,
                   int *end_offset, SQLLEN *ind) override {
    if (c == SQL_C_DEFAULT) c = national(K) ? SQL_C_WCHAR : SQL_C_CHAR;
    SQLLEN len = 0;
    if (input_length(c, value, li, &len, ind) == 1) return 1;
    // Wide text goes to the server as its UTF-8 form; narrow text and
    // bytes as they are (the national classes hold the same server text).
    std::string utf8;
    if (c == SQL_C_WCHAR) {
      if (len < 0) return kErrTruncated;
      utf8 = text_of_wide(value, len);
      value = utf8.data();
      len = static_cast<SQLLEN>(utf8.size());
    }
    const bool own_text = c == SQL_C_CHAR || c == SQL_C_WCHAR || c == SQL_C_BINARY;
    if (own_text) {
      if ((K == kNVarchar || K == kNLong) && len > kLongLimit) return kErrTruncated;
      // Never past the send buffer: the value, its terminator and the
      // offset must fit.
      if (len < 0 || offset < 0 || offset + len + 1 > target_size) return kErrTruncated;
      char *out = static_cast<char *>(target) + offset;
      memcpy(out, value, len);
      out[len] = '\0';
      *end_offset = offset + static_cast<int>(len);
      return 0;
    }
    if (c_server_type(c) < 0 || c == SQL_C_NUMERIC) return kErrInconsistentTypes;
    unsigned char work[16];
    int size = 0;
    const void *from = server_form_of_c(c, value, work, &size);
    const int rc = tpe_conv_data(c_server_type(c), size, from, "", national(K) ? kSvNChar : kSvChar, target_size,
                                 target);
    if (rc != 0) return rc;
    *end_offset = offset + static_cast<int>(len);
    if (K == kLongChar && ind) *ind = static_cast<SQLLEN>(strnlen(static_cast<char *>(target), target_size));
    return 0;
  }

  int cnv_sql_to_c(odbc_stmt_t *stmt, int, int st, int c, int sl, int sind, const void *sv, SQLLEN B, SQLLEN O,
                   void *buffer, SQLLEN *li, SQLLEN *next, int *status) override {
    if (c == SQL_C_DEFAULT) c = national(K) ? SQL_C_WCHAR : SQL_C_CHAR;
    if (O == kDelivered) return 100;
    if (is_long(K)) return long_to_c(stmt, c, sind, sv, B, O, buffer, li, next, status);
    if (sind < 0) {
      if (li) *li = -1;
      if ((K == kChar || K == kNChar) && buffer && B > 0) static_cast<char *>(buffer)[0] = '\0';
      *next = kDelivered;
      return 0;
    }
    const char *s = static_cast<const char *>(sv);
    const SQLLEN n = text_length(sv, sl);
    // The server's text (UTF-8) as it is to a narrow target, as UTF-16 to a
    // wide one, for both the narrow and the national classes.
    if (c == SQL_C_CHAR) return deliver_text(s, n, O, B, buffer, li, next);
    if (c == SQL_C_WCHAR) return deliver_wide(wide_of_text(s, n), O, B, buffer, li, next);
    if (c == SQL_C_BINARY) return deliver_bytes(s, n, O, B, buffer, li, next);
    if (c == SQL_C_BIT) {
      if (n != 1 || (s[0] != '0' && s[0] != '1')) return kErrOutOfRange;
      if (!buffer) return kErrOutOfRange;
      *static_cast<unsigned char *>(buffer) = static_cast<unsigned char>(s[0] - '0');
      if (li) *li = 1;
      *next = kDelivered;
      return 0;
    }
    if (c_is_integer(c) || c == SQL_C_FLOAT || c == SQL_C_DOUBLE) {
      return deliver_fixed(st, static_cast<int>(n), s, c, buffer, li, next);
    }
    if (c_is_datetime(c)) {
      unsigned char work[16] = {};
      const int server = c_is_date(c) ? kSvDate : c_is_time(c) ? kSvTime : kSvTimestamp;
      const int rc = tpe_conv_data(st, static_cast<int>(n), s, "", server, sizeof work, work);
      if (rc != 0) return rc;
      const int size = put_c_datetime(server, work, c, buffer);
      if (size < 0) return size;
      if (li) *li = size;
      *next = kDelivered;
      return 0;
    }
    return kErrInconsistentTypes;
  }

 private:
  // A long text to a wide target: the whole text read from the server in
  // pieces, then delivered as UTF-16 from the wide offset (each call reads
  // the text again; offsets count the wide bytes).
  int long_to_wide(odbc_stmt_t *stmt, const void *source, SQLLEN B, SQLLEN O, void *buffer, SQLLEN *li,
                   SQLLEN *next, int *status) {
    constexpr int kPiece = 32768;
    std::string text;
    std::string piece(kPiece + 1, '\0');
    for (;;) {
      int remaining = 0;
      const int rc = client_getdata(stmt, source, kSvChar, kPiece, static_cast<int>(text.size()), piece.data(),
                                    &remaining);
      if (status) *status = rc;
      if (rc == 100) break;
      if (rc != 0) return rc;
      if (remaining < 0) {
        if (li) *li = -1;
        *next = kDelivered;
        return 0;
      }
      const int took = remaining < kPiece ? remaining : kPiece;
      text.append(piece.data(), static_cast<size_t>(took));
      if (remaining <= kPiece || took == 0) break;
    }
    if (status) *status = 0;
    return deliver_wide(wide_of_text(text.data(), static_cast<SQLLEN>(text.size())), O, B, buffer, li, next);
  }

  // The long classes ask the server for the pieces the buffer takes.
  int long_to_c(odbc_stmt_t *stmt, int c, int sind, const void *source, SQLLEN B, SQLLEN O, void *buffer,
                SQLLEN *li, SQLLEN *next, int *status) {
    if (c != SQL_C_CHAR && c != SQL_C_WCHAR && c != SQL_C_BINARY) return kErrInconsistentTypes;
    if (sind < 0) {
      if (li) *li = -1;
      *next = kDelivered;
      return 0;
    }
    if (c == SQL_C_WCHAR) return long_to_wide(stmt, source, B, O, buffer, li, next, status);
    const bool text = c != SQL_C_BINARY;
    char probe[8];
    // A text piece comes with its terminator: ask for one byte less than
    // the buffer holds.
    const SQLLEN want = B <= 0 || !buffer ? 0 : (text ? B - 1 : B);
    const int ask = static_cast<int>(want > kLongLimit ? kLongLimit : want);
    void *dest = ask > 0 ? buffer : probe;
    int remaining = 0;
    const int rc = client_getdata(stmt, source, text ? kSvChar : kSvLongBin, ask, static_cast<int>(O), dest,
                                  &remaining);
    if (status) *status = rc;
    if (rc == 100) {
      *next = kDelivered;
      return 100;
    }
    if (rc != 0) return rc;
    if (remaining < 0) {
      if (li) *li = -1;
      *next = kDelivered;
      return 0;
    }
    if (li) *li = remaining;
    if (ask <= 0) {
      if (text && buffer && B > 0) static_cast<char *>(buffer)[0] = '\0';
      if (remaining == 0 && B > 0) {
        *next = kDelivered;
        return 0;
      }
      return kErrTruncated;
    }
    if (remaining <= ask) {
      if (text) static_cast<char *>(buffer)[remaining] = '\0';
      *next = kDelivered;
      return 0;
    }
    if (text) static_cast<char *>(buffer)[ask] = '\0';
    *next = O + ask;
    return kErrTruncated;
  }
};

}  // namespace

odbc_data_t *make_char_class(int code) {
  switch (code) {
    case SQL_CHAR: return new (std::nothrow) char_class_t<kChar>();
    case SQL_VARCHAR: return new (std::nothrow) char_class_t<kVarchar>();
    case SQL_LONGVARCHAR: return new (std::nothrow) char_class_t<kLongChar>();
    case SQL_WCHAR: return new (std::nothrow) char_class_t<kNChar>();
    case SQL_WVARCHAR: return new (std::nothrow) char_class_t<kNVarchar>();
    case SQL_WLONGVARCHAR: return new (std::nothrow) char_class_t<kNLong>();
    default: return nullptr;
  }
}

}  // namespace vxodbc
