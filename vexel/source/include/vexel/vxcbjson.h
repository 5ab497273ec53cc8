/* The JSON-driven file utility: a tool hands one command as JSON text
 * ("info", "copy", "clone", "rename", "load", "save", "rebuild") and gets
 * its answer as compact JSON text. Each command starts the interface (thread
 * layer, configuration, connection), runs, and ends it again. The kobJson
 * routines are the thin json-c wrappers the utility builds its replies
 * with. A handle serves one caller at a time. */
#ifndef VEXEL_VXCBJSON_H
#define VEXEL_VXCBJSON_H

#include <stdint.h>

#include "vexel/vxcbapi.h"

#ifdef __cplusplus
extern "C" {
#endif

struct json_object;

typedef struct tagKOBUTIL {
  struct json_object *jroot; /* the reply of the last command (the handle's) */
  VX_INIT *conn;             /* while a command runs */
  KOBCONF *conf;             /* while a command runs */
  VX_ERROR err;              /* the last failure */
  char errmsg[256];          /* its text */
} KOBUTIL;

/* A new handle (free with kobUtilFree), or null without memory. */
KOBUTIL *kobUtilNew(void);
/* Frees the reply and the handle (null is ignored). */
void kobUtilFree(KOBUTIL *handle);
/* Runs one command. The text belongs to the handle (valid until the next
 * kobUtilExec or kobUtilFree) or is a constant text. */
const char *kobUtilExec(KOBUTIL *handle, const char *input);

/* ---- JSON wrappers over json-c ---- */
/* A new object (free with kobJsonFreeObject), or null. */
struct json_object *kobJsonNewObject(void);
void kobJsonFreeObject(struct json_object *obj);
/* New members: the member, or null (a value that cannot be attached is
 * released). */
struct json_object *kobJsonAddObject(struct json_object *obj, const char *key);
struct json_object *kobJsonAddArray(struct json_object *obj, const char *key);
/* A new object appended to an array. */
struct json_object *kobJsonAddArrayElement(struct json_object *array);
struct json_object *kobJsonAddString(struct json_object *obj, const char *key, const char *value);
struct json_object *kobJsonAddBool(struct json_object *obj, const char *key, int32_t value);
struct json_object *kobJsonAddInt(struct json_object *obj, const char *key, int32_t value);
struct json_object *kobJsonAddInt64(struct json_object *obj, const char *key, int64_t value);
/* The member when present and of that kind, else null (borrowed). */
struct json_object *kobJsonGetObject(struct json_object *obj, const char *key);
struct json_object *kobJsonGetArray(struct json_object *obj, const char *key);
struct json_object *kobJsonGetArrayElement(struct json_object *array, int32_t idx);
/* 1 with the value when the key is present with that JSON type (integers
 * for both integer getters), else 0. A text is borrowed from obj. */
int32_t kobJsonGetString(struct json_object *obj, const char *key, const char **value);
int32_t kobJsonGetBool(struct json_object *obj, const char *key, int32_t *value);
int32_t kobJsonGetInt(struct json_object *obj, const char *key, int32_t *value);
int32_t kobJsonGetInt64(struct json_object *obj, const char *key, int64_t *value);
/* Compact text, keys in the order they were added (owned by obj). */
const char *kobJsonObjectToString(struct json_object *obj);
/* The parsed text, or null with *error the tokenizer's error code (0 when
 * it failed for want of memory). */
struct json_object *kobJsonParse(const char *text, int32_t *error);

#ifdef __cplusplus
}
#endif
#endif
