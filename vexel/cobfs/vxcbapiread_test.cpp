// Record reading through the entry points and the interface layer against
// our server, run on the server, on the server with checksums and in the
// client: keyed reads, READ NEXT and PREVIOUS, START on every relation, the
// layer's own checks.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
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
#include "vxcbtestport.h"

namespace {

std::string slurp(const std::string &path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

class ReadThrough : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vxcbread-XXXXXX";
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
  // Starts the interface with one instance on our server whose files run
  // as options say.
  void start(const char *options) {
    std::ostringstream x;
    x << "<config>\n<log file=\"" << dir_ << "/vx.log\"><error/><warning/></log>\n"
      << "<instance server=\"#" << port_ << "@127.0.0.1\" user=\"admin\" password=\"ADMIN\" connect=\"yes\">"
      << options << "<file/></instance>\n</config>\n";
    std::ofstream(dir_ + "/vexel.conf") << x.str();
    setenv("VEXEL_CONF", (dir_ + "/vexel.conf").c_str(), 1);
    int32_t inner = 0;
    ASSERT_EQ(vx_init(3, &inner), 1) << *vxAstdlib_f_errmsg();
  }
  std::string log() const { return slurp(dir_ + "/vx.log"); }
  static VX_INIT *conn() { return vx_connection[vxl_getthrdhandle()]->conn; }
  static VX_FILE *file(void *h) { return static_cast<ZAK_FILE *>(h)->file; }
  // One record added as the executing side's WRITE takes it (the record
  // behind a zero header), so that these tests do not lean on the layer's
  // own writes.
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
    ASSERT_NE(status, 0) << rec.substr(0, 10) << ": " << conn()->err.logical << "/" << conn()->err.vexel;
  }
  static std::string rec100(const std::string &key, const std::string &alt, char fill) {
    std::string r(100, fill);
    memset(&r[0], ' ', 14);  // the key fields padded with spaces
    memcpy(&r[0], key.data(), key.size());
    memcpy(&r[10], alt.data(), alt.size());
    return r;
  }
  std::string dir_;
  pid_t pid_ = -1;
  int port_ = 0;
};

struct Way {
  const char *what, *options;
};
const Way kWays[] = {
    {"on the server", ""},
    {"on the server with checksums", "<rpc crc=\"yes\">yes</rpc>"},
    {"in the client", "<rpc>no</rpc>"},
};

// A file of 100-byte records, a unique key on bytes 0-9 and one with
// duplicates on bytes 10-13: the same records and statuses either way.
TEST_F(ReadThrough, KeyedAndSequentialReadsEitherWay) {
  int n = 0;
  for (const Way &w : kWays) {
    SCOPED_TRACE(w.what);
    start(w.options);
    const std::string name = "rd" + std::to_string(n++);
    ASSERT_EQ(vx_make(name.c_str(), "", "", "100,100,2", "1,0,10,0,1,1,4,10", nullptr), 1) << log();
    void *h = vx_open(name.c_str(), 2, "100,100,2");
    ASSERT_NE(h, nullptr) << *vxAstdlib_f_errno() << " " << log();
    const char *keys[] = {"K3", "K1", "K4", "K2"};
    const char *alts[] = {"AAAA", "BBBB", "AAAA", "CCCC"};
    for (int i = 0; i < 4; i++) put(h, rec100(keys[i], alts[i], static_cast<char>('a' + i)));

    char buf[100];
    // READ by the primary key and by the alternate key.
    memcpy(buf, rec100("K2", "", ' ').data(), 100);
    ASSERT_EQ(vx_read(h, buf, 0), 100u) << *vxAstdlib_f_errno() << " " << log();
    EXPECT_EQ(*vxAstdlib_f_errno(), 0);
    EXPECT_EQ(std::string(buf, 100), rec100("K2", "CCCC", 'd'));
    memcpy(buf, rec100("", "AAAA", ' ').data(), 100);
    ASSERT_EQ(vx_read(h, buf, 1), 100u);
    EXPECT_EQ(std::string(buf, 2), "K3");  // the first of the duplicates
    // A missing key.
    memcpy(buf, rec100("K9", "", ' ').data(), 100);
    EXPECT_EQ(vx_read(h, buf, 0), 0u);
    EXPECT_EQ(*vxAstdlib_f_errno(), 8);

    // START not less than K2, then the records in key order, the end, and
    // no records beyond it.
    memcpy(buf, rec100("K2", "", ' ').data(), 100);
    ASSERT_EQ(vx_start(h, buf, 0, 0, 1), 1) << *vxAstdlib_f_errno() << " " << log();
    std::string got;
    for (int i = 0; i < 3; i++) {
      ASSERT_EQ(vx_next(h, buf), 100u) << i << ": " << *vxAstdlib_f_errno();
      got += std::string(buf, 2) + " ";
    }
    EXPECT_EQ(got, "K2 K3 K4 ");
    EXPECT_EQ(vx_next(h, buf), 0u);
    EXPECT_EQ(*vxAstdlib_f_errno(), 8);  // end of file
    EXPECT_EQ(vx_next(h, buf), 0u);
    EXPECT_EQ(*vxAstdlib_f_errno(), 9);  // no next record

    // READ PREVIOUS from the end: descending key order.
    memcpy(buf, rec100("K4", "", ' ').data(), 100);
    ASSERT_EQ(vx_start(h, buf, 0, 0, 4), 1);  // not greater than the last
    got.clear();
    for (uint32_t r = vx_previous(h, buf); r; r = vx_previous(h, buf)) got += std::string(buf, 2) + " ";
    EXPECT_EQ(got, "K4 K3 K2 K1 ");
    EXPECT_EQ(*vxAstdlib_f_errno(), 8);

    // START greater on the duplicates skips every equal key; START equal
    // on a partial key finds the first key with that beginning.
    memcpy(buf, rec100("", "AAAA", ' ').data(), 100);
    ASSERT_EQ(vx_start(h, buf, 1, 0, 2), 1);
    ASSERT_EQ(vx_next(h, buf), 100u);
    EXPECT_EQ(std::string(buf + 10, 4), "BBBB");
    memcpy(buf, rec100("K", "", ' ').data(), 100);
    ASSERT_EQ(vx_start(h, buf, 0, 1, 0), 1) << *vxAstdlib_f_errno() << " " << log();
    ASSERT_EQ(vx_next(h, buf), 100u);
    EXPECT_EQ(std::string(buf, 2), "K1");
    memcpy(buf, rec100("Q", "", ' ').data(), 100);
    EXPECT_EQ(vx_start(h, buf, 0, 1, 0), 0);
    EXPECT_EQ(*vxAstdlib_f_errno(), 8);
    EXPECT_EQ(vx_start(h, buf, 0, 0, 5), 0);  // no such relation
    EXPECT_EQ(*vxAstdlib_f_errno(), 2);

    // The data scan: physical order.
    ASSERT_EQ(vx_start(h, buf, 0, 0, 1024), 1);
    got.clear();
    for (uint32_t r = vx_next(h, buf); r; r = vx_next(h, buf)) got += std::string(buf, 2) + " ";
    EXPECT_EQ(got, "K3 K1 K4 K2 ");
    EXPECT_EQ(vx_close(h), 1);
    vx_exit();
  }
}

// The layer's own checks and the caller's buffer length, on the layer's
// calls themselves.
TEST_F(ReadThrough, TheLayersChecksAndTheBufferLength) {
  for (const Way &w : kWays) {
    SCOPED_TRACE(w.what);
    start(w.options);
    ASSERT_EQ(vx_make("chk", "", "", "100,100,2", "1,0,10,0,1,1,4,10", nullptr), 1) << log();
    void *h = vx_open("chk", 2, "100,100,2");
    ASSERT_NE(h, nullptr) << log();
    put(h, rec100("K1", "AAAA", 'x'));
    VX_FILE *f = file(h);
    char key[10] = {'K', '1', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    char small[10];
    memset(small, '#', sizeof small);
    // A 100-byte record into a 10-byte buffer: 10 bytes, the length 100.
    EXPECT_EQ(vxl_read(conn(), f, 0, 0, 1, small, 10, key), 100u) << conn()->err.logical;
    EXPECT_EQ(std::string(small, 10), std::string(key, 10));

    struct Case {
      int32_t keyno;
      const char *msg;
    };
    const Case kBad[] = {{3, "invalid index: 3 > 2"}, {0, "invalid index: 0 > 2"}, {0x4003, "invalid index: 3 > 2"}};
    for (const Case &c : kBad) {
      SCOPED_TRACE(c.keyno);
      EXPECT_EQ(vxl_read(conn(), f, 0, 0, c.keyno, small, 10, key), 0u);
      EXPECT_EQ(conn()->err.logical, 2);
      EXPECT_STREQ(conn()->errmsg, c.msg);
    }
    EXPECT_EQ(vxl_start(conn(), f, 0, 0, VXS_EQ_KEY, 3, nullptr, key, 0), 0);
    EXPECT_STREQ(conn()->errmsg, "invalid index: 3 > 2");
    EXPECT_EQ(vxl_start(conn(), f, 0, 0, 9, 1, nullptr, key, 0), 0);
    EXPECT_EQ(conn()->err.logical, 2);
    EXPECT_STREQ(conn()->errmsg, "invalid start operation: 9");
    EXPECT_EQ(vxl_start(conn(), f, 0, 0, VXS_EQ_KEY, 1, nullptr, key, -1), 0);
    EXPECT_STREQ(conn()->errmsg, "invalid key size: -1");
    // A START key-only: the key found into the record buffer.
    char found[16] = {};
    EXPECT_EQ(vxl_start(conn(), f, 0x8000, 0, VXS_GTE_KEY, 1, found, key, 0), 10);
    EXPECT_EQ(std::string(found, 2), "K1");
    // Previous or last needs a server that offers it; ours does.
    EXPECT_EQ(vxl_nextprev(conn(), f, 0, 0x10, VXS_LAST_RECORD, small, 10), 100u);
    const int32_t sv = conn()->instance[f->inst].structver;
    conn()->instance[f->inst].structver = sv & ~128;
    EXPECT_EQ(vxl_nextprev(conn(), f, 0, 0x10, VXS_PREV_OR_LAST_RECORD, small, 10), 0u);
    EXPECT_EQ(conn()->err.logical, 17);
    EXPECT_EQ(conn()->err.vexel, -4);
    conn()->instance[f->inst].structver = sv;
    // The record position read: 4096.
    memset(small, '#', sizeof small);
    EXPECT_EQ(vxl_read(conn(), f, 0, 0, 4096, small, 10, nullptr), 100u) << conn()->err.logical;
    EXPECT_EQ(std::string(small, 2), "K1");
    EXPECT_EQ(vx_close(h), 1);

    // A file opened for output reads nothing.
    h = vx_open("chk", 1, "100,100,2");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(vxl_read(conn(), file(h), 0, 0, 1, small, 10, key), 0u);
    EXPECT_EQ(conn()->err.logical, 23);
    EXPECT_STREQ(conn()->errmsg, "file is not open for input");
    EXPECT_EQ(vx_close(h), 1);
    EXPECT_EQ(vx_remove("chk"), 1);
    vx_exit();
  }
}

}  // namespace

namespace {

// Records of 10 to 100 bytes: each read gives back the length written.
TEST_F(ReadThrough, VariableLengthRecordsKeepTheirLengths) {
  int n = 0;
  for (const Way &w : kWays) {
    SCOPED_TRACE(w.what);
    start(w.options);
    const std::string name = "var" + std::to_string(n++);
    ASSERT_EQ(vx_make(name.c_str(), "", "", "100,10,1", "1,0,10,0", nullptr), 1) << log();
    void *h = vx_open(name.c_str(), 2, "100,10,1");
    ASSERT_NE(h, nullptr) << *vxAstdlib_f_errno() << " " << log();
    put(h, std::string("V30       ") + std::string(20, 'a'));
    put(h, std::string("V80       ") + std::string(70, 'b'));
    char buf[100];
    for (const char *k : {"V30", "V80"}) {
      SCOPED_TRACE(k);
      memset(buf, ' ', sizeof buf);
      memcpy(buf, k, 3);
      EXPECT_EQ(vx_read(h, buf, 0), k[1] == '3' ? 30u : 80u) << *vxAstdlib_f_errno() << " " << log();
    }
    memset(buf, ' ', sizeof buf);
    ASSERT_EQ(vx_start(h, buf, 0, 0, 1), 1);
    EXPECT_EQ(vx_next(h, buf), 30u);
    EXPECT_EQ(vx_next(h, buf), 80u);
    EXPECT_EQ(std::string(buf + 10, 70), std::string(70, 'b'));
    ASSERT_EQ(vx_start(h, buf, 0, 0, 1024), 1);
    EXPECT_EQ(vx_next(h, buf), 30u);
    EXPECT_EQ(vx_next(h, buf), 80u);
    EXPECT_EQ(vx_next(h, buf), 0u);
    EXPECT_EQ(*vxAstdlib_f_errno(), 8);
    EXPECT_EQ(vx_close(h), 1);
    vx_exit();
  }
}

// Two threads, each with its connection: a locked read holds the record
// against the other's locked read, which names the holder; a read without
// lock gets it; the holder's next read lets it go.
TEST_F(ReadThrough, ARecordLockedByAnotherConnection) {
  for (const Way &w : kWays) {
    SCOPED_TRACE(w.what);
    start(w.options);
    ASSERT_EQ(vx_make("lck", "", "", "100,100,1", "1,0,10,0", nullptr), 1) << log();
    void *h = vx_open("lck", 2, "100,100,1");
    ASSERT_NE(h, nullptr) << log();
    put(h, rec100("L1", "", 'x'));
    put(h, rec100("L2", "", 'y'));
    char buf[100];
    memcpy(buf, rec100("L1", "", ' ').data(), 100);
    *vxAstdlib_f_no_lock() = 0;  // a locked read
    ASSERT_EQ(vx_read(h, buf, 0), 100u) << *vxAstdlib_f_errno();
    const KOBTASKID mine = conn()->instance[file(h)->inst].taskid;

    std::atomic<int> stage{0};
    struct Seen {
      uint32_t locked = 1, plain = 0, after = 0;
      int16_t locked_errno = 0;
      int64_t locker = 0;
    } seen;
    std::thread other([&] {
      int32_t inner = 0;
      if (vx_init(3, &inner) == 1) {
        void *o = vx_open("lck", 2, "100,100,1");
        char b[100];
        memcpy(b, rec100("L1", "", ' ').data(), 100);
        if (o) {
          *vxAstdlib_f_no_lock() = 0;
          seen.locked = vx_read(o, b, 0);
          seen.locked_errno = *vxAstdlib_f_errno();
          vx_lockerid(&seen.locker);
          *vxAstdlib_f_no_lock() = 1;  // without lock
          seen.plain = vx_read(o, b, 0);
          stage = 1;
          while (stage != 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));
          *vxAstdlib_f_no_lock() = 0;
          seen.after = vx_read(o, b, 0);
          vx_close(o);
        }
        vx_exit();
      }
      stage = 3;
    });
    while (stage == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The holder moves on to another record: the first one's lock goes.
    memcpy(buf, rec100("L2", "", ' ').data(), 100);
    EXPECT_EQ(vx_read(h, buf, 0), 100u);
    if (stage == 1) stage = 2;
    while (stage != 3) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    other.join();
    EXPECT_EQ(seen.locked, 0u);
    EXPECT_EQ(seen.locked_errno, 5);
    EXPECT_NE(seen.locker, 0);
    // The holder's own task id is known, so the check always runs.
    ASSERT_NE(mine, 0u);
    EXPECT_EQ(seen.locker, static_cast<int64_t>(mine));
    EXPECT_EQ(seen.plain, 100u);
    EXPECT_EQ(seen.after, 100u);
    EXPECT_EQ(vx_close(h), 1);
    EXPECT_EQ(vx_remove("lck"), 1);
    vx_exit();
  }
}

}  // namespace
