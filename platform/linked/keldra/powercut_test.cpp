// A lost machine: a writer runs WRITE, REWRITE and DELETE with syncs and a
// close between them, and the power is cut (the I/O layer's recorder) at
// every write, cut, sync and make of the run in turn: the disk keeps what
// was forced and, of the rest, nothing or any choice of blocks (writes not
// forced, reordered). The file opened on the next run of the machine must
// hold every operation up to the writer's last returned k5_sync or CLOSE,
// and be the file of some moment no earlier than that and no later than
// the operation under way: keys agreeing, every record reading back.
//
// KELDRA_POWERCUT_ROUNDS runs that many more plans, each with cuts at
// random points (make crash).
#include <gtest/gtest.h>
#include <signal.h>
#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "keldra/keldra.h"
#include "platform/linked/keldra/internal/kfile.h"
#include "platform/linked/keldra/internal/testfile.h"

namespace {

using keldra::testing::ferr;
using keldra::testing::make_file;
using keldra::testing::rec;
using keldra::testing::Rec;

using keldra::testing::Content;
using keldra::testing::look;

constexpr int kBase = 30, kCutExit = 77;

std::string key_of(int i) {
  char k[12];
  std::snprintf(k, sizeof k, "K%06d", i);
  return k;
}

Rec record(const std::string &k, const std::string &body) { return rec(k.c_str(), "G", k.c_str(), body.c_str()); }

enum Mode { kShared, kLone, kExclusive };
const char *const kModeNames[] = {"shared", "lone", "exclusive"};

// 'W' write, 'R' rewrite, 'D' delete of a key; 'S' k5_sync(0), 'C' close
// and open again.
struct Step {
  char op;
  int key;
  std::string body;
};

// A plan valid against the base content; states[k] is the content after
// the first k operations.
struct Plan {
  std::vector<Step> steps;
  std::vector<Content> states;
};

Content base_content() {
  Content c;
  for (int i = 0; i < kBase; ++i) c[key_of(i)] = "BASEBODY  ";
  return c;
}

Plan make_plan(uint32_t seed, int ops) {
  std::mt19937 rng(seed);
  Plan p;
  Content c = base_content();
  p.states.push_back(c);
  int next = kBase, done = 0;
  while (done < ops) {
    const unsigned r = rng() % 10;
    if (done > 0 && r == 0) {
      p.steps.push_back({rng() % 3 == 0 ? 'C' : 'S', 0, ""});
      continue;
    }
    Step s{r < 5 ? 'W' : r < 8 ? 'R' : 'D', 0, ""};
    if (s.op == 'W') {
      // New keys after the last and between the old ones (a split, a leaf
      // written in place).
      s.key = rng() % 2 ? next++ : 1000 + static_cast<int>(rng() % 100000);
      if (c.count(key_of(s.key))) continue;
    } else {
      auto it = c.begin();
      std::advance(it, static_cast<long>(rng() % c.size()));
      s.key = std::stoi(it->first.substr(1));
    }
    s.body = "V" + std::to_string(rng() % 100000);
    s.body.resize(10, ' ');
    if (s.op == 'D') c.erase(key_of(s.key));
    else c[key_of(s.key)] = s.body;
    p.steps.push_back(s);
    p.states.push_back(c);
    ++done;
  }
  return p;
}

// What the writer reports through its pipe, one write each.
struct Msg {
  int kind;  // 1 operation begun, 2 every operation so far made durable, 3 the run's events
  long value;
};

void say(int fd, int kind, long value) {
  Msg m{kind, value};
  if (write(fd, &m, sizeof m) != static_cast<ssize_t>(sizeof m)) _exit(5);
}

int open_mode(Mode m) { return m == kExclusive ? 2 | K5_EXCLUSIVE : 2; }

// The writer (a child): the plan, its reports, and the cut at event cut_at
// (-1: none; the count of events is reported at the end).
[[noreturn]] void writer(const std::string &dir, const std::string &path, const Plan &plan, Mode mode, long cut_at,
                         int keep, uint32_t seed, int out) {
  alarm(60);
  keldra::power_cut_arm_for_tests(dir.c_str(), cut_at, keep, seed, kCutExit);
  void *h = k5_open(path.c_str(), open_mode(mode), "0,0,0");
  if (!h) _exit(10);
  long done = 0;
  for (const Step &s : plan.steps) {
    if (s.op == 'S' || s.op == 'C') {
      if (s.op == 'S') {
        k5_sync(0);
        if (ferr() != 0) _exit(11);
      } else {
        if (k5_close(h) != 1) _exit(12);
        h = k5_open(path.c_str(), open_mode(mode), "0,0,0");
        if (!h) _exit(13);
      }
      say(out, 2, done);
      continue;
    }
    say(out, 1, done + 1);
    Rec r = record(key_of(s.key), s.body);
    const int ok = s.op == 'W' ? k5_write(h, r.b, 40) : s.op == 'R' ? k5_rewrite(h, r.b, 40) : k5_delete(h, r.b);
    if (ok != 1) _exit(14);
    ++done;
  }
  if (k5_close(h) != 1) _exit(15);
  say(out, 2, done);
  say(out, 3, keldra::power_events_for_tests());
  _exit(0);
}

struct Files {
  std::map<std::string, std::string> bytes;  // name in the directory -> content
};

std::vector<std::string> names_in(const std::string &dir) {
  std::vector<std::string> out;
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d))
      if (e->d_name[0] != '.') out.push_back(e->d_name);
    closedir(d);
  }
  return out;
}

// The base file (every file of the directory), made once and put back
// before each run.
Files save_dir(const std::string &dir) {
  Files f;
  for (const std::string &name : names_in(dir)) {
    FILE *in = std::fopen((dir + "/" + name).c_str(), "rb");
    if (!in) continue;
    std::string b;
    char buf[8192];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) b.append(buf, n);
    std::fclose(in);
    f.bytes[name] = b;
  }
  return f;
}

void restore_dir(const std::string &dir, const Files &f) {
  for (const std::string &name : names_in(dir)) std::remove((dir + "/" + name).c_str());
  for (const auto &kv : f.bytes) {
    FILE *out = std::fopen((dir + "/" + kv.first).c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(kv.second.data(), 1, kv.second.size(), out);
    std::fclose(out);
  }
}

int wait_child(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

struct Outcome {
  int exit = 0;
  long durable = 0, begun = 0, events = -1;
};

// One run of the plan with a cut; in shared mode another process keeps
// the file open (no calls) until the power goes.
Outcome run_once(const std::string &dir, const std::string &path, const Plan &plan, Mode mode, long cut_at, int keep,
             uint32_t seed) {
  Outcome r;
  pid_t other = -1;
  int hold[2] = {-1, -1};
  if (mode == kShared) {
    int ready[2];
    if (pipe(ready) != 0 || pipe(hold) != 0) return {-1};
    other = fork();
    if (other == 0) {
      alarm(60);
      void *h = k5_open(path.c_str(), 2, "0,0,0");
      char c = h ? 'r' : 'x';
      if (write(ready[1], &c, 1) != 1) _exit(3);
      (void)read(hold[0], &c, 1);
      _exit(0);
    }
    char c = 0;
    if (read(ready[0], &c, 1) != 1 || c != 'r') r.exit = -2;
    close(ready[0]);
    close(ready[1]);
  }
  int log[2];
  if (pipe(log) != 0) return {-1};
  keldra::set_boot_id_for_tests("power-cut test: before");
  pid_t w = fork();
  if (w == 0) {
    close(log[0]);
    writer(dir, path, plan, mode, cut_at, keep, seed, log[1]);
  }
  close(log[1]);
  Msg m;
  while (read(log[0], &m, sizeof m) == static_cast<ssize_t>(sizeof m)) {
    if (m.kind == 1) r.begun = m.value;
    if (m.kind == 2) r.durable = m.value;
    if (m.kind == 3) r.events = m.value;
  }
  close(log[0]);
  const int code = wait_child(w);
  if (r.exit == 0) r.exit = code;
  if (other > 0) {
    // The machine is gone: the other opener with it.
    kill(other, SIGKILL);
    wait_child(other);
    close(hold[0]);
    close(hold[1]);
  }
  keldra::set_boot_id_for_tests("power-cut test: after");
  return r;
}

// The file after the cut: whole, and the content of some moment from the
// last durable point to the operation under way.
std::string check(const std::string &path, const Plan &plan, const Outcome &r) {
  Content got;
  std::string failure = look(path, got);
  if (!failure.empty()) return failure;
  for (long k = r.durable; k <= r.begun && k < static_cast<long>(plan.states.size()); ++k)
    if (got == plan.states[static_cast<size_t>(k)]) return "";
  return "the file holds none of the contents after operations " + std::to_string(r.durable) + " to " +
         std::to_string(r.begun) + " (" + std::to_string(got.size()) + " records)";
}

class PowerCut : public ::testing::Test {
 protected:
  void SetUp() override {
    keldra::set_syncs_skipped_for_tests(true);
    path_ = dir_ / "pc.dat";
    ASSERT_TRUE(make_file(path_));
    void *h = k5_open(path_.c_str(), 2, "0,0,0");
    ASSERT_NE(h, nullptr);
    for (const auto &kv : base_content()) {
      Rec r = record(kv.first, kv.second);
      ASSERT_EQ(k5_write(h, r.b, 40), 1);
    }
    ASSERT_EQ(k5_close(h), 1);
    base_ = save_dir(dir_.path());
  }
  void TearDown() override {
    keldra::set_boot_id_for_tests(nullptr);
    keldra::set_syncs_skipped_for_tests(false);
  }

  // Every cut point of the plan (stride: every n-th), each with the keep
  // modes given; random_points > 0: that many points at random instead.
  void cut_everywhere(const Plan &plan, Mode mode, uint32_t seed, long stride, int random_points) {
    restore_dir(dir_.path(), base_);
    const Outcome full = run_once(dir_.path(), path_, plan, mode, -1, 0, seed);
    ASSERT_EQ(full.exit, 0) << "the run without a cut failed";
    ASSERT_GT(full.events, 0);
    ASSERT_EQ(full.durable, static_cast<long>(plan.states.size()) - 1);
    ASSERT_EQ(check(path_, plan, full), "");
    std::mt19937 rng(seed);
    std::vector<long> points;
    if (random_points > 0)
      for (int i = 0; i < random_points; ++i) points.push_back(static_cast<long>(rng() % full.events));
    else
      for (long at = 0; at < full.events; at += stride) points.push_back(at);
    // Each point once with nothing unforced kept, three times with blocks
    // kept at random (a cut between a write and its sync has many outcomes).
    for (long at : points)
      for (int keep : {0, 1, 2, 3}) {
        SCOPED_TRACE(std::string(kModeNames[mode]) + ", cut at event " + std::to_string(at) + " of " +
                     std::to_string(full.events) + (keep ? ", blocks kept at random (" + std::to_string(keep) + ")" : ", nothing unforced kept") +
                     ", seed " + std::to_string(seed));
        restore_dir(dir_.path(), base_);
        const Outcome r = run_once(dir_.path(), path_, plan, mode, at, keep ? 1 : 0,
                                   seed + static_cast<uint32_t>(at) * 4 + static_cast<uint32_t>(keep));
        ASSERT_EQ(r.exit, kCutExit) << "the writer did not reach the cut";
        ASSERT_EQ(check(path_, plan, r), "");
        if (HasFatalFailure()) return;
      }
  }

  kelmo::testing::TempDir dir_;
  std::string path_;
  Files base_;
};

TEST_F(PowerCut, EverySyncedOperationSurvivesACutAnywhere) {
  struct Case {
    Mode mode;
    uint32_t seed;
  };
  const Case kCases[] = {{kShared, 3}, {kLone, 4}, {kExclusive, 5}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(kModeNames[c.mode]);
    const Plan plan = make_plan(c.seed, 6);
    cut_everywhere(plan, c.mode, c.seed, 1, 0);
    if (HasFatalFailure()) return;
  }
}

TEST_F(PowerCut, LongRunsWithCutsAtRandom) {
  const char *env = std::getenv("KELDRA_POWERCUT_ROUNDS");
  const int rounds = env ? std::atoi(env) : 0;
  if (rounds <= 0) GTEST_SKIP() << "KELDRA_POWERCUT_ROUNDS not set";
  const char *s = std::getenv("KELDRA_CRASH_SEED");
  const uint32_t base = s ? static_cast<uint32_t>(std::strtoul(s, nullptr, 10)) : 1;
  for (int round = 0; round < rounds; ++round) {
    const uint32_t seed = base * 100003u + static_cast<uint32_t>(round);
    const Mode mode = static_cast<Mode>(round % 3);
    SCOPED_TRACE("round " + std::to_string(round));
    cut_everywhere(make_plan(seed, 30), mode, seed, 1, 4);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
