/* libremclnt: the remote-access client. Server specifications, the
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

/* Server kinds of a specification. */
#define SERVER_KIND_IDX      1 /* indexed-file server */
#define SERVER_KIND_RCL      2 /* program calls on the remote call server */
#define SERVER_KIND_EXEC     3 /* remote execution on the remote call server */
#define SERVER_KIND_PRECOMP  4 /* precompile server */
#define SERVER_KIND_HOSTPORT 5 /* host and port only */

/* A parsed server specification. parse_protocol allocates it together with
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

/* New specification, or null with interface error 100. */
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
