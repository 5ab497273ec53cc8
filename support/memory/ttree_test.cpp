// Tests of the ternary search trees: order, prefixes, removal, destruction.
#include "kelmo/ttree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

// The tests build trees through the insert helper and check them by find, removal and an in-order
// listing. Values are small nonzero integers cast to pointers, so nothing needs freeing and a
// result of null can only mean an absent key. The first insertion into a null tree creates the
// root, and the tests carry the returned handle on to later calls. Each test destroys the trees it
// makes.
void *word(intptr_t v) { return reinterpret_cast<void *>(v); }

using Listing = std::vector<std::pair<std::string, intptr_t>>;

// Gathers the tree's visible keys in traversal order; the order is part of what callers compare. A
// null tree gives an empty listing, which EmptyTree relies on.
Listing list(ATtree tree) {
  Listing out;
  // The lambda captures nothing, so that it converts to a plain function pointer; the listing
  // reaches it through the last argument instead.
  int rc = ATtreeTraverse(
      tree,
      [](const char *key, void *value, void *arg) {
        // The pair takes its own std::string copy of the key, so the listing stays valid when the
        // traversal goes on to the next key.
        static_cast<Listing *>(arg)->emplace_back(key, reinterpret_cast<intptr_t>(value));
        return 0;
      },
      &out);
  EXPECT_EQ(rc, 0);
  return out;
}

// The listed keys, '|'-separated, the empty key shown as "<>".
std::string keys(ATtree tree) {
  std::string out;
  for (const auto &[key, value] : list(tree)) {
    // The empty key is added as "<>", so it counts as text here and "abd" after it gives "<>|abd".
    // A tree with no keys gives "", which differs from a tree holding just the empty key.
    if (!out.empty()) out += '|';
    out += key.empty() ? "<>" : key;
  }
  return out;
}

ATtree insert(ATtree t, const char *key, intptr_t v) {
  return ATtreeInsert(t, key, word(v), __FILE__, __LINE__, "test tree", nullptr);
}

// Keys in ascending order: bytes compare as signed characters and the end of
// a key as the character 0, so 0x80..0xFF sort below the end of a key and
// below 0x00..0x7F, and a key sorts before its ASCII continuations.
const char *const kSorted[] = {"\x80x", "\xFF", "",    "a\xE9", "a",
                               "ab\xE9", "ab",    "abc", "b",      "\x7F"};

// The same order for any two texts, written independently of the tree.
bool tree_less(const std::string &a, const std::string &b) {
  // Ends at the first difference or when both texts end together. For "a\xE9" against "a", index 1
  // compares -23 with 0, so the longer text comes first; for "ab" against "a" it compares 98 with
  // 0, so the shorter does.
  for (size_t i = 0;; ++i) {
    auto x = static_cast<signed char>(i < a.size() ? a[i] : 0);
    auto y = static_cast<signed char>(i < b.size() ? b[i] : 0);
    if (x != y) return x < y;
    if (x == 0) return false;
  }
}

TEST(Ttree, ListsInSignedByteOrderWhateverTheInsertionOrder) {
  // Every insertion order of six of the keys, then all of them in reverse.
  std::vector<int> pick = {1, 2, 3, 4, 6, 9};
  // std::next_permutation visits all arrangements only when it starts from ascending order, as
  // pick is. pick itself stays sorted and gives the expected listing.
  std::vector<int> order = pick;
  int orders = 0;
  do {
    SCOPED_TRACE(orders);
    ATtree t = nullptr;
    // A key's value is its position in kSorted plus one, which ties each key to its own value and
    // keeps 0 free for "absent".
    for (int i : order) t = insert(t, kSorted[i], i + 1);
    Listing want;
    for (int i : pick) want.emplace_back(kSorted[i], i + 1);
    EXPECT_EQ(list(t), want);
    for (int i : pick) EXPECT_EQ(ATtreeFind(t, kSorted[i]), word(i + 1));
    ATtreeDestroy(t, __FILE__, __LINE__);
    ++orders;
  } while (std::next_permutation(order.begin(), order.end()));
  // Six distinct indexes have 6! = 720 orders; a smaller count would mean that the loop ended
  // early.
  EXPECT_EQ(orders, 720);

  ATtree t = nullptr;
  const int n = static_cast<int>(std::size(kSorted));
  for (int i = n - 1; i >= 0; --i) t = insert(t, kSorted[i], i + 1);
  Listing want;
  for (int i = 0; i < n; ++i) want.emplace_back(kSorted[i], i + 1);
  EXPECT_EQ(list(t), want);
  ATtreeDestroy(t, __FILE__, __LINE__);
}

TEST(Ttree, FindRemoveAndInsertAgain) {
  ATtree t = nullptr;
  t = insert(t, "abc", 3);
  // Kept to prove that later insertions and removals leave the handle unchanged, even once the
  // tree has no visible key.
  ATtree root = t;
  t = insert(t, "ab", 2);
  t = insert(t, "abd", 4);
  EXPECT_EQ(t, root) << "inserting into a tree keeps its root";

  // The steps run in order on one tree, so each row depends on the state left by the rows before
  // it; moving or adding a row changes the listings that follow. For an insertion, expect is what
  // a find gives afterwards.
  struct Step {
    const char *what;
    char op;  // 'i' insert, 'r' remove (expect = old value), 'f' find
    const char *key;
    intptr_t value;
    intptr_t expect;
    const char *listing;  // keys present afterwards
  };
  const Step kSteps[] = {
      {"a prefix of a key is absent", 'f', "a", 0, 0, "ab|abc|abd"},
      {"a longer key is absent", 'f', "abcd", 0, 0, "ab|abc|abd"},
      {"an empty key is absent", 'f', "", 0, 0, "ab|abc|abd"},
      {"remove returns the value", 'r', "ab", 0, 2, "abc|abd"},
      {"a removed key reads as 0", 'f', "ab", 0, 0, "abc|abd"},
      {"longer keys stay", 'f', "abc", 0, 3, "abc|abd"},
      {"removing again gives 0", 'r', "ab", 0, 0, "abc|abd"},
      {"removing an absent key gives 0", 'r', "zz", 0, 0, "abc|abd"},
      {"removing a prefix path gives 0", 'r', "a", 0, 0, "abc|abd"},
      {"insert again makes it visible", 'i', "ab", 7, 7, "ab|abc|abd"},
      {"insert replaces a value", 'i', "abc", 9, 9, "ab|abc|abd"},
      {"remove a leaf", 'r', "abd", 0, 4, "ab|abc"},
      {"remove everything but one", 'r', "abc", 0, 9, "ab"},
      {"remove the last", 'r', "ab", 0, 7, ""},
      {"an empty key joins", 'i', "", 5, 5, "<>"},
      {"a removed leaf comes back", 'i', "abd", 8, 8, "<>|abd"},
  };
  for (const Step &s : kSteps) {
    SCOPED_TRACE(s.what);
    switch (s.op) {
      case 'i':
        EXPECT_EQ(insert(t, s.key, s.value), root);
        EXPECT_EQ(ATtreeFind(t, s.key), word(s.expect));
        break;
      case 'r':
        EXPECT_EQ(ATtreeRemove(t, s.key), word(s.expect));
        // Whatever the removal returned, the key must be absent now, also when it was never there.
        EXPECT_EQ(ATtreeFind(t, s.key), nullptr);
        break;
      default:
        EXPECT_EQ(ATtreeFind(t, s.key), word(s.expect));
    }
    EXPECT_EQ(keys(t), s.listing);
  }
  ATtreeDestroy(t, __FILE__, __LINE__);
}

TEST(Ttree, EmptyKeyOnEmptyTreeIsOneNode) {
  // The empty key has no characters, so its only node is the one for the end of a key, with c = 0
  // and the value in it.
  ATtree t = insert(nullptr, "", 42);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->c, 0);
  EXPECT_EQ(t->value, word(42));
  EXPECT_EQ(t->flags, 1) << "block head, not removed";
  EXPECT_EQ(t->lower, nullptr);
  EXPECT_EQ(t->equal, nullptr);
  EXPECT_EQ(t->higher, nullptr);
  EXPECT_EQ(ATtreeFind(t, ""), word(42));
  EXPECT_EQ(ATtreeFind(t, "a"), nullptr);
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(list(t), (Listing{{"", 42}}));
  ATtreeDestroy(t, __FILE__, __LINE__);
}

// The nodes of one insertion form one block chained through the equal
// links; a branch added later is a block of its own.
TEST(Ttree, BranchesAreBlocksOfNodes) {
  ATtree t = insert(nullptr, "abc", 1);
  ASSERT_NE(t, nullptr);
  const ATtreeNode *n = t;
  // n outlives the loop on purpose: after 'a', 'b' and 'c' it stands on the fourth node, which
  // ends the key and holds the value. The checks after removal use it again.
  for (const char *k = "abc"; *k; ++k, n = n->equal) {
    SCOPED_TRACE(*k);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->c, *k);
    EXPECT_EQ(n->flags, n == t ? 1 : 0);
    EXPECT_EQ(n->equal, n + 1);
  }
  EXPECT_EQ(n->c, 0);
  EXPECT_EQ(n->value, word(1));

  insert(t, "abd", 2);
  // "abd" shares the nodes of 'a' and 'b'. At the third node 'd' is greater than 'c', so the new
  // block hangs from the higher link of 'c'.
  const ATtreeNode *d = t->equal->equal->higher;
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->c, 'd');
  EXPECT_EQ(d->flags, 1);
  EXPECT_EQ(d->equal, d + 1);
  EXPECT_EQ(d->equal->value, word(2));

  ATtreeRemove(t, "abc");
  // Reading n here needs the node to stay allocated after its key is removed.
  EXPECT_EQ(n->flags, 2) << "removal marks the node and keeps it";
  insert(t, "abc", 3);
  // Inserting the key again clears the mark on the same node; as it is not the head of its block,
  // no flag remains.
  EXPECT_EQ(n->flags, 0);
  ATtreeDestroy(t, __FILE__, __LINE__);
}

TEST(Ttree, LongKeysAndManyKeys) {
  // Longer than the traversal's first key buffer, so that it grows.
  std::string longkey(300, 'k');
  // The literal is split because 'e' is a hex digit and would otherwise be read as part of the \x
  // escape.
  longkey += "\xE9" "end";
  std::vector<std::string> keys;
  for (int i = 0; i < 200; ++i) {
    char k[8];
    // 7919 and 1000 have no common factor, so the 200 numbers differ: 0, 919, 838 and so on. A
    // repeated key would replace a value in the tree but appear twice in the expected listing.
    std::snprintf(k, sizeof k, "v%d", i * 7919 % 1000);
    keys.emplace_back(k);
  }
  ATtree t = insert(nullptr, longkey.c_str(), 1);
  for (size_t i = 0; i < keys.size(); ++i) t = insert(t, keys[i].c_str(), 100 + i);
  EXPECT_EQ(ATtreeFind(t, longkey.c_str()), word(1));
  // 299 of the 300 leading 'k's: a path that exists in the tree but where no key ends.
  std::string shorter = longkey.substr(0, 299);
  EXPECT_EQ(ATtreeFind(t, shorter.c_str()), nullptr);

  Listing want{{longkey, 1}};
  for (size_t i = 0; i < keys.size(); ++i) want.emplace_back(keys[i], 100 + i);
  std::sort(want.begin(), want.end(),
            [](const auto &a, const auto &b) { return tree_less(a.first, b.first); });
  EXPECT_EQ(list(t), want);
  ATtreeDestroy(t, __FILE__, __LINE__);
}

TEST(Ttree, TraversalPassesItsArgumentAndSkipsRemovedKeys) {
  ATtree t = nullptr;
  for (const char *k : {"m", "a", "z", "ma", "mz"}) t = insert(t, k, 1);
  // The nodes stay in the tree, so the traversal has to pass over five marked keys without calling
  // back.
  for (const char *k : {"m", "a", "z", "ma", "mz"}) ATtreeRemove(t, k);
  int calls = 0;
  EXPECT_EQ(ATtreeTraverse(
                t,
                [](const char *, void *, void *arg) {
                  ++*static_cast<int *>(arg);
                  return 0;
                },
                &calls),
            0);
  EXPECT_EQ(calls, 0);
  // The result can be dropped because the root exists already and insertion keeps it.
  insert(t, "ma", 2);
  EXPECT_EQ(list(t), (Listing{{"ma", 2}}));
  ATtreeDestroy(t, __FILE__, __LINE__);
}

// A null handle is a valid empty tree for all four calls, destruction included.
TEST(Ttree, EmptyTree) {
  EXPECT_EQ(ATtreeFind(nullptr, "a"), nullptr);
  EXPECT_EQ(ATtreeRemove(nullptr, "a"), nullptr);
  EXPECT_TRUE(list(nullptr).empty());
  ATtreeDestroy(nullptr, __FILE__, __LINE__);
}

}  // namespace
