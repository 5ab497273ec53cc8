// Tests of the hash tables: text hashing and bucket counts, replacement,
// iteration order, rehashing, sorting and the statistics report.
#include "kelmo/hash.h"
#include "support/stdlib/internal/run_alone.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kelmo/alloc.h"
#include "support/memory/internal/test_heap.h"

namespace {

struct Item {
  const char *name;  // the key word of text tables (offset 0)
  // Tells items with equal names apart and is what by_value sorts on. The table doesn't look at
  // it.
  int value;
};

// An element whose integer key word is not at the start.
struct Num {
  int tag;
  // Holds the number itself in a pointer-sized word and points to nothing. Because it follows the
  // tag, these tables work only if the key offset is applied.
  void *key;
};

// Packs a small integer into a key word, and int_key takes it out again. same_word can then
// compare keys as plain words without reading memory through them.
void *key_word(std::intptr_t k) { return reinterpret_cast<void *>(k); }
std::intptr_t int_key(const void *k) { return reinterpret_cast<std::intptr_t>(k); }

// Keys 1, 5 and 9 all give 1, which makes collisions easy to arrange. The keys used with it are
// not negative, as % would then give a negative hash.
int mod4(const void *key) { return static_cast<int>(int_key(key) % 4); }
// Lets a test pick the hash number directly, including numbers outside the table's range.
int identity(const void *key) { return static_cast<int>(int_key(key)); }
int same_word(const void *a, const void *b) { return a == b; }

// The release callback receives only the element, so the place to record it has to be global. A
// test points this at its local vector and sets it back to null after freeing the table and before
// the vector goes away.
std::vector<void *> *g_released;
void record_release(void *element) {
  if (g_released) g_released->push_back(element);
}

AHashTable *text_table(int kind, AListReleaseFunc release = nullptr) {
  // A text kind brings its own hash, compare and range, so those fields stay null or zero. The
  // null description selects the default one.
  AHashDesc d = {kind, nullptr, 0, 0, nullptr, release, nullptr, offsetof(Item, name)};
  return HASH_NEW(&d, __FILE__, __LINE__, nullptr);
}

AHashTable *num_table(AHashFunc hash, int lowest, int highest,
                      AListReleaseFunc release = nullptr) {
  // "numbers" should turn up as the description of the table's bucket lists as well, which one of
  // the tests checks.
  AHashDesc d = {HASH_KIND_CALLER, hash, lowest, highest, same_word,
                 release,          "numbers", offsetof(Num, key)};
  return HASH_NEW(&d, __FILE__, __LINE__, nullptr);
}

void free_table(AHashTable *t) { HASH_FREE(t, __FILE__, __LINE__, nullptr); }

// The bucket index whose list holds the element, or -1.
int bucket_holding(const AHashTable *t, const void *element) {
  // Searches for the element rather than its key, so it still finds an element whose key was
  // changed in place, and placement is checked without going through HASH_GET.
  for (int b = 0; b < t->nbuckets; ++b)
    if (t->buckets[b] && L_SEARCH(t->buckets[b], element)) return b;
  return -1;
}

TEST(Hash, TextKindsHaveTheirBucketCounts) {
  struct Case {
    int kind, nbuckets;
  };
  const Case kCases[] = {{HASH_KIND_TEXT13, 13}, {HASH_KIND_TEXT61, 61}, {HASH_KIND_TEXT251, 251}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.kind);
    AHashTable *t = text_table(c.kind);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->nbuckets, c.nbuckets);
    EXPECT_EQ(t->lowest, 0);
    EXPECT_EQ(t->highest, c.nbuckets - 1);
    EXPECT_EQ(t->count, 0);
    EXPECT_STREQ(t->description, "generic hash");
    // No list exists before the first element arrives in a bucket.
    for (int b = 0; b < t->nbuckets; ++b) EXPECT_EQ(t->buckets[b], nullptr);
    free_table(t);
  }
}

TEST(Hash, TextKeysLandInTheBucketOfTheirHash) {
  // h = 5381, then h * 33 + byte over unsigned bytes with 32-bit wrap-around;
  // the expected buckets were worked out by hand from that rule (the long key
  // wraps: h = 2826483641; the high bytes test that bytes are unsigned).
  const std::uint32_t abc = ((5381u * 33 + 97) * 33 + 98) * 33 + 99;
  struct Case {
    const char *key;
    int b13, b61, b251;
  };
  // The first row computes its buckets from the formula and the second states the same ones as
  // plain numbers: h is 193485963, which leaves 8, 2 and 103. The empty text keeps h at 5381. With
  // signed bytes the fourth key would give 5859874 and land in bucket 7 of 13 instead of 1.
  const Case kCases[] = {
      {"abc", static_cast<int>(abc % 13), static_cast<int>(abc % 61), static_cast<int>(abc % 251)},
      {"abc", 8, 2, 103},
      {"", 12, 13, 110},
      {"\xff\xfe", 1, 12, 198},
      {"hello worldhello worldhello world", 7, 24, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.key);
    const int kinds[] = {HASH_KIND_TEXT13, HASH_KIND_TEXT61, HASH_KIND_TEXT251};
    const int want[] = {c.b13, c.b61, c.b251};
    for (int i = 0; i < 3; ++i) {
      AHashTable *t = text_table(kinds[i]);
      Item item = {c.key, 1};
      ASSERT_NE(HASH_ADD(t, &item, __FILE__, __LINE__, nullptr), nullptr);
      EXPECT_EQ(bucket_holding(t, &item), want[i]) << "kind " << kinds[i];
      // The text hash has the modulo built in and the range starts at 0, so its answer is the
      // bucket index without any shift.
      EXPECT_EQ(t->hash(c.key), want[i]);
      free_table(t);
    }
  }
}

TEST(Hash, GetComparesTextsNotAddresses) {
  AHashTable *t = text_table(HASH_KIND_TEXT61);
  Item a = {"alpha", 1}, b = {"beta", 2};
  HASH_ADD(t, &a, __FILE__, __LINE__, nullptr);
  HASH_ADD(t, &b, __FILE__, __LINE__, nullptr);
  // The array has its own address, so a lookup that compared pointers would miss the element.
  char key[] = "alpha";  // another copy of the text
  EXPECT_EQ(HASH_GET(t, key), &a);
  EXPECT_EQ(HASH_GET(t, "beta"), &b);
  EXPECT_EQ(HASH_GET(t, "gamma"), nullptr);
  // A mere prefix of a stored key must not match.
  EXPECT_EQ(HASH_GET(t, "alph"), nullptr);
  EXPECT_EQ(HASH_GET(nullptr, "alpha"), nullptr);
  EXPECT_EQ(hash_count(t), 2);
  free_table(t);
}

TEST(Hash, AddingAnEqualKeyReplacesAndReleasesTheOld) {
  std::vector<void *> released;
  g_released = &released;
  AHashTable *t = text_table(HASH_KIND_TEXT13, record_release);
  Item old_item = {"k", 1}, other = {"other", 2};
  // Gives the new item an equal key at a different address, so the replacement has to come from
  // comparing the text.
  char text[] = "k";
  Item new_item = {text, 3};
  HASH_ADD(t, &old_item, __FILE__, __LINE__, nullptr);
  HASH_ADD(t, &other, __FILE__, __LINE__, nullptr);
  AListNode *n = HASH_ADD(t, &new_item, __FILE__, __LINE__, nullptr);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->data, &new_item);
  // Only the replaced element was released, and the count below stays at 2 because one came and
  // one went.
  EXPECT_EQ(released, std::vector<void *>{&old_item});
  EXPECT_EQ(hash_count(t), 2);
  EXPECT_EQ(HASH_GET(t, "k"), &new_item);
  EXPECT_EQ(bucket_holding(t, &old_item), -1);

  // The same element again stays, once, and is not released.
  released.clear();
  ASSERT_NE(HASH_ADD(t, &new_item, __FILE__, __LINE__, nullptr), nullptr);
  EXPECT_TRUE(released.empty());
  EXPECT_EQ(hash_count(t), 2);
  EXPECT_EQ(HASH_GET(t, "k"), &new_item);
  // Looks at the list's own count too, since a leftover second node for the same element wouldn't
  // show in the table's count.
  EXPECT_EQ(t->buckets[bucket_holding(t, &new_item)]->count, 1u);

  free_table(t);
  // The vector was cleared above, so these two are new_item and other. old_item had already left
  // the table.
  EXPECT_EQ(released.size(), 2u);  // freeing releases every element
  g_released = nullptr;
}

TEST(Hash, NewElementsGoToTheFrontOfTheirBucket) {
  AHashTable *t = num_table(mod4, 0, 3);
  // The keys 1, 5 and 9 share bucket 1 but differ from each other, so none replaces another.
  Num a = {1, key_word(1)}, b = {2, key_word(5)}, c = {3, key_word(9)};
  HASH_ADD(t, &a, __FILE__, __LINE__, nullptr);
  HASH_ADD(t, &b, __FILE__, __LINE__, nullptr);
  HASH_ADD(t, &c, __FILE__, __LINE__, nullptr);
  ASSERT_NE(t->buckets[1], nullptr);
  EXPECT_EQ(t->buckets[1]->first->data, &c);
  EXPECT_EQ(t->buckets[1]->last->data, &a);
  // The list was created by hash_add, which hands the table's description on to it.
  EXPECT_STREQ(t->buckets[1]->description, "numbers");
  free_table(t);
}

TEST(Hash, NextWalksBucketsInOrderAndEachBucketInListOrder) {
  AHashTable *t = num_table(mod4, 0, 3);
  Num e1 = {1, key_word(1)}, e5 = {5, key_word(5)}, e2 = {2, key_word(2)}, e0 = {0, key_word(0)},
      e4 = {4, key_word(4)};
  // Added in an order unlike the expected walk, so the result must come from bucket order and from
  // newest first within a bucket.
  for (Num *e : {&e1, &e5, &e2, &e0, &e4}) HASH_ADD(t, e, __FILE__, __LINE__, nullptr);
  // bucket 0: 4, 0; bucket 1: 5, 1; bucket 2: 2; bucket 3 empty.
  std::vector<int> order;
  for (AListNode *n = hash_next(t, nullptr); n; n = hash_next(t, n))
    order.push_back(static_cast<Num *>(n->data)->tag);
  // The tags equal the keys here. The steps from 0 to 5 and from 1 to 2 cross from one bucket to
  // the next, and the walk ends by passing over the unused bucket 3.
  EXPECT_EQ(order, (std::vector<int>{4, 0, 5, 1, 2}));
  EXPECT_EQ(hash_next(nullptr, nullptr), nullptr);
  free_table(t);

  AHashTable *empty = num_table(mod4, 0, 3);
  EXPECT_EQ(hash_next(empty, nullptr), nullptr);
  free_table(empty);
}

TEST(Hash, CallerHashOutsideTheRangeIsRefused) {
  // The range starts above zero, so the index has to be the hash minus the lowest number. Keys 9
  // and 13 lie just outside either end.
  AHashTable *t = num_table(identity, 10, 12);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->nbuckets, 3);
  Num in = {1, key_word(11)}, low = {2, key_word(9)}, high = {3, key_word(13)},
      neg = {4, key_word(-5)};
  ASSERT_NE(HASH_ADD(t, &in, __FILE__, __LINE__, nullptr), nullptr);
  EXPECT_EQ(bucket_holding(t, &in), 1);  // hash 11 minus lowest 10
  for (Num *e : {&low, &high, &neg}) {
    SCOPED_TRACE(e->tag);
    EXPECT_EQ(HASH_ADD(t, e, __FILE__, __LINE__, nullptr), nullptr);
    EXPECT_EQ(HASH_GET(t, e->key), nullptr);
    // Deleting a key that has no bucket does nothing, which the count of 1 after the loop
    // confirms.
    HASH_DELETE(t, e->key, __FILE__, __LINE__, nullptr);
  }
  EXPECT_EQ(hash_count(t), 1);
  EXPECT_EQ(HASH_GET(t, key_word(11)), &in);
  free_table(t);
}

TEST(Hash, NewRefusesBadDescriptors) {
  // Each descriptor has a single defect, so each one exercises a different refusal in hash_new.
  AHashDesc no_hash = {HASH_KIND_CALLER, nullptr, 0, 3, same_word, nullptr, nullptr, 0};
  AHashDesc no_compare = {HASH_KIND_CALLER, mod4, 0, 3, nullptr, nullptr, nullptr, 0};
  AHashDesc reversed = {HASH_KIND_CALLER, mod4, 3, 0, same_word, nullptr, nullptr, 0};
  // Spans 4294967295 numbers, more than INT32_MAX buckets. It is refused before anything is
  // allocated.
  AHashDesc too_many = {HASH_KIND_CALLER, mod4, -0x7fffffff, 0x7fffffff, same_word,
                        nullptr,          nullptr, 0};
  AHashDesc bad_kind = {7, nullptr, 0, 0, nullptr, nullptr, nullptr, 0};
  for (const AHashDesc *d : {&no_hash, &no_compare, &reversed, &too_many, &bad_kind})
    EXPECT_EQ(HASH_NEW(d, __FILE__, __LINE__, nullptr), nullptr);
  EXPECT_EQ(HASH_NEW(nullptr, __FILE__, __LINE__, nullptr), nullptr);
}

TEST(Hash, DeleteReleasesTheFirstMatch) {
  std::vector<void *> released;
  g_released = &released;
  AHashTable *t = text_table(HASH_KIND_TEXT13, record_release);
  Item a = {"a", 1}, b = {"b", 2};
  HASH_ADD(t, &a, __FILE__, __LINE__, nullptr);
  HASH_ADD(t, &b, __FILE__, __LINE__, nullptr);
  // A missing key changes neither the count nor the list of released elements.
  HASH_DELETE(t, "zz", __FILE__, __LINE__, nullptr);
  EXPECT_EQ(hash_count(t), 2);
  EXPECT_TRUE(released.empty());
  // Passes a format of its own, so hash_delete works directly instead of going through its default
  // text.
  HASH_DELETE(t, "a", __FILE__, __LINE__, "deleting %s", "a");
  EXPECT_EQ(hash_count(t), 1);
  EXPECT_EQ(released, std::vector<void *>{&a});
  EXPECT_EQ(HASH_GET(t, "a"), nullptr);
  EXPECT_EQ(HASH_GET(t, "b"), &b);
  free_table(t);
  g_released = nullptr;
}

TEST(Hash, RehashMovesAnElementWithoutReleasingIt) {
  std::vector<void *> released;
  g_released = &released;
  AHashTable *t = num_table(mod4, 0, 3, record_release);
  Num a = {1, key_word(1)}, b = {2, key_word(2)};
  AListNode *na = HASH_ADD(t, &a, __FILE__, __LINE__, nullptr);
  HASH_ADD(t, &b, __FILE__, __LINE__, nullptr);
  // 7 % 4 is 3 while the node still hangs in bucket 1, so HASH_REHASH has to find it by searching
  // the buckets for its list.
  a.key = key_word(7);  // changed in place: now belongs in bucket 3
  AListNode *moved = HASH_REHASH(t, na, __FILE__, __LINE__);
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved->data, &a);
  EXPECT_TRUE(released.empty());
  EXPECT_EQ(hash_count(t), 2);
  EXPECT_EQ(bucket_holding(t, &a), 3);
  // The old bucket keeps its list, now empty, and a lookup of key 1 goes through it and finds
  // nothing.
  EXPECT_EQ(t->buckets[1]->count, 0u);
  EXPECT_EQ(HASH_GET(t, key_word(7)), &a);
  EXPECT_EQ(HASH_GET(t, key_word(1)), nullptr);

  // A node of no bucket of this table is refused.
  EXPECT_EQ(HASH_REHASH(t, nullptr, __FILE__, __LINE__), nullptr);
  AHashTable *other = num_table(mod4, 0, 3);
  // Key 3 would also belong in bucket 3 of t, which has a list by now. The node is refused because
  // its own list is a different one, not because of its key.
  Num c = {3, key_word(3)};
  AListNode *nc = HASH_ADD(other, &c, __FILE__, __LINE__, nullptr);
  EXPECT_EQ(HASH_REHASH(t, nc, __FILE__, __LINE__), nullptr);
  EXPECT_EQ(HASH_GET(other, key_word(3)), &c);
  free_table(other);
  free_table(t);
  g_released = nullptr;
}

TEST(Hash, RehashToAKeyOutsideTheRangeLeavesTheElement) {
  AHashTable *t = num_table(identity, 0, 3);
  Num a = {1, key_word(2)};
  AListNode *na = HASH_ADD(t, &a, __FILE__, __LINE__, nullptr);
  // Hash 40 has no bucket in the range 0 to 3. The node is still recognised by its list, but there
  // is nowhere to move it, so the call returns null and the element stays in bucket 2.
  a.key = key_word(40);
  EXPECT_EQ(HASH_REHASH(t, na, __FILE__, __LINE__), nullptr);
  EXPECT_EQ(bucket_holding(t, &a), 2);
  EXPECT_EQ(hash_count(t), 1);
  free_table(t);
}

TEST(Hash, ClearReleasesEverythingAndKeepsTheBuckets) {
  std::vector<void *> released;
  g_released = &released;
  AHashTable *t = text_table(HASH_KIND_TEXT13, record_release);
  Item a = {"a", 1}, b = {"b", 2}, c = {"c", 3};
  for (Item *e : {&a, &b, &c}) HASH_ADD(t, e, __FILE__, __LINE__, nullptr);
  // Noted before clearing, because afterwards the element is in no bucket and the search would
  // answer -1.
  int ba = bucket_holding(t, &a);
  hash_clear(t, __FILE__, __LINE__, nullptr);
  EXPECT_EQ(hash_count(t), 0);
  EXPECT_EQ(released.size(), 3u);
  // Clearing empties the lists but doesn't free them, so the next add to this bucket needs no new
  // list.
  ASSERT_NE(t->buckets[ba], nullptr);
  EXPECT_EQ(t->buckets[ba]->count, 0u);
  EXPECT_EQ(hash_next(t, nullptr), nullptr);
  // Still usable.
  HASH_ADD(t, &b, __FILE__, __LINE__, nullptr);
  EXPECT_EQ(HASH_GET(t, "b"), &b);
  hash_clear(t, __FILE__, __LINE__, "clear %d", 2);
  EXPECT_EQ(hash_count(t), 0);
  hash_clear(nullptr, __FILE__, __LINE__, nullptr);
  free_table(t);
  // Three from the first clear and one from the second. Freeing the table adds none, as it was
  // empty by then.
  EXPECT_EQ(released.size(), 4u);
  g_released = nullptr;
}

// This sets a missing table apart from an empty one, whose count is 0.
TEST(Hash, CountOfNoTableIsMinusOne) { EXPECT_EQ(hash_count(nullptr), -1); }

int by_value(const void *a, const void *b) {
  // hash_sort passes addresses of array slots, so the first step reaches the element pointer.
  // Comparing both ways gives -1, 0 or 1 without the overflow that subtracting two ints could
  // bring.
  const Item *x = *static_cast<Item *const *>(a);
  const Item *y = *static_cast<Item *const *>(b);
  return (x->value > y->value) - (x->value < y->value);
}

TEST(Hash, SortReturnsTheElementsSortedAndNullTerminated) {
  AHashTable *t = text_table(HASH_KIND_TEXT61);
  // An empty table still gives an array, with just the closing null in it, so the caller has
  // something to free in either case.
  void **empty = hash_sort(t, by_value);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty[0], nullptr);
  Afree(empty, __FILE__, __LINE__, nullptr);

  Item items[] = {{"d", 4}, {"b", 2}, {"e", 5}, {"a", 1}, {"c", 3}};
  for (Item &e : items) HASH_ADD(t, &e, __FILE__, __LINE__, nullptr);
  void **sorted = hash_sort(t, by_value);
  ASSERT_NE(sorted, nullptr);
  std::vector<int> values;
  for (int i = 0; i < 5; ++i) values.push_back(static_cast<Item *>(sorted[i])->value);
  EXPECT_EQ(values, (std::vector<int>{1, 2, 3, 4, 5}));
  // Five elements fill slots 0 to 4, and the null follows them.
  EXPECT_EQ(sorted[5], nullptr);
  // The array belongs to the caller. The elements stay in the table and live on the test's stack.
  Afree(sorted, __FILE__, __LINE__, nullptr);
  EXPECT_EQ(hash_sort(nullptr, by_value), nullptr);
  free_table(t);
}

std::string stats_of(const AHashTable *t) {
  // The report goes to stderr piece by piece, so it is captured there and compared as one text.
  testing::internal::CaptureStderr();
  hash_stats(t);
  return testing::internal::GetCapturedStderr();
}

std::string id_line(const AHashTable *t) {
  char buf[64];
  // The table's address differs from run to run, so the expected first line is built with the same
  // format as the report's.
  std::snprintf(buf, sizeof buf, "hash ID: %p\n", static_cast<const void *>(t));
  return buf;
}

TEST(Hash, StatsWithoutSlack) {
  // Four buckets, four elements: three in bucket 0, one in bucket 1.
  AHashTable *t = num_table(mod4, 0, 3);
  Num e[] = {{0, key_word(0)}, {1, key_word(4)}, {2, key_word(8)}, {3, key_word(1)}};
  for (Num &n : e) HASH_ADD(t, &n, __FILE__, __LINE__, nullptr);
  // With as many elements as buckets there is no slack, and that line is left out. The histogram
  // goes from length 1 straight to 3, since no bucket has 2.
  EXPECT_EQ(stats_of(t), id_line(t) +
                             "load (elements / buckets): 4/4 = 1.00\n"
                             "average chain length: 4/2 = 2.000\n"
                             "full buckets: 2/4 = 50.00%\n"
                             "empty buckets: 2/4 = 50.00%\n"
                             "shortest/longest bucket chains: 0/3\n"
                             "histogram:\n"
                             "    2 buckets have  0 entries (    0 entries)\n"
                             "    1 bucket  has   1 entry   (    1 entries)\n"
                             "    1 bucket  has   3 entries (    3 entries)\n");
  free_table(t);
}

TEST(Hash, StatsWithSlack) {
  // "abc" and "j" share bucket 8 of 13 (worked out from the text hash).
  AHashTable *t = text_table(HASH_KIND_TEXT13);
  Item a = {"abc", 1}, j = {"j", 2};
  HASH_ADD(t, &a, __FILE__, __LINE__, nullptr);
  HASH_ADD(t, &j, __FILE__, __LINE__, nullptr);
  ASSERT_EQ(bucket_holding(t, &j), 8);
  // Slack is 13 - 2 = 11, so 12 empty buckets become 1 and 13 buckets become 2. The average counts
  // full buckets only, which gives 2/1 rather than 2/13.
  EXPECT_EQ(stats_of(t), id_line(t) +
                             "load (elements / buckets): 2/13 = 0.15\n"
                             "average chain length: 2/1 = 2.000\n"
                             "full buckets: 1/13 = 7.69%\n"
                             "empty buckets: 12/13 = 92.31%\n"
                             "empty buckets (minus slack): 1/2 = 50.00%\n"
                             "shortest/longest bucket chains: 0/2\n"
                             "histogram:\n"
                             "   12 buckets have  0 entries (    0 entries)\n"
                             "    1 bucket  has   2 entries (    2 entries)\n");
  free_table(t);
}

TEST(Hash, StatsOfAnEmptyTable) {
  AHashTable *t = text_table(HASH_KIND_TEXT13);
  // No elements means no full buckets and a slack of all 13, so both the average and the slack
  // line would divide by zero. The fixed texts for that case are expected instead.
  EXPECT_EQ(stats_of(t), id_line(t) +
                             "load (elements / buckets): 0/13 = 0.00\n"
                             "average chain length: 0/0 = 0.000\n"
                             "full buckets: 0/13 = 0.00%\n"
                             "empty buckets: 13/13 = 100.00%\n"
                             "empty buckets (minus slack): 0/0 = 0.00%\n"
                             "shortest/longest bucket chains: 0/0\n"
                             "histogram:\n"
                             "   13 buckets have  0 entries (    0 entries)\n");
  free_table(t);
}

TEST(Hash, StatsWithEveryBucketFull) {
  AHashTable *t = num_table(mod4, 0, 1);  // two buckets
  // Key 5 leaves 1 and joins key 1, so the chains are 1 and 2 long. None of these keys hashes to 2
  // or 3, which this table would refuse.
  Num e[] = {{0, key_word(0)}, {1, key_word(1)}, {2, key_word(5)}};
  for (Num &n : e) HASH_ADD(t, &n, __FILE__, __LINE__, nullptr);
  // The shortest chain is 1, so the histogram has no row for empty buckets. The slack line is
  // absent because there are more elements than buckets.
  EXPECT_EQ(stats_of(t), id_line(t) +
                             "load (elements / buckets): 3/2 = 1.50\n"
                             "average chain length: 3/2 = 1.500\n"
                             "full buckets: 2/2 = 100.00%\n"
                             "empty buckets: 0/2 = 0.00%\n"
                             "shortest/longest bucket chains: 1/2\n"
                             "histogram:\n"
                             "    1 bucket  has   1 entry   (    1 entries)\n"
                             "    1 bucket  has   2 entries (    2 entries)\n");
  free_table(t);
}

TEST(Hash, FailedAllocationsLeaveTheTableAsItWas) {
  std::vector<void *> released;
  g_released = &released;
  kelmo::testing::FailingHeap heap;
  AHashDesc d = {HASH_KIND_TEXT13, nullptr, 0, 0, nullptr, record_release, nullptr, 0};
  // The number says how many allocations still succeed before they fail, and -1 turns the failures
  // off again.
  heap.fail_after(0);  // the record
  EXPECT_EQ(HASH_NEW(&d, __FILE__, __LINE__, nullptr), nullptr);
  heap.fail_after(1);  // the bucket array; the record must be freed again
  EXPECT_EQ(HASH_NEW(&d, __FILE__, __LINE__, nullptr), nullptr);
  heap.fail_after(-1);

  AHashTable *t = HASH_NEW(&d, __FILE__, __LINE__, nullptr);
  ASSERT_NE(t, nullptr);
  Item a = {"abc", 1}, replacement = {"abc", 2}, b = {"b", 3};
  HASH_ADD(t, &a, __FILE__, __LINE__, nullptr);
  // Stays in force for the next four calls, each of which needs memory at a different point.
  heap.fail_after(0);
  // The key "b" hashes to bucket 0, which has no list yet, so the failure comes before any node is
  // made.
  EXPECT_EQ(HASH_ADD(t, &b, __FILE__, __LINE__, nullptr), nullptr);  // new bucket list
  // Its bucket already has a list, so here the node fails. The element with the same key must
  // survive, which holds because the new one is linked before the old one is dropped.
  EXPECT_EQ(HASH_ADD(t, &replacement, __FILE__, __LINE__, nullptr), nullptr);  // node
  EXPECT_EQ(hash_sort(t, [](const void *, const void *) { return 0; }), nullptr);
  a.name = "j";  // bucket 8 like "abc", but make the move need a new node
  EXPECT_EQ(HASH_REHASH(t, t->buckets[8]->first, __FILE__, __LINE__), nullptr);
  // Puts the key back so that the lookup of "abc" below can find the element again.
  a.name = "abc";
  heap.fail_after(-1);
  EXPECT_TRUE(released.empty());
  EXPECT_EQ(hash_count(t), 1);
  EXPECT_EQ(HASH_GET(t, "abc"), &a);
  EXPECT_EQ(HASH_GET(t, "b"), nullptr);
  free_table(t);
  g_released = nullptr;
}

TEST(Hash, ReleasesAreChargedToTheCaller) {
  RUN_ALONE();
  kelmo::testing::TracedHeap heap;
  // L_M_free as the release callback makes the table free its elements itself, so each free shows
  // up in the trace with the place it is charged to.
  AHashTable *t = text_table(HASH_KIND_TEXT61, L_M_free);
  // All three elements are made in "maker.c", so a free charged to another file must have taken
  // its place from the table call that caused it.
  auto *first = static_cast<Item *>(Amalloc(sizeof(Item), 0, "maker.c", 1, "first item", nullptr));
  auto *second = static_cast<Item *>(Amalloc(sizeof(Item), 0, "maker.c", 2, "second item", nullptr));
  auto *third = static_cast<Item *>(Amalloc(sizeof(Item), 0, "maker.c", 3, "third item", nullptr));
  first->name = second->name = "same";
  third->name = "other";
  HASH_ADD(t, first, __FILE__, __LINE__, nullptr);
  HASH_ADD(t, second, "adder.c", 10, nullptr);  // replaces first
  HASH_ADD(t, third, __FILE__, __LINE__, nullptr);
  HASH_DELETE(t, "other", "deleter.c", 20, nullptr);
  hash_clear(t, "clearer.c", 30, nullptr);
  // The free is charged to the add that replaced the element, not to the place where it was
  // allocated or first added.
  EXPECT_NE(heap.free_line("first item").find("@ adder.c:10 "), std::string::npos);
  EXPECT_NE(heap.free_line("third item").find("@ deleter.c:20 "), std::string::npos);
  EXPECT_NE(heap.free_line("second item").find("@ clearer.c:30 "), std::string::npos);
  free_table(t);
}

TEST(Hash, OperationsTraceUnderTheirOwnNames) {
  RUN_ALONE();
  using kelmo::testing::trace_text;
  kelmo::testing::TracedHeap heap;
  AHashTable *t = text_table(HASH_KIND_TEXT13);
  Item a = {"a", 1}, b = {"b", 2};
  HASH_ADD(t, &a, __FILE__, __LINE__, nullptr);
  AListNode *nb = HASH_ADD(t, &b, __FILE__, __LINE__, nullptr);
  // Changed in place so that the following rehash has a real move to make. The node is passed
  // along because the default text prints the old node and not the element.
  b.name = "bb";
  HASH_REHASH(t, nb, __FILE__, __LINE__);
  // Kept in a variable because the default text prints the key's address, which the expected text
  // below must repeat.
  const char *key = "a";
  HASH_DELETE(t, key, __FILE__, __LINE__, nullptr);
  hash_clear(t, __FILE__, __LINE__, nullptr);
  // Gives the table an element again, so that hash_free has a filled list to free.
  HASH_ADD(t, &a, __FILE__, __LINE__, nullptr);
  free_table(t);
  // The calls above pass no format, so each must trace under its default text. Those print
  // different things: add the element, rehash the old node, delete the key, and clear and free the
  // table. The last two entries are the default descriptions.
  const std::string want[] = {
      "(hash_new()) @",
      trace_text("hash_add(%p)", static_cast<void *>(&a)),
      trace_text("hash_add(%p)", static_cast<void *>(&b)),
      trace_text("hash_rehash(%p)", static_cast<void *>(nb)),
      trace_text("hash_delete(%p)", static_cast<const void *>(key)),
      trace_text("hash_clear(%p)", static_cast<void *>(t)),
      trace_text("hash_free(%p)", static_cast<void *>(t)),
      "`generic hash'",
      "`hash buckets'",
  };
  for (const std::string &w : want) EXPECT_TRUE(heap.traced(w)) << w;
}

}  // namespace
