// The information forms of ACCEPT, reading the screen, DISPLAY LINE and
// BOX, and the screen sub-operations of Ext and Ext2.
#pragma once

#include "runtime/internal/operand.h"

// Fill the 120-byte terminal-information or 66-byte system-information
// record and make op describe it (a static area, valid until the next
// call).
void get_terminfo(OperandRecord *op);
void get_sysinfo(OperandRecord *op);
// The station's line number: the variable its name names, else its digits.
int Aget_lineno(void);
// Characters on the screen at the statement's position into opB.
void Read_screen(void);
// The Ext sub-operations 13, 30 to 32, 43, 44, 48 to 50, 54, 56, 95, 102
// (code, and S for the operand width), and the Ext2 ones 6, 10, 12, 16 to 18
// and 43 (code and the main operand x); each reads its own further bytes.
void Ascreen_ext(int code, int s);
void Ascreen_ext2(int code, int x);
