// Tests of the VEXEL binding over the test-only engine clients in
// tests/fixtures (loaded by path through VEXEL_LIB), and of the file layer
// with the real table of file systems around them.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cobexec/fsi.h"
#include "keldra/txn.h"
#include "kelmo/array.h"
#include "kelmo/config.h"
#include "kelmo/fsoverride.h"
#include "kelmo/statusw.h"
#include "runtime/fsi/fsys/byname.h"
#include "runtime/fsi/fsys/extnames.h"
#include "runtime/fsi/config/fsicfg.h"
#include "runtime/internal/services.h"
#include "runtime/internal/testing.h"

namespace {

using cobexec::testing::read_file;
using cobexec::testing::TempDir;

const std::string kFull = std::string(FAKEVX_DIR) + "/libfakevx_full.so";
const std::string kPartial = std::string(FAKEVX_DIR) + "/libfakevx_partial.so";

// A loopback port bound and never listened on: nobody else can bind it,
// and a connection to it is refused at once.
class ClosedPort {
 public:
  ClosedPort() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
        getsockname(fd_, reinterpret_cast<sockaddr *>(&a), &len) == 0)
      port_ = ntohs(a.sin_port);
  }
  ~ClosedPort() {
    if (fd_ >= 0) close(fd_);
  }
  ClosedPort(const ClosedPort &) = delete;
  ClosedPort &operator=(const ClosedPort &) = delete;
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

std::vector<std::string> lines(const std::string &text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

class Vexel : public ::testing::Test {
 protected:
  void SetUp() override {
    ACInit();
    for (const char *v : {"VEXEL_DETACH", "FAKEVX_FAIL", "FAKEVX_INFO", "FAKEVX_REDIRECT",
                          "FAKEVX_LOCKERID", "VEXEL_CONF"})
      unsetenv(v);
    Aui_w_application_host()[0] = '\0';
    setenv("VEXEL_LIB", kFull.c_str(), 1);
    setenv("FAKEVX_LOG", log_path().c_str(), 1);
    fsi::reset_table();
    fsi::reset_settings_for_tests();
    *Akeldra_i_in_transaction() = 0;
  }
  void TearDown() override {
    vx_exit();
    ACSetValueString("DEFAULT_FILESYSTEM", 0, "");
    unsetenv("VEXEL_LIB");
    unsetenv("FAKEVX_LOG");
    fsi::reset_table();
  }
  std::string log_path() const { return dir_.path() + "/calls"; }
  std::vector<std::string> log() const { return lines(read_file(log_path())); }
  // The lines of the log from the first that begins with prefix.
  bool logged(const std::string &line) const {
    for (const std::string &l : log())
      if (l == line) return true;
    return false;
  }
  TempDir dir_;
};

TEST_F(Vexel, StartLoadsHandsOverAndBindsEveryEntry) {
  int32_t inner = 0;
  ASSERT_EQ(vx_init(3, &inner), 1);
  EXPECT_EQ(inner, 1);
  EXPECT_NE(ghLib, nullptr);
  EXPECT_EQ(log(), (std::vector<std::string>{"vx_SetKeldraInfoFunctions",
                                             "vx_SetCobolErrorFunctions",
                                             "vx_init 3 VEXEL_CONF=(unset)"}));
  for (int i = 0; i < VX_FUNC_ENTRIES; ++i) {
    SCOPED_TRACE(i);
    if (i == 25) {
      EXPECT_EQ(vx_func[i].name, nullptr);
      EXPECT_EQ(vx_func[i].function, nullptr);
    } else {
      EXPECT_NE(vx_func[i].function, nullptr) << vx_func[i].name;
      EXPECT_EQ(reinterpret_cast<void *>(vx_func[i].function), dlsym(ghLib, vx_func[i].name));
    }
  }
  EXPECT_NE(vx_errfunc[0].function, nullptr);
  EXPECT_NE(vx_errfunc[1].function, nullptr);
  EXPECT_STREQ(vx_func[30].name, "vx_lockerid");
  vx_exit();
  EXPECT_EQ(ghLib, nullptr);
  EXPECT_EQ(log().back(), "vx_exit");
}

TEST_F(Vexel, AnEmptyVexelLibLoadsTheClientBesideTheRuntime) {
  setenv("VEXEL_LIB", "", 1);
  // The client's one instance is on a loopback port held here without
  // listening, so that its connection is refused whatever else runs on the
  // machine (the default instance's fixed port may be anyone's).
  ClosedPort closed;
  ASSERT_GT(closed.port(), 0);
  const std::string conf = dir_.path() + "/vexel.conf";
  {
    std::ofstream f(conf);
    f << "<config><instance server=\"#" << closed.port()
      << "@127.0.0.1\" user=\"admin\" password=\"ADMIN\"><file/></instance></config>\n";
  }
  setenv("VEXEL_CONF", conf.c_str(), 1);
  int32_t inner = 0;
  ASSERT_EQ(vx_init(3, &inner), 1);
  EXPECT_EQ(inner, 1);
  char product[64] = "", version[64] = "";
  vx_version(product, version, nullptr, 0, nullptr);
  EXPECT_STREQ(product, "Plexidor VexelKOB");
  EXPECT_STREQ(version, "3.0.2.954-230625");
  EXPECT_TRUE(log().empty());  // not the fake
  // The interface takes part in transactions (no instance is logged on),
  // and a file reaches its instance, whose server refuses the connection
  // (an interface error).
  EXPECT_EQ(vx_begin(), 1);
  EXPECT_EQ(vx_commit(0), 1);
  EXPECT_EQ(vx_make("a.idx", "", "", "10,10,1,0", "1,0,4,0", ""), 0);
  EXPECT_EQ(*Astdlib_f_errno(), 19);
  EXPECT_EQ(vx_open("a.idx", 0, "10,10,1,0"), nullptr);
  EXPECT_EQ(*Astdlib_f_errno(), 19);
  EXPECT_EQ(vx_lockerid(), 0);  // no record lock held by anyone
}

TEST_F(Vexel, TheClientBesideTheRuntimeIsFoundWhenTheProgramWasStartedByARelativeName) {
  // The program started again as "./name" from its own directory: the
  // loader then knows it by that word, and the test's main goes to another
  // directory before the load.
  char self[4096];
  const ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(len, 0);
  const std::string exe(self, static_cast<size_t>(len));
  const size_t slash = exe.rfind('/');
  const std::string dir = exe.substr(0, slash), word = "." + exe.substr(slash);
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(98);
    unsetenv("VEXEL_LIB");
    execl(word.c_str(), word.c_str(), "--gtest_filter=Vexel.AnEmptyVexelLibLoadsTheClientBesideTheRuntime",
          "--gtest_brief=1", static_cast<char *>(nullptr));
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

TEST_F(Vexel, AMissingLibraryIsReportedWithTheLoadersText) {
  setenv("VEXEL_LIB", "/no/such.so", 1);
  testing::internal::CaptureStderr();
  int32_t inner = 0;
  EXPECT_EQ(vx_init(3, &inner), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("Could not load library: /no/such.so\n\r/no/such.so: cannot open shared object", 0),
            0u)
      << err;
  EXPECT_EQ(err.substr(err.size() - 2), "\n\r");
  EXPECT_EQ(ghLib, nullptr);
}

TEST_F(Vexel, EveryMissingEntryIsReportedBeforeTheStartFails) {
  setenv("VEXEL_LIB", kPartial.c_str(), 1);
  testing::internal::CaptureStderr();
  int32_t inner = 0;
  EXPECT_EQ(vx_init(3, &inner), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "Could not load function: vx_XDDClose\n\r" + kPartial +
                     ": undefined symbol: vx_XDDClose\n\r"
                     "Could not load function: vx_lockerid\n\r" +
                     kPartial + ": undefined symbol: vx_lockerid\n\r");
  EXPECT_EQ(ghLib, nullptr);
  for (const VexelFunction &f : vx_func) EXPECT_EQ(f.function, nullptr);
  EXPECT_FALSE(logged("vx_init 3 VEXEL_CONF=(unset)"));  // never started
}

TEST_F(Vexel, UnboundForwardersFailWithNoSupport) {
  char record[8] = "";
  struct Case {
    const char *what;
    long result;
  };
  *Astdlib_f_errno() = 0;
  const auto check = [](const char *what, long result) {
    SCOPED_TRACE(what);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(*Astdlib_f_errno(), 17);
    *Astdlib_f_errno() = 5;  // a stale error that must not survive
  };
  check("make", vx_make("a", "", "", "", "", ""));
  check("open", vx_open("a", 0, "") != nullptr);
  check("read", vx_read(record, record, 0));
  check("begin", vx_begin());
  check("commit", vx_commit(0));
  check("execute", vx_execute("vexel", "x"));
  check("XDDOpen", vx_XDDOpen(-1, "x") != nullptr);
  check("XDDClose", vx_XDDClose(nullptr));
  check("lockerid", vx_lockerid());
  char product[64] = "keep", interface[64] = "keep";
  vx_version(product, nullptr, interface, 0, nullptr);
  EXPECT_STREQ(product, "keep");
  EXPECT_STREQ(interface, "keep");
}

TEST_F(Vexel, VersionGivesTheInterfaceVersionItself) {
  int32_t inner = 0;
  ASSERT_EQ(vx_init(3, &inner), 1);
  char product[64] = "", version[64] = "", interface[64] = "";
  int64_t extra = 0;
  vx_version(product, version, interface, 0, &extra);
  EXPECT_STREQ(product, "FakeVexel");
  EXPECT_STREQ(version, "9.9");
  EXPECT_STREQ(interface, "12.0.0.360(210606)");
  EXPECT_EQ(log().back(), "vx_version no interface buffer");
  vx_version(product, version, nullptr, 0, &extra);
  EXPECT_EQ(log().back(), "vx_version no interface buffer");
}

TEST_F(Vexel, LockerIdIsTheLibrarysWhenItSaysSo) {
  int32_t inner = 0;
  ASSERT_EQ(vx_init(3, &inner), 1);
  EXPECT_EQ(vx_lockerid(), 77);
  setenv("FAKEVX_LOCKERID", "0", 1);
  EXPECT_EQ(vx_lockerid(), 0);  // whatever it wrote
}

// The file layer with its real table: KELDR, the fake as VEXEL, XML.
class VexelHarness : public Vexel {
 protected:
  void SetUp() override {
    Vexel::SetUp();
    // Earlier tests' opens leave their names in the process's registry.
    fsi::free_names();
    i_init_cfg();
    ASSERT_EQ(FSI_r_init(), 1);
    ASSERT_EQ(i_init(), 1);
    ACSetValueString("DEFAULT_FILESYSTEM", 0, "vexel");
  }
  void TearDown() override {
    i_exit();
    FSI_r_exit();
    Vexel::TearDown();
  }
  // The file system the registry holds for the name.
  int registered(const char *name) const {
    const ExtFilename *e = static_cast<const ExtFilename *>(ExtFilenameArray);
    for (unsigned i = 0; e && i < Array_count(ExtFilenameArray); ++i)
      if (strcmp(e[i].assign_name, name) == 0) return e[i].file_system;
    return -2;
  }
};

TEST_F(VexelHarness, DefaultFilesystemSendsIndexedFilesToTheEngineOnly) {
  EXPECT_EQ(num_file_systems, 3);
  EXPECT_EQ(fsi::inner_vers[1], 1);
  EXPECT_EQ(i_make("cust.idx", "", "", "", "", ""), 1);
  EXPECT_TRUE(logged("vx_make cust.idx"));
  FSI_r_make("rel.dat", "80,80", nullptr);
  FSI_s_make("seq.dat", "80,\xff,0");
  EXPECT_EQ(registered("cust.idx"), 1);
  EXPECT_EQ(registered("rel.dat"), 0);
  EXPECT_EQ(registered("seq.dat"), 0);
  for (const std::string &l : log()) EXPECT_EQ(l.find("rel.dat"), std::string::npos) << l;
}

TEST_F(VexelHarness, RecordsGoThroughTheEnginesStoreAndItsErrorsThroughTheAccessors) {
  ASSERT_EQ(i_make("cust.idx", "", "", "", "", ""), 1);
  void *h = i_open("cust.idx", 2, "");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(fsi::table_of(h), &vx_dispatch.ops);
  char a[] = "0002second", b[] = "0001first";
  EXPECT_EQ(i_write(h, a, 10), 1);
  EXPECT_EQ(i_write(h, b, 9), 1);
  EXPECT_EQ(i_write(h, b, 9), 0);
  EXPECT_EQ(*Astdlib_f_errno(), 7);  // duplicate, set by the engine
  char record[32] = "0003";
  EXPECT_EQ(i_read(h, record, 0), 0);
  EXPECT_EQ(*Astdlib_f_errno(), 8);
  memcpy(record, "0000", 4);
  EXPECT_EQ(i_start(h, record, 0, 4, 1), 1);
  EXPECT_EQ(i_next(h, record), 9);
  EXPECT_EQ(std::string(record, 9), "0001first");
  EXPECT_EQ(i_next(h, record), 10);
  EXPECT_EQ(std::string(record, 10), "0002second");
  EXPECT_EQ(i_close(h), 1);
  EXPECT_EQ(i_open("missing.idx", 0, ""), nullptr);
  EXPECT_EQ(*Astdlib_f_errno(), 15);
}

TEST_F(VexelHarness, ExecuteReachesTheEngineByName) {
  EXPECT_EQ(i_execute("vexeldb", "-info"), 42);
  EXPECT_TRUE(logged("vx_execute vexeldb -info"));
  EXPECT_EQ(i_execute("nosuch", "-info"), -1);
}

TEST_F(VexelHarness, ShortInfoAnswersAreRewritten) {
  ASSERT_EQ(i_make("cust.idx", "", "", "", "", ""), 1);
  void *h = i_open("cust.idx", 0, "");
  ASSERT_NE(h, nullptr);
  struct Case {
    int mode;
    const char *answer, *want;
  };
  const Case kCases[] = {
      {-1, "00012,00034,005", "0000000012,0000000034,005"},
      {0, "1,0,012,00004", "01,0,012,0000000004"},
      {-1, "12,34,5", "12,34,5"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.answer);
    setenv("FAKEVX_INFO", c.answer, 1);
    char text[256] = "";
    EXPECT_EQ(i_info(h, c.mode, text), 1);
    EXPECT_STREQ(text, c.want);
  }
  EXPECT_EQ(i_close(h), 1);
}

TEST_F(VexelHarness, OnlyTheOutermostCommitReachesTheEngine) {
  RUN_ALONE();
  EXPECT_EQ(i_begin(0), 1);
  EXPECT_EQ(i_begin(0), 1);
  EXPECT_TRUE(logged("vx_begin in_transaction=1"));  // the library sees the count
  EXPECT_EQ(i_commit(0), 1);
  EXPECT_FALSE(logged("vx_commit 0"));
  EXPECT_EQ(i_commit(0), 1);
  EXPECT_TRUE(logged("vx_commit 0"));
  // XML takes no part: the log error word says so.
  EXPECT_EQ(*Astdlib_f_log_errno(), 99);
}

TEST_F(VexelHarness, AnOpenSentToDevNullGetsTheNullHandle) {
  setenv("FAKEVX_REDIRECT", "/dev/null", 1);
  memcpy(fs_override, "9D", 3);
  void *h = i_open("cust.idx", 0, "");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(fsi::table_of(h), nullptr);
  EXPECT_STREQ(fs_override, "00");
  char record[8];
  EXPECT_EQ(i_write(h, record, 8), 1);
  EXPECT_EQ(i_close(h), 1);
}

TEST_F(VexelHarness, AFailingEngineStartUndoesTheOthers) {
  i_exit();
  FSI_r_exit();
  vx_exit();
  fsi::reset_table();
  setenv("FAKEVX_FAIL", "vx_init", 1);
  setenv("FAKEVX_ERRNO", "33", 1);
  EXPECT_EQ(i_init(), 0);
  EXPECT_EQ(*Astdlib_f_errno(), 33);
  unsetenv("FAKEVX_FAIL");
  unsetenv("FAKEVX_ERRNO");
}

}  // namespace
