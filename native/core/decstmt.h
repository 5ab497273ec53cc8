// Whole decimal statements: the instruction sequences a compiler writes
// for one statement (a load, additions, subtractions and products of std
// items, one ROUNDED, one store; a load and a numeric compare in front of
// its conditional jump), translated into one call of the runtime's
// decStatement, which does them on scaled integers where the items allow.
#pragma once

#include <cstddef>
#include <cstdint>

#include "native/core/program.h"

namespace native {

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
// The length gen_fused_statement would take at o (0: none), nothing emitted.
std::size_t fused_statement_length(const Program &p, std::size_t o);

// From o, a block of such statements, the text statements' instructions
// and the Jmps between them, with the paragraphs its PerformRs perform
// held inline where they are made of the same, handed to decStatement as
// one region of the runtime: the call, then a jump to where the region
// stopped (inside a paragraph held inline, with the PERFORM's entry
// pushed first). The block's statements are translated behind as the main
// loop goes on, for when it stopped at one of them or took nothing.
void gen_statement_block(Program &p, std::size_t o);

// The length of the statement gen_decimal_statement takes at o (0: none)
// and its compare (1 equal, 2 greater, 3 less; 0 a store), nothing emitted.
std::size_t decimal_statement_length(const Program &p, std::size_t o, int *compare);

// The item of operand of instruction op in such a statement (a
// descriptor-area item for LdBNum and the compares, else a std entry),
// when it is one of the items the scaled form takes.
bool statement_item(const Program &p, int op, unsigned operand, Program::Descriptor *d);

// The statement at o as IA-32 code of its own on scaled integers in
// registers, with a checked fallback to gen_decimal_statement's call for
// what the code does not take (an invalid digit or sign, a pending
// subscript or reference modification). Answers its length, or 0 when
// its items or values are of a shape the code does not take (nothing
// emitted then).
std::size_t gen_native_decimal(Program &p, std::size_t o);
// An edited MOVE of a display or packed item to a plain numeric-edited
// item (9, Z, the comma and the point) is such a statement too, with
// gen_fused_statement's call behind; the point, the comma and the fill are
// asked of the runtime at each move.
// The length gen_native_decimal would take at o, nothing emitted.
std::size_t native_decimal_length(const Program &p, std::size_t o);

// A RefMod at o whose start and length are constants or display or packed
// integer items, as IA-32 code of its own, nothing emitted (0) when not:
// answers the label the caller defines, by end_native_refmod, behind the
// instruction's usual translation, which the code goes to for what it
// does not take.
std::int64_t gen_native_refmod(Program &p, std::size_t o);
void end_native_refmod(std::int64_t done);

// The IA-32 frame's locals below ebp: $$stdDesc at -4, then the slots of
// the values those statements keep for the statements after them (value
// low word, high word, and a word that is nonzero while the slot holds the
// value), the first at -16, and below them the slots of the values
// carried across control flow (core/carried.h), one per carried item.
// A program without such statements keeps the 4 bytes of $$stdDesc alone.
constexpr int kKeptSlots = 8;
constexpr int kFrameLocals = 4 + 12 * kKeptSlots;
// The locals of the program being translated, for its prolog: set by
// plan_frame before the prolog is written.
extern int g_frame_locals;
void plan_frame(const Program &p);

}  // namespace native
