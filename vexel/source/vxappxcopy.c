/* File-copy and temporary-directory request handles: a handle holds the
 * request block and its operations (newest first); a run lays the
 * operations' blocks out oldest first and sends the one request. The two
 * families share the list and text code; only their blocks differ. */
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "internal/vxappx.h"
#include "internal/vxbytes.h"
#include "internal/vxcopy.h"
#include "internal/vxlocal.h"
#include "vexel/vxatrd.h"
#include "vexel/vxcrt.h"
#include "vexel/vxncmo.h"
#include "vexel/vxext.h"
#include "vexel/vxfcp.h"

typedef struct entry {
  void *item; /* CPYPRM or TDRPRM, by kind */
  struct entry *next, *prev;
  int kind;
} entry;

enum { COPY, TDIR };

typedef struct handle {
  int kind;
  CPYFIL c;
  TMPDIR t;
  entry *head;
} handle;

/* The fields both request blocks have. */
static int32_t *count_of(handle *h) { return h->kind == COPY ? &h->c.ncpyprm : &h->t.ntdrprm; }
static char *errbuf_of(handle *h) { return h->kind == COPY ? h->c.errbuf : h->t.errbuf; }
static int32_t errsize_of(handle *h) { return h->kind == COPY ? h->c.errbufsiz : h->t.errbufsiz; }

/* A text into the caller's error buffer, cut to its size (only when one
 * is set with a size above 0). */
static void say(handle *h, const char *fmt, ...) {
  char *b = h ? errbuf_of(h) : NULL;
  int32_t n = h ? errsize_of(h) : 0;
  if (!b || n <= 0) return;
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(b, (size_t)n, fmt, ap);
  va_end(ap);
}

/* The operation's block and its handle; null when either is missing. */
static handle *owner(entry *e, int kind) {
  if (!e || e->kind != kind || !e->item) return NULL;
  handle *h = kind == COPY ? ((CPYPRM *)e->item)->fcphnd : ((TDRPRM *)e->item)->tdrhnd;
  return h && h->kind == kind ? h : NULL;
}

static void free_item(void *item, int kind) {
  if (!item) return;
  if (kind == COPY) free(((CPYPRM *)item)->srcfilnam);
  else free(((TDRPRM *)item)->dirnam);
  free(item);
}

static int32_t allocate(void **phnd, int kind) {
  if (!phnd) return 540;
  handle *h = calloc(1, sizeof *h);
  *phnd = h;
  if (!h) return 82;
  h->kind = kind;
  h->c.versn = 1, h->t.versn = 1;
  return 0;
}

static int32_t release(void *hnd, int kind) {
  handle *h = hnd;
  if (!h || h->kind != kind) return 540;
  for (entry *e = h->head, *n; e; e = n) {
    n = e->next;
    free_item(e->item, kind);
    free(e);
  }
  free(h);
  return 0;
}

static int32_t add(void *hnd, void **popr, int kind) {
  handle *h = hnd;
  if (!h || h->kind != kind || !popr) return 540;
  size_t isz = kind == COPY ? sizeof(CPYPRM) : sizeof(TDRPRM);
  entry *e = calloc(1, sizeof *e);
  void *item = e ? calloc(1, isz) : NULL;
  if (!item) {
    say(h, kind == COPY ? "vxfcpAddFileCopyOperation: Unable to allocate %d bytes of memory for file copy operation."
                        : "vxtdrAddTempDirOperation: Unable to allocate %d bytes of memory for temporary directory operation.",
        (int)(e ? isz : sizeof *e));
    free(e);
    *popr = NULL;
    return 82;
  }
  if (kind == COPY) ((CPYPRM *)item)->versn = 1, ((CPYPRM *)item)->fcphnd = h;
  else ((TDRPRM *)item)->versn = 1, ((TDRPRM *)item)->tdrhnd = h;
  e->item = item;
  e->kind = kind;
  e->next = h->head;
  if (h->head) h->head->prev = e;
  h->head = e;
  (*count_of(h))++;
  *popr = e;
  return 0;
}

static int32_t remove_op(void *opr, int kind) {
  entry *e = opr;
  handle *h = owner(e, kind);
  if (!h) return 540;
  if (e->prev) e->prev->next = e->next;
  else h->head = e->next;
  if (e->next) e->next->prev = e->prev;
  (*count_of(h))--;
  free_item(e->item, kind);
  free(e);
  return 0;
}

static int32_t set_errbuf(void *hnd, char *buf, int32_t size, int kind) {
  handle *h = hnd;
  if (!h || h->kind != kind) return 540;
  if (size < 0) return 634;
  if (kind == COPY) h->c.errbuf = buf, h->c.errbufsiz = size;
  else h->t.errbuf = buf, h->t.errbufsiz = size;
  return 0;
}

static char *get_errbuf(void *hnd, int32_t *perr, int kind) {
  handle *h = hnd;
  if (!h || h->kind != kind) {
    if (perr) *perr = 540;
    return NULL;
  }
  if (perr) *perr = 0;
  return errbuf_of(h);
}

/* Copies n names of each list into one block owned by the operation. */
static int32_t set_names(entry *e, int kind, int32_t n, char (*a)[VXFCP_NAME], char (*b)[VXFCP_NAME]) {
  handle *h = owner(e, kind);
  if (!h) return 540;
  if (n > 0 && (!a || (kind == COPY && !b))) {
    if (kind == COPY)
      say(h, "vxfcpSetCopyFilenames: The %s pointer is NULL.",
          !a ? "source file name list" : "destination file name list");
    else
      say(h, "vxtdrSetTempDirNames: The temporary directory names pointer is NULL.");
    return 540;
  }
  CPYPRM *cp = kind == COPY ? e->item : NULL;
  TDRPRM *tp = kind == TDIR ? e->item : NULL;
  if (cp) free(cp->srcfilnam), cp->srcfilnam = cp->dstfilnam = NULL, cp->filnamcnt = 0;
  else free(tp->dirnam), tp->dirnam = NULL, tp->dirnamcnt = 0;
  if (n <= 0) return 0;
  size_t lists = kind == COPY ? 2 : 1;
  if ((size_t)n > (size_t)0x7fffffff / (VXFCP_NAME * lists)) {
    say(h, kind == COPY ? "vxfcpSetCopyFilenames: Could not allocate %d bytes of memory for file name list."
                        : "vxtdrSetTempDirNames: Could not allocate %d bytes of memory for temporary directory name list.",
        0x7fffffff);
    return 82;
  }
  size_t bytes = (size_t)n * VXFCP_NAME * lists;
  char (*blk)[VXFCP_NAME] = malloc(bytes);
  if (!blk) {
    say(h, kind == COPY ? "vxfcpSetCopyFilenames: Could not allocate %d bytes of memory for file name list."
                        : "vxtdrSetTempDirNames: Could not allocate %d bytes of memory for temporary directory name list.",
        (int)bytes);
    return 82;
  }
  memcpy(blk, a, (size_t)n * VXFCP_NAME);
  if (cp) {
    memcpy(blk + n, b, (size_t)n * VXFCP_NAME);
    cp->srcfilnam = blk, cp->dstfilnam = blk + n, cp->filnamcnt = n;
  } else {
    tp->dirnam = blk, tp->dirnamcnt = n;
  }
  return 0;
}

static int32_t run(void *hnd, int kind) {
  handle *h = hnd;
  if (!h || h->kind != kind) return 540;
  int32_t n = *count_of(h);
  if (n <= 0) {
    say(h, kind == COPY ? "vxfcpCopyFile: The file copy parameter count is %s."
                        : "vxtdrTempDir: The temporary directory parameter count is %s.",
        n == 0 ? "zero" : "negative");
    return 749;
  }
  void *one = h->head ? h->head->item : NULL;
  void **arr = &one;
  if (n > 1) {
    arr = malloc((size_t)n * sizeof *arr);
    if (!arr) {
      say(h, kind == COPY ? "vxfcpCopyFile: Could not allocate %d bytes of memory for file copy parameter blocks."
                          : "vxtdrTempDir: Could not allocate %d bytes of memory for temporary directory parameter blocks.",
          (int)((size_t)n * sizeof *arr));
      return 82;
    }
    /* the list is newest first: the blocks go oldest first */
    int32_t i = n;
    for (entry *e = h->head; e && i > 0; e = e->next) arr[--i] = e->item;
    if (i != 0) {
      free(arr);
      return 540;
    }
  }
  int32_t r;
  if (kind == COPY) {
    h->c.pcpyprm = (CPYPRM **)arr;
    r = vxCopyFile(&h->c);
    h->c.pcpyprm = NULL;
  } else {
    h->t.ptdrprm = (TDRPRM **)arr;
    r = vxTempDir(&h->t);
    h->t.ptdrprm = NULL;
  }
  if (arr != &one) free(arr);
  return r;
}

/* ---- file copy ---------------------------------------------------------------- */

VX_API int32_t vxfcpAllocateHandle(FCPHND *phnd) { return allocate(phnd, COPY); }
VX_API int32_t vxfcpFreeHandle(FCPHND hnd) { return release(hnd, COPY); }
VX_API int32_t vxfcpAddFileCopyOperation(FCPHND hnd, FCPOPR *popr) { return add(hnd, popr, COPY); }
VX_API int32_t vxfcpRemoveFileCopyOperation(FCPOPR opr) { return remove_op(opr, COPY); }
VX_API int32_t vxfcpSetErrorBuffer(FCPHND hnd, char *errbuf, int32_t errbufsiz) {
  return set_errbuf(hnd, errbuf, errbufsiz, COPY);
}
VX_API char *vxfcpGetErrorBuffer(FCPHND hnd, int32_t *perr) { return get_errbuf(hnd, perr, COPY); }
VX_API int32_t vxfcpSetCallback(FCPHND hnd, pCPYFNC cb, void *usrdata) {
  handle *h = hnd;
  if (!h || h->kind != COPY) return 540;
  h->c.pcpyfnc = cb, h->c.pusrdata = usrdata;
  return 0;
}
VX_API int32_t vxfcpSetCopyOptions(FCPOPR opr, int32_t options) {
  if (!owner(opr, COPY)) return 540;
  ((CPYPRM *)((entry *)opr)->item)->cpoptions = options;
  return 0;
}
VX_API int32_t vxfcpSetCopyFilenames(FCPOPR opr, int32_t totnames, char (*src)[VXFCP_NAME],
                                     char (*dst)[VXFCP_NAME]) {
  return set_names(opr, COPY, totnames, src, dst);
}
VX_API int32_t vxfcpSetCopyFilePassword(FCPOPR opr, const char *password) {
  if (!owner(opr, COPY)) return 540;
  CPYPRM *p = ((entry *)opr)->item;
  memset(p->fileword, 0, sizeof p->fileword);
  if (password) strncpy(p->fileword, password, sizeof p->fileword - 1);
  return 0;
}

static void put_text(char *to, size_t room, const char *from) {
  memset(to, 0, room);
  if (from) strncpy(to, from, room - 1);
}

VX_API int32_t vxfcpSetServerParameters(FCPOPR opr, const char *userid, const char *userword,
                                        const char *servname) {
  if (!owner(opr, COPY)) return 540;
  SRVPRM *s = &((CPYPRM *)((entry *)opr)->item)->srvprm;
  s->versn = 1;
  put_text(s->userid, sizeof s->userid, userid);
  put_text(s->userword, sizeof s->userword, userword);
  put_text(s->servname, sizeof s->servname, servname);
  return 0;
}
VX_API int32_t vxfcpCopyFile(FCPHND hnd) { return run(hnd, COPY); }

/* ---- temporary directories ------------------------------------------------------ */

VX_API int32_t vxtdrAllocateHandle(TDRHND *phnd) { return allocate(phnd, TDIR); }
VX_API int32_t vxtdrFreeHandle(TDRHND hnd) { return release(hnd, TDIR); }
VX_API int32_t vxtdrAddTempDirOperation(TDRHND hnd, TDROPR *popr) { return add(hnd, popr, TDIR); }
VX_API int32_t vxtdrRemoveTempDirOperation(TDROPR opr) { return remove_op(opr, TDIR); }
VX_API int32_t vxtdrSetErrorBuffer(TDRHND hnd, char *errbuf, int32_t errbufsiz) {
  return set_errbuf(hnd, errbuf, errbufsiz, TDIR);
}
VX_API char *vxtdrGetErrorBuffer(TDRHND hnd, int32_t *perr) { return get_errbuf(hnd, perr, TDIR); }
VX_API int32_t vxtdrSetCallback(TDRHND hnd, pTDRFNC cb, void *usrdata) {
  handle *h = hnd;
  if (!h || h->kind != TDIR) return 540;
  h->t.ptdrfnc = cb, h->t.pusrdata = usrdata;
  return 0;
}
VX_API int32_t vxtdrSetTempDirOptions(TDROPR opr, int32_t options) {
  if (!owner(opr, TDIR)) return 540;
  ((TDRPRM *)((entry *)opr)->item)->tdroptions = options;
  return 0;
}
VX_API int32_t vxtdrSetTempDirNames(TDROPR opr, int32_t totnames, char (*names)[VXFCP_NAME]) {
  return set_names(opr, TDIR, totnames, names, NULL);
}
VX_API int32_t vxtdrTempDir(TDRHND hnd) { return run(hnd, TDIR); }

/* ---- the requests ------------------------------------------------------------------ */

VX_API int32_t vxCopyFile(CPYFIL *pcpyfil) {
  if (!pcpyfil) return 540;
  sepblk b = {0, 0, 0, 0};
  return vxSEPLNG(57, &b, pcpyfil, pcpyfil);
}

VX_API int32_t vxTempDir(TMPDIR *ptmpdir) {
  if (!ptmpdir) return 540;
  sepblk b = {0, 0, 0, 0};
  return vxSEPLNG(66, &b, ptmpdir, ptmpdir);
}

/* The truncate request block as it lies in memory (the layout of
 * vxTruncateFileRequest_t). */
typedef struct trunc_req {
  int16_t structVersion, pad;
  char *filename, *fileword;
} trunc_req;

VX_API int32_t vxTruncateFile(const char *filename, const char *fileword) {
  if (!filename) return 540;
  trunc_req r = {1, 0, (char *)filename, (char *)fileword};
  sepblk b = {0, 0, 0, 0};
  return vxSEPLNG(85, &b, &r, NULL);
}

/* ---- packing ------------------------------------------------------------------------ */

/* A text into a request block's error buffer, cut to its size. */
static void tell(char *buf, int32_t size, const char *fmt, ...) {
  if (!buf || size <= 0) return;
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf, (size_t)size, fmt, ap);
  va_end(ap);
}

static void put32(unsigned char *p, int32_t v, int32_t flip) {
  uint32_t u = (uint32_t)v;
  vx_put_le32(p, flip ? __builtin_bswap32(u) : u);
}

/* A 255-byte name slot's text (ended by its zero or by the slot). */
static size_t slot_len(const char *slot) { return strnlen(slot, VXFCP_NAME); }

static void emit(unsigned char **at, const char *t, size_t n) {
  memcpy(*at, t, n);
  (*at)[n] = 0;
  *at += n + 1;
}

/* The plain block enciphered (mode 1) into a new block; the plain one is
 * wiped and freed whatever happens. */
static int32_t encipher(unsigned char *plain, size_t n, char **poutbuf, int32_t *poutlen) {
  vxgvars *g = vxThrdGet();
  char *out = NULL;
  int32_t olen = 0;
  int16_t e = g ? encmsgbuf((const char *)plain, 1, (int32_t)n, &out, &olen, g) : 516;
  vx_wipe(plain, n);
  free(plain);
  if (e) return e;
  *poutbuf = out, *poutlen = olen;
  return 0;
}

VX_API int32_t cptcpyfil(CPYFIL *c, int32_t flip, char **poutbuf, int32_t *poutlen) {
  if (!c) return 540;
  char *eb = c->errbuf;
  int32_t es = c->errbufsiz;
  const char *null = !poutbuf ? "output buffer" : !poutlen ? "message length"
                     : !c->pcpyprm ? "file copy parameter block" : NULL;
  if (null) {
    tell(eb, es, "cptcpyfil: The %s pointer is NULL.", null);
    return 540;
  }
  if (c->ncpyprm <= 0) {
    tell(eb, es, "cptcpyfil: The file copy parameter block count must be greater than zero, but it is %s.",
         c->ncpyprm < 0 ? "negative" : "zero");
    return 749;
  }
  if (c->versn != 1) {
    tell(eb, es, "cptcpyfil: Unsupported file copy structure version (%d).", (int)c->versn);
    return 43;
  }
  size_t total = 13;
  for (int32_t i = 0; i < c->ncpyprm; i++) {
    CPYPRM *p = c->pcpyprm[i];
    if (!p) {
      tell(eb, es, "cptcpyfil: The %s pointer is NULL.", "file copy parameter block");
      return 540;
    }
    if ((p->cpoptions & vxCFtoDir) && (p->cpoptions & vxCFtoName)) {
      tell(eb, es, "cptcpyfil: Invalid cpoptions value in parameter block #%d: vxCFtoDir and vxCFtoName are mutually exclusive.",
           (int)i);
      return 749;
    }
    if ((p->cpoptions & vxCFtoDir) && p->filnamcnt != 1) {
      tell(eb, es, "cptcpyfil: The copy to directory (vxCFtoDir) option requires one source and one destination filename.");
      return 749;
    }
    if (p->filnamcnt < 0 || (p->filnamcnt > 0 && (!p->srcfilnam || !p->dstfilnam))) {
      tell(eb, es, "cptcpyfil: NULL source or destination file name in parameter block #%d.", (int)i);
      return 540;
    }
    total += 16 + strnlen(p->fileword, sizeof p->fileword - 1) + 1;
    if (p->cpoptions & vxCFsrvprm) total += sizeof(SRVPRM);
    for (int32_t k = 0; k < p->filnamcnt; k++)
      total += slot_len(p->srcfilnam[k]) + 1 + slot_len(p->dstfilnam[k]) + 1;
    if (total > 0x7fff0000) {
      tell(eb, es, "cptcpyfil: Could not allocate %d bytes of memory for file copy data buffer.", 0x7fffffff);
      return 82;
    }
  }
  unsigned char *b = mballc(1, total), *at = b;
  if (!b) {
    tell(eb, es, "cptcpyfil: Could not allocate %d bytes of memory for file copy data buffer.", (int)total);
    return 82;
  }
  put32(at, c->versn, flip), put32(at + 4, c->ncpyprm, flip), put32(at + 8, c->errbufsiz, flip);
  at[12] = c->pcpyfnc ? 1 : 0;
  at += 13;
  for (int32_t i = 0; i < c->ncpyprm; i++) {
    CPYPRM *p = c->pcpyprm[i];
    put32(at, p->versn, flip), put32(at + 4, p->cpoptions, flip);
    put32(at + 8, p->fboptions, flip), put32(at + 12, p->filnamcnt, flip);
    at += 16;
    emit(&at, p->fileword, strnlen(p->fileword, sizeof p->fileword - 1));
    if (p->cpoptions & vxCFsrvprm) {
      memcpy(at, &p->srvprm, sizeof(SRVPRM));
      at += sizeof(SRVPRM);
    }
    for (int32_t k = 0; k < p->filnamcnt; k++) {
      emit(&at, p->srcfilnam[k], slot_len(p->srcfilnam[k]));
      emit(&at, p->dstfilnam[k], slot_len(p->dstfilnam[k]));
    }
  }
  int32_t e = encipher(b, total, poutbuf, poutlen);
  if (e) tell(eb, es, "cptcpyfil: Could not encrypt the file copy data.");
  return e;
}

VX_API int32_t cpt_vxTruncateFile(const struct vxTruncateFileRequest_t *preq, int32_t flip, char **poutbuf,
                                  int32_t *poutlen) {
  const trunc_req *r = (const trunc_req *)preq;
  if (!r || !r->filename || !poutbuf || !poutlen) return 540;
  if (r->structVersion != 1) return 43;
  size_t nl = strlen(r->filename), wl = r->fileword ? strlen(r->fileword) : 0;
  if (nl > 0x10000 || wl > 0x10000) return 749;
  size_t total = 16 + nl + 1 + wl + 1;
  unsigned char *b = mballc(1, total), *at = b + 16;
  if (!b) return 82;
  uint16_t v = (uint16_t)r->structVersion;
  vx_put_le16(b, flip ? (uint16_t)(v << 8 | v >> 8) : v);
  emit(&at, r->filename, nl);
  emit(&at, r->fileword ? r->fileword : "", wl);
  return encipher(b, total, poutbuf, poutlen);
}

int32_t cpttmpdir(TMPDIR *t, int32_t flip, char **poutbuf, int32_t *poutlen) {
  if (!t) return 540;
  char *eb = t->errbuf;
  int32_t es = t->errbufsiz;
  if (!poutbuf || !poutlen || t->ntdrprm == 0 || !t->ptdrprm) {
    tell(eb, es, "cpttmpdir: The %s pointer is NULL.", "temporary directory parameter block");
    return 540;
  }
  if (t->ntdrprm < 0) {
    tell(eb, es, "cpttmpdir: The temporary directory parameter block count must be greater than zero, but it is %s.",
         "negative");
    return 749;
  }
  if (t->versn != 1) {
    tell(eb, es, "cpttmpdir: Unsupported temporary directory structure version (%d).", (int)t->versn);
    return 43;
  }
  size_t total = 13;
  for (int32_t i = 0; i < t->ntdrprm; i++) {
    TDRPRM *p = t->ptdrprm[i];
    int32_t o = p ? p->tdroptions : 0;
    if ((o & vxTDRcreate) && (o & vxTDRdelete)) {
      tell(eb, es, "cpttmpdir: Invalid tdroptions value in parameter block #%d: vxTDRcreate and vxTDRdelete are mutually exclusive.",
           (int)i + 1);
      return 749;
    }
    if ((o & vxTDRcreate) && (o & vxTDRdelRecurs)) {
      tell(eb, es, "cpttmpdir: Invalid tdroptions value in parameter block #%d: vxTDRcreate and vxTDRdelRecurs are mutually exclusive.",
           (int)i + 1);
      return 749;
    }
    if (!p || p->dirnamcnt <= 0 || !p->dirnam) {
      tell(eb, es, "cpttmpdir: Missing directory name list in parameter block #%d.", (int)i + 1);
      return 540;
    }
    if (p->dirnamcnt > (0x7fff0000 - (int64_t)total) / (VXFCP_NAME + 12)) {
      tell(eb, es, "cpttmpdir: Could not allocate %d bytes of memory for temporary directory data buffer.",
           0x7fffffff);
      return 82;
    }
    total += 12 + (size_t)VXFCP_NAME * (size_t)p->dirnamcnt;
  }
  unsigned char *b = mballc(1, total), *at = b;
  if (!b) {
    tell(eb, es, "cpttmpdir: Could not allocate %d bytes of memory for temporary directory data buffer.",
         (int)total);
    return 82;
  }
  put32(at, t->versn, flip), put32(at + 4, t->ntdrprm, flip), put32(at + 8, t->errbufsiz, flip);
  at[12] = t->ptdrfnc ? 1 : 0;
  at += 13;
  for (int32_t i = 0; i < t->ntdrprm; i++) {
    TDRPRM *p = t->ptdrprm[i];
    put32(at, p->versn, flip), put32(at + 4, p->tdroptions, flip), put32(at + 8, p->dirnamcnt, flip);
    at += 12;
    for (int32_t k = 0; k < p->dirnamcnt; k++) emit(&at, p->dirnam[k], strnlen(p->dirnam[k], VXFCP_NAME - 1));
  }
  /* the scratch is as large as the slots; the texts may be shorter */
  *poutbuf = (char *)b, *poutlen = (int32_t)(at - b);
  return 0;
}

/* ---- the dispatcher's side ---------------------------------------------------------- */

int16_t vx_copy_pack(vxgvars *g, reqpb *pb, void *ptr1, vxpieces *pc) {
  int32_t flip = vx_order_differs(g);
  char *out = NULL;
  int32_t len = 0, e;
  switch (pb->pbmd) {
  case 57: e = cptcpyfil(ptr1, flip, &out, &len); break;
  case 66: e = cpttmpdir(ptr1, flip, &out, &len); break;
  case 85: e = cpt_vxTruncateFile((const struct vxTruncateFileRequest_t *)ptr1, flip, &out, &len); break;
  default: return 454;
  }
  if (e) return (int16_t)e;
  pc->scratch = out;
  pc->ref[0] = (unsigned char *)out, pc->len[0] = len;
  pb->pbsz = len;
  return 0;
}

int16_t vx_copy_prepare(vxgvars *g, int16_t sub, void *blk, void **pout, int32_t *pbol) {
  *pbol = 0, *pout = NULL;
  if (!blk) return 540;
  /* both blocks start with the version, the count and the buffer size,
   * and carry the callback and the error buffer at the same places */
  int32_t versn, size;
  char *eb;
  if (sub == 57) {
    CPYFIL *c = blk;
    versn = c->versn, size = c->errbufsiz, eb = c->errbuf;
    if (versn == 1) g->scpfprgcbfnc = (void *)c->pcpyfnc;
  } else {
    TMPDIR *t = blk;
    versn = t->versn, size = t->errbufsiz, eb = t->errbuf;
    if (versn == 1) g->stdrprgcbfnc = (void *)t->ptdrfnc;
  }
  if (versn != 1) return 0;
  if (size < 0) return 634;
  if (eb && size > 0) eb[0] = 0;
  /* Progress texts and the final message are read from the buffer (and
   * the message then cut to the caller's size): the room is what the
   * buffer has left. */
  *pbol = g->svxusrlen - g->svxoutoff - 1;
  if (*pbol < 0) *pbol = 0;
  return 0;
}

/* The message of a progress reply, a terminated copy of what arrived. */
static char *reply_text(vxgvars *g, const rsppb *rb) {
  lqmsg *q = g->svxlqmsg;
  int32_t room = q ? q->lsize - g->svxoutoff : 0;
  int32_t got = q ? q->lmlen[3] : 0; /* the reply data rcvblk read */
  int32_t n = rb->qbsz < got ? rb->qbsz : got;
  if (n > room) n = room;
  if (n < 0) n = 0;
  char *t = malloc((size_t)n + 1);
  if (!t) return NULL;
  if (n) memcpy(t, (const char *)g->svxusrbuf + g->svxoutoff, (size_t)n);
  t[n] = 0;
  return t;
}

int16_t vx_copy_stream(vxgvars *g, SrvrGbls *G, reqpb *pb, rsppb *rb, void *blk, int16_t sub) {
  int16_t err = 0;
  while (!rb->qber && rb->qbrv == 1) {
    int32_t r = 0;
    char *text = reply_text(g, rb);
    int16_t val = (int16_t)(rb->qblg & 0xFFFF);
    uint8_t op = (uint8_t)((uint32_t)rb->qblg >> 16);
    if (sub == 57 && g->scpfprgcbfnc) {
      CPYSTT st = {blk, text, val, op};
      r = ((pCPYFNC)g->scpfprgcbfnc)(&st);
    } else if (sub == 66 && g->stdrprgcbfnc) {
      TMPDSTT st = {blk, text, val, op};
      r = ((pTDRFNC)g->stdrprgcbfnc)(&st);
    }
    free(text);
    /* the server decides: a stop only travels to it */
    pb->pblg = r ? 1015 : 0;
    pb->pbsz = 0;
    err = sndblk(G, pb, NULL, pb->pbmd, g);
    if (!err) err = rcvblk(G, pb->pbfn, rb, pb, NULL, NULL, g);
    if (err) break;
  }
  /* the final reply's message, cut to the caller's buffer */
  char *eb = sub == 57 ? ((CPYFIL *)blk)->errbuf : ((TMPDIR *)blk)->errbuf;
  int32_t es = sub == 57 ? ((CPYFIL *)blk)->errbufsiz : ((TMPDIR *)blk)->errbufsiz;
  if (!err && eb && es > 0) {
    char *text = reply_text(g, rb);
    if (text) snprintf(eb, (size_t)es, "%s", text);
    free(text);
  }
  return err;
}
