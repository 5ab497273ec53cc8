// Table changes on an SQL session of an SQL database: the catalog of the
// database follows an altered table's columns and indexes and a renamed
// table's name.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/peers/vexelsrv/standin_testlib.h"
#include "vexel/recapi/vxdbhndl.h"
#include "vexel/sqllink/vxsqlcat_testlib.h"
#include "vexel/vxatrd.h"
#include "vexel/vxdbdbas.h"
#include "vexel/vxdbindx.h"
#include "vexel/vxdbsess.h"
#include "vexel/vxdbtalt.h"
#include "vexel/vxdbtabl.h"
#include "vexel/vxsqlimp.h"

namespace {

using vxsql_test::rows;
using Rows = std::vector<std::string>;

class SqlTableChanges : public ::testing::Test {
 protected:
  // The catalog database "vexelSQL" marked as SQL database, the table
  // cust (id, name; a unique index on id) entered and linked through an
  // SQL session, which the tests then use.
  void SetUp() override {
    VXDBRET st = -1;
    plain_ = vxdbAllocSessionXtd(VXSESSION_VXDB, &st);
    ASSERT_EQ(st, VXDBRET_OK);
    ASSERT_EQ(vxdbCreateSession(plain_, srv_.name().c_str(), "alice", "secret"), VXDBRET_OK);
    ASSERT_EQ(vxdbLogon(plain_, srv_.name().c_str(), "alice", "secret"), VXDBRET_OK);
    VXHANDLE pdb = vxdbAllocDatabase(plain_);
    ASSERT_NE(pdb, nullptr);
    dir_ = srv_.dir() + "/";
    char name[] = "vexelSQL";
    ASSERT_EQ(vxdbCreateDatabase(plain_, name, dir_.c_str()), VXDBRET_OK);
    ASSERT_EQ(vxdbConnect(pdb, "vexelSQL"), VXDBRET_OK);
    vxsql_test::make_catalog(plain_, pdb, dir_);
    ASSERT_EQ(_vxdbDictMarkSQLDB(pdb, 2, 1), VXDBRET_OK);
    (void)vxdbDisconnect(pdb);
    ASSERT_EQ(vxdbFreeDatabase(pdb), VXDBRET_OK);

    sql_ = vxdbAllocSessionXtd(VXSESSION_SQL, &st);
    ASSERT_EQ(st, VXDBRET_OK);
    ASSERT_EQ(vxdbLogon(sql_, srv_.name().c_str(), "alice", "secret"), VXDBRET_OK);
    db_ = vxdbAllocDatabase(sql_);
    ASSERT_NE(db_, nullptr);
    ASSERT_EQ(vxdbConnect(db_, "vexelSQL"), VXDBRET_OK);
    ASSERT_EQ(vxdbSetDefaultSqlTableOwner(db_, "owner1"), VXDBRET_OK);
    make_table("cust");
  }
  // The table name (id, name; a unique index name_id on id) made and
  // entered in the database by the SQL session, which links it.
  void make_table(const std::string &name) {
    VXHANDLE t = vxdbAllocTable(plain_);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(vxdbSetTablePath(t, dir_.c_str()), VXDBRET_OK);
    VXHANDLE id = vxdbAddField(t, "id", VX_INT4, 4), nm = vxdbAddField(t, "name", VX_FSTRING, 20);
    VXHANDLE k0 = vxdbAddIndex(t, (name + "_id").c_str(), 0, 0, 0);
    ASSERT_TRUE(id && nm && k0);
    ASSERT_NE(vxdbAddSegment(k0, id, VXSEG_INTSEG), nullptr);
    ASSERT_EQ(vxdbCreateTable(t, name.c_str(), VXCREATE_NORMAL), VXDBRET_OK);
    ASSERT_EQ(vxdbFreeTable(t), VXDBRET_OK);
    ASSERT_EQ(vxdbAddTable(db_, name.c_str(), dir_.c_str()), VXDBRET_OK);
    ASSERT_EQ(rows(db_, "syscolumns", "tbl", name.c_str(), {"col"}), (Rows{"id", "name"}));
  }
  void TearDown() override {
    if (t_) {
      (void)vxdbCloseTable(t_);
      EXPECT_EQ(vxdbFreeTable(t_), VXDBRET_OK);
    }
    if (db_) {
      (void)vxdbCloseAll(db_);
      (void)vxdbDisconnect(db_);
      EXPECT_EQ(vxdbFreeDatabase(db_), VXDBRET_OK);
    }
    if (sql_) {
      EXPECT_EQ(vxdbFreeSession(sql_), VXDBRET_OK);
    }
    if (plain_) {
      EXPECT_EQ(vxdbFreeSession(plain_), VXDBRET_OK);
    }
    vxThrdTerm();
  }
  VXHANDLE open_table(const char *name) {
    t_ = vxdbAllocTable(db_);
    if (t_ && vxdbOpenTable(t_, name, VXOPEN_EXCLUSIVE) != VXDBRET_OK) return nullptr;
    return t_;
  }
  standin_test::StandIn srv_{{"--sql"}};
  VXHANDLE plain_ = nullptr, sql_ = nullptr, db_ = nullptr, t_ = nullptr;
  std::string dir_;
};

// Each way an alter takes (the schema rewritten, the records copied, an
// index built) leaves the catalog describing the table as altered.
TEST_F(SqlTableChanges, AnAlterRelinksTheTable) {
  struct Case {
    const char *what;
    void (*change)(VXHANDLE t);
    int32_t action;
    Rows columns;  // col|coltype
    Rows indexes;  // colname
  };
  // Each case alters a table of its own (t1, t2, ...), index t<n>_id on id.
  const Case kCases[] = {
      {"field renamed (schema only)",
       [](VXHANDLE t) { ASSERT_EQ(vxdbSetFieldName(vxdbGetFieldByName(t, "name"), "title"), VXDBRET_OK); },
       VXDB_ALTER_NORMAL,
       {"id|integer", "title|character"},
       {"id"}},
      {"field added (record copy)",
       [](VXHANDLE t) { ASSERT_NE(vxdbAddField(t, "qty", VX_INT4, 4), nullptr); },
       VXDB_ALTER_NORMAL,
       {"id|integer", "name|character", "qty|integer"},
       {"id"}},
      {"index added",
       [](VXHANDLE t) {
         VXHANDLE k = vxdbAddIndex(t, "byname", 0, 1, 0);
         ASSERT_NE(k, nullptr);
         ASSERT_NE(vxdbAddSegment(k, vxdbGetFieldByName(t, "name"), VXSEG_REGSEG), nullptr);
       },
       VXDB_ALTER_NORMAL,
       {"id|integer", "name|character"},
       {"id", "name"}},
      {"full copy asked for", [](VXHANDLE) {}, VXDB_ALTER_FULL, {"id|integer", "name|character"}, {"id"}},
  };
  int n = 0;
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string name = "t" + std::to_string(++n);
    make_table(name);
    ASSERT_NE(open_table(name.c_str()), nullptr);
    c.change(t_);
    ASSERT_EQ(vxdbAlterTable(t_, c.action), VXDBRET_OK);
    EXPECT_EQ(rows(db_, "syscolumns", "tbl", name.c_str(), {"col", "coltype"}), c.columns);
    EXPECT_EQ(rows(db_, "sysindexes", "tbl", name.c_str(), {"colname"}), c.indexes);
    EXPECT_EQ(rows(db_, "systables", "tbl", name.c_str(), {"owner"}), (Rows{"owner1"}));
    ASSERT_EQ(vxdbCloseTable(t_), VXDBRET_OK);
    ASSERT_EQ(vxdbFreeTable(t_), VXDBRET_OK);
    t_ = nullptr;
  }
  // The catalog agrees with every table of the database.
  DICTERROR *errs[100];
  int32_t bad = -1;
  EXPECT_EQ(vxdbCheckSysTablesSQLInfo(db_, errs, &bad), VXDBRET_OK);
  EXPECT_EQ(bad, 0);
}

// A table without link (removed from the catalog behind the table's
// back) is linked by the alter: the missing link is no failure.
TEST_F(SqlTableChanges, AnAlterLinksATableThatHadNoLink) {
  ASSERT_EQ(vxdbBegin(sql_), VXDBRET_OK);
  ASSERT_EQ(_vxdbSQLUnlinkTable(db_, "cust", 0), VXDBRET_OK);
  ASSERT_EQ(vxdbCommit(sql_), VXDBRET_OK);
  ASSERT_TRUE(rows(db_, "systables", "tbl", "cust", {"tbl"}).empty());
  ASSERT_NE(open_table("cust"), nullptr);
  ASSERT_NE(vxdbAddField(t_, "qty", VX_INT4, 4), nullptr);
  ASSERT_EQ(vxdbAlterTable(t_, VXDB_ALTER_NORMAL), VXDBRET_OK);
  EXPECT_EQ(rows(db_, "syscolumns", "tbl", "cust", {"col"}), (Rows{"id", "name", "qty"}));
}

// A rename moves the catalog's rows to the new name (the index in the
// table's own index file keeps its name, as in the files); a move without
// new name keeps them.
TEST_F(SqlTableChanges, ARenameRelinksUnderTheNewName) {
  ASSERT_EQ(vxdbRenameTable(db_, "cust", "client"), VXDBRET_OK);
  for (const char *t : {"systables", "syscolumns", "sysindexes", "systabauth"})
    EXPECT_TRUE(rows(db_, t, "tbl", "cust", {"tbl"}).empty()) << t;
  EXPECT_EQ(rows(db_, "systables", "tbl", "client", {"owner"}), (Rows{"owner1"}));
  EXPECT_EQ(rows(db_, "syscolumns", "tbl", "client", {"col"}), (Rows{"id", "name"}));
  EXPECT_EQ(rows(db_, "sysindexes", "tbl", "client", {"idxname", "colname"}), (Rows{"cust_id|id"}));
  EXPECT_EQ(rows(db_, "systabauth", "tbl", "client", {"grantee"}), (Rows{"owner1"}));
  // The catalog agrees with the tables of the database.
  DICTERROR *errs[100];
  int32_t n = -1;
  EXPECT_EQ(vxdbCheckSysTablesSQLInfo(db_, errs, &n), VXDBRET_OK);
  EXPECT_EQ(n, 0);
  const std::string other = srv_.dir() + "/moved";
  ASSERT_EQ(mkdir(other.c_str(), 0755), 0);
  ASSERT_EQ(vxdbMoveTable(db_, "client", (other + "/").c_str(), nullptr), VXDBRET_OK);
  EXPECT_EQ(rows(db_, "systables", "tbl", "client", {"owner"}), (Rows{"owner1"}));
}

}  // namespace
