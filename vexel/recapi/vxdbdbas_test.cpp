// Databases against our server: databases made, connected and listed in
// the session dictionary, tables entered from files, listed, found,
// opened by name and uid, dropped and deleted, the mark filter,
// reservations, virtual-table entries, the SQL flag, the close of every
// table of a database, and two processes entering tables at once.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/peers/vexelsrv/standin_testlib.h"
#include "vexel/recapi/vxdbhndl.h"
#include "vexel/vxatrd.h"
#include "vexel/vxdbdbas.h"
#include "vexel/vxdbfiel.h"
#include "vexel/vxdbindx.h"
#include "vexel/vxdbsess.h"
#include "vexel/vxdbtabl.h"

namespace {

using standin_test::StandIn;

class VxdbDatabase : public ::testing::Test {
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
  }
  void TearDown() override {
    if (db_) {
      EXPECT_EQ(vxdbFreeDatabase(db_), VXDBRET_OK);
    }
    if (s_) {
      EXPECT_EQ(vxdbFreeSession(s_), VXDBRET_OK);
    }
    vxThrdTerm();
  }
  bool exists(const std::string &name) const {
    struct stat st;
    return stat((srv_.dir() + "/" + name).c_str(), &st) == 0;
  }
  // A database "sales" made in the test's directory and connected.
  void connect_sales() {
    char name[] = "sales";
    ASSERT_EQ(vxdbCreateDatabase(s_, name, dir_.c_str()), VXDBRET_OK);
    ASSERT_EQ(vxdbConnect(db_, "sales"), VXDBRET_OK);
  }
  // A table file "name" in the test's directory: one field, one index.
  void make_file(const char *name) {
    VXHANDLE t = vxdbAllocTable(s_);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(vxdbSetTablePath(t, srv_.dir().c_str()), VXDBRET_OK);
    VXHANDLE f = vxdbAddField(t, "qty", VX_INT4, 4);
    VXHANDLE ix = vxdbAddIndex(t, (std::string(name) + "_byqty").c_str(), 0, 1, 0);
    ASSERT_TRUE(f && ix);
    ASSERT_NE(vxdbAddSegment(ix, f, VXSEG_INTSEG), nullptr);
    ASSERT_EQ(vxdbCreateTable(t, name, VXCREATE_NORMAL), VXDBRET_OK);
    EXPECT_EQ(vxdbFreeTable(t), VXDBRET_OK);
  }
  std::vector<std::string> tables() {
    std::vector<std::string> names;
    char name[130];
    for (VXDBRET r = vxdbFirstTable(db_, name, sizeof name, nullptr, 0); r == VXDBRET_OK;
         r = vxdbNextTable(db_, name, sizeof name, nullptr, 0))
      names.push_back(name);
    return names;
  }
  pVXDBDATABASE block() const { return static_cast<pVXDBDATABASE>(db_); }
  StandIn srv_;
  VXHANDLE s_ = nullptr, db_ = nullptr;
  std::string dir_;
};

TEST_F(VxdbDatabase, CreateConnectDisconnect) {
  char name[] = "sales.db";
  ASSERT_EQ(vxdbCreateDatabase(s_, name, dir_.c_str()), VXDBRET_OK);
  // The caller's text is cut at its first "."; the dictionary is made for
  // "sales" in the directory given, its trailing separator dropped.
  EXPECT_STREQ(name, "sales");
  EXPECT_TRUE(exists("sales.pdd"));
  uint32_t uid = 0;
  ASSERT_EQ(vxdbGetDatabaseUID(s_, "sales", &uid), VXDBRET_OK);
  EXPECT_GE(uid, 998u);
  char path[400];
  ASSERT_EQ(vxdbFindDatabase(s_, "sales", path, sizeof path), VXDBRET_OK);
  EXPECT_EQ(std::string(path), srv_.dir() + "/sales.pdd");
  EXPECT_EQ(vxdbFindDatabase(s_, "sales", path, 5), VXDBRET_ARGSMALL);
  // Connect looks the name up as given.
  EXPECT_EQ(vxdbConnect(db_, "sales.db"), 101);
  EXPECT_FALSE(vxdbIsActiveDatabase(db_));
  EXPECT_EQ(vxdbGetDatabaseName(db_), nullptr);
  ASSERT_EQ(vxdbConnect(db_, "sales"), VXDBRET_OK);
  EXPECT_TRUE(vxdbIsActiveDatabase(db_));
  EXPECT_STREQ(vxdbGetDatabaseName(db_), "sales");
  EXPECT_EQ(std::string(vxdbGetDatabasePath(db_)), srv_.dir());
  uint32_t active = 0;
  EXPECT_EQ(vxdbGetActiveDatabaseUID(db_, &active), VXDBRET_OK);
  EXPECT_EQ(active, uid);
  int32_t scan = -1;
  EXPECT_EQ(vxdbGetFirstActiveDatabase(s_, &scan), db_);
  EXPECT_EQ(vxdbGetNextActiveDatabase(s_, &scan), nullptr);
  EXPECT_EQ(vxdbFindActiveDatabase(s_, "SALES"), db_);
  EXPECT_EQ(vxdbFindActiveDatabaseByUID(s_, uid), db_);
  EXPECT_FALSE(vxdbIsSQLDatabase(db_));
  EXPECT_EQ(vxdbConnect(db_, "sales"), VXDBRET_ISACTIVE);
  EXPECT_EQ(vxdbGetTableCount(db_), 0);
  ASSERT_EQ(vxdbDisconnect(db_), VXDBRET_OK);
  EXPECT_EQ(vxdbGetDatabaseName(db_), nullptr);
  EXPECT_FALSE(vxdbIsActiveDatabase(db_));
  EXPECT_EQ(vxdbDisconnect(db_), VXDBRET_NOTACTIVE);
  EXPECT_EQ(vxdbGetFirstActiveDatabase(s_, &scan), nullptr);
}

TEST_F(VxdbDatabase, NamesAndEntries) {
  struct Case {
    std::string name;
    VXDBRET want;
  };
  // Names below 128 characters are taken; the name index compares
  // upper-cased, so another case of a name is the same database.
  const Case kCases[] = {
      {std::string(127, 'a'), VXDBRET_OK},
      {std::string(128, 'b'), VXDBRET_TOOBIG},
      {"sales", VXDBRET_OK},
      {"SALES", VXDBRET_DATABASEEXIST},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name.size() > 20 ? std::to_string(c.name.size()) + " characters" : c.name);
    std::vector<char> name(c.name.begin(), c.name.end());
    name.push_back(0);
    EXPECT_EQ(vxdbCreateDatabase(s_, name.data(), dir_.c_str()), c.want);
  }
  EXPECT_EQ(vxdbCreateDatabase(s_, nullptr, dir_.c_str()), VXDBRET_NULARG);
  EXPECT_EQ(vxdbCreateDatabase(s_, const_cast<char *>("x"), std::string(255, 'p').c_str()), VXDBRET_TOOBIG);
  EXPECT_EQ(vxdbGetDatabaseCount(s_), 2);
  char name[130], path[400];
  std::vector<std::string> listed;
  for (VXDBRET r = vxdbFirstDatabase(s_, name, sizeof name, path, sizeof path); r == VXDBRET_OK;
       r = vxdbNextDatabase(s_, name, sizeof name, path, sizeof path))
    listed.push_back(name);
  EXPECT_EQ(listed, (std::vector<std::string>{std::string(127, 'a'), "sales"}));
  EXPECT_EQ(vxdbFirstDatabase(s_, nullptr, 0, nullptr, 0), VXDBRET_NULARG);
  // Dropping keeps the files; adding them back finds them again.
  char drop[] = "sales.x";
  ASSERT_EQ(vxdbDropDatabase(s_, drop), VXDBRET_OK);
  EXPECT_TRUE(exists("sales.pdd"));
  EXPECT_EQ(vxdbConnect(db_, "sales"), 101);
  char add[] = "sales";
  std::string dir = dir_;
  ASSERT_EQ(vxdbAddDatabase(s_, add, dir.data()), VXDBRET_OK);
  EXPECT_EQ(std::string(dir.c_str()), srv_.dir());  // the trailing separator is cut in place
  char missing[] = "nosuch";
  EXPECT_EQ(vxdbAddDatabase(s_, missing, dir.data()), VXDBRET_NOSUCHDATABASE);
  ASSERT_EQ(vxdbConnect(db_, "sales"), VXDBRET_OK);
  ASSERT_EQ(vxdbDisconnect(db_), VXDBRET_OK);
  // Deleting removes the entry and the dictionary's files.
  ASSERT_EQ(vxdbDeleteDatabase(s_, "sales"), VXDBRET_OK);
  EXPECT_FALSE(exists("sales.pdd"));
  EXPECT_EQ(vxdbGetDatabaseCount(s_), 1);
}

TEST_F(VxdbDatabase, TablesEnteredListedOpened) {
  connect_sales();
  make_file("cust");
  make_file("orders");
  ASSERT_EQ(vxdbAddTable(db_, "cust", srv_.dir().c_str()), VXDBRET_OK);
  EXPECT_EQ(vxdbAddTable(db_, "cust", srv_.dir().c_str()), VXDBRET_TABLEEXIST);
  ASSERT_EQ(vxdbAddTable(db_, "orders", srv_.dir().c_str()), VXDBRET_OK);
  EXPECT_EQ(tables(), (std::vector<std::string>{"cust", "orders"}));
  EXPECT_EQ(vxdbGetTableCount(db_), 2);
  char path[400];
  ASSERT_EQ(vxdbFindTable(db_, "cust", path, sizeof path), VXDBRET_OK);
  EXPECT_EQ(std::string(path), srv_.dir() + "/cust.dat");
  EXPECT_EQ(vxdbFindTable(db_, "cust", nullptr, 0), VXDBRET_OK);
  EXPECT_EQ(vxdbFindTable(db_, "nosuch", nullptr, 0), 101);
  uint32_t uid = 0;
  ASSERT_EQ(vxdbGetTableUID(db_, "cust", &uid), VXDBRET_OK);
  EXPECT_GT(uid, 998u);
  // The index entry's uid is not a table's.
  DICTDATA ix;
  ASSERT_EQ(_vxdbDictFindIndex(db_, "cust_byqty", &ix), VXDBRET_OK);
  EXPECT_STREQ(ix.link, "cust");
  EXPECT_EQ(ix.linknbr, uid);
  char name[130];
  EXPECT_EQ(vxdbFindTableByUID(db_, ix.uid, name, sizeof name, path, sizeof path), VXDBRET_NOSUCHTABLE);
  ASSERT_EQ(vxdbFindTableByUID(db_, uid, name, sizeof name, path, sizeof path), VXDBRET_OK);
  EXPECT_STREQ(name, "cust");

  // Opened by name and by uid through the dictionary; listed while open.
  VXHANDLE t = vxdbAllocTable(db_), u = vxdbAllocTable(db_);
  ASSERT_TRUE(t && u);
  EXPECT_EQ(vxdbOpenTable(t, "nosuch", VXOPEN_NORMAL), VXDBRET_NOSUCHTABLE);
  ASSERT_EQ(vxdbOpenTable(t, "cust", VXOPEN_NORMAL), VXDBRET_OK);
  uint32_t got = 0;
  EXPECT_EQ(vxdbGetActiveTableUID(t, &got), VXDBRET_OK);
  EXPECT_EQ(got, uid);
  uint32_t ouid = 0;
  ASSERT_EQ(vxdbGetTableUID(db_, "orders", &ouid), VXDBRET_OK);
  ASSERT_EQ(vxdbOpenTableByUID(u, ouid, VXOPEN_NORMAL), VXDBRET_OK);
  EXPECT_STREQ(vxdbGetTableName(u), "orders");
  EXPECT_EQ(vxdbOpenTableByUID(u, ouid, VXOPEN_NORMAL), VXDBRET_OK);  // open already
  EXPECT_EQ(vxdbOpenTableByUID(u, ix.uid, VXOPEN_NORMAL), VXDBRET_OK);
  EXPECT_EQ(vxdbFindActiveTable(db_, "CUST"), t);
  EXPECT_EQ(vxdbFindActiveTableByUID(db_, ouid), u);
  EXPECT_EQ(vxdbGetTable(db_, 1), u);
  EXPECT_EQ(vxdbGetTableNbr(u), 1);
  EXPECT_EQ(vxdbDropTable(db_, "cust"), VXDBRET_ISACTIVE);
  EXPECT_EQ(vxdbDeleteTable(db_, "cust", nullptr), VXDBRET_ISACTIVE);
  ASSERT_EQ(vxdbCloseAll(db_), VXDBRET_OK);
  EXPECT_EQ(vxdbGetTable(db_, 0), nullptr);
  EXPECT_FALSE(vxdbIsActiveTable(t));

  // Dropping keeps the file, deleting removes it.
  ASSERT_EQ(vxdbDropTable(db_, "cust"), VXDBRET_OK);
  EXPECT_TRUE(exists("cust.dat"));
  EXPECT_EQ(_vxdbDictFindIndex(db_, "cust_byqty", &ix), 101);
  EXPECT_EQ(vxdbDropTable(db_, "cust"), 101);
  ASSERT_EQ(vxdbDeleteTable(db_, "orders", nullptr), VXDBRET_OK);
  EXPECT_FALSE(exists("orders.dat"));
  EXPECT_EQ(vxdbDeleteTable(db_, "orders", nullptr), VXDBRET_NOSUCHTABLE);
  ASSERT_EQ(_vxdbSetDatabaseDropDelOpt(db_, 1), VXDBRET_OK);
  EXPECT_EQ(vxdbDeleteTable(db_, "orders", nullptr), VXDBRET_OK);
  EXPECT_EQ(vxdbDropTable(db_, "orders"), VXDBRET_OK);
  EXPECT_TRUE(tables().empty());
  EXPECT_EQ(vxdbFreeTable(t), VXDBRET_OK);
  EXPECT_EQ(vxdbFreeTable(u), VXDBRET_OK);
}

// Deleting a table first takes its full-text indexes off the file (the
// full-text delete, sent while the file is closed), then deletes the file;
// a table without them is deleted without that request.
TEST_F(VxdbDatabase, DeleteRemovesFullTextIndexesFirst) {
  connect_sales();
  struct Case {
    const char *name;
    bool fti;
  };
  const Case kCases[] = {{"docs", true}, {"plain", false}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    VXHANDLE t = vxdbAllocTable(s_);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(vxdbSetTablePath(t, srv_.dir().c_str()), VXDBRET_OK);
    ASSERT_NE(vxdbAddField(t, "id", VX_INT4, 4), nullptr);
    VXHANDLE body = vxdbAddField(t, "body", VX_STRING, 40);
    ASSERT_NE(body, nullptr);
    if (c.fti) {
      VXHANDLE f = vxdbAddFTI(t, (std::string(c.name) + "_words").c_str());
      ASSERT_NE(f, nullptr);
      ASSERT_EQ(vxdbAddFTIField(f, body, 1), VXDBRET_OK);
    }
    ASSERT_EQ(vxdbCreateTable(t, c.name, VXCREATE_NORMAL), VXDBRET_OK);
    EXPECT_EQ(vxdbFreeTable(t), VXDBRET_OK);
    ASSERT_EQ(vxdbAddTable(db_, c.name, srv_.dir().c_str()), VXDBRET_OK);
    size_t from = srv_.trace().size();
    ASSERT_EQ(vxdbDeleteTable(db_, c.name, nullptr), VXDBRET_OK);
    EXPECT_FALSE(exists(std::string(c.name) + ".dat"));
    std::string after = srv_.trace().substr(from);
    // The full-text delete travels as request 63 of the full-text call.
    size_t fts = std::string::npos;
    for (size_t at = after.find("fn=9899 "); at != std::string::npos; at = after.find("fn=9899 ", at + 1)) {
      size_t end = after.find('\n', at);
      if (after.substr(at, end - at).find(" md=63 ") != std::string::npos) {
        fts = at;
        break;
      }
    }
    size_t del = after.find("fn=274 ");
    ASSERT_NE(del, std::string::npos);
    if (c.fti) {
      ASSERT_NE(fts, std::string::npos);
      EXPECT_LT(fts, del);
    } else {
      EXPECT_EQ(fts, std::string::npos);
    }
  }
  EXPECT_TRUE(tables().empty());
}

// A table created on a database is entered in its dictionary with its
// indexes, so it is listed and opens by name; its name cannot be created
// again. When the entry fails (a database not connected), the new files
// go again.
TEST_F(VxdbDatabase, CreateEntersTheTable) {
  connect_sales();
  VXHANDLE t = vxdbAllocTable(db_);
  ASSERT_NE(t, nullptr);
  VXHANDLE f = vxdbAddField(t, "qty", VX_INT4, 4);
  VXHANDLE ix = vxdbAddIndex(t, "inv_byqty", 0, 1, 0);
  ASSERT_TRUE(f && ix);
  ASSERT_NE(vxdbAddSegment(ix, f, VXSEG_INTSEG), nullptr);
  ASSERT_EQ(vxdbCreateTable(t, "inv", VXCREATE_NORMAL), VXDBRET_OK);
  EXPECT_TRUE(exists("inv.dat"));
  EXPECT_EQ(tables(), (std::vector<std::string>{"inv"}));
  char path[400];
  ASSERT_EQ(vxdbFindTable(db_, "inv", path, sizeof path), VXDBRET_OK);
  EXPECT_EQ(std::string(path), srv_.dir() + "/inv.dat");
  DICTDATA e;
  ASSERT_EQ(_vxdbDictFindIndex(db_, "inv_byqty", &e), VXDBRET_OK);
  EXPECT_STREQ(e.link, "inv");
  // The handle was reset: defined again, the name is refused before any
  // file is made.
  f = vxdbAddField(t, "qty", VX_INT4, 4);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(vxdbCreateTable(t, "inv", VXCREATE_NORMAL), VXDBRET_TABLEEXIST);
  EXPECT_EQ(vxdbCreateTable(t, "INV|mirror", VXCREATE_NORMAL), VXDBRET_TABLEEXIST);
  EXPECT_EQ(vxdbFreeTable(t), VXDBRET_OK);
  VXHANDLE o = vxdbAllocTable(db_);
  ASSERT_EQ(vxdbOpenTable(o, "inv", VXOPEN_NORMAL), VXDBRET_OK);
  EXPECT_EQ(vxdbGetTableIndexCount(o), 1);
  EXPECT_EQ(vxdbCloseTable(o), VXDBRET_OK);
  EXPECT_EQ(vxdbFreeTable(o), VXDBRET_OK);

  // A database that is not connected refuses the entry; the files made
  // for it are deleted.
  VXHANDLE other = vxdbAllocDatabase(s_);
  ASSERT_NE(other, nullptr);
  VXHANDLE l = vxdbAllocTable(other);
  ASSERT_NE(l, nullptr);
  ASSERT_EQ(vxdbSetTablePath(l, srv_.dir().c_str()), VXDBRET_OK);
  ASSERT_NE(vxdbAddField(l, "qty", VX_INT4, 4), nullptr);
  EXPECT_EQ(vxdbCreateTable(l, "lost", VXCREATE_NORMAL), VXDBRET_NOTACTIVE);
  EXPECT_FALSE(exists("lost.dat"));
  EXPECT_FALSE(exists("lost.idx"));
  EXPECT_EQ(vxdbFreeTable(l), VXDBRET_OK);
  EXPECT_EQ(vxdbFreeDatabase(other), VXDBRET_OK);
}

TEST_F(VxdbDatabase, MarkFilterAndReservations) {
  connect_sales();
  make_file("plain");
  make_file("marked");
  ASSERT_EQ(vxdbAddTable(db_, "plain", srv_.dir().c_str()), VXDBRET_OK);
  // A table handle's dictionary mark goes with the entry it adds.
  VXHANDLE t = vxdbAllocTable(db_);
  ASSERT_NE(t, nullptr);
  static_cast<pVXDBTABLE>(t)->dict_mark = 5;
  ASSERT_EQ(vxdbAddTableXtd(t, "marked", "marked", srv_.dir().c_str()), VXDBRET_OK);
  int32_t mark = -1;
  ASSERT_EQ(vxdbFindTableDictionaryMark(db_, "marked", &mark), VXDBRET_OK);
  EXPECT_EQ(mark, 5);
  ASSERT_EQ(vxdbSetDatabaseTableMarkFilter(db_, 5), VXDBRET_OK);
  EXPECT_EQ(tables(), (std::vector<std::string>{"marked"}));
  ASSERT_EQ(vxdbSetDatabaseTableMarkFilter(db_, 0), VXDBRET_OK);
  EXPECT_EQ(tables(), (std::vector<std::string>{"marked", "plain"}));

  // A reservation keeps its uid, is not listed, and the table entered
  // under that name takes it.
  uint32_t r1 = 0, r2 = 0;
  ASSERT_EQ(_vxdbDictReserveTable(db_, "later", "later", &r1), VXDBRET_OK);
  ASSERT_EQ(_vxdbDictReserveTable(db_, "later", "later", &r2), VXDBRET_OK);
  EXPECT_EQ(r1, r2);
  EXPECT_EQ(tables(), (std::vector<std::string>{"marked", "plain"}));
  make_file("later");
  ASSERT_EQ(vxdbAddTable(db_, "later", srv_.dir().c_str()), VXDBRET_OK);
  uint32_t uid = 0;
  ASSERT_EQ(vxdbGetTableUID(db_, "later", &uid), VXDBRET_OK);
  EXPECT_EQ(uid, r1);
  EXPECT_EQ(vxdbFreeTable(t), VXDBRET_OK);
}

TEST_F(VxdbDatabase, VirtualTablesAndSqlFlag) {
  connect_sales();
  make_file("parent");
  ASSERT_EQ(vxdbAddTable(db_, "parent", srv_.dir().c_str()), VXDBRET_OK);
  for (int i = 0; i < 3; i++)
    ASSERT_EQ(_vxdbDictAddVTable(db_, "parent", ("v" + std::to_string(i)).c_str(), i + 1, VTABLE_MRT), VXDBRET_OK);
  EXPECT_EQ(_vxdbDictAddVTable(db_, "parent", "v0", 9, VTABLE_MRT), VXDBRET_TABLEEXIST);
  EXPECT_EQ(_vxdbDictAddVTable(db_, "nosuch", "v9", 9, VTABLE_MRT), VXDBRET_NOSUCHTABLE);
  // Capacity 1: one element filled, all three counted.
  char buf[128] = "";
  VTABLEOBJ el[1] = {{0, VTABLE_UNDEFINED, buf}};
  VXDBVTABLEINFO info = {nullptr, el, 1, 99};
  ASSERT_EQ(vxdbGetVTableInfoFromDict(db_, "parent", VXDB_DICT_VTABLE, &info), VXDBRET_OK);
  EXPECT_EQ(info.actual_elements, 3);
  EXPECT_EQ(el[0].type, VTABLE_MRT);
  EXPECT_STREQ(el[0].name, "v0");
  EXPECT_EQ(el[0].id, 1);
  EXPECT_EQ(tables(), (std::vector<std::string>{"parent", "v0", "v1", "v2"}));
  EXPECT_EQ(_vxdbDictCheckMRTTable(db_, "parent"), VXDBRET_VTABLEEXIST);
  EXPECT_EQ(vxdbDropTable(db_, "parent"), VXDBRET_VTABLEEXIST);
  for (const char *v : {"v0", "v1", "v2"}) EXPECT_EQ(vxdbDropTable(db_, v), VXDBRET_OK);
  EXPECT_EQ(vxdbDropTable(db_, "parent"), VXDBRET_OK);

  struct Case {
    int32_t version;
    VXDBRET want;
    int32_t stored;  // the version read back afterwards
  };
  const Case kCases[] = {{1, VXDBRET_ARGSMALL, 0}, {3, VXDBRET_OK, 3}, {2, VXDBRET_INTERNAL, 3}, {4, VXDBRET_OK, 4}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.version);
    EXPECT_EQ(_vxdbDictMarkSQLDB(db_, c.version, 7), c.want);
    EXPECT_EQ(_vxdbDictGetSQLDBVersion(db_), c.stored);
  }
  // The flag's mark makes the database an SQL one at its next connect.
  ASSERT_EQ(vxdbDisconnect(db_), VXDBRET_OK);
  ASSERT_EQ(vxdbConnect(db_, "sales"), VXDBRET_OK);
  EXPECT_TRUE(vxdbIsSQLDatabase(db_));
  EXPECT_EQ(block()->isSQL, 7);
}

TEST_F(VxdbDatabase, TableMakePath) {
  struct Case {
    const char *path, *ext, *want;
  };
  // The separator is not doubled, a blank extension gives none.
  const Case kCases[] = {
      {"/d", ".dat", "/d/cust.dat"}, {"/d/", ".dat", "/d/cust.dat"}, {"/d", "   ", "/d/cust"},
      {"", ".dat", "cust.dat"},      {"sup.pdd!", ".dat", "sup.pdd!cust.dat"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.path) + "|" + c.ext);
    DICTDATA e;
    std::memset(&e, 0, sizeof e);
    std::snprintf(e.path, sizeof e.path, "%s", c.path);
    std::snprintf(e.phyname, sizeof e.phyname, "cust");
    std::snprintf(e.dataext, sizeof e.dataext, "%s", c.ext);
    char out[64];
    ASSERT_EQ(_vxdbTableMakePath(static_cast<pVXDBSESSION>(s_), &e, out, sizeof out), VXDBRET_OK);
    EXPECT_STREQ(out, c.want);
    EXPECT_EQ(_vxdbTableMakePath(static_cast<pVXDBSESSION>(s_), &e, out, static_cast<int32_t>(std::strlen(c.want))),
              VXDBRET_ARGSMALL);
  }
}

// A close callback that refuses with an ordinary error keeps its table
// open and listed while the close reports 0.
VXDBRET keep_open(VXHANDLE) { return VXDBRET_INVARG; }

TEST_F(VxdbDatabase, CloseAllStopsAtATableThatStaysOpen) {
  connect_sales();
  make_file("cust");
  ASSERT_EQ(vxdbAddTable(db_, "cust", srv_.dir().c_str()), VXDBRET_OK);
  VXHANDLE t = vxdbAllocTable(db_);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(vxdbOpenTable(t, "cust", VXOPEN_NORMAL), VXDBRET_OK);
  ASSERT_EQ(vxdbSetCallback(t, VXDB_ON_TABLE_CLOSE, keep_open), VXDBRET_OK);
  EXPECT_EQ(vxdbCloseAll(db_), VXDBRET_ISACTIVE);
  EXPECT_EQ(vxdbGetError(db_), VXDBRET_ISACTIVE);
  EXPECT_TRUE(vxdbIsActiveTable(t));
  // The disconnect that closes the database's tables stops the same way.
  EXPECT_EQ(vxdbDisconnect(db_), VXDBRET_ISACTIVE);
  EXPECT_TRUE(vxdbIsActiveDatabase(db_));
  ASSERT_EQ(vxdbClearCallback(t, VXDB_ON_TABLE_CLOSE), VXDBRET_OK);
  EXPECT_EQ(vxdbCloseAll(db_), VXDBRET_OK);
  EXPECT_EQ(vxdbDisconnect(db_), VXDBRET_OK);
  EXPECT_EQ(vxdbFreeTable(t), VXDBRET_OK);
}

// Two processes enter tables into one database at the same time; the
// dictionary lock makes them wait for each other and both succeed.
TEST_F(VxdbDatabase, TwoProcessesAddTables) {
  connect_sales();
  const int kEach = 4;
  for (int p = 0; p < 2; p++)
    for (int i = 0; i < kEach; i++) {
      std::string name = "t";
      name += std::to_string(p);
      name += std::to_string(i);
      make_file(name.c_str());
    }
  ASSERT_EQ(vxdbDisconnect(db_), VXDBRET_OK);
  std::vector<pid_t> kids;
  for (int p = 0; p < 2; p++) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      VXHANDLE s = vxdbAllocSession(VXSESSION_VXDB);
      int bad = vxdbLogon(s, srv_.name().c_str(), "alice", "secret") != VXDBRET_OK;
      VXHANDLE db = s ? vxdbAllocDatabase(s) : nullptr;
      bad |= !db || vxdbConnect(db, "sales") != VXDBRET_OK;
      for (int i = 0; !bad && i < kEach; i++) {
        VXDBRET r = vxdbAddTable(db, ("t" + std::to_string(p) + std::to_string(i)).c_str(), srv_.dir().c_str());
        if (r) std::fprintf(stderr, "child %d table %d: %d\n", p, i, r);
        bad |= r != VXDBRET_OK;
      }
      // Logged out before the exit: the server has let the dictionary go
      // when the parent connects again, which a bare exit does not wait for.
      if (s) bad |= vxdbLogout(s) != VXDBRET_OK;
      _exit(bad);
    }
    kids.push_back(pid);
  }
  for (pid_t pid : kids) {
    int status = -1;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  ASSERT_EQ(vxdbConnect(db_, "sales"), VXDBRET_OK);
  EXPECT_EQ(vxdbGetTableCount(db_), 2 * kEach);
  // Every entry has a uid of its own.
  std::vector<uint32_t> uids;
  for (const std::string &n : tables()) {
    uint32_t uid = 0;
    EXPECT_EQ(vxdbGetTableUID(db_, n.c_str(), &uid), VXDBRET_OK);
    for (uint32_t u : uids) EXPECT_NE(u, uid);
    uids.push_back(uid);
  }
}

}  // namespace

namespace {

// Without a server to reach (no name given) the call fails, and the
// caller's instance is current again with the call's own one gone.
TEST_F(VxdbDatabase, AddTableToDatabaseRestoresTheCallersInstance) {
  ASSERT_EQ(vxdbSwitchInstance(s_), VXDBRET_OK);
  std::string before = WCHVEXEL();
  EXPECT_NE(vxdbAddTableToDatabase("sales", dir_.c_str(), "cust", dir_.c_str(), nullptr, nullptr, 1), VXDBRET_OK);
  ASSERT_NE(WCHVEXEL(), nullptr);
  EXPECT_EQ(std::string(WCHVEXEL()), before);
  EXPECT_EQ(REGVEXEL("vxdbAddTableToDatabase"), 0);  // free to take again
  EXPECT_EQ(UNRVEXEL("vxdbAddTableToDatabase"), 0);
  EXPECT_EQ(vxdbSwitchInstance(s_), VXDBRET_OK);
  EXPECT_EQ(vxdbGetDatabaseCount(s_), 0);
}

}  // namespace

namespace {

// An abort that met dropped indexes reloads the definitions of the open
// tables marked dirty; the others are left as they are.
TEST_F(VxdbDatabase, AbortReloadsDirtyTables) {
  connect_sales();
  make_file("cust");
  make_file("orders");
  ASSERT_EQ(vxdbAddTable(db_, "cust", srv_.dir().c_str()), VXDBRET_OK);
  ASSERT_EQ(vxdbAddTable(db_, "orders", srv_.dir().c_str()), VXDBRET_OK);
  VXHANDLE a = vxdbAllocTable(db_), b = vxdbAllocTable(db_);
  ASSERT_EQ(vxdbOpenTable(a, "cust", VXOPEN_NORMAL), VXDBRET_OK);
  ASSERT_EQ(vxdbOpenTable(b, "orders", VXOPEN_NORMAL), VXDBRET_OK);
  auto *ta = static_cast<pVXDBTABLE>(a), *tb = static_cast<pVXDBTABLE>(b);
  IFIL *kept = tb->ifilptr;
  ta->dirty = 1;
  ASSERT_EQ(vxdbBegin(s_), VXDBRET_OK);
  static_cast<pVXDBSESSION>(s_)->tpidrop = 1;
  ASSERT_EQ(vxdbAbort(s_), VXDBRET_OK);
  EXPECT_EQ(ta->dirty, 0);
  EXPECT_EQ(static_cast<pVXDBSESSION>(s_)->tpidrop, 0);
  ASSERT_EQ(vxdbGetTableIndexCount(a), 1);
  EXPECT_STREQ(vxdbGetIndexName(vxdbGetIndex(a, 0)), "cust_byqty");
  EXPECT_EQ(tb->ifilptr, kept);  // not dirty: not reloaded
  EXPECT_EQ(vxdbCloseAll(db_), VXDBRET_OK);
  EXPECT_EQ(vxdbFreeTable(a), VXDBRET_OK);
  EXPECT_EQ(vxdbFreeTable(b), VXDBRET_OK);
}

}  // namespace

namespace {

// The entry operations a table change uses: a move renames the entry and
// relinks its index entries; an index entry renamed keeps its uid; the
// index entries follow the table's indexes.
TEST_F(VxdbDatabase, EntriesFollowTableChanges) {
  connect_sales();
  make_file("cust");
  ASSERT_EQ(vxdbAddTable(db_, "cust", srv_.dir().c_str()), VXDBRET_OK);
  uint32_t uid = 0;
  ASSERT_EQ(vxdbGetTableUID(db_, "cust", &uid), VXDBRET_OK);
  ASSERT_EQ(_vxdbDictMoveTable(db_, "cust", "/else", "client", "clientf"), VXDBRET_OK);
  EXPECT_EQ(vxdbFindTable(db_, "cust", nullptr, 0), 101);
  DICTDATA e;
  ASSERT_EQ(_vxdbDictFindTable(db_, "client", &e), VXDBRET_OK);
  EXPECT_EQ(e.uid, uid);
  EXPECT_STREQ(e.phyname, "clientf");
  EXPECT_STREQ(e.path, "/else");
  DICTDATA ix;
  ASSERT_EQ(_vxdbDictFindIndex(db_, "cust_byqty", &ix), VXDBRET_OK);
  EXPECT_STREQ(ix.link, "client");
  EXPECT_EQ(_vxdbDictMoveTable(db_, "cust", nullptr, "x", "x"), 101);

  ASSERT_EQ(_vxdbDictUpdateIndexName(db_, "client_byqty", "cust_byqty"), VXDBRET_OK);
  DICTDATA renamed;
  ASSERT_EQ(_vxdbDictFindIndex(db_, "client_byqty", &renamed), VXDBRET_OK);
  EXPECT_EQ(renamed.uid, ix.uid);
  EXPECT_STREQ(renamed.link, "client");
  EXPECT_EQ(_vxdbDictFindIndex(db_, "cust_byqty", &ix), 101);

  // A table handle with two indexes: the entries follow it (the stale one
  // goes, the new ones come), and all of them go with the table's name.
  VXHANDLE t = vxdbAllocTable(s_);
  auto *tb = static_cast<pVXDBTABLE>(t);
  VXHANDLE f = vxdbAddField(t, "qty", VX_INT4, 4);
  for (const char *n : {"one", "two"}) {
    VXHANDLE x = vxdbAddIndex(t, n, 0, 1, 0);
    ASSERT_NE(vxdbAddSegment(x, f, VXSEG_INTSEG), nullptr);
  }
  _vxdb_free(tb->logical_name);
  tb->logical_name = _vxdb_strdup("client");
  tb->uid = uid;
  ASSERT_EQ(_vxdbDictUpdateIndex(db_, tb), VXDBRET_OK);
  EXPECT_EQ(_vxdbDictFindIndex(db_, "client_byqty", &ix), 101);
  ASSERT_EQ(_vxdbDictFindIndex(db_, "one", &ix), VXDBRET_OK);
  EXPECT_EQ(ix.linknbr, uid);
  ASSERT_EQ(_vxdbDictFindIndex(db_, "two", &ix), VXDBRET_OK);
  EXPECT_EQ(_vxdbDictAddIndex(db_, tb, 0), VXDBRET_INDEXEXIST);
  EXPECT_EQ(_vxdbDictAddIndex(db_, tb, 9), VXDBRET_NOTINDEX);
  ASSERT_EQ(_vxdbDictDropAllIndex(db_, "client"), VXDBRET_OK);
  EXPECT_EQ(_vxdbDictFindIndex(db_, "one", &ix), 101);
  EXPECT_EQ(_vxdbDictFindIndex(db_, "two", &ix), 101);
  EXPECT_EQ(vxdbFreeTable(t), VXDBRET_OK);
}

}  // namespace

namespace {

// The dump of both dictionaries into "vxdbdict.txt" of the current
// directory (a private one here, the test's own restored afterwards).
TEST_F(VxdbDatabase, DumpOfBothDictionaries) {
  connect_sales();
  make_file("cust");
  ASSERT_EQ(vxdbAddTable(db_, "cust", srv_.dir().c_str()), VXDBRET_OK);
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  char tmpl[] = "/tmp/vxdbdump.XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  ASSERT_EQ(chdir(tmpl), 0);
  EXPECT_EQ(_vxdbDumpDict(s_, db_), VXDBRET_OK);
  std::vector<std::string> lines;
  if (FILE *f = std::fopen("vxdbdict.txt", "r")) {
    char buf[1024];
    while (std::fgets(buf, sizeof buf, f)) lines.emplace_back(buf);
    std::fclose(f);
  }
  std::remove("vxdbdict.txt");
  EXPECT_EQ(chdir(here), 0);
  rmdir(tmpl);
  // Title, header, dashes, one database, dashes; then the database's
  // dictionary: title, header, dashes, the table and its index, dashes.
  ASSERT_EQ(lines.size(), 5u + 6u);
  EXPECT_EQ(lines[0], "Session dictionary\n");
  EXPECT_EQ(lines[1].substr(0, 22), "TYPE STAT LOGICAL NAME");
  EXPECT_EQ(lines[2], std::string(181, '-') + "\n");
  EXPECT_EQ(lines[3].substr(0, 16), "0001 0000 sales ");
  EXPECT_EQ(lines[5], "Database dictionary\n");
  EXPECT_EQ(lines[8].substr(0, 15), "0002 0000 cust ");
  EXPECT_EQ(lines[9].substr(0, 21), "0003 0000 cust_byqty ");
  EXPECT_EQ(lines[10], std::string(181, '-') + "\n");
}

}  // namespace
