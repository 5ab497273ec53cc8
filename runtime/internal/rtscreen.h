// DISPLAY and ACCEPT as the interpreter calls them (the screen handling's
// routines; line mode on the standard streams until it exists).
#pragma once

#include <stdint.h>

// The console request record of the next screen statement: its first word
// is the statement's mode word. The interpreter clears it after each DISPLAY.
constexpr int kConioSize = 256;
extern unsigned char conio[kConioSize];

// The `given` bits of the statement; 0x80: the statement names a message
// source (ACCEPT and RECEIVE).
extern unsigned char Aconio_given;
constexpr unsigned char kGivenMessageSource = 0x80;

// DISPLAY of opA (noOperand 0) or of nothing; ACCEPT into opA.
int Adisplay(int noOperand);
int Aaccept(int noOperand, int mode1, int mode2);
// One option of the next screen statement: the option instruction's opcode,
// its operand and the type byte that follows it (0 when none does).
void Aset_term_attr(int code, int operand, int type);
// Hands the statement's parameter block (which 1: conio) to the screen layer.
int set_runtime_var(int which, void *record);

namespace cobexec::interp {
// The Display instruction's work after its operand was decoded into opA:
// the main canvas, the mode word, the DISPLAY, then the DISPLAY switch rule.
void display_statement(int has_operand, uint16_t mode);
}  // namespace cobexec::interp
