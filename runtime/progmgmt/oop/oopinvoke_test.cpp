// Tests of loading classes by name: the file and call names along
// CODE_PREFIX, and the display host's share of the calls.
#include <string.h>

#include <string>

#include "cobexec/xconfig.h"
#include "kelmo/config.h"
#include "kelmo/statusw.h"
#include "runtime/internal/loadtesting.h"
#include "runtime/internal/oop.h"
#include "runtime/internal/testing.h"
#include "zakterm/uivars.h"

namespace {

using cobexec::testing::assemble;
using cobexec::testing::CapturedErrors;
using cobexec::testing::ObjectFiles;
using cobexec::testing::program;

struct OopLoadByName : ::testing::Test {
  void SetUp() override {
    dir = files.write("ACCT.zak", assemble(program(80, "        .class\n", "ACCT")));
    dir.resize(dir.size() - strlen("/ACCT.zak"));
    files.write("ACCT.cls", assemble(program(80, "        .class\n", "ACCT")));
    ACSetValueRaw("CODE_PREFIX", 0, ("/nowhere " + dir).c_str());
  }
  void TearDown() override {
    ACSetValueRaw("CODE_PREFIX", 0, "");
    Aui_w_application_host()[0] = '\0';
    Xconfig.listing = 0;
  }
  ObjectFiles files;
  std::string dir;
};

TEST_F(OopLoadByName, TheFileNameTakesTheSuffixAndTheCallNameLosesAnExtension) {
  struct Case {
    const char *name;
    const char *file;  // under dir
    const char *call;
  };
  const Case kCases[] = {
      {"ACCT", "/ACCT.zak", "ACCT"},
      {"ACCT.cls", "/ACCT.cls", "ACCT"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    ProgramRecord *p = AllocPgm();
    ASSERT_NE(p, nullptr);
    ProgramRecord *running = Apgm;
    EXPECT_EQ(invoke_cobol(c.name, p), 0);
    EXPECT_EQ(std::string(p->filename), dir + c.file);
    EXPECT_STREQ(p->callname, c.call);
    EXPECT_EQ(std::string(p->dir), dir);
    EXPECT_EQ(Apgm, p);  // the load made it the running program
    Apgm = running;
    Afree_program(p);
  }
  ProgramRecord *p = AllocPgm();
  *Astdlib_A_call_err() = 0;
  EXPECT_EQ(invoke_cobol("NOSUCH", p), 2);
  EXPECT_EQ(*Astdlib_A_call_err(), 1);
  Afree_program(p);
}

TEST_F(OopLoadByName, ADisplayHostNameGoesToTheThinClientWhichAnswersACallError) {
  Xconfig.listing = 1;
  for (int argc : {0, 60}) {  // up to 50 sizes are kept locally
    SCOPED_TRACE(argc);
    CallParameter args[60] = {};
    ProgramRecord *p = AllocPgm();
    CapturedErrors errors;
    Aui_w_application_host()[0] = 'h';
    *Astdlib_A_call_err() = 0;
    EXPECT_EQ(oop_cobol_call("@[display]:ACCT", argc, args, p), 2);
    EXPECT_EQ(*Astdlib_A_call_err(), 1);
    EXPECT_EQ(errors.str().find("Try loading"), std::string::npos) << errors.str();
    // Without a display host the name is a file name like any other.
    Aui_w_application_host()[0] = '\0';
    EXPECT_EQ(oop_cobol_call("@[display]:ACCT", argc, args, p), 2);
    EXPECT_NE(errors.str().find("Try loading"), std::string::npos);
    Afree_program(p);
  }
}

}  // namespace
