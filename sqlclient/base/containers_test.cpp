// Tests of the containers.
#include "sqlclient/internal/containers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vxsql;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// Drives the client's containers through their public calls and checks order, capacity, error
// codes and ownership. Item is an intrusive list element: its constructor points link.owner back
// at the object, which is how a list of links can hand back items. Misuse is reported on standard
// output, so tests capture that output around a failing call and look for the reporter's name.
// Most objects and links are locals, so a container must not delete them unless the test took them
// from new.
struct Item {
  int value;
  dlink_t link;
  explicit Item(int v) : value(v) { link.owner = this; }
};

TEST(Dlist, InsertAppendRemoveIterate) {
  dlist_t list;
  Item a(1), b(2), c(3);
  // The calls run b, a, c, but a goes in at the front, so the walk must see 1, 2, 3.
  list.dls_append(&b.link);
  list.dls_insert(&a.link);
  list.dls_append(&c.link);
  std::vector<int> seen;
  dlist_iter_t it(&list);
  while (void *p = it.dli_get_next()) {
    seen.push_back(static_cast<Item *>(p)->value);
    if (static_cast<Item *>(p)->value == 2) it.dli_remove();  // the walk goes on
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
  // Going backwards gives 3 and then 1, so removing item 2 in mid-walk repaired the links in both
  // directions.
  dlist_backiter_t back(&list);
  EXPECT_EQ(static_cast<Item *>(back.dli_get_next())->value, 3);
  EXPECT_EQ(static_cast<Item *>(back.dli_get_next())->value, 1);
  EXPECT_EQ(back.dli_get_next(), nullptr);
  EXPECT_EQ(list.dls_remove_last(), &c);
  EXPECT_EQ(list.dls_remove_first(), &a);
  EXPECT_EQ(list.dls_remove_first(), nullptr);
  dlink_t orphan;
  CaptureStdout();
  list.dls_append(&orphan);  // no owner: refused
  EXPECT_NE(GetCapturedStdout().find("dls_append"), std::string::npos);
  EXPECT_TRUE(list.empty());
}

TEST(Slist, RingOrderAndPositions) {
  slist list;
  slink la, lb, lc;
  int a = 1, b = 2, c = 3;
  // Link and item are separate here and the links are locals; that is why the list is emptied with
  // reset below, not with clear, which deletes links.
  list.append(&la, &a);
  list.append(&lb, &b);
  list.append(&lc, &c);
  slist_iterator it(list);
  EXPECT_EQ(it(), &c);  // the last first, then from the first on
  EXPECT_EQ(it(), &a);
  EXPECT_EQ(it(), &b);
  EXPECT_EQ(it(), nullptr);
  EXPECT_EQ(it(), nullptr);
  EXPECT_EQ(list.get_nth(0), &a);
  EXPECT_EQ(list.get_nth(2), &c);
  EXPECT_EQ(list.get_nth(1), &b);  // below the cached position: from the first
  EXPECT_EQ(list.get_nth(3), nullptr);
  EXPECT_EQ(list.get_nth(-1), nullptr);
  int x = 9;
  slink lx;
  list.insert(&x, &lx, &x);  // nothing carries x
  EXPECT_EQ(list.count(), 3);
  list.insert(&c, &lx, &x);  // behind the last: the new last
  EXPECT_EQ(list.get_nth(3), &x);
  list.remove(&a);
  // Four items were listed, so removing a leaves 3 and moves b to position 0.
  EXPECT_EQ(list.count(), 3);
  EXPECT_EQ(list.get_nth(0), &b);
  list.reset();
  EXPECT_EQ(list.count(), 0);
  slist empty;
  slist_iterator none(empty);
  EXPECT_EQ(none(), nullptr);
}

TEST(Slist, TruncateFreesTheTail) {
  int a = 1, b = 2, c = 3;
  slist list;
  // The list takes over links made with new; truncate and clear delete them but leave the items
  // alone.
  list.append(new slink, &a);
  list.append(new slink, &b);
  list.append(new slink, &c);
  list.truncate(&b);  // frees b and c (ASan sees a leak or a double free otherwise)
  EXPECT_EQ(list.count(), 1);
  EXPECT_EQ(list.get_nth(0), &a);
  list.truncate(&a);
  EXPECT_EQ(list.count(), 0);
  slist other;
  other.append(new slink, &a);
  other.append(new slink, &b);
  other.clear();
  EXPECT_EQ(other.count(), 0);
}

TEST(Containers, ScopedBufferAndStack) {
  unsigned char *p = nullptr;
  {
    zm_malloc_t buf(&p, 16);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[15], 0);
  }
  // A made-up non-null value shows that length 0 leaves the caller's pointer untouched; it is
  // never dereferenced.
  char *q = reinterpret_cast<char *>(0x1);
  zm_malloc_t none(&q, 0);
  EXPECT_EQ(q, reinterpret_cast<char *>(0x1));
  // Starting from 1 proves that the constructor itself writes the 0.
  int err = 1;
  gstack_t st(2, err);
  EXPECT_EQ(err, 0);
  int a, b, c;
  EXPECT_EQ(st.gs_push(&a), 0);
  EXPECT_EQ(st.gs_push(&b), 0);
  EXPECT_EQ(st.gs_push(&c), -20051);
  void *out = nullptr;
  EXPECT_EQ(st.gs_pop(&out), 0);
  EXPECT_EQ(out, &b);
  // The top is an index: with b popped, a alone remains at 0.
  EXPECT_EQ(st.gs_stack_top(), 0);
  EXPECT_EQ(st.gs_pop(&out), 0);
  EXPECT_EQ(st.gs_pop(&out), -20081);
}

struct Obj {
  int key;
  int released = 0;
};
// An Obj and a bare key both read as an int here because key is Obj's first member, and it has to
// stay first.
uint16_t obj_hash(void *p) { return static_cast<uint16_t>(*static_cast<int *>(p) % 4); }
int obj_match(void *o, void *k) { return static_cast<Obj *>(o)->key == *static_cast<int *>(k) ? 1 : 0; }
// Counts instead of freeing, since the objects are locals; the counts tell eviction from plain
// removal.
int obj_release(void *o) {
  static_cast<Obj *>(o)->released++;
  return 0;
}

TEST(Containers, CacheEvictsLeastRecentlyUsed) {
  gcache_t cache(2, 4, obj_release, obj_hash, obj_match);
  Obj a{1}, b{2}, c{3};
  ASSERT_EQ(cache.gc_insert(&a), 0);
  ASSERT_EQ(cache.gc_insert(&b), 0);
  int k = 1;
  EXPECT_EQ(cache.gc_search(&k), &a);  // a is now the most recent
  ASSERT_EQ(cache.gc_insert(&c), 0);   // b goes
  EXPECT_EQ(b.released, 1);
  EXPECT_EQ(a.released, 0);
  k = 2;
  EXPECT_EQ(cache.gc_search(&k), nullptr);
  k = 3;
  // gc_remove hands the object back without releasing it, so a is the one entry left for
  // gc_free_all.
  EXPECT_EQ(cache.gc_remove(&k), &c);
  EXPECT_EQ(c.released, 0);
  EXPECT_EQ(cache.gc_search(&k), nullptr);
  EXPECT_EQ(cache.gc_free_all(), 0);
  EXPECT_EQ(a.released, 1);
}

TEST(Containers, HashTableOverAnArea) {
  // Caller-owned storage: 8 bytes of head plus four list heads, zeroed before the first table is
  // built on it.
  alignas(8) unsigned char area[8 + 4 * sizeof(dlist_t)] = {};
  hash_tab_t table(area, 4, [](void *p) { return static_cast<Item *>(p)->value % 4; },
                   [](void *o, void *k) { return static_cast<Item *>(o) == k ? 1 : 0; });
  // 5 % 4 and 9 % 4 are both 1, so the items share a bucket and the address comparison has to tell
  // them apart.
  Item a(5), b(9);
  table.ht_insert(&a.link);
  table.ht_insert(&b.link);
  EXPECT_EQ(table.ht_search(&b), &b);
  CaptureStdout();
  hash_tab_t again(area, 3, nullptr, nullptr);  // marked with another count
  EXPECT_NE(GetCapturedStdout().find("hash:ctor"), std::string::npos);
  EXPECT_FALSE(again.ok());
}

TEST(Containers, SortedFieldList) {
  fld_list_t list(8, ALLOC_HEAP);
  ASSERT_TRUE(list.valid());
  const char *const names[] = {"first five", "unset", "two", "second five"};
  // Numbers sort upwards with -1 last, and equal ones keep the order of adding: 5, -1, 2, 5
  // becomes 2, 5, 5, -1.
  const int fields[] = {5, -1, 2, 5};
  for (int i = 0; i < 4; ++i) ASSERT_EQ(list.fl_add_fld(fields[i], 0, 1, 0, names[i], 0, 0, 0, 0), 0);
  std::vector<std::string> order;
  vecl_iter_t it(list);
  while (const void *p = it.vli_get_next()) order.push_back(static_cast<const fld_desc_t *>(p)->name);
  EXPECT_EQ(order, (std::vector<std::string>{"two", "first five", "second five", "unset"}));
  CaptureStdout();
  EXPECT_EQ(list[4], nullptr);
  // Room for one entry and no growth, so the second add is refused.
  fld_list_t small(1, ALLOC_NONE);
  EXPECT_EQ(small.fl_add_fld(1, 0, 1, 0, "a", 0, 0, 0, 0), 0);
  EXPECT_EQ(small.fl_add_fld(2, 0, 1, 0, "b", 0, 0, 0, 0), -20000);
  const std::string log = GetCapturedStdout();
  EXPECT_NE(log.find("vl:operator[]"), std::string::npos);
  EXPECT_NE(log.find("can't add any more items 1 >= 1"), std::string::npos);
  fld_list_t copy = list;
  EXPECT_EQ(copy.count(), 4);
}

TEST(Containers, BitVector) {
  zm_bitvector_t v(20, 0);
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(v.bv_setbit(3), 0);
  EXPECT_EQ(v.bv_setbit(17), 0);
  // Valid bits are 0 to 19, so 20 and -1 both fall outside.
  EXPECT_EQ(v.bv_setbit(20), -20600);
  EXPECT_EQ(v.bv_setbit(-1), -20600);
  EXPECT_EQ(v.bv_get_nextset(), 3);
  EXPECT_EQ(v.bv_get_nextset(), 17);
  EXPECT_EQ(v.bv_get_nextset(), -1);
  v.bv_reset_curpos();
  EXPECT_EQ(v.bv_get_nextset(), 3);
  zm_bitvector_t w(v, 0);
  EXPECT_EQ(w.bv_get_nth(17), 1);
  // Bit 17 goes in the copy, so the AND removes it from v too and leaves just bit 3, the fourth
  // digit printed.
  EXPECT_EQ(w.bv_clearbit(17), 0);
  EXPECT_EQ(v.bv_and(w), 0);
  EXPECT_EQ(v.bv_get_nth(17), 0);
  zm_bitvector_t other(21, 0);
  EXPECT_EQ(v.bv_or(other), -20601);
  CaptureStdout();
  v.bv_print("bits");
  EXPECT_EQ(GetCapturedStdout(), "bits 00010000000000000000\n");
}

TEST(Containers, UuidPrinting) {
  // In decimal 0x12345678 is 305419896 and 0xABCD is 43981. The hex form leaves out the 7 and
  // shows bytes 2, 3, 4, 5 as one value with the last on top: 05040302.
  zm_uuid_t u{0x12345678, 0xABCD, 7, {1, 2, 3, 4, 5, 6, 7, 8}};
  CaptureStdout();
  u.uuid_print_dec("id: ");
  u.uuid_print_hex(nullptr);
  const std::string out = GetCapturedStdout();
  EXPECT_EQ(out, "id: 305419896 43981 <7> [1] 2 3 4 5 6 7 8\n[12345678.abcd,1:05040302]\n");
}

}  // namespace

namespace {

TEST(Containers, DerivedLists) {
  // Declared before the list that draws on it, so it is destroyed after that list.
  hm_hdl_t heap(1, ALLOC_DEFAULT);
  fld_list_t from_handle(4, &heap, ALLOC_DEFAULT);  // sorted, storage from the handle
  ASSERT_TRUE(from_handle.valid());
  from_handle.fl_add_fld(7, 70, 4, 1, "seven", 0, 0, 0, 0);
  from_handle.fl_add_fld(3, 30, 3, 0, "three", 0, 0, 0, 0);
  fldl_iter_t fi(from_handle);
  uint32_t value = 0;
  int16_t type = 0;
  uint8_t flag = 0;
  const char *name = nullptr;
  EXPECT_EQ(fi.fli_get_next(&value, &type, &flag, &name), 3);
  EXPECT_EQ(value, 30u);
  EXPECT_STREQ(name, "three");
  EXPECT_EQ(fi.fli_get_next(&value, &type, &flag, &name), 7);
  EXPECT_EQ(fi.fli_get_next(&value, &type, &flag, &name), -1);

  fldl_val_t values(3, ALLOC_HEAP);
  values.fv_add(fld_val_t{2, 0, nullptr, 20, 4, 0});
  values.fv_add(fld_val_t{1, 0, nullptr, 10, 4, 0});
  flvl_iter_t vi(values);
  EXPECT_EQ(vi.fvi_get_nextfv()->number, 10);
  EXPECT_EQ(vi.fvi_get_nextfv()->number, 20);
  // Two steps forward ended on 20, so one step back gives 10.
  EXPECT_EQ(vi.fvi_get_prevfv()->number, 10);
  EXPECT_EQ(values.fv_any_null(), 0);
  fldl_val_t copy(values);
  EXPECT_EQ(copy.count(), 2);
  fldl_val_t target(ALLOC_NONE);
  target = values;  // copies nothing
  EXPECT_EQ(target.count(), 0);

  proccol_desclist_t cols(3, ALLOC_HEAP);
  cols.pc_add_pcol(9, 1, 0, 4, 0, "c9", 0, 0);
  cols.pc_add_pcol(-5, 1, 0, 4, 0, "cm5", 0, 0);  // the difference of the numbers
  // Signed order puts -5 before 9, whereas fld_list_t above sorts -1 last.
  EXPECT_EQ(static_cast<proccol_desc_t *>(cols[0])->field, -5);

  keydesc_t key(4, 'U', 0, ALLOC_NONE);
  EXPECT_EQ(key.kind(), 'U');
  EXPECT_EQ(key.duplicates(), 0);
  key.kd_add_field(4, 0, 0, 4, 7, 0, 0);
  // The 7 passed in keeps its low two bits: 7 & 3 = 3.
  EXPECT_EQ(static_cast<keypart_t *>(key[0])->flag, 3);  // two bits
  keydesc_t plain(ALLOC_HEAP);
  EXPECT_EQ(plain.kind(), 'B');
  EXPECT_EQ(plain.duplicates(), 1);

  CaptureStdout();
  // Storage kind and handle must agree: the first two kinds lack the handle they need, and
  // ALLOC_HEAP is given one it does not take.
  fld_list_t bad(2, ALLOC_DEFAULT);
  keydesc_t badkey(2, 1, ALLOC_HANDLE);
  fldl_val_t badval(2, &heap, ALLOC_HEAP);
  const std::string log = GetCapturedStdout();
  EXPECT_FALSE(bad.valid());
  EXPECT_FALSE(badkey.valid());
  EXPECT_FALSE(badval.valid());
  EXPECT_NE(log.find("fld_list_t_C"), std::string::npos);
  EXPECT_NE(log.find("keydesc_t:ctor"), std::string::npos);
  EXPECT_NE(log.find("fldl_val_t_C"), std::string::npos);
}

}  // namespace
