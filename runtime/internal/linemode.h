// DISPLAY and ACCEPT in line mode (the UPON and FROM devices).
#pragma once

// DISPLAY of opA in line mode. flags: bit 0x80 ends the line (trailing
// spaces dropped), bit 0x40 shows a numeric item as its display text, AND
// 0x37 the device (4 the error output, 5 the punch file of a program of the
// card format, 6 a line of 100 columns, others of 120, 3 flushed).
void Aansi_display(int flags);
// ACCEPT in line mode: one line into opA, spaces after the text.
void Aansi_accept(int flags);
// Forgets the columns used on the current lines and card (tests).
void Alinemode_reset(void);
// Ext AnsiDisplay (120) and AnsiAccept (121): the flags byte and the
// descriptor word at APgmPC, then the statement.
void AnsiLine(int code);
