// The lone opener of a relative file against other processes: a writer
// alone with the file keeps its gate between calls and its record locks out
// of the kernel; a newcomer gets the file from an idle holder and from one
// busy in calls, sees the holder's locks, and a killed holder leaves every
// record it wrote. Every wait on a child is bounded: a child that hangs or
// dies makes the test fail.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "keldra/keldra.h"
#include "kelmo/statusw.h"
#include "platform/linked/keldra/internal/kfile.h"
#include "platform/linked/keldra/internal/testchild.h"
#include "support/stdlib/internal/tempdir.h"

namespace {

int ferr() { return *Astdlib_f_errno(); }

using keldra::testing::wait_bounded;

// Whether a process other than a child of this one holds the byte (a
// process's own locks never conflict with it, so a child tests).
bool byte_held(const std::string &path, long long at) {
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) _exit(2);
    struct flock l = {};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    l.l_start = at;
    l.l_len = 1;
    if (fcntl(fd, F_GETLK, &l) != 0) _exit(3);
    _exit(l.l_type != F_UNLCK ? 1 : 0);
  }
  return pid > 0 && wait_bounded(pid, 10) == 1;
}

// Reads a byte from fd within seconds; false when none came.
bool read_within(int fd, int seconds) {
  for (int waited = 0; waited < seconds * 100; ++waited) {
    char c;
    const ssize_t n = read(fd, &c, 1);
    if (n == 1) return true;
    if (n == 0) return false;  // the writer is gone
    usleep(10 * 1000);
  }
  return false;
}

class RelativeLone : public ::testing::Test {
 protected:
  void SetUp() override {
    path = dir / "lone.rel";
    ASSERT_EQ(Ar_make(path.c_str(), "20,4", nullptr), 1);
  }
  void *open_io() { return Ar_open(path.c_str(), 2, 20, 4, nullptr); }
  static bool put(void *h, long n, const char *who) {
    std::string r = std::string(who) + std::to_string(n);
    return Ar_write(h, r.data(), static_cast<int>(r.size()), n) == 1;
  }
  static std::string get(void *h, long n) {
    char rec[21] = {};
    *Astdlib_f_no_lock() = 1;
    const int r = Ar_read(h, rec, n);
    *Astdlib_f_no_lock() = 0;
    return r > 0 ? std::string(rec, static_cast<size_t>(r - 1)) : "";
  }
  kelmo::testing::TempDir dir;
  std::string path;
};

// The holder writes, then takes a record lock and waits between calls: the
// newcomer (a child of fork, which inherits none of the holder's locks) gets
// the file, finds the record locked, writes its own, and the holder sees it.
TEST_F(RelativeLone, AnIdleHolderHandsTheFileAndItsLocksToANewcomer) {
  void *h = open_io();
  ASSERT_NE(h, nullptr) << ferr();
  ASSERT_TRUE(put(h, 1, "holder"));
  EXPECT_TRUE(byte_held(path, keldra::kGateByte)) << "alone, the writer keeps the gate";
  char rec[21];
  ASSERT_EQ(Ar_read(h, rec, 1), 8);  // locked: I-O, no exclusive use
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    alarm(30);
    void *c = open_io();
    if (!c) _exit(2);
    char r[21];
    if (Ar_read(c, r, 1) != 0 || ferr() != 5) _exit(3);  // the holder's lock
    if (!put(c, 2, "child")) _exit(4);
    _exit(Ar_close(c) == 1 ? 0 : 5);
  }
  EXPECT_EQ(wait_bounded(pid, 30), 0);
  EXPECT_EQ(get(h, 2), "child2");
  EXPECT_TRUE(put(h, 3, "holder"));
  ASSERT_EQ(Ar_close(h), 1);
  EXPECT_FALSE(byte_held(path, keldra::kGateByte)) << "the close gives the gate back";
}

// Reads, rewrites and deletes take no gate, yet the first of them on a file
// no other process has open keeps it: their record locks stay out of the
// kernel until a newcomer arrives, who then meets them. An INPUT handle
// never holds the file (its descriptor cannot take the gate).
TEST_F(RelativeLone, AReadRewriteOrDeleteAloneHoldsTheFileAndHandsItOver) {
  struct Case {
    const char *what;
    int first;  // 0 read (locking), 1 rewrite, 2 delete
  };
  const Case kCases[] = {{"read", 0}, {"rewrite", 1}, {"delete", 2}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    {
      void *w = open_io();
      ASSERT_NE(w, nullptr) << ferr();
      for (long n = 1; n <= 4; ++n) ASSERT_TRUE(put(w, n, "first"));
      ASSERT_EQ(Ar_close(w), 1);
    }
    void *in = Ar_open(path.c_str(), 0, 20, 4, nullptr);
    ASSERT_NE(in, nullptr) << ferr();
    EXPECT_EQ(get(in, 1), "first1");
    EXPECT_FALSE(byte_held(path, keldra::kGateByte)) << "an INPUT handle holds nothing";
    ASSERT_EQ(Ar_close(in), 1);
    void *h = open_io();
    ASSERT_NE(h, nullptr) << ferr();
    EXPECT_FALSE(byte_held(path, keldra::kGateByte)) << "the open alone holds nothing";
    char rec[21] = {};
    std::string again = "again2";
    switch (c.first) {
      case 0: ASSERT_EQ(Ar_read(h, rec, 1), 7) << ferr(); break;
      case 1: ASSERT_EQ(Ar_rewrite(h, again.data(), 6, 2), 1) << ferr(); break;
      default: ASSERT_EQ(Ar_delete(h, 3), 1) << ferr(); break;
    }
    EXPECT_TRUE(byte_held(path, keldra::kGateByte)) << "alone, the call keeps the gate";
    if (c.first != 0) {
      ASSERT_EQ(Ar_read(h, rec, 1), 7) << ferr();  // locked: I-O
    }
    EXPECT_FALSE(byte_held(path, keldra::kRecordBase + 1)) << "the lock stays out of the kernel";
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      alarm(30);
      void *o = open_io();
      if (!o) _exit(2);
      char r[21];
      if (Ar_read(o, r, 1) != 0 || ferr() != 5) _exit(3);  // the holder's lock
      std::string mine = "child4";
      if (Ar_rewrite(o, mine.data(), 6, 4) != 1) _exit(4);
      _exit(Ar_close(o) == 1 ? 0 : 5);
    }
    EXPECT_EQ(wait_bounded(pid, 30), 0);
    EXPECT_EQ(get(h, 4), "child4");
    EXPECT_EQ(get(h, 2), c.first == 1 ? "again2" : "first2");
    EXPECT_EQ(get(h, 3), c.first == 2 ? "" : "first3");
    ASSERT_EQ(Ar_close(h), 1);
    EXPECT_FALSE(byte_held(path, keldra::kGateByte)) << "the close gives the gate back";
    ASSERT_EQ(Ar_remove(path.c_str()), 1);
    ASSERT_EQ(Ar_make(path.c_str(), "20,4", nullptr), 1);
  }
}

// A holder knows the end of the file it writes: a slot past it is empty
// without a read, one it wrote since, or one inside, is a duplicate.
TEST_F(RelativeLone, AHoldersWritesPastTheEndStillFindDuplicates) {
  void *h = open_io();
  ASSERT_NE(h, nullptr) << ferr();
  for (long n : {1L, 2L, 3L}) ASSERT_TRUE(put(h, n, "holder"));
  struct Case {
    long number;
    bool written;
  };
  const Case kCases[] = {{2, false}, {10, true}, {10, false}, {7, true}, {7, false}, {11, true}, {11, false}, {3, false}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(put(h, c.number, "again"), c.written);
    if (!c.written) {
      EXPECT_EQ(ferr(), 7);
    }
  }
  EXPECT_EQ(get(h, 10), "again10");
  EXPECT_EQ(get(h, 2), "holder2");
  ASSERT_EQ(Ar_close(h), 1);
}

// WRITE -1 of a holder takes the end it knows (its own writes, a deleted
// last record); once another process has written, the holder's next
// WRITE -1 counts that process's records too.
TEST_F(RelativeLone, AHoldersNextNumberFollowsItsOwnEndAndThenAnotherProcesss) {
  void *h = open_io();
  ASSERT_NE(h, nullptr) << ferr();
  auto next_number = [](void *handle, const char *who) {
    return put(handle, -1, who) ? *Astdlib_r_recno() : -100;
  };
  EXPECT_EQ(next_number(h, "holder"), 1);
  EXPECT_EQ(next_number(h, "holder"), 2);
  ASSERT_TRUE(put(h, 10, "holder"));
  EXPECT_EQ(next_number(h, "holder"), 11);
  ASSERT_EQ(Ar_delete(h, 11), 1);
  ASSERT_EQ(Ar_delete(h, 10), 1);
  EXPECT_EQ(next_number(h, "holder"), 3);
  int up[2];
  ASSERT_EQ(pipe(up), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    alarm(60);
    close(up[0]);
    void *c = open_io();
    if (!c) _exit(2);
    long got[3];
    for (long &n : got) n = next_number(c, "child");
    if (write(up[1], got, sizeof got) != static_cast<ssize_t>(sizeof got)) _exit(3);
    _exit(Ar_close(c) == 1 ? 0 : 4);
  }
  close(up[1]);
  EXPECT_EQ(wait_bounded(pid, 60), 0);
  long got[3] = {};
  EXPECT_EQ(read(up[0], got, sizeof got), static_cast<ssize_t>(sizeof got));
  close(up[0]);
  EXPECT_EQ(got[0], 4);
  EXPECT_EQ(got[2], 6);
  EXPECT_EQ(next_number(h, "holder"), 7);
  EXPECT_EQ(next_number(h, "holder"), 8);
  EXPECT_EQ(get(h, 6), "child-1");
  ASSERT_EQ(Ar_close(h), 1);
}

// Both write while the other has the file open: the newcomer arrives while
// the holder is busy in its calls; every record of both is there.
TEST_F(RelativeLone, AHolderBusyInCallsHandsOverAtTheEndOfOne) {
  constexpr long kMine = 3000, kTheirs = 500;
  int up[2];
  ASSERT_EQ(pipe(up), 0);
  ASSERT_EQ(fcntl(up[0], F_SETFL, O_NONBLOCK), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    alarm(60);
    close(up[0]);
    void *c = open_io();
    if (!c || !put(c, 1, "child")) _exit(2);
    if (write(up[1], "x", 1) != 1) _exit(3);  // holds the file now
    for (long i = 2; i <= kMine; ++i)
      if (!put(c, i, "child")) _exit(4);
    _exit(Ar_close(c) == 1 ? 0 : 5);
  }
  close(up[1]);
  ASSERT_TRUE(read_within(up[0], 30));
  void *h = open_io();
  ASSERT_NE(h, nullptr) << ferr();
  for (long i = 1; i <= kTheirs; ++i) ASSERT_TRUE(put(h, kMine + i, "parent")) << ferr();
  EXPECT_EQ(wait_bounded(pid, 60), 0);
  for (long i = 1; i <= kMine; ++i) ASSERT_EQ(get(h, i), "child" + std::to_string(i));
  for (long i = 1; i <= kTheirs; ++i) ASSERT_EQ(get(h, kMine + i), "parent" + std::to_string(kMine + i));
  ASSERT_EQ(Ar_close(h), 1);
  close(up[0]);
}

// A holder killed while it keeps the gate: its locks go with it, every
// record it wrote is in the file, and the next opener writes at once.
TEST_F(RelativeLone, AKilledHolderLeavesEveryRecordItWrote) {
  constexpr long kRecords = 200;
  int up[2];
  ASSERT_EQ(pipe(up), 0);
  ASSERT_EQ(fcntl(up[0], F_SETFL, O_NONBLOCK), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    alarm(60);
    close(up[0]);
    void *c = open_io();
    if (!c) _exit(2);
    for (long i = 1; i <= kRecords; ++i)
      if (!put(c, i, "child")) _exit(3);
    char r[21];
    if (Ar_read(c, r, 1) != 7) _exit(4);  // and a lock
    if (write(up[1], "x", 1) != 1) _exit(5);
    pause();
    _exit(6);
  }
  close(up[1]);
  ASSERT_TRUE(read_within(up[0], 30));
  EXPECT_TRUE(byte_held(path, keldra::kGateByte));
  kill(pid, SIGKILL);
  EXPECT_EQ(wait_bounded(pid, 30), 128 + SIGKILL);
  void *h = open_io();
  ASSERT_NE(h, nullptr) << ferr();
  char rec[21];
  EXPECT_EQ(Ar_read(h, rec, 1), 7);  // no lock left behind
  for (long i = 1; i <= kRecords; ++i) ASSERT_EQ(get(h, i), "child" + std::to_string(i));
  EXPECT_TRUE(put(h, kRecords + 1, "parent"));
  ASSERT_EQ(Ar_close(h), 1);
  close(up[0]);
}

}  // namespace
