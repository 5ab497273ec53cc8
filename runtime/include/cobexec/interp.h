/* The interpreter's registers: the register area and the addresses of the
 * running program that native code, the screen manager library and users' C
 * routines read and write directly. Their layout is fixed. */
#ifndef COBEXEC_INTERP_H
#define COBEXEC_INTERP_H

#include <stdint.h>

#include "cobexec/export.h"

COBEXEC_BEGIN_DECLS

/* The register area. Field order and widths are a contract with the native
 * translator: the index fields are pointer-sized (int64_t on x86-64, 32 bits
 * in the i386 build), so every offset below regL is halved there. */
typedef struct RegisterArea {
  unsigned char *perfTop;  /* next free PERFORM stack entry */
  intptr_t savedIndex0;    /* the last index computed */
  intptr_t savedIndex1;    /* the last index2 computed */
  intptr_t savedIndex2;    /* the older format's third slot */
  intptr_t index;          /* byte offset added to the first operand, then 0 */
  intptr_t index2;         /* the same for the second operand */
  intptr_t tmpIndex;       /* partial sum of a multi-dimension subscript */
  int16_t condition;       /* 1 true, 0 false, -1 after a paragraph return */
  uint16_t regA;           /* 16-bit work register */
  int32_t regL;            /* 32-bit work register (large tables) */
  int32_t refstart;        /* pending reference modification, 0-based */
  int32_t refsize;
  int32_t refstart2;       /* the same for the second operand */
  int32_t refsize2;
  uint16_t refmod;         /* 1 while a reference modification is pending */
  uint16_t elemsize;       /* character width of reference modification; 1 */
  /* Integer work registers: each 64-bit one as two 32-bit words, the high
   * word first, as native code reads them. */
  uint32_t xrAlign;         /* unused: the registers start at byte 88 (60) */
  uint32_t xr64[16][2];
  int32_t xr32[16];
  const void *decToBin;    /* the decimal-to-binary table */
} RegisterArea;

COBEXEC_API extern RegisterArea Arca;
/* Next instruction byte, base of the current code segment, base of data
 * segment 0, and the address table (8-byte absolute addresses). */
COBEXEC_API extern unsigned char *APgmPC;
/* The older format's subscript accumulator. */
COBEXEC_API extern int64_t regB;
COBEXEC_API extern unsigned char *Acseg_base;
COBEXEC_API extern unsigned char *Adseg0;
COBEXEC_API extern unsigned char **Aindirects;

/* Conditions, DISPLAY statements and file statements since the last thread
 * switch. */
COBEXEC_API extern uint16_t ASwitchCount;
COBEXEC_API extern uint16_t ADispSwitchCount;
COBEXEC_API extern uint16_t AIOSwitchCount;

/* Time of the last look for the forced-trace trigger file, and the program
 * file name and source offset of the last traced instruction. */
COBEXEC_API extern int64_t g_opcodeTraceTriggerTimer;
COBEXEC_API extern const char *g_opcodeTraceLastFilename;
COBEXEC_API extern int64_t g_opcodeTraceLastSrcOffset;

COBEXEC_END_DECLS

#ifdef __cplusplus
#include <cstddef>
#if UINTPTR_MAX > 0xFFFFFFFFu
static_assert(offsetof(RegisterArea, index) == 32, "register area layout");
static_assert(offsetof(RegisterArea, condition) == 56, "register area layout");
static_assert(offsetof(RegisterArea, regL) == 60, "register area layout");
static_assert(offsetof(RegisterArea, refmod) == 80, "register area layout");
static_assert(offsetof(RegisterArea, xr64) == 88, "register area layout");
static_assert(offsetof(RegisterArea, xr32) == 216, "register area layout");
static_assert(offsetof(RegisterArea, decToBin) == 280, "register area layout");
static_assert(sizeof(RegisterArea) == 288, "register area layout");
#else
static_assert(offsetof(RegisterArea, savedIndex0) == 4, "register area layout");
static_assert(offsetof(RegisterArea, index) == 16, "register area layout");
static_assert(offsetof(RegisterArea, index2) == 20, "register area layout");
static_assert(offsetof(RegisterArea, tmpIndex) == 24, "register area layout");
static_assert(offsetof(RegisterArea, condition) == 28, "register area layout");
static_assert(offsetof(RegisterArea, regA) == 30, "register area layout");
static_assert(offsetof(RegisterArea, regL) == 32, "register area layout");
static_assert(offsetof(RegisterArea, refstart) == 36, "register area layout");
static_assert(offsetof(RegisterArea, refsize2) == 48, "register area layout");
static_assert(offsetof(RegisterArea, refmod) == 52, "register area layout");
static_assert(offsetof(RegisterArea, elemsize) == 54, "register area layout");
static_assert(offsetof(RegisterArea, xr64) == 60, "register area layout");
static_assert(offsetof(RegisterArea, xr32) == 188, "register area layout");
static_assert(offsetof(RegisterArea, decToBin) == 252, "register area layout");
static_assert(sizeof(RegisterArea) == 256, "register area layout");
#endif
#endif

#endif
