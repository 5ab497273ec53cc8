// The PERFORM stack of a COBOL thread and the program-thread slot table:
// the entry layout that the loader, program entry and the instructions
// share, and the instruction bodies of PERFORM, paragraph ends, ALTER and
// PERFORM ... TIMES.
#pragma once

#include <stdint.h>
#include <string.h>

#include "runtime/internal/thread.h"

// One 32-byte PERFORM stack entry: return code address (64 bits), the
// debugger's statement address (64 bits), the paragraph-end number (16
// bits), the debugger mark (8 bits). In the i386 build, whose native code
// reads the entries, they are 16 bytes: the return and statement addresses
// are 32 bits and the paragraph-end number is at byte 8.
#if UINTPTR_MAX > 0xFFFFFFFFu
constexpr size_t kPerformEntrySize = 32;
constexpr size_t kPerformReturnAt = 0;
constexpr size_t kPerformStatementAt = 8;
constexpr size_t kPerformEndAt = 16;
constexpr size_t kPerformMarkAt = 18;
// The paragraph a PERFORM under the debugger performs (16 bits, dbgPerform).
constexpr size_t kPerformDebugParagraphAt = 20;
#else
constexpr size_t kPerformEntrySize = 16;
constexpr size_t kPerformReturnAt = 0;
constexpr size_t kPerformStatementAt = 4;
constexpr size_t kPerformEndAt = 8;
constexpr size_t kPerformMarkAt = 10;
constexpr size_t kPerformDebugParagraphAt = 12;
#endif
// A return address or slot word: pointer-sized.
using PerformWord = uintptr_t;
// The stack holds this many entries beyond its depth limit.
constexpr int kPerformSpare = 5;
// The return address that ends the loop with result 3.
constexpr PerformWord kPerformEndMarker = ~PerformWord{0};
// The end number of the bottom entry and of a program's entry mark.
constexpr uint16_t kPerformNoEnd = 0xFFFF;
constexpr uint8_t kPerformMarkBottom = 5;
constexpr uint8_t kPerformMarkProgram = 4;
// A file declarative run nested (a translated program's): its entry holds
// the file status as its event word, which the debugger's list shows.
constexpr uint8_t kPerformMarkFileStatus = 3;

inline void Aperform_entry_write(unsigned char *entry, PerformWord ret, uint16_t end, uint8_t mark,
                                 PerformWord statement) {
  memset(entry, 0, kPerformEntrySize);
  memcpy(entry + kPerformReturnAt, &ret, sizeof ret);
  memcpy(entry + kPerformStatementAt, &statement, sizeof statement);
  memcpy(entry + kPerformEndAt, &end, 2);
  entry[kPerformMarkAt] = mark;
}
inline PerformWord Aperform_entry_return(const unsigned char *entry) {
  PerformWord v;
  memcpy(&v, entry + kPerformReturnAt, sizeof v);
  return v;
}
inline uint16_t Aperform_entry_end(const unsigned char *entry) {
  uint16_t v;
  memcpy(&v, entry + kPerformEndAt, 2);
  return v;
}
// Entries the thread's stack has room for (its depth limit plus the spare
// ones); 0 without a stack.
inline long Aperform_capacity(const ThreadRecord *t) {
  return t && t->perform_stack ? static_cast<long>(t->perform_limit) + kPerformSpare : 0;
}

namespace cobexec::interp {

// PerformR (debug: PerformDbgR) and PerformNR (PerformDbgNR) of paragraph
// entry p.
// trace_name: the instruction the trace line names (null: by debug).
void perform_push(uint16_t p, bool debug, const char *trace_name = nullptr);
void perform_slot(uint16_t p, bool debug);
// ParaEndR (recursive: ParaEndRecur) and ParaEndNR (debug: ParaEnd); 3 when
// the loop is to end, else 0.
int para_end_stack(uint16_t e, bool recursive);
int para_end_slot(uint16_t k, bool debug);
// The older format's ParaEndRecur: as ParaEndRecur, but the condition is -1
// also when the tag does not match, and 0xFFFF pops nothing more.
int para_end_recur_old(uint16_t e);
// Slot k of the running program-thread (ends the run when there is none).
uintptr_t *slot_word(uint32_t k);
// TstDecStack: the condition word for the counter in slot k.
int16_t tst_dec_stack(uint16_t k);
// Alter: slot W(k) := the code address of paragraph entry w1.
void alter_slot(uint16_t k, uint16_t w1);
// JmpAlter: transfer to slot k's address when it holds one.
void jmp_alter(uint16_t k);

}  // namespace cobexec::interp

extern "C" {
// Native entries of the slot table: ALTER with the slot number given
// directly, the absolute address of an alterable GO TO (0 when empty), and
// the PERFORM ... TIMES counter store.
void alter(int slot, int paragraph);
unsigned char *getAlterAddr(int slot);
void extStAStack(int operand, int slot);
// GO TO DEPENDING for native code: the target address or 0.
unsigned char *nativeGotoDepend(int operand, int count, int table);
}
// The GO TO DEPENDING of the Ext sub-operations (JmpDepending passes its
// value cut to 16 bits, JmpDependI the whole 32): k (1 to count) selects the
// 4-byte entry at word table of the descriptor area; out of range or a zero
// entry continues.
void Ajmp_depending(int64_t k, int count, int table);
