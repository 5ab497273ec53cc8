// The watcher's memory: what the library's containers ask for on the
// watcher while it hands a file over comes from its arena, and what it lets
// go of the support allocator's waits for the program's thread.
#include "platform/linked/keldra/internal/watchmem.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/linked/keldra/internal/kalloc.h"

namespace {

using keldra::kvec;

TEST(WatchMem, TheWatchersBlocksComeFromItsArenaAndItsFreesWait) {
  ASSERT_TRUE(keldra::watch_mem_reserve());
  kvec<unsigned char> before(1000, 7);  // the program's, before the watcher
  ASSERT_FALSE(keldra::watch_owns(before.data()));
  kvec<unsigned char> grown;
  std::thread watcher([&] {
    keldra::t_unattended = true;
    keldra::g_watch_busy.fetch_add(1);
    // Sizes of several classes, the big one past the size whose pages go back.
    for (size_t n : {size_t{1}, size_t{100}, size_t{5000}, size_t{3} << 20}) {
      kvec<unsigned char> v(n, 1);
      EXPECT_TRUE(keldra::watch_owns(v.data())) << n;
    }
    grown.assign(20000, 3);
    kvec<unsigned char>().swap(before);  // the support allocator's block: deferred
    keldra::g_watch_busy.fetch_sub(1);
  });
  watcher.join();
  EXPECT_TRUE(keldra::watch_owns(grown.data()));
  EXPECT_EQ(grown[19999], 3);
  EXPECT_TRUE(keldra::g_watch_deferred.load());
  // The program thread's next allocation frees what waits, from its own allocator.
  kvec<unsigned char> mine(10, 0);
  EXPECT_FALSE(keldra::watch_owns(mine.data()));
  EXPECT_FALSE(keldra::g_watch_deferred.load());
  // An arena block freed by the program's thread goes back to its class.
  const unsigned char *was = grown.data();
  kvec<unsigned char>().swap(grown);
  std::thread again([&] {
    keldra::t_unattended = true;
    keldra::g_watch_busy.fetch_add(1);
    kvec<unsigned char> v(20000, 1);
    EXPECT_EQ(v.data(), was);
    keldra::g_watch_busy.fetch_sub(1);
  });
  again.join();
}

}  // namespace
