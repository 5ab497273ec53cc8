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

}  // namespace
