/* The XDD readers' records as far as the COBOL value conversion uses them:
 * the column description FIELDINFO, and the release of a value that
 * ConvertValue made. */
#ifndef VEXEL_VXCBXDD_H
#define VEXEL_VXCBXDD_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One column of a COBOL record as the SQL side sees it. */
typedef struct tagFIELDINFO {
  uint16_t offset;  /* byte offset in the record */
  uint16_t size;    /* bytes */
  uint16_t type;    /* COBOL data kind */
  uint16_t dbtype;
  uint16_t digits;
  uint16_t scale;
  char *format;    /* date or time format mask */
  char *condition; /* record-type condition of a virtual column */
  unsigned char idx_type;
  unsigned char *defaul; /* default value bytes */
  int32_t deflen;
  char *falsebuf;
  char *truebuf;
  char *errorSQLValue;
  int32_t hidden;
  uint16_t doda_ftype; /* the SQL type and length the column becomes */
  uint16_t doda_flen;
  int32_t on_error;
  unsigned char on_sign;
  uint32_t jbase; /* Julian base of a date column */
  int32_t strenc;
  int32_t size_fld_idx;
  unsigned char forced_conv;
  char *null_indicator;
  int32_t null_ind_fldnum;
  uint16_t itemsize;
  uint16_t maxsize;
} FIELDINFO, *pFIELDINFO;

/* Frees a value returned by ConvertValue; null is accepted. Returns null. */
void *vxxmlPutConvertedValue(void *value);

#ifdef __cplusplus
}
#endif
#endif
