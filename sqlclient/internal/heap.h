// The pooled heap: heap handles whose items all go with one call (the
// scratch memory of one request), and the primitive first-fit manager over
// big chunks.
#pragma once

#include <pthread.h>
#include <stddef.h>
#include <stdint.h>

namespace vxsql {

enum alloctype_t { ALLOC_DEFAULT = 0, ALLOC_HEAP = 1, ALLOC_HANDLE = 2, ALLOC_NONE = 3 };

// The 48 bytes in front of every block a handle hands out.
struct heap_item_t {
  heap_item_t *next;
  heap_item_t *prev;
  heap_item_t *owner;  // the header itself
  void *data;          // the address handed out; the check word on release
  uintptr_t cursor;    // sub-allocation cursor: 0, nothing sub-allocates
  int32_t free_space;  // 0 with the cursor at 0
  uint32_t size;       // 48 for items of hmh_alloc
  // Sub-allocation: `length` bytes at the cursor (a cursor of 0 stands at
  // the block's data), cleared when `zero` is 1; the cursor advances by
  // `length` rounded up to 8 and the free space shrinks by as much. Null
  // when the free space cannot take it, and for a cursor that is not a
  // multiple of 8 (a panic, "hi_alloc" "1"). Items of hmh_alloc start
  // with no free space, so nothing in the library sub-allocates.
  void *hi_alloc(size_t length, int zero);
};
static_assert(sizeof(heap_item_t) == 48, "item header: 48 bytes");

struct hm_stats_t {
  uint32_t bytes;
  uint32_t zero1;
  uint32_t items;
  uint32_t zero2;
  uint32_t zero3;
  uint32_t free_space;
};

struct hm_data_t {
  int16_t use_count;
  heap_item_t list;  // sentinel of the circular item list (next, prev used)
  int32_t chunk_size;
  uint32_t bytes;
  uint32_t items;
  uint32_t free_space;
  uint32_t counters[3];
  uint32_t prn_size;
  uintptr_t prn_start;
  uintptr_t prn_end;
};

class hm_hdl_t {
 public:
  hm_hdl_t(int size_kind, alloctype_t type);
  hm_hdl_t(const hm_hdl_t &other, alloctype_t type);
  ~hm_hdl_t();
  hm_hdl_t &operator=(const hm_hdl_t &) = delete;
  static void *operator new(size_t size, const hm_hdl_t &) noexcept;
  static void operator delete(void *p) noexcept;
  static void operator delete(void *p, const hm_hdl_t &) noexcept;

  void *hmh_alloc(size_t length, int flag);
  void hmh_itm_free(void *p);
  void hmh_hdl_free();
  void hmh_getstats(hm_stats_t &out) const;
  void hmh_prn_itmstats();
  hm_data_t *data() const { return data_; }

 private:
  hm_data_t *data_ = nullptr;
};

int hm_init(const char *name);
void reinit_hm();
hm_hdl_t *hm_getcur_hdl();
void *hm_alloc(size_t length);
void hm_free(void *p);
int hm_chunk_size(int size_kind);

struct phm_pool_itmhdr_t {
  char *start;
  uint32_t size;
  void *pi_alloc(uint32_t size);
  bool pi_is_lmergeable(const char *p) const { return size && start + this->size == p; }
  bool pi_is_rmergeable(const char *p, uint32_t n) const { return size && p + n == start; }
  void pi_merge_itm(phm_pool_itmhdr_t &other);
  void pi_print_itm(const char *prefix) const;
};

struct phm_stats_t {
  uint32_t chunks;
  uint32_t single_merges;
  uint32_t double_merges;
  uint32_t high_mark;
  uint32_t total_free;
  uintptr_t start;
  uintptr_t end;
  uint32_t empty_entries;
};

struct phm_pool_head_t {
  uint32_t high_mark = 0;
  phm_pool_itmhdr_t *table = nullptr;
  void *phm_alloc(uint32_t size);
  int phm_free(void *p, uint32_t size);
  void phm_print_tbl(const char *title) const;
  void phm_prn_stats(uintptr_t start, uintptr_t end);
};

extern phm_pool_head_t phm_pool_head;
extern uint32_t phm_pooltbl_size;
extern phm_stats_t phm_stats;
extern int phm_debug;
// Test hook: forgets the primitive pool (its chunks are never returned).
void phm_reset_for_tests();

}  // namespace vxsql
