// COBOL field values to normalized number text ("+0123.45"), the sign
// tables of the conventions, and the conversion results' record-API codes.
#include "vexel/vxcbxddv.h"

#include "internal/vxlocal.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Rows of the sign tables, one column per convention A I M N V B R.
constexpr int kConventions = 7;
// One column per convention, picked by the low four bits of the convention byte. These three rows
// hold the low nibble of a packed field's last byte, so in column 1 a last byte of 0x5C is the
// digit 5 and a plus.
constexpr unsigned char kComp3Neg[kConventions] = {0xD, 0xD, 0xD, 0xD, 0xD, 0xD, 0xD};
constexpr unsigned char kComp3Pos[kConventions] = {0xF, 0xC, 0xC, 0xB, 0xC, 0xC, 0xC};
// Accepted as a plus for type Comp3 alone. The other signed packed types must match the negative
// or the positive row, or fall back.
constexpr unsigned char kComp3Uns[kConventions] = {0xF, 0xF, 0xF, 0xF, 0xC, 0xF, 0xF};
// Here the sign fills a whole trailing byte of a SignedComp2 field, so the full byte is compared
// and not just a nibble.
constexpr unsigned char kComp2Neg[kConventions] = {0x0D, 0x0D, 0x0D, 0x0D, 0x0D, 0x0D, 0x0D};
constexpr unsigned char kComp2Pos[kConventions] = {0x0B, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C};
// Overpunch: the character for 0, then the first of the run for 1 to 9.
constexpr char kPicNeg0[kConventions] = {'}', '}', 'p', '}', '}', 0x40, ' '};
// The nine characters from here on stand for 1 to 9: 'J' to 'R' in column 0, '!' to ')' in column
// 6.
constexpr char kPicNeg1[kConventions] = {'J', 'J', 'q', 'J', 'J', 'A', '!'};
// Where the positive entries are '0' and '1', a plain digit counts as a plus. In the '{' and 'A'
// columns a plain digit matches no table and the sign is left to the fallback.
constexpr char kPicPos0[kConventions] = {'0', '{', '0', '{', '{', '0', '0'};
constexpr char kPicPos1[kConventions] = {'1', 'A', '1', 'A', 'A', '1', '1'};

// Declared apart from its body because GCC does not take the format attribute on a function
// definition. With it the compiler checks the arguments against the format.
void report(char *errinfo, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void report(char *errinfo, const char *fmt, ...) {
  // The message is optional: without a buffer the result code alone tells what went wrong.
  if (!errinfo) return;
  va_list ap;
  va_start(ap, fmt);
  // A caller that passes errinfo must provide 256 bytes. Longer messages are cut and still
  // terminated.
  std::vsnprintf(errinfo, 256, fmt, ap);
  va_end(ap);
}

// The sign a convention's fallback gives an unmatched sign, or 0.
char fallback_sign(unsigned char conv) {
  // The bits above the column number choose the fallback, and plus wins when both are set. A conv
  // of 0x12 means column 2 with plus as the fallback.
  if (conv & 16) return '+';
  if (conv & 32) return '-';
  return 0;
}

// Decodes an overpunched digit: sets *sign and returns the plain digit, or
// returns the byte unchanged when it is in neither table.
char unpunch(char c, int conv, char *sign) {
  // conv must be below kConventions, which the caller checks first. The comma expression stores
  // the sign and yields the digit. In column 1, 'K' is one past 'J' and so gives '2' with a minus.
  if (c == kPicNeg0[conv]) return *sign = '-', '0';
  if (c >= kPicNeg1[conv] && c < kPicNeg1[conv] + 9) return *sign = '-', static_cast<char>('1' + (c - kPicNeg1[conv]));
  if (c == kPicPos0[conv]) return *sign = '+', '0';
  if (c >= kPicPos1[conv] && c < kPicPos1[conv] + 9) return *sign = '+', static_cast<char>('1' + (c - kPicPos1[conv]));
  // *sign keeps its value here, so the caller still sees 0 and knows that nothing matched.
  return c;
}

// sign, integer digits, ".", decimals; digits holds both parts.
XDD_CONV_RET put_text(char sign, const std::string &digits, uint32_t scale, char *dest,
                      int32_t dest_siz) {
  std::string ip, fp;
  // The last scale digits are the decimals: "12345" with scale 2 becomes "+123.45". With fewer
  // digits than scale the decimals are filled from the left, so "5" with scale 3 becomes "+0.005".
  if (digits.size() >= scale) {
    ip = digits.substr(0, digits.size() - scale);
    fp = digits.substr(digits.size() - scale);
  } else {
    fp = std::string(scale - digits.size(), '0') + digits;
  }
  std::string out(1, sign);
  out += ip;
  if (scale) out += (ip.empty() ? "0." : ".") + fp;
  // Measures the finished text with its terminator, including the 0 added for an empty integer
  // part. dest_siz must not be negative, as the cast would turn it into a huge size; NormalizeData
  // has already refused values below 1. Nothing is written to dest on failure.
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
  // Works from the declared digits, in 64 bits so that a large count cannot wrap. With 5 digits
  // and scale 2 the limit is 8, so dest_siz must be at least 9. The field's bytes may outnumber
  // the declared digits, hence the second check in put_text.
  if (static_cast<int64_t>(dest_siz) <= static_cast<int64_t>(digits) + 2 + (scale != 0)) {
    report(errinfo, "[NormalizeCobolStr] dest_siz [%d]<= (Fdigits [%u] + 2 + ((Fscale [%u] != 0)?1:0) )",
           dest_siz, digits, scale);
    return XDD_CONV_ARGSMALL;
  }
  bool sep = type == NumSignSep || type == NumSepLead || type == SignedComp2;
  // A separate sign takes one byte of size. Without this test, size - 1 would wrap for an empty
  // field and the loop below would run far past it.
  if (sep && size < 1) {
    report(errinfo, "[NormalizeCobolStr] unexpected value for sign [%02x]", 0);
    return XDD_CONV_BADSIGN;
  }
  const unsigned char *d = src + (type == NumSepLead ? 1 : 0);
  uint32_t n = sep ? size - 1 : size;
  int c = conv & 0x0F;
  // Includes the separate-sign kinds, so they too need a valid column although their sign is a
  // plain character.
  bool tables = type != NumUnsigned && type != Comp2;  // every signed display kind
  char sign = (type == NumUnsigned || type == Comp2) ? '+' : 0;
  unsigned char signbyte = 0;
  std::string text;
  // The Comp2 kinds store one digit value per byte, so 7 becomes '7'. A value of 10 becomes ':'
  // and is refused by the digit check below.
  for (uint32_t i = 0; i < n; i++)
    text += (type == SignedComp2 || type == Comp2) ? static_cast<char>(d[i] + '0') : static_cast<char>(d[i]);
  // Comes before the table lookups, which would index past their rows, and before the fallback, so
  // the fallback bits do not rescue an unknown convention.
  if (tables && c >= kConventions) {
    // No sign table for this convention: nothing to decode the sign with.
    signbyte = type == NumSepLead ? src[0]
               : type == NumSignSep || type == SignedComp2 ? src[size - 1]
               : n ? static_cast<unsigned char>(text[type == NumLeading ? 0 : n - 1]) : 0;
    report(errinfo, "[NormalizeCobolStr] unexpected value for sign [%02x]", signbyte);
    return XDD_CONV_BADSIGN;
  }
  // The byte is taken as it stands. If it is neither '+' nor '-', the sign test further down
  // applies the fallback.
  if (type == NumSignSep) signbyte = src[size - 1], sign = static_cast<char>(signbyte);
  if (type == NumSepLead) signbyte = src[0], sign = static_cast<char>(signbyte);
  if (type == SignedComp2) {
    signbyte = src[size - 1];
    if (signbyte == kComp2Neg[c]) sign = '-';
    else if (signbyte == kComp2Pos[c]) sign = '+';
  }
  // The sign shares a byte with the last digit, or with the first for NumLeading. That byte is
  // replaced by its plain digit, so "12C" in column 1 becomes "123" with a plus.
  if ((type == NumSigned || type == NumLeading) && n) {
    size_t at = type == NumSigned ? n - 1 : 0;
    signbyte = static_cast<unsigned char>(text[at]);
    text[at] = unpunch(text[at], c, &sign);
  }
  // Has to follow unpunch, since an overpunched character is not a digit until decoded. It also
  // precedes the sign test, so an undecodable sign byte that is no digit gives NOTADIGIT even when
  // a fallback is set.
  for (char ch : text)
    if (ch < '0' || ch > '9') {
      report(errinfo, "[NormalizeCobolStr] ascii value is not a digit");
      return XDD_CONV_NOTADIGIT;
    }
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
  // Two nibbles to a byte, the last one being the sign except in Comp6. Three bytes hold five
  // digits and a sign, or six digits in Comp6.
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
    // Even positions are high nibbles, so 0x12 0x34 0x5C reads as 1, 2, 3, 4, 5 and leaves C for
    // the sign.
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
    // An empty field gives nibble 0, which is in none of the sign rows, and so ends in the
    // fallback or in BADSIGN.
    unsigned s = size ? src[size - 1] & 0x0F : 0;
    int c = conv & 0x0F;
    sign = 0;
    if (c < kConventions) {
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
  // Up to eight bytes fit the 64-bit accumulator, and a size of 0 would make the sign-bit shift
  // below negative.
  if (size == 0 || size > 8) {
    report(errinfo, "[NormalizeInt] unsupported field size %u", size);
    return XDD_CONV_INVINTSIZE;
  }
  bool big = type == BinarySigned || type == BinaryUnsigned;
  bool sig = type == BinarySigned || type == NativeSigned;
  uint64_t u = 0;
  // Gathers the most significant byte first: from the front for the Binary types, from the back
  // for the Native ones. The result does not depend on the byte order of the host.
  for (uint32_t i = 0; i < size; i++) u = (u << 8) | src[big ? i : size - 1 - i];
  // Extends the sign bit over the unused high bytes: FF FE in two bytes becomes the 64-bit pattern
  // of -2. Eight-byte values need no extension, and shifting by 64 would be undefined.
  if (sig && size < 8 && (u >> (8 * size - 1)) & 1) u |= ~uint64_t{0} << (8 * size);
  char sign = sig && static_cast<int64_t>(u) < 0 ? '-' : '+';
  // Negating in unsigned arithmetic also works for the lowest 64-bit value, whose magnitude does
  // not fit int64_t.
  uint64_t mag = sign == '-' ? 0 - u : u;
  // Zeros after the sign up to Fdigits, as "%+0*d" and "+%0*u" pad.
  std::string num = std::to_string(mag);
  if (num.size() < digits) num.insert(0, digits - num.size(), '0');
  // Padding has made num at least digits long, so a longer one means the value does not fit: 12345
  // with 4 digits is refused, while 42 became "0042".
  if (num.size() > digits) {
    report(errinfo, "[NormalizeInt] converted value has more than %u digits", digits);
    return XDD_CONV_DIGITOVERFLOW;
  }
  XDD_CONV_RET r = put_text(sign, num, scale, dest, dest_siz);
  if (r) report(errinfo, "[NormalizeInt] internal destination buffer not large enough [%u]",
                static_cast<unsigned>(dest_siz));
  return r;
}

}  // namespace

extern "C" {

// Checks the arguments the helpers rely on, then picks one by type range, so the order of the type
// constants matters. dest is written when the result is XDD_CONV_NOERR and left alone otherwise.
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

// NOTADIGIT, BADSIGN and DIGITOVERFLOW have no case of their own and come out as the default code.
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
    default: return 4118;  // VXDBRET_CALLBACK_10
  }
}

VX_API char *ConvertToHex(const unsigned char *bytes, int32_t size) {
  // Four characters a byte plus the terminator have to fit int32_t.
  if (!bytes || size < 0 || size > (INT32_MAX - 1) / 4) return nullptr;
  char *out = _vxdb_stralloc(size * 4);
  if (!out) return nullptr;
  // Each call also writes a terminator, which the next one overwrites. The last lands at out[size
  // * 4], so the allocator has to provide one byte beyond the length it is asked for.
  for (int32_t i = 0; i < size; i++) std::snprintf(out + 4 * i, 5, "\\x%02x", bytes[i]);
  return out;
}

// Packs one nibble a call, high half first: 1 and then 2 give 0x12. *nibble must start at 0 and be
// kept between calls together with the cursor. The caller guarantees the room, as no end is known
// here.
VX_API void nibbleAdd(unsigned char **cursor, int32_t *nibble, uint32_t value) {
  if (!cursor || !*cursor || !nibble) return;
  // The high half overwrites the whole byte, so the buffer needs no clearing beforehand.
  if (!*nibble) {
    **cursor = static_cast<unsigned char>((value & 0x0F) << 4);
    *nibble = 1;
  } else {
    **cursor = static_cast<unsigned char>(**cursor | (value & 0x0F));
    // The cursor moves after the low half, so an odd number of nibbles leaves it on the
    // half-filled byte.
    ++*cursor;
    *nibble = 0;
  }
}

}  // extern "C"
