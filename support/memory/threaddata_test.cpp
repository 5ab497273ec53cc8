// Tests of the thread-data stub and the status words.
#include "kelmo/threaddata.h"

#include <gtest/gtest.h>

#include "support/stdlib/internal/run_alone.h"

// Both keys are live at once, so a value stored under one key that showed up under the other would
// be caught.
TEST(ThreadData, KeysHoldOneValueEach) {
  AThreadKey a = Athread_key_create();
  AThreadKey b = Athread_key_create();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(Amem_status()[0], 0);
  EXPECT_EQ(Athread_getspecific(a), nullptr);  // a new key holds nothing
  int x = 0, y = 0;
  EXPECT_EQ(Athread_setspecific(a, &x), 1);
  EXPECT_EQ(Athread_setspecific(b, &y), 1);
  EXPECT_EQ(Athread_getspecific(a), &x);
  EXPECT_EQ(Athread_getspecific(b), &y);
  // Storing null is an ordinary set that returns 1, and it leaves the other key's value alone.
  EXPECT_EQ(Athread_setspecific(a, nullptr), 1);
  EXPECT_EQ(Athread_getspecific(a), nullptr);
  EXPECT_EQ(Athread_getspecific(b), &y);
  EXPECT_EQ(Athread_key_delete(a), 1);
  EXPECT_EQ(Athread_key_delete(b), 1);
}

// Setting through a null key reports 0, but deleting one still counts as success and returns 1.
TEST(ThreadData, NullKeyIsRefused) {
  int x = 0;
  EXPECT_EQ(Athread_setspecific(nullptr, &x), 0);
  EXPECT_EQ(Athread_getspecific(nullptr), nullptr);
  EXPECT_EQ(Athread_key_delete(nullptr), 1);
}

TEST(ThreadData, EveryCallClearsTheThreadDataStatusOnly) {
  AThreadKey key = Athread_key_create();
  ASSERT_NE(key, nullptr);
  int x = 0;
  struct Case {
    const char *name;
    void (*call)(AThreadKey key, void *value);
  };
  // The wrappers give calls of different shapes one signature. The delete row passes null and not
  // the shared key, which must outlive the loop and is deleted after it.
  const Case kCases[] = {
      {"create", [](AThreadKey, void *) { Athread_key_delete(Athread_key_create()); }},
      {"set", [](AThreadKey k, void *v) { Athread_setspecific(k, v); }},
      {"get", [](AThreadKey k, void *) { Athread_getspecific(k); }},
      {"set null", [](AThreadKey, void *v) { Athread_setspecific(nullptr, v); }},
      {"get null", [](AThreadKey, void *) { Athread_getspecific(nullptr); }},
      {"delete", [](AThreadKey, void *) { Athread_key_delete(nullptr); }},
  };
  int *status = Amem_status();
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    // Both words are planted before each call, so a call that clears neither, or clears both,
    // fails.
    status[0] = A_THREAD_KEY_FAILED;
    status[1] = 5;
    c.call(key, &x);
    EXPECT_EQ(status[0], 0);
    EXPECT_EQ(status[1], 5);  // the handle status belongs to the handle calls
  }
  // Put back by hand, because no thread-data call resets the handle word and the 5 would otherwise
  // remain for later code.
  status[1] = 0;
  Athread_key_delete(key);
}

TEST(ThreadData, StatusWordsAreTwoFixedWords) {
  RUN_ALONE();  // the words as a fresh thread has them
  int *status = Amem_status();
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(Amem_status(), status);
  EXPECT_EQ(sizeof status[0], 4u);
  EXPECT_EQ(status[0], 0);
  EXPECT_EQ(status[1], 0);
}
