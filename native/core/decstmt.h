// Whole decimal statements as 32-bit binary arithmetic: the instruction
// sequences a compiler writes for one statement (a load, additions,
// subtractions and products of std items, one store; a load and a numeric
// compare in front of its conditional jump), translated into one run of
// machine code when every operand's digits and scale, known from the
// program's tables, keep each intermediate value inside 32 bits.
#pragma once

#include <cstddef>

namespace native {

struct Program;

// The statement whose first instruction is at p-code offset o, translated
// inline (previous: the opcode of the instruction in front, -1 for none or
// a statement translated so);
// answers its length in bytes, or 0 when the instructions there are to be
// translated one by one (nothing is emitted then).
std::size_t gen_decimal_statement(Program &p, std::size_t o, int previous);

}  // namespace native
