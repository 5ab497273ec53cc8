// The read paths: records and index blocks read from the file's pages
// without the cache, a cursor that reads on along its leaf. What another
// handle or process changed must show at once; a file cut short must fail
// cleanly.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "kelmo/config.h"
#include "platform/linked/keldra/internal/testfile.h"

namespace {

using keldra::testing::ferr;
using keldra::testing::key0;
using keldra::testing::make_file;
using keldra::testing::rec;
using keldra::testing::Rec;

std::string key_of(int n) {
  char k[9];
  std::snprintf(k, sizeof k, "K%07d", n);
  return k;
}

class ReadPath : public ::testing::Test {
 protected:
  // Records K0000000, K0000002, ... (even numbers), body "v<n>"; enough for
  // several leaves and a tree of more than one level.
  void fill(const char *storage = "0,0,0,0,0", int count = 3000) {
    path = dir / "read.dat";
    ASSERT_TRUE(make_file(path, storage)) << ferr();
    void *h = k5_open(path.c_str(), 0x202, "0,0,0");
    ASSERT_NE(h, nullptr) << ferr();
    for (int i = 0; i < count; ++i) {
      Rec r = body_rec(2 * ((i * 7919) % count), "v");  // not in key order
      ASSERT_EQ(k5_write(h, r.b, 40), 1) << ferr();
    }
    ASSERT_EQ(k5_close(h), 1);
    records = count;
  }
  static Rec body_rec(int n, const char *tag) {
    std::string body = std::string(tag) + std::to_string(n);
    return rec(key_of(n).c_str(), "", key_of(n).c_str() + 2, body.c_str());
  }
  static std::string body_of(const char *b) { return std::string(b + 20, 10); }
  static std::string want_body(int n, const char *tag) { return std::string(body_rec(n, tag).b + 20, 10); }
  // Primary keys read from a start at the lowest key to the end.
  static std::vector<std::string> walk(void *h, bool forward) {
    std::vector<std::string> out;
    Rec low = rec(forward ? "" : "\xff\xff\xff\xff\xff\xff\xff\xff", "", "");
    if (!forward) std::memset(low.b, 0xff, 8);
    if (k5_start(h, low.b, 0, 0, forward ? 1 : 4) != 1) return out;
    char buf[41] = {};
    while ((forward ? k5_next(h, buf) : k5_previous(h, buf)) > 0) out.push_back(key0(buf));
    return out;
  }
  static int wait_for(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
  }
  kelmo::testing::TempDir dir;
  std::string path;
  int records = 0;
};

TEST_F(ReadPath, ReadsInKeyOrderBothWaysOverEveryStorage) {
  // Plain, compressed, scrambled, both: the same records in the same order.
  for (const char *storage : {"0,0,0,0,0", "0,0,0,1,0", "0,0,0,0,1", "0,0,0,1,1"}) {
    SCOPED_TRACE(storage);
    fill(storage);
    void *h = k5_open(path.c_str(), 0x200, "0,0,0");
    ASSERT_NE(h, nullptr) << ferr();
    std::vector<std::string> fwd = walk(h, true);
    ASSERT_EQ(fwd.size(), static_cast<size_t>(records));
    for (int i = 0; i < records; ++i) ASSERT_EQ(fwd[static_cast<size_t>(i)], key_of(2 * i));
    std::vector<std::string> back = walk(h, false);
    ASSERT_EQ(back.size(), static_cast<size_t>(records));
    for (int i = 0; i < records; ++i) ASSERT_EQ(back[static_cast<size_t>(i)], key_of(2 * (records - 1 - i)));
    Rec r = rec(key_of(1234).c_str(), "", "");
    ASSERT_EQ(k5_read(h, r.b, 0), 40) << ferr();
    EXPECT_EQ(body_of(r.b), want_body(1234, "v"));
    EXPECT_EQ(k5_close(h), 1);
    ASSERT_EQ(k5_remove(path.c_str()), 1);
  }
}

TEST_F(ReadPath, ANextSeesWhatAnotherHandleChangedInItsLeaf) {
  fill();
  void *reader = k5_open(path.c_str(), 0, "0,0,0");
  void *writer = k5_open(path.c_str(), 2, "0,0,0");
  ASSERT_NE(reader, nullptr);
  ASSERT_NE(writer, nullptr);
  Rec at = rec(key_of(100).c_str(), "", "");
  ASSERT_EQ(k5_read(reader, at.b, 0), 40);
  char buf[41] = {};
  ASSERT_EQ(k5_next(reader, buf), 40);
  EXPECT_EQ(key0(buf), key_of(102));
  // Between 102 and 104 a new record, 104 deleted, 106 rewritten.
  Rec added = body_rec(103, "new");
  ASSERT_EQ(k5_write(writer, added.b, 40), 1) << ferr();
  Rec gone = rec(key_of(104).c_str(), "", "");
  ASSERT_EQ(k5_read(writer, gone.b, 0), 40);
  ASSERT_EQ(k5_delete(writer, gone.b), 1) << ferr();
  Rec changed = body_rec(106, "w");
  ASSERT_EQ(k5_rewrite(writer, changed.b, 40), 1) << ferr();
  ASSERT_EQ(k5_unlock(writer), 1);
  ASSERT_EQ(k5_next(reader, buf), 40);
  EXPECT_EQ(key0(buf), key_of(103));
  EXPECT_EQ(body_of(buf), want_body(103, "new"));
  ASSERT_EQ(k5_next(reader, buf), 40);
  EXPECT_EQ(key0(buf), key_of(106));
  EXPECT_EQ(body_of(buf), want_body(106, "w"));
  ASSERT_EQ(k5_previous(reader, buf), 40);
  EXPECT_EQ(key0(buf), key_of(103));
  EXPECT_EQ(k5_close(writer), 1);
  EXPECT_EQ(k5_close(reader), 1);
}

TEST_F(ReadPath, AReaderSeesWhatAnotherProcessWroteAfterItsFirstRead) {
  fill();
  void *h = k5_open(path.c_str(), 0, "0,0,0");
  ASSERT_NE(h, nullptr);
  // Read first, so that this process has the file's pages mapped.
  std::vector<std::string> before = walk(h, true);
  ASSERT_EQ(before.size(), static_cast<size_t>(records));
  pid_t pid = fork();
  if (pid == 0) {
    void *w = k5_open(path.c_str(), 2, "0,0,0");
    int bad = w ? 0 : 1;
    // Appended records (the data and index files grow) and a rewrite in
    // place.
    for (int n = 1; n < 2000 && !bad; n += 2) {
      Rec r = body_rec(n, "odd");
      if (k5_write(w, r.b, 40) != 1) bad = 2;
    }
    Rec r = body_rec(10, "re");
    if (!bad && (k5_read(w, r.b, 0) != 40 || (r = body_rec(10, "re"), k5_rewrite(w, r.b, 40)) != 1)) bad = 3;
    if (w && k5_close(w) != 1) bad = 4;
    _exit(bad);
  }
  ASSERT_EQ(wait_for(pid), 0);
  std::vector<std::string> after = walk(h, true);
  ASSERT_EQ(after.size(), static_cast<size_t>(records + 1000));
  for (int n = 0; n < 2000; ++n) ASSERT_EQ(after[static_cast<size_t>(n)], key_of(n));
  for (int n : {1, 999, 1999, 10}) {
    SCOPED_TRACE(n);
    Rec r = rec(key_of(n).c_str(), "", "");
    ASSERT_EQ(k5_read(h, r.b, 0), 40) << ferr();
    EXPECT_EQ(body_of(r.b), want_body(n, n == 10 ? "re" : "odd"));
  }
  EXPECT_EQ(k5_close(h), 1);
}

TEST_F(ReadPath, RecordsHeldBackByAnExclusiveOpenReadAsWritten) {
  // Mass update keeps its pages until close: reads in the same open must
  // take them from the cache, not from the disk.
  fill();
  void *h = k5_open(path.c_str(), 0x602, "0,0,0");
  ASSERT_NE(h, nullptr) << ferr();
  Rec first = rec(key_of(0).c_str(), "", "");
  ASSERT_EQ(k5_read(h, first.b, 0), 40);  // the file is mapped from here
  for (int n = 1; n < 400; n += 2) {
    Rec r = body_rec(n, "mass");
    ASSERT_EQ(k5_write(h, r.b, 40), 1) << ferr();
  }
  Rec r = body_rec(20, "in");
  ASSERT_EQ(k5_rewrite(h, r.b, 40), 1) << ferr();
  std::vector<std::string> keys = walk(h, true);
  ASSERT_EQ(keys.size(), static_cast<size_t>(records + 200));
  for (int n : {1, 199, 399, 20}) {
    SCOPED_TRACE(n);
    Rec g = rec(key_of(n).c_str(), "", "");
    ASSERT_EQ(k5_read(h, g.b, 0), 40) << ferr();
    EXPECT_EQ(body_of(g.b), want_body(n, n == 20 ? "in" : "mass"));
  }
  EXPECT_EQ(k5_close(h), 1);
}

TEST_F(ReadPath, ARecordWhosePageEnteredTheCacheAfterAReadShowsTheChange) {
  // A read that found its page outside the cache (while the cache holds
  // other data pages) lets the next read of that page skip the question;
  // a page that enters the cache later must be asked for again, or the
  // next read would take the disk's older bytes.
  fill();
  void *h = k5_open(path.c_str(), 0x602, "0,0,0");  // mass update: pages stay until close
  ASSERT_NE(h, nullptr) << ferr();
  Rec odd = body_rec(1, "mass");
  ASSERT_EQ(k5_write(h, odd.b, 40), 1) << ferr();  // a data page in the cache
  struct Step {
    int rewrite;  // the record rewritten (-1: none) before the reads
    int read[2];
  };
  const Step kSteps[] = {{-1, {20, 22}}, {22, {20, 22}}, {24, {24, 26}}, {26, {26, 24}}};
  std::vector<int> changed;
  for (const Step &s : kSteps) {
    SCOPED_TRACE(s.rewrite);
    if (s.rewrite >= 0) {
      Rec r = body_rec(s.rewrite, "in");
      ASSERT_EQ(k5_rewrite(h, r.b, 40), 1) << ferr();
      changed.push_back(s.rewrite);
    }
    for (int n : s.read) {
      Rec g = rec(key_of(n).c_str(), "", "");
      ASSERT_EQ(k5_read(h, g.b, 0), 40) << ferr();
      const bool in = std::find(changed.begin(), changed.end(), n) != changed.end();
      EXPECT_EQ(body_of(g.b), want_body(n, in ? "in" : "v")) << n;
    }
  }
  EXPECT_EQ(k5_close(h), 1);
}

TEST_F(ReadPath, AWalkThroughCachedPagesFarApartReadsEachAsChanged) {
  // Data pages in the cache far apart in the file (an append at its end,
  // records rewritten in place), and a walk in key order that reads from
  // the mapping every record on a page between them the cache does not
  // hold: a record on a held page must come from the cache, the lowest and
  // the highest held page included.
  struct Case {
    const char *what;
    std::vector<int> rewrite;  // records rewritten in place ("in")
  };
  const Case kCases[] = {
      {"the first record's page", {0}},
      {"a page in the middle", {3000}},
      {"the first and the last record", {0, 5998}},
      {"three pages apart", {600, 3000, 5400}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    fill();
    void *h = k5_open(path.c_str(), 0x602, "0,0,0");  // mass update: pages stay until close
    ASSERT_NE(h, nullptr) << ferr();
    Rec odd = body_rec(1, "mass");  // goes to the end of the data
    ASSERT_EQ(k5_write(h, odd.b, 40), 1) << ferr();
    for (int n : c.rewrite) {
      Rec r = body_rec(n, "in");
      ASSERT_EQ(k5_rewrite(h, r.b, 40), 1) << ferr();
    }
    auto tag_of = [&](int n) {
      if (n == 1) return "mass";
      return std::find(c.rewrite.begin(), c.rewrite.end(), n) != c.rewrite.end() ? "in" : "v";
    };
    for (bool forward : {true, false}) {
      SCOPED_TRACE(forward ? "forward" : "backward");
      Rec from = rec("", "", "");
      if (!forward) std::memset(from.b, 0xff, 8);
      ASSERT_EQ(k5_start(h, from.b, 0, 0, forward ? 1 : 4), 1) << ferr();
      char buf[41] = {};
      int seen = 0;
      while ((forward ? k5_next(h, buf) : k5_previous(h, buf)) == 40) {
        const int n = std::atoi(buf + 1);
        ASSERT_EQ(body_of(buf), want_body(n, tag_of(n))) << n;
        ++seen;
      }
      EXPECT_EQ(seen, records + 1);
    }
    EXPECT_EQ(k5_close(h), 1);
    ASSERT_EQ(k5_remove(path.c_str()), 1);
  }
}

TEST_F(ReadPath, AWalkSeesEveryChangeItsOwnOpenMakesAlongTheWay) {
  // A walk in key order, both ways, through an open that rewrites, deletes
  // and adds records near the one it stands on between its steps: each
  // step gives the record a model of the file gives, with its latest body.
  struct Case {
    const char *what;
    int mode;
  };
  const Case kCases[] = {{"exclusive I-O", 0x202}, {"mass update", 0x602}, {"shared I-O", 2}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    fill();
    std::map<int, std::string> model;  // record number -> body tag
    for (int i = 0; i < records; ++i) model[2 * i] = "v";
    void *h = k5_open(path.c_str(), c.mode, "0,0,0");
    ASSERT_NE(h, nullptr) << ferr();
    int at = -1;  // the record the walk stands on (-1: before the first)
    bool forward = true;
    unsigned seed = 12345;
    char buf[41] = {};
    for (int step = 0; step < 4000; ++step) {
      seed = seed * 1103515245u + 12345u;
      const unsigned pick = (seed >> 16) % 32;
      const int near = at + static_cast<int>((seed >> 8) % 17) - 8;
      if (at >= 0 && pick < 6 && near > 0 && near != at) {
        auto it = model.find(near);
        if (pick < 2 && it != model.end()) {
          Rec r = body_rec(near, "r");
          ASSERT_EQ(k5_rewrite(h, r.b, 40), 1) << ferr();
          it->second = "r";
        } else if (pick < 4 && it != model.end()) {
          Rec r = rec(key_of(near).c_str(), "", "");
          ASSERT_EQ(k5_delete(h, r.b), 1) << ferr();
          model.erase(it);
        } else if (it == model.end()) {
          Rec r = body_rec(near, "a");
          ASSERT_EQ(k5_write(h, r.b, 40), 1) << ferr();
          model[near] = "a";
        }
        if (c.mode == 2) { ASSERT_EQ(k5_unlock(h), 1); }
        continue;
      }
      if (at >= 0 && pick == 31) forward = !forward;
      if (at < 0) {  // (re)start at either end
        Rec from = rec("", "", "");
        if (!forward) std::memset(from.b, 0xff, 8);
        ASSERT_EQ(k5_start(h, from.b, 0, 0, forward ? 1 : 4), 1) << ferr();
      }
      auto want = forward ? model.upper_bound(at < 0 ? -1 : at) : model.lower_bound(at < 0 ? 1 << 30 : at);
      const bool none = forward ? want == model.end() : want == model.begin();
      if (!forward && !none) --want;
      const int got = forward ? k5_next(h, buf) : k5_previous(h, buf);
      if (none) {
        ASSERT_EQ(got, 0) << "step " << step;
        at = -1;
        continue;
      }
      ASSERT_EQ(got, 40) << "step " << step << " " << ferr();
      ASSERT_EQ(key0(buf), key_of(want->first)) << "step " << step;
      ASSERT_EQ(body_of(buf), want_body(want->first, want->second.c_str())) << "step " << step;
      at = want->first;
      if (c.mode == 2) { ASSERT_EQ(k5_unlock(h), 1); }
    }
    EXPECT_EQ(k5_close(h), 1);
    ASSERT_EQ(k5_remove(path.c_str()), 1);
  }
}

TEST_F(ReadPath, AClosedHandleIsRefusedEvenRightAfterItsLastCall) {
  fill();
  void *a = k5_open(path.c_str(), 0, "0,0,0");
  void *b = k5_open(path.c_str(), 0, "0,0,0");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  char buf[41] = {};
  ASSERT_EQ(k5_next(a, buf), 40);  // a is the handle found last
  ASSERT_EQ(k5_close(a), 1);
  EXPECT_EQ(k5_next(a, buf), 0);
  EXPECT_NE(ferr(), 0);
  EXPECT_EQ(k5_close(a), 0);
  // A new handle (it may take a's place in memory) has its own position.
  void *c = k5_open(path.c_str(), 0, "0,0,0");
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(k5_next(b, buf), 40);
  EXPECT_EQ(key0(buf), key_of(0));
  ASSERT_EQ(k5_next(c, buf), 40);
  EXPECT_EQ(key0(buf), key_of(0));
  ASSERT_EQ(k5_next(b, buf), 40);
  EXPECT_EQ(key0(buf), key_of(2));
  EXPECT_EQ(k5_close(c), 1);
  EXPECT_EQ(k5_close(b), 1);
}

TEST_F(ReadPath, AFileCutShortFailsWithSixAndLeavesTheRecordAlone) {
  fill();
  // One exclusive load lays its records out in key order: the highest key
  // sits at the end of the data file.
  int last = 2 * (records - 1);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  struct Case {
    const char *what;
    off_t cut;  // bytes taken off the end (growing from case to case)
    bool next;  // reached by NEXT rather than by key
  };
  const Case kCases[] = {
      {"body cut, by key", 5, false},
      {"body cut, in key order", 5, true},
      {"header cut, by key", 40 + 8, false},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(truncate(path.c_str(), st.st_size - c.cut), 0);
    void *h = k5_open(path.c_str(), 0x200, "0,0,0");
    ASSERT_NE(h, nullptr) << ferr();
    Rec r = rec(key_of(last).c_str(), "", "");
    if (c.next) {
      Rec before = rec(key_of(last - 2).c_str(), "", "");
      ASSERT_EQ(k5_read(h, before.b, 0), 40);
      std::memcpy(r.b, "untouched", 9);
      EXPECT_EQ(k5_next(h, r.b), 0);
    } else {
      EXPECT_EQ(k5_read(h, r.b, 0), 0);
    }
    EXPECT_EQ(ferr(), 6);
    if (c.next) EXPECT_EQ(std::string(r.b, 9), "untouched");
    else EXPECT_EQ(key0(r.b), key_of(last));
    EXPECT_EQ(k5_close(h), 1);
  }
}

// Another program cuts the data or the index to half its size while a
// process reads in key order through its mappings: the reader gets 6 (or
// the broken notice), no signal, and its later calls fail cleanly too.
TEST_F(ReadPath, AFileCutToHalfUnderAReaderFailsWithSixAndNoSignal) {
  struct Case {
    const char *what;
    bool index;  // the index segment is cut, else the data
    int mode;    // the reader's open
  };
  const Case kCases[] = {
      {"data, shared reader", false, 0},
      {"data, exclusive reader", false, 0x200},
      {"index, shared reader", true, 0},
      {"index, exclusive reader", true, 0x200},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    fill("0,0,0,0,0", 6000);
    const std::string cut = c.index ? path + ".i0" : path;
    int to_parent[2], to_child[2];
    ASSERT_EQ(pipe(to_parent), 0);
    ASSERT_EQ(pipe(to_child), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      void *h = k5_open(path.c_str(), c.mode, "0,0,0");
      if (!h) _exit(2);
      Rec low = rec("", "", "");
      if (k5_start(h, low.b, 0, 0, 1) != 1) _exit(3);
      char buf[41] = {};
      for (int i = 0; i < records / 4; ++i)
        if (k5_next(h, buf) != 40) _exit(4);
      char b = 0;
      if (write(to_parent[1], "r", 1) != 1 || read(to_child[0], &b, 1) != 1) _exit(5);
      int n = 0;
      while (k5_next(h, buf) == 40) ++n;
      const int e = ferr();
      if (e != 6 && e != 100) _exit(6);
      // Later calls fail cleanly as well: by key, and a new walk.
      Rec high = rec(key_of(2 * (records - 1)).c_str(), "", "");
      if (k5_read(h, high.b, 0) != 0 || (ferr() != 6 && ferr() != 100)) _exit(7);
      if (k5_start(h, low.b, 0, 0, 1) == 1) {
        while (k5_next(h, buf) == 40) {
        }
        if (ferr() != 6 && ferr() != 100) _exit(8);
      }
      k5_close(h);
      _exit(0);
    }
    char b = 0;
    ASSERT_EQ(read(to_parent[0], &b, 1), 1);
    struct stat st;
    ASSERT_EQ(stat(cut.c_str(), &st), 0);
    ASSERT_EQ(truncate(cut.c_str(), st.st_size / 2), 0);
    ASSERT_EQ(write(to_child[1], "t", 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_FALSE(WIFSIGNALED(status)) << "signal " << WTERMSIG(status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "reader exit " << WEXITSTATUS(status);
    for (int fd : {to_parent[0], to_parent[1], to_child[0], to_child[1]}) close(fd);
  }
}

}  // namespace
