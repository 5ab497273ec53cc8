// The log's settings: where the log goes and under which name, whether its
// bodies are scrambled, forced to the disk, and read back in small pieces.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <random>
#include <set>
#include <vector>
#include <iterator>
#include <string>

#include "kelmo/config.h"
#include "platform/linked/keldra/internal/testfile.h"

namespace {

using keldra::testing::ferr;
using keldra::testing::make_file;
using keldra::testing::rec;
using keldra::testing::Rec;

// A new file at path holding the record KEEP with the text OLDTEXTOLD.
void make_kept_file(const std::string &path) {
  ASSERT_TRUE(make_file(path));
  void *h = k5_open(path.c_str(), 2, "0,0,0");
  ASSERT_NE(h, nullptr) << ferr();
  Rec old = rec("KEEP", "", "KEEP", "OLDTEXTOLD");
  ASSERT_EQ(k5_write(h, old.b, 40), 1);
  ASSERT_EQ(k5_close(h), 1);
}

std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(TxLogSettings, PlaceNameScramblingSyncAndReadBuffer) {
  struct Case {
    const char *name;
    bool encryption;
    bool logging;
    int buffer_kib;
  };
  const Case kCases[] = {
      {"plain", false, false, 0},
      {"scrambled", true, false, 0},
      {"forced to the disk, read 1 KiB at a time", false, true, 1},
  };
  kelmo::testing::TempDir dir;
  std::string path = dir / "settings.dat";
  ASSERT_TRUE(make_file(path));
  k5_init_cfg();
  ACSetValueString("LOG_DIR", 0, dir.path().c_str());
  ACSetValueString("LOG_FILE", 0, "elsewhere/mylog");  // the directory part goes
  std::string log = dir / ("mylog." + std::to_string(getpid()) + ".tlog");
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    ACSetValueBool("LOG_ENCRYPTION", 0, c.encryption);
    ACSetValueBool("LOGGING", 0, c.logging);
    ACSetValueShort("LOG_BUFFER_SIZE", 0, static_cast<short>(c.buffer_kib));
    void *h = k5_open(path.c_str(), 0x4002, "0,0,0");
    ASSERT_NE(h, nullptr) << ferr();
    Rec old = rec("KEEP", "", "KEEP", "OLDTEXTOLD");
    ASSERT_EQ(k5_write(h, old.b, 40), 1);
    *Akeldra_i_in_transaction() = 1;
    ASSERT_EQ(Alog_begin(0), 1);
    Rec changed = rec("KEEP", "", "KEEP", "NEWTEXTNEW");
    EXPECT_EQ(k5_rewrite(h, changed.b, 40), 1) << ferr();
    // More images than one read buffer holds.
    for (int i = 0; i < 100; ++i) {
      std::string k = "N";
      k += std::to_string(i);
      Rec r = rec(k.c_str(), "", k.c_str(), "added");
      ASSERT_EQ(k5_write(h, r.b, 40), 1) << ferr();
    }
    // The lone holder keeps its pages and their images back; the sync
    // writes the pages, and the images before them.
    k5_sync(0);
    std::string bytes = slurp(log);
    ASSERT_FALSE(bytes.empty()) << "no log at " << log;
    EXPECT_EQ(bytes.find("OLDTEXTOLD") == std::string::npos, c.encryption);
    *Akeldra_i_in_transaction() = 0;
    ASSERT_EQ(Alog_rollback(), 1) << *Astdlib_f_log_errno();
    Rec back = rec("KEEP", "", "");
    EXPECT_EQ(k5_read(h, back.b, 0), 40);
    EXPECT_EQ(std::string(back.b + 20, 10), "OLDTEXTOLD");
    Rec gone = rec("N99", "", "");
    EXPECT_EQ(k5_read(h, gone.b, 0), 0);
    EXPECT_EQ(ferr(), 8);
    ASSERT_EQ(k5_delete(h, old.b), 1);
    ASSERT_EQ(k5_close(h), 1);
  }
  EXPECT_EQ(Alog_shutdown(), 1);
  EXPECT_NE(access(log.c_str(), F_OK), 0) << "the log outlived the shutdown";
  ACSetValueString("LOG_DIR", 0, "");
  ACSetValueString("LOG_FILE", 0, "");
  ACSetValueBool("LOG_ENCRYPTION", 0, 0);
  ACSetValueBool("LOGGING", 0, 0);
  ACSetValueShort("LOG_BUFFER_SIZE", 0, 0);
}

// A writer process puts KEEP (OLDTEXTOLD) in the file at path, then inside
// a transaction makes it NEWTEXTNEW and adds records N0, N1, ... (added of
// them), forces its pages and their images out and dies: dead is its
// number, which names its log.
void die_inside_a_transaction(const std::string &path, int added, pid_t &dead) {
  dead = fork();
  ASSERT_GE(dead, 0);
  if (dead == 0) {
    void *h = k5_open(path.c_str(), 0x4002, "0,0,0");
    Rec old = rec("KEEP", "", "KEEP", "OLDTEXTOLD");
    if (!h || k5_write(h, old.b, 40) != 1) _exit(2);
    *Akeldra_i_in_transaction() = 1;
    if (Alog_begin(0) != 1) _exit(3);
    Rec changed = rec("KEEP", "", "KEEP", "NEWTEXTNEW");
    if (k5_rewrite(h, changed.b, 40) != 1) _exit(4);
    for (int i = 0; i < added; ++i) {
      const std::string k = "N" + std::to_string(i);
      Rec r = rec(k.c_str(), "", k.c_str(), "added");
      if (k5_write(h, r.b, 40) != 1) _exit(5);
    }
    k5_sync(0);
    raise(SIGKILL);
  }
  int status = 0;
  ASSERT_EQ(waitpid(dead, &status, 0), dead);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended with " << WEXITSTATUS(status);
}

// A process dies inside a transaction, its changed page in the file; while
// a second process recovers its log (holding the log's lock), a third opens
// the file: it waits for the recovery and reads the record as it was before
// the transaction. The recovery drops the lock taken here when it opens the
// log itself, so the opener may find the log free for a moment and recover
// it first: either way the record comes back and the log goes.
TEST(TxLogRecovery, AnOpenerWaitsForTheRecoveryUnderWay) {
  kelmo::testing::TempDir dir;
  std::string path = dir / "race.dat";
  ASSERT_TRUE(make_file(path));
  k5_init_cfg();
  ACSetValueString("LOG_DIR", 0, dir.path().c_str());
  pid_t dead = 0;
  ASSERT_NO_FATAL_FAILURE(die_inside_a_transaction(path, 0, dead));
  int status = 0;
  const std::string log = dir / ("keldra." + std::to_string(dead) + ".tlog");
  ASSERT_EQ(access(log.c_str(), F_OK), 0);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t recoverer = fork();
  ASSERT_GE(recoverer, 0);
  if (recoverer == 0) {
    // Takes the dead log's lock as a recovery does, and takes its time.
    int fd = open(log.c_str(), O_RDWR);
    struct flock l = {};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    l.l_len = 1;
    if (fd < 0 || fcntl(fd, F_SETLKW, &l) != 0) _exit(2);
    if (write(ready[1], "l", 1) != 1) _exit(3);
    usleep(300000);
    _exit(Alog_recover() == 1 ? 0 : 4);
  }
  char b = 0;
  ASSERT_EQ(read(ready[0], &b, 1), 1);
  void *h = k5_open(path.c_str(), 2, "0,0,0");
  ASSERT_NE(h, nullptr) << ferr();
  Rec back = rec("KEEP", "", "");
  EXPECT_EQ(k5_read(h, back.b, 0), 40) << ferr();
  EXPECT_EQ(std::string(back.b + 20, 10), "OLDTEXTOLD") << "the open did not wait for the recovery";
  EXPECT_EQ(k5_close(h), 1);
  ASSERT_EQ(waitpid(recoverer, &status, 0), recoverer);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_NE(access(log.c_str(), F_OK), 0);
  close(ready[0]);
  close(ready[1]);
  ACSetValueString("LOG_DIR", 0, "");
}

// Several processes open a file at once whose writer died inside a long
// transaction: each finds the dead log free, one takes it and undoes it,
// and every other one must wait for that undo rather than read the file
// half undone (the record changed first is put back last).
TEST(TxLogRecovery, OpenersRacingForADeadLogAllWaitForItsUndo) {
  kelmo::testing::TempDir dir;
  std::string path = dir / "rush.dat";
  ASSERT_TRUE(make_file(path));
  k5_init_cfg();
  ACSetValueString("LOG_DIR", 0, dir.path().c_str());
  constexpr int kAdded = 300, kOpeners = 5;
  pid_t dead = 0;
  ASSERT_NO_FATAL_FAILURE(die_inside_a_transaction(path, kAdded, dead));
  int status = 0;
  const std::string log = dir / ("keldra." + std::to_string(dead) + ".tlog");
  ASSERT_EQ(access(log.c_str(), F_OK), 0);
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  std::vector<pid_t> openers;
  for (int i = 0; i < kOpeners; ++i) {
    pid_t p = fork();
    ASSERT_GE(p, 0);
    if (p == 0) {
      close(go[1]);
      char b;
      if (read(go[0], &b, 1) != 0) _exit(2);  // all start when the pipe closes
      void *h = k5_open(path.c_str(), 0, "0,0,0");  // for input: reads lock nothing
      if (!h) _exit(3);
      Rec back = rec("KEEP", "", "");
      if (k5_read(h, back.b, 0) != 40 || std::string(back.b + 20, 10) != "OLDTEXTOLD") _exit(10);
      Rec first = rec("N0", "", "");
      if (k5_read(h, first.b, 0) != 0) _exit(11);
      _exit(k5_close(h) == 1 ? 0 : 4);
    }
    openers.push_back(p);
  }
  close(go[0]);
  close(go[1]);
  for (pid_t p : openers) {
    ASSERT_EQ(waitpid(p, &status, 0), p);
    EXPECT_TRUE(WIFEXITED(status)) << "opener " << p << " ended by signal";
    // 10: the transaction's record read, 11: one of its added records.
    EXPECT_EQ(WEXITSTATUS(status), 0) << "an opener read the file before the undo ended";
  }
  EXPECT_NE(access(log.c_str(), F_OK), 0);
  ACSetValueString("LOG_DIR", 0, "");
}

// An open looks for dead processes' logs again only when something may have
// changed since the last look; each way a process's death can follow that
// look must still be found. The writer dies (a) with its log alive at the
// earlier open, (b) after making its log since, (c) with a log that names
// another file, which is recovered when that file is opened.
TEST(TxLogRecovery, ADeathAfterAnEarlierOpenIsFoundByTheNext) {
  enum When { kLogSeenAlive, kLogMadeAfter, kOtherFile };
  struct Case {
    const char *name;
    When when;
  };
  const Case kCases[] = {
      {"its log alive at the earlier open", kLogSeenAlive},
      {"its log made after the earlier open", kLogMadeAfter},
      {"its log naming another file", kOtherFile},
  };
  kelmo::testing::TempDir dir;
  k5_init_cfg();
  ACSetValueString("LOG_DIR", 0, dir.path().c_str());
  int round = 0;
  auto read_keep = [](const std::string &path) {
    void *h = k5_open(path.c_str(), 2, "0,0,0");
    if (!h) return std::string("open failed: ") + std::to_string(ferr());
    Rec back = rec("KEEP", "", "");
    std::string text = k5_read(h, back.b, 0) == 40 ? std::string(back.b + 20, 10) : "read failed";
    k5_close(h);
    return text;
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / ("seen" + std::to_string(round) + ".dat");
    const std::string other = dir / ("other" + std::to_string(round++) + ".dat");
    for (const std::string &p : {path, other}) ASSERT_NO_FATAL_FAILURE(make_kept_file(p));
    const std::string &written = c.when == kOtherFile ? other : path;
    int ready[2], go[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      char b = 0;
      if (c.when == kLogMadeAfter && read(go[0], &b, 1) != 1) _exit(2);
      void *h = k5_open(written.c_str(), 0x4002, "0,0,0");
      if (!h) _exit(3);
      if (k5_begin() != 1) _exit(4);
      Rec changed = rec("KEEP", "", "KEEP", "NEWTEXTNEW");
      if (k5_rewrite(h, changed.b, 40) != 1) _exit(5);
      if (write(ready[1], "r", 1) != 1) _exit(6);
      pause();
      _exit(7);
    }
    char b = 0;
    if (c.when != kLogMadeAfter) { ASSERT_EQ(read(ready[0], &b, 1), 1); }
    // The earlier open, while the writer lives.
    void *h = k5_open(path.c_str(), 0, "0,0,0");
    ASSERT_NE(h, nullptr) << ferr();
    ASSERT_EQ(k5_close(h), 1);
    if (c.when == kLogMadeAfter) {
      ASSERT_EQ(write(go[1], "g", 1), 1);
      ASSERT_EQ(read(ready[0], &b, 1), 1);
    }
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped early: " << WEXITSTATUS(status);
    EXPECT_EQ(read_keep(path), "OLDTEXTOLD");
    EXPECT_EQ(read_keep(other), "OLDTEXTOLD");
    for (int fd : {ready[0], ready[1], go[0], go[1]}) close(fd);
  }
  ACSetValueString("LOG_DIR", 0, "");
}

// The log's buffer against kills: a writer dies inside a transaction with
// its images in the buffer, after the buffer filled, after its pages went to
// the file, or after an earlier, longer transaction committed (whose records
// the log still holds beyond the new ones). The next opener recovers the
// log: every change of the dead transaction is undone, the committed one's
// kept.
TEST(TxLogBuffer, AKilledTransactionIsUndoneWhateverTheBufferHeld) {
  struct Case {
    const char *name;
    int mode;         // the writer's open
    int buffer_kib;   // LOG_BUFFER_SIZE (0: the default)
    bool logging;
    int committed;    // records added by a committed transaction first
    int added;        // records added by the transaction that dies
    bool sync;        // k5_sync before the kill: the pages reach the file
    bool rewrites;    // the dying transaction rewrites KEEP first
  };
  const Case kCases[] = {
      {"shared, images written before each call's pages", 0x4002, 0, false, 0, 60, false, true},
      // Records of the same lengths as the committed ones: what follows the
      // new records in the log lines up with whole records of the old.
      {"shared, after a longer committed transaction", 0x4002, 0, false, 80, 3, false, false},
      {"shared, LOGGING on, after a committed transaction", 0x4002, 0, true, 80, 3, false, true},
      {"exclusive, everything still held back", 0x4202, 0, false, 0, 60, false, true},
      {"exclusive, a small buffer filled many times", 0x4202, 1, false, 0, 200, false, true},
      {"exclusive, pages synced to the file", 0x4202, 0, false, 0, 60, true, true},
      {"exclusive, synced, after a longer committed transaction", 0x4202, 1, false, 120, 5, true, false},
  };
  kelmo::testing::TempDir dir;
  k5_init_cfg();
  ACSetValueString("LOG_DIR", 0, dir.path().c_str());
  int round = 0;
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    std::string path = dir / ("killed" + std::to_string(round++) + ".dat");
    ASSERT_NO_FATAL_FAILURE(make_kept_file(path));
    auto key = [](const char *prefix, int i) {
      std::string k = prefix;
      k += std::to_string(i);
      return k;
    };
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ACSetValueBool("LOGGING", 0, c.logging);
      ACSetValueShort("LOG_BUFFER_SIZE", 0, static_cast<short>(c.buffer_kib));
      void *h = k5_open(path.c_str(), c.mode, "0,0,0");
      if (!h) _exit(2);
      if (c.committed > 0) {
        if (k5_begin() != 1) _exit(3);
        for (int i = 0; i < c.committed; ++i) {
          Rec r = rec(key("C", i).c_str(), "", key("C", i).c_str(), "committed");
          if (k5_write(h, r.b, 40) != 1) _exit(4);
        }
        if (k5_commit(0) != 1) _exit(5);
      }
      if (k5_begin() != 1) _exit(6);
      Rec changed = rec("KEEP", "", "KEEP", "NEWTEXTNEW");
      if (c.rewrites && k5_rewrite(h, changed.b, 40) != 1) _exit(7);
      for (int i = 0; i < c.added; ++i) {
        Rec r = rec(key("D", i).c_str(), "", key("D", i).c_str(), "dies");
        if (k5_write(h, r.b, 40) != 1) _exit(8);
      }
      if (c.sync) k5_sync(0);
      raise(SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped early: " << WEXITSTATUS(status);
    void *h = k5_open(path.c_str(), 2, "0,0,0");
    ASSERT_NE(h, nullptr) << ferr();
    Rec back = rec("KEEP", "", "");
    EXPECT_EQ(k5_read(h, back.b, 0), 40) << ferr();
    EXPECT_EQ(std::string(back.b + 20, 10), "OLDTEXTOLD");
    int dead = 0, kept = 0;
    for (int i = 0; i < c.added; ++i) {
      Rec r = rec(key("D", i).c_str(), "", "");
      dead += k5_read(h, r.b, 0) == 40;
    }
    for (int i = 0; i < c.committed; ++i) {
      Rec r = rec(key("C", i).c_str(), "", "");
      kept += k5_read(h, r.b, 0) == 40;
    }
    EXPECT_EQ(dead, 0) << "records of the killed transaction survived";
    EXPECT_EQ(kept, c.committed) << "records of the committed transaction were undone";
    EXPECT_EQ(k5_close(h), 1);
  }
  ACSetValueString("LOG_DIR", 0, "");
}

}  // namespace

namespace {

// Killed transactions among duplicate keys. The file's primary key takes
// duplicates (and key 1 too): a write of a key the file holds adds a
// record beside the others, a rewrite or delete takes the key's first
// record. A writer runs transactions of such operations, commits some,
// leaves the last open and dies; the next opener's recovery must leave
// exactly the records of the committed transactions (as a multiset: an
// undone delete may put its record back behind the key's others).
struct DupOp {
  char kind;  // 'W' write, 'R' rewrite, 'D' delete, 'C' commit
  int key;
  int body;
};

std::string dup_key(int k) {
  char t[12];
  std::snprintf(t, sizeof t, "K%07d", k);
  return t;
}

Rec dup_rec(int key, int body) {
  char b[12];
  std::snprintf(b, sizeof b, "B%06d", body);
  return rec(dup_key(key).c_str(), b, "", b);
}

using DupModel = std::map<int, std::vector<int>>;  // key -> bodies, in the file's order

void dup_apply(DupModel &m, const DupOp &op) {
  std::vector<int> &v = m[op.key];
  if (op.kind == 'W') v.push_back(op.body);
  if (op.kind == 'R') v.front() = op.body;
  if (op.kind == 'D') v.erase(v.begin());
  if (v.empty()) m.erase(op.key);
}

// A plan of valid operations over 4 keys: committed transactions, then one
// left open. Also the model after the last commit.
std::vector<DupOp> dup_plan(uint32_t seed, DupModel &committed) {
  std::mt19937 rng(seed);
  std::vector<DupOp> ops;
  DupModel m;
  int body = 1;
  const int transactions = 1 + static_cast<int>(rng() % 4);
  for (int t = 0; t <= transactions; ++t) {
    const int n = 1 + static_cast<int>(rng() % 8);
    for (int i = 0; i < n; ++i) {
      DupOp op{'W', static_cast<int>(rng() % 4), body++};
      if (m.count(op.key) && rng() % 3 != 0) op.kind = rng() % 2 ? 'R' : 'D';
      dup_apply(m, op);
      ops.push_back(op);
    }
    if (t < transactions) {
      ops.push_back({'C', 0, 0});
      committed = m;
    }
  }
  return ops;
}

TEST(TxLogRecovery, AKilledTransactionAmongDuplicateKeysIsUndoneWhole) {
  struct Case {
    const char *what;
    int mode;
    bool sync;  // the open transaction's pages reach the file before the kill
    bool rollback;  // the writer rolls it back itself first
  };
  const Case kCases[] = {
      {"shared", 0x4002, false, false},
      {"shared, synced before the kill", 0x4002, true, false},
      {"exclusive, synced before the kill", 0x4202, true, false},
      {"shared, rolled back before the kill", 0x4002, true, true},
  };
  kelmo::testing::TempDir dir;
  k5_init_cfg();
  ACSetValueString("LOG_DIR", 0, dir.path().c_str());
  int file = 0;
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    for (uint32_t seed = 1; seed <= 12; ++seed) {
      SCOPED_TRACE("seed " + std::to_string(seed));
      DupModel want;
      const std::vector<DupOp> ops = dup_plan(seed, want);
      const std::string path = dir / ("dups" + std::to_string(file++));
      ASSERT_TRUE(k5_make(path.c_str(), "dups", "0,0,0,0,0", "40,40,2", "1,1,8,0,1,1,6,8", nullptr)) << ferr();
      pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        void *h = k5_open(path.c_str(), c.mode, "0,0,0");
        if (!h || k5_begin() != 1) _exit(2);
        for (const DupOp &op : ops) {
          Rec r = dup_rec(op.key, op.body);
          int ok = 1;
          if (op.kind == 'C') ok = k5_commit(0) == 1 && k5_begin() == 1;
          if (op.kind == 'W') ok = k5_write(h, r.b, 40) != 0;
          if (op.kind == 'R') ok = k5_rewrite(h, r.b, 40) != 0;
          if (op.kind == 'D') ok = k5_delete(h, r.b) != 0;
          if (!ok) _exit(10 + ferr());
        }
        if (c.sync) k5_sync(0);
        if (c.rollback && k5_rollback(0) != 1) _exit(3);
        raise(SIGKILL);
      }
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped early: " << WEXITSTATUS(status);
      void *h = k5_open(path.c_str(), 2, "0,0,0");
      ASSERT_NE(h, nullptr) << ferr();
      std::map<int, std::multiset<int>> got, expect;
      for (const auto &kv : want) expect[kv.first].insert(kv.second.begin(), kv.second.end());
      Rec r = rec("", "", "");
      std::memset(r.b, 0, 40);
      if (k5_start(h, r.b, 0, 0, 1) == 1)
        while (k5_next(h, r.b) == 40) got[std::atoi(r.b + 1)].insert(std::atoi(r.b + 21));
      EXPECT_EQ(ferr(), 8);
      EXPECT_EQ(got, expect);
      EXPECT_EQ(k5_close(h), 1);
    }
  }
  ACSetValueString("LOG_DIR", 0, "");
}

}  // namespace
