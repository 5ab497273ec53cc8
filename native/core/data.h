// Operand addressing and the fill and copy generators.
#pragma once

#include <cstdint>

#include "native/core/targetops.h"

namespace native {

struct Program;

// The memory operand of a data operand. mode 0 a data-segment offset, 1 an
// indirection-table entry, 2 a descriptor number; 3 to 5 the same with the
// address wanted in reg. index 0 none, 1 the first, 2 the second index.
// Entry numbers are checked against the program's tables.
// keep_index keeps the index register's value (on IA-32 an address wanted
// in register 3 over a live second index then stores the index first and
// sets *stored_flag).
void gen_operand_location(const Program &p, MemOp *r, unsigned n, int mode, int reg, std::int64_t extra, int index,
                          bool keep_index, int *stored_flag = nullptr);
void gen_operand_address_indexed(const Program &p, MemOp *r, unsigned n, int mode, int reg, std::int64_t extra,
                                 bool keep_index);
void gen_operand_address_simple(const Program &p, MemOp *r, unsigned n, int mode, int reg);
void gen_load_indirect_addr(int reg, unsigned n, std::int64_t extra);
void gen_load_desc_address(const Program &p, int reg, unsigned n, std::int64_t k);

// Fills n bytes at dst with b.
void gen_fill(MemOp *dst, std::int64_t n, int b);
void gen_fill_operand(const Program &p, unsigned operand, int mode, std::int64_t n, int b);
// Copies n bytes from operand src to operand dst (the same mode); pad > 0
// bytes of pb follow them, pad < 0 bytes of pb come before them.
// refmod bit 0 adds the work item "refstart" to the source's address, bit
// 1 "refstart2" to the destination's.
void gen_copy(const Program &p, unsigned src, unsigned dst, std::int64_t n, int mode, std::int64_t pad, int pb,
              bool indexed, int refmod = 0);
// m, whose address is in its base register, moves on by the 32-bit work
// item (11 "refstart", 13 "refstart2"); its alignment becomes 1.
void gen_add_refstart(MemOp *m, int item);

}  // namespace native
