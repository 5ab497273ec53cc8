// Tests only: vexel-standin run on a loopback port of its choosing for the
// length of a test, and a connection of the interface configured for it.
#ifndef VEXEL_COBFS_VXCBTESTSRV_H
#define VEXEL_COBFS_VXCBTESTSRV_H

#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace vxcb_test {

// The server with its default administrator ("admin", "ADMIN"), its data
// in dir/data.
class Standin {
 public:
  explicit Standin(const std::string &dir, const std::vector<std::string> &more = {}) : dir_(dir) {
    const std::string pf = dir_ + "/port";
    unlink(pf.c_str());
    mkdir(dir_.c_str(), 0700);
    mkdir((dir_ + "/data").c_str(), 0700);
    std::vector<std::string> args = {STANDIN_PROGRAM, "--data", dir_ + "/data", "--port", "0", "--port-file", pf};
    args.insert(args.end(), more.begin(), more.end());
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      std::vector<char *> av;
      for (auto &a : args) av.push_back(a.data());
      av.push_back(nullptr);
      execv(av[0], av.data());
      _exit(127);
    }
    for (int i = 0; i < 1000 && port_ == 0; ++i) {
      std::ifstream f(pf);
      if (!(f >> port_)) port_ = 0;
      if (!port_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~Standin() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  Standin(const Standin &) = delete;
  Standin &operator=(const Standin &) = delete;
  std::string name() const { return "#" + std::to_string(port_) + "@127.0.0.1"; }
  std::string data(const std::string &file) const { return dir_ + "/data/" + file; }

 private:
  std::string dir_;
  pid_t pid_ = -1;
  int port_ = 0;
};

// An instance element of the configuration on the server, with its rules.
inline std::string instance_of(const Standin &s, const std::string &rules) {
  return "<instance server=\"" + s.name() + "\" user=\"admin\" password=\"ADMIN\" connect=\"yes\">" + rules +
         "</instance>";
}

}  // namespace vxcb_test

#endif
