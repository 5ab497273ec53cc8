// The older instruction format (object versions below 50) for the
// assembler and the disassembler: mnemonics from the older opcode table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace objasm::oldformat {

// The layout of an older instruction: the opcode byte (with bit 7 for the
// 16-bit operand form) and the field letters of its operands in order (b a
// byte, w a word, j a 16-bit jump distance). wide asks for the 16-bit form;
// has_n says whether the operand is not 0 (Param's mode byte). False with
// *error for an unknown mnemonic or the wrong operand count.
bool layout(const std::string &mnemonic, int version, std::size_t operand_count, bool wide, bool has_n,
            std::uint8_t *opcode_byte, std::string *fields, std::string *error);

// The mnemonic of an older opcode (0 to 127), null for the unnamed codes.
const char *name(int opcode);

// Length of the older instruction at code (at most avail bytes) for the
// given version; 0 when it cannot be listed (unnamed opcode, a subscript
// list, truncated).
std::size_t length(const std::uint8_t *code, std::size_t avail, int version);

// Lists older-format code one instruction a line. Whatever would not
// assemble back to the same bytes (an unnamed opcode, a subscript list, a
// 16-bit form of an operand below 256, an 8-bit jump) is listed as .byte
// lines, the rest of the code from an unnamed opcode on.
std::string list(const std::uint8_t *code, std::size_t size, int version);

// True for the jump opcodes, whose operand is a distance.
bool is_jump(int opcode);

}  // namespace objasm::oldformat
