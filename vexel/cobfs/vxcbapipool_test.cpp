// The open-file pool: its slots and name matching, and closes and opens
// through the entry points against our server (reuse without a request,
// descriptions that differ, a full pool, a lost connection, the rules that
// keep a file out of the pool).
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

#include "vexel/vxcbapi.h"
#include "vexel/vxcbconf.h"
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

TEST(FilePoolNames, SeparatorsAlikeAndTheSuffixAfterTheName) {
  struct Case {
    const char *name, *rname, *suffix;
    int32_t want;
  };
  const Case kCases[] = {
      {"data/cust", "data\\cust.dat", ".dat", 0},
      {"data\\cust", "data/cust.dat", ".dat", 0},
      {"data/cust", "data/cust", nullptr, 0},
      {"data/cust", "data/cust", "", 0},
      {"data/cust", "data/cust.dat", nullptr, 1},  // a rest without a suffix
      {"data/cust", "data/cust.da", ".dat", 1},
      {"data/cust", "data/custX.dat", ".dat", 1},
      {"data/Cust", "data/cust.dat", ".dat", 1},   // case counts
      {"data/cust.dat", "data/cust.dat", ".dat", 1},  // the suffix after the name only
      {"data-cust", "data/cust", nullptr, 1},
      {"", "", nullptr, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.name) + " ~ " + c.rname);
    EXPECT_EQ(_FileNameCmpFP(c.name, c.rname, c.suffix), c.want);
  }
}

TEST(FilePoolSlots, SizesFreeSizesAndCompaction) {
  struct Case {
    uint16_t asked, size, freesize;
  };
  const Case kCases[] = {{1, 2, 1}, {2, 2, 1}, {3, 3, 1}, {10, 10, 5}, {11, 11, 5}, {12, 12, 5}, {100, 100, 5}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.asked);
    VX_FILEPOOL *p = vxl_initFP(nullptr, c.asked);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->size, c.size);
    EXPECT_EQ(p->freesize, c.freesize);
    EXPECT_EQ(p->inuse, 0);
    vxl_exitFP(nullptr, p);
  }
  EXPECT_EQ(vxl_initFP(nullptr, 0), nullptr);
  EXPECT_EQ(vxl_addFP(nullptr, nullptr, nullptr, nullptr), 1);  // no pool

  VX_FILE f[5];
  VX_FILEHASH s[5];
  for (int i = 0; i < 5; ++i) s[i].file = &f[i], s[i].used = 1;
  _CompactFP(s, 1, 2, 5);  // 0 3 4, then two empty slots
  EXPECT_EQ(s[0].file, &f[0]);
  EXPECT_EQ(s[1].file, &f[3]);
  EXPECT_EQ(s[2].file, &f[4]);
  for (int i = 3; i < 5; ++i) EXPECT_TRUE(s[i].file == nullptr && s[i].used == 0) << i;
}

// The configuration refuses a pool of fewer than 2 slots.
TEST(FilePoolSlots, TheConfigurationRefusesOneSlot) {
  struct Case {
    const char *value;
    int32_t want;
  };
  const Case kCases[] = {{"0", 1}, {"1", 1}, {"2", 0}, {"40", 0}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.value);
    CONFOPTS o{};
    EXPECT_EQ(vxcbConfSettingSet(&o, "filepool.size", c.value, 1, 1), c.want);
  }
}

// vx_open's modes: 0 input, 1 output, 2 input-output, 3 extend.
class Pool : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vxcbpool-XXXXXX";
    dir_ = mkdtemp(tmpl);
    for (const char *v : {"VEXEL_CONF", "VEXEL_LOG", "VEXEL_CONF_DUMP"}) unsetenv(v);
    vx_SetCobolErrorFunctions(nullptr, nullptr, nullptr, nullptr, nullptr);
    mkdir((dir_ + "/data").c_str(), 0700);
    serve(0);
  }
  void TearDown() override {
    vx_exit();
    unsetenv("VEXEL_CONF");
    halt();
    std::string cmd = "rm -rf " + dir_;
    (void)!system(cmd.c_str());
  }
  void serve(int port) {
    std::string pf = dir_ + "/port";
    unlink(pf.c_str());
    std::vector<std::string> args = {STANDIN_PROGRAM, "--data", dir_ + "/data", "--port", std::to_string(port),
                                     "--port-file", pf, "--trace", dir_ + "/trace"};
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      std::vector<char *> av;
      for (auto &a : args) av.push_back(a.data());
      av.push_back(nullptr);
      execv(av[0], av.data());
      _exit(127);
    }
    port_ = 0;
    for (int i = 0; i < 1000 && !port_; ++i) {
      std::ifstream f(pf);
      if (!(f >> port_)) port_ = 0;
      if (!port_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  void halt() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  // One instance on our server, a pool of `slots`, file rules as options
  // say (pooled unless they say otherwise), the file debug lines logged.
  void start(const std::string &options, int slots = 4, const char *inst_attrs = "") {
    std::ostringstream x;
    x << "<config>\n<filepool size=\"" << slots << "\">yes</filepool>\n<log file=\"" << dir_
      << "/vx.log\"><error/><warning/><debug><file/></debug></log>\n"
      << "<instance server=\"#" << port_ << "@127.0.0.1\" user=\"admin\" password=\"ADMIN\" connect=\"yes\" "
      << inst_attrs << "><inpool>yes</inpool>" << options << "<file/></instance>\n</config>\n";
    std::ofstream(dir_ + "/vexel.conf") << x.str();
    setenv("VEXEL_CONF", (dir_ + "/vexel.conf").c_str(), 1);
    int32_t inner = 0;
    ASSERT_EQ(vx_init(3, &inner), 1) << *vxAstdlib_f_errmsg();
  }
  std::string log() const { return slurp(dir_ + "/vx.log"); }
  size_t requests() const { return count_of(slurp(dir_ + "/trace"), "fn="); }
  static VX_INIT *conn() { return vx_connection[vxl_getthrdhandle()]->conn; }
  static VX_FILEPOOL *pool() { return static_cast<VX_FILEPOOL *>(conn()->filepool); }
  static VX_FILE *file(void *h) { return static_cast<ZAK_FILE *>(h)->file; }
  void make(const char *name, const char *lengths = "100,100,2") {
    ASSERT_EQ(vx_make(name, "", "", lengths, "1,0,10,0,1,1,4,10", nullptr), 1) << log();
  }
  std::string dir_;
  pid_t pid_ = -1;
  int port_ = 0;
};

TEST_F(Pool, AReopenOfTheSameFileSendsNoOpenRequest) {
  start("");
  make("p1");
  ASSERT_NE(pool(), nullptr);
  void *h = vx_open("p1", 2, "100,100,2");
  ASSERT_NE(h, nullptr) << log();
  VX_FILE *first = file(h);
  const int32_t filno = first->filno;
  EXPECT_EQ(vx_close(h), 1);
  EXPECT_EQ(pool()->inuse, 1);
  EXPECT_NE(log().find("closed (to pool)"), std::string::npos) << log();
  const size_t before = requests();
  h = vx_open("p1", 2, "100,100,2");
  ASSERT_NE(h, nullptr) << log();
  EXPECT_EQ(requests(), before);  // no request at all
  EXPECT_EQ(file(h), first);
  EXPECT_EQ(file(h)->filno, filno);
  EXPECT_EQ(file(h)->filepool_reopen, 1);
  EXPECT_EQ(pool()->inuse, 0);
  std::string text = log();
  EXPECT_NE(text.find("file p1 found in pool. inuse:0"), std::string::npos) << text;
  EXPECT_NE(text.find("opened (from pool)"), std::string::npos) << text;
  // The reused file works: a READ by key of a missing record answers 23's
  // logical code.
  char buf[100];
  memset(buf, ' ', sizeof buf);
  EXPECT_EQ(vx_read(h, buf, 0), 0u);
  EXPECT_EQ(*vxAstdlib_f_errno(), 8) << log();
  EXPECT_EQ(vx_close(h), 1);
  vx_exit();
  EXPECT_NE(log().find("file pool allocated. size:4"), std::string::npos) << log();
  EXPECT_NE(log().find("finalizing file pool; removing 1 files."), std::string::npos) << log();
}

// Only a file opened with the same description comes from the pool; the
// others are opened on the server, beside the pooled copy, which stays
// pooled.
TEST_F(Pool, AnotherDescriptionOrModeIsNotServedFromThePool) {
  start("");
  make("p2");
  struct Case {
    const char *what;
    int32_t mode;
    const char *lengths;
  };
  const Case kCases[] = {
      {"another record length", 2, "120,120,2"},
      {"another open mode", 0, "100,100,2"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    void *h = vx_open("p2", 2, "100,100,2");
    ASSERT_NE(h, nullptr) << log();
    ASSERT_EQ(vx_close(h), 1);
    ASSERT_EQ(pool()->inuse, 1);
    const size_t before = requests(), removed = count_of(log(), "removing p2.dat from pool");
    // The server's answer decides (a record length that differs is a
    // mismatch), not the pooled copy.
    void *o = vx_open("p2", c.mode, c.lengths);
    EXPECT_GT(requests(), before);
    EXPECT_NE(log().find("file p2 not found in pool. inuse:1"), std::string::npos) << log();
    // The pooled copy stays in the pool beside the new open.
    EXPECT_EQ(count_of(log(), "removing p2.dat from pool"), removed) << log();
    EXPECT_EQ(pool()->inuse, 1);
    if (o) {
      EXPECT_EQ(vx_close(o), 1);
    }
    // The new copy may be pooled now; empty the pool for the next case.
    if (pool()->inuse) vxl_delFP(conn(), pool()->hash[0].file->conf, pool(), "p2");
    EXPECT_EQ(pool()->inuse, 0);
  }
}

// A pooled input copy beside an input-output open of the same file: the
// server gives the new open its own numbers and mode, so its REWRITE
// succeeds, and its close then fills a pool of 2.
TEST_F(Pool, APooledInputCopyStaysBesideAnInputOutputOpen) {
  start("", 2);
  make("q1");
  char rec[100];
  memset(rec, 'r', sizeof rec);
  memcpy(rec, "K000000001", 10);
  void *w = vx_open("q1", 1, "100,100,2");
  ASSERT_NE(w, nullptr) << log();
  ASSERT_EQ(vx_write(w, rec, 100), 100) << log();
  ASSERT_EQ(vx_close(w), 1);
  void *in = vx_open("q1", 0, "100,100,2");
  ASSERT_NE(in, nullptr) << log();
  const int32_t in_filno = file(in)->filno;
  ASSERT_EQ(vx_close(in), 1);
  ASSERT_EQ(pool()->inuse, 1);
  void *io = vx_open("q1", 2, "100,100,2");
  ASSERT_NE(io, nullptr) << log();
  EXPECT_EQ(pool()->inuse, 1);  // the input copy stays pooled
  EXPECT_NE(file(io)->filno, in_filno);
  char buf[100];
  memcpy(buf, rec, sizeof buf);
  ASSERT_EQ(vx_read(io, buf, 0), 100u) << log();
  buf[50] = 'X';
  EXPECT_NE(vx_rewrite(io, buf, 100), 0) << *vxAstdlib_f_errno() << " " << log();
  ASSERT_EQ(vx_close(io), 1);
  EXPECT_EQ(pool()->inuse, 2);
  make("q2");
  void *other = vx_open("q2", 0, "100,100,2");
  ASSERT_NE(other, nullptr) << log();
  ASSERT_EQ(vx_close(other), 1);
  std::string text = log();
  EXPECT_EQ(count_of(text, "file pool is full; removing 1 files."), 1u) << text;
  EXPECT_EQ(pool()->inuse, 2);
  // The rewrite is there for the next reader.
  void *again = vx_open("q1", 2, "100,100,2");
  ASSERT_NE(again, nullptr) << log();
  memcpy(buf, rec, sizeof buf);
  ASSERT_EQ(vx_read(again, buf, 0), 100u) << log();
  EXPECT_EQ(buf[50], 'X');
  EXPECT_EQ(vx_close(again), 1);
}

TEST_F(Pool, AFullPoolClosesItsOldestFiles) {
  start("", 2);
  ASSERT_NE(pool(), nullptr);
  EXPECT_EQ(pool()->size, 2);
  const char *names[] = {"f1", "f2", "f3"};
  for (const char *n : names) {
    make(n);
    void *h = vx_open(n, 0, "100,100,2");
    ASSERT_NE(h, nullptr) << n << " " << log();
    ASSERT_EQ(vx_close(h), 1);
  }
  std::string text = log();
  EXPECT_EQ(count_of(text, "file pool is full; removing 1 files."), 1u) << text;
  ASSERT_EQ(pool()->inuse, 2);
  EXPECT_STREQ(pool()->hash[0].file->name, "f2");
  EXPECT_STREQ(pool()->hash[1].file->name, "f3");
  // f1 was closed on the server: it opens anew.
  const size_t before = requests();
  void *h = vx_open("f1", 0, "100,100,2");
  ASSERT_NE(h, nullptr);
  EXPECT_GT(requests(), before);
  EXPECT_EQ(vx_close(h), 1);
}

// Files opened for output or extend, with records still queued, or under a
// rule without remote execution are closed on the server.
TEST_F(Pool, ClosesThePoolDoesNotTake) {
  struct Case {
    const char *what, *options;
    int32_t mode;
    bool warned;
  };
  const Case kCases[] = {
      {"output", "", 1, false},
      {"extend", "", 3, false},
      {"rpc off", "<rpc>no</rpc>", 2, true},
  };
  int n = 0;
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    start(c.options);
    const std::string name = "k" + std::to_string(n++);
    make(name.c_str());
    void *h = vx_open(name.c_str(), c.mode, "100,100,2");
    ASSERT_NE(h, nullptr) << log();
    EXPECT_EQ(vx_close(h), 1);
    EXPECT_EQ(pool()->inuse, 0);
    EXPECT_EQ(log().find("<filepool> not supported with <rpc>no</rpc>") != std::string::npos, c.warned) << log();
    vx_exit();
  }
}

TEST_F(Pool, APooledFileIsNotReusedAfterAReconnection) {
  start("", 4, "autoreconnect=\"yes\"");
  make("rc");
  make("other");
  void *h = vx_open("rc", 2, "100,100,2");
  ASSERT_NE(h, nullptr) << log();
  ASSERT_EQ(vx_close(h), 1);
  ASSERT_EQ(pool()->inuse, 1);
  const int port = port_;
  halt();
  serve(port);
  ASSERT_EQ(port_, port);
  // The first request after the restart finds the connection lost and logs
  // on again.
  void *o = vx_open("other", 2, "100,100,2");
  if (!o) o = vx_open("other", 2, "100,100,2");
  ASSERT_NE(o, nullptr) << log();
  h = vx_open("rc", 2, "100,100,2");
  ASSERT_NE(h, nullptr) << log();
  EXPECT_NE(log().find("file rc not found in pool due to failover. inuse:0"), std::string::npos) << log();
  char buf[100];
  memset(buf, ' ', sizeof buf);
  EXPECT_EQ(vx_read(h, buf, 0), 0u);
  EXPECT_EQ(*vxAstdlib_f_errno(), 8) << log();  // the new open works
  EXPECT_EQ(vx_close(h), 1);
  EXPECT_EQ(vx_close(o), 1);
}

}  // namespace
