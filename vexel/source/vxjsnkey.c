/* JSON key segments over json-c: key paths parsed into steps and key
 * values taken from a record's JSON field by them. */
#include <errno.h>
#include <json-c/json.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "internal/vxkey.h"
#include "internal/vxlocal.h"
#include "vexel/vxjsnkey.h"

/* ---- paths ---- */

/* Scans a path: the number of steps, or -1 for a malformed one. With
 * steps, fills them, their names copied (each ended) into names. */
static int32_t scan_path(const char *t, jsnkds *steps, char *names) {
  /* JSNparsekeydef runs this scan twice, first without steps to get the count that sizes its
     block, then to fill it. Both passes must take the same branches, or the second would write
     past the room the first one measured. */
  int32_t n = 0;
  const char *p = t;
  if (*p == '$') {
    p++;
    if (*p == '.') p++;
    else if (*p && *p != '[') return -1;
  }
  int first = 1;
  while (*p) {
    const char *name = NULL;
    size_t nlen = 0;
    if (*p == '[') {
      p++;
      if (*p == '"') {
        name = ++p;
        while (*p && *p != '"') p++;
        /* A quoted name ends at the first quote, with no escapes, and may hold dots: ["x.y"] is
           one step. p[1] is read once *p is known to be a quote, so it is at worst the terminator. */
        if (*p != '"' || p[1] != ']' || p == name) return -1;
        nlen = (size_t)(p - name);
        p += 2;
      } else {
        if (*p < '0' || *p > '9') return -1;
        long v = 0;
        while (*p >= '0' && *p <= '9') {
          v = v * 10 + (*p - '0');
          if (v > INT32_MAX) return -1;
          p++;
        }
        if (*p != ']') return -1;
        p++;
        if (steps) steps[n] = (jsnkds){VXJSN_INDEX, (int32_t)v, NULL};
        n++;
        first = 0;
        continue;
      }
    } else {
      /* Only a name after an earlier step needs a dot, so "a[0]b" is refused. In "a." the dot is
         consumed and the empty name behind it fails below. */
      if (!first) {
        if (*p != '.') return -1;
        p++;
      }
      name = p;
      while (*p && *p != '.' && *p != '[') p++;
      if (p == name) return -1;
      nlen = (size_t)(p - name);
    }
    if (steps) {
      memcpy(names, name, nlen);
      names[nlen] = 0;
      steps[n] = (jsnkds){VXJSN_MEMBER, 0, names};
      names += nlen + 1;
    }
    n++;
    first = 0;
  }
  return n;
}

/* Returns 0, 540 for a null argument or a path without steps ("" or "$"), 749 for a malformed
   path, 82 when memory runs out. The caller owns the result and releases it with JSNfreekeydef. */
VX_API int16_t JSNparsekeydef(const char *jsnkey, jsnkdsw **ppjsnkdsw) {
  if (!jsnkey || !ppjsnkdsw) return 540;
  *ppjsnkdsw = NULL;
  int32_t n = scan_path(jsnkey, NULL, NULL);
  if (n < 0) return 749;
  if (n == 0) return 540;
  /* one block: the head, the steps, the text, and the names (each ended) */
  size_t len = strlen(jsnkey);
  /* The names take at most len bytes plus one terminator per step, which the second len + 1 and
     the n cover. "a.b" needs 4 bytes for its names and has 6. The steps precede the text because
     they hold pointers and need alignment. */
  size_t size = sizeof(jsnkdsw) + (size_t)n * sizeof(jsnkds) + 2 * (len + 1) + (size_t)n;
  jsnkdsw *w = calloc(1, size);
  if (!w) return 82;
  w->pjsnkds = (jsnkds *)(w + 1);
  w->njsnkds = n;
  w->jsnkst = (char *)(w->pjsnkds + n);
  memcpy(w->jsnkst, jsnkey, len + 1);
  scan_path(jsnkey, w->pjsnkds, w->jsnkst + len + 1);
  *ppjsnkdsw = w;
  return 0;
}

/* One free is enough as steps, text and names share the block; pointers to them end with it. */
VX_API void JSNfreekeydef(jsnkdsw *pjsnkdsw) { free(pjsnkdsw); }

jsnkdsw *vxjsnkeydef(const keysegdef *pkdef) {
  if (!pkdef) return NULL;
  /* The uint32_t cast keeps a low half with its top bit set from being sign-extended over the high
     half. Two fields of zero give NULL, which JSNgetkeyval takes as no path. */
  uintptr_t v = (uintptr_t)(uint32_t)pkdef->kseg_rsv1;
  /* Two shifts by 16, because one by 32 would be undefined where uintptr_t has 32 bits. */
  if (sizeof(uintptr_t) > 4) v |= (uintptr_t)(uint64_t)(uint32_t)pkdef->kseg_rsv2 << 16 << 16;
  return (jsnkdsw *)v;
}

/* Stores the address alone, split over two fields; the block must outlive each use of the
   definition, and ownership stays with the caller. */
void vxjsnsetkeydef(keysegdef *pkdef, jsnkdsw *p) {
  if (!pkdef) return;
  uint64_t v = (uint64_t)(uintptr_t)p;
  pkdef->kseg_rsv1 = (LONG)(uint32_t)v;
  pkdef->kseg_rsv2 = (LONG)(uint32_t)(v >> 32);
}

/* ---- key values ---- */

enum { JSN_PARSE = -1038, JSN_NOTOBJECT = -1039, JSN_KIND = -1040 };

/* Most significant byte first, so that comparing bytes orders the numbers: 300 in two bytes is 01
   2C here and 2C 01 from put_le. */
static void put_be(unsigned char *p, uint64_t v, int n) {
  for (int i = 0; i < n; i++) p[i] = (unsigned char)(v >> (8 * (n - 1 - i)));
}
static void put_le(unsigned char *p, uint64_t v, int n) {
  for (int i = 0; i < n; i++) p[i] = (unsigned char)(v >> (8 * i));
}

/* The json-c type a key kind takes (json_type_null: a null key). */
static json_type wanted(int32_t comp) {
  switch (comp) {
  case 8: return json_type_boolean;
  case 16: case 33: case 51: case 231: case 24: case 41: case 59: return json_type_int;
  case 103: return json_type_double;
  case 146: return json_type_string;
  default: return json_type_null;
  }
}

static int is_kind(json_object *v, json_type t) {
  json_type got = json_object_get_type(v);
  /* A whole number such as 5 is parsed as an int yet serves a double key; a double does not serve
     an int key. */
  return got == t || (t == json_type_double && got == json_type_int);
}

VX_API int16_t JSNgetkeyval(const keysegdef *pkdef, const void *fld, int32_t fldlen, void *key,
                            int32_t keylen, int32_t transform, int32_t *pisnull, int32_t *poutlen,
                            int32_t *psyserr) {
  /* Cleared before the argument checks, so a refusal by them leaves 0 here. *pisnull and *poutlen
     stay untouched until the text has been parsed. */
  if (psyserr) *psyserr = 0;
  if (!pkdef || !fld || !key || !pisnull || !poutlen || !psyserr) return 540;
  if (fldlen < 0 || keylen < 0) return 634;
  if (fldlen <= 3) return 445;
  int32_t L;
  memcpy(&L, fld, 4);
  if (L < 0) return 634;
  /* Added in 64 bits, since a length near INT32_MAX plus 4 would overflow. The field may be longer
     than its text. */
  if ((int64_t)L + 4 > fldlen) return 445;
  json_tokener *tok = json_tokener_new();
  if (!tok) {
    *psyserr = -1;
    return 1122;
  }
  json_object *root = json_tokener_parse_ex(tok, (const char *)fld + 4, L);
  int bad = json_tokener_get_error(tok) != json_tokener_success;
  json_tokener_free(tok);
  /* Text cut short leaves the tokener waiting for more, which is not success. A top-level null
     yields a NULL root and is reported as a parse failure too. */
  if (bad || !root) {
    json_object_put(root);
    *psyserr = JSN_PARSE;
    return 1122;
  }
  int16_t err = 0;
  const jsnkdsw *path = vxjsnkeydef(pkdef);
  *pisnull = 1, *poutlen = 0;
  if (!json_object_is_type(root, json_type_object)) {
    *psyserr = JSN_NOTOBJECT;
    err = 1122;
    goto done;
  }
  if (!path) {
    err = 540;
    goto done;
  }
  /* v is borrowed from root throughout, so the single put at done releases everything, and the key
     must be copied out before it. */
  json_object *v = root;
  for (int32_t i = 0; i < path->njsnkds && v; i++) {
    const jsnkds *s = &path->pjsnkds[i];
    if (s->kind == VXJSN_INDEX) {
      /* An index on something other than an array is an error, while a name on something other
         than an object gives a null key. */
      if (!json_object_is_type(v, json_type_array)) {
        err = 749;
        goto done;
      }
      v = (size_t)s->index < json_object_array_length(v) ? json_object_array_get_idx(v, (size_t)s->index) : NULL;
    } else {
      json_object *m = NULL;
      v = json_object_is_type(v, json_type_object) && json_object_object_get_ex(v, s->name, &m) ? m : NULL;
    }
  }
  if (!v) goto done; /* missing: a null key */
  int32_t comp = pkdef->kseg_comp;
  if (comp == 239) {
    *psyserr = JSN_KIND;
    err = 749;
    goto done;
  }
  json_type t = wanted(comp);
  if (t == json_type_null) goto done;
  /* For the integer kinds the low three bits hold the size less one: 51 & 7 is 3, so 4 bytes; 231
     & 7 is 7, so 8. */
  int size = t == json_type_int ? (comp & 7) + 1 : t == json_type_boolean ? 1 : t == json_type_double ? 8
             : pkdef->kseg_ssiz;
  if (t == json_type_int && size != 1 && size != 2 && size != 4 && size != 8) {
    *psyserr = JSN_KIND;
    err = 749;
    goto done;
  }
  if (json_object_is_type(v, json_type_array)) {
    /* the first element of the kind wanted */
    json_object *pick = NULL;
    size_t n = json_object_array_length(v);
    /* Picks by type and not by range: a number too large for the key ends as a null key, and later
       elements are not tried. */
    for (size_t i = 0; i < n && !pick; i++)
      if (is_kind(json_object_array_get_idx(v, i), t)) pick = json_object_array_get_idx(v, i);
    v = pick;
    if (!v) goto done;
  }
  if (!is_kind(v, t)) goto done;
  /* Tested after the null cases, so a null key succeeds however small the room is. */
  if (size < 0 || size > keylen) {
    err = 153;
    goto done;
  }
  unsigned char *k = key;
  if (t == json_type_boolean) {
    k[0] = json_object_get_boolean(v) ? 1 : 0;
  } else if (t == json_type_int) {
    int sign = comp == 16 || comp == 33 || comp == 51 || comp == 231;
    int bits = 8 * size;
    errno = 0;
    uint64_t u;
    if (sign) {
      int64_t x = json_object_get_int64(v);
      if (errno == EINVAL) goto done;
      /* One signed byte takes -128 to 127, so 300 becomes a null key and is not cut down. At 64
         bits the shift would overflow, hence the guard. */
      if (bits < 64 && (x < -((int64_t)1 << (bits - 1)) || x >= ((int64_t)1 << (bits - 1)))) goto done;
      /* json-c clamps larger values to INT64_MAX; the unsigned read tells a clamped one from a
         true INT64_MAX. */
      if (x == INT64_MAX && json_object_get_uint64(v) > (uint64_t)INT64_MAX) goto done;
      u = (uint64_t)x;
      if (transform) u ^= (uint64_t)1 << (bits - 1); /* signed values compare as unsigned bytes */
    } else {
      /* Has to come before the unsigned read, which json-c clamps to 0 for negatives: -1 would
         otherwise be stored as key 0. */
      if (json_object_get_int64(v) < 0) goto done;
      u = json_object_get_uint64(v);
      if (bits < 64 && u >> bits) goto done;
    }
    if (bits < 64) u &= ((uint64_t)1 << bits) - 1;
    if (transform) put_be(k, u, size);
    else put_le(k, u, size);
  } else if (t == json_type_double) {
    double d = json_object_get_double(v);
    uint64_t u;
    memcpy(&u, &d, 8);
    if (transform) {
      /* Negatives have all bits flipped, so larger magnitudes sort lower; others just get the sign
         bit set. -1.5 (BFF8...) becomes 4007..., below 1.5, which becomes BFF8.... */
      u = (u & 0x8000000000000000ull) ? ~u : u | 0x8000000000000000ull;
      put_be(k, u, 8);
    } else {
      memcpy(k, &d, 8);
    }
  } else {
    const char *s = json_object_get_string(v);
    size_t n = strlen(s);
    memset(k, 0, (size_t)size);
    memcpy(k, s, n < (size_t)size ? n : (size_t)size);
  }
  *pisnull = 0, *poutlen = size;
done:
  json_object_put(root);
  return err;
}
