// The client's command line, the include scan's words and the copy-file
// search.
#include "plindor/client.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

namespace plindor {
namespace {

struct Argv {
  explicit Argv(std::vector<std::string> words) : words_(std::move(words)) {
    for (std::string &w : words_) ptrs_.push_back(w.data());
    ptrs_.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(words_.size()); }
  char **argv() { return ptrs_.data(); }
  std::vector<std::string> words_;
  std::vector<char *> ptrs_;
};

class ClientCommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/plindorclXXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    dir_ = templ;
    source_ = dir_ + "/x.sqb";
    std::ofstream(source_) << "       MOVE A TO B.\n";
  }
  void TearDown() override {
    std::string cmd = "rm -rf " + dir_;
    ASSERT_EQ(system(cmd.c_str()), 0);
  }
  std::string dir_, source_;
};

TEST_F(ClientCommandLine, StatusesAndMessages) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char *message;  // on the error output; null: none expected
  };
  const std::string s = "SRC";  // replaced by the fixture's source
  const Case kCases[] = {
      {{"plindor"}, 2, "Client usage:"},
      {{"plindor", "-server", "h", "-alias", "SQL", "-Sf", s}, -1, nullptr},
      {{"plindor", "-server", "h", "-alias", "SQL", "-P", "X"}, 2, "Error: Unknown -P flag\n"},
      {{"plindor", "-server", "h", "-alias", "SQL", "-PX", "X"}, 2, "Error: Unknown -P flag\n"},
      {{"plindor", "-server", "h", "-alias", "SQL", "-PE"}, 2, "Error: No preprocessor error file given\n"},
      {{"plindor", "-server", "h", "-alias"}, 2, "Error: No alias given\n"},
      {{"plindor", "-server"}, 2, "Error: No server given for -server\n"},
      {{"plindor", "-cc"}, 2, "Error: No compiler given\n"},
      {{"plindor", "-include", "-Sf", s}, 2, "Error: No search patterns given\n"},
      {{"plindor", "-q"}, 2, "Error: Unknown argument\n"},
      {{"plindor", "-alias", "SQL", "-Sf", s}, 2, "\nError: No server given\n"},
      {{"plindor", "-server", "h", "-Sf", s}, 2, "\nError: No alias given\n"},
      {{"plindor", "-server", "h", "-alias", "SQL"}, 2, "\nError: No source file given\n"},
      {{"plindor", "-server", "h", "-alias", "SQL", "-Sf", "/no/such.sqb"}, 2, "Error: Source file not found: /no/such.sqb\n"},
      {{"plindor", "-server", "h", "-alias", "SQL", "-Sf"}, 2, "Error: No source file given for -Sf\n"},
      {{"plindor", "-v"}, 0, nullptr},
  };
  for (const Case &c : kCases) {
    std::vector<std::string> words = c.args;
    for (std::string &w : words)
      if (w == s) w = source_;
    SCOPED_TRACE(words.size() > 1 ? words[1] : "(none)");
    Argv a(words);
    ClientOptions o;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    const int status = parse_client_options(a.argc(), a.argv(), &o);
    const std::string err = testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, c.status);
    if (c.message) {
      EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
  }
}

TEST_F(ClientCommandLine, OptionsFillTheJob) {
  Argv a({"plindor", "-s", "host:7800", "-al", "SQL", "-k", "-PEO", "err/e.txt", "dir/o.cbl", "-PA", "raw", "-e",
          "x/ce.err", "-COPY", "-Sp", "/a;/b,/c", "-Sf", source_});
  ClientOptions o;
  testing::internal::CaptureStdout();
  ASSERT_EQ(parse_client_options(a.argc(), a.argv(), &o), -1);
  EXPECT_NE(testing::internal::GetCapturedStdout().find(" \nPlindor processing for alias 'SQL'\n"), std::string::npos);
  EXPECT_EQ(o.server, "host");
  EXPECT_EQ(o.port, 7800);
  EXPECT_EQ(o.alias, "SQL");
  EXPECT_TRUE(o.copy_mode);
  const std::vector<std::string> args = {"-k", "-PEO", "e.txt", "-PO", "o.cbl", "raw", "-e", "ce.err"};
  EXPECT_EQ(o.args, args);
  EXPECT_EQ(o.output_copy, "dir/o.cbl");
  const std::vector<std::string> path = {"/a", "/b", "/c"};
  EXPECT_EQ(o.copy_path, path);
  EXPECT_EQ(o.files, std::vector<std::string>{source_});
}

TEST_F(ClientCommandLine, IncludeScanFindsCopyFilesAlongThePath) {
  const std::string copy = dir_ + "/copy";
  ASSERT_EQ(mkdir(copy.c_str(), 0700), 0);
  std::ofstream(copy + "/CUSTREC.") << "01 C.\n";
  std::ofstream(copy + "/SQLCA") << "01 S.\n";
  std::ofstream(dir_ + "/src.cbl") << "000100 COPY CUSTREC.\n"
                                   << "      * COPY COMMENTED.\n"
                                   << "       COPY 'MISSING'.\n"
                                   << "       exec sql include SQLCA end-exec.\n"
                                   << "       EXEC EXEC SQL INCLUDE SQLCA END-EXEC.\n";
  const std::vector<std::string> words = source_words(dir_ + "/src.cbl");
  const std::vector<std::string> expected_words = {"COPY", "CUSTREC.", "COPY", "MISSING", ".", "exec", "sql", "include",
                                                   "SQLCA", "end-exec.", "EXEC", "EXEC", "SQL", "INCLUDE",
                                                   "SQLCA", "END-EXEC."};
  EXPECT_EQ(words, expected_words);
  // "MISSING" names no file: nothing is added for it.
  EXPECT_EQ(included_files(words, {"COPY"}, {copy}), std::vector<std::string>{copy + "/CUSTREC."});
  // Patterns match in any case; "EXEC EXEC SQL": the second EXEC fails the
  // match and starts a new one.
  const std::vector<std::string> three = included_files(words, {"EXEC", "SQL", "INCLUDE"}, {dir_ + "/none", copy + "/"});
  const std::vector<std::string> expected_three = {copy + "/SQLCA", copy + "/SQLCA"};
  EXPECT_EQ(three, expected_three);
}

}  // namespace
}  // namespace plindor
