// The request handle of a database handle: opens the connection (server
// lookup, optional TLS, attach) and turns each SQL, transaction and
// administration operation into one request stub under a scratch heap.
#ifndef VXSQL_INTERNAL_RQ_HANDLE_H
#define VXSQL_INTERNAL_RQ_HANDLE_H

#include <stdint.h>

#include "sqlclient/internal/net.h"
#include "sqlclient/internal/stubs.h"

struct rds_env_t;

class cm_rq_bhdl_t {
 public:
  explicit cm_rq_bhdl_t(const char *connstr);
  cm_rq_bhdl_t(const cm_rq_bhdl_t &) = delete;
  cm_rq_bhdl_t &operator=(const cm_rq_bhdl_t &) = delete;
  virtual ~cm_rq_bhdl_t() = default;
  virtual int cm_rq_sqlexec(int16_t type, rds_env_t *env, tm_hdl_t *tm, const tpe_uuid__t *uuid, const char *name,
                            unsigned char flag, const char *text, sqlda *in, sqlda *out, void *data, sqlca_t *ca,
                            int32_t *status);
  virtual int cm_rq_tmexec(int16_t type, rds_env_t *env, tm_hdl_t *tm, sqlca_t *ca);
  virtual int cm_rq_admexec(int16_t type, rds_env_t *env, void *in, int in_len, void *out, int *out_len);
  virtual void cm_set_attachid(int32_t) {}
  virtual int cm_rq_cancel() { return 0; }
  const char *connstr() const { return connstr_; }

 protected:
  char connstr_[101];
};

// The shape of a request handle for transports other than the network
// handle: it keeps an attach identifier and adds a send, an await and a
// status-less SQL request; every operation it does not inherit only
// reports an internal error. No path of the library creates one.
class cm_rq_hdl_t : public cm_rq_bhdl_t {
 public:
  explicit cm_rq_hdl_t(const char *connstr) : cm_rq_bhdl_t(connstr) {}
  using cm_rq_bhdl_t::cm_rq_sqlexec;
  int cm_rq_tmexec(int16_t type, rds_env_t *env, tm_hdl_t *tm, sqlca_t *ca) override;
  int cm_rq_admexec(int16_t type, rds_env_t *env, void *in, int in_len, void *out, int *out_len) override;
  void cm_set_attachid(int32_t id) override { attachid_ = id; }
  // -20000 after the panic line.
  virtual int cm_send_rq(const void *request, int length);
  virtual int cm_await_rp(void *reply, int *length);
  // The SQL request without a status word: 0 after the panic line.
  virtual int cm_rq_sqlexec(int16_t type, rds_env_t *env, tm_hdl_t *tm, const tpe_uuid__t *uuid, const char *name,
                            unsigned char flag, const char *text, sqlda *in, sqlda *out, void *data, sqlca_t *ca);
  void cm_await_ack() {}
  int32_t attachid() const { return attachid_; }

 private:
  int32_t attachid_ = 0;
};

class cm_rq_nethdl_t : public cm_rq_bhdl_t {
 public:
  // `options` is a writable buffer of 512 characters: the process id is
  // appended to it.
  cm_rq_nethdl_t(const char *connstr, const char *user, const char *password, char *options, sqlca_t *ca,
                 int *error, int use_default_cert, const void *attach_data, int attach_len, int login_timeout);
  ~cm_rq_nethdl_t() override;
  int cm_rq_sqlexec(int16_t type, rds_env_t *env, tm_hdl_t *tm, const tpe_uuid__t *uuid, const char *name,
                    unsigned char flag, const char *text, sqlda *in, sqlda *out, void *data, sqlca_t *ca,
                    int32_t *status) override;
  int cm_rq_tmexec(int16_t type, rds_env_t *env, tm_hdl_t *tm, sqlca_t *ca) override;
  int cm_rq_admexec(int16_t type, rds_env_t *env, void *in, int in_len, void *out, int *out_len) override;
  void cm_set_attachid(int32_t id) override { attachid_ = id; }
  int cm_rq_cancel() override;
  dnw_nethdl_t *nethdl() const { return nh_; }
  int32_t attachid() const { return attachid_; }

 private:
  int32_t attachid_ = 0;
  dnw_nethdl_t *nh_ = nullptr;
};

// tpe_check_error: the SQL code, with the texts filled in when missing.
extern "C" VXSQL_API int tpe_check_error(sqlca_t *ca);

#endif
