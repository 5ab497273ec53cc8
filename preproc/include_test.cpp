// EXEC SQL INCLUDE of files: the search, the output around the included
// text, nested and missing includes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "kelmo/astring.h"
#include "preproc/internal/esql.h"
#include "preproc/internal/sqltext.h"
#include "preproc/internal/tokens.h"

namespace {

class Include : public ::testing::Test {
protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zaksqlincXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    for (const char *d : {"/SRC", "/D1", "/D2"}) ASSERT_EQ(mkdir_p(dir_ + d), 0);
    ASSERT_NE(getcwd(cwd_, sizeof cwd_), nullptr);
  }
  void TearDown() override {
    ASSERT_EQ(chdir(cwd_), 0);
    std::string cmd = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  static int mkdir_p(const std::string &d) { return std::system(("mkdir -p '" + d + "'").c_str()); }
  void put(const std::string &name, const std::string &text) { std::ofstream(dir_ + "/" + name) << text; }

  // Sets the include list as -Pi does, then scans SRC/main.sqb.
  std::string run(const std::string &source, const char *list, std::vector<int> *tokens = nullptr,
                  std::string *errors = nullptr) {
    put("SRC/main.sqb", source);
    esql_reset_settings();
    std::string l = list ? list : "";
    std::vector<char *> argv = {const_cast<char *>("zaksql")};
    std::string opt = "-Pi";
    if (list) {
      argv.push_back(opt.data());
      argv.push_back(l.data());
    }
    char message[1024];
    EXPECT_EQ(esql_parse_options(static_cast<int>(argv.size()), argv.data(), message, sizeof message), 0);
    main_ = dir_ + "/SRC/main.sqb";
    EXPECT_EQ(esql_precompile_for_test(main_.c_str(), tokens, errors), 0);
    return out_;
  }
  int esql_precompile_for_test(const char *input, std::vector<int> *tokens, std::string *errors) {
    yyin = std::fopen(input, "r");
    yyout = std::tmpfile();
    yyerr = std::tmpfile();
    inputfile = const_cast<char *>(input);
    scanner_reset();
    for (int t; (t = next_token()) != END_OF_INPUT;) {
      if (tokens) tokens->push_back(t);
      if (t == ANSI_FORMAT) set_output_format(1);
    }
    out_ = slurp(yyout);
    if (errors) *errors = slurp(yyerr);
    for (FILE *f : {yyin, yyout, yyerr}) std::fclose(f);
    yyin = nullptr;
    yyout = stdout;
    yyerr = stderr;
    return 0;
  }
  static std::string slurp(FILE *f) {
    std::fflush(f);
    std::rewind(f);
    std::string r;
    for (int c; (c = std::fgetc(f)) != EOF;) r += static_cast<char>(c);
    return r;
  }

  std::string dir_, main_, out_;
  char cwd_[4096];
};

const std::string kHead = "DATA DIVISION.\n";

// The main source's directory first (.sqb, .cpy, .cbl), then each list
// element in turn; an empty element is the current directory.
TEST_F(Include, SearchOrder) {
  const std::string src = kHead + "EXEC SQL INCLUDE MYCOPY END-EXEC.\n";
  put("D1/MYCOPY.sqb", "FROM-D1\n");
  put("D2/MYCOPY.cpy", "FROM-D2\n");
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  EXPECT_NE(run(src, "nowhere;D2;D1").find("FROM-D2"), std::string::npos);
  EXPECT_NE(run(src, "nowhere;D1").find("FROM-D1"), std::string::npos);
  ASSERT_EQ(chdir((dir_ + "/D2").c_str()), 0);
  EXPECT_NE(run(src, "nowhere;;D1").find("FROM-D2"), std::string::npos);
  put("SRC/MYCOPY.cbl", "FROM-SRC-CBL\n");
  EXPECT_NE(run(src, "D1").find("FROM-SRC-CBL"), std::string::npos);
  put("SRC/MYCOPY.cpy", "FROM-SRC-CPY\n");
  EXPECT_NE(run(src, "D1").find("FROM-SRC-CPY"), std::string::npos);
  // A quoted name gets no extension; an absolute one is not searched.
  put("SRC/plain", "PLAIN-FILE\n");
  EXPECT_NE(run(kHead + "EXEC SQL INCLUDE 'plain' END-EXEC.\n", nullptr).find("PLAIN-FILE"),
            std::string::npos);
  EXPECT_NE(run(kHead + "EXEC SQL INCLUDE \"" + dir_ + "/D1/MYCOPY.sqb\" END-EXEC.\n", nullptr)
                .find("FROM-D1"),
            std::string::npos);
}

// Two line feeds before the included text and two after it, then the rest
// of the INCLUDE's line.
TEST_F(Include, OutputAroundTheText) {
  // The include file's own first line decides its format (here terminal);
  // the main source goes on in its own.
  put("SRC/MYCOPY.sqb", "* COPY\n01 INCL PIC X.\n");
  std::vector<int> tokens;
  std::string out = run(kHead + "EXEC SQL INCLUDE MYCOPY END-EXEC. REST\nMOVE 1 TO A.\n", nullptr,
                        &tokens);
  EXPECT_EQ(out, kHead + "\n\n* COPY\n01 INCL PIC X.\n\n\n REST\nMOVE 1 TO A.\n");
  EXPECT_EQ(tokens, (std::vector<int>{TERMINAL_FORMAT, EXEC_SQL, INCLUDE_NAME, END_EXEC,
                                      TERMINAL_FORMAT}));
}

TEST_F(Include, NestedAndMissing) {
  put("SRC/OUTER.sqb", "MOVE 1 TO A.\nEXEC SQL INCLUDE INNER END-EXEC.\n");
  put("SRC/INNER.sqb", "INNER\n");
  std::vector<int> tokens;
  std::string errors;
  esql_return_code = 0;
  run(kHead + "EXEC SQL INCLUDE OUTER END-EXEC.\nEXEC SQL INCLUDE NOPE END-EXEC.\nMOVE 2 TO B.\n", nullptr, &tokens,
      &errors);
  EXPECT_EQ(errors, dir_ + "/SRC/OUTER.sqb, line 2: Include encountered inside include at INCLUDE\n" +
                        dir_ + "/SRC/main.sqb, line 3: Include file not found at  END-EXEC.\n");
  // The missing include: SCAN_ERROR, then END-EXEC at the next character.
  ASSERT_GE(tokens.size(), 3u);
  EXPECT_EQ(tokens[tokens.size() - 2], SCAN_ERROR);
  EXPECT_EQ(tokens.back(), END_EXEC);
  EXPECT_EQ(esql_return_code, 2);
}

TEST_F(Include, SqlcaAndSqldaAreTokens) {
  std::vector<int> tokens;
  run(kHead + "EXEC SQL INCLUDE SQLCA END-EXEC.\nEXEC SQL INCLUDE sqlda END-EXEC\n", nullptr, &tokens);
  EXPECT_EQ(tokens, (std::vector<int>{TERMINAL_FORMAT, EXEC_SQL, KW_SQLCA, END_EXEC, EXEC_SQL,
                                      KW_SQLDA, END_EXEC}));
}

} // namespace
