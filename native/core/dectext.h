// The text statements of one-byte patterns as IA-32 code of their own:
// STRING of alphanumeric senders DELIMITED BY SIZE or by a one-byte item
// into an alphanumeric receiver, and INSPECT of an alphanumeric item
// TALLYING an unsigned counter FOR ALL one byte, or REPLACING ALL one byte
// BY another. What the items are is known when translating; what only the
// run can tell (a pending subscript, second subscript or reference
// modification, a wider character unit, a counter holding no digits) jumps,
// before anything is written, to the statement's instructions translated
// one by one behind the code.
#pragma once

#include <cstddef>
#include <cstdint>

#include "native/core/program.h"

namespace native {

// The length of the text statement at o that gen_native_text takes (0:
// none), nothing emitted.
std::size_t native_text_length(const Program &p, std::size_t o);

// The statement at o so translated; answers its length (0: none, nothing
// emitted).
std::size_t gen_native_text(Program &p, std::size_t o);

// For the INSPECT TALLYING code (in core/decnative.cpp, whose statement
// code it uses): edi's count (below 2^31) added to the unsigned display or
// packed counter of std entry n (up to nine digits, scale 0), the sum
// stored there cut to the counter's digits; ebx holds the data segment,
// the registers are pushed with a scratch word at [esp]. A counter that
// holds no valid digits jumps to fallback before anything is written.
// Answers false when the item is of another shape (nothing emitted).
bool emit_tally_add(const Program &p, unsigned n, std::int64_t fallback, bool on);

// A descriptor-area operand of the plain data-segment form as a std entry
// (core/decstmt.cpp).
bool desc_area_item(const Program &p, unsigned operand, Program::Descriptor *d);

// Whether the code from o, on every path, loads the runtime's accumulator
// afresh before reading it (core/decstmt.cpp).
bool reloads_accumulator(const Program &p, std::size_t o);

}  // namespace native
