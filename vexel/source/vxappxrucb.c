/* The record-update callbacks a server lists (vxRecordUpdateCallbackControl
 * operation 4), rebuilt into records the caller can read.
 *
 * What arrives in the output buffer: count records of 56 bytes (version,
 * pad, data file number, call time, function-name count; the five
 * reference slots meaningless), then for each record in turn a 32-bit
 * length and that many bytes of terminated texts: the data file's name,
 * the callback's name, the library, the parameters, then the function
 * names. The numbers are in the server's order. The rebuilt records
 * point at those texts where they lie; each record's array of function
 * name references goes after the last text (8-byte aligned). */
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "internal/vxbytes.h"
#include "internal/vxext.h"
#include "vexel/vxext.h"

_Static_assert(sizeof(vxRUCBACB) == 56 && offsetof(vxRUCBACB, datno) == 4 &&
                   offsetof(vxRUCBACB, calltm) == 8 && offsetof(vxRUCBACB, nfncnames) == 12 &&
                   offsetof(vxRUCBACB, datnam) == 16 && offsetof(vxRUCBACB, fncnames) == 48,
               "callback record layout");

#define RUCB_REC 56
#define RUCB_FIXED_TEXTS 4

static uint32_t get32(const unsigned char *p, int big) { return big ? vx_be32(p) : vx_le32(p); }

/* The client's order is least significant byte first; a server of the
 * other order sent its numbers most significant first. */
static void put_native32(unsigned char *p, uint32_t v) { vx_put_le32(p, v); }

int16_t vx_rucb_rebuild(unsigned char *buf, int32_t size, int32_t count, int differ, int32_t *need) {
  if (need) *need = 0;
  if (count <= 0) return 0;
  if (!buf || size < 0 || count > size / RUCB_REC) return 198;
  int big = differ != 0;
  /* First pass: every length and text checked inside the buffer, and the
   * room the reference arrays take. */
  int64_t at = (int64_t)count * RUCB_REC, refs = 0;
  for (int32_t i = 0; i < count; i++) {
    const unsigned char *r = buf + (size_t)i * RUCB_REC;
    int64_t nfn = (int32_t)get32(r + 12, big);
    if (at + 4 > size) return 198;
    int64_t len = get32(buf + at, big);
    at += 4;
    if (len > size - at || nfn < 0 || nfn > len) return 198;
    int64_t end = at + len, t = at;
    for (int64_t k = 0; k < RUCB_FIXED_TEXTS + nfn; k++) {
      const unsigned char *z = t < end ? memchr(buf + t, 0, (size_t)(end - t)) : NULL;
      if (!z) return 198;
      t = (z - buf) + 1;
    }
    at = end;
    refs += nfn;
  }
  int64_t base = (at + 7) & ~(int64_t)7;
  int64_t total = base + refs * (int64_t)sizeof(char *);
  if (total > size) {
    if (need) *need = total > INT32_MAX ? INT32_MAX : (int32_t)total;
    return 153;
  }
  /* Second pass: the numbers in the client's order, the references set. */
  at = (int64_t)count * RUCB_REC;
  int64_t ref_at = base;
  for (int32_t i = 0; i < count; i++) {
    unsigned char *r = buf + (size_t)i * RUCB_REC;
    if (big) {
      uint16_t v = (uint16_t)(r[0] << 8 | r[1]);
      vx_put_le16(r, v);
      put_native32(r + 4, vx_be32(r + 4));
      put_native32(r + 8, vx_be32(r + 8));
      put_native32(r + 12, vx_be32(r + 12));
    }
    int32_t nfn = (int32_t)vx_le32(r + 12);
    int64_t len = get32(buf + at, big);
    at += 4;
    const char *texts[RUCB_FIXED_TEXTS];
    int64_t t = at;
    for (int k = 0; k < RUCB_FIXED_TEXTS; k++) {
      texts[k] = (const char *)buf + t;
      t += (int64_t)strlen(texts[k]) + 1;
    }
    /* an empty data file name or parameter text stands for none */
    const char *datnam = *texts[0] ? texts[0] : NULL, *params = *texts[3] ? texts[3] : NULL;
    memcpy(r + offsetof(vxRUCBACB, datnam), &datnam, sizeof datnam);
    memcpy(r + offsetof(vxRUCBACB, cbname), &texts[1], sizeof texts[1]);
    memcpy(r + offsetof(vxRUCBACB, dllname), &texts[2], sizeof texts[2]);
    memcpy(r + offsetof(vxRUCBACB, params), &params, sizeof params);
    unsigned char *arr = buf + ref_at;
    for (int32_t k = 0; k < nfn; k++) {
      const char *fn = (const char *)buf + t;
      memcpy(arr + (size_t)k * sizeof fn, &fn, sizeof fn);
      t += (int64_t)strlen(fn) + 1;
    }
    unsigned char *list = nfn ? arr : NULL;
    memcpy(r + offsetof(vxRUCBACB, fncnames), &list, sizeof list);
    ref_at += (int64_t)nfn * (int64_t)sizeof(char *);
    at += len;
  }
  return 0;
}
