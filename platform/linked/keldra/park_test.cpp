// Parked handles: kept idle for their next use, they leave the file to
// other processes' remove, rename and make, and at k5_unpark either go on
// reading the same file or fail, never reading another file through them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "platform/linked/keldra/internal/testchild.h"
#include "platform/linked/keldra/internal/testfile.h"

namespace {

using keldra::testing::ferr;
using keldra::testing::key0;
using keldra::testing::make_file;
using keldra::testing::rec;
using keldra::testing::Rec;
using keldra::testing::wait_bounded;

class Park : public ::testing::Test {
 protected:
  void SetUp() override {
    path = dir / "park.dat";
    other = dir / "other.dat";
    ASSERT_TRUE(fill(path, {"A1", "A2", "A3"}));
  }
  static bool fill(const std::string &name, std::initializer_list<const char *> keys) {
    if (!make_file(name)) return false;
    void *h = k5_open(name.c_str(), 2, "0,0,0");
    if (!h) return false;
    bool ok = true;
    for (const char *k : keys) {
      Rec r = rec(k, "", k);
      ok = ok && k5_write(h, r.b, 40) == 1;
    }
    return k5_close(h) == 1 && ok;
  }
  // Runs body in another process: its result is the child's exit code.
  static int elsewhere(const std::function<int()> &body) {
    pid_t pid = fork();
    if (pid == 0) _exit(body());
    return wait_bounded(pid, 20);
  }
  kelmo::testing::TempDir dir;
  std::string path, other;
};

// A handle that read A1 and was parked; another process (or this one)
// removes, renames or makes the file meanwhile, each as with the file
// closed; then the unpark goes on with the same file, or fails with 15 and
// a new open finds what the name now holds.
TEST_F(Park, OthersRemoveRenameAndMakeTheFileOfAParkedHandle) {
  struct Case {
    const char *name;
    std::function<bool(const std::string &, const std::string &)> action;
    bool same;            // the unpark goes on with the file
    const char *now;      // what a fresh open of the name reads first ("" none)
  };
  const Case kCases[] = {
      {"an open and close", [](auto &p, auto &) {
         void *h = k5_open(p.c_str(), 2, "0,0,0");
         return h && k5_close(h) == 1;
       }, true, "A1"},
      {"rename away and back", [](auto &p, auto &o) {
         return k5_rename(p.c_str(), o.c_str()) == 1 && k5_rename(o.c_str(), p.c_str()) == 1;
       }, true, "A1"},
      {"remove", [](auto &p, auto &) { return k5_remove(p.c_str()) == 1; }, false, ""},
      {"rename away", [](auto &p, auto &o) { return k5_rename(p.c_str(), o.c_str()) == 1; }, false, ""},
      {"remove, then make anew", [](auto &p, auto &) {
         return k5_remove(p.c_str()) == 1 && fill(p, {"B1", "B2"});
       }, false, "B1"},
      {"make anew over it", [](auto &p, auto &) { return fill(p, {"C1"}); }, false, "C1"},
  };
  for (const Case &c : kCases) {
    for (int mode : {0, 2}) {
      for (bool here : {false, true}) {
        SCOPED_TRACE(std::string(c.name) + (mode ? ", i-o" : ", input") + (here ? ", this process" : ", another process"));
        ASSERT_TRUE(fill(path, {"A1", "A2", "A3"}));
        (void)k5_remove(other.c_str());
        void *h = k5_open(path.c_str(), mode, "0,0,0");
        ASSERT_NE(h, nullptr);
        Rec r = rec("A1", "", "");
        ASSERT_EQ(k5_read(h, r.b, 0), 40);
        ASSERT_EQ(k5_park(h), 1);
        const bool done = here ? c.action(path, other) : elsewhere([&] { return c.action(path, other) ? 0 : 1; }) == 0;
        EXPECT_TRUE(done) << "error " << ferr();
        if (c.same) {
          ASSERT_EQ(k5_unpark(h), 1) << ferr();
          EXPECT_EQ(k5_next(h, r.b), 40);
          EXPECT_EQ(key0(r.b), "A2      ");
          Rec w = rec("A9", "", "A9");
          EXPECT_EQ(k5_write(h, w.b, 40), mode == 2 ? 1 : 0);
        } else {
          EXPECT_EQ(k5_unpark(h), 0);
          EXPECT_EQ(ferr(), 15);
          EXPECT_EQ(k5_unpark(h), 0) << "a failed unpark stays failed";
        }
        EXPECT_EQ(k5_close(h), 1) << ferr();
        void *fresh = k5_open(path.c_str(), 0, "0,0,0");
        if (*c.now) {
          ASSERT_NE(fresh, nullptr) << ferr();
          EXPECT_EQ(k5_next(fresh, r.b), 40);
          EXPECT_EQ(key0(r.b), std::string(c.now) + "      ");
          EXPECT_EQ(k5_close(fresh), 1);
        } else {
          EXPECT_EQ(fresh, nullptr);
          EXPECT_EQ(ferr(), 15);
        }
        // The name is free again for the next case.
        EXPECT_TRUE(elsewhere([&] { return k5_remove(path.c_str()) == 1 || ferr() == 15 ? 0 : 1; }) == 0);
      }
    }
  }
}

// While parked the handle holds no record lock and no slot; unparked, it
// takes part again: its new locks meet the other process, and a file still
// held by an unparked handle (or one of two handles) stays locked.
TEST_F(Park, AParkedHandleHoldsNoLocksAndTakesThemAgainWhenUnparked) {
  void *h = k5_open(path.c_str(), 2, "0,0,0");
  void *second = k5_open(path.c_str(), 0, "0,0,0");
  ASSERT_NE(h, nullptr);
  ASSERT_NE(second, nullptr);
  Rec r = rec("A1", "", "");
  ASSERT_EQ(k5_read(h, r.b, 0), 40);  // locks A1
  ASSERT_EQ(k5_park(h), 1);
  // The second handle is still in use: the file stays this process's.
  EXPECT_EQ(elsewhere([&] { return k5_remove(path.c_str()) == 0 && ferr() == 11 ? 0 : 1; }), 0);
  ASSERT_EQ(k5_park(second), 1);
  EXPECT_EQ(elsewhere([&] {
    void *o = k5_open(path.c_str(), 2, "0,0,0");
    Rec mine = rec("A1", "", "");
    const bool free = o && k5_read(o, mine.b, 0) == 40;  // A1's lock went with the park
    const bool closed = o && k5_close(o) == 1;
    return free && closed ? 0 : 1;
  }), 0);
  ASSERT_EQ(k5_unpark(h), 1) << ferr();
  Rec r2 = rec("A2", "", "");
  ASSERT_EQ(k5_read(h, r2.b, 0), 40);  // locks A2
  EXPECT_EQ(elsewhere([&] {
    void *o = k5_open(path.c_str(), 2, "0,0,0");
    Rec theirs = rec("A2", "", "");
    const bool locked = o && k5_read(o, theirs.b, 0) == 0 && ferr() == 5;
    if (o) k5_close(o);
    const bool kept = k5_remove(path.c_str()) == 0 && ferr() == 11;
    return locked && kept ? 0 : 1;
  }), 0);
  EXPECT_EQ(k5_close(second), 1);
  EXPECT_EQ(k5_close(h), 1);
  EXPECT_EQ(elsewhere([&] { return k5_remove(path.c_str()) == 1 ? 0 : 1; }), 0);
}

}  // namespace
