/* libsrvadmin: the framework that runs a remote-access server program and
 * the server side of the connection protocol. The program sets its
 * identity and hooks, then returns srv_main's result from main. One thread:
 * every routine runs on the thread of the socket layer's select loop. */
#ifndef SRVADMIN_SERVER_H
#define SRVADMIN_SERVER_H

#include <stdint.h>

#include "kelmo/ags.h"
#include "srvadmin/srvadmin.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Identity of the server program (set before srv_main). */
SRVADMIN_API extern int32_t Aserver_type;            /* 1 indexed-file, 2 remote call, 4 precompile */
SRVADMIN_API extern const char *Aserver_product;     /* product word of banners and messages */
SRVADMIN_API extern char Aserver_executable_name[20]; /* base name of argv[0]; set by srv_main */
SRVADMIN_API extern uint32_t AulMagic;               /* the server kind's own magic */
SRVADMIN_API extern int32_t iServerCommVersion;      /* answered to a version query */
SRVADMIN_API extern int srv_port;                    /* listening port */
SRVADMIN_API extern const char *Adflt_error_name;    /* default error file */
SRVADMIN_API extern const char *Aserver_config_env;  /* variable naming the configuration file */
SRVADMIN_API extern const char *Aserver_config_file; /* default configuration file */
SRVADMIN_API extern const char *Adflt_server_startup_args; /* service form only, unused here */
SRVADMIN_API extern const char *Aserver_pipename;          /* service form only, unused here */

/* Start options (set by the program's command line). The texts are the
 * program's (not freed by the framework); configname is set to the name
 * the start chose. */
SRVADMIN_API extern const char *errfile;
SRVADMIN_API extern int extend_errfile;
SRVADMIN_API extern int compress_errfile;
SRVADMIN_API extern int foreground;
SRVADMIN_API extern const char *configname;

#define SRV_TRACE_FLUSH  0x4
#define SRV_TRACE_SOCKET 0x4000

/* State: the run loop runs while run_srvr is non-zero; hSrvSocket is the
 * listening connection (0 when closed). */
SRVADMIN_API extern volatile int run_srvr;
SRVADMIN_API extern AHandle hSrvSocket;

/* Hooks. The connection event handler is ServerReadReadyFunc (the socket
 * layer's callback type already bears the name ReadReadyFunc). */
SRVADMIN_API extern void (*ServerInitializeFunc)(void);
SRVADMIN_API extern int (*ParseArgsFunc)(int argc, char **argv, const char *program);
SRVADMIN_API extern void (*GetServerConfigFunc)(void);
SRVADMIN_API extern ReadReadyFunc ServerReadReadyFunc;
SRVADMIN_API extern int (*RunServerFunc)(void);
SRVADMIN_API extern void (*ServerCleanupFunc)(void);
SRVADMIN_API extern void (*ServerUsageFunc)(void);
SRVADMIN_API extern int (*StartOptionFunc)(int argc, char **argv);
SRVADMIN_API extern void (*ASrvCountAddCounterFunc)(int counter, int kind, long bytes);
SRVADMIN_API extern int iStatsServer;

/* Texts of the start statuses (message 1801, index = status); null for a
 * status without a row. */
#define SRV_START_STATUS_COUNT 11
SRVADMIN_API extern const char *const ServiceErrorMessages[SRV_START_STATUS_COUNT];
/* The text for a start status: message 1801 or the table's default; for a
 * status without a row, "exit status N" in a static buffer. */
SRVADMIN_API const char *srv_start_error_text(int status);

/* The whole life of a server program; exit status 0..255. */
SRVADMIN_API int srv_main(int argc, char **argv);
/* 0 when ready to run; a start status, or 256 + status in a parent of the
 * daemon start. */
SRVADMIN_API int srv_setup_socket(void);
SRVADMIN_API void srv_cleanup_socket(void);
/* PATH and LD_LIBRARY_PATH for child runtimes; 0 or the failure of setenv. */
SRVADMIN_API int srv_set_environment(void);
SRVADMIN_API void srv_fatal_signal(int signal_number);
/* Called by the run loop at each turn: after SIGINT, SIGQUIT or SIGTERM it
 * writes the shutdown line, cleans up and ends the process with status 2. */
SRVADMIN_API void srv_check_signal(void);

/* client_info flags. */
#define CLIENT_FLAGB_LEGACY      0x08 /* 3-byte request headers */
#define CLIENT_FLAGB_LOGGED_IN   0x10
#define CLIENT_FLAGB_PASSTHROUGH 0x20
#define CLIENT_METHOD(info) (((info)->flags_a >> 3) & 0x0F)
#define CLIENT_LOGIN_SYSTEM 2

/* A new record in the "no user", not-logged-in state (malloc), or null. */
SRVADMIN_API client_info *client_info_new(void);
/* Frees shell, home and the record of the connection and clears its user
 * data; the caller closes the connection. */
SRVADMIN_API void free_client_info(AHandle connection);
/* After a request of the connection: frees info, the record the connection
 * held when the request began, when the connection no longer holds it and
 * it was not freed (the socket layer closed the connection itself on the
 * way); does nothing otherwise. */
SRVADMIN_API void srv_release_detached_record(AHandle connection, client_info *info);
/* 1 when the connection has completed a login and holds a user. */
SRVADMIN_API int client_logged_in(const client_info *info);

/* Reply writers. n -1 in send_ok: the length of the NUL-terminated data.
 * Each returns 0, or -1 when the connection took fewer bytes. */
SRVADMIN_API int send_ok(AHandle connection, const void *data, long n);
SRVADMIN_API int send_errno(AHandle connection, int code);
SRVADMIN_API int send_ferrno(AHandle connection);

/* Request handlers: (connection, payload, payload length) -> 0. */
SRVADMIN_API int srv_check_magic(AHandle connection, const char *payload, long length);
SRVADMIN_API int srv_connect(AHandle connection, const char *payload, long length);
SRVADMIN_API int srv_pwd_attempt(AHandle connection, const char *payload, long length);
SRVADMIN_API int srv_disconnect(AHandle connection, const char *payload, long length);
SRVADMIN_API int srv_set_version(AHandle connection, const char *payload, long length);
SRVADMIN_API int srv_get_version(AHandle connection, const char *payload, long length);
SRVADMIN_API int srv_ping(AHandle connection, const char *payload, long length);
SRVADMIN_API int srv_command(AHandle connection, const char *payload, long length);
SRVADMIN_API int srv_shutdown(AHandle connection, const char *payload, long length);

/* 1 when request code may run on the connection. 0 when it may not: the
 * connection is then closed (its record freed), except for the shutdown
 * (204) or configuration (205) request from a login that is not root, which
 * is answered
 * with send_errno 13 and stays open. */
SRVADMIN_API int validate_auth(AHandle connection, int code);
/* 1 when the connection's peer is a loopback address. */
SRVADMIN_API int srv_peer_is_loopback(AHandle connection);

/* One request taken off a connection: its code and payload. The payload
 * lies in the library's request buffer, valid until the next request is
 * read or srv_free_request_buffer. */
typedef struct srv_request {
  int code;
  const char *payload;
  long length;
} srv_request;
/* Reads one framed request (3-byte legacy or 5-byte header) once it has
 * arrived whole, marking the connection busy: 1 with the request; 0 when
 * it has not arrived yet (nothing is taken, busy is cleared); -1 when the
 * caller must close the connection (a negative length, a payload above
 * max_payload, a short read, or no memory after send_errno 12). */
SRVADMIN_API int srv_read_request(AHandle connection, long max_payload, srv_request *request);
SRVADMIN_API void srv_free_request_buffer(void);

/* The start options of -start as the call server reads them: letter groups
 * after "-" or "+" (one bare word is let through): @ bypass, c file
 * (configname), d debug, e file (errfile; "+e" extends), f foreground,
 * g compressed error file, l show configuration changes, n port (also
 * stored in port_variable), t level (digits after the letter, or the next
 * argument when it is a number; 0 or none means 1). Then the root check
 * with the system log. 0 to start, else the exit status (usage printed). */
typedef struct srv_start_spec {
  void (*usage)(void);
  const char *port_variable;           /* short configuration value set by n */
  const char *no_user_change_warning;  /* printed in debug or bypass mode */
} srv_start_spec;
SRVADMIN_API int srv_start_options(int argc, char **argv, const srv_start_spec *spec);

/* Handles on the wire: 8 bytes, the 32-bit number first in host order. */
SRVADMIN_API void pack_ptr(unsigned char *field, int32_t handle);
SRVADMIN_API int32_t unpack_ptr(const unsigned char *field);

/* This server's host name (SERVER_IP, SERVER_NAME, else the machine's). */
SRVADMIN_API int local_hostname(char *buffer, int size);
/* A connection to a server of this kind that answered the magic and took
 * the login of this process's effective user, or 0 with the reason in
 * buffer (and on the error output when print). */
SRVADMIN_API AHandle srv_connect_to_server(const char *host, int port, char *buffer, int size,
                                           int print);
/* The version banner at level 0, 1 or 2 (malloc; the caller frees it). */
SRVADMIN_API char *srv_banner(int level);

/* Request 205, the remote configuration (server side): always answers
 * with a text. */
SRVADMIN_API int srv_config(AHandle connection, const char *payload, long length);
/* The configuration console on standard input and output: non-zero when
 * the user ends it, 0 at end of input or after a socket error. */
SRVADMIN_API int do_config(AHandle connection, const char *prompt);
/* Request 204; the reply's data is read and dropped. 0, or -1 when the
 * server did not take it (file error and system error words are set). */
SRVADMIN_API int shutdown_server(AHandle connection);
/* The question on the error output, a line from standard input: 1 for an
 * answer beginning with "Y" or "y", 0 for "N" or "n", else dflt. */
SRVADMIN_API int srv_get_yesno(const char *question, int dflt);

#ifdef __cplusplus
}
#endif
#endif
