// Writers killed at random moments: two child processes write, rewrite and
// delete records and report each operation through a pipe before and after
// the call; the parent kills them with SIGKILL, then checks with a handle
// it keeps open across the rounds (another process going on after the
// kill) and with a fresh open that every finished operation reads back as
// it left it, and that walks over both keys, in both directions, show each
// record once, in key order, under its own keys.
//
// KELDRA_CRASH_ROUNDS sets the number of rounds (make fuzz runs 200),
// KELDRA_CRASH_SEED the seed; the seed is printed.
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
#include "kelmo/statusw.h"
#include "support/stdlib/internal/tempdir.h"

namespace {

constexpr int kKeys = 120;     // record numbers 0..kKeys-1
constexpr int kWriters = 2;    // writer c owns the numbers n with n % kWriters == c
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

// One message through the pipe: an operation about to start or finished.
struct Msg {
  int32_t writer, done, number, version;  // version 0: deleted
};

void send(int fd, const Msg &m) {
  if (write(fd, &m, sizeof m) != static_cast<ssize_t>(sizeof m)) _exit(3);
}

// Versions of round r start at (r + 1) * 100000 + 50000 * writer, so that
// each operation writes a version not seen before.
[[noreturn]] void writer(const std::string &path, int c, uint32_t seed, int base, int fd, std::vector<int> state,
                         const std::set<int> &quarantined) {
  std::mt19937 rng(seed);
  void *h = k5_open(path.c_str(), 2, "0,0,0");
  if (!h) _exit(4);
  char buf[kMaxRec + 1];
  for (int version = base;; ++version) {
    int n = static_cast<int>(rng() % (kKeys / kWriters)) * kWriters + c;
    if (quarantined.count(n)) continue;
    const int v = state[static_cast<size_t>(n)];
    const int next = v > 0 && rng() % 4 == 0 ? 0 : version;
    send(fd, {c, 0, n, next});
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
    send(fd, {c, 1, n, next});
    state[static_cast<size_t>(n)] = next;
  }
}

struct Checker {
  std::vector<int> state;       // per number: version, 0 deleted, -1 never written
  std::set<int> pending;        // numbers whose operation was cut short
  std::set<int> quarantined;    // numbers left with entries that disagree
  std::string failure;

  std::string pending_text() const {
    std::string t = ", numbers cut short:";
    for (int n : pending) t += " " + std::to_string(n) + " (version " + std::to_string(state[static_cast<size_t>(n)]) + ")";
    return t;
  }

  bool live(int n) const { return state[static_cast<size_t>(n)] > 0; }

  void fail(const std::string &what) {
    if (failure.empty()) failure = what;
  }

  // What a read of number n through h gives: its version (0: not found),
  // -2 a record that is no version of n, -3 an error.
  int read(void *h, int n) {
    char buf[kMaxRec + 1];
    std::string k = record(n, 1);
    std::memcpy(buf, k.data(), k.size());
    int len = k5_read(h, buf, 0);
    if (len == 0) return ferr() == 8 ? 0 : -3;
    return version_of(n, std::string(buf, static_cast<size_t>(len)));
  }

  static std::string key_bytes(int key, int n) {
    char t[16];
    std::snprintf(t, sizeof t, key == 0 ? "%08d" : "%04d", key == 0 ? n : n % 17);
    return t;
  }

  // A walk over key `key` in one direction: each record once, in key order,
  // as the finished operations left it. The operation a kill cut short is
  // not atomic: its record may read as damage (6) or carry bytes of no
  // version; the walk then goes on past the nearest such number's key (for
  // key 1 past its whole group, whose numbers this walk then leaves
  // unchecked, marked -4) and the number is left alone from now on.
  void walk(void *h, int key, bool forward, std::map<int, int> &seen) {
    char buf[kMaxRec + 1];
    std::memset(buf, forward ? 0 : 0xFF, sizeof buf);
    if (!k5_start(h, buf, key, 0, forward ? 1 : 3)) {
      if (ferr() != 8) fail("start " + std::to_string(ferr()));
      return;
    }
    std::string last;
    for (int steps = 0; steps <= 2 * kKeys + 1; ++steps) {
      int len = forward ? k5_next(h, buf) : k5_previous(h, buf);
      if (len == 0 && ferr() == 6) {
        int cut = -1;
        std::string at;
        for (int n = 0; n < kKeys; ++n) {
          if (!pending.count(n) && !quarantined.count(n)) continue;
          std::string kb = key_bytes(key, n);
          bool ahead = last.empty() || (forward ? kb >= last : kb <= last);
          if (ahead && (cut < 0 || (forward ? kb < at : kb > at))) {
            cut = n;
            at = kb;
          }
        }
        if (cut < 0)
          return fail("walk of key " + std::to_string(key) + (forward ? " forward" : " backward") +
                      ": error 6 after " + (last.empty() ? "the start" : last) + pending_text());
        if (pending.count(cut)) quarantined.insert(cut);
        for (int n = 0; n < kKeys; ++n)
          if (key_bytes(key, n) == at && !seen.count(n)) seen[n] = -4;
        std::memset(buf, ' ', sizeof buf);
        std::memcpy(buf + (key == 0 ? 0 : 8), at.data(), at.size());
        last = at;
        if (!k5_start(h, buf, key, 0, forward ? 2 : 4)) {
          if (ferr() != 8) fail("start after damage " + std::to_string(ferr()));
          return;
        }
        continue;
      }
      if (len == 0) {
        if (ferr() != 8)
          fail("walk of key " + std::to_string(key) + (forward ? " forward" : " backward") + ": error " +
               std::to_string(ferr()) + " after " + (last.empty() ? "the start" : last) + pending_text());
        return;
      }
      std::string r(buf, static_cast<size_t>(len));
      if (r.size() < 12) return fail("short record in a walk");
      std::string kb = key == 0 ? r.substr(0, 8) : r.substr(8, 4);
      if (!last.empty() && (forward ? kb < last : kb > last)) fail("walk out of key order");
      last = kb;
      int n = std::atoi(r.substr(0, 8).c_str());
      if (n < 0 || n >= kKeys) return fail("no number of ours: " + r.substr(0, 8));
      if (kb != key_bytes(key, n)) fail("number " + std::to_string(n) + " came back under another key");
      if (seen.count(n) && seen[n] != -4) fail("number " + std::to_string(n) + " seen twice in a walk");
      int v = version_of(n, r);
      seen[n] = v;
      if (v == -2 && !pending.count(n) && !quarantined.count(n))
        fail("number " + std::to_string(n) + " came back as no version of it");
    }
    fail("walk longer than the file");
  }

  void check(void *h) {
    for (int key = 0; key < 2; ++key)
      for (bool forward : {true, false}) {
        std::map<int, int> seen;
        walk(h, key, forward, seen);
        for (int n = 0; n < kKeys; ++n) {
          if (pending.count(n) || quarantined.count(n)) continue;
          auto it = seen.find(n);
          int got = it == seen.end() ? 0 : it->second;
          int want = live(n) ? state[static_cast<size_t>(n)] : 0;
          if (got != want && got != -4)
            fail("walk of key " + std::to_string(key) + (forward ? " forward" : " backward") + ": number " +
                 std::to_string(n) + " version " + std::to_string(got) + ", not " + std::to_string(want));
        }
        // A number cut short must show the same in every walk and read, or
        // it is left alone from now on.
        for (int n : pending) {
          auto it = seen.find(n);
          int got = it == seen.end() ? 0 : it->second;
          if (key == 0 && forward && got >= 0) {
            state[static_cast<size_t>(n)] = got;
          } else if (key == 0 && forward) {
            quarantined.insert(n);
          } else if (got != state[static_cast<size_t>(n)] && !quarantined.count(n)) {
            quarantined.insert(n);
          }
        }
      }
    for (int n = 0; n < kKeys; ++n) {
      if (quarantined.count(n)) continue;
      int got = read(h, n);
      int want = live(n) ? state[static_cast<size_t>(n)] : 0;
      if (got != want && !pending.count(n))
        fail("read of number " + std::to_string(n) + ": " + std::to_string(got) + ", not " + std::to_string(want));
      if (got != want && pending.count(n)) quarantined.insert(n);
    }
  }
};

TEST(K5Crash, KilledWritersLeaveEveryFinishedOperationAndNoWrongRecord) {
  const char *rounds_env = std::getenv("KELDRA_CRASH_ROUNDS");
  const char *seed_env = std::getenv("KELDRA_CRASH_SEED");
  const int rounds = rounds_env ? std::atoi(rounds_env) : 30;
  const uint32_t seed = seed_env ? static_cast<uint32_t>(std::strtoul(seed_env, nullptr, 10)) : 27u;
  std::printf("crash test: %d rounds, seed %u (KELDRA_CRASH_SEED)\n", rounds, seed);
  std::fflush(stdout);
  std::mt19937 rng(seed);

  kelmo::testing::TempDir dir;
  const std::string path = dir / "crash";
  // Small blocks (raised to hold 4 entries) for many splits; compressed
  // and scrambled records, so that rewrites move and space is reused.
  ASSERT_NE(k5_make(path.c_str(), "crash", "1,0,0,70,1", "160,24,2", "1,0,8,0,1,1,4,8", nullptr), 0) << ferr();
  void *keep = k5_open(path.c_str(), 2, "0,0,0");
  ASSERT_NE(keep, nullptr) << ferr();

  Checker ck;
  ck.state.assign(kKeys, -1);
  bool broken_seen = false;
  for (int round = 0; round < rounds && ck.failure.empty(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round) + ", seed " + std::to_string(seed));
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t kids[kWriters];
    for (int c = 0; c < kWriters; ++c) {
      uint32_t kid_seed = static_cast<uint32_t>(rng());
      kids[c] = fork();
      ASSERT_GE(kids[c], 0);
      if (kids[c] == 0) {
        close(fds[0]);
        writer(path, c, kid_seed, (round + 1) * 100000 + 50000 * c, fds[1], ck.state, ck.quarantined);
      }
    }
    close(fds[1]);
    // The random moment counts from each writer's first finished operation,
    // so that a slow start (a loaded machine) does not leave rounds without
    // updates to cut short.
    std::vector<Msg> msgs;
    bool started[kWriters] = {};
    for (int have = 0; have < kWriters;) {
      struct pollfd pfd = {fds[0], POLLIN, 0};
      Msg m;
      if (poll(&pfd, 1, 30000) <= 0 || read(fds[0], &m, sizeof m) != static_cast<ssize_t>(sizeof m)) break;
      ASSERT_TRUE(m.writer >= 0 && m.writer < kWriters);
      msgs.push_back(m);
      if (m.done && !started[m.writer]) {
        started[m.writer] = true;
        ++have;
      }
    }
    struct timespec t = {0, static_cast<long>(rng() % 25000000)};
    nanosleep(&t, nullptr);
    for (pid_t k : kids) kill(k, SIGKILL);
    for (pid_t k : kids) {
      int status = 0;
      ASSERT_EQ(waitpid(k, &status, 0), k);
      ASSERT_TRUE(WIFSIGNALED(status)) << "a writer ended by itself, status " << WEXITSTATUS(status);
    }
    // Every finished operation, and the one each writer had under way.
    Msg m;
    while (read(fds[0], &m, sizeof m) == static_cast<ssize_t>(sizeof m)) {
      ASSERT_TRUE(m.writer >= 0 && m.writer < kWriters);
      msgs.push_back(m);
    }
    Msg open_op[kWriters] = {};
    bool under_way[kWriters] = {};
    for (const Msg &x : msgs) {
      if (x.done) {
        ck.state[static_cast<size_t>(x.number)] = x.version;
        under_way[x.writer] = false;
      } else {
        open_op[x.writer] = x;
        under_way[x.writer] = true;
      }
    }
    close(fds[0]);
    ck.pending.clear();
    for (int c = 0; c < kWriters; ++c)
      if (under_way[c]) ck.pending.insert(open_op[c].number);

    // On odd rounds the kept handle closes first, so that the fresh open is
    // this process's first (it finds a writer's mark "in update" itself).
    if (round % 2) {
      ASSERT_EQ(k5_close(keep), 1) << ferr();
    }
    // A fresh open: allowed, noticing the broken file (100) once a writer
    // died in an update.
    void *h = k5_open(path.c_str(), 2, "0,0,0");
    ASSERT_NE(h, nullptr) << ferr();
    ASSERT_TRUE(ferr() == 0 || ferr() == 100) << ferr();
    broken_seen = broken_seen || ferr() == 100;
    // The two handles read without record locks, so that they do not stop
    // each other.
    *Astdlib_f_no_lock() = 1;
    ck.check(h);
    ASSERT_EQ(ck.failure, "");
    ck.pending.clear();  // settled by the first walk
    if (round % 2) {
      keep = k5_open(path.c_str(), 2, "0,0,0");
      ASSERT_NE(keep, nullptr) << ferr();
    }
    ck.check(keep);
    *Astdlib_f_no_lock() = 0;
    ASSERT_EQ(ck.failure, "");
    ASSERT_EQ(k5_close(h), 1);
  }
  std::printf("crash test: %zu numbers left with entries that disagree, broken notice %s\n",
              ck.quarantined.size(), broken_seen ? "seen" : "not seen");
  EXPECT_EQ(ck.failure, "");
  // Writers spend most of their time inside updates: over enough rounds
  // some kill lands inside one, and the file must say so.
  if (rounds >= 10) {
    EXPECT_TRUE(broken_seen);
  }
  EXPECT_LE(ck.quarantined.size(), static_cast<size_t>(kKeys / 4));
  EXPECT_EQ(k5_close(keep), 1);
}

}  // namespace
