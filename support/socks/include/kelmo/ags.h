/* The socket layer: TCP connections over IPv4 as handles, with buffered
 * application data in both directions, waits, event loops and keep-alive.
 *
 * Conventions: a connection is an AHandle of the layer's handle type; 0 is no
 * handle. Socket errors are numbers of the Windows Sockets numbering (below),
 * kept per connection and for the layer (AGS_get_last_error). Callbacks run
 * inside the layer's calls on the caller's thread and may call the layer
 * again, closing their own connection included. One thread only. */
#ifndef KELMO_AGS_H
#define KELMO_AGS_H

#include "kelmo/export.h"
#include "kelmo/handle.h"

KELMO_BEGIN_DECLS

/* Socket error numbers. */
#define AGS_EINTR        10004
#define AGS_EBADF        10009
#define AGS_EACCES       10013
#define AGS_EINVAL       10022
#define AGS_EMFILE       10024
#define AGS_EPIPE        10032
#define AGS_EWOULDBLOCK  10035
#define AGS_ENOTSOCK     10038
#define AGS_EADDRINUSE   10048
#define AGS_ECONNABORTED 10053
#define AGS_ECONNRESET   10054
#define AGS_ETIMEDOUT    10060
#define AGS_ECONNREFUSED 10061
#define AGS_NOTINITIALISED 10093
#define AGS_EOTHER       10102
#define AGS_ENOHANDLETYPE 12

/* Events given to the read-ready callback. */
#define AGS_EVENT_CLOSED   1 /* closed by the peer or failed */
#define AGS_EVENT_DATA     2 /* application data waits in incoming */
#define AGS_EVENT_ACCEPTED 3 /* to a listening connection, with the new handle */
#define AGS_EVENT_TIMEOUT  4 /* a wait timed out; non-zero makes the call fail */

/* Connection flags. */
#define AGS_FLAG_CLOSING     1
#define AGS_FLAG_PEER_CLOSED 2
#define AGS_FLAG_SHARED      4
#define AGS_FLAG_TIMED_OUT   8
#define AGS_FLAG_REMOTE      16
#define AGS_FLAG_NEGOTIATED  32
#define AGS_FLAG_INITIATOR   64
#define AGS_FLAG_SAVED_BLOCK 128

/* AGS_control options. */
#define AGS_CTL_TRACE          1
#define AGS_CTL_READ_SEED      3
#define AGS_CTL_WRITE_SEED     4
#define AGS_CTL_CLEAR_CRYPT    5
#define AGS_CTL_GET_SOCKET     6
#define AGS_CTL_SET_TIMEOUT    7
#define AGS_CTL_GET_TIMEOUT    8
#define AGS_CTL_REMOTE         9
#define AGS_CTL_IS_REMOTE      10
/* 1: in remote mode, never take from the socket more than the records up to
 * the next one that is not application data, an encrypted record counting
 * as such (so nothing after the peer's end of remote mode, or after a
 * request that hands the socket on, is read: a process taking the socket
 * over gets it); 2: the same, and in plain mode never more than the next
 * whole frame of a code byte, a 4-byte big-endian length and that many
 * bytes; 3: as 2 with a 2-byte length; 0: read what is there (the
 * default). */
#define AGS_CTL_EXACT_RECORDS  11

/* Flag bit 0 of AGS_read: read one line. */
#define AGS_READ_LINE 1

/* The callback of a connection: the handle and an event; its result counts
 * only for AGS_EVENT_TIMEOUT. */
typedef int (*ReadReadyFunc)(AHandle connection, int event);
typedef void (*AGSTraverseFunc)(AHandle connection, void *argument);

/* Counted start; returns 1. */
KELMO_API int AGS_startup(void);
/* Counted end; the last one closes every connection. 0 when not started, else 1. */
KELMO_API int AGS_shutdown(void);

/* Making connections. Each returns a handle, released with AGS_close_socket
 * (or at the last AGS_shutdown), or 0 with the layer's last error set. */
KELMO_API AHandle AGS_srv_make_conn(unsigned short port, ReadReadyFunc callback);
/* host: a name or dotted address; null for this machine. */
KELMO_API AHandle AGS_clnt_make_conn(unsigned short port, const char *host,
                                     ReadReadyFunc callback);
/* Wraps a connected descriptor, which the connection then owns. */
KELMO_API AHandle AGS_create_from_socket(int descriptor, ReadReadyFunc callback);
KELMO_API AHandle AGS_accept_conn(AHandle listening);
/* Sends what is pending, closes and releases the connection; returns 1. */
KELMO_API int AGS_close_socket(AHandle connection);
/* flags 4: the shared mark (0 or 1); 1 sets it, 2 clears it (both clear
 * encryption) and return 0; -1 for a bad handle. */
KELMO_API int AGS_dup_socket(AHandle connection, int flags);
/* Options AGS_CTL_*; argument points to an int, or, for the seed options,
 * is a string handle cast to a pointer (AGS_HANDLE_ARG). */
KELMO_API int AGS_control(AHandle connection, int option, void *argument);
#define AGS_HANDLE_ARG(h) ((void *)(unsigned long)(h))

/* The connection's last error; with 0 the layer's; 0 for a bad handle. */
KELMO_API int AGS_get_last_error(AHandle connection);
KELMO_API long AGS_get_user_data(AHandle connection);
/* Returns the value stored; stores nothing for a bad handle. */
KELMO_API long AGS_set_user_data(AHandle connection, long value);
/* Returns the previous callback; 0 and layer error 10038 for a bad handle. */
KELMO_API ReadReadyFunc AGS_set_read_ready_func(AHandle connection, ReadReadyFunc callback);
KELMO_API void AGS_traverse_sockets(AGSTraverseFunc function, void *argument);
KELMO_API int AGS_fd_setsize(void);

/* Host names and addresses; buffers are written within size. */
KELMO_API int AGS_gethostname(char *buffer, int size);
/* Needs room for 16 characters. */
KELMO_API int AGS_gethostaddr(char *buffer);
KELMO_API void AGS_socketaddr(AHandle connection, char *buffer, int size);
KELMO_API void AGS_sockethost(AHandle connection, char *buffer, int size);
KELMO_API int AGS_get_socket_port(AHandle connection);
KELMO_API int AGS_canonical_name_from_name(const char *name, char *buffer, int size);
KELMO_API int AGS_server_name_from_ip(const char *address, char *buffer, int size);

/* Reading, writing and waiting. */
KELMO_API int AGS_write(AHandle connection, const void *data, int length);
/* size 0: bytes waiting; size < 0: peek at -size bytes; flags AGS_READ_LINE:
 * one line, terminated by a zero byte when its line feed was seen. */
KELMO_API int AGS_read(AHandle connection, void *buffer, int size, int flags);
/* Removes count bytes, waiting for them; 0, the time-out callback's non-zero
 * result, or -1 when they cannot arrive. */
KELMO_API int AGS_trash(AHandle connection, int count);
KELMO_API int AGS_flush(AHandle connection, int *received, int *sent);
KELMO_API int AGS_write_flush(AHandle connection, int *sent);
/* milliseconds < 0 waits without limit, 0 polls. 1 done, 0 time-out or
 * interrupt, -1 when no connection was ever made or the wait failed. */
KELMO_API int AGS_input(int descriptor, long milliseconds);
/* counters: null or four ints raised by the loop. */
KELMO_API int AGS_run(AHandle listening, long milliseconds, int *counters);
KELMO_API int AGS_verify_socket_activity(AHandle connection);
KELMO_API void AGS_verify_all(void);

KELMO_END_DECLS

#endif
