// The record API's zeroed allocator and its growable pointer list.
#include "vexel/vxdbval.h"

#include "internal/vxlocal.h"

#include <cstdlib>
#include <cstring>

namespace {

// Hands out zero-filled blocks of checked size and builds on them an array of item pointers that
// grows 32 slots at a time. The blocks, texts and lists made here all come from _vxdb_alloc, and
// the list edits rely on its zeroes: slots from count up to size stay null. A list owns its slot
// array but not the items, so freeing, clearing or deleting leaves them to the caller. Growth
// replaces the slot array, so a pointer into it must not be kept across an add or insert.
constexpr int32_t kGrowth = 32;

// The byte size of count elements, or -1 when either is not positive or the
// product would not fit in 31 bits (a wrapped product would hand out a
// block smaller than the caller thinks).
int64_t block_bytes(int32_t size, int32_t count) {
  if (size <= 0 || count <= 0) return -1;
  // Widened before multiplying: 65536 * 65536 in 32 bits would wrap to 0, here it is 4294967296
  // and refused.
  int64_t n = static_cast<int64_t>(size) * count;
  return n > INT32_MAX ? -1 : n;
}

// The bound is count, not size: spare slots exist in memory but are no items.
bool valid_index(const VXDBLIST *l, int32_t i) { return i >= 0 && i < l->count; }

// Makes room for one more item.
VXDBRET expand(VXDBLIST *l) {
  if (l->count < l->size) return VXDBRET_OK;
  // Keeps size + kGrowth from overflowing a signed int.
  if (l->size > INT32_MAX - kGrowth) return VXDBRET_NOMEMORY;
  // The list is changed only once the new block is there, so a failed growth leaves it whole.
  void **slots = static_cast<void **>(_vxdb_alloc(sizeof(void *), l->size + kGrowth));
  if (!slots) return VXDBRET_NOMEMORY;
  if (l->count) std::memcpy(slots, l->list, sizeof(void *) * l->count);
  _vxdb_free(l->list);
  l->list = slots;
  l->size += kGrowth;
  return VXDBRET_OK;
}

}  // namespace

extern "C" {

VX_API void *_vxdb_alloc(int32_t size, int32_t count) {
  int64_t n = block_bytes(size, count);
  return n < 0 ? nullptr : std::calloc(1, static_cast<size_t>(n));
}

VX_API void *_vxdb_free(void *ptr) {
  std::free(ptr);
  return nullptr;
}

// Shrinking, even to zero, returns the same block and frees nothing. When null comes back for a
// non-null ptr, the old block is still the caller's, so the result must not overwrite the only
// pointer to it. The given count must be the block's real one, since that many elements are
// copied.
VX_API void *_vxdb_realloc(void *ptr, int32_t size, int32_t count, int32_t newCount) {
  if (!ptr) return _vxdb_alloc(size, newCount);
  if (newCount <= count) return ptr;
  int64_t old = block_bytes(size, count);
  if (old < 0) return nullptr;
  void *p = _vxdb_alloc(size, newCount);
  if (!p) return nullptr;
  std::memcpy(p, ptr, static_cast<size_t>(old));
  std::free(ptr);
  return p;
}

VX_API char *_vxdb_stralloc(int32_t size) {
  // The size leaves out the terminator; INT32_MAX is refused because size + 1 would overflow.
  if (size < 0 || size == INT32_MAX) return nullptr;
  return static_cast<char *>(_vxdb_alloc(1, size + 1));
}

VX_API char *_vxdb_strdup(const char *str) {
  if (!str) return nullptr;
  size_t n = std::strlen(str);
  if (n >= INT32_MAX) return nullptr;
  char *p = _vxdb_stralloc(static_cast<int32_t>(n));
  // The terminator is not copied: the zeroed block already ends in one.
  if (p) std::memcpy(p, str, n);
  return p;
}

VX_API pVXDBLIST _vxdbListAlloc(void) {
  return static_cast<pVXDBLIST>(_vxdb_alloc(sizeof(VXDBLIST), 1));
}

VX_API pVXDBLIST _vxdbListFree(pVXDBLIST list) {
  if (list) {
    _vxdb_free(list->list);
    _vxdb_free(list);
  }
  return nullptr;
}

VX_API pVXDBLIST _vxdbListDup(pVXDBLIST list) {
  if (!list) return nullptr;
  pVXDBLIST d = _vxdbListAlloc();
  if (!d) return nullptr;
  if (list->size > 0) {
    d->list = static_cast<void **>(_vxdb_alloc(sizeof(void *), list->size));
    // The copy's size and count are still zero here, so only its header is released.
    if (!d->list) return _vxdbListFree(d);
    if (list->count) std::memcpy(d->list, list->list, sizeof(void *) * list->count);
  }
  d->size = list->size;
  d->count = list->count;
  return d;
}

VX_API int32_t _vxdbListCount(pVXDBLIST list) { return list ? list->count : 0; }

VX_API int32_t _vxdbListSize(pVXDBLIST list) { return list ? list->size : 0; }

VX_API void *_vxdbListItem(pVXDBLIST list, int32_t index) {
  // Add, insert and replace refuse null items, so null from here means a bad index or no list.
  return list && valid_index(list, index) ? list->list[index] : nullptr;
}

VX_API VXDBRET _vxdbListAdd(pVXDBLIST list, void *item) {
  if (!list || !item) return VXDBRET_NULARG;
  VXDBRET r = expand(list);
  if (r) return r;
  list->list[list->count++] = item;
  return VXDBRET_OK;
}

VX_API VXDBRET _vxdbListInsert(pVXDBLIST list, int32_t index, void *item) {
  if (!list || !item) return VXDBRET_NULARG;
  // Must come before the range check, which would refuse an index equal to count.
  if (index == list->count) return _vxdbListAdd(list, item);
  if (!valid_index(list, index)) return VXDBRET_INDEXRANGE;
  VXDBRET r = expand(list);
  if (r) return r;
  // Reads list->list after expand, which may have replaced it. With four items and index 1, three
  // pointers move up to slots 2 to 4.
  std::memmove(list->list + index + 1, list->list + index,
               sizeof(void *) * (list->count - index));
  list->list[index] = item;
  list->count++;
  return VXDBRET_OK;
}

VX_API VXDBRET _vxdbListDelete(pVXDBLIST list, int32_t index) {
  if (!list) return VXDBRET_NULARG;
  if (!valid_index(list, index)) return VXDBRET_INDEXRANGE;
  std::memmove(list->list + index, list->list + index + 1,
               sizeof(void *) * (list->count - index - 1));
  // Clears the slot left over at the end, which still holds a copy of the last pointer.
  list->list[--list->count] = nullptr;
  return VXDBRET_OK;
}

VX_API VXDBRET _vxdbListDeleteEx(pVXDBLIST list, void *item) {
  if (!list || !item) return VXDBRET_NULARG;
  int32_t i = _vxdbListIndexOf(list, item);
  return i < 0 ? VXDBRET_NOTFOUND : _vxdbListDelete(list, i);
}

VX_API int32_t _vxdbListIndexOf(pVXDBLIST list, void *item) {
  if (!list || !item) return -1;
  for (int32_t i = 0; i < list->count; i++)
    if (list->list[i] == item) return i;
  return -1;
}

VX_API VXDBRET _vxdbListExchange(pVXDBLIST list, int32_t index1, int32_t index2) {
  if (!list) return VXDBRET_NULARG;
  if (!valid_index(list, index1) || !valid_index(list, index2)) return VXDBRET_INDEXRANGE;
  void *t = list->list[index1];
  list->list[index1] = list->list[index2];
  list->list[index2] = t;
  return VXDBRET_OK;
}

// The item is taken out first: a new index equal to the old count appends,
// any other is an insertion into the shortened list.
VX_API VXDBRET _vxdbListMove(pVXDBLIST list, int32_t curIndex, int32_t newIndex) {
  if (!list) return VXDBRET_NULARG;
  if (!valid_index(list, curIndex) || newIndex < 0 || newIndex > list->count)
    return VXDBRET_INDEXRANGE;
  void *item = list->list[curIndex];
  int32_t last = list->count - 1;
  // With [0 1 2 3], moving 1 to index 4 is the same as moving it to 3: 2 and 3 slide down and the
  // result is [0 2 3 1].
  if (newIndex == list->count) newIndex = last;
  // No growth is needed: the item's own slot is reused.
  if (newIndex > curIndex)
    std::memmove(list->list + curIndex, list->list + curIndex + 1,
                 sizeof(void *) * (newIndex - curIndex));
  else if (newIndex < curIndex)
    std::memmove(list->list + newIndex + 1, list->list + newIndex,
                 sizeof(void *) * (curIndex - newIndex));
  list->list[newIndex] = item;
  return VXDBRET_OK;
}

VX_API VXDBRET _vxdbListReplace(pVXDBLIST list, int32_t index, void *item) {
  if (!list || !item) return VXDBRET_NULARG;
  if (!valid_index(list, index)) return VXDBRET_INDEXRANGE;
  list->list[index] = item;
  return VXDBRET_OK;
}

VX_API VXDBRET _vxdbListClear(pVXDBLIST list) {
  if (!list) return VXDBRET_NULARG;
  if (list->count) std::memset(list->list, 0, sizeof(void *) * list->count);
  list->count = 0;
  return VXDBRET_OK;
}

VX_API void _vxdbListSort(pVXDBLIST list, int (*compare)(const void *, const void *)) {
  if (!list || !compare || list->count < 2) return;
  // compare receives the addresses of two slots, not the items, and has to dereference once more
  // to reach them.
  std::qsort(list->list, static_cast<size_t>(list->count), sizeof(void *), compare);
}

}  // extern "C"
