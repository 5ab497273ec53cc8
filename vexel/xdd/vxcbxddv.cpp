// COBOL field values to normalized number text ("+0123.45") and numbers,
// numbers back into every field form, the sign tables of the conventions,
// and the conversion results' record-API codes.
#include "vexel/vxcbxddv.h"

#include "internal/vxlocal.h"
#include "vexel/vxdbdate.h"

#include <algorithm>
#include <cinttypes>
#include <cstdlib>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Rows of the sign tables, one column per convention A I M N V B R.
constexpr int kConventions = 7;
// The low four bits of a convention byte pick the column. These values are the last nibble of a
// packed field: with column 1, the bytes 12 3C read as +123 and 12 3D as -123. Every function here
// must check the column against kConventions before it indexes a row.
constexpr unsigned char kComp3Neg[kConventions] = {0xD, 0xD, 0xD, 0xD, 0xD, 0xD, 0xD};
constexpr unsigned char kComp3Pos[kConventions] = {0xF, 0xC, 0xC, 0xB, 0xC, 0xC, 0xC};
constexpr unsigned char kComp3Uns[kConventions] = {0xF, 0xF, 0xF, 0xF, 0xC, 0xF, 0xF};
constexpr unsigned char kComp2Neg[kConventions] = {0x0D, 0x0D, 0x0D, 0x0D, 0x0D, 0x0D, 0x0D};
constexpr unsigned char kComp2Pos[kConventions] = {0x0B, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C};
// Overpunch: the character for 0, then the first of the run for 1 to 9.
constexpr char kPicNeg0[kConventions] = {'}', '}', 'p', '}', '}', 0x40, ' '};
// The digits 1 to 9 are nine characters in a row from this one: in column 0 they run from J to R,
// so -3 is L. Zero needs its own row because its character does not precede the run in every
// column.
constexpr char kPicNeg1[kConventions] = {'J', 'J', 'q', 'J', 'J', 'A', '!'};
constexpr char kPicPos0[kConventions] = {'0', '{', '0', '{', '{', '0', '0'};
constexpr char kPicPos1[kConventions] = {'1', 'A', '1', 'A', 'A', '1', '1'};

void report(char *errinfo, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void report(char *errinfo, const char *fmt, ...) {
  if (!errinfo) return;
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(errinfo, 256, fmt, ap);
  va_end(ap);
}

// The sign a convention's fallback gives an unmatched sign, or 0.
char fallback_sign(unsigned char conv) {
  // These bits sit above the column number in the same byte. When both are set, plus wins.
  if (conv & 16) return '+';
  if (conv & 32) return '-';
  return 0;
}

// Decodes an overpunched digit: sets *sign and returns the plain digit, or
// returns the byte unchanged when it is in neither table.
char unpunch(char c, int conv, char *sign) {
  // The comma stores the sign and then yields the digit. In column 1 the text 12L ends in J+2, so
  // it becomes 123 with a minus. A plain 5 in that column is in no table: it comes back unchanged
  // and the sign stays unset, which leaves the decision to the fallback.
  if (c == kPicNeg0[conv]) return *sign = '-', '0';
  if (c >= kPicNeg1[conv] && c < kPicNeg1[conv] + 9) return *sign = '-', static_cast<char>('1' + (c - kPicNeg1[conv]));
  if (c == kPicPos0[conv]) return *sign = '+', '0';
  if (c >= kPicPos1[conv] && c < kPicPos1[conv] + 9) return *sign = '+', static_cast<char>('1' + (c - kPicPos1[conv]));
  return c;
}

// sign, integer digits, ".", decimals; digits holds both parts.
XDD_CONV_RET put_text(char sign, const std::string &digits, uint32_t scale, char *dest,
                      int32_t dest_siz) {
  // The last scale digits become decimals: 12345 with scale 2 gives +123.45. Too few digits are
  // filled with zeros, so 5 with scale 3 gives +0.005. The destination is written here alone among
  // the readers, and only once the text and its terminator fit, so a failed conversion leaves it
  // as it was.
  std::string ip, fp;
  if (digits.size() >= scale) {
    ip = digits.substr(0, digits.size() - scale);
    fp = digits.substr(digits.size() - scale);
  } else {
    fp = std::string(scale - digits.size(), '0') + digits;
  }
  std::string out(1, sign);
  out += ip;
  if (scale) out += (ip.empty() ? "0." : ".") + fp;
  if (out.size() + 1 > static_cast<size_t>(dest_siz)) return XDD_CONV_ARGSMALL;
  std::memcpy(dest, out.c_str(), out.size() + 1);
  return XDD_CONV_NOERR;
}

XDD_CONV_RET normalize_cobol_str(const unsigned char *src, char *dest, int32_t dest_siz,
                                 uint16_t type, uint32_t size, uint32_t digits, uint32_t scale,
                                 unsigned char conv, char *errinfo) {
  if (type < NumUnsigned || type > Comp2) {
    report(errinfo, "[NormalizeCobolStr] unexpected cobol field type [%u]", type);
    return XDD_CONV_INVTYPE;
  }
  // Checks the declared digits before any byte is read. With 5 digits and scale 2 the limit is 8,
  // so at least 9 bytes are needed. The real digit count comes from the size and can be larger, so
  // put_text checks again.
  if (static_cast<int64_t>(dest_siz) <= static_cast<int64_t>(digits) + 2 + (scale != 0)) {
    report(errinfo, "[NormalizeCobolStr] dest_siz [%d]<= (Fdigits [%u] + 2 + ((Fscale [%u] != 0)?1:0) )",
           dest_siz, digits, scale);
    return XDD_CONV_ARGSMALL;
  }
  // These kinds keep the sign in a byte of its own, which is not a digit: the first byte for
  // NumSepLead, the last for the other two. A size of 0 has no such byte and is refused before
  // size - 1 could wrap.
  bool sep = type == NumSignSep || type == NumSepLead || type == SignedComp2;
  if (sep && size < 1) {
    report(errinfo, "[NormalizeCobolStr] unexpected value for sign [%02x]", 0);
    return XDD_CONV_BADSIGN;
  }
  const unsigned char *d = src + (type == NumSepLead ? 1 : 0);
  uint32_t n = sep ? size - 1 : size;
  int c = conv & 0x0F;
  bool tables = type != NumUnsigned && type != Comp2;  // every signed display kind
  char sign = (type == NumUnsigned || type == Comp2) ? '+' : 0;
  unsigned char signbyte = 0;
  std::string text;
  // The two Comp2 kinds store the digit value itself, 0 to 9, so adding the character 0 turns it
  // into text. A value above 9 falls outside the digits and is caught by the check below.
  for (uint32_t i = 0; i < n; i++)
    text += (type == SignedComp2 || type == Comp2) ? static_cast<char>(d[i] + '0') : static_cast<char>(d[i]);
  // Must come before any table is indexed. NumUnsigned and Comp2 use no table and accept any
  // convention.
  if (tables && c >= kConventions) {
    // No sign table for this convention: nothing to decode the sign with.
    signbyte = type == NumSepLead ? src[0]
               : type == NumSignSep || type == SignedComp2 ? src[size - 1]
               : n ? static_cast<unsigned char>(text[type == NumLeading ? 0 : n - 1]) : 0;
    report(errinfo, "[NormalizeCobolStr] unexpected value for sign [%02x]", signbyte);
    return XDD_CONV_BADSIGN;
  }
  // The byte is taken as it stands; anything other than plus or minus is sorted out by the final
  // sign check.
  if (type == NumSignSep) signbyte = src[size - 1], sign = static_cast<char>(signbyte);
  if (type == NumSepLead) signbyte = src[0], sign = static_cast<char>(signbyte);
  if (type == SignedComp2) {
    signbyte = src[size - 1];
    if (signbyte == kComp2Neg[c]) sign = '-';
    else if (signbyte == kComp2Pos[c]) sign = '+';
  }
  // The overpunched byte must be decoded before the digit check, or a valid letter would be
  // rejected there. NumSigned carries the sign in the last digit and NumLeading in the first.
  if ((type == NumSigned || type == NumLeading) && n) {
    size_t at = type == NumSigned ? n - 1 : 0;
    signbyte = static_cast<unsigned char>(text[at]);
    text[at] = unpunch(text[at], c, &sign);
  }
  for (char ch : text)
    if (ch < '0' || ch > '9') {
      report(errinfo, "[NormalizeCobolStr] ascii value is not a digit");
      return XDD_CONV_NOTADIGIT;
    }
  // Reached only with good digits, so a damaged digit is reported ahead of a damaged sign. A sign
  // not found in the tables takes the fallback of the convention; without one it is an error.
  if (sign != '+' && sign != '-') {
    sign = fallback_sign(conv);
    if (!sign) {
      report(errinfo, "[NormalizeCobolStr] unexpected value for sign [%02x]", signbyte);
      return XDD_CONV_BADSIGN;
    }
  }
  XDD_CONV_RET r = put_text(sign, text, scale, dest, dest_siz);
  if (r) report(errinfo, "[NormalizeCobolStr] dest_siz [%d]<= (Fdigits [%u] + 2 + ((Fscale [%u] != 0)?1:0) )",
                dest_siz, digits, scale);
  return r;
}

XDD_CONV_RET normalize_packed(const unsigned char *src, char *dest, int32_t dest_siz,
                              uint16_t type, uint32_t size, uint32_t scale, unsigned char conv,
                              char *errinfo) {
  // A byte holds two digits and the last nibble is the sign, except for Comp6, which has none.
  // Three bytes 12 34 5C therefore give five digits and the sign C. The count comes from the size
  // alone, so the padding nibble of a field with an even number of digits shows up as a leading
  // zero.
  uint32_t nibbles = size * 2, signs = type == Comp6 ? 0 : 1;
  uint32_t ndig = nibbles >= signs ? nibbles - signs : 0;
  uint32_t int_part = ndig > scale ? ndig - scale : 0;
  // The text is the sign, the digits, and with a scale the point and the
  // terminator: a destination of int_part + scale + 1 would be one short.
  if (static_cast<int64_t>(int_part) + scale + (scale ? 2 : 1) >= dest_siz) {
    report(errinfo, "[NormalizePacked] int_part[%u] + Fscale[%u] +1 >= dest_siz[%d]", int_part,
           scale, dest_siz);
    return XDD_CONV_ARGSMALL;
  }
  std::string text;
  for (uint32_t i = 0; i < ndig; i++) {
    // Even positions are the high nibble of a byte, odd ones the low nibble.
    unsigned v = (i % 2 == 0) ? src[i / 2] >> 4 : src[i / 2] & 0x0F;
    if (v > 9) {
      report(errinfo, "[NormalizePacked] nibble value in [%02x] at position %u outside 0..9",
             src[i / 2], i);
      return XDD_CONV_NOTADIGIT;
    }
    text += static_cast<char>('0' + v);
  }
  char sign = '+';
  if (type != Comp6) {
    unsigned s = size ? src[size - 1] & 0x0F : 0;
    int c = conv & 0x0F;
    sign = 0;
    if (c < kConventions) {
      // The negative nibble is recognized for Comp3 too; the unsigned nibble counts as plus for
      // Comp3 but for no other signed kind. The fallback applies only when the convention has a
      // column, so an unknown convention is refused whatever its upper bits say.
      if (s == kComp3Neg[c]) sign = '-';
      else if (s == kComp3Pos[c] || (type == Comp3 && s == kComp3Uns[c])) sign = '+';
    }
    if (!sign && c < kConventions) sign = fallback_sign(conv);
    if (!sign) {
      if (c >= kConventions)
        report(errinfo, "[NormalizePacked] unexpected value for sign [%02x] valid value [%02x] (last nibble only)", s, conv);
      else if (type == Comp3)
        report(errinfo, "[NormalizePacked] unexpected value for sign [%02x] valid value [%02x] (last nibble only)", s, kComp3Uns[c]);
      else
        report(errinfo, "[NormalizePacked] unexpected value for sign [%02x] valid values [%02x|%02x] (last nibble only)", s, kComp3Neg[c], kComp3Pos[c]);
      return XDD_CONV_BADSIGN;
    }
  }
  return put_text(sign, text, scale, dest, dest_siz);
}

XDD_CONV_RET normalize_int(const unsigned char *src, char *dest, int32_t dest_siz, uint16_t type,
                           uint32_t size, uint32_t digits, uint32_t scale, char *errinfo) {
  if (type < BinarySigned || type > NativeUnsigned) {
    report(errinfo, "[NormalizeInt] unexpexcted cobol field type [%u]", type);
    return XDD_CONV_INVTYPE;
  }
  if (size == 0 || size > 8) {
    report(errinfo, "[NormalizeInt] unsupported field size %u", size);
    return XDD_CONV_INVINTSIZE;
  }
  bool big = type == BinarySigned || type == BinaryUnsigned;
  bool sig = type == BinarySigned || type == NativeSigned;
  uint64_t u = 0;
  // Builds the value from the most significant byte down. The bytes 01 02 give 258 in a Binary
  // kind and 513 in a Native kind, which is read low byte first on any machine.
  for (uint32_t i = 0; i < size; i++) u = (u << 8) | src[big ? i : size - 1 - i];
  // Extends the sign to 64 bits: FF FE in two bytes is 0xFFFE, its top bit is set, and filling the
  // upper bits makes it -2. Eight bytes need no filling and are left out, since a shift by 64 is
  // undefined.
  if (sig && size < 8 && (u >> (8 * size - 1)) & 1) u |= ~uint64_t{0} << (8 * size);
  char sign = sig && static_cast<int64_t>(u) < 0 ? '-' : '+';
  // The subtraction is done unsigned, so the smallest 64-bit value gets its magnitude too, where a
  // signed negation would overflow.
  uint64_t mag = sign == '-' ? 0 - u : u;
  // Zeros after the sign up to Fdigits, as "%+0*d" and "+%0*u" pad.
  std::string num = std::to_string(mag);
  // With 4 digits, -2 becomes 0002 and with scale 2 the text -00.02. A value with more digits than
  // declared is refused and not cut, even though the bytes could hold it.
  if (num.size() < digits) num.insert(0, digits - num.size(), '0');
  if (num.size() > digits) {
    report(errinfo, "[NormalizeInt] converted value has more than %u digits", digits);
    return XDD_CONV_DIGITOVERFLOW;
  }
  XDD_CONV_RET r = put_text(sign, num, scale, dest, dest_siz);
  if (r) report(errinfo, "[NormalizeInt] internal destination buffer not large enough [%u]",
                static_cast<unsigned>(dest_siz));
  return r;
}


// ---- writers ----

constexpr VXDBRET kTooManyDigits = 4118;  // VXDBRET_CALLBACK_10
constexpr VXDBRET kNoSignTable = 4113;    // VXDBRET_CALLBACK_5
constexpr VXDBRET kNoWriter = 4127;       // VXDBRET_CALLBACK_19

// A number text split: sign, integer digits without leading zeros,
// decimals without trailing zeros.
struct NumberText {
  bool neg = false;
  std::string ip, fp;
  bool point = false;
};

// Takes an optional sign, digits and at most one point, with digits on at least one side: .5 and
// 5. pass, while a lone point, spaces or an exponent fail. 007.500 is kept as 7 and 5, so the
// later size checks count only digits that matter. Whether a point was seen is kept separately,
// because its decimals may have been trimmed away.
bool split_number(const char *text, NumberText *n) {
  const char *s = text;
  if (*s == '-' || *s == '+') n->neg = *s++ == '-';
  for (; *s >= '0' && *s <= '9'; s++) n->ip += *s;
  if (*s == '.') {
    n->point = true;
    for (s++; *s >= '0' && *s <= '9'; s++) n->fp += *s;
  }
  if (*s || (n->ip.empty() && n->fp.empty())) return false;
  n->ip.erase(0, n->ip.find_first_not_of('0') == std::string::npos ? n->ip.size()
                                                                    : n->ip.find_first_not_of('0'));
  size_t last = n->fp.find_last_not_of('0');
  n->fp.erase(last == std::string::npos ? 0 : last + 1);
  if (n->ip.empty() && n->fp.empty()) n->neg = false;  // no negative zero
  return true;
}

// The digit string of `positions` digits with `scale` decimals, or empty
// when the number does not fit.
bool place_digits(const NumberText &n, uint32_t positions, uint32_t scale, uint32_t digits,
                  std::string *out) {
  std::string ip = n.ip, fp = n.fp;
  // A text without a point fills the decimals of an all-decimal field.
  if (!n.point && scale > 0 && digits == scale) {
    // With digits and scale both 4, the text 25 becomes the decimals 0025, not 25 whole units,
    // which such a field could not hold.
    fp = ip;
    if (fp.size() < scale) fp.insert(0, scale - fp.size(), '0');
    ip.clear();
  }
  // Keeps the unsigned subtractions below from wrapping.
  if (scale > positions) return false;
  // Nothing is rounded or cut: a decimal too many is a refusal, though trailing zeros are already
  // gone. With 6 positions and scale 2, the number 12.5 becomes 001250.
  if (ip.size() > positions - scale || fp.size() > scale) return false;
  *out = std::string(positions - scale - ip.size(), '0') + ip + fp +
         std::string(scale - fp.size(), '0');
  return true;
}

bool signed_display(uint16_t type) {
  // The range relies on the order of the type constants, with NumUnsigned below it and Comp2
  // above.
  return type >= NumSignSep && type <= SignedComp2;
}

VXDBRET cobol_str_normalized(const char *text, unsigned char *dst, uint16_t type, uint32_t size,
                             uint32_t digits, uint32_t scale, unsigned char conv) {
  NumberText n;
  if (!split_number(text, &n)) return VXDBRET_INVNUMBER;
  int c = conv & 0x0F;
  if (signed_display(type) && c >= kConventions) return kNoSignTable;
  bool sep = type == NumSignSep || type == NumSepLead || type == SignedComp2;
  if (sep && size < 1) return kTooManyDigits;
  uint32_t positions = sep ? size - 1 : size;
  // The kinds without a sign store the magnitude, so the sign of the number has no effect on them.
  bool neg = n.neg && type != NumUnsigned && type != Comp2;
  std::string digs;
  if (!place_digits(n, positions, scale, digits, &digs)) return kTooManyDigits;
  unsigned char *d = dst + (type == NumSepLead ? 1 : 0);
  // First write to the field. The number, the convention and the fit have been checked by now, so
  // a refusal leaves the field unchanged.
  std::memcpy(d, digs.data(), digs.size());
  if (type == NumSignSep) dst[size - 1] = neg ? '-' : '+';
  if (type == NumSepLead) dst[0] = neg ? '-' : '+';
  if ((type == NumSigned || type == NumLeading) && positions) {
    size_t at = type == NumSigned ? positions - 1 : 0;
    // The reverse of unpunch: zero has its own character and v is v-1 places into the run. In
    // column 1, -123 ends in J+2 and is stored as 12L.
    int v = d[at] - '0';
    if (neg) d[at] = static_cast<unsigned char>(v ? kPicNeg1[c] + v - 1 : kPicNeg0[c]);
    else d[at] = static_cast<unsigned char>(v ? kPicPos1[c] + v - 1 : kPicPos0[c]);
  }
  if (type == SignedComp2 || type == Comp2) {
    // The low four bits of a digit character are its value, so the character 7, 0x37, becomes
    // 0x07.
    for (uint32_t i = 0; i < positions; i++) d[i] &= 0x0F;
    if (type == SignedComp2) dst[size - 1] = neg ? kComp2Neg[c] : kComp2Pos[c];
  }
  return VXDBRET_OK;
}

VXDBRET pack_normalized(const char *text, unsigned char *dst, uint16_t type, uint32_t size,
                        uint32_t digits, uint32_t scale, unsigned char conv) {
  NumberText n;
  if (!split_number(text, &n)) return VXDBRET_INVNUMBER;
  int c = conv & 0x0F;
  if (type != Comp6 && c >= kConventions) return kNoSignTable;
  uint32_t signs = type == Comp6 ? 0 : 1;
  uint64_t nibbles = static_cast<uint64_t>(size) * 2;
  // Refuses a field too small for its declared digits and thereby also keeps the subtractions
  // below from going under zero, including for a size of 0.
  if (nibbles < static_cast<uint64_t>(digits) + signs) return kTooManyDigits;
  // Every digit nibble the field holds: the pad of an even (odd for Comp6)
  // digit count, and any room beyond it, are leading zeros.
  uint32_t positions = static_cast<uint32_t>(nibbles - signs);
  std::string digs;
  if (!place_digits(n, positions, scale, digits, &digs)) return kTooManyDigits;
  // Digits beyond Fdigits must be zero.
  if (digs.find_first_not_of('0') < positions - digits) return kTooManyDigits;
  unsigned char *cur = dst;
  int32_t half = 0;
  for (char ch : digs) nibbleAdd(&cur, &half, static_cast<uint32_t>(ch - '0'));
  if (signs) {
    // With a sign there are 2 * size - 1 digits, an odd count, so the sign falls into the low
    // nibble of the last byte.
    if (!half) return kNoSignTable;  // the sign would open a byte
    // Comp3 gets the unsigned nibble whatever the sign of the number is.
    unsigned sign = type == Comp3 ? kComp3Uns[c] : n.neg ? kComp3Neg[c] : kComp3Pos[c];
    nibbleAdd(&cur, &half, sign);
  }
  return VXDBRET_OK;
}

// Takes whole numbers; digits and scale are not known here, so the caller must have scaled the
// text, as Number2Int does. Values outside the range of the size are refused before anything is
// written.
VXDBRET cobolize_int(const char *text, unsigned char *dst, uint16_t type, uint32_t size) {
  if (size < 1 || size > 8) return kNoWriter;
  bool sig = type == BinarySigned || type == NativeSigned;
  uint64_t u;
  if (sig) {
    int64_t v;
    VXDBRET r = vxdbStringToBigInt(text, &v);
    if (r) return r;
    if (size < 8) {
      // For two bytes these are -32768 and 32767. Eight bytes cover the whole type and need no
      // check.
      int64_t lo = -(int64_t{1} << (8 * size - 1)), hi = (int64_t{1} << (8 * size - 1)) - 1;
      if (v < lo) return VXDBRET_UNDERFLOW;
      if (v > hi) return VXDBRET_OVERFLOW;
    }
    u = static_cast<uint64_t>(v);
  } else {
    const char *s = text;
    while (*s == ' ') s++;
    if (*s == '-') {
      int64_t v;
      // "-0" is zero; anything else lies below the field.
      if (vxdbStringToBigInt(text, &v) == VXDBRET_OK && v == 0) return cobolize_int("0", dst, type, size);
      return VXDBRET_UNDERFLOW;
    }
    VXDBRET r = vxdbStringToUnsignedBigInt(text, &u);
    if (r) return r;
    // One byte takes up to 255. Size 8 is left out because a shift by 64 is undefined.
    if (size < 8 && u >= (uint64_t{1} << (8 * size))) return VXDBRET_OVERFLOW;
  }
  bool big = type == BinarySigned || type == BinaryUnsigned;
  // Goes from the low byte up. 258 in two bytes is stored as 01 02 in a Binary kind and as 02 01
  // in a Native kind.
  for (uint32_t i = 0; i < size; i++) {
    unsigned char b = static_cast<unsigned char>(u >> (8 * i));
    dst[big ? size - 1 - i : i] = b;
  }
  return VXDBRET_OK;
}

}  // namespace

extern "C" {

// Chooses the reader by three ranges of type constants, so a new type must be placed in the range
// whose reader handles it. src has to hold Fsize bytes. errinfo may be null; otherwise it must
// have room for 256 bytes. It is not filled on success, nor for the two argument checks at the
// start.
VX_API XDD_CONV_RET NormalizeData(const unsigned char *src, char *dest, int32_t dest_siz,
                                  uint16_t Ftype, uint32_t Fsize, uint32_t Fdigits,
                                  uint32_t Fscale, unsigned char src_conv, char *errinfo) {
  if (!src || !dest) return XDD_CONV_INTERNAL;
  if (dest_siz < 1) return XDD_CONV_ARGSMALL;
  if (Ftype >= NumUnsigned && Ftype <= Comp2)
    return normalize_cobol_str(src, dest, dest_siz, Ftype, Fsize, Fdigits, Fscale, src_conv, errinfo);
  if (Ftype >= Comp3 && Ftype <= Comp6)
    return normalize_packed(src, dest, dest_siz, Ftype, Fsize, Fscale, src_conv, errinfo);
  if (Ftype >= BinarySigned && Ftype <= NativeUnsigned)
    return normalize_int(src, dest, dest_siz, Ftype, Fsize, Fdigits, Fscale, errinfo);
  report(errinfo, "[Normalize] unexpected cobol field type [%u]", Ftype);
  return XDD_CONV_INVTYPE;
}

VX_API VXDBRET MapError(XDD_CONV_RET code) {
  switch (code) {
    case XDD_CONV_NOERR: return VXDBRET_OK;
    case XDD_CONV_INTERNAL: return 4113;  // VXDBRET_CALLBACK_5
    case XDD_CONV_INVTYPE:
    case XDD_CONV_INVINTSIZE: return 4127;  // VXDBRET_CALLBACK_19
    case XDD_CONV_NOTSUPPORTED: return 4054;
    case XDD_CONV_UNDERFLOW: return VXDBRET_UNDERFLOW;
    case XDD_CONV_OVERFLOW: return VXDBRET_OVERFLOW;
    case XDD_CONV_INVNUMBER: return VXDBRET_INVNUMBER;
    case XDD_CONV_INVDATETIMEFORMAT: return 4028;
    case XDD_CONV_INVHOUR: return 4034;
    case XDD_CONV_INVMINUTE: return 4035;
    case XDD_CONV_INVSECOND: return 4036;
    case XDD_CONV_INVDATE: return 4029;
    case XDD_CONV_INVYEAR: return 4032;
    case XDD_CONV_INVMONTH: return 4031;
    case XDD_CONV_INVDAY: return 4030;
    case XDD_CONV_ARGSMALL: return VXDBRET_ARGSMALL;
    // A bad digit, a bad sign and too many digits have no case of their own and end up here, on
    // the same code the writers return for a number that does not fit.
    default: return 4118;  // VXDBRET_CALLBACK_10
  }
}

VX_API char *ConvertToHex(const unsigned char *bytes, int32_t size) {
  if (!bytes || size < 0 || size > (INT32_MAX - 1) / 4) return nullptr;
  char *out = _vxdb_stralloc(size * 4);
  if (!out) return nullptr;
  // Four characters stand for a byte, so 0A FF becomes \x0a\xff. Each call also writes a
  // terminator, which the next one overwrites; the last lies just past the size * 4 characters.
  for (int32_t i = 0; i < size; i++) std::snprintf(out + 4 * i, 5, "\\x%02x", bytes[i]);
  return out;
}

// The cursor and the nibble flag form one position and must be carried together from call to call.
// The first half overwrites the whole byte, so the buffer needs no clearing; the second half is
// added to it and moves on. Adding 1, 2, 3 and C gives 12 3C. After an odd count the cursor still
// points at the half-filled byte.
VX_API void nibbleAdd(unsigned char **cursor, int32_t *nibble, uint32_t value) {
  if (!cursor || !*cursor || !nibble) return;
  if (!*nibble) {
    **cursor = static_cast<unsigned char>((value & 0x0F) << 4);
    *nibble = 1;
  } else {
    **cursor = static_cast<unsigned char>(**cursor | (value & 0x0F));
    ++*cursor;
    *nibble = 0;
  }
}

// Goes by way of the normalized text, which must fit in 256 bytes. number may be null, in which
// case the field is only checked, and it is written on success alone.
VX_API XDD_CONV_RET Cobol2Number(const unsigned char *src, const FIELDINFO *fieldinfo,
                                 unsigned char src_conv, pVXNUMBER number, char *errinfo) {
  if (!src || !fieldinfo) return XDD_CONV_INTERNAL;
  char text[256];
  XDD_CONV_RET r = NormalizeData(src, text, sizeof text, fieldinfo->type, fieldinfo->size,
                                 fieldinfo->digits, fieldinfo->scale, src_conv, errinfo);
  if (r) return r;
  VXNUMBER n;
  VXDBRET v = vxdbStringToNumber(text, &n);
  if (v) {
    report(errinfo, "[Cobol2Number] {vxdbStringToNumber} on %s failed", text);
    return v == VXDBRET_OVERFLOW ? XDD_CONV_OVERFLOW
           : v == VXDBRET_UNDERFLOW ? XDD_CONV_UNDERFLOW : XDD_CONV_INVNUMBER;
  }
  if (number) *number = n;
  return XDD_CONV_NOERR;
}

VX_API XDD_CONV_RET Cobol2Integer(const unsigned char *src, const FIELDINFO *fieldinfo,
                                  unsigned char src_conv, int64_t *bigint, char *errinfo) {
  if (!src || !fieldinfo) return XDD_CONV_INTERNAL;
  char text[256];
  XDD_CONV_RET r = NormalizeData(src, text, sizeof text, fieldinfo->type, fieldinfo->size,
                                 fieldinfo->digits, fieldinfo->scale, src_conv, errinfo);
  if (r) return r;
  int64_t v;
  // Whatever the reason for the failure, the caller gets the internal code; the text that could
  // not be converted is in errinfo.
  if (vxdbStringToBigInt(text, &v)) {
    report(errinfo, "[Cobol2Integer] {vxdbStringToBigInt} on %s failed", text);
    return XDD_CONV_INTERNAL;
  }
  if (bigint) *bigint = v;
  return XDD_CONV_NOERR;
}

VX_API VXDBRET Cobolize(const char *text, unsigned char *dst, uint16_t Ftype, uint32_t Fsize,
                        uint32_t Fdigits, uint32_t Fscale, unsigned char dst_conv) {
  if (!text || !dst) return VXDBRET_NULARG;
  if (Ftype >= NumUnsigned && Ftype <= Comp2)
    return cobol_str_normalized(text, dst, Ftype, Fsize, Fdigits, Fscale, dst_conv);
  if (Ftype >= Comp3 && Ftype <= Comp6)
    return pack_normalized(text, dst, Ftype, Fsize, Fdigits, Fscale, dst_conv);
  // The integer kinds ignore digits, scale and convention, so their text must already be a scaled
  // whole number. The other two writers place the point themselves.
  if (Ftype >= BinarySigned && Ftype <= NativeUnsigned) return cobolize_int(text, dst, Ftype, Fsize);
  return kNoWriter;
}

VX_API VXDBRET Number2Cobol(const VXNUMBER *number, unsigned char *dst, uint16_t Ftype,
                            uint32_t Fsize, uint32_t Fdigits, uint32_t Fscale,
                            unsigned char dst_conv) {
  if (!number || !dst) return VXDBRET_NULARG;
  char text[256];
  VXDBRET r = vxdbNumberToString(number, text, sizeof text);
  return r ? r : Cobolize(text, dst, Ftype, Fsize, Fdigits, Fscale, dst_conv);
}

VX_API VXDBRET Number2Int(const VXNUMBER *number, unsigned char *dst, uint16_t Ftype,
                          uint32_t Fsize, uint32_t Fdigits, uint32_t Fscale,
                          unsigned char dst_conv) {
  if (!number || !dst) return VXDBRET_NULARG;
  char text[256];
  VXDBRET r = vxdbNumberToString(number, text, sizeof text);
  if (r) return r;
  std::string t = text;
  // Turns the number into a count of its smallest units: 12.5 with scale 2 loses its point to
  // become 125, has one decimal, and gets one zero for 1250. The caller must round to the scale
  // first.
  size_t dot = t.find('.');
  size_t decimals = dot == std::string::npos ? 0 : t.size() - dot - 1;
  if (dot != std::string::npos) t.erase(dot, 1);
  if (decimals < Fscale) t.append(Fscale - decimals, '0');
  return Cobolize(t.c_str(), dst, Ftype, Fsize, Fdigits, Fscale, dst_conv);
}

VX_API VXDBRET Integer2Cobol(const void *value, VXDB_FIELD_METATYPE metatype, unsigned char *dst,
                             uint16_t Ftype, uint32_t Fsize, uint32_t Fdigits, uint32_t Fscale,
                             unsigned char dst_conv) {
  if (!value || !dst) return VXDBRET_NULARG;
  // Room for 20 digits, a sign and the terminator. metatype must name the type value really points
  // to, since it decides how many bytes are read. The integer kinds store the value as it is; the
  // others treat it as whole units, apart from the case without a point in place_digits.
  char text[32];
  VXDBRET r = VXDBRET_OK;
  switch (metatype) {
    case t_signed: std::snprintf(text, sizeof text, "%d", *static_cast<const int32_t *>(value)); break;
    case t_unsigned: std::snprintf(text, sizeof text, "%u", *static_cast<const uint32_t *>(value)); break;
    case t_bigint: r = vxdbBigIntToString(*static_cast<const int64_t *>(value), text, sizeof text); break;
    case t_ubigint:
      r = vxdbUnsignedBigIntToString(*static_cast<const uint64_t *>(value), text, sizeof text);
      break;
    default: return kNoWriter;
  }
  return r ? r : Cobolize(text, dst, Ftype, Fsize, Fdigits, Fscale, dst_conv);
}

// Makes the field bytes for a value given as text. The result is a new block of size bytes that
// passes to the caller. Null covers an unusable value, an unfit size or type and a failed
// allocation alike, with no further reason given.
VX_API unsigned char *ConvertValue(const char *text, uint16_t type, uint32_t size,
                                   uint32_t digits, uint32_t scale, unsigned char conv) {
  if (!text || size < 1 || size > INT32_MAX) return nullptr;
  // The remapped kinds are a base kind with a fixed convention.
  switch (type) {
    case SignedComp3_A: type = SignedComp3, conv = A_SIGN_CONV; break;
    case NumSigned_A: type = NumSigned, conv = A_SIGN_CONV; break;
    case NumSigned_M: type = NumSigned, conv = M_SIGN_CONV; break;
    case NumSigned_B:
    case NumLeading_B: type = NumSigned, conv = B_SIGN_CONV; break;
    case BT_Boolean:
      // A boolean is handled as a one-byte unsigned number.
      if (size != 1) return nullptr;
      type = BinaryUnsigned;
      break;
    // The amount is counted in ten-thousandths, so 12.5 is stored as 125000. The scale and digits
    // passed in are replaced.
    case BT_Currency: type = NativeSigned, scale = 4, digits = 20; break;
    default: break;
  }
  // Filled with zeros, so bytes that a branch does not set, such as those after the first four of
  // a date, are zero. Working in this buffer also lets the failures below return without freeing
  // anything.
  std::string out(size, '\0');
  auto *dst = reinterpret_cast<unsigned char *>(&out[0]);
  VXNUMBER n;
  if (type >= NumUnsigned && type <= Comp6) {
    if (vxdbStringToNumber(text, &n) || Number2Cobol(&n, dst, type, size, digits, scale, conv))
      return nullptr;
  } else if (type >= BinarySigned && type <= NativeUnsigned) {
    if (vxdbStringToNumber(text, &n)) return nullptr;
    VXNUMBER zero;
    vxdbNumberZero(&zero);
    // Tested before rounding, so -0.4 with scale 0 is refused although it would round to zero.
    if ((type == BinaryUnsigned || type == NativeUnsigned) && vxdbNumberCmp(&n, &zero) < 0)
      return nullptr;
    // Decimals beyond the scale would be taken as further digits.
    if (vxdbNumberRound(&n, static_cast<int32_t>(scale)) ||
        Number2Int(&n, dst, type, size, digits, scale, conv))
      return nullptr;
  } else if (type == Alphanum) {
    size_t len = std::strlen(text);
    // Text that is too long is refused, not cut; shorter text is filled up with spaces, so AB in
    // four bytes gets two of them.
    if (len > size) return nullptr;
    out.replace(0, len, text);
    std::fill(out.begin() + static_cast<long>(len), out.end(), ' ');
  } else if (type == Float) {
    char *end;
    double d = std::strtod(text, &end);
    if (end == text) return nullptr;
    // Only the 4-byte and 8-byte forms exist; both are stored in the byte order of the machine.
    if (size == 4) {
      float f = static_cast<float>(d);
      std::memcpy(dst, &f, 4);
    } else if (size == 8) {
      std::memcpy(dst, &d, 8);
    } else {
      return nullptr;
    }
  } else if (type == BT_Date) {
    VXDATE date;
    int32_t y, m, d;
    if (size < 4 || vxdbStringFormatToDate(text, "YYYYMMDD", &date, 0) ||
        vxdbDateUnpack(date, &y, &m, &d))
      return nullptr;
    // Day and month take one byte each and the year two, in the byte order of the machine.
    // 20240315 gives 15, 3 and 2024.
    uint16_t year = static_cast<uint16_t>(y);
    dst[0] = static_cast<unsigned char>(d);
    dst[1] = static_cast<unsigned char>(m);
    std::memcpy(dst + 2, &year, 2);
  } else if (type == BT_Time) {
    VXTIME t;
    int32_t h, mi, s;
    if (size < 4 || vxdbStringFormatToTime(text, "HHNNSS", &t) || vxdbTimeUnpack(t, &h, &mi, &s))
      return nullptr;
    // The parts are stored in rising order after a zero byte: 134502 gives 0, 2, 45, 13.
    dst[0] = 0;
    dst[1] = static_cast<unsigned char>(s);
    dst[2] = static_cast<unsigned char>(mi);
    dst[3] = static_cast<unsigned char>(h);
  } else {
    return nullptr;
  }
  // The size check at the start makes this cast to a signed 32-bit size possible.
  auto *value = static_cast<unsigned char *>(_vxdb_alloc(static_cast<int32_t>(size), 1));
  if (value) std::memcpy(value, out.data(), size);
  return value;
}

}  // extern "C"
