// The paragraphs that only a program's data names: the procedures of its
// screen descriptions and the processing procedures of its XML PARSE
// statements. Finding them takes the data as loading leaves it (the value
// records, then the initialised data) and the descriptor area's operands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "support/library/internal/objfile.h"

namespace objkit {

// A program's data area rebuilt the way the loader fills it. Bytes no
// record sets read as zero; an object too damaged to rebuild leaves the
// area empty, and then nothing is found in it.
class ProgramData {
 public:
  // h: the program's size bytes from its header on; desc: its descriptor
  // area (desc_bytes bytes); large_tables: 32-bit descriptor sizes.
  ProgramData(const std::uint8_t *h, std::size_t size, const kelmo::obj::Header &hdr, int version,
              const std::uint8_t *desc, std::size_t desc_bytes, bool large_tables);

  struct Item {
    const std::uint8_t *bytes;
    std::size_t size;
    int type;
  };
  // Operand n when it is a data item of the program's own data (not an
  // EXTERNAL, LINKAGE or per-thread item) lying wholly inside the area.
  bool item(unsigned n, Item *out) const;
  // The value an unsigned whole-number item starts with: binary in either
  // order (native items in the target's, little_endian), or unsigned
  // display digits. False for any other item.
  bool initial_value(unsigned n, bool little_endian, std::uint64_t *value) const;

 private:
  struct Area {
    std::vector<std::uint8_t> bytes;
  };
  // Where segment seg, offset off of a value record or descriptor lies.
  std::uint8_t *place(std::uint32_t seg, std::uint64_t off, std::uint64_t n);
  const std::uint8_t *place(std::uint32_t seg, std::uint64_t off, std::uint64_t n) const;
  void load_values(const std::uint8_t *h, std::size_t size, std::uint32_t values);
  void load_init(const std::uint8_t *h, std::size_t size, const kelmo::obj::Header &hdr);

  int version_;
  const std::uint8_t *desc_;
  std::size_t desc_bytes_;
  bool large_tables_;
  Area data_, long_data_;
  std::vector<std::uint64_t> seg_base_, seg_size_;  // segments back to back (versions up to 72)
};

// The paragraph entries the options of a screen description name: before
// (9), after (10) and exception (11) procedures and event paragraphs (37),
// each an immediate operand or the value a data item starts with.
// long_items: item lengths of two bytes (conversion flag 0x8000).
void screen_description_paragraphs(const std::uint8_t *description, std::size_t size, bool long_items,
                                   const ProgramData &data, bool little_endian, std::vector<std::uint16_t> *out);

// The paragraphs a program's code hands to the runtime through its data:
// the procedures of every screen description a screen-section statement
// names, and the processing procedure of every CALL "$PARSEXML" (its
// second argument's starting value). code is the intermediate code. False
// when a CALL "$PARSEXML" names no paragraph by its argument's starting
// value: the code sets it at run time, and the translation cannot know it.
bool data_named_paragraphs(const std::uint8_t *code, std::size_t code_size, int version, bool large_tables,
                           std::uint16_t cvt_flags, const ProgramData &data, bool little_endian,
                           std::vector<std::uint16_t> *out);

}  // namespace objkit
