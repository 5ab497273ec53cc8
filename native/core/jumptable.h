// The jump table: every place of the native code that a jump, a PERFORM,
// an ALTER, an entry point or a local label reaches, with its native
// offset and its PERFORM prolog offset.
#pragma once

#include <cstdint>
#include <vector>

namespace native {

struct Program;

std::int64_t jt_add_entry(std::int64_t key, int perform);
bool jt_contains(std::int64_t key);
// Whether key is reached by the pre-pass's relative jumps alone (Jmp,
// JmpC, JmpNC and their kin): their p-code offsets then.
bool jt_jump_sources(std::int64_t key, std::vector<std::int64_t> *sources);
std::int64_t jt_native_offset(std::int64_t key);  // -1 when not placed or absent
std::int64_t jt_prolog_offset(std::int64_t key);
bool jt_is_perform_target(std::int64_t key);
void jt_set_native(std::int64_t key, std::int64_t offset);
void jt_set_prolog(std::int64_t key, std::int64_t offset);
void jt_define_label(std::int64_t label);
void jt_free();

// Branches (p-code offset of their instruction, target) that a first
// translation found too far for the short form; kept across jt_free.
void jt_force_near_add(std::int64_t pcode_offset, std::int64_t target);
bool jt_force_near(std::int64_t pcode_offset, std::int64_t target);
void jt_force_near_clear();

// The pre-pass over a program (fills the table and the program's flags).
void jt_build(Program &p);
// At the place of key in the code: the label, and a PERFORM prolog first
// for a PERFORM target unless no_prolog.
void jt_place_entry(Program &p, std::int64_t key, int no_prolog);

// The native offsets of the program's entry paragraphs, once translated.
std::vector<std::int64_t> jt_entry_paragraph_offsets(const Program &p);

}  // namespace native
