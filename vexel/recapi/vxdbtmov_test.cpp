// Moving, renaming, removing and truncating session tables against our
// server, and the small table services beside them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "vexel/recapi/vxdbtalt_testlib.h"
#include "vexel/vxdbdbas.h"

namespace {

class TableFiles : public vxdb_test::TableFixture {
 protected:
  // The table orders with an index in orders_idx1 and one in myorders,
  // closed again, holding two records.
  void orders() {
    VXHANDLE t = vxdbAllocTable(session_);
    ASSERT_NE(t, nullptr);
    tables_.push_back(t);
    VXHANDLE q = vxdbAddField(t, "qty", VX_INT4, 4);
    VXHANDLE c = vxdbAddField(t, "code", VX_FSTRING, 8);
    VXHANDLE a = vxdbAddIndex(t, "orders_byqty", VXINDEX_FIXED, 1, 0);
    VXHANDLE b = vxdbAddIndex(t, "bycode", VXINDEX_FIXED, 1, 0);
    ASSERT_TRUE(q && c && a && b);
    ASSERT_NE(vxdbAddSegment(a, q, VXSEG_INTSEG), nullptr);
    ASSERT_NE(vxdbAddSegment(b, c, VXSEG_REGSEG), nullptr);
    ASSERT_EQ(vxdbSetIndexFilename(a, nullptr, "orders_idx1"), VXDBRET_OK);
    ASSERT_EQ(vxdbSetIndexFilename(b, nullptr, "myorders"), VXDBRET_OK);
    ASSERT_EQ(vxdbCreateTable(t, "orders", VXCREATE_NORMAL), VXDBRET_OK);
    ASSERT_EQ(vxdbOpenTable(t, "orders", VXOPEN_EXCLUSIVE), VXDBRET_OK);
    ASSERT_EQ(add(t, 7, "x"), VXDBRET_OK);
    ASSERT_EQ(add(t, 5, "y"), VXDBRET_OK);
    ASSERT_EQ(vxdbCloseTable(t), VXDBRET_OK);
  }
};

TEST_F(TableFiles, RenameFollowsTheTableName) {
  orders();
  ASSERT_TRUE(exists("orders_idx1.idx"));
  ASSERT_TRUE(exists("myorders.idx"));
  ASSERT_EQ(vxdbRenameTable(session_, "orders", "sales"), VXDBRET_OK);
  EXPECT_TRUE(exists("sales.dat"));
  EXPECT_FALSE(exists("orders.dat"));
  EXPECT_TRUE(exists("sales_idx1.idx"));
  EXPECT_FALSE(exists("orders_idx1.idx"));
  EXPECT_TRUE(exists("myorders.idx"));
  VXHANDLE t = vxdbAllocTable(session_);
  tables_.push_back(t);
  ASSERT_EQ(vxdbOpenTable(t, "sales", VXOPEN_EXCLUSIVE), VXDBRET_OK);
  EXPECT_EQ(column(t, 0), (std::vector<std::string>{"7", "5"}));
  // The index named after the table follows it.
  EXPECT_NE(vxdbGetIndexByName(t, "sales_byqty"), nullptr);
  EXPECT_EQ(vxdbGetIndexByName(t, "orders_byqty"), nullptr);
}

// A move to another directory takes the index files named after the
// table along; the others stay where they are.
TEST_F(TableFiles, MoveToADirectory) {
  orders();
  ASSERT_EQ(mkdir((srv_.dir() + "/sub").c_str(), 0700), 0);
  ASSERT_EQ(vxdbMoveTable(session_, "orders", "sub", nullptr), VXDBRET_OK);
  EXPECT_TRUE(exists("sub/orders.dat"));
  EXPECT_FALSE(exists("orders.dat"));
  EXPECT_TRUE(exists("sub/orders_idx1.idx"));
  EXPECT_TRUE(exists("myorders.idx"));
  VXHANDLE t = vxdbAllocTable(session_);
  tables_.push_back(t);
  ASSERT_EQ(vxdbSetTablePath(t, "sub"), VXDBRET_OK);
  ASSERT_EQ(vxdbOpenTable(t, "orders", VXOPEN_EXCLUSIVE), VXDBRET_OK);
  EXPECT_EQ(column(t, 0), (std::vector<std::string>{"7", "5"}));
  EXPECT_NE(vxdbGetIndexByName(t, "orders_byqty"), nullptr);  // no new name: the index keeps its own
}

TEST_F(TableFiles, MoveRefusals) {
  orders();
  EXPECT_EQ(vxdbMoveTable(session_, "orders", nullptr, nullptr), VXDBRET_ARGNUL);
  EXPECT_EQ(vxdbMoveTable(session_, "orders", "", nullptr), VXDBRET_ARGNUL);
  EXPECT_EQ(vxdbMoveTable(session_, nullptr, nullptr, "x"), VXDBRET_NULARG);
  VXHANDLE t = make("open");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(vxdbMoveTable(t, "open", nullptr, "shut"), VXDBRET_ISACTIVE);
  // A failed move leaves the files as they were and no transaction open.
  EXPECT_NE(vxdbMoveTable(session_, "missing", nullptr, "found"), VXDBRET_OK);
  EXPECT_EQ(static_cast<pVXDBSESSION>(session_)->tran_pending, 0);
  EXPECT_TRUE(exists("orders.dat"));
}

TEST_F(TableFiles, Remove) {
  VXHANDLE t = make("gone");
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(add(t, 1, "a"), VXDBRET_OK);
  ASSERT_TRUE(exists("gone.dat"));
  ASSERT_EQ(vxdbRemoveTable(t), VXDBRET_OK);
  EXPECT_FALSE(exists("gone.dat"));
  EXPECT_FALSE(exists("gone.idx"));
  EXPECT_FALSE(vxdbIsActiveTable(t));
  EXPECT_EQ(vxdbGetTableFieldCount(t), 0);
  EXPECT_STREQ(vxdbGetTableName(t), "table");
  EXPECT_EQ(vxdbRemoveTable(t), VXDBRET_NOTACTIVE);
  EXPECT_EQ(vxdbRemoveTable(session_), VXDBRET_NOTTABLE);
}

// Inside the caller's transaction the removal does not end it.
TEST_F(TableFiles, RemoveInsideTheCallersTransaction) {
  VXHANDLE t = make("kept", VXCREATE_TRNLOG);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(vxdbBegin(session_), VXDBRET_OK);
  size_t from = srv_.trace().size();
  ASSERT_EQ(vxdbRemoveTable(t), VXDBRET_OK);
  std::string trace = srv_.trace().substr(from);
  EXPECT_EQ(trace.find("fn=8205 "), std::string::npos);  // no TRANEND
  EXPECT_EQ(trace.find("fn=8867 "), std::string::npos);  // no second TRANBEG
  EXPECT_EQ(static_cast<pVXDBSESSION>(session_)->tran_pending, 1);
  EXPECT_EQ(vxdbCommit(session_), VXDBRET_OK);
  EXPECT_FALSE(exists("kept.dat"));
}

TEST_F(TableFiles, TruncateInPlace) {
  VXHANDLE t = make("trunc");
  ASSERT_NE(t, nullptr);
  for (int q : {1, 2, 3}) ASSERT_EQ(add(t, q, "z"), VXDBRET_OK);
  ASSERT_EQ(vxdbTruncateTable(t), VXDBRET_OK);
  EXPECT_TRUE(vxdbIsActiveTable(t));
  EXPECT_TRUE(column(t, 0).empty());
  ASSERT_EQ(add(t, 4, "z"), VXDBRET_OK);
  EXPECT_EQ(column(t, 0), (std::vector<std::string>{"4"}));
  VXHANDLE closed = vxdbAllocTable(session_);
  tables_.push_back(closed);
  EXPECT_EQ(vxdbTruncateTable(closed), VXDBRET_NOTACTIVE);
}

TEST_F(TableFiles, HeaderAndLockTimeOut) {
  VXHANDLE t = make("hdr");
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(vxdbPUTHDR(t, 41, 1), VXDBRET_OK);  // mode 1: the serial counter
  uint32_t hi = 9, lo = 9;
  ASSERT_EQ(_vxdbGetSerialExt(static_cast<pVXDBTABLE>(t), &hi, &lo, 0), VXDBRET_OK);
  EXPECT_EQ(lo, 41u);
  size_t from = srv_.trace().size();
  ASSERT_EQ(vxdbLOKTIMOUT(nullptr, 1, 30), VXDBRET_OK);
  ASSERT_EQ(vxdbLOKTIMOUT(t, 1, 20), VXDBRET_OK);
  std::string trace = srv_.trace().substr(from);
  EXPECT_NE(trace.find("fl=-1 lg=30 sz=1 ol=0 md=35 "), std::string::npos);
  EXPECT_NE(trace.find("fl=" + std::to_string(vxdbGetDatno(t)) + " lg=20 sz=1 ol=0 md=35 "), std::string::npos);
  VXHANDLE closed = vxdbAllocTable(session_);
  tables_.push_back(closed);
  EXPECT_EQ(vxdbPUTHDR(closed, 1, 1), VXDBRET_NOTACTIVE);
  EXPECT_EQ(vxdbLOKTIMOUT(closed, 1, 1), VXDBRET_NOTACTIVE);
  EXPECT_EQ(vxdbLOKTIMOUT(session_, 1, 1), VXDBRET_NOTTABLE);
}

VXDBRET noop(VXHANDLE) { return VXDBRET_OK; }

TEST_F(TableFiles, CallbacksMarksAndNames) {
  // A session without the SQL callback set, whose callbacks every table
  // would take.
  ASSERT_EQ(vxdbClearAllCallback(session_), VXDBRET_OK);
  VXHANDLE t = make("svc");
  ASSERT_NE(t, nullptr);
  EXPECT_FALSE(vxdbTableHasCallback(t));
  ASSERT_EQ(vxdbSetCallback(t, VXDB_ON_TABLE_ALTER, noop), VXDBRET_OK);
  EXPECT_TRUE(vxdbTableHasCallback(t));
  EXPECT_EQ(vxdbSetTableDictionaryMark(t, 0x1234), VXDBRET_OK);
  EXPECT_EQ(static_cast<pVXDBTABLE>(t)->dict_mark, 0x1234);
  EXPECT_EQ(vxdbSetTableDictionaryMark(session_, 1), VXDBRET_NOTTABLE);
  // The schema's names: the hidden fields first, then qty and code.
  VXHANDLE r = vxdbAllocRecord(t);
  unsigned char *names = _vxdbGenerateFilterNames(r);
  ASSERT_NE(names, nullptr);
  std::string all;
  const unsigned char *p = names;
  while (*p) {
    all += std::string(reinterpret_cast<const char *>(p + 1), *p - 2) + ",";
    EXPECT_EQ(p[*p - 1], 0);
    p += *p;
  }
  EXPECT_NE(all.find("qty,code,"), std::string::npos);
  _vxdb_free(names);
  vxdbFreeRecord(r);
}

TEST_F(TableFiles, Locks) {
  VXHANDLE t = make("locks");
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(add(t, 1, "a"), VXDBRET_OK);
  EXPECT_FALSE(vxdbTableHasLocks(t));
  VXHANDLE r = vxdbAllocRecord(t);
  ASSERT_EQ(vxdbFirstRecord(r), VXDBRET_OK);
  ASSERT_EQ(vxdbLockRecord(r, VXLOCK_WRITE), VXDBRET_OK);
  EXPECT_TRUE(vxdbTableHasLocks(t));
  ASSERT_EQ(vxdbUnlockRecord(r), VXDBRET_OK);
  EXPECT_FALSE(vxdbTableHasLocks(t));
  vxdbFreeRecord(r);
  VXHANDLE closed = vxdbAllocTable(session_);
  tables_.push_back(closed);
  EXPECT_FALSE(vxdbTableHasLocks(closed));
  EXPECT_EQ(vxdbGetError(closed), VXDBRET_NOTTABLE);
}

TEST(NameTableDep, Cases) {
  struct Case {
    const char *table, *name;
    int32_t kind, from, to;
  };
  const Case kCases[] = {
      {"orders", "orders_idx1", 1, 0, 6}, {"orders", "orders", 2, 0, 6},   {"orders", "orders.idx", 2, 0, 6},
      {"orders", "myorders", 0, -1, -1},  {"orders", "ordersx", 0, -1, -1}, {"orders", "dir/orders_a", 1, 4, 10},
      {"orders", "dir/x_orders", 0, -1, -1},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    int32_t from = 99, to = 99;
    EXPECT_EQ(_vxdbIsNameTableDep(c.table, c.name, '/', &from, &to), c.kind);
    EXPECT_EQ(from, c.from);
    EXPECT_EQ(to, c.to);
  }
}

// Tables of a database: the session keeps a session dictionary, the
// database "shop" in the stand-in's directory holds the tables entered.
class DatabaseTables : public TableFiles {
 protected:
  void SetUp() override {
    VXDBRET st = -1;
    session_ = vxdbAllocSessionXtd(VXSESSION_VXDB, &st);
    ASSERT_EQ(st, VXDBRET_OK);
    ASSERT_EQ(vxdbCreateSession(session_, srv_.name().c_str(), "alice", "secret"), VXDBRET_OK);
    ASSERT_EQ(vxdbLogon(session_, srv_.name().c_str(), "alice", "secret"), VXDBRET_OK);
    char name[] = "shop";
    ASSERT_EQ(vxdbCreateDatabase(session_, name, (srv_.dir() + "/").c_str()), VXDBRET_OK);
    db_ = vxdbAllocDatabase(session_);
    ASSERT_NE(db_, nullptr);
    ASSERT_EQ(vxdbConnect(db_, "shop"), VXDBRET_OK);
  }
  void TearDown() override {
    for (VXHANDLE t : tables_) (void)vxdbFreeTable(t);
    tables_.clear();
    if (db_) {
      EXPECT_EQ(vxdbFreeDatabase(db_), VXDBRET_OK);
    }
    TableFiles::TearDown();
  }
  // The table name of the database, opened exclusively.
  VXHANDLE open(const char *name) {
    VXHANDLE t = vxdbAllocTable(db_);
    EXPECT_NE(t, nullptr);
    if (!t) return nullptr;
    tables_.push_back(t);
    EXPECT_EQ(vxdbOpenTable(t, name, VXOPEN_EXCLUSIVE), VXDBRET_OK);
    return t;
  }
  std::string index_link(const char *index) {
    DICTDATA e;
    return _vxdbDictFindIndex(db_, index, &e) == VXDBRET_OK ? std::string(e.link) : std::string("<none>");
  }
  VXHANDLE db_ = nullptr;
};

// A rename through the database renames the files as for a free table and
// moves the table's entry and the entries of the indexes named after it.
TEST_F(DatabaseTables, RenameMovesTheEntries) {
  orders();
  ASSERT_EQ(vxdbAddTable(db_, "orders", srv_.dir().c_str()), VXDBRET_OK);
  uint32_t uid = 0;
  ASSERT_EQ(vxdbGetTableUID(db_, "orders", &uid), VXDBRET_OK);
  ASSERT_EQ(index_link("orders_byqty"), "orders");
  ASSERT_EQ(vxdbRenameTable(db_, "orders", "sales"), VXDBRET_OK);
  EXPECT_TRUE(exists("sales.dat"));
  EXPECT_TRUE(exists("sales_idx1.idx"));
  EXPECT_TRUE(exists("myorders.idx"));
  EXPECT_EQ(vxdbFindTable(db_, "orders", nullptr, 0), 101);
  uint32_t now = 0;
  ASSERT_EQ(vxdbGetTableUID(db_, "sales", &now), VXDBRET_OK);
  EXPECT_EQ(now, uid);
  EXPECT_EQ(index_link("orders_byqty"), "<none>");
  EXPECT_EQ(index_link("sales_byqty"), "sales");
  EXPECT_EQ(index_link("bycode"), "sales");
  VXHANDLE t = open("sales");
  EXPECT_EQ(column(t, 0), (std::vector<std::string>{"7", "5"}));
  EXPECT_NE(vxdbGetIndexByName(t, "sales_byqty"), nullptr);
}

TEST_F(DatabaseTables, MoveRefusals) {
  orders();
  ASSERT_EQ(vxdbAddTable(db_, "orders", srv_.dir().c_str()), VXDBRET_OK);
  ASSERT_NE(make("cust"), nullptr);
  ASSERT_EQ(vxdbCloseTable(tables_.back()), VXDBRET_OK);
  ASSERT_EQ(vxdbAddTable(db_, "cust", srv_.dir().c_str()), VXDBRET_OK);
  // A name the database holds: nothing moves, no transaction stays open.
  EXPECT_EQ(vxdbRenameTable(db_, "orders", "cust"), VXDBRET_TABLEEXIST);
  EXPECT_EQ(static_cast<pVXDBSESSION>(session_)->tran_pending, 0);
  EXPECT_TRUE(exists("orders.dat"));
  EXPECT_TRUE(exists("orders_idx1.idx"));
  EXPECT_EQ(vxdbFindTable(db_, "orders", nullptr, 0), VXDBRET_OK);
  EXPECT_EQ(index_link("orders_byqty"), "orders");
  // An open table of the database does not move, from its own handle or
  // the database's.
  VXHANDLE t = open("orders");
  EXPECT_EQ(vxdbRenameTable(db_, "orders", "other"), VXDBRET_ISACTIVE);
  EXPECT_EQ(vxdbRenameTable(t, "orders", "other"), VXDBRET_ISACTIVE);
  ASSERT_EQ(vxdbCloseTable(t), VXDBRET_OK);
  ASSERT_EQ(vxdbDisconnect(db_), VXDBRET_OK);
  EXPECT_EQ(vxdbRenameTable(db_, "orders", "other"), VXDBRET_NOTACTIVE);
  EXPECT_TRUE(exists("orders.dat"));
}

// A removal goes through the database: the entries and the files go, the
// handle is emptied; a failed one leaves the table open.
TEST_F(DatabaseTables, RemoveDeletesEntriesAndFiles) {
  orders();
  ASSERT_EQ(vxdbAddTable(db_, "orders", srv_.dir().c_str()), VXDBRET_OK);
  VXHANDLE t = open("orders");
  ASSERT_EQ(vxdbRemoveTable(t), VXDBRET_OK);
  EXPECT_FALSE(vxdbIsActiveTable(t));
  EXPECT_FALSE(exists("orders.dat"));
  EXPECT_FALSE(exists("orders_idx1.idx"));
  EXPECT_EQ(vxdbFindTable(db_, "orders", nullptr, 0), 101);
  EXPECT_EQ(index_link("orders_byqty"), "<none>");
  EXPECT_EQ(vxdbGetTable(db_, 0), nullptr);
  EXPECT_EQ(vxdbRemoveTable(t), VXDBRET_NOTACTIVE);
}

// An alter that changes the indexes brings the dictionary's index entries
// into line: a new index is entered, a deleted one leaves.
TEST_F(DatabaseTables, AlterUpdatesIndexEntries) {
  orders();
  ASSERT_EQ(vxdbAddTable(db_, "orders", srv_.dir().c_str()), VXDBRET_OK);
  VXHANDLE t = open("orders");
  VXHANDLE ix = vxdbAddIndex(t, "bynote", VXINDEX_FIXED, 1, 0);
  ASSERT_NE(ix, nullptr);
  ASSERT_NE(vxdbAddSegment(ix, vxdbGetFieldByName(t, "code"), VXSEG_REGSEG), nullptr);
  ASSERT_EQ(vxdbAlterTable(t, VXDB_ALTER_NORMAL), VXDBRET_OK);
  EXPECT_EQ(index_link("bynote"), "orders");
  ASSERT_EQ(vxdbDelIndex(t, vxdbGetIndexNbrByName(t, "bycode")), VXDBRET_OK);
  ASSERT_EQ(vxdbAlterTable(t, VXDB_ALTER_NORMAL), VXDBRET_OK);
  EXPECT_EQ(index_link("bycode"), "<none>");
  EXPECT_EQ(index_link("bynote"), "orders");
  EXPECT_EQ(index_link("orders_byqty"), "orders");
  // A record copy keeps the entries of the indexes it carries.
  ASSERT_EQ(vxdbAlterTable(t, VXDB_ALTER_FULL), VXDBRET_OK);
  EXPECT_EQ(index_link("bynote"), "orders");
  EXPECT_EQ(column(t, 0), (std::vector<std::string>{"7", "5"}));
}

}  // namespace
