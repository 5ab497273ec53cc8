// The entry points, the configuration's start, logon, transactions,
// run-time edits, reconnection and the log, against vexel-standin.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "vexel/vxatrd.h"
#include "vexel/vxcbapi.h"
#include "vexel/vxcbfsi.h"
#include "vexel/vxcblog.h"
#include "vexel/vxcbstdr.h"
#include "vexel/vxext.h"
#include "vexel/vxfile.h"
#include "vexel/vxgvars.h"
#include "vexel/vxkeycall.h"
#include "vxcbtestport.h"

extern "C" int vxcbfsi_c_checks(const char *library, int *line);
extern "C" int vxcbfsi_c_info_checks(const char *name, int *line);
extern "C" int vxcbfsi_c_write_checks(const char *name, int *line);

namespace {

std::string slurp(const std::string &path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

[[maybe_unused]] size_t count_of(const std::string &text, const std::string &what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A stand-in with its default administrator, restartable on its port.
class Server {
 public:
  explicit Server(const std::string &dir, std::vector<std::string> more = {}) : dir_(dir), more_(std::move(more)) {
    start(0);
  }
  ~Server() { stop(); }
  Server(const Server &) = delete;
  Server &operator=(const Server &) = delete;
  void start(int port) {
    std::string pf = dir_ + "/port";
    unlink(pf.c_str());
    std::vector<std::string> args = {STANDIN_PROGRAM, "--data", dir_ + "/data", "--port",
                                      std::to_string(port), "--port-file", pf};
    args.insert(args.end(), more_.begin(), more_.end());
    mkdir((dir_ + "/data").c_str(), 0700);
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
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  void restart() {
    int p = port_;
    stop();
    port_ = 0;
    start(p);
  }
  // Built by appends: GCC 12 at -O3 mistakes the concatenation of
  // temporaries for overlapping copies (-Wrestrict).
  std::string name() const {
    std::string n = "#";
    n += std::to_string(port_);
    n += "@127.0.0.1";
    return n;
  }

 private:
  std::string dir_;
  std::vector<std::string> more_;
  pid_t pid_ = -1;
  int port_ = 0;
};

// The runtime's message word as the interface sees it through its
// accessor.
char **g_runtime_word = nullptr;
char **runtime_errmsg() { return g_runtime_word; }

class Interface : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vxcbfsi-XXXXXX";
    dir_ = mkdtemp(tmpl);
    for (const char *v : {"VEXEL_CONF", "VEXEL_LOG", "VEXEL_CONF_DUMP", "VEXEL_FILE_KEY"}) unsetenv(v);
    vx_SetCobolErrorFunctions(nullptr, nullptr, nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    vx_exit();
    for (const char *v : {"VEXEL_CONF", "VEXEL_LOG", "VEXEL_CONF_DUMP", "VEXEL_FILE_KEY"}) unsetenv(v);
    // A test that stopped inside its directory leaves it before it goes.
    (void)!chdir("/");
    std::string cmd = "rm -rf " + dir_;
    (void)!system(cmd.c_str());
  }
  std::string path(const std::string &n) const { return dir_ + "/" + n; }
  std::string log() const { return slurp(path("vx.log")); }
  // A configuration of instances on the given servers, logging everything.
  std::string write_conf(const std::vector<std::string> &instances, const char *extra = "") {
    std::ostringstream x;
    x << "<config>\n<log file=\"" << path("vx.log") << "\">\n"
      << "<error/><warning/><info/><profile/><debug><tran/><generic/></debug>\n</log>\n" << extra;
    for (const std::string &i : instances) x << i << "\n";
    x << "</config>\n";
    std::ofstream(path("vexel.conf")) << x.str();
    return path("vexel.conf");
  }
  static std::string instance(const std::string &server, const char *password = "ADMIN",
                              const char *more = "", const char *files = "") {
    std::string s = "<instance server=\"" + server + "\" user=\"admin\" password=\"" + password +
                    "\" connect=\"yes\" " + more + ">";
    s += files;
    s += "</instance>";
    return s;
  }
  int32_t start(const std::string &conf) {
    setenv("VEXEL_CONF", conf.c_str(), 1);
    int32_t inner = 0;
    int32_t r = vx_init(3, &inner);
    if (!r) message_ = *vxAstdlib_f_errmsg();
    return r;
  }
  std::string message_;
  std::string dir_;
};

TEST_F(Interface, TheLibraryLoadedByNameAnswersTheRuntimesFirstCalls) {
  int line = 0;
  EXPECT_EQ(vxcbfsi_c_checks(VXLINK_LIBRARY, &line), 0) << "first failed check at line " << line;
}

TEST_F(Interface, WithoutAnyConfigurationTheStartUsesTheDefaults) {
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  int32_t inner = 0;
  ASSERT_EQ(vx_init(3, &inner), 1);  // the thread record below is read through
  EXPECT_EQ(inner, 1);
  EXPECT_EQ(vx_init(3, &inner), 1);  // a second start changes nothing
  EXPECT_EQ(vx_begin(), 1);
  EXPECT_EQ(vx_commit(0), 1);
  // The create goes to the default instance, which names the engine's
  // default server. Whether something listens on its fixed port is not
  // ours to know: the instance is pointed at a port held here that refuses
  // every connection, so its logon fails as an interface error, and no file
  // appears.
  VX_INIT *conn = vx_connection[vxl_getthrdhandle()]->conn;
  ASSERT_NE(conn, nullptr);
  ASSERT_GE(conn->n_instance, 1);
  VX_INSTANCE &vi = conn->instance[0];
  EXPECT_EQ(vi.status & (VXINST_CLIENT | VXINST_LOGGEDON), VXINST_CLIENT);
  EXPECT_STREQ(vi.server_name, "");  // the engine client's default server
  vxcb_test::ClosedPort closed;
  ASSERT_GT(closed.port(), 0);
  snprintf(vi.server_name, sizeof vi.server_name, "%s", closed.server().c_str());
  EXPECT_EQ(vx_make("a.idx", "", "", "10,10,1,0", "1,0,4,0", nullptr), 0);
  EXPECT_EQ(*vxAstdlib_f_errno(), 19);
  struct stat st;
  EXPECT_NE(stat("a.idx", &st), 0);
  EXPECT_NE(stat("a.idx.dat", &st), 0);
  ASSERT_EQ(chdir("/"), 0);
}

// A configuration that cannot be read says why: the file, and the
// reader's own words (the line for a text that does not parse); an empty
// file says it is empty. The runtime shows the message, through its own
// message word, before its "Unable to start file system".
TEST_F(Interface, AConfigurationThatCannotBeReadSaysWhy) {
  struct Case {
    const char *what, *text;
    const char *want;
  };
  const Case kCases[] = {
      {"missing file", nullptr, ": configuration file does not exist"},
      {"empty file", "", ": configuration file is empty"},
      {"not closed", "<config>\n<instance server=\"x\">\n</config>\n",
       ": End tag 'config' does not match open tag 'instance' near line 3, column 10"},
      // Not XML: taken for an enciphered file.
      {"not XML", "server=x\n", ": failed to decrypt configuration file"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    std::string conf = path("why.conf");
    unlink(conf.c_str());
    if (c.text) std::ofstream(conf) << c.text;
    char *runtime_word = nullptr;
    g_runtime_word = &runtime_word;
    vx_SetCobolErrorFunctions(nullptr, nullptr, nullptr, nullptr, runtime_errmsg);
    EXPECT_EQ(start(conf), 0);
    vx_SetCobolErrorFunctions(nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(message_.rfind(conf + c.want, 0), 0u) << message_;
    ASSERT_NE(runtime_word, nullptr);
    EXPECT_EQ(std::string(runtime_word), message_);
  }
}

TEST_F(Interface, AStartThatFailsLeavesNoThreadRecordBehind) {
  struct Case {
    const char *what, *text;
    int16_t f_errno;
  };
  const Case kCases[] = {
      {"missing file", nullptr, 32},
      {"syntax", "<vexel><log", 32},  // the parser's failure comes back as the store's word
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    std::string conf = path("none.conf");
    if (c.text) std::ofstream(conf) << c.text;
    int32_t inner = 0;
    setenv("VEXEL_CONF", conf.c_str(), 1);
    EXPECT_EQ(vx_init(3, &inner), 0);
    if (!c.text) {
      EXPECT_EQ(*vxAstdlib_f_errno(), c.f_errno);
    } else {
      EXPECT_NE(*vxAstdlib_f_errno(), 0);
    }
    // The record is gone: a later start really starts.
    unsetenv("VEXEL_CONF");
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    unlink(conf.c_str());
    EXPECT_EQ(vx_init(3, &inner), 1);
    vx_exit();
    ASSERT_EQ(chdir("/"), 0);
  }
}

TEST_F(Interface, ConnectLogsOnAtTheStartAndLogsTheClientVersion) {
  Server s(dir_);
  std::string conf = write_conf({instance(s.name())});
  ASSERT_EQ(start(conf), 1) << message_;
  EXPECT_EQ(vx_logons(), 64u);
  vx_exit();
  std::string text = log();
  EXPECT_NE(text.find("configuration file: " + conf), std::string::npos) << text;
  EXPECT_NE(text.find(" api:"), std::string::npos);
  EXPECT_NE(text.find(" INFO  client version:3.0.2.954-230625 id:34"), std::string::npos) << text;
  // The server told its own through the version request at the logon.
  EXPECT_NE(text.find(" INFO  server version:3.0.2.954-230625 id:34"), std::string::npos) << text;
  // identity, time, place, class, text
  EXPECT_TRUE(std::regex_search(
      text, std::regex("[0-9]{8}T[0-9]{6}  api:[0-9]{4}:init       INFO  client version:")))
      << text;
}

TEST_F(Interface, TheVersionRequestAtTheLogonFollowsTheInstancesRemoteMode) {
  struct Case {
    const char *options, *line;
  };
  const Case kCases[] = {
      {"", " INFO  server version:3.0.2.954-230625 id:34"},
      {"<rpc crc=\"yes\">yes</rpc>", " INFO  server version:3.0.2.954-230625 id:34"},  // with checksums
      {"<rpc>no</rpc>", " INFO  server version:N/A id:N/A"},  // not asked
  };
  Server s(dir_);
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.options);
    unlink(path("vx.log").c_str());
    ASSERT_EQ(start(write_conf({instance(s.name(), "ADMIN", "", c.options)})), 1) << message_;
    vx_exit();
    std::string text = log();
    EXPECT_NE(text.find(c.line), std::string::npos) << text;
    EXPECT_EQ(text.find("ERROR"), std::string::npos) << text;
  }
}

TEST_F(Interface, AWrongPasswordFailsTheStartWithoutShowingIt) {
  Server s(dir_);
  ASSERT_EQ(start(write_conf({instance(s.name(), "Wr0ngSecret")})), 0);
  EXPECT_EQ(*vxAstdlib_f_errno(), 19);
  std::string text = log();
  EXPECT_NE(text.find("INTISAMX("), std::string::npos) << text;
  EXPECT_NE(text.find("(not displayed)"), std::string::npos);
  EXPECT_EQ(text.find("Wr0ngSecret"), std::string::npos);
}

TEST_F(Interface, AnEncipheredConfigurationStartsTheSame) {
  Server s(dir_);
  std::string plain = write_conf({instance(s.name())});
  // Enciphered with the system's own tool: key, then the zero-padded text.
  std::string key = path("key");
  std::string cmd = "head -c 16 /dev/urandom > " + key + " && size=$(stat -c %s " + plain +
                    ") && pad=$(( (size / 16 + 1) * 16 - size )) && (cat " + plain +
                    "; head -c $pad /dev/zero) > " + path("padded") + " && (cat " + key +
                    "; openssl enc -aes-128-cbc -nopad -K $(od -An -tx1 " + key +
                    " | tr -d ' \\n') -iv 00000000000000000000000000000000 -in " + path("padded") +
                    ") > " + path("enc.conf");
  ASSERT_EQ(system(cmd.c_str()), 0);
  ASSERT_EQ(start(path("enc.conf")), 1);
  vx_exit();
  EXPECT_NE(log().find("client version:3.0.2.954-230625 id:34"), std::string::npos);

  // Our own writer gives a file the reader takes, created owner-only.
  VX_ERROR err;
  char msg[256] = "";
  ASSERT_EQ(vxcbEncryptFile(plain.c_str(), path("ours.conf").c_str(), &err, msg), 1) << msg;
  struct stat st;
  ASSERT_EQ(stat(path("ours.conf").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(start(path("ours.conf")), 1);
  vx_exit();

  // A short file fails cleanly.
  std::ofstream(path("short.conf")) << "0123456789";
  EXPECT_EQ(start(path("short.conf")), 0);
  EXPECT_EQ(*vxAstdlib_f_errno(), 1);
}

TEST_F(Interface, AnEncipheredFileIsWrittenOverAndShortened) {
  std::ofstream(path("a.txt")) << std::string(100, 'a');
  std::ofstream(path("b.txt")) << "<x/>";
  VX_ERROR err;
  char msg[256];
  ASSERT_EQ(vxcbEncryptFile(path("a.txt").c_str(), path("out").c_str(), &err, msg), 1);
  ASSERT_EQ(vxcbEncryptFile(path("b.txt").c_str(), path("out").c_str(), &err, msg), 1);
  struct stat st;
  ASSERT_EQ(stat(path("out").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 32);
  int32_t size = vxcbDecryptFile(path("out").c_str(), nullptr, 0, &err);
  ASSERT_EQ(size, 32);
  std::vector<unsigned char> buf(static_cast<size_t>(size));
  ASSERT_EQ(vxcbDecryptFile(path("out").c_str(), buf.data(), size, &err), size);
  EXPECT_STREQ(reinterpret_cast<char *>(buf.data()), "<x/>");
}

TEST_F(Interface, NestedTransactionsOverTwoInstances) {
  mkdir(path("a").c_str(), 0700), mkdir(path("b").c_str(), 0700);
  Server a(path("a")), b(path("b"));
  ASSERT_EQ(start(write_conf({instance(a.name(), "ADMIN", "", "<file/>"),
                              instance(b.name(), "ADMIN", "", "<file name=\"*.b\"/>")})),
            1)
      << message_;
  EXPECT_EQ(vx_begin(), 1);
  EXPECT_EQ(vx_begin(), 1);
  EXPECT_EQ(vx_commit(0), 1);
  EXPECT_EQ(vx_commit(0), 1);
  EXPECT_EQ(vx_rollback(0), 1);  // outside a transaction: nothing to do
  std::string text = log();
  EXPECT_EQ(count_of(text, "nested transaction level: 1"), 2u) << text;
  EXPECT_EQ(count_of(text, "TRANBEG(48)"), 2u);
  EXPECT_EQ(count_of(text, "TRANEND(vxFREE)"), 2u);
  EXPECT_EQ(count_of(text, "vxl_starttransaction()"), 2u);
  EXPECT_EQ(count_of(text, "vxl_endtransaction(VX_COMMIT)"), 2u);
  EXPECT_EQ(count_of(text, "vxl_endtransaction(VX_ROLLBACK)"), 1u);
  // A COMMIT outside a transaction frees every lock of each instance.
  EXPECT_EQ(vx_commit(0), 1);

  // The second instance cannot begin: the result is 0, the first stays in.
  b.stop();
  EXPECT_EQ(vx_begin(), 0);
  MT_INIT *t = vx_connection[vxl_getthrdhandle()];
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->conn->instance[0].trlevel, 1);
  EXPECT_EQ(t->conn->in_transaction, 0);
}

TEST_F(Interface, AReconnectingInstanceLogsOnAgainAfterALostServer) {
  struct Case {
    const char *reconnect;
    bool second_begin;
  };
  const Case kCases[] = {{"autoreconnect=\"yes\"", true}, {"", false}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.reconnect);
    Server s(dir_);
    ASSERT_EQ(start(write_conf({instance(s.name(), "ADMIN", c.reconnect)})), 1) << message_;
    s.restart();
    EXPECT_EQ(vx_begin(), 0);
    EXPECT_EQ(vx_begin(), c.second_begin ? 1 : 0);
    if (c.second_begin) {
      EXPECT_EQ(vx_commit(0), 1);
    }
    vx_exit();
  }
}

TEST_F(Interface, RunTimeEditsAndTheirDump) {
  setenv("VEXEL_CONF", path("none.conf").c_str(), 1);  // no thread start: direct edits
  KOBCONF *conf = static_cast<KOBCONF *>(vx_config(4, nullptr, nullptr, 0, nullptr));
  ASSERT_NE(conf, nullptr);
  char *inst_args[] = {const_cast<char *>("#1@h"), const_cast<char *>("bob"),
                       const_cast<char *>("pw")};
  void *inst = vx_config(5, conf, nullptr, 3, inst_args);
  ASSERT_NE(inst, nullptr);
  char *file_args[] = {const_cast<char *>("*.dat"), const_cast<char *>("*"),
                       const_cast<char *>("1")};
  EXPECT_NE(vx_config(7, conf, inst, 3, file_args), nullptr);
  const char *dump = static_cast<const char *>(vx_config(16, conf, nullptr, 0, nullptr));
  ASSERT_NE(dump, nullptr);
  std::string d = dump;
  EXPECT_NE(d.find("server=\"#1@h\""), std::string::npos) << d;
  EXPECT_NE(d.find("password=\"********\""), std::string::npos) << d;
  EXPECT_EQ(d.find("\"pw\""), std::string::npos) << d;
  const char *again = static_cast<const char *>(vx_config(16, conf, nullptr, 0, nullptr));
  EXPECT_EQ(again, dump);  // the kept text is reused
  EXPECT_EQ(vx_config(9, conf, nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(vx_config(8, conf, nullptr, 0, nullptr), nullptr);
}

TEST_F(Interface, MutexReleaseByANonHolderIsReported) {
  pthread_mutex_t m;
  VX_ERROR e = {0, 0, 0, 0};
  ASSERT_EQ(vxl_inimtx(&m, &e), 1);
  EXPECT_EQ(vxl_relmtx(&m, &e), 0);
  EXPECT_EQ(e.vexel, 637);
  EXPECT_EQ(e.logical, 1);
  ASSERT_EQ(vxl_getmtx(&m, &e), 1);
  EXPECT_EQ(vxl_relmtx(&m, &e), 1);
  EXPECT_EQ(vxl_clsmtx(&m, &e), 1);
}

TEST_F(Interface, TwoThreadsLogWholeLinesIntoOneFile) {
  std::string conf = write_conf({"<instance server=\"#1@127.0.0.1\"/>"});
  setenv("VEXEL_CONF", conf.c_str(), 1);
  auto worker = [](int id, bool *ok) {
    int32_t inner = 0;
    *ok = vx_init(3, &inner) == 1;
    MT_INIT *t = vx_connection ? vx_connection[vxl_getthrdhandle()] : nullptr;
    VX_INIT *c = t ? t->conn : nullptr;
    std::string msg = "thread " + std::to_string(id) + " " + std::string(300, 'a' + id);
    for (int i = 0; c && i < 1000; ++i) kobLog(c, "fsi", i, "worker", msg.c_str());
    vx_exit();
  };
  // One start keeps the process state for both.
  int32_t inner = 0;
  ASSERT_EQ(vx_init(3, &inner), 1);
  bool ok1 = false, ok2 = false;
  std::thread t1(worker, 1, &ok1), t2(worker, 2, &ok2);
  t1.join(), t2.join();
  EXPECT_TRUE(ok1 && ok2);
  std::istringstream in(log());
  int whole[3] = {0, 0, 0};
  for (std::string line; std::getline(in, line);) {
    if (line.find("worker") == std::string::npos) continue;
    for (int id : {1, 2}) {
      std::string tail = "thread " + std::to_string(id) + " " + std::string(300, 'a' + id);
      if (line.size() >= tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0)
        whole[id]++;
    }
  }
  EXPECT_EQ(whole[1], 1000);
  EXPECT_EQ(whole[2], 1000);
}

}  // namespace

namespace {

// Create, open and close through the entry points, the operations run on
// the server (the rule's default), on the server with checksums, and in the
// client.
TEST_F(Interface, FilesAreCreatedOpenedAndClosedEitherWay) {
  struct Case {
    const char *what, *options;
  };
  const Case kCases[] = {
      {"on the server", ""},
      {"on the server with checksums", "<rpc crc=\"yes\">yes</rpc>"},
      {"in the client", "<rpc>no</rpc>"},
  };
  Server s(dir_);
  int i = 0;
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string files = std::string(c.options) + "<file/>";
    ASSERT_EQ(start(write_conf({instance(s.name(), "ADMIN", "", files.c_str())})), 1) << message_;
    const std::string name = "f" + std::to_string(i++);
    ASSERT_EQ(vx_make(name.c_str(), "a comment", "", "100,100,1,0", "1,0,10,0", nullptr), 1)
        << *vxAstdlib_f_errno() << "/" << *vxAstdlib_f_int_errno() << " " << log();
    struct stat st;
    EXPECT_EQ(stat((dir_ + "/data/" + name + ".dat").c_str(), &st), 0);
    EXPECT_NE(stat((dir_ + "/" + name).c_str(), &st), 0);  // nothing beside the program
    void *h = vx_open(name.c_str(), 1, "100,100,1");
    ASSERT_NE(h, nullptr) << *vxAstdlib_f_errno() << " " << log();
    EXPECT_EQ(*vxAstdlib_f_errno(), 0);
    EXPECT_EQ(vx_close(h), 1) << *vxAstdlib_f_errno();
    // Other record sizes: opened, with the first definition mismatch (the
    // minimum size) in the words.
    h = vx_open(name.c_str(), 1, "200,200,1");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(*vxAstdlib_f_errno(), 13);
    EXPECT_EQ(*vxAstdlib_f_int_errno(), 3);
    EXPECT_EQ(vx_close(h), 1);
    // A file that is not there. The executing side's error line reaches
    // the client's log (from the server as a message), labelled with the
    // file's instance, "#" and number.
    EXPECT_EQ(vx_open("missing", 1, "100,100,1"), nullptr);
    EXPECT_EQ(*vxAstdlib_f_errno(), 15);
    {
      const std::string text = log();
      const size_t at = text.find("OPNRFIL(missing.dat,");
      ASSERT_NE(at, std::string::npos) << text;
      const std::string line = text.substr(text.rfind('\n', at) + 1, text.find('\n', at) - text.rfind('\n', at) - 1);
      EXPECT_NE(line.find(" core:"), std::string::npos) << line;
      EXPECT_NE(line.find(" 0#-1:missing.dat"), std::string::npos) << line;
    }
    // Removed: both files gone, an open finds nothing.
    EXPECT_EQ(vx_remove(name.c_str()), 1) << *vxAstdlib_f_errno();
    EXPECT_NE(stat((dir_ + "/data/" + name + ".dat").c_str(), &st), 0);
    EXPECT_NE(stat((dir_ + "/data/" + name + ".idx").c_str(), &st), 0);
    EXPECT_EQ(vx_open(name.c_str(), 1, "100,100,1"), nullptr);
    EXPECT_EQ(*vxAstdlib_f_errno(), 15);
    EXPECT_EQ(vx_remove(name.c_str()), 0);
    EXPECT_EQ(*vxAstdlib_f_errno(), 15);
    // A set whose index file is gone is not removed: logical 44, which the
    // runtime's word tells as 6 (a damaged file).
    ASSERT_EQ(vx_make(name.c_str(), "", "", "100,100,1,0", "1,0,10,0", nullptr), 1);
    ASSERT_EQ(unlink((dir_ + "/data/" + name + ".idx").c_str()), 0);
    EXPECT_EQ(vx_remove(name.c_str()), 0);
    EXPECT_EQ(*vxAstdlib_f_errno(), 6);
    EXPECT_EQ(stat((dir_ + "/data/" + name + ".dat").c_str(), &st), 0);
    vx_exit();
  }
}

}  // namespace

namespace {

TEST_F(Interface, FileInformationOfAnOpenFile) {
  Server s(dir_);
  ASSERT_EQ(start(write_conf({instance(s.name(), "ADMIN", "", "<rpc>no</rpc><file/>")})), 1) << message_;
  ASSERT_EQ(vx_make("inf", "the comment", "", "100,50,2", "1,0,10,0,1,1,5,10", nullptr), 1)
      << *vxAstdlib_f_errno() << " " << log();
  struct Case {
    const char *l_parms;
    const char *sizes, *key0, *key1;
  };
  // Texts of more than 15 characters ask for the wide numbers.
  const Case kCases[] = {
      {"0000000100,0000000050,002", "0000000100,0000000050,002", "01,0,010,0000000000", "01,1,005,0000000010"},
      {"100,50,2", "00100,00050,002", "01,0,010,00000", "01,1,005,00010"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.l_parms);
    void *h = vx_open("inf", 1, c.l_parms);
    ASSERT_NE(h, nullptr) << *vxAstdlib_f_errno() << " " << log();
    char text[300];
    ASSERT_EQ(vx_info(h, -1, text), 1);
    EXPECT_STREQ(text, c.sizes);
    ASSERT_EQ(vx_info(h, 0, text), 1);
    EXPECT_STREQ(text, c.key0);
    ASSERT_EQ(vx_info(h, 1, text), 1);
    EXPECT_STREQ(text, c.key1);
    ASSERT_EQ(vx_info(h, -3, text), 1);
    EXPECT_STREQ(text, "the comment");
    ASSERT_EQ(vx_info(h, -4, text), 1) << *vxAstdlib_f_errno() << "/" << *vxAstdlib_f_int_errno() << " " << log();  // refreshed from the engine: no records yet
    EXPECT_STREQ(text, "0000000000");
    ASSERT_EQ(vx_info(h, -9, text), 1);
    EXPECT_EQ(strlen(text), 15u);
    EXPECT_GT(atol(text), 0);  // the two files take room
    for (int mode : {-5, 2}) {  // no collating table; a mode equal to the key count
      SCOPED_TRACE(mode);
      strcpy(text, "x");
      EXPECT_EQ(vx_info(h, mode, text), 0);
      EXPECT_EQ(*vxAstdlib_f_errno(), 17);
      EXPECT_STREQ(text, "");
    }
    EXPECT_EQ(vx_close(h), 1);
  }
}

}  // namespace

namespace {

// The same file information as a C program sees it, the operations run
// on the server and in the client.
TEST_F(Interface, FileInformationFromC) {
  struct Case {
    const char *what, *options, *name;
  };
  const Case kCases[] = {
      {"on the server", "", "cinf1"},
      {"in the client", "<rpc>no</rpc>", "cinf2"},
  };
  Server s(dir_);
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string files = std::string(c.options) + "<file/>";
    ASSERT_EQ(start(write_conf({instance(s.name(), "ADMIN", "", files.c_str())})), 1) << message_;
    int line = 0;
    EXPECT_EQ(vxcbfsi_c_info_checks(c.name, &line), 0)
        << "first failed check at line " << line << " " << log();
    vx_exit();
  }
}

TEST_F(Interface, AVexelNameMakesItsInstanceAndRuleOnTheFly) {
  Server s(dir_);
  ASSERT_EQ(start(write_conf({})), 1) << message_;
  mkdir((dir_ + "/data/dir").c_str(), 0700);
  const std::string port = s.name().substr(1, s.name().find('@') - 1);
  const std::string good = "vexel://admin:ADMIN@127.0.0.1:#" + port + "/dir/dyn.dat";
  ASSERT_EQ(vx_make(good.c_str(), "", "", "100,100,1,0", "1,0,10,0", nullptr), 1)
      << *vxAstdlib_f_errno() << " " << log();
  struct stat st;
  EXPECT_EQ(stat((dir_ + "/data/dir/dyn.dat.dat").c_str(), &st), 0);
  for (int i = 0; i < 2; ++i) {
    void *h = vx_open(good.c_str(), 1, "100,100,1");
    ASSERT_NE(h, nullptr) << *vxAstdlib_f_errno() << " " << log();
    EXPECT_EQ(vx_close(h), 1);
  }
  vx_exit();
  const std::string text = log();
  EXPECT_NE(text.find("URL: create new instance"), std::string::npos) << text;
  EXPECT_NE(text.find("URL: using existing instance"), std::string::npos) << text;
  EXPECT_EQ(text.find(":ADMIN@"), std::string::npos) << text;
  EXPECT_EQ(text.find("ADMIN"), std::string::npos) << text;  // the password nowhere
}

}  // namespace

namespace {

VX_INIT *thread_connection() {
  const int32_t h = vxl_getthrdhandle();
  return h >= 0 && vx_connection && vx_connection[h] ? vx_connection[h]->conn : nullptr;
}

TEST_F(Interface, RenamesKeepToOneInstanceAndReplaceOnlyWhenAsked) {
  mkdir(path("b").c_str(), 0700);
  Server s(dir_), b(path("b"));
  struct Case {
    const char *what, *options;
  };
  const Case kCases[] = {{"on the server", ""}, {"in the client", "<rpc>no</rpc>"}};
  int i = 0;
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string files = std::string(c.options) + "<file/>";
    const std::string other = std::string(c.options) + "<file name=\"*.b\"/>";
    ASSERT_EQ(start(write_conf({instance(s.name(), "ADMIN", "", files.c_str()),
                                instance(b.name(), "ADMIN", "", other.c_str())})),
              1)
        << message_;
    const std::string one = "r" + std::to_string(i) + "a", two = "r" + std::to_string(i) + "b";
    ++i;
    ASSERT_EQ(vx_make(one.c_str(), "", "", "100,100,1,0", "1,0,10,0", nullptr), 1) << log();
    ASSERT_EQ(vx_make(two.c_str(), "", "", "100,100,1,0", "1,0,10,0", nullptr), 1);
    VX_INIT *conn = thread_connection();
    ASSERT_NE(conn, nullptr);
    // Onto an existing set: refused (38) unless overwriting.
    EXPECT_EQ(kob_rename(conn, one.c_str(), two.c_str(), 0), 0);
    EXPECT_EQ(conn->err.logical, 38);
    struct stat st;
    EXPECT_EQ(stat((dir_ + "/data/" + one + ".dat").c_str(), &st), 0);
    EXPECT_EQ(kob_rename(conn, one.c_str(), two.c_str(), 1), 1) << conn->err.logical << "/" << conn->err.vexel;
    EXPECT_NE(stat((dir_ + "/data/" + one + ".dat").c_str(), &st), 0);
    EXPECT_EQ(stat((dir_ + "/data/" + two + ".dat").c_str(), &st), 0);
    EXPECT_EQ(stat((dir_ + "/data/" + two + ".idx").c_str(), &st), 0);
    // To a fresh name through the entry point.
    EXPECT_EQ(vx_rename(two.c_str(), one.c_str()), 1);
    EXPECT_EQ(stat((dir_ + "/data/" + one + ".idx").c_str(), &st), 0);
    // Between instances: 17, neither file touched.
    EXPECT_EQ(kob_rename(conn, one.c_str(), "moved.b", 1), 0);
    EXPECT_EQ(conn->err.logical, 17);
    EXPECT_EQ(stat((dir_ + "/data/" + one + ".dat").c_str(), &st), 0);
    EXPECT_NE(stat((path("b") + "/data/moved.b.dat").c_str(), &st), 0);
    vx_exit();
  }
}

}  // namespace

namespace {

// A file another client holds exclusively: the open and the remove give
// logical 11, and after the open vx_lockerid names the holder's task. The
// holder is a second thread of this program, which has a connection and
// a logon of its own.
TEST_F(Interface, AFileHeldExclusivelyElsewhereNamesItsHolder) {
  struct Case {
    const char *what, *options, *name;
  };
  const Case kCases[] = {
      {"on the server", "", "held1"},
      {"in the client", "<rpc>no</rpc>", "held2"},
  };
  Server s(dir_);
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string files = std::string(c.options) + "<file/>";
    ASSERT_EQ(start(write_conf({instance(s.name(), "ADMIN", "", files.c_str())})), 1) << message_;
    ASSERT_EQ(vx_make(c.name, "", "", "100,100,1,0", "1,0,10,0", nullptr), 1) << log();
    std::mutex m;
    std::condition_variable cv;
    int phase = 0;  // 1 held, -1 the holder failed, 2 let go
    KOBTASKID holder = 0;
    std::thread t([&] {
      int32_t inner = 0;
      void *h = vx_init(3, &inner) == 1 ? vx_open(c.name, 1, "100,100,1") : nullptr;  // exclusive
      VX_INIT *mine = thread_connection();
      std::unique_lock<std::mutex> l(m);
      holder = mine ? mine->instance[0].taskid : 0;
      phase = h ? 1 : -1;
      cv.notify_all();
      cv.wait(l, [&] { return phase == 2; });
      l.unlock();
      if (h) vx_close(h);
      vx_exit();
    });
    {
      std::unique_lock<std::mutex> l(m);
      cv.wait(l, [&] { return phase != 0; });
    }
    EXPECT_EQ(phase, 1) << log();
    EXPECT_NE(holder, 0u);
    VX_INIT *conn = thread_connection();
    ASSERT_NE(conn, nullptr);
    int64_t id = 0;
    EXPECT_EQ(vx_lockerid(&id), 1);
    EXPECT_EQ(id, 0);  // nobody has been met yet
    EXPECT_EQ(vx_open(c.name, 0, "100,100,1"), nullptr);
    EXPECT_EQ(conn->err.logical, 11) << log();
    EXPECT_EQ(vx_lockerid(&id), 1);
    EXPECT_EQ(id, static_cast<int64_t>(holder));
    EXPECT_NE(id, static_cast<int64_t>(conn->instance[0].taskid));
    EXPECT_EQ(vx_remove(c.name), 0);
    EXPECT_EQ(conn->err.logical, 11) << log();
    struct stat st;
    EXPECT_EQ(stat((dir_ + "/data/" + c.name + ".dat").c_str(), &st), 0);
    {
      std::lock_guard<std::mutex> l(m);
      phase = 2;
    }
    cv.notify_all();
    t.join();
    // Let go: the file opens and is removed.
    void *h = vx_open(c.name, 0, "100,100,1");
    EXPECT_NE(h, nullptr) << log();
    if (h) {
      EXPECT_EQ(vx_close(h), 1);
    }
    EXPECT_EQ(vx_remove(c.name), 1);
    vx_exit();
  }
}

}  // namespace

namespace {

// An open that logs five lines on the executing side: its engine calls
// and the refusal of a transaction-dependent file opened without
// rollback. Run on the server, the lines come back as messages into the
// client's log, in the order they were logged, each labelled with the
// file's instance, "#" and number; run in the client, the same lines.
TEST_F(Interface, TheExecutingSidesLinesReachTheClientsLogInOrder) {
  struct Case {
    const char *what, *options, *name;
  };
  const Case kCases[] = {
      {"on the server", "", "tdep1"},
      {"on the server with checksums", "<rpc crc=\"yes\">yes</rpc>", "tdep2"},
      {"in the client", "<rpc>no</rpc>", "tdep3"},
  };
  Server s(dir_);
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string files =
        std::string(c.options) + "<file><transaction fileoperations=\"yes\">yes</transaction></file>";
    // The file operations' debug lines too.
    std::ofstream(path("vexel.conf"))
        << "<config>\n<log file=\"" << path("vx.log") << "\">\n"
        << "<error/><warning/><debug><file/></debug>\n</log>\n"
        << instance(s.name(), "ADMIN", "", files.c_str()) << "\n</config>\n";
    ASSERT_EQ(start(path("vexel.conf")), 1) << message_;
    ASSERT_EQ(vx_make(c.name, "", "", "100,100,1,0", "1,0,10,0", nullptr), 1) << log();
    ASSERT_EQ(vx_begin(), 1);
    const size_t before = log().size();
    EXPECT_EQ(vx_open(c.name, 1, "100,100,1"), nullptr);
    EXPECT_EQ(vx_commit(0), 1);
    std::vector<std::string> lines;
    {
      std::istringstream in(log().substr(before));
      for (std::string line; std::getline(in, line);)
        if (line.find(" core:") != std::string::npos) lines.push_back(line);
    }
    const std::string file = std::string(c.name) + ".dat";
    const std::string expected[] = {
        "vxs_open   DEBUG FILE OPNRFIL(-1," + file + ",128)=0",
        "vxs_open   DEBUG FILE OPNICON(0)=",
        "vxs_open   DEBUG FILE OPNICON(0)=",
        "vxs_open   DEBUG FILE PUTHDR(0,vxMULTIOPNdifusr,vxMULTIOPNhdr)",
        "vxs_open   ERROR 13:0:0 transaction dependent file operations require OPEN WITH ROLLBACK",
    };
    ASSERT_EQ(lines.size(), std::size(expected)) << log().substr(before);
    for (size_t i = 0; i < lines.size(); ++i) {
      SCOPED_TRACE(lines[i]);
      EXPECT_NE(lines[i].find(expected[i]), std::string::npos);
      const std::string tail = " 0#-1:" + file;
      EXPECT_TRUE(lines[i].size() > tail.size() &&
                  lines[i].compare(lines[i].size() - tail.size(), tail.size(), tail) == 0);
    }
    EXPECT_EQ(vx_remove(c.name), 1);
    vx_exit();
  }
}

}  // namespace

namespace {

// The keys a program describes against the file's, for hosts that are
// not COBOL: the last key that differs is refused with code key + 5 and
// the segment as system code; a file handler's adjacent segments count as
// one; the COBOL hosts' opens compare no key descriptions.
TEST_F(Interface, KeyDescriptionsAreComparedForHostsThatAreNotCobol) {
  Server s(dir_);
  ASSERT_EQ(start(write_conf({instance(s.name(), "ADMIN", "", "<file/>")})), 1) << message_;
  ASSERT_EQ(vx_make("kk", "", "", "100,100,2,0", "1,0,10,0,1,1,5,10", nullptr), 1) << log();
  VX_INIT *conn = thread_connection();
  ASSERT_NE(conn, nullptr);
  auto open = std::make_unique<VX_OPEN2>();
  auto describe = [&] {
    memset(open.get(), 0, sizeof *open);
    strcpy(open->name, "kk");
    open->mode = 0x401;
    open->minlen = open->maxlen = 100;
    open->nkeys = 2;
  };
  // The file's own descriptions, as its open gives them back.
  describe();
  VX_FILE *f = vxl_open(conn, open.get(), nullptr);
  ASSERT_NE(f, nullptr) << conn->err.logical << " " << log();
  ASSERT_EQ(f->nkeys, 2);
  VX_KEY2 file_keys[2];
  memcpy(file_keys, f->keys, sizeof file_keys);
  ASSERT_EQ(vxl_close(conn, f), 1);
  ASSERT_EQ(file_keys[0].nsegs, 1);
  ASSERT_EQ(file_keys[0].seg[0].len, 10);

  struct Case {
    const char *what;
    INTFTYPE intf;
    void (*change)(VX_KEY2 *keys);
    int32_t vexel, system;  // 0/0: opened
    const char *message;
  };
  const Case kCases[] = {
      {"equal", INTF_BRVK, [](VX_KEY2 *) {}, 0, 0, nullptr},
      {"a longer segment", INTF_BRVK, [](VX_KEY2 *k) { k[1].seg[0].len = 6; }, 6, 0,
       "key segment length mismatch: expected '6' != '5'"},
      {"another position", INTF_ZFHND, [](VX_KEY2 *k) { k[0].seg[0].off = 1; }, 5, 0,
       "key segment position mismatch: expected '1' != '0'"},
      {"duplicates", INTF_BRVK, [](VX_KEY2 *k) { k[0].type |= 1; }, 5, 0,
       "key type mismatch: expected '1' != '0'"},
      {"a segment mode", INTF_BRVK, [](VX_KEY2 *k) { k[0].seg[0].mod ^= 0x8; }, 5, 0,
       "key segment mode mismatch"},
      // the last key is compared first
      {"both keys", INTF_BRVK,
       [](VX_KEY2 *k) {
         k[0].seg[0].off = 1;
         k[1].seg[0].len = 6;
       },
       6, 0, "key segment length mismatch"},
      {"split in two", INTF_BRVK,
       [](VX_KEY2 *k) {
         k[0].nsegs = 2;
         k[0].seg[1] = k[0].seg[0];
         k[0].seg[0].len = 4;
         k[0].seg[1].off = 4, k[0].seg[1].len = 6;
       },
       5, 0, "number of key segments mismatch: expected '2' != '1'"},
      {"split in two for a file handler", INTF_ZFHND,
       [](VX_KEY2 *k) {
         k[0].nsegs = 2;
         k[0].seg[1] = k[0].seg[0];
         k[0].seg[0].len = 4;
         k[0].seg[1].off = 4, k[0].seg[1].len = 6;
       },
       0, 0, nullptr},
      {"a second segment wrong", INTF_BRVK,
       [](VX_KEY2 *k) {
         k[0].nsegs = 2;
         k[0].seg[1] = k[0].seg[0];
         k[0].seg[1].off = 40;
       },
       5, 0, "number of key segments mismatch"},
      {"the COBOL host", INTF_ZAKCOBOL, [](VX_KEY2 *k) { k[1].seg[0].len = 6; }, 0, 0, nullptr},
      {"the other COBOL host", INTF_ILVAR, [](VX_KEY2 *k) { k[0].seg[0].off = 3; }, 0, 0, nullptr},
  };
  const INTFTYPE host = conn->intf;
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    VX_KEY2 keys[2];
    memcpy(keys, file_keys, sizeof keys);
    c.change(keys);
    describe();
    conn->intf = c.intf;
    const size_t before = log().size();
    f = vxl_open(conn, open.get(), keys);
    conn->intf = host;
    if (!c.vexel) {
      ASSERT_NE(f, nullptr) << conn->err.logical << "/" << conn->err.vexel << " " << log();
      EXPECT_EQ(conn->err.logical, 0);
      EXPECT_EQ(vxl_close(conn, f), 1);
      continue;
    }
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(conn->err.logical, 13);
    EXPECT_EQ(conn->err.vexel, c.vexel);
    EXPECT_EQ(conn->err.system, c.system);
    EXPECT_NE(log().find(c.message, before), std::string::npos) << log().substr(before);
  }
  // A refused open leaves the file closed: it opens exclusively.
  void *h = vx_open("kk", 1, "100,100,2");
  EXPECT_NE(h, nullptr) << log();
  if (h) {
    EXPECT_EQ(vx_close(h), 1);
  }
}

// A second segment that differs reports its number as the system code.
TEST_F(Interface, AKeySegmentMismatchNamesTheSegment) {
  Server s(dir_);
  ASSERT_EQ(start(write_conf({instance(s.name(), "ADMIN", "", "<rpc>no</rpc><file/>")})), 1) << message_;
  ASSERT_EQ(vx_make("ks", "", "", "100,100,1,0", "2,0,4,0,6,4", nullptr), 1) << log();
  VX_INIT *conn = thread_connection();
  ASSERT_NE(conn, nullptr);
  auto open = std::make_unique<VX_OPEN2>();
  memset(open.get(), 0, sizeof *open);
  strcpy(open->name, "ks");
  open->mode = 0x401;
  open->minlen = open->maxlen = 100;
  open->nkeys = 1;
  VX_FILE *f = vxl_open(conn, open.get(), nullptr);
  ASSERT_NE(f, nullptr) << log();
  ASSERT_EQ(f->keys[0].nsegs, 2);
  VX_KEY2 key = f->keys[0];
  ASSERT_EQ(vxl_close(conn, f), 1);
  key.seg[1].len = 7;
  conn->intf = INTF_BRVK;
  EXPECT_EQ(vxl_open(conn, open.get(), &key), nullptr);
  conn->intf = INTF_ZAKCOBOL;
  EXPECT_EQ(conn->err.logical, 13);
  EXPECT_EQ(conn->err.vexel, 5);
  EXPECT_EQ(conn->err.system, 1);
  EXPECT_NE(log().find("key segment length mismatch: expected '7' != '6'"), std::string::npos) << log();
}

}  // namespace

// Writing records and releasing locks through the entry points.
namespace {

const struct PathCase {
  const char *what, *options;
} kPaths[] = {
    {"on the server", ""},
    {"on the server with checksums", "<rpc crc=\"yes\">yes</rpc>"},
    {"in the client", "<rpc>no</rpc>"},
};

// The same records and statuses on every path, as a C program sees them.
TEST_F(Interface, RecordsWrittenRewrittenAndDeletedFromC) {
  Server s(dir_);
  int i = 0;
  for (const PathCase &c : kPaths) {
    SCOPED_TRACE(c.what);
    const std::string files = std::string(c.options) + "<file/>";
    ASSERT_EQ(start(write_conf({instance(s.name(), "ADMIN", "", files.c_str())})), 1) << message_;
    const std::string name = "cw" + std::to_string(i++);
    int line = 0;
    EXPECT_EQ(vxcbfsi_c_write_checks(name.c_str(), &line), 0) << "first failed check at line " << line << " " << log();
    const std::string text = log();
    for (const char *m : {"fixed record length mismatch: 99 != 100", "file is not open for output",
                          "file is not open for input and output"})
      EXPECT_NE(text.find(m), std::string::npos) << m;
    vx_exit();
  }
}

// Every record operation through the entry points, written down as one
// line per call (its result, the runtime's word and what it gave back), so
// that two runs can be compared whole.
std::string record_operations(const std::string &name) {
  std::ostringstream t;
  char rec[128];
  auto record = [&rec](int n, char fill) {
    memset(rec, fill, 100);
    snprintf(rec, 11, "K%09d", n);
    rec[10] = static_cast<char>('A' + n % 3);  // the second key: duplicates
  };
  auto note = [&t, &rec](const char *what, long r, bool shows) {
    t << what << " " << r << " " << *vxAstdlib_f_errno();
    if (shows && r > 0) t << " " << std::string(rec, 11) << rec[99];
    t << "\n";
  };
  note("make", vx_make(name.c_str(), "", "", "100,100,2", "1,0,10,0,1,1,1,10", nullptr), false);
  void *h = vx_open(name.c_str(), 1, "100,100,2");
  note("open output", h != nullptr, false);
  if (!h) return t.str();
  for (int n : {5, 1, 4, 2, 3, 6}) record(n, 'a'), note("write", vx_write(h, rec, 100), false);
  record(4, 'b'), note("write duplicate", vx_write(h, rec, 100), false);
  note("close", vx_close(h), false);
  h = vx_open(name.c_str(), 2, "100,100,2");
  note("open i-o", h != nullptr, false);
  if (!h) return t.str();
  record(3, '?'), note("read key 3", vx_read(h, rec, 0), true);
  record(9, '?'), note("read key 9", vx_read(h, rec, 0), true);
  record(2, '?'), note("start >= 2", vx_start(h, rec, 0, 0, 1), false);
  note("next", vx_next(h, rec), true);
  note("next", vx_next(h, rec), true);
  note("previous", vx_previous(h, rec), true);
  record(4, 'r'), note("rewrite 4", vx_rewrite(h, rec, 100), false);
  record(5, '?'), note("delete 5", vx_delete(h, rec), false);
  record(5, '?'), note("read key 5", vx_read(h, rec, 0), true);
  memset(rec, 0, sizeof rec), rec[10] = 'B';
  note("start second key = B", vx_start(h, rec, 1, 1, 0), false);
  for (int i = 0; i < 3; ++i) note("next", vx_next(h, rec), true);
  record(9, '?'), note("start > 9", vx_start(h, rec, 0, 0, 2), false);
  note("close", vx_close(h), false);
  h = vx_open(name.c_str(), 0, "100,100,2");
  note("open input", h != nullptr, false);
  if (!h) return t.str();
  long r;
  while ((r = vx_next(h, rec)) > 0) note("next", r, true);
  note("next at the end", r, false);
  note("close", vx_close(h), false);
  note("remove", vx_remove(name.c_str()), false);
  return t.str();
}

// A server working most significant byte first (the client's blocks go
// marked for turning, the replies come in the server's order) gives the
// same records and words as one of the client's own order, whether the
// operations run on the server, with checksums, with prefetched reads and
// batched writes, or in the client.
TEST_F(Interface, AServerOfEitherByteOrderGivesTheSameRecords) {
  struct Case {
    const char *what, *options;
    bool batched;  // the duplicate is told by the close that sends the batch
  };
  const Case kCases[] = {
      {"on the server", "", false},
      {"on the server with checksums", "<rpc crc=\"yes\">yes</rpc>", false},
      {"prefetched and batched", "<prefetch records=\"3\">yes</prefetch><batchadd records=\"4\">yes</batchadd>", true},
      {"in the client", "<rpc>no</rpc>", false},
  };
  mkdir(path("f2").c_str(), 0700);
  mkdir(path("f1").c_str(), 0700);
  Server ours(path("f2"), {"--flavour", "2"}), other(path("f1"), {"--flavour", "1"});
  int i = 0;
  for (const Case &c : kCases) {
    std::string first;
    for (const Server *s : {&ours, &other}) {
      SCOPED_TRACE(std::string(c.what) + (s == &ours ? ", our order" : ", the other order"));
      const std::string files = std::string(c.options) + "<file/>";
      unlink(path("vx.log").c_str());
      ASSERT_EQ(start(write_conf({instance(s->name(), "ADMIN", "endiancheck=\"no\"", files.c_str())})), 1)
          << message_;
      const std::string got = record_operations("ops" + std::to_string(i++));
      vx_exit();
      const std::string text = log();
      // The run kept to its path throughout.
      EXPECT_EQ(text.find("incompatibility"), std::string::npos) << text;
      EXPECT_EQ(text.find("RPC CRC failed"), std::string::npos) << text;
      if (first.empty()) {
        first = got;
        const char *const want =
            "make 1 0\nopen output 1 0\nwrite 100 0\nwrite 100 0\nwrite 100 0\nwrite 100 0\nwrite 100 0\n"
            "write 100 0\nwrite duplicate 0 7\nclose 1 0\nopen i-o 1 0\n"
            "read key 3 100 0 K000000003Aa\nread key 9 0 8\nstart >= 2 1 0\n"
            "next 100 0 K000000002Ca\nnext 100 0 K000000003Aa\nprevious 100 0 K000000002Ca\n"
            "rewrite 4 100 0\ndelete 5 100 0\nread key 5 0 8\nstart second key = B 1 0\n"
            "next 100 0 K000000001Ba\nnext 100 0 K000000004Br\nnext 100 0 K000000002Ca\nstart > 9 0 8\n"
            "close 1 0\nopen input 1 0\nnext 100 0 K000000001Ba\nnext 100 0 K000000002Ca\n"
            "next 100 0 K000000003Aa\nnext 100 0 K000000004Br\nnext 100 0 K000000006Aa\nnext at the end 0 8\n"
            "close 1 0\nremove 1 0\n";
        std::string expected = want;
        if (c.batched) {
          const std::string alone = "write duplicate 0 7\nclose 1 0\n";
          expected.replace(expected.find(alone), alone.size(), "write duplicate 100 0\nclose 0 7\n");
        }
        EXPECT_EQ(got, expected);
      } else {
        EXPECT_EQ(got, first) << text;
      }
    }
  }
}

// Variable-length records written in batches and read back prefetched: the
// length words of both travel in the server's order, so a server of
// either order gives the same records.
TEST_F(Interface, VariableLengthBatchesAndPrefetchesOnEitherByteOrder) {
  const uint32_t kLengths[] = {10, 25, 100, 40, 11, 77};
  std::string want;
  for (uint32_t i = 0; i < 6; ++i)
    want += std::to_string(kLengths[i]) + " K00" + std::to_string(i + 1) + static_cast<char>('a' + i) + "|";
  int i = 0;
  for (const char *flavour : {"2", "1"}) {
    SCOPED_TRACE(flavour);
    const std::string dir = path(std::string("v") + flavour);
    mkdir(dir.c_str(), 0700);
    Server s(dir, {"--flavour", flavour});
    ASSERT_EQ(start(write_conf({instance(s.name(), "ADMIN", "endiancheck=\"no\"",
                                         "<prefetch records=\"4\">yes</prefetch><batchadd records=\"4\">yes</batchadd>"
                                         "<file/>")})),
              1)
        << message_;
    const std::string name = "vb" + std::to_string(i++);
    ASSERT_EQ(vx_make(name.c_str(), "", "", "100,10,1", "1,0,4,0", nullptr), 1) << log();
    char rec[128];
    void *h = vx_open(name.c_str(), 1, "100,10,1");
    ASSERT_NE(h, nullptr) << log();
    for (uint32_t n = 0; n < 6; ++n) {
      memset(rec, static_cast<char>('a' + n), sizeof rec);
      memcpy(rec, ("K00" + std::to_string(n + 1)).c_str(), 4);
      EXPECT_NE(vx_write(h, rec, kLengths[n]), 0) << n << " " << log();
    }
    EXPECT_EQ(vx_close(h), 1) << log();
    h = vx_open(name.c_str(), 0, "100,10,1");
    ASSERT_NE(h, nullptr) << log();
    std::string got;
    uint32_t len;
    while ((len = vx_next(h, rec)) > 0) got += std::to_string(len) + " " + std::string(rec, 4) + rec[len - 1] + "|";
    EXPECT_EQ(got, want) << log();
    EXPECT_EQ(vx_close(h), 1);
    vx_exit();
  }
}

// The server's file keys (numbers and keys as its key file holds them).
constexpr char kKeyA[] = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
constexpr char kKeyB[] = "ffeeddccbbaa99887766554433221100ffeeddccbbaa99887766554433221100";

std::string key_file(const std::string &path, const std::string &lines) {
  std::ofstream(path) << "# file keys\n" << lines;
  chmod(path.c_str(), 0600);
  return path;
}

// A file made with encryption on keeps its records enciphered on the
// server: they read back through the interface (on either path), the files
// on disk hold none of their text, and a server without the key, or with
// other bytes under its number, refuses the open (logical 16) until the
// key is back. No key reaches the interface's log.
TEST_F(Interface, AnEncryptedFileIsReadableOnlyWithItsServersKey) {
  const std::string keys = key_file(path("keys"), std::string("7 ") + kKeyA + "\n8 " + kKeyB + "\n");
  const std::string other = key_file(path("other"), std::string("7 ") + kKeyB + "\n");
  setenv("VEXEL_FILE_KEY", "7", 1);  // for the client and the server it starts
  struct Case {
    const char *what, *options;
  };
  const Case kCases[] = {{"on the server", ""}, {"in the client", "<rpc>no</rpc>"}};
  int i = 0;
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string files = std::string(c.options) + "<file><encrypt type=\"aes32\">yes</encrypt></file>";
    const std::string name = "enc" + std::to_string(i++);
    // Written first when asked (an output open), then read back.
    auto records = [&](bool write) {
      char rec[100], text[64];
      std::string got;
      if (write) {
        void *h = vx_open(name.c_str(), 1, "100,100,1");
        if (!h) return std::string("open output ") + std::to_string(*vxAstdlib_f_errno());
        for (int n = 1; n <= 3; ++n) {
          const std::string t = "K00000000" + std::to_string(n) + "CONFIDENTIAL-" + std::to_string(n) + " salary 00" +
                                std::to_string(n) + "000";
          memset(rec, ' ', sizeof rec);
          memcpy(rec, t.data(), t.size());
          if (!vx_write(h, rec, 100)) got += "write failed ";
        }
        vx_close(h);
      }
      void *h = vx_open(name.c_str(), 0, "100,100,1");
      if (!h) return got + "open " + std::to_string(*vxAstdlib_f_errno());
      while (vx_next(h, rec) == 100) got += std::string(rec, 38) + "|";
      if (vx_info(h, -2, text) == 1) got += std::string("info ") + text;
      vx_close(h);
      return got;
    };
    const std::string want =
        "K000000001CONFIDENTIAL-1 salary 001000|K000000002CONFIDENTIAL-2 salary 002000|"
        "K000000003CONFIDENTIAL-3 salary 003000|info 00,00000,00,000,1";
    {
      Server s(dir_, {"--file-keys", keys});
      ASSERT_EQ(start(write_conf({instance(s.name(), "ADMIN", "", files.c_str())})), 1) << message_;
      ASSERT_EQ(vx_make(name.c_str(), "", "", "100,100,1", "1,0,10,0", nullptr), 1)
          << *vxAstdlib_f_errno() << "/" << *vxAstdlib_f_int_errno() << " " << log();
      EXPECT_EQ(records(true), want) << log();
      vx_exit();
    }
    // On disk: the engine's head, no text of a record or a key, no plain
    // database.
    for (const char *suffix : {".dat", ".dat-wal"}) {
      const std::string bytes = slurp(dir_ + "/data/" + name + suffix);
      if (std::string(suffix) == ".dat") {
        EXPECT_EQ(bytes.compare(0, 16, "VXSTANDIN-CRYPT1"), 0) << suffix;
      }
      EXPECT_EQ(bytes.find("CONFIDENTIAL"), std::string::npos) << suffix;
      EXPECT_EQ(bytes.find("K000000002"), std::string::npos) << suffix;  // nor of a key in an index
      EXPECT_EQ(bytes.find("SQLite format"), std::string::npos) << suffix;
    }
    struct Server2 {
      const char *what;
      std::vector<std::string> args;
      const char *want;
    };
    const Server2 kServers[] = {
        {"other bytes under the number", {"--file-keys", other}, "open 16"},
        {"no keys at all", {}, "open 16"},
        {"the key back", {"--file-keys", keys}, want.c_str()},
    };
    for (const Server2 &k : kServers) {
      SCOPED_TRACE(k.what);
      Server s(dir_, k.args);
      ASSERT_EQ(start(write_conf({instance(s.name(), "ADMIN", "", files.c_str())})), 1) << message_;
      EXPECT_EQ(records(false), k.want) << log();
      vx_exit();
    }
    const std::string text = log();
    EXPECT_EQ(text.find(kKeyA), std::string::npos);
    EXPECT_EQ(text.find(kKeyB), std::string::npos);
  }
  unsetenv("VEXEL_FILE_KEY");
}

// The key setting on both sides: the server's file keys, the number of
// one of them in VEXEL_FILE_KEY of the process that runs the create. A
// refused create leaves no file, and a create without encryption after it
// makes a plain file (the engine's setting went with the refusal).
TEST_F(Interface, AnEncryptedCreateNeedsTheKeySettingOnBothSides) {
  const std::string keys = key_file(path("keys"), std::string("7 ") + kKeyA + "\n");
  struct Case {
    const char *what;
    bool server_keys;
    const char *setting;  // null: not set
    int16_t logical;
    int32_t vexel;
    const char *message;
  };
  const Case kCases[] = {
      {"no keys on the server", false, "7", 17, 454, "advanced encryption disabled in server configuration"},
      {"no key setting", true, nullptr, 17, 454, "advanced encryption disabled in server configuration"},
      {"a setting that is no number", true, "7x", 17, 454, "advanced encryption disabled in server configuration"},
      {"a key the server does not hold", true, "9", 19, 116, "vxSETENCRYPT(\"62\")"},
  };
  int i = 0;
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    if (c.setting) setenv("VEXEL_FILE_KEY", c.setting, 1);
    else unsetenv("VEXEL_FILE_KEY");
    Server s(dir_, c.server_keys ? std::vector<std::string>{"--file-keys", keys} : std::vector<std::string>{});
    unlink(path("vx.log").c_str());
    ASSERT_EQ(start(write_conf({instance(s.name(), "ADMIN", "",
                                         "<file name=\"e*\"><encrypt type=\"aes32\">yes</encrypt></file><file/>")})),
              1)
        << message_;
    const std::string name = "e" + std::to_string(i), plain = "p" + std::to_string(i);
    ++i;
    EXPECT_EQ(vx_make(name.c_str(), "", "", "100,100,1", "1,0,10,0", nullptr), 0);
    VX_INIT *conn = thread_connection();
    ASSERT_NE(conn, nullptr);
    EXPECT_EQ(conn->err.logical, c.logical);
    EXPECT_EQ(conn->err.vexel, c.vexel);
    EXPECT_NE(log().find(c.message), std::string::npos) << log();
    struct stat st;
    EXPECT_NE(stat((dir_ + "/data/" + name + ".dat").c_str(), &st), 0);
    ASSERT_EQ(vx_make(plain.c_str(), "", "", "100,100,1", "1,0,10,0", nullptr), 1) << log();
    EXPECT_EQ(slurp(dir_ + "/data/" + plain + ".dat").compare(0, 15, "SQLite format 3"), 0);
    vx_exit();
  }
  unsetenv("VEXEL_FILE_KEY");
}

// A variable-length file takes minlen to maxlen; a length of 0 writes
// minlen bytes.
TEST_F(Interface, VariableLengthWritesAreCheckedAgainstBothLimits) {
  Server s(dir_);
  ASSERT_EQ(start(write_conf({instance(s.name(), "ADMIN", "", "<file/>")})), 1) << message_;
  ASSERT_EQ(vx_make("vw", "", "", "100,10,1", "1,0,4,0", nullptr), 1) << *vxAstdlib_f_errno() << " " << log();
  void *h = vx_open("vw", 1, "100,10,1");
  ASSERT_NE(h, nullptr) << *vxAstdlib_f_errno() << " " << log();
  struct Case {
    const char *key;
    uint32_t len;
    int16_t errno_after;
    const char *message;
  };
  const Case kCases[] = {
      {"K001", 30, 0, nullptr},
      {"K002", 100, 0, nullptr},
      {"K003", 0, 0, nullptr},  // minlen
      {"K004", 101, 2, "record exceeds maximum length: 101 > 100"},
      {"K005", 9, 2, "record lacks minimum length: 9 < 10"},
  };
  char rec[128];
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.key);
    memset(rec, 'v', sizeof rec);
    memcpy(rec, c.key, 4);
    const int32_t r = vx_write(h, rec, c.len);
    EXPECT_EQ(*vxAstdlib_f_errno(), c.errno_after);
    EXPECT_EQ(r != 0, c.errno_after == 0);
    if (c.message) {
      EXPECT_NE(log().find(c.message), std::string::npos) << c.message;
    }
  }
  char text[64];
  ASSERT_EQ(vx_info(h, -4, text), 1);
  EXPECT_STREQ(text, "0000000003");
  EXPECT_EQ(vx_close(h), 1);
}

// A one-byte auto-increment field: 0 takes the next value; a field at its
// largest value cannot give a new one, so the add stops with the
// duplicate rather than retrying for ever.
TEST_F(Interface, AFullOneByteAutoIncrementFieldReportsTheDuplicate) {
  Server s(dir_);
  for (const PathCase &c : kPaths) {
    SCOPED_TRACE(c.what);
    const std::string files = std::string(c.options) + "<file/>";
    ASSERT_EQ(start(write_conf({instance(s.name(), "ADMIN", "", files.c_str())})), 1) << message_;
    VX_INIT *conn = vx_connection[vx_getthreadid()]->conn;
    auto open = std::make_unique<VX_OPEN2>();
    memset(open.get(), 0, sizeof *open);
    const std::string name = std::string("ai") + std::to_string(&c - kPaths);
    strcpy(open->name, name.c_str());
    open->minlen = open->maxlen = 10;
    open->nkeys = 1;
    open->key[0].nsegs = 1;
    open->key[0].seg[0].off = 0, open->key[0].seg[0].len = 1, open->key[0].seg[0].typ = 15;
    ASSERT_EQ(kob_make(conn, open.get(), &open->key[0]), 1) << conn->err.logical << " " << log();
    void *h = vx_open(name.c_str(), 1, "10,10,1");
    ASSERT_NE(h, nullptr) << *vxAstdlib_f_errno() << " " << log();
    char rec[10];
    memset(rec, 'a', sizeof rec);
    rec[0] = 0;
    ASSERT_NE(vx_write(h, rec, 10), 0) << *vxAstdlib_f_errno() << " " << log();  // 1
    rec[0] = static_cast<char>(0xFF);
    ASSERT_NE(vx_write(h, rec, 10), 0) << *vxAstdlib_f_errno();  // the program's own value
    rec[0] = 0;
    EXPECT_EQ(vx_write(h, rec, 10), 0);
    EXPECT_EQ(*vxAstdlib_f_errno(), 7);
    char text[64];
    ASSERT_EQ(vx_info(h, -4, text), 1);
    EXPECT_STREQ(text, "0000000002");
    EXPECT_EQ(vx_close(h), 1);
    vx_exit();
  }
}

// The sizes of file information -9 are 64-bit: both words of both files
// add up. A server below structure version 6 is asked nothing, so the
// sizes set here stand.
TEST_F(Interface, FileSizesAddUpTheirHighWords) {
  Server s(dir_);
  ASSERT_EQ(start(write_conf({instance(s.name(), "ADMIN", "", "<file/>")})), 1) << message_;
  ASSERT_EQ(vx_make("sz", "", "", "100,100,1", "1,0,10,0", nullptr), 1) << *vxAstdlib_f_errno() << " " << log();
  void *h = vx_open("sz", 1, "100,100,1");
  ASSERT_NE(h, nullptr);
  VX_INIT *conn = vx_connection[vx_getthreadid()]->conn;
  VX_FILE *file = static_cast<ZAK_FILE *>(h)->file;
  const int32_t structver = conn->instance[file->inst].structver;
  conn->instance[file->inst].structver = 5;
  file->got_physiz = 0x10, file->got_physizh = 1;
  file->got_iphysiz = static_cast<int32_t>(0xFFFFFFF0u), file->got_iphysizh = 2;
  char text[64];
  ASSERT_EQ(vx_info(h, -9, text), 1);
  EXPECT_STREQ(text, "000017179869184");  // 3 * 2^32 + 2^32
  conn->instance[file->inst].structver = structver;
  EXPECT_EQ(vx_close(h), 1);
}

}  // namespace

namespace {

// UNLOCK frees the file's record locks, or one record's by its offset,
// with the version-2 block or the version-1 block of older servers. The
// operations run in the client, so that the test's thread sees the
// engine's locks.
TEST_F(Interface, UnlockFreesRecordLocksWithEitherBlock) {
  Server s(dir_);
  ASSERT_EQ(start(write_conf({instance(s.name(), "ADMIN", "", "<rpc>no</rpc><file/>")})), 1) << message_;
  ASSERT_EQ(vx_make("ul", "", "", "100,100,1", "1,0,10,0", nullptr), 1) << *vxAstdlib_f_errno() << " " << log();
  void *h = vx_open("ul", 2, "100,100,1");
  ASSERT_NE(h, nullptr) << *vxAstdlib_f_errno() << " " << log();
  char rec[100];
  memset(rec, 'u', sizeof rec);
  ASSERT_NE(vx_write(h, rec, 100), 0) << *vxAstdlib_f_errno() << " " << log();
  VX_INIT *conn = vx_connection[vx_getthreadid()]->conn;
  VX_FILE *file = static_cast<ZAK_FILE *>(h)->file;
  const FILNO dat = static_cast<FILNO>(file->filno);
  const LONG pos = EQLKEY(static_cast<FILNO>(dat + 1), rec);
  ASSERT_GT(pos, 0);
  VX_INSTANCE &vi = conn->instance[file->inst];
  const int32_t structver = vi.structver;
  struct Case {
    const char *what;
    bool blocks2, one;
  };
  const Case kCases[] = {
      {"version-2 block, every lock", true, false},
      {"version-1 block, every lock", false, false},
      {"version-2 block, the record's", true, true},
      {"version-1 block, the record's", false, true},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(LOKREC(dat, 2, pos), 0);
    ASSERT_EQ(LOKREC(dat, 21, pos), 0);
    ASSERT_EQ(vxThrdGet()->ssysiocod, 2);
    vi.structver = c.blocks2 ? structver : (structver & ~static_cast<int32_t>(VXSV_BLOCKS2));
    EXPECT_EQ(c.one ? vxl_unlockrec(conn, file, static_cast<int32_t>(pos), 0) : vx_unlock(h), 1);
    vi.structver = structver;
    ASSERT_EQ(LOKREC(dat, 21, pos), 0);
    EXPECT_EQ(vxThrdGet()->ssysiocod, 0);
  }
  EXPECT_EQ(vx_close(h), 1);
}

}  // namespace

namespace {

// Two processes: the first reads a record with lock and holds it; the
// second's locked READ reports the record locked, vx_lockerid names the
// first's task (its connection, which the first asks the server for), a
// READ without lock gets the record, and after the first's UNLOCK the
// second locks it; on every path.
TEST_F(Interface, ARecordLockedByAnotherProcessNamesItsHolder) {
  Server s(dir_);
  for (const PathCase &pc : kPaths) {
    SCOPED_TRACE(pc.what);
    const std::string files = std::string(pc.options) + "<file/>";
    const std::string conf = write_conf({instance(s.name(), "ADMIN", "", files.c_str())});
    const std::string name = "lk" + std::to_string(&pc - kPaths);
    int up[2], down[2];
    ASSERT_EQ(pipe(up), 0);
    ASSERT_EQ(pipe(down), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The holder: its own file, one record read with lock, its task told.
      close(up[0]), close(down[1]);
      int32_t task = -1;
      char rec[100];
      memset(rec, 'h', sizeof rec);
      void *h = nullptr;
      if (!start(conf)) task = -2;
      else if (vx_make(name.c_str(), "", "", "100,100,1", "1,0,10,0", nullptr) != 1) task = -3;
      else if (!(h = vx_open(name.c_str(), 2, "100,100,1"))) task = -4;
      else if (!vx_write(h, rec, 100)) task = -5;
      if (task == -1) {
        *vxAstdlib_f_no_lock() = 0;  // a locked read of the record with rec's key
        vxUSRINFX u{};
        unsigned char info[4096];
        u.StructVersion = 1, u.TaskId = 0, u.UserInfoLength = 240, u.OutBufferSize = sizeof info, u.pOutBuffer = info;
        if (!vx_read(h, rec, 0)) task = -6;
        else if (const int32_t e = USERINFOX(&u)) task = -1000 - e;
        else task = u.TaskId;
      }
      if (write(up[1], &task, sizeof task) != sizeof task) _exit(2);
      char c;
      if (read(down[0], &c, 1) != 1) _exit(3);
      const int32_t unlocked = h && vx_unlock(h) == 1 ? 1 : 0;
      if (write(up[1], &unlocked, sizeof unlocked) != sizeof unlocked) _exit(4);
      if (read(down[0], &c, 1) != 1) _exit(5);
      if (h) vx_close(h);
      vx_exit();
      _exit(0);
    }
    close(up[1]), close(down[0]);
    int32_t task = -1;
    ASSERT_EQ(read(up[0], &task, sizeof task), static_cast<ssize_t>(sizeof task));
    ASSERT_GT(task, 0) << "the holder could not lock its record";
    ASSERT_EQ(start(conf), 1) << message_;
    void *h = vx_open(name.c_str(), 2, "100,100,1");
    ASSERT_NE(h, nullptr) << *vxAstdlib_f_errno() << " " << log();
    char rec[100];
    memset(rec, 'h', sizeof rec);
    *vxAstdlib_f_no_lock() = 0;
    EXPECT_EQ(vx_read(h, rec, 0), 0u);
    EXPECT_EQ(*vxAstdlib_f_errno(), 5);  // the runtime's "99"
    int64_t id = 0;
    EXPECT_EQ(vx_lockerid(&id), 1);
    EXPECT_EQ(id, task);
    *vxAstdlib_f_no_lock() = 1;  // without lock
    EXPECT_EQ(vx_read(h, rec, 0), 100u) << *vxAstdlib_f_errno();
    EXPECT_EQ(std::string(rec, 100), std::string(100, 'h'));
    char c = 'u';
    ASSERT_EQ(write(down[1], &c, 1), 1);
    int32_t unlocked = 0;
    ASSERT_EQ(read(up[0], &unlocked, sizeof unlocked), static_cast<ssize_t>(sizeof unlocked));
    EXPECT_EQ(unlocked, 1);
    *vxAstdlib_f_no_lock() = 0;
    EXPECT_EQ(vx_read(h, rec, 0), 100u) << *vxAstdlib_f_errno();
    EXPECT_EQ(*vxAstdlib_f_errno(), 0);
    EXPECT_EQ(vx_close(h), 1);
    ASSERT_EQ(write(down[1], &c, 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    close(up[0]), close(down[1]);
    vx_exit();
  }
}

}  // namespace
