/* Small client calls (see include/vexel/vxsmall.h). */
#include "vexel/vxsmall.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include "internal/vxfile.h"
#include "internal/vxlocal.h"
#include "vexel/vxatrd.h"
#include "vexel/vxcrt.h"
#include "vexel/vxcrun.h"
#include "vexel/vxfile.h"

VX_API int16_t TSTFILNUM(FILNO filno) {
  vxgvars *g = vxThrdGet();
  if (!g || !g->shlocl) return 47;
  if (filno < 0 || filno >= g->svx_mxfil) return 22;
  return ((LOCLFILE *)g->shlocl)[filno].lftyp == -1 ? 0 : 46;
}

VX_API char *chkstrlen(const char *tp, const char *ep) {
  if (!tp || !ep || tp >= ep) return NULL;
  int32_t n = vxcdelm(tp, 0, (int32_t)(ep - tp));
  return n ? (char *)tp + n : NULL;
}

VX_API const char *vx_inet_ntop(int family, const void *addptr, char *strptr, uint32_t len) {
  return inet_ntop(family, addptr, strptr, len);
}
VX_API int vx_inet_pton(int family, const char *strptr, void *addptr) {
  return inet_pton(family, strptr, addptr);
}

static void set_sys(int16_t v) {
  vxgvars *g = vxThrdGet();
  if (g) g->ssysiocod = v;
}

VX_API int16_t CheckTransferFileParams(const vxxfrfil *pxfr) {
  if (!pxfr) return 540;
  if (pxfr->ver != 2) {
    set_sys(2);
    return 879;
  }
  set_sys(0);
  if (!pxfr->srcnam || !*pxfr->srcnam) return 877;
  if (!pxfr->dstnam || !*pxfr->dstnam) return 878;
  if (pxfr->blksiz < 1 || pxfr->blksiz > 0x40000000) return 876;
  if ((pxfr->mode & 3) != 1 && (pxfr->mode & 3) != 2) return 116;
  if (pxfr->mode & 0x8) return 454;
  if (pxfr->ackint < 0) return 749;
  return 0;
}

/* Closes the file being received; unless the transfer ended (101) the
 * partial file is removed. */
static int16_t end_receive(vxgvars *g, const char *nambuf, int16_t result) {
  FILE *fp = g->svxfilexfrfp;
  if (!fp) return result;
  int16_t keep = g->ssysiocod;
  fclose(fp);
  g->svxfilexfrfp = NULL;
  if (result != 101 && nambuf && unlink(nambuf) != 0) keep = (int16_t)errno;
  g->ssysiocod = keep;
  return result;
}

VX_API int16_t vxClientRecvFile(vxxfrfil *pxfr, const char *nambuf, int32_t blksiz, int32_t mode,
                                int32_t *pwrtamt) {
  vxgvars *g = vxThrdGet();
  if (!g || !pxfr) return 540;
  const unsigned char *data = g->svxusrbuf ? (const unsigned char *)g->svxusrbuf + g->svxoutoff : NULL;
  if ((pxfr->mode & 0x40) && pxfr->xfrfnc) {
    int32_t amt = blksiz;
    int32_t *pa = pwrtamt ? pwrtamt : &amt;
    *pa = blksiz;
    int32_t r = pxfr->xfrfnc(pxfr, (void *)data, pa);
    if (!r) {
      g->ssysiocod = 0;
      return 0;
    }
    return end_receive(g, nambuf, (int16_t)r);
  }
  if (!g->svxfilexfrfp) {
    if (!nambuf) return 540;
    int flags = O_WRONLY | O_CREAT | O_TRUNC;
    if (!(mode & 0x10)) flags |= O_EXCL;
    int fd = open(nambuf, flags, 0644);
    if (fd < 0) {
      if (errno == EEXIST && !(mode & 0x10)) return 880;
      g->ssysiocod = (int16_t)errno;
      return 872;
    }
    FILE *fp = fdopen(fd, "wb");
    if (!fp) {
      g->ssysiocod = (int16_t)errno;
      close(fd);
      unlink(nambuf);
      return 872;
    }
    g->svxfilexfrfp = fp;
  }
  if (blksiz <= 0) return end_receive(g, nambuf, 101);
  if (!data) return end_receive(g, nambuf, 540);
  size_t n = fwrite(data, 1, (size_t)blksiz, g->svxfilexfrfp);
  if (pwrtamt) *pwrtamt = (int32_t)n;
  if (n == (size_t)blksiz && fflush(g->svxfilexfrfp) == 0) {
    g->ssysiocod = 0;
    return 0;
  }
  g->ssysiocod = (int16_t)errno;
  return end_receive(g, nambuf, 874);
}

VX_API void vxlfrelkget(FILNO datno, vxgvars *instance) {
  vxgvars *g = instance ? instance : vxThrdGet();
  if (!g || !g->shlocl || datno < 0 || datno >= g->svx_mxfil) return;
  LOCLFILE *lb = g->shlocl;
  LOCLAUX *la = g->shauxl;
  const int32_t *map = vx_key_map(&lb[datno]);
  if (!map) return;
  int32_t rel = 0;
  for (int32_t i = 1; i <= g->svxmaxdatkey && map[i] != -1; i++) {
    int32_t k = map[i];
    if (k == -66 || k < 0 || k >= g->svx_mxfil) continue;
    la[k].relk = rel++;
  }
  la[datno].relk = -2;
}

VX_API int16_t vxGetRelativeKeyno(FILNO datno, int32_t relkey, FILNO *pKeyno) {
  vxgvars *g = vxThrdGet();
  if (!g) return 516;
  if (!pKeyno) return 540;
  *pKeyno = -1;
  const int32_t *map = vxlfmapget(datno, 0, g);
  if (!map) return g->sisam_err ? g->sisam_err : 26;
  LOCLAUX *la = g->shauxl;
  if (la[datno].relk != -2) vxlfrelkget(datno, g);
  for (int32_t i = 1; i <= g->svxmaxdatkey && map[i] != -1; i++) {
    int32_t k = map[i];
    if (k == -66 || k < 0 || k >= g->svx_mxfil) continue;
    if (la[k].relk == relkey) {
      *pKeyno = k;
      break;
    }
  }
  return 0;
}

VX_API void *vxcpydatflt(void *ptrflt, int32_t typflt) {
  if (!ptrflt) return NULL;
  int32_t c;
  switch (typflt) {
    case 0:
      return ptCopy(ptrflt);
    case 1:
      memcpy(&c, (unsigned char *)ptrflt - 4, 4);
      c++;
      memcpy((unsigned char *)ptrflt - 4, &c, 4);
      return ptrflt;
    case 5:
      memcpy(&c, ptrflt, 4);
      c++;
      memcpy(ptrflt, &c, 4);
      return ptrflt;
    default:
      return NULL;
  }
}

