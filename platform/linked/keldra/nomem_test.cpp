// Memory that runs out inside the library: every call fails with error 14
// or succeeds, and the file stays usable once memory is back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/linked/keldra/internal/testfile.h"
#include "support/memory/internal/test_heap.h"

namespace {

using keldra::testing::ferr;
using keldra::testing::make_file;
using keldra::testing::rec;
using keldra::testing::Rec;

TEST(NoMemory, EveryFailingRequestIsReported) {
  kelmo::testing::TempDir dir;
  std::string p = dir / "m";
  ASSERT_TRUE(make_file(p));
  int failures = 0;
  for (int n = 0; n < 400; n += 3) {
    SCOPED_TRACE(n);
    kelmo::testing::FailingHeap heap;
    heap.fail_after(n);
    void *h = k5_open(p.c_str(), 2, "0,0,0");
    if (!h) {
      EXPECT_EQ(ferr(), 14);
      ++failures;
      continue;
    }
    for (int i = 0; i < 20; ++i) {
      char k[12];
      std::snprintf(k, sizeof k, "%08d", n * 100 + i);
      Rec r = rec(k, "G", k);
      if (k5_write(h, r.b, 40) != 1) {
        EXPECT_TRUE(ferr() == 14 || ferr() == 6) << ferr();
        ++failures;
      }
      if (k5_read(h, r.b, 0) != 40) ++failures;
    }
    heap.fail_after(-1);
    EXPECT_EQ(k5_close(h), 1);
  }
  EXPECT_GT(failures, 0);
  // With memory back the file opens and reads (it may be marked broken by
  // an update cut short).
  void *h = k5_open(p.c_str(), 0, "0,0,0");
  ASSERT_NE(h, nullptr) << ferr();
  char buf[41];
  while (k5_next(h, buf) == 40) {
  }
  EXPECT_TRUE(ferr() == 8 || ferr() == 6) << ferr();
  EXPECT_EQ(k5_close(h), 1);
}

TEST(NoMemory, AnExclusiveLoadThatClosesWithSuccessHasEveryRecord) {
  // Memory runs out while the held-back writes are placed (by a read):
  // the records wait for the next attempt, or, when one was stored without
  // its entries, the close fails; a close that succeeds keeps all.
  kelmo::testing::TempDir dir;
  int failed_reads = 0, failed_closes = 0;
  for (int n = 0; n < 300; n += 3) {
    SCOPED_TRACE(n);
    std::string x = "x";
    x += std::to_string(n);
    std::string p = dir / x;
    ASSERT_TRUE(make_file(p));
    void *h = k5_open(p.c_str(), 0x202, "0,0,0");
    ASSERT_NE(h, nullptr) << ferr();
    for (int i = 0; i < 200; ++i) {
      char k[12];
      std::snprintf(k, sizeof k, "%08d", (i * 37) % 200);
      Rec r = rec(k, "G", k);
      ASSERT_EQ(k5_write(h, r.b, 40), 1) << ferr();
    }
    Rec probe = rec("00000005", "", "");
    {
      kelmo::testing::FailingHeap heap;
      heap.fail_after(n);
      if (k5_read(h, probe.b, 0) != 40) {
        EXPECT_EQ(ferr(), 14);
        ++failed_reads;
      }
    }
    int closed = k5_close(h);
    if (!closed) {
      EXPECT_EQ(ferr(), 14);
      ++failed_closes;
    }
    h = k5_open(p.c_str(), 0, "0,0,0");
    ASSERT_NE(h, nullptr) << ferr();
    for (int key = 0; key < 3; ++key) {
      SCOPED_TRACE(key);
      Rec low = rec("", "", "");
      std::memset(low.b, 0, 40);
      int seen = 0;
      char buf[41];
      if (k5_start(h, low.b, key, 0, 1) == 1)
        while (k5_next(h, buf) == 40) ++seen;
      if (closed) {
        EXPECT_EQ(seen, 200);
      }
    }
    EXPECT_EQ(k5_close(h), 1);
  }
  EXPECT_GT(failed_reads, 0);
  EXPECT_GT(failed_closes, 0);
}

}  // namespace
