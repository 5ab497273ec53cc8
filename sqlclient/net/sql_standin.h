// Test helper: vxsql-standin started on a loopback port chosen at run time
// in a private directory, with its users file and trace.
#ifndef VXSQL_NET_SQL_STANDIN_H
#define VXSQL_NET_SQL_STANDIN_H

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace vxsql_test {

inline std::string standin_hash(const char *name, const char *pw) {
  std::string cmd = std::string(SQLSTANDIN_PROGRAM) + " --hash " + name + " " + pw;
  FILE *p = popen(cmd.c_str(), "r");
  char buf[512] = {};
  if (p && fgets(buf, sizeof buf, p)) buf[strcspn(buf, "\n")] = 0;
  if (p) pclose(p);
  return buf;
}

class SqlStandIn {
 public:
  explicit SqlStandIn(std::vector<std::string> extra = {}) {
    char tmpl[] = "/tmp/sqlstandin-XXXXXX";
    dir_ = mkdtemp(tmpl);
    {
      // The inner scope closes, and so flushes, the users file before the child that reads it is
      // started.
      std::ofstream u(dir_ + "/users");
      u << standin_hash("N", "pw1") << "\n" << standin_hash("alice", "secret") << "\n";
    }
    std::vector<std::string> args = {SQLSTANDIN_PROGRAM, "--data", dir_, "--port", "0", "--port-file",
                                      dir_ + "/port", "--users", dir_ + "/users", "--trace", dir_ + "/trace"};
    args.insert(args.end(), extra.begin(), extra.end());
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      std::vector<char *> av;
      for (auto &a : args) av.push_back(a.data());
      av.push_back(nullptr);
      execv(av[0], av.data());
      // Reached only if execv fails. _exit ends the child without running the exit handlers it
      // inherited from the test.
      _exit(127);
    }
    // Polls 1000 times, 10 ms apart, so about 10 s at most; port_ stays 0 if no port was written
    // by then.
    for (int i = 0; i < 1000 && port_ == 0; i++) {
      std::ifstream pf(dir_ + "/port");
      pf >> port_;
      if (!port_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~SqlStandIn() {
    stop();
    std::string cmd = "rm -rf " + dir_;
    (void)!system(cmd.c_str());
  }
  // SIGTERM, waiting at most 30 s.
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int i = 0;
    for (; i < 3000 && waitpid(pid_, nullptr, WNOHANG) == 0; i++)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // i reaches 3000 only if no wait saw the child end; after SIGKILL the blocking waitpid
    // collects it.
    if (i == 3000) {
      ADD_FAILURE() << "vxsql-standin did not end on SIGTERM";
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }
  int port() const { return port_; }
  const std::string &dir() const { return dir_; }
  // "service@127.0.0.1:db"
  std::string connstr(const char *db = "demo") const {
    std::string s = std::to_string(port_);
    s += "@127.0.0.1:";
    s += db;
    return s;
  }
  std::string trace() const {
    std::ifstream t(dir_ + "/trace");
    std::stringstream s;
    s << t.rdbuf();
    return s.str();
  }
  bool alive() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

 private:
  std::string dir_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace vxsql_test

#endif
