// vxsql-winlayer-test [--registry DIR]: the Windows socket layer's cases
// under wine, linked with the driver's own objects. Prints one line per
// failed check and "N passed, N failed" at the end; exit code 0 when all
// passed. With --registry the installation directory of the registry must
// read as DIR (the test script writes it first); without, it must be
// missing.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "sqlclient/internal/net.h"
#include "sqlclient/win/win_layer.h"

namespace {

int g_pass = 0, g_fail = 0;

void check(bool ok, const char *what, int line) {
  if (ok) {
    g_pass++;
  } else {
    g_fail++;
    printf("FAIL line %d: %s\n", line, what);
  }
}
#define CHECK(x) check((x), #x, __LINE__)

int WSAAPI grant_1_1(WORD, LPWSADATA d) {
  memset(d, 0, sizeof *d);
  d->wVersion = MAKEWORD(1, 1);
  return 0;
}
int WSAAPI no_host_name(char *, int) { return SOCKET_ERROR; }

uint16_t port_of(const sockaddr_storage &a) {
  return ntohs(a.ss_family == AF_INET6 ? reinterpret_cast<const sockaddr_in6 &>(a).sin6_port
                                       : reinterpret_cast<const sockaddr_in &>(a).sin_port);
}

void address_lookup() {
  struct Case {
    const char *service, *host;
    bool ipv4_only;
    int family;
    uint16_t port;
  };
  // The port is the service text as a number, 6597 when its low 16 bits
  // are 0 (names among them); a colon asks for IPv6.
  static const Case kCases[] = {
      {"6000", "127.0.0.1", false, AF_INET, 6000}, {"0", "127.0.0.1", false, AF_INET, 6597},
      {"sqlnw", "127.0.0.1", false, AF_INET, 6597}, {"65536", "127.0.0.1", false, AF_INET, 6597},
      {"7000", "::1", false, AF_INET6, 7000},       {"7001", "localhost", true, AF_INET, 7001},
      {"7002", "", true, AF_INET, 7002},
  };
  for (const Case &c : kCases) {
    if (c.ipv4_only) _putenv("VXSQL_IPV4_ONLY=1");
    else _putenv("VXSQL_IPV4_ONLY=");
    sockaddr_storage a = {};
    int family = -1;
    const int rc = os_getaddr_forservice(c.service, c.host, &a, &family);
    char what[128];
    snprintf(what, sizeof what, "lookup of %s on \"%s\"", c.service, c.host);
    check(rc == 0 && family == c.family && a.ss_family == c.family && port_of(a) == c.port, what, __LINE__);
  }
  _putenv("VXSQL_IPV4_ONLY=");
  // Without this machine's name there is no address to give: -20215.
  vxsql::os_set_socket_hooks(nullptr, no_host_name);
  sockaddr_storage a = {};
  int family = 0;
  CHECK(os_getaddr_forservice("6000", "localhost", &a, &family) == -20215);
  CHECK(os_getaddr_forservice("6000", "", &a, &family) == -20215);
  vxsql::os_set_socket_hooks(nullptr, nullptr);
}

void select_and_connect() {
  SOCKET l = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int len = sizeof a;
  CHECK(bind(l, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 && listen(l, 4) == 0 &&
        getsockname(l, reinterpret_cast<sockaddr *>(&a), &len) == 0);
  const int64_t c = dxp_socket_fns.socket(AF_INET);
  CHECK(c != -1);
  CHECK(vxsql::os_set_blockoff(c, nullptr) == 0);
  CHECK(vxsql::os_connect_timed(c, reinterpret_cast<sockaddr *>(&a), sizeof a, 2) == 0);
  CHECK(vxsql::os_set_blockon(c, nullptr) == 0);
  SOCKET s = accept(l, nullptr, nullptr);
  const int64_t rd[3] = {c, c, c};
  // Nothing to read yet; the same socket three times counts once.
  CHECK(vxsql::os_select(rd, 3, nullptr, 0, nullptr, 0, 0) == 0);
  CHECK(send(s, "x", 1, 0) == 1);
  CHECK(vxsql::os_select(rd, 3, nullptr, 0, nullptr, 0, 2) == 1);
  // With the process-wide time-out a receive that gets nothing fails as a
  // reset connection, and the connection stays reset.
  char b[4];
  CHECK(dxp_socket_fns.recv(c, b, sizeof b, 0) == 1);
  dxp_set_io_timeout(1);
  const DWORD t0 = GetTickCount();
  errno = 0;
  CHECK(dxp_socket_fns.recv(c, b, sizeof b, 0) == -1 && errno == ECONNRESET);
  CHECK(GetTickCount() - t0 < 2500);
  CHECK(send(s, "y", 1, 0) == 1);
  CHECK(dxp_socket_fns.send(c, "z", 1, 0) == -1 && errno == ECONNRESET);
  dxp_set_io_timeout(0);
  closesocket(s);
  dxp_socket_fns.socket_close(c);
  // A connect with a time-out to a port nobody listens on fails.
  closesocket(l);
  const int64_t d = dxp_socket_fns.socket(AF_INET);
  vxsql::os_set_blockoff(d, nullptr);
  CHECK(vxsql::os_connect_timed(d, reinterpret_cast<sockaddr *>(&a), sizeof a, 2) == -1);
  dxp_socket_fns.socket_close(d);
}

void default_dir(const char *expected) {
  char dir[512];
  const int rc = vxsql::os_get_default_dir(dir);
  if (!expected) {
    CHECK(rc == -1);
    return;
  }
  CHECK(rc == 0 && strcmp(dir, expected) == 0);
}

// A version other than 2.2 leaves the sockets unstarted: a connect fails
// with -20212 and the process goes on.
void winsock_version() {
  vxsql::stop_sockets();
  vxsql::os_set_socket_hooks(grant_1_1, nullptr);
  CHECK(vxsql::start_sockets() == -1);
  CHECK(!vxsql::sockets_started());
  CHECK(dxp_socket_fns.socket(AF_INET) == -1);
  int err = 0;
  dxp_rqtcphdl_t h("6597@127.0.0.1:demo", "alice", "secret", &err, nullptr, 0);
  CHECK(err == -20212);
  vxsql::os_set_socket_hooks(nullptr, nullptr);
  CHECK(vxsql::start_sockets() == 1);
}

}  // namespace

int main(int argc, char **argv) {
  const char *dir = argc == 3 && strcmp(argv[1], "--registry") == 0 ? argv[2] : nullptr;
  if (vxsql::start_sockets() != 1) {
    printf("FAIL: WinSock 2.2 did not start\n");
    return 1;
  }
  address_lookup();
  select_and_connect();
  default_dir(dir);
  winsock_version();
  printf("%d passed, %d failed\n", g_pass, g_fail);
  return g_fail ? 1 : 0;
}
