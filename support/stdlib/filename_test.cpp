// Tests of the file-name routines.
#include "kelmo/filename.h"
#include "support/stdlib/internal/run_alone.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "kelmo/dbcs.h"
#include "kelmo/username.h"
#include "support/stdlib/internal/clock.h"
#include "support/stdlib/internal/tempdir.h"

namespace {

using kelmo::testing::TempDir;
using kelmo::testing::touch;

TEST(ConcatPath, Separators) {
  struct Case { const char *path, *name, *want; };
  const Case kCases[] = {
      {"/usr/", "/bin", "/usr/bin"}, {"c:", "x", "c:x"}, {"", "x", "x"}, {"a", "b", "a/b"},
      {"a/", "b", "a/b"},            {"a", "/b", "a/b"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.path) + "+" + c.name);
    char buf[64];
    std::strcpy(buf, c.path);
    char *at = concat_path(buf, c.name);
    EXPECT_STREQ(buf, c.want);
    // For "/usr/" and "/bin" the pointer is at offset 4, where the name's slash replaced the one
    // of the path.
    EXPECT_STREQ(at, c.name);  // the name was copied there
  }
}

TEST(ConcatPath, SizedFormRefusesWhatDoesNotFit) {
  char buf[16] = "ab";
  // 2 + 2 + 3 is 7, so size 6 is refused and 7 accepted. The refusal empties the buffer, which is
  // why "ab" is copied in again before the second call.
  EXPECT_FALSE(AconcatPath(buf, "cd", 6));
  EXPECT_STREQ(buf, "");
  std::strcpy(buf, "ab");
  EXPECT_TRUE(AconcatPath(buf, "cd", 7));
  EXPECT_STREQ(buf, "ab/cd");
}

TEST(Basename, Separators) {
  struct Case { const char *path; const char *base, *dosbase; };
  const Case kCases[] = {
      {"/usr/lib/x.so", "x.so", "x.so"}, {"name", "name", "name"}, {"dir/", "", ""},
      {"c:\\dir\\f.txt", "c:\\dir\\f.txt", "f.txt"}, {"c:f", "c:f", "f"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.path);
    EXPECT_STREQ(Abasename(c.path), c.base);
    // Only this form treats a backslash or colon as a separator, so the two columns differ for the
    // names that begin with "c:".
    EXPECT_STREQ(ADOSbasename(c.path), c.dosbase);
  }
  EXPECT_EQ(Abasename(nullptr), nullptr);
  EXPECT_EQ(ADOSbasename(nullptr), nullptr);
}

TEST(Basename, DoubleByteTrailIsNoSeparator) {
  RUN_ALONE();
  // In Shift-JIS (set 2) the character 0x95 0x5C ends in the backslash byte.
  const char path[] = "dir\\\x95\x5C" "name";
  EXPECT_STREQ(ADOSbasename(path), "name");  // no set chosen: every byte counts
  Aset_dbc_set(2);
  // Now 0x95 0x5C is a single character, and the last separator is the plain backslash after
  // "dir".
  EXPECT_STREQ(ADOSbasename(path), "\x95\x5C" "name");
  // The search finds its place again after a double-byte character, so the slash behind it still
  // counts.
  EXPECT_STREQ(Abasename("a/\x95\x5C/b"), "b");
  // The set applies to the whole process, so it is switched off again.
  Aset_dbc_set(0);
}

TEST(ApplySuffix, AppendsOnlyWithoutDot) {
  struct Case { const char *name, *suffix; int done; const char *want; };
  const Case kCases[] = {
      {"dir.old/prog", "cbl", 1, "dir.old/prog.cbl"}, {"prog.x", "cbl", 0, "prog.x"},
      {"prog", ".cbl", 1, "prog.cbl"},                {"prog", "", 0, "prog"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    char buf[64];
    std::strcpy(buf, c.name);
    // The case "dir.old/prog" has a dot only in its directory and is extended; "prog.x" has one in
    // the base name and is left alone.
    EXPECT_EQ(apply_suffix(buf, c.suffix, sizeof buf), c.done);
    EXPECT_STREQ(buf, c.want);
  }
}

TEST(ApplySuffix, NeverWritesPastTheBuffer) {
  char buf[9] = "prog";  // "prog.cbl" needs exactly 9 bytes
  EXPECT_TRUE(apply_suffix(buf, "cbl", sizeof buf));
  EXPECT_STREQ(buf, "prog.cbl");
  char small[8] = "prog";
  // One byte is missing for the terminator. Unlike AconcatPath, the refusal leaves the name as it
  // was.
  EXPECT_FALSE(apply_suffix(small, "cbl", sizeof small));
  EXPECT_STREQ(small, "prog");
}

TEST(ReplaceExtension, NeverNamesTheInput) {
  struct Case { const char *name; const char *want; };
  const Case kCases[] = {
      {".profile", ".profile.rej"}, {"in.dat", "in.rej"}, {"in.REJ", "in.re"},
      {"DATA.REJ", "DATA.re"},      {"dir.d/file", "dir.d/file.rej"}, {"a.b.c", "a.b.rej"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    char out[64];
    // The names that already end in "rej" in either case lose the last letter, so the result
    // cannot be the input. In "a.b.c" only the last extension is replaced.
    EXPECT_EQ(Areplace_filename_extension(out, c.name, "rej", sizeof out), out);
    EXPECT_STREQ(out, c.want);
  }
  char small[6];
  // Five characters fit, "in." and "re". This "in.re" comes from the cut, not from the rule for
  // equal extensions.
  Areplace_filename_extension(small, "in.dat", "rej", sizeof small);
  EXPECT_STREQ(small, "in.re");  // cut to the buffer
  char same[32] = "in.dat";
  // Input and output are the same buffer, so the old name has to be examined before it is
  // overwritten.
  Areplace_filename_extension(same, same, "rej", sizeof same);
  EXPECT_STREQ(same, "in.rej");
}

struct timeval g_now;
// Stands in for the system clock, so that date and time in the expected names are constant.
void fixed_clock(struct timeval *tv) { *tv = g_now; }

TEST(FormatFileName, Directives) {
  setenv("TZ", "UTC", 1);
  // The time zone must be in force before the first formatting, or the local hour would depend on
  // the machine.
  tzset();
  g_now.tv_sec = 1704103200 + 3 * 3600 + 4 * 60 + 5;  // 2024-01-01 13:04:05.67 UTC
  g_now.tv_usec = 670000;
  kelmo::set_clock_source(fixed_clock);
  char host[256];
  // Host and user are asked for through the library's own calls, so the expected name fits any
  // machine the test runs on.
  ASSERT_EQ(os_hostname(host, sizeof host), 0);
  char user[256];
  int n = sizeof user;
  os_username(user, &n);
  char out[512];
  // The time 13:04:05.67 is the number 13040567, padded to nine digits as "013040567". "%x" and
  // "%%" are no directives here and stay as written.
  EXPECT_EQ(AformatFileName(out, "log-%d-%t-%h-%u-%x-%%", 0, sizeof out), 0);
  EXPECT_EQ(std::string(out),
            "log-20240101-013040567-" + std::string(host) + "-" + user + "-%x-%%");
  // Numbering is asked for but does not happen, since both "+" and "%p" switch it off. The result
  // 1 reports the "+", which is missing from the name.
  EXPECT_EQ(AformatFileName(out, "+%p.log", 1, sizeof out), 1);
  EXPECT_EQ(std::string(out), std::to_string(getpid()) + ".log");
  EXPECT_EQ(AformatFileName(out, "end%", 0, sizeof out), 0);
  EXPECT_STREQ(out, "end%");
  // Here the "+" alone is enough to suppress the number.
  EXPECT_EQ(AformatFileName(out, "+plain", 1, sizeof out), 1);
  EXPECT_STREQ(out, "plain");
  char small[8];
  EXPECT_EQ(AformatFileName(small, "longer-than-eight", 0, sizeof small), 0);
  EXPECT_STREQ(small, "longer-");
  // Puts the normal clock back for the tests that follow.
  kelmo::set_clock_source(nullptr);
}

TEST(FormatFileName, UniqueNumbering) {
  TempDir dir;
  std::string tmpl = dir / "trace.log";
  char out[512];
  EXPECT_EQ(AformatFileName(out, tmpl.c_str(), 1, sizeof out), 0);
  EXPECT_EQ(std::string(out), dir / "trace.1.log");  // trace.log itself is not tried
  // With number 1 taken, the next call has to move on to 2.
  ASSERT_TRUE(touch(dir / "trace.1.log"));
  AformatFileName(out, tmpl.c_str(), 1, sizeof out);
  EXPECT_EQ(std::string(out), dir / "trace.2.log");
  std::string nodot = dir / "trace";
  AformatFileName(out, nodot.c_str(), 1, sizeof out);
  EXPECT_EQ(std::string(out), dir / "trace.1");
  // The dot remembered is the template's own, not one from a replacement.
  AformatFileName(out, (dir.path() + "/x%p").c_str(), 1, sizeof out);
  // The process id already switches the numbering off, so nothing follows it although make_unique
  // is 1.
  EXPECT_EQ(std::string(out), dir.path() + "/x" + std::to_string(getpid()));
}

TEST(TempFilename, SizeCheckAndExclusiveCreate) {
  TempDir dir;
  // The names below start with ".", so this makes the files land in the temporary directory.
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  char out[10];
  EXPECT_TRUE(Atemp_filename(".", "a", nullptr, out, sizeof out));  // 1 + 1 + 8 = 10
  // "./a" takes 3 characters and the random part 6, which leaves the tenth byte for the
  // terminator.
  EXPECT_EQ(std::strlen(out), 9u);
  EXPECT_EQ(std::strncmp(out, "./a", 3), 0);
  for (int i = 3; i < 9; ++i) EXPECT_TRUE(std::strchr("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", out[i]));
  struct stat st;
  ASSERT_EQ(stat(out, &st), 0);
  EXPECT_EQ(st.st_size, 0);
  char out2[10] = "x";
  // One more prefix character raises the need to 11 bytes; the call fails and empties the output.
  EXPECT_FALSE(Atemp_filename(".", "ab", nullptr, out2, sizeof out2));
  EXPECT_STREQ(out2, "");
  char big[256];
  std::strcpy(big, dir.path().c_str());
  EXPECT_TRUE(Atemp_filename(big, "t", ".tmp", big, sizeof big));  // directory may be the output
  // Searching backwards from position 0 can match only at the start, so this is a test for the
  // prefix.
  EXPECT_EQ(std::string(big).rfind(dir.path() + "/t", 0), 0u);
  EXPECT_EQ(std::string(big).substr(std::strlen(big) - 4), ".tmp");
  EXPECT_EQ(stat(big, &st), 0);
}

TEST(TempFilename, DirectoryFromEnvironment) {
  TempDir dir;
  setenv("A_TMPDIR", dir.path().c_str(), 1);
  char out[256];
  ASSERT_TRUE(Atemp_filename(nullptr, "p", nullptr, out, sizeof out));
  EXPECT_EQ(std::string(out).rfind(dir.path() + "/p", 0), 0u);
  char missing[256];
  // The open fails for a reason other than an existing file, so the routine gives up at once
  // instead of trying further names.
  EXPECT_FALSE(Atemp_filename("/nonexistent-dir-kelmo", "p", nullptr, missing, sizeof missing));
}

TEST(FileExists, RegularFilesOnly) {
  TempDir dir;
  ASSERT_TRUE(touch(dir / "f"));
  EXPECT_TRUE(file_exists((dir / "f").c_str()));
  EXPECT_FALSE(file_exists(dir.path().c_str()));
  EXPECT_FALSE(file_exists((dir / "none").c_str()));
}

TEST(FindExecutable, SearchesPathInOrder) {
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "bin").c_str(), 0777), 0);
  ASSERT_EQ(mkdir((dir / "usr").c_str(), 0777), 0);
  ASSERT_EQ(mkdir((dir / "cwd").c_str(), 0777), 0);
  ASSERT_TRUE(touch(dir / "usr/tool"));
  ASSERT_TRUE(touch(dir / "cwd/tool"));
  ASSERT_EQ(chdir((dir / "cwd").c_str()), 0);
  std::string path = dir / "bin" + ":" + "" + ":" + dir / "usr";
  setenv("PATH", path.c_str(), 1);
  char name[A_FIND_EXECUTABLE_SIZE] = "tool";
  // The empty element (the current directory) comes between the two.
  EXPECT_TRUE(find_executable(name));
  EXPECT_STREQ(name, "tool");
  ASSERT_EQ(unlink((dir / "cwd/tool").c_str()), 0);
  // Each search overwrites the buffer, so the name must be set again before the next one.
  std::strcpy(name, "tool");
  EXPECT_TRUE(find_executable(name));
  EXPECT_EQ(std::string(name), dir / "usr/tool");
  // Semicolon and comma separate like a colon, and the slash at the end of "usr/" must not be
  // doubled.
  setenv("PATH", (dir / "bin;" + dir.path() + "/usr/,x").c_str(), 1);
  std::strcpy(name, "tool");
  EXPECT_TRUE(find_executable(name));
  EXPECT_EQ(std::string(name), dir / "usr/tool");
  std::strcpy(name, "missing");
  EXPECT_FALSE(find_executable(name));
  EXPECT_STREQ(name, "x/missing");  // the last candidate
  std::strcpy(name, "./tool");  // never looks at PATH
  // The file was removed from the current directory above, so this fails although PATH still leads
  // to a "tool".
  EXPECT_FALSE(find_executable(name));
  unsetenv("PATH");
  unsetenv("HPPATH");
  std::strcpy(name, "tool");
  EXPECT_FALSE(find_executable(name));
  setenv("HPPATH", (dir / "usr").c_str(), 1);
  // The name needs no new copy: with neither variable set, the call before returned without
  // touching the buffer.
  EXPECT_TRUE(find_executable(name));
}

TEST(FindExecutable, LongElementsAreSkipped) {
  std::string longdir(1100, 'd');
  // The first element with its 1101 characters is passed over, and the search must still go on to
  // the next one.
  setenv("PATH", ("/" + longdir + ":/bin").c_str(), 1);
  char name[A_FIND_EXECUTABLE_SIZE] = "sh";
  EXPECT_TRUE(find_executable(name));
  EXPECT_STREQ(name, "/bin/sh");
}

TEST(MpePath, DottedNames) {
  struct Case { const char *name, *want; };
  const Case kCases[] = {
      {"PAYROLL.PUB.SYS,more", "/SYS/PUB/PAYROLL"}, {"A.B.C.D", "/D/C/A.B"},
      {"FILE.GROUP", "FILE.GROUP"},                 {"dir/F.G.A", "dir/F.G.A"},
      {"F.G.A,x/y", "/A/G/F"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    char buf[64];
    std::strcpy(buf, c.name);
    // The routine rewrites its argument, so each case works on a copy. "FILE.GROUP" has one dot
    // only and "dir/F.G.A" contains a slash, so both stay as they are.
    Ampe_path(buf, sizeof buf);
    EXPECT_STREQ(buf, c.want);
  }
  char exact[6] = "F.G.A";  // the result needs 7 bytes
  Ampe_path(exact, sizeof exact);
  EXPECT_STREQ(exact, "F.G.A");
  // "/A/G/F" has 6 characters, so 7 bytes are just enough with the terminator.
  char fits[7] = "F.G.A";
  Ampe_path(fits, sizeof fits);
  EXPECT_STREQ(fits, "/A/G/F");
}

}  // namespace
