// Relative files: record numbers, positions and START relations, lengths,
// damaged slots, the open checks, record locks between handles and
// processes, waiting for a lock, and the calls on names.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <functional>
#include <string>

#include "keldra/keldra.h"
#include "kelmo/filelimits.h"
#include "kelmo/statusw.h"
#include "platform/linked/keldra/internal/rsfile.h"
#include "support/stdlib/internal/tempdir.h"

namespace {

// Drives the Ar_ calls through the fixture below, which gives each test a fresh file with records
// of 4 to 20 bytes. A call returns 0 or a null handle when it fails and leaves the reason in a
// status word, so ferr() has to be read before the next call replaces it; recno() reads the record
// number the same way. Successful reads return the record's length plus one. Limits, the no-lock
// word, the time-out and the write hook are shared by the whole process, so a test that changes
// one puts it back before it ends.
int ferr() { return *Astdlib_f_errno(); }
long recno() { return *Astdlib_r_recno(); }

// Holds a directory and one relative file per test. Tests open as many handles on that file as
// they need and close them themselves; the fixture has no teardown that does it.
class Relative : public ::testing::Test {
 protected:
  // The file is made with "20,4", maximum first. ASSERT stops the test here if that fails, because
  // the tests depend on the file.
  void SetUp() override {
    path = dir / "file.rel";
    ASSERT_EQ(Ar_make(path.c_str(), "20,4", nullptr), 1);
  }
  // The sizes repeat those given to Ar_make; other sizes are refused with 13. The mode's low
  // values are 0 for input, 1 for output, which empties the file, and 2 for input and output.
  void *open(int mode) { return Ar_open(path.c_str(), mode, 20, 4, nullptr); }
  // Writes records whose text is their number, at the given numbers.
  void put(void *h, std::initializer_list<long> numbers) {
    for (long n : numbers) {
      std::string r = "rec" + std::to_string(n);
      ASSERT_EQ(Ar_write(h, r.data(), static_cast<int>(r.size()), n), 1) << n;
    }
  }
  // Turns a read's result into text: "rec3" comes back as 5, so 4 bytes are taken. A failed read
  // gives "", which keeps stale bytes in the buffer from passing as a record.
  static std::string text(const char *rec, int result) { return result > 0 ? std::string(rec, result - 1) : ""; }
  kelmo::testing::TempDir dir;
  std::string path;
};

// The relations are 0 equal, 1 at or after, 2 after, 3 before and 4 at or before. Numbers outside
// the file are allowed: {9, 3} finds 5 and {-5, 1} finds 1.
TEST_F(Relative, StartRelationsPositionTheNextRead) {
  void *h = open(2);
  ASSERT_NE(h, nullptr);
  put(h, {1, 3, 5, 4});
  // Leaves an emptied slot between 3 and 5, so that {4, 0} must fail and {4, 4} must step back
  // over it to 3.
  ASSERT_EQ(Ar_delete(h, 4), 1);
  // Records 1, 3 and 5. Relations 0-2 are followed by a NEXT, 3-4 by a
  // PREVIOUS; 0 means the start failed with 8.
  struct Case {
    long number;
    int mode;
    long reads;
  };
  const Case kCases[] = {
      {3, 0, 3}, {4, 0, 0}, {2, 1, 3}, {3, 1, 3}, {6, 1, 0}, {-5, 1, 1}, {3, 2, 5}, {5, 2, 0}, {-1, 2, 1},
      {3, 3, 1}, {1, 3, 0}, {9, 3, 5}, {4, 4, 3}, {3, 4, 3}, {0, 4, 0}, {-2, 4, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::to_string(c.number) + " mode " + std::to_string(c.mode));
    char rec[21];
    if (c.reads == 0) {
      EXPECT_EQ(Ar_start(h, c.number, c.mode), 0);
      EXPECT_EQ(ferr(), 8);
      EXPECT_EQ(Ar_next(h, rec), 0);
      EXPECT_EQ(ferr(), 9);  // a failed start leaves no position
      continue;
    }
    ASSERT_EQ(Ar_start(h, c.number, c.mode), 1);
    // The direction has to match the relation. The record found by the start is itself the first
    // one returned, not its neighbour.
    int r = c.mode >= 3 ? Ar_previous(h, rec) : Ar_next(h, rec);
    EXPECT_EQ(text(rec, r), "rec" + std::to_string(c.reads));
    EXPECT_EQ(recno(), c.reads);
  }
  // Relations end at 4. A number past that is a bad argument, 2, and not a record that was not
  // found, 8.
  EXPECT_EQ(Ar_start(h, 1, 5), 0);
  EXPECT_EQ(ferr(), 2);
  EXPECT_EQ(Ar_close(h), 1);
}

TEST_F(Relative, NextAndPreviousWalkBothWaysAndStopAtTheEnds) {
  void *h = open(2);
  ASSERT_NE(h, nullptr);
  put(h, {2, 7, 4});
  char rec[21];
  // The writes have not moved the read position: had they done so, PREVIOUS after writing 4 would
  // have found 2.
  EXPECT_EQ(Ar_previous(h, rec), 0);  // before the first record
  EXPECT_EQ(ferr(), 8);
  ASSERT_EQ(Ar_start(h, 0, 1), 1);
  EXPECT_EQ(text(rec, Ar_next(h, rec)), "rec2");
  EXPECT_EQ(text(rec, Ar_next(h, rec)), "rec4");
  EXPECT_EQ(text(rec, Ar_previous(h, rec)), "rec2");
  // Running off the front gives 8 once and loses the position, so the same call repeated gives 9.
  // A caller looping on PREVIOUS must stop at the first 8.
  EXPECT_EQ(Ar_previous(h, rec), 0);
  EXPECT_EQ(ferr(), 8);
  EXPECT_EQ(Ar_previous(h, rec), 0);
  EXPECT_EQ(ferr(), 9);
  // A read by number sets a position again. Record 7 is the highest although it was not written
  // last, so the NEXT after it is at the end.
  EXPECT_EQ(Ar_read(h, rec, 7), 5);
  EXPECT_EQ(Ar_next(h, rec), 0);
  EXPECT_EQ(ferr(), 8);
  EXPECT_EQ(Ar_close(h), 1);
}

TEST_F(Relative, RecordZeroIsARealSlotThatMinusOneNeverTakes) {
  void *h = open(1);
  ASSERT_NE(h, nullptr);
  // In an empty file -1 takes slot 1 and passes over slot 0. Slot 0 is filled only by naming it,
  // and the -1 after that goes on from the highest record, giving 2.
  put(h, {-1});
  EXPECT_EQ(recno(), 1);
  put(h, {0, -1});
  EXPECT_EQ(recno(), 2);
  EXPECT_EQ(Ar_close(h), 1);
  h = open(2);
  ASSERT_NE(h, nullptr);
  char rec[21];
  EXPECT_EQ(text(rec, Ar_next(h, rec)), "rec0");  // the first NEXT starts at slot 0
  EXPECT_EQ(recno(), 0);
  EXPECT_EQ(text(rec, Ar_read(h, rec, 0)), "rec0");
  EXPECT_EQ(Ar_close(h), 1);
}

TEST_F(Relative, SparseFilesAreWalkedToTheirNextRecord) {
  void *h = open(2);
  ASSERT_NE(h, nullptr);
  // Slots take 25 bytes, so record 2000000 starts at 512 + 50000000. NEXT has 1999998 empty slots
  // to cross between the two records.
  put(h, {1, 2000000});
  char rec[21];
  ASSERT_EQ(Ar_read(h, rec, 1), 5);
  EXPECT_EQ(text(rec, Ar_next(h, rec)), "rec2000000");
  EXPECT_EQ(Ar_next(h, rec), 0);
  EXPECT_EQ(ferr(), 8);
  // The number for -1 comes from the highest record in the file, not from a count of records: two
  // records exist, yet the new one is 2000001.
  ASSERT_EQ(Ar_write(h, rec, 4, -1), 1);
  EXPECT_EQ(recno(), 2000001);
  EXPECT_EQ(Ar_close(h), 1);
}

TEST_F(Relative, RewriteAndDeleteOfZeroMeanTheRecordLastRead) {
  void *h = open(2);
  ASSERT_NE(h, nullptr);
  put(h, {1, 2, 3});
  char rec[21];
  // Three writes have been done but no read, so there is no last record for 0 to mean. As 0 has
  // this meaning here, these two calls cannot name slot 0 by its number.
  EXPECT_EQ(Ar_rewrite(h, rec, 4, 0), 0);
  EXPECT_EQ(ferr(), 9);
  EXPECT_EQ(Ar_delete(h, 0), 0);
  EXPECT_EQ(ferr(), 9);
  ASSERT_EQ(Ar_read(h, rec, 2), 5);
  EXPECT_EQ(Ar_rewrite(h, const_cast<char *>("changed"), 7, 0), 1);
  EXPECT_EQ(text(rec, Ar_read(h, rec, 2)), "changed");
  // The delete uses up the last-read record. Without that, the second delete would go to slot 2
  // again and report 8 where 9 is expected.
  EXPECT_EQ(Ar_delete(h, 0), 1);
  EXPECT_EQ(Ar_delete(h, 0), 0);  // nothing read since
  EXPECT_EQ(ferr(), 9);
  EXPECT_EQ(Ar_read(h, rec, 2), 0);
  EXPECT_EQ(ferr(), 8);
  EXPECT_EQ(Ar_close(h), 1);
}

TEST_F(Relative, VariableLengthsAreKeptPerRecord) {
  void *h = open(2);
  ASSERT_NE(h, nullptr);
  const int kLengths[] = {4, 11, 20};
  char rec[21];
  std::memset(rec, 'x', 20);
  for (int len : kLengths) ASSERT_EQ(Ar_write(h, rec, len, -1), 1);
  ASSERT_EQ(Ar_write(h, rec, 0, -1), 1);  // 0: the maximum
  // Each result is the stored length plus one: 4 gives 5 and 11 gives 12. The length 0 was stored
  // as 20 and so gives 21.
  const int kResults[] = {5, 12, 21, 21};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Ar_read(h, rec, i + 1), kResults[i]);
  }
  // A rewrite may change the length, here from 11 to 6, since a slot has room for the maximum
  // whatever it holds.
  EXPECT_EQ(Ar_rewrite(h, rec, 6, 2), 1);
  EXPECT_EQ(Ar_read(h, rec, 2), 7);
  EXPECT_EQ(Ar_close(h), 1);
}

TEST_F(Relative, BadWritesAndChangesReportTheirErrors) {
  // Both handles are open at once, which shared modes permit. The input handle serves the cases
  // where the mode itself forbids the change.
  void *in = open(0);
  void *h = open(2);
  ASSERT_NE(h, nullptr);
  ASSERT_NE(in, nullptr);
  put(h, {5});
  char rec[21] = "abcdefghijklmnopqrst";
  struct Case {
    const char *what;
    std::function<int()> call;
    int err;
  };
  // Lengths must lie in 4 to 20, so 3 and 21 both give 12. In the last two cases the buffer's
  // address stands where a handle belongs: a read reports 8 for it and a close 2.
  const Case kCases[] = {
      {"write on a record", [&] { return Ar_write(h, rec, 10, 5); }, 7},
      {"write below -1", [&] { return Ar_write(h, rec, 10, -2); }, 2},
#if LONG_MAX > 0x7FFFFFFFL  // a 32-bit long holds no number past the range
      {"write beyond the range", [&] { return Ar_write(h, rec, 10, 1L << 41); }, 2},
#endif
      {"write too long", [&] { return Ar_write(h, rec, 21, 6); }, 12},
      {"write too short", [&] { return Ar_write(h, rec, 3, 6); }, 12},
      {"write a negative length", [&] { return Ar_write(h, rec, -1, 6); }, 12},
      {"write on input", [&] { return Ar_write(in, rec, 10, 6); }, 4},
      {"rewrite a missing record", [&] { return Ar_rewrite(h, rec, 10, 6); }, 8},
      {"rewrite too long", [&] { return Ar_rewrite(h, rec, 21, 5); }, 12},
      {"rewrite on input", [&] { return Ar_rewrite(in, rec, 10, 5); }, 4},
      {"delete a missing record", [&] { return Ar_delete(h, 6); }, 8},
      {"delete on input", [&] { return Ar_delete(in, 5); }, 4},
      {"read a missing record", [&] { return Ar_read(h, rec, 6); }, 8},
      {"read a negative number", [&] { return Ar_read(h, rec, -3); }, 8},
      {"read on no handle", [&] { return Ar_read(rec, rec, 5); }, 8},
      {"close no handle", [&] { return Ar_close(rec); }, 2},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    // The call runs first and the status is read after it. The captures are references, so the
    // cases share both handles and the one buffer.
    EXPECT_EQ(c.call(), 0);
    EXPECT_EQ(ferr(), c.err);
  }
  // A success clears the error words.
  *Astdlib_f_errno() = 99;
  // The 99 set just above proves that the read itself writes 0, and that the word was not simply 0
  // already.
  EXPECT_EQ(Ar_read(h, rec, 5), 5);
  EXPECT_EQ(ferr(), 0);
  EXPECT_EQ(Ar_close(in), 1);
  EXPECT_EQ(Ar_close(h), 1);
}

// Takes the place of pwrite and fails the way the system does, with -1 and errno set.
ssize_t disk_full(int, const void *, size_t, off_t) {
  errno = ENOSPC;
  return -1;
}
// The other way a write can come up short: no error, no errno, only 0 bytes written. It has to end
// in the same status 10.
ssize_t nothing_written(int, const void *, size_t, off_t) { return 0; }

TEST_F(Relative, AFullDiskIsError10AndLeavesTheSlotEmpty) {
  void *h = open(2);
  ASSERT_NE(h, nullptr);
  char rec[21] = "abcdefghijklmnopqrst";
  for (keldra::RelPwrite fault : {&disk_full, &nothing_written}) {
    keldra::set_rel_pwrite_for_tests(fault);
    EXPECT_EQ(Ar_write(h, rec, 10, 3), 0);
    EXPECT_EQ(ferr(), 10);
    // The hook is not tied to a handle, so it is taken out before the next call. The read then
    // shows that slot 3 holds no half-made record, and the second pass can use the same slot.
    keldra::set_rel_pwrite_for_tests(nullptr);
    EXPECT_EQ(Ar_read(h, rec, 3), 0);
    EXPECT_EQ(ferr(), 8);
  }
  EXPECT_EQ(Ar_close(h), 1);
}

// A slot whose stored length passes the maximum, or whose state byte is
// unknown, is damage: 6, and the caller's area past the maximum untouched.
TEST_F(Relative, DamagedSlotsAreReportedNotCopied) {
  // The records are written and the handle closed before the bytes are changed from outside, so
  // that a later open meets the damage in the file.
  void *h = open(1);
  ASSERT_NE(h, nullptr);
  put(h, {1, 2});
  ASSERT_EQ(Ar_close(h), 1);
  // A slot is one state byte, four length bytes with the highest first, and 20 bytes of data.
  // Record n starts at 512 + 25n, so record 1 is at 537 and its length at 538.
  const off_t slot = 5 + 20;
  // The global qualifier is needed, as the fixture has an open() of its own that hides the system
  // call.
  int fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  const unsigned char big[4] = {0, 0, 0x10, 0};  // 4096
  ASSERT_EQ(pwrite(fd, big, 4, 512 + slot + 1), 4);
  const unsigned char state = 7;
  // Record 2 starts at 562, and its first byte is the state.
  ASSERT_EQ(pwrite(fd, &state, 1, 512 + 2 * slot), 1);
  ASSERT_EQ(pwrite(fd, "\x01\x00\x00\x00\x14", 5, 512 + 3 * slot), 5);  // cut short at the end
  close(fd);
  h = open(0);
  ASSERT_NE(h, nullptr);
  char area[64];
  std::memset(area, '#', sizeof area);
  for (long n : {1L, 2L, 3L}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(Ar_read(h, area, n), 0);
    EXPECT_EQ(ferr(), 6);
  }
  // Stronger than checking the bytes past the maximum: nothing at all was copied, not even the
  // first 20 bytes.
  for (size_t i = 0; i < sizeof area; ++i) ASSERT_EQ(area[i], '#') << i;
  EXPECT_EQ(Ar_close(h), 1);
}

TEST_F(Relative, OpenChecksTheFileAndOutputEmptiesIt) {
  EXPECT_EQ(Ar_open((dir / "none").c_str(), 0, 20, 4, nullptr), nullptr);
  EXPECT_EQ(ferr(), 15);
  // At 600 bytes the file is longer than the 512 that precede the slots, so it is refused for its
  // content and not for being too short.
  kelmo::testing::write_file(dir / "text", std::string(600, 'x'));
  EXPECT_EQ(Ar_open((dir / "text").c_str(), 0, 20, 4, nullptr), nullptr);
  EXPECT_EQ(ferr(), 13);
  EXPECT_EQ(Ar_open(path.c_str(), 0, 30, 4, nullptr), nullptr);
  EXPECT_EQ(ferr(), 13);
  // Sizes of 0 accept whatever the file was made with, while a stated size that differs, such as
  // 30 above, is refused.
  void *h = Ar_open(path.c_str(), 2, 0, 0, nullptr);  // 0: the file's sizes
  ASSERT_NE(h, nullptr);
  put(h, {1, 2});
  char info[64];
  ASSERT_EQ(Ar_info(h, -1, info, sizeof info), 1);
  EXPECT_STREQ(info, "20,4");
  ASSERT_EQ(Ar_info(h, -4, info, sizeof info), 1);
  EXPECT_STREQ(info, "2");
  // The answer to -12 is the inode number, as the stat below confirms. It is written although the
  // length passed is 0, so the caller's area must be large enough anyway.
  ASSERT_EQ(Ar_info(h, -12, info, 0), 1);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(std::stoul(info), st.st_ino);
  EXPECT_EQ(Ar_info(h, 3, info, sizeof info), 0);
  EXPECT_EQ(ferr(), 2);
  EXPECT_EQ(Ar_close(h), 1);
  // Output mode empties the file on opening: the count was 2 a moment ago and is 0 before anything
  // is written.
  h = open(1);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(Ar_info(h, -4, info, sizeof info), 1);
  EXPECT_STREQ(info, "0");
  EXPECT_EQ(Ar_close(h), 1);
  // The utilities' "min,max" makes the same file as the runtime's
  // "max,min".
  ASSERT_EQ(Ar_make((dir / "u.rel").c_str(), "4,20", nullptr), 1);
  h = Ar_open((dir / "u.rel").c_str(), 0, 20, 4, nullptr);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(Ar_info(h, -1, info, sizeof info), 1);
  EXPECT_STREQ(info, "20,4");
  EXPECT_EQ(Ar_close(h), 1);
  EXPECT_EQ(Ar_make((dir / "bad.rel").c_str(), "x", nullptr), 0);
  EXPECT_EQ(ferr(), 2);
  EXPECT_EQ(Ar_make((dir / "bad.rel").c_str(), "0,0", nullptr), 0);
  EXPECT_EQ(ferr(), 2);
}

TEST_F(Relative, CopyRenameAndRemove) {
  void *h = open(1);
  ASSERT_NE(h, nullptr);
  put(h, {3});
  EXPECT_EQ(Ar_remove(path.c_str()), 0);  // open here
  EXPECT_EQ(ferr(), 11);
  EXPECT_EQ(Ar_rename(path.c_str(), (dir / "x").c_str()), 0);
  EXPECT_EQ(ferr(), 11);
  ASSERT_EQ(Ar_close(h), 1);
  std::string copy = dir / "copy.rel", moved = dir / "moved.rel";
  ASSERT_EQ(Ar_copy(path.c_str(), copy.c_str()), 1);
  ASSERT_EQ(Ar_rename(copy.c_str(), moved.c_str()), 1);
  h = Ar_open(moved.c_str(), 0, 20, 4, nullptr);
  ASSERT_NE(h, nullptr);
  char rec[21];
  EXPECT_EQ(text(rec, Ar_read(h, rec, 3)), "rec3");
  EXPECT_EQ(Ar_close(h), 1);
  EXPECT_EQ(Ar_remove(moved.c_str()), 1);
  EXPECT_EQ(Ar_remove(moved.c_str()), 0);
  EXPECT_EQ(ferr(), 15);
  // A file that is not a relative file is refused with 13, so a wrong name does not delete
  // somebody's text.
  kelmo::testing::write_file(dir / "text", "not ours");
  EXPECT_EQ(Ar_remove((dir / "text").c_str()), 0);
  EXPECT_EQ(ferr(), 13);
  EXPECT_EQ(Ar_copy((dir / "none").c_str(), copy.c_str()), 0);
  EXPECT_EQ(ferr(), 15);
}

TEST_F(Relative, RecordLocksFollowTheOpenWordAndTheNoLockWord) {
  void *w = open(1);
  ASSERT_NE(w, nullptr);
  put(w, {1, 2, 3});
  ASSERT_EQ(Ar_close(w), 1);
  // Without 0x10 a handle keeps one record lock, and locking another record gives up the first.
  void *a = open(2);             // single lock
  void *m = open(2 | 0x10);      // multiple locks
  void *b = open(2);
  ASSERT_TRUE(a && m && b);
  char rec[21];
  ASSERT_EQ(Ar_read(a, rec, 1), 5);
  ASSERT_EQ(Ar_read(a, rec, 2), 5);  // releases 1
  EXPECT_EQ(Ar_read(b, rec, 1), 5);
  EXPECT_EQ(Ar_read(b, rec, 2), 0);
  EXPECT_EQ(ferr(), 5);
  // A delete meets the other handle's lock just as a read does; having no lock of its own on 2
  // does not let b past.
  EXPECT_EQ(Ar_delete(b, 2), 0);
  EXPECT_EQ(ferr(), 5);
  *Astdlib_f_no_lock() = 1;  // no test at all
  EXPECT_EQ(Ar_read(b, rec, 2), 5);
  *Astdlib_f_no_lock() = 2;  // tests, takes nothing
  EXPECT_EQ(Ar_read(b, rec, 2), 0);
  EXPECT_EQ(ferr(), 5);
  EXPECT_EQ(Ar_read(b, rec, 3), 5);
  *Astdlib_f_no_lock() = 0;
  EXPECT_EQ(Ar_read(m, rec, 3), 5);  // b took no lock on 3
  // Drops b's lock on record 1, taken by its first read, so the checks that follow start with b
  // holding nothing.
  ASSERT_EQ(Ar_unlock(b), 1);
  ASSERT_EQ(Ar_close(a), 1);          // its lock goes with it
  ASSERT_EQ(Ar_read(m, rec, 2), 5);
  EXPECT_EQ(Ar_read(b, rec, 3), 0);  // m holds 2 and 3
  EXPECT_EQ(ferr(), 5);
  ASSERT_EQ(Ar_unlock(m), 1);
  EXPECT_EQ(Ar_read(b, rec, 3), 5);
  // The locks per file come from the support library's word.
  f_locks_per_file = 1;
  ASSERT_EQ(Ar_unlock(b), 1);
  ASSERT_EQ(Ar_read(m, rec, 1), 5);
  // Record 2 is free, so this is not 5. The handle already has its one permitted lock, on record
  // 1, and going over the limit is 18.
  EXPECT_EQ(Ar_read(m, rec, 2), 0);
  EXPECT_EQ(ferr(), 18);
  f_locks_per_file = 0;
  // And the locks of the process, whichever handle holds them.
  f_maxlocks = 1;
  // b holds no lock itself; the one m still has on record 1 fills the limit of the process.
  EXPECT_EQ(Ar_read(b, rec, 3), 0);
  EXPECT_EQ(ferr(), 18);
  // A limit of 0 means no limit of this kind, as the read below succeeds while m keeps its lock.
  // It also restores the word for later tests.
  f_maxlocks = 0;
  EXPECT_EQ(Ar_read(b, rec, 3), 5);
  EXPECT_EQ(Ar_close(m), 1);
  EXPECT_EQ(Ar_close(b), 1);
}

TEST_F(Relative, ExclusiveHandlesShutOutOthersInTheProcess) {
  void *a = open(2 | 0x200);
  ASSERT_NE(a, nullptr);
  // Even an input open is refused, and the status is 11 for the file as against 5 for a record.
  for (int mode : {0, 2, 2 | 0x200}) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(open(mode), nullptr);
    EXPECT_EQ(ferr(), 11);
  }
  ASSERT_EQ(Ar_close(a), 1);
  void *b = open(0);
  ASSERT_NE(b, nullptr);
  // Exclusive use is refused from the other side too: a single input handle already open is
  // enough.
  EXPECT_EQ(open(2 | 0x600), nullptr);  // mass update is exclusive too
  EXPECT_EQ(ferr(), 11);
  EXPECT_EQ(Ar_close(b), 1);
}

TEST_F(Relative, OtherOpenBitsAreAcceptedWithoutEffect) {
  // Check mode, rollback, 0x40000, dynamic access, a device bit, and one
  // the library does not know.
  const int kBits = 0x100 | 0x4000 | 0x40000 | 3 * 0x10000 | 0x800 | 0x1000000;
  void *a = open(2 | kBits);
  ASSERT_NE(a, nullptr);
  put(a, {1});
  void *b = open(0 | kBits);  // not exclusive: both open
  ASSERT_NE(b, nullptr);
  char rec[21];
  EXPECT_EQ(Ar_read(b, rec, 1), 5);
  EXPECT_EQ(Ar_close(b), 1);
  EXPECT_EQ(Ar_close(a), 1);
  ASSERT_EQ(As_make((dir / "s").c_str(), "10,\xfd,0"), 1);
  // The same bits are passed to the other kind of file, where open, write and close must work as
  // if they were not there.
  void *s = As_open((dir / "s").c_str(), 1 | 0x4000 | 0x40000 | 0x10000 | 0x1000000, 10, -3, 0, -1, 0, 0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(As_write(s, rec, 2, 1), 1);
  EXPECT_EQ(As_close(s, 0), 1);
}

// OUTPUT empties the file: only when no other handle or process has it.
TEST_F(Relative, OutputNeedsTheFileToItself) {
  void *w = open(1);
  ASSERT_NE(w, nullptr);
  put(w, {1});
  ASSERT_EQ(Ar_close(w), 1);
  void *r = open(0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(open(1), nullptr);
  EXPECT_EQ(ferr(), 11);
  pid_t pid = fork();
  // The child reports through its exit code, 0 for the expected refusal. It leaves with _exit so
  // that it does not run the parent's test teardown or flush its buffered output.
  if (pid == 0) _exit(Ar_open(path.c_str(), 1, 20, 4, nullptr) == nullptr && ferr() == 11 ? 0 : 1);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  char rec[21];
  EXPECT_EQ(Ar_read(r, rec, 1), 5);  // still there
  EXPECT_EQ(Ar_close(r), 1);
}

// Closing any descriptor of a file drops the process's locks on it: failed
// opens and the name calls must keep another handle's exclusive lock.
TEST_F(Relative, FailedOpensAndNameCallsKeepTheProcesssLocks) {
  void *a = open(2 | 0x200);
  ASSERT_NE(a, nullptr);
  // The sizes are found to differ only once the file has been opened and looked at, so this
  // failure comes with a descriptor to dispose of.
  EXPECT_EQ(Ar_open(path.c_str(), 0, 30, 4, nullptr), nullptr);  // other sizes
  EXPECT_EQ(ferr(), 13);
  EXPECT_EQ(open(0), nullptr);
  EXPECT_EQ(ferr(), 11);
  EXPECT_EQ(Ar_remove(path.c_str()), 0);
  EXPECT_EQ(Ar_copy(path.c_str(), (dir / "copy").c_str()), 1);
  EXPECT_EQ(As_open(path.c_str(), 0, 20, -1, 0, -1, 0, 0), nullptr);
  pid_t pid = fork();
  // Record locks of the system are not inherited by fork, so the child counts as a rival. Had a
  // call above dropped the parent's lock, this open would succeed and the exit code would be 1.
  if (pid == 0) _exit(Ar_open(path.c_str(), 0, 20, 4, nullptr) == nullptr && ferr() == 11 ? 0 : 1);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "another process got in";
  EXPECT_EQ(Ar_close(a), 1);
}

// Kept outside the test because the registered routine is a plain function pointer and can carry
// no state.
int asked = 0;
int answer_once(const char *) { return ++asked == 1 ? 1 : 0; }

TEST_F(Relative, TheBusyFileRoutineIsAskedUntilItGivesUp) {
  void *a = open(2 | 0x200);
  ASSERT_NE(a, nullptr);
  asked = 0;
  // Registering returns the routine that was there before, which is put back at the end so that
  // later tests are not asked.
  K5QueryRetryFunc old = k5_register_query_retry(answer_once);
  EXPECT_EQ(open(0), nullptr);
  EXPECT_EQ(ferr(), 11);
  EXPECT_EQ(asked, 2);  // 1: tried again; 0: gave up
  k5_register_query_retry(old);
  EXPECT_EQ(Ar_close(a), 1);
}

// Between processes: a record lock, and a NEXT that waits for it as long
// as the time-out word says.
TEST_F(Relative, AnotherProcessesLockIsWaitedForWithTheTimeOut) {
  void *w = open(1);
  ASSERT_NE(w, nullptr);
  put(w, {1});
  ASSERT_EQ(Ar_close(w), 1);
  // Two pipes fix the order: the child reports once it has tried to lock the record, and keeps it
  // until the parent has seen the refusals and tells it to go on.
  int to_parent[2], to_child[2];
  ASSERT_EQ(pipe(to_parent), 0);
  ASSERT_EQ(pipe(to_child), 0);
  pid_t pid = fork();
  if (pid == 0) {
    void *h = open(2);
    char rec[21];
    int ok = h && Ar_read(h, rec, 1) == 5;
    char c = 'x';
    if (write(to_parent[1], &c, 1) != 1 || read(to_child[0], &c, 1) != 1) _exit(2);
    usleep(300 * 1000);
    // The lock is given up by the close, 0.3 s after the parent's word, which lets the parent
    // reach its waiting NEXT first. A failed read or close in the child shows as exit code 1.
    _exit(ok && Ar_close(h) == 1 ? 0 : 1);
  }
  char c;
  ASSERT_EQ(read(to_parent[0], &c, 1), 1);
  void *h = open(2);
  ASSERT_NE(h, nullptr);
  char rec[21];
  EXPECT_EQ(Ar_read(h, rec, 1), 0);
  EXPECT_EQ(ferr(), 5);
  // Finds record 1 as the first at or after 0. The start succeeds while the record is locked; it
  // is the NEXT that meets the lock.
  ASSERT_EQ(Ar_start(h, 0, 1), 1);
  EXPECT_EQ(Ar_next(h, rec), 0);  // no time-out: at once
  EXPECT_EQ(ferr(), 5);
  *Akeldra_s_timeout() = 3000;
  ASSERT_EQ(write(to_child[1], "x", 1), 1);  // the child lets go in 0.3 s
  // No new start is needed: the NEXT refused with 5 kept its position, so this one still returns
  // record 1.
  EXPECT_EQ(Ar_next(h, rec), 5);
  *Akeldra_s_timeout() = -1;
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Ar_close(h), 1);
}

TEST_F(Relative, TheFileLimitCountsEveryKindOfHandle) {
  ASSERT_EQ(As_make((dir / "s").c_str(), "10,10"), 1);
  void *a = open(0);
  ASSERT_NE(a, nullptr);
  // Set when one handle is already open, which counts: a and b together reach 2, and a third open
  // fails with 3 whichever family of calls makes it.
  f_maxfiles = 2;
  void *b = As_open((dir / "s").c_str(), 0, 10, -1, 0, -1, 0, 0);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(open(0), nullptr);
  EXPECT_EQ(ferr(), 3);
  EXPECT_EQ(As_open((dir / "s").c_str(), 0, 10, -1, 0, -1, 0, 0), nullptr);
  EXPECT_EQ(ferr(), 3);
  EXPECT_EQ(k5_open((dir / "s").c_str(), 0, "0,0,0"), nullptr);
  EXPECT_EQ(ferr(), 3);
  // Lifts the limit again, since it would otherwise hold for the tests that run after this one.
  f_maxfiles = 0;
  EXPECT_EQ(Ar_close(a), 1);
  EXPECT_EQ(As_close(b, 0), 1);
}

}  // namespace
