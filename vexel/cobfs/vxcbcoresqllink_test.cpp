// The server side of the SQL link request against a stand-in with an SQL
// catalog: a COBOL data file linked with the columns of its XDD and its
// keys split by column, a missing table unlinked, and the core's answers.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "vexel/cobfs/vxcbcore.h"
#include "vexel/recapi/vxdbhndl.h"
#include "vexel/sqllink/vxsqlcat_testlib.h"
#include "platform/peers/vexelsrv/standin_testlib.h"
#include "vexel/vxatrd.h"
#include "vexel/vxcbxmli.h"
#include "vexel/vxdbindx.h"
#include "vexel/vxdbres.h"
#include "vexel/vxsqlcbk.h"
#include "vexel/vxsqlimp.h"

namespace {

using vxsql_test::rows;

const char kXdd[] =
    "<table name=\"CUST\" minRecLen=\"20\" maxRecLen=\"20\">\n"
    " <schema name=\"CUST\" size=\"20\">\n"
    "  <field name=\"NUM\" size=\"4\" type=\"NumUnsigned\" digits=\"4\" scale=\"0\"/>\n"
    "  <field name=\"NAME\" size=\"6\" type=\"Alphanum\" digits=\"6\" scale=\"0\"/>\n"
    "  <field name=\"BIN\" size=\"2\" type=\"BinarySigned\" digits=\"4\" scale=\"0\"/>\n"
    "  <field name=\"PAD\" size=\"8\" type=\"Alphanum\" digits=\"8\" scale=\"0\"/>\n"
    " </schema>\n"
    "</table>\n";

// The stand-in's options: an SQL engine, and users with the administrator
// the core logs on as (user ADMIN, the request's word).
std::vector<std::string> server_args() {
  char name[] = "/tmp/sqlusersXXXXXX";
  const int fd = mkstemp(name);
  if (fd >= 0) close(fd);
  std::ofstream u(name);
  u << standin_test::run_hash("alice", "secret") << "\n" << standin_test::run_hash("ADMIN", "ADMIN") << ":admin\n";
  return {"--sql", "--users", name};
}

class CoreSqlLink : public ::testing::Test {
 protected:
  void SetUp() override {
    VXDBRET st = -1;
    s_ = vxdbAllocSessionXtd(VXSESSION_VXDB, &st);
    ASSERT_EQ(st, VXDBRET_OK);
    ASSERT_EQ(vxdbCreateSession(s_, srv_.name().c_str(), "alice", "secret"), VXDBRET_OK);
    ASSERT_EQ(vxdbLogon(s_, srv_.name().c_str(), "alice", "secret"), VXDBRET_OK);
    db_ = vxdbAllocDatabase(s_);
    ASSERT_NE(db_, nullptr);
    dir_ = srv_.dir() + "/";
    char name[] = "vexelSQL";
    ASSERT_EQ(vxdbCreateDatabase(s_, name, dir_.c_str()), VXDBRET_OK);
    ASSERT_EQ(vxdbConnect(db_, "vexelSQL"), VXDBRET_OK);
    vxsql_test::make_catalog(s_, db_, dir_);
    ASSERT_EQ(_vxdbDictMarkSQLDB(db_, 2, 1), VXDBRET_OK);
    make_cobol_file("cust");
  }
  void TearDown() override {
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
  void make_cobol_file(const char *name) { vxsql_test::make_cobol_file(s_, dir_, name, kXdd); }
  VX_SQLLINK2_INPUT request(const char *name, uint8_t opcode) {
    VX_SQLLINK2_INPUT in{};
    in.opcode = opcode;
    std::snprintf(in.name, sizeof in.name, "%s%s", dir_.c_str(), name);
    std::snprintf(in.server_name, sizeof in.server_name, "%s", srv_.name().c_str());
    std::snprintf(in.admin_word, sizeof in.admin_word, "ADMIN");
    std::snprintf(in.table_owner, sizeof in.table_owner, "owner1");
    return in;
  }
  int32_t run(VX_SQLLINK2_INPUT in, VX_SQLLINK_OUTPUT *out) {
    std::memset(out, 0, sizeof *out);
    int32_t len = 0;
    return vxs_sqllink(&in, static_cast<int32_t>(sizeof in), out, &len);
  }
  ~CoreSqlLink() override { unlink(args_[2].c_str()); }
  std::vector<std::string> args_ = server_args();
  standin_test::StandIn srv_{args_};
  VXHANDLE s_ = nullptr, db_ = nullptr;
  std::string dir_;
};

TEST_F(CoreSqlLink, ACobolFileLinkedWithItsXddColumns) {
  VX_SQLLINK_OUTPUT out;
  ASSERT_EQ(run(request("cust.dat", 0), &out), 1) << out.err.logical << " " << out.err.vexel;
  EXPECT_EQ(rows(db_, "systables", "tbl", "cust", {"owner", "tbltype", "tbl_origin", "has_pcnstrs"}),
            (std::vector<std::string>{"owner1|T|KOB|Y"}));
  EXPECT_EQ(rows(db_, "syscolumns", "tbl", "cust", {"col", "coltype", "width"}),
            (std::vector<std::string>{"num|numeric|4", "name|character|6", "bin|smallint|2", "pad|character|8"}));
  // The key over NUM and NAME is split at the column bound; as the view's
  // primary index it is the primary key, named by the constraint counter;
  // the constraint keeps the name the record API gives the index.
  EXPECT_EQ(rows(db_, "sysindexes", "tbl", "cust", {"idxname", "colname", "idxseq", "idxmethod", "idxtype"}),
            (std::vector<std::string>{"sys_001|num|0|B|U", "sys_001|name|1|B|U"}));
  EXPECT_EQ(rows(db_, "sys_tbl_constrs", "tblname", "cust", {"cnstrname", "cnstrtype", "idxname"}),
            (std::vector<std::string>{"owner1_cust_0|P|sys_001"}));
  EXPECT_EQ(rows(db_, "sys_keycol_usage", "tblname", "cust", {"colname", "colposition"}),
            (std::vector<std::string>{"num|0", "name|1"}));
  DICTERROR *errs[100];
  int32_t n = -1;
  EXPECT_EQ(vxdbCheckSysTablesSQLInfo(db_, errs, &n), VXDBRET_OK);
  EXPECT_EQ(n, 0);
  // Unlinked, and then not there to unlink: 36, or success when asked to
  // ignore that.
  ASSERT_EQ(run(request("cust.dat", 1), &out), 1) << out.err.logical << " " << out.err.vexel;
  EXPECT_TRUE(rows(db_, "systables", "tbl", "cust", {"tbl"}).empty());
  EXPECT_EQ(run(request("cust.dat", 1), &out), 0);
  EXPECT_EQ(out.err.logical, 36);
  EXPECT_EQ(out.err.vexel, 101);
  EXPECT_EQ(run(request("cust.dat", 0x41), &out), 1);
}

TEST_F(CoreSqlLink, AFailedLinkReportsTheImportsMessage) {
  VX_SQLLINK_OUTPUT out;
  EXPECT_EQ(run(request("nosuch.dat", 0), &out), 0);
  EXPECT_EQ(out.err.logical, 19);
  EXPECT_NE(out.err.vexel, 0);
}

TEST(CoreSqlLinkAnswers, FixedAnswersAndTheContext) {
  struct Case {
    int32_t mode, def, want;
  };
  const Case kCases[] = {{3, 0, 1},  {4, 1, 0},  {6, 0, 1},  {7, 1, 0},  {15, 0, 1}, {17, 1, 0},
                         {20, 0, 1}, {21, 1, 0}, {23, 1, 1}, {24, 0, 0}, {35, 1, 1}, {40, 1, 1}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.mode);
    EXPECT_EQ(coreSQLLinkCallbackXtd(nullptr, c.mode, "", c.def, nullptr), c.want);
  }
  char origin[12] = {0};
  EXPECT_EQ(coreSQLLinkCallbackXtd(nullptr, VXSQLCB_RETURN_TBLORIGIN, "", 0, origin), 1);
  EXPECT_STREQ(origin, "KOB");
  impctx ctx{};
  ctx.skipidx = 1;
  ctx.grantpub = 1;
  ctx.tbluid = 42;
  EXPECT_EQ(coreSQLLinkCallbackXtd(&ctx, VXSQLCB_ELAB_IDX, "", 1, nullptr), 0);
  EXPECT_EQ(coreSQLLinkCallbackXtd(&ctx, VXSQLCB_GRANT_PUBLIC, "", 0, nullptr), 1);
  uint32_t uid = 0;
  EXPECT_EQ(coreSQLLinkCallbackXtd(&ctx, VXSQLCB_RETURN_TBLUID, "", 0, &uid), 1);
  EXPECT_EQ(uid, 42u);
  // The message sink keeps the first error or warning, with a line end.
  struct {
    const void *in;
    char errormsg[256];
  } dbg{nullptr, {0}};
  vxs_sqlizeLOG(2, "information", &dbg);
  vxs_sqlizeLOG(1, "first", &dbg);
  vxs_sqlizeLOG(0, "second", &dbg);
  EXPECT_STREQ(dbg.errormsg, "first\n");
}

}  // namespace
