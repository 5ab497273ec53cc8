// The log's deciding record, its kinds, long lines and file names; the
// rules of file names, normalisation, mapping and "vexel://" names.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "vexel/vxcbapi.h"
#include "vexel/vxcblog.h"
#include "vexel/vxcbstdr.h"
#include "vexel/vxdbxml.h"

namespace {

// Parses small XML configurations and checks what the logging, file-rule, path and connection
// calls make of them. The log tests write into a temporary directory and read the text back, so
// the written line is checked as well as the return value. The rule, path and URL tests compare
// names with expected strings. Tests stop at a null configuration before using it, because the
// code after that check follows the pointer.
std::string slurp(const std::string &path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// A configuration parsed from text, freed with the fixture.
struct Conf {
  explicit Conf(const std::string &xml) {
    VXXML *doc = nullptr;
    // A text that does not parse leaves conf null and msg empty, since vxcbConfGet, which is
    // handed msg, is then not called.
    if (vxxmlParser(&doc, xml.c_str(), static_cast<int32_t>(xml.size())) == 0) {
      int32_t errflag = 0;
      conf = vxcbConfGet(doc, 0, &errflag, msg, INTF_ZAKCOBOL, nullptr);
    }
    vxxmlFree(doc);
  }
  ~Conf() { vxcbConfPut(&conf); }
  Conf(const Conf &) = delete;
  Conf &operator=(const Conf &) = delete;
  // Index 0 is the first file element of the text; conf must not be null here.
  CONFFILE *rule(int i) const { return static_cast<CONFFILE *>(_vxdbListItem(conf->filelist, i)); }
  KOBCONF *conf = nullptr;
  char msg[256] = "";
};

class LogFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X characters in place, so the template must be a writable array, not
    // a string literal.
    char tmpl[] = "/tmp/vxcblog-XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  void TearDown() override {
    std::string cmd = "rm -rf " + dir_;
    (void)!system(cmd.c_str());
  }
  std::string dir_;
};

TEST_F(LogFile, ErrorKindsAndTheDecidingRecord) {
  const std::string log = dir_ + "/x.log";
  Conf c("<config><log file=\"" + log + "\"><error><notfound/></error></log>"
         "<instance><file name=\"quiet*\"><log>no</log></file><file/></instance></config>");
  ASSERT_NE(c.conf, nullptr) << c.msg;
  VX_ERROR e;
  // Not found is on, at end is not: the record is filled either way.
  EXPECT_GT(kobCLogError(c.conf, "api", 1, "t", &e, 8, 0, 0, "missing one"), 0);
  EXPECT_EQ(kobCLogError(c.conf, "api", 2, "t", &e, 25, 0, 0, "at end"), 0);
  EXPECT_EQ(e.logical, 25);
  std::string text = slurp(log);
  // The call number 1 appears padded to four digits, between the caller's name and the label.
  EXPECT_NE(text.find(" api:0001:t          ERROR 8:"), std::string::npos) << text;
  EXPECT_EQ(text.find("at end"), std::string::npos);
  // The file rule alone decides for a call that names it.
  CONFFILE *quiet = c.rule(0);
  // The stored name has lost the star of "quiet*".
  ASSERT_STREQ(quiet->name, "quiet");
  EXPECT_FALSE(vxcbLogIsEnabled(c.conf, nullptr, quiet, nullptr, ErrorEvent, NotfoundErrorEvent));
  EXPECT_TRUE(vxcbLogIsEnabled(c.conf, nullptr, c.rule(1), nullptr, ErrorEvent, NotfoundErrorEvent));
  EXPECT_FALSE(vxcbLogIsEnabled(nullptr, nullptr, nullptr, nullptr, ErrorEvent, AllErrorEvents));
}

TEST_F(LogFile, LongLinesProcessNamesAndStandardError) {
  const std::string pattern = dir_ + "/p%p.log";
  Conf c("<config><log file=\"" + pattern + "\"><warning/></log></config>");
  ASSERT_NE(c.conf, nullptr) << c.msg;
  std::string msg(2000, 'w');
  // The result is above the message's own 2000 characters, so it counts the text around it too.
  EXPECT_GT(kobCLogWarning(c.conf, "fsi", 3, "long", msg.c_str()), 2000);
  // The %p of the configured name has become the process id.
  std::string text = slurp(dir_ + "/p" + std::to_string(getpid()) + ".log");
  EXPECT_NE(text.find(msg + "\n"), std::string::npos);
  testing::internal::CaptureStderr();
  // The name "-" selects standard error. The two texts are joined and a newline is added;
  // capturing must start before the call.
  EXPECT_GT(vxcbLogWrite("-", "pre ", "line", nullptr), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "pre line\n");
  EXPECT_EQ(vxcbLogWrite((dir_ + "/no/such/dir/x.log").c_str(), nullptr, "x", nullptr), 0);
}

TEST(FileRules, NamesDirectoriesAndCase) {
  Conf c("<config><instance>"
         "<file name=\"*.dat\" dir=\"*\" casesensitive=\"no\"/>"
         "<file name=\"*.idx\" dir=\"data\" casesensitive=\"yes\"/>"
         "<file name=\"*.top\" dir=\"\" casesensitive=\"yes\"/>"
         "<file/></instance></config>");
  ASSERT_NE(c.conf, nullptr) << c.msg;
  struct Case {
    const char *path;
    const char *rule_name;  // the stored pattern of the matching rule
  };
  // x.DAT matches because its rule ignores case. The idx rule wants directory data, so a bare
  // x.idx falls through to the last rule, and so does d/x.top, because the top rule wants no
  // directory.
  const Case kCases[] = {
      {"/a/b/x.dat", "dat"}, {"/a/b/x.DAT", "dat"},  {"data/x.idx", "idx"},
      {"x.idx", ""},         {"x.top", "top"},       {"d/x.top", ""},
  };
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.path);
    CONFFILE *r = vxl_conffile(c.conf, k.path);
    ASSERT_NE(r, nullptr);
    EXPECT_NE(strstr(r->name, k.rule_name), nullptr) << r->name;
    // strstr finds an empty string in any name, so for the catch-all rule the kind of match is
    // what tells.
    if (!*k.rule_name) {
      EXPECT_EQ(r->namematch, NoMatch);
    }
  }
}

TEST(FileRules, NormalisationAndPaths) {
  Conf sep("<config><normalize><sep>\\</sep></normalize></config>");
  ASSERT_NE(sep.conf, nullptr) << sep.msg;
  char out[256];
  EXPECT_EQ(vxl_normalize(sep.conf, "/a/b", out), 1);
  EXPECT_STREQ(out, "\\a\\b");
  Conf rel("<config><normalize><relative>yes</relative></normalize></config>");
  ASSERT_NE(rel.conf, nullptr) << rel.msg;
  EXPECT_EQ(vxl_normalize(rel.conf, "a/b", out), 0);
  EXPECT_STREQ(out, "./a/b");
  char dir[256];
  vxl_dirname("name", dir, sizeof dir);
  EXPECT_STREQ(dir, "./");
  vxl_dirname("/x/y/name", dir, sizeof dir);
  EXPECT_STREQ(dir, "/x/y/");
  EXPECT_STREQ(vxl_filename("/x/y/"), "");
}

TEST(FileRules, AMappedNameThatWouldNotFitFails) {
  Conf c("<config><instance><file name=\"*.dat\"><map><name>" + std::string(250, 'm') +
         "</name></map></file><file/></instance></config>");
  ASSERT_NE(c.conf, nullptr) << c.msg;
  CONFFILE *r = vxl_conffile(c.conf, "/some/dir/x.dat");
  ASSERT_NE(r, nullptr);
  // The 250 mapped characters alone would fit in 256, but with the ten of "/some/dir/" they make
  // 260.
  char name[256] = "/some/dir/x.dat";
  if (!(r->opt.mapname_d & 0x80)) {
    EXPECT_EQ(vxl_mapfile(nullptr, r, name), 0);
    EXPECT_STREQ(name, "/some/dir/x.dat");  // left as it was
  }
}

}  // namespace

namespace {

TEST(DynamicNames, AUrlMakesAnInstanceAndARuleWhoseMappingStripsTheSuffix) {
  // The configured instance takes index 0, so one made from a URL gets a higher index.
  Conf c("<config><instance server=\"one\"/></config>");
  ASSERT_NE(c.conf, nullptr) << c.msg;
  KOBENV env = {INTF_ZAKCOBOL, 0};
  VX_ERROR err;
  char msg[256];
  VX_INIT *conn = vxl_init(&env, nullptr, c.conf, &err, msg, nullptr);
  ASSERT_NE(conn, nullptr) << msg;
  struct Case {
    const char *url, *server, *user, *mapped;
  };
  const Case kCases[] = {
      {"vexel://u:p@h:S/d/f.dat", "S@h", "u", "d/f.dat"},
      {"vexel://h/d/g.dat", "PLEXIDORS@h", "", "d/g.dat"},
  };
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.url);
    // The call takes the address of a char pointer and may move it, so the literal is copied to a
    // writable buffer first.
    char given[256];
    strcpy(given, k.url);
    char *name = given;
    int32_t n = vxl_getfileinst2(conn, &name, nullptr);
    ASSERT_GT(n, 0);
    EXPECT_STREQ(conn->instance[n].server_name, k.server);
    EXPECT_STREQ(conn->instance[n].server_user, k.user);
    EXPECT_STREQ(name, k.mapped);
  }
  // The same server and user again: the instance is reused.
  char again[] = "vexel://u:p@h:S/d/h.dat";
  char *name = again;
  EXPECT_EQ(vxl_getfileinst2(conn, &name, nullptr), 1);
  // The call before has left name pointing at the mapped plain name, so the order of these two
  // calls matters.
  EXPECT_EQ(vxl_getfileinst2(conn, &name, nullptr), 0);  // a plain name: the first rule
  KOBCONF *back = nullptr;
  // vxl_exit hands the configuration back, and c still releases it at the end of the test.
  vxl_exit(conn, &back);
  EXPECT_EQ(back, c.conf);
}

}  // namespace
