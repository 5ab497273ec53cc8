// The shared-memory session of the Windows build with a server on the
// same machine. The handshake over the server's named pipe is not built
// yet: every open gives -1, so the transport goes on over TCP.
#include <stdlib.h>

#include "sqlclient/internal/net.h"
#include "sqlclient/internal/shm_transport.h"

namespace {

// The session handle: what the transport holds in its socket slot.
struct shm_sock_t {
  void *open_state;
  void *state;
  uint16_t buffer_size;
  uint32_t flags;
  uint32_t read_pos;
  uint8_t data_ready;
};

int shm_setsockopt(int64_t, int, int, const void *, socklen_t) { return 0; }
int shm_set_dmnsockopt(int64_t) { return 0; }
int shm_connect_fn(int64_t s, const struct sockaddr *a, socklen_t n) { return shm_connect(s, a, n) >= 0 ? 0 : -1; }
int shm_select(int64_t, int, int) { return -2; }

}  // namespace

int64_t shm_socketi() {
  auto *h = static_cast<shm_sock_t *>(calloc(1, sizeof(shm_sock_t)));
  if (!h) return -1;
  h->buffer_size = 4096;
  return reinterpret_cast<int64_t>(h);
}

int64_t shm_socket(int) { return shm_socketi(); }

int shm_connect(int64_t, const struct sockaddr *, socklen_t) { return -1; }

ssize_t shm_send(int64_t, const void *, size_t, int) { return -1; }
ssize_t shm_recv(int64_t, void *, size_t, int) { return -1; }

int shm_socket_close(int64_t s) {
  if (s == 0 || s == 1 || s == -1) return 0;
  free(reinterpret_cast<shm_sock_t *>(s));
  return 0;
}

int shm_socket_force_close(int64_t s) { return shm_socket_close(s); }

void shm_ids(int64_t, int *semid, int *shmid, int *server) {
  if (semid) *semid = -1;
  if (shmid) *shmid = -1;
  if (server) *server = -1;
}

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
