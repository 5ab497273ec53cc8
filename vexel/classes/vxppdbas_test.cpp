// Databases through the class layer against the stand-in: the session's
// dictionary of databases, a VXDatabase's dictionary of tables, and the
// lookups that hand back the very objects registered with their handles.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/peers/vexelsrv/standin_testlib.h"
#include "vexel/vxatrd.h"
#include "vexel/vxpp.h"

namespace {

// The record API's own code, where the test does not pin it.
constexpr NINT kAnyCode = -1;

template <class F>
void expect_throw(F f, NINT code, const char *msg, const char *file) {
  try {
    f();
    ADD_FAILURE() << "no exception";
  } catch (const VXException &e) {
    if (code != kAnyCode) {
      EXPECT_EQ(e.GetErrorCode(), code);
    }
    EXPECT_NE(e.GetErrorCode(), VXDBRET_OK);
    EXPECT_STREQ(e.GetErrorMsg(), msg);
    EXPECT_STREQ(e.GetSourceFile(), file);
  }
}

TEST(VXDatabase, NullPointersThrowBeforeAnyCall) {
  expect_throw([] { VXDatabase d((const VXSession *)nullptr); }, VXDBRET_NOTSESSION,
               "Invalid session handle", "vxppdbas.cpp");
  expect_throw([] { VXTable t((const VXDatabase *)nullptr); }, VXDBRET_NOTDATABASE,
               "Invalid database handle", "vxpptabl.cpp");
  vxThrdTerm();
}

// A session with a dictionary of its own on a stand-in of its own, logged on.
class ClassDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = srv_.dir() + "/";
    // The session kind that keeps a dictionary of databases.
    session_ = std::make_unique<VXSession>(VXSESSION_VXDB);
    try {
      session_->Create(srv_.name().c_str(), "alice", "secret");
      session_->Logon(srv_.name().c_str(), "alice", "secret");
    } catch (const VXException &e) {
      FAIL() << e.GetErrorCode() << " " << e.GetErrorMsg();
    }
  }
  void TearDown() override {
    session_.reset();
    vxThrdTerm();
  }
  // A table with an id field and one index on it, made under the database,
  // which enters it in its dictionary.
  void make_table(VXDatabase &db, const char *name) {
    VXTable t(db);
    t.SetPath(dir_.c_str());
    t.AddField("id", VX_INT4, 4);
    VXIndex ix = t.AddIndex((std::string(name) + "_byid").c_str(), 0, 0, 0);
    t.AddSegment(ix, "id", VXSEG_REGSEG);
    t.Create(name, VXCREATE_NORMAL);
  }
  standin_test::StandIn srv_;
  std::unique_ptr<VXSession> session_;
  std::string dir_;
};

TEST_F(ClassDatabaseTest, SessionDictionaryWalkAndFind) {
  // An empty dictionary: false, and both strings emptied first.
  VXString name("stale"), path("stale");
  EXPECT_FALSE(session_->FirstDatabase(name, path));
  EXPECT_TRUE(name.IsEmpty());
  EXPECT_TRUE(path.IsEmpty());

  session_->CreateDatabase("sales", dir_.c_str());
  session_->CreateDatabase("stock", dir_.c_str());
  EXPECT_EQ(session_->GetDatabaseCount(), 2);
  std::string seen;
  for (VXBOOL more = session_->FirstDatabase(name, path); more;
       more = session_->NextDatabase(name, path))
    seen += std::string(name.c_str()) + ";";
  EXPECT_EQ(seen, "sales;stock;");
  // NextDatabase at the end empties both.
  EXPECT_TRUE(name.IsEmpty());
  EXPECT_TRUE(path.IsEmpty());

  // An unknown name leaves the path alone.
  path = "kept";
  EXPECT_FALSE(session_->FindDatabase("nosuch", path));
  EXPECT_STREQ(path.c_str(), "kept");
  ASSERT_TRUE(session_->FindDatabase("stock", path));
  EXPECT_FALSE(path.IsEmpty());

  ULONG uid = 0, byname = 0;
  ASSERT_TRUE(session_->FindDatabase("stock", path, uid));
  session_->GetDatabaseUID("stock", byname);
  EXPECT_EQ(uid, byname);
  name = "";
  ASSERT_TRUE(session_->FindDatabase(uid, name, path));
  EXPECT_STREQ(name.c_str(), "stock");
  name = "kept";
  EXPECT_FALSE(session_->FindDatabase(uid + 1000, name, path));
  EXPECT_STREQ(name.c_str(), "kept");

  expect_throw([&] { session_->GetDatabaseUID("nosuch", uid); }, kAnyCode,
               "Can't retrieve database UID", "vxppsess.cpp");
  expect_throw([&] { session_->CreateDatabase("sales", dir_.c_str()); },
               kAnyCode, "Can't create database", "vxppsess.cpp");

  // The record API cuts a name at its first '.' in place: in a copy, so
  // the caller's string keeps its text.
  const VXString dotted("depot.db");
  session_->CreateDatabase(dotted, dir_.c_str());
  EXPECT_STREQ(dotted.c_str(), "depot.db");
  EXPECT_TRUE(session_->FindDatabase("depot", path));
  session_->DropDatabase(dotted);
  EXPECT_STREQ(dotted.c_str(), "depot.db");
  EXPECT_FALSE(session_->FindDatabase("depot", path));
  session_->AddDatabase(dotted, dir_.c_str());
  EXPECT_STREQ(dotted.c_str(), "depot.db");
  EXPECT_TRUE(session_->FindDatabase("depot", path));

  // Drop keeps the files, so the database can be added back; delete
  // removes it for good.
  session_->DropDatabase("stock");
  EXPECT_FALSE(session_->FindDatabase("stock", path));
  session_->AddDatabase("stock", dir_.c_str());
  EXPECT_TRUE(session_->FindDatabase("stock", path));
  session_->DeleteDatabase("stock");
  EXPECT_FALSE(session_->FindDatabase("stock", path));
  expect_throw([&] { session_->DropDatabase("stock"); }, kAnyCode,
               "Can't drop database", "vxppsess.cpp");
}

TEST_F(ClassDatabaseTest, ConnectedDatabasesAreTheRegisteredObjects) {
  session_->CreateDatabase("sales", dir_.c_str());
  session_->CreateDatabase("stock", dir_.c_str());
  VXDatabase sales(*session_);
  EXPECT_FALSE(sales.IsActive());
  expect_throw([&] { sales.Connect("nosuch"); }, 101, "Can't connect to database",
               "vxppdbas.cpp");
  sales.Connect("sales");
  EXPECT_TRUE(sales.IsActive());
  EXPECT_STREQ(sales.GetName().c_str(), "sales");
  EXPECT_EQ(vxdbGetDatabaseObjptr(sales.GetHandle()), &sales);

  // A database connected through a raw handle has no object.
  VXHANDLE raw = vxdbAllocDatabase(session_->GetHandle());
  ASSERT_NE(raw, nullptr);
  ASSERT_EQ(vxdbConnect(raw, "stock"), VXDBRET_OK);

  EXPECT_EQ(session_->FindActive("sales"), &sales);
  EXPECT_EQ(session_->FindActive("stock"), nullptr);
  ULONG uid = 0;
  session_->GetDatabaseUID("sales", uid);
  EXPECT_EQ(session_->FindActive(uid), &sales);

  // The walk in connection order: the object, then null for the raw handle.
  EXPECT_EQ(session_->GetFirstActive(), &sales);
  EXPECT_EQ(session_->GetNextActive(), nullptr);
  // A walk of its own position runs beside the scan-less one.
  VRLEN scan = 0;
  EXPECT_EQ(session_->GetFirstActive(scan), &sales);
  EXPECT_EQ(scan, 0);
  EXPECT_EQ(session_->GetNextActive(scan), nullptr);
  EXPECT_EQ(scan, 1);

  session_->DisconnectAll();
  EXPECT_FALSE(sales.IsActive());
  EXPECT_EQ(session_->FindActive("sales"), nullptr);
  vxdbFreeDatabase(raw);
}

TEST_F(ClassDatabaseTest, TableDictionary) {
  session_->CreateDatabase("sales", dir_.c_str());
  VXDatabase db(*session_);
  db.Connect("sales");
  VXString name("stale"), path("stale");
  EXPECT_FALSE(db.FirstTable(name, path));
  EXPECT_TRUE(name.IsEmpty());
  EXPECT_TRUE(path.IsEmpty());
  EXPECT_EQ(db.GetTableCount(), 0);

  make_table(db, "orders");
  make_table(db, "lines");
  EXPECT_EQ(db.GetTableCount(), 2);
  std::string seen;
  for (VXBOOL more = db.FirstTable(name, path); more; more = db.NextTable(name, path))
    seen += std::string(name.c_str()) + ";";
  EXPECT_NE(seen.find("orders;"), std::string::npos);
  EXPECT_NE(seen.find("lines;"), std::string::npos);
  EXPECT_TRUE(name.IsEmpty());
  EXPECT_TRUE(path.IsEmpty());

  // FindTable empties the path whatever it finds.
  path = "stale";
  EXPECT_FALSE(db.FindTable("nosuch", path));
  EXPECT_TRUE(path.IsEmpty());
  ASSERT_TRUE(db.FindTable("orders", path));
  EXPECT_FALSE(path.IsEmpty());

  ULONG uid = 0, byname = 0;
  ASSERT_TRUE(db.FindTable("orders", path, uid));
  db.GetTableUID("orders", byname);
  EXPECT_EQ(uid, byname);
  ASSERT_TRUE(db.FindTable(uid, name, path));
  EXPECT_STREQ(name.c_str(), "orders");
  name = "kept";
  EXPECT_FALSE(db.FindTable(uid + 1000, name, path));
  EXPECT_STREQ(name.c_str(), "kept");

  // Drop and delete report failures alike.
  db.DropTable("lines");
  EXPECT_FALSE(db.FindTable("lines", path));
  expect_throw([&] { db.AddTable("nosuch", dir_.c_str()); }, kAnyCode, "Can't add table",
               "vxppdbas.cpp");
  db.AddTable("lines", dir_.c_str());
  EXPECT_TRUE(db.FindTable("lines", path));
  db.DeleteTable("lines", "");
  EXPECT_FALSE(db.FindTable("lines", path));
  expect_throw([&] { db.DropTable("lines"); }, kAnyCode, "Can't delete table",
               "vxppdbas.cpp");
  expect_throw([&] { db.DeleteTable("lines", ""); }, kAnyCode,
               "Can't delete table", "vxppdbas.cpp");
  expect_throw([&] { db.GetTableUID("lines", uid); }, kAnyCode,
               "Can't retrieve table UID", "vxppdbas.cpp");

  db.Disconnect();
  EXPECT_FALSE(db.IsActive());
}

TEST_F(ClassDatabaseTest, OpenTablesAreTheRegisteredObjects) {
  session_->CreateDatabase("sales", dir_.c_str());
  VXDatabase db(*session_);
  db.Connect("sales");
  make_table(db, "orders");
  make_table(db, "lines");

  VXTable orders(&db);
  orders.Open("orders", VXOPEN_NORMAL);
  VXHANDLE raw = vxdbAllocTable(db.GetHandle());
  ASSERT_NE(raw, nullptr);
  ASSERT_EQ(vxdbOpenTable(raw, "lines", VXOPEN_NORMAL), VXDBRET_OK);

  EXPECT_EQ(db.FindActive("orders"), &orders);
  EXPECT_EQ(db.FindActive("lines"), nullptr);  // open, but no VXTable wraps it
  ULONG uid = 0;
  db.GetTableUID("orders", uid);
  EXPECT_EQ(db.FindActive(uid), &orders);
  EXPECT_EQ(db.GetFirstActive(), &orders);
  EXPECT_EQ(db.GetNextActive(), nullptr);
  VRLEN scan = 0;
  EXPECT_EQ(db.GetFirstActive(scan), &orders);

  db.CloseAll();
  EXPECT_FALSE(orders.IsActive());
  EXPECT_EQ(db.FindActive("orders"), nullptr);
  vxdbFreeTable(raw);

  // A full-text index dictionary on the database.
  EXPECT_NO_THROW(VXFullTextIndexDictionary dict(db));
}

// A multi-record-type table: the parent's records that pass its filter,
// read in the virtual table's own schema.
TEST_F(ClassDatabaseTest, MultiRecordTypeTables) {
  session_->CreateDatabase("sales", dir_.c_str());
  VXDatabase db(*session_);
  db.Connect("sales");
  {
    // A parent without hidden fields, so the virtual fields lie where the
    // parent's do.
    VXTable p(*session_);
    p.SetPath(dir_.c_str());
    p.AddField("kind", VX_INT4, 4);
    p.AddField("body", VX_FSTRING, 8);
    p.Create("mixed", (VXCREATE_MODE)(VXCREATE_NODELFLD | VXCREATE_NONULFLD | VXCREATE_NOROWID |
                                      VXCREATE_NORECBYT));
  }
  db.AddTable("mixed", dir_.c_str());
  {
    VXTable p(db);
    p.Open("mixed", VXOPEN_NORMAL);
    VXRecord w(p);
    const struct {
      int kind;
      const char *body;
    } kRows[] = {{1, "one"}, {2, "two"}, {1, "three"}};
    for (const auto &row : kRows) {
      w.Clear();
      w.SetFieldAsSigned(0, row.kind);
      w.SetFieldAsString(1, row.body);
      w.Write();
    }
  }

  {
    VXTable bad(db);
    bad.AddField("A", VX_INT4, 4);
    expect_throw([&] { bad.CreateMRTTable("bad", "nosuch", VXCREATE_NORMAL, "kind == 1"); },
                 kAnyCode, "Can't create MRT table", "vxpptabl.cpp");
  }
  VXTable t(db);
  t.AddField("A", VX_INT4, 4);
  t.AddField("BC", VX_FSTRING, 8);
  t.CreateMRTTable("ones", "mixed", VXCREATE_NORMAL, "kind == 1");
  t.Open("ones", VXOPEN_NORMAL);
  EXPECT_TRUE(t.IsVTable());
  {
    VXRecord r(t);
    std::string seen;
    for (VXBOOL more = r.First(); more; more = r.Next())
      seen += std::string(r.GetFieldAsString(1).c_str()) + ";";
    EXPECT_EQ(seen, "one;three;");
  }
  const ULONG number = t.GetVTableNumber();
  t.Close();

  // Dropped from the dictionary, the virtual table is entered again under
  // its number; a second entry is refused.
  VXString path;
  ASSERT_TRUE(db.FindTable("ones", path));
  db.DropTable("ones");
  EXPECT_FALSE(db.FindTable("ones", path));
  t.AddMRTTable(db.GetHandle(), "ones", "mixed", number);
  EXPECT_TRUE(db.FindTable("ones", path));
  expect_throw([&] { t.AddMRTTable(db.GetHandle(), "ones", "mixed", number); }, kAnyCode,
               "Can't create MRT table", "vxpptabl.cpp");
  t.Open("ones", VXOPEN_NORMAL);
  VXRecord r(t);
  EXPECT_TRUE(r.First());
}

// What an application does: a database created and connected, a table
// with an integer, a string, a date and a 2-byte field and one index made
// and opened in it, records written, walked, searched and deleted.
TEST_F(ClassDatabaseTest, ApplicationOverADatabase) {
  VXDatabase db(*session_);
  db.Create("shop", dir_.c_str());
  db.Connect("shop");
  ASSERT_TRUE(db.IsActive());

  VXTable table(db);
  table.SetPath(dir_.c_str());
  table.AddField("id", VX_INT4, 4);
  table.AddField("name", VX_FSTRING, 12);
  table.AddField("born", VX_DATE, 4);
  table.AddField("small", VX_INT2, 2);
  VXIndex ix = table.AddIndex("people_byid", 0, 0, 0);
  table.AddSegment(ix, "id", VXSEG_REGSEG);
  table.Create("people", VXCREATE_NORMAL);  // entered in the dictionary by the create
  table.Open("people", VXOPEN_NORMAL);
  EXPECT_EQ(db.FindActive("people"), &table);

  VXRecord r(table);
  const struct {
    int id;
    const char *name;
    VXDate born;
  } kRows[] = {{30, "carol", VXDate(1990, 3, 3)},
               {10, "alice", VXDate(1970, 1, 1)},
               {20, "bob", VXDate(1980, 2, 2)}};
  for (const auto &row : kRows) {
    r.Clear();
    r.SetFieldAsSigned("id", row.id);
    r.SetFieldAsString("name", row.name);
    r.SetFieldAsDate("born", row.born);
    r.SetFieldAsShort(3, -32768);
    r.Write();
  }

  std::string seen;
  for (VXBOOL more = r.First(); more; more = r.Next())
    seen += std::to_string(r.GetFieldAsSigned(0)) + ":" + r.GetFieldAsString("name").c_str() + ";";
  EXPECT_EQ(seen, "10:alice;20:bob;30:carol;");
  EXPECT_FALSE(r.Next());

  r.Clear();
  r.SetFieldAsSigned(0, 15);
  EXPECT_FALSE(r.Find(VXFIND_EQ));
  r.SetFieldAsSigned(0, 20);
  ASSERT_TRUE(r.Find(VXFIND_EQ));
  EXPECT_EQ(r.GetFieldAsDate("born"), VXDate(1980, 2, 2));
  // The 2-byte field's text is read into at least 129 bytes, not its
  // length + 1 (which would cut "-32768" to "-3").
  EXPECT_STREQ(r.GetFieldAsString(3).c_str(), "-32768");
  expect_throw([&] { r.GetFieldAsBool("nosuch"); }, VXDBRET_NOSUCHFIELD, "No such field",
               "vxpprecd.cpp");
  r.Delete();
  EXPECT_EQ(r.GetRecordCount(), 2u);
  r.SetFieldAsSigned(0, 20);
  EXPECT_FALSE(r.Find(VXFIND_EQ));
}

}  // namespace
