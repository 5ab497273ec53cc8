// Test helpers of vexel-standin's tests: the server program started on a
// loopback port chosen at run time in a private directory, and raw
// connections to it.
#ifndef PLATFORM_VEXELSRV_STANDIN_TESTLIB_H
#define PLATFORM_VEXELSRV_STANDIN_TESTLIB_H

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "vexel/vxatrd.h"
#include "vexel/vxdigest.h"
#include "vexel/vxifil.h"
#include "vexel/vxsegm.h"
#include "vexel/vxsess.h"

namespace standin_test {

inline std::string run_hash(const char *name, const char *pw) {
  std::string cmd = std::string(STANDIN_PROGRAM) + " --hash " + name + " " + pw;
  FILE *p = popen(cmd.c_str(), "r");
  char buf[512] = {};
  if (p && fgets(buf, sizeof buf, p)) buf[strcspn(buf, "\n")] = 0;
  if (p) pclose(p);
  return buf;
}

class StandIn {
 public:
  explicit StandIn(std::vector<std::string> extra = {}) {
    char tmpl[] = "/tmp/standin-XXXXXX";
    dir_ = mkdtemp(tmpl);
    std::ofstream u(dir_ + "/users");
    u << run_hash("alice", "secret") << "\n" << "anonymous::\n" << run_hash("root", "rootpw") << ":admin\n";
    u.close();
    std::vector<std::string> args = {STANDIN_PROGRAM, "--data", dir_, "--port", "0",
                                      "--port-file", dir_ + "/port", "--users", dir_ + "/users",
                                      "--trace", dir_ + "/trace"};
    args.insert(args.end(), extra.begin(), extra.end());
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);  // no server outlives a test program that died
      std::vector<char *> av;
      for (auto &a : args) av.push_back(a.data());
      av.push_back(nullptr);
      execv(av[0], av.data());
      _exit(127);
    }
    // Up to 30 s for the port: a loaded machine can take seconds to start
    // the server; one that died is not waited for.
    for (int i = 0; i < 3000 && port_ == 0; i++) {
      std::ifstream pf(dir_ + "/port");
      pf >> port_;
      if (port_) break;
      if (pid_ < 0 || waitpid(pid_, nullptr, WNOHANG) != 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // A server that does not end within 30 s of SIGTERM fails the test and is
  // killed, rather than holding the test until ctest's limit.
  ~StandIn() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int i = 0;
      for (; i < 3000 && waitpid(pid_, nullptr, WNOHANG) == 0; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (i == 3000) {
        ADD_FAILURE() << "vexel-standin did not end on SIGTERM";
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
      }
    }
    std::string cmd = "rm -rf " + dir_;
    (void)!system(cmd.c_str());
  }
  int port() const { return port_; }
  const std::string &dir() const { return dir_; }
  // Built by appends: GCC 12 at -O3 mistakes the concatenation of
  // temporaries for overlapping copies (-Wrestrict).
  std::string name() const {
    std::string n = "#";
    n += std::to_string(port_);
    n += "@127.0.0.1";
    return n;
  }
  std::string trace() const {
    std::ifstream t(dir_ + "/trace");
    std::stringstream s;
    s << t.rdbuf();
    return s.str();
  }
  bool alive() const { return waitpid(pid_, nullptr, WNOHANG) == 0; }
  // Sends SIGTERM and waits up to ms for the end: the wait status, or -1
  // when the server was still running (it is then killed).
  int stop(int ms) {
    if (pid_ <= 0) return -1;
    kill(pid_, SIGTERM);
    int status = 0;
    for (int i = 0; i < ms / 10; i++) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return status;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    return -1;
  }
  pid_t pid() const { return pid_; }

 private:
  std::string dir_;
  pid_t pid_ = -1;
  int port_ = 0;
};

// A test logged on as alice to a stand-in of its own; the thread's engine
// state ends with the test.
class LoggedOn : public ::testing::Test {
 protected:
  void SetUp() override {
    name_ = s_.name();
    ASSERT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", name_.c_str()), 0);
  }
  void TearDown() override {
    STPUSR();
    vxThrdTerm();
  }
  StandIn s_;
  std::string name_;
};

// A file's bytes, a file written whole, and whether a name exists (a link
// counts, whatever it points to).
inline std::string slurp(const std::string &p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}
inline void spill(const std::string &p, const std::string &text) {
  std::ofstream f(p, std::ios::binary);
  f << text;
}
inline bool exists(const std::string &p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0;
}

inline std::string hex_of(const std::string &s) {
  static const char *d = "0123456789abcdef";
  std::string h;
  for (unsigned char c : s) h += d[c >> 4], h += d[c & 15];
  return h;
}

// SHA-512 of the bytes, in hex (libvxlink's digest).
inline std::string sha512_hex(const std::string &s) {
  SHA2CTX c;
  unsigned char out[64];
  SHA2Init(&c, 64);
  SHA2Update(&c, (const unsigned char *)s.data(), (unsigned)s.size());
  SHA2Final(out, &c);
  return hex_of(std::string((const char *)out, 64));
}

// orders: 40-byte records, one unique index on bytes 0-7, opened in the
// mode given (0 exclusive, 0x1 shared).
struct Orders {
  ISEG seg{0, 8, VXSEG_REGSEG};
  IIDX ix{};
  IFIL f{};
  explicit Orders(const char *name, COUNT mode = 0) {
    ix = IIDX{8, 0, 0, 0, 0, 1, &seg, nullptr, nullptr, nullptr, nullptr};
    f.pfilnam = const_cast<char *>(name);
    f.dfilno = -1;
    f.dreclen = 40;
    f.dfilmod = mode;
    f.dnumidx = 1;
    f.ix = &ix;
    f.tfilno = -1;
  }
};

inline int raw_connect(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons((uint16_t)port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  connect(fd, (sockaddr *)&a, sizeof a);
  return fd;
}

}  // namespace standin_test

#endif
