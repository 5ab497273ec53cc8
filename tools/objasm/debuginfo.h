// The debug information of a program (symbols, source files, statement
// lines, listing) and its encoding into object-file blocks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace objasm::dbg {

struct DataSymbol {
  std::string name;
  std::vector<std::uint8_t> desc;  // the operand descriptor (at most 16 bytes)
  // Dimensions from the first (outermost) to the last: stride, maximum.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> dims;
  bool has_value = false;
  std::uint16_t value = 0;
  int level = 1;
  int qualifiers = 0;
  std::uint32_t parent = 0xFFFFFFFFu;
};

struct Paragraph {
  std::string name;
  std::uint32_t address;  // segment << 16 | offset
};

struct Line {
  std::uint32_t address;  // segment << 16 | offset
  std::uint32_t line;
  std::uint16_t file;
};

struct SourceLine {
  std::uint32_t line;
  bool has_code;
  std::uint32_t address;
  std::string text;  // with its leading spaces
};

struct Info {
  bool flags_set = false;
  std::uint16_t flags = 8;
  std::vector<DataSymbol> data;
  std::vector<Paragraph> paragraphs;
  std::vector<std::string> files;
  std::vector<Line> lines;
  std::vector<SourceLine> listing;
  // Data items before which an empty symbol block is written.
  std::vector<std::size_t> empty_block_before;
  bool any() const {
    return !data.empty() || !paragraphs.empty() || !files.empty() || !lines.empty() || !listing.empty();
  }
};

// The encoded blocks, to be placed from block `first` on, and what the
// program header names.
struct Encoded {
  std::vector<std::uint8_t> bytes;  // a whole number of blocks
  std::uint32_t header_block = 0;   // versions 50 and up
  std::uint32_t symbol_block = 0;
  std::uint32_t listing_block = 0;
  std::uint32_t names_size = 0;     // bytes of the names area
};

// False with *error set when the information does not fit its format.
bool encode(const Info &info, int version, bool large, std::uint32_t first, Encoded *out,
            std::string *error);

}  // namespace objasm::dbg
