// Chunk sort and run merge.
#include "sort/merge.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "kelmo/errout.h"
#include "sort/buffer.h"
#include "sort/messages.h"
#include "sort/offset.h"
#include "sort/trace.h"

namespace zaksort {

namespace {

Chunk g_chunk;

struct Region {
  uint64_t first;      // number of the run's first record
  uint64_t size;       // records of the run
  int64_t start_byte;  // where the run starts in the record file
  int64_t end_byte;
};
std::vector<Region> g_regions;

// One run being merged: its unread bytes and a buffer of what was read.
struct Run {
  int64_t next_byte = 0, end_byte = 0;
  uint64_t remaining = 0;
  uint8_t *buffer = nullptr;
  int64_t capacity = 0, pos = 0, fill = 0;
  const uint8_t *record = nullptr;
  int64_t length = 0;
  uint64_t prefix = 0;  // as in the chunk index
  bool live = false;
};

struct Merge {
  int fd = -1;
  RecordFormatSummary summary = {RECORD_FORMAT_UNDEFINED, 0, 0};
  std::vector<Run> runs;
  std::vector<int> tree;  // tree[0] the winner, tree[1..k-1] the losers
  bool pending = false;   // the winner's record was handed out
  bool descending = false;  // the prefixes' order (prefix_order, without the call)
  size_t memory_next = 0; // the kept chunk: next index entry
} g_merge;

// Merge sort of an array of elements of `size` bytes (the left part is
// even-sized, so pairs stay together).
template <typename Less>
void merge_sort_impl(uint8_t *a, size_t n, size_t size, uint8_t *scratch, Less positive) {
  if (n < 2) return;
  if (n == 2) {
    if (positive(a, a + size)) {
      uint8_t tmp[64];
      for (size_t done = 0; done < size; done += sizeof tmp) {
        size_t k = std::min(sizeof tmp, size - done);
        std::memcpy(tmp, a + done, k);
        std::memcpy(a + done, a + size + done, k);
        std::memcpy(a + size + done, tmp, k);
      }
    }
    return;
  }
  size_t left = n / 2;
  if (left % 2) ++left;
  merge_sort_impl(a, left, size, scratch, positive);
  merge_sort_impl(a + left * size, n - left, size, scratch, positive);
  uint8_t *l = a, *le = a + left * size, *r = le, *re = a + n * size, *out = scratch;
  while (l < le && r < re) {
    if (positive(l, r)) {
      std::memcpy(out, r, size);
      r += size;
    } else {
      std::memcpy(out, l, size);
      l += size;
    }
    out += size;
  }
  while (l < le) {
    std::memcpy(out, l, size);
    l += size;
    out += size;
  }
  std::memcpy(a, scratch, static_cast<size_t>(out - scratch));
}

// The same for the chunk index, without the byte copies of the generic
// form; different key prefixes decide here without a call.
struct EntryOrder {
  bool descending = prefix_descending();
  uint64_t decided = 0;  // comparisons the prefixes decided
  // True when a comes after b.
  bool after(const ChunkEntry &a, const ChunkEntry &b) {
    if (a.prefix != b.prefix) {
      ++decided;
      return (a.prefix > b.prefix) != descending;
    }
    return compare_chunk_entries(&a, &b) > 0;
  }
};

void sort_entries(ChunkEntry *a, size_t n, ChunkEntry *scratch, EntryOrder &order) {
  if (n < 2) return;
  if (n == 2) {
    if (order.after(a[0], a[1])) std::swap(a[0], a[1]);
    return;
  }
  size_t left = n / 2;
  if (left % 2) ++left;
  sort_entries(a, left, scratch, order);
  sort_entries(a + left, n - left, scratch, order);
  size_t i = 0, j = left, k = 0;
  while (i < left && j < n) {
    if (order.after(a[i], a[j])) scratch[k++] = a[j++];
    else scratch[k++] = a[i++];
  }
  while (i < left) scratch[k++] = a[i++];
  std::memcpy(a, scratch, k * sizeof(ChunkEntry));
}

// A stable least-significant-digit radix sort of the entries on their key
// prefixes (11 bits a pass; a pass whose digit is the same in every entry
// is left out), then the stable merge sort within each group of equal
// prefixes. Both orders are stable and agree on different prefixes, and the
// full comparison breaks ties by arrival, so the result is the merge sort's.
void radix_sort_entries(ChunkEntry *a, size_t n, ChunkEntry *scratch) {
  constexpr int kBits = 11, kPasses = (64 + kBits - 1) / kBits;
  constexpr size_t kDigits = size_t{1} << kBits;
  const uint64_t flip = prefix_descending() ? ~uint64_t{0} : 0;
  std::vector<uint32_t> counts(kPasses * kDigits, 0);
  for (size_t i = 0; i < n; ++i) {
    uint64_t k = a[i].prefix ^ flip;
    for (int p = 0; p < kPasses; ++p) ++counts[p * kDigits + ((k >> (p * kBits)) & (kDigits - 1))];
  }
  ChunkEntry *from = a, *to = scratch;
  for (int p = 0; p < kPasses; ++p) {
    uint32_t *c = &counts[p * kDigits];
    uint64_t first = ((from[0].prefix ^ flip) >> (p * kBits)) & (kDigits - 1);
    if (c[first] == n) continue;  // one digit throughout: the order stands
    uint32_t sum = 0;
    for (size_t d = 0; d < kDigits; ++d) {
      uint32_t k = c[d];
      c[d] = sum;
      sum += k;
    }
    for (size_t i = 0; i < n; ++i) to[c[((from[i].prefix ^ flip) >> (p * kBits)) & (kDigits - 1)]++] = from[i];
    std::swap(from, to);
  }
  if (from != a) std::memcpy(a, from, n * sizeof(ChunkEntry));
  EntryOrder order;
  for (size_t i = 0; i < n;) {
    size_t j = i + 1;
    while (j < n && a[j].prefix == a[i].prefix) ++j;
    if (j - i > 1) sort_entries(a + i, j - i, scratch, order);
    i = j;
  }
}

void sort_chunk() {
  if (g_chunk.count < 2) return;
  auto *scratch = static_cast<ChunkEntry *>(std::malloc(g_chunk.count * sizeof(ChunkEntry)));  // "merge sort scratch space"
  if (scratch) {
    sort_chunk_index(g_chunk.index, g_chunk.count, scratch, !(trace_level & TRACE_COMPARE));
    std::free(scratch);
  } else {
    std::qsort(g_chunk.index, g_chunk.count, sizeof(ChunkEntry),
               [](const void *a, const void *b) {
                 return compare_chunk_entries(static_cast<const ChunkEntry *>(a), static_cast<const ChunkEntry *>(b));
               });
  }
}

bool run_fail() {
  print_message(msg::kTempRead);
  return false;
}

// At least n bytes of the run in its buffer from pos on.
bool run_ensure(Run &r, int64_t n) {
  if (r.fill - r.pos >= n) return true;
  if (n > r.capacity) return run_fail();
  std::memmove(r.buffer, r.buffer + r.pos, static_cast<size_t>(r.fill - r.pos));
  r.fill -= r.pos;
  r.pos = 0;
  while (r.fill < n) {
    int64_t want = std::min(r.capacity - r.fill, r.end_byte - r.next_byte);
    if (want <= 0) return run_fail();
    ssize_t got = pread(g_merge.fd, r.buffer + r.fill, static_cast<size_t>(want), r.next_byte);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return run_fail();
    r.fill += got;
    r.next_byte += got;
  }
  return true;
}

// Makes the run's next record current; false after message 1915.
bool run_advance(Run &r) {
  if (r.remaining == 0) {
    r.live = false;
    return true;
  }
  if (g_merge.summary.format == RECORD_FORMAT_VARIABLE) {
    if (!run_ensure(r, 4)) return false;
    uint32_t header;
    std::memcpy(&header, r.buffer + r.pos, 4);
    if (header > g_merge.summary.max) return run_fail();
    if (!run_ensure(r, 4 + static_cast<int64_t>(header))) return false;
    r.record = r.buffer + r.pos + 4;
    r.length = header;
    r.pos += 4 + header;
  } else {
    int64_t n = g_merge.summary.max;
    if (!run_ensure(r, n)) return false;
    r.record = r.buffer + r.pos;
    r.length = n;
    r.pos += n;
  }
  r.prefix = key_prefix(r.record, r.length);
  --r.remaining;
  r.live = true;
  return true;
}

// Run a comes before run b: by the keys, then by the earlier run.
bool run_before(int a, int b) {
  const Run &x = g_merge.runs[static_cast<size_t>(a)], &y = g_merge.runs[static_cast<size_t>(b)];
  if (!x.live) return false;
  if (!y.live) return true;
  count_merge_comparison();
  int c = x.prefix != y.prefix ? ((x.prefix < y.prefix) != g_merge.descending ? -1 : 1)
                               : compare_records(x.record, y.record);
  return c < 0 || (c == 0 && a < b);
}

void tree_build() {
  int k = static_cast<int>(g_merge.runs.size());
  g_merge.tree.assign(static_cast<size_t>(std::max(k, 1)), 0);
  if (k <= 1) return;
  std::vector<int> win(static_cast<size_t>(2 * k));
  for (int i = 0; i < k; ++i) win[static_cast<size_t>(k + i)] = i;
  for (int n = k - 1; n >= 1; --n) {
    int a = win[static_cast<size_t>(2 * n)], b = win[static_cast<size_t>(2 * n + 1)];
    if (run_before(b, a)) {
      win[static_cast<size_t>(n)] = b;
      g_merge.tree[static_cast<size_t>(n)] = a;
    } else {
      win[static_cast<size_t>(n)] = a;
      g_merge.tree[static_cast<size_t>(n)] = b;
    }
  }
  g_merge.tree[0] = win[1];
}

void tree_replay(int s) {
  int k = static_cast<int>(g_merge.runs.size());
  int winner = s;
  for (int n = (s + k) / 2; n >= 1; n /= 2) {
    int &loser = g_merge.tree[static_cast<size_t>(n)];
    if (run_before(loser, winner)) std::swap(loser, winner);
  }
  g_merge.tree[0] = winner;
}

}  // namespace

Chunk &import_chunk() { return g_chunk; }

void sort_chunk_index(ChunkEntry *index, size_t count, ChunkEntry *scratch, bool by_digits) {
  // The comparison trace counts the merge sort's comparisons, so it keeps
  // that sort; small chunks gain nothing from the digit passes.
  if (by_digits && count >= 256) {
    radix_sort_entries(index, count, scratch);
    return;
  }
  EntryOrder order;
  sort_entries(index, count, scratch, order);
  count_sort_comparisons(order.decided);
}

bool chunk_allocate(int64_t bytes) {
  chunk_free();
  g_chunk.base = static_cast<uint8_t *>(std::malloc(static_cast<size_t>(bytes)));  // "record chunk memory"
  g_chunk.capacity = 1024;
  g_chunk.index = static_cast<ChunkEntry *>(std::malloc(g_chunk.capacity * sizeof(ChunkEntry)));  // "record chunk params"
  if (!g_chunk.base || !g_chunk.index) {
    chunk_free();
    return false;
  }
  g_chunk.size = bytes;
  set_chunk_base(g_chunk.base);
  return true;
}

void chunk_free() {
  std::free(g_chunk.base);
  std::free(g_chunk.index);
  g_chunk = Chunk();
}

bool chunk_store(const uint8_t *record, int64_t length, bool *no_memory) {
  *no_memory = false;
  if (g_chunk.fill + length >= g_chunk.size) return false;
  if (g_chunk.count == g_chunk.capacity) {
    size_t grown = g_chunk.capacity * 2;
    auto *index = static_cast<ChunkEntry *>(std::realloc(g_chunk.index, grown * sizeof(ChunkEntry)));
    if (!index) {
      *no_memory = true;
      return false;
    }
    g_chunk.index = index;
    g_chunk.capacity = grown;
  }
  if (length > 0) std::memcpy(g_chunk.base + g_chunk.fill, record, static_cast<size_t>(length));
  g_chunk.index[g_chunk.count++] = {g_chunk.fill, length, key_prefix(g_chunk.base + g_chunk.fill, length)};
  g_chunk.fill += length;
  return true;
}

bool flush_chunk(int fd, const char *name) {
  size_t n = g_chunk.count;
  sort_chunk();
  ++g_chunk.chunks;
  g_chunk.records += n;
  for (size_t i = 0; i < n; ++i) {
    const ChunkEntry &e = g_chunk.index[i];
    int64_t written = write_record(fd, name, g_chunk.base + e.offset, e.length);
    if (written < 0 || !add_record_offset(written)) return false;
  }
  if (!add_merge_region(n)) return false;
  g_chunk.fill = 0;
  g_chunk.count = 0;
  return true;
}

void keep_chunk() {
  sort_chunk();
  ++g_chunk.chunks;
  g_chunk.records += g_chunk.count;
  g_chunk.in_memory = true;
}

void sort_array(void *array, size_t count, size_t size, SortCompare compare) {
  if (count < 2) return;
  void *scratch = std::malloc(count * size);  // "merge sort scratch space"
  if (!scratch) {
    std::qsort(array, count, size, compare);
    return;
  }
  merge_sort(array, count, size, compare, scratch);
  std::free(scratch);
}

void merge_sort(void *array, size_t count, size_t size, SortCompare compare, void *scratch) {
  merge_sort_impl(static_cast<uint8_t *>(array), count, size, static_cast<uint8_t *>(scratch),
                  [compare](const void *a, const void *b) { return compare(a, b) > 0; });
}

bool add_merge_region(uint64_t count) {
  start_offsets();
  if (count == 0) return true;
  RecordFormatSummary s = get_record_format();
  int64_t end = running_offset();
  int64_t start = s.format == RECORD_FORMAT_VARIABLE ? end : static_cast<int64_t>(next_record_number()) * s.max;
  if (s.format == RECORD_FORMAT_VARIABLE) {
    // The run's bytes end where the running offset stands now; its start is
    // where the previous run ended.
    start = g_regions.empty() ? 0 : g_regions.back().end_byte;
  } else {
    end = start + static_cast<int64_t>(count) * s.max;
  }
  try {
    g_regions.push_back({next_record_number(), count, start, end});
  } catch (...) {
    print_message(msg::kNoMemory);
    return false;
  }
  advance_record_number(count);
  return true;
}

uint32_t merge_region_count() {
  return g_chunk.in_memory ? 1 : static_cast<uint32_t>(g_regions.size());
}

void dump_merge_regions() {
  eprintf("%d merge regions:\n", static_cast<int>(g_regions.size()));
  for (const Region &r : g_regions)
    eprintf("    offset = %d, size = %d, current = %d\n", static_cast<int>(r.first), static_cast<int>(r.size),
            static_cast<int>(r.first));
}

bool merge_start(int fd) {
  merge_end();
  g_merge.fd = fd;
  g_merge.summary = get_record_format();
  g_merge.descending = prefix_descending();
  if (g_chunk.in_memory) return true;
  size_t k = g_regions.size();
  int64_t slot = g_merge.summary.max + 4;
  // Runs are read in pieces of 64 KB (less with many runs, at least two
  // records), about 4 MB in all.
  int64_t piece = k ? std::max<int64_t>(16384, std::min<int64_t>(65536, (4 << 20) / static_cast<int64_t>(k))) : 0;
  piece = std::max(piece, 2 * slot);
  try {
    g_merge.runs.resize(k);
  } catch (...) {
    print_message(msg::kNoMemory);
    return false;
  }
  for (size_t i = 0; i < k; ++i) {
    Run &r = g_merge.runs[i];
    r.next_byte = g_regions[i].start_byte;
    r.end_byte = g_regions[i].end_byte;
    r.remaining = g_regions[i].size;
    r.capacity = piece;
    r.buffer = static_cast<uint8_t *>(std::malloc(static_cast<size_t>(piece)));
    if (!r.buffer) {
      print_message(msg::kNoMemory);
      return false;
    }
    if (!run_advance(r)) return false;
  }
  tree_build();
  return true;
}

int merge_next(const uint8_t **record, int64_t *length) {
  if (g_chunk.in_memory) {
    if (g_merge.memory_next >= g_chunk.count) return 0;
    const ChunkEntry &e = g_chunk.index[g_merge.memory_next++];
    *record = g_chunk.base + e.offset;
    *length = e.length;
    return 1;
  }
  if (g_merge.runs.empty()) return 0;
  if (g_merge.pending) {
    int w = g_merge.tree[0];
    if (!run_advance(g_merge.runs[static_cast<size_t>(w)])) return -1;
    if (g_merge.runs.size() > 1) tree_replay(w);
    g_merge.pending = false;
  }
  Run &w = g_merge.runs[static_cast<size_t>(g_merge.tree[0])];
  if (!w.live) return 0;
  *record = w.record;
  *length = w.length;
  g_merge.pending = true;
  return 1;
}

void merge_end() {
  for (Run &r : g_merge.runs) std::free(r.buffer);
  g_merge = Merge();
}

void reset_merge_regions() {
  merge_end();
  std::vector<Region>().swap(g_regions);
}

}  // namespace zaksort
