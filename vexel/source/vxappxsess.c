/* Session start and end calls and the users, node and configuration calls:
 * thin stubs that build their blocks and go through the dispatcher. */
#include <stdlib.h>
#include <string.h>

#include "internal/vxappx.h"
#include "internal/vxbytes.h"
#include "internal/vxlocal.h"
#include "vexel/vxappx.h"
#include "vexel/vxatrd.h"
#include "vexel/vxsess.h"

#define LOGBLK_SIZE 372

static void put_text(unsigned char *dst, const char *src, size_t room) {
  if (src) strncpy((char *)dst, src, room - 1);
}

static int16_t session_start(int16_t code, int32_t bufs, int32_t fils, int32_t sect, int32_t dbufs,
                             int32_t userprof, const char *userid, const char *userword,
                             const char *servname) {
  if (vxThrdInit(0, 4, NULL) == 0) {
    int32_t e = vxThrdInit(3, 0, NULL);
    if (e && e != 125) return (int16_t)e;
  }
  if (!vxThrdClr()) return 535;
  if (fils < 0) return 11;
  unsigned char lb[LOGBLK_SIZE];
  memset(lb, 0, sizeof lb);
  vx_put_le16(lb + 0, 0xffff);
  vx_put_le16(lb + 2, (uint16_t)userprof);
  vx_put_le16(lb + 4, (uint16_t)bufs);
  vx_put_le16(lb + 6, (uint16_t)dbufs);
  vx_put_le16(lb + 8, (uint16_t)sect);
  vx_put_le32(lb + 12, (uint32_t)fils);
  put_text(lb + 16, userid, 32);
  put_text(lb + 48, userword, 64);
  put_text(lb + 112, servname, 256);
  int16_t e = vexel(code, 0, lb, NULL, NULL, NULL, 0);
  vx_wipe(lb, sizeof lb);
  return e;
}

VX_API int16_t INTISAMX4(int32_t bufs, int32_t fils, int32_t sect, int32_t dbufs, int32_t userprof,
                         const char *userid, const char *userword, const char *servname) {
  return session_start(12655, bufs, fils, sect, dbufs, userprof, userid, userword, servname);
}

VX_API int16_t INTISAM4(int32_t bufs, int32_t fils, int32_t sect) {
  return INTISAMX4(bufs, fils, sect, bufs, 33, "", "", "");
}

VX_API int16_t INVEXELX4(int32_t bufs, int32_t fils, int32_t sect, int32_t dbufs, int32_t userprof,
                         const char *userid, const char *userword, const char *servname) {
  return session_start(12398, bufs, fils, sect, dbufs, userprof, userid, userword, servname);
}

VX_API int16_t INVEXEL4(int32_t bufs, int32_t fils, int32_t sect) {
  return INVEXELX4(bufs, fils, sect, bufs, 33, "", "", "");
}

/* A session from a parameter file: the ISAM block is the logon block
 * (room for the parameter limit's file records) and the parameter file's
 * name, password and, for a create, permission mask and group. */
#define ISAMBLK_SIZE 676

static int16_t param_session(int16_t code, const char *filnam, int32_t userprof, const char *userid,
                             const char *userword, const char *servname, int32_t permmask,
                             const char *groupid, const char *fileword) {
  if (vxThrdInit(0, 4, NULL) == 0) {
    int32_t e = vxThrdInit(3, 0, NULL);
    if (e && e != 125) return (int16_t)e;
  }
  vxgvars *g = vxThrdClr();
  if (!g) return 535;
  unsigned char ib[ISAMBLK_SIZE];
  memset(ib, 0, sizeof ib);
  vx_put_le16(ib + 0, (uint16_t)(g->svxmaxparm ? g->svxmaxparm : 2048));
  vx_put_le16(ib + 2, (uint16_t)userprof);
  put_text(ib + 16, userid, 32);
  put_text(ib + 48, userword, 64);
  put_text(ib + 112, servname, 256);
  vx_put_le32(ib + 372, (uint32_t)permmask);
  put_text(ib + 376, groupid, 32);
  put_text(ib + 408, fileword, 10);
  put_text(ib + 418, filnam, 256);
  int16_t e = vexel(code, 0, ib, NULL, NULL, NULL, 0);
  vx_wipe(ib, sizeof ib);
  return e;
}

VX_API int16_t CREISAMX4(const char *filnam, int32_t userprof, const char *userid,
                         const char *userword, const char *servname, int32_t permmask,
                         const char *groupid, const char *fileword) {
  return param_session(12634, filnam, userprof, userid, userword, servname, permmask, groupid,
                       fileword);
}

VX_API int16_t CREISAM4(const char *filnam) {
  return CREISAMX4(filnam, 33, NULL, NULL, NULL, 0, NULL, NULL);
}

VX_API int16_t OPNISAMX4(const char *filnam, int32_t userprof, const char *userid,
                         const char *userword, const char *servname, const char *fileword) {
  return param_session(12635, filnam, userprof, userid, userword, servname, 0, NULL, fileword);
}

VX_API int16_t OPNISAM4(const char *filnam) { return OPNISAMX4(filnam, 33, NULL, NULL, NULL, NULL); }

/* The older session forms are refused without a request. */
VX_API int16_t INTISAMX(int32_t bufs, int32_t fils, int32_t sect, int32_t dbufs, int32_t userprof,
                        const char *userid, const char *userword, const char *servname) {
  (void)bufs, (void)fils, (void)sect, (void)dbufs, (void)userprof, (void)userid, (void)userword,
      (void)servname;
  return 1138;
}
VX_API int16_t INTISAM(int32_t bufs, int32_t fils, int32_t sect) {
  return INTISAMX(bufs, fils, sect, bufs, 33, NULL, NULL, NULL);
}
VX_API int16_t INVEXELX(int32_t bufs, int32_t fils, int32_t sect, int32_t dbufs, int32_t userprof,
                        const char *userid, const char *userword, const char *servname) {
  return INTISAMX(bufs, fils, sect, dbufs, userprof, userid, userword, servname);
}
VX_API int16_t INVEXEL(int32_t bufs, int32_t fils, int32_t sect) {
  return INTISAMX(bufs, fils, sect, bufs, 33, NULL, NULL, NULL);
}
VX_API int16_t CREISAMX(const char *filnam, int32_t userprof, const char *userid,
                        const char *userword, const char *servname, int32_t permmask,
                        const char *groupid, const char *fileword) {
  (void)filnam, (void)userprof, (void)userid, (void)userword, (void)servname, (void)permmask,
      (void)groupid, (void)fileword;
  return 1138;
}
VX_API int16_t CREISAM(const char *filnam) { return CREISAMX(filnam, 0, NULL, NULL, NULL, 0, NULL, NULL); }
VX_API int16_t OPNISAMX(const char *filnam, int32_t userprof, const char *userid,
                        const char *userword, const char *servname, const char *fileword) {
  (void)filnam, (void)userprof, (void)userid, (void)userword, (void)servname, (void)fileword;
  return 1138;
}
VX_API int16_t OPNISAM(const char *filnam) { return OPNISAMX(filnam, 0, NULL, NULL, NULL, NULL); }

VX_API int16_t CLISAM(void) { return vexel(8457, 0, NULL, NULL, NULL, NULL, 0); }
VX_API int16_t STPUSR(void) { return vexel(8202, 0, NULL, NULL, NULL, NULL, 0); }
VX_API int16_t STPUSRA(int32_t mode) { return vexel(8280, mode, NULL, NULL, NULL, NULL, 0); }

VX_API int16_t SYSCFG(void *bufptr) { return vexel(10455, 0, bufptr, NULL, NULL, NULL, 0); }
VX_API int16_t USERLIST(void *pc) { return vexel(10263, 0, pc, NULL, NULL, NULL, 0); }
VX_API int16_t USERINFO(int32_t task, void *pup) { return vexel(10264, task, pup, NULL, NULL, NULL, 0); }
VX_API int16_t SETNODE(const char *nodename) {
  vxgvars *g = vxThrdGet();
  if (!g) return 129;
  /* The same name again is not sent. */
  if (nodename && strncmp(g->svxnodnam, nodename, sizeof g->svxnodnam - 1) == 0)
    return 0;
  int16_t e = vexel(8307, 0, (void *)nodename, NULL, NULL, NULL, 0);
  if (!e && nodename) {
    strncpy(g->svxnodnam, nodename, sizeof g->svxnodnam - 1);
    g->svxnodnam[sizeof g->svxnodnam - 1] = 0;
  }
  return e;
}

/* Server stop: a logon whose block asks the server to stop after the
 * delay; the instance is marked stopped. */
VX_API int16_t STPSRVX(const char *admnuser, const char *userword, const char *servname,
                       int32_t delay) {
  if (!vxThrdGet() && vxThrdSet()) return 129;
  vxgvars *g = vxThrdGet();
  if (!g) return 129;
  unsigned char lb[LOGBLK_SIZE];
  memset(lb, 0, sizeof lb);
  vx_put_le16(lb, (uint16_t)delay);
  put_text(lb + 16, admnuser, 32);
  put_text(lb + 48, userword, 64);
  put_text(lb + 112, servname, 256);
  lqmsg *q = calloc(1, sizeof *q);
  if (!q) return 132;
  q->lmode = 2, q->lerrc = (int16_t)delay, q->lrsv1 = 8, q->lalgn = 8;
  memcpy(q->lusid, lb + 16, 32);
  memcpy(q->luswd, lb + 48, 10);
  void *slot = NULL, *keep = g->svxusrbuf; /* the instance's own session keeps its buffer */
  g->suerr_cod = (int16_t)ntlogon(&slot, (char *)lb + 112, q, lb, g);
  ntlogoff(&slot, q, g);
  free(q->lctusrbuf);
  g->svxusrbuf = keep;
  vx_wipe(q, sizeof *q);
  free(q);
  vx_wipe(lb, sizeof lb);
  g->svxops |= 0x10;
  return g->suerr_cod;
}

VX_API int16_t STPSRV(const char *userword, const char *servname, int32_t delay) {
  return STPSRVX("root", userword, servname, delay);
}
