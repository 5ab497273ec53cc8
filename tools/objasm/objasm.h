// Our object assembler and disassembler: they turn a readable text into COBOL
// object files and object libraries, and intermediate code back into that
// text. They stand in for the outside compiler in every test of the runtime.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace objasm {

struct Result {
  bool ok = false;
  std::string error;  // "name:line: message" when !ok
  std::vector<std::uint8_t> bytes;
};

// Assembles one source text (one program, or a library of several members).
// file_name only labels the error messages.
Result assemble(std::string_view source, std::string_view file_name = "<input>");

struct DisasmOptions {
  int version = 73;           // object version of the code
  bool large_tables = false;  // the program's conversion flags carry 0x4000
};

// Lists intermediate code as assembler text for a code section: one
// instruction a line, jump targets as labels "L<offset>" (segmented code:
// "L<segment>_<offset>"). Code that cannot be decoded (an Ext sub-operation,
// a truncated instruction) is listed as .byte lines to the end, so the text
// always assembles back to the same bytes. segment_sizes: the byte size of
// each code segment in order (empty: one flat segment of size bytes).
std::string disassemble(const std::uint8_t *code, std::size_t size, const DisasmOptions &options,
                        const std::vector<std::uint32_t> &segment_sizes = {});

// Lists a whole object file or library: a summary of each member's header as
// comments, then each program's code. Fails on a file that is not one.
Result disassemble_file(const std::vector<std::uint8_t> &file);

// An edit picture in the form the interpreter reads (byte 0 the floating or
// suppression symbol, byte 1 unused, then symbol and count pairs ended by
// "S"), from a picture string such as "ZZ9.99" or "$$$$9.99-". float_symbol
// 0 picks it from the picture. Empty on a picture it cannot take.
std::vector<std::uint8_t> edit_picture(std::string_view picture, char float_symbol = 0);

}  // namespace objasm
