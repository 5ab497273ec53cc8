// The SQL error tables: the client table, consulted first when a code is
// turned into a message, and the shared table of every SQL code.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "vxsql/sqlbase.h"

namespace {

struct SqlErrorRow {
  int code;
  int severity;
  const char *sqlstate;
  const char *class_origin;
  const char *message;
};

#include "sqlclient/base/sql_error_table.inc"

const SqlErrorRow *find(const SqlErrorRow *rows, int code) {
  for (const SqlErrorRow *r = rows; r->code != 0; ++r)
    if (r->code == code) return r;
  return nullptr;
}

// Five SQLSTATE characters (four-character states keep their terminator).
void put_state(char *out, const char *state) {
  if (out) strncpy(out, state, 5);
}

void put_origin(char *out, const char *origin) {
  if (out && origin) snprintf(out, 129, "%s", origin);
}

void put_text(char *out, const char *text, int chars) {
  if (!out || chars < 0) return;
  const size_t n = strnlen(text, static_cast<size_t>(chars));
  memcpy(out, text, n);
  out[n] = '\0';
}

constexpr int kManagers = 50;
err_mesg_func_t g_epv[kManagers];

}  // namespace

extern "C" {

int tpe_get_client_error(int code, int size, char *state, char *origin, char *message) {
  const SqlErrorRow *r = find(kClientRows, code);
  if (!r) return -1;
  put_text(message, r->message, size);
  put_state(state, r->sqlstate);
  put_origin(origin, r->class_origin);
  return 0;
}

int tpe_get_error_string(int code, int size, char *state, char *origin, char *message) {
  const SqlErrorRow *r = find(kSharedRows, code);
  if (!r) return -1;
  put_text(message, r->message, size - 1);
  put_state(state, r->sqlstate);
  put_origin(origin, r->class_origin);
  return 0;
}

int tpe_get_ctx_sensitive_error_msg(int code, int size, char *state, char *origin, char *message, ...) {
  const SqlErrorRow *r = find(kSharedRows, code);
  if (!r) return -1;
  put_state(state, r->sqlstate);
  put_origin(origin, r->class_origin);
  // The table's texts are ours: their only conversions are %s.
  char text[512];
  va_list args;
  va_start(args, message);
  vsnprintf(text, sizeof text, r->message, args);
  va_end(args);
  int cut = size - 1;
  if (cut > 511) cut = 511;
  put_text(message, text, cut);
  return 0;
}

int err_register_epv(int manager, const char *, err_mesg_func_t func) {
  if (manager < 0 || manager >= kManagers) return -1;
  g_epv[manager] = func;
  return 0;
}

int err_get_mesg(int code, int size, char *state, char *origin, char *message) {
  if (code < -499999 || code > 9999 || !message || size <= 0) return -1;
  char found[512] = "";
  const SqlErrorRow *r = find(kClientRows, code);
  if (r) {
    snprintf(found, sizeof found, "%s", r->message);
    put_state(state, r->sqlstate);
    put_origin(origin, r->class_origin);
  } else {
    const int manager = code / -10000;
    if (manager < 0 || manager >= kManagers || !g_epv[manager]) return -1;
    if (g_epv[manager](code, static_cast<int>(sizeof found) - 1, state, origin, found) != 0) return -1;
    found[sizeof found - 1] = '\0';
  }
  const size_t have = strnlen(message, static_cast<size_t>(size));
  if (have == 0) {
    // The area always ends terminated: the text is cut to size - 1.
    const size_t n = strnlen(found, static_cast<size_t>(size) - 1);
    memcpy(message, found, n);
    message[n] = '\0';
    return 0;
  }
  if (have >= static_cast<size_t>(size) - 1) return -1;
  // text ":" found, terminated, within size bytes.
  message[have] = ':';
  const size_t room = static_cast<size_t>(size) - have - 2;
  const size_t n = strnlen(found, room);
  memcpy(message + have + 1, found, n);
  message[have + 1 + n] = '\0';
  return 0;
}

}  // extern "C"
