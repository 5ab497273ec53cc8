// The ODBC 2 drivers against the real engine and data-source driver over
// the client tests' home (a catalog xfdcat makes, a Keldra CUSTOMER file):
// through unixODBC's driver manager (libodbc and isql) and loaded directly.
#include <dlfcn.h>
#include <glob.h>
#include <sql.h>
#include <sqlext.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "keldra/k5.h"
#include "middleware/client/internal/testhome.h"

namespace {

struct Home {
  std::string dir;
  std::string why;
};

void write_file(const std::string &path, const std::string &text) {
  std::ofstream f(path);
  f << text;
}

std::string read_file(const std::string &path) {
  std::ifstream f(path);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// The home, the driver's lib/odbc.ini and the driver manager's two files,
// made once; every data source the tests use is named here.
const Home &home() {
  static Home h = [] {
    Home r;
    r.dir = qmc_test::make_home(&r.why);
    if (r.dir.empty()) return r;
    // The data source keeps its default settings: the catalog's blank
    // qualifier columns read as NULLs, which the catalog texts' joins match.
    const std::string lib = r.dir + "/lib";
    mkdir(lib.c_str(), 0755);
    write_file(lib + "/odbc.ini",
               "dsn_custdb \"OSTRIVA:%s/%s/KELDRA:custds\"\n"
               "dsn_custkel \"OSTRIVA:%s/%s/KELDRA:custds\"\n"
               "dsn_badconv \"OSTRIVA:%s/%s/%n\"\n"
               "dsn_onefmt \"OSTRIVA:%s/KELDRA:custds\"\n"
               "dsn_mux \"MUX:%s/%s\"\n"
               "dsn_refuse \"OSTRIVA:%s/%s/qodrefuse:x\"\n"
               );
    // A second settings file whose fetch buffer holds a few rows only.
    mkdir((r.dir + "/small").c_str(), 0755);
    mkdir((r.dir + "/small/lib").c_str(), 0755);
    write_file(r.dir + "/small/lib/odbc.ini",
               "dsn_custdb \"OSTRIVA:%s/%s/KELDRA:custds\"\nfetch_buffer_size 20\ndb_cursors 0\n"
               "logical_cursors 4\n");
    const std::string odbc = r.dir + "/odbc";
    mkdir(odbc.c_str(), 0755);
    write_file(odbc + "/odbcinst.ini", "[QOD]\nDriver=" QOD_LIB "\n\n[QODKEL]\nDriver=" QODKEL_LIB "\n");
    write_file(odbc + "/odbc.ini",
               "[custdb]\nDriver=QOD\n\n[custkel]\nDriver=QODKEL\n\n[nodsn]\nDriver=QOD\n\n"
               "[badconv]\nDriver=QOD\n\n[onefmt]\nDriver=QOD\n");
    return r;
  }();
  static struct Cleanup {
    ~Cleanup() {
      if (!h.dir.empty()) std::system(("rm -rf '" + h.dir + "'").c_str());
    }
  } cleanup;
  // The test main puts the environment back after each test: every test
  // points the engine, the driver and the driver manager at the home anew.
  if (!h.dir.empty()) {
    setenv("OSTRIVA_HOME", h.dir.c_str(), 1);
    setenv("OSTRIVA_MSG_FILE", QM_BUILD_HOME "/lib/sql.msg", 1);
    setenv("ZELTRA_HOME", h.dir.c_str(), 1);
    setenv("ODBCSYSINI", (h.dir + "/odbc").c_str(), 1);
    setenv("ODBCINI", (h.dir + "/odbc/odbc.ini").c_str(), 1);
  }
  return h;
}

// A program run with the driver's sanitizer runtimes loaded first (isql
// itself is not instrumented).
std::string run(const std::string &cmd, const std::string &input, int *status) {
  std::string out;
  int st = 0;
  static const std::string preload = [&st] {
    std::string libs;
    FILE *p = popen("ldd '" QOD_LIB "' | awk '/lib(asan|ubsan)\\.so/ { printf \"%s \", $3 }'", "r");
    char buf[1024];
    size_t n;
    while (p && (n = fread(buf, 1, sizeof buf, p)) > 0) libs.append(buf, n);
    if (p) st = pclose(p);
    return libs;
  }();
  const std::string in = home().dir + "/isql.in";
  write_file(in, input);
  const std::string full = "ASAN_OPTIONS=detect_leaks=0 LD_PRELOAD='" + preload + "' " + cmd + " <'" + in + "' 2>&1";
  FILE *p = popen(full.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  *status = pclose(p);
  return out;
}


// The first diagnostic of a handle through SQLError: state and text.
struct Diag {
  std::string state, text;
  SQLINTEGER native = 0;
  SQLRETURN rc = 0;
};

using ErrorFn = SQLRETURN (*)(SQLHENV, SQLHDBC, SQLHSTMT, SQLCHAR *, SQLINTEGER *, SQLCHAR *, SQLSMALLINT,
                              SQLSMALLINT *);

Diag diag_with(ErrorFn fn, SQLHENV e, SQLHDBC c, SQLHSTMT s) {
  Diag d;
  SQLCHAR st[6] = {}, text[512] = {};
  SQLSMALLINT len = 0;
  d.rc = fn(e, c, s, st, &d.native, text, sizeof text, &len);
  d.state = reinterpret_cast<char *>(st);
  d.text = reinterpret_cast<char *>(text);
  return d;
}

// A fresh name for a call log in the home: a test may run more than once in
// one process.
std::string log_base(const char *what, bool kel) {
  static int n = 0;
  return home().dir + "/" + what + (kel ? "_kel" : "_gen") + std::to_string(++n);
}

// The call logs of one block each (option MULTI) whose names begin with
// base, in one text.
std::string read_log(const std::string &base, const char *ext = ".log") {
  glob_t g{};
  std::string text;
  if (glob((base + "_*" + ext).c_str(), 0, nullptr, &g) == 0)
    for (size_t i = 0; i < g.gl_pathc; ++i) text += read_file(g.gl_pathv[i]);
  globfree(&g);
  return text;
}

// ---------------------------------------------------------------------
// Through the driver manager.

class QodDm : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(home().dir.empty()) << home().why;
    ASSERT_EQ(SQLAllocEnv(&env_), SQL_SUCCESS);
    ASSERT_EQ(SQLAllocConnect(env_, &dbc_), SQL_SUCCESS);
  }
  void TearDown() override {
    if (stmt_) SQLFreeStmt(stmt_, SQL_DROP);
    if (connected_) SQLDisconnect(dbc_);
    SQLFreeConnect(dbc_);
    SQLFreeEnv(env_);
  }
  void connect(const char *dsn = "custdb") {
    const SQLRETURN rc = SQLConnect(dbc_, (SQLCHAR *)dsn, SQL_NTS, (SQLCHAR *)"bob", SQL_NTS, (SQLCHAR *)"x", SQL_NTS);
    ASSERT_TRUE(SQL_SUCCEEDED(rc)) << diag().text;
    connected_ = true;
    ASSERT_EQ(SQLAllocStmt(dbc_, &stmt_), SQL_SUCCESS);
  }
  Diag diag() { return diag_with(SQLError, env_, dbc_, stmt_); }
  // Every row of the statement's result as text, columns joined by "|".
  std::vector<std::string> rows() {
    std::vector<std::string> out;
    SQLSMALLINT n = 0;
    SQLNumResultCols(stmt_, &n);
    while (SQLFetch(stmt_) == SQL_SUCCESS) {
      std::string row;
      for (int c = 1; c <= n; ++c) {
        char buf[256];
        SQLLEN ind = 0;
        SQLGetData(stmt_, static_cast<SQLUSMALLINT>(c), SQL_C_CHAR, buf, sizeof buf, &ind);
        if (c > 1) row += "|";
        row += ind == SQL_NULL_DATA ? "NULL" : buf;
      }
      out.push_back(row);
    }
    SQLFreeStmt(stmt_, SQL_CLOSE);
    return out;
  }
  SQLHENV env_ = nullptr;
  SQLHDBC dbc_ = nullptr;
  SQLHSTMT stmt_ = nullptr;
  bool connected_ = false;
};

TEST_F(QodDm, InfoBeforeAndAfterConnect) {
  char buf[64] = {};
  SQLSMALLINT len = 0;
  // Before the connect the manager has not loaded the driver and answers
  // 08003 itself; the driver's own "02.50" there is checked by the direct
  // tests.
  EXPECT_EQ(SQLGetInfo(dbc_, SQL_DRIVER_ODBC_VER, buf, sizeof buf, &len), SQL_ERROR);
  EXPECT_EQ(diag().state, "08003");
  connect();
  ASSERT_EQ(SQLGetInfo(dbc_, SQL_DRIVER_ODBC_VER, buf, sizeof buf, &len), SQL_SUCCESS);
  EXPECT_STREQ(buf, "02.50");
  ASSERT_EQ(SQLGetInfo(dbc_, SQL_DBMS_NAME, buf, sizeof buf, &len), SQL_SUCCESS);
  EXPECT_STREQ(buf, "OSTRIVA");
  ASSERT_EQ(SQLGetInfo(dbc_, SQL_DRIVER_NAME, buf, sizeof buf, &len), SQL_SUCCESS);
  EXPECT_STREQ(buf, "qod32.dll");
  ASSERT_EQ(SQLGetInfo(dbc_, SQL_USER_NAME, buf, sizeof buf, &len), SQL_SUCCESS);
  EXPECT_STREQ(buf, "BOB");
  SQLUSMALLINT txn = 0;
  ASSERT_EQ(SQLGetInfo(dbc_, SQL_TXN_CAPABLE, &txn, sizeof txn, nullptr), SQL_SUCCESS);
  EXPECT_EQ(txn, 2);
}

TEST_F(QodDm, PreparedSelectWithALongParameter) {
  connect();
  ASSERT_EQ(SQLPrepare(stmt_, (SQLCHAR *)"select NAME from CUSTOMER where CUST_NO = ?", SQL_NTS), SQL_SUCCESS);
  SQLINTEGER key = 0;
  ASSERT_EQ(SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &key, 0, nullptr), SQL_SUCCESS);
  char name[32];
  SQLLEN ind = 0;
  ASSERT_EQ(SQLBindCol(stmt_, 1, SQL_C_CHAR, name, sizeof name, &ind), SQL_SUCCESS);
  // The customers of the test home: number i * 100, the i-th name.
  const struct {
    int key;
    const char *name;
  } kCases[] = {{100, "ADAMS"}, {1200, "LEWIS"}, {2500, "WHITE"}};
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.key);
    key = c.key;
    ASSERT_EQ(SQLExecute(stmt_), SQL_SUCCESS) << diag().text;
    ASSERT_EQ(SQLFetch(stmt_), SQL_SUCCESS) << diag().text;
    EXPECT_EQ(std::string(name).substr(0, std::strlen(c.name)), c.name);
    EXPECT_EQ(SQLFetch(stmt_), SQL_NO_DATA_FOUND);
    ASSERT_EQ(SQLFreeStmt(stmt_, SQL_CLOSE), SQL_SUCCESS);
  }
}

// Two threads of one application, each with its own connection of each
// build, through a driver manager that leaves calls unserialised (no
// Threading in the driver's section): the driver takes one call at a time,
// and every thread gets its rows.
TEST(QodThreads, TwoThreadsEachWithAConnection) {
  ASSERT_FALSE(home().dir.empty()) << home().why;
  SQLHENV env = nullptr;
  ASSERT_EQ(SQLAllocEnv(&env), SQL_SUCCESS);
  auto work = [env](const char *dsn, int *good) {
    SQLHDBC dbc = nullptr;
    SQLHSTMT st = nullptr;
    if (SQLAllocConnect(env, &dbc) != SQL_SUCCESS) return;
    if (SQL_SUCCEEDED(SQLConnect(dbc, (SQLCHAR *)dsn, SQL_NTS, (SQLCHAR *)"bob", SQL_NTS, (SQLCHAR *)"x", SQL_NTS)) &&
        SQLAllocStmt(dbc, &st) == SQL_SUCCESS) {
      SQLINTEGER key = 0;
      SQLBindParameter(st, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &key, 0, nullptr);
      SQLPrepare(st, (SQLCHAR *)"select CUST_NO from CUSTOMER where CUST_NO = ?", SQL_NTS);
      for (int i = 0; i < 60; ++i) {
        key = (i % 25 + 1) * 100;
        SQLINTEGER got = 0;
        SQLLEN ind = 0;
        if (SQLExecute(st) == SQL_SUCCESS && SQLFetch(st) == SQL_SUCCESS &&
            SQLGetData(st, 1, SQL_C_LONG, &got, 0, &ind) == SQL_SUCCESS && got == key)
          ++*good;
        SQLFreeStmt(st, SQL_CLOSE);
      }
      SQLFreeStmt(st, SQL_DROP);
      SQLDisconnect(dbc);
    }
    SQLFreeConnect(dbc);
  };
  int good[4] = {};
  std::thread t[4] = {std::thread(work, "custdb", &good[0]), std::thread(work, "custdb", &good[1]),
                      std::thread(work, "custkel", &good[2]), std::thread(work, "custkel", &good[3])};
  for (auto &x : t) x.join();
  for (int g : good) EXPECT_EQ(g, 60);
  SQLFreeEnv(env);
}

// The drivers' setup entry, which the installer calls for a driver section
// whose Setup names the driver, tells the driver manager to serialise the
// driver's calls (Threading 3), writing through the installer library of
// the calling process.
TEST(QodSetup, ConfigDriverAsksForSerialisedCalls) {
  ASSERT_FALSE(home().dir.empty()) << home().why;
  void *inst = dlopen("libodbcinst.so.2", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(inst, nullptr) << dlerror();
  using ConfigFn = int (*)(void *, unsigned short, const char *, const char *, char *, unsigned short,
                           unsigned short *);
  const std::string dir = home().dir + "/setup";
  mkdir(dir.c_str(), 0755);
  for (const char *lib : {QOD_LIB, QODKEL_LIB}) {
    SCOPED_TRACE(lib);
    void *drv = dlopen(lib, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(drv, nullptr) << dlerror();
    auto config = reinterpret_cast<ConfigFn>(dlsym(drv, "ConfigDriver"));
    ASSERT_NE(config, nullptr);
    write_file(dir + "/odbcinst.ini", std::string("[QODSETUP]\nDriver=") + lib + "\nSetup=" + lib + "\n");
    setenv("ODBCSYSINI", dir.c_str(), 1);
    char msg[256] = {};
    unsigned short len = 0;
    EXPECT_EQ(config(nullptr, 1 /* ODBC_INSTALL_DRIVER */, "QODSETUP", "", msg, sizeof msg, &len), 1);
    const std::string ini = read_file(dir + "/odbcinst.ini");
    EXPECT_NE(ini.find("Threading=3"), std::string::npos) << ini;
    EXPECT_NE(ini.find("Driver=" + std::string(lib)), std::string::npos) << ini;
    EXPECT_EQ(config(nullptr, 2 /* ODBC_REMOVE_DRIVER */, "QODSETUP", "", msg, sizeof msg, &len), 1);
    EXPECT_EQ(config(nullptr, 1, nullptr, "", msg, sizeof msg, &len), 0);
    dlclose(drv);
  }
  dlclose(inst);
}

TEST_F(QodDm, GetDataInPieces) {
  connect();
  ASSERT_EQ(SQLExecDirect(stmt_, (SQLCHAR *)"select 'ABCDEFGHIJ' from CUSTOMER where CUST_NO = 100", SQL_NTS),
            SQL_SUCCESS) << diag().text;
  ASSERT_EQ(SQLFetch(stmt_), SQL_SUCCESS);
  char buf[6];
  SQLLEN ind = 0;
  ASSERT_EQ(SQLGetData(stmt_, 1, SQL_C_CHAR, buf, sizeof buf, &ind), SQL_SUCCESS_WITH_INFO);
  EXPECT_STREQ(buf, "ABCDE");
  EXPECT_EQ(ind, 10);
  EXPECT_EQ(diag().state, "01004");
  ASSERT_EQ(SQLGetData(stmt_, 1, SQL_C_CHAR, buf, sizeof buf, &ind), SQL_SUCCESS);
  EXPECT_STREQ(buf, "FGHIJ");
  EXPECT_EQ(ind, 5);
  EXPECT_EQ(SQLGetData(stmt_, 1, SQL_C_CHAR, buf, sizeof buf, &ind), SQL_NO_DATA_FOUND);
}

// Wide text (SQL_C_WCHAR, as ODBC 3 applications bind strings): parameters
// up to their zero unit or by the indicator's bytes, and a text column read
// as units in pieces, each cut at a whole unit and ended by a zero unit.
TEST_F(QodDm, WideTextParametersAndColumns) {
  connect();
  ASSERT_EQ(SQLPrepare(stmt_, (SQLCHAR *)"select NAME from CUSTOMER where CITY = ? and CUST_NO < ?", SQL_NTS),
            SQL_SUCCESS)
      << diag().text;
  char16_t city[] = u"PARISXYZ";
  SQLLEN city_ind = SQL_NTS;
  SQLINTEGER below = 1000;
  ASSERT_EQ(SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, 5, 0, city, sizeof city, &city_ind),
            SQL_SUCCESS)
      << diag().text;
  ASSERT_EQ(SQLBindParameter(stmt_, 2, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &below, 0, nullptr),
            SQL_SUCCESS);
  struct Case {
    SQLLEN ind;          // the first parameter's indicator
    char16_t at[9];      // its text
    const char *rows;    // the names, "|" after each
  };
  const Case kCases[] = {
      {10, u"PARISXYZ", "BAKER|FOSTER|"},  // 5 units by length
      {SQL_NTS, u"LIMA", "CLARK|GREEN|"},  // up to the zero unit
      {8, u"ROMEXXXX", "ADAMS|EVANS|IRWIN|"},
      {6, u"ROMEXXXX", ""},  // "ROM"
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.rows);
    std::memcpy(city, c.at, sizeof city);
    city_ind = c.ind;
    ASSERT_EQ(SQLExecute(stmt_), SQL_SUCCESS) << diag().text;
    std::string names;
    while (SQLFetch(stmt_) == SQL_SUCCESS) {
      char16_t w[4];
      SQLLEN ind = 0;
      std::u16string name;
      SQLRETURN rc;
      // Three units and the zero unit a piece.
      while ((rc = SQLGetData(stmt_, 1, SQL_C_WCHAR, w, sizeof w, &ind)) == SQL_SUCCESS_WITH_INFO ||
             rc == SQL_SUCCESS) {
        name += w;
        if (rc == SQL_SUCCESS) break;
        EXPECT_EQ(std::char_traits<char16_t>::length(w), 3u);
      }
      for (char16_t u : name) names += static_cast<char>(u);
      names += "|";
    }
    EXPECT_EQ(names, c.rows);
    SQLFreeStmt(stmt_, SQL_CLOSE);
  }
}

TEST_F(QodDm, NullWithoutIndicatorIs22002) {
  connect();
  ASSERT_EQ(SQLExecDirect(stmt_, (SQLCHAR *)"select NULL from CUSTOMER where CUST_NO = 100", SQL_NTS), SQL_SUCCESS)
      << diag().text;
  char buf[16] = "x";
  ASSERT_EQ(SQLBindCol(stmt_, 1, SQL_C_CHAR, buf, sizeof buf, nullptr), SQL_SUCCESS);
  EXPECT_EQ(SQLFetch(stmt_), SQL_ERROR);
  const Diag d = diag();
  EXPECT_EQ(d.state, "22002");
  EXPECT_NE(d.text.find("MISSINDV: Data is NULL, but no indicator variable supplied"), std::string::npos) << d.text;
  EXPECT_EQ(buf[0], '\0');
}

TEST_F(QodDm, EngineErrorCarriesTheEnginePrefix) {
  connect();
  EXPECT_EQ(SQLExecDirect(stmt_, (SQLCHAR *)"select * from NOSUCH", SQL_NTS), SQL_ERROR);
  const Diag d = diag();
  EXPECT_EQ(d.state, "S1000");
  EXPECT_NE(d.text.find("[QOD][ODBC][OSTRIVA]"), std::string::npos) << d.text;
  EXPECT_NE(d.text.find("NOSUCH"), std::string::npos) << d.text;
  EXPECT_NE(d.native, -1);
}

TEST_F(QodDm, TablesListsUserAndSystemTables) {
  connect();
  ASSERT_EQ(SQLTables(stmt_, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0), SQL_SUCCESS) << diag().text;
  const std::vector<std::string> r = rows();
  bool customer = false, systable = false;
  for (const std::string &row : r) {
    if (row.find("|CUSTOMER|TABLE|") != std::string::npos) customer = true;
    if (row.find("|OSTRIVA_TABLES|SYSTEM TABLE|") != std::string::npos) systable = true;
  }
  EXPECT_TRUE(customer);
  EXPECT_TRUE(systable);
  // A types list keeps the tables of those types only.
  ASSERT_EQ(SQLTables(stmt_, nullptr, 0, nullptr, 0, nullptr, 0, (SQLCHAR *)"'TABLE','VIEW'", SQL_NTS), SQL_SUCCESS)
      << diag().text;
  for (const std::string &row : rows()) EXPECT_EQ(row.find("SYSTEM TABLE"), std::string::npos) << row;
  // A table pattern.
  ASSERT_EQ(SQLTables(stmt_, nullptr, 0, nullptr, 0, (SQLCHAR *)"cust%", SQL_NTS, nullptr, 0), SQL_SUCCESS)
      << diag().text;
  const std::vector<std::string> c = rows();
  ASSERT_EQ(c.size(), 1u);
  EXPECT_NE(c[0].find("|CUSTOMER|TABLE|"), std::string::npos) << c[0];
  // A qualifier other than the connection's.
  EXPECT_EQ(SQLTables(stmt_, (SQLCHAR *)"OTHER", SQL_NTS, nullptr, 0, nullptr, 0, nullptr, 0), SQL_ERROR);
  EXPECT_EQ(diag().state, "S1C00");
}

TEST_F(QodDm, ColumnsGiveOdbcTypes) {
  connect();
  ASSERT_EQ(SQLColumns(stmt_, nullptr, 0, nullptr, 0, (SQLCHAR *)"CUSTOMER", SQL_NTS, (SQLCHAR *)"CUST_NO", SQL_NTS),
            SQL_SUCCESS) << diag().text;
  ASSERT_EQ(SQLFetch(stmt_), SQL_SUCCESS) << diag().text;
  SQLINTEGER type = 0, prec = 0;
  char name[40] = {}, tname[40] = {};
  SQLLEN ind = 0;
  SQLGetData(stmt_, 4, SQL_C_CHAR, name, sizeof name, &ind);
  ASSERT_EQ(SQLGetData(stmt_, 5, SQL_C_LONG, &type, 0, &ind), SQL_SUCCESS) << diag().text;
  ASSERT_EQ(SQLGetData(stmt_, 6, SQL_C_CHAR, tname, sizeof tname, &ind), SQL_SUCCESS);
  ASSERT_EQ(SQLGetData(stmt_, 7, SQL_C_LONG, &prec, 0, &ind), SQL_SUCCESS);
  EXPECT_STREQ(name, "CUST_NO");
  EXPECT_EQ(type, SQL_INTEGER);
  EXPECT_STREQ(tname, "INTEGER");
  EXPECT_EQ(prec, 6);
  EXPECT_EQ(SQLFetch(stmt_), SQL_NO_DATA_FOUND);
  // A pattern over the columns: all of CUSTOMER's, NAME among them as VARCHAR.
  ASSERT_EQ(SQLColumns(stmt_, nullptr, 0, nullptr, 0, (SQLCHAR *)"CUST%", SQL_NTS, nullptr, 0), SQL_SUCCESS);
  bool seen = false;
  for (const std::string &row : rows())
    if (row.find("|NAME|12|VARCHAR|") != std::string::npos) seen = true;
  EXPECT_TRUE(seen);
}

TEST_F(QodDm, CatalogArgumentsAndViews) {
  connect();
  const struct {
    const char *owner, *table, *column;
    size_t rows;
  } kCases[] = {
      {"public", "CUSTOMER", "CUST_NO", 1},     // upper-cased
      {"'public'", "CUSTOMER", "CUST_NO", 0},   // quoted: kept as it is
      {" PUBLIC ", "CUSTOMER", "CUST\\_NO", 1},  // after a backslash "_" is a plain character
      {nullptr, "CUSTOMER", "CUST\\_N", 0},
      {nullptr, "CUSTOMER", "CUST_N_", 1},       // a pattern
      {"%", "%", "NAME", 1},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(std::string(c.owner ? c.owner : "-") + " " + c.column);
    ASSERT_EQ(SQLColumns(stmt_, nullptr, 0, (SQLCHAR *)c.owner, SQL_NTS, (SQLCHAR *)c.table, SQL_NTS,
                         (SQLCHAR *)c.column, SQL_NTS), SQL_SUCCESS) << diag().text;
    EXPECT_EQ(rows().size(), c.rows);
  }
  // A view has no row identifier.
  ASSERT_EQ(SQLExecDirect(stmt_, (SQLCHAR *)"create view CUSTDMV as select CUST_NO, NAME from CUSTOMER", SQL_NTS),
            SQL_SUCCESS) << diag().text;
  SQLFreeStmt(stmt_, SQL_CLOSE);
  ASSERT_EQ(SQLTables(stmt_, nullptr, 0, nullptr, 0, (SQLCHAR *)"CUSTDMV", SQL_NTS, (SQLCHAR *)"VIEW", SQL_NTS),
            SQL_SUCCESS) << diag().text;
  const std::vector<std::string> v = rows();
  ASSERT_EQ(v.size(), 1u);
  EXPECT_NE(v[0].find("|CUSTDMV|VIEW|"), std::string::npos) << v[0];
  ASSERT_EQ(SQLSpecialColumns(stmt_, SQL_BEST_ROWID, nullptr, 0, nullptr, 0, (SQLCHAR *)"CUSTDMV", SQL_NTS,
                              SQL_SCOPE_CURROW, SQL_NULLABLE), SQL_SUCCESS) << diag().text;
  EXPECT_TRUE(rows().empty());
  EXPECT_EQ(SQLExecDirect(stmt_, (SQLCHAR *)"drop view CUSTDMV", SQL_NTS), SQL_SUCCESS) << diag().text;
}

TEST_F(QodDm, PrimaryKeysAndStatistics) {
  connect();
  ASSERT_EQ(SQLPrimaryKeys(stmt_, nullptr, 0, nullptr, 0, (SQLCHAR *)"CUSTOMER", SQL_NTS), SQL_SUCCESS)
      << diag().text;
  const std::vector<std::string> pk = rows();
  ASSERT_EQ(pk.size(), 1u);
  EXPECT_NE(pk[0].find("|CUSTOMER|CUST_NO|1|"), std::string::npos) << pk[0];
  // An owner with a quote is a literal with the quote doubled: no row, no error.
  ASSERT_EQ(SQLPrimaryKeys(stmt_, nullptr, 0, (SQLCHAR *)"'O''X'", SQL_NTS, (SQLCHAR *)"CUSTOMER", SQL_NTS),
            SQL_SUCCESS) << diag().text;
  EXPECT_TRUE(rows().empty());
  // The table has rows: its statistics row comes first, then the index.
  ASSERT_EQ(SQLStatistics(stmt_, nullptr, 0, nullptr, 0, (SQLCHAR *)"CUSTOMER", SQL_NTS, SQL_INDEX_ALL,
                          SQL_QUICK), SQL_SUCCESS) << diag().text;
  const std::vector<std::string> st = rows();
  ASSERT_GE(st.size(), 2u);
  EXPECT_NE(st[0].find("|CUSTOMER|NULL|NULL|NULL|0|"), std::string::npos) << st[0];
  EXPECT_NE(st[1].find("|CUST_NO|"), std::string::npos) << st[1];
  // Unique indexes only: CUSTOMER's one index is unique.
  ASSERT_EQ(SQLStatistics(stmt_, nullptr, 0, (SQLCHAR *)"PUBLIC", SQL_NTS, (SQLCHAR *)"CUSTOMER", SQL_NTS,
                          SQL_INDEX_UNIQUE, SQL_QUICK), SQL_SUCCESS) << diag().text;
  EXPECT_EQ(rows().size(), st.size());
}

TEST_F(QodDm, TypeInfoAndSpecialColumns) {
  connect();
  ASSERT_EQ(SQLGetTypeInfo(stmt_, SQL_VARCHAR), SQL_SUCCESS) << diag().text;
  const std::vector<std::string> r = rows();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].substr(0, 11), "varchar|12|") << r[0];
  ASSERT_EQ(SQLGetTypeInfo(stmt_, SQL_ALL_TYPES), SQL_SUCCESS);
  EXPECT_EQ(rows().size(), 20u);
  EXPECT_EQ(SQLGetTypeInfo(stmt_, 77), SQL_ERROR);
  EXPECT_EQ(diag().state, "S1C00");
  ASSERT_EQ(SQLSpecialColumns(stmt_, SQL_BEST_ROWID, nullptr, 0, nullptr, 0, (SQLCHAR *)"CUSTOMER", SQL_NTS,
                              SQL_SCOPE_CURROW, SQL_NULLABLE), SQL_SUCCESS) << diag().state << diag().text;
  const std::vector<std::string> sc = rows();
  ASSERT_EQ(sc.size(), 1u);
  EXPECT_EQ(sc[0], "0|ROWID|-2|NULL|6|6|NULL|2");
  ASSERT_EQ(SQLSpecialColumns(stmt_, SQL_BEST_ROWID, nullptr, 0, nullptr, 0, (SQLCHAR *)"CUSTOMER", SQL_NTS,
                              SQL_SCOPE_SESSION, SQL_NULLABLE), SQL_SUCCESS);
  EXPECT_TRUE(rows().empty());
}

TEST_F(QodDm, SettingsFileFaults) {
  ASSERT_FALSE(home().dir.empty());
  const struct {
    const char *dsn;
    const char *text;
  } kCases[] = {
      {"nodsn", "BADINI: dsn_nodsn not found in "},
      {"badconv", "BADINI: dsn_badconv"},
      {"onefmt", "BADINI: dsn_onefmt"},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.dsn);
    EXPECT_EQ(SQLConnect(dbc_, (SQLCHAR *)c.dsn, SQL_NTS, (SQLCHAR *)"bob", SQL_NTS, (SQLCHAR *)"x", SQL_NTS),
              SQL_ERROR);
    const Diag d = diag();
    EXPECT_EQ(d.state, "S1000");
    EXPECT_NE(d.text.find(c.text), std::string::npos) << d.text;
    if (std::strcmp(c.dsn, "nodsn") == 0) {
      EXPECT_NE(d.text.find(home().dir + "/lib/odbc.ini"), std::string::npos) << d.text;
    }
  }
}

// ---------------------------------------------------------------------
// isql against a data source.

TEST(QodIsql, SelectAndEngineError) {
  ASSERT_FALSE(home().dir.empty()) << home().why;
  int st = 0;
  std::string out = run("isql -b custdb bob x", "select CUST_NO, NAME from CUSTOMER where CUST_NO = 200\n", &st);
  EXPECT_EQ(st, 0) << out;
  EXPECT_NE(out.find("| 200"), std::string::npos) << out;
  EXPECT_NE(out.find("| BAKER"), std::string::npos) << out;
  out = run("isql -b -v custdb bob x", "select CUST_NO from NOSUCH\n", &st);
  EXPECT_NE(out.find("[QOD][ODBC][OSTRIVA]"), std::string::npos) << out;
  EXPECT_NE(out.find("'NOSUCH'"), std::string::npos) << out;
}

// Comparisons with NULL through isql over the default data-source
// settings: the catalog's qualifier columns are blank and read as NULLs.
// Two NULLs are equal and nothing else, a NULL against a text unequal and
// nothing else, LIKE with a NULL false. The catalog texts of the primary
// keys and the statistics join on those columns and find CUSTOMER's key.
TEST(QodIsql, NullComparisonsAndCatalogTexts) {
  ASSERT_FALSE(home().dir.empty()) << home().why;
  struct Case {
    const char *where;
    bool all;  // every row of the table, else none
  };
  const Case kCases[] = {
      {"I_DATABASE = I_DATABASE", true},   {"I_DATABASE <> I_DATABASE", false},
      {"I_DATABASE < I_DATABASE", false},  {"I_DATABASE <= I_DATABASE", false},
      {"I_DATABASE > I_DATABASE", false},  {"I_DATABASE >= I_DATABASE", false},
      {"I_DATABASE = 'X'", false},         {"I_DATABASE <> 'X'", true},
      {"I_DATABASE < 'X'", false},         {"I_DATABASE <= 'X'", false},
      {"I_DATABASE > 'X'", false},         {"I_DATABASE >= 'X'", false},
      {"I_DATABASE like '%'", false},      {"I_DATABASE not like 'X%'", true},
      {"I_DATABASE is null", true},        {"I_DATABASE is not null", false},
      {"I_DATABASE in ('X', NULL)", true}, {"I_DATABASE not in ('X')", true},
  };
  int st = 0;
  const std::string total = run("isql -b -d, custdb bob x", "select count(*) from PUBLIC.OSTRIVA_INDEXES\n", &st);
  ASSERT_EQ(st, 0) << total;
  ASSERT_NE(total, "0\n");
  std::string input, want;
  for (const Case &c : kCases) {
    input += std::string("select count(*) from PUBLIC.OSTRIVA_INDEXES where ") + c.where + "\n";
    want += c.all ? total : "0\n";
  }
  const std::string out = run("isql -b -d, custdb bob x", input, &st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(out, want) << input;
  // The statement texts of SQLPrimaryKeys and SQLStatistics for CUSTOMER.
  const std::string pk = run("isql -b -d, custdb bob x",
                             "select I.I_TABLE, X_NAME from PUBLIC.OSTRIVA_INDEXES I, PUBLIC.OSTRIVA_XCOLUMNS where "
                             "I.I_DATABASE=X_DATABASE and I.I_OWNER=X_OWNER and I.I_TABLE=X_TABLE and "
                             "I.I_NAME=X_INDEX and I.I_TYPE='U' and I.I_TABLE='CUSTOMER'\n",
                             &st);
  EXPECT_EQ(pk, "CUSTOMER,CUST_NO\n");
  const std::string stat = run("isql -b -d, custdb bob x",
                               "select I_TABLE, X_NAME from PUBLIC.OSTRIVA_INDEXES,PUBLIC.OSTRIVA_XCOLUMNS where "
                               "I_TABLE='CUSTOMER' and I_NAME=X_INDEX and I_TABLE=X_TABLE and I_OWNER=X_OWNER and "
                               "I_DATABASE=X_DATABASE order by 1\n",
                               &st);
  EXPECT_EQ(stat, "CUSTOMER,CUST_NO\n");
}

// The small client of this build's width (in the i386 build the 32-bit
// road through the i386 driver manager to the i386 drivers) prints the rows
// the driver manager gives in process, and the engine's error.
TEST_F(QodDm, ClientOfThisWidthGivesTheSameRows) {
  struct Case {
    const char *sql;
    size_t rows;        // rows in process (the fixture's CUSTOMER has 25)
    const char *first;  // the first row's beginning
  };
  const Case kCases[] = {
      {"select CUST_NO, NAME from CUSTOMER where CUST_NO = 200", 1, "200|BAKER"},
      {"select * from CUSTOMER", 25, "100|ADAMS"},
  };
  connect();
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.sql);
    ASSERT_EQ(SQLExecDirect(stmt_, (SQLCHAR *)c.sql, SQL_NTS), SQL_SUCCESS) << diag().text;
    const std::vector<std::string> want = rows();
    ASSERT_EQ(want.size(), c.rows);
    EXPECT_EQ(want[0].rfind(c.first, 0), 0u) << want[0];
    std::string text;
    for (const std::string &r : want) text += r + "\n";
    int st = 0;
    EXPECT_EQ(run("'" QODCLI_BIN "' custdb bob x", std::string(c.sql) + "\n", &st), text);
    EXPECT_EQ(st, 0);
  }
  int st = 0;
  const std::string out = run("'" QODCLI_BIN "' custdb bob x", "select CUST_NO from NOSUCH\n", &st);
  EXPECT_EQ(out.rfind("error ", 0), 0u) << out;
  EXPECT_NE(out.find("[QOD][ODBC][OSTRIVA]"), std::string::npos) << out;
  EXPECT_NE(out.find("'NOSUCH'"), std::string::npos) << out;
}

// ---------------------------------------------------------------------
// The drivers loaded directly.

#define QOD_FNS(X)                                                                                             \
  X(SQLAllocEnv) X(SQLAllocConnect) X(SQLAllocStmt) X(SQLConnect) X(SQLDriverConnect) X(SQLBrowseConnect)   \
  X(SQLDisconnect) X(SQLFreeConnect) X(SQLFreeEnv) X(SQLFreeStmt) X(SQLError) X(SQLGetInfo) X(SQLExecDirect) \
  X(SQLPrepare) X(SQLExecute) X(SQLNumParams) X(SQLBindParameter) X(SQLParamData) X(SQLPutData)              \
  X(SQLParamOptions) X(SQLSetCursorName) X(SQLGetCursorName) X(SQLSetStmtOption) X(SQLGetStmtOption)         \
  X(SQLExtendedFetch) X(SQLFetch) X(SQLBindCol) X(SQLTransact) X(SQLGetFunctions) X(SQLSetConnectOption)     \
  X(SQLGetConnectOption) X(SQLRowCount) X(SQLDescribeCol) X(SQLColAttributes) X(SQLNumResultCols)            \
  X(SQLGetData) X(SQLCancel) X(SQLSetPos) X(SQLProcedures) X(SQLMoreResults) X(SQLNativeSql)                 \
  X(SQLDescribeParam) X(SQLSetScrollOptions) X(SQLPrimaryKeys) X(SQLTables) X(SQLColumns)

struct Api {
  void *lib = nullptr;
#define DECL(f) decltype(&::f) f = nullptr;
  QOD_FNS(DECL)
#undef DECL
};

const Api &api(const char *path) {
  static std::vector<std::pair<std::string, std::unique_ptr<Api>>> loaded;
  for (auto &p : loaded)
    if (p.first == path) return *p.second;
  Api *a = new Api;
  loaded.emplace_back(path, std::unique_ptr<Api>(a));
  a->lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (a->lib) {
#define LOAD(f) a->f = reinterpret_cast<decltype(&::f)>(dlsym(a->lib, #f));
    QOD_FNS(LOAD)
#undef LOAD
  }
  return *a;
}

class QodDirect : public ::testing::TestWithParam<const char *> {
 protected:
  void SetUp() override {
    ASSERT_FALSE(home().dir.empty()) << home().why;
    a_ = &api(GetParam());
    ASSERT_NE(a_->lib, nullptr) << dlerror();
    ASSERT_EQ(a_->SQLAllocEnv(&env_), SQL_SUCCESS);
    ASSERT_EQ(a_->SQLAllocConnect(env_, &dbc_), SQL_SUCCESS);
  }
  void TearDown() override {
    if (stmt_) a_->SQLFreeStmt(stmt_, SQL_DROP);
    a_->SQLDisconnect(dbc_);
    a_->SQLFreeConnect(dbc_);
    a_->SQLFreeEnv(env_);
  }
  bool kel() const { return std::strstr(GetParam(), "kel") != nullptr; }
  void connect(const char *dsn = "custdb") {
    const SQLRETURN rc =
        a_->SQLConnect(dbc_, (SQLCHAR *)dsn, SQL_NTS, (SQLCHAR *)"bob", SQL_NTS, (SQLCHAR *)"x", SQL_NTS);
    ASSERT_EQ(rc, SQL_SUCCESS) << diag().text;
    ASSERT_EQ(a_->SQLAllocStmt(dbc_, &stmt_), SQL_SUCCESS);
  }
  Diag diag() { return diag_with(a_->SQLError, env_, dbc_, stmt_); }
  SQLRETURN exec(const char *sql) { return a_->SQLExecDirect(stmt_, (SQLCHAR *)sql, SQL_NTS); }
  SQLRETURN exec(const std::string &sql) { return exec(sql.c_str()); }
  const Api *a_ = nullptr;
  SQLHENV env_ = nullptr;
  SQLHDBC dbc_ = nullptr;
  SQLHSTMT stmt_ = nullptr;
};

TEST_P(QodDirect, HandlesAndDiagnostics) {
  // A null handle or one without the tag.
  long junk[16] = {};
  EXPECT_EQ(a_->SQLFreeStmt(nullptr, SQL_CLOSE), SQL_INVALID_HANDLE);
  EXPECT_EQ(a_->SQLFreeStmt(reinterpret_cast<SQLHSTMT>(junk), SQL_CLOSE), SQL_INVALID_HANDLE);
  EXPECT_EQ(a_->SQLAllocStmt(dbc_, &stmt_), SQL_INVALID_HANDLE);  // not connected
  EXPECT_EQ(a_->SQLFreeStmt(reinterpret_cast<SQLHSTMT>(dbc_), SQL_CLOSE), SQL_INVALID_HANDLE);
  // Before a connect only the ODBC version is answered.
  char buf[64] = {};
  SQLSMALLINT len = 0;
  ASSERT_EQ(a_->SQLGetInfo(dbc_, SQL_DRIVER_ODBC_VER, buf, sizeof buf, &len), SQL_SUCCESS);
  EXPECT_STREQ(buf, "02.50");
  EXPECT_EQ(a_->SQLGetInfo(dbc_, SQL_DBMS_NAME, buf, sizeof buf, &len), SQL_ERROR);
  EXPECT_EQ(diag().state, "08003");
  // A driver-side error: its prefix and native error -1, read once.
  EXPECT_EQ(a_->SQLBrowseConnect(dbc_, (SQLCHAR *)"DSN=x", SQL_NTS, nullptr, 0, nullptr), SQL_ERROR);
  ASSERT_EQ(a_->SQLGetInfo(dbc_, SQL_DRIVER_ODBC_VER, buf, sizeof buf, &len), SQL_SUCCESS);
  Diag d = diag();
  EXPECT_EQ(d.rc, SQL_SUCCESS);
  EXPECT_EQ(d.state, "S1C00");
  EXPECT_EQ(d.text, "[QOD][ODBC Driver]NOTCAP: Driver not capable");
  EXPECT_EQ(d.native, -1);
  d = diag();
  EXPECT_EQ(d.rc, SQL_NO_DATA_FOUND);
  EXPECT_EQ(d.state, "00000");
  EXPECT_EQ(d.text, "");
  // A short text buffer.
  a_->SQLBrowseConnect(dbc_, (SQLCHAR *)"DSN=x", SQL_NTS, nullptr, 0, nullptr);
  SQLCHAR st[6], small[10];
  SQLINTEGER native = 0;
  EXPECT_EQ(a_->SQLError(env_, dbc_, nullptr, st, &native, small, sizeof small, &len), SQL_SUCCESS_WITH_INFO);
  EXPECT_STREQ(reinterpret_cast<char *>(small), "[QOD][ODB");
  EXPECT_EQ(len, static_cast<SQLSMALLINT>(std::strlen("[QOD][ODBC Driver]NOTCAP: Driver not capable")));
  // SQLGetFunctions.
  SQLUSMALLINT flags[100];
  ASSERT_EQ(a_->SQLGetFunctions(dbc_, 0, flags), SQL_SUCCESS);
  const struct {
    int fn, flag;
  } kFns[] = {{1, 1}, {23, 1}, {24, 0}, {40, 1}, {56, 0}, {57, 1}, {60, 0}, {65, 1}, {68, 0}, {69, 1}, {70, 0},
              {72, 1}};
  for (const auto &f : kFns) EXPECT_EQ(flags[f.fn], f.flag) << f.fn;
  SQLUSMALLINT one = 9;
  EXPECT_EQ(a_->SQLGetFunctions(dbc_, 73, &one), SQL_ERROR);
  EXPECT_EQ(diag().state, "S1095");
  // Connect arguments over 63 characters.
  const std::string longname(64, 'a');
  EXPECT_EQ(a_->SQLConnect(dbc_, (SQLCHAR *)longname.c_str(), SQL_NTS, (SQLCHAR *)"bob", SQL_NTS, (SQLCHAR *)"x", SQL_NTS),
            SQL_ERROR);
  EXPECT_EQ(diag().state, "S1090");
}

TEST_P(QodDirect, InfoAndOptions) {
  connect();
  char buf[10];
  SQLSMALLINT len = 0;
  EXPECT_EQ(a_->SQLGetInfo(dbc_, SQL_KEYWORDS, buf, sizeof buf, &len), SQL_SUCCESS_WITH_INFO);
  EXPECT_STREQ(buf, "ADD,ALL,A");
  EXPECT_GT(len, 100);
  EXPECT_EQ(diag().state, "01004");
  SQLUINTEGER v = 0;
  ASSERT_EQ(a_->SQLGetInfo(dbc_, SQL_MAX_INDEX_SIZE, &v, sizeof v, nullptr), SQL_SUCCESS);
  EXPECT_EQ(v, kel() ? 256u : 0u);
  ASSERT_EQ(a_->SQLGetInfo(dbc_, 65003, &v, sizeof v, nullptr), SQL_SUCCESS);
  EXPECT_EQ(v, 119u);
  EXPECT_EQ(a_->SQLGetInfo(dbc_, SQL_ODBC_VER, buf, sizeof buf, &len), SQL_ERROR);
  const Diag d = diag();
  EXPECT_EQ(d.state, "S1096");
  EXPECT_NE(d.text.find("UNINTYP: Unsupported InfoType: 10"), std::string::npos) << d.text;
  EXPECT_EQ(a_->SQLTransact(env_, dbc_, 2), SQL_ERROR);
  EXPECT_EQ(diag().state, "S1012");
  EXPECT_EQ(a_->SQLTransact(env_, nullptr, SQL_COMMIT), SQL_SUCCESS);
  EXPECT_EQ(a_->SQLSetConnectOption(dbc_, SQL_TXN_ISOLATION, 2), SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(diag().state, "01S02");
  EXPECT_EQ(a_->SQLSetConnectOption(dbc_, SQL_OPT_TRACE, 1), SQL_ERROR);
  EXPECT_EQ(diag().state, "S1C00");
  SQLUINTEGER mode = 9;
  ASSERT_EQ(a_->SQLGetConnectOption(dbc_, SQL_ACCESS_MODE, &mode), SQL_SUCCESS);
  EXPECT_EQ(mode, 0u);
  // Statement options.
  EXPECT_EQ(a_->SQLSetStmtOption(stmt_, SQL_MAX_LENGTH, 100), SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(diag().state, "01S02");
  SQLUINTEGER got = 0;
  ASSERT_EQ(a_->SQLGetStmtOption(stmt_, SQL_MAX_LENGTH, &got), SQL_SUCCESS);
  EXPECT_EQ(got, 240u);
  EXPECT_EQ(a_->SQLSetStmtOption(stmt_, SQL_ASYNC_ENABLE, 1), SQL_ERROR);
  EXPECT_EQ(a_->SQLFreeStmt(stmt_, 4), SQL_ERROR);
  EXPECT_EQ(diag().state, "S1092");
  EXPECT_EQ(a_->SQLMoreResults(stmt_), SQL_NO_DATA_FOUND);
  EXPECT_EQ(a_->SQLSetPos(stmt_, 1, SQL_POSITION, SQL_LOCK_NO_CHANGE), SQL_ERROR);
  EXPECT_EQ(diag().state, "IM001");
  EXPECT_EQ(a_->SQLProcedures(stmt_, nullptr, 0, nullptr, 0, nullptr, 0), SQL_ERROR);
  const Diag p = diag();
  EXPECT_NE(p.text.find("NOTIMP: 'SQLProcedures' not implemented"), std::string::npos) << p.text;
  char native[8];
  SQLINTEGER nl = 0;
  EXPECT_EQ(a_->SQLNativeSql(dbc_, (SQLCHAR *)"select 1", SQL_NTS, (SQLCHAR *)native, sizeof native, &nl),
            SQL_SUCCESS_WITH_INFO);
  EXPECT_STREQ(native, "select ");
  EXPECT_EQ(nl, 8);
}

TEST_P(QodDirect, MarkersAndCursorNames) {
  connect();
  const struct {
    const char *sql;
    int markers;
  } kCases[] = {
      {"select NAME from CUSTOMER where CUST_NO = ? or CUST_NO = :1", 2},
      {"select NAME from CUSTOMER where NAME = 'a?b' and CITY = \"c:1\"", 0},
      {"select NAME from CUSTOMER where NAME = 'it''s ?' and CUST_NO = ?", 1},
      {"select NAME from CUSTOMER where NAME LIKE 'T' AND X = T?", 0},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.sql);
    ASSERT_EQ(a_->SQLPrepare(stmt_, (SQLCHAR *)c.sql, SQL_NTS), SQL_SUCCESS);
    SQLSMALLINT n = -1;
    ASSERT_EQ(a_->SQLNumParams(stmt_, &n), SQL_SUCCESS);
    EXPECT_EQ(n, c.markers);
  }
  char name[40];
  SQLSMALLINT len = 0;
  ASSERT_EQ(a_->SQLGetCursorName(stmt_, (SQLCHAR *)name, sizeof name, &len), SQL_SUCCESS);
  EXPECT_STREQ(name, "SQL_CUR_2");
  EXPECT_EQ(a_->SQLSetCursorName(stmt_, (SQLCHAR *)std::string(31, 'C').c_str(), SQL_NTS), SQL_ERROR);
  EXPECT_EQ(diag().state, "34000");
  SQLHSTMT other = nullptr;
  ASSERT_EQ(a_->SQLAllocStmt(dbc_, &other), SQL_SUCCESS);
  ASSERT_EQ(a_->SQLSetCursorName(other, (SQLCHAR *)"MINE", SQL_NTS), SQL_SUCCESS);
  EXPECT_EQ(a_->SQLSetCursorName(stmt_, (SQLCHAR *)"MINE", SQL_NTS), SQL_ERROR);
  EXPECT_EQ(diag().state, "3C000");
  a_->SQLFreeStmt(other, SQL_DROP);
  // Executing with a marker and no binding, then with the marker unbound.
  EXPECT_EQ(exec("select NAME from CUSTOMER where CUST_NO = ?"), SQL_NEED_DATA);
  SQLINTEGER key = 100;
  ASSERT_EQ(a_->SQLBindParameter(stmt_, 2, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &key, 0, nullptr),
            SQL_ERROR);  // beyond the markers
  EXPECT_EQ(diag().state, "S1093");
  ASSERT_EQ(a_->SQLPrepare(stmt_, (SQLCHAR *)"select NAME from CUSTOMER where CUST_NO = ? or CUST_NO = ?", SQL_NTS),
            SQL_SUCCESS);
  ASSERT_EQ(a_->SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &key, 0, nullptr),
            SQL_SUCCESS);
  EXPECT_EQ(a_->SQLExecute(stmt_), SQL_ERROR);
  EXPECT_EQ(diag().state, "07001");
  EXPECT_EQ(a_->SQLBindParameter(stmt_, 1, SQL_PARAM_OUTPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &key, 0, nullptr),
            SQL_ERROR);
  EXPECT_EQ(diag().state, "S1009");
  EXPECT_EQ(a_->SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, 77, SQL_INTEGER, 0, 0, &key, 0, nullptr), SQL_ERROR);
  EXPECT_EQ(diag().state, "S1003");
}

TEST_P(QodDirect, DataAtExecution) {
  connect();
  ASSERT_EQ(a_->SQLPrepare(stmt_, (SQLCHAR *)"select CUST_NO from CUSTOMER where NAME = ?", SQL_NTS), SQL_SUCCESS);
  char token_buf[4];
  SQLLEN ind = SQL_DATA_AT_EXEC;
  ASSERT_EQ(a_->SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 20, 0, token_buf, 0, &ind),
            SQL_SUCCESS);
  EXPECT_EQ(a_->SQLExecute(stmt_), SQL_NEED_DATA);
  SQLPOINTER token = nullptr;
  ASSERT_EQ(a_->SQLParamData(stmt_, &token), SQL_NEED_DATA);
  EXPECT_EQ(token, token_buf);
  char name[] = "KING";
  ASSERT_EQ(a_->SQLPutData(stmt_, name, SQL_NTS), SQL_SUCCESS);
  std::memset(name, 'X', 4);  // the driver kept its own copy
  ASSERT_EQ(a_->SQLParamData(stmt_, &token), SQL_SUCCESS) << diag().text;
  SQLINTEGER no = 0;
  SQLLEN nind = 0;
  ASSERT_EQ(a_->SQLBindCol(stmt_, 1, SQL_C_LONG, &no, 0, &nind), SQL_SUCCESS);
  ASSERT_EQ(a_->SQLFetch(stmt_), SQL_SUCCESS) << diag().text;
  EXPECT_EQ(no, 1100);
}

TEST_P(QodDirect, ExtendedFetchRowsets) {
  connect("custdb");
  EXPECT_EQ(a_->SQLExtendedFetch(stmt_, SQL_FETCH_PRIOR, 0, nullptr, nullptr), SQL_ERROR);
  EXPECT_EQ(diag().state, "S1106");
  ASSERT_EQ(exec("select CUST_NO, NAME from CUSTOMER where CUST_NO <= 500"), SQL_SUCCESS) << diag().text;
  // Column-wise: arrays of three rows, the last rowset short.
  SQLINTEGER no[3] = {};
  SQLLEN noind[3] = {};
  char names[3][4] = {};
  SQLLEN nameind[3] = {};
  ASSERT_EQ(a_->SQLSetStmtOption(stmt_, SQL_ROWSET_SIZE, 3), SQL_SUCCESS);
  ASSERT_EQ(a_->SQLBindCol(stmt_, 1, SQL_C_LONG, no, 0, noind), SQL_SUCCESS);
  ASSERT_EQ(a_->SQLBindCol(stmt_, 2, SQL_C_CHAR, names, sizeof names[0], nameind), SQL_SUCCESS);
  SQLULEN rows = 0;
  SQLUSMALLINT status[3] = {9, 9, 9};
  ASSERT_EQ(a_->SQLExtendedFetch(stmt_, SQL_FETCH_NEXT, 0, &rows, status), SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(rows, 3u);
  EXPECT_EQ(no[0], 100);
  EXPECT_EQ(no[2], 300);
  EXPECT_STREQ(names[1], "BAK");
  EXPECT_EQ(status[0], 5);  // truncated
  ASSERT_EQ(a_->SQLExtendedFetch(stmt_, SQL_FETCH_NEXT, 0, &rows, status), SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(rows, 2u);
  EXPECT_EQ(no[1], 500);
  EXPECT_EQ(status[2], SQL_ROW_NOROW);
  // Without a status array the rowset is filled and nothing written there.
  EXPECT_EQ(a_->SQLExtendedFetch(stmt_, SQL_FETCH_NEXT, 0, &rows, nullptr), SQL_NO_DATA_FOUND);
  EXPECT_EQ(a_->SQLFetch(stmt_), SQL_ERROR);  // not to be mixed
  EXPECT_EQ(diag().state, "S1010");
  ASSERT_EQ(a_->SQLFreeStmt(stmt_, SQL_CLOSE), SQL_SUCCESS);
  ASSERT_EQ(exec("select CUST_NO, NAME from CUSTOMER where CUST_NO <= 200"), SQL_SUCCESS);
  ASSERT_EQ(a_->SQLExtendedFetch(stmt_, SQL_FETCH_NEXT, 0, &rows, nullptr), SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(rows, 2u);
  EXPECT_EQ(no[1], 200);
}

TEST_P(QodDirect, ExtendedFetchRowWise) {
  connect();
  ASSERT_EQ(exec("select CUST_NO, NAME from CUSTOMER where CUST_NO >= 2300"), SQL_SUCCESS) << diag().text;
  struct Row {
    SQLINTEGER no;
    SQLLEN noind;
    char name[16];
    SQLLEN nameind;
  } rows[4] = {};
  ASSERT_EQ(a_->SQLSetStmtOption(stmt_, SQL_BIND_TYPE, sizeof(Row)), SQL_SUCCESS);
  ASSERT_EQ(a_->SQLSetStmtOption(stmt_, SQL_ROWSET_SIZE, 4), SQL_SUCCESS);
  ASSERT_EQ(a_->SQLBindCol(stmt_, 1, SQL_C_LONG, &rows[0].no, 0, &rows[0].noind), SQL_SUCCESS);
  ASSERT_EQ(a_->SQLBindCol(stmt_, 2, SQL_C_CHAR, rows[0].name, sizeof rows[0].name, &rows[0].nameind), SQL_SUCCESS);
  SQLULEN n = 0;
  SQLUSMALLINT status[4] = {9, 9, 9, 9};
  ASSERT_EQ(a_->SQLExtendedFetch(stmt_, SQL_FETCH_NEXT, 0, &n, status), SQL_SUCCESS) << diag().text;
  EXPECT_EQ(n, 3u);
  const struct {
    int no;
    const char *name;
  } kWant[] = {{2300, "UNDERWOOD"}, {2400, "VANCE"}, {2500, "WHITE"}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i].no, kWant[i].no);
    EXPECT_EQ(std::string(rows[i].name).substr(0, std::strlen(kWant[i].name)), kWant[i].name);
    EXPECT_EQ(rows[i].noind, 4);
    EXPECT_EQ(status[i], SQL_ROW_SUCCESS);
  }
  EXPECT_EQ(status[3], SQL_ROW_NOROW);
}

TEST_P(QodDirect, SlotLimits) {
  // 1024 connections to an environment; the next one is refused.
  std::vector<SQLHDBC> more;
  SQLHDBC c = nullptr;
  while (more.size() < 1100 && a_->SQLAllocConnect(env_, &c) == SQL_SUCCESS) more.push_back(c);
  EXPECT_EQ(more.size(), 1023u);  // and the fixture's own
  EXPECT_EQ(c, nullptr);
  const Diag d = diag_with(a_->SQLError, env_, nullptr, nullptr);
  EXPECT_NE(d.text.find("MANYCONN: Too many connections"), std::string::npos) << d.text;
  for (SQLHDBC h : more) EXPECT_EQ(a_->SQLFreeConnect(h), SQL_SUCCESS);
  // An environment takes its connections with it, connected or not (the
  // sanitizer build sees anything left behind).
  SQLHENV env2 = nullptr;
  SQLHDBC c2 = nullptr, c3 = nullptr;
  ASSERT_EQ(a_->SQLAllocEnv(&env2), SQL_SUCCESS);
  ASSERT_EQ(a_->SQLAllocConnect(env2, &c2), SQL_SUCCESS);
  ASSERT_EQ(a_->SQLAllocConnect(env2, &c3), SQL_SUCCESS);
  ASSERT_EQ(a_->SQLConnect(c2, (SQLCHAR *)"custdb", SQL_NTS, (SQLCHAR *)"bob", SQL_NTS, (SQLCHAR *)"x", SQL_NTS),
            SQL_SUCCESS);
  EXPECT_EQ(a_->SQLFreeEnv(env2), SQL_SUCCESS);
  // Four logical cursors: statements in slots 2 and 3 only.
  setenv("ZELTRA_HOME", (home().dir + "/small").c_str(), 1);
  connect();
  SQLHSTMT third = nullptr, fourth = nullptr;
  ASSERT_EQ(a_->SQLAllocStmt(dbc_, &third), SQL_SUCCESS);
  EXPECT_EQ(a_->SQLAllocStmt(dbc_, &fourth), SQL_ERROR);
  EXPECT_EQ(diag().state, "S1000");
  SQLUSMALLINT active = 0;
  ASSERT_EQ(a_->SQLGetInfo(dbc_, SQL_ACTIVE_STATEMENTS, &active, sizeof active, nullptr), SQL_SUCCESS);
  EXPECT_EQ(active, 4);
  ASSERT_EQ(a_->SQLGetInfo(dbc_, SQL_ACTIVE_CONNECTIONS, &active, sizeof active, nullptr), SQL_SUCCESS);
  EXPECT_EQ(active, 1024);
  // A dropped statement frees its slot.
  ASSERT_EQ(a_->SQLFreeStmt(third, SQL_DROP), SQL_SUCCESS);
  ASSERT_EQ(a_->SQLAllocStmt(dbc_, &third), SQL_SUCCESS);
  a_->SQLFreeStmt(third, SQL_DROP);
}

TEST_P(QodDirect, SmallFetchBufferFetchesInBlocks) {
  setenv("ZELTRA_HOME", (home().dir + "/small").c_str(), 1);
  connect();
  setenv("ZELTRA_HOME", home().dir.c_str(), 1);
  ASSERT_EQ(exec("select CUST_NO from CUSTOMER"), SQL_SUCCESS) << diag().text;
  int n = 0;
  SQLINTEGER no = 0, last = 0;
  ASSERT_EQ(a_->SQLBindCol(stmt_, 1, SQL_C_LONG, &no, 0, nullptr), SQL_SUCCESS);
  while (a_->SQLFetch(stmt_) == SQL_SUCCESS) {
    ++n;
    EXPECT_GT(no, last);
    last = no;
  }
  EXPECT_EQ(n, 25);
  EXPECT_EQ(last, 2500);
}

TEST_P(QodDirect, DescribeColumns) {
  connect();
  ASSERT_EQ(a_->SQLPrepare(stmt_, (SQLCHAR *)"select CUST_NO, NAME, BALANCE from CUSTOMER", SQL_NTS), SQL_SUCCESS);
  SQLSMALLINT n = 0;
  ASSERT_EQ(a_->SQLNumResultCols(stmt_, &n), SQL_SUCCESS) << diag().text;
  EXPECT_EQ(n, 3);
  char name[40];
  SQLSMALLINT nl = 0, type = 0, scale = 0, nullable = 0;
  SQLULEN prec = 0;
  ASSERT_EQ(a_->SQLDescribeCol(stmt_, 2, (SQLCHAR *)name, sizeof name, &nl, &type, &prec, &scale, &nullable),
            SQL_SUCCESS);
  EXPECT_STREQ(name, "NAME");
  EXPECT_EQ(type, SQL_VARCHAR);
  EXPECT_EQ(prec, 20u);
  EXPECT_EQ(a_->SQLDescribeCol(stmt_, 4, (SQLCHAR *)name, sizeof name, &nl, &type, &prec, &scale, &nullable),
            SQL_ERROR);
  EXPECT_EQ(diag().state, "S1002");
  char tn[40];
  SQLSMALLINT tl = 0;
  ASSERT_EQ(a_->SQLColAttributes(stmt_, 1, SQL_COLUMN_TYPE_NAME, tn, sizeof tn, &tl, nullptr), SQL_SUCCESS);
  EXPECT_STREQ(tn, "INTEGER");
  SQLLEN num = 0;
  ASSERT_EQ(a_->SQLColAttributes(stmt_, 0, SQL_COLUMN_COUNT, nullptr, 0, nullptr, &num), SQL_SUCCESS);
  EXPECT_EQ(num, 3);
  EXPECT_EQ(a_->SQLColAttributes(stmt_, 1, 999, nullptr, 0, nullptr, &num), SQL_ERROR);
  EXPECT_EQ(diag().state, "S1091");
  // Not prepared: a function sequence error.
  SQLHSTMT fresh = nullptr;
  ASSERT_EQ(a_->SQLAllocStmt(dbc_, &fresh), SQL_SUCCESS);
  EXPECT_EQ(a_->SQLNumResultCols(fresh, &n), SQL_ERROR);
  EXPECT_EQ(diag().state, "S1010");
  char buf[4];
  EXPECT_EQ(a_->SQLGetData(fresh, 1, SQL_C_CHAR, buf, sizeof buf, nullptr), SQL_ERROR);
  EXPECT_EQ(diag().state, "24000");
  a_->SQLFreeStmt(fresh, SQL_DROP);
}

TEST_P(QodDirect, DriverConnectStrings) {
  const struct {
    const char *in;
    SQLUSMALLINT completion;
    SQLRETURN rc;
    const char *state;
  } kCases[] = {
      {"DSN=custdb;UID=bob", SQL_DRIVER_NOPROMPT, SQL_SUCCESS, ""},
      {"DSN=custdb;UID=bob", SQL_DRIVER_COMPLETE, SQL_ERROR, "S1C00"},
      {"DSN=custdb;UIDX=bob;PWD=x", SQL_DRIVER_COMPLETE, SQL_SUCCESS, ""},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.in);
    char out[64] = {};
    SQLSMALLINT outlen = 0;
    EXPECT_EQ(a_->SQLDriverConnect(dbc_, nullptr, (SQLCHAR *)c.in, SQL_NTS, (SQLCHAR *)out, sizeof out, &outlen,
                                   c.completion), c.rc) << diag().text;
    if (c.rc == SQL_SUCCESS) {
      EXPECT_EQ(std::string(out).substr(0, 18), "DSN=custdb;UID=bob");
      a_->SQLDisconnect(dbc_);
    } else {
      EXPECT_EQ(diag().state, c.state);
    }
  }
  char small[8];
  SQLSMALLINT outlen = 0;
  EXPECT_EQ(a_->SQLDriverConnect(dbc_, nullptr, (SQLCHAR *)"DSN=custdb;UID=bob;PWD=x", SQL_NTS, (SQLCHAR *)small,
                                 sizeof small, &outlen, SQL_DRIVER_NOPROMPT), SQL_SUCCESS_WITH_INFO);
  EXPECT_STREQ(small, "DSN=cus");
  EXPECT_EQ(outlen, 24);
  EXPECT_EQ(diag().state, "01004");
}

// The call log shows what each build sends: COMMAND 17 at connect and no
// COMMIT after statements in the indexed-file build.
TEST_P(QodDirect, CallLogOfUpdateWithAutocommit) {
  const std::string log = log_base("calls", kel());
  setenv("ZELTRA_API_LOGFILE", log.c_str(), 1);
  setenv("ZELTRA_API_LOGOPTS", "brief+multi", 1);
  connect();
  unsetenv("ZELTRA_API_LOGFILE");
  unsetenv("ZELTRA_API_LOGOPTS");
  ASSERT_EQ(exec("update CUSTOMER set CITY = 'OSLO' where CUST_NO = 800"), SQL_SUCCESS) << diag().text;
  SQLLEN count = 0;
  ASSERT_EQ(a_->SQLRowCount(stmt_, &count), SQL_SUCCESS);
  EXPECT_EQ(count, 1);
  a_->SQLFreeStmt(stmt_, SQL_DROP);
  stmt_ = nullptr;
  a_->SQLDisconnect(dbc_);
  const std::string text = read_log(log);
  const size_t upd = text.find("update CUSTOMER set CITY");
  ASSERT_NE(upd, std::string::npos) << text;
  const size_t commit = text.find("\nCOMMIT ", upd);
  const size_t release = text.find("\nRELEASE ", upd);
  ASSERT_NE(release, std::string::npos);
  if (kel()) {
    EXPECT_TRUE(commit == std::string::npos || commit > release) << text;
    EXPECT_NE(text.find("\nODBC/zakxdbc04\n"), std::string::npos) << text;
    EXPECT_NE(text.find("set option sortpages 10000 1000"), std::string::npos) << text;
  } else {
    EXPECT_LT(commit, release) << text;
    EXPECT_EQ(text.find("ODBC/zakxdbc04"), std::string::npos) << text;
  }
}

TEST_P(QodDirect, ParameterRowsInsertThree) {
  connect();
  exec("delete from CUSTOMER where CUST_NO >= 9001");
  ASSERT_EQ(a_->SQLPrepare(stmt_, (SQLCHAR *)"insert into CUSTOMER (CUST_NO, NAME) values (?, ?)", SQL_NTS),
            SQL_SUCCESS);
  SQLINTEGER keys[3] = {9001, 9002, 9003};
  char names[] = "ONE\0TWO\0THREE";
  ASSERT_EQ(a_->SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, keys, 0, nullptr),
            SQL_SUCCESS);
  ASSERT_EQ(a_->SQLBindParameter(stmt_, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 20, 0, names, 0, nullptr),
            SQL_SUCCESS);
  SQLULEN row = 0;
  ASSERT_EQ(a_->SQLParamOptions(stmt_, 3, &row), SQL_SUCCESS);
  ASSERT_EQ(a_->SQLExecute(stmt_), SQL_SUCCESS) << diag().text;
  EXPECT_EQ(row, 3u);
  ASSERT_EQ(exec("select NAME from CUSTOMER where CUST_NO >= 9001"), SQL_SUCCESS) << diag().text;
  std::vector<std::string> got;
  char name[32];
  SQLLEN ind = 0;
  while (a_->SQLFetch(stmt_) == SQL_SUCCESS) {
    a_->SQLGetData(stmt_, 1, SQL_C_CHAR, name, sizeof name, &ind);
    got.push_back(std::string(name).substr(0, std::string(name).find(' ')));
  }
  EXPECT_EQ(got, (std::vector<std::string>{"ONE", "TWO", "THREE"}));
  a_->SQLFreeStmt(stmt_, SQL_CLOSE);
  EXPECT_EQ(exec("delete from CUSTOMER where CUST_NO >= 9001"), SQL_SUCCESS) << diag().text;
  EXPECT_EQ(a_->SQLParamOptions(stmt_, 0, &row), SQL_ERROR);
  EXPECT_EQ(diag().state, "S1093");
}

TEST_P(QodDirect, AccessModeAndAutocommitRequests) {
  const std::string log = log_base("mode", kel());
  setenv("ZELTRA_API_LOGFILE", log.c_str(), 1);
  setenv("ZELTRA_API_LOGOPTS", "brief+multi", 1);
  connect();
  // Read only twice: one COMMIT and one COMMAND 24; back to read-write.
  ASSERT_EQ(a_->SQLSetConnectOption(dbc_, SQL_ACCESS_MODE, SQL_MODE_READ_ONLY), SQL_SUCCESS);
  ASSERT_EQ(a_->SQLSetConnectOption(dbc_, SQL_ACCESS_MODE, SQL_MODE_READ_ONLY), SQL_SUCCESS);
  SQLUINTEGER mode = 0;
  ASSERT_EQ(a_->SQLGetConnectOption(dbc_, SQL_ACCESS_MODE, &mode), SQL_SUCCESS);
  EXPECT_EQ(mode, 1u);
  ASSERT_EQ(a_->SQLSetConnectOption(dbc_, SQL_ACCESS_MODE, SQL_MODE_READ_WRITE), SQL_SUCCESS);
  ASSERT_EQ(a_->SQLSetConnectOption(dbc_, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF), SQL_SUCCESS);
  ASSERT_EQ(a_->SQLGetConnectOption(dbc_, SQL_AUTOCOMMIT, &mode), SQL_SUCCESS);
  EXPECT_EQ(mode, 0u);
  // With autocommit off no build commits after a statement.
  ASSERT_EQ(exec("update CUSTOMER set CITY = 'ROME' where CUST_NO = 900"), SQL_SUCCESS) << diag().text;
  ASSERT_EQ(a_->SQLTransact(env_, dbc_, SQL_ROLLBACK), SQL_SUCCESS);
  a_->SQLFreeStmt(stmt_, SQL_DROP);
  stmt_ = nullptr;
  a_->SQLDisconnect(dbc_);
  const std::string text = read_log(log);
  const size_t on = text.find("\nON\n");
  ASSERT_NE(on, std::string::npos) << text;
  const std::string after = text.substr(on, text.find("Summary") - on);
  auto count = [&after](const std::string &what) {
    int n = 0;
    for (size_t at = after.find(what); at != std::string::npos; at = after.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("\nCOMMIT "), 2) << after;  // read only, read-write; none after the UPDATE
  EXPECT_EQ(count("\nYES\n"), 1) << after;
  EXPECT_EQ(count("\nNO\n"), 1) << after;
  EXPECT_EQ(count("\nROLLBACK "), 1) << after;
  // Both builds send the autocommit switch at once (the generic build's
  // engine would otherwise go on committing each statement).
  EXPECT_EQ(count("\nOFF\n"), 1) << after;
}

// A table made through the driver: with autocommit off ROLLBACK undoes an
// insert in both builds; a NULL parameter given by its indicator alone (no
// value pointer) is accepted, and a NULL date reads back as NULL, which
// COUNT of the column leaves out.
TEST_P(QodDirect, RollbackNullParameterAndNullDate) {
  connect();
  const std::string table = kel() ? "QODNK" : "QODNG";
  exec("drop table " + table);
  a_->SQLFreeStmt(stmt_, SQL_CLOSE);
  ASSERT_EQ(exec("create table " + table + " (K INTEGER NOT NULL PRIMARY KEY, D DATE)"), SQL_SUCCESS)
      << diag().text;
  ASSERT_EQ(a_->SQLSetConnectOption(dbc_, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF), SQL_SUCCESS);
  ASSERT_EQ(a_->SQLPrepare(stmt_, (SQLCHAR *)("insert into " + table + " values (?, ?)").c_str(), SQL_NTS),
            SQL_SUCCESS);
  SQLINTEGER key = 1;
  SQL_DATE_STRUCT day{2020, 1, 2};
  SQLLEN dind = 0;
  ASSERT_EQ(a_->SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &key, 0, nullptr),
            SQL_SUCCESS);
  ASSERT_EQ(a_->SQLBindParameter(stmt_, 2, SQL_PARAM_INPUT, SQL_C_DATE, SQL_DATE, 0, 0, &day, 0, &dind),
            SQL_SUCCESS);
  ASSERT_EQ(a_->SQLExecute(stmt_), SQL_SUCCESS) << diag().text;
  SQLLEN null_ind = SQL_NULL_DATA;
  ASSERT_EQ(a_->SQLBindParameter(stmt_, 2, SQL_PARAM_INPUT, SQL_C_DATE, SQL_DATE, 0, 0, nullptr, 0, &null_ind),
            SQL_SUCCESS) << diag().text;
  key = 2;
  ASSERT_EQ(a_->SQLExecute(stmt_), SQL_SUCCESS) << diag().text;
  ASSERT_EQ(a_->SQLTransact(env_, dbc_, SQL_COMMIT), SQL_SUCCESS);
  key = 3;
  ASSERT_EQ(a_->SQLExecute(stmt_), SQL_SUCCESS) << diag().text;
  ASSERT_EQ(a_->SQLTransact(env_, dbc_, SQL_ROLLBACK), SQL_SUCCESS);
  // A NULL indicator that is no longer NULL with no value: refused at execution.
  null_ind = 0;
  EXPECT_EQ(a_->SQLExecute(stmt_), SQL_ERROR);
  EXPECT_EQ(diag().state, "S1009");
  a_->SQLFreeStmt(stmt_, SQL_RESET_PARAMS);
  a_->SQLFreeStmt(stmt_, SQL_CLOSE);
  ASSERT_EQ(exec("select K, D from " + table + " order by K"), SQL_SUCCESS) << diag().text;
  std::vector<std::string> rows;
  while (a_->SQLFetch(stmt_) == SQL_SUCCESS) {
    SQLINTEGER k = 0;
    SQL_DATE_STRUCT d{};
    SQLLEN ki = 0, di = 0;
    ASSERT_EQ(a_->SQLGetData(stmt_, 1, SQL_C_LONG, &k, 0, &ki), SQL_SUCCESS);
    ASSERT_TRUE(SQL_SUCCEEDED(a_->SQLGetData(stmt_, 2, SQL_C_DATE, &d, sizeof d, &di))) << diag().text;
    rows.push_back(std::to_string(k) + ":" +
                   (di == SQL_NULL_DATA ? std::string("NULL")
                                        : std::to_string(d.year) + "-" + std::to_string(d.month) + "-" +
                                              std::to_string(d.day)));
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"1:2020-1-2", "2:NULL"}));
  a_->SQLFreeStmt(stmt_, SQL_CLOSE);
  ASSERT_EQ(exec("select count(D), count(*) from " + table), SQL_SUCCESS) << diag().text;
  ASSERT_EQ(a_->SQLFetch(stmt_), SQL_SUCCESS);
  SQLINTEGER nd = -1, nall = -1;
  SQLLEN ind = 0;
  a_->SQLGetData(stmt_, 1, SQL_C_LONG, &nd, 0, &ind);
  a_->SQLGetData(stmt_, 2, SQL_C_LONG, &nall, 0, &ind);
  EXPECT_EQ(nd, 1);
  EXPECT_EQ(nall, 2);
  a_->SQLFreeStmt(stmt_, SQL_CLOSE);
  ASSERT_EQ(a_->SQLSetConnectOption(dbc_, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_ON), SQL_SUCCESS);
  EXPECT_EQ(exec("drop table " + table), SQL_SUCCESS) << diag().text;
}

// The columns of CREATE TABLE are described alike by a query's result and
// by SQLColumns: INTEGER and SMALLINT as such, DATE as a date, TIMESTAMP as
// a date and time.
TEST_P(QodDirect, CreatedColumnsDescribedAlike) {
  connect();
  const std::string table = kel() ? "QODCK" : "QODCG";
  exec("drop table " + table);
  a_->SQLFreeStmt(stmt_, SQL_CLOSE);
  ASSERT_EQ(exec("create table " + table + " (I INTEGER, S SMALLINT, D DATE, T TIMESTAMP, N DECIMAL(7,2))"),
            SQL_SUCCESS) << diag().text;
  struct Case {
    const char *column;
    SQLSMALLINT type;
  };
  const Case kCases[] = {
      {"I", SQL_INTEGER}, {"S", SQL_SMALLINT}, {"D", SQL_DATE}, {"T", SQL_TIMESTAMP}, {"N", SQL_DECIMAL},
  };
  ASSERT_EQ(exec("select I, S, D, T, N from " + table), SQL_SUCCESS) << diag().text;
  std::vector<SQLSMALLINT> described;
  std::vector<SQLULEN> precisions;
  for (SQLUSMALLINT i = 1; i <= 5; ++i) {
    SQLCHAR name[32];
    SQLSMALLINT nl = 0, type = 0, scale = 0, nullable = 0;
    SQLULEN prec = 0;
    ASSERT_EQ(a_->SQLDescribeCol(stmt_, i, name, sizeof name, &nl, &type, &prec, &scale, &nullable), SQL_SUCCESS);
    described.push_back(type);
    precisions.push_back(prec);
  }
  a_->SQLFreeStmt(stmt_, SQL_CLOSE);
  for (size_t i = 0; i < sizeof kCases / sizeof kCases[0]; ++i) {
    const Case &c = kCases[i];
    SCOPED_TRACE(c.column);
    EXPECT_EQ(described[i], c.type);
    ASSERT_EQ(a_->SQLColumns(stmt_, nullptr, 0, nullptr, 0, (SQLCHAR *)table.c_str(), SQL_NTS,
                             (SQLCHAR *)c.column, SQL_NTS), SQL_SUCCESS) << diag().text;
    ASSERT_EQ(a_->SQLFetch(stmt_), SQL_SUCCESS) << diag().text;
    SQLSMALLINT type = 0;
    SQLINTEGER prec = 0;
    SQLLEN ind = 0;
    a_->SQLGetData(stmt_, 5, SQL_C_SHORT, &type, 0, &ind);
    a_->SQLGetData(stmt_, 7, SQL_C_LONG, &prec, 0, &ind);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(static_cast<SQLULEN>(prec), precisions[i]);
    a_->SQLFreeStmt(stmt_, SQL_CLOSE);
  }
  EXPECT_EQ(exec("drop table " + table), SQL_SUCCESS) << diag().text;
}

// Executing a query again without closing it starts a new result: the
// rows of the same text (direct) or of the new parameters (prepared; the
// client reopens the cursor at the first FETCH, which carries them), not
// the end of the old result or an error.
TEST_P(QodDirect, ReexecutionWithoutCloseStartsANewResult) {
  connect();
  auto names = [this] {
    std::vector<std::string> out;
    char buf[32];
    SQLLEN ind = 0;
    SQLRETURN rc;
    while ((rc = a_->SQLFetch(stmt_)) == SQL_SUCCESS) {
      a_->SQLGetData(stmt_, 1, SQL_C_CHAR, buf, sizeof buf, &ind);
      out.push_back(std::string(buf).substr(0, 5));
    }
    EXPECT_EQ(rc, SQL_NO_DATA_FOUND) << diag().text;
    return out;
  };
  const std::vector<std::string> adams{"ADAMS"}, baker{"BAKER"};
  ASSERT_EQ(exec("select NAME from CUSTOMER where CUST_NO = 200"), SQL_SUCCESS) << diag().text;
  EXPECT_EQ(names(), baker);
  ASSERT_EQ(exec("select NAME from CUSTOMER where CUST_NO = 200"), SQL_SUCCESS) << diag().text;
  EXPECT_EQ(names(), baker);
  ASSERT_EQ(a_->SQLFreeStmt(stmt_, SQL_CLOSE), SQL_SUCCESS);
  ASSERT_EQ(a_->SQLPrepare(stmt_, (SQLCHAR *)"select NAME from CUSTOMER where CUST_NO = ?", SQL_NTS), SQL_SUCCESS);
  SQLINTEGER key = 100;
  ASSERT_EQ(a_->SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &key, 0, nullptr),
            SQL_SUCCESS);
  ASSERT_EQ(a_->SQLExecute(stmt_), SQL_SUCCESS) << diag().text;
  EXPECT_EQ(names(), adams);
  key = 200;
  ASSERT_EQ(a_->SQLExecute(stmt_), SQL_SUCCESS) << diag().text;
  EXPECT_EQ(names(), baker);
  // Part-way through the rows as well.
  key = 100;
  ASSERT_EQ(a_->SQLExecute(stmt_), SQL_SUCCESS) << diag().text;
  ASSERT_EQ(a_->SQLExecute(stmt_), SQL_SUCCESS) << diag().text;
  EXPECT_EQ(names(), adams);
  a_->SQLFreeStmt(stmt_, SQL_CLOSE);
}

// What another process does to the file at path while the connection
// lives: 0 when its rename, the rename back, its removal and its making of
// a file of that name all succeed, else the number of the step that failed.
int other_process_changes(const std::string &path) {
  pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    const std::string moved = path + ".moved";
    if (k5_rename(path.c_str(), moved.c_str()) != 1) _exit(1);
    if (k5_rename(moved.c_str(), path.c_str()) != 1) _exit(2);
    if (k5_remove(path.c_str()) != 1) _exit(3);
    if (k5_make(path.c_str(), nullptr, nullptr, "8,8,1", "1,1,4,0", nullptr) != 1) _exit(4);
    if (k5_remove(path.c_str()) != 1) _exit(5);
    _exit(0);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -2;
  return WEXITSTATUS(status);
}

// The files of the queries a connection has closed lock no other process
// out: it renames, removes and makes them as with no connection open. The
// ways a query is closed: dropped, and its statement given another text.
TEST_P(QodDirect, ClosedQueriesLeaveTheirFilesToOtherProcesses) {
  connect();
  const std::string table = kel() ? "QODFK" : "QODFG";
  exec("drop table " + table);
  a_->SQLFreeStmt(stmt_, SQL_CLOSE);
  struct Case {
    const char *name;
    bool drop;  // else the statement runs another text
  };
  const Case kCases[] = {{"statement dropped", true}, {"another text on the statement", false}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(exec("create table " + table + " (K INTEGER, N CHAR(4))"), SQL_SUCCESS) << diag().text;
    ASSERT_EQ(exec("insert into " + table + " values (1, 'ONE')"), SQL_SUCCESS) << diag().text;
    ASSERT_EQ(exec("select N from " + table), SQL_SUCCESS) << diag().text;
    EXPECT_EQ(a_->SQLFetch(stmt_), SQL_SUCCESS);
    glob_t g{};
    ASSERT_EQ(glob((home().dir + "/data/*" + table).c_str(), 0, nullptr, &g), 0);
    ASSERT_EQ(g.gl_pathc, 1u);
    const std::string path = g.gl_pathv[0];
    globfree(&g);
    a_->SQLFreeStmt(stmt_, SQL_CLOSE);
    if (c.drop) {
      ASSERT_EQ(a_->SQLFreeStmt(stmt_, SQL_DROP), SQL_SUCCESS);
      ASSERT_EQ(a_->SQLAllocStmt(dbc_, &stmt_), SQL_SUCCESS);
    } else {
      ASSERT_EQ(exec("select CUST_NO from CUSTOMER where CUST_NO = 100"), SQL_SUCCESS) << diag().text;
      a_->SQLFreeStmt(stmt_, SQL_CLOSE);
    }
    EXPECT_EQ(other_process_changes(path), 0);
    // The table's file is gone: the connection finds that, with no handle
    // of the old file left to read.
    EXPECT_EQ(exec("select N from " + table), SQL_ERROR);
    a_->SQLFreeStmt(stmt_, SQL_CLOSE);
    EXPECT_EQ(exec("drop table " + table), SQL_SUCCESS) << diag().text;
    a_->SQLFreeStmt(stmt_, SQL_CLOSE);
  }
}

// A query the application prepared and closes after each execution stays
// prepared, with its cursor and its file; another process still removes,
// renames and makes that file as with no connection open, and the query's
// next execution reads what the name holds then: the same rows, the rows
// of the file made there, or the error of a missing file.
TEST_P(QodDirect, AKeptPreparedQueryLeavesItsFileToOtherProcesses) {
  connect();
  const std::string table = kel() ? "QODKK" : "QODKG", spare = table + "S";
  auto run = [&](const std::string &sql) {
    const SQLRETURN rc = exec(sql);
    a_->SQLFreeStmt(stmt_, SQL_CLOSE);
    return rc;
  };
  auto file_of = [&](const std::string &t) {
    glob_t g{};
    std::string path;
    if (glob((home().dir + "/data/*" + t).c_str(), 0, nullptr, &g) == 0 && g.gl_pathc == 1) path = g.gl_pathv[0];
    globfree(&g);
    return path;
  };
  struct Case {
    const char *name;
    int (*action)(const std::string &path, const std::string &spare);
    const char *rows;  // of the next execution; null: an error
  };
  const Case kCases[] = {
      {"rename away and back", [](const std::string &p, const std::string &) {
         const std::string moved = p + ".moved";
         return k5_rename(p.c_str(), moved.c_str()) == 1 && k5_rename(moved.c_str(), p.c_str()) == 1 ? 0 : 1;
       }, "ONE;"},
      {"remove", [](const std::string &p, const std::string &) { return k5_remove(p.c_str()) == 1 ? 0 : 1; },
       nullptr},
      {"rename away", [](const std::string &p, const std::string &) {
         return k5_rename(p.c_str(), (p + ".moved").c_str()) == 1 ? 0 : 1;
       }, nullptr},
      {"remove, then make it again with other rows", [](const std::string &p, const std::string &o) {
         return k5_remove(p.c_str()) == 1 && k5_copy(o.c_str(), p.c_str()) == 1 ? 0 : 1;
       }, "TWO;"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    run("drop table " + table);
    run("drop table " + spare);
    for (const std::string &t : {table, spare})
      ASSERT_EQ(run("create table " + t + " (K INTEGER, N CHAR(4))"), SQL_SUCCESS) << diag().text;
    ASSERT_EQ(run("insert into " + table + " values (1, 'ONE')"), SQL_SUCCESS) << diag().text;
    ASSERT_EQ(run("insert into " + spare + " values (2, 'TWO')"), SQL_SUCCESS) << diag().text;
    const std::string path = file_of(table), other = file_of(spare);
    ASSERT_FALSE(path.empty());
    ASSERT_FALSE(other.empty());
    ASSERT_EQ(a_->SQLPrepare(stmt_, (SQLCHAR *)("select N from " + table + " where K >= ?").c_str(), SQL_NTS),
              SQL_SUCCESS);
    SQLINTEGER key = 0;
    ASSERT_EQ(a_->SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &key, 0, nullptr),
              SQL_SUCCESS);
    auto execute = [&]() -> std::string {
      if (!SQL_SUCCEEDED(a_->SQLExecute(stmt_))) return "error";
      std::string out;
      char buf[8];
      SQLLEN ind = 0;
      SQLRETURN rc;
      while ((rc = a_->SQLFetch(stmt_)) == SQL_SUCCESS) {
        a_->SQLGetData(stmt_, 1, SQL_C_CHAR, buf, sizeof buf, &ind);
        out += std::string(buf).substr(0, 3) + ";";
      }
      a_->SQLFreeStmt(stmt_, SQL_CLOSE);
      return rc == SQL_NO_DATA ? out : "error";
    };
    ASSERT_EQ(execute(), "ONE;");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(c.action(path, other));
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other process's change failed";
    EXPECT_EQ(execute(), c.rows ? c.rows : "error");
    if (!c.rows) { EXPECT_NE(diag().text.find("does not exist"), std::string::npos) << diag().text; }
    // Once more: the query stays usable either way.
    EXPECT_EQ(execute(), c.rows ? c.rows : "error");
    ASSERT_EQ(a_->SQLFreeStmt(stmt_, SQL_DROP), SQL_SUCCESS);
    ASSERT_EQ(a_->SQLAllocStmt(dbc_, &stmt_), SQL_SUCCESS);
    (void)k5_rename((path + ".moved").c_str(), path.c_str());
  }
  run("drop table " + table);
  run("drop table " + spare);
}

// A NULL in a binary INTEGER or SMALLINT column of a table made by CREATE
// TABLE reads back as NULL and meets the NULL rule, through the index on
// the column and without one; the lowest value of the field, which holds
// the NULL, is refused as a number.
TEST_P(QodDirect, NullInBinaryIntegerColumns) {
  connect();
  const std::string table = kel() ? "QODNK" : "QODNG";
  exec("drop table " + table);
  a_->SQLFreeStmt(stmt_, SQL_CLOSE);
  auto run = [&](const std::string &sql) {
    const SQLRETURN rc = exec(sql);
    a_->SQLFreeStmt(stmt_, SQL_CLOSE);
    return rc;
  };
  ASSERT_EQ(run("create table " + table + " (K INTEGER, I INTEGER, S SMALLINT)"), SQL_SUCCESS) << diag().text;
  ASSERT_EQ(run("create index " + table + "_I on " + table + " (I)"), SQL_SUCCESS) << diag().text;
  for (const char *row : {"(1, NULL, NULL)", "(2, 5, -3)", "(3, -2147483647, -32767)", "(4, 0, 0)"})
    ASSERT_EQ(run("insert into " + table + " values " + row), SQL_SUCCESS) << row << ": " << diag().text;
  EXPECT_EQ(run("insert into " + table + " values (5, -2147483648, 1)"), SQL_ERROR) << "the NULL's bytes stored";
  EXPECT_EQ(run("insert into " + table + " values (5, 1, -32768)"), SQL_ERROR) << "the NULL's bytes stored";
  struct Case {
    const char *where;
    const char *keys;
  };
  const Case kCases[] = {
      {"I is null", "1;"},          {"S is null", "1;"},         {"I is not null", "2;3;4;"},
      {"I < 1", "3;4;"},            {"I <= 5", "2;3;4;"},        {"I > -2147483647", "2;4;"},
      {"I >= -2147483647", "2;3;4;"}, {"I <> 5", "1;3;4;"},      {"I = 0", "4;"},
      {"S < 0", "2;3;"},            {"S <> 0", "1;2;3;"},        {"I = S", "1;4;"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.where);
    ASSERT_EQ(exec("select K from " + table + " where " + c.where + " order by K"), SQL_SUCCESS) << diag().text;
    std::string keys;
    SQLINTEGER k = 0;
    SQLLEN ind = 0;
    while (a_->SQLFetch(stmt_) == SQL_SUCCESS) {
      a_->SQLGetData(stmt_, 1, SQL_C_LONG, &k, 0, &ind);
      keys += std::to_string(k) + ";";
    }
    EXPECT_EQ(keys, c.keys);
    a_->SQLFreeStmt(stmt_, SQL_CLOSE);
  }
  ASSERT_EQ(exec("select I, S from " + table + " where K = 1"), SQL_SUCCESS) << diag().text;
  ASSERT_EQ(a_->SQLFetch(stmt_), SQL_SUCCESS);
  SQLINTEGER i = 7;
  SQLLEN ind = 0;
  EXPECT_EQ(a_->SQLGetData(stmt_, 1, SQL_C_LONG, &i, 0, &ind), SQL_SUCCESS);
  EXPECT_EQ(ind, SQL_NULL_DATA);
  EXPECT_EQ(a_->SQLGetData(stmt_, 2, SQL_C_LONG, &i, 0, &ind), SQL_SUCCESS);
  EXPECT_EQ(ind, SQL_NULL_DATA);
  a_->SQLFreeStmt(stmt_, SQL_CLOSE);
  EXPECT_EQ(run("drop table " + table), SQL_SUCCESS) << diag().text;
}

// The calls of one function in the summary of a client log.
int logged_calls(const std::string &text, const char *fn) {
  const size_t sum = text.find("Summary");
  if (sum == std::string::npos) return -1;
  const std::string line = std::string("\n") + fn + " ";
  const size_t at = text.find(line, sum);
  int n = -1;
  if (at != std::string::npos) std::sscanf(text.c_str() + at + line.size(), "%d", &n);
  return n;
}

// A query the application prepared and closes after each execution (as
// most applications look rows up) stays prepared at the engine: the next
// execution reopens it with its new parameters rather than parsing and
// planning it again. Another text on the same statement is a new query.
TEST_P(QodDirect, ClosedQueryStaysPreparedForItsNextExecution) {
  const std::string log = log_base("kept", kel());
  setenv("ZELTRA_API_LOGFILE", log.c_str(), 1);
  setenv("ZELTRA_API_LOGOPTS", "brief+multi", 1);
  connect();
  auto names = [this] {
    std::string out;
    char buf[32];
    SQLLEN ind = 0;
    while (a_->SQLFetch(stmt_) == SQL_SUCCESS) {
      a_->SQLGetData(stmt_, 1, SQL_C_CHAR, buf, sizeof buf, &ind);
      out += std::string(buf).substr(0, 5) + ";";
    }
    return out;
  };
  ASSERT_EQ(a_->SQLPrepare(stmt_, (SQLCHAR *)"select NAME from CUSTOMER where CUST_NO = ?", SQL_NTS), SQL_SUCCESS);
  SQLINTEGER key = 0;
  ASSERT_EQ(a_->SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &key, 0, nullptr),
            SQL_SUCCESS);
  struct Case {
    SQLINTEGER key;
    const char *rows;
  };
  const Case kCases[] = {{100, "ADAMS;"}, {200, "BAKER;"}, {999, ""}, {100, "ADAMS;"}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.key);
    key = c.key;
    ASSERT_EQ(a_->SQLExecute(stmt_), SQL_SUCCESS) << diag().text;
    EXPECT_EQ(names(), c.rows);
    ASSERT_EQ(a_->SQLFreeStmt(stmt_, SQL_CLOSE), SQL_SUCCESS) << diag().text;
  }
  // A reopening that fails (a text that is no number) leaves the next one
  // with a good value its rows.
  char bad[8] = "abc";
  SQLLEN nts = SQL_NTS;
  ASSERT_EQ(a_->SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_INTEGER, 0, 0, bad, sizeof bad, &nts),
            SQL_SUCCESS);
  const SQLRETURN failed = a_->SQLExecute(stmt_);
  if (SQL_SUCCEEDED(failed)) { EXPECT_EQ(a_->SQLFetch(stmt_), SQL_ERROR); }
  a_->SQLFreeStmt(stmt_, SQL_CLOSE);
  ASSERT_EQ(a_->SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &key, 0, nullptr),
            SQL_SUCCESS);
  key = 200;
  ASSERT_EQ(a_->SQLExecute(stmt_), SQL_SUCCESS) << diag().text;
  EXPECT_EQ(names(), "BAKER;");
  a_->SQLFreeStmt(stmt_, SQL_CLOSE);
  // Closed part-way through its rows, and another text after the close.
  ASSERT_EQ(exec("select NAME from CUSTOMER where CUST_NO = 200"), SQL_SUCCESS) << diag().text;
  EXPECT_EQ(names(), "BAKER;");
  a_->SQLFreeStmt(stmt_, SQL_DROP);
  stmt_ = nullptr;
  a_->SQLDisconnect(dbc_);
  unsetenv("ZELTRA_API_LOGFILE");
  const std::string text = read_log(log);
  EXPECT_EQ(logged_calls(text, "OPEN"), 2) << text;       // once per text
  EXPECT_EQ(logged_calls(text, "OPENFETCH"), 5) << text;  // the reopenings
}

// A kept query holds its table's file: a statement that may drop or change
// the table closes it first, and the query prepared again afterwards reads
// the new table. A column declared PRIMARY KEY gets a unique index: the
// primary key the catalog functions show and a duplicate refused.
TEST_P(QodDirect, PrimaryKeyColumnAndKeptQueriesOverDroppedTables) {
  connect();
  const std::string table = kel() ? "QODPK" : "QODPG";
  exec("drop table " + table);
  a_->SQLFreeStmt(stmt_, SQL_CLOSE);
  SQLHSTMT other = nullptr;
  ASSERT_EQ(a_->SQLAllocStmt(dbc_, &other), SQL_SUCCESS);
  auto run = [&](const std::string &sql) {
    const SQLRETURN rc = a_->SQLExecDirect(other, (SQLCHAR *)sql.c_str(), SQL_NTS);
    a_->SQLFreeStmt(other, SQL_CLOSE);
    return rc;
  };
  const std::string query = "select N from " + table + " where K = 1";
  auto lookup = [&] {
    std::string n;
    char buf[16] = {};
    SQLLEN ind = 0;
    if (exec(query) != SQL_SUCCESS) return std::string("error: ") + diag().text;
    while (a_->SQLFetch(stmt_) == SQL_SUCCESS) {
      a_->SQLGetData(stmt_, 1, SQL_C_CHAR, buf, sizeof buf, &ind);
      n += std::string(buf).substr(0, 1);
    }
    a_->SQLFreeStmt(stmt_, SQL_CLOSE);
    return n;
  };
  for (const char *value : {"A", "B"}) {
    SCOPED_TRACE(value);
    ASSERT_EQ(run("create table " + table + " (K INTEGER PRIMARY KEY, N CHAR(5))"), SQL_SUCCESS);
    ASSERT_EQ(run("insert into " + table + " values (1, '" + value + "')"), SQL_SUCCESS);
    EXPECT_EQ(run("insert into " + table + " values (1, 'X')"), SQL_ERROR) << "a second row of key 1";
    EXPECT_EQ(lookup(), value);
    EXPECT_EQ(lookup(), value);
    ASSERT_EQ(a_->SQLPrimaryKeys(other, nullptr, 0, nullptr, 0, (SQLCHAR *)table.c_str(), SQL_NTS), SQL_SUCCESS);
    char column[40] = {};
    SQLLEN ind = 0;
    ASSERT_EQ(a_->SQLFetch(other), SQL_SUCCESS) << "no primary key";
    a_->SQLGetData(other, 4, SQL_C_CHAR, column, sizeof column, &ind);
    EXPECT_EQ(std::string(column), "K");
    a_->SQLFreeStmt(other, SQL_CLOSE);
    // The kept lookup's file is closed for the drop: through this
    // connection, then through another one of the process.
    if (*value == 'A') {
      ASSERT_EQ(run("drop table " + table), SQL_SUCCESS);
    } else {
      SQLHDBC second = nullptr;
      SQLHSTMT st = nullptr;
      ASSERT_EQ(a_->SQLAllocConnect(env_, &second), SQL_SUCCESS);
      ASSERT_EQ(a_->SQLConnect(second, (SQLCHAR *)"custdb", SQL_NTS, (SQLCHAR *)"bob", SQL_NTS, (SQLCHAR *)"x",
                               SQL_NTS), SQL_SUCCESS);
      ASSERT_EQ(a_->SQLAllocStmt(second, &st), SQL_SUCCESS);
      EXPECT_EQ(a_->SQLExecDirect(st, (SQLCHAR *)("drop table " + table).c_str(), SQL_NTS), SQL_SUCCESS)
          << diag_with(a_->SQLError, env_, second, st).text;
      a_->SQLFreeStmt(st, SQL_DROP);
      a_->SQLDisconnect(second);
      a_->SQLFreeConnect(second);
    }
  }
  a_->SQLFreeStmt(other, SQL_DROP);
}

TEST_P(QodDirect, RowsTravelInBlocks) {
  const struct {
    bool small;
    int fetches;
  } kCases[] = {{false, 1}, {true, 26}};
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.small);
    const std::string log = log_base("blocks", kel());
    setenv("ZELTRA_API_LOGFILE", log.c_str(), 1);
    setenv("ZELTRA_API_LOGOPTS", "brief+multi", 1);
    // The small settings file: a fetch buffer smaller than a row, and
    // db_cursors 0 standing for 64.
    setenv("ZELTRA_HOME", (home().dir + (c.small ? "/small" : "")).c_str(), 1);
    connect();
    setenv("ZELTRA_HOME", home().dir.c_str(), 1);
    ASSERT_EQ(exec("select NAME from CUSTOMER"), SQL_SUCCESS) << diag().text;
    int n = 0;
    while (a_->SQLFetch(stmt_) == SQL_SUCCESS) ++n;
    EXPECT_EQ(n, 25);
    a_->SQLFreeStmt(stmt_, SQL_DROP);
    stmt_ = nullptr;
    a_->SQLDisconnect(dbc_);
    const std::string text = read_log(log);
    EXPECT_NE(text.find("CONFIG     cur: 64,"), std::string::npos) << text;
    const size_t sum = text.find("\nFETCH  ", text.find("Summary"));
    ASSERT_NE(sum, std::string::npos) << text;
    int fetches = 0, next = 0;
    std::sscanf(text.c_str() + sum + 1, "FETCH %d", &fetches);
    const size_t nx = text.find("\nFETCHNEXT ", sum);
    ASSERT_NE(nx, std::string::npos);
    std::sscanf(text.c_str() + nx + 1, "FETCHNEXT %d", &next);
    fetches += next;
    // 25 names (a row of at most 21 bytes) fit one FETCH of the default
    // 4096 bytes; with 20 bytes each FETCH (FETCHNEXT after the first)
    // brings one row, and a 26th finds the end.
    EXPECT_EQ(fetches, c.fetches) << text;
  }
}

TEST_P(QodDirect, DatesBinaryAndNumbers) {
  connect();
  // BIRTH is a date; ROWID a binary value, read as text in hexadecimal.
  ASSERT_EQ(exec("select BIRTH, ROWID, BALANCE from CUSTOMER where CUST_NO = 100"), SQL_SUCCESS) << diag().text;
  SQLSMALLINT type = 0, scale = 0, nullable = 0, nl = 0;
  SQLULEN prec = 0;
  char name[40];
  ASSERT_EQ(a_->SQLDescribeCol(stmt_, 1, (SQLCHAR *)name, sizeof name, &nl, &type, &prec, &scale, &nullable),
            SQL_SUCCESS);
  EXPECT_EQ(type, SQL_DATE);
  ASSERT_EQ(a_->SQLDescribeCol(stmt_, 2, (SQLCHAR *)name, sizeof name, &nl, &type, &prec, &scale, &nullable),
            SQL_SUCCESS);
  EXPECT_EQ(type, SQL_BINARY);
  ASSERT_EQ(a_->SQLDescribeCol(stmt_, 3, (SQLCHAR *)name, sizeof name, &nl, &type, &prec, &scale, &nullable),
            SQL_SUCCESS);
  EXPECT_EQ(type, SQL_DECIMAL);
  EXPECT_EQ(scale, 2);
  ASSERT_EQ(a_->SQLFetch(stmt_), SQL_SUCCESS) << diag().text;
  SQL_DATE_STRUCT d{};
  SQLLEN ind = 0;
  ASSERT_EQ(a_->SQLGetData(stmt_, 1, SQL_C_DATE, &d, sizeof d, &ind), SQL_SUCCESS) << diag().text;
  EXPECT_EQ(d.year, 1990);
  EXPECT_EQ(d.month, 2);
  EXPECT_EQ(d.day, 1);
  char hex[16];
  ASSERT_EQ(a_->SQLGetData(stmt_, 2, SQL_C_CHAR, hex, sizeof hex, &ind), SQL_SUCCESS);
  EXPECT_STREQ(hex, "303030313030");  // the key "000100"
  double bal = 0;
  ASSERT_EQ(a_->SQLGetData(stmt_, 3, SQL_C_DOUBLE, &bal, 0, &ind), SQL_SUCCESS);
  EXPECT_DOUBLE_EQ(bal, 37.25);
  a_->SQLFreeStmt(stmt_, SQL_CLOSE);
  // A date parameter and the text form of a date.
  ASSERT_EQ(a_->SQLPrepare(stmt_, (SQLCHAR *)"select CUST_NO, BIRTH from CUSTOMER where BIRTH = ?", SQL_NTS),
            SQL_SUCCESS);
  SQL_DATE_STRUCT want{1990, 3, 2};
  ASSERT_EQ(a_->SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_DATE, SQL_DATE, 0, 0, &want, 0, nullptr),
            SQL_SUCCESS);
  ASSERT_EQ(a_->SQLExecute(stmt_), SQL_SUCCESS) << diag().text;
  ASSERT_EQ(a_->SQLFetch(stmt_), SQL_SUCCESS) << diag().text;
  SQLINTEGER no = 0;
  char text[32];
  a_->SQLGetData(stmt_, 1, SQL_C_LONG, &no, 0, &ind);
  EXPECT_EQ(no, 200);
  ASSERT_EQ(a_->SQLGetData(stmt_, 2, SQL_C_CHAR, text, sizeof text, &ind), SQL_SUCCESS);
  EXPECT_STREQ(text, "1990-03-02");
  EXPECT_EQ(a_->SQLFetch(stmt_), SQL_NO_DATA_FOUND);
}

// A query FOR UPDATE opens with POPEN; a datetime default of 1 makes the
// date mask sent at connect the date alone; a text bound to SQL_BINARY
// travels as the bytes its hexadecimal digits give (either case).
TEST_P(QodDirect, ForUpdateMaskAndHexParameter) {
  const std::string log = log_base("popen", kel());
  setenv("ZELTRA_API_LOGFILE", log.c_str(), 1);
  setenv("ZELTRA_API_LOGOPTS", "brief+multi+sql", 1);
  setenv("ZELTRA_ODBC_DATETIME", "1", 1);
  connect();
  setenv("ZELTRA_ODBC_DATETIME", "11", 1);
  ASSERT_EQ(exec("select NAME from CUSTOMER where CUST_NO = 300 for update of NAME"), SQL_SUCCESS) << diag().state << diag().text;
  ASSERT_EQ(a_->SQLFetch(stmt_), SQL_SUCCESS) << diag().text;
  a_->SQLFreeStmt(stmt_, SQL_CLOSE);
  ASSERT_EQ(a_->SQLPrepare(stmt_, (SQLCHAR *)"select CUST_NO from CUSTOMER where ROWID = ?", SQL_NTS), SQL_SUCCESS);
  char hex[] = "4b494E47";  // KING
  ASSERT_EQ(a_->SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_BINARY, 6, 0, hex, 0, nullptr),
            SQL_SUCCESS);
  // The engine compares no parameter with a row identifier; what matters
  // here is the value sent, which the SQL script of the call log shows.
  ASSERT_EQ(a_->SQLExecute(stmt_), SQL_SUCCESS) << diag().text;
  a_->SQLFreeStmt(stmt_, SQL_DROP);
  stmt_ = nullptr;
  a_->SQLDisconnect(dbc_);
  const std::string text = read_log(log);
  EXPECT_NE(text.find("\nset option datetime 'YYYY-MM-DD'\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nPOPEN "), std::string::npos) << text;
  const std::string script = read_log(log, ".sql");
  EXPECT_NE(script.find("/p0 b 4B494E47"), std::string::npos) << script;
  if (kel()) {
    EXPECT_NE(text.find("\nset option datetime 3 'YYYY-MM-DD HH:MI:SS.UUUUUU'\n"), std::string::npos) << text;
  }
}

TEST_P(QodDirect, NumberDefaultFromTheEnvironment) {
  // The type defaults are process-wide: set for one connect, then put back.
  for (const char *v : {"2", "-1"}) {
    SCOPED_TRACE(v);
    setenv("ZELTRA_ODBC_NUMBER", v, 1);
    connect();
    ASSERT_EQ(a_->SQLPrepare(stmt_, (SQLCHAR *)"select BALANCE from CUSTOMER", SQL_NTS), SQL_SUCCESS);
    SQLLEN type = 0;
    ASSERT_EQ(a_->SQLColAttributes(stmt_, 1, SQL_COLUMN_TYPE, nullptr, 0, nullptr, &type), SQL_SUCCESS)
        << diag().text;
    EXPECT_EQ(type, std::strcmp(v, "2") == 0 ? SQL_NUMERIC : SQL_DECIMAL);
    a_->SQLFreeStmt(stmt_, SQL_DROP);
    stmt_ = nullptr;
    a_->SQLDisconnect(dbc_);
  }
}

TEST_P(QodDirect, ColumnNameParts) {
  connect();
  ASSERT_EQ(exec("select CUST_NO \"OWN.TAB.COL\", NAME \"TAB.COL\", CITY from CUSTOMER where CUST_NO = 100"),
            SQL_SUCCESS) << diag().text;
  const struct {
    int col, field;
    const char *want;
  } kCases[] = {
      {1, SQL_COLUMN_NAME, "COL"},        {1, SQL_COLUMN_TABLE_NAME, "TAB"}, {1, SQL_COLUMN_OWNER_NAME, "OWN"},
      {2, SQL_COLUMN_LABEL, "COL"},       {2, SQL_COLUMN_TABLE_NAME, "TAB"}, {2, SQL_COLUMN_OWNER_NAME, ""},
      {3, SQL_COLUMN_TABLE_NAME, "CUSTOMER"}, {3, SQL_COLUMN_NAME, "CITY"},      {3, SQL_COLUMN_QUALIFIER_NAME, ""},
      {3, SQL_COLUMN_TYPE_NAME, "VARCHAR"},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.col * 100 + c.field);
    char text[40] = "?";
    SQLSMALLINT len = -1;
    ASSERT_EQ(a_->SQLColAttributes(stmt_, static_cast<SQLUSMALLINT>(c.col), static_cast<SQLUSMALLINT>(c.field),
                                   text, sizeof text, &len, nullptr), SQL_SUCCESS);
    EXPECT_STREQ(text, c.want);
    EXPECT_EQ(len, static_cast<SQLSMALLINT>(std::strlen(c.want)));
  }
  char small[3];
  SQLSMALLINT len = 0;
  EXPECT_EQ(a_->SQLColAttributes(stmt_, 3, SQL_COLUMN_NAME, small, sizeof small, &len, nullptr),
            SQL_SUCCESS_WITH_INFO);
  EXPECT_STREQ(small, "CI");
  EXPECT_EQ(diag().state, "01004");
}

TEST_P(QodDirect, CancelDescribeParamAndCatalogLimits) {
  connect();
  // An idle statement: the cancel closes it.
  ASSERT_EQ(exec("select NAME from CUSTOMER"), SQL_SUCCESS);
  EXPECT_EQ(a_->SQLCancel(stmt_), SQL_SUCCESS_WITH_INFO);
  const Diag d = diag();
  EXPECT_EQ(d.state, "01S05");
  EXPECT_NE(d.text.find("CANFREE: Cancel treated as SQLFreeStmt with SQL_CLOSE"), std::string::npos) << d.text;
  // The parameters' descriptions come from the engine.
  ASSERT_EQ(a_->SQLPrepare(stmt_, (SQLCHAR *)"select NAME from CUSTOMER where CUST_NO = ?", SQL_NTS), SQL_SUCCESS);
  SQLSMALLINT type = 0, scale = 0, nullable = 0;
  SQLULEN prec = 0;
  ASSERT_EQ(a_->SQLDescribeParam(stmt_, 1, &type, &prec, &scale, &nullable), SQL_SUCCESS) << diag().text;
  EXPECT_EQ(type, SQL_INTEGER);  // the 6-digit CUST_NO it is compared with
  EXPECT_EQ(prec, 6u);
  EXPECT_EQ(scale, 0);
  EXPECT_EQ(a_->SQLDescribeParam(stmt_, 9, &type, &prec, &scale, &nullable), SQL_ERROR);
  EXPECT_EQ(diag().state, "S1093");
  // Catalog names of more than 30 characters.
  const std::string longname(31, 'T');
  EXPECT_EQ(a_->SQLPrimaryKeys(stmt_, nullptr, 0, nullptr, 0, (SQLCHAR *)longname.c_str(), SQL_NTS), SQL_ERROR);
  EXPECT_EQ(diag().state, "S1090");
}

TEST_P(QodDirect, GenericOnly) {
  // The recording driver under the number of another engine connects, and
  // the driver lets it go again.
  EXPECT_EQ(a_->SQLConnect(dbc_, (SQLCHAR *)"mux", SQL_NTS, (SQLCHAR *)"bob", SQL_NTS, (SQLCHAR *)"x", SQL_NTS),
            SQL_ERROR);
  const Diag d = diag();
  EXPECT_EQ(d.state, "S1000");
  EXPECT_NE(d.text.find("GENONLY: This version only supports OSTRIVA"), std::string::npos) << d.text;
  EXPECT_EQ(a_->SQLAllocStmt(dbc_, &stmt_), SQL_INVALID_HANDLE);  // left unconnected
}

TEST_P(QodDirect, VersionStrings) {
  const std::string lib = read_file(GetParam());
  EXPECT_NE(lib.find("@(Q)QOD 02.59.00.00"), std::string::npos);
  EXPECT_NE(lib.find(kel() ? "@(Q)QOD Target: ZakCorp (Keldra)" : "@(Q)QOD Target: OSTRIVA generic"),
            std::string::npos);
  connect();
  char buf[32];
  SQLSMALLINT len = 0;
  ASSERT_EQ(a_->SQLGetInfo(dbc_, SQL_DRIVER_VER, buf, sizeof buf, &len), SQL_SUCCESS);
  EXPECT_STREQ(buf, "02.59.00.00");
  // Both builds answer the same driver name.
  ASSERT_EQ(a_->SQLGetInfo(dbc_, SQL_DRIVER_NAME, buf, sizeof buf, &len), SQL_SUCCESS);
  EXPECT_STREQ(buf, "qod32.dll");
}

// The indexed-file build fails a connect whose COMMAND 17 is refused, with
// the connect text in brackets and the password masked; the generic build
// sends no such command.
TEST_P(QodDirect, RefusedCommand17) {
  const SQLRETURN rc = a_->SQLConnect(dbc_, (SQLCHAR *)"refuse", SQL_NTS, (SQLCHAR *)"bob", SQL_NTS,
                                      (SQLCHAR *)"secret", SQL_NTS);
  if (!kel()) {
    EXPECT_EQ(rc, SQL_SUCCESS) << diag().text;
    return;
  }
  EXPECT_EQ(rc, SQL_ERROR);
  const Diag d = diag();
  EXPECT_EQ(d.state, "S1000");
  EXPECT_NE(d.text.find("[OSTRIVA:bob/********/qodrefuse:x]QODREFUSE: refused ODBC/zakxdbc04"), std::string::npos)
      << d.text;
  EXPECT_EQ(d.text.find("secret"), std::string::npos) << d.text;
  EXPECT_EQ(a_->SQLAllocStmt(dbc_, &stmt_), SQL_INVALID_HANDLE);  // left unconnected
}

INSTANTIATE_TEST_SUITE_P(Builds, QodDirect, ::testing::Values(QOD_LIB, QODKEL_LIB),
                         [](const ::testing::TestParamInfo<const char *> &i) {
                           return std::string(std::strstr(i.param, "kel") ? "qod32kel" : "qod32");
                         });

}  // namespace
