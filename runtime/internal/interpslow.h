// The loop's out-of-line work: periodic checks, the forced opcode trace,
// code-address transfers, subscript and reference-modification routines and
// the byte helpers of the counter instructions.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "runtime/internal/interp.h"
#include "runtime/internal/thread.h"

extern int A_debug;

namespace cobexec::interp {

// Every 1000th instruction: the forced-trace trigger check.
void every_thousandth_instruction();
// The checks made so far (for the tests).
extern uint64_t g_thousandth_checks;
// What the last of those checks found: whether the ones due next do
// nothing (the trigger file was looked for less than 59 seconds before,
// and no profiler polls); anything that sets the trigger timer again makes
// the next check count.
bool thousandth_checks_quiet();
// A_debug set: the debugger's per-instruction hook.
void debugger_hook();
// One traced instruction (opcode and operand just fetched).
void trace_instruction(uint8_t opcode, uint16_t operand);
void reset_trace_state();
// The statement and paragraph markers' work while the debugger or the
// profiler runs.
void statement_marker();
void paragraph_marker();

// Makes code segment seg current (segments 0 to 16).
void select_segment(uint32_t seg);
// Relative jump by disp from APgmPC (the end of the jump instruction); in
// segmented code the displacement may carry into the neighbouring segment.
inline void relative_jump(int16_t disp) {
  InterpProgram *pg = Ainterp;
  if (pg->cseg_count == 1) {
    APgmPC += disp;
    return;
  }
  const uint32_t here =
      static_cast<uint32_t>(pg->cur_seg) << 16 | static_cast<uint32_t>(APgmPC - Acseg_base);
  const uint32_t to = here + static_cast<uint32_t>(static_cast<int32_t>(disp));
  if ((to >> 16) != pg->cur_seg) select_segment(to >> 16);
  APgmPC = Acseg_base + (to & 0xFFFF);
}
// Transfer to a code address taken from a table; overlay: the instruction
// loads an overlay segment that the address names.
void transfer(uint32_t address, bool overlay);

// StdDescriptor x of the running program into *r, with index (second:
// index2) added to its address and cleared.
void load_std(OperandRecord *r, uint32_t x, bool second);
// The value of StdDescriptor x as a signed 32-bit integer, with index
// (second: index2) added to its address and cleared.
int32_t std_value32(uint32_t x, bool second);
// The integer value of StdDescriptor x (index added and cleared).
int64_t std_integer(uint32_t x);
// MovD and MovRM: copy source to destination, padding a longer destination
// with spaces.
void move_padded(const unsigned char *src, int64_t src_size, unsigned char *dst, int64_t dst_size);
// MovRM: StdDescriptor from moved to to, padded; flags bit 0 takes the
// source's reference modification (Arca.refstart, refsize), bit 1 the
// destination's (refstart2, refsize2); the pending modification is spent.
void move_ref_modified(uint32_t from, uint32_t to, int flags);
// 10 to the power p (0 to 18).
int64_t power_of_ten(int p);

// Saved subscript slot 0, 1 or 2.
int64_t saved_slot(uint8_t slot);
// The integer value of descriptor operand n.
int64_t operand_integer(uint32_t n);
// A display number as the subscript instructions read it: format bits 0
// to 4 its length, 0x40 a separate trailing sign, 0x20 a sign included in
// the last digit (the program's conventions).
int64_t display_number(const unsigned char *p, uint8_t format);
// element size * (value of the decimal item at address table entry n + bias).
int64_t SetDecIndex(uint32_t n, uint32_t element_size, int bias, uint8_t format);
// Overrun check of a write into a LINKAGE item (CHECK_USING_DBG).
void SafeFill(const unsigned char *destination, size_t size, uint32_t operand, uint32_t operand2);
// common bytes of a and b, then tail bytes of a against spaces: -1, 0, 1.
int compare_padded(const unsigned char *a, const unsigned char *b, size_t common, size_t tail);
void increment_unsigned_decimal(unsigned char *p, int count);
void decrement_unsigned_decimal(unsigned char *p, int count);
// dst is extra + count bytes; src (count bytes) is added to its last count
// bytes, the carry (and the sign extension of a negative signed source)
// running through the first extra bytes.
void add_binary_unequal(unsigned char *dst, int extra, const unsigned char *src, int count,
                        bool signed_source);

}  // namespace cobexec::interp

extern "C" {
// length - 1 bytes of zone, then zone + 1: the unsigned decimal 1.
COBEXEC_API void AsetUnsDecOne(unsigned char *buffer, int length, int zone);
}
