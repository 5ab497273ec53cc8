/* Conditions of indexes: the calls that set, store and read them, the
 * conditional-index table compiled from a resource, its evaluation, and
 * the freeing of what a slot's cndx holds by its kind. */
#include <stdlib.h>
#include <string.h>

#include "internal/vxappx.h"
#include "internal/vxbytes.h"
#include "internal/vxlocal.h"
#include "vexel/vxappx.h"
#include "vexel/vxatrd.h"
#include "vexel/vxblock.h"
#include "vexel/vxcidx.h"
#include "vexel/vxcrun.h"
#include "vexel/vxcrunx.h"
#include "vexel/vxschema.h"

/* Takes the low byte first whatever the host's own order: bytes 2, 0 give 2. */
static uint16_t rd16(const unsigned char *p) { return (uint16_t)(p[0] | p[1] << 8); }

/* A callback filter: its text, with a 4-byte use count in front. */
static void release_callback(void *filter) {
  /* Steps back from the text to the count and frees the whole block when the last user leaves. A
     count of 2 is written back as 1, and the next release frees. The count goes through memcpy, so
     the block needs no particular alignment. */
  if (!filter) return;
  unsigned char *blk = (unsigned char *)filter - 4;
  int32_t count;
  memcpy(&count, blk, 4);
  if (count < 2) {
    free(blk);
    return;
  }
  count--;
  memcpy(blk, &count, 4);
}

/* Frees a condition by its kind. NULL and the -1 marker, which stands for "no conditions", own
   nothing and are skipped before the kind is looked at. */
VX_API void vxfreecidx(void *p, int32_t tfilter) {
  if (!p || p == (void *)-1) return;
  switch (tfilter) {
  case VXCNDX_TREE:
    ptDestroy(p);
    return;
  case VXCNDX_CALLBACK:
    release_callback(p);
    return;
  case VXCNDX_BLOCK:
    free(p);
    return;
  case VXCNDX_NONE:
    return;
  default: {
    CIFIL *t = p;
    int32_t n = (int32_t)t->cnumstat + t->cnumdynm;
    /* condstat and conddynm share one array. With no static conditions conddynm points at its
       start, so whichever is chosen here is the pointer to free. */
    CCOND **all = t->condstat ? t->condstat : t->conddynm;
    for (int32_t i = n - 1; all && i >= 0; i--) {
      CCOND *c = all[i];
      /* A table abandoned halfway through compiling still has NULL slots. */
      if (!c) continue;
      if (c->exptyp == 1) release_callback(c->cexpr);
      else if (c->exptyp != 5 && c->cexpr) ptDestroy(c->cexpr);
      free(c);
    }
    free(all);
    free(t);
  }
  }
}

/* Drops the slot's condition and leaves NULL, which makes vxlfcidxget load again; -1 would mean a
   known absence instead. */
VX_API void clearcndx(LOCLAUX *ap) {
  if (!ap) return;
  ap->relk = -1;
  if (ap->cndx != (void *)-1) vxfreecidx(ap->cndx, ap->tflt);
  ap->cndx = NULL;
}

VX_API void vxfcidxstk(void **pstk) {
  if (!pstk) return;
  free(*pstk);
  *pstk = NULL;
}

/* ---- condition calls ---- */

/* Bits of svxstat2 and amsk: a condition changed inside the transaction. */
#define CIDX_CHANGED 0x1
#define CIDX_SLOT 0x20000

/* Gives NULL for a missing state, a missing array or a number outside 0 to svx_mxfil - 1, so
   callers test the result, not the number. */
static LOCLAUX *aux_of(vxgvars *g, int32_t filno) {
  return g && g->shauxl && filno >= 0 && filno < g->svx_mxfil ? (LOCLAUX *)g->shauxl + filno : NULL;
}

/* Sends the condition through vexel first and touches local state only when that succeeded. A NULL
   expression counts as an empty one, which ends with flag 0, no condition. */
VX_API int16_t UPDCIDX(FILNO keyno, const char *condexpr) {
  const char *text = condexpr ? condexpr : "";
  int16_t err = vexel(293, keyno, (void *)text, NULL, NULL, NULL, 0);
  vxgvars *g = vxThrdGet();
  if (err || !g) return err;
  if (g->svxusrprf & 0x40) return 0;
  LONG datno = GETFIL(keyno, 4);
  if (datno == -1) return uerr(ierr(g->suerr_cod, keyno));
  LOCLAUX *ia = aux_of(g, keyno), *da = aux_of(g, datno);
  if (!ia || !da) return uerr(ierr(22, keyno));
  int32_t flag;
  if (ia->amsk & 0x20) {
    /* A temporary index keeps its condition here, compiled against its
     * data file; the old one goes only once the new one compiled. */
    void *tree = NULL;
    int32_t kind = VXCNDX_TREE;
    /* An empty text skips the parser and leaves tree NULL, so the old condition is freed and
       nothing replaces it. */
    if (*text && !testparse(datno, text, &tree, &kind))
      return uerr(ierr(g->suerr_cod ? g->suerr_cod : 597, keyno));
    if (ia->cndx != (void *)-1) vxfreecidx(ia->cndx, ia->tflt);
    ia->cndx = tree;
    ia->tflt = kind;
    flag = *text ? 32 : 0;
  } else {
    /* Permanent indexes keep their conditions in the data file's table, so that cached table goes
       and the next vxlfcidxget reads it anew. */
    if (da->cndx == (void *)-1) da->cndx = NULL;
    else clearcndx(da);
    if (((LOCLFILE *)g->shlocl)[datno].lfmod & 0x10) {
      /* Transaction-controlled: the end of the transaction drops the
       * caches again, since a rollback may undo the change. */
      g->svxstat2 |= CIDX_CHANGED;
      ia->amsk |= CIDX_SLOT;
      da->amsk |= CIDX_SLOT;
    }
    flag = *text ? 16 : 0;
  }
  if (vxsetnlkey(keyno, flag, g) < 0) return uerr(ierr(g->suerr_cod ? g->suerr_cod : 48, keyno));
  return 0;
}

/* After a successful store the data file's cached table is dropped, even a remembered "no
   conditions", so the next use compiles the new resource. */
VX_API int16_t PUTCRES(FILNO datno, void *idxcnd, VRLEN varlen) {
  VRLEN len = varlen;
  int16_t err = vexel(1407, datno, idxcnd, NULL, NULL, &len, 0);
  vxgvars *g = vxThrdGet();
  LOCLAUX *da = aux_of(g, datno);
  if (!err && da && !(g->svxusrprf & 0x40)) {
    if (da->cndx == (void *)-1) da->cndx = NULL;
    else clearcndx(da);
  }
  return err;
}

/* With bufsiz 0 or less no buffer is passed and just the length comes back. Failure also gives 0,
   so callers look at suerr_cod to tell why. */
static VRLEN get_res(int16_t fn, FILNO datno, VRLEN bufsiz, void *idxcnd) {
  LONG room = bufsiz;
  VRLEN len = 0;
  int16_t err = vexel(fn, datno, bufsiz > 0 ? idxcnd : NULL, &room, NULL, &len, 0);
  return err ? 0 : len;
}

VX_API VRLEN GETCRES(FILNO datno, VRLEN bufsiz, void *idxcnd) { return get_res(4024, datno, bufsiz, idxcnd); }
VX_API VRLEN GETCIDX(FILNO datno, VRLEN bufsiz, void *idxcnd) { return get_res(4025, datno, bufsiz, idxcnd); }

/* ---- byte order ---- */

int32_t vx_convert_cidx(void *block, int32_t len, int32_t mode) {
  unsigned char *p = block;
  if (!p || len < 4) return -1;
  int32_t n;
  /* The counts must be in rd16's order when they are read: mode 1 turns them before, mode 2 after. */
  if (mode == 1) revbyt(p, 2);
  n = (int32_t)rd16(p) + rd16(p + 2);
  if (mode == 2) revbyt(p, 2);
  /* Three entries need 4 + 24 = 28 bytes; a 12-byte block is refused before any entry is turned. */
  if (4 + 8 * (int64_t)n > len) {
    if (mode == 1 || mode == 2) revbyt(p, 2); /* left as it came */
    return -1;
  }
  for (int32_t i = 0; i < n; i++) {
    unsigned char *e = p + 4 + 8 * i;
    /* An entry is two 16-bit values, relative key and text length, then one 32-bit kind. The texts
       behind the entries are bytes and stay put. */
    revbyt(e, 2);
    revlng(e + 4, 1);
  }
  return 0;
}

/* ---- the table ---- */


VX_API CIFIL *vxinitcidx(FILNO datno, const void *idxcnd, int32_t reslen, const ConvMap *schema,
                         const unsigned char *names) {
  (void)datno;
  vxgvars *g = vxThrdGet();
  /* Cleared first, so a code found after the parse below comes from this call. */
  if (g) g->suerr_cod = 0;
  if (!idxcnd) return NULL;
  if (!schema || !names) {
    uerr(596);
    return NULL;
  }
  const unsigned char *p = idxcnd;
  /* Every count, entry and text is taken only inside the resource. */
  if (reslen < 4) {
    uerr(597);
    return NULL;
  }
  int32_t nstat = rd16(p), ndyn = rd16(p + 2), n = nstat + ndyn;
  if (4 + 8 * (int64_t)n > reslen) {
    uerr(597);
    return NULL;
  }
  CIFIL *t = calloc(1, sizeof *t);
  CCOND **all = n ? calloc((size_t)n, sizeof *all) : NULL;
  /* Either allocation may have succeeded alone; free takes the NULL one as well. */
  if (!t || (n && !all)) {
    free(t);
    free(all);
    uerr(435);
    return NULL;
  }
  t->cnumstat = (COUNT)nstat, t->cnumdynm = (COUNT)ndyn;
  t->condstat = nstat ? all : NULL;
  t->conddynm = ndyn ? all + nstat : NULL;
  /* Texts follow the last entry in entry order. Two conditions put the first text at 4 + 16 = 20;
     if it takes 8 bytes with its zero, the second starts at 28. */
  int32_t at = 4 + 8 * n;
  for (int32_t i = 0; i < n; i++) {
    const unsigned char *e = p + 4 + 8 * i;
    CCOND *c = calloc(1, sizeof *c);
    if (!c) {
      vxfreecidx(t, VXCNDX_TABLE);
      uerr(435);
      return NULL;
    }
    /* Stored before anything else can fail, so vxfreecidx reaches this condition on every error
       path below. */
    all[i] = c;
    c->relkey = (COUNT)rd16(e), c->explen = (COUNT)rd16(e + 2);
    c->exptyp = (LONG)vx_le32(e + 4);
    /* The cast keeps a length above 32767 from turning negative. The length counts the closing
       zero, so 0 is refused. */
    int32_t len = (uint16_t)c->explen;
    if (len < 1 || at + len > reslen || p[at + len - 1] != 0) {
      vxfreecidx(t, VXCNDX_TABLE);
      uerr(597);
      return NULL;
    }
    int32_t kind = 0;
    c->cexpr = cndxparse(schema, names, (const char *)p + at, len, &kind);
    if (!c->cexpr) {
      /* Read before the table is freed, so the parser's own code is reported; 597 stands in when
         it gave none. */
      int16_t why = g ? g->suerr_cod : 0;
      vxfreecidx(t, VXCNDX_TABLE);
      uerr(why ? why : 597);
      return NULL;
    }
    /* The parser's finding overrides the kind in the resource: a callback text stored with kind 0
       still becomes 1. */
    if (kind == 1) c->exptyp = 1;
    else cndxSetCondIdxFlag(c->cexpr);
    at += len;
  }
  return t;
}

/* Returns the evaluator's result, or -598 when there is no thread state, no matching condition, a
   callback filter or an evaluation error. Callers must test for -598 before using the result as
   true or false. */
VX_API int32_t vxevalcidx(void *pcifil, FILNO datno, COUNT relkey, const void *recptr,
                          const ConvMap *schema, int32_t fixlen, int32_t datlen) {
  (void)datno;
  vxgvars *g = vxThrdGet();
  if (!g) return -598;
  pTREE tree = NULL;
  /* With -105 pcifil is itself a single compiled tree, not a table. */
  if (relkey == -105) {
    tree = pcifil;
  } else {
    CIFIL *t = pcifil;
    CCOND **all = t ? (t->condstat ? t->condstat : t->conddynm) : NULL;
    /* The search covers the static conditions alone, and the first entry with the key wins. */
    for (int32_t i = 0; all && i < t->cnumstat; i++)
      if (all[i] && all[i]->relkey == relkey) {
        if (all[i]->exptyp) {
          /* Callback filters are the caller's to evaluate. */
          uerr(598);
          return -598;
        }
        tree = all[i]->cexpr;
        break;
      }
  }
  if (!tree) {
    uerr(598);
    return -598;
  }
  int32_t r = cndxeval(tree, recptr, schema, fixlen, datlen);
  if (g->scndxerr) {
    uerr(598);
    return -598;
  }
  return r;
}

/* ---- fetching and caching ---- */

static ConvMap *schema_of(FILNO datno, vxgvars *g) { return vxlfschget(datno, g); }
static unsigned char *names_of(FILNO datno, vxgvars *g) {
  (void)g;
  return vxgetnames(datno);
}

/* Returns 1 when the text compiles, 0 otherwise with suerr_cod set if there is a thread state.
   With ptree the caller owns the result and must free it by the kind in ptfilter; without it the
   tree is freed here and the call is a mere check. */
VX_API int32_t testparse(FILNO datno, const char *condexpr, void **ptree, int32_t *ptfilter) {
  vxgvars *g = vxThrdGet();
  unsigned char *names = names_of(datno, g);
  if (!names && g && g->suerr_cod) return 0;
  ConvMap *schema = schema_of(datno, g);
  int32_t kind = 0;
  size_t len = condexpr ? strlen(condexpr) : 0;
  /* The limit keeps len + 1, the length with its closing zero, inside int32_t. */
  pTREE t = condexpr && len < 0x7FFFFFFF ? cndxparse(schema, names, condexpr, (int32_t)len + 1, &kind) : NULL;
  free(names);
  if (ptfilter) *ptfilter = kind;
  if (!t) {
    if (g && !g->suerr_cod) g->suerr_cod = 597;
    return 0;
  }
  if (ptree) *ptree = t;
  else vxfreecidx(t, kind);
  return 1;
}

/* Asks for the size first, then reads into a buffer of that size. The caller owns the table; on
   NULL, suerr_cod may say why. */
VX_API CIFIL *vxigetcidx(FILNO datno) {
  vxgvars *g = vxThrdGet();
  VRLEN need = GETCRES(datno, 0, NULL);
  if (need <= 0 || need > (1 << 20)) return NULL;
  unsigned char *res = malloc((size_t)need);
  if (!res) {
    uerr(435);
    return NULL;
  }
  VRLEN got = GETCRES(datno, need, res);
  CIFIL *t = NULL;
  /* The second read may report another length than the first, so it is checked against the buffer
     again. */
  if (got > 0 && got <= need) {
    ConvMap *schema = schema_of(datno, g);
    unsigned char *names = names_of(datno, g);
    /* Missing names with an error pending skip the compile, because vxinitcidx would clear that
       code. Missing names without one go through and come back as 596. */
    if (names || !(g && g->suerr_cod)) t = vxinitcidx(datno, res, got, schema, names);
    free(names);
  }
  free(res);
  return t;
}

VX_API CIFIL *vxlfcidxget(FILNO datno, vxgvars *g) {
  LOCLAUX *ap = aux_of(g, datno);
  if (!ap) return NULL;
  /* The slot has three states: NULL is not loaded yet, -1 is known to have no conditions, anything
     else is the cached table. The table stays the slot's, so callers must not free it. */
  if (ap->cndx) return ap->cndx == (void *)-1 ? NULL : ap->cndx;
  CIFIL *t = vxigetcidx(datno);
  int16_t e = g->suerr_cod;
  if (!t && (e == 401 || e == 408)) {
    /* The file has no conditions: remembered, not an error. */
    ap->cndx = (void *)-1;
    g->suerr_cod = 0;
    return NULL;
  }
  /* After other failures t is NULL, so the slot stays unloaded and the next call tries again, with
     suerr_cod left for the caller. */
  ap->cndx = t;
  ap->tflt = VXCNDX_TABLE;
  if (t) vxclbkinit("", t, 2);
  return t;
}
