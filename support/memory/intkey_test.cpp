// Tests of the integer-keyed tables: bucket counts, replacement and release
// of values, negative keys, nesting, and the life of the handle type.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "kelmo/handle.h"
#include "kelmo/hash.h"
#include "support/memory/internal/intkey.h"
#include "support/memory/internal/test_heap.h"
#include "support/stdlib/internal/run_alone.h"

namespace {

void *value(std::intptr_t v) { return reinterpret_cast<void *>(v); }
// A non-null value per key; unsigned, so the largest key wraps rather than
// overflows where pointers are 32-bit.
void *value_of_key(int key) { return reinterpret_cast<void *>(static_cast<std::uintptr_t>(key) + 1); }

std::vector<void *> *g_released;
void record_release(void *v) {
  if (g_released) g_released->push_back(v);
}

const kelmo::IntKeyTable *object_of(AHandle h) {
  return static_cast<const kelmo::IntKeyTable *>(H_get(h, H_type(h)));
}

AHandle new_table(int buckets, AListReleaseFunc release = nullptr) {
  return IntKey_NEW(buckets, release, "test table", __FILE__, __LINE__, nullptr);
}

void free_table(AHandle h) { IntKey_FREE(h, __FILE__, __LINE__, nullptr); }

TEST(IntKey, BucketCounts) {
  struct Case {
    int asked, buckets;
  };
  const Case kCases[] = {{0, 101}, {-3, 101}, {1, 1}, {7, 7}, {251, 251}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.asked);
    AHandle h = new_table(c.asked);
    ASSERT_NE(h, 0u);
    const kelmo::IntKeyTable *t = object_of(h);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->buckets, c.buckets);
    EXPECT_EQ(t->hash->nbuckets, c.buckets);
    EXPECT_EQ(t->hash->lowest, 0);
    EXPECT_EQ(t->hash->highest, c.buckets - 1);
    EXPECT_STREQ(t->description, "test table");
    free_table(h);
  }
}

TEST(IntKey, KeysGoToKeyModBucketCount) {
  AHandle h = new_table(0);
  const kelmo::IntKeyTable *t = object_of(h);
  struct Case {
    int key, bucket;
  };
  const Case kCases[] = {{202, 0}, {101, 0}, {0, 0}, {100, 100}, {102, 1}, {0x7fffffff, 0x7fffffff % 101}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.key);
    ASSERT_EQ(IntKey_ADD(h, c.key, value_of_key(c.key), __FILE__, __LINE__, nullptr), 1);
  }
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(IntKey_get(h, c.key), value_of_key(c.key));
    AList *bucket = t->hash->buckets[c.bucket];
    ASSERT_NE(bucket, nullptr);
    bool found = false;
    for (AListNode *n = bucket->first; n; n = n->next)
      found |= *static_cast<std::intptr_t *>(n->data) == c.key;
    EXPECT_TRUE(found);
  }
  EXPECT_EQ(t->hash->buckets[0]->count, 3u);  // 202, 101 and 0
  EXPECT_EQ(hash_count(t->hash), 6);
  free_table(h);
}

TEST(IntKey, AddReplacesAndReleasesTheOldValue) {
  std::vector<void *> released;
  g_released = &released;
  AHandle h = new_table(7, record_release);
  EXPECT_EQ(IntKey_ADD(h, 3, value(30), __FILE__, __LINE__, nullptr), 1);
  EXPECT_EQ(IntKey_ADD(h, 10, value(100), __FILE__, __LINE__, nullptr), 1);  // same bucket as 3
  EXPECT_EQ(IntKey_ADD(h, 3, value(31), __FILE__, __LINE__, "again %d", 3), 1);
  EXPECT_EQ(released, std::vector<void *>{value(30)});
  EXPECT_EQ(IntKey_get(h, 3), value(31));
  EXPECT_EQ(IntKey_get(h, 10), value(100));
  EXPECT_EQ(hash_count(object_of(h)->hash), 2);
  EXPECT_EQ(IntKey_get(h, 4), nullptr);
  free_table(h);
  EXPECT_EQ(released, (std::vector<void *>{value(30), value(31), value(100)}));
  g_released = nullptr;
}

TEST(IntKey, AddingTheStoredValueAgainKeepsIt) {
  std::vector<void *> released;
  g_released = &released;
  AHandle h = new_table(7, record_release);
  ASSERT_EQ(IntKey_ADD(h, 5, value(50), __FILE__, __LINE__, nullptr), 1);
  EXPECT_EQ(IntKey_ADD(h, 5, value(50), __FILE__, __LINE__, nullptr), 1);
  EXPECT_TRUE(released.empty());  // the value the table still holds is not released
  EXPECT_EQ(IntKey_get(h, 5), value(50));
  EXPECT_EQ(hash_count(object_of(h)->hash), 1);
  free_table(h);
  EXPECT_EQ(released, std::vector<void *>{value(50)});
  g_released = nullptr;
}

TEST(IntKey, AddUnique) {
  std::vector<void *> released;
  g_released = &released;
  AHandle h = new_table(0, record_release);
  EXPECT_EQ(IntKey_addUnique(h, 5, value(50), __FILE__, __LINE__, nullptr), 1);
  EXPECT_EQ(IntKey_addUnique(h, 5, value(51), __FILE__, __LINE__, nullptr), 0);
  EXPECT_EQ(IntKey_get(h, 5), value(50));
  EXPECT_TRUE(released.empty());
  // A key stored with a null value counts as free.
  EXPECT_EQ(IntKey_ADD(h, 6, nullptr, __FILE__, __LINE__, nullptr), 1);
  EXPECT_EQ(IntKey_addUnique(h, 6, value(60), __FILE__, __LINE__, nullptr), 1);
  EXPECT_EQ(IntKey_get(h, 6), value(60));
  EXPECT_EQ(released, std::vector<void *>{nullptr});  // the null value's pair was released
  EXPECT_EQ(hash_count(object_of(h)->hash), 2);
  free_table(h);
  g_released = nullptr;
}

TEST(IntKey, DeleteReleasesTheValue) {
  std::vector<void *> released;
  g_released = &released;
  AHandle h = new_table(0, record_release);
  IntKey_ADD(h, 1, value(10), __FILE__, __LINE__, nullptr);
  IntKey_ADD(h, 2, value(20), __FILE__, __LINE__, nullptr);
  IntKey_DELETE(h, 9, __FILE__, __LINE__, nullptr);
  EXPECT_TRUE(released.empty());
  IntKey_DELETE(h, 1, __FILE__, __LINE__, nullptr);
  EXPECT_EQ(released, std::vector<void *>{value(10)});
  EXPECT_EQ(IntKey_get(h, 1), nullptr);
  EXPECT_EQ(IntKey_get(h, 2), value(20));
  IntKey_DELETE(h, 2, __FILE__, __LINE__, "delete %d", 2);
  EXPECT_EQ(released, (std::vector<void *>{value(10), value(20)}));
  EXPECT_EQ(hash_count(object_of(h)->hash), 0);
  free_table(h);
  g_released = nullptr;
}

TEST(IntKey, NegativeKeysAreRefused) {
  std::vector<void *> released;
  g_released = &released;
  AHandle h = new_table(0, record_release);
  IntKey_ADD(h, 5, value(50), __FILE__, __LINE__, nullptr);
  for (int key : {-1, -5, -101, -202, INT32_MIN}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(IntKey_ADD(h, key, value(1), __FILE__, __LINE__, nullptr), 0);
    EXPECT_EQ(IntKey_addUnique(h, key, value(1), __FILE__, __LINE__, nullptr), 0);
    EXPECT_EQ(IntKey_get(h, key), nullptr);
    IntKey_DELETE(h, key, __FILE__, __LINE__, nullptr);
  }
  EXPECT_TRUE(released.empty());
  EXPECT_EQ(hash_count(object_of(h)->hash), 1);
  EXPECT_EQ(IntKey_get(h, 5), value(50));
  free_table(h);
  g_released = nullptr;
}

TEST(IntKey, BadHandlesAreRefused) {
  AHandle h = new_table(0);
  AHandleType other_type = {8, {0, 0}, 0, nullptr, nullptr};
  int ot = H_declare(&other_type);
  AHandle other = HBUILDV(ot, 0, nullptr, __FILE__, __LINE__, "other", nullptr);
  ASSERT_NE(other, 0u);
  for (AHandle bad : {AHandle{0}, other, AHandle{987654}}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(IntKey_ADD(bad, 1, value(1), __FILE__, __LINE__, nullptr), 0);
    EXPECT_EQ(IntKey_addUnique(bad, 1, value(1), __FILE__, __LINE__, nullptr), 0);
    EXPECT_EQ(IntKey_get(bad, 1), nullptr);
    IntKey_DELETE(bad, 1, __FILE__, __LINE__, nullptr);
    IntKey_FREE(bad, __FILE__, __LINE__, nullptr);
  }
  EXPECT_NE(H_get(other, ot), nullptr);  // IntKey_FREE left the other type's handle alone
  EXPECT_EQ(IntKey_ADD(h, 1, value(1), __FILE__, __LINE__, nullptr), 1);
  free_table(h);
  H_FREE(other, __FILE__, __LINE__, nullptr);
  H_undeclare(ot);
}

TEST(IntKey, TheTypeGoesWithTheLastTable) {
  AHandle a = new_table(0);
  AHandle b = new_table(0);
  int type = H_type(a);
  ASSERT_NE(type, 0);
  EXPECT_EQ(H_type(b), type);
  free_table(a);
  // Still declared: another declaration takes a different number.
  EXPECT_EQ(H_type(b), type);
  AHandleType probe = {8, {0, 0}, 0, nullptr, nullptr};
  int p1 = H_declare(&probe);
  EXPECT_NE(p1, type);
  free_table(b);
  // Undeclared now: its number is the first free one again.
  int p2 = H_declare(&probe);
  EXPECT_EQ(p2, type);
  // The next table declares the type afresh and works.
  AHandle c = new_table(0);
  ASSERT_NE(c, 0u);
  EXPECT_NE(H_type(c), type);
  EXPECT_EQ(IntKey_ADD(c, 202, value(2), __FILE__, __LINE__, nullptr), 1);
  EXPECT_EQ(IntKey_get(c, 202), value(2));
  free_table(c);
  H_undeclare(p2);
  H_undeclare(p1);
}

// A value release callback of one table that works on another table: each
// operation must give the current table back when the nested one ends.
AHandle g_inner;
std::vector<void *> *g_outer_released;
void outer_release(void *v) {
  g_outer_released->push_back(v);
  IntKey_ADD(g_inner, static_cast<int>(reinterpret_cast<std::intptr_t>(v)), v, __FILE__, __LINE__,
             nullptr);
  IntKey_DELETE(g_inner, 1000, __FILE__, __LINE__, nullptr);
}

TEST(IntKey, NestedOperationsFromAReleaseCallback) {
  std::vector<void *> outer_released, inner_released;
  g_outer_released = &outer_released;
  g_released = &inner_released;
  g_inner = new_table(3, record_release);  // few buckets: a wrong count shows
  IntKey_ADD(g_inner, 1000, value(1000), __FILE__, __LINE__, nullptr);
  AHandle outer = new_table(0, outer_release);
  for (int k : {5, 105, 205}) IntKey_ADD(outer, k, value(k), __FILE__, __LINE__, nullptr);
  IntKey_ADD(outer, 105, value(7), __FILE__, __LINE__, nullptr);  // replaces 105
  EXPECT_EQ(outer_released, std::vector<void *>{value(105)});
  EXPECT_EQ(IntKey_get(outer, 105), value(7));
  EXPECT_EQ(IntKey_get(outer, 5), value(5));
  EXPECT_EQ(IntKey_get(outer, 205), value(205));
  EXPECT_EQ(IntKey_get(g_inner, 105), value(105));
  free_table(outer);
  EXPECT_EQ(outer_released.size(), 4u);  // each value through the outer callback
  EXPECT_EQ(IntKey_get(g_inner, 5), value(5));
  EXPECT_EQ(IntKey_get(g_inner, 205), value(205));
  EXPECT_EQ(IntKey_get(g_inner, 7), value(7));
  EXPECT_EQ(IntKey_get(g_inner, 1000), nullptr);
  EXPECT_EQ(inner_released, std::vector<void *>{value(1000)});
  free_table(g_inner);
  g_released = nullptr;
  g_outer_released = nullptr;
}

TEST(IntKey, FailedCreationLeavesNothingBehind) {
  RUN_ALONE();
  kelmo::testing::FailingHeap heap;
  // Fail each allocation of a first IntKey_NEW in turn (type tables, handle
  // object, hash record, bucket array); the leak checker sees what is left.
  AHandle h = 0;
  int step = 0;
  for (; step < 20 && !h; ++step) {
    heap.fail_after(step);
    h = new_table(0);
    heap.fail_after(-1);
  }
  ASSERT_NE(h, 0u);
  EXPECT_GT(step, 3);
  EXPECT_EQ(IntKey_ADD(h, 1, value(1), __FILE__, __LINE__, nullptr), 1);
  free_table(h);
  // A failure after the type was declared undeclares it again.
  heap.fail_after(3);
  EXPECT_EQ(new_table(0), 0u);
  heap.fail_after(-1);
  AHandleType probe = {8, {0, 0}, 0, nullptr, nullptr};
  int p = H_declare(&probe);
  EXPECT_EQ(p, 1);
  H_undeclare(p);
}

TEST(IntKey, FailedAddKeepsTheOldValue) {
  std::vector<void *> released;
  g_released = &released;
  kelmo::testing::FailingHeap heap;
  AHandle h = new_table(0, record_release);
  IntKey_ADD(h, 4, value(40), __FILE__, __LINE__, nullptr);
  for (int step : {0, 1}) {  // the pair, then the bucket node
    SCOPED_TRACE(step);
    heap.fail_after(step);
    EXPECT_EQ(IntKey_ADD(h, 4, value(41), __FILE__, __LINE__, nullptr), 0);
    EXPECT_EQ(IntKey_ADD(h, 5, value(50), __FILE__, __LINE__, nullptr), 0);
    heap.fail_after(-1);
    EXPECT_EQ(IntKey_get(h, 4), value(40));
    EXPECT_EQ(IntKey_get(h, 5), nullptr);
  }
  EXPECT_TRUE(released.empty());
  free_table(h);
  g_released = nullptr;
}

TEST(IntKey, PairsAreFreedWithTheCallersFileAndLine) {
  RUN_ALONE();
  kelmo::testing::TracedHeap heap;
  AHandle h = IntKey_NEW(0, nullptr, "traced table", __FILE__, __LINE__, nullptr);
  IntKey_ADD(h, 1, value(1), __FILE__, __LINE__, nullptr);
  IntKey_ADD(h, 1, value(2), "replacer.c", 5, nullptr);
  EXPECT_NE(heap.free_line("traced table").find("@ replacer.c:5 "), std::string::npos);
  IntKey_DELETE(h, 1, "deleter.c", 6, nullptr);
  EXPECT_NE(heap.free_line("traced table").find("@ deleter.c:6 "), std::string::npos);
  IntKey_ADD(h, 2, value(2), __FILE__, __LINE__, nullptr);
  IntKey_FREE(h, "freer.c", 7, nullptr);
  EXPECT_NE(heap.free_line("traced table").find("@ freer.c:7 "), std::string::npos);
}

TEST(IntKey, OperationsTraceUnderTheirOwnNames) {
  RUN_ALONE();
  using kelmo::testing::trace_text;
  kelmo::testing::TracedHeap heap;
  AHandle h = new_table(0);
  IntKey_ADD(h, 3, value(1), __FILE__, __LINE__, nullptr);
  IntKey_addUnique(h, 4, value(1), __FILE__, __LINE__, nullptr);
  IntKey_DELETE(h, 3, __FILE__, __LINE__, nullptr);
  free_table(h);
  const int t = static_cast<int>(h);
  const std::string want[] = {
      trace_text("IntKey_new(%d)", 101),           trace_text("IntKey_add(%d, %d)", t, 3),
      trace_text("IntKey_addUnique(%d, %d)", t, 4), trace_text("IntKey_delete(%d, %d)", t, 3),
      trace_text("IntKey_free(%d)", t),
  };
  for (const std::string &w : want) EXPECT_TRUE(heap.traced(w)) << w;
}

}  // namespace
