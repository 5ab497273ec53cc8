/* The embedded-SQL environment: connections to SQL servers and their
 * transactions. Valid C.
 *
 * Every zm_ worker takes the environment first and sets sqlcode -20254
 * in the caller's sqlca when it is null; its tpe_ twin runs the worker on
 * the process environment, which most of them make on first use. Errors
 * are SQL codes in the caller's sqlca (and returned where a call returns
 * an int). A connection returned here belongs to its environment. */
#ifndef VXSQL_SQLENV_H
#define VXSQL_SQLENV_H

#include <stdint.h>

#include "vxsql/sqlbase.h"
#include "vxsql/sqlca.h"
#include "vxsql/sqlrecords.h"

#ifdef __cplusplus
class sql_env_t;
class db_hdl_t;
struct sql_stmt_t;
extern "C" {
#else
typedef struct sql_env_t sql_env_t;
typedef struct db_hdl_t db_hdl_t;
/* A statement record: made by zm_set_cursor, kept by the caller, freed
 * by zm_release_cursor. */
typedef struct sql_stmt_t sql_stmt_t;
#endif

/* Three texts of an internal attach of remote kind 0. */
typedef struct attach_info_tag {
  char user[65];
  char name2[65];
  char name3[101];
} attach_info_t;

/* Environments: made by zm_alloc_sqlenv, freed by zm_free_sqlenv. */
VXSQL_API int zm_alloc_sqlenv(sql_env_t **env);
VXSQL_API void zm_free_sqlenv(sql_env_t *env);
/* Frees the process environment when none of its connections is attached
 * (1), else 0. */
VXSQL_API int check_esqlc(void);

/* Connections. The options text is of the form NAME=value:NAME=value. */
VXSQL_API db_hdl_t *zm_sqlconnect(sql_env_t *env, const char *database, const char *connection_name,
                                  const char *user, const char *password, const char *options, struct sqlca *ca);
VXSQL_API db_hdl_t *tpe_sqlconnect(const char *database, const char *connection_name, const char *user,
                                   const char *password, const char *options, struct sqlca *ca);
VXSQL_API db_hdl_t *zm_sqlattach(sql_env_t *env, const char *database, const char *user, const char *password,
                                 const char *options, int compat, struct sqlca *ca);
VXSQL_API db_hdl_t *tpe_sqlattach(const char *database, const char *user, const char *password,
                                  const char *options, int compat, struct sqlca *ca);
VXSQL_API db_hdl_t *zm_sql_iattach(sql_env_t *env, const char *database, const char *user, const char *password,
                                   const char *options, int remote_kind, const attach_info_t *info,
                                   struct sqlca *ca);
VXSQL_API db_hdl_t *tpe_sql_iattach(const char *database, const char *user, const char *password,
                                    const char *options, int remote_kind, const attach_info_t *info,
                                    struct sqlca *ca);
VXSQL_API void zm_sqldetach(sql_env_t *env, db_hdl_t *db, struct sqlca *ca);
VXSQL_API void tpe_sqldetach(db_hdl_t *db, struct sqlca *ca);
/* kind 0: by name, 1: all, 2: the default connection, 3: the current. */
VXSQL_API void zm_sql_disconnect(sql_env_t *env, int kind, const char *name, struct sqlca *ca);
VXSQL_API void tpe_sql_disconnect(int kind, const char *name, struct sqlca *ca);
VXSQL_API void zm_sql_setconnection(sql_env_t *env, const char *name, struct sqlca *ca);
VXSQL_API void tpe_sql_setconnection(const char *name, struct sqlca *ca);
VXSQL_API void zm_set_curdbhdl(sql_env_t *env, db_hdl_t *db, struct sqlca *ca);
VXSQL_API void tpe_set_curdbhdl(db_hdl_t *db, struct sqlca *ca);
VXSQL_API db_hdl_t *zm_get_curdbhdl(sql_env_t *env);
VXSQL_API db_hdl_t *tpe_get_curdbhdl(void);
VXSQL_API int zm_conn_to_dflt_if_any(sql_env_t *env, struct sqlca *ca);
VXSQL_API int tpe_conn_to_dflt_if_any(struct sqlca *ca);
VXSQL_API void zm_sql_chk_connection(sql_env_t *env, struct sqlca *ca);
VXSQL_API void tpe_sql_chk_connection(struct sqlca *ca);
VXSQL_API int zm_validate_dbhdl(sql_env_t *env, db_hdl_t *db);
VXSQL_API int tpe_validate_dbhdl(db_hdl_t *db);
VXSQL_API void zm_get_dbhdl_list(sql_env_t *env, db_hdl_t **out, int *count, struct sqlca *ca);
VXSQL_API void tpe_get_dbhdl_list(db_hdl_t **out, int *count, struct sqlca *ca);
/* server: 101 bytes, name: 101 bytes. */
VXSQL_API void zm_get_connection_info(sql_env_t *env, db_hdl_t *db, char *server, char *name, int *is_default,
                                      struct sqlca *ca);
VXSQL_API void tpe_get_connection_info(db_hdl_t *db, char *server, char *name, int *is_default, struct sqlca *ca);
VXSQL_API void zm_sqlgetinfo(sql_env_t *env, db_hdl_t *db, int id, void *out, int out_length, int *returned,
                             struct sqlca *ca);
VXSQL_API void tpe_sqlgetinfo(db_hdl_t *db, int id, void *out, int out_length, int *returned, struct sqlca *ca);
VXSQL_API void zm_sqlgetfunctions(sql_env_t *env, db_hdl_t *db, int id, int *supported, struct sqlca *ca);
VXSQL_API void tpe_sqlgetfunctions(db_hdl_t *db, int id, int *supported, struct sqlca *ca);
/* May be called from another thread than the connection's. */
VXSQL_API int zm_cancel(sql_env_t *env, db_hdl_t *db, void *arg);
VXSQL_API int tpe_cancel(db_hdl_t *db, void *arg);
VXSQL_API void zm_set_login_timeout(sql_env_t *env, int seconds);
VXSQL_API int zm_get_db_case(sql_env_t *env);
VXSQL_API int zm_get_identifier_case(sql_env_t *env);
VXSQL_API void zm_set_sqlda_validation(sql_env_t *env, int value);
VXSQL_API void tpe_set_sqlda_validation(int value, struct sqlca *ca);
VXSQL_API void px_sqlpoolcleanup(sql_env_t *env, tm_hdl_t *tm, db_hdl_t *db, struct sqlca *ca);
VXSQL_API void zm_set_username(const char *name);
VXSQL_API void tpe_set_username(const char *name);

/* The SQL code of ca, its texts filled in from the message tables when
 * they are missing. */
VXSQL_API int tpe_check_error(struct sqlca *ca);
/* Writes the code's texts to the error log (labelled); returns code. */
VXSQL_API int tpe_print_error(int code, const char *label, ...);
/* One value of KEY=value; entries: 0, -20245 or -20246. */
VXSQL_API int get_dboptions_attribute_value(const char *options, const char *key, int limit, char *out);

/* Transactions. */
VXSQL_API tm_hdl_t *zm_tm_alloc_handle(void);
VXSQL_API tm_hdl_t *tpe_tm_alloc_handle(void);
VXSQL_API void zm_tm_data_zero(tm_hdl_t *tm);
VXSQL_API int zm_tm_chk_hdl(tm_hdl_t *tm);
VXSQL_API int tpe_tm_chk_hdl(tm_hdl_t *tm);
/* A static buffer of 64 characters, shared by the process. */
VXSQL_API const char *zm_tm_get_user(const char *name);
VXSQL_API const char *tpe_tm_get_user(const char *name);
VXSQL_API tm_hdl_t *zm_get_curtmhdl(sql_env_t *env);
VXSQL_API tm_hdl_t *tpe_get_curtmhdl(void);
VXSQL_API void zm_set_curtmhdl(sql_env_t *env, tm_hdl_t *tm, struct sqlca *ca);
VXSQL_API void tpe_set_curtmhdl(tm_hdl_t *tm, struct sqlca *ca);
VXSQL_API void zm_tm_begin_trans(sql_env_t *env, int level, tm_hdl_t *tm, struct sqlca *ca);
VXSQL_API void tpe_tm_begin_trans(int level, tm_hdl_t *tm, struct sqlca *ca);
VXSQL_API void zm_tm_cbegin_trans(sql_env_t *env, tm_hdl_t *tm, struct sqlca *ca);
VXSQL_API void tpe_tm_cbegin_trans(tm_hdl_t *tm, struct sqlca *ca);
VXSQL_API void zm_tm_end_trans(sql_env_t *env, tm_hdl_t *tm, struct sqlca *ca);
VXSQL_API void tpe_tm_end_trans(tm_hdl_t *tm, struct sqlca *ca);
VXSQL_API void zm_tm_mark_abort(sql_env_t *env, tm_hdl_t *tm, struct sqlca *ca);
VXSQL_API void tpe_tm_mark_abort(tm_hdl_t *tm, struct sqlca *ca);
VXSQL_API void zm_tm_set_level(sql_env_t *env, int level, struct sqlca *ca);
VXSQL_API void tpe_tm_set_level(int level, struct sqlca *ca);
VXSQL_API int zm_tm_get_level(sql_env_t *env);
VXSQL_API int tpe_tm_get_level(void);

/* Statements and cursors. The record's identifier and text are the
 * caller's and must outlive it; zm_release_cursor frees the record (not
 * its saved input SQLDA). */
VXSQL_API void zm_set_cursor(sql_env_t *env, tm_hdl_t *tm, db_hdl_t *db, sql_stmt_t **stmt, tpe_uuid__t *stmt_id,
                             int flags, char *text, struct sqlca *ca);
VXSQL_API void tpe_set_cursor(tm_hdl_t *tm, db_hdl_t *db, sql_stmt_t **stmt, tpe_uuid__t *stmt_id, int flags,
                              char *text, struct sqlca *ca);
VXSQL_API void zm_release_cursor(sql_env_t *env, sql_stmt_t **stmt);
VXSQL_API void tpe_release_cursor(sql_stmt_t **stmt);
/* A null or empty name gives "Sys" and the time in seconds. */
VXSQL_API void zm_set_cursorname(sql_stmt_t *stmt, const char *name, struct sqlca *ca);
VXSQL_API void tpe_set_cursorname(sql_stmt_t *stmt, const char *name, struct sqlca *ca);
VXSQL_API void zm_set_open_deferred(sql_stmt_t *stmt, sql_env_t *env);
VXSQL_API void tpe_set_fetchflag(sql_stmt_t *stmt);
/* -1 without an identifier, else 0. */
VXSQL_API int zm_set_query_timeout(db_hdl_t *db, sql_stmt_t *stmt, int seconds);
VXSQL_API void zm_sqldeclare(sql_env_t *env, tm_hdl_t *tm, db_hdl_t *db, sql_stmt_t *stmt, struct sqlda *in,
                             struct sqlca *ca);
VXSQL_API void tpe_sqldeclare(tm_hdl_t *tm, db_hdl_t *db, sql_stmt_t *stmt, struct sqlda *in, struct sqlca *ca);
VXSQL_API void zm_sqlprepare(sql_env_t *env, tm_hdl_t *tm, db_hdl_t *db, sql_stmt_t *stmt, struct sqlca *ca);
VXSQL_API void tpe_sqlprepare(tm_hdl_t *tm, db_hdl_t *db, sql_stmt_t *stmt, struct sqlca *ca);
VXSQL_API void zm_sqlexecute(sql_env_t *env, tm_hdl_t *tm, db_hdl_t *db, sql_stmt_t *stmt, struct sqlda *in,
                             struct sqlca *ca);
VXSQL_API void tpe_sqlexecute(tm_hdl_t *tm, db_hdl_t *db, sql_stmt_t *stmt, struct sqlda *in, struct sqlca *ca);
VXSQL_API void zm_sqlexecutebatch(sql_env_t *env, tm_hdl_t *tm, db_hdl_t *db, sql_stmt_t *stmt, struct sqlda *in,
                                  struct sqlca *ca);
VXSQL_API void zm_sqlexecdirect(sql_env_t *env, tm_hdl_t *tm, db_hdl_t *db, sql_stmt_t *stmt, struct sqlda *in,
                                struct sqlca *ca);
VXSQL_API void tpe_sqlexedirect(tm_hdl_t *tm, db_hdl_t *db, sql_stmt_t *stmt, struct sqlda *in, struct sqlca *ca);
VXSQL_API void zm_sqlselect(sql_env_t *env, tm_hdl_t *tm, db_hdl_t *db, sql_stmt_t *stmt, struct sqlda *in,
                            struct sqlda *out, struct sqlca *ca);
VXSQL_API void tpe_sqlselect(tm_hdl_t *tm, db_hdl_t *db, sql_stmt_t *stmt, struct sqlda *in, struct sqlda *out,
                             struct sqlca *ca);
VXSQL_API void zm_sqlopen(sql_env_t *env, tm_hdl_t *tm, db_hdl_t *db, sql_stmt_t *stmt, struct sqlda *in,
                          struct sqlca *ca);
VXSQL_API void tpe_sqlopen(tm_hdl_t *tm, db_hdl_t *db, sql_stmt_t *stmt, struct sqlda *in, struct sqlca *ca);
VXSQL_API void zm_sqlfetch(sql_env_t *env, tm_hdl_t *tm, db_hdl_t *db, sql_stmt_t *stmt, struct sqlda *out,
                           struct sqlca *ca);
VXSQL_API void tpe_sqlfetch(tm_hdl_t *tm, db_hdl_t *db, sql_stmt_t *stmt, struct sqlda *out, struct sqlca *ca);
VXSQL_API void zm_sqlfetchrid(sql_env_t *env, tm_hdl_t *tm, db_hdl_t *db, sql_stmt_t *stmt, struct sqlda *in,
                              struct sqlda *out, struct sqlca *ca);
VXSQL_API void tpe_sqlfetchrid(tm_hdl_t *tm, db_hdl_t *db, sql_stmt_t *stmt, struct sqlda *in, struct sqlda *out,
                               struct sqlca *ca);
VXSQL_API void zm_sqlclose(sql_env_t *env, tm_hdl_t *tm, db_hdl_t *db, sql_stmt_t *stmt, struct sqlca *ca);
VXSQL_API void tpe_sqlclose(tm_hdl_t *tm, db_hdl_t *db, sql_stmt_t *stmt, struct sqlca *ca);
VXSQL_API void zm_sqldescribe(sql_env_t *env, tm_hdl_t *tm, db_hdl_t *db, sql_stmt_t *stmt, struct sqlda *out,
                              struct sqlca *ca);
VXSQL_API void tpe_sqldescribe(tm_hdl_t *tm, db_hdl_t *db, sql_stmt_t *stmt, struct sqlda *out, struct sqlca *ca);
VXSQL_API void zm_sqldescribe_param(sql_env_t *env, tm_hdl_t *tm, db_hdl_t *db, sql_stmt_t *stmt,
                                    struct sqlda *out, struct sqlca *ca);
VXSQL_API void tpe_sqldescribe_param(tm_hdl_t *tm, db_hdl_t *db, sql_stmt_t *stmt, struct sqlda *out,
                                     struct sqlca *ca);
VXSQL_API void zm_sqldescribe_input(sql_env_t *env, tm_hdl_t *tm, db_hdl_t *db, sql_stmt_t *stmt,
                                    struct sqlda *out, struct sqlca *ca);
VXSQL_API void tpe_sqldescribe_input(tm_hdl_t *tm, db_hdl_t *db, sql_stmt_t *stmt, struct sqlda *out,
                                     struct sqlca *ca);
/* One piece of a long value: `source` names it on the server, `destination`
 * takes (getdata) or gives (putdata) `length` bytes at `offset`; getdata's
 * `delivered` is what the value holds from the offset on, -1 for null. */
VXSQL_API void zm_sqlgetdata(sql_env_t *env, tm_hdl_t *tm, db_hdl_t *db, sql_stmt_t *stmt, int kind, void *source,
                             int length, int offset, void *destination, int *delivered, struct sqlca *ca);
VXSQL_API void tpe_sqlgetdata(tm_hdl_t *tm, db_hdl_t *db, sql_stmt_t *stmt, int kind, void *source, int length,
                              int offset, void *destination, int *delivered, struct sqlca *ca);
VXSQL_API void zm_sqlputdata(sql_env_t *env, tm_hdl_t *tm, db_hdl_t *db, sql_stmt_t *stmt, int kind, void *source,
                             int length, int offset, void *destination, struct sqlca *ca);
VXSQL_API void tpe_sqlputdata(tm_hdl_t *tm, db_hdl_t *db, sql_stmt_t *stmt, int kind, void *source, int length,
                              int offset, void *destination, struct sqlca *ca);
VXSQL_API void zm_sqltables(sql_env_t *env, tm_hdl_t *tm, db_hdl_t *db, sql_stmt_t *stmt, const char *a,
                            const char *b, struct sqlca *ca);
VXSQL_API void tpe_sqltables(tm_hdl_t *tm, db_hdl_t *db, sql_stmt_t *stmt, const char *a, const char *b,
                             struct sqlca *ca);
VXSQL_API void zm_sqlcolumns(sql_env_t *env, tm_hdl_t *tm, db_hdl_t *db, sql_stmt_t *stmt, const char *a,
                             const char *b, struct sqlca *ca);
VXSQL_API void tpe_sqlcolumns(tm_hdl_t *tm, db_hdl_t *db, sql_stmt_t *stmt, const char *a, const char *b,
                              struct sqlca *ca);
VXSQL_API void zm_sqlstatistics(sql_env_t *env, tm_hdl_t *tm, db_hdl_t *db, sql_stmt_t *stmt, const char *a,
                                const char *b, struct sqlca *ca);
VXSQL_API void tpe_sqlstatistics(tm_hdl_t *tm, db_hdl_t *db, sql_stmt_t *stmt, const char *a, const char *b,
                                 struct sqlca *ca);
VXSQL_API void zm_sqlprimarykeys(sql_env_t *env, tm_hdl_t *tm, db_hdl_t *db, sql_stmt_t *stmt, const char *a,
                                 const char *b, struct sqlca *ca);
VXSQL_API void tpe_sqlprimarykeys(tm_hdl_t *tm, db_hdl_t *db, sql_stmt_t *stmt, const char *a, const char *b,
                                  struct sqlca *ca);
VXSQL_API void zm_sqlforeignkeys(sql_env_t *env, tm_hdl_t *tm, db_hdl_t *db, sql_stmt_t *stmt, const char *a,
                                 const char *b, const char *c, const char *d, struct sqlca *ca);
VXSQL_API void tpe_sqlforeignkeys(tm_hdl_t *tm, db_hdl_t *db, sql_stmt_t *stmt, const char *a, const char *b,
                                  const char *c, const char *d, struct sqlca *ca);

/* The statement-owned SQLDA: the template's items with value buffers of
 * 10 rows (count is not used); 0 or -20001. FreeSQLDA frees the buffers
 * and the area. */
VXSQL_API int AllocSQLDA(struct sqlda **result, const struct sqlda *tmpl, int count);
VXSQL_API void FreeSQLDA(struct sqlda *area);
/* SQLDA filling for generated code: the arrays stay the caller's. */
VXSQL_API void zm_set_sqlda(struct sqlda *area, int n, int arrsz, int16_t *types, int32_t *lengths,
                            int32_t *buflens, char **data, int16_t **indicators, char **xnames1, char **xnames2);
VXSQL_API void tpe_set_sqlda(struct sqlda *area, int n, int arrsz, int16_t *types, int32_t *lengths,
                             int32_t *buflens, char **data, int16_t **indicators, char **xnames1, char **xnames2);
/* dst[i] = the i-th of the n pointer arguments. */
VXSQL_API void zm_set_ptrs(void **dst, int n, ...);
VXSQL_API void tpe_set_ptrs(void **dst, int n, ...);
/* Stores the 32-bit value through each of the n pointer arguments. */
VXSQL_API void tpe_set_arraysz(int value, int n, ...);
/* Rows of a fetch-ahead block. */
VXSQL_API int get_fetch_arrsz(int requested, int buffer_bytes, int row_bytes);

/* Stored-procedure dump and deploy through a connection (request kinds
 * 1002 and 1003); the record is the caller's (vxsql/sqlstp.h). */
struct px_stpdump_t;
VXSQL_API void px_sqldump_stp(sql_env_t *env, tm_hdl_t *tm, db_hdl_t *db, struct px_stpdump_t *info,
                              struct sqlca *ca);
VXSQL_API void px_sqldeploy_stp(sql_env_t *env, tm_hdl_t *tm, db_hdl_t *db, struct px_stpdump_t *info,
                                struct sqlca *ca);

/* Printing of a fetched result as text on `stream` (null: standard
 * output): the heading of column names, the rows of the last fetch (its
 * count in ca's sqlerrd[3]) and one value at a time, long values read
 * through the process environment in pieces of 1,024 bytes, and the
 * closing line ("C" returned, "D" deleted, "I" inserted, "S" selected,
 * "U" updated, with ca's rows affected). */
VXSQL_API int tpe_print_header(const struct sqlda *area, FILE *stream);
VXSQL_API int tpe_print_sqlda_data(const struct sqlda *area, db_hdl_t *db, tm_hdl_t *tm, sql_stmt_t *stmt,
                                   struct sqlca *ca, FILE *stream);
VXSQL_API int tpe_print_data(const void *value, int is_null, int type, db_hdl_t *db, tm_hdl_t *tm, sql_stmt_t *stmt,
                             struct sqlca *ca, FILE *stream);
VXSQL_API int tpe_print_footer(const char *kind, const struct sqlca *ca, FILE *stream);

#ifdef __cplusplus
}
#endif
#endif
