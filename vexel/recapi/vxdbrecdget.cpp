// Typed field access: the 17 getters and 17 setters that convert between
// every storage type and every value type, through the readers and
// writers of vxdbrecdval.cpp. The session's default date and time layouts
// and float format are read at each call.
#include <strings.h>

#include <cerrno>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "internal/vxlocal.h"
#include "vexel/recapi/vxdbhndl.h"

namespace {

// Storage groups of the conversion tables.
enum Group { GB, GS, GU, GF, GN, GC, GI, GFT, GVT, GJ, GX };

// Sorts a type by the reader, writer and Native member that serve it, not by its meaning: 67 is in
// the signed group, and 75, 83 and 258 are in the unsigned one. Code that switches on the group
// must still test the exact type where the meaning matters. Unlisted types give GX.
Group group_of(VXDBTYPE t) {
  switch (t) {
    case 8: return GB;
    case 16: case 33: case 51: case 67: return GS;
    case 24: case 41: case 59: case 75: case 83: case 258: return GU;
    case 91: case 103: case 119: case 124: case 257: return GF;
    case 105: return GN;
    case 143: return GC;
    case 231: case 239: return GI;
    case 128: case 144: case 152: case 160: case 168: return GFT;
    case 146: case 154: case 162: case 170: return GVT;
    case 259: return GJ;
    default: return GX;
  }
}

// The text types the getters read as text (152 and 259 are not).
bool getter_text(VXDBTYPE t) {
  switch (t) {
    case 128: case 144: case 146: case 154: case 160: case 162: case 168: case 170: return true;
    default: return false;
  }
}

// Records only non-zero codes, so a caller can pass a result through without testing it: fail(h,
// 0) just returns 0.
VXDBRET fail(VXHANDLE h, VXDBRET code) {
  if (code) (void)vxdbSetError(h, code);
  return code;
}

// A field can report another type than its stored one through the GET_TYPE callback, which gets
// the field definition and the size of the answer. The conversions go by the reported type; if the
// callback is absent or fails, ftype stays in force.
VXDBTYPE type_of(pVXDBDATA d) {
  VXDBTYPE ty = d->ftype;
  if (d->field && d->field->callback[VXDB_FIELD_GET_TYPE]) {
    int32_t n = static_cast<int32_t>(sizeof ty);
    VXDBTYPE asked = ty;
    if (d->field->callback[VXDB_FIELD_GET_TYPE](d->field, &asked, &n, t_signed) == VXDBRET_OK) ty = asked;
  }
  return ty;
}

VXDATE_TYPE defdate(pVXDBRECORD r) { return r->pSession ? r->pSession->defdate : VXDATE_DEF; }
VXTIME_TYPE deftime(pVXDBRECORD r) { return r->pSession ? r->pSession->deftime : VXTIME_DEF; }
// The session's format counts only when it is set and not empty. Otherwise %g gives six
// significant digits, so 1234567.0 comes out as 1.23457e+06.
const char *deffloat(pVXDBRECORD r) {
  return r->pSession && r->pSession->deffloat && *r->pSession->deffloat ? r->pSession->deffloat : "%g";
}

// The text of a text-typed field (an empty value gives "").
VXDBRET read_text(pVXDBDATA d, std::string &out) {
  // One byte more than fsize leaves room for the terminator: an fsize of 10 gives 11 bytes. At
  // least one byte is allocated even for a negative fsize, so that &out[0] can be handed to the
  // reader.
  int32_t cap = d->fsize + 1;
  out.assign(static_cast<size_t>(cap > 0 ? cap : 1), '\0');
  int32_t len = cap;
  VXDBRET r = _vxdbGetStringField(d, &out[0], &len);
  if (r && r != VXDBRET_MOREDATA) return r;
  // The buffer was filled with zeros, so strlen finds the end of what the reader wrote; the text
  // also ends at the first zero byte inside the value. A reader that reports VXDBRET_MOREDATA is
  // accepted with the part it delivered.
  out.resize(std::strlen(out.c_str()));
  return VXDBRET_OK;
}

// A base-10 integer of a text: beyond 64 bits is VXDBRET_OVERFLOW.
VXDBRET text_integer(const std::string &s, int64_t *v) {
  // errno is cleared first because strtoll sets it on overflow but does not reset it on success,
  // and an old ERANGE would be taken for this call's. Parsing stops at the first character that is
  // no digit: "12abc" gives 12, and text without digits gives 0.
  errno = 0;
  long long x = std::strtoll(s.c_str(), nullptr, 10);
  if (errno == ERANGE) return VXDBRET_OVERFLOW;
  *v = x;
  return VXDBRET_OK;
}

VXDBRET text_unsigned(const std::string &s, uint64_t *v) {
  errno = 0;
  const char *p = s.c_str();
  while (*p == ' ' || *p == '\t') p++;
  unsigned long long x;
  // A text with a minus is parsed as signed so that values below -2^63 are reported as overflow;
  // strtoull would accept the minus and wrap. "-1" becomes 2^64 - 1, whose low 32 bits are
  // 4294967295.
  if (*p == '-') {
    long long y = std::strtoll(p, nullptr, 10);
    if (errno == ERANGE) return VXDBRET_OVERFLOW;
    x = static_cast<unsigned long long>(y);
  } else {
    x = std::strtoull(p, nullptr, 10);
    if (errno == ERANGE) return VXDBRET_OVERFLOW;
  }
  *v = x;
  return VXDBRET_OK;
}

VXDBRET text_double(const std::string &s, double *v) {
  errno = 0;
  double x = std::strtod(s.c_str(), nullptr);
  // Only overflow is an error. strtod can also set ERANGE for a value that is too small, such as
  // 1e-400, and that near-zero result is kept; 1e400 returns HUGE_VAL and is refused.
  if (errno == ERANGE && (x == HUGE_VAL || x == -HUGE_VAL)) return VXDBRET_OVERFLOW;
  *v = x;
  return VXDBRET_OK;
}

// A double cut toward zero into 64 bits (beyond them VXDBRET_OVERFLOW).
VXDBRET cut(double v, int64_t *out) {
  // Both limits are powers of two that a double holds exactly. 2^63 is already too large for
  // int64_t and is refused by >=, while -2^63 still fits and passes. NaN needs its own test
  // because comparisons with it are false, and casting it or an out-of-range value is undefined.
  // 2.9 gives 2 and -2.9 gives -2.
  if (std::isnan(v) || v >= 9223372036854775808.0 || v < -9223372036854775808.0) return VXDBRET_OVERFLOW;
  *out = static_cast<int64_t>(v);
  return VXDBRET_OK;
}

// The native value of a field, read by its group.
struct Native {
  // read_native fills the member that belongs to the field's group and the others keep these
  // starting values, so a consumer must choose the member by the same group. In the 64-bit group,
  // 231 uses i and 239 uses ui.
  int32_t b = 0;
  int32_t s = 0;
  uint32_t u = 0;
  double f = 0;
  VXNUMBER n{};
  int64_t c = 0;
  int64_t i = 0;
  uint64_t ui = 0;
  std::string text;
};

VXDBRET read_native(pVXDBDATA d, VXDBTYPE ty, Native &v) {
  switch (group_of(ty)) {
    case GB: return _vxdbGetBoolField(d, &v.b);
    case GS: return _vxdbGetSignedField(d, &v.s);
    case GU: return _vxdbGetUnsignedField(d, &v.u);
    // Type 119 shares the floating reader but can be read only when the field has a GET callback;
    // without one the reader is not called at all.
    case GF: return ty == 119 && !(d->field && d->field->callback[VXDB_FIELD_GET]) ? VXDBRET_INVTYPE
                                                                                : _vxdbGetFloatField(d, &v.f);
    case GN: return _vxdbGetNumberField(d, &v.n);
    case GC: return _vxdbGetCurrencyField(d, &v.c);
    case GI:
      if (ty == 231) return _vxdbGetBigIntField(d, &v.i);
      return _vxdbGetUnsignedBigIntField(d, &v.ui);
    default:
      if (getter_text(ty)) return read_text(d, v.text);
      return VXDBRET_INVTYPE;
  }
}

// The 64-bit value of the 64-bit group as a 32-bit signed value.
VXDBRET big_to_long(VXDBTYPE ty, const Native &v, int32_t *out) {
  // The two 64-bit types keep their values in different members, so the type picks the converter
  // as well. The status must be checked before out is used.
  return ty == 231 ? vxdbBigIntToLong(v.i, out) : vxdbUnsignedBigIntToLong(v.ui, out);
}

// The shared getter frame: checks, the output, the type, the value.
struct Get {
  // The field check fills rec, t and d; get_frame then adds ty and v. A getter may rely on them
  // only after the frame has returned VXDBRET_OK.
  pVXDBRECORD rec = nullptr;
  pVXDBTABLE t = nullptr;
  pVXDBDATA d = nullptr;
  VXDBTYPE ty = 0;
  Native v;
};

VXDBRET get_frame(VXHANDLE h, int32_t field, const void *out, VXDBRET nulcode, Get &g) {
  // The field check comes first because it fills the descriptor, and the output pointer is tested
  // before any value is read. nulcode lets a getter choose its own code for a null output. JSON
  // and type 152 are refused without reading. Errors are only returned here; the public getter
  // records them with fail().
  VXDBRET r = _vxdbGetFieldCheck(h, field, &g.rec, &g.t, &g.d);
  if (r) return r;
  if (!out) return nulcode;
  g.ty = type_of(g.d);
  if (group_of(g.ty) == GJ || g.ty == 152) return VXDBRET_INVTYPE;
  return read_native(g.d, g.ty, g.v);
}

// Integer from the native value (Signed and Unsigned getters, and the
// date and time getters for the groups they share).
VXDBRET native_long(const Get &g, int64_t *out) {
  // The result is 64 bits wide so that unsigned values and parsed texts fit; the callers cut it to
  // 32 bits. Number, currency and the 64-bit group pass through 32-bit converters first. For these
  // *out is written even when the conversion fails, so the status must be tested before the value
  // is used.
  switch (group_of(g.ty)) {
    case GB: *out = g.v.b ? 1 : 0; return VXDBRET_OK;
    case GS: *out = g.v.s; return VXDBRET_OK;
    case GU: *out = g.v.u; return VXDBRET_OK;
    case GF: return cut(g.v.f, out);
    case GN: {
      int32_t x = 0;
      VXDBRET r = vxdbNumberToLong(&g.v.n, &x);
      *out = x;
      return r;
    }
    case GC: {
      int32_t x = 0;
      VXDBRET r = vxdbCurrencyToLong(g.v.c, &x);
      *out = x;
      return r;
    }
    case GI: {
      int32_t x = 0;
      VXDBRET r = big_to_long(g.ty, g.v, &x);
      *out = x;
      return r;
    }
    default: return text_integer(g.v.text, out);
  }
}

// The setter frame: checks, the target, the conversion, and on success
// the record changed and the field no longer null.
struct Set {
  pVXDBRECORD rec = nullptr;
  pVXDBTABLE t = nullptr;
  pVXDBDATA d = nullptr;
  VXDBTYPE ty = 0;
};

// Runs the checks, then the body that converts and writes, and sets the change marks and clears
// the null bit only when the body succeeded. Setters that take their value directly pass false and
// 0 for nul and nulcode, since they have no pointer to test.
template <typename Body>
VXDBRET set_frame(VXHANDLE h, int32_t field, bool nul, VXDBRET nulcode, Body body) {
  Set s;
  VXDBRET r = _vxdbSetFieldCheck(h, field, &s.rec, &s.t, &s.d);
  if (r) return fail(h, r);
  // Tested before the body runs, so a body may use the caller's pointer at once, as
  // vxdbSetFieldAsString does when it builds a std::string from it.
  if (nul) return fail(s.rec, nulcode);
  s.ty = type_of(s.d);
  r = body(s);
  if (r) return fail(s.rec, r);
  s.rec->has_changed = 1;
  s.d->changed = 1;
  // A successful write ends the null state. The bit must exist and lie inside the flag bytes: with
  // an flen of 2, bitnum 15 is in byte 1 and is cleared, while bitnum 16 would be in byte 2 and is
  // left alone.
  if (s.rec->pNullFlag && s.rec->pNullFlag->fdata && s.d->bitnum >= 0 &&
      s.d->bitnum / 8 < s.rec->pNullFlag->flen)
    _vxdbClearBit(s.rec->pNullFlag->fdata, s.d->bitnum);
  return VXDBRET_OK;
}

// Texts into the text groups: fixed text with the table's pad and
// delimiter characters, variable text as it is.
VXDBRET put_text(const Set &s, const char *text, int32_t len, int32_t truncate) {
  // truncate reaches only the fixed-text writer; the variable-text writer takes no such argument.
  // The length is passed on its own because text that comes from a blob need not end in a zero.
  if (group_of(s.ty) == GFT) return _vxdbSetFixStringField(s.d, text, len, s.t->padchar, s.t->dlmchar, truncate);
  return _vxdbSetVarStringField(s.rec, s.d, text, len);
}
// Texts built by a conversion are put with truncate 0, while a caller's own string or blob goes
// into fixed text with 1.
VXDBRET put_text(const Set &s, const std::string &text) {
  return put_text(s, text.c_str(), static_cast<int32_t>(text.size()), 0);
}

VXDBRET put_float(pVXDBDATA d, VXDBTYPE ty, double v) {
  // The counterpart of the test in read_native: type 119 can be written only through the field's
  // SET callback.
  if (ty == 119 && !(d->field && d->field->callback[VXDB_FIELD_SET])) return VXDBRET_INVTYPE;
  return _vxdbSetFloatField(d, v);
}

VXDBRET put_big(pVXDBDATA d, VXDBTYPE ty, int64_t v) {
  // Both types get the same 64 bits. For 239 a negative value becomes a large unsigned one: -1 is
  // stored as 18446744073709551615.
  return ty == 231 ? _vxdbSetBigIntField(d, v) : _vxdbSetUnsignedBigIntField(d, static_cast<uint64_t>(v));
}

VXDBRET put_currency(pVXDBDATA d, VXDBRET conv, VXCURRENCY c) { return conv ? conv : _vxdbSetCurrencyField(d, c); }

// conv is the status of the conversion that filled n; a failed one is returned and nothing is
// written. n must stay a reference, because the conversion that fills it is an argument of the
// same call and has finished only when this body starts.
VXDBRET put_number(pVXDBDATA d, VXDBRET conv, const VXNUMBER &n) { return conv ? conv : _vxdbSetNumberField(d, &n); }

// The attribute lets the compiler check the arguments against the format: 1 is the position of the
// format and 2 that of the first value.
std::string format_text(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format_text(const char *fmt, ...) {
  char buf[160];
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  // vsnprintf returns the length it wanted, not the length it wrote. A result of 160 or more is
  // cut to the 159 characters that fit beside the terminator, and a negative one, which is an
  // error, gives an empty text.
  return std::string(buf, n < 0 ? 0 : n < static_cast<int>(sizeof buf) ? static_cast<size_t>(n) : sizeof buf - 1);
}

// A float in the session's format (a format the caller set; the value is
// its only argument).
std::string float_text(pVXDBRECORD r, double v) {
  char buf[160];
  int n = std::snprintf(buf, sizeof buf, deffloat(r), v);
  if (n < 0) n = 0;
  // A long result is cut to the buffer: %f with 1e300 wants 308 characters, of which 159 are kept.
  if (n >= static_cast<int>(sizeof buf)) n = sizeof buf - 1;
  return std::string(buf, static_cast<size_t>(n));
}

}  // namespace

extern "C" {

VX_API VXDBRET vxdbGetFieldAsBool(VXHANDLE Handle, int32_t field, int32_t *value) {
  Get g;
  VXDBRET r = get_frame(Handle, field, value, VXDBRET_ARGNUL, g);
  if (r) return fail(Handle, r);
  switch (group_of(g.ty)) {
    case GB: *value = g.v.b ? 1 : 0; break;
    case GS: *value = g.v.s != 0; break;
    case GU: *value = g.v.u != 0; break;
    // Negative zero compares equal to 0.0 and gives 0; NaN does not and gives 1.
    case GF: *value = !(g.v.f == 0.0); break;
    case GN: *value = !vxdbIsNumberZero(&g.v.n); break;
    case GC: *value = g.v.c != 0; break;
    case GI: *value = g.ty == 231 ? g.v.i != 0 : g.v.ui != 0; break;
    default: *value = !g.v.text.empty() && g.v.text[0] != 0; break;
  }
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbGetFieldAsSigned(VXHANDLE Handle, int32_t field, int32_t *value) {
  Get g;
  VXDBRET r = get_frame(Handle, field, value, VXDBRET_ARGNUL, g);
  if (r) return fail(Handle, r);
  // The value keeps its low 32 bits without a range error: the text "4294967297" gives 1, and an
  // unsigned 4294967295 gives -1. Only the converters and a text beyond 64 bits can report
  // overflow.
  int64_t x = 0;
  if ((r = native_long(g, &x))) return fail(Handle, r);
  *value = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(x)));
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbGetFieldAsUnsigned(VXHANDLE Handle, int32_t field, uint32_t *value) {
  Get g;
  VXDBRET r = get_frame(Handle, field, value, VXDBRET_ARGNUL, g);
  if (r) return fail(Handle, r);
  int64_t x = 0;
  // A negative signed value keeps its bits, so -1 gives 4294967295. Text does not go through
  // native_long, so that digits up to 2^64 - 1 are accepted before the cut to 32 bits.
  if (group_of(g.ty) == GS) x = static_cast<uint32_t>(g.v.s);
  else if (getter_text(g.ty)) {
    uint64_t u = 0;
    if ((r = text_unsigned(g.v.text, &u))) return fail(Handle, r);
    x = static_cast<int64_t>(u);
  } else if ((r = native_long(g, &x))) {
    return fail(Handle, r);
  }
  *value = static_cast<uint32_t>(static_cast<uint64_t>(x));
  return VXDBRET_OK;
}

// Date, Time and TimeMsec share their conversions but for the unsigned
// and floating groups and the texts.
enum DayKind { kDate, kTime, kTimeMs };

static VXDBRET get_day_value(VXHANDLE Handle, int32_t field, uint32_t *value, DayKind kind) {
  Get g;
  VXDBRET r = get_frame(Handle, field, value, VXDBRET_NULARG, g);
  if (r) return r;
  int64_t x = 0;
  switch (group_of(g.ty)) {
    case GB: return VXDBRET_CANTCONVERT;
    case GS:
      // The one- and two-byte integers are refused. The four-byte types 51 and 67 hand over their
      // raw value with no check that it is a valid day or time.
      if (g.ty == 16 || g.ty == 33) return VXDBRET_CANTCONVERT;
      *value = static_cast<uint32_t>(g.v.s);
      return VXDBRET_OK;
    case GU:
      if (g.ty == 24 || g.ty == 41) return VXDBRET_CANTCONVERT;
      // The values of 83 and 258 differ by a factor of 1000. A 258 value of 45296789 read as a
      // time gives 45296, losing the remainder; an 83 value of 45296 read with milliseconds gives
      // 45296000.
      if (kind == kTime && g.ty == 258) *value = g.v.u / 1000;
      else if (kind == kTimeMs && g.ty == 83) *value = g.v.u * 1000;
      else *value = g.v.u;
      return VXDBRET_OK;
    case GF:
      // The library takes the day or the time out of a date-time value. Another floating value is
      // cut to its whole part, so 20000.75 gives 20000.
      if (g.ty == 124 || g.ty == 257) {
        if (kind == kDate) return vxdbDateTimeGetDate(g.v.f, value);
        if (kind == kTime) return vxdbDateTimeGetTime(g.v.f, value);
        return vxdbDateTimeGetTimeMsec(g.v.f, value);
      }
      if ((r = cut(g.v.f, &x))) return r;
      *value = static_cast<uint32_t>(x);
      return VXDBRET_OK;
    case GN: case GC: case GI:
      if ((r = native_long(g, &x))) return r;
      *value = static_cast<uint32_t>(x);
      return VXDBRET_OK;
    default:
      if (kind == kDate) return vxdbStringToDate(g.v.text.c_str(), defdate(g.rec), value);
      if (kind == kTime) return vxdbStringToTime(g.v.text.c_str(), deftime(g.rec), value);
      return vxdbStringToTimeMsec(g.v.text.c_str(), deftime(g.rec), value);
  }
}

VX_API VXDBRET vxdbGetFieldAsDate(VXHANDLE Handle, int32_t field, VXDATE *value) {
  return fail(Handle, get_day_value(Handle, field, value, kDate));
}
VX_API VXDBRET vxdbGetFieldAsTime(VXHANDLE Handle, int32_t field, VXTIME *value) {
  return fail(Handle, get_day_value(Handle, field, value, kTime));
}
VX_API VXDBRET vxdbGetFieldAsTimeMsec(VXHANDLE Handle, int32_t field, VXTIMEMS *value) {
  return fail(Handle, get_day_value(Handle, field, value, kTimeMs));
}

VX_API VXDBRET vxdbGetFieldAsDateTime(VXHANDLE Handle, int32_t field, VXDATETIME *value) {
  Get g;
  VXDBRET r = get_frame(Handle, field, value, VXDBRET_ARGNUL, g);
  if (!r) {
    switch (group_of(g.ty)) {
      case GB: case GS: r = VXDBRET_CANTCONVERT; break;
      case GU:
        // Within the unsigned group only the day and time types can become a date-time; the plain
        // integers 24, 41 and 59 are refused.
        if (g.ty == 75) r = vxdbDateTimeSetDate(value, g.v.u);
        else if (g.ty == 83) r = vxdbDateTimeSetTime(value, g.v.u);
        else if (g.ty == 258) r = vxdbDateTimeSetTimeMsec(value, g.v.u);
        else r = VXDBRET_CANTCONVERT;
        break;
      case GF: *value = g.v.f; break;
      case GN: r = vxdbNumberToFloat(&g.v.n, value); break;
      case GC: r = vxdbCurrencyToFloat(g.v.c, value); break;
      case GI: r = g.ty == 231 ? vxdbBigIntToFloat(g.v.i, value) : vxdbUnsignedBigIntToFloat(g.v.ui, value); break;
      default: r = vxdbStringToDateTime(g.v.text.c_str(), value, defdate(g.rec), deftime(g.rec)); break;
    }
  }
  return fail(Handle, r);
}

VX_API VXDBRET vxdbGetFieldAsMoney(VXHANDLE Handle, int32_t field, VXMONEY *value) {
  Get g;
  VXDBRET r = get_frame(Handle, field, value, VXDBRET_ARGNUL, g);
  if (!r) {
    int32_t x = 0;
    switch (group_of(g.ty)) {
      case GB: r = vxdbLongToMoney(g.v.b ? 1 : 0, value); break;
      case GS:
        // Type 67 already holds a money value and is copied as it is; the other signed integers
        // count whole units and must go through vxdbLongToMoney.
        if (g.ty == 67) *value = g.v.s;
        else r = vxdbLongToMoney(g.v.s, value);
        break;
      case GU: r = vxdbLongToMoney(static_cast<int32_t>(g.v.u), value); break;
      case GF: r = vxdbFloatToMoney(g.v.f, value); break;
      case GN: r = vxdbNumberToMoney(&g.v.n, value); break;
      case GC: r = vxdbCurrencyToMoney(g.v.c, value); break;
      case GI:
        // The value is narrowed to 32 bits first because vxdbLongToMoney takes no more. A
        // narrowing error ends the conversion before value is touched.
        r = big_to_long(g.ty, g.v, &x);
        if (!r) r = vxdbLongToMoney(x, value);
        break;
      default: r = vxdbStringToMoney(g.v.text.c_str(), value); break;
    }
  }
  return fail(Handle, r);
}

VX_API VXDBRET vxdbGetFieldAsFloat(VXHANDLE Handle, int32_t field, double *value) {
  Get g;
  VXDBRET r = get_frame(Handle, field, value, VXDBRET_ARGNUL, g);
  if (!r) {
    switch (group_of(g.ty)) {
      case GB: *value = g.v.b ? 1.0 : 0.0; break;
      // Type 67 counts hundredths, so 1999 gives 19.99. Dividing by 100.0 and not by 100 keeps the
      // fraction.
      case GS: *value = g.ty == 67 ? g.v.s / 100.0 : g.v.s; break;
      case GU: *value = g.v.u; break;
      case GF: *value = g.v.f; break;
      case GN: r = vxdbNumberToFloat(&g.v.n, value); break;
      case GC: r = vxdbCurrencyToFloat(g.v.c, value); break;
      case GI: r = g.ty == 231 ? vxdbBigIntToFloat(g.v.i, value) : vxdbUnsignedBigIntToFloat(g.v.ui, value); break;
      default: r = text_double(g.v.text, value); break;
    }
  }
  return fail(Handle, r);
}

VX_API VXDBRET vxdbGetFieldAsBigint(VXHANDLE Handle, int32_t field, VXBIGINT *value) {
  Get g;
  VXDBRET r = _vxdbGetFieldCheck(Handle, field, &g.rec, &g.t, &g.d);
  if (!r && !value) r = VXDBRET_ARGNUL;
  // JSON is tested ahead of get_frame, which would answer VXDBRET_INVTYPE, so that this getter
  // returns VXDBRET_NOTYET. The field check has to run before it because type_of needs the
  // descriptor; get_frame then repeats the check for itself.
  if (!r && group_of(type_of(g.d)) == GJ) r = VXDBRET_NOTYET;
  if (!r) r = get_frame(Handle, field, value, VXDBRET_ARGNUL, g);
  if (!r) {
    switch (group_of(g.ty)) {
      case GB: *value = g.v.b ? 1 : 0; break;
      // Integer division drops the hundredths toward zero: 1999 gives 19 and -150 gives -1.
      case GS: *value = g.ty == 67 ? g.v.s / 100 : g.v.s; break;
      case GU: *value = g.v.u; break;
      case GF: r = vxdbFloatToBigInt(g.v.f, value); break;
      case GN: r = vxdbNumberToBigInt(&g.v.n, value); break;
      case GC: r = vxdbCurrencyToBigInt(g.v.c, value); break;
      case GI: *value = g.ty == 231 ? g.v.i : static_cast<int64_t>(g.v.ui); break;
      default: r = vxdbStringToBigInt(g.v.text.c_str(), value); break;
    }
  }
  return fail(Handle, r);
}

// Shares the signed getter by writing through the same 64 bits. A 239 value above 2^63 - 1 passes
// through there as a negative number and is whole again when read as unsigned.
VX_API VXDBRET vxdbGetFieldAsUnsignedBigint(VXHANDLE Handle, int32_t field, VXUBIGINT *value) {
  return vxdbGetFieldAsBigint(Handle, field, reinterpret_cast<VXBIGINT *>(value));
}

VX_API VXDBRET vxdbGetFieldAsCurrency(VXHANDLE Handle, int32_t field, VXCURRENCY *value) {
  Get g;
  VXDBRET r = get_frame(Handle, field, value, VXDBRET_ARGNUL, g);
  if (!r) {
    switch (group_of(g.ty)) {
      case GB: r = vxdbLongToCurrency(g.v.b ? 1 : 0, value); break;
      // Type 67 needs its own converter because its raw value counts hundredths;
      // vxdbLongToCurrency would take 1999 as 1999 whole units.
      case GS: r = g.ty == 67 ? vxdbMoneyToCurrency(g.v.s, value) : vxdbLongToCurrency(g.v.s, value); break;
      case GU: r = vxdbLongToCurrency(static_cast<int32_t>(g.v.u), value); break;
      case GF: r = vxdbFloatToCurrency(g.v.f, value); break;
      case GN: r = vxdbNumberToCurrency(&g.v.n, value); break;
      case GC: *value = g.v.c; break;
      case GI:
        r = g.ty == 231 ? vxdbBigIntToCurrency(g.v.i, value) : vxdbUnsignedBigIntToCurrency(g.v.ui, value);
        break;
      default: r = vxdbStringToCurrency(g.v.text.c_str(), value); break;
    }
  }
  return fail(Handle, r);
}

VX_API VXDBRET vxdbGetFieldAsNumber(VXHANDLE Handle, int32_t field, pVXNUMBER value) {
  Get g;
  VXDBRET r = get_frame(Handle, field, value, VXDBRET_ARGNUL, g);
  if (!r) {
    switch (group_of(g.ty)) {
      case GB: r = vxdbLongToNumber(g.v.b ? 1 : 0, value); break;
      case GS: r = g.ty == 67 ? vxdbMoneyToNumber(g.v.s, value) : vxdbLongToNumber(g.v.s, value); break;
      case GU: r = vxdbLongToNumber(static_cast<int32_t>(g.v.u), value); break;
      case GF: r = vxdbFloatToNumber(g.v.f, value); break;
      case GN: *value = g.v.n; break;
      case GC: r = vxdbCurrencyToNumber(g.v.c, value); break;
      case GI:
        r = g.ty == 231 ? vxdbBigIntToNumber(g.v.i, value) : vxdbUnsignedBigIntToNumber(g.v.ui, value);
        break;
      default: r = vxdbStringToNumber(g.v.text.c_str(), value); break;
    }
    // The limit applies whatever the source type was: a dec_num of 17 passes and 18 is refused.
    // The number is already in the caller's struct by then, so after VXDBRET_INVNUMBLEN its
    // content must not be used.
    if (!r && value->dec_num > 17) r = VXDBRET_INVNUMBLEN;
  }
  return fail(Handle, r);
}

// Takes one of three ways. Truth values and numbers are formatted locally and copied at the end;
// dates and times are formatted straight into the caller's buffer; text types are read straight
// into it. The size test at the end serves only the first way, and the other two pass size to the
// library.
VX_API VXDBRET vxdbGetFieldAsString(VXHANDLE Handle, int32_t field, char *buffer, int32_t size) {
  pVXDBRECORD rec;
  pVXDBTABLE t;
  pVXDBDATA d;
  VXDBRET r = _vxdbGetFieldCheck(Handle, field, &rec, &t, &d);
  if (r) return fail(Handle, r);
  if (!buffer) return fail(rec, VXDBRET_ARGNUL);
  VXDBTYPE ty = type_of(d);
  char work[129];
  std::string text;
  // Tells which local holds the result: work for the library converters, text for the formatting
  // done here. A case that fills text must set this to false, or the empty work buffer would be
  // returned.
  bool in_work = true;
  work[0] = 0;
  switch (ty) {
    case 8: {
      int32_t b = 0;
      if (!(r = _vxdbGetBoolField(d, &b))) text = b ? "True" : "False";
      in_work = false;
      break;
    }
    case 16: case 33: case 51: {
      int32_t v = 0;
      if (!(r = _vxdbGetSignedField(d, &v))) text = format_text("%d", v);
      in_work = false;
      break;
    }
    case 24: {
      uint32_t v = 0;
      if (!(r = _vxdbGetUnsignedField(d, &v))) text = format_text("%d", static_cast<int>(v));
      in_work = false;
      break;
    }
    case 41: case 59: {
      uint32_t v = 0;
      if (!(r = _vxdbGetUnsignedField(d, &v))) text = format_text("%u", v);
      in_work = false;
      break;
    }
    case 67: {
      int32_t v = 0;
      if (!(r = _vxdbGetSignedField(d, &v))) r = vxdbMoneyToString(v, work, sizeof work);
      break;
    }
    case 75: case 83: case 258: {
      uint32_t v = 0;
      // A reader error leaves the switch for the common error return below; a value that was read
      // is converted and returned from inside this case.
      if ((r = _vxdbGetUnsignedField(d, &v))) break;
      if (ty == 75) r = vxdbDateToString(v, defdate(rec), buffer, size);
      else if (ty == 83) r = vxdbTimeToString(v, deftime(rec), buffer, size);
      else r = vxdbTimeMsecToString(v, deftime(rec), buffer, size);
      return fail(rec, r);
    }
    case 124: case 257: {
      double v = 0;
      if ((r = _vxdbGetFloatField(d, &v))) break;
      return fail(rec, vxdbDateTimeToString(v, defdate(rec), deftime(rec), buffer, size));
    }
    case 91: case 103: {
      double v = 0;
      if (!(r = _vxdbGetFloatField(d, &v))) text = float_text(rec, v);
      in_work = false;
      break;
    }
    case 105: {
      VXNUMBER n;
      if (!(r = _vxdbGetNumberField(d, &n))) r = vxdbNumberToString(&n, work, sizeof work);
      break;
    }
    case 143: {
      int64_t c = 0;
      if (!(r = _vxdbGetCurrencyField(d, &c))) r = vxdbCurrencyToString(c, work, sizeof work);
      break;
    }
    case 231: {
      int64_t v = 0;
      if (!(r = _vxdbGetBigIntField(d, &v))) r = vxdbBigIntToString(v, work, sizeof work);
      break;
    }
    case 239: {
      uint64_t v = 0;
      if (!(r = _vxdbGetUnsignedBigIntField(d, &v))) r = vxdbUnsignedBigIntToString(v, work, sizeof work);
      break;
    }
    case 128: case 144: case 146: case 152: case 154: case 160: case 162: case 168: case 170: case 259: {
      // len goes in as the buffer size and is compared with the full length afterwards, so a value
      // that did not fit is reported as VXDBRET_MOREDATA.
      int32_t len = size;
      r = _vxdbGetStringField(d, buffer, &len);
      // A binary value with its own length is whole at that length, which
      // is below fsize by the length word.
      int32_t whole = d->fsize;
      // With an fsize of 20 and a length word of 7, the value is whole at 7 bytes. A length word
      // outside 0 to 16 is ignored and 20 stays the measure. The word is copied by memcpy because
      // fdata need not be aligned for an int32_t.
      if ((ty == 128 || ty == 162) && d->field && d->field->binflag == VXDB_BINARY_WITH_LENGTH && d->fdata &&
          d->fsize >= 4) {
        int32_t n;
        std::memcpy(&n, d->fdata, 4);
        if (n >= 0 && n <= d->fsize - 4) whole = n;
      }
      if (!r && len < whole) r = VXDBRET_MOREDATA;
      return fail(rec, r);
    }
    default: return fail(rec, VXDBRET_INVTYPE);
  }
  if (r) return fail(rec, r);
  const char *src = in_work ? work : text.c_str();
  size_t n = std::strlen(src);
  // The terminator counts: "False" needs a size of 6. A buffer that is too small gets nothing, not
  // a cut text.
  if (size <= 0 || n + 1 > static_cast<size_t>(size)) return fail(rec, VXDBRET_ARGSMALL);
  std::memcpy(buffer, src, n + 1);
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbGetFieldAsJSON(VXHANDLE Handle, int32_t field, char *buffer, int32_t size) {
  pVXDBRECORD rec;
  pVXDBTABLE t;
  pVXDBDATA d;
  VXDBRET r = _vxdbGetFieldCheck(Handle, field, &rec, &t, &d);
  if (r) return fail(Handle, r);
  if (!buffer) return fail(rec, VXDBRET_ARGNUL);
  VXDBTYPE ty = type_of(d);
  // A known type without a JSON conversion gives VXDBRET_NOTYET; a type outside the groups gives
  // VXDBRET_INVTYPE.
  if (ty != 259) return fail(rec, group_of(ty) == GX ? VXDBRET_INVTYPE : VXDBRET_NOTYET);
  int32_t len = size;
  r = _vxdbGetStringField(d, buffer, &len);
  if (!r && len < d->fsize) r = VXDBRET_MOREDATA;
  return fail(rec, r);
}

// Hands out the value in its binary form and not as text. Scalars are gathered in a small local
// array, while for the text, binary and JSON groups src points straight at the field's data.
VX_API VXDBRET vxdbGetFieldAsBlob(VXHANDLE Handle, int32_t field, pVXBLOB blob) {
  pVXDBRECORD rec;
  pVXDBTABLE t;
  pVXDBDATA d;
  VXDBRET r = _vxdbGetFieldCheck(Handle, field, &rec, &t, &d);
  if (r) return fail(Handle, r);
  if (!blob) return fail(rec, VXDBRET_ARGNUL);
  VXDBTYPE ty = type_of(d);
  Native v;
  unsigned char bytes[20];
  const void *src = bytes;
  int32_t n = 0;
  switch (group_of(ty)) {
    case GB:
      if (!(r = _vxdbGetBoolField(d, &v.b))) bytes[0] = v.b ? 1 : 0, n = 1;
      break;
    case GS: case GU: {
      if (group_of(ty) == GS) r = _vxdbGetSignedField(d, &v.s);
      else r = _vxdbGetUnsignedField(d, &v.u);
      // The blob gets the width of the stored type: one byte for 16 and 24, two for 33 and 41,
      // four for the rest of these two groups.
      int32_t w = ty == 16 || ty == 24 ? 1 : ty == 33 || ty == 41 ? 2 : 4;
      if (!r && d->fdata) std::memcpy(bytes, d->fdata, static_cast<size_t>(w)), n = w;
      else if (!r) std::memset(bytes, 0, 4), n = w;
      break;
    }
    case GF:
      if (ty == 119) r = VXDBRET_INVTYPE;
      else if (!(r = _vxdbGetFloatField(d, &v.f))) std::memcpy(bytes, &v.f, 8), n = 8;
      break;
    case GN:
      if (!(r = _vxdbGetNumberField(d, &v.n))) std::memcpy(bytes, &v.n, 20), n = 20;
      break;
    case GC:
      if (!(r = _vxdbGetCurrencyField(d, &v.c))) std::memcpy(bytes, &v.c, 8), n = 8;
      break;
    case GI:
      r = ty == 231 ? _vxdbGetBigIntField(d, &v.i) : _vxdbGetUnsignedBigIntField(d, &v.ui);
      if (!r) std::memcpy(bytes, ty == 231 ? static_cast<void *>(&v.i) : static_cast<void *>(&v.ui), 8), n = 8;
      break;
    case GFT: case GVT: case GJ:
      src = d->fdata;
      n = d->fdata ? d->fsize : 0;
      if ((ty == 128 || ty == 162) && d->field && d->field->binflag == VXDB_BINARY_WITH_LENGTH && d->fdata &&
          d->fsize >= 4) {
        int32_t len;
        std::memcpy(&len, d->fdata, 4);
        // With an fsize of 20 and a length of 7, the blob gets 7 bytes starting after the length
        // word. A negative length gives an empty blob. A length above 16 does not fit the field,
        // so all 20 bytes are handed out, length word included.
        if (len <= d->fsize - 4) {
          src = d->fdata + 4;
          n = len > 0 ? len : 0;
        }
      }
      break;
    default: r = VXDBRET_INVTYPE; break;
  }
  if (r) return fail(rec, r);
  // An empty value clears the blob, so the caller does not keep what the blob held before.
  r = n > 0 ? vxdbBlobSet(blob, src, n) : vxdbBlobClear(blob);
  return fail(rec, r);
}

VX_API VXDBRET vxdbGetFieldAsBinary(VXHANDLE Handle, int32_t field, void *buffer, int32_t size) {
  if (!buffer || size <= 0) return VXDBRET_ARGNUL;
  VXBLOB blob{};
  // The value goes into a temporary blob first, so its size is known before the caller's buffer is
  // touched and a buffer that is too small gets nothing. The free below must be reached on failure
  // too, which is why there is no early return.
  VXDBRET r = vxdbGetFieldAsBlob(Handle, field, &blob);
  if (!r) {
    if (blob.size > size) r = VXDBRET_ARGSMALL;
    else if (blob.size > 0 && blob.data) std::memcpy(buffer, blob.data, static_cast<size_t>(blob.size));
  }
  _vxdb_free(blob.data);
  return r;
}

// ---- Setters.

VX_API VXDBRET vxdbSetFieldAsBool(VXHANDLE Handle, int32_t field, int32_t value) {
  return set_frame(Handle, field, false, 0, [&](Set &s) -> VXDBRET {
    int32_t one = value ? 1 : 0;
    VXCURRENCY c = 0;
    VXNUMBER n{};
    switch (group_of(s.ty)) {
      case GB: return _vxdbSetBoolField(s.d, one);
      case GS: return _vxdbSetSignedField(s.d, one);
      case GU: return _vxdbSetUnsignedField(s.d, static_cast<uint32_t>(one));
      case GF: return put_float(s.d, s.ty, one ? 1.0 : 0.0);
      case GN: return put_number(s.d, vxdbStringToNumber(one ? "1.0" : "0.0", &n), n);
      case GC: return put_currency(s.d, vxdbLongToCurrency(one, &c), c);
      case GI: return put_big(s.d, s.ty, one);
      // These are the words the string getter gives for a truth field, and vxdbSetFieldAsString
      // accepts them back in upper or lower case.
      case GFT: case GVT: return put_text(s, one ? "True" : "False");
      case GJ: return VXDBRET_INVTYPE;
      default: return VXDBRET_INTERNAL;
    }
  });
}

// Serves the signed and the unsigned setter by widening to 64 bits: 4000000000 stays positive for
// floating and 64-bit fields, while low carries the 32-bit pattern for the 32-bit writers.
// is_signed matters only for text, where the same pattern would print as -294967296.
static VXDBRET set_integer(VXHANDLE Handle, int32_t field, int64_t value, bool is_signed) {
  return set_frame(Handle, field, false, 0, [&](Set &s) -> VXDBRET {
    int32_t low = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
    VXCURRENCY c = 0;
    VXNUMBER n{};
    switch (group_of(s.ty)) {
      case GB: return _vxdbSetBoolField(s.d, value != 0);
      case GS: return _vxdbSetSignedField(s.d, low);
      case GU: return _vxdbSetUnsignedField(s.d, static_cast<uint32_t>(low));
      case GF: return put_float(s.d, s.ty, static_cast<double>(value));
      case GN: return put_number(s.d, vxdbLongToNumber(low, &n), n);
      case GC: return put_currency(s.d, vxdbLongToCurrency(low, &c), c);
      case GI: return put_big(s.d, s.ty, value);
      case GFT: case GVT:
        return put_text(s, is_signed ? format_text("%d", low) : format_text("%u", static_cast<uint32_t>(low)));
      case GJ: return VXDBRET_INVTYPE;
      default: return VXDBRET_INTERNAL;
    }
  });
}

VX_API VXDBRET vxdbSetFieldAsSigned(VXHANDLE Handle, int32_t field, int32_t value) {
  return set_integer(Handle, field, value, true);
}

VX_API VXDBRET vxdbSetFieldAsUnsigned(VXHANDLE Handle, int32_t field, uint32_t value) {
  return set_integer(Handle, field, static_cast<int64_t>(value), false);
}

static VXDBRET set_day_value(VXHANDLE Handle, int32_t field, uint32_t value, DayKind kind) {
  return set_frame(Handle, field, false, 0, [&](Set &s) -> VXDBRET {
    VXCURRENCY c = 0;
    VXNUMBER n{};
    char text[65];
    VXDBRET r;
    switch (group_of(s.ty)) {
      case GB: return VXDBRET_CANTCONVERT;
      case GS:
        if (s.ty == 16 || s.ty == 33) return VXDBRET_CANTCONVERT;
        // a time given to a signed field is converted for a writer that
        // does not take it (see the notes)
        if (kind != kDate) return VXDBRET_INVTYPE;
        return _vxdbSetSignedField(s.d, static_cast<int32_t>(value));
      case GU:
        if (kind == kDate) {
          if (s.ty != 59 && s.ty != 75) return VXDBRET_CANTCONVERT;
          return _vxdbSetUnsignedField(s.d, value);
        }
        if (s.ty == 24 || s.ty == 41 || s.ty == 75) return VXDBRET_CANTCONVERT;
        // A time going into a 258 field is scaled by 1000. The other way is not rounded: a value
        // with milliseconds is refused for an 83 field with VXDBRET_MSEC_NOTSUPPORTED.
        if (kind == kTime) return _vxdbSetUnsignedField(s.d, s.ty == 258 ? value * 1000 : value);
        if (s.ty == 83) return VXDBRET_MSEC_NOTSUPPORTED;
        return _vxdbSetUnsignedField(s.d, value);
      case GF:
        if (s.ty == 124 || s.ty == 257) {
          // Only a date can fill a date-time field, and it is stored with the time 00:00:00. Years
          // before 1900 are refused, so the last day of 1899 gives VXDBRET_INVDATE.
          if (kind != kDate) return VXDBRET_INVDATE;
          int32_t y = 0, m = 0, dd = 0;
          if ((r = vxdbDateUnpack(value, &y, &m, &dd))) return r;
          if (y < 1900) return VXDBRET_INVDATE;
          VXDATETIME dt = 0;
          if ((r = vxdbDateTimePack(&dt, y, m, dd, 0, 0, 0))) return r;
          return _vxdbSetFloatField(s.d, dt);
        }
        return put_float(s.d, s.ty, static_cast<double>(value));
      case GN: return put_number(s.d, vxdbLongToNumber(static_cast<int32_t>(value), &n), n);
      case GC: return put_currency(s.d, vxdbLongToCurrency(static_cast<int32_t>(value), &c), c);
      case GI: return put_big(s.d, s.ty, value);
      case GFT: case GVT: {
        // The text follows the session's layouts and is built in a local buffer, then passed with
        // its length, because the length may have to include the terminator.
        if (kind == kDate) r = vxdbDateToString(value, defdate(s.rec), text, 33);
        else if (kind == kTime) r = vxdbTimeToString(value, deftime(s.rec), text, 15);
        else r = vxdbTimeMsecToString(value, deftime(s.rec), text, sizeof text);
        if (r) return r;
        int32_t len = static_cast<int32_t>(std::strlen(text));
        // a fixed string takes the date's terminating zero as part of it
        if (kind == kDate && s.ty == 144) len++;
        return put_text(s, text, len, 0);
      }
      case GJ: return VXDBRET_INVTYPE;
      default: return VXDBRET_INTERNAL;
    }
  });
}

VX_API VXDBRET vxdbSetFieldAsDate(VXHANDLE Handle, int32_t field, VXDATE value) {
  return set_day_value(Handle, field, value, kDate);
}
VX_API VXDBRET vxdbSetFieldAsTime(VXHANDLE Handle, int32_t field, VXTIME value) {
  return set_day_value(Handle, field, value, kTime);
}
VX_API VXDBRET vxdbSetFieldAsTimeMsec(VXHANDLE Handle, int32_t field, VXTIMEMS value) {
  return set_day_value(Handle, field, value, kTimeMs);
}

VX_API VXDBRET vxdbSetFieldAsMoney(VXHANDLE Handle, int32_t field, VXMONEY value) {
  return set_frame(Handle, field, false, 0, [&](Set &s) -> VXDBRET {
    int32_t x = 0;
    double f = 0;
    VXCURRENCY c = 0;
    VXNUMBER n{};
    char text[129];
    VXDBRET r;
    switch (group_of(s.ty)) {
      case GB: case GU: return VXDBRET_CANTCONVERT;
      case GS:
        if (s.ty == 16) return VXDBRET_CANTCONVERT;
        // Type 67 stores the money value unchanged; 33 and 51 store the whole number that
        // vxdbMoneyToLong gives.
        if (s.ty == 67) return _vxdbSetSignedField(s.d, value);
        if ((r = vxdbMoneyToLong(value, &x))) return r;
        return _vxdbSetSignedField(s.d, x);
      case GF:
        if ((r = vxdbMoneyToFloat(value, &f))) return r;
        return put_float(s.d, s.ty, f);
      case GN: return put_number(s.d, vxdbMoneyToNumber(value, &n), n);
      case GC: return put_currency(s.d, vxdbMoneyToCurrency(value, &c), c);
      case GI:
        if (s.ty == 239) return VXDBRET_CANTCONVERT;
        if ((r = vxdbMoneyToLong(value, &x))) return r;
        return _vxdbSetBigIntField(s.d, x);
      case GFT: case GVT:
        if ((r = vxdbMoneyToString(value, text, sizeof text))) return r;
        return put_text(s, text);
      case GJ: return VXDBRET_INVTYPE;
      default: return VXDBRET_INTERNAL;
    }
  });
}

// Float and DateTime share all but the unsigned group and the text.
static VXDBRET set_double(VXHANDLE Handle, int32_t field, double value, bool stamp) {
  // stamp is true for a date-time value. The unsigned group then takes its day or time part, and
  // text uses the session's date and time layouts. A plain float is refused by that group and is
  // printed in the session's float format.
  return set_frame(Handle, field, false, 0, [&](Set &s) -> VXDBRET {
    int64_t x = 0;
    VXCURRENCY c = 0;
    VXNUMBER n{};
    VXDBRET r;
    switch (group_of(s.ty)) {
      case GB: return VXDBRET_CANTCONVERT;
      case GS:
        if (s.ty == 16 || s.ty == 33) return VXDBRET_CANTCONVERT;
        // A plain float counts units and is scaled to the hundredths of type 67, so 2.5 becomes
        // 250; a date-time value is not scaled. cut() drops the fraction and refuses what does not
        // fit 64 bits.
        if ((r = cut(!stamp && s.ty == 67 ? value * 100 : value, &x))) return r;
        return _vxdbSetSignedField(s.d, static_cast<int32_t>(x));
      case GU:
        if (!stamp) return s.ty == 258 ? VXDBRET_INTERNAL : VXDBRET_CANTCONVERT;
        if (s.ty == 75) {
          VXDATE v = 0;
          if ((r = vxdbDateTimeGetDate(value, &v))) return r;
          return _vxdbSetUnsignedField(s.d, v);
        }
        if (s.ty == 83 || s.ty == 258) {
          uint32_t v = 0;
          if ((r = s.ty == 83 ? vxdbDateTimeGetTime(value, &v) : vxdbDateTimeGetTimeMsec(value, &v))) return r;
          return _vxdbSetUnsignedField(s.d, v);
        }
        return VXDBRET_CANTCONVERT;
      case GF: return put_float(s.d, s.ty, value);
      case GN: return put_number(s.d, vxdbFloatToNumber(value, &n), n);
      case GC: return put_currency(s.d, vxdbFloatToCurrency(value, &c), c);
      case GI:
        if (s.ty == 239) return VXDBRET_CANTCONVERT;
        if ((r = vxdbFloatToBigInt(value, &x))) return r;
        return _vxdbSetBigIntField(s.d, x);
      case GFT: case GVT: {
        if (!stamp) return put_text(s, float_text(s.rec, value));
        char text[65];
        if ((r = vxdbDateTimeToString(value, defdate(s.rec), deftime(s.rec), text, sizeof text))) return r;
        return put_text(s, text);
      }
      case GJ: return VXDBRET_INVTYPE;
      default: return VXDBRET_INTERNAL;
    }
  });
}

VX_API VXDBRET vxdbSetFieldAsFloat(VXHANDLE Handle, int32_t field, double value) {
  return set_double(Handle, field, value, false);
}
VX_API VXDBRET vxdbSetFieldAsDateTime(VXHANDLE Handle, int32_t field, VXDATETIME value) {
  return set_double(Handle, field, value, true);
}

VX_API VXDBRET vxdbSetFieldAsBigint(VXHANDLE Handle, int32_t field, VXBIGINT value) {
  return set_frame(Handle, field, false, 0, [&](Set &s) -> VXDBRET {
    int32_t x = 0;
    uint32_t u = 0;
    double f = 0;
    VXCURRENCY c = 0;
    VXNUMBER n{};
    char text[129];
    VXDBRET r;
    switch (group_of(s.ty)) {
      case GB: return _vxdbSetBoolField(s.d, value != 0);
      case GS:
        // The value is narrowed to 32 bits first and only then scaled to money for type 67. Either
        // step can fail, and both return before the field is written.
        if ((r = vxdbBigIntToLong(value, &x))) return r;
        if (s.ty == 67) {
          VXMONEY m = 0;
          if ((r = vxdbLongToMoney(x, &m))) return r;
          return _vxdbSetSignedField(s.d, m);
        }
        return _vxdbSetSignedField(s.d, x);
      case GU:
        if ((r = vxdbBigIntToULong(value, &u))) return r;
        return _vxdbSetUnsignedField(s.d, u);
      case GF:
        if ((r = vxdbBigIntToFloat(value, &f))) return r;
        return put_float(s.d, s.ty, f);
      case GN: return put_number(s.d, vxdbBigIntToNumber(value, &n), n);
      case GC: return put_currency(s.d, vxdbBigIntToCurrency(value, &c), c);
      case GI: return put_big(s.d, s.ty, value);
      case GFT: case GVT:
        if ((r = vxdbBigIntToString(value, text, sizeof text))) return r;
        return put_text(s, text);
      default: return VXDBRET_INTERNAL;
    }
  });
}

// The value travels as the same 64 bits: 2^64 - 1 arrives in the signed setter as -1, and put_big
// turns it back into 2^64 - 1 for a 239 field.
VX_API VXDBRET vxdbSetFieldAsUnsignedBigint(VXHANDLE Handle, int32_t field, VXUBIGINT value) {
  return vxdbSetFieldAsBigint(Handle, field, static_cast<VXBIGINT>(value));
}

VX_API VXDBRET vxdbSetFieldAsCurrency(VXHANDLE Handle, int32_t field, VXCURRENCY value) {
  return set_frame(Handle, field, false, 0, [&](Set &s) -> VXDBRET {
    int32_t x = 0;
    double f = 0;
    int64_t b = 0;
    uint64_t ub = 0;
    VXNUMBER n{};
    char text[129];
    VXDBRET r;
    switch (group_of(s.ty)) {
      case GB: return _vxdbSetBoolField(s.d, value != 0);
      case GS:
        if (s.ty == 67) {
          VXMONEY m = 0;
          if ((r = vxdbCurrencyToMoney(value, &m))) return r;
          return _vxdbSetSignedField(s.d, m);
        }
        if ((r = vxdbCurrencyToLong(value, &x))) return r;
        return _vxdbSetSignedField(s.d, x);
      case GU: return VXDBRET_INVTYPE;  // see the notes
      case GF:
        if ((r = vxdbCurrencyToFloat(value, &f))) return r;
        return put_float(s.d, s.ty, f);
      case GN: return put_number(s.d, vxdbCurrencyToNumber(value, &n), n);
      case GC: return _vxdbSetCurrencyField(s.d, value);
      case GI:
        // The two 64-bit types use separate converters because a signed result cannot hold the
        // upper half of the unsigned range.
        if (s.ty == 231) {
          if ((r = vxdbCurrencyToBigInt(value, &b))) return r;
          return _vxdbSetBigIntField(s.d, b);
        }
        if ((r = vxdbCurrencyToUnsignedBigInt(value, &ub))) return r;
        return _vxdbSetUnsignedBigIntField(s.d, ub);
      case GFT: case GVT:
        if ((r = vxdbCurrencyToString(value, text, sizeof text))) return r;
        return put_text(s, text);
      default: return VXDBRET_INTERNAL;
    }
  });
}

VX_API VXDBRET vxdbSetFieldAsNumber(VXHANDLE Handle, int32_t field, const VXNUMBER *value) {
  return set_frame(Handle, field, !value, VXDBRET_NULARG, [&](Set &s) -> VXDBRET {
    int32_t x = 0;
    double f = 0;
    int64_t b = 0;
    uint64_t ub = 0;
    VXCURRENCY c = 0;
    char text[129];
    VXDBRET r;
    switch (group_of(s.ty)) {
      case GB: return _vxdbSetBoolField(s.d, !vxdbIsNumberZero(value));
      case GS:
        // Type 67 has to be tested before the general conversion: it shares the signed group but
        // stores hundredths, and vxdbNumberToLong would give it whole units.
        if (s.ty == 67) {
          VXMONEY m = 0;
          if ((r = vxdbNumberToMoney(value, &m))) return r;
          return _vxdbSetSignedField(s.d, m);
        }
        if ((r = vxdbNumberToLong(value, &x))) return r;
        return _vxdbSetSignedField(s.d, x);
      case GU: return VXDBRET_INVTYPE;  // see the notes
      case GF:
        if ((r = vxdbNumberToFloat(value, &f))) return r;
        return put_float(s.d, s.ty, f);
      case GN: return _vxdbSetNumberField(s.d, value);
      case GC: return put_currency(s.d, vxdbNumberToCurrency(value, &c), c);
      case GI:
        if (s.ty == 231) {
          if ((r = vxdbNumberToBigInt(value, &b))) return r;
          return _vxdbSetBigIntField(s.d, b);
        }
        if ((r = vxdbNumberToUnsignedBigInt(value, &ub))) return r;
        return _vxdbSetUnsignedBigIntField(s.d, ub);
      case GFT: case GVT:
        if ((r = vxdbNumberToString(value, text, sizeof text))) return r;
        return put_text(s, text);
      default: return VXDBRET_INTERNAL;
    }
  });
}

VX_API VXDBRET vxdbSetFieldAsString(VXHANDLE Handle, int32_t field, const char *value) {
  return set_frame(Handle, field, !value, VXDBRET_NULARG, [&](Set &s) -> VXDBRET {
    const std::string text(value);
    int64_t x = 0;
    uint64_t u = 0;
    double f = 0;
    VXDBRET r;
    // Switches on the exact type and not on the group, because types of one group read text
    // differently: 51 parses a plain integer, while 67 parses a money text.
    switch (s.ty) {
      case 8:
        // Only these words, in upper or lower case, and the digits 1 and 0 are accepted. Other
        // text, such as "2" or an empty string, is refused and leaves the field unchanged.
        if (strcasecmp(value, "TRUE") == 0 || strcasecmp(value, "YES") == 0 || text == "1")
          return _vxdbSetBoolField(s.d, 1);
        if (strcasecmp(value, "FALSE") == 0 || strcasecmp(value, "NO") == 0 || text == "0")
          return _vxdbSetBoolField(s.d, 0);
        return VXDBRET_CANTCONVERT;
      case 16: case 33: case 51:
        if ((r = text_integer(text, &x))) return r;
        return _vxdbSetSignedField(s.d, static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(x))));
      case 24: case 41: case 59:
        if ((r = text_unsigned(text, &u))) return r;
        return _vxdbSetUnsignedField(s.d, static_cast<uint32_t>(u));
      case 67: {
        VXMONEY m = 0;
        if ((r = vxdbStringToMoney(value, &m))) return r;
        return _vxdbSetSignedField(s.d, m);
      }
      case 75: {
        VXDATE d = 0;
        if ((r = vxdbStringToDate(value, defdate(s.rec), &d))) return r;
        return _vxdbSetUnsignedField(s.d, d);
      }
      case 83: case 258: {
        uint32_t t = 0;
        r = s.ty == 83 ? vxdbStringToTime(value, deftime(s.rec), &t) : vxdbStringToTimeMsec(value, deftime(s.rec), &t);
        if (r) return r;
        return _vxdbSetUnsignedField(s.d, t);
      }
      case 91: case 103: case 119:
        if ((r = text_double(text, &f))) return r;
        return put_float(s.d, s.ty, f);
      case 105: {
        VXNUMBER n{};
        return put_number(s.d, vxdbStringToNumber(value, &n), n);
      }
      case 124: case 257: {
        VXDATETIME dt = 0;
        if ((r = vxdbStringToDateTime(value, &dt, defdate(s.rec), deftime(s.rec)))) return r;
        return _vxdbSetFloatField(s.d, dt);
      }
      case 128: case 144: case 152: case 160: case 168:
        return put_text(s, value, static_cast<int32_t>(text.size()), 1);
      case 143: {
        VXCURRENCY c = 0;
        return put_currency(s.d, vxdbStringToCurrency(value, &c), c);
      }
      case 146: case 154: case 162: case 170:
        return _vxdbSetVarStringField(s.rec, s.d, value, static_cast<int32_t>(text.size()));
      case 231: {
        VXBIGINT b = 0;
        if ((r = vxdbStringToBigInt(value, &b))) return r;
        return _vxdbSetBigIntField(s.d, b);
      }
      case 239: {
        VXUBIGINT b = 0;
        if ((r = vxdbStringToUnsignedBigInt(value, &b))) return r;
        return _vxdbSetUnsignedBigIntField(s.d, b);
      }
      case 259: return _vxdbSetVarStringField(s.rec, s.d, value, static_cast<int32_t>(text.size()));
      default: return VXDBRET_INTERNAL;
    }
  });
}

VX_API VXDBRET vxdbSetFieldAsJSON(VXHANDLE Handle, int32_t field, const char *value) {
  return set_frame(Handle, field, !value, VXDBRET_NULARG, [&](Set &s) -> VXDBRET {
    // The text is stored as it is given, with no check of its JSON syntax here. Other known types
    // give VXDBRET_NOTYET.
    if (s.ty == 259) return _vxdbSetVarStringField(s.rec, s.d, value, static_cast<int32_t>(std::strlen(value)));
    return group_of(s.ty) == GX ? VXDBRET_INTERNAL : VXDBRET_NOTYET;
  });
}

VX_API VXDBRET vxdbSetFieldAsBlob(VXHANDLE Handle, int32_t field, pVXBLOB value) {
  return set_frame(Handle, field, !value, VXDBRET_ARGNUL, [&](Set &s) -> VXDBRET {
    unsigned char raw[20];
    int32_t n = vxdbBlobGetSize(value);
    auto *data = static_cast<const char *>(vxdbBlobGetData(value));
    // A negative size or a null data pointer counts as an empty blob, so the trimming loop below
    // does not index data that is not there.
    if (n < 0 || !data) n = 0;
    switch (group_of(s.ty)) {
      case GB:
        _vxdbBlobCopy(value, raw, 1);
        return _vxdbSetBoolField(s.d, raw[0] != 0);
      case GS: case GU: {
        int32_t w = s.ty == 16 || s.ty == 24 ? 1 : s.ty == 33 || s.ty == 41 ? 2 : 4;
        _vxdbBlobCopy(value, raw, 4);
        // The bytes past the field's width are cleared so that they do not count. A signed type
        // then needs its sign extended: the single byte 0xFF would be 255 in v on a little-endian
        // machine, and the int8_t step makes it -1.
        if (w == 1) raw[1] = raw[2] = raw[3] = 0;
        if (w == 2) raw[2] = raw[3] = 0;
        uint32_t v;
        std::memcpy(&v, raw, 4);
        if (w == 1 && group_of(s.ty) == GS) v = static_cast<uint32_t>(static_cast<int8_t>(raw[0]));
        if (w == 2 && group_of(s.ty) == GS) {
          int16_t h;
          std::memcpy(&h, raw, 2);
          v = static_cast<uint32_t>(static_cast<int32_t>(h));
        }
        return group_of(s.ty) == GS ? _vxdbSetSignedField(s.d, static_cast<int32_t>(v))
                                    : _vxdbSetUnsignedField(s.d, v);
      }
      case GF: {
        double f;
        _vxdbBlobCopy(value, raw, 8);
        std::memcpy(&f, raw, 8);
        return put_float(s.d, s.ty, f);
      }
      case GN: {
        VXNUMBER num;
        _vxdbBlobCopy(value, &num, 20);
        return _vxdbSetNumberField(s.d, &num);
      }
      case GC: case GI: {
        int64_t v;
        _vxdbBlobCopy(value, raw, 8);
        std::memcpy(&v, raw, 8);
        if (group_of(s.ty) == GC) return _vxdbSetCurrencyField(s.d, v);
        return put_big(s.d, s.ty, v);
      }
      case GFT: return put_text(s, data, n, 1);
      case GVT: case GJ:
        // Type 146 loses its trailing delimiters: "abc" followed by two of them is stored with
        // length 3, and a value made only of delimiters becomes empty. Delimiters inside the text
        // stay.
        if (s.ty == 146) {
          char dlm = _vxdbFieldDelimiter(s.t);
          while (n > 0 && data[n - 1] == dlm) n--;
        }
        return _vxdbSetVarStringField(s.rec, s.d, data, n);
      default: return VXDBRET_INTERNAL;
    }
  });
}

VX_API VXDBRET vxdbSetFieldAsBinary(VXHANDLE Handle, int32_t field, const void *bytes, int32_t size) {
  // The blob is only a view of the caller's bytes: const is cast away to suit the struct, and
  // nothing is copied or freed here. A null pointer is passed on as a null blob, so set_frame
  // answers VXDBRET_ARGNUL; a negative size counts as 0.
  VXBLOB blob{};
  blob.size = size > 0 ? size : 0;
  blob.data = static_cast<unsigned char *>(const_cast<void *>(bytes));
  blob.allocated = blob.size;
  return vxdbSetFieldAsBlob(Handle, field, bytes ? &blob : nullptr);
}

}  // extern "C"
