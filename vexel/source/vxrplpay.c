/* Payloads of logged file operations: operation names, and the packers,
 * unpackers and release calls of the fixed and string payloads. */
#include <stdlib.h>
#include <string.h>

#include "internal/vxlocal.h"
#include "vexel/vxcrt.h"
#include "vexel/vxrplpay.h"

VX_API const char *const replOpCodeNames[37] = {
    "begtran",  "suctran", "abrtran",  "addrec",    "rwtrec",  "delrec",   "opnfil",   "clsfil",
    "endtran",  "usrtran", "chkpnt",   "dfrkey",    "alter_schema", "resync_file", "ptadmin", "truncate",
    "dirinfo",  "creifil", "setdefblk", "creindx",  "addres",  "updres",   "delres",   "delifil",
    "dropidx",  "renifil", "addid",    "delid",     "resetid", "xtdid",    "credat",   "deldat",
    "synccmt",  "chgser",  "rstpnt",   "copyfile",  "putifil",
};

VX_API const char *getReplicationOpCodeName(int32_t code) {
  return (uint32_t)code <= 36 ? replOpCodeNames[code] : "unknown";
}

/* ---- Writing: the size is known first, then the pieces go in order. ---- */

typedef struct Out {
  char *buf;
  size_t at;
} Out;

static int out_open(Out *o, size_t size, char **pbuf, int32_t *plen) {
  if (size > INT32_MAX) return 82;
  o->buf = mballc(1, size);
  o->at = 0;
  if (!o->buf) return 82;
  *pbuf = o->buf;
  *plen = (int32_t)size;
  return 0;
}

static void put(Out *o, const void *src, size_t n) {
  if (n) memcpy(o->buf + o->at, src, n);
  o->at += n;
}
static void put32(Out *o, int32_t v, int32_t flip) {
  uint32_t u = (uint32_t)v;
  if (flip) u = __builtin_bswap32(u);
  put(o, &u, 4);
}
static void put16(Out *o, int16_t v, int32_t flip) {
  uint16_t u = (uint16_t)v;
  if (flip) u = __builtin_bswap16(u);
  put(o, &u, 2);
}
static void put64(Out *o, int64_t v) { put(o, &v, 8); }
static void put_str(Out *o, const char *s) { put(o, s ? s : "", (s ? strlen(s) : 0) + 1); }
static size_t str_size(const char *s) { return (s ? strlen(s) : 0) + 1; }

/* ---- Reading: every item inside the bytes delivered. ---- */

typedef struct In {
  const char *p;
  size_t left;
} In;

static int get(In *in, void *dst, size_t n) {
  if (in->left < n) return 0;
  memcpy(dst, in->p, n);
  in->p += n;
  in->left -= n;
  return 1;
}
static int32_t get32(In *in) {
  int32_t v = 0;
  get(in, &v, 4);
  return v;
}
static int16_t get16(In *in) {
  int16_t v = 0;
  get(in, &v, 2);
  return v;
}
/* A terminated string inside the remaining bytes: its start and length. */
static int get_str(In *in, const char **s, size_t *n) {
  const char *nul = memchr(in->p, '\0', in->left);
  if (!nul) return 0;
  *s = in->p;
  *n = (size_t)(nul - in->p);
  in->p = nul + 1;
  in->left -= *n + 1;
  return 1;
}

/* The start of an unpacker: the payload's minimum and its version. */
static int32_t check_head(const char *buf, int32_t len, size_t minimum, void *out) {
  if (!buf || !out) return 540;
  if (len < 0 || (size_t)len < minimum) return 749;
  int32_t version;
  memcpy(&version, buf, 4);
  return version == 1 ? 0 : 43;
}

/* One allocation: the block, then extra bytes for what it points to. */
static void *block_with(size_t block, size_t extra, char **tail) {
  char *p = calloc(1, block + extra + 1);
  if (p) *tail = p + block;
  return p;
}

/* Copies a string into the block's tail and points at it. */
static char *place(char **tail, const char *s, size_t n) {
  char *at = *tail;
  memcpy(at, s, n);
  at[n] = '\0';
  *tail += n + 1;
  return at;
}

/* A name into a 255-byte field: a longer one is refused, since cutting a
 * logged name would name another file. */
static int into_field(char *field, const char *s, size_t n) {
  if (n > 254) return 0;
  memcpy(field, s, n);
  field[n] = '\0';
  return 1;
}

/* ---- Partition administration (14) ---- */

VX_API int32_t cptPTADMIN(const ptaparms *p, int32_t flip, char **out, int32_t *outlen) {
  if (!p || !p->filnam || !out || !outlen) return 540;
  Out o;
  const int32_t r = out_open(&o, 10 + str_size(p->filnam) + str_size(p->partdesc), out, outlen);
  if (r) return r;
  put32(&o, p->verson, flip);
  put32(&o, p->prawno, flip);
  put16(&o, p->ptmode, 0);
  put_str(&o, p->filnam);
  put_str(&o, p->partdesc);
  return 0;
}

VX_API int32_t makPTADMIN(const char *buf, int32_t len, ptaparms **out) {
  const int32_t h = check_head(buf, len, 10, out);
  if (h) return h;
  In in = {buf, (size_t)len};
  ptaparms v = {0};
  v.verson = get32(&in);
  v.prawno = get32(&in);
  v.ptmode = get16(&in);
  const char *f, *d;
  size_t fn, dn;
  if (!get_str(&in, &f, &fn) || !get_str(&in, &d, &dn)) return 749;
  char *tail;
  ptaparms *b = block_with(sizeof *b, fn + dn + 2, &tail);
  if (!b) return 82;
  *b = v;
  b->filnam = place(&tail, f, fn);
  b->partdesc = place(&tail, d, dn);
  *out = b;
  return 0;
}

VX_API void frePTADMIN(ptaparms *p) { free(p); }

/* ---- Default block (18) ---- */

VX_API int32_t cptSETDEFBLK(const setDefBlkParams_t *p, int32_t flip, char **out, int32_t *outlen) {
  if (!p || !out || !outlen || (!p->def.ddefptr && p->def.ddeftot)) return 540;
  if ((int32_t)p->def.ddeftot < 0) return 634;
  Out o;
  const int32_t r = out_open(&o, 20 + (size_t)p->def.ddeftot, out, outlen);
  if (r) return r;
  put32(&o, p->verson, flip);
  put32(&o, p->alt, flip);
  put32(&o, (int32_t)p->def.ddeflen, flip);
  put32(&o, (int32_t)p->def.ddeftot, flip);
  put16(&o, p->def.ddefnum, flip);
  put16(&o, p->def.ddeftyp, flip);
  put(&o, p->def.ddefptr, (size_t)p->def.ddeftot);
  return 0;
}

VX_API int32_t makSETDEFBLK(const char *buf, int32_t len, int32_t flip, setDefBlkParams_t **out) {
  (void)flip;
  const int32_t h = check_head(buf, len, 20, out);
  if (h) return h;
  In in = {buf, (size_t)len};
  setDefBlkParams_t v = {0};
  v.verson = get32(&in);
  v.alt = get32(&in);
  v.def.ddeflen = (VRLEN)get32(&in);
  const int32_t tot = get32(&in);
  v.def.ddefnum = get16(&in);
  v.def.ddeftyp = get16(&in);
  if (tot < 0 || (size_t)tot > in.left) return 749;
  v.def.ddeftot = (VRLEN)tot;
  char *tail;
  setDefBlkParams_t *b = block_with(sizeof *b, (size_t)tot, &tail);
  if (!b) return 82;
  *b = v;
  b->def.ddefptr = tail;
  memcpy(tail, in.p, (size_t)tot);
  *out = b;
  return 0;
}

VX_API void freSETDEFBLK(setDefBlkParams_t *p) { free(p); }

/* ---- Resources (20, 21, 22) ---- */

static int32_t cpt_resource(const resourceParams_t *p, int32_t flip, char **out, int32_t *outlen) {
  if (!p || !out || !outlen || (!p->resptr && p->varlen > 0)) return 540;
  if (p->varlen < 0) return 634;
  Out o;
  const int32_t r = out_open(&o, 8 + (size_t)p->varlen, out, outlen);
  if (r) return r;
  put32(&o, p->verson, flip);
  put32(&o, p->varlen, flip);
  put(&o, p->resptr, (size_t)p->varlen);
  return 0;
}

static int32_t mak_resource(const char *buf, int32_t len, resourceParams_t **out) {
  const int32_t h = check_head(buf, len, 8, out);
  if (h) return h;
  In in = {buf, (size_t)len};
  resourceParams_t v = {0};
  v.verson = get32(&in);
  v.varlen = get32(&in);
  if (v.varlen < 0 || (size_t)v.varlen > in.left) return 749;
  char *tail;
  resourceParams_t *b = block_with(sizeof *b, (size_t)v.varlen, &tail);
  if (!b) return 82;
  *b = v;
  b->resptr = tail;
  memcpy(tail, in.p, (size_t)v.varlen);
  *out = b;
  return 0;
}

VX_API int32_t cptRESADD(const resourceAddParams_t *p, int32_t flip, char **out, int32_t *outlen) {
  return cpt_resource(p, flip, out, outlen);
}
VX_API int32_t makRESADD(const char *buf, int32_t len, int32_t flip, resourceAddParams_t **out) {
  (void)flip;
  return mak_resource(buf, len, out);
}
VX_API void freRESADD(resourceAddParams_t *p) { free(p); }
VX_API int32_t cptRESUPD(const resourceUpdateParams_t *p, int32_t flip, char **out, int32_t *outlen) {
  return cpt_resource(p, flip, out, outlen);
}
VX_API int32_t makRESUPD(const char *buf, int32_t len, int32_t flip, resourceUpdateParams_t **out) {
  (void)flip;
  return mak_resource(buf, len, out);
}
VX_API void freRESUPD(resourceUpdateParams_t *p) { free(p); }
VX_API int32_t cptRESDEL(const resourceDeleteParams_t *p, int32_t flip, char **out, int32_t *outlen) {
  return cpt_resource(p, flip, out, outlen);
}
VX_API int32_t makRESDEL(const char *buf, int32_t len, int32_t flip, resourceDeleteParams_t **out) {
  (void)flip;
  return mak_resource(buf, len, out);
}
VX_API void freRESDEL(resourceDeleteParams_t *p) { free(p); }

/* ---- Delete ISAM file set (23), drop index (24) ---- */

VX_API int32_t cptDELIFIL(const deleteIfilParams_t *p, int32_t flip, char **out, int32_t *outlen) {
  (void)flip;
  if (!p || !out || !outlen) return 540;
  const size_t n = strnlen(p->fileName, sizeof p->fileName - 1);
  Out o;
  const int32_t r = out_open(&o, 8 + n + 1, out, outlen);
  if (r) return r;
  put32(&o, p->verson, 0);
  put32(&o, p->options, 0);
  put(&o, p->fileName, n);
  put(&o, "", 1);
  return 0;
}

VX_API int32_t makDELIFIL(const char *buf, int32_t len, int32_t flip, deleteIfilParams_t **out) {
  (void)flip;
  const int32_t h = check_head(buf, len, 8, out);
  if (h) return h;
  In in = {buf, (size_t)len};
  deleteIfilParams_t *b = calloc(1, sizeof *b);
  if (!b) return 82;
  b->verson = get32(&in);
  b->options = get32(&in);
  const char *s;
  size_t n;
  if (!get_str(&in, &s, &n) || !into_field(b->fileName, s, n)) {
    free(b);
    return 749;
  }
  *out = b;
  return 0;
}

VX_API void freDELIFIL(deleteIfilParams_t *p) { free(p); }

VX_API int32_t cptDROPIDX(const dropIndexParams_t *p, int32_t flip, char **out, int32_t *outlen) {
  (void)flip;
  if (!p || !out || !outlen) return 540;
  const size_t dn = strnlen(p->dataFileName, 254), in = strnlen(p->indexFileName, 254);
  Out o;
  const int32_t r = out_open(&o, 8 + dn + 1 + in + 1, out, outlen);
  if (r) return r;
  put32(&o, p->verson, 0);
  put32(&o, p->relkey, 0);
  put(&o, p->dataFileName, dn);
  put(&o, "", 1);
  put(&o, p->indexFileName, in);
  put(&o, "", 1);
  return 0;
}

VX_API int32_t makDROPIDX(const char *buf, int32_t len, int32_t flip, dropIndexParams_t **out) {
  (void)flip;
  const int32_t h = check_head(buf, len, 8, out);
  if (h) return h;
  In in = {buf, (size_t)len};
  dropIndexParams_t *b = calloc(1, sizeof *b);
  if (!b) return 82;
  b->verson = get32(&in);
  b->relkey = get32(&in);
  const char *d, *x;
  size_t dn, xn;
  if (!get_str(&in, &d, &dn) || !get_str(&in, &x, &xn) || !into_field(b->dataFileName, d, dn) ||
      !into_field(b->indexFileName, x, xn)) {
    free(b);
    return 749;
  }
  *out = b;
  return 0;
}

VX_API void freDROPIDX(dropIndexParams_t *p) { free(p); }

/* ---- Identity fields (26 to 29) and restore points (34): fixed sizes ---- */

VX_API int32_t cptADDIDFIELD(const addIdFieldParams_t *p, int32_t flip, char **out, int32_t *outlen) {
  (void)flip;
  if (!p || !out || !outlen) return 540;
  Out o;
  const int32_t r = out_open(&o, 24, out, outlen);
  if (r) return r;
  put32(&o, p->verson, 0);
  put32(&o, p->fieldno, 0);
  put64(&o, p->startval);
  put32(&o, p->delta, 0);
  put32(&o, 0, 0);
  return 0;
}

VX_API int32_t makADDIDFIELD(const char *buf, int32_t len, int32_t flip, addIdFieldParams_t **out) {
  (void)flip;
  const int32_t h = check_head(buf, len, 24, out);
  if (h) return h;
  In in = {buf, (size_t)len};
  addIdFieldParams_t *b = calloc(1, sizeof *b);
  if (!b) return 82;
  b->verson = get32(&in);
  b->fieldno = get32(&in);
  get(&in, &b->startval, 8);
  b->delta = get32(&in);
  *out = b;
  return 0;
}

VX_API void freADDIDFIELD(addIdFieldParams_t *p) { free(p); }

VX_API int32_t cptDELIDFIELD(const delIdFieldParams_t *p, int32_t flip, char **out, int32_t *outlen) {
  (void)flip;
  if (!p || !out || !outlen) return 540;
  Out o;
  const int32_t r = out_open(&o, 4, out, outlen);
  if (r) return r;
  put32(&o, p->verson, 0);
  return 0;
}

VX_API int32_t makDELIDFIELD(const char *buf, int32_t len, int32_t flip, delIdFieldParams_t **out) {
  (void)flip;
  const int32_t h = check_head(buf, len, 4, out);
  if (h) return h;
  delIdFieldParams_t *b = calloc(1, sizeof *b);
  if (!b) return 82;
  memcpy(&b->verson, buf, 4);
  *out = b;
  return 0;
}

VX_API void freDELIDFIELD(delIdFieldParams_t *p) { free(p); }

VX_API int32_t cptRESETIDFIELD(const resetIdFieldParams_t *p, int32_t flip, char **out, int32_t *outlen) {
  (void)flip;
  if (!p || !out || !outlen) return 540;
  Out o;
  const int32_t r = out_open(&o, 16, out, outlen);
  if (r) return r;
  put32(&o, p->verson, 0);
  put32(&o, p->pad, 0);
  put64(&o, p->nxtval);
  return 0;
}

VX_API int32_t makRESETIDFIELD(const char *buf, int32_t len, int32_t flip, resetIdFieldParams_t **out) {
  (void)flip;
  const int32_t h = check_head(buf, len, 16, out);
  if (h) return h;
  In in = {buf, (size_t)len};
  resetIdFieldParams_t *b = calloc(1, sizeof *b);
  if (!b) return 82;
  b->verson = get32(&in);
  b->pad = get32(&in);
  get(&in, &b->nxtval, 8);
  *out = b;
  return 0;
}

VX_API void freRESETIDFIELD(resetIdFieldParams_t *p) { free(p); }

VX_API int32_t cptXTDATRIDFIELD(const xtdatrIdFieldParams_t *p, int32_t flip, char **out, int32_t *outlen) {
  (void)flip;
  if (!p || !out || !outlen) return 540;
  Out o;
  const int32_t r = out_open(&o, 8, out, outlen);
  if (r) return r;
  put32(&o, p->verson, 0);
  put32(&o, p->xtdatr, 0);
  return 0;
}

VX_API int32_t makXTDATRIDFIELD(const char *buf, int32_t len, int32_t flip, xtdatrIdFieldParams_t **out) {
  (void)flip;
  const int32_t h = check_head(buf, len, 8, out);
  if (h) return h;
  In in = {buf, (size_t)len};
  xtdatrIdFieldParams_t *b = calloc(1, sizeof *b);
  if (!b) return 82;
  b->verson = get32(&in);
  b->xtdatr = get32(&in);
  *out = b;
  return 0;
}

VX_API void freXTDATRIDFIELD(xtdatrIdFieldParams_t *p) { free(p); }

VX_API int32_t cptRestorePoint(const restorePointParams_t *p, int32_t flip, char **out, int32_t *outlen) {
  (void)flip;
  if (!p || !out || !outlen) return 540;
  Out o;
  const int32_t r = out_open(&o, 12, out, outlen);
  if (r) return r;
  put32(&o, p->verson, 0);
  put32(&o, p->timeoutSEC, 0);
  put32(&o, p->action, 0);
  return 0;
}

VX_API int32_t makRestorePoint(const char *buf, int32_t len, int32_t flip, restorePointParams_t **out) {
  (void)flip;
  const int32_t h = check_head(buf, len, 12, out);
  if (h) return h;
  In in = {buf, (size_t)len};
  restorePointParams_t *b = calloc(1, sizeof *b);
  if (!b) return 82;
  b->verson = get32(&in);
  b->timeoutSEC = get32(&in);
  b->action = get32(&in);
  *out = b;
  return 0;
}

VX_API void freRestorePoint(restorePointParams_t *p) { free(p); }

/* ---- Data files (30, 31) and serial numbers (33) ---- */

VX_API int32_t cptCREDATX8(const createDataFileParams_t *p, int32_t flip, char **out, int32_t *outlen) {
  (void)flip;
  if (!p || !p->filnam || !out || !outlen) return 540;
  Out o;
  /* The password slot stays empty: passwords are not logged. */
  const int32_t r = out_open(&o, 80 + str_size(p->groupid) + 1 + str_size(p->filnam), out, outlen);
  if (r) return r;
  put32(&o, p->verson, 0);
  put32(&o, p->permmask, 0);
  put16(&o, (int16_t)p->datlen, 0);
  put16(&o, (int16_t)p->xtdsiz, 0);
  put16(&o, p->filmod, 0);
  put16(&o, p->pad, 0);
  put(&o, &p->xcreblk, 64);
  put_str(&o, p->groupid);
  put(&o, "", 1);
  put_str(&o, p->filnam);
  return 0;
}

VX_API int32_t makCREDATX8(const char *buf, int32_t len, int32_t flip, createDataFileParams_t **out) {
  (void)flip;
  const int32_t h = check_head(buf, len, 80, out);
  if (h) return h;
  In in = {buf, (size_t)len};
  createDataFileParams_t v;
  memset(&v, 0, sizeof v);
  v.verson = get32(&in);
  v.permmask = get32(&in);
  v.datlen = (UCOUNT)get16(&in);
  v.xtdsiz = (UCOUNT)get16(&in);
  v.filmod = get16(&in);
  v.pad = get16(&in);
  get(&in, &v.xcreblk, 64);
  const char *g, *w, *f;
  size_t gn, wn, fn;
  if (!get_str(&in, &g, &gn) || !get_str(&in, &w, &wn) || !get_str(&in, &f, &fn)) return 749;
  char *tail;
  createDataFileParams_t *b = block_with(sizeof *b, gn + wn + fn + 3, &tail);
  if (!b) return 82;
  *b = v;
  b->groupid = place(&tail, g, gn);
  b->fileword = place(&tail, w, wn);
  b->filnam = place(&tail, f, fn);
  *out = b;
  return 0;
}

VX_API void freCREDATX8(createDataFileParams_t *p) { free(p); }

VX_API int32_t cptDELFIL(const deleteDataFileParams_t *p, int32_t flip, char **out, int32_t *outlen) {
  (void)flip;
  if (!p || !p->filnam || !out || !outlen) return 540;
  Out o;
  const int32_t r = out_open(&o, 6 + str_size(p->filnam), out, outlen);
  if (r) return r;
  put32(&o, p->verson, 0);
  put16(&o, p->filmod, 0);
  put_str(&o, p->filnam);
  return 0;
}

VX_API int32_t makDELFIL(const char *buf, int32_t len, int32_t flip, deleteDataFileParams_t **out) {
  (void)flip;
  const int32_t h = check_head(buf, len, 6, out);
  if (h) return h;
  In in = {buf, (size_t)len};
  deleteDataFileParams_t v = {0};
  v.verson = get32(&in);
  v.filmod = get16(&in);
  const char *f;
  size_t fn;
  if (!get_str(&in, &f, &fn)) return 749;
  char *tail;
  deleteDataFileParams_t *b = block_with(sizeof *b, fn + 1, &tail);
  if (!b) return 82;
  *b = v;
  b->filnam = place(&tail, f, fn);
  *out = b;
  return 0;
}

VX_API void freDELFIL(deleteDataFileParams_t *p) { free(p); }

VX_API int32_t cptSERIALNUM(const serialNumParams_t *p, int32_t flip, char **out, int32_t *outlen) {
  (void)flip;
  if (!p || !p->filnam || !out || !outlen) return 540;
  Out o;
  const int32_t r = out_open(&o, 16 + str_size(p->filnam), out, outlen);
  if (r) return r;
  put32(&o, p->verson, 0);
  put32(&o, p->options, 0);
  put64(&o, p->serialNumber);
  put_str(&o, p->filnam);
  return 0;
}

VX_API int32_t makSERIALNUM(const char *buf, int32_t len, int32_t flip, serialNumParams_t **out) {
  (void)flip;
  const int32_t h = check_head(buf, len, 16, out);
  if (h) return h;
  In in = {buf, (size_t)len};
  serialNumParams_t v = {0};
  v.verson = get32(&in);
  v.options = get32(&in);
  get(&in, &v.serialNumber, 8);
  const char *f;
  size_t fn;
  if (!get_str(&in, &f, &fn)) return 749;
  char *tail;
  serialNumParams_t *b = block_with(sizeof *b, fn + 1, &tail);
  if (!b) return 82;
  *b = v;
  b->filnam = place(&tail, f, fn);
  *out = b;
  return 0;
}

VX_API void freSERIALNUM(serialNumParams_t *p) { free(p); }
