/* The engine client's support services: allocation and growable arrays,
 * lists of copied elements, byte and string routines, console streams,
 * time texts, fatal exit, the instance's error numbers, version words,
 * library loading, and calls kept for interface compatibility. */
#ifndef VEXEL_VXCRT_H
#define VEXEL_VXCRT_H

#include <stdint.h>
#include <stdio.h>
#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct VXVECTOR {
  void *anchor;
  int32_t allocsize, cursize, objsize, growsize;
} VXVECTOR;

struct VXSLSTENT;
typedef struct VXSLST {
  struct VXSLSTENT *head, *tail, *curr;
  int32_t nent;
} VXSLST;

typedef struct VXDLL {
  int32_t size; /* sizeof(VXDLL): any other value is refused with 749 */
  int32_t errbuflen;
  char *errbuf;
  const char *name;
  void *handle;
  int32_t options;
  int32_t fnccount;
  const char **fncnames; /* "?name": optional */
  void **fncptrs;
} VXDLL;

typedef struct vxEXPTM {
  int32_t expdays;
  unsigned char exphours;
} vxEXPTM;

void *mballc(size_t numobj, size_t sizobj);
void mbfreel(void *p);
void mbfrenl(void **pp);
int32_t vxdallc(int32_t *ptot, int32_t *pcur, void **anchor, int32_t objsiz, int32_t incr);
int32_t vxVectorAdd(VXVECTOR *pvect, const void *item);
int32_t vxslstcre(VXSLST **pplist);
int32_t vxslstadd(VXSLST *plist, const void *pele, int32_t esiz);
int32_t vxslstfrs(VXSLST *plist, void **ppele);
int32_t vxslstnxt(VXSLST *plist, void **ppele);
/* pcmpfnc receives the entry itself: its link word, then the element. */
int32_t vxslstdel(VXSLST *plist, const void *ptarget, int (*pcmpfnc)(const void *, const void *));
void vxslstfre(VXSLST *plist);
int vxstrpcmp(const void *s1, const void *s2);

void cpynbuf(char *dp, const char *sp, int32_t n);
void cpylod(char **hdp, const void *sp, int32_t n);
void cpysrc(void *dp, char **hsp, int32_t n);
void revobj(void *tp, int32_t len);
int32_t vxcdelm(const void *tp, int ch, int32_t len);
int32_t vxkfill(const void *tp, int ch, int32_t len);
int32_t vxrt_get_strlen(const char *str, int32_t max);
char *vxGetMaskedInput(char *buffer, int32_t bufsiz);
/* Reads at most 255 characters into str (room for 256); the rest of the
 * line is dropped. */
char *vxrt_gets(char *str);

FILE *getVexelSTDOUT(void);
FILE *getVexelSTDERR(void);
void setVexelSTDOUT(FILE *out);
void setVexelSTDERR(FILE *err);
int vxrt_printf(const char *fmt, ...);
int vxrt_printf_default_impl(const char *fmt, ...);

int32_t vxtime(void);
struct tm *vxrt_localtime_r(const time_t *t, struct tm *out);
struct tm *vxrt_gmtime_r(const time_t *t, struct tm *out);
char *vxrt_asctime_r(const struct tm *t, char *buf);
char *vxdate_r(const time_t *pt, char *buf);
char *vxdatetime_name(const time_t *pt, char *buf, char sep);

void terr(int err_no);
void vxrt_exit(int ret);
void vxFinal_exit(int mode, int ret);
int32_t vxSETEXITFNC(void (*exitfnc)(void));

int32_t vxGetUserErrorCode(void);
int32_t vxGetIsamErrorCode(void);
int32_t vxGetIsamFileNbr(void);
int32_t vxGetSystemErrorCode(void);
uint32_t vxGetRebuildMemory(void);
void vxSetRebuildMemory(uint32_t mem);

void vxPrintProductVersion(const char *productname);
void vxSetVERSIONID2(uint32_t *pver2);
void vxGetVERSIONID2(uint32_t ver2, uint32_t *pmini, uint32_t *pbuild);
void vxSetVERSIONID_BASE(uint32_t *pbase_blddt);
void vxGetVERSIONID_BASE(uint32_t base_blddt, uint32_t *pbase_blddt);

int32_t vxStandardizeLibName(const char *libnam, int always, char *outnam, int32_t outlen);
int32_t vxdll_load(VXDLL *pctdll);
int32_t vxdll_getsym(void *dlHandle, const char *fncnam, void **pfncptr, char *errbuf,
                     int32_t errbuflen);
int32_t vxdll_unload(VXDLL *pctdll);

void vxsetalign(char align);
int32_t SETWNAM(const char *pName);
int32_t SETSFLV(int32_t mode, int32_t value);
void revgetacctexptime(vxEXPTM *pexptm, int32_t n);
void revgetconninf(int32_t versn, void *pconninfo, int32_t n);

int32_t SETLOGPATH(const char *path, int32_t mode);
int32_t vtclose(void);
int32_t vxsysint(void *ptr1);
int32_t clntwait(int32_t l, int32_t delay);
void vxcatend(int32_t mode, void *loc, int32_t fil, int64_t pos);
int32_t vxrcvlog(const char *msg, int32_t err);
void vxbpf(void);
void vxbpfx(int32_t level);
void vxbpfNOdmpstack(void);
void vxrtSetThreadName(const char *threadname);

#ifdef __cplusplus
}
#endif
#endif
