// The sixteen 64-bit and sixteen 32-bit integer work registers of Arca:
// loads from items, stores into items, register operations and operations
// with a constant. The native entries take the instructions' operands.
#pragma once

#include <stdint.h>

#include "cobexec/export.h"
#include "cobexec/interp.h"
#include "runtime/internal/operand.h"

extern "C" {
COBEXEC_API void ld32I(int reg, int descriptor);
COBEXEC_API void st32I(int descriptor, int reg_byte);
COBEXEC_API void math32(int word);
COBEXEC_API void mathCnst32(int word);
COBEXEC_API void ld64I(int reg, int descriptor);
COBEXEC_API void st64I(int descriptor, int reg_byte);
COBEXEC_API void math64(int word);
COBEXEC_API void mathCnst64(int word);
}

// The 64-bit work register r (0 to 15): its two 32-bit words, high first.
inline int64_t Axr64_get(int r) {
  return static_cast<int64_t>(static_cast<uint64_t>(Arca.xr64[r][0]) << 32 | Arca.xr64[r][1]);
}
inline void Axr64_set(int r, int64_t value) {
  Arca.xr64[r][0] = static_cast<uint32_t>(static_cast<uint64_t>(value) >> 32);
  Arca.xr64[r][1] = static_cast<uint32_t>(static_cast<uint64_t>(value));
}

namespace cobexec::intreg {

// Register reg (its low four bits) := the value of the item; a type
// without a loader leaves it unchanged.
void load(int reg, const OperandRecord *item, bool wide);
// The item := the register of reg_byte (bits 0 to 6; bit 7: unsigned).
void store(const OperandRecord *item, int reg_byte, bool wide);

}  // namespace cobexec::intreg
