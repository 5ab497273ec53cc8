// Tests of the doubly linked lists: positions, moves, reversal, processing
// and the release of node data.
#include "kelmo/list.h"
#include "support/stdlib/internal/run_alone.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kelmo/alloc.h"
#include "kelmo/handle.h"
#include "support/memory/internal/test_heap.h"

namespace {

using kelmo::testing::FailingHeap;

// The lists under test store plain pointers and the tests never dereference them, so a letter can
// stand in for an address: 'a' becomes the pointer value 0x61. letter() undoes the cast, which
// lets expectations be written as short strings.
void *word(char c) { return reinterpret_cast<void *>(static_cast<std::uintptr_t>(c)); }
char letter(void *data) { return static_cast<char>(reinterpret_cast<std::uintptr_t>(data)); }

// The data of the list as letters, after checking that both directions of the
// chain, the ends, the owner and the count agree.
std::string letters(const AList *l) {
  // The walk follows next while prev trails one node behind, so each back link is checked against
  // the node really visited before it. After the loop prev is the final node, or null for an empty
  // list, and must equal last. These are EXPECTs, so a broken link is reported and the walk still
  // goes on.
  std::string s;
  const AListNode *prev = nullptr;
  for (const AListNode *n = l->first; n; prev = n, n = n->next) {
    EXPECT_EQ(n->prev, prev);
    EXPECT_EQ(n->list, l);
    s += letter(n->data);
  }
  EXPECT_EQ(l->last, prev);
  EXPECT_EQ(l->count, s.size());
  return s;
}

// Builds a list with one node per character of the text and frees it at the end of the scope. Any
// release callback therefore runs once more from the destructor for whatever nodes are left.
// Copying is deleted because two owners would free the same list twice.
struct ListOf {
  explicit ListOf(const char *text, AListReleaseFunc release = nullptr) {
    AListDesc d = {"test list", release};
    list = L_NEW(&d, __FILE__, __LINE__, nullptr);
    for (const char *p = text; *p; ++p) L_LINK(word(*p), list, L_AT_END, __FILE__, __LINE__, nullptr);
  }
  ~ListOf() { L_FREE(list, __FILE__, __LINE__, nullptr); }
  ListOf(const ListOf &) = delete;
  ListOf &operator=(const ListOf &) = delete;
  // Returns the first node that holds the letter, so texts with repeated letters can reach only
  // the earliest one this way.
  AListNode *node(char c) const { return L_SEARCH(list, word(c)); }
  AList *list;
};

// A descriptor without a name still yields a named list: the description falls back to "list
// type", which the trace test further down also looks for.
TEST(List, NewListIsEmpty) {
  AListDesc d = {nullptr, nullptr};
  AList *l = L_NEW(&d, __FILE__, __LINE__, nullptr);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->first, nullptr);
  EXPECT_EQ(l->last, nullptr);
  EXPECT_EQ(l->count, 0u);
  EXPECT_STREQ(l->description, "list type");
  L_FREE(l, __FILE__, __LINE__, nullptr);
}

// A position is either one of the two end markers or a node of the list, and a node means "insert
// before it".
TEST(List, LinkPositions) {
  ListOf l("");
  EXPECT_EQ(letters(l.list), "");
  AListNode *a = L_LINK(word('a'), l.list, L_AT_END, __FILE__, __LINE__, nullptr);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->data, word('a'));
  L_LINK(word('b'), l.list, L_AT_END, __FILE__, __LINE__, nullptr);
  EXPECT_EQ(letters(l.list), "ab");
  L_LINK(word('z'), l.list, L_AT_START, __FILE__, __LINE__, nullptr);
  EXPECT_EQ(letters(l.list), "zab");
  // Linking before 'a' in "zab" lands in the middle, so both neighbours have to be rewired: z, m,
  // a, b.
  L_LINK(word('m'), l.list, l.node('a'), __FILE__, __LINE__, nullptr);
  EXPECT_EQ(letters(l.list), "zmab");
  // 'z' is the first node here, so linking before it must also move the list's first pointer. The
  // trailing format and its argument only describe the call for the trace.
  L_LINK(word('y'), l.list, l.node('z'), __FILE__, __LINE__, "before %s", "the first");
  EXPECT_EQ(letters(l.list), "yzmab");
  EXPECT_EQ(L_LINK(word('q'), nullptr, L_AT_END, __FILE__, __LINE__, nullptr), nullptr);
}

// The node passed as position belongs to another list. Accepting it would join two chains and
// leave both counts wrong, so the call must return null and change neither list.
TEST(List, LinkBeforeANodeOfAnotherListIsRefused) {
  ListOf l("abc"), other("xy");
  EXPECT_EQ(L_LINK(word('q'), l.list, other.node('x'), __FILE__, __LINE__, nullptr), nullptr);
  EXPECT_EQ(letters(l.list), "abc");
  EXPECT_EQ(letters(other.list), "xy");
}

TEST(List, Search) {
  // 'a' occurs at both ends so that the first expectation proves the search returns the earliest
  // match.
  ListOf l("abca");
  EXPECT_EQ(L_SEARCH(l.list, word('a')), l.list->first);
  EXPECT_EQ(L_SEARCH(l.list, word('c')), l.list->last->prev);
  EXPECT_EQ(L_SEARCH(l.list, word('q')), nullptr);
  EXPECT_EQ(L_SEARCH(nullptr, word('a')), nullptr);
}

// The three rows take out the first, a middle and the last node, which touch first, only the
// neighbours, and last respectively. The sole node of a list, where both ends must become null, is
// checked separately, and so is a null node, which is ignored.
TEST(List, UnlinkKeepsChainAndCount) {
  struct Case {
    char remove;
    const char *want;
  };
  const Case kCases[] = {{'a', "bcd"}, {'b', "acd"}, {'d', "abc"}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.remove);
    ListOf l("abcd");
    L_UNLINK(l.node(c.remove), __FILE__, __LINE__, nullptr);
    EXPECT_EQ(letters(l.list), c.want);
  }
  ListOf one("a");
  L_UNLINK(one.node('a'), __FILE__, __LINE__, nullptr);
  EXPECT_EQ(letters(one.list), "");
  L_UNLINK(nullptr, __FILE__, __LINE__, nullptr);
}

// Carries the state of one pass through visit(). A stop_at of 0 never matches, because the stored
// letters are all nonzero, so the pass then runs to the end of the list.
struct Visit {
  std::string seen;
  char stop_at = 0;
  AList *unlink_from = nullptr;
};

// Records the letter first, so the element that stops the pass is also in seen. The optional
// unlink finds the node through its data, which picks the right one only while the letters in the
// list are unique. A nonzero result ends the pass.
int visit(void *data, void *arg) {
  auto *v = static_cast<Visit *>(arg);
  v->seen += letter(data);
  if (v->unlink_from) L_UNLINK(L_SEARCH(v->unlink_from, data), __FILE__, __LINE__, nullptr);
  return letter(data) == v->stop_at;
}

// The returned count includes the call that stopped the pass. With 'c' in "abcde" the forward pass
// makes the calls a, b, c and the reverse pass e, d, c, so both give 3; with 'a' they give 1 and
// 5.
TEST(List, ProcessStopsAtNonZeroAndCountsCalls) {
  struct Case {
    char stop_at;
    int calls;
    const char *seen;
    int reverse_calls;
    const char *reverse_seen;
  };
  const Case kCases[] = {
      {'c', 3, "abc", 3, "edc"},
      {'a', 1, "a", 5, "edcba"},
      {0, 5, "abcde", 5, "edcba"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.stop_at);
    ListOf l("abcde");
    Visit v;
    v.stop_at = c.stop_at;
    EXPECT_EQ(L_PROCESS(l.list, visit, &v), c.calls);
    EXPECT_EQ(v.seen, c.seen);
    Visit r;
    r.stop_at = c.stop_at;
    EXPECT_EQ(L_PROCESS_REVERSE(l.list, visit, &r), c.reverse_calls);
    EXPECT_EQ(r.seen, c.reverse_seen);
  }
  // With an empty or a null list the callback is never called and the count is 0.
  ListOf empty("");
  Visit v;
  EXPECT_EQ(L_PROCESS(empty.list, visit, &v), 0);
  EXPECT_EQ(L_PROCESS(nullptr, visit, &v), 0);
  EXPECT_EQ(L_PROCESS_REVERSE(nullptr, visit, &v), 0);
}

// The callback removes the very node being processed, so the pass has to fetch the neighbour
// before each call; reading it afterwards would use a node that is already gone.
TEST(List, ProcessMayUnlinkTheNodeItIsGiven) {
  ListOf l("abcd");
  Visit v;
  v.unlink_from = l.list;
  EXPECT_EQ(L_PROCESS(l.list, visit, &v), 4);
  EXPECT_EQ(v.seen, "abcd");
  EXPECT_EQ(letters(l.list), "");

  ListOf r("abcd");
  Visit w;
  w.unlink_from = r.list;
  // The reverse pass unlinks d, c and then b, and stops at b because the removal happens before
  // the result is returned. That makes three calls and leaves only "a".
  w.stop_at = 'b';
  EXPECT_EQ(L_PROCESS_REVERSE(r.list, visit, &w), 3);
  EXPECT_EQ(w.seen, "dcb");
  EXPECT_EQ(letters(r.list), "a");
}

TEST(List, Move) {
  struct Case {
    char node;
    char before;  // 0: to the end; '-': to the start
    const char *want;
  };
  // The rows cover moves to either end, moves before a given node in both directions, and moves
  // that must change nothing: a node already at its target, or placed before itself. For example,
  // taking 'a' out of "abcd" and putting it before 'd' gives "bcad".
  const Case kCases[] = {
      {'a', 0, "bcda"},  {'d', '-', "dabc"}, {'b', 0, "acdb"},  {'c', '-', "cabd"},
      {'a', 'd', "bcad"}, {'d', 'b', "adbc"}, {'c', 'b', "acbd"},
      {'a', '-', "abcd"}, {'d', 0, "abcd"},   {'a', 'b', "abcd"}, {'b', 'b', "abcd"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(testing::Message() << c.node << " before " << (c.before ? c.before : '$'));
    ListOf l("abcd");
    AListNode *pos = c.before == 0 ? L_AT_END : c.before == '-' ? L_AT_START : l.node(c.before);
    // The node's address is taken before the move so that it can be compared with what the search
    // finds afterwards. Callers may keep node pointers across a move.
    AListNode *n = l.node(c.node);
    L_move(n, pos);
    EXPECT_EQ(letters(l.list), c.want);
    EXPECT_EQ(l.node(c.node), n);  // the node itself moved, not a copy
  }
  ListOf l("abc"), other("xy");
  L_move(l.node('a'), other.node('x'));  // not a position of its list: ignored
  EXPECT_EQ(letters(l.list), "abc");
  EXPECT_EQ(letters(other.list), "xy");
}

// The count selects how many leading elements are reversed. Zero means the whole list, a count
// beyond the length is cut to the length, and a negative count does nothing. With "abcde" and 3,
// only "abc" turns round, giving "cbade".
TEST(List, Reverse) {
  struct Case {
    const char *text;
    int n;
    const char *want;
  };
  const Case kCases[] = {
      {"abc", 0, "cba"},     {"abc", 2, "bac"},   {"abc", 1, "abc"},   {"abc", 3, "cba"},
      {"abc", 9, "cba"},     {"abcde", 3, "cbade"}, {"a", 0, "a"},     {"", 0, ""},
      {"ab", 0, "ba"},       {"abc", -2, "abc"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(testing::Message() << c.text << " " << c.n);
    ListOf l(c.text);
    L_reverse(l.list, c.n);
    EXPECT_EQ(letters(l.list), c.want);
  }
  L_reverse(nullptr, 0);
}

// Each call hands back the callback that was in force until then: first L_M_free from the
// constructor, then the null that the first call stored. A null list has no callback to return and
// gives null.
TEST(List, SetCallbackReturnsThePrevious) {
  ListOf l("", L_M_free);
  EXPECT_EQ(L_set_callback(l.list, nullptr), &L_M_free);
  EXPECT_EQ(L_set_callback(l.list, L_H_free), nullptr);
  EXPECT_EQ(l.list->release, &L_H_free);
  EXPECT_EQ(L_set_callback(nullptr, L_M_free), nullptr);
  L_set_callback(l.list, nullptr);
}

// A release callback that records what it releases and what the list looked
// like at that moment.
struct Released {
  std::string data;
  std::vector<unsigned> counts;
  // Must point at the list being emptied before any release happens, because record_release()
  // reads the count through it.
  AList *list = nullptr;
};
// A release callback receives nothing but the node's data, so the recorder has to be reached
// through a global. Each test sets it before the first release and clears it after the last.
Released *g_released;
void record_release(void *data) {
  g_released->data += letter(data);
  g_released->counts.push_back(g_released->list->count);
}

TEST(List, UnlinkReleasesDataBeforeTakingTheNodeOut) {
  Released r;
  g_released = &r;
  {
    // The list lives in an inner scope so that its destructor runs before the final check on what
    // was released.
    ListOf l("abcd", record_release);
    r.list = l.list;
    L_UNLINK(l.node('b'), __FILE__, __LINE__, nullptr);
    EXPECT_EQ(r.data, "b");
    EXPECT_EQ(r.counts, std::vector<unsigned>{4});  // still linked during the call
    EXPECT_EQ(letters(l.list), "acd");
    // Clearing releases the remaining data from first to last but keeps the list itself usable,
    // which linking 'e' afterwards shows.
    L_CLEAR(l.list, __FILE__, __LINE__, nullptr);
    EXPECT_EQ(r.data, "bacd");
    EXPECT_EQ(letters(l.list), "");
    L_LINK(word('e'), l.list, L_AT_END, __FILE__, __LINE__, nullptr);
  }  // L_FREE releases what is left
  EXPECT_EQ(r.data, "bacde");
  g_released = nullptr;
}

// The data are real heap blocks here, owned by the list once linked: unlinking frees one and
// freeing the list frees the other two.
TEST(List, MemoryBuiltInReleasesBlocks) {
  AListDesc d = {"blocks", L_M_free};
  AList *l = L_NEW(&d, __FILE__, __LINE__, nullptr);
  for (int i = 0; i < 3; ++i)
    L_LINK(Amalloc(16, 0, __FILE__, __LINE__, "element", nullptr), l, L_AT_END, __FILE__, __LINE__,
           nullptr);
  L_UNLINK(l->first, __FILE__, __LINE__, nullptr);
  EXPECT_EQ(l->count, 2u);
  // L_FREE frees the rest; the leak checker fails the test if it does not.
  L_FREE(l, __FILE__, __LINE__, nullptr);
  L_M_free(nullptr);
}

// As with g_released, the handle type's callback has no argument for user state, so the record is
// kept in a global.
std::vector<AHandle> *g_handles_released;
void note_handle(AHandle h) { g_handles_released->push_back(h); }

TEST(List, HandleBuiltInReleasesHandles) {
  std::vector<AHandle> released;
  g_handles_released = &released;
  // note_handle is called when a handle of this type is destroyed, which gives a second witness
  // besides H_get().
  AHandleType type = {8, {0, 0}, 0, nullptr, note_handle};
  int t = H_declare(&type);
  ASSERT_NE(t, 0);
  AHandle h1 = HBUILDV(t, 0, nullptr, __FILE__, __LINE__, "h1", nullptr);
  AHandle h2 = HBUILDV(t, 0, nullptr, __FILE__, __LINE__, "h2", nullptr);
  ASSERT_NE(h1, 0u);
  ASSERT_NE(h2, 0u);
  // The handle itself is stored as node data, and L_H_free turns the pointer value back into a
  // handle when the node goes.
  AListDesc d = {"handles", L_H_free};
  AList *l = L_NEW(&d, __FILE__, __LINE__, nullptr);
  L_LINK(reinterpret_cast<void *>(static_cast<std::uintptr_t>(h1)), l, L_AT_END, __FILE__, __LINE__,
         nullptr);
  L_LINK(reinterpret_cast<void *>(static_cast<std::uintptr_t>(h2)), l, L_AT_END, __FILE__, __LINE__,
         nullptr);
  L_UNLINK(l->first, "caller.c", 12, nullptr);
  EXPECT_EQ(released, std::vector<AHandle>{h1});
  // A released handle no longer resolves to an object, while h2, still in the list, does.
  EXPECT_EQ(H_get(h1, t), nullptr);
  EXPECT_NE(H_get(h2, t), nullptr);
  L_FREE(l, __FILE__, __LINE__, nullptr);
  EXPECT_EQ(released, (std::vector<AHandle>{h1, h2}));
  EXPECT_EQ(H_get(h2, t), nullptr);
  // The type is withdrawn only after both of its handles are gone.
  H_undeclare(t);
  g_handles_released = nullptr;
}

// Inner lists are the data of the outer one. Releasing an outer node frees the whole inner list,
// which in turn calls that list's own callback for each of its elements.
TEST(List, ListBuiltInFreesInnerLists) {
  Released r;
  g_released = &r;
  AListDesc outer_d = {"outer", L_L_free};
  AList *outer = L_NEW(&outer_d, __FILE__, __LINE__, nullptr);
  AListDesc inner_d = {"inner", record_release};
  AList *inner1 = L_NEW(&inner_d, __FILE__, __LINE__, nullptr);
  AList *inner2 = L_NEW(&inner_d, __FILE__, __LINE__, nullptr);
  L_LINK(word('a'), inner1, L_AT_END, __FILE__, __LINE__, nullptr);
  L_LINK(word('b'), inner1, L_AT_END, __FILE__, __LINE__, nullptr);
  L_LINK(word('c'), inner2, L_AT_END, __FILE__, __LINE__, nullptr);
  L_LINK(inner1, outer, L_AT_END, __FILE__, __LINE__, nullptr);
  L_LINK(inner2, outer, L_AT_END, __FILE__, __LINE__, nullptr);
  r.list = inner1;
  L_UNLINK(outer->first, __FILE__, __LINE__, nullptr);
  EXPECT_EQ(r.data, "ab");
  EXPECT_EQ(outer->count, 1u);
  // inner1 has been freed by now, so the recorder must be moved to inner2 before the outer list
  // releases it; otherwise record_release() would read the count of a dead list.
  r.list = inner2;
  L_FREE(outer, __FILE__, __LINE__, nullptr);
  EXPECT_EQ(r.data, "abc");
  L_L_free(nullptr);
  g_released = nullptr;
}

// Goes through uintptr_t because a handle is an integer and need not have the width of a pointer.
void *handle_word(AHandle h) { return reinterpret_cast<void *>(static_cast<std::uintptr_t>(h)); }

// The debug heap's trace shows whom the built-in release callbacks charge.
TEST(List, BuiltInReleasesAreChargedToTheUnlinkingCaller) {
  RUN_ALONE();
  kelmo::testing::TracedHeap heap;
  AListDesc blocks_d = {"block list", L_M_free};
  AList *blocks = L_NEW(&blocks_d, __FILE__, __LINE__, nullptr);
  // The payloads are created under maker.c and removed under unlinker.c, so the free records can
  // show which of the two places was charged.
  L_LINK(Amalloc(8, 0, "maker.c", 1, "payload block", nullptr), blocks, L_AT_END, __FILE__,
         __LINE__, nullptr);

  AHandleType type = {8, {0, 0}, 0, nullptr, nullptr};
  int t = H_declare(&type);
  AListDesc handles_d = {"handle list", L_H_free};
  AList *handles = L_NEW(&handles_d, __FILE__, __LINE__, nullptr);
  AHandle h = HBUILDV(t, 0, nullptr, "maker.c", 2, "handle object", nullptr);
  L_LINK(handle_word(h), handles, L_AT_END, __FILE__, __LINE__, nullptr);

  AListDesc lists_d = {"list of lists", L_L_free};
  AList *lists = L_NEW(&lists_d, __FILE__, __LINE__, nullptr);
  AListDesc inner_d = {"inner list", nullptr};
  L_LINK(L_NEW(&inner_d, "maker.c", 3, nullptr), lists, L_AT_END, __FILE__, __LINE__, nullptr);

  L_UNLINK(blocks->first, "unlinker.c", 77, nullptr);
  // The format and its argument must reach the free record of the object as well, which is checked
  // after the loop.
  L_UNLINK(handles->first, "unlinker.c", 78, "with %s", "a trace");
  L_UNLINK(lists->first, "unlinker.c", 79, nullptr);
  // Called directly, a built-in charges this library.
  L_M_free(Amalloc(8, 0, "maker.c", 4, "direct block", nullptr));

  struct Case {
    const char *description, *charged;
  };
  // The distinct line numbers 77, 78 and 79 tie each free record to its own unlink call, so a
  // location left over from an earlier call would be noticed.
  const Case kCases[] = {
      {"payload block", "@ unlinker.c:77 "},
      {"handle object", "@ unlinker.c:78 "},
      {"inner list", "@ unlinker.c:79 "},
      {"direct block", "list.cpp:"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.description);
    std::string line = heap.free_line(c.description);
    EXPECT_NE(line.find(c.charged), std::string::npos) << line;
  }
  EXPECT_NE(heap.free_line("handle object").find("(with a trace)"), std::string::npos);
  L_FREE(blocks, __FILE__, __LINE__, nullptr);
  L_FREE(handles, __FILE__, __LINE__, nullptr);
  L_FREE(lists, __FILE__, __LINE__, nullptr);
  H_undeclare(t);
}

// fail_after(0) makes the next allocation fail and fail_after(-1) turns failures off again. They
// are off while "abc" is built, so only the calls under test meet the failure.
TEST(List, FailedAllocationsLeaveTheListAsItWas) {
  FailingHeap heap;
  AListDesc d = {"test list", nullptr};
  heap.fail_after(0);
  EXPECT_EQ(L_NEW(&d, __FILE__, __LINE__, nullptr), nullptr);
  heap.fail_after(-1);
  ListOf l("abc");
  heap.fail_after(0);
  // All three kinds of position are tried, since a link that touched the chain before allocating
  // its node could damage a different pointer in each.
  for (AListNode *pos : {L_AT_END, L_AT_START, l.node('b')})
    EXPECT_EQ(L_LINK(word('q'), l.list, pos, __FILE__, __LINE__, nullptr), nullptr);
  heap.fail_after(-1);
  EXPECT_EQ(letters(l.list), "abc");
}

TEST(List, OperationsTraceUnderTheirOwnNames) {
  RUN_ALONE();
  using kelmo::testing::trace_text;
  kelmo::testing::TracedHeap heap;
  AListDesc d = {nullptr, nullptr};
  AList *l = L_NEW(&d, __FILE__, __LINE__, nullptr);
  AListNode *a = L_LINK(word('a'), l, L_AT_END, __FILE__, __LINE__, nullptr);
  AListNode *b = L_LINK(word('b'), l, a, __FILE__, __LINE__, nullptr);
  // A format given by the caller takes the place of the default text, so this link appears as
  // "(custom 7)" and not as an L_link entry.
  L_LINK(word('c'), l, L_AT_END, __FILE__, __LINE__, "custom %d", 7);
  L_UNLINK(b, __FILE__, __LINE__, nullptr);
  L_CLEAR(l, __FILE__, __LINE__, nullptr);
  L_FREE(l, __FILE__, __LINE__, nullptr);
  // The default texts carry the addresses of the call's arguments. L_AT_END shows up as a null
  // position, while linking before a node shows that node's address.
  const std::string want[] = {
      "(L_new()) @",
      trace_text("L_link(%p, %p, %p)", word('a'), static_cast<void *>(l), nullptr),
      trace_text("L_link(%p, %p, %p)", word('b'), static_cast<void *>(l), static_cast<void *>(a)),
      "(custom 7)",
      trace_text("L_unlink(%p)", static_cast<void *>(b)),
      trace_text("L_clear(%p)", static_cast<void *>(l)),
      trace_text("L_free(%p)", static_cast<void *>(l)),
      "`list type'",
  };
  for (const std::string &w : want) EXPECT_TRUE(heap.traced(w)) << w;
}

}  // namespace
