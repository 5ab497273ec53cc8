// The opcode set of the intermediate code, generated from support/library/internal/opcodes.def:
// the enum, the name, length, rule and operand tables, and the length of one
// instruction in the code. The assembler, the disassembler, the interpreter
// and the native translator all take their opcodes from here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "support/stdlib/internal/endian.h"

namespace kelmo::op {

enum Opcode : std::uint8_t {
#define OPCODE(number, name, length, rule, operands, comment) name = number,
#include "support/library/internal/opcodes.def"
#undef OPCODE
};

inline constexpr int kOpcodeCount = 226;

// How an instruction's length grows beyond its fixed part.
enum class LengthRule : std::uint8_t { FIXED, CHECKPARAM, FILE, RAISE, WINDOW, TESTIDX, MULTIIDX, EXT };

struct OpcodeInfo {
  std::uint8_t number;
  const char *name;
  std::uint8_t length;  // opcode and fixed operands
  LengthRule rule;
  const char *operands;  // field letters, see opcodes.def
  const char *comment;
};

inline constexpr OpcodeInfo kOpcodes[] = {
#define OPCODE(number, name, length, rule, operands, comment) \
  {number, #name, length, LengthRule::rule, operands, comment},
#include "support/library/internal/opcodes.def"
#undef OPCODE
};

// Parallel tables indexed by opcode, for loops that want one field only.
inline constexpr const char *kOpcodeNames[] = {
#define OPCODE(number, name, length, rule, operands, comment) #name,
#include "support/library/internal/opcodes.def"
#undef OPCODE
};
inline constexpr std::uint8_t kOpcodeLengths[] = {
#define OPCODE(number, name, length, rule, operands, comment) length,
#include "support/library/internal/opcodes.def"
#undef OPCODE
};
static_assert(sizeof kOpcodeNames / sizeof kOpcodeNames[0] == kOpcodeCount, "one name per opcode");
static_assert(sizeof kOpcodeLengths / sizeof kOpcodeLengths[0] == kOpcodeCount, "one length per opcode");

// Width in bytes of one operand field letter; 0 for an unknown letter.
constexpr int operand_width(char field) {
  switch (field) {
    case 'n': case 's': case 'j': case 'w': return 2;
    case 'O': case 'o': case 'S': case 'z': case 'I': case 'J': case 'K': case 'A': case 'W':
    case 'P': case 'Q': return 2;
    case 'b': case 'c': case 'x': return 1;
    case 'd': return 4;
    default: return 0;
  }
}
constexpr int fixed_length_of(const char *operands) {
  int n = 1;
  for (const char *p = operands; *p; ++p) {
    if (operand_width(*p) == 0) return -1;
    n += operand_width(*p);
  }
  return n;
}
constexpr bool same_text(const char *a, const char *b) {
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}
constexpr bool table_in_step() {
  int count = 0;
  for (const OpcodeInfo &o : kOpcodes) {
    if (o.number != count) return false;  // every number once, in order
    if (fixed_length_of(o.operands) != o.length) return false;
    if (kOpcodeLengths[count] != o.length || !same_text(kOpcodeNames[count], o.name)) return false;
    ++count;
  }
  return count == kOpcodeCount;
}
static_assert(sizeof kOpcodes / sizeof kOpcodes[0] == kOpcodeCount, "226 opcodes");
static_assert(table_in_step(), "opcodes.def: numbers in order and lengths matching the operands");
static_assert(kOpcodes[Jmp].rule == LengthRule::FIXED && kOpcodes[Jmp].length == 3);
static_assert(kOpcodes[Ext].length == 2 && kOpcodes[Ext2].length == 2);
static_assert(kOpcodes[NOP].length == 1 && kOpcodes[DbgStatement].length == 1);

inline const OpcodeInfo &info(std::uint8_t opcode) { return kOpcodes[opcode]; }

// Finds an opcode by name (exact, case-sensitive); -1 when there is none.
inline int find_opcode(const char *name) {
  for (const OpcodeInfo &o : kOpcodes)
    if (std::strcmp(o.name, name) == 0) return o.number;
  return -1;
}

// Bytes of a multi-dimension subscript list: dims entries of flags, element
// size (2, or 4 with flag 0x04), word f, a selector byte with flag 0x08 or
// 0x10, a format byte for a display subscript (value neither the constant f
// nor a binary), then a 32-bit constant when bit 0x20 of the count byte is
// set. -1 when the list runs past avail.
inline long multi_index_list_length(std::uint16_t n, const std::uint8_t *list, std::size_t avail) {
  std::size_t pos = 0;
  int dims = n & 0x1F;
  for (int i = 0; i < dims; ++i) {
    if (pos >= avail) return -1;
    std::uint8_t flags = list[pos];
    std::size_t len = 1 + ((flags & 0x04) ? 4 : 2) + 2;
    if (flags & 0x18) len += 1;
    if (!(flags & 0x40) && !(flags & 0x23)) len += 1;
    pos += len;
  }
  if (n & 0x20) pos += 4;
  return pos > avail ? -1 : static_cast<long>(pos);
}

// Length of the instruction at code[0]; avail bytes are readable there.
// large_tables: the program's conversion flags carry the large-table bit.
// ext_length reports the operand bytes of an Ext/Ext2 sub-operation (null:
// unknown). Returns -1 when the instruction runs past avail or its length
// cannot be told.
using ExtLengthFn = long (*)(std::uint8_t opcode, const std::uint8_t *sub, std::size_t avail);
inline long instruction_length(const std::uint8_t *code, std::size_t avail, bool large_tables,
                               ExtLengthFn ext_length = nullptr) {
  if (avail == 0 || code[0] >= kOpcodeCount) return -1;
  const OpcodeInfo &o = kOpcodes[code[0]];
  long len = o.length;
  if (static_cast<std::size_t>(len) > avail) return -1;
  std::uint16_t n = len >= 3 ? load_be16(code + 1) : 0;
  switch (o.rule) {
    case LengthRule::FIXED: break;
    case LengthRule::CHECKPARAM: if (code[6] & 0x80) len += 2; break;
    case LengthRule::FILE:
      if (code[3] == 56 || code[3] == 60) len += 1;
      else if (code[3] == 10 || code[3] == 52 || code[3] == 86) len += 2;
      break;
    case LengthRule::RAISE: len += ((n & 1) ? 2 : 0) + ((n & 2) ? 2 : 0); break;
    case LengthRule::WINDOW: if (code[3] != 0) len += 4; break;
    case LengthRule::TESTIDX: if (large_tables) len += 2; break;
    case LengthRule::MULTIIDX: {
      long list = multi_index_list_length(n, code + 3, avail - 3);
      if (list < 0) return -1;
      len += list;
      break;
    }
    case LengthRule::EXT: {
      if (!ext_length) return -1;
      long more = ext_length(code[0], code + 1, avail - 1);
      if (more < 0) return -1;
      len += more;
      break;
    }
  }
  return static_cast<std::size_t>(len) > avail ? -1 : len;
}

}  // namespace kelmo::op
