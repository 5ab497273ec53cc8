// The option record of the next screen statement, filled by the option
// instructions and read by the statement's handler; zero between
// statements. The members keep their order: the screen handling, the
// thread switch and the interpreter share it.
#pragma once

#include <stdint.h>

#include "zakterm/operand.h"
#include "zakterm/thinpack.h"

struct ConioRecord {
  int32_t line;         // LINE, from 1; 0 the current line
  int64_t column;       // COLUMN, from 1; 0 the current column
  uint32_t attributes;  // display attribute word (16 bits used)
  uint32_t accept_options;
  int32_t extra_attributes;
  unsigned char prompt_char;
  uint64_t color;
  int64_t lines;
  int64_t size;
  int32_t window_options;
  unsigned char *control_text;
  int16_t control_text_length;
  int16_t cursor_offset;
  int32_t cursor_item;
  int32_t control_id;
  int64_t layout_data;
  int16_t scroll_count;  // lines to scroll first: positive up, negative down
  int64_t value_number;
  unsigned char *value_text;
  int32_t value_text_length;
  int32_t font;
  int32_t control_font;
  int32_t menu;
  int32_t layout_manager;
  int32_t value_table_item;
  int32_t value_table_count;
  int32_t value_table_step;
  int32_t value_width;
  uint64_t style;
  uint64_t style_removed;
  int16_t cell_height;
  int16_t cell_width;
  uint64_t key_letter;
  unsigned char screen_item_flags;
  int16_t event_paragraph;
  int64_t help_id;
  int64_t property_index[3];
  int64_t value_length;
  unsigned char given;  // 0x1 bell, 0x2 SIZE, 0x4 LINE, 0x8 COLUMN, ...
  unsigned char value_length_given;
  int16_t auto_decimal_digits;
  uint64_t units;  // 0x1 line, 0x2 column, 0x4 lines, 0x8 size in whole cells
  uint32_t mode;
};

// Bits of `given`.
constexpr unsigned char kGivenBell = 0x1, kGivenSize = 0x2, kGivenLine = 0x4, kGivenColumn = 0x8,
                        kGivenDisabled = 0x10, kGivenHidden = 0x20, kGivenNumeric = 0x40;

// The statement texts beside the record: title and footing (text, length
// without trailing blanks, position, full size) and the creation texts.
struct ConioText {
  const unsigned char *text;
  int length;
  int position;
  int full_size;
};
struct ConioTexts {
  ConioText title, footing;
  ConioText clsid, license, server_name, resource_name, event_id;
  int64_t resource_handle;
};
extern ConioTexts Aconio_texts;

// Creation parameters of an object made by the display host: the record
// the thin client sends (nine (text, length) pairs in the order of the
// codes 70 to 78, the made word, the constructor's parameters and the two
// event values, filled by Afill_create_params), then the runtime's own.
struct CreateParams : THIN_CREATE_PARAMS {
  // The constructor arguments of a screen item (calloc'd, owned here):
  // the property kind and the argument item of each.
  struct CtorArg {
    int32_t kind;
    unsigned char *address;
    int64_t size;
    int16_t type;
    int8_t scale, digits;
  } *ctor_args;
  int16_t ctor_count;
};
extern CreateParams *pCreateParams;

// The text value buffer of the property statements ("AtextValue").
extern char *AtextValue;
extern int AtextValueSize;  // capacity

// The CONTROL phrase text applied to the record (accepting: an ACCEPT).
void Ado_control(int accepting);
// A value times 100 (hundredths of a cell).
int64_t Acvt_bin_x100(int64_t value);
// Title or footing of the statement, or (now) the current window's title.
void set_title(uint32_t operand, int offset, int position, int now);
int Aset_clsid(uint32_t operand, int offset);
int Aset_license(uint32_t operand, int offset);
int Aset_servername(uint32_t operand, int offset);
int Aset_resource_name(uint32_t operand, int offset);
int Aset_eventid(uint32_t operand, int offset);
void Aset_resource_handle(uint32_t operand, int offset);
// Whether a decoded operand whose value is read from storage has any: an
// EXTERNAL item the run has not bound decodes to no address. Without,
// reports it and ends the run (the answer false only while a stop is
// already under way).
bool Aoperand_has_storage(const OperandRecord *r);
int Aset_common(uint32_t operand, int offset, int code);

// The colour map of the attribute classes: 19 pairs (foreground + 1,
// background + 1; 0 unset) and the tables of names.
extern unsigned char colormap[19][2];
