/* libremclnt: runtimes started on a remote call server (by argument vector
 * or by alias), the server's alias entries, and the pass-through runtime's
 * calls. One thread only; every call but the pass-through runtime-side ones
 * takes the client's busy mark. */
#ifndef REMCLNT_REMEXEC_H
#define REMCLNT_REMEXEC_H

#include "remclnt.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Request 143 on a new kind-3 connection logged in as this process's user:
 * the runtime gets "--zak-socket" and the arguments. port <= 0 means
 * ZAKRCL_PORT; required_version -1 accepts any server, another value must
 * equal the server's runtime version (else f_errno 19, int errno 101).
 * Returns the connection's socket, out of record mode, for plain data with
 * the runtime; the caller closes it with AGS_close_socket. 0 on failure. */
REMCLNT_API AHandle AClientRemoteExec(const char *host, int port, const char *directory, int argc,
                                      char **argv, int required_version);
/* Request 142 with alias_text. A null host with port -1 takes alias_text as
 * a "zakrcep://host[:port]/alias" address. user and password, when given,
 * are used for the login. On success alias_text holds the text that was
 * sent (never longer than what the caller passed). Socket as above, or 0. */
REMCLNT_API AHandle AClientRemoteAliasExec(const char *host, int port, char *alias_text,
                                           int required_version, const char *user,
                                           const char *password);
/* Works out host, port and alias text from a command line (argv[0] is the
 * address, the other words the alias text) and calls
 * AClientRemoteAliasExec. host_out gets the host, zero-filled to
 * host_out_length bytes and always NUL-terminated; alias_out gets the alias
 * text and must hold the joined words of the command line. */
REMCLNT_API AHandle AClientRemoteAliasParseExec(char **argv, int argc, char *alias_out,
                                                char *host_out, int host_out_length,
                                                int required_version, const char *user,
                                                const char *password);

/* Request 171. 0 with *directory (null when the alias has none), *argc,
 * *argv (an array of *argc texts) and *position set; -1 busy, -2 no
 * connection, -3 request failed, -4 reply malformed, -5 out of memory, with
 * null texts and -1 counts. The texts are freed with
 * AClientGetAliasFreeMemory; the array (malloc) is then the caller's to free. */
REMCLNT_API int AClientGetAliasEntry(const char *host, int port, const char *alias,
                                     char **directory, int *argc, char ***argv, int *position);
/* Frees the directory and each argument text (each slot set to null). */
REMCLNT_API void AClientGetAliasFreeMemory(char *directory, int argc, char **argv);
/* Request 172: 0, or -1 busy, -2 no connection, -5 out of memory, -3 request
 * failed. */
REMCLNT_API int AClientSetAliasEntry(const char *host, int port, const char *alias,
                                     const char *directory, int argc, char **argv);

/* Pass-through: request 151 on a new kind-5 connection logged in as this
 * process's user; 0, or -1. The connection stays open (the server relays
 * the runtime's data on it). The two middle arguments are not used. */
REMCLNT_API int AClientStartPTRT(const char *host, int port, void *unused1, void *unused2,
                                 const char *command);
/* The runtime's side: one pass-through socket per process, to "localhost"
 * at port, paired with request 161 (this process's id). 1, or 0. */
REMCLNT_API int AClientPTRTConnect(int port);
/* Requests 162 (data), 163 (status; replace non-zero replaces the text the
 * server holds), 164 (stop): 1, or 0 without a socket or on failure. */
REMCLNT_API int AClientPTRTSend(const void *data, int length);
REMCLNT_API int AClientPTRTStatus(const void *data, int length, int replace);
REMCLNT_API int AClientPTRTStop(const void *data, int length);
/* Up to length bytes: the count read, -1 when the connection failed, 0
 * without a socket. (null, 0): the bytes waiting, -1 when the peer is gone. */
REMCLNT_API int AClientPTRTRecv(void *buffer, int length);
/* Closes the pass-through socket and forgets it; harmless without one. */
REMCLNT_API void AClientPTRTClose(void);
REMCLNT_API int AClientContinuePTRT(void);
REMCLNT_API int AClientPingPTRT(void);
REMCLNT_API int AClientPollPTRT(void);
REMCLNT_API int AClientTerminatePTRT(void);

#ifdef __cplusplus
}
#endif
#endif
