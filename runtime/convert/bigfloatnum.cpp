// The bridges between COBOL numeric data and the 128-bit float: argument
// descriptors and loaded operands read as 128-bit values, a 128-bit value
// written back as the inline decimal form, and its display text.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/convert/floatops.h"

namespace cobexec {
namespace {

constexpr BIGFLOAT kZero = {{0, 0, 0, 0, 0, 0, 0, 0}};

BIGFLOAT ten() { return ltoq(10); }

// v x 10^scale by repeated multiplication or division by 10.
BIGFLOAT scaled(BIGFLOAT v, int scale) {
  const BIGFLOAT t = ten();
  for (; scale > 0; --scale) v = mulq(v, t);
  for (; scale < 0; ++scale) v = divq(v, t);
  return v;
}

// Digit values (d[i] & 0x0F unless raw) accumulated as v x 10 + digit.
BIGFLOAT accumulate(const unsigned char *d, int n, bool nibbles) {
  BIGFLOAT v = kZero;
  const BIGFLOAT t = ten();
  for (int i = 0; i < n; ++i) v = addq(mulq(v, t), ltoq(nibbles ? (d[i] & 0x0F) : d[i]));
  return v;
}

// The included-sign table of display items read from argument descriptors
// (fixed, whatever the program's conventions): the digit, and true for a
// negative sign.
int included_sign(unsigned char c, bool *negative) {
  *negative = false;
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'I') return c - 'A' + 1;
  if (c >= 'J' && c <= 'R') {
    *negative = true;
    return c - 'J' + 1;
  }
  if (c >= 'p' && c <= 'y') {
    *negative = true;
    return c - 'p';
  }
  if (c == '}') *negative = true;
  return 0;
}

// Packed digits: count of them, high nibble first from the first byte.
BIGFLOAT packed(const unsigned char *a, int count) {
  BIGFLOAT v = kZero;
  const BIGFLOAT t = ten();
  for (int i = 0; i < count; ++i) {
    const int d = i % 2 == 0 ? a[i / 2] >> 4 : a[i / 2] & 0x0F;
    v = addq(mulq(v, t), ltoq(d));
  }
  return v;
}

// A binary item: bytes in the order given by step (1 big-endian, -1 the
// machine's order), sign-extended when signed.
BIGFLOAT binary(const unsigned char *a, int64_t size, bool is_signed, bool native) {
  BIGFLOAT v = kZero;
  const BIGFLOAT base = ltoq(256);
  for (int64_t i = 0; i < size; ++i) {
    const unsigned char b = native ? a[size - 1 - i] : a[i];
    const int byte = i == 0 && is_signed ? static_cast<signed char>(b) : b;
    v = addq(mulq(v, base), ltoq(byte));
  }
  return v;
}

// The item an argument descriptor describes, as a 128-bit value; with
// raise, a decimal reading ends one unit in the last place higher.
BIGFLOAT read_argument(const ArgumentDescriptor *arg, bool raise) {
  const unsigned char *a = arg->a_address;
  const int64_t size = arg->a_size;
  if (!a || size <= 0) return kZero;
  int digits = arg->a_digits;
  const int scale = arg->a_scale;
  auto limit = [&](int64_t n) { return static_cast<int>(n < 0 ? 0 : (n > size ? size : n)); };
  BIGFLOAT v = kZero;
  bool negative = false;
  switch (arg->a_type) {
    case NumUnsigned:
    case CompUnsigned:
      v = scaled(accumulate(a, limit(digits), true), scale);
      break;
    case NumSignSep:
    case CompSigned: {
      const int n = limit(digits < size ? digits : size - 1);
      v = scaled(accumulate(a, n, true), scale);
      if (n < size) negative = arg->a_type == NumSignSep ? a[n] == '-' : a[n] == 0x0D;
      break;
    }
    case NumSepLead:
      negative = a[0] == '-';
      v = scaled(accumulate(a + 1, limit(digits < size ? digits : size - 1), true), scale);
      break;
    case NumSigned: {
      const int n = limit(digits);
      if (n == 0) break;
      const int last = included_sign(a[n - 1], &negative);
      v = addq(scaled(accumulate(a, n - 1, true), scale + 1), scaled(ltoq(last), scale));
      break;
    }
    case NumLeading: {
      const int n = limit(digits);
      if (n == 0) break;
      const int first = included_sign(a[0], &negative);
      v = addq(scaled(accumulate(a + 1, n - 1, true), scale), scaled(ltoq(first), scale + n - 1));
      break;
    }
    case PackedPositive:
      v = scaled(packed(a, static_cast<int>(2 * size - 1)), scale);
      break;
    case PackedSigned:
      v = scaled(packed(a, static_cast<int>(2 * size - 1)), scale);
      negative = (a[size - 1] & 0x0F) == 0x0D;
      break;
    case PackedUnsigned:
      v = scaled(packed(a, static_cast<int>(2 * size)), scale);
      break;
    case BinarySigned:
    case BinaryUnsigned:
    case NativeSigned:
    case NativeUnsigned: {
      const bool is_signed = arg->a_type == BinarySigned || arg->a_type == NativeSigned;
      const bool native = arg->a_type == NativeSigned || arg->a_type == NativeUnsigned;
      v = scaled(binary(a, size, is_signed, native), scale);
      if (compq(v, kZero) < 0) {
        negative = true;
        v = fabsq(v);
      }
      break;
    }
    case Float:
      if (size == 4) {
        float f;
        std::memcpy(&f, a, 4);
        return dtoq(f);
      }
      if (size == 8) {
        double d;
        std::memcpy(&d, a, 8);
        return dtoq(d);
      }
      return kZero;
    case BigFloat:
      if (size < 16) return kZero;
      std::memcpy(&v, a, 16);
      return v;
    default:
      return kZero;
  }
  if (negative) v = minusq(v);
  // Decimal-to-binary readings round up by one unit in the last place, so
  // that a value the binary form cannot hold exactly is not stored below
  // itself by a truncating store.
  return raise ? incq(v) : v;
}

}  // namespace

BIGFLOAT arg_to_bigfloat_exact(const ArgumentDescriptor *arg) { return read_argument(arg, false); }

void set_quad(OperandRecord *op, BIGFLOAT v) {
  std::memcpy(op->quadValue, &v, sizeof v);
  op->type = OP_NBFP;
  op->sign = SIGN_POSITIVE;
  op->valueInside = 1;
  op->size = 16;
  if ((v.w[0] & 0x7FFF) == 0x7FFF) op->state = OP_STATE_SIZE_ERROR;
}

}  // namespace cobexec

using namespace cobexec;


extern "C" {

COBEXEC_API BIGFLOAT arg_to_bigfloat(const ArgumentDescriptor *arg) { return read_argument(arg, true); }

COBEXEC_API BIGFLOAT opnum_to_bigfloat(const OperandRecord *op, const CvtInfo *cvt) {
  BIGFLOAT v;
  switch (op->type) {
    case OP_NBFP:
      v = quad_of(op);
      break;
    case OP_FLOAT:
      v = dtoq(op->floatValue);
      break;
    case OP_NBS:
    case OP_NNS:
    case OP_NATIVE_SIGNED_SIZED:
      v = ltoq(op->value64);
      break;
    case OP_NNU:
    case OP_NBU:
    case OP_NATIVE_UNSIGNED_SIZED: {
      const uint64_t u = static_cast<uint64_t>(op->value64);
      // Above 2^63 the magnitude takes two steps.
      v = u >> 63 ? addq(ltoq(static_cast<int64_t>(u >> 1)), addq(ltoq(static_cast<int64_t>(u >> 1)), ltoq(u & 1)))
                  : ltoq(static_cast<int64_t>(u));
      break;
    }
    case OP_EFP: {
      // Mantissa digits from the start of the work digits.
      int n = op->digits < 0 ? 0 : (op->digits > OPERAND_DIGITS ? OPERAND_DIGITS : op->digits);
      v = scaled(accumulate(op->decDigits, n, false), op->scale);
      break;
    }
    default: {
      const int w = work_length(cvt);
      const int n = op->sigDigits < 0 ? 0 : (op->sigDigits > w ? w : op->sigDigits);
      v = scaled(accumulate(op->decDigits + (w - n), n, false), op->scale);
      break;
    }
  }
  if (op->sign == SIGN_NEGATIVE) v = minusq(v);
  return v;
}

COBEXEC_API void bigfloat_to_num(OperandRecord *op, int exponent, const CvtInfo *cvt) {
  const int w = work_length(cvt);
  BIGFLOAT v = quad_of(op);
  if (op->sign == SIGN_NEGATIVE) v = minusq(v);
  op->type = OP_NCS;
  op->scale = static_cast<int16_t>(exponent);
  op->sign = SIGN_POSITIVE;
  op->valueInside = 1;
  std::memset(op->decDigits, 0, sizeof op->decDigits);
  char text[64];
  qtoa(v, text);
  bool placed = false;
  if ((v.w[0] & 0x7FFF) == 0x7FFF) {
    // NaN: the statement must see a size error, not a zero.
    op->state = OP_STATE_SIZE_ERROR;
  } else if ((v.w[0] & 0x7FFF) == 0) {
    op->state = 0;
  } else {
    if (text[0] == '-') op->sign = SIGN_NEGATIVE;
    const char *e = std::strchr(text, 'e');
    const int n = e ? std::atoi(e + 1) : 0;
    const int c = exponent + w - n - 1;
    if (c < 0) {
      op->state = OP_STATE_SIZE_ERROR;
      op->sign = SIGN_POSITIVE;
    } else if (c < w) {
      int at = c;
      for (const char *p = text + 1; *p && *p != 'e' && at < w; ++p)
        if (*p != '.') op->decDigits[at++] = static_cast<unsigned char>(*p - '0');
      op->digits = op->sigDigits = static_cast<int16_t>(w - c);
      placed = true;
    } else {
      op->sign = SIGN_POSITIVE;
    }
  }
  if (!placed) op->digits = op->sigDigits = static_cast<int16_t>(exponent < 0 ? -exponent : 1);
}

COBEXEC_API void bigfloat_op_to_num(OperandRecord *op, const unsigned char *address) {
  std::memcpy(op->quadValue, address, 16);
  op->sign = SIGN_POSITIVE;
}

COBEXEC_API char *bigfloat_edit(BIGFLOAT value, char *text, int point) {
  char t[64];
  qtoa(value, t);
  if ((value.w[0] & 0x7FFF) == 0x7FFF) {
    // NaN has no digits to lay out.
    std::strcpy(text, t);
    return text;
  }
  char exponent[16] = "E+0000";
  if (char *e = std::strchr(t, 'e')) {
    const int n = std::atoi(e + 1);
    std::snprintf(exponent, sizeof exponent, n < 0 ? "E-%04d" : "E+%04d", n < 0 ? -n : n);
    *e = '\0';
  }
  size_t len = std::strlen(t);
  while (len < 34) t[len++] = '0';
  t[2] = static_cast<char>(point);
  // 34 characters of mantissa and 6 of exponent.
  std::memcpy(text, t, 34);
  std::memcpy(text + 34, exponent, 7);
  return text;
}

}  // extern "C"
