// The shared-memory transport of a local server: the connection object
// (an int64 handle in the transport's socket slot) and its operations.
#ifndef VXSQL_INTERNAL_SHM_TRANSPORT_H
#define VXSQL_INTERNAL_SHM_TRANSPORT_H

#include <stdint.h>
#include <sys/socket.h>
#include <sys/types.h>

// A new connection object, or -1 when memory fails.
int64_t shm_socketi();
int64_t shm_socket(int family);
// The logon; 1 on success, -1 on failure.
int shm_connect(int64_t s, const struct sockaddr *address, socklen_t length);
ssize_t shm_send(int64_t s, const void *data, size_t length, int flags);
ssize_t shm_recv(int64_t s, void *buffer, size_t length, int flags);
int shm_socket_close(int64_t s);
int shm_socket_force_close(int64_t s);
// The connection's semaphore set, current data segment and server
// process (tests).
void shm_ids(int64_t s, int *semid, int *shmid, int *server);

#endif
