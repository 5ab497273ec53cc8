// Statement handles, cursor names, the statement state table, the
// connection's statement bookkeeping and ending transactions, through the
// exports against the stand-in SQL server on loopback.
#include "odbc/internal/stmt.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "odbc/internal/txn.h"
#include "sqlclient/net/sql_standin.h"

namespace vxodbc {
namespace {

class Statements : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new vxsql_test::SqlStandIn();
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  // A port of 0 stops the test here, before any handle is made. The ODBC version is set before the
  // connection is allocated, as ODBC requires.
  void SetUp() override {
    ASSERT_NE(server_->port(), 0);
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &env_), SQL_SUCCESS);
    ASSERT_EQ(SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(3), 0), SQL_SUCCESS);
    dbc_ = connect();
  }
  // The extra connections and the main one go before the environment, which cannot be freed while
  // it still has connections.
  void TearDown() override {
    for (SQLHANDLE d : extra_) release(d);
    release(dbc_);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, env_), SQL_SUCCESS);
  }
  SQLHANDLE connect() {
    SQLHANDLE dbc = nullptr;
    EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc), SQL_SUCCESS);
    attach(dbc);
    return dbc;
  }
  // A driver connect that names everything, so no data-source entry is
  // read (the installer library keeps the first odbc.ini it read).
  void attach(SQLHANDLE dbc) {
    // Kept apart from connect() so that a test can reconnect a handle it has disconnected.
    const std::string in = "DRIVER=vxodbc9;HOST=127.0.0.1;DATABASE=demo;SERVICE=" +
                           std::to_string(server_->port()) + ";UID=alice;PWD=secret";
    EXPECT_EQ(SQLDriverConnect(dbc, nullptr, text(in.c_str()), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT),
              SQL_SUCCESS)
        << state_of(SQL_HANDLE_DBC, dbc);
  }
  void release(SQLHANDLE dbc) {
    // SQLDisconnect refuses state 6 with 25000. Setting the state back to 5 lets a test that left
    // a transaction open still be cleaned up.
    if (as_dbc(dbc)->state == 6) as_dbc(dbc)->state = 5;
    // A connection that a test has already disconnected is in a lower state and is only freed.
    if (as_dbc(dbc)->state >= 3) {
      EXPECT_EQ(SQLDisconnect(dbc), SQL_SUCCESS) << state_of(SQL_HANDLE_DBC, dbc);
    }
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, dbc), SQL_SUCCESS);
  }
  SQLHANDLE new_stmt() {
    SQLHANDLE s = nullptr;
    EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &s), SQL_SUCCESS) << state_of(SQL_HANDLE_DBC, dbc_);
    return s;
  }
  // ODBC takes names and strings as non-const SQLCHAR pointers, hence the double cast.
  static SQLCHAR *text(const char *s) { return reinterpret_cast<SQLCHAR *>(const_cast<char *>(s)); }
  // Returns the SQLSTATE of the handle's first diagnostic record, or "none" when there is no
  // record. The buffer holds the five characters and a terminator.
  static std::string state_of(SQLSMALLINT type, SQLHANDLE h) {
    SQLCHAR state[6] = {};
    if (SQLGetDiagRec(type, h, 1, state, nullptr, nullptr, 0, nullptr) == SQL_NO_DATA) return "none";
    return reinterpret_cast<char *>(state);
  }
  odbc_dbc_t *dbc() const { return as_dbc(dbc_); }
  static vxsql_test::SqlStandIn *server_;
  SQLHANDLE env_ = nullptr, dbc_ = nullptr;
  // Connections a test makes besides dbc_. TearDown releases them, so the test itself must not.
  std::vector<SQLHANDLE> extra_;
};

vxsql_test::SqlStandIn *Statements::server_ = nullptr;

// Needs no server, so it does without the fixture. A connection that was allocated but never
// connected refuses statements and transactions with an error of its own, while null handles and
// handles of the wrong kind give SQL_INVALID_HANDLE and post nothing that could be read back.
TEST(StatementsUnconnected, NeedAConnectedConnection) {
  SQLHANDLE env = nullptr, dbc = nullptr, stmt = reinterpret_cast<SQLHANDLE>(0x1);
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &env), SQL_SUCCESS);
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
  EXPECT_EQ(SQLAllocStmt(dbc, &stmt), SQL_ERROR);
  EXPECT_EQ(as_dbc(dbc)->error, kErrNoConnection);
  EXPECT_EQ(SQLAllocStmt(nullptr, &stmt), SQL_INVALID_HANDLE);
  EXPECT_EQ(SQLFreeStmt(nullptr, SQL_DROP), SQL_INVALID_HANDLE);
  // An environment handle is not null but is no statement, so this checks that the kind of the
  // handle is tested.
  EXPECT_EQ(SQLFreeStmt(env, SQL_DROP), SQL_INVALID_HANDLE);
  EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), SQL_ERROR);
  EXPECT_EQ(as_dbc(dbc)->error, kErrNoConnection);
  // With neither an environment nor a connection there is nothing to end.
  EXPECT_EQ(SQLTransact(nullptr, nullptr, SQL_COMMIT), SQL_INVALID_HANDLE);
  EXPECT_EQ(SQLEndTran(SQL_HANDLE_STMT, dbc, SQL_COMMIT), SQL_INVALID_HANDLE);
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, dbc), SQL_SUCCESS);
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, env), SQL_SUCCESS);
}

// Follows the connection from state 4 to 5 with the first statement and back to 4 with the last,
// and checks the starting values of a new statement. One statement is made by SQLAllocHandle and
// one by SQLAllocStmt, to show that both draw names from the same counter.
TEST_F(Statements, GeneratedNamesAndConnectionStates) {
  // The three internal statements are made by the connect and are not on
  // the statement list.
  for (odbc_stmt_t *s : dbc()->catalog_stmt) ASSERT_NE(s, nullptr);
  EXPECT_EQ(dbc()->stmt_first, nullptr);
  EXPECT_EQ(dbc()->state, 4);
  SQLHANDLE a = new_stmt(), b = nullptr;
  EXPECT_EQ(dbc()->state, 5);
  EXPECT_EQ(SQLAllocStmt(dbc_, &b), SQL_SUCCESS);
  EXPECT_STREQ(as_stmt(a)->cursor_name, "SQL_CUR0");
  EXPECT_STREQ(as_stmt(b)->cursor_name, "SQL_CUR1");
  EXPECT_EQ(as_stmt(a)->state, kS1);
  EXPECT_EQ(as_stmt(a)->last_function, SQL_API_SQLALLOCHANDLE);
  // The connection string sets no query timeout, so the fallback value passed to attr_number shows
  // here.
  EXPECT_EQ(as_stmt(a)->query_timeout, 65535u);
  EXPECT_NE(as_stmt(a)->ird, nullptr);
  EXPECT_EQ(as_stmt(a)->cur_ard, as_stmt(a)->ard);
  EXPECT_EQ(as_stmt(a)->cur_apd, as_stmt(a)->apd);
  // Dropping one of two leaves state 5, the last one state 4; the numbers
  // are not reused.
  EXPECT_EQ(SQLFreeStmt(a, SQL_DROP), SQL_SUCCESS);
  EXPECT_EQ(dbc()->state, 5);
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, b), SQL_SUCCESS);
  EXPECT_EQ(dbc()->state, 4);
  SQLHANDLE c = new_stmt();
  // Names 0 and 1 were used and dropped before, so the third statement gets 2 even though the list
  // was empty.
  EXPECT_STREQ(as_stmt(c)->cursor_name, "SQL_CUR2");
  // A null output pointer is refused on the connection with HY009, since there is no statement to
  // post on.
  EXPECT_EQ(SQLAllocStmt(dbc_, nullptr), SQL_ERROR);
  EXPECT_EQ(state_of(SQL_HANDLE_DBC, dbc_), "HY009");
}

// Disconnecting must free the application's statements, the internal ones and all descriptors. One
// statement is made to look as if it had an open cursor, so the disconnect goes through the
// closing path too.
TEST_F(Statements, DisconnectFreesStatementsAndDescriptors) {
  SQLHANDLE a = new_stmt();
  new_stmt();
  as_stmt(a)->state = kS5;  // its cursor is closed by the drop
  as_stmt(a)->cursor_open = 1;
  EXPECT_NE(dbc()->desc_first, nullptr);
  ASSERT_EQ(SQLDisconnect(dbc_), SQL_SUCCESS);
  EXPECT_EQ(dbc()->state, 2);
  EXPECT_EQ(dbc()->stmt_first, nullptr);
  EXPECT_EQ(dbc()->desc_first, nullptr);
  for (odbc_stmt_t *s : dbc()->catalog_stmt) EXPECT_EQ(s, nullptr);
  // Reconnected: the counter of generated names carries on.
  attach(dbc_);
  ASSERT_EQ(dbc()->state, 4);
  SQLHANDLE b = new_stmt();
  // Two statements were made before the disconnect, so numbering goes on at 2 on the same
  // connection record.
  EXPECT_STREQ(as_stmt(b)->cursor_name, "SQL_CUR2");
  // A transaction open keeps the connection.
  dbc()->state = 6;
  // The refusal must come before anything is freed, so the statement is still there afterwards.
  // The teardown sets state 6 back to 5.
  EXPECT_EQ(SQLDisconnect(dbc_), SQL_ERROR);
  EXPECT_EQ(state_of(SQL_HANDLE_DBC, dbc_), "25000");
  EXPECT_NE(as_stmt(b), nullptr);
}

TEST_F(Statements, CursorNames) {
  SQLHANDLE a = new_stmt(), b = new_stmt();
  SQLCHAR buf[40];
  SQLSMALLINT len = 0;
  // Not named by the application yet.
  EXPECT_EQ(SQLGetCursorName(a, buf, sizeof buf, &len), SQL_ERROR);
  EXPECT_EQ(state_of(SQL_HANDLE_STMT, a), "HY015");
  // The longest name accepted and one character more, to test both sides of the limit of 31.
  const std::string n31(31, 'n'), n32(32, 'n');
  struct Case {
    const char *name;
    SQLSMALLINT length;
    SQLRETURN rc;
    const char *state;
  };
  // Prefixes kept for generated names, a name that is too long and a null name give 34000, while a
  // bad length gives HY090. "SQLCU" passes because it is one character short of a reserved prefix.
  const Case kCases[] = {
      {"SQL_CURSOR1", SQL_NTS, SQL_ERROR, "34000"},
      {"SQLCUR9", SQL_NTS, SQL_ERROR, "34000"},
      {n32.c_str(), SQL_NTS, SQL_ERROR, "34000"},
      {nullptr, SQL_NTS, SQL_ERROR, "34000"},
      {"abc", 0, SQL_ERROR, "HY090"},
      {"abc", -5, SQL_ERROR, "HY090"},
      {"SQLCU", SQL_NTS, SQL_SUCCESS, "none"},
      {n31.c_str(), SQL_NTS, SQL_SUCCESS, "none"},
      {"ABCDEF", 3, SQL_SUCCESS, "none"},  // an explicit length takes "ABC"
  };
  // The rows run in order on one statement, so the last row decides the name that is checked after
  // the loop. A refused row must leave no trace in the next one: the successful rows expect no
  // diagnostic.
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name ? c.name : "null");
    EXPECT_EQ(SQLSetCursorName(a, c.name ? text(c.name) : nullptr, c.length), c.rc);
    EXPECT_EQ(state_of(SQL_HANDLE_STMT, a), c.state);
  }
  EXPECT_STREQ(as_stmt(a)->cursor_name, "ABC");
  // A name of another statement is a duplicate; a name that only begins
  // like it is not.
  EXPECT_EQ(SQLSetCursorName(b, text("ABC"), SQL_NTS), SQL_ERROR);
  EXPECT_EQ(state_of(SQL_HANDLE_STMT, b), "3C000");
  EXPECT_EQ(SQLSetCursorName(b, text("AB"), SQL_NTS), SQL_SUCCESS);
  EXPECT_EQ(SQLSetCursorName(b, text("ABCD"), SQL_NTS), SQL_SUCCESS);
  EXPECT_EQ(SQLSetCursorName(a, text("ABC"), SQL_NTS), SQL_SUCCESS);  // its own name again
  // Reading back: whole, cut with 01004, and only the length.
  ASSERT_EQ(SQLSetCursorName(a, text("mycur"), SQL_NTS), SQL_SUCCESS);
  EXPECT_EQ(as_stmt(a)->last_function, SQL_API_SQLSETCURSORNAME);
  // The buffer is filled with x so that a write past the given size would show. With size 4, three
  // characters and the terminator are written, and buf[4] must still be x.
  memset(buf, 'x', sizeof buf);
  EXPECT_EQ(SQLGetCursorName(a, buf, 4, &len), SQL_SUCCESS_WITH_INFO);
  EXPECT_STREQ(reinterpret_cast<char *>(buf), "myc");
  EXPECT_EQ(buf[4], 'x');
  // The length reported is that of the whole name, not of the part that was copied.
  EXPECT_EQ(len, 5);
  EXPECT_EQ(state_of(SQL_HANDLE_STMT, a), "01004");
  EXPECT_EQ(SQLGetCursorName(a, buf, 6, &len), SQL_SUCCESS);
  EXPECT_STREQ(reinterpret_cast<char *>(buf), "mycur");
  memset(buf, 'x', sizeof buf);
  // Size 0 leaves no room even for a terminator, so the buffer stays untouched, but the call still
  // warns of truncation.
  EXPECT_EQ(SQLGetCursorName(a, buf, 0, &len), SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(buf[0], 'x');
  // Without a buffer nothing is cut, so asking only for the length is a plain success.
  EXPECT_EQ(SQLGetCursorName(a, nullptr, 0, &len), SQL_SUCCESS);
  EXPECT_EQ(len, 5);
  EXPECT_EQ(SQLGetCursorName(a, buf, -1, &len), SQL_ERROR);
  EXPECT_EQ(state_of(SQL_HANDLE_STMT, a), "HY090");
  // The last successful calls were reads, and the failed call just before does not change this
  // field.
  EXPECT_EQ(as_stmt(a)->last_function, SQL_API_SQLGETCURSORNAME);
  // With a cursor open the generated name reads back; it cannot be set.
  SQLHANDLE c = new_stmt();
  // S5 is set by hand. The check for a name given by the application applies only in S1 to S4, so
  // from here on the generated name can be read.
  as_stmt(c)->state = kS5;
  EXPECT_EQ(SQLGetCursorName(c, buf, 4, &len), SQL_SUCCESS_WITH_INFO);
  EXPECT_STREQ(reinterpret_cast<char *>(buf), "SQL");
  // This is the third statement of the connection, so its name is "SQL_CUR2", eight characters
  // long.
  EXPECT_EQ(len, 8);
  EXPECT_EQ(SQLSetCursorName(c, text("other"), SQL_NTS), SQL_ERROR);
  EXPECT_EQ(state_of(SQL_HANDLE_STMT, c), "24000");
  as_stmt(c)->state = kS1;
}

// Checks each SQLFreeStmt option for its state move, its SQLSTATE and what it clears. cursor_open
// stays 0 throughout, so closing here does not touch a server cursor.
TEST_F(Statements, FreeStmtOptionsAndCloseMoves) {
  SQLHANDLE h = new_stmt();
  odbc_stmt_t *s = as_stmt(h);
  // The valid options are 0 to 3, so 4 is the first value refused.
  EXPECT_EQ(SQLFreeStmt(h, 4), SQL_ERROR);
  EXPECT_EQ(state_of(SQL_HANDLE_STMT, h), "HY092");
  struct Case {
    int32_t from;
    int32_t exec_function;
    SQLUSMALLINT option;
    SQLRETURN rc;
    int32_t to;
    const char *state;
  };
  // A close returns to the prepared state only after SQLExecute: S5 goes to S3 there, but S7 goes
  // to S1 after SQLExecDirect. Unbinding and resetting keep the state. The drop in the last row is
  // refused, so the handle is still valid after the loop.
  const Case kCases[] = {
      {kS4, SQL_API_SQLEXECUTE, SQL_CLOSE, SQL_SUCCESS, kS2, "none"},
      {kS4, SQL_API_SQLEXECDIRECT, SQL_CLOSE, SQL_SUCCESS, kS1, "none"},
      {kS5, SQL_API_SQLEXECUTE, SQL_CLOSE, SQL_SUCCESS, kS3, "none"},
      {kS7, SQL_API_SQLEXECDIRECT, SQL_CLOSE, SQL_SUCCESS, kS1, "none"},
      {kS3, SQL_API_SQLEXECUTE, SQL_CLOSE, SQL_SUCCESS, kS3, "none"},
      {kS5, SQL_API_SQLEXECDIRECT, SQL_UNBIND, SQL_SUCCESS, kS5, "none"},
      {kS5, SQL_API_SQLEXECDIRECT, SQL_RESET_PARAMS, SQL_SUCCESS, kS5, "none"},
      {kS8, SQL_API_SQLEXECDIRECT, SQL_CLOSE, SQL_ERROR, kS8, "HY010"},
      {kS12, SQL_API_SQLEXECUTE, SQL_DROP, SQL_ERROR, kS12, "HY010"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(testing::Message() << "S" << c.from << " option " << c.option);
    s->state = c.from;
    s->exec_function = c.exec_function;
    // The counts and the parameter row are set anew for each row, so the checks below show that
    // only the matching option clears them and that a refused call clears nothing.
    s->ard->count = 3;
    s->apd->count = 2;
    s->param_row = 4;
    EXPECT_EQ(SQLFreeStmt(h, c.option), c.rc);
    EXPECT_EQ(s->state, c.to);
    EXPECT_EQ(state_of(SQL_HANDLE_STMT, h), c.state);
    EXPECT_EQ(s->ard->count, c.option == SQL_UNBIND ? 0 : 3);
    EXPECT_EQ(s->apd->count, c.option == SQL_RESET_PARAMS ? 0 : 2);
    EXPECT_EQ(s->param_row, c.option == SQL_RESET_PARAMS ? 1 : 4);
  }
  // The last row left S12, in which freeing the statement is refused.
  s->state = kS1;
}

// In auto-commit mode closing the connection's only open cursor ends the
// transaction; the server accepts the commit.
TEST_F(Statements, ClosingTheLastCursorInAutoCommitCommits) {
  // The connection has just this one statement, so the count of open cursors is 1 and the close
  // takes the commit path.
  SQLHANDLE h = new_stmt();
  odbc_stmt_t *s = as_stmt(h);
  s->state = kS5;
  s->exec_function = SQL_API_SQLEXECDIRECT;
  s->cursor_open = 1;
  // Set so that the end of the transaction can be seen: only if the commit ran is it 0 again
  // afterwards.
  dbc()->txn_has_work = 1;
  EXPECT_EQ(SQLFreeStmt(h, SQL_CLOSE), SQL_SUCCESS) << state_of(SQL_HANDLE_STMT, h);
  EXPECT_EQ(s->cursor_open, 0);
  EXPECT_EQ(s->state, kS1);
  EXPECT_EQ(dbc()->txn_has_work, 0);
}

// Calls stmt_check_entry directly, so the check is tested apart from the functions that use it.
// The rows pick at least one state for nearly every letter of the table, and both results of the
// letters that depend on exec_function or on the argument.
TEST_F(Statements, EntryChecks) {
  SQLHANDLE h = new_stmt();
  odbc_stmt_t *s = as_stmt(h);
  struct Case {
    StmtFn fn;
    int32_t state;
    int32_t arg;
    // -1 stands for a statement that was never executed, the value stmt_init gives.
    int32_t exec_function;
    int rc;
    int32_t code;
  };
  const int32_t kExecute = SQL_API_SQLEXECUTE, kDirect = SQL_API_SQLEXECDIRECT;
  // Three rows cover the z rule for SQLExecute: S5 after SQLExecute gives 24000, S6 after
  // SQLExecDirect gives HY010, and S7 with no execution gives -1 with code 0, that is, a refusal
  // with nothing posted. SQLMoreResults in S2 shows a return code that is not an error.
  const Case kCases[] = {
      {StmtFn::kBind, kS7, 0, -1, 0, 0},
      {StmtFn::kBind, kS8, 0, -1, -1, kErrSequence},
      {StmtFn::kColAttribute, kS2, SQL_DESC_COUNT, -1, 0, 0},
      {StmtFn::kColAttribute, kS2, SQL_DESC_NAME, -1, -1, kErrCursorState},
      {StmtFn::kColAttribute, kS1, SQL_DESC_COUNT, -1, -1, kErrSequence},
      {StmtFn::kDescribeCol, kS2, 0, -1, -1, kErrNoPrepare},
      {StmtFn::kDescribeCol, kS4, 0, -1, -1, kErrCursorState},
      {StmtFn::kDescribeParam, kS4, 0, -1, -1, kErrSequence},
      {StmtFn::kDescribeParam, kS3, 0, -1, 0, 0},
      {StmtFn::kRowCount, kS3, 0, -1, -1, kErrSequence},
      {StmtFn::kRowCount, kS4, 0, -1, 0, 0},
      {StmtFn::kSetScrollOptions, kS2, 0, -1, -1, kErrSequence},
      {StmtFn::kGetBookmark, kS4, 0, -1, -1, kErrFetchBookmark},
      {StmtFn::kGetBookmark, kS6, 0, -1, -1, kErrAttrCantSetExit},
      {StmtFn::kGetBookmark, kS7, 0, -1, 0, 0},
      {StmtFn::kSetStmtAttr, kS3, SQL_ATTR_CURSOR_TYPE, -1, -1, kErrAttrCantSet},
      {StmtFn::kSetStmtAttr, kS5, SQL_ATTR_CONCURRENCY, -1, -1, kErrCursorState},
      {StmtFn::kSetStmtAttr, kS8, SQL_ATTR_USE_BOOKMARKS, kExecute, -1, kErrAttrCantSet},
      {StmtFn::kSetStmtAttr, kS8, SQL_ATTR_USE_BOOKMARKS, kDirect, -1, kErrSequence},
      {StmtFn::kSetStmtAttr, kS5, SQL_ATTR_MAX_ROWS, -1, 0, 0},
      {StmtFn::kSetStmtAttr, kS9, SQL_ATTR_MAX_ROWS, -1, -1, kErrSequence},
      {StmtFn::kPrepare, kS6, 0, -1, -1, kErrCursorState},
      {StmtFn::kFetch, kS4, 0, -1, -1, kErrCursorState},
      {StmtFn::kFetch, kS6, 0, -1, -1, kErrSequence},
      {StmtFn::kFetch, kS7, 0, -1, 0, 0},
      {StmtFn::kGetData, kS5, 0, -1, -1, kErrCursorState},
      {StmtFn::kGetData, kS6, 0, -1, 0, 0},
      {StmtFn::kMoreResults, kS2, 0, -1, SQL_NO_DATA, 0},
      {StmtFn::kMoreResults, kS5, 0, -1, 0, 0},
      {StmtFn::kExecute, kS1, 0, -1, -1, kErrSequence},
      {StmtFn::kExecute, kS4, 0, kExecute, 0, 0},
      {StmtFn::kExecute, kS4, 0, kDirect, -1, kErrSequence},
      {StmtFn::kExecute, kS5, 0, kExecute, -1, kErrCursorState},
      {StmtFn::kExecute, kS6, 0, kDirect, -1, kErrSequence},
      {StmtFn::kExecute, kS7, 0, -1, -1, 0},
      {StmtFn::kParamData, kS8, 0, -1, 0, 0},
      {StmtFn::kParamData, kS9, 0, -1, -1, kErrSequence},
      {StmtFn::kPutData, kS8, 0, -1, -1, kErrSequence},
      {StmtFn::kPutData, kS10, 0, -1, 0, 0},
      {StmtFn::kCancel, kS11, 0, -1, 0, 0},
      {StmtFn::kCatalog, kS7, 0, -1, -1, kErrCursorState},
      {StmtFn::kDiag, kS12, 0, -1, 0, 0},
      {StmtFn::kBind, kS0, 0, -1, SQL_INVALID_HANDLE, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(testing::Message() << "function " << static_cast<int>(c.fn) << " in S" << c.state);
    s->state = c.state;
    s->exec_function = c.exec_function;
    // Cleared before each row, so that a code of 0 proves the check posted nothing and is not left
    // over from the row before.
    s->error = 0;
    EXPECT_EQ(stmt_check_entry(s, c.fn, c.arg), c.rc);
    EXPECT_EQ(s->error, c.code);
    // The check must only judge. Moving the state is the work of stmt_exit.
    EXPECT_EQ(s->state, c.state);
  }
  s->state = kS1;
  s->exec_function = -1;
  // SQLGetCursorName in S1 to S4 refuses only while the application has
  // not named the cursor.
  s->error = 0;
  // The loop has no row for the N rule, because that rule depends on name_set, which the cases do
  // not carry. It is tested here with the flag on and off.
  s->name_set = 1;
  EXPECT_EQ(stmt_check_entry(s, StmtFn::kGetCursorName), 0);
  s->name_set = 0;
  EXPECT_EQ(stmt_check_entry(s, StmtFn::kGetCursorName), -1);
  EXPECT_EQ(s->error, kErrNoCursorName);
}

// Feeds stmt_exit made-up outcomes and checks the state each one leads to. Nothing is executed,
// and auto-commit stays on, so the connection keeps its state.
TEST_F(Statements, ExitMoves) {
  SQLHANDLE h = new_stmt();
  odbc_stmt_t *s = as_stmt(h);
  const int32_t kExecute = SQL_API_SQLEXECUTE, kDirect = SQL_API_SQLEXECDIRECT;
  struct Case {
    StmtFn fn;
    int32_t from;
    int32_t exec_function;
    // Matters only in the rows that prepare again from S2 or S3, where a bad argument must keep
    // the earlier statement and its kind decides between S2 and S3.
    int32_t kind;
    StmtOutcome out;
    int32_t to;
  };
  // In the outcomes the return code comes first, then whether it is a query, the error code and
  // whether no row was found; fields left out are 0. Example: a failed prepare from S3 with
  // kErrBadLength and kind 0 ends in S2, while -20001 from S2 loses the prepared statement and
  // ends in S1.
  const Case kCases[] = {
      {StmtFn::kPrepare, kS1, -1, 1, {SQL_SUCCESS, true}, kS3},
      {StmtFn::kPrepare, kS1, -1, 5, {SQL_SUCCESS, false}, kS2},
      {StmtFn::kPrepare, kS1, -1, 1, {SQL_ERROR, true}, kS1},
      {StmtFn::kPrepare, kS3, -1, 1, {SQL_ERROR, true, kErrBadValue}, kS3},
      {StmtFn::kPrepare, kS3, -1, 0, {SQL_ERROR, true, kErrBadLength}, kS2},
      {StmtFn::kPrepare, kS2, -1, 1, {SQL_ERROR, true, -20001}, kS1},
      {StmtFn::kPrepare, kS4, -1, 1, {SQL_ERROR, true}, kS1},
      {StmtFn::kFetch, kS5, -1, 1, {SQL_SUCCESS, true}, kS7},
      {StmtFn::kFetch, kS5, -1, 1, {SQL_NO_DATA, true, 0, true}, kS5},
      {StmtFn::kMoreResults, kS4, kExecute, 1, {SQL_NO_DATA, true}, kS2},
      {StmtFn::kMoreResults, kS7, kExecute, 1, {SQL_NO_DATA, true}, kS3},
      {StmtFn::kMoreResults, kS7, kDirect, 1, {SQL_NO_DATA, true}, kS1},
      {StmtFn::kMoreResults, kS7, kDirect, 1, {SQL_SUCCESS, true}, kS7},
      {StmtFn::kExecDirect, kS1, kDirect, 1, {SQL_SUCCESS, true}, kS5},
      {StmtFn::kExecDirect, kS3, kDirect, 5, {SQL_SUCCESS, false}, kS4},
      {StmtFn::kExecDirect, kS1, kDirect, 5, {SQL_NEED_DATA, false}, kS8},
      {StmtFn::kExecute, kS2, kExecute, 5, {SQL_SUCCESS, false}, kS4},
      {StmtFn::kExecute, kS3, kExecute, 1, {SQL_SUCCESS, true}, kS5},
      {StmtFn::kExecute, kS4, kExecute, 5, {SQL_ERROR, false}, kS2},
      {StmtFn::kExecute, kS3, kExecute, 1, {SQL_NEED_DATA, true}, kS8},
      {StmtFn::kParamData, kS8, kDirect, 5, {SQL_NEED_DATA, false}, kS9},
      {StmtFn::kParamData, kS10, kDirect, 1, {SQL_SUCCESS, true}, kS5},
      {StmtFn::kParamData, kS8, kDirect, 5, {SQL_ERROR, false}, kS1},
      {StmtFn::kParamData, kS10, kExecute, 1, {SQL_ERROR, true}, kS3},
      {StmtFn::kPutData, kS9, kExecute, 5, {SQL_SUCCESS, false}, kS10},
      {StmtFn::kPutData, kS10, kExecute, 5, {SQL_ERROR, false}, kS2},
      {StmtFn::kCancel, kS9, kDirect, 5, {SQL_SUCCESS, false}, kS1},
      {StmtFn::kCancel, kS9, SQL_API_SQLSETPOS, 5, {SQL_SUCCESS, false}, kS7},
      {StmtFn::kCancel, kS11, kDirect, 5, {SQL_SUCCESS, false}, kS12},
      {StmtFn::kCatalog, kS2, -1, 1, {SQL_SUCCESS, true}, kS5},
      {StmtFn::kCatalog, kS4, -1, 1, {SQL_ERROR, true}, kS1},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(testing::Message() << "function " << static_cast<int>(c.fn) << " from S" << c.from);
    s->state = c.from;
    s->exec_function = c.exec_function;
    s->stmt_kind = c.kind;
    // For all functions in the table the return code passes through unchanged. The exception is
    // tested after the loop.
    EXPECT_EQ(stmt_exit(s, c.fn, c.out), c.out.rc);
    EXPECT_EQ(s->state, c.to);
  }
  // SQLGetData that finds no row: S7 is refused.
  s->state = kS7;
  // The outcome says SQL_NO_DATA, yet the result must be SQL_ERROR with HY010 posted, because S7
  // means that a row is current.
  EXPECT_EQ(stmt_exit(s, StmtFn::kGetData, {SQL_NO_DATA, true, 0, true}), SQL_ERROR);
  EXPECT_EQ(s->error, kErrSequence);
  s->state = kS1;
}

// The same outcome is reported twice, first with auto-commit on and then off, to show that only
// manual commit moves the connection from 5 to 6.
TEST_F(Statements, ExecutionMovesTheConnectionInManualCommit) {
  SQLHANDLE h = new_stmt();
  odbc_stmt_t *s = as_stmt(h);
  s->exec_function = SQL_API_SQLEXECDIRECT;
  stmt_exit(s, StmtFn::kExecDirect, {SQL_SUCCESS, false});
  EXPECT_EQ(dbc()->state, 5);  // auto-commit
  // Both fields are needed: connection_after_exec moves the connection only with autocommit 0 and
  // autocommit_off set.
  dbc()->autocommit = 0;
  dbc()->autocommit_off = 1;
  s->state = kS1;
  stmt_exit(s, StmtFn::kExecDirect, {SQL_SUCCESS, false});
  EXPECT_EQ(dbc()->state, 6);
  // The end of the transaction returns it to state 5 and the statement to S1.
  EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK), SQL_SUCCESS) << state_of(SQL_HANDLE_DBC, dbc_);
  EXPECT_EQ(dbc()->state, 5);
  // The statement was left in S4 by a direct execution. It has no prepared form, so the end of the
  // transaction puts it in S1.
  EXPECT_EQ(s->state, kS1);
  dbc()->autocommit = 1;
}

// Checks what a commit does to the statements of the connection. Statement a has an open cursor,
// and b has an execution without a result.
TEST_F(Statements, StatementsAfterTheEndOfATransaction) {
  SQLHANDLE a = new_stmt(), b = new_stmt();
  struct Case {
    uint8_t preserve;
    int32_t exec_function;
    int32_t to;
    uint8_t open_after;
  };
  // Where cursors do not outlive a commit, a's cursor is closed and its state goes to S3 or S1 by
  // the function that ran it. With preserve set, it stays in S5 with the cursor open.
  const Case kCases[] = {
      {0, SQL_API_SQLEXECUTE, kS3, 0},
      {0, SQL_API_SQLEXECDIRECT, kS1, 0},
      {1, SQL_API_SQLEXECDIRECT, kS5, 1},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(testing::Message() << "preserve " << int(c.preserve) << " exec " << c.exec_function);
    dbc()->preserve_cursor = c.preserve;
    as_stmt(a)->state = kS5;
    as_stmt(a)->cursor_open = 1;
    as_stmt(a)->exec_function = c.exec_function;
    as_stmt(b)->state = kS4;
    as_stmt(b)->exec_function = SQL_API_SQLEXECDIRECT;
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT), SQL_SUCCESS) << state_of(SQL_HANDLE_DBC, dbc_);
    EXPECT_EQ(as_stmt(a)->state, c.to);
    EXPECT_EQ(as_stmt(a)->cursor_open, c.open_after);
    EXPECT_EQ(as_stmt(b)->state, kS1);
  }
  // The last row left the flag set. It is cleared by hand, since no real cursor stands behind it.
  as_stmt(a)->cursor_open = 0;
  dbc()->preserve_cursor = 0;
  // A statement in need of data refuses, and the connection reports it.
  as_stmt(b)->state = kS8;
  // Uses the older SQLTransact with a connection only, so the same refusal is seen through both
  // entry points.
  EXPECT_EQ(SQLTransact(nullptr, dbc_, SQL_COMMIT), SQL_ERROR);
  EXPECT_EQ(state_of(SQL_HANDLE_DBC, dbc_), "HY010");
  as_stmt(b)->state = kS1;
  // 2 is neither SQL_COMMIT (0) nor SQL_ROLLBACK (1).
  EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc_, 2), SQL_ERROR);
  EXPECT_EQ(state_of(SQL_HANDLE_DBC, dbc_), "HY012");
}

// Ending a transaction on the environment must reach both of its connections, through SQLEndTran
// and through SQLTransact with a null connection.
TEST_F(Statements, EnvironmentEndsEveryConnection) {
  SQLHANDLE second = connect();
  // Handed to the teardown at once, so the second connection is released even if a check below
  // fails.
  extra_.push_back(second);
  EXPECT_EQ(SQLEndTran(SQL_HANDLE_ENV, env_, SQL_COMMIT), SQL_SUCCESS) << state_of(SQL_HANDLE_ENV, env_);
  EXPECT_EQ(SQLTransact(env_, nullptr, SQL_ROLLBACK), SQL_SUCCESS);
  EXPECT_EQ(SQLEndTran(SQL_HANDLE_ENV, env_, 5), SQL_ERROR);
  EXPECT_EQ(state_of(SQL_HANDLE_ENV, env_), "HY012");
  // One connection that cannot be made current: the environment reports
  // 25S01, the connection its own error.
  odbc_dbc_t *d = as_dbc(second);
  char saved[33];
  memcpy(saved, d->conn_name, sizeof saved);
  // A connection name that the client does not know makes switching to this connection fail. The
  // name is saved before and put back at the end, because the teardown still has to disconnect it.
  snprintf(d->conn_name, sizeof d->conn_name, "nosuch");
  EXPECT_EQ(SQLEndTran(SQL_HANDLE_ENV, env_, SQL_COMMIT), SQL_ERROR);
  EXPECT_EQ(as_env(env_)->error, kErrTxnEnv);
  // Only that the connection has an error is checked, not which one.
  EXPECT_NE(d->error, 0);
  memcpy(d->conn_name, saved, sizeof saved);
}

// The text after COMMIT or ROLLBACK gives 0 if it is blank or the word WORK in any letter case
// with blanks or tabs around it, and 1 for anything else.
TEST(WorkSuffix, Table) {
  struct Case {
    const char *text;
    int result;
  };
  // "WORK" with no blank before it is accepted too. A longer word, a shorter one, a second word or
  // a semicolon is not.
  const Case kCases[] = {
      {"", 0},       {"   ", 0},   {" \t", 0},     {" WORK", 0},  {"  work ", 0}, {"\tWoRk\t ", 0},
      {" WORKS", 1}, {" WOR", 1},  {" work x", 1}, {" x", 1},     {"WORK", 0},    {" WORK;", 1},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(is_work_suffix(c.text), c.result);
  }
}

// A zeroed record on the stack is enough, because stmt_is_query reads only the kind, the text and
// has_columns and needs no connection.
TEST(StmtIsQuery, KindsAndBuiltInProcedures) {
  struct Case {
    int32_t kind;
    const char *text;
    uint8_t has_columns;
    bool query;
  };
  // The built-in names win over has_columns: odbci_create_copy has columns set and is still no
  // query, and odbci_end_copy has none and is one. For myproc, which is not in the table,
  // has_columns decides. The "(1)" shows that text after the name does not prevent a match.
  const Case kCases[] = {
      {1, "select 1", 0, true},
      {0, "set x", 1, false},
      {5, "insert into t", 1, false},
      {2, "call odbci_continue_copy(1)", 0, true},
      {2, "call odbci_end_copy", 0, true},
      {2, "call odbci_create_copy", 1, false},
      {2, "call odbci_unlink_table(x)", 1, false},
      {2, "call odbci_link_data_source", 1, false},
      {2, "call myproc", 1, true},
      {2, "call myproc", 0, false},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    odbc_stmt_t s = {};
    s.stmt_kind = c.kind;
    // The cast only fits the field's type; the function reads the text and does not write to it.
    s.text = const_cast<char *>(c.text);
    s.has_columns = c.has_columns;
    EXPECT_EQ(stmt_is_query(&s), c.query);
  }
}

// Runs on a connection that was never connected, so it sees the values given at allocation.
// Auto-commit and packet size are non-zero there and count as set. The login timeout counts as set
// only once it differs from 15.
TEST(DbcAttrIsSet, Defaults) {
  SQLHANDLE env = nullptr, h = nullptr;
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &env), SQL_SUCCESS);
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &h), SQL_SUCCESS);
  odbc_dbc_t *dbc = as_dbc(h);
  EXPECT_EQ(dbc_attr_is_set(dbc, SQL_ATTR_AUTOCOMMIT), 1);
  EXPECT_EQ(dbc_attr_is_set(dbc, SQL_ATTR_PACKET_SIZE), 1);
  EXPECT_EQ(dbc_attr_is_set(dbc, SQL_ATTR_LOGIN_TIMEOUT), 0);
  EXPECT_EQ(dbc_attr_is_set(dbc, SQL_ATTR_ACCESS_MODE), 0);
  EXPECT_EQ(dbc_attr_is_set(dbc, SQL_ATTR_TRACE), 0);
  // A number that is no attribute at all answers 0, like the attributes that are not kept, and not
  // an error.
  EXPECT_EQ(dbc_attr_is_set(dbc, 9999), 0);
  dbc->login_timeout = 30;
  EXPECT_EQ(dbc_attr_is_set(dbc, SQL_ATTR_LOGIN_TIMEOUT), 1);
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, h), SQL_SUCCESS);
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, env), SQL_SUCCESS);
}

}  // namespace
}  // namespace vxodbc
