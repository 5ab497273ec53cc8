// Tests only: our server with a request trace, the interface started on
// it with file rules of the test's choosing, files of 100-byte records
// with a unique key K00.. and the request blocks the server received.
#ifndef VEXEL_COBFS_VXCBSPEEDTEST_H
#define VEXEL_COBFS_VXCBSPEEDTEST_H

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "vxcblocl.h"

#include "vexel/vxcbapi.h"
#include "vexel/vxcbfsi.h"
#include "vexel/vxcbstdr.h"

namespace vxcb_test {


inline std::string slurp(const std::string &path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

inline size_t count_of(const std::string &text, const std::string &what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class SpeedFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vxcbpref-XXXXXX";
    dir_ = mkdtemp(tmpl);
    for (const char *v : {"VEXEL_CONF", "VEXEL_LOG", "VEXEL_CONF_DUMP"}) unsetenv(v);
    vx_SetCobolErrorFunctions(nullptr, nullptr, nullptr, nullptr, nullptr);
    mkdir((dir_ + "/data").c_str(), 0700);
    std::string pf = dir_ + "/port";
    std::vector<std::string> args = {STANDIN_PROGRAM, "--data", dir_ + "/data", "--port", "0", "--port-file", pf,
                                     "--trace", dir_ + "/trace"};
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      std::vector<char *> av;
      for (auto &a : args) av.push_back(a.data());
      av.push_back(nullptr);
      execv(av[0], av.data());
      _exit(127);
    }
    for (int i = 0; i < 1000 && !port_; ++i) {
      std::ifstream f(pf);
      if (!(f >> port_)) port_ = 0;
      if (!port_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  void TearDown() override {
    vx_exit();
    unsetenv("VEXEL_CONF");
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    std::string cmd = "rm -rf " + dir_;
    (void)!system(cmd.c_str());
  }
  void start(const std::string &options) {
    unlink((dir_ + "/vx.log").c_str());  // each start's lines alone
    std::ostringstream x;
    x << "<config>\n<log file=\"" << dir_ << "/vx.log\"><error/><warning/><debug><prefetch/><startonread/><file/><batchaddition/></debug></log>\n"
      << "<instance server=\"#" << port_ << "@127.0.0.1\" user=\"admin\" password=\"ADMIN\" connect=\"yes\">"
      << options << "<file/></instance>\n</config>\n";
    std::ofstream(dir_ + "/vexel.conf") << x.str();
    setenv("VEXEL_CONF", (dir_ + "/vexel.conf").c_str(), 1);
    int32_t inner = 0;
    ASSERT_EQ(vx_init(3, &inner), 1) << *vxAstdlib_f_errmsg();
  }
  std::string log() const { return slurp(dir_ + "/vx.log"); }
  // The requests of the interface (remote procedure 8390), not the engine
  // calls the executing side makes for them.
  size_t requests() const { return count_of(slurp(dir_ + "/trace"), "fn=8390 "); }
  static VX_INIT *conn() { return vx_connection[vxl_getthrdhandle()]->conn; }
  static VX_FILE *file(void *h) { return static_cast<ZAK_FILE *>(h)->file; }
  // One record added as the executing side's WRITE takes it.
  static void put(void *h, const std::string &rec) {
    VX_FILE *f = file(h);
    std::vector<unsigned char> b(sizeof(VX_COMM_INPUT) + f->rechdr + rec.size() + 8, 0);
    auto *in = reinterpret_cast<VX_COMM_INPUT *>(b.data());
    VX_WRITE_PRE(conn(), in, f, 0);
    in->maxlen = static_cast<int32_t>(rec.size());
    memcpy(in->var + f->rechdr, rec.data(), rec.size());
    VX_COMM_OUTPUT out{};
    int32_t status = 0;
    VX_CALL(VXFN_WRITE, &status, conn(), in, static_cast<int32_t>(b.size()), &out, sizeof out, f->conf, f);
    ASSERT_NE(status, 0) << conn()->err.logical << "/" << conn()->err.vexel;
  }
  static std::string key(int i) {
    char k[4];
    snprintf(k, sizeof k, "K%02d", i);
    return k;
  }
  static std::string rec100(int i) {
    std::string r(100, static_cast<char>('a' + i % 26));
    memset(&r[0], ' ', 14);
    memcpy(&r[0], key(i).data(), 3);
    return r;
  }
  // A file of n records K00.., opened for input and started at the first.
  void *file_of(const std::string &name, int n) {
    EXPECT_EQ(vx_make(name.c_str(), "", "", "100,100,2", "1,0,10,0,1,1,4,10", nullptr), 1) << log();
    void *w = vx_open(name.c_str(), 2, "100,100,2");
    EXPECT_NE(w, nullptr) << log();
    if (!w) return nullptr;
    for (int i = 0; i < n; ++i) put(w, rec100(i));
    EXPECT_EQ(vx_close(w), 1);
    void *h = vx_open(name.c_str(), 0, "100,100,2");
    EXPECT_NE(h, nullptr) << log();
    char buf[100];
    memcpy(buf, rec100(0).data(), 100);
    if (h) {
      EXPECT_EQ(vx_start(h, buf, 0, 0, 1), 1) << log();  // not less than K00
    }
    return h;
  }
  std::string dir_;
  pid_t pid_ = -1;
  int port_ = 0;
};

// The request blocks the server received (the trace's data), of one
// function code.
inline std::vector<std::vector<unsigned char>> blocks(const std::string &trace, int function) {
  std::vector<std::vector<unsigned char>> out;
  std::istringstream in(trace);
  for (std::string line; std::getline(in, line);) {
    const size_t at = line.find("data=");
    if (at == std::string::npos) continue;
    std::vector<unsigned char> b;
    for (size_t i = at + 5; i + 1 < line.size() && isxdigit(static_cast<unsigned char>(line[i])); i += 2)
      b.push_back(static_cast<unsigned char>(std::stoi(line.substr(i, 2), nullptr, 16)));
    if (b.size() > offsetof(VX_COMM_INPUT, var) && b[offsetof(VX_INPUT, function)] == function) out.push_back(b);
  }
  return out;
}

inline int32_t word(const std::vector<unsigned char> &b, size_t off) {
  int32_t v;
  memcpy(&v, b.data() + off, 4);
  return v;
}

}  // namespace vxcb_test

#endif
