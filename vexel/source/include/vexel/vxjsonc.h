/* JSON values for applications: a thin, stable C interface over json-c
 * documents (parse, print, typed getters by name, builders, arrays, files,
 * a result object with success and error members), the two path-separator
 * routines, and the byte transforms that make binary numbers sort as byte
 * strings in numeric order.
 *
 * A pVXJson is a json-c value with a reference count. The Alloc routines
 * and vxJsonFromString, vxJsonFileLoad and vxJsonSetError (when they create
 * the object) hand the caller one reference, dropped with vxJsonRelease.
 * Getters hand back values borrowed from their container. The Add and
 * ArrayAdd/ArrayPutAtIndex routines move the caller's reference of a given
 * value into the container. Texts returned are owned by the value they came
 * from and live as long as it does. Routines given a null value or a value
 * of another kind do nothing and answer 0 (or null). */
#ifndef VEXEL_VXJSONC_H
#define VEXEL_VXJSONC_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct json_object VXJson;
typedef VXJson *pVXJson;

/* json-c's own type codes. */
typedef enum {
  VXJSON_NULL = 0,
  VXJSON_BOOLEAN = 1,
  VXJSON_DOUBLE = 2,
  VXJSON_INT = 3,
  VXJSON_OBJECT = 4,
  VXJSON_ARRAY = 5,
  VXJSON_STRING = 6
} VXJsonType;

/* ---- key transforms (engine error numbers: 0, 540 null, 634 length) ---- */
/* The len bytes, host order, become most significant first; a signed
 * value gets the top bit of its first byte inverted. */
int16_t tfmInt(void *val, int32_t len, int32_t issigned);
/* The 8 bytes of a host double, most significant first; a negative
 * number has every byte inverted, any other its top bit set. */
int16_t tfmDbl(void *val);

/* ---- parse and print ---- */
/* 1 with *out a new value, 0 with *out null for a text that does not
 * parse. */
int32_t vxJsonFromString(const char *text, pVXJson *out);
/* 1 with *out the pretty-printed text (owned by obj), 0 for a null obj. */
int32_t vxJsonToString(pVXJson obj, const char **out);

/* ---- typed getters ---- */
const char *vxJsonGetString(pVXJson obj);
/* 0 when the value does not fit 32 bits. */
int32_t vxJsonGetInt(pVXJson obj);
/* 0 with errno ERANGE for a value that saturates 64 bits. */
int64_t vxJsonGetBigint(pVXJson obj);
int32_t vxJsonGetBoolean(pVXJson obj);
double vxJsonGetDouble(pVXJson obj);
/* "%d-%d-%dT%d:%d:%d" as a UTC date and time: seconds since the epoch, 0
 * when nothing matches. */
int64_t vxJsonGetTimestamp(pVXJson obj);
/* An ISO date and time with an optional fraction and zone ("Z", "+hh:mm",
 * "-hh:mm"; none: local time): seconds since the epoch, 0 without a date or
 * with a zone of another form. The Msec form adds the milliseconds. */
int64_t vxJsonGetDatetimeGMT(pVXJson obj);
int64_t vxJsonGetDatetimeGMTMsec(pVXJson obj);

/* ---- members by name: 1 found, 0 absent ---- */
int32_t vxJsonGetByName(pVXJson obj, const char *name, pVXJson *out);
/* Found only when the member is an array. */
int32_t vxJsonGetArrayByName(pVXJson obj, const char *name, pVXJson *out);
/* The member count of an object (0 for anything else). */
int32_t vxJsonGetLength(pVXJson obj);
/* 1 with the text (null for a JSON null member), 0 when absent or when the
 * value has no text and a system error was reported. */
int32_t vxJsonGetStringByName(pVXJson obj, const char *name, const char **out);
/* 1 with the value, 0 when absent; a value of 0 with a system error
 * reported leaves that error number in *out and answers 0. */
int32_t vxJsonGetIntByName(pVXJson obj, const char *name, int32_t *out);
int32_t vxJsonGetDoubleByName(pVXJson obj, const char *name, double *out);
int32_t vxJsonGetBigintByName(pVXJson obj, const char *name, int64_t *out);
int32_t vxJsonGetBooleanByName(pVXJson obj, const char *name, int32_t *out);
/* The member converted as the getters above: 1 when the result is not 0. */
int32_t vxJsonGetTimestampByName(pVXJson obj, const char *name, int64_t *out);
int32_t vxJsonGetDatetimeGMTByName(pVXJson obj, const char *name, int64_t *out);
int32_t vxJsonGetDatetimeGMTMsecByName(pVXJson obj, const char *name, int64_t *out);

/* ---- builders ---- */
pVXJson vxJsonAllocArray(void);
pVXJson vxJsonAlloc(void);
pVXJson vxJsonAllocInt(int32_t v);
pVXJson vxJsonAllocBigint(int64_t v);
pVXJson vxJsonAllocBoolean(int32_t v);
pVXJson vxJsonAllocDouble(double v);
/* Null for a null text. */
pVXJson vxJsonAllocString(const char *text);
void vxJsonDelete(pVXJson obj, const char *name);
/* Add or replace a member with a new value: 1, or 0 (nothing added; also
 * for a null text). */
int32_t vxJsonAddInt(pVXJson obj, const char *name, int32_t v);
int32_t vxJsonAddBoolean(pVXJson obj, const char *name, int32_t v);
int32_t vxJsonAddBigint(pVXJson obj, const char *name, int64_t v);
int32_t vxJsonAddDouble(pVXJson obj, const char *name, double v);
int32_t vxJsonAddString(pVXJson obj, const char *name, const char *v);
/* For t above 0 the UTC text "%Y-%m-%dT%H:%M:%S": 1, else 0. */
int32_t vxJsonAddTimestamp(pVXJson obj, const char *name, int64_t t);
/* Adds value (null: a JSON null) as member name, moving the caller's
 * reference into obj; with addReference the caller keeps a reference of
 * its own. Returns value, or null when it could not be added (the
 * reference moved is then dropped). */
pVXJson vxJsonAdd(pVXJson obj, const char *name, pVXJson value, int32_t addReference);

/* ---- arrays ---- */
/* 1, or 0 with value released. */
int32_t vxJsonArrayAdd(pVXJson array, pVXJson value);
int32_t vxJsonArrayPutAtIndex(pVXJson array, int32_t idx, pVXJson value);
int32_t vxJsonArrayLength(pVXJson array);
pVXJson vxJsonArrayGetIdx(pVXJson array, int32_t idx);
/* Byte i of buffer becomes the low byte of element i's integer, for i
 * below both lengths; the number of bytes written. */
int32_t vxJsonArrayGetBytes(pVXJson array, unsigned char *buffer, int32_t bufLen);

/* ---- types and references ---- */
VXJsonType vxJsonGetType(pVXJson obj);
int32_t vxJsonIsType(pVXJson obj, VXJsonType type);
void vxJsonRelease(pVXJson obj);
pVXJson vxJsonAddReference(pVXJson obj);

/* ---- result objects ---- */
/* *ret (created when null) gets "success": "true" for code 0 or 9000,
 * else "false", and "error": {"errorCode": code, "errorDesc": message or
 * "Success"}. 1, or 0 without memory. */
int32_t vxJsonSetError(int32_t code, const char *message, pVXJson *ret);
int32_t vxJsonSetSuccess(pVXJson obj);

/* ---- files: 1, or 0 ---- */
int32_t vxJsonFileDump(const char *file, pVXJson obj);    /* compact */
int32_t vxJsonFileDumpExt(const char *file, pVXJson obj); /* pretty */
int32_t vxJsonFileLoad(const char *file, pVXJson *obj);

/* ---- path separators, in place ---- */
/* Every backslash becomes a slash. */
void vxSepToJson(char *path);
/* Every double quote is removed, then every backslash-slash pair becomes a
 * slash. */
void vxJsonToSep(char *path);

#ifdef __cplusplus
}
#endif
#endif
