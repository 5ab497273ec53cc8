// The request handle: connect (certificate choice, transport, attach) and
// the mapping of each request's outcome to an SQL code.
#include "sqlclient/internal/rq_handle.h"

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "sqlclient/internal/heap.h"
#include "sqlclient/internal/msg_log.h"

namespace {

const int kComm = 22;  // manager COMM

// A fresh pooled heap installed on the network handle for one request;
// every block taken from it is freed with it.
class ScratchHeap {
 public:
  explicit ScratchHeap(dnw_nethdl_t *h) : h_(h), saved_(h ? h->get_hmhdl() : nullptr), local_(1, vxsql::ALLOC_DEFAULT) {
    scratch_ = new (local_) hm_hdl_t(local_, vxsql::ALLOC_DEFAULT);
    if (h_ && scratch_) h_->set_hmhdl(scratch_);
  }
  ~ScratchHeap() {
    if (h_) h_->set_hmhdl(saved_);
    if (scratch_) {
      scratch_->hmh_hdl_free();
      delete scratch_;
    }
  }
  ScratchHeap(const ScratchHeap &) = delete;
  ScratchHeap &operator=(const ScratchHeap &) = delete;

 private:
  dnw_nethdl_t *h_;
  hm_hdl_t *saved_;
  hm_hdl_t local_;
  hm_hdl_t *scratch_ = nullptr;
};

}  // namespace

extern "C" int tpe_check_error(sqlca_t *ca) {
  if (!ca) return 0;
  int code = ca->sqlcode;
  if (code != 0 && code != 100 && ca->sqlerrmc[0] == 0) {
    char state[8] = {}, origin[130] = {}, text[520] = {};
    if (err_get_mesg(code, 512, state, origin, text) == 0) {
      memcpy(ca->sqlstate, state, sizeof ca->sqlstate - 1);
      ca->sqlstate[sizeof ca->sqlstate - 1] = 0;
      memcpy(ca->class_origin, origin, sizeof ca->class_origin - 1);
      ca->class_origin[sizeof ca->class_origin - 1] = 0;
      memcpy(ca->sqlerrmc, text, sizeof ca->sqlerrmc - 1);
      ca->sqlerrmc[sizeof ca->sqlerrmc - 1] = 0;
      ca->sqlerrml = static_cast<int16_t>(strlen(ca->sqlerrmc));
    }
  }
  return code;
}

cm_rq_bhdl_t::cm_rq_bhdl_t(const char *connstr) { snprintf(connstr_, sizeof connstr_, "%s", connstr ? connstr : ""); }

int cm_rq_bhdl_t::cm_rq_sqlexec(int16_t, rds_env_t *, tm_hdl_t *, const tpe_uuid__t *, const char *, unsigned char,
                                const char *, sqlda *, sqlda *, void *, sqlca_t *, int32_t *) {
  vxsql::log_panic_err(kComm, "bhdl_t::sql_exec", "1", -1);
  return -1;
}
int cm_rq_bhdl_t::cm_rq_tmexec(int16_t, rds_env_t *, tm_hdl_t *, sqlca_t *) {
  vxsql::log_panic_err(kComm, "bhdl_t::tm_exec", "1", -1);
  return -1;
}
int cm_rq_bhdl_t::cm_rq_admexec(int16_t, rds_env_t *, void *, int, void *, int *) {
  vxsql::log_panic_err(kComm, "bhdl_t::adm_exec", "1", -1);
  return -1;
}

int cm_rq_hdl_t::cm_rq_tmexec(int16_t, rds_env_t *, tm_hdl_t *, sqlca_t *) {
  vxsql::log_panic_err(kComm, "hdl_t::tm_exec", "1", -20000);
  return 0;
}
int cm_rq_hdl_t::cm_rq_admexec(int16_t, rds_env_t *, void *, int, void *, int *) {
  vxsql::log_panic_err(kComm, "hdl_t::adm_exec", "1", -20000);
  return 0;
}
int cm_rq_hdl_t::cm_send_rq(const void *, int) {
  vxsql::log_panic_err(kComm, "hdl_t::send_rq", "1", -20000);
  return -20000;
}
int cm_rq_hdl_t::cm_await_rp(void *, int *) {
  vxsql::log_panic_err(kComm, "hdl_t::await_rp", "1", -20000);
  return -20000;
}
int cm_rq_hdl_t::cm_rq_sqlexec(int16_t, rds_env_t *, tm_hdl_t *, const tpe_uuid__t *, const char *, unsigned char,
                               const char *, sqlda *, sqlda *, void *, sqlca_t *) {
  vxsql::log_panic_err(kComm, "hdl_t::sql_exec", "1", -20000);
  return 0;
}

cm_rq_nethdl_t::cm_rq_nethdl_t(const char *connstr, const char *user, const char *password, char *options,
                               sqlca_t *ca, int *error, int use_default_cert, const void *attach_data, int attach_len,
                               int login_timeout)
    : cm_rq_bhdl_t(connstr) {
  *error = 0;
  char db[80];
  tpe_get_remdb(connstr_, db);
  vxsql::hm_init(db);
  // The certificate file: none (no TLS), the default one, none to check
  // (an empty name) or the one given.
  char ssl[520];
  const char *cert = nullptr;
  if (!get_dboption(options, "SSL", ssl)) {
    if (use_default_cert) cert = "vxsrvr.pem";
  } else if (strcasecmp(ssl, "BASIC") == 0) {
    cert = "";
  } else if (ssl[0] == 0) {
    cert = "vxsrvr.pem";
  } else {
    if (ssl[1] == '*') ssl[1] = ':';
    cert = ssl;
  }
  int rc = dnw_nethdl_t::dsn_build_clthdl(connstr_, user, password, cert, &nh_, login_timeout);
  if (rc != 0) {
    nh_ = nullptr;
    *error = rc;
    if (ca) {
      tpe_sqlc_clear(ca);
      ca->sqlcode = rc;
      tpe_check_error(ca);
    }
    return;
  }
  int32_t status = 0;
  {
    ScratchHeap scratch(nh_);
    char pid[32];
    // The entry goes behind a separator even when the text before it
    // ends without one (the levels entry "LS=n").
    const size_t used = options ? strlen(options) : 0;
    snprintf(pid, sizeof pid, "%sPID=%d:", used && options[used - 1] != ':' ? ":" : "", static_cast<int>(getpid()));
    if (options && used + strlen(pid) < 512) strcat(options, pid);
    rem_attach_cs(nh_, db, user, password, options, ca, &status, attach_data, attach_len);
  }
  // Logged on: from here the process-wide time-out governs the receives.
  if (nh_->xp()) nh_->xp()->recv_wait = -1;
  if (nh_->error() != 0) {
    delete nh_;
    nh_ = nullptr;
    *error = -20054;
  } else if (status != 0) {
    delete nh_;
    nh_ = nullptr;
    *error = status;
  }
}

cm_rq_nethdl_t::~cm_rq_nethdl_t() { delete nh_; }

int cm_rq_nethdl_t::cm_rq_cancel() { return nh_ ? nh_->dsn_cancel() : 0; }

namespace {

int map_reply(int err, int32_t status, sqlca_t *ca) {
  int code;
  if (err == 0) {
    if (status == 0 || status == 1) return tpe_check_error(ca);
    code = status;
  } else if (err == DSN_ERR_INTR) {
    code = -30001;
  } else if (err == -1) {
    code = -20211;
  } else {
    code = err;
  }
  if (ca) {
    ca->sqlcode = code;
    tpe_check_error(ca);
  }
  return code;
}

}  // namespace

int cm_rq_nethdl_t::cm_rq_sqlexec(int16_t type, rds_env_t *, tm_hdl_t *tm, const tpe_uuid__t *uuid, const char *name,
                                  unsigned char flag, const char *text, sqlda *in, sqlda *out, void *extra, sqlca_t *ca,
                                  int32_t *status) {
  if (!nh_) return map_reply(DSN_ERR_NULL_HANDLE, 0, ca);
  int32_t st = 0;
  int err;
  bool word_out = false;
  {
    ScratchHeap scratch(nh_);
    nh_->set_error(0);
    tpe_uuid__t u = uuid ? *uuid : tpe_uuid__t{};
    tm_hdl_t t{};
    tm_hdl_t *tmp = tm ? tm : &t;
    switch (type) {
      case SQLM_DESCRIBE:
      case SQLM_DESCRIBE2: {
        sn_desc2_t d{0, 0, out};
        rem_sqldescribe2_cs(nh_, type, tmp, &u, name, flag, text, attachid_, &d, ca, &st);
        break;
      }
      case SQLM_DESCRIBE_PARAM:
      case SQLM_DESCRIBE_PARAM2: {
        sn_desc_t d{0, 0, out};
        rem_sqldescribe_param_cs(nh_, type, tmp, &u, flag, text, &d, ca, &st);
        break;
      }
      case SQLM_FETCH: {
        sn_fst_t f{0, 0, 0, out};
        rem_sqlfetch_cs(nh_, type, tmp, &u, name, flag, text, attachid_, &f, ca, &st);
        break;
      }
      case SQLM_SELECT:
      case SQLM_FETCHRID: {
        sn_fst_t f{0, 0, 0, out};
        rem_sqlselect_cs(nh_, type, tmp, &u, name, flag, text, attachid_, in, &f, ca, &st);
        break;
      }
      case SQLM_FETCH2: {
        sn_fst2_t f{0, 0, 0, out};
        rem_sqlfetch2_cs(nh_, type, tmp, &u, name, flag, text, attachid_, &f, ca, &st);
        break;
      }
      case SQLM_FETCH3:
      case SQLM_FETCH4: {
        sn_fst2_t f{0, 0, 0, out};
        int32_t word = status ? *status : 0;
        if (type == SQLM_FETCH3) rem_sqlfetch3_cs(nh_, type, tmp, &u, name, flag, &word, text, attachid_, &f, ca, &st);
        else rem_sqlfetch4_cs(nh_, type, tmp, &u, name, flag, &word, text, attachid_, &f, ca, &st);
        if (status) *status = word;
        word_out = true;
        break;
      }
      case SQLM_GETDATA:
      case SQLM_PUTDATA: {
        // The extra record is the caller's data item; the reply's piece
        // lands in it.
        auto *item = static_cast<sn_dataitem_t *>(extra);
        if (!item) {
          vxsql::log_panic_err(kComm, "cm_rq_nethdl_t::cm_rq_sqlexec", "no data item", -20000);
          nh_->set_error(-20000);
          break;
        }
        if (type == SQLM_GETDATA) {
          sn_getdata_t g{0, 0, item};
          rem_sqlgetdata_cs(nh_, type, tmp, &u, name, flag, text, &g, ca, &st);
        } else {
          sn_putdata_t p{0, 0, item};
          rem_sqlputdata_cs(nh_, type, tmp, &u, name, flag, text, &p, ca, &st);
        }
        break;
      }
      case SQLM_STPDUMP:
      case SQLM_STPDEPLOY: {
        // The extra record is the caller's procedure record, wrapped with
        // status 0 and phase 1.
        auto *rec = static_cast<px_stpdump_t *>(extra);
        if (!rec) {
          vxsql::log_panic_err(kComm, "cm_rq_nethdl_t::cm_rq_sqlexec", "no procedure record", -20000);
          nh_->set_error(-20000);
          break;
        }
        px_stpdump_wrap_t w{0, 1, rec};
        if (type == SQLM_STPDUMP) rem_px_stpdump_cs(nh_, tmp, &w, ca, &st);
        else rem_px_stpdeploy_cs(nh_, tmp, &w, ca, &st);
        break;
      }
      case SQLM_POOLCLOSE:
        rem_px_poolclose_cs(nh_, &st);
        break;
      default:
        // The newer execute first, with the parameters in its record; a
        // server that does not know it gets the older one.
        {
          sn_iosqlda_t io{};
          io.da = in;
          rem_sqlexec_11_cs(nh_, type, tmp, &u, name, flag, text, attachid_, &io, ca, &st);
          if (nh_->error() != DSN_ERR_NO_FUNC) break;
          nh_->set_error(0);
        }
        rem_sqlexec_cs(nh_, type, tmp, &u, name, flag, text, attachid_, in, ca, &st);
        break;
    }
    err = nh_->error();
  }
  // The later fetches hand back the caller's word instead.
  if (status && !word_out) *status = st;
  return map_reply(err, st, ca);
}

int cm_rq_nethdl_t::cm_rq_tmexec(int16_t type, rds_env_t *, tm_hdl_t *tm, sqlca_t *ca) {
  if (!nh_) return map_reply(DSN_ERR_NULL_HANDLE, 0, ca);
  int32_t st = 0;
  int err;
  {
    ScratchHeap scratch(nh_);
    nh_->set_error(0);
    rem_tmexec_cs(nh_, type, tm, ca, &st);
    err = nh_->error();
  }
  return map_reply(err, st, ca);
}

int cm_rq_nethdl_t::cm_rq_admexec(int16_t type, rds_env_t *, void *in, int in_len, void *out, int *out_len) {
  if (!nh_) return -20211;
  int32_t st = 0;
  int err;
  adm_info_t req{0, 0, in_len, in};
  adm_info_t rep{0, 1, out_len ? *out_len : 0, out};
  {
    ScratchHeap scratch(nh_);
    nh_->set_error(0);
    rem_admexec_cs(nh_, type, &rep, &st, &req);
    err = nh_->error();
  }
  if (err == DSN_ERR_INTR) return -30001;
  if (err != 0 || st != 0) return -20211;
  if (out_len) *out_len = rep.length;
  return 0;
}
