// Decimal family of the load and store routines (any numeric kind to and
// from a decimal work value), the typed 32-bit load of a StdDescriptor item
// and the binary registers as decimal work values.
#include <cstring>

#include "runtime/convert/int128.h"
#include "kelmo/encoding.h"
#include "kelmo/statusw.h"
#include "runtime/convert/digits.h"
#include "runtime/internal/loadop.h"

using cobexec::negative128;
using cobexec::u128;

namespace {

using cobexec::running_cvt;
using cobexec::work_length;

// Moves numbers between item storage and a DecimalWork buffer, whose digits sit right-aligned and
// end at position work_length(running_cvt()) - 1. The AloadDec routines fill in digits and sign
// and return a digit count, but leave the positions in front of the number untouched, so the
// buffer must be zeroed before a load. The AstoreDec routines pick digits out through
// source_digit, which applies the scale shift and supplies zeros outside the buffer. Load and
// store both take the width from the running settings, so these must not change in between.
// load_register32 and load_register64 fill an operand record directly, using the settings passed
// to them.
int unit_size(int kind) { return kind >= 0 && kind < 8 ? Astdlib_cp_size[kind] : 1; }

// The digit value of the Unicode character at p: the low four bits of its
// last byte for the big-endian kinds, of its first byte otherwise.
unsigned unicode_digit(const unsigned char *p, int kind, int unit) {
  // The digit 7 is U+0037: bytes 00 37 in UTF-16BE and 37 00 in little-endian order, so the byte
  // with the value is last in one and first in the other.
  const bool big = kind == A_ENC_UTF16BE || kind == A_ENC_UTF32BE;
  return (big ? p[unit - 1] : p[0]) & 0x0F;
}

// A sign of 13 on an all-zero digit string becomes 11.
void settle_sign(DecimalWork *work, int w) {
  if (work->sign != SIGN_NEGATIVE) return;
  // The scan covers the whole work width, not just the digits loaded, so a nonzero digit left in
  // front of the number would keep the minus on a zero.
  for (int i = 0; i < w; ++i)
    if (work->digits[i] != 0) return;
  work->sign = SIGN_POSITIVE;
}

// The first position of n digits ending at w - 1; digits that would fall
// before position 0 are skipped (the low-order ones are kept).
int first_position(int w, int n) { return w - n; }

// Right-aligns n digits in the buffer, asking the callback for digit i counted from the most
// significant. Positions in front of the number are not cleared here.
template <typename Digit>
int load_digits(int n, DecimalWork *work, Digit digit) {
  const int w = work_length(running_cvt());
  for (int i = 0; i < n; ++i) {
    // With w = 5 and n = 7 the first two digits get positions -2 and -1 and are dropped; digits 2
    // to 6 land on 0 to 4.
    const int pos = first_position(w, n) + i;
    if (pos >= 0) work->digits[pos] = static_cast<unsigned char>(digit(i));
  }
  // The count is n even when leading digits were skipped, unlike load_binary, which returns the
  // number it kept.
  return n;
}

// Takes the magnitude from wide when use_wide is set and from low otherwise; the sign comes
// separately because both are unsigned.
int load_binary(uint64_t low, u128 wide, bool use_wide, bool negative,
                DecimalWork *work) {
  const int w = work_length(running_cvt());
  work->sign = negative ? SIGN_NEGATIVE : SIGN_POSITIVE;
  // A 128-bit magnitude has at most 39 digits, which a work buffer holds.
  unsigned char scratch[48];
  // The digits are written backwards from the end of scratch, so the number occupies its last
  // count bytes and the front stays uninitialized.
  const int count = use_wide ? cobexec::write_digits128(scratch + sizeof scratch, wide)
                             : cobexec::write_digits(scratch + sizeof scratch, low);
  // A number wider than the buffer loses its high-order digits, as in load_digits.
  const int keep = count > w ? w : count;
  std::memcpy(work->digits + w - keep, scratch + sizeof scratch - keep, static_cast<size_t>(keep));
  // No digits written means the value is zero, which must not carry a minus.
  if (count == 0) work->sign = SIGN_POSITIVE;
  return keep;
}

// Reads n big-endian bytes. A signed item with its top bit set starts from all ones, so the bytes
// not present act as sign extension: FF FE gives ...FFFE, which is -2. With n of 0 or less the
// result is 0.
template <typename T>
T read_be(const unsigned char *data, int n, bool is_signed) {
  T v = (is_signed && n > 0 && (data[0] & 0x80)) ? static_cast<T>(~static_cast<T>(0)) : 0;
  for (int i = 0; i < n; ++i) v = static_cast<T>((v << 8) | data[i]);
  return v;
}
template <typename T>
T read_le(const unsigned char *data, int n, bool is_signed) {
  // In little-endian order the sign bit is in the last byte, so the loop also runs from the last
  // byte down.
  T v = (is_signed && n > 0 && (data[n - 1] & 0x80)) ? static_cast<T>(~static_cast<T>(0)) : 0;
  for (int i = n - 1; i >= 0; --i) v = static_cast<T>((v << 8) | data[i]);
  return v;
}

// Work position of destination digit i (0 = most significant) of a store of
// `digits` digits with the given shift; -1 when it is a zero the source does
// not have.
int source_position(int w, int digits, int shift, int i) {
  // With w = 10, 12345 occupies positions 5 to 9. Storing 5 digits with shift -1 reads positions 4
  // to 8 and gives 01234, dropping the last digit without rounding. Shift 1 reads 6 to 10 and
  // gives 23450, as position 10 lies outside the buffer.
  const int pos = w + shift - digits + i;
  return pos >= 0 && pos < w ? pos : -1;
}
unsigned source_digit(const DecimalWork *work, int w, int digits, int shift, int i) {
  const int pos = source_position(w, digits, shift, i);
  return pos < 0 ? 0 : work->digits[pos];
}

// Hands the digits to put strictly from the most significant down. store_unicode depends on that
// order, because it ignores the index and writes through a moving pointer.
template <typename Put>
void store_digits(int digits, const DecimalWork *work, int shift, Put put) {
  const int w = work_length(running_cvt());
  for (int i = 0; i < digits; ++i) put(i, source_digit(work, w, digits, shift, i));
}

void store_packed(unsigned char *dest, int digits, const DecimalWork *work, int shift,
                  int sign_nibble) {
  const int bytes = digits / 2 + 1;
  // The digits are ORed in below, so old contents of dest must be cleared first.
  std::memset(dest, 0, static_cast<size_t>(bytes));
  // An even digit count leaves one nibble over, and it goes in front: 1234 becomes 01 23 4s, with
  // s the sign nibble, while 123 becomes 12 3s.
  const int lead = digits % 2 == 0 ? 1 : 0;
  store_digits(digits, work, shift, [&](int i, unsigned d) {
    const int j = lead + i;
    if (j % 2 == 0)
      dest[j / 2] = static_cast<unsigned char>(dest[j / 2] | (d << 4));
    else
      dest[j / 2] = static_cast<unsigned char>(dest[j / 2] | d);
  });
  // The last byte holds the final digit in its high half, so only the low half is replaced by the
  // sign.
  dest[bytes - 1] = static_cast<unsigned char>((dest[bytes - 1] & 0xF0) | (sign_nibble & 0x0F));
}

void store_unicode(unsigned char *dest, int digits, const DecimalWork *work, int shift) {
  const int kind = running_cvt()->encoding;
  unsigned char *p = dest;
  store_digits(digits, work, shift,
               [&](int, unsigned d) { AuPutDigitEC(&p, static_cast<int>('0' + d), kind, 1); });
}

// The destination's digits as a binary magnitude (128 bits for sizes above 8),
// modulo 2^64 for a T of 64 bits: what a store of at most eight bytes keeps
// of the wide value, worked out without 128-bit steps.
template <typename T>
T work_binary(int digits, const DecimalWork *work, int shift) {
  const int w = work_length(running_cvt());
  T v = 0;
  for (int i = 0; i < digits; ++i) v = v * 10 + source_digit(work, w, digits, shift, i);
  return v;
}

// Writes the low size bytes of v and drops the rest: 300 in two bytes is 01 2C, in one byte 2C.
void write_be(unsigned char *dest, int size, u128 v) {
  for (int i = size - 1; i >= 0; --i) {
    dest[i] = static_cast<unsigned char>(v);
    v >>= 8;
  }
}
void write_le(unsigned char *dest, int size, u128 v) {
  for (int i = 0; i < size; ++i) {
    dest[i] = static_cast<unsigned char>(v);
    v >>= 8;
  }
}

// Stores the lowest digits of the shifted value as a big-endian binary. The cut to the digit count
// is made in decimal first and the cut to size bytes follows. A size outside 1 to 16 leaves dest
// unchanged.
void store_big_endian(unsigned char *dest, int digits, DecimalWork *work, int size, int shift,
                      bool is_signed) {
  if (size < 1 || size > 16) return;
  u128 v = size <= 8 ? u128(work_binary<uint64_t>(digits, work, shift))
                     : work_binary<u128>(digits, work, shift);
  // Two's complement negation. It also holds for a magnitude already reduced to 64 bits, since
  // write_be then keeps at most the low 8 bytes. An unsigned store ignores the sign, so -5 is
  // stored as 5.
  if (is_signed && work->sign == SIGN_NEGATIVE) v = 0 - v;
  write_be(dest, size, v);
}

void store_machine_order(unsigned char *dest, int digits, DecimalWork *work, int size, int shift,
                         bool is_signed) {
  // Other sizes leave dest unchanged. For size 2, -121 is FF87 and is written as 87 FF.
  if (size != 1 && size != 2 && size != 4 && size != 8) return;
  uint64_t v = work_binary<uint64_t>(digits, work, shift);
  if (is_signed && work->sign == SIGN_NEGATIVE) v = 0 - v;
  write_le(dest, size, v);
}

}  // namespace

namespace cobexec {

// The digit kinds are measured by their digit count and the binary kinds by their byte size, so
// the caller passes both. Kinds with a raw digit per byte share the display loaders, because those
// look only at the low four bits of each byte.
int64_t load_value32(int type, const unsigned char *address, int size, int digits) {
  switch (type) {
    case OP_NSU:
    case OP_NCU:
      return Aload32NSU(address, digits);
    case OP_NNU:
      return Aload32NNU(address, size);
    case OP_NSS:
    case OP_NCS:
      return Aload32NSS(address, digits);
    case OP_NBU:
      return Aload32NBU(address, size);
    case OP_NIS:
      return Aload32NIS(address, digits);
    case OP_NPS:
    case OP_NPP:
      return Aload32NPS(address, digits);
    case OP_NBS:
      return Aload32NBS(address, size);
    case OP_NNS:
      return Aload32NNS(address, size);
    default:
      // Types not listed, the Unicode kinds among them, give 0 without reading the address.
      return 0;
  }
}

namespace {
// Makes op a self-contained decimal value: the digits end at decDigits + w and sigDigits holds
// their count. The buffer is zeroed first because write_digits fills in only the digits the number
// has.
void register_to_operand(OperandRecord *op, uint64_t magnitude, bool negative, int scale,
                         const CvtInfo *cvt) {
  const int w = work_length(cvt);
  op->type = OP_NCS;
  op->valueInside = 1;
  op->state = 0;
  op->scale = static_cast<int16_t>(scale);
  op->sign = negative ? SIGN_NEGATIVE : SIGN_POSITIVE;
  std::memset(op->decDigits, 0, sizeof op->decDigits);
  op->sigDigits = static_cast<int16_t>(write_digits(op->decDigits + w, magnitude));
}
}  // namespace

void load_register32(OperandRecord *op, int32_t reg, int scale, bool is_unsigned,
                     const CvtInfo *cvt) {
  if (is_unsigned || reg >= 0) {
    // The cast through uint32_t makes an unsigned register of all ones 4294967295 instead of -1.
    register_to_operand(op, static_cast<uint32_t>(reg), false, scale, cvt);
  } else {
    // Widening to 64 bits before negating lets -2147483648 become 2147483648 without overflow.
    register_to_operand(op, 0 - static_cast<uint64_t>(static_cast<int64_t>(reg)), true, scale, cvt);
  }
}

// Clears *reg on return, so a caller that still needs the value must copy it first.
void load_register64(OperandRecord *op, int64_t *reg, int scale, bool is_unsigned,
                     const CvtInfo *cvt) {
  bool negative = false;
  uint64_t m = static_cast<uint64_t>(*reg);
  if (!is_unsigned && *reg < 0) {
    negative = true;
    // Negating as unsigned gives 2^63 for the smallest int64_t, which has no positive signed
    // counterpart.
    m = 0 - m;
  }
  register_to_operand(op, m, negative, scale, cvt);
  *reg = 0;  // the digits are divided off the register itself
}

}  // namespace cobexec

extern "C" {

COBEXEC_API int AloadDecNSU(const unsigned char *data, int n, DecimalWork *work) {
  work->sign = SIGN_POSITIVE;
  return load_digits(n, work, [&](int i) { return data[i] & 0x0F; });
}

COBEXEC_API int AloadDecNSS(const unsigned char *data, int n, DecimalWork *work) {
  const int r = load_digits(n, work, [&](int i) { return data[i] & 0x0F; });
  // The sign follows the digits, so the item takes n + 1 bytes. The low four bits of '-' (2D) are
  // 13 and those of '+' (2B) are 11; any other byte passes its low half on as the sign.
  work->sign = data[n] & 0x0F;
  settle_sign(work, work_length(running_cvt()));
  return r;
}

COBEXEC_API int AloadDecNIS(const unsigned char *data, int n, DecimalWork *work) {
  // With no digits there is no last byte to hold the sign, so data is not read.
  if (n <= 0) {
    work->sign = SIGN_POSITIVE;
    return 0;
  }
  unsigned char last = data[n - 1];
  // The sign shares a byte with the last digit. Decoding it leaves the bare digit in last, so this
  // must come before load_digits uses it; the item itself is not changed.
  work->sign = get_NIS_sign(&last, running_cvt());
  const int r = load_digits(n, work, [&](int i) { return i == n - 1 ? last : (data[i] & 0x0F); });
  settle_sign(work, work_length(running_cvt()));
  return r;
}

COBEXEC_API int AloadDecNPS(const unsigned char *data, int n, DecimalWork *work) {
  const int lead = n % 2 == 0 ? 1 : 0;
  const int r = load_digits(n, work, [&](int i) {
    const int j = lead + i;
    return (j % 2 == 0) ? (data[j / 2] >> 4) : (data[j / 2] & 0x0F);
  });
  // Of the sign nibbles only D means negative. For n = 3 the sign is in data[1], for n = 4 in
  // data[2].
  work->sign = (data[n / 2] & 0x0F) == 0x0D ? SIGN_NEGATIVE : SIGN_POSITIVE;
  settle_sign(work, work_length(running_cvt()));
  return r;
}

COBEXEC_API int AloadDecUNSU(const unsigned char *data, int n, DecimalWork *work) {
  const int kind = running_cvt()->encoding, unit = unit_size(kind);
  work->sign = SIGN_POSITIVE;
  return load_digits(n, work, [&](int i) { return unicode_digit(data + i * unit, kind, unit); });
}

COBEXEC_API int AloadDecUNSS(const unsigned char *data, int n, DecimalWork *work) {
  const int kind = running_cvt()->encoding, unit = unit_size(kind);
  const int r =
      load_digits(n, work, [&](int i) { return unicode_digit(data + i * unit, kind, unit); });
  unsigned char sign = 0;
  unsigned char *p = const_cast<unsigned char *>(data + n * unit);
  // The sign is a full character after the n digits, at n * unit bytes, and is reduced to a single
  // byte before its low half is taken.
  AuGetDigitEC(&p, &sign, kind, 0);
  work->sign = sign & 0x0F;
  settle_sign(work, work_length(running_cvt()));
  return r;
}

COBEXEC_API int AloadDecUNIS(const unsigned char *data, int n, DecimalWork *work) {
  if (n <= 0) {
    work->sign = SIGN_POSITIVE;
    return 0;
  }
  const CvtInfo *cvt = running_cvt();
  const int kind = cvt->encoding, unit = unit_size(kind);
  unsigned char last = 0;
  unsigned char *p = const_cast<unsigned char *>(data + (n - 1) * unit);
  // The last character is first brought down to one byte, so that get_NIS_sign can split it into
  // sign and digit as for a single-byte item.
  AuGetDigitEC(&p, &last, kind, 0);
  work->sign = get_NIS_sign(&last, cvt);
  const int r = load_digits(n, work, [&](int i) {
    return i == n - 1 ? static_cast<unsigned>(last) : unicode_digit(data + i * unit, kind, unit);
  });
  settle_sign(work, work_length(cvt));
  return r;
}

// Up to 8 bytes go the 64-bit way; longer items need the 128-bit path and are read to at most 16
// bytes.
COBEXEC_API int AloadDecNBU(const unsigned char *data, int n, DecimalWork *work) {
  if (n > 8)
    return load_binary(0, read_be<u128>(data, n > 16 ? 16 : n, false), true, false,
                       work);
  return load_binary(read_be<uint64_t>(data, n, false), 0, false, false, work);
}

COBEXEC_API int AloadDecNBS(const unsigned char *data, int n, DecimalWork *work) {
  if (n > 8) {
    const u128 v = read_be<u128>(data, n > 16 ? 16 : n, true);
    const bool negative = negative128(v);
    // The magnitude is formed in unsigned arithmetic, so -2^127 also converts.
    return load_binary(0, negative ? 0 - v : v, true, negative, work);
  }
  const auto v = static_cast<int64_t>(read_be<uint64_t>(data, n, true));
  return load_binary(v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v), 0, false,
                     v < 0, work);
}

COBEXEC_API int AloadDecNNU(const unsigned char *data, int n, DecimalWork *work) {
  return load_binary(read_le<uint64_t>(data, n > 8 ? 8 : n, false), 0, false, false, work);
}

COBEXEC_API int AloadDecNNS(const unsigned char *data, int n, DecimalWork *work) {
  const auto v = static_cast<int64_t>(read_le<uint64_t>(data, n > 8 ? 8 : n, true));
  return load_binary(v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v), 0, false,
                     v < 0, work);
}

// The sign of the work value is not stored: -5 comes out as 5.
COBEXEC_API void AstoreDecNSU(unsigned char *dest, int digits, DecimalWork *work, int shift) {
  store_digits(digits, work, shift,
               [&](int i, unsigned d) { dest[i] = static_cast<unsigned char>('0' + d); });
}

COBEXEC_API void AstoreDecNCU(unsigned char *dest, int digits, DecimalWork *work, int shift) {
  store_digits(digits, work, shift,
               [&](int i, unsigned d) { dest[i] = static_cast<unsigned char>(d); });
}

// Writes digits + 1 bytes, as the sign has a byte of its own.
COBEXEC_API void AstoreDecNSS(unsigned char *dest, int digits, DecimalWork *work, int shift) {
  AstoreDecNSU(dest, digits, work, shift);
  dest[digits] = work->sign == SIGN_NEGATIVE ? '-' : '+';
}

COBEXEC_API void AstoreDecNCS(unsigned char *dest, int digits, DecimalWork *work, int shift) {
  AstoreDecNCU(dest, digits, work, shift);
  dest[digits] = static_cast<unsigned char>(NCS_sign(work->sign, running_cvt()));
}

COBEXEC_API void AstoreDecNIS(unsigned char *dest, int digits, DecimalWork *work, int shift) {
  AstoreDecNSU(dest, digits, work, shift);
  // The sign is laid over the last digit, so the digits must already be in place; with no digits
  // there is no byte to mark.
  if (digits > 0) put_NIS_sign(dest + digits - 1, work->sign, running_cvt());
}

COBEXEC_API void AstoreDecNPS(unsigned char *dest, int digits, DecimalWork *work, int shift) {
  store_packed(dest, digits, work, shift, NPS_sign(work->sign, running_cvt()));
}

// The sign nibble depends on the settings alone, so the sign of the work value is lost.
COBEXEC_API void AstoreDecNPP(unsigned char *dest, int digits, DecimalWork *work, int shift) {
  store_packed(dest, digits, work, shift, cobexec::npp_sign(running_cvt()));
}

COBEXEC_API void AstoreDecUNSU(unsigned char *dest, int digits, DecimalWork *work, int shift) {
  store_unicode(dest, digits, work, shift);
}

COBEXEC_API void AstoreDecUNSS(unsigned char *dest, int digits, DecimalWork *work, int shift) {
  store_unicode(dest, digits, work, shift);
  const int kind = running_cvt()->encoding;
  // store_unicode moves its own copy of the pointer, so the place of the sign is worked out again
  // from the digit count.
  unsigned char *p = dest + digits * unit_size(kind);
  AuPutDigitEC(&p, work->sign == SIGN_NEGATIVE ? '-' : '+', kind, 0);
}

COBEXEC_API void AstoreDecUNIS(unsigned char *dest, int digits, DecimalWork *work, int shift) {
  store_unicode(dest, digits, work, shift);
  const CvtInfo *cvt = running_cvt();
  if (digits > 0)
    put_NIS_signEC(dest + (digits - 1) * unit_size(cvt->encoding), work->sign, cvt, 0);
}

COBEXEC_API void AstoreDecNBS(unsigned char *dest, int digits, DecimalWork *work, int size,
                              int shift) {
  store_big_endian(dest, digits, work, size, shift, true);
}
COBEXEC_API void AstoreDecNBU(unsigned char *dest, int digits, DecimalWork *work, int size,
                              int shift) {
  store_big_endian(dest, digits, work, size, shift, false);
}
COBEXEC_API void AstoreDecNNS(unsigned char *dest, int digits, DecimalWork *work, int size,
                              int shift) {
  store_machine_order(dest, digits, work, size, shift, true);
}
COBEXEC_API void AstoreDecNNU(unsigned char *dest, int digits, DecimalWork *work, int size,
                              int shift) {
  store_machine_order(dest, digits, work, size, shift, false);
}

}  // extern "C"
