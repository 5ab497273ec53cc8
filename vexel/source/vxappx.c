/* The engine call dispatcher: every low-level call of the client runs
 * through vexel, which keeps the calling instance's state in step, answers
 * a few calls locally, sends the request, reads the reply and applies its
 * results. */
#include <stdlib.h>
#include <string.h>

#include "internal/vxappx.h"
#include "internal/vxlocal.h"
#include "vexel/vxappx.h"
#include "vexel/vxatrd.h"
#include "vexel/vxcrt.h"

#define FN_SYSCFG 10455
#define FN_SETOPS 9864
#define FN_VXUSERX 9904
#define FN_RECOMMBUF 9922
#define FN_FILECOUNT 8308
#define LOST_CONNECTION 0x4000000
#define STATE_BITS 0x80306010u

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
  free(g->svx_trnfil);
  g->svx_trnfil = NULL;
  g->svx_trnfilsz = 0;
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

/* The expected reply length by output kind; -1: no rule (fatal). */
static int32_t expected_length(int outtyp, const int32_t *ps) {
  switch (outtyp) {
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

VX_API int16_t vexel(int16_t fn, int32_t filno, void *ptr1, int32_t *plong, void *ptr2,
                     int32_t *psize, int16_t mode) {
  vxgvars *g = vxThrdGet();
  if (!g) {
    if (fn != FN_SYSCFG) return 129;
    if (!ptr1) return 540;
    vx_syscfg_local(ptr1, 0);
    return 0;
  }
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
  if (!(fn & 0x2000) && n != 194 && (filno < 0 || filno >= g->svx_mxfil)) {
    err = 22;
    if (fn & 0x100) g->sisam_fil = filno;
    goto out;
  }
  if ((row->spltyp & 0x10) && fn == FN_SETOPS && setops_local(g, pl, ps, &err)) goto out;
  if (!vx_kinds_built(fn)) {
    err = 454;
    goto out;
  }

  pb.pbfn = fn, pb.pbna = row->numarg, pb.pbvr = vxi_apvr;
  if (row->numarg >= 1) pb.pbfl = -1, pb.pbfl32 = filno;
  if (row->numarg >= 3 && pl) pb.pblg = *pl;
  if (row->numarg >= 5 && ps) pb.pbsz = *ps;
  if (row->numarg >= 6) pb.pbmd = mode;
  void *out = NULL;
  if (row->numarg >= 4) out = ptr2;
  if ((fn & 0x800) && row->numarg >= 2) out = ptr1;
  if (out) {
    pb.pbol = expected_length(row->outtyp, ps);
    if (pb.pbol < 0) terr(8513);
  }
  early = 0;

  SrvrGbls *G = g->scommGbls[0];
  if (g->svxstat4 & LOST_CONNECTION) {
    err = 127;
  } else if (g->sandaborted && g->sandaborted > g->svxrecur) {
    err = 835;
  } else {
    err = sndblk(G, &pb, ptr1, mode, g);
    if (!err) err = rcvblk(G, fn, &rb, &pb, out, NULL, g);
    if (err == 127 || err == 128) g->svxstat4 |= LOST_CONNECTION;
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
    if (ok) err = vx_logon_done(g, fn, ptr1, &rb);
    else vx_release_session(g);
    grow_notice = 0;
  }
  switch (logon ? 0 : rb.qbfn) {
  case FN_VXUSERX:
    if (pl) *pl = rb.qblg;
    if (ps) *ps = rb.qbsz;
    break;
  case FN_SETOPS: case 9897: case 9900: case 9901: case 9902: case 8881: case 682:
    if (pl) *pl = rb.qblg;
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

out:
  if (g->sandaborted) {
    if (err == 0 || err == 830 || err == 817 || err == 821) {
      err = -823;
      if (fn & 0x100) g->sisam_err = err;
    }
    if (g->svxrecur == 1) g->sandaborted = 0;
  }
  if ((early || (fn & 0x1000)) && g->svxlqmsg) vx_wipe(((lqmsg *)g->svxlqmsg)->luswd, 10);
  g->suerr_cod = err;
  if (fn & 0x100) g->sisam_err = err;
  if (--g->svxrecur == 0) api_callback(g, 0, fn, mode);
  return err;
}
