// Tests of the choice of file system for a file name: the settings in
// their order, the capability each file type needs, the spooler names and
// the files kept locally.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "kelmo/config.h"
#include "kelmo/statusw.h"
#include "runtime/fsi/fsys/fstable.h"
#include "runtime/fsi/fsys/recordfs.h"
#include "runtime/internal/services.h"
#include "runtime/internal/testing.h"

namespace {

using fsi::kIndexed;
using fsi::kRelative;
using fsi::kSequential;
using fsi::testing::named;
using fsi::testing::recorder;
using cobexec::testing::TempDir;

// The settings a case makes: environment variables (the base-name settings
// are read from the environment) and configuration variables.
struct Setting {
  const char *name, *value;
};

// These go through ACSetValueString because choose() reads them with ACGetValueString. Any other
// name in a case is a base-name setting, which by_base_name() reads with Agetenv, so it goes into
// the environment.
const char *const kConfigured[] = {"DEFAULT_IDX_FILESYSTEM", "DEFAULT_REL_FILESYSTEM",
                                   "DEFAULT_SEQ_FILESYSTEM", "DEFAULT_HOST",
                                   "DEFAULT_FILESYSTEM", "AC_WRKDIR_FORCE_KELDRA"};

bool configured(const char *name) {
  for (const char *c : kConfigured)
    if (strcmp(c, name) == 0) return true;
  return false;
}

// Runs choose() against a table of four recording file systems. The numbers the tests expect are
// indexes into it: 0 KELDR, 1 VEXEL, 2 WSPL, 3 XML.
class Choice : public ::testing::Test {
 protected:
  // KELDR takes every file type, VEXEL indexed files only, WSPL sequential
  // files only, XML every type.
  void SetUp() override {
    ACInit();
    Aui_w_application_host()[0] = '\0';
    tables_[0] = recorder(0, named("K"));
    tables_[1] = recorder(1, named("V"));
    // capable() looks only at make, r_make and s_make, so a null slot is all it takes to withdraw
    // a file type from an entry.
    tables_[1].r_make = nullptr;
    tables_[1].s_make = nullptr;
    tables_[2] = recorder(2, named("W"));
    tables_[2].make = nullptr;
    tables_[2].r_make = nullptr;
    tables_[3] = recorder(3, named("X"));
    const FileTableEntry entries[] = {{&tables_[0], "KELDR", 0, 0},
                                      {&tables_[1], "VEXEL", 0, 0},
                                      {&tables_[2], "WSPL", 0, 0},
                                      {&tables_[3], "XML", 0, 0}};
    // The entries point into tables_, so a test can change a slot afterwards and choose() sees it
    // at once. It also means the table must be reset before the fixture goes away, which TearDown
    // does.
    fsi::set_table_for_tests(entries, 4);
  }
  // Settings belong to the whole process and would carry over into later tests, so each name that
  // set() recorded is undone here.
  void TearDown() override {
    for (const std::string &name : made_) {
      if (configured(name.c_str())) ACSetValueString(name.c_str(), 0, "");
      else unsetenv(name.c_str());
    }
    fsi::reset_table();
  }
  void set(const std::vector<Setting> &settings) {
    for (const Setting &s : settings) {
      if (configured(s.name)) ACSetValueString(s.name, 0, s.value);
      else setenv(s.name, s.value, 1);
      made_.emplace_back(s.name);
    }
  }
  // Gives each row of a case list a fresh start within one test, since the framework runs SetUp
  // and TearDown only once around the whole test body. made_ is emptied by hand because TearDown
  // leaves it filled.
  void clear() {
    TearDown();
    made_.clear();
    SetUp();
  }
  FileSystemOps tables_[4];
  std::vector<std::string> made_;  // names to undo
};

TEST_F(Choice, SettingsInTheirOrder) {
  struct Case {
    const char *what;
    fsi::FileType type;
    const char *name;
    std::vector<Setting> settings;
    int want;
  };
  // Values are upper-cased and cut to FILE_SYSTEM_NAME_SIZE - 1 characters by lookup(), so
  // "vexeldb" has to come out as VEXEL, and "zakcobol" as ZAKCO, which lookup() turns into KELDR.
  // For "..x" one dot is skipped and the rest, ".x", is cut at its dot, leaving length 0 and the
  // bare setting name "_FILESYSTEM".
  const Case kCases[] = {
      {"nothing set: entry 0", kIndexed, "cust.dat", {}, 0},
      {"DEFAULT_FILESYSTEM vexel: a new indexed file", kIndexed, "cust.dat",
       {{"DEFAULT_FILESYSTEM", "vexel"}}, 1},
      {"... but a relative file goes to KELDR", kRelative, "cust.dat",
       {{"DEFAULT_FILESYSTEM", "vexel"}}, 0},
      {"... and a sequential one too", kSequential, "cust.dat", {{"DEFAULT_FILESYSTEM", "vexel"}}, 0},
      {"base name setting beats the defaults", kIndexed, "/data/cust.dat",
       {{"DEFAULT_FILESYSTEM", "vexel"}, {"CUST_FILESYSTEM", "XML"}}, 3},
      {"_HOST beats _FILESYSTEM", kIndexed, "/data/cust.dat",
       {{"CUST_HOST", "vexeldb"}, {"CUST_FILESYSTEM", "xml"}}, 1},
      {"file type default beats DEFAULT_HOST", kIndexed, "a.dat",
       {{"DEFAULT_IDX_FILESYSTEM", "xml"}, {"DEFAULT_HOST", "vexel"}}, 3},
      {"DEFAULT_HOST beats DEFAULT_FILESYSTEM", kIndexed, "a.dat",
       {{"DEFAULT_HOST", "vexel"}, {"DEFAULT_FILESYSTEM", "xml"}}, 1},
      {"DEFAULT_HOST is for indexed files only", kRelative, "a.dat",
       {{"DEFAULT_HOST", "xml"}}, 0},
      {"relative default", kRelative, "a.dat", {{"DEFAULT_REL_FILESYSTEM", "xml"}}, 3},
      {"sequential default", kSequential, "a.dat", {{"DEFAULT_SEQ_FILESYSTEM", "Xml"}}, 3},
      {"a value naming no file system is passed over", kIndexed, "a.dat",
       {{"DEFAULT_IDX_FILESYSTEM", "nosuch"}, {"DEFAULT_FILESYSTEM", "xml"}}, 3},
      {"a value naming one without the capability is passed over", kRelative, "a.dat",
       {{"A_FILESYSTEM", "vexel"}, {"DEFAULT_FILESYSTEM", "xml"}}, 3},
      {"a leading dot is skipped", kIndexed, ".profile", {{"PROFILE_FILESYSTEM", "xml"}}, 3},
      {"cut at the next dot", kIndexed, "dir/.a.b", {{"A_FILESYSTEM", "xml"}}, 3},
      {"..x has an empty base", kIndexed, "..x", {{"_FILESYSTEM", "xml"}}, 3},
      {"hyphens become underscores, case is upper", kIndexed, "my-file.dat",
       {{"MY_FILE_FILESYSTEM", "xml"}}, 3},
      {"zakcobol names KELDR", kIndexed, "a.dat",
       {{"A_FILESYSTEM", "zakcobol"}, {"DEFAULT_FILESYSTEM", "xml"}}, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    // Without this the settings of earlier rows would still be in force and could decide the
    // present one.
    clear();
    set(c.settings);
    cobexec::testing::CapturedErrors errors;
    EXPECT_EQ(fsi::choose(c.type, c.name), c.want);
    EXPECT_EQ(errors.str(), "");  // never a message
  }
}

TEST_F(Choice, ALongBaseNameIsBuiltInMemory) {
  // 120 characters exceed kShortBase (80), so by_base_name() allocates its buffer: 120 + 11 for
  // "_FILESYSTEM" + 1 for the terminator makes 132 bytes, more than the 112 of the stack buffer.
  const std::string base(120, 'q');
  const std::string setting = std::string(120, 'Q') + "_FILESYSTEM";
  set({{setting.c_str(), "xml"}});
  EXPECT_EQ(fsi::choose(kIndexed, ("/d/" + base + ".dat").c_str()), 3);
}

TEST_F(Choice, SpoolerNamesGoToTheSpoolerFirst) {
  set({{"SPOOLER_DIRECT_FILESYSTEM", "xml"}, {"DEFAULT_SEQ_FILESYSTEM", "xml"}});
  // Both settings point to XML, so an answer of 2 shows that the spooler names are decided before
  // any setting is read.
  EXPECT_EQ(fsi::choose(kSequential, "SPOOLER-direct"), 2);
  EXPECT_EQ(fsi::choose(kSequential, "spooler"), 2);
  EXPECT_EQ(fsi::choose(kSequential, "spooler.txt"), 3);  // not the name itself
  // The spooler names are special for sequential files only, and the sequential default does not
  // apply to an indexed file, which leaves entry 0.
  EXPECT_EQ(fsi::choose(kIndexed, "spooler"), 0);
  // WSPL is still found by lookup(), so choose() reports no error and goes on to the settings,
  // where DEFAULT_SEQ_FILESYSTEM gives 3.
  tables_[2].s_make = nullptr;  // a spooler without the capability is not chosen
  EXPECT_EQ(fsi::choose(kSequential, "SPOOLER"), 3);
}

// A table without the spooler (not a display host's application host):
// the spooler names fail with the spooler's file error 1; other names are
// chosen as before.
TEST_F(Choice, SpoolerNamesFailWithoutTheSpooler) {
  // With WSPL left out, XML moves up to index 1, which is why "spooler.txt" is expected at 1
  // below.
  const FileTableEntry entries[] = {{&tables_[0], "KELDR", 0, 0}, {&tables_[3], "XML", 0, 0}};
  fsi::set_table_for_tests(entries, 2);
  set({{"DEFAULT_SEQ_FILESYSTEM", "xml"}});
  for (const char *name : {"SPOOLER-DIRECT", "spooler"}) {
    SCOPED_TRACE(name);
    // Cleared on each pass so that the 1 checked below comes from this call and not from the name
    // before it.
    fsi::set_error(0);
    EXPECT_EQ(fsi::choose(kSequential, name), -1);
    EXPECT_EQ(fsi::error(), 1);
  }
  EXPECT_EQ(fsi::choose(kSequential, "spooler.txt"), 1);
  EXPECT_EQ(fsi::choose(kIndexed, "SPOOLER"), 0);
}

TEST_F(Choice, OneEntryTakesEveryFile) {
  const FileTableEntry entries[] = {{&tables_[1], "VEXEL", 0, 0}};
  fsi::set_table_for_tests(entries, 1);
  set({{"DEFAULT_FILESYSTEM", "xml"}});
  // With a single entry choose() returns before it looks at settings or capability, so VEXEL gets
  // a relative file although its r_make is null.
  EXPECT_EQ(fsi::choose(kRelative, "a.dat"), 0);  // even without the capability
}

TEST_F(Choice, FilesKeptLocallyStayInEntryZero) {
  TempDir dir;
  set({{"X_FILESYSTEM", "vexel"}, {"DEFAULT_FILESYSTEM", "xml"}});
  const std::string file = dir.path() + "/x.dat";
  // First shows that the base-name setting is in force, so that the change to 0 below can only
  // come from the marker file.
  EXPECT_EQ(fsi::choose(kIndexed, file.c_str()), 1);
  cobexec::testing::write_file(dir.path() + "/fkeldra.ini", "");
  EXPECT_EQ(fsi::choose(kIndexed, file.c_str()), 0);

  // A relative name is taken in the working directory.
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // The working directory is shared by the whole process and has to be put back at the end. The
  // checks in between use EXPECT, so a failed one still reaches the second chdir.
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  EXPECT_EQ(fsi::choose(kIndexed, "x.dat"), 0);
  EXPECT_EQ(fsi::choose(kIndexed, "./x.dat"), 0);
  ASSERT_EQ(chdir(cwd), 0);
}

TEST_F(Choice, WorkDirectoriesForcedToKeldra) {
  TempDir dir;
  const std::string real = dir.path() + "/real";
  const std::string link = dir.path() + "/link";
  ASSERT_EQ(system(("mkdir " + real + " && ln -s " + real + " " + link).c_str()), 0);
  set({{"DEFAULT_FILESYSTEM", "xml"}});
  // Without a forced prefix the default wins. This also shows that the new directory holds no
  // marker file.
  EXPECT_EQ(fsi::choose(kIndexed, (real + "/a.dat").c_str()), 3);
  struct Case {
    std::string prefixes;
    int want;
  };
  // The list is split at blanks, so the second prefix of the first row counts too. In the second
  // row the file is named through "real" and the prefix through "link", so they match only once
  // realpath() has resolved the link.
  const Case kCases[] = {
      {"/elsewhere " + real, 0},
      {link, 0},  // compared as its real path too
      {"/elsewhere /nowhere", 3},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.prefixes);
    ACSetValueString("AC_WRKDIR_FORCE_KELDRA", 0, c.prefixes.c_str());
    // Recorded by hand because set() is bypassed. Each pass overwrites the value of the one
    // before, so one undo at the end would do.
    made_.emplace_back("AC_WRKDIR_FORCE_KELDRA");
    EXPECT_EQ(fsi::choose(kIndexed, (real + "/a.dat").c_str()), c.want);
  }
}

TEST_F(Choice, AChosenFileSystemWhoseStartWasDeferredStartsFirst) {
  set({{"DEFAULT_FILESYSTEM", "xml"}});
  file_table[3].deferred = 1;
  // Makes the scripted init answer 0, a failed start. choose() then gives -1 and does not fall
  // back to entry 0.
  fsi::testing::script(3).results["init"] = 0;
  EXPECT_EQ(fsi::choose(kIndexed, "a.dat"), -1);
  EXPECT_EQ(*Astdlib_f_errno(), fsi::kNoSupport);
  fsi::testing::script(3).results.erase("init");
  // The failed start left the deferred flag set, so this call tries init again. Once it succeeds
  // the flag is cleared and later choices skip the start.
  EXPECT_EQ(fsi::choose(kIndexed, "a.dat"), 3);
  EXPECT_EQ(file_table[3].deferred, 0);
}

}  // namespace
