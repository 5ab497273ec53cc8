/* JSON key segments: the path of a JSON key definition (the text of a
 * key-segment definition of kseg_type 3) parsed into steps, and one key
 * segment built from a record's JSON field by that path. */
#ifndef VEXEL_VXJSNKEY_H
#define VEXEL_VXJSNKEY_H

#include <stdint.h>

#include "vexel/vxifil.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Step kinds. */
enum { VXJSN_MEMBER = 4, VXJSN_INDEX = 5 };

typedef struct jsnkds {
  int32_t kind;  /* VXJSN_MEMBER or VXJSN_INDEX */
  int32_t index; /* the array index of an index step */
  char *name;    /* the member name of a member step */
} jsnkds;

/* One block: the steps and a copy of the text, which the names point
 * into. */
typedef struct jsnkdsw {
  jsnkds *pjsnkds;
  int32_t njsnkds;
  char *jsnkst;
} jsnkdsw;

/* Parses a path: members by name, separated by '.', array indexes in
 * brackets ("orders[0].id"; a leading "$" or "$." is allowed; a name may
 * be quoted in brackets, ["a.b"]). The block is the caller's, released
 * with JSNfreekeydef. 540 for null arguments or a text without steps, 82
 * without memory, 749 for a malformed path. */
int16_t JSNparsekeydef(const char *jsnkey, jsnkdsw **ppjsnkdsw);
void JSNfreekeydef(jsnkdsw *pjsnkdsw);

/* One key segment from a field: its 32-bit length L and L bytes of JSON
 * text (an object). The value the path leads to, as pkdef->kseg_comp
 * wants it, goes to key (keylen bytes of room), its length to *poutlen;
 * a missing value is a null key (*pisnull 1). transform: numbers in key
 * order (most significant byte first, signs and doubles made to compare
 * as bytes). 0 or an error number (*psyserr the detail). */
int16_t JSNgetkeyval(const keysegdef *pkdef, const void *fld, int32_t fldlen, void *key,
                     int32_t keylen, int32_t transform, int32_t *pisnull, int32_t *poutlen,
                     int32_t *psyserr);

#ifdef __cplusplus
}
#endif

#endif
