/* Decimal arithmetic on QNUMs and the conversions between QNUMs and
   integers, floats, text, packed and zoned decimal. Results go to a
   caller's buffer of at least QNUM_BUFLEN bytes; nothing allocates.
   Conversion flags: 0 exact, -1 a fraction dropped, 1 overflow. */
#ifndef QM_QNUM_H
#define QM_QNUM_H

#include "qm/qval.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The output may be one of the operands. */
int QINADD(const unsigned char *a, int la, const unsigned char *b, int lb, unsigned char *out);
int QINSUB(const unsigned char *a, int la, const unsigned char *b, int lb, unsigned char *out);
int QINMUL(const unsigned char *a, int la, const unsigned char *b, int lb, unsigned char *out);
int QINDIV(const unsigned char *a, int la, const unsigned char *b, int lb, unsigned char *out);
int QINSQRT(const unsigned char *a, int la, unsigned char *out);

int QCVI42N(int value, unsigned char *out);
int QCVI82N(long long value, unsigned char *out);
int QCVU82N(unsigned long long value, unsigned char *out);
int QCVN2I4(const unsigned char *num, int len, int *flag);
long long QCVN2I8(const unsigned char *num, int len, int *flag);
unsigned long long QCVN2U8(const unsigned char *num, int len, int *flag);
int QCVF42N(float value, unsigned char *out);
int QCVF82N(double value, unsigned char *out);
int QCVN2F4(const unsigned char *num, int len, float *out);
int QCVN2F8(const unsigned char *num, int len, double *out);
int QCVS2N(int len, const char *text, unsigned char *out);
/* No terminator; out holds room + 2 characters (the plain form with its
   sign and point) or 48 (the scientific form), whichever is more. */
int QCVN2S(const unsigned char *num, int len, char *out, int room, int scientific);
int QCVS2IB(const char *text, int len, int *value);
int QCVI42S(int value, char *out);
/* prsc: precision (digit count) in the low byte, scale in the high byte. */
int QCVN2PD(const unsigned char *num, int len, unsigned char *field, int prsc);
int QCVPD2N(const unsigned char *field, int prsc, unsigned char *out);
int QCVN2ZD(const unsigned char *num, int len, char *field, int prsc);
int QCVZD2N(const char *field, int prsc, unsigned char *out);

#ifdef __cplusplus
}
#endif

#endif
