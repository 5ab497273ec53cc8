// Screen sections: the description stream the compiler writes for a
// SCREEN SECTION, its decoder, the statements DISPLAY, DESTROY and ACCEPT
// of a screen, and the field table with its travel rules.
//
// The description is a run of items, each
//   length (1 byte, or 2 big-endian when the program's conversion flags
//           have the long-item bit 0x8000), counted from the item's start
//   flags (1)  0x01 shown from its data, 0x02 takes input, 0x0C line mode
//              (4 absolute, 8 plus, else minus), 0x30 column mode (0x10
//              absolute, 0x20 plus, else minus), 0x80 a control
//   data operand (2, big-endian; 0 none), attributes (2, big-endian)
//   options up to the item's end.
// An option is a byte o and its operand: o = 0xFF: the next byte is the
// option byte and a 4-byte literal follows; o = 0x80: the next byte is the
// code and a 2-byte operand number follows; else the code is o & 0x3F, bit
// 7 gives a 2-byte operand (else 1 byte), bit 6 says the operand is a data
// item. Code 63 takes the code from the next byte. Options 25, 26 and 41
// have four more bytes, option 40 one more.
//
// Positions and sizes are hundredths of a cell while items are decoded.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "runtime/internal/operand.h"
#include "runtime/internal/scrsectstate.h"

struct ProgramRecord;

namespace cobexec::screen {

constexpr int kOffsetSlots = 40;
enum Purpose { kDisplay = 1, kAccept = 2, kOption = 4 };

// Item flags.
constexpr unsigned char kItemOutput = 0x01, kItemInput = 0x02, kItemControl = 0x80;

// The decoder's private record of the item being decoded (scrn_item).
struct ScrnItem {
  uint32_t slots[kOffsetSlots];
  uint32_t color_offset, control_text_offset;
  bool absolute_column;
  // A: 0 line variable, 1 column variable, 2 size variable, 3 lines
  // variable, 4 title, 5 style, 6 visibility, 7 enabling changed.
  // B: 0 colour, 1 font, 2 help ID, 3 menu, 4 layout data changed.
  uint8_t changed_a, changed_b;
  uint16_t before, after, exception, control_type;
  uint16_t title, clsid, license, resource_handle, resource_name, receiving, value, event_id;
  uint16_t creation[9];  // options 60, 61, 62, 64 to 69
  uint32_t title_offset, clsid_offset, license_offset, resource_handle_offset, resource_name_offset,
      event_id_offset, creation_offset[9], value_offset, receiving_offset;
  uint32_t property_code;
  uint16_t comment;
  bool clear_first, mode2, single_value;
  uint8_t position_mode;
  // Offsets in the description; -1 none.
  int64_t properties_at, item_end, constructor_first, constructor_last;
};
extern ScrnItem scrn_item;

// One decode pass over a description: what an item leaves for the next.
struct DecodePass {
  const unsigned char *description;
  int64_t size;             // bytes of the description item
  int64_t previous_width;   // hundredths
  unsigned char *previous_control;  // the previous control's handle slot
  bool column_plus_base;    // COLUMN PLUS 1 touches the previous item
  bool graphical;           // the host is graphical (never on a terminal)
  int window_columns;       // the current window's width
  bool wrap;                // WRAP
  int base_line, base_column;  // hundredths
};

// The decoder's failure: the offset of the item and what is wrong.
struct DecodeError {
  int64_t item;
  const char *what;
};

// Decodes the item at offset at: conio, scrn_item and the thread's data
// operand and offset; the item's data in opA. *next is the next item's
// offset, *skipped set when the item is absent on this host. False (and
// *error) for a defective item: nothing is read past its end.
bool decode_item(DecodePass &pass, int64_t at, int purpose, bool first, int64_t *next, bool *skipped,
                 DecodeError *error);
// Decodes the one option at offset *at (inside the item that ends at end)
// for purpose 4; *code is its code. False (and *error) when defective.
bool decode_option(DecodePass &pass, int64_t *at, int64_t end, int *code, DecodeError *error);

// The statement start: main window, scroll flag kept and set off, the
// statement mark, the base position from the statement's options, the
// column-plus base flag; fills pass for the description in opA.
void statement_start(DecodePass &pass);
// The statement end: conio cleared, mark cleared, scroll flag put back.
void statement_end(void);
// Stops the run for a defective description of the running program.
[[noreturn]] void defective(const DecodeError &error);

// The control handle slot of the decoded item (its data address plus its
// size rounded up to four), null for an item without data.
unsigned char *control_slot(void);
// 1 when the slot's words name a control (handle and tag not 0); the
// display checks that the control still lives with that tag.
bool slot_valid(const unsigned char *slot);

// ---- The field table (acpt_tmp) ----

// One entry, 72 bytes as the ACCEPT work areas of the object.
struct ScrnField {
  uint16_t count_item, occurrences, occurrence_length;
  uint16_t data_operand;
  uint16_t attributes, accept_options, extra_attributes;
  uint64_t color;
  uint16_t data_offset;
  uint16_t before, after, exception, event;
  uint16_t sequence;
  uint16_t line;
  int64_t column;
  int64_t size;
  uint16_t receiving;
  uint32_t receiving_offset;
  unsigned char prompt;
  unsigned char item_flags;
};
constexpr int kFieldEntrySize = 72;
// In the i386 build the entry is 68 bytes and still takes a 72-byte slot.
static_assert(sizeof(ScrnField) == (sizeof(void *) == 8 ? 72 : 68), "a field entry fills one ACCEPT work area");
constexpr uint64_t kFieldProtected = 0x8000;

// Usable: takes input (not protected; a control that is ready).
bool field_usable(const ScrnField &f);
// The control of a control entry (its item's slot), 0 when there is none.
uint32_t entry_control(const ScrnField &f);

// ---- Field travel (scrsecttravel.cpp) ----

// What a travel key asks for, computed over the table.
struct TravelResult {
  int entry;          // the entry to enter, -1: finish the statement
  int cursor_offset;  // characters into the entry, -1 keep
  int erase_from;     // 21 and 26: the first entry cleared, -1 none
};
// The movement for travel key `key` from entry current; ends_statement is
// set when the key is also a termination or exception key. out_cursor is
// the screen manager's output cursor (characters into the current field).
TravelResult travel(const ScrnField *table, int entries, int current, int key, bool ends_statement,
                    int out_cursor);
// The next entry after a field ended without a travel key (level: the
// program's screen semantics level).
int next_entry(const ScrnField *table, int entries, int current, int level);
// The first plain, usable entry on line whose columns contain column
// (1-based cells); -1 none.
int find_field_at(const ScrnField *table, int entries, int line, int column);
// The entry an ACCEPT starts in: the screen-state item's action "1"
// (wanted sequence number), else a CURSOR position, else the first entry;
// the forward search moves on to a usable entry. *cursor_offset is set for
// a CURSOR position inside a field.
struct FirstField {
  int wanted_sequence;     // 0 none
  int cursor_line, cursor_column;  // 1-based cells, 0 none
  bool cursor_zero;        // a CURSOR item holding 0
  int wanted_id = 0;       // a control's ID (screen-state action "4"), 0 none
};
int first_field(const ScrnField *table, int entries, const FirstField &want, int *cursor_offset);

}  // namespace cobexec::screen

namespace cobexec::screen {
// The display loop of DISPLAY (purpose 1) and of the redisplay at the
// start of an ACCEPT (purpose 2).
void display_items(DecodePass &pass, int skip, int count, int purpose);
// Sets an item to its initial value: zero (numeric, numeric-edited) or
// spaces.
void clear_item(OperandRecord *item);
// Shows the decoded item in opA as a plain field at conio's place (in
// hundredths, put back afterwards).
void show_plain(int purpose);

// The field ACCEPT that a screen ACCEPT starts for a plain field, with
// conio set (line, column and size in whole cells) and the field's data in
// opA. It either continues the screen ACCEPT itself (AContAcceptLoop) or
// returns with the thread's termination value, the travel key and the
// screen manager's termination and exception flags set. Tests put their
// own.
using FieldAccept = void (*)(int attributes, int accept_options);
extern FieldAccept g_field_accept;

// The mouse shape the display host is told for a field, by its item's type
// and the MOUSE_ settings; 0 for an item that cannot be loaded (a LINKAGE
// item not passed gives up through recovery slot 6, which the walk arms
// per field and takes down again).
int field_shape(const ScrnField &f);
}  // namespace cobexec::screen

// ---- ACCEPT of screen sections (scrsectaccept.cpp) ----
// ACCEPT of the screen whose description opA holds; exceptions_allowed 1
// for the form that handles exceptions; procedure_operand goes with every
// procedure.
void Ascr_accept(int skip, int count, int exceptions_allowed, int procedure_operand);
// Continues the screen ACCEPT of state after a field ended with
// termination (95 message, 96 event, 0 none, else the key).
int AContAcceptLoop(int termination, ScreenSectionState *state);
// The field ACCEPT's end (key as the CRT STATUS gives it, exception the
// condition it set): a pending field of a screen ACCEPT of the running
// program continues the statement (AContAcceptLoop); any other field
// ACCEPT is left alone. Returns 1 when it continued the statement.
int Ascr_field_ended(int key, int exception);
// The mouse shape over the plain field at the 0-based row and column.
int ascr_accept_callback(int row, int column);

// ---- The statements (scrsectdisp.cpp) ----
// DISPLAY and DESTROY of the screen whose description opA holds: skip items
// passed over, count items worked on. Ascr_handle: the control of operand's
// item, 0 when it has none.
void Ascr_display(int skip, int count);
void Ascr_destroy(int skip, int count);
uint32_t Ascr_handle(uint32_t operand);
// The Ext sub-operations 21, 57, 58 and 59 (code) with their operands at
// APgmPC; s is the sub-operation byte (bit 7 widens d).
void Ascreen_section_op(int s);
