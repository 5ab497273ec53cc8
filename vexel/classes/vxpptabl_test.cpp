// Changes to an open table's files through VXTable against the stand-in:
// alteration to a changed definition and the change bits before it, index
// conditions, create mode, rebuilds, system filters, truncation, removal,
// and VXDatabase::RenameTable.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/peers/vexelsrv/standin_testlib.h"
#include "vexel/vxatrd.h"
#include "vexel/vxpp.h"

namespace {

// The record API's own code, where the test does not pin it.
constexpr NINT kAnyCode = -1;

template <class F>
void expect_throw(F f, NINT code, const char *msg) {
  try {
    f();
    ADD_FAILURE() << "no exception";
  } catch (const VXException &e) {
    if (code != kAnyCode) {
      EXPECT_EQ(e.GetErrorCode(), code);
    }
    EXPECT_NE(e.GetErrorCode(), VXDBRET_OK);
    EXPECT_STREQ(e.GetErrorMsg(), msg);
    EXPECT_STREQ(e.GetSourceFile(), "vxpptabl.cpp");
  }
}

// A session on a stand-in of its own and the open table "stock": qty
// (VX_INT4) and code (VX_FSTRING 8), the index byqty on qty with
// duplicates, holding the records 7, 5 and 12.
class ClassTableFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    try {
      session_ = std::make_unique<VXSession>(VXSESSION_VEXEL);
      session_->Logon(srv_.name().c_str(), "alice", "secret");
      table_ = std::make_unique<VXTable>(*session_);
      table_->AddField("qty", VX_INT4, 4);
      table_->AddField("code", VX_FSTRING, 8);
      VXIndex ix = table_->AddIndex("byqty", VXINDEX_FIXED, 1, 0);
      table_->AddSegment(ix, "qty", VXSEG_INTSEG);
      table_->Create("stock", VXCREATE_NORMAL);
      table_->Open("stock", VXOPEN_EXCLUSIVE);
      for (int q : {7, 5, 12}) add(q);
    } catch (const VXException &e) {
      FAIL() << e.GetErrorCode() << " " << e.GetErrorMsg() << " " << e.GetSourceFile() << ":"
             << e.GetLineNbr();
    }
  }
  void TearDown() override {
    table_.reset();
    session_.reset();
    vxThrdTerm();
  }
  void add(int qty) {
    VXRecord r(*table_);
    r.Clear();
    r.SetFieldAsSigned("qty", qty);
    std::string code = "c";
    code += std::to_string(qty);
    r.SetFieldAsString("code", code.c_str());
    r.Write();
  }
  // The qty of every record in the order of byqty.
  std::string by_qty() {
    VXRecord r(*table_);
    r.SetDefaultIndex(0);
    std::string seen;
    for (VXBOOL more = r.First(); more; more = r.Next())
      seen += std::to_string(r.GetFieldAsSigned("qty")) + ";";
    return seen;
  }
  bool exists(const std::string &file) const {
    struct stat st;
    return stat((srv_.dir() + "/" + file).c_str(), &st) == 0;
  }
  standin_test::StandIn srv_;
  std::unique_ptr<VXSession> session_;
  std::unique_ptr<VXTable> table_;
};

// The change bits follow the definition; Alter brings the files into line
// and keeps the records.
TEST_F(ClassTableFilesTest, AlterToAChangedDefinition) {
  EXPECT_EQ(table_->GetStatus(), 0u);  // as opened: nothing to do
  table_->AddField("extra", VX_INT4, 4);
  EXPECT_EQ(table_->GetStatus() & VXDB_CHANGE_FULL, (ULONG)VXDB_CHANGE_FULL);
  table_->Alter(VXDB_ALTER_NORMAL);
  EXPECT_EQ(table_->GetStatus(), 0u);
  EXPECT_EQ(table_->GetFieldCount(), 3);
  EXPECT_EQ(by_qty(), "5;7;12;");
  {
    // The new field is in the records.
    VXRecord r(*table_);
    ASSERT_TRUE(r.First());
    r.SetFieldAsSigned("extra", 99);
    r.Write();
    ASSERT_TRUE(r.First());
    EXPECT_EQ(r.GetFieldAsSigned("extra"), 99);
  }
  expect_throw([&] { table_->Alter(2); }, VXDBRET_INVALTERACTION, "Can't alter table");

  // Nothing to alter behind a closed handle.
  VXTable closed(*session_);
  expect_throw([&] { closed.Alter(VXDB_ALTER_NORMAL); }, kAnyCode, "Can't alter table");
}

// A condition read into strings of every starting state, by number and by
// name: grown, cut, or emptied when the index has none.
TEST_F(ClassTableFilesTest, ConditionalIndexExpressions) {
  struct Case {
    const char *what;
    const char *before;  // null: a null string
  };
  const Case kCases[] = {
      {"null", nullptr},
      {"empty", ""},
      {"shorter", "ab"},
      {"longer", "a text longer than any condition here"},
  };
  // No condition: the string is emptied.
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    VXString s;
    if (c.before) s = c.before;
    table_->GetCndxIndex(0, s);
    EXPECT_TRUE(s.IsEmpty());
    if (c.before) s = c.before;
    table_->GetCndxIndex("byqty", s);
    EXPECT_TRUE(s.IsEmpty());
  }

  table_->UpdateCndxIndex("byqty", "qty > 6");
  EXPECT_EQ(by_qty(), "7;12;");  // the index rebuilt under its condition
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    VXString s;
    if (c.before) s = c.before;
    table_->GetCndxIndex(0, s);
    EXPECT_STREQ(s.c_str(), "qty > 6");
    EXPECT_EQ(s.Length(), 7);
    if (c.before) s = c.before;
    table_->GetCndxIndex("byqty", s);
    EXPECT_STREQ(s.c_str(), "qty > 6");
  }
  table_->UpdateCndxIndex(0, "qty > 10");
  EXPECT_EQ(by_qty(), "12;");
  VXString s("kept");
  table_->GetCndxIndex(0, s);
  EXPECT_STREQ(s.c_str(), "qty > 10");

  // No such index: the copy fails and throws; the update too.
  expect_throw([&] { table_->GetCndxIndex(5, s); }, VXDBRET_NOTINDEX, "GetCndxIndex failed");
  expect_throw([&] { table_->GetCndxIndex("none", s); }, VXDBRET_NOTINDEX,
               "GetCndxIndex failed");
  EXPECT_TRUE(s.IsEmpty());  // sized for no condition before the copy failed
  expect_throw([&] { table_->UpdateCndxIndex("none", "qty > 1"); }, VXDBRET_NOTINDEX,
               "UpdateCndxIndex failed");
  expect_throw([&] { table_->UpdateCndxIndex(5, "qty > 1"); }, kAnyCode,
               "UpdateCndxIndex failed");
}

TEST_F(ClassTableFilesTest, UpdateCreateMode) {
  const VXCREATE_MODE mode = table_->GetCreateMode();
  table_->UpdateCreateMode(mode);  // the same: nothing to do
  table_->UpdateCreateMode((VXCREATE_MODE)(mode | VXCREATE_PREIMG));
  EXPECT_TRUE(table_->GetCreateMode() & VXCREATE_PREIMG);
  EXPECT_EQ(by_qty(), "5;7;12;");
  // A read-only table keeps its mode.
  table_->Close();
  table_->Open("stock", VXOPEN_READONLY);
  expect_throw([&] { table_->UpdateCreateMode(VXCREATE_NORMAL); }, VXDBRET_READONLY,
               "UpdateCreateMode failed");
  EXPECT_TRUE(table_->GetCreateMode() & VXCREATE_PREIMG);
}

// Every rebuild mode leaves the table open with its records and indexes
// whole.
TEST_F(ClassTableFilesTest, Rebuild) {
  const VXREBUILD_MODE kModes[] = {VXREBUILD_NONE, VXREBUILD_PURGEDUP, VXREBUILD_UPDATEIFIL,
                                   VXREBUILD_COMPACT};
  // The callback is process-wide and answers nothing the caller could use.
  table_->SetRebuildCallback([](uint32_t, char, char *) {}, 100);
  table_->SetRebuildCallback(nullptr, 0);
  for (VXREBUILD_MODE mode : kModes) {
    SCOPED_TRACE(mode);
    table_->Rebuild(mode);
    EXPECT_TRUE(table_->IsActive());
    EXPECT_EQ(by_qty(), "5;7;12;");
  }
  VXTable closed(*session_);
  expect_throw([&] { closed.Rebuild(VXREBUILD_NONE); }, kAnyCode, "Can't rebuild table");
}

TEST_F(ClassTableFilesTest, SystemFilters) {
  table_->SystemFilterOn(VXSYSFILTER_BOTH);
  table_->SystemFilterOff(VXSYSFILTER_WRITE);
  table_->SystemFilterOff(VXSYSFILTER_READ);
  for (NINT bad : {0, 4}) {
    SCOPED_TRACE(bad);
    expect_throw([&] { table_->SystemFilterOn((VXSYSFILTER)bad); }, VXDBRET_INVARG,
                 "can't set system wide filter");
    expect_throw([&] { table_->SystemFilterOff((VXSYSFILTER)bad); }, VXDBRET_INVARG,
                 "can't delete system wide filter");
  }
  VXTable closed(*session_);
  expect_throw([&] { closed.SystemFilterOn(VXSYSFILTER_READ); }, VXDBRET_NOTACTIVE,
               "can't set system wide filter");
}

TEST_F(ClassTableFilesTest, Truncate) {
  table_->Truncate();
  EXPECT_TRUE(table_->IsActive());
  EXPECT_EQ(by_qty(), "");
  add(4);
  EXPECT_EQ(by_qty(), "4;");
  VXTable closed(*session_);
  expect_throw([&] { closed.Truncate(); }, VXDBRET_NOTACTIVE, "Truncate failed");
}

// Remove deletes the files; the object stays usable, as newly built.
TEST_F(ClassTableFilesTest, Remove) {
  ASSERT_TRUE(exists("stock.dat"));
  table_->Remove();
  EXPECT_FALSE(exists("stock.dat"));
  EXPECT_FALSE(table_->IsActive());
  EXPECT_EQ(table_->GetFieldCount(), 0);
  expect_throw([&] { table_->Remove(); }, VXDBRET_NOTACTIVE, "can't remove table");
  expect_throw([&] { table_->Open("stock", VXOPEN_NORMAL); }, kAnyCode, "Can't open table");

  // The same object defines and creates a table again.
  table_->AddField("n", VX_INT4, 4);
  table_->Create("again", VXCREATE_NORMAL);
  table_->Open("again", VXOPEN_NORMAL);
  EXPECT_TRUE(table_->IsActive());
  EXPECT_EQ(vxdbGetTableObjptr(table_->GetHandle()), table_.get());
}

// A database renames a closed table's files; the new name opens it with
// its records, the old one no longer.
TEST_F(ClassTableFilesTest, DatabaseRenameTable) {
  table_->Close();
  // A database renames the tables entered in its dictionary.
  const char *step = "logon";
  try {
    VXSession owner(VXSESSION_VXDB);
    owner.Create(srv_.name().c_str(), "alice", "secret");
    owner.Logon(srv_.name().c_str(), "alice", "secret");
    VXDatabase db(owner);
    const std::string dir = srv_.dir() + "/";
    step = "create";
    db.Create("depot", dir.c_str());
    step = "connect";
    db.Connect("depot");
    step = "add";
    db.AddTable("stock", dir.c_str());
    step = "rename";
    db.RenameTable("stock", "goods");
    EXPECT_TRUE(exists("goods.dat"));
    EXPECT_FALSE(exists("stock.dat"));
    step = "open";
    VXTable goods(*session_);
    goods.Open("goods", VXOPEN_NORMAL);
    VXRecord r(goods);
    EXPECT_EQ(r.GetRecordCount(), 3u);
    VXTable stock(*session_);
    expect_throw([&] { stock.Open("stock", VXOPEN_NORMAL); }, kAnyCode, "Can't open table");
    step = "second rename";
    try {
      db.RenameTable("stock", "other");
      ADD_FAILURE() << "no exception";
    } catch (const VXException &e) {
      EXPECT_NE(e.GetErrorCode(), VXDBRET_OK);
      EXPECT_STREQ(e.GetErrorMsg(), "Can't rename table");
      EXPECT_STREQ(e.GetSourceFile(), "vxppdbas.cpp");
    }
    EXPECT_TRUE(exists("goods.dat"));
  } catch (const VXException &e) {
    FAIL() << step << ": " << e.GetErrorCode() << " " << e.GetErrorMsg() << " " << e.GetSourceFile() << ":"
           << e.GetLineNbr();
  } catch (const VXException *e) {
    FAIL() << step << ": " << e->GetErrorCode() << " " << e->GetErrorMsg();
  }
}

}  // namespace
