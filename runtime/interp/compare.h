// Relation and class conditions of character operands, and the fused
// compares of numeric items in storage.
#pragma once

#include <stdint.h>

#include "cobexec/export.h"
#include "runtime/internal/operand.h"

// comp_result (the last comparison, shared with the numeric compare).
#include "runtime/convert/arith.h"

namespace cobexec::cmp {

// b against a: -1, 0 or +1 (also in comp_result).
int compare(OperandRecord *a, OperandRecord *b);
// The same for encoded operands (at least one of codes 41 to 51), the
// shorter text padded with spaces of the program's encoding.
int compareU(OperandRecord *a, OperandRecord *b);

// Class tests of a decoded operand: 1 when it holds, else 0.
int cmp_alpha(OperandRecord *op);
int comp_numeric(OperandRecord *op);
int cmp_national(OperandRecord *op);
// User class test: every one of the size bytes at p is a member of the
// 256-bit bitmap (byte c: bit c & 7 of bitmap byte c / 8); an empty item is.
int in_class(const unsigned char *p, int64_t size, const unsigned char *bitmap);
// NUMERIC of an unsigned display item: every byte "0" to "9" (empty: 1).
int all_digits(const unsigned char *p, int64_t size);

// The relation a byte of the fused compares names in its two high bits.
enum Relation { kEqual = 0x00, kGreater = 0x40 };
// 1 when the relation (0x00 equal, 0x40 greater, else less) holds between
// sign and the magnitude order m (-1, 0, +1 of x against y).
int relation_holds(int relation, int order);
// The relation of the flags' two high bits between size bytes at p and the
// character c, the first byte unequal to c deciding (unsigned); an empty
// item orders equal.
int const_relation(const unsigned char *p, int64_t size, int flags, unsigned char c);
// The relation of the flags' two high bits between a and b, the shorter one
// padded with spaces; bytes order by their unsigned value.
int padded_relation(const unsigned char *a, int64_t an, const unsigned char *b, int64_t bn,
                    int flags);

// Packed items: x of x_digits digits, y of the relation byte's count.
int AcomparePacked(const unsigned char *x, const unsigned char *y, int relation, int x_digits);
// Display items of one digit a byte; layout as the instruction's byte.
int AcompareDecimal(const unsigned char *x, const unsigned char *y, int relation, int layout);
// Numeric items loaded as 64-bit integers; x scaled by 10^steps.
struct Item64 {
  const unsigned char *address;
  int type;
  int size;
  int digits;
};
int AcompareNumeric64(const Item64 &x, const Item64 &y, int relation, int steps);

// Opcode bodies: the condition of CmpBEqA, CmpBGtA, CmpBLtA (a decoded from
// the operand, b the accumulator); Ext2 OpCmpBEqAU, OpCmpBGtAU, OpCmpBLtAU.
inline int CmpBEqA(OperandRecord *a, OperandRecord *b) { return compare(a, b) == 0; }
inline int CmpBGtA(OperandRecord *a, OperandRecord *b) { return compare(a, b) > 0; }
inline int CmpBLtA(OperandRecord *a, OperandRecord *b) { return compare(a, b) < 0; }
inline int OpCmpBEqAU(OperandRecord *a, OperandRecord *b) { return compareU(a, b) == 0; }
inline int OpCmpBGtAU(OperandRecord *a, OperandRecord *b) { return compareU(a, b) > 0; }
inline int OpCmpBLtAU(OperandRecord *a, OperandRecord *b) { return compareU(a, b) < 0; }
// TstAlpha, TstNumeric, Ext CmpNatChars: the decoded operand's class.
inline int TstAlpha(OperandRecord *a) { return cmp_alpha(a); }
inline int TstNumeric(OperandRecord *a) { return comp_numeric(a); }
inline int CmpNatChars(OperandRecord *a) { return cmp_national(a); }

}  // namespace cobexec::cmp
