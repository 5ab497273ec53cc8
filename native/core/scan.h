// Intermediate-code scanning: instruction lengths (the translator's own
// tables and the project's opcode table), the index state after an
// instruction, and the look-ahead of value_needed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace native {

struct Program;

// The length of the instruction at b by the translator's tables, reading
// at most avail bytes (-1 when it runs past them). *unhandled is set for an
// opcode or sub-opcode the tables do not know (they count it 3 or 2).
long table_length(const std::uint8_t *b, std::size_t avail, int version, bool large_tables, bool entry3,
                  bool *unhandled);

// The length by the project's opcode and Ext tables (what the runtime
// reads); -1 when it runs past avail or cannot be told.
long project_length(const std::uint8_t *b, std::size_t avail, int version, bool large_tables);

// Operand bytes after the sub-opcode byte of Ext (opcode 94) or Ext2
// (126) by the project's layout table; -1 when it cannot be told.
long project_ext_operands(int opcode, const std::uint8_t *sub, std::size_t avail, int version);

void index_state_after(const std::uint8_t *b);
int value_needed(int which, std::size_t offset, const Program &p);

}  // namespace native
