// Connections to the servers: the handshake, the redirect chain, the
// cache of indexed-file connections and the failed-server list.
#include <poll.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "client/include/remclnt/remclnt.h"
#include "client/internal/login.h"
#include "client/internal/settings.h"
#include "client/internal/wire.h"
#include "kelmo/ags.h"
#include "kelmo/clock.h"
#include "kelmo/config.h"
#include "kelmo/dbcs.h"
#include "kelmo/statusw.h"
#include "support/stdlib/internal/endian.h"

namespace remclnt {
namespace {

// Redirects followed by one connect_host at most.
constexpr int kMaxRedirects = 4;

ServerConnection *cache_head;
FailedServer *failed_head;

bool same_host(const char *a, const char *b) { return strncasecmp(a, b, 63) == 0; }

// A cached connection needs no vitality ping when its server answered
// within the connection time-out (DEFAULT_TIMEOUT seconds; below 1: always
// ping) and the socket shows neither a hang-up nor stray input: a server
// that went away since is still found by the ping, and the request is not
// sent on a dead socket.
bool answered_lately(AHandle socket) {
  const auto *info = reinterpret_cast<const ServerInfo *>(AGS_get_user_data(socket));
  const int interval = ACGetValueShort("DEFAULT_TIMEOUT", 0);
  if (!info || !info->last_answer_ms || interval < 1) return false;
  if (monotonic_ms() - info->last_answer_ms >= interval * 1000LL) return false;
  int fd = -1;
  if (AGS_control(socket, AGS_CTL_GET_SOCKET, &fd) != 0 || fd < 0) return false;
  struct pollfd p = {fd, POLLIN | POLLRDHUP, 0};
  return poll(&p, 1, 0) == 0;
}

void copy_host(char (&to)[64], const char *from) {
  std::strncpy(to, from ? from : "", 63);
  to[63] = '\0';
}

struct SavedErrors {
  short f;
  long i;
};

SavedErrors save_errors() { return {*Astdlib_f_errno(), *Astdlib_f_int_errno()}; }

void restore_errors(const SavedErrors &e) {
  *Astdlib_f_errno() = e.f;
  *Astdlib_f_int_errno() = e.i;
}

int socket_event_callback(AHandle connection, int event) {
  if (event == AGS_EVENT_CLOSED) {
    close_client_socket(connection);
    return 0;
  }
  return event == AGS_EVENT_TIMEOUT ? 1 : 0;
}

// Request 1; the server kind, or 0 with the error words set and the socket
// closed.
int check_magic(AHandle conn) {
  unsigned char payload[9];
  kelmo::store_be32(payload, REMCLNT_CLIENT_MAGIC);
  kelmo::store_be16(payload + 4, 3);
  payload[6] = static_cast<unsigned char>(ACGetValueShort("SECURITY_METHOD", 0));
  short dbc_set = Aget_dbc_set();  // -1 while none is chosen: single-byte
  kelmo::store_be16(payload + 7, static_cast<std::uint16_t>(dbc_set > 0 ? dbc_set : 0));
  SrvCommandPiece piece{payload, sizeof payload};
  int n = send_command(conn, SRVOP_CHECK_MAGIC, &piece, 1);
  std::uint32_t magic = 0;
  int kind = 0;
  {
    Reply reply(conn, n);
    if (n < 4 || !reply.u32(&magic)) {
      reply.finish();
      close_client_socket(conn);
      set_interface_errno(REMCLNT_ESOCKET, 0);
      return 0;
    }
    switch (magic) {
      case REMCLNT_MAGIC_IDX: kind = 1; break;
      case REMCLNT_MAGIC_RCL: kind = 2; break;
      case REMCLNT_MAGIC_PRECOMP: kind = 4; break;
      default: break;
    }
    std::uint16_t value = 0;
    if (kind && reply.u16(&value)) {
      if (auto *info = reinterpret_cast<ServerInfo *>(AGS_get_user_data(conn))) {
        info->magic_value = value;
        info->kind = kind;
      }
      std::uint8_t agreed;
      (void)reply.u8(&agreed);  // the agreed security method is not used
    }
    if (!reply.finish()) kind = 0;
  }
  if (!kind) {
    close_client_socket(conn);
    set_interface_errno(magic ? REMCLNT_EUNKNOWN : REMCLNT_ESOCKET, 0);
  }
  return kind;
}

}  // namespace

void close_client_socket(AHandle conn) {
  auto *info = reinterpret_cast<ServerInfo *>(AGS_get_user_data(conn));
  AGS_set_user_data(conn, 0);
  delete info;
  AGS_close_socket(conn);
}

AHandle open_server_socket(unsigned short port, const char *host, int *kind) {
  define_settings();
  AHandle conn = AGS_clnt_make_conn(port, host, socket_event_callback);
  if (!conn) {
    int error = AGS_get_last_error(0);
    if (error == AGS_ECONNREFUSED) set_interface_errno(REMCLNT_EREFUSED, 0);
    else set_interface_errno(REMCLNT_ESOCKET, error);
    return 0;
  }
  int trace = ACGetValueShort("A_TRACE", 0);
  if (trace > 5) AGS_control(conn, AGS_CTL_TRACE, &trace);
  int timeout = ACGetValueShort("DEFAULT_TIMEOUT", 0);
  AGS_control(conn, AGS_CTL_SET_TIMEOUT, &timeout);
  AGS_set_user_data(conn, reinterpret_cast<long>(new ServerInfo{}));
  *kind = check_magic(conn);
  return *kind ? conn : 0;
}

// Requests 6 and 5; false with the socket closed.
bool exchange_versions(AHandle conn, std::uint32_t *version, std::uint32_t *runtime_version) {
  int n = send_command(conn, SRVOP_GET_VERSION, nullptr, 0);
  bool good;
  {
    Reply reply(conn, n);
    good = n >= 4 && reply.u32(version) && (*version >> 16) == 2;
    if (good && !reply.u32(runtime_version)) *runtime_version = 0;
    good = reply.finish() && good;
  }
  if (!good) {
    close_client_socket(conn);
    set_interface_errno(REMCLNT_EVERSION, 0);
    return false;
  }
  unsigned char payload[8];
  kelmo::store_be32(payload, REMCLNT_COMM_VERSION);
  kelmo::store_be32(payload + 4, REMCLNT_RUNTIME_VERSION);
  SrvCommandPiece piece{payload, sizeof payload};
  n = send_command(conn, SRVOP_SET_VERSION, &piece, 1);
  if (n < 0 || !Reply(conn, n).finish()) {
    close_client_socket(conn);
    if (n >= 0) set_interface_errno(REMCLNT_ESOCKET, 0);
    return false;
  }
  return true;
}

namespace {

using Chain = std::vector<std::pair<std::string, unsigned short>>;

bool in_chain(const Chain &chain, const char *host, unsigned short port) {
  for (const auto &[h, p] : chain)
    if (p == port && same_host(h.c_str(), host)) return true;
  return false;
}

ServerConnection *connect_chain(ServerSpec *spec, Chain &chain);

// Request 9 on an indexed-file server. Returns false when the server
// named another one; *result is then that connection (or null on failure)
// and this socket is closed.
bool follow_redirect(AHandle conn, ServerSpec *spec, Chain &chain, ServerConnection **result) {
  int n = send_command(conn, SRVOP_REDIRECT, nullptr, 0);
  if (n <= 0) {
    if (n < 0) {
      close_client_socket(conn);
      *result = nullptr;
      return false;
    }
    return true;
  }
  std::string host;
  std::uint16_t port = 0;
  bool good;
  {
    Reply reply(conn, n);
    std::uint16_t unused;
    good = reply.u16(&unused) && reply.u16(&port);
    std::uint8_t c = 0;
    while (good && (good = reply.u8(&c)) && c != 0) host.push_back(static_cast<char>(c));
    good = reply.finish() && good && !host.empty();
  }
  // The first connection is not used again.
  close_client_socket(conn);
  *result = nullptr;
  if (!good || chain.size() > kMaxRedirects || in_chain(chain, host.c_str(), port)) {
    set_interface_errno(REMCLNT_ESOCKET, 0);
    return false;
  }
  ServerSpec target{};
  target.kind = SERVER_KIND_IDX;
  target.host = host.data();
  target.port = port;
  target.path = const_cast<char *>("");
  ServerConnection *node = connect_chain(&target, chain);
  if (node) {
    copy_host(node->host, spec->host);
    node->port = spec->port;
  }
  *result = node;
  return false;
}

ServerConnection *connect_chain(ServerSpec *spec, Chain &chain) {
  const bool listed = spec->kind >= 1 && spec->kind <= 4;
  if (listed) {
    for (FailedServer *f = failed_head; f; f = f->next) {
      if (f->port == spec->port && same_host(f->host, spec->host)) {
        *Astdlib_f_errno() = f->saved_f_errno;
        *Astdlib_f_int_errno() = static_cast<long>(f->saved_int_errno);
        return nullptr;
      }
    }
    for (ServerConnection *c = cache_head; c; c = c->next) {
      if (c->port != spec->port || (c->flags & SERVER_CONN_DEAD) || !same_host(c->host, spec->host))
        continue;
      if (answered_lately(c->socket)) return c;
      unsigned char payload[4 + 24];
      kelmo::store_be32(payload, static_cast<std::uint32_t>(os_time()));
      std::memcpy(payload + 4, "testing socket vitality", 24);
      SrvCommandPiece piece{payload, sizeof payload};
      SavedErrors before = save_errors();
      int n = send_command(c->socket, SRVOP_PING, &piece, 1);
      if (n >= 0 && Reply(c->socket, n).finish()) {
        restore_errors(before);
        return c;
      }
      c->flags |= SERVER_CONN_DEAD;
      break;
    }
  }
  chain.emplace_back(spec->host ? spec->host : "", spec->port);

  int kind = 0;
  AHandle conn = open_server_socket(spec->port, spec->host, &kind);
  if (!conn) return nullptr;
  std::uint32_t version = 0, runtime_version = 0;
  if (!exchange_versions(conn, &version, &runtime_version)) return nullptr;
  if (kind == SERVER_KIND_IDX) {
    ServerConnection *redirected = nullptr;
    if (!follow_redirect(conn, spec, chain, &redirected)) return redirected;
  }

  if (!connect_host_login(conn, spec)) {
    SavedErrors failure = save_errors();
    if (spec->kind == SERVER_KIND_IDX) {
      auto *f = static_cast<FailedServer *>(std::calloc(1, sizeof(FailedServer)));
      if (f) {
        copy_host(f->host, spec->host);
        f->port = spec->port;
        f->server_kind = kind;
        f->saved_f_errno = failure.f;
        f->saved_int_errno = failure.i;
        f->next = failed_head;
        failed_head = f;
      }
    }
    int n = send_command(conn, SRVOP_DISCONNECT, nullptr, 0);
    if (n >= 0) Reply(conn, n).finish();
    close_client_socket(conn);
    restore_errors(failure);
    return nullptr;
  }
  auto *node = static_cast<ServerConnection *>(std::calloc(1, sizeof(ServerConnection)));
  if (!node) {
    close_client_socket(conn);
    *Astdlib_f_errno() = 14;
    return nullptr;
  }
  copy_host(node->host, spec->host);
  node->socket = conn;
  node->server_version = version;
  node->server_runtime_version = runtime_version;
  node->port = spec->port;
  node->server_kind = kind;
  if (spec->kind == SERVER_KIND_IDX) {
    node->next = cache_head;
    cache_head = node;
  }
  return node;
}

}  // namespace
}  // namespace remclnt

extern "C" {

REMCLNT_API ServerConnection *connect_host(ServerSpec *spec) {
  if (!spec || !spec->host) {
    set_interface_errno(REMCLNT_ESYNTAX, 0);
    return nullptr;
  }
  remclnt::Chain chain;
  return remclnt::connect_chain(spec, chain);
}

REMCLNT_API void disconnect_host(ServerConnection *connection) {
  using remclnt::cache_head;
  for (ServerConnection **link = &cache_head; *link; link = &(*link)->next) {
    if (*link != connection) continue;
    *link = connection->next;
    int n = send_command(connection->socket, SRVOP_DISCONNECT, nullptr, 0);
    if (n >= 0) remclnt::Reply(connection->socket, n).finish();
    remclnt::close_client_socket(connection->socket);
    std::free(connection);
    return;
  }
}

REMCLNT_API void cl_close_host(ServerConnection *connection) {
  if (!connection) return;
  for (ServerConnection *c = remclnt::cache_head; c; c = c->next)
    if (c == connection) return;
  remclnt::close_client_socket(connection->socket);
  std::free(connection);
}

REMCLNT_API int AClientDisconnectFromServer(const char *host, int port) {
  if (!host) return 1;
  for (ServerConnection *c = remclnt::cache_head; c; c = c->next) {
    if (c->port == port && !(c->flags & SERVER_CONN_DEAD) && remclnt::same_host(c->host, host)) {
      disconnect_host(c);
      return 0;
    }
  }
  return 1;
}

REMCLNT_API void traverse_all_hosts(void (*function)(ServerConnection *, void *), void *argument) {
  if (!function) return;
  for (ServerConnection *c = remclnt::cache_head, *next; c; c = next) {
    next = c->next;
    function(c, argument);
  }
}

REMCLNT_API void free_failed_hosts(void) {
  while (FailedServer *f = remclnt::failed_head) {
    remclnt::failed_head = f->next;
    std::free(f);
  }
}

REMCLNT_API int cl_negotiate_remote_AGS(AHandle conn) {
  int remote = 0;
  AGS_control(conn, AGS_CTL_IS_REMOTE, &remote);
  if (remote) return 1;
  unsigned char one = 1;
  SrvCommandPiece piece{&one, 1};
  int n = send_command(conn, SRVOP_COMMAND, &piece, 1);
  if (n < 0) {
    // A server without the request keeps plain mode.
    return *Astdlib_f_errno() == REMCLNT_FERRNO && *Astdlib_f_int_errno() == 109 ? 1 : 0;
  }
  if (!remclnt::Reply(conn, n).finish()) return 0;
  AGS_flush(conn, nullptr, nullptr);
  int mode = 3;
  AGS_control(conn, AGS_CTL_REMOTE, &mode);
  return 1;
}

}  // extern "C"
