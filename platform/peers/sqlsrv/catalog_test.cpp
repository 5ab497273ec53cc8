// The stand-in's catalog against the client's catalog texts: each
// generated text run on a database with the schema "admin", the owner
// record, decode and convert, and the catalog procedures with their
// arguments bound.
#include "platform/peers/sqlsrv/catalog.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "vxsql/sqlcatalog.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Runs the client's generated catalog texts against a small in-memory database and compares the
// rows with those expected for its tables. SetUp builds tables for three owners, calling
// catalog_open and catalog_record_owners in the order a session would. A test lets a generator
// write a text into out_, then passes it to run(), which sends it through catalog_call, refreshes
// admin if the text names it, binds the values and collects the rows as strings. Each test gets
// its own database, so one that drops a table does not affect the others.
class Catalog : public ::testing::Test {
 protected:
  // The order decides the owners. old_one exists before catalog_open and goes to admin, t1 and t2
  // are new at the first recording and go to alice, and v1 is the one name still without an owner
  // at the second, so it goes to bob.
  void SetUp() override {
    ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
    exec("CREATE TABLE old_one (x integer)");  // there before the owner record
    std::string msg;
    ASSERT_EQ(sqlsrv::catalog_open(db_, &msg), SQLITE_OK) << msg;
    exec("CREATE TABLE t1 (id integer PRIMARY KEY, name varchar(20) NOT NULL, amount numeric(10,2), born date)");
    // UNIQUE (k) makes SQLite create an index of its own, and REFERENCES gives the key later
    // expected as fk_t2_0. With t2_ref from the next statement the table has one unique index and
    // one that allows duplicates.
    exec("CREATE TABLE t2 (k integer, ref integer REFERENCES t1(id), UNIQUE (k))");
    exec("CREATE INDEX t2_ref ON t2 (ref DESC)");
    sqlsrv::catalog_record_owners(db_, "alice");
    exec("CREATE VIEW v1 AS SELECT id FROM t1");
    sqlsrv::catalog_record_owners(db_, "bob");
  }
  void TearDown() override { sqlite3_close(db_); }

  void exec(const char *sql) {
    char *err = nullptr;
    ASSERT_EQ(sqlite3_exec(db_, sql, nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "") << "\n" << sql;
  }

  // Runs a generated text as the stand-in does: a catalog call through its
  // query and bound arguments, another text as it is.
  Rows run(const std::string &text) {
    Rows rows;
    std::string sql;
    std::vector<sqlsrv::CatalogValue> binds;
    const int call = sqlsrv::catalog_call(text, &sql, &binds);
    // A result of -1 means refused arguments, and sql then holds the message that is printed.
    EXPECT_GE(call, 0) << sql;
    if (call == 0) sql = text;
    // The test is made on the final query, not on the call's text, because a procedure may be
    // called without naming its schema while its query reads from admin.
    if (sqlsrv::names_catalog(sql)) sqlsrv::catalog_refresh(db_);
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << sqlite3_errmsg(db_) << "\n" << sql;
      return rows;
    }
    for (size_t i = 0; i < binds.size(); i++) {
      // SQLite numbers markers from 1 and the vector from 0, hence i + 1.
      if (binds[i].is_text) sqlite3_bind_text(st, static_cast<int>(i + 1), binds[i].text.c_str(), -1, SQLITE_TRANSIENT);
      else sqlite3_bind_int64(st, static_cast<int>(i + 1), binds[i].number);
    }
    while (sqlite3_step(st) == SQLITE_ROW) {
      std::vector<std::string> r;
      for (int c = 0; c < sqlite3_column_count(st); c++) {
        const unsigned char *v = sqlite3_column_text(st, c);
        // NULL becomes the word "NULL", so an expected row can tell it from an empty string.
        r.push_back(v ? reinterpret_cast<const char *>(v) : "NULL");
      }
      rows.push_back(r);
    }
    sqlite3_finalize(st);
    return rows;
  }

  sqlite3 *db_ = nullptr;
  sqlca ca_{};
  char out_[35001] = {};
};

// Picks one column from all rows; a row too short gives "?", so a mismatch shows up in the
// comparison rather than as a read out of range.
std::vector<std::string> column(const Rows &rows, size_t c) {
  std::vector<std::string> out;
  for (const auto &r : rows) out.push_back(c < r.size() ? r[c] : "?");
  return out;
}

TEST_F(Catalog, TablesListsKindsWithOwners) {
  // One flag per kind of listing: here positions 3 and 4 ask for tables and views, and position 2
  // below for system tables.
  const char tables[8] = {0, 0, 0, 1, 1, 0, 0, 0};
  zm_formsql_for_tables("%", "%", tables, out_, 0, &ca_);
  ASSERT_EQ(ca_.sqlcode, 0);
  Rows r = run(out_);
  ASSERT_EQ(r.size(), 4u);
  // Ordered by type, owner, name; the table made before the owner record
  // belongs to admin.
  EXPECT_EQ(r[0], (std::vector<std::string>{"NULL", "admin", "old_one", "TABLE", "NULL"}));
  EXPECT_EQ(r[1], (std::vector<std::string>{"NULL", "alice", "t1", "TABLE", "NULL"}));
  EXPECT_EQ(r[2], (std::vector<std::string>{"NULL", "alice", "t2", "TABLE", "NULL"}));
  EXPECT_EQ(r[3], (std::vector<std::string>{"NULL", "bob", "v1", "VIEW", "NULL"}));

  const char system[8] = {0, 0, 1, 0, 0, 0, 0, 0};
  zm_formsql_for_tables("admin", "sys%", system, out_, 0, &ca_);
  r = run(out_);
  EXPECT_FALSE(r.empty());
  for (const auto &row : r) EXPECT_EQ(row[3], "SYSTEM TABLE");

  // The plain underscore in "al_ce" matches the i of alice, while the escaped one must match a
  // real underscore. Neither t1 nor t2 has one, so the list is empty.
  zm_formsql_for_tables("al_ce", "t\\_%", tables, out_, 0, &ca_);  // escaped underscore
  EXPECT_EQ(column(run(out_), 2), (std::vector<std::string>{}));
  zm_formsql_for_tables("al_ce", "t%", tables, out_, 0, &ca_);
  EXPECT_EQ(column(run(out_), 2), (std::vector<std::string>{"t1", "t2"}));
}

TEST_F(Catalog, TablesEnumerations) {
  const char schemas[8] = {0, 0, 0, 0, 0, 0, 1, 0};
  zm_formsql_for_tables("", "", schemas, out_, 0, &ca_);
  ASSERT_EQ(ca_.sqlcode, 0);
  // Each owner appears once, although alice owns two tables.
  EXPECT_EQ(column(run(out_), 1), (std::vector<std::string>{"admin", "alice", "bob"}));
  const char types[8] = {0, 0, 0, 0, 0, 0, 0, 1};
  zm_formsql_for_tables("", "", types, out_, 0, &ca_);
  EXPECT_EQ(column(run(out_), 3), (std::vector<std::string>{"SYNONYMS", "SYSTEM TABLE", "TABLE", "VIEW"}));
  const char catalogs[8] = {0, 0, 0, 0, 0, 1, 0, 0};
  zm_formsql_for_tables("", "", catalogs, out_, 0, &ca_);
  EXPECT_TRUE(run(out_).empty());
}

TEST_F(Catalog, KeysBothWays) {
  zm_formsql_for_primarykeys("alice", "t1", out_, 0, 0, &ca_);
  ASSERT_EQ(ca_.sqlcode, 0);
  Rows r = run(out_);
  ASSERT_EQ(r.size(), 1u);
  // fill stores the key's first column at position 0; the client sees it as key sequence 1.
  EXPECT_EQ(r[0], (std::vector<std::string>{"NULL", "alice", "t1", "id", "1", "pk_t1"}));
  zm_formsql_for_primarykeys("", "T1", out_, 0, 1, &ca_);  // mode 1: lower-cased names
  EXPECT_EQ(run(out_).size(), 1u);
  // With mode 0 the name is compared as given, so "T1" does not find t1.
  zm_formsql_for_primarykeys("", "T1", out_, 0, 0, &ca_);
  EXPECT_TRUE(run(out_).empty());

  struct Case {
    const char *pk_table, *fk_table;
  };
  // The same key asked for from the referencing side, from the referenced side and from both; all
  // three must give the one identical row.
  const Case kCases[] = {{"", "t2"}, {"t1", ""}, {"t1", "t2"}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.pk_table) + "/" + c.fk_table);
    zm_formsql_for_foreignkeys("", c.pk_table, "", c.fk_table, out_, 0, 0, &ca_);
    ASSERT_EQ(ca_.sqlcode, 0);
    r = run(out_);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0], (std::vector<std::string>{"NULL", "alice", "t1", "id", "NULL", "alice", "t2", "ref", "1", "2",
                                              "1", "fk_t2_0", "pk_t1", "7"}));
  }
  // A mark in the buffer: with no table named on either side the generator must leave the text
  // untouched, and the x shows that it did.
  out_[0] = 'x';
  zm_formsql_for_foreignkeys("alice", "", "alice", "", out_, 0, 0, &ca_);
  EXPECT_EQ(ca_.sqlcode, 0);
  EXPECT_EQ(out_[0], 'x');  // nothing written
}

TEST_F(Catalog, StatisticsAndSpecialColumns) {
  zm_formsql_for_statistics("alice", "t2", 0, 0, out_, 0, &ca_);
  ASSERT_EQ(ca_.sqlcode, 0);
  Rows r = run(out_);
  // With the third argument 0 only the index made for UNIQUE (k) follows the table's row; with 1,
  // below, t2_ref is listed as well.
  ASSERT_EQ(r.size(), 2u);  // the table's row and the unique index
  EXPECT_EQ(r[0][6], "0");
  EXPECT_EQ(r[1][3], "0");
  EXPECT_EQ(r[1][8], "k");
  zm_formsql_for_statistics("alice", "t2", 1, 0, out_, 0, &ca_);
  r = run(out_);
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[2][3], "1");  // duplicates allowed
  EXPECT_EQ(r[2][5], "t2_ref");
  // t2_ref was created with DESC, which fill stores as "D".
  EXPECT_EQ(r[2][9], "D");

  zm_formsql_for_specialcolumns("alice", "t1", 1, out_, 0, &ca_);
  r = run(out_);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0], (std::vector<std::string>{"2", "rowid", "1", "character", "18", "18", "NULL", "1"}));
  zm_formsql_for_specialcolumns("alice", "t1", 2, out_, 0, &ca_);
  EXPECT_TRUE(run(out_).empty());
}

TEST_F(Catalog, ColumnsProcedureInOrderWithTypes) {
  zm_formsql_for_columns("alice", "t1", "%", out_, 0, 3, &ca_);
  ASSERT_EQ(ca_.sqlcode, 0);
  Rows r = run(out_);
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(column(r, 3), (std::vector<std::string>{"id", "name", "amount", "born"}));
  // The codes follow the declared types: integer 4, varchar 12, numeric 2, date 91.
  EXPECT_EQ(column(r, 4), (std::vector<std::string>{"4", "12", "2", "91"}));
  EXPECT_EQ(column(r, 5), (std::vector<std::string>{"integer", "varchar", "numeric", "date"}));
  EXPECT_EQ(column(r, 6), (std::vector<std::string>{"10", "20", "10", "10"}));
  // id is not nullable because it is the primary key, name because of NOT NULL; amount and born
  // have neither.
  EXPECT_EQ(column(r, 10), (std::vector<std::string>{"0", "0", "1", "1"}));
  EXPECT_EQ(column(r, 16), (std::vector<std::string>{"1", "2", "3", "4"}));
  // The argument 2 in place of 3 reaches sqlcolumns as the flag for ODBC 2 codes, so the same
  // column now reports 9 instead of 91.
  zm_formsql_for_columns("alice", "t1", "born", out_, 0, 2, &ca_);  // ODBC 2 date code
  r = run(out_);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0][4], "9");
}

TEST_F(Catalog, PrivilegesOfOwners) {
  zm_formsql_for_tableprivileges("alice", "t1", out_, 0, &ca_);
  Rows r = run(out_);
  EXPECT_EQ(column(r, 5), (std::vector<std::string>{"DELETE", "INSERT", "REFERENCES", "SELECT", "UPDATE"}));
  // The owner is the grantee of all five privileges.
  EXPECT_EQ(column(r, 4), (std::vector<std::string>(5, "alice")));
  zm_formsql_for_columnprivileges("alice", "t1", "name", out_, 0, &ca_);
  r = run(out_);
  ASSERT_EQ(r.size(), 5u);
  EXPECT_EQ(r[0][3], "name");
  zm_formsql_for_procedures("", "", out_, 0, &ca_);
  // Nothing fills sysprocs or sysproccols, so an empty result is right; run() would still report a
  // text that failed to prepare.
  EXPECT_TRUE(run(out_).empty());
  zm_formsql_for_procedurecolumns("", "", "", out_, 0, &ca_);
  EXPECT_TRUE(run(out_).empty());
}

// Names are values: a quote or a pattern in an argument never changes the
// statement, whether it comes through a generated text or a call.
TEST_F(Catalog, ArgumentsNeverChangeTheStatement) {
  const char tables[8] = {0, 0, 0, 1, 1, 0, 0, 0};
  zm_formsql_for_tables("%", "x' or '1'='1", tables, out_, 0, &ca_);
  EXPECT_TRUE(run(out_).empty());
  zm_formsql_for_primarykeys("", "t1' or 'a'='a", out_, 0, 0, &ca_);
  EXPECT_TRUE(run(out_).empty());
  zm_formsql_for_columns("%", "t1') union select 1 --", "%", out_, 0, 3, &ca_);
  EXPECT_TRUE(run(out_).empty());
  zm_formsql_for_tableprivileges("%", "x' or 1=1 --", out_, 0, &ca_);
  EXPECT_TRUE(run(out_).empty());
  // The table survives all of them.
  EXPECT_EQ(run("SELECT count(*) FROM t1").size(), 1u);

  std::string sql;
  std::vector<sqlsrv::CatalogValue> binds;
  // The length 5 exceeds the one-character text 'a', so the call is refused with -1.
  EXPECT_EQ(sqlsrv::catalog_call("call \"admin\".sqlcolumns('',0,'a',5,'b',1,'c',1,0)", &sql, &binds), -1);
  // Four arguments where nine are needed is -1 as well. Another schema, or a text that is no call,
  // gives 0 below and is left to run as an ordinary statement.
  EXPECT_EQ(sqlsrv::catalog_call("call \"admin\".sqlcolumns('',0,'a',1)", &sql, &binds), -1);
  EXPECT_EQ(sqlsrv::catalog_call("call other.sqlcolumns('',0,'a',1,'b',1,'c',1,0)", &sql, &binds), 0);
  EXPECT_EQ(sqlsrv::catalog_call("select 1", &sql, &binds), 0);
}

TEST_F(Catalog, DecodeAndConvert) {
  struct Case {
    const char *expr, *want;
  };
  // The first three rows cover no match without a default, a match among several pairs, and the
  // default. typeof is asked separately because run() returns strings, in which the integer 7 and
  // the text '7' look the same.
  const Case kCases[] = {
      {"decode(0,1,'')", "NULL"},        {"decode(1,1,'one',2,'two')", "one"}, {"decode(3,1,'a','other')", "other"},
      {"decode(NULL,NULL,'n')", "n"},    {"decode('U','U',0,1)", "0"},         {"convert('smallint', '7')", "7"},
      {"typeof(convert('smallint', '7'))", "integer"}, {"convert('varchar', NULL)", "NULL"},
      {"typeof(convert('varchar', 12))", "text"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.expr);
    Rows r = run(std::string("SELECT ") + c.expr);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0][0], c.want);
  }
}

TEST_F(Catalog, DroppedTableLosesItsOwner) {
  exec("DROP TABLE t2");
  // This call between drop and create removes alice's record of t2. Without it the new t2 would
  // find the old entry, and OR IGNORE would keep alice as its owner.
  sqlsrv::catalog_record_owners(db_, "alice");
  exec("CREATE TABLE t2 (z integer)");
  sqlsrv::catalog_record_owners(db_, "bob");
  const char tables[8] = {0, 0, 0, 1, 0, 0, 0, 0};
  zm_formsql_for_tables("%", "t2", tables, out_, 0, &ca_);
  Rows r = run(out_);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0][1], "bob");
}

}  // namespace
