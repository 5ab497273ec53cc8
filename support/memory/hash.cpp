// Hash tables over caller-owned elements: the key is a word at a fixed offset
// in each element, buckets are lists that release the elements they drop.
#include "kelmo/hash.h"

#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "kelmo/alloc.h"
#include "kelmo/errout.h"
#include "support/memory/internal/alloc.h"

namespace {

// These two names label the record and the bucket array in memory traces when the descriptor
// brings no description. The record's name also becomes the table's own description, which each
// bucket list takes over.
constexpr const char *kRecordDescription = "generic hash";
constexpr const char *kBucketsDescription = "hash buckets";

// Text keys: h = h * 33 + c from 5381, over the unsigned bytes, modulo the
// bucket count. A null key hashes like the empty text.
template <unsigned int kBuckets>
int text_hash(const void *key) {
  std::uint32_t h = 5381;
  if (key)
    for (auto *p = static_cast<const unsigned char *>(key); *p; ++p) h = h * 33 + *p;
  // The remainder is below kBuckets, so the cast to int can't turn negative, and the result is
  // already a bucket number for a table whose range starts at 0.
  return static_cast<int>(h % kBuckets);
}

// Two null keys are equal, but a null key differs from the empty text even though both hash to the
// same bucket. Only this comparison keeps them apart.
int text_equal(const void *a, const void *b) {
  if (!a || !b) return a == b;
  return std::strcmp(static_cast<const char *>(a), static_cast<const char *>(b)) == 0;
}

// Reads the key word out of the element afresh on each call, so a key changed in place takes
// effect at once. Copying with memcpy keeps the read valid for whatever type the element has and
// for an offset that isn't aligned for a pointer.
const void *key_of(const AHashTable *table, const void *element) {
  const void *key;
  std::memcpy(&key, static_cast<const unsigned char *>(element) + table->key_offset, sizeof key);
  return key;
}

// The index of the key's bucket, or -1 when the hash function answers a
// number outside the table's range (nothing is stored under such a key).
int bucket_index(const AHashTable *table, const void *key) {
  int b = table->hash(key);
  if (b < table->lowest || b > table->highest) return -1;
  // Can't overflow: hash_new refuses ranges of more than INT32_MAX numbers. With a range of 10 to
  // 12, hash 11 gives index 1.
  return b - table->lowest;
}

// The bucket that holds `node`, or -1 when the node is not in this table.
// The key usually says where; a key changed in place needs the search.
int bucket_of_node(const AHashTable *table, const AListNode *node) {
  // Buckets that have had no element yet are null too, so a node without a list would otherwise
  // match the first of them.
  if (!node->list) return -1;
  int b = bucket_index(table, key_of(table, node->data));
  if (b >= 0 && table->buckets[b] == node->list) return b;
  for (int i = 0; i < table->nbuckets; ++i)
    if (table->buckets[i] == node->list) return i;
  return -1;
}

// Returns the first match from the front of the list. `skip` lets hash_add look past the node it
// has just linked, which carries the same key and stands first.
AListNode *find_node(const AHashTable *table, const AList *bucket, const void *key,
                     const AListNode *skip) {
  if (!bucket) return nullptr;
  for (AListNode *n = bucket->first; n; n = n->next)
    if (n != skip && table->compare(key_of(table, n->data), key)) return n;
  return nullptr;
}

// Unlinks a node without releasing its element.
void unlink_keep(AListNode *node, const char *file, int line) {
  AList *list = node->list;
  // Removing a node normally hands its element to the list's release callback. Taking the callback
  // away for this one call keeps the element alive, and it must be put back afterwards or later
  // removals would release nothing.
  AListReleaseFunc release = L_set_callback(list, nullptr);
  L_UNLINK(node, file, line, "hash_rehash(%p)", static_cast<void *>(node));
  L_set_callback(list, release);
}

// The va_list functions call these helpers when they get no format. A va_list can't be built from
// loose arguments, so a variadic call packs the default text's arguments and enters the same
// function again, this time with a format, so the detour happens once.
AHashTable *new_traced(const AHashDesc *desc, const char *file, int line, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  AHashTable *t = hash_new(desc, file, line, fmt, ap);
  va_end(ap);
  return t;
}

AListNode *add_traced(AHashTable *table, void *element, const char *file, int line,
                      const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  AListNode *n = hash_add(table, element, file, line, fmt, ap);
  va_end(ap);
  return n;
}

void delete_traced(AHashTable *table, const void *key, const char *file, int line,
                   const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  hash_delete(table, key, file, line, fmt, ap);
  va_end(ap);
}

void free_traced(AHashTable *table, const char *file, int line, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  hash_free(table, file, line, fmt, ap);
  va_end(ap);
}

}  // namespace

extern "C" {

KELMO_API AHashTable *hash_new(const AHashDesc *desc, const char *file, int line,
                               const char *fmt, va_list args) {
  if (!desc) return nullptr;
  // `args` isn't read on this path, so a caller without a format may pass an empty argument list.
  if (!fmt) return new_traced(desc, file, line, "hash_new()");
  AHashFunc hash;
  AHashCompareFunc compare = text_equal;
  int lowest = 0, highest;
  switch (desc->kind) {
    case HASH_KIND_CALLER:
      // A range with lowest equal to highest is accepted and gives one bucket. For the text kinds
      // the caller's hash, compare and range are ignored.
      if (!desc->hash || !desc->compare || desc->highest < desc->lowest) return nullptr;
      hash = desc->hash;
      compare = desc->compare;
      lowest = desc->lowest;
      highest = desc->highest;
      break;
    case HASH_KIND_TEXT13: hash = text_hash<13>; highest = 12; break;
    case HASH_KIND_TEXT61: hash = text_hash<61>; highest = 60; break;
    case HASH_KIND_TEXT251: hash = text_hash<251>; highest = 250; break;
    default: return nullptr;
  }
  // Counted in 64 bits because the range may span nearly all of int: -0x7fffffff to 0x7fffffff is
  // 4294967295 numbers, which an int can't hold. The byte size must also fit the unsigned int that
  // the allocator takes.
  std::int64_t nbuckets = static_cast<std::int64_t>(highest) - lowest + 1;
  std::uint64_t bytes = static_cast<std::uint64_t>(nbuckets) * sizeof(AList *);
  if (nbuckets > INT32_MAX || bytes > UINT32_MAX) return nullptr;

  va_list ap;
  // Formatting uses up a va_list, and `args` may be needed for the record, the bucket array and
  // the clean-up. Each call therefore gets its own copy.
  va_copy(ap, args);
  auto *t = static_cast<AHashTable *>(
      kelmo::vmalloc(sizeof(AHashTable), A_MEM_CLASS_OVERHEAD, file, line,
                     desc->description ? desc->description : kRecordDescription, fmt, ap));
  va_end(ap);
  if (!t) return nullptr;
  va_copy(ap, args);
  auto *buckets = static_cast<AList **>(
      kelmo::vmalloc(static_cast<unsigned int>(bytes), A_MEM_CLASS_OVERHEAD, file, line,
                     desc->description ? desc->description : kBucketsDescription, fmt, ap));
  va_end(ap);
  if (!buckets) {
    va_copy(ap, args);
    kelmo::vfree(t, file, line, fmt, ap);
    va_end(ap);
    return nullptr;
  }
  // A null bucket means that no list has been made yet. hash_add creates lists on demand, and the
  // other functions rely on null to skip unused buckets.
  for (std::int64_t i = 0; i < nbuckets; ++i) buckets[i] = nullptr;
  t->hash = hash;
  t->compare = compare;
  t->release = desc->release;
  t->count = 0;
  t->lowest = lowest;
  t->highest = highest;
  t->nbuckets = static_cast<int>(nbuckets);
  t->key_offset = desc->key_offset;
  // Only the pointer is stored, and it is passed on to bucket lists made later, so the caller's
  // text must live as long as the table.
  t->description = desc->description ? desc->description : kRecordDescription;
  t->buckets = buckets;
  return t;
}

KELMO_API AHashTable *HASH_NEW(const AHashDesc *desc, const char *file, int line,
                               const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  AHashTable *t = hash_new(desc, file, line, fmt, ap);
  va_end(ap);
  return t;
}

// Returns the new node, or null when an argument is null, the key has no bucket or an allocation
// fails. The key word in a stored element decides where it is looked for, so after changing it
// call HASH_REHASH with the node returned here.
KELMO_API AListNode *hash_add(AHashTable *table, void *element, const char *file, int line,
                              const char *fmt, va_list args) {
  if (!table || !element) return nullptr;
  if (!fmt) return add_traced(table, element, file, line, "hash_add(%p)", element);
  const void *key = key_of(table, element);
  int b = bucket_index(table, key);
  if (b < 0) return nullptr;
  // A reference, so that a list created below is stored straight into the table. If linking then
  // fails, the empty list stays there for the next add.
  AList *&bucket = table->buckets[b];
  if (!bucket) {
    AListDesc ld = {table->description, table->release};
    va_list ap;
    va_copy(ap, args);
    bucket = L_new(&ld, file, line, fmt, ap);
    va_end(ap);
    if (!bucket) return nullptr;
  }
  // The new element goes in first, so that a failure leaves the element it
  // replaces in place; then the old one with the same key is dropped.
  va_list ap;
  va_copy(ap, args);
  AListNode *node = L_link(element, bucket, L_AT_START, file, line, fmt, ap);
  va_end(ap);
  if (!node) return nullptr;
  // Counted before the search for an equal key. A replacement takes the one off again below, so
  // the total stays the same.
  table->count++;
  if (AListNode *old = find_node(table, bucket, key, node)) {
    if (old->data == element) {
      // The same element added again: keep it, just once.
      AListReleaseFunc release = L_set_callback(bucket, nullptr);
      va_copy(ap, args);
      L_unlink(old, file, line, fmt, ap);
      va_end(ap);
      L_set_callback(bucket, release);
    } else {
      va_copy(ap, args);
      L_unlink(old, file, line, fmt, ap);
      va_end(ap);
    }
    table->count--;
  }
  return node;
}

KELMO_API AListNode *HASH_ADD(AHashTable *table, void *element, const char *file, int line,
                              const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  AListNode *n = hash_add(table, element, file, line, fmt, ap);
  va_end(ap);
  return n;
}

// Returns the element itself, not its node. Null stands for a missing key, a key outside the range
// and a null table alike.
KELMO_API void *HASH_GET(const AHashTable *table, const void *key) {
  if (!table) return nullptr;
  int b = bucket_index(table, key);
  if (b < 0) return nullptr;
  AListNode *n = find_node(table, table->buckets[b], key, nullptr);
  return n ? n->data : nullptr;
}

KELMO_API void hash_delete(AHashTable *table, const void *key, const char *file, int line,
                           const char *fmt, va_list args) {
  if (!table) return;
  if (!fmt) return delete_traced(table, key, file, line, "hash_delete(%p)", key);
  int b = bucket_index(table, key);
  if (b < 0) return;
  AListNode *n = find_node(table, table->buckets[b], key, nullptr);
  if (!n) return;
  // `args` is used just once here, so it needs no copy. The unlink also hands the element to the
  // table's release callback, if there is one.
  L_unlink(n, file, line, fmt, args);
  table->count--;
}

KELMO_API void HASH_DELETE(AHashTable *table, const void *key, const char *file, int line,
                           const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  hash_delete(table, key, file, line, fmt, ap);
  va_end(ap);
}

// Call this after changing an element's key in place. The element gets a new node at the front of
// its new bucket, and that node is returned in place of the old one. The table's count doesn't
// change, since the same element stays in it.
KELMO_API AListNode *HASH_REHASH(AHashTable *table, AListNode *node, const char *file, int line) {
  if (!table || !node || bucket_of_node(table, node) < 0) return nullptr;
  void *element = node->data;
  int b = bucket_index(table, key_of(table, element));
  if (b < 0) return nullptr;  // the new key has no bucket: the element stays where it was
  AList *&bucket = table->buckets[b];
  if (!bucket) {
    AListDesc ld = {table->description, table->release};
    bucket = L_NEW(&ld, file, line, "hash_rehash(%p)", static_cast<void *>(node));
    if (!bucket) return nullptr;
  }
  AListNode *moved =
      L_LINK(element, bucket, L_AT_START, file, line, "hash_rehash(%p)", static_cast<void *>(node));
  if (!moved) return nullptr;
  // Done only after the new link exists, so a failed allocation leaves the element in its old
  // bucket.
  unlink_keep(node, file, line);
  return moved;
}

// Start with a null node and pass back each result until null comes. Within a list this follows
// `next`. At a list's end the node's bucket is looked up and the search goes on from the one after
// it, passing over null buckets and empty lists.
KELMO_API AListNode *hash_next(const AHashTable *table, AListNode *node) {
  if (!table) return nullptr;
  int b = 0;
  if (node) {
    if (node->next) return node->next;
    b = bucket_of_node(table, node);
    if (b < 0) return nullptr;
    ++b;
  }
  for (; b < table->nbuckets; ++b)
    if (table->buckets[b] && table->buckets[b]->first) return table->buckets[b]->first;
  return nullptr;
}

KELMO_API int hash_count(const AHashTable *table) { return table ? table->count : -1; }

KELMO_API void hash_clear(AHashTable *table, const char *file, int line, const char *fmt, ...) {
  if (!table) return;
  for (int b = 0; b < table->nbuckets; ++b) {
    if (!table->buckets[b]) continue;
    if (fmt) {
      va_list ap;
      // The arguments can be started anew for each bucket because this function is itself
      // variadic. hash_free gets a va_list and has to copy it instead.
      va_start(ap, fmt);
      L_clear(table->buckets[b], file, line, fmt, ap);
      va_end(ap);
    } else {
      L_CLEAR(table->buckets[b], file, line, "hash_clear(%p)", static_cast<void *>(table));
    }
  }
  table->count = 0;
}

KELMO_API void hash_free(AHashTable *table, const char *file, int line, const char *fmt,
                         va_list args) {
  if (!table) return;
  if (!fmt) return free_traced(table, file, line, "hash_free(%p)", static_cast<void *>(table));
  va_list ap;
  // The lists go first, since they are reached through the array, and the array before the record
  // that points to it.
  for (int b = 0; b < table->nbuckets; ++b) {
    if (!table->buckets[b]) continue;
    va_copy(ap, args);
    L_free(table->buckets[b], file, line, fmt, ap);
    va_end(ap);
    table->buckets[b] = nullptr;
  }
  va_copy(ap, args);
  kelmo::vfree(table->buckets, file, line, fmt, ap);
  va_end(ap);
  va_copy(ap, args);
  kelmo::vfree(table, file, line, fmt, ap);
  va_end(ap);
}

KELMO_API void HASH_FREE(AHashTable *table, const char *file, int line, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  hash_free(table, file, line, fmt, ap);
  va_end(ap);
}

// Returns a new array of element pointers closed by a null. An empty table gives an array holding
// just that null, while a null result means bad arguments, too large a size or no memory. The
// caller frees the array but not the elements. `compare` gets addresses of array slots, as qsort
// does it, so it must dereference once more to reach an element.
KELMO_API void **hash_sort(const AHashTable *table, int (*compare)(const void *, const void *)) {
  if (!table || !compare || table->count < 0) return nullptr;
  std::uint64_t bytes = (static_cast<std::uint64_t>(table->count) + 1) * sizeof(void *);
  if (bytes > UINT32_MAX) return nullptr;
  auto **sorted = static_cast<void **>(Amalloc(static_cast<unsigned int>(bytes),
                                               A_MEM_CLASS_OVERHEAD, __FILE__, __LINE__,
                                               "hash_sort() node pointer array", nullptr));
  if (!sorted) return nullptr;
  int n = 0;
  // The bound on n keeps the walk inside the array, whose last slot is kept for the null.
  for (AListNode *node = hash_next(table, nullptr); node && n < table->count;
       node = hash_next(table, node))
    sorted[n++] = node->data;
  sorted[n] = nullptr;
  std::qsort(sorted, static_cast<std::size_t>(n), sizeof(void *), compare);
  return sorted;
}

KELMO_API void hash_stats(const AHashTable *table) {
  if (!table) return;
  long elements = table->count;
  long buckets = table->nbuckets;
  long full = 0, shortest = -1, longest = 0;
  for (int b = 0; b < table->nbuckets; ++b) {
    long len = table->buckets[b] ? static_cast<long>(table->buckets[b]->count) : 0;
    if (len > 0) ++full;
    if (shortest < 0 || len < shortest) shortest = len;
    if (len > longest) longest = len;
  }
  if (shortest < 0) shortest = 0;
  long empty = buckets - full;

  eprintf("hash ID: %p\n", static_cast<const void *>(table));
  eprintf("load (elements / buckets): %ld/%ld = %0.2f\n", elements, buckets,
          static_cast<double>(elements) / static_cast<double>(buckets));
  eprintf("average chain length: ");
  if (elements > 0 && full > 0)
    eprintf("%ld/%ld = %0.3f\n", elements, full,
            static_cast<double>(elements) / static_cast<double>(full));
  else
    eprintf("0/0 = 0.000\n");
  eprintf("full buckets: %ld/%ld = %0.2f%%\n", full, buckets,
          100.0 * static_cast<double>(full) / static_cast<double>(buckets));
  eprintf("empty buckets: %ld/%ld = %0.2f%%\n", empty, buckets,
          100.0 * static_cast<double>(empty) / static_cast<double>(buckets));
  if (buckets > elements) {
    // With fewer elements than buckets, at least this many buckets must stay empty however well
    // the keys spread. Taking them off shows the avoidable part: 2 elements sharing one of 13
    // buckets leave 12 empty, 11 of them slack, which prints 1/2.
    long slack = buckets - elements;
    eprintf("empty buckets (minus slack): ");
    if (elements > 0)
      eprintf("%ld/%ld = %0.2f%%\n", empty - slack, buckets - slack,
              100.0 * static_cast<double>(empty - slack) / static_cast<double>(buckets - slack));
    else
      eprintf("0/0 = 0.00%%\n");
  }
  eprintf("shortest/longest bucket chains: %ld/%ld\n", shortest, longest);
  eprintf("histogram:\n");
  // Chain lengths in ascending order, each with the number of buckets that
  // have it; walking the distinct lengths needs no memory of its own.
  for (long len = shortest; len >= 0;) {
    long n = 0, next = -1;
    for (int b = 0; b < table->nbuckets; ++b) {
      long l = table->buckets[b] ? static_cast<long>(table->buckets[b]->count) : 0;
      if (l == len) ++n;
      // Finds the smallest length above the current one. When there is none, next stays -1 and
      // ends the outer loop.
      if (l > len && (next < 0 || l < next)) next = l;
    }
    if (n > 0)
      eprintf("%5ld bucket%s %2ld entr%s (%5ld entries)\n", n, n == 1 ? "  has " : "s have", len,
              len == 1 ? "y  " : "ies", n * len);
    len = next;
  }
}

}  // extern "C"
