// The chunk sort and the run merge. A SORT command collects records in one
// memory chunk; each full chunk is sorted (a stable merge sort of its index)
// and written as one run of the temporary record file; a MERGE command
// writes each USE file as one run. The export merges the runs through a
// loser tree, reading each run in large sequential pieces. When one chunk
// held every record, the chunk itself is the only run and nothing is
// written to the record file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sort/compare.h"

namespace zaksort {

// The memory chunk of the import, with its index in arrival order and the
// counters of the trace lines.
struct Chunk {
  uint8_t *base = nullptr;
  int64_t size = 0;
  int64_t fill = 0;
  ChunkEntry *index = nullptr;
  size_t count = 0;
  size_t capacity = 0;
  uint64_t chunks = 0;   // sorted chunks
  uint64_t records = 0;  // records in them
  bool in_memory = false;  // the sorted chunk is the only run
};
Chunk &import_chunk();
// False when either block cannot be allocated (nothing kept).
bool chunk_allocate(int64_t bytes);
void chunk_free();
// Copies the record in; false when it does not fit (or the index cannot
// grow: *no_memory set).
bool chunk_store(const uint8_t *record, int64_t length, bool *no_memory);

// The stable sort of a chunk index (scratch: count entries): by the merge
// sort, or, when by_digits, by a radix sort on the key prefixes that gives
// the same order without counting its comparisons.
void sort_chunk_index(ChunkEntry *index, size_t count, ChunkEntry *scratch, bool by_digits);

// Sorts the chunk and writes it as one run; the chunk is then empty.
bool flush_chunk(int fd, const char *name);
// Sorts the chunk and keeps it as the only run (no record written).
void keep_chunk(void);

using SortCompare = int (*)(const void *a, const void *b);
// A stable merge sort with a scratch area of count * size bytes; the C
// library's sort when that cannot be allocated.
void sort_array(void *array, size_t count, size_t size, SortCompare compare);
void merge_sort(void *array, size_t count, size_t size, SortCompare compare, void *scratch);

// The records stored since the last run form one run of count records.
bool add_merge_region(uint64_t count);
uint32_t merge_region_count();
void dump_merge_regions();

// The merge over every run of the record file (or the kept chunk).
bool merge_start(int fd);
// 1 with the next record in key order (valid until the next call), 0 at
// the end, -1 after message 1915.
int merge_next(const uint8_t **record, int64_t *length);
// Releases the regions and the run buffers.
void merge_end();
// Forgets every run of the command (its bookkeeping ends).
void reset_merge_regions();

}  // namespace zaksort
