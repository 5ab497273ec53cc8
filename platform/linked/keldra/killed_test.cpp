// What a writer killed inside an update can leave, made on disk by hand:
// an entry whose record now carries another key, leaf links that loop, a
// chain head that names a live record, the mark "in update" found by a
// process that kept the file open. Reads answer 6 or the right record,
// never another key's record; walks end; live records are not written over.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "kelmo/config.h"
#include "platform/linked/keldra/internal/kfile.h"
#include "platform/linked/keldra/internal/testfile.h"

namespace {

using keldra::testing::ferr;
using keldra::testing::make_file;
using keldra::testing::rec;
using keldra::testing::Rec;

void poke(const std::string &path, off_t at, const std::string &bytes) {
  int fd = open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), at), static_cast<ssize_t>(bytes.size()));
  close(fd);
}

std::string peek(const std::string &path, off_t at, size_t n) {
  std::string s(n, '\0');
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0 || pread(fd, s.data(), n, at) != static_cast<ssize_t>(n)) s.clear();
  if (fd >= 0) close(fd);
  return s;
}

// 50 records of 40 bytes, keys 00000000..00000049, written in order: the
// first record sits at the end of the description area.
class Killed : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_ / "k";
    ASSERT_TRUE(make_file(path_));
    void *h = k5_open(path_.c_str(), 2, "0,0,0");
    ASSERT_NE(h, nullptr);
    for (int i = 0; i < 50; ++i) {
      Rec r = rec(key(i).c_str(), "G", key(i).c_str());
      ASSERT_EQ(k5_write(h, r.b, 40), 1);
    }
    ASSERT_EQ(k5_close(h), 1);
  }
  static std::string key(int i) {
    char k[12];
    std::snprintf(k, sizeof k, "%08d", i);
    return k;
  }
  static off_t record_at(int i) {
    return static_cast<off_t>(keldra::description_end(3)) + i * (K_REC_HEADER_V5 + 40);
  }
  kelmo::testing::TempDir dir_;
  std::string path_;
};

TEST_F(Killed, EntryWhoseRecordCarriesAnotherKeyReadsAsDamage) {
  // Record 0's place now holds a record of key 00000049 (as when a killed
  // writer's space reuse reached the disk and its index change did not).
  poke(path_, record_at(0) + K_REC_HEADER_V5, key(49));
  void *h = k5_open(path_.c_str(), 2, "0,0,0");
  ASSERT_NE(h, nullptr);
  Rec probe = rec(key(0).c_str(), "", "", "untouched");
  const std::string before(probe.b, 40);
  EXPECT_EQ(k5_read(h, probe.b, 0), 0);
  EXPECT_EQ(ferr(), 6);
  EXPECT_EQ(std::string(probe.b, 40), before) << "the caller's record was written";
  Rec real = rec(key(49).c_str(), "", "");
  EXPECT_EQ(k5_read(h, real.b, 0), 40);
  // A walk of key 0 meets it first.
  Rec first = rec("", "", "");
  ASSERT_EQ(k5_start(h, first.b, 0, 0, 1), 1);
  EXPECT_EQ(k5_next(h, first.b), 0);
  EXPECT_EQ(ferr(), 6);
  EXPECT_EQ(k5_close(h), 1);
}

TEST_F(Killed, LoopingLeafLinksEndTheWalkWithDamage) {
  struct Case {
    const char *what;
    off_t at;  // in the index segment
    bool forward;
  };
  const off_t block1 = 512 + 4096;  // key 1's one leaf
  const Case kCases[] = {
      {"next link to itself", block1 + 7, true},
      {"previous link to itself", block1 + 3, false},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string keep = peek(path_ + ".i0", c.at, 4);
    poke(path_ + ".i0", c.at, std::string("\x00\x00\x00\x01", 4));
    void *h = k5_open(path_.c_str(), 0, "0,0,0");
    ASSERT_NE(h, nullptr);
    Rec r = rec("", c.forward ? "" : "zzzzzz", "");
    ASSERT_EQ(k5_start(h, r.b, 1, 0, c.forward ? 1 : 3), 1) << ferr();
    int n = 0;
    while ((c.forward ? k5_next(h, r.b) : k5_previous(h, r.b)) == 40 && n < 1000) ++n;
    EXPECT_EQ(n, 50);
    EXPECT_EQ(ferr(), 6);
    EXPECT_EQ(k5_close(h), 1);
    poke(path_ + ".i0", c.at, keep);
  }
}

TEST_F(Killed, ChainHeadNamingALiveRecordIsNotWrittenOver) {
  // The header's deleted chain names record 7, which is live (a writer
  // killed after it reused the space and before the header followed).
  unsigned char h[K_HEADER_SIZE];
  const std::string raw = peek(path_, 0, K_HEADER_SIZE);
  ASSERT_EQ(raw.size(), sizeof h);
  std::memcpy(h, raw.data(), sizeof h);
  keldra::FileMeta m;
  ASSERT_EQ(keldra::decode_header(h, m), 0);
  m.deleted_pos = static_cast<uint32_t>(record_at(7));
  m.deleted_seg = 0;
  m.deleted = 1;
  keldra::encode_header(m, h);
  poke(path_, 0, std::string(reinterpret_cast<char *>(h), sizeof h));
  void *f = k5_open(path_.c_str(), 2, "0,0,0");
  ASSERT_NE(f, nullptr);
  Rec more = rec("00000100", "G", "00000100");
  ASSERT_EQ(k5_write(f, more.b, 40), 1) << ferr();
  Rec seven = rec(key(7).c_str(), "", "");
  ASSERT_EQ(k5_read(f, seven.b, 0), 40) << ferr();
  EXPECT_EQ(std::string(seven.b, 40), std::string(rec(key(7).c_str(), "G", key(7).c_str()).b, 40));
  ASSERT_EQ(k5_read(f, more.b, 0), 40) << ferr();
  EXPECT_EQ(k5_close(f), 1);
}

TEST_F(Killed, MarkInUpdateFoundByAProcessThatKeptTheFileOpen) {
  void *kept = k5_open(path_.c_str(), 2, "0,0,0");
  ASSERT_NE(kept, nullptr);
  // Another process died inside an update: its mark stays in the header.
  unsigned char h[K_HEADER_SIZE];
  const std::string raw = peek(path_, 0, K_HEADER_SIZE);
  std::memcpy(h, raw.data(), sizeof h);
  keldra::FileMeta m;
  ASSERT_EQ(keldra::decode_header(h, m), 0);
  m.flags = static_cast<uint16_t>(m.flags | keldra::kFlagInUpdate);
  keldra::encode_header(m, h);
  poke(path_, 0, std::string(reinterpret_cast<char *>(h), sizeof h));
  // The kept handle goes on writing; the file stays marked for later opens.
  Rec more = rec("00000100", "G", "00000100");
  ASSERT_EQ(k5_write(kept, more.b, 40), 1) << ferr();
  ASSERT_EQ(k5_close(kept), 1);
  void *again = k5_open(path_.c_str(), 2, "0,0,0");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(ferr(), 100);
  ASSERT_EQ(k5_read(again, more.b, 0), 40);
  EXPECT_EQ(k5_close(again), 1);
  k5_init_cfg();
  ACSetValueBool("K_OPEN_STRICT", 0, 1);
  EXPECT_EQ(k5_open(path_.c_str(), 2, "0,0,0"), nullptr);
  EXPECT_EQ(ferr(), 6);
  ACSetValueBool("K_OPEN_STRICT", 0, 0);
}

// A writer keeps a data page in its cache between calls (the journal takes
// the bytes an update writes over from the page's copy of the disk). Another
// process changes that page meanwhile; the writer, killed inside its next
// update of the page, must be undone to what the other process wrote, not
// to its own older copy.
TEST_F(Killed, AnUndoPutsBackAnotherProcesssChangeToACachedPage) {
  int go[2], ready[2];
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(ready), 0);
  pid_t w = fork();
  ASSERT_GE(w, 0);
  if (w == 0) {
    void *h = k5_open(path_.c_str(), 2, "0,0,0");
    if (!h) _exit(2);
    Rec first = rec(key(5).c_str(), "A", key(5).c_str());
    if (k5_rewrite(h, first.b, 40) != 1) _exit(3);
    char c = 'x';
    if (write(ready[1], &c, 1) != 1 || read(go[0], &c, 1) != 1) _exit(4);
    // Dies in the torn write of the page, after its mark and its journal.
    keldra::set_kill_point_for_tests(keldra::kStepAny, 2, true);
    Rec second = rec(key(7).c_str(), "A", key(7).c_str());
    k5_rewrite(h, second.b, 40);
    _exit(5);
  }
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  void *other = k5_open(path_.c_str(), 2, "0,0,0");
  ASSERT_NE(other, nullptr);
  Rec theirs = rec(key(6).c_str(), "B", key(6).c_str());
  ASSERT_EQ(k5_rewrite(other, theirs.b, 40), 1) << ferr();
  ASSERT_EQ(k5_close(other), 1);
  ASSERT_EQ(write(go[1], "x", 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(w, &status, 0), w);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the writer was to die inside its rewrite";
  for (int fd : {go[0], go[1], ready[0], ready[1]}) close(fd);
  void *h = k5_open(path_.c_str(), 2, "0,0,0");
  ASSERT_NE(h, nullptr);
  const struct {
    int key;
    char mark;  // the second field's first byte: who wrote the record last
  } kWant[] = {{5, 'A'}, {6, 'B'}, {7, 'G'}, {8, 'G'}};
  for (const auto &want : kWant) {
    SCOPED_TRACE(key(want.key));
    Rec r = rec(key(want.key).c_str(), "", "");
    ASSERT_EQ(k5_read(h, r.b, 0), 40) << ferr();
    EXPECT_EQ(r.b[8], want.mark);
  }
  EXPECT_EQ(k5_close(h), 1);
}

// A writer killed inside an update, then four processes open the file at
// once: one undoes the update while the others wait, and every one then
// finds the 50 records (the killed write undone) and the broken notice.
// A writer of record 00000100 killed at its fourth write: the mark, the
// journal and a part of the update are on the disk.
void kill_inside_a_write(const std::string &path) {
  pid_t w = fork();
  ASSERT_GE(w, 0);
  if (w == 0) {
    void *h = k5_open(path.c_str(), 2, "0,0,0");
    if (!h) _exit(2);
    keldra::set_kill_point_for_tests(keldra::kStepAny, 3, false);
    Rec more = rec("00000100", "G", "00000100");
    k5_write(h, more.b, 40);
    _exit(3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(w, &status, 0), w);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the writer was to die inside its write";
}

// The journal goes with a copy and a rename: the killed write is undone
// under the new name.
TEST_F(Killed, ACopyOrRenameOfAKilledWritersFileUndoesTheUpdate) {
  for (bool copy : {true, false}) {
    SCOPED_TRACE(copy ? "copy" : "rename");
    kill_inside_a_write(path_);
    const std::string other = path_ + (copy ? "-copy" : "-moved");
    ASSERT_EQ(copy ? k5_copy(path_.c_str(), other.c_str()) : k5_rename(path_.c_str(), other.c_str()), 1) << ferr();
    void *h = k5_open(other.c_str(), 2, "0,0,0");
    ASSERT_NE(h, nullptr) << ferr();
    EXPECT_EQ(ferr(), 100);
    int n = 0;
    Rec cur = rec("", "", "");
    ASSERT_EQ(k5_start(h, cur.b, 0, 0, 1), 1);
    while (k5_next(h, cur.b) == 40) ++n;
    EXPECT_EQ(ferr(), 8);
    EXPECT_EQ(n, 50);
    EXPECT_EQ(k5_close(h), 1);
    if (copy) {
      ASSERT_EQ(k5_remove(other.c_str()), 1);
      EXPECT_NE(access((other + ".jnl").c_str(), F_OK), 0) << "the journal outlived its file";
    } else {
      ASSERT_EQ(k5_rename(other.c_str(), path_.c_str()), 1);
    }
  }
}

// An exclusive open holds its writes back: a kill before its next sync
// takes them all and the file opens as it was; after a COMMIT, a sync or
// a close returned, every record written before it is in the file.
TEST_F(Killed, WhatAnExclusiveOpenWasToldIsSafeSurvivesAKill) {
  struct Case {
    const char *what;
    int safe;  // 0 nothing, 1 k5_commit, 2 k5_sync, 3 a close and a new open
    int records;  // after the kill
  };
  const Case kCases[] = {
      {"killed before any sync", 0, 50},
      {"killed after a COMMIT", 1, 70},
      {"killed after a sync", 2, 90},
      {"killed after a close", 3, 110},
  };
  int next = 100;
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    pid_t w = fork();
    ASSERT_GE(w, 0);
    if (w == 0) {
      void *h = k5_open(path_.c_str(), K5_MASS_UPDATE | 2, "0,0,0");
      if (!h) _exit(2);
      for (int i = 0; i < 20; ++i) {
        Rec r = rec(key(next + i).c_str(), "G", key(next + i).c_str());
        if (k5_write(h, r.b, 40) != 1) _exit(3);
      }
      if (c.safe == 1 && k5_commit(0) != 1) _exit(4);
      if (c.safe == 2) k5_sync(0);
      if (c.safe == 3 && (k5_close(h) != 1 || !(h = k5_open(path_.c_str(), K5_MASS_UPDATE | 2, "0,0,0")))) _exit(5);
      // More held back, which the kill takes.
      for (int i = 20; i < 30; ++i) {
        Rec r = rec(key(next + i).c_str(), "G", key(next + i).c_str());
        if (k5_write(h, r.b, 40) != 1) _exit(6);
      }
      raise(SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(waitpid(w, &status, 0), w);
    ASSERT_TRUE(WIFSIGNALED(status)) << "writer exit " << WEXITSTATUS(status);
    if (c.safe) next += 20;
    void *h = k5_open(path_.c_str(), 0, "0,0,0");
    ASSERT_NE(h, nullptr) << ferr();
    int n = 0;
    Rec cur = rec("", "", "");
    ASSERT_EQ(k5_start(h, cur.b, 0, 0, 1), 1);
    while (k5_next(h, cur.b) == 40) ++n;
    EXPECT_EQ(ferr(), 8);
    EXPECT_EQ(n, c.records);
    EXPECT_EQ(k5_close(h), 1);
  }
}

TEST_F(Killed, FourOpenersOfAKilledWritersFileOneUndoesTheOthersWait) {
  kill_inside_a_write(path_);
  int status = 0;
  int go[2], back[2];
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(back), 0);
  constexpr int kOpeners = 4;
  pid_t kids[kOpeners];
  for (pid_t &k : kids) {
    k = fork();
    ASSERT_GE(k, 0);
    if (k == 0) {
      close(go[1]);
      char b;
      if (read(go[0], &b, 1) != 0) _exit(2);  // all start when the pipe closes
      struct Report {
        int notice, undone, walked, read;
      } r = {};
      // Input opens: the readers take no record locks that would stop one
      // another; the file is writable, so each may be the one to undo.
      const int before = keldra::undone_for_tests();
      void *h = k5_open(path_.c_str(), 0, "0,0,0");
      if (!h) _exit(3);
      r.notice = ferr();
      r.undone = keldra::undone_for_tests() - before;
      Rec cur = rec("", "", "");
      if (k5_start(h, cur.b, 0, 0, 1) == 1)
        while (k5_next(h, cur.b) == 40) ++r.walked;
      for (int i = 0; i <= 100; ++i) {
        Rec k = rec(key(i).c_str(), "", "");
        if (k5_read(h, k.b, 0) == 40) ++r.read;
      }
      k5_close(h);
      if (write(back[1], &r, sizeof r) != static_cast<ssize_t>(sizeof r)) _exit(4);
      _exit(0);
    }
  }
  close(go[0]);
  close(go[1]);
  close(back[1]);
  int undone = 0;
  for (int i = 0; i < kOpeners; ++i) {
    struct {
      int notice, undone, walked, read;
    } r = {};
    ASSERT_EQ(read(back[0], &r, sizeof r), static_cast<ssize_t>(sizeof r));
    EXPECT_EQ(r.notice, 100);
    EXPECT_EQ(r.walked, 50);
    EXPECT_EQ(r.read, 50);
    undone += r.undone;
  }
  close(back[0]);
  for (pid_t k : kids) {
    ASSERT_EQ(waitpid(k, &status, 0), k);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "opener status " << status << ", error " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  }
  EXPECT_EQ(undone, 1) << "one opener undoes the update";
}

}  // namespace
