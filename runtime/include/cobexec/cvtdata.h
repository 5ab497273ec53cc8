/* The numeric conversion as other programs carry it (the static library
 * cobxfd): the conversion settings CvtInfo, AconvertData and AconvertDataEC,
 * and the report of non-numeric data that the host supplies.
 *
 * Conventions: the items are described by ArgumentDescriptor (address,
 * size, type, digits, scale); a failed conversion leaves the destination as
 * it was. One thread. */
#ifndef COBEXEC_CVTDATA_H
#define COBEXEC_CVTDATA_H

#include <stdint.h>

#include "cobexec/export.h"
#include "cobexec/libcall.h" /* ArgumentDescriptor */

COBEXEC_BEGIN_DECLS

/* 24 bytes; one in every program record, one in every XFD record and the
 * built-in default. */
typedef struct CvtInfo {
  uint16_t flags;
  int16_t workLength;     /* positions of decDigits in use: 40 or 68 */
  uint8_t signOffset;     /* 25, 64 or 16 (flag 0x08) */
  uint8_t letterSign;     /* sign code of "A".."I": 11, or 13 */
  uint8_t decimalPoint;   /* "." or "," */
  uint8_t grouping;       /* the other one */
  unsigned char *signMap; /* NIS_MAP_SIZE bytes, or null; owned by the cache */
  int32_t encoding;       /* encoding kind of Unicode items */
} CvtInfo;

/* Converts the source item into the destination item. */
COBEXEC_API int AconvertData(ArgumentDescriptor *dest, ArgumentDescriptor *source,
                             int accept_period, const CvtInfo *cvt);
/* The same for Unicode items whose encodings are given. */
COBEXEC_API int AconvertDataEC(ArgumentDescriptor *dest, ArgumentDescriptor *source,
                               const CvtInfo *cvt, int dest_encoding, int source_encoding);

/* Called by the conversion for non-numeric data in a numeric item; the
 * library does not define it: every program that links the library
 * supplies its own (libcobexec's reports by WARNINGS, see numerr.h). The
 * operand is the conversion's work record; a host may ignore it. */
struct OperandRecord;
COBEXEC_API void Anum_err(struct OperandRecord *op);

COBEXEC_END_DECLS

#endif
