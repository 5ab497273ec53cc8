// A loopback server for a benchmark: PROGRAM started with --data DIR,
// --port 0 and --port-file DIR/port (then the extra arguments), waited for
// until it has written its port (at most 10 s), and stopped at the end.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace bench {

struct Server {
  pid_t pid = -1;
  int port = 0;  // 0: the server did not come up
};

inline Server start_server(const char *program, const std::string &dir,
                           const std::vector<std::string> &extra = {}) {
  Server s;
  std::string port_file = dir + "/port";
  unlink(port_file.c_str());
  std::vector<std::string> args = {program, "--data", dir, "--port", "0", "--port-file", port_file};
  args.insert(args.end(), extra.begin(), extra.end());
  s.pid = fork();
  if (s.pid == 0) {
    std::vector<char *> av;
    for (auto &a : args) av.push_back(a.data());
    av.push_back(nullptr);
    execv(av[0], av.data());
    _exit(127);
  }
  for (int i = 0; i < 1000 && s.port == 0; i++) {
    std::ifstream pf(port_file);
    pf >> s.port;
    if (!s.port) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return s;
}

inline void stop_server(Server &s) {
  if (s.pid <= 0) return;
  kill(s.pid, SIGTERM);
  waitpid(s.pid, nullptr, 0);
  s.pid = -1;
}

}  // namespace bench
