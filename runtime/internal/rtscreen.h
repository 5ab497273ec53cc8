// DISPLAY and ACCEPT as the interpreter calls them, and the option record
// of the next screen statement.
#pragma once

#include <stdint.h>

#include "runtime/internal/conio.h"

// The option record; the interpreter clears it after each DISPLAY.
extern ConioRecord conio;
constexpr int kConioSize = static_cast<int>(sizeof(ConioRecord));

// The `given` bits of the statement; 0x80: the statement names a message
// source (ACCEPT and RECEIVE).
inline unsigned char &Aconio_given = conio.given;
constexpr unsigned char kGivenMessageSource = 0x80;

// DISPLAY of opA (noOperand 0) or of nothing; ACCEPT into opA.
int Adisplay(int noOperand);
int Aaccept(int noOperand, int mode1, int mode2);
// Turns `line` and `column` into window coordinates; 0 when not visible.
int Aon_screen(void);
void apply_erase_and_scroll(void);
void apply_statement_colors(void);
void apply_statement_titles(int window_defaults, char *title, char *footing);
void do_lines(int fill);
void Aterm_width(int columns);
// One option of the next screen statement: the option instruction's opcode,
// its operand and the type byte that follows it (0 when none does).
void Aset_term_attr(int code, int operand, int type);
// Hands the statement's parameter block (which 1: conio) to the screen layer.
int set_runtime_var(int which, void *record);
// The record registered by set_runtime_var (null before).
void *get_runtime_var(int which);

namespace cobexec::interp {
// The Display instruction's work after its operand was decoded into opA:
// the main canvas, the mode word, the DISPLAY, then the DISPLAY switch rule.
void display_statement(int has_operand, uint16_t mode);
}  // namespace cobexec::interp
