// The second extended instructions (opcode 126) and their listing names.
#pragma once

#include <cstddef>
#include <cstdint>

namespace native {

struct Program;

// Indexed by the sub-opcode's bits 0-6; index 0 and 116 on empty or null.
extern const char *const kExt2Names[128];

// Lists and translates one Ext2 instruction of len bytes at p-code offset
// o; sub-opcodes above 115 generate nothing.
void gen_ext2(const Program &p, const std::uint8_t *b, long len, std::size_t o);

}  // namespace native
