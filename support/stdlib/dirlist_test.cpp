// Tests of directory listing and directory making.
#include "kelmo/dirlist.h"
#include "support/stdlib/internal/run_alone.h"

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

#include "kelmo/fileops.h"
#include "support/stdlib/internal/tempdir.h"

namespace {

using kelmo::testing::TempDir;
using kelmo::testing::touch;
using Names = std::vector<std::string>;

// Collects a whole listing up to the empty name that marks its end. The result is sorted because
// readdir promises no order.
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

// Each test gets its own directory with six files and one subdirectory. The names cover a
// differing case, a single character, a leading dot and several extensions.
class DirList : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char *f : {"a.txt", "b.txt", "c.dat", "x", ".hidden", "ab.TXT"})
      ASSERT_TRUE(touch(dir_ / f));
    ASSERT_EQ(mkdir((dir_ / "sub").c_str(), 0777), 0);
  }
  TempDir dir_;
};

TEST_F(DirList, Patterns) {
  struct Case { const char *pattern; Names want; };
  // Expected names are in byte order, so "a.txt" comes before "ab.TXT": the dot sorts below "b".
  // In "?.*" the question mark takes the first dot of "..", the literal dot the second, and the
  // star nothing.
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
  // A directory that already ends in a slash gets no second one, and lists the same.
  EXPECT_EQ(list("*.dat", dir_.path() + "/"), Names({"c.dat"}));
  errno = 0;
  EXPECT_EQ(Aopendir(nullptr, (dir_ / "none").c_str()), 0u);
  EXPECT_EQ(errno, ENOENT);
}

TEST_F(DirList, EntryInfo) {
  setenv("TZ", "UTC", 1);
  // localtime_r need not reread TZ by itself, so tzset makes the new zone take effect before the
  // hours are compared.
  tzset();
  FILE *f = fopen((dir_ / "c.dat").c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs("hello", f);
  fclose(f);
  struct utimbuf times = {1704103200 + 1, 1704103200 + 2};  // 2024-01-01 10:00:01 / :02 UTC
  // Set after the file is closed, since writing to it would move the modification time again.
  ASSERT_EQ(utime((dir_ / "c.dat").c_str(), &times), 0);
  struct Case { const char *pattern; char type; };
  const Case kCases[] = {{"c.dat", 'F'}, {"sub", 'D'}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.pattern);
    AHandle h = Aopendir(c.pattern, dir_.path().c_str());
    ASSERT_NE(h, 0u);
    char name[4];  // shorter than the names: cut, the info still found
    DirEntryInfo info;
    // A nonzero fill makes the zero checks below meaningful: they pass only if Areaddir cleared
    // the record itself.
    std::memset(&info, 0x55, sizeof info);
    Areaddir(h, name, sizeof name, &info);
    // Four bytes hold three characters and the terminator, so "c.dat" arrives as "c.d" and "sub"
    // arrives whole.
    EXPECT_EQ(std::string(name), std::string(c.pattern).substr(0, 3));
    EXPECT_EQ(info.type, c.type);
    EXPECT_EQ(info.zero1, 0);
    // Times and size are checked for the file alone, because only its values were set by the test.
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
    // Each pattern names exactly one entry, so the second read reaches the end.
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
  // Areaddir returns before it clears the buffer when the handle is not a live directory handle,
  // so the old text must survive. A cleared buffer would look like the end of a listing.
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
  // The shutdown left no declared type, so this listing works only if Aopendir declares a new one.
  EXPECT_EQ(list("x", dir_.path()), Names({"x"}));  // the type comes back on use
}

TEST_F(DirList, MakeAndRemoveDirectories) {
  std::string d = dir_ / "made";
  EXPECT_EQ(Aremove_or_makedir(0, d.c_str()), 0);
  struct stat st;
  ASSERT_EQ(stat(d.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // Making an existing directory must fail and leave the reason in errno.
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
  // getcwd reports a path free of symbolic links, so the expected path is resolved before the two
  // are compared.
  ASSERT_NE(realpath(dir_.path().c_str(), real), nullptr);
  EXPECT_STREQ(buf, real);
  // Two bytes have room for "/" and its terminator only, so the longer path cannot fit and the
  // result is null.
  char tiny[2];
  EXPECT_EQ(AgetCurrentDirectory(tiny, sizeof tiny), nullptr);
}

}  // namespace

// --- Remote directories go through the file-operations record ------------

namespace {

// Records what the fake remote functions receive, so tests can tell whether a call went to the
// remote side and with which arguments.
struct RemoteLog {
  std::string opened_pattern, opened_dir, made;
  int reads = 0, closes = 0, removes = 0;
};
RemoteLog g_remote;
// Its address serves as the remote directory value; the fakes compare the pointer and never use
// the number.
int g_remote_value = 7;

int fake_is_remote(const char *name) { return std::strncmp(name, "far:", 4) == 0; }
void *fake_opendir(const char *pattern, const char *dir) {
  g_remote.opened_pattern = pattern ? pattern : "(null)";
  g_remote.opened_dir = dir;
  // A name containing "refuse" plays a remote open that fails, which Aopendir must turn into
  // handle 0.
  return std::strstr(dir, "refuse") ? nullptr : &g_remote_value;
}
void fake_readdir(void *value, char *name, int size, unsigned char *info) {
  ++g_remote.reads;
  // The first read gives "r1" and later reads an empty name, so the listing has one entry. Since
  // the count decides this, g_remote has to be reset before a listing starts.
  if (value == &g_remote_value && size > 3) std::strcpy(name, g_remote.reads == 1 ? "r1" : "");
  // The record arrives as raw bytes; byte 0 is the type field of DirEntryInfo.
  if (info) info[0] = 'F';
}
void fake_closedir(void *value) {
  if (value == &g_remote_value) ++g_remote.closes;
}
int fake_remove_or_makedir(int remove, const char *dir) {
  g_remote.made = dir;
  g_remote.removes += remove ? 1 : 0;
  // Neither 0 nor -1, the results of the local calls, so a 5 at the caller proves that the remote
  // result was passed through.
  return 5;
}

// Changes the record shared by the whole process, so a test that calls this ends with
// ResetRemoteFunctions.
void install_remote() {
  FileOps *ops = GetFileOpsPtr();
  ops->flags |= FILEOPS_REMOTE_INSTALLED;
  ops->is_remote = fake_is_remote;
  ops->opendir = fake_opendir;
  ops->readdir = fake_readdir;
  ops->closedir = fake_closedir;
  ops->remove_or_makedir = fake_remove_or_makedir;
}

TEST(RemoteDirList, SlotsServeRemoteNames) {
  g_remote = RemoteLog{};
  install_remote();
  AHandle h = Aopendir(nullptr, "far:/data");
  ASSERT_NE(h, 0u);
  EXPECT_EQ(g_remote.opened_pattern, "(null)");  // passed unchanged
  EXPECT_EQ(g_remote.opened_dir, "far:/data");
  char name[16];
  DirEntryInfo info{};
  Areaddir(h, name, sizeof name, &info);
  EXPECT_STREQ(name, "r1");
  EXPECT_EQ(info.type, 'F');
  Areaddir(h, name, sizeof name, nullptr);
  EXPECT_STREQ(name, "");
  // Two reads, as the one that found the end also went to the remote side.
  EXPECT_EQ(g_remote.reads, 2);
  Aclosedir(h);
  EXPECT_EQ(g_remote.closes, 1);
  EXPECT_EQ(Aopendir("*", "far:/refuse"), 0u);
  EXPECT_EQ(Aremove_or_makedir(1, "far:/gone"), 5);
  EXPECT_EQ(g_remote.made, "far:/gone");
  EXPECT_EQ(g_remote.removes, 1);
  ResetRemoteFunctions();
}

TEST(RemoteDirList, LocalNamesStayLocal) {
  // The checks below expect an untouched g_remote, which this test does not reset, so it needs a
  // process of its own.
  RUN_ALONE();
  install_remote();
  TempDir dir;
  ASSERT_TRUE(touch(dir / "only"));
  EXPECT_EQ(list(nullptr, dir.path()), Names({"only"}));
  EXPECT_EQ(g_remote.reads, 0);
  EXPECT_EQ(g_remote.opened_dir, "");
  ResetRemoteFunctions();
}

}  // namespace
