// The file-handler switcher: handler libraries loaded for the external
// file-handler host and the Brevik host, the handler of each file by its
// rule's instance, load and resolve failures as warnings, and the handle.
#include "vexel/vxcbswtc.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "vexel/vxcbapi.h"
#include "vexel/vxcbfsi.h"

extern char **environ;

namespace {

const char kChildMark[] = "VXCBSWTC_CHILD";

// The loader reads LD_LIBRARY_PATH once, when a program starts: a case
// that needs the test library found by its plain name runs again in a
// child of this program started with the library's folder on that path.
int rerun_with_library_path(const char *dir) {
  const ::testing::TestInfo *t = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string filter = std::string("--gtest_filter=") + t->test_suite_name() + "." + t->name();
  std::vector<std::string> env;
  for (char **e = environ; *e; ++e)
    if (strncmp(*e, "LD_LIBRARY_PATH=", 16) && strncmp(*e, kChildMark, strlen(kChildMark))) env.push_back(*e);
  env.push_back(std::string("LD_LIBRARY_PATH=") + dir);
  env.push_back(std::string(kChildMark) + "=1");
  std::vector<char *> envp, argv;
  for (std::string &e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string self = "/proc/self/exe";
  argv.push_back(self.data());
  argv.push_back(filter.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool in_child() { return getenv(kChildMark) != nullptr; }

std::string slurp(const std::string &path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// A configuration read from text, with everything logged into a file.
class Switcher : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vxcbswtc-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    vxl_exitcnf(conf_);
    std::string cmd = "rm -rf " + dir_;
    (void)!system(cmd.c_str());
  }
  KOBCONF *load(INTFTYPE intf, const std::string &instances) {
    std::string path = dir_ + "/vexel.conf";
    std::ofstream(path) << "<config>\n<log file=\"" << log_path()
                        << "\"><error/><warning/><debug><switcher/></debug></log>\n"
                        << instances << "\n</config>\n";
    KOBENV env{intf, 0};
    char fname[256] = "", msg[256] = "";
    VX_ERROR err{};
    EXPECT_EQ(vxl_initcnf(&env, path.c_str(), &conf_, fname, sizeof fname, &err, msg), CONF_NEW) << msg;
    return conf_;
  }
  std::string log_path() const { return dir_ + "/vx.log"; }
  std::string log() const { return slurp(log_path()); }

  KOBCONF *conf_ = nullptr;
  std::string dir_;
};

// A handler of the host's own, standing for the engine.
int host_own(unsigned char *, void *) { return 42; }

SwitchHandler_fn host_handler() {
  SwitchHandler_fn f{};
  f.ZFHND = host_own;
  return f;
}

TEST_F(Switcher, ALocalInstanceAloneHandsOutTheLibrarysVXZFHND) {
  if (!in_child()) {
    EXPECT_EQ(rerun_with_library_path(VXSTD_ZFHND_DIR), 0);
    return;
  }
  KOBCONF *conf = load(INTF_ZFHND, "<localinstance/>");
  ASSERT_NE(conf, nullptr);
  EXPECT_EQ(vxcbSwtcLoadRedir(conf, INTF_ZFHND), 1);
  CONFINST *inst = vxl_confinst(conf, 0);
  ASSERT_NE(inst, nullptr);
  EXPECT_STREQ(inst->redirlib, "libvexelstd.so");
  EXPECT_NE(inst->redir, nullptr) << log();
  for (const char *file : {"/data/a.dat", "b", "/x/y/c.idx"}) {
    SCOPED_TRACE(file);
    INSTTYPE type = ClientInstance;
    SwitchHandler_fn f = vxcbSwtcGetHandler(conf, INTF_ZFHND, file, 0, host_handler(), &type);
    EXPECT_EQ(type, LocalInstance);
    ASSERT_NE(f.ZFHND, nullptr);
    EXPECT_NE(f.ZFHND, host_own);
    unsigned char op[2] = {0xFA, 0x00};
    EXPECT_EQ(f.ZFHND(op, nullptr), 1);
  }
  EXPECT_NE(log().find("file /data/a.dat handled by external library libvexelstd.so"), std::string::npos)
      << log();
}

TEST_F(Switcher, ABrevikLibraryWithOnlyThePlainNameIsFound) {
  if (!in_child()) {
    EXPECT_EQ(rerun_with_library_path(VXSTD_BRVK_DIR), 0);
    return;
  }
  KOBCONF *conf = load(INTF_BRVK, "<localinstance/>");
  ASSERT_NE(conf, nullptr);
  EXPECT_EQ(vxcbSwtcLoadRedir(conf, INTF_BRVK), 1);
  INSTTYPE type = ClientInstance;
  SwitchHandler_fn f = vxcbSwtcGetHandler(conf, INTF_BRVK, "/data/a.dat", 0, SwitchHandler_fn{}, &type);
  EXPECT_EQ(type, LocalInstance);
  ASSERT_NE(f.BRVCALLID, nullptr) << log();
  uint32_t len = 0;
  EXPECT_EQ(f.BRVCALLID(5, nullptr, nullptr, &len, nullptr, 0, 0, nullptr), 1005);
  // The decorated name was tried first and is not reported as missing.
  EXPECT_EQ(log().find("unable to locate"), std::string::npos) << log();
}

TEST_F(Switcher, EachFileGetsTheHandlerOfItsRulesInstance) {
  const std::string lib = std::string(VXSTD_ZFHND_DIR) + "/libvexelstd.so";
  KOBCONF *conf = load(INTF_ZFHND,
                       "<instance server=\"#1@127.0.0.1\" user=\"admin\" password=\"ADMIN\">"
                       "<file name=\"*.eng\"/><file/></instance>"
                       "<redirinstance><file name=\"*.fb\"/></redirinstance>"
                       "<redirinstance lib=\"" + lib + "\" func=\"VXZFHND\"><file name=\"*.ok\"/></redirinstance>"
                       "<redirinstance lib=\"" + lib + "\" func=\"NOPE\"><file name=\"*.nofn\"/></redirinstance>"
                       "<redirinstance lib=\"libvxcbswtc-none.so\" func=\"VXZFHND\"><file name=\"*.nolib\"/></redirinstance>");
  ASSERT_NE(conf, nullptr);
  EXPECT_EQ(vxcbSwtcLoadRedir(conf, INTF_ZFHND), 4);
  std::string text = log();
  EXPECT_NE(text.find("unable to load library: libvxcbswtc-none.so: "), std::string::npos) << text;
  EXPECT_NE(text.find("unable to locate function in library: " + lib + ":NOPE: "), std::string::npos) << text;
  // Under the external file-handler host a redirect instance without a
  // library is no configuration fault.
  EXPECT_EQ(text.find("invalid <redirinstance> configuration"), std::string::npos) << text;
  struct Case {
    const char *file;
    INSTTYPE type;
    int handler;  // 0 null, 1 the host's own, 2 the library's
    const char *line;
  };
  const Case kCases[] = {
      {"/d/a.eng", ClientInstance, 1, "file /d/a.eng handled by Vexel"},
      {"/d/a.fb", FallbackInstance, 0, "file /d/a.fb handled by default file-system only if DYNREDIR=VXZFHND"},
      {"/d/a.ok", RedirInstance, 2, "file /d/a.ok handled by external library "},
      {"/d/a.nofn", RedirInstance, 0, "handler for file /d/a.nofn is not available"},
      {"/d/a.nolib", RedirInstance, 0, "handler for file /d/a.nolib is not available"},
      {"/d/a.other", ClientInstance, 1, "file /d/a.other handled by Vexel"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.file);
    INSTTYPE type = c.type == ClientInstance ? RedirInstance : ClientInstance;  // anything else
    SwitchHandler_fn f = vxcbSwtcGetHandler(conf, INTF_ZFHND, c.file, 0, host_handler(), &type);
    EXPECT_EQ(type, c.type);
    if (c.handler == 0) {
      EXPECT_EQ(f.ZFHND, nullptr);
    }
    if (c.handler == 1) {
      EXPECT_EQ(f.ZFHND, host_own);
    }
    if (c.handler == 2) {
      ASSERT_NE(f.ZFHND, nullptr);
      EXPECT_NE(f.ZFHND, host_own);
      EXPECT_EQ(f.ZFHND(nullptr, nullptr), 1);
    }
    EXPECT_NE(log().find(c.line), std::string::npos) << log();
  }
  // Without the rule that takes every other file, such a file has no
  // instance: the host's own handler, and an error line.
  CONFFILE *rest = vxl_conffile3(conf, "/d/a.other", 0, 1);
  ASSERT_NE(rest, nullptr);
  ASSERT_NE(vxl_confdelfile(conf, rest), 0);
  INSTTYPE type = FallbackInstance;
  EXPECT_EQ(vxcbSwtcGetHandler(conf, INTF_ZFHND, "/d/a.other", 0, host_handler(), &type).ZFHND, host_own);
  EXPECT_EQ(type, FallbackInstance);  // untouched
  EXPECT_NE(log().find("unexpected error: could not find instance for file /d/a.other"), std::string::npos);
  // The failures are error lines with their logical codes.
  text = log();
  EXPECT_NE(text.find("34:"), std::string::npos);
  EXPECT_NE(text.find("19:"), std::string::npos);
}

TEST_F(Switcher, ARedirectInstanceWithoutLibraryIsAFaultForOtherHosts) {
  KOBCONF *conf = load(INTF_BRVK, "<redirinstance><file name=\"*\"/></redirinstance>");
  ASSERT_NE(conf, nullptr);
  EXPECT_EQ(vxcbSwtcLoadRedir(conf, INTF_BRVK), 1);
  EXPECT_NE(log().find("invalid <redirinstance> configuration"), std::string::npos) << log();
  INSTTYPE type = ClientInstance;
  SwitchHandler_fn f = vxcbSwtcGetHandler(conf, INTF_BRVK, "/d/x", 0, host_handler(), &type);
  EXPECT_EQ(type, RedirInstance);
  EXPECT_EQ(f.fn, nullptr);
  EXPECT_EQ(vxcbSwtcLoadRedir(nullptr, INTF_BRVK), 0);
}

TEST(SwitchHandle, IsValidOnlyBetweenSetAndReset) {
  int file = 0, tag = 0;
  pSWITCH_HANDLE h = vxcbSwtcAlloc(&file, host_handler(), &tag);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(vxcbSwtcIsValid(h), 0);
  EXPECT_EQ(h->hFile, &file);
  EXPECT_EQ(h->hTag, &tag);
  EXPECT_EQ(h->fpHandler.ZFHND, host_own);
  vxcbSwtcSet(h, &tag, SwitchHandler_fn{}, &file);
  EXPECT_EQ(vxcbSwtcIsValid(h), 1);
  EXPECT_EQ(h->hFile, &tag);
  EXPECT_EQ(h->fpHandler.fn, nullptr);
  vxcbSwtcReset(h);
  EXPECT_EQ(vxcbSwtcIsValid(h), 0);
  EXPECT_EQ(h->validate, 0u);
  EXPECT_EQ(h->hFile, nullptr);
  EXPECT_EQ(h->hTag, nullptr);
  vxcbSwtcFree(&h);
  EXPECT_EQ(h, nullptr);
  // Null handles are left alone.
  vxcbSwtcSet(nullptr, nullptr, SwitchHandler_fn{}, nullptr);
  vxcbSwtcReset(nullptr);
  EXPECT_EQ(vxcbSwtcIsValid(nullptr), 0);
  vxcbSwtcFree(&h);
  vxcbSwtcFree(nullptr);
}

}  // namespace
