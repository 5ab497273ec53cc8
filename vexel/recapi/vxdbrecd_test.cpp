// Record handles against our server: typed field access with its
// conversions, reads in index order and by key, writes, deletes and
// locks, each record's own engine context, and the variable-length reads
// bounded against a server that reports a huge length.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/peers/vexelsrv/standin_testlib.h"
#include "vexel/recapi/vxdbhndl.h"
#include "vexel/vxatrd.h"
#include "vexel/vxdbdbas.h"
#include "vexel/vxdbfiel.h"
#include "vexel/vxdbindx.h"
#include "vexel/vxdbrecd.h"
#include "vexel/vxdbsess.h"
#include "vexel/vxdbtabl.h"

namespace {

using standin_test::StandIn;

struct Field {
  const char *name;
  VXDBTYPE type;
  int len;
};
struct Index {
  const char *name;
  bool dup;
  const char *field;
};

// A type-1 session logged on to a stand-in of its own.
class RecordTest : public ::testing::Test {
 protected:
  virtual std::vector<std::string> server_args() const { return {}; }
  void SetUp() override {
    srv_ = std::make_unique<StandIn>(server_args());
    session_ = logon();
    ASSERT_NE(session_, nullptr);
  }
  void TearDown() override {
    for (VXHANDLE t : tables_) EXPECT_EQ(vxdbFreeTable(t), VXDBRET_OK);
    for (VXHANDLE s : sessions_) EXPECT_EQ(vxdbFreeSession(s), VXDBRET_OK);
    vxThrdTerm();
  }
  VXHANDLE logon() {
    VXDBRET st = -1;
    VXHANDLE s = vxdbAllocSessionXtd(VXSESSION_VEXEL, &st);
    if (st != VXDBRET_OK) return nullptr;
    if (vxdbLogon(s, srv_->name().c_str(), "alice", "secret") != VXDBRET_OK) {
      vxdbFreeSession(s);
      return nullptr;
    }
    sessions_.push_back(s);
    return s;
  }
  // Creates the table (unless it exists) and opens it on session s.
  VXHANDLE open_table(VXHANDLE s, const char *name, const std::vector<Field> &fields,
                      const std::vector<Index> &indexes, bool create = true,
                      VXCREATE_MODE mode = VXCREATE_NORMAL) {
    VXHANDLE t = vxdbAllocTable(s);
    if (!t) return nullptr;
    tables_.push_back(t);
    std::vector<VXHANDLE> fh;
    for (const Field &f : fields) fh.push_back(vxdbAddField(t, f.name, f.type, f.len));
    for (const Index &i : indexes) {
      VXHANDLE ix = vxdbAddIndex(t, i.name, 0, i.dup ? 1 : 0, 0);
      for (size_t k = 0; k < fields.size(); k++)
        if (std::strcmp(fields[k].name, i.field) == 0) vxdbAddSegment(ix, fh[k], VXSEG_REGSEG);
    }
    if (create && vxdbCreateTable(t, name, mode) != VXDBRET_OK) return nullptr;
    if (vxdbOpenTable(t, name, VXOPEN_NORMAL) != VXDBRET_OK) return nullptr;
    return t;
  }
  int requests() const {
    std::string t = srv_->trace();
    int n = 0;
    for (size_t at = t.find("fn="); at != std::string::npos; at = t.find("fn=", at + 1)) n++;
    return n;
  }
  std::unique_ptr<StandIn> srv_;
  VXHANDLE session_ = nullptr;
  std::vector<VXHANDLE> sessions_, tables_;
};

const std::vector<Field> kTyped = {
    {"b", VX_BOOL, 1},      {"i2", VX_INT2, 2},         {"i4", VX_INT4, 4},     {"m", VX_MONEY, 4},
    {"t", VX_TIME, 4},      {"tms", VX_TIME_MS, 4},     {"ts", VX_TIMES, 8},    {"cur", VX_CURRENCY, 8},
    {"big", VX_INT8, 8},    {"fs", VX_FSTRING, 10},     {"fp", VX_FPSTRING, 6}, {"dt", VX_DATE, 4},
    {"s", VX_STRING, 20},
};
enum { kB, kI2, kI4, kM, kT, kTms, kTs, kCur, kBig, kFs, kFp, kDt, kS };

// The server keeps schema blocks of 6 bytes (attribute 0x100), so that
// types above 255 (VX_TIME_MS) can be stored.
class TypedTest : public RecordTest {
 protected:
  std::vector<std::string> server_args() const override { return {"--attributes", "0x1081148"}; }
  void SetUp() override {
    RecordTest::SetUp();
    t_ = open_table(session_, "typed", kTyped, {{"byi4", true, "i4"}});
    ASSERT_NE(t_, nullptr);
    static_cast<pVXDBTABLE>(t_)->padchar = ' ';
    static_cast<pVXDBTABLE>(t_)->dlmchar = 0;
    pVXDBFIELD cur = static_cast<pVXDBFIELD>(vxdbGetField(t_, kCur));
    ASSERT_NE(cur, nullptr);
    cur->fprec = 6;
    cur->fscale = 2;
    r_ = vxdbAllocRecord(t_);
    ASSERT_NE(r_, nullptr);
    ASSERT_EQ(vxdbClearRecord(r_), VXDBRET_OK);
  }
  VXHANDLE t_ = nullptr, r_ = nullptr;
};

TEST_F(TypedTest, TextFieldsReadAndWrite) {
  char buf[64];
  ASSERT_EQ(vxdbSetFieldAsString(r_, kS, "abc"), VXDBRET_OK);
  EXPECT_EQ(vxdbGetFieldDataLength(r_, kS), 4);  // the delimiter counts
  EXPECT_EQ(vxdbGetFieldAsString(r_, kS, buf, 4), VXDBRET_OK);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(vxdbGetFieldAsString(r_, kS, buf, 3), VXDBRET_MOREDATA);
  EXPECT_STREQ(buf, "ab");

  ASSERT_EQ(vxdbSetFieldAsString(r_, kFs, "abc"), VXDBRET_OK);
  auto *fs = static_cast<const char *>(vxdbGetFieldAddress(r_, kFs));
  EXPECT_EQ(std::string(fs, 10), std::string("abc      \0", 10));
  ASSERT_EQ(vxdbSetFieldAsString(r_, kFs, "abcdefghijkl"), VXDBRET_OK);  // cut to the field
  EXPECT_EQ(std::string(fs, 10), "abcdefghij");
  EXPECT_EQ(vxdbSetFieldAsBigint(r_, kFs, 12345678901LL), VXDBRET_TOOBIG);
  EXPECT_EQ(vxdbGetError(r_), VXDBRET_TOOBIG);

  struct Case {
    const char *text;
    VXDBRET ret;
    int32_t value;  // when set
  };
  const Case kBools[] = {{"yes", 0, 1}, {"TRUE", 0, 1}, {"1", 0, 1}, {"No", 0, 0}, {"0", 0, 0},
                         {"Y", VXDBRET_CANTCONVERT, 0}, {"10", VXDBRET_CANTCONVERT, 0}};
  for (const Case &c : kBools) {
    SCOPED_TRACE(c.text);
    ASSERT_EQ(vxdbSetFieldAsString(r_, kB, c.text), c.ret);
    int32_t b = -1;
    if (c.ret == 0) {
      ASSERT_EQ(vxdbGetFieldAsBool(r_, kB, &b), VXDBRET_OK);
      EXPECT_EQ(b, c.value);
    }
  }
  int32_t b = -1;
  EXPECT_EQ(vxdbGetFieldAsBool(r_, kFp, &b), VXDBRET_INVTYPE);
  ASSERT_EQ(vxdbSetFieldAsString(r_, kS, "0"), VXDBRET_OK);
  ASSERT_EQ(vxdbGetFieldAsBool(r_, kS, &b), VXDBRET_OK);
  EXPECT_EQ(b, 1);  // the first byte is not zero
  // A prefixed fixed string holds its length in its first byte.
  ASSERT_EQ(vxdbSetFieldAsString(r_, kFp, "abcdefg"), VXDBRET_OK);
  auto *fp = static_cast<const unsigned char *>(vxdbGetFieldData(r_, kFp));
  ASSERT_NE(fp, nullptr);
  EXPECT_EQ(vxdbGetFieldAsString(r_, kFp, buf, sizeof buf), VXDBRET_OK);
  EXPECT_STREQ(buf, "abcde");
}

TEST_F(TypedTest, NumbersDatesAndTimes) {
  ASSERT_EQ(vxdbSetFieldAsSigned(r_, kM, 12345), VXDBRET_OK);  // the raw count of hundredths
  double f = 0;
  ASSERT_EQ(vxdbGetFieldAsFloat(r_, kM, &f), VXDBRET_OK);
  EXPECT_DOUBLE_EQ(f, 123.45);
  VXBIGINT big = 0;
  ASSERT_EQ(vxdbGetFieldAsBigint(r_, kM, &big), VXDBRET_OK);
  EXPECT_EQ(big, 123);

  ASSERT_EQ(vxdbSetFieldAsUnsigned(r_, kTms, 45296789), VXDBRET_OK);
  VXTIME t = 0;
  ASSERT_EQ(vxdbGetFieldAsTime(r_, kTms, &t), VXDBRET_OK);
  EXPECT_EQ(t, 45296u);
  ASSERT_EQ(vxdbSetFieldAsTime(r_, kT, 45296), VXDBRET_OK);
  VXTIMEMS ms = 0;
  ASSERT_EQ(vxdbGetFieldAsTimeMsec(r_, kT, &ms), VXDBRET_OK);
  EXPECT_EQ(ms, 45296000u);

  struct Case {
    const char *what;
    VXDBRET got, want;
  };
  VXDATE d = 0;
  const Case kCases[] = {
      {"msec into a time", vxdbSetFieldAsTimeMsec(r_, kT, 1000), VXDBRET_MSEC_NOTSUPPORTED},
      {"time into a timestamp", vxdbSetFieldAsTime(r_, kTs, 1000), VXDBRET_INVDATE},
      {"date of an int2", vxdbGetFieldAsDate(r_, kI2, &d), VXDBRET_CANTCONVERT},
      {"date with no output", vxdbGetFieldAsDate(r_, kI4, nullptr), VXDBRET_NULARG},
      {"JSON of an int4", vxdbGetFieldAsJSON(r_, kI4, reinterpret_cast<char *>(&d), 4), VXDBRET_NOTYET},
      {"JSON into an int4", vxdbSetFieldAsJSON(r_, kI4, "{}"), VXDBRET_NOTYET},
      {"9999.9999 into precision 6 scale 2", vxdbSetFieldAsCurrency(r_, kCur, 99999999), VXDBRET_OK},
      {"10000.0000 into precision 6 scale 2", vxdbSetFieldAsCurrency(r_, kCur, 100000000), VXDBRET_PREC_OVERFLOW},
      {"a negative 10000", vxdbSetFieldAsCurrency(r_, kCur, -100000000), VXDBRET_PREC_OVERFLOW},
      {"no field", vxdbSetFieldAsSigned(r_, 99, 1), VXDBRET_NOTFIELD},
      {"hidden field", vxdbSetFieldAsSigned(r_, -1, 1), VXDBRET_NOTFIELD},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.got, c.want);
  }
  VXCURRENCY c = 0;
  ASSERT_EQ(vxdbGetFieldAsCurrency(r_, kCur, &c), VXDBRET_OK);
  EXPECT_EQ(c, 99999999);  // the refused values stored nothing
  ASSERT_EQ(vxdbSetFieldAsSigned(r_, kI4, 109514), VXDBRET_OK);
  ASSERT_EQ(vxdbGetFieldAsDate(r_, kI4, &d), VXDBRET_OK);
  int32_t y = 0, m = 0, day = 0;
  ASSERT_EQ(vxdbDateUnpack(d, &y, &m, &day), VXDBRET_OK);
  EXPECT_EQ(y * 10000 + m * 100 + day, 20000101);
  // Through texts and back, in the session's layouts.
  char buf[64];
  ASSERT_EQ(vxdbSetFieldAsDate(r_, kDt, d), VXDBRET_OK);
  ASSERT_EQ(vxdbGetFieldAsString(r_, kDt, buf, sizeof buf), VXDBRET_OK);
  VXDATE back = 0;
  ASSERT_EQ(vxdbStringToDate(buf, vxdbGetDefDateType(session_), &back), VXDBRET_OK);
  EXPECT_EQ(back, d);
  ASSERT_EQ(vxdbSetFieldAsString(r_, kBig, "-9000000000"), VXDBRET_OK);
  ASSERT_EQ(vxdbGetFieldAsString(r_, kBig, buf, sizeof buf), VXDBRET_OK);
  EXPECT_STREQ(buf, "-9000000000");
  EXPECT_EQ(vxdbGetFieldAsString(r_, kBig, buf, 5), VXDBRET_ARGSMALL);
}

TEST_F(TypedTest, NullBitsClearAndSet) {
  EXPECT_TRUE(vxdbIsNullField(r_, kI4));  // a cleared record is all null
  ASSERT_EQ(vxdbSetFieldAsSigned(r_, kI4, 7), VXDBRET_OK);
  EXPECT_FALSE(vxdbIsNullField(r_, kI4));
  EXPECT_TRUE(vxdbIsEditedRecord(r_));
  ASSERT_EQ(vxdbClearField(r_, kI4), VXDBRET_OK);
  EXPECT_TRUE(vxdbIsNullField(r_, kI4));
  int32_t v = -1;
  ASSERT_EQ(vxdbGetFieldAsSigned(r_, kI4, &v), VXDBRET_OK);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(vxdbGetFieldNumberByName(r_, "I4"), kI4);
  EXPECT_EQ(vxdbGetFieldNumberByName(r_, "nosuch"), -1);
  // The variable part moves with a longer value before a later field.
  int32_t before = vxdbGetRecordLength(r_);
  ASSERT_EQ(vxdbSetFieldAsString(r_, kS, "hello"), VXDBRET_OK);
  EXPECT_EQ(vxdbGetRecordLength(r_), before + 5);
}

// A get callback answers for the field; a virtual field without one has
// no value to give.
VXDBRET answer_42(VXHANDLE, void *value, int32_t *length, VXDB_FIELD_METATYPE type) {
  if (type != t_signed || !length || *length != 4) return VXDBRET_INTERNAL;
  *static_cast<int32_t *>(value) = 42;
  return VXDBRET_OK;
}

TEST_F(TypedTest, FieldCallbacksComeFirst) {
  VXHANDLE f = vxdbGetField(t_, kI4);
  ASSERT_EQ(vxdbSetFieldCallback(f, VXDB_FIELD_GET, answer_42), VXDBRET_OK);
  ASSERT_EQ(vxdbSetFieldAsSigned(r_, kI4, 7), VXDBRET_OK);
  int32_t v = 0;
  ASSERT_EQ(vxdbGetFieldAsSigned(r_, kI4, &v), VXDBRET_OK);
  EXPECT_EQ(v, 42);
  ASSERT_EQ(vxdbSetFieldCallback(f, VXDB_FIELD_GET, nullptr), VXDBRET_OK);
  ASSERT_EQ(vxdbGetFieldAsSigned(r_, kI4, &v), VXDBRET_OK);
  EXPECT_EQ(v, 7);
  int marker = 0;
  auto *fb = static_cast<pVXDBFIELD>(f);
  fb->virt_info = &marker;  // as a virtual field has
  EXPECT_EQ(vxdbGetFieldAsSigned(r_, kI4, &v), VXDBRET_MISSINGVGET);
  EXPECT_EQ(vxdbSetFieldAsSigned(r_, kI4, 1), VXDBRET_MISSINGVSET);
  fb->virt_info = nullptr;
}

// Prefixed variable values: the empty value is a lone length, a shorter
// value marks the buffer for packing, a binary value keeps its length.
const std::vector<Field> kPrefixed = {
    {"id", VX_INT4, 4}, {"p", VX_PSTRING, 10}, {"b2", VX_2STRING, 20}, {"s", VX_STRING, 8}};

TEST_F(RecordTest, PrefixedVariableValues) {
  VXHANDLE t = vxdbAllocTable(session_);
  ASSERT_NE(t, nullptr);
  tables_.push_back(t);
  std::vector<VXHANDLE> fh;
  for (const Field &f : kPrefixed) fh.push_back(vxdbAddField(t, f.name, f.type, f.len));
  VXHANDLE ix = vxdbAddIndex(t, "byid", 0, 0, 0);
  ASSERT_NE(vxdbAddSegment(ix, fh[0], VXSEG_REGSEG), nullptr);
  ASSERT_EQ(vxdbCreateTable(t, "prefixed", VXCREATE_NORMAL), VXDBRET_OK);
  ASSERT_EQ(vxdbOpenTable(t, "prefixed", VXOPEN_NORMAL), VXDBRET_OK);
  ASSERT_EQ(vxdbSetFieldBinaryFlag(vxdbGetField(t, 2), VXDB_BINARY_WITH_LENGTH), VXDBRET_OK);
  VXHANDLE r = vxdbAllocRecord(t);
  ASSERT_EQ(vxdbClearRecord(r), VXDBRET_OK);
  auto *rec = static_cast<pVXDBRECORD>(r);
  EXPECT_EQ(vxdbGetFieldAddress(r, 1), nullptr);  // empty: only its length byte
  EXPECT_EQ(vxdbGetFieldDataLength(r, 1), 0);
  ASSERT_EQ(vxdbSetFieldAsString(r, 1, "abcdef"), VXDBRET_OK);
  EXPECT_TRUE(rec->need_resize);
  (void)vxdbGetRecordLength(r);  // packs
  EXPECT_FALSE(rec->need_resize);
  ASSERT_EQ(vxdbSetFieldAsString(r, 1, "abcdef"), VXDBRET_OK);  // the same length: in place
  EXPECT_FALSE(rec->need_resize);
  ASSERT_EQ(vxdbSetFieldAsString(r, 1, "ab"), VXDBRET_OK);
  EXPECT_TRUE(rec->need_resize);
  EXPECT_EQ(vxdbGetFieldDataLength(r, 1), 2);
  EXPECT_EQ(vxdbSetFieldAsString(r, 1, std::string(256, 'x').c_str()), VXDBRET_TOOBIG);
  const char ten[] = "0123456789";
  ASSERT_EQ(vxdbSetFieldAsBinary(r, 2, ten, 10), VXDBRET_OK);
  EXPECT_EQ(vxdbGetFieldDataLength(r, 2), 14);
  int32_t stored = 0;
  std::memcpy(&stored, vxdbGetFieldAddress(r, 2), 4);
  EXPECT_EQ(stored, 10);
  ASSERT_EQ(vxdbSetFieldAsString(r, 3, "tail"), VXDBRET_OK);
  ASSERT_EQ(vxdbSetFieldAsSigned(r, 0, 1), VXDBRET_OK);
  // The packed record: prefixes and values one after the other.
  int32_t off_s = vxdbGetFieldOffset(r, 3), off_p = vxdbGetFieldOffset(r, 1);
  EXPECT_EQ(off_s - off_p, 1 + 2 + 2 + 14);
  ASSERT_EQ(vxdbWriteRecord(r), VXDBRET_OK);
  VXHANDLE back = vxdbAllocRecord(t);
  ASSERT_EQ(vxdbFirstRecord(back), VXDBRET_OK);
  char buf[32];
  ASSERT_EQ(vxdbGetFieldAsString(back, 1, buf, sizeof buf), VXDBRET_OK);
  EXPECT_STREQ(buf, "ab");
  ASSERT_EQ(vxdbGetFieldAsString(back, 2, buf, sizeof buf), VXDBRET_OK);
  EXPECT_STREQ(buf, "0123456789");
  ASSERT_EQ(vxdbGetFieldAsString(back, 3, buf, sizeof buf), VXDBRET_OK);
  EXPECT_STREQ(buf, "tail");
  EXPECT_EQ(vxdbCompareRecords(r, back), VXDBRET_OK);
}

// Records of a table with a duplicate index and a unique one.
const std::vector<Field> kPeople = {{"id", VX_INT4, 4}, {"grp", VX_INT4, 4}, {"name", VX_FSTRING, 12}};
const std::vector<Index> kPeopleIdx = {{"byid", false, "id"}, {"bygrp", true, "grp"}};

class NavTest : public RecordTest {
 protected:
  void SetUp() override {
    RecordTest::SetUp();
    t_ = open_table(session_, "people", kPeople, kPeopleIdx);
    ASSERT_NE(t_, nullptr);
    r_ = vxdbAllocRecord(t_);
    ASSERT_NE(r_, nullptr);
    // (id, grp): groups 1 and 2 have three and two members.
    const int rows[][2] = {{10, 1}, {20, 2}, {30, 1}, {40, 2}, {50, 1}};
    for (auto &row : rows) ASSERT_EQ(add(r_, row[0], row[1]), VXDBRET_OK);
  }
  static VXDBRET add(VXHANDLE r, int id, int grp) {
    VXDBRET e = vxdbClearRecord(r);
    if (!e) e = vxdbSetFieldAsSigned(r, 0, id);
    if (!e) e = vxdbSetFieldAsSigned(r, 1, grp);
    if (!e) e = vxdbSetFieldAsString(r, 2, ("n" + std::to_string(id)).c_str());
    return e ? e : vxdbWriteRecord(r);
  }
  static int id_of(VXHANDLE r) {
    int32_t v = -1;
    return vxdbGetFieldAsSigned(r, 0, &v) == VXDBRET_OK ? v : -1;
  }
  VXHANDLE t_ = nullptr, r_ = nullptr;
};

TEST_F(NavTest, FirstToLastAndByKey) {
  std::vector<int> seen;
  for (VXDBRET e = vxdbFirstRecord(r_); e == VXDBRET_OK; e = vxdbNextRecord(r_)) seen.push_back(id_of(r_));
  EXPECT_EQ(seen, (std::vector<int>{10, 20, 30, 40, 50}));
  EXPECT_EQ(vxdbGetError(r_), 101);
  ASSERT_EQ(vxdbLastRecord(r_), VXDBRET_OK);
  EXPECT_EQ(id_of(r_), 50);
  ASSERT_EQ(vxdbPrevRecord(r_), VXDBRET_OK);
  EXPECT_EQ(id_of(r_), 40);
  EXPECT_FALSE(vxdbIsNewRecord(r_));
  // By key on the unique index.
  ASSERT_EQ(vxdbClearRecord(r_), VXDBRET_OK);
  ASSERT_EQ(vxdbSetFieldAsSigned(r_, 0, 30), VXDBRET_OK);
  ASSERT_EQ(vxdbFindRecord(r_, VXFIND_EQ), VXDBRET_OK);
  char buf[16];
  ASSERT_EQ(vxdbGetFieldAsString(r_, 2, buf, sizeof buf), VXDBRET_OK);
  EXPECT_EQ(std::string(buf, 3), "n30");
  ASSERT_EQ(vxdbSetFieldAsSigned(r_, 0, 31), VXDBRET_OK);
  EXPECT_EQ(vxdbFindRecord(r_, VXFIND_EQ), 101);
  EXPECT_EQ(vxdbFindRecord(r_, 9), VXDBRET_INVFIND);
  // Physical order refuses key work.
  ASSERT_EQ(vxdbSetDefaultIndex(r_, VXDB_PHYSICAL_INDEX), VXDBRET_OK);
  EXPECT_EQ(vxdbFindRecord(r_, VXFIND_EQ), 80);
  EXPECT_EQ(vxdbSetDefaultIndex(r_, 2), VXDBRET_NOSUCHINDEX);
  // The hidden indexes by their special numbers and names: order of adding.
  const int32_t kSpecial[] = {VXDB_RECBYT_INDEX, VXDB_ROWID_INDEX};
  for (int32_t ix : kSpecial) {
    SCOPED_TRACE(ix);
    ASSERT_EQ(vxdbSetDefaultIndex(r_, ix), VXDBRET_OK);
    EXPECT_EQ(vxdbGetDefaultIndex(r_), ix);
    ASSERT_EQ(vxdbLastRecord(r_), VXDBRET_OK);
    EXPECT_EQ(id_of(r_), 50);
  }
  ASSERT_EQ(vxdbSetDefaultIndexByName(r_, "$recbyt$"), VXDBRET_OK);
  EXPECT_EQ(vxdbGetDefaultIndex(r_), VXDB_RECBYT_INDEX);
  ASSERT_EQ(vxdbSetDefaultIndexByName(r_, "bygrp"), VXDBRET_OK);
  EXPECT_EQ(vxdbGetDefaultIndex(r_), 1);
  EXPECT_STREQ(vxdbGetDefaultIndexName(r_), "bygrp");
  EXPECT_EQ(vxdbSetDefaultIndexByName(r_, "nosuch"), VXDBRET_NOSUCHINDEX);
  uint64_t n = 0;
  ASSERT_EQ(vxdbGetRecordCount(r_, &n), VXDBRET_OK);
  EXPECT_EQ(n, 5u);
}

TEST_F(NavTest, DuplicatesFoundByTheSuffixRule) {
  ASSERT_EQ(vxdbSetDefaultIndex(r_, 1), VXDBRET_OK);
  struct Case {
    int32_t mode, grp, id;
  };
  // In group order the duplicates of group 1 are 10, 30, 50 (by position).
  const Case kCases[] = {{VXFIND_EQ, 1, 10}, {VXFIND_LE, 1, 50}, {VXFIND_GT, 1, 20},
                         {VXFIND_GE, 2, 20}, {VXFIND_LT, 2, 50}, {VXFIND_EQ, 2, 20}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " group " << c.grp);
    ASSERT_EQ(vxdbClearRecord(r_), VXDBRET_OK);
    ASSERT_EQ(vxdbSetFieldAsSigned(r_, 1, c.grp), VXDBRET_OK);
    ASSERT_EQ(vxdbFindRecord(r_, c.mode), VXDBRET_OK);
    EXPECT_EQ(id_of(r_), c.id);
  }
  ASSERT_EQ(vxdbClearRecord(r_), VXDBRET_OK);
  ASSERT_EQ(vxdbSetFieldAsSigned(r_, 1, 3), VXDBRET_OK);
  EXPECT_EQ(vxdbFindRecord(r_, VXFIND_EQ), 101);  // past group 2: no such key
  // Keys without records: positions only.
  int64_t first = 0, next = 0;
  ASSERT_EQ(vxdbFirstKey(r_, &first), VXDBRET_OK);
  ASSERT_EQ(vxdbNextKey(r_, &next), VXDBRET_OK);
  EXPECT_NE(first, next);
  EXPECT_EQ(vxdbGetKeylen(r_), 8);
}

TEST_F(NavTest, Jumps) {
  ASSERT_EQ(vxdbFirstRecord(r_), VXDBRET_OK);
  EXPECT_EQ(vxdbJumpToRecord(r_, 0), VXDBRET_INVARG);
  ASSERT_EQ(vxdbJumpToRecord(r_, 2), VXDBRET_OK);
  EXPECT_EQ(id_of(r_), 30);
  ASSERT_EQ(vxdbJumpToRecord(r_, -1), VXDBRET_OK);
  EXPECT_EQ(id_of(r_), 20);
  VXDBRET past = vxdbJumpToRecord(r_, 10);
  EXPECT_NE(past, VXDBRET_OK);
  EXPECT_EQ(id_of(r_), 20);  // the record before the jump is current again
  EXPECT_EQ(vxdbJumpToRecord(r_, -5), 101);
  EXPECT_EQ(id_of(r_), 20);
  ASSERT_EQ(vxdbNextRecord(r_), VXDBRET_OK);
  EXPECT_EQ(id_of(r_), 30);
}

TEST_F(NavTest, RowidFindKeepsTheDefaultIndex) {
  ASSERT_EQ(vxdbSetDefaultIndex(r_, 1), VXDBRET_OK);
  ASSERT_EQ(vxdbFirstRecord(r_), VXDBRET_OK);
  int64_t rowid = 0;
  ASSERT_EQ(vxdbGetRowid(r_, &rowid), VXDBRET_OK);
  int want = id_of(r_);
  ASSERT_EQ(vxdbLastRecord(r_), VXDBRET_OK);
  ASSERT_EQ(vxdbFindRowid(r_, rowid, VXFIND_EQ), VXDBRET_OK);
  EXPECT_EQ(id_of(r_), want);
  EXPECT_EQ(vxdbGetDefaultIndex(r_), 1);
  EXPECT_NE(vxdbFindRowid(r_, rowid + 1000, VXFIND_EQ), VXDBRET_OK);
  EXPECT_EQ(vxdbGetDefaultIndex(r_), 1);
}

TEST_F(NavTest, WritesDeletesAndCompares) {
  ASSERT_EQ(vxdbFirstRecord(r_), VXDBRET_OK);
  int before = requests();
  EXPECT_EQ(vxdbWriteRecord(r_), VXDBRET_OK);  // unchanged: nothing is sent
  EXPECT_EQ(requests(), before);
  // A rewrite keeps the position.
  int64_t pos = 0;
  ASSERT_EQ(vxdbGetRecordPos(r_, &pos), VXDBRET_OK);
  ASSERT_EQ(vxdbSetFieldAsString(r_, 2, "renamed"), VXDBRET_OK);
  ASSERT_EQ(vxdbWriteRecord(r_), VXDBRET_OK);
  ASSERT_EQ(vxdbReadRecord(r_), VXDBRET_OK);
  char buf[16];
  ASSERT_EQ(vxdbGetFieldAsString(r_, 2, buf, sizeof buf), VXDBRET_OK);
  EXPECT_EQ(std::string(buf, 7), "renamed");
  // A duplicate key on the unique index names that index.
  EXPECT_EQ(add(r_, 10, 9), 2);
  EXPECT_EQ(vxdbGetErrorIndex(r_), 0);
  // A new record's delete sends nothing; a cleared record cannot lock.
  ASSERT_EQ(vxdbClearRecord(r_), VXDBRET_OK);
  before = requests();
  EXPECT_EQ(vxdbDeleteRecord(r_), VXDBRET_OK);
  EXPECT_EQ(requests(), before);
  EXPECT_EQ(vxdbLockRecord(r_, VXLOCK_WRITE), VXDBRET_NOTACTIVE);
  EXPECT_EQ(vxdbSetIdentityOff(r_), VXDBRET_NOTSUPPORTED);
  EXPECT_FALSE(vxdbIsIdentityOff(r_));
  // Two records that differ only before field 0 compare equal.
  VXHANDLE other = vxdbAllocRecord(t_);
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(vxdbFirstRecord(r_), VXDBRET_OK);
  ASSERT_EQ(vxdbFirstRecord(other), VXDBRET_OK);
  EXPECT_EQ(vxdbCompareRecords(r_, other), VXDBRET_OK);
  auto *flags = static_cast<unsigned char *>(vxdbGetRecordBuffer(other));
  ASSERT_NE(flags, nullptr);
  flags[0] ^= 0xFF;  // the delete flag
  EXPECT_EQ(vxdbCompareRecords(r_, other), VXDBRET_OK);
  ASSERT_EQ(vxdbSetFieldAsSigned(other, 1, 77), VXDBRET_OK);
  EXPECT_EQ(vxdbCompareRecords(r_, other), VXDBRET_DIFFERENT);
  // The deleted record is gone from the index.
  ASSERT_EQ(vxdbDeleteRecord(r_), VXDBRET_OK);
  ASSERT_EQ(vxdbFirstRecord(r_), VXDBRET_OK);
  EXPECT_EQ(id_of(r_), 20);
  vxdbFreeRecord(other);
}

TEST_F(NavTest, RecordsKeepTheirOwnContexts) {
  VXHANDLE other = vxdbAllocRecord(t_);
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(vxdbFirstRecord(r_), VXDBRET_OK);
  ASSERT_EQ(vxdbLastRecord(other), VXDBRET_OK);
  auto *a = static_cast<pVXDBRECORD>(r_), *b = static_cast<pVXDBRECORD>(other);
  EXPECT_EQ(a->context, 0);
  EXPECT_EQ(b->context, 1);
  ASSERT_EQ(vxdbNextRecord(r_), VXDBRET_OK);
  ASSERT_EQ(vxdbPrevRecord(other), VXDBRET_OK);
  EXPECT_EQ(id_of(r_), 20);
  EXPECT_EQ(id_of(other), 40);
  // A duplicate shares the slot of the record it was made from.
  VXHANDLE dup = vxdbDuplicateRecord(r_);
  ASSERT_NE(dup, nullptr);
  EXPECT_EQ(static_cast<pVXDBRECORD>(dup)->context, 0);
  auto *pool = static_cast<pVXDBTABLE>(t_)->context;
  EXPECT_EQ(pool->list[0].count, 2);
  vxdbFreeRecord(dup);
  EXPECT_EQ(pool->list[0].count, 1);
  EXPECT_GE(pool->list[0].ctx, 0);  // still open for the first record
  // A 33rd record grows the pool by 32.
  std::vector<VXHANDLE> more;
  for (int i = 0; i < 31; i++) {
    more.push_back(vxdbAllocRecord(t_));
    ASSERT_EQ(vxdbFirstRecord(more.back()), VXDBRET_OK);
  }
  EXPECT_EQ(pool->size, 64);
  for (VXHANDLE h : more) vxdbFreeRecord(h);
  // After a close and reopen the record reads again.
  ASSERT_EQ(vxdbCloseTable(t_), VXDBRET_OK);
  ASSERT_EQ(vxdbOpenTable(t_, "people", VXOPEN_NORMAL), VXDBRET_OK);
  ASSERT_EQ(vxdbFirstRecord(r_), VXDBRET_OK);
  EXPECT_EQ(id_of(r_), 10);
  ASSERT_EQ(vxdbNextRecord(r_), VXDBRET_OK);
  EXPECT_EQ(id_of(r_), 20);
  vxdbFreeRecord(other);
}

TEST_F(NavTest, LocksBetweenSessions) {
  VXHANDLE s2 = logon();
  ASSERT_NE(s2, nullptr);
  VXHANDLE t2 = open_table(s2, "people", kPeople, kPeopleIdx, false);
  ASSERT_NE(t2, nullptr);
  VXHANDLE r2 = vxdbAllocRecord(t2);
  ASSERT_EQ(vxdbFirstRecord(r_), VXDBRET_OK);
  ASSERT_EQ(vxdbFirstRecord(r2), VXDBRET_OK);
  ASSERT_EQ(vxdbLockRecord(r_, VXLOCK_WRITE), VXDBRET_OK);
  EXPECT_EQ(vxdbGetRecordLock(r_), VXLOCK_WRITE);
  EXPECT_EQ(vxdbLockRecord(r2, VXLOCK_WRITE), 42);
  EXPECT_EQ(vxdbLockRecord(r2, VXLOCK_READ), 42);
  ASSERT_EQ(vxdbUnlockRecord(r_), VXDBRET_OK);
  EXPECT_EQ(vxdbLockRecord(r2, VXLOCK_WRITE), VXDBRET_OK);
  ASSERT_EQ(vxdbUnlockRecord(r2), VXDBRET_OK);
  EXPECT_EQ(vxdbUnlockRecord(r2), 41);  // nothing left to free
  // Read locks share, and keep writers out.
  ASSERT_EQ(vxdbLockRecord(r_, VXLOCK_READ), VXDBRET_OK);
  EXPECT_EQ(vxdbGetRecordLock(r_), VXLOCK_READ);
  EXPECT_EQ(vxdbLockRecord(r2, VXLOCK_READ), VXDBRET_OK);
  EXPECT_EQ(vxdbLockRecord(r2, VXLOCK_WRITE), 42);
  EXPECT_EQ(vxdbLockRecord(r2, 9), VXDBRET_INVLOCKMODE);
  ASSERT_EQ(vxdbUnlockRecord(r_), VXDBRET_OK);
  EXPECT_EQ(vxdbGetRecordLock(r_), VXLOCK_FREE);
  vxdbFreeRecord(r2);
}

TEST_F(NavTest, BlockingReadReturnsTheRecordAnotherSessionAdds) {
  ASSERT_EQ(vxdbSetDefaultIndex(r_, VXDB_PHYSICAL_INDEX), VXDBRET_OK);
  ASSERT_EQ(vxdbRecordBlockingReadOn(r_, 10, "id >= 99"), VXDBRET_OK);
  EXPECT_TRUE(vxdbIsRecordBlockingReadOn(r_));
  std::string name = srv_->name();
  // Another process adds the matching record while this one waits.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    VXDBRET st = -1;
    VXHANDLE s = vxdbAllocSessionXtd(VXSESSION_VEXEL, &st);
    VXDBRET e = -1;
    if (s && vxdbLogon(s, name.c_str(), "alice", "secret") == VXDBRET_OK) {
      VXHANDLE t = vxdbAllocTable(s);
      if (t && vxdbOpenTable(t, "people", VXOPEN_NORMAL) == VXDBRET_OK) e = add(vxdbAllocRecord(t), 99, 7);
    }
    _exit(e == VXDBRET_OK ? 0 : 1);
  }
  auto t0 = std::chrono::steady_clock::now();
  VXDBRET e = vxdbFirstRecord(r_);
  int status = -1;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_EQ(e, VXDBRET_OK);
  EXPECT_EQ(id_of(r_), 99);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(9));
  ASSERT_EQ(vxdbRecordBlockingReadOff(r_), VXDBRET_OK);
  EXPECT_FALSE(vxdbIsRecordBlockingReadOn(r_));
}

// The blocking reads keep the move's direction and the find's mode: each
// gives the record the plain read gives, at once (the condition passes
// every record).
TEST_F(NavTest, BlockingReadsMoveAndFindAsThePlainReads) {
  ASSERT_EQ(vxdbSetDefaultIndex(r_, 0), VXDBRET_OK);
  ASSERT_EQ(vxdbRecordBlockingReadOn(r_, 5, "id > 0"), VXDBRET_OK);
  struct Move {
    const char *what;
    VXDBRET (*call)(VXHANDLE);
    int want;
  };
  const Move kMoves[] = {
      {"first", vxdbFirstRecord, 10}, {"next", vxdbNextRecord, 20}, {"next", vxdbNextRecord, 30},
      {"previous", vxdbPrevRecord, 20}, {"last", vxdbLastRecord, 50}, {"previous", vxdbPrevRecord, 40},
  };
  for (const Move &m : kMoves) {
    SCOPED_TRACE(m.what);
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(m.call(r_), VXDBRET_OK);
    EXPECT_EQ(id_of(r_), m.want);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3));  // found, not waited for
  }
  struct Find {
    int32_t mode, id, want;
  };
  const Find kFinds[] = {
      {VXFIND_EQ, 30, 30}, {VXFIND_LT, 30, 20}, {VXFIND_LE, 30, 30}, {VXFIND_LE, 35, 30},
      {VXFIND_GT, 30, 40}, {VXFIND_GE, 30, 30}, {VXFIND_GE, 35, 40},
  };
  for (const Find &f : kFinds) {
    SCOPED_TRACE(std::to_string(f.mode) + " " + std::to_string(f.id));
    ASSERT_EQ(vxdbClearRecord(r_), VXDBRET_OK);
    ASSERT_EQ(vxdbSetFieldAsSigned(r_, 0, f.id), VXDBRET_OK);
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(vxdbFindRecord(r_, f.mode), VXDBRET_OK);
    EXPECT_EQ(id_of(r_), f.want);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3));
  }
  ASSERT_EQ(vxdbRecordBlockingReadOff(r_), VXDBRET_OK);
}

// The schema entry of a regular field: its place in the table's schema
// (hidden fields such as "$DELFLD$" come before) and its type.
TEST_F(NavTest, TheSchemaEntryOfARegularField) {
  auto *t = static_cast<pVXDBTABLE>(t_);
  ASSERT_NE(t->dodaptr, nullptr);
  struct Case {
    int32_t field;
    const char *name;
    int32_t type;
  };
  const Case kCases[] = {{0, "id", VX_INT4}, {1, "grp", VX_INT4}, {2, "name", VX_FSTRING}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    int32_t want = -1;
    for (int32_t i = 0; i < t->dodacount; i++)
      if (std::strcmp(t->dodaptr[i].fsymb, c.name) == 0) want = i;
    ASSERT_GE(want, 0);
    int32_t type = -1;
    EXPECT_EQ(_vxdbGetDodaFieldInfo(r_, c.field, &type), want);
    EXPECT_EQ(type, c.type);
  }
  EXPECT_GT(_vxdbGetDodaFieldInfo(r_, 0, nullptr), 0);  // after the hidden fields
  int32_t untouched = 77;
  for (int32_t bad : {-1, 3, 100}) EXPECT_EQ(_vxdbGetDodaFieldInfo(r_, bad, &untouched), -1) << bad;
  EXPECT_EQ(untouched, 77);
  // A table without a schema yet: a new handle with a field of its own.
  VXHANDLE fresh = vxdbAllocTable(session_);
  ASSERT_NE(vxdbAddField(fresh, "x", VX_INT4, 4), nullptr);
  EXPECT_EQ(_vxdbGetDodaFieldInfo(fresh, 0, &untouched), -1);
  EXPECT_EQ(_vxdbGetDodaFieldInfo(nullptr, 0, &untouched), -1);
  vxdbFreeTable(fresh);
}

TEST_F(NavTest, CallersBuffersAndRecordImages) {
  ASSERT_EQ(vxdbFirstRecord(r_), VXDBRET_OK);
  int32_t len = vxdbGetRecordLength(r_);
  ASSERT_GT(len, 0);
  std::vector<unsigned char> image(static_cast<unsigned char *>(vxdbGetRecordBuffer(r_)),
                                   static_cast<unsigned char *>(vxdbGetRecordBuffer(r_)) + len);
  int64_t rowid = 0;
  ASSERT_EQ(vxdbGetRowid(r_, &rowid), VXDBRET_OK);
  // A record image keeps the row id of the record it replaces.
  ASSERT_EQ(vxdbNextRecord(r_), VXDBRET_OK);
  int64_t next_rowid = 0;
  ASSERT_EQ(vxdbGetRowid(r_, &next_rowid), VXDBRET_OK);
  ASSERT_EQ(vxdbAssignRecordBuffer(r_, image.data(), len), VXDBRET_OK);
  EXPECT_EQ(id_of(r_), 10);
  int64_t kept = 0;
  ASSERT_EQ(vxdbGetRowid(r_, &kept), VXDBRET_OK);
  EXPECT_EQ(kept, next_rowid);
  EXPECT_TRUE(vxdbIsEditedRecord(r_));
  EXPECT_EQ(vxdbAssignRecordBuffer(r_, nullptr, len), VXDBRET_INVARG);
  // A caller's buffer: too short, then in use; the record never frees it.
  std::vector<unsigned char> mine(static_cast<size_t>(len) + 64, 0);
  EXPECT_EQ(vxdbSetRecordBuffer(r_, mine.data(), 4, VXRECBUF_CALLER), VXDBRET_ARGSMALL);
  ASSERT_EQ(vxdbSetRecordBuffer(r_, mine.data(), static_cast<int32_t>(mine.size()), VXRECBUF_CALLER), VXDBRET_OK);
  EXPECT_EQ(vxdbGetRecordBuffer(r_), mine.data());
  EXPECT_EQ(vxdbAssignRecordBuffer(r_, image.data(), len), VXDBRET_NOTSUPPORTED);
  ASSERT_EQ(vxdbFirstRecord(r_), VXDBRET_OK);
  EXPECT_EQ(id_of(r_), 10);
  int32_t id = 0;
  std::memcpy(&id, mine.data() + vxdbGetFieldOffset(r_, 0), 4);
  EXPECT_EQ(id, 10);  // read into the caller's buffer
  // Back to an owned buffer: a cleared, new record.
  ASSERT_EQ(vxdbSetRecordBuffer(r_, nullptr, 0, VXRECBUF_OWNED), VXDBRET_OK);
  EXPECT_NE(vxdbGetRecordBuffer(r_), mine.data());
  EXPECT_TRUE(vxdbIsNewRecord(r_));
}

TEST_F(NavTest, OrdinalsPercentilesAndMasks) {
  ASSERT_EQ(vxdbClearRecord(r_), VXDBRET_OK);
  ASSERT_EQ(vxdbSetFieldAsSigned(r_, 0, 30), VXDBRET_OK);
  ASSERT_EQ(vxdbFindRecord(r_, VXFIND_EQ), VXDBRET_OK);
  int64_t ordinal = 0;
  ASSERT_EQ(vxdbGetRecordKeyPos(r_, &ordinal), VXDBRET_OK);
  EXPECT_EQ(ordinal, 3);  // third in id order
  int64_t at = 2;
  ASSERT_EQ(vxdbRecordPosAtOffset(r_, &at), VXDBRET_OK);
  ASSERT_EQ(vxdbSeekRecord(r_, at), VXDBRET_OK);
  EXPECT_EQ(id_of(r_), 30);  // two entries after the first
  EXPECT_EQ(vxdbNumberOfKeyEntries(t_, 0), 5);
  // Percentiles of the index: its first entry, the middle one and its last.
  struct Percentile {
    int32_t percent;
    int id;
  };
  for (const Percentile &p : {Percentile{0, 10}, Percentile{50, 30}, Percentile{100, 50}}) {
    SCOPED_TRACE(p.percent);
    ASSERT_EQ(vxdbRecordAtPercentile(r_, p.percent), VXDBRET_OK);
    EXPECT_EQ(id_of(r_), p.id);
  }
  EXPECT_EQ(vxdbNumberOfKeyEntries(t_, 2), -1);
  ASSERT_EQ(vxdbSetDefaultIndex(r_, VXDB_PHYSICAL_INDEX), VXDBRET_OK);
  EXPECT_EQ(vxdbGetRecordKeyPos(r_, &ordinal), 80);
  EXPECT_EQ(vxdbGetKeylen(r_), -1);
  ASSERT_EQ(vxdbSetDefaultIndex(r_, 0), VXDBRET_OK);
  // An index key longer than the find's key buffer is refused.
  auto *ix = static_cast<pVXDBINDEX>(_vxdbListItem(static_cast<pVXDBTABLE>(t_)->indices, 0));
  int32_t was = ix->key_length;
  ix->key_length = 2000;
  EXPECT_EQ(vxdbFindRecord(r_, VXFIND_EQ), VXDBRET_TOOBIG);
  int64_t pos = 0;
  EXPECT_EQ(vxdbFindKey(r_, &pos, VXFIND_EQ), VXDBRET_TOOBIG);
  ix->key_length = was;
  // A field mask lets reads see only its fields, the row id and null flags.
  auto *rec = static_cast<pVXDBRECORD>(r_);
  rec->fieldmask = _vxdbListAlloc();
  auto *entry = static_cast<int64_t *>(_vxdb_alloc(8, 1));
  *entry = 1;
  ASSERT_EQ(_vxdbListAdd(rec->fieldmask, entry), VXDBRET_OK);
  int32_t v = 0;
  EXPECT_EQ(vxdbGetFieldAsSigned(r_, 0, &v), VXDBRET_FIELDMASKFORBID);
  EXPECT_EQ(vxdbGetFieldAsSigned(r_, 1, &v), VXDBRET_OK);
  int64_t rowid = 0;
  EXPECT_EQ(vxdbGetRowid(r_, &rowid), VXDBRET_OK);
  EXPECT_EQ(vxdbSetFieldAsSigned(r_, 0, 31), VXDBRET_OK);  // writing a field is allowed
  EXPECT_EQ(vxdbWriteRecord(r_), VXDBRET_FIELDMASKFORBID);
  EXPECT_EQ(vxdbDeleteRecord(r_), VXDBRET_FIELDMASKFORBID);
}

TEST_F(NavTest, DebugOutputLines) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(srv_->dir().c_str()), 0);  // the debug file is written where we run
  ASSERT_EQ(vxdbFirstRecord(r_), VXDBRET_OK);
  _vxdbRecordDebugCall("vxdbFirstRecord", r_, VXDBRET_OK);
  _vxdbRecordDebugCall("vxdbNextRecord", r_, 101);
  _vxdbDEBUGData(r_);
  std::string dump = standin_test::slurp("vxdbdbug.txt");
  ASSERT_EQ(chdir(cwd), 0);
  EXPECT_NE(dump.find("\nvxdbFirstRecord returned VXDBRET_OK\n"), std::string::npos);
  EXPECT_NE(dump.find("\nvxdbNextRecord returned 101 <<< ERROR >>>\n"), std::string::npos);
  EXPECT_NE(dump.find("    Record buffer status => table: people,  context: 0,"), std::string::npos);
  EXPECT_NE(dump.find("new: NO, changed: NO, index: 0, set: 0\n0000 "), std::string::npos);
  EXPECT_NE(dump.find("    Field(id VX_INT4 4) => 10\n"), std::string::npos);
  EXPECT_NE(dump.find("    Field(name VX_FSTRING 12) => n10"), std::string::npos);
}

// The fixed part as created and opened: the hidden fields first, each
// field after the gap its type's alignment asks (8 bytes here).
TEST_F(RecordTest, FixedFieldsAlignedAfterTheGap) {
  const std::vector<Field> fields = {{"c", VX_CHAR, 1}, {"i4", VX_INT4, 4}, {"d", VX_DFLOAT, 8},
                                     {"i2", VX_INT2, 2}, {"a", VX_ARRAY, 3}, {"big", VX_INT8, 8}};
  VXHANDLE t = open_table(session_, "aligned", fields, {{"byi4", false, "i4"}});
  ASSERT_NE(t, nullptr);
  VXHANDLE r = vxdbAllocRecord(t);
  // $DELFLD$ 0-4, $NULFLD$ 5, $ROWID$ 8-15, then the fields.
  const int32_t kOffsets[] = {16, 20, 24, 32, 34, 40};
  for (int32_t f = 0; f < 6; f++) {
    SCOPED_TRACE(fields[static_cast<size_t>(f)].name);
    EXPECT_EQ(vxdbGetFieldOffset(r, f), kOffsets[f]);
  }
  EXPECT_EQ(static_cast<pVXDBTABLE>(t)->fixreclen, 48);
}

VXDBRET refuse(VXHANDLE) { return VXDBRET_CALLBACK_1; }
int g_reads = 0;
VXDBRET count_read(VXHANDLE) { return ++g_reads > 2 ? VXDBRET_CALLBACK_2 : VXDBRET_OK; }

TEST_F(NavTest, RecordCallbacks) {
  // A table's callbacks go to the records allocated after them.
  ASSERT_EQ(vxdbSetCallback(t_, VXDB_ON_RECORD_BEFORE_WRITE, refuse), VXDBRET_OK);
  VXHANDLE r = vxdbAllocRecord(t_);
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(vxdbSwitchContext(r), VXDBRET_OK);  // its context opened first
  int before = requests();
  EXPECT_EQ(add(r, 60, 3), VXDBRET_CALLBACK_1);
  EXPECT_EQ(requests(), before);  // refused before anything was sent
  EXPECT_TRUE(vxdbIsNewRecord(r));
  EXPECT_EQ(add(r_, 60, 3), VXDBRET_OK);  // allocated before: not refused
  // On the record itself: the after-read callback ends the move.
  g_reads = 0;
  ASSERT_EQ(vxdbSetCallback(r_, VXDB_ON_RECORD_AFTER_READ, count_read), VXDBRET_OK);
  EXPECT_EQ(vxdbFirstRecord(r_), VXDBRET_OK);
  EXPECT_EQ(vxdbNextRecord(r_), VXDBRET_OK);
  EXPECT_EQ(vxdbNextRecord(r_), VXDBRET_CALLBACK_2);
  ASSERT_EQ(vxdbClearCallback(r_, VXDB_ON_RECORD_AFTER_READ), VXDBRET_OK);
  EXPECT_EQ(vxdbNextRecord(r_), VXDBRET_OK);
}

// The records ids 20 and 40 are "bad": the callback gives them a callback
// code, the others 0.
VXDBRET mark_bad(VXHANDLE r) {
  int32_t id = 0;
  if (vxdbGetFieldAsSigned(r, 0, &id) != VXDBRET_OK) return VXDBRET_INTERNAL;
  return id == 20 || id == 40 ? VXDBRET_CALLBACK_3 : VXDBRET_OK;
}

// A database in bad-record mode inverts the after-read callback: its 0
// skips a record (first goes on as next, last as previous), a callback
// code is the record wanted; a read at a position of a skipped record is
// 101. Without the mode a callback code ends the move.
TEST_F(NavTest, BadRecordModeOfTheDatabase) {
  std::vector<int64_t> pos;
  for (VXDBRET e = vxdbFirstRecord(r_); e == VXDBRET_OK; e = vxdbNextRecord(r_)) {
    int64_t p = 0;
    ASSERT_EQ(vxdbGetRecordPos(r_, &p), VXDBRET_OK);
    pos.push_back(p);  // ids 10 to 50
  }
  ASSERT_EQ(pos.size(), 5u);
  VXHANDLE db = vxdbAllocDatabase(session_);
  ASSERT_NE(db, nullptr);
  auto *rec = static_cast<pVXDBRECORD>(r_);
  rec->pDatabase = db;  // the record read as one of the database's tables
  ASSERT_EQ(vxdbSetCallback(r_, VXDB_ON_RECORD_AFTER_READ, mark_bad), VXDBRET_OK);
  EXPECT_EQ(vxdbFirstRecord(r_), VXDBRET_OK);  // 10 is good: the mode is off
  EXPECT_EQ(id_of(r_), 10);
  EXPECT_EQ(vxdbNextRecord(r_), VXDBRET_CALLBACK_3);
  static_cast<pVXDBDATABASE>(db)->badrecords = 1;
  struct Move {
    const char *what;
    VXDBRET (*call)(VXHANDLE);
    VXDBRET want;
    int id;
  };
  const Move kMoves[] = {
      {"first", vxdbFirstRecord, VXDBRET_OK, 20}, {"next", vxdbNextRecord, VXDBRET_OK, 40},
      {"next past the last bad one", vxdbNextRecord, 101, -1}, {"last", vxdbLastRecord, VXDBRET_OK, 40},
      {"previous", vxdbPrevRecord, VXDBRET_OK, 20},
  };
  for (const Move &m : kMoves) {
    SCOPED_TRACE(m.what);
    EXPECT_EQ(m.call(r_), m.want);
    if (m.id >= 0) {
      EXPECT_EQ(id_of(r_), m.id);
    }
  }
  EXPECT_EQ(vxdbSeekRecord(r_, pos[1]), VXDBRET_OK);  // 20
  EXPECT_EQ(id_of(r_), 20);
  EXPECT_EQ(vxdbSeekRecord(r_, pos[2]), 101);  // 30 would be skipped
  ASSERT_EQ(vxdbClearCallback(r_, VXDB_ON_RECORD_AFTER_READ), VXDBRET_OK);
  EXPECT_EQ(vxdbFirstRecord(r_), VXDBRET_OK);  // no callback: the mode changes nothing
  EXPECT_EQ(id_of(r_), 10);
  rec->pDatabase = nullptr;
  EXPECT_EQ(vxdbFreeDatabase(db), VXDBRET_OK);
}

// Clearing a table without null flags pads its fixed strings; with null
// flags every field is null.
TEST_F(RecordTest, ClearingPadsOrNulls) {
  const std::vector<Field> fields = {{"id", VX_INT4, 4}, {"name", VX_FSTRING, 6}, {"n", VX_NUMBER, 20}};
  struct Case {
    const char *what;
    VXCREATE_MODE mode;
    const char *name;  // the cleared field's bytes
    bool null;
  };
  const Case kCases[] = {{"no null flags", VXCREATE_NONULFLD, "     \0", false},
                         {"null flags", VXCREATE_NORMAL, "\0\0\0\0\0\0", true}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    VXHANDLE t = open_table(session_, c.mode == VXCREATE_NORMAL ? "padnull" : "padded", fields,
                            {{"byid", false, "id"}}, true, c.mode);
    ASSERT_NE(t, nullptr);
    static_cast<pVXDBTABLE>(t)->padchar = ' ';
    static_cast<pVXDBTABLE>(t)->dlmchar = 0;
    VXHANDLE r = vxdbAllocRecord(t);
    ASSERT_EQ(vxdbClearRecord(r), VXDBRET_OK);
    EXPECT_TRUE(vxdbIsNewRecord(r));
    EXPECT_FALSE(vxdbIsEditedRecord(r));
    EXPECT_EQ(std::string(static_cast<const char *>(vxdbGetFieldAddress(r, 1)), 6), std::string(c.name, 6));
    EXPECT_EQ(vxdbIsNullField(r, 0) != 0, c.null);
    VXNUMBER n;
    ASSERT_EQ(vxdbGetFieldAsNumber(r, 2, &n), VXDBRET_OK);
    EXPECT_TRUE(vxdbIsNumberZero(&n));  // a number field holds the number zero
  }
}

// Variable-length records.
const std::vector<Field> kNotes = {{"id", VX_INT4, 4}, {"text", VX_STRING, 16}};

TEST_F(RecordTest, LongVariableRecordIsReadWhole) {
  VXHANDLE t = open_table(session_, "notes", kNotes, {{"byid", false, "id"}});
  ASSERT_NE(t, nullptr);
  VXHANDLE w = vxdbAllocRecord(t);
  std::string big(5000, 'x');
  big[4999] = 'y';
  ASSERT_EQ(vxdbClearRecord(w), VXDBRET_OK);
  ASSERT_EQ(vxdbSetFieldAsSigned(w, 0, 1), VXDBRET_OK);
  ASSERT_EQ(vxdbSetFieldAsString(w, 1, big.c_str()), VXDBRET_OK);
  ASSERT_EQ(vxdbWriteRecord(w), VXDBRET_OK);
  ASSERT_EQ(vxdbClearRecord(w), VXDBRET_OK);
  ASSERT_EQ(vxdbSetFieldAsSigned(w, 0, 2), VXDBRET_OK);
  ASSERT_EQ(vxdbSetFieldAsString(w, 1, "short"), VXDBRET_OK);
  ASSERT_EQ(vxdbWriteRecord(w), VXDBRET_OK);
  VXHANDLE r = vxdbAllocRecord(t);
  ASSERT_EQ(vxdbFirstRecord(r), VXDBRET_OK);
  std::vector<char> out(6000);
  ASSERT_EQ(vxdbGetFieldAsString(r, 1, out.data(), static_cast<int32_t>(out.size())), VXDBRET_OK);
  EXPECT_EQ(std::string(out.data()), big);
  ASSERT_EQ(vxdbNextRecord(r), VXDBRET_OK);
  ASSERT_EQ(vxdbGetFieldAsString(r, 1, out.data(), static_cast<int32_t>(out.size())), VXDBRET_OK);
  EXPECT_STREQ(out.data(), "short");
}

// A walk over variable-length records, some longer than the buffer has
// grown to so far: each such record grows it and is read, never skipped,
// in either direction (a fresh handle for each walk).
TEST_F(RecordTest, VariableLengthWalksReadEveryLongRecord) {
  VXHANDLE t = open_table(session_, "notes", kNotes, {{"byid", false, "id"}});
  ASSERT_NE(t, nullptr);
  VXHANDLE w = vxdbAllocRecord(t);
  const size_t kLen[] = {3, 3000, 3, 6000, 3, 3000};  // ids 1 to 6
  for (int id = 1; id <= 6; ++id) {
    ASSERT_EQ(vxdbClearRecord(w), VXDBRET_OK);
    ASSERT_EQ(vxdbSetFieldAsSigned(w, 0, id), VXDBRET_OK);
    ASSERT_EQ(vxdbSetFieldAsString(w, 1, std::string(kLen[id - 1], static_cast<char>('a' + id)).c_str()), VXDBRET_OK);
    ASSERT_EQ(vxdbWriteRecord(w), VXDBRET_OK);
  }
  struct Walk {
    const char *what;
    VXDBRET (*start)(VXHANDLE);
    VXDBRET (*step)(VXHANDLE);
    std::vector<int> want;
  };
  const Walk kWalks[] = {
      {"forward", vxdbFirstRecord, vxdbNextRecord, {1, 2, 3, 4, 5, 6}},
      {"backward", vxdbLastRecord, vxdbPrevRecord, {6, 5, 4, 3, 2, 1}},
  };
  std::vector<char> out(7000);
  for (const Walk &k : kWalks) {
    SCOPED_TRACE(k.what);
    VXHANDLE r = vxdbAllocRecord(t);
    std::vector<int> seen;
    for (VXDBRET e = k.start(r); e == VXDBRET_OK; e = k.step(r)) {
      int32_t id = 0;
      ASSERT_EQ(vxdbGetFieldAsSigned(r, 0, &id), VXDBRET_OK);
      ASSERT_EQ(vxdbGetFieldAsString(r, 1, out.data(), static_cast<int32_t>(out.size())), VXDBRET_OK);
      EXPECT_EQ(std::string(out.data()), std::string(kLen[id - 1], static_cast<char>('a' + id))) << id;
      seen.push_back(id);
    }
    EXPECT_EQ(seen, k.want);
    vxdbFreeRecord(r);
  }
}

// A server that reports every variable-length record as 2^31 - 1 bytes.
class HugeLengthTest : public RecordTest {
 protected:
  std::vector<std::string> server_args() const override { return {"--fault", "vlen:2147483647"}; }
};

TEST_F(HugeLengthTest, ReadRefusedWithoutAllocating) {
  VXHANDLE t = open_table(session_, "notes", kNotes, {{"byid", false, "id"}});
  ASSERT_NE(t, nullptr);
  VXHANDLE r = vxdbAllocRecord(t);
  ASSERT_EQ(vxdbClearRecord(r), VXDBRET_OK);
  ASSERT_EQ(vxdbSetFieldAsSigned(r, 0, 1), VXDBRET_OK);
  ASSERT_EQ(vxdbSetFieldAsString(r, 1, "abc"), VXDBRET_OK);
  ASSERT_EQ(vxdbWriteRecord(r), VXDBRET_OK);
  EXPECT_EQ(vxdbFirstRecord(r), VXDBRET_TOOBIG);
  EXPECT_LT(vxdbGetRecordSize(r), 1 << 20);  // the buffer was not grown
  // A read at a position answers that the record does not fit.
  EXPECT_EQ(vxdbSeekRecord(r, static_cast<pVXDBRECORD>(r)->recbyt), 153);
  EXPECT_LT(vxdbGetRecordSize(r), 1 << 20);
}

}  // namespace
