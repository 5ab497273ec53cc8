// External floating-point items (EFP): display text in scientific form
// such as "+1.235E+02". Reading them into an operand, the three writers (from
// the inline decimal form, from a double, from another EFP value), the
// 18-digit decimal arithmetic on EFP operands, and the parsing of user text.
//
// A loaded EFP operand holds its mantissa digits left-aligned from
// decDigits[0] (digits of them), scale the power of ten of the last one.
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "runtime/convert/floatops.h"

namespace cobexec {
namespace {

// Copies operands into a local digit array, works on them there and puts the result back, so the
// arithmetic is done on decimal digits rather than on text. load and strip begin the arithmetic
// routines and store ends them by fixing the result form. The writers turn their source into
// mantissa digits plus the exponent to be printed, and share write_item for the layout. Trouble is
// reported through the state field of an operand, not by a return value, and a writer that finds
// the exponent too large leaves the receiving item untouched. Add, multiply and divide leave their
// result in b, power leaves it in a.
constexpr int kResultDigits = 18;
// The item has room for two exponent digits, so the writers must bring the printed exponent into
// -99 to 99 before write_item is reached.
constexpr int kMaxExponent = 99;
// Room for two aligned operands and their carry; operands hold at most
// OPERAND_DIGITS digits and are at most 18 places apart when added.
constexpr int kSpan = 2 * OPERAND_DIGITS + kResultDigits + 4;
// Exponents of results are kept well inside the 16-bit scale.
constexpr int kExponentLimit = 30000;

// An EFP value being worked on: n digits, most significant first.
struct Efp {
  int n = 0;
  int exp = 0;  // power of ten of the last digit
  bool negative = false;
  unsigned char d[kSpan] = {};
};

// The value is the digit string times 10^exp: digits 1235 with scale -1 are 123.5. The digit count
// is clamped to 0..OPERAND_DIGITS, which bounds the copy below. Any sign other than SIGN_NEGATIVE
// loads as positive.
Efp load(const OperandRecord *op) {
  Efp e;
  e.n = op->digits < 0 ? 0 : (op->digits > OPERAND_DIGITS ? OPERAND_DIGITS : op->digits);
  std::memcpy(e.d, op->decDigits, static_cast<size_t>(e.n));
  e.exp = op->scale;
  e.negative = op->sign == SIGN_NEGATIVE;
  return e;
}

// Leading zero digits removed; false for a zero value.
bool strip(Efp *e) {
  int i = 0;
  while (i < e->n && e->d[i] == 0) ++i;
  if (i == e->n) {
    // A zero keeps its old exp and sign here, so a caller that goes on to use them has to reset
    // them, as store does.
    e->n = 0;
    return false;
  }
  if (i) {
    // exp needs no change when leading digits go, because it belongs to the last digit and that
    // one keeps its weight.
    std::memmove(e->d, e->d + i, static_cast<size_t>(e->n - i));
    e->n -= i;
  }
  return true;
}

// Power of ten of the first digit: 1235 with exp -1 gives -1 + 4 - 1 = 2, the hundreds. It tells
// the magnitude only after strip, since a leading zero would count as a place.
inline int top(const Efp &e) { return e.exp + e.n - 1; }

// The result in op: 18 digits, truncated or padded; a zero result is
// positive with exponent 0.
void store(OperandRecord *op, Efp e) {
  // Clearing the whole field first supplies the padding zeros, as only e.n digits are copied in
  // below. e is a copy, so stripping it leaves the caller's value alone.
  std::memset(op->decDigits, 0, sizeof op->decDigits);
  if (!strip(&e)) {
    e.exp = 0;
    e.negative = false;
  } else if (e.n > kResultDigits) {
    // Cutting digits at the end makes an earlier digit the last one, so the exponent rises by the
    // number cut. Nothing is rounded.
    e.exp += e.n - kResultDigits;
    e.n = kResultDigits;
  } else {
    // Padding moves the last place down: a single 5 with exponent 0 becomes 5 and 17 zeros with
    // exponent -17.
    e.exp -= kResultDigits - e.n;
  }
  // The two ends differ: too large an exponent sets the error state and is held at the limit with
  // its digits, while too small a one quietly becomes a positive zero. On the normal path state is
  // not touched, so an earlier error in op survives.
  if (e.exp > kExponentLimit) {
    op->state = OP_STATE_SIZE_ERROR;
    e.exp = kExponentLimit;
  } else if (e.exp < -kExponentLimit) {
    e.n = 0;
    e.exp = 0;
    e.negative = false;
  }
  std::memcpy(op->decDigits, e.d, static_cast<size_t>(e.n));
  op->digits = op->sigDigits = kResultDigits;
  op->scale = static_cast<int16_t>(e.exp);
  op->sign = e.negative ? SIGN_NEGATIVE : SIGN_POSITIVE;
  op->type = OP_EFP;
  op->valueInside = 1;
}

// |x| against |y| (both stripped, non-zero).
int compare_magnitudes(const Efp &x, const Efp &y) {
  // This shortcut relies on both first digits being non-zero; with equal tops the digits are
  // compared place by place.
  if (top(x) != top(y)) return top(x) > top(y) ? 1 : -1;
  const int low = x.exp < y.exp ? x.exp : y.exp;
  // The walk goes down to the lower of the two last places and reads missing digits as 0, so 12
  // with exponent 1 equals 120 with exponent 0.
  for (int k = top(x); k >= low; --k) {
    const int i = top(x) - k, j = top(y) - k;
    const int dx = i < x.n ? x.d[i] : 0, dy = j < y.n ? y.d[j] : 0;
    if (dx != dy) return dx > dy ? 1 : -1;
  }
  return 0;
}

// The item layout of an EFP receiving operand.
struct Picture {
  int m;       // mantissa digits
  int before;  // digits before the point
  bool point;  // the point is written
  int bits;
  int64_t size;
};

// The digits field of a receiving item carries the mantissa length together with the sign flags,
// so it has to be masked before it is used as a count. With 4 digits and scale -3 one digit stands
// before the point; a scale of -6 would give -2 and is held at 0.
Picture picture_of(const OperandRecord *dest) {
  Picture p;
  p.bits = dest->digits;
  p.m = dest->digits & EFP_DIGITS_MASK;
  p.before = p.m + dest->scale;
  if (p.before < 0) p.before = 0;
  if (p.before > p.m) p.before = p.m;
  p.size = dest->size;
  // Without a point the text takes m + 5 characters: mantissa sign, m digits, E, exponent sign and
  // two exponent digits. A longer item therefore has the point written out.
  p.point = dest->size > p.m + 5;
  return p;
}

// Writes the text of m mantissa digits (values) and exponent n into the
// item.
void write_item(OperandRecord *dest, const Picture &pic, const unsigned char *digits, int n,
                bool negative, int point) {
  char text[64];
  int len = 0;
  bool nonzero = false;
  // Zero is detected from the digits actually written, so a negative value whose digits all came
  // out 0 shows no minus sign, and its exponent is forced to 00 further down.
  for (int i = 0; i < pic.m; ++i)
    if (digits[i]) nonzero = true;
  text[len++] = negative && nonzero ? '-' : (pic.bits & EFP_PLUS_MANTISSA ? '+' : ' ');
  for (int i = 0; i < pic.m; ++i) {
    if (pic.point && i == pic.before) text[len++] = static_cast<char>(point);
    text[len++] = static_cast<char>('0' + digits[i]);
  }
  // The loop stops before i reaches pic.m, so a point behind the last digit has to be added here,
  // as in "25.E+00".
  if (pic.point && pic.before == pic.m) text[len++] = static_cast<char>(point);
  text[len++] = 'E';
  if (!nonzero) n = 0;
  text[len++] = n < 0 ? '-' : (pic.bits & EFP_PLUS_EXPONENT ? '+' : ' ');
  const int a = n < 0 ? -n : n;
  text[len++] = static_cast<char>('0' + a / 10 % 10);
  text[len++] = static_cast<char>('0' + a % 10);
  const int64_t s = pic.size < 0 ? 0 : pic.size;
  // The whole item is filled: text longer than the item is cut on the right, shorter text is
  // followed by blanks.
  for (int64_t i = 0; i < s; ++i) dest->address[i] = i < len ? static_cast<unsigned char>(text[i]) : ' ';
}

enum class Writer { kDecimal, kEfp };

// The decimal and EFP writers: count digits (most significant first) whose
// first one weighs 10^(n + m + scale - 1) in the item's terms.
void write_digits(OperandRecord *source, OperandRecord *dest, const unsigned char *src, int count,
                  int n, int point, Writer kind) {
  const Picture pic = picture_of(dest);
  int i = 0;
  // Dropping a leading zero lowers the exponent by one. The scan stops once n has reached -99,
  // since further zeros must then stay in the mantissa.
  while (i < count && src[i] == 0 && n >= -98) {
    ++i;
    --n;
  }
  // A source of nothing but zeros, or of no digits at all, starts again from exponent 0.
  if (i == count) n = 0;
  const int left = count - i;
  unsigned char kept[32] = {};
  for (int j = 0; j < pic.m && j < left; ++j) kept[j] = src[i + j];
  // Rounds half up on the first digit that does not fit. For 99996 in four digits, 9999 is kept
  // and the 6 carries through all the nines, so the mantissa becomes 1000 and n goes from 4 to 5.
  if (left > pic.m && pic.m > 0 && src[i + pic.m] >= 5) {
    int j = pic.m - 1;
    while (j >= 0 && kept[j] == 9) kept[j--] = 0;
    if (j >= 0) {
      ++kept[j];
    } else {
      kept[0] = 1;
      ++n;
    }
  }
  // An EFP source below the range is written as a plain positive zero without an error, whereas
  // the decimal writer goes on and shows leading zeros.
  if (kind == Writer::kEfp && n < -kMaxExponent) {
    unsigned char zeros[32] = {};
    write_item(dest, pic, zeros, 0, false, point);
    return;
  }
  unsigned char out[32] = {};
  int next = 0;
  for (int j = 0; j < pic.m; ++j) {
    // Spends mantissa places on zeros until the exponent is back at -99. A digit 1 with n = -102
    // in four places gives 0, 0, 0, 1 at -99. If the places run out first, all digits are 0 and
    // write_item prints exponent 00.
    if (n < -kMaxExponent) {
      out[j] = 0;
      ++n;
    } else if (n > kMaxExponent) {
      out[j] = 9;
    } else {
      out[j] = next < pic.m ? kept[next++] : 0;
    }
  }
  // The item keeps its previous bytes. For an EFP source the source operand is marked too, so
  // callers can see the error on either side.
  if (n > kMaxExponent) {
    dest->state = OP_STATE_SIZE_ERROR;
    if (kind == Writer::kEfp) source->state = OP_STATE_SIZE_ERROR;
    return;
  }
  write_item(dest, pic, out, n, source->sign == SIGN_NEGATIVE, point);
}

const double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8,
                          1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16};

// 10^k for k from -17 to 16.
double power10(int k) { return k >= 0 ? kPowers[k] : 1 / kPowers[-k]; }

double to_double(const OperandRecord *op) {
  const Efp e = load(op);
  double v = 0;
  for (int i = 0; i < e.n; ++i) v = v * 10 + e.d[i];
  int x = e.exp;
  for (; x >= 10 && std::isfinite(v); x -= 10) v *= 1e10;
  for (; x <= -10 && v != 0; x += 10) v /= 1e10;
  if (x > 0) v *= kPowers[x];
  if (x < 0) v /= kPowers[-x];
  return op->sign != SIGN_POSITIVE ? -v : v;
}

// The integral value of an EFP operand when it has no fraction digits and
// lies within limit; false otherwise.
bool integral(const OperandRecord *op, int limit, int *value, bool *fraction) {
  Efp e = load(op);
  *fraction = false;
  if (!strip(&e)) {
    *value = 0;
    return true;
  }
  // A digit's weight is exp plus its distance from the last digit. Only a non-zero digit below the
  // units makes a fraction, so 10.00 still passes as whole.
  for (int i = 0; i < e.n; ++i)
    if (e.exp + (e.n - 1 - i) < 0 && e.d[i]) *fraction = true;
  if (*fraction) return false;
  // Values of 10000 and above are refused before they are added up, which keeps v small. fraction
  // stays false here, and that is how exfloat_power tells a large whole exponent from a fractional
  // one.
  if (top(e) > 3) return false;
  int v = 0;
  for (int i = 0; i < e.n; ++i) {
    const int weight = e.exp + (e.n - 1 - i);
    // Digits from here on are zeros, since a non-zero one would have returned above as a fraction.
    if (weight < 0) break;
    int d = e.d[i];
    for (int k = 0; k < weight; ++k) d *= 10;
    v += d;
  }
  if (v > limit) return false;
  *value = e.negative ? -v : v;
  return true;
}

// Gives 1 followed by 17 zeros with scale -17. The state of op is left as it was, which lets
// exfloat_power carry an earlier error along.
void efp_one(OperandRecord *op) {
  Efp e;
  e.n = 1;
  e.d[0] = 1;
  store(op, e);
}

}  // namespace

char *exfloat_display(const unsigned char *address, int64_t size, int picture, int scale,
                      char *text, int point) {
  const int m = picture & EFP_DIGITS_MASK;
  // At most 60 item characters are taken; with an inserted point and the terminator, text must
  // hold 62.
  int64_t n = size < 0 ? 0 : (size > 60 ? 60 : size);
  int out = 0;
  // Without a written point it goes after the digits before it.
  int64_t insert = -1;
  if (size <= m + 5) {
    // The extra 1 skips the mantissa sign. With 4 digits and scale -3 the point goes in at index
    // 2, turning "+1235E+02" into "+1.235E+02"; at the upper bound m + 1 it lands just before the
    // E.
    insert = m + scale + 1;
    if (insert < 1) insert = 1;
    if (insert > m + 1) insert = m + 1;
  }
  for (int64_t i = 0; i < n; ++i) {
    if (i == insert) text[out++] = static_cast<char>(point);
    const char c = static_cast<char>(address[i]);
    text[out++] = c == '.' ? static_cast<char>(point) : c;
  }
  text[out] = '\0';
  return text;
}

}  // namespace cobexec

using namespace cobexec;

extern "C" {

// Converts op in place: digits comes in with the picture flags and leaves as a bare count, and the
// exponent read is added to the item's scale. "-1.235E+02" with 4 digits and scale -3 gives digits
// 1235 and scale -1. Calling it twice on one operand would add the exponent twice.
COBEXEC_API void exfloat_op_to_num(OperandRecord *op, const unsigned char *address) {
  const int m = op->digits & EFP_DIGITS_MASK;
  const int64_t s = op->size < 0 ? 0 : op->size;
  op->sign = s > 0 && address[0] == '-' ? SIGN_NEGATIVE : SIGN_POSITIVE;
  std::memset(op->decDigits, 0, sizeof op->decDigits);
  int count = 0;
  // Byte 0 is the sign. Other characters that are not digits are passed over, including the point,
  // whose place is already expressed by the scale.
  int64_t i = 1;
  for (; i < s && count < m && address[i] != 'E'; ++i)
    if (address[i] >= '0' && address[i] <= '9') op->decDigits[count++] = static_cast<unsigned char>(address[i] - '0');
  while (i < s && address[i] != 'E') ++i;
  int exponent = 0;
  // The exponent is read only if a sign and two characters follow the E within the item;
  // otherwise, or if they are not digits, it counts as 0. Any sign but '-', a blank included,
  // means plus.
  if (i + 3 < s) {
    const unsigned char a = address[i + 2], b = address[i + 3];
    if (a >= '0' && a <= '9' && b >= '0' && b <= '9') exponent = (a - '0') * 10 + (b - '0');
    if (address[i + 1] == '-') exponent = -exponent;
  }
  op->digits = static_cast<int16_t>(m);
  op->sigDigits = static_cast<int16_t>(m);
  op->scale = static_cast<int16_t>(op->scale + exponent);
}

COBEXEC_API void move_ncs_to_efp(OperandRecord *source, OperandRecord *dest, const CvtInfo *cvt,
                                 int point) {
  const int w = work_length(cvt);
  // In the inline decimal form the digits are right-aligned in a work area of w places, so the
  // last a of them begin at w - a.
  const int a = source->sigDigits < 0 ? 0 : (source->sigDigits > w ? w : source->sigDigits);
  const Picture pic = picture_of(dest);
  // The exponent to print is the place of the first source digit relative to the picture: 123456
  // with scale -3 into 4 digits with scale -3 gives 6 - 3 - (4 - 3) = 2.
  const int n = a + source->scale - (pic.m + dest->scale);
  write_digits(source, dest, source->decDigits + (w - a), a, n, point, Writer::kDecimal);
}

COBEXEC_API void move_uefp_to_efp(OperandRecord *source, OperandRecord *dest, int point) {
  const Efp e = load(source);
  const Picture pic = picture_of(dest);
  // Same reckoning as in move_ncs_to_efp, but the digits of a loaded EFP operand start at the
  // left, so e.d can be passed as it is.
  const int n = e.exp + e.n - dest->scale - pic.m;
  write_digits(source, dest, e.d, e.n, n, point, Writer::kEfp);
}

COBEXEC_API void move_fp_to_efp(OperandRecord *source, OperandRecord *dest, int point) {
  Picture pic = picture_of(dest);
  int m = pic.m < 1 ? 1 : (pic.m > 16 ? 16 : pic.m);
  int k = m + dest->scale;
  if (k < 0) k = 0;
  if (k > 16) k = 16;
  unsigned char out[32] = {};
  double v = std::fabs(source->floatValue);
  // Not-a-number is written as zero. Infinity is taken as the largest double, whose exponent is
  // far above 99, so it ends in the size error below.
  if (std::isnan(v)) v = 0;
  if (v > DBL_MAX) v = DBL_MAX;
  int n = 0;
  if (v != 0) {
    // Steps of 10^10 bring v near 1 quickly; the loops below then finish in single powers of ten.
    while (v > 1e10) {
      v /= 1e10;
      n += 10;
    }
    while (v < 1e-10) {
      v *= 1e10;
      n -= 10;
    }
    // Half a unit of the last mantissa place. It takes part in the scaling tests so that rounding
    // cannot produce an extra digit: with 4 digits and one before the point, 9.9996 + 0.0005
    // reaches 10, so v is divided once more and comes out as 1.000 with n = 1.
    const double half = 5 * power10(k - 1 - m);
    const double low = power10(k - 1), high = power10(k);
    while (v + half < low && n > -kMaxExponent) {
      v *= 10;
      --n;
    }
    while (v + half >= high) {
      v /= 10;
      ++n;
    }
    // Tiny values come out with leading zeros at the lowest exponent.
    while (n < -kMaxExponent) {
      v /= 10;
      ++n;
    }
    if (n > kMaxExponent) {
      dest->state = OP_STATE_SIZE_ERROR;
      return;
    }
    // With half a unit added up front, cutting the digits off below amounts to rounding.
    double r = v + half;
    for (int j = 0; j < m; ++j) {
      int d = 0;
      // Takes the digit by repeated subtraction of the leading place. The bound of 9 keeps
      // leftover floating-point error from yielding a two-digit value.
      while (d < 9 && r >= low) {
        r -= low;
        ++d;
      }
      out[j] = static_cast<unsigned char>(d);
      r *= 10;
    }
  }
  write_item(dest, pic, out, n, source->floatValue < 0, point);
}

COBEXEC_API void exfloat_to_num(OperandRecord *op, int exponent, const CvtInfo *cvt) {
  const int w = work_length(cvt);
  // The digits must be loaded before decDigits is cleared, since the result goes into the same
  // field.
  Efp e = load(op);
  // Index of the first digit in the work area when the last place weighs 10^exponent. With w = 18,
  // 1235 with scale -1 brought to exponent -2 starts at -2 + 18 - 4 + 1 = 13, leaving one 0 at the
  // end: 12350.
  const int i = exponent + w - e.n - e.exp;
  std::memset(op->decDigits, 0, sizeof op->decDigits);
  int count = 0;
  if (i < 0) {
    // The first digit would lie left of the work area. count stays 0, so the operand also becomes
    // a zero below.
    op->state = OP_STATE_SIZE_ERROR;
  } else if (i < w) {
    // Digits below the last place are dropped without rounding: -123.5 at exponent 0 becomes -123.
    for (int j = 0; j < e.n && i + j < w; ++j) op->decDigits[i + j] = e.d[j];
    count = w - i;
  }
  uint64_t v = 0;
  for (int p = w - count; p < w; ++p) v = v * 10 + op->decDigits[p];
  if (count == 0) {
    // A result without digits gets as many zeros as it has decimal places, at least one and at
    // most w.
    count = exponent < 0 ? -exponent : 1;
    if (count > w) count = w;
    op->sign = SIGN_POSITIVE;
  }
  op->digits = op->sigDigits = static_cast<int16_t>(count);
  op->type = OP_NCS;
  op->scale = static_cast<int16_t>(exponent);
  op->valueInside = 1;
  // Negation is done in unsigned arithmetic, where it wraps instead of overflowing.
  op->value64 = static_cast<int64_t>(op->sign == SIGN_NEGATIVE ? 0 - v : v);
}

COBEXEC_API void exfloat_to_float(OperandRecord *op) {
  double v = to_double(op);
  if (!std::isfinite(v)) {
    v = v < 0 ? -DBL_MAX : DBL_MAX;
    op->state = OP_STATE_SIZE_ERROR;
  }
  op->floatValue = v;
  op->type = OP_FLOAT;
  op->size = 8;
  // floatValue now carries the sign itself, so the operand's own sign is set to positive.
  op->sign = SIGN_POSITIVE;
  op->valueInside = 1;
}

// source and dest may be the same operand, as in exfloat_power. For that reason the value is fully
// worked out in e or in a local copy before dest is overwritten.
COBEXEC_API void num_to_exfloat(OperandRecord *source, OperandRecord *dest, const CvtInfo *cvt) {
  Efp e;
  switch (source->type) {
    case OP_EFP:
      if (dest != source) *dest = *source;
      return;
    case OP_NBS:
    case OP_NBU: {
      uint64_t m = static_cast<uint64_t>(source->value64);
      e.negative = false;
      if (source->type == OP_NBS && source->value64 < 0) {
        // Unsigned negation gives the right magnitude even for the smallest 64-bit value.
        m = 0 - m;
        e.negative = true;
      }
      // 16 digits with leading zeros, more when the magnitude needs them.
      unsigned char r[24];
      // Digits come off last one first and are reversed below: -42 becomes fourteen zeros and 42,
      // with a negative sign.
      int k = 0;
      do {
        r[k++] = static_cast<unsigned char>(m % 10);
        m /= 10;
      } while (m);
      while (k < 16) r[k++] = 0;
      for (int j = 0; j < k; ++j) e.d[j] = r[k - 1 - j];
      e.n = k;
      e.exp = 0;
      break;
    }
    case OP_NBFP:
    case OP_FLOAT: {
      OperandRecord f = *source;
      if (source->type == OP_NBFP) {
        f.floatValue = qtod(opnum_to_bigfloat(source, cvt));
        f.type = OP_FLOAT;
      }
      unsigned char text[24];
      OperandRecord t = f;
      t.address = text;
      // A double passes through item text of 16 digits with a written point: 16 + 6 characters.
      // 0.25 is written as 2.500000000000000E-01 and read back with scale -15 - 1 = -16.
      t.size = 22;
      t.digits = 16 | EFP_PLUS_MANTISSA | EFP_PLUS_EXPONENT;
      t.scale = -15;
      t.state = 0;
      move_fp_to_efp(&f, &t, '.');
      const uint8_t state = t.state;
      *dest = f;
      if (state == OP_STATE_SIZE_ERROR) {
        dest->state = OP_STATE_SIZE_ERROR;
        return;
      }
      // exfloat_op_to_num takes the layout from size, digits and scale, so these must be set
      // before the call.
      dest->size = 22;
      dest->digits = t.digits;
      dest->scale = -15;
      exfloat_op_to_num(dest, text);
      dest->type = OP_EFP;
      dest->valueInside = 1;
      return;
    }
    default: {
      const int w = work_length(cvt);
      const int a = source->sigDigits < 0 ? 0 : (source->sigDigits > w ? w : source->sigDigits);
      e.n = a;
      std::memcpy(e.d, source->decDigits + (w - a), static_cast<size_t>(a));
      e.exp = source->scale;
      e.negative = source->sign == SIGN_NEGATIVE;
      // A zero is kept as a single 0 digit, so the operand still has a digit count of 1.
      if (!strip(&e)) {
        e.n = 1;
        e.d[0] = 0;
        e.exp = 0;
        e.negative = false;
      }
      break;
    }
  }
  const uint8_t state = source->state;
  if (dest != source) *dest = *source;
  std::memset(dest->decDigits, 0, sizeof dest->decDigits);
  std::memcpy(dest->decDigits, e.d, static_cast<size_t>(e.n));
  dest->digits = dest->sigDigits = static_cast<int16_t>(e.n);
  dest->scale = static_cast<int16_t>(e.exp);
  dest->sign = e.negative ? SIGN_NEGATIVE : SIGN_POSITIVE;
  dest->state = state;
  dest->type = OP_EFP;
  dest->valueInside = 1;
}

// Adds a to b. If a is zero or lies too far below, b stays exactly as it was, with its own digit
// count rather than 18.
COBEXEC_API void exfloat_add(OperandRecord *a, OperandRecord *b, const CvtInfo *) {
  Efp x = load(a), y = load(b);
  if (!strip(&x)) return;
  if (!strip(&y)) {
    const uint8_t state = b->state;
    store(b, x);
    b->state = state;
    return;
  }
  // x is skipped when its first digit lies more than 18 places below the last digit of y. This
  // also bounds the span of digits to be aligned below; the next test does the same the other way
  // round.
  if (top(x) < y.exp - kResultDigits) return;
  if (top(y) < x.exp - kResultDigits) {
    store(b, x);
    return;
  }
  const int low = x.exp < y.exp ? x.exp : y.exp;
  const int high = (top(x) > top(y) ? top(x) : top(y)) + 1;  // room for a carry
  const int len = high - low + 1;
  if (len > kSpan) {
    b->state = OP_STATE_SIZE_ERROR;
    return;
  }
  // Digit of weight 10^(low + j), j from the last.
  auto at = [&](const Efp &e, int j) {
    const int i = top(e) - (low + j);
    return i >= 0 && i < e.n ? e.d[i] : 0;
  };
  Efp r;
  r.n = len;
  r.exp = low;
  // With unlike signs the smaller magnitude is taken from the larger, so no borrow is left after
  // the first place, and the result takes the sign of the larger.
  const Efp *big = &y, *small = &x;
  const bool same_sign = x.negative == y.negative;
  if (!same_sign) {
    const int c = compare_magnitudes(x, y);
    if (c == 0) {
      store(b, Efp{});
      return;
    }
    if (c > 0) {
      big = &x;
      small = &y;
    }
  }
  // Serves as the carry when adding and as the borrow when subtracting.
  int carry = 0;
  for (int j = 0; j < len; ++j) {
    int v;
    if (same_sign) {
      v = at(x, j) + at(y, j) + carry;
      carry = v >= 10;
      if (carry) v -= 10;
    } else {
      v = at(*big, j) - at(*small, j) - carry;
      carry = v < 0;
      if (carry) v += 10;
    }
    r.d[len - 1 - j] = static_cast<unsigned char>(v);
  }
  r.negative = big->negative;
  store(b, r);
}

COBEXEC_API void exfloat_multiply(OperandRecord *a, OperandRecord *b, const CvtInfo *) {
  Efp x = load(a), y = load(b);
  if (!strip(&x) || !strip(&y)) {
    store(b, Efp{});
    return;
  }
  int acc[kSpan] = {};
  const int len = x.n + y.n;
  // acc[k] collects the products of weight k, counted from the last digit, and carries are settled
  // in one pass afterwards. x.n + y.n places always suffice: 99 * 99 = 9801.
  for (int i = 0; i < x.n; ++i)
    for (int j = 0; j < y.n; ++j) acc[(x.n - 1 - i) + (y.n - 1 - j)] += x.d[i] * y.d[j];
  Efp r;
  r.n = len;
  int carry = 0;
  for (int k = 0; k < len; ++k) {
    const int v = acc[k] + carry;
    r.d[len - 1 - k] = static_cast<unsigned char>(v % 10);
    carry = v / 10;
  }
  r.exp = x.exp + y.exp;
  r.negative = x.negative != y.negative;
  store(b, r);
}

// Divides b by a. A zero divisor only sets the error state of b, and b keeps its digits.
COBEXEC_API void exfloat_divide(OperandRecord *a, OperandRecord *b) {
  Efp x = load(a), y = load(b);
  if (!strip(&x)) {
    b->state = OP_STATE_SIZE_ERROR;
    return;
  }
  if (!strip(&y)) {
    store(b, Efp{});
    return;
  }
  // 0.y / 0.x digit by digit: remainder and divisor over len digits with
  // one digit of headroom in front.
  const int len = (x.n > y.n ? x.n : y.n) + 2;
  unsigned char rem[kSpan] = {}, div[kSpan] = {};
  std::memcpy(rem + 1, y.d, static_cast<size_t>(y.n));
  std::memcpy(div + 1, x.d, static_cast<size_t>(x.n));
  auto not_below = [&]() {
    for (int i = 0; i < len; ++i)
      if (rem[i] != div[i]) return rem[i] > div[i];
    return true;
  };
  Efp q;
  q.n = kResultDigits;
  // Both numbers start with a non-zero digit, so the ratio of 0.y to 0.x lies between 0.1 and 10,
  // and nine subtractions are enough for the first digit. The quotient is cut after 18 digits, not
  // rounded.
  for (int k = 0; k < kResultDigits; ++k) {
    int d = 0;
    while (d < 9 && not_below()) {
      int borrow = 0;
      for (int i = len - 1; i >= 0; --i) {
        int v = rem[i] - div[i] - borrow;
        borrow = v < 0;
        rem[i] = static_cast<unsigned char>(borrow ? v + 10 : v);
      }
      ++d;
    }
    q.d[k] = static_cast<unsigned char>(d);
    // Multiplies the remainder by ten. It is below the divisor here, whose front digit is 0, so
    // the digit shifted out is 0.
    std::memmove(rem, rem + 1, static_cast<size_t>(len - 1));
    rem[len - 1] = 0;
  }
  // The first quotient digit weighs 10^((y.exp + y.n) - (x.exp + x.n)), and the last one is 17
  // places lower.
  q.exp = y.exp + y.n - 17 - x.exp - x.n;
  q.negative = x.negative != y.negative;
  store(b, q);
}

// Works in place and tells whether the value is non-zero. A zero is left with a digit count of 0
// and scale 0.
COBEXEC_API int exfloat_normalize(OperandRecord *a) {
  Efp e = load(a);
  const bool nonzero = strip(&e);
  std::memset(a->decDigits, 0, sizeof a->decDigits);
  std::memcpy(a->decDigits, e.d, static_cast<size_t>(e.n));
  a->digits = a->sigDigits = static_cast<int16_t>(e.n);
  if (!nonzero) a->scale = 0;
  return nonzero ? 1 : 0;
}

COBEXEC_API void exfloat_power(OperandRecord *a, OperandRecord *b, const CvtInfo *cvt) {
  if (!exfloat_normalize(a)) {
    Efp y = load(b);
    // Zero to a positive power stays zero; zero to the power zero or to a negative power is an
    // error.
    if (!strip(&y) || y.negative) a->state = OP_STATE_SIZE_ERROR;
    return;
  }
  int n = 0;
  bool fraction = false;
  const bool small = integral(b, 100, &n, &fraction);
  // A negative base has no real result for a fractional exponent, so it is refused before pow is
  // reached.
  if (fraction && a->sign == SIGN_NEGATIVE) {
    a->state = OP_STATE_SIZE_ERROR;
    return;
  }
  if (small) {
    OperandRecord base = *a;
    if (n < 0) {
      OperandRecord one = *a;
      efp_one(&one);
      // A negative exponent is handled by putting 1 / base in place of the base, then multiplying
      // with the positive count.
      exfloat_divide(&base, &one);
      base = one;
      n = -n;
    }
    OperandRecord r = *a;
    // Starting from 1 makes the exponent 0 yield 1 without a special case.
    efp_one(&r);
    for (int i = 0; i < n && r.state != OP_STATE_SIZE_ERROR; ++i) exfloat_multiply(&base, &r, cvt);
    if (base.state == OP_STATE_SIZE_ERROR) r.state = OP_STATE_SIZE_ERROR;
    *a = r;
    return;
  }
  const double x = to_double(a), y = to_double(b);
  // errno must be cleared first, because pow does not reset it on success and an old ERANGE would
  // look like a new one.
  errno = 0;
  const double r = std::pow(x, y);
  if (errno == ERANGE || !std::isfinite(r)) {
    a->state = OP_STATE_SIZE_ERROR;
    return;
  }
  // num_to_exfloat picks its path by type, so the value and OP_FLOAT are set before a is converted
  // in place. This path yields 16 digits, not 18.
  a->floatValue = r;
  a->type = OP_FLOAT;
  num_to_exfloat(a, a, cvt);
}

// The result is positive when b is the larger and negative when a is, the reverse of the usual
// strcmp order. Its size has no fixed meaning, as it may be a difference of two digits.
COBEXEC_API int exfloat_compare(OperandRecord *a, OperandRecord *b) {
  Efp x = load(a), y = load(b);
  const bool nx = strip(&x), ny = strip(&y);
  // The sign of a zero is ignored, so a negative zero equals a positive one.
  const bool a_negative = nx && x.negative, b_negative = ny && y.negative;
  if (a_negative && !b_negative) return 1;
  if (b_negative && !a_negative) return -1;
  if (!nx || !ny) {
    // One zero: the other's sign decides.
    if (!nx && !ny) return 0;
    return nx ? (a_negative ? 1 : -1) : (b_negative ? -1 : 1);
  }
  const int high = top(x) > top(y) ? top(x) : top(y);
  const int low = x.exp < y.exp ? x.exp : y.exp;
  for (int k = high; k >= low; --k) {
    const int i = top(x) - k, j = top(y) - k;
    const int dx = i >= 0 && i < x.n ? x.d[i] : 0, dy = j >= 0 && j < y.n ? y.d[j] : 0;
    // For two negative values the larger magnitude is the smaller number, hence the swapped
    // difference.
    if (dx != dy) return a_negative ? dx - dy : dy - dx;
  }
  return 0;
}

COBEXEC_API int exfloat_scan(OperandRecord *dest, const char *text, int length, const CvtInfo *cvt) {
  const int point = decimal_point(cvt);
  int i = 0;
  while (i < length && text[i] == ' ') ++i;
  bool negative = false;
  if (i < length && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  Efp e;
  bool after_point = false;
  for (; i < length; ++i) {
    const char c = text[i];
    if (c == point && !after_point) {
      after_point = true;
      continue;
    }
    if (c < '0' || c > '9') break;
    if (e.n == 0 && c == '0') {
      // Leading zeros are not stored, but after the point each still moves the value down:
      // 0.000123 ends as digits 123 with exponent -6.
      if (after_point) --e.exp;
      continue;
    }
    if (e.n < 16) {
      e.d[e.n++] = static_cast<unsigned char>(c - '0');
      if (after_point) --e.exp;
    } else if (!after_point) {
      // Digits beyond the 16th are dropped; before the point they still
      // count for the magnitude.
      ++e.exp;
    }
  }
  // The exponent may follow without an E, so "1.5-2" is 1.5 times 10^-2. At most two exponent
  // digits are read and any text after them is ignored.
  if (i < length && (text[i] == 'E' || text[i] == 'e' || text[i] == '+' || text[i] == '-')) {
    if (text[i] == 'E' || text[i] == 'e') ++i;
    bool eneg = false;
    if (i < length && (text[i] == '+' || text[i] == '-')) eneg = text[i++] == '-';
    int x = 0;
    for (int k = 0; k < 2 && i < length && text[i] >= '0' && text[i] <= '9'; ++k, ++i) x = x * 10 + (text[i] - '0');
    e.exp += eneg ? -x : x;
  }
  OperandRecord v = *dest;
  // Text without a significant digit is taken as zero and not refused.
  if (e.n == 0) {
    e.n = 1;
    e.d[0] = 0;
    e.exp = 0;
    negative = false;
  }
  std::memset(v.decDigits, 0, sizeof v.decDigits);
  std::memcpy(v.decDigits, e.d, static_cast<size_t>(e.n));
  v.digits = v.sigDigits = static_cast<int16_t>(e.n);
  v.scale = static_cast<int16_t>(e.exp);
  v.sign = negative ? SIGN_NEGATIVE : SIGN_POSITIVE;
  v.type = OP_EFP;
  v.state = 0;
  move_uefp_to_efp(&v, dest, point);
  // Returned even if the number did not fit; that shows only in the state of dest, set by
  // move_uefp_to_efp.
  return 1;
}

}  // extern "C"
