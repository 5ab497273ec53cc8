// Integer-keyed tables: handles over a hash table of {key, value} pairs, from
// non-negative integers to data words whose release the table may own.
#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "kelmo/alloc.h"
#include "kelmo/handle.h"
#include "kelmo/hash.h"
#include "support/memory/internal/alloc.h"
#include "support/memory/internal/intkey.h"

namespace {

constexpr int kDefaultBuckets = 101;

using kelmo::IntKeyTable;

// One element of the hash table. The key is a full word because the hash
// table reads a word at the key offset (0).
struct Pair {
  std::intptr_t key;
  void *value;
};
static_assert(offsetof(Pair, key) == 0, "the hash table reads the key at offset 0");

// The hash and element-release functions get no table argument, so each
// operation publishes its table here for its duration (with the caller's
// file and line, charged for the pairs it frees) and restores the previous
// one after: a value release callback may itself use another table.
struct Current {
  IntKeyTable *table;
  const char *file;
  int line;
};
Current g_current = {nullptr, nullptr, 0};

class UseTable {
 public:
  UseTable(IntKeyTable *t, const char *file, int line) : saved_(g_current) {
    g_current = {t, file, line};
  }
  ~UseTable() { g_current = saved_; }
  UseTable(const UseTable &) = delete;
  UseTable &operator=(const UseTable &) = delete;

 private:
  Current saved_;
};

int g_type = 0;       // the IntKey handle type, 0 while not declared
int g_live = 0;       // IntKey tables alive; the type goes with the last one

// Bucket of a key: the remainder by the current table's bucket count. A
// negative key (or no current table) answers -1, outside every table's range,
// so it is never stored or found.
int pair_hash(const void *key) {
  auto k = reinterpret_cast<std::intptr_t>(key);
  if (!g_current.table || k < 0) return -1;
  return static_cast<int>(k % g_current.table->buckets);
}

int pair_equal(const void *a, const void *b) { return a == b; }

void pair_release(void *element) {
  auto *p = static_cast<Pair *>(element);
  if (g_current.table && g_current.table->release) g_current.table->release(p->value);
  Afree(p, g_current.file ? g_current.file : __FILE__, g_current.file ? g_current.line : __LINE__,
        "IntKey pair");
}

IntKeyTable *table_of(AHandle h) {
  if (!g_type || !h) return nullptr;
  return static_cast<IntKeyTable *>(H_get(h, g_type));
}

const void *key_word(int key) { return reinterpret_cast<const void *>(static_cast<std::intptr_t>(key)); }

// The common part of IntKey_ADD and IntKey_addUnique; `fmt` is never null.
int add(AHandle h, int key, void *value, const char *file, int line, const char *fmt,
        va_list args) {
  IntKeyTable *t = table_of(h);
  if (!t || key < 0) return 0;
  UseTable use(t, file, line);
  // Storing the value already held under the key changes nothing: replacing
  // it would release the very value the table goes on holding.
  if (auto *old = static_cast<Pair *>(HASH_GET(t->hash, key_word(key))); old && old->value == value)
    return 1;
  va_list ap;
  va_copy(ap, args);
  auto *p = static_cast<Pair *>(
      kelmo::vmalloc(sizeof(Pair), A_MEM_CLASS_OVERHEAD, file, line, t->description, fmt, ap));
  va_end(ap);
  if (!p) return 0;
  p->key = key;
  p->value = value;
  va_copy(ap, args);
  AListNode *n = hash_add(t->hash, p, file, line, fmt, ap);
  va_end(ap);
  if (!n) {
    Afree(p, file, line, "IntKey pair");
    return 0;
  }
  return 1;
}

int add_traced(AHandle h, int key, void *value, const char *file, int line, const char *fmt,
               ...) {
  va_list ap;
  va_start(ap, fmt);
  int r = add(h, key, value, file, line, fmt, ap);
  va_end(ap);
  return r;
}

}  // namespace

extern "C" {

KELMO_API AHandle IntKey_NEW(int buckets, AListReleaseFunc release, const char *description,
                             const char *file, int line, const char *fmt, ...) {
  // Reads the allocator's settings unless they have been read already.
  kelmo::read_memory_settings();
  if (buckets < 1) buckets = kDefaultBuckets;
  bool declared_here = false;
  if (!g_type) {
    AHandleType type = {sizeof(IntKeyTable), {0, 0}, A_MEM_CLASS_OVERHEAD, nullptr, nullptr};
    g_type = H_declare(&type);
    if (!g_type) return 0;
    declared_here = true;
  }
  va_list ap;
  va_start(ap, fmt);
  AHandle h = fmt ? H_new(g_type, sizeof(IntKeyTable), nullptr, file, line, description, fmt, ap)
                  : HBUILDV(g_type, sizeof(IntKeyTable), nullptr, file, line, description,
                            "IntKey_new(%d)", buckets);
  va_end(ap);
  auto *t = h ? static_cast<IntKeyTable *>(H_get(h, g_type)) : nullptr;
  if (t) {
    AHashDesc desc = {HASH_KIND_CALLER, pair_hash,   0,           buckets - 1,
                      pair_equal,       pair_release, description, 0};
    va_start(ap, fmt);
    t->hash = fmt ? hash_new(&desc, file, line, fmt, ap)
                  : HASH_NEW(&desc, file, line, "IntKey_new(%d)", buckets);
    va_end(ap);
  }
  if (!t || !t->hash) {
    if (h) H_FREE(h, file, line, "IntKey_new(%d)", buckets);
    if (declared_here && g_live == 0) {
      H_undeclare(g_type);
      g_type = 0;
    }
    return 0;
  }
  t->buckets = buckets;
  t->release = release;
  t->description = description;
  ++g_live;
  return h;
}

KELMO_API int IntKey_ADD(AHandle table, int key, void *value, const char *file, int line,
                         const char *fmt, ...) {
  if (!fmt)
    return add_traced(table, key, value, file, line, "IntKey_add(%d, %d)", static_cast<int>(table),
                      key);
  va_list ap;
  va_start(ap, fmt);
  int r = add(table, key, value, file, line, fmt, ap);
  va_end(ap);
  return r;
}

KELMO_API int IntKey_addUnique(AHandle table, int key, void *value, const char *file, int line,
                               const char *fmt, ...) {
  if (IntKey_get(table, key)) return 0;
  if (!fmt)
    return add_traced(table, key, value, file, line, "IntKey_addUnique(%d, %d)",
                      static_cast<int>(table), key);
  va_list ap;
  va_start(ap, fmt);
  int r = add(table, key, value, file, line, fmt, ap);
  va_end(ap);
  return r;
}

KELMO_API void *IntKey_get(AHandle table, int key) {
  IntKeyTable *t = table_of(table);
  if (!t || key < 0) return nullptr;
  UseTable use(t, nullptr, 0);
  auto *p = static_cast<Pair *>(HASH_GET(t->hash, key_word(key)));
  return p ? p->value : nullptr;
}

KELMO_API void IntKey_DELETE(AHandle table, int key, const char *file, int line, const char *fmt,
                             ...) {
  IntKeyTable *t = table_of(table);
  if (!t || key < 0) return;
  UseTable use(t, file, line);
  if (!fmt) {
    HASH_DELETE(t->hash, key_word(key), file, line, "IntKey_delete(%d, %d)",
                static_cast<int>(table), key);
    return;
  }
  va_list ap;
  va_start(ap, fmt);
  hash_delete(t->hash, key_word(key), file, line, fmt, ap);
  va_end(ap);
}

KELMO_API void IntKey_FREE(AHandle table, const char *file, int line, const char *fmt, ...) {
  IntKeyTable *t = table_of(table);
  if (!t) return;
  {
    UseTable use(t, file, line);
    va_list ap;
    va_start(ap, fmt);
    if (fmt)
      hash_free(t->hash, file, line, fmt, ap);
    else
      HASH_FREE(t->hash, file, line, "IntKey_free(%d)", static_cast<int>(table));
    va_end(ap);
    t->hash = nullptr;
  }
  va_list ap;
  va_start(ap, fmt);
  if (fmt)
    H_free(table, file, line, fmt, ap);
  else
    H_FREE(table, file, line, "IntKey_free(%d)", static_cast<int>(table));
  va_end(ap);
  if (--g_live == 0) {
    H_undeclare(g_type);
    g_type = 0;
  }
}

}  // extern "C"
