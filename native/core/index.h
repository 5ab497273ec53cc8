// Subscripts: the index and register-A instructions and the primitives
// they are built of.
#pragma once

#include <cstddef>
#include <cstdint>

#include "native/core/targetops.h"

namespace native {

struct Program;

// reg += v (nothing emitted for 0), its cache entry voided.
void gen_add_imm(int reg, std::int64_t v);
// r *= c with s as scratch; gen_mul_const answers whether s was used.
void gen_mul_by(int r, int s, std::int64_t c);
int gen_mul_const(int r, int s, std::int64_t c);
// r = the n bytes at m, zero-extended (n = 1, 2, 4 or 8).
void gen_load_unsigned(int r, const MemOp &m, int n);
// r = the unsigned binary of n bytes at m in either byte order, s scratch.
// Above the widest access only the low-order bytes are loaded.
void gen_load_binary(int r, const MemOp &m, int n, int s, bool big_endian);

// The index instructions (SetIdx*, MultiIdx*, SetIdxL) and the ones the
// loop translates itself (RestoreIdx*, ReuseIdx*, ConstIdx*, AddRegA,
// LdRegADirect, MultRegA, SetTmpIdx, LdRegLOff); each writes its listing
// line.
bool index_opcode(int op);
void gen_set_index(const Program &p, const std::uint8_t *b, long len, std::size_t o);
void gen_index_register_op(const Program &p, const std::uint8_t *b, long len, std::size_t o);

}  // namespace native
