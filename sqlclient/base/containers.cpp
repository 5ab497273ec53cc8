// The library's small containers. Failures are reported as panic lines
// through log_panic_err and the stated codes.
#include "sqlclient/internal/containers.h"

#include <string.h>

#include <new>
#include <string>

#include "sqlclient/internal/msg_log.h"
#include "sqlclient/internal/os_layer.h"
#include "vxsql/sqlbase.h"

namespace vxsql {
namespace {

// Implements linked lists, a hash table, an object cache, record arrays, a pointer stack and a bit
// vector. Doubly linked links sit inside the objects they chain and carry an owner pointer, so
// listing an object allocates nothing. The cache threads each entry through a usage list and,
// while it holds an object, through a hash chain as well. The record arrays share one base that
// manages storage and ordered insertion; derived lists supply the flags and the comparison.
// Capacities are fixed when storage is taken, so a full container refuses new items.
constexpr int kManager = 24;
// Only logs; the caller still has to return its own result.
void report(const char *name, const char *detail, int code = -20000) { log_panic_err(kManager, name, detail, code); }

// The old neighbour is reached through at->next, so that pointer must be overwritten last. It must
// not be null either: an empty list has to point at its own sentinel.
void link_after(dlink_t *at, dlink_t *link) {
  link->prev = at;
  link->next = at->next;
  at->next->prev = link;
  at->next = link;
}

}  // namespace

// The owner is what removal and iteration hand back, so a link without one is refused. The link
// must not be on a list already, since its old neighbours are not updated here.
void dlist_t::dls_insert(dlink_t *link) {
  if (!link || !link->owner) {
    report("dls_insert", "1");
    return;
  }
  link_after(sentinel(), link);
}

void dlist_t::dls_append(dlink_t *link) {
  if (!link || !link->owner) {
    report("dls_append", "1");
    return;
  }
  // The list's prev is its last link, so linking behind it adds at the tail.
  link_after(prev, link);
}

// Both removals return the owner and not the link; null means the list was empty.
void *dlist_t::dls_remove_first() { return empty() ? nullptr : next->dln_remove(); }
void *dlist_t::dls_remove_last() { return empty() ? nullptr : prev->dln_remove(); }

// Being noexcept, a null result makes the new expression yield null and skip the constructor.
void *dlist_t::operator new(size_t size, hm_hdl_t *heap) noexcept {
  return heap ? heap->hmh_alloc(size, 1) : nullptr;
}

// Tolerates a link that is on no list. The cleared pointers mark it as detached, which
// gcache_t::unhook relies on.
void *dlink_t::dln_remove() {
  if (next) next->prev = prev;
  if (prev) prev->next = next;
  next = prev = nullptr;
  return owner;
}

// Null marks the end with the cursor on the sentinel, so a further call starts over at the first
// link.
void *dlist_iter_t::dli_get_next() {
  cur_ = cur_->next;
  return cur_ == list_->sentinel() ? nullptr : cur_->owner;
}

void dlist_iter_t::dli_remove() {
  if (cur_ == list_->sentinel()) return;
  // The predecessor is saved because removal clears the link's pointers. With A, B, C and the
  // cursor on B, the cursor falls back to A and the next step yields C.
  dlink_t *back = cur_->prev;
  cur_->dln_remove();
  cur_ = back;
}

void *dlist_backiter_t::dli_get_next() {
  cur_ = cur_->prev;
  return cur_ == list_->sentinel() ? nullptr : cur_->owner;
}

// The list is a ring known only by its last link, whose next is the first, so both ends are one
// step away. A single link points at itself.
void slist::append(slink *link, void *data) {
  link->data = data;
  if (!last_) {
    link->next = link;
  } else {
    link->next = last_->next;
    last_->next = link;
  }
  last_ = link;
  ++count_;
  // Every change to the list sets the position to -1 so that get_nth does not start from a stale
  // link.
  cached_pos_ = -1;
}

// Adds behind the first link whose data equals after. If the list is empty or has no such link,
// nothing is changed or reported.
void slist::insert(void *after, slink *link, void *data) {
  if (!last_) return;
  slink *p = last_->next;
  for (int i = 0; i < count_; ++i, p = p->next) {
    if (p->data == after) {
      link->data = data;
      link->next = p->next;
      p->next = link;
      // Without this step a link added behind the last one would be taken for the first, because
      // it would follow last_.
      if (p == last_) last_ = link;
      ++count_;
      cached_pos_ = -1;
      return;
    }
  }
}

void slist::remove(void *data) {
  if (!last_) return;
  // Starting with the last link as predecessor lets the first link be removed like the others. The
  // removed link is detached but not freed.
  slink *prev = last_;
  slink *p = last_->next;
  for (int i = 0; i < count_; ++i, prev = p, p = p->next) {
    if (p->data != data) continue;
    if (count_ == 1) {
      last_ = nullptr;
    } else {
      prev->next = p->next;
      if (p == last_) last_ = prev;
    }
    p->next = nullptr;
    --count_;
    cached_pos_ = -1;
    return;
  }
}

// Drops the first link with this data and all that follow, using delete, so the links must come
// from new. For A, B, C, D cut at C, i is 2, two links are freed, and B becomes the last link,
// pointing back to A.
void slist::truncate(void *data) {
  if (!last_) return;
  slink *first = last_->next;
  slink *prev = last_;
  slink *p = first;
  int i = 0;
  for (; i < count_ && p->data != data; ++i, prev = p, p = p->next) {
  }
  if (i == count_) return;
  if (p == first) {
    clear();
    return;
  }
  // Free p and everything after it up to the end of the ring.
  const int n = count_ - i;
  for (int k = 0; k < n; ++k) {
    slink *next = p->next;
    delete p;
    p = next;
  }
  prev->next = first;
  last_ = prev;
  count_ = i;
  cached_pos_ = -1;
}

void slist::clear() {
  for (int i = 0; last_ && i < count_; ++i) {
    // The first link is taken out of the ring before it is freed. The final round frees last_
    // itself, so reset has to follow.
    slink *first = last_->next;
    last_->next = first->next;
    delete first;
  }
  reset();
}

// The same walk for links taken from a heap handle. Without a handle the links are only forgotten;
// the data they point to is not freed in either case.
void slist::hm_clear(hm_hdl_t *heap) {
  for (int i = 0; last_ && i < count_; ++i) {
    slink *first = last_->next;
    last_->next = first->next;
    if (heap) heap->hmh_itm_free(first);
  }
  reset();
}

void slist::reset() {
  last_ = nullptr;
  count_ = 0;
  cached_pos_ = -1;
  cached_ = nullptr;
}

// Remembers the last position, so reading in ascending order costs one step per item. After
// position 5, asking for 6 moves one link, while asking for 2 walks from the first link again.
void *slist::get_nth(int n) {
  if (!last_ || n < 0 || n >= count_) return nullptr;
  int pos = 0;
  slink *p = last_->next;
  if (cached_pos_ >= 0 && n >= cached_pos_) {
    pos = cached_pos_;
    p = cached_;
  }
  for (; pos < n; ++pos) p = p->next;
  cached_pos_ = n;
  cached_ = p;
  return p->data;
}

// Begins at last_ and ends on coming back to it, so that link's data is delivered first. Once
// finished, the iterator keeps returning null.
void *slist_iterator::operator()() {
  if (!last_ || done_) return nullptr;
  if (!cur_) {
    cur_ = last_;
    return cur_->data;
  }
  cur_ = cur_->next;
  if (cur_ == last_) {
    done_ = true;
    return nullptr;
  }
  return cur_->data;
}

// For a size of zero or less, out is not written, so the caller's pointer needs a value
// beforehand. Otherwise it receives a zeroed block that this object also keeps in block_.
zm_malloc_t::zm_malloc_t(unsigned char **out, const int &size) {
  if (size <= 0) return;
  block_ = new unsigned char[static_cast<size_t>(size)];
  if (block_) {
    memset(block_, 0, static_cast<size_t>(size));
    *out = block_;
  }
}

zm_malloc_t::zm_malloc_t(char **out, const int &size) {
  if (size <= 0) return;
  block_ = new unsigned char[static_cast<size_t>(size)];
  if (block_) {
    memset(block_, 0, static_cast<size_t>(size));
    *out = reinterpret_cast<char *>(block_);
  }
}

gstack_t::gstack_t(int capacity, int &error) {
  error = 0;
  if (capacity < 0) capacity = 0;
  // A capacity of 0 still gets one slot allocated, but capacity_ stays 0 and each push is refused.
  items_ = new void *[static_cast<size_t>(capacity ? capacity : 1)];
  if (!items_) {
    error = -20001;
    return;
  }
  capacity_ = capacity;
}

// top_ is the index of the top item and is below zero when the stack is empty. With capacity 2,
// pushes fill indexes 0 and 1, and the third finds 1 + 1 >= 2 and returns -20051.
int gstack_t::gs_push(void *p) {
  if (top_ + 1 >= capacity_) return -20051;
  items_[++top_] = p;
  return 0;
}

int gstack_t::gs_pop(void **out) {
  if (top_ < 0) return -20081;
  *out = items_[top_--];
  return 0;
}

// The buckets live in the caller's area, and a mark at its start tells whether they are set up
// already. A second table over the same area therefore joins the existing chains, provided the
// bucket count agrees. The area must not carry the mark by chance before its first use.
hash_tab_t::hash_tab_t(void *area, int count, ht_hash_fn hash, ht_match_fn match)
    : count_(count), area_(area), hash_(hash), match_(match) {
  uint16_t mark;
  int32_t have;
  memcpy(&mark, area, 2);
  memcpy(&have, static_cast<char *>(area) + 4, 4);
  if (mark == kMark) {
    if (have != count) {
      report("hash:ctor", "1");
      ok_ = false;
    }
    return;
  }
  memcpy(static_cast<char *>(area) + 4, &count, 4);
  for (int i = 0; i < count; ++i) ::new (bucket(i)) dlist_t();
  // The mark goes in last, when the count and the buckets it vouches for are in place.
  memcpy(area, &kMark, 2);
}

// Hashes the owner, whereas searches hash the key, so the hash function must give both the same
// bucket. An owner with a bucket out of range is dropped without a report.
void hash_tab_t::ht_insert(dlink_t *link) {
  const int b = hash_(link->owner);
  if (b < 0 || b >= count_) return;
  bucket(b)->dls_insert(link);
}

void *hash_tab_t::ht_search(void *key) {
  dlist_t *list = ht_list(key);
  if (!list) return nullptr;
  for (dlink_t *l = list->next; l != list->sentinel(); l = l->next)
    if (match_(l->owner, key) == 1) return l->owner;
  return nullptr;
}

dlist_t *hash_tab_t::ht_list(void *key) {
  const int b = hash_(key);
  return b >= 0 && b < count_ ? bucket(b) : nullptr;
}

namespace {
// The cache's table hashes entries by their stored bucket index and keys
// by the cache's hash; the key carries the cache through this holder.
thread_local gc_hash_fn t_key_hash = nullptr;
// Tells gc_table_hash whether its argument is a key or an entry. It is kept per thread so that a
// lookup does not affect inserts running in other threads.
thread_local bool t_hashing_key = false;

int gc_table_hash(void *owner_or_key) {
  if (t_hashing_key) return t_key_hash(owner_or_key);
  return static_cast<gc_link_t *>(owner_or_key)->bucket;
}

// An entry without an object never matches.
int gc_table_match(void *owner, void *key) {
  gc_link_t *e = static_cast<gc_link_t *>(owner);
  return e->object && e->match ? e->match(e->object, key) : 0;
}
}  // namespace

// Builds the entries, hooks them all into the usage list as free, and creates the table last. If a
// check on the storage fails, no table is created, and find and gc_insert test for that.
gcache_t::gcache_t(int capacity, int buckets, gc_release_fn release, gc_hash_fn hash, gc_match_fn match)
    : capacity_(static_cast<uint16_t>(capacity > 0 ? capacity : 0)),
      buckets_(static_cast<uint16_t>(buckets > 0 ? buckets : 1)),
      release_(release),
      hash_(hash),
      match_(match) {
  entries_ = new gc_link_t[capacity_ ? capacity_ : 1];
  area_ = lib_alloc(hash_tab_t::area_size(buckets_));
  if (!entries_ || !area_) {
    capacity_ = 0;
    return;
  }
  for (int i = 0; i < capacity_; ++i) {
    // Both links name the same entry, so either list leads back to it.
    entries_[i].usage.owner = &entries_[i];
    entries_[i].chain.owner = &entries_[i];
    usage_.dls_append(&entries_[i].usage);
  }
  table_ = new hash_tab_t(area_, buckets_, gc_table_hash, gc_table_match);
}

// Objects still held are not passed to release_; gc_free_all does that and has to run first where
// it matters.
gcache_t::~gcache_t() {
  delete[] entries_;
  delete table_;
  lib_free(area_);
}

// A null chain pointer means the entry is in no bucket, as when it was never filled or its hash
// was out of range.
void gcache_t::unhook(gc_link_t *e) {
  if (e->chain.next) e->chain.dln_remove();
}

gc_link_t *gcache_t::find(void *key) {
  if (!table_) return nullptr;
  t_key_hash = hash_;
  // The flag is needed only while ht_list hashes the key. It must be off again before gc_insert
  // adds an entry, or the entry would be hashed as a key.
  t_hashing_key = true;
  dlist_t *list = table_->ht_list(key);
  t_hashing_key = false;
  if (!list) return nullptr;
  for (dlink_t *l = list->next; l != list->sentinel(); l = l->next) {
    gc_link_t *e = static_cast<gc_link_t *>(l->owner);
    if (!e->object) return e;  // reported by the callers
    if (e->match && e->match(e->object, key) == 1) return e;
  }
  return nullptr;
}

// Reuses the entry at the tail of the usage list, which is a free one or the least recently used.
// An object already cached under the same key is not looked for; the newer one goes to the front
// of its chain and is found first.
int gcache_t::gc_insert(void *object) {
  if (usage_.empty() || !table_) {
    report("gc_insert", "Invalid null pointer");
    return -20000;
  }
  gc_link_t *e = static_cast<gc_link_t *>(usage_.prev->owner);
  e->usage.dln_remove();
  if (e->object) {
    // The entry leaves its chain before the release, so a lookup cannot reach an object that is
    // being released.
    unhook(e);
    const int rc = release_(e->object);
    if (rc != 0) {
      // The entry stays out of the usage list and is not reused.
      report("gc_insert", "1", rc);
      return rc;
    }
  }
  e->object = object;
  // The bucket must be stored before ht_insert, which reads it through gc_table_hash. hash_ gets
  // an object here and a key in find, so it has to handle both alike.
  e->bucket = hash_(object);
  e->match = match_;
  table_->ht_insert(&e->chain);
  usage_.dls_insert(&e->usage);
  return 0;
}

void *gcache_t::gc_search(void *key) {
  gc_link_t *e = find(key);
  if (!e) return nullptr;
  if (!e->object) {
    report("gc_search", "1");
    return nullptr;
  }
  // A hit moves the entry to the front. With capacity 2, inserting A and B, searching A and then
  // inserting C evicts B.
  e->usage.dln_remove();
  usage_.dls_insert(&e->usage);
  return e->object;
}

// Hands the object back without calling release_, so the caller takes charge of it. The emptied
// entry goes to the tail and is the next to be reused.
void *gcache_t::gc_remove(void *key) {
  gc_link_t *e = find(key);
  if (!e) return nullptr;
  if (!e->object) {
    report("gc_remove", "1");
    return nullptr;
  }
  void *object = e->object;
  unhook(e);
  e->object = nullptr;
  // The bucket count fits in 16 bits, so 0xFFFF is beyond the last possible index.
  e->bucket = 0xFFFF;
  e->match = nullptr;
  e->usage.dln_remove();
  usage_.dls_append(&e->usage);
  return object;
}

// Entries keep their places in the usage list, which keeps the walk valid. A failed release stops
// it: that entry is already emptied, later ones still hold their objects, and another call carries
// on with them.
int gcache_t::gc_free_all() {
  for (dlink_t *l = usage_.next; l != usage_.sentinel(); l = l->next) {
    gc_link_t *e = static_cast<gc_link_t *>(l->owner);
    if (!e->object) continue;
    unhook(e);
    const int rc = release_(e->object);
    e->object = nullptr;
    e->bucket = 0xFFFF;
    e->match = nullptr;
    if (rc != 0) {
      report("gcache_t::gc_free_all", "1", rc);
      return rc;
    }
  }
  return 0;
}

// A capacity outside 1 to 65535 becomes 0, so 70000 gives a list that refuses its first item. A
// heap handle always sets kFromHandle, whatever flags were passed.
vec_list_t::vec_list_t(int item_size, int capacity, uint16_t flags, hm_hdl_t *heap)
    : flags_(flags),
      capacity_(static_cast<uint16_t>(capacity > 0 && capacity <= 0xFFFF ? capacity : 0)),
      item_size_(item_size > 0 ? item_size : 0),
      heap_(heap) {
  if (heap_) flags_ |= kFromHandle;
  take_storage();
}

void vec_list_t::take_storage() {
  const size_t n = static_cast<size_t>(capacity_) * static_cast<size_t>(item_size_);
  if (n == 0) return;
  // release_storage repeats this test, so a block returns to the place it came from. The handle
  // flag without a handle falls back to lib_alloc.
  items_ = static_cast<unsigned char *>((flags_ & kFromHandle) && heap_ ? heap_->hmh_alloc(n, 1) : lib_alloc(n));
  // With capacity 0, vl_add_item refuses items instead of writing through a null pointer.
  if (!items_) capacity_ = 0;
}

void vec_list_t::release_storage() {
  if (!items_) return;
  if ((flags_ & kFromHandle) && heap_)
    heap_->hmh_itm_free(items_);
  else
    lib_free(items_);
  items_ = nullptr;
}

// Records are copied as bytes, so pointers inside them, such as a field's name, are shared by both
// lists. The count stays 0 if no storage was obtained.
vec_list_t::vec_list_t(const vec_list_t &other)
    : flags_(other.flags_), capacity_(other.capacity_), count_(0), item_size_(other.item_size_), heap_(other.heap_) {
  take_storage();
  if (items_) {
    count_ = other.count_;
    memcpy(items_, other.items_, static_cast<size_t>(count_) * static_cast<size_t>(item_size_));
  }
}

vec_list_t &vec_list_t::operator=(const vec_list_t &other) {
  if (this == &other) return *this;
  // The old block goes first, while capacity and size still describe it. flags_ and heap_ are not
  // taken over, so the new block comes from this list's own source.
  release_storage();
  capacity_ = other.capacity_;
  item_size_ = other.item_size_;
  count_ = 0;
  take_storage();
  if (items_) {
    count_ = other.count_;
    memcpy(items_, other.items_, static_cast<size_t>(count_) * static_cast<size_t>(item_size_));
  }
  return *this;
}

vec_list_t::~vec_list_t() { release_storage(); }

// Sorted lists must override this. The -1 returned here would make vl_add_item append in arrival
// order.
int vec_list_t::vl_compare(const void *, const void *) const {
  report("vl_compare", "not redefined in derived class");
  return -1;
}

int vec_list_t::vl_add_item(const void *item) {
  if (count_ >= capacity_) {
    char text[96];
    snprintf(text, sizeof text, "can't add any more items %d >= %d\n", count_, capacity_);
    report("vl_add_item", text);
    return -20000;
  }
  const size_t sz = static_cast<size_t>(item_size_);
  unsigned char *at = items_ + count_ * sz;
  // Comparing with the last item first makes adding in ascending order cheap. Otherwise the scan
  // passes equal items, so duplicates keep their arrival order: adding 3 to 1, 3, 3, 5 puts it at
  // index 3.
  if ((flags_ & kSorted) && count_ > 0 && vl_compare(items_ + (count_ - 1) * sz, item) > 0) {
    int i = 0;
    while (i < count_ && vl_compare(items_ + i * sz, item) <= 0) ++i;
    // The last item was found greater than the new one, so the scan can only run off the end if
    // vl_compare contradicts itself.
    if (i >= count_) {
      report("vl_add_item", "list garbled");
      return -20000;
    }
    at = items_ + i * sz;
    // Source and target overlap, hence memmove; the capacity check above guarantees the extra
    // slot.
    memmove(at + sz, at, (count_ - i) * sz);
  }
  memcpy(at, item, sz);
  ++count_;
  return 0;
}

// The pointer leads into the list's storage and is no longer valid after an assignment to the
// list.
void *vec_list_t::operator[](int i) {
  if (i < 0 || i >= count_) {
    report("vl:operator[]", "1");
    return nullptr;
  }
  return items_ + static_cast<size_t>(i) * static_cast<size_t>(item_size_);
}

// At the end the cursor stays on the last item, so a following vli_get_prev returns the one before
// it.
const void *vecl_iter_t::vli_get_next() {
  if (left_ <= 0) return nullptr;
  cur_ = cur_ ? cur_ + size_ : first_;
  --left_;
  return cur_;
}

const void *vecl_iter_t::vli_get_prev() {
  // Stepping back from the first item restores the starting state, and the next forward step
  // yields the first item again.
  if (!cur_ || cur_ == first_) {
    cur_ = nullptr;
    left_ = total_;
    return nullptr;
  }
  cur_ -= size_;
  ++left_;
  return cur_;
}

// Only ALLOC_HEAP gives a sorted list; the other types keep arrival order.
uint16_t fld_list_t::flags_for(alloctype_t type, bool *valid) {
  switch (type) {
    case ALLOC_HEAP: return kSorted | kOnHeap;
    case ALLOC_HANDLE: return kFromHandle;
    case ALLOC_NONE: return kNeither;
    default:
      report("fld_list_t_C", "1");
      if (valid) *valid = false;
      return kNeither;
  }
}

fld_list_t::fld_list_t(int count, alloctype_t type)
    : vec_list_t(static_cast<int>(sizeof(fld_desc_t)), count, flags_for(type, nullptr)) {
  // The base constructor needs the flags before valid_ exists, so the type is tested again here
  // and flags_for gets a null pointer.
  valid_ = type == ALLOC_HEAP || type == ALLOC_HANDLE || type == ALLOC_NONE;
}

// Reads the field number from the first four bytes, so it must remain the first member of the
// record. Field -1 sorts behind all others: 3, -1, 7 become 3, 7, -1.
int fld_list_t::vl_compare(const void *a, const void *b) const {
  int32_t fa, fb;
  memcpy(&fa, a, 4);
  memcpy(&fb, b, 4);
  if (fa == -1 && fb == -1) return 0;
  if (fa == -1) return 1;
  if (fb == -1) return -1;
  return fa < fb ? -1 : fa > fb ? 1 : 0;
}

// Only the name pointer is stored, so the text must live as long as the list and its copies.
int fld_list_t::fl_add_fld(int field, uint32_t value, int type, uint8_t flag, const char *name, int32_t value32,
                           int16_t value16, int16_t charset, int32_t collation) {
  fld_desc_t d{};
  d.field = field;
  d.value = value;
  d.type = static_cast<int16_t>(type);
  d.flag = flag;
  d.name = name;
  d.value32 = value32;
  d.value16 = value16;
  d.charset = charset;
  d.collation = collation;
  return vl_add_item(&d);
}

// With a heap handle it is ALLOC_DEFAULT that sorts. kFromHandle is missing here because the base
// constructor adds it.
uint16_t fld_list_t::heap_flags_for(alloctype_t type, bool *valid) {
  switch (type) {
    case ALLOC_DEFAULT: return kSorted;
    case ALLOC_HANDLE: return 0;
    case ALLOC_NONE:
      report("fld_list_t_C", "1");
      if (valid) *valid = false;
      return 0;
    default:
      report("fld_list_t_C", "2");
      if (valid) *valid = false;
      return 0;
  }
}

fld_list_t::fld_list_t(int count, hm_hdl_t *heap, alloctype_t type)
    : vec_list_t(static_cast<int>(sizeof(fld_desc_t)), count, heap_flags_for(type, nullptr), heap) {
  valid_ = type == ALLOC_DEFAULT || type == ALLOC_HANDLE;
}

// Each output pointer may be null, and at the end none is written.
int fldl_iter_t::fli_get_next(uint32_t *value, int16_t *type, uint8_t *flag, const char **name) {
  const fld_desc_t *d = static_cast<const fld_desc_t *>(it_.vli_get_next());
  if (!d) return -1;
  if (value) *value = d->value;
  if (type) *type = d->type;
  if (flag) *flag = d->flag;
  if (name) *name = d->name;
  return d->field;
}

namespace {
int compare_fields(const void *a, const void *b) {
  int32_t fa, fb;
  memcpy(&fa, a, 4);
  memcpy(&fb, b, 4);
  if (fa == -1 && fb == -1) return 0;
  if (fa == -1) return 1;
  if (fb == -1) return -1;
  return fa < fb ? -1 : fa > fb ? 1 : 0;
}

int difference_of_fields(const void *a, const void *b) {
  int32_t fa, fb;
  memcpy(&fa, a, 4);
  memcpy(&fb, b, 4);
  // The difference needs 64 bits: 2000000000 minus -2000000000 is 4000000000, which 32 bits cannot
  // hold. Field -1 has no special place in this order and comes before 0.
  const int64_t d = static_cast<int64_t>(fa) - fb;
  return d < 0 ? -1 : d > 0 ? 1 : 0;
}
}  // namespace

// With a heap handle only ALLOC_HANDLE is valid; without one, that type is refused.
uint16_t fldl_val_t::flags_for(int, alloctype_t type, bool with_heap, bool *valid) {
  if (with_heap) {
    if (type == ALLOC_HANDLE) return kSorted | kFromHandle;
    report("fldl_val_t_C", type == ALLOC_HEAP ? "2" : "1");
    if (valid) *valid = false;
    return 0;
  }
  switch (type) {
    case ALLOC_DEFAULT:
    case ALLOC_NONE: return kSorted | kNeither;
    case ALLOC_HEAP: return kSorted | kOnHeap;
    default:
      report("fldl_val_t_C", "1");
      if (valid) *valid = false;
      return 0;
  }
}

// With capacity 0 the list can take no items until another list is assigned to it.
fldl_val_t::fldl_val_t(alloctype_t type)
    : vec_list_t(static_cast<int>(sizeof(fld_val_t)), 0, flags_for(0, type, false, nullptr)) {
  valid_ = type == ALLOC_DEFAULT || type == ALLOC_NONE || type == ALLOC_HEAP;
}
fldl_val_t::fldl_val_t(int count, alloctype_t type)
    : vec_list_t(static_cast<int>(sizeof(fld_val_t)), count, flags_for(count, type, false, nullptr)) {
  valid_ = type == ALLOC_DEFAULT || type == ALLOC_NONE || type == ALLOC_HEAP;
}
fldl_val_t::fldl_val_t(int count, hm_hdl_t *heap, alloctype_t type)
    : vec_list_t(static_cast<int>(sizeof(fld_val_t)), count, flags_for(count, type, true, nullptr), heap) {
  valid_ = type == ALLOC_HANDLE;
}
int fldl_val_t::vl_compare(const void *a, const void *b) const { return compare_fields(a, b); }

// Only ALLOC_HEAP keeps the columns sorted by field.
proccol_desclist_t::proccol_desclist_t(int count, alloctype_t type)
    : vec_list_t(static_cast<int>(sizeof(proccol_desc_t)), count,
                 type == ALLOC_HEAP ? kSorted | kOnHeap : type == ALLOC_HANDLE ? kFromHandle : kNeither) {
  if (type != ALLOC_HEAP && type != ALLOC_HANDLE && type != ALLOC_NONE) {
    report("proccol_desclist_t_C", "1");
    valid_ = false;
  }
}

int proccol_desclist_t::vl_compare(const void *a, const void *b) const { return difference_of_fields(a, b); }

int proccol_desclist_t::pc_add_pcol(int field, int kind, uint32_t value, int type, uint8_t flag, const char *name,
                                    int32_t value32, int16_t value16) {
  proccol_desc_t d{};
  d.field = field;
  d.kind = kind;
  d.value = value;
  d.type = static_cast<int16_t>(type);
  d.flag = flag;
  d.name = name;
  d.value32 = value32;
  d.value16 = value16;
  return vl_add_item(&d);
}

// Both accepted types are sorted, so key parts end up in field order however they are added.
uint16_t keydesc_t::flags_for(alloctype_t type, bool *valid) {
  if (type == ALLOC_HEAP) return kSorted | kOnHeap;
  if (type == ALLOC_NONE) return kSorted | kNeither;
  report("keydesc_t:ctor", "1");
  if (valid) *valid = false;
  return kSorted;
}

keydesc_t::keydesc_t(alloctype_t type) : vec_list_t(static_cast<int>(sizeof(keypart_t)), 0, flags_for(type, nullptr)) {
  valid_ = type == ALLOC_HEAP || type == ALLOC_NONE;
}
keydesc_t::keydesc_t(int count, int duplicates, alloctype_t type)
    : vec_list_t(static_cast<int>(sizeof(keypart_t)), count, flags_for(type, nullptr)), duplicates_(duplicates) {
  valid_ = type == ALLOC_HEAP || type == ALLOC_NONE;
}
keydesc_t::keydesc_t(int count, char kind, int duplicates, alloctype_t type)
    : vec_list_t(static_cast<int>(sizeof(keypart_t)), count, flags_for(type, nullptr)),
      duplicates_(duplicates),
      kind_(kind) {
  valid_ = type == ALLOC_HEAP || type == ALLOC_NONE;
}

int keydesc_t::vl_compare(const void *a, const void *b) const { return difference_of_fields(a, b); }

int keydesc_t::kd_add_field(int field, uint32_t value, int field2, int type, int flag, int charset, int collation) {
  // Only the two low bits of the flag are kept, so 7 becomes 3 and 4 becomes 0. The values follow
  // the member order of keypart_t.
  keypart_t k{field, value, field2, type, flag & 3, charset, collation};
  return vl_add_item(&k);
}

// A size outside 1 to 32766 becomes 0 bits. One byte is added to count / 8, which covers a partial
// last byte and gives even an empty vector a byte; 16 bits take 3 bytes.
zm_bitvector_t::zm_bitvector_t(int bits, int kind)
    : kind_(static_cast<uint8_t>(kind)), count_(static_cast<int16_t>(bits > 0 && bits < 32767 ? bits : 0)) {
  const size_t n = static_cast<size_t>(count_) / 8 + 1;
  bits_ = static_cast<uint8_t *>(kind_ == 1 ? hm_alloc(n) : lib_alloc(n));
  if (bits_) memset(bits_, 0, n);
}

// The copy may use another kind of memory than its source, and the scan position is not carried
// over.
zm_bitvector_t::zm_bitvector_t(const zm_bitvector_t &other, int kind) : zm_bitvector_t(other.count_, kind) {
  if (bits_ && other.bits_) memcpy(bits_, other.bits_, static_cast<size_t>(count_) / 8 + 1);
}

zm_bitvector_t::~zm_bitvector_t() {
  // Must mirror the choice made in the constructor, as each allocator has its own free function.
  if (kind_ == 1)
    hm_free(bits_);
  else
    lib_free(bits_);
}

// A position out of range reads as 0, whereas setting or clearing it gives -20600. Bit 10 is bit 2
// of byte 1.
int zm_bitvector_t::bv_get_nth(int i) const {
  if (!bits_ || i < 0 || i >= count_) return 0;
  return (bits_[i / 8] >> (i % 8)) & 1;
}

int zm_bitvector_t::bv_setbit(int i) {
  if (!bits_ || i < 0 || i >= count_) return -20600;
  bits_[i / 8] = static_cast<uint8_t>(bits_[i / 8] | (1u << (i % 8)));
  return 0;
}

int zm_bitvector_t::bv_clearbit(int i) {
  if (!bits_ || i < 0 || i >= count_) return -20600;
  bits_[i / 8] = static_cast<uint8_t>(bits_[i / 8] & ~(1u << (i % 8)));
  return 0;
}

// Resumes behind the bit returned last. When no more bits are found the cursor stays put, so a bit
// set later at a higher position can still be found.
int zm_bitvector_t::bv_get_nextset() {
  if (!bits_) return -1;
  int i = cursor_ + 1;
  while (i < count_) {
    // A whole byte may be skipped only at its first bit. With bits 3 and 20 set, the scan after 3
    // tests 4 to 7 singly, jumps from 8 to 16 and then steps to 20.
    if (i % 8 == 0 && bits_[i / 8] == 0) {
      i += 8;
      continue;
    }
    if ((bits_[i / 8] >> (i % 8)) & 1) {
      cursor_ = static_cast<int16_t>(i);
      return i;
    }
    ++i;
  }
  return -1;
}

// Vectors of different sizes are refused before any bit is changed.
int zm_bitvector_t::bv_and(const zm_bitvector_t &other) {
  if (other.count_ != count_) return -20601;
  for (int i = 0; bits_ && other.bits_ && i < count_ / 8 + 1; ++i) bits_[i] &= other.bits_[i];
  return 0;
}

int zm_bitvector_t::bv_or(const zm_bitvector_t &other) {
  if (other.count_ != count_) return -20601;
  for (int i = 0; bits_ && other.bits_ && i < count_ / 8 + 1; ++i) bits_[i] |= other.bits_[i];
  return 0;
}

// Builds the whole line before logging it, with bit 0 at the left.
void zm_bitvector_t::bv_print(const char *title) const {
  std::string line;
  for (int i = 0; i < count_; ++i) line += bv_get_nth(i) ? '1' : '0';
  tpe_errlog_mesg(0, "%s %s\n", title ? title : "", line.c_str());
}

void zm_uuid_t::uuid_print_dec(const char *prefix) const {
  tpe_errlog_mesg(0, "%s", prefix ? prefix : "");
  tpe_errlog_mesg(0, "%d %d <%d> [%d] %d %d %d %d %d %d %d\n", static_cast<int>(a), b, c, d[0], d[1], d[2], d[3],
                  d[4], d[5], d[6], d[7]);
}

void zm_uuid_t::uuid_print_hex(const char *prefix) const {
  uint32_t next4;
  // The four bytes start at an odd offset within d, so they are copied and not read through a cast
  // pointer. The digits shown depend on the machine's byte order.
  memcpy(&next4, d + 1, 4);
  tpe_errlog_mesg(0, "%s", prefix ? prefix : "");
  tpe_errlog_mesg(0, "[%08x.%04x,%x:%08x]\n", a, b, d[0], next4);
}

}  // namespace vxsql
