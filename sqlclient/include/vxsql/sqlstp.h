/* Stored-procedure transfer: the record that carries a stored routine's
 * definition from a server (dump) to a server (deploy), field by field or
 * as a raw image of its wire form. Valid C; layouts checked in
 * net/stpdump_records.cpp.
 *
 * A record owns a pooled heap; everything a dump brings (texts, body,
 * column list, image) comes from it and goes with vxsqlFreeProcInfo. The
 * two identifying texts given at creation stay the caller's until a dump
 * replaces them by heap copies. */
#ifndef VXSQL_SQLSTP_H
#define VXSQL_SQLSTP_H

#include <stdint.h>

#include "vxsql/sqlbase.h"
#include "vxsql/sqlda.h"
#include "vxsql/sqlwire.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One column of a routine (152 bytes). */
typedef struct px_proccol_t {
  int16_t pc_num;
  char pc_name[65];
  char pc_text[65];
  int32_t pc_code;
  int32_t pc_len;
  int16_t pc_small;
  unsigned char pc_flag;
  char *pc_extra;
} px_proccol_t;

/* Raw image mode of `options`; only the low 16 bits travel. */
#define PX_STP_RAW 65536

typedef struct px_stpdump_t {
  int32_t kind; /* 0 and 1: full column list and three flags; 2: two names, three characters, two flags */
  vxsql_heap_t *heap;
  char *ident1;
  char *ident2;
  px_proccol_t *cols;
  int32_t ncols;
  char *text_a;
  char *text_b;
  void *body;
  int32_t body_len;
  int32_t options;
  int32_t value;
  char text_c[65];
  char text_d[1024];
  unsigned char flag1, flag2, flag3;
  char *text_e;
  char *text_f;
  unsigned char char1, char2;
  unsigned char flag4, flag5;
  unsigned char char3;
  void *image;
  int32_t image_len;
} px_stpdump_t;

/* The record as it travels: a status (0 in requests, the server's result
 * in replies) and a phase (1 in requests; 0 in replies). */
typedef struct px_stpdump_wrap_t {
  int32_t status;
  int32_t phase;
  px_stpdump_t *rec;
} px_stpdump_wrap_t;

/* Records of the server side too: the reader allocates what the record
 * needs from the record's heap, and a reader that fails leaves the record
 * as it was (-1 with the handle's error word set). */
VXSQL_API int get_px_stpdump_size(const px_stpdump_wrap_t *wrap, char flag);
VXSQL_API int dsn_msh_px_stpdump(dnw_hdl_t *h, char *out, const px_stpdump_wrap_t *wrap, char flag);
VXSQL_API int dsn_umsh_px_stpdump(dnw_hdl_t *h, const char *in, px_stpdump_wrap_t *wrap, char flag);
/* A zero-filled record with its heap (null without memory); the free
 * takes the heap with it. */
VXSQL_API px_stpdump_t *alloc_px_stpdump_t(void);
VXSQL_API void free_px_stpdump_t(px_stpdump_t *rec);

#ifdef __cplusplus
}
#endif

#endif
