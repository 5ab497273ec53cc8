/* The client's support services (see include/vexel/vxcrt.h). */
#define _GNU_SOURCE
#include "vexel/vxcrt.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include "internal/vxlocal.h"
#include "vexel/vxatrd.h"

/* ---- memory and containers ---- */

VX_API void *mballc(size_t numobj, size_t sizobj) {
  /* A request for nothing still gets one zeroed byte, so a null result means only that memory ran
     out. */
  if (!numobj || !sizobj) return calloc(1, 1);
  return calloc(numobj, sizobj);
}
VX_API void mbfreel(void *p) { free(p); }
/* Takes the address of the pointer and clears it, so calling it again on the same variable does
   nothing. */
VX_API void mbfrenl(void **pp) {
  if (!pp) return;
  free(*pp);
  *pp = NULL;
}

/* Returns the index of the next free slot in a growable array, or -10 with everything unchanged
   when memory runs out. Growth moves the array, so callers should keep indexes rather than
   pointers to elements. */
VX_API int32_t vxdallc(int32_t *ptot, int32_t *pcur, void **anchor, int32_t objsiz, int32_t incr) {
  if (*pcur >= *ptot) {
    int32_t grow = incr > 0 ? incr : 1;
    size_t old = (size_t)*ptot * (size_t)objsiz, now = (size_t)(*ptot + grow) * (size_t)objsiz;
    /* A fresh zeroed block plus a copy, rather than realloc, makes the newly added slots read as
       zero. */
    char *p = calloc(1, now ? now : 1);
    if (!p) return -10;
    if (*anchor && old) memcpy(p, *anchor, old);
    free(*anchor);
    *anchor = p;
    *ptot += grow;
  }
  /* The index before the increment is handed out, so the first call on an empty array gives 0. */
  return (*pcur)++;
}

/* Copies objsize bytes, so the caller may reuse item afterwards. item must not point into the
   vector itself, because growth frees the old array before the copy is made. */
VX_API int32_t vxVectorAdd(VXVECTOR *v, const void *item) {
  int32_t i = vxdallc(&v->allocsize, &v->cursize, &v->anchor, v->objsize, v->growsize);
  if (i < 0) return 68;
  memcpy((char *)v->anchor + (size_t)i * (size_t)v->objsize, item, (size_t)v->objsize);
  return 0;
}

/* The caller's bytes lie directly behind the link in the same allocation, so one free releases
   both. */
struct VXSLSTENT {
  struct VXSLSTENT *next;
  unsigned char data[];
};

/* The zeroed header is a valid empty list. Across the list calls 540 reports a null argument and
   82 a failed allocation. */
VX_API int32_t vxslstcre(VXSLST **pp) {
  if (!pp) return 540;
  *pp = calloc(1, sizeof **pp);
  return *pp ? 0 : 82;
}

/* Appends a copy of esiz bytes, so order of insertion is kept. The tail pointer spares a walk
   through the list. */
VX_API int32_t vxslstadd(VXSLST *l, const void *pele, int32_t esiz) {
  if (!l) return 540;
  if (esiz < 1) return 634;
  struct VXSLSTENT *e = malloc(sizeof *e + (size_t)esiz);
  if (!e) return 82;
  e->next = NULL;
  memcpy(e->data, pele, (size_t)esiz);
  if (l->tail) l->tail->next = e;
  else l->head = e;
  l->tail = e;
  l->nent++;
  return 0;
}

/* An empty list also returns 0 and shows itself only by a null *pp, so loops must test the pointer
   and not the return code. */
VX_API int32_t vxslstfrs(VXSLST *l, void **pp) {
  if (!l || !pp) return 540;
  l->curr = l->head;
  *pp = l->curr ? l->curr->data : NULL;
  return 0;
}

/* Past the last entry curr is null and stays so; further calls keep giving null until vxslstfrs
   starts again. */
VX_API int32_t vxslstnxt(VXSLST *l, void **pp) {
  if (!l || !pp) return 540;
  if (l->curr) l->curr = l->curr->next;
  *pp = l->curr ? l->curr->data : NULL;
  return 0;
}

/* Removes the first match only and returns 101 if there is none. cmp must return nonzero for a
   match, the reverse of strcmp, and its second argument is the whole entry, link included, so the
   data starts one pointer further on. */
VX_API int32_t vxslstdel(VXSLST *l, const void *target, int (*cmp)(const void *, const void *)) {
  if (!l || !cmp) return 540;
  struct VXSLSTENT *prev = NULL;
  for (struct VXSLSTENT *e = l->head; e; prev = e, e = e->next) {
    if (!cmp(target, e)) continue;
    if (prev) prev->next = e->next;
    else l->head = e->next;
    /* Without this step the next vxslstadd would link through the freed entry. */
    if (l->tail == e) l->tail = prev;
    /* Stepping back keeps a walk going: in a, b, c with curr on b, deleting b puts curr on a, and
       vxslstnxt then gives c. */
    if (l->curr == e) l->curr = prev;
    l->nent--;
    free(e);
    return 0;
  }
  return 101;
}

VX_API void vxslstfre(VXSLST *l) {
  if (!l) return;
  for (struct VXSLSTENT *e = l->head, *n; e; e = n) {
    /* The link has to be read before its entry is freed. */
    n = e->next;
    free(e);
  }
  free(l);
}

/* The arguments are addresses of string pointers, as qsort passes them for an array of char *. */
VX_API int vxstrpcmp(const void *a, const void *b) {
  return strcmp(*(const char *const *)a, *(const char *const *)b);
}

/* ---- bytes and strings ---- */

VX_API void cpynbuf(char *dp, const char *sp, int32_t n) {
  if (n <= 0) return;
  /* A null source clears all n bytes, while a real string leaves the bytes behind its terminator
     as they were. */
  if (!sp) {
    memset(dp, 0, (size_t)n);
    return;
  }
  int32_t i = 0;
  /* Stopping at n - 1 keeps room for the terminator: with n = 4, "abcdef" becomes "abc". */
  for (; i < n - 1 && sp[i]; i++) dp[i] = sp[i];
  dp[i] = 0;
}

/* Appends at the cursor and moves it on, so successive calls pack fields back to back; cpysrc
   unpacks them in the same way. Neither knows the buffer's end, so the caller must have checked
   the room. */
VX_API void cpylod(char **hdp, const void *sp, int32_t n) {
  if (n <= 0) return;
  memcpy(*hdp, sp, (size_t)n);
  *hdp += n;
}

VX_API void cpysrc(void *dp, char **hsp, int32_t n) {
  if (n <= 0) return;
  memcpy(dp, *hsp, (size_t)n);
  *hsp += n;
}

/* Reverses the bytes in place by swapping from both ends: 1 2 3 4 becomes 4 3 2 1. Lengths of 1 or
   less change nothing. */
VX_API void revobj(void *tp, int32_t len) {
  unsigned char *p = tp;
  for (int32_t i = 0, j = len - 1; i < j; i++, j--) {
    unsigned char t = p[i];
    p[i] = p[j];
    p[j] = t;
  }
}

/* The position counts from 1, which leaves 0 free to mean not found. */
VX_API int32_t vxcdelm(const void *tp, int ch, int32_t len) {
  const unsigned char *p = tp;
  for (int32_t i = 0; i < len; i++)
    if (p[i] == (unsigned char)ch) return i + 1;
  return 0;
}

/* Returns 0 when all len bytes equal ch, which includes a length of 0, and -1 at the first that
   differs. */
VX_API int32_t vxkfill(const void *tp, int ch, int32_t len) {
  const unsigned char *p = tp;
  for (int32_t i = 0; i < len; i++)
    if (p[i] != (unsigned char)ch) return -1;
  return 0;
}

/* Reads no more than max bytes, so str need not be terminated within them. */
VX_API int32_t vxrt_get_strlen(const char *str, int32_t max) {
  if (!str || max < 1) return 0;
  int32_t n = 0;
  while (n < max && str[n]) n++;
  return n;
}

/* Reads from the controlling terminal, so redirected standard input has no effect. If the terminal
   settings can't be read, the line is still taken, with echo left as it was. */
VX_API char *vxGetMaskedInput(char *buffer, int32_t bufsiz) {
  if (!buffer || bufsiz < 1) return NULL;
  int fd = open("/dev/tty", O_RDWR | O_CLOEXEC);
  if (fd < 0) return NULL;
  struct termios old, quiet;
  int have = tcgetattr(fd, &old) == 0;
  if (have) {
    quiet = old;
    quiet.c_lflag &= ~(tcflag_t)ECHO;
    /* TCSAFLUSH also throws away whatever was typed before echo went off. */
    tcsetattr(fd, TCSAFLUSH, &quiet);
  }
  int32_t n = 0;
  char ch;
  ssize_t r = 0;
  /* The terminator always fits: at most bufsiz - 1 characters. */
  while ((r = read(fd, &ch, 1)) == 1 && ch != '\n' && ch != '\r')
    if (n < bufsiz - 1) buffer[n++] = ch;
  buffer[n] = 0;
  if (have) tcsetattr(fd, TCSAFLUSH, &old);
  close(fd);
  /* An empty line gives an empty string; null means that input ended or failed before any
     character was stored. Characters beyond the buffer were read and dropped, so they don't spill
     into the next read. */
  return r == 1 || n > 0 ? buffer : NULL;
}

/* str must hold 256 bytes: up to 255 characters and the terminator. The rest of a longer line is
   read and dropped. */
VX_API char *vxrt_gets(char *str) {
  int n = 0, ch, got = 0;
  while ((ch = getchar()) != EOF) {
    got = 1;
    if (ch == '\n' || ch == '\r') break;
    /* Code 8 is backspace: it takes back the last stored character and is not stored itself. */
    if (ch == 8) {
      if (n > 0) n--;
      continue;
    }
    if (n < 255) str[n++] = (char)ch;
  }
  /* Separates end of input (null) from an empty line, which returns "". */
  if (!got) return NULL;
  str[n] = 0;
  return str;
}

/* ---- console ---- */

static FILE *con_out, *con_err;
/* The fallback is chosen at each call, so setting a null stream brings back the standard one. The
   chosen streams are shared by the whole process. */
VX_API FILE *getVexelSTDOUT(void) { return con_out ? con_out : stdout; }
VX_API FILE *getVexelSTDERR(void) { return con_err ? con_err : stderr; }
VX_API void setVexelSTDOUT(FILE *out) { con_out = out; }
VX_API void setVexelSTDERR(FILE *err) { con_err = err; }

VX_API int vxrt_printf_default_impl(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int n = vfprintf(getVexelSTDOUT(), fmt, ap);
  va_end(ap);
  return n;
}

VX_API int vxrt_printf(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int n = vfprintf(getVexelSTDOUT(), fmt, ap);
  va_end(ap);
  return n;
}

/* ---- time ---- */

VX_API int32_t vxtime(void) { return (int32_t)time(NULL); }
VX_API struct tm *vxrt_localtime_r(const time_t *t, struct tm *out) { return localtime_r(t, out); }
VX_API struct tm *vxrt_gmtime_r(const time_t *t, struct tm *out) { return gmtime_r(t, out); }
VX_API char *vxrt_asctime_r(const struct tm *t, char *buf) { return asctime_r(t, buf); }

/* A null pointer or a time of 0 means now, so the epoch itself can't be printed. buf needs the 26
   bytes asctime_r asks for, and the text ends in a newline. */
VX_API char *vxdate_r(const time_t *pt, char *buf) {
  time_t now = pt && *pt ? *pt : time(NULL);
  struct tm tm;
  if (!localtime_r(&now, &tm)) return NULL;
  return asctime_r(&tm, buf);
}

VX_API char *vxdatetime_name(const time_t *pt, char *buf, char sep) {
  time_t now = pt && *pt ? *pt : time(NULL);
  struct tm tm;
  if (!localtime_r(&now, &tm)) return NULL;
  char text[64];
  snprintf(text, sizeof text, "%04d%02d%02d%c%02d%02d%02d", (tm.tm_year + 1900) % 10000,
           tm.tm_mon + 1, tm.tm_mday, sep, tm.tm_hour, tm.tm_min, tm.tm_sec);
  /* Eight date digits, the separator, six time digits and the terminator make exactly 16 bytes,
     the size buf must have. */
  memcpy(buf, text, 16);
  buf[15] = 0;
  return buf;
}

/* ---- exits ---- */

VX_API void terr(int err_no) {
  fprintf(getVexelSTDOUT(), "\nVexel fatal error #%d.\n", err_no);
  fflush(getVexelSTDOUT());
  exit(2);
}
VX_API void vxrt_exit(int ret) { exit(ret); }
/* Mode 1 returns to the caller; every other mode ends the process. */
VX_API void vxFinal_exit(int mode, int ret) {
  if (mode != 1) exit(ret);
}
VX_API int32_t vxSETEXITFNC(void (*exitfnc)(void)) {
  (void)exitfnc;
  /* The handler is not registered, and the fixed 454 tells the caller so. */
  return 454;
}

/* ---- instance error numbers ---- */

VX_API int32_t vxGetUserErrorCode(void) {
  vxgvars *gv = vxThrdGet();
  /* Without an instance the answer is 0, the same as a stored 0. The getters below follow this
     rule too. */
  return gv ? gv->suerr_cod : 0;
}
VX_API int32_t vxGetIsamErrorCode(void) {
  vxgvars *gv = vxThrdGet();
  return gv ? gv->sisam_err : 0;
}
VX_API int32_t vxGetIsamFileNbr(void) {
  vxgvars *gv = vxThrdGet();
  return gv ? gv->sisam_fil : 0;
}
VX_API int32_t vxGetSystemErrorCode(void) {
  vxgvars *gv = vxThrdGet();
  return gv ? gv->ssysiocod : 0;
}
VX_API uint32_t vxGetRebuildMemory(void) {
  vxgvars *gv = vxThrdGet();
  return gv ? gv->svxmaxktouse : 0;
}
VX_API void vxSetRebuildMemory(uint32_t mem) {
  vxgvars *gv = vxThrdGet();
  if (gv) gv->svxmaxktouse = mem;
}

/* ---- version words ---- */

VX_API void vxPrintProductVersion(const char *productname) {
  fprintf(getVexelSTDOUT(), "\n%s %s\n", "VexelKOB V3.0.2.954", productname ? productname : "");
  fflush(getVexelSTDOUT());
}
VX_API void vxSetVERSIONID2(uint32_t *p) {
  /* The word packs a build number above a 7-bit minor number: 230625 * 128 + 2 = 29520002.
     vxGetVERSIONID2 splits it again. */
  if (p) *p = 29520002u;
}
VX_API void vxGetVERSIONID2(uint32_t ver2, uint32_t *pmini, uint32_t *pbuild) {
  if (!pmini || !pbuild) return;
  *pmini = ver2 & 0x7f;
  *pbuild = ver2 >> 7;
}
VX_API void vxSetVERSIONID_BASE(uint32_t *p) {
  if (p) *p = 0;
}
VX_API void vxGetVERSIONID_BASE(uint32_t base, uint32_t *p) {
  if (p) *p = base;
}

/* ---- library loading ---- */

/* A loaded library prefers its own symbols; the address sanitizer cannot
 * run such libraries, so its builds load them plainly. */
#if defined(__SANITIZE_ADDRESS__)
#define DLL_DEEPBIND 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DLL_DEEPBIND 0
#endif
#endif
#ifndef DLL_DEEPBIND
#define DLL_DEEPBIND RTLD_DEEPBIND
#endif

/* Adds "lib" in front and ".so" behind where they are missing, or regardless when always is set.
   Returns 153, with outnam untouched, if the result won't fit. */
VX_API int32_t vxStandardizeLibName(const char *libnam, int always, char *outnam, int32_t outlen) {
  if (!libnam || !outnam) return 540;
  size_t n = strlen(libnam);
  int pre = always || strncmp(libnam, "lib", 3) != 0;
  /* The n < 3 test comes first so that libnam + n - 3 can't point before the string. */
  int suf = always || n < 3 || strcmp(libnam + n - 3, ".so") != 0;
  /* For "z" this is 1 + 3 + 3 + 1 = 8, the terminator included. */
  size_t need = n + (pre ? 3 : 0) + (suf ? 3 : 0) + 1;
  if (outlen < 0 || need > (size_t)outlen) return 153;
  snprintf(outnam, need, "%s%s%s", pre ? "lib" : "", libnam, suf ? ".so" : "");
  return 0;
}

/* A message goes to the caller's buffer, cut to fit, or to the console's error stream if there is
   no buffer. */
static void dll_msg(char *buf, int32_t len, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  if (buf && len > 0) vsnprintf(buf, (size_t)len, fmt, ap);
  else vfprintf(getVexelSTDERR(), fmt, ap);
  va_end(ap);
}

VX_API int32_t vxdll_load(VXDLL *d) {
  if (!d || !d->name) return 540;
  /* The size field must match this build's structure, so a caller compiled with another layout is
     turned away before its other fields are relied on. */
  if (d->size != (int32_t)sizeof *d) return 749;
  char std[1024];
  const char *name = d->name;
  /* A leading '^' asks for the platform's naming: "^z" loads "libz.so". Both affixes are forced,
     so the name after '^' must be bare. */
  if (name[0] == '^') {
    int32_t rc = vxStandardizeLibName(name + 1, 1, std, sizeof std);
    if (rc) {
      dll_msg(d->errbuf, d->errbuflen, "VXDLL_LOAD: Failed to convert library name %s to standard format: %d", name, rc);
      return rc;
    }
    name = std;
  }
  /* RTLD_NOW makes unresolved functions fail here instead of at their first call. */
  void *h = dlopen(name, RTLD_NOW | DLL_DEEPBIND);
  if (!h) {
    const char *e = dlerror();
    dll_msg(d->errbuf, d->errbuflen, "VXDLL_LOAD: Failed to load module %.128s: %.256s", name, e ? e : "");
    return 981;
  }
  for (int32_t i = 0; i < d->fnccount; i++) {
    const char *fn = d->fncnames[i];
    /* A leading '?' marks an optional function: if it is missing, its slot is set to null and
       loading goes on. */
    int optional = fn[0] == '?';
    if (optional) fn++;
    /* Clears any earlier error, so the text fetched below belongs to this lookup. */
    dlerror();
    void *p = dlsym(h, fn);
    if (!p && !optional) {
      const char *e = dlerror();
      dll_msg(d->errbuf, d->errbuflen, "VXDLL_LOAD: Failed to resolve function %.64s in module %.128s: %.256s", fn, name, e ? e : "");
      /* A missing required function undoes the load. With the handle null, a later vxdll_unload
         has nothing to close. */
      dlclose(h);
      d->handle = NULL;
      return 982;
    }
    if (d->fncptrs) d->fncptrs[i] = p;
  }
  d->handle = h;
  return 0;
}

/* Looks up one more symbol in an open library. Unlike vxdll_load it stays silent when no error
   buffer is given. */
VX_API int32_t vxdll_getsym(void *h, const char *fncnam, void **pfncptr, char *errbuf, int32_t errbuflen) {
  if (!h || !fncnam || !pfncptr) return 540;
  dlerror();
  *pfncptr = dlsym(h, fncnam);
  if (!*pfncptr) {
    const char *e = dlerror();
    if (errbuf && errbuflen > 0)
      snprintf(errbuf, (size_t)errbuflen, "VXDLL_GETSYM: Failed to resolve function %.64s: %.256s", fncnam, e ? e : "");
    return 982;
  }
  return 0;
}

VX_API int32_t vxdll_unload(VXDLL *d) {
  if (!d) return 0;
  if (d->size != (int32_t)sizeof *d) return 749;
  if (!d->handle) return 0;
  dlclose(d->handle);
  d->handle = NULL;
  /* Clearing the slots keeps addresses from the closed library from being called. The handle is
     null by now, so unloading twice is harmless. */
  for (int32_t i = 0; d->fncptrs && i < d->fnccount; i++) d->fncptrs[i] = NULL;
  return 0;
}

/* ---- instance settings kept for interface compatibility ---- */

VX_API void vxsetalign(char align) {
  vxgvars *gv = vxThrdGet();
  if (gv) gv->sappalign = align;
}

VX_API int32_t SETWNAM(const char *pName) {
  /* The name is checked before the instance: an empty one gives 33 either way, while a good one
     returns 0 even if there is no instance to hold it. */
  if (!pName || !*pName) return 33;
  vxgvars *gv = vxThrdGet();
  if (gv) {
    /* At most 32 characters, zero-padded: the field may end without a
       terminator. */
    memset(gv->svxnodnam, 0, sizeof gv->svxnodnam);
    memcpy(gv->svxnodnam, pName, strnlen(pName, sizeof gv->svxnodnam));
  }
  return 0;
}

VX_API int32_t SETSFLV(int32_t mode, int32_t value) {
  vxgvars *gv = vxThrdGet();
  /* A bad mode is reported even without an instance. Only the low 8 bits of value are kept. */
  if (mode < 0 || mode > 2) return 116;
  if (!gv) return 0;
  if (mode == 0) gv->svx_uflvr = (uint8_t)value;
  else if (mode == 1) gv->svx_ualgn = (uint8_t)value;
  else gv->svx_upntr = (uint8_t)value;
  return 0;
}

VX_API void revgetacctexptime(vxEXPTM *p, int32_t n) {
  for (int32_t i = 0; p && i < n; i++) revobj(&p[i].expdays, 4);
}

VX_API void revgetconninf(int32_t versn, void *pconninfo, int32_t n) {
  /* utaskid and uactflg (16-bit), then twelve 32-bit values; version 2
   * records also carry a 64-bit total at 180. */
  unsigned char *p = pconninfo;
  /* Record 1 of version 2 starts at byte 192, which is 180 + 8 and 4 bytes of padding. Bytes 52 to
     179 are left in their order. */
  size_t stride = versn == 2 ? 192 : 180;
  for (int32_t i = 0; p && i < n; i++, p += stride) {
    revobj(p, 2);
    revobj(p + 2, 2);
    for (int k = 0; k < 12; k++) revobj(p + 4 + 4 * k, 4);
    if (versn == 2) revobj(p + 180, 8);
  }
}

/* ---- calls that do nothing in this client ---- */

VX_API int32_t SETLOGPATH(const char *path, int32_t mode) { (void)path, (void)mode; return 0; }
VX_API int32_t vtclose(void) { return 0; }
VX_API int32_t vxsysint(void *ptr1) { (void)ptr1; return 0; }
/* Returns at once whatever the delay, so a loop can't use it to pace itself. */
VX_API int32_t clntwait(int32_t l, int32_t delay) { (void)l, (void)delay; return 0; }
VX_API void vxcatend(int32_t mode, void *loc, int32_t fil, int64_t pos) { (void)mode, (void)loc, (void)fil, (void)pos; }
VX_API int32_t vxrcvlog(const char *msg, int32_t err) { (void)msg, (void)err; return 0; }
VX_API void vxbpf(void) {}
VX_API void vxbpfx(int32_t level) { (void)level; }
VX_API void vxbpfNOdmpstack(void) {}
VX_API void vxrtSetThreadName(const char *threadname) { (void)threadname; }
