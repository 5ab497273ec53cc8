/* Base services of the SQL client library: settings, the current user,
 * connection options, the error log, the banner, system date and time,
 * signals, and the two SQL error tables. Valid C.
 *
 * Results are 0 or a negative SQL code unless a routine says otherwise.
 * No routine here returns memory the caller must free. */
#ifndef VXSQL_SQLBASE_H
#define VXSQL_SQLBASE_H

#include "vxsql/sqltypes.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(VXSQL_BUILD)
#define VXSQL_API __attribute__((visibility("default")))
#else
#define VXSQL_API
#endif

/* Settings. `env_get_attr` writes attribute `attr` into `out`, an area of
 * `size` bytes: a text with its terminator (-40001 when it does not fit),
 * an integer as a 32-bit value into 4 bytes, a 16-bit integer into 2, a
 * double into 8, a byte into 1 (-40001 when the area is smaller). `database`
 * matters for attributes 4 and 5 only. Returns 0, -1, -40001 or -20155. */
VXSQL_API int env_get_attr(const char *database, int attr, int size, void *out);

/* The library's version text; static, never freed. */
VXSQL_API const char *version_string(void);

/* Finds `name` in an options text ("KEY=value:KEY=value") and copies its
 * value into `value`, which must hold 520 bytes (options are read up to 519
 * characters). 1 when found, else 0. */
VXSQL_API int get_dboption(const char *options, const char *name, char *value);

/* The current user's name from ZM_USER, the password from ZM_PASSWD, each
 * into an area of at least 65 bytes; -20088 / -20228 when unset or longer
 * than 64 characters. The first arguments are not used. */
VXSQL_API int tpe_get_cur_user(const char *database, char *out);
VXSQL_API int tpe_get_cur_userpw(const char *database, const char *user, char *out);
VXSQL_API int tpe_chk_user(void);
VXSQL_API int tpe_get_uid(const char *user, int *uid);

/* The interrupt test of the process (null to remove it). */
typedef int (*tpe_intr_func_t)(void);
VXSQL_API void tpe_reg_intr_func(tpe_intr_func_t func);

/* Collapses runs of '/' in place. */
VXSQL_API void tpe_edit_pathname(char *path);

/* ZM_CHARSET_NAME without leading blanks into `out` of `size` bytes
 * ("" when unset); -40001 when it does not fit. */
VXSQL_API int tpe_get_charset_name(char *out, int size);

/* Error log: the calling thread's message buffer, else standard output. */
VXSQL_API int tpe_errlog_mesg(int level, const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
VXSQL_API int tpe_errlog_flush(void);

VXSQL_API void tpe_print_banner(const char *program);

/* The database name: `name` when not empty, else TPEDBSEG, else DB_NAME;
 * without any, a message on standard error and the process ends (1). */
VXSQL_API const char *tpe_envtodbseg(const char *name);

VXSQL_API int tpe_get_sysdate(tpe_date_t *date);
VXSQL_API int tpe_get_systime(tpe_time_t *time);
VXSQL_API int tpe_get_systs(tpe_timestamp_t *ts);

/* Installs `handler` for `sig` only when the current action is neither the
 * default nor ignore: 1 installed, 0 left alone, -1 on a failing call. */
VXSQL_API int tpe_set_signalhandler(int sig, void (*handler)(int));
VXSQL_API void tpe_print_child_status(int pid, int status);
/* Null when `variable` is unset; otherwise waits for a debugger, forever. */
VXSQL_API const char *tpe_debug_client_server(const char *variable, const char *text);

/* Error tables. `state` receives five characters (the caller supplies the
 * terminator: give a zeroed 6-byte area), `origin` (129 bytes) the class
 * origin when the row has one, `message` the text: cut to `size`
 * characters for the client table, to `size` - 1 for the shared one. */
VXSQL_API int tpe_get_client_error(int code, int size, char *state, char *origin, char *message);
VXSQL_API int tpe_get_error_string(int code, int size, char *state, char *origin, char *message);
VXSQL_API int tpe_get_ctx_sensitive_error_msg(int code, int size, char *state, char *origin,
                                              char *message, ...);

/* A manager's message function: fills state, origin and message for one of
 * its codes; 0 or -1. */
typedef int (*err_mesg_func_t)(int code, int size, char *state, char *origin, char *message);
VXSQL_API int err_register_epv(int manager, const char *name, err_mesg_func_t func);
/* Client table first, then the manager's function; the text is appended
 * after ":" to a message already in `message` (within `size`). */
VXSQL_API int err_get_mesg(int code, int size, char *state, char *origin, char *message);

#ifdef __cplusplus
}
#endif

#endif
