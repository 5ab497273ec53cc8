// SYSCFG round trips through the engine client's dispatcher to
// vexel-standin over loopback, against raw framed exchanges of the same
// sizes between two processes (the second process is the peer here); and
// the same SYSCFG round trips over shared memory to the same stand-in.
//   vexel_bench STANDIN_PROGRAM [COUNT]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "serverproc.h"
#include "vexel/vxsess.h"

namespace {

constexpr size_t kRequest = 16 + 48;        // header and long request block
constexpr size_t kReply = 16 + 56 + 1024;   // header, response block, configuration

bool full(int fd, unsigned char *b, size_t n, bool rd) {
  size_t d = 0;
  while (d < n) {
    ssize_t r = rd ? recv(fd, b + d, n - d, 0) : send(fd, b + d, n - d, MSG_NOSIGNAL);
    if (r <= 0) return false;
    d += (size_t)r;
  }
  return true;
}

// One framed message: a 4-byte length word and the bytes.
bool send_msg(int fd, std::vector<unsigned char> &m) {
  uint32_t n = (uint32_t)m.size();
  std::vector<unsigned char> f(4 + m.size());
  for (int i = 0; i < 4; i++) f[i] = (unsigned char)(n >> (8 * i));
  std::memcpy(f.data() + 4, m.data(), m.size());
  return full(fd, f.data(), f.size(), false);  // one write per message, as the client does
}
bool recv_msg(int fd, std::vector<unsigned char> &m) {
  unsigned char w[4];
  if (!full(fd, w, 4, true)) return false;
  uint32_t n = w[0] | w[1] << 8 | w[2] << 16 | (uint32_t)w[3] << 24;
  m.resize(n);
  return full(fd, m.data(), n, true);
}

double raw_exchanges(long count) {
  int lfd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(lfd, (sockaddr *)&a, sizeof a);
  listen(lfd, 1);
  socklen_t l = sizeof a;
  getsockname(lfd, (sockaddr *)&a, &l);
  pid_t pid = fork();
  if (pid == 0) {
    int c = accept(lfd, nullptr, nullptr);
    int on = 1;
    setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    std::vector<unsigned char> m, r(kReply, 7);
    while (recv_msg(c, m) && send_msg(c, r)) {
    }
    _exit(0);
  }
  close(lfd);
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  connect(fd, (sockaddr *)&a, sizeof a);
  int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  std::vector<unsigned char> q(kRequest, 1), r;
  auto t0 = std::chrono::steady_clock::now();
  for (long i = 0; i < count; i++)
    if (!send_msg(fd, q) || !recv_msg(fd, r)) break;
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  close(fd);
  waitpid(pid, nullptr, 0);
  return s;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: vexel_bench STANDIN_PROGRAM [COUNT]\n");
    return 2;
  }
  long count = argc > 2 ? std::atol(argv[2]) : 100000;
  char tmpl[] = "/tmp/vexel-bench-XXXXXX";
  std::string dir = mkdtemp(tmpl);
  bench::Server srv = bench::start_server(argv[1], dir, {"--shm-dir", dir, "--name", "VXBENCH"});
  char name[64];
  std::snprintf(name, sizeof name, "#%d@127.0.0.1", srv.port);
  int rc = INTISAMX4(10, 32, 4, 10, 33, "admin", "ADMIN", name);
  if (rc) {
    std::fprintf(stderr, "vexel_bench: logon failed: %d\n", rc);
    bench::stop_server(srv);
    return 1;
  }
  int32_t cfg[256];
  auto t0 = std::chrono::steady_clock::now();
  for (long i = 0; i < count; i++)
    if (SYSCFG(cfg)) break;
  double client = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  STPUSR();
  // The same calls over shared memory to the same server.
  setenv("VEXEL_SHMEM_DIRECTORY", dir.c_str(), 1);
  double shm = -1;
  rc = INTISAMX4(10, 32, 4, 10, 33, "admin", "ADMIN", "VXBENCH^FSHAREMM");
  if (rc) {
    std::fprintf(stderr, "vexel_bench: shared-memory logon failed: %d\n", rc);
  } else {
    t0 = std::chrono::steady_clock::now();
    for (long i = 0; i < count; i++)
      if (SYSCFG(cfg)) break;
    shm = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    STPUSR();
  }
  bench::stop_server(srv);
  std::remove((dir + "/port").c_str());
  rmdir(dir.c_str());
  double raw = raw_exchanges(count);
  std::printf("vexel_bench: %ld SYSCFG round trips %.3f s, raw framed exchanges %.3f s, ratio %.2f\n",
              count, client, raw, client / raw);
  if (shm >= 0)
    std::printf("vexel_bench: %ld SYSCFG round trips over shared memory %.3f s, over TCP %.3f s, "
                "ratio %.2f\n", count, shm, client, shm / client);
  return shm >= 0 ? 0 : 1;
}
