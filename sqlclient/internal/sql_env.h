// The embedded-SQL environment: ten connection slots, the current
// connection and transaction handle, and the connection and transaction
// operations its zm_ workers forward to.
#ifndef VXSQL_INTERNAL_SQL_ENV_H
#define VXSQL_INTERNAL_SQL_ENV_H

#include <stdint.h>

#include "sqlclient/internal/db_handle.h"
#include "sqlclient/internal/msg_log.h"
#include "vxsql/sqlenv.h"

class sql_env_t {
 public:
  static constexpr int kSlots = 10;
  sql_env_t();
  ~sql_env_t();
  sql_env_t(const sql_env_t &) = delete;
  sql_env_t &operator=(const sql_env_t &) = delete;

  db_zm_hdl_t *connect(const char *database, const char *connection_name, const char *user, const char *password,
                       const char *options, sqlca_t *ca);
  db_zm_hdl_t *attach(const char *database, const char *user, const char *password, const char *options,
                      int compat, sqlca_t *ca);
  db_zm_hdl_t *iattach(const char *database, const char *user, const char *password, const char *options,
                       int remote_kind, const attach_info_t *info, sqlca_t *ca);
  void detach(db_zm_hdl_t *db, sqlca_t *ca);
  void disconnect(int kind, const char *name, sqlca_t *ca);
  void setconnection(const char *name, sqlca_t *ca);
  void set_curdbhdl(db_zm_hdl_t *db, sqlca_t *ca);
  db_zm_hdl_t *get_curdbhdl() const { return current; }
  int conn_to_dflt_if_any(sqlca_t *ca);
  void chk_connection(sqlca_t *ca);
  int validate_dbhdl(const db_hdl_t *p) const;
  void get_dbhdl_list(db_hdl_t **out, int *count, sqlca_t *ca);
  int no_conns() const;
  int adm_get_attachid(db_zm_hdl_t *db, const attach_info_t *info, int32_t *id);
  void set_sqlda_validation(int value, int force);
  static void disable_intr();
  static void enable_intr();
  db_zm_hdl_t *slot_of(const db_hdl_t *p) const;

  // Transactions.
  tm_hdl_t *get_curtmhdl();
  void set_curtmhdl(tm_hdl_t *tm, sqlca_t *ca);
  int tpe_tm_get_dflt_isolation();
  void tm_set_level(int level, sqlca_t *ca);
  int tm_get_level();
  void tm_begin_trans(int level, tm_hdl_t *tm, sqlca_t *ca);
  void tm_cbegin_trans(tm_hdl_t *tm, sqlca_t *ca);
  void tm_mark_abort(tm_hdl_t *tm, sqlca_t *ca);
  void tm_end_trans(tm_hdl_t *tm, sqlca_t *ca);
  int tpe_sqbegin_trans(tm_hdl_t *tm, sqlca_t *ca);
  int tpe_sqcommit_trans(tm_hdl_t *tm, sqlca_t *ca);
  int tpe_sqabort_trans(tm_hdl_t *tm, sqlca_t *ca);
  int tpe_sqmark_abort(tm_hdl_t *tm, sqlca_t *ca);

  // Statements and cursors: the request operations check the connection
  // and the record, keep the cursor state, and hand the request to the
  // connection's database handle. Each ends with the error check.
  void set_cursor(tm_hdl_t *tm, db_hdl_t *conn, sql_stmt_t **stmt, tpe_uuid__t *stmt_id, int flags, char *text,
                  sqlca_t *ca);
  void declare(tm_hdl_t *tm, db_hdl_t *conn, sql_stmt_t *st, sqlda *in, sqlca_t *ca);
  void prepare(tm_hdl_t *tm, db_hdl_t *conn, sql_stmt_t *st, sqlca_t *ca);
  void execute(tm_hdl_t *tm, db_hdl_t *conn, sql_stmt_t *st, sqlda *in, sqlca_t *ca);
  void executebatch(tm_hdl_t *tm, db_hdl_t *conn, sql_stmt_t *st, sqlda *in, sqlca_t *ca);
  void execdirect(tm_hdl_t *tm, db_hdl_t *conn, sql_stmt_t *st, sqlda *in, sqlca_t *ca);
  void select(tm_hdl_t *tm, db_hdl_t *conn, sql_stmt_t *st, sqlda *in, sqlda *out, sqlca_t *ca);
  void open(tm_hdl_t *tm, db_hdl_t *conn, sql_stmt_t *st, sqlda *in, sqlca_t *ca);
  void fetch(tm_hdl_t *tm, db_hdl_t *conn, sql_stmt_t *st, sqlda *out, sqlca_t *ca);
  void fetchrid(tm_hdl_t *tm, db_hdl_t *conn, sql_stmt_t *st, sqlda *in, sqlda *out, sqlca_t *ca);
  void close(tm_hdl_t *tm, db_hdl_t *conn, sql_stmt_t *st, sqlca_t *ca);
  void describe(tm_hdl_t *tm, db_hdl_t *conn, sql_stmt_t *st, sqlda *out, sqlca_t *ca);
  void describe_param(tm_hdl_t *tm, db_hdl_t *conn, sql_stmt_t *st, sqlda *out, sqlca_t *ca);
  void getdata(tm_hdl_t *tm, db_hdl_t *conn, sql_stmt_t *st, int kind, void *source, int length, int offset,
               void *destination, int *delivered, sqlca_t *ca);
  void putdata(tm_hdl_t *tm, db_hdl_t *conn, sql_stmt_t *st, int kind, void *source, int length, int offset,
               void *destination, sqlca_t *ca);
  // Named descriptors on the environment's own list (descriptors.cpp):
  // items and entry from `heap` when one is given.
  void allocdesc(const char *name, int n, vxsql::hm_hdl_t *heap, sqlca_t *ca);
  void deallocdesc(const char *name, sqlca_t *ca);
  sqlda *getsqldaptr(const char *name, sqlca_t *ca);
  // which: 26 tables, 27 columns, 28 statistics, 30 primary keys.
  void catalog(int which, tm_hdl_t *tm, db_hdl_t *conn, sql_stmt_t *st, const char *a, const char *b, sqlca_t *ca);
  void sqlforeignkeys(tm_hdl_t *tm, db_hdl_t *conn, sql_stmt_t *st, const char *a, const char *b, const char *c,
                      const char *d, sqlca_t *ca);

  db_zm_hdl_t *connections[kSlots] = {};
  db_zm_hdl_t *current = nullptr;
  char segment_name[72] = {};
  tm_hdl_t *current_tm = nullptr;
  unsigned char validate_sqlda = 0;
  int32_t isolation_state = 4;
  int32_t default_isolation = 1;
  int32_t transaction_active = 0;
  int32_t pid = 0;
  int32_t login_timeout = 15;
  unsigned char reset_end_mark = 0;
  int32_t db_case = 0;
  int32_t identifier_case = 0;
  unsigned char validate_env_set = 0;
  unsigned char validate_env_value = 0;
  int32_t use_tls = 0;
  const void *user_info = nullptr;
  int32_t user_info_length = 0;
  void *descriptors = nullptr;
  rds_env_t *rds_env = nullptr;
  vxsql::zm_sql_msg_buf_t *msg_buf = nullptr;

 private:
  // The transaction handle that current_tm holds when no connection owns
  // it (made by get_curtmhdl).
  tm_hdl_t *own_tm_ = nullptr;
};

namespace vxsql {
// Frees an environment's named descriptors (its `descriptors` member).
void free_descriptors(void *list);
}  // namespace vxsql

// The process environment of the tpe_ wrappers.
extern sql_env_t *esqlc_env;

#endif
