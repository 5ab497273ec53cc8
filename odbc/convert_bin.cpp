// The binary type classes: SQL_BINARY, SQL_VARBINARY and
// SQL_LONGVARBINARY. Values travel as the server's binary form (a 32-bit
// count and the bytes); character targets receive hexadecimal text, and
// a text delivered in pieces resumes at the exact digit where the last
// piece stopped.
#include <stdio.h>
#include <string.h>

#include <new>
#include <string>
#include <vector>

#include "odbc/internal/convert.h"
#include "vxsql/sqlvalues.h"

namespace vxodbc {

namespace {

enum BinKind { kBinary, kVarbinary, kLongBinary };

int type_check(int c) {
  if (c == SQL_C_CHAR || c == SQL_C_WCHAR || c == SQL_C_BINARY || c == SQL_C_DEFAULT) return 0;
  if (c_is_int64(c) || c == SQL_C_NUMERIC) return kErrInconsistentTypes;
  if (c_is_integer(c) || c == SQL_C_BIT || c == SQL_C_FLOAT || c == SQL_C_DOUBLE || c_is_datetime(c))
    return kErrRestrictedType;
  return kErrInconsistentTypes;
}

void append_hex(const unsigned char *bytes, size_t n, std::string *out) {
  static const char kDigits[] = "0123456789abcdef";
  for (size_t i = 0; i < n; ++i) {
    out->push_back(kDigits[bytes[i] >> 4]);
    out->push_back(kDigits[bytes[i] & 15]);
  }
}

int hex_value(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

// Hexadecimal text into the binary form at `target` (a count word and at
// most `capacity` bytes): the bytes written, or -35 for text that is not
// an even number of hexadecimal digits, -2 when it does not fit.
int hex_to_binary(const char *text, SQLLEN len, int capacity, void *target) {
  if (len < 0 || len % 2 != 0) return kErrBadNumberText;
  const SQLLEN n = len / 2;
  if (n > capacity) return kErrTruncated;
  unsigned char *out = static_cast<unsigned char *>(target) + 4;
  for (SQLLEN i = 0; i < n; ++i) {
    const int hi = hex_value(text[2 * i]), lo = hex_value(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return kErrBadNumberText;
    out[i] = static_cast<unsigned char>(hi << 4 | lo);
  }
  const uint32_t count = static_cast<uint32_t>(n);
  memcpy(target, &count, 4);
  return static_cast<int>(n);
}

template <BinKind K>
class bin_class_t final : public odbc_data_t {
 public:
  int sql_type() const override { return K == kBinary ? SQL_BINARY : K == kVarbinary ? SQL_VARBINARY : SQL_LONGVARBINARY; }

  int describe_c_param(int c, const void *value, const SQLLEN *li, int *st, int *conv, int *size,
                       SQLLEN *ind) override {
    SQLLEN len = 0;
    if (input_length(c, value, li, &len, ind) == 1) {
      if (K != kLongBinary) return 1;
      *size = -1;
      return 0;
    }
    if (const int rc = type_check(c)) return rc;
    *st = kSvBinary;
    *conv = 1;
    *size = static_cast<int>(len) + 4;
    return 0;
  }

  // `target_size` is the room for the bytes after the count word.
  int cnv_c_to_sql(int c, const void *value, const SQLLEN *li, int target_size, int offset, void *target,
                   int *end_offset, SQLLEN *ind) override {
    SQLLEN len = 0;
    if (input_length(c, value, li, &len, ind) == 1) return 1;
    if (const int rc = type_check(c)) return rc;
    if (K == kLongBinary && target_size > kLongLimit) target_size = kLongLimit;
    if (c == SQL_C_BINARY || c == SQL_C_DEFAULT) {
      if (len < 0) return kErrOutOfRange;
      const uint32_t n = static_cast<uint32_t>(len < target_size ? len : target_size);
      memcpy(target, &n, 4);
      memcpy(static_cast<char *>(target) + 4, value, n);
      *end_offset = offset + static_cast<int>(len);
      if (K == kLongBinary && ind) *ind = n;
      return 0;
    }
    const int n = hex_to_binary(static_cast<const char *>(value), len, target_size, target);
    if (n < 0) return n;
    if (K == kLongBinary) {
      *end_offset = offset;
      if (ind) *ind = n & 0xffff;
    } else {
      *end_offset = offset + static_cast<int>(len);
    }
    return 0;
  }

  int cnv_sql_to_c(odbc_stmt_t *stmt, int, int, int c, int sl, int sind, const void *sv, SQLLEN B, SQLLEN O,
                   void *buffer, SQLLEN *li, SQLLEN *next, int *status) override {
    if (c == SQL_C_DEFAULT) c = SQL_C_BINARY;
    if (O == kDelivered) return 100;
    if (K == kLongBinary) {
      if (c != SQL_C_CHAR && c != SQL_C_WCHAR && c != SQL_C_BINARY) return kErrInconsistentTypes;
    } else if (const int rc = type_check(c)) {
      return rc;
    }
    if (sind < 0) {
      if (li) *li = -1;
      *next = kDelivered;
      return 0;
    }
    if (K == kLongBinary) return long_to_c(stmt, c, sv, B, O, buffer, li, next, status);
    uint32_t n = 0;
    memcpy(&n, sv, 4);
    // The count never reaches past the value's own area.
    if (sl >= 4 && n > static_cast<uint32_t>(sl - 4)) n = static_cast<uint32_t>(sl - 4);
    const unsigned char *bytes = static_cast<const unsigned char *>(sv) + 4;
    if (c == SQL_C_BINARY) return deliver_bytes(bytes, n, O, B, buffer, li, next);
    std::string hex;
    append_hex(bytes, n, &hex);
    return deliver_text(hex.data(), static_cast<SQLLEN>(hex.size()), O, B, buffer, li, next);
  }

 private:
  // Pieces of a long value fetched from the server: `O` counts what the
  // earlier calls delivered (bytes, or hexadecimal digits for text).
  int long_to_c(odbc_stmt_t *stmt, int c, const void *source, SQLLEN B, SQLLEN O, void *buffer, SQLLEN *li,
                SQLLEN *next, int *status) {
    const bool text = c != SQL_C_BINARY;
    const SQLLEN start = text ? O / 2 : O;       // first value byte wanted
    const bool odd = text && (O % 2) != 0;       // a digit of that byte was delivered
    SQLLEN want = !buffer || B <= 0 ? 0 : text ? (B - 1 + (odd ? 1 : 0) + 1) / 2 : B;
    std::vector<unsigned char> work;
    SQLLEN got = 0, first_remaining = -2;
    unsigned char probe[24];
    do {
      const SQLLEN piece = want == 0 ? 20 : (want - got > kLongLimit ? kLongLimit : want - got);
      unsigned char *dest = probe;
      if (want > 0) {
        work.resize(static_cast<size_t>(got + piece));
        dest = work.data() + got;
      }
      int remaining = 0;
      const int rc = client_getdata(stmt, source, kSvLongBin, static_cast<int>(piece), static_cast<int>(start + got),
                                    dest, &remaining);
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
      if (first_remaining == -2) first_remaining = remaining;
      if (want == 0) break;
      const SQLLEN took = remaining < piece ? remaining : piece;
      got += took;
      if (took < piece || remaining <= piece) break;
    } while (got < want);
    const SQLLEN total_left = first_remaining < 0 ? 0 : first_remaining;  // bytes from `start` on
    if (!text) {
      if (li) *li = total_left;
      if (want == 0) return kErrTruncated;
      memcpy(buffer, work.data(), static_cast<size_t>(got));
      if (got >= total_left) {
        *next = kDelivered;
        return 0;
      }
      *next = O + got;
      return kErrTruncated;
    }
    std::string hex;
    append_hex(work.data(), static_cast<size_t>(got), &hex);
    if (odd && !hex.empty()) hex.erase(0, 1);
    const SQLLEN digits_left = 2 * total_left - (odd ? 1 : 0);
    if (li) *li = digits_left;
    if (want == 0) return kErrTruncated;
    SQLLEN end = 0;
    const int rc = deliver_text(hex.data(), static_cast<SQLLEN>(hex.size()), 0, B, buffer, nullptr, &end);
    if (rc == 0 && static_cast<SQLLEN>(hex.size()) >= digits_left) {
      *next = kDelivered;
      return 0;
    }
    const SQLLEN written = static_cast<SQLLEN>(strlen(static_cast<char *>(buffer)));
    *next = O + written;
    return kErrTruncated;
  }
};

}  // namespace

odbc_data_t *make_bin_class(int code) {
  switch (code) {
    case SQL_BINARY: return new (std::nothrow) bin_class_t<kBinary>();
    case SQL_VARBINARY: return new (std::nothrow) bin_class_t<kVarbinary>();
    case SQL_LONGVARBINARY: return new (std::nothrow) bin_class_t<kLongBinary>();
    default: return nullptr;
  }
}

}  // namespace vxodbc
