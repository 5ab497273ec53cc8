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

// Whether std item d takes a 32-bit binary through its local store
// routine (display and packed items), and the store of register r into it
// (the magnitude into an unsigned item, the high digits cut as a MOVE
// cuts them). r must be one that forming the item's address leaves alone
// (register 1 on IA-32).
bool stores_as_int32(const Program &p, unsigned d);
void gen_store_num32(const Program &p, unsigned d, int r, std::int64_t next);

bool arith_opcode(int op);
// Ld32I, St32I, Math32, MathCnst32, Ld64I, St64I, Math64, MathCnst64;
// each writes its listing line.
void gen_arith_insn(const Program &p, const std::uint8_t *b, long len, std::size_t o);

}  // namespace native
