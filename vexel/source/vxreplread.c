/* The replication reader of an extract connection: file filters,
 * positioning in the source's transaction log, the change stream one
 * change or one batch at a time, raw log data, file names, the minimum log
 * and the transaction-state keys' clean-up.
 *
 * Change wire form: the variable part, the 52-byte header, the 8-byte log
 * position; a batch is a 32-bit count and entries of a 32-bit length v, v
 * bytes of variable part, header and position. Every length the server
 * declares is checked against the bytes that arrived before it is used. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "internal/vxappx.h"
#include "internal/vxbytes.h"
#include "internal/vxlocal.h"
#include "internal/vxrepl.h"
#include "vexel/vxatrd.h"
#include "vexel/vxblock.h"
#include "vexel/vxgvars.h"

/* Bytes that follow the variable part of a change: header plus log position, 52 + 8 = 60. A batch
   entry's own 4-byte length is not in it and is added separately wherever entries are walked. */
#define ENTRY_TAIL (VXREPL_CHGHDR + 8)

/* Clamps the response limit to 0..255 before it goes into a request: 300 is sent as 255 and -1 as
   0. */
static int32_t rsptim(const vxCNXH *cnx) {
  return cnx->maxrsptim > 255 ? 255 : cnx->maxrsptim < 0 ? 0 : cnx->maxrsptim;
}

/* Null checks, the extract check and the switch of every reader call. */
static int32_t reader(vxCNXH *cnx, int extract) {
  /* The order matters: the null test protects the read of sesstype, and a session of the wrong
     kind is refused before the instance is switched. Callers that pass extract as 0 accept any
     kind of session. */
  if (!cnx) return 540;
  if (extract && !(cnx->sesstype & 0x0001)) return 454;
  return ivxReplSwitchInst(cnx, VXREPL_INST_LOC);
}

/* Reads a 32-bit number from a reply: big-endian when the server's order differs, little-endian
   otherwise. Replies go through here field by field, so a new field must be read this way too and
   not by copying a struct. */
static uint32_t word(const unsigned char *p, int differ) { return differ ? vx_be32(p) : vx_le32(p); }

static void pos_from(vxLOGP *pos, const unsigned char *p, int differ) {
  pos->lognum = (int32_t)word(p, differ);
  pos->logpos = word(p + 4, differ);
}

/* Raises the socket time-out for a wait of t milliseconds; the old value. */
static int32_t raise_timeout(int32_t t) {
  vxgvars *g = vxThrdGet();
  int32_t s = g ? g->svxsocktimeout : 0;
  /* Raises the limit only where it would end within about four seconds of the wait. With t = 10000
     a limit of 12 becomes 15, since 10 + 4 >= 12, while a limit of 15 stays. A zero limit or a
     negative t changes nothing. The old value is returned in each case, so restore_timeout can be
     called unconditionally. */
  if (g && s && t >= 0 && t / 1000 + 4 >= s) g->svxsocktimeout = t / 1000 + 5;
  return s;
}
static void restore_timeout(int32_t s) {
  vxgvars *g = vxThrdGet();
  if (g) g->svxsocktimeout = s;
}

VX_API int32_t vxReplSetFileFilter(vxCNXH *cnx, const char *fltnam, char *errbuf, int32_t errbufsiz) {
  /* Tested here and not through reader(), because this call also explains a refusal in errbuf. The
     handle is named first when both pointers are null. */
  const char *what = !cnx ? "replication connection handle" : !fltnam ? "replication file filter filename" : NULL;
  if (what) {
    if (errbuf && errbufsiz > 0) snprintf(errbuf, (size_t)errbufsiz, "vxReplSetFileFilter: The specified %s is NULL", what);
    return 540;
  }
  if (!(cnx->sesstype & 0x0001)) {
    if (errbuf && errbufsiz > 0)
      snprintf(errbuf, (size_t)errbufsiz,
               "vxReplSetFileFilter: Setting a replication file filter is only supported for extract sessions");
    return 454;
  }
  int32_t e = ivxReplSwitchInst(cnx, VXREPL_INST_LOC);
  if (e) return e;
  char none[1];
  if (!errbuf || errbufsiz < 1) errbuf = none, errbufsiz = 1;
  errbuf[0] = 0;
  vxxblk b = {0, (int32_t)strlen(fltnam), errbufsiz, 0};
  e = vx_xcall(62, &b, (void *)fltnam, errbuf, NULL);
  /* The last byte is forced to zero, so the message is a valid string even if the reply filled the
     whole buffer. */
  errbuf[errbufsiz - 1] = 0;
  return e;
}

VX_API int32_t vxReplCheckFileFilter(vxCNXH *cnx, const char *ifilelist, char *ofilelist, int32_t bufsiz) {
  if (!cnx || !ifilelist || !ofilelist) return 540;
  if (bufsiz < 0) return 634;
  size_t n = strlen(ifilelist);
  /* The output must hold at least the input list and its terminator. This also rules out a zero
     bufsiz, so the write to ofilelist[0] below stays inside the buffer. */
  if ((size_t)bufsiz < n + 1) return 153;
  /* Cleared before the session checks, so the caller finds an empty list when reader() refuses. */
  ofilelist[0] = 0;
  int32_t e = reader(cnx, 1);
  if (e) return e;
  vxxblk b = {0, (int32_t)n + 1, bufsiz, 0};
  e = vx_xcall(65, &b, (void *)ifilelist, ofilelist, NULL);
  if (bufsiz > 0) ofilelist[bufsiz - 1] = 0;
  return e;
}

/* A positioning call: the reply's one or two positions. */
static int32_t position(vxCNXH *cnx, int32_t sub, vxxblk *b, void *in) {
  unsigned char out[16] = {0};
  /* The filno member carries the response limit in these requests; whatever the caller put there
     is overwritten. */
  b->filno = rsptim(cnx);
  int32_t e = vx_xcall(sub, b, in, out, NULL);
  if (e) return e;
  int differ = vx_order_differs(vxThrdGet());
  /* sizeval goes in as the room for the reply and comes back as its length. A reply too short for
     one position is refused before logpos is touched. */
  if (b->sizeval < 8) return 749;
  pos_from(&cnx->logpos, out, differ);
  /* what is left of a batch came from before the new position */
  if (sub != 86) cnx->batnum = 0, cnx->batpos = cnx->batbuf, cnx->batnxtsiz = 0;
  /* Request 86 returns two positions, the first into logpos and the second into tgtpos. It leaves
     the batch on hand in place, unlike the other positioning requests. */
  if (sub == 86) {
    if (b->sizeval < 16) return 749;
    pos_from(&cnx->tgtpos, out + 8, differ);
  }
  return 0;
}

VX_API int32_t vxReplSetPosByLogPos(vxCNXH *cnx, const vxLOGP *pos) {
  if (!pos) return 540;
  int32_t e = reader(cnx, 1);
  if (e) return e;
  vxxblk b = {pos->lognum, (int32_t)pos->logpos, 8, 0};
  return position(cnx, 23, &b, NULL);
}

VX_API int32_t vxReplSetPosByTime(vxCNXH *cnx, const char *tstamp) {
  if (!tstamp) return 540;
  int32_t e = reader(cnx, 1);
  if (e) return e;
  vxxblk b = {0, 0, 8, 0};
  return position(cnx, 24, &b, (void *)tstamp);
}

VX_API int32_t vxReplSetPosByTransactionId(vxCNXH *cnx, uint64_t id) {
  int32_t e = reader(cnx, 1);
  if (e) return e;
  /* The 64-bit id travels as two halves, high word first: 0x100000002 is sent as 1 and 2. The 8 is
     the reply room for one position. */
  vxxblk b = {(int32_t)(id >> 32), (int32_t)(uint32_t)id, 8, 0};
  return position(cnx, 79, &b, NULL);
}

VX_API int32_t vxReplGetPosForTransactionId(vxCNXH *cnx, uint64_t id) {
  int32_t e = reader(cnx, 1);
  if (e) return e;
  /* Same split of the id as in vxReplSetPosByTransactionId, but with room for two positions, which
     position() requires for request 86. */
  vxxblk b = {(int32_t)(id >> 32), (int32_t)(uint32_t)id, 16, 0};
  return position(cnx, 86, &b, NULL);
}

/* Answers from the handle without asking the server. While a batch is being worked through, this
   is the position of the entry last handed out, not the end of the batch. */
VX_API int32_t vxReplGetPos(vxCNXH *cnx, vxLOGP *pos) {
  if (!cnx || !pos) return 540;
  *pos = cnx->logpos;
  return 0;
}

/* The header at h (52 bytes) and the position after it into the change. */
static void take_header(vxCNXH *cnx, vxCHGB *chg, const unsigned char *h, int differ) {
  /* A 64-bit number is joined from two words whose places depend on the order: high word first
     when the orders differ, low word first otherwise. The time stamp below follows the same rule
     at offset 8. */
  chg->tranno = (int64_t)((uint64_t)word(h + (differ ? 0 : 4), differ) << 32 | word(h + (differ ? 4 : 0), differ));
  chg->tstamp = (int64_t)((uint64_t)word(h + (differ ? 8 : 12), differ) << 32 | word(h + (differ ? 12 : 8), differ));
  chg->logser = (int32_t)word(h + 16, differ);
  chg->logpos = word(h + 20, differ);
  chg->fileid = word(h + 24, differ);
  chg->oldrln = word(h + 28, differ);
  chg->reclen = word(h + 32, differ);
  chg->varlen = word(h + 36, differ);
  chg->oldkln = (int32_t)word(h + 40, differ);
  chg->keylen = (int32_t)word(h + 44, differ);
  chg->opcode = h[48], chg->flags = h[49], chg->keyno = h[50], chg->flags2 = h[51];
  /* The connection's position comes from the 8 bytes behind the header and is separate from
     chg->logpos, which is a header field. Taking a header therefore also moves the reader's
     recorded position. */
  pos_from(&cnx->logpos, h + VXREPL_CHGHDR, differ);
}

/* Whether a change's declared lengths fit the v bytes of variable part
 * that arrived: the variable length itself, and for a record change its
 * key, old key and images (with the schema id). */
int ivxReplChangeFits(const vxCHGB *chg, int64_t v) {
  /* The sum is done in 64 bits so large lengths cannot wrap. Opcodes 3 to 5 have their parts
     checked; others need only a matching varlen. With a key of 8, no old key or old image, an
     image of 100 and the schema flag, need is 8 + 100 + 4 = 112, so v must be at least 112.
     Negative key lengths are refused first, as they would shrink the sum. */
  if ((int64_t)chg->varlen != v) return 0;
  if (chg->opcode < 3 || chg->opcode > 5) return 1;
  if (chg->keylen < 0 || chg->oldkln < 0) return 0;
  int64_t need = (int64_t)chg->keylen + chg->oldkln + chg->oldrln + chg->reclen + ((chg->flags2 & 0x01) ? 4 : 0);
  return need <= v;
}

static int32_t grow_varinf(vxCHGB *chg, int64_t size) {
  /* The buffer grows but does not shrink, and its old content is not carried over, so call this
     before filling it. The new block is obtained before the old one is freed: on 82 the change
     still owns its former buffer. */
  if (size > VXREPL_MAXBUF || size < 0) return 749;
  if (chg->varinf && chg->bufsiz >= size) return 0;
  char *n = vxReplAllocMem((int32_t)size);
  if (!n) return 82;
  vxReplFreeMem(chg->varinf);
  chg->varinf = n, chg->bufsiz = (int32_t)size;
  return 0;
}

/* The next entry of the current batch into the change. */
static int32_t next_entry(vxCNXH *cnx, vxCHGB *chg, int differ) {
  /* Relies on ivxReplCheckBatch having walked the whole batch, which is why the length is used
     here without comparing it to the end of the buffer. */
  const unsigned char *p = (const unsigned char *)cnx->batpos;
  int64_t v = word(p, differ);
  int32_t e = grow_varinf(chg, v + ENTRY_TAIL);
  if (e) return e;
  memcpy(chg->varinf, p + 4, (size_t)v);
  take_header(cnx, chg, p + 4 + v, differ);
  /* The entry is consumed before its inner lengths are judged, so after a 749 from
     ivxReplChangeFits the next call goes on with the following entry. */
  cnx->batpos = (char *)(p + 4 + v + ENTRY_TAIL);
  cnx->batnum--;
  if (!ivxReplChangeFits(chg, v)) return 749;
  /* The buffer can be replaced only once the last entry has been copied out. batpos is not updated
     here, so it must not be read while batnum is 0; next_batch sets it again. */
  if (cnx->batnum == 0) {
    if (cnx->batnxtsiz > cnx->batsiz) {
      if (cnx->batnxtsiz > VXREPL_MAXBUF) return 749;
      char *n = vxReplAllocMem(cnx->batnxtsiz);
      if (!n) return 82;
      vxReplFreeMem(cnx->batbuf);
      cnx->batbuf = n, cnx->batsiz = cnx->batnxtsiz;
    }
    cnx->batnxtsiz = 0;
  }
  return 0;
}

/* A batch of got bytes: its count and every entry must lie inside it. */
int32_t ivxReplCheckBatch(const unsigned char *b, int64_t got, int differ, int32_t *count) {
  if (got < 4) return 749;
  uint32_t n = word(b, differ);
  int64_t at = 4;
  for (uint32_t i = 0; i < n; i++) {
    if (at + 4 > got) return 749;
    int64_t v = word(b + at, differ);
    /* Compared by subtraction, so a huge v cannot push the offset past the end. One entry with v =
       10 needs 4 + 4 + 10 + 60 = 78 bytes; with got = 77 the room is 9 and the batch is refused. A
       false count ends the loop as soon as the bytes run out. */
    if (v > got - at - 4 - ENTRY_TAIL) return 749;
    at += 4 + v + ENTRY_TAIL;
  }
  /* An empty batch is an error, so next_entry can count on at least one entry. Bytes left over
     after the last entry are accepted. */
  if (n == 0 || n > INT32_MAX) return 749;
  *count = (int32_t)n;
  return 0;
}

static int32_t next_batch(vxCNXH *cnx, vxCHGB *chg, int32_t timeout) {
  vxgvars *g = vxThrdGet();
  _vxrastt *st = cnx->pvrepstt;
  int differ = vx_order_differs(g);
  unsigned char sync[16];
  void *in = NULL;
  /* For a synchronous agent the request also carries the last commit position, in a 16-byte block
     that starts with its own length. Without the server attribute bit the call ends with 454 and
     no request is sent. */
  if (st && st->ssyncagent) {
    if (!(g->svxsrbytatr & 0x80000)) return 454;
    vx_put_le32(sync, 16), vx_put_le32(sync + 4, 1);
    vx_put_le32(sync + 8, (uint32_t)st->slastcmtlogpos.lognum);
    vx_put_le32(sync + 12, st->slastcmtlogpos.logpos);
    in = sync; /* turned for the server by the packer */
  }
  int32_t e = 0;
  vxxblk b;
  for (int tries = 0; tries < 3; tries++) {
    /* Rebuilt on every attempt, because the reply overwrites the block and batsiz may have grown. */
    b = (vxxblk){0, timeout, cnx->batsiz, rsptim(cnx)};
    int32_t hw = 0;
    e = vx_xcall(26, &b, in, cnx->batbuf, &hw);
    /* 620 reports a buffer that is too small, with the size needed in sizeval. A size that is no
       larger than the present one is refused, as retrying with it would gain nothing. After the
       third 620 the error goes back to the caller, with the enlarged buffer kept. */
    if (e == 620) {
      if (b.sizeval <= cnx->batsiz || b.sizeval > VXREPL_MAXBUF) return 749;
      char *n = vxReplAllocMem(b.sizeval);
      if (!n) return 82;
      vxReplFreeMem(cnx->batbuf);
      cnx->batbuf = cnx->batpos = n, cnx->batsiz = b.sizeval;
      continue;
    }
    /* With 156 the reply holds a position instead of data: log number in hw, offset in sizeval. It
       is recorded although the call still returns the error. */
    if (e == 156 && hw && b.sizeval) cnx->logpos.lognum = hw, cnx->logpos.logpos = (uint32_t)b.sizeval;
    break;
  }
  if (e) return e;
  int64_t got = b.sizeval < cnx->batsiz ? b.sizeval : cnx->batsiz;
  int32_t count = 0;
  if ((e = ivxReplCheckBatch((const unsigned char *)cnx->batbuf, got, differ, &count))) return e;
  cnx->batnum = count;
  /* The server's announced size for the next batch; next_entry uses it to enlarge the buffer after
     the last entry of this one. */
  cnx->batnxtsiz = b.longval > 0 ? b.longval : 0;
  cnx->batpos = cnx->batbuf + 4;
  return next_entry(cnx, chg, differ);
}

static int32_t next_single(vxCNXH *cnx, vxCHGB *chg, int32_t timeout) {
  int differ = vx_order_differs(vxThrdGet());
  int32_t e = 0;
  vxxblk b;
  for (int tries = 0; tries < 2; tries++) {
    b = (vxxblk){0, timeout, chg->bufsiz, rsptim(cnx)};
    e = vx_xcall(26, &b, NULL, chg->varinf, NULL);
    /* One retry is allowed: the first 620 enlarges the buffer, a second one is returned to the
       caller. */
    if (e != 620 || tries) break;
    if (b.sizeval <= chg->bufsiz) return 749;
    if ((e = grow_varinf(chg, b.sizeval))) return e;
  }
  if (e) return e;
  int64_t got = b.sizeval;
  if (got < ENTRY_TAIL || got > chg->bufsiz) return 749;
  /* A single change has no length prefix, so the variable part is whatever precedes the tail. With
     got = 100, v is 40, the header starts at 40 and the position at 92. Everything stays in
     varinf, where the variable part already begins at offset 0. */
  int64_t v = got - ENTRY_TAIL;
  take_header(cnx, chg, (const unsigned char *)chg->varinf + v, differ);
  return ivxReplChangeFits(chg, v) ? 0 : 749;
}

VX_API int32_t vxReplGetNextChange(vxCNXH *cnx, vxCHGB *chg, int32_t timeout) {
  if (!chg) return 540;
  int32_t e = reader(cnx, 1);
  if (e) return e;
  /* The first buffer is made here and reused by later calls; it leaves 4156 - 60 = 4096 bytes for
     the variable part. Since it may be replaced when it grows, pointers into varinf do not outlast
     the next call. */
  if (!chg->varinf) {
    chg->varinf = vxReplAllocMem(4156);
    chg->bufsiz = chg->varinf ? 4156 : 0;
    if (!chg->varinf) return 82;
  }
  int32_t s = raise_timeout(timeout);
  int batch = (cnx->sesstype & 0x0008) && cnx->batbuf;
  /* Entries on hand are served without a request to the server, so timeout matters only when a new
     batch or a single change has to be fetched. */
  if (batch && cnx->batnum > 0) e = next_entry(cnx, chg, vx_order_differs(vxThrdGet()));
  else e = batch ? next_batch(cnx, chg, timeout) : next_single(cnx, chg, timeout);
  restore_timeout(s);
  return e;
}

VX_API int32_t vxReplReadLogData(vxCNXH *cnx, vxreadlog_t *rd, int32_t timeout) {
  if (!cnx || !rd || !rd->outBuffer) return 540;
  unsigned char in[20] = {0};
  /* Request block: a 16-bit 1, two zero bytes, the connection's position at 4 and the caller's
     commit position at 12. The connection's position is read but not advanced by this call. */
  vx_put_le16(in, 1);
  vx_put_le32(in + 4, (uint32_t)cnx->logpos.lognum);
  vx_put_le32(in + 8, cnx->logpos.logpos);
  vx_put_le32(in + 12, (uint32_t)rd->commitPosition.lognum);
  vx_put_le32(in + 16, rd->commitPosition.logpos);
  int32_t s = raise_timeout(timeout);
  /* The request's size field is signed 32-bit, so a larger buffer is offered as INT32_MAX bytes. */
  int32_t room = rd->outBufferSize > (uint32_t)INT32_MAX ? INT32_MAX : (int32_t)rd->outBufferSize;
  vxxblk b = {0, timeout, room, rsptim(cnx)};
  int32_t hw = 0;
  int32_t e = vx_xcall(81, &b, in, rd->outBuffer, &hw);
  restore_timeout(s);
  /* Never more than the room offered, and 0 after an error, so the caller can use the count
     without looking at the return code first. */
  rd->numberOfBytesRead = e || b.sizeval < 0 ? 0 : (uint32_t)(b.sizeval < room ? b.sizeval : room);
  rd->readStatus = (uint8_t)(hw & 0x1 ? REPLREAD_END_OF_LOG : 0);
  return e;
}

VX_API int32_t vxReplGetFileName(vxCNXH *cnx, vxFLID fileid, char *filnam, int32_t bufsiz) {
  if (!filnam) return 540;
  int32_t e = reader(cnx, 0);
  if (e) return e;
  /* Must precede both writes to filnam, since the second one indexes bufsiz - 1. */
  if (bufsiz < 1) return 153;
  filnam[0] = 0;
  vxxblk b = {0, (int32_t)fileid, bufsiz, 0};
  e = vx_xcall(25, &b, NULL, filnam, NULL);
  filnam[bufsiz - 1] = 0;
  return e;
}

VX_API int32_t vxReplPersistMinLog(vxCNXH *cnx, const char *data, int32_t mode) {
  if (!cnx || !data) return 540;
  /* Mode 16 is the one mode open to sessions that are not extract sessions. */
  if (!(cnx->sesstype & 0x0001) && mode != 16) return 454;
  int32_t e = ivxReplSwitchInst(cnx, VXREPL_INST_LOC);
  if (e) return e;
  if (mode == 8) {
    /* The 48 covers the 34 fixed characters of the text, names, equal signs and bars, plus the
       terminator. */
    size_t n = strlen(data) + strlen(cnx->agentsvn) + strlen(cnx->replsvn) + 48;
    char *t = malloc(n);
    if (!t) return 82;
    snprintf(t, n, "%s=%s|%s=%s|%s=%.*s", "INST_NAME", data, "AGENT_SVN", cnx->agentsvn, "REPLICA_SVN",
             (int)strnlen(cnx->replsvn, VXREPL_NAMLEN), cnx->replsvn);
    vxxblk b = {0, 32, (int32_t)strlen(t) + 1, cnx->logpos.lognum};
    e = vx_xcall(27, &b, t, NULL, NULL);
    free(t);
    /* If the server answers 749 to the long form, sent as 32, the call is repeated as 8 with the
       instance name alone. Other results are returned as they are. */
    if (e == 749) {
      vxxblk r = {0, 8, (int32_t)strlen(data) + 1, cnx->logpos.lognum};
      e = vx_xcall(27, &r, (void *)data, NULL, NULL);
    }
    return e;
  }
  if (mode == 128) {
    /* This mode sends a fixed 40-byte block: shorter data is padded with zeros, longer data is cut
       at 40 and then has no terminator. */
    char blk[40] = {0};
    memcpy(blk, data, strnlen(data, sizeof blk));
    vxxblk b = {0, 0x80, 40, 0};
    return vx_xcall(27, &b, blk, NULL, NULL);
  }
  vxxblk b = {0, mode, (int32_t)strlen(data) + 1, 0};
  return vx_xcall(27, &b, (void *)data, NULL, NULL);
}

/* Takes no connection and does no instance switch; the key's file number goes in the request
   itself. pos is both input and output: the position sent is replaced by the one in the reply, so
   a caller that still needs the old value must keep a copy. */
VX_API int32_t vxReplCleanupTranStateKeys(FILNO keyno, vxLOGP *pos, int32_t *numDeleted) {
  if (!pos || !numDeleted) return 540;
  unsigned char in[12] = {0}, out[12] = {0};
  vx_put_le16(in, 1);
  vx_put_le32(in + 4, (uint32_t)pos->lognum);
  vx_put_le32(in + 8, pos->logpos);
  vxxblk b = {0, 0, 12, keyno};
  int32_t e = vx_xcall(83, &b, in, out, NULL);
  int differ = vx_order_differs(vxThrdGet());
  /* The reply is 12 bytes: a position in the first 8, then the number of deleted keys. */
  pos_from(pos, out, differ);
  *numDeleted = (int32_t)word(out + 8, differ);
  return e;
}

/* ---- the engine-call names of the reader's requests ---------------------------------- */

/* The extended calls of the reader under their engine-call names: the
 * same requests on the connection's instance as the vxRepl forms. */
VX_API int32_t ivxReplSetFileFilter(vxCNXH *cnx, const char *fltnam, char *errbuf, int32_t errbufsiz) {
  return vxReplSetFileFilter(cnx, fltnam, errbuf, errbufsiz);
}
VX_API int32_t ivxReplCheckFileFilter(vxCNXH *cnx, const char *ifilelist, char *ofilelist, int32_t bufsiz) {
  return vxReplCheckFileFilter(cnx, ifilelist, ofilelist, bufsiz);
}
VX_API int32_t ivxReplSetPosByLogPos(vxCNXH *cnx, const vxLOGP *plogpos) { return vxReplSetPosByLogPos(cnx, plogpos); }
VX_API int32_t ivxReplSetPosByTime(vxCNXH *cnx, const char *tstamp) { return vxReplSetPosByTime(cnx, tstamp); }
VX_API int32_t ivxReplSetPosByTransactionId(vxCNXH *cnx, uint64_t transactionId) {
  return vxReplSetPosByTransactionId(cnx, transactionId);
}
VX_API int32_t ivxReplGetPosForTransactionId(vxCNXH *cnx, uint64_t transactionId) {
  return vxReplGetPosForTransactionId(cnx, transactionId);
}
VX_API int32_t ivxReplGetFileName(vxCNXH *cnx, vxFLID fileid, char *filnam, int32_t bufsiz) {
  return vxReplGetFileName(cnx, fileid, filnam, bufsiz);
}
VX_API int32_t ivxReplGetNextChange(vxCNXH *cnx, vxCHGB *pchgbuf, int32_t timeout) {
  return vxReplGetNextChange(cnx, pchgbuf, timeout);
}
VX_API int32_t ivxReplReadLogData(vxCNXH *cnx, vxreadlog_t *pReadLogData, int32_t timeout) {
  return vxReplReadLogData(cnx, pReadLogData, timeout);
}
/* instname is handed on as the data argument, so its meaning depends on mode: an instance name for
   8, a block of up to 40 bytes for 128, a plain string otherwise. */
VX_API int32_t ivxReplPersistMinLog(vxCNXH *cnx, const char *instname, int32_t mode) {
  return vxReplPersistMinLog(cnx, instname, mode);
}
VX_API int32_t vxReplCleanupTranStateKeysCLI(FILNO keyno, vxLOGP *pLastCommitPosition, int32_t *pNumDeleted) {
  return vxReplCleanupTranStateKeys(keyno, pLastCommitPosition, pNumDeleted);
}
