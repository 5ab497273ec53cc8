// The interpreter core inside the runtime: what the loop and the operand
// decoder read of the running program, the operand records, the decoder and
// the loop entry points.
#pragma once

#include <stdint.h>

#include "cobexec/interp.h"
#include "runtime/internal/cvtinfo.h"
#include "runtime/internal/operand.h"
#include "runtime/internal/rtvars.h"  // A_check_using, A_check_using_dbg

// The running program as the loop and the decoder see it. Program entry
// fills one for each program it makes current and points Ainterp at it;
// tests build their own. Everything here is borrowed.
struct InterpProgram {
  unsigned char *cseg[17];      // code segment bases; 16 is the overlay area
  int cseg_count;               // segments of the program (1: flat code)
  uint16_t cur_seg;             // current segment
  uint16_t *program_seg;        // where the program and the program-thread
  uint16_t *thread_seg;         // record keep it too (null: nowhere)
  int version;                  // object version (signed byte)
  int native;                   // the code is machine code
  uint16_t cvt_flags;           // conversion flags (0x4000: long sizes, large tables)
  int encoding;                 // encoding type of Unicode items
  const CvtInfo *cvt;           // the program's numeric conversion settings
  unsigned char *desc;          // descriptor area, addressed in 16-bit words
  unsigned char **dseg;         // data segments
  int dseg_count;
  unsigned char *long_data;     // the long data segment
  unsigned char *thread_data;   // the per-thread data area of the running record
  int max_params;               // USING parameters the program declares
  int hp_compat;                // HP compatibility: justified items are justified on reuse
  // The LINKAGE parameters of the running call. param_ordinal maps a 0-based
  // LINKAGE index to the call's ordinal (objects of version 52 and later).
  // param: -1 no parameter list, 0 no such parameter, 1 found.
  int (*param_ordinal)(int index);
  int (*param)(int ordinal, unsigned char **address, int64_t *size);
  // The address behind an EXTERNAL handle; null while the debugger runs.
  unsigned char *(*external)(uint32_t handle);
  // Makes overlay number overlay (segment - 16) resident in cseg[16]; the
  // bytes of its code, 0 when it could not be made resident.
  uint32_t (*load_overlay)(int overlay);
  // For the opcode trace and the reports.
  const char *filename;
  const char *callname;
  long src_offset;
  // Whole numeric statements may run as one step (internal/fastpath.h):
  // flat intermediate code of version 32 or later, std descriptors, no HP
  // justification on reuse.
  int fast_statements;
};

extern InterpProgram *Ainterp;

constexpr uint16_t kCvtLargeTables = 0x4000;

extern "C" {
COBEXEC_API extern OperandRecord opA;
COBEXEC_API extern OperandRecord opB;
COBEXEC_API extern OperandRecord *opPtr;
// Decodes descriptor operand into *opPtr; returns the item's data offset
// plus index (0 for literals, temporaries and EXTERNAL items).
COBEXEC_API int64_t A_load_op(uint32_t operand);
// Reports a subscript outside 1 to bound and ends the run.
void Aindex_out_of_bounds(long index, long bound);
// Byte offset of the multi-dimension subscript list at APgmPC; leaves
// APgmPC behind the last byte read.
int64_t AmultiIndex(int count_and_flags);
void refMod(int start, int length);
void refModI(int start, int length, int flags);
}

// Runtime settings the loop and the decoder read.
extern uint16_t Aswitch_period;      // SWITCH_PERIOD
extern unsigned char Ano_linkage_check;
extern unsigned char Apadch;         // pad character of the HP justification
extern int A_in_debugger;

// Points Ainterp at a view of the running program (Apgm, ApPTInfo) and
// sets Aindirects; Ainterp becomes null when no program runs.
void Ainterp_bind(void);

// Thread dispatcher, code selector and the loop of the current format.
void Arun_threads(void);
void Aenter_code(void *result_word);
// Before native code runs: in the i386 build, the program thread
// information's fields that translated code reads (stdDesc, cseg, desc,
// NISmap, local) and the control area's decToBin; nothing elsewhere.
struct ProgramRecord;
struct ProgramThreadInfo;
void Anative_prepare(ProgramRecord *p, ProgramThreadInfo *r);
int Aexec_pcode(void);
// The scheduler: makes the next runnable thread current.
void Aswitch_threads(void);

namespace cobexec::interp {
// Forced opcode trace: whether it is on, and the test the loop makes on
// every 1000th instruction (exposed for the tests).
extern bool g_forced_trace;
inline bool forced_trace_on() { return g_forced_trace; }
void check_trace_trigger(int64_t now_seconds);
// Instructions counted by the loop (markers and fused jumps are not).
uint32_t instruction_count();
// Resets the loop's own counters (tests).
void reset_loop_state();
// The trigger file's name for this process.
void trigger_file_name(char *buffer, int size);
}  // namespace cobexec::interp
