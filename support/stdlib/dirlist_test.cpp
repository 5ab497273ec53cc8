// Tests of directory listing and directory making.
#include "kelmo/dirlist.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "support/stdlib/internal/testdir.h"

namespace {

using kelmo::testing::ScratchDir;
using kelmo::testing::touch;
using Names = std::vector<std::string>;

Names list(const char *pattern, const std::string &dir) {
  Names out;
  AHandle h = Aopendir(pattern, dir.c_str());
  EXPECT_NE(h, 0u);
  if (!h) return out;
  char name[256];
  for (;;) {
    Areaddir(h, name, sizeof name, nullptr);
    if (!name[0]) break;
    out.emplace_back(name);
  }
  Aclosedir(h);
  std::sort(out.begin(), out.end());
  return out;
}

class DirList : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char *f : {"a.txt", "b.txt", "c.dat", "x", ".hidden", "ab.TXT"})
      ASSERT_TRUE(touch(dir_ / f));
    ASSERT_EQ(mkdir((dir_ / "sub").c_str(), 0777), 0);
  }
  ScratchDir dir_;
};

TEST_F(DirList, Patterns) {
  struct Case { const char *pattern; Names want; };
  const Case kCases[] = {
      {nullptr, {"a.txt", "ab.TXT", "b.txt", "c.dat", "sub", "x"}},
      {"*.txt", {"a.txt", "b.txt"}},       // case counts
      {"?", {".", "x"}},                    // one-character names, the dot included
      {"?.*", {"..", "a.txt", "b.txt", "c.dat"}},
      {"*b*", {"ab.TXT", "b.txt", "sub"}},
      {".*", {".", "..", ".hidden"}},
      {"nomatch", {}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.pattern ? c.pattern : "(null)");
    EXPECT_EQ(list(c.pattern, dir_.path()), c.want);
  }
}

TEST_F(DirList, TrailingSlashAndMissingDirectory) {
  EXPECT_EQ(list("*.dat", dir_.path() + "/"), Names({"c.dat"}));
  errno = 0;
  EXPECT_EQ(Aopendir(nullptr, (dir_ / "none").c_str()), 0u);
  EXPECT_EQ(errno, ENOENT);
}

TEST_F(DirList, EntryInfo) {
  setenv("TZ", "UTC", 1);
  tzset();
  FILE *f = fopen((dir_ / "c.dat").c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs("hello", f);
  fclose(f);
  struct utimbuf times = {1704103200 + 1, 1704103200 + 2};  // 2024-01-01 10:00:01 / :02 UTC
  ASSERT_EQ(utime((dir_ / "c.dat").c_str(), &times), 0);
  struct Case { const char *pattern; char type; };
  const Case kCases[] = {{"c.dat", 'F'}, {"sub", 'D'}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.pattern);
    AHandle h = Aopendir(c.pattern, dir_.path().c_str());
    ASSERT_NE(h, 0u);
    char name[4];  // shorter than the names: cut, the info still found
    DirEntryInfo info;
    std::memset(&info, 0x55, sizeof info);
    Areaddir(h, name, sizeof name, &info);
    EXPECT_EQ(std::string(name), std::string(c.pattern).substr(0, 3));
    EXPECT_EQ(info.type, c.type);
    EXPECT_EQ(info.zero1, 0);
    if (c.type == 'F') {
      EXPECT_EQ(info.accessed.year, 2024);
      EXPECT_EQ(info.accessed.month, 1);
      EXPECT_EQ(info.accessed.day, 1);
      EXPECT_EQ(info.accessed.hour, 10);
      EXPECT_EQ(info.accessed.second, 1);
      EXPECT_EQ(info.modified.second, 2);
      EXPECT_EQ(info.modified.zero, 0);
      EXPECT_EQ(info.size_high, 0u);
      EXPECT_EQ(info.size_low, 5u);
    }
    Areaddir(h, name, sizeof name, &info);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(info.type, 0);  // zeroed at the end
    Aclosedir(h);
  }
}

TEST_F(DirList, OtherHandlesAreIgnored) {
  AHandle h = Aopendir(nullptr, dir_.path().c_str());
  ASSERT_NE(h, 0u);
  Aclosedir(h);
  char name[16] = "unchanged";
  Areaddir(h, name, sizeof name, nullptr);  // no longer a directory handle
  EXPECT_STREQ(name, "unchanged");
  Aclosedir(h);
  Aclosedir(0);
}

TEST_F(DirList, ShutdownClosesOpenHandles) {
  AHandle h = Aopendir(nullptr, dir_.path().c_str());
  ASSERT_NE(h, 0u);
  Aopendir_shutdown();
  char name[16] = "unchanged";
  Areaddir(h, name, sizeof name, nullptr);
  EXPECT_STREQ(name, "unchanged");
  EXPECT_EQ(list("x", dir_.path()), Names({"x"}));  // the type comes back on use
}

TEST_F(DirList, MakeAndRemoveDirectories) {
  std::string d = dir_ / "made";
  EXPECT_EQ(Aremove_or_makedir(0, d.c_str()), 0);
  struct stat st;
  ASSERT_EQ(stat(d.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(Aremove_or_makedir(0, d.c_str()), -1);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(Aremove_or_makedir(1, d.c_str()), 0);
  EXPECT_NE(stat(d.c_str(), &st), 0);
  EXPECT_EQ(Aremove_or_makedir(1, d.c_str()), -1);
}

TEST_F(DirList, CurrentDirectory) {
  ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  char buf[512];
  ASSERT_EQ(AgetCurrentDirectory(buf, sizeof buf), buf);
  char real[512];
  ASSERT_NE(realpath(dir_.path().c_str(), real), nullptr);
  EXPECT_STREQ(buf, real);
  char tiny[2];
  EXPECT_EQ(AgetCurrentDirectory(tiny, sizeof tiny), nullptr);
}

}  // namespace
