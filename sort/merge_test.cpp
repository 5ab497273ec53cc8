// The chunk sort: the radix sort on key prefixes gives exactly the order of
// the stable merge sort on generated chunks (equal prefixes, equal keys,
// short keys, both directions, several fields).
#include "sort/merge.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "kelmo/array.h"
#include "sort/compare.h"
#include "sort/model.h"
#include "sort/testing.h"

namespace zaksort {
namespace {

class ChunkSortTest : public SortTest {};

TEST_F(ChunkSortTest, RadixSortGivesTheMergeSortOrder) {
  struct Case {
    const char *what;
    std::vector<FieldSpec> fields;
    int record;    // bytes a record
    int alphabet;  // letters the records are made of: few make equal keys
    size_t count;
  };
  const Case kCases[] = {
      {"long key, wide alphabet", {{0, 10, DATA_TYPE_CH, DIRECTION_ASCENDING}}, 20, 62, 5000},
      {"long key descending, equal prefixes", {{0, 12, DATA_TYPE_CH, DIRECTION_DESCENDING}}, 16, 2, 3000},
      {"short key, many equal keys", {{3, 2, DATA_TYPE_CH, DIRECTION_ASCENDING}}, 8, 3, 2000},
      {"two fields, mixed directions",
       {{1, 3, DATA_TYPE_CH, DIRECTION_DESCENDING}, {5, 2, DATA_TYPE_CH, DIRECTION_ASCENDING}}, 9, 3, 4000},
      {"binary field", {{0, 4, DATA_TYPE_BI, DIRECTION_ASCENDING}}, 6, 256, 3000},
      {"below the radix threshold", {{0, 10, DATA_TYPE_CH, DIRECTION_ASCENDING}}, 12, 2, 200},
  };
  std::mt19937 random(20270101);
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    SortCommand *command = sort_command_new(COMMAND_SORT);
    ASSERT_NE(command, nullptr);
    for (const FieldSpec &f : c.fields)
      command->field_spec_array =
          static_cast<FieldSpec *>(ARRAY_insert(command->field_spec_array, &f, -1, __FILE__, __LINE__));
    ASSERT_TRUE(set_compare_fields(command->field_spec_array));
    std::string chunk(c.count * static_cast<size_t>(c.record), '\0');
    for (char &ch : chunk) ch = static_cast<char>('A' + random() % static_cast<unsigned>(c.alphabet));
    const auto *base = reinterpret_cast<const uint8_t *>(chunk.data());
    set_chunk_base(base);
    std::vector<ChunkEntry> entries;
    for (size_t i = 0; i < c.count; ++i) {
      int64_t at = static_cast<int64_t>(i) * c.record;
      entries.push_back({at, c.record, key_prefix(base + at, c.record)});
    }
    std::vector<ChunkEntry> by_merge = entries, by_digits = entries, scratch(entries.size());
    sort_chunk_index(by_merge.data(), by_merge.size(), scratch.data(), false);
    sort_chunk_index(by_digits.data(), by_digits.size(), scratch.data(), true);
    ASSERT_EQ(by_merge.size(), by_digits.size());
    size_t differ = 0;
    for (size_t i = 0; i < by_merge.size(); ++i)
      if (by_merge[i].offset != by_digits[i].offset) ++differ;
    EXPECT_EQ(differ, 0u);
    // And the merge sort's order is the stable key order.
    for (size_t i = 1; i < by_merge.size(); ++i)
      ASSERT_LT(compare_chunk_entries(&by_merge[i - 1], &by_merge[i]), 0) << i;
    reset_compare();
    sort_command_free(command);
  }
}

}  // namespace
}  // namespace zaksort
