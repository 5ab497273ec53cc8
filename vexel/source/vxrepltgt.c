/* Target file handles of the replication agent: opening and closing the
 * files it writes (superfile hosts through the agent's host list), their
 * attributes, reading target records into change records, the key file
 * that finds a change's record, and the listing of a file's users. */
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "internal/vxbytes.h"
#include "internal/vxlocal.h"
#include "internal/vxrepl.h"
#include "vexel/vxadm.h"
#include "vexel/vxatrd.h"
#include "vexel/vxfile.h"
#include "vexel/vxgvars.h"
#include "vexel/vxkeycall.h"
#include "vexel/vxrplpay.h"
#include "vexel/vxsess.h"
#include "vexel/vxtran.h"

// Opens, counts and closes the files the replication agent writes, and reads their records into
// change buffers. An open selects the server instance, takes the superfile host from the agent's
// list or opens it, opens the file itself and then fills the handle with attributes; a close runs
// the other way and gives the host up once its members are gone. The agent state carries the
// open-file count and the host list, and the host entry hangs on the primary handle. The readers
// depend on the attributes an open has stored, above all the unique key's number and length, the
// record length and the file mode. Key lookup by change must come before the change buffer's
// lengths are cleared.
#define RA_LOG(st, lvl, ...)                                                                       \
  do {                                                                                             \
    if ((st) && (st)->svxRAlog) (st)->svxRAlog((st), (lvl), __VA_ARGS__);                          \
  } while (0)

static vxgvars *inst(void) { return vxThrdGet(); }

/* The trace line's change fields. */
static void trace_open_close(_vxrastt *st, const vxfilh *fh, const char *name, int open, int32_t rc) {
  // Tracing needs both a trace function and the REPLDIAG_FILE_OPEN option; without either nothing
  // is formatted.
  if (!st || !st->pTraceFunction || !(st->diagOptions & REPLDIAG_FILE_OPEN)) return;
  const vxCHGB *c = st->pOperationChangeBuffer;
  long long tranno = c ? (long long)c->tranno : 0;
  unsigned ln = c ? (unsigned)c->logser : 0, lp = c ? c->logpos : 0;
  // With no current change the opcode is 255, outside the name table, so the line shows "unknown"
  // with zero transaction and log position.
  int op = c ? c->opcode : 255;
  const char *caller = st->pCallingFunction ? st->pCallingFunction : "<not set>";
  char shown[VXREPL_NAMLEN + 1];
  snprintf(shown, sizeof shown, "%.*s", (int)strnlen(name, VXREPL_NAMLEN), name);
  if (fh->attrib & FILHND_ATTRIB_SUPHOST) {
    // A host handle may carry a full member name; the line then shows just the part before the
    // exclamation mark.
    char *bang = strchr(shown, '!');
    if (bang) *bang = 0;
  }
  if (open)
    st->pTraceFunction(st,
                       "open  file:<%.255s> opnmod:%d fileid:%d rc:%d datno:%d numberOfOpenFiles:%u opcode:%s(%d) "
                       "tranno:%lld logpos:%u %u caller:%s",
                       shown, fh->opnmod, (int)fh->fileid, rc, fh->datno, st->numberOfOpenFiles,
                       getReplicationOpCodeName(op), op, tranno, ln, lp, caller);
  else
    st->pTraceFunction(st,
                       "close file:<%.255s> fileid:%d rc:%d numberOfOpenFiles:%u opcode:%s(%d) tranno:%lld "
                       "logpos:%u %u caller:%s",
                       shown, (int)fh->fileid, rc, st->numberOfOpenFiles, getReplicationOpCodeName(op), op,
                       tranno, ln, lp, caller);
}

static vxfilh *primary(vxfilh *fh) { return fh->pofilhnd ? fh->pofilhnd : fh; }

// Copies what describes the open file: numbers, mode, lengths, key and serial positions. The name,
// fileid, host list entry and the links between handles are left alone, so the target keeps its
// place in its ring.
VX_API void vxReplCopyFileHandleFields(const vxfilh *from, vxfilh *to) {
  if (!from || !to) return;
  to->datno = from->datno, to->keyno = from->keyno;
  to->filmod = from->filmod, to->reclen = from->reclen, to->keylen = from->keylen;
  to->numidx = from->numidx, to->srlpos = from->srlpos, to->srllen = from->srllen;
  to->idfield = from->idfield, to->loktim = from->loktim, to->attrib = from->attrib;
  to->align = from->align, to->schmid = from->schmid, to->opnmod = from->opnmod;
}

/* Passing the file on to the primary handle when that one is closed. */
void ivxReplPassOn(vxfilh *fh) {
  vxfilh *p = primary(fh);
  // A primary that still has a file number keeps its own fields; just a closed one, with datno -1,
  // takes over those of the handle passed in.
  if (p != fh && p->datno == -1) vxReplCopyFileHandleFields(fh, p);
}

/* Closing all handles of a file: datno -1 around the ring. */
void ivxReplCloseAllHandles(vxfilh *fh) {
  // The loop marks fh before it looks at the link, so a handle with no ring is handled too; it
  // ends at a null link or back at the start. No file is closed here, the handles merely stop
  // referring to one.
  vxfilh *h = fh;
  do {
    h->datno = -1;
    h = h->nextFileHandle;
  } while (h && h != fh);
}

void ivxReplCloseHost(_vxrastt *st, superfileHostListEntry_t *e) {
  superfileHostListEntry_t *out = e;
  // The number is taken first because the close below needs it after the entry has left the list.
  // A failed removal is logged and the host is closed all the same.
  FILNO n = e->fileNumber;
  if (st->superfileHostRemoveByNumber) {
    int32_t r = st->superfileHostRemoveByNumber(&st->superfileHosts, n, &out);
    if (r) RA_LOG(st, RA_STATUS_ERR, "Failed to remove superfile host list entry for file number %d: %d", n, r);
  }
  SETOPS(0x2000000, 2);
  CLSFIL(n, 0);
  SETOPS(0x2000000, 0);
  // The counter is unsigned, so it is not lowered below zero, where it would wrap to a huge count.
  if (st->numberOfOpenFiles) st->numberOfOpenFiles--;
}

/* Opens the superfile host of a handle or member name through the agent's
 * list; the entry in *out. */
int32_t ivxReplOpenHost(_vxrastt *st, vxfilh *fh, const char *name, superfileHostListEntry_t **out) {
  char host[VXREPL_NAMLEN + 1];
  int is_host = (fh->attrib & FILHND_ATTRIB_SUPHOST) != 0;
  const char *bang = strchr(name, '!');
  if (!is_host && !bang) return 53;
  // For a member the host is the text before the mark: "sales.dat!cust" gives n = 9 and host
  // "sales.dat". A host handle uses its whole name.
  size_t n = is_host ? strlen(name) : (size_t)(bang - name);
  if (n > VXREPL_NAMLEN - 1) return 749;
  memcpy(host, name, n);
  host[n] = 0;
  if (!st->superfileHostFindByName || !st->superfileHostAdd) return 540;
  int32_t r = st->superfileHostFindByName(&st->superfileHosts, host, out);
  if (r == 0) return 0;
  // 101 from the list means the host is not listed yet, and the open goes on; other codes end it.
  // A host found above is returned as it stands, without a second open or count.
  if (r != 101) {
    RA_LOG(st, RA_STATUS_ERR, "Failed to find superfile host name %s in superfile host list: %d", host, r);
    return r;
  }
  FILNO num = AVLFILNUM(1);
  int16_t e = SetXtdFileOpenMode(16);
  if (e) {
    RA_LOG(st, RA_STATUS_ERR, "Failed to set extended file open mode vxXOPN_OPEN_IFNOT: %d", e);
    return e;
  }
  e = OPNFILX(num, host, (COUNT)fh->opnmod, NULL);
  SetXtdFileOpenMode(0);
  vxgvars *g = inst();
  // The entry gets the handle's fileid when a host is opened for itself and 0 when it is opened
  // for a member. The close paths test for that 0 to decide whether the host goes away with its
  // last member.
  vxFLID id = is_host ? fh->fileid : 0;
  /* a host the instance holds already: the open succeeds with -1043 and
   * its number in the ISAM file field */
  if (!e && g->ssysiocod == -1043) {
    FILNO have = g->sisam_fil;
    // Without a lookup by number the host counts as unlisted, and it is added below under the
    // number the instance already has for it.
    r = st->superfileHostFindByNumber ? st->superfileHostFindByNumber(&st->superfileHosts, have, out) : 101;
    if (r == 0) {
      st->numberOfOpenFiles++;
      return 0;
    }
    if (r != 101) {
      RA_LOG(st, RA_STATUS_ERR,
             "Failed to find superfile host file number %d for superfile host %s in superfile host list: %d",
             have, host, r);
      return r;
    }
    num = have;
  } else if (e) {
    RA_LOG(st, RA_STATUS_ERR, "Failed to open superfile host %s: %d (%d)", host, g->sisam_err, g->ssysiocod);
    return e;
  }
  r = st->superfileHostAdd(&st->superfileHosts, host, num, id, out);
  if (r) {
    RA_LOG(st, RA_STATUS_ERR, "Failed to add superfile host name %s to superfile host list: %d", host, r);
    return r;
  }
  st->numberOfOpenFiles++;
  // The trace works on a copy, so the host's number appears in the line while the caller's handle
  // keeps its own datno.
  vxfilh t = *fh;
  t.datno = num;
  trace_open_close(st, &t, host, 1, 0);
  return 0;
}

/* Step 5 of an open: the attributes into the handle. */
static int32_t read_attributes(vxfilh *fh) {
  vxgvars *g = inst();
  FILNO d = fh->datno;
  fh->filmod = (int16_t)GETFIL(d, 3);
  fh->reclen = (int16_t)GETFIL(d, 0);
  LONG x = GETFIL(d, 33);
  // -1 alone does not prove an error here, since it can also be a value; suerr_cod must be set as
  // well. The checks below follow the same pattern.
  if (x == -1 && g->suerr_cod) return g->suerr_cod;
  if (x & 0x400000) fh->attrib |= FILHND_ATTRIB_PARTHOST;
  LONG sp = GETFIL(d, 42);
  int e = g->suerr_cod;
  // Error 116 or a negative result is stored as position 0, and a position of 0 then forces the
  // length below to 0 as well.
  fh->srlpos = (int16_t)(e == 116 || sp < 0 ? 0 : sp);
  LONG sl = GETFIL(d, 43);
  e = g->suerr_cod;
  fh->srllen = (int16_t)(e == 116 || sl < 0 || !fh->srlpos ? 0 : sl);
  vxxblk b = {0, 0, 0, d};
  int32_t id = vx_xcall(53, &b, NULL, NULL, NULL);
  // idfield becomes -1 on a failed call; of the failures, 914, 454 and 101 still let the open
  // continue.
  fh->idfield = (int16_t)(id ? -1 : b.longval);
  if (id && id != 914 && id != 454 && id != 101) return id;  // 101: the file has none
  LONG al = GETFIL(d, 21);
  if (al == -1 && g->suerr_cod) return g->suerr_cod;
  fh->align = (uint8_t)al;
  LONG sch = GETFIL(d, 41);
  if (sch == -1 && g->suerr_cod && g->suerr_cod != 116) return g->suerr_cod;
  fh->schmid = sch == -1 ? 0 : sch;
  LONG rel = GETFIL(d, 32);
  if (rel == -1 && g->suerr_cod) return g->suerr_cod;
  // -1 without an error means there is no such key: keyno and keylen become -1, and the readers
  // then try to find a key from the change.
  if (rel == -1) {
    fh->keyno = -1, fh->keylen = -1;
  } else {
    // Index numbers follow the data file's number, and the relative key counts from 0: datno 10
    // with relative key 2 gives keyno 13.
    fh->keyno = d + rel + 1;
    LONG kl = GETFIL(fh->keyno, 1);
    if (kl == -1 && g->suerr_cod) return g->suerr_cod;
    fh->keylen = (int16_t)kl;
  }
  return 0;
}

VX_API int32_t vxReplOpenFile(vxCNXH *cnx, const char *filnam, vxfilh *fh) {
  if (!cnx || !filnam || !fh) return 540;
  int32_t e = ivxReplSwitchInst(cnx, VXREPL_INST_SRV);
  if (e) return e;
  _vxrastt *st = cnx->pvrepstt;
  vxgvars *g = inst();
  if (strlen(filnam) > VXREPL_NAMLEN - 1) return 749;
  // Callers may pass the handle's own name buffer; copying it onto itself with snprintf would be
  // undefined, so that case is left out.
  if (fh->filnam != filnam) snprintf(fh->filnam, sizeof fh->filnam, "%s", filnam);
  FILNO want;
  int fresh = 1, host = (fh->attrib & FILHND_ATTRIB_SUPHOST) != 0;
  if (fh->attrib & FILHND_ATTRIB_REOPEN) {
    // A reopen asks for the same file number again. datno is cleared first, so a failed open
    // leaves the handle marked closed.
    want = fh->datno;
    fh->datno = -1;
  } else if (fh->datno < 0 || host) {
    want = -1;
  } else {
    // The handle already has its file: nothing is opened or counted, just the attributes and the
    // lock time-out are set again.
    fresh = 0, want = fh->datno;
  }
  superfileHostListEntry_t *he = NULL;
  if (fresh) {
    if (host || strchr(filnam, '!')) {
      if ((e = ivxReplOpenHost(st, fh, filnam, &he))) return e;
      // The entry is kept on the primary handle because vxReplCloseFile looks for it there,
      // whichever handle of the file it is given.
      primary(fh)->pSuperfileHostListEntry = he;
    }
    if (host) {
      fh->datno = he->fileNumber;
    } else {
      // Cleared before the open so that the value read afterwards belongs to this file. It counts
      // the data file too: 4 gives numidx 3.
      g->sisam_fil = 0;
      FILNO d = OPNRFIL(want, filnam, (COUNT)fh->opnmod);
      if (d < 0) {
        e = g->sisam_err ? g->sisam_err : 12;
        if (e == 12 && g->ssysiocod == -8 && st && (st->diagOptions & REPLDIAG_FILE_OPEN_ERR))
          vxReplDiagnoseFileOpenFailure(cnx, filnam);
        // A host that was opened for members and has none open is given up again when this member
        // fails to open.
        if (he && he->numberOfOpenMembers == 0 && he->fileId == 0) ivxReplCloseHost(st, he);
        trace_open_close(st, fh, filnam, 1, e);
        return e;
      }
      fh->datno = d;
      fh->numidx = (int16_t)(g->sisam_fil - 1);
      if (st && st->pAddFileNameToOpenFileList && (e = st->pAddFileNameToOpenFileList(st, filnam, fh->fileid))) {
        // The file is closed again when its name cannot be recorded, and the handle goes back to
        // -1.
        CLRFIL(d);
        fh->datno = -1;
        return e;
      }
    }
  } else {
    (void)want;
  }
  if ((e = read_attributes(fh))) return e;
  if (g->svxsocktimeout && !host) {
    fh->loktim = 5;
    vxxblk b = {0, 5, 0, fh->datno};
    vx_xcall(35, &b, NULL, NULL, NULL);
  } else {
    fh->loktim = 0;
  }
  if (fresh && st) {
    if (he && !host && !(fh->attrib & FILHND_ATTRIB_NOOPNCNT)) he->numberOfOpenMembers++;
    if (!host && !(fh->attrib & FILHND_ATTRIB_NOOPNCNT)) st->numberOfOpenFiles++;
    if (!host) trace_open_close(st, fh, filnam, 1, 0);
  }
  return 0;
}

VX_API int32_t vxReplCloseFile(vxCNXH *cnx, vxfilh *fh) {
  if (!cnx || !fh) return 540;
  int32_t e = ivxReplSwitchInst(cnx, VXREPL_INST_SRV);
  if (e) return e;
  _vxrastt *st = cnx->pvrepstt;
  int host = (fh->attrib & FILHND_ATTRIB_SUPHOST) != 0;
  int32_t rc = 0;
  if (!host) {
    // 26 stands in for the close of a handle that has no file. It is tolerated below, so the
    // host's member count is still brought down.
    rc = fh->datno >= 0 ? CLRFIL(fh->datno) : 26;
    if (st && st->numberOfOpenFiles) st->numberOfOpenFiles--;
    if (st && st->pRemoveFileNameFromOpenFileList) st->pRemoveFileNameFromOpenFileList(st, fh->filnam);
    trace_open_close(st, fh, fh->filnam, 0, rc);
    fh->datno = -1;
    if (rc && rc != 26) return rc;
  }
  superfileHostListEntry_t *he = primary(fh)->pSuperfileHostListEntry;
  if (he && st) {
    if (!host) {
      if (he->numberOfOpenMembers) he->numberOfOpenMembers--;
      // A host entered with fileId 0 exists for its members and closes with the last one. One
      // opened for itself stays until its own handle is closed.
      if (he->fileId == 0 && he->numberOfOpenMembers == 0) {
        ivxReplCloseHost(st, he);
        primary(fh)->pSuperfileHostListEntry = NULL;
      }
    } else if (he->numberOfOpenMembers == 0) {
      ivxReplCloseHost(st, he);
      primary(fh)->pSuperfileHostListEntry = NULL;
    }
  }
  return 0;
}

// Picks the index that identifies the change's record. With flag 0x80 the change names a key
// relative to the data file, otherwise the handle's key is used. A key outside the file's indexes
// or of another length than the change's key gives 775; for datno 10 and numidx 3, numbers 11 to
// 13 pass, so a relative key of 3 is refused.
VX_API int32_t ivxReplGetUniqueKeyno(vxCNXH *cnx, vxfilh *fh, vxCHGB *chg) {
  if (!cnx || !fh || !chg) return 540;
  FILNO k;
  int32_t kl;
  if (chg->flags & 0x80) {
    k = fh->datno + chg->keyno + 1;
    if (k == fh->keyno) {
      kl = fh->keylen;
    } else {
      LONG l = GETFIL(k, 1);
      if (l < 0) return 775;
      kl = l;
    }
  } else {
    k = fh->keyno, kl = fh->keylen;
  }
  int32_t have = chg->keylen ? chg->keylen : chg->oldkln;
  if (k < 0 || have != kl || k < fh->datno + 1 || k > fh->datno + fh->numidx) return 775;
  // Stored after the checks, so a refused key leaves the handle unchanged; later reads through
  // this handle use the new index.
  if (chg->flags & 0x80) fh->keyno = k, fh->keylen = (int16_t)kl;
  return 0;
}

/* Room for key and record in the change buffer; *fresh when allocated here. */
static int32_t room(vxCHGB *chg, int32_t need, int *fresh) {
  *fresh = 0;
  if (chg->varinf && chg->bufsiz >= need) return 0;
  // The new block is obtained before the old one is released, so a failed allocation leaves the
  // change buffer as it was. Old contents are not carried over.
  char *n = vxReplAllocMem(need);
  if (!n) return 89;
  vxReplFreeMem(chg->varinf);
  chg->varinf = n, chg->bufsiz = need;
  *fresh = 1;
  return 0;
}

static int32_t read_record(vxCNXH *cnx, vxfilh *fh, vxCHGB *chg, int first) {
  if (!cnx || !fh || !chg) return 540;
  int32_t e = ivxReplSwitchInst(cnx, VXREPL_INST_SRV);
  if (e) return e;
  _vxrastt *st = cnx->pvrepstt;
  vxgvars *g = inst();
  // Must run before the header is cleared, because the key is found from the change's flags, key
  // number and key length.
  if (fh->keyno == -1 && (e = ivxReplGetUniqueKeyno(cnx, fh, chg))) return e;
  memset(chg, 0, VXREPL_CHGHDR);
  LONG kl = GETFIL(fh->keyno, 1);
  if (kl < 0) return g->suerr_cod ? g->suerr_cod : 26;
  chg->keylen = kl;
  // The length is kept in a signed 16-bit field; 40000 is stored as -25536 and this cast brings it
  // back.
  int32_t rl = (uint16_t)fh->reclen;
  int fresh = 0;
  if ((e = room(chg, kl + rl, &fresh))) return e;
  char *rec = chg->varinf + kl;
  int32_t got = 0;
  if (fh->filmod & 0x04) {
    VRLEN len = chg->bufsiz - kl;
    e = first ? FRSVREC(fh->keyno, rec, &len) : NXTVREC(fh->keyno, rec, &len);
    // The buffer was too small and len now holds the size needed. The retry fetches the record
    // with EQLVREC and no key value instead of stepping through the index again; VXREPL_MAXBUF
    // limits how far the buffer may grow.
    if (e == 153 && len > chg->bufsiz - kl && len <= VXREPL_MAXBUF) {
      int f2 = 0;
      if (!(e = room(chg, kl + len, &f2))) {
        fresh |= f2;
        rec = chg->varinf + kl;
        VRLEN l2 = len;
        e = EQLVREC(fh->keyno, NULL, rec, &l2);
        len = l2;
      }
    }
    got = len;
  } else {
    int32_t have = chg->bufsiz - kl;
    if (have < rl) {
      RA_LOG(st, RA_STATUS_ERR,
             "ivxReplReadRecord: FRSREC record buffer for file %s of %d bytes is smaller than record length for "
             "target file of %d bytes",
             fh->filnam, have, rl);
      e = 153;
    } else {
      e = first ? FRSREC(fh->keyno, rec) : NXTREC(fh->keyno, rec);
      got = rl;
    }
  }
  if (!e) {
    chg->reclen = (uint32_t)got;
    // The buffer holds the key and then the record: a key of 12 and a record of 100 bytes put the
    // record at varinf + 12 and make varlen 112.
    chg->varlen = (uint32_t)(kl + got);
    VRLEN klen = kl;
    if (!GETCURK(fh->keyno, chg->varinf, &klen)) e = g->suerr_cod ? g->suerr_cod : 100;
  }
  // Just a buffer allocated during this call is released on failure; one the caller brought stays
  // in the change.
  if (e && fresh) {
    vxReplFreeMem(chg->varinf);
    chg->varinf = NULL, chg->bufsiz = 0, chg->varlen = 0;
  }
  return e;
}

VX_API int32_t vxReplReadFirstRecord(vxCNXH *cnx, vxfilh *fh, vxCHGB *chg) { return read_record(cnx, fh, chg, 1); }
// Steps on from the current position of the handle's key, so a scan starts with
// vxReplReadFirstRecord.
VX_API int32_t vxReplReadNextRecord(vxCNXH *cnx, vxfilh *fh, vxCHGB *chg) { return read_record(cnx, fh, chg, 0); }

// Unlike the sequential readers this puts the record at the very start of varinf, with no key
// before it. The key must not lie in that buffer, which is overwritten and may be replaced while
// the key is still needed.
VX_API int32_t vxReplReadRecordByKey(vxCNXH *cnx, vxfilh *fh, const void *key, vxCHGB *chg) {
  if (!cnx || !fh || !chg || !key) return 540;
  int32_t e = ivxReplSwitchInst(cnx, VXREPL_INST_SRV);
  if (e) return e;
  _vxrastt *st = cnx->pvrepstt;
  if ((e = ivxReplGetUniqueKeyno(cnx, fh, chg))) return e;
  // The lengths are cleared after the key check that compares them. The caller has to fill them in
  // again before reusing the change for another lookup.
  chg->keylen = chg->oldkln = 0;
  chg->oldrln = chg->reclen = chg->varlen = 0;
  int32_t rl = (uint16_t)fh->reclen;
  int fresh;
  if ((!chg->varinf || (chg->bufsiz && chg->bufsiz < rl)) && (e = room(chg, rl, &fresh))) return e;
  int32_t got;
  if (fh->filmod & 0x04) {
    for (;;) {
      VRLEN len = chg->bufsiz;
      e = EQLVREC(fh->keyno, (void *)key, chg->varinf, &len);
      // Grows the buffer to the size reported and reads again; a size not above the current one,
      // or above VXREPL_MAXBUF, ends the loop with the error.
      if (e == 153 && len > chg->bufsiz && len <= VXREPL_MAXBUF) {
        if ((e = room(chg, len, &fresh))) return e;
        continue;
      }
      got = len;
      break;
    }
  } else {
    if (chg->bufsiz < rl) {
      RA_LOG(st, RA_STATUS_ERR,
             "vxReplReadRecordByKey: EQLREC record buffer for file %s of %d bytes is smaller than record length "
             "for target file of %d bytes",
             fh->filnam, chg->bufsiz, rl);
      return 153;
    }
    e = EQLREC(fh->keyno, (void *)key, chg->varinf);
    got = rl;
  }
  if (!e) chg->reclen = chg->varlen = (uint32_t)got;
  return e;
}

/* The users of a file: a 32-bit task, a 32-bit file number and the
 * terminated user name, padded to a multiple of 4 bytes, per entry. */
VX_API void vxReplDiagnoseFileOpenFailure(vxCNXH *cnx, const char *filnam) {
  _vxrastt *st = cnx ? cnx->pvrepstt : NULL;
  if (!st || !filnam) return;
  int32_t cfg[256];
  int64_t n = 1024;
  if (SYSCFG(cfg) == 0) n = cfg[100];
  /* a count from the server sizes the table: bounded */
  if (n < 1) n = 1;
  if (n > 65536) n = 65536;
  // 40 bytes an entry leave 32 for the name after two 4-byte numbers. With the count held to 65536
  // the table stays below 3 MB and its size fits the 32-bit field.
  size_t size = (size_t)n * 40;
  unsigned char *tab = calloc(1, size);
  if (!tab) return;
  vxxblk b = {0, 0, (int32_t)size, 0};
  int32_t e = vx_xcall(38, &b, (void *)filnam, tab, NULL);
  if (e) {
    printf("Error: Failed to get names of users with file %s open: %d\n", filnam, e);
    free(tab);
    return;
  }
  // The returned size is used when it lies inside the table; otherwise the whole zero-filled table
  // is the limit for the walk.
  size_t got = b.sizeval > 0 && (size_t)b.sizeval < size ? (size_t)b.sizeval : size;
  int32_t users = b.longval;
  if (users <= 0) {
    RA_LOG(st, RA_STATUS_INF, "No users currently have file %s open.\n", filnam);
    free(tab);
    return;
  }
  RA_LOG(st, RA_STATUS_INF, "              User\n");
  RA_LOG(st, RA_STATUS_INF, "Connection    File\n");
  RA_LOG(st, RA_STATUS_INF, "    Number  Number  User Name  Node Name\n");
  size_t at = 0;
  for (int32_t i = 0; i < users && at + 8 < got; i++) {
    int32_t task = (int32_t)vx_le32(tab + at), fno = (int32_t)vx_le32(tab + at + 4);
    const unsigned char *nm = tab + at + 8;
    const unsigned char *z = memchr(nm, 0, got - at - 8);
    // A name with no terminator inside the delivered bytes ends the list, since the next entry's
    // start could not be found.
    if (!z) break;
    size_t len = (size_t)(z - nm) + 1;
    unsigned char info[144] = {0};
    char node[40];
    if (USERINFO(task, info) == 0) snprintf(node, sizeof node, "%.31s", (const char *)info + 52);
    else snprintf(node, sizeof node, "<error %d>", inst()->suerr_cod);
    RA_LOG(st, RA_STATUS_INF, "%10d  %6d  %s  %s\n", task, fno, (const char *)nm, node);
    // "admin" takes 6 bytes with its terminator, rounded up to 8, so the next entry starts 16
    // bytes on.
    at += 8 + ((len + 3) & ~(size_t)3);
  }
  free(tab);
}
