// Handle allocation and freeing, the handle locks, the state checks of
// environments and connections, and the environment attributes.
#include "odbc/internal/handles.h"

#include <inttypes.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <new>

#include "odbc/internal/connstr.h"
#include "odbc/internal/desc.h"
#include "odbc/internal/stmt.h"
#include "odbc/internal/types.h"
#include "sqlclient/internal/heap.h"
#include "vxsql/sqlbase.h"

namespace vxodbc {

namespace {

pthread_mutex_t g_counts_lock = PTHREAD_MUTEX_INITIALIZER;
int g_live_envs = 0;
int g_driver_connects = 0;

// The lock of a record, named after the process and the record's address.
pthread_mutex_t *make_lock(const void *record, uint8_t *failed) {
  char name[64];
  // "ZEMORA%.4x%.8p": the address as the C library writes %.8p.
  snprintf(name, sizeof name, "ZEMORA%.4x0x%.8" PRIxPTR, static_cast<unsigned>(getpid()),
           reinterpret_cast<uintptr_t>(record));
  int status = 0;
  pthread_mutex_t *m = vxsql::os_acquire_mutex_handle(name, &status);
  if (!m || status != 0) *failed = 1;
  return m;
}

bool thread_safety_switched_off() {
  const char *v = vxsql::os_getenv("ZM_DISABLE_ODBC_THREAD_SAFETY");
  return v && (strcmp(v, "Y") == 0 || strcmp(v, "y") == 0);
}

template <typename T>
T *tagged(SQLHANDLE h, uint32_t tag) {
  T *p = static_cast<T *>(h);
  return p && p->tag == tag ? p : nullptr;
}

}  // namespace

odbc_env_t *as_env(SQLHANDLE h) { return tagged<odbc_env_t>(h, kEnvTag); }
odbc_dbc_t *as_dbc(SQLHANDLE h) { return tagged<odbc_dbc_t>(h, kDbcTag); }
odbc_stmt_t *as_stmt(SQLHANDLE h) { return tagged<odbc_stmt_t>(h, kStmtTag); }
odbc_desc_t *as_desc(SQLHANDLE h) { return tagged<odbc_desc_t>(h, kDescTag); }

int live_env_count() {
  pthread_mutex_lock(&g_counts_lock);
  const int n = g_live_envs;
  pthread_mutex_unlock(&g_counts_lock);
  return n;
}

int driver_connect_count() {
  pthread_mutex_lock(&g_counts_lock);
  const int n = g_driver_connects;
  pthread_mutex_unlock(&g_counts_lock);
  return n;
}

void driver_connect_count_add(int delta) {
  pthread_mutex_lock(&g_counts_lock);
  if (delta > 0 || g_driver_connects > 0) g_driver_connects += delta;
  pthread_mutex_unlock(&g_counts_lock);
}

// ---- state checks ---------------------------------------------------------

int odbc_env_check_alloc_dbc(odbc_env_t *env) { return env->state == 0 ? SQL_INVALID_HANDLE : 0; }

int odbc_env_check_free(odbc_env_t *env) {
  if (env->state == 0) return SQL_INVALID_HANDLE;
  if (env->state == 2) {
    env->error = kErrSequence;
    return -1;
  }
  return 0;
}

int odbc_dbc_check_connect(odbc_dbc_t *dbc) {
  const int s = dbc->state;
  if (s < 0 || s == 2) return 0;
  if (s <= 1) return SQL_INVALID_HANDLE;
  dbc->error = kErrConnInUse;
  return -1;
}

int odbc_dbc_check_browse(odbc_dbc_t *dbc) {
  const int s = dbc->state;
  if (s == 0 || s == 1) return SQL_INVALID_HANDLE;
  if (s >= 4) {
    dbc->error = kErrConnInUse;
    return -1;
  }
  return 0;
}

int odbc_dbc_check_disconnect(odbc_dbc_t *dbc) {
  switch (dbc->state) {
    case 0:
    case 1:
      return SQL_INVALID_HANDLE;
    case 2:
      dbc->error = kErrNoConnection;
      return -1;
    case 3:
      return SQL_NEED_DATA;
    case 6:
      dbc->error = kErrTxnState;
      return -1;
    default:
      return 0;
  }
}

int odbc_dbc_check_free(odbc_dbc_t *dbc) {
  const int s = dbc->state;
  if (s == 0 || s == 1) return SQL_INVALID_HANDLE;
  if (s >= 3 && s <= 6) {
    dbc->error = kErrSequence;
    return -1;
  }
  return 0;
}

int odbc_dbc_check_connected(odbc_dbc_t *dbc) {
  const int s = dbc->state;
  if (s == 0 || s == 1) return SQL_INVALID_HANDLE;
  if (s == 2 || s == 3) {
    dbc->error = kErrNoConnection;
    return -1;
  }
  return 0;
}

int odbc_env_check_diag(const odbc_env_t *env) { return env->state == 0 ? SQL_INVALID_HANDLE : 0; }
int odbc_dbc_check_diag(const odbc_dbc_t *dbc) {
  return dbc->state == 0 || dbc->state == 1 ? SQL_INVALID_HANDLE : 0;
}

// ---- environments ---------------------------------------------------------

namespace {

SQLRETURN env_alloc(SQLHANDLE *out) {
  if (!out) return SQL_ERROR;
  odbc_env_t *env = new (std::nothrow) odbc_env_t();
  if (!env) {
    *out = nullptr;
    return SQL_ERROR;
  }
  env->tag = kEnvTag;
  env->desc_counter = 1;
  make_type_objects(env);
  if (env_get_attr("", 32, sizeof env->default_user, env->default_user) != 0) env->default_user[0] = '\0';
  pthread_mutex_lock(&g_counts_lock);
  ++g_live_envs;
  pthread_mutex_unlock(&g_counts_lock);
  env->thread_safety_off = thread_safety_switched_off();
  if (!env->thread_safety_off) env->lock = make_lock(env, &env->lock_failed);
  env->state = 1;
  *out = env;
  return SQL_SUCCESS;
}

SQLRETURN env_free(odbc_env_t *env) {
  env->error = 0;
  const int rc = odbc_env_check_free(env);
  if (rc != 0) return static_cast<SQLRETURN>(rc);
  if (env->lock) vxsql::os_release_mutex_handle(env->lock);
  pthread_mutex_lock(&g_counts_lock);
  const int left = --g_live_envs;
  pthread_mutex_unlock(&g_counts_lock);
  if (left == 0) {
    // The next environment reads the settings afresh.
    vxsql::os_clear_env_cache();
    vxsql::reinit_hm();
  }
  free_type_objects(env);
  env->tag = 0;
  delete env;
  return SQL_SUCCESS;
}

// ---- connections ----------------------------------------------------------

SQLRETURN dbc_alloc(odbc_env_t *env, SQLHANDLE *out) {
  env->error = 0;
  if (odbc_env_check_alloc_dbc(env) != 0) return SQL_INVALID_HANDLE;
  if (!out) {
    env->error = kErrNullPointer;
    return SQL_ERROR;
  }
  odbc_dbc_t *dbc = new (std::nothrow) odbc_dbc_t();
  sql_env_t *sql_env = nullptr;
  if (!dbc || zm_alloc_sqlenv(&sql_env) != 0 || !sql_env) {
    delete dbc;
    env->error = kErrNoMemory;
    *out = nullptr;
    return SQL_ERROR;
  }
  dbc->tag = kDbcTag;
  dbc->env = env;
  dbc->sql_env = sql_env;
  zm_set_sqlda_validation(sql_env, 1);
  dbc->term_char_size = 1;
  dbc->autocommit = 1;
  dbc->login_timeout = 15;
  dbc->txn_isolation = 2;
  dbc->packet_size = 50000;
  dbc->odbc_cursors = 2;
  if (!env->thread_safety_off) dbc->lock = make_lock(dbc, &dbc->lock_failed);
  dbc->state = 2;
  dbc->next = env->dbc_first;
  env->dbc_first = dbc;
  env->dbc_current = dbc;
  env->state = 2;
  *out = dbc;
  return SQL_SUCCESS;
}

SQLRETURN dbc_free(odbc_dbc_t *dbc) {
  dbc->error = 0;
  const int rc = odbc_dbc_check_free(dbc);
  if (rc != 0) return static_cast<SQLRETURN>(rc);
  odbc_env_t *env = dbc->env;
  odbc_dbc_t **link = &env->dbc_first;
  while (*link && *link != dbc) link = &(*link)->next;
  if (!*link) {
    dbc->error = kErrGeneral;
    return SQL_ERROR;
  }
  *link = dbc->next;
  if (env->dbc_current == dbc) env->dbc_current = env->dbc_first;
  if (!env->dbc_first) env->state = 1;
  zm_free_sqlenv(dbc->sql_env);
  odbc_attrs_free(dbc);
  if (dbc->lock) vxsql::os_release_mutex_handle(dbc->lock);
  dbc->tag = 0;
  delete dbc;
  return SQL_SUCCESS;
}

SQLRETURN alloc_handle(SQLSMALLINT type, SQLHANDLE input, SQLHANDLE *out) {
  switch (type) {
    case SQL_HANDLE_ENV:
      if (input) return SQL_INVALID_HANDLE;
      return env_alloc(out);
    case SQL_HANDLE_DBC: {
      odbc_env_t *env = as_env(input);
      if (!env) return SQL_INVALID_HANDLE;
      return with_lock(env->lock, &env->error, [&] { return dbc_alloc(env, out); });
    }
    case SQL_HANDLE_STMT: {
      odbc_dbc_t *dbc = as_dbc(input);
      if (!dbc) return SQL_INVALID_HANDLE;
      return with_lock(dbc->lock, &dbc->error, [&] { return stmt_alloc(dbc, out); });
    }
    case SQL_HANDLE_DESC: {
      odbc_dbc_t *dbc = as_dbc(input);
      if (!dbc) return SQL_INVALID_HANDLE;
      return with_lock(dbc->lock, &dbc->error, [&] { return desc_alloc(dbc, out); });
    }
    default:
      return SQL_INVALID_HANDLE;
  }
}

SQLRETURN free_handle(SQLSMALLINT type, SQLHANDLE h) {
  switch (type) {
    case SQL_HANDLE_ENV: {
      odbc_env_t *env = as_env(h);
      return env ? env_free(env) : SQL_INVALID_HANDLE;
    }
    case SQL_HANDLE_DBC: {
      odbc_dbc_t *dbc = as_dbc(h);
      if (!dbc) return SQL_INVALID_HANDLE;
      odbc_env_t *env = dbc->env;
      // The connection is freed under its environment's lock, so the lock
      // outlives the record.
      return with_lock(env->lock, &dbc->error, [&] { return dbc_free(dbc); });
    }
    case SQL_HANDLE_STMT: {
      odbc_stmt_t *stmt = as_stmt(h);
      if (!stmt) return SQL_INVALID_HANDLE;
      // The connection's lock outlives the statement.
      pthread_mutex_t *lock = stmt->dbc->lock;
      int32_t error = 0;
      const SQLRETURN rc = with_lock(lock, &error, [&] { return stmt_free(stmt, SQL_DROP, 0); });
      if (error != 0) stmt->error = error;
      return rc;
    }
    case SQL_HANDLE_DESC: {
      odbc_desc_t *desc = as_desc(h);
      if (!desc) return SQL_INVALID_HANDLE;
      pthread_mutex_t *lock = desc->dbc->lock;
      int32_t error = 0;
      const SQLRETURN rc = with_lock(lock, &error, [&] { return desc_free(desc); });
      if (error != 0) desc->error = error;
      return rc;
    }
    default:
      return SQL_INVALID_HANDLE;
  }
}

// ---- environment attributes ---------------------------------------------------

SQLRETURN get_env_attr(odbc_env_t *env, SQLINTEGER attr, SQLPOINTER value, SQLINTEGER *out_len) {
  env->error = 0;
  int32_t v = 0;
  switch (attr) {
    case SQL_ATTR_ODBC_VERSION:
      v = env->odbc_version;
      break;
    case SQL_ATTR_OUTPUT_NTS:
      v = 1;
      break;
    case SQL_ATTR_CONNECTION_POOLING:
    case SQL_ATTR_CP_MATCH:
      env->error = kErrNotImplemented;
      return SQL_ERROR;
    default:
      env->error = kErrBadAttr;
      return SQL_ERROR;
  }
  if (value) memcpy(value, &v, sizeof v);
  if (out_len) *out_len = 4;
  return SQL_SUCCESS;
}

SQLRETURN set_env_attr(odbc_env_t *env, SQLINTEGER attr, SQLPOINTER value) {
  env->error = 0;
  // Integer attributes travel in the pointer itself.
  const intptr_t v = reinterpret_cast<intptr_t>(value);
  switch (attr) {
    case SQL_ATTR_ODBC_VERSION:
      if (v != 2 && v != 3) {
        env->error = kErrBadValue;
        return SQL_ERROR;
      }
      env->odbc_version = static_cast<int32_t>(v);
      return SQL_SUCCESS;
    case SQL_ATTR_OUTPUT_NTS:
      if (v == 0) {
        env->error = kErrNotImplemented;
        return SQL_ERROR;
      }
      return SQL_SUCCESS;
    case SQL_ATTR_CONNECTION_POOLING:
    case SQL_ATTR_CP_MATCH:
      env->error = kErrNotImplemented;
      return SQL_ERROR;
    default:
      env->error = kErrBadAttr;
      return SQL_ERROR;
  }
}

}  // namespace
}  // namespace vxodbc

using namespace vxodbc;

VXODBC_API SQLRETURN SQL_API SQLAllocHandle(SQLSMALLINT type, SQLHANDLE input, SQLHANDLE *out) {
  return alloc_handle(type, input, out);
}

VXODBC_API SQLRETURN SQL_API SQLAllocEnv(SQLHENV *out) { return env_alloc(out); }

VXODBC_API SQLRETURN SQL_API SQLAllocConnect(SQLHENV env, SQLHDBC *out) {
  return alloc_handle(SQL_HANDLE_DBC, env, out);
}

VXODBC_API SQLRETURN SQL_API SQLFreeHandle(SQLSMALLINT type, SQLHANDLE h) { return free_handle(type, h); }

VXODBC_API SQLRETURN SQL_API SQLFreeEnv(SQLHENV env) { return free_handle(SQL_HANDLE_ENV, env); }

VXODBC_API SQLRETURN SQL_API SQLFreeConnect(SQLHDBC dbc) { return free_handle(SQL_HANDLE_DBC, dbc); }

VXODBC_API SQLRETURN SQL_API SQLGetEnvAttr(SQLHENV h, SQLINTEGER attr, SQLPOINTER value, SQLINTEGER,
                                           SQLINTEGER *out_len) {
  odbc_env_t *env = as_env(h);
  if (!env) return SQL_INVALID_HANDLE;
  return with_lock(env->lock, &env->error, [&] { return get_env_attr(env, attr, value, out_len); });
}

VXODBC_API SQLRETURN SQL_API SQLSetEnvAttr(SQLHENV h, SQLINTEGER attr, SQLPOINTER value, SQLINTEGER) {
  odbc_env_t *env = as_env(h);
  if (!env) return SQL_INVALID_HANDLE;
  return with_lock(env->lock, &env->error, [&] { return set_env_attr(env, attr, value); });
}
