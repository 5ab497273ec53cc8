/* The SQL descriptor area: a list of values (a statement's parameters or a
 * result's columns) with their attributes and buffers, one or several rows
 * deep. Valid C. An area is one block: the header below, then its per-item
 * arrays, names and attribute texts; value and indicator buffers are
 * separate and owned by whoever laid them out. */
#ifndef VXSQL_SQLDA_H
#define VXSQL_SQLDA_H

#include <stdint.h>
#include <stdio.h>

#include "vxsql/sqlbase.h"
#include "vxsql/sqlca.h"

#ifdef __cplusplus
namespace vxsql {
class hm_hdl_t;
}
typedef vxsql::hm_hdl_t vxsql_heap_t;
extern "C" {
#else
/* A pooled heap of the library; opaque to C callers. */
typedef struct vxsql_heap_t vxsql_heap_t;
#endif

/* Largest buffer length of an item. */
#define SQLDA_MAX_BUFLEN 131002
/* Size of the attribute texts of a describe (64 characters and NUL). */
#define SQLDA_TEXTLEN 65

struct sqlda {
  int16_t sqln;          /* items allocated */
  int16_t sqld;          /* items in use */
  char **sqldata;        /* value buffer per item; row r at r * sqllen */
  int32_t *sqllen;       /* value length per item and row */
  int16_t *sqltype;      /* SQL type code */
  int32_t *sqlprecision;
  int16_t *sqlscale;
  int16_t *sqlnullable;
  int16_t **sqlind;      /* one 16-bit indicator per row: 0 present, -1 null */
  int16_t sqlnamelen;    /* size of each name buffer, 0 without names */
  char **sqlname;
  char **sqllabel;       /* second heading line; left null by the layout */
  int16_t sqlarrsz;      /* rows per item */
  int32_t *sqlbuflen;    /* at most SQLDA_MAX_BUFLEN */
  int32_t *sqlxlen;
  int16_t *sqlxattr1;
  int16_t *sqlxattr2;
  int16_t *sqlxattr3;
  char **sqlxname1;
  char **sqlxname2;
  int16_t sqlnalloc;     /* items whose buffers the area owns */
  char **sqlbasecol;
  char **sqlbasetab;
  int16_t *sqlsearchable;
  int16_t *sqlupdatable;
  int16_t *sqlparammode; /* 1 input, 2 input and output, 4 output */
  char **sqltable;
  int16_t *sqlxattr4;
};

/* Bytes of an area of n items with name buffers of namelen bytes. */
VXSQL_API int sqld_getnbytes(int n, int namelen);
/* Lays an area out in a zero-filled block of sqld_getnbytes(n, namelen). */
VXSQL_API void sqld_setup(struct sqlda *area, int n, int namelen);
/* A new, laid-out area; null when n <= 0, namelen < 0 or out of memory.
 * The caller frees it with sqld_free (the item buffers are not touched). */
VXSQL_API struct sqlda *sqld_alloc(int n, int namelen);
/* The same from a pooled heap (null: the C allocator); the block goes back
 * to that heap with the heap's item free. */
VXSQL_API struct sqlda *sqld_alloc_hm(int n, int namelen, vxsql_heap_t *heap);
VXSQL_API void sqld_free(struct sqlda *area);
/* Frees the value and indicator buffers of the owned items (sqlnalloc)
 * whose sqllen is non-zero. */
VXSQL_API void sqld_dealloc_buffers(struct sqlda *area);
/* 0 when usable (a null area is), -20066 or -20070. */
VXSQL_API int sqld_validate(const struct sqlda *area);
/* Host buffer length of a value; -20066 for an unknown type. */
VXSQL_API int tpe_data_gethostlen(int type, int length, int scale, int *hostlen);
/* Lays the value and indicator buffers of the used items out in `buffer`
 * of `size` bytes for as many rows as fit (at most 10): 0, -20066, or the
 * bytes needed when they do not fit (the area is then left as it was). */
VXSQL_API int tpe_setup_sqlda(struct sqlda *area, void *buffer, int size);
VXSQL_API int tpe_host_sqlda(struct sqlda *area, void *buffer, int size);
VXSQL_API int tpe_char_sqlda(struct sqlda *area, void *buffer, int size);
/* Printers; a null file is standard output. */
VXSQL_API int tpe_print_sqlda(const struct sqlda *area, int flag, FILE *file);
VXSQL_API int tpe_print_input_sqlda(const struct sqlda *area, int ignored, FILE *file);
VXSQL_API int tpe_print_output_sqlda(const struct sqlda *area, FILE *file);
VXSQL_API void tpe_print_sqlda_var(const struct sqlda *area, FILE *file, int item, int row);
VXSQL_API int tpe_print_sqlca(const char *statement, const struct sqlca *ca, FILE *file);

#ifdef __cplusplus
}
#endif

#endif
