// The instructions that enter program management: CALL, CANCEL, STOP RUN
// and the Ext sub-operations (EXIT PROGRAM among them). The loop's
// handlers are one call each.
#pragma once

#include <stdint.h>

namespace cobexec::interp {
// CALL by name operand with the call flags and call id; true when the loop
// must return 0 (the now current program runs in another engine).
bool call(uint16_t operand, int flags, int call_id);
// Param: one argument of the CALL being built.
void push_param(uint16_t operand, int mode);
void cancel(uint16_t operand);
// STOP RUN; returns only when a stop is already under way.
void stop_run();
// Ext sub-operation byte s (the code in bits 0 to 6, bit 7 the width of its
// descriptor and literal operands); its operands follow at APgmPC. A
// non-zero result ends the loop with it.
int extended(int s);
// Ext2 sub-operation byte s (bit 7: a two-byte main operand); the main
// operand and the further operands follow.
int extended2(int s);
}  // namespace cobexec::interp

extern "C" {
// CALL RUN for native code: the exit procedures run first; a new run unit
// starts through run_pgm's call-run frame.
void nativeCallRun(int operand);
}
