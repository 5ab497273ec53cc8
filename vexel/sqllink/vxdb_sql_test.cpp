// The SQL link and unlink of a table against the catalog of a database
// on the stand-in: the rows written, the rights, the refusal of a second
// link, the rows removed, and an unlink that finds nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/peers/vexelsrv/standin_testlib.h"
#include "vexel/sqllink/vxsqlcat_testlib.h"
#include "vexel/sqllink/vxsqlint.h"
#include "vexel/vxatrd.h"
#include "vexel/vxdbfiel.h"
#include "vexel/vxdbrecd.h"
#include "vexel/vxdbres.h"
#include "vexel/vxdbtabl.h"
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
  explicit SqlLink(std::vector<std::string> server = {"--sql"}) : srv_(std::move(server)) {}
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
  standin_test::StandIn srv_;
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

// The import's options for a file of the test's directory.
struct ImportRun {
  std::vector<std::string> said;
  std::string file, server;
  VXSQLIMPOPTS o{};
  ImportRun(const std::string &path, const std::string &srv) : file(path), server(srv) {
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
  }
};

// The import links a data file into the SQL database, refuses a second
// link in non-interactive mode and removes the link again.
TEST_F(SqlLink, ImportLinksRefusesTheSecondLinkAndUnlinks) {
  ASSERT_EQ(_vxdbDictMarkSQLDB(db_, 2, 1), VXDBRET_OK);
  ImportRun run(dir_ + "cust.dat", srv_.name());
  std::vector<std::string> &said = run.said;
  VXSQLIMPOPTS &o = run.o;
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

// The open modes of the opens (OPNRFILX) of a file whose name ends in
// file, in the order of a stand-in's trace: 'S' shared, 'X' exclusive.
std::string open_modes(const std::string &trace, const std::string &file) {
  std::string out;
  std::istringstream in(trace);
  for (std::string line; std::getline(in, line);) {
    const size_t d = line.find(" data=");
    if (line.rfind("fn=9156 ", 0) != 0 || d == std::string::npos) continue;
    // The plain open block: its marker byte, the mode word, the name at 12.
    const std::string hex = line.substr(d + 6);
    std::string name;
    for (size_t i = 26; i + 1 < hex.size() && hex.compare(i, 2, "00") != 0; i += 2)
      name += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    if (hex.size() < 6 || name.size() < file.size() || name.compare(name.size() - file.size(), file.size(), file))
      continue;
    out += (std::stoi(hex.substr(2, 2), nullptr, 16) & 0x1) ? 'S' : 'X';
  }
  return out;
}

// The server refuses the import's shared dictionary add with 62, once or
// twice (the stand-in refuses that many shared opens inside a
// transaction). Once: the import adds the table again without the shared
// add, and it is linked. Twice (the retry's link meets the second refusal
// when it reads the catalog): the second 62 is not retried, and nothing
// is left behind.
struct SharedAddCase {
  const char *what;
  int refusals;
  VXDBRET result;
  const char *last;  // the import's last message
};
void PrintTo(const SharedAddCase &c, std::ostream *os) { *os << c.what; }
class SqlLinkSharedAddRefused : public SqlLink, public ::testing::WithParamInterface<SharedAddCase> {
 protected:
  SqlLinkSharedAddRefused() : SqlLink({"--sql", "--fault", "shared-open:62:" + std::to_string(GetParam().refusals)}) {}
};

TEST_P(SqlLinkSharedAddRefused, TheImportRetriesOnceWithoutTheSharedAdd) {
  const SharedAddCase &c = GetParam();
  ASSERT_EQ(_vxdbDictMarkSQLDB(db_, 2, 1), VXDBRET_OK);
  const size_t before = srv_.trace().size();
  ImportRun run(dir_ + "cust.dat", srv_.name());
  EXPECT_EQ(vxSQLImportTable(&run.o), c.result);
  ASSERT_FALSE(run.said.empty());
  EXPECT_EQ(run.said.back(), c.last);
  // One shared open of the file, the refused add; the retry's is exclusive.
  const std::string modes = open_modes(srv_.trace().substr(before), "/cust.dat");
  EXPECT_EQ(std::count(modes.begin(), modes.end(), 'S'), 1) << modes;
  EXPECT_NE(modes.find("SX"), std::string::npos) << modes;
  uint32_t uid = 0;
  if (c.result == VXDBRET_OK) {
    EXPECT_EQ(vxdbGetTableUID(db_, "owner1_cust", &uid), VXDBRET_OK);
    EXPECT_EQ(rows(db_, "systables", "tbl", "cust", {"owner", "tbltype"}), (std::vector<std::string>{"owner1|T"}));
    EXPECT_EQ(rows(db_, "syscolumns", "tbl", "cust", {"col"}), (std::vector<std::string>{"id", "name"}));
    EXPECT_EQ(rows(db_, "sysindexes", "tbl", "cust", {"colname"}).size(), 3u);
    DICTERROR *errs[100];
    int32_t n = -1;
    EXPECT_EQ(vxdbCheckSysTablesSQLInfo(db_, errs, &n), VXDBRET_OK);
    EXPECT_EQ(n, 0);
  } else {
    EXPECT_EQ(vxdbGetTableUID(db_, "owner1_cust", &uid), 101);
    for (const char *t : {"systables", "syscolumns", "sysindexes", "systabauth"})
      EXPECT_TRUE(rows(db_, t, "tbl", "cust", {"tbl"}).empty()) << t;
  }
}

const SharedAddCase kSharedAddCases[] = {
    {"Once", 1, VXDBRET_OK, "2:Table 'owner1_cust' successfully linked.\n"},
    {"Twice", 2, 62, "0:ERROR [62] in vxdbAddTableXtd(owner1_cust)"},
};
INSTANTIATE_TEST_SUITE_P(Refusals, SqlLinkSharedAddRefused, ::testing::ValuesIn(kSharedAddCases),
                         [](const ::testing::TestParamInfo<SharedAddCase> &i) { return std::string(i.param.what); });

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
  ImportRun run(dir_ + "kob.dat", srv_.name());
  const std::vector<std::string> &said = run.said;
  EXPECT_EQ(vxSQLImportTable(&run.o), VXDBRET_NOTSUPPORTED);
  ASSERT_FALSE(said.empty());
  EXPECT_EQ(said.back(), "0:KOB tables need to be imported using one of KOB's \"sqlize\" methods.");
  EXPECT_TRUE(rows(db_, "systables", "tbl", "kob", {"tbl"}).empty());
}

// The answers a test gives the link's questions: yes to the modes listed,
// the default otherwise; warnings and errors are noted.
std::vector<int32_t> *g_yes = nullptr;
int32_t answer(int32_t mode, const char *text, int32_t defans, void *extra) {
  if (g_yes)
    for (int32_t m : *g_yes)
      if (m == mode) return 1;
  return note(mode, text, defans, extra);
}

// The string padding of a table without a pad resource, seen in its first
// records: the warning, and what is stored when the caller agrees.
TEST_F(SqlLink, StringPaddingDetectedFromTheFirstRecords) {
  struct Case {
    const char *what;
    std::vector<std::string> names;  // the 20 bytes of each record's name
    std::string warning;
    bool stored;
    char pad, dlm;
  };
  const std::string spaces = std::string("ab") + std::string(18, ' ');
  const std::string zeroes = std::string("ab") + std::string(18, '\0');
  const std::string spacez = std::string("ab") + std::string(17, ' ') + std::string(1, '\0');
  const std::string other = std::string(20, 'x');
  const Case kCases[] = {
      {"empty", {}, "2:Unable to detect string padding strategy. Default to 'zeroes' padding.", false, 0, 0},
      {"spaces", {spaces}, "2:String padding strategy detected: 'spaces'.", true, ' ', ' '},
      {"zeroes", {zeroes}, "2:String padding strategy detected: 'zeroes with NULL terminator'.", true, 0, 0},
      {"spaces and a terminator", {other, spacez}, "2:String padding strategy detected: 'spaces with NULL terminator'.",
       true, ' ', 0},
      {"two records that tell nothing", {other, other}, "", false, 0, 0},
      {"three records that tell nothing", {other, other, other, spaces},
       "2:Unable to detect string padding strategy. Default to 'zeroes' padding.", false, 0, 0},
  };
  std::vector<int32_t> yes{VXSQLCB_CONFIRM_PUTPAD};
  g_yes = &yes;
  ASSERT_EQ(vxdbSetSqlCallBack(s_, answer), VXDBRET_OK);
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    VXHANDLE t = vxdbAllocTable(db_);
    ASSERT_EQ(vxdbOpenTable(t, "cust", VXOPEN_EXCLUSIVE), VXDBRET_OK);
    VXHANDLE pad = vxdbAllocResource(t, 1, 2, nullptr);
    if (vxdbFindResource(pad, 1, 2, 0) == VXDBRET_OK) {
      ASSERT_EQ(vxdbDeleteResource(pad), VXDBRET_OK);
    }
    vxdbFreeResource(pad);
    VXHANDLE r = vxdbAllocRecord(t);
    for (VXDBRET e = vxdbFirstRecord(r); e == VXDBRET_OK; e = vxdbFirstRecord(r)) ASSERT_EQ(vxdbDeleteRecord(r), 0);
    int32_t id = 1;
    for (const std::string &n : c.names) {
      ASSERT_EQ(vxdbClearRecord(r), VXDBRET_OK);
      ASSERT_EQ(vxdbSetFieldAsSigned(r, 0, id++), VXDBRET_OK);
      auto *buf = static_cast<char *>(vxdbGetRecordBuffer(r));
      std::memcpy(buf + vxdbGetFieldOffset(r, 1), n.data(), 20);
      ASSERT_EQ(vxdbWriteRecord(r), VXDBRET_OK);
    }
    vxdbFreeRecord(r);
    ASSERT_EQ(vxdbCloseTable(t), VXDBRET_OK);
    said_.clear();
    ASSERT_EQ(in_transaction(_vxdbSQLLinkTable), VXDBRET_OK) << (said_.empty() ? "" : said_.back());
    if (c.warning.empty()) {
      EXPECT_TRUE(said_.empty()) << said_[0];
    } else {
      ASSERT_FALSE(said_.empty());
      EXPECT_EQ(said_[0], c.warning);
    }
    ASSERT_EQ(vxdbOpenTable(t, "cust", VXOPEN_NORMAL), VXDBRET_OK);
    unsigned char res[VXDB_PADRES_SIZE];
    EXPECT_EQ(_vxdbGetPadResource(t, res, 0) == VXDBRET_OK, c.stored);
    if (c.stored) {
      char p = 1, d = 1;
      ASSERT_EQ(vxdbGetPadChar(t, &p, &d), VXDBRET_OK);
      EXPECT_EQ(p, c.pad);
      EXPECT_EQ(d, c.dlm);
    }
    ASSERT_EQ(vxdbCloseTable(t), VXDBRET_OK);
    ASSERT_EQ(vxdbFreeTable(t), VXDBRET_OK);
    ASSERT_EQ(in_transaction(_vxdbSQLUnlinkTable), VXDBRET_OK);
  }
  g_yes = nullptr;
}

// Without the caller's consent the padding is neither stored nor given
// up silently: the link stops.
TEST_F(SqlLink, AForcedPaddingChosenThroughTheChannel) {
  std::vector<int32_t> yes{VXSQLCB_FORCE_PADDING, VXSQLCB_CONFIRM_CHANGEPAD, VXSQLCB_CONFIRM_SPACEPAD,
                           VXSQLCB_CONFIRM_PUTPAD};
  g_yes = &yes;
  ASSERT_EQ(vxdbSetSqlCallBack(s_, answer), VXDBRET_OK);
  ASSERT_EQ(in_transaction(_vxdbSQLLinkTable), VXDBRET_OK);
  ASSERT_FALSE(said_.empty());
  EXPECT_EQ(said_[0], "2:Forcing update of string padding strategy.");
  VXHANDLE t = vxdbAllocTable(db_);
  ASSERT_EQ(vxdbOpenTable(t, "cust", VXOPEN_NORMAL), VXDBRET_OK);
  char p = 1, d = 1;
  ASSERT_EQ(vxdbGetPadChar(t, &p, &d), VXDBRET_OK);
  EXPECT_EQ(p, ' ');
  EXPECT_EQ(d, ' ');  // no terminator: the pad character ends a string
  ASSERT_EQ(vxdbCloseTable(t), VXDBRET_OK);
  ASSERT_EQ(vxdbFreeTable(t), VXDBRET_OK);
  ASSERT_EQ(in_transaction(_vxdbSQLUnlinkTable), VXDBRET_OK);
  // Refusing to store it and to go on without it stops the link.
  yes = {VXSQLCB_FORCE_PADDING};
  said_.clear();
  EXPECT_EQ(in_transaction(_vxdbSQLLinkTable), VXDBRET_OK);  // no choice made: nothing to store
  ASSERT_EQ(in_transaction(_vxdbSQLUnlinkTable), VXDBRET_OK);
  yes = {VXSQLCB_FORCE_PADDING, VXSQLCB_CONFIRM_CHANGEPAD};
  EXPECT_EQ(in_transaction(_vxdbSQLLinkTable), VXDBRET_NOTSUPPORTED);
  EXPECT_TRUE(rows(db_, "systables", "tbl", "cust", {"tbl"}).empty());
  g_yes = nullptr;
}

// An index entry of the file without a name gets the record API's name
// in the file only when the caller agrees, and never beyond the link in
// memory.
TEST_F(SqlLink, AnIndexWithoutANameInTheFile) {
  // The file's first index entry loses its name; the database knows the
  // file as "alias", so the record API names the index after it.
  ptrdiff_t k = 0;  // the entry's place in the file's definition
  auto stored_name = [&]() {
    VXHANDLE t = vxdbAllocTable(s_);
    EXPECT_EQ(vxdbSetTablePath(t, dir_.c_str()), VXDBRET_OK);
    EXPECT_EQ(vxdbOpenTable(t, "cust", VXOPEN_NORMAL), VXDBRET_OK);
    IFIL *ifil = nullptr;
    int32_t size = 0;
    std::string n = "?";
    if (_vxdbGETIFIL(vxdbGetDatno(t), &ifil, &size) == VXDBRET_OK) {
      n = ifil->ix[k].ridxnam ? ifil->ix[k].ridxnam : "";
      _vxdb_free(ifil);
    }
    (void)vxdbCloseTable(t);
    (void)vxdbFreeTable(t);
    return n;
  };
  {
    VXHANDLE t = vxdbAllocTable(s_);
    ASSERT_EQ(vxdbSetTablePath(t, dir_.c_str()), VXDBRET_OK);
    ASSERT_EQ(vxdbOpenTable(t, "cust", VXOPEN_EXCLUSIVE), VXDBRET_OK);
    IIDX *e = static_cast<pVXDBINDEX>(vxdbGetIndex(t, 0))->idxptr;
    ASSERT_NE(e, nullptr);
    k = e - static_cast<pVXDBTABLE>(t)->ifilptr->ix;
    char *name = e->ridxnam;
    char empty[1] = {0};
    e->ridxnam = empty;
    EXPECT_EQ(vxsql::store_ifil(vxdbGetDatno(t), static_cast<pVXDBTABLE>(t)->ifilptr), 0);
    e->ridxnam = name;
    ASSERT_EQ(vxdbCloseTable(t), VXDBRET_OK);
    ASSERT_EQ(vxdbFreeTable(t), VXDBRET_OK);
  }
  ASSERT_EQ(stored_name(), "");
  ASSERT_EQ(vxdbAddTableXtd(db_, "alias", "cust.dat", dir_.c_str()), VXDBRET_OK);
  VXHANDLE t = vxdbAllocTable(db_);
  ASSERT_EQ(vxdbOpenTable(t, "alias", VXOPEN_NORMAL), VXDBRET_OK);
  const std::string api = vxdbGetIndexName(vxdbGetIndex(t, 0));
  ASSERT_EQ(vxdbCloseTable(t), VXDBRET_OK);
  ASSERT_EQ(vxdbFreeTable(t), VXDBRET_OK);
  ASSERT_FALSE(api.empty());
  auto link = [&](VXDBRET (*f)(VXHANDLE, const char *, int32_t)) {
    if (VXDBRET r = vxdbBegin(s_)) return r;
    VXDBRET r = f(db_, "alias", 0);
    if (r) {
      (void)vxdbAbort(s_);
      return r;
    }
    return vxdbCommit(s_);
  };
  std::vector<int32_t> yes;
  g_yes = &yes;
  ASSERT_EQ(vxdbSetSqlCallBack(s_, answer), VXDBRET_OK);
  // Neither stored nor linked without it.
  said_.clear();
  EXPECT_EQ(link(_vxdbSQLLinkTable), VXDBRET_NOTSUPPORTED);
  ASSERT_FALSE(said_.empty());
  EXPECT_EQ(said_[0], "2:Cannot find name for index #1. Setting IFIL->ridxnam to '" + api + "'.");
  // Linked without storing it.
  yes = {VXSQLCB_CONFIRM_NOPUTIFIL};
  said_.clear();
  EXPECT_EQ(link(_vxdbSQLLinkTable), VXDBRET_OK) << (said_.empty() ? "" : said_.back());
  EXPECT_EQ(rows(db_, "sysindexes", "tbl", "alias", {"idxname"}).size(), 3u);
  EXPECT_EQ(stored_name(), "");
  ASSERT_EQ(link(_vxdbSQLUnlinkTable), VXDBRET_OK);
  // Stored in the file.
  yes = {VXSQLCB_CONFIRM_PUTIFIL};
  EXPECT_EQ(link(_vxdbSQLLinkTable), VXDBRET_OK) << (said_.empty() ? "" : said_.back());
  EXPECT_EQ(stored_name(), api);
  g_yes = nullptr;
}

// A file whose index name another table of the database owns: the message
// names both, and suggests clearing the file's names unless asked to.
TEST_F(SqlLink, ImportOfAFileWhoseIndexNameIsTaken) {
  ASSERT_EQ(_vxdbDictMarkSQLDB(db_, 2, 1), VXDBRET_OK);
  // The import's table "owner1_other" names the file's indexes after
  // itself; "taken" owns those names already.
  auto make = [&](const char *name, const std::vector<std::string> &indexes) {
    VXHANDLE t = vxdbAllocTable(s_);
    ASSERT_EQ(vxdbSetTablePath(t, dir_.c_str()), VXDBRET_OK);
    VXHANDLE id = vxdbAddField(t, "id", VX_INT4, 4);
    ASSERT_NE(id, nullptr);
    for (const std::string &n : indexes) {
      VXHANDLE k = vxdbAddIndex(t, n.c_str(), 0, 1, 0);
      ASSERT_NE(k, nullptr);
      ASSERT_NE(vxdbAddSegment(k, id, VXSEG_INTSEG), nullptr);
    }
    ASSERT_EQ(vxdbCreateTable(t, name, VXCREATE_NORMAL), VXDBRET_OK);
    ASSERT_EQ(vxdbFreeTable(t), VXDBRET_OK);
  };
  make("other", {"other_id"});
  std::vector<std::string> taken;
  for (int i = 0; i < 4; i++) taken.push_back("owner1_other_" + std::to_string(i));
  make("taken", taken);
  ASSERT_EQ(vxdbAddTable(db_, "taken", dir_.c_str()), VXDBRET_OK);
  struct Case {
    int32_t ignnam;
    const char *tail;
  };
  for (const Case &c : {Case{0, " Try with option '-g'."}, Case{1, ""}}) {
    SCOPED_TRACE(c.ignnam);
    ImportRun run(dir_ + "other.dat", srv_.name());
    run.o.ignnam = c.ignnam;
    EXPECT_EQ(vxSQLImportTable(&run.o), VXDBRET_INDEXEXIST);
    ASSERT_FALSE(run.said.empty());
    const std::string &m = run.said.back();
    EXPECT_EQ(m.rfind("0:Index 'owner1_other_", 0), 0u) << m;
    EXPECT_NE(m.find("' already exists in table 'taken'." + std::string(c.tail)), std::string::npos) << m;
    EXPECT_EQ(m.substr(m.size() - std::strlen(c.tail)), c.tail);
  }
  EXPECT_TRUE(rows(db_, "systables", "tbl", "other", {"owner"}).empty());
  // With ignnam the file's own index names were cleared (before the
  // import's transaction, so they stay cleared), the hidden ones kept.
  VXHANDLE o = vxdbAllocTable(s_);
  ASSERT_EQ(vxdbSetTablePath(o, dir_.c_str()), VXDBRET_OK);
  ASSERT_EQ(vxdbOpenTable(o, "other", VXOPEN_NORMAL), VXDBRET_OK);
  IFIL *ifil = nullptr;
  int32_t size = 0;
  ASSERT_EQ(_vxdbGETIFIL(vxdbGetDatno(o), &ifil, &size), VXDBRET_OK);
  std::vector<std::string> names;
  for (int32_t i = 0; i < ifil->dnumidx; i++) names.push_back(ifil->ix[i].ridxnam ? ifil->ix[i].ridxnam : "");
  _vxdb_free(ifil);
  EXPECT_EQ(std::count(names.begin(), names.end(), "other_id"), 0);
  EXPECT_EQ(std::count(names.begin(), names.end(), ""), 1);
  ASSERT_EQ(vxdbCloseTable(o), VXDBRET_OK);
  ASSERT_EQ(vxdbFreeTable(o), VXDBRET_OK);
}

// With a plain callback the import answers what its options say and asks
// the callback the rest; a file named without a directory is found in the
// database's.
TEST_F(SqlLink, ImportWithAPlainCallback) {
  ASSERT_EQ(_vxdbDictMarkSQLDB(db_, 2, 1), VXDBRET_OK);
  static std::vector<int32_t> asked;
  asked.clear();
  ImportRun run("cust.dat", srv_.name());  // in the database's directory
  run.o.grntpb = 1;
  run.o.clbkfn = [](int32_t mode, const char *, int32_t defans, void *) {
    asked.push_back(mode);
    return mode == VXSQLCB_GRANT_PUBLIC ? 0 : defans;  // never asked: the option answers
  };
  ASSERT_EQ(vxSQLImportTable(&run.o), VXDBRET_OK) << (run.said.empty() ? "" : run.said.back());
  EXPECT_EQ(rows(db_, "systabauth", "tbl", "cust", {"grantee", "ins"}),
            (std::vector<std::string>{"owner1|g", "public|y"}));
  EXPECT_TRUE(std::find(asked.begin(), asked.end(), VXSQLCB_GRANT_PUBLIC) == asked.end());
  EXPECT_TRUE(std::find(asked.begin(), asked.end(), VXSQLCB_CONFIRM_PUTPAD) == asked.end() ||
              std::find(asked.begin(), asked.end(), VXSQLCB_RETURN_TBLORIGIN) != asked.end());
  EXPECT_TRUE(std::find(asked.begin(), asked.end(), VXSQLCB_RETURN_TBLORIGIN) != asked.end());
}

// The structure dump of the tables in the database's dictionary
// superfile, compared with itself as the reference of version 1.
TEST_F(SqlLink, StructureDumpOfTheDictionarysTables) {
  auto *d = static_cast<pVXDBDATABASE>(db_);
  ASSERT_TRUE(d->pDict && d->pDict->hSuper);
  for (const char *name : {"sysb", "sysa"}) {
    VXHANDLE t = vxdbAllocTable(s_);
    ASSERT_EQ(vxdbSetTablePath(t, dir_.c_str()), VXDBRET_OK);
    ASSERT_EQ(vxdbSetTableSuperFile(t, d->pDict->hSuper), VXDBRET_OK);
    ASSERT_NE(vxdbAddField(t, "tbl", VX_FSTRING, 33), nullptr);
    ASSERT_EQ(vxdbCreateTable(t, name, VXCREATE_NORMAL), VXDBRET_OK);
    ASSERT_EQ(vxdbFreeTable(t), VXDBRET_OK);
  }
  char file[VXDBDUMP_NAMESIZE] = {0};
  ASSERT_EQ(vxdbDumpSysTablesSQLStruct(db_, file), VXDBRET_OK);
  const std::string name = file;
  EXPECT_NE(name.find("/STRUCT_DUMP/sqldict_fdd_"), std::string::npos) << name;
  std::ifstream in(name);
  std::stringstream text;
  text << in.rdbuf();
  const std::string dump = text.str();
  const size_t a = dump.find("   Table status => name: sysa,"), b = dump.find("   Table status => name: sysb,");
  ASSERT_NE(a, std::string::npos) << dump;
  ASSERT_NE(b, std::string::npos);
  EXPECT_LT(a, b);  // sorted by name
  EXPECT_EQ(dump.find("vxdbdict,"), std::string::npos);
  // As its own reference it matches version 1; without a table there it
  // has one table too many.
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(srv_.dir().c_str()), 0);
  ASSERT_EQ(mkdir("stversion", 0777), 0);
  {
    std::ofstream ref("stversion/sqldict_fdd_v1.dmp");
    ref << dump;
  }
  VXSQL_VERSION v = VXSQL_NOTMATCH;
  EXPECT_EQ(vxdbCheckSysTablesSQLStructVersion(file, &v, nullptr, nullptr), VXDBRET_OK);
  EXPECT_EQ(v, VXSQL_VER1);
  {
    std::ofstream ref("stversion/sqldict_fdd_v1.dmp");
    ref << dump.substr(0, b);
  }
  DICTERROR *errs[100];
  int32_t n = -1;
  v = VXSQL_VER1;
  EXPECT_EQ(vxdbCheckSysTablesSQLStructVersion(file, &v, errs, &n), VXDBRET_DIFFERENT);
  ASSERT_EQ(n, 1);
  EXPECT_STREQ(errs[0]->errormsg, "Unexpected table - [sysb]");
  free(errs[0]->tblnam), free(errs[0]->idxnam), free(errs[0]->fldnam), free(errs[0]->errormsg), free(errs[0]);
  ASSERT_EQ(chdir(cwd), 0);
}

// A full-text index: a sysindexes row per field, method "F", with the
// index's UID.
TEST_F(SqlLink, FullTextIndexRows) {
  VXHANDLE t = vxdbAllocTable(s_);
  ASSERT_EQ(vxdbSetTablePath(t, dir_.c_str()), VXDBRET_OK);
  VXHANDLE id = vxdbAddField(t, "id", VX_INT4, 4);
  VXHANDLE title = vxdbAddField(t, "Title", VX_STRING, 40), body = vxdbAddField(t, "body", VX_STRING, 200);
  ASSERT_TRUE(id && title && body);
  VXHANDLE k = vxdbAddIndex(t, "doc_id", 0, 0, 0);
  ASSERT_NE(vxdbAddSegment(k, id, VXSEG_INTSEG), nullptr);
  VXHANDLE fti = vxdbAddFTI(t, "doc_Words");
  ASSERT_NE(fti, nullptr);
  ASSERT_EQ(vxdbAddFTIField(fti, body, 1), VXDBRET_OK);
  ASSERT_EQ(vxdbCreateTable(t, "doc", VXCREATE_NORMAL), VXDBRET_OK);
  ASSERT_EQ(vxdbFreeTable(t), VXDBRET_OK);
  ASSERT_EQ(vxdbAddTable(db_, "doc", dir_.c_str()), VXDBRET_OK);
  ASSERT_EQ(vxdbBegin(s_), VXDBRET_OK);
  ASSERT_EQ(_vxdbSQLLinkTable(db_, "doc", 0), VXDBRET_OK) << (said_.empty() ? "" : said_.back());
  ASSERT_EQ(vxdbCommit(s_), VXDBRET_OK);
  EXPECT_EQ(rows(db_, "sysindexes", "tbl", "doc", {"idxname", "colname", "idxtype", "idxorder", "idxmethod", "idxseq"}),
            (std::vector<std::string>{"doc_id|id|U|A|B|0", "doc_words|body|D|A|F|0"}));
  uint32_t uid = 0;
  ASSERT_EQ(vxdbGetIndexUID(db_, "doc_Words", &uid), VXDBRET_OK);
  EXPECT_EQ(rows(db_, "sysindexes", "idxname", "doc_words", {"id"}),
            (std::vector<std::string>{std::to_string(uid)}));
  ASSERT_EQ(vxdbBegin(s_), VXDBRET_OK);
  ASSERT_EQ(_vxdbSQLUnlinkTable(db_, "doc", 0), VXDBRET_OK);
  ASSERT_EQ(vxdbCommit(s_), VXDBRET_OK);
  EXPECT_TRUE(rows(db_, "sysindexes", "tbl", "doc", {"idxname"}).empty());
  // The script's statement of it.
  const std::string script = dir_ + "doc.sql";
  ASSERT_EQ(_vxdbSQLBuildSchema(script.c_str(), s_, "owner1", "doc", dir_.c_str()), VXDBRET_OK);
  std::ifstream in(script);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("\nCREATE FULLTEXT INDEX owner1.doc_words ON owner1.doc (\n\tbody\n);\n\n"),
            std::string::npos)
      << text.str();
}

}  // namespace
