// The driver's option set-up called directly: settings, the environment
// and the password kept out of the argument memory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "preproc/internal/esql.h"

namespace {

// These tests fill an argument list, hand it to esql_parse_options and then read the result back
// through the driver's global settings and accessor functions. Args owns the argument characters
// in writable memory, which the password test relies on when it looks at argv afterwards. The
// fixture resets the settings before each test and releases them after it, since they are shared
// by the whole process. The last test needs none of this and checks esql_format1 alone.
struct Args {
  std::vector<std::string> text;
  std::vector<char *> argv;
  explicit Args(std::initializer_list<const char *> list) {
    for (const char *t : list) text.emplace_back(t);
    // Pointers are taken only after all strings are stored, because a growing vector moves short
    // strings together with their characters.
    for (auto &t : text) argv.push_back(t.data());
    argv.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(text.size()); }
};

class Options : public ::testing::Test {
protected:
  void SetUp() override {
    esql_reset_settings();
    // Values left by the calling shell or an earlier test would otherwise pass for defaults.
    for (const char *v : {"ZAKSQL_DATASET", "ZAKSQL_USER", "ZAKSQL_PASSWORD", "ZAKSQL_INCLUDE"})
      unsetenv(v);
  }
  void TearDown() override { esql_cleanup(); }
  char message[1024];
};

TEST_F(Options, LettersAndEnvironment) {
  setenv("ZAKSQL_INCLUDE", "/inc1;/inc2", 1);
  setenv("USER", "someone", 1);
  Args a{"zaksql", "-PenRv", "-Pk", "mssql", "-Sta"};
  EXPECT_EQ(esql_parse_options(a.argc(), a.argv.data(), message, sizeof message), 0);
  EXPECT_EQ(echo_embedded_sql, 1);
  EXPECT_EQ(fileAndLineInErrors, 0);
  EXPECT_EQ(relaxed_mode, 1);
  EXPECT_EQ(relaxed_mode_switch, 1);
  EXPECT_EQ(use_group_varchar, 1);
  EXPECT_EQ(key_mode, 2);
  EXPECT_EQ(source_format, 1);
  EXPECT_EQ(prepare_check, 0);
  // With no ZAKSQL_DATASET or ZAKSQL_USER set, the name falls back to TEST and the user to USER.
  EXPECT_STREQ(esql_dataset_name(), "TEST");
  EXPECT_STREQ(esql_user_name(), "someone");
  EXPECT_STREQ(esql_password(), "");
  EXPECT_STREQ(esql_include_list(), "/inc1;/inc2");
  EXPECT_STREQ(inputfile, "<stdin>");
  EXPECT_EQ(yyin, stdin);
  EXPECT_EQ(yyout, stdout);
  EXPECT_EQ(yyerr, stderr);
  EXPECT_NE(save_string, 0u);
}

// -Pi wins over the environment, and letters take their values in turn.
TEST_F(Options, ValuesInTurn) {
  setenv("ZAKSQL_INCLUDE", "/env", 1);
  setenv("ZAKSQL_USER", "envuser", 1);
  // The i takes "/given" and the k takes "db2", giving key mode 0 where "mssql" gave 2.
  Args a{"zaksql", "-Pik", "/given", "db2"};
  EXPECT_EQ(esql_parse_options(a.argc(), a.argv.data(), message, sizeof message), 0);
  EXPECT_STREQ(esql_include_list(), "/given");
  EXPECT_EQ(key_mode, 0);
  EXPECT_STREQ(esql_user_name(), "envuser");
}

// The password never stays readable in the argument memory (other users
// see a process's arguments).
TEST_F(Options, PasswordIsBlankedInTheArguments) {
  Args a{"zaksql", "-Pdp", "DS", "s3cret"};
  EXPECT_EQ(esql_parse_options(a.argc(), a.argv.data(), message, sizeof message), -1);
  EXPECT_EQ(std::strstr(a.argv[3], "s3cret"), nullptr);
  EXPECT_STREQ(esql_password(), "s3cret");
  EXPECT_STREQ(esql_dataset_name(), "DS");
  EXPECT_EQ(prepare_check, 1);
  EXPECT_EQ(esql_stop_status, 2); // the connect fails in this build
  EXPECT_GE(esql_return_code, 2);
}

TEST_F(Options, UnknownFlagFillsTheMessage) {
  Args a{"zaksql", "-Q"};
  EXPECT_EQ(esql_parse_options(a.argc(), a.argv.data(), message, sizeof message), -1);
  EXPECT_STREQ(message, "Unknown precompiler flag on command line: Q");
  EXPECT_EQ(esql_stop_status, 2);
}

TEST(Format, OnePlaceholderNoPrintfFormat) {
  char out[64];
  // Only the first %s is replaced and %% becomes one percent sign; the later %s and %d stay as
  // text.
  esql_format1(out, sizeof out, "A %s B %s %d 100%%", "x");
  EXPECT_STREQ(out, "A x B %s %d 100%");
  esql_format1(out, sizeof out, "%1!", "y");
  EXPECT_STREQ(out, "y!");
}

} // namespace
