/* The native service table: the routines that machine-code programs call by
 * position. The order of the entries is a contract with the native
 * translator; an entry never moves. */
#ifndef COBEXEC_NATIVE_H
#define COBEXEC_NATIVE_H

#include "cobexec/export.h"

COBEXEC_BEGIN_DECLS

/* An entry of the table. Each routine has its own argument list (C int for
 * the 32-bit words, pointers for addresses); the caller converts the entry
 * to that routine's type before calling it. */
typedef void (*ANativeService)(void);

/* Positions 0 to 122 hold the services, position 123 is null: a native
 * program walking the table stops there. Past the null, at 124 and on, come
 * the native translator's own services, which only translated code calls. */
#define ANATIVE_SERVICE_COUNT 123
#define ANATIVE_TRANSLATOR_SERVICE_COUNT 2

COBEXEC_API extern const ANativeService
    AnativeServices[ANATIVE_SERVICE_COUNT + 1 + ANATIVE_TRANSLATOR_SERVICE_COUNT];

/* A native program's code entry: the table's first entry, the program
 * thread record, the register area, data segment 0 and the address table.
 * Its result is the result of the code selector. */
typedef int (*ANativeEntry)(const ANativeService *table, void *ptinfo, void *arca,
                            unsigned char *dseg0, unsigned char **indirects);

/* CALL from native code: nativeCall(n) is nativeCallEx(n, 0, n). */
COBEXEC_API void nativeCall(int nameOperand);
COBEXEC_API void nativeCallEx(int nameOperand, int callFlags, int callId);

COBEXEC_END_DECLS

#endif
