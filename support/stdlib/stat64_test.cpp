// Tests of the 64-bit status and lock records.
#include "kelmo/stat64.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "support/stdlib/internal/tempdir.h"

namespace {

using kelmo::testing::TempDir;

TEST(Stat64, FillsTheRecord) {
  TempDir dir;
  std::string f = dir / "f";
  int fd = open(f.c_str(), O_RDWR | O_CREAT, 0640);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "12345", 5), 5);
  struct stat st;
  ASSERT_EQ(stat(f.c_str(), &st), 0);
  for (unsigned char large : {0, 1}) {
    SCOPED_TRACE(large);
    Astdlib_use_large_file_api = large;
    AStat64 a{}, b{};
    a.st_spare = b.st_spare = 77;
    ASSERT_EQ(Astat64(f.c_str(), &a), 0);
    ASSERT_EQ(Afstat64(fd, &b), 0);
    EXPECT_EQ(a.st_size, 5);
    EXPECT_EQ(a.st_ino, st.st_ino);
    EXPECT_EQ(a.st_mode, st.st_mode);
    EXPECT_EQ(a.st_mtime_sec, st.st_mtime);
    EXPECT_EQ(a.st_spare, 0);
    EXPECT_EQ(b.st_ino, a.st_ino);
    EXPECT_EQ(b.st_size, 5);
  }
  Astdlib_use_large_file_api = 0;
  AStat64 r;
  EXPECT_EQ(Astat64((dir / "none").c_str(), &r), -1);
  close(fd);
}

TEST(Stat64, LargeSizesNeedTheSwitch) {
  TempDir dir;
  std::string f = dir / "big";
  int fd = open(f.c_str(), O_RDWR | O_CREAT, 0640);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, 5LL << 30), 0);  // sparse 5 GiB
  AStat64 r;
  Astdlib_use_large_file_api = 0;
  EXPECT_EQ(Afstat64(fd, &r), -1);
  EXPECT_EQ(errno, EOVERFLOW);
  Astdlib_use_large_file_api = 1;
  ASSERT_EQ(Afstat64(fd, &r), 0);
  EXPECT_EQ(r.st_size, 5LL << 30);
  Astdlib_use_large_file_api = 0;
  close(fd);
}

TEST(Fcntl64, LockCommandsMapped) {
  TempDir dir;
  std::string f = dir / "locks";
  int fd = open(f.c_str(), O_RDWR | O_CREAT, 0640);
  ASSERT_GE(fd, 0);
  AFlock64 lk{};
  lk.l_type = F_WRLCK;
  lk.l_whence = SEEK_SET;
  lk.l_start = 100;
  lk.l_len = 10;
  ASSERT_EQ(Afcntl64(fd, A_F_SETLK64, &lk), 0);
  // Another process sees the lock through the query command.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int cfd = open(f.c_str(), O_RDWR);
    AFlock64 q{};
    q.l_type = F_WRLCK;
    q.l_whence = SEEK_SET;
    q.l_start = 0;
    q.l_len = 0;
    if (Afcntl64(cfd, A_F_GETLK64, &q) != 0) _exit(2);
    _exit(q.l_type == F_WRLCK && q.l_start == 100 && q.l_len == 10 && q.l_pid == getppid() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  lk.l_type = F_UNLCK;
  EXPECT_EQ(Afcntl64(fd, A_F_SETLKW64, &lk), 0);
  // Other commands pass through unchanged.
  EXPECT_GE(Afcntl64(fd, F_GETFD, nullptr), 0);
  close(fd);
}

}  // namespace
