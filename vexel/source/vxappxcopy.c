/* File-copy and temporary-directory request handles: a handle holds the
 * request block and its operations (newest first); a run lays the
 * operations' blocks out oldest first and sends the one request. The two
 * families share the list and text code; only their blocks differ. */
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "internal/vxlocal.h"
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

/* The copy and temporary-directory requests are not packed by this client
 * yet: the extended call refuses their subcodes (454) before sending. */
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
