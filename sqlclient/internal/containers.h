// The library's small containers: an intrusive doubly linked list, a
// circular singly linked list, a scoped buffer, a bounded pointer stack, a
// chained hash table, an object cache, a sorted vector of fixed-size items
// with its field list, a bit vector and the printing of a 16-byte
// identifier. None locks; each belongs to one thread at a time. None
// grows: each keeps the capacity it was made with.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "sqlclient/internal/heap.h"

namespace vxsql {

struct dlink_t;

struct dlist_t {
  dlink_t *next;
  dlink_t *prev;
  dlist_t() { next = prev = reinterpret_cast<dlink_t *>(this); }
  dlist_t(const dlist_t &) = delete;
  dlist_t &operator=(const dlist_t &) = delete;
  bool empty() const { return next == reinterpret_cast<const dlink_t *>(this); }
  dlink_t *sentinel() { return reinterpret_cast<dlink_t *>(this); }
  void dls_insert(dlink_t *link);
  void dls_append(dlink_t *link);
  void *dls_remove_first();
  void *dls_remove_last();
  static void *operator new(size_t size, hm_hdl_t *heap) noexcept;
  static void operator delete(void *, hm_hdl_t *) noexcept {}
};

// The first two fields match dlist_t's, so the head acts as a sentinel link.
struct dlink_t {
  dlink_t *next = nullptr;
  dlink_t *prev = nullptr;
  void *owner = nullptr;
  void *dln_remove();
};

class dlist_iter_t {
 public:
  explicit dlist_iter_t(dlist_t *list) : list_(list), cur_(list->sentinel()) {}
  void *dli_get_next();
  void dli_remove();

 private:
  dlist_t *list_;
  dlink_t *cur_;
};

class dlist_backiter_t {
 public:
  explicit dlist_backiter_t(dlist_t *list) : list_(list), cur_(list->sentinel()) {}
  void *dli_get_next();

 private:
  dlist_t *list_;
  dlink_t *cur_;
};

struct slink {
  slink *next = nullptr;
  void *data = nullptr;
};

class slist {
 public:
  slist() = default;
  slist(slink *link, void *data) { append(link, data); }
  slist(const slist &) = delete;
  slist &operator=(const slist &) = delete;
  void append(slink *link, void *data);
  void insert(void *after, slink *link, void *data);
  void remove(void *data);
  void truncate(void *data);
  void clear();
  void hm_clear(hm_hdl_t *heap);
  void reset();
  int count() const { return count_; }
  void *get_nth(int n);
  slink *last() const { return last_; }

 private:
  slink *last_ = nullptr;
  int count_ = 0;
  int cached_pos_ = -1;
  slink *cached_ = nullptr;
};

class slist_iterator {
 public:
  explicit slist_iterator(const slist &list) : last_(list.last()) {}
  void *operator()();

 private:
  slink *cur_ = nullptr;
  slink *last_;
  bool done_ = false;
};

class zm_malloc_t {
 public:
  zm_malloc_t(unsigned char **out, const int &size);
  zm_malloc_t(char **out, const int &size);
  zm_malloc_t(char **, const int &, int, int) {}
  ~zm_malloc_t() { delete[] block_; }
  zm_malloc_t(const zm_malloc_t &) = delete;
  zm_malloc_t &operator=(const zm_malloc_t &) = delete;

 private:
  unsigned char *block_ = nullptr;
};

class gstack_t {
 public:
  gstack_t(int capacity, int &error);
  ~gstack_t() { delete[] items_; }
  gstack_t(const gstack_t &) = delete;
  gstack_t &operator=(const gstack_t &) = delete;
  int gs_push(void *p);
  int gs_pop(void **out);
  int gs_stack_top() const { return top_; }

 private:
  void **items_ = nullptr;
  int top_ = -1;
  int capacity_ = 0;
};

using ht_hash_fn = int (*)(void *owner_or_key);
using ht_match_fn = int (*)(void *owner, void *key);

class hash_tab_t {
 public:
  static constexpr uint16_t kMark = 0xABCD;
  // The area: a 16-bit mark, a 32-bit bucket count, then `count` list
  // heads; at least area_size(count) bytes, suitably aligned.
  static size_t area_size(int count) { return 8 + sizeof(dlist_t) * static_cast<size_t>(count); }
  hash_tab_t(void *area, int count, ht_hash_fn hash, ht_match_fn match);
  void ht_insert(dlink_t *link);
  void *ht_search(void *key);
  dlist_t *ht_list(void *key);
  bool ok() const { return ok_; }

 private:
  dlist_t *bucket(int i) { return reinterpret_cast<dlist_t *>(static_cast<char *>(area_) + 8) + i; }
  int count_;
  void *area_;
  ht_hash_fn hash_;
  ht_match_fn match_;
  bool ok_ = true;
};

using gc_release_fn = int (*)(void *object);
using gc_hash_fn = uint16_t (*)(void *object_or_key);
using gc_match_fn = int (*)(void *object, void *key);

struct gc_link_t {
  dlink_t usage;
  dlink_t chain;
  uint16_t bucket = 0xFFFF;
  gc_match_fn match = nullptr;
  void *object = nullptr;
};

class gcache_t {
 public:
  gcache_t(int capacity, int buckets, gc_release_fn release, gc_hash_fn hash, gc_match_fn match);
  ~gcache_t();
  gcache_t(const gcache_t &) = delete;
  gcache_t &operator=(const gcache_t &) = delete;
  int gc_insert(void *object);
  void *gc_search(void *key);
  void *gc_remove(void *key);
  int gc_free_all();

 private:
  gc_link_t *find(void *key);
  void unhook(gc_link_t *e);
  uint16_t zero_ = 0;
  uint16_t capacity_;
  uint16_t buckets_;
  dlist_t usage_;
  hash_tab_t *table_ = nullptr;
  gc_release_fn release_;
  gc_hash_fn hash_;
  gc_match_fn match_;
  gc_link_t *entries_ = nullptr;
  void *area_ = nullptr;
};

// Sorted vector of fixed-size items.
class vec_list_t {
 public:
  enum Flags : uint16_t { kSorted = 1, kFromHandle = 2, kOnHeap = 4, kNeither = 8 };
  vec_list_t(int item_size, int capacity, uint16_t flags, hm_hdl_t *heap = nullptr);
  vec_list_t(const vec_list_t &other);
  vec_list_t &operator=(const vec_list_t &other);
  virtual ~vec_list_t();
  virtual int vl_compare(const void *a, const void *b) const;
  int vl_add_item(const void *item);
  void *operator[](int i);
  int count() const { return count_; }
  int capacity() const { return capacity_; }
  int item_size() const { return item_size_; }
  const unsigned char *items() const { return items_; }

 protected:
  bool storage_ok() const { return items_ != nullptr || capacity_ == 0; }

 private:
  void take_storage();
  void release_storage();
  uint16_t flags_;
  uint16_t capacity_;
  uint16_t count_ = 0;
  int32_t item_size_;
  unsigned char *items_ = nullptr;
  hm_hdl_t *heap_;
};

class vecl_iter_t {
 public:
  explicit vecl_iter_t(const vec_list_t &list)
      : left_(list.count()), total_(list.count()), size_(list.item_size()), first_(list.items()) {}
  const void *vli_get_next();
  const void *vli_get_prev();
  void vli_rewind() {
    left_ = total_;
    cur_ = nullptr;
  }

 private:
  int left_;
  const unsigned char *cur_ = nullptr;
  int total_;
  int size_;
  const unsigned char *first_;
};

// A field descriptor of a field list: 40 bytes.
struct fld_desc_t {
  int32_t field;  // -1 when unset
  uint32_t value;
  int16_t type;
  uint8_t flag;
  uint8_t pad;
  const char *name;
  int32_t value32;
  int16_t value16;
  int16_t charset;
  int32_t collation;
  int32_t pad2;
};
static_assert(sizeof(fld_desc_t) == 40, "field descriptor: 40 bytes");

class fld_list_t : public vec_list_t {
 public:
  // Allocation types: 1 sorted on the general heap, 2 and 3 unsorted.
  fld_list_t(int count, alloctype_t type);
  // Storage from the handle: allocation type 0 sorted, 2 unsorted.
  fld_list_t(int count, hm_hdl_t *heap, alloctype_t type);
  int vl_compare(const void *a, const void *b) const override;
  int fl_add_fld(int field, uint32_t value, int type, uint8_t flag, const char *name, int32_t value32,
                 int16_t value16, int16_t charset, int32_t collation);
  bool valid() const { return valid_; }

 private:
  static uint16_t flags_for(alloctype_t type, bool *valid);
  static uint16_t heap_flags_for(alloctype_t type, bool *valid);
  bool valid_ = true;
};

// Iterates a field list: the field number (-1 at the end) and its
// attributes.
class fldl_iter_t {
 public:
  explicit fldl_iter_t(const fld_list_t &list) : it_(list) {}
  int fli_get_next(uint32_t *value, int16_t *type, uint8_t *flag, const char **name);

 private:
  vecl_iter_t it_;
};

// A field value: the field number first; 32 bytes.
struct fld_val_t {
  int32_t field;
  int32_t length;
  const void *value;
  int64_t number;
  int32_t type;
  int32_t pad;
};
static_assert(sizeof(fld_val_t) == 32, "field value: 32 bytes");

class fldl_val_t : public vec_list_t {
 public:
  explicit fldl_val_t(alloctype_t type);
  fldl_val_t(int count, alloctype_t type);
  fldl_val_t(int count, hm_hdl_t *heap, alloctype_t type);
  fldl_val_t(const fldl_val_t &other) : vec_list_t(other), valid_(other.valid_) {}
  fldl_val_t &operator=(const fldl_val_t &) { return *this; }  // copies nothing
  int vl_compare(const void *a, const void *b) const override;
  int fv_add(const fld_val_t &v) { return vl_add_item(&v); }
  int fv_any_null() const { return 0; }
  bool valid() const { return valid_; }

 private:
  static uint16_t flags_for(int count, alloctype_t type, bool with_heap, bool *valid);
  bool valid_ = true;
};

class flvl_iter_t {
 public:
  explicit flvl_iter_t(const fldl_val_t &list) : it_(list) {}
  const fld_val_t *fvi_get_nextfv() { return static_cast<const fld_val_t *>(it_.vli_get_next()); }
  const fld_val_t *fvi_get_prevfv() { return static_cast<const fld_val_t *>(it_.vli_get_prev()); }

 private:
  vecl_iter_t it_;
};

// A procedure column descriptor: 40 bytes.
struct proccol_desc_t {
  int32_t field;  // -1 when unset
  int32_t kind;
  uint32_t value;
  int16_t type;
  uint8_t flag;
  uint8_t pad;
  const char *name;
  int32_t value32;
  int16_t value16;
  int16_t pad2;
  int64_t pad3;
};
static_assert(sizeof(proccol_desc_t) == 40, "procedure column descriptor: 40 bytes");

class proccol_desclist_t : public vec_list_t {
 public:
  proccol_desclist_t(int count, alloctype_t type);
  int vl_compare(const void *a, const void *b) const override;
  int pc_add_pcol(int field, int kind, uint32_t value, int type, uint8_t flag, const char *name, int32_t value32,
                  int16_t value16);
  bool valid() const { return valid_; }

 private:
  bool valid_ = true;
};

// A key part: 28 bytes.
struct keypart_t {
  int32_t field;
  uint32_t value;
  int32_t field2;
  int32_t type;
  int32_t flag;  // two bits
  int32_t charset;
  int32_t collation;
};
static_assert(sizeof(keypart_t) == 28, "key part: 28 bytes");

class keydesc_t : public vec_list_t {
 public:
  explicit keydesc_t(alloctype_t type);
  keydesc_t(int count, int duplicates, alloctype_t type);
  keydesc_t(int count, char kind, int duplicates, alloctype_t type);
  int vl_compare(const void *a, const void *b) const override;
  int kd_add_field(int field, uint32_t value, int field2, int type, int flag, int charset, int collation);
  int duplicates() const { return duplicates_; }
  char kind() const { return kind_; }
  bool valid() const { return valid_; }

 private:
  static uint16_t flags_for(alloctype_t type, bool *valid);
  int duplicates_ = 1;
  char kind_ = 'B';
  bool valid_ = true;
};

class zm_bitvector_t {
 public:
  zm_bitvector_t(int bits, int kind);
  zm_bitvector_t(const zm_bitvector_t &other, int kind);
  ~zm_bitvector_t();
  zm_bitvector_t &operator=(const zm_bitvector_t &) = delete;
  int bv_get_nth(int i) const;
  int bv_setbit(int i);
  int bv_clearbit(int i);
  void bv_reset_curpos() { cursor_ = -1; }
  int bv_get_nextset();
  int bv_and(const zm_bitvector_t &other);
  int bv_or(const zm_bitvector_t &other);
  void bv_print(const char *title) const;
  bool ok() const { return bits_ != nullptr; }

 private:
  uint8_t kind_;
  int16_t count_;
  int16_t cursor_ = -1;
  uint8_t *bits_ = nullptr;
};

struct zm_uuid_t {
  uint32_t a;
  uint16_t b;
  uint16_t c;
  uint8_t d[8];
  void uuid_print_dec(const char *prefix) const;
  void uuid_print_hex(const char *prefix) const;
};
static_assert(sizeof(zm_uuid_t) == 16, "uuid: 16 bytes");

}  // namespace vxsql
