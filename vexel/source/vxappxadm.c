/* Users, options, control requests and server administration calls: thin
 * stubs that build their blocks and go through the dispatcher, and the
 * script call's block with its schema fields. */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "internal/vxbytes.h"
#include "internal/vxlocal.h"
#include "vexel/vxadm.h"
#include "vexel/vxappx.h"
#include "vexel/vxatrd.h"
#include "vexel/vxblock.h"

#define FN_VXKLUSR 8217
#define FN_IMPERSONATE 8881
#define FN_SETOPS 9864
#define FN_VXUSER 9897
#define FN_VXUSERX 9904
#define FN_VXSQLCTL 9901
#define FN_VXSRVCTL 9902
#define FN_SYSMON 11835
#define FN_SYSLOG 9807
#define FN_IOPERF 10450
#define FN_IOPERFX 10464
#define FN_TMPNAME 11461
#define FN_VXFLUSH 8221
#define FN_VXCHKPNT 8222
#define FN_LOKDMP 8310
#define FN_SETFNDVAL 9425
#define FN_TESTFUNC 8218
#define FN_RTSCRIPT 10211

VX_API int16_t vxklusr(int32_t task, const char *uid) {
  /* The user id travels as a 32-byte field: the caller's text may be
   * shorter. */
  char id[32] = {0};
  if (uid) strncpy(id, uid, sizeof id - 1);
  return vexel(FN_VXKLUSR, task, id, NULL, NULL, NULL, 0);
}

VX_API int16_t vxchgusr(void *bufptr) {
  (void)bufptr;
  return 454;
}

VX_API int32_t vxImpersonateTask(int32_t mode, int32_t taskid) {
  int32_t w = 0;
  int16_t e = vexel(FN_IMPERSONATE, taskid, NULL, &w, NULL, NULL, (int16_t)mode);
  return e && !w ? e : w;
}

VX_API int32_t SETOPS(int32_t ops, int32_t dat) {
  vxgvars *g = vxThrdGet();
  int32_t w = ops, d = dat;
  int16_t e = vexel(FN_SETOPS, 0, NULL, &w, NULL, &d, 0);
  if (e || !g) return w;
  if (ops & 8) {
    g->svxxvlen = dat;
  } else if (dat == 4) {
    g->svxxvlen = w;
    return w;
  }
  g->svxops = w;
  return w;
}

VX_API int32_t VXUSER(const char *command, void *bufptr, int32_t bufsiz) {
  int32_t w = 0, sz = bufsiz;
  if (!command) return 0;
  vexel(FN_VXUSER, 0, (void *)command, &w, bufptr, &sz, 0);
  return w;
}

VX_API int32_t VXUSERX(const char *ctl, const void *in, int32_t insiz, void *out, int32_t *poutsiz) {
  size_t L = ctl ? strlen(ctl) : 0;
  if (L > 0x7ffffff0) return 749;
  /* {input reference, control length, input size, control text and zero} */
  unsigned char *blk = calloc(1, 16 + L + 1);
  if (!blk) return 82;
  memcpy(blk, &in, sizeof in);
  vx_put_le32(blk + 8, (uint32_t)L);
  vx_put_le32(blk + 12, (uint32_t)insiz);
  if (L) memcpy(blk + 16, ctl, L);
  int32_t w = 0;
  int16_t e = vexel(FN_VXUSERX, 0, blk, &w, out, poutsiz, 0);
  free(blk);
  return e && !w ? e : w;
}

static int32_t control(int16_t fn, const char *in, void *out, int32_t outsiz) {
  int32_t w = 0, sz = outsiz;
  if (!in) return 0;
  vexel(fn, 0, (void *)in, &w, out, &sz, 0);
  return w;
}

VX_API int32_t VXSQLCTL(const void *ctl, int32_t ctlsiz, const char *in, int32_t insiz, void *out,
                        int32_t outsiz) {
  (void)ctl, (void)ctlsiz, (void)insiz;
  return control(FN_VXSQLCTL, in, out, outsiz);
}

VX_API int32_t VXSRVCTL(const void *ctl, int32_t ctlsiz, const char *in, int32_t insiz, void *out,
                        int32_t outsiz) {
  (void)ctl, (void)ctlsiz, (void)insiz;
  return control(FN_VXSRVCTL, in, out, outsiz);
}

VX_API int16_t SYSMON(int32_t mode, int32_t timeout, void *bufptr, int32_t bufsiz) {
  int32_t t = timeout, sz = bufsiz;
  return vexel(FN_SYSMON, mode, bufptr, &t, NULL, &sz, 0);
}

VX_API int16_t SYSLOG(int32_t evclass, int32_t event, const void *bufptr, int32_t bufsiz) {
  int32_t ev = event, sz = bufptr ? bufsiz : 0;
  return vexel(FN_SYSLOG, evclass, (void *)bufptr, &ev, NULL, &sz, 0);
}

VX_API int16_t IOPERFORMANCE(void *bufptr) { return vexel(FN_IOPERF, 0, bufptr, NULL, NULL, NULL, 0); }
VX_API int16_t IOPERFORMANCEX(void *bufptr) { return vexel(FN_IOPERFX, 0, bufptr, NULL, NULL, NULL, 0); }

VX_API int16_t TMPNAME(char *bufptr, int32_t bufsiz) {
  if (!bufptr || bufsiz < 1) return 540;
  if (!memchr(bufptr, 0, (size_t)bufsiz)) return 153; /* the text sent must end inside the buffer */
  int32_t sz = bufsiz;
  return vexel(FN_TMPNAME, 0, bufptr, NULL, NULL, &sz, 0);
}

VX_API int16_t VXFLUSH(int32_t filno) { return vexel(FN_VXFLUSH, filno, NULL, NULL, NULL, NULL, 0); }
VX_API int16_t VXCHKPNT(void) { return vexel(FN_VXCHKPNT, 0, NULL, NULL, NULL, NULL, 0); }

VX_API int16_t vxLOKDMP(int32_t refno, const char *dumpname, int32_t mode) {
  if (!dumpname) return 540;
  return vexel(FN_LOKDMP, refno, (void *)dumpname, NULL, NULL, NULL, (int16_t)mode);
}

VX_API int16_t setfndval(const void *bufptr, int32_t bufsiz) {
  int32_t sz = bufptr ? bufsiz : 0;
  return vexel(FN_SETFNDVAL, 0, (void *)bufptr, NULL, NULL, &sz, 0);
}

VX_API int16_t vxtestfunc(int32_t mode) { return vexel(FN_TESTFUNC, mode, NULL, NULL, NULL, NULL, 0); }

VX_API int32_t vxdidx(int32_t idx, char **names) {
  (void)idx, (void)names;
  vxSETHGH(0);
  vxgvars *g = vxThrdGet();
  if (g) g->suerr_cod = 454;
  return 0;
}

static size_t up8(size_t n) { return (n + 7) & ~(size_t)7; }

/* The script block with schema: a 32-byte head {block size, map length,
 * names length, values length + 8, 16 zero bytes}, the conversion map and
 * its blocks, the names, the values each at a multiple of 8, then the
 * script (and "|" and the output name). The values' slack of 8 bytes
 * lies between the values and the script. */
static int16_t schema_block(const DATOBJ *d, int32_t nflds, const char *script, const char *outname,
                            unsigned char **out) {
  vxgvars *g = vxThrdGet();
  int wide = g && (g->svxsrbytatr & 0x100);
  size_t bsz = wide ? 6 : 4, maplen = 16 + bsz * (size_t)nflds, names = 0, values = 0;
  for (int32_t i = 0; i < nflds; i++) {
    if (!wide && d[i].ftype > 256) return 1011;
    int32_t fl = dodaflen(d[i].ftype, d[i].flen);
    if (fl < 0) return (int16_t)-fl;
    names += (d[i].fsymb ? strlen(d[i].fsymb) : 0) + 1;
    values += up8((size_t)fl);
  }
  size_t data = 32 + maplen + names, at = up8(data);
  values += at - data;
  size_t slen = strlen(script), olen = outname ? strlen(outname) : 0;
  size_t total = 32 + maplen + names + values + 8 + slen + (outname ? 1 + olen : 0) + 1;
  if (total > 0x7fffffff) return 749;
  unsigned char *b = calloc(1, total);
  if (!b) return 82;
  vx_put_le32(b, (uint32_t)total);
  vx_put_le32(b + 4, (uint32_t)maplen);
  vx_put_le32(b + 8, (uint32_t)names);
  vx_put_le32(b + 12, (uint32_t)(values + 8));
  unsigned char *m = b + 32;
  m[0] = 2, m[1] = 1, m[2] = 0, m[3] = ' ';
  vx_put_le32(m + 4, (uint32_t)maplen);
  vx_put_le32(m + 8, (uint32_t)nflds);
  vx_put_le32(m + 12, (uint32_t)nflds);
  char *nm = (char *)b + 32 + maplen;
  for (int32_t i = 0; i < nflds; i++) {
    unsigned char *blk = m + 16 + bsz * (size_t)i;
    uint16_t fl = (uint16_t)dodaflen(d[i].ftype, d[i].flen);
    vx_put_le16(blk, fl);
    if (wide) vx_put_le16(blk + 2, d[i].ftype), blk[4] = 0;
    else blk[2] = (unsigned char)d[i].ftype, blk[3] = 0;
    size_t n = d[i].fsymb ? strlen(d[i].fsymb) : 0;
    if (n) memcpy(nm, d[i].fsymb, n);
    nm += n + 1;
    if (d[i].fadr && fl) memcpy(b + at, d[i].fadr, fl);
    at += up8(fl);
  }
  char *s = (char *)b + 32 + maplen + names + values + 8;
  memcpy(s, script, slen);
  if (outname) {
    s[slen] = '|';
    memcpy(s + slen + 1, outname, olen);
  }
  *out = b;
  return 0;
}

VX_API int16_t RTSCRIPT(const char *script, DATOBJ *extdoda, const char *outname, int32_t options,
                        char *errbuf, int32_t buflen, int32_t filmod) {
  if (!script) return 540;
  options &= ~0x70;
  int32_t nflds = 0;
  if (extdoda)
    while (nflds < 0x7fff && extdoda[nflds].fwhat != -1) nflds++;
  unsigned char *blk = NULL;
  int16_t e = 0;
  if (nflds) {
    /* Only a block with its head says how long it is: the flag for the
     * server goes with the head. */
    options += 16;
    e = schema_block(extdoda, nflds, script, outname, &blk);
  } else if (outname) {
    size_t n = strlen(script), o = strlen(outname);
    blk = malloc(n + o + 2);
    if (!blk) e = 82;
    else memcpy(blk, script, n), blk[n] = '|', memcpy(blk + n + 1, outname, o + 1);
  }
  if (e) return e;
  int32_t w = options, sz = buflen;
  e = vexel(FN_RTSCRIPT, 0, blk ? blk : (void *)script, &w, errbuf, &sz, (int16_t)filmod);
  free(blk);
  return e;
}
