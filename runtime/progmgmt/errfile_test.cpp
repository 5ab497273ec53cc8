// Tests of the error file: the choice at start-up, plain, appended, gzip and
// standard-error forms, renaming and removing it after the program changed
// directory, and the IDE copy of each text.
#include "runtime/progmgmt/errfile.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "cobexec/osrt.h"
#include "kelmo/ags.h"
#include "cobexec/xconfig.h"
#include "kelmo/config.h"
#include "kelmo/fileops.h"
#include "kelmo/statusw.h"
#include "kelmo/lstream.h"
#include "runtime/internal/neighbours.h"
#include "runtime/internal/options.h"
#include "runtime/internal/rtvars.h"
#include "runtime/internal/testing.h"

namespace {

using cobexec::testing::CapturedErrors;
using cobexec::testing::CommandLine;
using cobexec::testing::read_file;
using cobexec::testing::TempDir;
using cobexec::testing::write_file;

bool exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

// Stands for what "%p" becomes in a formatted name. It matches only when the name was formatted in
// this same process, since a child has another id.
std::string pid_text() { return std::to_string(getpid()); }

// The parser and the open leave process-wide state behind (the error-file
// choice, the gzip flag, standard error reopened onto the file, the working
// directory inside a scratch directory that is gone afterwards): each test
// starts from the state before it and puts it back, so that the tests pass
// in any order within one process.
class ErrorFile : public ::testing::Test {
 protected:
  // The duplicate of descriptor 2 keeps the real standard error reachable even after a "-ee" test
  // has reopened stderr onto its file. The reset then gives the test a null stream, a text count
  // of 0 and an unknown terminal flag.
  void SetUp() override {
    saved_config_ = Xconfig;
    saved_options_ = Aoptions;
    saved_debugger_ = dbginfo;
    saved_stderr_ = dup(STDERR_FILENO);
    saved_cwd_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    cobexec::testing::reset_error_file();
  }
  // The steps depend on their order. stderr is flushed while descriptor 2 still leads to the
  // test's file; after the dup2 the pending text would land in the real standard error.
  void TearDown() override {
    fflush(stderr);
    if (saved_stderr_ >= 0) {
      dup2(saved_stderr_, STDERR_FILENO);
      close(saved_stderr_);
    }
    cobexec::testing::reset_error_file();
    if (saved_cwd_ >= 0) {
      // Goes back through the descriptor opened in SetUp, which needs no path and works although
      // the current directory may already be removed.
      EXPECT_EQ(fchdir(saved_cwd_), 0);
      close(saved_cwd_);
    }
    // ArenameErrorFile points Xconfig.error_file at AerrorFileName, a block that the next Aeopen
    // frees. Putting the old record back keeps that pointer out of later tests.
    Xconfig = saved_config_;
    Aoptions = saved_options_;
    dbginfo = saved_debugger_;
  }

 private:
  XconfigRecord saved_config_;
  decltype(Aoptions) saved_options_;
  DebuggerState saved_debugger_;
  // -1 means nothing was saved, and TearDown then skips the restore.
  int saved_stderr_ = -1;
  int saved_cwd_ = -1;
};

TEST_F(ErrorFile, TextsGoToTheOpenedFile) {
  TempDir dir;
  const std::string name = dir.file("err.log");
  ASSERT_EQ(eopen(name.c_str(), 0), 1);
  // An arbitrary value: runtime_eprintf saves errno before it sends or writes the text and puts it
  // back last.
  errno = 42;
  runtime_eprintf("first\n");
  EXPECT_EQ(errno, 42); // kept across the call
  runtime_eprintf("second\n");
  os_fflush(Aerror_stream());
  EXPECT_EQ(read_file(name), "first\nsecond\n");
  // The count goes up by one for each call with a text, not by bytes or lines. ecleanup relies on
  // it to tell whether the file is empty.
  EXPECT_EQ(Aeprintf_count, 2);
}

TEST_F(ErrorFile, CommandLineChoices) {
  // Each row runs one start-up. With "old\n" in a.log, "-e" opens with mode "w" and leaves
  // "text\n", while "+e" opens with "a" and leaves "old\ntext\n".
  struct Case {
    const char *options; // "%d" stands for the scratch directory
    const char *existing; // content of a.log before the run, or null
    const char *a_log;    // content of a.log afterwards
    bool b_log;           // b.log exists afterwards
  };
  // "+e" appends; of two "-e" the first wins.
  const Case kCases[] = {
      {"-e %d/a.log", "old\n", "text\n", false},
      {"+e %d/a.log", "old\n", "old\ntext\n", false},
      {"-e %d/a.log -e %d/b.log", nullptr, "text\n", false},
      {"+e %d/a.log +e %d/b.log", nullptr, "text\n", false},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.options);
    TempDir dir;
    std::string options = c.options;
    // Repeats until no "%d" is left, so that both names in a row are filled in; the scratch path
    // must not contain "%d" itself.
    for (size_t at; (at = options.find("%d")) != std::string::npos;) options.replace(at, 2, dir.path());
    if (c.existing) write_file(dir.file("a.log"), c.existing);
    // The lambda's result names the step that failed: 1 for the open, 2 for the flush. It flushes
    // before returning because the file is read outside it.
    EXPECT_EQ(cobexec::testing::in_child([&] {
                CommandLine line(options + " prog");
                line.parse();
                if (!Aopen_error_file("prog")) return 1;
                runtime_eprintf("text\n");
                return os_fflush(Aerror_stream()) == 0 ? 0 : 2;
              }),
              0);
    EXPECT_EQ(read_file(dir.file("a.log")), c.a_log);
    // Opening b.log would create it, so its absence shows that the second option opened nothing.
    EXPECT_EQ(exists(dir.file("b.log")), c.b_log);
  }
}

TEST_F(ErrorFile, CompressedFileStartsWithTheGzipMagic) {
  TempDir dir;
  const std::string name = dir.file("err.gz");
  // "-g" adds "z" to the mode, so eopen asks the file layer for "wz".
  CommandLine line("-g -e " + name + " prog");
  line.parse();
  ASSERT_EQ(Aopen_error_file("prog"), 1);
  runtime_eprintf("compressed text\n");
  ASSERT_EQ(os_fclose(Aerror_stream()), 0);
  const std::string bytes = read_file(name);
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0x1F);
  EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0x8B);
  FILE *p = popen(("gzip -dc '" + name + "' 2>/dev/null").c_str(), "r");
  ASSERT_NE(p, nullptr);
  char out[64] = {};
  const size_t n = fread(out, 1, sizeof out - 1, p);
  pclose(p);
  // No output, for instance where gzip is not installed, skips the comparison; the two magic bytes
  // are then the whole check.
  if (n) {
    EXPECT_STREQ(out, "compressed text\n");
  }
}

TEST_F(ErrorFile, ReplacingStandardError) {
  TempDir dir;
  const std::string name = dir.file("err.log");
  CommandLine line("-ee " + name + " prog");
  EXPECT_EQ(line.parse(), 2);
  ASSERT_EQ(Aopen_error_file("prog"), 1);
  fputs("through stderr\n", stderr);
  // Puts the first text into the file before the second is written, so the expected order does not
  // depend on how the two writers buffer.
  fflush(stderr);
  runtime_eprintf("through the error output\n");
  os_fflush(Aerror_stream());
  EXPECT_EQ(read_file(name), "through stderr\nthrough the error output\n");
}

TEST_F(ErrorFile, EmptyFileIsRemovedInItsDirectoryAfterChdir) {
  struct Case {
    bool remove_on;
    bool written;
    bool remains;
  };
  // ecleanup removes the file only with the setting on and no text counted. Row 1 meets both; in
  // row 2 one text makes the count 1; in row 3 the setting is off.
  const Case kCases[] = {{true, false, false}, {true, true, true}, {false, false, true}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::to_string(c.remove_on) + std::to_string(c.written));
    TempDir dir;
    TempDir elsewhere;
    EXPECT_EQ(cobexec::testing::in_child([&] {
                Adefine_runtime_variables();
                ACSetValueBool("A_REMOVE_EMPTY_ERROR_FILE", 0, c.remove_on);
                if (chdir(dir.path().c_str()) != 0) return 1;
                if (!eopen("err.log", 0)) return 2;
                if (c.written) runtime_eprintf("an error\n");
                if (chdir(elsewhere.path().c_str()) != 0) return 3; // the program moved on
                // A decoy of the same name in the new working directory. Were the relative name
                // resolved there and not in the directory kept by eopen, the decoy would vanish
                // and the lambda would return 4.
                write_file("err.log", "not the error file");
                ecleanup();
                return read_file("err.log") == "not the error file" ? 0 : 4;
              }),
              0);
    EXPECT_EQ(exists(dir.file("err.log")), c.remains);
  }
}

TEST_F(ErrorFile, RenameWorksAfterChdir) {
  TempDir dir;
  TempDir elsewhere;
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  ASSERT_EQ(eopen("err.log", 0), 1);
  // The target already exists: erename unlinks it first, so its old content must be gone at the
  // end.
  write_file(dir.file("new.log"), "replaced");
  ASSERT_EQ(chdir(elsewhere.path().c_str()), 0);
  erename("new.log");
  EXPECT_FALSE(exists(dir.file("err.log")));
  EXPECT_TRUE(exists(dir.file("new.log")));
  // erename does not reopen anything. The open stream follows the file to its new name, so this
  // text must appear in new.log.
  runtime_eprintf("after rename\n");
  os_fflush(Aerror_stream());
  EXPECT_EQ(read_file(dir.file("new.log")), "after rename\n");
  EXPECT_FALSE(exists(elsewhere.file("new.log")));
}

TEST_F(ErrorFile, RenameErrorFileFormatsAndReopensForAppending) {
  TempDir dir;
  TempDir elsewhere;
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  ASSERT_EQ(Aeopen("err.log", 0), 1);
  runtime_eprintf("before\n");
  ASSERT_EQ(chdir(elsewhere.path().c_str()), 0);
  // The name is formatted first, so process 1234 would get "moved.1234". The file is renamed in
  // its opening directory and reopened there by full path for appending, which is why "before\n"
  // survives.
  ASSERT_EQ(ArenameErrorFile("moved.%p"), 1);
  const std::string moved = "moved." + pid_text();
  // The recorded name stays the formatted relative one; the directory is joined on only for the
  // reopen.
  EXPECT_STREQ(AerrorFileName, moved.c_str());
  EXPECT_STREQ(Xconfig.error_file, moved.c_str());
  EXPECT_TRUE(Xconfig.error_file_given);
  runtime_eprintf("after\n");
  os_fflush(Aerror_stream());
  EXPECT_EQ(read_file(dir.file(moved)), "before\nafter\n");
  EXPECT_FALSE(exists(dir.file("err.log")));
}

TEST_F(ErrorFile, OpenFormatsTheName) {
  TempDir dir;
  ASSERT_EQ(Aeopen((dir.path() + "/run.%p.log").c_str(), 0), 1);
  const std::string expected = dir.file("run." + pid_text() + ".log");
  EXPECT_STREQ(AerrorFileName, expected.c_str());
  EXPECT_TRUE(exists(expected));
}

TEST_F(ErrorFile, OpenFailures) {
  TempDir dir;
  {
    CapturedErrors errors;
    const std::string missing = dir.file("missing/err.log");
    EXPECT_EQ(eopen(missing.c_str(), 0), 0);
    EXPECT_EQ(errors.str(), missing + ": No such file or directory\n");
  }
  CapturedErrors errors;
  // With PATH_MAX at 4096 the name buffer holds 4095 bytes and the terminator, so this name is one
  // byte too long and is refused before any open.
  EXPECT_EQ(eopen(std::string(PATH_MAX, 'e').c_str(), 0), 0);
  EXPECT_NE(errors.str().find("Error file name of 4096 bytes is longer than 4095"), std::string::npos);
  // Without a name the stream stays the standard error stream.
  EXPECT_EQ(eopen(nullptr, 0), 1);
  EXPECT_TRUE(os_is_stderr(Aerror_stream()));
}

TEST_F(ErrorFile, RemoteOpenFailureShowsTheFileLayerText) {
  FileOps *ops = GetFileOpsPtr();
  ops->is_remote = [](const char *name) { return strncmp(name, "remote:", 7) == 0 ? 1 : 0; };
  ops->fopen = [](const char *, const char *, int) -> void * {
    *Astdlib_f_errno() = 19;
    // Static because eopen reads the text through the stored pointer after this function has
    // returned.
    static char text[] = "host refused the file";
    *Astdlib_f_errmsg() = text;
    // Differs from the layer's text on purpose: class 19 must make eopen print that text to
    // standard output and not the system's message for errno.
    errno = EACCES;
    return nullptr;
  };
  ops->flags |= FILEOPS_REMOTE_INSTALLED;
  testing::internal::CaptureStdout();
  EXPECT_EQ(eopen("remote:/logs/err.log", 0), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "remote:/logs/err.log: host refused the file\n");
  // A remote name is not opened at start-up: it waits for the file systems.
  CommandLine line("-e remote:/logs/err.log prog");
  line.parse();
  EXPECT_EQ(Aopen_error_file("prog"), 1);
  EXPECT_TRUE(os_is_stderr(Aerror_stream()));
  // The fixture does not save the file operations table, so the test takes its own hooks out
  // again.
  ops->flags &= ~FILEOPS_REMOTE_INSTALLED;
  ops->is_remote = nullptr;
  ops->fopen = nullptr;
}

// A server name that only the settings make remote (own host name with
// USE_LOCAL_SERVER): start-up opens nothing for it, and the open once the
// configuration is read goes to the server.
bool g_configured = false;
// The hooks capture nothing, so what they share with the test lives at namespace scope.
std::string g_remote_open;

TEST_F(ErrorFile, NameOnAServerWaitsForTheConfiguration) {
  FileOps *ops = GetFileOpsPtr();
  g_configured = false;
  g_remote_open.clear();
  // Says no until g_configured is set. Until then only the form of the name, "@", a host and a
  // colon, makes start-up put the open off.
  ops->is_remote = [](const char *name) { return g_configured && name[0] == '@' ? 1 : 0; };
  ops->fopen = [](const char *name, const char *, int) -> void * {
    g_remote_open = name;
    *Astdlib_f_errno() = 19;
    static char text[] = "no such server";
    *Astdlib_f_errmsg() = text;
    errno = EACCES;
    return nullptr;
  };
  ops->flags |= FILEOPS_REMOTE_INSTALLED;
  CommandLine line("-e @myhost:/logs/err.log prog");
  line.parse();
  EXPECT_EQ(Aopen_error_file("prog"), 1);
  EXPECT_TRUE(os_is_stderr(Aerror_stream()));
  EXPECT_EQ(g_remote_open, "");  // nothing opened, here or there
  g_configured = true;  // the settings make it remote
  testing::internal::CaptureStdout();
  // The name is remote by now, so the failed open is returned as 0, without the stop or the
  // fallback that a local name would get.
  EXPECT_EQ(Aopen_deferred_error_file("prog"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "@myhost:/logs/err.log: no such server\n");
  EXPECT_EQ(g_remote_open, "@myhost:/logs/err.log");
  // Only once.
  g_remote_open.clear();
  // The first call cleared the deferred mark, so this one reports success without opening.
  EXPECT_EQ(Aopen_deferred_error_file("prog"), 1);
  EXPECT_EQ(g_remote_open, "");
  ops->flags &= ~FILEOPS_REMOTE_INSTALLED;
  ops->is_remote = nullptr;
  ops->fopen = nullptr;
}

TEST_F(ErrorFile, UnusableFileStopsTheRun) {
  // Plain, appended and standard-error forms alike.
  for (const char *option : {"-e", "+e", "-ee"}) {
    SCOPED_TRACE(option);
    // The stop with 255 ends only the death test's child. With "-ee" the trial open fails before
    // stderr is reopened, so both lines still reach standard error.
    EXPECT_EXIT(
        {
          CommandLine line(std::string(option) + " /nonexistent-dir/err.log prog");
          line.parse();
          Aopen_error_file("prog");
        },
        testing::ExitedWithCode(255),
        "/nonexistent-dir/err.log: No such file or directory\n"
        "Invalid error output file specifications\n");
  }
}

TEST_F(ErrorFile, DisplayHostFallsBackToTheProgramName) {
  TempDir dir;
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  Aoptions.thin_socket = Asocket_from_descriptor(fds[0]);
  CommandLine line("-e /nonexistent-dir/err.log prog");
  line.parse();
  // A display host socket turns the stop into a fallback: ".cob" is a dot and three letters, so it
  // gives way to ".err". The message is written after that open and so lands in payroll.err.
  ASSERT_EQ(Aopen_error_file(dir.file("payroll.cob").c_str()), 1);
  os_fflush(Aerror_stream());
  EXPECT_EQ(read_file(dir.file("payroll.err")), "Invalid error output file specifications\n");
  Asocket_free(Aoptions.thin_socket);  // the fixture puts the options back
  close(fds[1]);
}

TEST_F(ErrorFile, ApplicationHostDefaultName) {
  TempDir dir;
  // The default name, "cobexec.%p.log", is relative, so the file is created in the scratch
  // directory.
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  Aoptions.app_host = 1;
  ASSERT_EQ(Aopen_error_file("prog"), 1);
  EXPECT_TRUE(exists(dir.file("cobexec." + pid_text() + ".log")));
}

TEST_F(ErrorFile, TextsAreCopiedToTheIdeLink) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  // Lets the read return -1 at once in the rows where nothing is sent, instead of waiting forever.
  fcntl(fds[1], F_SETFL, O_NONBLOCK);
  ASSERT_EQ(AGS_startup(), 1);
  const AHandle link = AGS_create_from_socket(fds[0], nullptr);
  ASSERT_NE(link, 0u);
  dbginfo.ide_socket = static_cast<uint32_t>(link);
  TempDir dir;
  ASSERT_EQ(eopen(dir.file("err.log").c_str(), 0), 1);
  struct Case {
    unsigned flags;
    bool sent;
  };
  // Bit 2 asks for the copy; bit 0 (the debugger re-entering) holds it back.
  const Case kCases[] = {{4, true}, {5, false}, {0, false}, {6, true}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.flags);
    dbginfo.link_flags = c.flags;
    runtime_eprintf("oops");
    char buffer[64];
    const ssize_t n = read(fds[1], buffer, sizeof buffer);
    if (c.sent) {
      // Six header bytes and four of text. The length of "oops" is stored high byte first, as 0
      // and 4.
      ASSERT_EQ(n, 10);
      EXPECT_EQ(std::string(buffer, 10), std::string("N!\0\x06\0\x04oops", 10));
    } else {
      EXPECT_EQ(n, -1);
    }
  }
  // Cleared before the link is closed, so that no later text is sent to a closed handle.
  dbginfo.ide_socket = 0;
  AGS_close_socket(link);
  AGS_shutdown();
  close(fds[1]);
}

}  // namespace
