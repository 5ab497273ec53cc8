// Record and file locks: between processes (fork) and between two handles of
// one process, which must conflict the same way.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "kelmo/config.h"
#include "platform/linked/keldra/internal/testchild.h"
#include "platform/linked/keldra/internal/testfile.h"

namespace {

using keldra::testing::ferr;
using keldra::testing::make_file;
using keldra::testing::rec;
using keldra::testing::Rec;

class Locks : public ::testing::Test {
 protected:
  void SetUp() override {
    path = dir / "locks.dat";
    ASSERT_TRUE(make_file(path));
    void *h = k5_open(path.c_str(), 2, "0,0,0");
    ASSERT_NE(h, nullptr);
    for (const char *k : {"R1", "R2", "R3"}) {
      Rec r = rec(k, "", k);
      ASSERT_EQ(k5_write(h, r.b, 40), 1);
    }
    ASSERT_EQ(k5_close(h), 1);
    ASSERT_EQ(pipe(to_child), 0);
    ASSERT_EQ(pipe(to_parent), 0);
  }
  // Runs body in a child process; the child's result comes back as its
  // exit status.
  template <typename Body>
  pid_t child(Body body) {
    pid_t pid = fork();
    if (pid == 0) _exit(body());
    return pid;
  }
  static int wait_for(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
  }
  void signal(int fd) { ASSERT_EQ(write(fd, "x", 1), 1); }
  static void await(int fd) {
    char c;
    (void)!read(fd, &c, 1);
  }
  kelmo::testing::TempDir dir;
  std::string path;
  int to_child[2] = {-1, -1}, to_parent[2] = {-1, -1};
};

TEST_F(Locks, TwoProcessesContendForOneRecord) {
  pid_t pid = child([&] {
    void *h = k5_open(path.c_str(), 2, "0,0,0");
    Rec r = rec("R2", "", "");
    int ok = h && k5_read(h, r.b, 0) == 40;
    signal(to_parent[1]);  // holds the lock on R2 now
    await(to_child[0]);
    k5_close(h);
    return ok ? 0 : 1;
  });
  await(to_parent[0]);
  void *h = k5_open(path.c_str(), 2, "0,0,0");
  ASSERT_NE(h, nullptr);
  Rec r2 = rec("R2", "", "");
  EXPECT_EQ(k5_read(h, r2.b, 0), 0);
  EXPECT_EQ(ferr(), 5);
  EXPECT_EQ(k5_delete(h, r2.b), 0);
  EXPECT_EQ(ferr(), 5);
  EXPECT_EQ(k5_rewrite(h, r2.b, 40), 0);
  EXPECT_EQ(ferr(), 5);
  // Other records are free; a read without lock reads the locked one.
  Rec r1 = rec("R1", "", "");
  EXPECT_EQ(k5_read(h, r1.b, 0), 40);
  *Astdlib_f_no_lock() = 1;
  EXPECT_EQ(k5_read(h, r2.b, 0), 40);
  *Astdlib_f_no_lock() = 2;  // test for a lock without taking one
  EXPECT_EQ(k5_read(h, r2.b, 0), 0);
  EXPECT_EQ(ferr(), 5);
  *Astdlib_f_no_lock() = 0;
  signal(to_child[1]);
  EXPECT_EQ(wait_for(pid), 0);
  EXPECT_EQ(k5_read(h, r2.b, 0), 40);  // released when the other closed
  EXPECT_EQ(k5_close(h), 1);
}

// A process alone with the file tests no locks through the kernel, but the
// locks it takes go there: a process that opens the file later meets them,
// and the first meets the newcomer's locks, its record lock and the key
// lock of a record deleted in a transaction, from its next call on.
TEST_F(Locks, AProcessAloneWithTheFileMeetsTheLocksOfOneThatOpensLater) {
  void *h = k5_open(path.c_str(), 2, "0,0,0");
  ASSERT_NE(h, nullptr);
  Rec r1 = rec("R1", "", "");
  ASSERT_EQ(k5_read(h, r1.b, 0), 40);  // alone: locks R1
  pid_t pid = child([&] {
    void *o = k5_open(path.c_str(), 0x4002, "0,0,0");
    if (!o) return 1;
    Rec mine = rec("R1", "", "");
    if (k5_read(o, mine.b, 0) != 0 || ferr() != 5) return 2;  // the first's lock
    *Akeldra_i_in_transaction() = 1;
    if (Alog_begin(0) != 1) return 4;
    Rec r3 = rec("R3", "", "");
    if (k5_read(o, r3.b, 0) != 40 || k5_delete(o, r3.b) != 1) return 5;
    Rec r2 = rec("R2", "", "");  // read last: one lock at a time
    if (k5_read(o, r2.b, 0) != 40) return 3;
    signal(to_parent[1]);  // R2 locked, R3 deleted and its key held
    await(to_child[0]);
    *Akeldra_i_in_transaction() = 0;
    if (Alog_rollback() != 1) return 6;
    k5_close(o);
    return 0;
  });
  await(to_parent[0]);
  Rec r2 = rec("R2", "", "");
  *Astdlib_f_no_lock() = 2;  // a test that takes no lock: a missed one reads, never waits
  EXPECT_EQ(k5_read(h, r2.b, 0), 0);
  EXPECT_EQ(ferr(), 5);
  *Astdlib_f_no_lock() = 0;
  EXPECT_EQ(k5_read(h, r2.b, 0), 0);
  EXPECT_EQ(ferr(), 5);
  Rec r3 = rec("R3", "", "R3");
  EXPECT_EQ(k5_write(h, r3.b, 40), 0);
  EXPECT_EQ(ferr(), 5);
  signal(to_child[1]);
  EXPECT_EQ(wait_for(pid), 0);
  // Alone again: R2 and R3 (rolled back) are free.
  EXPECT_EQ(k5_read(h, r2.b, 0), 40) << ferr();
  EXPECT_EQ(k5_read(h, r3.b, 0), 40) << ferr();
  EXPECT_EQ(k5_close(h), 1);
}

TEST_F(Locks, TwoHandlesInOneProcessConflictAsProcessesDo) {
  void *a = k5_open(path.c_str(), 2, "0,0,0");
  void *b = k5_open(path.c_str(), 2, "0,0,0");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  Rec r = rec("R1", "", "");
  ASSERT_EQ(k5_read(a, r.b, 0), 40);
  EXPECT_EQ(k5_read(b, r.b, 0), 0);
  EXPECT_EQ(ferr(), 5);
  // Single locks: a's next read releases R1.
  Rec r3 = rec("R3", "", "");
  ASSERT_EQ(k5_read(a, r3.b, 0), 40);
  EXPECT_EQ(k5_read(b, r.b, 0), 40);
  EXPECT_EQ(k5_read(a, r.b, 0), 0);  // now b holds it
  EXPECT_EQ(ferr(), 5);
  EXPECT_EQ(k5_unlock(b), 1);
  EXPECT_EQ(k5_read(a, r.b, 0), 40);
  // Closing one handle leaves the other's locks in place.
  void *c = k5_open(path.c_str(), 0, "0,0,0");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(k5_close(c), 1);
  EXPECT_EQ(k5_read(b, r.b, 0), 0);
  EXPECT_EQ(ferr(), 5);
  EXPECT_EQ(k5_close(a), 1);
  EXPECT_EQ(k5_read(b, r.b, 0), 40);
  EXPECT_EQ(k5_close(b), 1);
}

TEST_F(Locks, MultipleLocksHoldUntilUnlockAndObeyTheLimit) {
  k5_init_cfg();
  ACSetValueShort("LOCKS_PER_FILE", 0, 2);
  void *a = k5_open(path.c_str(), 2 | 0x10, "0,0,0");
  void *b = k5_open(path.c_str(), 2, "0,0,0");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  Rec r1 = rec("R1", "", ""), r2 = rec("R2", "", ""), r3 = rec("R3", "", "");
  ASSERT_EQ(k5_read(a, r1.b, 0), 40);
  ASSERT_EQ(k5_read(a, r2.b, 0), 40);
  EXPECT_EQ(k5_read(a, r3.b, 0), 0);
  EXPECT_EQ(ferr(), 18);
  for (Rec *r : {&r1, &r2}) {
    EXPECT_EQ(k5_read(b, r->b, 0), 0);
    EXPECT_EQ(ferr(), 5);
  }
  EXPECT_EQ(k5_unlock(a), 1);
  EXPECT_EQ(k5_read(b, r1.b, 0), 40);
  EXPECT_EQ(k5_close(a), 1);
  EXPECT_EQ(k5_close(b), 1);
  ACSetValueShort("LOCKS_PER_FILE", 0, 1024);
}

TEST_F(Locks, ExclusiveOpenShutsOthersOut) {
  struct Case {
    int first, second;
    bool second_opens;
  };
  const Case kCases[] = {
      {2 | 0x200, 0, false},  // exclusive first
      {0, 2 | 0x200, false},  // exclusive second
      {0x600 | 2, 2, false},  // mass update
      {0, 2, true},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::to_string(c.first) + " then " + std::to_string(c.second));
    void *a = k5_open(path.c_str(), c.first, "0,0,0");
    ASSERT_NE(a, nullptr);
    void *b = k5_open(path.c_str(), c.second, "0,0,0");
    EXPECT_EQ(b != nullptr, c.second_opens);
    if (!b) {
      EXPECT_EQ(ferr(), 11);
    }
    // Another process sees the same.
    pid_t pid = child([&] {
      void *o = k5_open(path.c_str(), c.second, "0,0,0");
      int opened = o != nullptr;
      int err = ferr();
      if (o) k5_close(o);
      return opened ? 0 : err;
    });
    EXPECT_EQ(wait_for(pid), c.second_opens ? 0 : 11);
    if (b) {
      EXPECT_EQ(k5_close(b), 1);
    }
    EXPECT_EQ(k5_close(a), 1);
  }
}

TEST_F(Locks, UserCountInTheHeader) {
  // One descriptor for the whole test: closing any descriptor of a file
  // drops the process's byte-range locks on it.
  FILE *f = fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  auto users = [&] {
    unsigned char h[512] = {};
    EXPECT_EQ(pread(fileno(f), h, 512, 0), 512);
    int at = K_offsets[2][KO_USERS];
    return h[at] << 8 | h[at + 1];
  };
  EXPECT_EQ(users(), 0);
  void *a = k5_open(path.c_str(), 2, "0,0,0");
  void *b = k5_open(path.c_str(), 2, "0,0,0");
  EXPECT_EQ(users(), 1);  // one process
  pid_t pid = child([&] {
    void *o = k5_open(path.c_str(), 2, "0,0,0");
    signal(to_parent[1]);
    await(to_child[0]);
    k5_close(o);
    return 0;
  });
  await(to_parent[0]);
  EXPECT_EQ(users(), 2);
  signal(to_child[1]);
  EXPECT_EQ(wait_for(pid), 0);
  EXPECT_EQ(users(), 1);
  k5_close(a);
  k5_close(b);
  EXPECT_EQ(users(), 0);
  fclose(f);
}

// An open counts itself in the header without raising the change counter,
// so a process that opened earlier keeps its cached header: its updates
// must write back the count the disk holds, not the one it read, or the
// count falls below the writers and each takes itself for alone with the
// file, testing no record lock of the other through the kernel (the
// earlier opener then waits for the lock instead of meeting it).
TEST_F(Locks, TheUserCountHoldsThroughAnEarlierOpenersUpdates) {
  FILE *f = fopen(path.c_str(), "rb");  // kept open: see UserCountInTheHeader
  ASSERT_NE(f, nullptr);
  auto users = [&] {
    unsigned char h[512] = {};
    EXPECT_EQ(pread(fileno(f), h, 512, 0), 512);
    int at = K_offsets[2][KO_USERS];
    return h[at] << 8 | h[at + 1];
  };
  pid_t pid = child([&] {
    void *o = k5_open(path.c_str(), 2, "0,0,0");
    if (!o) return 1;
    signal(to_parent[1]);  // the first opener
    await(to_child[0]);
    for (int i = 0; i < 3; ++i) {
      Rec r1 = rec("R1", "", "R1", "again");
      if (k5_rewrite(o, r1.b, 40) != 1) return 2;
    }
    signal(to_parent[1]);
    await(to_child[0]);
    Rec r2 = rec("R2", "", "");
    if (k5_read(o, r2.b, 0) != 0 || ferr() != 5) return 3;
    k5_close(o);
    return 0;
  });
  await(to_parent[0]);
  void *h = k5_open(path.c_str(), 2, "0,0,0");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(users(), 2);
  signal(to_child[1]);
  await(to_parent[0]);
  EXPECT_EQ(users(), 2) << "after the first opener's rewrites";
  Rec r2 = rec("R2", "", "");
  ASSERT_EQ(k5_read(h, r2.b, 0), 40) << ferr();  // locked
  signal(to_child[1]);
  EXPECT_EQ(keldra::testing::wait_bounded(pid, 30), 0) << "3: R2 read, 200: waited for its lock";
  EXPECT_EQ(users(), 1);
  EXPECT_EQ(k5_close(h), 1);
  EXPECT_EQ(users(), 0);
  fclose(f);
}

// Two processes rewrite records of one file by key in random order, 10,000
// times each, each on keys of its own laid between the other's (both change
// the same leaves), and add records of their own meanwhile (the trees
// split under both): every record then holds its writer's last write,
// found the same through the primary and the alternate key.
TEST(Shared, TwoProcessesUpdateOneFileAtRandom) {
  constexpr int kEach = 400, kUpdates = 10000, kAddEvery = 9;
  kelmo::testing::TempDir dir;
  std::string p = dir / "updates.dat";
  ASSERT_TRUE(make_file(p));
  auto text = [](const char *format, long n) {
    char b[16];
    std::snprintf(b, sizeof b, format, n);
    return std::string(b);
  };
  {
    void *h = k5_open(p.c_str(), 2, "0,0,0");
    ASSERT_NE(h, nullptr);
    for (int i = 0; i < 2 * kEach; ++i) {
      Rec r = rec(text("%08ld", i).c_str(), "INIT", text("I%09ld", i).c_str(), "0");
      ASSERT_EQ(k5_write(h, r.b, 40), 1) << ferr();
    }
    ASSERT_EQ(k5_close(h), 1);
  }
  // The stamp of writer w's s-th update; the key it updates comes from a
  // generator the check replays.
  auto stamp = [](int w, long s) { return (w + 1) * 100000000L + s; };
  auto writer = [&](int w) {
    void *h = k5_open(p.c_str(), 2, "0,0,0");
    if (!h) return 1;
    std::mt19937 rng(static_cast<unsigned>(w + 1));
    for (long s = 1; s <= kUpdates; ++s) {
      const long key = 2 * static_cast<long>(rng() % kEach) + w;
      const std::string st = text("%010ld", stamp(w, s));
      Rec r = rec(text("%08ld", key).c_str(), w ? "W1" : "W0", st.c_str(), st.c_str());
      if (k5_rewrite(h, r.b, 40) != 1) return 2;
      if (s % kAddEvery == 0) {
        const long added = 1000000 + 2 * s + w;
        Rec a = rec(text("%08ld", added).c_str(), "ADD", text("N%09ld", added).c_str(), "0");
        if (k5_write(h, a.b, 40) != 1) return 3;
      }
    }
    return k5_close(h) == 1 ? 0 : 4;
  };
  pid_t pid = fork();
  if (pid == 0) _exit(writer(1));
  const int mine = writer(0);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_EQ(mine, 0) << ferr();
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);

  std::vector<long> last(2 * kEach, 0);
  for (int w = 0; w < 2; ++w) {
    std::mt19937 rng(static_cast<unsigned>(w + 1));
    for (long s = 1; s <= kUpdates; ++s) last[2 * (rng() % kEach) + w] = stamp(w, s);
  }
  void *h = k5_open(p.c_str(), 0, "0,0,0");
  ASSERT_NE(h, nullptr);
  for (int i = 0; i < 2 * kEach; ++i) {
    SCOPED_TRACE(i);
    const std::string want = last[i] ? text("%010ld", last[i]) : "0         ";
    Rec q = rec(text("%08ld", i).c_str(), "", "");
    ASSERT_EQ(k5_read(h, q.b, 0), 40) << ferr();
    EXPECT_EQ(std::string(q.b + 20, 10), want);
    if (!last[i]) continue;
    Rec by_stamp = rec("", "", want.c_str());
    ASSERT_EQ(k5_read(h, by_stamp.b, 2), 40) << ferr();
    EXPECT_EQ(std::string(by_stamp.b, 8), text("%08ld", i));
  }
  k5_close(h);
  h = k5_open(p.c_str(), 0, "0,0,0");
  ASSERT_NE(h, nullptr);
  char buf[41];
  long n = 0;
  while (k5_next(h, buf) == 40) ++n;
  EXPECT_EQ(n, 2 * kEach + 2 * (kUpdates / kAddEvery));
  k5_close(h);
}

}  // namespace

namespace {

// Two processes writing into one file at the same time: each sees the
// other's records, and the file holds all of them in order afterwards.
TEST(Shared, TwoProcessesWriteOneFile) {
  kelmo::testing::TempDir dir;
  std::string p = dir / "shared.dat";
  ASSERT_TRUE(make_file(p));
  auto writer = [&](int first) {
    void *h = k5_open(p.c_str(), 2, "0,0,0");
    if (!h) return 1;
    for (int i = first; i < 1200; i += 2) {
      char k[12], u[12];
      std::snprintf(k, sizeof k, "%08d", i);
      std::snprintf(u, sizeof u, "%010d", 5000 - i);
      Rec r = rec(k, i % 3 ? "ODD" : "EVEN", u);
      if (k5_write(h, r.b, 40) != 1) return 2;
      if (i % 50 == 0) {  // read back a record the other writes
        char o[12];
        std::snprintf(o, sizeof o, "%08d", i - 1);
        Rec q = rec(o, "", "");
        *Astdlib_f_no_lock() = 1;
        k5_read(h, q.b, 0);
        *Astdlib_f_no_lock() = 0;
      }
    }
    return k5_close(h) == 1 ? 0 : 3;
  };
  pid_t pid = fork();
  if (pid == 0) _exit(writer(1));
  int mine = writer(0);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_EQ(mine, 0);
  ASSERT_EQ(WEXITSTATUS(status), 0);
  void *h = k5_open(p.c_str(), 0, "0,0,0");
  ASSERT_NE(h, nullptr);
  char buf[41];
  int n = 0;
  while (k5_next(h, buf) == 40) {
    char k[12];
    std::snprintf(k, sizeof k, "%08d", n);
    ASSERT_EQ(std::string(buf, 8), k);
    ++n;
  }
  EXPECT_EQ(n, 1200);
  Rec top = rec("", "", "9999999999");
  ASSERT_EQ(k5_start(h, top.b, 2, 0, 4), 1);
  int back = 0;
  while (k5_previous(h, buf) == 40) ++back;
  EXPECT_EQ(back, 1200);
  char count[32];
  ASSERT_EQ(k5_info(h, -4, count), 1);
  EXPECT_STREQ(count, "1200");
  k5_close(h);
}

}  // namespace
