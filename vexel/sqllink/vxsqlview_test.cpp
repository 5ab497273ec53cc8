// The SQL view on a record-API session against the stand-in: a plain
// table stays plain, a COBOL file needs its XDD, its columns read and
// write through the conversions, and its keys are split by column.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "vexel/cobfs/vxcbcore.h"
#include "vexel/recapi/vxdbhndl.h"
#include "vexel/recapi/vxdbsession_testlib.h"
#include "vexel/vxcbxmli.h"
#include "vexel/vxdbindx.h"
#include "vexel/vxdbrecd.h"
#include "vexel/vxdbres.h"
#include "vexel/vxdbtabl.h"
#include "vexel/vxsqlcbk.h"
#include "vexel/vxsqlimp.h"
#include "vexel/vxdbdbas.h"
#include "vexel/vxdbsess.h"

namespace {

// The record: NUM 9(4) at 0, JUST a justified 6 at 4, BIN a 2-byte
// binary at 10, PACK a packed unsigned 9(5) at 12, FILL 5 bytes at 15.
const char kXdd[] =
    "<?xml version=\"1.0\" encoding=\"US-ASCII\"?>\n"
    "<table name=\"CUST\" minRecLen=\"20\" maxRecLen=\"20\">\n"
    "  <schema name=\"CUST\" size=\"20\">\n"
    "    <field name=\"NUM\" size=\"4\" type=\"NumUnsigned\" digits=\"4\" scale=\"0\" />\n"
    "    <field name=\"JUST\" size=\"6\" type=\"JustAN\" digits=\"6\" scale=\"0\" />\n"
    "    <field name=\"BIN\" size=\"2\" type=\"BinarySigned\" digits=\"4\" scale=\"0\" />\n"
    "    <field name=\"PACK\" size=\"3\" type=\"PackedUnsigned\" digits=\"5\" scale=\"0\" />\n"
    "    <field name=\"FILL\" size=\"5\" type=\"Alphanum\" digits=\"5\" scale=\"0\" />\n"
    "  </schema>\n"
    "</table>\n";

const unsigned char kRecord[20] = {'1', '2', '3', '4', ' ', ' ', ' ', ' ', ' ', ' ',
                                   0xFF, 0xFE, 0x00, 0x01, 0x23, 'a', 'b', 'c', 'd', 'e'};

class SqlSession : public vxdb_test::StandInSession {
 protected:
  void TearDown() override {
    if (rec_) vxdbFreeRecord(rec_);
    if (table_) {
      EXPECT_EQ(vxdbFreeTable(table_), VXDBRET_OK);
    }
    StandInSession::TearDown();
  }
  // A 20-byte file "name" without hidden fields, keys over bytes 0-9 and
  // 1-4, holding kRecord; with the file information and, when xdd, the
  // dictionary. Left closed.
  void make(const char *name, bool info, const char *xdd) {
    VXHANDLE t = vxdbAllocTable(session_);
    ASSERT_NE(t, nullptr);
    ASSERT_NE(vxdbAddField(t, "rec", VX_ARRAY, 20), nullptr);
    VXHANDLE k0 = vxdbAddIndex(t, "k0", 0, 0, 0);
    ASSERT_NE(k0, nullptr);
    ASSERT_NE(vxdbAddSegmentEx(k0, 0, 10, VXSEG_REGSEG), nullptr);
    VXHANDLE k1 = vxdbAddIndex(t, "k1", 0, 1, 0);
    ASSERT_NE(k1, nullptr);
    ASSERT_NE(vxdbAddSegmentEx(k1, 1, 4, VXSEG_REGSEG), nullptr);
    const int mode = VXCREATE_NODELFLD | VXCREATE_NONULFLD | VXCREATE_NOROWID | VXCREATE_NORECBYT;
    ASSERT_EQ(vxdbCreateTable(t, name, static_cast<VXCREATE_MODE>(mode)), VXDBRET_OK);
    ASSERT_EQ(vxdbOpenTable(t, name, VXOPEN_EXCLUSIVE), VXDBRET_OK);
    VXHANDLE r = vxdbAllocRecord(t);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(vxdbClearRecord(r), VXDBRET_OK);
    ASSERT_EQ(vxdbSetFieldAsBinary(r, 0, kRecord, 20), VXDBRET_OK);
    ASSERT_EQ(vxdbWriteRecord(r), VXDBRET_OK);
    vxdbFreeRecord(r);
    if (info) {
      // A file the COBOL interface made has no record-API field
      // properties; those of the one-field table would not fit the view.
      VXHANDLE props = vxdbAllocResource(t, 1, 1, nullptr);
      ASSERT_NE(props, nullptr);
      if (vxdbFindResource(props, 1, 1, 0) == VXDBRET_OK) {
        EXPECT_EQ(vxdbDeleteResource(props), VXDBRET_OK);
      }
      vxdbFreeResource(props);
      RESINFO *ri = RESINFOalloc(RESINFO_MAXKEYS, RESINFO_MAXSEGS);
      ASSERT_NE(ri, nullptr);
      ri->_convention = 1, ri->convention = 'A';
      ri->_minlen = ri->_maxlen = 1, ri->minlen = ri->maxlen = 20;
      VX_ERROR err{};
      EXPECT_EQ(vxcbSaveInfo(static_cast<pVXDBTABLE>(t)->datno, ri, nullptr, &err, SAVEINFO_CREATE), 0);
      RESINFOfree(ri);
    }
    if (xdd) {
      VXHANDLE res = vxdbAllocResource(t, 10, 1, "PX!COBX");
      ASSERT_NE(res, nullptr);
      EXPECT_EQ(vxdbAddResource(res, xdd, static_cast<int32_t>(std::strlen(xdd) + 1)), VXDBRET_OK);
      vxdbFreeResource(res);
    }
    ASSERT_EQ(vxdbCloseTable(t), VXDBRET_OK);
    ASSERT_EQ(vxdbFreeTable(t), VXDBRET_OK);
  }
  VXDBRET open(const char *name) {
    table_ = vxdbAllocTable(session_);
    if (!table_) return VXDBRET_NOMEMORY;
    return vxdbOpenTable(table_, name, VXOPEN_NORMAL);
  }
  VXHANDLE table_ = nullptr;
  VXHANDLE rec_ = nullptr;
};

TEST_F(SqlSession, PlainTableKeepsNoCallbacks) {
  make("plain", false, nullptr);
  ASSERT_EQ(open("plain"), VXDBRET_OK);
  EXPECT_EQ(vxdbGetTableFieldCount(table_), 1);
  const VXDB_CALLBACK_TYPE kinds[] = {VXDB_ON_TABLE_GET_SCHEMA, VXDB_ON_TABLE_GET_DODA, VXDB_ON_TABLE_CLOSE,
                                      VXDB_ON_RECORD_INIT, VXDB_ON_RECORD_AFTER_READ};
  for (VXDB_CALLBACK_TYPE k : kinds) EXPECT_EQ(vxdbGetCallback(table_, k), nullptr) << k;
  EXPECT_EQ(static_cast<pVXDBTABLE>(table_)->localTag, nullptr);
}

TEST_F(SqlSession, CobolFileWithoutItsDictionaryDoesNotOpen) {
  make("nodict", true, nullptr);
  EXPECT_EQ(open("nodict"), VXDBRET_CALLBACK_4);
  // The open error left nothing behind.
  EXPECT_EQ(static_cast<pVXDBTABLE>(table_)->localTag, nullptr);
  // A dictionary that is not XML is refused the same way.
  make("baddict", true, "<table");
  vxdbFreeTable(table_);
  table_ = nullptr;
  EXPECT_EQ(open("baddict"), VXDBRET_CALLBACK_4);
}

TEST_F(SqlSession, ColumnsReadAndWriteThroughTheConversions) {
  make("cust", true, kXdd);
  ASSERT_EQ(open("cust"), VXDBRET_OK);
  ASSERT_EQ(vxdbGetTableFieldCount(table_), 5);
  struct Col {
    const char *name;
    VXDBTYPE type;
    int32_t length;
  };
  const Col kCols[] = {{"NUM", VX_NUMBER, 20}, {"JUST", VX_STRING, 6}, {"BIN", VX_INT2, 2},
                       {"PACK", VX_NUMBER, 20}, {"FILL", VX_FSTRING, 5}};
  for (int i = 0; i < 5; i++) {
    SCOPED_TRACE(kCols[i].name);
    VXHANDLE f = vxdbGetField(table_, i);
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(vxdbGetFieldName(f), kCols[i].name);
    EXPECT_EQ(vxdbGetFieldType(f), kCols[i].type);
    EXPECT_EQ(vxdbGetFieldLength(f), kCols[i].length);
  }
  rec_ = vxdbAllocRecord(table_);
  ASSERT_NE(rec_, nullptr);
  ASSERT_EQ(vxdbFirstRecord(rec_), VXDBRET_OK);
  VXNUMBER n{};
  ASSERT_EQ(vxdbGetFieldAsNumber(rec_, 0, &n), VXDBRET_OK);
  char text[32];
  ASSERT_EQ(vxdbNumberToString(&n, text, sizeof text), VXDBRET_OK);
  EXPECT_STREQ(text, "1234");
  int32_t v = 0;
  ASSERT_EQ(vxdbGetFieldAsSigned(rec_, 0, &v), VXDBRET_OK);  // the cached value again
  EXPECT_EQ(v, 1234);
  ASSERT_EQ(vxdbGetFieldAsSigned(rec_, 2, &v), VXDBRET_OK);
  EXPECT_EQ(v, -2);
  char s[16] = "x";
  ASSERT_EQ(vxdbGetFieldAsString(rec_, 1, s, sizeof s), VXDBRET_OK);
  EXPECT_STREQ(s, "");
  ASSERT_EQ(vxdbGetFieldAsString(rec_, 3, s, sizeof s), VXDBRET_OK);
  EXPECT_STREQ(s, "123");
  ASSERT_EQ(vxdbGetFieldAsString(rec_, 4, s, sizeof s), VXDBRET_OK);
  EXPECT_STREQ(s, "abcde");
  // A negative number does not fit an unsigned packed field.
  VXNUMBER minus{};
  ASSERT_EQ(vxdbStringToNumber("-1", &minus), VXDBRET_OK);
  EXPECT_EQ(vxdbSetFieldAsNumber(rec_, 3, &minus), VXDBRET_UNDERFLOW);
  // A positive one is stored packed; the record shows it.
  VXNUMBER plus{};
  ASSERT_EQ(vxdbStringToNumber("987", &plus), VXDBRET_OK);
  ASSERT_EQ(vxdbSetFieldAsNumber(rec_, 3, &plus), VXDBRET_OK);
  ASSERT_EQ(vxdbGetFieldAsString(rec_, 3, s, sizeof s), VXDBRET_OK);
  EXPECT_STREQ(s, "987");
  ASSERT_EQ(vxdbSetFieldAsSigned(rec_, 2, 300), VXDBRET_OK);
  ASSERT_EQ(vxdbGetFieldAsSigned(rec_, 2, &v), VXDBRET_OK);
  EXPECT_EQ(v, 300);
}

// The columns of a record type read as NULL in a record of another type
// and as their value in one of theirs.
TEST_F(SqlSession, VirtualColumnsFollowTheirConditions) {
  const char kMulti[] =
      "<table name=\"M\" minRecLen=\"20\" maxRecLen=\"20\">\n"
      "  <schema name=\"M\" size=\"20\">\n"
      "  <conditions><field name=\"K\" offset=\"0\" size=\"1\" type=\"Alphanum\"/>\n"
      "    <condition number=\"1\"><eq><field>K</field><value>\"1\"</value></eq></condition>\n"
      "    <condition number=\"2\"><eq><field>K</field><value>\"2\"</value></eq></condition>\n"
      "  </conditions>\n"
      "    <field name=\"K\" size=\"1\" type=\"Alphanum\"/>\n"
      "    <field name=\"REST\" size=\"19\" type=\"Alphanum\"/>\n"
      "    <field name=\"ONE\" offset=\"1\" size=\"3\" type=\"NumUnsigned\" digits=\"3\" scale=\"0\" condition=\"1\"/>\n"
      "    <field name=\"TWO\" offset=\"1\" size=\"3\" type=\"Alphanum\" condition=\"2\"/>\n"
      "  </schema>\n"
      "</table>\n";
  make("multi", true, kMulti);
  ASSERT_EQ(open("multi"), VXDBRET_OK);
  const int32_t one = vxdbGetFieldNumber(table_, "ONE"), two = vxdbGetFieldNumber(table_, "TWO");
  ASSERT_GE(one, 0);
  ASSERT_GE(two, 0);
  rec_ = vxdbAllocRecord(table_);
  ASSERT_NE(rec_, nullptr);
  ASSERT_EQ(vxdbFirstRecord(rec_), VXDBRET_OK);  // "1234...": of record type 1
  EXPECT_EQ(vxdbIsNullField(rec_, one), 0);
  EXPECT_EQ(vxdbIsNullField(rec_, two), 1);
  int32_t v = 0;
  ASSERT_EQ(vxdbGetFieldAsSigned(rec_, one, &v), VXDBRET_OK);
  EXPECT_EQ(v, 234);
  // The same bytes as a record of type 2.
  static_cast<unsigned char *>(vxdbGetRecordBuffer(rec_))[0] = '2';
  EXPECT_EQ(vxdbIsNullField(rec_, one), 1);
  EXPECT_EQ(vxdbIsNullField(rec_, two), 0);
  char text[8] = {0};
  ASSERT_EQ(vxdbGetFieldAsString(rec_, two, text, sizeof text), VXDBRET_OK);
  EXPECT_STREQ(text, "234");
}

TEST_F(SqlSession, KeysAreSplitAtColumnBounds) {
  make("keys", true, kXdd);
  ASSERT_EQ(open("keys"), VXDBRET_OK);
  const IFIL *f = static_cast<pVXDBTABLE>(table_)->ifilptr;
  ASSERT_NE(f, nullptr);
  ASSERT_GE(f->dnumidx, 2);
  // Bytes 0-9 over NUM (4) and JUST (6): two segments of the key's mode.
  ASSERT_EQ(f->ix[0].inumseg, 2);
  EXPECT_EQ(f->ix[0].seg[0].soffset, 0);
  EXPECT_EQ(f->ix[0].seg[0].slength, 4);
  EXPECT_EQ(f->ix[0].seg[1].soffset, 4);
  EXPECT_EQ(f->ix[0].seg[1].slength, 6);
  EXPECT_EQ(f->ix[0].seg[1].segmode, VXSEG_REGSEG);
  // Bytes 1-4 start inside NUM: the key keeps its one segment.
  ASSERT_EQ(f->ix[1].inumseg, 1);
  EXPECT_EQ(f->ix[1].seg[0].soffset, 1);
  EXPECT_EQ(f->ix[1].seg[0].slength, 4);
  TABLEINFO *ti = static_cast<TABLEINFO *>(static_cast<pVXDBTABLE>(table_)->localTag);
  ASSERT_NE(ti, nullptr);
  EXPECT_EQ(ti->primary, 0);
}

TEST_F(SqlSession, RegistrationKeepsOneRecordPerSession) {
  // Every session registers the set when it is allocated; a second
  // registration replaces the record, and the end frees it.
  auto *s = static_cast<pVXDBSESSION>(session_);
  EXPECT_EQ(vxdbGetCallback(session_, VXDB_ON_TABLE_OPEN), reinterpret_cast<VXDB_CALLBACK_FUNC>(OnTableOpen));
  ASSERT_NE(s->localTag, nullptr);
  EXPECT_EQ(static_cast<CBKINFO *>(s->localTag)->loglevel, debug_log_level);
  ASSERT_EQ(vxsqlSetCallback(session_, nullptr), VXDBRET_OK);
  ASSERT_NE(s->localTag, nullptr);
  EXPECT_EQ(vxsqlEndCallback(session_, nullptr), VXDBRET_OK);
  EXPECT_EQ(s->localTag, nullptr);
  const int saved = debug_log_level;
  debug_log_level = 0;
  ASSERT_EQ(vxsqlSetCallback(session_, nullptr), VXDBRET_OK);
  EXPECT_EQ(s->localTag, nullptr);
  debug_log_level = saved;
  VXDBRESOURCE res{};
  res.handle_id = VXDB_RESOURCE_HANDLE;
  EXPECT_EQ(vxsqlSetCallback(&res, nullptr), VXDBRET_NOTSESSION);
  EXPECT_EQ(vxsqlEndCallback(&res, nullptr), VXDBRET_OK);
}

// A session registered on a database in bad-records mode 2 (an import's)
// takes the import's print function at logon; its log lines go there.
TEST_F(SqlSession, AnImportsSessionLogsThroughItsPrintFunction) {
  const int saved = debug_log_level;
  debug_log_level = 1;
  auto *s = static_cast<pVXDBSESSION>(session_);
  VXHANDLE db = vxdbAllocDatabase(session_);
  ASSERT_NE(db, nullptr);
  static_cast<pVXDBDATABASE>(db)->badrecords = 2;
  ASSERT_EQ(vxsqlSetCallback(db, nullptr), VXDBRET_OK);
  auto *info = static_cast<CBKINFO *>(s->localTag);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->sqlimport, 1);
  std::vector<std::string> said;
  impctx ctx{};
  ctx.print_message = [](int32_t level, const char *text, void *tag) {
    static_cast<std::vector<std::string> *>(tag)->push_back(std::to_string(level) + ":" + text);
  };
  ctx.usertag = &said;
  const auto was_cb = s->SQLcallbackXtd;
  void *was_ctx = s->SQLcallbackCtx;
  // The record API's own forwarder has no import context.
  s->SQLcallbackXtd = _vxdbSQLcallbackXtd;
  s->SQLcallbackCtx = &ctx;
  EXPECT_EQ(OnSessionLogon(session_), VXDBRET_OK);
  EXPECT_EQ(info->loglevel, 1);
  s->SQLcallbackXtd = SQLLinkCallbackXtd;
  EXPECT_EQ(OnSessionLogon(session_), VXDBRET_OK);
  EXPECT_EQ(info->loglevel, 3);
  CallBackLOG(info, "[%s] missing XDD in KOB table", "OnTableGetSchema");
  EXPECT_EQ(said, (std::vector<std::string>{"1:[OnTableGetSchema] missing XDD in KOB table\n"}));
  s->SQLcallbackXtd = was_cb;
  s->SQLcallbackCtx = was_ctx;
  debug_log_level = saved;
  ASSERT_EQ(vxsqlSetCallback(session_, nullptr), VXDBRET_OK);
  EXPECT_EQ(vxdbFreeDatabase(db), VXDBRET_OK);
}

}  // namespace
