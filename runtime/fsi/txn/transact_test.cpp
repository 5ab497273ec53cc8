// Tests of the transactions over every file system that takes part: the
// BEGIN nesting, the COMMIT and ROLLBACK paths, the undo of a failed BEGIN
// and the 99 note in the transaction-log error word.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cobexec/fsi.h"
#include "keldra/txn.h"
#include "kelmo/config.h"
#include "kelmo/statusw.h"
#include "runtime/fsi/config/fsicfg.h"
#include "runtime/fsi/fsys/fstable.h"
#include "runtime/fsi/fsys/recordfs.h"

namespace {

using fsi::testing::call_log;
using fsi::testing::named;
using fsi::testing::recorder;
using fsi::testing::script;
using Log = std::vector<std::string>;

class Transactions : public ::testing::Test {
 protected:
  // KELDR (K) is served by the transaction log; A and B take part, C
  // (interface version 0) does not.
  void SetUp() override {
    ACInit();
    fsi::reset_settings_for_tests();
    tables_[0] = recorder(0, named("K"));
    fsi::testing::Script a = named("A"), b = named("B");
    a.inner = b.inner = 1;
    tables_[1] = recorder(1, a);
    tables_[2] = recorder(2, b);
    tables_[3] = recorder(3, named("C"));
    const FileTableEntry entries[] = {{&tables_[0], "KELDR", 0, 0},
                                      {&tables_[1], "A", 0, 0},
                                      {&tables_[2], "B", 0, 0},
                                      {&tables_[3], "C", 0, 0}};
    fsi::set_table_for_tests(entries, 4);
    ASSERT_EQ(i_init(), 1);
    call_log().clear();
    *Akeldra_i_in_transaction() = 0;
    *Astdlib_f_log_errno() = 0;
  }
  void TearDown() override { fsi::reset_table(); }
  FileSystemOps tables_[4];
};

TEST_F(Transactions, NestedBeginsCommitOnTheLastCommit) {
  EXPECT_EQ(i_begin(5), 1);
  EXPECT_EQ(i_begin(5), 1);
  EXPECT_EQ(*Akeldra_i_in_transaction(), 2);
  EXPECT_EQ(call_log(), (Log{"A.begin", "B.begin"}));
  EXPECT_EQ(*Astdlib_f_log_errno(), 99);  // C took no part
  call_log().clear();
  EXPECT_EQ(i_commit(0), 1);
  EXPECT_TRUE(call_log().empty());
  EXPECT_EQ(i_commit(4), 1);
  EXPECT_EQ(call_log(), (Log{"A.commit 4", "B.commit 4"}));
  EXPECT_EQ(*Akeldra_i_in_transaction(), 0);
  EXPECT_EQ(*Astdlib_f_log_errno(), 99);
}

TEST_F(Transactions, WhenEveryFileSystemTakesPartNo99IsNoted) {
  file_table[3].deferred = 1;  // a file system started later takes part
  EXPECT_EQ(i_begin(0), 1);
  EXPECT_EQ(*Astdlib_f_log_errno(), 0);
  EXPECT_EQ(i_rollback(0), 1);
  EXPECT_EQ(call_log(), (Log{"A.begin", "B.begin", "C.begin", "A.rollback 0", "B.rollback 0",
                             "C.rollback 0"}));
  EXPECT_EQ(*Astdlib_f_log_errno(), 0);
}

TEST_F(Transactions, AFailedBeginUndoesTheFileSystemsBeforeIt) {
  script(2).results["begin"] = 0;
  script(2).errors["begin"] = 42;
  EXPECT_EQ(i_begin(7), 0);
  EXPECT_EQ(*Astdlib_f_errno(), 42);
  EXPECT_EQ(*Akeldra_i_in_transaction(), 0);
  EXPECT_EQ(call_log(), (Log{"A.begin", "B.begin", "A.rollback 7"}));
}

TEST_F(Transactions, AFailedCommitStopsAtTheFirstFailure) {
  EXPECT_EQ(i_begin(0), 1);
  script(1).results["commit"] = 0;
  call_log().clear();
  EXPECT_EQ(i_commit(0), 0);
  EXPECT_EQ(call_log(), (Log{"A.commit 0"}));
}

TEST_F(Transactions, CommitOrRollbackWithoutBegin) {
  struct Case {
    const char *what;
    bool rollback;
    int context;
    Log want;
  };
  const Case kCases[] = {
      {"commit with a context only resets the count", false, 1, {}},
      {"commit with context 0 commits with 2", false, 0, {"A.commit 2", "B.commit 2"}},
      {"rollback with context 0 rolls back with 2", true, 0, {"A.rollback 2", "B.rollback 2"}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    call_log().clear();
    *Akeldra_i_in_transaction() = 0;
    EXPECT_EQ(c.rollback ? i_rollback(c.context) : i_commit(c.context), 1);
    EXPECT_EQ(*Akeldra_i_in_transaction(), 0);
    EXPECT_EQ(call_log(), c.want);
  }
}

TEST_F(Transactions, NoTransactionsTurnsThemIntoNoOps) {
  ACSetValueBool("NO_TRANSACTIONS", 0, 1);
  fsi_init_cfg();
  ACSetValueBool("NO_TRANSACTIONS", 0, 1);
  EXPECT_EQ(i_begin(0), 1);
  EXPECT_EQ(i_commit(0), 1);
  EXPECT_EQ(i_rollback(0), 1);
  EXPECT_EQ(*Akeldra_i_in_transaction(), 0);
  EXPECT_TRUE(call_log().empty());
  // The store outlives the test: the tests after it take part in transactions.
  ACSetValueBool("NO_TRANSACTIONS", 0, 0);
  // The setting is read once and kept: the next one read is the value above.
  fsi::reset_transactions_for_tests();
}

TEST_F(Transactions, RecoverGoesToTheFileSystemsThatTakePart) {
  EXPECT_EQ(i_recover(), 1);
  EXPECT_EQ(call_log(), (Log{"A.recover", "B.recover"}));
  script(1).results["recover"] = 0;
  EXPECT_EQ(i_recover(), 0);
}

TEST_F(Transactions, AStoppedFileSystemTakesNoPart) {
  i_exit();
  call_log().clear();
  EXPECT_EQ(i_rollback(0), 1);
  EXPECT_TRUE(call_log().empty());
}

}  // namespace
