// Native floating-point items (4-byte singles, 8-byte doubles): loading,
// expansion to the inline decimal form, stores, the arithmetic with its
// range rule, and the parsing of floating-point text typed by a user.
//
// The C library's text conversions run in the C locale and the decimal
// point is substituted here, so that the process locale never changes a
// value.
#include <locale.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kelmo/alloc.h"
#include "runtime/convert/floatops.h"

namespace cobexec {
namespace {

constexpr double kMaxDouble = DBL_MAX;       // 1.7976931348623157e308
constexpr double kMinDouble = DBL_MIN;       // 2.2250738585072014e-308
constexpr double kMaxSingle = FLT_MAX;       // 3.4028234663852886e38
constexpr double kMinSingle = FLT_MIN;       // 1.1754943508222875e-38
constexpr int kScanStack = 255;

// The C locale for the duration of a text conversion on this thread.
class CLocale {
 public:
  CLocale() {
    static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    saved_ = c ? uselocale(c) : static_cast<locale_t>(0);
  }
  ~CLocale() {
    if (saved_) uselocale(saved_);
  }
  CLocale(const CLocale &) = delete;
  CLocale &operator=(const CLocale &) = delete;

 private:
  locale_t saved_;
};

bool inline_binary(int t) {
  return t == OP_NBS || t == OP_NNS || t == OP_NNU || t == OP_NBU || t == OP_NATIVE_UNSIGNED_SIZED ||
         t == OP_NATIVE_SIGNED_SIZED;
}

// The range rule of the arithmetic: r stored in a.
void set_result(OperandRecord *a, double r) {
  if (std::isnan(r)) {
    a->floatValue = 0;
    a->state = OP_STATE_SIZE_ERROR;
    return;
  }
  const double m = std::fabs(r);
  if (m > kMaxDouble) {
    r = r < 0 ? -kMaxDouble : kMaxDouble;
    a->state = OP_STATE_SIZE_ERROR;
  } else if (m < kMinDouble) {
    r = 0;
  }
  a->floatValue = r;
}

// The value of an inline decimal or binary operand as a double.
double value_of(OperandRecord *op, const CvtInfo *cvt) {
  if (op->type == OP_FLOAT) return op->floatValue;
  double v;
  if (inline_binary(op->type)) {
    const bool is_unsigned =
        op->type == OP_NBU || op->type == OP_NNU || op->type == OP_NATIVE_UNSIGNED_SIZED;
    v = is_unsigned ? static_cast<double>(static_cast<uint64_t>(op->value64))
                    : static_cast<double>(op->value64);
  } else {
    const int w = work_length(cvt);
    int sig = op->sigDigits < 0 ? 0 : (op->sigDigits > w ? w : op->sigDigits);
    const int scale = op->scale;
    // Units position: w - 1 + scale (scale is 0 or negative in this form).
    int units = w - 1 + (scale < 0 ? scale : 0);
    if (units < -1) units = -1;
    double sum = 0, fraction = 0;
    for (int p = w - sig; p <= units; ++p) sum = sum * 10 + op->decDigits[p];
    for (int p = w - 1; p > units && p >= w - sig; --p) fraction = (fraction + op->decDigits[p]) / 10;
    for (int p = units + 1; p < w - sig; ++p) fraction /= 10;  // fraction digits beyond sigDigits
    v = sum + fraction;
    for (int i = 0; i < scale; ++i) v *= 10;
  }
  if (op->sign == SIGN_NEGATIVE) {
    v = -v;
    op->sign = SIGN_POSITIVE;
  }
  return v;
}

void write_single(unsigned char *address, double v) {
  const float f = static_cast<float>(v);
  std::memcpy(address, &f, 4);
}

// Copies text from its last character backwards, right-aligned into out
// (n bytes): the rightmost "," or "." becomes the C point, spaces are
// dropped, the positions left at the front become "0".
void align_number_text(const char *text, int length, char *out, int n) {
  int at = n;
  bool point = false;
  for (int i = length - 1; i >= 0 && at > 0; --i) {
    char c = text[i];
    if (c == ' ') continue;
    if (!point && (c == ',' || c == '.')) {
      point = true;
      c = '.';
    }
    out[--at] = c;
  }
  // The fill goes behind a leading sign, so that "  -2.5" keeps its sign.
  const int start = at;
  while (at > 0) out[--at] = '0';
  if (start > 0 && start < n && (out[start] == '-' || out[start] == '+')) {
    out[0] = out[start];
    out[start] = '0';
  }
  out[n] = '\0';
}

// Reads a double with "%lf"; false when the text does not yield exactly
// one finite value.
bool read_double(const char *text, double *value, bool overflow) {
  CLocale c;
  double v = 0;
  // "1.234.5" reads as 1.234: the scan stops at the second point.
  if (std::sscanf(text, "%lf", &v) != 1 || std::isnan(v)) return false;
  // "inf" typed as text is not a number; 1e999 is one beyond the range.
  if (std::isinf(v) && (!overflow || !std::strpbrk(text, "0123456789"))) return false;
  *value = v;
  return true;
}

}  // namespace

// The text of a floating literal or of typed text read as a double, as
// the loader and the scan take it.
bool read_float_text(const char *text, int length, double *value, bool overflow) {
  char stack[kScanStack + 1];
  char *buf = stack;
  int n = length < 0 ? 0 : length;
  if (n > kScanStack) {
    buf = static_cast<char *>(Amalloc(static_cast<unsigned>(n) + 1, A_MEM_CLASS_OTHER | A_MEM_NOCLEAR,
                                      "convert/float.c", __LINE__, "float_scan buffer", nullptr));
    if (!buf) {
      // Only the last characters fit the stack buffer.
      text += n - kScanStack;
      n = kScanStack;
      buf = stack;
    }
  }
  align_number_text(text, n, buf, n);
  const bool ok = read_double(buf, value, overflow);
  if (buf != stack) Afree(buf, "convert/float.c", __LINE__, nullptr);
  return ok;
}

}  // namespace cobexec

using namespace cobexec;

extern "C" {

COBEXEC_API void float_op_to_num(OperandRecord *op, const unsigned char *address) {
  if (op->size == 4) {
    float f;
    std::memcpy(&f, address, 4);
    op->floatValue = f;
  } else if (op->size == 8) {
    std::memcpy(&op->floatValue, address, 8);
  } else {
    op->floatValue = 0;
  }
  op->sign = SIGN_POSITIVE;
}

COBEXEC_API void float_to_num(OperandRecord *op, int mode, int precision, int *truncated,
                              const CvtInfo *cvt) {
  const int w = work_length(cvt);
  std::memset(op->decDigits, 0, sizeof op->decDigits);
  double v = op->floatValue;
  op->sign = SIGN_POSITIVE;
  if (std::isnan(v)) {
    v = 0;
    op->state = OP_STATE_SIZE_ERROR;
  }
  if (v < 0) {
    op->sign = SIGN_NEGATIVE;
    v = -v;
  }
  if (v == 0) v = 0;  // -0 becomes +0
  if (v > kMaxDouble) v = kMaxDouble;
  const bool single = op->size == 4;
  char text[400];
  {
    CLocale c;
    if (Av42FloatingPoint) {
      if (single) {
        if (v > kMaxSingle) v = kMaxSingle;
        std::snprintf(text, sizeof text, mode ? "%8.7E" : "%08.7f", v);
      } else if (Av31FloatingPoint) {
        std::snprintf(text, sizeof text, mode ? "%17.16E" : "%017.16f", v);
      } else {
        std::snprintf(text, sizeof text, mode ? "%16.15E" : "%016.15f", v);
      }
    } else {
      const int width = single ? 8 : (Av31FloatingPoint ? 17 : 16);
      const int places = precision > 0 ? precision : (single ? 7 : (Av31FloatingPoint ? 16 : 15));
      std::snprintf(text, sizeof text, mode ? "%*.*E" : "%0*.*f", width, places, v);
    }
  }
  op->type = OP_NCS;
  op->valueInside = 1;
  op->decExponent = 0;
  if (char *e = std::strchr(text, 'E')) {
    op->decExponent = static_cast<int16_t>(std::atoi(e + 1));
    *e = '\0';
  }
  // Exponential text may start with a blank of its width.
  char *t = text;
  while (*t == ' ') ++t;
  int count = static_cast<int>(std::strlen(t));
  char *point = std::strchr(t, '.');
  if (count >= w) {
    // The cut keeps the leading characters: only fraction digits may go.
    if (!point || point - t >= w - 1) op->state = OP_STATE_SIZE_ERROR;
    count = w - 1;
    t[count] = '\0';
    if (truncated) *truncated = 1;
    if (point && point - t >= count) point = nullptr;
  }
  int exponent = 0;
  if (point) {
    exponent = -static_cast<int>(std::strlen(point + 1));
    --count;
  }
  int at = w - count;
  for (const char *p = t; *p; ++p)
    if (p != point) op->decDigits[at++] = static_cast<unsigned char>(*p - '0');
  op->scale = static_cast<int16_t>(exponent);
  op->digits = static_cast<int16_t>(count);
  op->sigDigits = static_cast<int16_t>(count);
}

COBEXEC_API void float_store(unsigned char *address, int64_t size, OperandRecord *op,
                             const CvtInfo *cvt) {
  double v = value_of(op, cvt);
  if (size == 4) {
    if (std::fabs(v) > kMaxSingle) {
      v = v < 0 ? -kMaxSingle : kMaxSingle;
      op->state = OP_STATE_SIZE_ERROR;
    }
    write_single(address, v);
  } else if (size == 8) {
    std::memcpy(address, &v, 8);
  }
}

COBEXEC_API void float_to_float(OperandRecord *op, const CvtInfo *cvt) {
  if (op->type == OP_FLOAT) return;
  op->floatValue = value_of(op, cvt);
  op->type = OP_FLOAT;
  op->size = 8;
  op->sign = SIGN_POSITIVE;
  op->valueInside = 1;
}

COBEXEC_API void float_negate(OperandRecord *a) { a->floatValue = -a->floatValue; }

COBEXEC_API void float_add(OperandRecord *a, const OperandRecord *b) {
  set_result(a, a->floatValue + b->floatValue);
}

COBEXEC_API void float_sub(OperandRecord *a, const OperandRecord *b) {
  set_result(a, a->floatValue - b->floatValue);
}

COBEXEC_API void float_mult(OperandRecord *a, const OperandRecord *b) {
  set_result(a, a->floatValue * b->floatValue);
}

COBEXEC_API int float_div(OperandRecord *a, const OperandRecord *b) {
  if (b->floatValue == 0) {
    a->state = OP_STATE_SIZE_ERROR;
    a->floatValue = kMaxDouble;
    return 0;
  }
  set_result(a, a->floatValue / b->floatValue);
  return 1;
}

COBEXEC_API void float_pow(OperandRecord *a, const OperandRecord *b) {
  const double x = a->floatValue, y = b->floatValue;
  if ((x < 0 && y != std::trunc(y)) || (x == 0 && y == 0)) {
    a->state = OP_STATE_SIZE_ERROR;
    return;
  }
  set_result(a, std::pow(x, y));
}

COBEXEC_API void float_inc(OperandRecord *a, int64_t n) {
  set_result(a, a->floatValue + static_cast<double>(n));
}

COBEXEC_API int float_cmp(const OperandRecord *a, const OperandRecord *b) {
  return (a->floatValue > b->floatValue) - (a->floatValue < b->floatValue);
}

COBEXEC_API void float_set_remainder(OperandRecord *result, const OperandRecord *dividend,
                                     const OperandRecord *divisor, const OperandRecord *quotient) {
  const CvtInfo *cvt = running_cvt();
  OperandRecord n = *dividend, d = *divisor, q = *quotient;
  float_to_float(&n, cvt);
  float_to_float(&d, cvt);
  float_to_float(&q, cvt);
  *result = q;
  result->state = 0;
  set_result(result, n.floatValue - d.floatValue * q.floatValue);
}

COBEXEC_API void float_move(OperandRecord *dest, OperandRecord *source) {
  double v = source->floatValue;
  if (dest->size == 4) {
    const double m = std::fabs(v);
    if (m < kMinSingle) {
      v = 0;
      source->floatValue = 0;
    } else if (m > kMaxSingle) {
      v = v < 0 ? -kMaxSingle : kMaxSingle;
      source->state = OP_STATE_SIZE_ERROR;
    }
    write_single(dest->address, v);
  } else if (dest->size == 8) {
    std::memcpy(dest->address, &v, 8);
  }
}

COBEXEC_API void float_move_check(OperandRecord *dest, OperandRecord *source) {
  if (source->state == OP_STATE_SIZE_ERROR) return;
  const double v = source->floatValue;
  if (dest->size == 8) {
    std::memcpy(dest->address, &v, 8);
  } else if (dest->size == 4) {
    const double m = std::fabs(v);
    if (m < kMinSingle)
      write_single(dest->address, 0);
    else if (m <= kMaxSingle)
      write_single(dest->address, v);
    else
      source->state = OP_STATE_SIZE_ERROR;
  }
}

COBEXEC_API int64_t float_cvt_long(const OperandRecord *op) {
  const double v = std::trunc(op->floatValue);
  if (std::isnan(v)) return 0;
  if (v >= 9223372036854775807.0) return INT64_MAX;
  if (v <= -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(v);
}

COBEXEC_API int float_scan(const char *text, int length, OperandRecord *op) {
  double v = 0;
  if (!read_float_text(text, length, &v)) return 0;
  if (op->size == 4) {
    if (std::fabs(v) > kMaxSingle) v = v < 0 ? -kMaxSingle : kMaxSingle;
    write_single(op->address, v);
    op->address += 4;
  } else if (op->size == 8) {
    std::memcpy(op->address, &v, 8);
    op->address += 8;
  }
  op->type = OP_FLOAT;
  op->floatValue = v;
  return v == 0 ? 2 : 1;
}

}  // extern "C"
