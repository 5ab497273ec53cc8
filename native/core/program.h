// The loaded program as the translator reads it: the intermediate code and
// the tables its instructions index, each with its size so that every index
// taken from the code is checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace native {

struct Program {
  const std::uint8_t *code = nullptr;
  std::size_t code_size = 0;
  int version = 0;
  // Address table values, entry 1 at index 1 (index 0 unused); entry n of
  // JmpI holds a code address.
  std::vector<std::uint32_t> indirect_values;
  // Address kinds of the same entries (0: a plain data-segment offset).
  std::vector<std::uint16_t> indirect_kinds;
  // Descriptor table, entry n at index n (index 0 unused).
  struct Descriptor {
    std::uint16_t kind = 0;  // 0: value is a plain data-segment offset
    std::int64_t value = 0;
    std::uint32_t size = 0;
    std::uint8_t type = 0, digits = 0;
    std::int8_t scale = 0;
    std::uint8_t flags = 0;  // bit 0: the item lives in the temporary area
    std::uint32_t aux = 0;   // the type's auxiliary word (an edited item's picture word)
  };
  std::vector<Descriptor> descriptors;
  // Descriptor area (the paragraph table), big-endian 16-bit words.
  const std::uint8_t *desc = nullptr;
  std::size_t desc_bytes = 0;
  // ENTRY table (versions 52 and up), or null.
  const std::uint8_t *entry_table = nullptr;
  std::size_t entry_table_bytes = 0;
  // Entry paragraphs: paragraph-table word indexes.
  std::vector<std::uint16_t> entry_paragraphs;
  std::uint16_t cvt_flags = 0;
  int work_length = 40;  // the numeric work length, from the header's maximum digits
  bool large_tables = false;  // 32-bit subscript limits (TestIdx bound word)
  bool entry3 = false;        // 3-byte entries of Ext 82 and 89
  // Instruction starts, one flag per code byte (filled by the pre-scan).
  std::vector<bool> starts;
  // Paragraph flag table, one byte per paragraph number.
  std::vector<std::uint8_t> para_flags;

  // Results of the pre-pass.
  bool debug = false;
  int perform_mode = 0;
};

// Pre-pass results that later programs of a run keep (the ALTER flag is
// only ever set).
extern bool g_alter_flag;

}  // namespace native
