/* The operand record: one decoded operand of an instruction (address, size,
 * type code, digits and scale), which also serves the numeric routines as an
 * accumulator holding a decimal, binary or floating value inside itself. The
 * runtime builds it; the thin client packs object references from it, so its
 * layout lives here, below both. */
#ifndef ZAKTERM_OPERAND_H
#define ZAKTERM_OPERAND_H

#include <stdint.h>

/* Positions of decDigits: the largest work length. */
#define OPERAND_DIGITS 68

/* Fixed layout (144 bytes; 132 in the i386 build, where 64-bit fields
 * align to 4): native code and the screen manager library use it. */
typedef struct OperandRecord {
  unsigned char *address;
  unsigned char *picture; /* edited types: the edit picture */
  int64_t value64;        /* inline binary value */
  int64_t size;           /* bytes */
  int16_t sigDigits;      /* inline decimal: positions in use, from the right */
  int16_t digits;
  int16_t scale;                           /* power of ten of the rightmost digit */
  unsigned char decDigits[OPERAND_DIGITS]; /* one digit a byte, right-aligned in W */
  uint8_t type;
  uint8_t sign;  /* 11 positive, 13 negative */
  uint8_t state; /* 100: size error */
  uint8_t valueInside;
  double floatValue; /* type 27 */
  int16_t decExponent;
  uint64_t quadValue[2]; /* type 40 */
} OperandRecord;

#ifdef __cplusplus
#include <cstddef>
#if UINTPTR_MAX > 0xFFFFFFFFu
static_assert(sizeof(OperandRecord) == 144, "operand record layout");
static_assert(offsetof(OperandRecord, decDigits) == 38, "operand record layout");
static_assert(offsetof(OperandRecord, type) == 106, "operand record layout");
static_assert(offsetof(OperandRecord, floatValue) == 112, "operand record layout");
static_assert(offsetof(OperandRecord, quadValue) == 128, "operand record layout");
#else
static_assert(sizeof(OperandRecord) == 132, "operand record layout");
static_assert(offsetof(OperandRecord, size) == 16, "operand record layout");
static_assert(offsetof(OperandRecord, decDigits) == 30, "operand record layout");
static_assert(offsetof(OperandRecord, type) == 98, "operand record layout");
static_assert(offsetof(OperandRecord, floatValue) == 104, "operand record layout");
static_assert(offsetof(OperandRecord, quadValue) == 116, "operand record layout");
#endif
#endif

#endif
