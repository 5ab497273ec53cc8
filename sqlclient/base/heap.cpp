// The pooled heap. Each item is one zero-filled block with its 48-byte
// header on the handle's list, so a request's scratch memory goes with one
// walk of the list. The primitive manager is a separate first-fit
// allocator over 51,200-byte chunks with a table of free extents.
#include "sqlclient/internal/heap.h"

#include <string.h>

#include <new>

#include "sqlclient/internal/msg_log.h"
#include "sqlclient/internal/os_layer.h"
#include "sqlclient/internal/settings.h"
#include "vxsql/sqlbase.h"

namespace vxsql {
namespace {

// Heap reports are made under the storage manager's name.
constexpr int kManager = 24;
// Chunk sizes are multiples of this; a larger request gets the next multiple up.
constexpr uint32_t kChunk = 51200;
// Both the table's first size and the amount it grows by.
constexpr uint32_t kTableStep = 2048;

bool g_inited = false;
char g_name[256];
int g_tree_size = 1024;
int g_param_size = 256;
// Made by hm_init under server threading and kept across reinit_hm, so a second start reuses it.
pthread_mutex_t *g_hm_mutex = nullptr;
hm_hdl_t *g_current = nullptr;

// Every chunk the primitive manager obtained: never returned, but kept
// reachable.
struct ChunkNode {
  ChunkNode *next;
  void *chunk;
};
ChunkNode *g_chunks = nullptr;

// The record is allocated before the chunk, so a chunk that cannot be recorded is never obtained.
// If either allocation fails the record is released and null returned. phm_alloc calls this with
// the pool locked, which also covers g_chunks.
char *new_chunk(uint32_t size) {
  auto *node = static_cast<ChunkNode *>(lib_alloc(sizeof(ChunkNode)));
  char *c = node ? static_cast<char *>(lib_alloc(size)) : nullptr;
  if (!c) {
    lib_free(node);
    return nullptr;
  }
  node->chunk = c;
  node->next = g_chunks;
  g_chunks = node;
  return c;
}

void report(const char *name, const char *detail, int code = -20001) { log_panic_err(kManager, name, detail, code); }

// The list is a ring through the handle's own list member, so both neighbours exist and no end
// test is needed. The item must be linked: its pointers are null afterwards, and a second call
// would follow them.
void unlink_item(heap_item_t *h) {
  h->prev->next = h->next;
  h->next->prev = h->prev;
  h->next = h->prev = nullptr;
}

// Locks the pool when server-threaded; false (after the report) on failure.
bool lock_pool(const char *who) {
  // Without server threading, or before hm_init has made the mutex, there is nothing to lock and
  // the call succeeds.
  if (!env_is_server_threaded() || !g_hm_mutex) return true;
  const int rc = os_acquire_mutex_lock(g_hm_mutex, 0);
  if (rc != 0) {
    report(who, "1", rc);
    return false;
  }
  return true;
}

void unlock_pool() {
  // Tests the same condition as lock_pool, so a mutex that was not taken is not released.
  if (env_is_server_threaded() && g_hm_mutex) os_release_mutex_lock(g_hm_mutex);
}

// An entry at index i, growing the table by 2048 zeroed entries when i is
// past its end; false when it cannot grow (the table is then unchanged).
bool ensure_entry(uint32_t i) {
  // One step is enough because callers pass at most the current high mark: index 2048 in a table
  // of 2048 entries grows it to 4096.
  if (i < phm_pooltbl_size) return true;
  const uint32_t grown = phm_pooltbl_size + kTableStep;
  auto *t = static_cast<phm_pool_itmhdr_t *>(lib_alloc(sizeof(phm_pool_itmhdr_t) * grown));
  if (!t) return false;
  // The old table is released after the copy, and a failed allocation has already returned with it
  // intact.
  memcpy(t, phm_pool_head.table, sizeof(phm_pool_itmhdr_t) * phm_pooltbl_size);
  lib_free(phm_pool_head.table);
  phm_pool_head.table = t;
  phm_pooltbl_size = grown;
  return true;
}

}  // namespace

phm_pool_head_t phm_pool_head;
// Must describe the allocated table: phm_alloc sizes the first one from it and ensure_entry copies
// this many entries.
uint32_t phm_pooltbl_size = kTableStep;
phm_stats_t phm_stats;
// Nonzero makes phm_alloc and phm_free dump the table while they hold the pool.
int phm_debug = 0;

int hm_init(const char *name) {
  if (g_inited) return 0;
  g_inited = true;
  snprintf(g_name, sizeof g_name, "%s", name ? name : "");
  // The defaults are put back before the settings are read, so a restart after reinit_hm does not
  // keep sizes from the previous start.
  g_tree_size = 1024;
  g_param_size = 256;
  env_get_attr(g_name, 13, sizeof g_tree_size, &g_tree_size);
  env_get_attr(g_name, 14, sizeof g_param_size, &g_param_size);
  if (!env_is_server_threaded()) return 0;
  int status = 0;
  if (!g_hm_mutex) g_hm_mutex = os_acquire_mutex_handle("hm_mutex", &status);
  return status;
}

// Clears just the flag: the sizes stay in force until the next hm_init, and existing handles keep
// the size they copied.
void reinit_hm() { g_inited = false; }

int hm_chunk_size(int size_kind) { return size_kind ? g_tree_size : g_param_size; }

hm_hdl_t::hm_hdl_t(int size_kind, alloctype_t) {
  data_ = static_cast<hm_data_t *>(lib_alloc(sizeof(hm_data_t)));
  if (!data_) {
    report("hm_hdl_t__ct", "1");
    return;
  }
  data_->use_count = 1;
  // An empty list is the head pointing at itself in both directions; inserting and unlinking rely
  // on that.
  data_->list.next = data_->list.prev = &data_->list;
  data_->chunk_size = hm_chunk_size(size_kind);
  // The byte count starts at the chunk size although no chunk is obtained: 1024 at first, 1120
  // after two items of 48 bytes of header.
  data_->bytes = static_cast<uint32_t>(data_->chunk_size);
}

// A copy shares the items and counters of the other handle and adds itself to the use count;
// nothing is duplicated.
hm_hdl_t::hm_hdl_t(const hm_hdl_t &other, alloctype_t) : data_(other.data_) {
  if (data_) ++data_->use_count;
}

hm_hdl_t::~hm_hdl_t() {
  if (!data_) {
    report("hm_hdl_t__dt", "!this");
    return;
  }
  if (--data_->use_count > 0) return;
  // The items go before data_, because the head of their list lives inside it.
  hmh_hdl_free();
  lib_free(data_);
  data_ = nullptr;
}

// The handle argument just selects this overload; the memory comes from lib_alloc and so outlives
// that handle. Being noexcept, a null result makes the new expression yield null without running
// the constructor.
void *hm_hdl_t::operator new(size_t size, const hm_hdl_t &) noexcept {
  void *p = lib_alloc(size);
  if (!p) report("hm_hdl_t_operator new", "1");
  return p;
}

void hm_hdl_t::operator delete(void *p) noexcept { lib_free(p); }
// The matching form that the language calls if a constructor throws after the operator new above.
void hm_hdl_t::operator delete(void *p, const hm_hdl_t &) noexcept { lib_free(p); }

void *heap_item_t::hi_alloc(size_t length, int zero) {
  // A cursor of 0 means nothing has been handed out yet, so the first piece starts at data.
  const uintptr_t at = cursor ? cursor : reinterpret_cast<uintptr_t>(data);
  if (at % 8 != 0) {
    report("hi_alloc", "1");
    return nullptr;
  }
  const size_t step = (length + 7) & ~size_t{7};
  // Near SIZE_MAX the rounding wraps and step comes out below length, which is refused. A negative
  // free_space is tested before the cast, which would turn it into a huge room. Otherwise 33 bytes
  // take a step of 40.
  if (step < length || free_space < 0 || step > static_cast<size_t>(free_space) || at == 0) return nullptr;
  void *p = reinterpret_cast<void *>(at);
  // Clears the length asked for, not the padding up to the next multiple of 8.
  if (zero == 1 && length) memset(p, 0, length);
  cursor = at + step;
  free_space -= static_cast<int32_t>(step);
  return p;
}

void *hm_hdl_t::hmh_alloc(size_t length, int) {
  if (!data_) {
    report("hmh_alloc", "!this");
    return nullptr;
  }
  // Keeps the sum of header and length from wrapping to a small block.
  if (length > SIZE_MAX - sizeof(heap_item_t)) {
    report("heap_item_t_C", "2");
    report("hmh_alloc", "!tmp");
    return nullptr;
  }
  auto *h = static_cast<heap_item_t *>(lib_alloc(sizeof(heap_item_t) + length));
  if (!h) {
    report("heap_item_t_C", "2");
    report("hmh_alloc", "!tmp");
    return nullptr;
  }
  h->owner = h;
  // A zero length still makes a listed and counted header but returns null. hmh_itm_free ignores
  // null, so such an item goes with hmh_hdl_free.
  h->data = length ? reinterpret_cast<char *>(h) + sizeof(heap_item_t) : nullptr;
  h->size = sizeof(heap_item_t);
  // Appends at the tail; the item's own links are set first, while list.prev still names the old
  // last item.
  h->next = &data_->list;
  h->prev = data_->list.prev;
  data_->list.prev->next = h;
  data_->list.prev = h;
  // Just the header is counted, so the statistics do not reflect the lengths asked for.
  data_->bytes += sizeof(heap_item_t);
  data_->items += 1;
  data_->free_space += static_cast<uint32_t>(h->free_space);
  return h->data;
}

void hm_hdl_t::hmh_itm_free(void *p) {
  if (!data_) {
    report("hmh_itm_free", "!this");
    return;
  }
  if (!p) return;
  // The header lies directly in front of the address handed out. Its data field must name that
  // same address, which catches a pointer into the middle of an item.
  auto *h = reinterpret_cast<heap_item_t *>(static_cast<char *>(p) - sizeof(heap_item_t));
  if (h->data != p) {
    report("hmh_itm_free", "2");
    return;
  }
  // Unlinking needs just the neighbours, so an item of another handle can be freed here as well.
  // The counters are not lowered.
  unlink_item(h);
  lib_free(h);
}

void hm_hdl_t::hmh_hdl_free() {
  if (!data_) {
    report("hmh_hdl_free", "!this");
    return;
  }
  // Takes items from the tail until the head points at itself again, so the handle can go on
  // allocating.
  while (data_->list.prev != &data_->list) {
    heap_item_t *h = data_->list.prev;
    unlink_item(h);
    lib_free(h);
  }
}

void hm_hdl_t::hmh_getstats(hm_stats_t &out) const {
  if (!data_) {
    report("hm_hdl_t_stat", "!this");
    return;
  }
  out = hm_stats_t{data_->bytes, 0, data_->items, 0, 0, data_->free_space};
}

void hm_hdl_t::hmh_prn_itmstats() {
  if (!data_) return;
  tpe_errlog_mesg(0, "=================== Item stats==================\n\n");
  tpe_errlog_mesg(0, "Item id     Start Pointer  End pointer   Item Size  Free Sp\n\n");
  tpe_errlog_mesg(0, "-------     -------------  -----------   ---------  -------\n\n");
  int n = 0;
  for (heap_item_t *h = data_->list.next; h != &data_->list; h = h->next) {
    // The row is staged in fields of the shared data, so printing writes to it.
    data_->prn_size = h->size;
    data_->prn_start = reinterpret_cast<uintptr_t>(h);
    data_->prn_end = data_->prn_start + h->size;
    tpe_errlog_mesg(0, "%7d     %11d   %11d   %10d  %10d\n", ++n, static_cast<int>(data_->prn_start),
                    static_cast<int>(data_->prn_end), static_cast<int>(h->size), h->free_space);
  }
  tpe_errlog_mesg(0, "\n");
}

hm_hdl_t *hm_getcur_hdl() { return g_current; }

void *hm_alloc(size_t length) {
  if (!g_current) {
    report("hm_alloc", "1");
    return nullptr;
  }
  return g_current->hmh_alloc(length, 1);
}

void hm_free(void *p) {
  if (!g_current) {
    report("hm_free", "1");
    return;
  }
  g_current->hmh_itm_free(p);
}

void *phm_pool_itmhdr_t::pi_alloc(uint32_t n) {
  if (size == 0 || size < n) return nullptr;
  char *p = start;
  // Pieces come off the front. An exact fit leaves size 0, which marks the entry as empty and
  // reusable.
  start += n;
  size -= n;
  return p;
}

void phm_pool_itmhdr_t::pi_merge_itm(phm_pool_itmhdr_t &other) {
  // Adds sizes without looking at addresses: the caller must know that the other extent begins
  // where this one ends.
  size += other.size;
  other.start = nullptr;
  other.size = 0;
}

void phm_pool_itmhdr_t::pi_print_itm(const char *prefix) const {
  tpe_errlog_mesg(0, "%s", prefix ? prefix : "");
  tpe_errlog_mesg(0, "itm ptr = %10d , itm_size = %10d   \n", static_cast<int>(reinterpret_cast<uintptr_t>(start)),
                  static_cast<int>(size));
}

void *phm_pool_head_t::phm_alloc(uint32_t size) {
  if (!lock_pool("phm_alloc")) return nullptr;
  // 51201 gives (51201 + 51199) / 51200 = 2 chunks, or 102400 bytes. The sum can wrap near
  // UINT32_MAX, so the next test rejects such sizes before the result is used.
  const uint32_t chunk = size <= kChunk ? kChunk : (size + kChunk - 1) / kChunk * kChunk;
  if (size > UINT32_MAX - kChunk) {
    unlock_pool();
    report("phm_alloc", "2");
    return nullptr;
  }
  // The first request sets up the table and a first chunk together, or neither, so a non-null
  // table has storage behind it.
  if (!table) {
    table = static_cast<phm_pool_itmhdr_t *>(lib_alloc(sizeof(phm_pool_itmhdr_t) * phm_pooltbl_size));
    char *c = table ? new_chunk(chunk) : nullptr;
    if (!c) {
      lib_free(table);
      table = nullptr;
      unlock_pool();
      report("phm_alloc", "1");
      return nullptr;
    }
    table[0] = {c, chunk};
    phm_stats.chunks = 1;
    high_mark = 1;
  }
  void *result = nullptr;
  int32_t first_empty = -1;
  uint32_t used = 0;
  // First fit: the first extent large enough wins. The first empty entry is remembered in case a
  // new chunk needs a place.
  for (uint32_t i = 0; i < high_mark; ++i) {
    if (table[i].size == 0) {
      if (first_empty < 0) first_empty = static_cast<int32_t>(i);
      continue;
    }
    if ((result = table[i].pi_alloc(size)) != nullptr) {
      used = i;
      break;
    }
  }
  // Nothing fitted, so a new chunk goes into an empty entry if there is one, else behind the high
  // mark.
  if (!result) {
    char *c = new_chunk(chunk);
    if (!c) {
      unlock_pool();
      report("phm_alloc", "2");
      return nullptr;
    }
    uint32_t slot;
    if (first_empty >= 0) {
      slot = static_cast<uint32_t>(first_empty);
    } else {
      slot = high_mark;
      if (!ensure_entry(slot)) {
        unlock_pool();
        report("phm_alloc", "1");
        return nullptr;
      }
      high_mark = slot + 1;
    }
    ++phm_stats.chunks;
    table[slot] = {c, chunk};
    result = table[slot].pi_alloc(size);
    used = slot;
    if (!result) {
      unlock_pool();
      report("phm_alloc", "4");
      return nullptr;
    }
  }
  // If the last entry in use was just used up, the mark drops past it and any empty ones before
  // it. A first request of 51200 bytes leaves it at 0.
  if (used + 1 == high_mark)
    while (high_mark > 0 && table[high_mark - 1].size == 0) --high_mark;
  phm_stats.high_mark = high_mark;
  if (phm_debug) {
    phm_print_tbl("PHM table in phm_alloc :");
    tpe_errlog_mesg(0, "In phm_alloc :reqd chunk sz = %d\n", static_cast<int>(size));
    tpe_errlog_mesg(0, "In phm_alloc :allocated ptr = %d\n", static_cast<int>(reinterpret_cast<uintptr_t>(result)));
    phm_prn_stats(0, 0);
  }
  unlock_pool();
  return result;
}

// Blocks carry no header, so the caller must pass the size it asked for; a wrong one would corrupt
// the neighbour tests and totals.
int phm_pool_head_t::phm_free(void *p, uint32_t size) {
  if (!table || !p) return -1;
  if (!lock_pool("phm_free")) return -1;
  if (phm_debug) {
    phm_print_tbl("PHM table in phm_free :");
    tpe_errlog_mesg(0, "In phm_free :freed item sz = %d\n", static_cast<int>(size));
    tpe_errlog_mesg(0, "In phm_free :freed item ptr= %d\n", static_cast<int>(reinterpret_cast<uintptr_t>(p)));
  }
  const char *cp = static_cast<const char *>(p);
  int32_t left = -1, right = -1, first_empty = -1;
  // Looks for the extent ending at p and the one starting at p + size, skipping empty entries
  // whose start no longer counts.
  for (uint32_t i = 0; i < high_mark && (left < 0 || right < 0); ++i) {
    if (table[i].size == 0) {
      if (first_empty < 0) first_empty = static_cast<int32_t>(i);
      continue;
    }
    if (left < 0 && table[i].pi_is_lmergeable(cp))
      left = static_cast<int32_t>(i);
    else if (right < 0 && table[i].pi_is_rmergeable(cp, size))
      right = static_cast<int32_t>(i);
  }
  int rc = 0;
  if (left >= 0 && right >= 0) {
    // The block joins the left extent first, which makes it touch the right one. With 1000 on the
    // left, 1000 freed and 49200 on the right, the left entry ends at 51200 and the right becomes
    // empty.
    table[left].size += size;
    table[left].pi_merge_itm(table[right]);
    if (static_cast<uint32_t>(right) + 1 == high_mark) --high_mark;
    ++phm_stats.double_merges;
  } else if (right >= 0) {
    table[right].start = const_cast<char *>(cp);
    table[right].size += size;
    ++phm_stats.single_merges;
  } else if (left >= 0) {
    table[left].size += size;
    ++phm_stats.single_merges;
  } else if (first_empty >= 0) {
    table[first_empty] = {const_cast<char *>(cp), size};
  } else if (ensure_entry(high_mark)) {
    table[high_mark++] = {const_cast<char *>(cp), size};
  } else {
    report("phm_free", "1");
    rc = -1;
  }
  phm_stats.high_mark = high_mark;
  unlock_pool();
  return rc;
}

// Takes no lock itself, since phm_alloc and phm_free call it with the pool already held.
void phm_pool_head_t::phm_print_tbl(const char *title) const {
  tpe_errlog_mesg(0, "\n\n");
  tpe_errlog_mesg(0, "==================================\n");
  tpe_errlog_mesg(0, "%s\n", title ? title : "");
  tpe_errlog_mesg(0, "pool_high_mark = %d\n", static_cast<int>(high_mark));
  for (uint32_t i = 0; table && i < high_mark; ++i) {
    tpe_errlog_mesg(0, "count = %3d ,", static_cast<int>(i + 1));
    table[i].pi_print_itm("");
  }
  tpe_errlog_mesg(0, "==================================\n");
}

void phm_pool_head_t::phm_prn_stats(uintptr_t start, uintptr_t end) {
  // Both totals are recounted on each call, over the entries below the high mark.
  phm_stats.total_free = 0;
  phm_stats.empty_entries = 0;
  for (uint32_t i = 0; table && i < high_mark; ++i) {
    phm_stats.total_free += table[i].size;
    if (table[i].size == 0) ++phm_stats.empty_entries;
  }
  phm_stats.start = start;
  phm_stats.end = end;
  tpe_errlog_mesg(0, "\n\n");
  tpe_errlog_mesg(0, "P r i m i t i v e   H e a p  M a n a g e r   S t a t s\n\n");
  tpe_errlog_mesg(0, "High Mark  Single merges    Double merges   No:Of Big Chunks \n");
  tpe_errlog_mesg(0, "--------- ---------------  ---------------  ----------------- \n");
  tpe_errlog_mesg(0, "%7d   %11d   %11d   %10d \n", static_cast<int>(high_mark),
                  static_cast<int>(phm_stats.single_merges), static_cast<int>(phm_stats.double_merges),
                  static_cast<int>(phm_stats.chunks));
  tpe_errlog_mesg(0, " Chunk Start Addr.  Chunk End Addr. Total free_mem  No:Of Free entries \n");
  tpe_errlog_mesg(0, " -----------------  --------------- -------------- ------------------- \n");
  tpe_errlog_mesg(0, "%10d     %10d    %10d      %10d\n", static_cast<int>(start), static_cast<int>(end),
                  static_cast<int>(phm_stats.total_free), static_cast<int>(phm_stats.empty_entries));
}

void phm_reset_for_tests() {
  // The chunks stay allocated by design; tests track their own.
  lib_free(phm_pool_head.table);
  phm_pool_head.table = nullptr;
  phm_pool_head.high_mark = 0;
  // Goes back together with the table pointer: the next phm_alloc allocates a new table of exactly
  // this many entries.
  phm_pooltbl_size = kTableStep;
  phm_stats = phm_stats_t{};
}

}  // namespace vxsql
