/* Host tests of the engine client that need nothing of its state: whether
 * a host is this machine, and a host's first IPv4 address. The SQL client
 * library compiles this unit too. */
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include "internal/vxlocal.h"
#include "vexel/vxappx.h"
#include "vexel/vxsmall.h"

VX_API int32_t chkloclconn(const char *host) {
  if (!host || !*host) return 1;
  struct addrinfo hint = {.ai_family = AF_INET}, *res = NULL;
  if (getaddrinfo(host, NULL, &hint, &res) != 0 || !res) return 0;
  struct in_addr a = ((struct sockaddr_in *)res->ai_addr)->sin_addr;
  freeaddrinfo(res);
  if (a.s_addr == htonl(INADDR_LOOPBACK)) return 1;
  char me[256];
  if (gethostname(me, sizeof me) != 0) return 0;
  me[sizeof me - 1] = 0;
  if (getaddrinfo(me, NULL, &hint, &res) != 0 || !res) return 0;
  int same = a.s_addr != 0 && ((struct sockaddr_in *)res->ai_addr)->sin_addr.s_addr == a.s_addr;
  freeaddrinfo(res);
  return same;
}

VX_API uint32_t GetHostAddressV4(const char *pHostName) {
  if (!pHostName || !*pHostName) return 0xFFFFFFFFu;
  struct addrinfo hints, *res = NULL;
  memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_INET, hints.ai_socktype = SOCK_STREAM, hints.ai_protocol = IPPROTO_TCP;
  if (getaddrinfo(pHostName, NULL, &hints, &res) || !res) return 0xFFFFFFFFu;
  uint32_t a = 0xFFFFFFFFu;
  for (struct addrinfo *p = res; p; p = p->ai_next)
    if (p->ai_family == AF_INET) {
      a = ((const struct sockaddr_in *)p->ai_addr)->sin_addr.s_addr;
      break;
    }
  freeaddrinfo(res);
  return a;
}
