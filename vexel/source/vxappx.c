/* The engine call dispatcher: every low-level call of the client runs
 * through vexel, which keeps the calling instance's state in step, answers
 * a few calls locally, sends the request, reads the reply and applies its
 * results. */
#include <stdlib.h>
#include <string.h>

#include "internal/vxappx.h"
#include "internal/vxbytes.h"
#include "internal/vxcluster.h"
#include "internal/vxcopy.h"
#include "internal/vxext.h"
#include "internal/vxfile.h"
#include "internal/vxlocal.h"
#include "internal/vxsvc.h"
#include "internal/vxxcall.h"
#include "vexel/vxappx.h"
#include "vexel/vxatrd.h"
#include "vexel/vxcidx.h"
#include "vexel/vxksd.h"
#include "vexel/vxcrt.h"
#include "vexel/vxnlib.h"
#include "vexel/vxopt.h"
#include "vexel/vxschema.h"
#include "vexel/vxsegm.h"

#define FN_SYSCFG 10455
#define FN_SEPLNG 9899
#define FN_SETOPS 9864
#define FN_VXUSERX 9904
#define FN_RECOMMBUF 9922
#define FN_FILECOUNT 8308
#define FN_CREISAMX4 12634
#define FN_OPNISAMX4 12635
#define FN_LOGON_POS 13273
#define LOST_CONNECTION 0x4000000
#define STATE_BITS 0x80306010u

/* The record the thread's last call added, as its reply named it. */
static _Thread_local struct {
  const vxgvars *g;
  int32_t datno, lo, hi;
} t_added;

int vx_added_position(int32_t datno, int32_t *lo, int32_t *hi) {
  vxgvars *g = vxThrdGet();
  if (!g || t_added.g != g || t_added.datno != datno) return 0;
  *lo = t_added.lo, *hi = t_added.hi;
  return 1;
}

static int is_logoff(int16_t fn) { return fn == 8457 || fn == 8922 || fn == 8202 || fn == 8280; }

void vx_syscfg_local(int32_t *cfg, int connected) {
  memset(cfg, 0, 1024);
  static const short ones[] = {140, 161, 162, 163, 164, 166, 167, 168, 169, 170, 171,
                               173, 174, 175, 176, 180, 181, 182};
  for (size_t i = 0; i < sizeof ones / sizeof ones[0]; i++) cfg[ones[i]] = 1;
  cfg[179] = 47;
  cfg[172] = connected ? 1 : 129;
}

static void api_callback(vxgvars *g, int32_t begin, int16_t fn, int16_t mode) {
  VXAPICALLBACK cb = (VXAPICALLBACK)g->sapicallback;
  if (cb) cb(begin, (fn & 0xff) == 171 ? -mode : fn, g);
}

/* Releases the connection's local state: file tables, buffer, header. */
void vx_release_session(vxgvars *g) {
  lqmsg *q = g->svxlqmsg;
  if (g->shlocl && g->shauxl)
    for (int32_t i = 0; i < g->svx_mxfil; i++)
      clear((LOCLFILE *)g->shlocl + i, (LOCLAUX *)g->shauxl + i, 0);
  free(g->shlocl);
  free(g->shauxl);
  g->shlocl = g->shauxl = NULL;
  g->svx_mxfil = 0;
  ntlogoff((void **)&g->scommGbls[0], q, g);
  if (!(q && q->lrsvd)) free(g->svxusrbuf);
  g->svxusrbuf = NULL;
  if (q) {
    vx_wipe(q, sizeof *q);
    free(q);
  }
  g->svxlqmsg = NULL;
  for (int i = 0; i < 6; i++) {
    /* Index contexts die with the connection. */
    struct ctx { struct ctx *next; } *c = g->svxhicon[i];
    while (c) {
      struct ctx *n = c->next;
      free(c);
      c = n;
    }
    g->svxhicon[i] = NULL;
  }
  free(g->svx_trnfil);
  g->svx_trnfil = NULL;
  g->svx_trnfilsz = 0;
  vx_ksegdef_release(g);
  g->svxstat4 &= ~LOST_CONNECTION;
}

/* SETOPS answered here; 1 when the call ends locally. */
static int setops_local(vxgvars *g, int32_t *pl, int32_t *ps, int16_t *err) {
  int32_t bits = pl ? *pl : 0, action = ps ? *ps : 0;
  if (bits & 0xE4) {
    *err = 0;
    int done = 1;
    if ((bits & ~0xE4) || (bits & 0xE4) == 0xE4) *err = 116;
    else if (((bits & 0x40) && !(g->svxsrbytatr & 0x100000)) ||
             ((bits & 0x80) && !(g->svxsrbytatr & 0x400000)))
      *err = 454;
    else if (action == 1 || action == 2) g->svxops |= bits & 0xE4;
    else if (action == 0) {
      g->svxops &= ~(bits & 0xE4);
      done = 0;
    } else if (action != 3) *err = 116;
    else done = -1;
    if (done == 1) {
      if (pl) *pl = g->svxops;
      return 1;
    }
    if (done == 0) return 0;
  }
  if (action == 3 && !(g->svxops & 0xE4)) {
    if (pl) *pl = g->svxops;
    *err = 0;
    return 1;
  }
  if (action == 4) {
    if (pl) *pl = g->svxxvlen;
    *err = 0;
    return 1;
  }
  return 0;
}

static LOCLFILE *slot(vxgvars *g, int32_t filno) {
  return g->shlocl && filno >= 0 && filno < g->svx_mxfil ? (LOCLFILE *)g->shlocl + filno : NULL;
}

/* The record length of a file, or of its data file for an index. */
static int32_t data_reclen(vxgvars *g, int32_t filno, int via_rev) {
  LOCLFILE *lp = slot(g, filno);
  if (!lp) return 0;
  if (via_rev || lp->lftyp == 1) {
    LOCLFILE *d = slot(g, lp->lfrev);
    if (via_rev || d) return d ? d->lflen : 0;
  }
  return lp->lflen;
}

/* The expected reply length by output kind; -1: no rule (fatal). */
static int32_t expected_length(vxgvars *g, int outtyp, int32_t filno, const int32_t *pl,
                               const int32_t *ps) {
  switch (outtyp) {
  case 3: case 4: case 14: case 15: {
    LOCLFILE *lp = slot(g, filno);
    return lp ? lp->lflen : 0;
  }
  case 16: case 17: return data_reclen(g, filno, 1);
  case 18: return data_reclen(g, filno, 0);
  case 27: case 34: return pl ? *pl : 0;
  case 32: return 28;
  case 51: case 52: case 53: return ps ? *ps : 0;
  case 5: case 22: return ps ? *ps : 0;
  case 25: return 512;
  case 35: return 16386;
  case 36: return 144;
  case 38: return 32;
  case 41: return 1024;
  case 54: return 128;
  default: return -1;
  }
}

/* What open, create, close and write replies change in the local file
 * table. */
static void file_results(vxgvars *g, int16_t fn, int32_t filno, void *ptr1, const rsppb *rb,
                         int32_t got, void *out, int own, int32_t recsize, int16_t *err) {
  LOCLFILE *lb = g->shlocl;
  LOCLAUX *la = g->shauxl;
  switch (fn) {
  case 142: case 8332: case 8333: case 8394: case 8543: case 8545: case 9156:
    if (rb->qbsz > 2064 && own) {
      *err = 23;
      break;
    }
    build(lb, la, fn, ptr1, out, got, g);
    if ((g->sxtdopnmod & 0x10) && g->ssysiocod == -1043 && fn != 9156) g->sisam_fil = rb->qbef32;
    break;
  case 354: case 355:
    /* Indexes added to a data file: its cached key map, segment buffers,
     * extended definitions and conditions are fetched again. */
    if (rb->qbsz > 2064 && own) {
      *err = 23;
      break;
    }
    build(lb, la, fn, ptr1, out, got, g);
    if (filno >= 0 && filno < g->svx_mxfil) {
      free(lb[filno].lfseg);
      lb[filno].lfseg = NULL, lb[filno].lfvar = 0;
      free(la[filno].kseg);
      la[filno].kseg = NULL;
      vxputxksdary((keysegdef ***)&la[filno].pxksd, &la[filno].nxksd);
      clearcndx(&la[filno]);
    }
    break;
  case 349: case 352: {
    IFIL *f = ptr1 ? ((IFILBLK *)ptr1)->ptr_ifil : NULL;
    if (!f) break;
    int32_t d = f->tfilno;
    if (d < 0 || d >= g->svx_mxfil) {
      *err = 22;
      break;
    }
    if ((lb[d].lftyp & 0x10) && lb[d].lftyp != -1) {
      clear(&lb[d], &la[d], 0);
      if (d + 1 < g->svx_mxfil) clear(&lb[d + 1], &la[d + 1], 0);
    } else {
      clear_isam(d, g);
    }
    f->tfilno = -1;
    break;
  }
  case 982:
    if (ptr1) memcpy(ptr1, &rb->qbsh, 2);
    break;
  case 3: case 12: case 143: {
    if (fn == 3 && g->svxsrvver > -4) break;
    int32_t n = rb->qbr3;
    for (int32_t i = 0; i < n && filno + i < g->svx_mxfil; i++)
      clear(&lb[filno + i], &la[filno + i], fn == 143);
    break;
  }
  case 273: case 274:
    clear_isam(filno, g);
    break;
  case 1150: /* ADDRES: the number the server gave */
    if (ptr1) memcpy((unsigned char *)ptr1 + 4, &rb->qbrv, 4);
    break;
  case 295: case 296: case 1400: {
    /* Serial write-back into the caller's record, bounded by its length. */
    const int32_t *map = filno >= 0 && filno < g->svx_mxfil ? vx_key_map(&lb[filno]) : NULL;
    if (!map || !map[0] || (la[filno].amsk & 0x10000) || !ptr1) break;
    int32_t n = 4, reclen = fn == 1400 ? recsize : lb[filno].lflen;
    if (g->svxsrvopt & 0x40) n = map[g->svxmaxdatkey + 2];
    if (n < 0) break;
    int32_t first = n < 4 ? n : 4, more = n > 4 && (la[filno].amsk & 0x80) ? (n - 4 < 4 ? n - 4 : 4) : 0;
    int32_t at = map[0] - 1;
    if (at < 0 || at + first + more > reclen) break;
    memcpy((unsigned char *)ptr1 + at, &rb->qbrv, (size_t)first);
    if (more) memcpy((unsigned char *)ptr1 + at + first, &rb->qbrv2, (size_t)more);
    break;
  }
  default:
    break;
  }
}

VX_API int16_t vexel(int16_t fn, int32_t filno, void *ptr1, int32_t *plong, void *ptr2,
                     int32_t *psize, int16_t mode) {
  vxgvars *g = vxThrdGet();
  if (!g) {
    if (fn != FN_SYSCFG) return 129;
    if (!ptr1) return 540;
    vx_syscfg_local(ptr1, 0);
    return 0;
  }
  t_added.g = NULL;
  if (++g->svxrecur == 1) {
    g->sandaborted = 0;
    api_callback(g, 1, fn, mode);
  }
  int n = fn & 0xff;
  const FNARRAY *row = &vxfunc[n <= 231 ? n : 0];
  int16_t err = 0;
  int early = 1; /* a way out before the request: the header's password is cleared */
  int32_t lw = 0, sw = 0;
  int32_t *pl = (fn & 0x200) ? (plong ? plong : &lw) : plong;
  int32_t *ps = (fn & 0x400) ? (psize ? psize : &sw) : psize;
  reqpb pb;
  rsppb rb;
  unsigned char *resbuf = NULL;
  void *rpcout = NULL;  /* the remote procedure: the caller's reply area and its room */
  int32_t rpcreal = 0;
  int32_t vfyreal = 0; /* vxVERIFYidx: the result block's length */
  memset(&pb, 0, sizeof pb);
  memset(&rb, 0, sizeof rb);
  rb.qblg2 = -1;
  if (n < 1 || n > 231) {
    err = 170;
    goto out;
  }
  g->suerr_cod = 0;
  if (fn == FN_VXUSERX && (!ptr2 || (ps && *ps < 0))) sw = 0, ps = &sw;
  int logon = (fn & 0x1000) != 0;
  if (logon) {
    if (g->shlocl) err = 125;
    else err = vx_logon_call(g, fn, filno, ptr1, pl, ptr2, ps, mode);
    if (err) goto out;
  } else if (!g->shlocl && fn != FN_RECOMMBUF) {
    if (fn == FN_SYSCFG && ptr1) vx_syscfg_local(ptr1, 0);
    else err = 129;
    goto out;
  }
  if ((fn & 0x100) && !g->svxisam_flg) {
    err = 464;
    goto out;
  }
  if (g->svxops & (0x10 | 0x2000)) {
    err = (g->svxops & 0x10) ? 150 : 7;
    if (fn & 0x100) g->sisam_err = err;
    vx_release_session(g);
    goto out;
  }
  if (!(fn & 0x2000) && n != 194 && !(fn == 716 && filno < 0 && !(filno & 0x7FFFFFF8)) &&
      !(fn == 728 && filno >= -3 && filno <= -1) && /* PUTHDR's session-wide marks */
      !(fn == 641 && mode < 0)) {
    if (filno < 0 || filno >= g->svx_mxfil) err = 22;
    else if (((LOCLFILE *)g->shlocl)[filno].lftyp == -1) err = 26;
    if (err) {
      if (fn & 0x100) g->sisam_fil = filno;
      goto out;
    }
  }
  if ((row->spltyp & 0x200) && filno >= 0 && filno < g->svx_mxfil) {
    LOCLFILE *lp = (LOCLFILE *)g->shlocl + filno;
    if (lp->lftyp == 1) {
      err = 48;
      goto out;
    }
    if (!vx_key_map(lp) && !vxlfmapget(filno, 0, g)) {
      if (g->sisam_err != 798 && g->sisam_err != 799) {
        err = g->sisam_err;
        goto out;
      }
      g->sisam_err = 0, g->suerr_cod = 0;
    }
  }
  if ((row->spltyp & 0x10) && fn == FN_SETOPS && setops_local(g, pl, ps, &err)) goto out;
  if (fn == 682 && (mode == 42 || mode == 43) && pl) {
    const LOCLFILE *lp = (LOCLFILE *)g->shlocl + filno;
    const int32_t *map = vx_key_map(lp);
    if (!map && lp->lftyp != 1) map = vxlfmapget(filno, 0, g);
    *pl = !map ? -1 : mode == 42 ? map[0] : (g->svxsrvopt & 0x40) ? map[g->svxmaxdatkey + 2] : -1;
    err = 0;
    goto out;
  }
  if (fn == 682 && mode == 7 && pl) {
    LOCLFILE *lp = (LOCLFILE *)g->shlocl + filno;
    COUNT *l = lp->lftyp == 1 ? vxlfsegget(filno, 0, NULL, g) : NULL;
    if (lp->lftyp != 1) err = 48, *pl = -1;
    else if (l == (COUNT *)1) err = g->suerr_cod ? g->suerr_cod : 48, *pl = -1;
    else *pl = l[0], err = 0;
    goto out;
  }
  if (fn == 682 && mode >= 0 && mode <= 6 && pl) {
    /* GETFIL from the local description. */
    LOCLFILE *lp = (LOCLFILE *)g->shlocl + filno;
    LOCLAUX *ap = (LOCLAUX *)g->shauxl + filno;
    switch (mode) {
    case 0: case 1: *pl = lp->lflen; break;
    case 2: *pl = lp->lftyp & ~0x10; break;
    case 3: *pl = lp->lfmod; break;
    case 4: *pl = lp->lfrev; break;
    case 5: *pl = lp->lfkey % 100 + (ap->amsk & 0x200 ? 0x80 : 0) + (ap->amsk & 0x400 ? 0x100 : 0); break;
    default: *pl = lp->lfkey / 100; break;
    }
    err = 0;
    goto out;
  }
  if (fn == 2236) {
    /* TFRMKEY answered here: the key in buffer 1 turned for index filno. */
    err = TFRMKEY(filno, ptr1) ? 0 : (g->sisam_err ? g->sisam_err : 80);
    goto out;
  }
  if (!vx_kinds_built(fn)) {
    err = 454;
    goto out;
  }
  if (vx_schema_wanted(g, fn)) {
    /* Records travel in the schema's layout: the schema is fetched (once
     * per file) before this request takes the communication buffer. */
    int32_t dat = vx_schema_file(g, filno);
    if (dat >= 0 && !vxlfschget(dat, g) && g->suerr_cod) {
      err = g->suerr_cod;
      if (fn & 0x100) g->sisam_err = err;
      goto out;
    }
  }
  if ((fn == 1483 || fn == 1983) && vx_order_differs(g) && g->shlocl && filno >= 0 && filno < g->svx_mxfil &&
      ((LOCLFILE *)g->shlocl)[filno].lftyp == 1)
    /* A batch request's keys are transformed while it is packed: the
     * index's segment list is fetched before the buffer is taken (a
     * failure shows in the transform). */
    (void)vxlfsegget(filno, 0, NULL, g);

  if (row->inptyp == 3 && (fn & 0x100) && vx_order_differs(g) && !(g->svxusrprf & 0x1) && filno >= 0 &&
      filno < g->svx_mxfil &&
      ((LOCLFILE *)g->shlocl)[filno].lftyp == 1) {
    /* The key transformation of the packer needs the index's segment list:
     * fetched before this request takes the communication buffer. */
    COUNT *l = vxlfsegget(filno, 0, NULL, g);
    if (l == (COUNT *)1) {
      err = g->suerr_cod ? g->suerr_cod : 80;
      g->sisam_err = err;
      goto out;
    }
  }
  pb.pbfn = fn, pb.pbna = row->numarg, pb.pbvr = vxi_apvr;
  if (row->numarg >= 1) pb.pbfl = -1, pb.pbfl32 = filno;
  if (row->numarg >= 3 && pl) pb.pblg = *pl;
  if (row->numarg >= 5 && ps) pb.pbsz = *ps;
  if (row->numarg >= 6) pb.pbmd = mode;
  void *out = NULL;
  unsigned char wvals[28];
  if (row->numarg >= 4) out = ptr2;
  if ((fn & 0x800) && row->numarg >= 2) out = ptr1;
  if (!out && row->outtyp == 32 && row->numarg >= 4 && !(g->svxsrbytatr & 0x4)) {
    memset(wvals, 0, sizeof wvals);
    out = wvals;
  }
  if (out && row->outtyp >= 51 && row->outtyp <= 53) {
    if (!ps) err = 633;
    else if (*ps < 0) err = 634;
    if (err) {
      if (fn & 0x100) g->sisam_err = err;
      goto out;
    }
  }
  if (n == 171) {
    err = vx_ext_prepare(g, mode, filno, ptr1, pl, ps, ptr2, &pb.pbol);
    if (err == VX_EXT_DONE) { /* ended here, without a request */
      err = 0;
      goto out;
    }
    if (!err && (mode == 57 || mode == 66)) err = vx_copy_prepare(g, mode, ptr1, &out, &pb.pbol);
    if (!err && mode == 63) err = vx_svc_prepare(g, mode, ptr1, &out, &pb.pbol);
    if (err) goto out;
    if (!pb.pbol) out = NULL;
    if ((err = vx_ext_before(g, mode, ptr1, ptr2, &pb, &resbuf, &vfyreal))) goto out;
    if (resbuf) out = resbuf;
  } else if (n == 199 && g->sdyndmpcbfnc) {
    err = vx_dump_prepare(g, &pb, &resbuf);
    if (err) goto out;
    out = resbuf;
  } else if (out && row->outtyp == 44) {
    /* The remote procedure: the reply room is the header's word at 28. */
    if (!ptr1) {
      err = 540;
      goto out;
    }
    pb.pbol = (int32_t)vx_le32((const unsigned char *)ptr1 + 28);
    if (pb.pbol < 0) {
      err = 540;
      goto out;
    }
    rpcreal = pb.pbol;
    rpcout = out;
    if (g->skobmsgcbfnc) {
      /* Log lines arrive as long as the buffer's room allows; the reply
       * is copied out at its own length afterwards. */
      int32_t room = g->svxusrlen - g->svxoutoff - 1;
      if (room < pb.pbol) room = pb.pbol;
      if (room < 256) room = 256;
      unsigned char *b = calloc(1, (size_t)room + 1);
      if (!b) {
        err = 82;
        goto out;
      }
      out = resbuf = b;
      pb.pbol = room;
    }
  } else if (out) {
    pb.pbol = expected_length(g, row->outtyp, filno, pl, ps);
    if (pb.pbol < 0) terr(8513);
  } else if (row->outtyp == 58) {
    /* Transaction ends: a pending transaction id goes along once, and
     * the transaction-file list lands in the instance's array. */
    if (fn == 8205 && g->transactionId) {
      pb.pblg = (int32_t)(uint32_t)g->transactionId;
      pb.pbsz = (int32_t)(uint32_t)(g->transactionId >> 32);
    }
    g->transactionId = 0;
    if (!(out = vx_trnfil(g))) {
      err = 132;
      goto out;
    }
    pb.pbol = (g->svx_mxfil + 1) * 16;
  } else if (row->outtyp == 19) {
    /* Open and create replies: the file records land in a result buffer;
     * a parameter-file session has room for as many records as its block
     * allows, and the file count after them. */
    int32_t room = 2064;
    if ((fn == FN_CREISAMX4 || fn == FN_OPNISAMX4) && ptr1)
      room = 16 * ((int32_t)vx_le16((const unsigned char *)ptr1) + 1);
    resbuf = calloc(1, (size_t)room);
    if (!resbuf) {
      err = 132;
      if (fn & 0x100) g->sisam_err = err;
      goto out;
    }
    out = resbuf;
    pb.pbol = room;
  }
  if (vx_rebuild_call(fn) && g->srblcbfnc && (!out || out == resbuf)) {
    /* Progress reports come back as texts as long as the buffer's room
     * (an index call's result buffer grows to it); the rebuild family
     * says it takes them with 0x4000 in the version. */
    int32_t room = g->svxusrlen - g->svxoutoff - 1;
    if (room < pb.pbol) room = pb.pbol;
    if (room < 256) room = 256;
    unsigned char *b = calloc(1, (size_t)room + 1);
    if (!b) {
      err = 82;
      goto out;
    }
    free(resbuf);
    out = resbuf = b;
    pb.pbol = room;
    pb.pbvr = (int16_t)(pb.pbvr | 0x4000);
  }
  early = 0;

  SrvrGbls *G = g->scommGbls[0];
  if (g->svxstat4 & LOST_CONNECTION) {
    err = 127;
  } else if (g->sandaborted && g->sandaborted > g->svxrecur) {
    err = 835;
  } else {
    if (g->svxrecur == 1 && G && g->svxcommfns.CmVALID && g->svxlqmsg) {
      /* The session follows the instance's time-outs; with the failover
       * reader asked for, replies are awaited in 5-second intervals. */
      sessblk *s = g->svxcommfns.CmVALID(G, ((lqmsg *)g->svxlqmsg)->lhdl);
      if (s) {
        s->socktimeout = g->svxsocktimeout;
        s->socketWaitInterval = (uint32_t)(g->svxSocketWaitInterval ? g->svxSocketWaitInterval
                                           : (vxGetCliOptionsValue() & 0x1) ? 5 : 0);
      }
    }
    if (n == 171 && mode == 42) {
      err = vx_xfer_run(g, G, &pb, &rb, ptr1, ptr2);
    } else {
      err = vx_exchange(G, fn, &pb, &rb, ptr1, mode, out, g);
    }
    if (!err && n == 199 && out && out == resbuf) err = vx_dump_stream(g, G, &pb, &rb, out);
    if (!err && n == 171 && (mode == 48 || mode == 58) && out && out == resbuf)
      err = vx_verify_stream(g, G, &pb, &rb, resbuf, ptr1, ptr2, vfyreal);
    if (!err && n == 171 && (mode == 57 || mode == 66)) err = vx_copy_stream(g, G, &pb, &rb, ptr1, mode);
    if (!err && vx_rebuild_call(fn) && out && out == resbuf) err = vx_rebuild_stream(g, G, &pb, &rb, ptr1, resbuf);
    if (!err && row->outtyp == 44 && rpcout && out == resbuf) {
      err = vx_rpc_stream(g, G, &pb, &rb, ptr1, resbuf);
      if (!err) {
        /* the final reply, at the length the caller gave room for */
        int32_t n = rb.qbsz < rpcreal ? rb.qbsz : rpcreal;
        if (n > pb.pbol) n = pb.pbol;
        if (n > 0) memcpy(rpcout, resbuf, (size_t)n);
      }
    }
    if ((vxGetCliOptionsValue() & 0x1) && (err == 127 || err == 128 || err == 150 || err == 808 || err == 809) &&
        vxGetFailOverState())
      err = 1159;
    /* The session has closed the connection on each of these: later calls
     * fail unsent (127) until the caller logs on again. */
    if (err == 127 || err == 128 || err == 808 || err == 809 || err == 1159) g->svxstat4 |= LOST_CONNECTION;
  }
  if (err) {
    if (is_logoff(fn) && err == 947) err = 0;
    if (err == 835 || err == 691) rb.qbat = 0, rb.qbfn = fn;
    else if (logon) {
      vx_release_session(g);
      goto out;
    } else if (!is_logoff(fn)) goto out;
    else rb.qbfn = fn;
  } else {
    err = rb.qber;
    g->ssysiocod = rb.qbio;
  }
  int grow_notice = 0;
  if (rb.qbat & 0x400000) {
    rb.qbat &= ~0x400000u;
    if (!err) err = 604;
    grow_notice = 1;
  }
  rb.qbat &= ~0x800000u;
  if (rb.qbat & 0x80000000u) {
    rb.qbat &= ~0x80000000u;
    g->sandaborted = g->svxrecur;
  }
  g->svxops = (int32_t)(((uint32_t)g->svxops | (rb.qbat & STATE_BITS)) & ~(rb.qbat & ~STATE_BITS));
  if (fn & 0x100) g->sisam_err = err, g->sisam_fil = rb.qbef32;
  int ok = err == 0 || err == 404;
  int32_t got = rb.qbsz < pb.pbol ? rb.qbsz : pb.pbol;
  if (ok && rb.qbfn == FN_SYSCFG && out) {
    int32_t mine[256];
    vx_syscfg_local(mine, 1);
    int32_t *cfg = out;
    for (int i = 140; i <= 182; i++)
      if (mine[i]) cfg[i] = mine[i];
  }
  if (logon) {
    /* the logon that tells a position: a redirected logon's own reply
     * replaces it */
    if (fn == FN_LOGON_POS && pl && ok) *pl = rb.qblg;
    if (ok) err = vx_logon_done(g, fn, ptr1, &rb, out, got);
    else vx_release_session(g);
    grow_notice = 0;
  }
  if (!logon && ok) file_results(g, fn, filno, ptr1, &rb, got, out, out == resbuf, pb.pbsz, &err);
  if (!logon && ok && (row->spltyp & 0x1) && rb.qblg != -1) {
    int32_t dat = filno;
    LOCLFILE *lp = slot(g, filno);
    if (lp && lp->lftyp == 1) dat = lp->lfrev;
    if (slot(g, dat)) {
      LOCLAUX *ap = (LOCLAUX *)g->shauxl + dat;
      ap->curp1 = rb.qblg, ap->curp2 = rb.qblg2;
    }
  }
  if (!logon && ok && fn == 11339 && out && vx_order_differs(g)) {
    /* GETNAM's numeric modes: one word or an 8-byte value, nine words */
    unsigned char *o = out;
    if (mode == 136 && got >= 8) {
      for (int i = 0; i < 4; i++) {
        unsigned char t = o[i];
        o[i] = o[7 - i], o[7 - i] = t;
      }
    } else if (mode == 136 && got >= 4) {
      revlng(o, 1);
    } else if (mode == 137 && got > 35) {
      revlng(o, 9);
    }
  }
  if (!logon && ok && fn == 4022 && out) {
    /* GETIFILX: the definition unpacked in place when it came whole */
    int32_t room = pl ? *pl : 0;
    if (rb.qbsz >= 0 && rb.qbsz <= room) {
      VRLEN cap = room;
      IFIL *f = makifilx(out, NULL, NULL, 1, rb.qbsz, &cap, 0, NULL, 0, 4, 4);
      if (f) {
        f->dfilno = f->tfilno = -1;
        if (ps) *ps = room;
      } else {
        err = g->sisam_err = 198;
        if (ps) *ps = 0;
      }
    } else if (ps) {
      if (rb.qbsz < 0) err = g->sisam_err = 198;
      *ps = rb.qbsz < 0 ? 0 : rb.qbsz;
    }
    goto out;
  }
  switch (logon ? 0 : rb.qbfn) {
  case 311: case 312: case 325: case 326: case 327: case 328: case 329: case 1461: case 1716:
  case 2361: case 2408: case 2409: case 2410: case 2411: case 2412: case 2413: case 2443:
  case 2449: case 2451: case 2453: case 3041: case 3042: case 3517: case 3767: case 4024:
  case 4025:
    if (ps) *ps = rb.qbsz;
    break;
  case 8867:
    if (pl) *pl = rb.qblg;
    if (rb.qblg) g->svxops &= ~0x100000;
    break;
  case 8912: case 8935:
    if (pl) *pl = rb.qblg;
    break;
  case 8393:
    if (ptr1) memcpy(ptr1, &rb.qblg, 4);
    break;
  case 8399:
    if (ptr1) memcpy(ptr1, &rb.qbsh, 2);
    break;
  case 1483: case 1983:
    vx_batch_done(g, filno, ptr1, pb.pblg, &pb, &rb, out, got, &err);
    break;
  case 8205: case 8206: case 8207: case 8223:
    if (ok && (g->svxsrvopt & 0x40)) undofil(g->shlocl, g->shauxl, out, got, g);
    break;
  case 680: case 666: case 667: case 671: case 672: case 673: case 674: case 687: case 717:
  case 724: case 926: case 1702: case 1729: case 1742: case 1749: case 9156: case 8390: case 17046:
  case 17047: case 17048: case 17049: case 19100: case 19101: case 19108: case 19109: case 19144:
    if (pl && ok) *pl = rb.qblg;
    break;
  case FN_VXUSERX:
    if (pl) *pl = rb.qblg;
    if (ps) *ps = rb.qbsz;
    break;
  case FN_SETOPS: case 9897: case 9900: case 9901: case 9902: case 8881: case 682:
    if (pl) *pl = rb.qblg;
    break;
  case FN_SEPLNG:
    vx_ext_done(g, mode, filno, pl, ps, &rb, ok);
    break;
  case 8202: case 8457: case 8922: case 8280:
    vx_release_session(g);
    grow_notice = 0;
    break;
  default:
    if ((fn & 0x400) && ps && out) *ps = got > 0 ? got : 0;
    break;
  }
  if (grow_notice && g->shlocl) {
    int16_t keep = err;
    vexel(FN_FILECOUNT, g->svx_mxfil, NULL, NULL, NULL, NULL, 0);
    err = keep;
  }
  if ((fn == 296 || fn == 1400) && err == 0 && g->svxrspsiz >= 56 && rb.qblg != -1 && !g->sandaborted) {
    t_added.g = g, t_added.datno = filno;
    t_added.lo = rb.qblg, t_added.hi = rb.qblg2;
  }

out:
  free(resbuf);
  if (g->sandaborted) {
    if (err == 0 || err == 830 || err == 817 || err == 821) {
      err = -823;
      if (fn & 0x100) g->sisam_err = err;
    }
    if (g->svxrecur == 1) g->sandaborted = 0;
  }
  if ((early || (fn & 0x1000)) && g->svxlqmsg) vx_wipe(((lqmsg *)g->svxlqmsg)->luswd, 10);
  if (fn & 0x1000) vx_logon_forget(); /* the logon call's password copy */
  if (fn == FN_LOGON_POS && pl && err) *pl = 0;
  g->suerr_cod = err;
  if (fn & 0x100) g->sisam_err = err;
  if (--g->svxrecur == 0) {
    api_callback(g, 0, fn, mode);
    /* the key-segment definitions went with the creation */
    if (g->svxrecur == 0 && (fn == 8543 || fn == 354 || fn == 355)) vx_ksegdef_release(g);
  }
  return err;
}
