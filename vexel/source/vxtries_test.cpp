// The receive tries' sizing by request kind: how long the next reply of a
// kind is tried for after the waits its replies took, and the waits that
// block at once after tries that found nothing.
#include "internal/vxtries.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(VxTries, TheTriesFollowHowLongTheRepliesOfAKindTook) {
  struct Case {
    const char *what;
    std::vector<int64_t> waits;  // in us, noted in turn, `times` over
    int times;
    int64_t at_least_us, at_most_us;  // the tries for the next reply
  };
  const Case kCases[] = {
      {"a kind not seen yet is tried for the longest", {}, 0, 400, 400},
      {"replies of 15 us: the shortest tries", {15}, 50, 20, 20},
      {"replies of 30 to 50 us: their mean and a margin", {30, 50}, 40, 60, 100},
      {"prefetch fills of 250 to 300 us: their mean and a margin", {250, 300}, 40, 300, 400},
      {"replies of 360 to 400 us: no more than the longest", {360, 400}, 40, 400, 400},
      {"a batch being written (2 ms): not tried", {2000}, 10, 0, 0},
      {"replies just over the longest tries (500 us): not tried", {500}, 10, 0, 0},
      {"a rare slow reply among fast ones: still tried", {20, 20, 20, 20, 20, 20, 20, 20, 20, 3000}, 10, 20, 100},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    vx_reply_kind k;
    vx_tries_start(&k, 240);
    for (int i = 0; i < c.times; i++)
      for (int64_t w : c.waits) vx_tries_note(&k, w * 1000);
    const int64_t tries = vx_tries_begin(&k);
    EXPECT_GE(tries, c.at_least_us * 1000);
    EXPECT_LE(tries, c.at_most_us * 1000);
  }
}

// A kind whose replies slowed down stops being tried within a few
// replies, and one that turned fast again is tried again within a few.
TEST(VxTries, AKindIsTriedAgainOnceItsRepliesComeFast) {
  vx_reply_kind k;
  vx_tries_start(&k, 10222);
  int slow = 0;
  while (vx_tries_begin(&k) && slow < 100) {
    vx_tries_end(&k, 1);  // only the share of fast replies rules here
    vx_tries_note(&k, 2000000), slow++;
  }
  EXPECT_LE(slow, 8);
  int fast = 0;
  while (!vx_tries_begin(&k) && fast < 100) vx_tries_note(&k, 20000), fast++;
  EXPECT_LE(fast, 8);
  EXPECT_GT(fast, 0);
}

// Tries that find nothing make the next 1, 3, 7 ... waits of the kind
// block at once (up to 1023), and tries that find the reply start again.
TEST(VxTries, MissedTriesMakeTheNextWaitsBlockInDoublingRuns) {
  vx_reply_kind k;
  vx_tries_start(&k, 240);
  for (int i = 0; i < 20; i++) vx_tries_note(&k, 20000);
  const uint32_t kBlocked[] = {1, 3, 7, 15, 31, 63, 127, 255, 511, 1023, 1023};
  for (uint32_t blocked : kBlocked) {
    SCOPED_TRACE(blocked);
    ASSERT_GT(vx_tries_begin(&k), 0);
    vx_tries_end(&k, 0);
    for (uint32_t i = 0; i < blocked; i++) ASSERT_EQ(vx_tries_begin(&k), 0) << "wait " << i;
  }
  ASSERT_GT(vx_tries_begin(&k), 0);
  vx_tries_end(&k, 1);
  EXPECT_GT(vx_tries_begin(&k), 0);
  vx_tries_end(&k, 0);
  EXPECT_EQ(vx_tries_begin(&k), 0);  // one miss after the hit: one wait blocked
  EXPECT_GT(vx_tries_begin(&k), 0);
}

}  // namespace
