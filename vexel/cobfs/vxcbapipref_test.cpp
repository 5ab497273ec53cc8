// Records read ahead through the entry points against our server: the
// buffer filled by the second READ NEXT, consumed without requests, dropped
// by a change of direction and by its lifetime, with the same records as
// without it, on the server and in the client.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

namespace {

std::string slurp(const std::string &path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

size_t count_of(const std::string &text, const std::string &what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class Prefetch : public ::testing::Test {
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
    x << "<config>\n<log file=\"" << dir_ << "/vx.log\"><error/><warning/><debug><prefetch/><startonread/></debug></log>\n"
      << "<instance server=\"#" << port_ << "@127.0.0.1\" user=\"admin\" password=\"ADMIN\" connect=\"yes\">"
      << options << "<file/></instance>\n</config>\n";
    std::ofstream(dir_ + "/vexel.conf") << x.str();
    setenv("VEXEL_CONF", (dir_ + "/vexel.conf").c_str(), 1);
    int32_t inner = 0;
    ASSERT_EQ(vx_init(3, &inner), 1) << *vxAstdlib_f_errmsg();
  }
  std::string log() const { return slurp(dir_ + "/vx.log"); }
  size_t requests() const { return count_of(slurp(dir_ + "/trace"), "fn="); }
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

struct Way {
  const char *what, *options;
  bool remote;
};
const Way kWays[] = {
    {"on the server", "", true},
    {"on the server with checksums", "<rpc crc=\"yes\">yes</rpc>", true},
    {"in the client", "<rpc>no</rpc>", false},
};

// Ten records a fill: the first READ NEXT goes alone, the second fills the
// buffer, the next nine come from it; the records and the end of the file
// as without a buffer.
TEST_F(Prefetch, TheSecondReadNextFillsTheBuffer) {
  int n = 0;
  for (const Way &w : kWays) {
    SCOPED_TRACE(w.what);
    start(std::string("<prefetch records=\"10\">yes</prefetch>") + w.options);
    void *h = file_of("pf" + std::to_string(n++), 25);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(file(h)->fetsiz, 10 * (100 + 8));
    char buf[100];
    std::string got;
    ASSERT_EQ(vx_next(h, buf), 100u) << log();
    got += std::string(buf, 3);
    EXPECT_EQ(count_of(log(), "returned 10 records in"), 0u);
    ASSERT_EQ(vx_next(h, buf), 100u) << log();
    got += std::string(buf, 3);
    EXPECT_EQ(count_of(log(), "returned 10 records in 1080 bytes"), 1u) << log();
    const size_t before = requests();
    for (int i = 0; i < 9; ++i) {
      ASSERT_EQ(vx_next(h, buf), 100u) << i;
      got += std::string(buf, 3);
    }
    EXPECT_EQ(requests(), before);  // nothing sent
    EXPECT_EQ(file(h)->current_offset, file(h)->last_offset);
    for (uint32_t r = vx_next(h, buf); r; r = vx_next(h, buf)) got += std::string(buf, 3);
    EXPECT_EQ(*vxAstdlib_f_errno(), 8);  // the end of the file
    std::string want;
    for (int i = 0; i < 25; ++i) want += key(i);
    EXPECT_EQ(got, want);
    std::string text = log();
    EXPECT_EQ(count_of(text, "returned 10 records in"), 2u) << text;
    EXPECT_EQ(count_of(text, "returned 4 records in"), 1u) << text;
    if (!w.remote) {
      EXPECT_NE(text.find("prefetch without RPC may not be effective"), std::string::npos);
    }
    EXPECT_EQ(vx_close(h), 1);
    vx_exit();
  }
}

// A READ PREVIOUS after records read ahead drops them first and reads the
// record before the program's, as without a buffer; so does a keyed READ.
TEST_F(Prefetch, AnotherDirectionOrOperationDropsTheBuffer) {
  int n = 0;
  for (const Way &w : kWays) {
    SCOPED_TRACE(w.what);
    start(std::string("<prefetch records=\"10\">yes</prefetch>") + w.options);
    void *h = file_of("pd" + std::to_string(n++), 20);
    ASSERT_NE(h, nullptr);
    char buf[100];
    for (int i = 0; i < 6; ++i) ASSERT_EQ(vx_next(h, buf), 100u) << i;  // K00..K05, 5 left
    EXPECT_EQ(std::string(buf, 3), "K05");
    ASSERT_EQ(vx_previous(h, buf), 100u) << log();
    EXPECT_EQ(std::string(buf, 3), "K04");
    std::string text = log();
    const size_t inval = text.find("invalidating 5 records");
    ASSERT_NE(inval, std::string::npos) << text;
    EXPECT_EQ(file(h)->fetret, 0);
    // Forward again: the first next goes alone, the second fills.
    for (int i = 5; i < 8; ++i) {
      ASSERT_EQ(vx_next(h, buf), 100u);
      EXPECT_EQ(std::string(buf, 3), key(i));
    }
    memcpy(buf, rec100(2).data(), 100);
    ASSERT_EQ(vx_read(h, buf, 0), 100u) << log();
    EXPECT_EQ(std::string(buf, 3), "K02");
    EXPECT_EQ(count_of(log(), "invalidating "), 2u) << log();
    ASSERT_EQ(vx_next(h, buf), 100u);
    EXPECT_EQ(std::string(buf, 3), "K03");
    EXPECT_EQ(vx_close(h), 1);
    vx_exit();
  }
}

TEST_F(Prefetch, RecordsReadAheadExpire) {
  start("<prefetch records=\"10\" ttl=\"1\">yes</prefetch>");
  void *h = file_of("pt", 30);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(file(h)->fetttl, 1000000);
  char buf[100];
  for (int i = 0; i < 3; ++i) ASSERT_EQ(vx_next(h, buf), 100u);  // K00, the fill, K02
  std::this_thread::sleep_for(std::chrono::seconds(2));
  ASSERT_EQ(vx_next(h, buf), 100u) << log();
  EXPECT_EQ(std::string(buf, 3), "K03");
  // The expired records dropped, the read goes alone (the drop's START
  // ends the run of READ NEXT); the next one fills the buffer again.
  for (int i = 4; i < 14; ++i) {
    ASSERT_EQ(vx_next(h, buf), 100u);
    EXPECT_EQ(std::string(buf, 3), key(i));
  }
  std::string text = log();
  const size_t timeout = text.find("timeout with still 8 records to read");
  ASSERT_NE(timeout, std::string::npos) << text;
  EXPECT_NE(text.find("returned 10 records in", timeout), std::string::npos) << text;
  EXPECT_EQ(vx_close(h), 1);
}

}  // namespace
