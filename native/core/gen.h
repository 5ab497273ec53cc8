// The core's generators and the main translation loop.
#pragma once

#include <cstdint>
#include <string>

namespace native {

struct Program;

// Why a program cannot be translated (yet): empty when it can. Names the
// opcode and its offset.
struct Untranslatable {
  bool found = false;
  int opcode = 0;
  std::size_t offset = 0;
  std::string why;
};
// The pre-scan: instruction starts, and the first instruction this
// translator cannot translate. Damage (an instruction running past the
// code) fails the run.
Untranslatable prescan(Program &p);
// Whether the translator generates code for the opcode (Ext and Ext2 by
// their sub-opcodes besides).
bool translatable_opcode(int op);

void translate_program(Program &p);
// One instruction of len bytes at p-code offset o, as the main loop
// translates it (no jump-table entry placed).
void translate_instruction(Program &p, std::size_t o, long len);

// A new local label (negative key) entered in the jump table; labels count
// down from -1 per program.
std::int64_t new_local_label();

// Helper calls (index registers stored and modified registers written back
// before, the register cache forgotten after).
void gen_helper_call(int n, unsigned mode, int count, const std::int64_t *args);
void gen_helper_call0(int n, unsigned mode);
void gen_helper_call1(int n, unsigned mode, std::int64_t a);
void gen_helper_call2(int n, unsigned mode, std::int64_t a, std::int64_t b);
void gen_helper_call3(int n, unsigned mode, std::int64_t a, std::int64_t b, std::int64_t c);
void gen_helper_call4(int n, unsigned mode, std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d);
void flush_all_regs();
void reg_flush(int r);
// A register holding "rca" that is not keep: one that already does, else
// prefer (or another) loaded with it, never one holding a live index or
// the only copy of a work variable.
int gen_rca_base_for(int keep, int prefer);

// Work items and program thread items.
void gen_load_rca(int r);
void gen_load_work_ptr(int reg, int item);
void gen_store_work_ptr(int item, int reg);
void gen_load_work32(int reg, int item);
void gen_load_regA(int reg);
void gen_load_ptinfo_item(int reg, int hint, int item);

// The PERFORM prolog: saves the return point.
void gen_perform_push(Program &p);

}  // namespace native
