// Writers killed inside their updates: one or two child processes write,
// rewrite and delete records and report each operation through a pipe
// before and after the call; each dies at a kill point of the library
// (a write inside the batch placement, a leaf split, a packed-leaf
// rewrite, a chain update, the header write, or any write; whole or cut
// in half) or is killed with SIGKILL at a random moment. The parent then
// opens the file afresh and, with a handle it keeps open across the
// rounds, checks every number: a read by key and walks along both keys in
// both directions show the same version of it (no error but "not found"),
// the one its last finished operation left, or for the operation a kill
// cut short the one it was writing. In the rounds of an exclusive writer
// (writes held back, synced every few operations) the file is the one of
// its last finished sync, or of the sync under way at the kill. Shared
// writers sync or close and reopen every few operations; in rounds where
// the parent keeps no handle open, a writer alone with the file holds its
// writes back, and the file keeps each writer's operations up to some
// moment no earlier than its last sync or close.
//
// KELDRA_CRASH_ROUNDS sets the number of rounds (30 under make test, 200
// under make fuzz), KELDRA_CRASH_SEED the seed; both are printed, with the
// round and its plan when a check fails.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "keldra/keldra.h"
#include "kelmo/config.h"
#include "kelmo/statusw.h"
#include "platform/keldra/internal/kfile.h"
#include "support/stdlib/internal/tempdir.h"

namespace {

constexpr int kKeys = 120;  // record numbers 0..kKeys-1
constexpr int kMaxWriters = 2;
constexpr int kMaxRec = 160;
constexpr int kMinRec = 24;

int ferr() { return *Astdlib_f_errno(); }

// The record of number n in version v (v >= 1): key 0 the number, key 1
// (duplicates) a group of numbers, the version, a body that compresses in
// part.
std::string record(int n, int v) {
  char head[32];
  std::snprintf(head, sizeof head, "%08d%04d%08d", n, n % 17, v);
  std::string r(head);
  const int len = kMinRec + (v * 37 + n * 11) % (kMaxRec - kMinRec + 1);
  for (int i = static_cast<int>(r.size()); i < len; ++i)
    r += (i / 9 + v) % 3 == 0 ? ' ' : static_cast<char>('A' + (v + i) % 26);
  return r;
}

// The version a record of number n is, or -2 when it is none.
int version_of(int n, const std::string &r) {
  if (r.size() < 20) return -2;
  int v = std::atoi(r.substr(12, 8).c_str());
  return v >= 1 && record(n, v) == r ? v : -2;
}

// One message through the pipe.
enum Kind : int32_t { kStart, kDone, kSyncStart, kSyncDone };
struct Msg {
  int32_t writer, kind, number, version;  // version 0: deleted
};

void send(int fd, const Msg &m) {
  if (write(fd, &m, sizeof m) != static_cast<ssize_t>(sizeof m)) _exit(3);
}

const char *const kStepNames[] = {"any write", "batch placement", "leaf split", "packed-leaf rewrite",
                                  "chain update", "header write"};

// What a round does: its writers, how they open, where they die.
struct Plan {
  int writers = 2;
  bool exclusive = false;  // one writer, mass update, synced every few operations
  int sync_every = 0;
  struct Kill {
    int step = -1;  // -1: killed from outside at a random moment
    int countdown = 0;
    bool torn = false;
  } kill[kMaxWriters];
  long wait_ns = 0;  // the moment of an outside kill

  std::string text() const {
    std::string t = std::to_string(writers) + (exclusive ? " exclusive writer" : " shared writer(s)");
    for (int c = 0; c < writers; ++c) {
      t += c ? "; " : ": ";
      if (kill[c].step < 0)
        t += "killed after " + std::to_string(wait_ns / 1000) + " us";
      else
        t += std::string("kill at ") + kStepNames[kill[c].step] + " write " + std::to_string(kill[c].countdown) +
             (kill[c].torn ? " (half written)" : "");
    }
    return t;
  }
};

Plan make_plan(std::mt19937 &rng) {
  Plan p;
  p.exclusive = rng() % 4 == 0;
  p.writers = p.exclusive ? 1 : 1 + static_cast<int>(rng() % 2);
  p.sync_every = 3 + static_cast<int>(rng() % 20);
  p.wait_ns = static_cast<long>(rng() % 25000000);
  for (int c = 0; c < p.writers; ++c) {
    if (rng() % 5 == 0) continue;  // an outside kill
    int step = static_cast<int>(rng() % keldra::kStepCount);
    if (step == keldra::kStepBatch && !p.exclusive) step = keldra::kStepAny;
    p.kill[c].step = step;
    p.kill[c].countdown = static_cast<int>(rng() % (step == keldra::kStepAny ? 200 : 40));
    p.kill[c].torn = rng() % 3 == 0;
  }
  return p;
}

// Writer c of the plan owns the numbers n with n % writers == c. Versions
// of round r start at (r + 1) * 100000 + 50000 * c, so that each operation
// writes a version not seen before.
[[noreturn]] void writer(const std::string &path, const Plan &plan, int c, uint32_t seed, int base, int fd,
                         std::vector<int> state) {
  std::mt19937 rng(seed);
  void *h = k5_open(path.c_str(), plan.exclusive ? K5_MASS_UPDATE | 2 : 2, "0,0,0");
  if (!h) _exit(4);
  if (plan.kill[c].step >= 0) keldra::set_kill_point_for_tests(plan.kill[c].step, plan.kill[c].countdown, plan.kill[c].torn);
  char buf[kMaxRec + 1];
  for (int version = base, ops = 0;; ++version) {
    if (++ops % plan.sync_every == 0) {
      // A shared writer makes its writes safe by a close as often as by a
      // sync: alone with the file it holds them back until then.
      send(fd, {c, kSyncStart, 0, 0});
      if (!plan.exclusive && rng() % 2 == 0) {
        if (k5_close(h) != 1) _exit(5);
        h = k5_open(path.c_str(), 2, "0,0,0");
        if (!h) _exit(6);
      } else {
        k5_sync(0);
      }
      send(fd, {c, kSyncDone, 0, 0});
    }
    int n = static_cast<int>(rng() % (kKeys / plan.writers)) * plan.writers + c;
    const int v = state[static_cast<size_t>(n)];
    const int next = v > 0 && rng() % 4 == 0 ? 0 : version;
    send(fd, {c, kStart, n, next});
    std::string r = record(n, next > 0 ? next : v);
    std::memcpy(buf, r.data(), r.size());
    int ok = 0;
    if (next == 0)
      ok = k5_delete(h, buf);
    else if (v <= 0)
      ok = k5_write(h, buf, static_cast<int>(r.size()));
    else
      ok = k5_rewrite(h, buf, static_cast<int>(r.size()));
    if (!ok) _exit(10 + ferr());
    send(fd, {c, kDone, n, next});
    state[static_cast<size_t>(n)] = next;
  }
}

// What a file shows of every number: its version, 0 when absent.
using View = std::vector<int>;

std::string key_bytes(int key, int n) {
  char t[16];
  std::snprintf(t, sizeof t, key == 0 ? "%08d" : "%04d", key == 0 ? n : n % 17);
  return t;
}

// Reads every number by key and walks both keys in both directions
// through h; each of the five views must give every number the same
// version. The first disagreement or error goes to `failure`.
bool look(void *h, View &out, std::string &failure) {
  std::vector<View> views;
  View byread(kKeys, 0);
  char buf[kMaxRec + 1];
  for (int n = 0; n < kKeys; ++n) {
    std::string k = record(n, 1);
    std::memcpy(buf, k.data(), k.size());
    int len = k5_read(h, buf, 0);
    if (len == 0) {
      if (ferr() != 8) return failure = "read of number " + std::to_string(n) + " failed with " + std::to_string(ferr()), false;
      continue;
    }
    int v = version_of(n, std::string(buf, static_cast<size_t>(len)));
    if (v < 0) return failure = "read of number " + std::to_string(n) + " gave no version of it", false;
    byread[static_cast<size_t>(n)] = v;
  }
  views.push_back(byread);
  for (int key = 0; key < 2; ++key)
    for (bool forward : {true, false}) {
      const std::string what = "walk of key " + std::to_string(key) + (forward ? " forward" : " backward");
      View seen(kKeys, 0);
      std::memset(buf, forward ? 0 : 0xFF, sizeof buf);
      if (!k5_start(h, buf, key, 0, forward ? 1 : 3)) {
        if (ferr() != 8) return failure = what + ": start failed with " + std::to_string(ferr()), false;
        views.push_back(seen);
        continue;
      }
      std::string last;
      std::set<int> met;
      for (int steps = 0;; ++steps) {
        if (steps > kKeys) return failure = what + ": longer than the file", false;
        int len = forward ? k5_next(h, buf) : k5_previous(h, buf);
        if (len == 0) {
          if (ferr() != 8) return failure = what + ": error " + std::to_string(ferr()) + " after " + (last.empty() ? "the start" : last), false;
          break;
        }
        std::string r(buf, static_cast<size_t>(len));
        if (r.size() < 20) return failure = what + ": a short record", false;
        int n = std::atoi(r.substr(0, 8).c_str());
        if (n < 0 || n >= kKeys) return failure = what + ": no number of ours: " + r.substr(0, 8), false;
        std::string kb = key == 0 ? r.substr(0, 8) : r.substr(8, 4);
        if (kb != key_bytes(key, n)) return failure = what + ": number " + std::to_string(n) + " under another key", false;
        if (!last.empty() && (forward ? kb < last : kb > last)) return failure = what + ": out of key order at " + kb, false;
        if (!met.insert(n).second) return failure = what + ": number " + std::to_string(n) + " twice", false;
        last = kb;
        int v = version_of(n, r);
        if (v < 0) return failure = what + ": number " + std::to_string(n) + " as no version of it", false;
        seen[static_cast<size_t>(n)] = v;
      }
      views.push_back(seen);
    }
  static const char *const kViewNames[] = {"read by key", "key 0 forward", "key 0 backward", "key 1 forward",
                                           "key 1 backward"};
  for (size_t i = 1; i < views.size(); ++i)
    for (int n = 0; n < kKeys; ++n)
      if (views[i][static_cast<size_t>(n)] != views[0][static_cast<size_t>(n)])
        return failure = "number " + std::to_string(n) + ": " + kViewNames[0] + " gives version " +
                         std::to_string(views[0][static_cast<size_t>(n)]) + ", " + kViewNames[i] + " " +
                         std::to_string(views[i][static_cast<size_t>(n)]),
               false;
  out = views[0];
  return true;
}

View shown(const std::vector<int> &state) {
  View v(kKeys, 0);
  for (int n = 0; n < kKeys; ++n) v[static_cast<size_t>(n)] = state[static_cast<size_t>(n)] > 0 ? state[static_cast<size_t>(n)] : 0;
  return v;
}

std::string first_difference(const View &got, const View &want) {
  for (int n = 0; n < kKeys; ++n)
    if (got[static_cast<size_t>(n)] != want[static_cast<size_t>(n)])
      return "number " + std::to_string(n) + " version " + std::to_string(got[static_cast<size_t>(n)]) + ", not " +
             std::to_string(want[static_cast<size_t>(n)]);
  return "";
}

// Handles and the no-lock word put back whatever way a run ends, so that a
// failed run leaves nothing to the tests after it.
struct Cleanup {
  void *handles[2] = {nullptr, nullptr};
  ~Cleanup() {
    *Astdlib_f_no_lock() = 0;
    ACSetValueLong("K_BUFFERS", 0, 256);
    keldra::set_kill_point_for_tests(-1, 0, false);
    for (void *h : handles)
      if (h) k5_close(h);
  }
};

// Writers still running when a round gives up: killed and waited for, and
// their pipe closed.
struct Writers {
  pid_t pid[kMaxWriters] = {};
  int n = 0;
  int pipe_end = -1;
  ~Writers() {
    if (pipe_end >= 0) close(pipe_end);
    for (int c = 0; c < n; ++c)
      if (pid[c] > 0) {
        kill(pid[c], SIGKILL);
        waitpid(pid[c], nullptr, 0);
      }
  }
};

// Runs `rounds` rounds from `seed`: the empty string, or what failed.
std::string crash_run(int rounds, uint32_t seed, bool &broken_seen) {
  std::mt19937 rng(seed);
  kelmo::testing::TempDir dir;
  const std::string path = dir / "crash";
  // Small blocks (raised to hold 4 entries) for many splits and a small
  // cache, so that an exclusive writer writes pages out while it places
  // its batch; compressed and scrambled records, so that rewrites move and
  // space is reused.
  k5_init_cfg();
  ACSetValueLong("K_BUFFERS", 0, 16);
  if (!k5_make(path.c_str(), "crash", "1,0,0,70,1", "160,24,2", "1,0,8,0,1,1,4,8", nullptr))
    return "make failed with " + std::to_string(ferr());
  Cleanup keep;
  std::vector<int> state(kKeys, -1);  // -1 never written, 0 deleted
  for (int round = 0; round < rounds; ++round) {
    const Plan plan = make_plan(rng);
    uint32_t seeds[kMaxWriters];
    for (uint32_t &s : seeds) s = static_cast<uint32_t>(rng());
    const std::string where = "round " + std::to_string(round) + ", seed " + std::to_string(seed) + " (" + plan.text() + "): ";
    // The kept handle stays open across shared rounds (another process
    // going on after the kill); an exclusive writer needs the file alone.
    if (plan.exclusive && keep.handles[0]) {
      k5_close(keep.handles[0]);
      keep.handles[0] = nullptr;
    }
    if (!plan.exclusive && !keep.handles[0] && round % 2 == 0) {
      keep.handles[0] = k5_open(path.c_str(), 2, "0,0,0");
      if (!keep.handles[0]) return where + "the kept open failed with " + std::to_string(ferr());
    }
    int fds[2];
    if (pipe(fds) != 0) return where + "no pipe";
    Writers running;
    running.pipe_end = fds[0];
    pid_t *const kids = running.pid;
    for (int c = 0; c < plan.writers; ++c) {
      kids[c] = fork();
      if (kids[c] < 0) return where + "no fork";
      running.n = c + 1;
      if (kids[c] == 0) {
        close(fds[0]);
        writer(path, plan, c, seeds[c], (round + 1) * 100000 + 50000 * c, fds[1], state);
      }
    }
    close(fds[1]);
    std::vector<Msg> msgs;
    auto take = [&](int timeout_ms) {
      struct pollfd pfd = {fds[0], POLLIN, 0};
      Msg m;
      if (poll(&pfd, 1, timeout_ms) <= 0 || read(fds[0], &m, sizeof m) != static_cast<ssize_t>(sizeof m)) return false;
      msgs.push_back(m);
      return true;
    };
    // The moment counts from each writer's first finished operation, so
    // that a slow start (a loaded machine) does not leave rounds without
    // updates to cut short. Writers with a kill point get time to reach it.
    bool alive[kMaxWriters] = {}, started[kMaxWriters] = {};
    int status[kMaxWriters] = {};
    for (int c = 0; c < plan.writers; ++c) alive[c] = true;
    auto reap = [&] {
      int left = 0;
      for (int c = 0; c < plan.writers; ++c) {
        if (alive[c] && waitpid(kids[c], &status[c], WNOHANG) == kids[c]) {
          alive[c] = false;
          kids[c] = 0;
        }
        left += alive[c];
      }
      return left;
    };
    for (;;) {
      reap();
      bool waiting = false;
      for (int c = 0; c < plan.writers; ++c) waiting = waiting || (alive[c] && !started[c]);
      if (!waiting) break;
      if (!take(100)) continue;
      const Msg &m = msgs.back();
      if (m.writer < 0 || m.writer >= plan.writers) return where + "a message of no writer";
      if (m.kind == kDone) started[m.writer] = true;
    }
    bool any_point = false;
    for (int c = 0; c < plan.writers; ++c) any_point = any_point || plan.kill[c].step >= 0;
    struct timespec t0;
    clock_gettime(CLOCK_MONOTONIC, &t0);
    const long budget = any_point ? 300000000L : plan.wait_ns;
    for (;;) {
      struct timespec t;
      clock_gettime(CLOCK_MONOTONIC, &t);
      if ((t.tv_sec - t0.tv_sec) * 1000000000L + (t.tv_nsec - t0.tv_nsec) >= budget || reap() == 0) break;
      take(any_point ? 1 : 0);
    }
    for (int c = 0; c < plan.writers; ++c)
      if (alive[c]) {
        kill(kids[c], SIGKILL);
        if (waitpid(kids[c], &status[c], 0) != kids[c]) return where + "no writer to wait for";
        alive[c] = false;
        kids[c] = 0;
      }
    while (take(0)) {
    }
    close(fds[0]);
    running.pipe_end = -1;
    for (int c = 0; c < plan.writers; ++c)
      if (!WIFSIGNALED(status[c]) || WTERMSIG(status[c]) != SIGKILL)
        return where + "writer " + std::to_string(c) + " ended by itself, status " +
               std::to_string(WIFEXITED(status[c]) ? WEXITSTATUS(status[c]) : -1);

    // What the messages say: every finished operation, the one each writer
    // had under way, and its syncs (and closes).
    const std::vector<int> round_start = state;
    std::vector<int> synced = state, at_sync = state;
    std::map<int, int> cut;  // number -> the version its operation was writing
    bool in_sync = false;
    struct Op {
      int number, version;
    };
    std::vector<Op> done[kMaxWriters];     // each writer's finished operations, in order
    size_t safe[kMaxWriters] = {};         // of which the last sync or close made safe
    bool pending[kMaxWriters] = {};        // an operation under way at the kill
    Op under_way[kMaxWriters] = {};
    for (const Msg &m : msgs) {
      if (m.writer < 0 || m.writer >= plan.writers || m.number < 0 || m.number >= kKeys) return where + "a bad message";
      switch (m.kind) {
        case kStart:
          cut[m.number] = m.version;
          pending[m.writer] = true;
          under_way[m.writer] = {m.number, m.version};
          break;
        case kDone:
          cut.erase(m.number);
          state[static_cast<size_t>(m.number)] = m.version;
          done[m.writer].push_back({m.number, m.version});
          pending[m.writer] = false;
          break;
        case kSyncStart:
          in_sync = true;
          at_sync = state;
          break;
        case kSyncDone:
          in_sync = false;
          synced = state;
          safe[m.writer] = done[m.writer].size();
          break;
        default: return where + "a bad message";
      }
    }

    void *fresh = k5_open(path.c_str(), 2, "0,0,0");
    if (!fresh) return where + "the open after the kill failed with " + std::to_string(ferr());
    if (ferr() != 0 && ferr() != 100) return where + "the open after the kill gave " + std::to_string(ferr());
    broken_seen = broken_seen || ferr() == 100;
    keep.handles[1] = fresh;
    // The handles read without record locks, so that they do not stop
    // each other.
    *Astdlib_f_no_lock() = 1;
    View got;
    std::string failure;
    if (!look(fresh, got, failure)) return where + failure;
    if (plan.exclusive) {
      // Nothing after the last sync, or (a kill inside a sync) all of it.
      const View before = shown(synced), after = shown(at_sync);
      if (got != before && !(in_sync && got == after))
        return where + "the file is not the one of a sync: " + first_difference(got, before) +
               (in_sync ? " (nor the one of the sync under way: " + first_difference(got, after) + ")" : "");
      state = got == before ? synced : at_sync;
    } else if (!keep.handles[0]) {
      // Nobody else had the file open: a writer alone with it held its
      // writes back, so a kill may take those since its last sync or close
      // (and before the other writer arrived). The file keeps, of each
      // writer's operations, the ones up to some moment: all of them up to
      // its last sync or close, maybe more, in order.
      for (int c = 0; c < plan.writers; ++c) {
        std::vector<int> s = round_start;
        auto owned = [&](int n) { return n % plan.writers == c; };
        auto wrong = [&](int n) {
          const int v = s[static_cast<size_t>(n)] > 0 ? s[static_cast<size_t>(n)] : 0;
          return owned(n) && v != got[static_cast<size_t>(n)] ? 1 : 0;
        };
        const size_t total = done[c].size() + (pending[c] ? 1 : 0);
        auto op = [&](size_t i) { return i < done[c].size() ? done[c][i] : under_way[c]; };
        for (size_t i = 0; i < safe[c]; ++i) s[static_cast<size_t>(op(i).number)] = op(i).version;
        int mismatches = 0;
        for (int n = 0; n < kKeys; ++n) mismatches += wrong(n);
        const int at_safe = mismatches;
        for (size_t p = safe[c]; mismatches != 0 && p < total; ++p) {
          const int n = op(p).number;
          mismatches -= wrong(n);
          s[static_cast<size_t>(n)] = op(p).version;
          mismatches += wrong(n);
        }
        if (mismatches != 0)
          return where + "writer " + std::to_string(c) + ": the file holds no run of its operations from its last sync (" +
                 std::to_string(safe[c]) + " of " + std::to_string(done[c].size()) + " operations; " +
                 std::to_string(at_safe) + " numbers differ there)";
        for (int n = 0; n < kKeys; ++n)
          if (owned(n)) state[static_cast<size_t>(n)] = s[static_cast<size_t>(n)];
      }
    } else {
      const View want = shown(state);
      for (int n = 0; n < kKeys; ++n) {
        const int g = got[static_cast<size_t>(n)], w = want[static_cast<size_t>(n)];
        auto c = cut.find(n);
        if (g == w) continue;
        if (c != cut.end() && g == c->second) {
          state[static_cast<size_t>(n)] = c->second;
          continue;
        }
        return where + "number " + std::to_string(n) + " reads as version " + std::to_string(g) + ", not " +
               std::to_string(w) + (c != cut.end() ? " nor the " + std::to_string(c->second) + " being written" : "");
      }
    }
    // The handle kept open across the kill sees the same.
    if (keep.handles[0]) {
      View kept;
      if (!look(keep.handles[0], kept, failure)) return where + "kept handle: " + failure;
      if (kept != got) return where + "kept handle: " + first_difference(kept, got);
    }
    *Astdlib_f_no_lock() = 0;
    k5_close(fresh);
    keep.handles[1] = nullptr;
  }
  return "";
}

int env_int(const char *name, int fallback) {
  const char *v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}

TEST(K5Crash, KilledWritersLeaveEveryRecordWholeAcrossItsKeys) {
  const int rounds = env_int("KELDRA_CRASH_ROUNDS", 30);
  const uint32_t seed = static_cast<uint32_t>(env_int("KELDRA_CRASH_SEED", 27));
  std::printf("crash test: %d rounds, seed %u (KELDRA_CRASH_ROUNDS, KELDRA_CRASH_SEED)\n", rounds, seed);
  std::fflush(stdout);
  bool broken_seen = false;
  EXPECT_EQ(crash_run(rounds, seed, broken_seen), "");
  // Writers spend most of their time inside updates: over enough rounds
  // some kill lands inside one, and the file must say so.
  if (rounds >= 10) {
    EXPECT_TRUE(broken_seen);
  }
}

// Runs that failed before killed updates were undone, each kept with its
// seed and the rounds up to the failing one (the round's plan, and so its
// kill point, follows from the seed).
TEST(K5Crash, RunsThatFailedBefore) {
  struct Case {
    uint32_t seed;
    int rounds;
    const char *what;
  };
  const Case kCases[] = {
      {1, 1, "two writers killed at any write: a number read by key differs from the walk of key 1"},
      {2, 1, "exclusive writer killed inside a leaf split, half written: a read by key failed with 6"},
      {3, 5, "killed inside a chain update, half written: a start on key 1 failed with 6"},
      {4, 7, "exclusive writer killed inside the batch placement: the file of no sync"},
      {5, 3, "two writers, one killed half-way through a write: a walk of key 0 ended with 6"},
      {6, 5, "exclusive writer killed inside a packed-leaf rewrite: the file of no sync"},
      {7, 3, "exclusive writer killed at a write cut in half: a read by key failed with 6"},
      {8, 3, "killed inside a chain update: a start on key 1 failed with 6"},
      {27, 25, "a writer's close cleared the mark of the other writer killed in its update: a number read by key "
               "is missing from the walk of key 1"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    bool broken_seen = false;
    EXPECT_EQ(crash_run(c.rounds, c.seed, broken_seen), "");
  }
}

}  // namespace
