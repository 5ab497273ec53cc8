/* Request data packing and reply data unpacking for the data kinds this
 * client builds so far; any other kind is refused before sending. */
#include <stdlib.h>
#include <string.h>

#include "internal/vxappx.h"
#include "internal/vxext.h"
#include "internal/vxbytes.h"
#include "internal/vxfile.h"
#include "internal/vxlocal.h"
#include "internal/vxxcall.h"
#include "vexel/vxatrd.h"
#include "vexel/vxcrt.h"
#include "vexel/vxifil.h"
#include "vexel/vxncmo.h"
#include "vexel/vxschema.h"
#include "vexel/vxsegm.h"

#define LOGBLK_SIZE 372
#define LOGON_ANSWER_SIZE 72
#define ISAMBLK_SIZE 676

static int fnum(int16_t fn) { return fn & 0xff; }

int vx_kinds_built(int16_t fn) {
  int n = fnum(fn);
  if (n < 1 || n > 231) return 0;
  const FNARRAY *r = &vxfunc[n];
  int in_ok, out_ok;
  switch (r->inptyp) {
  case 0: case 1: case 2: case 3: case 4: case 6: case 8: case 9: case 11: case 24: case 33: case 37:
  case 39: case 40: case 55: case 61: case 28: case 25: case 29: case 62:
  case 12: /* TRANBAK */
  case 23: /* batch requests */
  case 13: /* SETCURI's record image */
  case 59: /* the extended call: its subcodes are checked by vx_ext_pack */
    in_ok = 1;
    break;
  case 7: /* the ISAM block of the parameter-file sessions */
    in_ok = 1;
    break;
  case 5: /* SYSLOG, setfndval, PUTCRES, SECURITY, dyndmp, the resource writes and vxSETENCRYPT */
    in_ok = n == 79 || n == 209 || n == 78 || n == 127 || n == 199 || n == 125 || n == 126 || n == 228 ||
            n == 60;
    break;
  case 21: /* DELRES, GETRES */
  case 49: /* vxSETSEG */
  case 10: /* create blocks */
  case 43: /* the remote procedure's header and block */
    in_ok = 1;
    break;
  default:
    in_ok = 0;
  }
  switch (r->outtyp) {
  case 3: case 14: /* key values */
  case 0: case 4: case 12: case 16: case 17: case 18: case 19: case 20: case 25: case 26:
  case 32: case 35: case 36: case 38: case 41: case 51: case 52: case 53: case 54: case 63:
  case 5: case 34:
  case 58: /* the transaction-file list */
  case 44: /* the remote procedure's reply block, as it comes */
  case 60: /* the extended call: the other byte order is refused by subcode in vx_ext_prepare */
    out_ok = 1;
    break;
  case 27: /* GETDODAX; the condition reads in the client's order only */
    out_ok = n == 183 || n == 184 || n == 185;
    break;
  case 22: /* the user-command family and the script call; not batches */
    out_ok = n == 169 || n == 172 || n == 173 || n == 174 || n == 176 || n == 227 || n == 191 ||
             n == 203 || n == 166;
    break;
  default:
    out_ok = 0;
  }
  return in_ok && out_ok;
}

/* The remote procedure's header numbers: words at 0 and 4, 16-bit words
 * at 8 and 10, five words from 12. */
void vx_turn_rpc_head(unsigned char *p) {
  revlng(p, 2);
  revbyt(p + 8, 2);
  revlng(p + 12, 5);
}

/* The logon block's numbers: six 16-bit words and files32. */
static void turn_logblk(unsigned char *p) {
  revbyt(p, 6);
  revlng(p + 12, 1);
}

/* The ISAM block's numbers: the logon block's and the permission mask. */
static void turn_isamblk(unsigned char *p) {
  turn_logblk(p);
  revlng(p + 372, 1);
}

/* The fixed length of a file's records or keys. */
static int32_t file_len(vxgvars *g, int32_t filno) {
  if (!g->shlocl || filno < 0 || filno >= g->svx_mxfil) return 0;
  return ((LOCLFILE *)g->shlocl)[filno].lflen;
}

static int fileword_set(const char *w) { return w[0] != 0; }

/* ---- records through the data file's schema ---- */

static int32_t data_of(vxgvars *g, int32_t filno) {
  if (!g->shlocl || filno < 0 || filno >= g->svx_mxfil) return -1;
  LOCLFILE *lp = (LOCLFILE *)g->shlocl + filno;
  return lp->lftyp == 1 && lp->lfrev >= 0 ? lp->lfrev : filno;
}

int vx_schema_wanted(vxgvars *g, int16_t fn) {
  int n = fnum(fn);
  if (n < 1 || n > 231 || (g->svxusrprf & 0x20)) return 0;
  uint8_t mine = g->svx_ualgn ? g->svx_ualgn : 8;
  if (!vx_order_differs(g) && (!g->svxsflvr[1] || g->svxsflvr[1] == mine)) return 0;
  const FNARRAY *r = &vxfunc[n];
  int in = (r->inptyp == 1 && n != 39) || r->inptyp == 2 || r->inptyp == 4 || r->inptyp == 13 ||
           r->inptyp == 23; /* batches carry records both ways */
  int out = r->outtyp == 4 || (r->outtyp >= 16 && r->outtyp <= 18) ||
            (r->outtyp >= 51 && r->outtyp <= 53) || n == 61 || n == 122;
  return in || out;
}

int32_t vx_schema_file(vxgvars *g, int32_t filno) { return data_of(g, filno); }

/* The cached server map of the file's data file (never fetched here) and
 * the client's header for it. */
static const ConvMap *record_maps(vxgvars *g, int32_t filno, ConvMap *mine, int32_t *fixlen) {
  if (g->svxusrprf & 0x20) return NULL;
  int32_t dat = data_of(g, filno);
  if (dat < 0) return NULL;
  LOCLFILE *lp = (LOCLFILE *)g->shlocl + dat;
  if (lp->lftyp == 1 || !lp->lfalt || lp->lfalt == (void *)-1) return NULL;
  const ConvMap *srv = lp->lfalt;
  *mine = *srv;
  mine->flavor = g->svx_uflvr ? g->svx_uflvr : 2;
  mine->align = (uint8_t)(g->sappalign ? g->sappalign : g->svx_ualgn ? g->svx_ualgn : 8);
  *fixlen = lp->lflen;
  return srv;
}

static int has_schema(vxgvars *g, int32_t filno) {
  ConvMap m;
  int32_t fix;
  return record_maps(g, filno, &m, &fix) != NULL;
}

/* A record image of len bytes turned in place: to the server's layout
 * (mode 2) or back to the client's (mode 1); a negative result is an
 * error number. */
static int16_t turn_record(vxgvars *g, int32_t filno, unsigned char *p, int32_t len, int mode) {
  ConvMap mine;
  int32_t fix = 0;
  const ConvMap *srv = record_maps(g, filno, &mine, &fix);
  if (!srv || !p || len <= 0) return 0;
  const ConvBlk2 *blk = (const ConvBlk2 *)(srv + 1);
  int32_t r = mode == 2 ? vxconvert28(p, &mine, blk, len, p, srv, len, 2, fix)
                        : vxconvert28(p, srv, blk, len, p, &mine, len, 1, fix);
  return r < 0 ? (int16_t)-r : 0;
}

int16_t vx_turn_record(vxgvars *g, int32_t filno, unsigned char *p, int32_t len, int mode) {
  return turn_record(g, filno, p, len, mode);
}

/* A definition block: the 24-byte head (or the 16-byte one of a server
 * with 4-byte pointers) and its body, in a scratch, turned for a server of
 * the other order. */
static int16_t pack_defblk(vxgvars *g, reqpb *pb, const defdef *d, vxpieces *pc) {
  if (!d || d->ddeflen < 0 || (d->ddeflen && !d->ddefptr)) return 540;
  if (!(g->svxsrvopt & 0x400)) {
    if (pb->pblg) return 454;
    pb->pbfn = 51;
  }
  int small = g->svxsflvr[2] == 4;
  int32_t head = small ? 16 : 24;
  unsigned char *b = calloc(1, (size_t)head + (size_t)d->ddeflen);
  if (!b) return 82;
  unsigned char *nums = b + (small ? 4 : 8);
  memcpy(nums, &d->ddeflen, 4);
  memcpy(nums + 4, &d->ddeftot, 4);
  memcpy(nums + 8, &d->ddefnum, 2);
  memcpy(nums + 10, &d->ddeftyp, 2);
  if (d->ddeflen) memcpy(b + head, d->ddefptr, (size_t)d->ddeflen);
  if (vx_order_differs(g)) {
    if (d->ddefnum == 1 && d->ddeftyp == 1 && d->ddeflen >= 16)
      convert_imap(b + head, 2, (g->svxsrbytatr & 0x100) ? 2 : 1, g);
    revlng(nums, 2);
    revbyt(nums + 8, 2);
  }
  pc->scratch = b;
  pc->ref[0] = b, pc->len[0] = head + d->ddeflen;
  return 0;
}

/* The file-set block: its 62-byte head wrapped by encmsgbuf and the packed
 * definition after it, one piece. */
static int16_t pack_ifilblk(vxgvars *g, reqpb *pb, IFILBLK *blk, vxpieces *pc) {
  if (!blk || !blk->ptr_ifil) return ierr(540, 0);
  XCREblk *x = blk->ptr_xcreblk;
  if (!g->svxhugflg) {
    if (x && x->x8mode != 0x10000) return ierr(454, 0);
    blk->ptr_xcreblk = x = NULL;
  } else if (x && x->x8mode < 0 && !(g->svxsrvopt & 0x2000)) {
    return ierr(454, 0);
  }
  VRLEN plen = 0;
  /* A definition without a data file name (the index-only requests)
   * has blocks only for its index files, as chkxcre counts them, and
   * sends none for the data file. */
  const char *nm = blk->ptr_ifil->pfilnam;
  CptIfilParams only = {0, 0, 1};
  int index_only = x && (!nm || !*nm);
  const XCREblk *xs = x;
  XCREblk *shifted = NULL;
  if (index_only) {
    /* the packer steps over a data file slot it leaves out */
    const IFIL *f = blk->ptr_ifil;
    int32_t n = 0;
    for (int32_t i = 0; i < f->dnumidx && f->ix; i++) n += i == 0 || f->ix[i].aidxnam;
    if (!(shifted = calloc((size_t)n + 1, sizeof *shifted))) return 82;
    if (n) memcpy(shifted + 1, x, (size_t)n * sizeof *x);
    xs = shifted;
  }
  void *packed = cptifilx(blk->ptr_ifil, NULL, &plen, blk->dataextn[0] ? blk->dataextn : NULL,
                          blk->indxextn[0] ? blk->indxextn : NULL, xs, 0, index_only ? &only : NULL, 4);
  free(shifted);
  if (!packed) return g->sisam_err ? g->sisam_err : 198;
  unsigned char head62[62];
  memcpy(head62, blk, sizeof head62);
  if (vx_order_differs(g)) {
    /* the definition and the permission mask in the server's order */
    if (vx_convert_ifil(packed, plen, index_only ? 2 : x != NULL, 2)) {
      free(packed);
      return ierr(198, 0);
    }
    revlng(head62, 1);
  }
  char *head = NULL;
  int32_t hlen = 0;
  int16_t e = encmsgbuf((const char *)head62, fileword_set(blk->fileword) ? 1 : 0, 62, &head, &hlen, g);
  vx_wipe(head62, sizeof head62);
  if (e) {
    free(packed);
    return e;
  }
  /* Key-segment definitions waiting for a creation follow the packed
   * definition, after the lengths of both (pblg2 1 tells the server; an
   * open's pblg2 is its extended open mode, so opens never carry them). */
  int creation = pb->pbfn == 8543 || pb->pbfn == 354 || pb->pbfn == 355;
  int32_t kl = creation && g->spuksegdef && g->snuksegdef > 0 ? g->snuksegdef : 0, pre = kl ? 8 : 0;
  unsigned char *all = malloc((size_t)hlen + (size_t)pre + (size_t)plen + (size_t)kl);
  if (!all) {
    free(packed);
    free(head);
    return 82;
  }
  memcpy(all, head, (size_t)hlen);
  if (kl) {
    uint32_t a = (uint32_t)plen, b = (uint32_t)kl;
    if (vx_order_differs(g)) a = __builtin_bswap32(a), b = __builtin_bswap32(b);
    memcpy(all + hlen, &a, 4), memcpy(all + hlen + 4, &b, 4);
    memcpy(all + hlen + pre + plen, g->spuksegdef, (size_t)kl);
    pb->pblg2 = 1;
  }
  memcpy(all + hlen + pre, packed, (size_t)plen);
  free(head);
  free(packed);
  pc->scratch = all;
  pc->ref[0] = all, pc->len[0] = hlen + pre + plen + kl;
  return 0;
}

/* The open block (268 bytes) wrapped by encmsgbuf; its mode word turned
 * in the copy for a server of the other order. */
static int16_t pack_openblk(vxgvars *g, unsigned char *p, vxpieces *pc) {
  if (!p) return 540;
  unsigned char b[268];
  memcpy(b, p, sizeof b);
  if (vx_order_differs(g)) revbyt(b, 1);
  char *out = NULL;
  int32_t olen = 0;
  int16_t e = encmsgbuf((const char *)b, fileword_set((const char *)b + 2) ? 1 : 0, 268, &out, &olen, g);
  vx_wipe(b, sizeof b);
  if (e) return e;
  pc->scratch = out;
  pc->ref[0] = (unsigned char *)out, pc->len[0] = olen;
  return 0;
}

/* The encryption block of a numbered mode (98): the 32-bit key length after
 * the two terminated texts, turned for the server (the block is the
 * caller's own scratch). */
static int16_t pack_encrypt(unsigned char *p, int32_t len) {
  const unsigned char *z1 = memchr(p, 0, (size_t)len);
  if (!z1 || strtol((const char *)p, NULL, 10) != 98) return 0;
  size_t at = (size_t)(z1 - p) + 1;
  const unsigned char *z2 = at < (size_t)len ? memchr(p + at, 0, (size_t)len - at) : NULL;
  if (!z2) return 0;
  at = (size_t)(z2 - p) + 1;
  if (at + 4 <= (size_t)len) revlng(p + at, 1);
  return 0;
}

/* DELRES and GETRES: the resource named by its type and number (8 bytes),
 * its type (4), its head with the name (below) or a position (4, or 8 on
 * a file with 8-byte positions), by the mode without its lock and header
 * bits; the 32-bit values turned in a copy. A search by name sends the
 * 16-byte head (type, number, the name's 8-byte field) and, when the name
 * fills its field, the whole name terminated after it. */
static int16_t pack_resource_id(vxgvars *g, reqpb *pb, unsigned char *p, vxpieces *pc) {
  int32_t len = 8;
  if (fnum(pb->pbfn) == 166) {
    int32_t m = pb->pbmd & ~0x41;
    int32_t dat = data_of(g, pb->pbfl32);
    LOCLAUX *ap = dat >= 0 ? (LOCLAUX *)g->shauxl + dat : NULL;
    if (m == 0x10) len = p ? 16 + (memchr(p + 8, 0, 8) ? 0 : (int32_t)strlen((const char *)p + 16) + 1) : 0;
    else if (m == 2 || m == 0x80) len = 8;
    else if (m == 4) len = 4;
    else if (m == 0x20) len = ap && (ap->amsk & 0x140) ? 8 : 4;
    else len = 0;
  }
  if (!len) return 0;
  if (!p) return 540;
  unsigned char *b = malloc((size_t)len);
  if (!b) return 82;
  memcpy(b, p, (size_t)len);
  if (vx_order_differs(g)) revlng(b, fnum(pb->pbfn) == 166 && (pb->pbmd & ~0x41) == 0x10 ? 2 : len / 4);
  pc->scratch = b;
  pc->ref[0] = b, pc->len[0] = len;
  return 0;
}

int16_t vx_pack(vxgvars *g, reqpb *pb, void *ptr1, int32_t mode, vxpieces *pc) {
  unsigned char *p = ptr1;
  int differ = vx_order_differs(g);
  int n = fnum(pb->pbfn);
  switch (vxfunc[n].inptyp) {
  case 0:
  case 33:
    return 0;
  case 61: /* schema reads: a numbered schema needs the server's support */
    return pb->pbsz && !(g->svxsrvopt & 0x400) ? 454 : 0;
  case 1:
  case 3:
  case 4: {
    int32_t len = file_len(g, pb->pbfl32);
    if (!p && len > 0) return 540;
    pc->ref[0] = p, pc->len[0] = len;
    if (vxfunc[n].inptyp == 3 && (pb->pbfn & 0x100) && differ && !(g->svxusrprf & 0x1) && p) {
      /* An ISAM-level key goes in the server's byte order (the server
       * transforms it); the key stays so in the caller's buffer. */
      g->svxautotfrm = 1;
      void *ok = TFRMKEY(pb->pbfl32, p);
      g->svxautotfrm = 0;
      if (!ok) return g->sisam_err ? g->sisam_err : 80;
    }
    if (n == 39 && differ && p) {
      /* vxaddusr: the three numbers at offset 32, turned back after the send */
      if (len < 44) return 749;
      revlng(p + 32, 3);
      pc->undo = 1;
    }
    if (vxfunc[n].inptyp != 3 && n != 39 && has_schema(g, pb->pbfl32)) {
      int16_t e = turn_record(g, pb->pbfl32, p, len, 2);
      pc->undo = 1;
      if (e) return e;
    }
    return 0;
  }
  case 13: {
    /* a record image of pbsz bytes, or the fixed record length */
    int32_t len = pb->pbsz > 0 ? pb->pbsz : file_len(g, pb->pbfl32);
    if (len < 0) len = 0;
    if (!p && len > 0) return 540;
    pb->pbsz = len;
    pc->ref[0] = p, pc->len[0] = len;
    if (has_schema(g, pb->pbfl32)) {
      int16_t e = turn_record(g, pb->pbfl32, p, len, 2);
      pc->undo = 1;
      if (e) {
        g->sisam_err = e;
        return e;
      }
    }
    return 0;
  }
  case 2: {
    int32_t len = pb->pbsz > 0 ? pb->pbsz : 0;
    if (!p && len > 0) return 540;
    pc->ref[0] = p, pc->len[0] = len;
    if (has_schema(g, pb->pbfl32)) {
      int16_t e = turn_record(g, pb->pbfl32, p, len, 2);
      pc->undo = 1;
      if (e) return e;
    }
    return 0;
  }
  case 28:
    return pack_defblk(g, pb, ptr1, pc);
  case 25: { /* a collating sequence: 256 16-bit values, turned in a copy */
    if (!p) return 540;
    unsigned char *b = malloc(512);
    if (!b) return 82;
    memcpy(b, p, 512);
    if (differ) revbyt(b, 256);
    pc->scratch = b;
    pc->ref[0] = b, pc->len[0] = 512;
    return 0;
  }
  case 29:
    if (!p) return 540;
    pc->ref[0] = p, pc->len[0] = 2;
    return 0;
  case 62: { /* PTADMIN by its mode */
    int32_t m = pb->pbmd;
    if (m < 0 && (m & 0x3)) return 749;
    if (m & 0xa001) {
      if (!p) return 540;
      pc->ref[0] = p, pc->len[0] = (int32_t)strlen((const char *)p) + 1;
    } else if (m & 0x2) {
      const int32_t *map = vxlfmapget(pb->pbfl32, 0, g);
      if (!map) return g->sisam_err ? g->sisam_err : 26;
      int32_t len = file_len(g, map[1]);
      if (!p && len > 0) return 540;
      pc->ref[0] = p, pc->len[0] = len;
    }
    return 0;
  }
  case 23:
    return vx_pack_batch(g, pb, ptr1, pc);
  case 59:
    return vx_ext_pack(g, pb, ptr1, pc);
  case 12: /* no data: the input's first word travels as the position word */
    if (!p) return 540;
    pb->pblg = (int32_t)vx_le32(p);
    return 0;
  case 6:
    return pack_openblk(g, p, pc);
  case 11:
    if (!p) return 540;
    pc->ref[0] = p, pc->len[0] = 2048;
    return 0;
  case 8:
    return pack_ifilblk(g, pb, ptr1, pc);
  case 10:
    return vx_pack_creblk(g, p, pc);
  case 5: {
    if (n == 78) return vx_pack_security(g, pb, p, pc);
    int32_t len = pb->pbsz > 0 ? pb->pbsz : 0;
    if (!p && len > 0) return 540;
    pc->ref[0] = p, pc->len[0] = len;
    if (n == 60 && has_schema(g, pb->pbfl32)) {
      /* WRTVREC: the record through the schema, as a variable write */
      int16_t e = turn_record(g, pb->pbfl32, p, len, 2);
      pc->undo = 1;
      return e;
    }
    if (n == 79 && differ && pb->pbfl32 == 1024 && len > 0) {
      revobj(p, len);
      pc->undo = 1;
    }
    if ((n == 125 || n == 126) && differ) {
      /* the resource's type and number, turned back after the send */
      if (len < 8) return 749;
      revlng(p, 2);
      pc->undo = 1;
    }
    if (n == 127 && differ && p) {
      /* The conditions in the server's order, in a copy: the caller's
       * block stays as given. */
      unsigned char *copy = malloc(len > 0 ? (size_t)len : 1);
      if (!copy) return 82;
      memcpy(copy, p, (size_t)len);
      if (vx_convert_cidx(copy, len, 2)) {
        free(copy);
        return 597;
      }
      pc->scratch = copy, pc->ref[0] = copy;
    }
    if (n == 228 && differ) return pack_encrypt(p, len);
    return 0;
  }
  case 21:
    return pack_resource_id(g, pb, p, pc);
  case 49: { /* the segment block, its length at offset 32, turned in a copy */
    if (!p) return 540;
    int32_t len = (int32_t)vx_le32(p + 32);
    if (len < 40) return 749;
    unsigned char *b = malloc((size_t)len);
    if (!b) return 82;
    memcpy(b, p, (size_t)len);
    if (differ) {
      revlng(b, 2);
      revlng(b + 16, 6);
    }
    pc->scratch = b;
    pc->ref[0] = b, pc->len[0] = len;
    return 0;
  }
  case 9:
    pc->ref[0] = p;
    pc->len[0] = n == 111 && mode == 1 ? LOGON_ANSWER_SIZE : LOGBLK_SIZE;
    if (differ && pc->len[0] == LOGBLK_SIZE) {
      turn_logblk(p);
      pc->undo = 1;
    }
    return 0;
  case 7:
    if (!p) return 540;
    pc->ref[0] = p, pc->len[0] = ISAMBLK_SIZE;
    if (differ) {
      turn_isamblk(p);
      pc->undo = 1;
    }
    return 0;
  case 24: {
    /* {input reference, control length L, input size, control text} */
    void *in;
    memcpy(&in, p, sizeof in);
    int32_t L = (int32_t)vx_le32(p + 8), insz = (int32_t)vx_le32(p + 12);
    if (L < 0) return 540;
    if (!in || insz < 1) {
      insz = 0;
      vx_put_le32(p + 12, 0);
    }
    pc->ref[0] = p + 8, pc->len[0] = L + 9;
    if (insz) pc->ref[1] = in, pc->len[1] = insz, pc->join = 1;
    if (differ) {
      revlng(p + 8, 2);
      pc->undo = 1;
    }
    return 0;
  }
  case 37:
    pc->ref[0] = p, pc->len[0] = 32;
    return 0;
  case 43: {
    /* The remote procedure: its 32-byte header (two words, two 16-bit
     * words, five words; the word at 24 the length n of what follows) and
     * the n bytes. Only the header's numbers are turned: the block behind
     * it says itself whether its side must convert it. */
    if (!p) return 540;
    int32_t n = (int32_t)vx_le32(p + 24);
    if (n < 0 || n > 0x7fffffff - VX_RPC_HEAD) return 540;
    pc->ref[0] = p, pc->len[0] = VX_RPC_HEAD + n;
    if (differ) {
      vx_turn_rpc_head(p);
      pc->undo = 1;
    }
    return 0;
  }
  case 39:
  case 40:
    pc->ref[0] = p, pc->len[0] = (int32_t)strlen((const char *)p) + 1;
    return 0;
  case 55: {
    /* The script, or with 0x10 the schema block whose first word is its
     * length (its fields are not yet turned for a server of the other
     * order). */
    if (!p) return 540;
    if (!(pb->pblg & 0x10)) {
      pc->ref[0] = p, pc->len[0] = (int32_t)strlen((const char *)p) + 1;
      return 0;
    }
    if (differ) return 454;
    int32_t len = (int32_t)vx_le32(p);
    if (len < 32) return 749;
    pc->ref[0] = p, pc->len[0] = len;
    return 0;
  }
  default:
    return 454;
  }
}

void vx_unpack_input(vxgvars *g, reqpb *pb, void *ptr1, vxpieces *pc) {
  if (!pc->undo || !ptr1) return;
  unsigned char *p = ptr1;
  switch (vxfunc[fnum(pb->pbfn)].inptyp) {
  case 1:
    if (fnum(pb->pbfn) == 39) revlng(p + 32, 3);
    else turn_record(g, pb->pbfl32, p, pc->len[0], 1);
    break;
  case 2:
  case 4:
  case 13:
    turn_record(g, pb->pbfl32, p, pc->len[0], 1);
    break;
  case 5:
    if (fnum(pb->pbfn) == 60) turn_record(g, pb->pbfl32, p, pc->len[0], 1);
    else if (fnum(pb->pbfn) == 125 || fnum(pb->pbfn) == 126) revlng(p, 2);
    else revobj(p, pc->len[0]);
    break;
  case 9:
    turn_logblk(p);
    break;
  case 7:
    turn_isamblk(p);
    break;
  case 24:
    revlng(p + 8, 2);
    break;
  case 43:
    vx_turn_rpc_head(p);
    break;
  default:
    break;
  }
  pc->undo = 0;
}

static int32_t get32(const unsigned char *p, int differ) {
  uint32_t v = (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
  if (differ) v = (uint32_t)p[3] | (uint32_t)p[2] << 8 | (uint32_t)p[1] << 16 | (uint32_t)p[0] << 24;
  return (int32_t)v;
}
static int16_t get16(const unsigned char *p, int differ) {
  return (int16_t)(differ ? (p[0] << 8 | p[1]) : (p[0] | p[1] << 8));
}

/* A conversion map: turned for a server of the other order, and its
 * 4-byte blocks (version 1) widened in place to the client's 6-byte form. */
static int16_t schema_map(vxgvars *g, rsppb *rb, int32_t ol, unsigned char *p) {
  int32_t version = (g->svxsrbytatr & 0x100) ? 2 : 1;
  if (rb->qbsz <= ol && vx_order_differs(g) && rb->qbsz >= 16) convert_imap(p, 1, version, g);
  if (version != 1) return 0;
  if (ol < rb->qbsz) {
    if (rb->qbsz > 16) rb->qbsz = 16 + 6 * ((rb->qbsz - 16) / 4);
    return 0;
  }
  if (rb->qbsz < 16) return 0;
  int32_t n;
  memcpy(&n, p + 12, 4);
  if (n < 0 || 16 + 4 * (int64_t)n > rb->qbsz) return 749; /* blocks past the reply */
  int32_t need = 16 + 6 * n;
  if (need > ol) return 153;
  memcpy(p + 4, &need, 4);
  for (int32_t i = n - 1; i >= 0; i--) {
    unsigned char b[4];
    memcpy(b, p + 16 + 4 * i, 4);
    unsigned char *w = p + 16 + 6 * i;
    w[0] = b[0], w[1] = b[1]; /* 16-bit length */
    w[2] = b[2], w[3] = 0;    /* 16-bit type from the 8-bit one */
    w[4] = b[3], w[5] = 0;    /* repeat count */
  }
  rb->qbsz = need;
  return 0;
}

/* The field list with names: the server's 28-byte entries (ended by fwhat
 * -1) and their names after them, rebuilt into DATOBJ entries whose names
 * follow them. Every count and offset of the reply is checked against its
 * length before anything is written; a name offset outside the names or
 * a name not ended inside the reply refuses the reply (749). */
static int16_t schema_fields(vxgvars *g, rsppb *rb, int32_t ol, unsigned char *p) {
  int32_t len = rb->qbsz;
  if (len > ol || len < 0) return 0;
  int differ = vx_order_differs(g);
  unsigned char *copy = malloc(len > 0 ? (size_t)len : 1);
  if (!copy) return 435;
  memcpy(copy, p, (size_t)len);
  memset(p, 0, (size_t)ol);
  int32_t n = 0, ended = 0;
  for (; (int64_t)(n + 1) * 28 <= len; n++)
    if (get16(copy + 28 * n + 12, differ) == -1) {
      ended = 1;
      break;
    }
  int16_t err = 0;
  int32_t ns = (n + 1) * 28, names = len - ns;
  int64_t need = (int64_t)(n + 1) * (int64_t)sizeof(DATOBJ) + (names > 0 ? names : 0);
  if (!ended) err = 749;
  else if (need > ol) err = 153;
  for (int32_t i = 0; !err && i < n; i++) {
    int32_t off = get32(copy + 28 * i, differ);
    if (off != 0 && (off < ns || off >= len || !memchr(copy + off, 0, (size_t)(len - off))))
      err = 749;
  }
  if (err) {
    free(copy);
    if (err == 153) rb->qbsz = (int32_t)need;
    return err;
  }
  DATOBJ *d = (DATOBJ *)p;
  char *to = (char *)(d + n + 1);
  memcpy(to, copy + ns, (size_t)names);
  for (int32_t i = 0; i < n; i++) {
    const unsigned char *e = copy + 28 * i;
    int32_t off = get32(e, differ);
    d[i].fsymb = off ? to + (off - ns) : NULL;
    d[i].fadr = (void *)(uintptr_t)(uint32_t)get32(e + 4, differ);
    d[i].ftype = (UCOUNT)get16(e + 8, differ);
    d[i].flen = (UCOUNT)get16(e + 10, differ);
  }
  d[n].fwhat = -1;
  rb->qbsz = (int32_t)need;
  free(copy);
  return 0;
}

int16_t vx_unpack_output(vxgvars *g, int16_t fn, rsppb *rb, reqpb *pb, void *out) {
  if (out && vxfunc[fnum(fn)].outtyp == 27 && fnum(fn) == 183) {
    int32_t ol = pb->pbol > 0 ? pb->pbol : 0;
    if (pb->pbmd == 4) return schema_fields(g, rb, ol, out);
    if (pb->pbmd == 1 || pb->pbmd == 3) return schema_map(g, rb, ol, out);
    return 0;
  }
  int kind = vxfunc[fnum(fn)].outtyp;
  if (out && kind == 34) {
    /* a definition in the server's order, turned in what arrived */
    uint8_t mine = g->svx_ualgn ? g->svx_ualgn : 8, al = g->svxsflvr[1];
    if (rb->qbsz <= pb->pbol && rb->qbsz > 0 &&
        (vx_order_differs(g) || (al && (al != mine || al < 4))) &&
        vx_convert_ifil(out, rb->qbsz, 0, 1))
      rb->qbsz = -1; /* does not unpack: refused by the dispatcher */
    return 0;
  }
  if (out && (kind == 4 || (kind >= 16 && kind <= 18))) {
    int32_t dat = data_of(g, pb->pbfl32);
    int32_t len = dat >= 0 ? file_len(g, dat) : 0;
    if (len > pb->pbol) len = pb->pbol;
    return turn_record(g, pb->pbfl32, out, len, 1);
  }
  if (out && ((kind >= 51 && kind <= 53) || fnum(fn) == 61 || fnum(fn) == 122)) {
    int32_t len = fnum(fn) == 61 || fnum(fn) == 122 ? pb->pbsz : rb->qbsz < pb->pbsz ? rb->qbsz : pb->pbsz;
    if (len > pb->pbol) len = pb->pbol;
    if (len > rb->qbsz && rb->qbsz >= 0) len = rb->qbsz;
    return turn_record(g, pb->pbfl32, out, len, 1);
  }
  if (out && kind == 60 && fnum(fn) == 171 && pb->pbmd == 21) return vx_ext_record(g, pb, rb, out);
  if (!out || !vx_order_differs(g)) return 0;
  unsigned char *p = out;
  int32_t ol = pb->pbol > 0 ? pb->pbol : 0;
  if (kind == 27 && (fnum(fn) == 184 || fnum(fn) == 185)) {
    /* GETCRES, GETCIDX: a resource that does not fit what arrived is
     * refused (597), nothing of it turned past its end. */
    if (rb->qbsz > 0 && rb->qbsz <= ol && vx_convert_cidx(p, rb->qbsz, 1)) return 597;
    return 0;
  }
  switch (kind) {
  case 5:
    if (fn == 3405 && pb->pbsz > 0) revlng(p, pb->pbsz / 4);
    else if (fn == 3404 && pb->pbsz > 0) revbyt(p, pb->pbsz / 2);
    break;
  case 25:
  case 35:
    revbyt(p, ol / 2);
    break;
  case 38:
  case 41:
  case 54:
    revbyt(p, ol / 2);
    revwrd(p, ol / 4);
    break;
  case 60:
    if (fnum(fn) == 171) return vx_ext_unpack(pb, rb, p, ol);
    break;
  case 22:
    if (fnum(fn) == 166) {
      /* GETRES: the type and number, and with the header the length */
      int32_t words = (pb->pbmd & 0x40) ? 3 : 2, have = rb->qbsz < ol ? rb->qbsz : ol;
      if ((pb->pbmd & 0x40) && rb->qber) break;
      if (have >= 4 * words) revlng(p, words);
    }
    break;
  case 36:
    if (ol >= 112) {
      revbyt(p, 2);
      revlng(p + 84, 7);
    }
    break;
  default:
    break;
  }
  return 0;
}
