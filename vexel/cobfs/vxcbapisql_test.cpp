// The interface's SQL link by file name: through a rule that runs on the
// server the file is linked there; a rule that runs in the client, and a
// server without SQL, refuse.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "platform/peers/vexelsrv/standin_testlib.h"
#include "vexel/sqllink/vxsqlcat_testlib.h"
#include "vexel/recapi/vxdbhndl.h"
#include "vexel/vxatrd.h"
#include "vexel/vxcbapi.h"
#include "vexel/vxcbfsi.h"

namespace {

using vxsql_test::rows;

// Users: alice for the catalog's making, admin for the interface's logon,
// ADMIN for the server side's import.
std::vector<std::string> server_args(bool sql) {
  char name[] = "/tmp/sqlusersXXXXXX";
  const int fd = mkstemp(name);
  if (fd >= 0) close(fd);
  std::ofstream u(name);
  u << standin_test::run_hash("alice", "secret") << "\n"
    << standin_test::run_hash("admin", "ADMIN") << ":admin\n"
    << standin_test::run_hash("ADMIN", "ADMIN") << ":admin\n";
  std::vector<std::string> a = {"--users", name};
  if (sql) a.push_back("--sql");
  return a;
}

class InterfaceSqlLink : public ::testing::Test {
 protected:
  explicit InterfaceSqlLink(bool sql = true) : args_(server_args(sql)), srv_(args_) {}
  void SetUp() override {
    for (const char *v : {"VEXEL_CONF", "VEXEL_LOG", "VEXEL_CONF_DUMP"}) unsetenv(v);
    vx_SetCobolErrorFunctions(nullptr, nullptr, nullptr, nullptr, nullptr);
    dir_ = srv_.dir() + "/";
  }
  void TearDown() override {
    vx_exit();
    unsetenv("VEXEL_CONF");
    vxThrdTerm();
    unlink(args_[1].c_str());
  }
  // Runs f with a record-API session and the connected database in a
  // child process, so that the record API's engine state stays apart from
  // the interface's; true when f succeeded.
  template <typename F>
  bool with_catalog(F f, bool create = false) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      VXDBRET st = -1;
      VXHANDLE s = vxdbAllocSessionXtd(VXSESSION_VXDB, &st);
      bool ok = s && st == VXDBRET_OK;
      if (ok && create) ok = vxdbCreateSession(s, srv_.name().c_str(), "alice", "secret") == VXDBRET_OK;
      ok = ok && vxdbLogon(s, srv_.name().c_str(), "alice", "secret") == VXDBRET_OK;
      char name[] = "vexelSQL";
      if (ok && create) ok = vxdbCreateDatabase(s, name, dir_.c_str()) == VXDBRET_OK;
      VXHANDLE db = ok ? vxdbAllocDatabase(s) : nullptr;
      ok = ok && db && vxdbConnect(db, "vexelSQL") == VXDBRET_OK;
      ok = ok && f(s, db);
      // Logged off before the exit, so that the server holds nothing of
      // this connection when the parent goes on.
      if (db) {
        (void)vxdbCloseAll(db);
        (void)vxdbDisconnect(db);
        (void)vxdbFreeDatabase(db);
      }
      if (s) (void)vxdbFreeSession(s);
      _exit(ok && !::testing::Test::HasFailure() ? 0 : 1);
    }
    int status = -1;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  void make_catalog() {
    ASSERT_TRUE(with_catalog(
        [&](VXHANDLE s, VXHANDLE db) {
          vxsql_test::make_catalog(s, db, dir_);
          if (_vxdbDictMarkSQLDB(db, 2, 1) != VXDBRET_OK) return false;
          VXHANDLE t = vxdbAllocTable(s);
          return t && vxdbSetTablePath(t, dir_.c_str()) == VXDBRET_OK && vxdbAddField(t, "id", VX_INT4, 4) &&
                 vxdbCreateTable(t, "cust", VXCREATE_NORMAL) == VXDBRET_OK;
        },
        true));
  }
  std::vector<std::string> catalog_rows(const char *table, const char *column, const char *value,
                                        const std::vector<const char *> &shown) {
    const std::string file = dir_ + "rows.txt";
    std::vector<std::string> out;
    const bool ok = with_catalog([&](VXHANDLE, VXHANDLE db) {
      std::ofstream o(file);
      for (const std::string &r : rows(db, table, column, value, shown)) o << r << "\n";
      return true;
    });
    if (!ok) return {"no catalog"};
    std::ifstream in(file);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }
  int32_t start(const char *files) {
    const std::string conf = dir_ + "vexel.conf";
    std::ofstream(conf) << "<config>\n<log file=\"" << dir_ << "vx.log\"><error/></log>\n<instance server=\"" << srv_.name()
                        << "\" user=\"admin\" password=\"ADMIN\" connect=\"yes\">" << files << "</instance>\n</config>\n";
    setenv("VEXEL_CONF", conf.c_str(), 1);
    int32_t inner = 0;
    return vx_init(3, &inner);
  }
  // The directory of the XDDs of the open's rule.
  std::string dicts() {
    const std::string xdd = dir_ + "dicts";
    EXPECT_EQ(mkdir(xdd.c_str(), 0700), 0);
    return xdd;
  }
  // The interface with a rule that links a file opened for writing,
  // taking its XDD from xdd, and the catalog in "vexelSQL".
  bool start_linking_on_open(const std::string &xdd) {
    const std::string rules =
        "<file><transaction>no</transaction><sqlize db=\"vexelSQL\" password=\"ADMIN\" owner=\"owner1\" xdd=\"" +
        xdd + "\">yes</sqlize></file>";
    return start(rules.c_str()) == 1 && with_catalog(
                                              [&](VXHANDLE s, VXHANDLE db) {
                                                vxsql_test::make_catalog(s, db, dir_);
                                                return _vxdbDictMarkSQLDB(db, 2, 1) == VXDBRET_OK;
                                              },
                                              true);
  }
  std::string log() const {
    std::ifstream f(dir_ + "vx.log");
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  std::vector<std::string> args_;
  standin_test::StandIn srv_;
  std::string dir_;
};

class InterfaceNoSql : public InterfaceSqlLink {
 protected:
  InterfaceNoSql() : InterfaceSqlLink(false) {}
};

TEST_F(InterfaceSqlLink, LinkedOnTheServerAndRefusedInTheClient) {
  ASSERT_EQ(start("<file/>"), 1) << *vxAstdlib_f_errmsg();
  make_catalog();
  const std::string file = dir_ + "cust";
  ASSERT_EQ(vx_sqllink(file.c_str(), "vexelSQL", nullptr, "ADMIN", "owner1", 0, nullptr), 1)
      << *vxAstdlib_f_errno() << " " << log();
  EXPECT_EQ(catalog_rows("systables", "tbl", "cust", {"owner", "tbl_origin"}), (std::vector<std::string>{"owner1|KOB"}));
  EXPECT_EQ(catalog_rows("syscolumns", "tbl", "cust", {"col"}), (std::vector<std::string>{"id"}));
  ASSERT_EQ(vx_sqlunlink(file.c_str(), "vexelSQL", nullptr, "ADMIN", "owner1", nullptr), 1)
      << *vxAstdlib_f_errno() << " " << *vxAstdlib_f_errmsg();
  EXPECT_TRUE(catalog_rows("systables", "tbl", "cust", {"tbl"}).empty());
  vx_exit();
  ASSERT_EQ(start("<rpc>no</rpc><file/>"), 1) << *vxAstdlib_f_errmsg();
  EXPECT_EQ(vx_sqllink(file.c_str(), "vexelSQL", nullptr, "ADMIN", "owner1", 0, nullptr), 0);
  EXPECT_EQ(*vxAstdlib_f_errno(), 17);  // logical 17
  EXPECT_NE(log().find("sql import not supported with <rpc>no</rpc>"), std::string::npos) << log();
}

// A rule with sql on unlinks the file's SQL table before the file is
// removed.
TEST_F(InterfaceSqlLink, RemoveUnlinksFirst) {
  ASSERT_EQ(start("<file><sqlize db=\"vexelSQL\" password=\"ADMIN\" owner=\"owner1\">yes</sqlize></file>"), 1)
      << *vxAstdlib_f_errmsg();
  make_catalog();
  const std::string file = dir_ + "cust";
  ASSERT_EQ(vx_sqllink(file.c_str(), "vexelSQL", nullptr, "ADMIN", "owner1", 0, nullptr), 1) << log();
  ASSERT_EQ(catalog_rows("systables", "tbl", "cust", {"tbl"}).size(), 1u);
  ASSERT_EQ(vx_remove(file.c_str()), 1) << *vxAstdlib_f_errno() << " " << log();
  EXPECT_TRUE(catalog_rows("systables", "tbl", "cust", {"tbl"}).empty());
  EXPECT_TRUE(catalog_rows("syscolumns", "tbl", "cust", {"tbl"}).empty());
  EXPECT_NE(access((dir_ + "cust.dat").c_str(), F_OK), 0);
}

// An open that may write, through a rule with sql on whose sqlxdd names
// the directory of the file's XDD, links the file on the fly: the table's
// columns are the XDD's, not the record schema's; an input open links
// nothing.
TEST_F(InterfaceSqlLink, AnOpenOutputLinksTheFileOnTheFly) {
  const std::string xdd = dicts();
  std::ofstream(xdd + "/cust.xdd") << "<?xml version=\"1.0\"?>\n"
                                      "<table name=\"CUST\" minRecLen=\"4\" maxRecLen=\"4\">\n"
                                      " <schema name=\"CUST\" size=\"4\">\n"
                                      "  <field name=\"NUM\" size=\"4\" type=\"NumUnsigned\" digits=\"4\" scale=\"0\"/>\n"
                                      " </schema>\n"
                                      "</table>\n";
  ASSERT_TRUE(start_linking_on_open(xdd)) << *vxAstdlib_f_errmsg();
  // A COBOL data file the interface makes, without its XDD.
  ASSERT_EQ(vx_make((dir_ + "cust").c_str(), "", "", "4,4,1,0", "1,0,4,0", nullptr), 1) << log();
  const int32_t h = vxl_getthrdhandle();
  ASSERT_TRUE(h >= 0 && vx_connection && vx_connection[h]);
  VX_INIT *conn = vx_connection[h]->conn;
  auto open = [&](int32_t mode) {
    auto o = std::make_unique<VX_OPEN2>();
    std::memset(o.get(), 0, sizeof *o);
    std::snprintf(o->name, sizeof o->name, "%scust", dir_.c_str());
    o->mode = mode;
    VX_FILE *f = vxl_open(conn, o.get(), nullptr);
    if (f) vxl_close(conn, f);
    return f != nullptr;
  };
  ASSERT_TRUE(open(0x1)) << conn->err.logical << " " << log();
  EXPECT_TRUE(catalog_rows("systables", "tbl", "cust", {"tbl"}).empty());
  ASSERT_TRUE(open(0x4)) << conn->err.logical << " " << log();
  EXPECT_EQ(catalog_rows("systables", "tbl", "cust", {"owner", "tbl_origin"}), (std::vector<std::string>{"owner1|KOB"}));
  EXPECT_EQ(catalog_rows("syscolumns", "tbl", "cust", {"col"}), (std::vector<std::string>{"num"}));
}

// A multi-record file linked on the fly: its record types become tables
// of their own, the file itself none; the unlink removes them.
TEST_F(InterfaceSqlLink, AnOpenOutputLinksTheRecordTypesOfAMultiRecordFile) {
  const std::string xdd = dicts();
  std::ofstream(xdd + "/multi.xdd") << "<?xml version=\"1.0\"?>\n"
                                       "<table name=\"M\" minRecLen=\"4\" maxRecLen=\"4\">\n"
                                       " <filters>\n"
                                       "  <field name=\"RT\" offset=\"0\" size=\"1\" type=\"Alphanum\"/>\n"
                                       "  <filter number=\"1\" table=\"T_1\"><eq><field>RT</field><value>\"A\"</value></eq></filter>\n"
                                       "  <filter number=\"2\" table=\"T_2\"><eq><field>RT</field><value>\"B\"</value></eq></filter>\n"
                                       " </filters>\n"
                                       " <schema name=\"T_1\" size=\"4\" filter=\"1\">\n"
                                       "  <field name=\"RT\" size=\"1\" type=\"Alphanum\"/>\n"
                                       "  <field name=\"TXT\" size=\"3\" type=\"Alphanum\"/>\n"
                                       " </schema>\n"
                                       " <schema name=\"T_2\" size=\"4\" filter=\"2\">\n"
                                       "  <field name=\"RT\" size=\"1\" type=\"Alphanum\"/>\n"
                                       "  <field name=\"QTY\" size=\"3\" type=\"NumUnsigned\" digits=\"3\" scale=\"0\"/>\n"
                                       " </schema>\n"
                                       "</table>\n";
  ASSERT_TRUE(start_linking_on_open(xdd)) << *vxAstdlib_f_errmsg();
  ASSERT_EQ(vx_make((dir_ + "multi").c_str(), "", "", "4,4,1,0", "1,0,4,0", nullptr), 1) << log();
  const int32_t h = vxl_getthrdhandle();
  ASSERT_TRUE(h >= 0 && vx_connection && vx_connection[h]);
  VX_INIT *conn = vx_connection[h]->conn;
  auto o = std::make_unique<VX_OPEN2>();
  std::memset(o.get(), 0, sizeof *o);
  std::snprintf(o->name, sizeof o->name, "%smulti", dir_.c_str());
  o->mode = 0x4;
  VX_FILE *f = vxl_open(conn, o.get(), nullptr);
  ASSERT_NE(f, nullptr) << conn->err.logical << " " << log();
  vxl_close(conn, f);
  EXPECT_TRUE(catalog_rows("systables", "tbl", "multi", {"tbl"}).empty());
  EXPECT_EQ(catalog_rows("systables", "owner", "owner1", {"tbl"}), (std::vector<std::string>{"t_1", "t_2"}));
  EXPECT_EQ(catalog_rows("syscolumns", "tbl", "t_2", {"col"}), (std::vector<std::string>{"rt", "qty"}));
  // The unlink drops the record-type tables with the file's.
  const std::string file = dir_ + "multi";
  ASSERT_EQ(vx_sqlunlink(file.c_str(), "vexelSQL", nullptr, "ADMIN", "owner1", nullptr), 1)
      << *vxAstdlib_f_errno() << " " << log();
  EXPECT_TRUE(catalog_rows("systables", "owner", "owner1", {"tbl"}).empty());
  EXPECT_TRUE(catalog_rows("syscolumns", "owner", "owner1", {"col"}).empty());
}

// A file without transaction support opened through a rule with
// transactions on is refused, and the refusal stays the open's error after
// the file is closed again.
TEST_F(InterfaceSqlLink, AnOpenRefusedForItsTransactionModeKeepsItsError) {
  ASSERT_EQ(start("<file/>"), 1) << *vxAstdlib_f_errmsg();
  make_catalog();  // cust, made by the record API without transaction support
  const int32_t h = vxl_getthrdhandle();
  ASSERT_TRUE(h >= 0 && vx_connection && vx_connection[h]);
  VX_INIT *conn = vx_connection[h]->conn;
  auto o = std::make_unique<VX_OPEN2>();
  std::memset(o.get(), 0, sizeof *o);
  std::snprintf(o->name, sizeof o->name, "%scust", dir_.c_str());
  o->mode = 0x2;
  EXPECT_EQ(vxl_open(conn, o.get(), nullptr), nullptr);
  EXPECT_EQ(conn->err.logical, 17);
  EXPECT_NE(log().find("transactions are not available: file mode is not vxPREIMG/vxTRNLOG"), std::string::npos)
      << log();
}

TEST_F(InterfaceNoSql, AServerWithoutSqlRefuses) {
  ASSERT_EQ(start("<file/>"), 1) << *vxAstdlib_f_errmsg();
  EXPECT_EQ(vx_sqllink((dir_ + "cust").c_str(), "vexelSQL", nullptr, "ADMIN", nullptr, 0, nullptr), 0);
  // Logical 35, which the runtime's words show as 17.
  EXPECT_EQ(*vxAstdlib_f_errno(), 17);
  EXPECT_NE(log().find("server/database is not SQL"), std::string::npos) << log();
}

}  // namespace
