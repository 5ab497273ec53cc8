// Run-time checks of the interpreter: where their reports go (the error
// output and the error procedures, or the debugger), the yield and the three
// thread switch periods.
#pragma once

#include <stdint.h>

// The message a check leaves for the debugger, shown when it takes over at
// the next instruction. The debugger owns these once it exists.
// The debugger is active and the running program may stop in it.
bool Adebugger_takes_messages(void);
// Leaves message number (its text from the message file, default_text
// otherwise) for the debugger's next stop with the kind (1 error, 2
// warning) and its number (dneWParam or dnwWParam, as the kind says).
void Adebugger_report(int number, const char *default_text, int kind, char which, int value);

// The switch periods (SWITCH_PERIOD is Aswitch_period of the loop).
extern uint16_t Adisplay_switch_period;
extern uint16_t Aio_switch_period;
// The DISPLAY and file-statement switch rules: with more than one COBOL
// thread, count the event and yield when the count reaches its period.
void Acount_display_switch(void);
void Acount_io_switch(void);

extern "C" {
void AillegalDeclStatement(void);
// STOP literal (operand n of Stop): opA := the literal, then the debugger
// takes over; the new A_debug.
int stop_literal(int operand);
}
