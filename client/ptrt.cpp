// Pass-through runtimes: the front end's start request (151), and the
// runtime's own connection back to the server (161 pairs it, 162 to 164
// carry its data, status and stop; what the server relays is read raw).
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "client/include/remclnt/remexec.h"
#include "client/internal/owned.h"
#include "client/internal/wire.h"
#include "kelmo/ags.h"
#include "support/stdlib/internal/endian.h"

namespace {

// The pass-through socket of this process (0 when none) and whether this
// module started the socket layer for it.
AHandle g_ptrt;
bool g_started_layer;

// A lost connection is seen by the next call; the handle stays ours until
// AClientPTRTClose, so it is never released under a caller.
int ptrt_event(AHandle, int event) { return event == AGS_EVENT_TIMEOUT ? 1 : 0; }

// A request of the runtime's side: a reply, with data or without, is
// success; its data is not used.
int ptrt_request(int code, const SrvCommandPiece *pieces, int count) {
  if (!g_ptrt) return 0;
  const int n = send_command(g_ptrt, code, pieces, count);
  if (n < 0) return 0;
  return remclnt::Reply(g_ptrt, n).finish() ? 1 : 0;
}

bool valid_data(const void *data, int length) { return length >= 0 && (data || length == 0); }

// Bytes the socket layer holds plus those the system holds; -1 when
// nothing is held and the peer has gone.
int bytes_waiting(AHandle socket) {
  const int buffered = AGS_read(socket, nullptr, 0, 0);
  if (buffered < 0) return -1;
  int fd = -1;
  if (AGS_control(socket, AGS_CTL_GET_SOCKET, &fd) != 0 || fd < 0) return buffered > 0 ? buffered : -1;
  int pending = 0;
  if (ioctl(fd, FIONREAD, &pending) != 0) pending = 0;
  if (buffered + pending > 0) return buffered + pending;
  struct pollfd p = {fd, POLLIN | POLLRDHUP, 0};
  if (poll(&p, 1, 0) == 1 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR))) return -1;
  return 0;
}

}  // namespace

extern "C" {

REMCLNT_API int AClientStartPTRT(const char *host, int port, void *, void *, const char *command) {
  if (!cl_set_busy(151)) return -1;
  ServerConnection *c =
      remclnt::open_owned_connection(SERVER_KIND_HOSTPORT, host, port, nullptr, nullptr);
  if (!c) {
    cl_clear_busy();
    return -1;
  }
  const char *text = command ? command : "";
  SrvCommandPiece piece{text, static_cast<std::int64_t>(std::strlen(text) + 1)};
  const int n = send_command(c->socket, 151, &piece, 1);
  const bool good = n >= 0 && remclnt::Reply(c->socket, n).finish();
  cl_clear_busy();
  if (!good) {
    remclnt::close_owned(c);
    return -1;
  }
  // The connection carries the session from here: the socket stays open
  // for the caller, who closes it; the node is not needed any more.
  remclnt::hand_over(c->socket);
  std::free(c);
  return 0;
}

REMCLNT_API int AClientPTRTConnect(int port) {
  AClientPTRTClose();
  if (port <= 0 || port > 65535) return 0;
  if (!AGS_startup()) return 0;
  g_started_layer = true;
  AHandle s = AGS_clnt_make_conn(static_cast<unsigned short>(port), "localhost", ptrt_event);
  if (!s) {
    AClientPTRTClose();
    return 0;
  }
  g_ptrt = s;
  unsigned char pid[4];
  kelmo::store_be32(pid, static_cast<std::uint32_t>(getpid()));
  SrvCommandPiece piece{pid, 4};
  if (!ptrt_request(161, &piece, 1)) {
    AClientPTRTClose();
    return 0;
  }
  return 1;
}

REMCLNT_API int AClientPTRTSend(const void *data, int length) {
  if (!g_ptrt || !valid_data(data, length)) return 0;
  SrvCommandPiece piece{data, length};
  return ptrt_request(162, &piece, length > 0 ? 1 : 0);
}

REMCLNT_API int AClientPTRTStatus(const void *data, int length, int replace) {
  if (!g_ptrt || !valid_data(data, length)) return 0;
  unsigned char flag = replace ? 1 : 0;
  SrvCommandPiece pieces[] = {{&flag, 1}, {data, length}};
  return ptrt_request(163, pieces, length > 0 ? 2 : 1);
}

REMCLNT_API int AClientPTRTStop(const void *data, int length) {
  if (!g_ptrt || !valid_data(data, length)) return 0;
  SrvCommandPiece piece{data, length};
  return ptrt_request(164, &piece, length > 0 ? 1 : 0);
}

REMCLNT_API int AClientPTRTRecv(void *buffer, int length) {
  if (!g_ptrt) return 0;
  if (!buffer && length == 0) return bytes_waiting(g_ptrt);
  if (!buffer || length < 0) return -1;
  if (length == 0) return 0;
  // What is already here, else wait for the first byte; never more than
  // the caller's buffer holds.
  int here = AGS_read(g_ptrt, nullptr, 0, 0);
  if (here < 0) return -1;
  if (here == 0) {
    const int got = AGS_read(g_ptrt, buffer, 1, 0);
    if (got != 1) return -1;
    here = AGS_read(g_ptrt, nullptr, 0, 0);
    const int more = here < length - 1 ? here : length - 1;
    if (more <= 0) return 1;
    const int r = AGS_read(g_ptrt, static_cast<char *>(buffer) + 1, more, 0);
    return r < 0 ? 1 : 1 + r;
  }
  const int want = here < length ? here : length;
  return AGS_read(g_ptrt, buffer, want, 0);
}

REMCLNT_API void AClientPTRTClose(void) {
  if (g_ptrt) {
    delete reinterpret_cast<remclnt::ServerInfo *>(AGS_get_user_data(g_ptrt));
    AGS_set_user_data(g_ptrt, 0);
    AGS_close_socket(g_ptrt);
    g_ptrt = 0;
  }
  if (g_started_layer) {
    AGS_shutdown();
    g_started_layer = false;
  }
}

REMCLNT_API int AClientContinuePTRT(void) { return 0; }
REMCLNT_API int AClientPingPTRT(void) { return 0; }
REMCLNT_API int AClientPollPTRT(void) { return 0; }
REMCLNT_API int AClientTerminatePTRT(void) { return 0; }

}  // extern "C"
