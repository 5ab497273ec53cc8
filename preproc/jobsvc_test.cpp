// The job service driven the way its parent drives it: a child zaksql on
// two pipes, jobs written one byte at a time, 4-byte answers read back.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class JobService : public ::testing::Test {
protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zaksqljobXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    int jobs[2], answers[2];
    ASSERT_EQ(pipe(jobs), 0);
    ASSERT_EQ(pipe(answers), 0);
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      close(jobs[1]);
      close(answers[0]);
      int devnull = open("/dev/null", O_WRONLY);
      dup2(devnull, 2);
      std::string r = std::to_string(answers[1]), j = std::to_string(jobs[0]);
      execl(ZAKSQL_PROGRAM, "zaksql", "--wait-for-parent", r.c_str(), j.c_str(),
            static_cast<char *>(nullptr));
      _exit(127);
    }
    close(jobs[0]);
    close(answers[1]);
    job_fd_ = jobs[1];
    answer_fd_ = answers[0];
  }
  void TearDown() override {
    if (job_fd_ >= 0) close(job_fd_);
    if (answer_fd_ >= 0) close(answer_fd_);
    if (pid_ > 0 && !reaped_) waitpid(pid_, nullptr, 0);
    std::string cmd = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }

  // Writes a job's header and body one byte at a time.
  void send(int code, const std::string &body, uint32_t length) {
    std::string bytes(1, static_cast<char>(code));
    bytes.append(reinterpret_cast<const char *>(&length), 4);
    bytes += body;
    for (char c : bytes) ASSERT_EQ(write(job_fd_, &c, 1), 1);
  }
  void send(int code, const std::string &body) {
    send(code, body, static_cast<uint32_t>(body.size()));
  }
  // The answer word, or 999 when the service closed the pipe instead.
  int32_t answer() {
    unsigned char b[4];
    std::size_t have = 0;
    while (have < 4) {
      ssize_t n = read(answer_fd_, b + have, 4 - have);
      if (n <= 0) return 999;
      have += static_cast<std::size_t>(n);
    }
    int32_t v;
    std::memcpy(&v, b, 4);
    return v;
  }
  int exit_status() {
    int st = 0;
    waitpid(pid_, &st, 0);
    reaped_ = true;
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
  std::string path(const char *name) { return dir_ + "/" + name; }
  static std::string texts(std::initializer_list<std::string> list) {
    std::string r;
    for (const auto &t : list) r += t + std::string(1, '\0');
    return r;
  }
  static std::string slurp(const std::string &p) {
    std::ifstream f(p);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  void write_file(const char *name, const std::string &text) {
    std::ofstream(path(name)) << text;
  }

  std::string dir_;
  pid_t pid_ = -1;
  bool reaped_ = false;
  int job_fd_ = -1, answer_fd_ = -1;
};

TEST_F(JobService, OptionsPrecompileFinish) {
  // A precompile job before any options job works.
  write_file("a.sqb", "       IDENTIFICATION DIVISION.\n");
  send(1, texts({path("a.sqb"), path("a.cob"), path("a.err"), "0", "0"}));
  EXPECT_EQ(answer(), 0);
  EXPECT_EQ(slurp(path("a.cob")), "       IDENTIFICATION DIVISION.\n");

  send(0, texts({"zaksql", "-Pn", ""}));
  EXPECT_EQ(answer(), 0);
  // A missing source or an output that cannot be made: 23.
  send(1, texts({path("missing.sqb"), path("m.cob"), path("m.err"), "0", "0"}));
  EXPECT_EQ(answer(), 23);
  send(1, texts({path("a.sqb"), path("nodir/x.cob"), path("x.err"), "0", "0"}));
  EXPECT_EQ(answer(), 23);
  send(1, texts({"", path("e.cob"), path("e.err"), "0", "0"}));
  EXPECT_EQ(answer(), 23);
  // An unknown code repeats the answer before it.
  send(7, "");
  EXPECT_EQ(answer(), 23);

  send(2, "ignored");
  EXPECT_EQ(answer(), 0);
  EXPECT_EQ(answer(), 999); // the result descriptor is closed
  EXPECT_EQ(exit_status(), 0);
}

// Each precompile job scans afresh: line numbers start at 1 and the job's
// preset format holds for every source, not only the first.
TEST_F(JobService, EverySourceStartsAfresh) {
  std::string longline(512, 'B');
  write_file("a.sqb", "DATA DIVISION.\nMOVE 1 TO A.\n" + longline + "\n");
  write_file("b.sqb", "DATA DIVISION.\n" + longline + "\n");
  // Looks ANSI (column 8), but the preset says terminal: a long line is
  // then refused without ending the process.
  write_file("c.sqb", "       DATA DIVISION.\n" + longline + "\n");
  send(0, texts({"zaksql", ""}));
  EXPECT_EQ(answer(), 0);
  send(1, texts({path("a.sqb"), path("a.cob"), path("a.err"), "0", "0"}));
  EXPECT_EQ(answer(), 2);
  EXPECT_EQ(slurp(path("a.err")).rfind(path("a.sqb") + ", line 3: Input source line is too long", 0),
            0u);
  send(1, texts({path("b.sqb"), path("b.cob"), path("b.err"), "0", "0"}));
  EXPECT_EQ(answer(), 2);
  EXPECT_EQ(slurp(path("b.err")).rfind(path("b.sqb") + ", line 2: ", 0), 0u) << slurp(path("b.err"));
  EXPECT_EQ(slurp(path("b.cob")), "DATA DIVISION.\n\n");
  send(1, texts({path("c.sqb"), path("c.cob"), path("c.err"), "1", "2"}));
  EXPECT_EQ(answer(), 2);
  EXPECT_EQ(slurp(path("c.err")).rfind(path("c.sqb") + ", line 2: ", 0), 0u) << slurp(path("c.err"));
  // -Pn drops the file and line prefix.
  send(0, texts({"zaksql", "-Pn", ""}));
  EXPECT_EQ(answer(), 0);
  send(1, texts({path("b.sqb"), path("b.cob"), path("b.err"), "0", "0"}));
  EXPECT_EQ(answer(), 2);
  EXPECT_EQ(slurp(path("b.err")).rfind("Input source line is too long", 0), 0u);
  send(2, "");
  EXPECT_EQ(answer(), 0);
  EXPECT_EQ(exit_status(), 0);
}

// Two programs with the same cursor and host-variable names, one job each:
// every job's output and messages are those of a command-line run.
TEST_F(JobService, TranslationStartsAfresh) {
  const std::string program =
      "       IDENTIFICATION DIVISION.\n"
      "       DATA DIVISION.\n"
      "       WORKING-STORAGE SECTION.\n"
      "           EXEC SQL BEGIN DECLARE SECTION END-EXEC.\n"
      "       01  A PIC X(4).\n"
      "           EXEC SQL END DECLARE SECTION END-EXEC.\n"
      "       PROCEDURE DIVISION.\n"
      "           EXEC SQL WHENEVER SQLERROR GO TO BAD END-EXEC.\n"
      "           EXEC SQL DECLARE C1 CURSOR FOR SELECT A FROM T END-EXEC.\n"
      "           EXEC SQL OPEN C1 END-EXEC.\n"
      "           EXEC SQL DELETE FROM T WHERE A = :A END-EXEC.\n";
  write_file("a.sqb", program);
  write_file("b.sqb", program);
  std::string cmd = std::string("'") + ZAKSQL_PROGRAM + "' -Po '" + path("cli.cob") + "' '" +
                    path("a.sqb") + "' 2>'" + path("cli.err") + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  send(0, texts({"zaksql", ""}));
  EXPECT_EQ(answer(), 0);
  for (const char *name : {"a", "b"}) {
    SCOPED_TRACE(name);
    std::string base = path(name);
    send(1, texts({base + ".sqb", base + ".cob", base + ".err", "0", "0"}));
    EXPECT_EQ(answer(), 0);
    EXPECT_EQ(slurp(base + ".cob"), slurp(path("cli.cob")));
    EXPECT_EQ(slurp(base + ".err"), "");
  }
  send(2, "");
  EXPECT_EQ(answer(), 0);
  EXPECT_EQ(exit_status(), 0);
}

// An options job whose connect fails is answered -1; the check stays on,
// so every statement tested later reports that it could not be.
TEST_F(JobService, FailedConnectLeavesTheCheckOn) {
  write_file("a.sqb", "       DATA DIVISION.\n       PROCEDURE DIVISION.\n"
                      "           EXEC SQL DELETE FROM T END-EXEC.\n");
  send(0, texts({"zaksql", "-Pd", "zaksql-no-such-source", ""}));
  EXPECT_EQ(answer(), -1);
  send(1, texts({path("a.sqb"), path("a.cob"), path("a.err"), "0", "0"}));
  EXPECT_EQ(answer(), 2);
  EXPECT_NE(slurp(path("a.err")).find("line 3: [ZakSQL] Could not test statement because not connected"),
            std::string::npos)
      << slurp(path("a.err"));
  EXPECT_NE(slurp(path("a.cob")).find("SQL$PREPARE"), std::string::npos);
  send(2, "");
  EXPECT_EQ(answer(), 0);
}

// Bodies the argument table cannot take are answered -1 and change nothing.
TEST_F(JobService, MalformedOptionBodies) {
  send(0, std::string("zaksql\0-x", 9)); // the last text has no NUL
  EXPECT_EQ(answer(), -1);
  std::string many = texts({"zaksql"});
  for (int i = 0; i < 100; ++i) many += texts({"-x"});
  send(0, many); // 101 texts
  EXPECT_EQ(answer(), -1);
  send(1, texts({"only", "four", "texts", "0"}));
  EXPECT_EQ(answer(), -1);
  send(0, ""); // an empty body: only the set-up
  EXPECT_EQ(answer(), 0);
  // An unknown flag stops the set-up: -1, and the service goes on.
  send(0, texts({"zaksql", "-x", ""}));
  EXPECT_EQ(answer(), -1);
  send(0, texts({"zaksql", ""}));
  EXPECT_EQ(answer(), 0);
  send(2, "");
  EXPECT_EQ(answer(), 0);
  EXPECT_EQ(exit_status(), 0);
}

TEST_F(JobService, UsageErrorEndsTheProcess) {
  send(0, texts({"zaksql", "-Pk", "ORACLE", ""}));
  EXPECT_EQ(answer(), 999);
  EXPECT_EQ(exit_status(), 2);
}

TEST_F(JobService, OverlongHeaderEndsTheProcess) {
  send(1, "", 65536);
  EXPECT_EQ(answer(), 999);
  EXPECT_EQ(exit_status(), 2);
}

TEST_F(JobService, EndOfInputEndsTheProcess) {
  send(0, "zak", 10); // the body is cut short
  close(job_fd_);
  job_fd_ = -1;
  EXPECT_EQ(answer(), 999);
  EXPECT_EQ(exit_status(), 2);
}

} // namespace
