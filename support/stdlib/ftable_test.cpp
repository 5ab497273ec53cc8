// Tests of the runtime's file table and the local descriptor calls.
#include "kelmo/ftable.h"

#include <gtest/gtest.h>
#include <errno.h>

#include <string>
#include <vector>

#include "support/stdlib/internal/tempdir.h"

namespace {

using kelmo::testing::TempDir;

// Runs the file table against real files in a temporary directory: a write and read-back cycle,
// refused names and indexes, and a table filled to its last entry. The tests share the
// process-wide Afiles, so they close the entries they open; the fill test counts on starting with
// an empty table.
TEST(FileTable, WriteThenReadBack) {
  TempDir dir;
  std::string f = dir / "f";
  int w = f_open(f.c_str(), A_FOPEN_WRITE_NEW);
  ASSERT_GE(w, 0);
  int fd = f_okay(w, 0);
  ASSERT_EQ(fd, Afiles[w].fd);
  EXPECT_EQ(Afiles[w].in_use, 1);
  EXPECT_EQ(local_os_write(fd, "hello world", 11), 11);
  EXPECT_EQ(f_release(w), 0);
  EXPECT_EQ(Afiles[w].in_use, 0);
  EXPECT_EQ(f_close(w), 0);
  EXPECT_EQ(Afiles[w].fd, -1);

  int r = f_open(f.c_str(), A_FOPEN_READ);
  ASSERT_GE(r, 0);
  EXPECT_EQ(local_os_size(Afiles[r].fd), 11);
  char buf[32] = {};
  EXPECT_EQ(local_os_read(Afiles[r].fd, buf, sizeof buf), 11);  // short at the end
  EXPECT_STREQ(buf, "hello world");
  EXPECT_EQ(local_os_read(Afiles[r].fd, buf, sizeof buf), 0);
  EXPECT_EQ(f_close(r), 0);

  // Mode 513 empties a file that exists.
  w = f_open(f.c_str(), A_FOPEN_WRITE_NEW);
  ASSERT_GE(w, 0);
  EXPECT_EQ(local_os_size(Afiles[w].fd), 0);
  EXPECT_EQ(f_close(w), 0);
}

TEST(FileTable, FailuresAndBadIndexes) {
  TempDir dir;
  errno = 0;
  EXPECT_LT(f_open((dir / "missing").c_str(), A_FOPEN_READ), 0);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_LT(f_open("", A_FOPEN_READ), 0);
  EXPECT_LT(f_open(nullptr, A_FOPEN_READ), 0);
  // -1 and A_FILE_TABLE_SIZE lie just outside the bounds; 5 is rejected too because no file is
  // open there.
  for (int bad : {-1, A_FILE_TABLE_SIZE, 5}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(f_okay(bad, 0), -1);
    EXPECT_EQ(f_release(bad), -1);
    EXPECT_EQ(f_close(bad), -1);
  }
  EXPECT_EQ(local_os_size(-1), -1);
  EXPECT_EQ(local_os_read(-1, nullptr, 1), -1);
  EXPECT_EQ(local_os_write(-1, "x", 1), -1);
}

TEST(FileTable, FullTableAndReuse) {
  TempDir dir;
  std::string f = dir / "f";
  std::vector<int> open;
  for (;;) {
    int i = f_open(f.c_str(), A_FOPEN_WRITE_NEW);
    if (i < 0) {
      EXPECT_EQ(i, -2);
      EXPECT_EQ(errno, EMFILE);
      break;
    }
    open.push_back(i);
    // Stops the loop should f_open keep succeeding past the table's size.
    ASSERT_LE(open.size(), static_cast<size_t>(A_FILE_TABLE_SIZE));
  }
  EXPECT_EQ(open.size(), static_cast<size_t>(A_FILE_TABLE_SIZE));
  ASSERT_EQ(f_close(open[3]), 0);
  // Entry open[3] is the one free slot, so the scan must return it, and the list then stays right
  // for the closing loop.
  EXPECT_EQ(f_open(f.c_str(), A_FOPEN_READ), open[3]);  // a freed entry is reused
  for (int i : open) EXPECT_EQ(f_close(i), 0);
}

}  // namespace
