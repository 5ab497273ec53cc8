// The separate display terminal: the private place of the pipes and its
// checks, the emulator's "-S" argument, and the application's side of the
// pipe protocol against a display runtime played by a child process.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "ui/term/internal/dispterm.h"
#include "zakterm/termbase.h"
#include "zakterm/uivars.h"

namespace {

// The form depends on how many characters follow the last slash. A one-character name is closed
// with a slash before the descriptor, so "/dev/pts/5" with 3 gives "5", "/", "3". A longer one
// gives its last two characters with the number straight after: "12" and 4 make "-S124", and
// "ttyp3" with 7 makes "-Sp37".
TEST(EmulatorArgument, LastTwoCharactersOfTheSlaveAndTheMaster) {
  struct Case {
    const char *slave;
    int master;
    const char *want;
  };
  // "/dev/pts/5" with 3 is the emulator's own example of the form.
  const Case kCases[] = {
      {"/dev/pts/5", 3, "-S5/3"},
      {"/dev/pts/12", 4, "-S124"},
      {"/dev/ttyp3", 7, "-Sp37"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.slave);
    char out[32];
    Wemulator_slave_arg(c.slave, c.master, out, sizeof out);
    EXPECT_STREQ(out, c.want);
  }
}

// The two long texts sit on either side of the limit: a value of exactly kSettingValueMax bytes
// passes and one byte more does not. An empty value passes, but a known name without "=" does not,
// and names are compared with their case, so "lines=24" is refused.
TEST(DisplaySettings, OnlyTheProtocolsNamesWithBoundedValues) {
  const std::string long_value = "ZAKDEBUG_DIR=" + std::string(kSettingValueMax, 'd');
  const std::string too_long = long_value + "d";
  struct Case {
    std::string text;
    bool accepted;
  };
  const Case kCases[] = {
      {"A_TERM=xterm", true},       {"A_TERMCAP=/etc/a_termcap", true},
      {"LINES=24", true},           {"COLUMNS=80", true},
      {"PID=4711", true},           {"ZAKDEBUG_USER=ann", true},
      {"ZAKDEBUG_DIR=", true},      {long_value, true},
      {too_long, false},            {"LD_PRELOAD=/tmp/x.so", false},
      {"PATH=/tmp", false},         {"A_TERM", false},
      {"LINES24", false},           {"lines=24", false},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    EXPECT_EQ(Wsetting_accepted(c.text.data(), c.text.size()), c.accepted);
  }
}

// A scratch directory as the temporary directory of the pipes.
class PipePlace : public ::testing::Test {
 protected:
  // The private directory is named here but not made, because the first test needs it to be
  // missing. mkdtemp writes the final name into its argument, hence the array instead of a string
  // literal.
  void SetUp() override {
    char pattern[] = "/tmp/zt_dispXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    tmp_ = pattern;
    setenv("A_TMPDIR", tmp_.c_str(), 1);
    private_ = tmp_ + "/zakdbg." + std::to_string(geteuid());
  }
  void TearDown() override {
    unsetenv("A_TMPDIR");
    std::string command = "rm -rf '" + tmp_ + "'";
    ASSERT_EQ(system(command.c_str()), 0);
  }
  std::string tmp_, private_;
};

// The last argument decides whether a missing directory is made: with 0 the call fails with ENOENT
// and with 1 it succeeds. The base name is the terminal's name without "/dev/" and without its
// slash, so "/dev/pts/3" becomes "zakpts3".
TEST_F(PipePlace, ThePipesLiveInADirectoryOfTheUsersOwn) {
  char base[160];
  errno = 0;
  EXPECT_EQ(Wdisplay_pipe_base("/dev/pts/3", base, sizeof base, 0), -1);
  EXPECT_EQ(errno, ENOENT);
  ASSERT_EQ(Wdisplay_pipe_base("/dev/pts/3", base, sizeof base, 1), 0);
  EXPECT_EQ(std::string(base), private_ + "/zakpts3");
  struct stat s;
  ASSERT_EQ(lstat(private_.c_str(), &s), 0);
  EXPECT_EQ(s.st_mode & 0777, 0700u);
  // Both runtimes form the same place: the display runtime names its
  // terminal without "/dev/".
  char other[160];
  ASSERT_EQ(Wdisplay_pipe_base("pts/3", other, sizeof other, 0), 0);
  EXPECT_STREQ(other, base);
  // By now the directory exists, so the failure can come from the length of the path alone and not
  // from ENOENT.
  char small[8];
  errno = 0;
  EXPECT_EQ(Wdisplay_pipe_base("/dev/pts/3", small, sizeof small, 0), -1);
  EXPECT_EQ(errno, ENAMETOOLONG);
}

// Each case is tried without and with leave to make the directory: an unsuitable one that is
// already there must give EACCES both times, and is not to be replaced or repaired.
TEST_F(PipePlace, ADirectoryThatIsNotPrivateIsRefused) {
  struct Case {
    const char *what;
    const char *make;  // shell command, %s the private directory's path
  };
  // The link points to a directory with mode 700, so it is refused for being a link and not for
  // its target's mode. The explicit chmod makes the modes independent of the umask.
  const Case kCases[] = {
      {"a link to a directory", "mkdir '%s.real' && chmod 700 '%s.real' && ln -s '%s.real' '%s'"},
      {"open to the group", "mkdir '%s' && chmod 750 '%s'"},
      {"open to everybody", "mkdir '%s' && chmod 1777 '%s'"},
      {"a plain file", "touch '%s'"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    std::string command = c.make;
    // Replaces each "%s" in turn; the loop ends because the inserted path holds no "%s" itself.
    for (size_t at; (at = command.find("%s")) != std::string::npos;) command.replace(at, 2, private_);
    // Clears what the previous case left, including the link's target, before building the next
    // one; otherwise mkdir would fail on the existing name.
    ASSERT_EQ(system(("rm -rf '" + private_ + "' '" + private_ + ".real' && " + command).c_str()), 0);
    char base[160];
    for (int make : {0, 1}) {
      errno = 0;
      EXPECT_EQ(Wdisplay_pipe_base("/dev/pts/3", base, sizeof base, make), -1);
      EXPECT_EQ(errno, EACCES);
    }
  }
}

// Three answers are told apart: 1 for a pipe that may be used, 0 for a path where nothing exists,
// -1 for something else in its place. The link leads to the very pipe that gave 1 and still counts
// as -1, so links are not followed.
TEST_F(PipePlace, OnlyANamedPipeOfTheUserCounts) {
  const std::string fifo = tmp_ + "/fifo", file = tmp_ + "/file", link = tmp_ + "/link";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(system(("touch '" + file + "'").c_str()), 0);
  ASSERT_EQ(symlink(fifo.c_str(), link.c_str()), 0);
  EXPECT_EQ(Wown_fifo(fifo.c_str()), 1);
  EXPECT_EQ(Wown_fifo(file.c_str()), -1);
  EXPECT_EQ(Wown_fifo(link.c_str()), -1);
  EXPECT_EQ(Wown_fifo((tmp_ + "/none").c_str()), 0);
}

// The application's side against a display runtime played by a child: the
// device is a pseudo-terminal whose master the test reads.
class DisplayRuntime : public PipePlace {
 protected:
  // The base class goes first because the pipes' base name is formed under the A_TMPDIR it sets.
  // Making the base here also creates the private directory, which play() and the planted file
  // rely on.
  void SetUp() override {
    PipePlace::SetUp();
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    struct termios raw;
    ASSERT_EQ(tcgetattr(slave_, &raw), 0);
    cfmakeraw(&raw);  // the device's bytes as they were written
    ASSERT_EQ(tcsetattr(slave_, TCSANOW, &raw), 0);
    // A read on an empty master then returns at once instead of hanging the test.
    fcntl(master_, F_SETFL, O_NONBLOCK);
    // ttyname returns a static buffer, so the name is copied. The device setting then points into
    // device_ itself, which must stay unchanged until TearDown clears the pointer.
    device_ = ttyname(slave_);
    *Aui_wb_background_debugging_device() = const_cast<char *>(device_.c_str());
    char base[160];
    ASSERT_EQ(Wdisplay_pipe_base(device_.c_str(), base, sizeof base, 1), 0);
    base_ = base;
    // Shortens the pause between tries from the 1000 that TearDown puts back, so that the test in
    // which nobody waits ends quickly.
    Wdisplay_retry_ms = 10;
    // The settings received go into the environment: the test's own comes
    // back at the end.
    for (int i = 0; i < kVariables; ++i) {
      const char *v = getenv(kNames[i]);
      // The value is copied before unsetenv can invalidate the pointer; an empty optional keeps
      // "not set" apart from "set to nothing".
      saved_[i] = v ? std::optional<std::string>(v) : std::nullopt;
      unsetenv(kNames[i]);
    }
  }
  // The terminal is closed while its pipes still exist, and the base class removes their directory
  // last. The child is not reaped before waitpid, so its process id cannot have passed to another
  // process when the signal is sent.
  void TearDown() override {
    Aterminal_free();
    // No child was started when this is 0, and fork's failure leaves -1; kill would take either
    // number for a group of processes, not for one.
    if (child_ > 0) {
      kill(child_, SIGKILL);  // a display runtime left waiting by a failed test
      waitpid(child_, nullptr, 0);
    }
    Wdisplay_retry_ms = 1000;
    *Aui_wb_background_debugging_device() = nullptr;
    for (int i = 0; i < kVariables; ++i) {
      if (saved_[i]) setenv(kNames[i], saved_[i]->c_str(), 1);
      else unsetenv(kNames[i]);
    }
    close(master_);
    close(slave_);
    PipePlace::TearDown();
  }
  // What the device received so far.
  std::string device_text() {
    // Reads until the device has been quiet for 50 ms. The text gathers in seen_, so a later call
    // returns the earlier output as well.
    char buffer[4096];
    for (;;) {
      struct pollfd p = {master_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) break;
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      seen_.append(buffer, static_cast<size_t>(n));
    }
    return seen_;
  }
  // The child makes the pipes, takes the application's process id and sends
  // the texts (each with its zero byte) and ten zero bytes; then it keeps
  // the pipes open until the application closes them.
  void play(const std::string &texts) {
    // The child reads from "AD" and writes to "DA". Both pipes are made before the fork, so they
    // are in place when the test goes on to Aterminal_new.
    const std::string ad = base_ + "AD", da = base_ + "DA";
    ASSERT_EQ(mkfifo(da.c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(ad.c_str(), 0600), 0);
    child_ = fork();
    ASSERT_GE(child_, 0);
    if (child_ > 0) return;
    // Opening a named pipe blocks until the other end is opened too, so the order of the two opens
    // is part of the protocol: "DA" is opened after the process id has arrived up to its zero
    // byte.
    const int from = open(ad.c_str(), O_RDONLY);
    char b;
    while (read(from, &b, 1) == 1 && b != '\0') {
    }
    const int to = open(da.c_str(), O_WRONLY);
    std::string all = texts + std::string(10, '\0');
    if (write(to, all.data(), all.size()) != static_cast<ssize_t>(all.size())) _exit(1);
    // The read returns 0 once the application has closed its end, which is how the child learns
    // that it may stop.
    while (read(from, &b, 1) > 0) {
    }
    // _exit ends the child without running the exit handlers and buffered output it inherited from
    // the test program.
    _exit(0);
  }
  // Must equal the number of names: a spare entry in kNames would be null and go to getenv.
  static constexpr int kVariables = 8;
  static constexpr const char *kNames[kVariables] = {"A_TERM", "A_TERMCAP", "LINES", "COLUMNS",
                                                     "PID", "ZAKDEBUG_USER", "ZAKDEBUG_DIR", "LD_PRELOAD_TEST"};
  std::optional<std::string> saved_[kVariables];
  int master_ = -1, slave_ = -1;
  pid_t child_ = 0;
  std::string device_, base_, seen_;
};

// The zero byte is added as a counted string, because the literal "\0" would be taken as an empty
// C string and add nothing.
std::string texts(std::initializer_list<std::string> list) {
  std::string all;
  for (const std::string &t : list) all += t + std::string(1, '\0');
  return all;
}

// An ASSERT inside play() leaves just play(), so ASSERT_NO_FATAL_FAILURE is needed to stop the
// test itself. The 4242 is a made-up number: Wdisplay_pid() must give what the text said, not the
// child's real id.
TEST_F(DisplayRuntime, TheSettingsOfTheProtocolReachTheEnvironment) {
  ASSERT_NO_FATAL_FAILURE(play(texts({"A_TERM=tmux", "A_TERMCAP=/x/a_termcap", "LINES=30", "COLUMNS=100",
                                      "PID=4242", "ZAKDEBUG_USER=ann", "ZAKDEBUG_DIR=/home/ann"})));
  ASSERT_EQ(Aterminal_new(nullptr, 2), 1);
  EXPECT_NE(Aterminal_infd, 0);
  EXPECT_NE(Aterminal_outfd, 1);
  EXPECT_STREQ(getenv("A_TERM"), "tmux");
  EXPECT_STREQ(getenv("A_TERMCAP"), "/x/a_termcap");
  EXPECT_STREQ(getenv("LINES"), "30");
  EXPECT_STREQ(getenv("COLUMNS"), "100");
  EXPECT_STREQ(getenv("ZAKDEBUG_USER"), "ann");
  EXPECT_STREQ(getenv("ZAKDEBUG_DIR"), "/home/ann");
  EXPECT_EQ(Wdisplay_pid(), 4242);
  EXPECT_EQ(Aterminal_new(nullptr, 2), 0);  // one at a time
  const std::string said = device_text();
  for (const char *line : {"--> Successfully opened the named pipe\r\n", "--> Wrote PID (",
                           "--> Waiting for display runtime to create and open named pipe\r\n",
                           "--> Got terminal settings from display runtime:\r\n", "--> LINES=30\r\n"})
    EXPECT_NE(said.find(line), std::string::npos) << line;
  // The display runtime is not ours to kill.
  Aterminal_free();
  EXPECT_EQ(Aterminal_infd, 0);
  EXPECT_EQ(Aterminal_outfd, 1);
  EXPECT_EQ(kill(child_, 0), 0);
}

// Refused texts do not use up the limit of 11. A_TERM, LINES and COLUMNS are three accepted texts
// and PID=1 to PID=8 make eleven, so PID=9 is reported as one too many and 8 stays.
// LD_PRELOAD_TEST is refused for its name, ZAKDEBUG_DIR for its 2000-byte value.
TEST_F(DisplayRuntime, OtherTextsAreSkippedAndReported) {
  std::string many;
  ASSERT_NO_FATAL_FAILURE(play(texts({"LD_PRELOAD_TEST=/tmp/evil.so", "A_TERM=tmux",
                                      "ZAKDEBUG_DIR=" + std::string(2000, 'x'), "LINES=30", "COLUMNS=80",
                                      "PID=1", "PID=2", "PID=3", "PID=4", "PID=5", "PID=6", "PID=7", "PID=8",
                                      "PID=9"})));
  ASSERT_EQ(Aterminal_new(nullptr, 2), 1);
  EXPECT_EQ(getenv("LD_PRELOAD_TEST"), nullptr);
  EXPECT_EQ(getenv("ZAKDEBUG_DIR"), nullptr);
  EXPECT_STREQ(getenv("A_TERM"), "tmux");
  EXPECT_EQ(Wdisplay_pid(), 8);  // the 11th accepted text is the last kept
  const std::string said = device_text();
  EXPECT_NE(said.find("--> Skipped a setting from display runtime: LD_PRELOAD_TEST=/tmp/evil.so\r\n"),
            std::string::npos);
  EXPECT_NE(said.find("--> Skipped a setting from display runtime: ZAKDEBUG_DIR=xxx"), std::string::npos);
  EXPECT_NE(said.find("(more than 11): PID=9\r\n"), std::string::npos);
}

// No child is needed, since the ordinary file in place of the "AD" pipe must stop the opening.
// Reading it back shows that it was neither removed nor written to.
TEST_F(DisplayRuntime, APlantedFileIsRefusedAndLeftAlone) {
  const std::string ad = base_ + "AD";
  ASSERT_EQ(system(("echo planted > '" + ad + "'").c_str()), 0);
  EXPECT_EQ(Aterminal_new(nullptr, 2), 0);
  EXPECT_NE(device_text().find("--> Refusing " + ad + ": not a named pipe of this user\r\n"), std::string::npos);
  char text[16] = "";
  FILE *f = fopen(ad.c_str(), "r");
  ASSERT_NE(f, nullptr);
  ASSERT_NE(fgets(text, sizeof text, f), nullptr);
  fclose(f);
  EXPECT_STREQ(text, "planted\n");
  EXPECT_EQ(Aterminal_infd, 0);
}

// Four refusals leave the standard descriptors in place: no pipes, with nothing said on the
// device; no device named; and a kind other than 1 or 2. The last call checks that closing is
// allowed when nothing was opened.
TEST_F(DisplayRuntime, WithoutADisplayRuntimeOrADeviceNothingOpens) {
  // The pipes' directory exists but nobody waits: 11 tries, then 0.
  EXPECT_EQ(Aterminal_new(nullptr, 2), 0);
  EXPECT_EQ(device_text(), "");
  *Aui_wb_background_debugging_device() = nullptr;
  EXPECT_EQ(Aterminal_new(nullptr, 2), 0);
  EXPECT_EQ(Aterminal_new("title", 3), 0);
  EXPECT_EQ(Aterminal_infd, 0);
  EXPECT_EQ(Aterminal_outfd, 1);
  Aterminal_free();  // none open
}

}  // namespace
