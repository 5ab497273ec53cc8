// Whole decimal statements: the instruction sequences a compiler writes
// for one statement (a load, additions, subtractions and products of std
// items, one ROUNDED, one store; a load and a numeric compare in front of
// its conditional jump), translated into one call of the runtime's
// decStatement, which does them on scaled integers where the items allow.
#pragma once

#include <cstddef>

namespace native {

struct Program;

// The statement whose first instruction is at p-code offset o, translated
// so; answers its length in bytes, or 0 when the instructions there are to
// be translated one by one (nothing is emitted then).
std::size_t gen_decimal_statement(Program &p, std::size_t o);

// The statement at o of a shape the runtime's fused statements take
// (edited moves, DIVIDE with or without REMAINDER, ON SIZE ERROR stores,
// subscripted operands, items of any numeric kind): one call of
// decStatement with the statement's code bytes, and, when the runtime
// does not take it, its instructions translated one by one behind. Answers
// its length in bytes (a SIZE ERROR jump left to follow), or 0.
std::size_t gen_fused_statement(Program &p, std::size_t o);

// From o, a block of such statements and the Jmps between them (no PERFORM
// or paragraph end) handed to decStatement as one region of the runtime:
// the call, then a jump to where the region stopped. The block's
// statements are translated behind as the main loop goes on, for when it
// stopped at one of them or took nothing.
void gen_statement_block(Program &p, std::size_t o);

}  // namespace native
