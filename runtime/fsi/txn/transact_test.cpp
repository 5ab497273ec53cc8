// Tests of the transactions over every file system that takes part: the
// BEGIN nesting, the COMMIT and ROLLBACK paths, the undo of a failed BEGIN
// and the 99 note in the transaction-log error word.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cobexec/fsi.h"
#include "keldra/keldra.h"
#include "keldra/txn.h"
#include "kelmo/config.h"
#include "kelmo/statusw.h"
#include "runtime/fsi/config/fsicfg.h"
#include "runtime/fsi/fsys/fstable.h"
#include "runtime/fsi/fsys/recordfs.h"
#include "support/stdlib/internal/tempdir.h"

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

// A commit the program asked for (context 0: a COMMIT, the commit routine,
// STOP RUN) has the writes that a lone holder of an indexed file held back
// on the disk when it returns, though its transaction kept no images; a
// statement's own commit (context 1) of a file without rollback leaves
// them held back, as the statement would without its transaction. The
// writer is killed after its last commit; the file keeps a run of its
// records from the first, all of them after commits of context 0.
TEST_F(Transactions, ACommitAskedForWritesWhatAFileHeldBackAStatementsOwnNeedNot) {
  struct Case {
    const char *what;
    int context;
    bool all_kept;
  };
  const Case kCases[] = {{"COMMIT", 0, true}, {"a statement's own", 1, false}};
  kelmo::testing::TempDir dir;
  int round = 0;
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir / ("held" + std::to_string(round++));
    ASSERT_EQ(k5_make(path.c_str(), "", "0,0,0,0,0", "20,20,1", "1,0,8,0", nullptr), 1);
    constexpr int kWrites = 60;
    int up[2];
    ASSERT_EQ(pipe(up), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      alarm(60);
      void *h = k5_open(path.c_str(), 2, "0,0,0");
      if (!h) _exit(2);
      for (int i = 0; i < kWrites; ++i) {
        char rec[32];  // 20 bytes of record, room for any number
        std::snprintf(rec, sizeof rec, "%08d%-12s", i, "held");
        if (i_begin(1) != 1 || k5_write(h, rec, 20) != 1 || i_commit(c.context) != 1) _exit(3);
        if (*Akeldra_i_in_commit() != 0) _exit(4);  // as it was before the commit
      }
      if (write(up[1], "x", 1) != 1) _exit(5);
      pause();
      _exit(6);
    }
    close(up[1]);
    char b;
    ASSERT_EQ(read(up[0], &b, 1), 1);
    close(up[0]);
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer failed: " << WEXITSTATUS(status);
    void *h = k5_open(path.c_str(), 2, "0,0,0");
    ASSERT_NE(h, nullptr) << *Astdlib_f_errno();
    int kept = 0;
    *Astdlib_f_no_lock() = 1;
    for (int i = 0; i < kWrites; ++i) {
      char rec[32];
      std::snprintf(rec, sizeof rec, "%08d%-12s", i, "");
      if (k5_read(h, rec, 0) != 20) break;
      ++kept;
    }
    for (int i = kept; i < kWrites; ++i) {
      char rec[32];
      std::snprintf(rec, sizeof rec, "%08d%-12s", i, "");
      EXPECT_EQ(k5_read(h, rec, 0), 0) << "not a run from the first: " << i;
    }
    *Astdlib_f_no_lock() = 0;
    if (c.all_kept) {
      EXPECT_EQ(kept, kWrites);
    }
    EXPECT_EQ(k5_close(h), 1);
  }
}

}  // namespace
