// The code buffer: every machine instruction goes through emit_code_held,
// which writes its bytes to the output (or to the nested in-memory buffer),
// its listing line, and holds instructions back for delay slots. Patch
// records for displacements not known yet go to the patch work file and are
// resolved after the program.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace native {

struct CodeOutput {
  std::FILE *out = nullptr;      // the output object
  std::FILE *listing = nullptr;  // null: no listing
  std::FILE *patch = nullptr;    // patch work file
  std::FILE *operands = nullptr; // operand stream work file
  std::int64_t operand_length = 0;
  std::int64_t code_base = 0;    // output position of the program's code
  std::int64_t position = 0;     // code bytes emitted for the program
  // Set by the driver: where the tables lie in the output (for kinds 1 and 2).
  std::int64_t paragraph_table_place = 0;
  std::int64_t entry_table_place = 0;
  std::int64_t paragraph_table_bytes = 0;  // size of each table: writes stay inside
  std::int64_t entry_table_bytes = 0;
  // P-code offset of the instruction being translated (ties patch records
  // of short branches to their instruction for a retranslation).
  std::int64_t pcode_offset = -1;
  // The offset the runtime's reports name for that instruction, as the
  // interpreter names it (set with pcode_offset; -1 for none).
  std::int64_t report_offset = -1;
};
extern CodeOutput g_code;

// Appends n operand bytes to the operand stream; returns their offset.
std::int64_t write_operand_bytes(const std::uint8_t *bytes, int n);
// After the code: the operand stream, ended by the table of return points
// when there are any, and its 4-byte big-endian length.
void append_operand_stream();
// A runtime call was just emitted: the code position now is its return
// point, which the table ties to the instruction being translated, so that
// the runtime's reports name that instruction. A back end whose code the
// runtime runs calls it after each call of a runtime helper.
void note_return_point();
// The native offset of an entry paragraph, listed in front of the return
// points: the runtime enters no other paragraph of the translation.
void note_entry_point(std::int64_t native);

// An instruction word's bytes most significant first (the order of the
// PA-RISC, SPARC and PowerPC back ends), and a patched field or-ed into a
// word placed so.
inline std::uint8_t *be_word(std::uint32_t w, std::uint8_t *b) {
  b[0] = static_cast<std::uint8_t>(w >> 24);
  b[1] = static_cast<std::uint8_t>(w >> 16);
  b[2] = static_cast<std::uint8_t>(w >> 8);
  b[3] = static_cast<std::uint8_t>(w);
  return b;
}
inline void or_into_word(std::uint8_t *code, std::uint32_t field) {
  const std::uint32_t v = static_cast<std::uint32_t>(code[0]) << 24 | code[1] << 16 | code[2] << 8 | code[3];
  be_word(v | field, code);
}
void emit_code(const char *text, int n, const std::uint8_t *bytes);
void emit_code_held(const char *text, int n, const std::uint8_t *bytes);
// A listing text formatted as printf does (at most 255 characters), for
// the back ends' instruction texts.
std::string fmt(const char *f, ...) __attribute__((format(printf, 1, 2)));
void emit_bytes(const char *text, int n, ...);

void set_hold_mode(bool on);
int take_held_for_delay_slot();
void reset_hold();

void list_label(long n);
void list_comment(const char *format, ...) __attribute__((format(printf, 1, 2)));

int begin_code_buffer();
void set_code_buffer_byte(int position, std::uint8_t value);
void end_code_buffer();

// Patch records: 40 bytes each, in the translator's own byte order.
struct PatchRecord {
  std::int64_t kind;    // 0 code displacement, 1 paragraph table entry, 2 entry-point table address
  std::int64_t place;   // kind 0: output position; kind 2: offset in the entry-point table
  std::int64_t origin;  // kind 0: code offset; kind 1: paragraph index
  std::int64_t target;  // jump-table key
  std::int32_t wants_prolog;
  std::int16_t form;
  std::int16_t length;
};
static_assert(sizeof(PatchRecord) == 40);

void write_patch_record(std::int64_t code_offset, std::int64_t target, int wants_prolog, int form, int length);
void write_paragraph_patch(std::int64_t paragraph_index, std::int64_t target, int wants_prolog);
void write_entry_patch(std::int64_t place, std::int64_t target);

// The short branches whose displacement did not fit, as (p-code offset of
// the branch's instruction, target key), filled by resolve_patches.
struct ShortOverflow {
  std::int64_t pcode_offset;
  std::int64_t target;
};

// The one branch form whose displacement the patch resolution checks
// before writing it (the target's short conditional branch) and the reach
// of that form; the displacement counts from the branch's end when
// from_end, else from its first byte. Each installer sets it.
struct ShortForm {
  int form = 2;
  std::int64_t low = -128, high = 127;
  bool from_end = true;
};
extern ShortForm g_short_form;

// Resolves every record of the patch file (opened for reading) into the
// output (opened for update). Returns false with *overflow filled when a
// short displacement does not fit; fails the run on a read or write error
// or on a target that no label places.
[[nodiscard]] bool resolve_patches(std::vector<ShortOverflow> *overflow);

}  // namespace native
