// Number text forms: reading any numeric source into an exact numeric,
// writing an exact numeric as text or as a host number, and the integer
// and floating-point printers.
#include <float.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <cmath>
#include <string>

#include "sqlclient/internal/os_layer.h"
#include "sqlclient/internal/values.h"
#include "vxsql/sqlvalues.h"

namespace vxsql {
namespace {

using u128 = unsigned __int128;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// The text of a CHARACTER-like source: at most `length` bytes, up to a zero
// byte.
std::string source_text(const void *source, int length) {
  const char *s = static_cast<const char *>(source);
  size_t n = 0;
  const size_t max = length > 0 ? static_cast<size_t>(length) : 0;
  while (n < max && s[n]) ++n;
  return std::string(s, n);
}

void trim_trailing(std::string &s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
}

// Builds the numeric of a text that has passed the number grammar.
int parse_number(const std::string &text, tpe_num_t *out) {
  size_t i = 0;
  while (i < text.size() && is_space(text[i])) ++i;
  bool neg = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) neg = text[i++] == '-';
  std::string ip, fp;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ip += text[i++];
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') fp += text[i++];
  }
  int exp = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) exp = os_atoi(text.c_str() + i + 1);
  size_t lead = 0;
  while (lead < ip.size() && ip[lead] == '0') ++lead;
  ip.erase(0, lead);
  // An even exponent: an odd one moves the point one place right.
  if (exp % 2 != 0) {
    exp -= 1;
    if (fp.empty()) {
      ip += '0';
    } else {
      ip += fp[0];
      fp.erase(0, 1);
    }
    lead = 0;
    while (lead < ip.size() && ip[lead] == '0') ++lead;
    ip.erase(0, lead);
  }
  const long ni = static_cast<long>(ip.size());
  if (ni + 128 + exp < 0 || ni + 128 + exp > 254) return kErrOverflow;
  int exp100 = exp / 2;
  // At most 32 significant digits, cut (not rounded).
  if (ip.size() >= 32) {
    const size_t keep = ip.size() % 2 ? 31 : 32;
    exp100 += static_cast<int>((ip.size() - keep) / 2);
    ip.resize(keep);
    fp.clear();
  } else if (ip.size() + fp.size() > 32) {
    fp.resize(32 - ip.size());
  }
  if (ip.size() % 2) ip.insert(ip.begin(), '0');
  if (fp.size() % 2) fp += '0';
  const std::string digits = ip + fp;
  u128 mag = 0;
  for (size_t k = 0; k < digits.size(); k += 2)
    mag = mag * 100 + static_cast<u128>((digits[k] - '0') * 10 + (digits[k + 1] - '0'));
  // The unit of the last pair.
  const int unit = exp100 - static_cast<int>(fp.size() / 2);
  if (mag == 0) {
    num_zero(out);
    return 0;
  }
  // Encoding through the arithmetic's normal form.
  tpe_num_t r;
  memset(&r, 0, sizeof r);
  u128 m = mag;
  int u = unit;
  while (m % 100 == 0) {
    m /= 100;
    ++u;
  }
  int n = 0;
  for (u128 v = m; v; v /= 100) ++n;
  const int e = u + n;
  if (e < -63 || e > 63) return kErrOverflow;
  r.length = static_cast<short>(n + 1);
  r.data[0] = static_cast<unsigned char>(neg ? 63 - e : 0x80 | (e + 64));
  for (int k = n; k >= 1; --k) {
    const int d = static_cast<int>(m % 100);
    m /= 100;
    r.data[k] = static_cast<unsigned char>(!neg ? d : k == n ? 100 - d : 99 - d);
  }
  *out = r;
  return 0;
}

// The plain decimal text of a numeric (with one '0' appended), or an error.
int plain_text(const tpe_num_t &num, std::string *out) {
  const int len = num.length;
  if (len < 1 || len > 17 || num.data[0] == 0x7F) return kErrOverflow;
  if (num_is_zero(num) || len == 1) {
    *out = "0.0";
    return 0;
  }
  const unsigned char b = num.data[0];
  const bool neg = (b & 0x80) == 0;
  const int e = neg ? 63 - (b & 0x7F) : (b & 0x7F) - 64;
  std::string digits;  // two decimal digits per base-100 digit
  for (int i = 1; i < len; ++i) {
    const int s = num.data[i];
    int d = !neg ? s : i == len - 1 ? 100 - s : 99 - s;
    if (d > 99) d = 99;
    digits += static_cast<char>('0' + d / 10);
    digits += static_cast<char>('0' + d % 10);
  }
  std::string t = neg ? "-" : "";
  if (e >= 1) {
    std::string ip = digits.substr(0, std::min(digits.size(), static_cast<size_t>(2 * e)));
    while (ip.size() < static_cast<size_t>(2 * e)) ip += '0';
    if (ip.size() > 1 && ip[0] == '0') ip.erase(0, 1);
    t += ip + "." + (digits.size() > static_cast<size_t>(2 * e) ? digits.substr(static_cast<size_t>(2 * e)) : "");
  } else {
    t += "0." + std::string(static_cast<size_t>(-2 * e), '0') + digits;
  }
  t += '0';
  *out = t;
  return 0;
}

int text_target(const std::string &plain, int size, char *out) {
  if (size <= 0 || !out) return kErrTruncated;
  memset(out, 0, static_cast<size_t>(size));
  std::string t = plain;
  if (t.find('.') != std::string::npos) {
    while (!t.empty() && t.back() == '0') t.pop_back();
    if (!t.empty() && t.back() == '.') t.pop_back();
  }
  if (t == "-0" || t.empty()) t.assign(1, '0');
  if (static_cast<int>(t.size()) < size) {
    memcpy(out, t.c_str(), t.size());
    return 0;
  }
  if (size < 9) {
    memset(out, '*', static_cast<size_t>(size - 1));
    return 0;
  }
  // Exponent form from the first significant digit of the plain text.
  const bool neg = t[0] == '-';
  const std::string body = neg ? t.substr(1) : t;
  const size_t point = body.find('.');
  const std::string ip = point == std::string::npos ? body : body.substr(0, point);
  const std::string fp = point == std::string::npos ? "" : body.substr(point + 1);
  const std::string all = ip + fp;
  size_t first = 0;
  while (first < all.size() && all[first] == '0') ++first;
  const int exp10 = static_cast<int>(ip.size()) - static_cast<int>(first) - 1;
  std::string r = neg ? "-" : "";
  r += all[first];
  r += '.';
  for (size_t k = first + 1; k < all.size() && static_cast<int>(r.size()) < size - 5; ++k) r += all[k];
  if (exp10 != 0) {
    char e[16];
    snprintf(e, sizeof e, "E%c%02d", exp10 < 0 ? '-' : '+', exp10 < 0 ? -exp10 : exp10);
    r += e;
  }
  if (static_cast<int>(r.size()) >= size) r.resize(static_cast<size_t>(size - 1));
  memcpy(out, r.c_str(), r.size());
  return 0;
}

// Integer text into `buffer` from the last digit.
template <typename T>
int int_to_string(T value, int size, char *buffer, int *digits) {
  const int n = get_ndigits(static_cast<int32_t>(value));
  if (digits) *digits = n;
  if (size < n + 1) return 1;
  long long v = value;
  const bool neg = v < 0;
  unsigned long long m = neg ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
  buffer[n] = '\0';
  int pos = n;
  do {
    buffer[--pos] = static_cast<char>('0' + m % 10);
    m /= 10;
  } while (m);
  if (neg) buffer[0] = '-';
  return 0;
}

int print_float(bool is_real, int size, char *buffer, int *sign, int *decpt, int *written, double x) {
  char dig[344] = {};
  int dp = 0, sg = 0;
  if (std::isnan(x) || std::isinf(x)) return kErrRange;
  if (std::fabs(x) < 2e9) {
    if (zm_ecvt(x, 20, &dp, &sg, dig) != 0) return kErrOverflow;
  } else {
    const int rc = is_real ? os_fcvt_r(x, 340, &dp, &sg, dig, 341) : os_ecvt_r(x, 340, &dp, &sg, dig, 341);
    if (rc != 0) return kErrRange;
  }
  if (is_real ? (dp < -98 || dp > 100) : (dp < -998 || dp > 1000)) return kErrRange;
  if (sign) *sign = sg;
  if (decpt) *decpt = dp;
  int width = size - 1;
  std::string out;
  if (sg) {
    out += '-';
    --width;
  }
  std::string d = dig;
  const int idig = dp > 0 ? dp : 0;
  while (static_cast<int>(d.size()) > idig && !d.empty() && d.back() == '0') d.pop_back();
  if (d.empty()) d.assign(1, '0');
  const bool below_one = dp <= 0;
  const int lead_zeros = below_one ? -dp : 0;
  const int int_width = idig > 0 ? idig : 1;
  const int room = width - int_width - 1;
  const int frac_count = lead_zeros + (static_cast<int>(d.size()) - idig);
  bool exp_form = false;
  if (static_cast<int>(d.size()) > idig && frac_count > room) {
    // Shorten from the last digit, raising the one before when the dropped
    // digit is above 4 (a 9 stays 9).
    const int keep_frac = room - lead_zeros;
    const int keep = idig + (keep_frac > 0 ? keep_frac : 0);
    while (static_cast<int>(d.size()) > keep && d.size() > 1) {
      const char dropped = d.back();
      d.pop_back();
      if (dropped > '4' && d.back() != '9') d.back() = static_cast<char>(d.back() + 1);
    }
    if (static_cast<int>(d.size()) > keep && keep == 0) d.clear();
    while (static_cast<int>(d.size()) > idig && !d.empty() && d.back() == '0') d.pop_back();
    if (below_one && (d.empty() || keep_frac <= 0)) exp_form = true;
  }
  if (idig > width || (idig == width && static_cast<int>(strlen(dig)) > idig && d.size() > static_cast<size_t>(idig)))
    exp_form = true;
  if (exp_form) {
    d = dig;
    while (d.size() > 1 && d.back() == '0') d.pop_back();
    if (width < 6) return kErrOverflow;
    std::string e = out;
    e += d[0];
    int rc = 0;
    if (d.size() > 1) {
      if (width >= 8) {
        e += '.';
        for (size_t k = 1; k < d.size() && static_cast<int>(k) <= width - 7; ++k) e += d[k];
      } else {
        rc = kErrTruncated;
      }
    }
    e += 'E';
    if (dp > 0) e += '+';
    char ex[8];
    int n = 0;
    shortint_to_string(static_cast<int16_t>(dp - 1), sizeof ex, ex, &n);
    e += ex;
    const size_t max = static_cast<size_t>(size - 1);
    if (e.size() > max) {
      e.resize(max);
      rc = kErrTruncated;
    }
    memcpy(buffer, e.c_str(), e.size() + 1);
    if (written) *written = static_cast<int>(e.size());
    return rc;
  }
  if (idig > 0)
    out += d.substr(0, static_cast<size_t>(idig));
  else
    out += '0';
  const std::string frac = static_cast<int>(d.size()) > idig ? d.substr(static_cast<size_t>(idig)) : "";
  if (!frac.empty()) {
    out += '.';
    out += std::string(static_cast<size_t>(lead_zeros), '0');
    out += frac;
  }
  int rc = 0;
  const size_t max = static_cast<size_t>(size - 1);
  if (out.size() > max) {
    out.resize(max);
    rc = kErrTruncated;
  }
  memcpy(buffer, out.c_str(), out.size() + 1);
  if (written) *written = static_cast<int>(out.size());
  return rc;
}

}  // namespace

int get_ndigits(int32_t value) {
  int n = value < 0 ? 2 : 1;
  long long v = value < 0 ? -static_cast<long long>(value) : value;
  while (v >= 10) {
    v /= 10;
    ++n;
  }
  return n;
}

int tinyint_to_string(int8_t value, int size, char *buffer, int *digits) {
  return int_to_string(value, size, buffer, digits);
}
int shortint_to_string(int16_t value, int size, char *buffer, int *digits) {
  return int_to_string(value, size, buffer, digits);
}
int longint_to_string(int32_t value, int size, char *buffer, int *digits) {
  return int_to_string(value, size, buffer, digits);
}

int float_to_string(int size, char *buffer, int *sign, int *decpt, int *written, double x) {
  return print_float(true, size, buffer, sign, decpt, written, x);
}
int double_to_string(int size, char *buffer, int *sign, int *decpt, int *written, double x) {
  return print_float(false, size, buffer, sign, decpt, written, x);
}

int convtonum(int source_type, int source_length, const void *source, const char *, int, tpe_num_t *out) {
  std::string text;
  char buf[40];
  switch (source_type & 0xFFFF) {
    case TPE_CHARACTER:
    case TPE_VARCHAR:
    case TPE_NCHAR:
    case TPE_NVARCHAR: {
      if (!source) return kErrNoMemory;
      text = source_text(source, source_length);
      trim_trailing(text);
      const int rc = validate_numstr(text.c_str());
      if (rc != 0) return rc;
      size_t i = 0;
      while (i < text.size() && is_space(text[i])) ++i;
      text = text.substr(i, 255);
      trim_trailing(text);
      break;
    }
    case TPE_NUMERIC:
    case TPE_MONEY:
      memcpy(out, source, sizeof(tpe_num_t));
      return 0;
    case TPE_SMALLINT: {
      int16_t v;
      memcpy(&v, source, 2);
      snprintf(buf, sizeof buf, "%d", v);
      text = buf;
      break;
    }
    case TPE_INTEGER: {
      int32_t v;
      memcpy(&v, source, 4);
      snprintf(buf, sizeof buf, "%d", v);
      text = buf;
      break;
    }
    case TPE_TINYINT:
    case TPE_BIT: {
      int8_t v;
      memcpy(&v, source, 1);
      snprintf(buf, sizeof buf, "%d", v);
      text = buf;
      break;
    }
    case TPE_REAL: {
      float v;
      memcpy(&v, source, 4);
      const int rc = float_to_string(35, buf, nullptr, nullptr, nullptr, v);
      if (rc != 0) return rc;
      text = buf;
      break;
    }
    case TPE_FLOAT: {
      double v;
      memcpy(&v, source, 8);
      const int rc = double_to_string(35, buf, nullptr, nullptr, nullptr, v);
      if (rc != 0) return rc;
      text = buf;
      break;
    }
    case TPE_BIGINT: {
      tpe_bigint_t v;
      memcpy(&v, source, 8);
      const int rc = big_t(v).casttounistr(buf, 33);
      if (rc != 0) return rc;
      text = buf;
      break;
    }
    default: return kErrTypes;
  }
  tpe_num_t r;
  const int rc = parse_number(text, &r);
  if (rc == 0) *out = r;
  return rc;
}

}  // namespace vxsql

using namespace vxsql;

extern "C" {

int tpe_convnumtohost(const tpe_num_t *num, const char *, int target_type, int size, void *out) {
  std::string plain;
  const int type = target_type & 0xFFFF;
  if (type == TPE_NUMERIC || type == TPE_MONEY) {
    memcpy(out, num, sizeof *num);
    return 0;
  }
  switch (type) {
    case TPE_CHARACTER:
    case TPE_SMALLINT:
    case TPE_INTEGER:
    case TPE_REAL:
    case TPE_FLOAT:
    case TPE_TINYINT:
    case TPE_BIT:
    case TPE_BIGINT: break;
    default: return kErrTypes;
  }
  int rc = plain_text(*num, &plain);
  if (rc != 0) return rc;
  if (type == TPE_CHARACTER) return text_target(plain, size, static_cast<char *>(out));
  if (type == TPE_REAL || type == TPE_FLOAT) {
    const double v = os_atof(plain.c_str());
    if (type == TPE_REAL) {
      if (std::fabs(v) > 3.4028234663852886e38) return kErrOverflow;
      const float f = static_cast<float>(v);
      memcpy(out, &f, 4);
    } else {
      memcpy(out, &v, 8);
    }
    return 0;
  }
  // Integers: the integer part, range-checked on its exact value (a 32-bit
  // reader would wrap and let a far larger value through).
  int overflow = 0;
  const long long v = os_atoll(plain.c_str(), &overflow);
  if (overflow) return kErrOverflow;
  switch (type) {
    case TPE_SMALLINT: {
      if (v < -32768 || v > 32767) return kErrOverflow;
      const int16_t s = static_cast<int16_t>(v);
      memcpy(out, &s, 2);
      return 0;
    }
    case TPE_INTEGER: {
      if (v < INT32_MIN || v > INT32_MAX) return kErrOverflow;
      const int32_t s = static_cast<int32_t>(v);
      memcpy(out, &s, 4);
      return 0;
    }
    case TPE_TINYINT: {
      if (v < -128 || v > 127) return kErrOverflow;
      const int8_t s = static_cast<int8_t>(v);
      memcpy(out, &s, 1);
      return 0;
    }
    case TPE_BIT: {
      if (v != 0 && v != 1) return kErrOverflow;
      const uint8_t s = static_cast<uint8_t>(v);
      memcpy(out, &s, 1);
      return 0;
    }
    default: {
      const int64_t s = v;
      memcpy(out, &s, 8);
      return 0;
    }
  }
}

int zm_ecvt(double x, int ndigits, int *decpt, int *sign, char *buffer) {
  if (ndigits <= 0 || !buffer) return kErrOverflow;
  *sign = x < 0 ? 1 : 0;
  if (x < 0) x = -x;
  if (x >= 2e9) return kErrOverflow;
  memset(buffer, 0, static_cast<size_t>(ndigits) + 1);
  int n = 0;
  double frac = x;
  if (x >= 1) {
    const int32_t ip = static_cast<int32_t>(x);
    int digits = 0;
    if (longint_to_string(ip, ndigits + 1, buffer, &digits) != 0) return kErrOverflow;
    n = digits;
    *decpt = digits;
    frac = x - ip;
  } else if (x > 0) {
    int zeros = 0;
    double t = x;
    while (t * 10 < 1) {
      t *= 10;
      ++zeros;
    }
    *decpt = -zeros;
    frac = t;
  } else {
    buffer[0] = '0';
    *decpt = 0;
    return 0;
  }
  while (frac > 0 && n < ndigits) {
    frac *= 10;
    const int d = static_cast<int>(frac);
    buffer[n++] = static_cast<char>('0' + d);
    frac -= d;
  }
  return 0;
}

}  // extern "C"

namespace {

// The fixed field of zm_fmtfloat: `etext` is a "%e" text ([-]d.ddde[+-]xx).
void fmtfloat(const char *etext, char *buffer, int width, int decimals, int limit, int no_pad) {
  buffer[0] = '\0';
  if (width < 0 || decimals < 0 || !etext) return;
  const int field = width + decimals + 2;
  const char *p = etext;
  while (*p == ' ') ++p;
  const bool neg = *p == '-';
  if (neg || *p == '+') ++p;
  std::string digits;
  for (; *p && *p != 'e' && *p != 'E'; ++p)
    if (*p >= '0' && *p <= '9') digits += *p;
  const int exp = *p ? atoi(p + 1) : 0;
  if (exp < -decimals || exp >= width) {
    if (decimals < limit) {
      zm_cant_display(buffer, width, decimals);
      return;
    }
    // The e-text right-aligned, its exponent widened to three digits.
    std::string e = etext;
    const size_t at = e.find_first_of("eE");
    if (at != std::string::npos && e.size() - at == 4) e.insert(at + 2, 1, '0');
    const int pad = no_pad ? 0 : field - static_cast<int>(e.size());
    snprintf(buffer, static_cast<size_t>(field > static_cast<int>(e.size()) ? field : static_cast<int>(e.size())) + 1,
             "%*s%s", pad > 0 ? pad : 0, "", e.c_str());
    return;
  }
  auto digit = [&](int k) { return k >= 0 && k < static_cast<int>(digits.size()) ? digits[static_cast<size_t>(k)] : '0'; };
  std::string t = neg ? "-" : "";
  if (exp >= 0)
    for (int k = 0; k <= exp; ++k) t += digit(k);
  else
    t += '0';
  if (decimals > 0) {
    std::string frac;
    for (int k = 1; k <= decimals; ++k) {
      const int idx = exp + k;  // digit index of the k-th decimal place
      frac += idx < 0 ? '0' : digit(idx);
    }
    if (no_pad) {
      // No fill: the places the value's digits do not reach are left off.
      size_t keep = frac.size();
      const int have = static_cast<int>(digits.size()) - exp - 1;
      if (have < decimals) keep = have > 0 ? static_cast<size_t>(have) : 0;
      frac.resize(keep);
    }
    if (!frac.empty()) t += "." + frac;
  }
  const int pad = no_pad ? 0 : field - static_cast<int>(t.size());
  snprintf(buffer, static_cast<size_t>(field > static_cast<int>(t.size()) ? field : static_cast<int>(t.size())) + 1,
           "%*s%s", pad > 0 ? pad : 0, "", t.c_str());
}

}  // namespace

extern "C" {

void zm_cant_display(char *buffer, int width, int decimals) {
  if (!buffer) return;
  std::string t(static_cast<size_t>(width > 0 ? width + 1 : 1), '#');
  if (decimals > 0) {
    t += '.';
    t.append(static_cast<size_t>(decimals), '#');
  }
  memcpy(buffer, t.c_str(), t.size() + 1);
}

void zm_fmtfloat(const char *etext, char *buffer, int width, int decimals, int limit, int, int, int no_pad) {
  if (buffer) fmtfloat(etext, buffer, width, decimals, limit, no_pad);
}

void zm_flt32toa(float x, char *buffer, int width, int decimals, int no_pad) {
  char e[64];
  snprintf(e, sizeof e, "%e", static_cast<double>(x));
  zm_fmtfloat(e, buffer, width, decimals, 11, 7, 13, no_pad);
}

void zm_flt64toa(double x, char *buffer, int width, int decimals, int no_pad) {
  char e[64];
  snprintf(e, sizeof e, "%.14e", x);
  zm_fmtfloat(e, buffer, width, decimals, 19, 15, 21, no_pad);
}

}  // extern "C"
