// The conversion of one column between a COBOL field of the record and a
// middleware value: cnvt_output (field to value), cnvt_input (value to
// field, with the overflow modes of key searches) and put_input (with the
// NULL rules). COBOL numbers and dates go through the runtime's conversion
// and date routines.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "cobexec/cvtdata.h"
#include "cobexec/xfd.h"
#include "kelmo/calendar.h"
#include "middleware/ods/odsint.h"
#include "qm/qnum.h"
#include "qm/qutil.h"

namespace ods {

namespace {

constexpr int kText = 1024;
// A number's text: its digits, sign and point, far below this; a wider
// text only costs blanks to strip for every field read.
constexpr int kNumText = 80;
// The item type given to the side of a conversion that is plain text: the target in cnvt_output,
// the source in cnvt_input.
constexpr int kAlphanum = 16;

// Describes memory that the caller keeps; nothing is copied. Clearing the structure first gives a
// defined value to the members not set here.
ArgumentDescriptor item(void *p, long size, int type, int digits, int scale) {
  ArgumentDescriptor a;
  std::memset(&a, 0, sizeof a);
  a.a_address = static_cast<unsigned char *>(p);
  a.a_size = size;
  a.a_type = static_cast<uint16_t>(type);
  a.a_digits = static_cast<uint8_t>(digits);
  a.a_scale = static_cast<int8_t>(scale);
  return a;
}

// Attribute 4 turns the scale's sign round, so a column scale of 2 is handed to the conversion as
// -2.
int signed_scale(const ColDesc &d) { return (d.attributes & 4) ? -d.scale : d.scale; }

// Integers of 1, 2, 4 or 8 bytes; 2- and 4-byte fields big-endian with
// attribute 8.
uint64_t load_uint(const unsigned char *p, int len, bool big) {
  uint64_t v = 0;
  // The bytes 01 02 read as 258 in big-endian form and as 513 otherwise. Fields of 1 and 8 bytes
  // ignore attribute 8 and take the other branch.
  if (big && (len == 2 || len == 4)) {
    for (int i = 0; i < len; ++i) v = (v << 8) | p[i];
  } else {
    for (int i = len - 1; i >= 0; --i) v = (v << 8) | p[i];
  }
  return v;
}

void store_uint(unsigned char *p, int len, bool big, uint64_t v) {
  for (int i = 0; i < len; ++i) {
    // Must use the same condition as load_uint, or a stored value would not read back. Bits of v
    // above the field's width are dropped.
    const int at = big && (len == 2 || len == 4) ? len - 1 - i : i;
    p[at] = static_cast<unsigned char>(v & 0xFF);
    v >>= 8;
  }
}

uint64_t sign_bit(int len) { return uint64_t{1} << (8 * len - 1); }

// A signed integer; in the ordered form its sign bit inverted, so that the
// field's bytes (big-endian) sort as the values do.
void store_int(unsigned char *p, int len, bool big, bool ordered, uint64_t v) {
  // With 2 bytes, -1, 0 and 1 are stored as 7FFF, 8000 and 8001, which compare correctly as
  // unsigned bytes; -32768 becomes 0000.
  store_uint(p, len, big, ordered ? v ^ sign_bit(len) : v);
}

// A length of 0 is how a NULL is expressed, and data may then be a null pointer because it is not
// touched.
void set_value(QVAL *out, int dty, const void *data, int len) {
  out->dty = static_cast<unsigned char>(dty);
  out->flg = 0;
  out->len = static_cast<unsigned short>(len);
  if (len > 0) std::memcpy(out->data, data, static_cast<std::size_t>(len));
}

}  // namespace

bool binary_reads_null(const ColDesc &d, const unsigned char *f) {
  // Applies to signed ordered binary fields only. There, zero bytes stand for the lowest value,
  // which cnvt_input refuses to store as a number; in an unsigned or plain field they are an
  // ordinary 0.
  if (d.type != 0 || d.origtype != 0 || !(d.attributes & kAttrOrdered) || (d.attributes & 2)) return false;
  for (int i = 0; i < d.rlength; ++i)
    if (f[i] != 0) return false;
  return true;
}

namespace {

void set_zero(QVAL *out) {
  const unsigned char zero = QNUM_ZERO;
  set_value(out, QDT_NUM, &zero, 1);
}

// Text without trailing blanks; NULL (or the whole field with "Empty")
// when nothing is left or the field starts with a zero byte.
void text_value(Conn *c, QVAL *out, const unsigned char *f, int len, int *empty) {
  // Of the two kinds of empty field only this one sets *empty; a field of blanks takes the path
  // below, which leaves the flag alone.
  if (len > 0 && f[0] == 0) {
    if (c->null_alpha_read == 1) {
      out->dty = QDT_CHAR;
      out->flg = 0;
      out->len = static_cast<unsigned short>(len);
      std::memset(out->data, ' ', static_cast<std::size_t>(len));
    } else {
      set_value(out, QDT_CHAR, nullptr, 0);
    }
    if (empty) *empty = 1;
    return;
  }
  int n = len;
  while (n > 0 && f[n - 1] == ' ') --n;
  // With the "Empty" setting an all-blank field comes back at full width instead of as NULL.
  if (n == 0 && c->null_alpha_read == 1) n = len;
  set_value(out, QDT_CHAR, f, n);
}

// A QNUM rounded half up to scale decimals.
int round_to(unsigned char *num, int len, int scale) {
  // One byte is a zero and no byte is a NULL, so there is nothing to round.
  if (len <= 1) return len;
  QNUMDIG d;
  const int count = QINUNPK(num, len, &d, 1);
  if (count <= 0) return len;
  // QINROUND keeps scale digits after the point.
  const int n = QINROUND(&d, count, scale);
  return QINPACK(&d, n, 1, num);
}

// Digits of a QNUM in all and before its point.
void digits_of(const unsigned char *num, int len, int *all, int *whole) {
  *all = *whole = 0;
  if (len <= 1) return;
  QNUMDIG d;
  // Zeros at both ends do not count. The digits 0,1,2,5 with exponent 3, which is 12.5, have one
  // leading zero and so give 3 digits in all and 2 before the point.
  int count = QINUNPK(num, len, &d, 1);
  while (count > 0 && d.dig[count - 1] == 0) --count;
  int lead = 0;
  while (lead < count && d.dig[lead] == 0) ++lead;
  *all = count - lead;
  *whole = d.exp - lead > 0 ? d.exp - lead : 0;
}

// Field types whose contents are characters, so that cnvt_output can strip blanks from them and
// recognise an empty field.
bool display_kind(int xtype) { return xtype >= 0 && xtype <= 5; }

}  // namespace

// Works by the column's stored form: an origtype below 100 is a middleware or binary form handled
// in the first switch, and 100 or more is a COBOL type number with 100 added. Returns 0, or 1 once
// the error is reported. *empty is only ever set to 1, so the caller clears it beforehand; the
// pointer may be null.
int cnvt_output(Conn *c, QVAL *out, const CvtInfo *cvt, const ColDesc &d, const unsigned char *f,
                int *empty) {
  const int flen = d.rlength;
  switch (d.origtype) {
    case QDT_NUM: {
      // cnvt_input fills the rest of such a field with zero bytes, so the first zero byte ends the
      // number. A field that starts with one is NULL.
      int n = 0;
      while (n < flen && f[n] != 0) ++n;
      if (n == 0 && c->null_numeric_read == 1) {
        set_zero(out);
        if (empty) *empty = 1;
      } else {
        set_value(out, QDT_NUM, f, n);
      }
      return 0;
    }
    case QDT_DATE:
      // A stored QDATE starts with its century + 100; the "0" digits that a
      // NULL leaves (and blanks or zero bytes) are no date: NULL.
      if (flen <= 0 || f[0] < 100) set_value(out, QDT_DATE, nullptr, 0);
      else set_value(out, QDT_DATE, f, flen);
      return 0;
    case QDT_UNICODE: {
      if (flen >= 2 && f[0] == 0 && f[1] == 0) {
        if (c->null_alpha_read == 1) {
          uint16_t blank = 32;
          out->dty = QDT_UNICODE;
          out->flg = 0;
          out->len = static_cast<unsigned short>(flen);
          // Copied with memcpy because the data may not be aligned for two-byte units.
          for (int i = 0; i + 1 < flen; i += 2) std::memcpy(out->data + i, &blank, 2);
        } else {
          set_value(out, QDT_UNICODE, nullptr, 0);
        }
        return 0;
      }
      // An odd last byte cannot form a unit and is left out.
      int n = flen & ~1;
      uint16_t unit;
      while (n >= 2 && (std::memcpy(&unit, f + n - 2, 2), unit == 32)) n -= 2;
      if (n == 0 && c->null_alpha_read == 1) n = flen;
      set_value(out, QDT_UNICODE, f, n);
      return 0;
    }
    case 0: {
      if (d.type != 0) {
        int n = 0;
        while (n < flen && f[n] != 0) ++n;
        set_value(out, QDT_NUM, f, n);
        return 0;
      }
      if (flen != 1 && flen != 2 && flen != 4 && flen != 8) {
        // A width that no integer has is read as NULL, not reported.
        set_value(out, QDT_NUM, nullptr, 0);
        return 0;
      }
      // Tested on the raw bytes, before the sign bit is turned back; afterwards the lowest value
      // would look like a valid number.
      if (binary_reads_null(d, f)) {
        set_value(out, QDT_NUM, nullptr, 0);
        return 0;
      }
      uint64_t u = load_uint(f, flen, (d.attributes & 8) != 0);
      // Undoes the inversion made by store_int. Unsigned fields are stored without it, even when
      // they carry the ordered attribute.
      if ((d.attributes & kAttrOrdered) && !(d.attributes & 2)) u ^= sign_bit(flen);
      unsigned char num[QNUM_BUFLEN];
      int n;
      if (d.attributes & 2) {
        n = QCVU82N(u, num);
      } else {
        // Moves the field's sign bit to the top and shifts back to spread it: for 2 bytes the
        // shift is 48, and FFFE becomes -2. Eight bytes already fill the word.
        const int shift = 64 - 8 * flen;
        const int64_t s = flen == 8 ? static_cast<int64_t>(u)
                                    : static_cast<int64_t>(u << shift) >> shift;
        n = QCVI82N(s, num);
      }
      set_value(out, QDT_NUM, num, n);
      return 0;
    }
    case QDT_CHAR:
      // Raw bytes keep their trailing blanks and zero bytes, which text_value would strip or take
      // for an empty field.
      if (d.type == QDT_RAW) set_value(out, QDT_RAW, f, flen);
      else text_value(c, out, f, flen, empty);
      return 0;
    default: break;
  }
  // A form below 100 without a case above cannot be read. From here on, origtype 109, for example,
  // means COBOL type 9.
  if (d.origtype < 100) {
    WDS149(c->cur_wds, "KELDRA", "Column: '%s', unsupported data type: %d", d.name, d.origtype);
    return 1;
  }
  const int xtype = d.origtype - 100;
  switch (d.type) {
    case QDT_RAW: set_value(out, QDT_RAW, f, flen); return 0;
    case QDT_CHAR: text_value(c, out, f, flen, empty); return 0;
    case 9: {
      int n = flen;
      while (n > 0 && f[n - 1] == ' ') --n;
      // Only trailing blanks go. A leading zero byte is kept, and null_alpha_read plays no part
      // for this type.
      set_value(out, QDT_CHAR, f, n);
      return 0;
    }
    case QDT_UNICODE: {
      ArgumentDescriptor from = item(const_cast<unsigned char *>(f), flen, xtype, d.digits, signed_scale(d));
      ArgumentDescriptor to = item(out->data, flen, 40, 0, 0);
      AconvertDataEC(&to, &from, cvt, cvt ? cvt->encoding : 0, cvt ? cvt->encoding : 0);
      out->dty = QDT_UNICODE;
      out->flg = 0;
      // The value keeps the field's full byte length; trailing blanks are not stripped as they are
      // for a stored Unicode column.
      out->len = static_cast<unsigned short>(flen);
      return 0;
    }
    case QDT_DATE: {
      ArgumentDescriptor field = item(const_cast<unsigned char *>(f), flen, xtype, d.digits, signed_scale(d));
      DateTimeRecord t;
      std::memset(&t, 0, sizeof t);
      // A field that holds no valid date reads as NULL and is noted in the debug log only; the row
      // is not refused.
      if (!A4ConvertDateTime(&field, &t, d.format, 1, -1, 0)) {
        if (c->debug >= 1 && c->log != nullptr)
          std::fprintf(c->log, "Error converting numeric '%.*s' to datetime\n", flen,
                       reinterpret_cast<const char *>(f));
        set_value(out, QDT_DATE, nullptr, 0);
        return 0;
      }
      // The middleware's date bytes: 2024-03-05 14:30:00 becomes 120, 124, 3, 5, 15, 31, 1.
      // cnvt_input takes the same offsets off again.
      unsigned char q[7] = {static_cast<unsigned char>(t.year / 100 + 100),
                            static_cast<unsigned char>(t.year % 100 + 100), t.month, t.day,
                            static_cast<unsigned char>(t.hour + 1),
                            static_cast<unsigned char>(t.minute + 1),
                            static_cast<unsigned char>(t.second + 1)};
      set_value(out, QDT_DATE, q, d.length == 7 ? 7 : 4);
      return 0;
    }
    default: break;
  }
  // Numbers: the field as text, parsed into a QNUM.
  const unsigned char *src = f;
  int slen = flen, digits = d.digits;
  if (display_kind(xtype)) {
    const char *p = reinterpret_cast<const char *>(f);
    slen = QUTSTRIP(&p, flen);
    src = reinterpret_cast<const unsigned char *>(p);
    if (slen <= 0 || src[0] == 0) {
      if (c->null_numeric_read == 1) set_zero(out);
      else set_value(out, QDT_NUM, nullptr, 0);
      if (empty) *empty = 1;
      return 0;
    }
    // The digit count follows the text left after stripping, not the column. For types 2 and 4 one
    // position is not a digit: 6 characters left give 5 digits.
    digits = slen - (xtype == 2 || xtype == 4 ? 1 : 0);
    if (digits < 1) digits = 1;
  }
  char text[kNumText + 1];
  std::memset(text, ' ', kNumText);
  text[kNumText] = '\0';
  ArgumentDescriptor from = item(const_cast<unsigned char *>(src), slen, xtype, digits, signed_scale(d));
  ArgumentDescriptor to = item(text, kNumText, kAlphanum, 0, 0);
  AconvertData(&to, &from, 1, cvt);
  const char *t = text;
  const int tlen = QUTSTRIP(&t, kNumText);
  unsigned char num[QNUM_BUFLEN];
  // -1 marks "no number" and leads to the invalid_numeric handling below, the same way as a
  // precision overflow.
  int n = tlen > 0 ? QCVS2N(tlen, t, num) : -1;
  if (n > 1) n = round_to(num, n, d.scale);
  if (n > 0) {
    int all, whole;
    digits_of(num, n, &all, &whole);
    // With 5 digits and scale 2, 123.45 passes, while 1234.5 has 4 digits before the point where 3
    // fit. A column with digits 0 is not checked.
    if (d.digits > 0 && (all > d.digits || whole > d.digits - d.scale)) {
      if (c->debug >= 1 && c->log != nullptr) std::fprintf(c->log, "Precision overflow on field %s\n", d.name);
      n = -1;
    }
  }
  if (n > 0) {
    set_value(out, QDT_NUM, num, n);
    return 0;
  }
  if (c->invalid_numeric == 2) {
    if (c->debug >= 1 && c->log != nullptr)
      std::fprintf(c->log, "Error converting field %s string '%.*s' to numeric\n", d.name, tlen, t);
    set_zero(out);
    return 0;
  }
  if (c->invalid_numeric == 1) {
    // Keeps the leading run of digits, signs and points: "12A4" reads as 12. When nothing usable
    // leads the text, the error below is reported after all.
    int k = 0;
    while (k < tlen && (std::strchr("0123456789+-.", t[k]) != nullptr)) ++k;
    n = k > 0 ? QCVS2N(k, t, num) : -1;
    if (n > 0) {
      set_value(out, QDT_NUM, num, n);
      return 0;
    }
  }
  WDS149(c->cur_wds, "KELDRA", "Error converting field %s string '%.*s' to numeric", d.name, tlen, t);
  return 1;
}

// Works by the value's type, not the column's. Returns 0 when the field is filled, -2 when the
// value does not fit a key search, and -1 or 1 once an error has been reported. Mode 255 is an
// ordinary store, where an integer out of range is an error.
int cnvt_input(Conn *c, const QVAL *v, const CvtInfo *cvt, const ColDesc &d, unsigned char *f, int mode) {
  const int flen = d.rlength;
  switch (v->dty) {
    case QDT_CHAR: {
      // A longer text cannot equal any field of this width, and cutting it would match the wrong
      // records: "ABCDE" against 3 characters gives -2 in mode 2 and "ABC" in the others.
      if (mode == 2 && v->len > flen) return -2;
      std::memset(f, ' ', static_cast<std::size_t>(flen));
      std::memcpy(f, v->data, static_cast<std::size_t>(v->len < flen ? v->len : flen));
      return 0;
    }
    case QDT_NUM: {
      if (d.type == 0 && d.origtype == 0) {
        int flag = 0;
        const bool uns = (d.attributes & 2) != 0;
        const bool big = (d.attributes & 8) != 0;
        const bool ordered = (d.attributes & kAttrOrdered) != 0;
        const int bits = 8 * flen;
        if (flen != 1 && flen != 2 && flen != 4 && flen != 8) return -2;
        // A QNUM's first byte is below 128 for a negative number.
        const bool negative = v->len > 0 && v->data[0] < QNUM_ZERO;
        if (uns) {
          const unsigned long long u = negative ? 0 : QCVN2U8(v->data, v->len, &flag);
          // Shifting by the full 64 bits is undefined, so that width gets its maximum directly.
          // Two bytes give 65535.
          const unsigned long long max = bits == 64 ? ~0ULL : (1ULL << bits) - 1;
          const bool over = !negative && (flag == 1 || u > max);
          if (!negative && !over) {
            store_uint(f, flen, big, u);
            return 0;
          }
          if (mode == 255) {
            WDS149(c->cur_wds, "KELDRA", "Column: '%s', integer overflow", d.name);
            return -1;
          }
          if (mode == 2) return -2;
          if (mode == 0 || mode == 1) {
            if (bits == 64 && negative) return -2;
            store_uint(f, flen, big, max);
            return 0;
          }
          if (mode == 4 || mode == 5) {
            // A value above the range ends the search; a negative one is raised to 0, the lowest
            // the field can hold.
            if (over) return -2;
            store_uint(f, flen, big, 0);
            return 0;
          }
          return 0;
        }
        const long long s = QCVN2I8(v->data, v->len, &flag);
        // For 2 bytes the range is -32768 to 32767, or -32767 to 32767 in an ordered field.
        const long long max = bits == 64 ? INT64_MAX : (1LL << (bits - 1)) - 1;
        // An ordered field's lowest value (its zero bytes) is its NULL.
        const long long min = (bits == 64 ? INT64_MIN : -(1LL << (bits - 1))) + (ordered ? 1 : 0);
        // The conversion's flag says only that the number did not fit in 64 bits; its sign tells
        // on which side.
        const bool high = (flag == 1 && !negative) || s > max;
        const bool low = (flag == 1 && negative) || s < min;
        if (!high && !low) {
          store_int(f, flen, big, ordered, static_cast<uint64_t>(s));
          return 0;
        }
        if (mode == 255) {
          WDS149(c->cur_wds, "KELDRA", "Column: '%s', integer overflow", d.name);
          return -1;
        }
        if (mode == 2) return -2;
        if (mode == 0 || mode == 1) {
          // These modes lower a value above the range to the maximum, so 40000 becomes 32767 in 2
          // bytes, and give up on one below it.
          if (low) return -2;
          store_int(f, flen, big, ordered, static_cast<uint64_t>(max));
          return 0;
        }
        if (mode == 4 || mode == 5) {
          // The mirror case: -40000 is raised to -32768, or to -32767 in an ordered field, where
          // one lower would read as NULL.
          if (high) return -2;
          store_int(f, flen, big, ordered, static_cast<uint64_t>(min));
          return 0;
        }
        return 0;
      }
      if (d.type == QDT_NUM && d.origtype < 100) {
        if (v->len > flen) {
          WDS149(c->cur_wds, "KELDRA", "Column: '%s', numeric overflow", d.name);
          return -1;
        }
        std::memcpy(f, v->data, v->len);
        // The zero bytes tell cnvt_output where the number ends and wipe out what the field held
        // before.
        std::memset(f + v->len, 0, static_cast<std::size_t>(flen - v->len));
        return 0;
      }
      char text[kText + 2];
      const int n = QCVN2S(v->data, v->len, text, kText, 0);
      // A failed conversion to text is passed on as an empty source, never with a negative length.
      ArgumentDescriptor from = item(text, n > 0 ? n : 0, kAlphanum, 0, 0);
      ArgumentDescriptor to = item(f, flen, d.origtype - 100, d.digits, signed_scale(d));
      AconvertData(&to, &from, 1, cvt);
      return 0;
    }
    case QDT_DATE: {
      if (d.origtype < 100) {
        std::memcpy(f, v->data, static_cast<std::size_t>(v->len < flen ? v->len : flen));
        return 0;
      }
      DateTimeRecord t;
      std::memset(&t, 0, sizeof t);
      // The value's bytes follow its header (QVAL declares only the first
      // four).
      const unsigned char *q = reinterpret_cast<const unsigned char *>(v) + QVAL_HDR;
      // Example: the bytes 120 and 124 give 12000 + 124 - 10100 = 2024. A shorter value leaves the
      // record all zero.
      if (v->len >= 4) {
        t.year = static_cast<short>(q[0] * 100 + q[1] - 10100);
        t.month = q[2];
        t.day = q[3];
      }
      // A four-byte date has no time, and the cleared record then stands for midnight.
      if (v->len >= 7) {
        t.hour = static_cast<unsigned char>(q[4] - 1);
        t.minute = static_cast<unsigned char>(q[5] - 1);
        t.second = static_cast<unsigned char>(q[6] - 1);
      }
      // A date column's C_SCALE is its date kind, not a decimal scale: the
      // date's digits are written into the field as an integer.
      ArgumentDescriptor field = item(f, flen, d.origtype - 100, d.digits, 0);
      if (!A4ConvertDateTime(&field, &t, d.format, 2, -1, 0)) {
        WDS149(c->cur_wds, "KELDRA", "Error converting '%s' to datetime", d.name);
        return 1;
      }
      return 0;
    }
    case QDT_UNICODE: {
      if (mode == 2 && v->len > flen) return -2;
      const uint16_t blank = 32;
      for (int i = 0; i + 1 < flen; i += 2) std::memcpy(f + i, &blank, 2);
      std::memcpy(f, v->data, static_cast<std::size_t>(v->len < flen ? v->len : flen));
      return 0;
    }
    case QDT_RAW:
      std::memcpy(f, v->data, static_cast<std::size_t>(v->len < flen ? v->len : flen));
      return 0;
    default:
      WDS149(c->cur_wds, "KELDRA", "Column: '%s', unsupported data type: %d", d.name, v->dty);
      return 1;
  }
}

int put_input(Conn *c, const QVAL *v, const ColDesc &d, const CvtInfo *cvt, unsigned char *f) {
  // A length of 0 marks a NULL. Any other value is stored in mode 255, and each kind of failure
  // from cnvt_input becomes 1 for the caller.
  if (v->len != 0) {
    log_conversion(c, "INS/UPD PRECNVT", v, d, nullptr);
    if (cnvt_input(c, v, cvt, d, f, 255) != 0) return 1;
    if (c->debug > 0 && c->log != nullptr) {
      std::fprintf(c->log, "INS/UPD POSTCNVT\n");
      QUTDUMP(c->log, f, d.rlength);
    }
    return 0;
  }
  log_conversion(c, "INS/UPD3 NULL", v, d, nullptr);
  const int flen = d.rlength;
  if (d.type == QDT_CHAR) {
    // text_value reads either filling back as empty: zero bytes by the first byte, blanks by
    // stripping them.
    std::memset(f, c->null_alpha_write == 1 ? 0 : ' ', static_cast<std::size_t>(flen));
  } else if (d.type == 0 || d.type == QDT_NUM) {
    if (d.origtype < 100) {
      // Zero bytes: in an ordered binary field its lowest value, which
      // reads as NULL (the plain form reads them as 0).
      std::memset(f, 0, static_cast<std::size_t>(flen));
    } else if (c->null_numeric_write == 2) {
      // A ready-made numeric 0, header and one data byte, sent through cnvt_input so that the
      // field gets a zero in its own COBOL form.
      unsigned char zero[QVAL_HDR + 4] = {QDT_NUM, 0, 1, 0, QNUM_ZERO};
      QVAL z;
      std::memcpy(&z, zero, sizeof z);
      // Set through the member so that the length does not depend on the byte order of the array
      // above.
      z.len = 1;
      return cnvt_input(c, &z, cvt, d, f, 255) == 0 ? 0 : 1;
    } else {
      // In the character-based number types both fillings read back as empty in cnvt_output.
      std::memset(f, c->null_numeric_write == 1 ? 0 : ' ', static_cast<std::size_t>(flen));
    }
  } else if (d.type == QDT_DATE) {
    // The character '0' is 48, below the 100 that a stored date's first byte needs, so cnvt_output
    // reads the field back as NULL.
    std::memset(f, '0', static_cast<std::size_t>(flen));
  } else {
    std::memset(f, ' ', static_cast<std::size_t>(flen));
  }
  return 0;
}

}  // namespace ods
