// Data references in debugger commands: the text scanners, the operand
// syntax, the qualified-name search in the debug symbols, subscripts and
// reference modification, the decoding of one symbol entry into an operand,
// the literal area, the figurative constants and debugger op handles.
#pragma once

#include <stdint.h>

#include "kelmo/handle.h"
#include "runtime/debug/dbgsyms.h"
#include "runtime/internal/operand.h"

// An item name and up to four OF/IN qualifiers, inner to outer.
struct QualifiedName {
  int16_t count;
  char names[5][61];
};

// Which item an operand named (also the object of a debugger op handle).
struct ItemInfo {
  char program[32];
  int32_t index;          // symbol entry, or figurative constant
  int32_t subscripts[4];  // 0: not given
  uint8_t flags;          // bit 0: a figurative constant
};
constexpr uint8_t kItemFigurative = 0x01;

// The literal area of one command or condition, and its next free byte.
constexpr int kDbgScratchSize = 200;
extern unsigned char AdbgScratchArea[kDbgScratchSize];
// Back to the area's start (each condition and each command).
void AdbgResetLiteralArea(void);

// Whether size bytes at address lie in an area of the running program (its
// data, long data, per-thread data or a parameter passed to it).
int Adbg_area_holds(const unsigned char *address, uint64_t size);

// What binding the decoder to a program changes, kept and put back around
// a decode outside the running loop.
struct InterpState {
  void *interp;
  unsigned char *cseg_base;
  unsigned char *dseg0;
  unsigned char **indirects;
  const void *cvt;
  bool quotient;
};
InterpState Adbg_save_interp(void);
// Puts it back; a view that was bound is bound again to Apgm.
void Adbg_restore_interp(const InterpState &state);

// The handle class of debugger op handles (0 before the first).
extern int Adbg_op_class;
// A new debugger op handle holding info (0 when memory ran out).
AHandle AdbgNewOpHandle(const ItemInfo *info);

// One match of a display-all search.
struct DispEntry {
  OperandRecord op;
  DebugSymbol *symbol;
  char full_name[200];
  char error[200];
};
static_assert(sizeof(DispEntry) == (sizeof(void *) == 8 ? 552 : 536), "display-all entry");
extern DispEntry *DispArray;
extern int DispArrayCount;
extern int UseDispArray;
extern int DispArrayLoaded;
void AdbgClearDispArray(void);

// Scanners: each skips spaces and at most one comma first and moves the
// cursor only on success (1; 0 otherwise).
int AdbgSkipSeparator(char **cursor);
int AdbgScanNumber(char **cursor, long *value);
int AdbgScanHex(char **cursor, unsigned long *value);
int AdbgScanWord(char **cursor, char *word, int max);
int AdbgScanQualifiers(char **cursor, QualifiedName *name, char *error, int *status);
int AdbgScanFileLine(char **cursor, char *file, int size, long *line);
// Whether the last word scanned was all digits.
extern int AdbgWordIsDigits;

// Error texts are written into buffers of at least 200 bytes.
int AdbgParseOperand(char **cursor, OperandRecord *op, int required, char *error, int *status, ItemInfo *info);
DebugSymbol *AdbgFindSymbol(QualifiedName *name, char *error, int *status);
int AdbgParseSubscript(char **cursor, long *value, long maximum, char *error, int *status);
int AdbgLoadOp(OperandRecord *op, DebugSymbol *entry, char *error, int *status);
void AdbgHandleOperand(AHandle handle, OperandRecord *op);
int AdbgHandleValid(AHandle handle);
// The name of figurative constant index ("" outside the table).
const char *Adbg_figurative_name(int index);
