/* The SQL conversion and scalar functions of the engine's expressions and
   the number format language of TO_CHAR and TO_NUMBER. Values come from
   and go to a memory chain; errors are raised through the context and do
   not return. A NULL argument (length 0) gives a NULL result unless said
   otherwise. */
#ifndef QM_QFMT_H
#define QM_QFMT_H

#include "qm/qctx.h"
#include "qm/qmem.h"
#include "qm/qval.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A number format analysed: "9", "0" and "B" are digit positions, "$" a
   dollar sign, "." the point, "EEEE" scientific notation; any other
   character prints as it stands. */
typedef struct QFMTDESC {
  int point;  /* offset of the point, -1 none */
  int before; /* digit positions before the point */
  int after;  /* digit positions after the point */
  int dollar; /* "$" given */
  int zero;   /* a "0" before any other digit position */
  int blank;  /* "B" given */
  int eeee;   /* offset of "EEEE" + 1, 0 none */
  int digits; /* all digit positions */
} QFMTDESC;

/* The format's length when it has a digit position and at most 80
   characters, else 0; the description is filled when given. */
int QINCHFM(const char *fmt, int len, QFMTDESC *desc);
/* Formats a QNUM by a number format; alignment 82 pads the integer part on
   the left to the format's width before the point. Returns the characters
   written (out holds at least the format's length + 8), 0 when the format
   is no number format; a value too large for the format gives "*" over
   the format's length. */
int QCVN2FS(const unsigned char *num, int numlen, const char *fmt, int fmtlen, int align, char *out);
/* Reduces a text read by a number format to a plain number text (out holds
   len + 1): its length, or 0 when the text does not fit the format. */
int QCVFS2S(const char *text, int len, const char *fmt, int fmtlen, char *out);
/* The width of an output format for a data-type code, 0 when it does not
   suit the code. *len holds the format's length on entry, the width on
   return. */
int QCVCHFM(int code, const char *fmt, int *len);

/* INSTR: the position (from 1) of the occurrence of what in text, 0 when
   not found, -1 when either is NULL (a null pointer). */
int QFNINST(const char *text, int tlen, const char *what, int wlen, int start, int occurrence);
/* LIKE: 1 when the text matches the pattern, bytes compared exactly. */
int QFNLIKE(const char *text, int tlen, const char *pat, int plen, int any, int one, int escape);

QVAL *QFMTOCH(QMBCTX *ctx, int code, const QVAL *v, const QVAL *fmt, QMEHEAP **chain, QMBENV env);
QVAL *QFMTONU(QMBCTX *ctx, const QVAL *v, const QVAL *fmt, QMEHEAP **chain, QMBENV env);
QVAL *QFMTODA(QMBCTX *ctx, const QVAL *v, const QVAL *fmt, QMEHEAP **chain, QMBENV env);
int QFM2INT(QMBCTX *ctx, const QVAL *v, QMBENV env);
QVAL *QFMTOIB(QMBCTX *ctx, const QVAL *v, QMEHEAP **chain, QMBENV env);
QVAL *QFNROUN(QMBCTX *ctx, const QVAL *v, int digits, QMEHEAP **chain, QMBENV env);
QVAL *QFNTRNC(QMBCTX *ctx, const QVAL *v, QMEHEAP **chain, QMBENV env);
/* ROUND of a date (of at least 7 bytes) to the unit its format names
   (null: the day): the start of the unit, or of the next one from its
   middle on. */
QVAL *QFNROUD(QMBCTX *ctx, const QVAL *v, const QVAL *fmt, QMEHEAP **chain, QMBENV env);
/* SUBSTR with a start from 1 (0 the whole text, below 0 from the end) and
   a length (below 0 empty; has_len 0: the rest). */
QVAL *QFNSUBS(QMBCTX *ctx, const QVAL *v, int start, int len, int has_len, QMEHEAP **chain, QMBENV env);
QVAL *QFNTRAN(QMBCTX *ctx, const QVAL *v, const QVAL *from, const QVAL *to, QMEHEAP **chain, QMBENV env);
/* The text without the characters of set (null: a blank) at its start
   (right 0) or its end (right 1). */
QVAL *QFNSTRP(QMBCTX *ctx, const QVAL *v, const QVAL *set, int right, QMEHEAP **chain, QMBENV env);

#ifdef __cplusplus
}
#endif

#endif
