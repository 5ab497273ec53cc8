// The floating-point forms as the numeric conversion reaches them: native
// float items, the 128-bit float (NBFP) and external floating point (EFP).
// Each step returns a CvtStatus; until the floating-point code is built,
// every step reports kCvtUnsupported and changes nothing.
#pragma once

#include <stdint.h>

#include "runtime/internal/cvtinfo.h"
#include "runtime/internal/operand.h"

namespace cobexec {

// Results of the conversion steps; what cvt_move_num, A_op_to_num and
// AconvertData return.
enum CvtStatus {
  kCvtOk = 0,
  kCvtSizeError = 1,     // the value does not fit; the receiver is unchanged
  kCvtUnsupported = -1,  // no conversion between these kinds; receiver unchanged
  kCvtNoMemory = -2,     // a conversion buffer could not be allocated
};

// Native float: the loaded value (floatValue) expanded into the inline
// decimal form with -scale fraction digits; stored into a float item from a
// float (check: the range-checked move) or from the inline decimal form; and
// expanded in exponential form (digits and decExponent) for display.
int float_to_num(OperandRecord *op, int scale, const CvtInfo *cvt);
int float_move(OperandRecord *dest, const OperandRecord *src, int check, const CvtInfo *cvt);
int float_store(OperandRecord *dest, const OperandRecord *src, const CvtInfo *cvt);
int float_to_exponential(OperandRecord *op, const CvtInfo *cvt);

// 128-bit float: from the inline decimal or binary form, from a double, to a
// double, expanded at a scale, and its scientific text.
int bigfloat_from_num(unsigned char *dest16, const OperandRecord *src, const CvtInfo *cvt);
int bigfloat_from_double(unsigned char *dest16, double value);
int bigfloat_to_double(const OperandRecord *src, double *value);
int bigfloat_to_num(OperandRecord *op, int scale, const CvtInfo *cvt);
int bigfloat_edit(const OperandRecord *op, char *text, int point);

// EFP: read into the operand, written from the inline decimal form, from a
// float and from another EFP item, expanded at a scale, to a double, and its
// display text.
int efp_read(OperandRecord *op, const CvtInfo *cvt);
int efp_from_num(OperandRecord *dest, OperandRecord *src, const CvtInfo *cvt);
int efp_from_float(OperandRecord *dest, OperandRecord *src, const CvtInfo *cvt);
int efp_from_efp(OperandRecord *dest, OperandRecord *src, const CvtInfo *cvt);
int efp_to_num(OperandRecord *op, int scale, const CvtInfo *cvt);
int efp_to_double(const OperandRecord *op, double *value);
int efp_edit(const OperandRecord *op, char *text, const CvtInfo *cvt);

}  // namespace cobexec
