// Native binary arithmetic: the work variables r0..r15 and xr0..xr15 of
// "rca" as the register cache keeps them, and the instructions that load,
// combine and store them (Ld32I, St32I, Math32, MathCnst32 and the 64-bit
// forms).
#pragma once

#include <cstddef>
#include <cstdint>

namespace native {

struct Program;

// Work variables. A register that holds r<n> modified is the only copy of
// its value until it is written back; every generator here writes such a
// copy back before it changes or drops the register.
void load_work_var(int reg, int n);
int find_work_var(int n);
void store_work_var(int n, int reg);
// Writes a modified r<n> in reg back and clears its flag (the register
// keeps holding r<n>).
void write_back_work_var(int reg);
// Writes back and forgets every register that holds a work variable.
void drop_work_vars();
void gen_load_xr_half(int reg, int n, int half);  // half 1 the low word
void gen_store_xr_half(int n, int half);           // from register 6

// 32-bit work items of "rca".
void gen_set_work32(int item, std::int64_t value);
void gen_store_work32(int item, int reg);
void gen_clear_refmod();

bool arith_opcode(int op);
// Ld32I, St32I, Math32, MathCnst32, Ld64I, St64I, Math64, MathCnst64;
// each writes its listing line.
void gen_arith_insn(const Program &p, const std::uint8_t *b, long len, std::size_t o);

}  // namespace native
