// Additions straight into display, packed and binary items: the digits or
// bytes of the target are changed where they lie, without the round trip
// through the work form, and the general path (convert, add_num, store)
// takes the cases with a sign or a form that need it.
#include <cstring>

#include "runtime/convert/int128.h"
#include "runtime/convert/addstore.h"
#include "runtime/convert/arith.h"
#include "runtime/convert/convert.h"
#include "runtime/convert/digits.h"
#include "runtime/internal/cvtinfo.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/loadop.h"

namespace cobexec::arith {
namespace {

constexpr int kMaxItemDigits = 255;

bool is_display_zero_type(int t) {
  return t == OP_NSU || t == OP_NSS || t == OP_NSS_LEADING || t == OP_NIS || t == OP_UNSU ||
         t == OP_UNIS || t == OP_UNSS || t == OP_UNSS_LEADING;
}

inline bool is_unicode(int t) { return t >= OP_UNSU && t <= OP_UITEM; }

inline int clamp_digits(int n) { return n < 0 ? 0 : (n > kMaxItemDigits ? kMaxItemDigits : n); }

// The addend's digits at the target's weights: out[i] is the digit of
// weight 10^(scale + i), i from 0 (the target's last digit) to n - 1.
// From a value held inside (decimal form) or, for an unsigned display or
// digit-value item, from its digits as they stand.
void addend_digits(const OperandRecord *src, int scale, int n, unsigned char *out) {
  std::memset(out, 0, static_cast<size_t>(n));
  if (src->valueInside) {
    const int w = work_length(running_cvt());
    const int sig = src->sigDigits < 0 ? 0 : (src->sigDigits > w ? w : src->sigDigits);
    for (int j = 0; j < sig; ++j) {
      const int i = src->scale + j - scale;
      if (i >= 0 && i < n) out[i] = src->decDigits[w - 1 - j];
    }
    return;
  }
  const int digits = clamp_digits(src->digits);
  const bool display = src->type != OP_NCU;
  for (int j = 0; j < digits; ++j) {
    const int i = src->scale + j - scale;
    const unsigned char c = src->address[digits - 1 - j];
    if (i >= 0 && i < n) out[i] = static_cast<unsigned char>(display ? (c & 0x0F) : c);
  }
}

// Display or digit-value digits at first (n of them) := themselves + the
// addend, written in the item's form; a carry out of the first is lost.
void add_into_digits(unsigned char *first, int n, const unsigned char *addend, int zero) {
  int carry = 0;
  for (int i = 0; i < n; ++i) {
    unsigned char *p = first + n - 1 - i;
    int v = (zero ? (*p & 0x0F) : *p) + addend[i] + carry;
    carry = v >= 10;
    if (carry) v -= 10;
    *p = static_cast<unsigned char>(zero + v);
  }
}

// Packed digits, two a byte: the item of n digits has a sign half-byte at
// the end when signed, and a pad half-byte in front when the digits and
// the sign do not fill the bytes. The addend is added from the right; the
// sign is kept; the pad half-byte is cleared (a carry into it is lost).
void add_into_packed(unsigned char *a, int n, bool has_sign, const unsigned char *addend) {
  const int nibbles = n + (has_sign ? 1 : 0);
  const int bytes = (nibbles + 1) / 2;
  const int pad = bytes * 2 - nibbles;  // 0 or 1
  auto nibble = [&](int k) -> int {  // k-th nibble from the start
    return k % 2 == 0 ? a[k / 2] >> 4 : a[k / 2] & 0x0F;
  };
  auto set_nibble = [&](int k, int v) {
    unsigned char &b = a[k / 2];
    b = k % 2 == 0 ? static_cast<unsigned char>((b & 0x0F) | (v << 4))
                   : static_cast<unsigned char>((b & 0xF0) | v);
  };
  int carry = 0;
  for (int i = 0; i < n; ++i) {
    const int k = pad + n - 1 - i;
    int v = nibble(k) + addend[i] + carry;
    carry = 0;
    if (v > 9) {  // decimal adjustment
      v -= 10;
      carry = 1;
    }
    set_nibble(k, v & 0x0F);
  }
  if (pad) set_nibble(0, 0);
}

// Sign-extended big-endian addition of src (s bytes) into dst (d bytes);
// what does not fit is lost.
void add_bytes(unsigned char *dst, int d, const unsigned char *src, int s) {
  const unsigned char extension = s > 0 && (src[0] & 0x80) ? 0xFF : 0x00;
  int carry = 0;
  for (int i = 0; i < d; ++i) {
    const int sv = i < s ? src[s - 1 - i] : extension;
    const int v = dst[d - 1 - i] + sv + carry;
    dst[d - 1 - i] = static_cast<unsigned char>(v);
    carry = v >> 8;
  }
}

void general_path() {
  if (!opB.valueInside) A_op_to_num(&opB, running_cvt());
  add_and_store();
}

// The 64-bit value of a numeric item by its type; 0 for any other type.
int64_t item_value64(const OperandRecord *op) {
  uint32_t v[2] = {0, 0};
  const unsigned char *a = op->address;
  const int n = clamp_digits(op->digits), s = static_cast<int>(op->size);
  switch (op->type) {
    case OP_NSU: case OP_NCU: Aload64NSU(a, n, v); break;
    case OP_NSS: case OP_NCS: Aload64NSS(a, n, v); break;
    case OP_NBU: Aload64NBU(a, s, v); break;
    case OP_NIS: Aload64NIS(a, n, v); break;
    case OP_NPS: case OP_NPP: Aload64NPS(a, n, v); break;
    case OP_NBS: Aload64NBS(a, s, v); break;
    default: return 0;
  }
  return static_cast<int64_t>((static_cast<uint64_t>(v[0]) << 32) | v[1]);
}

int64_t item_value32(const OperandRecord *op) {
  const unsigned char *a = op->address;
  const int n = clamp_digits(op->digits), s = static_cast<int>(op->size);
  switch (op->type) {
    case OP_NSU: case OP_NCU: return Aload32NSU(a, n);
    case OP_NSS: case OP_NCS: return Aload32NSS(a, n);
    case OP_NBU: return Aload32NBU(a, s);
    case OP_NIS: return Aload32NIS(a, n);
    case OP_NPS: case OP_NPP: return Aload32NPS(a, n);
    case OP_NBS: return Aload32NBS(a, s);
    default: return 0;
  }
}

}  // namespace

void add_packed(OperandRecord *source, OperandRecord *target) {
  const int ns = clamp_digits(source->digits), nt = clamp_digits(target->digits);
  const int sbytes = ns / 2 + 1, tbytes = nt / 2 + 1;
  if ((source->address[sbytes - 1] & 0x0F) == 0x0D || (target->address[tbytes - 1] & 0x0F) == 0x0D) {
    opB = *source;
    opB.valueInside = 0;
    A_op_to_num(&opB, running_cvt());
    opA = *target;
    opA.valueInside = 0;
    add_and_store();
    return;
  }
  // The source's digit half-bytes, pad included, from the right.
  unsigned char addend[2 * kMaxItemDigits + 2] = {};
  const int snib = sbytes * 2 - 1;
  for (int i = 0; i < snib; ++i) {
    const int k = snib - 1 - i;
    addend[i] = static_cast<unsigned char>(k % 2 == 0 ? source->address[k / 2] >> 4
                                                      : source->address[k / 2] & 0x0F);
  }
  // The target's digit half-bytes, its pad included; the pad is cleared.
  const int tnib = tbytes * 2 - 1;
  add_into_packed(target->address, tnib, true, addend);
  if (nt % 2 == 0) target->address[0] &= 0x0F;
}

void add_unsigned(OperandRecord *source, OperandRecord *target) {
  if (is_unicode(source->type) || is_unicode(target->type)) {
    // Characters of the program's encoding: the general path.
    opB = *source;
    opB.valueInside = 0;
    A_op_to_num(&opB, running_cvt());
    opA = *target;
    opA.valueInside = 0;
    add_and_store();
    return;
  }
  const int ns = clamp_digits(source->digits), nt = clamp_digits(target->digits);
  const int szero = is_display_zero_type(source->type) ? '0' : 0;
  const int tzero = is_display_zero_type(target->type) ? '0' : 0;
  const CvtInfo *cvt = running_cvt();
  unsigned char *t = target->address;
  int carry = 0;
  int i = 0;  // target position from the right
  // Target fraction digits below the source's last stay as they are.
  if (source->scale > target->scale) i = source->scale - target->scale;
  for (; i < nt; ++i) {
    const int j = target->scale + i - source->scale;  // source position from the right
    if (j >= ns && !carry) break;
    const int sd = j < ns ? (szero ? (source->address[ns - 1 - j] & 0x0F) : source->address[ns - 1 - j]) : 0;
    unsigned char *p = t + nt - 1 - i;
    int v = (tzero ? (*p & 0x0F) : *p) + sd + carry;
    carry = v >= 10;
    if (carry) v -= 10;
    *p = static_cast<unsigned char>(tzero + v);
  }
  if (cvt->flags & CVT_LENIENT_DIGITS) {
    for (; i < nt; ++i) {
      unsigned char *p = t + nt - 1 - i;
      *p = static_cast<unsigned char>(tzero + (tzero ? (*p & 0x0F) : *p));
    }
  }
}

void add_binary(OperandRecord *source, OperandRecord *target, bool wide) {
  int64_t v = wide ? item_value64(source) : item_value32(source);
  int k = source->scale - target->scale;
  for (; k > 0; --k) v = static_cast<int64_t>(static_cast<uint64_t>(v) * 10);
  for (; k < 0; ++k) v /= 10;
  unsigned char bytes[8];
  uint64_t u = static_cast<uint64_t>(v);
  for (int i = 7; i >= 0; --i) {
    bytes[i] = static_cast<unsigned char>(u);
    u >>= 8;
  }
  add_bytes(target->address, static_cast<int>(target->size), bytes, 8);
}

}  // namespace cobexec::arith

using namespace cobexec;
using namespace cobexec::arith;

extern "C" {

COBEXEC_API void add_and_store(void) {
  const CvtInfo *cvt = running_cvt();
  unsigned char *address = opA.address;
  const int64_t size = opA.size;
  const uint8_t type = opA.type;
  const int16_t digits = opA.digits, scale = opA.scale;
  A_op_to_num(&opA, cvt);
  add_num();
  opA.address = address;
  opA.size = size;
  opA.type = type;
  opA.digits = digits;
  opA.scale = scale;
  opA.valueInside = 0;
  cvt_move_num(&opA, &opB, nullptr, nullptr, cvt, 0);
}

COBEXEC_API void add_decimal_direct(void) {
  const CvtInfo *cvt = running_cvt();
  const int t = opA.type;
  const int n = clamp_digits(opA.digits);
  unsigned char *a = opA.address;
  // The target's form; anything else goes the general way.
  enum { kDisplay, kValues, kPacked } form;
  bool has_sign = false;
  switch (t) {
    case OP_NSU: form = kDisplay; break;
    case OP_NSS:
      if (a[n] == '-') return general_path();
      form = kDisplay;
      break;
    case OP_NIS: {
      if (n == 0) return general_path();
      unsigned char c = a[n - 1];
      if (get_NIS_sign(&c, cvt) == SIGN_NEGATIVE) return general_path();
      a[n - 1] = static_cast<unsigned char>('0' + (c & 0x0F));
      form = kDisplay;
      break;
    }
    case OP_NCU: form = kValues; break;
    case OP_NCS:
      if ((a[n] & 0x0F) == 0x0D) return general_path();
      form = kValues;
      break;
    case OP_PACKED_NOSIGN: form = kPacked; break;
    case OP_NPS: case OP_NPP:
      if ((a[n / 2] & 0x0F) == 0x0D) return general_path();
      form = kPacked;
      has_sign = true;
      break;
    default: return general_path();
  }
  // The addend: non-negative decimal digits.
  if (opB.valueInside) {
    if (opB.type == OP_FLOAT || opB.type == OP_EFP || opB.type == OP_NBFP) return general_path();
    if (opB.type == OP_NBS) binary_to_decimal(&opB);
    if (opB.sign == SIGN_NEGATIVE) return general_path();
  } else if (opB.type != OP_NSU && opB.type != OP_NCU) {
    A_op_to_num(&opB, cvt);
    if (opB.type == OP_NBS) binary_to_decimal(&opB);
    if (opB.type != OP_NCS || opB.sign == SIGN_NEGATIVE) return general_path();
  }
  unsigned char addend[kMaxItemDigits + 1];
  addend_digits(&opB, opA.scale, n, addend);
  if (form == kPacked) {
    // An unsigned packed item of odd length has its pad in front.
    add_into_packed(a, n, has_sign, addend);
  } else {
    add_into_digits(a, n, addend, form == kDisplay ? '0' : 0);
  }
  if (t == OP_NIS && (cvt->flags & CVT_POS_SIGN_ENCODED)) {
    const int d = a[n - 1] & 0x0F;
    a[n - 1] = static_cast<unsigned char>(d == 0 ? '{' : 'A' + d - 1);
  }
}

COBEXEC_API void add_binary_direct(void) {
  const CvtInfo *cvt = running_cvt();
  const int size = static_cast<int>(opA.size);
  if (size <= 0) return;
  if (!opB.valueInside) {
    add_bytes(opA.address, size, opB.address, static_cast<int>(opB.size));
    return;
  }
  if (opB.type == OP_NBS) binary_to_decimal(&opB);
  if (opB.type == OP_FLOAT) float_to_num(&opB, 0, opA.scale < 0 ? -opA.scale : 0, nullptr, cvt);
  if (opB.type == OP_EFP) exfloat_to_num(&opB, opA.scale, cvt);
  if (opB.type == OP_NBFP) bigfloat_to_num(&opB, opA.scale, cvt);
  // The digits at opA's weights and above, as a 128-bit two's complement.
  const int w = work_length(cvt);
  const int sig = opB.sigDigits < 0 ? 0 : (opB.sigDigits > w ? w : opB.sigDigits);
  u128 v = 0;
  for (int j = sig - 1; j >= 0; --j) {
    const int weight = opB.scale + j - opA.scale;
    if (weight < 0) break;
    v = v * 10 + opB.decDigits[w - 1 - j];
  }
  for (int k = opB.scale - opA.scale; k > 0; --k) v *= 10;
  if (opB.sign == SIGN_NEGATIVE) v = 0 - v;
  unsigned char work[16];
  const int s = size < 16 ? size : 16;
  for (int i = s - 1; i >= 0; --i) {
    work[i] = static_cast<unsigned char>(v);
    v >>= 8;
  }
  add_bytes(opA.address, size, work, s);
}

}  // extern "C"
