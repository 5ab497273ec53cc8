// The field callbacks of the SQL view: stored COBOL values converted to
// the SQL form the record API asks for and back, NULL tests through null
// indicators, conditions and conversion-error actions, defaults, LOBs, and
// the one converted value each record keeps.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "internal/vxlocal.h"
#include "vexel/sqllink/vxsqlint.h"
#include "vexel/vxcrun.h"
#include "vexel/vxdbdate.h"
#include "vexel/vxdbrecd.h"

namespace {

using namespace vxsql;

// The size assumed for every msg buffer: the formatting below may fill 256 bytes including the
// terminator, so a caller of sqlize must not pass a smaller one.
constexpr size_t kMsg = 256;

// The record API's string descriptors: only the bytes and their length
// are used here.
struct StrBuf {
  // Borrowed from the caller and never freed here. It may be null: lobset then stores length zero
  // bytes.
  const void *buffer;
  int32_t length;
};

// A null msg means the caller wants no text. Formats without a conversion may be passed too, since
// printf ignores surplus arguments.
void say(char *msg, const char *fmt, unsigned v = 0) {
  if (msg) std::snprintf(msg, kMsg, fmt, v);
}

// Narrows the date and time functions' return codes to conversion errors. It is called only for a
// non-zero code; even 0 would come back as XDD_CONV_INTERNAL, so success must be tested before.
XDD_CONV_RET date_error(VXDBRET r) {
  switch (r) {
    case 4028: return XDD_CONV_INVDATETIMEFORMAT;
    case 4029: return XDD_CONV_INVDATE;
    case 4030: return XDD_CONV_INVDAY;
    case 4031: return XDD_CONV_INVMONTH;
    case 4032: return XDD_CONV_INVYEAR;
    case 4034: return XDD_CONV_INVHOUR;
    case 4035: return XDD_CONV_INVMINUTE;
    case 4036: return XDD_CONV_INVSECOND;
    case 4054: return XDD_CONV_NOTSUPPORTED;
    default: return XDD_CONV_INTERNAL;
  }
}

// A column's value as text for the format parsers: an Alphanum field's
// bytes, any other kind normalized ("+digits") without its sign.
XDD_CONV_RET as_text(const FIELDINFO *fi, const unsigned char *src, unsigned char sign, char *out, size_t room,
                     char *msg) {
  if (fi->type == Alphanum) {
    // One byte of room is kept for the terminator; a field of 80 bytes with room 64 is cut to 63.
    size_t n = fi->size < room - 1 ? fi->size : room - 1;
    std::memcpy(out, src, n);
    out[n] = 0;
    return XDD_CONV_NOERR;
  }
  char norm[64];
  char info[kMsg] = {0};
  XDD_CONV_RET r = NormalizeData(src, norm, sizeof norm, fi->type, fi->size, fi->digits, fi->scale, sign, info);
  if (r) {
    if (msg) std::snprintf(msg, kMsg, "%s", info);
    return r;
  }
  // The first character of the normalized text is the sign, which the date and time formats have
  // no place for: "+20240131" becomes "20240131". An empty result stays empty instead of being
  // read past its terminator.
  std::snprintf(out, room, "%s", norm[0] ? norm + 1 : norm);
  return XDD_CONV_NOERR;
}

// Copies the low 4 or all 8 bytes of v. Any other width, or a buffer that is too small, writes
// nothing and reports nothing, so to_integer checks the size first.
void put_uint(void *dst, int32_t dstsize, uint64_t v, int32_t width) {
  if (width == 4 && dstsize >= 4) {
    uint32_t w = static_cast<uint32_t>(v);
    std::memcpy(dst, &w, 4);
  } else if (width == 8 && dstsize >= 8) {
    std::memcpy(dst, &v, 8);
  }
}

// A binary or native integer widened into width bytes (host order).
XDD_CONV_RET integer(const FIELDINFO *fi, const unsigned char *src, void *dst, int32_t dstsize, int32_t width,
                     bool reversed, bool sign_fill, char *msg) {
  (void)msg;
  const int32_t n = fi->size;
  // A stored integer wider than the target is refused rather than cut, even if its value would
  // fit.
  if (n > width) return XDD_CONV_NOTSUPPORTED;
  if (dstsize < width) return XDD_CONV_ARGSMALL;
  unsigned char out[8] = {0};
  // The byte that carries the sign bit: the first one when the field is stored high byte first,
  // otherwise the last.
  unsigned char top = reversed ? src[0] : src[n - 1];
  for (int32_t i = 0; i < n; i++) out[i] = reversed ? src[n - 1 - i] : src[i];
  // Copies the sign into the added bytes. A signed big-endian FF FE becomes FE FF, then FF FF
  // fills it to 4 bytes, which is -2; with sign_fill false the fill is 00 and the result is 65534.
  const unsigned char fill = sign_fill && (top & 0x80) ? 0xFF : 0x00;
  for (int32_t i = n; i < width; i++) out[i] = fill;
  std::memcpy(dst, out, static_cast<size_t>(width));
  return XDD_CONV_NOERR;
}

XDD_CONV_RET to_integer(FIELDINFO *fi, const unsigned char *src, void *dst, int32_t dstsize, int32_t width,
                        unsigned char sign, char *msg, unsigned char tmap_ver) {
  const uint16_t k = fi->type;
  // The range test relies on the order of the type codes: the kinds from NumUnsigned to Comp6 are
  // decoded digit by digit through Cobol2Integer, and only for tmap_ver 1. The binary and native
  // kinds below have no such condition.
  if (k >= NumUnsigned && k <= Comp6) {
    if (tmap_ver != 1) {
      say(msg, "{OnFieldGetAS} invalid field type %u for t_bigint metatype", k);
      return XDD_CONV_INVTYPE;
    }
    int64_t v = 0;
    XDD_CONV_RET r = Cobol2Integer(src, fi, sign, &v, msg);
    if (r) return r;
    if (dstsize < width) return XDD_CONV_ARGSMALL;
    put_uint(dst, dstsize, static_cast<uint64_t>(v), width);
    return XDD_CONV_NOERR;
  }
  switch (k) {
    case BinarySigned: return integer(fi, src, dst, dstsize, width, true, true, msg);
    case BinaryUnsigned: return integer(fi, src, dst, dstsize, width, true, false, msg);
    case NativeSigned: return integer(fi, src, dst, dstsize, width, false, true, msg);
    case NativeUnsigned: return integer(fi, src, dst, dstsize, width, false, false, msg);
    default:
      say(msg, "{OnFieldGetAS} invalid field type %u for t_bigint metatype", k);
      return XDD_CONV_INVTYPE;
  }
}

// Accepts a handle only when both its field and its record are set. The callbacks count on this
// when they use d->field and d->pRecord without testing them again.
pVXDBDATA data_of(VXHANDLE h) {
  auto *d = static_cast<pVXDBDATA>(h);
  return d && d->field && d->pRecord ? d : nullptr;
}

// Null when the record has no table or the table has no info, so callers test the result before
// reading state or tmap_ver.
TABLEINFO *tinfo_of(pVXDBDATA d) { return d->pRecord && d->pRecord->pTable ? tableinfo(d->pRecord->pTable) : nullptr; }
RECORD_INFO *rinfo_of(pVXDBDATA d) { return d->pRecord ? static_cast<RECORD_INFO *>(d->pRecord->localTag) : nullptr; }
// A virtual column has no field data of its own: it is read out of the record buffer, and
// OnFieldSetAs refuses to write it.
bool is_virtual(pVXDBDATA d) { return d->field->virt_info != nullptr; }

// A virtual column's condition on the raw record: 1 true, 0 false, -1
// when it does not parse or cannot be evaluated. Parsed at first use.
int32_t condition_holds(pVXDBDATA d, const FIELDINFO *fi, const TABLEINFO *ti) {
  auto *vc = static_cast<vxsql::VirtCond *>(d->field->virt_info);
  pVXDBRECORD r = d->pRecord;
  // A virtual column without a condition belongs to every record.
  if (!fi->condition || !*fi->condition) return 1;
  if (!vc->vi.cond_tree) {
    // A condition that failed to parse once is not parsed again for each record; the answer stays
    // -1.
    if (vc->failed) return -1;
    const int32_t reclen = ti && ti->maxreclen > 0 ? ti->maxreclen : r->recbuf_size;
    // The condition is parsed against a schema that sees the record as one byte array. Schema and
    // names are kept in vc because the evaluation of the tree needs the same schema later.
    vxsql::raw_record_schema(reclen, vc->schema, vc->names);
    int32_t kind = 0;
    // The length passed includes the terminating zero.
    vc->vi.cond_tree = cndxparse(reinterpret_cast<const ConvMap *>(vc->schema), vc->names, fi->condition,
                                 static_cast<int32_t>(std::strlen(fi->condition)) + 1, &kind);
    if (!vc->vi.cond_tree) {
      vc->failed = true;
      return -1;
    }
  }
  if (!r->recbuf) return -1;
  const int32_t v = cndxeval(static_cast<pTREE>(vc->vi.cond_tree), r->recbuf,
                             reinterpret_cast<const ConvMap *>(vc->schema), r->recbuf_len, r->recbuf_len);
  // Bit 0x8000 of the result reports a failed evaluation and must be tested before the truth
  // value, which would otherwise count it as true.
  if (v & 0x8000) return -1;
  return (v & 0xFFFF) ? 1 : 0;
}

// Where a column's stored bytes are: its field data, or for a virtual
// column the record buffer at the column's offset.
const unsigned char *stored(pVXDBDATA d, const FIELDINFO *fi) {
  if (!is_virtual(d)) return d->fdata;
  pVXDBRECORD r = d->pRecord;
  // A column that reaches beyond the record buffer has no bytes to read; convert turns the null
  // into VXDBRET_CALLBACK_5.
  if (!r->recbuf || fi->offset + fi->size > r->recbuf_size) return nullptr;
  return r->recbuf + fi->offset;
}

// True only if a default exists and has exactly the field's length, so a shorter default never
// matches by its beginning. A null src gives false.
bool equals_default(const FIELDINFO *fi, const unsigned char *src) {
  return src && fi->defaul && fi->deflen == fi->size && std::memcmp(src, fi->defaul, fi->size) == 0;
}

// Copies a converted value, bounded by the value's and the buffer's
// sizes; a string keeps its terminator.
void copy_value(void *dst, int32_t dstsize, const unsigned char *src, int32_t len, VXDB_FIELD_METATYPE rtype) {
  if (!dst || dstsize <= 0) return;
  if (rtype == t_string) {
    // len does not count the terminator. A string of 6 characters copied into 4 bytes keeps 3 of
    // them and the zero.
    int32_t n = len < dstsize - 1 ? len : dstsize - 1;
    std::memcpy(dst, src, static_cast<size_t>(n));
    static_cast<char *>(dst)[n] = 0;
    return;
  }
  std::memcpy(dst, src, static_cast<size_t>(len < dstsize ? len : dstsize));
}

// Converts into buffer (size bytes) and keeps the value in the record's
// cache; *outlen (may be null) gets the value's length.
VXDBRET convert(pVXDBDATA d, FIELDINFO *fi, void *buffer, int32_t *size, VXDB_FIELD_METATYPE rtype, char *msg,
                XDD_CONV_RET *raw, int32_t *outlen = nullptr) {
  TABLEINFO *ti = tinfo_of(d);
  RECORD_INFO *ri = rinfo_of(d);
  const unsigned char *src = stored(d, fi);
  if (raw) *raw = XDD_CONV_NOERR;
  if (!src) return VXDBRET_CALLBACK_5;
  // A missing or negative size counts as no room at all.
  const int32_t cap = size && *size >= 0 ? *size : 0;
  // The cached value is good only for the same offset and the same metatype. A caller that passes
  // the cache itself as buffer wants it filled anew, so it must not be answered from it.
  if (ri && ri->convoffset == fi->offset && ri->convtype == rtype && buffer != ri->convfield) {
    copy_value(buffer, cap, ri->convfield, ri->convlen, rtype);
    if (outlen) *outlen = ri->convlen;
    return VXDBRET_OK;
  }
  int32_t len = 0;
  // The sign convention comes from the table and the column's own on_sign bits are added to it.
  const unsigned char sign = static_cast<unsigned char>(sign_of(fi, ti) | fi->on_sign);
  XDD_CONV_RET e = sqlize(fi, src, buffer, cap, &len, rtype, sign, msg, ti ? ti->tmap_ver : 0);
  if (e) {
    if (raw) *raw = e;
    // With no source and nulls 0, the only repair possible here is the column's substitute value
    // (on_error 4). The actions that turn an error into NULL are left to OnFieldIsNull.
    e = sqlFixError(e, fi, rtype, nullptr, buffer, 0);
    if (e) return MapError(e);
    len = rtype == t_string ? static_cast<int32_t>(strnlen(static_cast<char *>(buffer), static_cast<size_t>(cap))) : cap;
  }
  if (ri && buffer != ri->convfield && ri->convfield) {
    // A string is kept with its terminator, which its length does not count.
    const int32_t keep = rtype == t_string ? len + 1 : len;
    // A value too large for the cache is simply not kept; the earlier entry stays valid because
    // its offset and type are not touched either.
    if (keep <= ri->convsize) {
      std::memcpy(ri->convfield, buffer, static_cast<size_t>(keep));
      ri->convlen = len;
      ri->convtype = rtype;
      ri->convoffset = fi->offset;
    }
  }
  // The caller's size stays: the record API takes an unchanged size as
  // a whole value.
  if (outlen) *outlen = len;
  return VXDBRET_OK;
}

// Must follow every change of a field's bytes, or the next convert would return the value from
// before it. No column lies at offset -1, so the entry cannot be found.
void invalidate(pVXDBDATA d) {
  if (RECORD_INFO *ri = rinfo_of(d)) ri->convoffset = -1;
}

// The indicator column's field number, looked up by name once.
int32_t indicator(pVXDBRECORD rec, FIELDINFO *fi) {
  // A negative number means not looked up yet. A failed lookup stays negative too and is tried
  // again at the next call.
  if (fi->null_ind_fldnum < 0) fi->null_ind_fldnum = vxdbGetFieldNumber(rec->pTable, fi->null_indicator);
  return fi->null_ind_fldnum;
}

// The kinds that cannot hold a minus sign; OnFieldSetAs rejects negative numbers for them.
bool unsigned_kind(uint16_t k) {
  return k == NumUnsigned || k == Comp2 || k == Comp3 || k == Comp6 || k == BinaryUnsigned || k == NativeUnsigned;
}

// A formatted date or time stored in the column's own form.
VXDBRET store_text(FIELDINFO *fi, TABLEINFO *ti, unsigned char *dst, const char *text) {
  if (fi->type == Alphanum) {
    // Text shorter than the field is padded with blanks on the right, longer text is cut.
    size_t n = std::strlen(text);
    std::memset(dst, ' ', fi->size);
    std::memcpy(dst, text, n < fi->size ? n : fi->size);
    return VXDBRET_OK;
  }
  return Cobolize(text, dst, fi->type, fi->size, fi->digits, fi->scale, sign_of(fi, ti));
}

}  // namespace

namespace vxsql {

// Describes a whole record as a single VX_ARRAY field named rec, for conditions that address bytes
// by position. Both buffers must have the sizes kRawSchemaSize and kRawNamesSize, since they are
// cleared in full. A length of zero or less is taken as 1.
void raw_record_schema(int32_t reclen, unsigned char *schema, unsigned char *names) {
  std::memset(schema, 0, kRawSchemaSize);
  ConvMap m{0, 1, 0, 32, static_cast<VRLEN>(kRawSchemaSize), 1, 1};
  ConvBlk2 b{static_cast<UCOUNT>(reclen > 0 ? reclen : 1), VX_ARRAY, 0, 0};
  std::memcpy(schema, &m, sizeof m);
  std::memcpy(schema + sizeof m, &b, sizeof b);
  static const char kName[] = "rec";
  std::memset(names, 0, kRawNamesSize);
  // The length byte counts itself, the three letters and the terminator: 4 + 1 = 5.
  names[0] = static_cast<unsigned char>(sizeof kName + 1);
  std::memcpy(names + 1, kName, sizeof kName);
}

}  // namespace vxsql

extern "C" {

VX_API XDD_CONV_RET sqlize(FIELDINFO *fi, const unsigned char *src, void *dst, int32_t dstsize, int32_t *dstlen,
                           VXDB_FIELD_METATYPE rtype, unsigned char sign, char *msg, unsigned char tmap_ver) {
  // Text and length are cleared first, so after an error the caller never sees those of an earlier
  // call.
  if (msg) msg[0] = 0;
  if (dstlen) *dstlen = 0;
  if (!fi || !src || !dst) return XDD_CONV_INTERNAL;
  auto len = [&](int32_t n) {
    if (dstlen) *dstlen = n;
  };
  const uint16_t k = fi->type;
  switch (rtype) {
    case t_bool: {
      if (dstsize < 1) return XDD_CONV_ARGSMALL;
      unsigned char v;
      // The whole field is compared with the column's true and false patterns. Bytes that match
      // neither are an error, not false; if both patterns are equal, true wins.
      if (fi->truebuf && std::memcmp(src, fi->truebuf, fi->size) == 0) {
        v = 1;
      } else if (fi->falsebuf && std::memcmp(src, fi->falsebuf, fi->size) == 0) {
        v = 0;
      } else {
        say(msg, "{OnFieldGetAS} invalid field type %u for t_bool metatype", k);
        return XDD_CONV_INVBOOL;
      }
      // The answer is one byte, but up to 4 are cleared so that a caller reading an integer gets 0
      // or 1.
      std::memset(dst, 0, static_cast<size_t>(dstsize < 4 ? dstsize : 4));
      *static_cast<unsigned char *>(dst) = v;
      len(1);
      return XDD_CONV_NOERR;
    }
    case t_signed:
    case t_unsigned: {
      // Dates and times travel as packed 4-byte values under the integer metatypes, so they are
      // sorted out before any plain integer conversion.
      if (fi->doda_ftype == VX_TIME_MS || fi->doda_ftype == VX_DATE) {
        if (dstsize < 4) return XDD_CONV_ARGSMALL;
        VXDBRET r;
        uint32_t v = 0;
        if (fi->doda_ftype == VX_TIME_MS && k == BT_Time) {
          VXTIMEMS t{};
          // The bytes are hundredths, seconds, minutes and hours in that order. 25 hundredths
          // become 250 milliseconds.
          r = vxdbTimePackMsec(&t, src[3], src[2], src[1], src[0] * 10);
          if (r) say(msg, "{vxdbTimePackMsec} failed");
          std::memcpy(&v, &t, sizeof v < sizeof t ? sizeof v : sizeof t);
        } else if (fi->doda_ftype == VX_DATE && k == BT_Date) {
          VXDATE dt{};
          // The bytes are day, month, then the year with its low byte first: E8 07 is 0x07E8, the
          // year 2024.
          r = vxdbDatePack(&dt, src[2] | (src[3] << 8), src[1], src[0]);
          if (r) say(msg, "{vxdbDatePack} failed");
          std::memcpy(&v, &dt, sizeof v < sizeof dt ? sizeof v : sizeof dt);
        } else {
          char text[64];
          // Every other kind of storage is read as text and parsed with the column's format; a
          // null format is passed as an empty one.
          if (XDD_CONV_RET e = as_text(fi, src, sign, text, sizeof text, msg)) return e;
          const char *fmt = fi->format ? fi->format : "";
          if (fi->doda_ftype == VX_TIME_MS) {
            VXTIMEMS t{};
            r = vxdbStringFormatToTimeMsec(text, fmt, &t);
            if (r && msg) std::snprintf(msg, kMsg, "{vxdbStringFormatToTime} invalid time %s using format %s", text, fmt);
            std::memcpy(&v, &t, sizeof v < sizeof t ? sizeof v : sizeof t);
          } else {
            VXDATE dt{};
            r = vxdbStringFormatToDate(text, fmt, &dt, static_cast<VXDATE>(fi->jbase));
            if (r && msg) std::snprintf(msg, kMsg, "{vxdbStringFormatToDate} invalid date %s using format %s", text, fmt);
            std::memcpy(&v, &dt, sizeof v < sizeof dt ? sizeof v : sizeof dt);
          }
        }
        // One test for all the branches above; nothing is written to dst unless the value was
        // packed successfully.
        if (r) return date_error(r);
        std::memcpy(dst, &v, 4);
        len(4);
        return XDD_CONV_NOERR;
      }
      if (fi->doda_ftype == VX_TIME) {
        say(msg, "{OnFieldGetAS} invalid field type %u for t_signed/t_unsigned metatype", k);
        return XDD_CONV_INVTYPE;
      }
      XDD_CONV_RET e = to_integer(fi, src, dst, dstsize, 4, sign, msg, tmap_ver);
      if (!e) len(4);
      return e;
    }
    case t_bigint:
    case t_ubigint: {
      XDD_CONV_RET e = to_integer(fi, src, dst, dstsize, 8, sign, msg, tmap_ver);
      if (!e) len(8);
      return e;
    }
    case t_float: {
      if (dstsize < 8) return XDD_CONV_ARGSMALL;
      double v = 0;
      if (fi->doda_ftype == VX_TIMES_MS) {
        char text[64];
        if (XDD_CONV_RET e = as_text(fi, src, sign, text, sizeof text, msg)) return e;
        const char *fmt = fi->format ? fi->format : "";
        VXDATETIME dt{};
        VXDBRET r = vxdbStringFormatToDateTime(text, fmt, &dt, static_cast<VXDATE>(fi->jbase));
        if (r) {
          if (msg) std::snprintf(msg, kMsg, "{vxdbStringFormatToDateTime} invalid date %s using format %s", text, fmt);
          return date_error(r);
        }
        // For VX_TIMES_MS the eight bytes handed out are the packed date and time itself, carried
        // in the place of a double, not a number that can be calculated with. OnFieldSetAs unpacks
        // them the same way.
        std::memcpy(&v, &dt, sizeof v < sizeof dt ? sizeof v : sizeof dt);
      } else if (k == Float && fi->size == 8) {
        std::memcpy(&v, src, 8);
      } else if (k == Float && fi->size == 4) {
        float f;
        std::memcpy(&f, src, 4);
        v = f;
      } else {
        say(msg, "{OnFieldGetAS} invalid field type %u for t_float metatype", k);
        return XDD_CONV_INVTYPE;
      }
      std::memcpy(dst, &v, 8);
      len(8);
      return XDD_CONV_NOERR;
    }
    case t_string: {
      if (dstsize < 1) return XDD_CONV_ARGSMALL;
      int32_t from = 0;
      // Right-justified text loses its leading blanks: "   AB" gives "AB" with length 2, and a
      // field of blanks gives the empty string. Trailing blanks are kept for every kind.
      if (k == JustAN)
        while (from < fi->size && src[from] == ' ') from++;
      int32_t n = fi->size - from;
      if (n > dstsize - 1) n = dstsize - 1;
      std::memcpy(dst, src + from, static_cast<size_t>(n));
      static_cast<char *>(dst)[n] = 0;
      len(n);
      return XDD_CONV_NOERR;
    }
    case t_number: {
      // Covers the digit, binary and native kinds as one range of type codes, so it depends on
      // their order.
      if (k < NumUnsigned || k > NativeUnsigned) {
        say(msg, "{OnFieldGetAS} invalid field type %u for t_number metatype", k);
        return XDD_CONV_INVTYPE;
      }
      if (dstsize < static_cast<int32_t>(sizeof(VXNUMBER))) return XDD_CONV_ARGSMALL;
      XDD_CONV_RET e = Cobol2Number(src, fi, sign, static_cast<pVXNUMBER>(dst), msg);
      if (!e) len(static_cast<int32_t>(sizeof(VXNUMBER)));
      return e;
    }
    case t_UTF16: {
      if (fi->strenc == 4 || fi->strenc == 5) {
        // Only whole 2-byte units are converted; an odd last byte is dropped, both for the field
        // and for a buffer of odd size.
        int32_t n = fi->size & ~1;
        if (n > dstsize) n = dstsize & ~1;
        auto *out = static_cast<unsigned char *>(dst);
        for (int32_t i = 0; i + 1 < n + 1 && i < n; i += 2) {
          // Swaps the bytes of each unit, so the stored 00 41 becomes 41 00.
          out[i] = src[i + 1];
          out[i + 1] = src[i];
        }
        len(n);
        return XDD_CONV_NOERR;
      }
      say(msg, fi->strenc == 2 ? "{OnFieldGetAS} Unicode support is not turned on"
                               : "{OnFieldGetAS} unsupported string charset in Unicode conversion");
      return XDD_CONV_INVTYPE;
    }
    default: say(msg, "{OnFieldGetAS} unexpected metatype"); return XDD_CONV_INVTYPE;
  }
}

// Decides whether a failed conversion can still count as success. With on_error 4 the column's
// substitute text is converted into dst. With on_error 1, or 2 when the bytes equal the default,
// the error is dropped without writing dst, but only if the caller passes nulls. Otherwise the
// original error comes back.
VX_API XDD_CONV_RET sqlFixError(XDD_CONV_RET errcode, FIELDINFO *fi, VXDB_FIELD_METATYPE rtype,
                                const unsigned char *src, void *dst, int32_t nulls) {
  if (!fi) return errcode;
  if (fi->on_error == 4 && fi->errorSQLValue && dst) {
    const char *v = fi->errorSQLValue;
    // The strto functions set errno on a range error but do not clear it on success, so an old
    // value would look like a failure.
    errno = 0;
    switch (rtype) {
      case t_bool:
        if (!strcasecmp(v, "TRUE") || !strcasecmp(v, "YES") || !strcmp(v, "1")) {
          *static_cast<unsigned char *>(dst) = 1;
          return XDD_CONV_NOERR;
        }
        if (!strcasecmp(v, "FALSE") || !strcasecmp(v, "NO") || !strcmp(v, "0")) {
          *static_cast<unsigned char *>(dst) = 0;
          return XDD_CONV_NOERR;
        }
        // A substitute that is neither of the accepted words leaves the original error standing.
        return errcode;
      case t_signed:
      case t_unsigned: {
        long x = std::strtol(v, nullptr, 10);
        if (errno) return errcode;
        int32_t w = static_cast<int32_t>(x);
        std::memcpy(dst, &w, 4);
        return XDD_CONV_NOERR;
      }
      case t_float: {
        double x = std::strtod(v, nullptr);
        if (errno) return errcode;
        std::memcpy(dst, &x, 8);
        return XDD_CONV_NOERR;
      }
      case t_bigint: {
        long long x = std::strtoll(v, nullptr, 10);
        if (errno) return errcode;
        std::memcpy(dst, &x, 8);
        return XDD_CONV_NOERR;
      }
      case t_ubigint: {
        unsigned long long x = std::strtoull(v, nullptr, 10);
        if (errno) return errcode;
        std::memcpy(dst, &x, 8);
        return XDD_CONV_NOERR;
      }
      case t_number:
        return vxdbStringToNumber(v, static_cast<pVXNUMBER>(dst)) == VXDBRET_OK ? XDD_CONV_NOERR : errcode;
      default: return errcode;
    }
  }
  if (fi->on_error == 1 && nulls) return XDD_CONV_NOERR;
  if (fi->on_error == 2 && nulls && equals_default(fi, src)) return XDD_CONV_NOERR;
  return errcode;
}

VX_API VXDBRET OnFieldGetType(VXHANDLE field, void *buffer, int32_t *size, VXDB_FIELD_METATYPE rtype) {
  (void)size, (void)rtype;
  auto *f = kind_of(field) == VXDB_FIELD_HANDLE ? static_cast<pVXDBFIELD>(field) : nullptr;
  if (!f || !buffer) return VXDBRET_NULARG;
  FIELDINFO *fi = fieldinfo(f);
  TABLEINFO *ti = tableinfo(f->pTable);
  // In table state 1 the type comes from the record definition, otherwise from the column's SQL
  // description. A field without info reports 0.
  int32_t v = !fi ? 0 : ti && ti->state == 1 && f->dodaptr ? f->dodaptr->ftype : fi->doda_ftype;
  std::memcpy(buffer, &v, 4);
  return VXDBRET_OK;
}

VX_API VXDBRET OnFieldGetLength(VXHANDLE field, void *buffer, int32_t *size, VXDB_FIELD_METATYPE rtype) {
  (void)size, (void)rtype;
  auto *f = kind_of(field) == VXDB_FIELD_HANDLE ? static_cast<pVXDBFIELD>(field) : nullptr;
  if (!f || !buffer) return VXDBRET_NULARG;
  TABLEINFO *ti = tableinfo(f->pTable);
  // In table state 1 the callbacks answer OK and leave the buffer as it is, so the value the
  // caller put there stands.
  if (ti && ti->state == 1) return VXDBRET_OK;
  FIELDINFO *fi = fieldinfo(f);
  int32_t v = fi ? fi->doda_flen : -1;
  std::memcpy(buffer, &v, 4);
  return VXDBRET_OK;
}

// Differs from OnFieldGetLength for LOB columns (dbtype 4 or 5) with a size column: there the
// length is that of this record, not the declared one.
VX_API VXDBRET OnFieldGetDataLen(VXHANDLE data, void *buffer, int32_t *size, VXDB_FIELD_METATYPE rtype) {
  (void)size, (void)rtype;
  pVXDBDATA d = data_of(data);
  if (!d || !buffer) return VXDBRET_NULARG;
  TABLEINFO *ti = tinfo_of(d);
  if (ti && ti->state == 1) return VXDBRET_OK;
  FIELDINFO *fi = fieldinfo(d->field);
  int32_t v = -1;
  if (fi && (fi->dbtype == 4 || fi->dbtype == 5) && fi->size_fld_idx >= 0) {
    uint32_t n = 0;
    // The size column counts items, not bytes: 100 items of 2 bytes give 200. If it cannot be read
    // the length is -1, still with VXDBRET_OK.
    v = vxdbGetFieldAsUnsigned(d->pRecord, fi->size_fld_idx, &n) == VXDBRET_OK
            ? static_cast<int32_t>(n * fi->itemsize)
            : -1;
  } else if (fi) {
    v = fi->doda_flen;
  }
  std::memcpy(buffer, &v, 4);
  return VXDBRET_OK;
}

VX_API VXDBRET OnFieldGetAs(VXHANDLE data, void *buffer, int32_t *size, VXDB_FIELD_METATYPE rtype) {
  pVXDBDATA d = data_of(data);
  if (!d || !buffer) return VXDBRET_NULARG;
  TABLEINFO *ti = tinfo_of(d);
  if (ti && ti->state == 1) return VXDBRET_OK;
  FIELDINFO *fi = fieldinfo(d->field);
  if (!fi) return VXDBRET_CALLBACK_5;
  char msg[kMsg];
  // The text of a conversion error is dropped here; OnFieldIsNull is the one that logs it.
  return convert(d, fi, buffer, size, rtype, msg, nullptr);
}

VX_API VXDBRET SetNullIndicator(VXHANDLE record, int32_t isnull, FIELDINFO *fi) {
  pVXDBRECORD rec = record_of(record);
  if (!rec || !fi || !fi->null_indicator) return VXDBRET_NULARG;
  const int32_t n = indicator(rec, fi);
  if (n < 0) return VXDBRET_NOSUCHFIELD;
  // NULL is stored as a string of the single byte 1, which OnFieldIsNull compares with; the empty
  // string means not NULL.
  const char on[2] = {1, 0};
  return vxdbSetFieldAsString(rec, n, isnull ? on : "");
}

// Answers 0 for a value, 1 for NULL and 2 for a bad field, and returns VXDBRET_OK with each of
// them. An indicator column decides alone if it can be read. Otherwise the value is converted on
// trial: success means not NULL and leaves the result in the record's cache for OnFieldGetAs,
// failure goes on to the column's on_error action.
VX_API VXDBRET OnFieldIsNull(VXHANDLE data, void *buffer, int32_t *size, VXDB_FIELD_METATYPE rtype) {
  (void)size, (void)rtype;
  pVXDBDATA d = data_of(data);
  if (!d || !buffer) return VXDBRET_NULARG;
  auto *answer = static_cast<unsigned char *>(buffer);
  TABLEINFO *ti = tinfo_of(d);
  if (ti && ti->state == 1) return VXDBRET_OK;
  FIELDINFO *fi = fieldinfo(d->field);
  if (!fi) return VXDBRET_CALLBACK_5;
  pVXDBRECORD rec = d->pRecord;
  char msg[512] = {0};
  VXDBRET code = VXDBRET_OK;
  bool failed = false;
  if (fi->null_indicator) {
    const int32_t n = indicator(rec, fi);
    char ind[2] = {0, 0};
    if (n >= 0 && (code = vxdbGetFieldAsString(rec, n, ind, 2)) == VXDBRET_OK) {
      *answer = ind[0] == 1 ? 1 : 0;
      return VXDBRET_OK;
    }
    // The lookup found no such column, so there is no code from a read yet.
    if (!code) code = VXDBRET_NOSUCHFIELD;
    failed = true;
  }
  if (!failed) {
    int32_t msize = 0;
    const VXDB_FIELD_METATYPE mt = getMetaType(fi->doda_ftype, &msize);
    // A type without a metatype cannot be tried; it is treated like a failed conversion.
    if (mt == t_invalid) {
      code = VXDBRET_CALLBACK_19;
      failed = true;
    } else if (mt == t_blob) {
      *answer = 0;
      return VXDBRET_OK;
    } else {
      RECORD_INFO *ri = rinfo_of(d);
      if (is_virtual(d)) {
        // A column of another record type is NULL in this record.
        const int32_t holds = condition_holds(d, fi, ti);
        // An undecidable condition also counts as NULL unless badrec asks for bad records to be
        // reported.
        if (holds == 0 || (holds < 0 && !badrec(rec->pTable))) {
          *answer = 1;
          return VXDBRET_OK;
        }
        if (holds < 0) {
          CallBackLOG(cbkinfo(rec->pTable->pSession), "Convert error %d on field[%s]\n\t%s", VXDBRET_CNDXSYNTAX,
                      d->field->name ? d->field->name : "", fi->condition);
          *answer = 2;
          return VXDBRET_OK;
        }
        // Virtual columns of different record types can share an offset and type, which is all the
        // cache is looked up by, so an entry of another column must not be taken for this one.
        if (ri) ri->convoffset = -1;
      }
      unsigned char local[64];
      void *into = ri && ri->convfield ? static_cast<void *>(ri->convfield) : local;
      int32_t cap = ri && ri->convfield ? ri->convsize : static_cast<int32_t>(sizeof local);
      if (mt == t_string || mt == t_UTF16) {
        // A string needs its whole length: converted into a scratch
        // buffer, the cache is filled by the copy.
        into = nullptr;
      }
      XDD_CONV_RET raw = 0;
      if (into) {
        // The conversion overwrites the cache directly, so the old entry is given up first. If it
        // fails, the cache stays marked as empty.
        if (ri && into == ri->convfield) ri->convoffset = -1;
        int32_t n = cap, got = 0;
        code = convert(d, fi, into, &n, mt, msg, &raw, &got);
        n = got;
        // convert does not register a value written straight into the cache, so that is done here,
        // and only after success.
        if (!code && ri && into == ri->convfield) {
          ri->convlen = n;
          ri->convtype = mt;
          ri->convoffset = fi->offset;
        }
      } else {
        // Room for twice the field's size and a 2-byte terminator; a field of 10 bytes gets 22.
        int32_t n = fi->size * 2 + 2;
        auto *tmp = static_cast<unsigned char *>(std::malloc(static_cast<size_t>(n)));
        if (!tmp) return VXDBRET_NOMEMORY;
        code = convert(d, fi, tmp, &n, mt, msg, &raw);
        std::free(tmp);
      }
      if (!code) {
        *answer = 0;
        return VXDBRET_OK;
      }
      failed = true;
    }
  }
  // Reached only after a failure. The order matters: a default value or on_error 1 makes the field
  // NULL, and only then is badrec asked whether to pass it as a value (0) or log it and answer 2.
  const unsigned char *src = stored(d, fi);
  if (fi->on_error == 2 && equals_default(fi, src)) {
    *answer = 1;
  } else if (fi->on_error == 1) {
    *answer = 1;
  } else if (!badrec(rec->pTable)) {
    *answer = 0;
  } else {
    // Leaves two hex digits for each of at most 64 bytes, and the terminator.
    char hex[129];
    HexDump(src, fi->size < 64 ? fi->size : 64, hex, sizeof hex);
    CallBackLOG(cbkinfo(rec->pTable->pSession), "Convert error %d on field[%s]\n\t%s\n\t%s", code,
                d->field->name ? d->field->name : "", msg, hex);
    *answer = 2;
  }
  return VXDBRET_OK;
}

// Replaces the whole value of a LOB field. A null insrcinfo asks for the column's default, or for
// fi->size zero bytes if it has none. The field's block is reused when the value is not longer and
// replaced when it is, and the column that counts the items is updated last.
VX_API VXDBRET lobset(void *insrcinfo, FIELDINFO *fi, void *pfData) {
  pVXDBDATA d = data_of(pfData);
  if (!d || !fi) return VXDBRET_NULARG;
  const auto *in = static_cast<const StrBuf *>(insrcinfo);
  const unsigned char *value = nullptr;
  int32_t len = 0;
  if (in) {
    value = static_cast<const unsigned char *>(in->buffer);
    len = in->length;
  } else if (fi->defaul) {
    value = fi->defaul;
    len = fi->deflen;
  } else {
    len = fi->size;
  }
  if (len < fi->size) return VXDBRET_UNDERFLOW;
  // A maxsize of 0 means no upper limit.
  if (fi->maxsize && len > fi->maxsize) return VXDBRET_OVERFLOW;
  pVXDBRECORD rec = d->pRecord;
  if (len < d->fsize) {
    if (value)
      std::memcpy(d->fdata, value, static_cast<size_t>(len));
    else
      std::memset(d->fdata, 0, static_cast<size_t>(len));
    d->fsize = len;
    // The field's length no longer matches the record buffer; the flag is set for growing and for
    // shrinking, but not when the length stays the same.
    rec->need_resize = 1;
  } else if (len > d->fsize) {
    // The new block is filled before the old one is given up, so running out of memory leaves the
    // field unchanged.
    auto *blk = static_cast<unsigned char *>(MemAlloc(rec->pSession, len));
    if (!blk) return VXDBRET_NOMEMORY;
    if (value)
      std::memcpy(blk, value, static_cast<size_t>(len));
    else
      std::memset(blk, 0, static_cast<size_t>(len));
    // Only a block allocated for this field may be freed; otherwise fdata points to memory the
    // field does not own. isalloc set to 1 below hands the new block to the same rule.
    if (d->isalloc) MemFree(rec->pSession, d->fdata);
    d->fdata = blk;
    d->fsize = len;
    d->isalloc = 1;
    rec->need_resize = 1;
  } else if (len > 0) {
    if (value)
      std::memcpy(d->fdata, value, static_cast<size_t>(len));
    else
      std::memset(d->fdata, 0, static_cast<size_t>(len));
  }
  if (fi->size_fld_idx >= 0) {
    // The reverse of OnFieldGetDataLen: 200 bytes of 2-byte items are stored as 100. An itemsize
    // of 0 counts as 1.
    const int32_t units = len / (fi->itemsize ? fi->itemsize : 1);
    return vxdbSetFieldAsSigned(rec, fi->size_fld_idx, units);
  }
  return VXDBRET_OK;
}

VX_API VXDBRET OnFieldSetAs(VXHANDLE data, void *buffer, int32_t *size, VXDB_FIELD_METATYPE rtype) {
  pVXDBDATA d = data_of(data);
  if (!d || !buffer) return VXDBRET_NULARG;
  TABLEINFO *ti = tinfo_of(d);
  if (ti && ti->state == 1) return VXDBRET_OK;
  FIELDINFO *fi = fieldinfo(d->field);
  if (!fi) return VXDBRET_CALLBACK_5;
  if (is_virtual(d)) return VXDBRET_NOTSUPPORTED;
  pVXDBRECORD rec = d->pRecord;
  // Storing a value makes the column not NULL. The result is ignored, so a missing indicator
  // column does not stop the store.
  if (fi->null_indicator) (void)SetNullIndicator(rec, 0, fi);
  unsigned char *dst = d->fdata;
  if (!dst) return VXDBRET_CALLBACK_5;
  const int32_t given = size ? *size : 0;
  VXDBRET r = VXDBRET_OK;
  // The SQL type and the type in the record definition agree, so the bytes go in without
  // conversion.
  if (fi->doda_ftype == d->field->dodaptr->ftype) {
    if (rtype == t_fstring || rtype == t_vstring) {
      // Text comes in the record API's descriptor: blank padded.
      const auto *sb = static_cast<const StrBuf *>(buffer);
      int32_t n = sb->length < fi->size ? sb->length : fi->size;
      std::memset(dst, ' ', fi->size);
      if (n > 0 && sb->buffer) std::memcpy(dst, sb->buffer, static_cast<size_t>(n));
    } else {
      // A size that is missing, not positive or larger than the field stands for the whole field.
      const int32_t n = given > 0 && given < fi->size ? given : fi->size;
      std::memcpy(dst, buffer, static_cast<size_t>(n));
    }
    invalidate(d);
    return VXDBRET_OK;
  }
  const uint16_t k = fi->type;
  switch (rtype) {
    case t_bool: {
      const unsigned char b = *static_cast<const unsigned char *>(buffer);
      const char *v = b ? fi->truebuf : fi->falsebuf;
      // Without a pattern for this truth value there is nothing that could be stored.
      if (!v) return VXDBRET_CALLBACK_18;
      std::memcpy(dst, v, fi->size);
      break;
    }
    case t_signed:
    case t_unsigned:
      if (fi->doda_ftype == VX_DATE || fi->doda_ftype == VX_TIME_MS) {
        uint32_t v;
        std::memcpy(&v, buffer, 4);
        if (fi->doda_ftype == VX_DATE && k == BT_Date) {
          int32_t y = 0, m = 0, dd = 0;
          if ((r = vxdbDateUnpack(static_cast<VXDATE>(v), &y, &m, &dd)) != VXDBRET_OK) return r;
          // The same layout that sqlize reads: day, month, low and high byte of the year.
          dst[0] = static_cast<unsigned char>(dd);
          dst[1] = static_cast<unsigned char>(m);
          dst[2] = static_cast<unsigned char>(y & 0xFF);
          dst[3] = static_cast<unsigned char>(y >> 8);
          break;
        }
        if (fi->doda_ftype == VX_TIME_MS && k == BT_Time) {
          int32_t h = 0, mi = 0, s = 0, ms = 0;
          if ((r = vxdbTimeUnpackMsec(static_cast<VXTIMEMS>(v), &h, &mi, &s, &ms)) != VXDBRET_OK) return r;
          dst[3] = static_cast<unsigned char>(h);
          dst[2] = static_cast<unsigned char>(mi);
          dst[1] = static_cast<unsigned char>(s);
          // The field keeps hundredths, so the last digit of the milliseconds is lost: 257 is
          // stored as 25.
          dst[0] = static_cast<unsigned char>(ms / 10);
          break;
        }
        char text[64];
        const char *fmt = fi->format ? fi->format : "";
        const size_t fl = std::strlen(fmt);
        // The text is as long as the format and needs its terminator, so 63 characters are the
        // most that fit.
        if (fl >= sizeof text) return VXDBRET_CALLBACK_13;
        std::memset(text, ' ', fl);
        text[fl] = 0;
        r = fi->doda_ftype == VX_DATE ? vxdbDateToStringFormat(static_cast<VXDATE>(v), fmt, text,
                                                                 static_cast<VXDATE>(fi->jbase))
                                       : vxdbTimeMsecToStringFormat(static_cast<VXTIMEMS>(v), fmt, text);
        if (r) return r;
        if ((r = store_text(fi, ti, dst, text)) != VXDBRET_OK) return r;
        break;
      }
      if (fi->doda_ftype == VX_TIME) return VXDBRET_CALLBACK_19;
      [[fallthrough]];
    case t_bigint:
    case t_ubigint: {
      const int32_t width = rtype == t_signed || rtype == t_unsigned ? 4 : 8;
      uint64_t v = 0;
      if (width == 4) {
        uint32_t w;
        std::memcpy(&w, buffer, 4);
        int32_t sw = static_cast<int32_t>(w);
        // Widens a signed value with its sign, so that -5 also stores correctly in a field of 8
        // bytes; an unsigned one is filled with zeros.
        v = rtype == t_signed ? static_cast<uint64_t>(static_cast<int64_t>(sw)) : w;
      } else {
        std::memcpy(&v, buffer, 8);
      }
      if (k == 0 || k > NativeUnsigned) return VXDBRET_CALLBACK_19;
      if (k == BinarySigned || k == BinaryUnsigned) {
        // High byte first: 258 in a field of 2 bytes is stored as 01 02. Native fields below get
        // the low byte first, 02 01.
        for (int32_t i = 0; i < fi->size; i++) dst[fi->size - 1 - i] = i < 8 ? static_cast<unsigned char>(v >> (8 * i)) : 0;
      } else if (k == NativeSigned || k == NativeUnsigned) {
        for (int32_t i = 0; i < fi->size; i++) dst[i] = i < 8 ? static_cast<unsigned char>(v >> (8 * i)) : 0;
      } else {
        // The digit kinds are written only for tmap_ver 1, the same condition to_integer sets for
        // reading them.
        if (ti && ti->tmap_ver != 1) return VXDBRET_CALLBACK_19;
        if (!ti) return VXDBRET_CALLBACK_19;
        r = Integer2Cobol(buffer, rtype, dst, k, fi->size, fi->digits, fi->scale, sign_of(fi, ti));
        if (r) return r;
      }
      break;
    }
    case t_float:
      if (fi->doda_ftype == VX_TIMES_MS) {
        double v;
        std::memcpy(&v, buffer, 8);
        char text[64];
        const char *fmt = fi->format ? fi->format : "";
        const size_t fl = std::strlen(fmt);
        if (fl >= sizeof text) return VXDBRET_CALLBACK_13;
        std::memset(text, ' ', fl);
        text[fl] = 0;
        VXDATETIME dt;
        std::memcpy(&dt, &v, sizeof dt < 8 ? sizeof dt : 8);
        if ((r = vxdbDateTimeToStringFormat(dt, fmt, text, static_cast<VXDATE>(fi->jbase))) != VXDBRET_OK) return r;
        if ((r = store_text(fi, ti, dst, text)) != VXDBRET_OK) return r;
      } else if (k == Float && fi->size == 8) {
        std::memcpy(dst, buffer, 8);
      } else if (k == Float && fi->size == 4) {
        double v;
        std::memcpy(&v, buffer, 8);
        // A 4-byte field keeps only the precision of a float, so the value read back can differ
        // slightly.
        float f = static_cast<float>(v);
        std::memcpy(dst, &f, 4);
      } else {
        return VXDBRET_CALLBACK_19;
      }
      break;
    case t_vstring:
      if (k == JustAN) {
        const auto *sb = static_cast<const StrBuf *>(buffer);
        // Here a text that is too long is refused, unlike the unconverted path above, which cuts
        // it.
        if (sb->length > fi->size) return VXDBRET_OVERFLOW;
        const int32_t n = sb->length > 0 ? sb->length : 0;
        std::memset(dst, ' ', fi->size);
        // Sets the text against the right end: "AB" in a field of 5 becomes "   AB". sqlize strips
        // these blanks again.
        if (n) std::memcpy(dst + fi->size - n, sb->buffer, static_cast<size_t>(n));
      } else if (fi->dbtype == 4 || fi->dbtype == 5) {
        // lobset may replace d->fdata, so dst can point to freed memory from here on and must not
        // be used any more.
        if ((r = lobset(buffer, fi, d)) != VXDBRET_OK) return r;
      } else {
        return VXDBRET_CALLBACK_19;
      }
      break;
    case t_number: {
      const auto *n = static_cast<const VXNUMBER *>(buffer);
      // The exponent byte's top bit is set for zero and positive numbers.
      const bool negative = !(n->dec_digits[0] & 0x80);
      // An unsigned field has no place for the sign, so the number is refused instead of being
      // stored as its absolute value. Zero passes, as its top bit is set.
      if (unsigned_kind(k) && negative) return VXDBRET_UNDERFLOW;
      if ((k >= NumUnsigned && k <= NumLeading) || (k >= SignedComp2 && k <= Comp6))
        r = Number2Cobol(n, dst, k, fi->size, fi->digits, fi->scale, sign_of(fi, ti));
      else if (k >= BinarySigned && k <= NativeUnsigned)
        r = Number2Int(n, dst, k, fi->size, fi->digits, fi->scale, sign_of(fi, ti));
      else
        return VXDBRET_CALLBACK_19;
      if (r) return r;
      break;
    }
    case t_UTF16:
      if (k == Alphanum && (fi->strenc == 4 || fi->strenc == 5)) {
        const int32_t n = (given < fi->size ? given : fi->size) & ~1;
        const auto *s = static_cast<const unsigned char *>(buffer);
        for (int32_t i = 0; i < n; i += 2) {
          dst[i] = s[i + 1];
          dst[i + 1] = s[i];
        }
      } else {
        return VXDBRET_CALLBACK_19;
      }
      break;
    default: return VXDBRET_CALLBACK_19;
  }
  // The common end of all converted stores; the cached value still shows the field's former
  // contents.
  invalidate(d);
  return VXDBRET_OK;
}

// Puts a column back to its default and marks it NULL. LOB columns take their own way through
// lobset and leave here early.
VX_API VXDBRET OnFieldClear(VXHANDLE data, void *buffer, int32_t *size, VXDB_FIELD_METATYPE rtype) {
  (void)buffer, (void)size, (void)rtype;
  pVXDBDATA d = data_of(data);
  if (!d) return VXDBRET_NULARG;
  TABLEINFO *ti = tinfo_of(d);
  if (ti && ti->state == 1) return VXDBRET_OK;
  FIELDINFO *fi = fieldinfo(d->field);
  if (!fi) return VXDBRET_CALLBACK_5;
  if (fi->dbtype == 4 || fi->dbtype == 5) {
    VXDBRET r = lobset(nullptr, fi, d);
    d->changed = 1;
    return r;
  }
  // Without a default the field's bytes and its indicator both stay as they are.
  if (!fi->defaul) return VXDBRET_CALLBACK_18;
  if (d->fdata) {
    // Copies no more than the shorter of default and field; bytes beyond a short default are left
    // unchanged.
    const int32_t n = fi->deflen < d->fsize ? fi->deflen : d->fsize;
    if (n > 0) std::memcpy(d->fdata, fi->defaul, static_cast<size_t>(n));
  }
  invalidate(d);
  // Stored through the record API like any other field, with the byte 1 that OnFieldIsNull looks
  // for.
  if (fi->null_indicator) (void)SetNullIndicator(d->pRecord, 1, fi);
  return VXDBRET_OK;
}

}  // extern "C"
