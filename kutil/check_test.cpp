// In-process tests of -info and -check on files made through the library:
// the raw descriptors held until the library handle is closed (two
// processes), and every byte of a small file flipped in turn.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "keldra/k5.h"
#include "kelmo/config.h"
#include "kelmo/statusw.h"
#include "kutil/internal/commands.h"
#include "kutil/internal/driver.h"
#include "support/stdlib/internal/tempdir.h"

namespace {

using kelmo::testing::TempDir;

class KutilFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    k5_init_cfg();
    ASSERT_TRUE(k5_init());
    bKForceOpen = 1;
  }
  void TearDown() override { kutil::check_after_raw_hook = nullptr; }

  // A small compressed, encrypted file: 6 records, 2 of them deleted and
  // one moved by a longer rewrite (its old place abandoned).
  std::string make_small() {
    std::string path = dir_ / "small";
    EXPECT_TRUE(k5_make(path.c_str(), "c", "1,0,0,70,1", "24,16,1", "1,0,8,0", nullptr));
    void *h = k5_open(path.c_str(), 2, "0,0,0");
    EXPECT_NE(h, nullptr);
    char rec[24];
    for (int i = 0; i < 6; ++i) {
      memset(rec, ' ', sizeof rec);
      snprintf(rec, sizeof rec, "%08dAAAAAA", i);
      EXPECT_TRUE(k5_write(h, rec, 16));
    }
    for (int i = 0; i < 2; ++i) {
      snprintf(rec, sizeof rec, "%08d", i);
      EXPECT_TRUE(k5_read(h, rec, 0));
      EXPECT_TRUE(k5_delete(h, rec));
    }
    snprintf(rec, sizeof rec, "%08d", 3);
    EXPECT_TRUE(k5_read(h, rec, 0));
    for (int j = 8; j < 24; ++j) rec[j] = static_cast<char>('a' + j * 5 % 26);
    EXPECT_TRUE(k5_rewrite(h, rec, 24));
    EXPECT_TRUE(k5_close(h));
    return path;
  }

  static int run_command(std::vector<std::string> args) {
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    kutil::run().status = 0;
    int argc = static_cast<int>(args.size());
    if (args[1] == "-info") kutil::cmd_info(argc, argv.data());
    else kutil::cmd_check(argc, argv.data());
    return kutil::run().status;
  }

  TempDir dir_;
};

std::vector<char> slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
void spill(const std::string &path, const std::vector<char> &b, size_t n) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(b.data(), static_cast<std::streamsize>(n));
}

int g_child_error = -1;

// While -check -x still holds the file exclusively, after its raw reader
// opened the data segment, another process is refused.
void open_from_child(const char *path) {
  pid_t pid = fork();
  if (pid == 0) {
    void *h = k5_open(path, 0x200, "0,0,0");
    _exit(h ? 0 : *Astdlib_f_errno());
  }
  int st = 0;
  waitpid(pid, &st, 0);
  g_child_error = WIFEXITED(st) ? WEXITSTATUS(st) : -2;
}

TEST_F(KutilFiles, RawWalkKeepsTheFileLocked) {
  std::string path = make_small();
  kutil::check_after_raw_hook = open_from_child;
  EXPECT_EQ(run_command({"kutil", "-check", "-x", path}), 0);
  EXPECT_EQ(g_child_error, 11);
  // Once -check has ended, the file is free again.
  void *h = k5_open(path.c_str(), 0x200, "0,0,0");
  EXPECT_NE(h, nullptr);
  if (h) k5_close(h);
}

// Silences the standard output and error of the commands for a while.
class Silence {
 public:
  Silence() : out_(dup(1)), err_(dup(2)) {
    fflush(stdout);
    fflush(stderr);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    close(null);
  }
  ~Silence() {
    fflush(stdout);
    fflush(stderr);
    dup2(out_, 1);
    dup2(err_, 2);
    close(out_);
    close(err_);
  }
  Silence(const Silence &) = delete;
  Silence &operator=(const Silence &) = delete;

 private:
  int out_, err_;
};

TEST_F(KutilFiles, EveryByteFlippedEndsCleanly) {
  std::string path = make_small();
  std::vector<char> data = slurp(path), index = slurp(path + ".i0");
  ASSERT_GT(data.size(), 1024u);
  std::string copy = dir_ / "fz";
  {
    Silence quiet;
    EXPECT_EQ(run_command({"kutil", "-check", "-x", path}), 0);
  }
  std::vector<size_t> broken;
  for (size_t i = 0; i < data.size(); ++i) {
    std::vector<char> b = data;
    b[i] = static_cast<char>(b[i] ^ 0xFF);
    spill(copy, b, b.size());
    spill(copy + ".i0", index, index.size());
    std::remove((copy + ".jnl").c_str());
    Silence quiet;
    run_command({"kutil", "-info", copy});
    int st = run_command({"kutil", "-check", "-x", copy});
    if (st != 0 && st != 1 && st != 2 && st != 3 && st != 255) broken.push_back(i);
  }
  EXPECT_TRUE(broken.empty());
}

}  // namespace

namespace {

// A file whose description disagrees with its header (a key's segment
// offset so near 2^32 that its end wraps below the record length, as a
// fuzzed file had it): -check reports the file broken and exits with the
// status of a broken file, 3, not 0 as for a file it cannot read as ours.
TEST_F(KutilFiles, AKeyOffsetThatWrapsIsABrokenFile) {
  std::string path = make_small();
  {
    int fd = open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    // Key 0's first segment offset: the description from 512, the key
    // count (2 bytes), the segment count and duplicates flag, the size (2).
    ASSERT_EQ(pwrite(fd, "\xff\xff\xff\xfc", 4, 512 + 2 + 4), 4);
    close(fd);
  }
  std::string said = dir_ / "said";
  int status = -1;
  {
    Silence quiet;
    int to = open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(to, 0);
    dup2(to, 2);
    close(to);
    status = run_command({"kutil", "-check", path});
  }
  EXPECT_EQ(status, 3);
  const std::vector<char> text = slurp(said);
  EXPECT_NE(std::string(text.begin(), text.end()).find(path + ": file broken (6"), std::string::npos)
      << std::string(text.begin(), text.end());
}

}  // namespace
