// The lone opener against other processes: a holder idle between calls, one
// busy in calls, a reader holding the file, and holders killed while they
// hold it. Every child gives up with alarm() rather than hang on a
// hand-over that never comes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <string>

#include "keldra/txn.h"
#include "kelmo/config.h"
#include "platform/linked/keldra/internal/k5ops.h"
#include "platform/linked/keldra/internal/kfile.h"
#include "platform/linked/keldra/internal/testfile.h"

namespace {

using keldra::testing::ferr;
using keldra::testing::make_file;
using keldra::testing::rec;
using keldra::testing::Rec;

std::string key_of(char prefix, int i) {
  char k[16];
  std::snprintf(k, sizeof k, "%c%06d", prefix, i);
  return k;
}

bool write_key(void *h, char prefix, int i, const char *body) {
  const std::string k = key_of(prefix, i);
  Rec r = rec(k.c_str(), "", k.c_str(), body);
  return k5_write(h, r.b, 40) == 1;
}

int count_keys(void *h, char prefix, int n) {
  int found = 0;
  *Astdlib_f_no_lock() = 1;
  for (int i = 0; i < n; ++i) {
    Rec r = rec(key_of(prefix, i).c_str(), "", "");
    found += k5_read(h, r.b, 0) == 40;
  }
  *Astdlib_f_no_lock() = 0;
  return found;
}

int wait_status(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class Lone : public ::testing::Test {
 protected:
  void SetUp() override {
    path = dir / "lone.dat";
    ASSERT_TRUE(make_file(path));
    ASSERT_EQ(pipe(up), 0);
  }
  void TearDown() override {
    close(up[0]);
    close(up[1]);
  }
  kelmo::testing::TempDir dir;
  std::string path;
  int up[2] = {-1, -1};
};

// A writer busy in its calls when another process opens the file: the
// newcomer gets the file at the end of one of the writer's calls, both write
// their records, and each sees the other's.
TEST_F(Lone, AHolderBusyInCallsHandsOverAtTheEndOfOne) {
  constexpr int kMine = 500, kTheirs = 3000;
  int down[2];
  ASSERT_EQ(pipe(down), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    alarm(60);
    void *h = k5_open(path.c_str(), 2, "0,0,0");
    if (!h || !write_key(h, 'C', 0, "child")) _exit(2);
    if (write(up[1], "x", 1) != 1) _exit(3);  // holds the file now
    for (int i = 1; i < kTheirs; ++i)
      if (!write_key(h, 'C', i, "child")) _exit(4);
    char done;
    if (read(down[0], &done, 1) != 1) _exit(5);
    if (count_keys(h, 'P', kMine) != kMine) _exit(6);
    _exit(k5_close(h) == 1 ? 0 : 7);
  }
  char c;
  ASSERT_EQ(read(up[0], &c, 1), 1);
  void *h = k5_open(path.c_str(), 2, "0,0,0");
  ASSERT_NE(h, nullptr) << ferr();
  for (int i = 0; i < kMine; ++i) ASSERT_TRUE(write_key(h, 'P', i, "parent")) << ferr();
  ASSERT_EQ(write(down[1], "x", 1), 1);
  EXPECT_EQ(wait_status(pid), 0);
  EXPECT_EQ(count_keys(h, 'C', kTheirs), kTheirs);
  EXPECT_EQ(count_keys(h, 'P', kMine), kMine);
  ASSERT_EQ(k5_close(h), 1);
  close(down[0]);
  close(down[1]);
}

// A reader holds the file between its calls (an open for input alone with
// it); a writer opening later gets it, and the reader's next read sees the
// writer's record.
TEST_F(Lone, AReaderIdleBetweenCallsHandsOverToAWriter) {
  {
    void *w = k5_open(path.c_str(), 2, "0,0,0");
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(write_key(w, 'A', 0, "first"));
    ASSERT_EQ(k5_close(w), 1);
  }
  void *h = k5_open(path.c_str(), 0, "0,0,0");
  ASSERT_NE(h, nullptr) << ferr();
  ASSERT_EQ(count_keys(h, 'A', 1), 1);  // alone: keeps the gate
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    alarm(30);
    void *w = k5_open(path.c_str(), 2, "0,0,0");
    if (!w || !write_key(w, 'A', 1, "second")) _exit(2);
    _exit(k5_close(w) == 1 ? 0 : 3);
  }
  EXPECT_EQ(wait_status(pid), 0);
  EXPECT_EQ(count_keys(h, 'A', 2), 2);
  EXPECT_EQ(k5_close(h), 1);
}

// A holder killed between its calls or in the middle of them, after a
// close, a sync or neither: its writing calls hold their pages back, so a
// kill may lose the writes since the last close or sync that returned, never
// one before it. The next opener gets the file at once, undone to a moment
// between two writes: the records form a run from the first, every one
// readable by key and by a walk of the key.
TEST_F(Lone, AHolderKilledKeepsEveryWriteBeforeItsLastCloseOrSync) {
  enum Safe { kNone, kClose, kSync };
  struct Case {
    const char *name;
    bool between_calls;  // killed while it waits, else while it writes on
    Safe safe;           // how the first kFirst writes were made safe
  };
  const Case kCases[] = {
      {"killed between calls after a close", true, kClose},
      {"killed between calls after a sync", true, kSync},
      {"killed between calls, nothing made safe", true, kNone},
      {"killed in the middle of its calls after a close", false, kClose},
      {"killed in the middle of its calls after a sync", false, kSync},
      {"killed in the middle of its calls, nothing made safe", false, kNone},
  };
  constexpr int kFirst = 150;
  std::mt19937 rng(51);
  int round = 0;
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    const char prefix = static_cast<char>('K' + round++);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      alarm(60);
      void *h = k5_open(path.c_str(), 2, "0,0,0");
      if (!h) _exit(2);
      for (int i = 0;; ++i) {
        if (i == kFirst && c.safe == kClose) {
          if (k5_close(h) != 1) _exit(5);
          h = k5_open(path.c_str(), 2, "0,0,0");
          if (!h) _exit(6);
        }
        if (i == kFirst && c.safe == kSync) k5_sync(0);
        if (i == kFirst && c.safe != kNone) {
          unsigned char safe = 2;  // every write before it is on the disk
          if (write(up[1], &safe, 1) != 1) _exit(4);
        }
        if (!write_key(h, prefix, i, "held")) _exit(3);
        unsigned char done = 1;  // one byte per write that returned
        if (write(up[1], &done, 1) != 1) _exit(4);
        if (c.between_calls && i == kFirst + 49) pause();
      }
    }
    int returned = 0, safe = 0;
    unsigned char b;
    const int stop = c.between_calls ? kFirst + 50 : kFirst + 10 + static_cast<int>(rng() % 400);
    auto take = [&] {
      if (b == 2)
        safe = returned;
      else
        ++returned;
    };
    while (returned < stop && read(up[0], &b, 1) == 1) take();
    if (c.between_calls) usleep(20000);
    kill(pid, SIGKILL);
    EXPECT_EQ(wait_status(pid), 128 + SIGKILL);
    // Writes that returned after the count stopped count too.
    for (;;) {
      fd_set s;
      FD_ZERO(&s);
      FD_SET(up[0], &s);
      struct timeval none = {0, 0};
      if (select(up[0] + 1, &s, nullptr, nullptr, &none) <= 0 || read(up[0], &b, 1) != 1) break;
      take();
    }
    if (c.safe != kNone) {
      EXPECT_EQ(safe, kFirst);
    }
    void *h = k5_open(path.c_str(), 2, "0,0,0");
    ASSERT_NE(h, nullptr) << ferr();
    const int found = count_keys(h, prefix, returned + 2);
    EXPECT_GE(found, safe);
    EXPECT_LE(found, returned + 1);
    EXPECT_EQ(count_keys(h, prefix, found), found) << "the records kept are not a run from the first";
    // Walk the whole key: every record readable, in order.
    Rec first = rec("", "", "");
    ASSERT_EQ(k5_start(h, first.b, 0, 0, 1), 1) << ferr();
    int walked = 0;
    Rec r = rec("", "", "");
    while (k5_next(h, r.b) == 40) ++walked;
    EXPECT_EQ(ferr(), 8 /* past the last */) << "after " << walked << " records";
    EXPECT_GE(walked, found);
    EXPECT_EQ(k5_close(h), 1);
  }
}

// A holder killed after a run of statement transactions (begin, write,
// commit, as the runtime brackets every updating statement of a program
// that asks for it): a commit the program asked for (the in-commit word
// held) or one of a transaction that kept images has every write before
// it on the disk; a statement's own commit of a file without rollback
// promises nothing beyond the statement, and what it left held back may
// go with the kill, the file whole and its records a run from the first.
TEST_F(Lone, ACommitWritesWhatTheHolderHeldBackWhenAskedForOrLogged) {
  struct Case {
    const char *name;
    int mode;
    bool asked;  // the in-commit word held through the commit
    bool kept;   // every write must survive the kill
  };
  const Case kCases[] = {
      {"a COMMIT the program asked for", 2, true, true},
      {"a transaction that kept images", 0x4002, false, true},
      {"a statement's own commit, no file with rollback", 2, false, false},
  };
  constexpr int kWrites = 120;
  k5_init_cfg();
  ACSetValueString("LOG_DIR", 0, dir.path().c_str());
  int round = 0;
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    const char prefix = static_cast<char>('C' + round++);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      alarm(60);
      void *h = k5_open(path.c_str(), c.mode, "0,0,0");
      if (!h) _exit(2);
      for (int i = 0; i < kWrites; ++i) {
        *Akeldra_i_in_transaction() = 1;
        if (!Alog_begin(1)) _exit(3);
        if (!write_key(h, prefix, i, "stmt")) _exit(4);
        *Akeldra_i_in_transaction() = 0;
        if (c.asked) *Akeldra_i_in_commit() = 1;
        if (!Alog_commit() || !Alog_end_commit()) _exit(5);
        *Akeldra_i_in_commit() = 0;
      }
      unsigned char done = 1;
      if (write(up[1], &done, 1) != 1) _exit(6);
      pause();
      _exit(7);
    }
    unsigned char b = 0;
    ASSERT_EQ(read(up[0], &b, 1), 1);
    kill(pid, SIGKILL);
    EXPECT_EQ(wait_status(pid), 128 + SIGKILL);
    void *h = k5_open(path.c_str(), 2, "0,0,0");
    ASSERT_NE(h, nullptr) << ferr();
    const int found = count_keys(h, prefix, kWrites);
    if (c.kept) {
      EXPECT_EQ(found, kWrites);
    }
    EXPECT_EQ(count_keys(h, prefix, found), found) << "the records kept are not a run from the first";
    Rec first = rec("", "", "");
    ASSERT_EQ(k5_start(h, first.b, 0, 0, 1), 1) << ferr();
    Rec r = rec("", "", "");
    while (k5_next(h, r.b) == 40) {
    }
    EXPECT_EQ(ferr(), 8 /* past the last */);
    EXPECT_EQ(k5_close(h), 1);
  }
  ACSetValueString("LOG_DIR", 0, "");
}

// A writer idle between calls with its writes held back: a process that
// opens the file gets it from the watcher with every one of them on the
// disk, and the holder's next calls go on beside it.
TEST_F(Lone, AWriterIdleWithHeldBackWritesHandsThemAllOver) {
  constexpr int kMine = 400, kTheirs = 100;
  void *h = k5_open(path.c_str(), 2, "0,0,0");
  ASSERT_NE(h, nullptr) << ferr();
  for (int i = 0; i < kMine; ++i) ASSERT_TRUE(write_key(h, 'H', i, "held")) << ferr();
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    alarm(30);
    void *o = k5_open(path.c_str(), 2, "0,0,0");
    if (!o) _exit(2);
    if (count_keys(o, 'H', kMine) != kMine) _exit(3);
    for (int i = 0; i < kTheirs; ++i)
      if (!write_key(o, 'N', i, "newcomer")) _exit(4);
    _exit(k5_close(o) == 1 ? 0 : 5);
  }
  EXPECT_EQ(wait_status(pid), 0);
  EXPECT_EQ(count_keys(h, 'N', kTheirs), kTheirs);
  for (int i = kMine; i < 2 * kMine; ++i) ASSERT_TRUE(write_key(h, 'H', i, "held")) << ferr();
  EXPECT_EQ(count_keys(h, 'H', 2 * kMine), 2 * kMine);
  EXPECT_EQ(k5_close(h), 1);
  void *again = k5_open(path.c_str(), 0, "0,0,0");
  ASSERT_NE(again, nullptr) << ferr();
  EXPECT_EQ(ferr(), 0) << "a hand-over or a close left the file marked";
  EXPECT_EQ(count_keys(again, 'H', 2 * kMine), 2 * kMine);
  EXPECT_EQ(k5_close(again), 1);
}

// A holder's writes in scattered key order wait in a batch (a duplicate of
// the batch or of the file is refused at once, as without it); idle between
// calls, it hands the file over: the watcher places the batch, and the
// newcomer finds every record, in key order from the front of the data.
// The holder's own reads after the hand-over see the newcomer's records.
TEST_F(Lone, AnIdleHoldersBatchIsPlacedByTheHandOver) {
  constexpr int kHeld = 3000, kTheirs = 50;
  void *h = k5_open(path.c_str(), 2, "0,0,0");
  ASSERT_NE(h, nullptr) << ferr();
  // The first write takes the file up, the second begins the held update:
  // neither joins a batch.
  ASSERT_TRUE(write_key(h, 'A', 0, "first"));
  ASSERT_TRUE(write_key(h, 'A', 1, "second"));
  for (int i = 0; i < kHeld; ++i) ASSERT_TRUE(write_key(h, 'B', (i * 7919) % kHeld, "held")) << i << ": " << ferr();
  keldra::Handle *kh = keldra::as_handle(h);
  ASSERT_NE(kh, nullptr);
  EXPECT_GT(kh->file->pending.items.size(), 0u) << "the holder's writes should wait in the batch";
  struct Dup {
    char prefix;
    int number;
    const char *why;
  };
  const Dup kDups[] = {{'A', 1, "a record the file holds"}, {'B', kHeld - 1, "a record the batch holds"}};
  for (const Dup &d : kDups) {
    SCOPED_TRACE(d.why);
    EXPECT_FALSE(write_key(h, d.prefix, d.number, "again"));
    EXPECT_EQ(ferr(), 7);
  }
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    alarm(30);
    void *o = k5_open(path.c_str(), 2, "0,0,0");
    if (!o) _exit(2);
    if (count_keys(o, 'B', kHeld) != kHeld) _exit(3);
    // In key order the records follow one another in the data.
    *Astdlib_f_no_lock() = 1;
    Rec r = rec("B", "", "");
    if (k5_start(o, r.b, 0, 1, 1) != 1) _exit(4);
    uint64_t last = 0;
    for (int i = 0; i < kHeld; ++i) {
      if (k5_next(o, r.b) != 40) _exit(5);
      const keldra::Cursor &c = keldra::as_handle(o)->cursor;
      const uint64_t at = (uint64_t{c.entry.seg} << 32) | c.entry.pos;
      if (i > 0 && at < last) _exit(6);
      last = at;
    }
    *Astdlib_f_no_lock() = 0;
    for (int i = 0; i < kTheirs; ++i)
      if (!write_key(o, 'N', i, "newcomer")) _exit(7);
    _exit(k5_close(o) == 1 ? 0 : 8);
  }
  EXPECT_EQ(wait_status(pid), 0);
  EXPECT_TRUE(kh->file->pending.empty());
  EXPECT_EQ(count_keys(h, 'N', kTheirs), kTheirs);
  EXPECT_EQ(count_keys(h, 'B', kHeld), kHeld);
  EXPECT_EQ(k5_close(h), 1);
  void *again = k5_open(path.c_str(), 0, "0,0,0");
  ASSERT_NE(again, nullptr) << ferr();
  EXPECT_EQ(ferr(), 0) << "the hand-over or the close left the file marked";
  EXPECT_EQ(count_keys(again, 'B', kHeld), kHeld);
  EXPECT_EQ(k5_close(again), 1);
}

// The watcher's write-back of held calls fails (a full disk): the newcomer
// gets the file as it was before them, and the holder's next call reports
// the failure once; its calls after that see the file as the disk has it.
TEST_F(Lone, AWriteBackTheWatcherCouldNotMakeIsReportedByTheHoldersNextCall) {
  constexpr int kHeld = 100;
  void *h = k5_open(path.c_str(), 2, "0,0,0");
  ASSERT_NE(h, nullptr) << ferr();
  ASSERT_TRUE(write_key(h, 'F', 0, "safe"));
  k5_sync(0);
  for (int i = 1; i < kHeld; ++i) ASSERT_TRUE(write_key(h, 'F', i, "held")) << ferr();
  keldra::set_unattended_write_failure_for_tests(true);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    alarm(30);
    keldra::set_unattended_write_failure_for_tests(false);
    void *o = k5_open(path.c_str(), 2, "0,0,0");
    if (!o) _exit(2);
    const unsigned char found = static_cast<unsigned char>(count_keys(o, 'F', kHeld));
    if (write(up[1], &found, 1) != 1) _exit(3);
    _exit(k5_close(o) == 1 ? 0 : 4);
  }
  EXPECT_EQ(wait_status(pid), 0);
  keldra::set_unattended_write_failure_for_tests(false);
  unsigned char found = 0;
  ASSERT_EQ(read(up[0], &found, 1), 1);
  EXPECT_EQ(found, 1) << "the newcomer should find the file of the last sync";
  EXPECT_FALSE(write_key(h, 'F', kHeld, "after"));
  EXPECT_EQ(ferr(), 10);
  EXPECT_EQ(count_keys(h, 'F', kHeld + 1), 1);
  EXPECT_TRUE(write_key(h, 'F', kHeld, "after")) << ferr();
  EXPECT_EQ(k5_close(h), 1);
  void *again = k5_open(path.c_str(), 0, "0,0,0");
  ASSERT_NE(again, nullptr) << ferr();
  EXPECT_EQ(count_keys(again, 'F', kHeld + 1), 2);
  EXPECT_EQ(k5_close(again), 1);
}

// A holder inside a transaction, idle between calls: its locks were kept out
// of the kernel while it held the file, and the hand-over puts them there,
// the record it rewrote and the key it deleted alike.
TEST_F(Lone, TheHandOverGivesANewcomerTheHoldersTransactionLocks) {
  k5_init_cfg();
  ACSetValueString("LOG_DIR", 0, dir.path().c_str());
  void *h = k5_open(path.c_str(), 0x4002, "0,0,0");
  ASSERT_NE(h, nullptr) << ferr();
  ASSERT_TRUE(write_key(h, 'T', 0, "kept"));
  ASSERT_TRUE(write_key(h, 'T', 1, "gone"));
  ASSERT_EQ(k5_begin(), 1);
  const std::string k0 = key_of('T', 0), k1 = key_of('T', 1);
  Rec changed = rec(k0.c_str(), "", k0.c_str(), "changed");
  ASSERT_EQ(k5_rewrite(h, changed.b, 40), 1) << ferr();
  Rec gone = rec(k1.c_str(), "", k1.c_str());
  ASSERT_EQ(k5_delete(h, gone.b), 1) << ferr();
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    alarm(30);
    void *o = k5_open(path.c_str(), 2, "0,0,0");
    if (!o) _exit(2);
    Rec r = rec(k0.c_str(), "", "");
    if (k5_read(o, r.b, 0) != 0 || ferr() != 5) _exit(3);  // rewritten in the transaction
    Rec again = rec(k1.c_str(), "", k1.c_str(), "again");
    if (k5_write(o, again.b, 40) != 0 || ferr() != 5) _exit(4);  // deleted in it
    _exit(k5_close(o) == 1 ? 0 : 5);
  }
  EXPECT_EQ(wait_status(pid), 0);
  ASSERT_EQ(k5_rollback(0), 1);
  Rec back = rec(k0.c_str(), "", "");
  EXPECT_EQ(k5_read(h, back.b, 0), 40);
  EXPECT_EQ(std::string(back.b + 20, 4), "kept");
  EXPECT_EQ(count_keys(h, 'T', 2), 2);
  EXPECT_EQ(k5_close(h), 1);
  EXPECT_EQ(Alog_shutdown(), 1);  // the log goes, and the next test makes its own
  ACSetValueString("LOG_DIR", 0, "");
}

// A holder whose handle keeps before-images holds its pages back as well,
// inside a transaction and between them. Killed inside one (idle, or busy
// in its calls), with or without a newcomer that took the file from the
// watcher meanwhile (so the held pages reached the disk ahead of the kill),
// it leaves the file of its last commit: every committed record and none
// of the open transaction's. The held calls leave their images in the
// log's buffer; the watcher writes the buffer out before the first held page
// it hands over.
TEST_F(Lone, AHolderWithRollbackKilledInsideATransactionLeavesItsLastCommit) {
  struct Case {
    const char *name;
    bool newcomer;       // a second process takes the file while the holder idles
    bool between_calls;  // killed idle, else while it writes on
  };
  const Case kCases[] = {
      {"killed idle inside the transaction", false, true},
      {"killed idle after a newcomer took the held pages", true, true},
      {"killed writing on after a newcomer took the held pages", true, false},
  };
  constexpr int kPerCommit = 50, kCommits = 3, kCommitted = kPerCommit * kCommits, kOpen = 120;
  k5_init_cfg();
  ACSetValueString("LOG_DIR", 0, dir.path().c_str());
  int round = 0;
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    const char prefix = static_cast<char>('A' + round++);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      alarm(60);
      void *h = k5_open(path.c_str(), 0x4002, "0,0,0");
      if (!h) _exit(2);
      for (int t = 0; t < kCommits; ++t) {
        if (k5_begin() != 1) _exit(3);
        for (int j = 0; j < kPerCommit; ++j)
          if (!write_key(h, prefix, t * kPerCommit + j, "committed")) _exit(4);
        if (k5_commit(0) != 1) _exit(5);
      }
      if (k5_begin() != 1) _exit(3);
      for (int i = kCommitted;; ++i) {
        if (!write_key(h, prefix, i, "open")) _exit(6);
        if (i == kCommitted + kOpen - 1) {
          unsigned char idle = 1;
          if (write(up[1], &idle, 1) != 1) _exit(7);
          if (c.between_calls) pause();
          // Busy: a read between the writes, so the newcomer's arrival
          // meets the holder in its calls and takes the file at the end
          // of one.
          usleep(30000);
        }
        if (i >= kCommitted + kOpen && count_keys(h, prefix, 1) != 1) _exit(8);
      }
    }
    unsigned char b = 0;
    ASSERT_EQ(read(up[0], &b, 1), 1);
    if (c.newcomer) {
      pid_t other = fork();
      ASSERT_GE(other, 0);
      if (other == 0) {
        alarm(30);
        void *o = k5_open(path.c_str(), 2, "0,0,0");
        if (!o) _exit(2);
        // The held pages are on the disk: the open transaction's records
        // show (they are not locked against a read without lock).
        const int found = count_keys(o, prefix, kCommitted + kOpen);
        _exit(k5_close(o) == 1 && found >= kCommitted + kOpen ? 0 : 3);
      }
      EXPECT_EQ(wait_status(other), 0);
    } else {
      usleep(20000);
    }
    kill(pid, SIGKILL);
    EXPECT_EQ(wait_status(pid), 128 + SIGKILL);
    EXPECT_EQ(Alog_recover(), 1) << ferr();
    void *h = k5_open(path.c_str(), 2, "0,0,0");
    ASSERT_NE(h, nullptr) << ferr();
    EXPECT_EQ(count_keys(h, prefix, kCommitted), kCommitted);
    *Astdlib_f_no_lock() = 1;
    int open_found = 0;
    for (int i = kCommitted; i < kCommitted + kOpen + 200; ++i) {
      Rec q = rec(key_of(prefix, i).c_str(), "", "");
      open_found += k5_read(h, q.b, 0) == 40;
    }
    *Astdlib_f_no_lock() = 0;
    EXPECT_EQ(open_found, 0) << "records of the transaction the kill cut short are still there";
    EXPECT_EQ(k5_close(h), 1);
  }
  ACSetValueString("LOG_DIR", 0, "");
}

// A holder whose handle keeps before-images writes no log in its held calls:
// the images wait in the log's buffer (the first held call writes its
// journal and mark before its image), and the commit writes them with its
// mark in one piece; then a rollback of the next transaction reads back what the
// buffer held and undoes it.
TEST_F(Lone, AHolderWithRollbackWritesItsLogAtTheCommitNotPerCall) {
  k5_init_cfg();
  ACSetValueString("LOG_DIR", 0, dir.path().c_str());
  const std::string log = dir / ("keldra." + std::to_string(getpid()) + ".tlog");
  auto log_size = [&] {
    struct stat st;
    return stat(log.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1L;
  };
  void *h = k5_open(path.c_str(), 0x4002, "0,0,0");
  ASSERT_NE(h, nullptr) << ferr();
  ASSERT_TRUE(write_key(h, 'P', 0, "before"));  // the call that takes the file up
  ASSERT_EQ(k5_begin(), 1);
  for (int i = 1; i < 40; ++i) ASSERT_TRUE(write_key(h, 'P', i, "held")) << ferr();
  EXPECT_EQ(log_size(), 16) << "a held call wrote the log beyond its header";
  ASSERT_EQ(k5_commit(0), 1) << ferr();
  EXPECT_GT(log_size(), 16 + 39 * 9) << "the commit left images unwritten";
  ASSERT_EQ(k5_begin(), 1);
  for (int i = 40; i < 60; ++i) ASSERT_TRUE(write_key(h, 'P', i, "undone")) << ferr();
  ASSERT_EQ(k5_rollback(0), 1) << ferr();
  EXPECT_EQ(count_keys(h, 'P', 40), 40);
  EXPECT_EQ(count_keys(h, 'P', 60), 40) << "the rollback left records of its transaction";
  EXPECT_EQ(k5_close(h), 1);
  EXPECT_EQ(Alog_shutdown(), 1);
  ACSetValueString("LOG_DIR", 0, "");
}

// Calls that read the file by its name while this process holds it: a
// remove or rename (refused, the file is open) reads its header through the
// open descriptor, and a copy (which opens and closes the file, dropping
// the process's locks on it) hands the file over first. Either way the
// holder and a second process then write side by side and each finds every
// record of both.
TEST_F(Lone, CallsByNameLeaveTheHolderSafeBesideASecondWriter) {
  struct Case {
    const char *name;
    int (*call)(const std::string &path, const std::string &other);
    int expected;
  };
  const Case kCases[] = {
      {"copy", [](const std::string &p, const std::string &o) { return k5_copy(p.c_str(), o.c_str()); }, 1},
      {"remove refused", [](const std::string &p, const std::string &) { return k5_remove(p.c_str()); }, 0},
      {"rename refused",
       [](const std::string &p, const std::string &o) { return k5_rename(p.c_str(), (o + "r").c_str()); }, 0},
  };
  constexpr int kEach = 300;
  int round = 0;
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    const char mine = static_cast<char>('a' + round), theirs = static_cast<char>('n' + round);
    ++round;
    void *h = k5_open(path.c_str(), 2, "0,0,0");
    ASSERT_NE(h, nullptr) << ferr();
    ASSERT_TRUE(write_key(h, mine, 0, "holder"));  // alone: keeps the gate
    EXPECT_EQ(c.call(path, dir / ("copy" + std::to_string(round) + ".dat")), c.expected) << ferr();
    int down[2];
    ASSERT_EQ(pipe(down), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      alarm(60);
      void *o = k5_open(path.c_str(), 2, "0,0,0");
      if (!o) _exit(2);
      if (write(up[1], "x", 1) != 1) _exit(3);
      for (int i = 0; i < kEach; ++i)
        if (!write_key(o, theirs, i, "second")) _exit(4);
      char go;
      if (read(down[0], &go, 1) != 1) _exit(5);
      if (count_keys(o, mine, kEach) != kEach) _exit(6);
      _exit(k5_close(o) == 1 ? 0 : 7);
    }
    char b;
    ASSERT_EQ(read(up[0], &b, 1), 1);
    for (int i = 1; i < kEach; ++i) ASSERT_TRUE(write_key(h, mine, i, "holder")) << ferr();
    ASSERT_EQ(write(down[1], "x", 1), 1);
    EXPECT_EQ(wait_status(pid), 0);
    EXPECT_EQ(count_keys(h, theirs, kEach), kEach);
    EXPECT_EQ(count_keys(h, mine, kEach), kEach);
    EXPECT_EQ(k5_close(h), 1);
    close(down[0]);
    close(down[1]);
  }
}

}  // namespace
