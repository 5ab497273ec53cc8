// The prepare check: with -Pc (or -Pd, -Pu, -Pp) the precompiler connects to
// a data source and has it prepare each statement text before the text is
// written, so SQL errors show at precompile time. The data-source calls go
// to the ODBC driver manager when one is installed; it is loaded by name at
// the first connect, so zaksql runs without it. Without it the calls are
// inert: the environment cannot be allocated and every other call succeeds
// without doing anything.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <type_traits>

#include "kelmo/message.h"
#include "preproc/internal/esql.h"
#include "preproc/internal/translate.h"

namespace {

// The few ODBC types the calls need, as the driver manager defines them on
// this platform: handles are pointers, lengths 16 or 32 bits.
using Handle = void *;
using Return = short;
using Text = unsigned char;

struct Calls {
  Return (*alloc_env)(Handle *);
  Return (*alloc_connect)(Handle, Handle *);
  Return (*connect)(Handle, Text *, short, Text *, short, Text *, short);
  Return (*alloc_stmt)(Handle, Handle *);
  Return (*prepare)(Handle, Text *, int);
  Return (*free_stmt)(Handle, unsigned short);
  Return (*error)(Handle, Handle, Handle, Text *, int *, Text *, short, short *);
  Return (*disconnect)(Handle);
  Return (*free_connect)(Handle);
  Return (*free_env)(Handle);
};

constexpr short kNts = -3;

Return inert_alloc_env(Handle *env) {
  *env = nullptr;
  return -1;
}
Return inert_alloc_connect(Handle, Handle *) { return 0; }
Return inert_connect(Handle, Text *, short, Text *, short, Text *, short) { return 0; }
Return inert_alloc_stmt(Handle, Handle *) { return 0; }
Return inert_prepare(Handle, Text *, int) { return 0; }
Return inert_free_stmt(Handle, unsigned short) { return 0; }
Return inert_error(Handle, Handle, Handle, Text *, int *, Text *, short, short *) { return 0; }
Return inert_handle(Handle) { return 0; }

const Calls kInert = {inert_alloc_env, inert_alloc_connect, inert_connect, inert_alloc_stmt,
                      inert_prepare,   inert_free_stmt,     inert_error,   inert_handle,
                      inert_handle,    inert_handle};

Calls calls = kInert;
bool loaded = false;
const char *library = "libodbc.so.2";

// Loads the driver manager once; a missing one, or one without every call,
// leaves the inert calls.
void load_driver_manager() {
  if (loaded) return;
  loaded = true;
  void *lib = dlopen(library, RTLD_NOW | RTLD_LOCAL);
  if (!lib) return;
  Calls c;
  bool ok = true;
  auto get = [&](auto &fn, const char *name) {
    void *p = dlsym(lib, name);
    if (!p) ok = false;
    fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(p);
  };
  get(c.alloc_env, "SQLAllocEnv");
  get(c.alloc_connect, "SQLAllocConnect");
  get(c.connect, "SQLConnect");
  get(c.alloc_stmt, "SQLAllocStmt");
  get(c.prepare, "SQLPrepare");
  get(c.free_stmt, "SQLFreeStmt");
  get(c.error, "SQLError");
  get(c.disconnect, "SQLDisconnect");
  get(c.free_connect, "SQLFreeConnect");
  get(c.free_env, "SQLFreeEnv");
  if (ok) calls = c;
  else dlclose(lib);
}

Handle env = nullptr, dbc = nullptr, stmt = nullptr;
Return rc = 0;
Text error_text[512];
Text state[6];
int native_error = 0;
short error_length = 0;
char result[1024];

void append_error_text(Handle statement) {
  error_text[0] = 0;
  calls.error(env, dbc, statement, state, &native_error, error_text, sizeof error_text,
              &error_length);
  error_text[sizeof error_text - 1] = 0;
  std::strncat(result, reinterpret_cast<char *>(error_text), sizeof result - std::strlen(result) - 1);
}

Text *text(const char *s) { return reinterpret_cast<Text *>(const_cast<char *>(s ? s : "")); }

}  // namespace

void prepare_check_library(const char *name) {
  library = name;
  loaded = false;
  calls = kInert;
}

const char *prepare_check_connect(const char *dsn, const char *user, const char *password) {
  if (dbc) return message_get(1744, 0, "[ZakSQL] Could not connect because already connected");
  load_driver_manager();
  const char *prefix = nullptr;
  rc = calls.alloc_env(&env);
  if (rc < 0) {
    prefix = "[ZakSQL:SQLAllocEnv]";
  } else {
    rc = calls.alloc_connect(env, &dbc);
    if (rc < 0) {
      prefix = "[ZakSQL:SQLAllocConnect]";
    } else {
      rc = calls.connect(dbc, text(dsn), kNts, text(user), kNts, text(password), kNts);
      if (rc >= 0) return nullptr;
      prefix = "[ZakSQL:SQLConnect]";
    }
  }
  std::snprintf(result, sizeof result, "%s", prefix);
  if (rc != 0 && env) append_error_text(nullptr);
  if (dbc) calls.free_connect(dbc);
  if (env) calls.free_env(env);
  env = dbc = nullptr;
  return result;
}

const char *prepare_check_statement(const char *statement) {
  if (!prepare_check) return nullptr;
  if (!env) return message_get(1743, 0, "[ZakSQL] Could not test statement because not connected");
  stmt = nullptr;
  rc = calls.alloc_stmt(dbc, &stmt);
  if (rc < 0) {
    std::snprintf(result, sizeof result, "%s", "[ZakSQL:SQLAllocStmt]");
    if (rc != 0) append_error_text(nullptr);
    return result;
  }
  const char *message = nullptr;
  rc = calls.prepare(stmt, text(statement), kNts);
  if (rc < 0) {
    result[0] = 0;
    append_error_text(stmt);
    message = result;
  }
  calls.free_stmt(stmt, 0);
  stmt = nullptr;
  return message;
}

void prepare_check_disconnect() {
  if (!env) return;
  calls.disconnect(dbc);
  calls.free_connect(dbc);
  calls.free_env(env);
  env = dbc = nullptr;
}
