// The bridge library against a fresh SQLite file in a temporary directory.
#include "orxpsql/orxpsql.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// Checks the bridge library's return codes, fetched texts, created files and log lines through its
// C calls. Each test opens a new main.db in a directory of its own, which is deleted afterwards.
// exec runs a statement and leaves its result set's number in rs_; next fetches from that set, so
// the SELECT must come first. The open database and the environment settings belong to the
// process, so the fixture resets them.
class Bridge : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/orxpsqlXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    unsetenv("ORXPSQL_FAIL");
    unsetenv("ORXPSQL_LOG");
    ASSERT_EQ(OpenDB((dir_ + "/main.db").c_str()), 0);
  }
  void TearDown() override {
    CloseDB();
    // A failed ASSERT leaves a test before its own unsetenv, and one test ends with the setting
    // still on.
    unsetenv("ORXPSQL_FAIL");
    std::string cmd = "rm -rf '" + dir_ + "'";
    EXPECT_EQ(system(cmd.c_str()), 0);
  }
  // The values are copies because the call wants writable char pointers, which here last only
  // until exec returns. Only the number of values is passed on, so kinds, when given, needs one
  // entry per value: 1 for a number, 2 for text.
  int exec(const char *sql, std::vector<std::string> values = {}, std::vector<int32_t> kinds = {}) {
    std::vector<char *> v;
    for (std::string &s : values) v.push_back(s.data());
    // The tests expect 0 or -1, so a leftover -2 would show that the call never wrote the number.
    rs_ = -2;
    return CblExec("PROG", sql, static_cast<int>(v.size()), v.empty() ? nullptr : v.data(),
                   kinds.empty() ? nullptr : kinds.data(), &rs_);
  }
  std::string write(const std::string &name, const std::string &text) {
    const std::string path = dir_ + "/" + name;
    FILE *f = fopen(path.c_str(), "w");
    fputs(text.c_str(), f);
    fclose(f);
    return path;
  }
  // One fetch into a cleared buffer: the result and the text.
  std::pair<int, std::string> next(int column) {
    // Zeroed so that a fetch that stores nothing compares equal to an empty text.
    char buffer[ORXPSQL_VALUE_SIZE] = {};
    const int r = CblFetchNext(column, buffer, rs_, 0);
    return {r, buffer};
  }
  std::string dir_;
  int32_t rs_ = -2;
};

TEST_F(Bridge, RowsComeBackInOrderOneRowPerRisingColumnSequence) {
  ASSERT_EQ(exec("CREATE TABLE t (id INTEGER, name TEXT)"), ORXPSQL_EXEC_DONE);
  EXPECT_EQ(rs_, -1);
  ASSERT_EQ(exec("INSERT INTO t VALUES (?, ?)", {"1", "one"}, {1, 2}), ORXPSQL_EXEC_DONE);
  ASSERT_EQ(exec("INSERT INTO t VALUES (?, ?)", {"2", "two"}, {1, 2}), ORXPSQL_EXEC_DONE);
  ASSERT_EQ(exec("SELECT id, name FROM t ORDER BY id"), ORXPSQL_EXEC_ROWS);
  EXPECT_EQ(rs_, 0);
  using R = std::pair<int, std::string>;
  EXPECT_EQ(next(1), R(1, "1"));
  EXPECT_EQ(next(2), R(1, "one"));
  EXPECT_EQ(next(1), R(1, "2"));  // not above the previous column: the next row
  EXPECT_EQ(next(2), R(1, "two"));
  EXPECT_EQ(next(1), R(2, ""));
  EXPECT_EQ(next(1), R(2, ""));  // the end stays the end
  char buffer[ORXPSQL_VALUE_SIZE] = {};
  EXPECT_EQ(CblFetchOne(2, buffer, rs_, 0), 1);  // back to the first row
  EXPECT_STREQ(buffer, "one");
  EXPECT_EQ(next(9), R(ORXPSQL_FETCH_ERROR, ""));
  EXPECT_EQ(CblClear(rs_), 0);
  EXPECT_EQ(next(1).first, ORXPSQL_FETCH_NO_SET);
  EXPECT_EQ(CblClear(rs_), ORXPSQL_FETCH_NO_SET);
}

TEST_F(Bridge, AnEmptyResultSetEndsAtOnce) {
  ASSERT_EQ(exec("CREATE TABLE t (a)"), ORXPSQL_EXEC_DONE);
  ASSERT_EQ(exec("SELECT a FROM t"), ORXPSQL_EXEC_ROWS);
  EXPECT_EQ(next(1).first, ORXPSQL_FETCH_END);
}

// A bound value is data whatever it holds; a numeric text binds as a number.
TEST_F(Bridge, BindValuesNeverBecomeSql) {
  ASSERT_EQ(exec("CREATE TABLE t (a, b)"), ORXPSQL_EXEC_DONE);
  // Pasted into the statement, this would close the literal and drop the table; the SELECT below
  // still finds the table and the whole text.
  const std::string hostile = "x'); DROP TABLE t; --";
  ASSERT_EQ(exec("INSERT INTO t VALUES (?, ?)", {hostile, "-0.50"}, {2, 1}), ORXPSQL_EXEC_DONE);
  ASSERT_EQ(exec("INSERT INTO t VALUES (?, ?)", {"7", "12"}, {1, 1}), ORXPSQL_EXEC_DONE);
  ASSERT_EQ(exec("SELECT a, typeof(a), b FROM t ORDER BY rowid"), ORXPSQL_EXEC_ROWS);
  EXPECT_EQ(next(1).second, hostile);
  EXPECT_EQ(next(2).second, "text");
  // The trailing zero survives; SQLite would print a floating-point -0.5 without it.
  EXPECT_EQ(next(3).second, "-0.50");
  EXPECT_EQ(next(1).second, "7");
  // Column a has no declared type, so SQLite converts nothing on insert: "integer" comes from the
  // bind itself.
  EXPECT_EQ(next(2).second, "integer");
}

TEST_F(Bridge, NamedStatementsOfTheProgramsFile) {
  // Names match whatever their case and outer blanks: [make] runs as "MAKE", [ADD-ONE] as "
  // add-one ". A statement may span lines.
  const std::string file = write("prog.sql",
                                 "# statements of PROG\n\n[make]\nCREATE TABLE t (a)\n"
                                 "[ADD-ONE]\nINSERT INTO t\n  VALUES (?)\n[count]\nSELECT count(*) FROM t\n");
  ASSERT_EQ(LoadSQL(file.c_str(), "PROG"), 0);
  EXPECT_EQ(exec("MAKE"), ORXPSQL_EXEC_DONE);
  EXPECT_EQ(exec(" add-one ", {"5"}, {1}), ORXPSQL_EXEC_DONE);
  ASSERT_EQ(exec("COUNT"), ORXPSQL_EXEC_ROWS);
  EXPECT_EQ(next(1).second, "1");
  // Another program's name is not one of PROG's statements: it is SQL.
  EXPECT_EQ(CblExec("OTHER", "COUNT", 0, nullptr, nullptr, &rs_), -1);
  EXPECT_EQ(UnloadSQL("PROG"), 0);
  EXPECT_EQ(exec("COUNT"), -1);
}

TEST_F(Bridge, UnusableStatementFilesAreRefused) {
  const char *kFiles[] = {
      "SELECT 1\n",                  // SQL before any name
      "[a]\n\n[b]\nSELECT 1\n",      // an empty statement
      "[a]\nSELECT 1\n[A]\nSELECT 2\n",  // a name twice
      "[]\nSELECT 1\n",
  };
  for (const char *text : kFiles) {
    SCOPED_TRACE(text);
    EXPECT_NE(LoadSQL(write("bad.sql", text).c_str(), "PROG"), 0);
  }
  EXPECT_NE(LoadSQL((dir_ + "/missing.sql").c_str(), "PROG"), 0);
}

TEST_F(Bridge, ExecutionErrors) {
  EXPECT_EQ(exec("SELEKT 1"), -1);
  EXPECT_EQ(rs_, -1);
  EXPECT_EQ(exec("CREATE TABLE t (a); DROP TABLE t"), -1);  // one statement per call
  EXPECT_EQ(exec("SELECT * FROM t"), -1);                   // so t was never made
  // TearDown closes again, so CloseDB must also work with nothing open.
  CloseDB();
  EXPECT_EQ(exec("SELECT 1"), -1);
  // SQLite itself takes an empty name as a temporary database, so the library has to refuse it.
  EXPECT_NE(OpenDB(""), 0);
  EXPECT_NE(OpenDB((dir_ + "/no/such/dir/x.db").c_str()), 0);
}

TEST_F(Bridge, RollbackUndoesCommitKeeps) {
  ASSERT_EQ(exec("CREATE TABLE t (a)"), ORXPSQL_EXEC_DONE);
  ASSERT_EQ(BeginTransaction(), 0);
  ASSERT_EQ(exec("INSERT INTO t VALUES (1)"), ORXPSQL_EXEC_DONE);
  ASSERT_EQ(RollbackTransaction(), 0);
  ASSERT_EQ(BeginTransaction(), 0);
  ASSERT_EQ(exec("INSERT INTO t VALUES (2)"), ORXPSQL_EXEC_DONE);
  ASSERT_EQ(CommitTransaction(), 0);
  EXPECT_NE(CommitTransaction(), 0);  // no transaction is open
  // Joins the values of all rows left, so a row that survived the rollback would show up beside
  // the 2.
  ASSERT_EQ(exec("SELECT group_concat(a) FROM t"), ORXPSQL_EXEC_ROWS);
  EXPECT_EQ(next(1).second, "2");
}

TEST_F(Bridge, SchemasAreAttachedFilesBesideTheDatabase) {
  ASSERT_EQ(CblSchema(1, "\"sales\""), 0);
  ASSERT_EQ(exec("CREATE TABLE sales.t (a)"), ORXPSQL_EXEC_DONE);
  EXPECT_EQ(access((dir_ + "/sales.db").c_str(), F_OK), 0);
  // A doubled quote is one quote of the name, never the end of it.
  ASSERT_EQ(CblSchema(1, "\"x\"\" y\""), 0);
  EXPECT_EQ(access((dir_ + "/x\" y.db").c_str(), F_OK), 0);
  // With 0 a list of names is accepted, and with 1 a single one. "sales" is attached already and
  // is not added twice, hence 4 databases below and not 5.
  EXPECT_EQ(CblSchema(0, "\"sales\",\"hr\""), 0);
  EXPECT_EQ(access((dir_ + "/hr.db").c_str(), F_OK), 0);
  ASSERT_EQ(exec("SELECT count(*) FROM pragma_database_list"), ORXPSQL_EXEC_ROWS);
  EXPECT_EQ(next(1).second, "4");  // main and three schemas
  // In turn: no quotes, a doubled quote that leaves the name unclosed, a path, the name of the
  // main database, an empty name, a missing comma, and two names where 1 allows one.
  const char *kRefused[] = {"sales", "\"a\"\"", "\"../up\"", "\"main\"", "\"\"", "\"a\" \"b\"", "\"a\",\"b\""};
  for (const char *text : kRefused) {
    SCOPED_TRACE(text);
    EXPECT_EQ(CblSchema(1, text), -1);
  }
}

TEST_F(Bridge, TheFailSettingFailsTheNamedEntries) {
  setenv("ORXPSQL_FAIL", "CblExec,BeginTransaction", 1);
  EXPECT_EQ(exec("SELECT 1"), -1);
  EXPECT_NE(BeginTransaction(), 0);
  EXPECT_NE(CommitTransaction(), 0);  // nothing to commit: a real failure
  unsetenv("ORXPSQL_FAIL");
  ASSERT_EQ(exec("SELECT 1"), ORXPSQL_EXEC_ROWS);
  // Set only after the SELECT has made a result set, so the error comes from the setting and not
  // from a missing set.
  setenv("ORXPSQL_FAIL", "CblFetchNext", 1);
  EXPECT_EQ(next(1).first, ORXPSQL_FETCH_ERROR);
}

TEST_F(Bridge, TheLogSettingRecordsCalls) {
  const std::string log = dir_ + "/log.txt";
  setenv("ORXPSQL_LOG", log.c_str(), 1);
  ASSERT_EQ(exec("SELECT ?", {"-0.50"}, {1}), ORXPSQL_EXEC_ROWS);
  EXPECT_EQ(CblSchema(0, "\"a\",\"b\""), 0);
  unsetenv("ORXPSQL_LOG");
  FILE *f = fopen(log.c_str(), "r");
  ASSERT_NE(f, nullptr);
  char line[256];
  std::vector<std::string> lines;
  while (fgets(line, sizeof line, f)) lines.push_back(line);
  fclose(f);
  // The fields after PROG and the SQL are the number of values, then kind:value for the one bound.
  // fgets keeps the line feeds.
  EXPECT_EQ(lines, (std::vector<std::string>{"CblExec|PROG|SELECT ?|1|1:-0.50\n", "CblSchema|0|\"a\",\"b\"\n"}));
}

}  // namespace
