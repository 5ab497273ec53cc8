/* Named SQL descriptors (ALLOCATE, DEALLOCATE, GET and SET DESCRIPTOR)
 * and GET DIAGNOSTICS. Valid C.
 *
 * A named descriptor belongs to its environment until DEALLOCATE (or the
 * environment's end); the SQLDA zm_sqlgetsqldaptr returns stays the
 * descriptor's. The descriptor statements report into the caller's sqlca
 * with the statement's text in command_function and dynamic_function;
 * GET DIAGNOSTICS reports through its result and SQLSTATE output only. */
#ifndef VXSQL_SQLDESC_H
#define VXSQL_SQLDESC_H

#include <stdint.h>

#include "vxsql/sqlbase.h"
#include "vxsql/sqlca.h"
#include "vxsql/sqlda.h"
#include "vxsql/sqlenv.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The items of a GET or SET DESCRIPTOR: their codes (1 to 25, 0 for
 * COUNT's lone item), the value pointer of each, and per item 1 when its
 * value is a decimal text, 0 when it is in binary form. */
#define SQL_DESC_MAX_ITEMS 28
typedef struct item_lst {
  int32_t codes[SQL_DESC_MAX_ITEMS];
  void **values;
  unsigned char text_form[SQL_DESC_MAX_ITEMS];
} item_lst;

/* The item codes of a GET DIAGNOSTICS. */
typedef int32_t diag_kwd_t;

/* n items for a descriptor of that name (at most 63 characters are kept);
 * the entry and its items come from `heap` when it is not null (and go back
 * to it at DEALLOCATE), else from the general allocator. */
VXSQL_API void zm_sqlallocdesc(sql_env_t *env, const char *name, int n, vxsql_heap_t *heap, struct sqlca *ca);
VXSQL_API void tpe_sqlallocdesc(const char *name, int n, vxsql_heap_t *heap, struct sqlca *ca);
VXSQL_API void zm_sqldeallocdesc(sql_env_t *env, const char *name, struct sqlca *ca);
VXSQL_API void tpe_sqldeallocdesc(const char *name, struct sqlca *ca);
/* Null when no descriptor has that name. */
VXSQL_API struct sqlda *zm_sqlgetsqldaptr(sql_env_t *env, const char *name, struct sqlca *ca);
VXSQL_API struct sqlda *tpe_sqlgetsqldaptr(const char *name, struct sqlca *ca);
/* n counts the descriptor's items from 1; 0 is COUNT. */
VXSQL_API void zm_sqlgetdesc(sql_env_t *env, struct sqlda *area, int n, const item_lst *items, int count,
                             struct sqlca *ca);
VXSQL_API void tpe_sqlgetdesc(struct sqlda *area, int n, const item_lst *items, int count, struct sqlca *ca);
VXSQL_API void zm_sqlsetdesc(sql_env_t *env, struct sqlda *area, int n, const item_lst *items, int count,
                             struct sqlca *ca);
VXSQL_API void tpe_sqlsetdesc(struct sqlda *area, int n, const item_lst *items, int count, struct sqlca *ca);

/* GET DIAGNOSTICS of ca: `count` items of `kind` (0 statement, 1
 * condition) into the first items of `out`, whose value buffers hold the
 * texts (128 characters for names and origins, 512 for the message).
 * 0, -20135 ("m0m01" in sqlstate_out, 6 bytes) or -20024 ("0a000"). */
VXSQL_API int sql_getdiag(const struct sqlca *ca, const diag_kwd_t *codes, int count, int kind, char *sqlstate_out,
                          struct sqlda *out);
/* Without an environment: -20254 in ca, "m0m01" and -20135. */
VXSQL_API int zm_sqlgetdiag(sql_env_t *env, struct sqlca *ca, const diag_kwd_t *codes, int count, int kind,
                            char *sqlstate_out, struct sqlda *out);
VXSQL_API int tpe_sqlgetdiag(struct sqlca *ca, const diag_kwd_t *codes, int count, int kind, char *sqlstate_out,
                             struct sqlda *out);

/* The descriptor type code of an SQL type code (codes above 18 and below
 * 0 are returned as they are). */
VXSQL_API int dt_type_to_desc_type(int type);
/* One value of an SQL type from src to dst. */
VXSQL_API void copy_descriptor_data(void *dst, const void *src, int type);

#ifdef __cplusplus
}
#endif

#endif
