// Compares and the memory-compare primitives; each leaves the condition
// for the following JmpC or JmpNC and sets the compare kind.
#pragma once

#include <cstddef>
#include <cstdint>

#include "native/core/targetops.h"

namespace native {

struct Program;

// The w bytes (1, 2 or 4) at a against those at b under condition k.
void gen_cmp_mem_width(const MemOp &a, const MemOp &b, int w, int k);
// n bytes at a against n at b; an unequal piece but the last branches to
// label (a p-code offset made a label).
void gen_cmp_mem_mem(std::int64_t label, MemOp a, MemOp b, std::int64_t n, int k);
// n bytes at m against byte repeated, inline, or (gen_cmp_mem_fill) with
// the target's fill compare when the pieces are many; sets the kind.
void gen_cmp_mem_fill_short(std::int64_t label, MemOp m, int byte, std::int64_t n, int k);
void gen_cmp_mem_fill(std::int64_t label, MemOp m, int byte, std::int64_t n, int k);
// a against b over n bytes, then pad bytes of a against spaces.
void gen_compare_blocks_long(std::int64_t next, MemOp a, MemOp b, std::int64_t n, std::int64_t pad, int k);
void gen_compare_alpha(const Program &p, std::int64_t next, unsigned a, unsigned b, int mode, bool indexed,
                       std::int64_t length, std::int64_t pad, int kind);
// Signed big-endian binaries of n bytes: the sign bytes decide at once
// when the instruction j that follows (javail bytes readable) is JmpC or
// JmpNC, the rest unsigned. o is the offset of j.
void gen_compare_binary_jump(const Program &p, const std::uint8_t *j, std::size_t javail, std::int64_t o, unsigned a,
                             unsigned b, std::int64_t n, int k);
// A native binary of size 4 or 2 through address-table entry n against an
// immediate.
void gen_compare_nat_imm(const Program &p, unsigned n, std::int64_t immediate, int size, int kind);
// CmpNum32I (wide false) and CmpNum64I: inline for operands that load
// without a local routine, else through the runtime's helper.
void gen_compare_num(const Program &p, bool wide, unsigned a, unsigned b, int op, int scale, std::int64_t o,
                     const std::uint8_t *j, std::size_t javail);

// Whether numeric operand n loads as a 32-bit binary inline.
bool loads_as_int32(const Program &p, unsigned n);
// reg = numeric operand n (loads_as_int32) as a 32-bit binary, addressed
// with the index given; o is the p-code offset a routine call returns to.
void gen_load_numeric_reg(const Program &p, int reg, unsigned n, int index, std::int64_t o);

}  // namespace native
