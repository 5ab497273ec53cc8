// Exact numeric arithmetic on tpe_num_t and the checked 64-bit integer
// big_t. A value is decoded into its sign, its magnitude as an integer of
// base-100 digits and the base-100 exponent of that integer's unit; the
// operations work on magnitudes (at most 17 base-100 digits, within a
// 128-bit integer, or as digit arrays for products) and encode the result
// in normal form.
#include <stdio.h>
#include <string.h>

#include <cmath>

#include "sqlclient/internal/values.h"
#include "vxsql/sqlvalues.h"

namespace vxsql {
namespace {

using u128 = unsigned __int128;
using i128 = __int128;

// Sixteen base-100 digits are 32 decimal digits. 100^16 is 10^32 and a signed 128-bit integer
// reaches about 1.7 * 10^38, so the sum of two full magnitudes, or a remainder times 100, still
// fits.
constexpr int kMaxDigits = 16;

// n must not exceed 19: 100^19 is 10^38 and fits, 100^20 wraps.
u128 pow100(int n) {
  u128 p = 1;
  for (int i = 0; i < n; ++i) p *= 100;
  return p;
}

int digits100(u128 v) {
  int n = 0;
  while (v) {
    v /= 100;
    ++n;
  }
  return n;
}

// value = (neg ? -1 : 1) * mag * 100^unit; e is the exponent of the first
// digit position (the sign byte's), n the digits in use.
struct Decoded {
  // These defaults describe zero; decode returns them unchanged when a length of 0 or 1 leaves no
  // digits.
  bool neg = false;
  bool zero = true;
  u128 mag = 0;
  int unit = 0;
  int e = 0;
  int n = 0;
};

// Accepts forms that are not normal and clamps the length to 17. Example: -1.5 is stored with
// length 3 as 3E 62 32, so e = 63 - 62 = 1, n = 2, the digits read as 9850, mag = 10000 - 9850 =
// 150 and unit = -1.
Decoded decode(const tpe_num_t &num) {
  Decoded d;
  int len = num.length;
  if (len > 17) len = 17;
  if (len <= 1) return d;
  unsigned char b = num.data[0];
  // A first byte of 0 would otherwise read as a negative value with exponent 63; as 0x80 it is
  // positive with exponent -64.
  if (b == 0) b = 0x80;
  d.neg = (b & 0x80) == 0;
  d.e = d.neg ? 63 - (b & 0x7F) : (b & 0x7F) - 64;
  d.n = len - 1;
  u128 s = 0;
  for (int i = 1; i <= d.n; ++i) s = s * 100 + num.data[i];
  // A negative value stores 100^n - magnitude.
  d.mag = d.neg ? pow100(d.n) - s : s;
  d.unit = d.e - d.n;
  d.zero = d.mag == 0;
  if (d.zero) d.neg = false;
  return d;
}

// Writes neg * mag * 100^unit in normal form; mag below 100^16.
int encode(bool neg, u128 mag, int unit, tpe_num_t *out) {
  if (mag == 0) {
    num_zero(out);
    return 0;
  }
  // Zero has returned above, since this loop would not end for it. Stripping also leaves a last
  // digit of 1 to 99, so the 100 - digit of a negative value stays below 100.
  while (mag % 100 == 0) {
    mag /= 100;
    ++unit;
  }
  const int m = digits100(mag);
  if (m > kMaxDigits) return kErrOverflow;
  // The exponent comes from the digit count, which drops leading zero digits. One that is too
  // small is reported as an overflow as well, and out is still untouched then.
  const int e = unit + m;
  if (e < -63 || e > 63) return kErrOverflow;
  tpe_num_t r;
  // Bytes past the length are zero in normal form, so equal values have equal bytes.
  memset(&r, 0, sizeof r);
  r.length = static_cast<short>(m + 1);
  // For e = 1 this gives 0xC1 when positive and 0x3E when negative.
  r.data[0] = static_cast<unsigned char>(neg ? 63 - e : 0x80 | (e + 64));
  u128 v = mag;
  for (int i = m; i >= 1; --i) {
    const int digit = static_cast<int>(v % 100);
    v /= 100;
    r.data[i] = static_cast<unsigned char>(!neg ? digit : i == m ? 100 - digit : 99 - digit);
  }
  *out = r;
  return 0;
}

int encode_signed(i128 v, int unit, tpe_num_t *out) {
  return v < 0 ? encode(true, static_cast<u128>(-v), unit, out) : encode(false, static_cast<u128>(v), unit, out);
}

// The magnitude as decimal digits: value = mag * 10^exp10.
u128 pow10(int n) {
  u128 p = 1;
  for (int i = 0; i < n; ++i) p *= 10;
  return p;
}

int digits10(u128 v) {
  int n = 0;
  while (v) {
    v /= 10;
    ++n;
  }
  return n;
}

// Rounds (half away from zero) or cuts the value in place.
int round_or_cut(tpe_num_t *num, int precision, int scale, bool round) {
  // num is written only when the result fits; each error return leaves it as it was.
  if (precision <= 0) return kErrPrecision;
  if (scale < 0) return kErrScale;
  short idig = 0, fdig = 0;
  const int rc = tpe_getnumdecimal(num, &idig, &fdig);
  if (rc != 0) return rc;
  const Decoded d = decode(*num);
  if (d.zero) return 0;
  // precision - scale is the room for integer digits: 123.456 at precision 4, scale 2 has room for
  // 2 but needs 3. The check comes before the early returns, so it also holds for a value with
  // nothing to drop.
  if (precision - scale < idig) return kErrOverflow;
  if (scale >= fdig) return 0;
  const int k = -2 * d.unit;  // decimal places of the magnitude
  const int drop = k - scale;
  if (drop <= 0) return 0;
  u128 q = 0;
  // The magnitude is at most 10^32, so with more than 36 places to drop it is below half a unit
  // and q stays 0 even when rounding. The bound also keeps pow10 within 128 bits.
  if (drop <= 36) {
    u128 m = d.mag;
    if (round) m += 5 * pow10(drop - 1);
    q = m / pow10(drop);
  }
  // Rounding can add an integer digit, so the room is checked again. 9.96 at scale 1 has mag 996
  // and drop 1: (996 + 5) / 10 = 100, which is 10.0. That fits precision 3 but not precision 2.
  const int new_int = digits10(q) > scale ? digits10(q) - scale : 0;
  if (precision - scale < new_int) return kErrOverflow;
  tpe_num_t r;
  int rc2;
  // A base-100 unit covers two decimal places, so an odd scale needs one more decimal zero: 13 at
  // scale 1 becomes 130 * 100^-1.
  if (scale % 2)
    rc2 = encode(d.neg, q * 10, -(scale + 1) / 2, &r);
  else
    rc2 = encode(d.neg, q, -scale / 2, &r);
  if (rc2 != 0) return rc2;
  *num = r;
  return 0;
}

}  // namespace

void num_zero(tpe_num_t *num) {
  memset(num, 0, sizeof *num);
  num->length = 2;
  num->data[0] = 0xC1;
}

// Compares the first two bytes with C1 00 and ignores the length. Zeros in another form, such as
// one starting C2 00, show up only in decode's zero flag, which is why the operations test both.
bool num_is_zero(const tpe_num_t &num) {
  return (num.data[0] & 0x7F) == 0x41 && (num.data[0] & 0x80) && num.data[1] == 0;
}

// Decodes and encodes again, so leading zero digits go too: C2 00 07 has mag 7 and unit 0 and
// becomes C1 07.
int normalize(tpe_num_t *num) {
  if (num->length > 17) num->length = 17;
  if (num->length < 0) num->length = 0;
  const Decoded d = decode(*num);
  if (d.zero) {
    num_zero(num);
    return 0;
  }
  // A carried magnitude (a negative form whose stored digits are all zero)
  // can hold one digit more than fits.
  u128 mag = d.mag;
  int unit = d.unit;
  while (mag % 100 == 0) {
    mag /= 100;
    ++unit;
  }
  return encode(d.neg, mag, unit, num);
}

// Works on the stored bytes without decoding. The same complement serves both directions: C1 and
// 3E swap (127 - 65 = 62), inner digits become 99 - d and the last 100 - d. The result is built in
// a copy, so out may be num itself.
int neg_num(const tpe_num_t *num, tpe_num_t *out) {
  tpe_num_t r = *num;
  const unsigned char b = r.data[0];
  r.data[0] = static_cast<unsigned char>((b & 0x80) ? 127 - (b & 0x7F) : 0x80 | (127 - b));
  const int len = r.length > 17 ? 17 : r.length;
  for (int i = 1; i <= len - 2; ++i) r.data[i] = static_cast<unsigned char>(99 - r.data[i]);
  if (len >= 2) r.data[len - 1] = static_cast<unsigned char>(100 - r.data[len - 1]);
  // Negating zero gives zero again.
  if (num_is_zero(*num)) num_zero(&r);
  *out = r;
  return 0;
}

// Cuts the fraction toward zero, so -12.9 gives -12. NaN and out-of-range values are refused
// before the cast, which would be undefined for them.
big_t::big_t(double v, int *status) {
  if (v > 9.223372036854776e18 || v < -9.223372036854776e18 || std::isnan(v)) {
    *status = kErrOverflow;
    return;
  }
  *status = 0;
  // 9.223372036854776e18 itself is 2^63: it saturates.
  value_ = v >= 9.2233720368547758e18 ? INT64_MAX : static_cast<int64_t>(v);
}

big_t::big_t(const tpe_num_t &num, int *status) {
  int64_t v = 0;
  *status = tpe_convnumtohost(&num, "", TPE_BIGINT, 8, &v);
  if (*status == 0) value_ = v;
}

// The text goes through a tpe_num_t, so status holds the code of whichever of the two conversions
// failed first, and value_ is assigned only when both succeed.
big_t::big_t(const char *text, int *status) {
  tpe_num_t num;
  const int len = text ? static_cast<int>(strlen(text)) : 0;
  *status = convtonum(TPE_CHARACTER, len, text, " ", 20, &num);
  if (*status != 0) return;
  int64_t v = 0;
  *status = tpe_convnumtohost(&num, "", TPE_BIGINT, 8, &v);
  if (*status == 0) value_ = v;
}

// Unlike the constructor this has no status to report through, so it saturates, and NaN becomes
// INT64_MAX.
big_t &big_t::operator=(double v) {
  if (std::isnan(v) || v >= 9.2233720368547758e18)
    value_ = INT64_MAX;
  else if (v <= -9.2233720368547758e18)
    value_ = INT64_MIN;
  else
    value_ = static_cast<int64_t>(v);
  return *this;
}

// The sum goes to a local first: an overflow leaves value_ alone, and a or b may be this object,
// as in add_int. sub and mul work the same way.
int big_t::add(const big_t &a, const big_t &b) {
  int64_t r;
  if (__builtin_add_overflow(a.value_, b.value_, &r)) return kErrOverflow;
  value_ = r;
  return 0;
}

int big_t::sub(const big_t &a, const big_t &b) {
  int64_t r;
  if (__builtin_sub_overflow(a.value_, b.value_, &r)) return kErrOverflow;
  value_ = r;
  return 0;
}

int big_t::mul(const big_t &a, const big_t &b) {
  int64_t r;
  if (__builtin_mul_overflow(a.value_, b.value_, &r)) return kErrOverflow;
  value_ = r;
  return 0;
}

int big_t::add_int(int32_t n) { return add(*this, big_t(static_cast<int64_t>(n))); }

// The quotient is formed in double and stored through operator=(double), which cuts toward zero
// and saturates: -7 / 2 gives -3, and INT64_MIN / -1 gives INT64_MAX.
int big_t::div(const big_t &a, const big_t &b) {
  if (b.value_ == 0) return kErrDivZero;
  *this = static_cast<double>(a.value_) / static_cast<double>(b.value_);
  return 0;
}

// The remainder takes the sign of a: -7 mod 2 is -1.
int big_t::mod(const big_t &a, const big_t &b) {
  if (b.value_ == 0) return kErrDivZero;
  // INT64_MIN % -1 is 0, computed without the trap.
  value_ = b.value_ == -1 ? 0 : a.value_ % b.value_;
  return 0;
}

int big_t::casttolong(int32_t *out) const {
  if (value_ < INT32_MIN || value_ > INT32_MAX) return kErrOverflow;
  *out = static_cast<int32_t>(value_);
  return 0;
}

// size must count the terminating null: INT64_MIN has 20 characters and needs 21 bytes. A buffer
// that is too small is not written to.
int big_t::casttounistr(char *buffer, int size) const {
  char tmp[24];
  const int n = snprintf(tmp, sizeof tmp, "%lld", static_cast<long long>(value_));
  if (size < n + 1) return kErrTruncated;
  memcpy(buffer, tmp, static_cast<size_t>(n) + 1);
  return 0;
}

// The halves are joined as unsigned values, so low is not sign-extended and the sign comes from
// high alone: high -1 with low 0xFFFFFFFE is -2.
void big_t::indata(const tpe_bigint_t &b) {
  value_ = static_cast<int64_t>(static_cast<uint64_t>(static_cast<uint32_t>(b.high)) << 32 | b.low);
}

int big_t::outdata(tpe_bigint_t *b) const {
  b->low = getlb();
  b->high = getmb();
  return 0;
}

// Replaces the upper 32 bits and keeps the lower ones; assignlb does the reverse, so the two can
// be called in either order.
void big_t::assignmb(int32_t high) {
  value_ = static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32) |
                                (static_cast<uint64_t>(value_) & 0xFFFFFFFFu));
}

void big_t::assignlb(uint32_t low) {
  value_ = static_cast<int64_t>((static_cast<uint64_t>(value_) & 0xFFFFFFFF00000000ull) | low);
}

int32_t big_t::getmb() const { return static_cast<int32_t>(static_cast<uint64_t>(value_) >> 32); }
uint32_t big_t::getlb() const { return static_cast<uint32_t>(static_cast<uint64_t>(value_)); }

// Reads blanks, one sign and digits, then stops at the first other character without an error: "
// -42x" gives -42. Null text gives a default big_t.
big_t atobig_t(const char *text) {
  if (!text) return big_t();
  const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
  while (*p == ' ' || (*p >= 9 && *p <= 13)) ++p;
  bool neg = false;
  if (*p == '-' || *p == '+') neg = *p++ == '-';
  uint64_t v = 0;  // wraps as the unchecked reader does, without undefined overflow
  while (*p >= '0' && *p <= '9') v = v * 10 + static_cast<uint64_t>(*p++ - '0');
  return big_t(static_cast<int64_t>(neg ? 0 - v : v));
}

}  // namespace vxsql

using namespace vxsql;

extern "C" {

// Both operands are aligned to a window of 16 places below the larger exponent and added as signed
// integers. When a is zero, b is normalised in place, so the caller's b can change. out is written
// only on success.
int zm_num_add(tpe_num_t *a, tpe_num_t *b, tpe_num_t *out) {
  if (num_is_zero(*a)) {
    const int rc = normalize(b);
    if (rc != 0) return rc;
    *out = *b;
    return 0;
  }
  if (num_is_zero(*b)) {
    *out = *a;
    return 0;
  }
  const Decoded da = decode(*a), db = decode(*b);
  if (da.zero || db.zero) {  // unnormalised zeros
    tpe_num_t r = da.zero ? *b : *a;
    const int rc = normalize(&r);
    if (rc == 0) *out = r;
    return rc;
  }
  // With a gap of 16 or more the smaller operand lies wholly below the window. Returning here
  // keeps a tiny negative one from being cut to a whole -1 in the last place, and limits the
  // scaling below to powers that fit.
  if (da.e - db.e > 15) {
    *out = *a;
    return 0;
  }
  if (db.e - da.e > 15) {
    *out = *b;
    return 0;
  }
  const int top = da.e > db.e ? da.e : db.e;
  const int unit = top - kMaxDigits;  // the last of the 16 places kept
  // Each operand at that unit, cut toward negative infinity.
  auto at_unit = [unit](const Decoded &d) -> i128 {
    i128 v;
    if (d.unit >= unit) {
      v = static_cast<i128>(d.mag * pow100(d.unit - unit));
    } else {
      // Example: 10^28 has e = 15, so unit is -1. Then 0.0123, with mag 123 and unit -2, becomes 1
      // (0.01), while -0.0123 becomes -2 (-0.02).
      const u128 p = pow100(unit - d.unit);
      v = static_cast<i128>(d.mag / p);
      if (d.neg && d.mag % p != 0) v += 1;
    }
    return d.neg ? -v : v;
  };
  i128 sum = at_unit(da) + at_unit(db);
  int su = unit;
  const i128 limit = static_cast<i128>(pow100(kMaxDigits));
  if (sum >= limit || sum <= -limit) {
    // One digit too many: drop the last, toward negative infinity.
    i128 q = sum / 100;
    if (sum % 100 != 0 && sum < 0) q -= 1;
    sum = q;
    ++su;
  }
  tpe_num_t r;
  const int rc = encode_signed(sum, su, &r);
  if (rc == 0) *out = r;
  return rc;
}

// Negates into a local, so b itself stays unchanged even where zm_num_add normalises its second
// operand.
int zm_num_sub(tpe_num_t *a, tpe_num_t *b, tpe_num_t *out) {
  tpe_num_t nb;
  neg_num(b, &nb);
  return zm_num_add(a, &nb, out);
}

int zm_num_mul(tpe_num_t *a, tpe_num_t *b, tpe_num_t *out) {
  if (num_is_zero(*a)) {
    *out = *a;
    return 0;
  }
  if (num_is_zero(*b)) {
    *out = *b;
    return 0;
  }
  const Decoded da = decode(*a), db = decode(*b);
  if (da.zero || db.zero) {
    num_zero(out);
    return 0;
  }
  // 1e100 has e = 51, so 1e100 * 1e100 gives 102 + 64 = 166 and stops here. encode checks the
  // final exponent again.
  if (da.e + db.e + 64 < 0 || da.e + db.e + 64 > 127) return kErrOverflow;
  // Digit arrays, most significant first.
  int x[18] = {}, y[18] = {}, p[36] = {};
  const int nx = digits100(da.mag), ny = digits100(db.mag);
  u128 v = da.mag;
  for (int i = nx - 1; i >= 0; --i, v /= 100) x[i] = static_cast<int>(v % 100);
  v = db.mag;
  for (int i = ny - 1; i >= 0; --i, v /= 100) y[i] = static_cast<int>(v % 100);
  for (int i = nx - 1; i >= 0; --i) {
    int carry = 0;
    for (int j = ny - 1; j >= 0; --j) {
      // t is at most 99 + 99 * 99 + 99 = 9999, so the carry stays below 100.
      const int t = p[i + j + 1] + x[i] * y[j] + carry;
      p[i + j + 1] = t % 100;
      carry = t / 100;
    }
    p[i] += carry;
  }
  const int np = nx + ny;
  // The top digit of a product can be 0; skipping it keeps it from using up one of the 16 places.
  int first = 0;
  while (first < np - 1 && p[first] == 0) ++first;
  u128 mag = 0;
  int kept = 0;
  for (int i = first; i < np && kept < kMaxDigits; ++i, ++kept) mag = mag * 100 + static_cast<u128>(p[i]);
  // The product's unit is da.unit + db.unit; digits dropped past the 16th
  // move it up.
  const int unit = da.unit + db.unit + (np - first - kept);
  tpe_num_t r;
  const int rc = encode(da.neg != db.neg, mag, unit, &r);
  if (rc == 0) *out = r;
  return rc;
}

// Long division in base 100 that cuts the quotient after 16 digits.
int zm_num_div(tpe_num_t *a, tpe_num_t *b, tpe_num_t *out) {
  if (num_is_zero(*b)) return kErrDivZero;
  if (num_is_zero(*a)) {
    *out = *a;
    return 0;
  }
  // The divisor needs a nonzero first digit, or a quotient digit could reach 100. Normalising a
  // copy ensures that and leaves b as it was.
  tpe_num_t bn = *b;
  int rc = normalize(&bn);
  if (rc != 0) return rc;
  const Decoded da = decode(*a), db = decode(bn);
  if (db.zero) return kErrDivZero;
  if (da.zero) {
    num_zero(out);
    return 0;
  }
  if (da.e - db.e > 64 || db.e - da.e > 64) return kErrOverflow;
  // Both as mantissas below 1 over a common number of places; the first
  // quotient digit then has the weight 100^(ea - eb).
  const int l = da.n > db.n ? da.n : db.n;
  const u128 ma = da.mag * pow100(l - da.n);
  const u128 mb = db.mag * pow100(l - db.n);
  u128 rem = ma;
  u128 q = 0;
  int k = 0;
  // Example: 100 / 8 starts with rem = 1 and mb = 8 and yields the digits 0, 12, 50. So q = 1250,
  // k = 3 and unit = 2 - 1 + 1 - 3 = -1, which is 12.5. A leading 0 digit counts toward the 16.
  while (k < kMaxDigits && rem != 0) {
    const u128 digit = rem / mb;
    if (digit >= 100) return kErrNumStrings;
    q = q * 100 + digit;
    rem = (rem - digit * mb) * 100;
    ++k;
  }
  const int unit = da.e - db.e + 1 - k;
  tpe_num_t r;
  rc = encode(da.neg != db.neg, q, unit, &r);
  if (rc == 0) *out = r;
  return rc;
}

int tpe_num_add(tpe_num_t *a, tpe_num_t *b, tpe_num_t *out) { return zm_num_add(a, b, out); }
int tpe_num_sub(tpe_num_t *a, tpe_num_t *b, tpe_num_t *out) { return zm_num_sub(a, b, out); }
int tpe_num_mul(tpe_num_t *a, tpe_num_t *b, tpe_num_t *out) { return zm_num_mul(a, b, out); }
int tpe_num_div(tpe_num_t *a, tpe_num_t *b, tpe_num_t *out) { return zm_num_div(a, b, out); }

// Counts the decimal digits before and after the point from the stored bytes. A base-100 digit
// holds two, so a first digit below 10 takes one off the front and a last digit ending in 0 one
// off the back: 1.5 is stored as 1, 50 and gives 1 and 1.
int tpe_getnumdecimal(const tpe_num_t *num, short *int_digits, short *frac_digits) {
  const int len = num->length;
  if (len < 1 || len > 17) return kErrNumStrings;
  const unsigned char b = num->data[0];
  const bool neg = (b & 0x80) == 0;
  const int e = neg ? 63 - (b & 0x7F) : (b & 0x7F) - 64;
  auto digit = [&](int i) -> int {
    const int s = num->data[i];
    return !neg ? s : i == len - 1 ? 100 - s : 99 - s;
  };
  const int first = len >= 2 ? digit(1) : 0;
  const int last_units = len >= 2 ? digit(len - 1) % 10 : 0;
  int idig = 0, fdig = 0;
  if (e <= 0) {
    idig = 0;
    fdig = (len - e - 1) * 2 - (last_units == 0 ? 1 : 0);
  } else {
    idig = 2 * e - (first < 10 ? 1 : 0);
    fdig = (len - e - 1) * 2;
    if (fdig > 0 && last_units == 0) --fdig;
    if (fdig < 0) fdig = 0;
  }
  // The stored zero C1 00 would otherwise count one integer digit.
  if (num_is_zero(*num)) idig = fdig = 0;
  *int_digits = static_cast<short>(idig);
  *frac_digits = static_cast<short>(fdig < 0 ? 0 : fdig);
  return 0;
}

int tpe_round(tpe_num_t *num, int precision, int scale) { return round_or_cut(num, precision, scale, true); }
int tpe_truncate(tpe_num_t *num, int precision, int scale) { return round_or_cut(num, precision, scale, false); }

// Adds value into the accumulator, which keeps its old content on any error. memcpy is used
// because neither pointer need be aligned. Only the low 16 bits of type select the case, and both
// length arguments are ignored.
int tpe_add_data_pvt(int type, int, void *acc, int, const void *value) {
  switch (type & 0xFFFF) {
    case TPE_NUMERIC:
    case TPE_MONEY: {
      tpe_num_t a, v, r;
      memcpy(&a, acc, sizeof a);
      memcpy(&v, value, sizeof v);
      const int rc = zm_num_add(&a, &v, &r);
      if (rc == 0) memcpy(acc, &r, sizeof r);
      return rc;
    }
    case TPE_INTEGER: {
      int32_t a, v, r;
      memcpy(&a, acc, 4);
      memcpy(&v, value, 4);
      if (__builtin_add_overflow(a, v, &r)) return kErrOverflow;
      memcpy(acc, &r, 4);
      return 0;
    }
    case TPE_FLOAT: {
      double a, v;
      memcpy(&a, acc, 8);
      memcpy(&v, value, 8);
      // Only operands of the same sign can overflow, so the remaining distance to the largest
      // double is checked before adding.
      if ((a >= 0) == (v >= 0) && std::fabs(v) > 1.7976931348623157e308 - std::fabs(a)) return kErrOverflow;
      a += v;
      memcpy(acc, &a, 8);
      return 0;
    }
    case TPE_BIGINT: {
      tpe_bigint_t a, v;
      memcpy(&a, acc, 8);
      memcpy(&v, value, 8);
      big_t r(a);
      const int rc = r.add(big_t(a), big_t(v));
      if (rc == 0) {
        r.outdata(&a);
        memcpy(acc, &a, 8);
      }
      return rc;
    }
    default: return -1;
  }
}

}  // extern "C"
