// Record sets against our server: reads limited to the keys that begin
// with the buffer's first bytes of the default index's key.
#include "vexel/vxdbrset.h"

#include <gtest/gtest.h>

#include <vector>

#include "vexel/recapi/vxdbexpr_testlib.h"
#include "vexel/vxdbexpr.h"

namespace {

using vxdb_test::FilterTest;
using RecordSetTest = FilterTest;

TEST_F(RecordSetTest, ReadsStayInsideThePrefix) {
  ASSERT_EQ(vxdbSetDefaultIndex(rec_, 1), VXDBRET_OK);
  ASSERT_EQ(vxdbClearRecord(rec_), VXDBRET_OK);
  ASSERT_EQ(vxdbSetFieldAsString(rec_, 1, "n1"), VXDBRET_OK);
  ASSERT_EQ(vxdbRecordSetOn(rec_, 2), VXDBRET_OK);
  EXPECT_EQ(vxdbIsRecordSetOn(rec_), 1);
  EXPECT_EQ(amounts(rec_), (std::vector<int>{1, 10}));
  ASSERT_EQ(vxdbRecordSetOff(rec_), VXDBRET_OK);
  EXPECT_EQ(vxdbIsRecordSetOn(rec_), 0);
  EXPECT_EQ(amounts(rec_).size(), 10u);
}

TEST_F(RecordSetTest, Refusals) {
  auto *ix = static_cast<pVXDBINDEX>(vxdbGetIndex(table_, 1));
  ASSERT_NE(ix, nullptr);
  ASSERT_EQ(vxdbSetDefaultIndex(rec_, 1), VXDBRET_OK);
  EXPECT_EQ(vxdbRecordSetOn(rec_, ix->key_length + 1), VXDBRET_TOOBIG);
  EXPECT_EQ(vxdbIsRecordSetOn(rec_), 0);
  EXPECT_EQ(vxdbRecordSetOn(rec_, -1), VXDBRET_INVARG);
  ASSERT_EQ(vxdbSetDefaultIndex(rec_, VXDB_PHYSICAL_INDEX), VXDBRET_OK);
  EXPECT_EQ(vxdbRecordSetOn(rec_, 1), 80);
  EXPECT_EQ(vxdbIsRecordSetOn(rec_), 0);
  EXPECT_EQ(vxdbRecordSetOn(table_, 1), VXDBRET_NOTRECORD);
}

// A read at a position must stay inside the set.
TEST_F(RecordSetTest, ASeekOutsideTheSetGives118) {
  ASSERT_EQ(vxdbSetDefaultIndex(rec_, 1), VXDBRET_OK);
  std::vector<int64_t> pos;
  for (VXDBRET e = vxdbFirstRecord(rec_); e == VXDBRET_OK; e = vxdbNextRecord(rec_)) {
    int64_t p = 0;
    ASSERT_EQ(vxdbGetRecordPos(rec_, &p), VXDBRET_OK);
    pos.push_back(p);  // in NAME order: n1, n10, n2, ..., n9
  }
  ASSERT_EQ(pos.size(), 10u);
  ASSERT_EQ(vxdbClearRecord(rec_), VXDBRET_OK);
  ASSERT_EQ(vxdbSetFieldAsString(rec_, 1, "n1"), VXDBRET_OK);
  ASSERT_EQ(vxdbRecordSetOn(rec_, 2), VXDBRET_OK);
  EXPECT_EQ(vxdbSeekRecord(rec_, pos[2]), 118);
  EXPECT_EQ(vxdbGetError(session_), 118);
  ASSERT_EQ(vxdbSeekRecord(rec_, pos[0]), VXDBRET_OK);
  int32_t v = 0;
  ASSERT_EQ(vxdbGetFieldAsSigned(rec_, 0, &v), VXDBRET_OK);
  EXPECT_EQ(v, 1);
  // The set's own reads are unchanged by the refused seek.
  EXPECT_EQ(amounts(rec_), (std::vector<int>{1, 10}));
  // A seek inside the set repositions it: next and previous go on inside.
  ASSERT_EQ(vxdbSeekRecord(rec_, pos[0]), VXDBRET_OK);
  ASSERT_EQ(vxdbNextRecord(rec_), VXDBRET_OK);
  ASSERT_EQ(vxdbGetFieldAsSigned(rec_, 0, &v), VXDBRET_OK);
  EXPECT_EQ(v, 10);
  EXPECT_EQ(vxdbNextRecord(rec_), 101);
  ASSERT_EQ(vxdbSeekRecord(rec_, pos[1]), VXDBRET_OK);
  ASSERT_EQ(vxdbPrevRecord(rec_), VXDBRET_OK);
  ASSERT_EQ(vxdbGetFieldAsSigned(rec_, 0, &v), VXDBRET_OK);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(vxdbPrevRecord(rec_), 101);
  EXPECT_NE(count("fn=2356 "), 0);
}

// A range on the NAME index from "n2" to "n4" (operator 199: both bounds
// included) wins over a record set on "n1"; off without a range is 0.
TEST_F(RecordSetTest, RangeComesBeforeTheSet) {
  EXPECT_EQ(vxdbRecordRangeOff(rec_), VXDBRET_OK);
  ASSERT_EQ(vxdbSetDefaultIndex(rec_, 1), VXDBRET_OK);
  ASSERT_EQ(vxdbClearRecord(rec_), VXDBRET_OK);
  ASSERT_EQ(vxdbSetFieldAsString(rec_, 1, "n1"), VXDBRET_OK);
  ASSERT_EQ(vxdbRecordSetOn(rec_, 2), VXDBRET_OK);
  char lower[20] = "n2", upper[20] = "n4";
  int32_t ops[] = {199};
  EXPECT_EQ(vxdbRecordRangeOn(rec_, 0, lower, upper, ops), VXDBRET_INVARG);
  EXPECT_EQ(vxdbRecordRangeOn(rec_, 1, nullptr, upper, ops), VXDBRET_ARGNUL);
  EXPECT_EQ(vxdbRecordRangeOn(rec_, 1, lower, upper, nullptr), VXDBRET_ARGNUL);
  EXPECT_EQ(vxdbIsRecordRangeOn(rec_), 0);
  ASSERT_EQ(vxdbRecordRangeXtdOn(rec_, 1, lower, upper, ops, 1), VXDBRET_OK);
  EXPECT_EQ(vxdbIsRecordRangeOn(rec_), 1);
  EXPECT_EQ(static_cast<pVXDBRECORD>(rec_)->range_indexonly, 1);
  EXPECT_EQ(amounts(rec_), (std::vector<int>{2, 3, 4}));
  ASSERT_EQ(vxdbRecordRangeOff(rec_), VXDBRET_OK);
  EXPECT_EQ(vxdbIsRecordRangeOn(rec_), 0);
  EXPECT_EQ(amounts(rec_), (std::vector<int>{1, 10}));
}

}  // namespace

namespace {

using vxdb_test::FilterTest;
using ResultSetTest = FilterTest;

// Criteria become a filter text: a pair is two terms joined by "&& ";
// a string field compares through the locate mode's function.
TEST_F(ResultSetTest, CriteriaBecomeTheRecordsFilter) {
  VXHANDLE rs = vxdbAllocateResultSet(table_, "mid");
  ASSERT_NE(rs, nullptr);
  EXPECT_EQ(vxdbGetResultSetByName(table_, "mid"), rs);
  EXPECT_EQ(vxdbGetResultSetByName(table_, "MID"), nullptr);  // names compare with case
  EXPECT_EQ(vxdbAllocateResultSet(table_, "mid"), nullptr);
  EXPECT_EQ(vxdbGetError(session_), VXDBRET_INVARG);
  EXPECT_EQ(vxdbResultSetOnOff(rs, rec_, 1, 0, VXLOC_NONE), VXDBRET_INVARG);  // no criteria yet
  VXHANDLE c = vxdbAddCriteria(rs, vxdbGetField(table_, 0), "3", "7", VXCRI_GE_LE);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(vxdbGetResultSetCriHandle(c), c);
  EXPECT_EQ(vxdbGetResultSetHandle(c), rs);
  EXPECT_EQ(vxdbGetTableHandle(c), table_);
  ASSERT_EQ(vxdbResultSetOnOff(rs, rec_, 1, 0, VXLOC_NONE), VXDBRET_OK);
  EXPECT_EQ(vxdbGetActiveResultSet(rec_), rs);
  EXPECT_EQ(count("data=" + vxdb_test::hex("AMOUNT>= 3&& AMOUNT<= 7")), 1);
  EXPECT_EQ(amounts(rec_), (std::vector<int>{3, 4, 5, 6, 7}));
  EXPECT_EQ(vxdbFilterRecord(rec_, "AMOUNT > 1"), VXDBRET_NOTYET);
  // A second criterion on the string field, by prefix, reading through
  // the index that fits it best.
  ASSERT_NE(vxdbAddCriteria(rs, vxdbGetField(table_, 1), "n", nullptr, VXCRI_GE), nullptr);
  ASSERT_EQ(vxdbResultSetOnOff(rs, rec_, 1, 1, VXLOC_PARTIAL), VXDBRET_OK);
  EXPECT_EQ(count("data=" + vxdb_test::hex("AMOUNT>= 3&& AMOUNT<= 7&& strncmp( NAME, \"n\", 1 ) >= 0 ")), 1);
  EXPECT_EQ(static_cast<pVXDBRESULTSET>(rs)->bestIdxNbr, 0);
  ASSERT_EQ(vxdbResultSetOnOff(rs, rec_, 0, 0, VXLOC_NONE), VXDBRET_OK);
  EXPECT_EQ(vxdbGetActiveResultSet(rec_), nullptr);
  EXPECT_EQ(vxdbIsFilteredRecord(rec_), 0);
  EXPECT_EQ(amounts(rec_).size(), 10u);
  // A record with its own filter is refused.
  ASSERT_EQ(vxdbFilterRecord(rec_, "AMOUNT > 8"), VXDBRET_OK);
  EXPECT_EQ(vxdbResultSetOnOff(rs, rec_, 1, 0, VXLOC_NONE), VXDBRET_NOTYET);
  ASSERT_EQ(vxdbFilterRecord(rec_, ""), VXDBRET_OK);
  // Updated values take effect the next time the set goes on.
  ASSERT_EQ(vxdbUpdateCriteria(c, "9", "10"), VXDBRET_OK);
  ASSERT_EQ(vxdbResultSetOnOff(rs, rec_, 1, 0, VXLOC_NONE), VXDBRET_OK);
  EXPECT_EQ(amounts(rec_), (std::vector<int>{9, 10}));
  // Freed while on, the set leaves its filter to the record as its own.
  EXPECT_EQ(vxdbFreeResultSet(rs), VXDBRET_OK);  // its criteria with it
  EXPECT_EQ(vxdbGetResultSetByName(table_, "mid"), nullptr);
  EXPECT_EQ(vxdbGetActiveResultSet(rec_), nullptr);
  EXPECT_EQ(amounts(rec_), (std::vector<int>{9, 10}));
  EXPECT_EQ(vxdbFilterRecord(rec_, ""), VXDBRET_OK);
  EXPECT_EQ(amounts(rec_).size(), 10u);
}

// A value that would rewrite the filter text is refused and nothing is
// sent; so is an operator outside the list and a pair without a high value.
TEST_F(ResultSetTest, UnsafeValuesAndUnknownOperatorsAreRefused) {
  struct Case {
    const char *what;
    int32_t field;
    const char *low, *high;
    int32_t op;
  };
  const Case kCases[] = {
      {"a number that is two tokens", 0, "1 || 1", nullptr, VXCRI_EQ},
      {"a quote in a string", 1, "x\" ) || ( \"a", nullptr, VXCRI_EQ},
      {"a backslash in a string", 1, "x\\", nullptr, VXCRI_EQ},
      {"an operator outside the list", 0, "1", nullptr, 5},
      {"a pair without its high value", 0, "1", nullptr, VXCRI_GT_LT},
  };
  int n = 0;
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    VXHANDLE rs = vxdbAllocateResultSet(table_, ("rs" + std::to_string(n++)).c_str());
    ASSERT_NE(rs, nullptr);
    ASSERT_NE(vxdbAddCriteria(rs, vxdbGetField(table_, c.field), c.low, c.high, c.op), nullptr);
    const int before = count("fn=38 ");
    EXPECT_EQ(vxdbResultSetOnOff(rs, rec_, 1, 0, VXLOC_NONE), VXDBRET_INVARG);
    EXPECT_EQ(count("fn=38 "), before);
    EXPECT_EQ(vxdbGetActiveResultSet(rec_), nullptr);
  }
  // Handles of the wrong kind.
  EXPECT_EQ(vxdbAddCriteria(table_, vxdbGetField(table_, 0), "1", nullptr, VXCRI_EQ), nullptr);
  VXHANDLE rs = vxdbGetResultSetByName(table_, "rs0");
  EXPECT_EQ(vxdbAddCriteria(rs, table_, "1", nullptr, VXCRI_EQ), nullptr);
  EXPECT_EQ(vxdbGetError(session_), VXDBRET_NOTFIELD);
  EXPECT_EQ(vxdbResultSetOnOff(table_, rec_, 1, 0, 0), VXDBRET_INVHANDLE);
  EXPECT_EQ(vxdbResultSetOnOff(rs, table_, 1, 0, 0), VXDBRET_NOTRECORD);
  EXPECT_EQ(vxdbRemoveCriteria(rs, nullptr), VXDBRET_OK);
  // The table's release frees the sets left on it (the leak checker sees).
}

TEST_F(ResultSetTest, FieldMasks) {
  EXPECT_EQ(vxdbIsFieldMaskOn(rec_), 0);
  ASSERT_EQ(vxdbAddToFieldMask(rec_, 1), VXDBRET_OK);
  EXPECT_EQ(vxdbAddToFieldMask(rec_, 1), VXDBRET_FIELDEXIST);
  EXPECT_EQ(vxdbAddToFieldMask(rec_, -1), VXDBRET_NOTFIELD);
  EXPECT_EQ(vxdbAddToFieldMask(rec_, 99), VXDBRET_NOTFIELD);
  EXPECT_EQ(vxdbIsFieldMaskOn(rec_), 1);
  ASSERT_EQ(vxdbFirstRecord(rec_), VXDBRET_OK);
  int32_t v = 0;
  EXPECT_EQ(vxdbGetFieldAsSigned(rec_, 0, &v), VXDBRET_FIELDMASKFORBID);
  char b[32] = {};
  EXPECT_EQ(vxdbGetFieldAsString(rec_, 1, b, sizeof b), VXDBRET_OK);
  ASSERT_EQ(vxdbSetFieldAsString(rec_, 1, "changed"), VXDBRET_OK);
  EXPECT_EQ(vxdbWriteRecord(rec_), VXDBRET_FIELDMASKFORBID);
  ASSERT_EQ(vxdbRemoveFieldMask(rec_), VXDBRET_OK);
  EXPECT_EQ(vxdbIsFieldMaskOn(rec_), 0);
  EXPECT_EQ(vxdbGetFieldAsSigned(rec_, 0, &v), VXDBRET_OK);
}

// Full-text searches need a full-text index; the index number is checked.
TEST_F(ResultSetTest, FullTextSearchRefusals) {
  EXPECT_EQ(vxdbFTSearchOn(rec_, "word", 0), VXDBRET_NOTFTI);
  EXPECT_EQ(vxdbIsFTSearchOn(rec_), 0);
  EXPECT_EQ(vxdbFTSearchOff(rec_), VXDBRET_OK);
  EXPECT_EQ(vxdbSetDefaultFTI(rec_, 1), VXDBRET_INDEXRANGE);
  EXPECT_EQ(vxdbSetDefaultFTI(rec_, 0), VXDBRET_OK);
  int32_t type = -1, pos = -1;
  EXPECT_EQ(vxdbGetFTSErrorDetails(rec_, nullptr, &pos), VXDBRET_ARGNUL);
  EXPECT_EQ(vxdbGetFTSErrorDetails(rec_, &type, &pos), VXDBRET_OK);
  EXPECT_EQ(type, 0);
  EXPECT_EQ(pos, 0);
}

}  // namespace

namespace {

using vxdb_test::FilterTest;

// A table "docs" (id, body) with a full-text index on body, on the
// fixture's session; the reads of a search walk its matches.
class FullTextSearchTest : public FilterTest {
 protected:
  void SetUp() override {
    FilterTest::SetUp();
    docs_ = vxdbAllocTable(session_);
    ASSERT_NE(docs_, nullptr);
    ASSERT_NE(vxdbAddField(docs_, "id", VX_INT4, 4), nullptr);
    VXHANDLE body = vxdbAddField(docs_, "body", VX_STRING, 40);
    ASSERT_NE(body, nullptr);
    VXHANDLE f = vxdbAddFTI(docs_, "docs_words");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(vxdbAddFTIField(f, body, 1), VXDBRET_OK);
    ASSERT_EQ(vxdbCreateTable(docs_, "docs", VXCREATE_NORMAL), VXDBRET_OK);
    ASSERT_EQ(vxdbOpenTable(docs_, "docs", VXOPEN_NORMAL), VXDBRET_OK);
    doc_ = vxdbAllocRecord(docs_);
    ASSERT_NE(doc_, nullptr);
    const char *bodies[] = {"the quick brown fox", "a lazy dog", "Quick dog, quick!", "nothing here"};
    for (int i = 0; i < 4; i++) {
      ASSERT_EQ(vxdbClearRecord(doc_), VXDBRET_OK);
      ASSERT_EQ(vxdbSetFieldAsSigned(doc_, 0, i + 1), VXDBRET_OK);
      ASSERT_EQ(vxdbSetFieldAsString(doc_, 1, bodies[i]), VXDBRET_OK);
      ASSERT_EQ(vxdbWriteRecord(doc_), VXDBRET_OK);
    }
  }
  void TearDown() override {
    if (docs_) {
      EXPECT_EQ(vxdbFreeTable(docs_), VXDBRET_OK);
    }
    FilterTest::TearDown();
  }
  VXHANDLE docs_ = nullptr, doc_ = nullptr;
};

// Words compared without case, every word of the query in the record,
// in record order; next and previous walk the matches.
TEST_F(FullTextSearchTest, ASearchFindsTheRecordsHoldingItsWords) {
  struct Case {
    const char *query;
    std::vector<int> ids;
  };
  const Case kCases[] = {
      {"quick", {1, 3}}, {"DOG", {2, 3}}, {"quick dog", {3}}, {"cat", {}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.query);
    ASSERT_EQ(vxdbFTSearchOn(doc_, c.query, 0), VXDBRET_OK);
    EXPECT_EQ(vxdbIsFTSearchOn(doc_), 1);
    std::vector<int> got;
    for (VXDBRET e = vxdbFirstRecord(doc_); e == VXDBRET_OK; e = vxdbNextRecord(doc_)) {
      int32_t v = 0;
      ASSERT_EQ(vxdbGetFieldAsSigned(doc_, 0, &v), VXDBRET_OK);
      got.push_back(v);
    }
    EXPECT_EQ(got, c.ids);
    if (!c.ids.empty()) {
      ASSERT_EQ(vxdbLastRecord(doc_), VXDBRET_OK);
      int32_t v = 0;
      ASSERT_EQ(vxdbGetFieldAsSigned(doc_, 0, &v), VXDBRET_OK);
      EXPECT_EQ(v, c.ids.back());
    }
    ASSERT_EQ(vxdbFTSearchOff(doc_), VXDBRET_OK);
    EXPECT_EQ(vxdbIsFTSearchOn(doc_), 0);
  }
  // Off, the reads walk every record again.
  int n = 0;
  for (VXDBRET e = vxdbFirstRecord(doc_); e == VXDBRET_OK; e = vxdbNextRecord(doc_)) n++;
  EXPECT_EQ(n, 4);
}

// A query that is not words: the server's error, with the type and
// position in the error details; a table without row ids is refused.
TEST_F(FullTextSearchTest, QueryErrorsAndRefusals) {
  EXPECT_EQ(vxdbFTSearchOn(doc_, "quick +dog", 0), 597);
  EXPECT_EQ(vxdbIsFTSearchOn(doc_), 0);
  int32_t type = 0, pos = 0;
  ASSERT_EQ(vxdbGetFTSErrorDetails(doc_, &type, &pos), VXDBRET_OK);
  EXPECT_EQ(type, 1);
  EXPECT_EQ(pos, 6);
  EXPECT_EQ(vxdbSetDefaultFTI(doc_, 1), VXDBRET_OK);  // one past the last is accepted
  EXPECT_EQ(vxdbFTSearchOn(doc_, "quick", 0), 408);   // no such index on the server
  EXPECT_EQ(vxdbSetDefaultFTI(doc_, 0), VXDBRET_OK);
  auto *t = static_cast<pVXDBTABLE>(docs_);
  t->has_rowid = 0;
  EXPECT_EQ(vxdbFTSearchOn(doc_, "quick", 0), VXDBRET_NOROWID);
  t->has_rowid = 1;
}

}  // namespace
