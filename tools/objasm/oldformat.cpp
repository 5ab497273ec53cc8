// The older instruction format's mnemonics and operand layouts, from the
// runtime's table of older opcodes.
#include "tools/objasm/oldformat.h"

#include <cstring>

namespace objasm::oldformat {
namespace {

struct Entry {
  const char *name = nullptr;
  const char *fields = nullptr;
};
struct Table {
  Entry e[128];
};
constexpr Table make() {
  Table t{};
#define OLD_OPCODE(code, mnemonic, operand_fields) t.e[code] = Entry{#mnemonic, operand_fields};
#include "support/library/internal/oldopcodes.def"
#undef OLD_OPCODE
  return t;
}
constexpr Table kTable = make();

// The further-operand fields of an opcode for a version: the capitals of
// the table resolved. window_more: Window's two further words.
std::string resolve(const char *spec, int version, bool has_n, bool window_more) {
  std::string out;
  for (const char *p = spec; *p; ++p) {
    switch (*p) {
      case 'V': if (version >= 32) out += 'w'; break;
      case 'v': if (version >= 32) out += 'b'; break;
      case 'M': if (version >= 20) out += 'b'; break;
      case 'P': if (version >= 6 && has_n) out += 'b'; break;
      case 'A': if (version >= 24) out += 'b'; break;
      case 'T': if (version >= 32) out += 'b'; break;
      case 'K': out += version >= 24 ? (window_more ? "bwww" : "bw") : "w"; break;
      default: out += *p; break;
    }
  }
  return out;
}

// Whether the further field that starts at byte position pos (counted from
// the first further byte) is a word.
bool field_is_word(int op, int version, bool has_n, const std::uint8_t *p, std::size_t pos) {
  const std::size_t head = (p[0] & 0x80) ? 3 : 2;
  const bool window_more = op == 15 && version >= 24 && p[head] != 0;
  std::size_t at = 0;
  for (char f : resolve(kTable.e[op].fields, version, has_n, window_more)) {
    if (at == pos) return f == 'w';
    at += f == 'w' ? 2 : 1;
  }
  return false;
}

}  // namespace

bool is_jump(int opcode) {
  return opcode == 118 || opcode == 28 || opcode == 32 || opcode == 29 || opcode == 36;
}

const char *name(int opcode) { return opcode >= 0 && opcode < 128 ? kTable.e[opcode].name : nullptr; }

bool layout(const std::string &mnemonic, int version, std::size_t operand_count, bool wide, bool has_n,
            std::uint8_t *opcode_byte, std::string *fields, std::string *error) {
  int code = -1;
  for (int i = 0; i < 128; ++i)
    if (kTable.e[i].name && mnemonic == kTable.e[i].name) code = i;
  if (code < 0) {
    *error = "unknown instruction " + mnemonic + " of the older format";
    return false;
  }
  if (std::strchr(kTable.e[code].fields, 'X')) {
    *error = mnemonic + " is written with .byte in the older format";
    return false;
  }
  // NOP, DbgStatement and SetIdx2_43 are written as their one byte.
  if (code == 0 || code == 27 || code == 67) {
    if (operand_count != 0) {
      *error = mnemonic + " takes no operands";
      return false;
    }
    *opcode_byte = static_cast<std::uint8_t>(code);
    fields->clear();
    return true;
  }
  // Jumps always take the 16-bit form: a distance is known only later.
  if (is_jump(code)) wide = true;
  const bool window_more = operand_count == 5;
  std::string f = std::string(is_jump(code) ? "j" : wide ? "w" : "b") +
                  resolve(kTable.e[code].fields, version, has_n, window_more);
  if (f.size() != operand_count) {
    *error = mnemonic + " takes " + std::to_string(f.size()) + " operands here";
    return false;
  }
  *opcode_byte = static_cast<std::uint8_t>(code | (wide ? 0x80 : 0));
  *fields = f;
  return true;
}

std::size_t length(const std::uint8_t *code, std::size_t avail, int version) {
  if (avail < 2) return 0;
  const int op = code[0] & 0x7F;
  const bool wide = code[0] & 0x80;
  if (!kTable.e[op].name || std::strchr(kTable.e[op].fields, 'X')) return 0;
  const std::size_t head = wide ? 3 : 2;
  if (avail < head) return 0;
  const unsigned n = wide ? (code[1] << 8 | code[2]) : code[1];
  // NOP and DbgStatement end one byte before their operand's end,
  // SetIdx2_43 is one byte in either form.
  if (op == 0 || op == 27) return head - 1;
  if (op == 67) return 1;
  bool window_more = false;
  if (op == 15 && version >= 24 && avail > head) window_more = code[head] != 0;
  std::size_t len = head;
  for (char f : resolve(kTable.e[op].fields, version, n != 0, window_more)) len += f == 'w' ? 2 : 1;
  return len <= avail ? len : 0;
}

std::string list(const std::uint8_t *code, std::size_t size, int version) {
  std::string out;
  auto bytes = [&](const std::uint8_t *p, std::size_t n) {
    out += "        .byte ";
    for (std::size_t k = 0; k < n; ++k) out += (k ? ", " : "") + std::to_string(unsigned{p[k]});
    out += "\n";
  };
  std::size_t off = 0;
  while (off < size) {
    const std::uint8_t *p = code + off;
    const std::size_t len = length(p, size - off, version);
    if (len == 0) {
      for (std::size_t i = off; i < size; i += 16) bytes(code + i, size - i < 16 ? size - i : 16);
      break;
    }
    const int op = p[0] & 0x7F;
    const bool wide = p[0] & 0x80;
    const unsigned n = wide ? (p[1] << 8 | p[2]) : p[1];
    const bool one_byte = op == 0 || op == 27 || op == 67;
    if ((one_byte && wide) || (is_jump(op) && !wide) || (!one_byte && !is_jump(op) && wide && n < 256)) {
      bytes(p, len);
      off += len;
      continue;
    }
    out += std::string("        ") + kTable.e[op].name;
    if (!one_byte) {
      out += ' ';
      out += std::to_string(is_jump(op) ? static_cast<std::int16_t>(n) : static_cast<int>(n));
      for (std::size_t k = wide ? 3 : 2; k < len;) {
        // The further fields as the table gives them for this version.
        const bool word = k + 1 < len && field_is_word(op, version, n != 0, p, k - (wide ? 3 : 2));
        const unsigned v = word ? (p[k] << 8 | p[k + 1]) : p[k];
        out += ", " + std::to_string(v);
        k += word ? 2 : 1;
      }
    }
    out += "\n";
    off += len;
  }
  return out;
}

}  // namespace objasm::oldformat
