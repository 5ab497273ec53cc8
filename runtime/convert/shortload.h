// The most common numeric load, inline for the instructions that make it:
// a short unsigned display item into the work form, the same record as
// A_op_to_num makes; and the eight-bytes-at-once digit conversion it uses.
#pragma once

#include <cstdint>
#include <cstring>

#include "runtime/convert/arith.h"
#include "runtime/convert/convert.h"
#include "runtime/convert/floatops.h"
#include "runtime/internal/cvtinfo.h"
#include "runtime/internal/operand.h"

namespace cobexec {

// Eight display bytes at once as digit values: the low four bits under the
// lenient-digit flag, else each byte minus '0' modulo 256, as the byte loop
// gives them (no borrow crosses from one byte into the next).
inline uint64_t digit_values8(uint64_t x, bool lenient) {
  constexpr uint64_t kLow = 0x0F0F0F0F0F0F0F0Full, kHigh = 0x8080808080808080ull,
                     kZero = 0x3030303030303030ull;
  if (lenient) return x & kLow;
  return ((x | kHigh) - kZero) ^ (~x & kHigh);
}

// The most common load on its own: an unsigned display item of 1 to 16
// digits and a scale of 0 or below in the 18-digit work length, numeric
// validation off. The same record as the general way below (the field
// cleared, the digits at its end, the digit count covering the scale),
// with loads and stores that cover the digits exactly; false leaves the
// item to the general way.
inline bool short_display(OperandRecord *op, const CvtInfo *cvt) {
  if (op->type != OP_NSU) return false;
  const int n = op->digits;
  // A digit count beyond the item's bytes (a damaged descriptor) would read
  // past it: the general way decides.
  if (n < 1 || n > 16 || op->size < n || op->scale > 0 || work_length(cvt) != CVT_WORK_18 ||
      !arith::g_machine_digits || numeric_validation())
    return false;
  const bool lenient = (cvt->flags & CVT_LENIENT_DIGITS) != 0;
  const unsigned char *src = op->address;
  unsigned char *out = op->decDigits + (CVT_WORK_18 - n);
  std::memset(op->decDigits, 0, CVT_WORK_18);
  if (n >= 8) {
    // Two eights that overlap in the middle; each byte converts alone.
    uint64_t x, y;
    std::memcpy(&x, src, 8);
    std::memcpy(&y, src + n - 8, 8);
    x = digit_values8(x, lenient);
    y = digit_values8(y, lenient);
    std::memcpy(out, &x, 8);
    std::memcpy(out + n - 8, &y, 8);
  } else if (n >= 4) {
    uint32_t x, y;
    std::memcpy(&x, src, 4);
    std::memcpy(&y, src + n - 4, 4);
    x = static_cast<uint32_t>(digit_values8(x, lenient));
    y = static_cast<uint32_t>(digit_values8(y, lenient));
    std::memcpy(out, &x, 4);
    std::memcpy(out + n - 4, &y, 4);
  } else {
    for (int i = 0; i < n; ++i)
      out[i] = static_cast<unsigned char>(lenient ? (src[i] & 0x0F) : src[i] - '0');
  }
  op->state = 0;
  op->valueInside = 1;
  op->sign = SIGN_POSITIVE;
  op->digits = static_cast<int16_t>(-op->scale > n ? -op->scale : n);
  op->sigDigits = op->digits;
  op->type = OP_NCS;
  return true;
}

// A big-endian binary item of two or four bytes, scale 0 and at most nine
// digits: the inline binary A_op_to_num makes of it.
inline bool short_binary(OperandRecord *op) {
  const int t = op->type;
  if ((t != OP_NBU && t != OP_NBS) || op->scale != 0 || op->digits > 9 || numeric_validation())
    return false;
  const unsigned char *a = op->address;
  int64_t v;
  if (op->size == 2) {
    const uint16_t raw = static_cast<uint16_t>(a[0] << 8 | a[1]);
    v = t == OP_NBS ? static_cast<int16_t>(raw) : raw;
  } else if (op->size == 4) {
    const uint32_t raw = static_cast<uint32_t>(a[0]) << 24 | static_cast<uint32_t>(a[1]) << 16 |
                         static_cast<uint32_t>(a[2]) << 8 | a[3];
    v = t == OP_NBS ? static_cast<int32_t>(raw) : static_cast<int64_t>(raw);
  } else {
    return false;
  }
  op->state = 0;
  op->valueInside = 1;
  op->value64 = v;
  op->type = OP_NBS;
  return true;
}

// The two nibbles of each byte value as two digit bytes, high nibble first.
struct NibblePairs {
  unsigned char d[256][2];
};
inline constexpr NibblePairs kNibblePairs = [] {
  NibblePairs t{};
  for (int i = 0; i < 256; ++i) {
    t.d[i][0] = static_cast<unsigned char>(i >> 4);
    t.d[i][1] = static_cast<unsigned char>(i & 0x0F);
  }
  return t;
}();

// A signed or unsigned-signed packed item of 1 to 18 digits and a scale of
// 0 or below in the 18-digit work length, numeric validation off: the
// record A_op_to_num makes (the field cleared, every nibble as it is, the
// sign from the last byte), a byte at a time.
inline bool short_packed(OperandRecord *op, const CvtInfo *cvt) {
  const int t = op->type;
  if (t != OP_NPS && t != OP_NPP) return false;
  const int n = op->digits;
  if (n < 1 || n > 18 || op->size < n / 2 + 1 || op->scale > 0 || work_length(cvt) != CVT_WORK_18 ||
      !arith::g_machine_digits || numeric_validation())
    return false;
  const unsigned char *a = op->address;
  const int lead = n % 2 == 0 ? 1 : 0;  // a filler nibble in front
  const int last = n / 2;                // the byte with the sign
  std::memset(op->decDigits, 0, CVT_WORK_18);
  unsigned char *out = op->decDigits + (CVT_WORK_18 - n - lead);
  for (int i = 0; i < last; ++i) std::memcpy(out + 2 * i, kNibblePairs.d[a[i]], 2);
  out[2 * last] = static_cast<unsigned char>(a[last] >> 4);
  if (lead) out[0] = 0;  // the filler is no digit of the value
  op->state = 0;
  op->valueInside = 1;
  op->sign = (a[last] & 0x0F) == 0x0D ? SIGN_NEGATIVE : SIGN_POSITIVE;
  op->digits = static_cast<int16_t>(-op->scale > n ? -op->scale : n);
  op->sigDigits = op->digits;
  op->type = OP_NCS;
  return true;
}

// A_op_to_num with the short display, binary and packed loads in line.
inline int to_num(OperandRecord *op, const CvtInfo *cvt) {
  if (op->valueInside && (op->type == OP_NCS || op->type == OP_NBS)) return kCvtOk;
  if (short_display(op, cvt) || short_binary(op) || short_packed(op, cvt)) return kCvtOk;
  return A_op_to_num(op, cvt);
}

}  // namespace cobexec
