/* The client's bind parameters, saved descriptions and value conversions
   between host variables and the middleware's value forms. */
#ifndef QMC_QDBCONV_H
#define QMC_QDBCONV_H

#include "qm/qdb.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A host variable's data-type code and length. */
typedef struct QDBHOSTD {
  unsigned short dty;
  unsigned short len;
} QDBHOSTD;

/* A parameter buffer: its used length, its size and the malloc'd bytes
   (the owner frees buf). */
typedef struct QDBPBUF {
  int used;
  int size;
  unsigned char *buf;
} QDBPBUF;

/* Appends the value (null flag: NULL) to the buffer and updates its
   descriptor entry: 0, 1 when the value can't be taken, 33 when the buffer
   can't grow. */
int QDBPARM(const QDBHOSTD *host, QDBPDESC *desc, QDBPBUF *pb, const void *value, int isnull);

/* Converts one value: 0 done, 1 truncated, -1 failed, 80 for the target
   80 with a numeric source. A target of code 3 is an area (char **) whose
   text the caller sizes for the value and its zero byte. */
int QDBCNVT(int scode, int slen, const void *src, int tcode, int room, void *out);

/* The description saved at the OPEN of the logical cursor, with its
   column count and length; null when the cursor is not open. The block
   owns it. */
const unsigned char *QDBDESC(QDB *q, int cursor, int *ncols, int *len);

/* The bytes before the first zero byte, at most max. */
int QUTNLEN(const char *text, int max);

/* The conversions' options: a day offset and the date mask. */
typedef struct ZLR_OPTS {
  int day_offset;
  char mask[68];
} ZLR_OPTS;
extern ZLR_OPTS zlr_opts;

#ifdef __cplusplus
}
#endif

#endif
