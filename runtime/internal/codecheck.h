// The load-time check of a program's intermediate code (object version 50
// and later): one walk over the code segments, driven by the opcode table
// and the Ext/Ext2 operand tables, so that the loop can trust what it reads.
#pragma once

#include <cstddef>
#include <cstdint>

struct ProgramRecord;
struct StdDescriptor;

namespace cobexec::codecheck {

// What the check looks at: the program's areas as the loader made them.
struct CodeArea {
  const unsigned char *seg[16];  // code segments 0 to 15 (overlays are not checked)
  std::uint32_t seg_size[16];
  int seg_count;          // 1: flat code
  int version;            // object version
  bool large_tables;      // conversion flag 0x4000: long sizes, 32-bit bounds
  bool has_overlays;      // segments 16 and up may be named
  const unsigned char *desc;  // descriptor area (the extra segment)
  std::uint64_t desc_size;
  unsigned char *const *indirects;  // address table, entries 1 to indirect_count
  std::uint32_t indirect_count;
  // 1 where an entry holds a code offset, not an address (null: none does).
  const std::uint8_t *indirect_code;
  std::uint32_t std_count;
  const StdDescriptor *std;  // entries 1 to std_count (null: not looked at)
  const std::uint32_t *dseg_size;  // data segments, back to back from segment 0
  int dseg_count;
  std::uint64_t long_size;    // long data segment
  std::uint64_t thread_size;  // per-thread data
  bool flagged_lists;         // SORT file lists with a flag byte per file
  std::uint32_t dec_float_size;  // bytes a decimal intermediate item is read as
  // Paragraph entries (descriptor-area words) that a statement performs
  // without naming them in the code: the file declaratives.
  const std::uint16_t *paragraphs;
  std::size_t paragraph_count;
  // Descriptor operands the file statements decode, and the words of the
  // file descriptions whose entries are read as three words or more.
  const std::uint16_t *file_items;
  std::size_t file_item_count;
  const std::uint16_t *file_tables;
  std::size_t file_table_count;
};

// Where the check stopped: segment, byte offset of the instruction, and a
// short reason (static text).
struct Fault {
  int segment = 0;
  std::uint32_t offset = 0;
  const char *what = nullptr;
};

// Whether the code passes; on failure *fault says where and why. Allocates
// one byte per code byte while it runs (false with "no memory" when that
// fails).
bool check(const CodeArea &area, Fault *fault);

// The check of overlay code (size bytes at code) when it is made resident,
// against the program's area: as check() for a segment 16; its transfers
// into the other segments are bounded by their sizes (their instruction
// starts were checked at load).
bool check_overlay(const CodeArea &area, const unsigned char *code, std::uint32_t size, Fault *fault);

// The operand bytes that Ext (opcode 94) or Ext2 (126) sub-operation takes
// after its sub-operation byte, which code[0] holds; avail bytes are
// readable there. -1 when the operands run past avail, the code is not a
// sub-operation, or its length cannot be told from the code.
long sub_operation_length(std::uint8_t opcode, const unsigned char *code, std::size_t avail,
                          int version);

}  // namespace cobexec::codecheck

// The loader's step: 0 when the program's file descriptions keep their
// record areas inside its data and its code passes (code other than
// intermediate code of version 50 and later is not walked), else load
// error 3.
int Acheck_program_code(const ProgramRecord *rec);
// Whether descriptor word `word` of the program's descriptor area decodes
// inside the areas (as the check of an instruction's operand); the
// debugger checks the descriptors of its symbols so.
bool Acheck_program_descriptor(const ProgramRecord *rec, std::uint32_t word);
// The same for the overlay just read into the program's overlay buffer
// (cseg_size[16] bytes): 0 when it passes, else 3.
int Acheck_overlay_code(const ProgramRecord *rec);
