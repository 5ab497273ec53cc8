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
// A second mode has two writers share the file, each keeping a log of what
// it finished, and checks that every operation either finished while both
// had the file open is there (below, before pair_run).
//
// KELDRA_CRASH_ROUNDS sets the number of rounds (30 under make test, 200
// under make fuzz), KELDRA_CRASH_PAIR_ROUNDS those of the two-writer mode
// (30 under make test), KELDRA_CRASH_SEED the seed; they are printed, with
// the round and its plan when a check fails.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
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
#include "platform/linked/keldra/internal/kfile.h"
#include "platform/linked/keldra/internal/testchild.h"
#include "support/stdlib/internal/tempdir.h"

namespace {

constexpr int kKeys = 120;  // record numbers 0..kKeys-1
constexpr int kMaxWriters = 2;
constexpr int kMaxRec = 160;
constexpr int kMinRec = 24;

int ferr() { return *Astdlib_f_errno(); }

// The record of number n in version v (v >= 1): key 0 the number, key 1
// (duplicates) a group of numbers, the version (10 digits: every positive
// int), a body that compresses in part.
std::string record(int n, int v) {
  char head[32];
  std::snprintf(head, sizeof head, "%08d%04d%010d", n, n % 17, v);
  std::string r(head);
  const int len = kMinRec + static_cast<int>((int64_t{v} * 37 + n * 11) % (kMaxRec - kMinRec + 1));
  for (int i = static_cast<int>(r.size()); i < len; ++i)
    r += (i / 9 + v) % 3 == 0 ? ' ' : static_cast<char>('A' + (v + i) % 26);
  return r;
}

// The version a record of number n is, or -2 when it is none.
int version_of(int n, const std::string &r) {
  if (r.size() < 20) return -2;
  int v = std::atoi(r.substr(12, 10).c_str());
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

// Writer c of the plan owns the numbers n with n % writers == c. Its
// versions are base + c + i * writers, the round's base above every version
// of the rounds before, so that each operation writes a version not seen
// before however many rounds run.
[[noreturn]] void writer(const std::string &path, const Plan &plan, int c, uint32_t seed, int base, int fd,
                         std::vector<int> state) {
  std::mt19937 rng(seed);
  void *h = k5_open(path.c_str(), plan.exclusive ? K5_MASS_UPDATE | 2 : 2, "0,0,0");
  if (!h) _exit(4);
  if (plan.kill[c].step >= 0) keldra::set_kill_point_for_tests(plan.kill[c].step, plan.kill[c].countdown, plan.kill[c].torn);
  char buf[kMaxRec + 1];
  for (int version = base + c, ops = 0;; version += plan.writers) {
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
// version. The first disagreement or error goes to `failure`. With `only`
// at 0 or 1, the numbers n with n % 2 == only alone are looked at: another
// process may be changing the others meanwhile.
bool look(void *h, View &out, std::string &failure, int only = -1) {
  std::vector<View> views;
  View byread(kKeys, 0);
  char buf[kMaxRec + 1];
  for (int n = 0; n < kKeys; ++n) {
    if (only >= 0 && n % 2 != only) continue;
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
        if (steps > (only >= 0 ? 8 * kKeys : kKeys)) return failure = what + ": longer than the file", false;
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
        last = kb;
        if (only >= 0 && n % 2 != only) continue;
        if (!met.insert(n).second) return failure = what + ": number " + std::to_string(n) + " twice", false;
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
  int next_base = 1;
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
        writer(path, plan, c, seeds[c], next_base, fds[1], state);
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
      next_base = std::max(next_base, m.version + 1);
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

// Two writers that share the file. Each opens it, works on its own numbers
// (n % 2 == c) with WRITE, REWRITE and DELETE, and every few operations
// closes and opens it again or syncs; each dies at a kill point of the
// library now and then, else the parent kills it with SIGKILL at a moment
// of its choosing. Each writer keeps a log of its own, each entry one
// write(2) of the file, which a kill does not undo: the operation it begins
// (before the call), the one that returned (after the call, before its
// next step), its opens, closes and syncs, each with the monotonic clock.
// A kill between a call's return and its entry only loses the knowledge of
// its success (the operation counts as under way), never claims one.
//
// What the file must keep of writer X: every operation that returned before
// its own last close or sync returned, and every one that returned before a
// moment at which both writers had the file open (each between the note
// after its open and the note before its close, or the moment before the
// parent killed it). A writer alone with the file may hold its writes back,
// but it hands them over before another opener gets the file, and it never
// holds them back while another process has it open. Past that, a writer
// may have held its last operations back, so the file shows its operations
// up to some moment, in order, the one under way whole or not at all.
//
// After a round two fresh processes open the file at the same moment, one
// of them undoing what the kill left, and look: the parent and a child,
// which read every number by key and walk both keys both ways, their views
// to agree; or, every other round or so, the next round's writers, each
// looking at its own numbers (the other changes its own meanwhile) before
// it goes on from what it saw.
//
// A writer with a kill point may die by itself at any moment, and a killed
// process gives its locks back only once its memory is torn down (tens of
// milliseconds under the sanitizers on a loaded machine), while its parent
// may not see it dead yet: it is known to have had the file open only up to
// its last entry. A writer without one lived until the parent killed it.
enum PairLogKind : int32_t { kOpened, kClosing, kClosed, kSynced, kBegin, kEnd, kSeen };
struct PairLogEntry {
  int32_t kind, number, version, unused;
  int64_t ns;
};

int64_t now_ns() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

// Writer c's numbers are n % 2 == c; its versions first_version + 2i. One
// that opens right after the kill of the round before (look) first looks at
// its numbers as an opener does after a check (what failed in fail_path),
// notes what it saw and goes on from there.
[[noreturn]] void pair_writer(const std::string &path, int c, const Plan::Kill &kill, uint32_t seed, int first_version,
                              int log_fd, int ready_fd, bool first_look, const std::string &fail_path,
                              std::vector<int> state) {
  std::mt19937 rng(seed);
  auto note = [&](int32_t kind, int n, int v) {
    const PairLogEntry e = {kind, n, v, 0, now_ns()};
    if (write(log_fd, &e, sizeof e) != static_cast<ssize_t>(sizeof e)) _exit(3);
  };
  void *h = k5_open(path.c_str(), 2, "0,0,0");
  if (!h) _exit(4);
  note(kOpened, 0, 0);
  if (first_look) {
    View seen;
    std::string failure;
    *Astdlib_f_no_lock() = 1;
    if (!look(h, seen, failure, c)) {
      FILE *out = std::fopen(fail_path.c_str(), "w");
      if (out) {
        std::fputs(failure.c_str(), out);
        std::fclose(out);
      }
      _exit(7);
    }
    *Astdlib_f_no_lock() = 0;
    for (int n = c; n < kKeys; n += 2) {
      note(kSeen, n, seen[static_cast<size_t>(n)]);
      state[static_cast<size_t>(n)] = seen[static_cast<size_t>(n)];
    }
  }
  if (write(ready_fd, "r", 1) != 1) _exit(3);
  close(ready_fd);
  if (kill.step >= 0) keldra::set_kill_point_for_tests(kill.step, kill.countdown, kill.torn);
  const int every = 2 + static_cast<int>(rng() % 12);
  char buf[kMaxRec + 1];
  for (int version = first_version, ops = 0;; version += 2) {
    if (++ops % every == 0) {
      if (rng() % 3 != 0) {
        note(kClosing, 0, 0);
        if (k5_close(h) != 1) _exit(5);
        note(kClosed, 0, 0);
        // Now and then the other writer has the file alone for a while,
        // so that it keeps the gate and holds its writes back.
        if (rng() % 4 == 0) usleep(static_cast<useconds_t>(rng() % 3000));
        h = k5_open(path.c_str(), 2, "0,0,0");
        if (!h) _exit(6);
        note(kOpened, 0, 0);
      } else {
        k5_sync(0);
        note(kSynced, 0, 0);
      }
    }
    const int n = static_cast<int>(rng() % (kKeys / 2)) * 2 + c;
    const int v = state[static_cast<size_t>(n)];
    const int next = v > 0 && rng() % 4 == 0 ? 0 : version;
    note(kBegin, n, next);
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
    note(kEnd, n, next);
    state[static_cast<size_t>(n)] = next;
  }
}

// One writer's log, read back after the kill.
struct PairHistory {
  struct Op {
    int number, version;
    bool ended;
    int64_t ns;  // when its end was noted
  };
  std::vector<Op> ops;  // in order; only the last may not have ended
  size_t synced = 0;    // operations ended before its last close or sync returned
  // When it surely had the file open: from the note after an open returned
  // to the note before its close began, or to the moment before its kill.
  std::vector<std::pair<int64_t, int64_t>> open;
  int highest = 0;  // the highest version it began
  View seen = View(kKeys, 0);  // what its first look saw of its numbers
};

// killed_ns: a moment before the kill at which the writer still lived, or -1
// when it died by itself (at a kill point): then its last entry's moment.
std::string read_history(const std::string &name, int64_t killed_ns, PairHistory &out) {
  const std::string bytes = kelmo::testing::read_file(name);
  const size_t count = bytes.size() / sizeof(PairLogEntry);
  bool open = false;
  int64_t last = -1;
  for (size_t i = 0; i < count; ++i) {
    PairLogEntry e;
    std::memcpy(&e, bytes.data() + i * sizeof e, sizeof e);
    last = e.ns;
    switch (e.kind) {
      case kOpened:
        open = true;
        out.open.push_back({e.ns, e.ns});
        break;
      case kClosing:
        if (!open) return name + ": a close of no open";
        open = false;
        out.open.back().second = e.ns;
        break;
      case kClosed:
      case kSynced: out.synced = out.ops.size(); break;
      case kSeen:
        if (e.number < 0 || e.number >= kKeys) return name + ": no number of ours";
        out.seen[static_cast<size_t>(e.number)] = e.version;
        break;
      case kBegin:
        if (!out.ops.empty() && !out.ops.back().ended) return name + ": an operation began before the last ended";
        if (e.number < 0 || e.number >= kKeys) return name + ": no number of ours";
        out.ops.push_back({e.number, e.version, false, 0});
        out.highest = std::max(out.highest, e.version);
        break;
      case kEnd:
        if (out.ops.empty() || out.ops.back().ended || out.ops.back().number != e.number) return name + ": an end of no operation";
        out.ops.back().ended = true;
        out.ops.back().ns = e.ns;
        break;
      default: return name + ": a bad entry";
    }
  }
  if (open) out.open.back().second = killed_ns >= 0 ? killed_ns : last;
  return "";
}

// A writer's log as text, times in microseconds from `base`, for a failure.
std::string describe(const PairHistory &h, int64_t base) {
  auto us = [&](int64_t ns) { return std::to_string((ns - base) / 1000); };
  std::string t = "open";
  for (const auto &o : h.open) t += " [" + us(o.first) + ", " + us(o.second) + "]";
  t += "; " + std::to_string(h.synced) + " synced; operations:";
  for (const PairHistory::Op &o : h.ops) {
    t += ' ';
    t += std::to_string(o.number);
    t += '=';
    t += std::to_string(o.version);
    if (o.ended) {
      t += '@';
      t += us(o.ns);
    } else {
      t += " (under way)";
    }
  }
  return t;
}

// Whether the file keeps writer c's operations up to some moment no earlier
// than the ones it must keep; its numbers' state goes to `state`.
std::string check_writer(int c, const PairHistory &mine, const PairHistory &other, const std::vector<int> &start,
                         const View &got, std::vector<int> &state) {
  // The last moment at which both had the file open.
  int64_t both = -1;
  for (const auto &a : mine.open)
    for (const auto &b : other.open)
      if (std::max(a.first, b.first) <= std::min(a.second, b.second)) both = std::max(both, std::min(a.second, b.second));
  size_t must = mine.synced;
  for (size_t i = 0; i < mine.ops.size(); ++i)
    if (mine.ops[i].ended && mine.ops[i].ns < both) must = std::max(must, i + 1);
  auto shows = [&](size_t upto) {
    View v(kKeys, 0);
    for (int n = c; n < kKeys; n += 2) v[static_cast<size_t>(n)] = start[static_cast<size_t>(n)] > 0 ? start[static_cast<size_t>(n)] : 0;
    for (size_t i = 0; i < upto; ++i) v[static_cast<size_t>(mine.ops[i].number)] = mine.ops[i].version;
    return v;
  };
  auto differ = [&](const View &v) {
    int d = 0;
    for (int n = c; n < kKeys; n += 2) d += v[static_cast<size_t>(n)] != got[static_cast<size_t>(n)];
    return d;
  };
  for (size_t p = must; p <= mine.ops.size(); ++p)
    if (differ(shows(p)) == 0) {
      for (int n = c; n < kKeys; n += 2) state[static_cast<size_t>(n)] = got[static_cast<size_t>(n)];
      return "";
    }
  std::string t = "writer " + std::to_string(c) + ": the file does not keep its " + std::to_string(must) + " operations of " +
                  std::to_string(mine.ops.size()) + " that it must keep";
  for (size_t p = must; p-- > 0;)
    if (differ(shows(p)) == 0) return t + "; it keeps the first " + std::to_string(p) + " (the last " + std::to_string(must - p) + " lost)";
  const View want = shows(must);
  for (int n = c; n < kKeys; n += 2)
    if (want[static_cast<size_t>(n)] != got[static_cast<size_t>(n)])
      return t + "; number " + std::to_string(n) + " reads as version " + std::to_string(got[static_cast<size_t>(n)]) + ", not " +
             std::to_string(want[static_cast<size_t>(n)]);
  return t;
}

// The check's second opener: opens when told, looks, and reports its view
// (or what failed) through the pipe.
[[noreturn]] void pair_checker(const std::string &path, int go_fd, int out_fd) {
  char b;
  if (read(go_fd, &b, 1) != 1) _exit(3);
  View got(kKeys, 0);
  std::string failure;
  void *h = k5_open(path.c_str(), 2, "0,0,0");
  if (!h)
    failure = "the open failed with " + std::to_string(ferr());
  else if (ferr() != 0 && ferr() != 100)
    failure = "the open gave " + std::to_string(ferr());
  else if (look(h, got, failure))
    failure.clear();
  if (h && k5_close(h) != 1 && failure.empty()) failure = "the close failed with " + std::to_string(ferr());
  failure.resize(200, '\0');
  if (write(out_fd, got.data(), got.size() * sizeof(int)) != static_cast<ssize_t>(got.size() * sizeof(int)) ||
      write(out_fd, failure.data(), failure.size()) != static_cast<ssize_t>(failure.size()))
    _exit(3);
  _exit(0);
}

bool read_all(int fd, void *buf, size_t n, int timeout_ms) {
  char *p = static_cast<char *>(buf);
  while (n > 0) {
    struct pollfd pfd = {fd, POLLIN, 0};
    if (poll(&pfd, 1, timeout_ms) <= 0) return false;
    ssize_t r = read(fd, p, n);
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

std::string pair_run(int rounds, uint32_t seed) {
  std::mt19937 rng(seed);
  kelmo::testing::TempDir dir;
  const std::string path = dir / "pair";
  k5_init_cfg();
  ACSetValueLong("K_BUFFERS", 0, 16);
  if (!k5_make(path.c_str(), "pair", "1,0,0,70,1", "160,24,2", "1,0,8,0,1,1,4,8", nullptr))
    return "make failed with " + std::to_string(ferr());
  Cleanup keep;
  std::vector<int> state(kKeys, 0);  // 0: absent
  int next_version = 2;
  // A round may leave its check to the writers of the next, which then open
  // right after the kill, one of them undoing what it left, and look first.
  bool look_first = false;
  PairHistory before[2];
  std::vector<int> before_start;
  std::string before_where;
  int64_t before_t0 = 0;
  for (int round = 0; round < rounds; ++round) {
    uint32_t seeds[2];
    for (uint32_t &s : seeds) s = static_cast<uint32_t>(rng());
    // Where each writer dies: now and then at a kill point of the library,
    // else (or when it never reaches the point) killed from outside, at a
    // moment counted from when both had opened; now and then both at once.
    Plan::Kill kills[2];
    long wait_ns[2];
    std::string plan;
    for (int c = 0; c < 2; ++c) {
      wait_ns[c] = static_cast<long>(rng() % 20000000);
      if (rng() % 3 == 0) {
        // Time to reach the point; the other writer goes on meanwhile.
        kills[c].step = static_cast<int>(rng() % keldra::kStepCount);
        kills[c].countdown = static_cast<int>(rng() % (kills[c].step == keldra::kStepAny ? 200 : 40));
        kills[c].torn = rng() % 3 == 0;
        wait_ns[c] = 300000000L;
      }
    }
    if (rng() % 4 == 0) wait_ns[1] = wait_ns[0];
    for (int c = 0; c < 2; ++c) {
      plan += c ? "; " : "";
      if (kills[c].step >= 0)
        plan += std::string("kill at ") + kStepNames[kills[c].step] + " write " + std::to_string(kills[c].countdown) +
                (kills[c].torn ? " (half written)" : "") + " or ";
      plan += "killed after " + std::to_string(wait_ns[c] / 1000) + " us";
    }
    const std::string where = "round " + std::to_string(round) + ", seed " + std::to_string(seed) + " (" + plan + "): ";
    std::string logs[2], fails[2];
    int log_fds[2] = {-1, -1};
    for (int c = 0; c < 2; ++c) {
      fails[c] = dir / ("writer" + std::to_string(c) + ".failed");
      logs[c] = dir / ("writer" + std::to_string(c) + ".log");
      log_fds[c] = open(logs[c].c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
      if (log_fds[c] < 0) return where + "no log";
    }
    int ready[2];
    if (pipe(ready) != 0) return where + "no pipe";
    Writers running;
    running.pipe_end = ready[0];
    for (int c = 0; c < 2; ++c) {
      running.pid[c] = fork();
      if (running.pid[c] < 0) return where + "no fork";
      running.n = c + 1;
      if (running.pid[c] == 0) {
        close(ready[0]);
        pair_writer(path, c, kills[c], seeds[c], next_version + c, log_fds[c], ready[1], look_first, fails[c], state);
      }
    }
    close(ready[1]);
    for (int fd : log_fds) close(fd);
    // Both writers opened (or one ended by itself: its status says why).
    char r[2];
    const bool both = read_all(ready[0], r, 2, 20000);
    const int64_t t0 = now_ns();
    // The moment noted before each kill is one at which the writer still
    // lived; one with a kill point is known alive up to its last entry.
    int64_t killed_ns[2] = {-1, -1};
    int order[2] = {0, 1};
    if (wait_ns[1] < wait_ns[0]) std::swap(order[0], order[1]);
    int status[2] = {};
    for (int c : order) {
      if (both)
        while (now_ns() - t0 < wait_ns[c]) {
          struct timespec pause = {0, 50000};
          nanosleep(&pause, nullptr);
        }
      if (kills[c].step < 0) killed_ns[c] = now_ns();
      kill(running.pid[c], SIGKILL);
    }
    for (int c = 0; c < 2; ++c) {
      if (running.pid[c] == 0) continue;
      if (waitpid(running.pid[c], &status[c], 0) != running.pid[c]) return where + "no writer to wait for";
      running.pid[c] = 0;
    }
    for (int c = 0; c < 2; ++c)
      if (WIFEXITED(status[c]) && WEXITSTATUS(status[c]) == 7)
        return before_where + "writer " + std::to_string(c) + " of the next round, looking first: " + kelmo::testing::read_file(fails[c]);
    for (int c = 0; c < 2; ++c)
      if (!WIFSIGNALED(status[c]) || WTERMSIG(status[c]) != SIGKILL)
        return where + "writer " + std::to_string(c) + " ended by itself, status " +
               std::to_string(WIFEXITED(status[c]) ? WEXITSTATUS(status[c]) : -1);
    if (!both) return where + "the writers did not open";

    PairHistory hist[2];
    for (int c = 0; c < 2; ++c)
      if (std::string e = read_history(logs[c], killed_ns[c], hist[c]); !e.empty()) return where + e;
    next_version = std::max({next_version, hist[0].highest, hist[1].highest}) + 2;
    next_version += next_version % 2;
    if (look_first) {
      // What this round's writers saw of their numbers first is what the
      // round before left.
      View seen(kKeys, 0);
      for (int n = 0; n < kKeys; ++n) seen[static_cast<size_t>(n)] = hist[n % 2].seen[static_cast<size_t>(n)];
      for (int c = 0; c < 2; ++c)
        if (std::string e = check_writer(c, before[c], before[1 - c], before_start, seen, state); !e.empty())
          return before_where + "as the next round's writers saw it: " + e + "\n  writer 0: " + describe(before[0], before_t0) +
                 "\n  writer 1: " + describe(before[1], before_t0);
    }
    const std::vector<int> start = state;
    look_first = round + 1 < rounds && rng() % 2 == 0;
    if (look_first) {
      before[0] = hist[0];
      before[1] = hist[1];
      before_start = start;
      before_where = where;
      before_t0 = t0;
      continue;
    }

    // Two fresh openers at once: the child, and this process.
    int go[2], back[2];
    if (pipe(go) != 0 || pipe(back) != 0) return where + "no pipe";
    *Astdlib_f_no_lock() = 1;  // the views read without record locks
    pid_t checker = fork();
    if (checker < 0) return where + "no fork";
    if (checker == 0) {
      close(go[1]);
      close(back[0]);
      pair_checker(path, go[0], back[1]);
    }
    close(go[0]);
    close(back[1]);
    close(ready[0]);
    running.pid[0] = checker;
    running.n = 1;
    running.pipe_end = back[0];
    if (write(go[1], "g", 1) != 1) return where + "no pipe";
    close(go[1]);
    void *fresh = k5_open(path.c_str(), 2, "0,0,0");
    if (!fresh) return where + "the open after the kill failed with " + std::to_string(ferr());
    if (ferr() != 0 && ferr() != 100) return where + "the open after the kill gave " + std::to_string(ferr());
    keep.handles[1] = fresh;
    View got;
    std::string failure;
    if (!look(fresh, got, failure)) return where + failure;
    View theirs(kKeys, 0);
    char said[200];
    if (!read_all(back[0], theirs.data(), theirs.size() * sizeof(int), 30000) || !read_all(back[0], said, sizeof said, 30000))
      return where + "the second opener gave no view";
    if (keldra::testing::wait_bounded(checker, 30) != 0) return where + "the second opener failed";
    running.pid[0] = 0;
    said[sizeof said - 1] = 0;
    if (said[0]) return where + "second opener: " + said;
    if (theirs != got) return where + "the two openers differ: " + first_difference(theirs, got);
    *Astdlib_f_no_lock() = 0;
    for (int c = 0; c < 2; ++c)
      if (std::string e = check_writer(c, hist[c], hist[1 - c], start, got, state); !e.empty())
        return where + e + "\n  writer 0: " + describe(hist[0], t0) + "\n  writer 1: " + describe(hist[1], t0);
    k5_close(fresh);
    keep.handles[1] = nullptr;
  }
  return "";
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

// Two writers that share the file, killed at random moments: every
// operation that returned while both had the file open is there.
TEST(K5Crash, KilledSharingWritersLoseNoFinishedOperation) {
  const int rounds = env_int("KELDRA_CRASH_PAIR_ROUNDS", 30);
  const uint32_t seed = static_cast<uint32_t>(env_int("KELDRA_CRASH_SEED", 27));
  std::printf("two-writer crash test: %d rounds, seed %u (KELDRA_CRASH_PAIR_ROUNDS, KELDRA_CRASH_SEED)\n", rounds, seed);
  std::fflush(stdout);
  EXPECT_EQ(pair_run(rounds, seed), "");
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
