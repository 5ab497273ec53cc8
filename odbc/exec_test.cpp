// Running SQL through the driver's exports against the stand-in SQL
// server on loopback: direct and prepared execution over parameter sets,
// data at execution, results, row sets, SQLGetData pieces, transactions
// and the statement and connection attributes.
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "odbc/internal/exec.h"
#include "odbc/internal/stmt.h"
#include "sqlclient/internal/db_handle.h"
#include "sqlclient/internal/net.h"
#include "sqlclient/internal/rq_handle.h"
#include "sqlclient/internal/sql_env.h"
#include "sqlclient/net/sql_standin.h"

namespace vxodbc {
namespace {

// ODBC entry points take SQLCHAR pointers without const, so a literal or a c_str() has to lose its
// const here. The result is meant for input arguments; writing through a pointer made from a
// literal would be undefined behaviour.
SQLCHAR *text(const char *s) { return reinterpret_cast<SQLCHAR *>(const_cast<char *>(s)); }

// Reads the first diagnostic record of a handle and returns its five-character SQLSTATE, or "none"
// when there is no record. ODBC functions replace a handle's diagnostics when they are called on
// it, so this has to run straight after the call being checked and on the same handle.
std::string state_of(SQLSMALLINT type, SQLHANDLE h) {
  SQLCHAR state[6] = {};
  SQLCHAR msg[300] = {};
  SQLINTEGER native = 0;
  if (SQLGetDiagRec(type, h, 1, state, &native, msg, sizeof msg, nullptr) == SQL_NO_DATA) return "none";
  return reinterpret_cast<char *>(state);
}

// Text of the statement's first diagnostic record, empty when there is none. It is mostly streamed
// into assertions, where a failed ODBC call then explains itself.
std::string message_of(SQLHANDLE stmt) {
  SQLCHAR state[6] = {};
  SQLCHAR msg[400] = {};
  SQLINTEGER native = 0;
  if (SQLGetDiagRec(SQL_HANDLE_STMT, stmt, 1, state, &native, msg, sizeof msg, nullptr) == SQL_NO_DATA) return "";
  return reinterpret_cast<char *>(msg);
}

// Fixture that gives a test a connected driver: environment, connection and statement are made in
// that order by SetUp and released in the reverse order by TearDown. The server is shared by the
// tests of a suite, while the handles and the table name are new for each test. A test that
// changes connection state has to put it back before it ends, since TearDown checks that the
// disconnect succeeds.
class Exec : public ::testing::Test {
 protected:
  // One server serves the whole suite. A derived fixture inherits this function and the static
  // pointer, and since googletest runs suites one after another, each suite creates its own server
  // and deletes it before the next suite stores its pointer.
  static void SetUpTestSuite() { server_ = new vxsql_test::SqlStandIn(); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    // A port of 0 means there is nothing to connect to. The ASSERT leaves SetUp at once, and
    // googletest then skips the test body but still runs TearDown.
    ASSERT_NE(server_->port(), 0);
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &env_), SQL_SUCCESS);
    // ODBC requires the version on the environment before a connection handle is allocated from
    // it. The virtual version() lets a derived fixture run the same set-up as an ODBC 2
    // application.
    ASSERT_EQ(SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(version()), 0), SQL_SUCCESS);
    dbc_ = connect();
    stmt_ = new_stmt(dbc_);
    // Each test has its own table names, made fresh.
    table_ = std::string("t_") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Also the first statement sent by the test, so a connection that does not work shows up here.
    // IF EXISTS makes the drop succeed when the server holds no such table.
    run("DROP TABLE IF EXISTS " + table_);
  }
  void TearDown() override {
    // Connections a test opened beyond dbc_ are closed here, so a test that stops at an ASSERT
    // does not leave them behind. They have to go before the environment, which ODBC does not free
    // while connection handles exist on it.
    for (SQLHANDLE d : extra_) {
      SQLDisconnect(d);
      SQLFreeHandle(SQL_HANDLE_DBC, d);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
    // ODBC refuses a disconnect with state 25000 while a transaction is open. This check therefore
    // also catches a test that switched to manual commit and left work neither committed nor
    // rolled back.
    EXPECT_EQ(SQLDisconnect(dbc_), SQL_SUCCESS) << state_of(SQL_HANDLE_DBC, dbc_);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, env_), SQL_SUCCESS);
  }
  virtual intptr_t version() const { return 3; }
  // Opens a further connection to the suite's server. The extra text is appended to the connection
  // string as it stands, so it has to start with its own semicolon, as in ";SCROLLCUR=ON".
  // Failures are recorded with EXPECT, and the handle is returned in either case.
  SQLHANDLE connect(const std::string &extra = "") {
    SQLHANDLE dbc = nullptr;
    EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc), SQL_SUCCESS);
    const std::string in = "DRIVER=vxodbc9;HOST=127.0.0.1;DATABASE=demo;SERVICE=" +
                           std::to_string(server_->port()) + ";UID=alice;PWD=secret" + extra;
    EXPECT_EQ(SQLDriverConnect(dbc, nullptr, text(in.c_str()), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT),
              SQL_SUCCESS)
        << state_of(SQL_HANDLE_DBC, dbc);
    return dbc;
  }
  SQLHANDLE new_stmt(SQLHANDLE dbc) {
    SQLHANDLE s = nullptr;
    EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &s), SQL_SUCCESS);
    return s;
  }
  // Runs a statement directly and closes its cursor.
  void run(const std::string &sql, SQLHANDLE stmt = nullptr) {
    SQLHANDLE s = stmt ? stmt : stmt_;
    const SQLRETURN rc = SQLExecDirect(s, text(sql.c_str()), SQL_NTS);
    // ODBC 3 answers SQL_NO_DATA for a searched update or delete that touched no row, which is a
    // normal outcome for a clean-up statement. Anything else, SQL_SUCCESS_WITH_INFO included,
    // fails the test and prints the SQL with its diagnostics.
    EXPECT_TRUE(rc == SQL_SUCCESS || rc == SQL_NO_DATA) << sql << ": " << rc << " " << state_of(SQL_HANDLE_STMT, s)
                                                        << " " << message_of(s);
    // Without the close, a query run through here would leave its cursor open and the next
    // execution on the same statement would fail with an invalid cursor state. The close also
    // means the row count has to be read by code that calls SQLExecDirect itself.
    SQLFreeStmt(s, SQL_CLOSE);
  }
  // Every row of a query as "a|b|c" lines, read with SQLGetData.
  std::vector<std::string> rows(const std::string &sql, SQLHANDLE stmt = nullptr) {
    // Without a handle the query runs on stmt_, and a direct execution replaces whatever was
    // prepared there. A test that wants to go on executing its prepared text has to pass another
    // statement.
    SQLHANDLE s = stmt ? stmt : stmt_;
    std::vector<std::string> out;
    EXPECT_EQ(SQLExecDirect(s, text(sql.c_str()), SQL_NTS), SQL_SUCCESS) << sql << " " << message_of(s);
    SQLSMALLINT cols = 0;
    EXPECT_EQ(SQLNumResultCols(s, &cols), SQL_SUCCESS);
    // The loop ends on anything but SQL_SUCCESS, so a fetch error looks like the end of the result
    // here. The caller notices it because the returned lines are then fewer than the expected
    // ones.
    while (SQLFetch(s) == SQL_SUCCESS) {
      std::string line;
      for (SQLSMALLINT c = 1; c <= cols; ++c) {
        // Room for 255 characters and the terminator. A longer value would give
        // SQL_SUCCESS_WITH_INFO and fail the check below, so long columns are compared through
        // length() or read in a loop of their own.
        char buf[256] = {};
        SQLLEN ind = 0;
        EXPECT_EQ(SQLGetData(s, c, SQL_C_CHAR, buf, sizeof buf, &ind), SQL_SUCCESS) << message_of(s);
        if (c > 1) line += "|";
        // The indicator decides before the buffer is looked at. A NULL becomes the word NULL and
        // an empty string an empty field, so the two stay apart: 1|2|NULL against 1|2|.
        line += ind == SQL_NULL_DATA ? "NULL" : buf;
      }
      out.push_back(line);
    }
    SQLFreeStmt(s, SQL_CLOSE);
    return out;
  }
  static vxsql_test::SqlStandIn *server_;
  SQLHANDLE env_ = nullptr, dbc_ = nullptr, stmt_ = nullptr;
  std::vector<SQLHANDLE> extra_;
  std::string table_;
};

// The storage for the static member. It stays null until SetUpTestSuite runs and is null again
// after TearDownTestSuite.
vxsql_test::SqlStandIn *Exec::server_ = nullptr;

TEST_F(Exec, CreateInsertSelect) {
  run("create table " + table_ + " (id integer, name varchar(20))");
  // Executed directly instead of through run(), because run() closes the statement and the row
  // count and column count below belong to this execution.
  ASSERT_EQ(SQLExecDirect(stmt_, text(("insert into " + table_ + " values (1, 'abc')").c_str()), SQL_NTS), SQL_SUCCESS)
      << message_of(stmt_);
  SQLLEN count = 0;
  ASSERT_EQ(SQLRowCount(stmt_, &count), SQL_SUCCESS);
  EXPECT_EQ(count, 1);
  SQLSMALLINT cols = -1;
  // Starting from -1 shows that the driver really wrote the 0 that marks a statement without a
  // result set.
  EXPECT_EQ(SQLNumResultCols(stmt_, &cols), SQL_SUCCESS);
  EXPECT_EQ(cols, 0);
  EXPECT_EQ(rows("select id, name from " + table_), std::vector<std::string>({"1|abc"}));
  // A query answers -1 rows.
  ASSERT_EQ(SQLExecDirect(stmt_, text(("select id from " + table_).c_str()), SQL_NTS), SQL_SUCCESS);
  EXPECT_EQ(SQLRowCount(stmt_, &count), SQL_SUCCESS);
  EXPECT_EQ(count, -1);
  SQLFreeStmt(stmt_, SQL_CLOSE);
  // The server's refusal reaches the application with its text.
  EXPECT_EQ(SQLExecDirect(stmt_, text("select * from no_such_table_here"), SQL_NTS), SQL_ERROR);
  EXPECT_NE(message_of(stmt_).find("no such table"), std::string::npos) << message_of(stmt_);
}

// Column-wise parameter arrays: one SQLExecute sends three sets, and afterwards the statement
// holds one result per set, each with its own row count of 1. SQLMoreResults steps through them:
// two successes lead to results two and three, and the third call finds none.
TEST_F(Exec, PreparedInsertOverThreeParameterSets) {
  run("create table " + table_ + " (id integer, name varchar(20))");
  ASSERT_EQ(SQLPrepare(stmt_, text(("insert into " + table_ + " values (?, ?)").c_str()), SQL_NTS), SQL_SUCCESS)
      << message_of(stmt_);
  SQLSMALLINT n = 0;
  ASSERT_EQ(SQLNumParams(stmt_, &n), SQL_SUCCESS);
  EXPECT_EQ(n, 2);
  int32_t ids[3] = {10, 20, 30};
  // Column-wise binding steps by the buffer length given to SQLBindParameter, so the 8 passed
  // there has to equal the width of this array. Set 2 then starts at byte 16 and reads "three".
  char names[3][8] = {"one", "two", "three"};
  SQLLEN name_ind[3] = {SQL_NTS, SQL_NTS, SQL_NTS};
  // Preset to 99, a value the checks below do not accept, so a status entry the driver left
  // untouched is noticed.
  SQLUSMALLINT status[3] = {99, 99, 99};
  SQLULEN processed = 0;
  ASSERT_EQ(SQLSetStmtAttr(stmt_, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(3), 0), SQL_SUCCESS);
  ASSERT_EQ(SQLSetStmtAttr(stmt_, SQL_ATTR_PARAM_STATUS_PTR, status, 0), SQL_SUCCESS);
  ASSERT_EQ(SQLSetStmtAttr(stmt_, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0), SQL_SUCCESS);
  ASSERT_EQ(SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, ids, 0, nullptr), SQL_SUCCESS);
  ASSERT_EQ(SQLBindParameter(stmt_, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, names, 8, name_ind),
            SQL_SUCCESS);
  ASSERT_EQ(SQLExecute(stmt_), SQL_SUCCESS) << message_of(stmt_);
  EXPECT_EQ(processed, 3u);
  for (SQLUSMALLINT s : status) EXPECT_EQ(s, SQL_PARAM_SUCCESS);
  SQLLEN count = 0;
  ASSERT_EQ(SQLRowCount(stmt_, &count), SQL_SUCCESS);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(SQLMoreResults(stmt_), SQL_SUCCESS);
  EXPECT_EQ(SQLRowCount(stmt_, &count), SQL_SUCCESS);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(SQLMoreResults(stmt_), SQL_SUCCESS);
  EXPECT_EQ(SQLMoreResults(stmt_), SQL_NO_DATA);
  // The bindings point at locals of this test, and the array size would apply to later executions
  // as well. Both are put back before rows() uses the same statement for an ordinary query.
  SQLFreeStmt(stmt_, SQL_RESET_PARAMS);
  ASSERT_EQ(SQLSetStmtAttr(stmt_, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(1), 0), SQL_SUCCESS);
  EXPECT_EQ(rows("select id, name from " + table_ + " order by id"),
            std::vector<std::string>({"10|one", "20|two", "30|three"}));
}

TEST_F(Exec, RowWiseParameterArraysInsertTheRowsGiven) {
  // A row-wise array (what fast batch inserts of applications bind): the
  // bind type is the row's size and every row's values and indicators are
  // read from their own row, never from the first's place.
  run("create table " + table_ + " (id integer, n integer, name varchar(20))");
  ASSERT_EQ(SQLPrepare(stmt_, text(("insert into " + table_ + " values (?, ?, ?)").c_str()), SQL_NTS), SQL_SUCCESS)
      << message_of(stmt_);
  // The compiler pads this struct so that the SQLLEN members are aligned. With an 8-byte SQLLEN it
  // takes 56 bytes, so the bind type has to be sizeof(Row) and not the sum of the members. The
  // third row's name then lies 112 bytes after the first's.
  struct Row {
    int32_t id;
    SQLLEN id_ind;
    int32_t n;
    SQLLEN n_ind;
    char name[12];
    SQLLEN name_ind;
  };
  // Each row uses its indicators differently: a null-terminated name, a NULL name beside valid
  // numbers, and a name with the explicit length 5. An indicator of 0 on an integer is not a NULL,
  // so the id 0 of the first row is stored as 0. The value 300000 needs more than 16 bits.
  Row r[3] = {{0, 0, 1, 0, "one", SQL_NTS}, {1, 0, 2, 0, "", SQL_NULL_DATA}, {2, 0, 300000, 0, "three", 5}};
  ASSERT_EQ(SQLSetStmtAttr(stmt_, SQL_ATTR_PARAM_BIND_TYPE, reinterpret_cast<SQLPOINTER>(sizeof(Row)), 0),
            SQL_SUCCESS)
      << state_of(SQL_HANDLE_STMT, stmt_);
  SQLULEN bind_type = 0;
  ASSERT_EQ(SQLGetStmtAttr(stmt_, SQL_ATTR_PARAM_BIND_TYPE, &bind_type, 0, nullptr), SQL_SUCCESS);
  // Only the low 32 bits are compared, so the check does not depend on what the upper half of the
  // 64-bit variable holds.
  EXPECT_EQ(bind_type & 0xffffffff, sizeof(Row));
  ASSERT_EQ(SQLSetStmtAttr(stmt_, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(3), 0), SQL_SUCCESS);
  ASSERT_EQ(SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &r[0].id, 0, &r[0].id_ind),
            SQL_SUCCESS);
  ASSERT_EQ(SQLBindParameter(stmt_, 2, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &r[0].n, 0, &r[0].n_ind),
            SQL_SUCCESS);
  // In row-wise binding the buffer length describes the one name field and does not set the step
  // from row to row. That step comes from the bind type for values and indicators alike.
  ASSERT_EQ(SQLBindParameter(stmt_, 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, r[0].name, sizeof r[0].name,
                             &r[0].name_ind),
            SQL_SUCCESS);
  ASSERT_EQ(SQLExecute(stmt_), SQL_SUCCESS) << message_of(stmt_);
  SQLFreeStmt(stmt_, SQL_RESET_PARAMS);
  ASSERT_EQ(SQLSetStmtAttr(stmt_, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(1), 0), SQL_SUCCESS);
  // Bind type 0 is ODBC's column-wise binding, the default. Left at sizeof(Row), it would make
  // later parameter arrays on this statement step by the size of a struct they do not use.
  ASSERT_EQ(SQLSetStmtAttr(stmt_, SQL_ATTR_PARAM_BIND_TYPE, reinterpret_cast<SQLPOINTER>(0), 0), SQL_SUCCESS);
  EXPECT_EQ(rows("select id, n, name from " + table_ + " order by id"),
            std::vector<std::string>({"0|1|one", "1|2|NULL", "2|300000|three"}));
}

TEST_F(Exec, TheServerRefusesValuesItsColumnsCannotHold) {
  // A date that does not exist or a text longer than its column is
  // refused with the server's error, as a literal or as a parameter, and
  // the table never holds such a row: its SELECT goes on working.
  run("create table " + table_ + " (id integer, d date, ts timestamp, c varchar(5), n nchar(2))");
  struct Case {
    const char *values;
    SQLINTEGER native;  // 0: stored
  };
  // The first row fills its columns exactly (five and two characters) and uses the leap day of
  // 2024, so the limits themselves are accepted. The others each break one rule: a day past the
  // end of its month, 29 February in the common year 2023, the year 0, or one character too many.
  // Dates and timestamps answer -20229, texts -20129.
  const Case kCases[] = {
      {"(1, '2024-02-29', '2024-02-29 10:00:00', 'abcde', 'xy')", 0},
      {"(2, '2024-02-30', null, null, null)", -20229},
      {"(3, '2023-02-29', null, null, null)", -20229},
      {"(4, '2024-04-31', null, null, null)", -20229},
      {"(5, '0000-01-01', null, null, null)", -20229},
      {"(6, null, '2024-02-30 00:00:00', null, null)", -20229},
      {"(7, null, null, 'abcdef', null)", -20129},
      {"(8, null, null, null, 'xyz')", -20129},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.values);
    const std::string sql = "insert into " + table_ + " values " + c.values;
    const SQLRETURN rc = SQLExecDirect(stmt_, text(sql.c_str()), SQL_NTS);
    if (c.native == 0) {
      EXPECT_EQ(rc, SQL_SUCCESS) << message_of(stmt_);
    } else {
      EXPECT_EQ(rc, SQL_ERROR);
      SQLCHAR state[6] = {}, msg[300] = {};
      SQLINTEGER native = 0;
      // The native error is checked instead of the SQLSTATE, since it is the server's own number
      // and tells a bad date from a text that is too long.
      ASSERT_EQ(SQLGetDiagRec(SQL_HANDLE_STMT, stmt_, 1, state, &native, msg, sizeof msg, nullptr), SQL_SUCCESS);
      EXPECT_EQ(native, c.native) << msg;
    }
    SQLFreeStmt(stmt_, SQL_CLOSE);
  }
  // As parameters: 30 February and a six-byte text.
  ASSERT_EQ(SQLPrepare(stmt_, text(("insert into " + table_ + " (id, d, c) values (?, ?, ?)").c_str()), SQL_NTS),
            SQL_SUCCESS);
  int32_t id = 9;
  SQL_DATE_STRUCT day = {2024, 2, 30};
  char c6[8] = "abcdef";
  SQLLEN c_ind = SQL_NTS;
  ASSERT_EQ(SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &id, 0, nullptr), SQL_SUCCESS);
  ASSERT_EQ(SQLBindParameter(stmt_, 2, SQL_PARAM_INPUT, SQL_C_TYPE_DATE, SQL_TYPE_DATE, 10, 0, &day, 0, nullptr),
            SQL_SUCCESS);
  ASSERT_EQ(SQLBindParameter(stmt_, 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 5, 0, c6, sizeof c6, &c_ind),
            SQL_SUCCESS);
  // Two values are wrong at once here, the date and the six-character text, so the test asks for
  // an error without saying which of them is reported.
  EXPECT_EQ(SQLExecute(stmt_), SQL_ERROR);
  // Bound buffers are read at execution, so correcting them in place is enough and nothing is
  // bound or prepared again. The day becomes 29 and the zero at index 5 shortens the text to
  // "abcde", which fits varchar(5).
  day.day = 29;
  c6[5] = 0;
  EXPECT_EQ(SQLExecute(stmt_), SQL_SUCCESS) << message_of(stmt_);
  SQLFreeStmt(stmt_, SQL_RESET_PARAMS);
  // An UPDATE is checked the same way.
  EXPECT_EQ(SQLExecDirect(stmt_, text(("update " + table_ + " set d = '2023-02-29' where id = 1").c_str()), SQL_NTS),
            SQL_ERROR);
  SQLFreeStmt(stmt_, SQL_CLOSE);
  // Two rows are left: number 1, whose date the refused UPDATE did not change, and number 9 from
  // the corrected parameters. None of the refused ids 2 to 8 appears.
  EXPECT_EQ(rows("select id, d, c from " + table_ + " order by id"),
            std::vector<std::string>({"1|2024-02-29|abcde", "9|2024-02-29|abcde"}));
}

TEST_F(Exec, BlocksReadAheadKeepEveryCursorWhole) {
  // The next block of a cursor is asked for while the application reads
  // this one. Two cursors fetched in turn, a third statement between their
  // fetches, a cursor closed mid-way and executed again: each sees every
  // row of its own result once, in order.
  run("create table " + table_ + " (id integer, pad varchar(40))");
  // The recursive query makes the ids 1 to 6000 inside the server, which saves 6,000 inserts. The
  // pad value is "row " and 30 digits, 34 characters, so it fits its column.
  run("insert into " + table_ +
      " with recursive r(x) as (select 1 union all select x + 1 from r where x < 6000) "
      "select x, printf('row %030d', x) from r");
  SQLHANDLE a = new_stmt(dbc_), b = new_stmt(dbc_), other = new_stmt(dbc_);
  const std::string q = "select id from " + table_ + " order by id";
  ASSERT_EQ(SQLExecDirect(a, text(q.c_str()), SQL_NTS), SQL_SUCCESS) << message_of(a);
  // The second cursor runs in descending order. The two expected sequences differ at each step,
  // and a block delivered to the wrong cursor would show up as a wrong id at once.
  ASSERT_EQ(SQLExecDirect(b, text((q + " desc").c_str()), SQL_NTS), SQL_SUCCESS) << message_of(b);
  SQLINTEGER va = 0, vb = 0;
  SQLLEN ia = 0, ib = 0;
  // Statements a and b keep these bindings through SQL_CLOSE. That is why the later queries on a
  // still deliver into va without being bound again.
  SQLBindCol(a, 1, SQL_C_LONG, &va, 0, &ia);
  SQLBindCol(b, 1, SQL_C_LONG, &vb, 0, &ib);
  int next_a = 1, next_b = 6000;
  bool bad = false, ahead_seen = false;
  // Reaches through the driver's connection to the client library's network handle, because no
  // ODBC call tells whether a read-ahead request is outstanding. The pointers are checked with
  // ASSERT before the loop dereferences them.
  auto *d = static_cast<odbc_dbc_t *>(dbc_);
  db_zm_hdl_t *z = d->sql_env->slot_of(zm_get_curdbhdl(d->sql_env));
  ASSERT_TRUE(z && z->rq() && z->rq()->nethdl());
  for (int i = 0; i < 6000 && !bad; i++) {
    ASSERT_EQ(SQLFetch(a), SQL_SUCCESS) << i;
    // Collected with |= over the whole loop, since a request need not be outstanding after each
    // fetch. One sighting is enough to show that the rows were read with read-ahead in use, so
    // that the test really covers it.
    ahead_seen |= z->rq()->nethdl()->ahead_outstanding();
    ASSERT_EQ(SQLFetch(b), SQL_SUCCESS) << i;
    // The expected ids move on inside the comparison: the first pass wants 1 and 6000, the second
    // 2 and 5999. When a differs, the second half is skipped and next_b stays, which does not
    // matter because the loop ends on bad.
    bad = va != next_a++ || vb != next_b--;
    EXPECT_FALSE(bad) << i << ": " << va << " " << vb;
    // True for i = 7, 707, 1407 and so on up to 5607, nine times in all. The interruptions are
    // spread over the result instead of hitting one place.
    if (i % 700 == 7) {
      // Another request between the two cursors' fetches.
      ASSERT_EQ(SQLExecDirect(other, text(("select count(*) from " + table_).c_str()), SQL_NTS), SQL_SUCCESS);
      SQLFreeStmt(other, SQL_CLOSE);
    }
  }
  EXPECT_EQ(SQLFetch(a), SQL_NO_DATA);
  EXPECT_EQ(SQLFetch(b), SQL_NO_DATA);
  EXPECT_TRUE(ahead_seen);
  SQLFreeStmt(a, SQL_CLOSE);
  SQLFreeStmt(b, SQL_CLOSE);
  // Closed after 3,000 rows (blocks read ahead), then the same statement again and another text.
  for (const char *where : {"", " where id > 4500"}) {
    SCOPED_TRACE(where);
    ASSERT_EQ(SQLExecDirect(a, text(("select id from " + table_ + where + " order by id").c_str()), SQL_NTS),
              SQL_SUCCESS);
    const int first = *where ? 4501 : 1;
    for (int i = 0; i < (*where ? 1500 : 3000); i++) {
      ASSERT_EQ(SQLFetch(a), SQL_SUCCESS);
      ASSERT_EQ(va, first + i);
    }
    SQLFreeStmt(a, SQL_CLOSE);
  }
  ASSERT_EQ(SQLExecDirect(a, text(q.c_str()), SQL_NTS), SQL_SUCCESS);
  int n = 0;
  while (SQLFetch(a) == SQL_SUCCESS) {
    ASSERT_EQ(va, n + 1);
    n++;
  }
  EXPECT_EQ(n, 6000);
  SQLFreeStmt(a, SQL_CLOSE);
  // In manual-commit mode a statement between the blocks begins the
  // transaction (the fetch requests' transaction record changes).
  ASSERT_EQ(SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
            SQL_SUCCESS);
  // Opened after auto-commit went off but before a statement changed data. The INSERT at row 2,600
  // then falls between the blocks of this cursor.
  ASSERT_EQ(SQLExecDirect(a, text(q.c_str()), SQL_NTS), SQL_SUCCESS);
  n = 0;
  while (SQLFetch(a) == SQL_SUCCESS) {
    ASSERT_EQ(va, n + 1);
    if (++n == 2600) {
      // The new row has id 0 and would sort before the rows already read. The cursor still has to
      // deliver 1 to 6000 without a gap or a repeat, which the count after the loop confirms.
      ASSERT_EQ(SQLExecDirect(other, text(("insert into " + table_ + " values (0, 'x')").c_str()), SQL_NTS),
                SQL_SUCCESS);
      SQLFreeStmt(other, SQL_CLOSE);
    }
  }
  EXPECT_EQ(n, 6000);
  SQLFreeStmt(a, SQL_CLOSE);
  // Takes back the row with id 0 and ends the transaction, so that auto-commit is switched on
  // again with nothing pending.
  ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK), SQL_SUCCESS);
  ASSERT_EQ(SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0),
            SQL_SUCCESS);
  for (SQLHANDLE h : {a, b, other}) SQLFreeHandle(SQL_HANDLE_STMT, h);
}

TEST_F(Exec, ParameterArraysGoInFewRequestsInManualCommit) {
  // In manual-commit mode the sets of a prepared INSERT travel as batches:
  // 2,000 rows in a handful of requests, each row stored as given (a NULL,
  // wide and narrow texts), the row counts set by set; a row the server
  // refuses stops the array without a status array, and with one the
  // other sets go on.
  run("create table " + table_ + " (id integer, name varchar(5))");
  ASSERT_EQ(SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
            SQL_SUCCESS);
  ASSERT_EQ(SQLPrepare(stmt_, text(("insert into " + table_ + " values (?, ?)").c_str()), SQL_NTS), SQL_SUCCESS);
  constexpr int kRows = 2000;
  std::vector<int32_t> ids(kRows);
  // Six UTF-16 units per name: up to five characters and a terminator that the zero fill provides.
  // This is the 12 bytes passed as the buffer length below, which is the step between the sets.
  std::vector<char16_t> names(kRows * 6, 0);
  std::vector<SQLLEN> name_ind(kRows, SQL_NTS);
  for (int r = 0; r < kRows; r++) {
    ids[r] = r;
    // Odd rows get a text with a character outside ASCII, even rows the letter n and the last
    // digit of the row number. Row 8 is "n8" and row 9 the non-ASCII one, so both lengths and both
    // kinds alternate through the batch.
    std::u16string t = r % 2 ? u"f\u00fcnf" : u"n" + std::u16string(1, static_cast<char16_t>(u'0' + r % 10));
    std::copy(t.begin(), t.end(), names.begin() + r * 6);
  }
  name_ind[7] = SQL_NULL_DATA;
  // Counts the lines of the server's trace. The difference taken around SQLExecute measures how
  // much the execution added to it, and the limit of 10 would be far exceeded if the 2,000 rows
  // left a line each.
  auto trace_lines = [&] {
    const std::string t = server_->trace();
    return std::count(t.begin(), t.end(), '\n');
  };
  ASSERT_EQ(SQLSetStmtAttr(stmt_, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(kRows), 0), SQL_SUCCESS);
  ASSERT_EQ(SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, ids.data(), 0, nullptr),
            SQL_SUCCESS);
  ASSERT_EQ(SQLBindParameter(stmt_, 2, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, 5, 0, names.data(), 12,
                             name_ind.data()),
            SQL_SUCCESS);
  const auto before = trace_lines();
  ASSERT_EQ(SQLExecute(stmt_), SQL_SUCCESS) << message_of(stmt_);
  EXPECT_LT(trace_lines() - before, 10);
  SQLLEN count = 0;
  ASSERT_EQ(SQLRowCount(stmt_, &count), SQL_SUCCESS);
  // The row count is still that of one set, the first, although the sets travelled together.
  EXPECT_EQ(count, 1);
  ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT), SQL_SUCCESS);
  SQLFreeStmt(stmt_, SQL_CLOSE);
  // The checks use a second statement because stmt_ has to keep its prepared INSERT: the cases
  // further down execute it again without preparing it.
  SQLHANDLE q = new_stmt(dbc_);
  // count(name) leaves out NULLs, so it is one less than count(*) because of row 7. The ids 0 to
  // 1999 add up to 1999 * 2000 / 2 = 1999000, which would differ if a row were lost or stored
  // twice.
  EXPECT_EQ(rows("select count(*), count(name), sum(id) from " + table_, q),
            std::vector<std::string>({"2000|1999|1999000"}));
  EXPECT_EQ(rows("select id, name from " + table_ + " where id in (6, 7, 8, 9) order by id", q),
            std::vector<std::string>({"6|n6", "7|NULL", "8|n8", "9|f\xc3\xbcnf"}));
  // Row 3 of 5 is too long for its column.
  struct Case {
    bool status_array;
    SQLRETURN rc;
    const char *stored;  // ids stored, beyond those of before
  };
  // The same bad third set with and without a status array. Without one the execution fails there:
  // two rows stored, three sets processed. With one the return is SQL_SUCCESS_WITH_INFO, five sets
  // are processed and the rows of sets 4 and 5 are stored too.
  const Case kCases[] = {{false, SQL_ERROR, "3000|3001"}, {true, SQL_SUCCESS_WITH_INFO, "3000|3001|3003|3004"}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.status_array);
    // Clears the ids that this loop writes without touching the 2,000 committed rows. The first
    // pass finds nothing to delete, which run() accepts.
    run("delete from " + table_ + " where id >= 3000", q);
    int32_t id5[5] = {3000, 3001, 3002, 3003, 3004};
    char txt[5][8] = {"a", "b", "toolong", "d", "e"};
    SQLUSMALLINT status[5] = {9, 9, 9, 9, 9};
    SQLULEN processed = 0;
    // Drops the parameters bound by the previous pass or by the large insert, whose arrays have
    // other types and sizes. The prepared text stays.
    SQLFreeStmt(stmt_, SQL_RESET_PARAMS);
    ASSERT_EQ(SQLSetStmtAttr(stmt_, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(5), 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(stmt_, SQL_ATTR_PARAM_STATUS_PTR, c.status_array ? status : nullptr, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(stmt_, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, id5, 0, nullptr),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(stmt_, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 5, 0, txt, 8, nullptr),
              SQL_SUCCESS);
    EXPECT_EQ(SQLExecute(stmt_), c.rc) << message_of(stmt_);
    EXPECT_EQ(processed, c.status_array ? 5u : 3u);
    if (c.status_array) {
      const SQLUSMALLINT want[5] = {SQL_PARAM_SUCCESS, SQL_PARAM_SUCCESS, SQL_PARAM_ERROR, SQL_PARAM_SUCCESS,
                                    SQL_PARAM_SUCCESS};
      for (int i = 0; i < 5; i++) EXPECT_EQ(status[i], want[i]) << i;
    }
    SQLFreeStmt(stmt_, SQL_CLOSE);
    std::string got;
    // Read through q in the same connection and before the rollback, so the uncommitted rows are
    // visible. They are joined with "|" to be compared with the stored column of the case.
    for (const std::string &r : rows("select id from " + table_ + " where id >= 3000 order by id", q))
      got += (got.empty() ? "" : "|") + r;
    EXPECT_EQ(got, c.stored);
    // Undoes the rows of this case, so the next case starts from the same committed 2,000 rows.
    ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK), SQL_SUCCESS);
  }
  SQLFreeStmt(stmt_, SQL_RESET_PARAMS);
  // The status array and the counter were locals of the loop body and no longer exist. The
  // statement has to forget both addresses, or a later execution would write through them.
  ASSERT_EQ(SQLSetStmtAttr(stmt_, SQL_ATTR_PARAM_STATUS_PTR, nullptr, 0), SQL_SUCCESS);
  ASSERT_EQ(SQLSetStmtAttr(stmt_, SQL_ATTR_PARAMS_PROCESSED_PTR, nullptr, 0), SQL_SUCCESS);
  ASSERT_EQ(SQLSetStmtAttr(stmt_, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(1), 0), SQL_SUCCESS);
  SQLFreeHandle(SQL_HANDLE_STMT, q);
  ASSERT_EQ(SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0),
            SQL_SUCCESS);
}

TEST_F(Exec, ALongTextToAWideTargetInPieces) {
  // A long column read as SQL_C_WCHAR: the whole text as UTF-16, piece by
  // piece, each piece whole units with a two-byte terminator, the length
  // what is left in bytes.
  run("create table " + table_ + " (id integer, t lvarchar)");
  // 20,000 zero bytes written as hexadecimal give 40,000 characters "0". With the leading f and
  // the last two characters the value is 40,003 characters long; the two bytes before the "!" are
  // one character in UTF-8 and one unit in UTF-16.
  run("insert into " + table_ + " values (1, 'f' || hex(zeroblob(20000)) || '\xc3\xbc!')");
  ASSERT_EQ(SQLExecDirect(stmt_, text(("select t from " + table_).c_str()), SQL_NTS), SQL_SUCCESS)
      << message_of(stmt_);
  ASSERT_EQ(SQLFetch(stmt_), SQL_SUCCESS);
  std::u16string got;
  // 1,001 units leave room for 1,000 characters and the terminator. The text of 40,003 characters
  // therefore takes 40 full pieces and one of three characters, the 41 calls expected below.
  char16_t piece[1001];
  SQLLEN ind = 0;
  SQLRETURN rc;
  int calls = 0;
  while ((rc = SQLGetData(stmt_, 1, SQL_C_WCHAR, piece, sizeof piece, &ind)) != SQL_NO_DATA) {
    ASSERT_TRUE(rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) << message_of(stmt_);
    // The first indicator is the length of the whole value in bytes, not that of the piece: 2 *
    // 40,003 = 80,006. The terminator is not counted.
    if (calls == 0) {
      EXPECT_EQ(ind, static_cast<SQLLEN>(2 * (1 + 40000 + 2)));
    }
    // Appends up to the terminator, so this relies on each piece being terminated at a whole unit.
    got += piece;
    ++calls;
    if (rc == SQL_SUCCESS) break;
  }
  EXPECT_EQ(got, u"f" + std::u16string(40000, u'0') + u"\u00fc!");
  EXPECT_EQ(calls, 41);
  SQLFreeStmt(stmt_, SQL_CLOSE);
}

// The second set repeats a primary key that is already in the table. With a status array bound,
// the execution returns SQL_SUCCESS_WITH_INFO instead of an error, the status names the failing
// set, and sets 1 and 3 are stored around it. The row that was there keeps its 'x'.
TEST_F(Exec, AFailingSetIsReportedAndTheOthersGoOn) {
  run("create table " + table_ + " (id integer primary key, name varchar(20))");
  run("insert into " + table_ + " values (2, 'x')");
  ASSERT_EQ(SQLPrepare(stmt_, text(("insert into " + table_ + " values (?, 'y')").c_str()), SQL_NTS), SQL_SUCCESS);
  int32_t ids[3] = {1, 2, 3};
  SQLUSMALLINT status[3] = {};
  ASSERT_EQ(SQLSetStmtAttr(stmt_, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(3), 0), SQL_SUCCESS);
  ASSERT_EQ(SQLSetStmtAttr(stmt_, SQL_ATTR_PARAM_STATUS_PTR, status, 0), SQL_SUCCESS);
  ASSERT_EQ(SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, ids, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(SQLExecute(stmt_), SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(status[0], SQL_PARAM_SUCCESS);
  EXPECT_EQ(status[1], SQL_PARAM_ERROR);
  EXPECT_EQ(status[2], SQL_PARAM_SUCCESS);
  SQLFreeStmt(stmt_, SQL_RESET_PARAMS);
  ASSERT_EQ(SQLSetStmtAttr(stmt_, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(1), 0), SQL_SUCCESS);
  EXPECT_EQ(rows("select id, name from " + table_ + " order by id"), std::vector<std::string>({"1|y", "2|x", "3|y"}));
}

TEST_F(Exec, GetDataPiecesAndConversions) {
  run("create table " + table_ + " (s varchar(20), n numeric(10,2), d date, i integer, f float)");
  run("insert into " + table_ + " values ('abcdef', '123.45', '2024-02-29', -12345, 2.5)");
  // The columns n and i are selected twice because a column's value is used up once it has been
  // read. The copies allow a second conversion of the same value without going back to an earlier
  // column.
  ASSERT_EQ(SQLExecDirect(stmt_, text(("select s, n, n, d, i, i from " + table_).c_str()), SQL_NTS), SQL_SUCCESS)
      << message_of(stmt_);
  ASSERT_EQ(SQLFetch(stmt_), SQL_SUCCESS) << message_of(stmt_);
  char buf[8] = {};
  SQLLEN ind = 0;
  // Four bytes hold three characters and the terminator. The indicator gives what was left before
  // the call, so it reads 6 and then 3 for "abcdef", and a third call finds nothing more. The cut
  // shows as state 01004 on the first call and not as an error.
  ASSERT_EQ(SQLGetData(stmt_, 1, SQL_C_CHAR, buf, 4, &ind), SQL_SUCCESS_WITH_INFO);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(ind, 6);
  EXPECT_EQ(state_of(SQL_HANDLE_STMT, stmt_), "01004");
  ASSERT_EQ(SQLGetData(stmt_, 1, SQL_C_CHAR, buf, 4, &ind), SQL_SUCCESS);
  EXPECT_STREQ(buf, "def");
  EXPECT_EQ(ind, 3);
  EXPECT_EQ(SQLGetData(stmt_, 1, SQL_C_CHAR, buf, 4, &ind), SQL_NO_DATA);
  char num[16] = {};
  ASSERT_EQ(SQLGetData(stmt_, 2, SQL_C_CHAR, num, sizeof num, &ind), SQL_SUCCESS) << message_of(stmt_);
  EXPECT_STREQ(num, "123.45");
  double d = 0;
  ASSERT_EQ(SQLGetData(stmt_, 3, SQL_C_DOUBLE, &d, 0, &ind), SQL_SUCCESS) << message_of(stmt_);
  EXPECT_DOUBLE_EQ(d, 123.45);
  SQL_DATE_STRUCT date{};
  ASSERT_EQ(SQLGetData(stmt_, 4, SQL_C_TYPE_DATE, &date, 0, &ind), SQL_SUCCESS) << message_of(stmt_);
  EXPECT_EQ(date.year, 2024);
  EXPECT_EQ(date.month, 2);
  EXPECT_EQ(date.day, 29);
  // "-12345" needs seven bytes with its terminator. A number is not delivered in pieces as a text
  // is, since losing whole digits would change its value, so six bytes give state 22003 and seven
  // succeed.
  char six[6] = {};
  EXPECT_EQ(SQLGetData(stmt_, 5, SQL_C_CHAR, six, sizeof six, &ind), SQL_ERROR);
  EXPECT_EQ(state_of(SQL_HANDLE_STMT, stmt_), "22003");
  char seven[7] = {};
  ASSERT_EQ(SQLGetData(stmt_, 6, SQL_C_CHAR, seven, sizeof seven, &ind), SQL_SUCCESS);
  EXPECT_STREQ(seven, "-12345");
  // A column before one already read.
  EXPECT_EQ(SQLGetData(stmt_, 2, SQL_C_CHAR, num, sizeof num, &ind), SQL_ERROR);
  EXPECT_EQ(state_of(SQL_HANDLE_STMT, stmt_), "07009");
  EXPECT_EQ(SQLFetch(stmt_), SQL_NO_DATA);
  SQLFreeStmt(stmt_, SQL_CLOSE);
  // Preparing another text while a cursor is open closes it first.
  ASSERT_EQ(SQLExecDirect(stmt_, text(("select s from " + table_).c_str()), SQL_NTS), SQL_SUCCESS);
  ASSERT_EQ(SQLFetch(stmt_), SQL_SUCCESS);
  // The open cursor makes SQLPrepare fail with 24000. The application has to close it with
  // SQLFreeStmt before it can give the statement another text.
  ASSERT_EQ(SQLPrepare(stmt_, text(("select i from " + table_).c_str()), SQL_NTS), SQL_ERROR);
  EXPECT_EQ(state_of(SQL_HANDLE_STMT, stmt_), "24000");
  SQLFreeStmt(stmt_, SQL_CLOSE);
  // A NULL value needs an indicator.
  ASSERT_EQ(SQLExecDirect(stmt_, text("select null"), SQL_NTS), SQL_SUCCESS);
  ASSERT_EQ(SQLFetch(stmt_), SQL_SUCCESS);
  // Without an indicator there is no place to report the NULL, and an unchanged buffer could be
  // mistaken for a value. The driver answers 22002.
  EXPECT_EQ(SQLGetData(stmt_, 1, SQL_C_CHAR, buf, sizeof buf, nullptr), SQL_ERROR);
  EXPECT_EQ(state_of(SQL_HANDLE_STMT, stmt_), "22002");
  SQLFreeStmt(stmt_, SQL_CLOSE);
  // A FLOAT column is 53 digits for ODBC 3.
  ASSERT_EQ(SQLExecDirect(stmt_, text(("select f from " + table_).c_str()), SQL_NTS), SQL_SUCCESS);
  SQLSMALLINT type = 0;
  SQLULEN size = 0;
  // No name buffer is given, and the driver reports that with SQL_SUCCESS_WITH_INFO. The type and
  // size are filled in all the same.
  ASSERT_EQ(SQLDescribeCol(stmt_, 1, nullptr, 0, nullptr, &type, &size, nullptr, nullptr), SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(type, SQL_FLOAT);
  EXPECT_EQ(size, 53u);
  SQLFreeStmt(stmt_, SQL_CLOSE);
}

// Walks through the data-at-execution protocol. SQLExecute answers SQL_NEED_DATA, and each
// SQLParamData then ends the parameter before and returns the bound pointer of the next one, until
// the last call runs the statement. The pointers serve as tokens here and their bytes are not the
// data.
TEST_F(Exec, DataAtExecution) {
  run("create table " + table_ + " (id integer, name varchar(20))");
  ASSERT_EQ(SQLPrepare(stmt_, text(("insert into " + table_ + " values (?, ?)").c_str()), SQL_NTS), SQL_SUCCESS);
  int32_t id = 5;
  SQLLEN id_ind = SQL_LEN_DATA_AT_EXEC(0);
  SQLLEN name_ind = SQL_LEN_DATA_AT_EXEC(0);
  char token_id = 'i', token_name = 'n';
  ASSERT_EQ(SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &token_id, 0, &id_ind),
            SQL_SUCCESS);
  ASSERT_EQ(SQLBindParameter(stmt_, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, &token_name, 0, &name_ind),
            SQL_SUCCESS);
  ASSERT_EQ(SQLExecute(stmt_), SQL_NEED_DATA) << message_of(stmt_);
  SQLPOINTER token = nullptr;
  ASSERT_EQ(SQLParamData(stmt_, &token), SQL_NEED_DATA);
  EXPECT_EQ(token, &token_id);
  // An integer is its 4 bytes whatever the length says.
  ASSERT_EQ(SQLPutData(stmt_, &id, 2), SQL_SUCCESS);
  // An integer is not sent in pieces.
  EXPECT_EQ(SQLPutData(stmt_, &id, 4), SQL_ERROR);
  EXPECT_EQ(state_of(SQL_HANDLE_STMT, stmt_), "HY019");
  ASSERT_EQ(SQLParamData(stmt_, &token), SQL_NEED_DATA) << message_of(stmt_);
  EXPECT_EQ(token, &token_name);
  ASSERT_EQ(SQLPutData(stmt_, text("ab"), 2), SQL_SUCCESS);
  // The second piece uses SQL_NTS and is measured up to its terminator. Pieces are appended, so
  // "ab" and "cd" are stored as "abcd".
  ASSERT_EQ(SQLPutData(stmt_, text("cd"), SQL_NTS), SQL_SUCCESS);
  ASSERT_EQ(SQLParamData(stmt_, &token), SQL_SUCCESS) << message_of(stmt_);
  SQLFreeStmt(stmt_, SQL_RESET_PARAMS);
  EXPECT_EQ(rows("select id, name from " + table_), std::vector<std::string>({"5|abcd"}));
  // SQLPutData's argument checks.
  ASSERT_EQ(SQLPrepare(stmt_, text(("insert into " + table_ + " values (?, ?)").c_str()), SQL_NTS), SQL_SUCCESS);
  ASSERT_EQ(SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &id, 0, nullptr), SQL_SUCCESS);
  // Only the second parameter has a data-at-execution indicator now, so the first SQLParamData
  // already asks for the name. The id is taken from its buffer, which still holds 5.
  ASSERT_EQ(SQLBindParameter(stmt_, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, &token_name, 0, &name_ind),
            SQL_SUCCESS);
  ASSERT_EQ(SQLExecute(stmt_), SQL_NEED_DATA);
  ASSERT_EQ(SQLParamData(stmt_, &token), SQL_NEED_DATA);
  // A null pointer is accepted only together with SQL_NULL_DATA. With a length of 0 it gives
  // HY009, and the sequence stays open: the next SQLPutData still belongs to the same parameter.
  EXPECT_EQ(SQLPutData(stmt_, nullptr, 0), SQL_ERROR);
  EXPECT_EQ(state_of(SQL_HANDLE_STMT, stmt_), "HY009");
  ASSERT_EQ(SQLPutData(stmt_, nullptr, SQL_NULL_DATA), SQL_SUCCESS);
  // The parameter has just been sent as NULL, and text cannot be appended to a NULL, hence HY020.
  // The refused piece leaves the value NULL, as the stored row shows.
  EXPECT_EQ(SQLPutData(stmt_, text("x"), 1), SQL_ERROR);
  EXPECT_EQ(state_of(SQL_HANDLE_STMT, stmt_), "HY020");
  ASSERT_EQ(SQLParamData(stmt_, &token), SQL_SUCCESS) << message_of(stmt_);
  SQLFreeStmt(stmt_, SQL_RESET_PARAMS);
  EXPECT_EQ(rows("select id, name from " + table_ + " order by name"),
            std::vector<std::string>({"5|NULL", "5|abcd"}));
}

TEST_F(Exec, RowSetsAndMaxRows) {
  run("create table " + table_ + " (id integer, name varchar(20))");
  for (int i = 1; i <= 7; ++i) run("insert into " + table_ + " values (" + std::to_string(i) + ", 'n" + std::to_string(i) + "')");
  int32_t ids[10] = {};
  char names[10][21] = {};
  SQLLEN name_ind[10] = {};
  SQLUSMALLINT status[10] = {};
  SQLULEN fetched = 0;
  // The row set is larger than the seven rows of the table. One fetch then returns SQL_SUCCESS
  // with 7 as the count, and the three unused entries of the status array are marked
  // SQL_ROW_NOROW.
  ASSERT_EQ(SQLSetStmtAttr(stmt_, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(10), 0), SQL_SUCCESS);
  ASSERT_EQ(SQLSetStmtAttr(stmt_, SQL_ATTR_ROW_STATUS_PTR, status, 0), SQL_SUCCESS);
  ASSERT_EQ(SQLSetStmtAttr(stmt_, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0), SQL_SUCCESS);
  ASSERT_EQ(SQLBindCol(stmt_, 1, SQL_C_LONG, ids, 0, nullptr), SQL_SUCCESS);
  ASSERT_EQ(SQLBindCol(stmt_, 2, SQL_C_CHAR, names, 21, name_ind), SQL_SUCCESS);
  ASSERT_EQ(SQLExecDirect(stmt_, text(("select id, name from " + table_ + " order by id").c_str()), SQL_NTS),
            SQL_SUCCESS);
  ASSERT_EQ(SQLFetch(stmt_), SQL_SUCCESS) << message_of(stmt_);
  EXPECT_EQ(fetched, 7u);
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(status[i], SQL_ROW_SUCCESS);
    EXPECT_EQ(ids[i], i + 1);
    EXPECT_EQ(std::string(names[i]), "n" + std::to_string(i + 1));
    EXPECT_EQ(name_ind[i], 2);
  }
  for (int i = 7; i < 10; ++i) EXPECT_EQ(status[i], SQL_ROW_NOROW);
  EXPECT_EQ(SQLFetch(stmt_), SQL_NO_DATA);
  EXPECT_EQ(SQLFetch(stmt_), SQL_NO_DATA);  // the end stays the end
  SQLFreeStmt(stmt_, SQL_CLOSE);
  // Row-wise binding, three rows at a time.
  struct Row {
    int32_t id;
    SQLLEN id_ind;
    char name[8];
    SQLLEN name_ind;
  } rowset[3] = {};
  SQLFreeStmt(stmt_, SQL_UNBIND);
  ASSERT_EQ(SQLSetStmtAttr(stmt_, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(3), 0), SQL_SUCCESS);
  ASSERT_EQ(SQLSetStmtAttr(stmt_, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(sizeof(Row)), 0), SQL_SUCCESS);
  ASSERT_EQ(SQLBindCol(stmt_, 1, SQL_C_LONG, &rowset[0].id, 0, &rowset[0].id_ind), SQL_SUCCESS);
  ASSERT_EQ(SQLBindCol(stmt_, 2, SQL_C_CHAR, rowset[0].name, 8, &rowset[0].name_ind), SQL_SUCCESS);
  ASSERT_EQ(SQLExecDirect(stmt_, text(("select id, name from " + table_ + " order by id").c_str()), SQL_NTS),
            SQL_SUCCESS);
  ASSERT_EQ(SQLFetch(stmt_), SQL_SUCCESS);
  // The second fetch replaces the first three rows with rows 4 to 6, so the last element holds id
  // 6. Its indicator is 4, the size of the integer in bytes.
  ASSERT_EQ(SQLFetch(stmt_), SQL_SUCCESS);
  EXPECT_EQ(fetched, 3u);
  EXPECT_EQ(rowset[2].id, 6);
  EXPECT_STREQ(rowset[2].name, "n6");
  EXPECT_EQ(rowset[2].id_ind, 4);
  SQLFreeStmt(stmt_, SQL_CLOSE);
  SQLFreeStmt(stmt_, SQL_UNBIND);
  // Bind type, array size and the two pointers are attributes of the statement and survive both
  // SQL_CLOSE and SQL_UNBIND. They have to be put back one by one before the single-row fetches
  // below.
  ASSERT_EQ(SQLSetStmtAttr(stmt_, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(0), 0), SQL_SUCCESS);
  ASSERT_EQ(SQLSetStmtAttr(stmt_, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(1), 0), SQL_SUCCESS);
  ASSERT_EQ(SQLSetStmtAttr(stmt_, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0), SQL_SUCCESS);
  ASSERT_EQ(SQLSetStmtAttr(stmt_, SQL_ATTR_ROW_STATUS_PTR, nullptr, 0), SQL_SUCCESS);
  // At most three rows.
  ASSERT_EQ(SQLSetStmtAttr(stmt_, SQL_ATTR_MAX_ROWS, reinterpret_cast<SQLPOINTER>(3), 0), SQL_SUCCESS);
  ASSERT_EQ(SQLExecDirect(stmt_, text(("select id from " + table_).c_str()), SQL_NTS), SQL_SUCCESS);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(SQLFetch(stmt_), SQL_SUCCESS) << i;
  EXPECT_EQ(SQLFetch(stmt_), SQL_NO_DATA);
  SQLFreeStmt(stmt_, SQL_CLOSE);
  // Scrolling is refused: without SCROLLCUR ON first.
  ASSERT_EQ(SQLExecDirect(stmt_, text(("select id from " + table_).c_str()), SQL_NTS), SQL_SUCCESS);
  EXPECT_EQ(SQLFetchScroll(stmt_, SQL_FETCH_PRIOR, 0), SQL_ERROR);
  EXPECT_EQ(state_of(SQL_HANDLE_STMT, stmt_), "HYC00");
  SQLFreeStmt(stmt_, SQL_CLOSE);
  // With it, a forward-only cursor refuses with HY106.
  SQLHANDLE scrolling = connect(";SCROLLCUR=ON");
  extra_.push_back(scrolling);
  SQLHANDLE s = new_stmt(scrolling);
  ASSERT_EQ(SQLExecDirect(s, text(("select id from " + table_).c_str()), SQL_NTS), SQL_SUCCESS);
  EXPECT_EQ(SQLFetchScroll(s, SQL_FETCH_FIRST, 0), SQL_ERROR);
  EXPECT_EQ(state_of(SQL_HANDLE_STMT, s), "HY106");
  SQLFreeHandle(SQL_HANDLE_STMT, s);
}

// A second connection in auto-commit mode acts as the observer. It sees nothing of the row that
// was rolled back, then the committed row 2, and then row 3 as soon as the first connection turns
// auto-commit back on.
TEST_F(Exec, TransactionsAcrossConnections) {
  run("create table " + table_ + " (id integer)");
  SQLHANDLE other = connect();
  extra_.push_back(other);
  SQLHANDLE reader = new_stmt(other);
  ASSERT_EQ(SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
            SQL_SUCCESS);
  run("insert into " + table_ + " values (1)");
  ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK), SQL_SUCCESS) << state_of(SQL_HANDLE_DBC, dbc_);
  EXPECT_TRUE(rows("select id from " + table_, reader).empty());
  run("insert into " + table_ + " values (2)");
  ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT), SQL_SUCCESS);
  EXPECT_EQ(rows("select id from " + table_, reader), std::vector<std::string>({"2"}));
  // Switching auto-commit on commits the pending work.
  run("insert into " + table_ + " values (3)");
  ASSERT_EQ(SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0),
            SQL_SUCCESS);
  EXPECT_EQ(rows("select id from " + table_ + " order by id", reader), std::vector<std::string>({"2", "3"}));
  SQLFreeHandle(SQL_HANDLE_STMT, reader);
}

TEST_F(Exec, StatementAttributes) {
  SQLULEN v = 0;
  // A value the driver does not support but can replace is not an error: it answers 01S02 and
  // stores its own choice. Here locking becomes read-only concurrency, whose value in ODBC is 1;
  // further down 10,000 rows become 5,000 and a keyset cursor becomes forward-only.
  EXPECT_EQ(SQLSetStmtAttr(stmt_, SQL_ATTR_CONCURRENCY, reinterpret_cast<SQLPOINTER>(SQL_CONCUR_LOCK), 0),
            SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(state_of(SQL_HANDLE_STMT, stmt_), "01S02");
  ASSERT_EQ(SQLGetStmtAttr(stmt_, SQL_ATTR_CONCURRENCY, &v, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(v & 0xffffffff, 1u);
  EXPECT_EQ(SQLSetStmtAttr(stmt_, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(10000), 0),
            SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(state_of(SQL_HANDLE_STMT, stmt_), "01S02");
  ASSERT_EQ(SQLGetStmtAttr(stmt_, SQL_ATTR_ROW_ARRAY_SIZE, &v, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(v, 5000u);
  // 4294967296 is 2 to the power of 32, one more than 32 bits can hold. It is refused with 22000
  // instead of being cut to 0, which ODBC reads as no limit.
  EXPECT_EQ(SQLSetStmtAttr(stmt_, SQL_ATTR_MAX_ROWS, reinterpret_cast<SQLPOINTER>(4294967296ull), 0), SQL_ERROR);
  EXPECT_EQ(state_of(SQL_HANDLE_STMT, stmt_), "22000");
  EXPECT_EQ(SQLSetStmtAttr(stmt_, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_KEYSET_DRIVEN), 0),
            SQL_SUCCESS_WITH_INFO);
  ASSERT_EQ(SQLGetStmtAttr(stmt_, SQL_ATTR_CURSOR_TYPE, &v, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(v & 0xffffffff, static_cast<SQLULEN>(SQL_CURSOR_FORWARD_ONLY));
  // The 99 shows that the driver writes the default time-out of 0 and does not leave the variable
  // as it was.
  v = 99;
  ASSERT_EQ(SQLGetStmtAttr(stmt_, SQL_ATTR_QUERY_TIMEOUT, &v, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(v & 0xffffffff, 0u);
  EXPECT_EQ(SQLGetStmtAttr(stmt_, 9999, &v, 0, nullptr), SQL_ERROR);
  EXPECT_EQ(state_of(SQL_HANDLE_STMT, stmt_), "HY092");
  // An explicit descriptor as the ARD.
  SQLHANDLE desc = nullptr;
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DESC, dbc_, &desc), SQL_SUCCESS);
  ASSERT_EQ(SQLSetStmtAttr(stmt_, SQL_ATTR_APP_ROW_DESC, desc, 0), SQL_SUCCESS);
  SQLHANDLE got = nullptr;
  ASSERT_EQ(SQLGetStmtAttr(stmt_, SQL_ATTR_APP_ROW_DESC, &got, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(got, desc);
  // Setting a null descriptor gives the statement its own row descriptor back. Doing so before the
  // explicit one is freed leaves the statement with no reference to it.
  ASSERT_EQ(SQLSetStmtAttr(stmt_, SQL_ATTR_APP_ROW_DESC, nullptr, 0), SQL_SUCCESS);
  ASSERT_EQ(SQLGetStmtAttr(stmt_, SQL_ATTR_APP_ROW_DESC, &got, 0, nullptr), SQL_SUCCESS);
  EXPECT_NE(got, desc);
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DESC, desc), SQL_SUCCESS);
}

TEST_F(Exec, ConnectionAttributesAndNativeSql) {
  SQLUINTEGER v = 0;
  // ODBC numbers the isolation levels as single bits: 1, 2, 4 and 8. The value 3 combines two of
  // them and is no level, so it is refused with HY024, while 8 (serializable) is taken and read
  // back.
  EXPECT_EQ(SQLSetConnectAttr(dbc_, SQL_ATTR_TXN_ISOLATION, reinterpret_cast<SQLPOINTER>(3), 0), SQL_ERROR);
  EXPECT_EQ(state_of(SQL_HANDLE_DBC, dbc_), "HY024");
  ASSERT_EQ(SQLSetConnectAttr(dbc_, SQL_ATTR_TXN_ISOLATION, reinterpret_cast<SQLPOINTER>(8), 0), SQL_SUCCESS);
  ASSERT_EQ(SQLGetConnectAttr(dbc_, SQL_ATTR_TXN_ISOLATION, &v, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(v, 8u);
  // The packet size belongs to the connect handshake. On a connection that is already open the
  // driver answers HY011, which says that the attribute cannot be set now.
  EXPECT_EQ(SQLSetConnectAttr(dbc_, SQL_ATTR_PACKET_SIZE, reinterpret_cast<SQLPOINTER>(4096), 0), SQL_ERROR);
  EXPECT_EQ(state_of(SQL_HANDLE_DBC, dbc_), "HY011");
  EXPECT_EQ(SQLSetConnectAttr(dbc_, SQL_ATTR_ENLIST_IN_DTC, nullptr, 0), SQL_ERROR);
  EXPECT_EQ(state_of(SQL_HANDLE_DBC, dbc_), "IM001");
  // A statement attribute given to the connection reaches its statements.
  SQLHANDLE second = new_stmt(dbc_);
  ASSERT_EQ(SQLSetConnectOption(dbc_, SQL_ROWSET_SIZE, 20), SQL_SUCCESS);
  SQLULEN size = 0;
  ASSERT_EQ(SQLGetStmtOption(second, SQL_ROWSET_SIZE, &size), SQL_SUCCESS);
  EXPECT_EQ(size & 0xffffffff, 20u);
  SQLFreeHandle(SQL_HANDLE_STMT, second);
  // The connection time-out becomes the client's send and receive time-out.
  ASSERT_EQ(SQLSetConnectAttr(dbc_, SQL_ATTR_CONNECTION_TIMEOUT, reinterpret_cast<SQLPOINTER>(30), 0), SQL_SUCCESS);
  ASSERT_EQ(SQLGetConnectAttr(dbc_, SQL_ATTR_CONNECTION_TIMEOUT, &v, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(v, 30u);
  // The client library is asked directly, without a connection handle, so the value could reach
  // beyond this connection. That is why the test sets it back to 0 and checks that too.
  EXPECT_EQ(dxp_get_io_timeout(), 30);
  ASSERT_EQ(SQLSetConnectAttr(dbc_, SQL_ATTR_CONNECTION_TIMEOUT, reinterpret_cast<SQLPOINTER>(0), 0), SQL_SUCCESS);
  EXPECT_EQ(dxp_get_io_timeout(), 0);
  // SQLNativeSql returns the text unchanged, cut to the buffer.
  char out[4] = {};
  SQLINTEGER len = 0;
  // Four bytes take "sel" and the terminator. The length still reports the full 8 characters, from
  // which the application can tell how large its buffer has to be.
  EXPECT_EQ(SQLNativeSql(dbc_, text("select 1"), SQL_NTS, reinterpret_cast<SQLCHAR *>(out), sizeof out, &len),
            SQL_SUCCESS_WITH_INFO);
  EXPECT_STREQ(out, "sel");
  EXPECT_EQ(len, 8);
  EXPECT_EQ(state_of(SQL_HANDLE_DBC, dbc_), "01004");
  EXPECT_EQ(SQLNativeSql(dbc_, text("COMMIT TRAN"), SQL_NTS, nullptr, 0, &len), SQL_ERROR);
  EXPECT_EQ(state_of(SQL_HANDLE_DBC, dbc_), "42000");
}

TEST_F(Exec, ParameterBindingChecks) {
  run("create table " + table_ + " (x integer)");
  const std::string query = "select x from " + table_ + " where x = ? or x = ?";
  ASSERT_EQ(SQLPrepare(stmt_, text(query.c_str()), SQL_NTS), SQL_SUCCESS) << message_of(stmt_);
  int32_t v = 1;
  // Parameter numbers start at 1 and end at 2500: 0 and 2501 are refused. Binding does not compare
  // the number with the two markers of the prepared text, so 2500 is accepted here.
  EXPECT_EQ(SQLBindParameter(stmt_, 0, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &v, 0, nullptr), SQL_ERROR);
  EXPECT_EQ(state_of(SQL_HANDLE_STMT, stmt_), "07009");
  EXPECT_EQ(SQLBindParameter(stmt_, 2501, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &v, 0, nullptr), SQL_ERROR);
  ASSERT_EQ(SQLBindParameter(stmt_, 2500, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &v, 0, nullptr), SQL_SUCCESS);
  // The room for parameters grows in steps past the highest number bound: 2510 for parameter 2500,
  // and 10 for parameter 7 on the new statement below.
  EXPECT_EQ(as_stmt(stmt_)->exec->param_cap, 2510);
  {
    // Wide SQL types are narrowed by SQLBindParameter only; an output
    // character parameter learns its buffer length (at most 65,499).
    SQLHANDLE fresh = new_stmt(dbc_);
    ASSERT_EQ(SQLPrepare(fresh, text(query.c_str()), SQL_NTS), SQL_SUCCESS);
    SQLHANDLE ipd = nullptr;
    ASSERT_EQ(SQLGetStmtAttr(fresh, SQL_ATTR_IMP_PARAM_DESC, &ipd, 0, nullptr), SQL_SUCCESS);
    char out[8];
    SQLLEN out_ind = 0;
    // The bind call itself writes the buffer length into the indicator of an output character
    // parameter, before anything is executed. The 100,000 given is cut to 65,499.
    ASSERT_EQ(SQLBindParameter(fresh, 7, SQL_PARAM_OUTPUT, SQL_C_CHAR, SQL_WVARCHAR, 10, 0, out, 100000, &out_ind),
              SQL_SUCCESS);
    EXPECT_EQ(out_ind, 65499);
    EXPECT_EQ(as_stmt(fresh)->exec->param_cap, 10);
    // Parameter 3 is set after parameter 7, and the descriptor's count stays at 7 because it
    // follows the highest number and not the latest. The same wide type stays wide here, while
    // SQLBindParameter turned it into SQL_VARCHAR for parameter 7.
    ASSERT_EQ(SQLSetParam(fresh, 3, SQL_C_CHAR, SQL_WVARCHAR, 10, 0, out, nullptr), SQL_SUCCESS);
    SQLINTEGER count = 0, t7 = 0, t3 = 0;
    ASSERT_EQ(SQLGetDescField(ipd, 0, SQL_DESC_COUNT, &count, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(count, 7);
    ASSERT_EQ(SQLGetDescField(ipd, 7, SQL_DESC_CONCISE_TYPE, &t7, 0, nullptr), SQL_SUCCESS);
    ASSERT_EQ(SQLGetDescField(ipd, 3, SQL_DESC_CONCISE_TYPE, &t3, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(static_cast<SQLSMALLINT>(t7), SQL_VARCHAR);
    EXPECT_EQ(static_cast<SQLSMALLINT>(t3), SQL_WVARCHAR);
    SQLFreeHandle(SQL_HANDLE_STMT, fresh);
  }
  SQLFreeStmt(stmt_, SQL_RESET_PARAMS);
  // A parameter with neither a buffer nor an indicator has no source for its value. The two entry
  // points report this differently: HY009 from SQLBindParameter and HY024 from SQLSetParam.
  EXPECT_EQ(SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, nullptr, 0, nullptr), SQL_ERROR);
  EXPECT_EQ(state_of(SQL_HANDLE_STMT, stmt_), "HY009");
  EXPECT_EQ(SQLSetParam(stmt_, 1, SQL_C_LONG, SQL_INTEGER, 0, 0, nullptr, nullptr), SQL_ERROR);
  EXPECT_EQ(state_of(SQL_HANDLE_STMT, stmt_), "HY024");
  // 3,000,000,000 is larger than a signed 32-bit integer can hold (2,147,483,647). The length is
  // refused with 22000 when it is bound, not when the statement runs.
  EXPECT_EQ(SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, 0, &v, 3000000000ll, nullptr),
            SQL_ERROR);
  EXPECT_EQ(state_of(SQL_HANDLE_STMT, stmt_), "22000");
  EXPECT_EQ(SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_TYPE_DATE, 0, 0, &v, 0, nullptr), SQL_ERROR);
  EXPECT_EQ(state_of(SQL_HANDLE_STMT, stmt_), "07006");
  // A query with a parameter array is refused.
  SQLFreeStmt(stmt_, SQL_RESET_PARAMS);
  // stmt_ still has the SELECT prepared at the start of the test. Both markers are bound properly,
  // so the array size of 3 is the one thing left that can be refused. The direct execution on the
  // other statement shows the same for a query without parameters.
  ASSERT_EQ(SQLSetStmtAttr(stmt_, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(3), 0), SQL_SUCCESS);
  int32_t arr[3] = {};
  ASSERT_EQ(SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, arr, 0, nullptr), SQL_SUCCESS);
  ASSERT_EQ(SQLBindParameter(stmt_, 2, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, arr, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(SQLExecute(stmt_), SQL_ERROR);
  EXPECT_EQ(state_of(SQL_HANDLE_STMT, stmt_), "HYC00");
  SQLHANDLE other = new_stmt(dbc_);
  ASSERT_EQ(SQLSetStmtAttr(other, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(3), 0), SQL_SUCCESS);
  EXPECT_EQ(SQLExecDirect(other, text("select 1"), SQL_NTS), SQL_ERROR);
  EXPECT_EQ(state_of(SQL_HANDLE_STMT, other), "HYC00");
  SQLFreeHandle(SQL_HANDLE_STMT, other);
  // Too few parameters bound.
  ASSERT_EQ(SQLSetStmtAttr(stmt_, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(1), 0), SQL_SUCCESS);
  SQLFreeStmt(stmt_, SQL_RESET_PARAMS);
  // One of the two markers is bound. The missing one is found at execution, with state 07001, and
  // not when the text is prepared.
  ASSERT_EQ(SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, arr, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(SQLExecute(stmt_), SQL_ERROR);
  EXPECT_EQ(state_of(SQL_HANDLE_STMT, stmt_), "07001");
  // An unclosed quote.
  EXPECT_EQ(SQLPrepare(stmt_, text("select 'abc"), SQL_NTS), SQL_ERROR);
  EXPECT_EQ(state_of(SQL_HANDLE_STMT, stmt_), "42000");
  // COMMIT WORK is prepared without the server.
  EXPECT_EQ(SQLPrepare(stmt_, text("COMMIT WORK"), SQL_NTS), SQL_SUCCESS);
  // Kind 3 is what the driver gives a COMMIT, as the table in StatementText shows. The execution
  // succeeds although auto-commit is on and there is no transaction to end.
  EXPECT_EQ(as_stmt(stmt_)->stmt_kind, 3);
  EXPECT_EQ(SQLExecute(stmt_), SQL_SUCCESS) << message_of(stmt_);
}

// Tests the text scanner alone, on a zeroed statement and without a server. It returns a code and
// sets the statement kind and the number of parameter markers, which the driver uses to decide how
// to execute the text.
TEST(StatementText, KindsAndMarkers) {
  struct Case {
    const char *text;
    int rc, kind, params;
  };
  // Question marks inside single quotes, double quotes and a // comment are not counted, while the
  // one for a procedure's return value is. The third text therefore has one marker, and "{? = call
  // p(?)}" has two. Leading blanks, parentheses and braces do not hide the keyword, and WITH
  // counts as a query. An unclosed quote gives -21 with the kind already set.
  const Case kCases[] = {
      {"  ( {call p(?, ?)}", 0, 2, 2},
      {"{? = call p(?)}", 0, 2, 2},
      {"select a from t where b = ? and c = ':a' and \"x?\" = 1", 0, 1, 1},
      {"COMMIT WORK", 0, 3, 0},
      {"rollback", 0, 4, 0},
      {"COMMIT TRAN", 1, 0, 0},
      {"create table t (a varchar(3) default '?')", 0, 0, 0},
      {"select 'abc", -21, 1, 0},
      {"insert into t values (?, ?) // a comment with ?\n", 0, 5, 2},
      {"update t set a = ?", 0, 6, 1},
      {"with x as (select 1) select * from x where y = ?", 0, 1, 1},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    odbc_stmt_t s{};
    EXPECT_EQ(odbc_set_stmt_text(&s, c.text, SQL_NTS), c.rc);
    // For a return code of 1 the kind and the count are not checked, so the zeros in that row of
    // the table are just fillers.
    if (c.rc != 1) {
      EXPECT_EQ(s.stmt_kind, c.kind);
      EXPECT_EQ(s.param_count, c.params);
    }
    // The scanner leaves the text in memory that the caller releases with free(). The statement
    // was zeroed, so when no text was stored the pointer is null and free() does nothing.
    free(s.text);
  }
}

// The same set-up for an application that declares ODBC 2. Only the tests written against this
// fixture run with it; those of the base fixture are not repeated.
class ExecOdbc2 : public Exec {
 protected:
  intptr_t version() const override { return 2; }
};

// The counterpart of the ODBC 3 check in GetDataPiecesAndConversions: the same FLOAT column is
// described with 15 decimal digits here and 53 binary digits there. With a name buffer that is
// large enough the call returns plain SQL_SUCCESS.
TEST_F(ExecOdbc2, FloatColumnSizeIsFifteen) {
  run("create table " + table_ + " (f float)");
  ASSERT_EQ(SQLExecDirect(stmt_, text(("select f from " + table_).c_str()), SQL_NTS), SQL_SUCCESS);
  SQLSMALLINT type = 0;
  SQLULEN size = 0;
  char name[8];
  ASSERT_EQ(SQLDescribeCol(stmt_, 1, reinterpret_cast<SQLCHAR *>(name), sizeof name, nullptr, &type, &size, nullptr,
                           nullptr),
            SQL_SUCCESS);
  EXPECT_STREQ(name, "f");
  EXPECT_EQ(size, 15u);
  SQLFreeStmt(stmt_, SQL_CLOSE);
}

}  // namespace
}  // namespace vxodbc

namespace vxodbc {
namespace {

TEST_F(Exec, LongColumnsInPiecesAndDescribedParameters) {
  run("create table " + table_ + " (id integer, body lvarchar, raw lvarbinary)");
  const std::string body(3000, 'q');
  run("insert into " + table_ + " values (1, '" + body + "', X'0A1BFF')");
  ASSERT_EQ(SQLExecDirect(stmt_, text(("select body, raw from " + table_).c_str()), SQL_NTS), SQL_SUCCESS)
      << message_of(stmt_);
  ASSERT_EQ(SQLFetch(stmt_), SQL_SUCCESS) << message_of(stmt_);
  std::string got;
  // A piece holds 999 characters and the terminator. 3,000 characters are three full pieces and
  // one of three characters, so the data takes four calls and a fifth returns SQL_NO_DATA.
  char piece[1000];
  SQLLEN ind = 0;
  SQLRETURN rc;
  int calls = 0;
  while ((rc = SQLGetData(stmt_, 1, SQL_C_CHAR, piece, sizeof piece, &ind)) != SQL_NO_DATA) {
    ASSERT_TRUE(rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) << message_of(stmt_);
    if (calls == 0) {
      EXPECT_EQ(ind, 3000);
    }
    got += piece;
    // Stops the test if the driver keeps delivering pieces; without the limit such an error would
    // loop and fill memory.
    ASSERT_LT(++calls, 10);
  }
  EXPECT_EQ(got, body);
  EXPECT_EQ(calls, 4);
  // Hexadecimal text of a long binary value, cut after an odd digit.
  char hex[4];
  // Three bytes make six digits, but the buffer takes three at a time. The cut falls inside the
  // byte 1B: its first digit ends one piece and its second begins the next, so the driver has to
  // remember the position in digits and not in bytes.
  ASSERT_EQ(SQLGetData(stmt_, 2, SQL_C_CHAR, hex, sizeof hex, &ind), SQL_SUCCESS_WITH_INFO) << message_of(stmt_);
  EXPECT_STREQ(hex, "0a1");
  EXPECT_EQ(ind, 6);
  ASSERT_EQ(SQLGetData(stmt_, 2, SQL_C_CHAR, hex, sizeof hex, &ind), SQL_SUCCESS) << message_of(stmt_);
  EXPECT_STREQ(hex, "bff");
  EXPECT_EQ(ind, 3);
  EXPECT_EQ(SQLGetData(stmt_, 2, SQL_C_CHAR, hex, sizeof hex, &ind), SQL_NO_DATA);
  SQLFreeStmt(stmt_, SQL_CLOSE);
  // The server describes the parameters of an insert.
  ASSERT_EQ(SQLPrepare(stmt_, text(("insert into " + table_ + " (id) values (?)").c_str()), SQL_NTS), SQL_SUCCESS);
  SQLSMALLINT type = 0, digits = -1, nullable = -1;
  SQLULEN size = 0;
  ASSERT_EQ(SQLDescribeParam(stmt_, 1, &type, &size, &digits, &nullable), SQL_SUCCESS) << message_of(stmt_);
  EXPECT_EQ(type, SQL_INTEGER);
  // The statement has one marker, so asking for a second is refused with 07009 instead of
  // answering with the description of the first.
  EXPECT_EQ(SQLDescribeParam(stmt_, 2, &type, &size, &digits, &nullable), SQL_ERROR);
  EXPECT_EQ(state_of(SQL_HANDLE_STMT, stmt_), "07009");
  // The IPD took the description; binding afterwards starts from the
  // bound parameters again.
  SQLHANDLE ipd = nullptr;
  ASSERT_EQ(SQLGetStmtAttr(stmt_, SQL_ATTR_IMP_PARAM_DESC, &ipd, 0, nullptr), SQL_SUCCESS);
  SQLINTEGER count = 0, concise = 0;
  ASSERT_EQ(SQLGetDescField(ipd, 0, SQL_DESC_COUNT, &count, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(count, 1);
  ASSERT_EQ(SQLGetDescField(ipd, 1, SQL_DESC_CONCISE_TYPE, &concise, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(static_cast<SQLSMALLINT>(concise), SQL_INTEGER);
  int32_t seven = 7;
  ASSERT_EQ(SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &seven, 0, nullptr),
            SQL_SUCCESS);
  ASSERT_EQ(SQLExecute(stmt_), SQL_SUCCESS) << message_of(stmt_);
  SQLFreeStmt(stmt_, SQL_RESET_PARAMS);
}

// Goes through attributes that change which sets or addresses are used: an operation array that
// skips sets, an offset added to bound addresses, the descriptive answers of SQLColAttribute, and
// the column count of the row descriptor as columns are unbound.
TEST_F(Exec, IgnoredSetsOffsetsAndColumnAttributes) {
  run("create table " + table_ + " (id integer, d date, v varchar(10), n numeric(10,2))");
  ASSERT_EQ(SQLPrepare(stmt_, text(("insert into " + table_ + " (id) values (?)").c_str()), SQL_NTS), SQL_SUCCESS);
  int32_t ids[3] = {1, 2, 3};
  SQLUSMALLINT ops[3] = {SQL_PARAM_PROCEED, SQL_PARAM_IGNORE, SQL_PARAM_PROCEED};
  SQLULEN processed = 0;
  ASSERT_EQ(SQLSetStmtAttr(stmt_, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(3), 0), SQL_SUCCESS);
  ASSERT_EQ(SQLSetStmtAttr(stmt_, SQL_ATTR_PARAM_OPERATION_PTR, ops, 0), SQL_SUCCESS);
  ASSERT_EQ(SQLSetStmtAttr(stmt_, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0), SQL_SUCCESS);
  ASSERT_EQ(SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, ids, 0, nullptr), SQL_SUCCESS);
  ASSERT_EQ(SQLExecute(stmt_), SQL_SUCCESS) << message_of(stmt_);
  // The ignored set is not counted, so the result is 2 for an array of 3. The table confirms it by
  // holding ids 1 and 3.
  EXPECT_EQ(processed, 2u);
  ASSERT_EQ(SQLSetStmtAttr(stmt_, SQL_ATTR_PARAM_OPERATION_PTR, nullptr, 0), SQL_SUCCESS);
  ASSERT_EQ(SQLSetStmtAttr(stmt_, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(1), 0), SQL_SUCCESS);
  SQLFreeStmt(stmt_, SQL_RESET_PARAMS);
  EXPECT_EQ(rows("select id from " + table_ + " order by id"), std::vector<std::string>({"1", "3"}));
  // A bind offset moves every bound buffer.
  struct Pair {
    int32_t id;
    SQLLEN ind;
  } pairs[2] = {};
  // The column is bound to pairs[0], and the offset of one Pair moves both value and indicator
  // into pairs[1]. The element bound by address keeps its zeros. The driver reads the offset
  // through the pointer, so the variable has to live as long as the attribute is set.
  SQLLEN offset = sizeof(Pair);
  ASSERT_EQ(SQLBindCol(stmt_, 1, SQL_C_LONG, &pairs[0].id, 0, &pairs[0].ind), SQL_SUCCESS);
  ASSERT_EQ(SQLSetStmtAttr(stmt_, SQL_ATTR_ROW_BIND_OFFSET_PTR, &offset, 0), SQL_SUCCESS);
  ASSERT_EQ(SQLExecDirect(stmt_, text(("select id from " + table_ + " order by id").c_str()), SQL_NTS), SQL_SUCCESS);
  ASSERT_EQ(SQLFetch(stmt_), SQL_SUCCESS);
  EXPECT_EQ(pairs[0].id, 0);
  EXPECT_EQ(pairs[1].id, 1);
  EXPECT_EQ(pairs[1].ind, 4);
  SQLFreeStmt(stmt_, SQL_CLOSE);
  SQLFreeStmt(stmt_, SQL_UNBIND);
  ASSERT_EQ(SQLSetStmtAttr(stmt_, SQL_ATTR_ROW_BIND_OFFSET_PTR, nullptr, 0), SQL_SUCCESS);
  // Column attributes.
  ASSERT_EQ(SQLExecDirect(stmt_, text(("select id, d, v, n from " + table_).c_str()), SQL_NTS), SQL_SUCCESS);
  struct Attr {
    SQLUSMALLINT col, field;
    SQLLEN number;     // -99: a text answer
    const char *text;
    SQLRETURN rc;
  };
  // The length of numeric(10,2) is 12: ten digits, a sign and a decimal point. The literal prefix
  // is a quote for the date but empty for the varchar. SQL_DESC_UNSIGNED is 1 for the varchar, as
  // ODBC has it for types that are not numeric. Column 5 lies beyond the four selected and is an
  // error.
  const Attr kAttrs[] = {
      {1, SQL_DESC_COUNT, 4, nullptr, SQL_SUCCESS},
      {4, SQL_COLUMN_LENGTH, 12, nullptr, SQL_SUCCESS},
      {3, SQL_COLUMN_LENGTH, 10, nullptr, SQL_SUCCESS},
      {2, SQL_DESC_LITERAL_PREFIX, -99, "'", SQL_SUCCESS},
      {3, SQL_DESC_LITERAL_PREFIX, -99, "", SQL_SUCCESS},
      {3, SQL_DESC_NAME, -99, "v", SQL_SUCCESS},
      {1, SQL_COLUMN_TYPE_NAME, -99, "INTEGER", SQL_SUCCESS},
      {1, SQL_DESC_UNSIGNED, 0, nullptr, SQL_SUCCESS},
      {3, SQL_DESC_UNSIGNED, 1, nullptr, SQL_SUCCESS},
      {4, SQL_DESC_SCALE, 2, nullptr, SQL_SUCCESS},
      {3, SQL_DESC_DISPLAY_SIZE, 10, nullptr, SQL_SUCCESS},
      {1, 7, 0, nullptr, SQL_ERROR},  // SQL_COLUMN_NULLABLE is not answered
      {5, SQL_DESC_TYPE, 0, nullptr, SQL_ERROR},
  };
  for (const Attr &a : kAttrs) {
    SCOPED_TRACE(std::to_string(a.col) + " " + std::to_string(a.field));
    char buf[32] = {};
    SQLSMALLINT len = 0;
    SQLLEN num = -1;
    ASSERT_EQ(SQLColAttribute(stmt_, a.col, a.field, buf, sizeof buf, &len, &num), a.rc);
    // After an expected error the output variables carry no answer, so the value checks are
    // skipped.
    if (a.rc != SQL_SUCCESS) continue;
    if (a.text) {
      EXPECT_STREQ(buf, a.text);
    } else {
      EXPECT_EQ(num, a.number);
    }
  }
  SQLFreeStmt(stmt_, SQL_CLOSE);
  // Unbinding the highest column lowers the count; unbinding another does not.
  int32_t b1 = 0, b2 = 0, b3 = 0;
  SQLHANDLE ard = nullptr;
  ASSERT_EQ(SQLGetStmtAttr(stmt_, SQL_ATTR_APP_ROW_DESC, &ard, 0, nullptr), SQL_SUCCESS);
  ASSERT_EQ(SQLBindCol(stmt_, 1, SQL_C_LONG, &b1, 0, nullptr), SQL_SUCCESS);
  ASSERT_EQ(SQLBindCol(stmt_, 2, SQL_C_LONG, &b2, 0, nullptr), SQL_SUCCESS);
  ASSERT_EQ(SQLBindCol(stmt_, 3, SQL_C_LONG, &b3, 0, nullptr), SQL_SUCCESS);
  SQLINTEGER ard_count = 0;
  // A null target unbinds the column. Removing column 3 lowers the count to 2, the highest one
  // still bound. Removing column 1 afterwards leaves it at 2, since the count is the highest bound
  // number and not the number of bindings.
  ASSERT_EQ(SQLBindCol(stmt_, 3, SQL_C_LONG, nullptr, 0, nullptr), SQL_SUCCESS);
  ASSERT_EQ(SQLGetDescField(ard, 0, SQL_DESC_COUNT, &ard_count, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(ard_count, 2);
  ASSERT_EQ(SQLBindCol(stmt_, 1, SQL_C_LONG, nullptr, 0, nullptr), SQL_SUCCESS);
  ASSERT_EQ(SQLGetDescField(ard, 0, SQL_DESC_COUNT, &ard_count, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(ard_count, 2);
  SQLFreeStmt(stmt_, SQL_UNBIND);
  // SQLBindCol refuses column 0.
  int32_t x = 0;
  EXPECT_EQ(SQLBindCol(stmt_, 0, SQL_C_LONG, &x, 0, nullptr), SQL_ERROR);
  EXPECT_EQ(state_of(SQL_HANDLE_STMT, stmt_), "HYC00");
}

TEST_F(Exec, ExtendedFetchAndCancel) {
  run("create table " + table_ + " (id integer)");
  for (int i = 1; i <= 5; ++i) run("insert into " + table_ + " values (" + std::to_string(i) + ")");
  int32_t ids[4] = {};
  SQLULEN count = 0;
  SQLUSMALLINT status[4] = {};
  // SQLExtendedFetch takes its row set size from SQL_ROWSET_SIZE, unlike SQLFetch, which uses
  // SQL_ATTR_ROW_ARRAY_SIZE. Five rows in sets of four give 4 and then 1, and the unused second
  // entry of the last set is marked as having no row.
  ASSERT_EQ(SQLSetStmtOption(stmt_, SQL_ROWSET_SIZE, 4), SQL_SUCCESS);
  ASSERT_EQ(SQLBindCol(stmt_, 1, SQL_C_LONG, ids, 0, nullptr), SQL_SUCCESS);
  ASSERT_EQ(SQLExecDirect(stmt_, text(("select id from " + table_ + " order by id").c_str()), SQL_NTS), SQL_SUCCESS);
  ASSERT_EQ(SQLExtendedFetch(stmt_, SQL_FETCH_NEXT, 0, &count, status), SQL_SUCCESS);
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(ids[3], 4);
  ASSERT_EQ(SQLExtendedFetch(stmt_, SQL_FETCH_NEXT, 0, &count, status), SQL_SUCCESS);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(ids[0], 5);
  EXPECT_EQ(status[1], SQL_ROW_NOROW);
  EXPECT_EQ(SQLExtendedFetch(stmt_, SQL_FETCH_NEXT, 0, &count, status), SQL_NO_DATA);
  SQLFreeStmt(stmt_, SQL_CLOSE);
  SQLFreeStmt(stmt_, SQL_UNBIND);
  // A data-at-execution sequence ended by SQLCancel.
  ASSERT_EQ(SQLPrepare(stmt_, text(("insert into " + table_ + " values (?)").c_str()), SQL_NTS), SQL_SUCCESS);
  SQLLEN dae = SQL_DATA_AT_EXEC;
  ASSERT_EQ(SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, ids, 0, &dae), SQL_SUCCESS);
  ASSERT_EQ(SQLExecute(stmt_), SQL_NEED_DATA);
  // Gives up the execution while the driver waits for the parameter. The statement goes back to
  // the prepared state, S2 in ODBC's state tables, and the count of 5 below shows that no row was
  // inserted.
  ASSERT_EQ(SQLCancel(stmt_), SQL_SUCCESS);
  EXPECT_EQ(as_stmt(stmt_)->state, kS2);
  SQLFreeStmt(stmt_, SQL_RESET_PARAMS);
  EXPECT_EQ(rows("select count(*) from " + table_), std::vector<std::string>({"5"}));
}

}  // namespace
}  // namespace vxodbc

namespace vxodbc {
namespace {

// The type list is fetched, converted and closed like the result of a query. The sequence checks
// one type, then the whole list, and finally that the statement still runs SQL.
TEST_F(Exec, TypeInformationIsAResult) {
  ASSERT_EQ(SQLGetTypeInfo(stmt_, SQL_LONGVARCHAR), SQL_SUCCESS) << message_of(stmt_);
  SQLSMALLINT cols = 0;
  ASSERT_EQ(SQLNumResultCols(stmt_, &cols), SQL_SUCCESS);
  EXPECT_EQ(cols, 19);
  std::vector<std::string> names;
  while (SQLFetch(stmt_) == SQL_SUCCESS) {
    char name[70] = {};
    SQLLEN ind = 0;
    SQLSMALLINT data_type = 0;
    ASSERT_EQ(SQLGetData(stmt_, 1, SQL_C_CHAR, name, sizeof name, &ind), SQL_SUCCESS) << message_of(stmt_);
    ASSERT_EQ(SQLGetData(stmt_, 2, SQL_C_SHORT, &data_type, 0, &ind), SQL_SUCCESS) << message_of(stmt_);
    EXPECT_EQ(data_type, SQL_LONGVARCHAR);
    names.push_back(name);
  }
  EXPECT_EQ(names, std::vector<std::string>({"lvarchar", "clob"}));
  ASSERT_EQ(SQLFreeStmt(stmt_, SQL_CLOSE), SQL_SUCCESS);
  // Every type, in blocks of the row set.
  ASSERT_EQ(SQLGetTypeInfo(stmt_, SQL_ALL_TYPES), SQL_SUCCESS);
  SQLULEN fetched = 0;
  // Set after the result was opened and effective from the next fetch. The 25 types arrive as 10,
  // 10 and 5; the last, partly filled set still returns SQL_SUCCESS, so adding up the fetched
  // counts gives the total.
  ASSERT_EQ(SQLSetStmtAttr(stmt_, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(10), 0), SQL_SUCCESS);
  ASSERT_EQ(SQLSetStmtAttr(stmt_, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0), SQL_SUCCESS);
  SQLULEN total = 0;
  while (SQLFetch(stmt_) == SQL_SUCCESS) total += fetched;
  EXPECT_EQ(total, 25u);
  ASSERT_EQ(SQLFreeStmt(stmt_, SQL_CLOSE), SQL_SUCCESS);
  // The statement runs SQL again afterwards.
  ASSERT_EQ(SQLSetStmtAttr(stmt_, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(1), 0), SQL_SUCCESS);
  ASSERT_EQ(SQLSetStmtAttr(stmt_, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0), SQL_SUCCESS);
  EXPECT_EQ(rows("select 1"), std::vector<std::string>({"1"}));
}

}  // namespace
}  // namespace vxodbc

namespace vxodbc {
namespace {

// Values that do not fit their targets get their states, and only their
// own parameter set fails.
TEST_F(Exec, ParameterValuesThatDoNotFit) {
  run("create table " + table_ + " (id integer, d date)");
  ASSERT_EQ(SQLPrepare(stmt_, text(("insert into " + table_ + " values (?, ?)").c_str()), SQL_NTS), SQL_SUCCESS);
  struct Case {
    const char *id, *date;
    const char *state;  // "" for success
  };
  // A static string, because the table below keeps just the pointer from c_str(), and that has to
  // stay valid while the cases are used.
  static const std::string kLong(50, '1');
  // Character data bound to an integer and a date column. A text that is no number gives 22018, a
  // date that does not exist 22007, and a number that does not fit 22003, whether it has eleven
  // digits or fifty.
  const Case kCases[] = {
      {"7", "2024-02-29", ""},
      {"abc", "2024-02-29", "22018"},
      {"7", "2024-02-30", "22007"},
      {"99999999999", "2024-02-29", "22003"},
      {kLong.c_str(), "2024-02-29", "22003"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.id + std::string(" ") + c.date);
    SQLFreeStmt(stmt_, SQL_RESET_PARAMS);
    // No indicator is given, so the text counts as null-terminated and the buffer length of 0 does
    // not matter.
    ASSERT_EQ(SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_INTEGER, 0, 0, const_cast<char *>(c.id), 0,
                               nullptr),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(stmt_, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_TYPE_DATE, 10, 0,
                               const_cast<char *>(c.date), 0, nullptr),
              SQL_SUCCESS);
    const SQLRETURN rc = SQLExecute(stmt_);
    if (*c.state) {
      EXPECT_EQ(rc, SQL_ERROR);
      EXPECT_EQ(state_of(SQL_HANDLE_STMT, stmt_), c.state);
    } else {
      EXPECT_EQ(rc, SQL_SUCCESS) << message_of(stmt_);
    }
  }
  SQLFreeStmt(stmt_, SQL_RESET_PARAMS);
  // One row from five executions: the failed cases stored nothing, and they did not keep the
  // statement from being bound and executed again.
  EXPECT_EQ(rows("select id, d from " + table_), std::vector<std::string>({"7|2024-02-29"}));
}

TEST_F(Exec, BlocksScrollOptionsAndReadOnlyConnections) {
  run("create table " + table_ + " (a char(49), b char(49))");
  run("insert into " + table_ + " values ('x', 'y')");
  // 100 bytes a row: 50 rows a block; one for SELECT FOR UPDATE.
  ASSERT_EQ(SQLExecDirect(stmt_, text(("select a, b from " + table_).c_str()), SQL_NTS), SQL_SUCCESS);
  // Two columns of 49 characters take 98 bytes, and two more make the 100 of the row. 50 such rows
  // are 5,000 bytes. The FOR UPDATE query of the same shape is limited to one row, so the driver
  // does not read ahead of the row the application is on.
  EXPECT_EQ(as_stmt(stmt_)->rows_per_block, 50);
  SQLFreeStmt(stmt_, SQL_CLOSE);
  ASSERT_EQ(SQLExecDirect(stmt_, text(("select a, b from " + table_ + " for update").c_str()), SQL_NTS), SQL_SUCCESS)
      << message_of(stmt_);
  EXPECT_EQ(as_stmt(stmt_)->rows_per_block, 1);
  SQLFreeStmt(stmt_, SQL_CLOSE);
  EXPECT_EQ(rows("select 1"), std::vector<std::string>({"1"}));
  // A large fetch buffer: at most 32,766 rows a block.
  {
    SQLHANDLE big = connect(";FETCH_SIZE=1000000");
    extra_.push_back(big);
    SQLHANDLE s = new_stmt(big);
    // A 4-byte row (an expression column is VARCHAR(255) but for a CAST).
    ASSERT_EQ(SQLExecDirect(s, text("select CAST(1 AS integer) AS one"), SQL_NTS), SQL_SUCCESS) << message_of(s);
    // 1,000,000 bytes would hold 250,000 rows of 4 bytes, so it is the upper limit and not the
    // buffer that decides here. The fetch then shows that a result with a single row works with so
    // large a block.
    EXPECT_EQ(as_stmt(s)->rows_per_block, 32766);
    ASSERT_EQ(SQLFetch(s), SQL_SUCCESS);
    SQLFreeHandle(SQL_HANDLE_STMT, s);
  }
  // SQLSetScrollOptions only before preparation.
  SQLHANDLE fresh = new_stmt(dbc_);
  // The 7 given as the row set size is read back as SQL_ATTR_ROW_ARRAY_SIZE. Once a text is
  // prepared the same call is out of sequence and gives HY010.
  ASSERT_EQ(SQLSetScrollOptions(fresh, SQL_CONCUR_READ_ONLY, SQL_SCROLL_FORWARD_ONLY, 7), SQL_SUCCESS);
  SQLULEN size = 0;
  ASSERT_EQ(SQLGetStmtAttr(fresh, SQL_ATTR_ROW_ARRAY_SIZE, &size, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(size, 7u);
  ASSERT_EQ(SQLPrepare(fresh, text("select 1"), SQL_NTS), SQL_SUCCESS);
  EXPECT_EQ(SQLSetScrollOptions(fresh, SQL_CONCUR_READ_ONLY, SQL_SCROLL_FORWARD_ONLY, 7), SQL_ERROR);
  EXPECT_EQ(state_of(SQL_HANDLE_STMT, fresh), "HY010");
  SQLFreeHandle(SQL_HANDLE_STMT, fresh);
  // A read-only connection runs queries only.
  ASSERT_EQ(SQLSetConnectAttr(dbc_, SQL_ATTR_ACCESS_MODE, reinterpret_cast<SQLPOINTER>(SQL_MODE_READ_ONLY), 0),
            SQL_SUCCESS);
  EXPECT_EQ(SQLExecDirect(stmt_, text(("insert into " + table_ + " values ('p', 'q')").c_str()), SQL_NTS), SQL_ERROR);
  EXPECT_EQ(state_of(SQL_HANDLE_STMT, stmt_), "HY000");
  EXPECT_EQ(rows("select a from " + table_), std::vector<std::string>({"x"}));
  // The access mode is switched back so that the rest of the test runs on an ordinary connection.
  ASSERT_EQ(SQLSetConnectAttr(dbc_, SQL_ATTR_ACCESS_MODE, reinterpret_cast<SQLPOINTER>(SQL_MODE_READ_WRITE), 0),
            SQL_SUCCESS);
  // SQL_ARD_TYPE takes the C type of the column's ARD record.
  SQLHANDLE ard = nullptr;
  ASSERT_EQ(SQLGetStmtAttr(stmt_, SQL_ATTR_APP_ROW_DESC, &ard, 0, nullptr), SQL_SUCCESS);
  // Sets the type alone, through the descriptor and without a buffer address, so the column does
  // not count as bound and the fetch writes nothing. SQLGetData with SQL_ARD_TYPE then converts to
  // the type recorded here and delivers 42 as an integer.
  ASSERT_EQ(SQLSetDescField(ard, 1, SQL_DESC_CONCISE_TYPE, reinterpret_cast<SQLPOINTER>(SQL_C_LONG), 0), SQL_SUCCESS);
  ASSERT_EQ(SQLExecDirect(stmt_, text("select 41 + 1"), SQL_NTS), SQL_SUCCESS);
  ASSERT_EQ(SQLFetch(stmt_), SQL_SUCCESS);
  SQLINTEGER v = 0;
  SQLLEN ind = 0;
  ASSERT_EQ(SQLGetData(stmt_, 1, SQL_ARD_TYPE, &v, 0, &ind), SQL_SUCCESS) << message_of(stmt_);
  EXPECT_EQ(v, 42);
  SQLFreeStmt(stmt_, SQL_CLOSE);
}

}  // namespace
}  // namespace vxodbc

namespace vxodbc {
namespace {

TEST_F(Exec, LongParametersInPieces) {
  run("create table " + table_ + " (id integer, body lvarchar)");
  ASSERT_EQ(SQLPrepare(stmt_, text(("insert into " + table_ + " values (?, ?)").c_str()), SQL_NTS), SQL_SUCCESS);
  int32_t id = 1;
  // Announces 3,000 bytes in advance. The three pieces sent below add up to exactly that number.
  SQLLEN dae = SQL_LEN_DATA_AT_EXEC(3000);
  char token = 'b';
  // The id is an ordinary bound value, so the single request for data concerns the long text. The
  // token is just an address that identifies the parameter.
  ASSERT_EQ(SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &id, 0, nullptr), SQL_SUCCESS);
  ASSERT_EQ(SQLBindParameter(stmt_, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_LONGVARCHAR, 3000, 0, &token, 0, &dae),
            SQL_SUCCESS);
  ASSERT_EQ(SQLExecute(stmt_), SQL_NEED_DATA) << message_of(stmt_);
  SQLPOINTER got = nullptr;
  ASSERT_EQ(SQLParamData(stmt_, &got), SQL_NEED_DATA);
  const std::string piece(1000, 'z');
  for (int i = 0; i < 3; ++i) ASSERT_EQ(SQLPutData(stmt_, const_cast<char *>(piece.data()), 1000), SQL_SUCCESS);
  ASSERT_EQ(SQLParamData(stmt_, &got), SQL_SUCCESS) << message_of(stmt_);
  SQLFreeStmt(stmt_, SQL_RESET_PARAMS);
  ASSERT_EQ(SQLExecDirect(stmt_, text(("select length(body) from " + table_).c_str()), SQL_NTS), SQL_SUCCESS);
  ASSERT_EQ(SQLFetch(stmt_), SQL_SUCCESS);
  int32_t len = 0;
  SQLLEN ind = 0;
  ASSERT_EQ(SQLGetData(stmt_, 1, SQL_C_LONG, &len, 0, &ind), SQL_SUCCESS) << message_of(stmt_);
  EXPECT_EQ(len, 3000);
  SQLFreeStmt(stmt_, SQL_CLOSE);
  // Values longer than one send buffer: bound, and in pieces at execution.
  const std::string big(150000, 'w');
  ASSERT_EQ(SQLPrepare(stmt_, text(("insert into " + table_ + " values (?, ?)").c_str()), SQL_NTS), SQL_SUCCESS);
  id = 2;
  SQLLEN big_ind = SQL_NTS;
  ASSERT_EQ(SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &id, 0, nullptr), SQL_SUCCESS);
  // The buffer length is 0 and the size comes from the indicator: SQL_NTS makes the driver measure
  // the 150,000 characters itself. The string has to stay alive until the execution.
  ASSERT_EQ(SQLBindParameter(stmt_, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_LONGVARCHAR, big.size(), 0,
                             const_cast<char *>(big.c_str()), 0, &big_ind),
            SQL_SUCCESS);
  ASSERT_EQ(SQLExecute(stmt_), SQL_SUCCESS) << message_of(stmt_);
  SQLLEN count = 0;
  ASSERT_EQ(SQLRowCount(stmt_, &count), SQL_SUCCESS);
  EXPECT_EQ(count, 1);
  id = 3;
  // The binding refers to the variable big_ind and not to the value it had. Changing it turns the
  // same prepared and bound statement from a bound text into data at execution, and further down
  // into a NULL, without another bind call.
  big_ind = SQL_LEN_DATA_AT_EXEC(0);
  ASSERT_EQ(SQLExecute(stmt_), SQL_NEED_DATA);
  ASSERT_EQ(SQLParamData(stmt_, &got), SQL_NEED_DATA);
  // Sends the first 50,000 characters three times. The text is one repeated letter, so this equals
  // the whole value of 150,000.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(SQLPutData(stmt_, const_cast<char *>(big.data()), 50000), SQL_SUCCESS);
  ASSERT_EQ(SQLParamData(stmt_, &got), SQL_SUCCESS) << message_of(stmt_);
  // A NULL long value stays NULL.
  id = 4;
  big_ind = SQL_NULL_DATA;
  ASSERT_EQ(SQLExecute(stmt_), SQL_SUCCESS) << message_of(stmt_);
  SQLFreeStmt(stmt_, SQL_RESET_PARAMS);
  // The length of a NULL is NULL, and the third column tells it from an empty text, whose length
  // would be 0.
  EXPECT_EQ(rows("select id, length(body), body is null from " + table_ + " order by id"),
            std::vector<std::string>({"1|3000|0", "2|150000|0", "3|150000|0", "4|NULL|1"}));
}

}  // namespace
}  // namespace vxodbc

namespace vxodbc {
namespace {

// A connection whose server has gone (stopped with a cursor open and a
// transaction begun) can still be closed, ended, disconnected and freed:
// each call succeeds or reports the lost link, and nothing is left that
// refuses to be freed.
TEST(ServerGone, TheConnectionCanStillBeFreed) {
  // A server of its own, because this test stops it while the connection is in use; the fixture's
  // server is shared with other tests.
  auto *server = new vxsql_test::SqlStandIn();
  ASSERT_NE(server->port(), 0);
  SQLHANDLE env = nullptr, dbc = nullptr, stmt = nullptr, other = nullptr;
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &env), SQL_SUCCESS);
  ASSERT_EQ(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(3), 0), SQL_SUCCESS);
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
  const std::string in = "DRIVER=vxodbc9;HOST=127.0.0.1;DATABASE=demo;SERVICE=" + std::to_string(server->port()) +
                         ";UID=alice;PWD=secret";
  ASSERT_EQ(SQLDriverConnect(dbc, nullptr, text(in.c_str()), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT),
            SQL_SUCCESS);
  ASSERT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
            SQL_SUCCESS);
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &other), SQL_SUCCESS);
  ASSERT_EQ(SQLExecDirect(stmt, text("create table gone (id integer)"), SQL_NTS), SQL_SUCCESS);
  ASSERT_EQ(SQLExecDirect(stmt, text("insert into gone values (1)"), SQL_NTS), SQL_SUCCESS);
  ASSERT_EQ(SQLSetStmtAttr(other, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(1), 0), SQL_SUCCESS);
  ASSERT_EQ(SQLExecDirect(other, text("select id from gone"), SQL_NTS), SQL_SUCCESS);
  // At this point one statement has a cursor open and the other has uncommitted work. The clean-up
  // calls that follow each have something to tell a server that no longer answers.
  server->stop();
  // The server's end is seen by the next request.
  EXPECT_EQ(SQLExecDirect(stmt, text("insert into gone values (2)"), SQL_NTS), SQL_ERROR);
  // Closing the cursor is local work for the application, so a lost server may at most add a
  // warning. An error here would leave a statement that cannot be reused.
  const SQLRETURN closed = SQLFreeStmt(other, SQL_CLOSE);
  EXPECT_TRUE(closed == SQL_SUCCESS || closed == SQL_SUCCESS_WITH_INFO) << closed;
  // The rollback cannot be confirmed by a server that is gone, so the call reports an error. It
  // still must not keep the connection from being disconnected below.
  EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK), SQL_ERROR);
  // The lost link (the client table's network state) is reported.
  EXPECT_EQ(state_of(SQL_HANDLE_DBC, dbc).substr(0, 3), "k0k") << state_of(SQL_HANDLE_DBC, dbc);
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, other), SQL_SUCCESS);
  // The first statement was not freed and is left to SQLDisconnect, which in ODBC releases the
  // statements still open on the connection. Freeing the connection and the environment afterwards
  // succeeds only if nothing is left on them.
  const SQLRETURN disc = SQLDisconnect(dbc);
  EXPECT_TRUE(disc == SQL_SUCCESS || disc == SQL_SUCCESS_WITH_INFO) << disc << " " << state_of(SQL_HANDLE_DBC, dbc);
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, dbc), SQL_SUCCESS) << state_of(SQL_HANDLE_DBC, dbc);
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, env), SQL_SUCCESS);
  delete server;
}

TEST_F(Exec, NationalColumnsInTheCatalogAndTheLongKind) {
  // The catalog gives national columns the wide types the driver
  // describes them with (SQL_WCHAR, SQL_WVARCHAR, SQL_WLONGVARCHAR); a
  // long national column is read in pieces, wide and narrow.
  run("create table " + table_ + " (a nchar(3), b nvarchar(9), c nlvarchar, d char(2), e varchar(4))");
  // 1,501 characters, which is longer than the buffer used below. The "!" at the end shows that
  // the last piece arrived.
  const std::string text_c = std::string(1500, 'w') + "!";
  run("insert into " + table_ + " values ('x', 'y', '" + text_c + "', 'z', 'v')");
  ASSERT_EQ(SQLColumns(stmt_, nullptr, 0, nullptr, 0, text(table_.c_str()), SQL_NTS, nullptr, 0), SQL_SUCCESS)
      << message_of(stmt_);
  std::vector<std::string> got;
  while (SQLFetch(stmt_) == SQL_SUCCESS) {
    char name[64] = {}, type_name[64] = {};
    SQLSMALLINT data_type = 0;
    SQLLEN ind = 0;
    // Columns 4, 5 and 6 of the SQLColumns result are the column name, the ODBC data type and the
    // server's type name. They are read in ascending order, as SQLGetData requires here.
    ASSERT_EQ(SQLGetData(stmt_, 4, SQL_C_CHAR, name, sizeof name, &ind), SQL_SUCCESS);
    ASSERT_EQ(SQLGetData(stmt_, 5, SQL_C_SSHORT, &data_type, 0, &ind), SQL_SUCCESS);
    ASSERT_EQ(SQLGetData(stmt_, 6, SQL_C_CHAR, type_name, sizeof type_name, &ind), SQL_SUCCESS);
    got.push_back(std::string(name) + "|" + std::to_string(data_type) + "|" + type_name);
  }
  SQLFreeStmt(stmt_, SQL_CLOSE);
  EXPECT_EQ(got, std::vector<std::string>({"a|-8|nchar", "b|-9|nvarchar", "c|-10|nlvarchar", "d|1|char",
                                           "e|12|varchar"}));
  struct Case {
    SQLSMALLINT c_type;
    size_t unit;  // bytes a character
  };
  const Case kCases[] = {{SQL_C_WCHAR, 2}, {SQL_C_CHAR, 1}};
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.c_type);
    ASSERT_EQ(SQLExecDirect(stmt_, text(("select c from " + table_).c_str()), SQL_NTS), SQL_SUCCESS) << message_of(stmt_);
    SQLCHAR name[16] = {};
    SQLSMALLINT name_len = 0, type = 0, dec = 0, nul = 0;
    SQLULEN size = 0;
    ASSERT_EQ(SQLDescribeCol(stmt_, 1, name, sizeof name, &name_len, &type, &size, &dec, &nul), SQL_SUCCESS);
    EXPECT_EQ(type, SQL_WLONGVARCHAR);
    ASSERT_EQ(SQLFetch(stmt_), SQL_SUCCESS);
    std::string back;
    // 402 bytes hold 200 wide characters and a two-byte terminator, or 401 narrow ones and a
    // single byte. The 1,501 characters thus arrive in eight wide pieces or four narrow ones.
    char piece[402];
    SQLLEN ind = 0;
    SQLRETURN rc;
    while ((rc = SQLGetData(stmt_, 1, k.c_type, piece, sizeof piece, &ind)) != SQL_NO_DATA) {
      ASSERT_TRUE(rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) << message_of(stmt_);
      // On a cut piece the indicator tells what was left before the call, so the piece's length
      // comes from the buffer without its terminator: 400 / 2 = 200 or 401 / 1 = 401. On the last
      // piece the indicator is exact: after seven wide pieces 101 characters remain, 202 bytes.
      const size_t chars = (rc == SQL_SUCCESS ? static_cast<size_t>(ind) : sizeof piece - k.unit) / k.unit;
      // Takes the first byte of each character. For wide text this is the low byte on a
      // little-endian machine, and it is enough because the test text is plain ASCII.
      for (size_t i = 0; i < chars; i++) back += piece[i * k.unit];
      if (rc == SQL_SUCCESS) break;
    }
    EXPECT_EQ(back, text_c);
    SQLFreeStmt(stmt_, SQL_CLOSE);
  }
  // As a parameter: a bound wide text, and narrow pieces at execution.
  ASSERT_EQ(SQLPrepare(stmt_, text(("insert into " + table_ + " (a, c) values (?, ?)").c_str()), SQL_NTS),
            SQL_SUCCESS);
  char16_t key[2] = u"p";
  SQLLEN key_ind = SQL_NTS;
  const std::u16string wide(2500, u'q');
  SQLLEN wide_ind = SQL_NTS;
  ASSERT_EQ(SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WCHAR, 3, 0, key, sizeof key, &key_ind),
            SQL_SUCCESS);
  ASSERT_EQ(SQLBindParameter(stmt_, 2, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WLONGVARCHAR, wide.size(), 0,
                             const_cast<char16_t *>(wide.c_str()), 0, &wide_ind),
            SQL_SUCCESS);
  ASSERT_EQ(SQLExecute(stmt_), SQL_SUCCESS) << message_of(stmt_);
  // The first parameter stays bound to key, so changing the buffer changes the value of the next
  // execution. Only the long parameter is bound again, this time as narrow data at execution.
  key[0] = u'r';
  SQLLEN dae = SQL_LEN_DATA_AT_EXEC(0);
  char token = 'b';
  ASSERT_EQ(SQLBindParameter(stmt_, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_WLONGVARCHAR, 3000, 0, &token, 0, &dae),
            SQL_SUCCESS);
  ASSERT_EQ(SQLExecute(stmt_), SQL_NEED_DATA) << message_of(stmt_);
  SQLPOINTER which = nullptr;
  ASSERT_EQ(SQLParamData(stmt_, &which), SQL_NEED_DATA);
  const std::string piece(1000, 'z');
  for (int i = 0; i < 3; ++i) ASSERT_EQ(SQLPutData(stmt_, const_cast<char *>(piece.data()), 1000), SQL_SUCCESS);
  ASSERT_EQ(SQLParamData(stmt_, &which), SQL_SUCCESS) << message_of(stmt_);
  SQLFreeStmt(stmt_, SQL_RESET_PARAMS);
  // Leaves out the row that was inserted as a literal. The lengths count characters, so the wide
  // text gives 2500 and the three narrow pieces 3000, and the first two characters show that
  // neither was stored with zero bytes in between.
  EXPECT_EQ(rows("select a, length(c), substr(c, 1, 2) from " + table_ + " where a <> 'x' order by a"),
            std::vector<std::string>({"p|2500|qq", "r|3000|zz"}));
}

TEST_F(Exec, NationalColumnsTakeAndGiveNarrowAndWideText) {
  // NCHAR and NVARCHAR columns are described as SQL_WCHAR and
  // SQL_WVARCHAR with their lengths; narrow and wide parameters bound to
  // the national SQL types store their text, and it comes back narrow
  // and wide; a text longer than the column is refused.
  run("create table " + table_ + " (id integer, a nchar(5), b nvarchar(20))");
  ASSERT_EQ(SQLPrepare(stmt_, text(("insert into " + table_ + " values (?, ?, ?)").c_str()), SQL_NTS), SQL_SUCCESS);
  struct Case {
    int32_t id;
    SQLSMALLINT ca, cb;  // C types of a and b
    const char *a, *b;
    SQLRETURN rc;
  };
  // The cases mix narrow and wide sources over both columns. "abcde" and the 20 characters of the
  // third text fill their columns exactly, the empty text has to come back empty and not as NULL,
  // and the six characters of the last case are one too many for nchar(5).
  const Case kCases[] = {
      {1, SQL_C_WCHAR, SQL_C_CHAR, "abc", "hello", SQL_SUCCESS},
      {2, SQL_C_CHAR, SQL_C_WCHAR, "abcde", "national", SQL_SUCCESS},
      {3, SQL_C_WCHAR, SQL_C_WCHAR, "", "twenty characters ok", SQL_SUCCESS},
      {4, SQL_C_WCHAR, SQL_C_CHAR, "abcdef", "x", SQL_ERROR},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.id);
    int32_t id = c.id;
    char na[32] = {}, nb[32] = {};
    char16_t wa[32] = {}, wb[32] = {};
    // Both forms of the text are prepared and the pointers below pick the one that suits the C
    // type. Widening character by character is enough because the texts are ASCII, and the zeroed
    // arrays supply the terminators.
    for (size_t i = 0; c.a[i]; i++) na[i] = c.a[i], wa[i] = static_cast<char16_t>(c.a[i]);
    for (size_t i = 0; c.b[i]; i++) nb[i] = c.b[i], wb[i] = static_cast<char16_t>(c.b[i]);
    SQLLEN ia = SQL_NTS, ib = SQL_NTS;
    void *pa = c.ca == SQL_C_WCHAR ? static_cast<void *>(wa) : na;
    void *pb = c.cb == SQL_C_WCHAR ? static_cast<void *>(wb) : nb;
    ASSERT_EQ(SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &id, 0, nullptr), SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(stmt_, 2, SQL_PARAM_INPUT, c.ca, SQL_WCHAR, 5, 0, pa, 64, &ia), SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(stmt_, 3, SQL_PARAM_INPUT, c.cb, SQL_WVARCHAR, 20, 0, pb, 64, &ib), SQL_SUCCESS);
    EXPECT_EQ(SQLExecute(stmt_), c.rc) << message_of(stmt_);
    // The server's own text, which names the column, reaches the
    // application.
    if (c.rc != SQL_SUCCESS) {
      EXPECT_NE(message_of(stmt_).find("Data truncated for column a"), std::string::npos);
    }
  }
  SQLFreeStmt(stmt_, SQL_RESET_PARAMS);
  ASSERT_EQ(SQLExecDirect(stmt_, text(("select a, b from " + table_ + " order by id").c_str()), SQL_NTS), SQL_SUCCESS);
  const SQLSMALLINT kTypes[] = {SQL_WCHAR, SQL_WVARCHAR};
  const SQLULEN kSizes[] = {5, 20};
  for (SQLUSMALLINT col = 1; col <= 2; col++) {
    SQLCHAR name[64] = {};
    SQLSMALLINT name_len = 0, type = 0, dec = 0, nul = 0;
    SQLULEN size = 0;
    ASSERT_EQ(SQLDescribeCol(stmt_, col, name, sizeof name, &name_len, &type, &size, &dec, &nul), SQL_SUCCESS);
    // Described before the first fetch. The sizes are in characters, 5 and 20 as declared, and not
    // in the bytes of the wide form.
    EXPECT_EQ(type, kTypes[col - 1]);
    EXPECT_EQ(size, kSizes[col - 1]);
  }
  for (const Case &c : kCases) {
    // The refused case stored no row. Skipping it without a fetch keeps the remaining cases in
    // step with the result, which is ordered by id.
    if (c.rc != SQL_SUCCESS) continue;
    SCOPED_TRACE(c.id);
    ASSERT_EQ(SQLFetch(stmt_), SQL_SUCCESS);
    char a[32] = {};
    char16_t b[32] = {};
    SQLLEN ai = 0, bi = 0;
    ASSERT_EQ(SQLGetData(stmt_, 1, SQL_C_CHAR, a, sizeof a, &ai), SQL_SUCCESS);
    ASSERT_EQ(SQLGetData(stmt_, 2, SQL_C_WCHAR, b, sizeof b, &bi), SQL_SUCCESS);
    EXPECT_STREQ(a, c.a);
    EXPECT_EQ(ai, static_cast<SQLLEN>(strlen(c.a)));
    std::string narrow;
    for (char16_t ch : std::u16string(b)) narrow += static_cast<char>(ch);
    EXPECT_EQ(narrow, c.b);
    // The indicator for a wide target counts bytes without the terminator: 40 for the text of 20
    // characters. For the narrow target above it equals the number of characters.
    EXPECT_EQ(bi, static_cast<SQLLEN>(2 * strlen(c.b)));
  }
  // No further row, so the text that was refused was not stored in a shortened form either.
  EXPECT_EQ(SQLFetch(stmt_), SQL_NO_DATA);
  SQLFreeStmt(stmt_, SQL_CLOSE);
}

}  // namespace
}  // namespace vxodbc

