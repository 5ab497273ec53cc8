// The SQL link and unlink of a table against the catalog of a database
// on the stand-in: the rows written, the rights, the refusal of a second
// link, the rows removed, and an unlink that finds nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/vexelsrv/standin_testlib.h"
#include "vexel/sqllink/vxsqlcat_testlib.h"
#include "vexel/vxatrd.h"
#include "vexel/vxdbdbas.h"
#include "vexel/vxdbindx.h"
#include "vexel/vxdbsess.h"
#include "vexel/recapi/vxdbhndl.h"
#include "vexel/vxsqlimp.h"

namespace {

using vxsql_test::rows;

std::vector<std::string> *g_said = nullptr;
int32_t note(int32_t mode, const char *text, int32_t defans, void *) {
  if (g_said && (mode == VXSQLCB_ERROR || mode == VXSQLCB_WARNING)) g_said->push_back(std::to_string(mode) + ":" + text);
  return defans;
}

class SqlLink : public ::testing::Test {
 protected:
  void SetUp() override {
    VXDBRET st = -1;
    s_ = vxdbAllocSessionXtd(VXSESSION_VXDB, &st);
    ASSERT_EQ(st, VXDBRET_OK);
    ASSERT_EQ(vxdbCreateSession(s_, srv_.name().c_str(), "alice", "secret"), VXDBRET_OK);
    ASSERT_EQ(vxdbLogon(s_, srv_.name().c_str(), "alice", "secret"), VXDBRET_OK);
    ASSERT_EQ(vxdbSetSqlCallBack(s_, note), VXDBRET_OK);
    g_said = &said_;
    db_ = vxdbAllocDatabase(s_);
    ASSERT_NE(db_, nullptr);
    dir_ = srv_.dir() + "/";
    char name[] = "vexelSQL";
    ASSERT_EQ(vxdbCreateDatabase(s_, name, dir_.c_str()), VXDBRET_OK);
    ASSERT_EQ(vxdbConnect(db_, "vexelSQL"), VXDBRET_OK);
    vxsql_test::make_catalog(s_, db_, dir_);
    ASSERT_EQ(vxdbSetDefaultSqlTableOwner(db_, "Owner1"), VXDBRET_OK);
    // The table: two fields, a unique index on id and one with
    // duplicates on both fields.
    VXHANDLE t = vxdbAllocTable(s_);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(vxdbSetTablePath(t, dir_.c_str()), VXDBRET_OK);
    VXHANDLE id = vxdbAddField(t, "id", VX_INT4, 4), nm = vxdbAddField(t, "name", VX_FSTRING, 20);
    VXHANDLE k0 = vxdbAddIndex(t, "cust_id", 0, 0, 0), k1 = vxdbAddIndex(t, "cust_name", 0, 1, 0);
    ASSERT_TRUE(id && nm && k0 && k1);
    ASSERT_NE(vxdbAddSegment(k0, id, VXSEG_INTSEG), nullptr);
    ASSERT_NE(vxdbAddSegment(k1, nm, VXSEG_REGSEG), nullptr);
    ASSERT_NE(vxdbAddSegment(k1, id, VXSEG_INTSEG), nullptr);
    ASSERT_EQ(vxdbCreateTable(t, "cust", VXCREATE_NORMAL), VXDBRET_OK);
    ASSERT_EQ(vxdbFreeTable(t), VXDBRET_OK);
    ASSERT_EQ(vxdbAddTable(db_, "cust", dir_.c_str()), VXDBRET_OK);
  }
  void TearDown() override {
    g_said = nullptr;
    if (db_) {
      (void)vxdbCloseAll(db_);
      (void)vxdbDisconnect(db_);
      EXPECT_EQ(vxdbFreeDatabase(db_), VXDBRET_OK);
    }
    if (s_) {
      EXPECT_EQ(vxdbFreeSession(s_), VXDBRET_OK);
    }
    vxThrdTerm();
  }
  VXDBRET in_transaction(VXDBRET (*f)(VXHANDLE, const char *, int32_t), int32_t relink = 0) {
    if (VXDBRET r = vxdbBegin(s_)) return r;
    VXDBRET r = f(db_, "cust", relink);
    if (r) {
      (void)vxdbAbort(s_);
      return r;
    }
    return vxdbCommit(s_);
  }
  standin_test::StandIn srv_{{"--sql"}};
  VXHANDLE s_ = nullptr, db_ = nullptr;
  std::string dir_;
  std::vector<std::string> said_;
};

TEST_F(SqlLink, LinkWritesTheCatalogAndUnlinkRemovesIt) {
  ASSERT_EQ(in_transaction(_vxdbSQLLinkTable), VXDBRET_OK);
  uint32_t uid = 0;
  ASSERT_EQ(vxdbGetTableUID(db_, "cust", &uid), VXDBRET_OK);
  EXPECT_EQ(rows(db_, "systables", "tbl", "cust", {"id", "owner", "tbltype", "has_pcnstrs", "tbl_origin", "rssid"}),
            (std::vector<std::string>{std::to_string(uid) + "|owner1|T|N|LINKED|5"}));
  EXPECT_EQ(rows(db_, "syscolumns", "tbl", "cust", {"id", "col", "coltype", "width", "owner"}),
            (std::vector<std::string>{"0|id|integer|4|owner1", "1|name|character|20|owner1"}));
  // One row per key segment: the unique key, then the two-segment one.
  EXPECT_EQ(rows(db_, "sysindexes", "tbl", "cust", {"idxname", "colname", "idxtype", "idxorder", "idxseq"}),
            (std::vector<std::string>{"cust_id|id|U|A|0", "cust_name|name|D|A|0", "cust_name|id|D|A|1"}));
  EXPECT_EQ(rows(db_, "systabauth", "tbl", "cust", {"grantor", "grantee", "ins", "sel", "exe"}),
            (std::vector<std::string>{"owner1|owner1|g|g| "}));
  // A second link meets the rows of the first.
  said_.clear();
  EXPECT_EQ(in_transaction(_vxdbSQLLinkTable), VXDBRET_TABLEEXIST);
  ASSERT_FALSE(said_.empty());
  EXPECT_EQ(said_[0], "1:Table 'cust' already exists.");
  // The unlink leaves no row in any system table.
  ASSERT_EQ(in_transaction(_vxdbSQLUnlinkTable), VXDBRET_OK);
  for (const char *t : {"systables", "syscolumns", "sysindexes", "systabauth"})
    EXPECT_TRUE(rows(db_, t, "tbl", "cust", {"tbl"}).empty()) << t;
  said_.clear();
  EXPECT_EQ(in_transaction(_vxdbSQLUnlinkTable), VXDBRET_OK);
  ASSERT_EQ(said_.size(), 1u);
  EXPECT_EQ(said_[0], "1:Could not find table 'cust' owned by 'owner1' in SQL dictionary.");
}

TEST_F(SqlLink, PublicRightsAndARelinkThatKeepsThem) {
  struct Answers {
    static int32_t ro(int32_t mode, const char *text, int32_t defans, void *extra) {
      if (mode == VXSQLCB_GRANT_PUBLIC_RO) return 1;
      return note(mode, text, defans, extra);
    }
  };
  ASSERT_EQ(vxdbSetSqlCallBack(s_, Answers::ro), VXDBRET_OK);
  ASSERT_EQ(in_transaction(_vxdbSQLLinkTable), VXDBRET_OK);
  EXPECT_EQ(rows(db_, "systabauth", "tbl", "cust", {"grantee", "ins", "sel", "ref"}),
            (std::vector<std::string>{"owner1|g|g|g", "public| |y|y"}));
  // An unlink with relink set keeps the rights; the link then writes no
  // new ones.
  ASSERT_EQ(in_transaction(_vxdbSQLUnlinkTable, 1), VXDBRET_OK);
  EXPECT_TRUE(rows(db_, "systables", "tbl", "cust", {"tbl"}).empty());
  EXPECT_EQ(rows(db_, "systabauth", "tbl", "cust", {"grantee"}).size(), 2u);
  ASSERT_EQ(in_transaction(_vxdbSQLLinkTable, 1), VXDBRET_OK);
  EXPECT_EQ(rows(db_, "systabauth", "tbl", "cust", {"grantee"}).size(), 2u);
  EXPECT_EQ(rows(db_, "systables", "tbl", "cust", {"tbl"}).size(), 1u);
}

// An SQL session's database marked as SQL database links a table when
// it is added and unlinks it when it is dropped.
TEST_F(SqlLink, TheRecordApiLinksWhatAnSqlDatabaseAddsAndDrops) {
  ASSERT_EQ(_vxdbDictMarkSQLDB(db_, 2, 1), VXDBRET_OK);
  ASSERT_EQ(vxdbDropTable(db_, "cust"), VXDBRET_OK);  // not an SQL session: no catalog
  VXDBRET st = -1;
  VXHANDLE sql = vxdbAllocSessionXtd(VXSESSION_SQL, &st);
  ASSERT_EQ(st, VXDBRET_OK);
  ASSERT_EQ(vxdbLogon(sql, srv_.name().c_str(), "alice", "secret"), VXDBRET_OK);
  ASSERT_EQ(vxdbSetSqlCallBack(sql, note), VXDBRET_OK);
  EXPECT_EQ(vxdbIsSQLServer(sql), 1);
  VXHANDLE db = vxdbAllocDatabase(sql);
  ASSERT_NE(db, nullptr);
  ASSERT_EQ(vxdbConnect(db, "vexelSQL"), VXDBRET_OK);
  ASSERT_EQ(vxdbSetDefaultSqlTableOwner(db, "owner1"), VXDBRET_OK);
  ASSERT_EQ(vxdbAddTable(db, "cust", dir_.c_str()), VXDBRET_OK);
  EXPECT_EQ(rows(db, "systables", "tbl", "cust", {"owner", "tbltype"}), (std::vector<std::string>{"owner1|T"}));
  EXPECT_EQ(rows(db, "syscolumns", "tbl", "cust", {"col"}).size(), 2u);
  ASSERT_EQ(vxdbDropTable(db, "cust"), VXDBRET_OK);
  EXPECT_TRUE(rows(db, "systables", "tbl", "cust", {"tbl"}).empty());
  EXPECT_TRUE(rows(db, "sysindexes", "tbl", "cust", {"tbl"}).empty());
  (void)vxdbDisconnect(db);
  EXPECT_EQ(vxdbFreeDatabase(db), VXDBRET_OK);
  EXPECT_EQ(vxdbFreeSession(sql), VXDBRET_OK);
}

// The import links a data file into the SQL database, refuses a second
// link in non-interactive mode and removes the link again.
TEST_F(SqlLink, ImportLinksRefusesTheSecondLinkAndUnlinks) {
  ASSERT_EQ(_vxdbDictMarkSQLDB(db_, 2, 1), VXDBRET_OK);
  std::vector<std::string> said;
  VXSQLIMPOPTS o{};
  const std::string file = dir_ + "cust.dat", server = srv_.name();
  o.tblnam = file.c_str();
  o.srvnam = server.c_str();
  o.usrnam = "alice";
  o.usrpwd = "secret";
  o.tblown = "owner1";
  o.nonint = 1;
  o.usertag = &said;
  o.print_message = [](int32_t level, const char *text, void *tag) {
    static_cast<std::vector<std::string> *>(tag)->push_back(std::to_string(level) + ":" + text);
  };
  ASSERT_EQ(vxSQLImportTable(&o), VXDBRET_OK) << (said.empty() ? "" : said.back());
  EXPECT_EQ(said.back(), "2:Table 'owner1_cust' successfully linked.\n");
  EXPECT_EQ(rows(db_, "systables", "tbl", "cust", {"owner"}), (std::vector<std::string>{"owner1"}));
  EXPECT_EQ(rows(db_, "syscolumns", "tbl", "cust", {"col"}).size(), 2u);
  EXPECT_EQ(rows(db_, "sysindexes", "tbl", "cust", {"colname"}).size(), 3u);
  // The catalog agrees with the table.
  DICTERROR *errs[100];
  int32_t n = -1;
  EXPECT_EQ(vxdbCheckSysTablesSQLInfo(db_, errs, &n), VXDBRET_OK);
  EXPECT_EQ(n, 0);
  said.clear();
  const VXDBRET again = vxSQLImportTable(&o);
  EXPECT_TRUE(again == VXDBRET_TABLEEXIST || again == 2) << again;
  ASSERT_FALSE(said.empty());
  EXPECT_EQ(said[0], "0:Table 'owner1_cust' already exists.");
  // Removing the link finds the catalog's name through the table's UID.
  said.clear();
  o.rmlink = 1;
  ASSERT_EQ(vxSQLImportTable(&o), VXDBRET_OK) << (said.empty() ? "" : said.back());
  EXPECT_EQ(said.back(), "2:Table 'owner1_cust' successfully unlinked.\n");
  for (const char *t : {"systables", "syscolumns", "sysindexes", "systabauth"})
    EXPECT_TRUE(rows(db_, t, "tbl", "cust", {"tbl"}).empty()) << t;
}

// The check finds a column the catalog types otherwise than the table.
TEST_F(SqlLink, CheckFindsAColumnOfAnotherType) {
  ASSERT_EQ(in_transaction(_vxdbSQLLinkTable), VXDBRET_OK);
  DICTERROR *errs[100];
  int32_t n = -1;
  ASSERT_EQ(vxdbCheckSysTablesSQLInfo(db_, errs, &n), VXDBRET_OK);
  EXPECT_EQ(n, 0);
  // "id" catalogued as bigint.
  VXHANDLE t = vxdbAllocTable(db_);
  ASSERT_EQ(vxdbOpenTable(t, "syscolumns", VXOPEN_NORMAL), VXDBRET_OK);
  VXHANDLE r = vxdbAllocRecord(t);
  for (VXDBRET e = vxdbFirstRecord(r); e == VXDBRET_OK; e = vxdbNextRecord(r)) {
    char col[64] = {0};
    ASSERT_EQ(vxdbGetFieldAsString(r, vxdbGetFieldNumber(t, "col"), col, sizeof col), VXDBRET_OK);
    if (std::string(col) != "id") continue;
    ASSERT_EQ(vxdbSetFieldAsString(r, vxdbGetFieldNumber(t, "coltype"), "bigint"), VXDBRET_OK);
    ASSERT_EQ(vxdbWriteRecord(r), VXDBRET_OK);
    break;
  }
  vxdbFreeRecord(r);
  ASSERT_EQ(vxdbCloseTable(t), VXDBRET_OK);
  ASSERT_EQ(vxdbFreeTable(t), VXDBRET_OK);
  EXPECT_EQ(vxdbCheckSysTablesSQLInfo(db_, errs, &n), VXDBRET_INVTYPE);
  ASSERT_EQ(n, 1);
  EXPECT_STREQ(errs[0]->errormsg, "Mismatch column type. From [integer] to [bigint]");
  EXPECT_STREQ(errs[0]->tblnam, "cust");
  EXPECT_STREQ(errs[0]->fldnam, "id");
  EXPECT_EQ(errs[0]->errorcd, VXDBRET_INVTYPE);
  free(errs[0]->tblnam), free(errs[0]->idxnam), free(errs[0]->fldnam), free(errs[0]->errormsg), free(errs[0]);
}

// A COBOL data file is imported only through the interface's callback.
TEST_F(SqlLink, ACobolFileNeedsTheInterfacesCallback) {
  ASSERT_EQ(_vxdbDictMarkSQLDB(db_, 2, 1), VXDBRET_OK);
  static const char kXdd[] =
      "<table name=\"K\" minRecLen=\"20\" maxRecLen=\"20\"><schema name=\"K\" size=\"20\">"
      "<field name=\"A\" size=\"10\" type=\"Alphanum\"/><field name=\"B\" size=\"10\" type=\"Alphanum\"/>"
      "</schema></table>";
  vxsql_test::make_cobol_file(s_, dir_, "kob", kXdd);
  std::vector<std::string> said;
  VXSQLIMPOPTS o{};
  const std::string file = dir_ + "kob.dat", server = srv_.name();
  o.tblnam = file.c_str();
  o.srvnam = server.c_str();
  o.usrnam = "alice";
  o.usrpwd = "secret";
  o.tblown = "owner1";
  o.nonint = 1;
  o.usertag = &said;
  o.print_message = [](int32_t level, const char *text, void *tag) {
    static_cast<std::vector<std::string> *>(tag)->push_back(std::to_string(level) + ":" + text);
  };
  EXPECT_EQ(vxSQLImportTable(&o), VXDBRET_NOTSUPPORTED);
  ASSERT_FALSE(said.empty());
  EXPECT_EQ(said.back(), "0:KOB tables need to be imported using one of KOB's \"sqlize\" methods.");
  EXPECT_TRUE(rows(db_, "systables", "tbl", "kob", {"tbl"}).empty());
}

}  // namespace
