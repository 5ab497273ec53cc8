// Ext2 sub-operations of the interpreter and program management: CALL ...
// RETURNING, counters and subscript checks, the BY VALUE argument from opB,
// fixed addresses, native-integer counters, the math register copy and GO
// TO DEPENDING with a 32-bit value.
#include <string.h>

#include "cobexec/runtime.h"
#include "kelmo/statusw.h"
#include "runtime/convert/arith.h"
#include "runtime/convert/digits.h"
#include "runtime/internal/call.h"
#include "runtime/internal/extbytes.h"
#include "runtime/interp/extops.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/interpslow.h"
#include "runtime/internal/numops.h"
#include "runtime/interp/params.h"
#include "runtime/internal/perform.h"
#include "runtime/internal/program.h"

namespace cobexec::extops {

namespace {

// Receivers that take the return code as it is (signed): included-sign,
// floating, Unicode signed and the type codes with both bits 0x12 set.
bool keeps_signed(int type) {
  return type == OP_NIS || type == OP_NIS_LEADING || type == OP_FLOAT || type == OP_EFP ||
         type == OP_NBFP || (type >= OP_UNIS && type <= OP_UNSS_LEADING) || (type & 0x12) == 0x12;
}
bool is_binary_item(int type) {
  return type == OP_NATIVE_UNSIGNED_SIZED || type == OP_NNU || type == OP_NBU ||
         type == OP_NATIVE_SIGNED_SIZED || type == OP_NBS || type == OP_NNS;
}

}  // namespace

void CallReturning(uint32_t n) {
  if (Arca.condition) return;  // the CALL failed
  int64_t code = *Astdlib_return_code();
  load_into(&opA, n);
  // After a shared-library function, a small binary receiver keeps the
  // low 16 bits, as a function returning a short leaves them.
  if (AdllCalled && is_binary_item(opA.type) && opA.digits <= 5) code &= 0xFFFF;
  // Other receivers take the code as an unsigned number (its 64 bits).
  opB = OperandRecord{};
  opB.value64 = code;
  A_cvt_dec(&opB, code, keeps_signed(opA.type) ? 1 : 0, program_cvt());
  opB.digits = opB.sigDigits;
  int16_t result = 0, condition = 0;
  ops::move_num(&opA, &opB, 0, &result, &condition, program_cvt());
  if (!ApPTInfo) return;
  *Astdlib_return_code() = ApPTInfo->saved_return_code;
  // Programs that keep RETURN-CODE in their data see it there, as after
  // the CALL itself.
  if (Apgm && Apgm->compat < 20) Astore_rtn_code(Apgm);
}

void IncTestBin(int x) {
  const uint16_t d = next_word();
  load_into(&opA, d);
  unsigned char *p = opA.address;
  if (!p) return;
  const uint16_t before = Arca.regA;
  const uint16_t value = static_cast<uint16_t>(kelmo::load_be16(p) + 1);
  kelmo::store_be16(p, value);
  Arca.regA = value;
  const uint16_t w = static_cast<uint16_t>(x);
  const uint16_t limit = w == 0 ? before : kelmo::load_be16(Ainterp->desc + 2 * static_cast<size_t>(w));
  Arca.condition = limit < value ? 1 : 0;
}

void TestIdxVarSize(int x) {
  const uint16_t d = next_word();
  const long s = Arca.regA;
  const long n = static_cast<long>(interp::operand_integer(d));
  const long maximum = static_cast<uint16_t>(x);
  if (s == 0 || n < s) Aindex_out_of_bounds(s, n);
  else if (maximum < s) Aindex_out_of_bounds(s, maximum);
}

void TestIdxVarSizeL(uint32_t n) {
  const uint32_t w1 = next_word(), w2 = next_word();
  const long s = Arca.regL;
  const long value = static_cast<long>(interp::operand_integer(n));
  const long maximum = static_cast<int32_t>(w1 << 16 | w2);
  if (s == 0 || value < s) Aindex_out_of_bounds(s, value);
  else if (maximum < s) Aindex_out_of_bounds(s, maximum);
}

// opB as the next argument, BY VALUE, with the operand and three words in
// the extended parameter table at the same position.
void ParamB(int x) {
  uint16_t words[4] = {static_cast<uint16_t>(x), 0, 0, 0};
  if (object_version() >= 51)
    for (int i = 1; i < 4; ++i) words[i] = next_word();
  ProgramThreadInfo *r = ApPTInfo;
  if (!r || !r->use_set) return;
  uint16_t position;
  memcpy(&position, r->use_set, 2);
  CallParameter e{};
  e.address = opB.address;
  e.length = opB.size;
  e.type = opB.type < OP_TYPE_COUNT ? Atype_map[opB.type] : opB.type;
  e.digits = static_cast<uint8_t>(opB.digits);
  e.scale = static_cast<int8_t>(opB.scale);
  e.mode = 2;
  if (!Aoutgoing_append(r, e)) return;
  const size_t at = static_cast<size_t>(position) * sizeof words;
  if (r->use_ex_set && r->program && at + sizeof words <= r->program->params_ex_size)
    memcpy(r->use_ex_set + at, words, sizeof words);
}

void LdFixedAddr(int x) {
  const uint16_t offset = static_cast<uint16_t>(x);
  const uint8_t segment = next_byte();
  unsigned char *p = segment_address(segment, offset);
  mk_long(&opB, static_cast<long long>(reinterpret_cast<uintptr_t>(p)));
}

void SetVSC2dmax(uint32_t n) { AVSC2dmax = static_cast<int32_t>(interp::operand_integer(n)); }

void AddNpsNpsI(int x) {
  const uint16_t d = next_word();
  AddPackedDecimal(static_cast<uint16_t>(x), d);
}

void SetMemorySize(uint32_t n) { Amemory_size = static_cast<uint32_t>(interp::operand_integer(n)); }

// Little-endian unsigned integer of count bytes: the carry (or borrow)
// runs from the first byte upward.
void IncNatI(int x, int delta) {
  const uint8_t count = next_byte();
  unsigned char *p = Aindirects[static_cast<uint16_t>(x)] + Arca.index;
  Arca.index = 0;
  for (int i = 0; i < count; ++i) {
    if (delta > 0) {
      if (++p[i] != 0) break;
    } else if (p[i]-- != 0) {
      break;
    }
  }
}

// The width in bits 0 to 3; the source register in the high byte, the
// target in bits 4 to 7 (registers 0 to 15).
void MathCopy(int x) {
  const uint16_t v = static_cast<uint16_t>(x);
  const int from = (v >> 8) & 0x0F, to = (v >> 4) & 0x0F;
  switch (v & 0x0F) {
    case 1: Arca.xr32[to] = Arca.xr32[from]; break;
    case 7:
      Arca.xr64[to][0] = Arca.xr64[from][0];
      Arca.xr64[to][1] = Arca.xr64[from][1];
      break;
    default: failure(290); break;
  }
}

void JmpDependI(int x) {
  const uint16_t count = next_word(), table = next_word();
  const int32_t k = interp::std_value32(static_cast<uint16_t>(x), false);
  Ajmp_depending(k, count, table);
}

}  // namespace cobexec::extops
