// cvt_move_num: a loaded numeric value into a receiving item of any numeric
// kind, aligned on the decimal point, truncated on both sides, with the
// receiver's sign convention and the optional size check; and the expansion
// of figurative constants and ALL literals as numeric sources.
#include <cfloat>
#include <cstring>

#include "runtime/convert/int128.h"
#include "kelmo/encoding.h"
#include "kelmo/errout.h"
#include "kelmo/national.h"
#include "kelmo/statusw.h"
#include "runtime/convert/arith.h"
#include "runtime/convert/convert.h"
#include "runtime/convert/digits.h"
#include "runtime/convert/floatops.h"

int16_t q_decimal = 0;

namespace cobexec {
namespace {

constexpr int kMaxDigits = 255;  // a descriptor's digit count is one byte

uint64_t power_of_ten_u64(int n) {
  uint64_t p = 1;
  for (int i = 0; i < n; ++i) p *= 10;
  return p;
}

bool is_inline_binary(const OperandRecord *op) { return op->type == OP_NBS || op->type == OP_NBU; }

// Inline binary values (S 30 signed, S 21 unsigned) become decimal digits.
void expand_inline(OperandRecord *op, const CvtInfo *cvt) {
  if (is_inline_binary(op)) A_cvt_dec(op, op->value64, op->type == OP_NBS, cvt);
}

bool signed_kind(int t) {
  return t == OP_NSS || t == OP_NSS_LEADING || t == OP_NCS || t == OP_NIS || t == OP_NIS_LEADING ||
         t == OP_NPS || t == OP_EFP || t == OP_NBFP || (t >= OP_UNIS && t <= OP_UNSS_LEADING);
}

bool binary_receiver(int t) {
  return t == OP_NBS || t == OP_NNS || t == OP_NNU || t == OP_NBU ||
         t == OP_NATIVE_UNSIGNED_SIZED || t == OP_NATIVE_SIGNED_SIZED;
}

// The number of integer digits of the loaded value; lowers sigDigits past
// leading zeros.
int integer_digits(OperandRecord *src, const CvtInfo *cvt) {
  if (is_inline_binary(src)) {
    uint64_t m = static_cast<uint64_t>(src->value64);
    if (src->type == OP_NBS && src->value64 < 0) m = 0 - m;
    const int n = count_digits(m);
    return n > 0 ? n : 1;
  }
  const int w = work_length(cvt);
  int sig = src->sigDigits > w ? w : src->sigDigits;
  while (sig > 1 && src->decDigits[w - sig] == 0) --sig;
  if (sig < 1) sig = 1;
  src->sigDigits = static_cast<int16_t>(sig);
  return src->scale + sig;
}

// The receiving digits, aligned on the decimal point: n digit values into
// out; returns k, the number taken from the source.
int align_digits(const OperandRecord *dest, const OperandRecord *src, const CvtInfo *cvt,
                 unsigned char *out, int n) {
  const int w = work_length(cvt);
  int p = n + dest->scale - src->scale;
  if (p < 0) p = 0;
  const int k = n < p ? n : p;
  if (arith::g_machine_digits) {
    // The positions w - p .. w - p + k - 1: those in front of the field are
    // zeros, the rest one copy.
    const int front = p - w > 0 ? (p - w < k ? p - w : k) : 0;
    std::memset(out, 0, static_cast<size_t>(front));
    // A source of far larger magnitude than the field (a value that is
    // all in front of it) has no digit to copy, and no place to copy from.
    if (k > front) std::memcpy(out + front, src->decDigits + (w - p + front), static_cast<size_t>(k - front));
  } else {
    for (int j = 0; j < k; ++j) {
      const int idx = w - p + j;
      out[j] = idx >= 0 && idx < w ? src->decDigits[idx] : 0;
    }
  }
  std::memset(out + k, 0, static_cast<size_t>(n - k));
  return k;
}

bool all_zero(const unsigned char *d, int n) {
  for (int i = 0; i < n; ++i)
    if (d[i]) return false;
  return true;
}

void set_words(int16_t *result_word, int16_t *condition_word, bool error) {
  if (!result_word || !condition_word) return;
  *result_word = error ? 1 : 0;
  if (error) *condition_word = 1;
}

int store_binary(OperandRecord *dest, OperandRecord *src, const CvtInfo *cvt, bool check) {
  const int t = dest->type;
  const int n = dest->digits > kMaxDigits ? kMaxDigits : (dest->digits < 0 ? 0 : dest->digits);
  const int s = static_cast<int>(dest->size);
  if (s < 1 || s > 16) return kCvtOk;  // no such binary item: nothing written
  u128 magnitude;
  bool negative;
  if (is_inline_binary(src) && dest->scale == 0) {
    uint64_t m = static_cast<uint64_t>(src->value64);
    negative = src->type == OP_NBS && src->value64 < 0;
    if (negative) m = 0 - m;
    // The receiver keeps its own digits: whatever computed the value (the
    // sender's digit count says nothing after binary arithmetic), the
    // high-order digits beyond the picture go, as on the decimal path.
    if (n < 20) {
      const uint64_t p = power_of_ten_u64(n);
      if (m >= p) m %= p;
    }
    magnitude = m;
  } else {
    expand_inline(src, cvt);
    unsigned char digits[kMaxDigits];
    const int k = align_digits(dest, src, cvt, digits, n);
    uint64_t v[4];
    if (k > 18 || n > 18) {
      cvt_16_binary(v, n, digits, k);
      magnitude = join128(v);
    } else {
      cvt_8_binary(v, n, digits, k);
      magnitude = join64(v);
    }
    negative = src->sign == SIGN_NEGATIVE;
  }
  // The native-size codes 15 and 23 are stored like NBU.
  const bool is_signed = t == OP_NBS || t == OP_NNS;
  if (check) {
    const int bits = 8 * s - (is_signed ? 1 : 0);
    if (bits < 128 && (magnitude >> bits) != 0) {
      src->state = OP_STATE_SIZE_ERROR;
      return kCvtSizeError;
    }
  }
  u128 v = magnitude;
  if (is_signed && negative) v = 0 - v;
  const bool machine_order = t == OP_NNS || t == OP_NNU;
  for (int i = 0; i < s; ++i) {
    dest->address[machine_order ? i : s - 1 - i] = static_cast<unsigned char>(v);
    v >>= 8;
  }
  return kCvtOk;
}

// Digits d (n of them) packed behind `lead` filler nibbles, two a byte;
// every byte of the item is written once.
void write_packed(unsigned char *a, const unsigned char *d, int n, int lead, int sign_nibble,
                  bool has_sign) {
  const int nibbles = lead + n + (has_sign ? 1 : 0);
  const int bytes = (nibbles + 1) / 2;
  int i = 0;     // next digit
  int byte = 0;  // next byte
  if (lead && bytes > 0) {
    a[byte++] = static_cast<unsigned char>(n > 0 ? d[i++] : 0);
  }
  for (; i + 2 <= n; i += 2) a[byte++] = static_cast<unsigned char>(d[i] << 4 | d[i + 1]);
  if (i < n) a[byte++] = static_cast<unsigned char>(d[i] << 4);
  else if (byte < bytes) a[byte++] = 0;
  for (; byte < bytes; ++byte) a[byte] = 0;
  if (has_sign) a[bytes - 1] = static_cast<unsigned char>((a[bytes - 1] & 0xF0) | sign_nibble);
}

// n digit values as display bytes, '0' + d modulo 256 each; eight at a time
// when that is on (no carry crosses from one byte into the next).
void write_display(unsigned char *a, const unsigned char *d, int n) {
  int i = 0;
  if (arith::g_machine_digits) {
    constexpr uint64_t kHigh = 0x8080808080808080ull, kZero = 0x3030303030303030ull;
    for (; i + 8 <= n; i += 8) {
      uint64_t x;
      std::memcpy(&x, d + i, 8);
      x = ((x & ~kHigh) + kZero) ^ (x & kHigh);
      std::memcpy(a + i, &x, 8);
    }
  }
  for (; i < n; ++i) a[i] = static_cast<unsigned char>('0' + d[i]);
}

void write_unicode_digits(unsigned char **p, const unsigned char *d, int k, int n, int kind) {
  for (int i = 0; i < k; ++i) AuPutDigitEC(p, '0' + d[i], kind, 1);
  if (n > k) {
    const int bytes = (n - k) * (kind >= 0 && kind < 8 ? Astdlib_cp_size[kind] : 1);
    AuFillA2U(*p, bytes, '0', kind);
    *p += bytes;
  }
}

int store_digits(OperandRecord *dest, OperandRecord *src, const CvtInfo *cvt) {
  const int t = dest->type;
  const int n = dest->digits > kMaxDigits ? kMaxDigits : (dest->digits < 0 ? 0 : dest->digits);
  unsigned char d[kMaxDigits];
  const int k = align_digits(dest, src, cvt, d, n);
  int sign = src->sign == SIGN_NEGATIVE ? SIGN_NEGATIVE : SIGN_POSITIVE;
  if (signed_kind(t) && sign == SIGN_NEGATIVE && all_zero(d, k)) sign = SIGN_POSITIVE;
  unsigned char *a = dest->address;
  switch (t) {
    case OP_PACKED_NOSIGN:
      write_packed(a, d, n, n % 2, 0, false);
      break;
    case OP_NPS:
      write_packed(a, d, n, n % 2 == 0 ? 1 : 0, NPS_sign(sign, cvt), true);
      break;
    case OP_NPP:
      write_packed(a, d, n, n % 2 == 0 ? 1 : 0, npp_sign(cvt), true);
      break;
    case OP_NCU:
      std::memcpy(a, d, static_cast<size_t>(n));
      break;
    case OP_NCS:
      std::memcpy(a, d, static_cast<size_t>(n));
      a[n] = static_cast<unsigned char>(NCS_sign(sign, cvt));
      break;
    case OP_NSU:
    case OP_NSS:
    case OP_NIS:
    case OP_NIS_LEADING:
      write_display(a, d, n);
      if (t == OP_NSS) a[n] = static_cast<unsigned char>(sign + 32);
      if (t == OP_NIS && n > 0) put_NIS_sign(a + n - 1, sign, cvt);
      if (t == OP_NIS_LEADING && n > 0) put_NIS_sign(a, sign, cvt);
      break;
    case OP_NSS_LEADING:
      a[0] = static_cast<unsigned char>(sign + 32);
      for (int i = 0; i < n; ++i) a[1 + i] = static_cast<unsigned char>('0' + d[i]);
      break;
    case OP_UNSU:
    case OP_UNIS:
    case OP_UNIS_LEADING:
    case OP_UNSS:
    case OP_UNSS_LEADING: {
      const int kind = cvt->encoding;
      const int unit = kind >= 0 && kind < 8 ? Astdlib_cp_size[kind] : 1;
      unsigned char *p = a;
      if (t == OP_UNSS_LEADING) AuPutDigitEC(&p, sign + 32, kind, 1);
      write_unicode_digits(&p, d, k, n, kind);
      if (t == OP_UNSS) AuPutDigitEC(&p, sign + 32, kind, 1);
      if (t == OP_UNIS && n > 0) put_NIS_signEC(a + (n - 1) * unit, sign, cvt, 0);
      if (t == OP_UNIS_LEADING && n > 0) put_NIS_signEC(a, sign, cvt, 0);
      break;
    }
    default:
      return kCvtUnsupported;
  }
  return kCvtOk;
}

// Eight digit values (memory order) as four packed bytes, two digits a
// byte, the first in the high nibble; the digits must be at most 9.
inline uint32_t pack_eight(uint64_t x) {
  x = ((x << 4) | (x >> 8)) & 0x00FF00FF00FF00FFull;
  x = (x | (x >> 8)) & 0x0000FFFF0000FFFFull;
  return static_cast<uint32_t>(x | (x >> 16));
}

// store_digits for the most common store: a decimal work value of the
// receiver's scale into a packed or unsigned display item of 1 to 18
// digits, its digits all digit values. The same bytes, written from the
// digit window of the work field without the aligned copy; false leaves
// the store to store_digits.
// The last count bytes of a run of len (at most 24) bytes held in three
// words in memory order, written to a; the words are never stored whole,
// so that nothing reads a byte back from a store it only partly overlaps.
inline void store_tail(unsigned char *a, const uint64_t (&run)[3], int len, int count) {
  int at = len - count;  // the first byte of the run written
  while (count > 0) {
    const int k = at >> 3, o = at & 7;
    uint64_t x = run[k] >> (8 * o);
    if (o && k < 2) x |= run[k + 1] << (64 - 8 * o);
    if (count >= 8) {
      std::memcpy(a, &x, 8);
      a += 8;
      at += 8;
      count -= 8;
      continue;
    }
    if (count & 4) {
      const uint32_t four = static_cast<uint32_t>(x);
      std::memcpy(a, &four, 4);
      a += 4;
      x >>= 32;
    }
    if (count & 2) {
      const uint16_t two = static_cast<uint16_t>(x);
      std::memcpy(a, &two, 2);
      a += 2;
      x >>= 16;
    }
    if (count & 1) *a = static_cast<unsigned char>(x);
    return;
  }
}

// store_digits for the most common store: a decimal work value of the
// receiver's scale into a packed or unsigned display item of 1 to 18
// digits, its digits all digit values. The same bytes, made in registers
// from the digit window of the work field without the aligned copy; false
// leaves the store to store_digits.
bool short_store(OperandRecord *dest, const OperandRecord *src, const CvtInfo *cvt) {
  const int t = dest->type;
  const int n = dest->digits;
  const int w = work_length(cvt);
  if (!arith::g_machine_digits || src->type != OP_NCS || src->scale != dest->scale || n < 1 ||
      n > 18 || w < 24 ||
      (t != OP_NSU && t != OP_NPS && t != OP_NPP && t != OP_PACKED_NOSIGN))
    return false;
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  // The 24 work bytes ending at the units digit; the receiver's digits are
  // the last n of them.
  uint64_t digits[3];
  std::memcpy(digits, src->decDigits + (w - 24), 24);
  const int skip = 24 - n;  // window bytes in front of the receiver's digits
  // Bytes in front of the digits cleared: they are not the receiver's.
  for (int i = 0; i < 3; ++i) {
    const int before = skip - 8 * i;  // bytes of word i in front of the digits
    if (before >= 8) digits[i] = 0;
    else if (before > 0) digits[i] &= ~0ull << (8 * before);
  }
  if (((digits[0] | (digits[0] + 0x7676767676767676ull)) |
       (digits[1] | (digits[1] + 0x7676767676767676ull)) |
       (digits[2] | (digits[2] + 0x7676767676767676ull))) &
      kHigh)
    return false;
  unsigned char *a = dest->address;
  if (t == OP_NSU) {
    constexpr uint64_t kZero = 0x3030303030303030ull;
    const uint64_t text[3] = {digits[0] | kZero, digits[1] | kZero, digits[2] | kZero};
    store_tail(a, text, 24, n);
    return true;
  }
  // The nibbles: the filler, the digits, the sign, as one run ending at a
  // byte boundary; the window gives the digits with zeros in front, and
  // the byte behind the units digit is the sign's place. With a sign the
  // run is the window one byte on, the sign its last byte, so that the
  // pairs of the run are the item's bytes.
  const bool has_sign = t != OP_PACKED_NOSIGN;
  uint64_t run[3] = {digits[0], digits[1], digits[2]};
  if (has_sign) {
    int sign_nibble;
    if (t == OP_NPP) {
      sign_nibble = npp_sign(cvt);
    } else {
      const bool negative = src->sign == SIGN_NEGATIVE && (digits[0] | digits[1] | digits[2]) != 0;
      sign_nibble = NPS_sign(negative ? SIGN_NEGATIVE : SIGN_POSITIVE, cvt);
    }
    run[0] = digits[0] >> 8 | digits[1] << 56;
    run[1] = digits[1] >> 8 | digits[2] << 56;
    run[2] = digits[2] >> 8 | static_cast<uint64_t>(sign_nibble & 0x0F) << 56;
  }
  const int bytes = (n + (has_sign ? 1 : 0) + 1) / 2;  // the item's length
  const uint64_t p0 = pack_eight(run[0]), p1 = pack_eight(run[1]), p2 = pack_eight(run[2]);
  const uint64_t packed[3] = {p0 | p1 << 32, p2, 0};
  store_tail(a, packed, 12, bytes);
  return true;
}

// The receivers a floating source is expanded for: every decimal and
// binary kind, the sign-separate and leading-sign ones too.
bool decimal_receiver(int t) {
  return (t >= OP_PACKED_NOSIGN && t <= OP_NNS && t != OP_FLOAT && t != OP_DEC_FLOAT) ||
         (t >= OP_UNSU && t <= OP_UNSS_LEADING);
}

int unsupported(const char *format, int type) {
  eprintf(format, type);
  return kCvtUnsupported;
}

}  // namespace
}  // namespace cobexec

using namespace cobexec;

extern "C" {

COBEXEC_API void cons_to_num(OperandRecord *source, int digits, const CvtInfo *cvt) {
  const int w = work_length(cvt);
  if (digits > w) digits = w;
  if (digits < 0) digits = 0;
  std::memset(source->decDigits, 0, sizeof source->decDigits);
  unsigned char *d = source->decDigits + (w - digits);
  const int64_t len = source->size;
  for (int i = 0; i < digits; ++i) {
    if (len <= 1)
      d[i] = static_cast<unsigned char>(len == 1 ? digit_value(source->address[0], cvt) : 0);
    else
      d[i] = static_cast<unsigned char>(source->address[i % len] - '0');
  }
  source->digits = static_cast<int16_t>(digits);
  source->sigDigits = static_cast<int16_t>(digits);
  source->scale = 0;
  source->sign = SIGN_POSITIVE;
  source->valueInside = 1;
  source->type = OP_NSU;
}

COBEXEC_API void ucns_to_num(OperandRecord *source, int digits, const CvtInfo *cvt) {
  const int w = work_length(cvt);
  if (digits > w) digits = w;
  if (digits < 0) digits = 0;
  std::memset(source->decDigits, 0, sizeof source->decDigits);
  unsigned char *d = source->decDigits + (w - digits);
  const int kind = cvt->encoding;
  unsigned char *const start = source->address;
  unsigned char *const end = start + (source->size > 0 ? source->size : 0);
  const bool one = source->size > 0 && ACPByteInc(kind, start) >= source->size;
  unsigned char *p = start;
  for (int i = 0; i < digits && source->size > 0; ++i) {
    if (p >= end) p = start;
    unsigned char c = 0;
    AuGetDigitEC(&p, &c, kind, 1);
    if (one) {
      p = start;
      d[i] = static_cast<unsigned char>(digit_value(c, cvt));
    } else {
      d[i] = static_cast<unsigned char>(c - '0');
    }
  }
  source->digits = static_cast<int16_t>(digits);
  source->sigDigits = static_cast<int16_t>(digits);
  source->scale = 0;
  source->sign = SIGN_POSITIVE;
  source->valueInside = 1;
  source->type = OP_NSU;
}

COBEXEC_API int cvt_move_num(OperandRecord *dest, OperandRecord *source, int16_t *result_word,
                             int16_t *condition_word, const CvtInfo *cvt, int check) {
  const int t = dest->type;
  const uint8_t entry_sign = source->sign;
  const bool words = result_word && condition_word;
  const bool checked = check && words;
  int st = kCvtOk;

  if (!checked && short_store(dest, source, cvt)) {
    q_decimal = dest->scale;
    return kCvtOk;
  }

  // Floating receivers and sources.
  if (t == OP_NBFP) {
    const int s = source->type;
    if (s == OP_NBFP || s == OP_FLOAT || s == OP_PACKED_NOSIGN || s == OP_NBU || s == OP_NCS ||
        s == OP_NIS || s == OP_NPS || s == OP_NPP || s == OP_NBS || s == OP_NNS) {
      // The value with the operand's sign, as opnum_to_bigfloat reads it.
      const BIGFLOAT v = s == OP_FLOAT ? dtoq(source->floatValue) : opnum_to_bigfloat(source, cvt);
      if ((v.w[0] & 0x7FFF) == 0x7FFF) source->state = OP_STATE_SIZE_ERROR;
      // ON SIZE ERROR leaves the item as it was.
      if (!checked || source->state != OP_STATE_SIZE_ERROR) std::memcpy(dest->address, &v, sizeof v);
    } else {
      st = unsupported("(4) Unimplemented conversion from 0x%x to NBFP\n", s);
    }
    set_words(result_word, condition_word, st != kCvtOk || source->state == OP_STATE_SIZE_ERROR);
    source->sign = entry_sign;
    return st != kCvtOk ? st : (source->state == OP_STATE_SIZE_ERROR ? kCvtSizeError : kCvtOk);
  }
  if (source->type == OP_NBFP) {
    if (t == OP_FLOAT) {
      const BIGFLOAT v = opnum_to_bigfloat(source, cvt);
      double d = qtod(v);
      if ((v.w[0] & 0x7FFF) == 0x7FFF || d > DBL_MAX || d < -DBL_MAX) {
        // NaN reads as 0.0 and an overflow as an infinity: a size error.
        source->state = OP_STATE_SIZE_ERROR;
        d = (v.w[0] & 0x7FFF) == 0x7FFF ? 0 : (d < 0 ? -DBL_MAX : DBL_MAX);
      }
      source->floatValue = d;
      source->type = OP_FLOAT;
      source->sign = SIGN_POSITIVE;
    } else if (t == OP_DEC_FLOAT) {
      bigfloat_to_num(source, -31, cvt);
    } else if (decimal_receiver(t)) {
      bigfloat_to_num(source, dest->scale, cvt);
    } else {
      st = unsupported("Unimplemented conversion from NBFP to 0x%x\n", t);
      set_words(result_word, condition_word, true);
      source->sign = entry_sign;
      return st;
    }
  }
  if (t == OP_EFP) {
    const int s = source->type;
    const int point = decimal_point(cvt);
    dest->state = 0;
    if (s == OP_FIGURATIVE) {
      std::memset(source->decDigits, 0, sizeof source->decDigits);
      source->digits = source->sigDigits = 1;
      source->scale = 0;
      source->sign = SIGN_POSITIVE;
      source->size = 1;
      source->type = OP_NSU;
      move_ncs_to_efp(source, dest, cvt, point);
    } else if (s == OP_FLOAT) {
      move_fp_to_efp(source, dest, point);
    } else if (s == OP_EFP) {
      move_uefp_to_efp(source, dest, point);
    } else if (s == OP_NCS || s == OP_PACKED_NOSIGN || s == OP_NBU || s == OP_NIS || s == OP_NPS ||
               s == OP_NPP || s == OP_NBS || s == OP_NNS || s == OP_UNSU || s == OP_UNIS ||
               s == OP_NSU) {
      expand_inline(source, cvt);
      move_ncs_to_efp(source, dest, cvt, point);
    } else {
      st = unsupported("(4) Unimplemented conversion from 0x%x to EFP\n", s);
    }
    const bool error =
        st != kCvtOk || source->state == OP_STATE_SIZE_ERROR || dest->state == OP_STATE_SIZE_ERROR;
    set_words(result_word, condition_word, error);
    source->sign = entry_sign;
    return st != kCvtOk ? st : (error ? kCvtSizeError : kCvtOk);
  }
  if (source->type == OP_EFP) {
    if (t == OP_FLOAT) {
      exfloat_to_float(source);
    } else if (decimal_receiver(t)) {
      exfloat_to_num(source, dest->scale, cvt);
    } else {
      st = unsupported("(5) Unimplemented conversion from EFP to 0x%x\n", t);
      set_words(result_word, condition_word, true);
      source->sign = entry_sign;
      return st;
    }
  }

  q_decimal = dest->scale;

  if (source->type == OP_FLOAT) {
    if (t == OP_FLOAT) {
      if (checked)
        float_move_check(dest, source);
      else
        float_move(dest, source);
      if (words && (checked || source->state == OP_STATE_SIZE_ERROR))
        set_words(result_word, condition_word, source->state == OP_STATE_SIZE_ERROR);
      source->sign = entry_sign;
      return source->state == OP_STATE_SIZE_ERROR ? kCvtSizeError : kCvtOk;
    }
    if (t == OP_DEC_FLOAT) {
      dest->address[0] = static_cast<unsigned char>(source->state | 0x80);
      std::memcpy(dest->address + 1, &source->floatValue, 8);
      source->sign = entry_sign;
      return kCvtOk;
    }
    // Fixed notation with the receiver's fraction digits.
    float_to_num(source, 0, dest->scale < 0 ? -dest->scale : 0, nullptr, cvt);
  }

  if (source->type == OP_FIGURATIVE)
    cons_to_num(source, dest->digits, cvt);
  else if (source->type == OP_UFIGURATIVE)
    ucns_to_num(source, dest->digits, cvt);

  if (t == OP_DEC_FLOAT) {
    expand_inline(source, cvt);
    A_down_scale(source, cvt);
    const int w = work_length(cvt), half = w / 2;
    unsigned char *a = dest->address;
    a[0] = source->state;
    a[1] = static_cast<unsigned char>(source->scale);
    a[2] = 0;
    std::memcpy(a + 3, source->decDigits + (w - half), static_cast<size_t>(half));
    a[3 + half] = source->sign;
    source->sign = entry_sign;
    return kCvtOk;
  }

  if (t == OP_FLOAT && checked) {
    // A float receiver holds any magnitude of its range: no digit check,
    // and a value beyond the range is not stored.
    OperandRecord v = *source;
    float_to_float(&v, cvt);
    float_move_check(dest, &v);
    const bool error = v.state == OP_STATE_SIZE_ERROR;
    set_words(result_word, condition_word, error);
    source->sign = entry_sign;
    return error ? kCvtSizeError : kCvtOk;
  }
  if (checked) {
    if (integer_digits(source, cvt) > dest->digits + dest->scale)
      source->state = OP_STATE_SIZE_ERROR;
    const bool error = source->state == OP_STATE_SIZE_ERROR;
    set_words(result_word, condition_word, error);
    if (error) {
      source->sign = entry_sign;
      return kCvtSizeError;
    }
  }

  if (binary_receiver(t)) {
    st = store_binary(dest, source, cvt, checked);
    if (st == kCvtSizeError) set_words(result_word, condition_word, true);
    source->sign = entry_sign;
    return st;
  }
  expand_inline(source, cvt);
  if (t == OP_FLOAT) {
    float_store(dest->address, dest->size, source, cvt);
    if (source->state == OP_STATE_SIZE_ERROR) st = kCvtSizeError;
  } else {
    st = store_digits(dest, source, cvt);
  }
  if (st != kCvtOk && words) set_words(result_word, condition_word, true);
  source->sign = entry_sign;
  return st;
}

}  // extern "C"
