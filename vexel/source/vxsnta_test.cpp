// The thread kit: mutexes, blocks, queues, semaphores, shared critical
// sections.
#include "vexel/vxsnta.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

long long ms_since(Clock::time_point t0) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
}

TEST(VxThreadKit, MutexTryIsRefusedWhileAnotherThreadHoldsIt) {
  vxMUTEX m;
  vxThrdMutexInit(&m);
  ASSERT_EQ(vxThrdMutexGet(&m), 0);
  int other = -1;
  std::thread([&] { other = vxThrdMutexTry(&m); }).join();
  EXPECT_EQ(other, 156);
  EXPECT_EQ(vxThrdMutexRel(&m), 0);
  std::thread([&] {
    other = vxThrdMutexTry(&m);
    vxThrdMutexRel(&m);
  }).join();
  EXPECT_EQ(other, 0);
  EXPECT_EQ(vxThrdMutexCls(&m), 0);
  EXPECT_EQ(vxThrdMutexCls(&m), 0);  // never set up again: still 0
}

TEST(VxThreadKit, BlockGetWaitAndTimeouts) {
  vxBLOCK b;
  vxThrdBlockInit(&b);
  EXPECT_EQ(vxThrdBlockGet(&b, 0), 0);    // open: closes it
  EXPECT_EQ(vxThrdBlockGet(&b, 0), 156);  // closed, no wait
  auto t0 = Clock::now();
  EXPECT_EQ(vxThrdBlockWait(&b, 50), 156);
  EXPECT_GE(ms_since(t0), 50);
  // Opened by another thread while this one waits without limit.
  std::thread opener([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    vxThrdBlockRel(&b);
  });
  EXPECT_EQ(vxThrdBlockWait(&b, -1), 0);
  opener.join();
  EXPECT_EQ(vxThrdBlockWait(&b, 0), 0);  // wait leaves it open
  EXPECT_EQ(vxThrdBlockGet(&b, 1000), 0);
  EXPECT_EQ(vxThrdBlockGet(&b, 0), 156);
  EXPECT_EQ(vxThrdBlockCls(&b), 0);
  EXPECT_EQ(vxThrdSleep(0), 0);
  t0 = Clock::now();
  EXPECT_EQ(vxThrdSleep(20), 0);
  EXPECT_GE(ms_since(t0), 20);
}

TEST(VxThreadKit, QueueOrderTruncationAndDirectMessages) {
  int32_t q = vxThrdQueueOpen();
  ASSERT_GE(q, 0);
  struct Case {
    int (*write)(int32_t, const void *, int32_t);
    const char *expect;
  } cases[] = {{vxThrdQueueWrite, "ABC"}, {vxThrdLIFOWrite, "CBA"}};
  for (const Case &c : cases) {
    for (const char *m : {"A", "B", "C"}) ASSERT_EQ(c.write(q, m, 1), 0);
    EXPECT_EQ(vxThrdQueueCount(q), 3);
    std::string got;
    for (int i = 0; i < 3; i++) {
      char ch = 0;
      ASSERT_EQ(vxThrdQueueRead(q, &ch, 1, 0), 0);
      got += ch;
    }
    EXPECT_EQ(got, c.expect);
  }
  // A 10-byte message into a 4-byte buffer: 638, the first 4 bytes, gone.
  ASSERT_EQ(vxThrdQueueWrite(q, "0123456789", 10), 0);
  EXPECT_EQ(vxThrdQueueMlen(q, 0), 10);
  char buf[8] = {};
  EXPECT_EQ(vxThrdQueueRead(q, buf, 4, 0), 638);
  EXPECT_EQ(std::string(buf), "0123");
  EXPECT_EQ(vxThrdQueueCount(q), 0);
  ASSERT_EQ(vxThrdQueueWrite(q, "xy", 2), 0);
  EXPECT_EQ(vxThrdQueueRead(q, nullptr, 0, 0), 638);
  // Empty queue: a timed read gives 156 after its time.
  auto t0 = Clock::now();
  EXPECT_EQ(vxThrdQueueRead(q, buf, 8, 100), 156);
  EXPECT_GE(ms_since(t0), 100);
  EXPECT_EQ(vxThrdQueueMlen(q, 0), -156);
  // By reference: the reader receives the writer's buffer.
  char *owned = static_cast<char *>(malloc(5));
  memcpy(owned, "hello", 5);
  ASSERT_EQ(vxThrdQueueWriteDirect(q, owned, 5), 0);
  void *msg = nullptr;
  int32_t len = 0;
  ASSERT_EQ(vxThrdQueueReadDirect(q, &msg, &len, 0), 0);
  EXPECT_EQ(msg, owned);
  EXPECT_EQ(len, 5);
  free(msg);
  EXPECT_EQ(vxThrdQueueClose(q), 0);
  vxThrdQueueTerm();
}

TEST(VxThreadKit, ClosingWakesAReaderAndTheEntryIsReused) {
  int32_t first = vxThrdQueueOpen();
  int32_t q = vxThrdQueueOpen();
  ASSERT_EQ(first, 0);
  ASSERT_EQ(q, 1);
  int reader_rc = -1;
  std::thread blocked([&] {
    char b[4];
    reader_rc = vxThrdQueueRead(q, b, 4, -1);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(vxThrdQueueClose(q), 0);
  blocked.join();
  EXPECT_EQ(reader_rc, 514);
  char b[4];
  EXPECT_EQ(vxThrdQueueRead(q, b, 4, 0), 514);
  EXPECT_EQ(vxThrdQueueWrite(q, "x", 1), 514);
  EXPECT_EQ(vxThrdQueueCount(q), -514);
  EXPECT_EQ(vxThrdQueueClose(q), 514);
  EXPECT_EQ(vxThrdQueueWrite(77, "x", 1), 90);
  EXPECT_EQ(vxThrdQueueWrite(q | 0x10000, "x", 1), 514);  // other instance number
  EXPECT_EQ(vxThrdQueueOpen(), q);
  vxThrdQueueTerm();
}

TEST(VxThreadKit, QueueTableHoldsAtMost65535Queues) {
  for (int i = 0; i < 65535; i++) ASSERT_EQ(vxThrdQueueOpen(), i);
  EXPECT_EQ(vxThrdQueueOpen(), -736);
  EXPECT_EQ(vxThrdQueueClose(4242), 0);
  EXPECT_EQ(vxThrdQueueOpen(), 4242);
  vxThrdQueueTerm();
}

TEST(VxThreadKit, SemaphoreCountsUnits) {
  vxSEMAP s = {};
  EXPECT_EQ(vxThrdSemapInit(&s, 0), 639);
  ASSERT_EQ(vxThrdSemapInit(&s, 2), 0);
  EXPECT_EQ(vxThrdSemapInit(&s, 2), 640);
  EXPECT_EQ(vxThrdSemapTry(&s), 0);
  EXPECT_EQ(vxThrdSemapTry(&s), 0);
  EXPECT_EQ(vxThrdSemapTry(&s), 156);
  EXPECT_EQ(vxThrdQueueMlen(s.handle, 0), -156);
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    vxThrdSemapRel(&s);
  });
  EXPECT_EQ(vxThrdSemapGet(&s), 0);
  releaser.join();
  EXPECT_EQ(vxThrdSemapTry(&s), 156);
  EXPECT_EQ(vxThrdSemapCls(&s), 0);
  EXPECT_EQ(vxThrdSemapInit(&s, 1), 640);  // the record keeps its count
  vxThrdQueueTerm();
}

TEST(VxThreadKit, SharedCriticalSectionExitAndCancel) {
  scrit sc;
  vxThrdSharedCriticalInit(&sc);
  volatile uint32_t w = 0;
  EXPECT_EQ(vxThrdSharedCriticalExit(&sc, &w), 1012);
  ASSERT_EQ(vxThrdSharedCriticalEnter(&sc, &w), 0);
  EXPECT_EQ(w, 2u);
  EXPECT_EQ(vxThrdSharedCriticalExit(&sc, &w), 0);
  EXPECT_EQ(w, 1u);
  EXPECT_EQ(vxThrdSharedCriticalExit(&sc, &w), 1012);
  volatile uint32_t stranger = 1;
  EXPECT_EQ(vxThrdSharedCriticalCancelReservation(&sc, &stranger), 1012);
  EXPECT_EQ(vxThrdSharedCriticalCancelReservation(&sc, &w), 0);
  EXPECT_EQ(w, 0u);
  // The gate was reopened each time: exclusive entry with nobody registered.
  EXPECT_EQ(vxThrdSharedCriticalEnterExcl(&sc), 0);
  EXPECT_EQ(vxThrdSharedCriticalExitExcl(&sc), 0);
  vxThrdSharedCriticalTerm(&sc);
}

TEST(VxThreadKit, ExclusiveEntryWaitsForTheThreadsInside) {
  scrit sc;
  vxThrdSharedCriticalInit(&sc);
  volatile uint32_t w = 0;
  std::atomic<int> stage{0};
  std::atomic<bool> inside_during_excl{false};
  std::atomic<bool> excl_held{false};
  std::thread worker([&] {
    vxThrdSharedCriticalEnter(&sc, &w);
    stage = 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    vxThrdSharedCriticalExit(&sc, &w);
    while (stage < 2) std::this_thread::yield();
    // Entering while the other holds exclusive entry waits for its end.
    vxThrdSharedCriticalEnter(&sc, &w);
    if (excl_held) inside_during_excl = true;
    vxThrdSharedCriticalExit(&sc, &w);
  });
  while (stage < 1) std::this_thread::yield();
  auto t0 = Clock::now();
  ASSERT_EQ(vxThrdSharedCriticalEnterExcl(&sc), 0);
  excl_held = true;
  EXPECT_GE(ms_since(t0), 50);  // the worker was still inside
  EXPECT_EQ(w, 2u);             // outside, raised
  stage = 2;
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  excl_held = false;
  EXPECT_EQ(vxThrdSharedCriticalExitExcl(&sc), 0);
  worker.join();
  EXPECT_FALSE(inside_during_excl);
  vxThrdSharedCriticalTerm(&sc);
}

TEST(VxThreadKit, AFailedExclusiveEntryReopensTheGate) {
  scrit sc;
  vxThrdSharedCriticalInit(&sc);
  volatile uint32_t w = 0;
  ASSERT_EQ(vxThrdSharedCriticalEnter(&sc, &w), 0);
  w = 3;  // out of range
  EXPECT_EQ(vxThrdSharedCriticalEnterExcl(&sc), 1012);
  EXPECT_EQ(w, 3u);
  EXPECT_EQ(vxThrdBlockWait(&sc.gate, 0), 0);
  w = 1;
  EXPECT_EQ(vxThrdSharedCriticalExitExcl(&sc), 1012);  // not in exclusive entry
  EXPECT_EQ(vxThrdBlockWait(&sc.gate, 0), 0);
  vxThrdSharedCriticalTerm(&sc);
}

}  // namespace
