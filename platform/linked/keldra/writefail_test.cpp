// Writes that fail part-way (a full disk at a chosen write of the library's
// I/O layer, or a sync of a file or directory that fails at a chosen sync):
// at every write point of a WRITE, REWRITE and DELETE shared with another
// process, of a lone holder's sync and close, of the watcher's hand-over,
// and at every sync point of such calls and of an exclusive open's close,
// the call (or the holder's next call) reports the
// error, and the file opened afresh holds every operation finished before
// and nothing of the failed one, its keys agreeing.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>

#include "keldra/keldra.h"
#include "platform/linked/keldra/internal/kfile.h"
#include "platform/linked/keldra/internal/testchild.h"
#include "platform/linked/keldra/internal/testfile.h"

namespace {

using keldra::testing::ferr;
using keldra::testing::make_file;
using keldra::testing::rec;
using keldra::testing::Rec;

constexpr int kBase = 30;

std::string key_of(int i) {
  char k[12];
  std::snprintf(k, sizeof k, "K%06d", i);
  return k;
}

using keldra::testing::Content;
using keldra::testing::look;

Rec record(const std::string &k, const std::string &body) { return rec(k.c_str(), "G", k.c_str(), body.c_str()); }

enum Op { kWrite, kRewrite, kDelete };
// An exclusive open's update stays open after a k5_sync that failed (the
// close after it writes it whole, or leaves it to the undo): its close is
// the case here.
enum Where { kShared, kLoneSync, kLoneClose, kHandOver, kExclusiveClose };

// One operation on the base file, failing at write `countdown` of the
// place the case names. The content wanted when the failure hit
// (before) and when it did not (after); true when the failure hit.
struct Outcome {
  bool failed = false;
  int error = 0;
  std::string problem;
};

// A write (or, with sync, a sync of a file or directory) that fails.
void fail_at(bool sync, int countdown) {
  if (sync) keldra::set_sync_failure_for_tests(countdown, keldra::kSysError);
  else keldra::set_write_failure_for_tests(countdown, keldra::kDiskFull);
}

Outcome run_case(const std::string &path, Op op, Where where, bool sync, int countdown) {
  Outcome o;
  const bool exclusive = where == kExclusiveClose;
  if (exclusive) where = kLoneClose;
  // Another process keeps the file open: every call is shared, and each
  // writes its pages at its end.
  int go[2];
  if (pipe(go) != 0) return {false, 0, "no pipe"};
  pid_t other = -1;
  if (where == kShared) {
    int ready[2];
    if (pipe(ready) != 0) return {false, 0, "no pipe"};
    other = fork();
    if (other == 0) {
      alarm(30);
      void *h = k5_open(path.c_str(), 2, "0,0,0");
      char c = h ? 'r' : 'x';
      if (write(ready[1], &c, 1) != 1 || read(go[0], &c, 1) != 1) _exit(3);
      _exit(h && k5_close(h) == 1 ? 0 : 4);
    }
    char c = 0;
    if (read(ready[0], &c, 1) != 1 || c != 'r') o.problem = "the other opener failed";
    close(ready[0]);
    close(ready[1]);
  }
  void *h = k5_open(path.c_str(), exclusive ? 2 | K5_EXCLUSIVE : 2, "0,0,0");
  if (!h) o.problem = "the open failed";
  Rec r = record(op == kWrite ? key_of(kBase) : key_of(op == kRewrite ? 5 : 7), "NEWBODY");
  auto call = [&] {
    if (op == kWrite) return k5_write(h, r.b, 40);
    if (op == kRewrite) return k5_rewrite(h, r.b, 40);
    return k5_delete(h, r.b);
  };
  if (o.problem.empty() && where != kShared) {
    // A first call alone keeps the gate: the operation is held back.
    Rec probe = rec(key_of(2).c_str(), "", "");
    if (k5_read(h, probe.b, 0) != 40) o.problem = "the first read failed";
  }
  if (o.problem.empty()) {
    if (where == kShared) fail_at(sync, countdown);
    int ok = call();
    if (where == kLoneSync) {
      fail_at(sync, countdown);
      k5_sync(0);
      ok = ferr() == 0;
    } else if (where == kLoneClose) {
      fail_at(sync, countdown);
      ok = k5_close(h);
      h = nullptr;
    } else if (where == kHandOver) {
      keldra::set_write_failure_for_tests(countdown, keldra::kDiskFull);
      pid_t newcomer = fork();
      if (newcomer == 0) {
        keldra::set_write_failure_for_tests(-1, 0);
        void *n = k5_open(path.c_str(), 2, "0,0,0");
        _exit(n && k5_close(n) == 1 ? 0 : 2);
      }
      if (keldra::testing::wait_bounded(newcomer, 30) != 0) o.problem = "the newcomer failed";
      keldra::set_write_failure_for_tests(-1, 0);
      Rec probe = rec(key_of(1).c_str(), "", "");
      ok = k5_read(h, probe.b, 0) == 40;
    }
    o.failed = !ok;
    o.error = ferr();
  }
  keldra::set_write_failure_for_tests(-1, 0);
  keldra::set_sync_failure_for_tests(-1, 0);
  if (h) k5_close(h);
  if (other > 0) {
    if (write(go[1], "g", 1) != 1) o.problem = "no pipe";
    if (keldra::testing::wait_bounded(other, 30) != 0 && o.problem.empty()) o.problem = "the other opener failed";
  }
  close(go[0]);
  close(go[1]);
  return o;
}

TEST(K5WriteFailure, AnUpdateThatFailsPartWayLeavesTheFileAsItWas) {
  struct Case {
    const char *what;
    Op op;
    Where where;
    bool sync = false;  // a sync fails (of a file or the directory), not a write
  };
  const Case kCases[] = {
      {"shared WRITE", kWrite, kShared},       {"shared REWRITE", kRewrite, kShared},
      {"shared DELETE", kDelete, kShared},     {"lone WRITE, k5_sync", kWrite, kLoneSync},
      {"lone REWRITE, k5_sync", kRewrite, kLoneSync}, {"lone DELETE, CLOSE", kDelete, kLoneClose},
      {"lone WRITE, CLOSE", kWrite, kLoneClose}, {"lone REWRITE, hand-over", kRewrite, kHandOver},
      {"lone WRITE, hand-over", kWrite, kHandOver},
      {"shared WRITE, a sync fails", kWrite, kShared, true},
      {"shared DELETE, a sync fails", kDelete, kShared, true},
      {"lone WRITE, k5_sync's sync fails", kWrite, kLoneSync, true},
      {"lone REWRITE, CLOSE's sync fails", kRewrite, kLoneClose, true},
      {"exclusive DELETE, CLOSE's sync fails", kDelete, kExclusiveClose, true},
      {"exclusive WRITE, CLOSE's sync fails", kWrite, kExclusiveClose, true},
  };
  kelmo::testing::TempDir dir;
  const std::string path = dir / "wf.dat";
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    Content before, after;
    for (int i = 0; i < kBase; ++i) before[key_of(i)] = "BASEBODY  ";
    after = before;
    if (c.op == kDelete) after.erase(key_of(7));
    else after[c.op == kWrite ? key_of(kBase) : key_of(5)] = "NEWBODY   ";
    int points = 0;
    for (int n = 0; n < 200; ++n) {
      SCOPED_TRACE("failing write " + std::to_string(n));
      k5_remove(path.c_str());
      ASSERT_TRUE(make_file(path));
      {
        void *h = k5_open(path.c_str(), 2, "0,0,0");
        ASSERT_NE(h, nullptr);
        for (int i = 0; i < kBase; ++i) {
          Rec r = record(key_of(i), "BASEBODY");
          ASSERT_EQ(k5_write(h, r.b, 40), 1);
        }
        ASSERT_EQ(k5_close(h), 1);
      }
      const Outcome o = run_case(path, c.op, c.where, c.sync, n);
      ASSERT_EQ(o.problem, "");
      Content got;
      ASSERT_EQ(look(path, got), "");
      if (!o.failed) {
        EXPECT_EQ(got, after);
        break;
      }
      ++points;
      EXPECT_EQ(o.error, c.sync ? keldra::kSysError : keldra::kDiskFull);
      EXPECT_EQ(got, before) << "the failed operation left a part of itself";
    }
    EXPECT_GT(points, 0);
  }
}

}  // namespace
