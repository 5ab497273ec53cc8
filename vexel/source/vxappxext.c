/* Extended engine calls: vxSEPLNG and its services, and what the
 * dispatcher does for the extended call (its input by subcode, its output
 * length, the checks before sending and the handling after the reply). */
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "internal/vxappx.h"
#include "internal/vxbytes.h"
#include "internal/vxcluster.h"
#include "internal/vxcopy.h"
#include "internal/vxext.h"
#include "internal/vxxcall.h"
#include "internal/vxlocal.h"
#include "internal/vxsvc.h"
#include "vexel/vxappx.h"
#include "vexel/vxatrd.h"
#include "vexel/vxbatch.h"
#include "vexel/vxblock.h"
#include "vexel/vxcrt.h"
#include "vexel/vxext.h"
#include "vexel/vxfile.h"
#include "vexel/vxifil.h"
#include "vexel/vxncmo.h"
#include "vexel/vxnpip.h"
#include "vexel/vxnum.h"
#include "vexel/vxrplpay.h"
#include "vexel/vxschema.h"
#include "vexel/vxsegm.h"
#include "vexel/vxunic.h"

_Static_assert(sizeof(sepblk) == 16, "extended-call block");
_Static_assert(sizeof(vxseqattr) == 72 && offsetof(vxseqattr, seqtyp) == 32 &&
                   offsetof(vxseqattr, seqnam) == 34,
               "sequence attributes");
_Static_assert(sizeof(lockid) == 68, "lock list entry");
_Static_assert(offsetof(vxVFYIDX, vfyflg) == 12 && offsetof(vxVFYIDX, msgcb) == 16 &&
                   offsetof(vxVFYIDX, prgcb) == 16 + sizeof(void *),
               "verification block");

#define FN_SEPLNG 9899

static int16_t vx_ext_pack_stfields(vxgvars *g, int16_t sub, const void *defs, vxpieces *pc);

/* ---- the call --------------------------------------------------------- */

VX_API int32_t vxSEPLNG(int16_t func, sepblk *pgen, void *datin, void *datout) {
  if (!pgen) return 540;
  vxSETHGH(pgen->hghwrd);
  int16_t err = vexel(FN_SEPLNG, pgen->filno, datin, &pgen->longval, datout, &pgen->sizeval, func);
  if (!err) return pgen->longval;
  switch (func) {
  case 1: case 2: case 3: case 6: case 7: case 12: case 17: case 18:
    return -err;
  case 8: case 53: case 56:
    return -1;
  case 22: case 40: case 43: case 46: case 47:
    return 0;
  case 75:
    return pgen->longval;
  default:
    return err;
  }
}

static int32_t sep(int16_t func, int32_t filno, int32_t longval, int32_t sizeval, int32_t hghwrd,
                   void *in, void *out, sepblk *back) {
  sepblk b = {hghwrd, longval, sizeval, filno};
  int32_t r = vxSEPLNG(func, &b, in, out);
  if (back) *back = b;
  return r;
}

static int32_t text_len(const char *s) { return s ? (int32_t)strlen(s) + 1 : 0; }

/* ---- system queues ------------------------------------------------------ */

VX_API int32_t vxSysQueueOpen(const char *qname, int32_t qmode) {
  return sep(12, qmode, 0, text_len(qname), 0, (void *)qname, NULL, NULL);
}
VX_API int32_t vxSysQueueClose(int32_t qhandle) { return sep(13, 0, 0, 0, qhandle, NULL, NULL, NULL); }
VX_API int32_t vxSysQueueWrite(int32_t qhandle, void *buffer, int32_t buflen) {
  return sep(14, 0, 0, buflen, qhandle, buffer, NULL, NULL);
}
VX_API int32_t vxSysQueueLIFOWrite(int32_t qhandle, void *buffer, int32_t buflen) {
  return sep(15, 0, 0, buflen, qhandle, buffer, NULL, NULL);
}
VX_API int32_t vxSysQueueRead(int32_t qhandle, void *buffer, int32_t buflen, int32_t timeout) {
  return sep(16, 0, timeout, buflen, qhandle, NULL, buffer, NULL);
}
VX_API int32_t vxSysQueueMlen(int32_t qhandle, int32_t timeout) {
  return sep(17, 0, timeout, 0, qhandle, NULL, NULL, NULL);
}
VX_API int32_t vxSysQueueCount(int32_t qhandle) { return sep(18, 0, 0, 0, qhandle, NULL, NULL, NULL); }

/* ---- sequences (subcode 44, the operation in the file number) ------------ */

VX_API int32_t vxCreateSequence(vxseqattr *pseqattr) {
  if (!pseqattr) return 540;
  return sep(44, 1, 0, 0, 0, pseqattr, NULL, NULL);
}
VX_API int32_t vxDeleteSequence(const char *seqnam) {
  if (!seqnam) return 540;
  return sep(44, 2, 0, 0, 0, (void *)seqnam, NULL, NULL);
}
VX_API int32_t vxOpenSequence(const char *seqnam, int32_t *pseqhnd) {
  if (!seqnam || !pseqhnd) return 540;
  sepblk b;
  int32_t r = sep(44, 3, 0, 0, 0, (void *)seqnam, NULL, &b);
  vxgvars *g = vxThrdGet();
  if (g && !g->suerr_cod) *pseqhnd = b.sizeval;
  return r;
}
VX_API int32_t vxCloseSequence(int32_t seqhnd) {
  unsigned char h[4];
  vx_put_le32(h, (uint32_t)seqhnd);
  return sep(44, 4, 0, 0, 0, h, NULL, NULL);
}
VX_API int32_t vxGetSequenceAttrs(int32_t seqhnd, vxseqattr *pseqattr) {
  if (!pseqattr) return 540;
  return sep(44, 5, seqhnd, 0, 0, NULL, pseqattr, NULL);
}
VX_API int32_t vxSetSequenceAttrs(int32_t seqhnd, vxseqattr *pseqattr) {
  if (!pseqattr) return 540;
  return sep(44, 6, seqhnd, 0, 0, pseqattr, NULL, NULL);
}
static int32_t seq_value(int op, int32_t seqhnd, int64_t *pval, int32_t *punkval) {
  if (!pval) return 540;
  sepblk b;
  int32_t r = sep(44, op, seqhnd, 0, 0, NULL, pval, &b);
  if (punkval) *punkval = b.sizeval;
  return r;
}
VX_API int32_t vxGetCurrentSequenceValue(int32_t seqhnd, int64_t *pcurval, int32_t *punkval) {
  return seq_value(7, seqhnd, pcurval, punkval);
}
VX_API int32_t vxSetCurrentSequenceValue(int32_t seqhnd, int64_t *pnewval) {
  if (!pnewval) return 540;
  return sep(44, 8, seqhnd, 0, 0, pnewval, NULL, NULL);
}
VX_API int32_t vxGetNextSequenceValue(int32_t seqhnd, int64_t *pnxtval, int32_t *punkval) {
  return seq_value(9, seqhnd, pnxtval, punkval);
}

/* ---- locks, open files, verification ------------------------------------- */

VX_API int32_t vxLOKLST(int32_t datno, int32_t recbyt, int32_t NbrUsers, lockid *userlist,
                        int32_t *pNbrLockers, int32_t *pNbrWaiters) {
  vxgvars *g = vxThrdGet();
  if (NbrUsers < 0 || (NbrUsers && !userlist)) return 540;
  if (NbrUsers > (0x7fffffff - 8) / 68) return 749;
  size_t len = 8 + 68 * (size_t)NbrUsers;
  unsigned char *ans = calloc(1, len);
  if (!ans) {
    if (g) g->suerr_cod = 82;
    return 82;
  }
  int32_t hw = g ? g->svxhghwrd : 0;
  sepblk b;
  int32_t r = sep(30, datno, recbyt, (int32_t)len, hw, NULL, ans, &b);
  if (!g || !g->suerr_cod) {
    int32_t lockers = (int32_t)vx_le32(ans), waiters = (int32_t)vx_le32(ans + 4);
    if (pNbrLockers) *pNbrLockers = lockers;
    if (pNbrWaiters) *pNbrWaiters = waiters;
    int64_t n = (int64_t)(lockers > 0 ? lockers : 0) + (waiters > 0 ? waiters : 0);
    if (n > NbrUsers) n = NbrUsers;
    /* only the entries that arrived: the reply may be shorter than the room */
    int64_t got = b.sizeval > 8 ? (b.sizeval - 8) / 68 : 0;
    if (n > got) n = got;
    if (n > 0) memcpy(userlist, ans + 8, 68 * (size_t)n);
  }
  free(ans);
  return r;
}

VX_API int32_t vxLOKDYN(int32_t action) { return sep(40, 0, action, 0, 0, NULL, NULL, NULL); }

VX_API int32_t vxGetOpenFiles(int32_t ConnectionNumber, void *pFileInfo, int32_t *pNbrFiles) {
  if (!pFileInfo || !pNbrFiles) return 540;
  if (*pNbrFiles < 0 || *pNbrFiles > 0x7fffffff / 262) return 749;
  sepblk b;
  sep(37, (int16_t)ConnectionNumber, 0, 262 * *pNbrFiles, 0, NULL, pFileInfo, &b);
  vxgvars *g = vxThrdGet();
  int32_t err = g ? g->suerr_cod : 0;
  if (!err) *pNbrFiles = b.sizeval;
  return err;
}

VX_API int32_t vxVERIFYidx(int32_t keyno, void *pvfyin, void *pvfyout) {
  if (!pvfyin) return 540;
  unsigned char *in = pvfyin;
  int32_t maxnod = (int32_t)vx_le32(in + 8);
  if (maxnod < 0) vx_put_le32(in + 8, 0);
  return sep(48, keyno, 0, 0, 0, pvfyin, pvfyout, NULL);
}

/* A user entry written into the transaction log: buffer (bufsiz bytes)
 * at the position (poshw, poslw), with the entry's offset and attribute;
 * the server's long value, 0 on failure. */
VX_API int32_t TRANUSR(int32_t filno, int32_t poshw, int32_t poslw, int32_t offset,
                       int32_t attribute, void *buffer, int32_t bufsiz) {
  if (bufsiz < 0 || (bufsiz && !buffer)) return 0;
  int32_t blk[2] = {offset, attribute};
  return sep(22, filno, poslw, bufsiz, poshw, buffer, blk, NULL);
}

VX_API int32_t vxVerifyFile(vxVFYFIL *pvfyfil) {
  if (!pvfyfil) return 540;
  return sep(58, 0, 0, 0, 0, pvfyfil, (void *)1, NULL);
}

/* ---- identity fields -------------------------------------------------------- */

VX_API int32_t addIDfield(int32_t datno, int64_t startval, int32_t delta, int32_t fieldno) {
  unsigned char f[4];
  vx_put_le32(f, (uint32_t)fieldno);
  return sep(49, datno, (int32_t)(uint32_t)startval, delta, (int32_t)((uint64_t)startval >> 32), f,
             NULL, NULL);
}
VX_API int32_t delIDfield(int32_t datno) { return sep(50, datno, 0, 0, 0, NULL, NULL, NULL); }
VX_API int32_t getIDfield(int32_t datno, int32_t mode, int64_t *retval) {
  if (!retval) return 540;
  return sep(51, datno, 0, mode, 0, NULL, retval, NULL);
}
VX_API int32_t resetIDfield(int32_t datno, int64_t nxtval) {
  return sep(52, datno, (int32_t)(uint32_t)nxtval, 0, (int32_t)((uint64_t)nxtval >> 32), NULL, NULL,
             NULL);
}
VX_API int32_t wchIDfield(int32_t datno) { return sep(53, datno, 0, 0, 0, NULL, NULL, NULL); }

/* ---- key ranges (subcodes 20 and 43) ------------------------------------------- */

static int32_t user_error(vxgvars *g, int32_t e) {
  if (g) g->suerr_cod = e;
  return e;
}

/* The block: the operators, then the lower values, then the upper ones
 * (zeros without them), each as long as the sum of the segments. */
VX_API int32_t seprng(int16_t sepfnc, int32_t keyno, int32_t segcount, void *lrange, void *urange,
                      int32_t *operators, void *segconsec) {
  vxgvars *g = vxThrdGet();
  if (!g) return 129;
  int wide = 0;
  int32_t vlen = 0;
  if (sepfnc == 43) {
    vxSETHGH(0);
    int32_t kl = (int32_t)GETFIL(keyno, 1);
    if (kl < 0) return 0;
    if (!lrange) {
      user_error(g, 749);
      return 0; /* an estimate of nothing */
    }
    segcount = 1;
    vlen = kl;
  } else {
    if (!lrange || segcount <= 0) return user_error(g, 749);
    COUNT *l = vxlfsegget(keyno, 0, NULL, g);
    if (l == (COUNT *)1 || !l) return 0;
    if (segcount > 32) return user_error(g, 608);
    for (int32_t i = 0; i < segcount; i++) {
      /* the list ends with -1 in an offset place, inside its 99 words */
      if (l[3 + 3 * i] == -1) return user_error(g, 608);
      uint16_t len = (uint16_t)l[4 + 3 * i];
      if (len & 0x8000) return 0;
      vlen += len;
    }
    wide = (g->svxsrbytatr & 0x200) != 0;
    if (!operators) return user_error(g, 749);
  }
  int32_t oplen = wide ? 4 * segcount : segcount;
  size_t total = (size_t)oplen + 2 * (size_t)vlen;
  unsigned char *blk = calloc(1, total ? total : 1);
  if (!blk) {
    user_error(g, 82);
    return 0;
  }
  for (int32_t i = 0; i < segcount; i++) {
    if (sepfnc == 43) {
      blk[0] = 63;
    } else if (wide) {
      uint32_t op = (uint32_t)operators[i];
      if (vx_order_differs(g)) op = __builtin_bswap32(op);
      memcpy(blk + 4 * i, &op, 4);
    } else if (operators[i] < 0 || operators[i] > 255) {
      free(blk);
      return user_error(g, 454);
    } else {
      blk[i] = (unsigned char)operators[i];
    }
  }
  memcpy(blk + oplen, lrange, (size_t)vlen);
  if (urange) memcpy(blk + oplen + vlen, urange, (size_t)vlen);
  int32_t hw = (urange ? 2 : 1) + (wide ? 4 : 0);
  int32_t r = sep(sepfnc, keyno, segcount, (int32_t)total, hw, blk, segconsec, NULL);
  free(blk);
  /* ESTRNG answers the server's estimate (the long value; 0 on failure),
   * ALCRNG the error */
  return sepfnc == 43 ? r : g->suerr_cod;
}

VX_API int32_t ALCRNG(int32_t keyno, int32_t segcount, void *lrange, void *urange, int32_t *operators) {
  return seprng(20, keyno, segcount, lrange, urange, operators, NULL);
}

VX_API int32_t ESTRNG(int32_t keyno, int32_t segcount, void *lrange, void *urange, int32_t *operators,
                      int32_t *segconsec) {
  return seprng(43, keyno, segcount, lrange, urange, operators, segconsec);
}

/* ---- extended key-segment definitions (subcodes 1 and 2) ------------------------ */

/* Request: the segment number, then the 64-byte definition. */
VX_API int32_t PUTKSEGDEF(int32_t filno, int32_t segno, keysegdef *pkdef) {
  if (!pkdef) return -540;
  unsigned char req[68];
  vx_put_le32(req, (uint32_t)segno);
  memcpy(req + 4, pkdef, 64);
  return sep(1, filno, 0, 0, 0, req, NULL, NULL);
}

/* The definitions waiting for a creation are dropped. */
void vx_ksegdef_release(vxgvars *g) {
  if (g->spuksegdef) mbfree(g->spuksegdef);
  g->spuksegdef = NULL, g->snuksegdef = 0;
}

/* ---- small services ------------------------------------------------------------ */

VX_API int32_t VXFLUSHX(int32_t filno, int32_t mode, int32_t parm) {
  return sep(6, filno, parm, mode, 0, NULL, NULL, NULL);
}
VX_API int32_t vxksegswpchk(int32_t keyno, int32_t segno, int32_t srclen, int32_t srctyp) {
  return sep(8, keyno, segno, srclen, srctyp, NULL, NULL, NULL);
}
/* The high word by snapshot action when the buffer holds more than a word. */
static int32_t snapshot_high(int32_t opcode) {
  switch (opcode) {
  case 25: return 24;
  case 26: case 36: case 39: return 2;
  case 27: case 37: return 3;
  case 38: case 40: case 41: case 42: return 1;
  default: return 0;
  }
}
VX_API int32_t vxSNAPSHOT(int32_t opcode, const char *rqstdesc, void *snapbufr, int32_t buflen) {
  if (!snapbufr) buflen = 0;
  return sep(9, opcode, rqstdesc ? 1 : 0, buflen, buflen > 4 ? snapshot_high(opcode) : 0,
             (void *)rqstdesc, snapbufr, NULL);
}
VX_API int32_t vxSYSPUT(int32_t parmcode, int32_t parmval) {
  return sep(10, parmcode, parmval, 0, 0, NULL, NULL, NULL);
}
VX_API int32_t vxFILMTX(const char *filename, int32_t opcode) {
  return sep(29, opcode, 0, text_len(filename), 0, (void *)filename, NULL, NULL);
}
VX_API int32_t vxFILBLK(const char *filename, int32_t action) {
  return sep(31, action, 0, text_len(filename), 0, (void *)filename, NULL, NULL);
}
VX_API int32_t vxSETCFG(int32_t option, const char *value) {
  return sep(32, option, 0, 0, 0, (void *)value, NULL, NULL);
}
VX_API int32_t vxQUIET(const char *filespec, int32_t timeoutSEC, int32_t action) {
  return sep(34, text_len(filespec), timeoutSEC, action, 0, (void *)filespec, NULL, NULL);
}
VX_API int32_t vxLOKTIMOUT(int32_t datno, int32_t mode, int32_t timeoutSEC) {
  return sep(35, datno, timeoutSEC, mode, 0, NULL, NULL, NULL);
}
/* A file's users (room for 40 bytes each, packed entries back: the count
 * in the long value, their length in the size value) or locks (56-byte
 * entries, the count in the size value): *pcount in, the room; out, the
 * count the server gives. */
static int32_t file_list(int16_t sub, const char *name, int32_t options, void *out, int32_t *pcount,
                         int32_t width) {
  if (!name || !out || !pcount) return 540;
  if (*pcount < 0 || *pcount > 0x7fffffff / width) return 749;
  sepblk b;
  sep(sub, 0, options, width * *pcount, 0, (void *)name, out, &b);
  vxgvars *g = vxThrdGet();
  int32_t e = g ? g->suerr_cod : 129;
  if (!e) *pcount = sub == 38 ? b.longval : b.sizeval;
  return e;
}
VX_API int32_t vxGetFileUsers(const char *FileName, void *pFileUserInfo, int32_t *pNbrUsers) {
  return file_list(38, FileName, 0, pFileUserInfo, pNbrUsers, 40);
}
VX_API int32_t vxGetFileLocks(const char *FileName, int32_t options, void *pFileLockInfo,
                              int32_t *pNbrLocks) {
  return file_list(39, FileName, options, pFileLockInfo, pNbrLocks, 56);
}
VX_API int32_t vxGetOpenFilesXtd(int32_t ConnectionNumber, void *pFileInfoXtd, int32_t *pNbrFiles) {
  if (!pFileInfoXtd || !pNbrFiles) return 540;
  if (*pNbrFiles < 0 || *pNbrFiles > 0x7fffffff / 268) return 749;
  sepblk b;
  sep(78, (int16_t)ConnectionNumber, 0, 268 * *pNbrFiles, 0, NULL, pFileInfoXtd, &b);
  vxgvars *g = vxThrdGet();
  int32_t e = g ? g->suerr_cod : 129;
  if (!e) *pNbrFiles = b.sizeval;
  return e;
}
/* Entries of 180 bytes (version 1) or 192 (version 2); *pnconnections
 * in: the room, out: the count the server gives. */
VX_API int32_t vxGetConnectionInfo(int32_t versn, void *pconninfo, int32_t *pnconnections) {
  if (!pconninfo || !pnconnections) return 540;
  if (*pnconnections < 0) return 749;
  sepblk b;
  sep(69, 0, versn, *pnconnections, 0, NULL, pconninfo, &b);
  vxgvars *g = vxThrdGet();
  int32_t e = g ? g->suerr_cod : 129;
  if (!e) *pnconnections = b.sizeval;
  return e;
}
VX_API int32_t vxSetConnectionAttribute(int32_t attr, const char *value) {
  if (!value) return 540;
  return sep(98, attr, 0, 0, 0, (void *)value, NULL, NULL);
}
VX_API int32_t vxNextSequenceUniqueName(char *buffer, int32_t *bufsiz) {
  if (!buffer || !bufsiz) return 540;
  sepblk b;
  int32_t r = sep(100, 0, *bufsiz, 0, 0, NULL, buffer, &b);
  vxgvars *g = vxThrdGet();
  int32_t e = g ? g->suerr_cod : 129;
  if (e == 0 || e == 153) *bufsiz = b.sizeval;
  return r;
}
VX_API int32_t GETFILX(int32_t filno, int32_t mode, void *bufptr, int32_t *pbuflen) {
  if (!pbuflen) return 540;
  sepblk b;
  int32_t r = sep(59, filno, (int16_t)mode, *pbuflen, 0, NULL, bufptr, &b);
  *pbuflen = b.sizeval;
  return r;
}

/* ---- user information, file regions, agent operations, versioned controls --------- */

VX_API int32_t USERINFOX(vxUSRINFX *pusrinfx) {
  if (!pusrinfx || !pusrinfx->pOutBuffer) return 540;
  sepblk b;
  int32_t r = sep(71, pusrinfx->TaskId, pusrinfx->UserInfoLength, pusrinfx->OutBufferSize, 0, pusrinfx,
                  pusrinfx->pOutBuffer, &b);
  vxgvars *g = vxThrdGet();
  int32_t e = g ? g->suerr_cod : 129;
  if (e == 0 || e == 153) {
    pusrinfx->OutBufferSize = b.sizeval;
    pusrinfx->TaskId = (int16_t)vxGETHGH();
  }
  return r;
}

VX_API int32_t GetFileRegions(vxFILREGREQ *pFileRegionRequest) {
  vxFILREGREQ *q = pFileRegionRequest;
  if (!q || !q->fileRegions) return 540;
  sepblk b;
  int32_t r = sep(77, q->dataFileNumber, (int32_t)q->numberOfRegions, 0, 0, q, q->fileRegions, &b);
  vxgvars *g = vxThrdGet();
  /* the size value counts the bytes of the regions delivered */
  if (g && !g->suerr_cod && b.sizeval >= 0 && (uint32_t)b.sizeval / 16 <= q->numberOfRegions)
    q->numberOfRegions = (uint32_t)b.sizeval / 16;
  return r;
}

VX_API int32_t vxReplAgentOp(int32_t opcd, void *ibuf, int32_t ilen, void *obuf, int32_t *polen) {
  if (opcd & 0x3000000) return 749;
  if (ilen < 0) return 634;
  if (ilen > 0 && !ibuf) return 540; /* the packer would read ilen bytes from it */
  int32_t op = opcd & ~0x00C00000;
  int32_t hw = op == 4 || op == 5 ? opcd + 0x2000000 : opcd;
  sepblk b;
  int32_t r = sep(41, 8, ilen, polen ? *polen : 0, hw, ibuf, obuf, &b);
  if (polen) *polen = b.sizeval;
  return r;
}

/* The output of a versioned control: the parameter record itself, or the
 * buffer of the record it carries. */
static void *ctl_output(int16_t sub, const vxCTLBLK *c) {
  if (!c->bufptr) return NULL;
  if (sub == 60) {
    if (c->opcode >= 2 && c->opcode <= 4) return c->bufptr;
    if (c->opcode == 8) return ((const vxDFKGCB *)c->bufptr)->outbuf;
  } else if (c->opcode == 4) {
    return ((const vxRUCBGCB *)c->bufptr)->outbuf;
  }
  return NULL;
}

VX_API int32_t vxDeferredIndexControl(vxCTLBLK *pdfkctl) {
  if (!pdfkctl) return 540;
  return sep(60, 1, pdfkctl->opcode, 0, 0, pdfkctl, ctl_output(60, pdfkctl), NULL);
}

VX_API int32_t vxRecordUpdateCallbackControl(vxCTLBLK *prucbctl) {
  if (!prucbctl) return 540;
  sepblk b;
  int32_t r = sep(61, 0, prucbctl->opcode, 0, 0, prucbctl, ctl_output(61, prucbctl), &b);
  vxgvars *g = vxThrdGet();
  if (prucbctl->opcode == 4 && prucbctl->bufptr && g && !g->suerr_cod) {
    vxRUCBGCB *gc = prucbctl->bufptr;
    /* the position word says whether the room sufficed (153: the size
     * needed) or how many records came */
    if (b.longval == 153) gc->bufsiz = b.sizeval;
    else if (b.longval == 0) gc->ncalbk = b.sizeval;
    if (r == 0 && b.longval == 0) {
      int32_t need = 0;
      int16_t e = vx_rucb_rebuild(gc->outbuf, gc->bufsiz, gc->ncalbk, vx_order_differs(g), &need);
      if (e == 153) gc->bufsiz = need;
      if (e) g->suerr_cod = e, r = e;
    }
  }
  return r;
}

/* ---- rebuild progress and the client id -------------------------------------------- */

/* The rebuild callback is the instance's from here on; the server is told
 * the step (no data travels). */
VX_API int32_t SETCBRBL(void *funcptr, int32_t step) {
  vxgvars *g = vxThrdGet();
  if (!g) return 516;
  g->srblcbfnc = funcptr;
  return sep(28, 0, (int16_t)step, 0, funcptr ? 0 : 1, NULL, NULL, NULL);
}

VX_API void *GETCBRBLST(void) {
  vxgvars *g = vxThrdGet();
  return g ? g->srblpcbst : NULL;
}

/* The block stays the caller's; the next logon sends it. */
VX_API int32_t vxSETCLIENTID(void *pclientid, int32_t clientidlen) {
  vxgvars *g = vxThrdGet();
  if (!g) return 516;
  g->spcidblk = pclientid;
  g->scidblklen = clientidlen;
  return 0;
}

/* ---- blocking read (subcode 21) ----------------------------------------------- */

/* Input: target length, condition length (with its zero; 0 without one),
 * the target key, the condition text. */
VX_API int32_t BLKIREC(int32_t filno, int32_t opcode, int32_t timeoutsec, void *blockcond, void *target,
                       void *recptr, int32_t *plen) {
  vxgvars *g = vxThrdGet();
  if (!g) return 129;
  int32_t tl = 0;
  if (target) {
    LONG dat = GETFIL(filno, 4), kl = GETFIL(filno, 1);
    if (dat < 0 || kl < 0 || (kl & 0x8000)) {
      g->sisam_err = 80, g->sisam_fil = filno;
      return user_error(g, 80);
    }
    tl = (int32_t)kl;
  }
  const char *cond = blockcond;
  int32_t cl = cond && *cond ? (int32_t)strlen(cond) + 1 : 0;
  unsigned char *in = malloc(8 + (size_t)tl + (size_t)cl);
  if (!in) return user_error(g, 10);
  vx_put_le32(in, (uint32_t)tl), vx_put_le32(in + 4, (uint32_t)cl);
  if (tl) memcpy(in + 8, target, (size_t)tl);
  if (cl) memcpy(in + 8 + tl, cond, (size_t)cl);
  int32_t size = plen && *plen >= 0 ? *plen : -1;
  sepblk b;
  sep(21, filno, timeoutsec, size, opcode, in, recptr, &b);
  free(in);
  int32_t e = g->suerr_cod;
  if (plen && (e == 0 || e == 598 || e == 893)) *plen = b.sizeval;
  return e;
}

/* ---- the dump stream (dyndmp) ---------------------------------------------------- */

VX_API int32_t dyndmpsetopt(int32_t option, void *value) {
  vxgvars *g = vxThrdGet();
  if (!g) return 516;
  switch (option) {
  case 1: case 2: case 3: {
    uint32_t bit = 1u << (option - 1);
    if (value) g->sdyndmpopts |= bit;
    else g->sdyndmpopts &= ~bit;
    return 0;
  }
  case 4: g->sdyndmpcbfnc = value; return 0;
  case 5: g->sdyndmpcbctx = value; return 0;
  case 6: g->sdyndmpcbsiz = (uint32_t)(uintptr_t)value; return 0;
  default: return 446;
  }
}

VX_API int32_t dyndmp(void *bufptr, int32_t bufsiz) {
  int32_t sz = bufsiz;
  return vexel(9415, 0, bufptr, NULL, NULL, &sz, 0);
}

int16_t vx_dump_prepare(vxgvars *g, reqpb *pb, unsigned char **out) {
  if (g->sdyndmpopts & 0x1) return 454; /* script files are not read here yet */
  uint32_t n = g->sdyndmpcbsiz;
  if (n == 0) n = 1048576;
  else if (n < 65540) n = 65540;
  else if (n > (1u << 26)) n = 1u << 26; /* a size no reply may pass */
  g->sdyndmpcbsiz = n;
  *out = malloc(n);
  if (!*out) return 82;
  pb->pbol = (int32_t)n;
  pb->pbmd = (int16_t)(g->sdyndmpopts & 7);
  return 0;
}

/* The replies of a dump: every reply that announces more (qbrv not 0) is
 * cut into chunks for the callback, walked only inside the bytes that
 * arrived; the next one is asked for with pblg 1 once the callback said
 * stop, else 0. The final reply is left in rb for the dispatcher. */
int16_t vx_dump_stream(vxgvars *g, SrvrGbls *G, reqpb *pb, rsppb *rb, unsigned char *out) {
  vxdyndmpcb cb = (vxdyndmpcb)g->sdyndmpcbfnc;
  void *ctx = g->sdyndmpcbctx;
  int32_t stopped = 0;
  int16_t err = 0;
  if (G) G->xfrmode = 2;
  while (!rb->qber && rb->qbrv) {
    int32_t got = rb->qbsz < pb->pbol ? rb->qbsz : pb->pbol, at = 0, stop = 0;
    if (got < 0) got = 0;
    while (!stop && got - at >= 4) {
      uint32_t h = vx_le32(out + at);
      if (vx_order_differs(g)) h = __builtin_bswap32(h);
      int32_t len = (int32_t)(h & 0xFFFFFF), kind = (int32_t)(h >> 24);
      if (len > got - at - 4) break; /* a chunk past what arrived ends the walk */
      int32_t r = cb(ctx, out + at + 4, len, kind);
      if (r) stopped = r, stop = 1;
      at += 4 + len;
    }
    pb->pblg = stop ? 1 : 0;
    pb->pbsz = 0;
    err = sndblk(G, pb, NULL, pb->pbmd, g);
    if (!err) err = rcvblk(G, pb->pbfn, rb, pb, out, NULL, g);
    if (err) break;
  }
  if (!err && rb->qber) {
    if (stopped) {
      rb->qber = (int16_t)stopped;
    } else {
      unsigned char rec[272] = {0};
      vx_put_le32(rec, 1);
      rec[4] = 6;
      rec[6] = (unsigned char)rb->qber, rec[7] = (unsigned char)((uint16_t)rb->qber >> 8);
      cb(ctx, rec, sizeof rec, 2);
    }
  }
  if (!err) cb(ctx, NULL, 0, 0);
  if (G) G->xfrmode = 0;
  return err;
}

/* ---- verification conversations (subcode 48) ------------------------------------ */

/* Before the request: the flag byte and the callbacks of the block; with a
 * callback the replies may carry messages as long as the communication
 * buffer's room, so they land in a buffer of that size (for the caller to
 * free) and the result is cut to the real expected length (*real). */
int16_t vx_ext_before(vxgvars *g, int16_t sub, void *ptr1, void *ptr2, reqpb *pb,
                      unsigned char **buf, int32_t *real) {
  *buf = NULL, *real = pb->pbol;
  if (sub == 22 && ptr2) {
    /* TRANUSR: the entry's offset and attribute travel in the block */
    memcpy(&pb->pbrva, ptr2, 4);
    memcpy(&pb->pbrvb, (unsigned char *)ptr2 + 4, 4);
    return 0;
  }
  if (sub == 58 && ptr1) {
    /* the replies land in a buffer of the communication buffer's room;
     * the final text goes to the block's message buffer */
    vxVFYFIL *f = ptr1;
    g->svfymsgcbfnc = (void *)f->msgcb;
    g->svfyprgcbfnc = (void *)f->prgcb;
    g->svfyerrcbfnc = (void *)f->errcb;
    int32_t room = g->svxusrlen - g->svxoutoff - 1;
    if (room < 256) room = 256;
    *buf = calloc(1, (size_t)room + 1);
    if (!*buf) return 82;
    pb->pbol = room, *real = 0;
    return 0;
  }
  if (sub != 48 || !ptr1 || !pb->pbol) return 0;
  vxVFYIDX *b = ptr1;
  b->vfyflg = (uint8_t)((b->vfyflg & 0x10) | 0x08 | (b->msgcb ? 0x01 : 0) | (b->prgcb ? 0x02 : 0));
  g->svfymsgcbfnc = (void *)b->msgcb;
  g->svfyprgcbfnc = (void *)b->prgcb;
  int32_t want = pb->pbol;
  if (b->msgcb || b->prgcb) {
    int32_t room = g->svxusrlen - g->svxoutoff - 1;
    if (room > want) want = room;
  }
  *buf = calloc(1, (size_t)want + 1);
  if (!*buf) return 82;
  pb->pbol = want;
  return 0;
}

/* The replies of a verification: a message (qbrv 1) goes to the message
 * callback, progress (qbrv 2) to the progress callback, and the request
 * is sent again, with 910 in pblg once a callback asked to stop. The
 * final reply's block (cut to the real length) goes to out, zero past
 * what arrived. */
int16_t vx_verify_stream(vxgvars *g, SrvrGbls *G, reqpb *pb, rsppb *rb, unsigned char *buf,
                         void *ptr1, void *out, int32_t real) {
  vxvfymsgcb msg = (vxvfymsgcb)g->svfymsgcbfnc;
  vxvfyprgcb prg = (vxvfyprgcb)g->svfyprgcbfnc;
  vxvfyerrcb erc = (vxvfyerrcb)g->svfyerrcbfnc;
  const int file = pb->pbmd == 58;
  int16_t err = 0;
  while (!rb->qber && (rb->qbrv == 1 || rb->qbrv == 2 || (file && rb->qbrv == 4))) {
    int32_t got = rb->qbsz < pb->pbol ? rb->qbsz : pb->pbol, r = 0, status = 0;
    if (got < 0) got = 0;
    buf[got] = 0; /* the text ends inside what arrived */
    if (rb->qbrv == 1 && msg) {
      r = msg((const char *)buf);
    } else if (rb->qbrv == 2 && prg) {
      r = prg((int8_t)(rb->qblg >> 8), (int8_t)rb->qblg, rb->qblg);
    } else if (rb->qbrv == 4) {
      /* an error record: three words, then its text, all inside what
       * arrived; a record of another version is answered with 909 */
      int32_t w[3] = {0, 0, 0};
      if (got >= 12) {
        for (int i = 0; i < 3; i++) {
          uint32_t v = vx_le32(buf + 4 * i);
          w[i] = (int32_t)(vx_order_differs(g) ? __builtin_bswap32(v) : v);
        }
      }
      if (got < 12 || w[0] != 1) status = 909;
      else if (erc) r = erc(w[0], w[1], w[2], (const char *)buf + 12);
    }
    pb->pblg = status ? status : r ? 910 : 0;
    err = sndblk(G, pb, ptr1, pb->pbmd, g);
    if (!err) err = rcvblk(G, pb->pbfn, rb, pb, buf, NULL, g);
    if (err) break;
  }
  if (!err && file) {
    /* the final text into the message buffer, cut and terminated */
    vxVFYFIL *f = ptr1;
    int32_t got = rb->qbsz < pb->pbol ? rb->qbsz : pb->pbol;
    if (got < 0) got = 0;
    if (f->errbuf && f->errbufsiz > 0 && got > 0) {
      int32_t n = got < f->errbufsiz - 1 ? got : f->errbufsiz - 1;
      memcpy(f->errbuf, buf, (size_t)n);
      f->errbuf[n] = 0;
    }
  } else if (!err && out && real > 0) {
    int32_t got = rb->qbsz < real ? rb->qbsz : real;
    if (got < 0) got = 0;
    memcpy(out, buf, (size_t)got);
    memset((unsigned char *)out + got, 0, (size_t)(real - got));
  }
  if (rb->qbsz > real) rb->qbsz = real;
  return err;
}

int16_t vx_ext_record(vxgvars *g, const reqpb *pb, const rsppb *rb, unsigned char *out) {
  if (g->svxusrprf & 0x20) return 0; /* raw records stay as they are */
  int32_t len = pb->pbsz >= 0 ? pb->pbsz : pb->pbol;
  if (rb->qbsz < len) len = rb->qbsz;
  if (pb->pbol < len) len = pb->pbol;
  if (len <= 0) return 0;
  return vx_turn_record(g, pb->pbfl32, out, len, 1);
}

/* ---- replies of a server of the other byte order (output kind 60) ----------------- */

static void turn64(unsigned char *p, int32_t n) {
  for (int32_t i = 0; i < n; i++, p += 8) {
    uint64_t v;
    memcpy(&v, p, 8);
    v = __builtin_bswap64(v);
    memcpy(p, &v, 8);
  }
}

/* The reply's words turned in place, only inside the bytes that arrived
 * (the smaller of the reply's length and the room). */
/* A replication agent's answer, by the agent operation the reply names. */
static void unpack_agent_op(const rsppb *rb, unsigned char *p, int32_t have) {
  switch (rb->qblg2) {
  case 23:
    if (have >= 32) revlng(p, 8);
    break;
  case 25: {
    /* typed entries, each as wide as its type says; a remainder shorter
     * than its entry, or another type, ends the list */
    static const int32_t width[6] = {136, 104, 112, 96, 96, 112};
    int32_t at = 0;
    while (have - at >= 4) {
      uint32_t t = __builtin_bswap32(vx_le32(p + at));
      if (t > 5 || have - at < width[t]) break;
      revlng(p + at, width[t] / 4);
      at += width[t];
    }
    break;
  }
  case 2:
    /* the state record's fixed part: two words, 24 8-byte values, five words */
    if (have >= 8) revlng(p, 2);
    if (have >= 8 + 24 * 8) turn64(p + 8, 24);
    if (have >= 8 + 24 * 8 + 20) revlng(p + 8 + 24 * 8, 5);
    break;
  default:
    break;
  }
}

int16_t vx_ext_unpack(const reqpb *pb, const rsppb *rb, unsigned char *p, int32_t ol) {
  if (p && pb->pbmd == 41) {
    int32_t have = rb->qbsz < ol ? rb->qbsz : ol;
    if (have > 0) unpack_agent_op(rb, p, have);
    return 0;
  }
  if (!p || vx_xcall_reader(pb->pbmd)) {
    if (p && pb->pbmd == 2 && ol >= 32 && rb->qbsz >= 32) revlng(p, 8);
    return 0;
  }
  int32_t have = rb->qbsz < ol ? rb->qbsz : ol;
  if (have <= 0) return 0;
  switch (pb->pbmd) {
  case 2:
    if (have >= 32) revlng(p, 8);
    break;
  case 5:
    if (have >= 64) revlng(p, 16);
    break;
  case 9:
    if (rb->qber && !(rb->qber == 153 && pb->pbfl32 == 42)) break;
    switch (pb->pbfl32) {
    case 24:
      if (have >= 4) revlng(p, 1);
      break;
    case 40:
      if (have >= 16) revlng(p, 2), turn64(p + 8, 1);
      if (have >= 616) turn64(p + 216, 50);
      break;
    case 41:
      if (have >= 12) revlng(p, 3);
      break;
    case 42:
      if (have >= 16) {
        /* the list's own length word bounds its walk: it must lie
         * inside what arrived */
        uint32_t n = __builtin_bswap32(vx_le32(p + 8));
        if (n <= (uint32_t)have) revGFLSdata(p);
      }
      break;
    default:
      break;
    }
    break;
  case 30: {
    if (have < 8) break;
    revlng(p, 2);
    int64_t n = (int64_t)(int32_t)vx_le32(p) + (int32_t)vx_le32(p + 4);
    int64_t room = (have - 8) / 68;
    if (n > room) n = room;
    for (int64_t i = 0; i < n; i++) revlng(p + 8 + 68 * i, 1);
    break;
  }
  case 43:
    if (have >= 4) revlng(p, 1);
    break;
  case 46: case 47: {
    int64_t n = 4 * (int64_t)(pb->pbsz & 0xfffffff);
    if (n > have / 4) n = have / 4;
    revlng(p, (int32_t)n);
    break;
  }
  case 48:
    if (rb->qbrv == 0) revlng(p, have / 4);
    break;
  /* 58: the final reply is the text for the message buffer: nothing to turn */
  case 51:
    if (have >= 8) turn64(p, 1);
    break;
  case 59:
    /* GETFILX: a position word of 0 marks an 8-byte result */
    if (!rb->qber && rb->qblg == 0 && have >= 8) turn64(p, 1);
    break;
  case 54:
    if (pb->pblg == 2 && have >= 16) turn64(p, 2);
    break;
  case 68:
    if (have >= 16) revgetacctexptime((vxEXPTM *)p, 2);
    break;
  case 60:
    /* deferred-index statistics, by the operation */
    if (pb->pblg == 2 || pb->pblg == 3) {
      if (have >= 8) revlng(p, 2);
      if (have >= 8 + 96) turn64(p + 8, 12);
      if (have >= 8 + 96 + 24) revlng(p + 104, 6);
    } else if (pb->pblg == 4) {
      if (have >= 8) revlng(p, 2);
      if (have >= 8 + 48) turn64(p + 8, 6);
      if (have >= 8 + 48 + 20) revlng(p + 56, 5);
    }
    break;
  case 71: {
    /* user entries of the width the request named */
    int32_t w = pb->pblg == 248 ? 248 : pb->pblg == 240 ? 240 : 0;
    for (int32_t at = 0; w && have - at >= w; at += w) {
      unsigned char *e = p + at;
      revbyt(e, 2);
      revlng(e + 84, 7);
      turn64(e + 176, w == 248 ? 9 : 8);
    }
    break;
  }
  case 77: {
    int64_t n = pb->pblg > 0 ? pb->pblg : 0;
    if (n > have / 16) n = have / 16;
    turn64(p, (int32_t)(2 * n));
    break;
  }
  case 69: {
    int32_t stride = pb->pblg == 2 ? 192 : 180, n = rb->qbsz;
    if (n > ol / stride) n = ol / stride;
    if (n > 0) revgetconninf(pb->pblg, p, n);
    break;
  }
  default:
    break;
  }
  return 0;
}

/* ---- the dispatcher's side ---------------------------------------------------- */

/* Room for one key of the index filno (its key length; 1 KiB when the
 * slot says nothing). */
static int32_t key_room(vxgvars *g, int32_t filno) {
  LOCLFILE *t = g->shlocl;
  if (!t || filno < 0 || filno >= g->svx_mxfil || t[filno].lflen <= 0) return 1024;
  return t[filno].lflen;
}

/* A refusal's message into the block's message buffer, cut to its size. */
static void vfy_message(vxVFYFIL *f, const char *fmt, const char *a, int32_t n) {
  if (!f->errbuf || f->errbufsiz <= 0) return;
  if (a) snprintf(f->errbuf, (size_t)f->errbufsiz, fmt, a);
  else snprintf(f->errbuf, (size_t)f->errbufsiz, fmt, (int)n);
}

/* The file verification request: the block's four words (in the
 * server's order), the flag byte of the callbacks given, the data file's
 * name and the second name (one zero byte without one), encrypted with
 * the session key; the plain copy is wiped. */
static int16_t pack_verify_file(vxgvars *g, unsigned char *p, vxpieces *pc) {
  vxVFYFIL *f = (vxVFYFIL *)p;
  if (!f) return 540;
  if (!f->datfilnam) {
    vfy_message(f, "cptvfyfil: The %s pointer is NULL.", "data file name", 0);
    return 540;
  }
  if (f->versn != 1) {
    vfy_message(f, "cptvfyfil: Unsupported file verification structure version (%d).", NULL, f->versn);
    return 43;
  }
  size_t n1 = strlen(f->datfilnam) + 1, n2 = f->idxfilnam && *f->idxfilnam ? strlen(f->idxfilnam) + 1 : 1;
  size_t len = 17 + n1 + n2;
  unsigned char *b = calloc(1, len);
  if (!b) {
    vfy_message(f, "cptvfyfil: Could not allocate %d bytes of memory for file verification data buffer.",
                NULL, (int32_t)len);
    return 82;
  }
  memcpy(b, f, 16);
  if (vx_order_differs(g))
    for (int i = 0; i < 4; i++) vx_put_le32(b + 4 * i, __builtin_bswap32(vx_le32(b + 4 * i)));
  b[16] = (unsigned char)((f->msgcb ? 0x1 : 0) | (f->prgcb ? 0x2 : 0) | (f->errcb ? 0x4 : 0));
  memcpy(b + 17, f->datfilnam, n1);
  if (n2 > 1) memcpy(b + 17 + n1, f->idxfilnam, n2);
  char *enc = NULL;
  int32_t elen = 0;
  int16_t e = encmsgbuf((const char *)b, 1, (int32_t)len, &enc, &elen, g);
  vx_wipe(b, len);
  free(b);
  if (e) {
    vfy_message(f, "cptvfyfil: Could not encrypt the file verification data.", NULL, 0);
    return e;
  }
  pc->scratch = enc;
  pc->ref[0] = (unsigned char *)enc, pc->len[0] = elen;
  return 0;
}

/* ---- packing of the newer versioned requests ----------------------------------- */

static void turn32_at(unsigned char *p) { vx_put_le32(p, __builtin_bswap32(vx_le32(p))); }
static void turn16_at(unsigned char *p) { vx_put_le16(p, __builtin_bswap16(vx_le16(p))); }
static size_t opt_len(const char *t) { return t ? strlen(t) + 1 : 1; }
static unsigned char *put_text(unsigned char *d, const char *t) {
  size_t n = opt_len(t);
  if (t) memcpy(d, t, n);
  else *d = 0;
  return d + n;
}

/* USERINFOX: version, task, entry width, room. */
static int16_t pack_userinfox(vxgvars *g, const vxUSRINFX *u, vxpieces *pc) {
  if (!u) return 540;
  if (u->StructVersion != 1 && u->StructVersion != 2) return 43;
  if (!u->pOutBuffer) return 540;
  unsigned char *b = malloc(12);
  if (!b) return 82;
  vx_put_le16(b, u->StructVersion), vx_put_le16(b + 2, (uint16_t)u->TaskId);
  vx_put_le32(b + 4, (uint32_t)u->UserInfoLength), vx_put_le32(b + 8, (uint32_t)u->OutBufferSize);
  if (vx_order_differs(g)) turn16_at(b), turn16_at(b + 2), turn32_at(b + 4), turn32_at(b + 8);
  pc->scratch = b;
  pc->ref[0] = b, pc->len[0] = 12;
  return 0;
}

/* GetFileRegions: the 16-byte head, then the regions given. */
static int16_t pack_file_regions(vxgvars *g, const vxFILREGREQ *q, vxpieces *pc) {
  if (!q) return 540;
  if (q->structVersion != 1) return 43;
  if (!q->fileRegions) return 540;
  if (q->numberOfRegions > (uint32_t)((0x7fffffff - 16) / 16)) return 749;
  size_t n = 16 + 16 * (size_t)q->numberOfRegions;
  unsigned char *b = calloc(1, n);
  if (!b) return 82;
  vx_put_le16(b, q->structVersion);
  vx_put_le32(b + 4, (uint32_t)q->dataFileNumber), vx_put_le32(b + 12, q->numberOfRegions);
  memcpy(b + 16, q->fileRegions, n - 16);
  if (vx_order_differs(g)) {
    turn16_at(b), turn32_at(b + 4), turn32_at(b + 12);
    turn64(b + 16, 2 * (int32_t)q->numberOfRegions);
  }
  pc->scratch = b;
  pc->ref[0] = b, pc->len[0] = (int32_t)n;
  return 0;
}

/* A parameter record's common checks: present, version 1, the control
 * block naming at least its size. */
static int16_t record_ok(const vxCTLBLK *c, size_t size, int versions) {
  const unsigned char *r = c->bufptr;
  if (!r) return 540;
  int16_t v = (int16_t)vx_le16(r);
  if (!(v == 1 || (versions == 2 && v == 2))) return 43;
  if (c->bufsiz < 0 || (size_t)c->bufsiz < size) return 153;
  return 0;
}

/* Deferred indexes (60) and record-update callbacks (61): the control
 * block's first 8 bytes, the operation's numbers, then its texts. */
static int16_t pack_control(vxgvars *g, int16_t sub, const vxCTLBLK *c, vxpieces *pc) {
  if (!c) return 540;
  if (c->verson != 1) return 43;
  int differ = vx_order_differs(g);
  const char *tx[8] = {0};
  int ntx = 0;
  unsigned char num[16];
  size_t nnum = 0;
  const int32_t *arr = NULL;
  int32_t narr = 0;
  int16_t e = 0;
  const unsigned char *r = c->bufptr;
  memset(num, 0, sizeof num);
  if (sub == 60) {
    switch (c->opcode) {
    case 7: {
      const vxDFKSCB *k = c->bufptr;
      if ((e = record_ok(c, sizeof *k, 1))) return e;
      if (!k->datnam || !k->dllname) return 540;
      memcpy(num, k, 8), nnum = 8;
      if (differ) turn16_at(num), turn32_at(num + 4);
      tx[0] = k->datnam, tx[1] = k->dllname, tx[2] = k->params, ntx = 3;
      break;
    }
    case 8: {
      const vxDFKGCB *k = c->bufptr;
      if ((e = record_ok(c, sizeof *k, 1))) return e;
      if (!k->datnam || !k->outbuf) return 540;
      memcpy(num, k, 16), nnum = 16;
      if (differ) turn16_at(num), turn32_at(num + 8), turn32_at(num + 12);
      tx[0] = k->datnam, ntx = 1;
      break;
    }
    case 9: {
      if ((e = record_ok(c, 32, 2))) return e;
      int16_t v = (int16_t)vx_le16(r);
      int32_t n = (int32_t)vx_le32(r + 12);
      if (n < 1) return 634;
      if (n > 0x100000) return 749;
      memcpy(&arr, r + 16, sizeof arr);
      const char *t = NULL;
      memcpy(&t, r + 24, sizeof t);
      if (!arr || (v == 2 && !t)) return 540;
      narr = n;
      memcpy(num, r, 16), nnum = 16;
      if (differ) turn16_at(num), turn32_at(num + 8), turn32_at(num + 12);
      if (v == 2) tx[0] = t, ntx = 1;
      break;
    }
    case 10: {
      if ((e = record_ok(c, 16, 1))) return e;
      const char *t = NULL;
      memcpy(&t, r + 8, sizeof t);
      if (!t) return 540;
      memcpy(num, r, 8), nnum = 8;
      if (differ) turn16_at(num), turn32_at(num + 4);
      tx[0] = t, ntx = 1;
      break;
    }
    default:
      break;
    }
  } else {
    switch (c->opcode) {
    case 1: case 2: {
      const vxRUCBACB *k = c->bufptr;
      if ((e = record_ok(c, sizeof *k, 1))) return e;
      if (k->nfncnames != 3) return 43;
      if (!k->cbname || !k->dllname || !k->fncnames || (!k->datnam && k->datno < 0)) return 540;
      for (int i = 0; i < 3; i++)
        if (!k->fncnames[i]) return 540;
      memcpy(num, k, 16), nnum = 16;
      if (differ) turn16_at(num), turn32_at(num + 4), turn32_at(num + 8), turn32_at(num + 12);
      tx[0] = k->datnam, tx[1] = k->cbname, tx[2] = k->dllname, tx[3] = k->params;
      for (int i = 0; i < 3; i++) tx[4 + i] = k->fncnames[i];
      ntx = 7;
      break;
    }
    case 3: {
      const vxRUCBDCB *k = c->bufptr;
      if ((e = record_ok(c, sizeof *k, 1))) return e;
      if (!k->cbname || (!k->datnam && k->datno < 0)) return 540;
      memcpy(num, k, 8), nnum = 8;
      if (differ) turn16_at(num), turn32_at(num + 4);
      tx[0] = k->datnam, tx[1] = k->cbname, ntx = 2;
      break;
    }
    case 4: {
      const vxRUCBGCB *k = c->bufptr;
      if ((e = record_ok(c, sizeof *k, 1))) return e;
      if (!k->outbuf || (!k->datnam && k->datno < 0)) return 540;
      memcpy(num, k, 12), nnum = 12;
      if (differ) turn16_at(num), turn32_at(num + 4), turn32_at(num + 8);
      tx[0] = k->datnam, ntx = 1;
      break;
    }
    case 5: {
      if ((e = record_ok(c, 32, 1))) return e;
      int32_t datno = (int32_t)vx_le32(r + 4);
      const char *d = NULL, *t1 = NULL, *t2 = NULL;
      memcpy(&d, r + 8, sizeof d), memcpy(&t1, r + 16, sizeof t1), memcpy(&t2, r + 24, sizeof t2);
      if (!t1 || !t2 || (!d && datno < 0)) return 540;
      memcpy(num, r, 8), nnum = 8;
      if (differ) turn16_at(num), turn32_at(num + 4);
      tx[0] = d, tx[1] = t1, tx[2] = t2, ntx = 3;
      break;
    }
    default:
      return 749;
    }
  }
  size_t len = 8 + nnum + 4 * (size_t)narr;
  for (int i = 0; i < ntx; i++) len += opt_len(tx[i]);
  if (len > 0x7fffffff) return 749;
  unsigned char *b = malloc(len);
  if (!b) return 82;
  vx_put_le16(b, (uint16_t)c->verson), vx_put_le16(b + 2, (uint16_t)c->opcode);
  vx_put_le32(b + 4, (uint32_t)c->bufsiz);
  if (differ) turn16_at(b), turn32_at(b + 4);
  memcpy(b + 8, num, nnum);
  unsigned char *d = b + 8 + nnum;
  for (int32_t i = 0; i < narr; i++, d += 4)
    vx_put_le32(d, differ ? __builtin_bswap32((uint32_t)arr[i]) : (uint32_t)arr[i]);
  for (int i = 0; i < ntx; i++) d = put_text(d, tx[i]);
  pc->scratch = b;
  pc->ref[0] = b, pc->len[0] = (int32_t)len;
  return 0;
}

/* Input of the extended call by subcode; a subcode without a packing of
 * its own sends no data. */
int16_t vx_ext_pack(vxgvars *g, reqpb *pb, void *ptr1, vxpieces *pc) {
  unsigned char *p = ptr1;
  /* the replication reader's subcodes are packed by its own layer */
  if (vx_xcall_reader(pb->pbmd)) return vx_xcall_pack(g, pb, ptr1, pb->pbmd, pc);
  int16_t serr;
  if (vx_svc_pack(g, pb, ptr1, pc, &serr)) return serr;
  switch (pb->pbmd) {
  case 5: case 6: case 7: case 8: case 10: case 13: case 16: case 17: case 18:
  case 28: case 30: case 37: case 40: case 45: case 46: case 47: case 50: case 51:
  case 52: case 53: case 56: case 59: case 74: case 78: case 100:
    return 0; /* no data */
  case 9: case 31: case 32: case 34: case 38: case 39: case 67: case 68: case 72:
    if (p) pc->ref[0] = p, pc->len[0] = (int32_t)strlen((const char *)p) + 1;
    return 0;
  case 12: case 14: case 15: case 22: case 29: case 33: case 55:
    if (pb->pbsz < 0) return 634;
    if (pb->pbsz && !p) return 540;
    pc->ref[0] = p, pc->len[0] = pb->pbsz;
    return 0;
  case 1: case 2: {
    /* 68 bytes; for the other order the first nine words turned in a copy */
    if (!p) return 540;
    if (!vx_order_differs(g)) {
      pc->ref[0] = p, pc->len[0] = 68;
      return 0;
    }
    unsigned char *b = malloc(68);
    if (!b) return 82;
    memcpy(b, p, 68);
    for (int i = 0; i < 9; i++) {
      uint32_t w = vx_le32(b + 4 * i);
      vx_put_le32(b + 4 * i, __builtin_bswap32(w));
    }
    pc->scratch = b;
    pc->ref[0] = b, pc->len[0] = 68;
    return 0;
  }
  case 4: {
    /* the Unicode key request: the conversion block (four bytes, six and
     * two pad bytes with the server's attribute 0x100), segment number,
     * data length, data; for the other order turned in a copy */
    if (!p) return 540;
    int wide = (g->svxsrbytatr & 0x100) != 0;
    int32_t head = wide ? 8 : 4;
    if (pb->pblg < head + 8 || pb->pblg > head + 8 + VXUNIC_MAXDATA) return 749;
    if (!vx_order_differs(g)) {
      pc->ref[0] = p, pc->len[0] = pb->pblg;
      return 0;
    }
    unsigned char *b = malloc((size_t)pb->pblg);
    if (!b) return 82;
    memcpy(b, p, (size_t)pb->pblg);
    for (int i = 0; i < (wide ? 2 : 1); i++) {
      unsigned char t = b[2 * i];
      b[2 * i] = b[2 * i + 1], b[2 * i + 1] = t;
    }
    for (int i = 0; i < 2; i++) vx_put_le32(b + head + 4 * i, __builtin_bswap32(vx_le32(b + head + 4 * i)));
    pc->scratch = b;
    pc->ref[0] = b, pc->len[0] = pb->pblg;
    return 0;
  }
  case 19:
    if (!p) return 540;
    pc->ref[0] = p, pc->len[0] = 16;
    return 0;
  case 20: case 43: {
    /* The range values go in server form: each half turned for the index
     * (raw users excepted), in a copy. */
    if (pb->pbsz < 0) return 634;
    if (!p) return 540;
    /* the transform writes up to a key length from where it starts: the
     * copy has that much room past the data */
    unsigned char *b = calloc(1, (size_t)pb->pbsz + (size_t)key_room(g, pb->pbfl32));
    if (!b) return 82;
    memcpy(b, p, (size_t)pb->pbsz);
    pc->scratch = b;
    pc->ref[0] = b, pc->len[0] = pb->pbsz;
    if (!(g->svxusrprf & 0x20)) {
      int32_t at = (g->svxhghwrd & 0x4) ? 4 * pb->pblg : pb->pblg;
      if (at < 0 || at >= pb->pbsz) return 0;
      int32_t half = (pb->pbsz - at) / 2;
      int32_t segs = pb->pbmd == 43 ? 0 : pb->pblg;
      if (!iTFRMKEY(pb->pbfl32, b + at, 0, 0, segs)) return g->sisam_err ? g->sisam_err : 80;
      if ((g->svxhghwrd & 0x3) == 2 && !iTFRMKEY(pb->pbfl32, b + at + half, 0, 0, segs))
        return g->sisam_err ? g->sisam_err : 80;
    }
    return 0;
  }
  case 21: {
    /* the target key goes in server form, turned in a copy */
    if (!p) return 540;
    uint32_t tl = vx_le32(p), cl = vx_le32(p + 4);
    if (tl > 0x100000 || cl > 0x100000) return 749;
    size_t n = 8 + (size_t)tl + cl;
    unsigned char *b = calloc(1, n + (size_t)key_room(g, pb->pbfl32));
    if (!b) return 10;
    memcpy(b, p, n);
    pc->scratch = b;
    pc->ref[0] = b, pc->len[0] = (int32_t)n;
    /* The transform takes the high word as a position's and clears it;
     * here it holds the opcode, which the request still has to carry. */
    const int32_t opcode = g->svxhghwrd;
    if (tl && !(g->svxusrprf & 0x20) && !iTFRMKEY(pb->pbfl32, b + 8, 0, 0, 0))
      return g->sisam_err ? g->sisam_err : 80;
    g->svxhghwrd = opcode;
    if (vx_order_differs(g))
      for (int i = 0; i < 2; i++) vx_put_le32(b + 4 * i, __builtin_bswap32(vx_le32(b + 4 * i)));
    return 0;
  }
  case 44: {
    int32_t op = pb->pbfl32, len = 0;
    const char *name = NULL;
    switch (op) {
    case 1: case 6:
      if (!p) return 540;
      name = (const char *)p + offsetof(vxseqattr, seqnam);
      len = (int32_t)strnlen(name, 33);
      if (len > vxSEQ_NAME_MAX) return 749;
      len += 35;
      break;
    case 2: case 3:
      if (!p) return 540;
      len = (int32_t)strnlen((const char *)p, 33);
      if (len > vxSEQ_NAME_MAX) return 749;
      len += 1;
      break;
    case 4: len = 4; break;
    case 8: len = 8; break;
    default:
      if (p) return 170;
    }
    if (len && !p) return 540;
    pc->ref[0] = p, pc->len[0] = len;
    pb->pbsz = len;
    return 0;
  }
  case 69:
    return pb->pblg == 1 || pb->pblg == 2 ? 0 : 43; /* no data */
  case 58:
    return pack_verify_file(g, p, pc);
  case 48: {
    if (!p) return 540;
    int32_t v = (int32_t)vx_le32(p);
    if (v != 1 && v != 2) return 909;
    if (!vx_order_differs(g)) {
      pc->ref[0] = p, pc->len[0] = 13;
      return 0;
    }
    /* the three words in the server's order, in a copy */
    unsigned char *b = malloc(13);
    if (!b) return 82;
    memcpy(b, p, 13);
    for (int i = 0; i < 3; i++) vx_put_le32(b + 4 * i, __builtin_bswap32(vx_le32(b + 4 * i)));
    pc->scratch = b;
    pc->ref[0] = b, pc->len[0] = 13;
    return 0;
  }
  case 49:
    if (!p) return 540;
    pc->ref[0] = p, pc->len[0] = 4;
    return 0;
  case 84:
    return vx_cluster_pack(g, ptr1, pc);
  case 57: case 66: case 85:
    if (!p) return 540;
    return vx_copy_pack(g, pb, p, pc);
  case 42:
    return vx_xfer_pack(g, pb, p, pc);
  case 60: case 61:
    return pack_control(g, pb->pbmd, ptr1, pc);
  case 71:
    return pack_userinfox(g, ptr1, pc);
  case 77:
    return pack_file_regions(g, ptr1, pc);
  case 73: case 75: case 76:
    if (!p) return 540;
    return vx_ext_pack_stfields(g, pb->pbmd, p, pc);
  default:
    return 0; /* a sub-function without request data */
  }
}

/* The record length of a file's data file (an index's data file); 0
 * when unknown. */
static int32_t record_length(vxgvars *g, int32_t filno) {
  LOCLFILE *t = g->shlocl;
  if (!t || filno < 0 || filno >= g->svx_mxfil) return 0;
  LOCLFILE *lp = t + filno;
  if (lp->lftyp == 1) {
    if (lp->lfrev < 0 || lp->lfrev >= g->svx_mxfil) return 0;
    lp = t + lp->lfrev;
  }
  return lp->lflen > 0 ? lp->lflen : 0;
}

/* Before the request: the output area and its expected length, and the
 * calls that end here. 0, or the error the call ends with. */
int16_t vx_ext_prepare(vxgvars *g, int16_t sub, int32_t filno, void *ptr1, int32_t *pl,
                       int32_t *ps, void *ptr2, int32_t *pbol) {
  int32_t lw = pl ? *pl : 0, sw = ps ? *ps : 0;
  (void)filno;
  *pbol = 0;
  if (vx_xcall_reader(sub)) {
    *pbol = ptr2 ? vx_xcall_outlen(sub, ps) : 0;
    return 0;
  }
  if (sub >= 12 && sub <= 19 && !(g->svxsrbytatr & 0x8000)) return 1124;
  /* definitions for the next file-set creation: kept, packed in the
   * server's order, when the server takes them */
  if (sub == 1 && filno == -9) {
    if (!(g->svxsrbytatr & 0x4000)) return 454;
    if (!ptr1) return 540;
    char *out = NULL;
    int32_t len = 0, e = cptksegdef((const vxKSEGDEFsep *)ptr1, vx_order_differs(g), &out, &len);
    if (e) return (int16_t)e;
    vx_ksegdef_release(g);
    g->spuksegdef = out, g->snuksegdef = len;
    return VX_EXT_DONE;
  }
  if (sub == 60 || sub == 61) {
    /* the output is the parameter record or the buffer it carries */
    const vxCTLBLK *c = ptr1;
    if (!c) return 540;
    if (c->verson != 1) return 43;
    int out = sub == 60 ? (c->opcode >= 2 && c->opcode <= 4) || c->opcode == 8 : c->opcode == 4;
    if (!out) return 0;
    if (!c->bufptr || !ptr2) return 540;
    int32_t n = sub == 60 && c->opcode != 8 ? c->bufsiz
              : sub == 60 ? ((const vxDFKGCB *)c->bufptr)->bufsiz : ((const vxRUCBGCB *)c->bufptr)->bufsiz;
    if (n < 0) return 634;
    *pbol = n;
    return 0;
  }
  if (!ptr2) return 0;
  switch (sub) {
  case 71: {
    const vxUSRINFX *u = ptr1;
    if (!u) return 540;
    if (u->StructVersion != 1 && u->StructVersion != 2) return 43;
    if (u->OutBufferSize < 0) return 634;
    *pbol = u->OutBufferSize;
    break;
  }
  case 77: {
    const vxFILREGREQ *q = ptr1;
    if (!q) return 540;
    if (q->structVersion != 1) return 43;
    if (q->numberOfRegions > (uint32_t)((0x7fffffff - 16) / 16)) return 749;
    *pbol = 16 * (int32_t)q->numberOfRegions;
    break;
  }
  case 2: case 3: case 4: case 5: case 9: case 16: case 23: case 24: case 25: case 26: case 30:
  case 37: case 38: case 39: case 41: case 78: case 79: case 81: case 86:
  case 59: case 75: case 84: case 87:
    *pbol = sw > 0 ? sw : 0;
    break;
  case 21:
    *pbol = sw >= 0 ? sw : record_length(g, filno);
    break;
  case 33: case 100:
    *pbol = lw > 0 ? lw : 0;
    break;
  case 43:
    *pbol = 4;
    break;
  case 20:
    *pbol = 0;
    break;
  case 44:
    *pbol = filno == 7 || filno == 9 ? 8 : filno == 5 ? 72 : 0;
    break;
  case 46: case 47:
    if (sw < 0 || sw > 0x7fffffff / 16) return 634;
    *pbol = 16 * sw;
    break;
  case 48: {
    const unsigned char *b = ptr1;
    if (!b) return 540;
    int32_t v = (int32_t)vx_le32(b), n = (int32_t)vx_le32(b + 8);
    if (v != 1 && v != 2) return 909;
    if (n < 0 || n > (0x7fffffff / 4) - 7) return 634;
    *pbol = 4 * ((v == 1 ? 6 : 7) + n);
    break;
  }
  case 58: {
    vxVFYFIL *b = ptr1;
    if (!b) return 540;
    if (b->versn != 1) return 909;
    if (b->errbuf && b->errbufsiz > 0) b->errbuf[0] = 0;
    *pbol = 0; /* raised to the buffer's room with a callback */
    break;
  }
  case 51:
    *pbol = 8;
    break;
  case 54:
    *pbol = lw == 2 ? 16 : 0;
    break;
  case 68:
    *pbol = 16;
    break;
  case 69: {
    int32_t stride = lw == 1 ? 180 : lw == 2 ? 192 : 0;
    if (sw < 0) return 634;
    if (stride && sw > 0x7fffffff / stride) return 749; /* a room past 2 GiB */
    *pbol = stride * sw;
    break;
  }
  default:
    *pbol = 0;
  }
  return 0;
}

/* After the final reply. */
void vx_ext_done(vxgvars *g, int16_t sub, int32_t filno, int32_t *pl, int32_t *ps, const rsppb *rb,
                 int ok) {
  if (pl) *pl = rb->qblg;
  if (vx_xcall_reader(sub)) {
    /* the reader's calls take both words and the high word, also on
     * errors (a 620 names the room the change needs) */
    if (ps) *ps = rb->qbsz;
    g->svxhghwrd = rb->qblg2;
    return;
  }
  if (sub == 85) g->sisam_fil = rb->qbef32;
  if (!ps) return;
  switch (sub) {
  case 21:
    if (ok || rb->qber == 598 || rb->qber == 893) *ps = rb->qbsz;
    break;
  case 26: case 37: case 38: case 39: case 41: case 46: case 47: case 69: case 77: case 78:
    if (ok) *ps = rb->qbsz;
    break;
  case 61: /* callback lists: the count of records, or after 153 the room
            * they need */
    if (ok) *ps = rb->qbsz;
    break;
  case 71:
    /* too little room: the size the entries need */
    if (ok || rb->qber == 153) *ps = rb->qbsz;
    break;
  case 44:
    if (ok && (filno == 3 || filno == 7 || filno == 9)) *ps = rb->qbsz;
    break;
  case 59:
    if (ok || (g->svxsrvver < -2 && rb->qber == 153)) *ps = rb->qbsz;
    break;
  case 84: case 87: case 100:
    *ps = rb->qbsz;
    break;
  case 63: /* a full-text move: the record's length; a dictionary read
            * too big for its buffer: the room it needs */
    if (ok || g->svxsrvver < -2 || rb->qber == 153) *ps = rb->qbsz;
    break;
  case 30:
    if (ok) *ps = rb->qbsz;
    break;
  default:
    break;
  }
}

/* ---- extended create blocks read back (subcode 5) ------------------------------ */

/* The 64-byte extended create block the physical file of filno was made
 * with (an index: the index file it lives in). */
VX_API int32_t GETXCREBLK(int32_t filno, XCREblk *pxcreblk) {
  if (!pxcreblk) return 540;
  return sep(5, filno, 0, (int32_t)sizeof *pxcreblk, 0, NULL, pxcreblk, NULL);
}

/* ---- automatic system-time fields (subcodes 73 to 76) ---------------------------- */

/* The definitions travel as the mode-1 stream of A_STFIELDS2stream. */
VX_API int32_t addAutoSysTimeFields(int32_t datno, A_STFIELDS *defs) {
  if (!defs) return 540;
  return sep(73, datno, 0, 0, 0, defs, NULL, NULL);
}
VX_API int32_t RemoveAutoSysTimeFields(int32_t datno) { return sep(74, datno, 0, 0, 0, NULL, NULL, NULL); }
VX_API int32_t UpdateAutoSysTimeFields(int32_t datno, A_STFIELDS *defs) {
  if (!defs) return 540;
  return sep(76, datno, 0, 0, 0, defs, NULL, NULL);
}

/* The file's definition in the unpacked form: a 16-byte head (version,
 * count, 4 reserved bytes, the entries' reference) and 8-byte entries
 * (field number, mode byte). The request carries the mode-2 stream of a
 * head naming the room; the reply's entry reference is set to the
 * buffer's entries, and from a server of the other order the version,
 * the count and each entry's field number are turned. The long value is
 * the result, also on failure (0 there). */
VX_API int32_t WhichAutoSysTimeFields(int32_t datno, void *bufptr, int32_t bufsiz) {
  if (!bufptr || bufsiz < 0) return 0;
  vxgvars *g = vxThrdGet();
  A_STFIELDS room = {1, (int16_t)(bufsiz >= 16 ? ((bufsiz - 16) / 8 > 0x7fff ? 0x7fff : (bufsiz - 16) / 8) : 0),
                     NULL};
  sepblk b;
  int32_t r = sep(75, datno, 0, bufsiz, 0, &room, bufptr, &b);
  if (g && !g->suerr_cod && bufsiz >= 16) {
    unsigned char *p = bufptr;
    if (vx_order_differs(g)) turn16_at(p), turn16_at(p + 2);
    int32_t n = (int16_t)vx_le16(p + 2), got = b.sizeval > 0 && b.sizeval < bufsiz ? b.sizeval : bufsiz;
    if (n < 0) n = 0;
    if (n > (got - 16) / 8) n = (got - 16) / 8;
    if (vx_order_differs(g))
      for (int32_t i = 0; i < n; i++) turn32_at(p + 16 + 8 * i);
    A_STFIELD *entries = (A_STFIELD *)(p + 16);
    memcpy(p + 8, &entries, sizeof entries);
  }
  return r;
}

/* Input of 73, 75 and 76: the stream written in the server's order. */
static int16_t vx_ext_pack_stfields(vxgvars *g, int16_t sub, const void *defs, vxpieces *pc) {
  void *out = NULL;
  int32_t size = 0;
  int32_t e = A_STFIELDS2stream(sub == 75 ? 2 : 1, defs, vx_order_differs(g), &out, &size);
  if (e) return (int16_t)e;
  pc->scratch = out;
  pc->ref[0] = out, pc->len[0] = size;
  return 0;
}
