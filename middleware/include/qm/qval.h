/* The value forms that travel between the middleware's libraries: the
   data-type codes, the decimal number QNUM, the date QDATE, the digit-array
   working form QNUMDIG and the engine's typed value QVAL. QNUMs and QDATEs
   compare correctly as unsigned byte strings. */
#ifndef QM_QVAL_H
#define QM_QVAL_H

#include <stdio.h>

#include "qm/qctx.h"
#include "qm/qmem.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Data-type codes. */
#define QDT_INT 0      /* 4-byte signed binary, native order */
#define QDT_CHAR 1     /* character text, no terminator */
#define QDT_NUM 2      /* QNUM */
#define QDT_PACKED 4   /* packed decimal (host side) */
#define QDT_ZONED 5    /* zoned decimal (host side) */
#define QDT_REVBIN 6   /* binary integer, bytes reversed (host side) */
#define QDT_FLOAT 8    /* 4- or 8-byte float (host side) */
#define QDT_DATE 12    /* QDATE of 4, 7 or 10 bytes */
#define QDT_HOSTDATE 13
#define QDT_LIST 16
#define QDT_INT2 32    /* treated as QDT_INT by every conversion */
#define QDT_FIXCHAR 65 /* blank-padded text (host side) */
#define QDT_FLAG 66
#define QDT_UTF8 81
#define QDT_UCS2 82
#define QDT_UNICODE 83 /* the engine's Unicode value (UCS-2) */
#define QDT_HOSTUNI 84
#define QDT_TOCHAR 98
#define QDT_RAW 99

/* QNUM: sign-and-exponent byte, up to 20 base-100 digit bytes, a closing
   102 for negative numbers with fewer than 20 digits. Zero is 0x80. */
#define QNUM_MAXLEN 21
#define QNUM_BUFLEN 22
#define QNUM_MAXDIG 20
#define QNUM_ZERO 0x80
#define QNUM_NEGEND 102
/* Returned instead of a length by a divide by zero or a negative root. */
#define QNUM_FAIL 65535

/* Digit-array form: sign 128 (zero or positive) or 0 (negative), the
   exponent (base 100, or decimal digits in base 10) and the digits: base
   100 (0-99, 20 used, 44 cells for products) or base 10 (0-9, up to 40). */
typedef struct QNUMDIG {
  int sign;
  int exp;
  unsigned char dig[44];
} QNUMDIG;

/* The engine's value: a 4-byte header and the data. Length 0 is the SQL
   NULL of the type. At least 8 bytes are reserved for one. */
typedef struct QVAL {
  unsigned char dty;
  unsigned char flg;
  unsigned short len; /* native order */
  unsigned char data[4];
} QVAL;

#define QVAL_HDR 4

/* Converts a value to another code for QCVCMP: the converted value, or
   null when it cannot. */
typedef QVAL *(*QCVCONV)(QMBCTX *ctx, const QVAL *v, int dty, QMBENV env);

int QINUNPK(const unsigned char *num, int len, QNUMDIG *d, int base10);
int QINPACK(const QNUMDIG *d, int count, int base10, unsigned char *out);
int QINROUND(QNUMDIG *d, int count, int keep);
int QINSHR(QNUMDIG *d, int count, int places);
int QINCMP(const unsigned char *a, const unsigned char *b, int count);

/* Values in a memory chain, freed with the chain. A zero length gives the
   shared NULL of the code (codes 0, 1, 2, 12, 16, 83, 99; any other is
   internal error 5). */
QVAL *QDAALOC(QMBCTX *ctx, QMEHEAP **chain, int dty, int len, const void *data, QMBENV env);
QVAL *QDAALCH(QMBCTX *ctx, QMEHEAP **chain, int dty, int len, const void *data, QMBENV env);
QVAL *QDACOPY(QMBCTX *ctx, QMEHEAP **chain, const QVAL *v, QMBENV env);
int QCVCMP(QMBCTX *ctx, const QVAL *a, const QVAL *b, QCVCONV conv, QMBENV env);
/* One line describing the value into buf (room for 128 bytes) and/or
   written with a line end to the stream. */
int QDADUMP(const QVAL *v, char *buf, FILE *stream);

#ifdef __cplusplus
}
#endif

#endif
