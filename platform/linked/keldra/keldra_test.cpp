// The library's remote-operations record and transaction-log close.
#include <gtest/gtest.h>

#include "keldra/keldra.h"

namespace {

// Checks that the record is one per process and starts zeroed, that its flags drive the enabled
// answer, and that closing the log succeeds with none open.
TEST(Keldra, RecordIsOneAndStartsEmpty) {
  KeldraFileOps *ops = GetKeldraFileOpsPtr();
  ASSERT_NE(ops, nullptr);
  EXPECT_EQ(ops, GetKeldraFileOpsPtr());
  EXPECT_EQ(ops->use_count, 0);
  EXPECT_EQ(ops->flags, 0u);
  for (void *slot : ops->slots) EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(IsKeldraZaknetEnabled(), 0);
}

TEST(Keldra, EnabledFollowsFlagsBitZero) {
  KeldraFileOps *ops = GetKeldraFileOpsPtr();
  ops->flags = KELDRA_REMOTE_INSTALLED;
  EXPECT_EQ(IsKeldraZaknetEnabled(), 1);
  ops->flags = 0x2;
  EXPECT_EQ(IsKeldraZaknetEnabled(), 0);
  // The record outlives this test, so a bit left set would reach later tests.
  ops->flags = 0;
}

TEST(Keldra, LogShutdownWithoutLogSucceeds) {
  EXPECT_NE(Alog_shutdown(), 0);
  EXPECT_NE(Alog_shutdown(), 0);
}

}  // namespace
