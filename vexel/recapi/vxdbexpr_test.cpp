// Record filters against our server (the text it receives, reads that
// skip what it refuses, two records on one table filtering apart) and
// conditional expressions evaluated on the record's buffer.
#include "vexel/vxdbexpr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vexel/recapi/vxdbexpr_testlib.h"
#include "vexel/vxdbrset.h"

namespace {

using vxdb_test::FilterTest;
using vxdb_test::hex;

TEST_F(FilterTest, TextFilterNarrowsReadsAndEmptyTextRemovesIt) {
  ASSERT_EQ(vxdbFilterRecord(rec_, "AMOUNT > 5"), VXDBRET_OK);
  EXPECT_NE(srv_->trace().find("fn=38 "), std::string::npos);
  EXPECT_NE(srv_->trace().find(hex("AMOUNT > 5")), std::string::npos);
  EXPECT_EQ(vxdbGetFilterType(rec_), VXFILTER_TEXT);
  EXPECT_EQ(vxdbIsFilteredRecord(rec_), 1);
  ASSERT_NE(vxdbGetFilter(rec_), nullptr);
  EXPECT_STREQ(vxdbGetFilter(rec_), "AMOUNT > 5");
  EXPECT_EQ(amounts(rec_), (std::vector<int>{6, 7, 8, 9, 10}));

  EXPECT_EQ(vxdbFilterRecord(rec_, ""), VXDBRET_OK);
  EXPECT_EQ(vxdbGetFilterType(rec_), VXFILTER_NONE);
  EXPECT_EQ(vxdbIsFilteredRecord(rec_), 0);
  EXPECT_EQ(vxdbGetFilter(rec_), nullptr);
  EXPECT_EQ(amounts(rec_).size(), 10u);
}

// Each record has its own engine context, and the server keeps a filter
// per context: the second record on the table reads everything while the
// first is filtered, interleaved read by read.
TEST_F(FilterTest, TwoRecordsOnOneTableFilterApart) {
  VXHANDLE other = vxdbAllocRecord(table_);
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(vxdbSetDefaultIndex(other, 0), VXDBRET_OK);
  ASSERT_EQ(vxdbFilterRecord(rec_, "AMOUNT > 8"), VXDBRET_OK);
  ASSERT_EQ(vxdbFirstRecord(other), VXDBRET_OK);
  ASSERT_EQ(vxdbFirstRecord(rec_), VXDBRET_OK);
  int32_t a = 0, b = 0;
  EXPECT_EQ(vxdbGetFieldAsSigned(rec_, 0, &a), VXDBRET_OK);
  EXPECT_EQ(vxdbGetFieldAsSigned(other, 0, &b), VXDBRET_OK);
  EXPECT_EQ(a, 9);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(amounts(other).size(), 10u);
  EXPECT_EQ(amounts(rec_), (std::vector<int>{9, 10}));
  // A filter on the other record leaves the first one's alone.
  ASSERT_EQ(vxdbFilterRecord(other, "AMOUNT < 3"), VXDBRET_OK);
  EXPECT_EQ(amounts(rec_), (std::vector<int>{9, 10}));
  EXPECT_EQ(amounts(other), (std::vector<int>{1, 2}));
  vxdbFreeRecord(other);
}

TEST_F(FilterTest, RefusalsLeaveTheRecordAsItWas) {
  // Tree filters need the server's extended call, which this client does
  // not have.
  int dummy = 0;
  EXPECT_EQ(vxdbSetFilter(rec_, &dummy, VXFILTER_TREE), 454);
  EXPECT_EQ(vxdbIsFilteredRecord(rec_), 0);
  EXPECT_EQ(vxdbSetFilter(rec_, const_cast<char *>("AMOUNT > 1"), 7), VXDBRET_INTERNAL);
  EXPECT_EQ(vxdbIsFilteredRecord(rec_), 0);

  // A text the server cannot compile leaves the record without a filter.
  EXPECT_EQ(vxdbFilterRecord(rec_, "AMOUNT >"), 597);
  EXPECT_EQ(vxdbIsFilteredRecord(rec_), 0);
  EXPECT_EQ(amounts(rec_).size(), 10u);

  // While a result set is on the record the filter cannot change.
  ASSERT_EQ(vxdbFilterRecord(rec_, "AMOUNT > 5"), VXDBRET_OK);
  auto *r = static_cast<pVXDBRECORD>(rec_);
  r->is_rset_active = 1;
  EXPECT_EQ(vxdbFilterRecord(rec_, ""), VXDBRET_NOTYET);
  EXPECT_EQ(vxdbGetError(session_), VXDBRET_NOTYET);
  r->is_rset_active = 0;
  EXPECT_STREQ(vxdbGetFilter(rec_), "AMOUNT > 5");

  // Not a record.
  EXPECT_EQ(vxdbFilterRecord(table_, "AMOUNT > 5"), VXDBRET_NOTRECORD);
  EXPECT_EQ(vxdbIsFilteredRecord(nullptr), 0);
  // A plain table has no record-type filter.
  EXPECT_EQ(vxdbMTRFilter(rec_), VXDBRET_INVARG);
  EXPECT_EQ(vxdbFilterAll(table_), VXDBRET_OK);
  EXPECT_STREQ(vxdbGetFilter(rec_), "AMOUNT > 5");
}

TEST_F(FilterTest, ResetForgetsTheFilter) {
  ASSERT_EQ(vxdbFilterRecord(rec_, "AMOUNT > 5"), VXDBRET_OK);
  ASSERT_EQ(vxdbResetRecord(rec_), VXDBRET_OK);
  EXPECT_EQ(vxdbIsFilteredRecord(rec_), 0);
  ASSERT_EQ(vxdbSetDefaultIndex(rec_, 0), VXDBRET_OK);
  EXPECT_EQ(amounts(rec_).size(), 10u);
}

TEST_F(FilterTest, ConditionalExpressionOnTheBuffer) {
  EXPECT_EQ(vxdbCndxEval(rec_), VXDBRET_CNDXFALSE);
  EXPECT_EQ(vxdbCndxCompile(rec_, nullptr), VXDBRET_NULARG);
  EXPECT_EQ(vxdbCndxCompile(rec_, ""), VXDBRET_INVARG);
  ASSERT_EQ(vxdbCndxCompile(rec_, "AMOUNT > 5 && NAME != \"n7\""), VXDBRET_OK);
  EXPECT_STREQ(vxdbCndxGetExpression(rec_), "AMOUNT > 5 && NAME != \"n7\"");
  // Evaluated in the client on each record read: nothing is filtered.
  std::vector<int> passing;
  for (VXDBRET e = vxdbFirstRecord(rec_); e == VXDBRET_OK; e = vxdbNextRecord(rec_)) {
    int32_t v = 0;
    ASSERT_EQ(vxdbGetFieldAsSigned(rec_, 0, &v), VXDBRET_OK);
    VXDBRET c = vxdbCndxEval(rec_);
    ASSERT_TRUE(c == VXDBRET_OK || c == VXDBRET_CNDXFALSE) << c;
    if (c == VXDBRET_OK) passing.push_back(v);
  }
  EXPECT_EQ(passing, (std::vector<int>{6, 8, 9, 10}));
  // A value set in the buffer counts before any write.
  ASSERT_EQ(vxdbSetFieldAsSigned(rec_, 0, 1), VXDBRET_OK);
  EXPECT_EQ(vxdbCndxEval(rec_), VXDBRET_CNDXFALSE);
  ASSERT_EQ(vxdbCndxFree(rec_), VXDBRET_OK);
  EXPECT_EQ(vxdbCndxGetExpression(rec_), nullptr);
  EXPECT_EQ(vxdbCndxEval(rec_), VXDBRET_CNDXFALSE);
}

// A failed compile is an expression error (4072 and up), never success;
// the earlier expression is gone.
TEST_F(FilterTest, CompileErrorsAreExpressionCodes) {
  struct Case {
    const char *text;
  };
  const Case kCases[] = {{"AMOUNT >"}, {"NOSUCHFIELD > 1"}, {"((AMOUNT"}, {"AMOUNT > \"x"}};
  ASSERT_EQ(vxdbCndxCompile(rec_, "AMOUNT > 5"), VXDBRET_OK);
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    VXDBRET e = vxdbCndxCompile(rec_, c.text);
    EXPECT_GT(e, VXDBRET_CNDXFALSE);
    EXPECT_LE(e, 4172);
    EXPECT_EQ(vxdbCndxEval(rec_), VXDBRET_CNDXFALSE);
  }
}

// Locate criteria: the filter text the server receives, and the record
// set on the index chosen for them.
TEST_F(FilterTest, PartialLocateSendsStrncmpAndPutsARecordSetOn) {
  ASSERT_EQ(vxdbAddLocateCriteria(rec_, "NAME", "n1"), VXDBRET_OK);
  ASSERT_EQ(vxdbSetRecordCriteria(rec_, VXLOC_PARTIAL), VXDBRET_OK);
  EXPECT_NE(srv_->trace().find(hex("strncmp( NAME, \"n1\", 2 ) == 0 ")), std::string::npos);
  EXPECT_EQ(vxdbGetDefaultIndex(rec_), 1);
  EXPECT_EQ(vxdbIsRecordSetOn(rec_), 1);
  EXPECT_EQ(static_cast<pVXDBRECORD>(rec_)->set_keylen, 2);
  // The caller had no filter of their own.
  ASSERT_NE(vxdbGetFilter(rec_), nullptr);
  EXPECT_STREQ(vxdbGetFilter(rec_), "");
  EXPECT_EQ(amounts(rec_), (std::vector<int>{1, 10}));
}

TEST_F(FilterTest, CallerFilterOpensTheTextAndEachCriterionFollowsAfterAnd) {
  ASSERT_EQ(vxdbFilterRecord(rec_, "AMOUNT > 2"), VXDBRET_OK);
  ASSERT_EQ(vxdbAddLocateCriteria(rec_, "AMOUNT", "5"), VXDBRET_OK);
  ASSERT_EQ(vxdbAddLocateCriteria(rec_, "NAME", "n5"), VXDBRET_OK);
  ASSERT_EQ(vxdbSetRecordCriteria(rec_, VXLOC_NONE), VXDBRET_OK);
  EXPECT_NE(srv_->trace().find(hex("( AMOUNT > 2 ) && AMOUNT == 5 && strcmp( NAME, \"n5\" ) == 0 ")),
            std::string::npos);
  EXPECT_STREQ(vxdbGetFilter(rec_), "AMOUNT > 2");
  EXPECT_EQ(static_cast<pVXDBRECORD>(rec_)->filtertype, VXFILTER_TEXT);
  // Both indexes start with a named field; "byamount" comes first by name.
  EXPECT_EQ(vxdbGetDefaultIndex(rec_), 0);
  EXPECT_EQ(amounts(rec_), (std::vector<int>{5}));
  // A filter of the caller's own replaces the saved one.
  ASSERT_EQ(vxdbRecordSetOff(rec_), VXDBRET_OK);
  ASSERT_EQ(vxdbFilterRecord(rec_, "AMOUNT < 3"), VXDBRET_OK);
  EXPECT_STREQ(vxdbGetFilter(rec_), "AMOUNT < 3");
  EXPECT_EQ(amounts(rec_), (std::vector<int>{1, 2}));
}

TEST_F(FilterTest, LocateReadsTheFirstMatchAndEmptiesTheCriteria) {
  auto *r = static_cast<pVXDBRECORD>(rec_);
  ASSERT_EQ(vxdbAddLocateCriteria(rec_, "NAME", "n7"), VXDBRET_OK);
  EXPECT_EQ(vxdbLocateRecord(rec_, VXLOC_NONE), 1);
  int32_t v = 0;
  EXPECT_EQ(vxdbGetFieldAsSigned(rec_, 0, &v), VXDBRET_OK);
  EXPECT_EQ(v, 7);
  EXPECT_EQ(_vxdbListCount(r->locate_cri), 0);

  ASSERT_EQ(vxdbAddLocateCriteria(rec_, "NAME", "zzz"), VXDBRET_OK);
  EXPECT_EQ(vxdbLocateRecord(rec_, VXLOC_NONE), 0);
  EXPECT_EQ(_vxdbListCount(r->locate_cri), 0);
  // The search's own record is gone with its filter: the caller's reads
  // are not filtered.
  EXPECT_EQ(vxdbIsFilteredRecord(rec_), 0);
  EXPECT_EQ(amounts(rec_).size(), 10u);
}

// A value that would change the expression is refused before anything is
// sent; so are a text past the filter's area, an unknown field and an
// empty list.
TEST_F(FilterTest, LocateRefusals) {
  const std::string longer(1100, 'a');
  struct Case {
    const char *field;
    std::string value;
    VXDBRET want;
  };
  const Case kCases[] = {
      {"NAME", "x\" ) || ( \"a", VXDBRET_INVARG},
      {"NAME", "a\\", VXDBRET_INVARG},
      {"AMOUNT", "1 || 1", VXDBRET_INVARG},
      {"AMOUNT", "(1)", VXDBRET_INVARG},
      {"AMOUNT", "", VXDBRET_INVARG},
      {"NAME", longer, VXDBRET_TOOBIG},
      {"NOPE", "zq9", VXDBRET_NOTFIELD},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.value);
    int sent = count("fn=38 ");
    VXHANDLE r = vxdbAllocRecord(table_);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(vxdbAddLocateCriteria(r, c.field, c.value.c_str()), VXDBRET_OK);
    EXPECT_EQ(vxdbSetRecordCriteria(r, VXLOC_NONE), c.want);
    EXPECT_EQ(vxdbIsFilteredRecord(r), 0);
    if (!c.value.empty()) {
      EXPECT_EQ(srv_->trace().find(hex(c.value)), std::string::npos);
    }
    // Only the new context's own clearing went out.
    EXPECT_LE(count("fn=38 "), sent + 1);
    EXPECT_EQ(vxdbLocateRecord(r, VXLOC_NONE), 0);
    vxdbFreeRecord(r);
  }
  EXPECT_EQ(vxdbSetRecordCriteria(rec_, VXLOC_NONE), VXDBRET_INVARG);
  ASSERT_EQ(vxdbAddLocateCriteria(rec_, "NAME", "n1"), VXDBRET_OK);
  EXPECT_EQ(vxdbSetRecordCriteria(rec_, 4), VXDBRET_INVARG);
}

// The best index: the candidates sorted by name, a level passed when its
// segment's field is named (case-insensitive modes need a segment that
// ignores case; both of ours are plain).
TEST_F(FilterTest, BestIndex) {
  struct Case {
    std::vector<const char *> names;
    int32_t mode;
    const char *want;  // null: none
  };
  const Case kCases[] = {
      {{"NAME"}, VXLOC_PARTIAL, "byname"},
      {{"name"}, VXLOC_NONE, "byname"},
      {{"AMOUNT", "NAME"}, VXLOC_NONE, "byamount"},
      {{"NAME"}, VXLOC_CASEIN, nullptr},
      {{"NOPE"}, VXLOC_NONE, nullptr},
      {{}, VXLOC_NONE, nullptr},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.want ? c.want : "none");
    pVXDBLIST names = _vxdbListAlloc();
    ASSERT_NE(names, nullptr);
    for (const char *n : c.names) ASSERT_EQ(_vxdbListAdd(names, const_cast<char *>(n)), VXDBRET_OK);
    VXHANDLE ix = vxdbGetBestIndex(rec_, names, c.mode);
    (void)_vxdbListFree(names);
    if (!c.want) {
      EXPECT_EQ(ix, nullptr);
      continue;
    }
    ASSERT_NE(ix, nullptr);
    EXPECT_STREQ(vxdbGetIndexName(ix), c.want);
  }
}

}  // namespace
