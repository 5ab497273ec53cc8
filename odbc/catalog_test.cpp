// Driver information, type information and the catalog functions through
// the driver's exports against the stand-in SQL server on loopback.
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>

#include <string>
#include <vector>

#include "odbc/internal/handles.h"
#include "odbc/internal/stmt.h"
#include "sqlclient/net/sql_standin.h"

namespace vxodbc {
namespace {

// ODBC prototypes take non-const SQLCHAR pointers, so the cast drops the const of a literal or
// c_str(). A null pointer stays null, which the SQLForeignKeys cases rely on to leave a side out.
SQLCHAR *text(const char *s) { return reinterpret_cast<SQLCHAR *>(const_cast<char *>(s)); }

// Reads only the first diagnostic record of a handle of the given type. The next ODBC call on that
// handle replaces its records, so ask right after the call under test. "none" means there was no
// record at all.
std::string state_of(SQLSMALLINT type, SQLHANDLE h) {
  SQLCHAR state[6] = {};
  SQLCHAR msg[300] = {};
  SQLINTEGER native = 0;
  if (SQLGetDiagRec(type, h, 1, state, &native, msg, sizeof msg, nullptr) == SQL_NO_DATA) return "none";
  return reinterpret_cast<char *>(state);
}

// Works for statement handles only and gives the first record's message, cut to 399 characters, or
// an empty string when there is none.
std::string message_of(SQLHANDLE stmt) {
  SQLCHAR state[6] = {};
  SQLCHAR msg[400] = {};
  SQLINTEGER native = 0;
  if (SQLGetDiagRec(SQL_HANDLE_STMT, stmt, 1, state, &native, msg, sizeof msg, nullptr) == SQL_NO_DATA) return "";
  return reinterpret_cast<char *>(msg);
}

// Servers live as long as a suite, handles as long as one test. googletest builds a new fixture
// object per test, so stmts_ starts empty and a binding or attribute set on stmt_ never reaches
// the next test.
class CatalogFns : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new vxsql_test::SqlStandIn();
    upper_ = new vxsql_test::SqlStandIn({"--identifier-case", "0"});
  }
  // OutputParams has no tear-down of its own and inherits this one. Suites run one after another
  // and share these static pointers, so they are reset here before the next suite assigns its own
  // servers.
  static void TearDownTestSuite() {
    delete server_;
    delete upper_;
    server_ = upper_ = nullptr;
  }
  void SetUp() override {
    // A port of 0 ends the set-up at once, and googletest then skips the test body.
    ASSERT_NE(server_->port(), 0);
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &env_), SQL_SUCCESS);
    // The version has to be set before a connection can be allocated from the environment.
    // version() is virtual and SetUp runs on the finished object, so a derived fixture's answer is
    // used.
    ASSERT_EQ(SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(version()), 0), SQL_SUCCESS);
    dbc_ = connect(server_->port());
    stmt_ = new_stmt(dbc_);
    // The tables once per server (the suites each start their own).
    static int made_on = 0;
    // A static outlives the fixture objects, so only the first test on a given port creates the
    // tables. It starts at 0, which the check above has ruled out as a port.
    if (made_on != server_->port()) {
      run("create table t1 (id integer primary key, name varchar(20) not null, amount numeric(10,2))");
      // Comes after t1 because it refers to it. This is the one foreign key the key tests expect
      // to find.
      run("create table t2 (k integer, ref integer references t1(id))");
      made_on = server_->port();
    }
  }
  void TearDown() override {
    // Handles go in the reverse order of their making: statements, connection, environment. ODBC
    // refuses to free a connection that is still connected or an environment that still has
    // connections.
    for (SQLHANDLE s : stmts_) SQLFreeHandle(SQL_HANDLE_STMT, s);
    // A test may leave a cursor open on stmt_; freeing the handle drops it, so the disconnect
    // below starts without it.
    SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
    EXPECT_EQ(SQLDisconnect(dbc_), SQL_SUCCESS) << state_of(SQL_HANDLE_DBC, dbc_);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, env_), SQL_SUCCESS);
  }
  // The value for SQL_ATTR_ODBC_VERSION, which ODBC passes as an integer inside a pointer, hence
  // intptr_t.
  virtual intptr_t version() const { return 3; }
  // Needs env_ to be set up. It returns a value, so it can't use the ASSERT macros: after a failed
  // connect the test goes on and the caller still gets the handle. The caller disconnects and
  // frees it.
  SQLHANDLE connect(int port) {
    SQLHANDLE dbc = nullptr;
    EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc), SQL_SUCCESS);
    const std::string in = "DRIVER=vxodbc9;HOST=127.0.0.1;DATABASE=demo;SERVICE=" + std::to_string(port) +
                           ";UID=alice;PWD=secret";
    EXPECT_EQ(SQLDriverConnect(dbc, nullptr, text(in.c_str()), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT),
              SQL_SUCCESS)
        << state_of(SQL_HANDLE_DBC, dbc);
    return dbc;
  }
  // The caller owns the handle: it either frees it or puts it in stmts_ for TearDown.
  SQLHANDLE new_stmt(SQLHANDLE dbc) {
    SQLHANDLE s = nullptr;
    EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &s), SQL_SUCCESS);
    return s;
  }
  // Runs on stmt_, so no cursor may be open there. SQL_NO_DATA passes too, being ODBC's answer for
  // a statement that affected no rows. The close leaves stmt_ ready for the next call.
  void run(const std::string &sql) {
    const SQLRETURN rc = SQLExecDirect(stmt_, text(sql.c_str()), SQL_NTS);
    EXPECT_TRUE(rc == SQL_SUCCESS || rc == SQL_NO_DATA) << sql << ": " << message_of(stmt_);
    SQLFreeStmt(stmt_, SQL_CLOSE);
  }
  // The rows of the statement's result as "a|b|c" lines (the columns
  // listed, from 1), the cursor closed afterwards.
  std::vector<std::string> fetch_all(SQLHANDLE s, std::vector<int> cols) {
    std::vector<std::string> out;
    SQLRETURN rc;
    // Only a plain SQL_SUCCESS carries on. A warning or an error ends the loop as the end of the
    // rows does, and the check after the loop tells them apart.
    while ((rc = SQLFetch(s)) == SQL_SUCCESS) {
      std::string line;
      for (size_t i = 0; i < cols.size(); ++i) {
        char buf[300] = {};
        SQLLEN ind = 0;
        // Columns are read in the order listed; the callers list them ascending, as SQLGetData
        // requires of a driver without extensions. A value over 299 characters would be truncated,
        // return SQL_SUCCESS_WITH_INFO and fail here.
        EXPECT_EQ(SQLGetData(s, static_cast<SQLUSMALLINT>(cols[i]), SQL_C_CHAR, buf, sizeof buf, &ind), SQL_SUCCESS)
            << message_of(s);
        if (i) line += "|";
        // A null is known only by its indicator; the buffer would still be the empty string it was
        // set to.
        line += ind == SQL_NULL_DATA ? "NULL" : buf;
      }
      out.push_back(line);
    }
    EXPECT_EQ(rc, SQL_NO_DATA) << message_of(s);
    SQLFreeStmt(s, SQL_CLOSE);
    return out;
  }
  // Expects the whole answer to fit, since truncation would not give plain SQL_SUCCESS. The
  // reported length must be the string's without its terminator.
  std::string info_text(SQLHANDLE dbc, SQLUSMALLINT type) {
    char buf[2000] = {};
    SQLSMALLINT len = 0;
    EXPECT_EQ(SQLGetInfo(dbc, type, buf, sizeof buf, &len), SQL_SUCCESS) << type;
    EXPECT_EQ(len, static_cast<SQLSMALLINT>(strlen(buf)));
    return buf;
  }
  // Integer answers come in 2 or 4 bytes, and want_len says which is due. The driver may write
  // just two bytes of v, so for those the result is narrowed to 16 bits.
  uint32_t info_number(SQLHANDLE dbc, SQLUSMALLINT type, SQLSMALLINT want_len) {
    uint32_t v = 0;
    SQLSMALLINT len = 0;
    EXPECT_EQ(SQLGetInfo(dbc, type, &v, sizeof v, &len), SQL_SUCCESS) << type;
    EXPECT_EQ(len, want_len) << type;
    return want_len == 2 ? static_cast<uint16_t>(v) : v;
  }

  // server_ runs with default options, upper_ reports identifier case 0. Derived fixtures use
  // these same two pointers.
  static vxsql_test::SqlStandIn *server_, *upper_;
  SQLHANDLE env_ = nullptr, dbc_ = nullptr, stmt_ = nullptr;
  std::vector<SQLHANDLE> stmts_;
};

vxsql_test::SqlStandIn *CatalogFns::server_ = nullptr;
vxsql_test::SqlStandIn *CatalogFns::upper_ = nullptr;

TEST_F(CatalogFns, InfoFixedAnswers) {
  char buf[5] = {};
  SQLSMALLINT len = 0;
  // Five bytes hold four characters and the terminator, so an 11-character name comes back as
  // "vxod" with warning 01004, while the length still reports the full 11.
  EXPECT_EQ(SQLGetInfo(dbc_, SQL_DRIVER_NAME, buf, sizeof buf, &len), SQL_SUCCESS_WITH_INFO);
  EXPECT_STREQ(buf, "vxod");
  EXPECT_EQ(len, 11);
  EXPECT_EQ(state_of(SQL_HANDLE_DBC, dbc_), "01004");
  EXPECT_EQ(info_text(dbc_, SQL_DBMS_NAME), "vexelSQL");
  EXPECT_EQ(info_text(dbc_, SQL_DRIVER_VER), "3.0.2.954(Build-230625)");
  EXPECT_EQ(info_text(dbc_, SQL_SEARCH_PATTERN_ESCAPE), "\\");
  EXPECT_EQ(info_text(dbc_, SQL_USER_NAME), "alice");
  EXPECT_EQ(info_text(dbc_, SQL_DATABASE_NAME), "demo");
  EXPECT_EQ(info_text(dbc_, SQL_CATALOG_TERM), "");
  // rfind with start position 0 can match only at the front, so this tests the beginning of the
  // list and leaves the rest open.
  EXPECT_EQ(info_text(dbc_, SQL_KEYWORDS).rfind("acos,add_month,after", 0), 0u);
  // len is the size in bytes the driver must report for the answer, want its value.
  struct Case {
    SQLUSMALLINT type;
    SQLSMALLINT len;
    uint32_t want;
  };
  const Case kCases[] = {
      {SQL_MAX_COLUMNS_IN_TABLE, 2, 2500}, {SQL_MAX_TABLE_NAME_LEN, 2, 64},    {SQL_TXN_CAPABLE, 2, 2},
      {SQL_MAX_INDEX_SIZE, 2, 1024},       {SQL_NULL_COLLATION, 2, 1},         {SQL_CONVERT_CHAR, 4, 0xA3E1FF},
      {SQL_NUMERIC_FUNCTIONS, 4, 0xFFFFFF}, {SQL_TIMEDATE_FUNCTIONS, 4, 0x1FFFFF}, {SQL_CONVERT_BINARY, 4, 0},
      {SQL_ASYNC_MODE, 4, 0},              {SQL_DEFAULT_TXN_ISOLATION, 4, 2},  {SQL_FETCH_DIRECTION, 4, 1},
      {SQL_CURSOR_COMMIT_BEHAVIOR, 2, 1},  {SQL_QUOTED_IDENTIFIER_CASE, 2, 3}, {SQL_IDENTIFIER_CASE, 2, 2},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(info_number(dbc_, c.type, c.len), c.want);
  }
}

TEST_F(CatalogFns, InfoErrorsAndHandles) {
  struct Case {
    SQLUSMALLINT type;
    const char *state;
  };
  // Two outcomes are kept apart: HY096 for a type the driver doesn't accept, HYC00 for one it
  // knows as an ODBC type but doesn't offer.
  const Case kCases[] = {{SQL_DRIVER_HLIB, "HY096"}, {10010, "HY096"}, {9999, "HY096"}, {SQL_ODBC_VER, "HYC00"}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.type);
    char buf[64];
    EXPECT_EQ(SQLGetInfo(dbc_, c.type, buf, sizeof buf, nullptr), SQL_ERROR);
    EXPECT_EQ(state_of(SQL_HANDLE_DBC, dbc_), c.state);
  }
  char buf[8];
  // A negative buffer length is refused for a string answer before any text is returned.
  EXPECT_EQ(SQLGetInfo(dbc_, SQL_DBMS_NAME, buf, -1, nullptr), SQL_ERROR);
  EXPECT_EQ(state_of(SQL_HANDLE_DBC, dbc_), "HY090");
  // For SQL_DRIVER_HSTMT the buffer is input as well as output: it must hold a statement handle on
  // entry. The same handle comes back, with the 8 bytes of a 64-bit pointer as its length.
  SQLHANDLE h = stmt_;
  SQLSMALLINT len = 0;
  EXPECT_EQ(SQLGetInfo(dbc_, SQL_DRIVER_HSTMT, &h, sizeof h, &len), SQL_SUCCESS);
  EXPECT_EQ(h, stmt_);
  EXPECT_EQ(len, 8);
  h = dbc_;  // not a statement of the connection
  EXPECT_EQ(SQLGetInfo(dbc_, SQL_DRIVER_HSTMT, &h, sizeof h, &len), SQL_ERROR);
  EXPECT_EQ(state_of(SQL_HANDLE_DBC, dbc_), "HY024");
  SQLHANDLE got = nullptr;
  EXPECT_EQ(SQLGetInfo(dbc_, SQL_DRIVER_HDBC, &got, sizeof got, nullptr), SQL_SUCCESS);
  EXPECT_EQ(got, dbc_);
}

TEST_F(CatalogFns, InfoUnconnectedAndIdentifierCase) {
  SQLHANDLE dbc = nullptr;
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc), SQL_SUCCESS);
  // Facts about the driver itself need no connection, whereas the server's name does and gives
  // 08003.
  EXPECT_EQ(info_text(dbc, SQL_DRIVER_ODBC_VER), "03.52");
  char buf[32];
  EXPECT_EQ(SQLGetInfo(dbc, SQL_DBMS_NAME, buf, sizeof buf, nullptr), SQL_ERROR);
  EXPECT_EQ(state_of(SQL_HANDLE_DBC, dbc), "08003");
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  // A server that reports identifier case 0 (upper).
  dbc = connect(upper_->port());
  // 1 is SQL_IC_UPPER. The default server gives 2, SQL_IC_LOWER, in InfoFixedAnswers, so the
  // answer must follow what the connected server reports.
  EXPECT_EQ(info_number(dbc, SQL_IDENTIFIER_CASE, 2), 1u);
  // This connection isn't the fixture's, so it has to be gone before TearDown frees the
  // environment.
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
}

TEST_F(CatalogFns, TypeInfo) {
  ASSERT_EQ(SQLGetTypeInfo(stmt_, SQL_ALL_TYPES), SQL_SUCCESS) << message_of(stmt_);
  std::vector<std::string> all = fetch_all(stmt_, {1});
  // An ASSERT, because the next line reads the first element and must not run on an empty list.
  ASSERT_EQ(all.size(), 25u);
  EXPECT_EQ(all[0], "nlvarchar");
  ASSERT_EQ(SQLGetTypeInfo(stmt_, SQL_VARCHAR), SQL_SUCCESS);
  EXPECT_EQ(fetch_all(stmt_, {1, 2}), (std::vector<std::string>{"varchar|12"}));
  ASSERT_EQ(SQLGetTypeInfo(stmt_, SQL_LONGVARBINARY), SQL_SUCCESS);
  // One type code can stand for several server types, and each gets its own row.
  EXPECT_EQ(fetch_all(stmt_, {1}), (std::vector<std::string>{"lvarbinary", "blob"}));
  EXPECT_EQ(SQLGetTypeInfo(stmt_, 1234), SQL_ERROR);
  EXPECT_EQ(state_of(SQL_HANDLE_STMT, stmt_), "HY004");
  ASSERT_EQ(SQLGetTypeInfo(stmt_, SQL_DATE), SQL_SUCCESS);  // 9 asks for the date row
  EXPECT_EQ(fetch_all(stmt_, {1, 2}), (std::vector<std::string>{"date|91"}));
}

// Runs the fixture as an ODBC 2 application. Only the version differs, but as a suite of its own
// it starts its own servers and tables.
class CatalogFnsOdbc2 : public CatalogFns {
  intptr_t version() const override { return 2; }
};

TEST_F(CatalogFnsOdbc2, TypeInfoDateCodes) {
  ASSERT_EQ(SQLGetTypeInfo(stmt_, SQL_DATE), SQL_SUCCESS) << message_of(stmt_);
  // The same request as at the end of TypeInfo, but an ODBC 2 application gets the old date code 9
  // where ODBC 3 gets 91.
  EXPECT_EQ(fetch_all(stmt_, {1, 2}), (std::vector<std::string>{"date|9"}));
}

TEST_F(CatalogFns, TablesAndTableTypes) {
  ASSERT_EQ(SQLTables(stmt_, nullptr, 0, text("alice"), SQL_NTS, text("t%"), SQL_NTS, nullptr, 0), SQL_SUCCESS)
      << message_of(stmt_);
  EXPECT_EQ(fetch_all(stmt_, {1, 2, 3, 4}), (std::vector<std::string>{"NULL|alice|t1|TABLE", "NULL|alice|t2|TABLE"}));
  // Bound columns without indicators, the NULL catalog column unbound
  // (a binding undone by SQL_UNBIND stays undone when others follow).
  SQLINTEGER stale = 0;
  // Column 1 is the catalog, which is NULL here. If this binding outlived SQL_UNBIND, the fetch
  // below would have a NULL to store and no indicator to report it in, which is an error in ODBC.
  ASSERT_EQ(SQLBindCol(stmt_, 1, SQL_C_LONG, &stale, 0, nullptr), SQL_SUCCESS);
  ASSERT_EQ(SQLFreeStmt(stmt_, SQL_UNBIND), SQL_SUCCESS);
  ASSERT_EQ(SQLTables(stmt_, nullptr, 0, text("alice"), SQL_NTS, text("t1"), SQL_NTS, text("TABLE"), SQL_NTS),
            SQL_SUCCESS);
  char schem[65] = {}, tname[65] = {};
  ASSERT_EQ(SQLBindCol(stmt_, 2, SQL_C_CHAR, schem, sizeof schem, nullptr), SQL_SUCCESS);
  ASSERT_EQ(SQLBindCol(stmt_, 3, SQL_C_CHAR, tname, sizeof tname, nullptr), SQL_SUCCESS);
  ASSERT_EQ(SQLFetch(stmt_), SQL_SUCCESS) << state_of(SQL_HANDLE_STMT, stmt_) << " " << message_of(stmt_);
  EXPECT_STREQ(schem, "alice");
  EXPECT_STREQ(tname, "t1");
  EXPECT_EQ(SQLFetch(stmt_), SQL_NO_DATA);
  SQLFreeStmt(stmt_, SQL_CLOSE);
  // Closing alone keeps the bindings, and later fetches would go on writing to schem and tname.
  SQLFreeStmt(stmt_, SQL_UNBIND);
  // With the names empty, not null, and "%" as the type, SQLTables lists the table types instead
  // of tables. The next calls do the same for schemas and catalogs, and the catalog list is
  // refused.
  ASSERT_EQ(SQLTables(stmt_, text(""), 0, text(""), 0, text(""), 0, text("%"), SQL_NTS), SQL_SUCCESS);
  EXPECT_EQ(fetch_all(stmt_, {4}), (std::vector<std::string>{"SYNONYMS", "SYSTEM TABLE", "TABLE", "VIEW"}));
  ASSERT_EQ(SQLTables(stmt_, text(""), 0, text("%"), SQL_NTS, text(""), 0, nullptr, 0), SQL_SUCCESS);
  std::vector<std::string> schemas = fetch_all(stmt_, {2});
  // Looks for alice alone, since the server may list other schemas too.
  EXPECT_NE(std::find(schemas.begin(), schemas.end(), "alice"), schemas.end());
  EXPECT_EQ(SQLTables(stmt_, text("%"), SQL_NTS, text(""), 0, text(""), 0, nullptr, 0), SQL_ERROR);
  EXPECT_EQ(state_of(SQL_HANDLE_STMT, stmt_), "HYC00");
  // Only views asked for: none of alice's tables.
  ASSERT_EQ(SQLTables(stmt_, nullptr, 0, text("alice"), SQL_NTS, nullptr, 0, text("'VIEW'"), SQL_NTS), SQL_SUCCESS);
  EXPECT_TRUE(fetch_all(stmt_, {3}).empty());
  ASSERT_EQ(SQLTables(stmt_, nullptr, 0, text("alice"), SQL_NTS, nullptr, 0, text("'TABLE','VIEW'"), SQL_NTS),
            SQL_SUCCESS);
  // The type list may hold several quoted names split by commas; a single bare name worked above.
  // The two rows are t1 and t2.
  EXPECT_EQ(fetch_all(stmt_, {3}).size(), 2u);
}

TEST_F(CatalogFns, NamesTooLongAndWrongStates) {
  // The string is 66 characters long, but the two escaping backslashes don't count towards the
  // limit of 64. The next name, 65 plain characters, is one too many.
  const std::string ok = std::string(62, 'a') + "\\_\\%";  // 64 characters with two escapes
  const std::string bad(65, 'a');
  EXPECT_EQ(SQLColumns(stmt_, nullptr, 0, nullptr, 0, text(ok.c_str()), SQL_NTS, nullptr, 0), SQL_SUCCESS)
      << message_of(stmt_);
  SQLFreeStmt(stmt_, SQL_CLOSE);
  EXPECT_EQ(SQLColumns(stmt_, nullptr, 0, nullptr, 0, text(bad.c_str()), SQL_NTS, nullptr, 0), SQL_ERROR);
  EXPECT_EQ(state_of(SQL_HANDLE_STMT, stmt_), "HY090");
  const std::string huge(400, 'b');
  EXPECT_EQ(SQLTables(stmt_, nullptr, 0, text(huge.c_str()), SQL_NTS, nullptr, 0, nullptr, 0), SQL_ERROR);
  EXPECT_EQ(state_of(SQL_HANDLE_STMT, stmt_), "HY090");
  // An open cursor: 24000, and the statement goes on once it is closed.
  ASSERT_EQ(SQLExecDirect(stmt_, text("select id from t1"), SQL_NTS), SQL_SUCCESS);
  // The refusal must leave the open cursor alone; the same call succeeds once the cursor is
  // closed.
  EXPECT_EQ(SQLPrimaryKeys(stmt_, nullptr, 0, nullptr, 0, text("t1"), SQL_NTS), SQL_ERROR);
  EXPECT_EQ(state_of(SQL_HANDLE_STMT, stmt_), "24000");
  SQLFreeStmt(stmt_, SQL_CLOSE);
  ASSERT_EQ(SQLPrimaryKeys(stmt_, nullptr, 0, nullptr, 0, text("t1"), SQL_NTS), SQL_SUCCESS) << message_of(stmt_);
  EXPECT_EQ(fetch_all(stmt_, {4}), (std::vector<std::string>{"id"}));
  // Identifiers: a required name missing.
  ASSERT_EQ(SQLSetStmtAttr(stmt_, SQL_ATTR_METADATA_ID, reinterpret_cast<SQLPOINTER>(1), 0), SQL_SUCCESS);
  // The missing name is the schema: the call below also passes a null catalog and succeeds.
  EXPECT_EQ(SQLTables(stmt_, nullptr, 0, nullptr, 0, text("t1"), SQL_NTS, nullptr, 0), SQL_ERROR);
  EXPECT_EQ(state_of(SQL_HANDLE_STMT, stmt_), "HY009");
  // As identifiers, an unquoted T1 is folded to lower case and finds t1, while the quoted name
  // loses its quotes and is taken as written.
  ASSERT_EQ(SQLTables(stmt_, nullptr, 0, text("\"alice\""), SQL_NTS, text("T1"), SQL_NTS, nullptr, 0), SQL_SUCCESS);
  EXPECT_EQ(fetch_all(stmt_, {3}), (std::vector<std::string>{"t1"}));
}

TEST_F(CatalogFns, ColumnsInOrderWithTypes) {
  ASSERT_EQ(SQLColumns(stmt_, nullptr, 0, nullptr, 0, text("t1"), SQL_NTS, nullptr, 0), SQL_SUCCESS)
      << message_of(stmt_);
  // Rows follow the position in the table, not the name, or amount would come first. For id the
  // line reads type 4 (SQL_INTEGER), size 10, not nullable, position 1.
  EXPECT_EQ(fetch_all(stmt_, {2, 3, 4, 5, 6, 7, 11, 17}),
            (std::vector<std::string>{"alice|t1|id|4|integer|10|0|1", "alice|t1|name|12|varchar|20|0|2",
                                      "alice|t1|amount|2|numeric|10|1|3"}));
  // A catalog "%" is no catalog.
  ASSERT_EQ(SQLColumns(stmt_, text("%"), SQL_NTS, nullptr, 0, text("t1"), SQL_NTS, text("name"), SQL_NTS),
            SQL_SUCCESS);
  EXPECT_EQ(fetch_all(stmt_, {4}), (std::vector<std::string>{"name"}));
  SQLSMALLINT type = 0;
  char name[64];
  ASSERT_EQ(SQLColumns(stmt_, nullptr, 0, nullptr, 0, text("t1"), SQL_NTS, nullptr, 0), SQL_SUCCESS);
  // The result can be described before any fetch.
  ASSERT_EQ(SQLDescribeCol(stmt_, 5, reinterpret_cast<SQLCHAR *>(name), sizeof name, nullptr, &type, nullptr, nullptr,
                           nullptr),
            SQL_SUCCESS);
  EXPECT_STREQ(name, "DATA_TYPE");
  EXPECT_EQ(type, SQL_SMALLINT);
  SQLFreeStmt(stmt_, SQL_CLOSE);
}

TEST_F(CatalogFns, KeysFromBothSides) {
  ASSERT_EQ(SQLPrimaryKeys(stmt_, nullptr, 0, text("alice"), SQL_NTS, text("t1"), SQL_NTS), SQL_SUCCESS)
      << message_of(stmt_);
  ASSERT_EQ(SQLFetch(stmt_), SQL_SUCCESS);
  // A second statement while the first still has its cursor open.
  SQLHANDLE second = new_stmt(dbc_);
  // Registered at once, so TearDown frees it even if a later ASSERT leaves the test early.
  stmts_.push_back(second);
  ASSERT_EQ(SQLPrimaryKeys(second, nullptr, 0, text("alice"), SQL_NTS, text("t1"), SQL_NTS), SQL_SUCCESS)
      << message_of(second);
  EXPECT_EQ(fetch_all(second, {2, 3, 4, 5, 6}), (std::vector<std::string>{"alice|t1|id|1|pk_t1"}));
  SQLFreeStmt(stmt_, SQL_CLOSE);
  // SQLColumns takes a catalog of "%" as none, but here it is refused.
  EXPECT_EQ(SQLPrimaryKeys(stmt_, text("%"), SQL_NTS, nullptr, 0, text("t1"), SQL_NTS), SQL_ERROR);
  EXPECT_EQ(state_of(SQL_HANDLE_STMT, stmt_), "HYC00");
  EXPECT_EQ(SQLPrimaryKeys(stmt_, nullptr, 0, nullptr, 0, text(""), SQL_NTS), SQL_ERROR);
  EXPECT_EQ(state_of(SQL_HANDLE_STMT, stmt_), "HY024");

  // A null name leaves that side of the key out of the search.
  struct Case {
    const char *pk, *fk;
  };
  const Case kCases[] = {{"t1", nullptr}, {nullptr, "t2"}, {"t1", "t2"}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.pk ? c.pk : "-") + "/" + (c.fk ? c.fk : "-"));
    ASSERT_EQ(SQLForeignKeys(stmt_, nullptr, 0, nullptr, 0, text(c.pk), c.pk ? SQL_NTS : 0, nullptr, 0, nullptr, 0,
                             text(c.fk), c.fk ? SQL_NTS : 0),
              SQL_SUCCESS)
        << message_of(stmt_);
    // The tables hold a single foreign key, so asking from the primary side, the foreign side or
    // both gives the same row.
    EXPECT_EQ(fetch_all(stmt_, {3, 4, 7, 8, 9}), (std::vector<std::string>{"t1|id|t2|ref|1"}));
  }
  EXPECT_EQ(SQLForeignKeys(stmt_, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0), SQL_ERROR);
  EXPECT_EQ(state_of(SQL_HANDLE_STMT, stmt_), "HY024");
}

// With a schema the keys come from the connection's prepared queries on
// its internal statements, to which the statement hands its results; a
// second statement asking meanwhile gets the generated text, and closing
// frees the internal statement for the next call.
TEST_F(CatalogFns, PreparedKeyQueriesDelegate) {
  odbc_dbc_t *dbc = as_dbc(dbc_);
  odbc_stmt_t *first = as_stmt(stmt_);
  ASSERT_EQ(SQLPrimaryKeys(stmt_, nullptr, 0, text("alice"), SQL_NTS, text("t1"), SQL_NTS), SQL_SUCCESS)
      << message_of(stmt_);
  // Slot 1 of the connection's arrays serves primary keys and slot 2, further down, foreign keys.
  EXPECT_EQ(first->delegate, dbc->catalog_stmt[1]);
  EXPECT_EQ(dbc->catalog_in_use[1], 1);
  SQLHANDLE second = new_stmt(dbc_);
  stmts_.push_back(second);
  ASSERT_EQ(SQLPrimaryKeys(second, nullptr, 0, text("alice"), SQL_NTS, text("t1"), SQL_NTS), SQL_SUCCESS);
  // The slot is still held by stmt_, so the second statement runs its own query and has no
  // delegate.
  EXPECT_EQ(as_stmt(second)->delegate, nullptr);
  SQLSMALLINT cols = 0;
  ASSERT_EQ(SQLNumResultCols(stmt_, &cols), SQL_SUCCESS);
  EXPECT_EQ(cols, 6);
  // Bound columns of the statement are filled through the internal one.
  char column[65] = {};
  SQLSMALLINT seq = 0;
  SQLLEN column_ind = 0, seq_ind = 0;
  ASSERT_EQ(SQLBindCol(stmt_, 4, SQL_C_CHAR, column, sizeof column, &column_ind), SQL_SUCCESS);
  ASSERT_EQ(SQLBindCol(stmt_, 5, SQL_C_SSHORT, &seq, 0, &seq_ind), SQL_SUCCESS);
  ASSERT_EQ(SQLFetch(stmt_), SQL_SUCCESS) << message_of(stmt_);
  EXPECT_STREQ(column, "id");
  EXPECT_EQ(seq, 1);
  // Reaching the end of the rows doesn't release the slot; the close below does.
  EXPECT_EQ(SQLFetch(stmt_), SQL_NO_DATA);
  EXPECT_EQ(fetch_all(second, {4, 5}), (std::vector<std::string>{"id|1"}));
  ASSERT_EQ(SQLFreeStmt(stmt_, SQL_CLOSE), SQL_SUCCESS);
  SQLFreeStmt(stmt_, SQL_UNBIND);
  EXPECT_EQ(first->delegate, nullptr);
  EXPECT_EQ(dbc->catalog_in_use[1], 0);
  // Closing ends the use of the internal statement but keeps its query prepared for the next call.
  EXPECT_EQ(dbc->catalog_prepared[1], 1);
  // Again, on the query prepared before; then the foreign-key side alone.
  ASSERT_EQ(SQLPrimaryKeys(stmt_, nullptr, 0, text("alice"), SQL_NTS, text("t1"), SQL_NTS), SQL_SUCCESS)
      << state_of(SQL_HANDLE_STMT, stmt_) << " " << message_of(stmt_);
  EXPECT_EQ(fetch_all(stmt_, {3, 4}), (std::vector<std::string>{"t1|id"}));
  ASSERT_EQ(SQLForeignKeys(stmt_, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, text("alice"), SQL_NTS, text("t2"),
                           SQL_NTS),
            SQL_SUCCESS)
      << message_of(stmt_);
  EXPECT_EQ(first->delegate, dbc->catalog_stmt[2]);
  // fetch_all closes the cursor, which hands slot 2 back as well.
  EXPECT_EQ(fetch_all(stmt_, {3, 4, 7, 8, 9, 12, 13}), (std::vector<std::string>{"t1|id|t2|ref|1|fk_t2_0|pk_t1"}));
  // Dropping a delegating statement frees its internal statement too.
  SQLHANDLE third = new_stmt(dbc_);
  ASSERT_EQ(SQLPrimaryKeys(third, nullptr, 0, text("alice"), SQL_NTS, text("t1"), SQL_NTS), SQL_SUCCESS);
  EXPECT_EQ(as_stmt(third)->delegate, dbc->catalog_stmt[1]);
  // Freed here on purpose with its cursor open, so it must not be put in stmts_ too.
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, third), SQL_SUCCESS);
  EXPECT_EQ(dbc->catalog_in_use[1], 0);
  ASSERT_EQ(SQLPrimaryKeys(stmt_, nullptr, 0, text("alice"), SQL_NTS, text("t1"), SQL_NTS), SQL_SUCCESS);
  EXPECT_EQ(fetch_all(stmt_, {4}), (std::vector<std::string>{"id"}));
  // Left open: the disconnect at the end drops the statement and then the
  // internal ones.
  ASSERT_EQ(SQLPrimaryKeys(stmt_, nullptr, 0, text("alice"), SQL_NTS, text("t1"), SQL_NTS), SQL_SUCCESS);
  ASSERT_EQ(SQLFetch(stmt_), SQL_SUCCESS);
}

TEST_F(CatalogFns, StatisticsSpecialColumnsPrivileges) {
  // The uniqueness argument may be 0 or 1 and so may the accuracy one; 2 and 5 give each its own
  // state, HY100 and HY101.
  EXPECT_EQ(SQLStatistics(stmt_, nullptr, 0, nullptr, 0, text("t1"), SQL_NTS, 2, 0), SQL_ERROR);
  EXPECT_EQ(state_of(SQL_HANDLE_STMT, stmt_), "HY100");
  EXPECT_EQ(SQLStatistics(stmt_, nullptr, 0, nullptr, 0, text("t1"), SQL_NTS, 0, 5), SQL_ERROR);
  EXPECT_EQ(state_of(SQL_HANDLE_STMT, stmt_), "HY101");
  EXPECT_EQ(SQLStatistics(stmt_, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0), SQL_ERROR);
  EXPECT_EQ(state_of(SQL_HANDLE_STMT, stmt_), "HY009");
  ASSERT_EQ(SQLStatistics(stmt_, nullptr, 0, text("alice"), SQL_NTS, text("t1"), SQL_NTS, SQL_INDEX_ALL, 0),
            SQL_SUCCESS)
      << message_of(stmt_);
  // Type 0 marks the row with statistics of the table itself, which comes even without an index.
  EXPECT_EQ(fetch_all(stmt_, {3, 7}), (std::vector<std::string>{"t1|0"}));  // SQLite makes no index for it

  ASSERT_EQ(SQLSpecialColumns(stmt_, SQL_BEST_ROWID, nullptr, 0, text("alice"), SQL_NTS, text("t1"), SQL_NTS, 0, 0),
            SQL_SUCCESS)
      << message_of(stmt_);
  // The best row identifier is the server's rowid, not the primary key id. Scope 2 means it holds
  // for the session.
  EXPECT_EQ(fetch_all(stmt_, {1, 2, 3, 4}), (std::vector<std::string>{"2|rowid|1|character"}));
  ASSERT_EQ(SQLSpecialColumns(stmt_, SQL_ROWVER, nullptr, 0, text("alice"), SQL_NTS, text("t1"), SQL_NTS, 0, 0),
            SQL_SUCCESS);
  EXPECT_TRUE(fetch_all(stmt_, {2}).empty());
  EXPECT_EQ(SQLSpecialColumns(stmt_, SQL_BEST_ROWID, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0), SQL_ERROR);
  EXPECT_EQ(state_of(SQL_HANDLE_STMT, stmt_), "HY009");

  ASSERT_EQ(SQLTablePrivileges(stmt_, nullptr, 0, nullptr, 0, text("t2"), SQL_NTS), SQL_SUCCESS) << message_of(stmt_);
  EXPECT_EQ(fetch_all(stmt_, {3, 5, 6}).size(), 5u);
  ASSERT_EQ(SQLColumnPrivileges(stmt_, nullptr, 0, text("alice"), SQL_NTS, text("t1"), SQL_NTS, text("id"), SQL_NTS),
            SQL_SUCCESS)
      << message_of(stmt_);
  EXPECT_EQ(fetch_all(stmt_, {4, 7}).front(), "id|DELETE");
  ASSERT_EQ(SQLProcedures(stmt_, nullptr, 0, nullptr, 0, nullptr, 0), SQL_SUCCESS) << message_of(stmt_);
  EXPECT_TRUE(fetch_all(stmt_, {3}).empty());
  ASSERT_EQ(SQLProcedureColumns(stmt_, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0), SQL_SUCCESS)
      << message_of(stmt_);
  EXPECT_TRUE(fetch_all(stmt_, {4}).empty());
  // A quote in a name is a name: no rows, and the table is still there.
  ASSERT_EQ(SQLColumns(stmt_, nullptr, 0, nullptr, 0, text("t1' or 'a'='a"), SQL_NTS, nullptr, 0), SQL_SUCCESS);
  // If the quote ended the literal, 'a'='a' would be true and rows would come back.
  EXPECT_TRUE(fetch_all(stmt_, {4}).empty());
  ASSERT_EQ(SQLExecDirect(stmt_, text("select count(*) from t1"), SQL_NTS), SQL_SUCCESS);
  // No test inserts into t1, so 0 shows that the table exists and is empty.
  EXPECT_EQ(fetch_all(stmt_, {1}), (std::vector<std::string>{"0"}));
}

// Output parameters of a procedure call, through the stand-in's test
// procedure vxsql_double(in x, out doubled).
class OutputParams : public CatalogFns {
 protected:
  // Hides the base version, so googletest calls this one and the main server starts with its test
  // procedures.
  static void SetUpTestSuite() {
    server_ = new vxsql_test::SqlStandIn({"--test-procedures"});
    upper_ = new vxsql_test::SqlStandIn({"--identifier-case", "0"});
  }
};

TEST_F(OutputParams, IntegerAndTextOutputs) {
  struct Case {
    // size serves as both the column size and the buffer length. For text it is 16, the size of
    // out_text; for integers it is 0, as their length is fixed by the C type.
    SQLSMALLINT c_type, sql_type;
    SQLLEN size;
    int32_t in;
    const char *want;
  };
  const Case kCases[] = {
      {SQL_C_LONG, SQL_INTEGER, 0, 21, "42"},
      {SQL_C_LONG, SQL_INTEGER, 0, -7, "-14"},
      {SQL_C_CHAR, SQL_VARCHAR, 16, 500, "1000"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.want);
    ASSERT_EQ(SQLPrepare(stmt_, text("call vxsql_double(?, ?)"), SQL_NTS), SQL_SUCCESS) << message_of(stmt_);
    int32_t x = c.in;
    SQLLEN x_ind = 0;
    ASSERT_EQ(SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &x, 0, &x_ind), SQL_SUCCESS);
    // The outputs start with values no case expects, so one the driver never wrote would show. The
    // 'z' filling also leaves no terminator for it to lean on.
    int32_t out_long = 12345;
    char out_text[16];
    memset(out_text, 'z', sizeof out_text);
    SQLLEN out_ind = 99;
    void *target = c.c_type == SQL_C_LONG ? static_cast<void *>(&out_long) : static_cast<void *>(out_text);
    ASSERT_EQ(SQLBindParameter(stmt_, 2, SQL_PARAM_OUTPUT, c.c_type, c.sql_type, c.size, 0, target, c.size, &out_ind),
              SQL_SUCCESS)
        << message_of(stmt_);
    ASSERT_EQ(SQLExecute(stmt_), SQL_SUCCESS) << message_of(stmt_);
    if (c.c_type == SQL_C_LONG) {
      EXPECT_EQ(std::to_string(out_long), c.want);
      EXPECT_EQ(out_ind, 4);
    } else {
      EXPECT_STREQ(out_text, c.want);
      // The indicator counts characters without the terminator: 500 doubled is "1000", so 4.
      EXPECT_EQ(out_ind, static_cast<SQLLEN>(strlen(c.want)));
    }
    SQLFreeStmt(stmt_, SQL_CLOSE);
    // The bindings point at variables of this loop pass, so they must go before those do.
    SQLFreeStmt(stmt_, SQL_RESET_PARAMS);
  }
}

TEST_F(OutputParams, NullInAndInputOutput) {
  int32_t x = 0, y = 0;
  SQLLEN x_ind = SQL_NULL_DATA, y_ind = 0;
  ASSERT_EQ(SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &x, 0, &x_ind), SQL_SUCCESS);
  ASSERT_EQ(SQLBindParameter(stmt_, 2, SQL_PARAM_INPUT_OUTPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &y, 0, &y_ind),
            SQL_SUCCESS);
  ASSERT_EQ(SQLExecDirect(stmt_, text("call vxsql_double(?, ?)"), SQL_NTS), SQL_SUCCESS) << message_of(stmt_);
  // A NULL input gives a NULL output, reported through the indicator, so y itself isn't checked.
  EXPECT_EQ(y_ind, SQL_NULL_DATA);
  // Bound variables are read at execution, so changing them is enough and no new binding is
  // needed. The result 8 is twice x and owes nothing to the 1 put in y.
  x_ind = 0;
  x = 4;
  y = 1;
  ASSERT_EQ(SQLExecDirect(stmt_, text("call vxsql_double(?, ?)"), SQL_NTS), SQL_SUCCESS) << message_of(stmt_);
  EXPECT_EQ(y, 8);
  // Without the procedure's second parameter the server refuses the call.
  EXPECT_EQ(SQLFreeStmt(stmt_, SQL_RESET_PARAMS), SQL_SUCCESS);
  EXPECT_EQ(SQLExecDirect(stmt_, text("call vxsql_double(3, 4)"), SQL_NTS), SQL_ERROR);
}

}  // namespace
}  // namespace vxodbc
