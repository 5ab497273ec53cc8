// The embedded-SQL environment: life cycle, connect, attach, detach,
// disconnect and the current connection; the zm_ workers and tpe_
// wrappers of these operations; the error routines every part uses.
#include "sqlclient/internal/sql_env.h"

#include <pthread.h>
#include <signal.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <new>
#include <string>

#include "sqlclient/internal/msg_log.h"
#include "sqlclient/internal/os_layer.h"

// Keeps a fixed table of server connections for each environment, together with a current
// connection and a current transaction handle. A connect passes through connect, attach and
// iattach: options and name are checked, a handle is built and put into a free slot, and only then
// is it made current, because set_curdbhdl refuses a handle outside the table. The zm_ workers act
// on the environment they are given. The tpe_ wrappers act on esqlc_env, which process_env creates
// on first use and check_esqlc deletes once no connection is attached. Results travel in the
// caller's sqlca.
sql_env_t *esqlc_env = nullptr;

namespace {

// Here and in set_code a null sqlca is accepted, so callers need not test for one.
void clear(sqlca_t *ca) {
  if (ca) tpe_sqlc_clear(ca);
}

void set_code(sqlca_t *ca, int code) {
  if (ca) ca->sqlcode = code;
}

// set_curdbhdl clears the sqlca; the connect-flags word survives it.
void keep_flags_set_current(sql_env_t *e, db_zm_hdl_t *db, sqlca_t *ca) {
  // Bit 0 of this word is read by connect after attach has returned, so it has to come through
  // both resets on the way.
  int32_t flags = ca ? ca->sqlerrd[6] : 0;
  e->set_curdbhdl(db, ca);
  if (ca) ca->sqlerrd[6] = flags;
}

// 16 characters, appended if the caller gave options; kLevels, 10 characters, is appended in
// either case. connect adds both to its length check.
const char kProduct[] = ":ZM_PRDCT=SQL_AC";
const char kLevels[] = ":LS=2:LS=1";

}  // namespace

sql_env_t::sql_env_t() {
  // The environment's messages go to standard output, registered under
  // the calling thread (server-threaded) or 0.
  auto *writer = new vxsql::tools_sql_msg_io_t;
  msg_buf = writer ? new vxsql::zm_sql_msg_buf_t(writer) : nullptr;
  if (!msg_buf) delete writer;
  if (msg_buf) vxsql::register_sql_msg_buf_hdls(msg_buf, vxsql::msg_buf_key());
  pid = static_cast<int32_t>(getpid());
  const char *v = getenv("ZM_VALIDATE_SQLDA");
  if (v) {
    validate_env_set = 1;
    // N or n switches validation off; any other text, even an empty one, switches it on.
    validate_env_value = strcmp(v, "N") == 0 || strcmp(v, "n") == 0 ? 0 : 1;
  }
}

// Frees the connections without the detach call that sql_env_t::detach makes first. Each
// transaction handle belongs to its connection's slot and is deleted with it.
sql_env_t::~sql_env_t() {
  for (auto &c : connections) {
    if (c) {
      delete c->tmhdl;
      delete c;
    }
    c = nullptr;
  }
  current = nullptr;
  delete own_tm_;
  vxsql::free_descriptors(descriptors);
  descriptors = nullptr;
  if (msg_buf) {
    // The registration is removed before the buffer is deleted; in the other order a lookup could
    // return a freed buffer.
    vxsql::release_sql_msg_buf(msg_buf);
    delete msg_buf;
  }
}

// Counts attached connections and not filled slots. check_esqlc relies on 0 meaning that the
// environment can go.
int sql_env_t::no_conns() const {
  int n = 0;
  for (auto *c : connections) n += c && c->attached == 1;
  return n;
}

// Turns a caller's handle into the table's own type by comparing addresses. Nothing is read
// through p, so a pointer that is not a connection simply gives null.
db_zm_hdl_t *sql_env_t::slot_of(const db_hdl_t *p) const {
  if (!p) return nullptr;
  for (auto *c : connections)
    if (c && c == p) return c;
  return nullptr;
}

int sql_env_t::validate_dbhdl(const db_hdl_t *p) const {
  if (!p) return 0;
  return p == current || slot_of(p) ? 1 : 0;
}

// Holds back four signals for the calling thread. The list must match the one in enable_intr, or a
// signal would stay blocked after an attach.
void sql_env_t::disable_intr() {
  sigset_t s;
  sigemptyset(&s);
  sigaddset(&s, SIGINT);
  sigaddset(&s, SIGQUIT);
  sigaddset(&s, SIGTERM);
  sigaddset(&s, SIGALRM);
  pthread_sigmask(SIG_BLOCK, &s, nullptr);
}

void sql_env_t::enable_intr() {
  sigset_t s;
  sigemptyset(&s);
  sigaddset(&s, SIGINT);
  sigaddset(&s, SIGQUIT);
  sigaddset(&s, SIGTERM);
  sigaddset(&s, SIGALRM);
  pthread_sigmask(SIG_UNBLOCK, &s, nullptr);
}

// Works out the database, the TLS choice and the connection name, then leaves the connection
// itself to attach. An empty database name means DB_NAME, and an empty connection name means the
// remote database's name, so two unnamed connects to demo clash with -20220.
db_zm_hdl_t *sql_env_t::connect(const char *database, const char *connection_name, const char *user,
                                const char *password, const char *options, sqlca_t *ca) {
  // The lengths are checked before the option text is composed, so that
  // nothing is written past its 512 characters.
  size_t olen = (options ? strlen(options) + strlen(kProduct) : 0) + strlen(kLevels);
  // Only noted here and reported further down, after the database name is settled; a call without
  // any database thus gets -20222 even if its options are too long.
  bool too_long = olen > 512 || (user && strlen(user) > 64) || (password && strlen(password) > 64);
  char opts[520] = {};
  if (!too_long) {
    if (options) {
      strcpy(opts, options);
      strcat(opts, kProduct);
    }
    strcat(opts, kLevels);
    // The user information comes in through the sqlca's own fields: a pointer in the first bytes
    // of sqlcaid and its length in sqlcabc. It has to be picked up before clear(ca) works on the
    // same structure.
    if (ca && strstr(opts, ":UI=")) {
      void *p = nullptr;
      memcpy(&p, ca->sqlcaid, sizeof p);
      user_info = p;
      user_info_length = ca->sqlcabc;
    }
  }
  clear(ca);
  bool from_default = false;
  if (!database || !*database) {
    database = getenv("DB_NAME");
    if (!database || !*database) {
      set_code(ca, -20222);
      tpe_check_error(ca);
      return nullptr;
    }
    from_default = true;
  }
  use_tls = 0;
  // The prefix selects TLS and is removed, so the later steps see the bare database text. The flag
  // is reset for each connect, so an earlier choice does not carry over.
  if (strncmp(database, "ssl:", 4) == 0) {
    use_tls = 1;
    database += 4;
  }
  char text[101];
  // Cut to 100 characters, the most that iattach accepts.
  snprintf(text, sizeof text, "%.100s", database);
  char remdb[80];
  tpe_get_remdb(text, remdb);
  if (too_long) {
    set_code(ca, -20088);
    tpe_check_error(ca);
    return nullptr;
  }
  char name[101];
  snprintf(name, sizeof name, "%.100s", connection_name && *connection_name ? connection_name : remdb);
  // Names are compared among attached connections. setconnection and disconnect take the first
  // match, so a duplicate could not be reached by name.
  for (auto *c : connections)
    if (c && c->attached == 1 && strcmp(c->conn_name, name) == 0) {
      set_code(ca, -20220);
      tpe_check_error(ca);
      return nullptr;
    }
  db_zm_hdl_t *db = attach(text, user, password, opts, 0, ca);
  if (!db) return nullptr;
  if (ca && (ca->sqlerrd[6] & 1)) reset_end_mark = 1;
  // Marks the connection that a null name in setconnection and kind 2 in disconnect refer to.
  db->conn_from_default = from_default ? 1 : 0;
  // Set after attach because iattach empties the name; a connection made by attach alone stays
  // unnamed.
  snprintf(db->conn_name, sizeof db->conn_name, "%s", name);
  return db;
}

// Accepts a compat of 0 and no other value. It makes the new connection current but gives it no
// name and no default mark.
db_zm_hdl_t *sql_env_t::attach(const char *database, const char *user, const char *password, const char *options,
                               int compat, sqlca_t *ca) {
  clear(ca);
  if (compat != 0) {
    set_code(ca, -20024);
    return nullptr;
  }
  int kind = tpe_get_remdb_type();
  if (kind != 1 && kind != 2 && kind != 4) {
    set_code(ca, -20109);
    return nullptr;
  }
  db_zm_hdl_t *db = iattach(database, user, password, options, kind, nullptr, ca);
  if (db) keep_flags_set_current(this, db, ca);
  return db;
}

db_zm_hdl_t *sql_env_t::iattach(const char *database, const char *user, const char *password, const char *options,
                                int remote_kind, const attach_info_t *info, sqlca_t *ca) {
  if (!database || strlen(database) > 100) {
    set_code(ca, -20219);
    return nullptr;
  }
  if (remote_kind != 0 && remote_kind != 1 && remote_kind != 4) {
    set_code(ca, -20109);
    return nullptr;
  }
  // The signals stay blocked while the handle is built and entered in the table. Unblock lifts
  // that on each return below, early ones included.
  disable_intr();
  struct Unblock {
    ~Unblock() { sql_env_t::enable_intr(); }
  } unblock;
  char remdb[80];
  tpe_get_remdb(database, remdb);
  int slot = -1;
  // Takes the lowest free slot, so slots of detached connections are used again.
  for (int i = 0; i < kSlots && slot < 0; i++)
    if (!connections[i]) slot = i;
  if (slot < 0) {
    set_code(ca, -20225);
    tpe_check_error(ca);
    return nullptr;
  }
  // The request handle appends to the option text: a writable copy of
  // 512 characters.
  char opts[600] = {};
  // 513 leaves room for 512 characters and the terminator; the rest of the 600 bytes is for what
  // the request handle appends.
  snprintf(opts, 513, "%s", options ? options : "");
  int rc = 0;
  sqlca_t scratch;
  // The handle gets a real sqlca even if the caller passed none.
  sqlca_t *c = ca ? ca : &scratch;
  auto *db = new db_zm_hdl_t(database, user, password, opts, c, &rc, &rds_env, use_tls, user_info,
                             user_info_length, login_timeout);
  if (!db) {
    set_code(ca, -20001);
    return nullptr;
  }
  // A constructor cannot return a code, so a failed connect comes back in rc. The handle is not in
  // the table yet, so deleting it is the whole clean-up.
  if (rc != 0) {
    set_code(ca, rc);
    tpe_check_error(ca);
    delete db;
    return nullptr;
  }
  // Has to come before keep_flags_set_current, which leads to set_curdbhdl and its table lookup.
  connections[slot] = db;
  db->rds_env = rds_env;
  db->attached = 1;
  current = db;
  if (ca) {
    // Read now, because the sqlca is cleared a few lines further on.
    identifier_case = ca->sqlerrd[0];
    db_case = ca->sqlerrd[1];
  }
  snprintf(db->dbname, sizeof db->dbname, "%s", database);
  db->conn_name[0] = 0;
  keep_flags_set_current(this, db, ca);
  db->tmhdl = zm_tm_alloc_handle();
  // The new connection's handle becomes the current one before tm_set_level below sets the default
  // isolation.
  set_curtmhdl(db->tmhdl, nullptr);
  {
    // A separate sqlca keeps the outcome of setting the level out of the caller's result.
    sqlca_t t;
    tpe_sqlc_clear(&t);
    tm_set_level(tpe_tm_get_dflt_isolation(), &t);
  }
  db->remdb_kind = remote_kind;
  snprintf(db->remdb_name, sizeof db->remdb_name, "%s", remdb);
  // For remote kind 0 the server must also supply an attach id. The request comes this late
  // because adm_get_attachid refuses to run without a current connection.
  if (remote_kind == 0) {
    int32_t id = 0;
    int r = adm_get_attachid(db, info, &id);
    if (r != 0) {
      set_code(ca, r);
      // Takes back what was set up above. The slot and both current pointers are cleared before
      // the objects are deleted, so that none of them is left pointing at freed memory.
      connections[slot] = nullptr;
      if (current == db) current = nullptr;
      if (current_tm == db->tmhdl) current_tm = nullptr;
      delete db->tmhdl;
      delete db;
      tpe_check_error(ca);
      return nullptr;
    }
    db->attach_id = id;
  }
  return db;
}

int sql_env_t::adm_get_attachid(db_zm_hdl_t *db, const attach_info_t *info, int32_t *id) {
  if (!current || !db || !db->rq()) return -20221;
  unsigned char body[548] = {};
  if (info) {
    // The three texts lie back to back: 316 + 65 = 381, 381 + 65 = 446, and 446 + 101 = 547,
    // within the 548 bytes. snprintf cuts longer texts and terminates them.
    snprintf(reinterpret_cast<char *>(body + 316), 65, "%s", info->user);
    snprintf(reinterpret_cast<char *>(body + 381), 65, "%s", info->name2);
    snprintf(reinterpret_cast<char *>(body + 446), 101, "%s", info->name3);
  }
  unsigned char reply[320] = {};
  int len = sizeof reply;
  int rc = db->rq()->cm_rq_admexec(SQLM_ADM_ATTACHID, rds_env, body, sizeof body, reply, &len);
  if (rc == 0) {
    // The id occupies bytes 316 to 319, so a shorter reply does not contain it.
    if (len < 320) return -20211;
    memcpy(id, reply + 316, 4);
  }
  return rc;
}

// Removes one connection for good. The handle is deleted and its slot freed even if the server
// side reports an error, so the caller must not use it again, whatever the code says.
void sql_env_t::detach(db_zm_hdl_t *db, sqlca_t *ca) {
  clear(ca);
  if (!db) {
    set_code(ca, -20053);
    return;
  }
  int slot = -1;
  for (int i = 0; i < kSlots; i++)
    if (connections[i] == db) slot = i;
  if (slot < 0 || db->attached != 1) {
    set_code(ca, -20221);
    return;
  }
  db->detach(ca);
  // Checked before the handle is deleted, since the comparison needs it.
  if (current_tm == db->tmhdl) current_tm = nullptr;
  delete db->tmhdl;
  db->tmhdl = nullptr;
  if (current == db) current = nullptr;
  delete db;
  connections[slot] = nullptr;
  tpe_check_error(ca);
}

// The kind selects the connection: 0 by name, 1 all of them, 2 the default one, 3 the current one,
// and any other value the first slot. Except for kind 1, another connection is then made current
// if there is one.
void sql_env_t::disconnect(int kind, const char *name, sqlca_t *ca) {
  clear(ca);
  db_zm_hdl_t *db = nullptr;
  switch (kind) {
    case 0:
      for (auto *c : connections)
        if (!db && c && c->attached == 1 && name && strcmp(c->conn_name, name) == 0) db = c;
      break;
    case 1:
      for (auto *c : connections) {
        if (!c || c->attached != 1) continue;
        // detach empties the slot during the loop. That does no harm, because c is a copy of the
        // pointer and is not used again.
        detach(c, ca);
        if (ca && ca->sqlcode != 0) {
          ca->sqlcode = -20064;
          break;
        }
      }
      current = nullptr;
      current_tm = nullptr;
      return;
    case 2:
      for (auto *c : connections)
        if (!db && c && c->attached == 1 && c->conn_from_default == 1) db = c;
      break;
    case 3:
      if (current && current->attached == 1) db = current;
      break;
    default: db = connections[0]; break;
  }
  if (!db) {
    set_code(ca, -20219);
    tpe_check_error(ca);
    return;
  }
  detach(db, ca);
  if (ca && ca->sqlcode != 0) {
    ca->sqlcode = -20064;
    return;
  }
  // Another connection becomes current: the default one, else the first
  // that can be set.
  sqlca_t t;
  // Uses its own sqlca, since having no default connection is no error of the disconnect.
  setconnection(nullptr, &t);
  if (t.sqlcode == 0) {
    clear(ca);
    return;
  }
  for (auto *c : connections) {
    if (!c || c->attached != 1) continue;
    setconnection(c->conn_name, &t);
    if (t.sqlcode == 0) break;
  }
  // The disconnect has succeeded by now, even if no connection is left to become current.
  clear(ca);
}

// Selects an attached connection by name, or the default one for a null name. Connection,
// transaction handle and rds_env are switched together, so that later calls don't mix two
// connections. If nothing matches, the current one stays.
void sql_env_t::setconnection(const char *name, sqlca_t *ca) {
  clear(ca);
  db_zm_hdl_t *db = nullptr;
  for (auto *c : connections) {
    if (db || !c || c->attached != 1) continue;
    if (name ? strcmp(c->conn_name, name) == 0 : c->conn_from_default == 1) db = c;
  }
  if (!db) {
    set_code(ca, -20219);
    tpe_check_error(ca);
    return;
  }
  set_curdbhdl(db, ca);
  set_curtmhdl(db->tmhdl, ca);
  if (db->rds_env) rds_env = db->rds_env;
  if (ca && ca->sqlcode != 0) ca->sqlcode = -20064;
}

void sql_env_t::set_curdbhdl(db_zm_hdl_t *db, sqlca_t *ca) {
  // A null handle fails this lookup as well and ends in the panic call.
  if (slot_of(db)) {
    current = db;
    clear(ca);
    return;
  }
  vxsql::panic(22, "sql_env_t::set_curdbhdl", "Setting to invalid dbhdl");
  set_code(ca, -20000);
}

int sql_env_t::conn_to_dflt_if_any(sqlca_t *ca) {
  clear(ca);
  for (auto *c : connections)
    if (c && c->attached == 1 && c->conn_from_default == 1) {
      setconnection(nullptr, ca);
      return 1;
    }
  return 0;
}

void sql_env_t::chk_connection(sqlca_t *ca) {
  // With a current connection the sqlca is left as it is.
  if (current) return;
  if (tpe_conn_to_dflt_if_any(ca) == 0) {
    set_code(ca, -20221);
    tpe_check_error(ca);
  }
}

void sql_env_t::get_dbhdl_list(db_hdl_t **out, int *count, sqlca_t *ca) {
  clear(ca);
  int n = 0;
  for (auto *c : connections)
    if (c && c->attached == 1) {
      // The array must have room for as many entries as there are attached connections. A null out
      // is allowed and gives the count alone.
      if (out) out[n] = c;
      n++;
    }
  if (count) *count = n;
}

void sql_env_t::set_sqlda_validation(int value, int force) {
  // The setting from ZM_VALIDATE_SQLDA outranks the caller's value unless force is 1. With N in
  // the variable, a call with value 1 and force 0 leaves validation off.
  validate_sqlda = static_cast<unsigned char>(force == 1 || !validate_env_set ? value : validate_env_value);
}

// ---------------------------------------------------------------------
// Workers and wrappers

namespace {

bool no_env(sql_env_t *env, sqlca_t *ca) {
  if (env) return false;
  set_code(ca, -20254);
  return true;
}

// Wrappers that go through here create the environment as a side effect. Detach, disconnect,
// cancel and the validation setting test esqlc_env instead, so they don't create one just to find
// it empty.
sql_env_t *process_env() {
  if (!esqlc_env) esqlc_env = new sql_env_t;
  return esqlc_env;
}

db_zm_hdl_t *as_db(sql_env_t *env, db_hdl_t *p) { return env ? env->slot_of(p) : nullptr; }

}  // namespace

extern "C" {

int zm_alloc_sqlenv(sql_env_t **env) {
  if (!env) return -20254;
  *env = new sql_env_t;
  return *env ? 0 : -20001;
}

void zm_free_sqlenv(sql_env_t *env) { delete env; }

// Returns 1 if it deleted the process environment, and 0 if there was none or a connection is
// still attached.
int check_esqlc(void) {
  if (esqlc_env && esqlc_env->no_conns() == 0) {
    delete esqlc_env;
    esqlc_env = nullptr;
    return 1;
  }
  return 0;
}

db_hdl_t *zm_sqlconnect(sql_env_t *env, const char *database, const char *connection_name, const char *user,
                        const char *password, const char *options, sqlca_t *ca) {
  if (no_env(env, ca)) return nullptr;
  return env->connect(database, connection_name, user, password, options, ca);
}
db_hdl_t *tpe_sqlconnect(const char *database, const char *connection_name, const char *user, const char *password,
                         const char *options, sqlca_t *ca) {
  return zm_sqlconnect(process_env(), database, connection_name, user, password, options, ca);
}

db_hdl_t *zm_sqlattach(sql_env_t *env, const char *database, const char *user, const char *password,
                       const char *options, int compat, sqlca_t *ca) {
  if (no_env(env, ca)) return nullptr;
  return env->attach(database, user, password, options, compat, ca);
}
db_hdl_t *tpe_sqlattach(const char *database, const char *user, const char *password, const char *options,
                        int compat, sqlca_t *ca) {
  return zm_sqlattach(process_env(), database, user, password, options, compat, ca);
}

db_hdl_t *zm_sql_iattach(sql_env_t *env, const char *database, const char *user, const char *password,
                         const char *options, int remote_kind, const attach_info_t *info, sqlca_t *ca) {
  if (no_env(env, ca)) return nullptr;
  return env->iattach(database, user, password, options, remote_kind, info, ca);
}
db_hdl_t *tpe_sql_iattach(const char *database, const char *user, const char *password, const char *options,
                          int remote_kind, const attach_info_t *info, sqlca_t *ca) {
  return zm_sql_iattach(process_env(), database, user, password, options, remote_kind, info, ca);
}

void zm_sqldetach(sql_env_t *env, db_hdl_t *db, sqlca_t *ca) {
  if (no_env(env, ca)) return;
  if (!db) {
    clear(ca);
    set_code(ca, -20053);
    return;
  }
  // Looked up in the given environment, so a handle from another one gets -20221 and is not
  // touched.
  db_zm_hdl_t *d = as_db(env, db);
  if (!d) {
    clear(ca);
    set_code(ca, -20221);
    return;
  }
  env->detach(d, ca);
}
void tpe_sqldetach(db_hdl_t *db, sqlca_t *ca) {
  if (!esqlc_env) {
    set_code(ca, -20221);
    return;
  }
  zm_sqldetach(esqlc_env, db, ca);
}

void zm_sql_disconnect(sql_env_t *env, int kind, const char *name, sqlca_t *ca) {
  if (no_env(env, ca)) return;
  env->disconnect(kind, name, ca);
}
void tpe_sql_disconnect(int kind, const char *name, sqlca_t *ca) {
  if (!esqlc_env) {
    set_code(ca, -20221);
    return;
  }
  zm_sql_disconnect(esqlc_env, kind, name, ca);
}

void zm_sql_setconnection(sql_env_t *env, const char *name, sqlca_t *ca) {
  if (no_env(env, ca)) return;
  env->setconnection(name, ca);
}
void tpe_sql_setconnection(const char *name, sqlca_t *ca) { zm_sql_setconnection(process_env(), name, ca); }

void zm_set_curdbhdl(sql_env_t *env, db_hdl_t *db, sqlca_t *ca) {
  if (no_env(env, ca)) return;
  // The checks of set_curdbhdl are repeated here because a failed lookup leaves no handle to pass
  // on.
  db_zm_hdl_t *d = as_db(env, db);
  if (!d) {
    vxsql::panic(22, "sql_env_t::set_curdbhdl", "Setting to invalid dbhdl");
    set_code(ca, -20000);
    return;
  }
  env->set_curdbhdl(d, ca);
}
void tpe_set_curdbhdl(db_hdl_t *db, sqlca_t *ca) { zm_set_curdbhdl(process_env(), db, ca); }

db_hdl_t *zm_get_curdbhdl(sql_env_t *env) { return env ? env->get_curdbhdl() : nullptr; }
db_hdl_t *tpe_get_curdbhdl(void) { return zm_get_curdbhdl(process_env()); }

int zm_conn_to_dflt_if_any(sql_env_t *env, sqlca_t *ca) {
  if (no_env(env, ca)) return 0;
  return env->conn_to_dflt_if_any(ca);
}
int tpe_conn_to_dflt_if_any(sqlca_t *ca) { return zm_conn_to_dflt_if_any(process_env(), ca); }

void zm_sql_chk_connection(sql_env_t *env, sqlca_t *ca) {
  clear(ca);
  if (no_env(env, ca)) return;
  env->chk_connection(ca);
}
void tpe_sql_chk_connection(sqlca_t *ca) { zm_sql_chk_connection(process_env(), ca); }

int zm_validate_dbhdl(sql_env_t *env, db_hdl_t *db) { return env ? env->validate_dbhdl(db) : 0; }
int tpe_validate_dbhdl(db_hdl_t *db) { return zm_validate_dbhdl(process_env(), db); }

void zm_get_dbhdl_list(sql_env_t *env, db_hdl_t **out, int *count, sqlca_t *ca) {
  if (no_env(env, ca)) return;
  env->get_dbhdl_list(out, count, ca);
}
void tpe_get_dbhdl_list(db_hdl_t **out, int *count, sqlca_t *ca) { zm_get_dbhdl_list(process_env(), out, count, ca); }

void zm_get_connection_info(sql_env_t *env, db_hdl_t *db, char *server, char *name, int *is_default, sqlca_t *ca) {
  if (no_env(env, ca)) return;
  clear(ca);
  // The connection is checked against the process environment.
  db_zm_hdl_t *d = tpe_validate_dbhdl(db) ? esqlc_env->slot_of(db) : nullptr;
  if (!d) {
    set_code(ca, -20226);
    return;
  }
  // The caller's buffers for server and name need 101 bytes each; a null pointer skips that item.
  if (server) snprintf(server, 101, "%s", d->remdb_name);
  if (name) snprintf(name, 101, "%s", d->conn_name);
  if (is_default) *is_default = d->conn_from_default;
}
void tpe_get_connection_info(db_hdl_t *db, char *server, char *name, int *is_default, sqlca_t *ca) {
  zm_get_connection_info(process_env(), db, server, name, is_default, ca);
}

void zm_sqlgetinfo(sql_env_t *env, db_hdl_t *db, int id, void *out, int out_length, int *returned, sqlca_t *ca) {
  if (no_env(env, ca)) return;
  if (!db) {
    set_code(ca, -20053);
    return;
  }
  db->getinfo(id, out, out_length, returned, ca);
  tpe_check_error(ca);
}
void tpe_sqlgetinfo(db_hdl_t *db, int id, void *out, int out_length, int *returned, sqlca_t *ca) {
  zm_sqlgetinfo(process_env(), db, id, out, out_length, returned, ca);
}

void zm_sqlgetfunctions(sql_env_t *env, db_hdl_t *db, int id, int *supported, sqlca_t *ca) {
  if (no_env(env, ca)) return;
  if (!db) {
    set_code(ca, -20053);
    return;
  }
  db->getfunctions(id, supported, ca);
  tpe_check_error(ca);
}
void tpe_sqlgetfunctions(db_hdl_t *db, int id, int *supported, sqlca_t *ca) {
  zm_sqlgetfunctions(process_env(), db, id, supported, ca);
}

int zm_cancel(sql_env_t *env, db_hdl_t *db, void *arg) {
  // Without an environment there is nothing to cancel, which counts as success; a missing
  // connection does not.
  if (!env) return 0;
  if (!db) return -20055;
  return db->cancel(arg);
}
int tpe_cancel(db_hdl_t *db, void *arg) { return esqlc_env ? zm_cancel(esqlc_env, db, arg) : 0; }

void zm_set_login_timeout(sql_env_t *env, int seconds) {
  if (env) env->login_timeout = seconds;
}
int zm_get_db_case(sql_env_t *env) { return env ? env->db_case : 0; }
int zm_get_identifier_case(sql_env_t *env) { return env ? env->identifier_case : 1; }

void zm_set_sqlda_validation(sql_env_t *env, int value) {
  if (env) env->set_sqlda_validation(value, 0);
}
void tpe_set_sqlda_validation(int value, sqlca_t *ca) {
  if (!esqlc_env) {
    set_code(ca, -20221);
    return;
  }
  esqlc_env->set_sqlda_validation(value, 0);
}

void px_sqlpoolcleanup(sql_env_t *env, tm_hdl_t *tm, db_hdl_t *db, sqlca_t *ca) {
  if (no_env(env, ca)) return;
  if (!db) {
    set_code(ca, -20053);
    return;
  }
  clear(ca);
  env->chk_connection(ca);
  // The cleanup runs only if the sqlca is present and still 0 after the connection check. It goes
  // to the connection passed in, while the current one is just required to exist.
  if (ca && ca->sqlcode == 0) {
    if (!env->get_curdbhdl()) set_code(ca, -20221);
    else db->px_poolcleanup(tm, ca);
  }
  tpe_check_error(ca);
}

void zm_set_username(const char *) {}
void tpe_set_username(const char *) {}

int tpe_print_error(int code, const char *label, ...) {
  // 0 and 100 are returned without any output. The code comes back unchanged in all cases, so the
  // call can stand inside a return statement.
  if (code == 0 || code == 100) return code;
  char state[8] = {}, origin[130] = {}, text[520] = {};
  std::string line = "\n";
  if (label) {
    line += label;
    line += "\t";
  }
  char buf[64];
  if (err_get_mesg(code, 512, state, origin, text) == 0) {
    snprintf(buf, sizeof buf, "(%d): %.5s\n", code, state);
    line += buf;
    line += origin;
    line += "\n";
    line += text;
    line += "\n";
  } else {
    snprintf(buf, sizeof buf, "(%d)\n", code);
    line += buf;
  }
  tpe_errlog_mesg(0, "%s", line.c_str());
  return code;
}

// Finds the key's first occurrence anywhere in the text, then the next equals sign, and copies
// what follows its blanks and tabs. A missing key gives -20245; a missing equals sign or a value
// over the limit gives -20246.
int get_dboptions_attribute_value(const char *options, const char *key, int limit, char *out) {
  if (!options || !key) return -20245;
  const char *at = strstr(options, key);
  if (!at) return -20245;
  const char *eq = strchr(at, '=');
  if (!eq) return -20246;
  const char *v = eq + 1;
  while (*v == ' ' || *v == '\t') v++;
  const char *semi = strchr(v, ';');
  // The closing semicolon is copied and counted: from TERMINATING_CHAR_SIZE= 2;B=3 the result is
  // 2; with length 2.
  size_t n = semi ? static_cast<size_t>(semi - v) + 1 : strlen(v);
  if (limit < 0 || n > static_cast<size_t>(limit)) return -20246;
  // out needs limit + 1 bytes, because the terminator comes on top of the counted characters.
  memcpy(out, v, n);
  out[n] = 0;
  return 0;
}

}  // extern "C"
