// Tests of the dynamic arrays: growth, set, insert, delete, getNext, copy.
#include "kelmo/array.h"
#include "support/stdlib/internal/run_alone.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/memory/internal/test_heap.h"

namespace {

// The header in front of element 0: count, capacity, element size, grow count.
struct Header {
  // The order of the four fields must match the header in array.cpp, because header() fills them
  // by position.
  unsigned count, capacity, elem_size, grow;
};
Header header(const void *a) {
  // Stepping back four unsigned words is 16 bytes, the size of the header. The result is a
  // snapshot: after a call that grows or changes the array it has to be read again from the new
  // pointer. The array must not be null.
  const unsigned *w = static_cast<const unsigned *>(a) - 4;
  return {w[0], w[1], w[2], w[3]};
}

// An initial count below 1 selects the default of 30, so new_ints(0) gives a capacity and grow
// step of 30.
int *new_ints(int initial) {
  AArrayDesc d = {sizeof(int), initial, 0, "test ints"};
  return static_cast<int *>(ARRAY_new(&d, __FILE__, __LINE__));
}

// Appends 0, 1, ... n - 1.
int *append_range(int *a, int n) {
  // The index -1 appends, and the pointer is taken from each result because growth can move the
  // block. A null from ARRAY_new or from a failed insert ends the loop and is passed on to the
  // caller. The values start at 0 whatever the array already holds.
  for (int i = 0; i < n && a; ++i)
    a = static_cast<int *>(ARRAY_insert(a, &i, -1, __FILE__, __LINE__));
  return a;
}

std::vector<int> contents(const int *a) { return std::vector<int>(a, a + Array_count(a)); }

// Every slot from the count to the capacity reads as zero.
void expect_free_slots_zero(const int *a) {
  Header h = header(a);
  // The slots are read as int, so this suits int arrays only. Later growth, set and getNext rely
  // on these zeroes, which is why many tests end with this check.
  for (unsigned i = h.count; i < h.capacity; ++i) EXPECT_EQ(a[i], 0) << "slot " << i;
}

TEST(Array, NewTakesInitialCountAsCapacityAndGrowStep) {
  struct Case {
    int initial;
    unsigned capacity;
  };
  const Case kCases[] = {{0, 30}, {-5, 30}, {1, 1}, {7, 7}, {30, 30}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.initial);
    int *a = new_ints(c.initial);
    ASSERT_NE(a, nullptr);
    Header h = header(a);
    EXPECT_EQ(h.count, 0u);
    EXPECT_EQ(h.capacity, c.capacity);
    EXPECT_EQ(h.elem_size, sizeof(int));
    EXPECT_EQ(h.grow, c.capacity);
    // The header is 16 bytes long, so element 0 keeps the 16-byte alignment of the block itself.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a) % 16, 0u);
    expect_free_slots_zero(a);
    ARRAY_free(a, __FILE__, __LINE__);
  }
}

TEST(Array, ElementZeroIsAlignedForWideTypes) {
  AArrayDesc d = {sizeof(long double), 3, 0, nullptr};
  auto *a = static_cast<long double *>(ARRAY_new(&d, __FILE__, __LINE__));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a) % alignof(long double), 0u);
  long double v = 1.5L;
  // The capacity is 3, so the fourth append grows the array to 6 and the checks below also cover a
  // reallocated block. A failed append would give null, which the next ARRAY_insert turns into
  // null again, so one check after the loop is enough.
  for (int i = 0; i < 5; ++i) a = static_cast<long double *>(ARRAY_insert(a, &v, -1, __FILE__, __LINE__));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a) % alignof(long double), 0u);
  EXPECT_EQ(a[4], 1.5L);
  ARRAY_free(a, __FILE__, __LINE__);
}

TEST(Array, GrowthIsLinearByTheInitialCount) {
  int *a = new_ints(4);
  for (int i = 0; i < 13; ++i) {
    a = static_cast<int *>(ARRAY_insert(a, &i, -1, __FILE__, __LINE__));
    ASSERT_NE(a, nullptr);
    // Growth happens when the count meets the capacity: i = 3 fills the fourth slot and leaves 4,
    // i = 4 grows to 8, and i = 12 gives (3 + 1) * 4 = 16.
    EXPECT_EQ(header(a).capacity, static_cast<unsigned>((i / 4 + 1) * 4)) << "after " << i + 1;
  }
  EXPECT_EQ(contents(a), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  expect_free_slots_zero(a);
  ARRAY_free(a, __FILE__, __LINE__);
}

TEST(Array, AppendToFullDefaultArrayGrowsBy30) {
  // Thirty appends fill the default capacity exactly; the array grows on the next one, not when it
  // becomes full.
  int *a = append_range(new_ints(0), 30);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(header(a).capacity, 30u);
  int v = 777;
  a = static_cast<int *>(ARRAY_insert(a, &v, -1, __FILE__, __LINE__));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(header(a).capacity, 60u);
  EXPECT_EQ(Array_count(a), 31u);
  EXPECT_EQ(a[30], 777);
  EXPECT_EQ(a[29], 29);
  expect_free_slots_zero(a);
  ARRAY_free(a, __FILE__, __LINE__);
}

TEST(Array, SetBeyondCapacityGrowsInSteps) {
  int *a = new_ints(0);
  int v = 5;
  // Index 100 lies (100 - 30) / 30 + 1 = 3 steps past the capacity of 30, so one reallocation
  // takes it to 30 + 3 * 30 = 120. The count jumps to 101, and the slots skipped over become
  // elements that read as zero.
  a = static_cast<int *>(ARRAY_set(a, &v, 100, __FILE__, __LINE__));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(header(a).capacity, 120u);
  EXPECT_EQ(Array_count(a), 101u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(a[i], 0) << i;
  EXPECT_EQ(a[100], 5);
  expect_free_slots_zero(a);

  // Setting below the count replaces and keeps the count.
  v = 9;
  a = static_cast<int *>(ARRAY_set(a, &v, 3, __FILE__, __LINE__));
  EXPECT_EQ(Array_count(a), 101u);
  EXPECT_EQ(a[3], 9);
  // Exactly at the capacity: one more step.
  a = static_cast<int *>(ARRAY_set(a, &v, 120, __FILE__, __LINE__));
  // Index 120 is the first slot outside a capacity of 120, and (120 - 120) / 30 + 1 = 1 step gives
  // 150.
  EXPECT_EQ(header(a).capacity, 150u);
  EXPECT_EQ(Array_count(a), 121u);
  ARRAY_free(a, __FILE__, __LINE__);
}

TEST(Array, SetRefusesNullArrayAndNegativeIndex) {
  int v = 1;
  EXPECT_EQ(ARRAY_set(nullptr, &v, 0, __FILE__, __LINE__), nullptr);
  int *a = append_range(new_ints(5), 3);
  // The null result is not stored in a: a refused call leaves the array valid at its old address,
  // and it still has to be freed through that pointer.
  EXPECT_EQ(ARRAY_set(a, &v, -1, __FILE__, __LINE__), nullptr);
  EXPECT_EQ(contents(a), (std::vector<int>{0, 1, 2}));
  ARRAY_free(a, __FILE__, __LINE__);
}

TEST(Array, InsertPlacesAndShifts) {
  struct Case {
    int index;
    std::vector<int> want;
  };
  const Case kCases[] = {
      {0, {9, 0, 1, 2, 3}},
      {2, {0, 1, 9, 2, 3}},
      {4, {0, 1, 2, 3, 9}},  // at the count: appends
      {-1, {0, 1, 2, 3, 9}},
      {-7, {0, 1, 2, 3, 9}},  // any negative index appends
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.index);
    int *a = append_range(new_ints(4), 4);  // full: the insert must grow
    int v = 9;
    a = static_cast<int *>(ARRAY_insert(a, &v, c.index, __FILE__, __LINE__));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(contents(a), c.want);
    // Four elements in four slots need one step of 4. For index 2 the insert then moves elements 2
    // and 3 up one slot and writes 9 into the gap.
    EXPECT_EQ(header(a).capacity, 8u);
    expect_free_slots_zero(a);
    ARRAY_free(a, __FILE__, __LINE__);
  }
}

TEST(Array, InsertAboveTheCountIsRefused) {
  // Capacity 10, count 3: index 5 lies inside the block but past the count.
  int *a = append_range(new_ints(10), 3);
  // These cover the first index past the count, slots inside the block, the capacity itself and a
  // distant index. The count is checked before any growth, so the capacity must stay 10 even for
  // 1000.
  for (int index : {4, 5, 9, 10, 1000}) {
    SCOPED_TRACE(index);
    int v = 9;
    EXPECT_EQ(ARRAY_insert(a, &v, index, __FILE__, __LINE__), nullptr);
    EXPECT_EQ(contents(a), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(header(a).capacity, 10u);
    expect_free_slots_zero(a);
  }
  // The array is still usable.
  int v = 3;
  // Index 3 equals the count, the highest index an insert accepts, and acts as an append.
  a = static_cast<int *>(ARRAY_insert(a, &v, 3, __FILE__, __LINE__));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(contents(a), (std::vector<int>{0, 1, 2, 3}));
  ARRAY_free(a, __FILE__, __LINE__);
}

TEST(Array, DeleteMulti) {
  struct Case {
    int first, n;
    std::vector<int> want;
  };
  const Case kCases[] = {
      {2, 3, {0, 1, 5, 6, 7, 8, 9}},
      {0, 10, {}},
      {7, 3, {0, 1, 2, 3, 4, 5, 6}},   // the run ends at the count
      {4, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {8, 3, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},   // passes the count: nothing
      {-1, 2, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},  // negative first: nothing
      {2, -1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},  // negative run: nothing
      {2, 0x7fffffff, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(testing::Message() << c.first << "," << c.n);
    int *a = append_range(new_ints(12), 10);
    // Deleting works in place, so the same pointer comes back even when the range is refused. For
    // {2, 3} the five elements from slot 5 move down to slot 2, the count becomes 7 and slots 7 to
    // 9 are zeroed. For {2, 0x7fffffff} the sum is formed in 64 bits, where it exceeds the count
    // instead of overflowing an int.
    EXPECT_EQ(Array_delete_multi(a, c.first, c.n), a);
    EXPECT_EQ(contents(a), c.want);
    expect_free_slots_zero(a);  // the freed slots at the end are zeroed
    ARRAY_free(a, __FILE__, __LINE__);
  }
  EXPECT_EQ(Array_delete_multi(nullptr, 0, 1), nullptr);
}

TEST(Array, GetNextHandsOutZeroSlotsAndGrows) {
  int *a = new_ints(2);
  for (int want = 0; want < 5; ++want) {
    int index = -1;
    a = static_cast<int *>(Array_getNext(a, &index, __FILE__, __LINE__));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(index, want);
    // Array_getNext does not write to the element it hands out; the zero comes from the rule that
    // free slots are zero.
    EXPECT_EQ(a[index], 0);
    EXPECT_EQ(Array_count(a), static_cast<unsigned>(want + 1));
    a[index] = 100 + want;
  }
  // The step is 2, so the calls made at counts 2 and 4 grow the array to 4 and then 6.
  EXPECT_EQ(header(a).capacity, 6u);
  EXPECT_EQ(contents(a), (std::vector<int>{100, 101, 102, 103, 104}));
  EXPECT_EQ(Array_getNext(nullptr, nullptr, __FILE__, __LINE__), nullptr);
  ARRAY_free(a, __FILE__, __LINE__);
}

TEST(Array, EnsureExistsGrowsWithoutCounting) {
  struct Case {
    int index;
    unsigned capacity;
  };
  // Index 23 needs (23 - 5) / 5 + 1 = 4 steps, from 5 to 25. A negative index asks for nothing and
  // returns the array unchanged.
  const Case kCases[] = {{-1, 5}, {0, 5}, {4, 5}, {5, 10}, {9, 10}, {23, 25}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.index);
    int *a = append_range(new_ints(5), 2);
    a = static_cast<int *>(Array_ensure_exists(a, c.index, __FILE__, __LINE__));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(header(a).capacity, c.capacity);
    EXPECT_EQ(contents(a), (std::vector<int>{0, 1}));
    expect_free_slots_zero(a);
    ARRAY_free(a, __FILE__, __LINE__);
  }
  EXPECT_EQ(Array_ensure_exists(nullptr, 3, __FILE__, __LINE__), nullptr);
}

TEST(Array, GrowthPastWhatTheAllocatorCanSizeFailsAndKeepsTheArray) {
  // 1 MiB elements: index 5000 needs about 5 GB, beyond a 32-bit block size.
  AArrayDesc d = {1u << 20, 1, 0, nullptr};
  void *a = ARRAY_new(&d, __FILE__, __LINE__);
  ASSERT_NE(a, nullptr);
  // Static storage keeps this 1 MiB element off the stack.
  static unsigned char big[1u << 20];
  big[0] = 42;
  a = ARRAY_set(a, big, 0, __FILE__, __LINE__);
  ASSERT_NE(a, nullptr);
  // The capacity would become 5001, and 5001 * 1048576 + 16 bytes exceeds the 32-bit limit, so the
  // call fails before the allocator is asked. The element count alone would fit in 32 bits; it is
  // the byte size that rules it out.
  EXPECT_EQ(ARRAY_set(a, big, 5000, __FILE__, __LINE__), nullptr);
  EXPECT_EQ(Array_ensure_exists(a, 5000, __FILE__, __LINE__), nullptr);
  EXPECT_EQ(Array_count(a), 1u);
  EXPECT_EQ(header(a).capacity, 1u);
  EXPECT_EQ(static_cast<unsigned char *>(a)[0], 42);
  ARRAY_free(a, __FILE__, __LINE__);

  AArrayDesc huge = {1u << 20, 5000, 0, nullptr};
  EXPECT_EQ(ARRAY_new(&huge, __FILE__, __LINE__), nullptr);
}

TEST(Array, CopyKeepsHeaderAndElementsInUse) {
  int *a = append_range(new_ints(8), 5);
  // ARRAY_copy writes the header and the five elements in use. The three free slots are not
  // copied, so their zeroes have to come with the new block.
  int *b = static_cast<int *>(ARRAY_copy(a, __FILE__, __LINE__));
  ASSERT_NE(b, nullptr);
  ASSERT_NE(b, a);
  Header ha = header(a), hb = header(b);
  EXPECT_EQ(hb.count, ha.count);
  EXPECT_EQ(hb.capacity, ha.capacity);
  EXPECT_EQ(hb.elem_size, ha.elem_size);
  EXPECT_EQ(hb.grow, ha.grow);
  EXPECT_EQ(contents(b), contents(a));
  expect_free_slots_zero(b);
  b[0] = 99;  // independent storage
  EXPECT_EQ(a[0], 0);
  // The copy grows by the original's step.
  b = append_range(b, 4);
  // Five elements plus four make nine, one more than the capacity of 8, so the copied step of 8
  // takes it to 16.
  EXPECT_EQ(header(b).capacity, 16u);
  ARRAY_free(a, __FILE__, __LINE__);
  ARRAY_free(b, __FILE__, __LINE__);
  EXPECT_EQ(ARRAY_copy(nullptr, __FILE__, __LINE__), nullptr);
}

TEST(Array, ClearZeroesAndEmpties) {
  int *a = append_range(new_ints(8), 6);
  // append_range leaves a zero in element 0; nonzero values in all six slots make sure that a slot
  // left uncleared would show.
  for (int i = 0; i < 6; ++i) a[i] = i + 1;
  EXPECT_EQ(Array_clear(a), a);
  EXPECT_EQ(Array_count(a), 0u);
  EXPECT_EQ(header(a).capacity, 8u);
  // With the count at 0 this covers all eight slots, including the six that held elements.
  expect_free_slots_zero(a);
  EXPECT_EQ(Array_clear(nullptr), nullptr);
  ARRAY_free(a, __FILE__, __LINE__);
}

TEST(Array, NullArrayQueries) {
  EXPECT_EQ(Array_count(nullptr), 0u);
  ARRAY_free(nullptr, __FILE__, __LINE__);
  EXPECT_EQ(ARRAY_new(nullptr, __FILE__, __LINE__), nullptr);
  int v = 0;
  EXPECT_EQ(ARRAY_insert(nullptr, &v, -1, __FILE__, __LINE__), nullptr);
}

TEST(Array, UnclearedKindStillStartsWithZeroSlots) {
  AArrayDesc d = {sizeof(int), 16, 0x8000, nullptr};
  int *a = static_cast<int *>(ARRAY_new(&d, __FILE__, __LINE__));
  ASSERT_NE(a, nullptr);
  expect_free_slots_zero(a);
  // Twenty elements outgrow the 16 slots, so the array grows to 32 and the second check covers
  // slots 20 to 31 of the added part.
  a = append_range(a, 20);
  expect_free_slots_zero(a);
  ARRAY_free(a, __FILE__, __LINE__);
}

TEST(Array, ElementsOfTheArrayItselfSurviveGrowthAndShifting) {
  // The element to copy in lies in the block that the operation moves.
  struct Case {
    const char *op;
    int from, index;
    std::vector<int> want;
  };
  const Case kCases[] = {
      {"insert", 1, 0, {1, 0, 1, 2, 3}},   // source shifted up by the insertion
      {"insert", 3, -1, {0, 1, 2, 3, 3}},  // append a copy of the last
      {"insert", 0, 2, {0, 1, 0, 2, 3}},   // source below the insertion point
      {"set", 2, 9, {0, 1, 2, 3, 0, 0, 0, 0, 0, 2}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(testing::Message() << c.op << " " << c.from << " " << c.index);
    int *a = append_range(new_ints(4), 4);  // full: the operation must grow
    // This pointer refers to the old block and must not be used after the call. Inserting a[1] at
    // 0 shows the adjustment: its offset of one element becomes two once the elements shift, and
    // without that the insert would copy the old a[0].
    const int *src = &a[c.from];
    // Comparing through std::string compares the characters; == on two const char pointers would
    // compare addresses.
    a = static_cast<int *>(std::string(c.op) == "set" ? ARRAY_set(a, src, c.index, __FILE__, __LINE__)
                                                      : ARRAY_insert(a, src, c.index, __FILE__, __LINE__));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(contents(a), c.want);
    ARRAY_free(a, __FILE__, __LINE__);
  }
}

TEST(Array, FailedGrowthKeepsTheOldArray) {
  kelmo::testing::FailingHeap heap;
  int *a = append_range(new_ints(4), 4);  // full
  ASSERT_NE(a, nullptr);
  // From here each call that needs a new or larger block is expected to fail. The null results are
  // checked but not assigned to a, which still points to the full array.
  heap.fail_after(0);
  int v = 9, index = -1;
  EXPECT_EQ(ARRAY_insert(a, &v, -1, __FILE__, __LINE__), nullptr);
  EXPECT_EQ(ARRAY_insert(a, &v, 0, __FILE__, __LINE__), nullptr);
  EXPECT_EQ(ARRAY_set(a, &v, 50, __FILE__, __LINE__), nullptr);
  EXPECT_EQ(Array_getNext(a, &index, __FILE__, __LINE__), nullptr);
  // The index is written after growth succeeds, so a failed call leaves the caller's variable
  // alone.
  EXPECT_EQ(index, -1);
  // Index 4 is the first slot past the capacity, the smallest index that needs memory here.
  EXPECT_EQ(Array_ensure_exists(a, 4, __FILE__, __LINE__), nullptr);
  EXPECT_EQ(ARRAY_copy(a, __FILE__, __LINE__), nullptr);
  AArrayDesc d = {sizeof(int), 4, 0, nullptr};
  EXPECT_EQ(ARRAY_new(&d, __FILE__, __LINE__), nullptr);
  // Operations that need no memory still work.
  a = static_cast<int *>(ARRAY_set(a, &v, 3, __FILE__, __LINE__));
  ASSERT_NE(a, nullptr);
  heap.fail_after(-1);
  EXPECT_EQ(contents(a), (std::vector<int>{0, 1, 2, 9}));
  EXPECT_EQ(header(a).capacity, 4u);
  a = static_cast<int *>(ARRAY_insert(a, &v, -1, __FILE__, __LINE__));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(contents(a), (std::vector<int>{0, 1, 2, 9, 9}));
  ARRAY_free(a, __FILE__, __LINE__);
}

TEST(Array, OperationsTraceUnderTheirOwnNames) {
  RUN_ALONE();
  using kelmo::testing::trace_text;
  kelmo::testing::TracedHeap heap;
  int *a = new_ints(0);
  std::vector<std::string> want = {trace_text("Array_new(%d, %d)", 30, 4)};
  // The traced text holds the address passed to the call, so it is saved before each growth that
  // may move the block.
  void *before = a;
  int v = 1, index;
  // Index 40 grows the array from 30 to 60 and sets the count to 41.
  a = static_cast<int *>(ARRAY_set(a, &v, 40, __FILE__, __LINE__));
  want.push_back(trace_text("Array_set(%p, %d)", before, 40));
  // These 19 appends fit the capacity, so the next insert is the one that reallocates, to 90, and
  // leaves its name in the trace.
  a = append_range(a, 60 - 41);  // full at 60
  before = a;
  a = static_cast<int *>(ARRAY_insert(a, &v, -1, __FILE__, __LINE__));
  want.push_back(trace_text("Array_insert(%p, %d)", before, -1));
  a = append_range(a, 90 - 61);
  before = a;
  // The array is full at 90, so this call grows it to 120.
  a = static_cast<int *>(Array_getNext(a, &index, __FILE__, __LINE__));
  want.push_back(trace_text("Array_getNext(%p)", before));
  before = a;
  // Index 130 is past 120, and one more step gives the 150 that the copy reports below.
  a = static_cast<int *>(Array_ensure_exists(a, 130, __FILE__, __LINE__));
  want.push_back(trace_text("Array_ensure_exists(%p, %d)", before, 130));
  void *copy = ARRAY_copy(a, __FILE__, __LINE__);
  want.push_back(trace_text("Array_copy(%d, %d)", 150, 4));
  ARRAY_free(copy, __FILE__, __LINE__);
  want.push_back(trace_text("Array_free(%p)", copy));
  ARRAY_free(a, __FILE__, __LINE__);
  for (const std::string &w : want) EXPECT_TRUE(heap.traced(w)) << w;
  EXPECT_TRUE(heap.traced("`array copy'"));
  EXPECT_TRUE(heap.traced("`test ints'"));
}

}  // namespace
