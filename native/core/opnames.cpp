// Listing names from the project's opcode and sub-operation tables.
#include "native/core/opnames.h"

namespace native {

const char *const kOpcodeNames[256] = {
#define OPCODE(number, name, length, rule, operands, comment) #name,
#include "support/library/internal/opcodes.def"
#undef OPCODE
};

const char *const kExtNames[128] = {
#define EXT_OP(code, name, operands) #name,
#define EXT2_OP(code, name, operands)
#include "support/library/internal/extops.def"
#undef EXT_OP
#undef EXT2_OP
};

}  // namespace native
