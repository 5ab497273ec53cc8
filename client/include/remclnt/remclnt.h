/* libremclnt: the remote-access client. Server addresses, the
 * request/reply primitive, connections and logins, and the entry points
 * that host programs bind by name.
 *
 * Conventions: failures set the support library's error words (f_errno,
 * int errno, the error message); f_errno 19 marks a remote-interface error
 * whose int errno is one of the REMCLNT_E* numbers. One thread only. */
#ifndef REMCLNT_REMCLNT_H
#define REMCLNT_REMCLNT_H

#include <stdint.h>

#include "kelmo/handle.h"

#ifdef __cplusplus
extern "C" {
#endif

#define REMCLNT_API __attribute__((visibility("default")))

/* Interface error numbers (int errno with f_errno 19). */
#define REMCLNT_ESYNTAX   100 /* "Invalid syntax for FILE-PREFIX" */
#define REMCLNT_EVERSION  101 /* "The version of the server is not compatible" */
#define REMCLNT_EPASSWORD 102 /* "Invalid connection password specified by client" */
#define REMCLNT_EREFUSED  103 /* "Connection to server refused, access denied" */
#define REMCLNT_ESOCKET   104 /* "General socket error" */
#define REMCLNT_EUSERS    105 /* "User count exceeded" */
#define REMCLNT_EUNKNOWN  106 /* "Server is not a known ZakServer" */
#define REMCLNT_FERRNO    19

/* Request codes of the handshake. */
#define SRVOP_NONE        0
#define SRVOP_CHECK_MAGIC 1
#define SRVOP_CONNECT     2
#define SRVOP_PASSWORD    3
#define SRVOP_DISCONNECT  4
#define SRVOP_SET_VERSION 5
#define SRVOP_GET_VERSION 6
#define SRVOP_PING        7
#define SRVOP_COMMAND     8
#define SRVOP_REDIRECT    9

/* Magics and versions. */
#define REMCLNT_CLIENT_MAGIC    0x19900716u
#define REMCLNT_MAGIC_IDX       0x19990624u /* kind 1 */
#define REMCLNT_MAGIC_RCL       0x19380803u /* kind 2 */
#define REMCLNT_MAGIC_PRECOMP   0x1980C4D6u /* kind 4 */
#define REMCLNT_COMM_VERSION    0x00020001u
#define REMCLNT_RUNTIME_VERSION 81u

/* The request header on the wire: code (1), payload length (4, big-endian). */
#define SRV_COMMAND_HEADER_SIZE 5
typedef struct SrvCommandHeader {
  unsigned char code;
  int32_t length;
} SrvCommandHeader;

/* One piece of a request payload; the pieces are sent back to back. */
typedef struct SrvCommandPiece {
  const void *data;
  int64_t length;
} SrvCommandPiece;

/* Server kinds of an address. */
#define SERVER_KIND_IDX      1 /* indexed-file server */
#define SERVER_KIND_RCL      2 /* program calls on the remote call server */
#define SERVER_KIND_EXEC     3 /* remote execution on the remote call server */
#define SERVER_KIND_PRECOMP  4 /* precompile server */
#define SERVER_KIND_HOSTPORT 5 /* host and port only */

/* A parsed server address. parse_protocol allocates it together with
 * its own copy of the text (host and path point into it); free it with
 * free_protocol. user and password, which callers may set, stay theirs. */
typedef struct ServerSpec {
  int32_t kind;
  char *host;
  unsigned short port;
  char *path;
  char *user;
  char *password;
} ServerSpec;

/* New address, or null with interface error 100. */
REMCLNT_API ServerSpec *parse_protocol(const char *text);
REMCLNT_API void free_protocol(ServerSpec *spec);
REMCLNT_API ServerSpec *AClientParseProtocol(const char *text);
REMCLNT_API void AClientFreeProtocol(ServerSpec *spec);

/* Sends one request (header, then the pieces back to back) and reads the
 * reply's header: returns the count of data bytes that follow, which the
 * caller must read or discard exactly, or -1 with the error words set. A
 * reply declaring more than 64 MiB closes the connection (error 104). */
REMCLNT_API int send_command(AHandle connection, int code, const SrvCommandPiece *pieces,
                             int count);

/* One logged-in connection (zero-filled). Kind-1 connections live in the
 * library's cache until disconnect_host; others belong to the caller. */
#define SERVER_CONN_DEAD  1 /* a vitality ping failed */
#define SERVER_CONN_TAKEN 2 /* taken by an asynchronous program call */
typedef struct ServerConnection {
  char host[64];
  AHandle socket;
  uint32_t server_version;
  uint32_t server_runtime_version;
  uint8_t flags;
  unsigned short port;
  int32_t server_kind;
  struct ServerConnection *next;
  void *client_data;
} ServerConnection;

/* A server whose login failed, kept until free_failed_hosts. */
typedef struct FailedServer {
  char host[64];
  unsigned short port;
  int32_t server_kind;
  short saved_f_errno;
  int64_t saved_int_errno;
  struct FailedServer *next;
} FailedServer;

/* A connection ready for requests, or null with the error words set. */
REMCLNT_API ServerConnection *connect_host(ServerSpec *spec);
/* Request 4, then the socket closed and the node freed; only for nodes of
 * the cache (others are left alone). */
REMCLNT_API void disconnect_host(ServerConnection *connection);
/* Closes a connection that belongs to the caller (one not in the cache)
 * without a request and frees its node; cached nodes are left alone. */
REMCLNT_API void cl_close_host(ServerConnection *connection);
/* 0, or 1 when no live cached connection has that host and port. */
REMCLNT_API int AClientDisconnectFromServer(const char *host, int port);
/* Calls function for each cached connection; it may disconnect the node. */
REMCLNT_API void traverse_all_hosts(void (*function)(ServerConnection *, void *), void *argument);
REMCLNT_API void free_failed_hosts(void);
/* The transfer-option switch (request 8): 1, or 0 when the request failed. */
REMCLNT_API int cl_negotiate_remote_AGS(AHandle connection);

/* Pings a server without logging in: 0, 2 missing host or result pointer,
 * 3 no connection, 4 version exchange failed, 5 ping failed. buffer
 * (length bytes) is sent, then filled with 0xFF and the echo. */
REMCLNT_API int std_ping(const char *host, int port, long *server_time, void *buffer, int length);
REMCLNT_API int AClientPingServer(const char *host, int port, long *server_time, void *buffer,
                                  int length);

/* Error words. */
REMCLNT_API void set_interface_errno(int number, long second);
REMCLNT_API void cl_set_errno(int value);
REMCLNT_API void cl_set_ferrno(int value);

/* Registration with the host. */
REMCLNT_API extern void *A4XFDFreeFunc;
REMCLNT_API extern void *A4ParseXFDFunc;
REMCLNT_API extern void *A4TestCOBOLCondFunc;
REMCLNT_API extern void *w_fontFunc;
REMCLNT_API extern void *AconvertFunc;
REMCLNT_API extern void *AprintShutdownErrorFunc;
/* 1 while the remote OS-file functions are registered. */
REMCLNT_API extern int client_mutex;

/* name of the table: stores routine, returns the previous one; unknown name:
 * null; null name: the first name still unset, or null when all are set. */
REMCLNT_API void *AClientRegisterProcedure(const char *name, void *routine);

/* The password-prompt callback: (title, message, prompt, buffer of 65
 * bytes); -1 cancels. */
typedef int (*AClientGetPwdFunc)(const char *title, const char *message, const char *prompt,
                                 char *password);
/* Installs the callback; returns the previous one. */
REMCLNT_API AClientGetPwdFunc AClientSetGetPwdFunc(AClientGetPwdFunc callback);
/* The client password buffer: 65 bytes (NUL- or blank-terminated text of at
 * most 64 characters) followed by a guard byte 'Z'. Owned by the library. */
REMCLNT_API char *AClientPassword(void);

/* The busy mark: 1 and the code recorded when free; 0 with f_errno 19,
 * int errno 104 and errno 104 while another request is in progress. */
REMCLNT_API int cl_set_busy(int code);
REMCLNT_API void cl_clear_busy(void);

#ifdef __cplusplus
}
#endif
#endif
