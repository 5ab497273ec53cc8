// Key comparison: two records compared field by field by the rules of each
// field's data type and direction, for the chunk sort (records in the chunk
// memory) and for the run merge, with the comparison counts of the trace.
#pragma once

#include <cstdint>

#include "sort/model.h"

namespace zaksort {

// One record of the chunk: its offset from the chunk base and its length.
// prefix: the first bytes of the first key field, big-endian (0 when the
// first field is not compared byte by byte), which decides most comparisons
// without touching the records.
struct ChunkEntry {
  int64_t offset;
  int64_t length;
  uint64_t prefix = 0;
};
// The prefix of a record for its index entry.
uint64_t key_prefix(const uint8_t *record, int64_t length);
// The order of two different prefixes, in the first field's direction.
int prefix_order(uint64_t a, uint64_t b);
bool prefix_descending();
// Counts sort comparisons made without compare_chunk_entries.
void count_sort_comparisons(uint64_t n);

// Negative, zero or positive for two field images of `length` bytes.
using CompareFunction = int (*)(const uint8_t *a, const uint8_t *b, int64_t length);
// Null for the types no sort field may have.
extern const CompareFunction compare_functions[kDataTypeCount];

// Keeps the fields (a borrowed dynamic array; null for none) and makes the
// Unicode buffer for NCH fields; false when that allocation fails.
bool set_compare_fields(FieldSpec *fields);
void set_compare_alphabet(NationalAlphabet alphabet, bool national_line_sequential);
void set_chunk_base(const uint8_t *base);
// The temporary record file (a pool descriptor; -1 for none).
void set_compare_file(int fd);

// Compares two records by the fields in turn; 0 when every field is equal.
int compare_records(const uint8_t *a, const uint8_t *b);
// The chunk sort's order: by the fields, then by arrival (never 0).
int compare_chunk_entries(const ChunkEntry *a, const ChunkEntry *b);
// Compares the records stored at two offsets of the temporary record file,
// reading their key extents through the pool; 0 when all fields are equal.
// A failed read prints message 1915, answers 0 and is kept: the merge that
// asked must not report success.
int compare_stored_records(int64_t a, int64_t b);
bool compare_read_failed();
// Counts one merge comparison (the merge reads the records itself).
void count_merge_comparison();

void report_compare_statistics();
void reset_compare();

struct CompareStatistics {
  uint32_t sort, merge;
};
CompareStatistics compare_statistics();

}  // namespace zaksort
