// Conversion between every pair of short SQL types: one routine per target
// type, each dispatching on the source type. A failing conversion returns
// its code and leaves the target as it was.
#include <float.h>
#include <stdio.h>
#include <string.h>

#include <cmath>
#include <string>
#include <vector>

#include "sqlclient/internal/os_layer.h"
#include "sqlclient/internal/values.h"
#include "vxsql/sqlvalues.h"

namespace vxsql {
namespace {

constexpr unsigned kMaxBinary = 65500;

// NVARCHAR is read as national text like NCHAR: the national set is served
// by single-byte text, so both are the text of their bytes.
bool is_text(int t) { return t == TPE_CHARACTER || t == TPE_VARCHAR || t == TPE_NCHAR || t == TPE_NVARCHAR; }

std::string text_of(const void *source, int length) {
  const char *s = static_cast<const char *>(source);
  size_t n = 0;
  const size_t max = length > 0 ? static_cast<size_t>(length) : 0;
  while (n < max && s[n]) ++n;
  return std::string(s, n);
}

// The text of a text source, trailing blanks removed and checked against
// the number grammar (the integer grammar when `integer`).
int number_text(const void *source, int length, bool integer, std::string *out) {
  if (!source) return kErrNoMemory;
  std::string t = text_of(source, length);
  while (!t.empty() && t.back() == ' ') t.pop_back();
  const int rc = integer ? validate_intstr(t.c_str()) : validate_numstr(t.c_str());
  if (rc != 0) return rc;
  *out = t;
  return 0;
}

// The integer part of a number text, exactly: false when it leaves 64 bits.
bool integer_part(const std::string &t, long long *v) {
  int overflow = 0;
  *v = os_atoll(t.c_str(), &overflow);
  return !overflow;
}

template <typename T>
void put(void *target, T v) {
  memcpy(target, &v, sizeof v);
}

template <typename T>
T get(const void *source) {
  T v;
  memcpy(&v, source, sizeof v);
  return v;
}

int64_t bigint_of(const void *source) { return big_t(get<tpe_bigint_t>(source)).getvalue(); }

// The integer value of any numeric source, for the integer targets:
// `exact` false when the source is floating (then `d` holds it).
int integer_source(int stype, int slen, const void *source, bool text_as_float, long long *v, double *d,
                   bool *floating) {
  *floating = false;
  switch (stype) {
    case TPE_CHARACTER:
    case TPE_VARCHAR:
    case TPE_NCHAR:
    case TPE_NVARCHAR: {
      std::string t;
      const int rc = number_text(source, slen, false, &t);
      if (rc != 0) return rc;
      if (text_as_float) {
        *d = os_atof(t.c_str());
        *floating = true;
        return 0;
      }
      return integer_part(t, v) ? 0 : kErrOverflow;
    }
    case TPE_SMALLINT: *v = get<int16_t>(source); return 0;
    case TPE_INTEGER: *v = get<int32_t>(source); return 0;
    case TPE_TINYINT: *v = get<int8_t>(source); return 0;
    case TPE_BIT: *v = get<uint8_t>(source); return 0;
    case TPE_BIGINT: *v = bigint_of(source); return 0;
    case TPE_REAL:
      *d = get<float>(source);
      *floating = true;
      return 0;
    case TPE_FLOAT:
      *d = get<double>(source);
      *floating = true;
      return 0;
    default: return kErrTypes;
  }
}

// Integer targets of `size` bytes within lo .. hi.
int convtoint(int stype, int slen, const void *source, bool text_as_float, long long lo, long long hi, int size,
              int host_type, void *target) {
  if (stype == TPE_NUMERIC || stype == TPE_MONEY) {
    unsigned char tmp[8];
    tpe_num_t num;
    memcpy(&num, source, sizeof num);
    const int rc = tpe_convnumtohost(&num, "", host_type, size, tmp);
    if (rc == 0) memcpy(target, tmp, static_cast<size_t>(size));
    return rc;
  }
  long long v = 0;
  double d = 0;
  bool floating = false;
  const int rc = integer_source(stype, slen, source, text_as_float, &v, &d, &floating);
  if (rc != 0) return rc;
  if (floating) {
    if (std::isnan(d) || d > static_cast<double>(hi) || d < static_cast<double>(lo)) return kErrOverflow;
    v = static_cast<long long>(d);
  }
  if (v < lo || v > hi) return kErrOverflow;
  switch (size) {
    case 1: put<int8_t>(target, static_cast<int8_t>(v)); break;
    case 2: put<int16_t>(target, static_cast<int16_t>(v)); break;
    default: put<int32_t>(target, static_cast<int32_t>(v)); break;
  }
  return 0;
}

int convtobit(int stype, int slen, const void *source, void *target) {
  long long v = 0;
  switch (stype) {
    case TPE_CHARACTER:
    case TPE_VARCHAR:
    case TPE_NCHAR:
    case TPE_NVARCHAR: {
      std::string t;
      const int rc = number_text(source, slen, true, &t);
      if (rc != 0) return rc;
      if (!integer_part(t, &v)) return kErrOverflow;
      break;
    }
    case TPE_NUMERIC:
    case TPE_MONEY: {
      tpe_num_t num;
      memcpy(&num, source, sizeof num);
      uint8_t b = 0;
      const int rc = tpe_convnumtohost(&num, "", TPE_BIT, 1, &b);
      if (rc == 0) put<uint8_t>(target, b);
      return rc;
    }
    case TPE_SMALLINT: v = static_cast<uint16_t>(get<int16_t>(source)); break;
    case TPE_INTEGER: v = static_cast<uint32_t>(get<int32_t>(source)); break;
    case TPE_REAL:
    case TPE_FLOAT: {
      const double d = stype == TPE_REAL ? get<float>(source) : get<double>(source);
      if (std::isnan(d) || d > 1 || d < 0) return kErrOverflow;
      v = static_cast<long long>(d);
      break;
    }
    case TPE_TINYINT:
    case TPE_BIT: v = get<uint8_t>(source); break;
    case TPE_BIGINT: v = bigint_of(source); break;
    default: return kErrTypes;
  }
  if (v < 0 || v > 1) return kErrOverflow;
  put<uint8_t>(target, static_cast<uint8_t>(v));
  return 0;
}

int convtofloating(int stype, int slen, const void *source, bool real, void *target) {
  double d = 0;
  switch (stype) {
    case TPE_CHARACTER:
    case TPE_VARCHAR:
    case TPE_NCHAR:
    case TPE_NVARCHAR: {
      std::string t;
      const int rc = number_text(source, slen, false, &t);
      if (rc != 0) return rc;
      d = os_atof(t.c_str());
      if (real) {
        if (std::fabs(d) > 3.4028234663852886e38) return kErrOverflow;
      } else if (stype != TPE_NCHAR && stype != TPE_NVARCHAR &&
                 (std::fabs(d) > 1.7976931348623157e308 || (d != 0 && std::fabs(d) < 2.2250738585072014e-308))) {
        return kErrOverflow;
      }
      break;
    }
    case TPE_NUMERIC:
    case TPE_MONEY: {
      tpe_num_t num;
      memcpy(&num, source, sizeof num);
      unsigned char tmp[8];
      const int rc = tpe_convnumtohost(&num, "", real ? TPE_REAL : TPE_FLOAT, real ? 4 : 8, tmp);
      if (rc == 0) memcpy(target, tmp, real ? 4 : 8);
      return rc;
    }
    case TPE_SMALLINT: d = get<int16_t>(source); break;
    case TPE_INTEGER: d = get<int32_t>(source); break;
    case TPE_TINYINT: d = get<int8_t>(source); break;
    case TPE_BIT: d = get<uint8_t>(source); break;
    case TPE_BIGINT: d = static_cast<double>(bigint_of(source)); break;
    case TPE_REAL: d = get<float>(source); break;
    case TPE_FLOAT:
      d = get<double>(source);
      if (real && std::fabs(d) > 3.4028234663852886e38) return kErrOverflow;
      break;
    default: return kErrTypes;
  }
  if (real)
    put<float>(target, static_cast<float>(d));
  else
    put<double>(target, d);
  return 0;
}

int convtobigint(int stype, int slen, const void *source, void *target) {
  int64_t v = 0;
  switch (stype) {
    case TPE_CHARACTER:
    case TPE_VARCHAR:
    case TPE_NCHAR:
    case TPE_NVARCHAR: {
      // An NCHAR source is read as text too.
      if (!source) return kErrNoMemory;
      const std::string t = text_of(source, slen);
      int status = 0;
      const big_t b(t.c_str(), &status);
      if (status != 0) return status;
      v = b.getvalue();
      break;
    }
    case TPE_NUMERIC:
    case TPE_MONEY: {
      tpe_num_t num;
      memcpy(&num, source, sizeof num);
      int status = 0;
      const big_t b(num, &status);
      if (status != 0) return status;
      v = b.getvalue();
      break;
    }
    case TPE_SMALLINT: v = get<int16_t>(source); break;
    case TPE_INTEGER: v = get<int32_t>(source); break;
    case TPE_TINYINT: v = get<int8_t>(source); break;
    case TPE_BIT: v = get<uint8_t>(source); break;
    case TPE_REAL:
    case TPE_FLOAT: {
      const double d = stype == TPE_REAL ? get<float>(source) : get<double>(source);
      int status = 0;
      const big_t b(d, &status);
      if (status != 0) return status;
      v = b.getvalue();
      break;
    }
    case TPE_BIGINT: v = bigint_of(source); break;
    default: return kErrTypes;
  }
  tpe_bigint_t out;
  big_t(v).outdata(&out);
  put(target, out);
  return 0;
}

// Binary sources: the length field checked against the area the caller
// gave (source_length, header included).
int binary_source(const void *source, int slen, unsigned *len) {
  if (!source || slen < 4) return kErrOverflow;
  *len = get<uint32_t>(source);
  if (*len > 0x7FFFFFFFu || *len > static_cast<unsigned>(slen - 4)) return kErrOverflow;
  return 0;
}

int copy_text(const std::string &t, int tsize, char *target) {
  if (tsize <= 0) return kErrTruncated;
  const size_t n = t.size() < static_cast<size_t>(tsize - 1) ? t.size() : static_cast<size_t>(tsize - 1);
  memcpy(target, t.data(), n);
  target[n] = '\0';
  return 0;
}

void fix_money_places(const char *format, int tsize, char *text) {
  std::string t = text;
  if (t.find('E') != std::string::npos || t.find('.') == std::string::npos) return;
  const size_t point = t.find('.');
  const size_t have = t.size() - point - 1;
  size_t want;
  if (format && strcmp(format, ".2") == 0)
    want = 2;
  else if (format && strcmp(format, ".4") == 0)
    want = 4;
  else
    want = have <= 2 ? 2 : 4;
  if (have > want)
    t.resize(point + 1 + want);
  else
    t.append(want - have, '0');
  if (t.size() + 1 > static_cast<size_t>(tsize)) return;  // no room: left as printed
  memcpy(text, t.c_str(), t.size() + 1);
}

int convtonchar(int stype, int slen, const void *source, const char *format, int tsize, char *target) {
  if (tsize <= 0 || !target) return kErrOverflow;
  char buf[400];
  switch (stype) {
    case TPE_CHARACTER:
    case TPE_VARCHAR:
    case TPE_NCHAR:
    case TPE_NVARCHAR:
      if (!source) return kErrNoMemory;
      return copy_text(text_of(source, slen), tsize, target);
    case TPE_NUMERIC:
    case TPE_MONEY: {
      tpe_num_t num;
      memcpy(&num, source, sizeof num);
      std::vector<char> work(static_cast<size_t>(tsize) + 1);
      const int rc = tpe_convnumtohost(&num, format, TPE_CHARACTER, tsize, work.data());
      if (rc != 0) return rc;
      if (stype == TPE_MONEY) fix_money_places(format, tsize, work.data());
      memcpy(target, work.data(), strlen(work.data()) + 1);
      return 0;
    }
    case TPE_SMALLINT:
    case TPE_INTEGER:
    case TPE_TINYINT: {
      const int v = stype == TPE_SMALLINT ? get<int16_t>(source)
                    : stype == TPE_INTEGER ? get<int32_t>(source)
                                           : get<int8_t>(source);
      const int n = snprintf(buf, sizeof buf, "%d", v);
      if (n + 1 > tsize) return kErrOverflow;
      memcpy(target, buf, static_cast<size_t>(n) + 1);
      return 0;
    }
    case TPE_REAL:
    case TPE_FLOAT: {
      std::vector<char> work(static_cast<size_t>(tsize) + 1);
      const double d = stype == TPE_REAL ? get<float>(source) : get<double>(source);
      const int rc = stype == TPE_REAL ? float_to_string(tsize, work.data(), nullptr, nullptr, nullptr, d)
                                       : double_to_string(tsize, work.data(), nullptr, nullptr, nullptr, d);
      if (rc != 0 && rc != kErrTruncated) return rc;
      if (rc == kErrTruncated) return rc;
      memcpy(target, work.data(), strlen(work.data()) + 1);
      return 0;
    }
    case TPE_DATE: {
      const tpe_date_t d = get<tpe_date_t>(source);
      return tpe_convdatetounistr(&d, format, tsize, target);
    }
    case TPE_TIME: {
      const tpe_time_t t = get<tpe_time_t>(source);
      return tpe_convtimetounistr(&t, format, tsize, target);
    }
    case TPE_TIMESTAMP: {
      const tpe_timestamp_t t = get<tpe_timestamp_t>(source);
      return tpe_convtstounistr(&t, format, tsize, target);
    }
    case TPE_BINARY:
    case TPE_VARBINARY: {
      unsigned len = 0;
      const int rc = binary_source(source, slen, &len);
      if (rc != 0) return rc;
      const unsigned n = len < static_cast<unsigned>(tsize - 1) ? len : static_cast<unsigned>(tsize - 1);
      memcpy(target, static_cast<const unsigned char *>(source) + 4, n);
      target[n] = '\0';
      return 0;
    }
    case TPE_BIT:
      if (tsize < 2) {
        target[0] = '\0';
        return 0;
      }
      target[0] = get<uint8_t>(source) ? '1' : '0';
      target[1] = '\0';
      return 0;
    case TPE_BIGINT: {
      const int n = snprintf(buf, sizeof buf, "%lld", static_cast<long long>(bigint_of(source)));
      if (n + 1 > tsize) return kErrOverflow;
      memcpy(target, buf, static_cast<size_t>(n) + 1);
      return 0;
    }
    default: return kErrTypes;
  }
}

int convtobinary(int stype, int slen, const void *source, int tsize, void *target) {
  if (tsize < 4) return kErrOverflow;
  const unsigned cap = static_cast<unsigned>(tsize - 4);
  unsigned char *data = static_cast<unsigned char *>(target) + 4;
  switch (stype) {
    case TPE_CHARACTER:
    case TPE_VARCHAR:
    case TPE_NCHAR:
    case TPE_NVARCHAR: {
      const std::string t = source ? text_of(source, slen) : std::string();
      if (t.size() > kMaxBinary) return kErrOverflow;
      const unsigned n = static_cast<unsigned>(t.size()) < cap ? static_cast<unsigned>(t.size()) : cap;
      memcpy(data, t.data(), n);
      put<uint32_t>(target, n);
      return 0;
    }
    case TPE_BINARY:
    case TPE_VARBINARY: {
      unsigned len = 0;
      const int rc = binary_source(source, slen, &len);
      if (rc != 0) return rc;
      const unsigned n = len < cap ? len : cap;
      memmove(data, static_cast<const unsigned char *>(source) + 4, n);
      put<uint32_t>(target, n);
      return 0;
    }
    default: return kErrTypes;
  }
}

// A date, time or timestamp target read from a text source.
template <typename T>
int from_text(const void *source, int slen, const char *format, void *target,
              int (*read)(const char *, const char *, T *)) {
  if (!source) return kErrNoMemory;
  const std::string t = text_of(source, slen);
  T v;
  const int rc = read(t.c_str(), format, &v);
  if (rc == 0) put(target, v);
  return rc;
}

int convtodate(int stype, int slen, const void *source, const char *format, void *target) {
  switch (stype) {
    case TPE_CHARACTER:
    case TPE_VARCHAR:
    case TPE_NCHAR:
    case TPE_NVARCHAR: return from_text(source, slen, format, target, read_date);
    case TPE_DATE: put(target, get<tpe_date_t>(source)); return 0;
    case TPE_TIMESTAMP: put(target, get<tpe_date_t>(source)); return 0;
    default: return kErrTypes;
  }
}

int convtotime(int stype, int slen, const void *source, const char *format, void *target) {
  switch (stype) {
    case TPE_CHARACTER:
    case TPE_VARCHAR:
    case TPE_NCHAR:
    case TPE_NVARCHAR: return from_text(source, slen, format, target, read_time);
    case TPE_TIME: put(target, get<tpe_time_t>(source)); return 0;
    case TPE_TIMESTAMP: {
      tpe_time_t v;
      memcpy(&v, static_cast<const unsigned char *>(source) + 4, sizeof v);
      put(target, v);
      return 0;
    }
    default: return kErrTypes;
  }
}

int convtotimestamp(int stype, int slen, const void *source, const char *format, void *target) {
  switch (stype) {
    case TPE_CHARACTER:
    case TPE_VARCHAR:
    case TPE_NCHAR:
    case TPE_NVARCHAR: return from_text(source, slen, format, target, read_timestamp);
    case TPE_DATE: {
      const tpe_date_t d = get<tpe_date_t>(source);
      put(target, tpe_timestamp_t{d.year, d.month, d.day, 0, 0, 0, 0, 0});
      return 0;
    }
    case TPE_TIMESTAMP: put(target, get<tpe_timestamp_t>(source)); return 0;
    default: return kErrTypes;
  }
}

int convtonum_target(int stype, int slen, const void *source, const char *format, void *target) {
  tpe_num_t num;
  const int rc = convtonum(stype, slen, source, format, 0, &num);
  if (rc == 0) put(target, num);
  return rc;
}

}  // namespace

int validate_numstr(const char *text) {
  if (!text) return kErrNumString;
  const char *p = text;
  while (*p == '\t' || *p == '\n' || *p == ' ') ++p;
  if (!*p) return kErrNumString;
  if (*p == '+' || *p == '-') ++p;
  while (*p >= '0' && *p <= '9') ++p;
  if (*p == '.') {
    ++p;
    while (*p >= '0' && *p <= '9') ++p;
  }
  if (*p == 'e' || *p == 'E') {
    ++p;
    if (*p == '+' || *p == '-') ++p;
    if (!(*p >= '0' && *p <= '9')) return kErrNumString;
    while (*p >= '0' && *p <= '9') ++p;
  }
  return *p ? kErrNumString : 0;
}

int validate_numunistr(const char *text) { return validate_numstr(text); }

int validate_intstr(const char *text) {
  if (!text) return kErrNumString;
  const char *p = text;
  while (*p == ' ') ++p;
  if (*p == '+' || *p == '-') ++p;
  const char *digits = p;
  while (*p >= '0' && *p <= '9') ++p;
  if (p == digits) return kErrNumString;
  if (*p == '.') {
    ++p;
    while (*p == '0') ++p;
  }
  return *p ? kErrNumString : 0;
}

int validate_intunistr(const char *text) { return validate_intstr(text); }

char *eliminatebks(char *text) {
  size_t n = strlen(text);
  while (n > 0 && text[n - 1] == ' ') text[--n] = '\0';
  return text;
}

char *eliminateunibks(char *text) { return text ? eliminatebks(text) : text; }

const char *eliminateleadunibks(const char *text) {
  while (*text == '\t' || *text == '\n' || *text == ' ') ++text;
  return text;
}

}  // namespace vxsql

using namespace vxsql;

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

int binary_literal(int count, const char *text, tpe_binary_t *target) {
  if (!text || !target || count < 0) return kErrTypes;
  const size_t have = strnlen(text, static_cast<size_t>(count));
  if (have < static_cast<size_t>(count)) return kErrTypes;  // a terminator inside: not a digit
  std::vector<unsigned char> value;
  if (count > 0 && text[0] == 'b') {
    const int bits = count - 1;
    const size_t bytes = (static_cast<size_t>(bits) + 7) / 8;
    if (bytes > kMaxBinary) return kErrOverflow;
    value.assign(bytes, 0);
    for (int i = 0; i < bits; ++i) {
      const char c = text[count - 1 - i];
      if (c != '0' && c != '1') return kErrTypes;
      if (c == '1') value[bytes - 1 - static_cast<size_t>(i / 8)] |= static_cast<unsigned char>(1u << (i % 8));
    }
  } else {
    const int start = count > 0 && text[0] == 'x' ? 1 : 0;
    const int digits = count - start;
    const size_t bytes = (static_cast<size_t>(digits) + 1) / 2;
    if (bytes > kMaxBinary) return kErrOverflow;
    value.assign(bytes, 0);
    for (int i = 0; i < digits; ++i) {
      const int h = hex_value(text[count - 1 - i]);
      if (h < 0) return kErrTypes;
      value[bytes - 1 - static_cast<size_t>(i / 2)] |= static_cast<unsigned char>(i % 2 ? h << 4 : h);
    }
  }
  const unsigned cap = target->length;
  if (cap >= value.size()) {
    target->length = static_cast<unsigned>(value.size());
    if (!value.empty()) memcpy(target->data, value.data(), value.size());
  } else {
    memcpy(target->data, value.data(), cap);
  }
  return 0;
}

}  // namespace

extern "C" {

int zm_conv_data(int source_type, int source_length, const void *source, const char *format, int target_type,
                 int target_size, void *target) {
  const int st = static_cast<int16_t>(source_type & 0xFFFF);
  const int tt = static_cast<int16_t>(target_type & 0xFFFF);
  if (!target) return kErrNoMemory;
  if (!source && !is_text(st)) return kErrNoMemory;
  switch (tt) {
    case TPE_CHARACTER:
    case TPE_VARCHAR:
      return convtonchar(st, source_length, source, format, target_size, static_cast<char *>(target));
    case TPE_NUMERIC:
    case TPE_MONEY: return convtonum_target(st, source_length, source, format, target);
    case TPE_SMALLINT: return convtoint(st, source_length, source, false, -32768, 32767, 2, TPE_SMALLINT, target);
    case TPE_INTEGER:
      return convtoint(st, source_length, source, true, INT32_MIN, INT32_MAX, 4, TPE_INTEGER, target);
    case TPE_REAL: return convtofloating(st, source_length, source, true, target);
    case TPE_FLOAT: return convtofloating(st, source_length, source, false, target);
    case TPE_DATE: return convtodate(st, source_length, source, format, target);
    case TPE_TIME: return convtotime(st, source_length, source, format, target);
    case TPE_TIMESTAMP: return convtotimestamp(st, source_length, source, format, target);
    case TPE_TINYINT: return convtoint(st, source_length, source, false, -128, 127, 1, TPE_TINYINT, target);
    case TPE_BINARY:
    case TPE_VARBINARY: return convtobinary(st, source_length, source, target_size, target);
    case TPE_BIT: return convtobit(st, source_length, source, target);
    case TPE_BIGINT: return convtobigint(st, source_length, source, target);
    case TPE_NCHAR:
    case TPE_NVARCHAR: {
      // Converted as for a CHARACTER target into a work area, then taken as
      // the target's national text (single-byte here), cut to fit.
      if (target_size <= 0) return kErrOverflow;
      std::vector<char> work(static_cast<size_t>(target_size) + 1, '\0');
      const int rc = convtonchar(st, source_length, source, format, target_size, work.data());
      if (rc != 0) return rc;
      return copy_text(work.data(), target_size, static_cast<char *>(target));
    }
    default: return kErrTypes;
  }
}

int tpe_conv_data(int source_type, int source_length, const void *source, const char *format, int target_type,
                  int target_size, void *target) {
  return zm_conv_data(source_type, source_length, source, format, target_type, target_size, target);
}

int tpe_conv_data_1(int source_type, int source_length, int precision, int scale, const void *source,
                    const char *format, int target_type, int target_size, void *target) {
  const int tt = static_cast<int16_t>(target_type & 0xFFFF);
  const int st = static_cast<int16_t>(source_type & 0xFFFF);
  switch (tt) {
    case TPE_NUMERIC:
    case TPE_MONEY: break;
    case 1: case 3: case 4: case 5: case 6: case 7: case 9: case 10: case 11: case 12: case 13: case 16: case 17:
    case 26:
      return zm_conv_data(source_type, source_length, source, format, target_type, target_size, target);
    default: return kErrTypes;
  }
  if (st < 1 || st > 17) return kErrTypes;
  switch (st) {
    case 1: case 2: case 3: case 4: case 8: case 11: case 12: case 15: case 17:
      return convtonum_target(st, source_length, source, format, target);
    case TPE_REAL:
    case TPE_FLOAT: {
      if (!source) return kErrNoMemory;
      const double d = st == TPE_REAL ? get<float>(source) : get<double>(source);
      char text[258];
      const int n = snprintf(text, sizeof text, "%*.*f", precision, scale < 0 ? 0 : scale, d);
      if (n < 0 || n >= static_cast<int>(sizeof text)) return kErrOverflow;
      return convtonum_target(TPE_CHARACTER, n, text, format, target);
    }
    default: return kErrTypes;
  }
}

int tpe_convstrtobinary(int count, const char *text, tpe_binary_t *target) {
  return binary_literal(count, text, target);
}

int tpe_convunistrtobinary(int count, const char *text, tpe_binary_t *target) {
  return binary_literal(count, text, target);
}

}  // extern "C"
