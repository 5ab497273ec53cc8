/* Applying one change on the target server: records added, rewritten and
 * deleted (with the optional conflict check against the target's record
 * and the lock-retry budget), the logged file operations whose engine
 * calls this library has, and transaction control. File names of logged
 * operations pass through the agent's redirection rules first. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "internal/vxbytes.h"
#include "internal/vxlocal.h"
#include "internal/vxrepl.h"
#include "vexel/vxadm.h"
#include "vexel/vxatrd.h"
#include "vexel/vxbatch.h"
#include "vexel/vxblock.h"
#include "vexel/vxfile.h"
#include "vexel/vxfname.h"
#include "vexel/vxgvars.h"
#include "vexel/vxifil.h"
#include "vexel/vxrplpay.h"
#include "vexel/vxschema.h"
#include "vexel/vxtran.h"

#define RA_LOG(st, lvl, ...)                                                                       \
  do {                                                                                             \
    if ((st) && (st)->svxRAlog) (st)->svxRAlog((st), (lvl), __VA_ARGS__);                          \
  } while (0)


#ifndef CREATE_IFIL_OPTION_NOUNQNUM
#define CREATE_IFIL_OPTION_NOUNQNUM 1
#endif

static vxgvars *inst(void) { return vxThrdGet(); }

static void sleep_ms(int32_t ms) {
  if (ms <= 0) return;
  struct timespec t = {ms / 1000, (long)(ms % 1000) * 1000000L};
  nanosleep(&t, NULL);
}

/* The images of a record change inside varinf. */
typedef struct images {
  unsigned char *key, *oldkey, *oldimg, *newimg;
  int32_t schmid; /* -1: none carried */
} images;

static void locate(vxCHGB *chg, images *im) {
  unsigned char *p = (unsigned char *)chg->varinf;
  im->key = p;
  im->oldkey = p + chg->keylen;
  im->oldimg = im->oldkey + chg->oldkln;
  im->newimg = im->oldimg + chg->oldrln;
  im->schmid = -1;
  if (chg->flags2 & 0x01) memcpy(&im->schmid, im->newimg + chg->reclen, 4);
}

static int32_t check_schema(_vxrastt *st, const vxfilh *fh, const vxCHGB *chg, const images *im) {
  if (st && st->schkschmid && (chg->flags2 & 0x01) && im->schmid != fh->schmid) return 1037;
  return 0;
}

/* ---- redirection ---- */

static int32_t redirect(_vxrastt *st, const char *name, char *out) {
  if (!name) return 540;
  int32_t r = uredirect(name, out, NULL, NULL, st ? st->sredirectlist : NULL);
  if (r == 0) {
    snprintf(out, VXREPL_NAMLEN, "%.254s", name);
    return 0;
  }
  if (r == 1) return 0;
  RA_LOG(st, RA_STATUS_ERR, "Failed to get redirected filename for file %s: %d", name, r);
  return r;
}

/* ---- reopening ---- */

static int32_t reopen_if_needed(vxCNXH *cnx, vxfilh *fh) {
  if (!(fh->opnmod & 0x09)) return 0;
  SETOPS(0x2000000, 2);
  int32_t e = vxReplCloseFile(cnx, fh);
  SETOPS(0x2000000, 0);
  if (e) return e;
  ivxReplCloseAllHandles(fh);
  fh->opnmod &= ~0x09;
  SETOPS(0x2000000, 2);
  e = vxReplOpenFile(cnx, fh->filnam, fh);
  SETOPS(0x2000000, 0);
  if (!e) ivxReplPassOn(fh);
  return e;
}

/* ---- records ---- */

static int32_t do_add(vxCNXH *cnx, vxfilh *fh, vxCHGB *chg) {
  _vxrastt *st = cnx->pvrepstt;
  images im;
  locate(chg, &im);
  int32_t e = check_schema(st, fh, chg, &im);
  if (e) return e;
  if (fh->filmod & 0x04) {
    e = ADDVREC(fh->datno, im.newimg, (VRLEN)chg->reclen);
  } else if (chg->reclen != (uint16_t)fh->reclen) {
    RA_LOG(st, RA_STATUS_ERR,
           "ivxReplDoAdd: ADDREC record image for file %s of %d bytes does not match record length for target "
           "file of %d bytes",
           fh->filnam, (int)chg->reclen, (int)(uint16_t)fh->reclen);
    return 153;
  } else {
    e = ADDREC(fh->datno, im.newimg);
  }
  if (e == 2) TRANRST(-1);
  return e;
}

/* The target's serial segment and identity value copied into an image of
 * len bytes, from the target record of tlen bytes. */
static void take_target_values(vxCNXH *cnx, const vxfilh *fh, unsigned char *img, int32_t len,
                               const unsigned char *t, int32_t tlen) {
  if (!cnx->replsrlsegusesource && fh->srlpos > 0 && fh->srllen > 0) {
    int32_t end = fh->srlpos + fh->srllen - 1;
    if (len >= end && tlen >= end) memcpy(img + fh->srlpos - 1, t + fh->srlpos - 1, (size_t)fh->srllen);
  }
}

/* Rewrite, or checked delete (del), of the record found by the change's key. */
static int32_t do_rwt(vxCNXH *cnx, vxfilh *fh, vxCHGB *chg, int del) {
  _vxrastt *st = cnx->pvrepstt;
  vxgvars *g = inst();
  int32_t e = ivxReplGetUniqueKeyno(cnx, fh, chg);
  if (e) return e;
  images im;
  locate(chg, &im);
  if ((e = check_schema(st, fh, chg, &im))) return e;
  int var = (fh->filmod & 0x04) != 0;
  int32_t rl = (uint16_t)fh->reclen;
  int32_t need = var ? (int32_t)(chg->oldrln > chg->reclen ? chg->oldrln : chg->reclen) : rl;
  if (need < rl) need = rl;
  if (!cnx->recbuf || cnx->bufsiz < need) {
    char *n = calloc(1, (size_t)(need > 0 ? need : 1));
    if (!n) return 89;
    free(cnx->recbuf);
    cnx->recbuf = n, cnx->bufsiz = need;
  }
  if (!var && cnx->bufsiz < rl) {
    RA_LOG(st, RA_STATUS_ERR,
           "ivxReplDoRwt: EQLREC record buffer for file %s of %d bytes is smaller than record length for target "
           "file of %d bytes",
           fh->filnam, cnx->bufsiz, rl);
    return 153;
  }
  int32_t keep_to = g->svxsocktimeout;
  if (fh->loktim && keep_to <= fh->loktim + 4) g->svxsocktimeout = fh->loktim + 5;
  int32_t budget = cnx->lokretry > 0 ? cnx->lokretry : 0;
  for (;;) {
    SETOPS(0x20, 2);
    if (var) {
      VRLEN len = cnx->bufsiz;
      e = EQLVREC(fh->keyno, im.key, cnx->recbuf, &len);
      if (e == 153 && len > cnx->bufsiz && len <= VXREPL_MAXBUF) {
        char *n = calloc(1, (size_t)len);
        if (!n) {
          e = 89;
          break;
        }
        free(cnx->recbuf);
        cnx->recbuf = n, cnx->bufsiz = len;
        continue;
      }
      if (!e) cnx->redsiz = len;
    } else {
      e = EQLREC(fh->keyno, im.key, cnx->recbuf);
      if (!e) cnx->redsiz = rl;
    }
    if (e == 827) continue;
    if (e == 42 && budget > 0) {
      budget--;
      sleep_ms(cnx->loksleep);
      continue;
    }
    if (e == 42) cnx->lokdiag = var ? 1 : 3;
    break;
  }
  SETOPS(0x20, 0);
  g->svxsocktimeout = keep_to;
  if (e) return e;
  unsigned char *img = del ? im.newimg : im.oldimg;
  int32_t ilen = (int32_t)(del ? chg->reclen : chg->oldrln);
  if (st && st->schkupd) {
    take_target_values(cnx, fh, im.oldimg, (int32_t)chg->oldrln, (unsigned char *)cnx->recbuf, cnx->redsiz);
    take_target_values(cnx, fh, im.newimg, (int32_t)chg->reclen, (unsigned char *)cnx->recbuf, cnx->redsiz);
    if (ilen != cnx->redsiz || memcmp(img, cnx->recbuf, (size_t)ilen) != 0) return 1105;
  }
  if (!del && !var && (int32_t)chg->reclen != rl) {
    RA_LOG(st, RA_STATUS_ERR,
           "ivxReplDoRwt: RWTREC record image for file %s of %d bytes does not match record length for target "
           "file of %d bytes",
           fh->filnam, (int)chg->reclen, rl);
    return 153;
  }
  for (;;) {
    if (del) e = var ? DELVREC(fh->datno) : DELREC(fh->datno);
    else e = var ? RWTVREC(fh->datno, im.newimg, (VRLEN)chg->reclen) : RWTREC(fh->datno, im.newimg);
    if (e == 42 && budget > 0) {
      budget--;
      sleep_ms(cnx->loksleep);
      continue;
    }
    if (e == 42) cnx->lokdiag = var ? 2 : 4;
    break;
  }
  if (e == 2) TRANRST(-1);
  return e;
}

/* Delete by key through a batch: three words 1, 0, 0 and the key. */
static int32_t do_del(vxCNXH *cnx, vxfilh *fh, vxCHGB *chg) {
  _vxrastt *st = cnx->pvrepstt;
  int32_t e = ivxReplGetUniqueKeyno(cnx, fh, chg);
  if (e) return e;
  images im;
  locate(chg, &im);
  if ((e = check_schema(st, fh, chg, &im))) return e;
  int32_t kl = chg->keylen ? chg->keylen : chg->oldkln;
  unsigned char *req = calloc(1, 12 + (size_t)kl);
  if (!req) return 82;
  int32_t tries = cnx->lokretry > 0 ? cnx->lokretry : 0;
  for (;;) {
    vx_put_le32(req, 1), vx_put_le32(req + 4, 0), vx_put_le32(req + 8, 0);
    memcpy(req + 12, im.key, (size_t)kl);
    char out[16];
    e = BATSETX(fh->keyno, req, out, sizeof out, 0x101404);
    /* a lock wait on the server may leave the request as it was: ask again, within the budget */
    if (e || !fh->loktim || vx_le32(req) != 1 || vx_le32(req + 4) || vx_le32(req + 8) || tries-- <= 0) break;
    sleep_ms(cnx->loksleep);
  }
  char none[4];
  BATSET(fh->keyno, NULL, none, 0, 1);
  free(req);
  return e;
}

/* ---- file operations ---- */

static int32_t open_by_name(vxCNXH *cnx, const char *name, FILNO *out) {
  _vxrastt *st = cnx->pvrepstt;
  vxgvars *g = inst();
  /* shared: a delete still needs the set alone and says so itself */
  FILNO d = OPNRFILX(0, name, 1, NULL);
  if (d >= 0) {
    *out = d;
    return 0;
  }
  int32_t e = g->sisam_err ? g->sisam_err : 12;
  if (e == 12 && g->ssysiocod == -8) {
    if (st && (st->diagOptions & REPLDIAG_FILE_OPEN_ERR)) vxReplDiagnoseFileOpenFailure(cnx, name);
    return -8;
  }
  return e;
}

/* The create-ISAM-file payload: version 2, options, the packed
 * definition, and a 94-byte trailer (permission mask, group, 10 bytes of
 * password slot, data and index extensions, owner). Unpacked here until
 * the payload's own unpacker is in this library. */
typedef struct creifil {
  int32_t options;
  IFIL *ifil; /* one block with its strings (free) */
  XCREblk *xcre;
  LONG permmask;
  char groupid[33], dataextn[9], indxextn[9], owner[33];
} creifil;

static int32_t unpack_creifil(const char *buf, int32_t len, creifil *c) {
  if (!buf || len < 102) return 749;
  if ((int32_t)vx_le32(buf) != 2) return 43;
  memset(c, 0, sizeof *c);
  c->options = (int32_t)vx_le32(buf + 4);
  VRLEN dlen = len - 8 - 94;
  const char *t = buf + 8 + dlen;
  c->permmask = (LONG)vx_le32(t);
  memcpy(c->groupid, t + 4, 32);
  memcpy(c->dataextn, t + 46, 8);
  memcpy(c->indxextn, t + 54, 8);
  memcpy(c->owner, t + 62, 32);
  void *copy = malloc((size_t)dlen);
  if (!copy) return 82;
  memcpy(copy, buf + 8, (size_t)dlen);
  VRLEN out = 0;
  c->ifil = makifilx(copy, NULL, NULL, 1, dlen, &out, 2, &c->xcre, 0, 4, 4);
  if (!c->ifil) return inst()->sisam_err ? inst()->sisam_err : 198;
  return 0;
}

/* An existing set in the way of a create: deleted, or the error that kept it. */
static int32_t replace_set(vxCNXH *cnx, IFIL *f, const char *dext) {
  _vxrastt *st = cnx->pvrepstt;
  vxgvars *g = inst();
  int32_t sys = g->ssysiocod;
  TRANRST(-1);
  char name[VXREPL_NAMLEN + 16];
  snprintf(name, sizeof name, "%s%s", f->pfilnam, dext && dext[0] ? dext : ".dat");
  FILNO d = OPNRFILX(0, name, 1, NULL); /* shared: whether it can go shows at the delete */
  if (d < 0) return 19;
  PUTHDR(-1, 48, 46);
  int32_t e = DELRFIL(d);
  int32_t e2 = e ? 0 : PUTHDR(-2, 0, 46);
  if (e || e2) {
    /* the old set stays: say why, and create nothing */
    PUTHDR(-3, 0, 46);
    CLRFIL(d);
    g->ssysiocod = sys;
    return e ? e : e2;
  }
  if (st && (st->diagOptions & REPLDIAG_FILE_OPEN_ERR))
    RA_LOG(st, RA_STATUS_INF, "vxReplChangeRecord: Deleted existing file %s", name);
  return 0;
}

static int32_t do_creifil(vxCNXH *cnx, vxfilh *fh, vxCHGB *chg) {
  _vxrastt *st = cnx->pvrepstt;
  vxgvars *g = inst();
  if (!fh) return 540;
  creifil c;
  int32_t e = unpack_creifil(chg->varinf, (int32_t)chg->varlen, &c);
  if (e) return e;
  IFIL *f = c.ifil;
  if (c.xcre && (c.xcre->x8mode & 0x1000000)) {
    free(f);
    return 0;
  }
  char *names = calloc((size_t)f->dnumidx + 1, VXREPL_NAMLEN);
  if (!names) {
    free(f);
    return 82;
  }
  if (!st) e = 540;
  if (!e) e = redirect(st, f->pfilnam, names);
  for (COUNT i = 0; !e && i < f->dnumidx; i++)
    if (f->ix[i].aidxnam && !(e = redirect(st, f->ix[i].aidxnam, names + VXREPL_NAMLEN * (i + 1))))
      f->ix[i].aidxnam = names + VXREPL_NAMLEN * (i + 1);
  if (!e) {
    f->pfilnam = names;
    vxfilh *p = fh->pofilhnd ? fh->pofilhnd : fh;
    if (p->datno >= 0) vxReplCloseFile(cnx, p);
    ivxReplCloseAllHandles(fh);
    f->dfilno = -1;
    if ((c.options & CREATE_IFIL_OPTION_NOUNQNUM) && c.xcre) c.xcre->splval &= ~0x18;
    const char *dx = c.dataextn[0] ? c.dataextn : NULL, *ix = c.indxextn[0] ? c.indxextn : NULL;
    e = CREIFILX8(f, dx, ix, c.permmask, c.groupid, NULL, c.xcre);
    if (e == 19 && !(e = replace_set(cnx, f, dx))) e = CREIFILX8(f, dx, ix, c.permmask, c.groupid, NULL, c.xcre);
  }
  if (!e) {
    snprintf(fh->filnam, sizeof fh->filnam, "%s%s", names, c.dataextn[0] ? c.dataextn : ".dat");
    fh->datno = f->tfilno;
    fh->numidx = f->dnumidx;
    fh->attrib &= ~FILHND_ATTRIB_REOPEN;
    e = vxReplOpenFile(cnx, fh->filnam, fh); /* open already: the attributes are read */
    if (!e) {
      ivxReplPassOn(fh);
      if (st) st->numberOfOpenFiles++;
      if (st && st->pAddFileNameToOpenFileList) st->pAddFileNameToOpenFileList(st, fh->filnam, fh->fileid);
      e = PUTHDR(fh->datno, 1, 24);
    }
  }
  (void)g;
  free(names);
  free(f);
  return e;
}

static int32_t do_delifil(vxCNXH *cnx, vxfilh *fh, vxCHGB *chg) {
  _vxrastt *st = cnx->pvrepstt;
  deleteIfilParams_t *p = NULL;
  int32_t e = makDELIFIL(chg->varinf, (int32_t)chg->varlen, 0, &p);
  if (e) return e;
  if (p->options & DELETE_IFIL_OPTION_TRANDEP) chg->flags2 |= 0x08;
  if (fh) {
    if (!(e = reopen_if_needed(cnx, fh))) {
      e = DELRFIL(fh->datno);
      if (!e && st && st->numberOfOpenFiles) st->numberOfOpenFiles--;
      if (!e && st && st->pRemoveFileNameFromOpenFileList) st->pRemoveFileNameFromOpenFileList(st, fh->filnam);
      ivxReplCloseAllHandles(fh);
    }
  } else {
    char name[VXREPL_NAMLEN];
    FILNO d = -1;
    if (!st) e = 540;
    else if (!(e = redirect(st, p->fileName, name)) && !(e = open_by_name(cnx, name, &d)))
      e = DELRFIL(d); /* the source deleted the set: so does the target */
  }
  freDELIFIL(p);
  return e;
}

static int32_t do_serial(vxCNXH *cnx, vxfilh *fh, vxCHGB *chg) {
  _vxrastt *st = cnx->pvrepstt;
  serialNumParams_t *p = NULL;
  int32_t e = makSERIALNUM(chg->varinf, (int32_t)chg->varlen, 0, &p);
  if (e) return e;
  char name[VXREPL_NAMLEN];
  FILNO d = -1;
  int own = 0;
  if (!st) e = 540;
  else if (!(e = redirect(st, p->filnam, name))) {
    if (!fh) {
      if (!(e = open_by_name(cnx, name, &d))) own = 1;
    } else {
      d = fh->datno;
    }
  }
  if (!e) {
    if (p->options & SERIALNUM_OPTION_INCREMENT) {
      SETOPS(0x80000, 2);
      if (SERIALNUM(d) == 0) e = inst()->suerr_cod;
      SETOPS(0x80000, 0);
    } else {
      if (fh) e = reopen_if_needed(cnx, fh), d = fh->datno;
      if (!e) {
        vxSETHGH((int32_t)(p->serialNumber >> 32));
        e = PUTHDR(d, (LONG)(uint32_t)p->serialNumber, 1);
      }
    }
  }
  if (own) CLRFIL(d);
  freSERIALNUM(p);
  return e;
}

static int32_t do_defblk(vxCNXH *cnx, vxfilh *fh, vxCHGB *chg) {
  if (!fh) return 540;
  setDefBlkParams_t *p = NULL;
  int32_t e = makSETDEFBLK(chg->varinf, (int32_t)chg->varlen, 0, &p);
  if (e) return e;
  if (!(e = reopen_if_needed(cnx, fh))) e = SETDEFBLKX(fh->datno, &p->def, p->alt);
  freSETDEFBLK(p);
  return e;
}

static int32_t do_ptadmin(vxfilh *fh, vxCHGB *chg) {
  if (!fh || !(fh->attrib & FILHND_ATTRIB_PARTHOST)) return 0;
  ptaparms *p = NULL;
  int32_t e = makPTADMIN(chg->varinf, (int32_t)chg->varlen, &p);
  if (e) return e;
  e = PTADMIN(fh->datno, p->partdesc, p->prawno, p->ptmode);
  mbfree(p);
  return e;
}

VX_API int32_t vxReplChangeRecord(vxCNXH *cnx, vxfilh *fh, vxCHGB *chg) {
  if (!cnx || !chg) return 540;
  int32_t e = ivxReplSwitchInst(cnx, VXREPL_INST_SRV);
  if (e) return e;
  _vxrastt *st = cnx->pvrepstt;
  /* The declared lengths locate the images: they must lie in what arrived. */
  if (chg->varlen && (!chg->varinf || chg->bufsiz < 0 || chg->varlen > (uint32_t)chg->bufsiz)) return 749;
  if (chg->opcode >= 3 && chg->opcode <= 5 && !ivxReplChangeFits(chg, chg->varlen)) return 749;
  switch (chg->opcode) {
  case REPL_ADDREC:
    return fh ? do_add(cnx, fh, chg) : 540;
  case REPL_RWTREC: {
    if (!fh) return 540;
    if (chg->flags & 0x02) {
      if ((e = PUTHDR(-1, 1, 39))) return e;
      if (st) st->srepstate |= 0x04;
    }
    e = do_rwt(cnx, fh, chg, 0);
    if (chg->flags & 0x04) {
      int32_t e2 = PUTHDR(-1, 0, 39);
      if (st) st->srepstate &= ~0x04;
      if (!e) e = e2;
    }
    return e;
  }
  case REPL_DELREC:
    if (!fh) return 540;
    return st && st->schkupd ? do_rwt(cnx, fh, chg, 1) : do_del(cnx, fh, chg);
  case REPL_PTADMIN:
    return do_ptadmin(fh, chg);
  case REPL_SETDEFBLK:
    return do_defblk(cnx, fh, chg);
  case REPL_DELIFIL:
    return do_delifil(cnx, fh, chg);
  case REPL_CHANGE_SERIAL_NUMBER:
    return do_serial(cnx, fh, chg);
  case REPL_CREIFIL:
    return do_creifil(cnx, fh, chg);
  case REPL_ALTER_SCHEMA: case REPL_TRUNCATE_FILE: case REPL_CREATE_INDEX:
  case REPL_ADDRES: case REPL_UPDRES: case REPL_DELRES: case REPL_DROP_INDEX: case REPL_RENIFIL:
  case REPL_ADD_IDFIELD: case REPL_DEL_IDFIELD: case REPL_RESET_IDFIELD: case REPL_XTDATR_IDFIELD:
  case REPL_CREATE_DATA_FILE: case REPL_DELETE_DATA_FILE: case REPL_RESTORE_POINT: case REPL_COPY_FILE:
  case REPL_PUTIFIL:
    return 454; /* their engine calls are not in this library yet */
  default:
    return 446;
  }
}

VX_API int32_t vxReplTranCtl(vxCNXH *cnx, vxCHGB *chg) {
  if (!cnx || !chg) return 540;
  int32_t e = ivxReplSwitchInst(cnx, VXREPL_INST_SRV);
  if (e) return e;
  _vxrastt *st = cnx->pvrepstt;
  switch (chg->opcode) {
  case REPL_BEGTRAN:
    return TRANBEG(0x8030) ? 0 : inst()->suerr_cod;
  case REPL_SUCTRAN:
  case REPL_ENDTRAN:
    if (st && st->stransactionid && (e = vxSetTransactionId(st->stransactionid))) return e;
    return TRANEND(0x2A);
  case REPL_ABRTRAN:
    e = TRANABTX(0x2A);
    return e == 71 ? 0 : e;
  default:
    return 446;
  }
}
