// The record API's file utilities on a private directory: copy, delete
// and rename, the directory search with its bounded areas, directory
// creation, path comparison, and the diagnostic line.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "vexel/vxdbdbas.h"

namespace {

// Runs the file utilities against a fresh temporary directory for each test, removed with all its
// contents afterwards. Paths are built under that directory, and results are checked with standard
// streams and stat rather than with the calls under test. The directory searches share one
// caller-held state, which is closed before its next use, even when a search found nothing. The
// path comparisons work on text alone and touch no files.
class VxdbFileUtil : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X characters in place, so this must be a writable array, not a
    // pointer to a literal.
    char tmpl[] = "/tmp/vxdbfutl.XXXXXX";
    // A fatal failure here skips the test body; with dir_ still empty, at("a") would give "/a", a
    // path in the root.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
  std::string at(const std::string &name) const { return dir_ + "/" + name; }
  // The temporary stream is closed at the end of the statement, so the bytes are in the file
  // before the next call looks at it.
  static void write(const std::string &path, const std::string &text) { std::ofstream(path) << text; }
  // A file that cannot be opened reads as empty text, so only a comparison with non-empty text
  // proves that it exists.
  static std::string read(const std::string &path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static bool exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
  }
  std::string dir_;
};

TEST_F(VxdbFileUtil, CopyDeleteRename) {
  // More than one block of 4096 bytes goes across whole.
  std::string text(10000, 'x');
  // 10003 bytes make two full blocks and a rest of 1811; the marker shows that the short last
  // block arrives too.
  text += "end";
  write(at("a"), text);
  ASSERT_EQ(vxdbCopyFile(at("a").c_str(), at("b").c_str()), VXDBRET_OK);
  EXPECT_EQ(read(at("b")), text);
  EXPECT_EQ(vxdbCopyFile(at("nosuch").c_str(), at("c").c_str()), VXDBRET_CANTCOPY);
  EXPECT_FALSE(exists(at("c")));
  ASSERT_EQ(vxdbDeleteFile(at("b").c_str()), VXDBRET_OK);
  EXPECT_FALSE(exists(at("b")));
  EXPECT_EQ(vxdbDeleteFile(at("b").c_str()), VXDBRET_CANTDELETE);
  // A rename into a directory that is not there keeps the source.
  EXPECT_EQ(vxdbRenameFile(at("a").c_str(), at("nodir/a").c_str()), VXDBRET_CANTCOPY);
  EXPECT_EQ(read(at("a")), text);
  ASSERT_EQ(vxdbRenameFile(at("a").c_str(), at("moved").c_str()), VXDBRET_OK);
  EXPECT_FALSE(exists(at("a")));
  EXPECT_EQ(read(at("moved")), text);
}

TEST_F(VxdbFileUtil, DirectorySearch) {
  ASSERT_EQ(vxdbCreateDir(at("only").c_str()), VXDBRET_OK);
  ASSERT_EQ(vxdbCreateDir(at("only/sub1").c_str()), VXDBRET_OK);
  ASSERT_EQ(vxdbCreateDir(at("only/sub2").c_str()), VXDBRET_OK);
  EXPECT_EQ(vxdbCreateDir(at("only").c_str()), VXDBRET_CANTCREATE);
  EXPECT_EQ(vxdbCreateDir(at("nosuch/sub").c_str()), VXDBRET_CANTCREATE);
  // Nothing fills st beforehand: the first search has to leave it fit for closing even when it
  // returns null.
  VXDBFF st;
  // Subdirectories (and "." and "..") are skipped: nothing else is there.
  EXPECT_EQ(vxdbFindFirstFile(&st, (at("only") + "/").c_str()), nullptr);
  EXPECT_EQ(vxdbFindClose(&st), VXDBRET_OK);
  EXPECT_EQ(vxdbFindFirstFile(&st, (at("missing") + "/").c_str()), nullptr);
  EXPECT_EQ(vxdbFindClose(&st), VXDBRET_OK);
  write(at("only/f1"), "1");
  write(at("only/f2"), "2");
  // Directory order is not fixed, so the names are compared as a set.
  std::set<std::string> seen;
  for (const char *n = vxdbFindFirstFile(&st, (at("only") + "/").c_str()); n; n = vxdbFindNextFile(&st))
    seen.insert(n);
  EXPECT_EQ(vxdbFindClose(&st), VXDBRET_OK);
  EXPECT_EQ(seen, (std::set<std::string>{"f1", "f2"}));
}

// Our mend: a search path past 511 characters, or a joined name past 519,
// gives null; nothing is copied past the state's areas.
TEST_F(VxdbFileUtil, DirectorySearchBounds) {
  // A directory whose path, with its separator, takes 300 characters or so.
  std::string deep = dir_;
  // The 20-character base grows by 41 a round to 307, then 308 with the separator. The names below
  // thus need only 211 and 212 characters, within the usual limit of 255 for one name.
  while (deep.size() < 290) {
    deep += "/" + std::string(40, 'd');
    ASSERT_EQ(vxdbCreateDir(deep.c_str()), VXDBRET_OK);
  }
  deep += "/";
  std::string name_ok(519 - deep.size(), 'n');      // joined: exactly 519
  std::string name_long(520 - deep.size(), 'm');    // joined: 520
  write(deep + name_ok, "ok");
  VXDBFF st;
  const char *n = vxdbFindFirstFile(&st, deep.c_str());
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(std::string(n), name_ok);
  EXPECT_EQ(vxdbFindClose(&st), VXDBRET_OK);
  // The fitting file must go first, or the next search could return it instead of meeting only the
  // overlong name.
  std::remove((deep + name_ok).c_str());
  write(deep + name_long, "long");
  EXPECT_EQ(vxdbFindFirstFile(&st, deep.c_str()), nullptr);
  EXPECT_EQ(vxdbFindClose(&st), VXDBRET_OK);
  std::string too_long(512, 'p');
  EXPECT_EQ(vxdbFindFirstFile(&st, too_long.c_str()), nullptr);
  EXPECT_EQ(vxdbFindClose(&st), VXDBRET_OK);
}

TEST_F(VxdbFileUtil, PathComparison) {
  struct Case {
    const char *a, *b;
    bool equal, iequal;
  };
  // Dot parts, doubled separators and a trailing separator do not count; letter case counts only
  // in the first comparison.
  const Case kCases[] = {
      {"a/./b", "a//b/", true, true},
      {"A/B", "a/b", false, true},
      {"a/b", "a/c", false, false},
      {"/x/y/", "/x/y", true, true},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(_vxdbPathCmp(c.a, c.b) == 0, c.equal);
    EXPECT_EQ(_vxdbPathiCmp(c.a, c.b) == 0, c.iequal);
  }
  EXPECT_LT(_vxdbPathCmp("a/b", "a/c"), 0);
}

TEST_F(VxdbFileUtil, HelloWorld) {
  std::string f = at("hello.txt");
  // 4000000000 is above 2147483647, so printing it as signed would show a negative number.
  ASSERT_EQ(vxdbHelloWorld(f.c_str(), "text", -3, 4000000000u, 1.5), 0);
  ASSERT_EQ(vxdbHelloWorld(f.c_str(), "again", 1, 2, 0), 0);
  EXPECT_EQ(read(f), "vxdbHelloWorld: | HelloFileName={" + f +
                         "} | HelloTextData={text} | HelloNintData={-3} | HelloULongData={4000000000} | "
                         "HelloFloatData={1.500000}\n"
                         "vxdbHelloWorld: | HelloFileName={" +
                         f +
                         "} | HelloTextData={again} | HelloNintData={1} | HelloULongData={2} | "
                         "HelloFloatData={0.000000}\n");
  // Append mode creates a missing file but not a missing directory, so the open fails.
  EXPECT_EQ(vxdbHelloWorld(at("nodir/x").c_str(), "t", 0, 0, 0), -1);
}

}  // namespace
