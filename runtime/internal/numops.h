// Bodies of the numeric load, store and move instructions (LdBNum, LdBNumI,
// StNumBA, StNumSizBA, MovNum, MovNumI, StPtrA), taking their operands
// already decoded; the instruction loop's cases call them.
#pragma once

#include <stdint.h>

#include "runtime/internal/cvtinfo.h"
#include "runtime/internal/operand.h"

namespace cobexec::ops {

// The numeric MOVE of source into dest through cvt_move_num; with check the
// size error sets *condition (and *result) to 1 and leaves dest unchanged.
// Returns cvt_move_num's status.
int move_num(OperandRecord *dest, OperandRecord *source, int check, int16_t *result,
             int16_t *condition, const CvtInfo *cvt);

// LdB: the operand is decoded into opB; nothing more.
inline void LdB(OperandRecord *) {}
// LdBNum, LdBNumI: the decoded operand (LdBNumI: the StdDescriptor item
// taken as it is, value not inside) into the inline decimal form.
int LdBNum(OperandRecord *b, const CvtInfo *cvt);
int LdBNumI(OperandRecord *b, const CvtInfo *cvt);
// StNumBA, StNumSizBA: opB into the StdDescriptor item in opA, without and
// with the size check.
int StNumBA(OperandRecord *a, OperandRecord *b, int16_t *result, int16_t *condition,
            const CvtInfo *cvt);
int StNumSizBA(OperandRecord *a, OperandRecord *b, int16_t *result, int16_t *condition,
               const CvtInfo *cvt);
// MovNum: b decoded from the first operand, a from the second; b is loaded
// and moved into a.
int MovNum(OperandRecord *a, OperandRecord *b, int16_t *result, int16_t *condition,
           const CvtInfo *cvt);
// MovNumI: the numeric MOVE between two StdDescriptor items (addresses with
// their index offsets added) through the decimal load and store routines.
// Types without a routine load no digits or store nothing.
void MovNumI(const OperandRecord *source, const OperandRecord *target);
// StPtrA: the integer pointer value into the decoded item a (b is the work
// record that receives the value).
int StPtrA(OperandRecord *a, OperandRecord *b, int64_t pointer, int16_t *result, int16_t *condition,
           const CvtInfo *cvt);

}  // namespace cobexec::ops
