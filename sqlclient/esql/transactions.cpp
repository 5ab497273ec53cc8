// Transactions of the environment: the current transaction handle, the
// isolation levels with their configured default, begin, conditional
// begin, mark abort and end; and their workers and wrappers.
#include <stdio.h>
#include <string.h>

#include "sqlclient/internal/msg_log.h"
#include "sqlclient/internal/sql_env.h"

namespace {

// The begin-and-end calls start with a clean code and message.
void reset(sqlca_t *ca) {
  if (!ca) return;
  ca->sqlcode = 0;
  ca->sqlerrmc[0] = 0;
  ca->sqlerrml = 0;
}

void set_code(sqlca_t *ca, int code) {
  if (ca) ca->sqlcode = code;
}

// A zero uuid means that the handle carries no transaction; begin and conditional begin both
// decide by it.
bool uuid_zero(const tm_hdl_t *tm) {
  static const tpe_uuid__t zero{};
  return memcmp(&tm->uuid, &zero, sizeof zero) == 0;
}

// Bit in the handle's flags. Once set, tm_end_trans aborts instead of committing, until
// zm_tm_data_zero clears it.
const int kAbortMark = 1;

}  // namespace

// Prefers the connection's own handle and otherwise falls back to one owned by the environment,
// allocated once with the default isolation and then reused. current_tm is worked out anew on each
// call; without a connection the result is null.
tm_hdl_t *sql_env_t::get_curtmhdl() {
  if (!current) return nullptr;
  current_tm = current->tmhdl;
  if (!current_tm) {
    if (!own_tm_) {
      own_tm_ = zm_tm_alloc_handle();
      if (!own_tm_) {
        tpe_errlog_mesg(0, "%s", "get_curtmhdl - No memory");
        fflush(stdout);
        return nullptr;
      }
      own_tm_->isolation = static_cast<uint32_t>(tpe_tm_get_dflt_isolation());
    }
    current_tm = own_tm_;
  }
  return current_tm;
}

void sql_env_t::set_curtmhdl(tm_hdl_t *tm, sqlca_t *ca) {
  if (!tm) {
    set_code(ca, -1);
    return;
  }
  current_tm = tm;
  reset(ca);
}

// State 4 means that the configured default has not been read yet. A successful read is kept and
// moves the state to 5; a failed one answers 3 but leaves the state at 4, so the next call tries
// again.
int sql_env_t::tpe_tm_get_dflt_isolation() {
  if (isolation_state != 4) return default_isolation;
  int32_t v = 1;
  if (env_get_attr(nullptr, 17, 4, &v) != 0) {
    default_isolation = 3;
    return default_isolation;
  }
  default_isolation = v;
  isolation_state = 5;
  return default_isolation;
}

void sql_env_t::tm_set_level(int level, sqlca_t *ca) {
  reset(ca);
  // During a transaction the request is ignored, and the caller still sees code 0.
  if (transaction_active == 1) return;
  if (level < 0 || level > 3) {
    set_code(ca, -11111);
    return;
  }
  tm_hdl_t *tm = get_curtmhdl();
  if (!tm) {
    set_code(ca, -11109);
    return;
  }
  tm->isolation = static_cast<uint32_t>(level);
}

int sql_env_t::tm_get_level() {
  tm_hdl_t *tm = get_curtmhdl();
  return tm ? static_cast<int>(tm->isolation) : 0;
}

// A zero uuid starts a new transaction at the given level. With a uuid already set, the request
// goes to the server with the handle's own level and `level` is ignored, unless the handle is
// marked for abort, which gives -11104 without a request.
void sql_env_t::tm_begin_trans(int level, tm_hdl_t *tm, sqlca_t *ca) {
  reset(ca);
  if (!tm) {
    set_code(ca, -11109);
    return;
  }
  if (!uuid_zero(tm)) {
    if (tm->flags & kAbortMark) set_code(ca, -11104);
    else set_code(ca, tpe_sqbegin_trans(tm, ca));
    return;
  }
  zm_tm_data_zero(tm);
  tm->isolation = static_cast<uint32_t>(level);
  transaction_active = 1;
  int rc = tpe_sqbegin_trans(tm, ca);
  memset(&tm->part, 0, sizeof tm->part);
  set_code(ca, rc);
}

// A null handle or one already in a transaction is left alone with code 0, so this can be called
// before each statement.
void sql_env_t::tm_cbegin_trans(tm_hdl_t *tm, sqlca_t *ca) {
  reset(ca);
  if (tm && uuid_zero(tm)) tm_begin_trans(static_cast<int>(tm->isolation), tm, ca);
}

void sql_env_t::tm_mark_abort(tm_hdl_t *tm, sqlca_t *ca) {
  reset(ca);
  if (!tm) return;
  // Marked before the server is asked and kept whatever it answers, so a later tm_end_trans aborts
  // even if this request fails.
  tm->flags = static_cast<int16_t>(tm->flags | kAbortMark);
  set_code(ca, tpe_sqmark_abort(tm, ca));
  transaction_active = 0;
}

void sql_env_t::tm_end_trans(tm_hdl_t *tm, sqlca_t *ca) {
  reset(ca);
  if (!tm) return;
  int rc = (tm->flags & kAbortMark) ? tpe_sqabort_trans(tm, ca) : tpe_sqcommit_trans(tm, ca);
  // An abort the server reports as done counts as a finished end.
  if (rc == 0 || rc == 11199 || rc == -11104) {
    zm_tm_data_zero(tm);
    transaction_active = 0;
    rc = 0;
    if (ca) {
      ca->sqlerrmc[0] = 0;
      ca->sqlerrml = 0;
    }
  }
  set_code(ca, rc);
}

int sql_env_t::tpe_sqbegin_trans(tm_hdl_t *tm, sqlca_t *ca) {
  if (!current) return -20055;
  return current->tpe_sqbegin_trans(tm, ca);
}
int sql_env_t::tpe_sqcommit_trans(tm_hdl_t *tm, sqlca_t *ca) {
  if (!current) return -20055;
  return current->tpe_sqcommit_trans(tm, ca);
}
int sql_env_t::tpe_sqabort_trans(tm_hdl_t *tm, sqlca_t *ca) {
  if (!current) return -20055;
  return current->tpe_sqabort_trans(tm, ca);
}
int sql_env_t::tpe_sqmark_abort(tm_hdl_t *tm, sqlca_t *ca) {
  if (!current) return -20055;
  return current->tpe_sqmark_abort(tm, ca);
}

namespace {

// Created on first use and shared by the tpe_ wrappers that call this.
sql_env_t *process_env() {
  if (!esqlc_env) esqlc_env = new sql_env_t;
  return esqlc_env;
}

bool no_env(sql_env_t *env, sqlca_t *ca) {
  if (env) return false;
  set_code(ca, -20254);
  return true;
}

char g_user[65];

}  // namespace

extern "C" {

tm_hdl_t *zm_tm_alloc_handle(void) { return new tm_hdl_t{}; }
tm_hdl_t *tpe_tm_alloc_handle(void) { return zm_tm_alloc_handle(); }

// The isolation is left untouched, so a level set earlier survives the end of a transaction and
// tm_cbegin_trans can begin the next one with it.
void zm_tm_data_zero(tm_hdl_t *tm) {
  if (!tm) return;
  tm->flags = 0;
  memset(&tm->uuid, 0, sizeof tm->uuid);
  memset(&tm->part, 0, sizeof tm->part);
  tm->word3 = 0;
  memset(tm->area, 0, sizeof tm->area);
}

// A handle marked for abort is reported like a null one, with -11109.
int zm_tm_chk_hdl(tm_hdl_t *tm) { return !tm || (tm->flags & kAbortMark) ? -11109 : 0; }
int tpe_tm_chk_hdl(tm_hdl_t *tm) { return zm_tm_chk_hdl(tm); }

// The result lives in one shared buffer that the next call overwrites. Names are cut to 64
// characters, and null gives an empty string.
const char *zm_tm_get_user(const char *name) {
  snprintf(g_user, sizeof g_user, "%s", name ? name : "");
  return g_user;
}
const char *tpe_tm_get_user(const char *name) { return zm_tm_get_user(name); }

tm_hdl_t *zm_get_curtmhdl(sql_env_t *env) { return env ? env->get_curtmhdl() : nullptr; }
// Unlike the setter below, this does not create the process environment; without one it returns
// null.
tm_hdl_t *tpe_get_curtmhdl(void) { return esqlc_env ? esqlc_env->get_curtmhdl() : nullptr; }

void zm_set_curtmhdl(sql_env_t *env, tm_hdl_t *tm, sqlca_t *ca) {
  if (no_env(env, ca)) return;
  env->set_curtmhdl(tm, ca);
}
void tpe_set_curtmhdl(tm_hdl_t *tm, sqlca_t *ca) { zm_set_curtmhdl(process_env(), tm, ca); }

void zm_tm_begin_trans(sql_env_t *env, int level, tm_hdl_t *tm, sqlca_t *ca) {
  if (no_env(env, ca)) return;
  env->tm_begin_trans(level, tm, ca);
}
void tpe_tm_begin_trans(int level, tm_hdl_t *tm, sqlca_t *ca) { zm_tm_begin_trans(process_env(), level, tm, ca); }

void zm_tm_cbegin_trans(sql_env_t *env, tm_hdl_t *tm, sqlca_t *ca) {
  if (no_env(env, ca)) return;
  env->tm_cbegin_trans(tm, ca);
}
void tpe_tm_cbegin_trans(tm_hdl_t *tm, sqlca_t *ca) { zm_tm_cbegin_trans(process_env(), tm, ca); }

void zm_tm_end_trans(sql_env_t *env, tm_hdl_t *tm, sqlca_t *ca) {
  if (no_env(env, ca)) return;
  env->tm_end_trans(tm, ca);
}
void tpe_tm_end_trans(tm_hdl_t *tm, sqlca_t *ca) { zm_tm_end_trans(process_env(), tm, ca); }

void zm_tm_mark_abort(sql_env_t *env, tm_hdl_t *tm, sqlca_t *ca) {
  // A null handle gets the same code as a missing environment, whereas the tpe_ form returns
  // without touching ca.
  if (!env || !tm) {
    set_code(ca, -20254);
    return;
  }
  env->tm_mark_abort(tm, ca);
}
void tpe_tm_mark_abort(tm_hdl_t *tm, sqlca_t *ca) {
  if (!tm) return;
  zm_tm_mark_abort(process_env(), tm, ca);
}

void zm_tm_set_level(sql_env_t *env, int level, sqlca_t *ca) {
  if (no_env(env, ca)) return;
  env->tm_set_level(level, ca);
}
void tpe_tm_set_level(int level, sqlca_t *ca) {
  // Setting a level does not create the environment either and reports -20221, while
  // tpe_tm_get_level does create it and then returns 0, as there is no connection yet.
  if (!esqlc_env) {
    set_code(ca, -20221);
    return;
  }
  zm_tm_set_level(esqlc_env, level, ca);
}

int zm_tm_get_level(sql_env_t *env) { return env ? env->tm_get_level() : 0; }
int tpe_tm_get_level(void) { return zm_tm_get_level(process_env()); }

}  // extern "C"
