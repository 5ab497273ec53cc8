// The hand-over from a lone opener to newcomers, many times over: a holder
// writes 20 records (alone, so it keeps the gate and holds its update
// back), then goes on with writes and reads while newcomers open the file
// and each writes one record; the holder writes a few more and closes.
// Every write that returned must then be in the file, read by key and met
// by the walks of two keys. The holder never syncs inside its batch, so the
// hand-over always finds an update held back.
//
// KELDRA_HANDOVER_ROUNDS sets the rounds of each shape (40 under make
// test; make crash runs more).
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <set>
#include <string>

#include "keldra/keldra.h"
#include "platform/linked/keldra/internal/testchild.h"
#include "platform/linked/keldra/internal/testfile.h"

namespace {

using keldra::testing::ferr;
using keldra::testing::make_file;
using keldra::testing::rec;
using keldra::testing::Rec;

constexpr int kFirstWrites = 20;
constexpr int kMaxBatch = 4000;  // the holder's batch ends when the newcomers are done

std::string key_of(char prefix, int i) {
  char k[16];
  std::snprintf(k, sizeof k, "%c%06d", prefix, i);
  return k;
}

bool write_key(void *h, char prefix, int i) {
  const std::string k = key_of(prefix, i);
  Rec r = rec(k.c_str(), "", k.c_str(), "body");
  return k5_write(h, r.b, 40) == 1;
}

bool read_key(void *h, char prefix, int i) {
  Rec r = rec(key_of(prefix, i).c_str(), "", "");
  return k5_read(h, r.b, 0) == 40 && key_of(prefix, i) == std::string(r.b, 7);
}

bool ready_to_read(int fd) {
  struct pollfd p = {fd, POLLIN, 0};
  return poll(&p, 1, 0) == 1;
}

// The holder: its 20 writes, then "go" to the newcomers, then writes and
// reads (a read of an earlier record after each write) until every
// newcomer said it wrote; then `after` writes and the close. Its writes'
// count goes up the pipe. again: once more alone after the first
// newcomers closed (it keeps the gate again), a batch while a last
// newcomer arrives.
[[noreturn]] void holder(const std::string &path, int go_fd, int done_fd, int count_fd, int newcomers, bool again) {
  alarm(60);
  std::mt19937 rng(static_cast<uint32_t>(getpid()));
  void *h = k5_open(path.c_str(), 2, "0,0,0");
  if (!h) _exit(2);
  int n = 0;
  for (; n < kFirstWrites; ++n)
    if (!write_key(h, 'H', n)) _exit(10 + ferr());
  auto batch = [&](int waves) {
    for (int w = 0; w < waves; ++w)
      if (write(go_fd, "g", 1) != 1) _exit(3);
    int heard = 0;
    for (int steps = 0; heard < waves && steps < kMaxBatch; ++steps) {
      if (!write_key(h, 'H', n)) _exit(40 + ferr());
      ++n;
      // A pause after some writes leaves the holder idle with a write held
      // back when the watcher looks, so that the hand-over often meets the
      // read that follows at its start.
      usleep(static_cast<useconds_t>(rng() % 100));
      if (!read_key(h, 'H', n / 2)) _exit(70 + ferr());
      char c;
      while (ready_to_read(done_fd) && read(done_fd, &c, 1) == 1) ++heard;
    }
    if (heard < waves) _exit(4);
  };
  batch(newcomers);
  for (int i = 0; i < 3; ++i, ++n)
    if (!write_key(h, 'H', n)) _exit(100 + ferr());
  if (again) {
    // The newcomers are gone: a few calls alone keep the gate again (after
    // the back-off), then a last newcomer arrives during a batch.
    for (int i = 0; i < 80; ++i, ++n)
      if (!write_key(h, 'H', n) || !read_key(h, 'H', n)) _exit(130 + ferr());
    batch(1);
    for (int i = 0; i < 3; ++i, ++n)
      if (!write_key(h, 'H', n)) _exit(160 + ferr());
  }
  if (write(count_fd, &n, sizeof n) != sizeof n) _exit(3);
  _exit(k5_close(h) == 1 ? 0 : 5);
}

// A newcomer: waits for "go", opens, writes its record, says so, closes.
[[noreturn]] void newcomer(const std::string &path, int go_fd, int done_fd, int id) {
  alarm(60);
  char c;
  if (read(go_fd, &c, 1) != 1) _exit(3);
  void *h = k5_open(path.c_str(), 2, "0,0,0");
  if (!h) _exit(2);
  if (!write_key(h, 'N', id)) _exit(10 + ferr());
  if (write(done_fd, "d", 1) != 1) _exit(3);
  _exit(k5_close(h) == 1 ? 0 : 5);
}

// What a fresh open finds: each record read by key, and the walks of key 0
// and key 2 (two segments) forward, which must meet the same records.
std::string check(const std::string &path, int holder_writes, int newcomers) {
  void *h = k5_open(path.c_str(), 2, "0,0,0");
  if (!h) return "the open failed with " + std::to_string(ferr());
  std::set<std::string> want;
  for (int i = 0; i < holder_writes; ++i) want.insert(key_of('H', i));
  for (int i = 0; i < newcomers; ++i) want.insert(key_of('N', i));
  std::string failure;
  for (const std::string &k : want) {
    Rec r = rec(k.c_str(), "", "");
    if (k5_read(h, r.b, 0) != 40 || k != std::string(r.b, 7)) {
      failure = "record " + k + " read by key: error " + std::to_string(ferr());
      break;
    }
  }
  for (int key : {0, 2}) {
    if (!failure.empty()) break;
    Rec r = rec("", "", "");
    std::memset(r.b, 0, 40);
    std::set<std::string> met;
    if (k5_start(h, r.b, key, 0, 1) != 1) {
      failure = "start on key " + std::to_string(key) + ": error " + std::to_string(ferr());
      break;
    }
    while (k5_next(h, r.b) == 40) met.insert(std::string(r.b, 7));
    if (ferr() != 8) failure = "walk of key " + std::to_string(key) + " ended with " + std::to_string(ferr());
    else if (met != want)
      failure = "walk of key " + std::to_string(key) + " meets " + std::to_string(met.size()) + " records, not " +
                std::to_string(want.size());
  }
  k5_close(h);
  return failure;
}

std::string one_round(const std::string &path, int newcomers, bool again) {
  if (!make_file(path)) return "make failed with " + std::to_string(ferr());
  int go[2], done[2], count[2];
  if (pipe(go) != 0 || pipe(done) != 0 || pipe(count) != 0) return "no pipe";
  const int kids = newcomers + (again ? 1 : 0);
  pid_t pids[8] = {};
  pids[0] = fork();
  if (pids[0] == 0) holder(path, go[1], done[0], count[1], newcomers, again);
  for (int i = 0; i < kids; ++i) {
    pids[i + 1] = fork();
    if (pids[i + 1] == 0) newcomer(path, go[0], done[1], i);
  }
  for (int fd : {go[0], go[1], done[0], done[1], count[1]}) close(fd);
  std::string failure;
  for (int i = 0; i <= kids; ++i) {
    const int st = keldra::testing::wait_bounded(pids[i], 60);
    if (st != 0 && failure.empty())
      failure = (i == 0 ? "the holder" : "a newcomer") + std::string(" ended with ") + std::to_string(st);
  }
  int written = 0;
  if (failure.empty() && read(count[0], &written, sizeof written) != sizeof written) failure = "no count";
  close(count[0]);
  if (failure.empty()) failure = check(path, written, kids);
  k5_remove(path.c_str());
  return failure;
}

int rounds() {
  const char *v = std::getenv("KELDRA_HANDOVER_ROUNDS");
  return v && *v ? std::atoi(v) : 40;
}

TEST(K5Handover, NoFinishedWriteIsLostAcrossHandOvers) {
  struct Case {
    const char *what;
    int newcomers;
    bool again;
  };
  const Case kCases[] = {
      {"one newcomer writes while the holder's batch runs", 1, false},
      {"three newcomers arrive together", 3, false},
      {"the holder alone again after the newcomers closed, then a last newcomer", 1, true},
  };
  kelmo::testing::TempDir dir;
  const int n = rounds();
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    int lost = 0;
    std::string first;
    for (int r = 0; r < n; ++r) {
      const std::string failure = one_round(dir / "handover.dat", c.newcomers, c.again);
      if (failure.empty()) continue;
      if (first.empty()) first = "round " + std::to_string(r) + ": " + failure;
      ++lost;
    }
    EXPECT_EQ(lost, 0) << "of " << n << " rounds; first: " << first;
  }
}

}  // namespace

namespace {

// A lone holder's calls that fail as calls (a read or a rewrite of a key
// that is not there, a duplicate) after its batch was placed: the held
// update is whole, so nothing is undone and the file is not marked broken.
TEST(K5Handover, AHoldersCallThatFindsNothingKeepsItsHeldUpdate) {
  kelmo::testing::TempDir dir;
  const std::string path = dir / "held.dat";
  ASSERT_TRUE(make_file(path));
  void *h = k5_open(path.c_str(), 2, "0,0,0");
  ASSERT_NE(h, nullptr) << ferr();
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(write_key(h, 'H', i)) << ferr();
  Rec missing = rec("Z000000", "", "Z000000");
  EXPECT_EQ(k5_read(h, missing.b, 0), 0);
  EXPECT_EQ(ferr(), 8);
  for (int i = 50; i < 60; ++i) ASSERT_TRUE(write_key(h, 'H', i)) << ferr();
  EXPECT_EQ(k5_rewrite(h, missing.b, 40), 0);
  EXPECT_EQ(ferr(), 8);
  for (int i = 60; i < 70; ++i) ASSERT_TRUE(write_key(h, 'H', i)) << ferr();
  EXPECT_FALSE(write_key(h, 'H', 3));
  EXPECT_EQ(ferr(), 7);
  ASSERT_TRUE(write_key(h, 'H', 70)) << ferr();
  ASSERT_EQ(k5_close(h), 1) << ferr();
  h = k5_open(path.c_str(), 2, "0,0,0");
  ASSERT_NE(h, nullptr) << ferr();
  EXPECT_EQ(ferr(), 0) << "the file was marked broken";
  ASSERT_EQ(k5_close(h), 1);
  EXPECT_EQ(check(path, 71, 0), "");
}

}  // namespace
