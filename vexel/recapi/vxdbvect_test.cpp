// The pointer list's growth, index rules and moves, and the zeroed allocator.
#include "vexel/vxdbval.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

// Checks the allocator and the pointer list through their public calls, and runs the C checks as
// one more test. The list tests fill a list with addresses from one static array, so a list can be
// read back as plain indexes and compared with a vector. That reading also looks at the spare
// slots behind the last item, so each comparison tests the null-slot rule as well. The edit test
// keeps a std::vector beside the list as a model and expects both to agree for good and bad
// indexes.
extern "C" int vxdbval_c_checks(void);

namespace {

// Lets a test leave early on a failed ASSERT without leaking the list; the items are static or
// local and are not freed.
struct ListDeleter {
  void operator()(VXDBLIST *l) const { _vxdbListFree(l); }
};
using List = std::unique_ptr<VXDBLIST, ListDeleter>;

// Items are addresses inside one array, so that their order is checkable.
int items[100];

// Item i is &items[i], so make(3) reads back as 0, 1, 2; n may not exceed the 100 elements of the
// array.
List make(int n) {
  List l(_vxdbListAlloc());
  for (int i = 0; i < n; i++) EXPECT_EQ(_vxdbListAdd(l.get(), &items[i]), VXDBRET_OK);
  return l;
}

// The list as indexes into items[], and every slot after count null.
std::vector<int> contents(VXDBLIST *l) {
  std::vector<int> v;
  for (int i = 0; i < _vxdbListCount(l); i++)
    v.push_back(static_cast<int>(static_cast<int *>(_vxdbListItem(l, i)) - items));
  // Reads the slots directly, because _vxdbListItem answers null for any index past count and
  // would hide a pointer left behind.
  for (int i = l->count; i < l->size; i++) EXPECT_EQ(l->list[i], nullptr) << "slot " << i;
  return v;
}

TEST(VxdbAlloc, ZeroedBlocksAndLimits) {
  EXPECT_EQ(_vxdb_alloc(0, 5), nullptr);
  EXPECT_EQ(_vxdb_alloc(5, -1), nullptr);
  EXPECT_EQ(_vxdb_alloc(65536, 65536), nullptr);  // product beyond 31 bits
  auto *p = static_cast<unsigned char *>(_vxdb_alloc(8, 4));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 32; i++) EXPECT_EQ(p[i], 0);
  // A non-zero fill tells copied bytes from fresh ones after the growth below.
  std::memset(p, 0xAB, 32);
  EXPECT_EQ(_vxdb_realloc(p, 8, 4, 4), p);
  EXPECT_EQ(_vxdb_realloc(p, 8, 4, 3), p);
  // Growing from 4 to 6 elements of 8 bytes gives 48 bytes: the first 32 copied, the last 16 zero.
  // The old block is freed, so only q may be used from here on.
  auto *q = static_cast<unsigned char *>(_vxdb_realloc(p, 8, 4, 6));
  ASSERT_NE(q, nullptr);
  for (int i = 0; i < 32; i++) EXPECT_EQ(q[i], 0xAB);
  for (int i = 32; i < 48; i++) EXPECT_EQ(q[i], 0);
  // A failing growth keeps the old block the caller's.
  EXPECT_EQ(_vxdb_realloc(q, 8, 6, 0x7FFFFFFF), nullptr);
  // Reading q after the refused call shows that its block was neither freed nor changed.
  EXPECT_EQ(q[0], 0xAB);
  EXPECT_EQ(_vxdb_free(q), nullptr);
  // With no old block the count of 4 is ignored and all 48 bytes come back zero.
  auto *r = static_cast<unsigned char *>(_vxdb_realloc(nullptr, 8, 4, 6));
  ASSERT_NE(r, nullptr);
  for (int i = 0; i < 48; i++) EXPECT_EQ(r[i], 0);
  EXPECT_EQ(_vxdb_free(r), nullptr);
  EXPECT_EQ(_vxdb_free(nullptr), nullptr);
}

TEST(VxdbAlloc, Texts) {
  char *e = _vxdb_stralloc(0);
  // A length of 0 still needs one byte for the terminator, so it is no failure.
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e[0], '\0');
  _vxdb_free(e);
  EXPECT_EQ(_vxdb_stralloc(-1), nullptr);
  char *d = _vxdb_strdup("table");
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d, "table");
  _vxdb_free(d);
  EXPECT_EQ(_vxdb_strdup(nullptr), nullptr);
}

TEST(VxdbList, GrowsInStepsOf32) {
  List l(_vxdbListAlloc());
  ASSERT_TRUE(l);
  EXPECT_EQ(_vxdbListCount(l.get()), 0);
  EXPECT_EQ(_vxdbListSize(l.get()), 0);
  // A new list has no slot array; the first add allocates it.
  EXPECT_EQ(l->list, nullptr);
  const struct {
    // adds is the running total, not the number added in that step: the list is full at 32 and the
    // 33rd add takes it to 64.
    int adds, size;
  } kSteps[] = {{1, 32}, {32, 32}, {33, 64}, {64, 64}, {65, 96}};
  int added = 0;
  for (auto &s : kSteps) {
    while (added < s.adds) ASSERT_EQ(_vxdbListAdd(l.get(), &items[added++]), VXDBRET_OK);
    EXPECT_EQ(_vxdbListCount(l.get()), s.adds);
    EXPECT_EQ(_vxdbListSize(l.get()), s.size) << s.adds << " adds";
  }
  std::vector<int> want(65);
  for (int i = 0; i < 65; i++) want[i] = i;
  EXPECT_EQ(contents(l.get()), want);
  EXPECT_EQ(_vxdbListClear(l.get()), VXDBRET_OK);
  EXPECT_EQ(_vxdbListCount(l.get()), 0);
  // Clearing keeps the capacity, and the next line also finds all 96 slots null.
  EXPECT_EQ(_vxdbListSize(l.get()), 96);
  EXPECT_EQ(contents(l.get()), std::vector<int>{});
}

TEST(VxdbList, NullArgumentsAndIndexes) {
  List l = make(3);
  EXPECT_EQ(_vxdbListAdd(l.get(), nullptr), VXDBRET_NULARG);
  EXPECT_EQ(_vxdbListAdd(nullptr, &items[0]), VXDBRET_NULARG);
  EXPECT_EQ(_vxdbListInsert(l.get(), 0, nullptr), VXDBRET_NULARG);
  EXPECT_EQ(_vxdbListReplace(l.get(), 0, nullptr), VXDBRET_NULARG);
  EXPECT_EQ(_vxdbListDelete(nullptr, 0), VXDBRET_NULARG);
  EXPECT_EQ(_vxdbListDeleteEx(l.get(), nullptr), VXDBRET_NULARG);
  EXPECT_EQ(_vxdbListClear(nullptr), VXDBRET_NULARG);
  EXPECT_EQ(_vxdbListCount(nullptr), 0);
  EXPECT_EQ(_vxdbListSize(nullptr), 0);
  EXPECT_EQ(_vxdbListItem(nullptr, 0), nullptr);
  EXPECT_EQ(_vxdbListItem(l.get(), -1), nullptr);
  EXPECT_EQ(_vxdbListItem(l.get(), 3), nullptr);
  EXPECT_EQ(_vxdbListItem(l.get(), 2), &items[2]);
  EXPECT_EQ(_vxdbListIndexOf(l.get(), nullptr), -1);
  EXPECT_EQ(_vxdbListIndexOf(nullptr, &items[0]), -1);
  EXPECT_EQ(_vxdbListIndexOf(l.get(), &items[50]), -1);
  EXPECT_EQ(_vxdbListIndexOf(l.get(), &items[1]), 1);
  EXPECT_EQ(_vxdbListDeleteEx(l.get(), &items[50]), VXDBRET_NOTFOUND);
  _vxdbListSort(nullptr, nullptr);  // does nothing
  EXPECT_EQ(_vxdbListFree(nullptr), nullptr);
  EXPECT_EQ(_vxdbListDup(nullptr), nullptr);
  // None of the refused calls above may have changed the list.
  EXPECT_EQ(contents(l.get()), (std::vector<int>{0, 1, 2}));
}

// Every edit of a four-item list [0 1 2 3] with every index from -1 to 5.
TEST(VxdbList, EditsOverEveryIndex) {
  // The edit runs while the arguments are evaluated, before the body, so contents(l) sees its
  // result. A refused edit is compared with the untouched base.
  auto model_check = [](const char *what, int a, int b, VXDBRET got, VXDBRET want,
                        VXDBLIST *l, std::vector<int> expect) {
    SCOPED_TRACE(testing::Message() << what << " " << a << " " << b);
    EXPECT_EQ(got, want);
    EXPECT_EQ(contents(l), expect);
  };
  const std::vector<int> base{0, 1, 2, 3};
  for (int a = -1; a <= 5; a++) {
    {
      List l = make(4);
      std::vector<int> m = base;
      // Insert accepts index 4, which appends; delete and replace stop at 3.
      bool ok = a >= 0 && a <= 4;
      if (ok) m.insert(m.begin() + a, 9);
      model_check("insert", a, 0, _vxdbListInsert(l.get(), a, &items[9]),
                  ok ? VXDBRET_OK : VXDBRET_INDEXRANGE, l.get(), m);
    }
    {
      List l = make(4);
      std::vector<int> m = base;
      bool ok = a >= 0 && a < 4;
      if (ok) m.erase(m.begin() + a);
      model_check("delete", a, 0, _vxdbListDelete(l.get(), a),
                  ok ? VXDBRET_OK : VXDBRET_INDEXRANGE, l.get(), m);
    }
    {
      List l = make(4);
      std::vector<int> m = base;
      bool ok = a >= 0 && a < 4;
      if (ok) m[a] = 9;
      model_check("replace", a, 0, _vxdbListReplace(l.get(), a, &items[9]),
                  ok ? VXDBRET_OK : VXDBRET_INDEXRANGE, l.get(), m);
    }
    for (int b = -1; b <= 5; b++) {
      {
        List l = make(4);
        std::vector<int> m = base;
        bool ok = a >= 0 && a < 4 && b >= 0 && b < 4;
        if (ok) std::swap(m[a], m[b]);
        model_check("exchange", a, b, _vxdbListExchange(l.get(), a, b),
                    ok ? VXDBRET_OK : VXDBRET_INDEXRANGE, l.get(), m);
      }
      {
        List l = make(4);
        std::vector<int> m = base;
        bool ok = a >= 0 && a < 4 && b >= 0 && b <= 4;
        if (ok) {
          int v = m[a];
          m.erase(m.begin() + a);
          // After the erase the model holds three elements, so begin() + 4 would lie past its end.
          // Targets 3 and 4 therefore both put the item last.
          if (b == 4) m.push_back(v);
          else m.insert(m.begin() + b, v);
        }
        model_check("move", a, b, _vxdbListMove(l.get(), a, b),
                    ok ? VXDBRET_OK : VXDBRET_INDEXRANGE, l.get(), m);
      }
    }
  }
}

TEST(VxdbList, InsertAtCapacityGrows) {
  List l = make(32);
  ASSERT_EQ(_vxdbListSize(l.get()), 32);
  // The list is full, so the insert has to grow first and then shift all 32 pointers in the new
  // block.
  ASSERT_EQ(_vxdbListInsert(l.get(), 0, &items[40]), VXDBRET_OK);
  EXPECT_EQ(_vxdbListSize(l.get()), 64);
  std::vector<int> want{40};
  for (int i = 0; i < 32; i++) want.push_back(i);
  EXPECT_EQ(contents(l.get()), want);
}

TEST(VxdbList, DeleteExTakesTheFirstOfEqualPointers) {
  List l = make(3);
  ASSERT_EQ(_vxdbListAdd(l.get(), &items[1]), VXDBRET_OK);
  // The list is [0 1 2 1] here; taking out the first match leaves [0 2 1], the last match would
  // leave [0 1 2].
  EXPECT_EQ(_vxdbListDeleteEx(l.get(), &items[1]), VXDBRET_OK);
  EXPECT_EQ(contents(l.get()), (std::vector<int>{0, 2, 1}));
}

TEST(VxdbList, DupIsShallowAndIndependent) {
  List l = make(3);
  List d(_vxdbListDup(l.get()));
  ASSERT_TRUE(d);
  EXPECT_EQ(_vxdbListSize(d.get()), 32);
  EXPECT_EQ(contents(d.get()), (std::vector<int>{0, 1, 2}));
  // Separate slot arrays are what lets the delete below leave the source alone.
  EXPECT_NE(d->list, l->list);
  ASSERT_EQ(_vxdbListDelete(d.get(), 0), VXDBRET_OK);
  EXPECT_EQ(contents(l.get()), (std::vector<int>{0, 1, 2}));
  List e(_vxdbListAlloc());
  List de(_vxdbListDup(e.get()));
  ASSERT_TRUE(de);
  // Copying a list that never grew allocates no slots.
  EXPECT_EQ(de->list, nullptr);
}

// Each argument points to a slot, hence the double dereference. The two comparisons give -1, 0 or
// 1 without the overflow a subtraction could have: for x = 3 and y = 5 the result is 1, so 5 goes
// first.
int by_value_desc(const void *a, const void *b) {
  int x = **static_cast<int *const *>(a), y = **static_cast<int *const *>(b);
  return (y > x) - (y < x);
}

TEST(VxdbList, SortHandsSlotPointers) {
  int v[] = {5, 1, 4, 2, 3};
  List l(_vxdbListAlloc());
  // The loop variable is a reference, so &x is the element's own address in v, which stays valid
  // after the loop.
  for (int &x : v) ASSERT_EQ(_vxdbListAdd(l.get(), &x), VXDBRET_OK);
  _vxdbListSort(l.get(), by_value_desc);
  std::vector<int> got;
  for (int i = 0; i < 5; i++) got.push_back(*static_cast<int *>(_vxdbListItem(l.get(), i)));
  EXPECT_EQ(got, (std::vector<int>{5, 4, 3, 2, 1}));
}

// The same calls compiled as C against the public header.
TEST(VxdbFromC, ListsAndNumbers) { EXPECT_EQ(vxdbval_c_checks(), 0); }

}  // namespace
