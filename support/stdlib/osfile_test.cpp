// Tests of the by-name file routines that the file systems receive and of
// the directory-list candidates of form_full_name.
#include "kelmo/osfile.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kelmo/fullname.h"

namespace {

// Gives each test a new directory of its own, so the fixed names "a", "b" and "src" cannot meet
// files left by another test.
class OsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, not a pointer to a literal, because mkdtemp replaces the X characters in
    // place.
    char pattern[] = "/tmp/osfileXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { ASSERT_EQ(system(("rm -rf " + dir_).c_str()), 0); }
  std::string path(const char *name) const { return dir_ + "/" + name; }
  void write(const char *name, const std::string &text) const {
    // The temporary stream is closed at the end of the statement, so the text is in the file
    // before the next call looks at it.
    std::ofstream(path(name), std::ios::binary) << text;
  }
  std::string read(const char *name) const {
    std::ifstream in(path(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string dir_;
};

// The steps build on each other: "a" becomes "b", "b" is then refused as a replacement for "c",
// and because it survived that refusal it can be removed at the end.
TEST_F(OsFile, ExistsRenameRemove) {
  write("a", "abc");
  EXPECT_EQ(f_exists(path("a").c_str()), 1);
  EXPECT_EQ(f_exists(dir_.c_str()), 1);  // directories exist too
  EXPECT_EQ(f_exists(path("missing").c_str()), 0);
  EXPECT_EQ(f_exists(""), 0);
  EXPECT_EQ(f_exists(nullptr), 0);

  EXPECT_NE(f_rename(path("a").c_str(), path("b").c_str()), 0);
  EXPECT_EQ(f_exists(path("a").c_str()), 0);
  EXPECT_EQ(read("b"), "abc");
  // An existing target is never replaced.
  write("c", "keep");
  EXPECT_EQ(f_rename(path("b").c_str(), path("c").c_str()), 0);
  EXPECT_EQ(read("c"), "keep");
  EXPECT_EQ(f_rename(path("missing").c_str(), path("d").c_str()), 0);
  EXPECT_EQ(f_rename(nullptr, path("d").c_str()), 0);

  EXPECT_NE(f_remove(path("b").c_str()), 0);
  EXPECT_EQ(f_exists(path("b").c_str()), 0);
  // The second removal finds nothing and must report failure, so a result of 0 also covers a name
  // that is already gone.
  EXPECT_EQ(f_remove(path("b").c_str()), 0);
  EXPECT_EQ(f_remove(nullptr), 0);
}

TEST_F(OsFile, CopyKeepsTheSourceAndReplacesTheTargetContents) {
  // The last byte differs from the rest, so a copy that lost or repeated its tail would not
  // compare equal.
  std::string big(100000, 'x');
  big[99999] = '\n';
  write("src", big);
  write("dst", "old contents that are longer than nothing");
  EXPECT_NE(f_copy(path("src").c_str(), path("dst").c_str()), 0);
  EXPECT_EQ(read("dst"), big);
  EXPECT_EQ(read("src"), big);
  // A missing source fails and makes no target.
  EXPECT_EQ(f_copy(path("missing").c_str(), path("new").c_str()), 0);
  EXPECT_EQ(f_exists(path("new").c_str()), 0);
  EXPECT_EQ(f_copy(path("src").c_str(), nullptr), 0);
}

// Walks the list as a caller would: first is 1 on the opening call and 0 afterwards, with the same
// state variable passed throughout. The limit of 20 ends the loop if the routine never returns 0.
std::vector<std::string> candidates(const char *name, const char *list) {
  std::vector<std::string> out;
  char path[FORM_FULL_NAME_SIZE];
  const char *state = nullptr;
  for (int first = 1; form_full_name(path, name, list, first, &state) && out.size() < 20; first = 0)
    out.emplace_back(path);
  return out;
}

TEST(FormFullName, CandidatesAlongTheList) {
  // Cleared so that a value inherited from the environment cannot influence the expected names.
  unsetenv("EXPAND_ENV_VARS");
  struct Case {
    const char *name, *list;
    std::vector<std::string> want;
  };
  // Blank and colon both separate directories, and a directory that already ends in a slash does
  // not get a second one.
  const Case kCases[] = {
      {"cust.dat", "/a /b", {"/a/cust.dat", "/b/cust.dat"}},
      {"cust.dat", "/a:/b/", {"/a/cust.dat", "/b/cust.dat"}},
      {"cust.dat", "", {"cust.dat"}},  // no list: the name itself, once
      {"cust.dat", nullptr, {"cust.dat"}},
      {"/abs/cust.dat", "/a /b", {"/abs/cust.dat"}},  // an absolute name is not searched
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.name) + " in " + (c.list ? c.list : "(null)"));
    EXPECT_EQ(candidates(c.name, c.list), c.want);
  }
}

TEST(FormFullName, SkipsACandidateThatDoesNotFit) {
  // The first candidate has 1 + 250 + 1 + 900 = 1152 characters, the second only 3 + 900 = 903.
  // The test needs FORM_FULL_NAME_SIZE to lie between the two; if it grows past the first, these
  // lengths must grow too.
  const std::string longdir = "/" + std::string(250, 'd');
  const std::string name(900, 'n');
  const std::string list = longdir + " /s";
  EXPECT_EQ(candidates(name.c_str(), list.c_str()), std::vector<std::string>{"/s/" + name});
  char out[FORM_FULL_NAME_SIZE];
  // Without a place to keep the state the call yields no candidate, even for a short name on the
  // first call.
  EXPECT_EQ(form_full_name(out, "x", "/a", 1, nullptr), 0);
}

}  // namespace
