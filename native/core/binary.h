// Binary loads, stores, increments and additions, immediate stores and
// the instructions built of them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "native/core/targetops.h"

namespace native {

struct Program;

// r = the signed binary of n bytes at m, sign-extended (above the widest
// access only the low-order bytes).
void gen_load_signed_binary(int r, const MemOp &m, int n, int s, bool big_endian);
// The n low-order bytes of r to m in either byte order; t a scratch that
// keeps r intact, or -1.
void gen_store_binary(const MemOp &m, int r, int n, int t, bool big_endian);
// The n-byte binary at m plus delta (1 or -1).
void gen_inc_binary_mem(const MemOp &m, int n, bool big_endian, int delta);
// A 32-bit (size 4) or 16-bit immediate to m.
void gen_store_imm(const MemOp &m, std::int64_t v, int size);
// B += A for big-endian binaries: A of n bytes, B of n + e bytes; the
// extension bytes take A's sign when is_signed.
void gen_add_binary(const Program &p, unsigned a, unsigned b, int mode, int n, int e, bool is_signed);
// reg = |reg|, s scratch.
void gen_abs(int reg, int s);

bool binary_opcode(int op);
// IncNat4NXI, DecNat4NXI, IncBin2NX(I), DecBin2NX(I), IncBinI, DecBinI, the
// AddBin family, the immediate stores, IncTstBinI and FastParamI; each
// writes its listing line.
void gen_binary_insn(const Program &p, const std::uint8_t *b, long len, std::size_t o);

}  // namespace native
