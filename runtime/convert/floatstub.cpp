// Placeholders of the floating-point steps: each reports that the conversion
// is not available and changes nothing. The floating-point code replaces
// this file, keeping the names.
#include "runtime/convert/floatops.h"

namespace cobexec {

// Parameters are unnamed because no body reads them. Their types still matter: a changed parameter
// list would define a separate overload, not the function callers were compiled against.
int float_to_num(OperandRecord *, int, const CvtInfo *) { return kCvtUnsupported; }
int float_move(OperandRecord *, const OperandRecord *, int, const CvtInfo *) {
  return kCvtUnsupported;
}
int float_store(OperandRecord *, const OperandRecord *, const CvtInfo *) { return kCvtUnsupported; }
int float_to_exponential(OperandRecord *, const CvtInfo *) { return kCvtUnsupported; }
int bigfloat_from_num(unsigned char *, const OperandRecord *, const CvtInfo *) {
  return kCvtUnsupported;
}
int bigfloat_from_double(unsigned char *, double) { return kCvtUnsupported; }
// The double behind the pointer is not written, so a variable the caller left uninitialised stays
// so; test the return code before using it.
int bigfloat_to_double(const OperandRecord *, double *) { return kCvtUnsupported; }
int bigfloat_to_num(OperandRecord *, int, const CvtInfo *) { return kCvtUnsupported; }
// Not even a terminator goes into the buffer, whatever int is passed.
int bigfloat_edit(const OperandRecord *, char *, int) { return kCvtUnsupported; }
int efp_read(OperandRecord *, const CvtInfo *) { return kCvtUnsupported; }
// Neither record is const, yet both keep their type, digits and scale from before the call.
int efp_from_num(OperandRecord *, OperandRecord *, const CvtInfo *) { return kCvtUnsupported; }
int efp_from_float(OperandRecord *, OperandRecord *, const CvtInfo *) { return kCvtUnsupported; }
int efp_from_efp(OperandRecord *, OperandRecord *, const CvtInfo *) { return kCvtUnsupported; }
int efp_to_num(OperandRecord *, int, const CvtInfo *) { return kCvtUnsupported; }
int efp_to_double(const OperandRecord *, double *) { return kCvtUnsupported; }
int efp_edit(const OperandRecord *, char *, const CvtInfo *) { return kCvtUnsupported; }

}  // namespace cobexec
