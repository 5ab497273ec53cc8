// The JSON value routines over json-c and the key-order byte transforms.
// json-c asserts on a value of the wrong kind in its array and object
// calls, so every routine checks the kind before it calls in.
#include "vexel/vxjsonc.h"

#include <errno.h>
#include <json-c/json.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <cstdint>

#include "internal/vxlocal.h"

namespace {

// A null pointer is of no kind here, not even json_type_null, so callers need no null check of
// their own before the json-c call that follows.
bool is(const json_object *o, json_type t) { return o && json_object_get_type(o) == t; }

// The member of an object, or null (also for a JSON null member).
bool member(pVXJson obj, const char *name, json_object **out) {
  *out = nullptr;
  // The result tells presence and *out the value: a member holding JSON null gives true with a
  // null *out, so callers must hand the value to routines that accept null.
  return is(obj, json_type_object) && name && json_object_object_get_ex(obj, name, out);
}

// Adds a new value as member, releasing it when it cannot be attached.
int32_t put(pVXJson obj, const char *name, json_object *v) {
  // A null v means that the value could not be allocated. Stopping here keeps json-c from storing
  // it as a JSON null member.
  if (!v) return 0;
  // json-c takes over the reference to v only when the add succeeds. On each refusal it is still
  // held here and would leak without the release below.
  if (!is(obj, json_type_object) || !name || json_object_object_add(obj, name, v) != 0) {
    json_object_put(v);
    return 0;
  }
  return 1;
}

// Digits of a fraction (at most three) as milliseconds: ".5" is 500.
int32_t fraction_ms(const char *p) {
  // Digits past the third are cut off, not rounded, and missing ones count as zeros: ".25" gives
  // 25 after two digits and is scaled once to 250, while ".1239" gives 123.
  int32_t v = 0, n = 0;
  for (; n < 3 && *p >= '0' && *p <= '9'; ++p, ++n) v = v * 10 + (*p - '0');
  for (; n < 3; ++n) v *= 10;
  return v;
}

// The ISO date and time of text: seconds since the epoch (0 when it cannot
// be read) and the milliseconds of its fraction.
int64_t datetime(const char *text, int32_t *ms) {
  *ms = 0;
  if (!text) return 0;
  unsigned y = 0, mo = 1, d = 1, h = 0, mi = 0, s = 0;
  // A year alone is enough; month and day then keep their default of 1. Text that does not begin
  // with a number fails here.
  if (sscanf(text, "%u-%u-%u", &y, &mo, &d) < 1) return 0;
  const char *t = strchr(text, 'T');
  int zone = 0;  // 0 local time, 1 UTC with an offset
  long offset = 0;
  if (t) {
    ++t;
    (void)sscanf(t, "%u:%u:%u", &h, &mi, &s);
    // Both searches start after the 'T', so the hyphens of the date cannot be taken for a zone
    // sign.
    const char *dot = strchr(t, '.');
    const char *colon = strchr(t, ':');
    const char *z = nullptr;
    if (colon) {
      // The last sign or 'Z' after the first colon of the time wins. Without a colon no zone is
      // looked for and the time counts as local.
      for (const char *p = colon + 1; *p; ++p)
        if (*p == '+' || *p == '-' || *p == 'Z') z = p;
    }
    // The dot must come before the zone to count as a fraction: in "07:30:00.250-03:00" it does,
    // and *ms becomes 250.
    if (dot && (!z || dot < z)) *ms = fraction_ms(dot + 1);
    if (z) {
      zone = 1;
      if (*z == 'Z') {
        // 'Z' has to end the text, so "10:30:00Zulu" reads as 0.
        if (z[1]) return 0;
      } else {
        unsigned zh = 0, zm = 0;
        int n = 0;
        // %n stores how many characters were read and is not part of sscanf's count. z[1 + n] is
        // thus the first character after the offset and must be the terminator. "+0200" has no
        // colon, yields one number and is refused.
        if (sscanf(z + 1, "%u:%u%n", &zh, &zm, &n) != 2 || z[1 + n]) return 0;
        offset = (long)(zh * 3600 + zm * 60);
        if (*z == '-') offset = -offset;
      }
    }
  }
  struct tm tm = {};
  // struct tm counts years from 1900 and months from 0.
  tm.tm_year = (int)y - 1900;
  tm.tm_mon = (int)mo - 1;
  tm.tm_mday = (int)d;
  tm.tm_hour = (int)h;
  tm.tm_min = (int)mi;
  tm.tm_sec = (int)s;
  // -1 lets mktime work out whether daylight saving applies to a local time.
  tm.tm_isdst = -1;
  time_t r = zone ? timegm(&tm) : mktime(&tm);
  // -1 is the failure result of both calls, so the second just before the epoch also reads as 0.
  if (r == (time_t)-1) return 0;
  // The offset is how far the zone is ahead of UTC, hence subtracted: 12:30 at +02:00 is taken as
  // 12:30 UTC less 7200 seconds, which is 10:30 UTC. Local time has offset 0 because mktime has
  // already converted it.
  return (int64_t)r - offset;
}

}  // namespace

extern "C" {

// ---- key transforms ----

VX_API int16_t tfmInt(void *val, int32_t len, int32_t issigned) {
  if (!val) return 540;
  if (len <= 0) return 634;
  unsigned char *b = static_cast<unsigned char *>(val);
  // Swaps from both ends to the middle, in place. A little-endian value becomes most significant
  // byte first; with len 1 nothing moves.
  for (int32_t i = 0, j = len - 1; i < j; ++i, --j) {
    unsigned char c = b[i];
    b[i] = b[j];
    b[j] = c;
  }
  // This must follow the reversal, since b[0] holds the sign bit only then. Four-byte -1 becomes
  // 7F FF FF FF and 1 becomes 80 00 00 01, so an unsigned byte comparison puts -1 first.
  if (issigned) b[0] ^= 0x80;
  return 0;
}

// Turns a double into eight bytes that sort like the number. The reversal runs unsigned because
// the sign needs the separate treatment below.
VX_API int16_t tfmDbl(void *val) {
  if (!val) return 540;
  unsigned char *b = static_cast<unsigned char *>(val);
  tfmInt(b, 8, 0);
  // Among negative doubles a larger magnitude has larger bits, so all bits are inverted to turn
  // that order round: -2.0 goes from C0 00... to 3F FF.... Positive ones just get the top bit, so
  // 2.0 goes from 40 00... to C0 00... and sorts above every negative.
  if (b[0] & 0x80) {
    for (int i = 0; i < 8; ++i) b[i] = (unsigned char)~b[i];
  } else {
    b[0] |= 0x80;
  }
  return 0;
}

// ---- parse and print ----

VX_API int32_t vxJsonFromString(const char *text, pVXJson *out) {
  if (!out) return 0;
  *out = nullptr;
  if (!text) return 0;
  json_tokener *tok = json_tokener_new();
  if (!tok) return 0;
  json_object *o = json_tokener_parse_ex(tok, text, (int)strlen(text));
  // Text that stops in the middle of a value leaves the tokener waiting for more, which is not
  // success, so it is refused like a syntax error. The error must be read before the tokener is
  // freed.
  bool ok = json_tokener_get_error(tok) == json_tokener_success;
  json_tokener_free(tok);
  if (!ok) {
    json_object_put(o);
    return 0;
  }
  *out = o;
  return 1;
}

// The text belongs to obj: it must not be freed, and it lasts until obj is printed again or
// destroyed.
VX_API int32_t vxJsonToString(pVXJson obj, const char **out) {
  if (!out) return 0;
  *out = obj ? json_object_to_json_string_ext(obj, JSON_C_TO_STRING_PRETTY) : nullptr;
  return *out != nullptr;
}

// ---- typed getters ----

VX_API const char *vxJsonGetString(pVXJson obj) { return obj ? json_object_get_string(obj) : nullptr; }

VX_API int32_t vxJsonGetInt(pVXJson obj) {
  // errno is cleared so that an older error is not taken for one of this call. The readers by name
  // depend on that, as they test errno after a 0.
  errno = 0;
  int64_t v = json_object_get_int64(obj);
  // 5000000000 fits json-c's 64-bit result but not int32_t, so it ends as 0 with ERANGE instead of
  // being cut to its low bits.
  if (errno == ERANGE || v > INT32_MAX || v < INT32_MIN) {
    errno = ERANGE;
    return 0;
  }
  return (int32_t)v;
}

VX_API int64_t vxJsonGetBigint(pVXJson obj) {
  errno = 0;
  int64_t v = json_object_get_int64(obj);
  // json-c clamps a number outside 64 bits to the nearest limit. A result equal to a limit
  // therefore counts as a range error, even when the text held exactly that limit.
  if (v == INT64_MAX || v == INT64_MIN) {
    errno = ERANGE;
    return 0;
  }
  return v;
}

VX_API int32_t vxJsonGetBoolean(pVXJson obj) { return json_object_get_boolean(obj) ? 1 : 0; }

VX_API double vxJsonGetDouble(pVXJson obj) { return json_object_get_double(obj); }

VX_API int64_t vxJsonGetTimestamp(pVXJson obj) {
  const char *s = vxJsonGetString(obj);
  int y = 1970, mo = 1, d = 1, h = 0, mi = 0, se = 0;
  // Reading stops after the seconds, so a fraction or zone has no effect and the fields count as
  // UTC. This differs from datetime(), which applies a zone and otherwise takes local time.
  if (!s || sscanf(s, "%d-%d-%dT%d:%d:%d", &y, &mo, &d, &h, &mi, &se) < 1) return 0;
  struct tm tm = {};
  tm.tm_year = y - 1900, tm.tm_mon = mo - 1, tm.tm_mday = d;
  tm.tm_hour = h, tm.tm_min = mi, tm.tm_sec = se;
  time_t r = timegm(&tm);
  return r == (time_t)-1 ? 0 : (int64_t)r;
}

VX_API int64_t vxJsonGetDatetimeGMT(pVXJson obj) {
  int32_t ms = 0;
  return datetime(vxJsonGetString(obj), &ms);
}

VX_API int64_t vxJsonGetDatetimeGMTMsec(pVXJson obj) {
  int32_t ms = 0;
  int64_t s = datetime(vxJsonGetString(obj), &ms);
  // A 0 from datetime() means unreadable, so the fraction is dropped with it. 1705314600 seconds
  // and 250 ms give 1705314600250.
  return s ? s * 1000 + ms : 0;
}

// ---- members by name ----

VX_API int32_t vxJsonGetByName(pVXJson obj, const char *name, pVXJson *out) {
  json_object *m = nullptr;
  int32_t found = member(obj, name, &m);
  // out may be null for a plain test of presence. The member is borrowed from obj; a caller that
  // needs it for longer takes its own reference with vxJsonAddReference.
  if (out) *out = m;
  return found;
}

VX_API int32_t vxJsonGetArrayByName(pVXJson obj, const char *name, pVXJson *out) {
  json_object *m = nullptr;
  int32_t found = member(obj, name, &m) && is(m, json_type_array);
  // A member of another kind gives null rather than the value itself, so *out can go straight to
  // the array routines.
  if (out) *out = found ? m : nullptr;
  return found;
}

VX_API int32_t vxJsonGetLength(pVXJson obj) {
  return is(obj, json_type_object) ? json_object_object_length(obj) : 0;
}

VX_API int32_t vxJsonGetStringByName(pVXJson obj, const char *name, const char **out) {
  json_object *m = nullptr;
  if (!out || !member(obj, name, &m)) return 0;
  errno = 0;
  *out = json_object_get_string(m);
  // A JSON null has no text and sets no error, so it counts as found with a null *out. A null text
  // together with errno is a failure.
  return *out || errno == 0;
}

VX_API int32_t vxJsonGetIntByName(pVXJson obj, const char *name, int32_t *out) {
  json_object *m = nullptr;
  if (!out || !member(obj, name, &m)) return 0;
  int32_t v = vxJsonGetInt(m);
  // 0 can be a real value, so errno decides. On failure *out carries the error number, and the
  // caller has to look at the return value before using it.
  if (v == 0 && errno) {
    *out = errno;
    return 0;
  }
  *out = v;
  return 1;
}

VX_API int32_t vxJsonGetDoubleByName(pVXJson obj, const char *name, double *out) {
  json_object *m = nullptr;
  if (!out || !member(obj, name, &m)) return 0;
  // json_object_get_double is called directly here, so errno has to be cleared first; vxJsonGetInt
  // and vxJsonGetBigint do that themselves.
  errno = 0;
  double v = json_object_get_double(m);
  if (v == 0 && errno) {
    *out = errno;
    return 0;
  }
  *out = v;
  return 1;
}

// The whole 64 bits, as vxJsonGetBigint reads them.
VX_API int32_t vxJsonGetBigintByName(pVXJson obj, const char *name, int64_t *out) {
  json_object *m = nullptr;
  if (!out || !member(obj, name, &m)) return 0;
  int64_t v = vxJsonGetBigint(m);
  if (v == 0 && errno) {
    *out = errno;
    return 0;
  }
  *out = v;
  return 1;
}

VX_API int32_t vxJsonGetBooleanByName(pVXJson obj, const char *name, int32_t *out) {
  json_object *m = nullptr;
  if (!out || !member(obj, name, &m)) return 0;
  *out = vxJsonGetBoolean(m);
  return 1;
}

VX_API int32_t vxJsonGetTimestampByName(pVXJson obj, const char *name, int64_t *out) {
  json_object *m = nullptr;
  if (!out || !member(obj, name, &m)) return 0;
  *out = vxJsonGetTimestamp(m);
  // 0 stands for unreadable, so the return is 0 although the member exists, and *out has been
  // overwritten with 0. An absent member leaves *out alone.
  return *out != 0;
}

VX_API int32_t vxJsonGetDatetimeGMTByName(pVXJson obj, const char *name, int64_t *out) {
  json_object *m = nullptr;
  if (!out || !member(obj, name, &m)) return 0;
  *out = vxJsonGetDatetimeGMT(m);
  return *out != 0;
}

VX_API int32_t vxJsonGetDatetimeGMTMsecByName(pVXJson obj, const char *name, int64_t *out) {
  json_object *m = nullptr;
  if (!out || !member(obj, name, &m)) return 0;
  *out = vxJsonGetDatetimeGMTMsec(m);
  return *out != 0;
}

// ---- builders ----

VX_API pVXJson vxJsonAllocArray(void) { return json_object_new_array(); }
VX_API pVXJson vxJsonAlloc(void) { return json_object_new_object(); }
VX_API pVXJson vxJsonAllocInt(int32_t v) { return json_object_new_int(v); }
VX_API pVXJson vxJsonAllocBigint(int64_t v) { return json_object_new_int64(v); }
VX_API pVXJson vxJsonAllocBoolean(int32_t v) { return json_object_new_boolean(v != 0); }
VX_API pVXJson vxJsonAllocDouble(double v) { return json_object_new_double(v); }
VX_API pVXJson vxJsonAllocString(const char *text) { return text ? json_object_new_string(text) : nullptr; }

// The object's reference to the member goes with it. A pointer borrowed through vxJsonGetByName
// stays valid only if the caller holds a reference of its own.
VX_API void vxJsonDelete(pVXJson obj, const char *name) {
  if (is(obj, json_type_object) && name) json_object_object_del(obj, name);
}

VX_API int32_t vxJsonAddInt(pVXJson obj, const char *name, int32_t v) { return put(obj, name, json_object_new_int(v)); }
VX_API int32_t vxJsonAddBoolean(pVXJson obj, const char *name, int32_t v) {
  return put(obj, name, json_object_new_boolean(v != 0));
}
VX_API int32_t vxJsonAddBigint(pVXJson obj, const char *name, int64_t v) {
  return put(obj, name, json_object_new_int64(v));
}
VX_API int32_t vxJsonAddDouble(pVXJson obj, const char *name, double v) {
  return put(obj, name, json_object_new_double(v));
}
VX_API int32_t vxJsonAddString(pVXJson obj, const char *name, const char *v) {
  // A null text adds nothing; it does not become a JSON null.
  return v ? put(obj, name, json_object_new_string(v)) : 0;
}

VX_API int32_t vxJsonAddTimestamp(pVXJson obj, const char *name, int64_t t) {
  if (t <= 0) return 0;
  time_t tt = (time_t)t;
  struct tm tm;
  char text[64];
  // The text is UTC but carries no zone. vxJsonGetTimestamp reads it back to the same second,
  // whereas vxJsonGetDatetimeGMT would take it for local time.
  if (!gmtime_r(&tt, &tm) || !strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm)) return 0;
  return put(obj, name, json_object_new_string(text));
}

VX_API pVXJson vxJsonAdd(pVXJson obj, const char *name, pVXJson value, int32_t addReference) {
  // The extra reference is taken before the add, so the release on failure drops just that one and
  // the caller keeps its own. With addReference 0 the caller's reference is used up either way,
  // and after a null result value must not be touched.
  if (addReference && value) json_object_get(value);
  if (!is(obj, json_type_object) || !name || json_object_object_add(obj, name, value) != 0) {
    json_object_put(value);
    return nullptr;
  }
  return value;
}

// ---- arrays ----

VX_API int32_t vxJsonArrayAdd(pVXJson array, pVXJson value) {
  // The reference to value is used up whether or not the add succeeds, so the caller must not
  // release it afterwards.
  if (!is(array, json_type_array) || json_object_array_add(array, value) != 0) {
    json_object_put(value);
    return 0;
  }
  return 1;
}

VX_API int32_t vxJsonArrayPutAtIndex(pVXJson array, int32_t idx, pVXJson value) {
  // The test for a negative idx comes before the cast, which would turn -1 into a huge index. An
  // idx past the end grows the array and leaves JSON nulls in the gap.
  if (!is(array, json_type_array) || idx < 0 || json_object_array_put_idx(array, (size_t)idx, value) != 0) {
    json_object_put(value);
    return 0;
  }
  return 1;
}

VX_API int32_t vxJsonArrayLength(pVXJson array) {
  return is(array, json_type_array) ? (int32_t)json_object_array_length(array) : 0;
}

VX_API pVXJson vxJsonArrayGetIdx(pVXJson array, int32_t idx) {
  // A null result means either an index out of range or a JSON null at that place;
  // vxJsonArrayLength tells them apart.
  if (!is(array, json_type_array) || idx < 0 || (size_t)idx >= json_object_array_length(array)) return nullptr;
  return json_object_array_get_idx(array, (size_t)idx);
}

VX_API int32_t vxJsonArrayGetBytes(pVXJson array, unsigned char *buffer, int32_t bufLen) {
  if (!buffer || bufLen <= 0) return 0;
  int32_t n = vxJsonArrayLength(array);
  // The return value is the number of bytes written, not the length of the array. Elements keep
  // their low eight bits: 0x141 becomes 0x41, -1 becomes 0xFF and a JSON null 0.
  if (n > bufLen) n = bufLen;
  for (int32_t i = 0; i < n; ++i)
    buffer[i] = (unsigned char)(json_object_get_int64(json_object_array_get_idx(array, (size_t)i)) & 0xFF);
  return n;
}

// ---- types and references ----

VX_API VXJsonType vxJsonGetType(pVXJson obj) { return static_cast<VXJsonType>(json_object_get_type(obj)); }
VX_API int32_t vxJsonIsType(pVXJson obj, VXJsonType type) {
  // The cast needs VXJsonType to number the kinds as json_type does. A null obj counts as JSON
  // null here, unlike in is().
  return json_object_is_type(obj, static_cast<json_type>(type)) ? 1 : 0;
}
VX_API void vxJsonRelease(pVXJson obj) { json_object_put(obj); }
VX_API pVXJson vxJsonAddReference(pVXJson obj) { return obj ? json_object_get(obj) : nullptr; }

// ---- result objects ----

VX_API int32_t vxJsonSetError(int32_t code, const char *message, pVXJson *ret) {
  if (!ret) return 0;
  // Remembers who owns *ret, since an object passed in by the caller must survive a failure.
  bool created = false;
  if (!*ret) {
    *ret = json_object_new_object();
    if (!*ret) return 0;
    created = true;
  }
  json_object *err = json_object_new_object();
  // The chain stops at the first failure, and err is tested before anything is put into it.
  // "success" is a string, not a JSON boolean, and codes 0 and 9000 both give "true".
  bool ok = put(*ret, "success", json_object_new_string(code == 0 || code == 9000 ? "true" : "false")) && err &&
            put(err, "errorCode", json_object_new_int(code)) &&
            put(err, "errorDesc", json_object_new_string(message ? message : "Success"));
  if (ok) {
    // put() takes over err or releases it, so err must not be released again here. In the other
    // branch it was not attached yet and is still held.
    ok = put(*ret, "error", err);
  } else {
    json_object_put(err);
  }
  if (!ok && created) {
    json_object_put(*ret);
    *ret = nullptr;
  }
  return ok;
}

VX_API int32_t vxJsonSetSuccess(pVXJson obj) { return put(obj, "success", json_object_new_string("true")); }

// ---- files ----

VX_API int32_t vxJsonFileDump(const char *file, pVXJson obj) {
  return file && obj && json_object_to_file_ext(file, obj, JSON_C_TO_STRING_PLAIN) == 0;
}

VX_API int32_t vxJsonFileDumpExt(const char *file, pVXJson obj) {
  return file && obj && json_object_to_file_ext(file, obj, JSON_C_TO_STRING_PRETTY) == 0;
}

VX_API int32_t vxJsonFileLoad(const char *file, pVXJson *obj) {
  if (!obj) return 0;
  *obj = file ? json_object_from_file(file) : nullptr;
  return *obj != nullptr;
}

// ---- path separators ----

VX_API void vxSepToJson(char *path) {
  for (char *p = path; p && *p; ++p)
    if (*p == '\\') *p = '/';
}

VX_API void vxJsonToSep(char *path) {
  if (!path) return;
  char *w = path;
  // Quotes go in a first pass, so that the second sees the characters that end up side by side.
  // The write pointer never passes the read pointer, which makes working in place possible.
  for (const char *r = path; *r; ++r)
    if (*r != '"') *w++ = *r;
  *w = 0;
  w = path;
  for (const char *r = path; *r; ++r) {
    // A backslash is dropped only right before a slash; others stay. For \\/ the first is followed
    // by a backslash and kept, the second is dropped, giving \/.
    if (r[0] == '\\' && r[1] == '/') ++r;
    *w++ = *r;
  }
  *w = 0;
}

}  // extern "C"
