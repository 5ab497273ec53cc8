// zakshare: our shared-code server. "-start" puts a server in the
// background and returns once it listens; "-kill" stops the running one;
// "-info" prints what it serves.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "cobexec/share.h"
#include "kelmo/ags.h"
#include "kelmo/config.h"
#include "platform/peers/zakshare/server.h"

namespace {

constexpr int kStartWaitTenths = 100;

int usage() {
  fprintf(stderr, "usage: zakshare -start | -kill | -info\n");
  return 2;
}

void settings() {
  ACInit();
  Ashare_define_variables();
  ACCheckEnvironment(0);
  if (const char *t = getenv("ZAKSHARE_TRACE")) Ashare_trace_set_level(static_cast<int>(strtol(t, nullptr, 0)));
}

// The server in a child that leaves the session; the parent returns 0 once
// the port is published, 1 when the child gave up.
int start() {
  int ready[2];
  if (pipe(ready) != 0) return 1;
  const pid_t pid = fork();
  if (pid < 0) return 1;
  if (pid == 0) {
    close(ready[0]);
    setsid();
    // A daemon holds none of its starter's streams (whoever waits for
    // their end would wait for the server); the trace keeps standard error.
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, 0);
      dup2(null, 1);
      if (!Ashare_trace_get_level()) dup2(null, 2);
      if (null > 2) close(null);
    }
    zakshare::install_signal_handlers();
    zakshare::Server server;
    const bool ok = server.start();
    const char byte = ok ? 1 : 0;
    if (write(ready[1], &byte, 1) != 1) {
    }
    close(ready[1]);
    if (!ok) _exit(1);
    // Nothing is printed from here on: standard output may be gone.
    server.run();
    AGS_shutdown();
    _exit(0);
  }
  close(ready[1]);
  char byte = 0;
  ssize_t n;
  while ((n = read(ready[0], &byte, 1)) < 0 && errno == EINTR) {
  }
  close(ready[0]);
  if (n != 1 || byte != 1) {
    int status = 0;
    waitpid(pid, &status, 0);
    return 1;
  }
  printf("zakshare started, pid %d, port %d\n", static_cast<int>(pid), Ashare_shm_find_port());
  return 0;
}

// One request to the running server.
int request(int type) {
  int port = 0;
  Ashare_client_find_server_and_port(&port);
  if (!port) {
    fprintf(stderr, "zakshare: no server is running\n");
    return 1;
  }
  const AHandle h = Ashare_client_connect(nullptr, port);
  if (!h || !Ashare_client_handshake(h, nullptr)) {
    fprintf(stderr, "zakshare: the server on port %d does not answer\n", port);
    if (h) Ashare_client_disconnect(h);
    return 1;
  }
  AshareMessage m;
  Ashare_message_set_header(&m, type);
  AshareMessage r;
  int rc = 1;
  if (Ashare_message_send(h, &m)) {
    if (type == ASHARE_KILL) {
      rc = Ashare_message_receive(h, &r, ASHARE_ACK) ? 0 : 1;
    } else if (Ashare_message_receive(h, &r, ASHARE_DATA) && r.size < (1u << 20)) {
      std::string text(r.size, '\0');
      if (Ashare_message_receive_raw(h, text.data(), static_cast<int>(r.size))) {
        fputs(text.c_str(), stdout);
        rc = 0;
      }
    }
  }
  Ashare_client_disconnect(h);
  if (rc) fprintf(stderr, "zakshare: no answer from the server\n");
  return rc;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) return usage();
  settings();
  if (strcmp(argv[1], "-start") == 0) return start();
  if (strcmp(argv[1], "-kill") == 0) return request(ASHARE_KILL);
  if (strcmp(argv[1], "-info") == 0) return request(ASHARE_INFO);
  return usage();
}
