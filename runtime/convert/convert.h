/* Numeric conversion: loading any operand into the inline decimal form,
 * storing a loaded value into any numeric item, and the general conversion
 * between items that argument descriptors describe. */
#ifndef COBEXEC_CONVERT_CONVERT_H
#define COBEXEC_CONVERT_CONVERT_H

#include <stdint.h>

#include "cobexec/export.h"
#include "cobexec/libcall.h"
#include "runtime/internal/cvtinfo.h"
#include "runtime/internal/operand.h"

COBEXEC_BEGIN_DECLS

/* The receiving scale of the latest store (read by DIVIDE's remainder). */
COBEXEC_API extern int16_t q_decimal;

/* Each routine returns a status: 0 done, 1 size error (receiver unchanged),
 * -1 a conversion between these kinds is not available (receiver unchanged),
 * -2 a conversion buffer could not be allocated (receiver unchanged). */

/* Converts a decoded operand in place into the inline decimal form (type 22),
 * an inline binary (type 30), or the value form of a floating kind. */
COBEXEC_API int A_op_to_num(OperandRecord *op, const CvtInfo *cvt);
/* Stores the loaded source into the receiving item dest. With both result
 * words given, the first becomes 1 on a size error or an unavailable
 * conversion (and then the second too), else 0; check (only with both words)
 * asks for the size check of the integer part. */
COBEXEC_API int cvt_move_num(OperandRecord *dest, OperandRecord *source, int16_t *result_word,
                             int16_t *condition_word, const CvtInfo *cvt, int check);
/* A figurative constant or ALL literal as an inline decimal of `digits`
 * digits (type 16 on return); ucns_to_num reads the literal's characters in
 * the settings' encoding. */
COBEXEC_API void cons_to_num(OperandRecord *source, int digits, const CvtInfo *cvt);
COBEXEC_API void ucns_to_num(OperandRecord *source, int digits, const CvtInfo *cvt);

/* AconvertData and AconvertDataEC: cobexec/cvtdata.h. */
/* Formats a numeric operand as display text in text (room for its digits,
 * a sign, a point and an exponent: digits + 10 bytes) and returns the first
 * significant character. */
COBEXEC_API char *Aconv_output(OperandRecord *op, char *text, const CvtInfo *cvt);

COBEXEC_END_DECLS

#ifdef __cplusplus
namespace cobexec {
// The value of a plain integer item straight from its bytes: unsigned
// display, or signed packed, of scale 0 and 1 to 18 digits, every digit a
// digit, numeric validation off. The same value as A_op_to_num followed by
// A_cvt_long, without the work form; false for any other item (the caller
// then takes that way).
bool plain_integer_value(const OperandRecord *op, int64_t *value);
}  // namespace cobexec
#endif

#endif
