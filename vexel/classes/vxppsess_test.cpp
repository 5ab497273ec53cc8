// Sessions, tables, records and the definition views against the stand-in:
// a table created and walked, the quiet searches, field access by number and
// name, and the errors the classes throw.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/peers/vexelsrv/standin_testlib.h"
#include "vexel/vxatrd.h"
#include "vexel/vxfile.h"
#include "vexel/vxpp.h"

namespace {

template <class F>
void expect_throw(F f, NINT code, const char *msg, const char *file) {
  try {
    f();
    ADD_FAILURE() << "no exception";
  } catch (const VXException &e) {
    EXPECT_EQ(e.GetErrorCode(), code);
    EXPECT_STREQ(e.GetErrorMsg(), msg);
    EXPECT_STREQ(e.GetSourceFile(), file);
  }
}

TEST(VXField, DefaultViewHasNoHandle) {
  VXField f;
  EXPECT_EQ(f.GetError(), VXDBRET_NULHANDLE);
  expect_throw([&] { f.SetError(VXDBRET_INVARG); }, VXDBRET_NULHANDLE,
               "Null handle detected in VXBase::SetError", "vxppbase.cpp");
}

TEST(VXSession, WithoutLogon) {
  VXSession s(VXSESSION_VEXEL);
  EXPECT_FALSE(s.IsActive());
  expect_throw([&] { s.IsPrimaryServer(); }, VXDBRET_NOTACTIVE, "Can't retrieve server role",
               "vxppsess.cpp");
  expect_throw([&] { s.BeginImpersonation(1); }, VXDBRET_NOTSUPPORTED, "Can't begin impersonation",
               "vxppsess.cpp");
  expect_throw([&] { s.EndImpersonation(); }, VXDBRET_NOTSUPPORTED, "Can't end impersonation",
               "vxppsess.cpp");
  EXPECT_EQ(VXSession::SetConfigurationFile((pTEXT) "x.cfg"), VXDBRET_NOTSUPPORTED);
  EXPECT_EQ(VXSession::StartDatabaseEngine(), VXDBRET_OK);
  VXSession::StopDatabaseEngine();
  EXPECT_NO_THROW(s.GetPassword());
  expect_throw([] { VXTable t((const VXSession *)nullptr); }, VXDBRET_NOTSESSION,
               "Invalid session handle", "vxpptabl.cpp");
  expect_throw([] { VXRecord r((const VXTable *)nullptr); }, VXDBRET_NOTTABLE,
               "Invalid table handle", "vxpprecd.cpp");
  vxThrdTerm();
}

// A session logged on to a stand-in of its own and a table "people" with an
// integer, a string, a date and a 2-byte field and one index on the integer.
class ClassTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session_ = std::make_unique<VXSession>(VXSESSION_VEXEL);
    session_->Logon(srv_.name().c_str(), "alice", "secret");
    table_ = std::make_unique<VXTable>(*session_);
    table_->AddField("id", VX_INT4, 4);
    table_->AddField("name", VX_FSTRING, 12);
    table_->AddField("born", VX_DATE, 4);
    table_->AddField("small", VX_INT2, 2);
    VXIndex ix = table_->AddIndex("byid", 0, 0, 0);
    table_->AddSegment(ix, "id", VXSEG_REGSEG);
    table_->Create("people", VXCREATE_NORMAL);
    table_->Open("people", VXOPEN_NORMAL);
  }
  void TearDown() override {
    table_.reset();
    session_.reset();
    vxThrdTerm();
  }
  void add(VXRecord &r, int id, const char *name, const VXDate &born) {
    r.Clear();
    r.SetFieldAsSigned("id", id);
    r.SetFieldAsString("name", name);
    r.SetFieldAsDate("born", born);
    r.SetFieldAsShort(3, -32768);
    r.Write();
  }
  standin_test::StandIn srv_;
  std::unique_ptr<VXSession> session_;
  std::unique_ptr<VXTable> table_;
};

TEST_F(ClassTableTest, WriteWalkFindDelete) {
  EXPECT_TRUE(session_->IsActive());
  EXPECT_TRUE(table_->IsActive());
  EXPECT_STREQ(table_->GetName().c_str(), "people");
  // The table registered itself with its handle.
  EXPECT_EQ(vxdbGetTableObjptr(table_->GetHandle()), table_.get());

  VXRecord r(*table_);
  add(r, 30, "carol", VXDate(1990, 3, 3));
  add(r, 10, "alice", VXDate(1970, 1, 1));
  add(r, 20, "bob", VXDate(1980, 2, 2));
  EXPECT_EQ(r.GetRecordCount(), 3u);

  // Index order, and Next after the last ends quietly.
  std::vector<std::string> seen;
  for (VXBOOL more = r.First(); more; more = r.Next())
    seen.push_back(std::to_string(r.GetFieldAsSigned(0)) + ":" +
                   r.GetFieldAsString("name").c_str());
  EXPECT_EQ(seen, (std::vector<std::string>{"10:alice", "20:bob", "30:carol"}));
  EXPECT_FALSE(r.Next());

  r.Clear();
  r.SetFieldAsSigned(0, 15);
  EXPECT_FALSE(r.Find(VXFIND_EQ));
  r.SetFieldAsSigned(0, 20);
  ASSERT_TRUE(r.Find(VXFIND_EQ));
  EXPECT_EQ(r.GetFieldAsDate("born"), VXDate(1980, 2, 2));
  EXPECT_EQ(r.GetFieldAsShort(3), -32768);
  // A 2-byte field's text needs more than its length + 1.
  EXPECT_STREQ(r.GetFieldAsString(3).c_str(), "-32768");
  EXPECT_EQ(r.GetFieldName(1).Compare("name"), 0);
  EXPECT_EQ(r.GetFieldType("born"), VX_DATE);

  VXRecord copy(r);  // its own buffer and position
  r.Delete();
  EXPECT_EQ(r.GetRecordCount(), 2u);
  EXPECT_EQ(copy.GetFieldAsSigned(0), 20);
  EXPECT_TRUE(r.First());
  EXPECT_TRUE(r.Next());
  EXPECT_EQ(r.GetFieldAsSigned(0), 30);
}

TEST_F(ClassTableTest, ConditionsCopiesRowidsAndJumps) {
  VXRecord r(*table_);
  add(r, 10, "alice", VXDate(1970, 1, 1));
  add(r, 20, "bob", VXDate(1980, 2, 2));
  add(r, 30, "carol", VXDate(1990, 3, 3));
  ASSERT_TRUE(r.First());

  // A condition on the buffer: true, then false on the next record.
  r.CndxCompile("id < 15");
  VXString expr;
  r.CndxGetExpression(expr);
  EXPECT_STREQ(expr.c_str(), "id < 15");
  EXPECT_TRUE(r.CndxEval());
  ASSERT_TRUE(r.Next());
  EXPECT_FALSE(r.CndxEval());
  r.CndxFree();

  // A copy of the buffer compares equal; a changed one differs.
  VXRecord other(*table_);
  other.CopyBuffer(r);
  EXPECT_TRUE(r.Compare(&other));
  other.SetFieldAsSigned(0, 99);
  EXPECT_FALSE(r.Compare(&other));

  VXROWID rowid = r.GetRowid();
  ASSERT_TRUE(r.First());
  ASSERT_TRUE(r.FindRowid(rowid, VXFIND_EQ));
  EXPECT_EQ(r.GetFieldAsSigned(0), 20);
  EXPECT_FALSE(r.FindRowid(rowid + 1000, VXFIND_EQ));

  ASSERT_TRUE(r.First());
  EXPECT_TRUE(r.JumpTo(2));
  EXPECT_EQ(r.GetFieldAsSigned(0), 30);
  EXPECT_FALSE(r.JumpTo(5));

  // A filter on the record skips what it refuses.
  r.SetFilter("id > 15");
  EXPECT_TRUE(r.IsFiltered());
  ASSERT_TRUE(r.First());
  EXPECT_EQ(r.GetFieldAsSigned(0), 20);
  r.GetFilter(expr);
  EXPECT_STREQ(expr.c_str(), "id > 15");
  EXPECT_EQ(r.NumberOfKeyEntries("byid"), 3);
}

TEST_F(ClassTableTest, SessionQueriesWhileLoggedOn) {
  EXPECT_NO_THROW(session_->IsPrimaryServer());
  EXPECT_NE(session_->ServerDateTime().GetDateTime(), 0.0);
  EXPECT_STREQ(session_->GetUserLogonName().c_str(), "alice");
  EXPECT_STREQ(session_->GetPassword().c_str(), "");
  session_->SetPathPrefix("/tmp");
  EXPECT_STREQ(session_->GetPathPrefix().c_str(), "/tmp");
  session_->ClearPathPrefix();
  EXPECT_STREQ(session_->GetPathPrefix().c_str(), "");
  expect_throw([&] { session_->SetLogPath("x"); }, VXDBRET_NOTSUPPORTED, "Can't set the log path",
               "vxppsess.cpp");
}

TEST_F(ClassTableTest, FieldErrors) {
  VXRecord r(*table_);
  r.Clear();
  expect_throw([&] { r.GetFieldAsBool("nosuch"); }, VXDBRET_NOSUCHFIELD, "No such field",
               "vxpprecd.cpp");
  try {
    r.GetFieldName(99);
    ADD_FAILURE() << "no exception";
  } catch (const VXException &e) {
    EXPECT_STREQ(e.GetErrorMsg(), "No such field");
    EXPECT_NE(e.GetErrorCode(), VXDBRET_OK);
  }
  expect_throw([&] { table_->FilterRecord("id > 1"); }, VXDBRET_NOTSUPPORTED, "FilterRecord failed",
               "vxpptabl.cpp");
  try {
    table_->GetField("nosuch");
    ADD_FAILURE() << "no exception";
  } catch (const VXException &e) {
    EXPECT_STREQ(e.GetErrorMsg(), "Can't retrieve field");
    EXPECT_NE(e.GetErrorCode(), VXDBRET_OK);
  }
}

TEST_F(ClassTableTest, DefinitionViews) {
  EXPECT_EQ(table_->GetFieldCount(), 4);
  VXField f = table_->GetField("name");
  EXPECT_STREQ(f.GetName().c_str(), "name");
  EXPECT_EQ(f.GetType(), VX_FSTRING);
  EXPECT_EQ(f.GetLength(), 12);
  EXPECT_EQ(f.GetNumber(), 1);
  // The encoding is read through the session's last error: one an earlier
  // call left makes it throw until it is cleared.
  EXPECT_THROW(table_->GetField("nosuch"), VXException);
  const VXField &cf = f;
  EXPECT_THROW(cf.GetFieldStringEncoding(), VXException);
  f.SetFieldStringEncoding(VXString("UTF-8"));
  EXPECT_THROW(cf.GetFieldStringEncoding(), VXException);
  f.ClearError();
  EXPECT_STREQ(cf.GetFieldStringEncoding().c_str(), "UTF-8");
  EXPECT_EQ(table_->GetFieldNumber("born"), 2);
  VXIndex ix = table_->GetIndex("byid");
  EXPECT_STREQ(ix.GetName().c_str(), "byid");
  EXPECT_EQ(ix.GetNumber(), 0);
  ASSERT_EQ(ix.GetSegmentCount(), 1);
  VXSegment seg = ix.GetSegment(0);
  EXPECT_STREQ(seg.GetFieldName().c_str(), "id");
  EXPECT_EQ(seg.GetMode(), VXSEG_REGSEG);
  EXPECT_EQ(seg.GetNumber(), 0);
}

TEST_F(ClassTableTest, TableProperties) {
  EXPECT_GE(table_->GetDatno(), 0);
  EXPECT_GE(table_->GetIdxno("byid"), 0);
  EXPECT_FALSE(table_->GetDataExtension().IsEmpty());
  EXPECT_FALSE(table_->IsVTable());
  expect_throw([&] { table_->DelIndex("nosuch"); }, VXDBRET_NOSUCHINDEX, "Can't delete index",
               "vxpptabl.cpp");
  // A failed lookup inside a composite operation changes nothing.
  try {
    table_->AddSegment("nosuch", "id", VXSEG_REGSEG);
    ADD_FAILURE() << "no exception";
  } catch (const VXException &e) {
    EXPECT_STREQ(e.GetErrorMsg(), "Can't retrieve index");
  }
  EXPECT_EQ(table_->GetIndex(0).GetSegmentCount(), 1);
}

TEST_F(ClassTableTest, DefinitionBeforeCreate) {
  VXTable t(session_.get());
  t.AddField("a", VX_INT4, 4);
  t.AddField("c", VX_INT4, 4);
  t.InsertField("c", "b", VX_INT4, 4);
  EXPECT_EQ(t.GetFieldNumber("b"), 1);
  t.MoveField("a", 2);
  EXPECT_EQ(t.GetFieldNumber("a"), 2);
  VXIndex ix = t.AddIndex("byab", 0, 1, 0);
  ix.AddSegment(t.GetField("a"), VXSEG_REGSEG);
  ix.InsertSegment(0, t.GetField("b"), VXSEG_REGSEG);
  EXPECT_STREQ(ix.GetSegment(0).GetFieldName().c_str(), "b");
  EXPECT_STREQ(ix.GetSegment(1).GetFieldName().c_str(), "a");
  EXPECT_TRUE(ix.GetDuplicateFlag());
  t.DelSegment("byab", 0);
  EXPECT_EQ(ix.GetSegmentCount(), 1);
  t.Create("abc", VXCREATE_NORMAL);
  t.Open("abc", VXOPEN_NORMAL);
  EXPECT_EQ(t.GetFieldCount(), 3);
}

TEST_F(ClassTableTest, ResourcesAddFindWalk) {
  VXResource none(*table_);
  EXPECT_EQ(none.GetType(), 0u);
  EXPECT_EQ(none.GetNumber(), 0u);
  EXPECT_FALSE(none.Find(70000, 7, false));

  VXResource res(*table_, 70000, 7, "notes");
  char data[] = "hello";
  res.Add(data, sizeof data);
  VXResource byname(*table_);
  ASSERT_TRUE(byname.Find("notes", false));
  EXPECT_EQ(byname.GetType(), 70000u);
  ASSERT_EQ(byname.GetDataLength(), (VRLEN)sizeof data);
  EXPECT_STREQ((const char *)byname.GetData(), "hello");

  // The walk reaches ours and ends quietly.
  VXResource walk(*table_);
  bool seen = false;
  for (VXBOOL more = walk.First(false); more; more = walk.Next(false))
    seen = seen || walk.GetName().Compare("notes") == 0;
  EXPECT_TRUE(seen);
  EXPECT_FALSE(walk.Next(false));

  byname.Delete();
  EXPECT_FALSE(VXResource(*table_).Find("notes", false));
}

TEST_F(ClassTableTest, FullTextIndexDefinition) {
  VXTable t(*session_);
  t.AddField("id", VX_INT4, 4);
  t.AddField("body", VX_STRING, 200);
  VXFullTextIndex fti = t.AddFullTextIndex("words");
  fti.AddField(t.GetField("body"), 1);
  EXPECT_EQ(t.GetFullTextIndexCount(), 1);
  EXPECT_EQ(fti.GetFieldCount(), 1);
  EXPECT_STREQ(fti.GetField(0).GetName().c_str(), "body");
  EXPECT_EQ(fti.GetNumber(), 0);
  EXPECT_STREQ(t.GetFullTextIndex("words").GetName().c_str(), "words");
  expect_throw([&] { t.DelFullTextIndex("nosuch"); }, VXDBRET_NOSUCHINDEX, "Can't delete index",
               "vxpptabl.cpp");
  t.DelFullTextIndex("words");
  EXPECT_EQ(t.GetFullTextIndexCount(), 0);
  VXFullTextIndexDictionary dict(t);
  EXPECT_NE(dict.GetHandle(), nullptr);
}

TEST_F(ClassTableTest, TypedFieldsByName) {
  VXTable t(*session_);
  struct Col {
    const char *name;
    VXDBTYPE type;
    VRLEN len;
  };
  const Col kCols[] = {{"id", VX_INT4, 4},     {"b", VX_BOOL, 1},     {"m", VX_MONEY, 4},
                       {"f", VX_DFLOAT, 8},    {"big", VX_INT8, 8},   {"cur", VX_CURRENCY, 8},
                       {"num", VX_NUMBER, 20}, {"tm", VX_TIME, 4},    {"ts", VX_TIMES, 8},
                       {"s", VX_STRING, 300},  {"bl", VX_4STRING, 64}};
  for (const Col &c : kCols) t.AddField(c.name, c.type, c.len);
  t.AddSegment(t.AddIndex("byid", 0, 0, 0), "id", VXSEG_REGSEG);
  t.Create("typed", VXCREATE_NORMAL);
  t.Open("typed", VXOPEN_NORMAL);

  VXRecord r(t);
  r.Clear();
  r.SetFieldAsSigned("id", 300);
  r.SetFieldAsBool("b", 1);
  r.SetFieldAsMoney("m", VXMoney(VXString("12.34")));
  r.SetFieldAsFloat("f", 2.5);
  r.SetFieldAsBigint("big", VXBigint((VXBIGINT)-1234567890123));
  r.SetFieldAsCurrency("cur", VXCurrency(VXString("7.25")));
  r.SetFieldAsNumber("num", VXNumber(VXString("3.125")));
  r.SetFieldAsTime("tm", VXTime(10, 20, 30));
  r.SetFieldAsDateTime("ts", VXDateTime(2024, 3, 1, 10, 20, 30));
  const std::string long_text(300, 'x');
  r.SetFieldAsString("s", long_text.c_str());
  VXBlob blob("\x01\x02\x03", 3);
  r.SetFieldAsBlob("bl", blob);
  r.Write();

  VXRecord back(t);
  ASSERT_TRUE(back.First());
  EXPECT_EQ(back.GetFieldAsChar("id"), 44);  // the low byte of 300
  EXPECT_EQ(back.GetFieldAsWord("id"), 300);
  EXPECT_TRUE(back.GetFieldAsBool("b"));
  EXPECT_EQ(back.GetFieldAsMoney("m").AsMoney(), 1234);
  EXPECT_DOUBLE_EQ(back.GetFieldAsFloat("f"), 2.5);
  EXPECT_EQ(back.GetFieldAsBigint("big").AsBigint(), -1234567890123);
  EXPECT_EQ(back.GetFieldAsCurrency("cur").AsCurrency(), 72500);
  EXPECT_STREQ(back.GetFieldAsNumber("num").AsString().c_str(), "3.125");
  EXPECT_EQ(back.GetFieldAsTime("tm"), VXTime(10, 20, 30));
  EXPECT_EQ(back.GetFieldAsDateTime("ts"), VXDateTime(2024, 3, 1, 10, 20, 30));
  // 300 characters of data: a buffer of 301, past the 129 minimum.
  EXPECT_EQ(std::string(back.GetFieldAsString("s").c_str()), long_text);
  VXBlob got;
  back.GetFieldAsBlob("bl", got);
  EXPECT_EQ(got, blob);
  expect_throw([&] { back.SetFieldAsFloat("nosuch", 1.0); }, VXDBRET_NOSUCHFIELD, "No such field",
               "vxpprecd.cpp");
}

TEST_F(ClassTableTest, Batches) {
  VXRecord r(*table_);
  add(r, 30, "carol", VXDate(1990, 3, 3));
  add(r, 10, "alice", VXDate(1970, 1, 1));

  // An insert batch adds its records when it ends.
  r.SetBatch(VXBATCH_INSERT, 0, 0);
  EXPECT_TRUE(r.IsBatchActive());
  EXPECT_EQ(r.BatchMode() & 0xff, (VXBATCH_MODE)VXBATCH_INSERT);  // flags above the low byte
  for (int id : {20, 40}) {
    r.Clear();
    r.SetFieldAsSigned("id", id);
    r.SetFieldAsString("name", "batch");
    r.InsertBatch();
  }
  r.EndBatch();
  EXPECT_FALSE(r.IsBatchActive());
  EXPECT_EQ(r.GetRecordCount(), 4u);

  // A read batch in index order; NextInBatch ends quietly.
  r.SetBatch(VXBATCH_READINDEX, 0, 0);
  std::vector<int> ids;
  while (r.NextInBatch()) ids.push_back(r.GetFieldAsSigned(0));
  EXPECT_EQ(ids, (std::vector<int>{10, 20, 30, 40}));
  EXPECT_EQ(r.BatchTotal(), 4);
  r.EndBatch();

  // NextBatch reports the same end as an error.
  r.SetBatch(VXBATCH_READINDEX, 0, 0);
  for (int i = 0; i < 4; i++) r.NextBatch();
  expect_throw([&] { r.NextBatch(); }, 428, "VXRecord::NextBatch failed", "vxpprecd.cpp");
  r.EndBatch();
  expect_throw([&] { r.NextInBatch(); }, VXDBRET_BATCHNOTACTIVE, "VXRecord::NextInBatch failed",
               "vxpprecd.cpp");
  expect_throw([&] { r.InsertBatch(); }, VXDBRET_BATCHNOTACTIVE,
               "VXRecord::InsertBatch failed", "vxpprecd.cpp");
  expect_throw([&] { r.SetBatch(7, 0, 0); }, VXDBRET_INVBATCHMODE, "VXRecord::SetBatch failed",
               "vxpprecd.cpp");
}

TEST_F(ClassTableTest, FullTextSearch) {
  VXTable docs(*session_);
  docs.AddField("id", VX_INT4, 4);
  docs.AddField("body", VX_STRING, 40);
  docs.AddFullTextIndex("docs_words").AddField(docs.GetField("body"), 1);
  docs.Create("docs", VXCREATE_NORMAL);
  docs.Open("docs", VXOPEN_NORMAL);
  VXRecord r(docs);
  const char *bodies[] = {"the quick brown fox", "a lazy dog", "Quick dog, quick!"};
  for (int i = 0; i < 3; i++) {
    r.Clear();
    r.SetFieldAsSigned(0, i + 1);
    r.SetFieldAsString(1, bodies[i]);
    r.Write();
  }
  struct Case {
    const char *query;
    std::vector<int> ids;
  };
  const Case kCases[] = {{"quick", {1, 3}}, {"dog", {2, 3}}, {"cat", {}}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.query);
    VXString q(c.query);
    r.FullTextSearchOn(q);
    EXPECT_TRUE(r.IsFullTextSearchOn());
    std::vector<int> got;
    for (VXBOOL more = r.First(); more; more = r.Next()) got.push_back(r.GetFieldAsSigned(0));
    EXPECT_EQ(got, c.ids);
    r.FullTextSearchOff();
    EXPECT_FALSE(r.IsFullTextSearchOn());
  }

  // A query that is not words: the server's error, then its details.
  VXString bad("quick +dog");
  expect_throw([&] { r.FullTextSearchOn(bad); }, 597, "Can't set Full Text Search criteria",
               "vxpprecd.cpp");
  NINT type = 0, pos = 0;
  r.GetFullTextSearchErrorDetails(&type, &pos);
  EXPECT_EQ(type, 1);
  EXPECT_EQ(pos, 6);
  expect_throw([&] { r.GetFullTextSearchErrorDetails(nullptr, &pos); }, VXDBRET_ARGNUL,
               "Can't turn off Full Text Search criteria", "vxpprecd.cpp");
  // An index number the server does not have.
  r.SetDefaultFullTextIndex(1);
  VXString q("quick");
  expect_throw([&] { r.FullTextSearchOn(q); }, 408, "Can't set Full Text Search criteria",
               "vxpprecd.cpp");
  r.SetDefaultFullTextIndex(0);
  r.FullTextSearchOn(q);
  EXPECT_TRUE(r.First());
  r.FullTextSearchOff();
}

// A table cloned through another object: the definition without the
// records, under the new name.
TEST_F(ClassTableTest, Clone) {
  VXRecord r(*table_);
  add(r, 10, "alice", VXDate(1970, 1, 1));
  VXTable copy(*session_);
  table_->Clone(copy, "twins");
  copy.Open("twins", VXOPEN_NORMAL);
  EXPECT_EQ(copy.GetFieldCount(), 4);
  EXPECT_STREQ(copy.GetField(2).GetName().c_str(), "born");
  EXPECT_EQ(copy.GetIndexCount(), 1);
  VXRecord c(copy);
  EXPECT_FALSE(c.First());
  VXTable other(*session_);
  try {
    table_->Clone(other, "twins");  // the files are there already
    ADD_FAILURE() << "no exception";
  } catch (const VXException &e) {
    EXPECT_NE(e.GetErrorCode(), VXDBRET_OK);
    EXPECT_EQ(e.GetErrorCode(), vxdbGetError(table_->GetHandle()));
    EXPECT_STREQ(e.GetErrorMsg(), "Error Cloning table");
  }
}

// An engine data file opened by the caller: attached with the schema the
// file holds, detached with the file left open.
TEST_F(ClassTableTest, AttachToAnEngineFile) {
  {
    VXTable t(*session_);
    t.AddField("qty", VX_INT4, 4);
    t.AddField("note", VX_FSTRING, 6);
    VXIndex ix = t.AddIndex("byqty", 0, 1, 0);
    t.AddSegment(ix, "qty", VXSEG_INTSEG);
    t.Create("att", VXCREATE_NORMAL);
  }
  session_->SwitchInstance();
  const FILNO datno = OPNRFILX(-1, "att.dat", 1 | 8, "");  // shared, read-only
  ASSERT_GE(datno, 0);
  struct Case {
    const char *what;
    bool extended;
  };
  const Case kCases[] = {{"Attach", false}, {"AttachXtd", true}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    VXTable t(*session_);
    if (c.extended)
      t.AttachXtd(datno, 0, nullptr, nullptr);
    else
      t.Attach(datno);
    EXPECT_TRUE(t.IsActive());
    EXPECT_EQ(t.GetFieldCount(), 2);
    EXPECT_STREQ(t.GetField(1).GetName().c_str(), "note");
    expect_throw([&] { t.Attach(datno); }, VXDBRET_ISACTIVE, "Can't attach table", "vxpptabl.cpp");
    expect_throw([&] { t.AttachXtd(datno, 0, nullptr, nullptr); }, VXDBRET_ISACTIVE,
                 "Can't attach table (extended)", "vxpptabl.cpp");
    t.Detach();
    EXPECT_FALSE(t.IsActive());
  }
  EXPECT_EQ(CLRFIL(datno), 0);
}

TEST_F(ClassTableTest, FailingKeyPositionThrowsAHeapException) {
  VXRecord r(*table_);
  r.Clear();  // no current record
  try {
    r.GetRecordKeyPos();
    ADD_FAILURE() << "no exception";
  } catch (VXException *e) {
    EXPECT_STREQ(e->GetErrorMsg(), "Can't retrieve record position");
    EXPECT_STREQ(e->GetSourceFile(), "vxpprecd.cpp");
    EXPECT_NE(e->GetErrorCode(), VXDBRET_OK);
    delete e;
  }
}

}  // namespace
