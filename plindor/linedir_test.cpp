// The line-directive pass and the comment-line rules, on small files.
#include "plindor/linedir.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace plindor {
namespace {

class LineDirectives : public ::testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/linedirXXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    dir_ = templ;
  }
  void TearDown() override {
    for (const char *f : {"src", "out", "res"}) unlink((dir_ + "/" + f).c_str());
    rmdir(dir_.c_str());
  }
  void write(const char *name, const std::string &text) { std::ofstream(dir_ + "/" + name) << text; }
  std::string read(const char *name) {
    std::ifstream in(dir_ + "/" + name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  int pass(const std::vector<std::string> &words) {
    return line_directive_pass(dir_ + "/src", dir_ + "/out", dir_ + "/res", words);
  }
  std::string dir_;
};

// A source with an EXEC SQL statement on line 10 and a MOVE on line 11.
std::string sql_source() {
  std::string s;
  for (int i = 1; i <= 9; ++i) s += "       LINE-" + std::to_string(i) + ".\n";
  s += "           EXEC SQL SELECT A INTO :B FROM T END-EXEC.\n";
  s += "           MOVE A TO B.\n";
  return s;
}

std::string sql_output_head() {
  std::string s;
  for (int i = 1; i <= 9; ++i) s += "       LINE-" + std::to_string(i) + ".\n";
  return s;
}

const char kComment[] = "      *    EXEC SQL SELECT A INTO :B FROM T END-EXEC.\n";
const char kCalls[] = "           CALL \"SQLRT1\"\n           CALL \"SQLRT2\"\n           CALL \"SQLRT3\"\n";
const char kMove[] = "           MOVE A TO B\n";

TEST_F(LineDirectives, MarksTheRunsOfGeneratedLines) {
  struct Case {
    const char *what;
    std::vector<std::string> words;
    std::string expected_tail;  // after the nine matching lines
  };
  const Case kCases[] = {
      {"the comment holds both words: the run opens at the statement's line",
       {"EXEC", "SQL"},
       std::string("      *(( PREPROC plindor LINE BEGIN 10 ))\n") + kComment + kCalls +
           "      *(( PREPROC plindor LINE END   11 ))\n" + kMove},
      {"words the comment lacks: the run opens at the first CALL with the next line's number",
       {"INCLUDE", "SQLCA"},
       std::string(kComment) + "      *(( PREPROC plindor LINE BEGIN 11 ))\n" + kCalls +
           "      *(( PREPROC plindor LINE END   11 ))\n" + kMove},
      {"only the first two words count", {"EXEC", "SQL", "NEVER"},
       std::string("      *(( PREPROC plindor LINE BEGIN 10 ))\n") + kComment + kCalls +
           "      *(( PREPROC plindor LINE END   11 ))\n" + kMove},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    write("src", sql_source());
    write("out", sql_output_head() + kComment + kCalls + kMove);
    ASSERT_EQ(pass(c.words), 0);
    EXPECT_EQ(read("res"), sql_output_head() + c.expected_tail);
  }
}

TEST_F(LineDirectives, SourceSideIgnoresLeadingBlanksFinalPeriodsAndTheLineEnd) {
  write("src", "  MOVE A TO B.\n");
  write("out", "           MOVE A TO B\n");
  ASSERT_EQ(pass({"EXEC"}), 0);
  EXPECT_EQ(read("res"), "           MOVE A TO B\n");
}

TEST_F(LineDirectives, ADirectiveLineThatMatchesTheSourceOpensARunAtItsLine) {
  write("src", "       A.\n           EXEC SQL X END-EXEC.\n       B.\n");
  write("out", "       A.\n           EXEC SQL X END-EXEC\n           CALL \"X\"\n       B.\n");
  ASSERT_EQ(pass({"EXEC", "SQL"}), 0);
  EXPECT_EQ(read("res"),
            "       A.\n      *(( PREPROC plindor LINE BEGIN 2 ))\n           EXEC SQL X END-EXEC\n"
            "           CALL \"X\"\n      *(( PREPROC plindor LINE END   3 ))\n       B.\n");
}

TEST_F(LineDirectives, PrefixFollowsTheFirstNonBlankOutputLineAndLeadingBlanksAreDropped) {
  struct Case {
    const char *what;
    std::string out;
    std::string expected;
  };
  const Case kCases[] = {
      {"a sequence number first", "\n  \n000100 GEN\n000200 A\n",
       "      *(( PREPROC plindor LINE BEGIN 1 ))\n000100 GEN\n      *(( PREPROC plindor LINE END   1 ))\n000200 A\n"},
      {"a letter in column 1", "\nGEN\nA\n",
       "*(( PREPROC plindor LINE BEGIN 1 ))\nGEN\n*(( PREPROC plindor LINE END   1 ))\nA\n"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    write("src", "A\n");
    write("out", c.out);
    ASSERT_EQ(pass({"EXEC"}), 0);
    EXPECT_EQ(read("res"), c.expected);
  }
}

TEST_F(LineDirectives, CommentLinesNeverGetMarkersNorCloseARun) {
  write("src", "       A.\n       B.\n");
  write("out", "       A.\n      * GENERATED\n           CALL \"X\"\n      * B.\n       B.\n");
  ASSERT_EQ(pass({"EXEC"}), 0);
  EXPECT_EQ(read("res"),
            "       A.\n      * GENERATED\n      *(( PREPROC plindor LINE BEGIN 2 ))\n           CALL \"X\"\n"
            "      * B.\n      *(( PREPROC plindor LINE END   2 ))\n       B.\n");
}

TEST_F(LineDirectives, AnOpenRunEndsAtTheEndOfTheOutput) {
  write("src", "       B.\n");
  write("out", "       B.\n           CALL \"X\"\n");
  ASSERT_EQ(pass({"EXEC"}), 0);
  EXPECT_EQ(read("res"),
            "       B.\n      *(( PREPROC plindor LINE BEGIN 1 ))\n           CALL \"X\"\n"
            "      *(( PREPROC plindor LINE END   1 ))\n");
}

TEST_F(LineDirectives, TwoPassesInARowGiveTheSameResult) {
  write("src", sql_source());
  write("out", sql_output_head() + kComment + kCalls + kMove);
  ASSERT_EQ(pass({"EXEC", "SQL"}), 0);
  const std::string first = read("res");
  ASSERT_EQ(pass({"EXEC", "SQL"}), 0);
  EXPECT_EQ(read("res"), first);
}

TEST_F(LineDirectives, FailuresGiveTen) {
  write("src", "A\n");
  write("out", "A\n");
  EXPECT_EQ(pass({}), 10);
  EXPECT_EQ(line_directive_pass(dir_ + "/missing", dir_ + "/out", dir_ + "/res", {"EXEC"}), 10);
  EXPECT_EQ(line_directive_pass(dir_ + "/src", dir_ + "/out", dir_ + "/no/such/res", {"EXEC"}), 10);
}

TEST(CommentLines, RulesOfTheSeventhColumn) {
  struct Case {
    const char *text;
    bool comment;
    bool sequence;
  };
  const Case kCases[] = {
      {"*X", true, false},        {"$SET", true, false},         {"/PAGE", true, false},
      {"000100*X", true, true},   {"   100/X", true, true},      {"      *X", true, false},
      {"000000*X", false, false}, {"000100 MOVE", false, true},  {"      MOVE", false, false},
      {"ABCDEF*X", false, false}, {"000100", false, true},       {"", false, false},
      {"      *", true, false},   {"12345", false, false},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(is_comment_line(c.text), c.comment);
    EXPECT_EQ(is_sequence_number(c.text), c.sequence);
  }
}

}  // namespace
}  // namespace plindor
