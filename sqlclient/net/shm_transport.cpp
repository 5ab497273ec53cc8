// The shared-memory transport of a local server (not built yet: every
// logon fails, so the connect sequence goes on over TCP).
#include "sqlclient/internal/shm_transport.h"

#include <errno.h>

#include "sqlclient/internal/net.h"

int64_t shm_socketi() { return -1; }
int64_t shm_socket(int) { return shm_socketi(); }
int shm_connect(int64_t, const struct sockaddr *, socklen_t) { return -1; }
ssize_t shm_send(int64_t, const void *, size_t, int) {
  errno = 0;
  return -1;
}
ssize_t shm_recv(int64_t, void *, size_t, int) {
  errno = 0;
  return -1;
}
int shm_socket_close(int64_t) { return 0; }
int shm_socket_force_close(int64_t) { return 0; }

namespace {
int shm_setsockopt(int64_t, int, int, const void *, socklen_t) { return 0; }
int shm_set_dmnsockopt(int64_t) { return 0; }
int shm_connect_fn(int64_t s, const struct sockaddr *a, socklen_t n) { return shm_connect(s, a, n) == 1 ? 0 : -1; }
int shm_select(int64_t, int, int) { return -1; }
}  // namespace

const dxp_osfns_t dxp_shm_fns = {
    .setsockopt = shm_setsockopt,
    .set_dmnsockopt = shm_set_dmnsockopt,
    .socket = shm_socket,
    .socket_close = shm_socket_close,
    .connect = shm_connect_fn,
    .send = shm_send,
    .recv = shm_recv,
    .select = shm_select,
};
