// Dynamic arrays: a growable vector of fixed-size elements addressed by the
// caller as a plain pointer to element 0, with a small header in front of it.
#include "kelmo/array.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kelmo/alloc.h"

namespace {

// The four words that lie in front of element 0. Sixteen bytes keep element 0
// on the allocator's 16-byte alignment, so it is aligned for any type.
struct ArrayHeader {
  unsigned int count;     // elements in use
  unsigned int capacity;  // elements allocated
  unsigned int elem_size; // bytes per element
  unsigned int grow;      // elements added at each growth (the initial capacity)
};
static_assert(sizeof(ArrayHeader) == 16, "element 0 must stay 16-byte aligned");
static_assert(alignof(std::max_align_t) <= sizeof(ArrayHeader), "header too small to align");

constexpr int kDefaultCount = 30;
constexpr const char *kDefaultDescription = "New dynamic table";

ArrayHeader *header_of(void *array) { return static_cast<ArrayHeader *>(array) - 1; }
const ArrayHeader *header_of(const void *array) {
  return static_cast<const ArrayHeader *>(array) - 1;
}
unsigned char *slot(ArrayHeader *h, std::uint64_t index) {
  return reinterpret_cast<unsigned char *>(h + 1) + index * h->elem_size;
}

// Bytes of a block holding `capacity` elements; 0 when that cannot be asked of
// the allocator (its sizes are 32-bit).
std::uint64_t block_size(std::uint64_t capacity, unsigned int elem_size) {
  std::uint64_t bytes = sizeof(ArrayHeader) + capacity * elem_size;
  return bytes > UINT32_MAX ? 0 : bytes;
}

// Grows the array by whole steps of the grow count until it has more than
// `index` slots, in one reallocation: a failure then leaves the old array
// exactly as it was, still at its old address. Returns the (possibly moved)
// header, or null. The new slots are zero.
ArrayHeader *grow_past(ArrayHeader *h, std::uint64_t index, const char *file, int line,
                       const char *fmt, void *array, int arg) {
  if (index < h->capacity) return h;
  if (h->grow == 0) return nullptr;
  std::uint64_t steps = (index - h->capacity) / h->grow + 1;
  std::uint64_t capacity = h->capacity + steps * h->grow;
  if (capacity > UINT32_MAX) return nullptr;
  std::uint64_t bytes = block_size(capacity, h->elem_size);
  if (bytes == 0) return nullptr;
  auto *n = static_cast<ArrayHeader *>(
      Arealloc(h, static_cast<unsigned int>(bytes), file, line, fmt, array, arg));
  if (!n) return nullptr;
  unsigned int old_capacity = n->capacity;
  n->capacity = static_cast<unsigned int>(capacity);
  // The allocator zeroes the grown part; the slots past the count are zero by
  // invariant already, but say so here where it matters.
  std::memset(slot(n, old_capacity), 0,
              static_cast<std::size_t>(capacity - old_capacity) * n->elem_size);
  return n;
}

// An element to copy in may lie inside the array itself, which growth can
// move and an insertion shifts: remember where it lies, as an offset from
// element 0, so that it can be found again afterwards (-1: outside).
std::int64_t offset_inside(const ArrayHeader *h, const void *element) {
  auto *base = reinterpret_cast<const unsigned char *>(h + 1);
  auto *p = static_cast<const unsigned char *>(element);
  std::uint64_t size = static_cast<std::uint64_t>(h->capacity) * h->elem_size;
  if (p < base || p >= base + size) return -1;
  return p - base;
}

}  // namespace

extern "C" {

KELMO_API void *ARRAY_new(const AArrayDesc *desc, const char *file, int line) {
  if (!desc) return nullptr;
  int initial = desc->initial_count < 1 ? kDefaultCount : desc->initial_count;
  std::uint64_t bytes = block_size(static_cast<std::uint64_t>(initial), desc->elem_size);
  if (bytes == 0) return nullptr;
  auto *h = static_cast<ArrayHeader *>(
      Amalloc(static_cast<unsigned int>(bytes), desc->mem_kind, file, line,
              desc->description ? desc->description : kDefaultDescription, "Array_new(%d, %d)",
              initial, static_cast<int>(desc->elem_size)));
  if (!h) return nullptr;
  // The kind word may ask for an uncleared block; the free slots must be zero.
  std::memset(h, 0, static_cast<std::size_t>(bytes));
  h->count = 0;
  h->capacity = static_cast<unsigned int>(initial);
  h->elem_size = desc->elem_size;
  h->grow = static_cast<unsigned int>(initial);
  return h + 1;
}

KELMO_API void *ARRAY_copy(const void *array, const char *file, int line) {
  if (!array) return nullptr;
  const ArrayHeader *h = header_of(array);
  std::uint64_t bytes = block_size(h->capacity, h->elem_size);
  if (bytes == 0) return nullptr;
  auto *n = static_cast<ArrayHeader *>(Amalloc(static_cast<unsigned int>(bytes),
                                               A_MEM_CLASS_OVERHEAD, file, line, "array copy",
                                               "Array_copy(%d, %d)", static_cast<int>(h->capacity),
                                               static_cast<int>(h->elem_size)));
  if (!n) return nullptr;
  *n = *h;
  std::memcpy(n + 1, array, static_cast<std::size_t>(h->count) * h->elem_size);
  return n + 1;
}

KELMO_API void ARRAY_free(void *array, const char *file, int line) {
  if (!array) return;
  Afree(header_of(array), file, line, "Array_free(%p)", array);
}

KELMO_API unsigned int Array_count(const void *array) {
  return array ? header_of(array)->count : 0;
}

KELMO_API void *Array_clear(void *array) {
  if (!array) return nullptr;
  ArrayHeader *h = header_of(array);
  std::memset(array, 0, static_cast<std::size_t>(h->count) * h->elem_size);
  h->count = 0;
  return array;
}

KELMO_API void *Array_delete_multi(void *array, int first, int n) {
  if (!array) return nullptr;
  ArrayHeader *h = header_of(array);
  if (first < 0 || n < 0 ||
      static_cast<std::int64_t>(first) + n > static_cast<std::int64_t>(h->count))
    return array;
  unsigned int after = h->count - static_cast<unsigned int>(first + n);
  std::memmove(slot(h, static_cast<unsigned int>(first)),
               slot(h, static_cast<unsigned int>(first + n)),
               static_cast<std::size_t>(after) * h->elem_size);
  h->count -= static_cast<unsigned int>(n);
  std::memset(slot(h, h->count), 0, static_cast<std::size_t>(n) * h->elem_size);
  return array;
}

KELMO_API void *ARRAY_set(void *array, const void *element, int index, const char *file,
                          int line) {
  if (!array || !element || index < 0) return nullptr;
  std::int64_t inside = offset_inside(header_of(array), element);
  ArrayHeader *h = grow_past(header_of(array), static_cast<unsigned int>(index), file, line,
                             "Array_set(%p, %d)", array, index);
  if (!h) return nullptr;
  if (inside >= 0) element = slot(h, 0) + inside;
  std::memmove(slot(h, static_cast<unsigned int>(index)), element, h->elem_size);
  if (static_cast<unsigned int>(index) + 1 > h->count) h->count = static_cast<unsigned int>(index) + 1;
  return h + 1;
}

KELMO_API void *ARRAY_insert(void *array, const void *element, int index, const char *file,
                             int line) {
  if (!array || !element) return nullptr;
  ArrayHeader *h = header_of(array);
  // Past the count there is nothing to insert before: refuse rather than write
  // into a free slot that the count does not cover.
  if (index >= 0 && static_cast<unsigned int>(index) > h->count) return nullptr;
  if (h->count == UINT32_MAX) return nullptr;
  unsigned int at = index < 0 ? h->count : static_cast<unsigned int>(index);
  std::int64_t inside = offset_inside(h, element);
  h = grow_past(h, h->count, file, line, "Array_insert(%p, %d)", array, index);
  if (!h) return nullptr;
  std::memmove(slot(h, at + 1), slot(h, at), static_cast<std::size_t>(h->count - at) * h->elem_size);
  if (inside >= 0) {
    // Elements from `at` on have moved up by one.
    if (static_cast<std::uint64_t>(inside) >= static_cast<std::uint64_t>(at) * h->elem_size)
      inside += h->elem_size;
    element = slot(h, 0) + inside;
  }
  std::memmove(slot(h, at), element, h->elem_size);
  h->count++;
  return h + 1;
}

KELMO_API void *Array_getNext(void *array, int *index, const char *file, int line) {
  if (!array) return nullptr;
  ArrayHeader *h = header_of(array);
  if (h->count >= static_cast<unsigned int>(INT32_MAX)) return nullptr;  // not expressible in *index
  h = grow_past(h, h->count, file, line, "Array_getNext(%p)", array, 0);
  if (!h) return nullptr;
  if (index) *index = static_cast<int>(h->count);
  h->count++;
  return h + 1;
}

KELMO_API void *Array_ensure_exists(void *array, int index, const char *file, int line) {
  if (!array) return nullptr;
  if (index < 0) return array;
  ArrayHeader *h = grow_past(header_of(array), static_cast<unsigned int>(index), file, line,
                             "Array_ensure_exists(%p, %d)", array, index);
  return h ? h + 1 : nullptr;
}

}  // extern "C"
