// Relative reads served from the file's mapping: a file that grows past
// what the mapping last knew (through this process and through another),
// another process's changes seen by a reader that mapped the file before
// them, reads past the end, a file cut short by another program under the
// reader (no signal, the statuses a positioned read gives), and the last
// close giving the mapping back. Every wait on a child is bounded.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "keldra/keldra.h"
#include "kelmo/statusw.h"
#include "platform/linked/keldra/internal/testchild.h"
#include "support/stdlib/internal/tempdir.h"

namespace {

int ferr() { return *Astdlib_f_errno(); }
long recno() { return *Astdlib_r_recno(); }

constexpr int kMax = 200;
constexpr long kSlot = 5 + kMax;

using keldra::testing::wait_bounded;

// Runs body in a child of fork; its result (0 for success) is the exit code.
template <class Body>
int in_child(Body body) {
  pid_t pid = fork();
  if (pid == 0) _exit(body());
  return pid > 0 ? wait_bounded(pid, 20) : 201;
}

// Whether relative files are read through a mapping: 64-bit processes
// only (a 32-bit one has no room to reserve for them).
constexpr bool kMapsRelative = sizeof(void *) == 8;

// Whether the process maps a file of this name.
bool mapped(const std::string &path) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.size() >= path.size() && line.compare(line.size() - path.size(), path.size(), path) == 0) return true;
  return false;
}

class RelativeMapped : public ::testing::Test {
 protected:
  void SetUp() override {
    path = dir / "mapped.rel";
    ASSERT_EQ(Ar_make(path.c_str(), "200,1", nullptr), 1);
  }
  void *open(int mode) { return Ar_open(path.c_str(), mode, kMax, 1, nullptr); }
  static std::string text_of(long n, const char *who) { return std::string(who) + std::to_string(n); }
  static bool put(void *h, long n, const char *who) {
    std::string r = text_of(n, who);
    return Ar_write(h, r.data(), static_cast<int>(r.size()), n) == 1;
  }
  // The record's text, "" when the read failed (ferr() says why).
  static std::string get(void *h, long n) {
    char rec[kMax + 1] = {};
    const int r = Ar_read(h, rec, n);
    return r > 0 ? std::string(rec, static_cast<size_t>(r - 1)) : "";
  }
  static std::string next(void *h) {
    char rec[kMax + 1] = {};
    const int r = Ar_next(h, rec);
    return r > 0 ? std::string(rec, static_cast<size_t>(r - 1)) : "";
  }
  static std::string previous(void *h) {
    char rec[kMax + 1] = {};
    const int r = Ar_previous(h, rec);
    return r > 0 ? std::string(rec, static_cast<size_t>(r - 1)) : "";
  }
  // Writes numbers from..to in a child of fork, through a handle of its own.
  int grow_in_child(long from, long to, const char *who) {
    return in_child([&] {
      void *h = Ar_open(path.c_str(), 2, kMax, 1, nullptr);
      if (!h) return 2;
      for (long n = from; n <= to; ++n)
        if (!put(h, n, who)) return 3;
      return Ar_close(h) == 1 ? 0 : 4;
    });
  }
  kelmo::testing::TempDir dir;
  std::string path;
};

// The reader maps the file at its first read; the file then grows by many
// pages, through another handle of this process or another process, and
// every way of reading (by number, NEXT, PREVIOUS after a START beyond the
// end, the record count) finds the new records.
TEST_F(RelativeMapped, ReadsFollowTheFileAsItGrowsPastTheMapping) {
  for (bool other_process : {false, true}) {
    SCOPED_TRACE(other_process ? "another process" : "this process");
    ASSERT_EQ(Ar_make(path.c_str(), "200,1", nullptr), 1);
    void *w = open(2);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(put(w, 1, "a"));
    void *r = open(0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(get(r, 1), "a1");
    EXPECT_EQ(get(r, 2), "");
    EXPECT_EQ(ferr(), 8);
    if (other_process) {
      ASSERT_EQ(Ar_close(w), 1);
      w = nullptr;
      ASSERT_EQ(grow_in_child(2, 300, "b"), 0);
    } else {
      for (long n = 2; n <= 300; ++n) ASSERT_TRUE(put(w, n, "b"));
    }
    EXPECT_EQ(get(r, 300), "b300");
    EXPECT_EQ(get(r, 150), "b150");
    EXPECT_EQ(get(r, 301), "");
    EXPECT_EQ(ferr(), 8);
    ASSERT_EQ(Ar_start(r, 295, 1), 1);
    for (long n = 295; n <= 300; ++n) EXPECT_EQ(next(r), text_of(n, "b"));
    EXPECT_EQ(next(r), "");
    EXPECT_EQ(ferr(), 8);
    ASSERT_EQ(Ar_start(r, 100000, 4), 1);
    EXPECT_EQ(recno(), 300);
    EXPECT_EQ(previous(r), "b300");
    char count[64] = {};
    ASSERT_EQ(Ar_info(r, -4, count, sizeof count), 1);
    EXPECT_STREQ(count, "300");
    if (w) {
      ASSERT_EQ(Ar_close(w), 1);
    }
    ASSERT_EQ(Ar_close(r), 1);
  }
}

// A reader whose mapping was made before another process's rewrite, delete
// and writes (one inside the part it knew, one pages beyond) sees each of
// them, whether it reads by number or walks.
TEST_F(RelativeMapped, AnotherProcesssChangesShowToAnOlderMapping) {
  void *w = open(2);
  ASSERT_NE(w, nullptr);
  for (long n = 1; n <= 3; ++n) ASSERT_TRUE(put(w, n, "old"));
  ASSERT_EQ(Ar_close(w), 1);
  void *r = open(0);
  ASSERT_NE(r, nullptr);
  for (long n = 1; n <= 3; ++n) EXPECT_EQ(get(r, n), text_of(n, "old"));
  ASSERT_EQ(in_child([&] {
              void *h = Ar_open(path.c_str(), 2, kMax, 1, nullptr);
              if (!h) return 2;
              std::string two = "new2";
              *Astdlib_f_no_lock() = 1;
              bool ok = Ar_rewrite(h, two.data(), static_cast<int>(two.size()), 2) == 1 && Ar_delete(h, 3) == 1 &&
                        put(h, 4, "new") && put(h, 500, "new");
              *Astdlib_f_no_lock() = 0;
              return ok && Ar_close(h) == 1 ? 0 : 3;
            }),
            0);
  EXPECT_EQ(get(r, 2), "new2");
  EXPECT_EQ(get(r, 3), "");
  EXPECT_EQ(ferr(), 8);
  EXPECT_EQ(get(r, 4), "new4");
  EXPECT_EQ(get(r, 500), "new500");
  ASSERT_EQ(Ar_start(r, 0, 1), 1);
  for (const char *want : {"old1", "new2", "new4", "new500"}) EXPECT_EQ(next(r), want);
  EXPECT_EQ(next(r), "");
  EXPECT_EQ(ferr(), 8);
  ASSERT_EQ(Ar_close(r), 1);
}

// Reads past the end give 8, as before. Another program then cuts the file
// short under a reader and a writer of this process (the writer holds the
// file alone, so it believes it knows the file's end): reads of slots that
// went are 8, never a signal, the slots left read as they were, and the
// file grows again.
TEST_F(RelativeMapped, ReadsPastTheEndAndAFileCutShortAreNotFound) {
  void *w = open(2);
  ASSERT_NE(w, nullptr);
  for (long n = 1; n <= 400; ++n) ASSERT_TRUE(put(w, n, "r"));
  void *r = open(0);
  ASSERT_NE(r, nullptr);
  for (void *h : {r, w}) {
    EXPECT_EQ(get(h, 400), "r400");
    for (long n : {401L, 402L, 5000L, 1L << 30}) {
      EXPECT_EQ(get(h, n), "") << n;
      EXPECT_EQ(ferr(), 8) << n;
    }
  }
  ASSERT_EQ(truncate(path.c_str(), 512 + 11 * kSlot), 0);  // slots 0 to 10
  for (void *h : {r, w}) {
    for (long n : {300L, 400L, 11L}) {
      EXPECT_EQ(get(h, n), "") << n;
      EXPECT_EQ(ferr(), 8) << n;
    }
    EXPECT_EQ(get(h, 5), "r5");
    ASSERT_EQ(Ar_start(h, 399, 4), 1);  // back from an end known to be further
    EXPECT_EQ(recno(), 10);
    EXPECT_EQ(previous(h), "r10");
    ASSERT_EQ(Ar_start(h, 9, 1), 1);
    EXPECT_EQ(next(h), "r9");
    EXPECT_EQ(next(h), "r10");
    EXPECT_EQ(next(h), "");
    EXPECT_EQ(ferr(), 8);
  }
  ASSERT_TRUE(put(w, 300, "again"));
  EXPECT_EQ(get(r, 300), "again300");
  EXPECT_EQ(get(w, 300), "again300");
  std::string dup = "dup";
  EXPECT_EQ(Ar_write(w, dup.data(), 3, 300), 0);  // the duplicate test reads the new slot
  EXPECT_EQ(ferr(), 7);
  ASSERT_EQ(Ar_close(r), 1);
  ASSERT_EQ(Ar_close(w), 1);
}

// The mapping lives while a handle of the file is open in the process: the
// last close gives it back, and only then may another process's OPEN
// OUTPUT empty the file; the next open reads the file as it is now.
TEST_F(RelativeMapped, TheLastCloseGivesTheMappingBack) {
  void *w = open(2);
  ASSERT_NE(w, nullptr);
  for (long n = 1; n <= 100; ++n) ASSERT_TRUE(put(w, n, "first"));
  void *r = open(0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(get(r, 100), "first100");
  EXPECT_EQ(mapped(path), kMapsRelative);
  ASSERT_EQ(Ar_close(w), 1);
  EXPECT_EQ(mapped(path), kMapsRelative);  // r still reads through it
  auto output_elsewhere = [&] {
    return in_child([&] {
      void *h = Ar_open(path.c_str(), 1, kMax, 1, nullptr);
      if (!h) return ferr() == 11 ? 11 : 2;
      bool ok = put(h, 1, "second");
      return ok && Ar_close(h) == 1 ? 0 : 3;
    });
  };
  EXPECT_EQ(output_elsewhere(), 11);
  EXPECT_EQ(get(r, 100), "first100");
  ASSERT_EQ(Ar_close(r), 1);
  EXPECT_FALSE(mapped(path));
  EXPECT_EQ(output_elsewhere(), 0);
  r = open(0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(get(r, 1), "second1");
  EXPECT_EQ(get(r, 100), "");
  EXPECT_EQ(ferr(), 8);
  ASSERT_EQ(Ar_close(r), 1);
  EXPECT_FALSE(mapped(path));
}

long size_of(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

// Records 1..n at 205 bytes a slot fill more than the step by which a
// holder makes the file longer ahead of its writes.
constexpr long kPastAStep = 6000;
constexpr long end_of(long last) { return 512 + (last + 1) * kSlot; }

// The records 1..last as who wrote them, and the record count.
void expect_records(void *h, long last, const std::string &who, long count) {
  for (long n = 1; n <= last; ++n) {
    char rec[kMax + 1] = {};
    const int r = Ar_read(h, rec, n);
    ASSERT_EQ(r > 0 ? std::string(rec, static_cast<size_t>(r - 1)) : "", who + std::to_string(n)) << ferr();
  }
  char info[32] = {};
  ASSERT_EQ(Ar_info(h, -4, info, sizeof info), 1);
  EXPECT_EQ(std::string(info), std::to_string(count));
}

// A holder writes through a writable mapping of the file, made longer
// ahead of the writes: what lies beyond its last record reads as the end
// (NEXT, WRITE -1), and however it lets the file go (its last close, or a
// hand-over to an opener arriving from another process) the file then ends
// where that record does.
TEST_F(RelativeMapped, AHolderLeavesTheFileAsLongAsItsRecords) {
  enum class LetGo { kClose, kHandOver };
  struct Case {
    const char *name;
    LetGo how;
  };
  const Case kCases[] = {{"last close", LetGo::kClose}, {"hand-over", LetGo::kHandOver}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string file = dir / (std::string(c.name[0] == 'l' ? "close" : "handover") + ".rel");
    ASSERT_EQ(Ar_make(file.c_str(), "200,1", nullptr), 1);
    void *w = Ar_open(file.c_str(), 2, kMax, 1, nullptr);
    ASSERT_NE(w, nullptr) << ferr();
    for (long n = 1; n <= kPastAStep; ++n) ASSERT_TRUE(put(w, n, "w")) << n << " " << ferr();
    if (kMapsRelative) { EXPECT_GT(size_of(file), end_of(kPastAStep)); }  // made longer ahead
    ASSERT_EQ(Ar_start(w, kPastAStep, 1), 1);
    EXPECT_EQ(next(w), text_of(kPastAStep, "w"));
    EXPECT_EQ(next(w), "");
    EXPECT_EQ(ferr(), 8);
    std::string more = "w" + std::to_string(kPastAStep + 1);
    ASSERT_EQ(Ar_write(w, more.data(), static_cast<int>(more.size()), -1), 1);
    EXPECT_EQ(recno(), kPastAStep + 1);
    const long last = kPastAStep + 1;
    if (c.how == LetGo::kClose) {
      ASSERT_EQ(Ar_close(w), 1);
      EXPECT_EQ(size_of(file), end_of(last));
      void *r = Ar_open(file.c_str(), 0, kMax, 1, nullptr);
      ASSERT_NE(r, nullptr);
      expect_records(r, last, "w", last);
      ASSERT_EQ(Ar_close(r), 1);
      continue;
    }
    // The newcomer's open waits for the hand-over, then finds the end.
    EXPECT_EQ(in_child([&] {
                void *h = Ar_open(file.c_str(), 2, kMax, 1, nullptr);
                if (!h) return 2;
                if (size_of(file) != end_of(last)) return 3;
                std::string r = "child";
                if (Ar_write(h, r.data(), static_cast<int>(r.size()), -1) != 1) return 4;
                if (recno() != last + 1) return 5;
                return Ar_close(h) == 1 ? 0 : 6;
              }),
              0);
    EXPECT_EQ(get(w, last + 1), "child");
    expect_records(w, last, "w", last + 1);
    ASSERT_EQ(Ar_close(w), 1);
    EXPECT_EQ(size_of(file), end_of(last + 1));
  }
}

// A holder killed while the file is longer than its records: every record
// it wrote is there, and the empty slots after them change nothing that
// goes by the records (WRITE -1, NEXT, the record count).
TEST_F(RelativeMapped, AHolderKilledWithTheFileMadeLongerLosesNothing) {
  int up[2];
  ASSERT_EQ(pipe(up), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    alarm(60);
    close(up[0]);
    void *h = open(2);
    if (!h) _exit(2);
    for (long n = 1; n <= kPastAStep; ++n)
      if (!put(h, n, "k")) _exit(3);
    if (write(up[1], "x", 1) != 1) _exit(4);
    pause();
    _exit(5);
  }
  close(up[1]);
  char c = 0;
  ASSERT_EQ(read(up[0], &c, 1), 1);
  close(up[0]);
  kill(pid, SIGKILL);
  EXPECT_EQ(wait_bounded(pid, 30), 128 + SIGKILL);
  if (kMapsRelative) { EXPECT_GT(size_of(path), end_of(kPastAStep)); }
  void *h = open(2);
  ASSERT_NE(h, nullptr) << ferr();
  expect_records(h, kPastAStep, "k", kPastAStep);
  ASSERT_EQ(Ar_start(h, kPastAStep, 1), 1);
  EXPECT_EQ(next(h), text_of(kPastAStep, "k"));
  EXPECT_EQ(next(h), "");
  EXPECT_EQ(ferr(), 8);
  std::string r = "after";
  ASSERT_EQ(Ar_write(h, r.data(), static_cast<int>(r.size()), -1), 1);
  EXPECT_EQ(recno(), kPastAStep + 1);
  ASSERT_EQ(Ar_close(h), 1);
}

// Another program cuts the file short under a holder that writes through
// the mapping: its writes still land (no signal reaches the program), and
// the file holds what the cut left and what came after.
TEST_F(RelativeMapped, AHoldersWritesLandInAFileCutShortUnderIt) {
  void *w = open(2);
  ASSERT_NE(w, nullptr);
  for (long n = 1; n <= 20; ++n) ASSERT_TRUE(put(w, n, "w"));
  ASSERT_EQ(truncate(path.c_str(), 512 + 6 * kSlot), 0);  // slots 0 to 5
  for (long n : {30L, 31L, 8L}) ASSERT_TRUE(put(w, n, "after")) << n << " " << ferr();
  for (long n : {8L, 30L, 31L}) EXPECT_EQ(get(w, n), text_of(n, "after"));
  EXPECT_EQ(get(w, 5), "w5");
  EXPECT_EQ(get(w, 10), "");
  EXPECT_EQ(ferr(), 8);
  ASSERT_EQ(Ar_close(w), 1);
  EXPECT_EQ(size_of(path), end_of(31));
}

}  // namespace

