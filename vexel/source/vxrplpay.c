/* Payloads of logged file operations: operation names, and the packers,
 * unpackers and release calls of the record-descriptor, key-segment,
 * fixed and string payloads. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "internal/vxlocal.h"
#include "vexel/vxatrd.h"
#include "vexel/vxgvars.h"
#include "vexel/vxblock.h"
#include "vexel/vxcrt.h"
#include "vexel/vxfcp.h"
#include "vexel/vxrplpay.h"

/* Turns the parameter structures of logged file operations into flat payloads and back. Each cpt
   call works out the exact size, allocates one zero-filled buffer and writes the items in order;
   the matching mak call reads them back through a cursor that stays inside the delivered length,
   and the fre call releases the result. A writer and its reader share a layout that nothing else
   describes, so both must change together. Payloads with names or raw bytes come back as one block
   with the data behind the structure, while file-set payloads own a separately allocated
   definition as well. Results are handed out at the end, so a failed unpack leaves the caller's
   pointer untouched. */
VX_API const char *const replOpCodeNames[37] = {
    "begtran",  "suctran", "abrtran",  "addrec",    "rwtrec",  "delrec",   "opnfil",   "clsfil",
    "endtran",  "usrtran", "chkpnt",   "dfrkey",    "alter_schema", "resync_file", "ptadmin", "truncate",
    "dirinfo",  "creifil", "setdefblk", "creindx",  "addres",  "updres",   "delres",   "delifil",
    "dropidx",  "renifil", "addid",    "delid",     "resetid", "xtdid",    "credat",   "deldat",
    "synccmt",  "chgser",  "rstpnt",   "copyfile",  "putifil",
};

VX_API const char *getReplicationOpCodeName(int32_t code) {
  /* The cast turns a negative code into a large number, so one comparison covers both ends: -1 and
     37 both give "unknown". */
  return (uint32_t)code <= 36 ? replOpCodeNames[code] : "unknown";
}

/* ---- Writing: the size is known first, then the pieces go in order. ---- */

typedef struct Out {
  char *buf;
  /* The next write position. The writers do not compare it with the buffer's size, so the size
     given to out_open must cover each item that follows. */
  size_t at;
} Out;

/* Sizes above INT32_MAX and failed allocations both give 82. The caller's pointer and length are
   set before anything is written, so the checks that can fail belong ahead of this call. The
   buffer comes from mballc and is released with mbfreel. */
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
  /* A zero length may come with a null source, which must not reach memcpy. */
  if (n) memcpy(o->buf + o->at, src, n);
  o->at += n;
}
/* With flip set the bytes are reversed before they are stored: 1 goes out as the bytes of
   0x01000000. */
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
/* A null string is written like an empty one, as a single zero byte. The difference is lost, and
   the reader returns an empty string. */
static void put_str(Out *o, const char *s) { put(o, s ? s : "", (s ? strlen(s) : 0) + 1); }
/* Has to agree with put_str: null gives 1, "ab" gives 3. */
static size_t str_size(const char *s) { return (s ? strlen(s) : 0) + 1; }

/* ---- Reading: every item inside the bytes delivered. ---- */

typedef struct In {
  const char *p;
  /* Bytes not yet read; p and left move together, so p + left stays at the payload's end. */
  size_t left;
} In;

static int get(In *in, void *dst, size_t n) {
  /* A short payload takes nothing: the cursor stays and dst keeps its value. */
  if (in->left < n) return 0;
  memcpy(dst, in->p, n);
  in->p += n;
  in->left -= n;
  return 1;
}
/* Yields 0 when fewer than 4 bytes are left, which looks like a real 0. Callers therefore check
   the length of the fixed part before they read it. */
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
  /* The search stops at the end of the payload, so a string without its terminator is refused
     instead of being read past the end. */
  const char *nul = memchr(in->p, '\0', in->left);
  if (!nul) return 0;
  *s = in->p;
  *n = (size_t)(nul - in->p);
  in->p = nul + 1;
  /* The terminator is used up too: "ab" lowers left by 3 although the length returned is 2. */
  in->left -= *n + 1;
  return 1;
}

/* The start of an unpacker: the payload's minimum and its version. */
static int32_t check_head(const char *buf, int32_t len, size_t minimum, void *out) {
  if (!buf || !out) return 540;
  /* Each caller's minimum is at least 4, which also covers the version read below. */
  if (len < 0 || (size_t)len < minimum) return 749;
  int32_t version;
  memcpy(&version, buf, 4);
  /* The version is compared in the machine's own byte order, so a payload written with flip and
     not turned back gives 43. */
  return version == 1 ? 0 : 43;
}

/* One allocation: the block, then extra bytes for what it points to. */
static void *block_with(size_t block, size_t extra, char **tail) {
  /* Structure and data share one allocation, so a single free releases both. The memory is zeroed,
     with one spare byte at the end. */
  char *p = calloc(1, block + extra + 1);
  if (p) *tail = p + block;
  return p;
}

/* Copies a string into the block's tail and points at it. */
static char *place(char **tail, const char *s, size_t n) {
  /* The caller must have reserved n + 1 bytes for each string when it sized the block; the tail
     then points just past the terminator. */
  char *at = *tail;
  memcpy(at, s, n);
  at[n] = '\0';
  *tail += n + 1;
  return at;
}

/* A name into a 255-byte field: a longer one is refused, since cutting a
 * logged name would name another file. */
static int into_field(char *field, const char *s, size_t n) {
  /* 254 characters and the terminator fill the field exactly. */
  if (n > 254) return 0;
  memcpy(field, s, n);
  field[n] = '\0';
  return 1;
}

/* ---- Partition administration (14) ---- */

VX_API int32_t cptPTADMIN(const ptaparms *p, int32_t flip, char **out, int32_t *outlen) {
  if (!p || !p->filnam || !out || !outlen) return 540;
  Out o;
  /* 10 is two 4-byte numbers and one 2-byte number. With "a.dat" and no description the payload is
     10 + 6 + 1 = 17 bytes. */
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
  /* Both strings are found before anything is allocated, so the error return has nothing to
     release. */
  if (!get_str(&in, &f, &fn) || !get_str(&in, &d, &dn)) return 749;
  char *tail;
  ptaparms *b = block_with(sizeof *b, fn + dn + 2, &tail);
  if (!b) return 82;
  *b = v;
  /* The pointers are set after the structure copy, which would otherwise overwrite them with
     nulls. */
  b->filnam = place(&tail, f, fn);
  b->partdesc = place(&tail, d, dn);
  *out = b;
  return 0;
}

VX_API void frePTADMIN(ptaparms *p) { free(p); }

/* ---- Default block (18) ---- */

VX_API int32_t cptSETDEFBLK(const setDefBlkParams_t *p, int32_t flip, char **out, int32_t *outlen) {
  /* A null pointer is accepted when the total length is 0, since there is nothing to copy then. */
  if (!p || !out || !outlen || (!p->def.ddefptr && p->def.ddeftot)) return 540;
  if ((int32_t)p->def.ddeftot < 0) return 634;
  Out o;
  /* 20 is four 4-byte and two 2-byte numbers; the definition's bytes follow unchanged, whatever
     flip says. */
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
  /* The length comes from the payload, so it is held against the bytes that are really left before
     it sizes the allocation and the copy. */
  if (tot < 0 || (size_t)tot > in.left) return 749;
  v.def.ddeftot = (VRLEN)tot;
  char *tail;
  setDefBlkParams_t *b = block_with(sizeof *b, (size_t)tot, &tail);
  if (!b) return 82;
  *b = v;
  /* The definition lies behind the structure in the same block; it must not be freed on its own. */
  b->def.ddefptr = tail;
  memcpy(tail, in.p, (size_t)tot);
  *out = b;
  return 0;
}

VX_API void freSETDEFBLK(setDefBlkParams_t *p) { free(p); }

/* ---- Resources (20, 21, 22) ---- */

static int32_t cpt_resource(const resourceParams_t *p, int32_t flip, char **out, int32_t *outlen) {
  /* Add, update and delete of a resource share this layout: version, length, then the raw bytes,
     which are not turned. */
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
  /* A payload longer than its stated length is accepted and the surplus ignored; a shorter one is
     refused. */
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
  /* flip is not used when reading: the numbers must already be in the machine's order. */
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
  /* The length is cut at one below the field's size, so a field without a terminator is not read
     past its end. The terminator is then written separately. */
  const size_t n = strnlen(p->fileName, sizeof p->fileName - 1);
  Out o;
  const int32_t r = out_open(&o, 8 + n + 1, out, outlen);
  if (r) return r;
  /* flip is ignored for this payload, and the numbers go out in the machine's order. */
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
  /* The name is an array inside the structure here, so no tail is needed and the block has a fixed
     size. */
  deleteIfilParams_t *b = calloc(1, sizeof *b);
  if (!b) return 82;
  b->verson = get32(&in);
  b->options = get32(&in);
  const char *s;
  size_t n;
  /* A missing terminator and a name over 254 characters both end in 749, after the block is
     released. */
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
  /* Each name is limited to 254 characters, the most the reader's into_field accepts. */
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
  /* The data file's name comes first, then the index's, as the writer puts them. */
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
  /* 24 is 4 + 4 + 8 + 4 and 4 more bytes of zeros. The reader demands the full 24 but does not
     read the last four. */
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
  /* The version is the whole payload; the operation needs no other parameter. */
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
  /* The pad is carried along so that the 8-byte value lies at offset 8; 4 + 4 + 8 makes the 16. */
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
  /* Three 4-byte numbers, and the reader takes them in the same order. */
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
  /* The 64 bytes of the extended creation block are copied as they lie in memory. With 4 + 4 + 4 *
     2 before them they complete the fixed 80. */
  put(&o, &p->xcreblk, 64);
  put_str(&o, p->groupid);
  /* A lone terminator keeps the slot's place, because the reader expects three strings in a row. */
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
  /* Group, password and file name, in that order; if one lacks its terminator the payload is
     refused before anything is allocated. */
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
  /* The fixed part is 6 bytes, a 4-byte version and a 2-byte mode, so the name starts at offset 6
     with no padding. */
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
  /* Two 4-byte numbers and the 8-byte serial number make 16, and the name follows. */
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

/* ---- Extended key segments ---- */

/* The bytes a segment's description takes: terminated, padded to 32
 * bytes, or to the next multiple of 8 when it fills its field. */
static size_t desc_size(const vxKSEGDEF *k) {
  /* The terminator is counted before rounding: 3 characters take 32 bytes, while 32 characters
     need 33 and so take 40. */
  const size_t n = strnlen(k->kseg_desc, sizeof k->kseg_desc) + 1;
  return n <= 32 ? 32 : (n + 7) / 8 * 8;
}

VX_API int32_t cptksegdef(const vxKSEGDEFsep *p, int32_t flip, char **out, int32_t *outlen) {
  if (!p || !out || !outlen) return 540;
  if (p->segno < 0) return 634;
  vxKSEGDEF **segs;
  /* The address of the segment pointer array travels in the bytes that start at kseg_rsv1 and is
     taken out with memcpy; cptCreateIsamIndex puts it there the same way. */
  memcpy(&segs, &p->kdef.kseg_rsv1, sizeof segs);
  if (p->segno > 0 && !segs) return 540;
  /* 8 bytes of header and 8 for each segment's presence, then 32 bytes of numbers and the padded
     description for each one present. Two present segments with short descriptions give 8 + 16 + 2
     * 64 = 152. */
  size_t size = 8 + 8 * (size_t)p->segno;
  for (int32_t i = 0; i < p->segno; ++i)
    if (segs[i]) size += 32 + desc_size(segs[i]);
  Out o;
  const int32_t r = out_open(&o, size, out, outlen);
  if (r) return r;
  /* The total length goes into the payload itself, and the reader refuses a buffer whose length
     differs from it. */
  put32(&o, (int32_t)size, flip);
  put32(&o, p->segno, flip);
  for (int32_t i = 0; i < p->segno; ++i) {
    /* Written without turning, which does no harm since the reader just tests the first word for
       zero. */
    const int32_t present[2] = {segs[i] ? 1 : 0, 0};
    put(&o, present, 8);
  }
  for (int32_t i = 0; i < p->segno; ++i) {
    const vxKSEGDEF *k = segs[i];
    /* A null entry is a gap: its presence word is 0 and it adds nothing here, but it keeps its
       number in the array. */
    if (!k) continue;
    const LONG v[8] = {k->kseg_stat, k->kseg_vrsn, k->kseg_ssiz, k->kseg_type,
                       k->kseg_styp, k->kseg_comp, k->kseg_rsv1, k->kseg_rsv2};
    for (int j = 0; j < 8; ++j) put32(&o, v[j], flip);
    const size_t n = strnlen(k->kseg_desc, sizeof k->kseg_desc);
    put(&o, k->kseg_desc, n);
    o.at += desc_size(k) - n;  /* mballc zero-fills: the terminator and padding */
  }
  return 0;
}

VX_API int32_t makksegdef(const char *buf, int32_t len, int32_t flip, int32_t *pcount, vxKSEGDEF ***parray) {
  (void)flip;
  if (!buf || !pcount || !parray) return 540;
  if (len < 0) return 634;
  if (len < 8) return 749;
  In in = {buf, (size_t)len};
  const int32_t total = get32(&in), count = get32(&in);
  if (total < 0 || count < 0) return 634;
  if (total != len) return 749;
  /* An empty list is a success, with a count of 0 and a null array. */
  if (count == 0) {
    *pcount = 0;
    *parray = NULL;
    return 0;
  }
  /* Dividing the bytes left avoids the overflow that multiplying an unchecked count by 8 could
     cause. */
  if ((size_t)count > in.left / 8) return 749;
  /* The presence words are remembered here and skipped, and the loop reads them next to the
     segments they describe. */
  const char *presence = in.p;
  in.p += 8 * (size_t)count;
  in.left -= 8 * (size_t)count;
  /* Each present segment needs at least 64 bytes: bounded by the payload. */
  vxKSEGDEF **array = mballc(1, (size_t)count * sizeof *array + (in.left / 64 + 1) * sizeof(vxKSEGDEF));
  if (!array) return 82;
  /* The segments lie directly behind the pointer array in the same allocation, so mbfreel on the
     array releases everything. */
  vxKSEGDEF *seg = (vxKSEGDEF *)(array + count);
  for (int32_t i = 0; i < count; ++i) {
    int32_t present;
    memcpy(&present, presence + 8 * (size_t)i, 4);
    /* The allocation is zero-filled, so a gap stays a null pointer in the array. */
    if (!present) continue;
    LONG v[8];
    if (!get(&in, v, sizeof v)) {
      mbfreel(array);
      return 749;
    }
    const char *d;
    size_t dn;
    /* A description as long as its field is accepted; it then fills the field with no terminator,
       so users must limit their reads to the field's size. */
    if (!get_str(&in, &d, &dn) || dn > sizeof seg->kseg_desc) {
      mbfreel(array);
      return 749;
    }
    /* The same rounding as desc_size, counted from the length read: 3 characters use 4 bytes, and
       the remaining 28 of the 32 are skipped. */
    const size_t used = dn + 1 <= 32 ? 32 : (dn + 1 + 7) / 8 * 8;
    if (used - (dn + 1) > in.left) {
      mbfreel(array);
      return 749;
    }
    in.p += used - (dn + 1);
    in.left -= used - (dn + 1);
    seg->kseg_stat = v[0];
    seg->kseg_vrsn = v[1];
    seg->kseg_ssiz = v[2];
    seg->kseg_type = v[3];
    seg->kseg_styp = v[4];
    seg->kseg_comp = v[5];
    seg->kseg_rsv1 = v[6];
    seg->kseg_rsv2 = v[7];
    memcpy(seg->kseg_desc, d, dn);
    /* seg moves on just for segments that are present, so they lie close together however many
       gaps the array has. */
    array[i] = seg++;
  }
  *pcount = count;
  *parray = array;
  return 0;
}

/* ---- Record descriptor (12) ---- */

static size_t entry_size(const recschdsc *e) {
  /* The low two bits choose the entry's form: 0 and 2 carry just the name, 1 adds a default value,
     3 adds the new attributes picked by the higher bits. */
  const int form = e->action & 3;
  /* 8 is the action and two 2-byte numbers. An entry with action 0x07, name "qty", a 4-byte
     default and a new length takes 8 + 4 + 2 + 4 + 2 = 20. This sum must match what cptAlterSchema
     writes, which has no bounds check of its own. */
  size_t n = 8 + strlen(e->fsymb) + 1;
  if (form == 1 || form == 3) n += 2 + (size_t)(e->fdlen > 0 ? e->fdlen : 0);
  if (form == 3) {
    if (e->action & 0x04) n += 2;
    if (e->action & 0x08) n += 2;
    if (e->action & 0x10) n += strlen(e->newfsymb) + 1;
    if (e->action & 0x20) n += 2 + (size_t)(e->newfdlen > 0 ? e->newfdlen : 0);
  }
  return n;
}

/* A default value, converted by its field type when the order flips. */
static void put_default(Out *o, const recschdsc *e, int newdflt, int32_t flip) {
  const void *v = newdflt ? e->newfdflt : e->fdflt;
  const COUNT n = newdflt ? e->newfdlen : e->fdlen;
  if (n <= 0 || !v) {
    /* A length without a value still takes its room, which stays zero, so the items after it keep
       their offsets. */
    o->at += n > 0 ? (size_t)n : 0;
    return;
  }
  /* A single byte has no order, so the conversion starts at two bytes. */
  if (flip && n >= 2)
    flxrconvdflt(e, o->buf + o->at, newdflt);
  else
    memcpy(o->buf + o->at, v, (size_t)n);
  o->at += (size_t)n;
}

VX_API int32_t flxrconvdflt(const recschdsc *entry, void *target, int32_t newdflt) {
  if (!entry || !target) return 540;
  const void *v = newdflt ? entry->newfdflt : entry->fdflt;
  const COUNT n = newdflt ? entry->newfdlen : entry->fdlen;
  if (!v) return 540;
  /* The value is copied first and converted in the target, so the entry's own default is left as
     it was. The target needs room for n bytes. */
  if (n > 0) memcpy(target, v, (size_t)n);
  const int32_t type = (entry->action & 0x08) ? entry->newftype : entry->ftype;
  vxadjfld(type, target, n);
  return 0;
}

VX_API int32_t cptAlterSchema(const RCDSC *p, int32_t flip, char **out, int32_t *outlen) {
  if (!p || !out || !outlen) return 540;
  if (p->rdtype != 1) return 43;
  if (p->rdcount < 0 || (p->rdcount > 0 && !p->prdspec)) return 540;
  size_t size = 16;
  /* The first pass checks the entries and adds up their sizes, so nothing has been allocated when
     it refuses one and the second pass has no failure of its own. */
  for (int32_t i = 0; i < p->rdcount; ++i) {
    const recschdsc *e = &p->prdspec[i];
    if (!e->fsymb) return 540;
    if ((e->action & 3) == 3 && (e->action & 0x10) && !e->newfsymb) return 540;
    size += entry_size(e);
  }
  Out o;
  const int32_t r = out_open(&o, size, out, outlen);
  if (r) return r;
  put32(&o, p->rdtype, flip);
  put32(&o, p->rdcount, flip);
  put32(&o, p->oldrln, flip);
  put32(&o, p->newrln, flip);
  for (int32_t i = 0; i < p->rdcount; ++i) {
    const recschdsc *e = &p->prdspec[i];
    const int form = e->action & 3;
    put32(&o, e->action, flip);
    put16(&o, e->ftype, flip);
    put16(&o, e->flen, flip);
    if (form == 0 || form == 2) {
      put_str(&o, e->fsymb);
      continue;
    }
    /* The length stands before the name and the value after it. The reader relies on this to know
       how many bytes to take once the name has ended. */
    put16(&o, e->fdlen, flip);
    put_str(&o, e->fsymb);
    put_default(&o, e, 0, flip);
    if (form != 3) continue;
    if (e->action & 0x04) put16(&o, e->newflen, flip);
    if (e->action & 0x08) put16(&o, e->newftype, flip);
    if (e->action & 0x10) put_str(&o, e->newfsymb);
    if (e->action & 0x20) {
      put16(&o, e->newfdlen, flip);
      put_default(&o, e, 1, flip);
    }
  }
  return 0;
}

/* A value of n bytes (n from the payload): its place, or 0 when short. */
static int get_span(In *in, int16_t n, const char **at) {
  /* A negative length is refused here, so callers can pass a number straight from the payload. */
  if (n < 0 || (size_t)n > in->left) return 0;
  *at = in->p;
  in->p += n;
  in->left -= (size_t)n;
  return 1;
}

VX_API int32_t makAlterSchema(const char *buf, int32_t len, RCDSC **out) {
  if (!buf || !out) return 540;
  if (len < 16) return 749;
  In in = {buf, (size_t)len};
  RCDSC head = {0};
  head.rdtype = get32(&in);
  head.rdcount = get32(&in);
  head.oldrln = get32(&in);
  head.newrln = get32(&in);
  if (head.rdtype != 1) return 43;
  if (head.rdcount < 0) return 749;
  /* Every entry takes at least 9 bytes: the count is bounded by the payload. */
  if ((size_t)head.rdcount > in.left / 9) return 749;
  /* The block, the entries, then a copy of the entries' bytes for their
   * names and values: never more than the payload. */
  const size_t entries = (size_t)head.rdcount * sizeof(recschdsc);
  /* One block holds the descriptor, its entries and a copy of the remaining payload. Names and
     values point into that copy, so the caller may release buf afterwards and one mbfreel frees
     the result. */
  RCDSC *b = mballc(1, sizeof *b + entries + in.left + 1);
  if (!b) return 82;
  *b = head;
  b->prdspec = (recschdsc *)(b + 1);
  char *copy = (char *)(b->prdspec + head.rdcount);
  memcpy(copy, in.p, in.left);
  /* From here on the cursor runs over the copy and not over buf; pointers taken from it stay valid
     as long as the block. */
  In c = {copy, in.left};
  for (int32_t i = 0; i < head.rdcount; ++i) {
    recschdsc *e = &b->prdspec[i];
    if (c.left < 8) goto bad;
    e->action = get32(&c);
    e->ftype = get16(&c);
    e->flen = get16(&c);
    const int form = e->action & 3;
    const char *name, *value;
    size_t nn;
    if (form == 1 || form == 3) {
      if (c.left < 2) goto bad;
      e->fdlen = get16(&c);
    }
    if (!get_str(&c, &name, &nn)) goto bad;
    e->fsymb = (char *)name;
    if (form == 0 || form == 2) continue;
    if (!get_span(&c, e->fdlen, &value)) goto bad;
    /* A length of 0 gives a null value. Otherwise the pointer refers to packed bytes at whatever
       offset they have, so the value may be unaligned for its type. */
    e->fdflt = e->fdlen > 0 ? (void *)value : NULL;
    if (form != 3) continue;
    if (e->action & 0x04) {
      if (c.left < 2) goto bad;
      e->newflen = get16(&c);
    }
    if (e->action & 0x08) {
      if (c.left < 2) goto bad;
      e->newftype = get16(&c);
    }
    if (e->action & 0x10) {
      if (!get_str(&c, &name, &nn)) goto bad;
      e->newfsymb = (char *)name;
    }
    /* The new default has its length directly before it, unlike the old one, whose length stands
       before the name. */
    if (e->action & 0x20) {
      if (c.left < 2) goto bad;
      e->newfdlen = get16(&c);
      if (!get_span(&c, e->newfdlen, &value)) goto bad;
      e->newfdflt = e->newfdlen > 0 ? (void *)value : NULL;
    }
  }
  *out = b;
  return 0;
bad:
  /* Every pointer set so far leads into this one block, so a half-read descriptor needs no other
     release. */
  mbfreel(b);
  return 749;
}

/* ---- File-set payloads (17, 36, 25, 19) ----
 * A prefix (version, then options, avail or the key-segment length), the
 * packed definition, and a trailer: permission mask, group, a 10-byte
 * password slot (always zeros), data and index extensions, then the
 * owner (32) or the new file name (255). The create-index payload ends
 * with its extended key segments. */

#define SET_TRAILER 62 /* mask, group, password slot, two extensions */

/* The offsets are 0, 4, 36, 46 and 54, and the last field ends at 62, the size of SET_TRAILER. */
static void put_trailer(char *t, const IFILBLK *b) {
  memcpy(t, &b->permmask, 4);
  memcpy(t + 4, b->groupid, 32);
  /* t + 36: the password slot stays zero */
  memcpy(t + 46, b->dataextn, 8);
  memcpy(t + 54, b->indxextn, 8);
}

static void get_trailer(const char *t, IFILBLK *b) {
  memcpy(&b->permmask, t, 4);
  memcpy(b->groupid, t + 4, 32);
  memcpy(b->fileword, t + 36, 10);
  memcpy(b->dataextn, t + 46, 8);
  memcpy(b->indxextn, t + 54, 8);
  /* The last byte of each field is forced to zero, so text that fills its field loses its final
     character and is terminated. */
  b->groupid[31] = b->dataextn[7] = b->indxextn[7] = '\0';
}

/* A text of an IFILBLK field (not necessarily terminated) for cptifilx. */
static void field_text(char *dst, const char *src, size_t n) {
  /* dst needs n + 1 bytes; the 8-byte extensions therefore go into arrays of 9. */
  memcpy(dst, src, n);
  dst[n] = '\0';
}

/* prefix bytes, the definition, tail bytes after the trailer's 62. */
static int32_t pack_set(const IFILBLK *b, int32_t prefix, int32_t tail, int index_only, char **out,
                        int32_t *outlen, char **pbuf) {
  if (!b || !b->ptr_ifil || !out || !outlen) return 540;
  char dext[9], iext[9];
  field_text(dext, b->dataextn, 8);
  field_text(iext, b->indxextn, 8);
  /* The packer is told how much room to leave before and after the definition, and the definition
     is then found at the same prefix offset in its result. */
  CptIfilParams cp = {prefix, SET_TRAILER + tail, (uint8_t)(index_only != 0)};
  VRLEN dlen = 0;
  char *tmp = cptifilx(b->ptr_ifil, NULL, &dlen, dext[0] ? dext : NULL, iext[0] ? iext : NULL,
                       b->ptr_xcreblk, 0, &cp, 4);
  if (!tmp) return 198;
  /* With a prefix of 8, a definition of 100 bytes and a tail of 32 the payload has 8 + 100 + 62 +
     32 = 202 bytes; the trailer starts at 108 and the tail at 170. The caller fills in the prefix
     and the tail. */
  const size_t size = (size_t)prefix + (size_t)dlen + SET_TRAILER + (size_t)tail;
  Out o;
  const int32_t r = out_open(&o, size, out, outlen);
  if (r) {
    free(tmp);
    return r;
  }
  memcpy(o.buf + prefix, tmp + prefix, (size_t)dlen);
  /* The packer's own buffer is a temporary one; what the caller receives comes from out_open. */
  free(tmp);
  put_trailer(o.buf + prefix + dlen, b);
  *pbuf = o.buf;
  return 0;
}

/* The definition of dlen bytes at def unpacked into a block of its own. */
static int32_t unpack_def(const char *def, int32_t dlen, int index_only, IFILBLK *b) {
  char *copy = malloc(dlen > 0 ? (size_t)dlen : 1);
  if (!copy) return 82;
  memcpy(copy, def, (size_t)dlen);
  VRLEN size = 0;
  XCREblk *x = NULL;
  /* mode 2 takes the copy over (frees it) when it succeeds */
  IFIL *f = makifilx(copy, NULL, NULL, 1, dlen, &size, index_only ? 2 | 4 : 2, &x, 0, 4, 4);
  /* After a failure the copy still belongs to this function and is freed here. The error is the
     instance's ISAM error, or 198 when there is none. */
  if (!f) {
    free(copy);
    int32_t e = vxThrdGet() ? vxThrdGet()->sisam_err : 0;
    return e ? e : 198;
  }
  b->ptr_ifil = f;
  b->ptr_xcreblk = x;
  return 0;
}

VX_API int32_t cptCREIFIL(const createIfilParams_t *p, int32_t flip, char **out, int32_t *outlen) {
  (void)flip;
  if (!p) return 540;
  char *b;
  const int32_t r = pack_set(&p->pifilblk, 8, 32, 0, out, outlen, &b);
  if (r) return r;
  memcpy(b, &p->verson, 4);
  memcpy(b + 4, &p->options, 4);
  /* The owner is addressed from the end of the payload, because the definition before it varies in
     length. */
  memcpy(b + *outlen - 32, p->ownerName, 32);
  return 0;
}

VX_API int32_t cptPUTIFIL(const PutIfilParams_t *p, int32_t flip, char **out, int32_t *outlen) {
  (void)flip;
  if (!p) return 540;
  char *b;
  const int32_t r = pack_set(&p->pifilblk, 8, 32, 0, out, outlen, &b);
  if (r) return r;
  memcpy(b, &p->verson, 4);
  /* The layout equals that of cptCREIFIL except that avail takes the second word. */
  memcpy(b + 4, &p->avail, 4);
  memcpy(b + *outlen - 32, p->ownerName, 32);
  return 0;
}

VX_API int32_t cptRENIFIL(const renameIfilParams_t *p, int32_t flip, char **out, int32_t *outlen) {
  (void)flip;
  if (!p) return 540;
  char *b;
  /* The prefix here is the version alone, so the definition starts at offset 4 and not at 8. */
  const int32_t r = pack_set(&p->pifilblk, 4, 255, 0, out, outlen, &b);
  if (r) return r;
  memcpy(b, &p->verson, 4);
  /* 254 of the 255 bytes are copied and the last stays zero, which gives the name the terminator
     that makRENIFIL looks for. */
  memcpy(b + *outlen - 255, p->fileName, 254);
  return 0;
}

VX_API int32_t cptCreateIsamIndex(const createIsamIndexParams_t *p, int32_t flip, char **out, int32_t *outlen) {
  (void)flip;
  if (!p || !out || !outlen) return 540;
  char *segs = NULL;
  int32_t slen = 0;
  if (p->numberOfExtendedKeySegments > 0) {
    vxKSEGDEFsep sep;
    memset(&sep, 0, sizeof sep);
    sep.segno = p->numberOfExtendedKeySegments;
    memcpy(&sep.kdef.kseg_rsv1, &p->pExtendedKeySegments, sizeof p->pExtendedKeySegments);
    /* The segments are packed first, since their length is part of the payload's size and is also
       written into the prefix. */
    const int32_t r = cptksegdef(&sep, 0, &segs, &slen);
    if (r) return r;
  }
  char *b;
  /* The tail is the owner and then the segments, so the owner lies at the end minus 32 and minus
     slen. */
  int32_t r = pack_set(&p->pifilblk, 8, 32 + slen, 1, out, outlen, &b);
  if (!r) {
    memcpy(b, &p->verson, 4);
    memcpy(b + 4, &slen, 4);
    memcpy(b + *outlen - 32 - slen, p->ownerName, 32);
    if (slen) memcpy(b + *outlen - slen, segs, (size_t)slen);
  }
  /* The payload has its own copy of the segments by now; the release runs on success and on
     failure. */
  mbfreel(segs);
  return r;
}

/* The common unpacking: minimum, version, the definition between prefix
 * and trailer (tail bytes after the trailer's 62). */
static int32_t unpack_set(const char *buf, int32_t len, int32_t prefix, int32_t tail, int32_t version,
                          int index_only, void *out, IFILBLK *b) {
  if (!buf || !out) return 540;
  if (len < 0 || len < prefix + SET_TRAILER + tail) return 749;
  int32_t v;
  memcpy(&v, buf, 4);
  /* The version expected depends on the caller: 2 for makCREIFIL and 1 for the other three. */
  if (v != version) return 43;
  /* The definition's length is not stored; it is what remains between the fixed parts. The length
     check above keeps it from being negative. */
  const int32_t dlen = len - prefix - SET_TRAILER - tail;
  get_trailer(buf + prefix + dlen, b);
  return unpack_def(buf + prefix, dlen, index_only, b);
}

VX_API int32_t makCREIFIL(const char *buf, int32_t len, int32_t flip, createIfilParams_t **out) {
  (void)flip;
  createIfilParams_t v;
  memset(&v, 0, sizeof v);
  const int32_t r = unpack_set(buf, len, 8, 32, 2, 0, out, &v.pifilblk);
  if (r) return r;
  memcpy(&v.verson, buf, 4);
  memcpy(&v.options, buf + 4, 4);
  memcpy(v.ownerName, buf + len - 32, 32);
  /* The owner comes from a fixed field, so its last byte is set to zero in case the text fills all
     32. */
  v.ownerName[31] = '\0';
  createIfilParams_t *p = malloc(sizeof *p);
  if (!p) {
    /* The definition is already unpacked at this point and would be lost if the structure cannot
       be allocated. */
    free(v.pifilblk.ptr_ifil);
    return 82;
  }
  *p = v;
  *out = p;
  return 0;
}

VX_API int32_t makPUTIFIL(const char *buf, int32_t len, int32_t flip, PutIfilParams_t **out) {
  (void)flip;
  PutIfilParams_t v;
  memset(&v, 0, sizeof v);
  const int32_t r = unpack_set(buf, len, 8, 32, 1, 0, out, &v.pifilblk);
  if (r) return r;
  memcpy(&v.verson, buf, 4);
  /* The avail word in the payload is not taken over; the caller gets 0. */
  v.avail = 0;
  memcpy(v.ownerName, buf + len - 32, 32);
  v.ownerName[31] = '\0';
  PutIfilParams_t *p = malloc(sizeof *p);
  if (!p) {
    free(v.pifilblk.ptr_ifil);
    return 82;
  }
  *p = v;
  *out = p;
  return 0;
}

VX_API int32_t makRENIFIL(const char *buf, int32_t len, int32_t flip, renameIfilParams_t **out) {
  (void)flip;
  renameIfilParams_t v;
  memset(&v, 0, sizeof v);
  /* The new name must end inside its 255 bytes. This is tested before the definition is unpacked,
     so there is nothing to release yet; wrong arguments and short payloads are left to unpack_set. */
  if (buf && out && len >= 4 + SET_TRAILER + 255 && !memchr(buf + len - 255, '\0', 255)) return 749;
  const int32_t r = unpack_set(buf, len, 4, 255, 1, 0, out, &v.pifilblk);
  if (r) return r;
  memcpy(&v.verson, buf, 4);
  memcpy(v.fileName, buf + len - 255, 255);
  renameIfilParams_t *p = malloc(sizeof *p);
  if (!p) {
    free(v.pifilblk.ptr_ifil);
    return 82;
  }
  *p = v;
  *out = p;
  return 0;
}

VX_API int32_t makCreateIsamIndex(const char *buf, int32_t len, int32_t flip, createIsamIndexParams_t **out) {
  (void)flip;
  if (!buf || !out) return 540;
  /* The least length is 102: 8 of prefix, 62 of trailer and 32 of owner. It also covers the read
     of slen at offset 4. */
  if (len <= 101) return 749;
  int32_t slen;
  memcpy(&slen, buf + 4, 4);
  /* The sum is made in 64 bits: a slen of 2147483600 plus 102 would overflow 32 bits and could
     pass the test. */
  if (slen < 0 || (int64_t)len < (int64_t)slen + 102) return 749;
  createIsamIndexParams_t v;
  memset(&v, 0, sizeof v);
  int32_t r = unpack_set(buf, len, 8, 32 + slen, 1, 1, out, &v.pifilblk);
  if (r) return r;
  memcpy(&v.verson, buf, 4);
  memcpy(v.ownerName, buf + len - slen - 32, 32);
  v.ownerName[31] = '\0';
  if (slen > 0) {
    int32_t n = 0;
    vxKSEGDEF **segs = NULL;
    /* The segments are the last slen bytes. When they are refused, the definition unpacked above
       has to be freed. */
    if ((r = makksegdef(buf + len - slen, slen, 0, &n, &segs))) {
      free(v.pifilblk.ptr_ifil);
      return r;
    }
    v.numberOfExtendedKeySegments = n;
    v.pExtendedKeySegments = segs;
  }
  createIsamIndexParams_t *p = malloc(sizeof *p);
  if (!p) {
    mbfreel(v.pExtendedKeySegments);
    free(v.pifilblk.ptr_ifil);
    return 82;
  }
  *p = v;
  *out = p;
  return 0;
}

VX_API void freCREIFIL(createIfilParams_t *p) {
  if (!p) return;
  /* The definition is a separate allocation and goes first, while the structure holding its
     pointer still exists. */
  free(p->pifilblk.ptr_ifil);
  free(p);
}
VX_API void frePUTIFIL(PutIfilParams_t *p) {
  if (!p) return;
  free(p->pifilblk.ptr_ifil);
  free(p);
}
VX_API void freRENIFIL(renameIfilParams_t *p) {
  if (!p) return;
  free(p->pifilblk.ptr_ifil);
  free(p);
}
VX_API void freCreateIsamIndex(createIsamIndexParams_t *p) {
  if (!p) return;
  /* The segment array came from mballc and goes back through mbfreel, while the other two blocks
     use free. */
  mbfreel(p->pExtendedKeySegments);
  free(p->pifilblk.ptr_ifil);
  free(p);
}

/* ---- Truncate request (15), plain form ---- */

static void say(char *errbuf, int32_t size, const char *fmt, const char *s, long n) {
  if (!errbuf || size <= 0) return;
  if (s) snprintf(errbuf, (size_t)size, fmt, s);
  else snprintf(errbuf, (size_t)size, fmt, n);
}

VX_API int32_t mak_vxTruncateFile(const char *buf, int32_t len, vxTruncateFileRequest_t **out, char *errbuf,
                                  int32_t errbufsiz) {
  static const char null_fmt[] = "mak_vxTruncateFile: The caller specified a NULL %s buffer.";
  if (!buf || !out) {
    say(errbuf, errbufsiz, null_fmt, buf ? "output" : "input", 0);
    return 540;
  }
  /* The 16-byte header must be followed by at least one byte of strings. */
  if (len <= 16) return 749;
  int16_t v;
  /* This structure has a 2-byte version, unlike the 4-byte one check_head reads, so it is tested
     here. */
  memcpy(&v, buf, 2);
  if (v != 1) {
    say(errbuf, errbufsiz, "mak_vxTruncateFile: Unsupported version of TRUNCATE_FILE_REQUEST structure (%d).",
        NULL, v);
    return 43;
  }
  /* Reading starts behind the header; apart from the version nothing in the header is used. */
  In in = {buf + 16, (size_t)len - 16};
  const char *f, *w;
  size_t fn, wn;
  if (!get_str(&in, &f, &fn) || !get_str(&in, &w, &wn)) return 749;
  vxTruncateFileRequest_t *b = mballc(1, sizeof *b + fn + wn + 2);
  char *tail = (char *)(b + 1);
  if (!b) {
    say(errbuf, errbufsiz, "mak_vxTruncateFile: Could not allocate %d bytes of memory for vxTruncateFile data.",
        NULL, (long)(sizeof *b + fn + wn + 2));
    return 82;
  }
  b->structVersion = v;
  b->filename = place(&tail, f, fn);
  b->fileword = place(&tail, w, wn);
  *out = b;
  return 0;
}

/* ---- Copy file (35), plain form ---- */

static int32_t cpy_err(char *errbuf, int32_t size, int32_t e, const char *fmt, long a, long b) {
  /* The message is optional, but the code is returned either way, so a caller can report and leave
     in one statement. */
  if (errbuf && size > 0) snprintf(errbuf, (size_t)size, fmt, a, b);
  return e;
}

VX_API int32_t makcpyfil(const char *buf, int32_t len, CPYFIL **out, char *errbuf, int32_t errbufsiz) {
  if (!buf || !out) {
    if (errbuf && errbufsiz > 0)
      snprintf(errbuf, (size_t)errbufsiz, "makcpyfil: The caller specified a NULL %s buffer.",
               buf ? "output" : "input");
    return 540;
  }
  /* 13 is three 4-byte numbers and the flag byte. */
  if (len < 13) return 749;
  In in = {buf, (size_t)len};
  const int32_t versn = get32(&in), n = get32(&in), ebs = get32(&in);
  char flag = 0;
  get(&in, &flag, 1);
  if (versn != 1)
    return cpy_err(errbuf, errbufsiz, 43, "makcpyfil: Unsupported version of CPYFIL structure (%ld).", versn, 0);
  if (n < 1)
    return cpy_err(errbuf, errbufsiz, 749, "makcpyfil: The number of copy file parameter blocks is negative.", 0, 0);
  /* every block takes at least 17 bytes: the count is bounded by the payload */
  if ((size_t)n > in.left / 17) return 749;
  /* First pass: the blocks' checks and the number of names. */
  In walk = in;
  size_t names = 0;
  for (int32_t i = 0; i < n; i++) {
    int32_t v[4];
    if (!get(&walk, v, sizeof v)) return 749;
    if (v[0] != 1)
      return cpy_err(errbuf, errbufsiz, 43,
                     "makcpyfil: Unsupported version of CPYPRM structure (%ld) in parameter block #%ld.", v[0], i);
    if (v[3] < 0) return 749;
    const char *s;
    size_t sn;
    if (!get_str(&walk, &s, &sn)) return 749;
    /* Option 0x80 says that a server parameter block follows the password in the payload. It is
       checked and skipped here and copied in the second pass. */
    if (v[1] & 0x80) {
      int32_t sv;
      if (walk.left < sizeof(SRVPRM)) return 749;
      memcpy(&sv, walk.p, 4);
      if (sv != 1)
        return cpy_err(errbuf, errbufsiz, 43,
                       "makcpyfil: Unsupported version of SRVPRM structure (%ld) in parameter block #%ld.", sv, i);
      walk.p += sizeof(SRVPRM), walk.left -= sizeof(SRVPRM);
    }
    /* Counts 4 bytes for a pair of names. This bounds the loop by the payload and keeps 2 * v[3]
       from overflowing. */
    if ((size_t)v[3] > walk.left / 4) return 749;
    for (int32_t k = 0; k < 2 * v[3]; k++) {
      if (!get_str(&walk, &s, &sn)) return 749;
      if (sn > VXFCP_NAME - 1) return 749; /* a cut name would name another file */
    }
    names += 2 * (size_t)v[3];
  }
  /* The one allocation holds, in this order, the CPYFIL, n pointers, n parameter blocks and the
     fixed-size name slots. Two blocks with 1 and 3 pairs need 8 slots. */
  const size_t size = sizeof(CPYFIL) + (size_t)n * (sizeof(CPYPRM *) + sizeof(CPYPRM)) + names * VXFCP_NAME;
  char *blk = mballc(1, size);
  if (!blk)
    return cpy_err(errbuf, errbufsiz, 82, "makcpyfil: Could not allocate %ld bytes of memory for file copy data.",
                   (long)size, 0);
  CPYFIL *c = (CPYFIL *)blk;
  c->versn = versn, c->ncpyprm = n, c->errbufsiz = ebs;
  /* The flag says whether a callback was set. The value 1 is a mark to test against null and not
     an address that can be called. */
  c->pcpyfnc = flag ? (pCPYFNC)(uintptr_t)1 : NULL;
  c->pcpyprm = (CPYPRM **)(blk + sizeof(CPYFIL));
  CPYPRM *prm = (CPYPRM *)(c->pcpyprm + n);
  char (*slot)[VXFCP_NAME] = (char (*)[VXFCP_NAME])(prm + n);
  for (int32_t i = 0; i < n; i++) {
    CPYPRM *p = &prm[i];
    c->pcpyprm[i] = p;
    int32_t v[4];
    get(&in, v, sizeof v);
    p->versn = v[0], p->cpoptions = v[1], p->fboptions = v[2], p->filnamcnt = v[3];
    const char *s = ""; /* the first pass checked every string this pass takes */
    size_t sn = 0;
    get_str(&in, &s, &sn);
    /* At most 9 bytes of the password are kept; a shorter one is followed by the zeros of the
       fresh block. */
    memcpy(p->fileword, s, sn < 9 ? sn : 9);
    if (v[1] & 0x80) get(&in, &p->srvprm, sizeof(SRVPRM));
    p->srcfilnam = slot;
    /* The payload alternates source and destination, while the block groups them: with 2 pairs,
       slots 0 and 1 hold the sources and slots 2 and 3 the destinations. */
    p->dstfilnam = slot + v[3];
    for (int32_t k = 0; k < v[3]; k++) {
      get_str(&in, &s, &sn);
      /* The copy has no terminator of its own. It relies on the zero-filled slot and on the first
         pass, which limited names to VXFCP_NAME - 1. */
      memcpy(p->srcfilnam[k], s, sn);
      get_str(&in, &s, &sn);
      memcpy(p->dstfilnam[k], s, sn);
    }
    slot += 2 * (size_t)v[3];
  }
  *out = c;
  return 0;
}
