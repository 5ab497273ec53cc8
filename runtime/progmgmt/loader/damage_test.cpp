// Damaged objects: every byte of the sample's objects flipped, and the
// objects cut at every 64 bytes. Each either fails to load with a load error
// or loads and runs to a clean end (a report of the runtime's own, a stop,
// or a loop that the time limit ends); none may fault unreported or bring a
// sanitizer report.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/internal/runtesting.h"


#ifndef COBENV_EXAMPLES_DIR
#error "COBENV_EXAMPLES_DIR names the sample programs' sources"
#endif

namespace {

using cobexec::testing::assemble;
using cobexec::testing::ObjectFiles;

std::string read_all(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_all(const std::string &path, const std::vector<std::uint8_t> &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> sample(const char *name) {
  return assemble(read_all(std::string(COBENV_EXAMPLES_DIR) + "/interest/" + name + ".cas"));
}

// How one damaged object ended.
struct Outcome {
  bool clean = false;
  std::string what;
};

// Runs INTEREST (which calls CALC) from dir in a child process of the
// test, whose runtime was started once (the runtime's error file is
// dir/err.txt, emptied before each run).
Outcome run_sample(const std::string &dir) {
  if (truncate((dir + "/err.txt").c_str(), 0) != 0) return {false, "no error file"};
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = open((dir + "/out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, 1);
    dup2(out, 2);
    alarm(10);  // a damaged loop counter may loop for ever
    // The run ends by exit with its blocks still held: leave at once,
    // without the leak check at the exit.
    on_exit([](int status, void *) { _exit(status); }, nullptr);
    cobexec::testing::Loaded l = cobexec::testing::load_path(dir + "/INTEREST.zak");
    if (l.result != 1) _exit(100 + l.error);
    Aset_pgm(l.rec);
    init_convert();
    run_pgm(1);
    _exit(91);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return {false, "no child"};
  const std::string text = read_all(dir + "/out.txt") + read_all(dir + "/err.txt");
  if (text.find("ERROR: AddressSanitizer") != std::string::npos || text.find("runtime error:") != std::string::npos)
    return {false, "sanitizer report"};
  if (WIFSIGNALED(status) && WTERMSIG(status) != SIGALRM)
    return {false, "killed by signal " + std::to_string(WTERMSIG(status))};
  return {true, ""};
}

class DamagedSample : public ::testing::Test {
 protected:
  void SetUp() override {
    objects_[0] = sample("INTEREST");
    objects_[1] = sample("CALC");
    ASSERT_FALSE(objects_[0].empty());
    ASSERT_FALSE(objects_[1].empty());
  }
  // Writes both objects, the one of index damaged replaced by bytes.
  void write(int damaged, const std::vector<std::uint8_t> &bytes) {
    damaged_ = damaged < 0 ? 0 : damaged;
    for (int i = 0; i < 2; ++i) write_all(dir_ + "/" + kNames[i] + ".zak", i == damaged ? bytes : objects_[i]);
  }

  static constexpr const char *kNames[2] = {"INTEREST", "CALC"};
  std::vector<std::uint8_t> objects_[2];
  int damaged_ = 0;
  ObjectFiles files_;
  kelmo::testing::TempDir tmp_;
  std::string dir_ = tmp_.path();

  // Runs each variant that make() gives (null: no more) and reports the
  // ones that did not end cleanly, in a child process that started the
  // runtime once; its exit status is their count.
  template <typename Make>
  int damaged_runs(Make make) {
    return cobexec::testing::in_child([&] {
      if (chdir(dir_.c_str()) != 0) return 99;
      cobexec::testing::start_runtime_in(dir_);
      int failures = 0;
      std::string what;
      for (int n = 0; make(n, &what); ++n) {
        // Most damage fails the load: that needs no child of its own.
        cobexec::testing::Loaded l = cobexec::testing::load_path(dir_ + "/" + kNames[damaged_] + ".zak");
        Afree_program(l.rec);
        if (l.result != 1) {
          if (l.error < 1 || l.error > 27) ADD_FAILURE() << what << ": load error " << l.error;
          continue;
        }
        const Outcome o = run_sample(dir_);
        if (!o.clean) {
          ADD_FAILURE() << what << ": " << o.what << "\n" << read_all(dir_ + "/out.txt");
          if (++failures == 20) break;
        }
      }
      return failures;
    });
  }
};

TEST_F(DamagedSample, IntactObjectsRun) {
  write(-1, {});
  EXPECT_EQ(damaged_runs([](int n, std::string *) { return n == 0; }), 0);
  EXPECT_NE(read_all(dir_ + "/out.txt").find("Total      $2,818.75"), std::string::npos);
}

// The flips run in shards that the test driver can run side by side.
constexpr int kShards = 8;
class DamagedSampleShard : public DamagedSample, public ::testing::WithParamInterface<int> {};

TEST_P(DamagedSampleShard, EveryByteFlipped) {
  const std::size_t total = objects_[0].size() + objects_[1].size();
  const std::size_t shard = static_cast<std::size_t>(GetParam());
  EXPECT_EQ(damaged_runs([&](int n, std::string *what) {
              const std::size_t i = static_cast<std::size_t>(n) * kShards + shard;
              if (i >= total) return false;
              const int k = i < objects_[0].size() ? 0 : 1;
              const std::size_t at = k == 0 ? i : i - objects_[0].size();
              std::vector<std::uint8_t> bad = objects_[k];
              bad[at] ^= 0xFF;
              write(k, bad);
              *what = std::string(kNames[k]) + " byte " + std::to_string(at);
              return true;
            }),
            0);
}
INSTANTIATE_TEST_SUITE_P(Shards, DamagedSampleShard, ::testing::Range(0, kShards));

TEST_F(DamagedSample, CutAtEvery64Bytes) {
  const std::size_t cuts0 = (objects_[0].size() + 63) / 64, cuts1 = (objects_[1].size() + 63) / 64;
  EXPECT_EQ(damaged_runs([&](int n, std::string *what) {
              const std::size_t i = static_cast<std::size_t>(n);
              if (i >= cuts0 + cuts1) return false;
              const int k = i < cuts0 ? 0 : 1;
              const std::size_t cut = 64 * (k == 0 ? i : i - cuts0);
              write(k, std::vector<std::uint8_t>(objects_[k].begin(), objects_[k].begin() + static_cast<long>(cut)));
              *what = std::string(kNames[k]) + " cut at " + std::to_string(cut);
              return true;
            }),
            0);
}

}  // namespace
