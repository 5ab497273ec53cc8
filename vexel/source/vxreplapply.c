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
#include "vexel/vxasupres.h"
#include "vexel/vxatrd.h"
#include "vexel/vxext.h"
#include "vexel/vxfcp.h"
#include "vexel/vxidxset.h"
#include "vexel/vxkeycall.h"
#include "vexel/vxopt.h"
#include "vexel/vxreplcall.h"
#include "vexel/vxres.h"
#include "vexel/vxsec.h"
#include "vexel/vxsess.h"
#include "vexel/vxsmall.h"
#include "vexel/vxbatch.h"
#include "vexel/vxblock.h"
#include "vexel/vxcrt.h"
#include "vexel/vxfile.h"
#include "vexel/vxfname.h"
#include "vexel/vxgvars.h"
#include "vexel/vxifil.h"
#include "vexel/vxrplpay.h"
#include "vexel/vxschema.h"
#include "vexel/vxtran.h"

/* Carries out one replicated change on the target. vxReplChangeRecord makes the connection's
   instance current, checks the declared lengths and picks a handler by opcode. Record handlers
   find the key and images inside varinf; file handlers unpack varinf into a parameter block,
   redirect the names in it, make the engine call and free the block. The handlers share the file
   handle and keep its file number, name and key number in step with the target, so that the next
   change finds the right file. vxReplTranCtl begins, commits or aborts the transaction around
   them. */
#define RA_LOG(st, lvl, ...)                                                                       \
  do {                                                                                             \
    if ((st) && (st)->svxRAlog) (st)->svxRAlog((st), (lvl), __VA_ARGS__);                          \
  } while (0)



/* The block belongs to the instance current on the thread, so it is fetched after the switch and
   not kept between changes. */
static vxgvars *inst(void) { return vxThrdGet(); }

static void sleep_ms(int32_t ms) {
  if (ms <= 0) return;
  /* The nanosecond field must stay below one second, hence the split: 2500 ms becomes 2 s and
     500000000 ns. A signal can end the wait early. */
  struct timespec t = {ms / 1000, (long)(ms % 1000) * 1000000L};
  nanosleep(&t, NULL);
}

/* The images of a record change inside varinf. */
typedef struct images {
  /* These point into the change's own buffer; nothing here is owned, and writing through them
     alters the change. */
  unsigned char *key, *oldkey, *oldimg, *newimg;
  int32_t schmid; /* -1: none carried */
} images;

/* The parts lie back to back: key, old key, old image, new image, schema id. With a key of 8, no
   old key and two images of 40, the old image starts at 8, the new one at 48 and the id at 88. No
   length is checked here; vxReplChangeRecord has done that through ivxReplChangeFits. */
static void locate(vxCHGB *chg, images *im) {
  unsigned char *p = (unsigned char *)chg->varinf;
  im->key = p;
  im->oldkey = p + chg->keylen;
  im->oldimg = im->oldkey + chg->oldkln;
  im->newimg = im->oldimg + chg->oldrln;
  im->schmid = -1;
  /* Copied bytewise because the id follows an image of arbitrary length and may be unaligned. */
  if (chg->flags2 & 0x01) memcpy(&im->schmid, im->newimg + chg->reclen, 4);
}

static int32_t check_schema(_vxrastt *st, const vxfilh *fh, const vxCHGB *chg, const images *im) {
  /* A change without a schema id passes, as does every change when the agent has not asked for the
     check. */
  if (st && st->schkschmid && (chg->flags2 & 0x01) && im->schmid != fh->schmid) return 1037;
  return 0;
}

/* ---- redirection ---- */

static int32_t redirect(_vxrastt *st, const char *name, char *out) {
  if (!name) return 540;
  int32_t r = uredirect(name, out, NULL, NULL, st ? st->sredirectlist : NULL);
  /* 0 means that no rule applied and the name is used as it came, cut to 254 characters; with 1
     the new name is already in out. Either way out must have room for VXREPL_NAMLEN bytes. */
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
  /* Only a file opened with one of the bits 0x09 is closed and opened again without them. The bits
     are cleared between the two steps, so that the second open uses the reduced mode. */
  if (!(fh->opnmod & 0x09)) return 0;
  SETOPS(0x2000000, 2);
  int32_t e = vxReplCloseFile(cnx, fh);
  /* The option is taken back before the result is looked at, so that an error return does not
     leave it on for later calls. */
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
  /* Set only after the schema check, whose early return would otherwise leave the alignment on;
     below this point there is a single way out, which resets it. */
  if (cnx->set_align) inst()->sappalign = (char)fh->align;
  /* Variable-length files take the image at its own length. For fixed-length files the length must
     match exactly: an image of 120 bytes for records of 128 gives 153 and nothing is added. */
  if (fh->filmod & 0x04) {
    e = ADDVREC(fh->datno, im.newimg, (VRLEN)chg->reclen);
  } else if (chg->reclen != (uint16_t)fh->reclen) {
    RA_LOG(st, RA_STATUS_ERR,
           "ivxReplDoAdd: ADDREC record image for file %s of %d bytes does not match record length for target "
           "file of %d bytes",
           fh->filnam, (int)chg->reclen, (int)(uint16_t)fh->reclen);
    e = 153;
  } else {
    e = ADDREC(fh->datno, im.newimg);
  }
  if (e == 2) TRANRST(-1);
  if (cnx->set_align) inst()->sappalign = 0;
  return e;
}

/* The target's identity value copied into an image of len bytes from the
 * target record of tlen bytes: the field is located in both by the file's
 * schema (a variable part may move it); 749 when the two lengths differ. */
static int32_t take_identity(const vxfilh *fh, unsigned char *img, int32_t len, unsigned char *t, int32_t tlen) {
  int32_t io = 0, il = 0, to = 0, tl = 0;
  int32_t e = vxGetIdFieldOffsetInRecord(fh->datno, img, len, NULL, 0, fh->idfield, &io, &il);
  if (!e) e = vxGetIdFieldOffsetInRecord(fh->datno, t, tlen, NULL, 0, fh->idfield, &to, &tl);
  if (e) return e;
  /* The copy uses one width for both records, so the two fields must be equally wide. */
  if (il != tl) return 749;
  /* The copy writes into the change's buffer, so both ends are checked first: offset 36 with width
     8 in an image of 40 would end at 44 and gives 749. */
  if (io < 0 || to < 0 || il < 0 || io + il > len || to + tl > tlen) return 749;
  memcpy(img + io, t + to, (size_t)il);
  return 0;
}

/* The target's serial segment and identity value copied into an image of
 * len bytes, from the target record of tlen bytes. Neither can stop the
 * rewrite: an image they cannot be put into is compared as it came. */
static void take_target_values(vxCNXH *cnx, const vxfilh *fh, unsigned char *img, int32_t len,
                               unsigned char *t, int32_t tlen) {
  if (!cnx->replsrlsegusesource && fh->srlpos > 0 && fh->srllen > 0) {
    /* srlpos counts from 1: position 5 with length 8 ends at 12 and covers the bytes at offsets 4
       to 11. Both records must reach that far, or the segment is left as it came. */
    int32_t end = fh->srlpos + fh->srllen - 1;
    if (len >= end && tlen >= end) memcpy(img + fh->srlpos - 1, t + fh->srlpos - 1, (size_t)fh->srllen);
  }
  if (!cnx->replidentusesource && fh->idfield != -1 && len > 0 && tlen > 0) {
    vxgvars *g = inst();
    /* The copy may fail without consequence, so its error codes are put back and do not show up as
       the change's own. */
    int16_t ue = g->suerr_cod, ie = g->sisam_err;
    int32_t fe = g->sisam_fil;
    (void)take_identity(fh, img, len, t, tlen);
    g->suerr_cod = ue, g->sisam_err = ie, g->sisam_fil = fe;
  }
}

static int32_t do_rwt_aligned(vxCNXH *cnx, vxfilh *fh, vxCHGB *chg, int del);

/* Rewrite, or checked delete (del), of the record found by the change's
 * key, under the file's alignment when the connection asks for it. */
static int32_t do_rwt(vxCNXH *cnx, vxfilh *fh, vxCHGB *chg, int del) {
  /* Setting and resetting the alignment out here covers all the early returns of do_rwt_aligned. */
  if (cnx->set_align) inst()->sappalign = (char)fh->align;
  int32_t e = do_rwt_aligned(cnx, fh, chg, del);
  if (cnx->set_align) inst()->sappalign = 0;
  return e;
}

static int32_t do_rwt_aligned(vxCNXH *cnx, vxfilh *fh, vxCHGB *chg, int del) {
  _vxrastt *st = cnx->pvrepstt;
  vxgvars *g = inst();
  int32_t e = ivxReplGetUniqueKeyno(cnx, fh, chg);
  if (e) return e;
  images im;
  locate(chg, &im);
  if ((e = check_schema(st, fh, chg, &im))) return e;
  int var = (fh->filmod & 0x04) != 0;
  /* Read as unsigned 16 bits: a stored -25536 means 40000 bytes. */
  int32_t rl = (uint16_t)fh->reclen;
  int32_t need = var ? (int32_t)(chg->oldrln > chg->reclen ? chg->oldrln : chg->reclen) : rl;
  /* The buffer holds the larger of the two images, but never less than the file's record length,
     which is the whole record for fixed-length files. */
  if (need < rl) need = rl;
  /* The buffer stays with the connection for later changes and is replaced only when too small.
     Its contents need no copying, since the read below fills it, and the old one is freed only
     after the new one exists. */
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
  /* The client must wait longer than the server may hold it on a lock, or the call would time out
     first. With a lock time of 10, a timeout of 14 is raised to 15, and one of 15 stays. */
  if (fh->loktim && keep_to <= fh->loktim + 4) g->svxsocktimeout = fh->loktim + 5;
  /* One budget serves both the read and the write loop: of 3 retries, two spent on the read leave
     one for the rewrite. A negative setting counts as none. */
  int32_t budget = cnx->lokretry > 0 ? cnx->lokretry : 0;
  for (;;) {
    SETOPS(0x20, 2);
    if (var) {
      VRLEN len = cnx->bufsiz;
      e = EQLVREC(fh->keyno, im.key, cnx->recbuf, &len);
      /* The record is longer than the buffer and len now tells by how much, so the buffer grows
         and the read is repeated without touching the budget. VXREPL_MAXBUF limits what a reported
         length can make this allocate. */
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
    /* lokdiag records where the lock was met: 1 and 2 are read and write of a variable-length
       record, 3 and 4 the same for a fixed-length one. */
    if (e == 42) cnx->lokdiag = var ? 1 : 3;
    break;
  }
  /* The loop is left only by break, so the option and the socket timeout are restored on errors
     too. */
  SETOPS(0x20, 0);
  g->svxsocktimeout = keep_to;
  if (e) return e;
  /* A delete is compared against the image in the new position, a rewrite against the old one. */
  unsigned char *img = del ? im.newimg : im.oldimg;
  int32_t ilen = (int32_t)(del ? chg->reclen : chg->oldrln);
  /* The target may rightly hold its own serial and identity values, so these are copied into both
     images first: in the old one they then cause no false conflict, and in the new one the rewrite
     keeps them. Any other difference, in length or content, gives 1105 before the record is
     touched. */
  if (st && st->schkupd) {
    take_target_values(cnx, fh, im.oldimg, (int32_t)chg->oldrln, (unsigned char *)cnx->recbuf, cnx->redsiz);
    take_target_values(cnx, fh, im.newimg, (int32_t)chg->reclen, (unsigned char *)cnx->recbuf, cnx->redsiz);
    if (ilen != cnx->redsiz || memcmp(img, cnx->recbuf, (size_t)ilen) != 0) return 1105;
  }
  /* A delete writes no image, so its length is not held against the file's. */
  if (!del && !var && (int32_t)chg->reclen != rl) {
    RA_LOG(st, RA_STATUS_ERR,
           "ivxReplDoRwt: RWTREC record image for file %s of %d bytes does not match record length for target "
           "file of %d bytes",
           fh->filnam, (int)chg->reclen, rl);
    return 153;
  }
  /* The record has been read and compared by now, so a lock here repeats only the write. */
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
  /* With keylen 0 the old key starts at the same address as the key, so im.key below is right in
     both cases. */
  int32_t kl = chg->keylen ? chg->keylen : chg->oldkln;
  unsigned char *req = calloc(1, 12 + (size_t)kl);
  if (!req) return 82;
  int32_t tries = cnx->lokretry > 0 ? cnx->lokretry : 0;
  for (;;) {
    /* The request is filled anew for each try, because the call may change these words; the test
       below reads them to see whether it did. With a budget of 3 there are at most four calls. */
    vx_put_le32(req, 1), vx_put_le32(req + 4, 0), vx_put_le32(req + 8, 0);
    memcpy(req + 12, im.key, (size_t)kl);
    char out[16];
    e = BATSETX(fh->keyno, req, out, sizeof out, 0x101404);
    /* a lock wait on the server may leave the request as it was: ask again, within the budget */
    if (e || !fh->loktim || vx_le32(req) != 1 || vx_le32(req + 4) || vx_le32(req + 8) || tries-- <= 0) break;
    sleep_ms(cnx->loksleep);
  }
  char none[4];
  /* Made after success and failure alike; its result is dropped so that the caller sees the error
     of the delete. */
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
  /* When no code was recorded 12 stands in, so a failed open never returns 0. */
  int32_t e = g->sisam_err ? g->sisam_err : 12;
  if (e == 12 && g->ssysiocod == -8) {
    if (st && (st->diagOptions & REPLDIAG_FILE_OPEN_ERR)) vxReplDiagnoseFileOpenFailure(cnx, name);
    return -8;
  }
  return e;
}

/* An existing set in the way of a create: deleted, or the error that kept it. */
static int32_t replace_set(vxCNXH *cnx, IFIL *f, const char *dext) {
  _vxrastt *st = cnx->pvrepstt;
  vxgvars *g = inst();
  /* Kept because the open and the delete below may overwrite it; it is put back when the delete
     fails. */
  int32_t sys = g->ssysiocod;
  TRANRST(-1);
  char name[VXREPL_NAMLEN + 16];
  /* An empty extension means ".dat", the same rule by which do_creifil names the handle. */
  snprintf(name, sizeof name, "%s%s", f->pfilnam, dext && dext[0] ? dext : ".dat");
  FILNO d = OPNRFILX(0, name, 1, NULL); /* shared: whether it can go shows at the delete */
  if (d < 0) return 19;
  /* Three calls of mode 46 frame the delete: -1 before it, -2 once it has succeeded, and -3 when
     either the delete or the -2 call failed. */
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

/* The names of a set redirected: the data file's (unless idx_only) and
 * every index's into one block of 255 bytes per name, which the set then
 * points into (free it when the change ends). */
static int32_t redirect_set(_vxrastt *st, IFIL *f, int idx_only, char **pnames) {
  *pnames = NULL;
  if (!st) return 540;
  /* Slot 0 is the data file's and slot i + 1 belongs to index i, so with two indexes there are
     three slots and the last starts at offset 510. */
  char *names = calloc((size_t)(f->dnumidx > 0 ? f->dnumidx : 0) + 1, VXREPL_NAMLEN);
  if (!names) return 82;
  int32_t e = 0;
  if (!idx_only) {
    if (!f->pfilnam) e = 540;
    else if (!(e = redirect(st, f->pfilnam, names))) f->pfilnam = names;
  }
  for (COUNT i = 0; !e && i < f->dnumidx; i++) {
    char *slot = names + VXREPL_NAMLEN * (i + 1);
    /* Indexes without a name keep none and leave their slot empty. After an error some names
       already point into the block, which the caller gets back in any case and must free. */
    if (f->ix[i].aidxnam && !(e = redirect(st, f->ix[i].aidxnam, slot))) f->ix[i].aidxnam = slot;
  }
  *pnames = names;
  return e;
}

/* A 32-bit mask completed so that each of the three groups allows
 * something when the mask allows anything at all. */
static LONG complete_mask(LONG m) {
  /* 0x0002 lies in the first group only, so the other two get their defaults: 0x0002 | 0x0020 |
     0x0400 = 0x0422. A mask of 0 stays 0. */
  if (!m) return m;
  if (!(m & 0x801E)) m |= 0x0001;
  if (!(m & 0x103C0)) m |= 0x0020;
  if (!(m & 0x27800)) m |= 0x0400;
  return m;
}

/* The source's owner, group and mask on the files of a created set. The
 * first error other than 48 (the file keeps what it has) is the result. */
static int32_t set_security(FILNO datno, COUNT nfiles, const char *owner, const char *group, LONG mask) {
  char buf[40];
  int32_t first = 0;
  LONG m = complete_mask(mask);
  for (COUNT i = 0; i < nfiles; i++) {
    FILNO f = datno + i;
    size_t on = strnlen(owner, 31), gn = strnlen(group, 31);
    buf[0] = 0;
    memcpy(buf + 1, owner, on), buf[1 + on] = 0;
    /* The value goes out as a zero byte, the name and its terminator: "admin" makes 7 bytes. At
       most 31 characters are taken, so 33 bytes fit the buffer. */
    int32_t e = SECURITY(f, buf, (VRLEN)(on + 2), 4);
    /* 48 skips the group and mask of this file as well, and is not reported. */
    if (e == 48) continue;
    if (!e) {
      buf[0] = 0;
      memcpy(buf + 1, group, gn), buf[1 + gn] = 0;
      e = SECURITY(f, buf, (VRLEN)(gn + 2), 2);
    }
    if (!e) {
      buf[0] = 0;
      memcpy(buf + 1, &m, 4);
      e = SECURITY(f, buf, 5, 3);
    }
    /* The loop goes on after an error, so that the remaining files still get their settings. */
    if (e && !first) first = e;
  }
  return first;
}

/* A file the apply side has just made and holds open under the handle's
 * datno: its attributes read, the primary handle told, the agent's books
 * kept. */
static int32_t adopt_open(vxCNXH *cnx, vxfilh *fh) {
  _vxrastt *st = cnx->pvrepstt;
  fh->attrib &= ~FILHND_ATTRIB_REOPEN;
  int32_t e = vxReplOpenFile(cnx, fh->filnam, fh); /* open already: the attributes are read */
  if (e) return e;
  ivxReplPassOn(fh);
  /* Counted only after the attributes were read, so a failed adoption does not raise the number
     that a later delete lowers. */
  if (st) st->numberOfOpenFiles++;
  if (st && st->pAddFileNameToOpenFileList) st->pAddFileNameToOpenFileList(st, fh->filnam, fh->fileid);
  return 0;
}

static void close_primary(vxCNXH *cnx, vxfilh *fh) {
  /* The server file is held by the primary handle, so that one is closed even when the change came
     with a secondary. The result of the close is ignored and the handles are dropped regardless;
     the create or truncate that follows reports a file still in use. */
  vxfilh *p = fh->pofilhnd ? fh->pofilhnd : fh;
  if (p->datno >= 0) {
    SETOPS(0x2000000, 2);
    vxReplCloseFile(cnx, p);
    SETOPS(0x2000000, 0);
  }
  ivxReplCloseAllHandles(fh);
}

static int32_t do_creifil(vxCNXH *cnx, vxfilh *fh, vxCHGB *chg) {
  _vxrastt *st = cnx->pvrepstt;
  if (!fh) return 540;
  createIfilParams_t *c = NULL;
  int32_t e = makCREIFIL(chg->varinf, (int32_t)chg->varlen, 0, &c);
  if (e) return e;
  IFIL *f = c->pifilblk.ptr_ifil;
  XCREblk *x = c->pifilblk.ptr_xcreblk;
  /* With this mode bit the change counts as applied and no files are made. */
  if (x && (x->x8mode & 0x1000000)) {
    freCREIFIL(c);
    return 0;
  }
  char *names = NULL;
  char group[33], owner[33], dext[9], iext[9];
  /* The precision bounds the read as well as the copy, so these fields need not be terminated. */
  snprintf(group, sizeof group, "%.32s", c->pifilblk.groupid);
  snprintf(owner, sizeof owner, "%.32s", c->ownerName);
  snprintf(dext, sizeof dext, "%.8s", c->pifilblk.dataextn);
  snprintf(iext, sizeof iext, "%.8s", c->pifilblk.indxextn);
  superfileHostListEntry_t *he = NULL;
  e = redirect_set(st, f, 0, &names);
  if (!e) {
    close_primary(cnx, fh);
    /* a member set is made inside its host, which this connection must hold */
    if (strchr(f->pfilnam, '!')) e = ivxReplOpenHost(st, fh, f->pfilnam, &he);
  }
  if (!e) {
    f->dfilno = -1;
    if ((c->options & CREATE_IFIL_OPTION_NOUNQNUM) && x) x->splval &= ~0x18;
    const char *dx = dext[0] ? dext : NULL, *ix = iext[0] ? iext : NULL;
    e = CREIFILX8(f, dx, ix, c->pifilblk.permmask, group, NULL, x);
    /* 19 means that something is in the way. Once replace_set has removed it the create is tried a
       second time, and no more; otherwise the error that kept the old set is returned. */
    if (e == 19 && !(e = replace_set(cnx, f, dx))) e = CREIFILX8(f, dx, ix, c->pifilblk.permmask, group, NULL, x);
  }
  if (!e) {
    /* names begins with slot 0, the redirected data file name, so the handle follows the target's
       name and not the source's. */
    snprintf(fh->filnam, sizeof fh->filnam, "%s%s", names, dext[0] ? dext : ".dat");
    fh->datno = f->tfilno;
    fh->numidx = f->dnumidx;
    e = adopt_open(cnx, fh);
    if (!e && he) {
      /* the new member counts among the host's open members */
      he->numberOfOpenMembers++;
      (fh->pofilhnd ? fh->pofilhnd : fh)->pSuperfileHostListEntry = he;
    }
    if (!e && owner[0]) e = set_security(fh->datno, f->dnumidx, owner, group, c->pifilblk.permmask);
    /* Mode 24 is the status that vxReplSetFileStatus writes; it is set last, once the set is
       adopted and secured. */
    if (!e) e = PUTHDR(fh->datno, 1, 24);
  }
  /* a host opened for this change alone goes again */
  if (he && he->numberOfOpenMembers == 0 && he->fileId == 0) ivxReplCloseHost(st, he);
  free(names);
  freCREIFIL(c);
  return e;
}

static int32_t do_delifil(vxCNXH *cnx, vxfilh *fh, vxCHGB *chg) {
  _vxrastt *st = cnx->pvrepstt;
  deleteIfilParams_t *p = NULL;
  int32_t e = makDELIFIL(chg->varinf, (int32_t)chg->varlen, 0, &p);
  if (e) return e;
  /* Written into the caller's change, where it stays after the return. */
  if (p->options & DELETE_IFIL_OPTION_TRANDEP) chg->flags2 |= 0x08;
  if (fh) {
    if (!(e = reopen_if_needed(cnx, fh))) {
      e = DELRFIL(fh->datno);
      if (!e && st && st->numberOfOpenFiles) st->numberOfOpenFiles--;
      if (!e && st && st->pRemoveFileNameFromOpenFileList) st->pRemoveFileNameFromOpenFileList(st, fh->filnam);
      /* The handles are dropped even when the delete failed. */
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
  /* Marks a file opened here, which must be closed here; the file of a handle stays open. */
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
      /* 0 is the failure value of SERIALNUM, with the reason in suerr_cod. */
      if (SERIALNUM(d) == 0) e = inst()->suerr_cod;
      SETOPS(0x80000, 0);
    } else {
      /* The number is read again after the reopen, which may have given the file another one. */
      if (fh) e = reopen_if_needed(cnx, fh), d = fh->datno;
      if (!e) {
        /* The 64-bit value travels in two halves, the high one first: 0x100000005 is passed as 1
           here and 5 in the PUTHDR call. */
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
  /* A missing handle, or a file that is no partition host, counts as done and gives 0, where other
     handlers answer 540. */
  if (!fh || !(fh->attrib & FILHND_ATTRIB_PARTHOST)) return 0;
  ptaparms *p = NULL;
  int32_t e = makPTADMIN(chg->varinf, (int32_t)chg->varlen, &p);
  if (e) return e;
  e = PTADMIN(fh->datno, p->partdesc, p->prawno, p->ptmode);
  mbfree(p);
  return e;
}

/* ---- the other file operations ---- */

static int32_t do_alter(vxCNXH *cnx, vxfilh *fh, vxCHGB *chg) {
  _vxrastt *st = cnx->pvrepstt;
  if (!fh) return 540;
  /* tstamp carries the schema id the source reached. With the check on, a target at 3 accepts 4
     and answers 1037 to 5; a 0 skips the test. */
  uint32_t want = (uint32_t)chg->tstamp;
  if (st && st->schkschmid && want && want != (uint32_t)fh->schmid + 1) return 1037;
  RCDSC *d = NULL;
  int32_t e = makAlterSchema(chg->varinf, (int32_t)chg->varlen, &d);
  if (e) return e;
  e = vxAlterSchema(fh->datno, d);
  mbfreel(d);
  if (e) return e;
  vxgvars *g = inst();
  LONG id = GETFIL(fh->datno, 41);
  /* -1 is an error only with a code beside it, and 116 is let through as a file without a schema
     id, recorded as 0. */
  if (id == -1 && g->suerr_cod && g->suerr_cod != 116) return g->suerr_cod;
  /* Later record changes are compared with this value in check_schema, so it must follow the new
     schema at once. */
  fh->schmid = id == -1 ? 0 : (int32_t)id;
  return 0;
}

static int32_t do_truncate(vxCNXH *cnx, vxfilh *fh, vxCHGB *chg) {
  _vxrastt *st = cnx->pvrepstt;
  vxTruncateFileRequest_t *t = NULL;
  int32_t e = mak_vxTruncateFile(chg->varinf, (int32_t)chg->varlen, &t, NULL, 0);
  if (e) return e;
  char name[VXREPL_NAMLEN];
  if (!st) e = 540;
  else e = redirect(st, t->filename, name);
  if (!e) {
    if (fh) {
      /* The mode bits are cleared before the close, so that the open after the truncate does not
         ask for them again. */
      fh->opnmod &= ~0x09;
      close_primary(cnx, fh);
    }
    vxgvars *g = inst();
    /* Preset so that a number found afterwards must come from the truncate; the handle takes that
       number over only then. */
    g->sisam_fil = -1;
    e = vxTruncateFile(name, t->fileword);
    if (!e && fh && g->sisam_fil != -1) {
      fh->datno = g->sisam_fil;
      fh->attrib |= FILHND_ATTRIB_REOPEN;
      e = vxReplOpenFile(cnx, name, fh);
      fh->attrib &= ~FILHND_ATTRIB_REOPEN;
      if (!e) ivxReplPassOn(fh);
    }
  }
  mbfreel(t);
  return e;
}

static int32_t do_create_index(vxCNXH *cnx, vxfilh *fh, vxCHGB *chg) {
  _vxrastt *st = cnx->pvrepstt;
  if (!fh) return 540;
  createIsamIndexParams_t *p = NULL;
  int32_t e = makCreateIsamIndex(chg->varinf, (int32_t)chg->varlen, 0, &p);
  if (e) return e;
  IFIL *f = p->pifilblk.ptr_ifil;
  char *names = NULL;
  /* Noted before the handle is refreshed below, since the new index may give it a key number. */
  int had_key = fh->keyno >= 0;
  if (!(e = redirect_set(st, f, 1, &names)) && !(e = reopen_if_needed(cnx, fh))) {
    f->dfilno = fh->datno;
    f->tfilno = -1;
    for (int32_t i = 0; !e && p->pExtendedKeySegments && i < p->numberOfExtendedKeySegments; i++) {
      if (!p->pExtendedKeySegments[i]) continue;
      int32_t r = PUTKSEGDEF(-9, i, p->pExtendedKeySegments[i]);
      /* Errors come back negative here and are turned into the positive codes used elsewhere. Null
         entries are skipped, but the others keep their own position i. */
      if (r < 0) e = -r;
    }
    /* The 1 is a marker for no block and must not be followed as a pointer. */
    if (!e) e = PRMIIDX8(f, p->pifilblk.ptr_xcreblk ? p->pifilblk.ptr_xcreblk : (XCREblk *)1);
    if (!e) {
      fh->numidx = (int16_t)(fh->numidx + f->dnumidx);
      fh->attrib |= FILHND_ATTRIB_NOOPNCNT;
      e = vxReplOpenFile(cnx, fh->filnam, fh);
      fh->attrib &= ~FILHND_ATTRIB_NOOPNCNT;
      if (!e) ivxReplPassOn(fh);
    }
    if (!e && !had_key) {
      /* the set's first index: the key replication uses, and the flag */
      vxgvars *g = inst();
      LONG rel = GETFIL(fh->datno, 32);
      if (!(e = PUTHDR(fh->datno, 1, 24)) && rel >= 0) {
        /* Index files are numbered right after the data file: data file 10 and relative index 0
           give key number 11. */
        fh->keyno = (FILNO)(fh->datno + rel + 1);
        LONG kl = GETFIL(fh->keyno, 1);
        if (kl == -1 && g->suerr_cod) e = g->suerr_cod;
        else fh->keylen = (int16_t)kl;
      }
    }
  }
  free(names);
  freCreateIsamIndex(p);
  return e;
}

static int32_t do_resource(vxfilh *fh, vxCHGB *chg) {
  if (!fh) return 540;
  resourceParams_t *p = NULL;
  int32_t e = chg->opcode == REPL_ADDRES   ? makRESADD(chg->varinf, (int32_t)chg->varlen, 0, &p)
              : chg->opcode == REPL_UPDRES ? makRESUPD(chg->varinf, (int32_t)chg->varlen, 0, &p)
                                           : makRESDEL(chg->varinf, (int32_t)chg->varlen, 0, &p);
  if (e) return e;
  if (chg->opcode == REPL_ADDRES) e = ADDRES(fh->datno, p->resptr, (VRLEN)p->varlen);
  else if (chg->opcode == REPL_UPDRES) e = UPDRES(fh->datno, p->resptr, (VRLEN)p->varlen);
  else e = DELRES(fh->datno, p->resptr);
  /* The three unpackers fill the same type, so one release call serves them all. */
  freRESADD(p);
  return e;
}

static int32_t do_drop_index(vxfilh *fh, vxCHGB *chg) {
  if (!fh) return 540;
  dropIndexParams_t *p = NULL;
  int32_t e = makDROPIDX(chg->varinf, (int32_t)chg->varlen, 0, &p);
  if (e) return e;
  FILNO k = -1;
  /* The change names the index by its position in the set, which is turned into a file number of
     this connection first. */
  if (!(e = vxGetRelativeKeyno(fh->datno, p->relkey, &k))) e = vxDROPIDX(k);
  freDROPIDX(p);
  return e;
}

static int32_t do_rename(vxCNXH *cnx, vxfilh *fh, vxCHGB *chg) {
  _vxrastt *st = cnx->pvrepstt;
  if (!fh) return 540;
  renameIfilParams_t *p = NULL;
  int32_t e = makRENIFIL(chg->varinf, (int32_t)chg->varlen, 0, &p);
  if (e) return e;
  IFIL *f = p->pifilblk.ptr_ifil;
  char *names = NULL, dext[9], iext[9];
  snprintf(dext, sizeof dext, "%.8s", p->pifilblk.dataextn);
  snprintf(iext, sizeof iext, "%.8s", p->pifilblk.indxextn);
  /* The set to rename is identified by the open file's number, since the names in f are the new
     ones. */
  f->tfilno = fh->datno;
  if (!(e = redirect_set(st, f, 0, &names))) {
    e = RENIFILX(f, dext[0] ? dext : NULL, iext[0] ? iext : NULL);
    /* the handle follows its file, so that a later reopen finds it */
    if (!e) snprintf(fh->filnam, sizeof fh->filnam, "%s%s", names, dext[0] ? dext : ".dat");
  }
  free(names);
  freRENIFIL(p);
  return e;
}

static int32_t do_identity(vxCNXH *cnx, vxfilh *fh, vxCHGB *chg) {
  if (!fh) return 540;
  const char *b = chg->varinf;
  int32_t n = (int32_t)chg->varlen, e;
  switch (chg->opcode) {
  case REPL_ADD_IDFIELD: {
    addIdFieldParams_t *p = NULL;
    if ((e = makADDIDFIELD(b, n, 0, &p))) return e;
    e = addIDfield(fh->datno, p->startval, p->delta, p->fieldno);
    freADDIDFIELD(p);
    return e;
  }
  case REPL_DEL_IDFIELD: {
    delIdFieldParams_t *p = NULL;
    if ((e = makDELIDFIELD(b, n, 0, &p))) return e;
    freDELIDFIELD(p);
    /* The change carries nothing the call needs; it is unpacked only so that a malformed one is
       refused. */
    return delIDfield(fh->datno);
  }
  case REPL_RESET_IDFIELD: {
    resetIdFieldParams_t *p = NULL;
    if ((e = makRESETIDFIELD(b, n, 0, &p))) return e;
    e = resetIDfield(fh->datno, p->nxtval);
    freRESETIDFIELD(p);
    return e;
  }
  /* Only four opcodes are dispatched here, so this is REPL_XTDATR_IDFIELD. */
  default: {
    xtdatrIdFieldParams_t *p = NULL;
    if ((e = makXTDATRIDFIELD(b, n, 0, &p))) return e;
    if (!(e = reopen_if_needed(cnx, fh)) && xtdatrIDfield(fh->datno, p->xtdatr) == -1)
      e = inst()->suerr_cod ? inst()->suerr_cod : 12;
    freXTDATRIDFIELD(p);
    return e;
  }
  }
}

static int32_t do_create_data(vxCNXH *cnx, vxfilh *fh, vxCHGB *chg) {
  _vxrastt *st = cnx->pvrepstt;
  createDataFileParams_t *p = NULL;
  int32_t e = makCREDATX8(chg->varinf, (int32_t)chg->varlen, 0, &p);
  if (e) return e;
  char name[VXREPL_NAMLEN];
  if (!st) e = 540;
  else e = redirect(st, p->filnam, name);
  if (!e) {
    if (fh) close_primary(cnx, fh);
    FILNO d = AVLFILNUM(1);
    if (d < 0) e = inst()->suerr_cod ? inst()->suerr_cod : 46;
    else e = CREDATX8(d, name, p->datlen, p->xtdsiz, p->filmod, p->permmask, p->groupid, NULL, &p->xcreblk);
    /* With a handle the new file stays open and is adopted; without one it is closed again, as
       nobody would hold its number. */
    if (!e && fh) {
      snprintf(fh->filnam, sizeof fh->filnam, "%s", name);
      fh->datno = d;
      fh->numidx = 1;
      e = adopt_open(cnx, fh);
    } else if (!e) {
      CLSFIL(d, 0);
    }
  }
  freCREDATX8(p);
  return e;
}

static int32_t do_delete_data(vxCNXH *cnx, vxfilh *fh, vxCHGB *chg) {
  _vxrastt *st = cnx->pvrepstt;
  deleteDataFileParams_t *p = NULL;
  int32_t e = makDELFIL(chg->varinf, (int32_t)chg->varlen, 0, &p);
  if (e) return e;
  char name[VXREPL_NAMLEN];
  if (!st) e = 540;
  else e = redirect(st, p->filnam, name);
  /* Set in the caller's change even if the redirection failed. */
  chg->flags2 |= 0x08;
  if (!e && fh) {
    if (fh->opnmod & 0x09) {
      SETOPS(0x2000000, 2);
      e = vxReplCloseFile(cnx, fh);
      SETOPS(0x2000000, 0);
      ivxReplCloseAllHandles(fh);
      fh->opnmod &= ~0x09;
      if (!e) e = vxReplOpenFile(cnx, name, fh);
      if (!e) ivxReplPassOn(fh);
    }
    if (!e) e = DELFIL(fh->datno);
    if (!e) {
      /* st needs no test here: without it e is 540 and this branch is not reached. */
      if (st->numberOfOpenFiles) st->numberOfOpenFiles--;
      if (st->pRemoveFileNameFromOpenFileList) st->pRemoveFileNameFromOpenFileList(st, fh->filnam);
      ivxReplCloseAllHandles(fh);
    }
  } else if (!e) {
    vxgvars *g = inst();
    FILNO d = AVLFILNUM(1);
    if (d < 0) {
      e = g->suerr_cod ? g->suerr_cod : 46;
    } else if (OPNFILX(d, name, 0, NULL)) {
      /* The same mapping as in open_by_name: 12 with system code -8 is returned as -8. */
      e = g->sisam_err ? g->sisam_err : 12;
      if (e == 12 && g->ssysiocod == -8) {
        if (st->diagOptions & REPLDIAG_FILE_OPEN_ERR) vxReplDiagnoseFileOpenFailure(cnx, name);
        e = -8;
      }
    } else {
      e = DELFIL(d);
    }
  }
  freDELFIL(p);
  return e;
}

static int32_t do_restore_point(vxCNXH *cnx, vxCHGB *chg) {
  _vxrastt *st = cnx->pvrepstt;
  restorePointParams_t *p = NULL;
  int32_t e = makRestorePoint(chg->varinf, (int32_t)chg->varlen, 0, &p);
  if (e) return e;
  if (!st || !st->scnxinf || !cnx->srvinst) {
    freRestorePoint(p);
    return 540;
  }
  const vxCNXI *t = &st->scnxinf[1];
  static const char name[] = "applyRestorePoint";
  /* The restore point is made in a session of its own, logged on with the second connection entry,
     so the apply connection's session is not used for it. */
  if (!(e = vxSetCommProtocolOption(6, "yes")) && !(e = REGVEXEL(name))) {
    e = INTISAMX4(100, 100, 64, 100, 0, t->uid, t->pwd, t->svn);
    if (!e) {
      e = vxQUIET(NULL, p->timeoutSEC, p->action);
      /* The second call follows only a successful first one, while CLISAM below ends the session
         in both cases. */
      if (!e) e = vxQUIET(NULL, p->timeoutSEC, 0x809E00);
      CLISAM();
    }
    UNRVEXEL(name);
    /* back on the connection's own instance, which the thread still names current */
    SWTVEXEL(cnx->srvinst);
  }
  freRestorePoint(p);
  return e;
}

static int32_t do_copy(vxCNXH *cnx, vxCHGB *chg) {
  _vxrastt *st = cnx->pvrepstt;
  if (!st) return 540;
  CPYFIL *c = NULL;
  int32_t e = makcpyfil(chg->varinf, (int32_t)chg->varlen, &c, NULL, 0);
  if (e) return e;
  char errbuf[300] = "";
  char *name = NULL;
  CPYPRM *pr = c->ncpyprm == 1 ? c->pcpyprm[0] : NULL;
  /* Exactly one parameter block is accepted, and with option 0x04 just one pair of names. */
  if (!pr) e = 749;
  else if ((pr->cpoptions & 0x04) && pr->filnamcnt != 1) e = 749;
  else if (!(name = malloc(VXREPL_NAMLEN))) e = 82;
  c->pcpyfnc = NULL; /* the source's progress call-back means nothing here */
  for (int32_t k = 0; !e && k < pr->filnamcnt; k++) {
    /* The redirected name replaces the source's in place, over VXREPL_NAMLEN bytes, so the
       unpacked name fields must be that long. */
    if (!(e = redirect(st, pr->srcfilnam[k], name))) memcpy(pr->srcfilnam[k], name, VXREPL_NAMLEN);
    if (!e && !(e = redirect(st, pr->dstfilnam[k], name))) memcpy(pr->dstfilnam[k], name, VXREPL_NAMLEN);
  }
  if (!e) {
    /* errbuf lives on this stack; c is freed before the return, so the pointer does not outlast
       it. */
    c->errbuf = errbuf;
    c->errbufsiz = sizeof errbuf;
    e = vxCopyFile(c);
    if (e && errbuf[0]) RA_LOG(st, RA_STATUS_ERR, "vxReplChangeRecord: vxCopyFile failed: %s: %d", errbuf, e);
  }
  free(name);
  mbfreel(c);
  return e;
}

static int32_t do_putifil(vxCNXH *cnx, vxfilh *fh, vxCHGB *chg) {
  _vxrastt *st = cnx->pvrepstt;
  if (!fh) return 540;
  PutIfilParams_t *p = NULL;
  int32_t e = makPUTIFIL(chg->varinf, (int32_t)chg->varlen, 0, &p);
  if (e) return e;
  IFIL *f = p->pifilblk.ptr_ifil;
  XCREblk *x = p->pifilblk.ptr_xcreblk;
  char *names = NULL, dext[9], iext[9];
  snprintf(dext, sizeof dext, "%.8s", p->pifilblk.dataextn);
  snprintf(iext, sizeof iext, "%.8s", p->pifilblk.indxextn);
  if (!(e = redirect_set(st, f, 0, &names))) {
    f->dfilno = -1;
    /* The definition is applied to the file this handle has open. */
    f->tfilno = fh->datno;
    if (x) x->splval |= 0x01;
    e = PUTIFILX8(f, dext[0] ? dext : NULL, iext[0] ? iext : NULL, NULL, x);
  }
  free(names);
  frePUTIFIL(p);
  return e;
}

VX_API int32_t vxReplChangeRecord(vxCNXH *cnx, vxfilh *fh, vxCHGB *chg) {
  if (!cnx || !chg) return 540;
  int32_t e = ivxReplSwitchInst(cnx, VXREPL_INST_SRV);
  if (e) return e;
  _vxrastt *st = cnx->pvrepstt;
  /* The declared lengths locate the images: they must lie in what arrived. */
  if (chg->varlen && (!chg->varinf || chg->bufsiz < 0 || chg->varlen > (uint32_t)chg->bufsiz)) return 749;
  /* These are the record changes, whose handlers trust the lengths when they compute image
     addresses. A key of 8 and an image of 41 in 48 bytes is refused here. */
  if (chg->opcode >= 3 && chg->opcode <= 5 && !ivxReplChangeFits(chg, chg->varlen)) return 749;
  switch (chg->opcode) {
  case REPL_ADDREC:
    return fh ? do_add(cnx, fh, chg) : 540;
  case REPL_RWTREC: {
    if (!fh) return 540;
    /* 0x02 opens a group of rewrites and 0x04 closes it, with srepstate telling the agent in
       between. A change with both flags forms a group by itself. */
    if (chg->flags & 0x02) {
      if ((e = PUTHDR(-1, 1, 39))) return e;
      if (st) st->srepstate |= 0x04;
    }
    e = do_rwt(cnx, fh, chg, 0);
    if (chg->flags & 0x04) {
      /* The group is closed even when the rewrite failed, and the rewrite's error is the one
         returned. */
      int32_t e2 = PUTHDR(-1, 0, 39);
      if (st) st->srepstate &= ~0x04;
      if (!e) e = e2;
    }
    return e;
  }
  case REPL_DELREC:
    if (!fh) return 540;
    /* The conflict check has to read the record first, so it goes through the rewrite path;
       without it the key alone is enough. */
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
  case REPL_ALTER_SCHEMA:
    return do_alter(cnx, fh, chg);
  case REPL_TRUNCATE_FILE:
    return do_truncate(cnx, fh, chg);
  case REPL_CREATE_INDEX:
    return do_create_index(cnx, fh, chg);
  case REPL_ADDRES: case REPL_UPDRES: case REPL_DELRES:
    return do_resource(fh, chg);
  case REPL_DROP_INDEX:
    return do_drop_index(fh, chg);
  case REPL_RENIFIL:
    return do_rename(cnx, fh, chg);
  case REPL_ADD_IDFIELD: case REPL_DEL_IDFIELD: case REPL_RESET_IDFIELD: case REPL_XTDATR_IDFIELD:
    return do_identity(cnx, fh, chg);
  case REPL_CREATE_DATA_FILE:
    return do_create_data(cnx, fh, chg);
  case REPL_DELETE_DATA_FILE:
    return do_delete_data(cnx, fh, chg);
  case REPL_RESTORE_POINT:
    return do_restore_point(cnx, chg);
  case REPL_COPY_FILE:
    return do_copy(cnx, chg);
  case REPL_PUTIFIL:
    return do_putifil(cnx, fh, chg);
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
    /* TRANBEG gives a transaction number, so here 0 is the failure and any other value becomes 0. */
    return TRANBEG(0x8030) ? 0 : inst()->suerr_cod;
  case REPL_SUCTRAN:
  case REPL_ENDTRAN:
    /* The id must be set while the transaction is still open. If that fails nothing is committed,
       and the caller has to end the transaction. */
    if (st && st->stransactionid && (e = vxSetTransactionId(st->stransactionid))) return e;
    return TRANEND(0x2A);
  case REPL_ABRTRAN:
    e = TRANABTX(0x2A);
    /* An abort answered with 71 counts as done, while a commit passes every code on. */
    return e == 71 ? 0 : e;
  default:
    return 446;
  }
}
