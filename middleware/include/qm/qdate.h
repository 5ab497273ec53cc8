/* Dates: the date-mask language, parsing and formatting QDATEs, and the
   conversions between QDATEs, day counts and QNUMs. The month and day
   names and the default mask are process-wide. */
#ifndef QM_QDATE_H
#define QM_QDATE_H

#ifdef __cplusplus
extern "C" {
#endif

/* Day 0 is 0000-01-01; adding this gives the Julian day number. */
#define QDATE_JULIAN 1721061

/* Parses text by mask into out (10 bytes); kind 4, 7 or 10. Returns the
   result's length, 0 on failure. A mask length of 0 uses the default. */
int QCVS2D(unsigned char *out, int kind, const char *mask, int masklen, const char *text, int textlen);
/* Formats date (or the sample date 2004-09-01 01:01:01 when null) by mask;
   returns the characters written, no terminator. */
int QCVD2S(const unsigned char *date, int len, const char *mask, int masklen, char *out);
/* The same into at most room bytes: the characters written, or -1 when the
   result would be longer (a mask from a statement is bounded by nothing). */
int QCVD2SB(const unsigned char *date, int len, const char *mask, int masklen, char *out, int room);
int QCVD2I4(const unsigned char *date, int len, int *seconds);
int QCVI42D(int days, int seconds, unsigned char *out);
int QCVD2N(const unsigned char *date, int len, unsigned char *out);
int QCVN2D(const unsigned char *num, int len, unsigned char *out);
int QCVDINI(const char *path);
/* The default mask (ZELTRA_DDT_MASK, read once, else "DD-MON-RR"). */
int get_ddt_mask(void);
const char *QCVDMASK(void);

#ifdef __cplusplus
}
#endif

#endif
