// Database handles: the abstract operation set of one attached database
// (db_hdl_t, in the slot order the environment calls) and the remote
// handle db_zm_hdl_t, whose every operation is one request on its
// request handle.
#ifndef VXSQL_INTERNAL_DB_HANDLE_H
#define VXSQL_INTERNAL_DB_HANDLE_H

#include <stdint.h>

#include "sqlclient/internal/rq_handle.h"

// The statement record of the environment (members in this order): the
// caller owns it and its identifier and text; `in_sqlda` is made by
// declare and stays with the record; `out_sqlda` is freed at open and
// close. The database handle reads the identifier, the cursor name, the
// flags, the text, the saved input SQLDA and the fetch state.
struct sql_stmt_t {
  tpe_uuid__t *stmt_id;        // bytes 6-7 carry the query time-out
  unsigned char flags;         // bit 0: no text with requests; bit 1: no local end mark
  char *stmt_text;
  sqlda *in_sqlda;
  cost_val_t cost;
  char cursor_name[65];
  sqlda *out_sqlda;
  unsigned char for_update;
  int32_t positioned;
  int32_t rows;
  int32_t end_mark;            // 100 once the end has been seen
  unsigned char open_deferred;
  unsigned char first_fetch;
  unsigned char fetch_variant; // 1: the result has a long column
  int32_t fetch_status;
};

class db_hdl_t {
 public:
  db_hdl_t() = default;
  db_hdl_t(const db_hdl_t &) = delete;
  db_hdl_t &operator=(const db_hdl_t &) = delete;
  virtual ~db_hdl_t() = default;
  virtual void execute(tm_hdl_t *tm, sql_stmt_t *st, sqlda *in, sqlca_t *ca);
  virtual void executebatch(tm_hdl_t *tm, sql_stmt_t *st, sqlda *in, sqlca_t *ca);
  virtual void zm_select(tm_hdl_t *tm, sql_stmt_t *st, sqlda *in, sqlda *out, sqlca_t *ca);
  virtual void zm_open(tm_hdl_t *tm, sql_stmt_t *st, sqlda *in, sqlca_t *ca);
  virtual void getdata(tm_hdl_t *tm, sql_stmt_t *st, int kind, void *source, int length, int offset, void *dest,
                       int *delivered, sqlca_t *ca);
  virtual void fetch(tm_hdl_t *tm, sql_stmt_t *st, sqlda *out, sqlca_t *ca);
  virtual void fetchrid(tm_hdl_t *tm, sql_stmt_t *st, sqlda *in, sqlda *out, sqlca_t *ca);
  virtual void prepare(tm_hdl_t *tm, sql_stmt_t *st, sqlca_t *ca);
  virtual void describe(tm_hdl_t *tm, sql_stmt_t *st, sqlda *out, sqlca_t *ca);
  virtual void describe_param(tm_hdl_t *tm, sql_stmt_t *st, sqlda *out, sqlca_t *ca);
  virtual void execdirect(tm_hdl_t *tm, sql_stmt_t *st, sqlda *in, sqlca_t *ca);
  virtual void zm_close(tm_hdl_t *tm, sql_stmt_t *st, sqlca_t *ca);
  virtual void getinfo(int id, void *out, int out_len, int *returned, sqlca_t *ca);
  virtual void getfunctions(int id, int *supported, sqlca_t *ca);
  virtual void detach(sqlca_t *ca);
  virtual int tpe_sqbegin_trans(tm_hdl_t *tm, sqlca_t *ca);
  virtual int tpe_sqcommit_trans(tm_hdl_t *tm, sqlca_t *ca);
  virtual int tpe_sqabort_trans(tm_hdl_t *tm, sqlca_t *ca);
  virtual int tpe_sqmark_abort(tm_hdl_t *tm, sqlca_t *ca);
  virtual void px_poolcleanup(tm_hdl_t *tm, sqlca_t *ca);
  virtual void px_dump_stp(tm_hdl_t *tm, void *rec, sqlca_t *ca);
  virtual void px_deploy_stp(tm_hdl_t *tm, void *rec, sqlca_t *ca);
  virtual int tpe_tmsync(const char *name, int flag, sqlca_t *ca);
  virtual int tpe_tmabortall(const char *name, sqlca_t *ca);
  virtual void sqltables(tm_hdl_t *tm, sql_stmt_t *st, const char *a, const char *b, sqlca_t *ca);
  virtual void sqlcolumns(tm_hdl_t *tm, sql_stmt_t *st, const char *a, const char *b, sqlca_t *ca);
  virtual void sqlstatistics(tm_hdl_t *tm, sql_stmt_t *st, const char *a, const char *b, sqlca_t *ca);
  virtual void set_caps();
  virtual void sqlprimarykeys(tm_hdl_t *tm, sql_stmt_t *st, const char *a, const char *b, sqlca_t *ca);
  virtual void sqlforeignkeys(tm_hdl_t *tm, sql_stmt_t *st, const char *a, const char *b, const char *c,
                              const char *d, sqlca_t *ca);
  virtual int cancel(void *arg);
};

class db_zm_hdl_t : public db_hdl_t {
 public:
  db_zm_hdl_t(const char *connect_text, const char *user, const char *password, char *options, sqlca_t *ca, int *rc,
              rds_env_t **env_slot, int tls_default, const void *user_info, int user_info_length, int login_timeout);
  ~db_zm_hdl_t() override;
  void execute(tm_hdl_t *tm, sql_stmt_t *st, sqlda *in, sqlca_t *ca) override;
  void executebatch(tm_hdl_t *tm, sql_stmt_t *st, sqlda *in, sqlca_t *ca) override;
  void zm_select(tm_hdl_t *tm, sql_stmt_t *st, sqlda *in, sqlda *out, sqlca_t *ca) override;
  void zm_open(tm_hdl_t *tm, sql_stmt_t *st, sqlda *in, sqlca_t *ca) override;
  void getdata(tm_hdl_t *tm, sql_stmt_t *st, int kind, void *source, int length, int offset, void *dest,
               int *delivered, sqlca_t *ca) override;
  void fetch(tm_hdl_t *tm, sql_stmt_t *st, sqlda *out, sqlca_t *ca) override;
  void fetchrid(tm_hdl_t *tm, sql_stmt_t *st, sqlda *in, sqlda *out, sqlca_t *ca) override;
  void prepare(tm_hdl_t *tm, sql_stmt_t *st, sqlca_t *ca) override;
  void describe(tm_hdl_t *tm, sql_stmt_t *st, sqlda *out, sqlca_t *ca) override;
  void describe_param(tm_hdl_t *tm, sql_stmt_t *st, sqlda *out, sqlca_t *ca) override;
  void execdirect(tm_hdl_t *tm, sql_stmt_t *st, sqlda *in, sqlca_t *ca) override;
  void zm_close(tm_hdl_t *tm, sql_stmt_t *st, sqlca_t *ca) override;
  void getinfo(int id, void *out, int out_len, int *returned, sqlca_t *ca) override;
  void getfunctions(int id, int *supported, sqlca_t *ca) override;
  void detach(sqlca_t *ca) override;
  int tpe_sqbegin_trans(tm_hdl_t *tm, sqlca_t *ca) override;
  int tpe_sqcommit_trans(tm_hdl_t *tm, sqlca_t *ca) override;
  int tpe_sqabort_trans(tm_hdl_t *tm, sqlca_t *ca) override;
  int tpe_sqmark_abort(tm_hdl_t *tm, sqlca_t *ca) override;
  void px_poolcleanup(tm_hdl_t *tm, sqlca_t *ca) override;
  void px_dump_stp(tm_hdl_t *tm, void *rec, sqlca_t *ca) override;
  void px_deploy_stp(tm_hdl_t *tm, void *rec, sqlca_t *ca) override;
  int tpe_tmsync(const char *name, int flag, sqlca_t *ca) override;
  int tpe_tmabortall(const char *name, sqlca_t *ca) override;
  void sqltables(tm_hdl_t *tm, sql_stmt_t *st, const char *a, const char *b, sqlca_t *ca) override;
  void sqlcolumns(tm_hdl_t *tm, sql_stmt_t *st, const char *a, const char *b, sqlca_t *ca) override;
  void sqlstatistics(tm_hdl_t *tm, sql_stmt_t *st, const char *a, const char *b, sqlca_t *ca) override;
  void set_caps() override;
  void sqlprimarykeys(tm_hdl_t *tm, sql_stmt_t *st, const char *a, const char *b, sqlca_t *ca) override;
  void sqlforeignkeys(tm_hdl_t *tm, sql_stmt_t *st, const char *a, const char *b, const char *c, const char *d,
                      sqlca_t *ca) override;
  int cancel(void *arg) override;

  cm_rq_nethdl_t *rq() const { return rq_hdl; }

  rds_env_t *rds_env = nullptr;
  char dbname[104] = {};
  cm_rq_nethdl_t *rq_hdl = nullptr;
  int32_t attach_id = 0;
  int32_t remdb_kind = 0;
  tm_hdl_t *tmhdl = nullptr;
  char remdb_name[101] = {};
  char conn_name[101] = {};
  unsigned char conn_from_default = 0;
  int16_t attached = 0;
  int32_t info[8] = {};

 private:
  int request(int16_t kind, tm_hdl_t *tm, sql_stmt_t *st, const char *text, sqlda *in, sqlda *out, void *extra,
              sqlca_t *ca, int32_t *status, bool set_id = true);
  int tm_request(int16_t kind, tm_hdl_t *tm, sqlca_t *ca);
};

#endif
