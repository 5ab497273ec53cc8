// The log's settings: where the log goes and under which name, whether its
// bodies are scrambled, forced to the disk, and read back in small pieces.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "kelmo/config.h"
#include "platform/keldra/internal/testfile.h"

namespace {

using keldra::testing::ferr;
using keldra::testing::make_file;
using keldra::testing::rec;
using keldra::testing::Rec;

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
  pid_t dead = fork();
  ASSERT_GE(dead, 0);
  if (dead == 0) {
    void *h = k5_open(path.c_str(), 0x4002, "0,0,0");
    Rec old = rec("KEEP", "", "KEEP", "OLDTEXTOLD");
    if (!h || k5_write(h, old.b, 40) != 1) _exit(2);
    *Akeldra_i_in_transaction() = 1;
    if (Alog_begin(0) != 1) _exit(3);
    Rec changed = rec("KEEP", "", "KEEP", "NEWTEXTNEW");
    if (k5_rewrite(h, changed.b, 40) != 1) _exit(4);
    k5_sync(0);
    raise(SIGKILL);
  }
  int status = 0;
  ASSERT_EQ(waitpid(dead, &status, 0), dead);
  ASSERT_TRUE(WIFSIGNALED(status));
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
    ASSERT_TRUE(make_file(path));
    {
      void *h = k5_open(path.c_str(), 2, "0,0,0");
      ASSERT_NE(h, nullptr) << ferr();
      Rec old = rec("KEEP", "", "KEEP", "OLDTEXTOLD");
      ASSERT_EQ(k5_write(h, old.b, 40), 1);
      ASSERT_EQ(k5_close(h), 1);
    }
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
