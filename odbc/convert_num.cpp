// The numeric type classes: SQL_NUMERIC (with SQL_NUMERIC_STRUCT and the
// column's precision and scale), SQL_DECIMAL, SQL_BIT, SQL_TINYINT,
// SQL_SMALLINT, SQL_INTEGER, SQL_BIGINT, SQL_REAL, SQL_FLOAT, SQL_DOUBLE.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <new>
#include <string>

#include "odbc/internal/convert.h"
#include "sqlclient/internal/values.h"
#include "vxsql/sqlvalues.h"

namespace vxodbc {

namespace {

// The value indexes both kForms and the kCodes table in sql_type, so a new kind needs a row at the
// same place in each.
enum NumKind { kNum, kDcml, kBit, kTiny, kSint, kInt, kBig, kReal, kFloat, kDbl };

// How a class's value looks at the server, and how long a text parameter for it may be.
struct NumForm {
  int server_type;
  int width;  // bytes of the server form
  int text_limit;  // work buffer of a text parameter, terminator included
};

// Rows follow NumKind. A text limit of 0 means no bound, and a limit of 40 admits 39 characters.
constexpr NumForm kForms[] = {
    {kSvNum, 20, 0},   {kSvNum, 20, 40}, {kSvBit, 1, 40},     {kSvTiny, 1, 40},     {kSvShort, 2, 40},
    {kSvInt, 4, 40},   {kSvBig, 8, 40},  {kSvReal, 4, 320},   {kSvDouble, 8, 320},  {kSvDouble, 8, 320},
};

// C types sent as they are (convert 0) and copied on output.
bool own_form(NumKind k, int c) {
  // NUMERIC, DECIMAL and BIGINT fall to the default: they have no own form, so each of their
  // parameters is converted.
  switch (k) {
    case kBit: return c == SQL_C_BIT || c == SQL_C_DEFAULT;
    case kTiny: return c_is_int8(c) || c == SQL_C_DEFAULT;
    case kSint: return c == SQL_C_SHORT || c == SQL_C_SSHORT || c == SQL_C_DEFAULT;
    case kInt: return c_is_int32(c) || c == SQL_C_DEFAULT;
    case kReal: return c == SQL_C_FLOAT || c == SQL_C_DEFAULT;
    case kFloat: case kDbl: return c == SQL_C_DOUBLE || c == SQL_C_DEFAULT;
    default: return false;
  }
}

// C types a class refuses with -20008 although the family accepts them.
bool refused(NumKind k, int c) {
  // Only the NUMERIC class has a precision and scale to go with a numeric structure.
  if (c == SQL_C_NUMERIC) return k != kNum;
  switch (k) {
    case kBit: return c == SQL_C_ULONG || c == SQL_C_SLONG || c == SQL_C_UTINYINT || c == SQL_C_STINYINT;
    case kSint: return c == SQL_C_ULONG || c == SQL_C_UTINYINT || c == SQL_C_STINYINT;
    default: return false;
  }
}

// The C types known to the family as a whole; refused() then takes away those a single class does
// not want.
bool accepted(int c) {
  return c == SQL_C_CHAR || c == SQL_C_WCHAR || c == SQL_C_BINARY || c == SQL_C_BIT || c == SQL_C_FLOAT ||
         c == SQL_C_DOUBLE || c_is_integer(c) || c == SQL_C_DEFAULT || c == SQL_C_NUMERIC;
}

// The date and time types are tested first because they get a different error code from other
// unsuitable types.
int type_check(NumKind k, int c) {
  if (c_is_datetime(c)) return kErrRestrictedType;
  if (!accepted(c) || refused(k, c)) return kErrInconsistentTypes;
  return 0;
}

// An SQL_NUMERIC_STRUCT as decimal text with `scale` fraction digits:
// the 128-bit little-endian magnitude, the sign byte 0 for negative.
std::string numeric_struct_text(const SQL_NUMERIC_STRUCT &ns, int scale) {
  unsigned __int128 v = 0;
  // val[0] is the lowest byte, so the loop starts at the top: val[0] = 0x39 and val[1] = 0x30 give
  // 0x3039, which is 12345.
  for (int i = 15; i >= 0; --i) v = (v << 8) | ns.val[i];
  std::string digits;
  // The test comes last so that a zero magnitude still yields the digit 0.
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
    v /= 10;
  } while (v != 0);
  // Zeros in front guarantee a digit before the point. With scale 2, 12345 becomes 123.45; with
  // scale 3, 5 is padded to 0005 and becomes 0.005. The scale is the argument, not the one inside
  // the structure.
  if (scale > 0) {
    while (static_cast<int>(digits.size()) <= scale) digits.insert(digits.begin(), '0');
    digits.insert(digits.end() - scale, '.');
  }
  if (ns.sign == 0) digits.insert(digits.begin(), '-');
  return digits;
}

// The server form of a value as a C numeric structure.
int numeric_struct_of(const void *sv, int precision, int scale, SQL_NUMERIC_STRUCT *out) {
  // Works through decimal text: the client prints the number, and the digits are then gathered
  // again into a 128-bit integer. *out is written only on success.
  char text[50] = {};
  const int rc = tpe_convnumtohost(static_cast<const tpe_num_t *>(sv), "", kSvChar, sizeof text, text);
  if (rc != 0) return rc;
  SQL_NUMERIC_STRUCT ns{};
  // A precision of 0 or less, as when none is known, is reported as 1.
  ns.precision = static_cast<SQLCHAR>(precision > 0 ? precision : 1);
  ns.scale = static_cast<SQLSCHAR>(scale);
  const char *p = text;
  ns.sign = 1;
  if (*p == '-') {
    ns.sign = 0;
    ++p;
  }
  while (*p == '0') ++p;
  // The point is dropped and the fraction brought to exactly `scale` digits, so that whole and
  // fraction read together are the scaled integer.
  std::string whole, frac;
  const char *dot = strchr(p, '.');
  whole.assign(p, dot ? static_cast<size_t>(dot - p) : strlen(p));
  if (dot) frac = dot + 1;
  if (scale >= 0) {
    // Extra fraction digits are cut, not rounded. With scale 2, 12.3 becomes 12 and 30, hence
    // 1230, while 0.459 becomes 45.
    if (static_cast<int>(frac.size()) < scale) frac.append(scale - frac.size(), '0');
    else frac.resize(scale);
  }
  unsigned __int128 v = 0;
  for (char ch : whole + frac) {
    if (ch < '0' || ch > '9') continue;
    v = v * 10 + static_cast<unsigned>(ch - '0');
  }
  // Lowest byte first, the reverse of the loop in numeric_struct_text: 1230 is 0x04CE, stored as
  // CE, 04 and zeros.
  for (int i = 0; i < 16; ++i) {
    ns.val[i] = static_cast<SQLCHAR>(v & 0xff);
    v >>= 8;
  }
  *out = ns;
  return 0;
}

}  // namespace

// The client's text form of an exact numeric, made without allocating
// (every fetched NUMERIC read as text passes here): the same text as
// tpe_convnumtohost gives a target that holds it; -1 for a value that is
// not well-formed, which the caller leaves to the client.
int num_text(const tpe_num_t &num, char *out, size_t cap) {
  const int len = num.length;
  // The first byte holds sign and exponent, and up to 16 more hold two decimal digits each. The
  // exponent's range keeps the longest text under 170 characters, so a target of 300 needs no
  // further checks while writing.
  if (len < 1 || len > 17 || num.data[0] == 0x7F || cap < 300) return -1;
  if (vxsql::num_is_zero(num) || len == 1) {
    memcpy(out, "0", 2);
    return 1;
  }
  // The high bit is set for values that are not negative, and the low seven bits are the exponent,
  // counted in digit pairs and mirrored for negative values. 0xC1 gives e = 1, one pair before the
  // point; 0x3E gives the same for a negative number.
  const unsigned char b = num.data[0];
  const bool neg = (b & 0x80) == 0;
  const int e = neg ? 63 - (b & 0x7F) : (b & 0x7F) - 64;
  // Sixteen bytes give at most 32 digits.
  char digits[34];
  int nd = 0;
  for (int i = 1; i < len; ++i) {
    const int v = num.data[i];
    // Negative values are stored as complements: of 100 in the last byte, of 99 in those before
    // it. So C1, 12, 50 (the pairs in decimal) is 12.5, and 3E, 87, 50 is -12.5.
    int d = !neg ? v : i == len - 1 ? 100 - v : 99 - v;
    // A last byte of 0 would give 100, which does not fit two digit characters.
    if (d > 99) d = 99;
    digits[nd++] = static_cast<char>('0' + d / 10);
    digits[nd++] = static_cast<char>('0' + d % 10);
  }
  size_t n = 0;
  if (neg) out[n++] = '-';
  if (e >= 1) {
    // The whole part takes 2 * e digits. When fewer are stored, zeros fill it up: C3 followed by 5
    // has e = 3 and the digits 05, and gives 050000.
    const int want = 2 * e;
    const int take = nd < want ? nd : want;
    size_t ip_start = n;
    for (int i = 0; i < take; ++i) out[n++] = digits[i];
    for (int i = take; i < want; ++i) out[n++] = '0';
    // A first pair below ten brings one leading zero, which goes: 050000 becomes 50000. A lone 0
    // stays.
    if (n - ip_start > 1 && out[ip_start] == '0') {
      memmove(out + ip_start, out + ip_start + 1, n - ip_start - 1);
      --n;
    }
    // The point is written even for an integer, because it stops the trimming below from eating
    // the zeros of 50000.
    out[n++] = '.';
    for (int i = want; i < nd; ++i) out[n++] = digits[i];
  } else {
    out[n++] = '0';
    out[n++] = '.';
    // For e = 0 the pairs follow the point directly, so a pair of 5 gives 0.05; for e = -1 two
    // zeros come first and it gives 0.0005.
    for (int i = 0; i < -2 * e; ++i) out[n++] = '0';
    for (int i = 0; i < nd; ++i) out[n++] = digits[i];
  }
  // Trailing zeros of the fraction and a bare point go.
  while (n > 0 && out[n - 1] == '0') --n;
  if (n > 0 && out[n - 1] == '.') --n;
  out[n] = '\0';
  // Digits that all turn out to be zero must not leave an empty text or a minus sign before 0.
  if (n == 0 || (n == 2 && out[0] == '-' && out[1] == '0')) {
    memcpy(out, "0", 2);
    n = 1;
  }
  // The length does not count the terminator.
  return static_cast<int>(n);
}

namespace {

// The text of a fetched value for a character target, formatted in a work
// area first: a value whose text does not fit the buffer is refused with
// -53 rather than cut.
int number_text(NumKind k, int st, int sl, const void *sv, SQLLEN B, void *buffer, SQLLEN *li, SQLLEN *next) {
  // Large enough for num_text, which refuses a target under 300 bytes.
  char text[400];
  if (k == kReal || k == kFloat) {
    double x = 0;
    // The server type of the fetched column, not the class, says how the bytes are read; other
    // types are first converted to double.
    if (st == kSvReal) {
      float f;
      memcpy(&f, sv, 4);
      x = f;
    } else if (st == kSvDouble) {
      memcpy(&x, sv, 8);
    } else {
      const int rc = tpe_conv_data(st, sl, sv, "", kSvDouble, 8, &x);
      if (rc != 0) return rc;
    }
    // Seven digits for REAL hide the noise of widening: a float 0.1 is about 0.100000001 as a
    // double but prints as 0.1.
    snprintf(text, sizeof text, "%.*g", k == kReal ? 7 : 15, x);
  } else if (st == kSvNum || st == kSvMoney) {
    tpe_num_t v;
    // The copy spares num_text any alignment demand on the row data.
    memcpy(&v, sv, sizeof v);
    // The quick path declines odd values with -1; the client then formats them or reports its own
    // error.
    if (num_text(v, text, sizeof text) < 0) {
      const int rc = tpe_convnumtohost(&v, "", kSvChar, sizeof text, text);
      if (rc != 0) return rc;
    }
  } else {
    const int rc = tpe_conv_data(st, sl, sv, "", kSvChar, sizeof text, text);
    if (rc != 0) return rc;
  }
  const SQLLEN n = static_cast<SQLLEN>(strlen(text));
  // The terminator must fit too: 12.5 needs a buffer of 5. On refusal neither *li nor *next is
  // touched, so the caller can ask again with a larger buffer.
  if (!buffer || n >= B) return kErrOutOfRange;
  memcpy(buffer, text, n + 1);
  if (li) *li = n;
  *next = kDelivered;
  return 0;
}

// The input text of a character parameter with its terminator, bounded by
// the class's work buffer (0: no bound).
int text_param(const void *value, SQLLEN len, int limit, std::string *out) {
  // The bound is tested on the given length, before the cut at a terminator, so a long length is
  // refused even if the text in it is short.
  if (len < 0) return kErrOutOfRange;
  if (limit > 0 && len + 1 > limit) return kErrOutOfRange;
  out->assign(static_cast<const char *>(value), static_cast<size_t>(len));
  const size_t nul = out->find('\0');
  if (nul != std::string::npos) out->resize(nul);
  return 0;
}

// One class for all numeric kinds. The public slots pass 0 for precision and scale, which the
// shared bodies to_sql and to_c use for kNum alone; that kind is reached with real values through
// sql_num_impl_t.
template <NumKind K>
class num_class_t : public odbc_data_t {
 public:
  int sql_type() const override {
    constexpr int kCodes[] = {SQL_NUMERIC, SQL_DECIMAL, SQL_BIT,  SQL_TINYINT, SQL_SMALLINT,
                              SQL_INTEGER, SQL_BIGINT,  SQL_REAL, SQL_FLOAT,   SQL_DOUBLE};
    return kCodes[K];
  }

  int describe_c_param(int c, const void *value, const SQLLEN *li, int *st, int *conv, int *size,
                       SQLLEN *ind) override {
    SQLLEN len = 0;
    // A result of 1 from input_length ends the call at once, before the C type is looked at.
    if (input_length(c, value, li, &len, ind) == 1) return 1;
    if (const int rc = type_check(K, c)) return rc;
    *st = kForms[K].server_type;
    *size = K == kBit && c_is_int64(c) ? 2 : kForms[K].width;
    *conv = own_form(K, c) ? 0 : 1;
    return 0;
  }

  int cnv_c_to_sql(int c, const void *value, const SQLLEN *li, int target_size, int offset, void *target,
                   int *end_offset, SQLLEN *ind) override {
    return to_sql(c, value, li, 0, 0, target_size, offset, target, end_offset, ind);
  }

  int cnv_sql_to_c(odbc_stmt_t *, int, int st, int c, int sl, int sind, const void *sv, SQLLEN B, SQLLEN O,
                   void *buffer, SQLLEN *li, SQLLEN *next, int *) override {
    return to_c(st, c, sl, sind, sv, 0, 0, B, O, buffer, li, next);
  }

 protected:
  // Picks one of five ways to the server form: plain copy, numeric structure, text, counted bytes,
  // or a fixed C value. An error returns before *end_offset is set.
  int to_sql(int c, const void *value, const SQLLEN *li, int precision, int scale, int target_size, int offset,
             void *target, int *end_offset, SQLLEN *ind) {
    SQLLEN len = 0;
    if (input_length(c, value, li, &len, ind) == 1) return 1;
    if (const int rc = type_check(K, c)) return rc;
    if (offset != 0) return kErrOutOfRange;  // numbers are never sent in pieces
    const NumForm &form = kForms[K];
    if (own_form(K, c)) {
      // The copy takes the full server width whatever the given length, so the target must hold
      // it.
      if (target_size < form.width) return kErrOutOfRange;
      memcpy(target, value, form.width);
      *end_offset = offset + static_cast<int>(len);
      return 0;
    }
    int rc;
    // SQL_C_DEFAULT gets here only for NUMERIC, DECIMAL and BIGINT, whose default C type is text;
    // for the other classes it was an own form and is already copied.
    const bool text = c == SQL_C_CHAR || c == SQL_C_WCHAR || c == SQL_C_DEFAULT;
    if (c == SQL_C_NUMERIC) {
      SQL_NUMERIC_STRUCT ns;
      memcpy(&ns, value, sizeof ns);
      // Goes by way of text because the structure is a scaled integer; the column's scale puts the
      // point in.
      const std::string t = numeric_struct_text(ns, scale);
      rc = tpe_conv_data(kSvChar, static_cast<int>(t.size()), t.c_str(), "", form.server_type, target_size, target);
    } else if (text) {
      std::string t;
      rc = text_param(value, len, form.text_limit, &t);
      if (rc != 0) return rc;
      const int from = c == SQL_C_CHAR ? kSvChar : kSvNChar;
      // NUMERIC alone uses the variant that carries the column's precision and scale.
      rc = K == kNum ? tpe_conv_data_1(from, static_cast<int>(t.size()), precision, scale, t.c_str(), "",
                                       form.server_type, target_size, target)
                     : tpe_conv_data(from, static_cast<int>(t.size()), t.c_str(), "", form.server_type,
                                     target_size, target);
    } else if (c == SQL_C_BINARY) {
      // The bytes as the server's binary form: a count and the bytes.
      if (len < 0 || len > 64) return kErrOutOfRange;
      // Four bytes of count and at most 64 of data.
      unsigned char work[68];
      const uint32_t n = static_cast<uint32_t>(len);
      memcpy(work, &n, 4);
      memcpy(work + 4, value, n);
      rc = tpe_conv_data(kSvBinary, static_cast<int>(n + 4), work, "", form.server_type, target_size, target);
    } else {
      const int from = c_server_type(c);
      rc = K == kNum ? tpe_conv_data_1(from, c_size(c), precision, scale, value, "", form.server_type,
                                       target_size, target)
                     : tpe_conv_data(from, c_size(c), value, "", form.server_type, target_size, target);
    }
    if (rc != 0) return rc;
    *end_offset = offset + static_cast<int>(len);
    return 0;
  }

  // Delivers the whole value in one call; there is no continuation at an offset other than
  // kDelivered.
  int to_c(int st, int c, int sl, int sind, const void *sv, int precision, int scale, SQLLEN B, SQLLEN O,
           void *buffer, SQLLEN *li, SQLLEN *next) {
    if (O == kDelivered) return 100;
    if (sind < 0) {
      if (li) *li = -1;
      *next = kDelivered;
      return 0;
    }
    if (c_is_datetime(c)) return kErrRestrictedType;
    // Not type_check, because output is more lenient: BIT refuses SQL_C_ULONG as a parameter, for
    // example, but is not refused it here.
    if (!accepted(c) || (c == SQL_C_NUMERIC && K != kNum)) return kErrInconsistentTypes;
    if (K == kSint && (c == SQL_C_UTINYINT || c == SQL_C_STINYINT)) return kErrInconsistentTypes;
    const NumForm &form = kForms[K];
    const bool text = c == SQL_C_CHAR || c == SQL_C_WCHAR ||
                      (c == SQL_C_DEFAULT && (K == kNum || K == kDcml || K == kBig));
    if (text) return number_text(K, st, sl, sv, B, buffer, li, next);
    if (c == SQL_C_NUMERIC) {
      SQL_NUMERIC_STRUCT ns;
      const int rc = numeric_struct_of(sv, precision, scale, &ns);
      if (rc != 0) return rc;
      if (!buffer) return kErrOutOfRange;
      memcpy(buffer, &ns, sizeof ns);
      // The size of SQL_NUMERIC_STRUCT: three single bytes and the 16 of val.
      if (li) *li = 19;
      *next = kDelivered;
      return 0;
    }
    if (c == SQL_C_BINARY || c == SQL_C_DEFAULT) {
      // B is checked for binary only. With the default type the buffer must hold the class's full
      // width, since its size is not looked at.
      if (!buffer || (c == SQL_C_BINARY && B < form.width)) return kErrOutOfRange;
      memcpy(buffer, sv, form.width);
      if (li) *li = form.width;
      *next = kDelivered;
      return 0;
    }
    // The class's own form is copied.
    if (own_form(K, c) && st == form.server_type && buffer) {
      memcpy(buffer, sv, form.width);
      if (li) *li = form.width;
      *next = kDelivered;
      return 0;
    }
    // Without a server length the class's own width stands in for it.
    return deliver_fixed(st, sl > 0 ? sl : form.width, sv, c, buffer, li, next);
  }
};

// No server type maps to SQL_DOUBLE, so its output slot converts nothing.
class sql_dbl_t final : public num_class_t<kDbl> {
 public:
  int cnv_sql_to_c(odbc_stmt_t *, int, int, int, int, int, const void *, SQLLEN, SQLLEN, void *, SQLLEN *,
                   SQLLEN *, int *) override {
    return -1;
  }
};

// Gives the NUMERIC class slots that take precision and scale, and forwards each call to body_,
// which does the work shared with the other kinds.
class sql_num_impl_t final : public sql_num_t {
 public:
  int describe_c_param(int c, const void *value, const SQLLEN *li, int *st, int *conv, int *size,
                       SQLLEN *ind) override {
    return body_.describe_c_param(c, value, li, st, conv, size, ind);
  }
  int cnv_c_to_sql_num(int c, const void *value, const SQLLEN *li, int precision, int scale, int target_size,
                       int offset, void *target, int *end_offset, SQLLEN *ind) override {
    return body_.to_sql_num(c, value, li, precision, scale, target_size, offset, target, end_offset, ind);
  }
  int cnv_sql_to_c_num(odbc_stmt_t *, int, int st, int c, int sl, int sind, const void *sv, int precision, int scale,
                       SQLLEN B, SQLLEN O, void *buffer, SQLLEN *li, SQLLEN *next) override {
    return body_.to_c_num(st, c, sl, sind, sv, precision, scale, B, O, buffer, li, next);
  }

 private:
  // to_sql and to_c are protected in num_class_t, so a derived type is needed to reach them from
  // here.
  struct Body : num_class_t<kNum> {
    int to_sql_num(int c, const void *v, const SQLLEN *li, int p, int s, int ts, int off, void *t, int *end,
                   SQLLEN *ind) {
      return to_sql(c, v, li, p, s, ts, off, t, end, ind);
    }
    int to_c_num(int st, int c, int sl, int sind, const void *sv, int p, int s, SQLLEN B, SQLLEN O, void *buf,
                 SQLLEN *li, SQLLEN *next) {
      return to_c(st, c, sl, sind, sv, p, s, B, O, buf, li, next);
    }
  } body_;
};

}  // namespace

// SQL_NUMERIC's describe slot is the family's; its object is the impl.
int sql_num_t::describe_c_param(int, const void *, const SQLLEN *, int *, int *, int *, SQLLEN *) {
  return kErrInconsistentTypes;
}
// The base conversions refuse every call; sql_num_impl_t overrides them, so an SQL_NUMERIC object
// made below does not end up here.
int sql_num_t::cnv_c_to_sql_num(int, const void *, const SQLLEN *, int, int, int, int, void *, int *, SQLLEN *) {
  return kErrInconsistentTypes;
}
int sql_num_t::cnv_sql_to_c_num(odbc_stmt_t *, int, int, int, int, int, const void *, int, int, SQLLEN, SQLLEN,
                                void *, SQLLEN *, SQLLEN *) {
  return kErrInconsistentTypes;
}

// As with the date classes, null stands for an unknown code or a failed allocation, and the caller
// owns the object. Only the SQL_NUMERIC object is a sql_num_t, the type that has the slots with
// precision and scale.
odbc_data_t *make_num_class(int code) {
  switch (code) {
    case SQL_NUMERIC: return new (std::nothrow) sql_num_impl_t();
    case SQL_DECIMAL: return new (std::nothrow) num_class_t<kDcml>();
    case SQL_BIT: return new (std::nothrow) num_class_t<kBit>();
    case SQL_TINYINT: return new (std::nothrow) num_class_t<kTiny>();
    case SQL_SMALLINT: return new (std::nothrow) num_class_t<kSint>();
    case SQL_INTEGER: return new (std::nothrow) num_class_t<kInt>();
    case SQL_BIGINT: return new (std::nothrow) num_class_t<kBig>();
    case SQL_REAL: return new (std::nothrow) num_class_t<kReal>();
    case SQL_FLOAT: return new (std::nothrow) num_class_t<kFloat>();
    case SQL_DOUBLE: return new (std::nothrow) sql_dbl_t();
    default: return nullptr;
  }
}

}  // namespace vxodbc
