// Listing names of the opcodes and of the Ext sub-opcodes, from the
// project's opcode and sub-operation tables.
#pragma once

namespace native {

extern const char *const kOpcodeNames[256];  // null from 226 on
extern const char *const kExtNames[128];

}  // namespace native
