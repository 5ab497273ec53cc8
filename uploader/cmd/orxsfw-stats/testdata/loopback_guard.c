/* Loaded with LD_PRELOAD under the uploader's end-to-end tests: every
 * connect to an address outside 127.0.0.0/8 and ::1 is refused (EACCES)
 * and recorded, one "address port" line each, in the file that
 * LOOPBACK_GUARD_LOG names. */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

typedef int (*connect_fn)(int, const struct sockaddr *, socklen_t);

static int is_loopback(const struct sockaddr *sa, socklen_t len, char *text, size_t size, unsigned *port) {
  if (sa->sa_family == AF_INET && len >= sizeof(struct sockaddr_in)) {
    const struct sockaddr_in *in = (const struct sockaddr_in *)sa;
    inet_ntop(AF_INET, &in->sin_addr, text, size);
    *port = ntohs(in->sin_port);
    return (ntohl(in->sin_addr.s_addr) >> 24) == 127;
  }
  if (sa->sa_family == AF_INET6 && len >= sizeof(struct sockaddr_in6)) {
    const struct sockaddr_in6 *in6 = (const struct sockaddr_in6 *)sa;
    inet_ntop(AF_INET6, &in6->sin6_addr, text, size);
    *port = ntohs(in6->sin6_port);
    if (IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr)) return 1;
    /* ::ffff:127.x.y.z is IPv4 loopback too. */
    return IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr) && in6->sin6_addr.s6_addr[12] == 127;
  }
  /* Local sockets and the rest reach no network. */
  snprintf(text, size, "family-%d", sa->sa_family);
  *port = 0;
  return sa->sa_family != AF_INET && sa->sa_family != AF_INET6;
}

/* Exported: the tree builds with hidden symbols by default. */
__attribute__((visibility("default"))) int connect(int fd, const struct sockaddr *sa, socklen_t len) {
  static connect_fn real;
  if (!real) real = (connect_fn)dlsym(RTLD_NEXT, "connect");
  char text[INET6_ADDRSTRLEN + 16];
  unsigned port = 0;
  if (sa && !is_loopback(sa, len, text, sizeof text, &port)) {
    const char *log = getenv("LOOPBACK_GUARD_LOG");
    if (log) {
      int lfd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
      if (lfd >= 0) {
        char line[sizeof text + 16];
        int n = snprintf(line, sizeof line, "%s %u\n", text, port);
        if (n > 0) (void)!write(lfd, line, (size_t)n);
        close(lfd);
      }
    }
    errno = EACCES;
    return -1;
  }
  return real(fd, sa, len);
}
