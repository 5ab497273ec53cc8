/* Numbered error messages raised through the context's handler, the
   client-layer error texts, and the trace dumps of request blocks. */
#ifndef QM_QERR_H
#define QM_QERR_H

#include <stdio.h>

#include "qm/qctx.h"
#include "qm/qdb.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Built-in message numbers. */
#define QER_NOMEM 1
#define QER_FILE 2
#define QER_OPEN 3
#define QER_DISPLAY 4
#define QER_INTERNAL 5
#define QER_OPERANDS 6
#define QER_FUNCPARM 7
#define QER_DIVZERO 8
#define QER_DECODE 9
#define QER_BADDATA 10
#define QER_BADFORMAT 11
#define QER_SQRTNEG 12
#define QER_VM 13
#define QER_DB 14
#define QER_ERROR 15
#define QER_LIST 16
#define QER_NBUILTIN 16

/* Each composes the message in the context, stores the number and calls
   the handler; none returns when the handler jumps (QMBTRAP does). */
void QERR0(QMBCTX *ctx, int num, QMBENV env);
void QERR1(QMBCTX *ctx, int num, const char *t1, QMBENV env);
void QERR1L(QMBCTX *ctx, int num, int l1, const char *t1, QMBENV env);
void QERR2(QMBCTX *ctx, int num, const char *t1, const char *t2, QMBENV env);
void QERR2L(QMBCTX *ctx, int num, int l1, const char *t1, int l2, const char *t2, QMBENV env);
void QERRI(QMBCTX *ctx, int num, int count, int i1, int i2, int i3, QMBENV env);
void QERRIS(QMBCTX *ctx, int num, int i1, const char *t2, QMBENV env);

/* Loads message num into ctx->msg; returns its length. */
int QERMSG(QMBCTX *ctx, int num, QMBENV env);
/* Replaces $1 ... $9 of ctx->msg by the count parameters. */
void QERSUB(QMBCTX *ctx, int count, const char *const *texts, const int *lens);

/* Client-layer texts 0 to 41 (QECQDBDA); 42 or more gives text 0. */
#define QEC_NTEXTS 42
extern const char *const QECQDBDA[QEC_NTEXTS];
const char *QECQDB(int num);
/* Formats format (with one text and one integer argument, in the order the
   format uses them) into MBP; RET 2, DEC -1; returns MSL. */
int QDBERR(QDB *q, const char *format, const char *text, int num);

/* parts: 1 send, 2 receive, 4 misc. Returns fflush's result. */
int QDBDUMP(const QDB *q, FILE *out, int parts);
void QDBDUMT(const void *text, int len, FILE *out);
void print_hex(const void *bytes, int len, FILE *out);

#ifdef __cplusplus
}
#endif

#endif
