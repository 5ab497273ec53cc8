/* The background-load status resource, dump and restore markers, the
 * identity field's place in a record, the kernel's version and the size
 * of an open file. */
#include <errno.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/utsname.h>
#include <unistd.h>

#include "internal/vxappx.h"
#include "internal/vxlocal.h"
#include "vexel/vxappx.h"
#include "vexel/vxasupres.h"
#include "vexel/vxatrd.h"
#include "vexel/vxcvt.h"
#include "vexel/vxfile.h"
#include "vexel/vxres.h"
#include "vexel/vxschema.h"
#include "vexel/vxtran.h"

_Static_assert(sizeof(BGLDINF) == 120 && offsetof(BGLDINF, status) == 40 &&
                   offsetof(BGLDINF, cbname) == 56 && offsetof(BGLDINF, loadid) == 88,
               "BGLDINF layout");
_Static_assert(offsetof(BGLDRES, verson) == 16 && offsetof(BGLDRES, bgldi) == 24 &&
                   sizeof(BGLDRES) == 144,
               "BGLDRES layout");

#define HEAD 24
#define ENTRY 120
#define ONE (HEAD + ENTRY)

/* ---- byte order ------------------------------------------------------------ */

static void rev32(void *p) {
  uint32_t v;
  memcpy(&v, p, 4);
  v = __builtin_bswap32(v);
  memcpy(p, &v, 4);
}
static void rev64(void *p) {
  uint64_t v;
  memcpy(&v, p, 8);
  v = __builtin_bswap64(v);
  memcpy(p, &v, 8);
}

/* Turns the version, the count and n entries; to_client: the count is
 * read after it is turned (it arrived in the server's order). */
static void rev_entries(BGLDRES *r, int to_client, int32_t limit) {
  int32_t n = r->numbgl;
  rev32(&r->verson), rev32(&r->numbgl);
  if (to_client) n = r->numbgl;
  if (n > limit) n = limit;
  for (int32_t i = 0; i < n; i++) {
    BGLDINF *e = &r->bgldi[i];
    rev64(&e->queuedtime), rev64(&e->statustime), rev64(&e->offset), rev64(&e->npass),
        rev64(&e->nfail);
    rev32(&e->status), rev32(&e->errcod), rev32(&e->curpct);
  }
}

VX_API int16_t revBackgroundLoadResource(BGLDRES *pres) {
  if (!pres) return 0;
  int32_t v = pres->verson;
  rev32(&v);
  if (v != 1) return 43;
  rev_entries(pres, 1, 0x7fffffff);
  return 0;
}

/* The resource in client order, its entries checked against its length
 * len: 0, 43 for another version, 749 for a count past the bytes. */
static int16_t to_client(vxgvars *g, BGLDRES *r, int32_t len) {
  int32_t room = len >= HEAD ? (len - HEAD) / ENTRY : 0;
  if (len < HEAD) return 749;
  if (vx_order_differs(g)) {
    int32_t v = r->verson, n = r->numbgl;
    rev32(&v), rev32(&n);
    if (v != 1) return 43;
    if (n < 0 || n > room) return 749;
    rev_entries(r, 1, room);
    return 0;
  }
  if (r->verson != 1) return 43;
  if (r->numbgl < 0 || r->numbgl > room) return 749;
  return 0;
}

static int16_t fail(vxgvars *g, int16_t e) {
  if (g) g->suerr_cod = e;
  return e;
}

static int find_load(const BGLDRES *r, const char *loadid) {
  for (int32_t i = 0; i < r->numbgl; i++)
    if (!strncmp(r->bgldi[i].loadid, loadid, sizeof r->bgldi[i].loadid)) return (int)i;
  return -1;
}

/* The length of the resource from its header (mode 0x42, or 0x43 for an
 * update): 0, or the error. */
static int16_t res_length(vxgvars *g, FILNO datno, int lock, int32_t *plen) {
  unsigned char key[8] = {0}, head[12] = {0};
  int32_t t = BGLD_RESTYP, n = BGLD_RESNUM;
  memcpy(key, &t, 4), memcpy(key + 4, &n, 4);
  GETRES(datno, key, head, sizeof head, (COUNT)(VX_RES_HEADER | VX_RES_BYNUM | (lock ? VX_RES_LOCK : 0)));
  if (g->suerr_cod) return g->suerr_cod;
  int32_t len;
  memcpy(&len, head + 8, 4);
  if (len < HEAD) return fail(g, 749);
  *plen = len;
  return 0;
}

static int16_t res_body(vxgvars *g, FILNO datno, int lock, void *buf, int32_t len) {
  unsigned char key[8];
  int32_t t = BGLD_RESTYP, n = BGLD_RESNUM;
  memcpy(key, &t, 4), memcpy(key + 4, &n, 4);
  GETRES(datno, key, buf, len, (COUNT)(VX_RES_BYNUM | (lock ? VX_RES_LOCK : 0)));
  return g->suerr_cod;
}

VX_API int16_t vxGetBackgroundLoadStatus(FILNO datno, const char *loadid, BGLDRES **ppbgldres,
                                         int32_t *preslen) {
  vxgvars *g = vxThrdGet();
  if (!g) return 516;
  if (!ppbgldres || !preslen) return fail(g, 540);
  int32_t len = 0;
  int16_t e = res_length(g, datno, 0, &len);
  if (e) return e;
  if (loadid) {
    if (!*ppbgldres) return fail(g, 540);
    if (*preslen < ONE) {
      *preslen = ONE;
      return fail(g, 153);
    }
    BGLDRES *mine = *ppbgldres, *r = mine;
    if (*preslen < len && !(r = malloc((size_t)len))) return fail(g, 82);
    e = res_body(g, datno, 0, r, len);
    if (!e) e = to_client(g, r, len);
    int at = e ? -1 : find_load(r, loadid);
    if (!e && at < 0) e = 101;
    if (!e) {
      if (at) memmove(&r->bgldi[0], &r->bgldi[at], ENTRY);
      r->numbgl = 1;
      if (r != mine) memcpy(mine, r, ONE);
      *preslen = ONE;
    }
    if (r != mine) free(r);
    return fail(g, e);
  }
  if ((int64_t)len + ENTRY > 0x7fffffff) return fail(g, 749);
  int32_t need = len + ENTRY;
  BGLDRES *r = *ppbgldres;
  if (r && *preslen < need) {
    *preslen = need;
    return fail(g, 153);
  }
  int mine = r == NULL;
  if (mine && !(r = calloc(1, (size_t)need))) return fail(g, 82);
  e = res_body(g, datno, 0, r, len);
  if (!e) e = to_client(g, r, len);
  if (e) {
    if (mine) free(r);
    return fail(g, e);
  }
  *ppbgldres = r;
  *preslen = need;
  return fail(g, 0);
}

/* A delete or rewrite the engine answers with 99 is repeated once inside
 * a transaction of the file's logging kind. */
static int16_t in_transaction(vxgvars *g, FILNO datno, int16_t (*step)(FILNO, void *, int32_t),
                              void *res, int32_t len) {
  int16_t e = step(datno, res, len);
  if (e != 99) return e;
  int32_t mode = 0;
  if (g->shlocl && datno >= 0 && datno < g->svx_mxfil) mode = ((LOCLFILE *)g->shlocl)[datno].lfmod & 0x30;
  if (!TRANBEG((COUNT)mode)) return g->suerr_cod ? g->suerr_cod : 99;
  e = step(datno, res, len);
  if (e) {
    TRANABTX(41);
    return fail(g, e);
  }
  e = TRANEND(41);
  return e;
}

static int16_t del_step(FILNO datno, void *res, int32_t len) {
  (void)len;
  return DELRES(datno, res);
}
static int16_t upd_step(FILNO datno, void *res, int32_t len) { return UPDRES(datno, res, len); }

VX_API int16_t vxDeleteBackgroundLoadStatus(FILNO datno, const char *loadid) {
  vxgvars *g = vxThrdGet();
  if (!g) return 516;
  if (!loadid) {
    unsigned char key[16] = {0};
    int32_t t = BGLD_RESTYP, n = BGLD_RESNUM;
    memcpy(key, &t, 4), memcpy(key + 4, &n, 4), memcpy(key + 8, BGLD_RESNAM, 7);
    return fail(g, in_transaction(g, datno, del_step, key, 16));
  }
  int32_t len = 0;
  int16_t e = res_length(g, datno, 1, &len);
  if (e) return e;
  BGLDRES *r = malloc((size_t)len);
  if (!r) return fail(g, 82);
  e = res_body(g, datno, 1, r, len);
  if (!e) e = to_client(g, r, len);
  int at = e ? -1 : find_load(r, loadid);
  if (!e && at < 0) e = 101;
  if (!e) {
    int32_t n = r->numbgl;
    memmove(&r->bgldi[at], &r->bgldi[at + 1], (size_t)(n - at - 1) * ENTRY);
    r->numbgl = n - 1;
    if (vx_order_differs(g)) rev_entries(r, 0, r->numbgl);
    e = in_transaction(g, datno, upd_step, r, len - ENTRY);
  }
  free(r);
  return fail(g, e);
}

/* ---- dump and restore markers ------------------------------------------------------ */

static const char *const dr_names[12] = {
    "DR_EVENT_NONE",          "DR_EVENT_BEGIN_RESTORE", "DR_EVENT_END_RESTORE",
    "DR_EVENT_BEGIN_FILE",    "DR_EVENT_PROGRESS_FILE", "DR_EVENT_END_FILE",
    "DR_EVENT_BEGIN_ROLLBACK", "DR_EVENT_END_ROLLBACK", "DR_EVENT_BEGIN_CLNIDX",
    "DR_EVENT_END_CLNIDX",    "DR_EVENT_BEGIN_UPDIFL",  "DR_EVENT_END_UPDIFL"};
static const int32_t dr_codes[12] = {0, 8, 9, 2, 3, 4, 10, 11, 12, 13, 14, 15};

VX_API const char *vxGetDumpRestoreEventDescription(int32_t drevent) {
  return drevent >= 0 && drevent < 12 ? dr_names[drevent] : dr_names[0];
}

VX_API int16_t vxCheckDumpRestoreEvent(const char *buf, int32_t len, int32_t *pdrevent) {
  if (!buf || !pdrevent) return 540;
  if (len < 0) return 634;
  *pdrevent = 0;
  if (len < 1 || buf[0] != '{') return 0;
  for (int i = 1; i < 12; i++) {
    size_t n = strlen(dr_names[i]);
    if ((size_t)len >= n + 2 && !memcmp(buf + 1, dr_names[i], n) && buf[1 + n] == '}') {
      *pdrevent = dr_codes[i];
      break;
    }
  }
  return 0;
}

/* ---- the identity field ----------------------------------------------------------- */

VX_API int16_t vxGetIdFieldOffsetInRecord(FILNO datno, unsigned char *recbuf, int32_t datlen,
                                          const ConvMap *schema, int32_t reclen, int32_t idfield,
                                          int32_t *poffset, int32_t *plen) {
  vxgvars *g = vxThrdGet();
  if (!recbuf || !poffset || !plen) return fail(g, 540);
  const ConvMap *mp = schema;
  int32_t fix = reclen;
  if (datno != -1) {
    if (!g) return 129;
    if (datno < 0 || datno >= g->svx_mxfil) return ierr(22, datno);
    if (!g->shlocl) return ierr(129, datno);
    g->suerr_cod = 0;
    mp = vxlfschget(datno, g);
    if (!mp) return ierr(g->suerr_cod ? g->suerr_cod : 199, datno);
    fix = ((LOCLFILE *)g->shlocl)[datno].lflen;
  }
  if (!mp) return ierr(199, datno);
  int32_t ln = 0, var = 0;
  if (g) g->suerr_cod = 0;
  unsigned char *at = vxfldadr(recbuf, mp, &ln, &var, datlen, fix, idfield, NULL);
  if (!at) {
    int16_t e = g && g->suerr_cod ? g->suerr_cod : 433;
    return ierr(e, datno);
  }
  *poffset = (int32_t)(at - recbuf);
  *plen = ln;
  return 0;
}

/* ---- the system ------------------------------------------------------------------ */

static void put_msg(char *errbuf, int32_t buflen, const char *text) {
  if (!errbuf || buflen <= 0) return;
  snprintf(errbuf, (size_t)buflen, "%s", text);
}

VX_API int32_t vxGetLinuxKernelVersion(int32_t *pmaj, int32_t *pmin, char *errbuf, int32_t buflen) {
  if (!pmaj || !pmin) return 540;
  struct utsname u;
  if (uname(&u)) {
    int e = errno;
    char m[256];
    snprintf(m, sizeof m, "Unable to get kernel version: %s", strerror(e));
    put_msg(errbuf, buflen, m);
    return -e;
  }
  int maj, min;
  if (sscanf(u.release, "%d.%d", &maj, &min) != 2) {
    char m[sizeof u.release + 64];
    snprintf(m, sizeof m, "Unexpected kernel release format: %s", u.release);
    put_msg(errbuf, buflen, m);
    return 1;
  }
  *pmaj = maj, *pmin = min;
  return 0;
}

VX_API int32_t vxFSgetfilesizefd(int fd, int64_t *pfilsiz) {
  if (!pfilsiz) return EINVAL;
  off_t at = lseek(fd, 0, SEEK_CUR);
  if (at < 0) return errno;
  off_t end = lseek(fd, 0, SEEK_END);
  if (end < 0) return errno;
  if (lseek(fd, at, SEEK_SET) < 0) return errno;
  *pfilsiz = (int64_t)end;
  return 0;
}

VX_API int32_t vxFSgetfilesize(FILE *fp, int64_t *pfilsiz) {
  if (!fp || !pfilsiz) return EINVAL;
  off_t at = ftello(fp);
  if (at < 0) return errno;
  if (fseeko(fp, 0, SEEK_END)) return errno;
  off_t end = ftello(fp);
  int e = end < 0 ? errno : 0;
  if (fseeko(fp, at, SEEK_SET)) return errno;
  if (e) return e;
  *pfilsiz = (int64_t)end;
  return 0;
}
