// A_op_to_num: any decoded numeric operand into the inline decimal form (or
// an inline binary, or a floating kind's own value form).
#include <cstring>

#include "runtime/convert/int128.h"
#include "kelmo/encoding.h"
#include "runtime/convert/arith.h"
#include "runtime/convert/convert.h"
#include "runtime/convert/digits.h"
#include "runtime/convert/floatops.h"
#include "runtime/convert/numerr.h"
#include "runtime/convert/shortload.h"

namespace cobexec {
namespace {

bool is_ascii_digit(unsigned c) { return c >= '0' && c <= '9'; }

// Reads the characters of a text item one at a time: bytes, or characters
// of the settings' encoding for the Unicode kinds.
struct TextReader {
  const unsigned char *p;
  int64_t left;  // characters
  bool unicode;
  int kind;
  bool next(unsigned *c) {
    if (left <= 0) return false;
    --left;
    if (!unicode) {
      *c = *p++;
      return true;
    }
    unsigned char b = 0;
    unsigned char *q = const_cast<unsigned char *>(p);
    AuGetDigitEC(&q, &b, kind, 1);
    p = q;
    *c = b;
    return true;
  }
};

// Text (numeric edited) as a number: its decimal digits, the sign from
// "C", "D" or "-". Digits beyond the mode's limit drop the low-order fraction
// digits first, so the value keeps its magnitude; an integer part that does
// not fit keeps its low-order digits and marks the size error.
void load_text(OperandRecord *op, const CvtInfo *cvt, TextReader reader) {
  const int w = work_length(cvt), limit = digit_limit(cvt);
  TextReader pass = reader;
  unsigned c;
  int total = 0, leading_zeros = 0;
  bool negative = false, seen_significant = false;
  while (pass.next(&c)) {
    if (c < 0x80 && is_ascii_digit(c)) {
      ++total;
      if (c != '0') seen_significant = true;
      if (!seen_significant) ++leading_zeros;
    } else if (c == 'C' || c == 'D' || c == '-') {
      negative = true;
    }
  }
  int scale = op->scale;
  int zeros = 0;  // implied zeros of a positive scale
  if (scale > 0) {
    zeros = scale;
    scale = 0;
  }
  const int significant = total - leading_zeros;
  int count = significant > 0 ? significant + zeros : 0;
  int drop_low = 0;  // written digits dropped at the right (fraction digits)
  if (count > limit && scale < 0) {
    drop_low = count - limit < -scale ? count - limit : -scale;
    scale += drop_low;
    count -= drop_low;
  }
  op->state = 0;
  if (count > limit) {
    op->state = OP_STATE_SIZE_ERROR;
    count = limit;
  }
  // The kept digits are the `count` digits that end drop_low digits before
  // the end of the digit string (implied zeros included).
  std::memset(op->decDigits, 0, sizeof op->decDigits);
  const int string_length = total + zeros;
  const int last = string_length - drop_low;  // one past the last kept index
  const int first = last - count;
  int index = 0;
  pass = reader;
  while (pass.next(&c)) {
    if (!(c < 0x80 && is_ascii_digit(c))) continue;
    if (index >= first && index < last)
      op->decDigits[w - (last - index)] = static_cast<unsigned char>(c - '0');
    ++index;
  }
  op->sign = negative ? SIGN_NEGATIVE : SIGN_POSITIVE;
  op->scale = static_cast<int16_t>(scale);
  op->digits = static_cast<int16_t>(count > 0 ? count : 1);
  if (-scale > op->digits) op->digits = static_cast<int16_t>(-scale);
  op->sigDigits = op->digits;
  op->type = OP_NCS;
}

template <typename T>
T read_binary(const unsigned char *data, int n, bool big_endian, bool is_signed) {
  if (n <= 0) return 0;
  const unsigned char *msb = big_endian ? data : data + n - 1;
  T v = (is_signed && (*msb & 0x80)) ? static_cast<T>(~static_cast<T>(0)) : 0;
  for (int i = 0; i < n; ++i)
    v = static_cast<T>((v << 8) | (big_endian ? data[i] : data[n - 1 - i]));
  return v;
}

// A magnitude written right-aligned, e zeros after it for a positive scale;
// the digit count is raised to cover every digit of the value.
void binary_digits(OperandRecord *op, u128 magnitude, bool negative,
                   const CvtInfo *cvt) {
  const int w = work_length(cvt);
  int e = op->scale > 0 ? op->scale : 0;
  std::memset(op->decDigits, 0, sizeof op->decDigits);
  unsigned char scratch[48];
  int count = write_digits128(scratch + sizeof scratch, magnitude);
  if (e > w) e = w;
  if (count + e > w) {
    op->state = OP_STATE_SIZE_ERROR;
    count = w - e;
  }
  std::memcpy(op->decDigits + w - e - count, scratch + sizeof scratch - count,
              static_cast<size_t>(count));
  op->sign = negative ? SIGN_NEGATIVE : SIGN_POSITIVE;
  op->digits = static_cast<int16_t>(op->digits + e);
  if (count + e > op->digits) op->digits = static_cast<int16_t>(count + e);
  if (e) op->scale = 0;
  if (-op->scale > op->digits) op->digits = static_cast<int16_t>(-op->scale);
  op->sigDigits = op->digits;
  op->type = OP_NCS;
  op->valueInside = 1;
}

bool is_binary(int type) {
  return type == OP_NBU || type == OP_NBS || type == OP_NNU || type == OP_NNS;
}
bool big_endian_type(int type) { return type == OP_NBU || type == OP_NBS; }
bool signed_binary(int type) { return type == OP_NBS || type == OP_NNS; }

void load_large_binary(OperandRecord *op, const CvtInfo *cvt) {
  int n = op->size > 16 ? 16 : static_cast<int>(op->size);
  const bool be = big_endian_type(op->type);
  // The low-order 16 bytes of a longer item.
  const unsigned char *data = be ? op->address + (op->size - n) : op->address;
  const auto raw = read_binary<u128>(data, n, be, signed_binary(op->type));
  const bool negative = signed_binary(op->type) && negative128(raw);
  op->state = 0;
  binary_digits(op, negative ? 0 - raw : raw, negative, cvt);
}

void load_small_binary(OperandRecord *op, const CvtInfo *cvt) {
  const int n = static_cast<int>(op->size);
  const bool is_signed = signed_binary(op->type);
  const uint64_t raw = read_binary<uint64_t>(op->address, n, big_endian_type(op->type), is_signed);
  if (op->scale == 0 && n <= 4 &&
      (op->digits <= 9 || static_cast<int32_t>(static_cast<uint32_t>(raw)) >= 0)) {
    op->value64 = static_cast<int64_t>(raw);
    op->type = OP_NBS;
    return;
  }
  const bool negative = is_signed && static_cast<int64_t>(raw) < 0;
  binary_digits(op, negative ? 0 - raw : raw, negative, cvt);
}

// Digit positions ending at w - 1: count digits placed from `first`.
struct Placement {
  unsigned char *first;  // position of the item's first digit
  int count;
};
// The whole work field is cleared first, with a fixed length for the two
// usual work lengths (a variable-length clear costs more than the digits);
// the digits then overwrite its end.
Placement place(OperandRecord *op, const CvtInfo *cvt, int n) {
  const int w = work_length(cvt);
  if (n > w) n = w;
  if (n < 0) n = 0;
  if (w == CVT_WORK_18) std::memset(op->decDigits, 0, CVT_WORK_18);
  else if (w == CVT_WORK_31) std::memset(op->decDigits, 0, CVT_WORK_31);
  else std::memset(op->decDigits, 0, static_cast<size_t>(w));
  op->digits = static_cast<int16_t>(n);
  return {op->decDigits + (w - n), n};
}

void unpack_display(OperandRecord *op, const CvtInfo *cvt, const unsigned char *data, int n) {
  Placement at = place(op, cvt, n);
  const unsigned char *src = data + (n - at.count);
  if (!arith::g_machine_digits) {
    for (int i = 0; i < at.count; ++i)
      at.first[i] = static_cast<unsigned char>(digit_value(src[i], cvt));
    return;
  }
  // The flag read once: the digit stores may alias the settings.
  const bool lenient = (cvt->flags & CVT_LENIENT_DIGITS) != 0;
  unsigned char *out = at.first;
  int left = at.count;
  for (; left >= 8; left -= 8, src += 8, out += 8) {
    uint64_t x;
    std::memcpy(&x, src, 8);
    x = digit_values8(x, lenient);
    std::memcpy(out, &x, 8);
  }
  if (left >= 4) {
    uint32_t x;
    std::memcpy(&x, src, 4);
    const uint32_t v = static_cast<uint32_t>(digit_values8(x, lenient));
    std::memcpy(out, &v, 4);
    left -= 4;
    src += 4;
    out += 4;
  }
  for (; left > 0; --left)
    *out++ = static_cast<unsigned char>(lenient ? (*src++ & 0x0F) : *src++ - '0');
}

void unpack_bytes(OperandRecord *op, const CvtInfo *cvt, const unsigned char *data, int n) {
  Placement at = place(op, cvt, n);
  std::memcpy(at.first, data + (n - at.count), static_cast<size_t>(at.count));
}

// Packed digits; `lead` is 1 when the first high half is a filler. Whole
// bytes go two digits at a time.
void unpack_packed(OperandRecord *op, const CvtInfo *cvt, const unsigned char *data, int n,
                   int lead) {
  Placement at = place(op, cvt, n);
  unsigned j = static_cast<unsigned>(lead + n - at.count);  // nibble of the first kept digit
  unsigned char *out = at.first;
  unsigned char *const end = at.first + at.count;
  if (out < end && (j & 1u)) {
    *out++ = data[j >> 1] & 0x0F;
    ++j;
  }
  for (const unsigned char *b = data + (j >> 1); out + 2 <= end; ++b, out += 2) {
    out[0] = static_cast<unsigned char>(*b >> 4);
    out[1] = static_cast<unsigned char>(*b & 0x0F);
    j += 2;
  }
  if (out < end) *out = static_cast<unsigned char>(data[j >> 1] >> 4);
}

void unpack_unicode(OperandRecord *op, const CvtInfo *cvt, const unsigned char *data, int n) {
  Placement at = place(op, cvt, n);
  unsigned char *p = const_cast<unsigned char *>(data);
  unsigned char c = 0;
  for (int i = 0; i < n; ++i) {
    AuGetDigitEC(&p, &c, cvt->encoding, 1);
    if (i >= n - at.count)
      at.first[i - (n - at.count)] = static_cast<unsigned char>(digit_value(c, cvt));
  }
}

// One Unicode character at p and the address after it.
unsigned char unicode_char(const unsigned char *p, const CvtInfo *cvt,
                           const unsigned char **after) {
  unsigned char c = 0;
  unsigned char *q = const_cast<unsigned char *>(p);
  AuGetDigitEC(&q, &c, cvt->encoding, 1);
  if (after) *after = q;
  return c;
}

// ---- numeric validation ----

bool display_digits_valid(const unsigned char *data, int n) {
  for (int i = 0; i < n; ++i)
    if (!is_ascii_digit(data[i])) return false;
  return true;
}

bool nis_valid(unsigned char c, const CvtInfo *cvt) {
  unsigned char copy = c;
  get_NIS_sign(&copy, cvt);
  return !last_sign_invalid();
}

bool packed_valid(const unsigned char *data, int n, int lead, bool has_sign) {
  const int nibbles = n + lead + (has_sign ? 1 : 0);
  for (int j = lead; j < lead + n; ++j) {
    const unsigned char b = data[j / 2];
    if ((j % 2 == 0 ? b >> 4 : b & 0x0F) > 9) return false;
  }
  if (has_sign) {
    const int s = data[(nibbles - 1) / 2] & 0x0F;
    if (s != 0xC && s != 0xD && s != 0xF) return false;
  }
  return true;
}

bool bytes_valid(const unsigned char *data, int n) {
  for (int i = 0; i < n; ++i)
    if (data[i] > 9) return false;
  return true;
}

bool unicode_valid(const unsigned char *data, int n, const CvtInfo *cvt) {
  const unsigned char *p = data;
  for (int i = 0; i < n; ++i)
    if (!is_ascii_digit(unicode_char(p, cvt, &p))) return false;
  return true;
}

// The first violation of the item's kind, checked before it is unpacked.
bool item_valid(const OperandRecord *op, const CvtInfo *cvt) {
  const unsigned char *a = op->address;
  const int n = op->digits;
  switch (op->type) {
    case OP_NSU:
      return display_digits_valid(a, n);
    case OP_GROUP32:
    case OP_GROUP_VAR32:
    case OP_ALPHANUM:
    case OP_JUST_ALPHANUM:
    case OP_GROUP:
    case OP_GROUP_VAR:
      return display_digits_valid(a, static_cast<int>(op->size));
    case OP_NSS: {
      const int s = a[n] & 0x0F;
      return display_digits_valid(a, n) && (s == 0xB || s == 0xD);
    }
    case OP_NSS_LEADING: {
      const int s = a[0] & 0x0F;
      return display_digits_valid(a + 1, n) && (s == 0xB || s == 0xD);
    }
    case OP_NIS:
      return n <= 0 || (display_digits_valid(a, n - 1) && nis_valid(a[n - 1], cvt));
    case OP_NIS_LEADING:
      return n <= 0 || (nis_valid(a[0], cvt) && display_digits_valid(a + 1, n - 1));
    case OP_PACKED_NOSIGN:
      return packed_valid(a, n, n % 2, false);
    case OP_NPS:
    case OP_NPP:
      return packed_valid(a, n, n % 2 == 0 ? 1 : 0, true);
    case OP_NCU:
      return bytes_valid(a, n);
    case OP_NCS: {
      const int s = a[n] & 0x0F;
      return bytes_valid(a, n) && s >= 0xB && s <= 0xD;
    }
    case OP_DEC_FLOAT: {
      if (a[0] & 0x80) return true;
      const int half = work_length(cvt) / 2;
      const int s = a[3 + half] & 0x0F;
      return bytes_valid(a + 3, half) && s >= 0xB && s <= 0xD;
    }
    case OP_UNSU:
      return unicode_valid(a, n, cvt);
    case OP_UNSS:
    case OP_UNSS_LEADING: {
      const unsigned char *p = a;
      if (op->type == OP_UNSS_LEADING) unicode_char(p, cvt, &p);
      return unicode_valid(p, n, cvt);
    }
    case OP_UNIS:
    case OP_UNIS_LEADING: {
      const unsigned char *p = a;
      if (op->type == OP_UNIS_LEADING) {
        if (!nis_valid(unicode_char(p, cvt, &p), cvt)) return false;
        return unicode_valid(p, n - 1, cvt);
      }
      if (!unicode_valid(p, n - 1, cvt)) return false;
      for (int i = 0; i < n - 1; ++i) unicode_char(p, cvt, &p);
      return n <= 0 || nis_valid(unicode_char(p, cvt, nullptr), cvt);
    }
    default:
      return true;
  }
}

// Steps 1 to 3 of the common tail: zero the front, apply a positive scale,
// set the significant digits.
void common_tail(OperandRecord *op, const CvtInfo *cvt, bool placed) {
  const int w = work_length(cvt);
  int n = op->digits > w ? w : (op->digits < 0 ? 0 : op->digits);
  if (placed) {
    // place() cleared the field in front of the digits.
    if (op->scale > 0) {
      int e = op->scale;
      if (n + e > w) {
        // The digits would leave the buffer: keep the low-order ones.
        op->state = OP_STATE_SIZE_ERROR;
        e = e > w ? w : e;
        n = w - e;
      }
      std::memmove(op->decDigits + w - n - e, op->decDigits + w - n, static_cast<size_t>(n));
      std::memset(op->decDigits + w - e, 0, static_cast<size_t>(e));
      op->digits = static_cast<int16_t>(n + e);
      op->scale = 0;
    }
  }
  if (-op->scale > op->digits) op->digits = static_cast<int16_t>(-op->scale);
  op->sigDigits = op->digits;
  op->type = OP_NCS;
}

}  // namespace

// Each byte value as the two digits it packs (0 to 99), or 255 when one of
// its nibbles is no digit.
struct PackedPairs {
  unsigned char v[256];
};
constexpr PackedPairs kPackedPairs = [] {
  PackedPairs t{};
  for (int i = 0; i < 256; ++i)
    t.v[i] = static_cast<unsigned char>((i >> 4) > 9 || (i & 0x0F) > 9 ? 255 : (i >> 4) * 10 + (i & 0x0F));
  return t;
}();

bool plain_integer_value(const OperandRecord *op, int64_t *value) {
  const int n = op->digits;
  const unsigned char *a = op->address;
  if (op->valueInside || op->scale != 0 || n < 1 || n > 18 || !a || numeric_validation())
    return false;
  uint64_t v = 0;
  if (op->type == OP_NSU) {
    for (int i = 0; i < n; ++i) {
      const unsigned d = a[i] - static_cast<unsigned>('0');
      if (d > 9) return false;
      v = v * 10 + d;
    }
    *value = static_cast<int64_t>(v);
    return true;
  }
  if (op->type != OP_NPS && op->type != OP_NPP) return false;
  // n digits and the sign nibble in n / 2 + 1 bytes; a filler nibble first
  // when n is even (a digit value too, but not one of the value's). The
  // whole bytes before the last two digits at a time.
  const int last = n / 2;
  for (int i = 0; i < last; ++i) {
    const unsigned pair = kPackedPairs.v[a[i]];
    if (pair > 99) return false;
    v = v * 100 + (i == 0 && n % 2 == 0 ? pair % 10 : pair);
  }
  if ((a[last] >> 4) > 9) return false;
  v = v * 10 + (a[last] >> 4);
  const bool negative = (a[n / 2] & 0x0F) == 0x0D;
  *value = negative ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
  return true;
}

// The most digits a numeric item of the type holds in size bytes; -1 for
// kinds whose digits do not follow from their bytes.
int digits_that_fit(int type, int64_t size) {
  const int64_t s = size < 0 ? 0 : size > 4096 ? 4096 : size;
  switch (type) {
    case OP_NSU: case OP_NCU: case OP_NIS: case OP_NIS_LEADING: return static_cast<int>(s);
    case OP_NSS: case OP_NSS_LEADING: case OP_NCS: return static_cast<int>(s > 0 ? s - 1 : 0);
    case OP_NPS: case OP_NPP: return static_cast<int>(s > 0 ? 2 * s - 1 : 0);
    case OP_PACKED_NOSIGN: return static_cast<int>(2 * s);
    default: return -1;
  }
}

}  // namespace cobexec

using namespace cobexec;

extern "C" COBEXEC_API int A_op_to_num(OperandRecord *op, const CvtInfo *cvt) {
  const int type = op->type;
  // An accumulator that already holds its value is not read again from its
  // (stale) address.
  if (op->valueInside && (type == OP_NCS || type == OP_NBS)) return kCvtOk;
  if (short_display(op, cvt)) return kCvtOk;

  if (is_binary(type) && (op->digits > 18 || op->size > 8)) {
    load_large_binary(op, cvt);
    return kCvtOk;
  }
  if (type == OP_FIGURATIVE) {
    if (op->size > 0 && (op->address[0] == 0 || op->address[0] == '0')) *op = Azero;
    return kCvtOk;
  }

  // A damaged descriptor may claim more digits than the item's bytes hold:
  // only the item's own bytes are read.
  if (const int fit = digits_that_fit(type, op->size); fit >= 0 && op->digits > fit)
    op->digits = static_cast<int16_t>(fit);

  op->state = 0;
  op->valueInside = 1;

  if (numeric_validation() && !item_valid(op, cvt)) {
    const unsigned char *address = op->address;
    Anum_err(op);
    // With MAKE_ZERO the operand is now the zero constant.
    if (op->address != address || op->type != type) return kCvtOk;
  }

  const int limit = digit_limit(cvt);
  unsigned char *a = op->address;
  int n = op->digits;
  bool placed = true;
  switch (type) {
    case OP_NUM_EDITED:
    case OP_NUM_EDITED_BWZ:
      load_text(op, cvt, TextReader{a, op->size, false, 0});
      return kCvtOk;
    case OP_UNUM_EDITED:
    case OP_UNUM_EDITED_BWZ:
      load_text(op, cvt, TextReader{a, op->size / 4, true, cvt->encoding});
      return kCvtOk;
    case OP_GROUP32:
    case OP_GROUP_VAR32:
    case OP_ALPHANUM:
    case OP_JUST_ALPHANUM:
    case OP_GROUP:
    case OP_GROUP_VAR: {
      int64_t size = op->size;
      if (size > limit) {
        // High-order digits that do not fit: the value is too large.
        for (int64_t i = 0; i < size - limit; ++i)
          if (digit_value(a[i], cvt) != 0) op->state = OP_STATE_SIZE_ERROR;
        a += size - limit;
        op->address = a;
        size = limit;
        op->size = size;
      }
      n = static_cast<int>(size);
      unpack_display(op, cvt, a, n);
      op->sign = SIGN_POSITIVE;
      break;
    }
    case OP_PACKED_NOSIGN:
      unpack_packed(op, cvt, a, n, n % 2);
      op->sign = SIGN_POSITIVE;
      break;
    case OP_NSU:
      unpack_display(op, cvt, a, n);
      op->sign = SIGN_POSITIVE;
      break;
    case OP_NNU:
    case OP_NNS:
    case OP_NBU:
    case OP_NBS:
      load_small_binary(op, cvt);
      if (op->type == OP_NBS) return kCvtOk;  // an inline binary
      placed = false;
      break;
    case OP_NSS:
      op->sign = (a[n] & 0x0F) == 0x0D ? SIGN_NEGATIVE : SIGN_POSITIVE;
      unpack_display(op, cvt, a, n);
      break;
    case OP_NSS_LEADING:
      op->sign = (a[0] & 0x0F) == 0x0D ? SIGN_NEGATIVE : SIGN_POSITIVE;
      unpack_display(op, cvt, a + 1, n);
      break;
    case OP_NCU:
      unpack_bytes(op, cvt, a, n);
      op->sign = SIGN_POSITIVE;
      break;
    case OP_NCS:
      op->sign = (a[n] & 0x0F) == 0x0D ? SIGN_NEGATIVE : SIGN_POSITIVE;
      unpack_bytes(op, cvt, a, n);
      break;
    case OP_NIS:
    case OP_NIS_LEADING: {
      if (n <= 0) {
        op->sign = SIGN_POSITIVE;
        place(op, cvt, 0);
        break;
      }
      unpack_display(op, cvt, a, n);
      const int at = type == OP_NIS ? n - 1 : 0;
      unsigned char c = a[at];
      op->sign = static_cast<uint8_t>(get_NIS_sign(&c, cvt));
      const int w = work_length(cvt);
      const int pos = w - n + at;
      if (pos >= w - op->digits) op->decDigits[pos] = c;
      break;
    }
    case OP_NPS:
    case OP_NPP:
      unpack_packed(op, cvt, a, n, n % 2 == 0 ? 1 : 0);
      op->sign = (a[n / 2] & 0x0F) == 0x0D ? SIGN_NEGATIVE : SIGN_POSITIVE;
      break;
    case OP_FLOAT:
      float_op_to_num(op, a);
      return kCvtOk;
    case OP_DEC_FLOAT: {
      op->state = a[0];
      if (a[0] & 0x80) {
        std::memcpy(&op->floatValue, a + 1, 8);
        op->state &= 0x7F;
        op->size = 8;
        op->type = OP_FLOAT;
        op->sign = SIGN_POSITIVE;
        return kCvtOk;
      }
      op->scale = static_cast<int8_t>(a[1]);
      n = work_length(cvt) / 2;
      op->size = n;
      op->digits = static_cast<int16_t>(n);
      op->sign = (a[3 + n] & 0x0F) == 0x0D ? SIGN_NEGATIVE : SIGN_POSITIVE;
      unpack_bytes(op, cvt, a + 3, n);
      break;
    }
    case OP_EFP:
      exfloat_op_to_num(op, a);
      return kCvtOk;
    case OP_NBFP:
      bigfloat_op_to_num(op, a);
      return kCvtOk;
    case OP_UNSU:
      unpack_unicode(op, cvt, a, n);
      op->sign = SIGN_POSITIVE;
      break;
    case OP_UNIS:
    case OP_UNIS_LEADING: {
      unpack_unicode(op, cvt, a, n);
      op->sign = SIGN_POSITIVE;
      if (n <= 0) break;
      const unsigned char *p = a;
      const int at = type == OP_UNIS ? n - 1 : 0;
      for (int i = 0; i < at; ++i) unicode_char(p, cvt, &p);
      unsigned char c = unicode_char(p, cvt, nullptr);
      op->sign = static_cast<uint8_t>(get_NIS_sign(&c, cvt));
      const int w = work_length(cvt);
      const int pos = w - n + at;
      if (pos >= w - op->digits) op->decDigits[pos] = c;
      break;
    }
    case OP_UNSS:
    case OP_UNSS_LEADING: {
      const unsigned char *p = a;
      const unsigned char *digits_at = a;
      if (type == OP_UNSS_LEADING) {
        op->sign = unicode_char(p, cvt, &digits_at) == '-' ? SIGN_NEGATIVE : SIGN_POSITIVE;
        unpack_unicode(op, cvt, digits_at, n);
      } else {
        unpack_unicode(op, cvt, a, n);
        for (int i = 0; i < n; ++i) unicode_char(p, cvt, &p);
        op->sign = unicode_char(p, cvt, nullptr) == '-' ? SIGN_NEGATIVE : SIGN_POSITIVE;
      }
      break;
    }
    case OP_UALPHANUM:
    case OP_JUST_UALPHANUM: {
      int64_t chars = op->size / 4;
      if (chars > limit) {
        const unsigned char *p = a;
        for (int64_t i = 0; i < chars - limit; ++i)
          if (digit_value(unicode_char(p, cvt, &p), cvt) != 0) op->state = OP_STATE_SIZE_ERROR;
        a = const_cast<unsigned char *>(p);
        op->address = a;
        chars = limit;
        op->size = chars * 4;
      }
      n = static_cast<int>(chars);
      unpack_unicode(op, cvt, a, n);
      op->sign = SIGN_POSITIVE;
      break;
    }
    default:
      placed = false;
      break;
  }
  common_tail(op, cvt, placed);
  return kCvtOk;
}
