// Tests of the command runner, the name calls, the command-line splitter and
// the small library facts.
#include "kelmo/process.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "kelmo/cmdsplit.h"
#include "kelmo/hostmode.h"
#include "kelmo/libinfo.h"
#include "kelmo/username.h"
#include "support/stdlib/internal/process.h"
#include "support/stdlib/internal/tempdir.h"

namespace {

using kelmo::testing::TempDir;

TEST(OsSystem, ExitStatus) {
  struct Case { const char *command; int status; };
  const Case kCases[] = {{"exit 3", 3}, {"true", 0}, {"exit 255", 255}, {"false", 1}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(os_system(c.command), c.status);
  }
}

TEST(OsSystem, ShellThatCannotStart) {
  kelmo::set_command_shell("/nonexistent/shell");
  EXPECT_EQ(os_system("true"), -1);
  kelmo::set_command_shell(nullptr);
  EXPECT_EQ(os_system("true"), 0);
}

TEST(OsSystem, DescriptorFlagsPutBack) {
  TempDir dir;
  int file = open((dir / "out").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(file, 0);
  int saved_stdout = dup(1);
  ASSERT_GE(saved_stdout, 0);
  ASSERT_EQ(dup2(file, 1), 1);
  int before = fcntl(1, F_GETFL);
  // The child turns on non-blocking mode of the shared standard output
  // (perl-base is always there on Debian).
  const char *cmd =
      "perl -e 'use Fcntl; fcntl(STDOUT, F_SETFL, fcntl(STDOUT, F_GETFL, 0) | O_NONBLOCK)'";
  ASSERT_EQ(system(cmd), 0);
  int changed = fcntl(1, F_GETFL);
  fcntl(1, F_SETFL, before);
  EXPECT_EQ(os_system(cmd), 0);
  int after = fcntl(1, F_GETFL);
  dup2(saved_stdout, 1);
  close(saved_stdout);
  close(file);
  EXPECT_NE(changed & O_NONBLOCK, 0);  // the command does change the flags
  EXPECT_EQ(after, before);
}

TEST(OsRunCommand, BackgroundAppendsAmpersand) {
  TempDir dir;
  std::string marker = dir / "done";
  // In the background the shell returns at once with 0, whatever the command.
  std::string cmd = "sleep 0.2; touch " + marker + "; exit 7";
  EXPECT_EQ(os_run_command(cmd.c_str(), 1), 0);
  EXPECT_EQ(os_run_command("exit 7", 0), 7);
  for (int i = 0; i < 100 && access(marker.c_str(), F_OK) != 0; ++i) usleep(50000);
  EXPECT_EQ(access(marker.c_str(), F_OK), 0);
}

TEST(UserName, CopyRule) {
  char full[256];
  int size = sizeof full;
  ASSERT_EQ(os_username(full, &size), 1);
  int len = static_cast<int>(std::strlen(full));
  ASSERT_GT(len, 0);
  EXPECT_EQ(size, len + 2);
  // A buffer of length + 1 bytes holds the name but the call says it did not fit.
  char exact[256];
  size = len + 1;
  EXPECT_EQ(os_username(exact, &size), 0);
  EXPECT_STREQ(exact, full);
  EXPECT_EQ(size, len + 2);
  char tiny[2];
  size = 2;
  EXPECT_EQ(os_username(tiny, &size), len + 2 <= 2 ? 1 : 0);
  EXPECT_EQ(std::strlen(tiny), 1u);
  EXPECT_EQ(size, len + 2);
}

TEST(UserName, HostModeSevenUsesThePasswordEntry) {
  SetPreferredEnv(7);
  char name[256];
  int size = sizeof name;
  os_username(name, &size);
  struct passwd *pw = getpwuid(getuid());
  std::string want = pw ? pw->pw_name : std::to_string(getuid());
  EXPECT_EQ(std::string(name), want);
  size = sizeof name;
  ASSERT_EQ(os_termname(name, &size), 1);
  EXPECT_STREQ(name, "(none)");
}

TEST(UserName, EffectiveName) {
  char name[256];
  int size = sizeof name;
  ASSERT_EQ(os_eusername(name, &size), 1);
  struct passwd *pw = getpwuid(geteuid());
  EXPECT_EQ(std::string(name), pw ? pw->pw_name : std::to_string(geteuid()));
}

TEST(TermName, NoTerminal) {
  // Under the test runner no standard descriptor is a terminal.
  if (isatty(0) || isatty(1) || isatty(2)) GTEST_SKIP() << "run from a terminal";
  char name[16];
  int size = sizeof name;
  EXPECT_EQ(os_termname(name, &size), 1);
  EXPECT_STREQ(name, "(none)");
  EXPECT_EQ(size, 8);
}

TEST(PipeName, FromTerminalName) {
  struct Case { const char *tmp; const char *tty; const char *want; };
  const Case kCases[] = {
      {nullptr, "/dev/pts/3", "/tmp/zakpts3"},
      {"/var/t/", "/dev/tty1", "/var/t/zaktty1"},
      {"/var/t", "pts/7", "/var/t/zakpts7"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.tty);
    unsetenv("TMPDIR");
    if (c.tmp) setenv("A_TMPDIR", c.tmp, 1); else unsetenv("A_TMPDIR");
    char buf[64];
    int size = sizeof buf;
    EXPECT_EQ(os_pipename_from_ttyname(c.tty, buf, &size), 1);
    EXPECT_STREQ(buf, c.want);
    EXPECT_EQ(size, static_cast<int>(std::strlen(c.want)) + 1);
  }
  unsetenv("A_TMPDIR");
  setenv("TMPDIR", "/t", 1);
  char small[6];
  int size = sizeof small;
  EXPECT_EQ(os_pipename_from_ttyname("/dev/pts/12", small, &size), 1);
  EXPECT_STREQ(small, "/t/za");
  EXPECT_EQ(size, 12);  // "/t/zakpts12" and its terminator
}

TEST(HostName, UpToFirstDot) {
  char buf[256];
  ASSERT_EQ(os_hostname(buf, sizeof buf), 0);
  EXPECT_EQ(std::strchr(buf, '.'), nullptr);
  EXPECT_GT(std::strlen(buf), 0u);
  char small[2];
  ASSERT_EQ(os_hostname(small, sizeof small), 0);
  EXPECT_EQ(small[0], buf[0]);
  EXPECT_EQ(small[1], '\0');
}

TEST(CmdSplit, Words) {
  struct Case { const char *line; int count; const char *words[4]; };
  const Case kCases[] = {
      {"plain \"with blank\" word", 4, {"plain", "with blank", "word"}},
      {"  a\t\tb  ", 3, {"a", "b"}},
      {"", 1, {}},
      {"x\"y z\"w", 2, {"xy zw"}},
      {"\"\" next", 3, {"", "next"}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.line);
    char line[64];
    std::strcpy(line, c.line);
    char *argv[8] = {};
    ASSERT_EQ(ConvertCmdlineToArgcArgv(line, argv, 8), c.count);
    EXPECT_EQ(argv[0], nullptr);  // left for the caller
    for (int i = 1; i < c.count; ++i) EXPECT_STREQ(argv[i], c.words[i - 1]);
  }
}

TEST(CmdSplit, TableBound) {
  char line[] = "a b c d e";
  char *argv[4] = {};  // only argv[0..2] may be written
  EXPECT_EQ(ConvertCmdlineToArgcArgv(line, argv, 3), 3);
  EXPECT_STREQ(argv[1], "a");
  EXPECT_STREQ(argv[2], "b");
  EXPECT_EQ(argv[3], nullptr);
}

TEST(LibInfo, VersionCheck) {
  int v = 0;
  EXPECT_EQ(ZakCheckVersion(80, &v), 0);
  EXPECT_EQ(v, 81);
  v = 0;
  EXPECT_EQ(ZakCheckVersion(81, &v), 1);
  EXPECT_EQ(v, 81);
  EXPECT_EQ(ZakCheckVersion(81, nullptr), 1);
}

TEST(LibInfo, StoreShortBigEndian) {
  unsigned char area[3] = {0, 0, 0x77};
  Astore_short_be(area, 0x1234);
  EXPECT_EQ(area[0], 0x12);
  EXPECT_EQ(area[1], 0x34);
  EXPECT_EQ(area[2], 0x77);
  Astore_short_be(area, -2);
  EXPECT_EQ(area[0], 0xFF);
  EXPECT_EQ(area[1], 0xFE);
}

}  // namespace
