// Record sets against our server: reads limited to the keys that begin
// with the buffer's first bytes of the default index's key.
#include "vexel/vxdbrset.h"

#include <gtest/gtest.h>

#include <vector>

#include "vexel/recapi/vxdbexpr_testlib.h"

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
