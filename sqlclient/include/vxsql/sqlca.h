/* The SQL communication area that every SQL operation fills: its result
 * code, message and diagnostics. Valid C; the members are in natural C
 * layout (checked in base/sqlca_layout.cpp). */
#ifndef VXSQL_SQLCA_H
#define VXSQL_SQLCA_H

#include <stdint.h>

#include "vxsql/sqlbase.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The cost of a statement: two doubles and two 32-bit words. */
typedef struct cost_val_t {
  double cost1;
  double cost2;
  int32_t cost3;
  int32_t cost4;
} cost_val_t;

struct sqlca {
  char sqlcaid[8];
  int32_t sqlcabc;
  int32_t sqlcode;              /* 0, 100 for no data, or a negative code */
  int16_t sqlerrml;             /* length of sqlerrmc */
  char sqlerrmc[512];           /* message, NUL-terminated */
  char sqlerrp[8];
  int32_t sqlerrd[8];
  char sqlwarn[8];              /* blank when clear */
  char sqlext[8];
  cost_val_t cost;
  int64_t reserved_l[2];
  int32_t reserved_i[2];
  int32_t diag_number;
  char diag_more;               /* 'Y' or 'N' */
  char command_function[128];
  char dynamic_function[128];
  int32_t condition_number;
  char sqlstate[6];             /* five characters and NUL */
  char class_origin[128];
  char subclass_origin[128];
  char server_name[128];
  char connection_name[128];
};

/* Puts an sqlca into its cleared state (the identifier, byte count and
 * reserved words are left as they are). */
VXSQL_API void tpe_sqlc_clear(struct sqlca *ca);

#ifdef __cplusplus
}
#endif

#endif
