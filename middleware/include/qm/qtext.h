/* Character data: conversions between single-byte text, UTF-8 and UCS-2
   (Basic Multilingual Plane only), the cd family of widening and narrowing
   routines, and the byte-to-Unicode map of the XML routines. */
#ifndef QM_QTEXT_H
#define QM_QTEXT_H

#ifdef __cplusplus
extern "C" {
#endif

/* Returns the bytes written; status 0 all converted, 1 room ran out (no
   split character), -1 unsupported pair or unconvertible input. */
int QCVUNIC(int scode, int slen, const void *src, int tcode, int room, void *out, int *status);

/* Where the buffer may be null the routine mallocs it (the caller frees
   it) and returns null when that fails. Counts of UCS-2 are units. */
unsigned short *cd8tow(const char *bytes, unsigned short *buf, int count);
unsigned short *cd8tows(const char *text, unsigned short *buf);
char *cdwto8(const unsigned short *w, char *buf, int count);
char *cdwto8s(const unsigned short *w, char *buf);
void cd8towi(void *buf, int count);
void cdwto8i(void *buf, int count);
int cdw2utf(const unsigned short *w, int count, char *out);
int cdutf2w(const char *utf, int len, unsigned short *out);
int cdutflen(const char *utf, int len);
void cdmflip(unsigned short *w, int count);
void cdsflip(unsigned short *w);

/* The map "dv.a2u" in lib under ZELTRA_HOME or VELM_HOME, loaded on first use. */
int QXMA2U(int byte);
int QXMU2A(int code);

#ifdef __cplusplus
}
#endif

#endif
